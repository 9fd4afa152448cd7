// ctest-labels: embedded
// The in-memory dataset over a Firebird record set: fields made from the column
// descriptors and read through TField, navigation across fetched blocks, bookmarks,
// edits with old values, the hooks that run before memory changes, blob streams and
// the local order.
#include "framework/MemDataSet.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "rtl/DBFields.h"
#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <limits>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Fails the chosen kind of change before memory sees it, as a server would.
class THookedDataSet : public TMemDataSet {
public:
    using TMemDataSet::TMemDataSet;
    String FailOn;
    std::vector<String> Calls;

protected:
    void PerformAppend() override { Hook("append"); }
    void PerformUpdate() override { Hook("update"); }
    void PerformDelete() override { Hook("delete"); }

private:
    void Hook(const String& Kind) {
        // The new values are there to be sent.
        Calls.push_back(Kind + ":" +
                        (Kind == "delete" ? String() : FieldByName("NAME")->AsString()));
        if (Kind == FailOn) DatabaseError("server refused the " + Kind);
    }
};

class MemDataSetTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("memds.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER, BIG BIGINT, NAME VARCHAR(10) CHARACTER SET UTF8, "
                    "CODE CHAR(3), RATE DOUBLE PRECISION, AMOUNT NUMERIC(18,4), DAY_ DATE, "
                    "STAMP TIMESTAMP, FLAG BOOLEAN, NOTE BLOB SUB_TYPE TEXT CHARACTER SET UTF8)");
        Db->Execute("EXECUTE BLOCK AS DECLARE K INTEGER = 1; BEGIN WHILE (K <= 5) DO BEGIN "
                    "INSERT INTO T VALUES (:K, :K * 10000000000, 'näme ' || :K, 'C' || :K, "
                    ":K + 0.25, :K * 1.5, DATEADD(:K DAY TO DATE '2024-01-01'), "
                    "DATEADD(:K DAY TO TIMESTAMP '2024-01-01 12:34:56.789'), MOD(:K, 2) = 1, "
                    "'note ✓ ' || :K); K = K + 1; END END");
        Db->Execute("INSERT INTO T (ID) VALUES (6)");
        // Keys in a hundred clusters over the whole range, each of the 30 011 values of M
        // once or twice.
        Db->Execute("CREATE TABLE R (ID INTEGER, K BIGINT, S VARCHAR(24) CHARACTER SET UTF8)");
        Db->Execute("EXECUTE BLOCK AS DECLARE N INTEGER = 1; DECLARE M BIGINT; DECLARE K BIGINT; "
                    "BEGIN WHILE (N <= 36000) DO BEGIN M = MOD(:N * 7919, 30011) - 15005; "
                    "K = MOD(:M, 100) * 92233720368547758 + :M * 1000003; "
                    "INSERT INTO R VALUES (:N, IIF(MOD(:N, 97) = 0, NULL, :K), "
                    "IIF(MOD(:N, 89) = 0, NULL, :K)); N = N + 1; END END");
        Db->Execute("CREATE TABLE W (ID INTEGER, BIG BIGINT, NAME VARCHAR(12) CHARACTER SET UTF8, "
                    "C VARCHAR(1), D DOUBLE PRECISION)");
        Db->Execute("EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN WHILE (N <= 20000) DO BEGIN "
                    "INSERT INTO W VALUES (:N, IIF(MOD(:N, 17) = 0, NULL, "
                    "(MOD(:N * 7919, 101) - 50) * 100000000000), IIF(MOD(:N, 19) = 0, NULL, "
                    "IIF(MOD(:N, 2) = 0, 'row-name ', 'ROW-NAME ') || MOD(:N * 31, 97)), 'c', "
                    "IIF(MOD(:N, 23) = 0, NULL, (MOD(:N * 7919, 211) - 105) * "
                    "IIF(MOD(:N, 3) = 0, 0.125e0, 1e300))); N = N + 1; END END");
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
        Connection.SetEnableMemos(true);
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
        RecordSet.SetConnection(&Connection);
        RecordSet.SetTransaction(&Transaction);
        RecordSet.SetFetchRows(2);
        RecordSet.SetSQL("SELECT * FROM T ORDER BY ID");
        DataSet->SetData(&RecordSet);
        DataSet->Open();
    }
    void TearDown() override {
        DataSet->Close();
        EXPECT_FALSE(RecordSet.GetActive());
        Transaction.Rollback();
        Connection.Disconnect();
    }

    TField* F(const char* Name) { return DataSet->FieldByName(Name); }
    std::vector<int32_t> Ids() {
        std::vector<int32_t> Result;
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
            Result.push_back(F("ID")->AsInteger());
        return Result;
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    TGDSRecordSet RecordSet;
    TComponentPtr<THookedDataSet> DataSet = MakeComponent<THookedDataSet>();
};

