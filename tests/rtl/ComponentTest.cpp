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
