// ctest-labels: embedded
// The query component on the embedded engine and a table's keys: primary-key columns
// read from the server for any table name, the default order handed to providers, and
// the blob and array values of the current record through accessors, fields (also one
// field per array element) and blob streams, stored and read back by SQL.
#include "components/JexDataSet.h"

#include "components/Jex.h"
#include "rtl/Classes.h"
#include "rtl/DBFields.h"
#include "rtl/DateUtils.h"
#include "rtl/ScopeGuard.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// The longest names Firebird 3 takes are 31 bytes: ten three-byte characters and one more.
const String WideTable = "表表表表表表表表表表T";
const String WideColumn = "列列列列列列列列列列C";

class JexDataSetKeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("keys.fdb");
        Db->Execute("CREATE TABLE \"" + WideTable + "\" (ID INTEGER NOT NULL, \"" + WideColumn +
                    "\" INTEGER NOT NULL, PRIMARY KEY (\"" + WideColumn + "\", ID))");
        Db->Execute("CREATE TABLE \"O'Neil \"\"q\"\" t\" (A INTEGER NOT NULL, "
                    "\"B b\" INTEGER NOT NULL, PRIMARY KEY (\"B b\", A))");
        Db->Execute("CREATE TABLE \"Mixed\" (M INTEGER NOT NULL PRIMARY KEY)");
        Db->Execute("CREATE TABLE MIXED (U INTEGER NOT NULL PRIMARY KEY)");
        Db->Execute("CREATE TABLE NOKEY (ID INTEGER, NAME VARCHAR(10))");
        Db->Execute("CREATE TABLE V (ID INTEGER NOT NULL PRIMARY KEY, "
                    "TXT BLOB SUB_TYPE TEXT CHARACTER SET UTF8, BIN BLOB SUB_TYPE BINARY, "
                    "ARR INTEGER[1:3], NAME VARCHAR(10))");
        Db->Execute("CREATE TABLE ARRS (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER[1:3], "
                    "M SMALLINT[0:1, 2:3])");
        Db->Execute("CREATE TABLE TYPED (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT[1:2], "
                    "L BIGINT[1:2], D DOUBLE PRECISION[1:2], N NUMERIC(9,2)[1:2], "
                    "DT DATE[1:2], TM TIME[1:2], TS TIMESTAMP[1:2], V VARCHAR(5)[1:2])");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM V");
        Db->Execute("INSERT INTO V (ID, TXT, BIN, NAME) VALUES (1, 'a' || ASCII_CHAR(10) || "
                    "'b' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'c', x'00FF0A10', 'one')");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        Query = test::QueryOn(*Connection);
    }
    void TearDown() override {
        Query.reset();
        Connection.reset();
    }
    void OpenV() {
        Query->SetText("SELECT ID, TXT, BIN, ARR, NAME FROM V ORDER BY ID");
        Query->Open();
    }
    static String ReadAll(TStream& Stream) {
        String Text(size_t(Stream.Size()), '\0');
        Text.resize(size_t(Stream.Read(Text.data(), int64_t(Text.size()))));
        return Text;
    }
    static std::string Value(const std::string& Sql) {
        return Db->QueryValue(Sql).value_or("<null>");
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
};

EmbeddedDatabase* JexDataSetKeysTest::Db = nullptr;

// ---- Keys ----

TEST_F(JexDataSetKeysTest, KeyFieldsComeInKeyOrderForAnyTableName) {
    struct TCase {
        String Table;
        String Expected;
    };
    const TCase Cases[] = {
        {"\"" + WideTable + "\"", " " + WideColumn + " ID"},
        {"  \"O'Neil \"\"q\"\" t\" ", " B b A"},
        // A plain name is the server's upper-case one; a quoted one is taken as written.
        {"mixed", " U"},
        {"\"Mixed\"", " M"},
        {"NOKEY", ""},
        // Names are values, never SQL.
        {"X' OR 1 = 1 OR 'X", ""},
        {"V') OR ('1' = '1", ""},
    };
    // The closed connection is connected for the query.
    EXPECT_EQ(Query->QueryKeyFields("v"), " ID");
    EXPECT_TRUE(Connection->Connected());
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Table);
        TStringList List;
        List.Add("kept");
        EXPECT_EQ(Query->QueryKeyFields(Case.Table, &List), Case.Expected);
        String Joined;
        for (int32_t I = 0; I < List.Count(); ++I)
            Joined += " " + List[I];
        EXPECT_EQ(Joined, " kept" + Case.Expected);
    }
    // The application's transaction was left alone.
    EXPECT_FALSE(Connection->DefaultTransaction()->GetActive());
    // Names come as UTF-16 on a Unicode connection.
    Connection->Disconnect();
    Connection->Options().SetUseUnicode(true);
    EXPECT_EQ(Query->QueryKeyFields("\"" + WideTable + "\""), " " + WideColumn + " ID");
}