EmbeddedDatabase* MemDataSetTest::Db = nullptr;

TEST_P(MemDataSetTest, FieldsReadEveryColumnAsInserted) {
    ASSERT_EQ(DataSet->FieldCount(), 10);
    EXPECT_EQ(F("NAME")->DataType(), GetParam() ? ftWideString : ftString);
    EXPECT_EQ(F("NOTE")->DataType(), GetParam() ? ftWideMemo : ftMemo);
    int32_t K = 0;
    for (DataSet->First(); !DataSet->Eof() && K < 5; DataSet->Next()) {
        ++K;
        SCOPED_TRACE(K);
        EXPECT_EQ(F("ID")->AsInteger(), K);
        EXPECT_EQ(F("BIG")->AsLargeInt(), K * 10000000000LL);
        EXPECT_EQ(F("NAME")->AsString(), "näme " + std::to_string(K));
        EXPECT_EQ(F("CODE")->AsString(), "C" + std::to_string(K));
        EXPECT_DOUBLE_EQ(F("RATE")->AsFloat(), K + 0.25);
        EXPECT_EQ(F("AMOUNT")->AsCurrency(), Currency::FromRaw(K * 15000));
        EXPECT_EQ(F("DAY_")->AsDateTime(), EncodeDate(2024, 1, uint16_t(1 + K)));
        EXPECT_NEAR(F("STAMP")->AsDateTime(),
                    EncodeDate(2024, 1, uint16_t(1 + K)) + EncodeTime(12, 34, 56, 789), 1e-8);
        EXPECT_EQ(F("FLAG")->AsBoolean(), K % 2 == 1);
        EXPECT_EQ(F("NOTE")->AsString(), "note ✓ " + std::to_string(K));
        EXPECT_EQ(DataSet->RecNo(), K);
    }
    DataSet->Next();
    EXPECT_EQ(F("ID")->AsInteger(), 6);
    for (const char* Name :
         {"BIG", "NAME", "CODE", "RATE", "AMOUNT", "DAY_", "STAMP", "FLAG", "NOTE"})
        EXPECT_TRUE(F(Name)->IsNull()) << Name;
    DataSet->Next();
    EXPECT_TRUE(DataSet->Eof());
    EXPECT_EQ(F("ID")->AsInteger(), 6); // the cursor stays on the last record
}

