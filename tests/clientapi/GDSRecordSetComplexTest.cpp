// ctest-labels: embedded
// The record set's answers on complex fields: which types are objects, null flags of
// object slots, freeing shared objects, blob values as variants, sort options and the
// options the record set takes itself. Records are laid out by hand; only the sort
// options of a Firebird connection need the engine.
#include "clientapi/GDSRecordSet.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/JexArray.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexProps.h"
#include "clientapi/JexTimeStampTZ.h"
#include "framework/ZrProps.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cctype>

namespace zemfa {
namespace {

// A record set without connection whose fields are added by hand.
class GDSRecordSetComplexTest : public ::testing::Test {
protected:
    // The body of the destructor runs before the members go, so the records are given back while
    // Rs still knows their layout.
    ~GDSRecordSetComplexTest() override {
        for (void* Rec : Records)
            Rs.FreeRecBuf(Rec);
    }

    // Gives the field the slot size its type has at length 0 and the next number, counting from 1.
    // The fields have to be added before the first NewRecord, because the record layout is
    // computed only once.
    TFieldDesc& AddField(const String& Name, uint16_t DataType, uint16_t SubDataType = 0) {
        auto Desc = Rs.CreateFieldDesc();
        Desc->SetName(Name);
        Desc->SetDataType(DataType);
        Desc->SetSubDataType(SubDataType);
        Desc->SetSize(Rs.GetBufferSize(DataType, 0));
        Desc->SetFieldNo(Rs.Fields().Count() + 1);
        return Rs.Fields().Add(std::move(Desc));
    }

    // A record with the value objects of its complex fields (or none).
    void* NewRecord(bool WithObjects = true) {
        // A size of 0 means that no layout exists yet. Later records reuse the first layout; a
        // field added after this point would have no place in it.
        if (Rs.GetRecordSize() == 0) Rs.InitRecordSize();
        void* Rec = Rs.AllocRecBuf();
        Records.push_back(Rec);
        if (WithObjects) Rs.CreateComplexFields(Rec, true);
        return Rec;
    }

    // Returns the object a slot names without taking a reference, so it stays valid only as long
    // as a record holds it.
    TSharedObject* Object(const TFieldDesc& Field, const void* Rec) {
        return TSharedObject::FromHandle(ReadSlotPtr(Rs.GetFieldSlot(Field, Rec)));
    }

