// ctest-labels: embedded
// Reading records again through the dataset components on the embedded engine: what
// the server's defaults, triggers and computed columns make is in the record after a
// post with DMLRefresh or the refresh options; RefreshRecord and Refresh see what other
// transactions committed.
#include "components/JexDataSet.h"

#include "components/Jex.h"
#include "components/JexUpdateSQL.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <functional>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

class JexRefreshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("refresh.fdb");
        Db->Execute("CREATE TABLE R (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                    "STAMP VARCHAR(30), KIND VARCHAR(10) DEFAULT 'plain', "
                    "TWICE COMPUTED BY (ID * 2))");
        Db->Execute("CREATE TRIGGER R_STAMP FOR R BEFORE INSERT OR UPDATE AS BEGIN "
                    "NEW.STAMP = UPPER(NEW.NAME) || '!'; END");
        Db->Execute("CREATE TABLE TAGS (ID INTEGER NOT NULL PRIMARY KEY, TITLE VARCHAR(20))");
        Db->Execute("INSERT INTO TAGS VALUES (1, 'first')");
        // A key the server does not hold unique: the collation finds all three rows.
        Db->Execute("CREATE TABLE CI (V VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI, "
                    "N INTEGER)");
        Db->Execute("INSERT INTO CI VALUES ('abc', 1)");
        Db->Execute("INSERT INTO CI VALUES ('ABC', 2)");
        Db->Execute("INSERT INTO CI VALUES ('Abc', 3)");
        // No key at all: its rows are found by their address.
        Db->Execute("CREATE TABLE NOPK (ID INTEGER, NAME VARCHAR(20))");
        for (int Id = 1; Id <= 8; ++Id)
            Db->Execute("INSERT INTO NOPK VALUES (" + std::to_string(Id) + ", 'n')");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM R");
        Db->Execute("INSERT INTO R (ID, NAME) VALUES (1, 'one')");
        Db->Execute("INSERT INTO R (ID, NAME) VALUES (2, 'two')");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        Query = test::QueryOn(*Connection);
        Query->SetText("SELECT ID, NAME, STAMP, KIND, TWICE FROM R ORDER BY ID");
    }
    void TearDown() override {
        Query.reset();
        Connection.reset();
    }
    std::string Field(const char* Name) {
        TField* F = Query->FieldByName(Name);
        return F->IsNull() ? "<null>" : F->AsString();
    }
    // A row written in a transaction of another attachment, committed.
    static void Elsewhere(const std::string& Sql) { Db->Execute(Sql); }
    static std::string Raised(const std::function<void()>& Run) {
        try {
            Run();
        } catch (const EDatabaseError& E) {
            return E.Message();
        }
        return "<nothing raised>";
    }
    std::string RowText() {
        std::string Text;
        for (int32_t I = 0; I < Query->Fields().Count(); ++I)
            Text +=
                (Query->Fields()[I]->IsNull() ? "<null>" : Query->Fields()[I]->AsString()) + "|";
        return Text;
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
};

EmbeddedDatabase* JexRefreshTest::Db = nullptr;

TEST_F(JexRefreshTest, DMLRefreshBringsTriggerDefaultAndComputedValuesAfterPost) {
    Query->SetDMLRefresh(true);
    Query->Open();
    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(7);
    Query->FieldByName("NAME")->SetAsString("seven");
    Query->Post();
    EXPECT_EQ(Field("STAMP"), "SEVEN!");
    EXPECT_EQ(Field("KIND"), "plain");
    EXPECT_EQ(Field("TWICE"), "14");
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("sieben");
    Query->Post();
    EXPECT_EQ(Field("STAMP"), "SIEBEN!");
    // The record keeps them when the dataset moves away and back.
    Query->First();
    Query->Last();
    EXPECT_EQ(Field("STAMP"), "SIEBEN!");
}

