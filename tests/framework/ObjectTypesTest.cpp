/*
 * Checks who keeps a type object alive: an attribute holds its nested type and a value object
 * holds its type. A destructor that adds to a local counter shows the statement at which the last
 * reference goes.
 */
#include "framework/ObjectTypes.h"

#include "framework/SharedRef.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace zemfa;

namespace {

// Counts its own destruction so that the tests see when the last reference went.
class TCountedType : public TObjectType {
public:
    explicit TCountedType(int& Freed) : FFreed(Freed) {}

protected:
    ~TCountedType() override { ++FFreed; }

private:
    int& FFreed;
};

} // namespace

TEST(ObjectTypesTest, AttributesAreNumberedAndNestedTypesLiveWithTheirAttribute) {
    int Freed = 0;
    auto Top = MakeSharedObject<TCountedType>(Freed);
    TAttribute& First = Top->AddAttribute();
    TAttribute& Second = Top->AddAttribute();
    EXPECT_EQ(First.GetAttributeNo(), 1);
    EXPECT_EQ(Second.GetAttributeNo(), 2);
    EXPECT_EQ(Second.GetOwner(), Top.Get());

    auto Nested = MakeSharedObject<TCountedType>(Freed);
    First.SetObjectType(Nested.Get());
    TCountedType* Raw = Nested.Get();
    Nested = {};
    EXPECT_EQ(Freed, 0) << "the attribute keeps the nested type";
    EXPECT_EQ(First.GetObjectType(), Raw);
    // Nested was emptied above, so the attribute has the last reference. Clearing the attributes
    // frees the nested type while Top lives on, hence 1 and not 2.
    Top->ClearAttributes();
    EXPECT_EQ(Freed, 1);
    EXPECT_THROW(Top->GetAttributes(0), EListError);
}

TEST(ObjectTypesTest, ValueObjectHoldsItsTypeUntilItGoes) {
    int Freed = 0;
    auto Type = MakeSharedObject<TCountedType>(Freed);
    {
        auto Value = MakeSharedObject<TDBObject>();
        Value->SetObjectType(Type.Get());
        // From here the value object alone keeps the type, until the block ends.
        Type = {};
        EXPECT_EQ(Freed, 0);
        EXPECT_TRUE(Value->GetAttrIsNull("[1]"));
    }
    EXPECT_EQ(Freed, 1);
}
