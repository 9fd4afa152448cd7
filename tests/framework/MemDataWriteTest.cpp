// Writing values into records, edit buffers, inserting, replacing and deleting records
// at the cursor, the local index, line ends of blobs and the field-type map. Records are
// laid out over descriptors made by hand.
#include "framework/EditBuffer.h"
#include "framework/MemDS.h"
#include "framework/MemData.h"
#include "framework/ObjectTypes.h"
#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zemfa;

namespace {

// Descriptors are laid out in call order: the field number is the count before the add plus one,
// so the first field gets 1. The size follows from type and length, so both go in before it is
// asked for. The tests add all fields first, then call InitRecordSize, then allocate records;
// references returned here stay in use after later adds.
TFieldDesc& AddField(TData& Data, const String& Name, uint16_t DataType, int32_t Length = 0) {
    auto Field = Data.CreateFieldDesc();
    Field->SetName(Name);
    Field->SetDataType(DataType);
    Field->SetLength(Length);
    Field->SetSize(Data.GetBufferSize(DataType, Length));
    Field->SetFieldNo(Data.Fields().Count() + 1);
    return Data.Fields().Add(std::move(Field));
}

// A record buffer released with its values.
struct TRecord {
    // Only a reference is kept, so the data object must outlive the record. The tests declare
    // TRecord after its TMemData, which destroys the record first.
    TData& Data;
    void* Buf;
    // With WithObjects false the object fields start without value objects. Tests use that when
    // they put in a handle of their own or copy another record over the buffer.
    explicit TRecord(TData& D, bool WithObjects = true) : Data(D), Buf(D.AllocRecBuf()) {
        if (WithObjects) D.CreateComplexFields(Buf, true);
    }
    ~TRecord() { Data.FreeRecBuf(Buf); }
    // A copy would hold the same Buf, and both destructors would then release it.
    TRecord(const TRecord&) = delete;
    TRecord& operator=(const TRecord&) = delete;
};

// Walks the array by its own bounds, the upper one included, so an array that does not start at 0
// is read correctly as well.
TBytes ArrayBytes(const Variant& Value) {
    TBytes Bytes;
    for (int32_t I = VarArrayLowBound(Value, 1); I <= VarArrayHighBound(Value, 1); ++I)
        Bytes.push_back(uint8_t(VarArrayGet(Value, {I}).AsInteger()));
    return Bytes;
}

Variant BytesVariant(const TBytes& Bytes) {
    // The bounds are inclusive: four bytes give an array from 0 to 3.
    Variant Result = VarArrayCreate({0, int32_t(Bytes.size()) - 1}, varByte);
    for (size_t I = 0; I < Bytes.size(); ++I)
        VarArrayPut(Result, Variant(Bytes[I]), {int32_t(I)});
    return Result;
}

// Time stamps compare as their parts: their text does not read back as a time stamp.
bool SameValue(const Variant& A, const Variant& B) {
    // The expected value B picks the comparison, and A is converted to that kind. A plain
    // VarSameValue serves everything else.
    if (VarIsSQLTimeStamp(B)) return VarToSQLTimeStamp(A) == VarToSQLTimeStamp(B);
    if (VarIsSQLTimeStampOffset(B)) return VarToSQLTimeStampOffset(A) == VarToSQLTimeStampOffset(B);
    return VarSameValue(A, B);
}

// The cast is unchecked, so Field must be of a type whose value object is a TBlob, such as dtMemo
// or dtBlob.
TBlob* BlobOf(TData& Data, TFieldDesc& Field, const void* Rec) {
    return static_cast<TBlob*>(Data.GetFieldObject(Field, Rec));
}

} // namespace

