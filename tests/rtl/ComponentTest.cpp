// Components: ownership, two-phase creation, free notifications and loading; the
// collection, the parameters of Data.DB, DatabaseError and the assertion macro.
#include "rtl/Component.h"
#include "rtl/DB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zemfa {
namespace {

std::vector<std::string>* Log = nullptr;

class TPart : public TComponent {
public:
    TPart(TComponent* Owner, std::string Name) : TComponent(Owner), FName(std::move(Name)) {
        // A base constructor cannot reach an override; AfterConstruction can.
        Made = MakeName();
    }
    void AfterConstruction() override { Made = MakeName(); }
    void BeforeDestruction() override {
        if (Log) Log->push_back("before " + FName + " " + MakeName());
        TComponent::BeforeDestruction();
    }
    ~TPart() override {
        if (Log) Log->push_back("gone " + FName);
    }
    virtual std::string MakeName() const { return "base"; }
    void Loaded() override {
        TComponent::Loaded();
        if (Log) Log->push_back("loaded " + FName + (InState(csReading) ? " reading" : ""));
    }
    void Notification(TComponent* C, TOperation Op) override {
        TComponent::Notification(C, Op);
        if (Op == opRemove && C == Watched) {
            Watched = nullptr;
            Held.reset();
        }
    }
    std::string Made;
    TComponent* Watched = nullptr;
    // Freed when Watched goes.
    TComponentPtr<TPart> Held;

private:
    std::string FName;
};

class TSpecialPart : public TPart {
public:
    using TPart::TPart;
    std::string MakeName() const override { return "special"; }
};

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override { Log = &Entries; }
    void TearDown() override { Log = nullptr; }
    std::vector<std::string> Entries;
};

TEST_F(ComponentTest, CreationReachesTheOverrideAndTheOwnerFreesItsComponents) {
    {
        auto Owner = MakeComponent<TSpecialPart>("owner");
        EXPECT_EQ(Owner->Made, "special");
        auto* A = NewComponent<TSpecialPart>(Owner.get(), "a");
        NewComponent<TPart>(Owner.get(), "b");
        EXPECT_EQ(A->Owner(), Owner.get());
        EXPECT_EQ(Owner->ComponentCount(), 2);
        A->Free();
        EXPECT_EQ(Owner->ComponentCount(), 1);
    }
    // The owner's own clean-up runs first and sees its whole type; its components go
    // last created first, each before-destruction step with its whole type too.
    const std::vector<std::string> Expected = {"before a special", "gone a", "before owner special",
                                               "before b base",    "gone b", "gone owner"};
    EXPECT_EQ(Entries, Expected);
    EXPECT_THROW(NewComponent<TPart>(nullptr, "x"), EInvalidOperation);
}

TEST_F(ComponentTest, FreeNotificationTellsEitherSideInAnyOrder) {
    auto A = MakeComponent<TPart>("a");
    auto B = MakeComponent<TPart>("b");
    A->Watched = B.get();
    A->FreeNotification(B.get());
    B.reset();
    EXPECT_EQ(A->Watched, nullptr);
    auto C = MakeComponent<TPart>("c");
    C->Watched = A.get();
    C->FreeNotification(A.get());
    C.reset(); // the watcher goes first: A must forget it
    A.reset();
}

TEST_F(ComponentTest, AReceiverFreedByAnEarlierOneIsNotTold) {
    auto Source = MakeComponent<TPart>("source");
    auto First = MakeComponent<TPart>("first");
    First->Watched = Source.get();
    First->FreeNotification(Source.get());
    First->Held = MakeComponent<TPart>("second");
    First->Held->Watched = Source.get();
    First->Held->FreeNotification(Source.get());
    // First hears first and frees the second receiver, which must not be called.
    Source.reset();
    EXPECT_EQ(First->Watched, nullptr);
    EXPECT_EQ(First->Held, nullptr);
    EXPECT_EQ(std::count(Entries.begin(), Entries.end(), "gone second"), 1);
}

TEST_F(ComponentTest, LoadingSetsTheStateAndCallsLoadedOnce) {
    auto A = MakeComponent<TPart>("a");
    A->BeginLoading();
    EXPECT_TRUE(A->InState(csLoading));
    EXPECT_TRUE(A->InState(csReading));
    A->EndLoading();
    EXPECT_FALSE(A->InState(csLoading | csReading));
    EXPECT_EQ(Entries, std::vector<std::string>{"loaded a"});
}

