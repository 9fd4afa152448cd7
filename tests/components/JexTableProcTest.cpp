// ctest-labels: embedded
// The table and stored procedure components on the embedded engine: tables opened by
// name and order, edited, emptied and dropped, with names that need quotes and names
// that try to be SQL; procedures executed and opened as row sources.
#include "components/JexStoredProc.h"
#include "components/JexTable.h"

#include "components/Jex.h"
#include "dbaccess/KySQLGenerator.h"
#include "framework/KyConsts.h"
#include "rtl/ScopeGuard.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Every test shares one database file but gets its own rows and its own connection. Value reads
// through Db and not through Connection, so a test has to commit or disconnect before it can check
// there what its components did. An object that a test creates stays in the file for the tests
// after it unless that test drops it.
class JexTableProcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Built once for the suite, so the schema below is fixed while SetUp renews the rows. The
        // tables differ in the kind of name they have: a plain one the server folds to upper case,
        // a lower-case one, one with a space and one with a quote inside.
        Db = new EmbeddedDatabase("tableproc.fdb");
        Db->Execute("CREATE TABLE PLAIN (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Db->Execute("CREATE TABLE \"people\" (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Db->Execute("CREATE TABLE \"Order Lines\" (\"Line No\" INTEGER NOT NULL PRIMARY KEY, "
                    "NAME VARCHAR(20))");
        // Inside a quoted SQL name a doubled quote stands for one, so this table is called Bob"s.
        // Its second column is a reserved word, which makes it need quotes both in an order list
        // and in the generated statements.
        Db->Execute("CREATE TABLE \"Bob\"\"s\" (ID INTEGER NOT NULL PRIMARY KEY, "
                    "\"select\" VARCHAR(20))");
        // There is no SUSPEND here, so this procedure is meant to be executed and hands back one
        // set of outputs. The lower-case parameter b checks that parameter names keep their case.
        Db->Execute("CREATE PROCEDURE ADD_ONE (A INTEGER, \"b\" VARCHAR(10)) "
                    "RETURNS (R INTEGER, S VARCHAR(20)) AS BEGIN R = A + 1; S = 'x' || \"b\"; END");
        // SUSPEND hands out a row per pass, so selecting from COUNT_TO(3) gives (1,1), (2,4),
        // (3,9). Called with EXECUTE PROCEDURE it stops at the first SUSPEND and returns just
        // (1,1).
        Db->Execute("CREATE PROCEDURE COUNT_TO (N INTEGER) RETURNS (I INTEGER, SQ INTEGER) AS "
                    "BEGIN I = 1; WHILE (I <= N) DO BEGIN SQ = I * I; SUSPEND; I = I + 1; END END");
        Db->Execute("CREATE PROCEDURE \"plain rows\" (FROM_ID INTEGER) "
                    "RETURNS (ID INTEGER, NAME VARCHAR(20)) AS BEGIN FOR SELECT ID, NAME FROM "
                    "PLAIN WHERE ID >= :FROM_ID ORDER BY ID INTO ID, NAME DO SUSPEND; END");
        // Named by reserved words: written plain, the call must still quote them.
        Db->Execute("CREATE PROCEDURE \"ORDER\" (\"SELECT\" INTEGER) RETURNS (\"FROM\" INTEGER) "
                    "AS BEGIN \"FROM\" = \"SELECT\" + 1; SUSPEND; END");
        // The header has to exist before the body that implements it, hence two statements in this
        // order.
        Db->Execute("CREATE PACKAGE PK AS BEGIN PROCEDURE TWICE (A INTEGER) RETURNS (R INTEGER); "
                    "END");
        Db->Execute("CREATE PACKAGE BODY PK AS BEGIN PROCEDURE TWICE (A INTEGER) RETURNS (R "
                    "INTEGER) AS BEGIN R = A * 2; SUSPEND; END END");
    }
    static void TearDownTestSuite() {
        // The suite owns Db through a raw pointer. Clearing it afterwards keeps a stale address
        // from being used.
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        // Earlier tests edit and delete these rows, so they are written anew each time. Sorted by
        // name the rows read one, three, two, which is why many expectations below are "1,3,2";
        // sorted by ID descending they read "3,2,1".
        for (const char* Table : {"PLAIN", "\"people\"", "\"Bob\"\"s\""}) {
            Db->Execute(std::string("DELETE FROM ") + Table);
            for (const char* Row : {"1, 'one'", "2, 'two'", "3, 'three'"})
                Db->Execute(std::string("INSERT INTO ") + Table + " VALUES (" + Row + ")");
        }
        // The names run against the line numbers, so ordering by NAME gives "2,1" while ordering
        // by line gives "1,2". A table that ignored its order list would be noticed.
        Db->Execute("DELETE FROM \"Order Lines\"");
        Db->Execute("INSERT INTO \"Order Lines\" VALUES (1, 'b')");
        Db->Execute("INSERT INTO \"Order Lines\" VALUES (2, 'a')");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
    }
    // The components a test makes are locals of its body and are gone by now, so nothing still
    // points at the connection when it is freed.
    void TearDown() override { Connection.reset(); }

    // The component gets a plain pointer to the connection; the fixture keeps ownership. What is
    // returned has to be destroyed before TearDown, which holding it in a local of the test
    // ensures.
    template <class T> TComponentPtr<T> Make() {
        TComponentPtr<T> DataSet = MakeComponent<T>();
        DataSet->SetConnection(Connection.get());
        return DataSet;
    }
    // Ends the default transaction whoever started it, so that a following Value sees the work
    // done in it.
    void Commit() { Connection->DefaultTransaction()->Commit(); }
    static std::string Value(const std::string& Sql) {
        // An empty result becomes a visible marker, so a NULL cannot pass for an empty string in a
        // comparison.
        return Db->QueryValue(Sql).value_or("<null>");
    }
    // The first column of every row, joined by ",".
    static std::string Column(TDataSet& DataSet) {
        std::string Result;
        // Walks the cursor over all rows and leaves it at the end. A caller that needs a certain
        // row afterwards has to move there itself.
        for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
            Result += (Result.empty() ? "" : ",") + DataSet.Fields()[0]->AsString();
        return Result;
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
};