TEST_F(JexRefreshTest, WithoutDMLRefreshTheRecordKeepsWhatTheApplicationWrote) {
    Query->Open();
    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(8);
    Query->FieldByName("NAME")->SetAsString("eight");
    Query->Post();
    EXPECT_EQ(Field("STAMP"), "<null>");
    // Asked for, the record is read again.
    Query->RefreshRecord();
    EXPECT_EQ(Field("STAMP"), "EIGHT!");
    EXPECT_EQ(Field("KIND"), "plain");
    EXPECT_EQ(Field("TWICE"), "16");
}

TEST_F(JexRefreshTest, RefreshRecordSeesAnotherTransactionsCommittedChange) {
    Query->Open();
    Query->Next();
    Elsewhere("UPDATE R SET NAME = 'zwei' WHERE ID = 2");
    Elsewhere("UPDATE R SET NAME = 'eins' WHERE ID = 1");
    int32_t Before = 0;
    Query->SetBeforeEdit([&](TDataSet*) { ++Before; });
    Query->RefreshRecord();
    EXPECT_EQ(Field("NAME"), "zwei");
    EXPECT_EQ(Field("STAMP"), "ZWEI!");
    EXPECT_EQ(Query->State(), dsBrowse);
    EXPECT_FALSE(Query->Modified());
    EXPECT_EQ(Before, 0);
    // Only the current record is read again; nothing is sent back.
    Query->First();
    EXPECT_EQ(Field("NAME"), "one");
    EXPECT_EQ(Db->QueryValue("SELECT NAME FROM R WHERE ID = 2").value_or(""), "zwei");
}

TEST_F(JexRefreshTest, ARecordAnotherTransactionDeletedLeavesTheViewOrRaises) {
    Query->Open();
    Elsewhere("DELETE FROM R WHERE ID = 1");
    Query->Options().SetRemoveOnRefresh(false);
    EXPECT_THROW(Query->RefreshRecord(), EDatabaseError);
    EXPECT_EQ(Field("ID"), "1");
    EXPECT_EQ(Field("NAME"), "one");
    EXPECT_EQ(Query->State(), dsBrowse);
    EXPECT_EQ(Query->RecordCount(), 2);
    // By default the record leaves the records in memory; nothing is sent.
    Query->Options().SetRemoveOnRefresh(true);
    Query->RefreshRecord();
    EXPECT_EQ(Query->RecordCount(), 1);
    EXPECT_EQ(Field("ID"), "2");
    // An edit of a record that is gone does not start on another one.
    Query->SetRefreshOptions(roBeforeEdit);
    Elsewhere("DELETE FROM R WHERE ID = 2");
    EXPECT_THROW(Query->Edit(), EDatabaseError);
    EXPECT_EQ(Query->State(), dsBrowse);
    EXPECT_TRUE(Query->IsEmpty());
}

struct OptionCase {
    const char* Name;
    TRefreshOptions Options;
    // What the record shows: after an insert, after an update, in an edit begun after
    // another transaction changed the row.
    const char* AfterInsert;
    const char* AfterUpdate;
    const char* InEdit;
};

class JexRefreshOptionsTest : public JexRefreshTest,
                              public ::testing::WithParamInterface<OptionCase> {};

TEST_P(JexRefreshOptionsTest, EachOptionReadsTheRecordAtItsStep) {
    const OptionCase& Case = GetParam();
    Query->SetRefreshOptions(Case.Options);
    Query->Open();
    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(5);
    Query->FieldByName("NAME")->SetAsString("five");
    Query->Post();
    EXPECT_EQ(Field("STAMP"), Case.AfterInsert);
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("fuenf");
    Query->Post();
    EXPECT_EQ(Field("STAMP"), Case.AfterUpdate);
    Connection->DefaultTransaction()->CommitRetaining();
    Elsewhere("UPDATE R SET NAME = 'cinq' WHERE ID = 5");
    Query->Edit();
    EXPECT_EQ(Field("NAME"), Case.InEdit);
    Query->Cancel();
}

