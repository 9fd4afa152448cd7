/*
 * These tests drive a record store with no database behind it, through a small subclass whose
 * fetch makes numbered rows itself. Navigation calls on the store trigger the fetch, which
 * allocates a block, prepares its records, fills them and links them in, so a test can predict the
 * counts and contents it should see. One group checks the record layout and null bits by exact
 * offset. Others check block navigation and failed fetches, the string heap, shared references and
 * blobs stored in pieces. Heap tests compare a process-wide count of live chunks with the count
 * taken at their start, and the shared-object tests reset a global counter first, so they measure
 * differences and not absolute state.
 */
#include "framework/MemData.h"
#include "framework/SharedRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace zemfa;

namespace {

// A record store whose rows come from a counter: Fetch fills one block of BlockRows
// records with the row number in an INTEGER field, its text in a heap string and a
// blob, until TotalRows rows were handed out.
class TCountingData : public TMemData {
public:
    // Serves both as the room in a block and as the largest number of rows one fetch returns. With
    // 3 and a total of 10, the fetches return 3, 3, 3 and 1 rows.
    int32_t BlockRows = 3;
    int32_t TotalRows = 10;
    // Counts calls to Fetch, including one that finds no rows left and one that throws.
    int32_t Fetches = 0;
    // Row number, counted from 1, at which Fetch throws. Since no row has the number -1, the
    // default lets every fetch through.
    int32_t FailAtRow = -1;

    TCountingData() {
        AddField("ID", dtInt32, 0);
        AddField("NAME", dtExtString, 0);
        AddField("MEMO", dtMemo, 0);
        InitRecordSize();
    }
    ~TCountingData() override { ClearItems(); }

    // Appends a descriptor and returns a reference to it. Tests keep these references while adding
    // more fields, so a descriptor has to stay at its address as the list grows. Offsets are not
    // set here: InitRecordSize must run after the last field has been added.
    TFieldDesc& AddField(const String& Name, uint16_t DataType, int32_t Length) {
        auto Field = CreateFieldDesc();
        Field->SetName(Name);
        Field->SetDataType(DataType);
        Field->SetLength(Length);
        Field->SetSize(GetBufferSize(DataType, Length));
        // The count is taken before the field joins the list, so the first field gets number 1.
        Field->SetFieldNo(Fields().Count() + 1);
        return Fields().Add(std::move(Field));
    }

    // The argument is ignored. Returns false only when no rows are left, and then without
    // allocating a block, so an empty fetch leaves the block count alone.
    bool Fetch(bool) override {
        ++Fetches;
        const int32_t Count = std::min(BlockRows, TotalRows - FHandedOut);
        if (Count <= 0) {
            SetFetchedAll(true);
            return false;
        }
        TBlockHeader* Block = AllocBlock(BlockRows);
        try {
            // Prepares all records of the block, including those a short last fetch leaves
            // unfilled, before the first row is written. If a row then throws, FreeBlock gets a
            // block whose records are all in the same prepared state.
            for (int32_t i = 0; i < BlockRows; ++i)
                CreateComplexFields(GetItemRecord(GetItem(Block, i)), true);
            for (int32_t i = 0; i < Count; ++i) {
                const int32_t Row = FHandedOut + i + 1;
                if (Row == FailAtRow) throw EDatabaseError("fetch failed");
                FillRow(GetItemRecord(GetItem(Block, i)), Row);
            }
        } catch (...) {
            // The block has not been linked in yet, so freeing it here removes all trace of the
            // rows already filled.
            FreeBlock(Block);
            throw;
        }
        // Moves on only after the whole block has been filled. A fetch that threw therefore starts
        // again at the same row when it is repeated.
        FHandedOut += Count;
        AddBlockItems(Block, Count);
        // A block that is not full proves the end. A full one proves nothing, so when the total is
        // a multiple of the block size the end is found by one more, empty fetch.
        if (Count < BlockRows) SetFetchedAll(true);
        return true;
    }