TEST(MemDataWrite, EveryDataTypeReadsBackWhatWasWritten) {
    TSQLTimeStamp Stamp;
    Stamp.Year = 2024;
    Stamp.Month = 2;
    Stamp.Day = 29;
    Stamp.Hour = 13;
    Stamp.Fractions = 1234;
    TSQLTimeStampOffset StampOffset;
    StampOffset.Year = 1999;
    StampOffset.Month = 12;
    StampOffset.Day = 31;
    StampOffset.TimeZoneHour = -3;
    const TBytes Bytes{0, 1, 254, 255};
    struct TCase {
        uint16_t DataType;
        int32_t Length;
        Variant Value;
    };
    // Many values sit at a limit. The dtWideString text takes exactly its 5 UTF-16 units, as the
    // last character is a surrogate pair; the dtGuid text is 36 characters plus two braces, so 38.
    // The dtUInt32 and dtUInt64 values are too large for the signed types of the same width, so a
    // signed step on the way would show.
    const TCase Cases[] = {
        {dtString, 12, Variant("grüße")},
        {dtExtString, 400, Variant(String(300, 'x'))},
        {dtWideString, 5, Variant(WideString(u"añ€𝄞"))},
        {dtExtWideString, 100, Variant(WideString(u"long wide text"))},
        {dtFixedChar, 4, Variant("ab")},
        {dtFixedWideChar, 4, Variant(WideString(u"ü"))},
        {dtInt8, 0, Variant(int8_t(-128))},
        {dtInt16, 0, Variant(int16_t(-32768))},
        {dtInt32, 0, Variant(int32_t(2147483647))},
        {dtInt64, 0, Variant(int64_t(-9000000000000000000))},
        {dtUInt8, 0, Variant(uint8_t(255))},
        {dtUInt16, 0, Variant(uint16_t(65535))},
        {dtUInt32, 0, Variant(uint32_t(4000000000u))},
        {dtUInt64, 0, Variant(uint64_t(18000000000000000000u))},
        {dtSingle, 0, Variant(1.5f)},
        {dtFloat, 0, Variant(-2.25)},
        {dtExtended, 0, Variant(1e300)},
        {dtCurrency, 0, Variant(Currency::FromRaw(-123456789))},
        {dtBCD, 0, Variant(Currency::FromRaw(922337203685477))},
        {dtFMTBCD, 0, Variant(StrToBcd("-12345678901234567890.123456"))},
        {dtDate, 0, Variant::FromDateTime(EncodeDate(2001, 9, 11))},
        {dtTime, 0, Variant::FromDateTime(0.75)},
        {dtDateTime, 0, Variant::FromDateTime(-1.25)},
        {dtSQLTimeStamp, 0, Variant(Stamp)},
        {dtSQLTimeStampOffset, 0, Variant(StampOffset)},
        {dtBoolean, 0, Variant(true)},
        {dtGuid, 38, Variant("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")},
        {dtMemo, 0, Variant("line 1\nline 2")},
        {dtWideMemo, 0, Variant(WideString(u"wide memo ∑"))},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.DataType);
        // Each case gets its own data object with a single field, so the record layout is built
        // anew for every type.
        TMemData Data;
        TFieldDesc& Field = AddField(Data, "F", Case.DataType, Case.Length);
        Data.InitRecordSize();
        TRecord Rec(Data);
        // A new record reads as null even where CreateComplexFields has already given the field a
        // value object.
        ASSERT_TRUE(Data.GetNull(Field, Rec.Buf));
        Data.PutFieldAsVariant(Field, Rec.Buf, Case.Value);
        EXPECT_FALSE(Data.GetNull(Field, Rec.Buf));
        const Variant Read = Data.GetFieldValue(Field, Rec.Buf);
        EXPECT_TRUE(SameValue(Read, Case.Value))
            << VarToStr(Read) << " != " << VarToStr(Case.Value);
        // The native form carries the same value into another record.
        int32_t Len = 0;
        bool Blank = true;
        // The first call passes no destination and only reports the length and whether the field
        // is blank. The second call then fills a buffer sized from that length.
        Data.GetField(Field, Rec.Buf, nullptr, Len, Blank);
        ASSERT_FALSE(Blank);
        // Twice the length plus two bytes: a Len of 5 gives 12 bytes, room for five two-byte
        // characters and a two-byte terminator if Len counts characters.
        std::vector<uint8_t> Native(size_t(Len) * 2 + 2);
        Data.GetField(Field, Rec.Buf, Native.data(), Len, Blank);
        // Copy is a second record over the same descriptors, so the native bytes need no
        // conversion between the two calls.
        TRecord Copy(Data);
        Data.PutField(Field, Copy.Buf, Native.data(), Len);
        EXPECT_TRUE(SameValue(Data.GetFieldValue(Field, Copy.Buf), Case.Value));
        // Null again, and the value object (if any) is still there to take a value.
        Data.PutFieldAsVariant(Field, Rec.Buf, Null());
        EXPECT_TRUE(Data.GetNull(Field, Rec.Buf));
        EXPECT_TRUE(VarIsNull(Data.GetFieldValue(Field, Rec.Buf)));
    }
    // Byte values are compared as byte vectors instead of through SameValue. A blob is checked
    // through its value object, the other three types through the array they read back as.
    for (const uint16_t DataType : {dtBytes, dtVarBytes, dtExtVarBytes, dtBlob}) {
        SCOPED_TRACE(DataType);
        TMemData Data;
        // The field has length 8 but gets four bytes, and exactly four must come back, with no
        // padding. The first byte is 0, so the value must not be taken to end at a zero.
        TFieldDesc& Field = AddField(Data, "F", DataType, 8);
        Data.InitRecordSize();
        TRecord Rec(Data);
        Data.PutFieldAsVariant(Field, Rec.Buf, BytesVariant(Bytes));
        const Variant Read = Data.GetFieldValue(Field, Rec.Buf);
        if (DataType == dtBlob)
            EXPECT_EQ(BlobOf(Data, Field, Rec.Buf)->AsBytes(), Bytes);
        else
            EXPECT_EQ(ArrayBytes(Read), Bytes);
    }
}