INSTANTIATE_TEST_SUITE_P(
    Options, JexRefreshOptionsTest,
    ::testing::Values(OptionCase{"None", 0, "<null>", "<null>", "fuenf"},
                      OptionCase{"AfterInsert", roAfterInsert, "FIVE!", "FIVE!", "fuenf"},
                      OptionCase{"AfterUpdate", roAfterUpdate, "<null>", "FUENF!", "fuenf"},
                      OptionCase{"BeforeEdit", roBeforeEdit, "<null>", "FIVE!", "cinq"},
                      OptionCase{"All", roAfterInsert | roAfterUpdate | roBeforeEdit, "FIVE!",
                                 "FUENF!", "cinq"}),
    [](const ::testing::TestParamInfo<OptionCase>& Info) { return std::string(Info.param.Name); });

TEST_F(JexRefreshTest, TheApplicationsRefreshTextOrTheUpdateObjectsIsRun) {
    Query->SetSQLRefresh("SELECT NAME, STAMP || '?' AS STAMP FROM R WHERE ID = :OLD_ID");
    Query->Open();
    Elsewhere("UPDATE R SET NAME = 'uno' WHERE ID = 1");
    Query->RefreshRecord();
    EXPECT_EQ(Field("STAMP"), "UNO!?");
    EXPECT_EQ(Field("NAME"), "uno");

    auto Update = MakeComponent<TJexUpdateSQL>();
    Update->SetRefreshSQL("SELECT STAMP || '#' AS STAMP FROM R WHERE ID = :ID");
    Query->SetSQLRefresh("");
    Query->SetUpdateObject(Update.get());
    Query->RefreshRecord();
    EXPECT_EQ(Field("STAMP"), "UNO!#");
    Query->SetUpdateObject(nullptr);
}

TEST_F(JexRefreshTest, RefreshReadsEveryRecordAgainAndStaysOnTheSameRecordNumber) {
    Query->Open();
    Query->Next();
    Elsewhere("INSERT INTO R (ID, NAME) VALUES (3, 'three')");
    Elsewhere("UPDATE R SET NAME = 'two again' WHERE ID = 2");
    std::string Seen;
    Query->SetBeforeRefresh([&](TDataSet*) { Seen += "before;"; });
    Query->SetAfterRefresh(
        [&](TDataSet* D) { Seen += "after:" + D->FieldByName("NAME")->AsString(); });
    Query->Refresh();
    EXPECT_EQ(Seen, "before;after:two again");
    EXPECT_EQ(Query->RecNo(), 2);
    EXPECT_EQ(Query->RecordCount(), 3);
    Query->Last();
    EXPECT_EQ(Field("NAME"), "three");
}

// Commit, then refresh to see another user's change: the refresh starts the transaction
// as an open does.
TEST_F(JexRefreshTest, RefreshAfterTheApplicationCommittedStartsTheTransaction) {
    for (const char* Keys : {"", "ID"}) {
        SCOPED_TRACE(Keys);
        Query->SetKeyFields(Keys);
        Query->Open();
        Query->Next();
        Connection->Commit();
        Elsewhere("UPDATE R SET NAME = 'zwei' WHERE ID = 2");
        Query->Refresh();
        EXPECT_EQ(Field("NAME"), "zwei");
        EXPECT_EQ(Query->RecNo(), 2);
        EXPECT_TRUE(Connection->InTransaction());
        Query->Close();
        Connection->Commit();
        Elsewhere("UPDATE R SET NAME = 'two' WHERE ID = 2");
    }
}

TEST_F(JexRefreshTest, RefreshStaysOnTheRecordOfTheSameKeyWhenTheKeysAreKnown) {
    Query->SetKeyFields("ID");
    Query->Open();
    Query->Next();
    Elsewhere("INSERT INTO R (ID, NAME) VALUES (0, 'zero')");
    Query->Refresh();
    EXPECT_EQ(Field("ID"), "2");
    EXPECT_EQ(Query->RecNo(), 3);
    // A record that went leaves the cursor on the same record number.
    Elsewhere("DELETE FROM R WHERE ID = 2");
    Query->Refresh();
    EXPECT_EQ(Query->RecNo(), 2);
    EXPECT_EQ(Field("ID"), "1");
}

