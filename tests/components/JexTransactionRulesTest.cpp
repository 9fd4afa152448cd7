// ctest-labels: embedded
// What a program's ordinary steps leave committed: the transaction each component runs
// in, when it ends, and what another attachment sees afterwards, step by step.
#include "components/Jex.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSLoader.h"
#include "clientapi/GDSTransaction.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <set>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::Ids;

// The id comes as text because the generated steps below keep their ids that way. The data set has
// to be open and have an ID field; what the post does about committing is up to its settings.
void AddRow(TDataSet& DataSet, const String& Id) {
    DataSet.Append();
    DataSet.FieldByName("ID")->SetAsInteger(std::atoi(Id.c_str()));
    DataSet.Post();
}

// Seen reads through Db, another attachment than Connection, so it shows what is committed and not
// what is pending. The tests compare the two views after each step instead of asking a component
// whether it has committed.
class JexTransactionRulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("rules.fdb");
        Db->Execute("CREATE TABLE S (ID INTEGER NOT NULL PRIMARY KEY)");
        // Lets a stored procedure do the same insert as the other components, so that all can be
        // compared through the one table S.
        Db->Execute("CREATE PROCEDURE P_ADD (ID INTEGER) AS BEGIN INSERT INTO S VALUES (:ID); END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        // Empties S before the new connection is made, so no transaction of the test is running
        // yet.
        Db->Execute("DELETE FROM S");
        Connection = test::EmbeddedConnection(Db->Path());
    }
    void TearDown() override { Connection.reset(); }

    // The rows of S another attachment sees.
    static String Seen() {
        // LIST over no rows gives NULL, which COALESCE turns into an empty text. "?" is then left
        // for a query that gave nothing at all. Rows 2 and 1 read as "1,2" thanks to the ordered
        // subquery.
        return Db
            ->QueryValue("SELECT COALESCE(LIST(ID, ','), '') FROM (SELECT ID FROM S ORDER BY ID)")
            .value_or("?");
    }
    TComponentPtr<TJexQuery> QueryOfS() {
        auto Query = test::QueryOn(*Connection);
        // Ordered, so that its ids can be compared as text with what Seen returns.
        Query->SetText("SELECT ID FROM S ORDER BY ID");
        return Query;
    }
    static void Add(TDataSet& DataSet, int32_t Id) { AddRow(DataSet, std::to_string(Id)); }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
};

EmbeddedDatabase* JexTransactionRulesTest::Db = nullptr;

