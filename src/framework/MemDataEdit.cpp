// Edits of the record store (insert, append, replace, delete at the cursor) and its
// local index (IndexFieldNames and the sort by it).
#include "framework/MemData.h"

#include "framework/FieldCompare.h"
#include "framework/LargeBlockCache.h"
#include "rtl/CaseFold.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zemfa {

// ---- Edits ----

void TMemData::FetchRest() {
    while (!FFetchedAll && Fetch(false)) {
    }
}

void TMemData::Renumber(TItemHeader* From, int64_t Delta) {
    for (TItemHeader* Item = From; Item != nullptr; Item = Item->Next)
        Item->Order += Delta;
}

void TMemData::UnlinkItem(TItemHeader* Item) {
    if (Item->Order <= 0) return; // never linked, unlinked already, or held
    (Item->Prev ? Item->Prev->Next : FFirstItem) = Item->Next;
    (Item->Next ? Item->Next->Prev : FLastItem) = Item->Prev;
    if (FCurrentItem == Item) FCurrentItem = nullptr;
    Item->Prev = Item->Next = nullptr;
    Item->Order = 0;
}

void TMemData::LinkNewItem(const void* RecBuf, TItemHeader* Next) {
    CheckOrderRoom(1);
    NoteChange();
    TBlockHeader* Block = AllocBlock(1);
    TItemHeader* Item = GetItem(Block, 0);
    CopyRecBuf(RecBuf, GetItemRecord(Item));
    // The block goes before the block of the following record, so that a
    // unidirectional cursor frees blocks behind it only.
    TBlockHeader* After = Next != nullptr ? GetItemBlock(Next) : nullptr;
    Block->Prev = After != nullptr ? After->Prev : FLastBlock;
    Block->Next = After;
    (Block->Prev ? Block->Prev->Next : FFirstBlock) = Block;
    (After ? After->Prev : FLastBlock) = Block;
    Block->InList = 1;
    Block->UsedItems = 1;
    Block->Scattered = 1;
    ++FBlockCount;

    TItemHeader* Prev = Next != nullptr ? Next->Prev : FLastItem;
    if (Prev != nullptr && Next != nullptr && GetItemBlock(Prev) == GetItemBlock(Next))
        GetItemBlock(Prev)->Scattered = 1;
    Item->Prev = Prev;
    Item->Next = Next;
    (Prev ? Prev->Next : FFirstItem) = Item;
    (Next ? Next->Prev : FLastItem) = Item;
    Item->Order = Next != nullptr ? Next->Order : FRecordCount + 1;
    ++FRecordCount;
    Renumber(Next, 1);
    FCurrentItem = Item;
    FBOF = false;
    FEOF = false;
}

void TMemData::AppendRecord(const void* RecBuf) {
    // A unidirectional data set would keep every fetched block in memory.
    if (!FUniDirectional) FetchRest();
    LinkNewItem(RecBuf, nullptr);
}

void TMemData::InsertRecord(const void* RecBuf) {
    if (FCurrentItem == nullptr && FEOF) {
        AppendRecord(RecBuf);
        return;
    }
    if (FUniDirectional) throw EDatabaseError(SCannotInsertUniDirectional);
    if (FCurrentItem == nullptr)
        while (FFirstItem == nullptr && !FFetchedAll && Fetch(false)) {
        }
    TItemHeader* Next = FCurrentItem != nullptr ? FCurrentItem : FFirstItem;
    if (Next == nullptr)
        AppendRecord(RecBuf);
    else
        LinkNewItem(RecBuf, Next);
}

TItemHeader* TMemData::TakeOutCurrent() {
    TItemHeader* Item = FCurrentItem;
    if (Item == nullptr) throw EDatabaseError(SNoCurrentRecord);
    NoteChange();
    // The record that becomes current is fetched before anything changes.
    while (Item->Next == nullptr && !FFetchedAll && Fetch(false)) {
    }
    TItemHeader* Prev = Item->Prev;
    TItemHeader* Next = Item->Next;
    Renumber(Next, -1);
    --FRecordCount;
    UnlinkItem(Item);
    GetItemBlock(Item)->Scattered = 1;
    FCurrentItem = Next != nullptr ? Next : Prev;
    if (FCurrentItem == nullptr) SetToBegin();
    return Item;
}

void TMemData::DeleteRecord() {
    ReleaseItem(TakeOutCurrent());
}

TItemHeader* TMemData::HoldCurrentRecord() {
    TItemHeader* Item = TakeOutCurrent();
    Item->Order = -1;
    return Item;
}

void TMemData::RestoreItem(TItemHeader* Item, TItemHeader* Prev) {
    if (!IsHeld(Item)) throw EDatabaseError("The record is not held");
    CheckOrderRoom(1);
    NoteChange();
    TItemHeader* Next = Prev != nullptr ? Prev->Next : FFirstItem;
    Item->Prev = Prev;
    Item->Next = Next;
    (Prev ? Prev->Next : FFirstItem) = Item;
    (Next ? Next->Prev : FLastItem) = Item;
    Item->Order = Prev != nullptr ? Prev->Order + 1 : 1;
    ++FRecordCount;
    Renumber(Next, 1);
    // The neighbours' blocks no longer follow one another in the list.
    if (Prev != nullptr) GetItemBlock(Prev)->Scattered = 1;
    if (Next != nullptr) GetItemBlock(Next)->Scattered = 1;
}

