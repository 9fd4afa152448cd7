// Record-level check constraints of a dataset, evaluated in memory before a record is
// posted.
#pragma once

#include "framework/RecordExpression.h"
#include "rtl/Collection.h"

namespace zemfa {

// Argument: the constraint's expression.
inline constexpr const char* SConstraintFailed = "The record does not satisfy the constraint '%s'";

// A condition over the fields of a record (see TRecordExpression): a record for which
// CustomConstraint or ImportedConstraint is false (not null, as in SQL) is refused with
// ErrorMessage, or a message naming the condition when it is empty.
class TCheckConstraint : public TCollectionItem {
public:
    const String& CustomConstraint() const { return FCustomConstraint.Text(); }
    // A text that does not parse raises EDatabaseError and the old one stays.
    void SetCustomConstraint(const String& Value);
    const String& ImportedConstraint() const { return FImportedConstraint.Text(); }
    void SetImportedConstraint(const String& Value);
    const String& ErrorMessage() const { return FErrorMessage; }
    void SetErrorMessage(const String& Value) { FErrorMessage = Value; }
    bool FromDictionary() const { return FFromDictionary; }
    void SetFromDictionary(bool Value) { FFromDictionary = Value; }
    // Raises EDatabaseError when the record that Read reads fails the constraint.
    using TFieldReader = std::function<Variant(const String& FieldName)>;
    void Check(const TFieldReader& Read) const;
    void Assign(const TPersistent& Source) override;

private:
    void CheckOne(const TRecordExpression& Expression, const TFieldReader& Read) const;

    TRecordExpression FCustomConstraint;
    TRecordExpression FImportedConstraint;
    String FErrorMessage;
    bool FFromDictionary = true;
};

class TCheckConstraints : public TCollection {
public:
    TCheckConstraints();

    TCheckConstraint* Items(int32_t Index) const {
        return static_cast<TCheckConstraint*>(TCollection::Items(Index));
    }
    TCheckConstraint* operator[](int32_t Index) const { return Items(Index); }
    TCheckConstraint* Add() { return static_cast<TCheckConstraint*>(TCollection::Add()); }
    // Each constraint in turn; the first that fails raises.
    void Check(const TCheckConstraint::TFieldReader& Read) const;
};

} // namespace zemfa
