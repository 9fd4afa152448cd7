/*
 * Stores fetched records in single allocations, each a block header followed by equally spaced
 * items, and moves a cursor over them. Two linked lists run through that memory: one of blocks,
 * and one of items that crosses block borders and gives the record order. A block is allocated,
 * filled, then linked by AddBlockItems; navigation calls the virtual Fetch when it runs out of
 * linked items. Freeing releases the records' values, repairs both lists and drops a cursor that
 * pointed into the block. Searched values are compared with stored ones at the end, through
 * Variants.
 */
#include "framework/MemData.h"

#include "framework/FieldCompare.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace zemfa {

// ---- TMemData ----

TMemData::~TMemData() {
    ClearItems();
}

TBlockHeader* TMemData::AllocBlock(int32_t ItemCount, bool ClearRecords) {
    if (ItemCount < 1) throw EArgumentOutOfRangeException("A block holds at least one record");
    if (ItemCount > MaxBlockItems)
        throw EArgumentOutOfRangeException("A block holds at most " +
                                           std::to_string(MaxBlockItems) + " records");
    // Worked out in 64 bits so that an oversized block is seen before it is allocated. With a
    // 32-byte block header and 40-byte records the stride is 24 + 40 = 64, and 100 items take 32 +
    // 6400 = 6432 bytes.
    const int64_t Size = int64_t(sizeof(TBlockHeader)) + int64_t(ItemCount) * GetItemStride();
    if (Size > std::numeric_limits<int32_t>::max()) throw EDatabaseError(SRecordSizeTooLarge);
    TBlockHeader* Block = nullptr;
    // Only a spare of exactly this size fits; the swap also empties FSpareBlock, so the block has
    // one owner.
    if (FSpareBlock != nullptr && FSpareSize == Size)
        std::swap(Block, FSpareBlock);
    else
        Block = static_cast<TBlockHeader*>(AllocRaw(size_t(Size)));
    *Block = TBlockHeader{nullptr, nullptr, ItemCount, 0, 0, 0};
    const int64_t Stride = GetItemStride();
    auto* At = reinterpret_cast<uint8_t*>(GetItem(Block, 0));
    for (int32_t i = 0; i < ItemCount; ++i, At += Stride) {
        auto* Item = reinterpret_cast<TItemHeader*>(At);
        *Item = TItemHeader{nullptr, nullptr, 0, uint64_t(i)};
        // A caller that skips this must write or clear all ItemCount records before the block is
        // released: ReleaseBlock goes through the unused ones too.
        if (ClearRecords) InitRecord(GetItemRecord(Item));
    }
    return Block;
}

void TMemData::ClearRecords(TBlockHeader* Block, int32_t From) {
    for (int32_t i = std::max(From, 0); i < Block->ItemCount; ++i)
        InitRecord(GetItemRecord(GetItem(Block, i)));
}

void TMemData::NoteChange() {
    static std::atomic<uint64_t> LastStamp{0};
    // The counter is shared by all stores and raised before use, so stamps start at 1 and 0 means
    // a store not changed yet.
    FChangeStamp = ++LastStamp;
}

void TMemData::AddBlockItems(TBlockHeader* Block, int32_t Count) {
    NoteChange();
    Count = std::clamp(Count, 0, Block->ItemCount);
    // Count is a total, not an increment: with 30 items used, a Count of 50 adds 20 and a Count of
    // 10 adds none. Checked before the lists are touched, so a raise leaves them whole.
    CheckOrderRoom(Count - std::min(Count, Block->UsedItems));
    // A block may be added to in several calls; only the first links it.
    if (Block->InList == 0) {
        Block->Prev = FLastBlock;
        Block->Next = nullptr;
        (FLastBlock ? FLastBlock->Next : FFirstBlock) = Block;
        FLastBlock = Block;
        Block->InList = 1;
        ++FBlockCount;
    }
    // The list's ends in locals: the items' stores cannot change them on the way.
    TItemHeader* Last = FLastItem;
    // Numbers go on from FRecordCount, which releasing a block does not lower, so a forward-only
    // cursor keeps counting past freed records.
    int64_t Order = FRecordCount;
    const int64_t Stride = GetItemStride();
    auto* At = reinterpret_cast<uint8_t*>(GetItem(Block, Block->UsedItems));
    for (int32_t i = Block->UsedItems; i < Count; ++i, At += Stride) {
        auto* Item = reinterpret_cast<TItemHeader*>(At);
        Item->Prev = Last;
        Item->Next = nullptr;
        Item->Order = ++Order;
        (Last ? Last->Next : FFirstItem) = Item;
        Last = Item;
    }
    FLastItem = Last;
    FRecordCount = Order;
    Block->UsedItems = std::max(Block->UsedItems, Count);
}

