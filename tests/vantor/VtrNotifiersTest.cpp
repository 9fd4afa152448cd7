// Notifiers and their owner list: registrations by the handle the environment gave,
// owners that find their notifiers by identity, and no call after unregistering.
#include "vantor/VtrNotifiers.h"

#include "vantor/VtrUtils.h"

#include <gtest/gtest.h>

#include <map>

namespace zemfa::test {
namespace {

// A module that hands out handles like the environment: never reused.
class TFakeModule : public ide::TInterfacedObject, public ide::IModule {
public:
    explicit TFakeModule(String FileName) : FFileName(std::move(FileName)) {}
    String GetFileName() override { return FFileName; }
    // Walks a copy, because a notifier may unregister itself or another one while it is being
    // told. The lookup by handle then skips those that have left since the copy was made.
    void SetFileName(const String& NewName) override {
        FFileName = NewName;
        auto Copy = FNotifiers;
        for (auto& [Handle, Notifier] : Copy)
            if (FNotifiers.count(Handle) != 0) Notifier->ModuleRenamed(NewName);
    }
    int32_t GetModuleFileCount() override { return 0; }
    ide::TIntf<ide::IEditor> GetModuleFileEditor(int32_t) override { return {}; }
    ide::TIntf<ide::IEditor> GetCurrentEditor() override { return {}; }
    int32_t AddNotifier(ide::IModuleNotifier* Notifier) override {
        // Handles count up from 0 and removal leaves a gap, so an old handle cannot come to mean a
        // newer notifier.
        FNotifiers[FNext] = Notifier;
        return FNext++;
    }
    void RemoveNotifier(int32_t Index) override {
        // A second removal, or one by list position instead of handle, fails the test here.
        ASSERT_EQ(FNotifiers.count(Index), 1u) << "unknown handle " << Index;
        FNotifiers.erase(Index);
    }
    void Show() override {}
    bool Close() override {
        auto Copy = FNotifiers;
        for (auto& [Handle, Notifier] : Copy)
            Notifier->Destroyed();
        return true;
    }
    size_t NotifierCount() const { return FNotifiers.size(); }

private:
    String FFileName;
    // Plain pointers: the module does not keep its notifiers alive.
    std::map<int32_t, ide::IModuleNotifier*> FNotifiers;
    int32_t FNext = 0;
};

// Ties a notifier list to fake modules and gathers in Calls, in order, what the notifiers report.
struct TNotifierFixture {
    TNotifierList List;
    std::vector<ide::TIntf<TFakeModule>> Modules;
    std::vector<String> Calls;

    TModuleNotifier* Add(const String& FileName) {
        Modules.push_back(ide::MakeIntf<TFakeModule>(FileName));
        auto* Notifier = new TModuleNotifier(Modules.back().Get(), &List);
        // Gives up the creator's reference. The returned pointer is good only while the list or
        // another holder keeps the notifier, so a test that uses it after clearing the list takes
        // a reference first.
        Notifier->Release();
        Notifier->FOnModuleRenamed = [this](TObject*, const String& Old, const String& New) {
            Calls.push_back("renamed " + Old + " -> " + New);
        };
        // The name is captured by value: this reports the name given to Add, even after a rename.
        Notifier->FOnDestroyed = [this, FileName](TObject*) {
            Calls.push_back("destroyed " + FileName);
        };
        return Notifier;
    }
};

TEST(VtrNotifiersTest, ANotifierLeavingKeepsTheOthersReachable) {
    TNotifierFixture F;
    F.Add("a.pas");
    F.Add("b.pas");
    F.Add("c.pas");
    // The environment drops the first one (its module closes).
    F.Modules[0]->Close();
    EXPECT_EQ(F.List.Count(), 2);
    EXPECT_EQ(F.List.IndexOfName("a.pas"), -1);
    // c.pas has moved from position 2 to 1.
    EXPECT_EQ(F.List.IndexOfName("c.pas"), 1);
    // Renaming the last before the middle one shows that the moved notifiers still reach their own
    // entries.
    F.Modules[2]->SetFileName("d.pas");
    F.Modules[1]->SetFileName("e.pas");
    EXPECT_EQ(F.Calls, (std::vector<String>{"destroyed a.pas", "renamed c.pas -> d.pas",
                                            "renamed b.pas -> e.pas"}));
    EXPECT_EQ(F.List.IndexOfName("d.pas"), 1);
    F.List.Clear();
    // Zero for all three, both for the module that closed and for the two whose notifiers the list
    // removed.
    EXPECT_EQ(F.Modules[0]->NotifierCount(), 0u);
    EXPECT_EQ(F.Modules[1]->NotifierCount(), 0u);
    EXPECT_EQ(F.Modules[2]->NotifierCount(), 0u);
}

TEST(VtrNotifiersTest, AnErasedNotifierCallsNothing) {
    TNotifierFixture F;
    TModuleNotifier* Notifier = F.Add("a.pas");
    // Keeps the notifier alive past Clear, so the calls below reach a live object.
    auto Keep = ide::IntfOf<TVtrCustomNotifier>(Notifier);
    F.List.Clear();
    EXPECT_FALSE(Notifier->Registered());
    F.Calls.clear();
    // The environment may still hold it; nothing reaches the dataset list any more.
    Notifier->ModuleRenamed("b.pas");
    Notifier->Destroyed();
    EXPECT_TRUE(F.Calls.empty());
}

TEST(VtrNotifiersTest, LogsCreationErasureAndDestruction) {
    // Empties the recorder, so the comparison below sees just this notifier's lines.
    TakeVtrLogLines();
    {
        // The inner scope ends the fixture before the log is read: erasing the registration has to
        // come before the destruction.
        TNotifierFixture F;
        F.Add("a.pas");
    }
    EXPECT_EQ(TakeVtrLogLines(), (std::vector<String>{"Notifier TModuleNotifier.Create",
                                                      "Notifier TModuleNotifier.EraseCallBack",
                                                      "Notifier TModuleNotifier.Destroy"}));
}

} // namespace
} // namespace zemfa::test
