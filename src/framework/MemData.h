// The framework's in-memory record store: field descriptors, the record layout with
// a null flag bit per field, blocks of records, the string heap for values kept outside
// the record, shared value objects referenced from record slots, and navigation over
// the fetched records. The record sets of the client-API layer fill the records; this
// unit does the bookkeeping.
#pragma once

#include "framework/Blob.h"
#include "framework/Data.h"
#include "framework/FieldDesc.h"
#include "framework/MemDataTypes.h"
#include "framework/SharedObject.h"
#include "framework/StringHeap.h"

#include <cstdint>
#include <vector>

namespace zemfa {

// ---- Sorting ----

// How values are compared when records are sorted or located.
enum TCompareOption : uint8_t {
    coCaseInsensitive = 0,
    coPartialKey = 1,
    coPartialCompare = 2,
    coOrdinalCompare = 3,
    coInvertNullOrder = 4, // nulls sort after the values instead of before
};
// A set of TCompareOption: bit (1 << option) per member.
using TCompareOptions = uint8_t;
constexpr TCompareOptions CompareOptionBit(TCompareOption Option) {
    return TCompareOptions(1u << Option);
}

// One column of a local sort; DescendingOrder is its first Boolean setting. A column
// the records do not hold has no FieldDesc: its values come from the sort key source,
// under the key number it gave.
struct TSortColumn {
    TFieldDesc* FieldDesc = nullptr;
    bool DescendingOrder = false;
    bool CaseSensitive = true;
    int32_t SourceKey = -1;
};

struct TItemHeader;

// Values of sort keys the records do not hold (a dataset's calculated fields), worked
// out per record by the one who knows them.
class TSortKeySource {
public:
    virtual ~TSortKeySource() = default;
    // The key number of a name; -1 when the source has no key of that name.
    virtual int32_t FindSortKey(const String& Name) = 0;
    // Keys[C] := the record's value of each column C that has no FieldDesc.
    virtual void ReadSortKeys(TItemHeader* Item, const std::vector<TSortColumn>& Columns,
                              Variant* Keys) = 0;
};

// One field of the local index given by IndexFieldNames text: "A; B DESC; C CIS".
// After the name (double quotes keep blanks in it) come markers: ASC or DESC for the
// direction, CIS for case-insensitive, CS or BIN for case-sensitive comparison of text.
struct TIndexField {
    String FieldName;
    bool Descending = false;
    bool CaseSensitive = true;
    bool operator==(const TIndexField&) const = default;
};

// ---- Blocks and navigation ----

struct TBlockHeader;

// The header before each record of a block, 24 bytes: the item's index in its block
// finds the block (GetItemBlock) without a pointer of its own.
struct TItemHeader {
    TItemHeader* Prev;
    TItemHeader* Next;
    int64_t Order : 40;  // 1-based record number; 0 out of the list, -1 held (see IsHeld)
    uint64_t Index : 24; // the item's place in its block
};

// The largest record number and block an item header holds.
inline constexpr int64_t MaxItemOrder = (int64_t(1) << 39) - 1;
inline constexpr int32_t MaxBlockItems = (1 << 24) - 1;

// A block: this header, then ItemCount items of header and record.
struct TBlockHeader {
    TBlockHeader* Prev;
    TBlockHeader* Next;
    int32_t ItemCount;
    int32_t UsedItems; // items in the record list, from the first on
    int32_t InList;    // 1 while the block is in the block list
    // 1 once its items no longer follow one another in the record list (a record
    // deleted, inserted between them or sorted): they are then unlinked one by one.
    int32_t Scattered;
};

static_assert(sizeof(TItemHeader) == 24 && sizeof(TBlockHeader) % 8 == 0,
              "records stay 8-byte aligned");

// The cursor's item, with its record beside it in a variable of its own: readers that
// hold the variable's address see the current record without a call.
class TCursorItem {
public:
    TCursorItem& operator=(TItemHeader* Item) {
        FItem = Item;
        FRecord = Item != nullptr ? Item + 1 : nullptr;
        return *this;
    }
    operator TItemHeader*() const { return FItem; }
    TItemHeader* operator->() const { return FItem; }
    void* Record() const { return FRecord; }
    void* const* RecordAddress() const { return &FRecord; }

private:
    TItemHeader* FItem = nullptr;
    void* FRecord = nullptr;
};

// Records kept in blocks and a cursor over them. Fetching more rows is the derived
// record set's Fetch; navigation calls it when it runs past the last record.
class TMemData : public TData {
public:
    TMemData() = default;
    ~TMemData() override;