// Owners with many components look names up through an index; it must follow every
// way a name comes and goes.
TEST_F(ComponentTest, ManyComponentsAreFoundByNameThroughRenamesAndFrees) {
    auto Owner = MakeComponent<TPart>("owner");
    std::vector<TPart*> Parts;
    for (int I = 0; I < 40; ++I) {
        Parts.push_back(NewComponent<TPart>(Owner.get(), "p"));
        if (I % 10 != 9) Parts.back()->SetName("Part" + std::to_string(I));
    }
    EXPECT_EQ(Owner->FindComponent("PART17"), Parts[17]);
    EXPECT_EQ(Owner->FindComponent("Part9"), nullptr) << "never named";
    EXPECT_EQ(Owner->FindComponent(""), nullptr);

    Parts[17]->SetName("Moved");
    EXPECT_EQ(Owner->FindComponent("part17"), nullptr);
    EXPECT_EQ(Owner->FindComponent("MOVED"), Parts[17]);
    Parts[17]->SetName("MOVED"); // only the case changes
    EXPECT_EQ(Owner->FindComponent("moved"), Parts[17]);
    EXPECT_THROW(Parts[18]->SetName("moved"), EComponentError);
    EXPECT_EQ(Parts[18]->Name(), "Part18");
    EXPECT_EQ(Owner->FindComponent("Part18"), Parts[18]);
    Parts[9]->SetName("Part9");
    EXPECT_EQ(Owner->FindComponent("part9"), Parts[9]);
    Parts[5]->SetName("");
    EXPECT_EQ(Owner->FindComponent("Part5"), nullptr);

    Parts[3]->Free();
    EXPECT_EQ(Owner->FindComponent("Part3"), nullptr);
    auto* Again = NewComponent<TPart>(Owner.get(), "again");
    Again->SetName("Part3"); // the freed component's name is free again
    EXPECT_EQ(Owner->FindComponent("Part3"), Again);
    EXPECT_EQ(Owner->ComponentCount(), 40);
    EXPECT_EQ(Owner->Components(39), Again);
}

// Tells the log when the component it watches goes.
class TListener : public TPart {
public:
    TListener(TComponent* Owner, std::string Name) : TPart(Owner, Name), FLabel(std::move(Name)) {}
    void Notification(TComponent* C, TOperation Op) override {
        if (Op == opRemove && C == Watched && Log) Log->push_back("told " + FLabel);
        TPart::Notification(C, Op);
    }

private:
    std::string FLabel;
};

// A component with many receivers: removed ones are not told, the others are told in
// the order they asked, and a receiver may free a later one meanwhile.
TEST_F(ComponentTest, ManyReceiversAreToldInOrderOnlyWhileTheyListen) {
    auto Source = MakeComponent<TPart>("source");
    std::vector<TComponentPtr<TListener>> Receivers;
    for (int I = 0; I < 30; ++I) {
        Receivers.push_back(MakeComponent<TListener>("r" + std::to_string(I)));
        Receivers.back()->Watched = Source.get();
        Receivers.back()->FreeNotification(Source.get());
        Receivers.back()->FreeNotification(Source.get()); // asked twice, told once
    }
    // Most leave: the list squeezes its holes out on the way.
    for (int I = 29; I >= 0; --I)
        if (I % 5 != 0) Source->RemoveFreeNotification(Receivers[I].get());
    Receivers[15].reset(); // a receiver that goes before the component
    // The first one frees the one at 10 when it hears.
    Receivers[0]->Held = std::move(Receivers[10]);
    Entries.clear();
    Source.reset();
    std::vector<std::string> Told;
    for (const std::string& E : Entries)
        if (E.rfind("told ", 0) == 0) Told.push_back(E);
    EXPECT_EQ(Told, (std::vector<std::string>{"told r0", "told r5", "told r20", "told r25"}));
    EXPECT_EQ(Receivers[0]->Held, nullptr);
    EXPECT_EQ(std::count(Entries.begin(), Entries.end(), "gone r10"), 1);
    EXPECT_NE(Receivers[1]->Watched, nullptr) << "a removed receiver is not told";
}

