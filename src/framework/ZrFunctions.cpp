/*
 * Small helpers that split row counts into equal groups and follow the process's threads through
 * Linux's /proc. The thread functions chain: a ThreadIds snapshot serves as the Before of a later
 * NewThreadIds, whose result can go to WaitForThreadsToEnd. None of them keeps state between
 * calls.
 */
#include "framework/ZrFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <thread>

#include <dirent.h>
#include <unistd.h>

namespace zemfa {

bool CompareMethods(const TMethod& Method1, const TMethod& Method2) {
    return Method1 == Method2;
}

int32_t GetMaxDevider(int32_t Count, int32_t Limit) {
    if (Count < 1 || Limit < 1) return 1;
    if (Limit >= Count) return Count;
    // Divisors come in pairs around the square root: walk the small ones, answer with
    // the larger partner where it fits.
    int32_t Best = 1;
    // For Count 12 and Limit 5, D = 2 gives 2 (its partner 6 is too large) and D = 3 gives 3 and
    // then 4, the answer. The square is taken in 64 bits because 46341 * 46341 no longer fits
    // int32_t.
    for (int32_t D = 1; int64_t{D} * D <= Count; ++D) {
        if (Count % D != 0) continue;
        if (D <= Limit) Best = std::max(Best, D);
        if (Count / D <= Limit) Best = std::max(Best, Count / D);
    }
    return Best;
}

bool IsMainThread() {
    // Linux gives the main thread the process id as its thread id.
    return gettid() == getpid();
}

std::shared_ptr<TEvent> CreateEvent(bool InitialState) {
    return std::make_shared<TEvent>(true, InitialState);
}

std::vector<int32_t> ThreadIds() {
    std::vector<int32_t> Ids;
    DIR* Dir = opendir("/proc/self/task");
    if (Dir == nullptr) return Ids;
    while (const dirent* Entry = readdir(Dir))
        if (Entry->d_name[0] >= '0' && Entry->d_name[0] <= '9')
            Ids.push_back(std::atoi(Entry->d_name));
    closedir(Dir);
    std::sort(Ids.begin(), Ids.end());
    return Ids;
}

std::vector<int32_t> NewThreadIds(const std::vector<int32_t>& Before) {
    const std::vector<int32_t> Now = ThreadIds();
    std::vector<int32_t> Result;
    // set_difference needs both lists sorted, which is how ThreadIds returns them.
    std::set_difference(Now.begin(), Now.end(), Before.begin(), Before.end(),
                        std::back_inserter(Result));
    return Result;
}

void WaitForThreadsToEnd(const std::vector<int32_t>& Threads, std::chrono::milliseconds Limit) {
    // One deadline covers the whole list, so Limit does not multiply with its length.
    const auto End = std::chrono::steady_clock::now() + Limit;
    for (const int32_t Id : Threads) {
        const std::string Path = "/proc/self/task/" + std::to_string(Id);
        while (access(Path.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < End)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace zemfa
