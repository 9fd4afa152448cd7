// ctest-labels: embedded
// Every published option of the datasets' Options and every published property of the
// query, the table and the stored procedure: one table of name x setting x what the
// application then sees (a field's marks, what a post stores, the statement a post
// sends, an event run), or the documented refusal. The table checks that the metadata
// the form tools read names no property without its row.
#include "components/JexClassInfo.h"
#include "components/JexDataSet.h"
#include "components/JexDataSetService.h"
#include "components/JexSQLMonitor.h"
#include "components/JexStoredProc.h"
#include "components/JexTable.h"
#include "components/JexTransaction.h"
#include "components/JexUpdateSQL.h"

#include "client/JexError.h"
#include "clientapi/JexArray.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexFieldDesc.h"
#include "framework/KyConsts.h"
#include "rtl/DBFields.h"
#include "rtl/TypInfo.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"
#include "support/MonitorReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::Ids;

// Selects what Make builds. The order matters: the table test indexes its array of kind names with
// these values, so a new kind needs its text at the same position there. In Make a kind without a
// branch of its own becomes a TJexQuery over DOCS.
enum TKind { kQuery, kAliasQuery, kTable, kProc, kDocs };

// The database lives as long as the suite, while the connection, the monitor and the recorded
// lines live for one case. The members are public because the observers are free functions that
// take the fixture as a parameter. The table test also calls SetUp and TearDown itself, once for
// each row of its table, so both must stay repeatable within one test.
class JexDataSetOptionsTest : public ::testing::Test {
public:
    // Builds the schema once, since creating a database for each row of the table would be slow.
    // Rows that the cases change are put back by SetUp. Anything else a case alters in the
    // database stays altered for the cases after it.
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("options.fdb");
        // Each special column serves some options. NAME is NOT NULL for RequiredFields, NOTE has a
        // server default for DefaultValues and InsertAllSetFields, and DOUBLED is computed for
        // SetFieldsReadOnly, ExtendedFieldsInfo and UpdateAllFields. Changing a column here
        // changes the statements and marks expected further down.
        Db->Execute("CREATE TABLE EMP (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) NOT "
                    "NULL, SALARY INTEGER, NOTE VARCHAR(20) DEFAULT 'none', "
                    "DOUBLED COMPUTED BY (SALARY * 2))");
        // The server completes a row the client leaves without a name.
        Db->Execute("CREATE TRIGGER EMP_NAME FOR EMP BEFORE INSERT AS BEGIN "
                    "IF (NEW.NAME IS NULL) THEN NEW.NAME = 'by trigger'; END");
        // A selectable procedure: SUSPEND hands out one row for each turn of the loop, so the
        // procedure's dataset can be opened and walked like a query. It returns the four stored
        // columns of EMP without DOUBLED, in the order of ID.
        Db->Execute("CREATE PROCEDURE EMP_ROWS RETURNS (ID INTEGER, NAME VARCHAR(20), "
                    "SALARY INTEGER, NOTE VARCHAR(20)) AS BEGIN FOR SELECT ID, NAME, SALARY, "
                    "NOTE FROM EMP ORDER BY ID INTO ID, NAME, SALARY, NOTE DO SUSPEND; END");
        // The source of keys for the KeyGenerator cases. Its value is not tied to any row, so
        // SetUp does not bring it back; each case that draws keys restarts it first.
        Db->Execute("CREATE SEQUENCE G_EMP");
        // The server changes a row the client posts with this note.
        Db->Execute("CREATE TRIGGER EMP_RAISE FOR EMP BEFORE UPDATE AS BEGIN "
                    "IF (NEW.NOTE = 'raise') THEN NEW.SALARY = 999; END");
        // Blob, Boolean domain, array, fixed and long text columns.
        Db->Execute("CREATE DOMAIN D_BOOLEAN AS SMALLINT");
        // The sizes are used by the cases. CHAR(5) pads 'ab' with three blanks for TrimFixedChar,
        // and the 300 characters of LONGTEXT are the bound RecordBytes compares a record's size
        // with. A has the elements 1 and 2, because an array bound given as one number starts at
        // 1.
        Db->Execute("CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, BODY BLOB SUB_TYPE TEXT, "
                    "FLAG D_BOOLEAN, A INTEGER[2], C CHAR(5), LONGTEXT VARCHAR(300))");
        // A is left out on purpose: its first element is filled below through a dataset.
        Db->Execute("INSERT INTO DOCS (ID, BODY, FLAG, C, LONGTEXT) VALUES (1, 'body', 1, 'ab', "
                    "'long')");
        // An array's elements are written by a client only.
        auto Writer = test::EmbeddedConnection(Db->Path(), "UTF8");
        auto Docs = test::QueryOn(*Writer);
        // ID is selected next to A so that the post can find the row by its key.
        Docs->SetText("SELECT ID, A FROM DOCS");
        Docs->Open();
        Docs->Edit();
        // With array columns shown as element fields, one element is written through the field
        // named after it, A[1]. The other element is not set here.
        Docs->FieldByName("A[1]")->SetAsInteger(5);
        Docs->Post();
        Docs->Close();
        // Other attachments see the array only once this transaction is committed, and the cases
        // read DOCS through connections of their own.
        Writer->DefaultTransaction()->Commit();
    }
    static void TearDownTestSuite() {
        // The suite owns the database through a raw pointer, so it is released here by hand, after
        // the last case has dropped its connection. The pointer is cleared so that it does not
        // keep the old address.
        delete Db;
        Db = nullptr;
    }
    // The rows again through the case's own attachment: one attach per case.
    void SetUp() override {
        // When SetUp runs a second time without a TearDown between, as in the first turn of the
        // table test, the assignment replaces the connection that the test framework's own call
        // made.
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        // One statement restores what the cases change: BODY is written by the blob cases, and EMP
        // is cut back to the single row 1, 'one', 10, 'n1'. The other columns of DOCS are not
        // restored, so a case that writes them would have to put them back itself.
        Connection->ExecSQL("EXECUTE BLOCK AS BEGIN UPDATE DOCS SET BODY = 'body'; "
                            "DELETE FROM EMP; INSERT INTO EMP (ID, NAME, SALARY, NOTE) "
                            "VALUES (1, 'one', 10, 'n1'); END");
        // Commits only if the block left a transaction open. After this point the rows are visible
        // to the suite's second attachment, which the cases use as the other user and as the
        // witness of what was stored.
        if (Connection->DefaultTransaction()->GetActive())
            Connection->DefaultTransaction()->Commit();
    }
    void TearDown() override {
        // The monitor goes first, because it writes into Lines; then the lines, then the
        // connection. Dropping the connection last but with the monitor gone also keeps its
        // closing out of any record. The calls do no harm on empty members, so a second TearDown
        // after the table test's loop has nothing left to do.
        Monitor.reset();
        Lines.clear();
        Connection.reset();
    }

    // Returns a closed dataset that is already bound to the case's connection. It is left closed
    // so that the caller can set options which must be in place before Open. The dataset refers to
    // Connection, so the caller has to release it before TearDown.
    TComponentPtr<TCustomJexDataSet> Make(TKind Kind) {
        TComponentPtr<TCustomJexDataSet> DataSet;
        if (Kind == kTable) {
            auto Table = MakeComponent<TJexTable>();
            Table->SetTableName("EMP");
            DataSet = std::move(Table);
        } else if (Kind == kProc) {
            auto Proc = MakeComponent<TJexStoredProc>();
            Proc->SetStoredProcName("EMP_ROWS");
            // The procedure's dataset posts through statements given to it here, whereas the query
            // and the table have theirs generated. :OLD_ID stands for the key as it was before the
            // edit, so the row is found even if ID itself is changed.
            Proc->SetSQLInsert("INSERT INTO EMP (ID, NAME, SALARY, NOTE) "
                               "VALUES (:ID, :NAME, :SALARY, :NOTE)");
            // SALARY is not among the columns written. A posted salary therefore shows in the
            // record of a procedure's dataset but does not reach the table, which matters when an
            // observer compares the record with the stored row.
            Proc->SetSQLUpdate("UPDATE EMP SET NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID");
            Proc->SetSQLDelete("DELETE FROM EMP WHERE ID = :OLD_ID");
            DataSet = std::move(Proc);
        } else {
            auto Query = MakeComponent<TJexQuery>();
            // One class serves three kinds and only the text differs. The alias kind exists for
            // the field origins, which give E.SALARY where the alias is asked for.
            Query->SetText(Kind == kQuery        ? "SELECT * FROM EMP"
                           : Kind == kAliasQuery ? "SELECT E.* FROM EMP E"
                                                 : "SELECT * FROM DOCS");
            DataSet = std::move(Query);
        }
        DataSet->SetConnection(Connection.get());
        return DataSet;
    }
    // The text of the last statement a post executed, without the monitor's handle.
    std::string LastExecuted(const char* Verb) const {
        std::string Found;
        // Comparing rfind(..., 0) with 0 is a test for a prefix. The text is cut behind the nine
        // characters of "Execute: " and before " [TJexSQL"; should that mark be absent, the length
        // becomes huge and the rest of the line is taken. A later match replaces an earlier one,
        // and no match gives an empty text.
        for (const test::SQLLine& Line : Lines)
            if (Line.Flag == tfQExecute && Line.Text.rfind(String("Execute: ") + Verb, 0) == 0)
                Found = Line.Text.substr(9, Line.Text.find(" [TJexSQL") - 9);
        return Found;
    }

    // Records the statements run and prepared from here on.
    void Watch() {
        Monitor = test::MakeRecordingMonitor(Lines);
        // Prepare lines are asked for in addition to the default set, because Prepares and
        // OpenWithBlobs count them. Observers that look only at executed statements create the
        // monitor without this step. Lines is not emptied here; TearDown leaves it empty for the
        // next case.
        Monitor->SetTraceFlags(DefaultTraceFlags | TraceFlag(tfQPrepare));
    }
    // How many statements starting with Verb were prepared (the catalogue's aside).
    int32_t Prepares(const char* Verb) const {
        int32_t Count = 0;
        // Each condition adds 0 or 1. A SELECT over the system tables also starts with the verb,
        // so lines that name RDB$ are left out; otherwise the dataset's own look into the
        // catalogue would raise the count. A test statement that reads RDB$DATABASE would be left
        // out in the same way.
        for (const test::SQLLine& Line : Lines)
            Count += Line.Flag == tfQPrepare &&
                     Line.Text.rfind(String("Prepare: ") + Verb, 0) == 0 &&
                     Line.Text.find("RDB$") == String::npos;
        return Count;
    }

    // Works through an attachment separate from Connection. That makes it both the other user who
    // changes or deletes rows behind a dataset's back and the reader who sees only what was
    // committed.
    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexSQLMonitor> Monitor;
    // Declared after Monitor, so it is destroyed before it. The reset in TearDown is what keeps
    // the monitor from outliving the list it records into.
    std::vector<test::SQLLine> Lines;
};