EmbeddedDatabase* JexTableProcTest::Db = nullptr;

// ---- Tables ----

TEST_F(JexTableProcTest, TablesOpenByNameAndOrderWithNamesThatNeedQuotes) {
    struct TCase {
        const char* TableName;
        const char* OrderFields;
        const char* Rows;
    };
    // Each table is named both in the loose form an application may type and in SQL form with
    // quotes, and both have to reach the same table. For Bob"s, descending by the column "select"
    // gives two, three, one, hence "2,3,1"; ascending it gives "1,3,2".
    for (const TCase& C : {TCase{"plain", "name", "1,3,2"}, TCase{"\"people\"", "ID DESC", "3,2,1"},
                           TCase{"Order Lines", "name asc", "2,1"},
                           TCase{"\"Order Lines\"", "\"Line No\" DESC", "2,1"},
                           TCase{"Bob\"s", "\"select\" desc", "2,3,1"},
                           TCase{"\"Bob\"\"s\"", "\"select\", ID", "1,3,2"}}) {
        SCOPED_TRACE(C.TableName);
        auto Table = Make<TJexTable>();
        Table->SetTableName(C.TableName);
        // Asked once before the open and once while the table is open, because the look-up has to
        // work in either state and must not disturb the open rows.
        EXPECT_TRUE(Table->Exists());
        Table->SetOrderFields(C.OrderFields);
        Table->Open();
        EXPECT_EQ(Column(*Table), C.Rows);
        EXPECT_TRUE(Table->Exists());
    }
    // A plain name is what the server makes of it: upper case.
    auto Table = Make<TJexTable>();
    // Without quotes this means PEOPLE, which does not exist, although "people" does. Exists
    // answers false for it, whereas Open raises.
    Table->SetTableName("people");
    EXPECT_FALSE(Table->Exists());
    EXPECT_THROW(Table->Open(), EDatabaseError);
    // Quoting a name that is already upper case changes nothing: it is the same table as the plain
    // spelling.
    Table->SetTableName("\"PLAIN\"");
    EXPECT_TRUE(Table->Exists());
    // Longer than an identifier can be in Firebird. The look-up has to answer no, neither raising
    // nor cutting the name down to something that might match.
    Table->SetTableName(String(300, 'X'));
    EXPECT_FALSE(Table->Exists());
}