    // Expects a record fresh from CreateComplexFields. The blob is looked up through its slot and
    // must already exist, and the text pointer is stored without releasing an earlier one.
    void FillRow(void* Rec, int32_t Row) {
        TFieldDesc& Id = Fields()[0];
        TFieldDesc& Name = Fields()[1];
        TFieldDesc& Memo = Fields()[2];
        std::memcpy(GetFieldSlot(Id, Rec), &Row, 4);
        SetIndicator(Id, Rec, IndicatorNotNull);
        const String Text = "row " + std::to_string(Row);
        WriteSlotPtr(GetFieldSlot(Name, Rec),
                     StringHeap().AllocStr(Text.data(), int32_t(Text.size())));
        // The slot holds just a pointer to the text, and the length goes separately into a 16-bit
        // word at the field's length offset.
        const uint16_t Len = uint16_t(Text.size());
        std::memcpy(static_cast<uint8_t*>(Rec) + Name.GetLenOffset(), &Len, 2);
        SetIndicator(Name, Rec, IndicatorNotNull);
        auto* Blob =
            static_cast<TBlob*>(TSharedObject::FromHandle(ReadSlotPtr(GetFieldSlot(Memo, Rec))));
        Blob->Write(0, int64_t(Text.size()), Text.data());
        SetIndicator(Memo, Rec, IndicatorNotNull);
    }

private:
    int32_t FHandedOut = 0;
};

// Frees a record buffer of the store with its references.
struct TRecBuf {
    // A reference, so the store must outlive the buffer. Declaring the buffer after the store in a
    // test gives that order, because locals are destroyed in reverse.
    TData& Data;
    void* Buf;
    explicit TRecBuf(TData& D) : Data(D), Buf(D.AllocRecBuf()) {}
    ~TRecBuf() { Data.FreeRecBuf(Buf); }
};

// Takes the first field as the row number, so it suits stores that keep the constructor's fields.
int32_t IdOf(TData& Data, const void* Rec) {
    return Data.GetFieldValue(Data.Fields()[0], Rec).AsInteger();
}

} // namespace

TEST(MemDataLayout, FieldsGetAlignedSlotsByFallingAlignmentAndNullBitsBehindTheData) {
    TCountingData Data;
    // Drops the constructor's three fields. The layout computed for them no longer applies until
    // InitRecordSize runs again below.
    Data.Fields().Clear();
    TFieldDesc& Small = Data.AddField("S", dtInt16, 0);
    TFieldDesc& Text = Data.AddField("T", dtString, 5);
    TFieldDesc& Big = Data.AddField("B", dtInt64, 0);
    TFieldDesc& Wide = Data.AddField("W", dtWideString, 3);
    TFieldDesc& Bcd = Data.AddField("F", dtFMTBCD, 0);
    TFieldDesc& Bytes = Data.AddField("V", dtVarBytes, 4);
    TFieldDesc& Int = Data.AddField("I", dtInt32, 0);
    TFieldDesc& Exact = Data.AddField("E", dtFloat, 0);
    // Gives this double a second 8-byte slot for its exact units, so it takes bytes 8 to 23. It
    // has to be set before the layout is computed.
    Exact.SetExactScale(2);
    TFieldDesc& Tiny = Data.AddField("U", dtUInt8, 0);
    TFieldDesc& OddBytes = Data.AddField("O", dtVarBytes, 5);
    Data.InitRecordSize();

    // Slots by falling alignment (the exact units beside their double), in field order
    // within one alignment: no padding between them.
    EXPECT_EQ(Big.GetOffset(), 0);
    EXPECT_EQ(Exact.GetOffset(), 8);
    EXPECT_EQ(Exact.GetExactOffset(), 16);
    EXPECT_EQ(Int.GetOffset(), 24);
    EXPECT_EQ(Small.GetOffset(), 28);
    // Text keeps its 16-bit value length right before its data.
    EXPECT_EQ(Text.GetLenOffset(), 30);
    EXPECT_EQ(Text.GetOffset(), 32);
    // Five characters and a terminator: 32 + 6 = 38, which is where the next length word starts.
    EXPECT_EQ(Text.GetSize(), 6);
    EXPECT_EQ(Wide.GetLenOffset(), 38);
    EXPECT_EQ(Wide.GetOffset(), 40);
    // Three characters and a terminator at two bytes each, which ends the field at 48.
    EXPECT_EQ(Wide.GetSize(), 8);
    EXPECT_EQ(Bcd.GetOffset(), 48);
    EXPECT_EQ(Bcd.GetSize(), 34);
    EXPECT_EQ(Bytes.GetOffset(), 82);
    // Here the 16-bit length is part of the slot, 2 + 4 bytes, unlike text, whose length word lies
    // before its offset.
    EXPECT_EQ(Bytes.GetSize(), 6);
    EXPECT_EQ(Bytes.GetSlotSize(), 6);
    // Bytes of an odd size keep their length word aligned.
    EXPECT_EQ(OddBytes.GetOffset(), 88);
    EXPECT_EQ(OddBytes.GetSize(), 7);
    // The odd-sized field covers 88 to 94, so the single byte fits right behind it and the data
    // ends at 96.
    EXPECT_EQ(Tiny.GetOffset(), 95);

    // One null flag bit per field in field order, ten fields in two bytes.
    EXPECT_EQ(Data.GetDataSize(), 96);
    EXPECT_EQ(Data.GetNullFlagOffset(Small), 96);
    EXPECT_EQ(Data.GetNullFlagMask(Small), 1);
    EXPECT_EQ(Data.GetNullFlagOffset(Int), 96);
    // Bits follow the order in which fields were added, not their offsets: this is the seventh
    // field, so bit 6 of the first byte. The ninth starts the second byte with mask 1.
    EXPECT_EQ(Data.GetNullFlagMask(Int), 0x40);
    EXPECT_EQ(Data.GetNullFlagOffset(Tiny), 97);
    EXPECT_EQ(Data.GetNullFlagMask(Tiny), 1);
    EXPECT_EQ(Data.GetNullFlagMask(OddBytes), 2);
    // 96 bytes of data and 2 of null flags make 98, rounded up to a multiple of 8.
    EXPECT_EQ(Data.GetRecordSize(), 104);
    EXPECT_FALSE(Data.HasComplexFields());
}