EmbeddedDatabase* JexDataSetOptionsTest::Db = nullptr;

using TObserve = std::function<std::string(JexDataSetOptionsTest&, TCustomJexDataSet&)>;

// Puts both marks into one text so that a single comparison covers them. NAME gives "required
// writable" by default, and DOUBLED gives "optional read-only".
std::string Marks(TCustomJexDataSet& DataSet, const char* Name) {
    const TField* Field = DataSet.FieldByName(Name);
    return std::string(Field->Required() ? "required" : "optional") +
           (Field->ReadOnly() ? " read-only" : " writable");
}

// A new row without a name: what the server stored, or the client's refusal.
std::string PostWithoutName(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    // The failure can come from the client's check or from the server, and the message tells
    // which. With RequiredFields on, the post stops at the client with the field's name in the
    // text; with it off, the row travels without a name and the trigger fills it in.
    try {
        DataSet.Insert();
        DataSet.FieldByName("ID")->SetAsInteger(2);
        DataSet.FieldByName("SALARY")->SetAsInteger(20);
        DataSet.Post();
    } catch (const EDatabaseError& E) {
        // A refused post leaves the dataset in its insert state with the row pending. Cancel drops
        // that row, so the dataset can be closed normally by the caller.
        DataSet.Cancel();
        return E.Message();
    }
    // Reads through the second attachment, so the name returned is the committed one and not the
    // record in memory.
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
    // Append left the cursor on the new row 2, so the edit has to go back to row 1.
    DataSet.First();
    DataSet.Edit();
    DataSet.FieldByName("NOTE")->SetAsString("");
    DataSet.Post();
    // The dataset is closed before cached updates are switched on, and opened again for the third
    // way a note is written.
    DataSet.Close();
    DataSet.SetCachedUpdates(true);
    DataSet.Open();
    DataSet.Append();
    DataSet.FieldByName("ID")->SetAsInteger(3);
    DataSet.FieldByName("NAME")->SetAsString("three");
    DataSet.FieldByName("NOTE")->SetAsString("");
    DataSet.Post();
    // Until this call row 3 exists only in the client's cache. Without it the final query would
    // list two rows.
    DataSet.ApplyUpdates();
    // Quotes around the note keep an empty text apart from NULL. An empty note becomes two quote
    // characters, as in 1='', while a NULL makes the whole concatenation NULL, which COALESCE
    // turns into the word null, as in 1=null. The inner SELECT sorts first so that the list comes
    // in the order of ID.
    return JexDataSetOptionsTest::Db
        ->QueryValue("SELECT LIST(ID || '=' || COALESCE('''' || NOTE || '''', 'null'), "
                     "' ') FROM (SELECT ID, NOTE FROM EMP ORDER BY ID)")
        .value_or("<null>");
}

// The origin is an empty text unless the option asks for one, so the default row of the table
// expects "" and not a column name.
std::string Origin(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    return DataSet.FieldByName("SALARY")->Origin();
}

// The statements a changed name and a new row are posted with.
std::string Statements(JexDataSetOptionsTest& Test, TCustomJexDataSet& DataSet) {
    // Recording starts after the dataset was opened, so the lines hold the two posts and what
    // belongs to them. With the defaults the edit gives UPDATE EMP SET NAME = :NAME WHERE ID =
    // :OLD_ID: only the changed column is set, and the insert likewise names only the two columns
    // that were given.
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
    // The note of a new row is already null, so Clear changes no value, yet it marks the field as
    // set. By default the column is still left out of the INSERT and the server stores 'none';
    // with InsertAllSetFields the NULL is sent and overrides the default.
    DataSet.FieldByName("NOTE")->Clear();
    DataSet.Post();
    return JexDataSetOptionsTest::Db->QueryValue("SELECT NOTE FROM EMP WHERE ID = 2")
        .value_or("<null>");
}

// The rows linked to a master row whose note is null.
std::string DetailsOfNullNote(JexDataSetOptionsTest& Test, TCustomJexDataSet& Detail) {
    // Two rows with a null note are added, and the master stands on one of them. The expected
    // "5,6" thus shows both a match on null and that row 1, whose note is 'n1', is kept out.
    // Without the option the link compares with = and a null equals nothing, so no row is found.
    JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME, NOTE) VALUES (5, 'e', NULL)");
    JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME, NOTE) VALUES (6, 'f', NULL)");
    TComponentPtr<TJexQuery> Master = test::QueryOn(*Test.Connection);
    Master->SetText("SELECT ID, NOTE FROM EMP WHERE ID = 5");
    Master->Open();
    auto Source = MakeComponent<TDataSource>();
    Source->SetDataSet(Master.get());
    // The link is changed while the detail is closed, and the Open below runs with the master's
    // current value.
    Detail.Close();
    Detail.SetMasterSource(Source.get());
    Detail.SetMasterFields("NOTE");
    Detail.SetDetailFields("NOTE");
    Detail.Open();
    // This local text hides the helper Ids of the same name for the rest of the function.
    std::string Ids;
    for (Detail.First(); !Detail.Eof(); Detail.Next())
        Ids += (Ids.empty() ? "" : ",") + Detail.FieldByName("ID")->AsString();
    Detail.Close();
    // The detail belongs to the caller and lives on, while Source and Master end with this
    // function. The link has to be taken off before they go.
    Detail.SetMasterSource(nullptr);
    return Ids;
}

// Whether a second walk over the records calculates again, and the calculated value of
// a record once its salary changed.
std::string Calculations(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME, SALARY) VALUES (2, 'b', 20)");
    DataSet.Close();
    // The calculated field is created by hand and attached while the dataset is closed. It is a
    // local object, so the dataset is closed again before the function returns and the field is
    // destroyed.
    auto Twice = MakeComponent<TIntegerField>();
    Twice->SetFieldName("TWICE");
    Twice->SetFieldKind(fkCalculated);
    Twice->SetDataSet(&DataSet);
    int32_t Calls = 0;
    // The handler refers to the local counter and the local field. It must be removed before the
    // return, because the dataset outlives both.
    DataSet.SetOnCalcFields([&](TDataSet* D) {
        ++Calls;
        Twice->SetAsInteger(D->FieldByName("SALARY")->AsInteger() * 2);
    });
    DataSet.Open();
    // The first walk visits each record once, which is what fills a cache if there is one. Its
    // calls are thrown away by the reset below, so only the second walk decides the answer.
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
    // Leaving the record and coming back makes the value read that of the stored record and not a
    // leftover of the edit. The salary 21 must then show as 42; a cache that was not renewed by
    // the post would still give 20, from the salary 10.
    DataSet.Next();
    DataSet.First();
    Result += ", " + std::to_string(Twice->AsInteger());
    DataSet.Close();
    DataSet.SetOnCalcFields(nullptr);
    return Result;
}

// Whether the statement outlives a close, and the prepares two more opens take.
std::string Reopens(JexDataSetOptionsTest& Test, TCustomJexDataSet& DataSet) {
    // The dataset is already open when this runs, so the prepare of that first open is not
    // counted. What follows is a close and two opens: a statement dropped at each close costs "2
    // prepares", one that is kept costs "0 prepares".
    Test.Watch();
    DataSet.Close();
    // Asked right after the close and before the next open, which would prepare the statement
    // again and hide the difference.
    std::string Result = DataSet.Prepared() ? "kept" : "dropped";
    DataSet.Open();
    DataSet.Close();
    DataSet.Open();
    return Result + ", " + std::to_string(Test.Prepares("SELECT")) + " prepares";
}

// The same after the application prepared the statement itself.
std::string ReopensPrepared(JexDataSetOptionsTest& Test, TCustomJexDataSet& DataSet) {
    // The call is made on the open dataset and before Reopens starts watching. It adds nothing to
    // the count, but it marks the statement as one the application wants kept, so even without
    // AutoPrepare the result is "kept, 0 prepares".
    DataSet.Prepare();
    return Reopens(Test, DataSet);
}

// The prepares two posted edits take.
std::string UpdatePrepares(JexDataSetOptionsTest& Test, TCustomJexDataSet& DataSet) {
    Test.Watch();
    // The names differ from the stored 'one' and from each other, so both edits have a change to
    // write. Two UPDATE statements with the same text are then posted, and the option decides
    // whether the second one uses the prepared statement of the first.
    for (const char* Name : {"uno", "eins"}) {
        DataSet.Edit();
        DataSet.FieldByName("NAME")->SetAsString(Name);
        DataSet.Post();
    }
    return std::to_string(Test.Prepares("UPDATE")) + " prepares";
}

// Whether the statement outlives the last row, and the rows a refresh reads again (with
// the parameter's value of the open).
std::string StatementAfterTheLastRow(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    // Only a query can be given a text with a parameter. For a table the cast yields null and the
    // dataset keeps its own statement, with the single row of EMP as its content.
    if (auto* Query = dynamic_cast<TJexQuery*>(&DataSet)) {
        DataSet.Close();
        Query->SetText("SELECT * FROM EMP WHERE ID = :ID");
        // The value is set once, before the open, and not again before the refresh. The refresh
        // can give one row only if the value survived the freeing of the statement.
        Query->ParamByName("ID")->SetAsInteger(1);
        DataSet.Open();
    }
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
    }
    // The handle has to be read before Refresh, since the refresh runs the statement again and so
    // needs one.
    const std::string Freed = DataSet.Handle() == 0 ? "freed" : "kept";
    DataSet.Refresh();
    return Freed + ", " + std::to_string(DataSet.RecordCount()) + " row after a refresh";
}

std::string SalaryType(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    // The value is 10 either way, so the type is put in front of it: "number 10" or "text 10". The
    // rows for DataTypeMap and Options use this observer too, since both lead to the same change
    // of type.
    const TField* Field = DataSet.FieldByName("SALARY");
    return std::string(Field->DataType() == ftString ? "text " : "number ") + Field->AsString();
}

// The blob value object of the first record: when it is read and where it lives; and
// the value.
std::string BodyBlob(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    // The two states are asked before the value is read, because reading it loads the blob and the
    // first answer would then no longer tell when the data came.
    const TJexBlob* Blob = DataSet.GetBlob("BODY");
    std::string State = Blob->GetNeedReadBlob() ? "read when used" : "read at fetch";
    State += Blob->GetCached() ? ", cached" : ", not cached";
    return State + ", " + DataSet.FieldByName("BODY")->AsString();
}