    // A cleared block of ItemCount records (1 to MaxBlockItems; every field null), not in
    // the list yet. Without ClearRecords the records are left for the caller to write
    // whole or clear.
    TBlockHeader* AllocBlock(int32_t ItemCount, bool ClearRecords = true);
    // Clears the block's records from From on: every field null, no values held.
    void ClearRecords(TBlockHeader* Block, int32_t From);
    // Puts the first Count items of the block into the record list.
    void AddBlockItems(TBlockHeader* Block, int32_t Count);
    // Releases the values of every record of the block and frees it; a block in the
    // list is taken out first.
    void FreeBlock(TBlockHeader* Block);
    // Frees every block and resets the cursor.
    void ClearItems();
    int32_t GetItemStride() const {
        return static_cast<int32_t>(sizeof(TItemHeader)) + GetRecordSize();
    }
    TItemHeader* GetItem(TBlockHeader* Block, int32_t Index) const {
        return reinterpret_cast<TItemHeader*>(reinterpret_cast<uint8_t*>(Block + 1) +
                                              int64_t(Index) * GetItemStride());
    }
    static void* GetItemRecord(TItemHeader* Item) { return Item + 1; }
    TBlockHeader* GetItemBlock(const TItemHeader* Item) const {
        return reinterpret_cast<TBlockHeader*>(reinterpret_cast<uintptr_t>(Item) -
                                               uintptr_t(Item->Index) * uintptr_t(GetItemStride()) -
                                               sizeof(TBlockHeader));
    }
    TBlockHeader* FirstBlock() const { return FFirstBlock; }
    int32_t BlockCount() const { return FBlockCount; }

    // Navigation. The cursor starts before the first record.
    void SetToBegin();
    virtual void SetToEnd();
    // Moves on and copies the record into RecBuf (when given); false at the end.
    virtual bool GetNextRecord(void* RecBuf);
    virtual bool GetPriorRecord(void* RecBuf);
    // Copies the current record; raises without one.
    void GetRecord(void* RecBuf);
    // The current record in its block, valid until the block goes; nullptr for none.
    void* GetCurrentRecord() const { return FCurrentItem.Record(); }
    // Where GetCurrentRecord's answer lives: the variable follows every move.
    void* const* CurrentRecordAddress() const { return FCurrentItem.RecordAddress(); }
    bool Bof() const { return FBOF; }
    bool Eof() const { return FEOF; }
    // A stamp that changes with every record added to, changed in or taken out of the
    // list, unique across record stores: what was computed from the records holds
    // while it stays the same.
    uint64_t GetChangeStamp() const { return FChangeStamp; }
    // Records fetched so far (in unidirectional mode also those already freed).
    int64_t GetRecordCount() const { return FRecordCount; }
    // 1-based number of the current record, 0 for none.
    int64_t GetRecNo() const { return FCurrentItem ? FCurrentItem->Order : 0; }
    // Moves to record RecNo, fetching as needed; false when there is no such record.
    bool SetRecNo(int64_t RecNo);

    // Fetches one more block; false when no more rows came.
    virtual bool Fetch(bool /*FetchBack*/ = false) { return false; }
    // Fetches every row still to come.
    void FetchRest();
    bool GetFetchedAll() const { return FFetchedAll; }
    void SetFetchedAll(bool Value) { FFetchedAll = Value; }
    // Forward only: a block is freed as soon as the cursor has left it.
    bool GetUniDirectional() const { return FUniDirectional; }
    void SetUniDirectional(bool Value) { FUniDirectional = Value; }

    // Edits. RecBuf is a record buffer of AllocRecBuf that stays the caller's; the stored
    // record takes its own references to the values. Stored records stay as they were
    // when one of these raises.
    //
    // A new record before the current one, or after the last one when the cursor is past
    // the end; it becomes current. A unidirectional data set only appends.
    void InsertRecord(const void* RecBuf);
    // A new record after the last one (the rest fetched first); it becomes current.
    void AppendRecord(const void* RecBuf);
    // The current record takes RecBuf's values and drops its own.
    void UpdateRecord(const void* RecBuf);
    // Removes the current record and releases its values; the next record becomes
    // current, else the prior one, else the cursor is at the beginning.
    void DeleteRecord();

    // Records held out of the list: a deleted record whose change is kept (cached
    // updates) leaves navigation but keeps its values and memory until it is put back or
    // released. Item pointers stay valid until then, or until the records are cleared.
    //
    // Takes the current record out like DeleteRecord and holds it.
    TItemHeader* HoldCurrentRecord();
    static bool IsHeld(const TItemHeader* Item) { return Item->Order < 0; }
    // Puts a held record back after Prev (nullptr: before the first record).
    void RestoreItem(TItemHeader* Item, TItemHeader* Prev);
    // Releases a record in the list or held: it leaves the list and its values go.
    void ReleaseItem(TItemHeader* Item);
    // The record's values become a copy of RecBuf's (as UpdateRecord does).
    void UpdateItem(TItemHeader* Item, const void* RecBuf);
    TItemHeader* GetCurrentItem() const { return FCurrentItem; }
    // Where the cursor is, to come back to after visiting records of the list.
    struct TCursorPlace {
        TItemHeader* Item;
        bool Bof;
        bool Eof;
    };
    TCursorPlace SaveCursor() const { return {FCurrentItem, FBOF, FEOF}; }
    void RestoreCursor(const TCursorPlace& Place);
    // Makes a record of the list current.
    void SetCurrentItem(TItemHeader* Item);