// A column of another table, a sub-select's or a join's, is no column of the updating
// table: the generated refresh, INSERT and UPDATE leave it out.
TEST_F(JexRefreshTest, AColumnOfAnotherTableIsLeftOutOfTheGeneratedStatements) {
    const char* Texts[] = {
        "SELECT R.ID, R.NAME, (SELECT T.TITLE FROM TAGS T WHERE T.ID = R.ID) AS TITLE FROM R "
        "ORDER BY R.ID",
        "SELECT R.ID, R.NAME, T.TITLE FROM R LEFT JOIN TAGS T ON T.ID = R.ID ORDER BY R.ID",
    };
    for (const char* Text : Texts)
        for (const bool DMLRefresh : {false, true}) {
            SCOPED_TRACE(std::string(Text) + (DMLRefresh ? " with DMLRefresh" : ""));
            Query->Close();
            Query->SetText(Text);
            Query->SetDMLRefresh(DMLRefresh);
            Query->Open();
            Elsewhere("UPDATE R SET NAME = 'uno' WHERE ID = 1");
            Query->RefreshRecord();
            EXPECT_EQ(Field("NAME"), "uno");
            EXPECT_EQ(Field("TITLE"), "first");

            Query->Edit();
            Query->FieldByName("NAME")->SetAsString("eins");
            Query->FieldByName("TITLE")->SetAsString("erste");
            Query->Post();
            Query->Append();
            Query->FieldByName("ID")->SetAsInteger(9);
            Query->FieldByName("NAME")->SetAsString("nine");
            Query->FieldByName("TITLE")->SetAsString("ninth");
            Query->Post();
            Query->Close();
            Connection->Commit();
            EXPECT_EQ(Db->QueryValue("SELECT NAME FROM R WHERE ID = 1").value_or(""), "eins");
            EXPECT_EQ(Db->QueryValue("SELECT NAME FROM R WHERE ID = 9").value_or(""), "nine");
            EXPECT_EQ(Db->QueryValue("SELECT LIST(TITLE) FROM TAGS").value_or(""), "first");
            Elsewhere("DELETE FROM R WHERE ID = 9");
        }
}

// FullRefresh reads the record among the rows the query gives: a row limit or a window
// value is the one of the open, and the record stays.
TEST_F(JexRefreshTest, FullRefreshFindsTheRecordAmongTheQuerysOwnRows) {
    for (int Id = 3; Id <= 9; ++Id)
        Elsewhere("INSERT INTO R (ID, NAME) VALUES (" + std::to_string(Id) + ", 'n')");
    const char* Texts[] = {
        "SELECT FIRST 5 SKIP 2 ID, NAME FROM R ORDER BY ID",
        "SELECT ID, NAME FROM R ORDER BY ID OFFSET 2 ROWS FETCH NEXT 4 ROWS ONLY",
        "SELECT ID, NAME, ROW_NUMBER() OVER (ORDER BY ID) AS RN FROM R ORDER BY ID",
        "SELECT ID, NAME FROM R WHERE ID > 2 ORDER BY ID;",
        // An expression without a name of its own.
        "SELECT ID, NAME, ID + 1 FROM R ORDER BY ID",
    };
    for (const char* Text : Texts) {
        SCOPED_TRACE(Text);
        Query->Close();
        Query->SetText(Text);
        Query->Options().SetFullRefresh(true);
        Query->Open();
        const int Count = Query->RecordCount();
        Query->Next();
        const std::string Id = Field("ID");
        const bool Numbered = Query->FindField("RN") != nullptr;
        const std::string Row = Numbered ? Field("RN") : "";
        Elsewhere("UPDATE R SET NAME = 'fresh' WHERE ID = " + Id);
        Query->RefreshRecord();
        EXPECT_EQ(Query->RecordCount(), Count);
        EXPECT_EQ(Field("ID"), Id);
        EXPECT_EQ(Field("NAME"), "fresh");
        EXPECT_EQ(Numbered ? Field("RN") : "", Row);
        Elsewhere("UPDATE R SET NAME = 'n' WHERE ID = " + Id);
    }
}