void TMemData::CheckOrderRoom(int64_t Added) const {
    // Order is a signed 40-bit field: a number past 2^39 - 1 would turn negative, which IsHeld
    // reads as a held record.
    if (FRecordCount + Added > MaxItemOrder) throw EDatabaseError(STooManyRecords);
}

void TMemData::FreeBlock(TBlockHeader* Block) {
    if (Block == nullptr) return;
    NoteChange();
    ReleaseBlock(Block);
    std::free(Block);
}

void TMemData::ReleaseBlock(TBlockHeader* Block) {
    if (HasComplexFields())
        FreeComplexFields(GetItemRecord(GetItem(Block, 0)), GetItemStride(), Block->ItemCount);
    if (Block->InList != 0) {
        if (Block->Scattered != 0) {
            for (int32_t i = 0; i < Block->UsedItems; ++i)
                UnlinkItem(GetItem(Block, i));
        } else if (Block->UsedItems > 0) {
            // Unscattered items are neighbours in the list, so joining what lies before the first
            // to what lies after the last takes out the whole run.
            TItemHeader* First = GetItem(Block, 0);
            TItemHeader* Last = GetItem(Block, Block->UsedItems - 1);
            (First->Prev ? First->Prev->Next : FFirstItem) = Last->Next;
            (Last->Next ? Last->Next->Prev : FLastItem) = First->Prev;
            // The cursor must not keep pointing into memory about to be freed or reused.
            if (FCurrentItem != nullptr && GetItemBlock(FCurrentItem) == Block)
                FCurrentItem = nullptr;
        }
        (Block->Prev ? Block->Prev->Next : FFirstBlock) = Block->Next;
        (Block->Next ? Block->Next->Prev : FLastBlock) = Block->Prev;
        --FBlockCount;
        Block->InList = 0;
    }
}

void TMemData::ClearItems() {
    while (FFirstBlock != nullptr)
        FreeBlock(FFirstBlock);
    // The spare's values were released when it was set aside, so only its memory is left to free.
    std::free(FSpareBlock);
    FSpareBlock = nullptr;
    FFirstItem = FLastItem = FCurrentItem = nullptr;
    FRecordCount = 0;
    FFetchedAll = false;
    SetToBegin();
}

void TMemData::FreeBlocksBefore(TBlockHeader* Block) {
    while (FFirstBlock != nullptr && FFirstBlock != Block) {
        TBlockHeader* First = FFirstBlock;
        // One spare at most: when the cursor leaves three blocks at once and there is none yet,
        // the first is kept and the other two are freed.
        if (FSpareBlock != nullptr) {
            FreeBlock(First);
            continue;
        }
        // The next fetch takes the left block instead of a new one.
        const int64_t Size =
            int64_t(sizeof(TBlockHeader)) + int64_t(First->ItemCount) * GetItemStride();
        ReleaseBlock(First);
        FSpareBlock = First;
        FSpareSize = Size;
    }
}

void TMemData::InternalClose() {
    ClearItems();
}

void TMemData::SetToBegin() {
    // Without a current item the flags tell where the cursor stands: FBOF before the first record,
    // FEOF after the last.
    FCurrentItem = nullptr;
    FBOF = true;
    FEOF = false;
}

void TMemData::SetToEnd() {
    FCurrentItem = nullptr;
    FBOF = false;
    FEOF = true;
}

bool TMemData::GetNextRecord(void* RecBuf) {
    if (FEOF && FCurrentItem == nullptr) return false;
    // Looked up anew after each fetch, since AddBlockItems links new records behind the current
    // item, or as FFirstItem in an empty list.
    auto NextItem = [this] { return FCurrentItem ? FCurrentItem->Next : FFirstItem; };
    TItemHeader* Next = NextItem();
    while (Next == nullptr && !FFetchedAll && Fetch(false))
        Next = NextItem();
    if (Next == nullptr) {
        SetToEnd();
        return false;
    }
    FCurrentItem = Next;
    FBOF = false;
    FEOF = false;
    // Done after the cursor has moved, so the block it now stands in is the one that stays.
    if (FUniDirectional && FFirstBlock != GetItemBlock(Next)) FreeBlocksBefore(GetItemBlock(Next));
    if (RecBuf != nullptr) GetRecord(RecBuf);
    return true;
}

