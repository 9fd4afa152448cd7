// ctest-labels: embedded
// The framework's dataset options on queries, tables and stored procedures: one table of
// option x setting x what the application then sees (a field's marks, what a post
// stores, the statement a post sends).
#include "components/JexDataSet.h"
#include "components/JexDataSetService.h"
#include "components/JexSQLMonitor.h"
#include "components/JexStoredProc.h"
#include "components/JexTable.h"

#include "rtl/DBFields.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"
#include "support/MonitorReceiver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

enum TKind { kQuery, kAliasQuery, kTable, kProc };

class JexDataSetOptionsTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("options.fdb");
        Db->Execute("CREATE TABLE EMP (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) NOT "
                    "NULL, SALARY INTEGER, NOTE VARCHAR(20) DEFAULT 'none', "
                    "DOUBLED COMPUTED BY (SALARY * 2))");
        // The server completes a row the client leaves without a name.
        Db->Execute("CREATE TRIGGER EMP_NAME FOR EMP BEFORE INSERT AS BEGIN "
                    "IF (NEW.NAME IS NULL) THEN NEW.NAME = 'by trigger'; END");
        Db->Execute("CREATE PROCEDURE EMP_ROWS RETURNS (ID INTEGER, NAME VARCHAR(20), "
                    "SALARY INTEGER, NOTE VARCHAR(20)) AS BEGIN FOR SELECT ID, NAME, SALARY, "
                    "NOTE FROM EMP ORDER BY ID INTO ID, NAME, SALARY, NOTE DO SUSPEND; END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM EMP");
        Db->Execute("INSERT INTO EMP (ID, NAME, SALARY, NOTE) VALUES (1, 'one', 10, 'n1')");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
    }
    void TearDown() override {
        Monitor.reset();
        Lines.clear();
        Connection.reset();
    }

    TComponentPtr<TCustomJexDataSet> Make(TKind Kind) {
        TComponentPtr<TCustomJexDataSet> DataSet;
        if (Kind == kTable) {
            auto Table = MakeComponent<TJexTable>();
            Table->SetTableName("EMP");
            DataSet = std::move(Table);
        } else if (Kind == kProc) {
            auto Proc = MakeComponent<TJexStoredProc>();
            Proc->SetStoredProcName("EMP_ROWS");
            Proc->SetSQLInsert("INSERT INTO EMP (ID, NAME, SALARY, NOTE) "
                               "VALUES (:ID, :NAME, :SALARY, :NOTE)");
            Proc->SetSQLUpdate("UPDATE EMP SET NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID");
            Proc->SetSQLDelete("DELETE FROM EMP WHERE ID = :OLD_ID");
            DataSet = std::move(Proc);
        } else {
            auto Query = MakeComponent<TJexQuery>();
            Query->SetText(Kind == kQuery ? "SELECT * FROM EMP" : "SELECT E.* FROM EMP E");
            DataSet = std::move(Query);
        }
        DataSet->SetConnection(Connection.get());
        return DataSet;
    }
    // The text of the last statement a post executed, without the monitor's handle.
    std::string LastExecuted(const char* Verb) const {
        std::string Found;
        for (const test::SQLLine& Line : Lines)
            if (Line.Flag == tfQExecute && Line.Text.rfind(String("Execute: ") + Verb, 0) == 0)
                Found = Line.Text.substr(9, Line.Text.find(" [TJexSQL") - 9);
        return Found;
    }

    // Records the statements run and prepared from here on.
    void Watch() {
        Monitor = test::MakeRecordingMonitor(Lines);
        Monitor->SetTraceFlags(DefaultTraceFlags | TraceFlag(tfQPrepare));
    }
    // How many statements starting with Verb were prepared (the catalogue's aside).
    int32_t Prepares(const char* Verb) const {
        int32_t Count = 0;
        for (const test::SQLLine& Line : Lines)
            Count += Line.Flag == tfQPrepare &&
                     Line.Text.rfind(String("Prepare: ") + Verb, 0) == 0 &&
                     Line.Text.find("RDB$") == String::npos;
        return Count;
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexSQLMonitor> Monitor;
    std::vector<test::SQLLine> Lines;
};

EmbeddedDatabase* JexDataSetOptionsTest::Db = nullptr;