TEST(MemDataLayout, NullFlagsAreOneBitPerField) {
    TCountingData Data;
    TRecBuf Rec(Data);
    // The null flags start right behind the field data, so the raw byte can be checked beside the
    // accessors.
    const auto* Flags = static_cast<const uint8_t*>(Rec.Buf) + Data.GetDataSize();
    for (int32_t i = 0; i < Data.Fields().Count(); ++i)
        EXPECT_TRUE(Data.GetNull(Data.Fields()[i], Rec.Buf));
    EXPECT_EQ(Flags[0], 0xFF); // the spare bits of the byte are set too

    TFieldDesc& Name = Data.Fields()[1];
    Data.SetNull(Name, Rec.Buf, false);
    // The second field owns bit 1, and clearing it turns 0xFF into 0xFD. The neighbours' bits must
    // stay set.
    EXPECT_EQ(Flags[0], 0xFD);
    EXPECT_EQ(Data.GetIndicator(Name, Rec.Buf), IndicatorNotNull);
    EXPECT_FALSE(Data.GetNull(Name, Rec.Buf));
    EXPECT_TRUE(Data.GetNull(Data.Fields()[0], Rec.Buf));
    Data.SetNull(Name, Rec.Buf, true);
    EXPECT_EQ(Flags[0], 0xFF);
    EXPECT_EQ(Data.GetIndicator(Name, Rec.Buf), IndicatorNull);
    EXPECT_TRUE(Data.GetFieldValue(Name, Rec.Buf).IsNull());
}