TEST_F(JexDataSetKeysTest, DialectDecidesHowAPlainNameIsFolded) {
    struct TCase {
        int32_t Dialect;
        const char* Table;
        const char* Expected;
    };
    const TCase Cases[] = {
        {3, "Mixed", " U"},     {3, "\"Mixed\"", " M"}, {1, "Mixed", " U"},
        {1, "\"Mixed\"", " U"}, {2, "Mixed", " M"},     {2, "\"Mixed\"", " M"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Dialect) + Case.Table);
        Connection->Disconnect();
        Connection->SetSQLDialect(Case.Dialect);
        EXPECT_EQ(Query->QueryKeyFields(Case.Table), Case.Expected);
    }
}

TEST_F(JexDataSetKeysTest, KeyQueryWithoutAConnectionRaisesAndTheDatasetStaysUsable) {
    Query->SetConnection(nullptr);
    {
        SetUseDefConnection(false);
        const TScopeGuard Restore([] { SetUseDefConnection(true); });
        EXPECT_THROW(Query->QueryKeyFields("V"), EDatabaseError);
    }
    Query->SetConnection(Connection.get());
    EXPECT_EQ(Query->QueryKeyFields("V"), " ID");
}

TEST_F(JexDataSetKeysTest, DefaultOrderFollowsTheLocalIndexElseTheOrderBy) {
    Query->SetText("SELECT ID, NAME, TXT FROM V ORDER BY V.\"NAME\" DESC NULLS LAST, 1, "
                   "UPPER(NAME), ID");
    // Without KeyFields the framework's answer: none.
    EXPECT_EQ(Query->PSGetDefaultOrder(), nullptr);
    Query->SetKeyFields("ID");
    Query->Open();
    std::unique_ptr<TIndexDef> Order = Query->PSGetDefaultOrder();
    ASSERT_NE(Order, nullptr);
    // The expression ends what the order can say.
    EXPECT_EQ(Order->Fields(), "NAME;ID");
    EXPECT_EQ(Order->DescFields(), "NAME");
    Query->Close();
    Query->SetIndexFieldNames("NAME DESC; ID");
    Order = Query->PSGetDefaultOrder();
    EXPECT_TRUE(Query->Active());
    ASSERT_NE(Order, nullptr);
    EXPECT_EQ(Order->Fields(), "NAME;ID");
    EXPECT_EQ(Order->DescFields(), "NAME");
    Query->Close();
    Query->SetIndexFieldNames("");
    Query->SetText("SELECT ID, NAME FROM V ORDER BY ID + 1");
    EXPECT_EQ(Query->PSGetDefaultOrder(), nullptr);
}

// ---- Values of the current record ----

TEST_F(JexDataSetKeysTest, BlobsAreReadThroughAccessorFieldsAndStreams) {
    OpenV();
    TJexBlob* Text = Query->GetBlob("TXT");
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(Text->AsString(), "a\nb\r\nc");
    EXPECT_EQ(Query->FieldByName("TXT")->AsString(), "a\nb\r\nc");
    ASSERT_NE(Query->GetBlob("BIN"), nullptr);
    EXPECT_EQ(Query->GetBlob("BIN")->AsString(), String("\x00\xFF\n\x10", 4));
    std::unique_ptr<TStream> Stream = Query->CreateBlobStream(Query->FieldByName("BIN"), bmRead);
    EXPECT_EQ(ReadAll(*Stream), String("\x00\xFF\n\x10", 4));
    // Columns of another kind, and names of none.
    EXPECT_THROW(Query->GetBlob("NAME"), EDatabaseError);
    EXPECT_THROW(Query->GetArray("TXT"), EDatabaseError);
    EXPECT_THROW(Query->GetTimeStampTZ("ID"), EDatabaseError);
    EXPECT_THROW(Query->GetBlob("NO_SUCH"), EDatabaseError);
}