bool TMemData::GetPriorRecord(void* RecBuf) {
    if (FBOF && FCurrentItem == nullptr) return false;
    TItemHeader* Prior = FCurrentItem ? FCurrentItem->Prev : FLastItem;
    // Stepping back from the end needs the true last record, so all remaining rows are fetched
    // first and FLastItem is read again.
    if (FCurrentItem == nullptr && FEOF && !FFetchedAll) {
        while (Fetch(false)) {
        }
        Prior = FLastItem;
    }
    if (Prior == nullptr) {
        SetToBegin();
        return false;
    }
    FCurrentItem = Prior;
    FBOF = false;
    FEOF = false;
    if (RecBuf != nullptr) GetRecord(RecBuf);
    return true;
}

void TMemData::GetRecord(void* RecBuf) {
    if (FCurrentItem == nullptr) throw EDatabaseError(SNoCurrentRecord);
    // RecBuf must already be a valid record buffer: the values it holds are released before the
    // copy overwrites them.
    FreeComplexFields(RecBuf, true);
    CopyRecBuf(GetItemRecord(FCurrentItem), RecBuf);
}

bool TMemData::SetRecNo(int64_t RecNo) {
    if (RecNo < 1) return false;
    while (FRecordCount < RecNo && !FFetchedAll && Fetch(false)) {
    }
    // A forward-only cursor may have freed the record: once the list starts at 101, record 50
    // gives false. The cursor stays where it was on failure.
    if (FRecordCount < RecNo || FFirstItem == nullptr || FFirstItem->Order > RecNo) return false;
    TItemHeader* Item = FFirstItem;
    // A walk from the first item, so the cost grows with RecNo.
    while (Item != nullptr && Item->Order < RecNo)
        Item = Item->Next;
    if (Item == nullptr) return false;
    FCurrentItem = Item;
    FBOF = false;
    FEOF = false;
    return true;
}

TCompareOptions TMemData::GetSortOptions(const TSortColumn& SortColumn) {
    // coCaseInsensitive is option number 0 and its set is bit value 1; a plain 0 is the empty set.
    return SortColumn.CaseSensitive ? TCompareOptions(0) : CompareOptionBit(coCaseInsensitive);
}

int32_t TMemData::CompareFieldValue(const void* ValuePtr, int32_t ValueLen, uint16_t ValueType,
                                    TFieldDesc& Field, const void* RecBuf,
                                    TCompareOptions Options) {
    const uint16_t DataType = Field.GetDataType();
    const bool RecordNull = GetNull(Field, RecBuf);
    // A searched object value of the field's type may be null itself: its comparison
    // sees both objects and knows.
    const bool ObjectValue =
        ValueType == DataType && (IsObjectDataType(DataType) || IsSharedObjectDataType(DataType));
    if (ValuePtr == nullptr || (RecordNull && !ObjectValue))
        return CompareNulls(RecordNull, ValuePtr == nullptr, Options);
    const void* DataBuf = GetFieldSlot(Field, RecBuf);
    // For heap types the slot holds a pointer to the data, not the data.
    if (IsHeapDataType(DataType)) DataBuf = ReadSlotPtr(DataBuf);
    return InternalCompareFieldValue(ValuePtr, ValueLen, ValueType, DataBuf,
                                     GetValueLen(Field, RecBuf), DataType, Field.HasParent(),
                                     Field.GetFixed(), Options);
}

int32_t TMemData::InternalCompareFieldValue(const void* ValuePtr, int32_t ValueLen,
                                            uint16_t ValueType, const void* DataBuf,
                                            int32_t DataLen, uint16_t DataType, bool HasParent,
                                            bool IsFixed, TCompareOptions Options) {
    Variant Value, Record;
    GetDataAsVariant(ValuePtr, ValueLen, ValueType, 0, false, false, Value, false);
    GetDataAsVariant(DataBuf, DataLen, DataType, 0, HasParent, IsFixed, Record, false);
    // The record goes first, which gives the sign CompareFieldValue promises: a record's 7 against
    // a searched 5 is above 0.
    return CompareVariantValues(Record, Value, Options, ValueType, DataType);
}

} // namespace zemfa
