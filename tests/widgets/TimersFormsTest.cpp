/*
 * Drives timers by a hand-moved clock and forms by scripted handlers, so no test waits on real
 * time or a user. A timer is armed on its clock once it has a nonzero interval and a handler, and
 * it fires only from within Advance, when Now reads its due time. Forms get their modal answer
 * from a handler, and their posted messages wait in a queue until it is pumped. Many tests make a
 * handler change what is running: it disables or frees a timer, moves the clock, posts more
 * messages or frees its form.
 */
#include "widgets/Forms.h"
#include "widgets/Timers.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

// The clock is a fixture member and the timers are locals of each test, so the timers normally go
// first. ClockGoingFirstLeavesTimersDisarmed turns that order round.
struct TimerFixture : ::testing::Test {
    TClock Clock;
    std::vector<std::pair<String, uint64_t>> Fired;

    // The handler keeps its own copy of Name and logs the time that Now shows while it runs. That
    // is the due time and not the end of the Advance: a jump from 29 to 100 still logs 30, 60 and
    // 90 for the fast timer.
    TComponentPtr<TTimer> NewTimer(const String& Name, uint32_t Interval) {
        auto T = MakeComponent<TTimer>();
        T->SetName(Name);
        T->SetClock(&Clock);
        T->SetInterval(Interval);
        T->SetOnTimer([this, Name](TObject*) { Fired.emplace_back(Name, Clock.Now()); });
        return T;
    }
};

TEST_F(TimerFixture, FiresOnlyFromAdvanceInDueOrder) {
    auto Slow = NewTimer("slow", 100);
    auto Fast = NewTimer("fast", 30);
    auto Tie = NewTimer("tie", 60);
    EXPECT_TRUE(Fired.empty());
    Clock.Advance(29);
    EXPECT_TRUE(Fired.empty());
    Clock.Advance(71);
    // At 60 both fast and tie fall due: fast was re-armed at 30, after tie was armed.
    const std::vector<std::pair<String, uint64_t>> Want = {
        {"fast", 30}, {"tie", 60}, {"fast", 60}, {"fast", 90}, {"slow", 100}};
    EXPECT_EQ(Fired, Want);
    EXPECT_EQ(Clock.Now(), 100u);
    EXPECT_EQ(Fast->FireCount(), 3);
}

TEST_F(TimerFixture, ArmingRulesAndDisabling) {
    auto T = NewTimer("t", 50);
    Clock.Advance(40);
    // A new interval restarts the count from now.
    T->SetInterval(20);
    // The count restarted at 40 with interval 20, so the timer is due at 60 and not at 50; this
    // step stops at 59.
    Clock.Advance(19);
    EXPECT_TRUE(Fired.empty());
    Clock.Advance(1);
    ASSERT_EQ(Fired.size(), 1u);
    EXPECT_EQ(Fired[0].second, 60u);
    T->SetEnabled(false);
    Clock.Advance(1000);
    EXPECT_EQ(Fired.size(), 1u);
    // Interval 0 and no handler keep it from firing.
    T->SetEnabled(true);
    T->SetInterval(0);
    EXPECT_EQ(Clock.PendingCount(), 0);
    T->SetInterval(10);
    // Interval 10 had armed the timer again, so it is the empty handler that takes it off the
    // clock here.
    T->SetOnTimer({});
    EXPECT_EQ(Clock.PendingCount(), 0);
}

TEST_F(TimerFixture, OneShotAndReentrantHandlers) {
    auto OneShot = NewTimer("once", 50);
    // Replaces the handler from NewTimer, so the log entry must be made here by hand.
    OneShot->SetOnTimer([&](TObject* Sender) {
        static_cast<TTimer*>(Sender)->SetEnabled(false);
        Fired.emplace_back("once", Clock.Now());
        // A handler may move the clock itself: the inner call fires what falls due first.
        Clock.Advance(25);
    });
    auto Other = NewTimer("other", 70);
    // The outer call aims at 200. At 50 the handler moves the clock to 75, which fires other at 70
    // and arms it for 140. The outer call then goes on to 200 and not 225, since the inner 25 lies
    // within its span.
    Clock.Advance(200);
    const std::vector<std::pair<String, uint64_t>> Want = {
        {"once", 50}, {"other", 70}, {"other", 140}};
    EXPECT_EQ(Fired, Want);
    EXPECT_EQ(Clock.Now(), 200u);
}

TEST_F(TimerFixture, DestroyedTimersNeverFire) {
    auto Victim = NewTimer("victim", 50);
    auto Killer = NewTimer("killer", 50);
    // Both fall due at 50; the killer was armed later, so the victim runs first once.
    Killer->SetInterval(40);
    Killer->SetOnTimer([&](TObject*) {
        Fired.emplace_back("killer", Clock.Now());
        Victim.reset();
    });
    // The killer fires again every 40; from the second time on, Victim is already empty and the
    // reset does nothing.
    Clock.Advance(500);
    EXPECT_EQ(Fired.front(), (std::pair<String, uint64_t>{"killer", 40}));
    EXPECT_EQ(
        std::count_if(Fired.begin(), Fired.end(), [](auto& F) { return F.first == "victim"; }), 0);
    // A timer freed with its owner never fires either.
    auto Owner = MakeComponent<TComponent>();
    TTimer* Owned = NewComponent<TTimer>(Owner.get());
    Owned->SetClock(&Clock);
    Owned->SetInterval(5);
    Owned->SetOnTimer([&](TObject*) { Fired.emplace_back("owned", Clock.Now()); });
    Owner.reset();
    // Counts only what is logged after the owner is gone; the 10 that follow pass the owned
    // timer's due time of 5.
    const size_t Count = Fired.size();
    Clock.Advance(10);
    EXPECT_EQ(std::count_if(Fired.begin() + static_cast<ptrdiff_t>(Count), Fired.end(),
                            [](auto& F) { return F.first == "owned"; }),
              0);
}