TEST_F(JexDataSetKeysTest, BlobsWrittenThroughTheRecordReachTheTable) {
    OpenV();
    Query->Edit();
    {
        std::unique_ptr<TStream> Stream =
            Query->CreateBlobStream(Query->FieldByName("BIN"), bmWrite);
        Stream->Write("\x01\x00\x02", 3);
    }
    Query->FieldByName("TXT")->SetAsString("ä\nö");
    Query->Post();
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Value("SELECT IIF(CAST(BIN AS VARCHAR(8) CHARACTER SET OCTETS) = x'010002', "
                    "'same', 'diff') FROM V WHERE ID = 1"),
              "same");
    EXPECT_EQ(Value("SELECT TXT FROM V WHERE ID = 1"), "ä\nö");
    Query->Close();
    Query->Open();
    EXPECT_EQ(Query->GetBlob("TXT")->AsString(), "ä\nö");
    EXPECT_EQ(Query->FieldByName("BIN")->AsString(), String("\x01\x00\x02", 3));
}

TEST_F(JexDataSetKeysTest, BlobParametersComeFromTheApplicationInPieces) {
    String Data(100000, '\0');
    for (size_t I = 0; I < Data.size(); ++I)
        Data[I] = char(I * 7 % 251);
    size_t Offset = 0;
    int32_t Calls = 0;
    TJexParam* Asked = nullptr;
    Query->Options().SetStreamedBlobs(true);
    Query->SetOnGetBlobData(
        [&](TJexParam* Param, void*& Out, uint16_t& Size, TJexBlobMode& WriteMode) {
            Asked = Param;
            ++Calls;
            WriteMode = bmStream;
            const size_t Piece = std::min<size_t>(30000, Data.size() - Offset);
            Out = Piece > 0 ? Data.data() + Offset : nullptr;
            Size = uint16_t(Piece);
            Offset += Piece;
        });
    Query->SetText("UPDATE V SET BIN = :B WHERE ID = 1");
    // The value is the handler's: the parameter itself is null.
    Query->ParamByName("B")->SetDataType(ftBlob);
    Query->ParamByName("B")->Clear();
    Query->ParamByName("B")->SetBound(true);
    Query->Execute();
    EXPECT_EQ(Asked, Query->ParamByName("B"));
    EXPECT_EQ(Calls, 5);
    EXPECT_EQ(Value("SELECT OCTET_LENGTH(BIN) FROM V"), "100000");
    EXPECT_EQ(Value("SELECT ASCII_VAL(SUBSTRING(BIN FROM 99999 FOR 1)) FROM V"),
              std::to_string(99998 * 7 % 251));
    // Without a handler the parameter's own value goes in.
    Query->SetOnGetBlobData(nullptr);
    Query->ParamByName("B")->SetAsBlob(TBytes{'o', 'k'});
    Query->Execute();
    EXPECT_EQ(Calls, 5);
    EXPECT_EQ(Value("SELECT CAST(BIN AS VARCHAR(8)) FROM V"), "ok");
}