using TObserve = std::function<std::string(JexDataSetOptionsTest&, TCustomJexDataSet&)>;

std::string Marks(TCustomJexDataSet& DataSet, const char* Name) {
    const TField* Field = DataSet.FieldByName(Name);
    return std::string(Field->Required() ? "required" : "optional") +
           (Field->ReadOnly() ? " read-only" : " writable");
}

// A new row without a name: what the server stored, or the client's refusal.
std::string PostWithoutName(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    try {
        DataSet.Insert();
        DataSet.FieldByName("ID")->SetAsInteger(2);
        DataSet.FieldByName("SALARY")->SetAsInteger(20);
        DataSet.Post();
    } catch (const EDatabaseError& E) {
        DataSet.Cancel();
        return E.Message();
    }
    return JexDataSetOptionsTest::Db->QueryValue("SELECT NAME FROM EMP WHERE ID = 2")
        .value_or("<null>");
}

// An empty note written by an insert, an edit and an edit kept as a cached update.
std::string EmptyNotes(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    DataSet.Append();
    DataSet.FieldByName("ID")->SetAsInteger(2);
    DataSet.FieldByName("NAME")->SetAsString("two");
    DataSet.FieldByName("NOTE")->SetAsString("");
    DataSet.Post();
    DataSet.First();
    DataSet.Edit();
    DataSet.FieldByName("NOTE")->SetAsString("");
    DataSet.Post();
    DataSet.Close();
    DataSet.SetCachedUpdates(true);
    DataSet.Open();
    DataSet.Append();
    DataSet.FieldByName("ID")->SetAsInteger(3);
    DataSet.FieldByName("NAME")->SetAsString("three");
    DataSet.FieldByName("NOTE")->SetAsString("");
    DataSet.Post();
    DataSet.ApplyUpdates();
    return JexDataSetOptionsTest::Db
        ->QueryValue("SELECT LIST(ID || '=' || COALESCE('''' || NOTE || '''', 'null'), "
                     "' ') FROM (SELECT ID, NOTE FROM EMP ORDER BY ID)")
        .value_or("<null>");
}

std::string Origin(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    return DataSet.FieldByName("SALARY")->Origin();
}

// The statements a changed name and a new row are posted with.
std::string Statements(JexDataSetOptionsTest& Test, TCustomJexDataSet& DataSet) {
    Test.Monitor = test::MakeRecordingMonitor(Test.Lines);
    DataSet.Edit();
    DataSet.FieldByName("NAME")->SetAsString("uno");
    DataSet.Post();
    DataSet.Insert();
    DataSet.FieldByName("ID")->SetAsInteger(2);
    DataSet.FieldByName("NAME")->SetAsString("two");
    DataSet.Post();
    return Test.LastExecuted("UPDATE") + " | " + Test.LastExecuted("INSERT");
}

// A new row whose note the application cleared: the server's default or NULL.
std::string ClearedNote(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    DataSet.Insert();
    DataSet.FieldByName("ID")->SetAsInteger(2);
    DataSet.FieldByName("NAME")->SetAsString("two");
    DataSet.FieldByName("NOTE")->Clear();
    DataSet.Post();
    return JexDataSetOptionsTest::Db->QueryValue("SELECT NOTE FROM EMP WHERE ID = 2")
        .value_or("<null>");
}

// The rows linked to a master row whose note is null.
std::string DetailsOfNullNote(JexDataSetOptionsTest& Test, TCustomJexDataSet& Detail) {
    JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME, NOTE) VALUES (5, 'e', NULL)");
    JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME, NOTE) VALUES (6, 'f', NULL)");
    TComponentPtr<TJexQuery> Master = test::QueryOn(*Test.Connection);
    Master->SetText("SELECT ID, NOTE FROM EMP WHERE ID = 5");
    Master->Open();
    auto Source = MakeComponent<TDataSource>();
    Source->SetDataSet(Master.get());
    Detail.Close();
    Detail.SetMasterSource(Source.get());
    Detail.SetMasterFields("NOTE");
    Detail.SetDetailFields("NOTE");
    Detail.Open();
    std::string Ids;
    for (Detail.First(); !Detail.Eof(); Detail.Next())
        Ids += (Ids.empty() ? "" : ",") + Detail.FieldByName("ID")->AsString();
    Detail.Close();
    Detail.SetMasterSource(nullptr);
    return Ids;
}

