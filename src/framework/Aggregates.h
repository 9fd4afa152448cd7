// Aggregates of an in-memory dataset: SUM, MIN, MAX, COUNT and AVG expressions over the
// records it holds, current after every post and delete.
#pragma once

#include "framework/RecordExpression.h"
#include "rtl/Collection.h"

namespace zemfa {

class TAggregates;
class TMemDataSet;

// One aggregate. Its value is Null while it or the dataset's AggregatesActive is off,
// and while the dataset is closed; otherwise the expression over the records as they
// were last posted (an open edit does not count until it is posted) that the dataset
// shows: its filter applied, and the subclass's own choice (a detail under
// LocalMasterDetail: its master's rows). Rows not fetched yet are fetched first. Field
// names are columns or calculated fields, whose values are each record's own
// calculation. Computed again only after the records or that choice changed, and each
// time when it reads calculated fields or the filter's handler decides.
class TAggregate : public TCollectionItem {
public:
    const String& AggregateName() const { return FAggregateName; }
    void SetAggregateName(const String& Value) { FAggregateName = Value; }
    const String& Expression() const { return FExpression.Text(); }
    // A text that does not parse raises EDatabaseError and the old one stays; field
    // names are checked when the value is asked for.
    void SetExpression(const String& Value);
    bool Active() const { return FActive; }
    void SetActive(bool Value) {
        FActive = Value;
        FValueStamp = 0;
    }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    // Whether the value is being kept: active, with an expression, on an active dataset.
    bool InUse() const;
    // Raises EDatabaseError for a field name that is neither a column nor a calculated
    // field.
    Variant Value() const;
    TMemDataSet* DataSet() const;
    void Assign(const TPersistent& Source) override;

private:
    String FAggregateName;
    TRecordExpression FExpression;
    // The value last computed, and the record store's stamp it holds for (0: none).
    mutable Variant FValue;
    mutable uint64_t FValueStamp = 0;
    // The dataset's LocalViewStamp it holds for.
    mutable uint64_t FViewStamp = 0;
    bool FActive = false;
    bool FVisible = true;
};

class TAggregates : public TCollection {
public:
    explicit TAggregates(TMemDataSet* DataSet);

    TAggregate* Items(int32_t Index) const {
        return static_cast<TAggregate*>(TCollection::Items(Index));
    }
    TAggregate* operator[](int32_t Index) const { return Items(Index); }
    TAggregate* Add() { return static_cast<TAggregate*>(TCollection::Add()); }
    // By AggregateName, case-insensitive; nullptr when none.
    TAggregate* Find(const String& Name) const;
    TMemDataSet* DataSet() const { return FDataSet; }

private:
    TMemDataSet* FDataSet;
};

} // namespace zemfa