TEST_F(JexTableProcTest, NamesThatTryToBeSQLAreNamesAndNothingRuns) {
    // Each text starts like a valid order list and then goes on with a second statement, a UNION
    // or a comment. Open has to refuse the whole text and not use the part it understands.
    for (const char* Order :
         {"ID; DELETE FROM PLAIN", "ID) UNION SELECT 1, 'x' FROM RDB$DATABASE --",
          "\"ID\" DESC; DROP TABLE PLAIN", "NAME DESC, ID /* x */"}) {
        SCOPED_TRACE(Order);
        auto Table = Make<TJexTable>();
        Table->SetTableName("PLAIN");
        Table->SetOrderFields(Order);
        EXPECT_THROW(Table->Open(), EDatabaseError);
        EXPECT_FALSE(Table->Active());
        // The same component is used again with a proper order. This shows that the refusal left
        // it usable, and reading all three rows shows that no DELETE or DROP went through.
        Table->SetOrderFields("ID DESC");
        Table->Open();
        EXPECT_EQ(Column(*Table), "3,2,1");
    }
    // The last name aims at a string literal. Pasted between single quotes it would turn the
    // look-up's condition into NAME = 'PLAIN' OR ''='', which holds for every relation, and Exists
    // would answer true.
    for (const char* Name : {"PLAIN; DELETE FROM PLAIN", "PLAIN WHERE 1 = 0", "PLAIN' OR ''='"}) {
        SCOPED_TRACE(Name);
        auto Table = Make<TJexTable>();
        Table->SetTableName(Name);
        EXPECT_FALSE(Table->Exists());
        EXPECT_THROW(Table->Open(), EDatabaseError);
        EXPECT_THROW(Table->EmptyTable(), EDatabaseError);
        EXPECT_THROW(Table->DeleteTable(), EDatabaseError);
    }
    // A drop ends the transaction an open started: nothing may have run in it either.
    if (Connection->InTransaction()) Connection->DefaultTransaction()->Rollback();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM PLAIN"), "3");
}

TEST_F(JexTableProcTest, DialectOneRefusesNamesItCannotQuote) {
    // In dialect 1 double quotes enclose a string, so a name that needs quotes cannot be written
    // at all. The name "plain" still works because it can go into the statement bare.
    Connection->SetSQLDialect(1);
    auto Table = Make<TJexTable>();
    Table->SetTableName("plain");
    Table->SetOrderFields("NAME");
    Table->Open();
    EXPECT_EQ(Column(*Table), "1,3,2");
    Table->Close();
    for (const char* Name : {"Order Lines", "\"people\""}) {
        Table->SetTableName(Name);
        try {
            Table->Open();
            ADD_FAILURE() << Name;
        } catch (const EDatabaseError& E) {
            // The message has to carry the name as the application gave it, with its own quotes
            // where it had them.
            EXPECT_EQ(E.Message(), Format(SNameNotAllowed, {Name}));
        }
        EXPECT_THROW(Table->EmptyTable(), EDatabaseError);
    }
    Table->SetTableName("PLAIN");
    // In this dialect the text would be a string constant, and ordering by it would quietly sort
    // nothing. It therefore has to raise, though the table itself is fine.
    Table->SetOrderFields("\"NAME\"");
    EXPECT_THROW(Table->Open(), EDatabaseError);
    Connection->Disconnect();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM PLAIN"), "3");
}

