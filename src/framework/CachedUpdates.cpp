/*
 * Tracks changes in a map from record item to entry, where a record without an entry counts as
 * unmodified. Modified, Inserted and DeleteCurrent make the entries; PendingItems lists them for
 * sending, SetApplied marks the sent ones, and Commit then drops them or Restore makes them
 * pending again. Cancel and Revert put the old values back instead. The entries own their OldRec
 * copies and the held records, which go back to FData, so FData must outlive this object.
 */
#include "framework/CachedUpdates.h"

#include <algorithm>

namespace zemfa {

TUpdateStatus TCachedUpdates::Status(const TItemHeader* Item) const {
    const auto It = FEntries.find(const_cast<TItemHeader*>(Item));
    return It != FEntries.end() ? It->second.Status : usUnmodified;
}

bool TCachedUpdates::Pending() const {
    return std::any_of(FEntries.begin(), FEntries.end(),
                       [](const auto& Pair) { return !Pair.second.Applied; });
}

void* TCachedUpdates::CopyRecord(const void* RecBuf) {
    void* Copy = FData.AllocRecBuf();
    FData.CopyRecBuf(RecBuf, Copy);
    return Copy;
}

void TCachedUpdates::Modified(TItemHeader* Item, const void* OldRec) {
    auto It = FEntries.find(Item);
    if (It != FEntries.end() && It->second.Applied) {
        Forget(It);
        It = FEntries.end();
    }
    // A record changed before keeps the values it had first.
    if (It != FEntries.end()) return;
    void* Copy = CopyRecord(OldRec);
    try {
        FEntries.emplace(Item, TEntry{usModified, ++FSeq, Copy});
    } catch (...) {
        // The map did not take the copy over, so it is freed here.
        FData.FreeRecBuf(Copy);
        throw;
    }
}

void TCachedUpdates::Inserted(TItemHeader* Item) {
    FEntries.emplace(Item, TEntry{usInserted, ++FSeq});
}

void TCachedUpdates::DeleteCurrent() {
    TItemHeader* Item = FData.GetCurrentItem();
    if (Item == nullptr) throw EDatabaseError(SNoCurrentRecord);
    auto It = FEntries.find(Item);
    if (It != FEntries.end() && It->second.Applied) {
        Forget(It);
        It = FEntries.end();
    }
    // Saved while Item is still linked, since deleting or holding it takes it out of the list.
    TItemHeader* Prev = Item->Prev;
    if (It != FEntries.end() && It->second.Status == usInserted) {
        // The server never saw it: nothing to send.
        FData.DeleteRecord();
        Unchain(Item, Prev);
        FEntries.erase(It);
        return;
    }
    // A record edited before keeps its entry, with the first old values and Seq. Edited as 1, with
    // another record inserted as 2, it is deleted with Seq 1 and HoldSeq 3.
    const bool Fresh = It == FEntries.end();
    if (Fresh) {
        void* Copy = CopyRecord(FData.GetItemRecord(Item));
        try {
            It = FEntries.emplace(Item, TEntry{usDeleted, ++FSeq, Copy}).first;
        } catch (...) {
            FData.FreeRecBuf(Copy);
            throw;
        }
    }
    try {
        FData.HoldCurrentRecord();
    } catch (...) {
        // A new entry is dropped again when holding fails; an older one keeps its former status,
        // which changes only after the hold succeeded.
        if (Fresh) Forget(It);
        throw;
    }
    It->second.Status = usDeleted;
    It->second.Prev = Prev;
    It->second.HoldSeq = ++FSeq;
}

std::vector<TItemHeader*> TCachedUpdates::PendingItems() const {
    std::vector<std::pair<int64_t, TItemHeader*>> Order;
    for (const auto& [Item, Entry] : FEntries)
        if (!Entry.Applied) Order.emplace_back(Entry.Seq, Item);
    std::sort(Order.begin(), Order.end());
    std::vector<TItemHeader*> Items;
    Items.reserve(Order.size());
    for (const auto& Pair : Order)
        Items.push_back(Pair.second);
    return Items;
}

void TCachedUpdates::Restore() {
    for (auto& Pair : FEntries)
        Pair.second.Applied = false;
}

void TCachedUpdates::Forget(TEntries::iterator It) {
    TItemHeader* Item = It->first;
    // Copied because erase destroys the entry that It points to.
    const TEntry Entry = It->second;
    FEntries.erase(It);
    if (TMemData::IsHeld(Item)) {
        // Other held records may name Item as their Prev, so they are redirected before it is
        // released.
        Unchain(Item, Entry.Prev);
        FData.ReleaseItem(Item);
    }
    FData.FreeRecBuf(Entry.OldRec);
}

void TCachedUpdates::Unchain(const TItemHeader* Item, TItemHeader* NewPrev) {
    for (auto& Pair : FEntries)
        if (Pair.second.Prev == Item) Pair.second.Prev = NewPrev;
}

void TCachedUpdates::Commit(bool OnlyApplied) {
    if (OnlyApplied) {
        // Collected first, because Forget erases from the map and would break a loop running over
        // it.
        std::vector<TItemHeader*> Applied;
        for (const auto& [Item, Entry] : FEntries)
            if (Entry.Applied) Applied.push_back(Item);
        for (TItemHeader* Item : Applied)
            Forget(FEntries.find(Item));
        return;
    }
    // No Unchain is needed here, as every entry goes and its Prev with it.
    for (auto& [Item, Entry] : FEntries) {
        if (TMemData::IsHeld(Item)) FData.ReleaseItem(Item);
        FData.FreeRecBuf(Entry.OldRec);
    }
    FEntries.clear();
}

void TCachedUpdates::Cancel() {
    // Deleted records go back in the reverse order of their deletion, so that each finds
    // the record it followed in the list again.
    std::vector<std::pair<int64_t, TItemHeader*>> Held;
    for (const auto& [Item, Entry] : FEntries)
        if (TMemData::IsHeld(Item)) Held.emplace_back(Entry.HoldSeq, Item);
    // If B and then C are deleted from A B C, both have Prev A. C goes back behind A first, then B
    // behind A, which gives A B C again.
    std::sort(Held.rbegin(), Held.rend());
    for (const auto& Pair : Held)
        FData.RestoreItem(Pair.second, FEntries.at(Pair.second).Prev);
    // Inserted records are released only now, because a held one may have needed them as its Prev.
    // Applied changes still in the map are undone too.
    for (auto& [Item, Entry] : FEntries) {
        if (Entry.Status == usInserted)
            FData.ReleaseItem(Item);
        else
            FData.UpdateItem(Item, Entry.OldRec);
        FData.FreeRecBuf(Entry.OldRec);
    }
    FEntries.clear();
}

void TCachedUpdates::Revert(TItemHeader* Item) {
    const auto It = FEntries.find(Item);
    if (It == FEntries.end() || TMemData::IsHeld(Item)) return;
    const TEntry Entry = It->second;
    FEntries.erase(It);
    if (Entry.Status == usInserted) {
        // Item->Prev has to be read before the release; deleted records that followed Item now
        // follow its predecessor.
        Unchain(Item, Item->Prev);
        FData.ReleaseItem(Item);
    } else {
        FData.UpdateItem(Item, Entry.OldRec);
        FData.FreeRecBuf(Entry.OldRec);
    }
}

} // namespace zemfa