TEST_P(MemDataSetTest, NavigatesBackAndByBookmarkAcrossFetchedBlocks) {
    EXPECT_EQ(DataSet->RecordCount(), 2); // one block so far
    DataSet->Last();
    EXPECT_TRUE(DataSet->Eof());
    EXPECT_EQ(DataSet->RecordCount(), 6);
    EXPECT_EQ(F("ID")->AsInteger(), 6);
    std::vector<int32_t> Back;
    for (; !DataSet->Bof(); DataSet->Prior())
        Back.push_back(F("ID")->AsInteger());
    EXPECT_EQ(Back, (std::vector<int32_t>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(F("ID")->AsInteger(), 1);

    DataSet->SetRecNo(4);
    const TBookmark Four = DataSet->GetBookmark();
    EXPECT_EQ(DataSet->MoveBy(-2), -2);
    EXPECT_EQ(F("ID")->AsInteger(), 2);
    ASSERT_TRUE(DataSet->BookmarkValid(Four));
    DataSet->GotoBookmark(Four);
    EXPECT_EQ(F("ID")->AsInteger(), 4);
    EXPECT_FALSE(DataSet->Eof() || DataSet->Bof());

    // A record inserted before it moves it on; deleting it makes the bookmark invalid.
    DataSet->First();
    DataSet->Insert();
    F("ID")->SetAsInteger(0);
    DataSet->Post();
    DataSet->GotoBookmark(Four);
    EXPECT_EQ(DataSet->RecNo(), 5);
    DataSet->Delete();
    EXPECT_EQ(F("ID")->AsInteger(), 5);
    EXPECT_FALSE(DataSet->BookmarkValid(Four));
    EXPECT_THROW(DataSet->GotoBookmark(Four), EDatabaseError);
    EXPECT_FALSE(DataSet->BookmarkValid(TBookmark{1, 2, 3}));
    EXPECT_EQ(F("ID")->AsInteger(), 5);
}

TEST_P(MemDataSetTest, EditsKeepOldValuesUntilPostAndCancelRestores) {
    DataSet->SetRecNo(3);
    DataSet->Edit();
    F("NAME")->SetAsString("nöw");
    F("AMOUNT")->SetAsCurrency(Currency::FromRaw(-123456));
    F("FLAG")->Clear();
    F("NOTE")->SetAsString("new note");
    EXPECT_EQ(F("NAME")->AsString(), "nöw");
    EXPECT_EQ(F("NAME")->OldValue().AsString(), "näme 3");
    EXPECT_EQ(F("NOTE")->OldValue().AsString(), "note ✓ 3");
    EXPECT_TRUE(F("FLAG")->IsNull());
    EXPECT_EQ(F("FLAG")->OldValue().AsBoolean(), true);
    EXPECT_THROW(F("NAME")->SetAsString(String(41, 'x')), EDatabaseError);
    DataSet->Cancel();
    EXPECT_EQ(F("NAME")->AsString(), "näme 3");
    EXPECT_EQ(F("NOTE")->AsString(), "note ✓ 3");
    EXPECT_TRUE(F("FLAG")->AsBoolean());

    DataSet->Edit();
    F("NAME")->SetAsString("nöw");
    F("NOTE")->SetAsString("new note");
    DataSet->Post();
    EXPECT_EQ(DataSet->Calls, (std::vector<String>{"update:nöw"}));
    DataSet->First();
    DataSet->SetRecNo(3);
    EXPECT_EQ(F("NAME")->AsString(), "nöw");
    EXPECT_EQ(F("NOTE")->AsString(), "new note");
    EXPECT_EQ(F("AMOUNT")->AsCurrency(), Currency::FromRaw(45000));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_P(MemDataSetTest, InsertAppendAndDeleteChangeTheRecords) {
    DataSet->SetRecNo(2);
    DataSet->Insert();
    F("ID")->SetAsInteger(10);
    F("NAME")->SetAsString("ins");
    DataSet->Post();
    EXPECT_EQ(DataSet->RecNo(), 2);
    DataSet->Append();
    F("ID")->SetAsInteger(11);
    F("NAME")->SetAsString("app");
    F("NOTE")->SetAsString("appended");
    EXPECT_TRUE(F("ID")->OldValue().IsNull());
    DataSet->Post();
    EXPECT_EQ(F("NOTE")->AsString(), "appended");
    DataSet->SetRecNo(4);
    DataSet->Delete();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 10, 2, 4, 5, 6, 11}));
    EXPECT_EQ(DataSet->RecordCount(), 7);
    EXPECT_EQ(DataSet->Calls, (std::vector<String>{"append:ins", "append:app", "delete:"}));
    // An insert cancelled leaves nothing behind.
    DataSet->Insert();
    F("ID")->SetAsInteger(12);
    DataSet->Cancel();
    EXPECT_EQ(DataSet->RecordCount(), 7);

    // Emptied, then filled again.
    for (DataSet->First(); !DataSet->IsEmpty();)
        DataSet->Delete();
    EXPECT_EQ(DataSet->RecordCount(), 0);
    EXPECT_TRUE(F("ID")->IsNull());
    EXPECT_TRUE(DataSet->GetBookmark().empty());
    DataSet->Insert();
    F("ID")->SetAsInteger(20);
    DataSet->Post();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{20}));
}