TEST(MemDataWrite, ValuesThatDoNotFitRaiseAndLeaveTheRecordAsItWas) {
    // The fields are first filled with values that fit, three of them to the limit: "abc" in 3,
    // "ab" in 2 and two bytes in 2. Each of these then gets a value one element too long.
    TMemData Data;
    TFieldDesc& Text = AddField(Data, "TEXT", dtString, 3);
    TFieldDesc& Wide = AddField(Data, "WIDE", dtWideString, 2);
    TFieldDesc& Small = AddField(Data, "SMALL", dtInt16);
    TFieldDesc& Byte = AddField(Data, "BYTE", dtUInt8);
    TFieldDesc& Raw = AddField(Data, "RAW", dtBytes, 2);
    TFieldDesc& Number = AddField(Data, "NUMBER", dtInt32);
    Data.InitRecordSize();
    TRecord Rec(Data);
    Data.PutFieldAsVariant(Text, Rec.Buf, Variant("abc"));
    Data.PutFieldAsVariant(Wide, Rec.Buf, Variant(WideString(u"ab")));
    Data.PutFieldAsVariant(Small, Rec.Buf, Variant(7));
    Data.PutFieldAsVariant(Byte, Rec.Buf, Variant(8));
    Data.PutFieldAsVariant(Raw, Rec.Buf, BytesVariant({1, 2}));
    Data.PutFieldAsVariant(Number, Rec.Buf, Variant(9));
    // The raw bytes of the whole record are kept after the good writes and compared after the
    // failing ones, so a partial write into any field that changed its bytes would show.
    const std::vector<uint8_t> Before(static_cast<uint8_t*>(Rec.Buf),
                                      static_cast<uint8_t*>(Rec.Buf) + Data.GetRecordSize());
    EXPECT_THROW(Data.PutFieldAsVariant(Text, Rec.Buf, Variant("abcd")), EDatabaseError);
    EXPECT_THROW(Data.PutFieldAsVariant(Wide, Rec.Buf, Variant(WideString(u"abc"))),
                 EDatabaseError);
    // 40000 is above the 16-bit maximum of 32767, and the -1 on the next line is below the
    // unsigned minimum of 0. Both must raise and not wrap around.
    EXPECT_THROW(Data.PutFieldAsVariant(Small, Rec.Buf, Variant(40000)), EDatabaseError);
    EXPECT_THROW(Data.PutFieldAsVariant(Byte, Rec.Buf, Variant(-1)), EDatabaseError);
    EXPECT_THROW(Data.PutFieldAsVariant(Raw, Rec.Buf, BytesVariant({1, 2, 3})), EDatabaseError);
    // Two elements fit the field, so the length is no ground for refusal here; 256 is, being one
    // more than a byte can hold.
    EXPECT_THROW(Data.PutFieldAsVariant(Raw, Rec.Buf, VarArrayOf({Variant(1), Variant(256)})),
                 EDatabaseError);
    // Text that is no number fails in the conversion, before any range check, hence the other
    // exception class.
    EXPECT_THROW(Data.PutFieldAsVariant(Number, Rec.Buf, Variant("twelve")), EConvertError);
    const std::vector<uint8_t> After(static_cast<uint8_t*>(Rec.Buf),
                                     static_cast<uint8_t*>(Rec.Buf) + Data.GetRecordSize());
    EXPECT_EQ(Before, After);
}

TEST(MemDataWrite, ObjectHandlesAreCountedOncePerRecord) {
    TMemData Data;
    TFieldDesc& Memo = AddField(Data, "MEMO", dtMemo);
    Data.InitRecordSize();
    // A new blob starts with one reference, which belongs to the test. The counts below are that
    // one plus what the record holds.
    auto* Blob = new TBlob;
    Blob->Write(0, 3, "abc");
    {
        // The record is made without value objects, so the handle put in next is the first object
        // the field holds.
        TRecord Rec(Data, false);
        void* Handle = Blob->GetGCHandle();
        // The native form of an object field is the handle itself, so PutField gets the address of
        // the variable and the size of a pointer. The record takes a reference of its own, which
        // makes two.
        Data.PutField(Memo, Rec.Buf, &Handle, sizeof(Handle));
        EXPECT_EQ(Blob->RefCount(), 2);
        Data.PutFieldObject(Memo, Rec.Buf, Blob); // the same object again: still one reference
        EXPECT_EQ(Blob->RefCount(), 2);
        EXPECT_EQ(Data.GetFieldValue(Memo, Rec.Buf).AsString(), "abc");
        void* Read = nullptr;
        int32_t Len = 0;
        bool Blank = true;
        // GetField hands back the same pointer-sized handle, not the text of the memo.
        Data.GetField(Memo, Rec.Buf, &Read, Len, Blank);
        EXPECT_EQ(Read, Handle);
        EXPECT_EQ(Len, int32_t(sizeof(void*)));
        // Putting nullptr gives the record's reference back and makes the field null.
        Data.PutFieldObject(Memo, Rec.Buf, nullptr);
        EXPECT_EQ(Blob->RefCount(), 1);
        EXPECT_TRUE(Data.GetNull(Memo, Rec.Buf));
        // A variant that refers to an object stores that object in the field, whereas a text
        // variant would be written as the memo's text.
        Data.PutFieldAsVariant(Memo, Rec.Buf, Variant::ByRef(static_cast<TObject*>(Blob)));
        EXPECT_EQ(Blob->RefCount(), 2);
    }
    // Freeing the record at the end of the block returned its reference. The test's own one is
    // left, and Release gives it up.
    EXPECT_EQ(Blob->RefCount(), 1);
    Blob->Release();
}