    TGDSRecordSet Rs;
    std::vector<void*> Records;
};

TEST_F(GDSRecordSetComplexTest, LayoutAnswers) {
    // Ten bytes of variable data take 13 in the record, so a slot can be larger than the length
    // asked for. A type of fixed size has its size even when the length is 0.
    EXPECT_EQ(Rs.GetBufferSize(dtVarBytes, 10), 13);
    EXPECT_EQ(Rs.GetBufferSize(dtInt32, 0), 4);
    struct TCase {
        uint16_t DataType;
        bool Object;
        bool Shared;
    };
    // Arrays answer only to the first question, blobs, memos and time zone values only to the
    // second. dtObject answers to neither, and the last row is the number just past
    // dtJexTimeStampTZ, which must not be caught by a range test.
    const TCase Cases[] = {
        {dtInt32, false, false},
        {dtObject, false, false},
        {dtJexArray, true, false},
        {dtBlob, false, true},
        {dtMemo, false, true},
        {dtWideMemo, false, true},
        {dtJexTimeTZEx, false, true},
        {dtJexTimeStampTZEx, false, true},
        {dtJexTimeTZ, false, true},
        {dtJexTimeStampTZ, false, true},
        {dtJexTimeStampTZ + 1, false, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.DataType);
        EXPECT_EQ(Rs.IsObjectDataType(Case.DataType), Case.Object);
        EXPECT_EQ(Rs.IsSharedObjectDataType(Case.DataType), Case.Shared);
    }
}

TEST_F(GDSRecordSetComplexTest, ObjectSlotsWithoutHandleReadAsNull) {
    for (const uint16_t DataType : {dtJexArray, dtJexTimeStampTZ, dtJexTimeTZEx}) {
        SCOPED_TRACE(DataType);
        TGDSRecordSet Fresh;
        auto Desc = Fresh.CreateFieldDesc();
        Desc->SetDataType(DataType);
        Desc->SetSize(Fresh.GetBufferSize(DataType, 0));
        Desc->SetFieldNo(1);
        TFieldDesc& Field = Fresh.Fields().Add(std::move(Desc));
        Fresh.InitRecordSize();
        // CreateComplexFields is left out on purpose, which leaves the slot of the new record
        // without a handle.
        void* Rec = Fresh.AllocRecBuf();
        // The indicator says not null; the missing handle decides.
        Fresh.SetNull(Field, Rec, false);
        EXPECT_TRUE(Fresh.GetNull(Field, Rec));
        Fresh.FreeRecBuf(Rec);
    }
}

TEST_F(GDSRecordSetComplexTest, AnArrayReadsNullUntilItHasAnId) {
    TFieldDesc& V = AddField("V", dtJexArray);
    void* Rec = NewRecord();
    auto* Array = dynamic_cast<TCustomJexArray*>(Object(V, Rec));
    ASSERT_NE(Array, nullptr);
    EXPECT_TRUE(Rs.GetNull(V, Rec));
    // No null indicator is touched here: the id in the array object alone turns the answer from
    // null to not null.
    Array->SetArrayID(42);
    EXPECT_FALSE(Rs.GetNull(V, Rec));
}

TEST_F(GDSRecordSetComplexTest, FreeingTheLastReferenceNilsTheSlotAndOneOfTwoLeavesIt) {
    for (const uint16_t DataType : {dtJexArray, dtJexTimeStampTZ}) {
        SCOPED_TRACE(DataType);
        TGDSRecordSet Fresh;
        auto Desc = Fresh.CreateFieldDesc();
        Desc->SetDataType(DataType);
        Desc->SetSize(Fresh.GetBufferSize(DataType, 0));
        Desc->SetFieldNo(1);
        TFieldDesc& Field = Fresh.Fields().Add(std::move(Desc));
        Fresh.InitRecordSize();
        void* First = Fresh.AllocRecBuf();
        Fresh.CreateComplexFields(First, true);
        TSharedObject* Shared =
            TSharedObject::FromHandle(ReadSlotPtr(Fresh.GetFieldSlot(Field, First)));
        ASSERT_NE(Shared, nullptr);
        void* Second = Fresh.AllocRecBuf();
        // Copying a record copies the handle and counts one more reference, so both slots now name
        // the same object.
        Fresh.CopyRecBuf(First, Second);
        ASSERT_EQ(Shared->RefCount(), 2);

        // The count falls from 2 to 1 and the object lives on, so the slot keeps its handle.
        // Freeing the first record then takes the count to 0, and only that slot is set to nil.
        // Second is left with an address it must not free again.
        Fresh.FreeComplexFields(Second, true);
        EXPECT_EQ(ReadSlotPtr(Fresh.GetFieldSlot(Field, Second)), Shared);
        EXPECT_EQ(ReadSlotPtr(Fresh.GetFieldSlot(Field, First)), Shared);
        EXPECT_EQ(Shared->RefCount(), 1);

        Fresh.FreeComplexFields(First, true);
        EXPECT_EQ(ReadSlotPtr(Fresh.GetFieldSlot(Field, First)), nullptr);
        // Second's slot still names the gone object: its buffer goes without freeing.
        WriteSlotPtr(Fresh.GetFieldSlot(Field, Second), nullptr);
        // By now both slots are nil, so giving the buffers back releases no object a second time.
        Fresh.FreeRecBuf(Second);
        Fresh.FreeRecBuf(First);
    }
}

TEST_F(GDSRecordSetComplexTest, SettingABlobToNullClearsIt) {
    TFieldDesc& Binary = AddField("B", dtBlob, dtBlob);
    TFieldDesc& Memo = AddField("M", dtMemo, dtString); // a memo made from a text column
    void* Rec = NewRecord();
    for (TFieldDesc* Field : {&Binary, &Memo}) {
        SCOPED_TRACE(Field->GetName());
        auto* Blob = static_cast<TBlob*>(Object(*Field, Rec));
        ASSERT_NE(Blob, nullptr);
        // The content is written directly into the object; the indicator in the record is then
        // cleared separately, so that the blob starts out as not null.
        Blob->Write(0, 3, "abc");
        Rs.SetNull(*Field, Rec, false);
        EXPECT_FALSE(Rs.GetNull(*Field, Rec));
        Rs.SetNull(*Field, Rec, true);
        EXPECT_TRUE(Rs.GetNull(*Field, Rec));
        EXPECT_EQ(Blob->GetSize(), 0);
        EXPECT_EQ(Object(*Field, Rec), Blob); // cleared, not replaced
    }
}

// Two things have to say not null before the field does: the value's own flag and the indicator in
// the record. Setting the field to null releases the buffer but leaves the object in its slot, so
// pointers to it stay usable.
TEST_F(GDSRecordSetComplexTest, SettingATimeZoneValueToNullDropsItsBufferButKeepsTheObject) {
    TFieldDesc& Field = AddField("TZ", dtJexTimeStampTZ);
    void* Rec = NewRecord();
    auto* Value = dynamic_cast<TJexTimeStampTZ*>(Object(Field, Rec));
    ASSERT_NE(Value, nullptr);
    Value->SetIsNull(false);
    Rs.SetNull(Field, Rec, false);
    EXPECT_FALSE(Rs.GetNull(Field, Rec));
    Rs.SetNull(Field, Rec, true);
    EXPECT_TRUE(Rs.GetNull(Field, Rec));
    EXPECT_EQ(Value->GetBuffer(), nullptr);
    EXPECT_EQ(Object(Field, Rec), Value);
}

TEST_F(GDSRecordSetComplexTest, BinaryBlobsReadAsBytesAndMemosAsText) {
    TFieldDesc& Binary = AddField("B", dtBlob, dtBlob);
    TFieldDesc& Wide = AddField("W", dtWideMemo, dtWideMemo);
    TFieldDesc& WideText = AddField("WT", dtWideMemo, dtWideString);
    void* Rec = NewRecord();
    // Three bytes that also happen to be valid UTF-8. The binary field must return them one by one
    // and not as two characters.
    static_cast<TBlob*>(Object(Binary, Rec))->Write(0, 3, "a\xC3\xA9");
    const WideString Text = u"h\u00e9";
    for (TFieldDesc* Field : {&Wide, &WideText}) {
        auto* Blob = static_cast<TBlob*>(Object(*Field, Rec));
        // A memo of a text column is Unicode only on a Unicode connection.
        Blob->SetIsUnicode(true);
        // The length is in bytes: two UTF-16 units make 4.
        Blob->Write(0, int64_t(Text.size() * 2), Text.data());
    }
    struct TCase {
        TFieldDesc* Field;
        TVarType Type;
        String Utf8;
    };
    Rs.SetNull(Binary, Rec, false);
    const Variant Bytes = Rs.GetFieldValue(Binary, Rec);
    EXPECT_EQ(Bytes.VarType(), varArray | varByte);
    EXPECT_EQ(VarToBytes(Bytes), (TBytes{'a', 0xC3, 0xA9}));
    // Both fields are wide memos with the same content. The sub type decides the variant: its own
    // memo type gives varUString, a text column's type gives varOleStr.
    const TCase Cases[] = {
        {&Wide, varUString, "h\xC3\xA9"},
        {&WideText, varOleStr, "h\xC3\xA9"}, // the framework's answer
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Field->GetName());
        Rs.SetNull(*Case.Field, Rec, false);
        const Variant Value = Rs.GetFieldValue(*Case.Field, Rec);
        EXPECT_EQ(Value.VarType(), Case.Type);
        EXPECT_EQ(Value.AsString(), Case.Utf8);
    }
    // A slot without blob reads as null.
    Variant Value;
    const void* Nil = nullptr;
    // A slot is passed by its address, so the address of a nil pointer is an empty blob slot. The
    // answer must be a null variant, not an empty byte array.
    Rs.GetDataAsVariant(&Nil, 0, dtBlob, dtBlob, false, false, Value, false);
    EXPECT_TRUE(Value.IsNull());
}

TEST_F(GDSRecordSetComplexTest, ThePropertyTableRoundTrips) {
    const int32_t Ids[] = {pidFieldsAsString,      pidAutoClose,          pidQueryRowsAffected,
                           pidDeferredBlobRead,    pidComplexArrayFields, pidDeferredArrayRead,
                           pidBooleanDomainFields, pidSetDomainNames};
    // Each option is set to true and then to false, so a default value cannot satisfy both rounds.
    // After the loop the options are off, which the check on pidAutoClose below relies on.
    for (const bool Flag : {true, false}) {
        for (const int32_t Id : Ids) {
            SCOPED_TRACE(Id);
            EXPECT_TRUE(Rs.SetProp(Id, Variant(Flag)));
            Variant Value;
            ASSERT_TRUE(Rs.GetProp(Id, Value));
            EXPECT_EQ(Value.AsBoolean(), Flag);
        }
    }
    EXPECT_FALSE(Rs.NeedUnPrepareAfterFetch());
    Rs.SetProp(pidAutoClose, Variant(true));
    EXPECT_TRUE(Rs.NeedUnPrepareAfterFetch());

    // The cursor name is the command's: "A" and hexadecimal digits; setting it is taken
    // and changes nothing.
    Variant Cursor;
    ASSERT_TRUE(Rs.GetProp(pidCursorName, Cursor));
    const String Name = Cursor.AsString();
    ASSERT_GT(Name.size(), 1u);
    EXPECT_EQ(Name[0], 'A');
    for (size_t i = 1; i < Name.size(); ++i)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(Name[i]))) << Name;
    EXPECT_EQ(Name, Rs.GetGDSCommand()->GetCursor());
    // The call returns true although the name stays as it was, so the result says only that the id
    // is known.
    EXPECT_TRUE(Rs.SetProp(pidCursorName, Variant(String("OTHER"))));
    ASSERT_TRUE(Rs.GetProp(pidCursorName, Cursor));
    EXPECT_EQ(Cursor.AsString(), Name);

    // An id nobody knows.
    Variant Unknown;
    EXPECT_FALSE(Rs.SetProp(999999, Variant(true)));
    EXPECT_FALSE(Rs.GetProp(999999, Unknown));
}