// Whether a second walk over the records calculates again, and the calculated value of
// a record once its salary changed.
std::string Calculations(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME, SALARY) VALUES (2, 'b', 20)");
    DataSet.Close();
    auto Twice = MakeComponent<TIntegerField>();
    Twice->SetFieldName("TWICE");
    Twice->SetFieldKind(fkCalculated);
    Twice->SetDataSet(&DataSet);
    int32_t Calls = 0;
    DataSet.SetOnCalcFields([&](TDataSet* D) {
        ++Calls;
        Twice->SetAsInteger(D->FieldByName("SALARY")->AsInteger() * 2);
    });
    DataSet.Open();
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
    }
    Calls = 0;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
    }
    std::string Result = Calls > 0 ? "walk calculates" : "walk from cache";
    DataSet.First();
    DataSet.Edit();
    DataSet.FieldByName("SALARY")->SetAsInteger(21);
    DataSet.Post();
    DataSet.Next();
    DataSet.First();
    Result += ", " + std::to_string(Twice->AsInteger());
    DataSet.Close();
    DataSet.SetOnCalcFields(nullptr);
    return Result;
}

// Whether the statement outlives a close, and the prepares two more opens take.
std::string Reopens(JexDataSetOptionsTest& Test, TCustomJexDataSet& DataSet) {
    Test.Watch();
    DataSet.Close();
    std::string Result = DataSet.Prepared() ? "kept" : "dropped";
    DataSet.Open();
    DataSet.Close();
    DataSet.Open();
    return Result + ", " + std::to_string(Test.Prepares("SELECT")) + " prepares";
}

// The same after the application prepared the statement itself.
std::string ReopensPrepared(JexDataSetOptionsTest& Test, TCustomJexDataSet& DataSet) {
    DataSet.Prepare();
    return Reopens(Test, DataSet);
}

// The prepares two posted edits take.
std::string UpdatePrepares(JexDataSetOptionsTest& Test, TCustomJexDataSet& DataSet) {
    Test.Watch();
    for (const char* Name : {"uno", "eins"}) {
        DataSet.Edit();
        DataSet.FieldByName("NAME")->SetAsString(Name);
        DataSet.Post();
    }
    return std::to_string(Test.Prepares("UPDATE")) + " prepares";
}

struct TOptionCase {
    const char* Option;
    TKind Kind;
    std::function<void(TJexDataSetOptions&)> Set;
    TObserve Observe;
    std::string Expected;
};

