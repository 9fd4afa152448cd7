// ctest-labels: embedded
// Record locking, the update transaction and the error, fetch and update-execute events
// of the query component, against another attachment of the same embedded database
// whose transactions do not wait for locks.
#include "components/JexDataSet.h"

#include "clientapi/JexDataTypes.h"
#include "components/Jex.h"
#include "components/JexFields.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

class JexRecordLockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("lock.fdb");
        Db->Execute("CREATE TABLE L (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) "
                    "CHECK (NAME IS NULL OR NAME <> 'bad'))");
        Db->Execute("CREATE TABLE \"Odd Lock\" (\"Key\" INTEGER NOT NULL PRIMARY KEY, V INTEGER)");
        Db->Execute("INSERT INTO \"Odd Lock\" VALUES (7, 70)");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM L");
        Db->Execute("INSERT INTO L VALUES (1, 'one')");
        Db->Execute("INSERT INTO L VALUES (2, 'two')");
        Db->Execute("INSERT INTO L VALUES (3, 'three')");
        Connection = test::EmbeddedConnection(Db->Path());
        Query = test::QueryOn(*Connection);
        Query->SetText("SELECT ID, NAME FROM L ORDER BY ID");
        Other = test::EmbeddedConnection(Db->Path());
        OtherTr = MakeComponent<TJexTransaction>();
        OtherTr->SetDefaultConnection(Other.get());
        OtherSQL = MakeComponent<TJexSQL>();
        OtherSQL->SetConnection(Other.get());
        OtherSQL->SetTransaction(OtherTr.get());
        OtherSQL->SetAutoCommit(false);
    }
    void TearDown() override {
        Query.reset();
        OtherSQL.reset();
        OtherTr.reset();
        Other.reset();
        Connection.reset();
    }
    // Another user's statement in its own transaction, left open.
    void OtherRuns(const String& Sql) {
        Other->Connect();
        if (!OtherTr->GetActive()) OtherTr->StartTransaction();
        OtherSQL->SetText(Sql);
        OtherSQL->Execute();
    }
    void OtherRollsBack() {
        if (OtherTr->GetActive()) OtherTr->Rollback();
    }
    static std::string Value(const std::string& Sql) {
        return Db->QueryValue(Sql).value_or("<null>");
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
    TComponentPtr<TJexConnection> Other;
    TComponentPtr<TJexTransaction> OtherTr;
    TComponentPtr<TJexSQL> OtherSQL;
};

EmbeddedDatabase* JexRecordLockTest::Db = nullptr;

TEST_F(JexRecordLockTest, LocksAreOffUnlessAsked) {
    EXPECT_EQ(Query->LockMode(), lmNone);
    EXPECT_TRUE(Query->SQLLock().empty());
    EXPECT_EQ(Query->UpdateTransaction(), nullptr);
    Query->Open();
    Query->Edit();
    // Nothing holds the row while it is edited.
    OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 1");
    OtherRollsBack();
    Query->Cancel();
}

TEST_F(JexRecordLockTest, AnImmediateLockHoldsTheRowUntilThePost) {
    Query->SetLockMode(lmLockImmediate);
    Query->Open();
    Query->Edit();
    // Another transaction's update meets the lock; other rows stay free.
    EXPECT_THROW(OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 1"), EJexError);
    OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 2");
    OtherRollsBack();
    Query->FieldByName("NAME")->SetAsString("uno");
    Query->Post();
    EXPECT_EQ(Value("SELECT NAME FROM L WHERE ID = 1"), "uno");
    // The post committed, and the lock went with it.
    OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 1");
    OtherRollsBack();
}

TEST_F(JexRecordLockTest, ACancelledLockedEditLetsTheRowGo) {
    Query->SetLockMode(lmLockImmediate);
    Query->Open();
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("uno");
    Query->Cancel();
    EXPECT_EQ(Query->FieldByName("NAME")->AsString(), "one");
    OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 1");
    OtherRollsBack();
    EXPECT_EQ(Value("SELECT NAME FROM L WHERE ID = 1"), "one");
}

// A row another transaction changed and has not committed: the immediate lock refuses
// the edit, the delayed one the post; the record and the row stay as they were.
TEST_F(JexRecordLockTest, ARowAnotherTransactionHoldsRaisesAClearError) {
    for (const TLockMode Mode : {lmLockImmediate, lmLockDelayed}) {
        SCOPED_TRACE(int(Mode));
        Query->Close();
        Query->SetLockMode(Mode);
        Query->Open();
        OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 1");
        String Message;
        try {
            Query->Edit();
            Query->FieldByName("NAME")->SetAsString("uno");
            Query->Post();
        } catch (const EDatabaseError& E) {
            Message = E.Message();
        }
        EXPECT_NE(Message.find("cannot be locked"), String::npos) << Message;
        EXPECT_EQ(Query->State(), Mode == lmLockImmediate ? dsBrowse : dsEdit);
        if (Mode == lmLockDelayed) {
            // The edit stays open: once the other transaction is gone the post goes.
            OtherRollsBack();
            Query->Post();
            EXPECT_EQ(Value("SELECT NAME FROM L WHERE ID = 1"), "uno");
            Db->Execute("UPDATE L SET NAME = 'one' WHERE ID = 1");
            continue;
        }
        EXPECT_EQ(Query->FieldByName("NAME")->AsString(), "one");
        OtherRollsBack();
        EXPECT_EQ(Value("SELECT NAME FROM L WHERE ID = 1"), "one");
    }
}

TEST_F(JexRecordLockTest, ALockFindsNoRowThatAnotherUserDeleted) {
    Query->SetLockMode(lmLockImmediate);
    Query->Open();
    Db->Execute("DELETE FROM L WHERE ID = 1");
    try {
        Query->Edit();
        FAIL() << "locked a deleted row";
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message().find("changed or deleted"), String::npos) << E.Message();
    }
    EXPECT_EQ(Query->State(), dsBrowse);
}