TEST_F(JexDataSetKeysTest, ArraysAreReadThroughAccessorAndField) {
    auto Insert = test::QueryOn(*Connection);
    Insert->SetText("UPDATE V SET ARR = :A WHERE ID = 1");
    // The array is described from the server.
    Connection->Connect();
    Connection->DefaultTransaction()->StartTransaction();
    TCustomJexArray* Stored = Insert->ParamByName("A")->AsArray();
    ASSERT_NE(Stored, nullptr);
    Stored->SetTableName("V");
    Stored->SetColumnName("ARR");
    Stored->GetArrayInfo();
    Stored->SetCached(true);
    for (int32_t I = 1; I <= 3; ++I)
        Stored->SetItemValue(std::vector<int32_t>{I}, Variant(int32_t(I * 7)));
    Insert->Execute();
    Connection->DefaultTransaction()->Commit();
    ASSERT_EQ(Value("SELECT ARR[1] || ',' || ARR[2] || ',' || ARR[3] FROM V"), "7,14,21");
    // The whole array as one field.
    Query->Options().SetComplexArrayFields(false);
    OpenV();
    TCustomJexArray* Array = Query->GetArray("ARR");
    ASSERT_NE(Array, nullptr);
    auto* Field = dynamic_cast<TJexArrayField*>(Query->FieldByName("ARR"));
    ASSERT_NE(Field, nullptr);
    EXPECT_EQ(Field->AsArray(), Array);
    for (int32_t I = 1; I <= 3; ++I)
        EXPECT_EQ(Array->GetItemValue(std::vector<int32_t>{I}).AsInteger(), I * 7);
    // An edit changes the edited record's own value: a cancel brings the old one back,
    // a post stores the new one.
    Query->Edit();
    Query->GetArray("ARR")->SetItemValue(std::vector<int32_t>{1}, Variant(int32_t(1)));
    Query->Cancel();
    EXPECT_EQ(Query->GetArray("ARR")->GetItemValue(std::vector<int32_t>{1}).AsInteger(), 7);
    Query->Edit();
    Query->GetArray("ARR")->SetItemValue(std::vector<int32_t>{2}, Variant(int32_t(2)));
    Query->Post();
    Query->Edit();
    Field->SetAsString("{3}");
    Query->Post();
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Value("SELECT ARR[1] || ',' || ARR[2] || ',' || ARR[3] FROM V"), "3,2,21");
}

// ---- Arrays as object fields ----

// The child fields' names, each after a blank.
String ChildNames(const TObjectField& Field) {
    String Names;
    for (int32_t I = 0; I < Field.FieldCount(); ++I)
        Names += " " + Field.Fields()[I]->FieldName();
    return Names;
}

TObjectField& ObjectField(TDataSet& DataSet, const String& Name) {
    auto* Field = dynamic_cast<TObjectField*>(DataSet.FieldByName(Name));
    if (Field == nullptr) throw Exception("not an object field: " + Name);
    return *Field;
}

// An element below an element (M[1, 2] under M[1]) is named by its own name, not by
// its parents' path.
TEST_F(JexDataSetKeysTest, ElementFieldsAreFoundByTheirOwnFullName) {
    Query->Options().SetComplexArrayFields(true);
    Query->SetText("SELECT ID, M FROM ARRS");
    Query->Open();
    auto& Row = static_cast<TObjectField&>(*ObjectField(*Query, "M").Fields()[1]);
    EXPECT_EQ(Row.Fields()[0]->FullName(), "M[1, 2]");
    EXPECT_EQ(Row.FullName(), "M[1]");
    EXPECT_EQ(Query->FieldByName("ID")->FullName(), "ID");
}