TEST_F(JexDataSetOptionsTest, EachOptionHasItsEffect) {
    using O = TJexDataSetOptions;
    const auto Name = [](JexDataSetOptionsTest&, TCustomJexDataSet& D) { return Marks(D, "NAME"); };
    const auto Doubled = [](JexDataSetOptionsTest&, TCustomJexDataSet& D) {
        return Marks(D, "DOUBLED");
    };
    const auto Default = [](O&) {};
    const std::string Refused = "Field 'NAME' must have a value";
    const TOptionCase Cases[] = {
        // RequiredFields: a NOT NULL column's field must have a value on the client.
        {"RequiredFields default", kQuery, Default, Name, "required writable"},
        {"RequiredFields off", kQuery, [](O& Op) { Op.SetRequiredFields(false); }, Name,
         "optional writable"},
        {"RequiredFields default", kQuery, Default, PostWithoutName, Refused},
        {"RequiredFields off", kQuery, [](O& Op) { Op.SetRequiredFields(false); }, PostWithoutName,
         "by trigger"},
        {"RequiredFields default", kTable, Default, PostWithoutName, Refused},
        {"RequiredFields off", kTable, [](O& Op) { Op.SetRequiredFields(false); }, PostWithoutName,
         "by trigger"},
        {"RequiredFields off", kProc, [](O& Op) { Op.SetRequiredFields(false); }, PostWithoutName,
         "by trigger"},
        // SetFieldsReadOnly: a computed column's field is read-only on the client.
        {"SetFieldsReadOnly default", kQuery, Default, Doubled, "optional read-only"},
        {"SetFieldsReadOnly off", kQuery, [](O& Op) { Op.SetSetFieldsReadOnly(false); }, Doubled,
         "optional writable"},
        {"SetFieldsReadOnly default", kTable, Default, Doubled, "optional read-only"},
        {"SetFieldsReadOnly off", kTable, [](O& Op) { Op.SetSetFieldsReadOnly(false); }, Doubled,
         "optional writable"},
        // SetEmptyStrToNull: an empty text goes to the server as NULL on every road.
        {"SetEmptyStrToNull default", kQuery, Default, EmptyNotes, "1='' 2='' 3=''"},
        {"SetEmptyStrToNull on", kQuery, [](O& Op) { Op.SetSetEmptyStrToNull(true); }, EmptyNotes,
         "1=null 2=null 3=null"},
        {"SetEmptyStrToNull on", kTable, [](O& Op) { Op.SetSetEmptyStrToNull(true); }, EmptyNotes,
         "1=null 2=null 3=null"},
        {"SetEmptyStrToNull default", kProc, Default, EmptyNotes, "1='' 2='' 3=''"},
        {"SetEmptyStrToNull on", kProc, [](O& Op) { Op.SetSetEmptyStrToNull(true); }, EmptyNotes,
         "1=null 2=null 3=null"},
        // FieldOrigins: the column, prefixed by its table or its alias.
        {"FieldOrigins default", kQuery, Default, Origin, ""},
        {"FieldOrigins foField", kQuery, [](O& Op) { Op.SetFieldOrigins(foField); }, Origin,
         "SALARY"},
        {"FieldOrigins foTableAndField", kQuery, [](O& Op) { Op.SetFieldOrigins(foTableAndField); },
         Origin, "EMP.SALARY"},
        {"FieldOrigins foTableAliasAndField", kAliasQuery,
         [](O& Op) { Op.SetFieldOrigins(foTableAliasAndField); }, Origin, "E.SALARY"},
        {"FieldOrigins foTableAndField", kTable, [](O& Op) { Op.SetFieldOrigins(foTableAndField); },
         Origin, "EMP.SALARY"},
        {"FieldOrigins foTableAliasAndField", kTable,
         [](O& Op) { Op.SetFieldOrigins(foTableAliasAndField); }, Origin, "SALARY"},
        {"FieldOrigins foField", kProc, [](O& Op) { Op.SetFieldOrigins(foField); }, Origin,
         "SALARY"},
        // QuoteNames and UpdateAllFields: the statements a post generates.
        {"QuoteNames default", kQuery, Default, Statements,
         "UPDATE EMP SET NAME = :NAME WHERE ID = :OLD_ID | "
         "INSERT INTO EMP (ID, NAME) VALUES (:ID, :NAME)"},
        {"QuoteNames on", kQuery, [](O& Op) { Op.SetQuoteNames(true); }, Statements,
         "UPDATE \"EMP\" SET \"NAME\" = :NAME WHERE \"ID\" = :OLD_ID | "
         "INSERT INTO \"EMP\" (\"ID\", \"NAME\") VALUES (:ID, :NAME)"},
        {"QuoteNames on", kTable, [](O& Op) { Op.SetQuoteNames(true); }, Statements,
         "UPDATE \"EMP\" SET \"NAME\" = :NAME WHERE \"ID\" = :OLD_ID | "
         "INSERT INTO \"EMP\" (\"ID\", \"NAME\") VALUES (:ID, :NAME)"},
        {"UpdateAllFields on", kQuery, [](O& Op) { Op.SetUpdateAllFields(true); }, Statements,
         "UPDATE EMP SET ID = :ID, NAME = :NAME, SALARY = :SALARY, NOTE = :NOTE WHERE ID = "
         ":OLD_ID | INSERT INTO EMP (ID, NAME) VALUES (:ID, :NAME)"},
        {"UpdateAllFields on", kTable, [](O& Op) { Op.SetUpdateAllFields(true); }, Statements,
         "UPDATE EMP SET ID = :ID, NAME = :NAME, SALARY = :SALARY, NOTE = :NOTE WHERE ID = "
         ":OLD_ID | INSERT INTO EMP (ID, NAME) VALUES (:ID, :NAME)"},
        // InsertAllSetFields: a field set to null is written, not left to the default.
        {"InsertAllSetFields default", kQuery, Default, ClearedNote, "none"},
        {"InsertAllSetFields on", kQuery, [](O& Op) { Op.SetInsertAllSetFields(true); },
         ClearedNote, "<null>"},
        {"InsertAllSetFields on", kTable, [](O& Op) { Op.SetInsertAllSetFields(true); },
         ClearedNote, "<null>"},
        // MasterFieldsNullable: a null master value links the detail rows with null.
        {"MasterFieldsNullable default", kQuery, Default, DetailsOfNullNote, ""},
        {"MasterFieldsNullable on", kQuery, [](O& Op) { Op.SetMasterFieldsNullable(true); },
         DetailsOfNullNote, "5,6"},
        {"MasterFieldsNullable on", kTable, [](O& Op) { Op.SetMasterFieldsNullable(true); },
         DetailsOfNullNote, "5,6"},
        // CacheCalcFields: a stored record is calculated once, and again after a change.
        {"CacheCalcFields default", kQuery, Default, Calculations, "walk calculates, 42"},
        {"CacheCalcFields on", kQuery, [](O& Op) { Op.SetCacheCalcFields(true); }, Calculations,
         "walk from cache, 42"},
        {"CacheCalcFields on", kTable, [](O& Op) { Op.SetCacheCalcFields(true); }, Calculations,
         "walk from cache, 42"},
        {"CacheCalcFields on", kProc, [](O& Op) { Op.SetCacheCalcFields(true); }, Calculations,
         "walk from cache, 42"},
        // AutoPrepare: the statement stays prepared across a close; without it only an
        // explicit Prepare keeps it.
        {"AutoPrepare default", kQuery, Default, Reopens, "dropped, 2 prepares"},
        {"AutoPrepare default", kQuery, Default, ReopensPrepared, "kept, 0 prepares"},
        {"AutoPrepare on", kQuery, [](O& Op) { Op.SetAutoPrepare(true); }, Reopens,
         "kept, 0 prepares"},
        {"AutoPrepare default", kTable, Default, Reopens, "dropped, 2 prepares"},
        {"AutoPrepare on", kTable, [](O& Op) { Op.SetAutoPrepare(true); }, Reopens,
         "kept, 0 prepares"},
        {"AutoPrepare on", kProc, [](O& Op) { Op.SetAutoPrepare(true); }, Reopens,
         "kept, 0 prepares"},
        // PrepareUpdateSQL: the update statement stays prepared between posts.
        {"PrepareUpdateSQL default", kQuery, Default, UpdatePrepares, "2 prepares"},
        {"PrepareUpdateSQL on", kQuery, [](O& Op) { Op.SetPrepareUpdateSQL(true); }, UpdatePrepares,
         "1 prepares"},
        {"PrepareUpdateSQL on", kTable, [](O& Op) { Op.SetPrepareUpdateSQL(true); }, UpdatePrepares,
         "1 prepares"},
        {"PrepareUpdateSQL default", kProc, Default, UpdatePrepares, "2 prepares"},
        {"PrepareUpdateSQL on", kProc, [](O& Op) { Op.SetPrepareUpdateSQL(true); }, UpdatePrepares,
         "1 prepares"},
    };
    const char* Kinds[] = {"query", "alias query", "table", "procedure"};
    for (const TOptionCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Option) + " on a " + Kinds[C.Kind]);
        SetUp();
        TComponentPtr<TCustomJexDataSet> DataSet = Make(C.Kind);
        C.Set(DataSet->Options());
        DataSet->Open();
        EXPECT_EQ(C.Observe(*this, *DataSet), C.Expected);
        DataSet.reset();
        TearDown();
    }
}

// A table's origin is its TableName and the field's name; without a TableName, the
// field's name alone.
TEST_F(JexDataSetOptionsTest, TableOriginsComeFromTheTableName) {
    for (const char* TableName : {"EMP", ""}) {
        auto Table = MakeComponent<TJexTable>();
        Table->SetTableName(TableName);
        Table->Options().SetFieldOrigins(foTableAndField);
        auto Salary = MakeComponent<TIntegerField>();
        Salary->SetFieldName("SALARY");
        TZrFieldDesc Desc;
        Table->DataSetService().SetFieldOrigin(*Salary, Desc);
        EXPECT_EQ(Salary->Origin(), *TableName != 0 ? "EMP.SALARY" : "SALARY");
    }
}

} // namespace
} // namespace zemfa
