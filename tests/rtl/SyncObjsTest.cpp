/*
 * Probes a lock and an event from other threads where the owner's own view would prove nothing.
 * Joining each thread before its result is read orders the writes to plain locals.
 */
#include "rtl/SyncObjs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace zemfa;

TEST(CriticalSection, RecursiveAndExclusive) {
    TCriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter()); // the owner may enter again
    cs.Leave();
    bool otherGotIt = true;
    // One of the two entries has been undone, so the lock is still held and a different thread has
    // to fail.
    std::thread([&] { otherGotIt = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);
    cs.Leave();
    std::thread([&] {
        std::lock_guard<TCriticalSection> lock(cs);
        otherGotIt = true;
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset) {
    TEvent event;
    EXPECT_EQ(event.WaitFor(10), wrTimeout);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (event.WaitFor(10000) == wrSignaled) ++released;
        });
    // The pause lets the waiters block before the event is set. A late one still counts, since the
    // event stays signaled.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.SetEvent();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released, 3);
    EXPECT_EQ(event.WaitFor(0), wrSignaled); // stays set
    event.ResetEvent();
    EXPECT_EQ(event.WaitFor(0), wrTimeout);
}

TEST(Event, AutoResetReleasesOneWaiter) {
    TEvent event(false, true);
    EXPECT_EQ(event.WaitFor(0), wrSignaled);
    // The wait before this one consumed the initial signal.
    EXPECT_EQ(event.WaitFor(0), wrTimeout);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.SetEvent();
    });
    EXPECT_EQ(event.WaitFor(INFINITE), wrSignaled);
    setter.join();
    EXPECT_EQ(event.WaitFor(0), wrTimeout);
}