TEST(MemDataWrite, ObjectFieldsHoldTheirValueObject) {
    for (const uint16_t DataType : {dtObject, dtReference, dtArray, dtTable}) {
        SCOPED_TRACE(DataType);
        TMemData Data;
        TFieldDesc& Field = AddField(Data, "F", DataType);
        Data.InitRecordSize();
        EXPECT_TRUE(Data.HasComplexFields());
        auto* Value = new TDBObject;
        {
            TRecord Rec(Data);
            EXPECT_TRUE(Data.GetNull(Field, Rec.Buf));
            // The record already holds an object made by CreateComplexFields. Value takes its
            // place, and the field stops being null because it now holds the object given.
            Data.PutFieldAsVariant(Field, Rec.Buf, Variant::ByRef(static_cast<TObject*>(Value)));
            EXPECT_EQ(Data.GetFieldObject(Field, Rec.Buf), Value);
            EXPECT_FALSE(Data.GetNull(Field, Rec.Buf));
            // A plain number cannot stand for an object and is refused. The count of 2 after it
            // shows that the failed call neither dropped nor added a reference.
            EXPECT_THROW(Data.PutFieldAsVariant(Field, Rec.Buf, Variant(1)), EDatabaseError);
            EXPECT_EQ(Value->RefCount(), 2);
        }
        EXPECT_EQ(Value->RefCount(), 1);
        Value->Release();
    }
}

TEST(MemDataWrite, NullingACopiedBlobLeavesTheOriginalItsValue) {
    TMemData Data;
    TFieldDesc& Memo = AddField(Data, "MEMO", dtMemo);
    Data.InitRecordSize();
    TRecord Original(Data);
    Data.PutFieldAsVariant(Memo, Original.Buf, Variant("kept"));
    // No value objects are made for Copy, because CopyRecBuf fills the object field from Original.
    TRecord Copy(Data, false);
    Data.CopyRecBuf(Original.Buf, Copy.Buf);
    // Nulling must not empty the blob that Original still reads. Afterwards the two records may
    // not refer to the same object, or a later write to one would change the other.
    Data.SetNull(Memo, Copy.Buf, true);
    EXPECT_TRUE(Data.GetNull(Memo, Copy.Buf));
    EXPECT_EQ(Data.GetFieldValue(Memo, Original.Buf).AsString(), "kept");
    EXPECT_NE(Data.GetFieldObject(Memo, Copy.Buf), Data.GetFieldObject(Memo, Original.Buf));
}

namespace {

// Rows 1 .. TotalRows in blocks of BlockRows: ID, a heap text and a memo.
class TRowsData : public TMemData {
public:
    // Both sizes are read in Fetch, so a test that changes them must do so before the first record
    // is asked for. The defaults give blocks of 3, 3 and 1 rows.
    int32_t BlockRows = 3;
    int32_t TotalRows = 7;

    // The order of these calls fixes the indexes 0, 1 and 2 that Id, Name and Memo use.
    // InitRecordSize comes last because it needs all fields.
    TRowsData() {
        AddField(*this, "ID", dtInt32);
        AddField(*this, "NAME", dtExtString, 40);
        AddField(*this, "MEMO", dtMemo);
        InitRecordSize();
    }
    // The records are released here, before the base class is destroyed, while the descriptors
    // that tell which fields hold objects still exist.
    ~TRowsData() override { ClearItems(); }

    TFieldDesc& Id() { return Fields()[0]; }
    TFieldDesc& Name() { return Fields()[1]; }
    TFieldDesc& Memo() { return Fields()[2]; }

    // Hands out one block per call and returns false when no rows are left. The argument is
    // ignored.
    bool Fetch(bool) override {
        const int32_t Count = std::min(BlockRows, TotalRows - FHandedOut);
        if (Count <= 0) {
            SetFetchedAll(true);
            return false;
        }
        // The block has full size even when fewer rows are left. On the third call with the
        // defaults Count is min(3, 7 - 6) = 1, and two slots stay unused.
        TBlockHeader* Block = AllocBlock(BlockRows);
        // Runs over BlockRows, not Count, so the unused slots get value objects too. It must come
        // before the loop that writes the memos.
        for (int32_t i = 0; i < BlockRows; ++i)
            CreateComplexFields(GetItemRecord(GetItem(Block, i)), true);
        for (int32_t i = 0; i < Count; ++i) {
            void* Rec = GetItemRecord(GetItem(Block, i));
            // Rows count from 1 across blocks: the second block starts with FHandedOut at 3, so
            // its first row is 4.
            const int32_t Row = FHandedOut + i + 1;
            PutFieldAsVariant(Id(), Rec, Variant(Row));
            PutFieldAsVariant(Name(), Rec, Variant("row " + std::to_string(Row)));
            PutFieldAsVariant(Memo(), Rec, Variant("memo " + std::to_string(Row)));
        }
        // Moved on only after the rows are numbered, since Row is computed from the old value.
        FHandedOut += Count;
        // Only the first Count slots become records; the rest of the block stays out of navigation
        // and counting.
        AddBlockItems(Block, Count);
        // A short block is known to be the last one. With 6 rows in blocks of 2 none is short, so
        // a fourth call is needed, which finds Count at 0 and sets the flag there.
        if (Count < BlockRows) SetFetchedAll(true);
        return true;
    }

