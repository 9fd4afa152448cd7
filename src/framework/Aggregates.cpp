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

// Walks the record store's blocks, not its cursor: the application's place and the
// rows still on the server stay as they are. Records held for cached deletes are out.
Variant TAggregate::Value() const {
    if (!InUse()) return Null();
    DataSet()->ReadWaitingRecords();
    TMemData& Data = *DataSet()->GetData();
    const TMemDataSet& Set = *DataSet();
    if (FValueStamp != 0 && FValueStamp == Data.GetChangeStamp() &&
        FViewStamp == Set.LocalViewStamp())
        return FValue;
    std::vector<TFieldDesc*> Descs;
    for (const String& Name : FExpression.FieldNames())
        Descs.push_back(&Data.Fields().FieldByName(Name));
    const void* Rec = nullptr;
    const TRecordExpression::TFieldReader Read = [&](int32_t Index) {
        return Data.GetExactFieldValue(*Descs[size_t(Index)], Rec);
    };
    FValue = FExpression.EvaluateAggregate([&](const TRecordExpression::TRecordVisitor& Visit) {
        for (TBlockHeader* Block = Data.FirstBlock(); Block != nullptr; Block = Block->Next)
            for (int32_t I = 0; I < Block->UsedItems; ++I) {
                TItemHeader* Item = Data.GetItem(Block, I);
                if (Item->Order <= 0 || !Set.ItemInLocalView(Item)) continue;
                Rec = TMemData::GetItemRecord(Item);
                Visit(Read);
            }
    });
    FValueStamp = Data.GetChangeStamp();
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