TEST_F(TimerFixture, HandlerExceptionStopsAdvanceWithTimerArmed) {
    auto T = NewTimer("t", 10);
    T->SetOnTimer([](TObject*) { throw EInvalidOperation("boom"); });
    // The throw at 10 leaves the clock there instead of at 35, with the timer still pending for
    // another Advance.
    EXPECT_THROW(Clock.Advance(35), EInvalidOperation);
    EXPECT_EQ(Clock.Now(), 10u);
    EXPECT_EQ(Clock.PendingCount(), 1);
}

TEST_F(TimerFixture, ClockGoingFirstLeavesTimersDisarmed) {
    auto Own = std::make_unique<TClock>();
    auto T = MakeComponent<TTimer>();
    T->SetClock(Own.get());
    T->SetOnTimer([](TObject*) {});
    Own.reset();
    EXPECT_EQ(T->Clock(), nullptr);
    T->SetInterval(5); // no clock to arm on: nothing happens
}

TEST(FormsTest, ModalAnswersComeFromTheHandler) {
    auto Form = MakeComponent<TForm>();
    Form->SetName("Dialog");
    Form->SetCaption("Options");
    // Depends on no global handler being installed, so a test that sets one must put the old one
    // back.
    EXPECT_THROW(Form->ShowModal(), EInvalidOperation);
    bool WasVisible = false;
    Form->SetModalHandler([&](TForm& F) {
        WasVisible = F.Visible() && F.Modal();
        // The result set on the form counts, although the handler itself returns mrNone.
        F.SetModalResult(mrOk);
        return mrNone;
    });
    EXPECT_EQ(Form->ShowModal(), mrOk);
    EXPECT_TRUE(WasVisible);
    EXPECT_FALSE(Form->Visible());
    EXPECT_FALSE(Form->Modal());
    // A form that is already modal refuses a second ShowModal. The exception passes through the
    // outer call, which must still clear the modal state.
    Form->SetModalHandler([](TForm& F) { return F.ShowModal(); });
    EXPECT_THROW(Form->ShowModal(), EInvalidOperation);
    EXPECT_FALSE(Form->Modal());
    // The global handler answers forms without their own.
    auto Other = MakeComponent<TForm>();
    TModalHandler Previous = TForm::SetGlobalModalHandler([](TForm&) { return mrCancel; });
    EXPECT_EQ(Other->ShowModal(), mrCancel);
    TForm::SetGlobalModalHandler(Previous);
}

TEST(FormsTest, PostedMessagesWaitForProcessMessages) {
    auto Form = MakeComponent<TForm>();
    std::vector<uint32_t> Seen;
    Form->OnMessage = [&](TForm& F, TMessage& M) {
        Seen.push_back(M.Msg);
        if (M.Msg == WM_USER + 1) F.PostMessage(WM_USER + 3);
        M.Result = M.WParam * 2;
    };
    Form->PostMessage(WM_USER + 1);
    Form->PostMessage(WM_USER + 2, 5, 6);
    EXPECT_TRUE(Seen.empty());
    EXPECT_EQ(Form->PendingMessageCount(), 2);
    // SendMessage runs the handler at once, ahead of the two queued messages, and returns its
    // Result: 21 * 2 = 42.
    EXPECT_EQ(Form->SendMessage(WM_USER + 9, 21), 42);
    // Three and not two: the handler posts a further message during the run, and the same call
    // delivers it.
    EXPECT_EQ(Form->ProcessMessages(), 3);
    EXPECT_EQ(Seen, (std::vector<uint32_t>{WM_USER + 9, WM_USER + 1, WM_USER + 2, WM_USER + 3}));
    // Messages of a form that goes are dropped with it.
    auto Gone = MakeComponent<TForm>();
    Gone->PostMessage(WM_USER);
    Gone.reset();
    Form->PostMessage(WM_USER + 4);
    EXPECT_GE(TForm::ProcessAllMessages(), 1);
    EXPECT_EQ(Seen.back(), WM_USER + 4u);
}

TEST(FormsTest, HandlerMayFreeItsForm) {
    auto Owner = MakeComponent<TComponent>();
    TForm* Form = NewComponent<TForm>(Owner.get());
    int Handled = 0;
    Form->OnMessage = [&](TForm& F, TMessage&) {
        ++Handled;
        F.Free();
    };
    Form->PostMessage(WM_USER);
    Form->PostMessage(WM_USER + 1);
    // The first message frees the form, so the second is dropped uncounted. Form dangles from here
    // on; only Owner may be asked.
    EXPECT_EQ(Form->ProcessMessages(), 1);
    EXPECT_EQ(Handled, 1);
    EXPECT_EQ(Owner->ComponentCount(), 0);
}

TEST(FormsTest, ShowHideEventsAndDefaults) {
    auto Form = MakeComponent<TForm>();
    std::vector<String> Events;
    Form->OnShow = [&](TObject*) { Events.push_back("show"); };
    Form->OnHide = [&](TObject*) { Events.push_back("hide"); };
    Form->OnClose = [&](TObject*) { Events.push_back("close"); };
    EXPECT_FALSE(Form->Visible());
    Form->Show();
    Form->Show();
    Form->Close();
    // The second Show changes nothing and gives no event; Close tells OnClose before OnHide.
    EXPECT_EQ(Events, (std::vector<String>{"show", "close", "hide"}));
    EXPECT_EQ(Form->Width(), 640);
}

} // namespace
} // namespace zemfa
