// ctest-labels: embedded
// What a program's ordinary steps leave committed: the transaction each component runs
// in, when it ends, and what another attachment sees afterwards, step by step.
#include "components/Jex.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

void AddRow(TDataSet& DataSet, const String& Id) {
    DataSet.Append();
    DataSet.FieldByName("ID")->SetAsInteger(std::atoi(Id.c_str()));
    DataSet.Post();
}

class JexTransactionRulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("rules.fdb");
        Db->Execute("CREATE TABLE S (ID INTEGER NOT NULL PRIMARY KEY)");
        Db->Execute("CREATE PROCEDURE P_ADD (ID INTEGER) AS BEGIN INSERT INTO S VALUES (:ID); END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM S");
        Connection = test::EmbeddedConnection(Db->Path());
    }
    void TearDown() override { Connection.reset(); }

    // The rows of S another attachment sees.
    static String Seen() {
        return Db
            ->QueryValue("SELECT COALESCE(LIST(ID, ','), '') FROM (SELECT ID FROM S ORDER BY ID)")
            .value_or("?");
    }
    TComponentPtr<TJexQuery> QueryOfS() {
        auto Query = test::QueryOn(*Connection);
        Query->SetText("SELECT ID FROM S ORDER BY ID");
        return Query;
    }
    static void Add(TDataSet& DataSet, int32_t Id) { AddRow(DataSet, std::to_string(Id)); }
    static String Ids(TDataSet& DataSet) {
        String Text;
        for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
            Text += (Text.empty() ? "" : ",") + DataSet.FieldByName("ID")->AsString();
        return Text;
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
};

EmbeddedDatabase* JexTransactionRulesTest::Db = nullptr;

// A post with AutoCommit off (on the dataset or on the connection) waits; every way of
// committing then commits it, and a disconnect keeps it.
TEST_F(JexTransactionRulesTest, APostWithoutAutoCommitIsCommittedByEachWayOfCommitting) {
    struct TCase {
        const char* Name;
        bool Cached;
        std::function<void(TJexConnection&, TJexQuery&)> End;
    };
    const TCase Cases[] = {
        {"Connection->Commit", false, [](TJexConnection& C, TJexQuery&) { C.Commit(); }},
        {"Transaction->Commit", false,
         [](TJexConnection& C, TJexQuery&) { C.DefaultTransaction()->Commit(); }},
        {"CommitRetaining", false, [](TJexConnection& C, TJexQuery&) { C.CommitRetaining(); }},
        {"ApplyUpdates + CommitUpdates", true,
         [](TJexConnection&, TJexQuery& Q) {
             Q.ApplyUpdates();
             Q.CommitUpdates();
         }},
    };
    for (const TCase& Case : Cases)
        for (const bool OffOnConnection : {false, true}) {
            SCOPED_TRACE(std::string(Case.Name) + (OffOnConnection ? ", connection" : ", dataset"));
            Db->Execute("DELETE FROM S");
            Connection = test::EmbeddedConnection(Db->Path());
            Connection->SetAutoCommit(!OffOnConnection);
            auto Query = QueryOfS();
            Query->SetAutoCommit(OffOnConnection);
            Query->SetCachedUpdates(Case.Cached);
            Query->Open();
            Add(*Query, 1);
            EXPECT_EQ(Seen(), "");
            Case.End(*Connection, *Query);
            EXPECT_EQ(Seen(), "1");
            Query->Close();
            Connection->Disconnect();
            EXPECT_EQ(Seen(), "1");
        }
}

// With the application's own transaction, every component's reads and writes run in it,
// and its Rollback takes back exactly that work.
TEST_F(JexTransactionRulesTest, AnExplicitTransactionHoldsEveryComponentsWorkUntilItEnds) {
    Db->Execute("INSERT INTO S VALUES (1)");
    auto Query = QueryOfS();
    auto Proc = MakeComponent<TJexStoredProc>();
    Proc->SetConnection(Connection.get());
    Proc->SetStoredProcName("P_ADD");
    Proc->PrepareSQL(false);
    Connection->StartTransaction();
    Query->Open();
    Add(*Query, 2);
    Connection->ExecSQL("INSERT INTO S VALUES (3)");
    Proc->ParamByName("ID")->SetAsInteger(4);
    Proc->ExecProc();
    Query->Close();
    EXPECT_TRUE(Connection->InTransaction());
    EXPECT_EQ(Seen(), "1");
    Query->Open();
    EXPECT_EQ(Ids(*Query), "1,2,3,4");
    Connection->Rollback();
    EXPECT_EQ(Seen(), "1");
    Query->Close();
    Query->Open();
    EXPECT_EQ(Ids(*Query), "1");
}

} // namespace
} // namespace zemfa