TEST_F(JexTableProcTest, ATableIsEditedThroughItsOwnName) {
    for (const char* Name : {"\"people\"", "Bob\"s"}) {
        SCOPED_TRACE(Name);
        auto Table = Make<TJexTable>();
        Table->SetTableName(Name);
        Table->SetOrderFields("ID");
        Table->Open();
        Table->Edit();
        // The second column is reached by position because it is called NAME in one table and
        // select in the other.
        Table->Fields()[1]->SetAsString("uno");
        Table->Post();
        Table->Append();
        Table->FieldByName("ID")->SetAsInteger(4);
        Table->Fields()[1]->SetAsString("vier");
        Table->Post();
        // Ordered by ID, the second row is the one with ID 2. Together with the edit of row 1 and
        // the appended row 4 this leaves 1=uno, 3=three, 4=vier.
        Table->First();
        Table->Next();
        Table->Delete();
        Commit();
    }
    // The character after the opening quote tells the tables apart: p means "people" with its NAME
    // column, otherwise the column is "select". LIST reads from an ordered subquery so that the
    // text has a fixed order.
    for (const char* Table : {"\"people\"", "\"Bob\"\"s\""})
        EXPECT_EQ(Value(std::string("SELECT LIST(ID || '=' || ") +
                        (Table[1] == 'p' ? "NAME" : "\"select\"") + ", ',') FROM (SELECT * FROM " +
                        Table + " ORDER BY ID)"),
                  "1=uno,3=three,4=vier")
            << Table;
}

TEST_F(JexTableProcTest, OrderAndNameChangesRegenerateTheStatement) {
    auto Table = Make<TJexTable>();
    EXPECT_THROW(Table->Open(), EDatabaseError);
    Table->SetTableName("PLAIN");
    Table->SetOrderFields("NAME");
    Table->Open();
    EXPECT_EQ(Column(*Table), "1,3,2");
    // An open table opens again in the new order.
    Table->SetOrderFields("ID DESC");
    EXPECT_TRUE(Table->Active());
    EXPECT_EQ(Column(*Table), "3,2,1");
    Table->Close();
    // The same name keeps a statement the application changed; another name drops it.
    Table->SetText("SELECT * FROM PLAIN WHERE ID = 2");
    Table->SetTableName("PLAIN");
    Table->Open();
    EXPECT_EQ(Column(*Table), "2");
    // The order set earlier, ID DESC, outlives the change of name, so the new table reads "3,2,1"
    // without being told again.
    Table->SetTableName("\"people\"");
    Table->Open();
    EXPECT_EQ(Column(*Table), "3,2,1");
    // Two parameters that the table has none of filter it.
    TParams Filter;
    // Parameter names are matched to columns and have to hold together: ID = 2 and NAME = 'two'
    // leaves row 2. The table is closed before the parameters are handed over, and the next Open
    // uses them.
    Filter.CreateParam(ftInteger, "ID", ptInput)->SetValue(Variant(2));
    Filter.CreateParam(ftString, "NAME", ptInput)->SetValue(Variant(String("two")));
    Table->Close();
    Table->PSSetParams(Filter);
    Table->Open();
    EXPECT_EQ(Column(*Table), "2");
    EXPECT_EQ(Table->PSGetTableName(), "\"people\"");
    // Names that are not plain are quoted, as columns and as parameters.
    Table->Close();
    Table->SetTableName("Order Lines");
    Table->SetOrderFields("\"Line No\"");
    TParams ByLine;
    ByLine.CreateParam(ftInteger, "Line No", ptInput)->SetValue(Variant(2));
    Table->PSSetParams(ByLine);
    Table->Open();
    EXPECT_EQ(Table->FieldByName("NAME")->AsString(), "a");
    EXPECT_EQ(Table->RecordCount(), 1);
    // A copy takes the name and the order, and generates its statement for them.
    auto Copy = Make<TJexTable>();
    Copy->Assign(*Table);
    EXPECT_EQ(Copy->TableName(), "Order Lines");
    EXPECT_EQ(Copy->OrderFields(), "\"Line No\"");
    Copy->Open();
    EXPECT_EQ(Column(*Copy), "1,2");
}