TEST(MemDataLayout, ValuesReadBackAsTheirNativeTypes) {
    TCountingData Data;
    Data.Fields().Clear();
    struct TCase {
        uint16_t DataType;
        int32_t Length;
        std::vector<uint8_t> Bytes;
        // Counts characters, not bytes: the wide case passes 2 for four bytes of text. Types
        // without a length word leave it at 0.
        uint16_t ValueLen;
        Variant Expected;
    };
    const int64_t Big = INT64_MIN;
    const double Half = 0.5;
    // Currency holds ten-thousandths, so this is -12.5.
    const int64_t CurrRaw = -125000;
    std::vector<uint8_t> BigBytes(8), HalfBytes(8), CurrBytes(8);
    std::memcpy(BigBytes.data(), &Big, 8);
    std::memcpy(HalfBytes.data(), &Half, 8);
    std::memcpy(CurrBytes.data(), &CurrRaw, 8);
    const std::vector<TCase> Cases = {
        {dtInt16, 0, {0xFE, 0xFF}, 0, Variant(int16_t(-2))},
        {dtInt32, 0, {1, 0, 0, 0x80}, 0, Variant(int32_t(INT32_MIN + 1))},
        {dtInt64, 0, BigBytes, 0, Variant(Big)},
        {dtFloat, 0, HalfBytes, 0, Variant(0.5)},
        {dtBCD, 0, CurrBytes, 0, Variant(Currency::FromRaw(CurrRaw))},
        {dtDateTime, 0, HalfBytes, 0, Variant::FromDateTime(0.5)},
        {dtBoolean, 0, {1, 0}, 0, Variant(true)},
        {dtString, 5, {'a', 'b', 'c', 0, 0, 0}, 3, Variant("abc")},
        {dtWideString, 2, {'x', 0, 0x3D, 0xD8, 0, 0}, 2, Variant(WideString(u"x\xD83D"))},
    };
    // All fields share one name, so they are reached by position: case i belongs to field i.
    for (const TCase& Case : Cases)
        Data.AddField("F", Case.DataType, Case.Length);
    Data.InitRecordSize();
    TRecBuf Rec(Data);
    for (size_t i = 0; i < Cases.size(); ++i) {
        TFieldDesc& Field = Data.Fields()[int32_t(i)];
        std::memcpy(Data.GetFieldSlot(Field, Rec.Buf), Cases[i].Bytes.data(),
                    Cases[i].Bytes.size());
        // Types without a length word must be skipped, as there is no place in the record for one.
        if (TData::HasValueLen(Field.GetDataType()))
            std::memcpy(static_cast<uint8_t*>(Rec.Buf) + Field.GetLenOffset(), &Cases[i].ValueLen,
                        2);
        Data.SetNull(Field, Rec.Buf, false);
        const Variant Value = Data.GetFieldValue(Field, Rec.Buf);
        // The float and the date-time case store the same eight bytes, so it is the variant type
        // that tells them apart.
        EXPECT_EQ(Value.VarType(), Cases[i].Expected.VarType()) << "case " << i;
        EXPECT_TRUE(Value == Cases[i].Expected) << "case " << i;
    }
}

TEST(MemDataBlocks, NavigationFetchesBlockAfterBlockAndStopsAtTheEnd) {
    TCountingData Data;
    TRecBuf Rec(Data);
    std::vector<int32_t> Seen;
    while (Data.GetNextRecord(Rec.Buf))
        Seen.push_back(IdOf(Data, Rec.Buf));
    ASSERT_EQ(Seen.size(), 10u);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(Seen[size_t(i)], i + 1);
    EXPECT_TRUE(Data.Eof());
    EXPECT_EQ(Data.GetRecordCount(), 10);
    // Ten rows in blocks of three: 3 + 3 + 3 + 1.
    EXPECT_EQ(Data.BlockCount(), 4);
    EXPECT_FALSE(Data.GetNextRecord(Rec.Buf));

    // Backwards from the end, then by number.
    ASSERT_TRUE(Data.GetPriorRecord(Rec.Buf));
    // Running off the end left the cursor behind the last record, so one step back lands on row 10
    // and not on 9.
    EXPECT_EQ(IdOf(Data, Rec.Buf), 10);
    EXPECT_EQ(Data.GetRecNo(), 10);
    ASSERT_TRUE(Data.SetRecNo(4));
    Data.GetRecord(Rec.Buf);
    EXPECT_EQ(IdOf(Data, Rec.Buf), 4);
    EXPECT_FALSE(Data.SetRecNo(11));
    EXPECT_FALSE(Data.SetRecNo(0));
    // Puts the cursor before the first record, which is why a step back from here finds nothing.
    Data.SetToBegin();
    EXPECT_TRUE(Data.Bof());
    EXPECT_FALSE(Data.GetPriorRecord(Rec.Buf));
}