// A blob value the dataset's own statement writes, read back: how the server keeps it.
std::string StoredBlobKind(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    // The cast is not checked at run time. It holds because the table uses this observer with
    // kDocs, which Make builds as a query; the same goes for the other observers here that cast to
    // TJexQuery.
    auto& Query = static_cast<TJexQuery&>(DataSet);
    DataSet.Close();
    Query.SetText("UPDATE DOCS SET BODY = :B WHERE ID = 1");
    // The blob is sent as a parameter of the dataset's own UPDATE and not by a posted edit, so the
    // option is tried on the statement a program runs itself.
    Query.ParamByName("B")->SetAsBlob(TBytes{'w', 'r', 'i', 't', 't', 'e', 'n'});
    Query.Execute();
    // The text goes back to the SELECT, because the open that follows has to return the row whose
    // blob was just written.
    Query.SetText("SELECT * FROM DOCS");
    DataSet.Open();
    // Reading the value asks the server what kind of blob it is.
    const std::string Value = DataSet.FieldByName("BODY")->AsString();
    return std::string(DataSet.GetBlob("BODY")->GetStreamed() ? "stream" : "segmented") + ", " +
           Value;
}

// HasBuffer is asked before any element is read, so it shows whether the fetch itself brought the
// elements. Arrays are deferred by default, so "read when used" is the normal answer, unlike the
// blob of the same row, which comes with the fetch.
std::string ArrayColumn(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    const TField* Field = DataSet.FieldByName("A");
    std::string State = Field->DataType() == ftADT ? "element fields" : "one array field";
    const TCustomJexArray* Array = DataSet.GetArray("A");
    State += Array->HasBuffer() ? ", read at fetch" : ", read when used";
    State += Array->GetCached() ? ", cached" : ", not cached";
    return State;
}

// The stored number is 1 in both cases. With the option on, the column's domain D_BOOLEAN makes it
// a Boolean field, whose text is True.
std::string FlagField(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    const TField* Field = DataSet.FieldByName("FLAG");
    return std::string(Field->DataType() == ftBoolean ? "Boolean " : "integer ") +
           Field->AsString();
}

// The brackets make a missing name visible: "[]" is the default, "[D_BOOLEAN]" the answer once
// domain names are asked for.
std::string FlagDomain(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    const auto& Flag =
        dynamic_cast<const TJexFieldDesc&>(DataSet.GetFieldDesc(*DataSet.FieldByName("FLAG")));
    return "[" + Flag.GetDomainName() + "]";
}

// The type the server gives a parameter of the dataset's own text at its Prepare.
std::string ParamType(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    DataSet.Close();
    static_cast<TJexQuery&>(DataSet).SetText("SELECT * FROM EMP WHERE ID = :ID");
    // Only the statement is prepared and no value is given to the parameter, so its type can come
    // from nowhere but the server's description.
    DataSet.Prepare();
    return DataSet.ParamByName("ID")->DataType() == ftInteger ? "integer" : "unknown";
}

// The rows an UPDATE of the dataset's statement reports.
std::string RowsOfAnUpdate(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    DataSet.Close();
    // The UPDATE assigns the name to itself, so it touches the one row of EMP without changing its
    // data. The count is 1 if the server is asked for it and 0 if not.
    static_cast<TJexQuery&>(DataSet).SetText("UPDATE EMP SET NAME = NAME");
    DataSet.Execute();
    return std::to_string(DataSet.RowsAffected()) + " rows";
}

// A new record's note before the application writes it.
std::string NewNote(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    // The record is read and then cancelled, so nothing is stored. The null check comes first
    // because a null note and an empty one would both read as an empty text.
    DataSet.Insert();
    const std::string Note =
        DataSet.FieldByName("NOTE")->IsNull() ? "null" : DataSet.FieldByName("NOTE")->AsString();
    DataSet.Cancel();
    return Note;
}

// A post of a row another user deleted.
std::string PostOfADeletedRow(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    // The row is deleted after the dataset fetched it, so the record is still in memory and the
    // edit begins normally. The UPDATE then meets no row. With StrictUpdate that is an error and
    // the message is returned; without it the post counts as done.
    JexDataSetOptionsTest::Db->Execute("DELETE FROM EMP WHERE ID = 1");
    DataSet.Edit();
    DataSet.FieldByName("NAME")->SetAsString("gone");
    try {
        DataSet.Post();
    } catch (const EDatabaseError& E) {
        DataSet.Cancel();
        return E.Message();
    }
    return "posted";
}

// A field that was given no range shows 0..0. With NumberRange on, the limits are those of the
// column's type, here a 32-bit integer.
std::string SalaryRange(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    const auto* Field = dynamic_cast<const TIntegerField*>(DataSet.FieldByName("SALARY"));
    return std::to_string(Field->MinValue()) + ".." + std::to_string(Field->MaxValue());
}

// RecordCount while one row of three is fetched.
std::string CountOfThree(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME) VALUES (2, 'b')");
    JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME) VALUES (3, 'c')");
    DataSet.Close();
    // One row for each fetch is what separates the two counts. After the open one record is in
    // memory while the table holds three, so 1 means the fetched records were counted and 3 means
    // the server was asked. The SQLRecCount row uses the same setup and expects the 42 of its own
    // statement.
    DataSet.SetFetchRows(1);
    DataSet.Open();
    return std::to_string(DataSet.RecordCount());
}

// The quotes make trailing blanks visible: the column gives 'ab' when trimmed and 'ab' with three
// blanks, five characters in all, when not.
std::string FixedText(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    return "'" + DataSet.FieldByName("C")->AsString() + "'";
}

// Both forms hold the same text, so the kind of field is what the answer adds: LONGTEXT is a
// string field by default and a memo with LongStrings off.
std::string LongText(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    const TField* Field = DataSet.FieldByName("LONGTEXT");
    return std::string(Field->IsBlob() ? "memo " : "string ") + Field->AsString();
}

// Bytes of one record in memory: long text inside it, or in buffers of its own.
std::string RecordBytes(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    // LONGTEXT alone can take 300 characters, so a record that holds its text inside must be
    // larger than 300 bytes. A record that only refers to separate buffers stays below that.
    // Adding wide columns to DOCS could blur this limit.
    return DataSet.GetData()->GetRecordSize() > 300 ? "text in the record"
                                                    : "text beside the record";
}

// A refresh of a record another user deleted.
std::string RefreshOfADeletedRow(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    // The open dataset still holds the deleted row. By default the refresh removes the record and
    // the count falls to 0; with RemoveOnRefresh off the missing row is reported as an error, and
    // its message is the result.
    JexDataSetOptionsTest::Db->Execute("DELETE FROM EMP WHERE ID = 1");
    try {
        DataSet.RefreshRecord();
    } catch (const EDatabaseError& E) {
        return E.Message();
    }
    return std::to_string(DataSet.RecordCount()) + " records";
}

// The detail's queries while its master moves over three rows.
std::string DetailQueries(JexDataSetOptionsTest& Test, TCustomJexDataSet& Detail) {
    JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME) VALUES (2, 'b')");
    JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME) VALUES (3, 'c')");
    TComponentPtr<TJexQuery> Master = test::QueryOn(*Test.Connection);
    Master->SetText("SELECT ID FROM EMP ORDER BY ID");
    Master->Open();
    auto Source = MakeComponent<TDataSource>();
    Source->SetDataSet(Master.get());
    Detail.Close();
    Detail.SetMasterFields("ID");
    Detail.SetDetailFields("ID");
    Detail.SetMasterSource(Source.get());
    // Recording starts after the master was opened, as its statement also reads FROM EMP and would
    // be counted.
    Test.Monitor = test::MakeRecordingMonitor(Test.Lines);
    // The detail's first statement runs here for master row 1. The loop then calls Next three
    // times, the last call reaching the end, which accounts for the 4 queries expected by default.
    // With LocalMasterDetail the rows are read once and picked on the client, so the count stays
    // at 1.
    Detail.Open();
    std::string Ids;
    // The detail is read at each master row, so "123" shows that it followed each move; the number
    // of queries alone would not prove that.
    for (; !Master->Eof(); Master->Next())
        Ids += Detail.FieldByName("ID")->AsString();
    int32_t Queries = 0;
    for (const test::SQLLine& Line : Test.Lines)
        Queries += Line.Flag == tfQExecute && Line.Text.find("FROM EMP") != String::npos;
    Detail.Close();
    Detail.SetMasterSource(nullptr);
    return Ids + ", " + std::to_string(Queries) + " queries";
}

// A detail's record right after its master moved, read before any loop ran.
std::string DetailAfterAMove(JexDataSetOptionsTest& Test, TCustomJexDataSet& Detail) {
    JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME) VALUES (2, 'b')");
    TComponentPtr<TJexQuery> Master = test::QueryOn(*Test.Connection);
    Master->SetText("SELECT ID FROM EMP ORDER BY ID");
    Master->Open();
    auto Source = MakeComponent<TDataSource>();
    Source->SetDataSet(Master.get());
    Detail.Close();
    Detail.SetMasterFields("ID");
    Detail.SetDetailFields("ID");
    // The source is attached after both lists of link fields are set, so the link is complete when
    // it takes effect.
    Detail.SetMasterSource(Source.get());
    Detail.Open();
    Test.Monitor = test::MakeRecordingMonitor(Test.Lines);
    Master->Next();
    // The mark is taken after the move and before the value is read. A line added later can only
    // come from reading the field, which means the query was put off until then. Taken before
    // Next, it would count the query of the move as well.
    const size_t Before = Test.Lines.size();
    // The answer must be 2 in both cases: a delayed detail may read late, but it must not show the
    // row of the old master record.
    const std::string Id = Detail.FieldByName("ID")->AsString();
    const std::string Read = Test.Lines.size() > Before ? "read when used" : "read at the move";
    Detail.Close();
    Detail.SetMasterSource(nullptr);
    return Id + ", " + Read;
}

// A refresh of a record whose expression column another user's change moved.
std::string RefreshedExpression(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    DataSet.Close();
    // TRIPLE belongs to no column of the table, so a refresh of the table's columns cannot renew
    // it. It starts as 10 * 3 = 30. After the other user's change to 11, the default still shows
    // 30, while a full refresh computes it again as 33.
    static_cast<TJexQuery&>(DataSet).SetText("SELECT ID, NAME, SALARY * 3 AS TRIPLE FROM EMP");
    DataSet.Open();
    JexDataSetOptionsTest::Db->Execute("UPDATE EMP SET SALARY = 11 WHERE ID = 1");
    DataSet.RefreshRecord();
    return DataSet.FieldByName("TRIPLE")->AsString();
}

// The salary the record shows after a post whose row the server's trigger changed.
std::string SalaryAfterTheTrigger(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    DataSet.Edit();
    // Only the note is edited. The value 'raise' makes the server's trigger set the salary to 999,
    // a change the client did not make and can learn only by asking. By default the record keeps
    // showing 10 next to the stored 999. DMLRefresh, ReturnParams and RefreshOptions are all tried
    // with this probe.
    DataSet.FieldByName("NOTE")->SetAsString("raise");
    DataSet.Post();
    return DataSet.FieldByName("SALARY")->AsString() + ", stored " +
           JexDataSetOptionsTest::Db->QueryValue("SELECT SALARY FROM EMP WHERE ID = 1")
               .value_or("<null>");
}