// A post with AutoCommit off (on the dataset or on the connection) waits; every way of
// committing then commits it, and a disconnect keeps it.
TEST_F(JexTransactionRulesTest, APostWithoutAutoCommitIsCommittedByEachWayOfCommitting) {
    struct TCase {
        // Cached tells whether the query collects its changes in memory; the last way of
        // committing needs that, the others post straight to the server.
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
    // Each way of committing is run twice, with a fresh connection and an empty table, since the
    // rows and transaction of one run would blur the next. The query is a local of the loop body
    // and is gone before the connection is replaced.
    for (const TCase& Case : Cases)
        for (const bool OffOnConnection : {false, true}) {
            SCOPED_TRACE(std::string(Case.Name) + (OffOnConnection ? ", connection" : ", dataset"));
            Db->Execute("DELETE FROM S");
            Connection = test::EmbeddedConnection(Db->Path());
            // Exactly one of the two switches is off in each run: OffOnConnection true turns it
            // off on the connection and leaves it on for the query, false does the reverse. Either
            // one must be enough to make the post wait.
            Connection->SetAutoCommit(!OffOnConnection);
            auto Query = QueryOfS();
            Query->SetAutoCommit(OffOnConnection);
            Query->SetCachedUpdates(Case.Cached);
            Query->Open();
            Add(*Query, 1);
            // The post must not be visible yet. Without this check a post that committed by itself
            // would pass the rest of the test.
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
    // Committed through Db before the transaction starts, so this row has to survive the rollback.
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
    // Closing a query must not end a transaction the application started, so it is checked right
    // after, with the other attachment still seeing just row 1.
    Query->Close();
    EXPECT_TRUE(Connection->InTransaction());
    EXPECT_EQ(Seen(), "1");
    // Opened again in the same transaction, the query sees the committed row and the three pending
    // ones, written by a post, by ExecSQL and by a procedure.
    Query->Open();
    EXPECT_EQ(Ids(*Query), "1,2,3,4");
    Connection->Rollback();
    EXPECT_EQ(Seen(), "1");
    // The rows already fetched belong to the rolled-back transaction, so the query is reopened to
    // read what is left.
    Query->Close();
    Query->Open();
    EXPECT_EQ(Ids(*Query), "1");
}

// Components an implicit case made; freed before the connection disconnects.
using TKept = std::vector<TComponentPtr<TComponent>>;
// Moves ownership into Kept and returns a plain pointer, which is valid for as long as Kept holds
// the component. The pointer is taken before release, which leaves the parameter empty. Components
// are stored in the order they are made.
template <class T> T* Keep(TKept& Kept, TComponentPtr<T> Component) {
    T* Raw = Component.get();
    Kept.emplace_back(Component.release());
    return Raw;
}

// Every component that starts a transaction by itself, with AutoCommit on: what the other
// attachment sees after its steps, whether the transaction still runs, and that freeing
// the components and disconnecting keep what was committed and drop only pending work.
TEST_F(JexTransactionRulesTest, EachComponentEndsTheTransactionItStartsAsTheGuideSays) {
    // Steps runs against a fresh connection and an empty table. Committed is what has to be in S
    // after the steps, after the disconnect and after a reconnect alike; Running is whether the
    // transaction is still active once the steps are done.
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
    // The statement has a parameter so that the same helper serves single inserts and the batch
    // below.
    const auto Command = [](TJexConnection& C, TKept& Kept, bool AutoCommit) {
        TJexSQL* SQL = Keep(Kept, MakeComponent<TJexSQL>());
        SQL->SetConnection(&C);
        SQL->SetAutoCommit(AutoCommit);
        SQL->SetText("INSERT INTO S VALUES (:ID)");
        return SQL;
    };
    const auto Proc = [](TJexConnection& C, TKept& Kept, int32_t Id) {
        TJexStoredProc* P = Keep(Kept, MakeComponent<TJexStoredProc>());
        P->SetConnection(&C);
        P->SetStoredProcName("P_ADD");
        P->PrepareSQL(false);
        P->ParamByName("ID")->SetAsInteger(Id);
        return P;
    };
    // The pattern behind Running: a statement with AutoCommit that starts the transaction itself
    // also ends it, so it is false. If a query opened before it started the transaction, the
    // statement commits retaining and it stays true. Without AutoCommit, or after
    // StartTransaction, the work stays pending, so Committed is empty and Running true.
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
         [&](TJexConnection& C, TKept& K) { Proc(C, K, 1)->ExecProc(); }, "1", false},
        {"stored procedure executed after a query was opened and closed",
         [&](TJexConnection& C, TKept& K) {
             TJexQuery* Q = QueryOn(C, K, "SELECT ID FROM S");
             // Closing the query leaves its transaction running, so the procedure finds one
             // already started. It commits its row but does not end that transaction, unlike in
             // the case before the last one.
             Q->Open();
             Q->Close();
             Proc(C, K, 1)->ExecProc();
         },
         "1", true},
        {"stored procedure without AutoCommit",
         [&](TJexConnection& C, TKept& K) {
             TJexStoredProc* P = Proc(C, K, 1);
             P->SetAutoCommit(false);
             P->ExecProc();
         },
         "", true},
        {"query executing an INSERT",
         [&](TJexConnection& C, TKept& K) { QueryOn(C, K, "INSERT INTO S VALUES (1)")->Execute(); },
         "1", false},
        {"query executing an INSERT while another query is open",
         [&](TJexConnection& C, TKept& K) {
             // The query is not closed, and Kept holds it, so it is still open when the INSERT
             // runs and commits.
             QueryOn(C, K, "SELECT ID FROM S")->Open();
             QueryOn(C, K, "INSERT INTO S VALUES (1)")->Execute();
         },
         "1", true},
        {"query executing an INSERT without AutoCommit",
         [&](TJexConnection& C, TKept& K) {
             TJexQuery* Q = QueryOn(C, K, "INSERT INTO S VALUES (1)");
             Q->SetAutoCommit(false);
             Q->Execute();
         },
         "", true},
        {"query executing an INSERT in the application's transaction",
         [&](TJexConnection& C, TKept& K) {
             C.StartTransaction();
             QueryOn(C, K, "INSERT INTO S VALUES (1)")->Execute();
         },
         "", true},
        {"query executing a SELECT",
         [&](TJexConnection& C, TKept& K) {
             TJexQuery* Q = QueryOn(C, K, "SELECT ID FROM S");
             // Executing a SELECT opens the query, so this case ends like an open and leaves its
             // transaction running.
             Q->Execute();
             EXPECT_TRUE(Q->Active());
         },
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
             // The value is an array with one element per row, and the count given to Execute
             // matches its length, so the statement inserts 1 and 2. Both are committed together.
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
             // The master yields the ids 1 and 2 without touching S, and moving to the last row
             // makes the detail follow with :ID = 2. The master is closed before the detail, so
             // the detail has to cope with a master that is no longer open.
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
        // Emptied by hand from the back, so components made later go first: a detail before its
        // data source, and that before the master. Each case can thus rely on what it made earlier
        // outliving what it made later.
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
        {
            // S was empty when the case began, so the committed text is also the full list of ids
            // this query has to find.
            auto Query = QueryOfS(); // connects again
            Query->Open();
            EXPECT_EQ(Ids(*Query), Case.Committed);
        }
        Connection.reset();
        EXPECT_EQ(Seen(), Case.Committed);
    }
}

// ---- Generated step sequences ----

// "1,2|G1_3": the rows of S and the tables named Prefix..., as Transaction sees them.
String ReadState(TGDSConnection& Connection, TGDSTransaction& Transaction, const String& Prefix) {
    // Works on the client layer and takes the transaction from the caller, so the same statement
    // can be run in a reading transaction of another connection or inside the tested connection's
    // own one. It neither starts nor ends a transaction.
    TGDSCommand Command;
    Command.SetConnection(&Connection);
    Command.SetTransaction(&Transaction);
    // Both lists come from one statement, so they show the same moment. Relation names are padded
    // with blanks in the system table, hence the TRIM, and the prefix leaves out the system
    // tables, S and the tables of earlier runs.
    Command.SetSQL("SELECT (SELECT COALESCE(LIST(ID, ','), '') FROM (SELECT ID FROM S ORDER BY "
                   "ID)) || '|' || (SELECT COALESCE(LIST(TRIM(RDB$RELATION_NAME), ','), '') "
                   "FROM (SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                   "STARTING WITH '" +
                   Prefix + "' ORDER BY 1)) FROM RDB$DATABASE");
    // The output is declared by hand as a string, so the joined text arrives as one value.
    TParamDesc* Out = Command.AddParam();
    Out->SetParamType(pdOutput);
    Out->SetDataType(dtString);
    Out->SetSize(8000);
    Command.Prepare();
    Command.Execute();
    // No row at all yields a text that no model state produces, so the comparison fails and names
    // the step.
    if (!Command.ExecuteNext()) return "?";
    return Out->GetValue().AsString();
}

// What the rules say: the rows and tables committed, and those pending in the first
// connection's transaction.
struct TModel {
    // Both sets hold ids and table names side by side; ids are digits and table names start with
    // G. Pending is the work of the running transaction that a rollback would drop.
    std::set<String> Committed, Pending;
    // Explicit has a meaning only while Active is true: it says that the application started the
    // transaction, which takes away a component's right to commit it.
    bool Active = false;
    bool Explicit = false;
    bool AutoCommit = true;
    bool QueryOpen = false;

    void StartImplicitly() {
        // Leaves a running transaction as it is. An explicit one therefore stays explicit when a
        // component joins it.
        if (Active) return;
        Active = true;
        Explicit = false;
    }
    void CommitAll() {
        // Does not touch Active, because some commits retain the transaction. A step whose commit
        // ends it has to clear Active itself.
        Committed.insert(Pending.begin(), Pending.end());
        Pending.clear();
    }
    // A statement or post with AutoCommit: committed at once unless the application
    // started the transaction (retaining one a component started).
    void AutoStatement(const std::set<String>& Work) {
        // With AutoCommit on and nothing running, the statement's transaction begins and ends
        // within it, so Active stays false. With an implicit one running, everything pending is
        // committed too: Pending {3} and new work {4} give Committed {3, 4}, and Active stays
        // true. In an explicit transaction, or with AutoCommit off, the work just joins Pending.
        if (!AutoCommit || (Active && Explicit)) StartImplicitly();
        Pending.insert(Work.begin(), Work.end());
        if (AutoCommit && !(Active && Explicit)) CommitAll();
    }
    // Sorted as the server lists them: the ids as numbers, then the table names.
    String Text(bool Own) const {
        std::set<String> Items = Committed;
        if (Own) Items.insert(Pending.begin(), Pending.end());
        // Collected as numbers because text would sort "10" before "2", while the server orders
        // ids by value. Table names stay text, where G1_10 comes before G1_9 on both sides.
        std::set<int32_t> Ids;
        std::set<String> Tables;
        for (const String& Item : Items)
            if (Item[0] == 'G')
                Tables.insert(Item);
            else
                Ids.insert(std::atoi(Item.c_str()));
        String Rows, Names;
        for (int32_t Id : Ids)
            Rows += (Rows.empty() ? "" : ",") + std::to_string(Id);
        for (const String& Name : Tables)
            Names += (Names.empty() ? "" : ",") + Name;
        // The same layout as ReadState returns: ids 1 and 2 with table G1_3 read "1,2|G1_3", and
        // an empty state reads "|".
        return Rows + "|" + Names;
    }
};

// One run of a sequence: the first connection, its query, and the names it makes.
struct TRun {
    // Declared before Query, so it is destroyed after it and the query does not outlive its
    // connection.
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
    String Prefix;
    // Shared by rows and tables and not reset within a run, so no step meets a duplicate key or an
    // existing table, even after a rollback.
    int32_t NextId = 1;

    String Id() { return std::to_string(NextId++); }
    void Exec(const String& Text, bool AutoCommit) {
        // A new command for each call, freed on return. Work it left pending stays in the
        // connection's transaction, as freeing a component does not end it.
        auto SQL = MakeComponent<TJexSQL>();
        SQL->SetConnection(Connection.get());
        SQL->SetAutoCommit(AutoCommit);
        SQL->SetText(Text);
        SQL->Execute();
    }
};

// Plain function pointers, so a step can capture nothing: all it knows comes through the two
// arguments. That lets a sequence be run again from the start, as shrinking needs.
struct TStep {
    const char* Name;
    // Whether the step applies in this state; one that does not is passed over.
    bool (*Applies)(const TModel&);
    // Does the step and tells the model; the rows and tables it makes are named by Run.
    void (*Run)(TRun&, TModel&);
};

bool Always(const TModel&) {
    return true;
}

// Holder in the caller owns the query; the returned pointer is for chaining and ends with it. The
// text is a default that a step may replace.
TJexQuery* NewQuery(TRun& R, TComponentPtr<TJexQuery>& Holder) {
    Holder = test::QueryOn(*R.Connection);
    Holder->SetText("SELECT ID FROM S ORDER BY ID");
    return Holder.get();
}

// Every step acts on the real components and then tells the model what the rules expect. A
// sequence is a list of indexes into this array, so adding, removing or moving a step changes what
// a given seed replays.
const TStep Steps[] = {
    {"open and scroll the query", [](const TModel& M) { return !M.QueryOpen; },
     [](TRun& R, TModel& M) {
         R.Query->Open();
         R.Query->Last();
         R.Query->First();
         // A no-op if a transaction is already running; otherwise the read has started one, which
         // goes on after the query closes.
         M.StartImplicitly();
         M.QueryOpen = true;
     }},
    {"close the query", [](const TModel& M) { return M.QueryOpen; },
     [](TRun& R, TModel& M) {
         R.Query->Close();
         M.QueryOpen = false;
     }},
    {"open, scroll and close the table", Always,
     [](TRun& R, TModel& M) {
         auto Table = MakeComponent<TJexTable>();
         Table->SetConnection(R.Connection.get());
         Table->SetTableName("S");
         Table->Open();
         Table->Last();
         Table->Close();
         M.StartImplicitly();
     }},
    {"ExecSQL an INSERT", Always,
     [](TRun& R, TModel& M) {
         const String Id = R.Id();
         R.Connection->ExecSQL("INSERT INTO S VALUES (" + Id + ")");
         M.AutoStatement({Id});
     }},
    {"ExecSQL a CREATE TABLE", Always,
     [](TRun& R, TModel& M) {
         const String Name = R.Prefix + R.Id();
         R.Connection->ExecSQL("CREATE TABLE " + Name + " (X INTEGER)");
         // Creating a table follows the same rule as inserting a row. The name, such as G1_3, goes
         // into the same sets and tells the two apart by its first letter.
         M.AutoStatement({Name});
     }},
    {"a command with AutoCommit", Always,
     [](TRun& R, TModel& M) {
         const String Id = R.Id();
         R.Exec("INSERT INTO S VALUES (" + Id + ")", true);
         // AutoCommit on the command is not enough: AutoStatement also looks at the connection's
         // switch, and with that off the row stays pending.
         M.AutoStatement({Id});
     }},
    {"a command without AutoCommit", Always,
     [](TRun& R, TModel& M) {
         const String Id = R.Id();
         R.Exec("INSERT INTO S VALUES (" + Id + ")", false);
         // Waits whatever the connection's switch says, so the step does not go through
         // AutoStatement.
         M.StartImplicitly();
         M.Pending.insert(Id);
     }},
    {"a batch of two rows with AutoCommit", Always,
     [](TRun& R, TModel& M) {
         const String A = R.Id(), B = R.Id();
         auto SQL = MakeComponent<TJexSQL>();
         SQL->SetConnection(R.Connection.get());
         SQL->SetAutoCommit(true);
         SQL->SetText("INSERT INTO S VALUES (:ID)");
         SQL->ParamByName("ID")->SetDataType(ftInteger);
         SQL->ParamByName("ID")->SetValue(VarArrayOf({std::atoi(A.c_str()), std::atoi(B.c_str())}));
         SQL->Execute(2);
         M.AutoStatement({A, B});
     }},
    {"a query executing an INSERT", Always,
     [](TRun& R, TModel& M) {
         const String Id = R.Id();
         TComponentPtr<TJexQuery> Holder;
         // Replaces the default SELECT, and Execute then runs the INSERT without opening anything.
         NewQuery(R, Holder)->SetText("INSERT INTO S VALUES (" + Id + ")");
         Holder->Execute();
         M.AutoStatement({Id});
     }},
    {"ExecProc of a procedure that inserts", Always,
     [](TRun& R, TModel& M) {
         const String Id = R.Id();
         auto Proc = MakeComponent<TJexStoredProc>();
         Proc->SetConnection(R.Connection.get());
         Proc->SetStoredProcName("P_ADD");
         Proc->PrepareSQL(false);
         Proc->ParamByName("ID")->SetAsInteger(std::atoi(Id.c_str()));
         Proc->ExecProc();
         M.AutoStatement({Id});
     }},
    {"the loader, in the application's transaction", Always,
     [](TRun& R, TModel& M) {
         // The loader is handed a transaction and does not start one, so one has to be running. If
         // a component already started it, it is used as it is and Explicit stays false, which
         // means that the next statement with AutoCommit commits the loaded rows as well.
         if (!M.Active) {
             R.Connection->StartTransaction();
             M.Active = M.Explicit = true;
         }
         const String A = R.Id(), B = R.Id();
         TGDSLoader Loader;
         Loader.SetConnection(R.Connection->GetIConnection());
         Loader.SetTransaction(R.Connection->DefaultTransaction()->GetITransaction());
         Loader.SetTableName("S");
         Loader.AddColumn("ID");
         Loader.Prepare();
         // The first argument is the column, counted from 0, the second the row, counted from 1.
         Loader.PutColumnData(0, 1, Variant(std::atoi(A.c_str())));
         Loader.PutColumnData(0, 2, Variant(std::atoi(B.c_str())));
         Loader.Load();
         Loader.Finish();
         M.Pending.insert({A, B});
     }},
    {"post in the query with AutoCommit", [](const TModel& M) { return M.QueryOpen; },
     [](TRun& R, TModel& M) {
         const String Id = R.Id();
         // Noted before the post, since afterwards it could not be told whether the transaction
         // was there already or came with the post.
         const bool WasActive = M.Active;
         AddRow(*R.Query, Id);
         M.AutoStatement({Id});
         // The post's first key look-up may start the transaction before the post, which
         // then commits retaining: it runs on with nothing pending.
         if (!WasActive && M.AutoCommit && R.Connection->InTransaction()) M.StartImplicitly();
     }},
    {"post in the query without AutoCommit", [](const TModel& M) { return M.QueryOpen; },
     [](TRun& R, TModel& M) {
         const String Id = R.Id();
         // Switched off for this one post and on again right away, because later steps use the
         // same query and expect its AutoCommit to be on.
         R.Query->SetAutoCommit(false);
         AddRow(*R.Query, Id);
         R.Query->SetAutoCommit(true);
         M.StartImplicitly();
         M.Pending.insert(Id);
     }},
    {"cached updates applied and committed", Always,
     [](TRun& R, TModel& M) {
         TComponentPtr<TJexQuery> Holder;
         TJexQuery* Cached = NewQuery(R, Holder);
         Cached->SetCachedUpdates(true);
         Cached->Open();
         // Opening has already started the transaction if none was running, so from here on only
         // Explicit decides whether CommitUpdates commits. The connection's AutoCommit plays no
         // part in it.
         M.StartImplicitly();
         const String Id = R.Id();
         AddRow(*Cached, Id);
         Cached->ApplyUpdates();
         Cached->CommitUpdates();
         Cached->Close();
         M.Pending.insert(Id);
         if (!M.Explicit) M.CommitAll();
     }},
    {"cached updates cancelled", Always,
     [](TRun& R, TModel& M) {
         TComponentPtr<TJexQuery> Holder;
         TJexQuery* Cached = NewQuery(R, Holder);
         Cached->SetCachedUpdates(true);
         Cached->Open();
         M.StartImplicitly();
         // The id is used up but not told to the model: the row stays in memory and is dropped, so
         // neither connection may see it. The transaction the open started goes on.
         AddRow(*Cached, R.Id());
         Cached->CancelUpdates();
         Cached->Close();
     }},
    {"StartTransaction", [](const TModel& M) { return !M.Active; },
     [](TRun& R, TModel& M) {
         R.Connection->StartTransaction();
         M.Active = M.Explicit = true;
     }},
    {"Commit", [](const TModel& M) { return M.Active; },
     [](TRun& R, TModel& M) {
         // QueryOpen is left alone, so a later step may post in the query while no transaction is
         // running.
         R.Connection->Commit();
         M.CommitAll();
         M.Active = false;
     }},
    {"Rollback", [](const TModel& M) { return M.Active; },
     [](TRun& R, TModel& M) {
         R.Connection->Rollback();
         M.Pending.clear();
         M.Active = false;
     }},
    {"CommitRetaining", [](const TModel& M) { return M.Active; },
     [](TRun& R, TModel& M) {
         // Commits what is pending but leaves Active and Explicit as they were, so a transaction
         // of the application is still its own afterwards.
         R.Connection->CommitRetaining();
         M.CommitAll();
     }},
    {"Disconnect and Connect", Always,
     [](TRun& R, TModel& M) {
         // What is pending is dropped and not committed, since a disconnect rolls back the running
         // transaction.
         R.Connection->Disconnect();
         R.Connection->Connect();
         M.Pending.clear();
         M.Active = false;
     }},
    {"AutoCommit switched", Always,
     [](TRun& R, TModel& M) {
         // Changes the rule for later statements only. Work already pending stays pending, and a
         // running transaction goes on.
         M.AutoCommit = !M.AutoCommit;
         R.Connection->SetAutoCommit(M.AutoCommit);
     }},
};

// Runs the steps Sequence names from an empty table; the first difference from the model
// (or a step's error), or nothing.
std::optional<std::string> RunSequence(const EmbeddedDatabase& Db,
                                       const std::vector<size_t>& Sequence) {
    // Counts over the life of the program, because tables a run committed are not dropped. The
    // number gives each run its own names, and the underscore after it keeps G1_ from matching the
    // tables of run 12.
    static int32_t Runs = 0;
    Db.Execute("DELETE FROM S");
    // The second attachment, made on the client layer so that none of the rules under test apply
    // to what it reads.
    TGDSConnection Oracle;
    Oracle.SetUsername("SYSDBA");
    Oracle.SetDatabase(Db.Path());
    Oracle.Connect("");
    TGDSTransaction Reading;
    Reading.AddConnection(&Oracle);
    TRun R;
    R.Prefix = "G" + std::to_string(++Runs) + "_";
    R.Connection = test::EmbeddedConnection(Db.Path());
    NewQuery(R, R.Query);
    TModel M;
    for (size_t I = 0; I < Sequence.size(); ++I) {
        const TStep& Step = Steps[Sequence[I]];
        // A step that does not apply is neither run nor checked, so any random list, or one with
        // steps left out, is a valid sequence. Positions in messages still count it.
        if (!Step.Applies(M)) continue;
        const std::string Where = "after step " + std::to_string(I + 1) + " (" + Step.Name + "): ";
        try {
            Step.Run(R, M);
        } catch (const Exception& E) {
            return "step " + std::to_string(I + 1) + " (" + Step.Name + ") raised: " + E.Message();
        }
        // A new transaction for each look, because one kept open could go on showing the state
        // from when it started. It is ended at once so that it does not stay in the way of the
        // steps, some of which create tables.
        Reading.StartTransaction();
        const String Seen = ReadState(Oracle, Reading, R.Prefix);
        Reading.Commit();
        if (Seen != M.Text(false))
            return Where + "another connection sees " + Seen + ", the rules say " + M.Text(false);
        // Compared after the committed state and before the own view: the read below needs a
        // running transaction, so the model and the connection have to agree on that first.
        if (R.Connection->InTransaction() != M.Active)
            return Where + "the transaction " + (M.Active ? "should run" : "should have ended");
        if (!M.Active) continue;
        // Read inside the connection's own transaction, which sees the pending work as well, so it
        // is compared with Text(true). This catches work that was lost or went into some other
        // transaction.
        const String Own =
            ReadState(*R.Connection->GetIConnection(),
                      *R.Connection->DefaultTransaction()->GetITransaction(), R.Prefix);
        if (Own != M.Text(true))
            return Where + "the connection's transaction sees " + Own + ", the rules say " +
                   M.Text(true);
    }
    return std::nullopt;
}

// The shortest sequence found by leaving steps out while it still fails.
std::vector<size_t> Shrink(const EmbeddedDatabase& Db, std::vector<size_t> Sequence) {
    // Tries to leave out step I. If the rest still fails, it keeps the shorter list and stays at
    // I, where the next step now stands; otherwise it keeps the step and moves on. If A B C D
    // fails because of B and D, A goes, B stays, C goes and D stays. One pass is made, and any
    // failure counts, not just the first one seen.
    for (size_t I = 0; I < Sequence.size();) {
        std::vector<size_t> Shorter = Sequence;
        Shorter.erase(Shorter.begin() + static_cast<std::ptrdiff_t>(I));
        if (RunSequence(Db, Shorter))
            Sequence = std::move(Shorter);
        else
            ++I;
    }
    return Sequence;
}

// Random sequences of ordinary steps on one connection; after every step another
// connection sees what the rules say is committed, and the first sees its transaction's
// work. ZEMFA_STEPS_SEED replays another seed.
TEST_F(JexTransactionRulesTest, GeneratedStepSequencesKeepWhatTheRulesSayIsCommitted) {
    const char* Given = std::getenv("ZEMFA_STEPS_SEED");
    // An empty variable counts as unset. Text that is not a number is read as 0, which is a seed
    // like any other.
    const uint32_t Seed = Given != nullptr && *Given != '\0'
                              ? static_cast<uint32_t>(std::strtoul(Given, nullptr, 10))
                              : 20261217u;
    // Printed on every run, passing ones too, so that the same sequences can be replayed later.
    std::printf("step sequences: seed %u\n", Seed);
    // The numbers this generator gives for a seed are laid down by the standard, while those of
    // the distribution classes are not, so the steps are picked with a plain remainder.
    std::mt19937 Random(Seed);
    // RunSequence makes its own connections, so the fixture's would just be one more attachment to
    // the database.
    Connection.reset();
    for (int32_t Round = 0; Round < 12; ++Round) {
        std::vector<size_t> Sequence(14);
        for (size_t& Step : Sequence)
            Step = Random() % std::size(Steps); // the same on every standard library
        // The sequence starts from an empty table, so a round does not depend on the rows of the
        // rounds before it.
        const std::optional<std::string> Failure = RunSequence(*Db, Sequence);
        if (!Failure) continue;
        const std::vector<size_t> Shortest = Shrink(*Db, Sequence);
        std::string Text;
        for (size_t Step : Shortest)
            Text += std::string("\n  ") + Steps[Step].Name;
        // The shortened sequence is run once more, because its message names other step positions
        // than the first failure did. Should it pass this time, the original message is shown
        // instead.
        ADD_FAILURE() << "seed " << Seed << ", round " << Round << ": "
                      << RunSequence(*Db, Shortest).value_or(*Failure)
                      << "\nshortest failing sequence:" << Text;
        // Stops at the first failing round, since shrinking runs a sequence for each step it tries
        // to leave out.
        return;
    }
}

} // namespace
} // namespace zemfa