TEST_P(MemDataSetTest, FailingHookLeavesMemoryAsItWas) {
    struct TCase {
        const char* Kind;
        std::function<void(THookedDataSet&)> Change;
    };
    const TCase Cases[] = {
        {"update",
         [](THookedDataSet& D) {
             D.Edit();
             D.FieldByName("NAME")->SetAsString("x");
             D.FieldByName("NOTE")->SetAsString("x");
             D.Post();
         }},
        {"append",
         [](THookedDataSet& D) {
             D.Insert();
             D.FieldByName("NAME")->SetAsString("x");
             D.Post();
         }},
        {"delete", [](THookedDataSet& D) { D.Delete(); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Kind);
        DataSet->FailOn = Case.Kind;
        DataSet->SetRecNo(3);
        EXPECT_THROW(Case.Change(*DataSet), EDatabaseError);
        // A failed post keeps the edit for mending; cancelling it restores the record.
        DataSet->Cancel();
        EXPECT_EQ(DataSet->State(), dsBrowse);
        EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
        DataSet->SetRecNo(3);
        EXPECT_EQ(F("NAME")->AsString(), "näme 3");
        EXPECT_EQ(F("NOTE")->AsString(), "note ✓ 3");
    }
}

TEST_P(MemDataSetTest, BlobStreamsReadAndWriteTheRecordsBlob) {
    // The stream carries the memo's own text form: UTF-8, or UTF-16 for a wide memo.
    const auto Encode = [](const String& Text) {
        if (!GetParam()) return TBytes(Text.begin(), Text.end());
        const WideString Wide = Utf8ToWide(Text);
        const auto* Bytes = reinterpret_cast<const uint8_t*>(Wide.data());
        return TBytes(Bytes, Bytes + Wide.size() * 2);
    };
    DataSet->SetRecNo(2);
    TField* Note = F("NOTE");
    const TBytes Stored = Encode("note ✓ 2");
    {
        std::unique_ptr<TStream> Stream = DataSet->CreateBlobStream(Note, bmRead);
        EXPECT_EQ(Stream->Size(), int64_t(Stored.size()));
        TBytes Tail(Stored.size() - 2);
        EXPECT_EQ(Stream->Seek(2, soBeginning), 2);
        ASSERT_EQ(Stream->Read(Tail.data(), int64_t(Tail.size())), int64_t(Tail.size()));
        EXPECT_EQ(Tail, TBytes(Stored.begin() + 2, Stored.end()));
        EXPECT_EQ(Stream->Read(Tail.data(), 1), 0);
        EXPECT_THROW(Stream->Write("x", 1), EWriteError);
    }
    // Writing needs an edit.
    EXPECT_THROW(DataSet->CreateBlobStream(Note, bmWrite), EDatabaseError);

    const TBlob* StoredBlob = DataSet->GetBlob(*Note);
    DataSet->Edit();
    {
        std::unique_ptr<TStream> Stream = DataSet->CreateBlobStream(Note, bmWrite);
        EXPECT_EQ(Stream->Size(), 0);
        const TBytes Written = Encode("written ✓");
        Stream->WriteBuffer(Written.data(), int64_t(Written.size()));
    }
    // The edit has a blob of its own; the stored record keeps its value until the post.
    EXPECT_NE(DataSet->GetBlob(*Note), StoredBlob);
    EXPECT_EQ(Note->AsString(), "written ✓");
    EXPECT_EQ(Note->OldValue().AsString(), "note ✓ 2");
    DataSet->Post();
    EXPECT_EQ(Note->AsString(), "written ✓");
    EXPECT_THROW(DataSet->GetBlob(*F("ID")), EDatabaseError);

    DataSet->Edit();
    Note->Clear();
    DataSet->Post();
    EXPECT_TRUE(Note->IsNull());
}

TEST_P(MemDataSetTest, IndexFieldNamesSortsLocally) {
    DataSet->SetIndexFieldNames("NAME DESC");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{5, 4, 3, 2, 1, 6}));
    EXPECT_THROW(DataSet->SetIndexFieldNames("NOPE"), EDatabaseError);
    EXPECT_EQ(DataSet->IndexFieldNames(), "NAME DESC");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{5, 4, 3, 2, 1, 6}));
    // A closed dataset sorts when it opens.
    DataSet->Close();
    DataSet->SetIndexFieldNames("ID DESC");
    DataSet->Open();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{6, 5, 4, 3, 2, 1}));
}