    // The IDs in record order, checking the record numbers on the way.
    std::vector<int32_t> Ids() {
        std::vector<int32_t> Result;
        // Walking moves the cursor, so the record number is kept and set again at the end. A
        // cursor that stood on no record is not put back.
        const int64_t Current = GetRecNo();
        SetToBegin();
        // The null buffer moves the cursor without copying the record out. The walk runs to the
        // end and so fetches all blocks.
        while (GetNextRecord(nullptr)) {
            Result.push_back(GetFieldValue(Id(), GetCurrentRecord()).AsInteger());
            EXPECT_EQ(GetRecNo(), int64_t(Result.size()));
        }
        // Compared only after the walk, because the count covers just the records fetched so far.
        EXPECT_EQ(GetRecordCount(), int64_t(Result.size()));
        if (Current > 0) SetRecNo(Current);
        return Result;
    }

    String CurrentName() { return GetFieldValue(Name(), GetCurrentRecord()).AsString(); }

private:
    int32_t FHandedOut = 0;
};

} // namespace

TEST(MemDataEdit, TheEditBufferKeepsTheOldValuesUntilPosted) {
    TRowsData Data;
    ASSERT_TRUE(Data.SetRecNo(2));
    // The stored memo object is held directly, to show that SetValue writes to another object and
    // leaves this one alone. The pointer is not used after Post.
    TBlob* StoredMemo = BlobOf(Data, Data.Memo(), Data.GetCurrentRecord());
    TEditBuffer Edit(Data);
    Edit.Edit();
    Edit.SetValue(Data.Name(), Variant("changed"));
    Edit.SetValue(Data.Memo(), Variant("new memo"));
    Edit.SetValue(Data.Id(), Null());
    // Nothing stored yet; the old values stay as they were.
    EXPECT_EQ(Data.CurrentName(), "row 2");
    EXPECT_EQ(StoredMemo->AsString(), "memo 2");
    EXPECT_EQ(Edit.GetOldValue(Data.Name()).AsString(), "row 2");
    EXPECT_EQ(Edit.GetOldValue(Data.Memo()).AsString(), "memo 2");
    EXPECT_EQ(Edit.GetOldValue(Data.Id()).AsInteger(), 2);
    EXPECT_EQ(Edit.GetValue(Data.Memo()).AsString(), "new memo");
    Edit.Post();
    EXPECT_FALSE(Edit.GetActive());
    EXPECT_EQ(Data.CurrentName(), "changed");
    EXPECT_EQ(Data.GetFieldValue(Data.Memo(), Data.GetCurrentRecord()).AsString(), "new memo");
    EXPECT_TRUE(Data.GetNull(Data.Id(), Data.GetCurrentRecord()));
    // Posting an edit replaces the values in place, so the cursor stays on the same record.
    EXPECT_EQ(Data.GetRecNo(), 2);

    // A cancelled edit changes nothing.
    Edit.Edit();
    Edit.SetValue(Data.Name(), Variant("dropped"));
    Edit.Cancel();
    EXPECT_EQ(Data.CurrentName(), "changed");
    // Cancel closed the edit, and without an open one SetValue raises.
    EXPECT_THROW(Edit.SetValue(Data.Name(), Variant("x")), EDatabaseError);
}

TEST(MemDataEdit, InsertAppendAndDeleteKeepOrderAndRecordNumbers) {
    TRowsData Data;
    TEditBuffer Edit(Data);
    // Posts a new record before the current one, or after the last one if Append is true. The
    // cursor then stands on the new record.
    auto Insert = [&](int32_t Id, bool Append) {
        Edit.Insert();
        Edit.SetValue(Data.Id(), Variant(Id));
        Edit.SetValue(Data.Name(), Variant("new " + std::to_string(Id)));
        Edit.SetValue(Data.Memo(), Variant("memo of " + std::to_string(Id)));
        Edit.Post(Append);
    };
    // Before the first record, inside a fetched block, at the end.
    Insert(100, false);
    EXPECT_EQ(Data.GetRecNo(), 1);
    // The records are now 100, 1, 2, so number 3 is row 2. The new 200 goes before it and takes
    // over number 3.
    ASSERT_TRUE(Data.SetRecNo(3));
    Insert(200, false);
    EXPECT_EQ(Data.GetRecNo(), 3);
    // Appending needs the true end, so the rows not yet fetched come in first: 7 rows plus 3
    // inserted ones give number 10.
    Insert(300, true);
    EXPECT_EQ(Data.GetRecNo(), 10);
    EXPECT_EQ(Data.Ids(), (std::vector<int32_t>{100, 1, 200, 2, 3, 4, 5, 6, 7, 300}));
    EXPECT_EQ(Data.CurrentName(), "new 300");

    // Deleting the current record moves to the next one, at the end to the prior one.
    ASSERT_TRUE(Data.SetRecNo(4));
    Data.DeleteRecord(); // 2, in the middle of its block
    EXPECT_EQ(Data.CurrentName(), "row 3");
    ASSERT_TRUE(Data.SetRecNo(3));
    Data.DeleteRecord(); // 200, a record of its own block
    // SetToEnd stands behind the last record, so one step back reaches 300. No record follows it,
    // and the delete falls back to row 7.
    Data.SetToEnd();
    ASSERT_TRUE(Data.GetPriorRecord(nullptr));
    Data.DeleteRecord();
    EXPECT_EQ(Data.CurrentName(), "row 7");
    EXPECT_EQ(Data.Ids(), (std::vector<int32_t>{100, 1, 3, 4, 5, 6, 7}));
    // Deleting every record of a block frees it; navigation still sees the others.
    ASSERT_TRUE(Data.SetRecNo(4));
    const int32_t Blocks = Data.BlockCount();
    for (int i = 0; i < 3; ++i)
        Data.DeleteRecord();
    EXPECT_EQ(Data.BlockCount(), Blocks - 1);
    EXPECT_EQ(Data.CurrentName(), "row 7");
    EXPECT_EQ(Data.Ids(), (std::vector<int32_t>{100, 1, 3, 7}));
    // The cursor now stands before the first record. With no current record there is nothing to
    // delete or update, and both calls raise.
    Data.SetToBegin();
    EXPECT_THROW(Data.DeleteRecord(), EDatabaseError);
    TRecord Values(Data);
    EXPECT_THROW(Data.UpdateRecord(Values.Buf), EDatabaseError);
}