void TMemData::ReleaseItem(TItemHeader* Item) {
    NoteChange();
    if (Item->Order > 0) {
        Renumber(Item->Next, -1);
        --FRecordCount;
        if (FCurrentItem == Item) {
            FCurrentItem = Item->Next != nullptr ? Item->Next : Item->Prev;
            if (FCurrentItem == nullptr) SetToBegin();
        }
        UnlinkItem(Item);
    }
    Item->Order = 0;
    void* Rec = GetItemRecord(Item);
    FreeComplexFields(Rec, true);
    InitRecord(Rec); // the block's release later finds nothing left to release
    TBlockHeader* Block = GetItemBlock(Item);
    Block->Scattered = 1;
    bool Live = false;
    for (int32_t i = 0; i < Block->UsedItems && !Live; ++i)
        Live = GetItem(Block, i)->Order != 0;
    if (!Live) FreeBlock(Block);
}

void TMemData::UpdateItem(TItemHeader* Item, const void* RecBuf) {
    void* Rec = GetItemRecord(Item);
    NoteChange();
    if (Rec == RecBuf) return;
    // The new references first: the old and new values may be the same objects.
    AddRefComplexFields(const_cast<void*>(RecBuf));
    FreeComplexFields(Rec, true);
    std::memcpy(Rec, RecBuf, size_t(GetRecordSize()));
}

void TMemData::UpdateRecord(const void* RecBuf) {
    if (FCurrentItem == nullptr) throw EDatabaseError(SNoCurrentRecord);
    UpdateItem(FCurrentItem, RecBuf);
}

void TMemData::SetCurrentItem(TItemHeader* Item) {
    if (Item != nullptr && Item->Order <= 0) throw EDatabaseError(SNoCurrentRecord);
    FCurrentItem = Item;
    FBOF = FEOF = false;
    if (Item == nullptr) SetToBegin();
}

void TMemData::RestoreCursor(const TCursorPlace& Place) {
    FCurrentItem = Place.Item;
    FBOF = Place.Bof;
    FEOF = Place.Eof;
}

// ---- Local index ----

namespace {

bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// The parts of Text between separators outside double quotes.
std::vector<String> SplitOutsideQuotes(const String& Text, char Separator) {
    std::vector<String> Parts(1);
    bool Quoted = false;
    for (const char C : Text) {
        if (C == '"') Quoted = !Quoted;
        if (C == Separator && !Quoted)
            Parts.emplace_back();
        else
            Parts.back() += C;
    }
    return Parts;
}

TIndexField ParseIndexField(const String& Part) {
    const auto Fail = [&Part]() { throw EDatabaseError(Format(SInvalidIndexFieldNames, {Part})); };
    TIndexField Result;
    size_t Pos = 0;
    if (Part[0] == '"') {
        for (Pos = 1; Pos < Part.size(); ++Pos) {
            if (Part[Pos] != '"') {
                Result.FieldName += Part[Pos];
            } else if (Pos + 1 < Part.size() && Part[Pos + 1] == '"') {
                Result.FieldName += '"';
                ++Pos;
            } else {
                break;
            }
        }
        if (Pos >= Part.size()) Fail(); // no closing quote
        ++Pos;
        if (Pos < Part.size() && !IsBlank(Part[Pos])) Fail();
    } else {
        while (Pos < Part.size() && !IsBlank(Part[Pos]))
            Result.FieldName += Part[Pos++];
    }
    if (Result.FieldName.empty()) Fail();
    String Markers = Part.substr(Pos);
    std::replace_if(Markers.begin(), Markers.end(), IsBlank, ' ');
    for (const String& Token : SplitOutsideQuotes(Markers, ' ')) {
        const String Marker = UpperCase(Trim(Token));
        if (Marker.empty()) continue;
        if (Marker == "ASC")
            Result.Descending = false;
        else if (Marker == "DESC")
            Result.Descending = true;
        else if (Marker == "CIS")
            Result.CaseSensitive = false;
        else if (Marker == "CS" || Marker == "BIN")
            Result.CaseSensitive = true;
        else
            Fail();
    }
    return Result;
}

} // namespace

std::vector<TIndexField> TMemData::ParseIndexFieldNames(const String& Value) {
    std::vector<TIndexField> Result;
    for (const String& Part : SplitOutsideQuotes(Value, ';')) {
        const String Trimmed = Trim(Part);
        if (!Trimmed.empty()) Result.push_back(ParseIndexField(Trimmed));
    }
    return Result;
}

void TMemData::SetIndexFieldNames(const String& Value) {
    std::vector<TIndexField> Fields = ParseIndexFieldNames(Value);
    FIndexFields = std::move(Fields);
    FIndexFieldNames = Value;
}

std::vector<TSortColumn> TMemData::GetSortColumns() {
    std::vector<TSortColumn> Columns;
    for (const TIndexField& Index : FIndexFields) {
        TFieldDesc* Desc = Fields().FindField(Index.FieldName);
        const int32_t Key = Desc == nullptr && FSortKeySource != nullptr
                                ? FSortKeySource->FindSortKey(Index.FieldName)
                                : -1;
        if (Desc == nullptr && Key < 0) Fields().FieldByName(Index.FieldName); // raises
        Columns.push_back(TSortColumn{Desc, Index.Descending, Index.CaseSensitive, Key});
    }
    return Columns;
}