// The application's lock statements: a SELECT ... WITH LOCK, or an UPDATE of the row to
// itself; the kinds that ran are seen by the update-execute events.
TEST_F(JexRecordLockTest, SQLLockRunsTheApplicationsStatement) {
    for (const char* Lock : {"SELECT ID FROM L WHERE ID = :OLD_ID WITH LOCK",
                             "UPDATE L SET NAME = NAME WHERE ID = :OLD_ID"}) {
        SCOPED_TRACE(Lock);
        Query->Close();
        Query->SetSQLLock(Lock);
        Query->SetLockMode(lmLockImmediate);
        std::vector<String> Ran;
        Query->SetBeforeUpdateExecute([&](TDataSet*, TStatementTypes Types, TParams& Params) {
            if (Types.Contains(TStatementType::stLock))
                Ran.push_back("lock " + Params.ParamByName("OLD_ID")->AsString());
        });
        Query->Open();
        Query->Next();
        Query->Edit();
        EXPECT_EQ(Ran, std::vector<String>{"lock 2"});
        EXPECT_THROW(OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 2"), EJexError);
        OtherRollsBack();
        Query->Cancel();
    }
}

// A lock statement the server refuses keeps the server's own text: only a row another
// transaction holds is reported as a lock failure.
TEST_F(JexRecordLockTest, ALockStatementWithAnErrorKeepsItsOwnText) {
    Query->SetSQLLock("SELECT ID FROM L WHERE ID = :OLD_ID WITH LOKC");
    Query->SetLockMode(lmLockImmediate);
    Query->Open();
    try {
        Query->Edit();
        ADD_FAILURE() << "no error";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message().find("cannot be locked"), String::npos) << E.Message();
        EXPECT_NE(E.Message().find("Token unknown"), String::npos) << E.Message();
    }
    EXPECT_EQ(Query->State(), dsBrowse);
    // The same statement corrected, a held row is a lock failure.
    Query->SetSQLLock("SELECT ID FROM L WHERE ID = :OLD_ID WITH LOCK");
    OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 1");
    try {
        Query->Edit();
        ADD_FAILURE() << "no error";
    } catch (const EJexError& E) {
        EXPECT_EQ(
            E.Message().rfind("The record cannot be locked, another user may be changing it: ", 0),
            0u)
            << E.Message();
    }
    OtherRollsBack();
}

