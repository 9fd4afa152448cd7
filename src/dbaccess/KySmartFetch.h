// SmartFetch: an open fetches only the key fields (and the listed ones) of every row;
// the other fields of a record are read by key, a block of records at a time, when a
// record is first reached.
#pragma once

#include "framework/MemData.h"
#include "rtl/Classes.h"
#include "rtl/Component.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zemfa {

class TCustomKyDataSet;
class TField;
class TFields;

inline constexpr const char* SSmartFetchNoKeys =
    "SmartFetch needs key fields: set KeyFields or give the updating table a primary key";
// Argument: the field name.
inline constexpr const char* SSmartFetchField = "SmartFetch cannot fetch field '%s' with the keys";
// Argument: the field name.
inline constexpr const char* SSmartFetchKeyMissing =
    "SmartFetch needs key fields: key field '%s' is not among the query's fields; select "
    "it or set KeyFields";
// Argument: the key's fields and values (KeyValuesText).
inline constexpr const char* SSmartFetchKeyTwice =
    "SmartFetch needs key fields that tell the rows apart: the key %s in two rows; "
    "set KeyFields to a unique key";
inline constexpr const char* SSmartFetchUnion =
    "SmartFetch cannot fetch a query whose SELECTs are joined by UNION: its statement meets "
    "no row by a WHERE condition of its own, which a UNION cannot take; turn SmartFetch off, "
    "or select from the UNION as a derived table and set KeyFields";
inline constexpr const char* SSmartFetchLock =
    "SmartFetch cannot lock the rows it reads by key: take WITH LOCK out of the query or "
    "turn SmartFetch off";

class TSmartFetchOptions : public TPersistent {
public:
    // Off by default; applies from the next open. A unidirectional dataset fetches
    // whole rows.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    // Records whose other fields are read by one statement (at least 1, default 50).
    int32_t LiveBlock() const { return FLiveBlock; }
    void SetLiveBlock(int32_t Value);
    // Fields (";"-separated) fetched with the keys at the open.
    const String& PrefetchedFields() const { return FPrefetchedFields; }
    void SetPrefetchedFields(const String& Value) { FPrefetchedFields = Value; }
    void Assign(const TPersistent& Source) override;

private:
    bool FEnabled = false;
    int32_t FLiveBlock = 50;
    String FPrefetchedFields;
};

// The dataset's side of SmartFetch while it is open.
class TKySmartFetcher {
public:
    explicit TKySmartFetcher(TCustomKyDataSet& DataSet);
    ~TKySmartFetcher();
    TKySmartFetcher(const TKySmartFetcher&) = delete;
    TKySmartFetcher& operator=(const TKySmartFetcher&) = delete;

    // The dataset's store is open and empty: the key rows go into it.
    void LoadKeys();
    // Whether records wait for their other fields.
    bool Pending() const { return !FWaiting.Empty(); }
    // The current record and the waiting ones after it, up to a block; false when the
    // server no longer has the current record's row.
    bool FillCurrent();
    // Every waiting record (a filter, a local order or aggregates look at all); rows
    // the server no longer has leave memory.
    void FillAll();
    // A record that leaves memory.
    void Forget(TItemHeader* Item) { FWaiting.Erase(Item); }
    void Clear() { FWaiting.Clear(); }

private:
    // The records that wait, as a mark per item of each block that holds any: a set of
    // a million items would cost a random memory access for each.
    class TWaiting {
    public:
        // The first Count items of Block wait.
        void AddBlock(const TMemData& Data, const TBlockHeader* Block, int32_t Count);
        bool Has(const TItemHeader* Item) const;
        void Erase(const TItemHeader* Item);
        bool Empty() const { return FCount == 0; }
        void Clear();

    private:
        struct TMarks {
            std::vector<bool> Waits;
            int32_t Left = 0;
        };
        const TBlockHeader* BlockOf(const TItemHeader* Item) const;

        std::unordered_map<const TBlockHeader*, TMarks> FBlocks;
        size_t FCount = 0;
        const TMemData* FData = nullptr;
    };

    // KeyFields, else the updating table's primary key.
    String KeyNames() const;
    // The key fields' values of a record or a row as bytes: values that show alike as
    // text (times below the second, near doubles) stay apart.
    String KeyOf(const std::vector<TField*>& Fields) const;
    void KeyInto(const std::vector<TField*>& Fields, String& Key) const;
    // A loaded field whose slot a record takes from the key row as it is.
    struct TSlotCopy {
        const TFieldDesc* From;
        TFieldDesc* To;
    };
    // The key rows as they went into the store.
    struct TStoredKeys {
        // Each row's key hash in the rows' order; empty where the loaded fields copied
        // as they are (AsIs): SlotKeyHash gives them.
        std::vector<uint64_t> Hashes;
        bool AsIs = false;
        // Every hash above the one before: no key came twice.
        bool Ascending = true;
    };
    // Writes the rows of Keys into the empty store as waiting records.
    TStoredKeys StoreKeyRows(TCustomKyDataSet& Keys);
    uint64_t SlotKeyHash(const void* Rec, String& Key) const;
    void CopySlots(const TMemData& KeyData, const std::vector<TSlotCopy>& Slots, const void* Row,
                   void* Rec);
    void CopyFields(const TFields& Source, void* Rec, std::vector<uint8_t>& Buffer);
    // Refuses a key that two of the stored rows share.
    void CheckUniqueKeys(TStoredKeys Stored);
    // Gives the record the exact value that From keeps beside its double.
    static void CopyExactValue(const TField& From, const TFieldDesc& Desc, void* Rec);
    // Reads the rows of Items; answers the items the server had.
    std::unordered_set<TItemHeader*> Fill(const std::vector<TItemHeader*>& Items);
    // The query as a derived table: SELECT Columns FROM (query) Q [WHERE Condition].
    String DerivedSelect(const String& Columns, const String& Condition) const;
    // The keys of Count records as parameters SF_<row>_<key>.
    String BlockCondition(size_t Count) const;
    [[noreturn]] static void RefuseDuplicateKey(const std::vector<TField*>& Keys);

    TCustomKyDataSet& FDataSet;
    std::vector<TField*> FKeys;
    std::vector<TField*> FLoaded;
    TWaiting FWaiting;
    TComponentPtr<TCustomKyDataSet> FQuery;
    String FQueryText;
    // Room for one field's value while a key is read.
    mutable std::vector<uint8_t> FKeyBuffer;
};

} // namespace zemfa