template <typename F> void TMemData::VisitItems(F&& Visit) {
    // Each block is marked scattered on this walk, not on a second one after the
    // relinking: the mark only makes a release unlink item by item, so a sort that
    // raises and leaves it set loses nothing.
    for (TBlockHeader* Block = FFirstBlock; Block != nullptr; Block = Block->Next) {
        Block->Scattered = 1;
        for (int32_t I = 0; I < Block->UsedItems; ++I)
            if (TItemHeader* Item = GetItem(Block, I); Item->Order > 0) Visit(Item);
    }
}

void TMemData::SortItems() {
    const std::vector<TSortColumn> Columns = GetSortColumns();
    if (FUniDirectional) throw EDatabaseError("A unidirectional data set cannot be sorted");
    FetchRest();
    const std::vector<TCompareOptions> Options = SortOptionsOf(Columns);
    // The blocks' order is the order the records were fetched or added in: equal keys
    // keep it, whatever order the records had before.
    if (Columns.size() == 1 && SortBySingleKey(Columns[0], Options[0])) return;
    std::vector<TItemHeader*> Items;
    Items.reserve(size_t(FRecordCount));
    VisitItems([&Items](TItemHeader* Item) { Items.push_back(Item); });
    std::vector<uint32_t> Order(Items.size());
    std::iota(Order.begin(), Order.end(), uint32_t(0));
    if (!Columns.empty() && Items.size() > 1 && !SortByIntegers(Columns, Options, Items, Order)) {
        // Values are read once per record, not once per comparison.
        const size_t Width = Columns.size();
        std::vector<Variant> Keys(Items.size() * Width);
        for (size_t I = 0; I < Items.size(); ++I)
            ReadSortKeys(Columns, Items[I], Keys.data() + I * Width);
        std::stable_sort(Order.begin(), Order.end(), [&](uint32_t A, uint32_t B) {
            return CompareSortKeys(Columns, Options, Keys.data() + size_t(A) * Width,
                                   Keys.data() + size_t(B) * Width) < 0;
        });
    }
    // Nothing changed until here: a comparison that raised left the order as it was.
    LinkInOrder(Order.size(), [&](size_t R) { return Items[Order[R]]; });
}

template <typename F> void TMemData::LinkInOrder(size_t Count, F&& ItemAt) {
    if (Count < 2) return;
    // The walk in the new order jumps across memory: the headers a few records ahead
    // are fetched while this one is written.
    constexpr size_t Ahead = 64;
    const int64_t FirstOrder = FFirstItem->Order;
    TItemHeader* Prev = nullptr;
    for (size_t R = 0; R < Count; ++R) {
        if (R + Ahead < Count) __builtin_prefetch(ItemAt(R + Ahead), 1);
        TItemHeader* Item = ItemAt(R);
        Item->Prev = Prev;
        Item->Order = FirstOrder + int64_t(R);
        (Prev != nullptr ? Prev->Next : FFirstItem) = Item;
        Prev = Item;
    }
    Prev->Next = nullptr;
    FLastItem = Prev;
}