// A dataset over blob columns with the mode set: opened, or refused.
// A query of a blob column opened with Mode: its text, or the refusal and how many
// statements were prepared or run for the open before it.
TObserve OpenWithBlobs(TCompressBlobMode Mode) {
    // The mode is captured by value, because the returned function is kept in the table and runs
    // long after this call has ended.
    return [Mode](JexDataSetOptionsTest& Test, TCustomJexDataSet& DataSet) -> std::string {
        // The caller has already opened the dataset over EMP, so it is closed before the mode and
        // the new text are set. Recording starts after that, and so the count covers this open
        // only.
        DataSet.Close();
        DataSet.Options().SetCompressBlobMode(Mode);
        static_cast<TJexQuery&>(DataSet).SetText("SELECT ID, BODY FROM DOCS");
        Test.Watch();
        try {
            DataSet.Open();
        } catch (const Exception& E) {
            // Both prepared and executed statements are counted. "0 statements" thus proves that
            // the refusal came before anything was sent for this open.
            int32_t Statements = 0;
            for (const test::SQLLine& Line : Test.Lines)
                Statements += Line.Flag == tfQPrepare || Line.Flag == tfQExecute;
            return E.Message() + ", " + std::to_string(Statements) + " statements";
        }
        return DataSet.FieldByName("BODY")->AsString();
    };
}

// Whether the server's computed column is known as such.
std::string ComputedMarks(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    // DOUBLED is writable when ExtendedFieldsInfo is off, since the dataset then does not learn
    // that the server computes it.
    return Marks(DataSet, "DOUBLED");
}

// An edit posted with every field in the UPDATE while the computed column's field is
// writable: the statement, and the stored salary.
std::string AllFieldsOfAComputedColumn(JexDataSetOptionsTest& Test, TCustomJexDataSet& DataSet) {
    Test.Monitor = test::MakeRecordingMonitor(Test.Lines);
    DataSet.Edit();
    DataSet.FieldByName("SALARY")->SetAsInteger(12);
    DataSet.Post();
    // The server does not accept an assignment to a computed column, so the stored 12 shows that
    // the statement really ran without DOUBLED, in addition to what its text says.
    return Test.LastExecuted("UPDATE") + " | " +
           JexDataSetOptionsTest::Db->QueryValue("SELECT SALARY FROM EMP WHERE ID = 1")
               .value_or("<null>");
}

// A cached edit of the salary given back: the calculated field follows the value.
std::string CalculatedAfterRevert(JexDataSetOptionsTest&, TCustomJexDataSet& DataSet) {
    DataSet.Close();
    auto Twice = MakeComponent<TIntegerField>();
    Twice->SetFieldName("TWICE");
    Twice->SetFieldKind(fkCalculated);
    Twice->SetDataSet(&DataSet);
    // Calls into the local field, so it is removed at the end, after the dataset is closed. Cached
    // updates are switched off there as well.
    DataSet.SetOnCalcFields(
        [&](TDataSet* D) { Twice->SetAsInteger(D->FieldByName("SALARY")->AsInteger() * 2); });
    DataSet.SetCachedUpdates(true);
    DataSet.Open();
    std::string Result;
    // The two turns give the change back in two ways: first by CancelUpdates for the whole
    // dataset, then by RevertRecord for the current record. Each turn shows 7 * 2 = 14 after the
    // post and then 10/20. The second turn can start from 10 only because the first restored it.
    for (const bool Cancel : {true, false}) {
        DataSet.Edit();
        DataSet.FieldByName("SALARY")->SetAsInteger(7);
        DataSet.Post();
        Result += std::to_string(Twice->AsInteger()) + " ";
        if (Cancel)
            DataSet.CancelUpdates();
        else
            DataSet.RevertRecord();
        Result += DataSet.FieldByName("SALARY")->AsString() + "/" + Twice->AsString() + " ";
    }
    DataSet.Close();
    DataSet.SetOnCalcFields(nullptr);
    DataSet.SetCachedUpdates(false);
    return Result;
}

// ---- Probes of the datasets' published properties ----
using D = TCustomJexDataSet;
using T = JexDataSetOptionsTest;

// Closes first, since the statement is replaced. The cast is unchecked, so this may be used only
// with the kinds that Make builds as a query.
void SetText(D& DataSet, const String& Text) {
    DataSet.Close();
    static_cast<TJexQuery&>(DataSet).SetText(Text);
}

// Sees committed data only, as it reads through the second attachment. The cases for AutoCommit,
// CachedUpdates and LocalUpdate rest on this: they expect the old name here while the dataset
// already holds the new one.
std::string Stored(const std::string& Sql) {
    return JexDataSetOptionsTest::Db->QueryValue(Sql).value_or("<null>");
}

// Count is the number of rows EMP has afterwards, not the number added, because row 1 is there
// from SetUp. AddRows(3) inserts 2 and 3, named n2 and n3, with the salaries 20 and 30. A dataset
// that is already open has to be reopened or refreshed to see them.
void AddRows(int32_t Count) {
    for (int32_t Id = 2; Id <= Count; ++Id)
        JexDataSetOptionsTest::Db->Execute("INSERT INTO EMP (ID, NAME, SALARY) VALUES (" +
                                           std::to_string(Id) + ", 'n" + std::to_string(Id) +
                                           "', " + std::to_string(Id * 10) + ")");
}

// The sum over the records, with the aggregates switched on or not.
std::string SalarySum(D& DataSet, bool Active) {
    TAggregate* Sum = DataSet.Aggregates().Add();
    Sum->SetExpression("SUM(SALARY)");
    // The single aggregate is switched on in both cases, so the dataset's own switch is what
    // decides. Off gives null, on gives 10, the salary of the only row.
    Sum->SetActive(true);
    DataSet.SetAggregatesActive(Active);
    return VarIsNull(Sum->Value()) ? "null" : Sum->Value().AsString();
}

std::string PostName(D& DataSet, const char* Name = "uno") {
    // The attempt covers Edit as well as Post, since a lock or a constraint may refuse either. The
    // caller gets one text: the message of the refusal, or the name that is stored afterwards.
    try {
        DataSet.Edit();
        DataSet.FieldByName("NAME")->SetAsString(Name);
        DataSet.Post();
    } catch (const Exception& E) {
        // An error in Edit leaves the dataset browsing and there is nothing to cancel; an error in
        // Post leaves the edit pending. The check tells the two apart.
        if (DataSet.State() != dsBrowse) DataSet.Cancel();
        return E.Message();
    }
    return Stored("SELECT NAME FROM EMP WHERE ID = 1");
}

std::string InsertRow(D& DataSet) {
    try {
        DataSet.Append();
        DataSet.FieldByName("ID")->SetAsInteger(2);
        DataSet.FieldByName("NAME")->SetAsString("two");
        DataSet.Post();
    } catch (const Exception& E) {
        if (DataSet.State() != dsBrowse) DataSet.Cancel();
        return E.Message();
    }
    // The names come in the order of ID, so the old row is listed first. The result "one,by
    // SQLInsert" shows that the new row took its name from the custom statement and not from the
    // field, which was set to "two".
    return Stored("SELECT LIST(NAME) FROM (SELECT NAME FROM EMP ORDER BY ID)");
}

// The generator's keys of two new records: taken at the insert or at the post.
std::string GeneratedKeys(D& DataSet) {
    std::string Result;
    for (const char* Name : {"g1", "g2"}) {
        DataSet.Append();
        // Looked at right after Append and before any post. An ID that is still null means the key
        // will be drawn at the post; otherwise it was drawn when the record was made.
        Result += DataSet.FieldByName("ID")->IsNull() ? "post:" : "insert:";
        DataSet.FieldByName("NAME")->SetAsString(Name);
        DataSet.Post();
        // The row is looked up by its unique name because the key is what is being tested. After a
        // restart with 10 the two rows give "post:11 post:12 ", and a step of 10 gives 20 and 30.
        // The blank behind each entry is part of the expected text.
        Result += Stored(std::string("SELECT ID FROM EMP WHERE NAME = '") + Name + "'") + " ";
    }
    return Result;
}

// The statements over EMP the monitor saw run that hold Part.
int32_t Executed(T& Test, const char* Part) {
    // The check for EMP keeps out statements that hold the wanted part but belong to something
    // else. Unlike LastExecuted, the part may stand anywhere in the line, as WITH LOCK does at the
    // end of a statement.
    int32_t Count = 0;
    for (const test::SQLLine& Line : Test.Lines)
        Count += Line.Flag == tfQExecute && Line.Text.find("EMP") != String::npos &&
                 Line.Text.find(Part) != String::npos;
    return Count;
}

// A handler set through Set runs on Action: how many times.
template <class FSet, class FAction> std::string Fires(D& DataSet, FSet&& Set, FAction&& Action) {
    int32_t Calls = 0;
    // The handler is installed just before the action, so the opening and refreshing done earlier
    // do not count.
    Set(DataSet, Calls);
    try {
        Action(DataSet);
    } catch (const Exception&) {
        // The error is the event's cause.
        if (DataSet.Active() && DataSet.State() != dsBrowse) DataSet.Cancel();
    }
    // Only whether the event came is reported. Reopening or scrolling may raise an event more than
    // once, and these rows do not fix how often.
    return Calls > 0 ? "called" : "not called";
}

// How often a calculated field is calculated while an edit changes a value.
int32_t CalculationsOfAnEdit(D& DataSet) {
    DataSet.Close();
    auto Calc = MakeComponent<TIntegerField>();
    Calc->SetFieldName("CALC");
    Calc->SetFieldKind(fkCalculated);
    Calc->SetDataSet(&DataSet);
    int32_t Calls = 0;
    // The handler only counts and leaves CALC null, so the number of calls depends on nothing but
    // when the dataset calculates.
    DataSet.SetOnCalcFields([&Calls](TDataSet*) { ++Calls; });
    DataSet.Open();
    DataSet.Edit();
    // Opening and starting the edit may calculate as well. The reset leaves just the calls caused
    // by the assignment below.
    Calls = 0;
    DataSet.FieldByName("SALARY")->SetAsInteger(5);
    // Copied before Cancel and Close, which may calculate again and would raise the counter.
    const int32_t Result = Calls;
    DataSet.Cancel();
    DataSet.Close();
    DataSet.SetOnCalcFields(nullptr);
    return Result;
}

// A dataset event: its setter and what makes it fire.
struct TEventCase {
    // Must be spelled as the published property, since the check at the end of the table test
    // looks the property up by this text.
    const char* Name;
    // Installs a handler that raises the counter passed in. It is kept apart from Action so that
    // Fires can put it in place first and then cause the event.
    std::function<void(D&, int32_t&)> Set;
    std::function<void(D&)> Action;
};

TDataSetNotifyEvent Counting(int32_t& Calls) {
    return [&Calls](TDataSet*) { ++Calls; };
}

// The handler leaves the action parameter as it is, so the error takes its normal course and
// reaches Fires, which expects it.
TDataSetErrorEvent CountingError(int32_t& Calls) {
    return [&Calls](TDataSet*, EDatabaseError&, TDataAction&) { ++Calls; };
}

