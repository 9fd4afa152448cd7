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

// Components an implicit case made; freed before the connection disconnects.
using TKept = std::vector<TComponentPtr<TComponent>>;
template <class T> T* Keep(TKept& Kept, TComponentPtr<T> Component) {
    T* Raw = Component.get();
    Kept.emplace_back(Component.release());
    return Raw;
}

// Every component that starts a transaction by itself, with AutoCommit on: what the other
// attachment sees after its steps, whether the transaction still runs, and that freeing
// the components and disconnecting keep what was committed and drop only pending work.
TEST_F(JexTransactionRulesTest, EachComponentEndsTheTransactionItStartsAsTheGuideSays) {
    struct TCase {
        const char* Name;
        std::function<void(TJexConnection&, TKept&)> Steps;
        const char* Committed;
        bool Running;
    };
    const auto QueryOn = [](TJexConnection& C, TKept& Kept, const char* Text) {
        TJexQuery* Query = Keep(Kept, test::QueryOn(C));
        Query->SetText(Text);
        return Query;
    };
    const auto Command = [](TJexConnection& C, TKept& Kept, bool AutoCommit) {
        TJexSQL* SQL = Keep(Kept, MakeComponent<TJexSQL>());
        SQL->SetConnection(&C);
        SQL->SetAutoCommit(AutoCommit);
        SQL->SetText("INSERT INTO S VALUES (:ID)");
        return SQL;
    };
    const TCase Cases[] = {
        {"query opened and closed",
         [&](TJexConnection& C, TKept& K) {
             TJexQuery* Q = QueryOn(C, K, "SELECT ID FROM S");
             Q->Open();
             Q->Close();
         },
         "", true},
        {"query posting, still open",
         [&](TJexConnection& C, TKept& K) {
             TJexQuery* Q = QueryOn(C, K, "SELECT ID FROM S");
             Q->Open();
             Add(*Q, 1);
         },
         "1", true},
        {"table posting, then closed",
         [&](TJexConnection& C, TKept& K) {
             TJexTable* T = Keep(K, MakeComponent<TJexTable>());
             T->SetConnection(&C);
             T->SetTableName("S");
             T->Open();
             Add(*T, 1);
             T->Close();
         },
         "1", true},
        {"stored procedure executed",
         [&](TJexConnection& C, TKept& K) {
             TJexStoredProc* P = Keep(K, MakeComponent<TJexStoredProc>());
             P->SetConnection(&C);
             P->SetStoredProcName("P_ADD");
             P->PrepareSQL(false);
             P->ParamByName("ID")->SetAsInteger(1);
             P->ExecProc();
         },
         "", true},
        {"query executing an INSERT",
         [&](TJexConnection& C, TKept& K) { QueryOn(C, K, "INSERT INTO S VALUES (1)")->Execute(); },
         "", true},
        {"command with AutoCommit",
         [&](TJexConnection& C, TKept& K) {
             TJexSQL* SQL = Command(C, K, true);
             SQL->ParamByName("ID")->SetAsInteger(1);
             SQL->Execute();
         },
         "1", false},
        {"command without AutoCommit",
         [&](TJexConnection& C, TKept& K) {
             TJexSQL* SQL = Command(C, K, false);
             SQL->ParamByName("ID")->SetAsInteger(1);
             SQL->Execute();
         },
         "", true},
        {"batch with AutoCommit",
         [&](TJexConnection& C, TKept& K) {
             TJexSQL* SQL = Command(C, K, true);
             SQL->ParamByName("ID")->SetDataType(ftInteger);
             SQL->ParamByName("ID")->SetValue(VarArrayOf({1, 2}));
             SQL->Execute(2);
         },
         "1,2", false},
        {"ExecSQL while a query is open",
         [&](TJexConnection& C, TKept& K) {
             QueryOn(C, K, "SELECT ID FROM S")->Open();
             C.ExecSQL("INSERT INTO S VALUES (1)");
         },
         "1", true},
        {"ExecSQL after a query was opened and closed",
         [&](TJexConnection& C, TKept& K) {
             TJexQuery* Q = QueryOn(C, K, "SELECT ID FROM S");
             Q->Open();
             Q->Close();
             C.ExecSQL("INSERT INTO S VALUES (1)");
         },
         "1", true},
        {"cached updates applied",
         [&](TJexConnection& C, TKept& K) {
             TJexQuery* Q = QueryOn(C, K, "SELECT ID FROM S");
             Q->SetCachedUpdates(true);
             Q->Open();
             Add(*Q, 1);
             Q->ApplyUpdates();
             Q->CommitUpdates();
             Q->Close();
         },
         "1", true},
        {"cached updates cancelled",
         [&](TJexConnection& C, TKept& K) {
             TJexQuery* Q = QueryOn(C, K, "SELECT ID FROM S");
             Q->SetCachedUpdates(true);
             Q->Open();
             Add(*Q, 1);
             Q->CancelUpdates();
             Q->Close();
         },
         "", true},
        {"detail opened by its master, both closed",
         [&](TJexConnection& C, TKept& K) {
             TJexQuery* Master = QueryOn(C, K,
                                         "SELECT ID FROM (SELECT 1 AS ID FROM RDB$DATABASE UNION "
                                         "ALL SELECT 2 FROM RDB$DATABASE)");
             auto* Source = Keep(K, MakeComponent<TDataSource>());
             Source->SetDataSet(Master);
             TJexQuery* Detail = QueryOn(C, K, "SELECT ID FROM S WHERE ID = :ID");
             Detail->SetMasterSource(Source);
             Master->Open();
             Detail->Open();
             Master->Last();
             Master->Close();
             Detail->Close();
         },
         "", true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Db->Execute("DELETE FROM S");
        Connection = test::EmbeddedConnection(Db->Path());
        TKept Kept;
        Case.Steps(*Connection, Kept);
        EXPECT_EQ(Seen(), Case.Committed);
        EXPECT_EQ(Connection->InTransaction(), Case.Running);
        // Freeing the components ends no transaction.
        while (!Kept.empty())
            Kept.pop_back();
        EXPECT_EQ(Connection->InTransaction(), Case.Running);
        // Disconnect rolls back what nobody committed, nothing else.
        Connection->Disconnect();
        EXPECT_EQ(Seen(), Case.Committed);
        Connection.reset();
        EXPECT_EQ(Seen(), Case.Committed);
    }
}

} // namespace
} // namespace zemfa