// A key that names several rows for the server (a case-insensitive collation, NULLs of an
// outer join) cannot refresh a record: each row would claim it.
TEST_F(JexRefreshTest, ARefreshThatFindsSeveralRowsForTheKeyIsRefused) {
    const struct {
        const char* Text;
        const char* Keys;
        bool Full;
    } Cases[] = {
        {"SELECT V, N FROM CI ORDER BY N", "V", true},
        {"SELECT V, N FROM CI ORDER BY N", "V", false},
        {"SELECT R.ID, T.ID AS UID, R.NAME FROM R LEFT JOIN TAGS T ON T.ID = R.ID + 100 "
         "ORDER BY R.ID",
         "UID", true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Text) + (Case.Full ? " with FullRefresh" : ""));
        Query->Close();
        Query->SetText(Case.Text);
        Query->SetKeyFields(Case.Keys);
        Query->Options().SetFullRefresh(Case.Full);
        Query->Open();
        Query->Next();
        const std::string Row = RowText();
        const std::string Message = Raised([&] { Query->RefreshRecord(); });
        EXPECT_NE(Message.find("in more than one row"), std::string::npos) << Message;
        EXPECT_EQ(RowText(), Row);
        EXPECT_EQ(Query->RecNo(), 2);
        Query->First();
        EXPECT_NE(RowText(), Row);
    }
}

// Under StrictUpdate an UPDATE or DELETE that reaches other than one row is refused and
// leaves the server's rows as they were, in a transaction the post started or in one
// already running.
TEST_F(JexRefreshTest, AChangeThatWouldReachSeveralRowsIsRefusedAndUndone) {
    const auto Rows = [] {
        return Db->QueryValue("SELECT LIST(V || N, ',') FROM (SELECT V, N FROM CI ORDER BY N)")
            .value_or("");
    };
    Query->SetText("SELECT V, N FROM CI ORDER BY N");
    Query->SetKeyFields("V");
    for (const bool Running : {true, false}) {
        SCOPED_TRACE(Running ? "in a running transaction" : "in a transaction of the post");
        Query->Open();
        Query->Next();
        if (!Running) Connection->Commit();
        Query->Edit();
        Query->FieldByName("N")->SetAsInteger(20);
        std::string Message = Raised([&] { Query->Post(); });
        EXPECT_NE(Message.find("3 rows"), std::string::npos) << Message;
        EXPECT_EQ(Query->State(), dsEdit);
        Query->Cancel();
        Message = Raised([&] { Query->Delete(); });
        EXPECT_NE(Message.find("3 rows"), std::string::npos) << Message;
        EXPECT_EQ(Query->RecordCount(), 3);
        EXPECT_EQ(Query->FieldByName("V")->AsString(), "ABC");
        // What the dataset's transaction holds is committed now: nothing of the refused
        // changes.
        Query->Close();
        if (Connection->InTransaction()) Connection->Commit();
        EXPECT_EQ(Rows(), "abc1,ABC2,Abc3");
    }
    // A key that finds one row changes it.
    Query->SetKeyFields("N");
    Query->Open();
    Query->Edit();
    Query->FieldByName("V")->SetAsString("abcd");
    Query->Post();
    Query->Close();
    if (Connection->InTransaction()) Connection->Commit();
    EXPECT_EQ(Rows(), "abcd1,ABC2,Abc3");
    Elsewhere("UPDATE CI SET V = 'abc' WHERE N = 1");
}

// FullRefresh reads the rows of the open: a parameter the application changed since
// applies from the next open, and the record stays.
TEST_F(JexRefreshTest, FullRefreshReadsWithTheParameterValuesOfTheOpen) {
    for (int Id = 3; Id <= 11; ++Id)
        Elsewhere("INSERT INTO R (ID, NAME) VALUES (" + std::to_string(Id) + ", 'n')");
    Query->SetText("SELECT ID, NAME FROM R WHERE ID <= :TOP ORDER BY ID");
    Query->Options().SetFullRefresh(true);
    Query->ParamByName("TOP")->SetAsInteger(11);
    Query->Open();
    Query->Last();
    Query->ParamByName("TOP")->SetAsInteger(5);
    Elsewhere("UPDATE R SET NAME = 'fresh' WHERE ID = 11");
    Query->RefreshRecord();
    EXPECT_EQ(Query->RecordCount(), 11);
    EXPECT_EQ(Field("ID"), "11");
    EXPECT_EQ(Field("NAME"), "fresh");
    // The next open takes the new value.
    Query->Close();
    Query->Open();
    EXPECT_EQ(Query->RecordCount(), 5);
}