void Reopen(D& DataSet) {
    DataSet.Close();
    DataSet.Open();
}

// Does not catch anything, unlike PostName. The rows for the error events need the exception to
// pass through to Fires.
void EditAndPost(D& DataSet) {
    DataSet.Edit();
    DataSet.FieldByName("NAME")->SetAsString("uno");
    DataSet.Post();
}

// Built once and kept for the whole run. The table test stores functions that refer to single
// entries of this list, so it must not be a temporary or be changed after it is built.
const std::vector<TEventCase>& EventCases() {
    static const std::vector<TEventCase> Cases = {
        {"BeforeOpen", [](D& S, int32_t& C) { S.SetBeforeOpen(Counting(C)); }, Reopen},
        {"AfterOpen", [](D& S, int32_t& C) { S.SetAfterOpen(Counting(C)); }, Reopen},
        {"BeforeFetch", [](D& S, int32_t& C) { S.SetBeforeFetch([&C](TDataSet*, bool&) { ++C; }); },
         Reopen},
        {"AfterFetch", [](D& S, int32_t& C) { S.SetAfterFetch(Counting(C)); }, Reopen},
        {"BeforeClose", [](D& S, int32_t& C) { S.SetBeforeClose(Counting(C)); },
         [](D& S) { S.Close(); }},
        {"AfterClose", [](D& S, int32_t& C) { S.SetAfterClose(Counting(C)); },
         [](D& S) { S.Close(); }},
        {"BeforeInsert", [](D& S, int32_t& C) { S.SetBeforeInsert(Counting(C)); },
         [](D& S) { S.Insert(); }},
        {"AfterInsert", [](D& S, int32_t& C) { S.SetAfterInsert(Counting(C)); },
         [](D& S) { S.Insert(); }},
        {"OnNewRecord", [](D& S, int32_t& C) { S.SetOnNewRecord(Counting(C)); },
         [](D& S) { S.Insert(); }},
        {"BeforeEdit", [](D& S, int32_t& C) { S.SetBeforeEdit(Counting(C)); },
         [](D& S) { S.Edit(); }},
        {"AfterEdit", [](D& S, int32_t& C) { S.SetAfterEdit(Counting(C)); },
         [](D& S) { S.Edit(); }},
        {"BeforePost", [](D& S, int32_t& C) { S.SetBeforePost(Counting(C)); }, EditAndPost},
        {"AfterPost", [](D& S, int32_t& C) { S.SetAfterPost(Counting(C)); }, EditAndPost},
        {"BeforeCancel", [](D& S, int32_t& C) { S.SetBeforeCancel(Counting(C)); },
         [](D& S) {
             // The edit comes first because there has to be a pending change for Cancel to end.
             S.Edit();
             S.Cancel();
         }},
        {"AfterCancel", [](D& S, int32_t& C) { S.SetAfterCancel(Counting(C)); },
         [](D& S) {
             S.Edit();
             S.Cancel();
         }},
        {"BeforeDelete", [](D& S, int32_t& C) { S.SetBeforeDelete(Counting(C)); },
         [](D& S) { S.Delete(); }},
        {"AfterDelete", [](D& S, int32_t& C) { S.SetAfterDelete(Counting(C)); },
         [](D& S) { S.Delete(); }},
        {"BeforeScroll", [](D& S, int32_t& C) { S.SetBeforeScroll(Counting(C)); },
         [](D& S) { S.Last(); }},
        {"AfterScroll", [](D& S, int32_t& C) { S.SetAfterScroll(Counting(C)); },
         [](D& S) { S.Last(); }},
        {"BeforeRefresh", [](D& S, int32_t& C) { S.SetBeforeRefresh(Counting(C)); },
         [](D& S) { S.Refresh(); }},
        {"AfterRefresh", [](D& S, int32_t& C) { S.SetAfterRefresh(Counting(C)); },
         [](D& S) { S.Refresh(); }},
        {"OnFilterRecord",
         [](D& S, int32_t& C) { S.SetOnFilterRecord([&C](TDataSet*, bool&) { ++C; }); },
         [](D& S) { S.SetFiltered(true); }},
        {"OnCalcFields", [](D& S, int32_t& C) { S.SetOnCalcFields(Counting(C)); },
         [](D& S) {
             // A dataset calculates only if it has a calculated field, so one is attached while it
             // is closed. The field is local to this action, which is why the dataset is closed
             // again before the end.
             S.Close();
             auto Calc = MakeComponent<TIntegerField>();
             Calc->SetFieldName("CALC");
             Calc->SetFieldKind(fkCalculated);
             Calc->SetDataSet(&S);
             S.Open();
             S.Close();
         }},
        {"OnPostError", [](D& S, int32_t& C) { S.SetOnPostError(CountingError(C)); },
         [](D& S) {
             // There is no table NOPE, so the server refuses the statement and the post fails
             // after the client's own checks have passed. The delete and the cached update rows
             // use the same means.
             S.SetSQLUpdate("UPDATE NOPE SET NAME = :NAME");
             EditAndPost(S);
         }},
        {"OnEditError", [](D& S, int32_t& C) { S.SetOnEditError(CountingError(C)); },
         [](D& S) {
             // With immediate locking, Edit itself sends the lock statement. That gives Edit
             // something that can fail, here because of the missing table.
             S.SetLockMode(lmLockImmediate);
             S.SetSQLLock("SELECT ID FROM NOPE");
             S.Edit();
         }},
        {"OnDeleteError", [](D& S, int32_t& C) { S.SetOnDeleteError(CountingError(C)); },
         [](D& S) {
             // The delete fails on the server, which raises the event for deletes and not the one
             // for posts.
             S.SetSQLDelete("DELETE FROM NOPE");
             S.Delete();
         }},
        {"BeforeExecute", [](D& S, int32_t& C) { S.BeforeExecute = [&C](TObject*) { ++C; }; },
         [](D& S) {
             // The execute events are tried with a statement that returns no rows and leaves the
             // data as it was.
             SetText(S, "UPDATE EMP SET NAME = NAME");
             S.Execute();
         }},
        {"AfterExecute", [](D& S, int32_t& C) { S.AfterExecute = [&C](TObject*, bool) { ++C; }; },
         [](D& S) {
             SetText(S, "UPDATE EMP SET NAME = NAME");
             S.Execute();
         }},
        {"BeforeUpdateExecute",
         [](D& S, int32_t& C) {
             S.SetBeforeUpdateExecute([&C](TDataSet*, TStatementTypes, TParams&) { ++C; });
         },
         EditAndPost},
        {"AfterUpdateExecute",
         [](D& S, int32_t& C) {
             S.SetAfterUpdateExecute([&C](TDataSet*, TStatementTypes, TParams&) { ++C; });
         },
         EditAndPost},
        {"OnUpdateRecord",
         [](D& S, int32_t& C) {
             S.SetOnUpdateRecord([&C](TDataSet*, TUpdateKind, TUpdateAction& Action) {
                 ++C;
                 // Reports the record as already written by the handler, so the dataset sends no
                 // UPDATE of its own for it.
                 Action = uaApplied;
             });
         },
         [](D& S) {
             // The event belongs to applying cached changes. The post only puts the change into
             // the cache, and ApplyUpdates then calls the handler for it.
             S.SetCachedUpdates(true);
             EditAndPost(S);
             S.ApplyUpdates();
         }},
        {"OnUpdateError",
         [](D& S, int32_t& C) {
             S.SetOnUpdateError([&C](TDataSet*, Exception&, TUpdateKind, TUpdateAction& Action) {
                 ++C;
                 // Skipping the record lets ApplyUpdates go on after the failure, so the counter
                 // is reached without an error that ends the call.
                 Action = uaSkip;
             });
         },
         [](D& S) {
             S.SetSQLUpdate("UPDATE NOPE SET NAME = :NAME");
             // Set before the edit so that the faulty statement is not sent by the post. It runs
             // in ApplyUpdates, where a failure goes to OnUpdateError.
             S.SetCachedUpdates(true);
             EditAndPost(S);
             S.ApplyUpdates();
         }},
        {"OnGetBlobData",
         [](D& S, int32_t& C) {
             S.SetOnGetBlobData([&C](TJexParam*, void*& Data, uint16_t& Size, TJexBlobMode& Mode) {
                 // The handler hands out a pointer that is used after it returns, so the bytes
                 // have to be static.
                 static char Piece[] = "piece";
                 Mode = bmStream;
                 // The counter also chooses the piece. The first call finds 0 and gives the five
                 // letters of "piece"; the next one gives a null pointer and size 0, which ends
                 // the value. Without that end the data would be asked for again and again.
                 Data = C++ == 0 ? Piece : nullptr;
                 Size = Data != nullptr ? 5 : 0;
             });
         },
         [](D& S) {
             SetText(S, "UPDATE DOCS SET BODY = :B WHERE ID = 1");
             // Matches the stream mode that the handler reports.
             S.Options().SetStreamedBlobs(true);
             // The parameter is a blob without a value of its own, yet marked as bound, so its
             // content has to be asked from the event. SetBound comes after Clear, so that the
             // mark is the last thing set.
             S.ParamByName("B")->SetDataType(ftBlob);
             S.ParamByName("B")->Clear();
             S.ParamByName("B")->SetBound(true);
             S.Execute();
         }},
    };
    return Cases;
}

// One row of the table test: which dataset to make, what to set on it, how to look at it and what
// must be seen. Rows with the same observer but different settings form the proof, as the setting
// is then the only difference between their results.
struct TOptionCase {
    // The text up to the first blank must be the exact name of a published property, because the
    // completeness check compares it. What follows the blank is free and only describes the
    // setting in a failure message.
    const char* Option;
    TKind Kind;
    // Runs after Make and before the dataset is opened, so options that shape the fields take
    // effect.
    std::function<void(TJexDataSetOptions&)> Set;
    // Called with the dataset open. An observer that needs other settings closes and reopens it
    // itself.
    TObserve Observe;
    // If the observer lets an exception through, the text seen starts with "raised: " and then
    // holds the message. Observers that catch the error themselves return the message without that
    // prefix.
    std::string Expected;
};