TEST(MemDataBlocks, AnExactMultipleOfTheBlockSizeEndsWithAnEmptyFetch) {
    TCountingData Data;
    Data.TotalRows = 6;
    int32_t Count = 0;
    // Passing null moves the cursor without copying the record out.
    while (Data.GetNextRecord(nullptr))
        ++Count;
    EXPECT_EQ(Count, 6);
    // Both blocks were full, so neither marked the end. The third call finds 6 - 6 = 0 rows and
    // does.
    EXPECT_EQ(Data.Fetches, 3);
    EXPECT_EQ(Data.BlockCount(), 2);
}

TEST(MemDataBlocks, SetRecNoFetchesOnlyAsFarAsNeeded) {
    TCountingData Data;
    ASSERT_TRUE(Data.SetRecNo(5));
    // Row 5 lies in the second block, so two fetches of three rows are enough and the remaining
    // four rows stay unfetched.
    EXPECT_EQ(Data.GetRecordCount(), 6);
    EXPECT_EQ(IdOf(Data, Data.GetCurrentRecord()), 5);
}

TEST(MemDataBlocks, UniDirectionalKeepsOnlyTheCurrentBlock) {
    TCountingData Data;
    Data.TotalRows = 3000;
    Data.BlockRows = 25;
    Data.SetUniDirectional(true);
    const int64_t ChunksBefore = TStringHeap::LiveChunkCount();
    int64_t Sum = 0;
    while (Data.GetNextRecord(nullptr)) {
        // Reads the record in place, since no buffer was passed. In this mode its block goes away
        // as the cursor moves on, so the pointer must not be kept.
        Sum += IdOf(Data, Data.GetCurrentRecord());
        EXPECT_EQ(Data.BlockCount(), 1);
    }
    EXPECT_EQ(Sum, int64_t(3000) * 3001 / 2);
    // The count covers all rows passed, although only the last of 120 blocks is still held.
    EXPECT_EQ(Data.GetRecordCount(), 3000);
    // The heap's chunk is reused as blocks go: memory does not grow with the rows.
    EXPECT_LE(TStringHeap::LiveChunkCount() - ChunksBefore, 1);
}

TEST(MemDataBlocks, ItemsFindTheirBlockAndABlockHasRoomForTheirIndex) {
    TCountingData Data;
    Data.TotalRows = 7;
    Data.BlockRows = 3;
    std::vector<TBlockHeader*> Blocks;
    while (Data.GetNextRecord(nullptr))
        Blocks.push_back(Data.GetItemBlock(Data.GetCurrentItem()));
    ASSERT_EQ(Blocks.size(), 7u);
    TBlockHeader* Block = Data.FirstBlock();
    // The inner loop advances i along with k, and the outer step moves to the next block. The
    // seven rows lie in blocks of 3, 3 and 1, and the index starts again at 0 in each.
    for (size_t i = 0; i < Blocks.size(); Block = Block->Next)
        for (int32_t k = 0; k < Block->UsedItems; ++k, ++i) {
            EXPECT_EQ(Blocks[i], Block) << i;
            EXPECT_EQ(Data.GetItem(Block, k)->Index, uint64_t(k)) << i;
        }
    EXPECT_THROW(Data.AllocBlock(MaxBlockItems + 1), EArgumentOutOfRangeException);
    EXPECT_THROW(Data.AllocBlock(0), EArgumentOutOfRangeException);
    EXPECT_EQ(Data.GetRecordCount(), 7);
}

TEST(MemDataBlocks, AFailedFetchLeavesNoRowsOfTheBlockAndTheDataUsable) {
    TCountingData Data;
    // Row 5 is the second row of the second block, so the fetch throws after row 4 has already
    // been filled.
    Data.FailAtRow = 5;
    TRecBuf Rec(Data);
    for (int32_t i = 1; i <= 3; ++i)
        ASSERT_TRUE(Data.GetNextRecord(Rec.Buf));
    EXPECT_THROW(Data.GetNextRecord(Rec.Buf), EDatabaseError);
    EXPECT_EQ(Data.GetRecordCount(), 3);
    EXPECT_EQ(Data.BlockCount(), 1);
    // The buffer still holds the last record that was read successfully.
    EXPECT_EQ(IdOf(Data, Rec.Buf), 3);
    Data.FailAtRow = -1;
    ASSERT_TRUE(Data.GetNextRecord(Rec.Buf));
    // Row 4 comes again because the failed fetch did not advance the row counter.
    EXPECT_EQ(IdOf(Data, Rec.Buf), 4);
}

