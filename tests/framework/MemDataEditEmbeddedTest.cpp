// ctest-labels: embedded
// Edits of records that a Firebird record set fetched: values written through the
// column descriptors it made (text in the record and in the string heap, wide text,
// scaled numbers, time stamps, text and binary blobs), old values kept by the edit
// buffer, and records inserted, appended and deleted among fetched blocks.
#include "framework/EditBuffer.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexTimeStampTZ.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

class MemDataEditEmbeddedTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("edit.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER, NAME VARCHAR(8) CHARACTER SET UTF8, "
                    "LONGNAME VARCHAR(200) CHARACTER SET UTF8, AMOUNT NUMERIC(18,4), "
                    "STAMP TIMESTAMP, NOTE BLOB SUB_TYPE TEXT CHARACTER SET UTF8, "
                    "DATA BLOB SUB_TYPE BINARY)");
        Db->Execute("EXECUTE BLOCK AS DECLARE K INTEGER = 1; BEGIN WHILE (K <= 5) DO BEGIN "
                    "INSERT INTO T VALUES (:K, 'n' || :K, 'long ' || :K, :K * 1.5, "
                    "TIMESTAMP '2020-01-01 00:00:00', 'note ' || :K, x'00FF'); K = K + 1; "
                    "END END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }

    void SetUp() override {
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        Connection.SetCharset("UTF8");
        Connection.SetUseUnicode(GetParam());
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
        RecordSet.SetConnection(&Connection);
        RecordSet.SetTransaction(&Transaction);
        RecordSet.SetFetchRows(2);
        RecordSet.SetSQL("SELECT ID, NAME, LONGNAME, AMOUNT, STAMP, NOTE, DATA FROM T ORDER BY ID");
        RecordSet.Open();
    }
    void TearDown() override {
        RecordSet.Close();
        Transaction.Rollback();
        Connection.Disconnect();
    }

    TFieldDesc& Field(const char* Name) { return RecordSet.Fields().FieldByName(Name); }
    Variant Stored(const char* Name) {
        return RecordSet.GetFieldValue(Field(Name), RecordSet.GetCurrentRecord());
    }
    std::vector<int32_t> Ids() {
        std::vector<int32_t> Result;
        RecordSet.SetToBegin();
        while (RecordSet.GetNextRecord(nullptr))
            Result.push_back(Stored("ID").AsInteger());
        return Result;
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    TGDSRecordSet RecordSet;
};

EmbeddedDatabase* MemDataEditEmbeddedTest::Db = nullptr;

TEST_P(MemDataEditEmbeddedTest, EditedValuesReplaceTheRecordAndTheOldOnesStay) {
    const Variant Stamp = Variant::FromDateTime(EncodeDate(2024, 2, 29) + 0.5);
    struct TCase {
        const char* Column;
        Variant Value;
    };
    const TCase Cases[] = {
        {"ID", Variant(-7)},
        {"NAME", Variant("ünï€ødé")},
        {"LONGNAME", Variant(String(200, 'L'))},
        {"AMOUNT", Variant(Currency::FromRaw(-12345678))},
        {"STAMP", Stamp},
        {"NOTE", Variant("line one\nline two ✓")},
    };
    ASSERT_TRUE(RecordSet.SetRecNo(3));
    TEditBuffer Edit(RecordSet);
    Edit.Edit();
    for (const TCase& Case : Cases)
        Edit.SetValue(Field(Case.Column), Case.Value);
    Edit.SetValue(Field("DATA"), Null());
    // Beyond the column in characters (Unicode) and in bytes (UTF-8 text).
    EXPECT_THROW(Edit.SetValue(Field("NAME"), Variant(String(40, 'x'))), EDatabaseError);

    // Until the post the stored record and the old values are untouched.
    EXPECT_EQ(Stored("NAME").AsString(), "n3");
    EXPECT_EQ(Stored("NOTE").AsString(), "note 3");
    EXPECT_FALSE(RecordSet.GetNull(Field("DATA"), RecordSet.GetCurrentRecord()));
    EXPECT_EQ(Edit.GetOldValue(Field("NOTE")).AsString(), "note 3");
    EXPECT_EQ(Edit.GetOldValue(Field("LONGNAME")).AsString(), "long 3");

    Edit.Post();
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Column);
        EXPECT_TRUE(VarSameValue(Stored(Case.Column), Case.Value)) << VarToStr(Stored(Case.Column));
    }
    EXPECT_TRUE(RecordSet.GetNull(Field("DATA"), RecordSet.GetCurrentRecord()));
    // The neighbours in the same block keep their values.
    ASSERT_TRUE(RecordSet.SetRecNo(4));
    EXPECT_EQ(Stored("NOTE").AsString(), "note 4");
    EXPECT_EQ(Stored("NAME").AsString(), "n4");
}

