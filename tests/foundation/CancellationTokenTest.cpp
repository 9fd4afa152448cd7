/*
 * Exercises the cancellation token together with the TMethod delegates it calls. Register stores a
 * delegate, Cancel calls the stored ones, and Delay blocks until its time runs out, the token is
 * canceled or the token is destroyed. The state moves from ctsInited to ctsNotifying while
 * callbacks run, then to ctsCanceled, and ReInit takes it back to ctsInited. The last tests run
 * these calls from several threads.
 */
#include "foundation/Boxwood.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zemfa {
namespace {

// The counter is atomic because a callback may run on the canceling thread or on the one that
// registers it.
struct Listener {
    std::atomic<int> Calls{0};
    void OnCancel() { ++Calls; }
    void Fail() {
        ++Calls;
        // The count is raised before the throw, so a listener's first failure reads "failed 1".
        throw InvalidOperationException("failed " + std::to_string(Calls.load()));
    }
    // The delegate is bound to this object's address, so the listener must outlive any call
    // through it.
    TMethod Method() { return TMethod::Of<&Listener::OnCancel>(this); }
};

// Spins until some thread is inside Delay, so that what follows really meets a waiter. It never
// returns if no thread starts to wait.
void WaitUntilWaiting(const TOxCancellationToken& Token) {
    while (Token.WaitingCount() == 0)
        std::this_thread::yield();
}

TEST(TMethodTest, DelegatesCompareByObjectAndCode) {
    Listener A, B;
    EXPECT_TRUE(CompareMethods(A.Method(), A.Method()));
    EXPECT_FALSE(CompareMethods(A.Method(), B.Method()));
    EXPECT_FALSE(CompareMethods(A.Method(), TMethod::Of<&Listener::Fail>(&A)));
    EXPECT_FALSE(TMethod().Assigned());
    A.Method()();
    EXPECT_EQ(A.Calls, 1);
}

TEST(TOxCancellationTokenTest, StartsNotCanceled) {
    TOxCancellationToken Token;
    EXPECT_EQ(Token.State(), ctsInited);
    EXPECT_FALSE(Token.IsCancellationRequested());
    EXPECT_TRUE(Token.CanBeCanceled());
    Token.ThrowIfCancellationRequested();
    // On a token that is not canceled the wait ends by timeout, without an exception.
    Token.Delay(1);
}

TEST(TOxCancellationTokenTest, SameMethodIsRegisteredOnce) {
    TOxCancellationToken Token;
    Listener L;
    Token.Register(L.Method());
    Token.Register(L.Method());
    // An unassigned delegate is accepted and leaves nothing to call.
    Token.Register(TMethod());
    Token.Cancel();
    EXPECT_EQ(L.Calls, 1);
    EXPECT_EQ(Token.State(), ctsCanceled);
    // Cancelling twice is harmless.
    Token.Cancel();
    EXPECT_EQ(L.Calls, 1);
}

TEST(TOxCancellationTokenTest, RegisteringAfterCancelCallsAtOnce) {
    TOxCancellationToken Token;
    Token.Cancel();
    Listener L;
    Token.Register(L.Method());
    EXPECT_EQ(L.Calls, 1);
    try {
        Token.ThrowIfCancellationRequested();
        FAIL() << "no exception";
    } catch (const OperationCanceledException& E) {
        EXPECT_EQ(E.Message(), "Operation canceled");
    }
    // A canceled token throws even when there is no time to wait.
    EXPECT_THROW(Token.Delay(0), OperationCanceledException);
}

TEST(TOxCancellationTokenTest, UnregisterRemovesTheFirstEqualKeepingOrder) {
    TOxCancellationToken Token;
    std::vector<int> Order;
    struct Recorder {
        std::vector<int>* Order;
        int Id;
        void Call() { Order->push_back(Id); }
    };
    // The Ids written by Call show the order of the calls: 1, 2, 3 without the second leaves 1, 3.
    Recorder R1{&Order, 1}, R2{&Order, 2}, R3{&Order, 3};
    Token.Register(TMethod::Of<&Recorder::Call>(&R1));
    Token.Register(TMethod::Of<&Recorder::Call>(&R2));
    Token.Register(TMethod::Of<&Recorder::Call>(&R3));
    Token.Unregister(TMethod::Of<&Recorder::Call>(&R2));
    Token.Unregister(TMethod());
    Token.Cancel();
    EXPECT_EQ(Order, (std::vector<int>{1, 3}));
}

TEST(TOxCancellationTokenTest, FailingCallbacksAreReportedTogether) {
    TOxCancellationToken Token;
    Listener First, Second, Healthy;
    Token.Register(TMethod::Of<&Listener::Fail>(&First));
    // Registered between two failing callbacks, so its call proves that an exception does not stop
    // the round.
    Token.Register(Healthy.Method());
    Token.Register(TMethod::Of<&Listener::Fail>(&Second));
    try {
        Token.Cancel();
        FAIL() << "no exception";
    } catch (const AggregateException& E) {
        // An ASSERT, because the next line indexes the list.
        ASSERT_EQ(E.Exceptions().size(), 2u);
        EXPECT_STREQ(E.Exceptions()[0]->ClassName(), "InvalidOperationException");
        // Each listener has its own counter, so both messages say 1; they are joined by CR LF.
        EXPECT_EQ(E.Message(), "failed 1\r\nfailed 1");
    }
    EXPECT_EQ(Healthy.Calls, 1);
    EXPECT_EQ(Token.State(), ctsCanceled);
}

struct SelfRegistering {
    TOxCancellationToken* Token;
    Listener Late;
    bool SawRequested = false;
    void Call() {
        SawRequested = Token->IsCancellationRequested();
        EXPECT_EQ(Token->State(), ctsNotifying);
        // Registering during the round must neither lose the callback nor block: Late is called
        // once by the time Cancel returns.
        Token->Register(Late.Method());
        Token->Unregister(TMethod::Of<&SelfRegistering::Call>(this));
    }
};

TEST(TOxCancellationTokenTest, CallbackMayUseTheTokenWhileNotifying) {
    TOxCancellationToken Token;
    SelfRegistering S{&Token, {}, false};
    Token.Register(TMethod::Of<&SelfRegistering::Call>(&S));
    Token.Cancel();
    EXPECT_TRUE(S.SawRequested);
    EXPECT_EQ(S.Late.Calls, 1);
}

TEST(TOxCancellationTokenTest, ReInitStartsOver) {
    TOxCancellationToken Token;
    Listener L;
    Token.Register(L.Method());
    Token.Cancel();
    Token.ReInit();
    EXPECT_EQ(Token.State(), ctsInited);
    // The wait times out quietly again: the event was reset.
    Token.Delay(5);
    Token.Register(L.Method());
    Token.Cancel();
    // One call for each Cancel, 1 + 1, as the counter is not reset.
    EXPECT_EQ(L.Calls, 2);
}

TEST(TOxCancellationTokenTest, CancelFromAnotherThreadWakesDelay) {
    TOxCancellationToken Token;
    std::atomic<bool> Canceled{false};
    std::thread Waiter([&] {
        try {
            // With no time limit, only the Cancel below can end this wait.
            Token.Delay(INFINITE);
        } catch (const OperationCanceledException&) {
            Canceled = true;
        }
    });
    WaitUntilWaiting(Token);
    Token.Cancel();
    Waiter.join();
    EXPECT_TRUE(Canceled);
}

TEST(TOxCancellationTokenTest, DestroyingTheTokenWhileDelayWaitsIsSafe) {
    auto Token = std::make_unique<TOxCancellationToken>();
    std::atomic<bool> Returned{false};
    // The raw pointer is copied into the thread, since the main thread changes the unique_ptr
    // itself. Delay has to return normally here: an exception leaving the thread function would
    // end the program.
    std::thread Waiter([&, Raw = Token.get()] {
        Raw->Delay(INFINITE);
        Returned = true;
    });
    WaitUntilWaiting(*Token);
    Token.reset();
    Waiter.join();
    EXPECT_TRUE(Returned);
}

// A delegate registered before the cancel is called by Cancel, a later one by Register itself, so
// the count is 1 either way. The rounds repeat to vary how the threads interleave.
TEST(TOxCancellationTokenTest, ConcurrentRegisterAndCancelCallEachCallbackOnce) {
    for (int Round = 0; Round < 20; ++Round) {
        TOxCancellationToken Token;
        std::vector<Listener> Listeners(8);
        std::vector<std::thread> Threads;
        for (auto& L : Listeners)
            Threads.emplace_back([&Token, &L] { Token.Register(L.Method()); });
        Threads.emplace_back([&Token] { Token.Cancel(); });
        for (auto& T : Threads)
            T.join();
        for (auto& L : Listeners)
            EXPECT_EQ(L.Calls, 1);
    }
}

} // namespace
} // namespace zemfa