TEST(MemDataHeap, BuffersAreCountedAndOutliveTheirHeap) {
    const int64_t Before = TStringHeap::LiveChunkCount();
    char* Kept;
    {
        TStringHeap Heap;
        Kept = Heap.AllocStr("hello", 5);
        // The buffer starts with one reference. This makes two, and the dispose below takes it
        // back to one, so the text must still be readable.
        TStringHeap::AddRef(Kept);
        TStringHeap::DisposeBuf(Kept);
        EXPECT_STREQ(Kept, "hello");
        // Goes in as the length of the source and comes back without the trailing blanks, 6
        // becoming 2.
        int32_t Len = 6;
        char* Trimmed = Heap.AllocTrimmedStr("ab    ", Len);
        EXPECT_EQ(Len, 2);
        EXPECT_STREQ(Trimmed, "ab");
        TStringHeap::DisposeBuf(Trimmed);
        char16_t* Wide = Heap.AllocWideStr(u"\xD83D\xDE00", 2);
        EXPECT_EQ(WideString(Wide), WideString(u"\xD83D\xDE00"));
        // Two UTF-16 units and the terminator, in bytes: 3 * 2.
        EXPECT_EQ(TStringHeap::BufSize(Wide), 6);
        TStringHeap::DisposeBuf(Wide);
    }
    EXPECT_STREQ(Kept, "hello");
    // The remaining buffer keeps its chunk alive after the heap object is gone, and disposing that
    // buffer frees the chunk.
    EXPECT_EQ(TStringHeap::LiveChunkCount(), Before + 1);
    TStringHeap::DisposeBuf(Kept);
    EXPECT_EQ(TStringHeap::LiveChunkCount(), Before);
}

TEST(MemDataHeap, LargeValuesAndManySmallOnesStayBounded) {
    const int64_t Before = TStringHeap::LiveChunkCount();
    TStringHeap Heap;
    const String Large(100000, 'x');
    char* Big = Heap.AllocStr(Large.data(), int32_t(Large.size()));
    EXPECT_EQ(String(Big), Large);
    TStringHeap::DisposeBuf(Big);
    // Each round takes and returns 100 * 200 = 20,000 bytes, two million in all. If returned space
    // were not used again, chunks would pile up.
    for (int32_t Round = 0; Round < 100; ++Round) {
        std::vector<void*> Bufs;
        for (int32_t i = 0; i < 100; ++i)
            Bufs.push_back(Heap.NewBuf(200));
        for (void* Buf : Bufs)
            TStringHeap::DisposeBuf(Buf);
    }
    EXPECT_LE(TStringHeap::LiveChunkCount() - Before, 1);
    EXPECT_THROW(Heap.NewBuf(-1), EArgumentOutOfRangeException);
}

TEST(MemDataHeap, EveryBufferKnowsItsSizeAndChunkUpToTheLargest) {
    const int64_t Before = TStringHeap::LiveChunkCount();
    TStringHeap Heap;
    // Around the largest buffer a chunk is carved for, and the 16-bit size; the small
    // ones fill more than one chunk up to its end.
    std::vector<int32_t> Sizes = {0, 1, 3, 16379, 16380, 16381, 65534, 65535, 65536, 100000};
    // Sizes cycle from 100 to 106, which with terminators comes to 72,800 bytes.
    for (int32_t i = 0; i < 700; ++i)
        Sizes.push_back(100 + i % 7);
    std::vector<char*> Bufs;
    for (size_t i = 0; i < Sizes.size(); ++i) {
        // The letter changes from buffer to buffer, so one that ran into its neighbour would show
        // up when the texts are compared below.
        const String Text(size_t(Sizes[i]), char('a' + i % 26));
        Bufs.push_back(Heap.AllocStr(Text.data(), Sizes[i]));
    }
    for (size_t i = 0; i < Sizes.size(); ++i) {
        // The size includes the terminator, so a text of length 0 still has a buffer of one byte.
        EXPECT_EQ(TStringHeap::BufSize(Bufs[i]), Sizes[i] + 1) << i;
        EXPECT_EQ(String(Bufs[i]), String(size_t(Sizes[i]), char('a' + i % 26))) << i;
    }
    EXPECT_GE(TStringHeap::LiveChunkCount() - Before, 2 + 4);
    for (char* Buf : Bufs)
        TStringHeap::DisposeBuf(Buf);
    EXPECT_LE(TStringHeap::LiveChunkCount() - Before, 1);
}