TEST_F(JexDataSetKeysTest, ArrayColumnsBecomeOneFieldPerElementWhenAsked) {
    Db->Execute("DELETE FROM ARRS");
    Db->Execute("INSERT INTO ARRS (ID) VALUES (2)");
    Query->Options().SetComplexArrayFields(true);
    Query->SetText("SELECT ID, A, M FROM ARRS ORDER BY ID");
    Query->Open();
    TObjectField& A = ObjectField(*Query, "A");
    TObjectField& M = ObjectField(*Query, "M");
    EXPECT_EQ(A.DataType(), ftADT);
    EXPECT_EQ(ChildNames(A), " A[1] A[2] A[3]");
    EXPECT_EQ(ChildNames(M), " M[0] M[1]");
    EXPECT_EQ(ChildNames(static_cast<TObjectField&>(*M.Fields()[1])), " M[1, 2] M[1, 3]");
    EXPECT_EQ(Query->FieldDefs()[1]->ChildDefs()[0]->Attributes() & faUnNamed, faUnNamed);
    // A null array: every element reads null.
    EXPECT_TRUE(A.IsNull());
    EXPECT_TRUE(A.Fields()[0]->IsNull());
    EXPECT_TRUE(M.IsNull());

    // A new row written element by element: one statement stores both arrays.
    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(1);
    for (int32_t K = 0; K < 3; ++K)
        A.Fields()[K]->SetAsInteger((K + 1) * 7);
    for (int32_t I = 0; I < 2; ++I) {
        auto& Row = static_cast<TObjectField&>(*M.Fields()[I]);
        for (int32_t J = 0; J < 2; ++J)
            Row.Fields()[J]->SetAsInteger(int32_t(10 * I + J + 2));
    }
    Query->Post();
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Value("SELECT A[1] || ',' || A[2] || ',' || A[3] FROM ARRS WHERE ID = 1"), "7,14,21");
    EXPECT_EQ(Value("SELECT M[0, 2] || ',' || M[0, 3] || ',' || M[1, 2] || ',' || M[1, 3] "
                    "FROM ARRS WHERE ID = 1"),
              "2,3,12,13");

    // Read back: each child holds what SELECT A[k] says.
    Query->Close();
    Query->Open();
    TObjectField& A2 = ObjectField(*Query, "A");
    TObjectField& M2 = ObjectField(*Query, "M");
    for (int32_t K = 1; K <= 3; ++K)
        EXPECT_EQ(A2.Fields()[K - 1]->AsString(),
                  Value("SELECT A[" + std::to_string(K) + "] FROM ARRS WHERE ID = 1"));
    EXPECT_EQ(static_cast<TObjectField&>(*M2.Fields()[1]).Fields()[0]->AsInteger(), 12);
    // Element fields are found by name too.
    EXPECT_EQ(Query->FieldByName("A[2]"), A2.Fields()[1]);
    EXPECT_EQ(Query->FieldByName("M[1, 3]")->AsInteger(), 13);

    // A change marks the record; a cancel brings the old element back.
    TField* Second = A2.Fields()[1];
    Query->Edit();
    Second->SetAsInteger(100);
    EXPECT_TRUE(Query->Modified());
    EXPECT_EQ(Second->AsInteger(), 100);
    EXPECT_EQ(Second->OldValue().AsInteger(), 14);
    Query->Cancel();
    EXPECT_EQ(Second->AsInteger(), 14);
    // A post stores the one change.
    Query->Edit();
    Second->SetAsVariant(Variant(int32_t(100)));
    Query->Post();
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Value("SELECT A[1] || ',' || A[2] || ',' || A[3] FROM ARRS WHERE ID = 1"),
              "7,100,21");
    EXPECT_EQ(Second->AsInteger(), 100);

    // The null array of the next row gets a value from one element.
    Query->Next();
    EXPECT_TRUE(A2.IsNull());
    Query->Edit();
    A2.Fields()[2]->SetAsInteger(5);
    // An element has no null of its own.
    EXPECT_THROW(A2.Fields()[0]->Clear(), EDatabaseError);
    // Posted in a transaction of its own, committed at once.
    Query->Post();
    EXPECT_FALSE(Connection->DefaultTransaction()->GetActive());
    EXPECT_EQ(Value("SELECT A[3] FROM ARRS WHERE ID = 2"), "5");
    EXPECT_EQ(Value("SELECT IIF(M IS NULL, 'null', 'set') FROM ARRS WHERE ID = 2"), "null");

    // Without the option the column is the array value field.
    Query->Close();
    Query->Options().SetComplexArrayFields(false);
    Query->Open();
    EXPECT_NE(dynamic_cast<TJexArrayField*>(Query->FieldByName("A")), nullptr);
    EXPECT_EQ(Query->GetArray("A")->GetItemValue(std::vector<int32_t>{2}).AsInteger(), 100);
}