TEST_P(MemDataEditEmbeddedTest, RecordsInsertedAndDeletedAmongFetchedBlocks) {
    TEditBuffer Edit(RecordSet);
    auto Add = [&](int32_t Id, bool Append) {
        Edit.Insert();
        Edit.SetValue(Field("ID"), Variant(Id));
        Edit.SetValue(Field("LONGNAME"), Variant("inserted " + std::to_string(Id)));
        Edit.SetValue(Field("NOTE"), Variant("note of " + std::to_string(Id)));
        Edit.Post(Append);
    };
    ASSERT_TRUE(RecordSet.SetRecNo(2));
    Add(10, false);
    Add(20, true);
    EXPECT_EQ(RecordSet.GetRecNo(), 7);
    EXPECT_EQ(Stored("NOTE").AsString(), "note of 20");
    ASSERT_TRUE(RecordSet.SetRecNo(2));
    EXPECT_EQ(Stored("NOTE").AsString(), "note of 10");
    EXPECT_TRUE(VarIsNull(Stored("DATA")));
    RecordSet.DeleteRecord();
    EXPECT_EQ(Stored("ID").AsInteger(), 2);
    ASSERT_TRUE(RecordSet.SetRecNo(1));
    RecordSet.DeleteRecord();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3, 4, 5, 20}));
    // An edit left open when the record set closes is cancelled first.
    ASSERT_TRUE(RecordSet.SetRecNo(1));
    Edit.Edit();
    Edit.Cancel();
}

// A time-zone value that a record copy shares keeps its value when the copy's field is
// set null (the record set marks the value object itself null).
TEST(MemDataEditSharedValues, NullingASharedTimeZoneValueLeavesTheOriginal) {
    TGDSRecordSet Rs;
    auto Desc = Rs.CreateFieldDesc();
    Desc->SetName("TZ");
    Desc->SetDataType(dtJexTimeStampTZ);
    Desc->SetSize(Rs.GetBufferSize(dtJexTimeStampTZ, 0));
    Desc->SetFieldNo(1);
    TFieldDesc& Field = Rs.Fields().Add(std::move(Desc));
    Rs.InitRecordSize();
    void* Original = Rs.AllocRecBuf();
    void* Copy = Rs.AllocRecBuf();
    Rs.CreateComplexFields(Original, true);
    // A value of zero bytes; its conversions would need a Firebird 4 client.
    static_cast<TJexTimeStampTZ*>(Rs.GetFieldObject(Field, Original))->AllocBuffer();
    Rs.SetNull(Field, Original, false);
    Rs.CopyRecBuf(Original, Copy);
    Rs.SetNull(Field, Copy, true);
    EXPECT_TRUE(Rs.GetNull(Field, Copy));
    EXPECT_FALSE(Rs.GetNull(Field, Original));
    Rs.FreeRecBuf(Copy);
    Rs.FreeRecBuf(Original);
}

INSTANTIATE_TEST_SUITE_P(Modes, MemDataEditEmbeddedTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "Unicode" : "Utf8";
                         });

} // namespace
} // namespace zemfa
