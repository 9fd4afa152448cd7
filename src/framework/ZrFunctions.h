// Helpers of the data-access framework: events, comparable method pointers and threads.
#pragma once

#include "rtl/SyncObjs.h"

#include <chrono>
#include <vector>

#include <cstdint>
#include <memory>

namespace zemfa {

// A parameterless method pointer that can be compared: the object and a code address.
// Two delegates are equal when both parts are; Of<&T::Method>(Object) gives the same
// code address for the same member function every time.
struct TMethod {
    void* Data = nullptr;
    void (*Code)(void* Data) = nullptr;

    bool Assigned() const { return Code != nullptr; }
    void operator()() const { Code(Data); }
    bool operator==(const TMethod&) const = default;

    template <auto Member, class T> static TMethod Of(T* Object) {
        return TMethod{Object, &Thunk<Member, T>};
    }

    template <auto Member, class T> static void Thunk(void* Object) {
        (static_cast<T*>(Object)->*Member)();
    }
};

bool CompareMethods(const TMethod& Method1, const TMethod& Method2);

// The greatest divisor of Count that is not above Limit (1 when there is none larger):
// groups of that many rows split Count rows evenly.
int32_t GetMaxDevider(int32_t Count, int32_t Limit);

// True on the process's main thread (the one that started the program).
bool IsMainThread();

// A manual-reset event, shared so that a waiter can keep it alive past its owner.
std::shared_ptr<TEvent> CreateEvent(bool InitialState);

// The ids of the threads of this process, sorted; empty where the system does not list
// them (/proc/self/task).
std::vector<int32_t> ThreadIds();
// The threads of this process that are not in Before.
std::vector<int32_t> NewThreadIds(const std::vector<int32_t>& Before);
// Returns once none of Threads runs any more, or after Limit.
void WaitForThreadsToEnd(const std::vector<int32_t>& Threads, std::chrono::milliseconds Limit);

} // namespace zemfa
