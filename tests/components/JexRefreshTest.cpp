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

} // namespace
} // namespace zemfa