// A single column sorts by typed keys read from the records; with a second column the
// order goes through the generic comparison of values. Both give the same order (the ids
// follow the fetching order, which equal keys keep), and case-insensitive text goes in the
// order of the server's UNICODE_CI collation: 'äpfel' sorts with 'Äpfel' and 'ÄPFEL'
// after 'apfel', 'straße' with 'STRASSE'.
TEST_P(MemDataSetTest, TypedLocalOrderEqualsTheGenericOrder) {
    const char* Rows[][2] = {{"'Birne'", "7"},  {"'äpfel'", "-3"},      {"'Apfel'", "NULL"},
                             {"'Äpfel'", "7"},  {"NULL", "9000000000"}, {"'apfel'", "-3"},
                             {"'ÄPFEL'", "0"},  {"'b'", "-9000000000"}, {"'Zebra'", "7"},
                             {"'straße'", "1"}, {"'STRASSE'", "0"}};
    String SQL;
    for (size_t I = 0; I < std::size(Rows); ++I)
        SQL += String(I == 0 ? "" : " UNION ALL ") + "SELECT " + std::to_string(I + 1) +
               " ID, CAST(" + Rows[I][0] + " AS VARCHAR(10) CHARACTER SET UTF8) NAME, CAST(" +
               Rows[I][1] + " AS BIGINT) BIG FROM RDB$DATABASE";
    DataSet->Close();
    RecordSet.SetSQL("SELECT * FROM (" + SQL + ") ORDER BY ID");
    DataSet->Open();
    for (const char* Key : {"NAME", "NAME DESC", "NAME CIS", "NAME CIS DESC", "BIG", "BIG DESC"}) {
        SCOPED_TRACE(Key);
        DataSet->SetIndexFieldNames(Key);
        const std::vector<int32_t> Typed = Ids();
        DataSet->SetIndexFieldNames(String(Key) + ";ID");
        EXPECT_EQ(Ids(), Typed);
    }
    // The server's ORDER BY NAME COLLATE UNICODE_CI, ID.
    DataSet->SetIndexFieldNames("NAME CIS");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{5, 6, 3, 2, 4, 7, 8, 1, 11, 10, 9}));
    DataSet->SetIndexFieldNames("NAME");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{5, 3, 1, 11, 9, 6, 8, 10, 7, 4, 2}));
}

// Thousands of rows in many blocks, some deleted and some added before the sort, so that
// the records' memory order is not the order they are listed in: the typed order equals
// the generic one (a constant second column keeps equal keys in place), and the links
// and record numbers hold walking either way.
TEST_P(MemDataSetTest, TypedLocalOrderOfEditedRowsLinksEveryRecord) {
    DataSet->Close();
    RecordSet.SetSQL("SELECT * FROM W ORDER BY ID");
    DataSet->Open();
    for (const int32_t RecNo : {5, 100}) {
        DataSet->SetRecNo(RecNo);
        DataSet->Delete();
    }
    DataSet->SetRecNo(50);
    DataSet->Insert();
    F("ID")->SetAsInteger(1000);
    F("BIG")->SetAsLargeInt(0);
    F("NAME")->SetAsString("row-name 5");
    F("C")->SetAsString("c");
    F("D")->SetAsFloat(-0.0); // equal to the fetched zeros
    DataSet->Post();
    DataSet->Append();
    F("ID")->SetAsInteger(1001);
    F("NAME")->SetAsString("ROW-NAME 5");
    F("C")->SetAsString("c");
    F("D")->SetAsFloat(-std::numeric_limits<double>::max());
    DataSet->Post();
    for (const char* Key :
         {"BIG", "BIG DESC", "NAME", "NAME DESC", "NAME CIS", "NAME CIS DESC", "D", "D DESC"}) {
        SCOPED_TRACE(Key);
        DataSet->SetIndexFieldNames(Key);
        const std::vector<int32_t> Typed = Ids();
        ASSERT_EQ(Typed.size(), 20000u);
        std::vector<int32_t> Backwards;
        for (DataSet->Last(); !DataSet->Bof(); DataSet->Prior()) {
            ASSERT_EQ(DataSet->RecNo(), int32_t(Typed.size() - Backwards.size()));
            Backwards.push_back(F("ID")->AsInteger());
        }
        EXPECT_EQ(std::vector<int32_t>(Backwards.rbegin(), Backwards.rend()), Typed);
        DataSet->SetIndexFieldNames(String(Key) + ";C");
        EXPECT_EQ(Ids(), Typed);
    }
}

