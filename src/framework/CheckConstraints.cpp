/*
 * Refuses a record by raising an error when one of its conditions evaluates to false. The
 * conditions are parsed when they are set, and TCheckConstraints::Check later runs them in index
 * order, the custom one before the imported one in each item.
 */
#include "framework/CheckConstraints.h"

#include "rtl/Assertions.h"

namespace zemfa {

void TCheckConstraint::SetCustomConstraint(const String& Value) {
    FCustomConstraint = TRecordExpression::Parse(Value, false);
}

void TCheckConstraint::SetImportedConstraint(const String& Value) {
    FImportedConstraint = TRecordExpression::Parse(Value, false);
}

void TCheckConstraint::CheckOne(const TRecordExpression& Expression,
                                const TFieldReader& Read) const {
    if (Expression.IsEmpty()) return;
    const std::vector<String>& Names = Expression.FieldNames();
    // The expression asks for fields by index into FieldNames, while Read takes a name, so the
    // lambda translates between them.
    const Variant Result =
        Expression.Evaluate([&](int32_t Index) { return Read(Names[size_t(Index)]); });
    // Only false refuses the record; a null result passes.
    if (!TRecordExpression::IsFalse(Result)) return;
    DatabaseError(!FErrorMessage.empty() ? FErrorMessage
                                         : Format(SConstraintFailed, {Expression.Text()}));
}

void TCheckConstraint::Check(const TFieldReader& Read) const {
    CheckOne(FCustomConstraint, Read);
    CheckOne(FImportedConstraint, Read);
}

void TCheckConstraint::Assign(const TPersistent& Source) {
    const auto* Other = dynamic_cast<const TCheckConstraint*>(&Source);
    if (Other == nullptr) {
        TCollectionItem::Assign(Source);
        return;
    }
    // The texts go through the setters, so each is parsed anew for this object.
    SetCustomConstraint(Other->CustomConstraint());
    SetImportedConstraint(Other->ImportedConstraint());
    FErrorMessage = Other->FErrorMessage;
    FFromDictionary = Other->FFromDictionary;
}

TCheckConstraints::TCheckConstraints()
    : TCollection([] { return std::make_unique<TCheckConstraint>(); }) {}

void TCheckConstraints::Check(const TCheckConstraint::TFieldReader& Read) const {
    for (int32_t I = 0; I < Count(); ++I)
        Items(I)->Check(Read);
}

} // namespace zemfa