// Without a connection the record set knows no Firebird server: the null order of an
// ascending sort is inverted.
TEST_F(GDSRecordSetComplexTest, SortOptionsWithoutAFirebirdServer) {
    struct TCase {
        bool Descending;
        bool CaseSensitive;
        TCompareOptions Expected;
    };
    // The two settings act independently. An ascending sort adds coInvertNullOrder, a descending
    // one does not, and a column that ignores case adds coCaseInsensitive in either direction.
    const TCase Cases[] = {
        {false, true, CompareOptionBit(coInvertNullOrder)},
        {true, true, 0},
        {false, false,
         TCompareOptions(CompareOptionBit(coInvertNullOrder) |
                         CompareOptionBit(coCaseInsensitive))},
        {true, false, CompareOptionBit(coCaseInsensitive)},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Descending << Case.CaseSensitive);
        TSortColumn Column;
        Column.DescendingOrder = Case.Descending;
        Column.CaseSensitive = Case.CaseSensitive;
        EXPECT_EQ(Rs.GetSortOptions(Column), Case.Expected);
    }
    EXPECT_EQ(CompareOptionBit(coInvertNullOrder), 16);
}

TEST(GDSRecordSetComplexEngine, SortOptionsOnFirebird3KeepTheNullOrder) {
    test::EmbeddedDatabase Db("sort.fdb");
    TGDSConnection Connection;
    Connection.SetUsername("SYSDBA");
    Connection.SetDatabase(Db.Path());
    Connection.Connect("");
    {
        // The inner block ends the record set before the connection it points to is closed.
        TGDSRecordSet Rs;
        Rs.SetConnection(&Connection);
        // A sort column is ascending and case-sensitive by default; otherwise the expected 0 would
        // contain coCaseInsensitive. Compared with the table above, the connected server removes
        // coInvertNullOrder from the ascending case.
        TSortColumn Ascending;
        EXPECT_EQ(Rs.GetSortOptions(Ascending), 0);
        TSortColumn Descending;
        Descending.DescendingOrder = true;
        EXPECT_EQ(Rs.GetSortOptions(Descending), 0);
    }
    Connection.Disconnect();
}

} // namespace
} // namespace zemfa