// Texts sort by their first eight bytes, then in full where those are shared.
TEST_P(MemDataSetTest, TypedTextOrderLooksPastTheFirstEightBytes) {
    const char* Names[] = {"'abcdefgh2'", "'abcdefgh'",   "NULL",
                           "'ABCDEFGH1'", "'abcdefgh10'", "'abcdefg'",
                           "'abcdefgh1'", "'abcdefgh'",   "'b'"};
    String SQL;
    for (size_t I = 0; I < std::size(Names); ++I)
        SQL += String(I == 0 ? "" : " UNION ALL ") + "SELECT " + std::to_string(I + 1) +
               " ID, CAST(" + Names[I] +
               " AS VARCHAR(12) CHARACTER SET UTF8) NAME FROM RDB$DATABASE";
    DataSet->Close();
    RecordSet.SetSQL("SELECT * FROM (" + SQL + ") ORDER BY ID");
    DataSet->Open();
    for (const char* Key : {"NAME", "NAME DESC", "NAME CIS", "NAME CIS DESC"}) {
        SCOPED_TRACE(Key);
        DataSet->SetIndexFieldNames(Key);
        const std::vector<int32_t> Typed = Ids();
        DataSet->SetIndexFieldNames(String(Key) + ";ID");
        EXPECT_EQ(Ids(), Typed);
    }
    DataSet->SetIndexFieldNames("NAME");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 4, 6, 2, 8, 7, 5, 1, 9}));
}

// Many texts that share 0 to 36 leading bytes, some in capitals and some alike, each
// followed by a number: a single text column orders them as the generic comparison does,
// however far into the texts the first difference lies.
TEST_P(MemDataSetTest, TypedTextOrderOfLongSharedPrefixesEqualsTheGenericOrder) {
    DataSet->Close();
    RecordSet.SetSQL(
        "WITH RECURSIVE N AS (SELECT 1 I FROM RDB$DATABASE UNION ALL "
        "SELECT I + 1 FROM N WHERE I < 1000) "
        "SELECT I ID, CAST(CASE WHEN MOD(I, 7) = 0 THEN UPPER(T) ELSE T END "
        "AS VARCHAR(60) CHARACTER SET UTF8) NAME FROM (SELECT I, LPAD('', MOD(I, 5) * 9, 'p') "
        "|| MOD(I * 37, 11) || MOD(I, 3) T FROM N) ORDER BY ID");
    DataSet->Open();
    for (const char* Key : {"NAME", "NAME DESC", "NAME CIS", "NAME CIS DESC"}) {
        SCOPED_TRACE(Key);
        DataSet->SetIndexFieldNames(Key);
        const std::vector<int32_t> Typed = Ids();
        ASSERT_EQ(Typed.size(), 1000u);
        DataSet->SetIndexFieldNames(String(Key) + ";ID");
        EXPECT_EQ(Ids(), Typed);
    }
}

