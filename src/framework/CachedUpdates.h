// The changes a dataset keeps in memory in cached-updates mode: per changed record its
// update status, the values the server still has (the key of its update or delete), and
// the order in which the records were first changed.
#pragma once

#include "framework/MemData.h"
#include "rtl/DB.h"

#include <unordered_map>
#include <vector>

namespace zemfa {

// A record changed again after its change was applied starts a new change from the
// values as applied. Deleted records are held out of the record list (TMemData::
// HoldCurrentRecord) until their change is committed or cancelled.
class TCachedUpdates {
public:
    struct TEntry {
        TUpdateStatus Status = usUnmodified;
        // Order of the record's first change.
        int64_t Seq = 0;
        // The record as the server has it; nullptr for an inserted record.
        void* OldRec = nullptr;
        // A deleted record: the record it followed, and when it was deleted.
        TItemHeader* Prev = nullptr;
        int64_t HoldSeq = 0;
        bool Applied = false;
    };

    explicit TCachedUpdates(TMemData& Data) : FData(Data) {}
    // Forgets every change: deleted records are released, the others keep their values.
    ~TCachedUpdates() { Commit(false); }
    TCachedUpdates(const TCachedUpdates&) = delete;
    TCachedUpdates& operator=(const TCachedUpdates&) = delete;

    TUpdateStatus Status(const TItemHeader* Item) const;
    // Changes not applied yet.
    bool Pending() const;
    bool Empty() const { return FEntries.empty(); }
    const TEntry& Entry(TItemHeader* Item) const { return FEntries.at(Item); }

    // An edit of Item is being stored; OldRec holds its values before the edit.
    void Modified(TItemHeader* Item, const void* OldRec);
    // Item was inserted.
    void Inserted(TItemHeader* Item);
    // Deletes the current record: an inserted one goes at once, any other is held.
    void DeleteCurrent();

    // The records whose changes are still to be applied, in the order of their first
    // change.
    std::vector<TItemHeader*> PendingItems() const;
    void SetApplied(TItemHeader* Item, bool Value) { FEntries.at(Item).Applied = Value; }
    // Applied changes are to be sent again (their transaction was rolled back).
    void Restore();

    // Forgets the changes (with OnlyApplied those applied): they are the server's now.
    void Commit(bool OnlyApplied);
    // Every changed record gets its values and place back; inserted ones go.
    void Cancel();
    // The same for one record of the list; nothing for an unchanged one.
    void Revert(TItemHeader* Item);

private:
    using TEntries = std::unordered_map<TItemHeader*, TEntry>;
    void Forget(TEntries::iterator It);
    // Item leaves for good: deleted records that followed it follow NewPrev.
    void Unchain(const TItemHeader* Item, TItemHeader* NewPrev);
    void* CopyRecord(const void* RecBuf);

    TMemData& FData;
    TEntries FEntries;
    int64_t FSeq = 0;
};

} // namespace zemfa