// Names kept for the forms that set them (README) show what decides instead.
TEST_F(JexDataSetOptionsTest, EachOptionHasItsEffect) {
    using O = TJexDataSetOptions;
    const auto Name = [](JexDataSetOptionsTest&, TCustomJexDataSet& D) { return Marks(D, "NAME"); };
    const auto Doubled = [](JexDataSetOptionsTest&, TCustomJexDataSet& D) {
        return Marks(D, "DOUBLED");
    };
    // Changes nothing, so the row shows the option's initial value. The rows for properties use it
    // too and make their settings inside the observer.
    const auto Default = [](O&) {};
    const std::string Refused = "Field 'NAME' must have a value";
    // The number at the end is part of what OpenWithBlobs returns and requires that no statement
    // was sent before the refusal.
    const std::string Uncompressed =
        "CompressBlobMode is not supported by this library, 0 statements";
    // Not constant, because the event rows are appended below before the loop runs.
    std::vector<TOptionCase> Cases = {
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
        // The library's own options, each as the dataset's records show it.
        {"AutoClose default", kQuery, Default, StatementAfterTheLastRow,
         "kept, 1 row after a refresh"},
        {"AutoClose on", kQuery, [](O& Op) { Op.SetAutoClose(true); }, StatementAfterTheLastRow,
         "freed, 1 row after a refresh"},
        {"AutoClose on", kTable, [](O& Op) { Op.SetAutoClose(true); }, StatementAfterTheLastRow,
         "freed, 1 row after a refresh"},
        {"FieldsAsString default", kQuery, Default, SalaryType, "number 10"},
        {"FieldsAsString on", kQuery, [](O& Op) { Op.SetFieldsAsString(true); }, SalaryType,
         "text 10"},
        {"DeferredBlobRead default", kDocs, Default, BodyBlob, "read at fetch, cached, body"},
        {"DeferredBlobRead on", kDocs, [](O& Op) { Op.SetDeferredBlobRead(true); }, BodyBlob,
         "read when used, cached, body"},
        {"CacheBlobs off", kDocs, [](O& Op) { Op.SetCacheBlobs(false); }, BodyBlob,
         "read when used, not cached, body"},
        {"StreamedBlobs default", kDocs, Default, StoredBlobKind, "segmented, written"},
        {"StreamedBlobs on", kDocs, [](O& Op) { Op.SetStreamedBlobs(true); }, StoredBlobKind,
         "stream, written"},
        {"ComplexArrayFields default", kDocs, Default, ArrayColumn,
         "element fields, read when used, cached"},
        {"ComplexArrayFields off", kDocs, [](O& Op) { Op.SetComplexArrayFields(false); },
         ArrayColumn, "one array field, read when used, cached"},
        {"DeferredArrayRead off", kDocs, [](O& Op) { Op.SetDeferredArrayRead(false); },
         ArrayColumn, "element fields, read at fetch, cached"},
        {"CacheArrays off", kDocs, [](O& Op) { Op.SetCacheArrays(false); }, ArrayColumn,
         "element fields, read when used, not cached"},
        {"BooleanDomainFields default", kDocs, Default, FlagField, "integer 1"},
        {"BooleanDomainFields on", kDocs, [](O& Op) { Op.SetBooleanDomainFields(true); },
         FlagField, "Boolean True"},
        {"SetDomainNames default", kDocs, Default, FlagDomain, "[]"},
        {"SetDomainNames on", kDocs, [](O& Op) { Op.SetSetDomainNames(true); }, FlagDomain,
         "[D_BOOLEAN]"},
        {"DescribeParams default", kQuery, Default, ParamType, "unknown"},
        {"DescribeParams on", kQuery, [](O& Op) { Op.SetDescribeParams(true); }, ParamType,
         "integer"},
        {"QueryRowsAffected default", kQuery, Default, RowsOfAnUpdate, "1 rows"},
        {"QueryRowsAffected off", kQuery, [](O& Op) { Op.SetQueryRowsAffected(false); },
         RowsOfAnUpdate, "0 rows"},
        // The framework's options that the table above does not show yet.
        {"DefaultValues default", kQuery, Default, NewNote, "null"},
        {"DefaultValues on", kQuery, [](O& Op) { Op.SetDefaultValues(true); }, NewNote, "none"},
        {"StrictUpdate default", kQuery, Default, PostOfADeletedRow, SNoRowChanged},
        {"StrictUpdate off", kQuery, [](O& Op) { Op.SetStrictUpdate(false); }, PostOfADeletedRow,
         "posted"},
        {"NumberRange default", kQuery, Default, SalaryRange, "0..0"},
        {"NumberRange on", kQuery, [](O& Op) { Op.SetNumberRange(true); }, SalaryRange,
         "-2147483648..2147483647"},
        {"QueryRecCount default", kQuery, Default, CountOfThree, "1"},
        {"QueryRecCount on", kQuery, [](O& Op) { Op.SetQueryRecCount(true); }, CountOfThree,
         "3"},
        {"TrimFixedChar default", kDocs, Default, FixedText, "'ab'"},
        {"TrimFixedChar off", kDocs, [](O& Op) { Op.SetTrimFixedChar(false); }, FixedText,
         "'ab   '"},
        {"LongStrings default", kDocs, Default, LongText, "string long"},
        {"LongStrings off", kDocs, [](O& Op) { Op.SetLongStrings(false); }, LongText,
         "memo long"},
        {"FlatBuffers default", kDocs, Default, RecordBytes, "text beside the record"},
        {"FlatBuffers on", kDocs, [](O& Op) { Op.SetFlatBuffers(true); }, RecordBytes,
         "text in the record"},
        {"RemoveOnRefresh default", kQuery, Default, RefreshOfADeletedRow, "0 records"},
        {"RemoveOnRefresh off", kQuery, [](O& Op) { Op.SetRemoveOnRefresh(false); },
         RefreshOfADeletedRow, SNoRowChanged},
        {"DetailDelay default", kQuery, Default, DetailAfterAMove, "2, read at the move"},
        {"DetailDelay 60000", kQuery, [](O& Op) { Op.SetDetailDelay(60000); }, DetailAfterAMove,
         "2, read when used"},
        {"LocalMasterDetail default", kQuery, Default, DetailQueries, "123, 4 queries"},
        {"LocalMasterDetail on", kQuery, [](O& Op) { Op.SetLocalMasterDetail(true); },
         DetailQueries, "123, 1 queries"},
        {"FullRefresh default", kQuery, Default, RefreshedExpression, "30"},
        {"FullRefresh on", kQuery, [](O& Op) { Op.SetFullRefresh(true); }, RefreshedExpression,
         "33"},
        {"ReturnParams default", kQuery, Default, SalaryAfterTheTrigger, "10, stored 999"},
        {"ReturnParams on", kQuery, [](O& Op) { Op.SetReturnParams(true); },
         SalaryAfterTheTrigger, "999, stored 999"},
        {"ReturnParams on", kTable, [](O& Op) { Op.SetReturnParams(true); },
         SalaryAfterTheTrigger, "999, stored 999"},
        // Compression is not built in: it is refused before the statement is prepared.
        {"CompressBlobMode default", kQuery, Default, OpenWithBlobs(cbNone), "body"},
        {"CompressBlobMode cbClient", kQuery, Default, OpenWithBlobs(cbClient), Uncompressed},
        {"CompressBlobMode cbServer", kQuery, Default, OpenWithBlobs(cbServer), Uncompressed},
        {"CompressBlobMode cbClientServer", kQuery, Default, OpenWithBlobs(cbClientServer),
         Uncompressed},
        {"ExtendedFieldsInfo default", kQuery, Default, ComputedMarks, "optional read-only"},
        {"ExtendedFieldsInfo off", kQuery, [](O& Op) { Op.SetExtendedFieldsInfo(false); },
         ComputedMarks, "optional writable"},
        // Every field in the UPDATE leaves the computed column out, also where its field
        // may be written.
        {"UpdateAllFields on", kQuery,
         [](O& Op) {
             Op.SetUpdateAllFields(true);
             Op.SetSetFieldsReadOnly(false);
         },
         AllFieldsOfAComputedColumn,
         "UPDATE EMP SET ID = :ID, NAME = :NAME, SALARY = :SALARY, NOTE = :NOTE WHERE ID = "
         ":OLD_ID | 12"},
        // A cached change given back is calculated again.
        {"CacheCalcFields on", kQuery, [](O& Op) { Op.SetCacheCalcFields(true); },
         CalculatedAfterRevert, "14 10/20 14 10/20 "},
        // ---- The datasets' published properties ----
        {"AggregatesActive off", kQuery, Default, [](T&, D& S) { return SalarySum(S, false); },
         "null"},
        {"Aggregates SUM(SALARY)", kQuery, Default, [](T&, D& S) { return SalarySum(S, true); },
         "10"},
        {"UpdatingTable default", kQuery, Default,
         [](T&, D& S) {
             // The first column comes from a subquery over RDB$DATABASE, so the statement alone
             // does not settle which table a post should write. Without UpdatingTable the post is
             // refused, and PostName returns that message.
             SetText(S, "SELECT (SELECT 1 FROM RDB$DATABASE) AS X, ID, NAME FROM EMP");
             S.Open();
             return PostName(S);
         },
         SNoUpdatingTable},
        {"UpdatingTable EMP", kQuery, Default,
         [](T&, D& S) {
             SetText(S, "SELECT (SELECT 1 FROM RDB$DATABASE) AS X, ID, NAME FROM EMP");
             // Set between the new text and the open. The same statement as in the row above can
             // now be posted.
             S.SetUpdatingTable("EMP");
             S.Open();
             return PostName(S);
         },
         "uno"},
        {"KeyFields NAME", kQuery, Default,
         [](T& Test, D& S) {
             S.Close();
             // The key is NAME, so the edit changes SALARY instead; the statement then shows NAME
             // only in its WHERE part, compared with the old value.
             S.SetKeyFields("NAME");
             S.Open();
             Test.Monitor = test::MakeRecordingMonitor(Test.Lines);
             S.Edit();
             S.FieldByName("SALARY")->SetAsInteger(11);
             S.Post();
             return Test.LastExecuted("UPDATE");
         },
         "UPDATE EMP SET SALARY = :SALARY WHERE NAME = :OLD_NAME"},
        {"KeyGenerator G_EMP", kQuery, Default,
         [](T&, D& S) {
             // Each generator row restarts the sequence, since earlier rows have moved it on. The
             // keys expected below are counted from this value.
             JexDataSetOptionsTest::Db->Execute("ALTER SEQUENCE G_EMP RESTART WITH 10");
             S.SetKeyGenerator("G_EMP");
             return GeneratedKeys(S);
         },
         "post:11 post:12 "},
        {"GeneratorMode gmInsert", kQuery, Default,
         [](T&, D& S) {
             JexDataSetOptionsTest::Db->Execute("ALTER SEQUENCE G_EMP RESTART WITH 10");
             S.SetKeyGenerator("G_EMP");
             // Now the key is already in the field when the record is appended, and the first part
             // of each entry turns from post to insert.
             S.SetGeneratorMode(gmInsert);
             return GeneratedKeys(S);
         },
         "insert:11 insert:12 "},
        {"GeneratorStep 10", kQuery, Default,
         [](T&, D& S) {
             JexDataSetOptionsTest::Db->Execute("ALTER SEQUENCE G_EMP RESTART WITH 10");
             S.SetKeyGenerator("G_EMP");
             // The keys move by the step: 20 and 30 after a start at 10.
             S.SetGeneratorStep(10);
             return GeneratedKeys(S);
         },
         "post:20 post:30 "},
        {"DMLRefresh on", kQuery, Default,
         [](T& Test, D& S) {
             S.SetDMLRefresh(true);
             return SalaryAfterTheTrigger(Test, S);
         },
         "999, stored 999"},
        {"SQLInsert", kQuery, Default,
         [](T&, D& S) {
             // The custom statement writes a fixed name that differs from the field's value, so
             // the stored name tells which statement ran. SQLUpdate, SQLDelete and UpdateObject
             // are tested on the same principle.
             S.SetSQLInsert("INSERT INTO EMP (ID, NAME) VALUES (:ID, 'by SQLInsert')");
             return InsertRow(S);
         },
         "one,by SQLInsert"},
        {"SQLUpdate", kQuery, Default,
         [](T&, D& S) {
             S.SetSQLUpdate("UPDATE EMP SET NAME = 'by SQLUpdate' WHERE ID = :OLD_ID");
             return PostName(S);
         },
         "by SQLUpdate"},
        {"SQLDelete", kQuery, Default,
         [](T&, D& S) {
             // An UPDATE stands in place of the DELETE. The row is still there afterwards, with
             // the note 'kept', which no real delete could leave behind.
             S.SetSQLDelete("UPDATE EMP SET NOTE = 'kept' WHERE ID = :OLD_ID");
             S.Delete();
             return Stored("SELECT NOTE FROM EMP WHERE ID = 1");
         },
         "kept"},
        {"SQLRefresh", kQuery, Default,
         [](T&, D& S) {
             // The literal is returned under the column name NAME and so lands in that field of
             // the record. The stored name remains 'one'.
             S.SetSQLRefresh("SELECT ID, 'by SQLRefresh' AS NAME FROM EMP WHERE ID = :OLD_ID");
             S.RefreshRecord();
             return S.FieldByName("NAME")->AsString();
         },
         "by SQLRefresh"},
        {"SQLLock", kQuery, Default,
         [](T&, D& S) {
             S.SetLockMode(lmLockImmediate);
             // The condition ID < 0 can match no row, so the lock finds nothing and Edit raises.
             // The exception is caught by the loop of the test; "locked" would be seen only if the
             // custom statement had not been used.
             S.SetSQLLock("SELECT ID FROM EMP WHERE ID = :OLD_ID AND ID < 0 WITH LOCK");
             S.Edit();
             return String("locked");
         },
         "raised: " + String(SLockRowNotFound)},
        {"LockMode default", kQuery, Default,
         [](T& Test, D& S) {
             Test.Monitor = test::MakeRecordingMonitor(Test.Lines);
             S.Edit();
             S.Cancel();
             return std::to_string(Executed(Test, "WITH LOCK")) + " locks";
         },
         "0 locks"},
        {"LockMode lmLockImmediate", kQuery, Default,
         [](T& Test, D& S) {
             S.SetLockMode(lmLockImmediate);
             // Recording starts after the settings and before Edit, so the one lock counted is the
             // one the edit sent.
             Test.Monitor = test::MakeRecordingMonitor(Test.Lines);
             S.Edit();
             S.Cancel();
             return std::to_string(Executed(Test, "WITH LOCK")) + " locks";
         },
         "1 locks"},
        {"SQLRecCount", kQuery, Default,
         [](T& Test, D& S) {
             S.Options().SetQueryRecCount(true);
             // The value 42 is neither the 1 fetched row nor the 3 stored ones, so it can only
             // come from this statement.
             S.SetSQLRecCount("SELECT 42 FROM RDB$DATABASE");
             return CountOfThree(Test, S);
         },
         "42"},
        {"LocalUpdate on", kQuery, Default,
         [](T&, D& S) {
             S.SetLocalUpdate(true);
             // This local text hides the function Stored inside the case. It keeps the stored
             // name, still "one", while the field read next already shows "uno": the post changed
             // only the record in memory.
             const std::string Stored = PostName(S);
             return Stored + ", shown " + S.FieldByName("NAME")->AsString();
         },
         "one, shown uno"},
        {"DataTypeMap INTEGER as text", kQuery, Default,
         [](T& Test, D& S) {
             S.Close();
             // The rule has to be in place before the open, when the fields are made from the
             // column types.
             S.DataTypeMap().AddDBTypeRule(dbtInteger, ftString, false, "");
             S.Open();
             return SalaryType(Test, S);
         },
         "text 10"},
        {"Encryption NAME", kQuery, Default,
         [](T&, D& S) {
             S.Close();
             // NAME is a plain text column, and the open refuses it as a place for encrypted data.
             // The returned "opened" is therefore not reached.
             S.Encryption().SetFields("NAME");
             S.Open();
             return String("opened");
         },
         "raised: " + Format(SEncryptedFieldColumn, {"NAME"})},
        // The query's own statement meets no row: keys and rows come by key.
        {"SmartFetch default", kQuery, Default,
         [](T&, D& S) {
             Reopen(S);
             return Ids(S) + ", " + std::to_string(S.RowsFetched()) + " by the query";
         },
         "1, 1 by the query"},
        {"SmartFetch on", kQuery, Default,
         [](T&, D& S) {
             S.Close();
             // The same row is shown as in the case above, but the dataset's own statement has
             // fetched none.
             S.SmartFetch().SetEnabled(true);
             S.Open();
             return Ids(S) + ", " + std::to_string(S.RowsFetched()) + " by the query";
         },
         "1, 0 by the query"},
        {"Connection to no database", kQuery, Default,
         [](T&, D& S) {
             // The path names a database that was not created, so the open fails if the dataset
             // really uses this connection. Had it kept its former one, the open would succeed.
             auto Other = test::EmbeddedConnection(JexDataSetOptionsTest::Db->Path() + ".none");
             S.Close();
             S.SetConnection(Other.get());
             try {
                 S.Open();
             } catch (const EJexError&) {
                 // The other connection ends with this case while the dataset goes on, so the
                 // dataset is detached on both ways out.
                 S.SetConnection(nullptr);
                 return String("refused by that connection");
             }
             S.SetConnection(nullptr);
             return String("opened");
         },
         "refused by that connection"},
        {"ParamCheck default", kQuery, Default,
         [](T&, D& S) {
             SetText(S, "SELECT * FROM EMP WHERE ID = :ID");
             return std::to_string(S.Params().Count()) + " params";
         },
         "1 params"},
        {"ParamCheck off", kQuery, Default,
         [](T&, D& S) {
             // Must come before the text, since the parameters are collected when the text is set.
             // The statement is not opened here, so :ID left in the text does no harm.
             S.SetParamCheck(false);
             SetText(S, "SELECT * FROM EMP WHERE ID = :ID");
             return std::to_string(S.Params().Count()) + " params";
         },
         "0 params"},
        {"Transaction", kQuery, Default,
         [](T& Test, D& S) {
             auto Tr = MakeComponent<TJexTransaction>();
             Tr->SetDefaultConnection(Test.Connection.get());
             S.Close();
             S.SetTransaction(Tr.get());
             S.Open();
             // Asked while the dataset is open, when the transaction it reads in has to be active.
             // Afterwards the dataset is closed and detached, because the transaction object ends
             // with this case.
             const bool Own = Tr->GetActive();
             S.Close();
             S.SetTransaction(nullptr);
             return String(Own ? "its own transaction" : "the default one");
         },
         "its own transaction"},
        {"UpdateTransaction", kQuery, Default,
         [](T& Test, D& S) {
             auto Tr = MakeComponent<TJexTransaction>();
             Tr->SetDefaultConnection(Test.Connection.get());
             int32_t Commits = 0;
             // Counts the commits of the separate transaction. The one commit shows that the post
             // ran there, and the name read through the other attachment shows that it was made
             // permanent.
             Tr->OnCommit = [&Commits](TObject*) { ++Commits; };
             S.SetUpdateTransaction(Tr.get());
             const std::string Stored = PostName(S);
             S.SetUpdateTransaction(nullptr);
             return Stored + ", " + std::to_string(Commits) + " commits";
         },
         "uno, 1 commits"},
        {"SQL", kQuery, Default,
         [](T&, D& S) {
             SetText(S, "SELECT * FROM EMP WHERE ID < 0");
             S.Open();
             return std::to_string(S.RecordCount()) + " rows";
         },
         "0 rows"},
        {"MasterSource", kQuery, Default, DetailQueries, "123, 4 queries"},
        {"MasterFields ID", kQuery, Default, DetailQueries, "123, 4 queries"},
        {"DetailFields ID", kQuery, Default, DetailQueries, "123, 4 queries"},
        {"Debug on", kQuery, Default,
         [](T&, D& S) {
             std::string Shown;
             SetSQLDebugOutput([&Shown](TObject*, const String& Text) {
                 // Only the first text is kept, and of that only the word before the colon. The
                 // first thing a reopened query reports is its prepare.
                 if (Shown.empty()) Shown = Text.substr(0, Text.find(':'));
             });
             S.SetDebug(true);
             Reopen(S);
             // The output function is not tied to the dataset and refers to a local text, so it is
             // removed before the case returns.
             SetSQLDebugOutput({});
             return Shown;
         },
         "Prepare"},
        {"Macros", kQuery, Default,
         [](T&, D& S) {
             SetText(S, "SELECT * FROM &TAB");
             // The macro's value completes the table name, so it is given before the statement is
             // opened.
             S.Macros().MacroByName("TAB")->SetValue("EMP");
             S.Open();
             return Ids(S);
         },
         "1"},
        {"Params", kQuery, Default,
         [](T&, D& S) {
             AddRows(2);
             SetText(S, "SELECT * FROM EMP WHERE ID = :ID");
             // Row 2 is asked for and not row 1, which the unfiltered query would also list first.
             S.ParamByName("ID")->SetAsInteger(2);
             S.Open();
             return Ids(S);
         },
         "2"},
        {"FetchRows default", kQuery, Default,
         [](T&, D& S) {
             AddRows(3);
             Reopen(S);
             return std::to_string(S.RowsFetched()) + " fetched";
         },
         "3 fetched"},
        {"FetchRows 1", kQuery, Default,
         [](T&, D& S) {
             AddRows(3);
             S.Close();
             // Compared with the row above, only the fetch size differs: the open stops after 1 of
             // the 3 rows, while by default all 3 arrive at once.
             S.SetFetchRows(1);
             S.Open();
             return std::to_string(S.RowsFetched()) + " fetched";
         },
         "1 fetched"},
        {"FetchAll on", kQuery, Default,
         [](T&, D& S) {
             AddRows(3);
             S.Close();
             S.SetFetchRows(1);
             // Overrides the fetch size of 1 set just before, so all three rows are there right
             // after the open.
             S.SetFetchAll(true);
             S.Open();
             return std::to_string(S.RowsFetched()) + " fetched";
         },
         "3 fetched"},
        {"ReadOnly on", kQuery, Default,
         [](T&, D& S) {
             S.Close();
             S.SetReadOnly(true);
             S.Open();
             return std::string(S.CanModify() ? "can modify" : "cannot modify");
         },
         "cannot modify"},
        {"UniDirectional on", kQuery, Default,
         [](T&, D& S) {
             AddRows(2);
             S.Close();
             S.SetUniDirectional(true);
             S.Open();
             // Moving forward is allowed. The exception must come from the step back, and its
             // message names that step.
             S.Next();
             S.Prior();
             return String("moved back");
         },
         "raised: " + String(SUniDirectionalPrior)},
        {"CachedUpdates on", kQuery, Default,
         [](T&, D& S) {
             S.SetCachedUpdates(true);
             // PostName reads the table, so "one" here means the post has not reached the server.
             // Only ApplyUpdates writes the new name.
             const std::string Before = PostName(S);
             S.ApplyUpdates();
             return Before + ", applied " + Stored("SELECT NAME FROM EMP WHERE ID = 1");
         },
         "one, applied uno"},
        {"AutoCommit default", kQuery, Default, [](T&, D& S) { return PostName(S); }, "uno"},
        {"AutoCommit off", kQuery, Default,
         [](T&, D& S) {
             // The post does reach the server but stays in an open transaction, and the second
             // attachment still reads the old name. TearDown drops the connection, which ends that
             // transaction before the next SetUp writes the same row.
             S.SetAutoCommit(false);
             return PostName(S);
         },
         "one"},
        {"FilterSQL ID > 1", kQuery, Default,
         [](T&, D& S) {
             AddRows(3);
             // The dataset was opened when EMP had one row, and the case does not reopen it.
             // Seeing 2 and 3 therefore means that the new condition was applied by the server.
             S.SetFilterSQL("ID > 1");
             return Ids(S);
         },
         "2,3"},
        {"RefreshOptions roAfterUpdate", kQuery, Default,
         [](T& Test, D& S) {
             S.SetRefreshOptions(roAfterUpdate);
             return SalaryAfterTheTrigger(Test, S);
         },
         "999, stored 999"},
        {"Options", kQuery, Default,
         [](T& Test, D& S) {
             auto Other = MakeComponent<TJexQuery>();
             Other->Options().SetFieldsAsString(true);
             S.Close();
             // Options are handed over as a whole while the dataset is closed, so the fields made
             // by the next open follow them.
             S.SetOptions(Other->Options());
             S.Open();
             return SalaryType(Test, S);
         },
         "text 10"},
        {"Constraints SALARY > 100", kQuery, Default,
         [](T&, D& S) {
             TCheckConstraint* Check = S.Constraints().Add();
             // The salary is 10 and the edit does not touch it, yet the post is refused: the
             // condition is checked for the whole record, not for the changed field.
             Check->SetCustomConstraint("SALARY > 100");
             Check->SetErrorMessage("too low");
             return PostName(S);
         },
         "too low"},
        {"LocalConstraints off", kQuery, Default,
         [](T&, D& S) {
             TCheckConstraint* Check = S.Constraints().Add();
             Check->SetCustomConstraint("SALARY > 100");
             Check->SetErrorMessage("too low");
             // The same constraint stays in the list but is no longer checked on the client, and
             // the post goes through.
             S.SetLocalConstraints(false);
             return PostName(S);
         },
         "uno"},
        {"UpdateObject", kQuery, Default,
         [](T&, D& S) {
             auto Update = MakeComponent<TJexUpdateSQL>();
             Update->SetModifySQL("UPDATE EMP SET NAME = 'by UpdateObject' WHERE ID = :OLD_ID");
             S.SetUpdateObject(Update.get());
             const std::string Result = PostName(S);
             // The update object is local to the case, so it is detached before it goes.
             S.SetUpdateObject(nullptr);
             return Result;
         },
         "by UpdateObject"},
        {"Active off", kQuery, Default,
         [](T&, D& S) {
             S.SetActive(false);
             return std::string(S.Active() ? "open" : "closed");
         },
         "closed"},
        {"AutoCalcFields default", kQuery, Default,
         [](T&, D& S) { return std::to_string(CalculationsOfAnEdit(S)) + " calculations"; },
         "1 calculations"},
        {"AutoCalcFields off", kQuery, Default,
         [](T&, D& S) {
             S.SetAutoCalcFields(false);
             return std::to_string(CalculationsOfAnEdit(S)) + " calculations";
         },
         "0 calculations"},
        {"Filtered off", kQuery, Default,
         [](T&, D& S) {
             // The filter text alone has no effect. It would not match 'one', so the one row still
             // counted shows that Filtered decides.
             S.SetFilter("NAME = 'ONE'");
             return std::to_string(S.RecordCount()) + " rows";
         },
         "1 rows"},
        {"Filter NAME = 'ONE'", kQuery, Default,
         [](T&, D& S) {
             S.SetFilter("NAME = 'ONE'");
             S.SetFiltered(true);
             return std::to_string(S.RecordCount()) + " rows";
         },
         "0 rows"},
        {"FilterOptions foCaseInsensitive", kQuery, Default,
         [](T&, D& S) {
             S.SetFilter("NAME = 'ONE'");
             // With this option 'ONE' matches 'one', and the row dropped by the case above is
             // kept.
             S.SetFilterOptions(foCaseInsensitive);
             S.SetFiltered(true);
             return std::to_string(S.RecordCount()) + " rows";
         },
         "1 rows"},
        {"IndexFieldNames ID DESC", kQuery, Default,
         [](T&, D& S) {
             AddRows(3);
             // The new rows have to be read into the dataset first, since this order is applied to
             // the records it holds.
             S.Refresh();
             S.SetIndexFieldNames("ID DESC");
             return Ids(S);
         },
         "3,2,1"},
        // Kept for the forms that set them (see the README): what decides instead.
        {"ObjectView on an open dataset", kDocs, Default,
         [](T&, D& S) {
             // The loop has already opened the dataset, and this property may be changed only
             // while it is closed.
             S.SetObjectView(true);
             return String("set");
         },
         "raised: " + String(SDataSetOpen)},
        {"FieldOptions kept for forms", kQuery, Default,
         [](T&, D& S) { return std::to_string(S.FieldCount()) + " default fields"; },
         "5 default fields"},
        {"CheckMode cmNone kept for forms: StrictUpdate decides", kQuery, Default,
         [](T& Test, D& S) {
             // The mode asks for no check, but StrictUpdate is still on, and so the post of the
             // missing row is refused all the same.
             static_cast<TJexQuery&>(S).SetCheckMode(cmNone);
             return PostOfADeletedRow(Test, S);
         },
         SNoRowChanged},
        {"TableName EMP", kTable, Default, [](T&, D& S) { return Ids(S); }, "1"},
        {"OrderFields ID DESC", kTable, Default,
         [](T&, D& S) {
             AddRows(3);
             // No refresh is needed here, unlike with IndexFieldNames: a table's order is part of
             // its statement, so the rows are read again and the new ones appear.
             static_cast<TJexTable&>(S).SetOrderFields("ID DESC");
             return Ids(S);
         },
         "3,2,1"},
        {"StoredProcName EMP_ROWS", kProc, Default, [](T&, D& S) { return Ids(S); }, "1"},
    };
    for (const TEventCase& Event : EventCases())
        Cases.push_back({Event.Name, kQuery, Default,
                         [&Event](T&, D& S) {
                             // The second row gives Last somewhere to go, which the scroll events
                             // need. The refresh is done before the handler is installed and so is
                             // not mistaken for the event.
                             AddRows(2);
                             S.Refresh();
                             return Fires(S, Event.Set, Event.Action);
                         },
                         "called"});
    // Indexed by TKind, so the texts must stay in the order of its values.
    const char* Kinds[] = {"query", "alias query", "table", "procedure", "query of DOCS"};
    for (const TOptionCase& C : Cases) {
        // Adds the row's name and its kind of dataset to a failure message, since all rows share
        // one comparison.
        SCOPED_TRACE(std::string(C.Option) + " on a " + Kinds[C.Kind]);
        // The test framework runs SetUp once for each test, not for each row. Calling it here
        // gives every row the same starting data, whatever the row before has written.
        SetUp();
        TComponentPtr<TCustomJexDataSet> DataSet = Make(C.Kind);
        C.Set(DataSet->Options());
        // Stands outside the try block, so an option that prevents the first open ends the whole
        // test and not just its row. A refusal at open is therefore tested by observers that
        // reopen the dataset.
        DataSet->Open();
        std::string Seen;
        try {
            Seen = C.Observe(*this, *DataSet);
        } catch (const Exception& E) {
            // Puts a prefix before the message, so that an exception cannot pass for a normal
            // result with the same text.
            Seen = "raised: " + E.Message();
        }
        // A mismatch is recorded and the loop goes on, so one run shows all the rows that fail.
        EXPECT_EQ(Seen, C.Expected);
        // The dataset is released before TearDown drops the connection it refers to.
        DataSet.reset();
        TearDown();
    }
    // No published option or dataset property is left without its rows.
    RegisterJexClassInfo();
    for (const char* Class : {"TJexDataSetOptions", "TJexQuery", "TJexTable", "TJexStoredProc"}) {
        const TClassInfo* Info = FindClassInfo(Class);
        // Ends the test if the class is not registered, because the pointer is used in the loop
        // below.
        ASSERT_NE(Info, nullptr) << Class;
        for (const TPublishedProp& Prop : Info->Published) {
            const auto Named = [&Prop](const TOptionCase& C) {
                const std::string Name = C.Option;
                // Compares whole names: "Filter NAME = 'ONE'" covers Filter but not Filtered. An
                // entry without a blank, such as an event's, is taken as it is. The check does not
                // tell the four classes apart, so one row covers a property that several of them
                // publish.
                return Name.substr(0, Name.find(' ')) == Prop.Name;
            };
            EXPECT_TRUE(std::any_of(Cases.begin(), Cases.end(), Named))
                << Class << "." << Prop.Name;
        }
    }
}

// A table's origin is its TableName and the field's name; without a TableName, the
// field's name alone.
TEST_F(JexDataSetOptionsTest, TableOriginsComeFromTheTableName) {
    // The empty name is the second case, in which no prefix and no dot may appear.
    for (const char* TableName : {"EMP", ""}) {
        auto Table = MakeComponent<TJexTable>();
        Table->SetTableName(TableName);
        Table->Options().SetFieldOrigins(foTableAndField);
        auto Salary = MakeComponent<TIntegerField>();
        Salary->SetFieldName("SALARY");
        // Left as constructed and given no names. The origin can then come only from the table's
        // TableName and the field's own name.
        TZrFieldDesc Desc;
        // The service is called directly, so the test needs neither a connection for the table nor
        // an open dataset.
        Table->DataSetService().SetFieldOrigin(*Salary, Desc);
        EXPECT_EQ(Salary->Origin(), *TableName != 0 ? "EMP.SALARY" : "SALARY");
    }
}

} // namespace
} // namespace zemfa