namespace {
int GDestroyed = 0;
class TProbe : public TSharedObject {
protected:
    // Protected, so tests cannot delete a probe directly and must let go of it through its
    // references.
    ~TProbe() override { ++GDestroyed; }
};
} // namespace

TEST(MemDataShared, TheLastReleaseDeletesTheObject) {
    GDestroyed = 0;
    auto* Probe = new TProbe;
    EXPECT_EQ(Probe->RefCount(), 1);
    EXPECT_EQ(Probe->AddRef(), 2);
    // Going to a handle and back takes no reference: the release that follows still drops the
    // count from 2 to 1.
    EXPECT_EQ(TSharedObject::FromHandle(Probe->GetGCHandle()), Probe);
    EXPECT_EQ(Probe->Release(), 1);
    EXPECT_EQ(GDestroyed, 0);
    Probe->Free();
    EXPECT_EQ(GDestroyed, 1);
}

TEST(MemDataShared, AHolderKeepsOneReferenceAndDropsItWhenItGoes) {
    GDestroyed = 0;
    TProbe* Raw = nullptr;
    {
        const auto First = MakeSharedObject<TProbe>();
        Raw = First.Get();
        TSharedRef<TProbe> Copy = First;
        EXPECT_EQ(Raw->RefCount(), 2);
        // A move hands over the reference, so the count stays at 2 and the source becomes empty.
        TSharedRef<TProbe> Moved = std::move(Copy);
        EXPECT_FALSE(Copy);
        EXPECT_EQ(Raw->RefCount(), 2);
        auto Extra = TSharedRef<TProbe>::AddRefOf(Raw);
        // Detach gives up the pointer without releasing it. Of the three references, two go with
        // First and Moved at the end of the scope, and the third is left for the test to release.
        EXPECT_EQ(Extra.Detach(), Raw);
        EXPECT_EQ(Raw->RefCount(), 3);
    }
    EXPECT_EQ(GDestroyed, 0); // the detached reference is still out
    Raw->Release();
    EXPECT_EQ(GDestroyed, 1);
}

TEST(MemDataShared, RecordCopiesShareBlobsAndHeapTextUntilTheLastCopyGoes) {
    TCountingData Data;
    TFieldDesc& Name = Data.Fields()[1];
    TFieldDesc& Memo = Data.Fields()[2];
    ASSERT_TRUE(Data.HasComplexFields());
    // Plain buffers instead of TRecBuf, because the source has to be freed in the middle of the
    // test while the copy lives on.
    void* Source = Data.AllocRecBuf();
    Data.CreateComplexFields(Source, true);
    Data.FillRow(Source, 7);
    auto* Blob = static_cast<TBlob*>(
        TSharedObject::FromHandle(ReadSlotPtr(Data.GetFieldSlot(Memo, Source))));
    ASSERT_NE(Blob, nullptr);
    EXPECT_EQ(Blob->RefCount(), 1);

    void* Copy = Data.AllocRecBuf();
    Data.CopyRecBuf(Source, Copy);
    // Copying a record shares its blob: the count goes up and no second blob is made.
    EXPECT_EQ(Blob->RefCount(), 2);
    Data.FreeRecBuf(Source);
    EXPECT_EQ(Blob->RefCount(), 1);
    EXPECT_EQ(Data.GetFieldValue(Name, Copy).AsString(), "row 7");
    EXPECT_EQ(Data.GetFieldValue(Memo, Copy).AsString(), "row 7");

    // The last release clears the slot.
    Data.FreeComplexFields(Copy, true);
    EXPECT_EQ(ReadSlotPtr(Data.GetFieldSlot(Memo, Copy)), nullptr);
    EXPECT_EQ(ReadSlotPtr(Data.GetFieldSlot(Name, Copy)), nullptr);
    Data.FreeRecBuf(Copy);
}