// Tens of thousands of keys spread over their leading bytes, some repeated, are sorted
// in parts that fit the processor's cache: a single column orders them as the server's
// ORDER BY does, equal keys in fetching order.
TEST_P(MemDataSetTest, TypedOrderOfManySpreadKeysIsTheServersOrder) {
    // Wide texts take the generic order, which the tests above hold to the typed one.
    if (GetParam()) GTEST_SKIP();
    RecordSet.SetFetchRows(1000);
    const char* const Orders[] = {"K", "K DESC", "S", "S DESC"};
    std::vector<std::vector<int32_t>> Server;
    for (const char* Order : Orders) {
        DataSet->Close();
        RecordSet.SetSQL(String("SELECT ID FROM R ORDER BY ") + Order + ", ID");
        DataSet->Open();
        Server.push_back(Ids());
    }
    DataSet->Close();
    RecordSet.SetSQL("SELECT * FROM R ORDER BY ID");
    DataSet->Open();
    for (size_t I = 0; I < std::size(Orders); ++I) {
        SCOPED_TRACE(Orders[I]);
        DataSet->SetIndexFieldNames(Orders[I]);
        EXPECT_EQ(Ids(), Server[I]);
    }
}

TEST_P(MemDataSetTest, PersistentFieldTooSmallForAValueRaisesInsteadOfOverrunning) {
    DataSet->Close();
    TComponentPtr<TField> Name(GetParam() ? TComponentPtr<TField>(MakeComponent<TWideStringField>())
                                          : TComponentPtr<TField>(MakeComponent<TStringField>()));
    Name->SetFieldName("NAME");
    Name->SetSize(3);
    Name->SetDataSet(DataSet.get());
    DataSet->Open();
    EXPECT_THROW(Name->AsString(), EDatabaseError);
    DataSet->Last(); // a null value needs no room
    EXPECT_TRUE(Name->IsNull());
    DataSet->Close();
}

// Every read through GetFieldData, the way fields read outside browsing.
class TLongWayDataSet : public TMemDataSet {
public:
    explicit TLongWayDataSet(TComponent* AOwner) : TMemDataSet(AOwner) {
        SetDirectFieldReads(false);
    }
};

TEST_P(MemDataSetTest, FieldsReadTheCursorsRecordAsTheDataSetDoesAfterEveryMove) {
    TGDSRecordSet Other;
    Other.SetConnection(&Connection);
    Other.SetTransaction(&Transaction);
    Other.SetFetchRows(2);
    Other.SetSQL("SELECT * FROM T ORDER BY ID");
    auto LongWay = MakeComponent<TLongWayDataSet>();
    LongWay->SetData(&Other);
    LongWay->Open();
    const auto Same = [&](const char* Step) {
        SCOPED_TRACE(Step);
        ASSERT_EQ(DataSet->FieldCount(), LongWay->FieldCount());
        for (int32_t I = 0; I < DataSet->FieldCount(); ++I) {
            const TField* Field = DataSet->Fields()[I];
            SCOPED_TRACE(Field->FieldName());
            EXPECT_EQ(Field->IsNull(), LongWay->Fields()[I]->IsNull());
            EXPECT_EQ(Field->AsString(), LongWay->Fields()[I]->AsString());
        }
    };
    const auto Both = [&](const auto& Move) {
        Move(*DataSet);
        Move(*LongWay);
    };
    Same("open");
    for (int32_t K = 0; K < 7; ++K) {
        Both([](TMemDataSet& D) { D.Next(); });
        Same("next");
    }
    Both([](TMemDataSet& D) { D.MoveBy(-3); });
    Same("back");
    Both([](TMemDataSet& D) {
        D.Edit();
        D.FieldByName("ID")->SetAsInteger(-1);
        D.FieldByName("CODE")->Clear();
    });
    Same("editing");
    Both([](TMemDataSet& D) { D.Cancel(); });
    Same("cancelled");
    Both([](TMemDataSet& D) { D.SetIndexFieldNames("NAME DESC"); });
    Same("sorted");
    Both([](TMemDataSet& D) { D.Last(); });
    Same("last");
    while (!DataSet->IsEmpty()) {
        Both([](TMemDataSet& D) { D.Delete(); });
        Same("deleted");
    }
    LongWay->Close();
}

INSTANTIATE_TEST_SUITE_P(Modes, MemDataSetTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "Unicode" : "Utf8";
                         });

} // namespace
} // namespace zemfa