TEST(MemDataEdit, DeletingTheLastFetchedRecordFetchesTheNextOne) {
    TRowsData Data;
    // Reaching row 3 takes only the first block, which the count of 3 confirms. Deleting it leaves
    // no fetched record behind it, so row 4 must come from the next block and not row 2 from
    // before.
    ASSERT_TRUE(Data.SetRecNo(3));
    ASSERT_EQ(Data.GetRecordCount(), 3);
    Data.DeleteRecord();
    EXPECT_EQ(Data.CurrentName(), "row 4");
    EXPECT_EQ(Data.GetRecNo(), 3);
}

TEST(MemDataEdit, EveryValueIsReleasedOnceWhateverTheEdits) {
    auto* Shared = new TBlob;
    Shared->Write(0, 6, "shared");
    {
        TRowsData Data;
        TEditBuffer Edit(Data);
        ASSERT_TRUE(Data.SetRecNo(1));
        // The same object in a stored record, an edit buffer and an inserted record.
        Edit.Edit();
        // The object goes straight into the edit buffer's new record, past SetValue, so that the
        // field holds Shared itself and not a copy of its text.
        Data.PutFieldObject(Data.Memo(), Edit.GetNewRecBuf(), Shared);
        Edit.Post();
        Edit.Insert();
        Data.PutFieldObject(Data.Memo(), Edit.GetNewRecBuf(), Shared);
        Edit.Post();
        // One reference for the test, one for row 1 and one for the inserted record.
        EXPECT_EQ(Shared->RefCount(), 3);
        // An open edit keeps an old and a new copy of the record, each with its own reference: 3
        // becomes 5. The delete takes away the stored one, and Cancel both copies, which leaves
        // the test and row 1.
        Edit.Edit();
        EXPECT_EQ(Shared->RefCount(), 5);
        Data.DeleteRecord(); // under an open edit: the buffer keeps its own references
        EXPECT_EQ(Shared->RefCount(), 4);
        Edit.Cancel();
        EXPECT_EQ(Shared->RefCount(), 2);
        // A unidirectional data set only appends; the failed post keeps the buffer.
        Data.SetUniDirectional(true);
        Edit.Insert();
        Data.PutFieldObject(Data.Memo(), Edit.GetNewRecBuf(), Shared);
        // Post without Append would insert at the cursor, which is refused here. The buffer stays
        // active, so the same values can be posted again as an append.
        EXPECT_THROW(Edit.Post(), EDatabaseError);
        EXPECT_TRUE(Edit.GetActive());
        Edit.Post(true);
        EXPECT_EQ(Shared->RefCount(), 3);
    }
    EXPECT_EQ(Shared->RefCount(), 1);
    Shared->Release();
}