TEST(MemDataShared, SettingABlobFieldNullClearsTheBlob) {
    TCountingData Data;
    TRecBuf Rec(Data);
    Data.CreateComplexFields(Rec.Buf, true);
    Data.FillRow(Rec.Buf, 1);
    TFieldDesc& Memo = Data.Fields()[2];
    Data.SetNull(Memo, Rec.Buf, true);
    auto* Blob = static_cast<TBlob*>(
        TSharedObject::FromHandle(ReadSlotPtr(Data.GetFieldSlot(Memo, Rec.Buf))));
    // Setting null empties the blob but leaves the object in its slot, so it can still be reached
    // through the record.
    EXPECT_TRUE(Blob->IsEmpty());
}

TEST(MemDataBlob, PiecesReadWriteAndTruncate) {
    auto* Blob = new TCompressedBlob(false);
    // Tiny pieces make short texts cross piece borders: the four bytes read at position 3 begin
    // just before the border at 4.
    Blob->SetPieceSize(4);
    Blob->Write(0, 10, "0123456789");
    EXPECT_EQ(Blob->GetSize(), 10);
    EXPECT_EQ(Blob->AsString(), "0123456789");
    // One byte more than is read, and zeroed, so the result ends as a C string.
    char Buf[5] = {};
    EXPECT_EQ(Blob->Read(3, 4, Buf), 4);
    EXPECT_STREQ(Buf, "3456");
    EXPECT_EQ(Blob->Read(20, 4, Buf), 0);
    Blob->Write(10, 2, "ab");
    EXPECT_EQ(Blob->AsString(), "0123456789ab");
    // Overwriting across pieces and past the end.
    Blob->Write(2, 12, "ABCDEFGHIJKL");
    // Writing 12 bytes at position 2 ends at 14, so the blob grows by two bytes while the first
    // two stay as they were.
    EXPECT_EQ(Blob->AsString(), "01ABCDEFGHIJKL");
    Blob->Truncate(5);
    EXPECT_EQ(Blob->AsString(), "01ABC");
    // After the truncation the size is 5. A write may start at the end, as the append at 10 did,
    // but not beyond it.
    EXPECT_THROW(Blob->Write(9, 1, "x"), EArgumentOutOfRangeException);
    EXPECT_THROW(Blob->Read(-1, 1, Buf), EArgumentOutOfRangeException);
    Blob->SetIsUnicode(true);
    Blob->Clear();
    const WideString Text = u"\xD83D\xDE00z";
    // Positions and sizes are in bytes even for Unicode text, so the three UTF-16 units are
    // written as 6.
    Blob->Write(0, int64_t(Text.size() * 2), Text.data());
    EXPECT_EQ(Blob->AsWideString(), Text);
    // The surrogate pair becomes a single four-byte UTF-8 sequence, not two separate characters.
    EXPECT_EQ(Blob->AsString(), "\xF0\x9F\x98\x80z");
    Blob->Release();
}

TEST(MemDataBlob, ManySmallAppendsStayLinearAndKeepTheBytes) {
    auto* Blob = new TBlob(false);
    String Expected;
    for (int32_t i = 0; i < 20000; ++i) {
        const char C = char('a' + i % 26);
        Blob->Write(Blob->GetSize(), 1, &C);
        Expected += C;
    }
    EXPECT_EQ(Blob->AsString(), Expected);
    int32_t Pieces = 0;
    for (PPieceHeader P = Blob->FirstPiece(); P != nullptr; P = P->Next)
        ++Pieces;
    // Fewer than 20 pieces for 20,000 bytes means over a thousand bytes per piece on average, so
    // single-byte appends must share pieces.
    EXPECT_LT(Pieces, 20);
    // A new blob starts with one reference, which belongs to the test, and releasing it deletes
    // the blob.
    Blob->Release();
}