TEST_F(JexDataSetKeysTest, ElementFieldsOfEachElementTypeReachTheTable) {
    struct TCase {
        const char* Column;
        Variant Value;
        const char* Literal;
    };
    const TCase Cases[] = {
        {"S", Variant(int16_t(-7)), "-7"},
        {"L", Variant(int64_t(9000000000)), "9000000000"},
        {"D", Variant(2.5), "2.5"},
        {"N", Variant(String("12.34")), "12.34"},
        {"DT", VarFromDateTime(EncodeDate(2021, 7, 15)), "DATE '2021-07-15'"},
        {"TM", VarFromDateTime(EncodeTime(3, 4, 5, 0)), "TIME '03:04:05'"},
        {"TS", VarFromDateTime(EncodeDate(2021, 7, 15) + EncodeTime(3, 4, 5, 0)),
         "TIMESTAMP '2021-07-15 03:04:05'"},
        {"V", Variant(String("abc")), "'abc'"},
    };
    Db->Execute("DELETE FROM TYPED");
    Query->Options().SetComplexArrayFields(true);
    Query->SetText("SELECT * FROM TYPED");
    Query->Open();
    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(1);
    std::vector<String> Written;
    for (const TCase& Case : Cases) {
        TField* Element = Query->FieldByName(String(Case.Column) + "[1]");
        Element->SetAsVariant(Case.Value);
        Written.push_back(Element->AsString());
    }
    Query->Post();
    Connection->DefaultTransaction()->Commit();
    Query->Close();
    Query->Open();
    for (size_t I = 0; I < std::size(Cases); ++I) {
        const TCase& Case = Cases[I];
        SCOPED_TRACE(Case.Column);
        const std::string Column = Case.Column;
        EXPECT_EQ(Value("SELECT IIF(" + Column + "[1] = " + Case.Literal +
                        ", 'same', 'diff') FROM TYPED"),
                  "same");
        EXPECT_EQ(Query->FieldByName(String(Case.Column) + "[1]")->AsString(), Written[I]);
    }
}

TEST_F(JexDataSetKeysTest, LineEndsAreConvertedInACopyForReadersOnly) {
    Connection->SetConvertEOL(true);
    // Text blobs are memos only then.
    Connection->Options().SetEnableMemos(true);
    OpenV();
    TJexBlob* Own = Query->GetBlob("TXT");
    ASSERT_NE(Own, nullptr);
    std::unique_ptr<TStream> Stream = Query->CreateBlobStream(Query->FieldByName("TXT"), bmRead);
    EXPECT_EQ(ReadAll(*Stream), "a\r\nb\r\nc");
    // The record's own value is as stored, and so is the table's after an edit of
    // another field.
    EXPECT_EQ(Own->AsString(), "a\nb\r\nc");
    EXPECT_FALSE(Own->GetModified());
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("two");
    Query->Post();
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Value("SELECT IIF(TXT = 'a' || ASCII_CHAR(10) || 'b' || ASCII_CHAR(13) || "
                    "ASCII_CHAR(10) || 'c', 'same', 'diff') FROM V"),
              "same");
    // A binary blob is not text: it reads as stored.
    Stream = Query->CreateBlobStream(Query->FieldByName("BIN"), bmRead);
    EXPECT_EQ(ReadAll(*Stream), String("\x00\xFF\n\x10", 4));
    // A writing stream takes the bytes as given.
    Query->Edit();
    Stream = Query->CreateBlobStream(Query->FieldByName("TXT"), bmWrite);
    Stream->Write("x\ny", 3);
    Stream.reset();
    EXPECT_EQ(Query->GetBlob("TXT")->AsString(), "x\ny");
    Query->Cancel();
    EXPECT_EQ(Query->GetBlob("TXT")->AsString(), "a\nb\r\nc");
}

TEST_F(JexDataSetKeysTest, ReadersWithoutACurrentRecord) {
    Query->SetText("SELECT ID, TXT, ARR FROM V WHERE ID < 0");
    // Closed: there is no record either.
    EXPECT_EQ(Query->GetBlob("TXT"), nullptr);
    Query->Open();
    ASSERT_TRUE(Query->IsEmpty());
    EXPECT_EQ(Query->GetBlob("TXT"), nullptr);
    EXPECT_EQ(Query->GetTimeStampTZ("ID"), nullptr);
    EXPECT_THROW(Query->GetArray("ARR"), EDatabaseError);
    EXPECT_TRUE(Query->FieldByName("ARR")->IsNull());
    EXPECT_THROW(Query->CreateBlobStream(Query->FieldByName("TXT"), bmRead), EDatabaseError);
    // Still usable.
    Query->Close();
    OpenV();
    EXPECT_NE(Query->GetArray("ARR"), nullptr);
}

} // namespace
} // namespace zemfa