namespace {

// Integers of up to 32 bits unsigned or 64 bits signed: each fits an int64.
bool IsIntegerKey(uint16_t DataType) {
    return DataType == dtInt8 || DataType == dtInt16 || DataType == dtInt32 ||
           DataType == dtInt64 || DataType == dtUInt8 || DataType == dtUInt16 ||
           DataType == dtUInt32;
}

// The value of an integer slot (see IsIntegerKey); false for other types.
bool ReadIntegerSlot(uint16_t DataType, const void* Slot, int64_t& Value) {
    const auto Read = [Slot, &Value](auto Typed) {
        std::memcpy(&Typed, Slot, sizeof(Typed));
        Value = int64_t(Typed);
        return true;
    };
    switch (DataType) {
    case dtInt8:
        return Read(int8_t());
    case dtInt16:
        return Read(int16_t());
    case dtInt32:
        return Read(int32_t());
    case dtInt64:
        return Read(int64_t());
    case dtUInt8:
        return Read(uint8_t());
    case dtUInt16:
        return Read(uint16_t());
    case dtUInt32:
        return Read(uint32_t());
    default:
        return false;
    }
}

bool IsTextKey(uint16_t DataType) {
    return DataType == dtString || DataType == dtExtString;
}

constexpr uint64_t SignBit = uint64_t(1) << 63;

// Unsigned bits that order as the number in the slot (an integer or a double; see
// IsIntegerKey): a double's sign bit is set for positives and all its bits inverted for
// negatives. -0.0 reads as 0.0, which it equals. Unordered is set for a NaN.
uint64_t NumberBits(uint16_t DataType, const void* Slot, bool& Unordered) {
    if (DataType != dtFloat) {
        int64_t Value = 0;
        ReadIntegerSlot(DataType, Slot, Value);
        return uint64_t(Value) ^ SignBit;
    }
    double Value = LoadSlot<double>(Slot);
    Unordered |= Value != Value;
    if (Value == 0) Value = 0;
    uint64_t Bits = 0;
    std::memcpy(&Bits, &Value, sizeof(Bits));
    return (Bits & SignBit) != 0 ? ~Bits : Bits | SignBit;
}

// Working arrays of a sort as large as the data set: their memory comes from the
// cache of large blocks, so that a sort done again meets no page faults.
template <typename T> using TSortArray = std::vector<T, TLargeBlockAllocator<T>>;

// A key as unsigned bits that order as the value, with its record.
template <typename Ref> struct TBitsKey {
    uint64_t Bits;
    Ref Of;
};

// Keys that a sort keeps in the processor's cache, with as much room again to move them.
constexpr size_t CachedSortBytes = size_t(512) << 10;

// The most leading bits that split many keys into parts, and the part of a key's bits by
// the top ones.
constexpr int TopBits = 16;
inline size_t TopPartOf(uint64_t Bits) {
    return size_t(Bits >> (64 - TopBits));
}

template <typename Key> uint8_t ByteOf(const Key& K, size_t Byte) {
    return uint8_t(K.Bits >> (8 * Byte));
}

template <typename Key> void SortKeys(Key* Keys, size_t Count, Key* Buffer);

// Moves the Count keys from Keys to Buffer by their byte Byte (Place counting each value),
// equal bytes keeping their order, and sorts each part, small enough for the cache, by
// the lower bytes back into Keys.
template <typename Key>
void SplitByByte(Key* Keys, size_t Count, Key* Buffer, size_t Byte,
                 std::array<size_t, 256>& Place) {
    size_t Sum = 0;
    for (size_t& N : Place)
        Sum += std::exchange(N, Sum);
    const std::array<size_t, 256> Starts = Place;
    for (size_t I = 0; I < Count; ++I)
        Buffer[Place[ByteOf(Keys[I], Byte)]++] = Keys[I];
    for (size_t Value = 0; Value < 256; ++Value) {
        const size_t Start = Starts[Value], Size = Place[Value] - Start;
        SortKeys(Buffer + Start, Size, Keys + Start);
        std::copy(Buffer + Start, Buffer + Start + Size, Keys + Start);
    }
}

// Orders the Count keys from Keys by Bits, equal keys keeping their places, Buffer
// holding as many: a radix sort by bytes, the lowest first, each pass stable and its
// time the same whatever order the keys came in; bytes that all keys share (the leading
// ones of close numbers or of texts with one prefix) take no pass. A comparison sort of
// random keys mispredicts a branch in every step. Many keys are first split by their
// highest byte that differs where that leaves parts small enough: the rounds of the lower
// bytes then work on parts that stay in the processor's cache, not on the whole array in
// memory, once for every byte.
template <typename Key> void SortKeys(Key* Keys, size_t Count, Key* Buffer) {
    constexpr size_t Small = 64;
    if (Count <= Small) {
        std::stable_sort(Keys, Keys + Count,
                         [](const Key& A, const Key& B) { return A.Bits < B.Bits; });
        return;
    }
    std::array<std::array<size_t, 256>, 8> Counts{};
    for (size_t I = 0; I < Count; ++I)
        for (size_t Byte = 0; Byte < 8; ++Byte)
            ++Counts[Byte][ByteOf(Keys[I], Byte)];
    const auto Shared = [&](size_t Byte) { return Counts[Byte][ByteOf(*Keys, Byte)] == Count; };
    if (Count * sizeof(Key) > CachedSortBytes) {
        size_t Byte = 7;
        while (Byte > 0 && Shared(Byte))
            --Byte;
        const size_t Largest = *std::max_element(Counts[Byte].begin(), Counts[Byte].end());
        if (Largest * sizeof(Key) <= CachedSortBytes)
            return SplitByByte(Keys, Count, Buffer, Byte, Counts[Byte]);
    }
    Key* From = Keys;
    Key* To = Buffer;
    for (size_t Byte = 0; Byte < 8; ++Byte) {
        if (Shared(Byte)) continue;
        std::array<size_t, 256>& Place = Counts[Byte];
        size_t Sum = 0;
        for (size_t& N : Place)
            Sum += std::exchange(N, Sum);
        for (size_t I = 0; I < Count; ++I)
            To[Place[ByteOf(From[I], Byte)]++] = From[I];
        std::swap(From, To);
    }
    if (From != Keys) std::copy(From, From + Count, Keys);
}

// Room for Count keys, left unset: a radix pass writes each before it is read.
template <typename Key> class TSortBuffer {
public:
    explicit TSortBuffer(size_t Count)
        : FData(TLargeBlockAllocator<Key>().allocate(Count)), FCount(Count) {}
    ~TSortBuffer() { TLargeBlockAllocator<Key>().deallocate(FData, FCount); }
    TSortBuffer(const TSortBuffer&) = delete;
    TSortBuffer& operator=(const TSortBuffer&) = delete;
    Key* Data() const { return FData; }
    size_t Count() const { return FCount; }

private:
    Key* FData;
    size_t FCount;
};

// Room to sort keys in, grown to the most keys asked for: memory met for the first time
// costs more than the sorting, so a sort takes only as much as its largest part needs.
template <typename Key> class TSortRoom {
public:
    Key* For(size_t Count) {
        if (!FBuffer || FBuffer->Count() < Count) {
            FBuffer.reset();
            FBuffer = std::make_unique<TSortBuffer<Key>>(Count);
        }
        return FBuffer->Data();
    }

private:
    std::unique_ptr<TSortBuffer<Key>> FBuffer;
};

// Fills Keys with the Count keys that EachKey gives (Take(Key) for each, in the same order
// every time) and sorts them by Bits, equal keys in that order, in Room; Varying holds the
// bits in which some keys differ. Many keys are read three times, by walks that only read
// and cost little, and written once, straight into their part of the array: the keys'
// array is then the only large memory that the sort touches first, which on many machines
// costs more than all the sorting. The parts, of keys that share their leading varying
// bits, are sorted a few together in the cache.
//
// TopCounts, where given, counts the keys by their top sixteen bits (TopPartOf), as the
// walk that found Varying can: where those parts are small enough, they serve, and one
// walk fewer reads the keys.
template <typename Key, typename Walk>
void SortWalkedKeys(Key* Keys, size_t Count, uint64_t Varying, TSortRoom<Key>& Room, Walk&& EachKey,
                    std::vector<uint32_t>&& TopCounts = {}) {
    if (Varying == 0 || Count * sizeof(Key) <= CachedSortBytes || Count > UINT32_MAX) {
        size_t I = 0;
        EachKey([&](const Key& K) { Keys[I++] = K; });
        if (Varying != 0) SortKeys(Keys, Count, Room.For(Count));
        return;
    }
    // A part a few times the cache's size is split again in the sort of its group, which
    // costs less than a walk over wide records.
    const bool TopServes =
        !TopCounts.empty() &&
        *std::max_element(TopCounts.begin(), TopCounts.end()) <= 4 * CachedSortBytes / sizeof(Key);
    // About sixteen keys a part, in at most 65 536 parts.
    const int Width = TopServes ? TopBits : std::min(int(std::bit_width(Count / 16)), TopBits);
    const int Shift = TopServes ? 64 - TopBits : std::max(int(std::bit_width(Varying)) - Width, 0);
    const size_t Mask = (size_t(1) << Width) - 1;
    const auto PartOf = [Shift, Mask](uint64_t Bits) { return size_t(Bits >> Shift) & Mask; };
    std::vector<uint32_t> Place = TopServes ? std::move(TopCounts) : std::vector<uint32_t>();
    if (!TopServes) {
        Place.resize(Mask + 1);
        EachKey([&](const Key& K) { ++Place[PartOf(K.Bits)]; });
    }
    // Parts go together up to the cache's size; the largest group sets the room to sort.
    size_t Largest = 0, Group = 0;
    uint32_t Sum = 0;
    for (uint32_t& N : Place) {
        Group = Group + N > CachedSortBytes / sizeof(Key) ? N : Group + N;
        Largest = std::max(Largest, Group);
        Sum += std::exchange(N, Sum);
    }
    EachKey([&](const Key& K) { Keys[Place[PartOf(K.Bits)]++] = K; });
    // Each part now ends where the next one starts.
    Key* const Buffer = Room.For(Largest);
    size_t Start = 0, End = 0;
    for (const uint32_t PartEnd : Place) {
        if (PartEnd - Start > Largest) {
            SortKeys(Keys + Start, End - Start, Buffer);
            Start = End;
        }
        End = PartEnd;
    }
    SortKeys(Keys + Start, End - Start, Buffer);
}

// Eight bytes of a text from From on, big-endian, Pad bytes past its end: of texts that
// share their bytes before From, a lower chunk means a lower text.
uint64_t TextChunk(std::string_view Text, size_t From, uint8_t Pad) {
    uint64_t Chunk = 0;
    if (From + 8 <= Text.size()) {
        std::memcpy(&Chunk, Text.data() + From, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(Chunk) : Chunk;
    }
    for (size_t B = From; B < From + 8; ++B)
        Chunk = (Chunk << 8) | (B < Text.size() ? uint8_t(Text[B]) : Pad);
    return Chunk;
}

// A text's key: eight bytes of it as Bits, its place among the visited texts, its length.
struct TTextKey {
    uint64_t Bits;
    uint32_t Of;
    uint32_t Size;
};

// The texts of an order by one text column, by their places.
struct TSortTexts {
    TSortArray<std::string_view> Texts;
    // The bytes from the eighth on of each text, taken as the texts are read: the first
    // runs take them from here, not from texts scattered over the records.
    TSortArray<uint64_t> Seconds;
    bool Descending = false;
    // Past its end a text reads as Pad bytes.
    uint8_t Pad = ' ';

    uint64_t Chunk(std::string_view Text, size_t From) const {
        return TextChunk(Text, From, Pad) ^ (Descending ? ~uint64_t(0) : 0);
    }
};

// Orders the keys of Sort's texts, sorted by the eight bytes from Depth on, in full: each run
// of keys that share those bytes is sorted by the next eight bytes, until the rounds
// leave runs to a comparison of the texts: by bytes with blanks past the end (Pad ' ',
// the server's PAD SPACE), else shorter first. Texts that share a long prefix (codes,
// paths) keep to the rounds past it: a comparison of a large run would read the prefix
// again in every step. Equal chunks take no pass.
void SortTextRuns(TTextKey* Keys, size_t Count, TSortRoom<TTextKey>& Room, const TSortTexts& Sort,
                  size_t Depth) {
    constexpr size_t Deepest = 256;
    const TSortArray<std::string_view>& Texts = Sort.Texts;
    const auto Before = [&Sort](std::string_view A, std::string_view B) {
        return Sort.Pad == ' ' ? CompareServerText(A, B, false) < 0 : A < B;
    };
    const auto Less = [&](const TTextKey& A, const TTextKey& B) {
        return Sort.Descending ? Before(Texts[B.Of], Texts[A.Of])
                               : Before(Texts[A.Of], Texts[B.Of]);
    };
    // Sorted keys reach their texts at random: those of the keys a little ahead are
    // fetched while this one is read, the place of a text before its bytes.
    constexpr size_t Ahead = 16;
    const auto Fetch = [&](size_t I) {
        if (Depth == 0) {
            if (I + Ahead < Count) __builtin_prefetch(&Sort.Seconds[Keys[I + Ahead].Of]);
            return;
        }
        if (I + 2 * Ahead < Count) __builtin_prefetch(&Texts[Keys[I + 2 * Ahead].Of]);
        if (I + Ahead < Count) __builtin_prefetch(Texts[Keys[I + Ahead].Of].data());
    };
    const size_t Next = Depth + 8;
    for (size_t Run = 0; Run < Count;) {
        size_t End = Run + 1;
        while (End < Count && Keys[End].Bits == Keys[Run].Bits)
            ++End;
        const size_t Size = End - Run;
        bool Longer = false;
        for (size_t I = Run; Size > 1 && Next < Deepest && I < End; ++I) {
            Fetch(I);
            TTextKey& Key = Keys[I];
            Longer |= Key.Size > Next;
            Key.Bits = Depth == 0 ? Sort.Seconds[Key.Of] : Sort.Chunk(Texts[Key.Of], Next);
        }
        if (Size > 1 && !Longer) {
            std::stable_sort(Keys + Run, Keys + End, Less);
        } else if (Size > 1) {
            SortKeys(Keys + Run, Size, Room.For(Size));
            SortTextRuns(Keys + Run, Size, Room, Sort, Next);
        }
        Run = End;
    }
}

bool NullsFirst(TCompareOptions Options, bool Descending) {
    const int32_t Side = CompareNulls(true, false, Options);
    return (Descending ? -Side : Side) < 0;
}

// The record at each place of the new order: the records of the sorted keys, those with
// nulls (in fetching order) before or after them.
template <typename Key, typename F>
auto PlacedItems(const Key* Keys, size_t Count, const std::vector<TItemHeader*>& Nulls,
                 bool NullsBefore, F ItemOf) {
    const size_t First = NullsBefore ? Nulls.size() : 0;
    return [Keys, Count, &Nulls, ItemOf, First](size_t R) {
        // Places before First wrap round to beyond the keys.
        if (R - First < Count) return ItemOf(Keys[R - First].Of);
        return Nulls[R < First ? R : R - Count];
    };
}

} // namespace

bool TMemData::SortBySingleKey(const TSortColumn& Column, TCompareOptions Options) {
    if (Column.FieldDesc == nullptr) return false;
    TFieldDesc& Desc = *Column.FieldDesc;
    const uint16_t DataType = Desc.GetDataType();
    const bool Descending = Column.DescendingOrder;
    const bool NullsBefore = NullsFirst(Options, Descending);
    std::vector<TItemHeader*> Nulls;
    // Numbers and text live in the record's slot: its indicator is the null. Records
    // with a null key go to Nulls in fetching order, the others to Visit.
    const auto VisitKeys = [&](auto&& Visit) {
        VisitItems([&](TItemHeader* Item) {
            const void* Rec = GetItemRecord(Item);
            if (GetIndicator(Desc, Rec) == IndicatorNull)
                Nulls.push_back(Item);
            else
                Visit(Item, Rec);
        });
    };
    if (IsIntegerKey(DataType) || DataType == dtFloat) {
        // A descending order reads the keys' bits inverted; nulls keep fetching order at
        // the end the comparison gives them. A double that keeps its column's exact value
        // sorts by it: its units, at the column's one scale.
        const uint64_t Invert = Descending ? ~uint64_t(0) : 0;
        const bool Exact = Desc.GetExactScale() >= 0;
        bool Unordered = false;
        const auto BitsOf = [&](const void* Rec) {
            return Invert ^ (Exact ? uint64_t(GetExactUnits(Desc, Rec)) ^ SignBit
                                   : NumberBits(DataType, GetFieldSlot(Desc, Rec), Unordered));
        };
        // The first walk takes the nulls aside and finds the bits that the keys differ in.
        uint64_t Any = 0, All = ~uint64_t(0);
        size_t Count = 0;
        // Counted by their top bits as well where they may be many: where those differ
        // (numbers of both signs, doubles of many magnitudes) the parts are counted.
        std::vector<uint32_t> TopCounts;
        if (size_t(FRecordCount) * sizeof(TBitsKey<TItemHeader*>) > CachedSortBytes)
            TopCounts.resize(size_t(1) << TopBits);
        const auto Note = [&](uint64_t Bits) {
            Any |= Bits;
            All &= Bits;
            ++Count;
        };
        if (TopCounts.empty())
            VisitKeys([&](TItemHeader*, const void* Rec) { Note(BitsOf(Rec)); });
        else
            VisitKeys([&](TItemHeader*, const void* Rec) {
                const uint64_t Bits = BitsOf(Rec);
                Note(Bits);
                ++TopCounts[TopPartOf(Bits)];
            });
        // A NaN compares with no number: refused as the comparison of values refuses it.
        if (Unordered && Count > 1)
            throw EDatabaseError(
                Format(SCannotCompareValues, {int32_t(DataType), int32_t(DataType)}));
        const auto EachKey = [&](auto&& Take) {
            VisitItems([&](TItemHeader* Item) {
                const void* Rec = GetItemRecord(Item);
                if (GetIndicator(Desc, Rec) != IndicatorNull)
                    Take(TBitsKey<TItemHeader*>{BitsOf(Rec), Item});
            });
        };
        const TSortBuffer<TBitsKey<TItemHeader*>> Keys(Count);
        TSortRoom<TBitsKey<TItemHeader*>> Room;
        SortWalkedKeys(Keys.Data(), Count, Any ^ All, Room, EachKey, std::move(TopCounts));
        LinkInOrder(Count + Nulls.size(), PlacedItems(Keys.Data(), Count, Nulls, NullsBefore,
                                                      [](TItemHeader* Item) { return Item; }));
        return true;
    }
    if (!IsTextKey(DataType)) return false;
    // Text compares as the server's ORDER BY: without its trailing blanks, by bytes
    // padded with blanks, or case-insensitively by the UNICODE_CI collation's sort keys,
    // each made once here. Other texts are read where the records keep them.
    const bool Collate = (Options & CompareOptionBit(coCaseInsensitive)) != 0;
    TSortTexts Sort;
    Sort.Descending = Descending;
    Sort.Pad = Collate ? 0 : ' ';
    TSortArray<TItemHeader*> Items;
    std::vector<String> Collated;
    Items.reserve(size_t(FRecordCount));
    Sort.Texts.reserve(size_t(FRecordCount));
    Sort.Seconds.reserve(size_t(FRecordCount));
    if (Collate) Collated.reserve(size_t(FRecordCount));
    uint64_t Any = 0, All = ~uint64_t(0);
    VisitKeys([&](TItemHeader* Item, const void* Rec) {
        const void* Slot = GetFieldSlot(Desc, Rec);
        if (DataType == dtExtString) Slot = ReadSlotPtr(Slot);
        const std::string_view Text = TrimTrailingBlanks(
            std::string_view(static_cast<const char*>(Slot), size_t(GetValueLen(Desc, Rec))));
        if (Collate) CollationKeyCIInto(Text, Collated.emplace_back());
        const std::string_view Key = Collate ? std::string_view(Collated.back()) : Text;
        const uint64_t Bits = Sort.Chunk(Key, 0);
        Any |= Bits;
        All &= Bits;
        Sort.Seconds.push_back(Sort.Chunk(Key, 8));
        Sort.Texts.push_back(Text);
        Items.push_back(Item);
    });
    // The sort keys are in place now: no longer moved as more are added.
    for (size_t I = 0; I < Collated.size(); ++I)
        Sort.Texts[I] = Collated[I];
    // The first eight bytes order the texts by bytes; texts that share them are ordered
    // among themselves by the bytes that follow.
    const size_t Count = Items.size();
    const auto EachKey = [&](auto&& Take) {
        for (size_t I = 0; I < Count; ++I) {
            const std::string_view Text = Sort.Texts[I];
            const auto Size = uint32_t(std::min<size_t>(Text.size(), UINT32_MAX));
            Take(TTextKey{Sort.Chunk(Text, 0), uint32_t(I), Size});
        }
    };
    const TSortBuffer<TTextKey> Keys(Count);
    TSortRoom<TTextKey> Room;
    SortWalkedKeys(Keys.Data(), Count, Any ^ All, Room, EachKey);
    SortTextRuns(Keys.Data(), Count, Room, Sort, 0);
    LinkInOrder(Count + Nulls.size(),
                PlacedItems(Keys.Data(), Count, Nulls, NullsBefore,
                            [&Items](uint32_t Place) { return Items[Place]; }));
    return true;
}

// Integer keys, the commonest order, compare as numbers: no Variant per record.
bool TMemData::SortByIntegers(const std::vector<TSortColumn>& Columns,
                              const std::vector<TCompareOptions>& Options,
                              const std::vector<TItemHeader*>& Items,
                              std::vector<uint32_t>& Order) {
    const size_t Width = Columns.size();
    for (const TSortColumn& Column : Columns)
        if (Column.FieldDesc == nullptr || !IsIntegerKey(Column.FieldDesc->GetDataType()))
            return false;
    std::vector<int64_t> Keys(Items.size() * Width);
    std::vector<uint8_t> Nulls(Items.size() * Width);
    for (size_t I = 0; I < Items.size(); ++I) {
        const void* Rec = GetItemRecord(Items[I]);
        for (size_t C = 0; C < Width; ++C) {
            TFieldDesc& Desc = *Columns[C].FieldDesc;
            Nulls[I * Width + C] = GetNull(Desc, Rec);
            if (!Nulls[I * Width + C])
                ReadIntegerSlot(Desc.GetDataType(), GetFieldSlot(Desc, Rec), Keys[I * Width + C]);
        }
    }
    std::stable_sort(Order.begin(), Order.end(), [&](uint32_t A, uint32_t B) {
        for (size_t C = 0; C < Width; ++C) {
            const size_t X = size_t(A) * Width + C, Y = size_t(B) * Width + C;
            int32_t Result = Nulls[X] || Nulls[Y]
                                 ? CompareNulls(Nulls[X] != 0, Nulls[Y] != 0, Options[C])
                                 : (Keys[X] > Keys[Y]) - (Keys[X] < Keys[Y]);
            if (Columns[C].DescendingOrder) Result = -Result;
            if (Result != 0) return Result < 0;
        }
        return false;
    });
    return true;
}

std::vector<TCompareOptions> TMemData::SortOptionsOf(const std::vector<TSortColumn>& Columns) {
    std::vector<TCompareOptions> Options;
    for (const TSortColumn& Column : Columns)
        Options.push_back(GetSortOptions(Column));
    return Options;
}

void TMemData::ReadSortKeys(const std::vector<TSortColumn>& Columns, TItemHeader* Item,
                            Variant* Keys) {
    bool FromSource = false;
    for (size_t C = 0; C < Columns.size(); ++C) {
        if (Columns[C].FieldDesc != nullptr)
            Keys[C] = GetExactFieldValue(*Columns[C].FieldDesc, GetItemRecord(Item));
        else
            FromSource = true;
    }
    if (FromSource) FSortKeySource->ReadSortKeys(Item, Columns, Keys);
}

int32_t TMemData::CompareSortKeys(const std::vector<TSortColumn>& Columns,
                                  const std::vector<TCompareOptions>& Options, const Variant* A,
                                  const Variant* B) {
    for (size_t C = 0; C < Columns.size(); ++C) {
        const uint16_t DataType =
            Columns[C].FieldDesc != nullptr ? Columns[C].FieldDesc->GetDataType() : dtUnknown;
        // Text in the order of the server's ORDER BY, which orders texts that compare
        // equal without case by their case.
        int32_t Result =
            VarIsStr(A[C]) && VarIsStr(B[C])
                ? CompareServerTextOrder(A[C].AsString(), B[C].AsString(),
                                         (Options[C] & CompareOptionBit(coCaseInsensitive)) != 0)
                : CompareVariantValues(A[C], B[C], Options[C], DataType, DataType);
        if (Columns[C].DescendingOrder) Result = -Result;
        if (Result != 0) return Result;
    }
    return 0;
}

void TMemData::PlaceCurrentItem() {
    TItemHeader* Item = FCurrentItem;
    if (FIndexFields.empty() || Item == nullptr || Item->Order <= 0) return;
    const std::vector<TSortColumn> Columns = GetSortColumns();
    const std::vector<TCompareOptions> Options = SortOptionsOf(Columns);
    // Equal keys go in the order of fetching, as SortItems puts them: the place of the
    // record's block in the block list, then its place in the block.
    std::unordered_map<const TBlockHeader*, int64_t> BlockPlace;
    int64_t Place = 0;
    for (TBlockHeader* Block = FFirstBlock; Block != nullptr; Block = Block->Next)
        BlockPlace[Block] = Place++;
    const auto Natural = [&](const TItemHeader* At) {
        return std::pair(BlockPlace[GetItemBlock(At)], int64_t(At->Index));
    };
    const size_t Width = Columns.size();
    std::vector<Variant> Keys(Width), Other(Width);
    ReadSortKeys(Columns, Item, Keys.data());
    const auto ItemNatural = Natural(Item);
    // Below 0 when the record sorts before With.
    const auto Compare = [&](TItemHeader* With) {
        ReadSortKeys(Columns, With, Other.data());
        const int32_t Result = CompareSortKeys(Columns, Options, Keys.data(), Other.data());
        if (Result != 0) return Result;
        return ItemNatural < Natural(With) ? -1 : 1;
    };
    if ((Item->Prev == nullptr || Compare(Item->Prev) > 0) &&
        (Item->Next == nullptr || Compare(Item->Next) < 0))
        return;
    TItemHeader* Next = FFirstItem;
    while (Next != nullptr && (Next == Item || Compare(Next) > 0))
        Next = Next->Next;

    const int64_t FirstOrder = FFirstItem->Order;
    for (TItemHeader* Near : {Item->Prev, Item->Next})
        if (Near != nullptr) GetItemBlock(Near)->Scattered = 1;
    (Item->Prev ? Item->Prev->Next : FFirstItem) = Item->Next;
    (Item->Next ? Item->Next->Prev : FLastItem) = Item->Prev;
    TItemHeader* Prev = Next != nullptr ? Next->Prev : FLastItem;
    Item->Prev = Prev;
    Item->Next = Next;
    (Prev ? Prev->Next : FFirstItem) = Item;
    (Next ? Next->Prev : FLastItem) = Item;
    GetItemBlock(Item)->Scattered = 1;
    for (TItemHeader* Near : {Prev, Next})
        if (Near != nullptr) GetItemBlock(Near)->Scattered = 1;
    int64_t Order = FirstOrder;
    for (TItemHeader* At = FFirstItem; At != nullptr; At = At->Next)
        At->Order = Order++;
}

} // namespace zemfa