TEST_F(JexTableProcTest, EmptyTableAndDeleteTableWorkOnNamesThatNeedQuotes) {
    // The doubled quotes make the name gone "soon", which is given to SetTableName below without
    // any SQL quoting.
    Db->Execute("CREATE TABLE \"gone \"\"soon\"\"\" (ID INTEGER)");
    Db->Execute("INSERT INTO \"gone \"\"soon\"\"\" VALUES (1)");
    auto Table = Make<TJexTable>();
    Table->SetTableName("gone \"soon\"");
    Table->Open();
    ASSERT_EQ(Column(*Table), "1");
    // Emptying works on an open table, which stays open and shows no rows afterwards. Dropping is
    // refused until the table is closed.
    Table->EmptyTable();
    EXPECT_TRUE(Table->Active());
    EXPECT_TRUE(Table->IsEmpty());
    EXPECT_THROW(Table->DeleteTable(), EDatabaseError);
    Table->Close();
    // Ends the transaction the open left behind. Value then sees the emptied table, and the drop
    // below has to start a transaction of its own.
    Commit();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM \"gone \"\"soon\"\"\""), "0");
    // A transaction the drop started is committed with it.
    Table->DeleteTable();
    EXPECT_FALSE(Connection->DefaultTransaction()->GetActive());
    EXPECT_FALSE(Table->Exists());
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'gone \"soon\"'"),
              "0");

    auto Unnamed = Make<TJexTable>();
    // Wrapped as functions so that one loop can check that all three operations report a missing
    // name with the same message.
    for (const auto& Call : {std::function<void()>([&] { Unnamed->Open(); }),
                             std::function<void()>([&] { Unnamed->EmptyTable(); }),
                             std::function<void()>([&] { Unnamed->DeleteTable(); })}) {
        try {
            Call();
            ADD_FAILURE();
        } catch (const EDatabaseError& E) {
            EXPECT_EQ(E.Message(), STableNameNotDefined);
        }
    }
    Unnamed->SetConnection(nullptr);
    Unnamed->SetTableName("PLAIN");
    // With the default connection allowed, a table without a connection might find one and raise
    // nothing. The setting is not tied to this table, so the guard puts it back even when the test
    // leaves early.
    SetUseDefConnection(false);
    const TScopeGuard Restore([] { SetUseDefConnection(true); });
    try {
        Unnamed->Exists();
        ADD_FAILURE();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), SConnectionNotDefined);
    }
}

// An open leaves the default transaction running after the close. The table operations
// commit their change in it rather than leave it to the close action (a rollback),
// which would undo it when the connection closes; in a transaction the application
// started, ending it stays the application's call.
TEST_F(JexTableProcTest, EmptyTableAndDeleteTableAfterAnOpenTakeEffect) {
    Db->Execute("CREATE TABLE SHORT_LIVED (ID INTEGER)");
    Db->Execute("INSERT INTO SHORT_LIVED VALUES (1)");
    const char* CountSQL = "SELECT COUNT(*) FROM SHORT_LIVED";
    auto Table = Make<TJexTable>();
    Table->SetTableName("SHORT_LIVED");
    // The reference is used across the disconnects below, which end the running transaction but
    // leave the object in place.
    TKyTransaction& Default = *Connection->DefaultTransaction();
    // First the application's own transaction: EmptyTable must leave it running, and the rollback
    // brings the row back, so the count is 1 again.
    Default.StartTransaction();
    Table->EmptyTable();
    EXPECT_TRUE(Default.GetActive());
    Default.Rollback();
    EXPECT_EQ(Value(CountSQL), "1");

    Table->Open();
    Table->Close();
    // A precondition and not the point of the test: if the open had left no transaction running,
    // the next steps would check a different case.
    ASSERT_TRUE(Default.GetActive());
    Table->EmptyTable();
    // Disconnecting instead of committing is deliberate. Work still pending would be rolled back
    // and the count would be 1, so 0 shows that EmptyTable committed by itself.
    Connection->Disconnect();
    EXPECT_EQ(Value(CountSQL), "0");

    Table->Open();
    Table->Close();
    ASSERT_TRUE(Default.GetActive());
    Table->DeleteTable();
    Connection->Disconnect();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SHORT_LIVED'"),
              "0");
}