    // The local index: the fields of IndexFieldNames text, kept for callers. A text that
    // does not parse raises EDatabaseError and keeps the index as it was. Field names
    // are checked against the fields when the records are sorted.
    void SetIndexFieldNames(const String& Value);
    const String& GetIndexFieldNames() const { return FIndexFieldNames; }
    const std::vector<TIndexField>& GetIndexFields() const { return FIndexFields; }
    // The index fields as sort columns over the current field descriptors, or keys of
    // the sort key source; raises EDatabaseError for a name that is neither.
    std::vector<TSortColumn> GetSortColumns();
    // The source of sort keys that are no field of the records (nullptr: none); it stays
    // the caller's.
    void SetSortKeySource(TSortKeySource* Value) { FSortKeySource = Value; }
    TSortKeySource* GetSortKeySource() const { return FSortKeySource; }
    // Fetches every record and orders them by the index fields; equal ones (and all,
    // without index fields) come in the order they were fetched or added in. The current
    // record stays current.
    void SortItems();
    static std::vector<TIndexField> ParseIndexFieldNames(const String& Value);
    // Moves the current record to its place in the local order after its values
    // changed (or it was added), where SortItems would put it; it stays current.
    void PlaceCurrentItem();

    // The options for comparing the values of a sort column: case-insensitive unless
    // the column is case-sensitive.
    virtual TCompareOptions GetSortOptions(const TSortColumn& SortColumn);

    // A searched value (ValuePtr, ValueLen and ValueType, read like a record's data;
    // nullptr for null) against the field's value in RecBuf: above 0 when the record's
    // value sorts after the searched one, below 0 before it, 0 when they are equal.
    int32_t CompareFieldValue(const void* ValuePtr, int32_t ValueLen, uint16_t ValueType,
                              TFieldDesc& Field, const void* RecBuf, TCompareOptions Options);
    // The comparison of a record's value that is not null (or of an object value against
    // one of the same type, either of which may be null), DataBuf being the record's data
    // (the heap text for heap types, else the slot). Both are read as Variants and
    // compared (FieldCompare.h); record sets override it for values that need more.
    virtual int32_t InternalCompareFieldValue(const void* ValuePtr, int32_t ValueLen,
                                              uint16_t ValueType, const void* DataBuf,
                                              int32_t DataLen, uint16_t DataType, bool HasParent,
                                              bool IsFixed, TCompareOptions Options);

protected:
    void InternalClose() override;

private:
    void FreeBlocksBefore(TBlockHeader* Block);
    void NoteChange();
    // Raises when Added more records would pass the largest record number.
    void CheckOrderRoom(int64_t Added) const;
    // FreeBlock without giving the memory back.
    void ReleaseBlock(TBlockHeader* Block);
    // A new item holding a copy of RecBuf, linked into the record list before Next
    // (after the last item for none) and made current.
    void LinkNewItem(const void* RecBuf, TItemHeader* Next);
    void Renumber(TItemHeader* From, int64_t Delta);
    void UnlinkItem(TItemHeader* Item);
    // Unlinks the current record; the next one becomes current, else the prior one.
    TItemHeader* TakeOutCurrent();
    std::vector<TCompareOptions> SortOptionsOf(const std::vector<TSortColumn>& Columns);
    // Calls Visit(Item) for each live record in the order of the blocks, marking each
    // block scattered.
    template <typename F> void VisitItems(F&& Visit);
    // Sorts Order (indices into Items) when every column holds integers; false otherwise.
    bool SortByIntegers(const std::vector<TSortColumn>& Columns,
                        const std::vector<TCompareOptions>& Options,
                        const std::vector<TItemHeader*>& Items, std::vector<uint32_t>& Order);
    // Links the live records in the order of one integer, double or text column, typed
    // keys read as the records are visited; false, with nothing visited, for other
    // columns.
    bool SortBySingleKey(const TSortColumn& Column, TCompareOptions Options);
    // Links the Count records ItemAt(0) to ItemAt(Count - 1) (every live one) in that
    // order.
    template <typename F> void LinkInOrder(size_t Count, F&& ItemAt);
    // The sort columns' values of a record, one Variant per column.
    void ReadSortKeys(const std::vector<TSortColumn>& Columns, TItemHeader* Item, Variant* Keys);
    // Below 0 when the record of keys A sorts before that of B.
    static int32_t CompareSortKeys(const std::vector<TSortColumn>& Columns,
                                   const std::vector<TCompareOptions>& Options, const Variant* A,
                                   const Variant* B);

    String FIndexFieldNames;
    std::vector<TIndexField> FIndexFields;
    TSortKeySource* FSortKeySource = nullptr;

    TBlockHeader* FFirstBlock = nullptr;
    TBlockHeader* FLastBlock = nullptr;
    // A forward-only cursor's last left block, kept for the next fetch to fill.
    TBlockHeader* FSpareBlock = nullptr;
    int64_t FSpareSize = 0;
    int32_t FBlockCount = 0;
    TItemHeader* FFirstItem = nullptr;
    TItemHeader* FLastItem = nullptr;
    TCursorItem FCurrentItem;
    int64_t FRecordCount = 0;
    uint64_t FChangeStamp = 0;
    bool FBOF = true;
    bool FEOF = false;
    bool FFetchedAll = false;
    bool FUniDirectional = false;
};

} // namespace zemfa