// The generated lock quotes the table's and the key's names; a table component and an
// update object's lock statement take the same road.
TEST_F(JexRecordLockTest, TablesAndUpdateObjectsLockToo) {
    auto Table = MakeComponent<TJexTable>();
    Table->SetConnection(Connection.get());
    Table->SetTableName("\"Odd Lock\"");
    Table->SetLockMode(lmLockImmediate);
    Table->Open();
    Table->Edit();
    EXPECT_THROW(OtherRuns("UPDATE \"Odd Lock\" SET V = 1"), EJexError);
    OtherRollsBack();
    Table->FieldByName("V")->SetAsInteger(71);
    Table->Post();
    EXPECT_EQ(Value("SELECT V FROM \"Odd Lock\""), "71");

    auto Update = MakeComponent<TJexUpdateSQL>();
    Update->SetLockSQL("SELECT NAME FROM L WHERE ID = :OLD_ID WITH LOCK");
    Query->SetUpdateObject(Update.get());
    Query->SetLockMode(lmLockImmediate);
    Query->Open();
    OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 1");
    EXPECT_THROW(Query->Edit(), EJexError);
    OtherRollsBack();
    Query->Edit();
    EXPECT_THROW(OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 1"), EJexError);
    OtherRollsBack();
    Query->Cancel();
}

TEST_F(JexRecordLockTest, AnUpdateTransactionPostsInATransactionOfItsOwn) {
    auto Updates = MakeComponent<TJexTransaction>();
    Updates->SetDefaultConnection(Connection.get());
    Query->SetUpdateTransaction(Updates.get());
    Query->SetLockMode(lmLockImmediate);
    Query->Open();
    TKyTransaction* Reading = Connection->DefaultTransaction();
    ASSERT_TRUE(Reading->GetActive());
    Query->Edit();
    EXPECT_TRUE(Updates->GetActive());
    Query->FieldByName("NAME")->SetAsString("uno");
    Query->Post();
    // The post started the update transaction and committed it; the reading one goes on.
    EXPECT_FALSE(Updates->GetActive());
    EXPECT_TRUE(Reading->GetActive());
    EXPECT_EQ(Value("SELECT NAME FROM L WHERE ID = 1"), "uno");

    // Without AutoCommit the change waits in the update transaction for the application.
    Query->SetAutoCommit(false);
    Query->Next();
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("dos");
    Query->Post();
    EXPECT_TRUE(Updates->GetActive());
    EXPECT_EQ(Value("SELECT NAME FROM L WHERE ID = 2"), "two");
    Updates->Commit();
    EXPECT_EQ(Value("SELECT NAME FROM L WHERE ID = 2"), "dos");

    // A failed post rolls back what it started.
    Query->Next();
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("bad");
    EXPECT_THROW(Query->Post(), EJexError);
    EXPECT_FALSE(Updates->GetActive());
    Query->Cancel();
    EXPECT_EQ(Value("SELECT NAME FROM L WHERE ID = 3"), "three");
}

// A post that fails on the server's check: the handler fails it, aborts it silently,
// or mends the value and runs it again.
TEST_F(JexRecordLockTest, OnPostErrorFailsAbortsOrRetries) {
    struct TCase {
        TDataAction Action;
        const char* Stored;
    };
    for (const TCase& C : {TCase{daFail, "one"}, TCase{daAbort, "one"}, TCase{daRetry, "good"}}) {
        SCOPED_TRACE(int(C.Action));
        Query->Close();
        int32_t Calls = 0;
        Query->SetOnPostError([&](TDataSet* DataSet, EDatabaseError& E, TDataAction& Action) {
            ++Calls;
            EXPECT_NE(dynamic_cast<EJexError*>(&E), nullptr);
            Action = C.Action;
            if (C.Action == daRetry) DataSet->FieldByName("NAME")->SetAsString("good");
        });
        Query->Open();
        Query->Edit();
        Query->FieldByName("NAME")->SetAsString("bad");
        switch (C.Action) {
        case daFail:
            EXPECT_THROW(Query->Post(), EJexError);
            break;
        case daAbort:
            EXPECT_THROW(Query->Post(), EAbort);
            break;
        case daRetry:
            Query->Post();
            break;
        }
        EXPECT_EQ(Calls, 1);
        EXPECT_EQ(Query->State(), C.Action == daRetry ? dsBrowse : dsEdit);
        Query->Cancel();
        EXPECT_EQ(Query->FieldByName("NAME")->AsString(), C.Stored);
        EXPECT_EQ(Value("SELECT NAME FROM L WHERE ID = 1"), C.Stored);
    }
}

TEST_F(JexRecordLockTest, OnEditErrorAndOnDeleteErrorSeeTheLockConflict) {
    Query->SetLockMode(lmLockImmediate);
    Query->Open();
    OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 1");
    // Retry once the other transaction let go: the edit then starts.
    Query->SetOnEditError([&](TDataSet*, EDatabaseError&, TDataAction& Action) {
        OtherRollsBack();
        Action = daRetry;
    });
    Query->Edit();
    EXPECT_EQ(Query->State(), dsEdit);
    Query->Cancel();

    // Abort: the record stays, silently.
    OtherRuns("UPDATE L SET NAME = 'other' WHERE ID = 1");
    Query->SetOnDeleteError(
        [](TDataSet*, EDatabaseError&, TDataAction& Action) { Action = daAbort; });
    EXPECT_THROW(Query->Delete(), EAbort);
    OtherRollsBack();
    EXPECT_EQ(Query->RecordCount(), 3);
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM L"), "3");
}

TEST_F(JexRecordLockTest, FetchAndUpdateExecuteEventsComeInOrder) {
    std::vector<String> Log;
    auto Note = [&Log](const char* What) {
        return [&Log, What](TDataSet*) { Log.push_back(What); };
    };
    Query->SetFetchRows(2);
    Query->SetLockMode(lmLockDelayed);
    Query->SetBeforeOpen(Note("BeforeOpen"));
    Query->SetAfterOpen(Note("AfterOpen"));
    Query->SetBeforeFetch([&Log](TDataSet*, bool&) { Log.push_back("BeforeFetch"); });
    Query->SetAfterFetch(Note("AfterFetch"));
    auto Kind = [](TStatementTypes Types) {
        return String(Types.Contains(TStatementType::stLock)     ? "lock"
                      : Types.Contains(TStatementType::stUpdate) ? "update"
                                                                 : "other");
    };
    Query->SetBeforeUpdateExecute([&](TDataSet*, TStatementTypes Types, TParams& Params) {
        const TParam* Name = Params.FindParam("NAME");
        Log.push_back("Before " + Kind(Types) + (Name ? " " + Name->AsString() : String()));
    });
    Query->SetAfterUpdateExecute(
        [&](TDataSet*, TStatementTypes Types, TParams&) { Log.push_back("After " + Kind(Types)); });
    Query->Open();
    EXPECT_EQ(Log, (std::vector<String>{"BeforeOpen", "BeforeFetch", "AfterFetch", "AfterOpen"}));
    Log.clear();
    Query->Next();
    EXPECT_TRUE(Log.empty());
    // The third row is in the second block.
    Query->Next();
    EXPECT_EQ(Log, (std::vector<String>{"BeforeFetch", "AfterFetch"}));
    Log.clear();
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("tres");
    Query->Post();
    EXPECT_EQ(Log, (std::vector<String>{"Before lock", "After lock", "Before update tres",
                                        "After update"}));
    EXPECT_EQ(Value("SELECT NAME FROM L WHERE ID = 3"), "tres");
}

TEST_F(JexRecordLockTest, BeforeFetchCanEndTheFetching) {
    Query->SetFetchRows(2);
    int32_t Fetches = 0;
    Query->SetBeforeFetch([&Fetches](TDataSet*, bool& Cancel) { Cancel = ++Fetches > 1; });
    Query->Open();
    Query->Last();
    EXPECT_EQ(Query->RecordCount(), 2);
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(Fetches, 2);
}

// The dataset's own rules change its columns only; other datasets of the connection
// keep the connection's.
TEST_F(JexRecordLockTest, ADataSetsTypeMapRulesItsOwnColumns) {
    EXPECT_EQ(Query->DataTypeMap().Count(), 0);
    Query->DataTypeMap().AddDBTypeRule(dbtInteger, ftString, false, "");
    Query->Open();
    EXPECT_EQ(Query->FieldByName("ID")->DataType(), ftString);
    EXPECT_EQ(Query->FieldByName("ID")->AsString(), "1");
    auto Plain = test::QueryOn(*Connection);
    Plain->SetText("SELECT ID FROM L ORDER BY ID");
    Plain->Open();
    EXPECT_EQ(Plain->FieldByName("ID")->DataType(), ftInteger);

    // A field-name rule, after the statement is prepared again.
    Query->UnPrepare();
    Query->DataTypeMap().Clear();
    auto* Rule = static_cast<TKyMapRule*>(Query->DataTypeMap().Add());
    Rule->FieldName = "ID";
    Rule->FieldType = ftFloat;
    Query->Open();
    EXPECT_EQ(Query->FieldByName("ID")->DataType(), ftFloat);
    EXPECT_EQ(Query->FieldByName("NAME")->DataType(), ftString);
}

class TCompatibilityQuery : public TJexQuery {
public:
    using TJexQuery::CheckFieldCompatibility;
    using TJexQuery::TJexQuery;

protected:
    ~TCompatibilityQuery() override = default;
};

// A persistent row-address field (bytes) fits a row-address column; other pairs are
// checked as before.
TEST_F(JexRecordLockTest, ARowAddressFieldFitsARowAddressColumn) {
    auto DataSet = MakeComponent<TCompatibilityQuery>();
    TFieldDefs Defs(DataSet.get());
    TFieldDef& DbKey = *Defs.Add("RDB$DB_KEY", TFieldType(ftDbKey), 8);
    TFieldDef& Number = *Defs.Add("N", ftInteger);
    auto Key = MakeComponent<TJexDbKeyField>();
    auto Integer = MakeComponent<TIntegerField>();
    EXPECT_NO_THROW(DataSet->CheckFieldCompatibility(*Key, DbKey));
    EXPECT_NO_THROW(DataSet->CheckFieldCompatibility(*Integer, Number));
    EXPECT_THROW(DataSet->CheckFieldCompatibility(*Integer, DbKey), EDatabaseError);
    EXPECT_THROW(DataSet->CheckFieldCompatibility(*Key, Number), EDatabaseError);
}

} // namespace
} // namespace zemfa