// A table the application made and filled through the connection, then used: the
// statements still prepared on it and the transaction an open started go before the
// drop, which waits for the engine's garbage collector to let go of the table.
TEST_F(JexTableProcTest, DeleteTableAfterTheTableWasUsedDropsIt) {
    // Each entry brings the table into a different state before the drop, and all of them have to
    // end the same way. The first does nothing, which gives a baseline for the others.
    const std::vector<std::pair<const char*, std::function<void(TJexTable&)>>> Uses = {
        {"nothing", [](TJexTable&) {}},
        {"open and close",
         [](TJexTable& T) {
             T.Open();
             T.Close();
         }},
        {"Exists", [](TJexTable& T) { EXPECT_TRUE(T.Exists()); }},
        {"an insert",
         [](TJexTable& T) {
             T.Open();
             T.Append();
             T.FieldByName("ID")->SetAsInteger(2);
             T.Post();
             T.Close();
         }},
        // These leave old row versions, which the engine's garbage collector takes up.
        {"a post",
         [](TJexTable& T) {
             T.Open();
             T.Edit();
             T.FieldByName("NAME")->SetAsString("b");
             T.Post();
             T.Close();
         }},
        {"a delete",
         [](TJexTable& T) {
             T.Open();
             T.Delete();
             T.Close();
         }},
        {"EmptyTable",
         [](TJexTable& T) {
             T.Open();
             T.EmptyTable();
             T.Close();
         }},
        {"EmptyTable of a closed table", [](TJexTable& T) { T.EmptyTable(); }},
    };
    const char* Listed = "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TT1'";
    for (const auto& [Name, Use] : Uses) {
        SCOPED_TRACE(Name);
        // Created and filled through the same connection that later drops it, since statements and
        // transactions of that connection are what could get in the way.
        Connection->ExecSQL("CREATE TABLE TT1 (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Connection->ExecSQL("INSERT INTO TT1 VALUES (1, 'a')");
        auto Table = Make<TJexTable>();
        Table->SetTableName("TT1");
        Use(*Table);
        EXPECT_NO_THROW(Table->DeleteTable());
        EXPECT_EQ(Value(Listed), "0");
        EXPECT_FALSE(Table->Exists());
        Connection->Disconnect();
        // If a drop failed, the table is removed here so that the next round's CREATE TABLE does
        // not fail too and blame the wrong use. The disconnect before it lets go of whatever this
        // connection still held.
        if (Value(Listed) != "0") Db->Execute("DROP TABLE TT1");
    }
}

// ---- Stored procedures ----

TEST_F(JexTableProcTest, AnExecutableProcedureTakesInputsAndGivesOutputs) {
    auto Proc = Make<TJexStoredProc>();
    // Surrounding blanks are trimmed but the case is kept as typed, while the call still finds
    // ADD_ONE.
    Proc->SetStoredProcName("  add_one ");
    EXPECT_EQ(Proc->StoredProcName(), "add_one");
    // Preparing asks the server for the parameters; before that there are none to find or to fill.
    Proc->Prepare();
    ASSERT_NE(Proc->FindParam("A"), nullptr);
    ASSERT_NE(Proc->FindParam("b"), nullptr);
    EXPECT_EQ(Proc->ParamByName("R")->ParamType(), ptOutput);
    Proc->ParamByName("A")->SetAsInteger(41);
    Proc->ParamByName("b")->SetAsString("yz");
    Proc->ExecProc();
    EXPECT_EQ(Proc->ParamByName("R")->AsInteger(), 42);
    EXPECT_EQ(Proc->ParamByName("S")->GetAsString(), "xyz");
    // The values stay for the next call.
    Proc->ParamByName("A")->SetAsInteger(1);
    Proc->ExecProc();
    EXPECT_EQ(Proc->ParamByName("R")->AsInteger(), 2);
    EXPECT_EQ(Proc->ParamByName("S")->GetAsString(), "xyz");
    // The same name keeps the call; another one drops it.
    const String Call = Proc->Text();
    Proc->SetStoredProcName("add_one");
    EXPECT_EQ(Proc->Text(), Call);
    Proc->SetStoredProcName("COUNT_TO");
    EXPECT_EQ(Proc->Text(), "");
    // A copy takes the call as it stands.
    auto Copy = Make<TJexStoredProc>();
    Proc->PrepareSQL(true);
    Copy->Assign(*Proc);
    EXPECT_EQ(Copy->StoredProcName(), "COUNT_TO");
    EXPECT_EQ(Copy->Text(), Proc->Text());
}

// Firebird 3 keeps procedures in packages too: the name is PACKAGE.PROCEDURE.
TEST_F(JexTableProcTest, AProcedureOfAPackageIsCalledByItsDottedName) {
    auto Proc = Make<TJexStoredProc>();
    Proc->SetStoredProcName("pk.twice");
    // The argument picks the form of the call: false builds one to execute, true one to select
    // from.
    Proc->PrepareSQL(false);
    Proc->ParamByName("A")->SetAsInteger(21);
    Proc->ExecProc();
    EXPECT_EQ(Proc->ParamByName("R")->AsInteger(), 42);
    // TWICE has a SUSPEND, so the same component can also read it as rows. The input 21 is still
    // set, and the single row holds 42.
    Proc->Open();
    EXPECT_EQ(Column(*Proc), "42");
}

TEST_F(JexTableProcTest, AProcedureNamedByAReservedWordIsCalled) {
    // All three spellings mean the same procedure. Its parameters are reserved words as well, so
    // the selecting form has to quote them too.
    for (const char* Name : {"order", "ORDER", "\"ORDER\""}) {
        SCOPED_TRACE(Name);
        auto Proc = Make<TJexStoredProc>();
        Proc->SetStoredProcName(Name);
        Proc->PrepareSQL(false);
        Proc->ParamByName("SELECT")->SetAsInteger(41);
        Proc->ExecProc();
        EXPECT_EQ(Proc->ParamByName("FROM")->AsInteger(), 42);
        Proc->Open();
        EXPECT_EQ(Column(*Proc), "42");
    }
}

// In the designer a name shows the parameters at once, but not while a form is read.
TEST_F(JexTableProcTest, TheDesignerDescribesANamedProcedureUnlessAFormIsRead) {
    auto Proc = Make<TJexStoredProc>();
    Proc->SetDesigning(true);
    // Connected beforehand, as the description comes from the server. Without it the zero count
    // below would prove nothing about loading.
    Connection->Connect();
    Proc->BeginLoading();
    Proc->SetStoredProcName("ADD_ONE");
    EXPECT_EQ(Proc->Params().Count(), 0);
    Proc->EndLoading();
    // A different name is used, because setting the same one again keeps the call as it is and
    // would not ask for a description.
    Proc->SetStoredProcName("COUNT_TO");
    EXPECT_NE(Proc->FindParam("N"), nullptr);
}

TEST_F(JexTableProcTest, ASelectableProcedureIsARowSource) {
    auto Proc = Make<TJexStoredProc>();
    Proc->SetStoredProcName("COUNT_TO");
    Proc->PrepareSQL(true);
    Proc->ParamByName("N")->SetAsInteger(3);
    Proc->Open();
    EXPECT_EQ(Column(*Proc), "1,2,3");
    Proc->Last();
    // The last row for N = 3 is I = 3 with SQ = 9.
    EXPECT_EQ(Proc->FieldByName("SQ")->AsInteger(), 9);
    // Executing it calls it as an executable procedure, described again; the input
    // keeps its value. It runs to its first row.
    Proc->Close();
    Proc->ExecProc();
    EXPECT_NE(Proc->Text().find("EXECUTE PROCEDURE"), String::npos);
    EXPECT_EQ(Proc->ParamByName("N")->AsInteger(), 3);
    EXPECT_EQ(Proc->ParamByName("I")->AsInteger(), 1);
    EXPECT_EQ(Proc->ParamByName("I")->ParamType(), ptOutput);
    // Opening it again selects from it.
    Proc->ParamByName("N")->SetAsInteger(2);
    Proc->Open();
    EXPECT_EQ(Column(*Proc), "1,2");

    // A name that needs quotes.
    auto Rows = Make<TJexStoredProc>();
    Rows->SetStoredProcName("\"plain rows\"");
    Rows->PrepareSQL(true);
    Rows->ParamByName("FROM_ID")->SetAsInteger(2);
    Rows->Open();
    EXPECT_EQ(Column(*Rows), "2,3");
}

TEST_F(JexTableProcTest, ProceduresThatDoNotExistOrTryToBeSQLRaise) {
    auto Proc = Make<TJexStoredProc>();
    try {
        Proc->ExecProc();
        ADD_FAILURE();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), SStoredProcNameNotDefined);
    }
    // The second and third names begin with real procedures, so a call built by pasting the name
    // would be valid SQL. Executing and opening build different statements, so both are tried.
    for (const char* Name : {"NO_SUCH_PROC", "ADD_ONE(1, 'a'); DELETE FROM PLAIN",
                             "COUNT_TO(3) UNION SELECT 1, 1 FROM RDB$DATABASE"}) {
        SCOPED_TRACE(Name);
        Proc->SetStoredProcName(Name);
        EXPECT_THROW(Proc->ExecProc(), EDatabaseError);
        EXPECT_THROW(Proc->Open(), EDatabaseError);
        EXPECT_FALSE(Proc->Active());
    }
    Connection->Disconnect();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM PLAIN"), "3");
}