// Rows of no one table (grouped, derived, a UNION) are refreshed among the query's own
// rows by the key fields the application set; without them the refresh says what to set.
TEST_F(JexRefreshTest, RowsOfNoOneTableAreRefreshedByTheApplicationsKeys) {
    const struct {
        const char* Text;
        const char* Keys;
        const char* Refreshed;
    } Cases[] = {
        {"SELECT UPPER(NAME) AS UN, COUNT(*) AS C, MAX(ID) AS M FROM R GROUP BY 1 ORDER BY 1", "UN",
         "ONE|2|3|"},
        {"SELECT * FROM (SELECT NAME, COUNT(*) AS C FROM R GROUP BY NAME) Z ORDER BY NAME", "NAME",
         "one|2|"},
        {"SELECT NAME || '' AS NM, COUNT(*) AS C FROM R WHERE NAME = 'one' GROUP BY NAME "
         "UNION ALL SELECT NAME, 0 FROM R WHERE ID = 2",
         "NM", "one|2|"},
    };
    for (const bool Full : {false, true})
        for (const auto& Case : Cases)
            for (const char* Keys : {Case.Keys, ""}) {
                SCOPED_TRACE(std::string(Case.Text) + " by (" + Keys + ")" +
                             (Full ? " with FullRefresh" : ""));
                Query->Close();
                Query->SetText(Case.Text);
                Query->SetKeyFields(Keys);
                Query->Options().SetFullRefresh(Full);
                Query->Open();
                const std::string Before = RowText();
                Elsewhere("INSERT INTO R (ID, NAME) VALUES (3, 'one')");
                const std::string Message = Raised([&] { Query->RefreshRecord(); });
                if (*Keys != '\0') {
                    EXPECT_EQ(Message, "<nothing raised>");
                    EXPECT_EQ(RowText(), Case.Refreshed);
                } else {
                    EXPECT_EQ(Message, SRefreshNoKeys);
                    EXPECT_EQ(RowText(), Before);
                }
                EXPECT_EQ(Query->RecordCount(), 2);
                Elsewhere("DELETE FROM R WHERE ID = 3");
            }
}

// A table without keys is read by row address: the address is found among the rows of
// the limited query, as a key is, also where the query does not select it.
TEST_F(JexRefreshTest, FullRefreshByRowAddressReadsOutsideTheRowLimit) {
    const char* Texts[] = {
        "SELECT ID, NAME FROM NOPK ORDER BY ID ROWS 3 TO 6",
        "SELECT FIRST 4 SKIP 2 RDB$DB_KEY, ID, NAME FROM NOPK ORDER BY ID",
        "SELECT FIRST 4 SKIP 2 ID, NAME FROM NOPK ORDER BY ID",
        "SELECT SKIP 2 ID, NAME FROM NOPK WHERE ID <= 6 ORDER BY ID",
        "SELECT ID, NAME FROM NOPK ORDER BY ID OFFSET 2 ROWS FETCH NEXT 4 ROWS ONLY",
    };
    for (const bool Full : {true, false})
        for (const char* Text : Texts) {
            SCOPED_TRACE(std::string(Text) + (Full ? " with FullRefresh" : ""));
            Query->Close();
            Query->SetText(Text);
            Query->Options().SetFullRefresh(Full);
            Query->Open();
            Query->Next();
            EXPECT_EQ(Field("ID"), "4");
            Elsewhere("UPDATE NOPK SET NAME = 'fresh' WHERE ID = 4");
            EXPECT_EQ(Raised([&] { Query->RefreshRecord(); }), "<nothing raised>");
            EXPECT_EQ(Query->RecordCount(), 4);
            EXPECT_EQ(Field("ID"), "4");
            EXPECT_EQ(Field("NAME"), "fresh");
            Elsewhere("UPDATE NOPK SET NAME = 'n' WHERE ID = 4");
        }
}

} // namespace
} // namespace zemfa
