#include "framework/Aggregates.h"

#include "framework/MemDataSet.h"

namespace zemfa {

void TAggregate::SetExpression(const String& Value) {
    FExpression = TRecordExpression::Parse(Value, true);
    FValueStamp = 0;
}

TMemDataSet* TAggregate::DataSet() const {
    const auto* Owner = dynamic_cast<const TAggregates*>(Collection());
    return Owner != nullptr ? Owner->DataSet() : nullptr;
}

bool TAggregate::InUse() const {
    const TMemDataSet* Set = DataSet();
    return FActive && !FExpression.IsEmpty() && Set != nullptr && Set->AggregatesActive() &&
           Set->Active() && Set->GetData() != nullptr;
}

// Walks the record store's blocks, not its cursor: the application's place stays as it
// is. The value is that of every row the dataset shows, so the rows still on the server
// are fetched first (a unidirectional store keeps only its current block).
Variant TAggregate::Value() const {
    if (!InUse()) return Null();
    TMemDataSet& Set = *DataSet();
    TMemData& Data = *Set.GetData();
    if (!Data.GetUniDirectional()) Data.FetchRest();
    Set.ReadWaitingRecords();
    // A name is a column of the records or a calculated field of the dataset.
    std::vector<TFieldDesc*> Descs;
    std::vector<const TField*> CalcFields;
    bool ReadsCalculated = false;
    for (const String& Name : FExpression.FieldNames()) {
        TFieldDesc* Desc = Data.Fields().FindField(Name);
        const TField* Field = Desc == nullptr ? Set.FindField(Name) : nullptr;
        if (Field != nullptr && !Field->Calculated()) Field = nullptr;
        if (Desc == nullptr && Field == nullptr) Data.Fields().FieldByName(Name); // raises
        Descs.push_back(Desc);
        CalcFields.push_back(Field);
        ReadsCalculated = ReadsCalculated || Field != nullptr;
    }
    // Calculated values come from OnCalcFields each time: they are not kept.
    const bool Keep = !ReadsCalculated && !Set.ShownRecordsVolatile();
    if (Keep && FValueStamp != 0 && FValueStamp == Data.GetChangeStamp() &&
        FViewStamp == Set.LocalViewStamp())
        return FValue;
    const void* Rec = nullptr;
    const TRecordExpression::TFieldReader Read = [&](int32_t Index) {
        const auto I = size_t(Index);
        return Descs[I] != nullptr ? Data.GetExactFieldValue(*Descs[I], Rec)
                                   : Set.FieldExactValue(*CalcFields[I]);
    };
    FValue = FExpression.EvaluateAggregate([&](const TRecordExpression::TRecordVisitor& Visit) {
        Set.VisitShownRecords(ReadsCalculated, [&](const void* Record) {
            Rec = Record;
            Visit(Read);
        });
    });
    FValueStamp = Keep ? Data.GetChangeStamp() : 0;
    FViewStamp = Set.LocalViewStamp();
    return FValue;
}

void TAggregate::Assign(const TPersistent& Source) {
    const auto* Other = dynamic_cast<const TAggregate*>(&Source);
    if (Other == nullptr) {
        TCollectionItem::Assign(Source);
        return;
    }
    FAggregateName = Other->FAggregateName;
    SetExpression(Other->Expression());
    FActive = Other->FActive;
    FVisible = Other->FVisible;
}

TAggregates::TAggregates(TMemDataSet* DataSet)
    : TCollection([] { return std::make_unique<TAggregate>(); }), FDataSet(DataSet) {}

TAggregate* TAggregates::Find(const String& Name) const {
    for (int32_t I = 0; I < Count(); ++I)
        if (SameText(Items(I)->AggregateName(), Name)) return Items(I);
    return nullptr;
}

} // namespace zemfa