TEST_F(JexTableProcTest, EditingProcedureRowsNeedsTheApplicationsStatement) {
    auto Proc = Make<TJexStoredProc>();
    Proc->SetStoredProcName("\"plain rows\"");
    Proc->PrepareSQL(true);
    Proc->ParamByName("FROM_ID")->SetAsInteger(1);
    Proc->Open();
    struct TCase {
        std::function<void()> Operation;
        const char* Property;
    };
    for (const TCase& C :
         {TCase{[&] { Proc->Edit(); }, "SQLUpdate"}, TCase{[&] { Proc->Insert(); }, "SQLInsert"},
          TCase{[&] { Proc->Delete(); }, "SQLDelete"}}) {
        try {
            C.Operation();
            ADD_FAILURE() << C.Property;
        } catch (const EAbort&) {
            ADD_FAILURE() << "silent abort for " << C.Property;
        } catch (const EDatabaseError& E) {
            EXPECT_NE(E.Message().find(C.Property), String::npos) << E.Message();
            EXPECT_NE(E.Message().find("plain rows"), String::npos) << E.Message();
        }
        // A refused operation must leave nothing half done: the data set browses again, with the
        // three rows it had.
        EXPECT_EQ(Proc->State(), dsBrowse);
        EXPECT_EQ(Proc->RecordCount(), 3);
    }
    // The OLD_ prefix asks for the value the field had before the edit. Setting this statement
    // makes updating possible, while deleting is still refused below.
    Proc->SetSQLUpdate("UPDATE PLAIN SET NAME = :NAME WHERE ID = :OLD_ID");
    Proc->Edit();
    Proc->FieldByName("NAME")->SetAsString("eins");
    Proc->Post();
    EXPECT_THROW(Proc->Delete(), EDatabaseError);
    // An update object's statement counts as the application's.
    auto Update = MakeComponent<TJexUpdateSQL>();
    Update->SetDeleteSQL("DELETE FROM PLAIN WHERE ID = :OLD_ID");
    Proc->SetUpdateObject(Update.get());
    Proc->Last();
    Proc->Delete();
    // Detached here because Update is declared after Proc and is therefore destroyed first.
    Proc->SetUpdateObject(nullptr);
    // Changes in memory only: nothing reaches the server.
    Proc->SetLocalUpdate(true);
    Proc->Append();
    Proc->FieldByName("ID")->SetAsInteger(9);
    Proc->Post();
    EXPECT_EQ(Column(*Proc), "1,2,9");
    // Column left the cursor at the end, where the appended row 9 is. The server ends up with
    // "eins,two": row 1 renamed, row 3 deleted through the update object, and no trace of 9.
    Proc->Delete();
    Commit();
    EXPECT_EQ(Value("SELECT LIST(NAME, ',') FROM (SELECT NAME FROM PLAIN ORDER BY ID)"),
              "eins,two");
}

} // namespace
} // namespace zemfa