TEST(MemDataIndex, IndexFieldNamesParseIntoFieldsDirectionsAndCase) {
    using F = TIndexField;
    struct TCase {
        const char* Text;
        std::vector<TIndexField> Fields;
    };
    // The two flags are descending and case-sensitive, by default false and true. CIS clears the
    // second; CS and BIN leave it set. Options may come in either order and in lower case, a
    // trailing semicolon adds no field, and inside quotes a semicolon is part of the name and a
    // doubled quote stands for one.
    const TCase Cases[] = {
        {"", {}},
        {"A", {F{"A", false, true}}},
        {"A;B DESC", {F{"A", false, true}, F{"B", true, true}}},
        {" a asc ; b\tdesc\tcis ;", {F{"a", false, true}, F{"b", true, false}}},
        {"A CIS;B BIN;C CS DESC", {F{"A", false, false}, F{"B", false, true}, F{"C", true, true}}},
        {"\"My Field\" DESC;\"a;b\"\"c\"", {F{"My Field", true, true}, F{"a;b\"c", false, true}}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(TMemData::ParseIndexFieldNames(Case.Text), Case.Fields);
    }
    TRowsData Data;
    // A valid index is set first, so that after the refused texts the old names can be shown to be
    // still in place.
    Data.SetIndexFieldNames("NAME DESC");
    // In turn: an unknown option, a quote left open, text right after a closing quote, and an
    // empty quoted name.
    for (const char* Bad : {"A DOWN", "\"A", "\"A\"B", "A;\"\""}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(Data.SetIndexFieldNames(Bad), EDatabaseError);
    }
    EXPECT_EQ(Data.GetIndexFieldNames(), "NAME DESC");
    // Setting the names checks only their form. Whether the field exists is found out when the
    // records are sorted.
    Data.SetIndexFieldNames("NOSUCH");
    EXPECT_THROW(Data.SortItems(), EDatabaseError);
}

TEST(MemDataIndex, SortOrdersByTheIndexFieldsAndKeepsEqualOnesInOrder) {
    TRowsData Data;
    // Small blocks make the sort move records across block borders. Both sizes are set before the
    // first fetch.
    Data.BlockRows = 2;
    Data.TotalRows = 6;
    // Names: B, a, B, c, a, null.
    const char* Names[] = {"B", "a", "B", "c", "a", nullptr};
    Data.SetToBegin();
    for (const char* Name : Names) {
        ASSERT_TRUE(Data.GetNextRecord(nullptr));
        // Each edit is opened and posted on the current record, which leaves the cursor in place,
        // so GetNextRecord goes on to the following row.
        TEditBuffer Edit(Data);
        Edit.Edit();
        Edit.SetValue(Data.Name(), Name ? Variant(Name) : Null());
        Edit.Post();
    }
    ASSERT_TRUE(Data.SetRecNo(4)); // c
    // Without regard to case the order is null, a, B, c. Rows 2 and 5 both hold "a" and rows 1 and
    // 3 both "B", and each pair keeps its earlier order.
    Data.SetIndexFieldNames("NAME CIS");
    Data.SortItems();
    EXPECT_EQ(Data.Ids(), (std::vector<int32_t>{6, 2, 5, 1, 3, 4}));
    // The cursor follows its record through the sort: row 4 with "c" was number 4 and is now
    // number 6.
    EXPECT_EQ(Data.CurrentName(), "c");
    EXPECT_EQ(Data.GetRecNo(), 6);
    // Case counts this time, so "a" sorts above "B", and descending gives c, a, B, null. The
    // second field settles the ties: 5 before 2, and 3 before 1.
    Data.SetIndexFieldNames("NAME DESC; ID DESC");
    Data.SortItems();
    EXPECT_EQ(Data.Ids(), (std::vector<int32_t>{4, 5, 2, 3, 1, 6}));
    // Deleting and closing after a sort release every record once.
    ASSERT_TRUE(Data.SetRecNo(2));
    Data.DeleteRecord();
    EXPECT_EQ(Data.Ids(), (std::vector<int32_t>{4, 2, 3, 1, 6}));
}

TEST(MemDataBlob, AddCRConvertsLoneLineFeedsInPlaceOrIntoACopy) {
    struct TCase {
        const char* Text;
        const char* Converted;
    };
    // Only a line feed with no carriage return before it gets one. A pair that is already complete
    // and a lone carriage return stay as they are.
    const TCase Cases[] = {
        {"", ""},     {"a\nb", "a\r\nb"}, {"\n\n", "\r\n\r\n"}, {"a\r\nb\n", "a\r\nb\r\n"},
        {"\r", "\r"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        for (const bool Unicode : {false, true}) {
            auto* Blob = new TBlob(Unicode);
            // Write counts bytes, so the wide text passes twice its number of characters.
            const WideString Wide = Utf8ToWide(Case.Text);
            if (Unicode)
                Blob->Write(0, int64_t(Wide.size()) * 2, Wide.data());
            else
                Blob->Write(0, int64_t(std::strlen(Case.Text)), Case.Text);
            // The copy starts as a non-Unicode blob and must take over the kind of its source
            // along with the text.
            auto* Copy = new TBlob;
            Blob->AddCRTo(*Copy);
            EXPECT_EQ(Copy->IsUnicode(), Unicode);
            EXPECT_EQ(Copy->AsString(), Case.Converted);
            EXPECT_EQ(Blob->AsString(), Case.Text);
            // Neither writing the text nor converting into a copy marks the source as modified.
            EXPECT_FALSE(Blob->GetModified());
            Blob->AddCR();
            EXPECT_EQ(Blob->AsString(), Case.Converted);
            // AddCR sets the flag even for texts it leaves alone, such as the empty one and the
            // lone carriage return.
            EXPECT_TRUE(Blob->GetModified());
            Blob->SetModified(false);
            EXPECT_FALSE(Blob->GetModified());
            Copy->Release();
            Blob->Release();
        }
    }
}

TEST(FieldTypeMap, BaseMapAnswersBothWays) {
    const TFieldTypeMap& Map = *TFieldTypeMap::Class();
    // Class returns the same object on each call, so its address can stand for the class.
    EXPECT_EQ(TFieldTypeMap::Class(), &Map);
    struct TCase {
        uint16_t DataType;
        TFieldType FieldType;
    };
    // Pairs that map onto each other both ways.
    const TCase Pairs[] = {
        {dtString, ftString},
        {dtWideString, ftWideString},
        {dtInt8, ftShortint},
        {dtInt16, ftSmallint},
        {dtInt32, ftInteger},
        {dtInt64, ftLargeint},
        {dtUInt8, ftByte},
        {dtUInt16, ftWord},
        {dtUInt32, ftLongWord},
        {dtSingle, ftSingle},
        {dtFloat, ftFloat},
        {dtExtended, ftExtended},
        {dtCurrency, ftCurrency},
        {dtBCD, ftBCD},
        {dtFMTBCD, ftFMTBcd},
        {dtDate, ftDate},
        {dtTime, ftTime},
        {dtDateTime, ftDateTime},
        {dtSQLTimeStamp, ftTimeStamp},
        {dtSQLTimeStampOffset, ftTimeStampOffset},
        {dtBoolean, ftBoolean},
        {dtBytes, ftBytes},
        {dtVarBytes, ftVarBytes},
        {dtBlob, ftBlob},
        {dtMemo, ftMemo},
        {dtWideMemo, ftWideMemo},
        {dtGuid, ftGuid},
        {dtObject, ftADT},
        {dtArray, ftArray},
        {dtReference, ftReference},
        {dtTable, ftDataSet},
        {dtVariant, ftVariant},
    };
    for (const TCase& Pair : Pairs) {
        SCOPED_TRACE(Pair.DataType);
        EXPECT_EQ(Map.GetFieldType(Pair.DataType), Pair.FieldType);
        // A sub data type of 0 asks for the default data type of the field type.
        EXPECT_EQ(Map.GetDataType(Pair.FieldType, 0), Pair.DataType);
    }
    // The base keeps fixed-width text plain: a map that keeps it fixed overrides 5, 6,
    // ftFixedChar and ftFixedWideChar.
    EXPECT_EQ(Map.GetFieldType(dtFixedChar), ftString);
    EXPECT_EQ(Map.GetFieldType(dtFixedWideChar), ftWideString);
    EXPECT_EQ(Map.GetDataType(ftFixedChar, 0), dtString);
    EXPECT_EQ(Map.GetDataType(ftFixedWideChar, 0), dtWideString);
    // Data types kept elsewhere share a field type; the sub data type keeps them there.
    EXPECT_EQ(Map.GetFieldType(dtExtString), ftString);
    EXPECT_EQ(Map.GetFieldType(dtExtVarBytes), ftVarBytes);
    // The sub data type wins when it maps to the same field type, as dtExtString does to ftString.
    // dtInt32 does not, so the next line gets the default dtString.
    EXPECT_EQ(Map.GetDataType(ftString, dtExtString), dtExtString);
    EXPECT_EQ(Map.GetDataType(ftString, dtInt32), dtString);
    EXPECT_EQ(Map.GetDataType(ftMemo, 0), dtMemo);
    // This holds one way only: dtMemo itself maps back to ftMemo.
    EXPECT_EQ(Map.GetDataType(ftFmtMemo, 0), dtMemo);
    EXPECT_EQ(Map.GetFieldType(dtUnknown), ftUnknown);
    // Numbers that the map does not know give the unknown type and raise nothing, in both
    // directions.
    EXPECT_EQ(Map.GetFieldType(999), ftUnknown);
    EXPECT_EQ(Map.GetDataType(ftUnknown, 0), dtUnknown);
    EXPECT_EQ(Map.GetDataType(200, 0), dtUnknown);
}

namespace {

// A map class that changes one answer and keeps the others.
class TFixedTextMap : public TFieldTypeMap {
public:
    // The qualified call reaches the base version; an unqualified one would call this override
    // again without end.
    TFieldType GetFieldType(uint16_t DataType) const override {
        return DataType == dtFixedChar ? ftFixedChar : TFieldTypeMap::GetFieldType(DataType);
    }
    // Hides the base function of the same name. The static instance is made on the first call and
    // lives until the program ends, so callers may keep the pointer.
    static const TFieldTypeMap* Class() {
        static const TFixedTextMap Instance;
        return &Instance;
    }
};

} // namespace

TEST(FieldTypeMap, ADerivedMapClassOverridesThroughItsClassObject) {
    // The map is used through the base type, so the changed answer arrives by virtual dispatch.
    // The base object still gives its own answer, as the two instances are separate.
    const TFieldTypeMapClass MapClass = TFixedTextMap::Class();
    EXPECT_EQ(MapClass->GetFieldType(dtFixedChar), ftFixedChar);
    EXPECT_EQ(MapClass->GetFieldType(dtInt32), ftInteger);
    EXPECT_EQ(TFieldTypeMap::Class()->GetFieldType(dtFixedChar), ftString);
}
