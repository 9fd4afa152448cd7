/*
 * Keeps an owned, ordered list of items made by the collection's factory. Additions go through
 * Insert, which sets the item's back pointer, and a change to the list ends in Update, a hook that
 * does nothing here. An item finds its position by searching the list, so Index takes linear time.
 */
#include "rtl/Collection.h"

namespace zemfa {

int32_t TCollectionItem::Index() const {
    if (FCollection == nullptr) return -1;
    for (int32_t I = 0; I < FCollection->Count(); ++I)
        if (FCollection->Items(I) == this) return I;
    return -1;
}

TCollectionItem* TCollection::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return FItems[static_cast<size_t>(Index)].get();
}

TCollectionItem* TCollection::Add() {
    return Insert(Count());
}

TCollectionItem* TCollection::Insert(int32_t Index) {
    if (Index < 0 || Index > Count()) throw EListError(Format(SListIndexError, {Index}));
    std::unique_ptr<TCollectionItem> Item = FItemFactory();
    Item->FCollection = this;
    TCollectionItem* Result = Item.get();
    FItems.insert(FItems.begin() + Index, std::move(Item));
    Update(nullptr);
    return Result;
}

void TCollection::Delete(int32_t Index) {
    // Called for its range check alone, which throws before erase could get an iterator outside
    // the vector.
    Items(Index);
    FItems.erase(FItems.begin() + Index);
    Update(nullptr);
}

void TCollection::Clear() {
    if (FItems.empty()) return;
    FItems.clear();
    Update(nullptr);
}

void TCollection::Assign(const TPersistent& Source) {
    const auto* Other = dynamic_cast<const TCollection*>(&Source);
    if (Other == nullptr) {
        TPersistent::Assign(Source);
        return;
    }
    // Self-assignment must stop here, since Clear would destroy the very items to be copied.
    if (Other == this) return;
    Clear();
    for (int32_t I = 0; I < Other->Count(); ++I)
        Add()->Assign(*Other->Items(I));
}

void TCollection::Update(TCollectionItem* /*Item*/) {}

} // namespace zemfa