TEST_F(ComponentTest, WeakReferencesClearWhenTheirComponentGoes) {
    auto A = MakeComponent<TPart>("a");
    auto B = MakeComponent<TPart>("b");
    TWeakComponent First(A.get());
    TWeakComponent Second = First;
    auto Third = std::make_unique<TWeakComponent>(A.get());
    TWeakComponent Moved(B.get());
    Moved = First; // leaves B for A
    EXPECT_EQ(Second.As<TPart>(), A.get());
    Third.reset(); // one that goes before its component
    {
        TWeakComponent Short(B.get());
        EXPECT_EQ(Short.Get(), B.get());
    }
    A.reset();
    EXPECT_EQ(First.Get(), nullptr);
    EXPECT_EQ(Second.Get(), nullptr);
    EXPECT_EQ(Moved.Get(), nullptr);
    First.Reset(B.get());
    B.reset();
    EXPECT_EQ(First.Get(), nullptr);
}

TEST_F(ComponentTest, AReceiverDoesNotFindAGoingComponentThroughAWeakReference) {
    auto Source = MakeComponent<TPart>("source");
    TWeakComponent Ref(Source.get());
    struct TProbe : TPart {
        using TPart::TPart;
        void Notification(TComponent* C, TOperation Op) override {
            TPart::Notification(C, Op);
            if (Op == opRemove) SeenThroughRef = Ref != nullptr ? Ref->Get() : nullptr;
        }
        TWeakComponent* Ref = nullptr;
        TComponent* SeenThroughRef = this;
    };
    auto Probe = MakeComponent<TProbe>("probe");
    Probe->Ref = &Ref;
    Probe->FreeNotification(Source.get());
    Source.reset();
    EXPECT_EQ(Probe->SeenThroughRef, nullptr);
}

TEST(CollectionTest, ItemsOfTheFactoryClassCopiedByAssign) {
    TParams Params;
    Params.CreateParam(ftInteger, "ID", ptInput)->SetValue(7);
    Params.CreateParam(ftString, "Name", ptOutput);
    TParams Copy;
    Copy.CreateParam(ftBlob, "old", ptInput);
    Copy.Assign(Params);
    ASSERT_EQ(Copy.Count(), 2);
    EXPECT_EQ(Copy.ParamByName("id")->AsInteger(), 7);
    EXPECT_EQ(Copy.Items(1)->ParamType(), ptOutput);
    EXPECT_EQ(Copy.Items(1)->Index(), 1);
    Copy.Delete(0);
    EXPECT_EQ(Copy.Items(0)->Name(), "Name");
    EXPECT_THROW(Copy.Items(1), EListError);
}

TEST(ParamTest, AValueSetsAnUnknownTypeAndAbsentNamesRaise) {
    TParams Params;
    TParam* P = Params.CreateParam(ftUnknown, "P", ptInput);
    EXPECT_TRUE(P->IsNull());
    EXPECT_FALSE(P->Bound());
    P->SetValue(int64_t{5});
    EXPECT_EQ(P->DataType(), ftLargeint);
    EXPECT_TRUE(P->Bound());
    EXPECT_EQ(P->AsString(), "5");
    P->SetValue("text"); // the type stays once known
    EXPECT_EQ(P->DataType(), ftLargeint);
    P->Clear();
    EXPECT_TRUE(P->IsNull());
    EXPECT_EQ(P->GetAsString(), "");
    EXPECT_EQ(Params.FindParam("none"), nullptr);
    try {
        Params.ParamByName("none");
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "Parameter 'none' not found");
    }
}

TEST(SysUtilsAdditionsTest, DatabaseErrorAbortAndAssertions) {
    EXPECT_THROW(DatabaseError("x"), EDatabaseError);
    EXPECT_THROW(Abort(), EAbort);
    try {
        ZEMFA_ASSERT(1 + 1 == 3);
        FAIL();
    } catch (const EAssertionFailed& E) {
        EXPECT_EQ(E.Message().rfind("Assertion failure (ComponentTest.cpp, line ", 0), 0u)
            << E.Message();
    }
    EXPECT_NO_THROW(ZEMFA_ASSERT(true));
    try {
        FeatureNotSupported("SmartFetch");
        FAIL();
    } catch (const ENotSupportedException& E) {
        EXPECT_EQ(E.Message(), "SmartFetch is not supported by this library");
    }
}

} // namespace
} // namespace zemfa
