// The links between session objects: a target tells each holder once, the last linked
// first, while holders end other links or make new ones; links made and ended on many
// threads at once keep the list whole.
#include "framework/ZrLinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace zemfa {
namespace {

class Holder final : public TZrLinkHolder {
public:
    explicit Holder(int Id, std::vector<int>* Log = nullptr) : FId(Id), FLog(Log) {}

    void LinkGone(TZrLink& Gone) noexcept override {
        EXPECT_EQ(&Gone, &Link);
        EXPECT_FALSE(Link.Linked());
        if (FLog != nullptr) FLog->push_back(FId);
        if (OnGone) OnGone();
    }

    TZrLink Link{*this};
    std::function<void()> OnGone;

private:
    int FId;
    std::vector<int>* FLog;
};

TEST(ZrLinksTest, HoldersAreToldOnceLastLinkedFirst) {
    std::vector<int> Log;
    TZrLinks Target;
    Holder A(1, &Log), B(2, &Log), C(3, &Log);
    for (Holder* H : {&A, &B, &C})
        H->Link.Set(&Target);
    B.Link.Reset();
    Target.NotifyAll();
    EXPECT_EQ(Log, (std::vector<int>{3, 1}));
    EXPECT_TRUE(Target.Empty());
    Target.NotifyAll();
    EXPECT_EQ(Log.size(), 2u);
}

TEST(ZrLinksTest, AHolderMayEndOtherLinksAndMakeNewOnesMeanwhile) {
    std::vector<int> Log;
    TZrLinks Target;
    auto Dropped = std::make_unique<Holder>(1, &Log);
    Holder Late(2, &Log);
    Holder First(3, &Log);
    Dropped->Link.Set(&Target);
    First.Link.Set(&Target);
    // Like a record set that frees its blob values and a transaction that starts anew.
    First.OnGone = [&] {
        Dropped.reset();
        Late.Link.Set(&Target);
    };
    Target.NotifyAll();
    EXPECT_EQ(Log, (std::vector<int>{3, 2}));
    EXPECT_TRUE(Target.Empty());
}

TEST(ZrLinksTest, AHolderThatGoesFirstLeavesTheTargetAlone) {
    TZrLinks Target;
    {
        Holder A(1);
        A.Link.Set(&Target);
        EXPECT_FALSE(Target.Empty());
    }
    EXPECT_TRUE(Target.Empty());
    Holder B(2);
    B.Link.Set(&Target);
    TZrLinks Other;
    B.Link.Set(&Other);
    EXPECT_TRUE(Target.Empty());
    EXPECT_FALSE(Other.Empty());
}

TEST(ZrLinksTest, LinksOfManyThreadsKeepTheListWhole) {
    TZrLinks Target;
    Holder Kept(0);
    Kept.Link.Set(&Target);
    std::vector<std::thread> Threads;
    for (int T = 0; T < 8; ++T)
        Threads.emplace_back([&Target] {
            for (int I = 0; I < 2000; ++I) {
                Holder H(I);
                H.Link.Set(&Target);
            }
        });
    for (std::thread& T : Threads)
        T.join();
    int Told = 0;
    Kept.OnGone = [&Told] { ++Told; };
    Target.NotifyAll();
    EXPECT_EQ(Told, 1);
    EXPECT_TRUE(Target.Empty());
}

} // namespace
} // namespace zemfa
