// ctest-labels: embedded
// The dataset side on the embedded engine: update objects whose statements replace the
// generated ones, the metadata component over the system tables, and fields stored
// encrypted through a dataset.
#include "components/JexUpdateSQL.h"

#include "components/Jex.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <type_traits>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Work goes through Connection and Query, while the checks ask the server through Db. A test that
// wants its changes seen by Audit or Rows therefore commits the default transaction first.
class JexUpdateSQLTest : public ::testing::Test {
protected:
    // Runs once for a suite, so the tables survive from test to test and only their rows are
    // renewed. The derived fixtures hide this method with one of their own and call it by name
    // before they add tables.
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("updsql.fdb");
        Db->Execute("CREATE TABLE E (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Db->Execute("CREATE TABLE AUDIT (WHAT VARCHAR(40))");
    }
    static void TearDownTestSuite() {
        // Db is one static pointer for this fixture and those derived from it, so each suite has
        // to give up its database before the next one creates a file of the same name.
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        // Clearing happens before a test and not after it, so rows committed by an earlier test,
        // even one that failed half way, are gone. Without it the insert of ID 1 would break the
        // primary key on the second test.
        Db->Execute("DELETE FROM E");
        Db->Execute("DELETE FROM AUDIT");
        Db->Execute("INSERT INTO E VALUES (1, 'one')");
        Db->Execute("INSERT INTO E VALUES (2, 'two')");
        Connection = Connect();
        Query = test::QueryOn(*Connection);
    }
    void TearDown() override {
        // The query was built on the connection, so it goes first.
        Query.reset();
        Connection.reset();
    }
    // Gives a further connection to the same file; the encryption tests use one as a reader that
    // shares nothing with the writer but the database.
    static TComponentPtr<TJexConnection> Connect() {
        auto C = test::EmbeddedConnection(Db->Path(), "UTF8");
        return C;
    }
    // An absent value becomes the text "<null>", so a comparison fails with a readable difference
    // and Expected can tell an empty list from a list with text.
    static std::string Value(const std::string& Sql) {
        return Db->QueryValue(Sql).value_or("<null>");
    }
    // The inner SELECT sorts the texts, so the result shows which statements ran but not in what
    // order. With an empty table LIST gives NULL, which arrives as "<null>".
    static std::string Audit() {
        return Value("SELECT LIST(WHAT, ',') FROM (SELECT WHAT FROM AUDIT ORDER BY WHAT)");
    }
    // Gives E as one text, such as "1=one,2=two". A row whose NAME is NULL would drop out, since
    // concatenation with NULL is NULL and LIST passes over NULLs.
    static std::string Rows() {
        return Value("SELECT LIST(ID || '=' || NAME, ',') FROM (SELECT * FROM E ORDER BY ID)");
    }

    static EmbeddedDatabase* Db;
    // Declared before Query, so that the members are also destroyed in the right order, the query
    // first.
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
};

EmbeddedDatabase* JexUpdateSQLTest::Db = nullptr;

// Posts and deletes of a dataset run the update object's texts, here writing to a
// second table only, so the table the rows came from stays as it was.
TEST_F(JexUpdateSQLTest, TheUpdateObjectsStatementsReplaceTheGeneratedOnes) {
    auto Update = MakeComponent<TJexUpdateSQL>();
    // A plain :ID or :NAME takes the value after the change, :OLD_ID the one before it. The texts
    // carry both so that the audit shows which values reached each statement.
    Update->SetInsertSQL("INSERT INTO AUDIT VALUES ('insert ' || :ID || ' ' || :NAME)");
    Update->SetModifySQL("INSERT INTO AUDIT VALUES ('modify ' || :OLD_ID || ' ' || :NAME)");
    Update->SetDeleteSQL("INSERT INTO AUDIT VALUES ('delete ' || :OLD_ID)");
    Query->SetUpdateObject(Update.get());
    // Setting the link from the dataset's side also sets the object's side.
    EXPECT_EQ(Update->DataSet(), Query.get());
    Query->SetText("SELECT ID, NAME FROM E ORDER BY ID");
    Query->Open();
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("uno");
    Query->Post();
    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(3);
    Query->FieldByName("NAME")->SetAsString("drei");
    Query->Post();
    // The append left the new record current; this goes back to ID 1, which the dataset now shows
    // as "uno" although its row in E was not touched.
    Query->First();
    Query->Delete();
    Connection->DefaultTransaction()->Commit();
    // Sorted by text: "delete 1" ran last but comes first, "insert 3 drei" follows, and "modify 1
    // uno" has the old ID with the new name.
    EXPECT_EQ(Audit(), "delete 1,insert 3 drei,modify 1 uno");
    EXPECT_EQ(Rows(), "1=one,2=two");
    // The statements live in the library's SQL commands.
    for (TStatementType Kind :
         {TStatementType::stInsert, TStatementType::stUpdate, TStatementType::stDelete})
        EXPECT_NE(dynamic_cast<TJexSQL*>(Update->GetSQLComponent(Kind)), nullptr);
    // No lock statement was set, so there is no command to hand out for that kind, unlike the
    // three kinds checked in the loop.
    EXPECT_EQ(Update->GetSQLComponent(TStatementType::stLock), nullptr);
}

// What the update object leaves empty is generated; the dataset's own text wins over
// the update object's, and a command given for a kind wins over its text.
TEST_F(JexUpdateSQLTest, OwnTextsAndGivenCommandsWinAndEmptyKindsAreGenerated) {
    auto Update = MakeComponent<TJexUpdateSQL>();
    // Neither of these two texts may show up in AUDIT: the dataset's own update text displaces the
    // first, the command object given below displaces the second.
    Update->SetModifySQL("INSERT INTO AUDIT VALUES ('object modify')");
    Update->SetDeleteSQL("INSERT INTO AUDIT VALUES ('object delete')");
    auto Delete = MakeComponent<TJexSQL>();
    Delete->SetText("INSERT INTO AUDIT VALUES ('command delete ' || :OLD_ID)");
    // The command stays owned by the test. It takes :OLD_ID from the dataset just as a text of the
    // update object does.
    Update->SetDeleteObject(Delete.get());
    Query->SetUpdateObject(Update.get());
    // The prefix 'own ' marks the row as written by this statement; a generated update would have
    // stored a plain "x".
    Query->SetSQLUpdate("UPDATE E SET NAME = 'own ' || :NAME WHERE ID = :OLD_ID");
    Query->SetText("SELECT ID, NAME FROM E ORDER BY ID");
    Query->Open();
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("x");
    Query->Post();
    Query->Append();
    // Neither the dataset nor the update object has an insert text, so this record goes to E
    // through a generated INSERT.
    Query->FieldByName("ID")->SetAsInteger(5);
    Query->FieldByName("NAME")->SetAsString("five");
    Query->Post();
    // From the appended record back to ID 1 and on to ID 2, the record to delete.
    Query->First();
    Query->Next();
    Query->Delete();
    Connection->DefaultTransaction()->Commit();
    // Row 1 has the prefix of the dataset's own update, row 5 came from the generated insert, and
    // row 2 is still there because its delete wrote to AUDIT instead.
    EXPECT_EQ(Rows(), "1=own x,2=two,5=five");
    EXPECT_EQ(Audit(), "command delete 2");
}

// An update that changes no row counts as a failure of the post. The error leaves the dataset in
// its edit state, so the user's input is kept until it is posted again or cancelled.
TEST_F(JexUpdateSQLTest, AStatementThatMeetsNoRowRaisesAndTheRecordStays) {
    auto Update = MakeComponent<TJexUpdateSQL>();
    // No row has ID -1, so the statement runs without a server error and affects nothing; the
    // exception has to come from the check of the affected rows.
    Update->SetModifySQL("UPDATE E SET NAME = :NAME WHERE ID = -1");
    Query->SetUpdateObject(Update.get());
    Query->SetText("SELECT ID, NAME FROM E ORDER BY ID");
    Query->Open();
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("lost");
    EXPECT_THROW(Query->Post(), EDatabaseError);
    EXPECT_EQ(Query->State(), dsEdit);
    // Cancel drops "lost" and brings back the value the record had before Edit.
    Query->Cancel();
    EXPECT_EQ(Query->FieldByName("NAME")->AsString(), "one");
}

TEST_F(JexUpdateSQLTest, AnUpdateObjectServesOneDatasetAndForgetsOneThatGoes) {
    auto Update = MakeComponent<TJexUpdateSQL>();
    auto Other = MakeComponent<TJexQuery>();
    Query->SetUpdateObject(Update.get());
    // The link is made from the object's side this time. As the object serves one dataset, it
    // leaves Query, whose pointer has to become null rather than stay behind.
    Update->SetDataSet(Other.get());
    EXPECT_EQ(Query->UpdateObject(), nullptr);
    EXPECT_EQ(Other->UpdateObject(), Update.get());
    // The dataset is destroyed while linked; the object must forget it, or its pointer would
    // dangle.
    Other.reset();
    EXPECT_EQ(Update->DataSet(), nullptr);
    Query->SetUpdateObject(Update.get());
    // The library's update object serves the library's datasets.
    auto Base = MakeComponent<TCustomKyDataSet>();
    // A refused link must also leave the existing one alone, which the next check confirms.
    EXPECT_THROW(Base->SetUpdateObject(Update.get()), EDatabaseError);
    EXPECT_EQ(Update->DataSet(), Query.get());
    // The same rule in the other direction: the object goes first and the dataset's pointer is
    // cleared.
    Update.reset();
    EXPECT_EQ(Query->UpdateObject(), nullptr);
    // Kinds other than the five hold nothing.
    auto Probe = MakeComponent<TJexUpdateSQL>();
    EXPECT_THROW(Probe->SetSQL(TStatementType::stQuery, "SELECT 1 FROM RDB$DATABASE"),
                 EDatabaseError);
}

// ---- Metadata ----

class JexMetaDataTest : public JexUpdateSQLTest {
protected:
    static void SetUpTestSuite() {
        // The base goes first because it creates Db and table E, which the foreign key of MT
        // refers to.
        JexUpdateSQLTest::SetUpTestSuite();
        // The order counts: MT has to exist before its index and its view. MT brings a primary
        // key, a unique, a foreign and a check constraint at once, so the index and constraint
        // kinds have more than one row to report.
        for (const char* Sql :
             {"CREATE TABLE MT (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(8) UNIQUE, "
              "E_ID INTEGER REFERENCES E (ID), AMOUNT NUMERIC(9, 2) CHECK (AMOUNT > 0))",
              "CREATE DESCENDING INDEX MT_AMOUNT ON MT (AMOUNT, CODE)",
              "CREATE VIEW MV AS SELECT ID, CODE FROM MT",
              "CREATE PROCEDURE MP (A INTEGER, B VARCHAR(5)) RETURNS (C INTEGER) AS BEGIN "
              "C = A; SUSPEND; END",
              "CREATE ROLE MROLE", "CREATE SEQUENCE MGEN"})
            Db->Execute(Sql);
    }
    // The rows of a kind as "value|value" texts of the named fields, sorted.
    std::vector<String> Rows(const String& Kind, const String& Restrictions,
                             const std::vector<const char*>& Fields) {
        // The component is reused from case to case, so it is closed before its kind and
        // restrictions change. It is left open at the end, which the transaction test makes use
        // of.
        Meta->Close();
        Meta->SetMetaDataKind(Kind);
        // Restrictions are a list of NAME=value lines; an empty text asks for the kind without
        // any.
        Meta->Restrictions().SetText(Restrictions);
        Meta->Open();
        std::vector<String> Result;
        for (; !Meta->Eof(); Meta->Next()) {
            String Row;
            for (const char* Name : Fields)
                Row += (Row.empty() ? "" : "|") + Meta->FieldByName(Name)->AsString();
            Result.push_back(Row);
        }
        // Both sides are sorted, here and in Expected, so a comparison does not depend on the
        // order in which either source delivers its rows.
        std::sort(Result.begin(), Result.end());
        return Result;
    }
    // The rows a query of the system tables gives, one text per row, sorted.
    static std::vector<String> Expected(const String& Select) {
        // The whole result is fetched as one comma-separated text, so Select must name its column
        // X and no value may contain a comma.
        const std::string List = Value("SELECT LIST(X, ',') FROM (" + Select + ")");
        std::vector<String> Result;
        if (List == "<null>") return Result;
        size_t Start = 0;
        // For "a,b" the first pass stores "a" and moves Start to 2; the next search finds no
        // comma, and the rest, "b", is added after the loop. A single value skips the loop
        // altogether.
        for (size_t End; (End = List.find(',', Start)) != std::string::npos; Start = End + 1)
            Result.push_back(List.substr(Start, End - Start));
        Result.push_back(List.substr(Start));
        std::sort(Result.begin(), Result.end());
        return Result;
    }
    // The base creates the connection that Meta is attached to, so it has to run first; TearDown
    // goes the opposite way.
    void SetUp() override {
        JexUpdateSQLTest::SetUp();
        Meta = MakeComponent<TJexMetaData>();
        Meta->SetConnection(Connection.get());
    }
    void TearDown() override {
        Meta.reset();
        JexUpdateSQLTest::TearDown();
    }

    TComponentPtr<TJexMetaData> Meta;
};

// Fields and the parts of X must stand in the same order, since both sides are compared as texts
// joined by "|".
struct TMetaCase {
    const char* Kind;
    const char* Restrictions;
    std::vector<const char*> Fields;
    const char* SystemRows; // a SELECT of one column X
};

TEST_F(JexMetaDataTest, EveryKindAnswersWhatTheSystemTablesHold) {
    // System names are blank-padded, hence the TRIMs. A NULL part would make the whole text NULL
    // and LIST would lose the row, hence COALESCE for the unique flag and the index name. A
    // nullable column has no null flag: the comparison with 1 is then unknown and IIF gives 1, as
    // for CODE, while the NOT NULL column ID gives 0.
    const TMetaCase Cases[] = {
        {"Tables",
         "TABLE_NAME=MT",
         {"TABLE_NAME", "TABLE_TYPE"},
         "SELECT TRIM(RDB$RELATION_NAME) || '|TABLE' X FROM RDB$RELATIONS WHERE "
         "RDB$RELATION_NAME = 'MT'"},
        {"Tables",
         "TABLE_TYPE=VIEW",
         {"TABLE_NAME", "TABLE_TYPE"},
         "SELECT TRIM(RDB$RELATION_NAME) || '|VIEW' X FROM RDB$RELATIONS WHERE RDB$VIEW_BLR "
         "IS NOT NULL AND RDB$SYSTEM_FLAG = 0"},
        {"Columns",
         "TABLE_NAME=MT",
         {"COLUMN_NAME", "POSITION", "DATA_TYPE", "DATA_SCALE", "NULLABLE"},
         "SELECT TRIM(RF.RDB$FIELD_NAME) || '|' || RF.RDB$FIELD_POSITION || '|' || "
         "F.RDB$FIELD_TYPE || '|' || F.RDB$FIELD_SCALE || '|' || IIF(RF.RDB$NULL_FLAG = 1, 0, "
         "1) X FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
         "RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = 'MT'"},
        {"Procedures",
         "PROCEDURE_NAME=MP",
         {"PROCEDURE_NAME", "IN_PARAMETERS", "OUT_PARAMETERS"},
         "SELECT TRIM(RDB$PROCEDURE_NAME) || '|' || RDB$PROCEDURE_INPUTS || '|' || "
         "RDB$PROCEDURE_OUTPUTS X FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'MP'"},
        {"ProcedureParameters",
         "PROCEDURE_NAME=MP",
         {"PARAMETER_NAME", "POSITION", "DIRECTION"},
         "SELECT TRIM(RDB$PARAMETER_NAME) || '|' || RDB$PARAMETER_NUMBER || '|' || "
         "TRIM(IIF(RDB$PARAMETER_TYPE = 0, 'IN', 'OUT')) X FROM RDB$PROCEDURE_PARAMETERS WHERE "
         "RDB$PROCEDURE_NAME = 'MP'"},
        {"Indexes",
         "TABLE_NAME=MT",
         {"INDEX_NAME", "UNIQUE", "SORT_ORDER"},
         "SELECT TRIM(RDB$INDEX_NAME) || '|' || COALESCE(RDB$UNIQUE_FLAG, 0) || '|' || "
         "TRIM(IIF(RDB$INDEX_TYPE = 1, 'DESC', 'ASC')) X FROM RDB$INDICES WHERE RDB$RELATION_NAME "
         "= "
         "'MT'"},
        {"IndexColumns",
         "TABLE_NAME=MT",
         {"INDEX_NAME", "COLUMN_NAME", "COLUMN_POSITION"},
         "SELECT TRIM(S.RDB$INDEX_NAME) || '|' || TRIM(S.RDB$FIELD_NAME) || '|' || "
         "S.RDB$FIELD_POSITION X FROM RDB$INDEX_SEGMENTS S JOIN RDB$INDICES I ON "
         "I.RDB$INDEX_NAME = S.RDB$INDEX_NAME WHERE I.RDB$RELATION_NAME = 'MT'"},
        {"Constraints",
         "TABLE_NAME=MT",
         {"CONSTRAINT_NAME", "CONSTRAINT_TYPE", "INDEX_NAME"},
         "SELECT TRIM(RDB$CONSTRAINT_NAME) || '|' || IIF(RDB$CONSTRAINT_TYPE IN ('NOT NULL', "
         "'CHECK'), 'CHECK', TRIM(RDB$CONSTRAINT_TYPE)) || '|' || COALESCE(TRIM(RDB$INDEX_NAME), "
         "'') X FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'MT'"},
        {"ConstraintColumns",
         "TABLE_NAME=MT",
         {"CONSTRAINT_NAME", "COLUMN_NAME"},
         "SELECT TRIM(C.RDB$CONSTRAINT_NAME) || '|' || TRIM(S.RDB$FIELD_NAME) X FROM "
         "RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = "
         "C.RDB$INDEX_NAME WHERE C.RDB$RELATION_NAME = 'MT'"},
        {"Roles",
         "ROLE_NAME=MROLE",
         {"ROLE_NAME"},
         "SELECT TRIM(RDB$ROLE_NAME) X FROM RDB$ROLES WHERE RDB$ROLE_NAME = 'MROLE'"},
        {"Generators",
         "SCOPE=LOCAL",
         {"GENERATOR_NAME"},
         "SELECT TRIM(RDB$GENERATOR_NAME) X FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0"},
    };
    for (const TMetaCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Kind) + " " + Case.Restrictions);
        const std::vector<String> Found = Rows(Case.Kind, Case.Restrictions, Case.Fields);
        // Two empty lists would compare equal, so a case that finds nothing on either side has to
        // fail here.
        EXPECT_FALSE(Found.empty());
        EXPECT_EQ(Found, Expected(Case.SystemRows));
    }
    // The kinds themselves, and the restrictions a kind takes.
    const std::vector<String> Kinds = Rows("MetaDataKinds", "", {"METADATA_NAME"});
    // Tests for presence, not for equality, so the component may list further kinds without
    // breaking this.
    for (const char* Kind :
         {"MetaDataKinds", "Restrictions", "Tables", "Columns", "Procedures", "ProcedureParameters",
          "Indexes", "IndexColumns", "Constraints", "ConstraintColumns", "Roles", "Generators"})
        EXPECT_TRUE(std::find(Kinds.begin(), Kinds.end(), Kind) != Kinds.end()) << Kind;
    EXPECT_EQ(Rows("Restrictions", "METADATA_NAME=Columns", {"RESTRICTION_NAME"}),
              (std::vector<String>{"COLUMN_NAME", "TABLE_NAME"}));
}

TEST_F(JexMetaDataTest, TheDefaultTransactionServesAndAnotherOneClosesTheComponent) {
    // The connection makes one of the library's kind, in its default transaction.
    TComponentPtr<TKyMetaData> Made = Connection->CreateMetaData();
    ASSERT_NE(dynamic_cast<TJexMetaData*>(Made.get()), nullptr);
    EXPECT_EQ(Made->GetConnection(), Connection.get());
    EXPECT_EQ(Made->GetTransaction(), Connection->DefaultTransaction());
    // Meta was given a connection and no transaction, and falls back to the connection's default
    // one.
    EXPECT_EQ(Meta->Transaction(), Connection->DefaultTransaction());
    Meta->SetMetaDataKind("Roles");
    Meta->Open();
    // Setting the transaction it already works in is no change, so the open result stays; a
    // different one, as below, closes it.
    Meta->SetTransaction(Connection->DefaultTransaction());
    EXPECT_TRUE(Meta->Active());
    auto Other = MakeComponent<TJexTransaction>();
    Other->SetDefaultConnection(Connection.get());
    Meta->SetTransaction(Other.get());
    EXPECT_FALSE(Meta->Active());
    // The component is usable at once in the new transaction, which the test has not started
    // itself.
    Meta->Open();
    EXPECT_TRUE(Meta->Active());
    // Metadata is read only; a kind the server has not gives a clear error.
    EXPECT_THROW(Meta->Edit(), EDatabaseError);
    Meta->Close();
    Meta->SetMetaDataKind("Nonsense");
    EXPECT_THROW(Meta->Open(), Exception);
    EXPECT_FALSE(Meta->Active());
    // A failed open must not spoil the component: with a valid kind it opens again.
    Meta->SetMetaDataKind("Generators");
    Meta->Open();
    EXPECT_TRUE(Meta->Active());
    // The rows outlive the attachment they came from.
    Connection->Disconnect();
    // The attachment is gone, so this value can only come from rows already held in memory.
    EXPECT_EQ(Meta->FieldByName("GENERATOR_NAME")->AsString(), "MGEN");
    Meta->Close();
}

// The rows are all read at the open: a transaction the open started ends with it, so
// that DDL the application runs afterwards is committed as its own statement. One the
// application started keeps running.
TEST_F(JexMetaDataTest, ATransactionTheOpenStartedEndsWithIt) {
    TKyTransaction& Default = *Connection->DefaultTransaction();
    for (const char* Kind : {"Tables", "Roles"}) {
        SCOPED_TRACE(Kind);
        // The conditional picks a name column that exists in the kind asked for. The comparison is
        // made through String because two const char pointers would be compared by address.
        EXPECT_FALSE(
            Rows(Kind, "", {Kind == String("Roles") ? "ROLE_NAME" : "TABLE_NAME"}).empty());
        EXPECT_TRUE(Meta->Active());
        // The rows are still open for reading at this point although the transaction has ended.
        EXPECT_FALSE(Default.GetActive());
    }
    Meta->Close();
    // If the open had left the default transaction running, this statement would have joined it
    // and been undone by the disconnect below.
    Connection->ExecSQL("CREATE TABLE META_AFTER (ID INTEGER)");
    // The default close action rolls back whatever is still running.
    Connection->Disconnect();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'META_AFTER'"),
              "1");
    // Now the application starts the transaction before the open, so the open finds it running and
    // must leave its end to the application.
    Default.StartTransaction();
    Meta->Open();
    EXPECT_TRUE(Default.GetActive());
    Default.Rollback();
    // A failed open leaves no transaction of its own behind either.
    Meta->Close();
    Meta->SetMetaDataKind("Nonsense");
    EXPECT_THROW(Meta->Open(), Exception);
    // The failed open came after the explicit rollback, so a transaction active here could only be
    // one that the open had started and left.
    EXPECT_FALSE(Default.GetActive());
}

// ---- Encrypted fields through a dataset ----

class JexDataSetEncryptionTest : public JexUpdateSQLTest {
protected:
    static void SetUpTestSuite() {
        JexUpdateSQLTest::SetUpTestSuite();
        // The encrypted columns get types made for the stored form instead of their plain types.
        // The 19 is the length of the longest card used, "4111 1111 1111 1111". NOTE stays a plain
        // column for contrast.
        Db->Execute("CREATE TABLE SECRETS (ID INTEGER NOT NULL PRIMARY KEY, CARD " +
                    EncryptedColumnType(ftString, 19) + ", AMOUNT " + EncryptedColumnType(ftFloat) +
                    ", PHOTO " + EncryptedColumnType(ftBlob) + ", NOTE VARCHAR(10))");
    }
    void SetUp() override {
        JexUpdateSQLTest::SetUp();
        Db->Execute("DELETE FROM SECRETS");
    }
    // Writer and reader each make their own encryptor. The iteration count goes into the key just
    // as the password does, so both sides have to use the same two.
    static TComponentPtr<TJexEncryptor> NewEncryptor(const String& Password) {
        auto E = MakeComponent<TJexEncryptor>();
        E->SetKeyIterations(MinKeyIterations);
        E->SetPassword(Password);
        return E;
    }
    // A query over the table through its own connection, with the fields encrypted by
    // Encryptor (none: no encryptor).
    static TComponentPtr<TJexQuery> Secrets(TJexConnection& Connection, TJexEncryptor* Encryptor) {
        auto Q = MakeComponent<TJexQuery>();
        Q->SetConnection(&Connection);
        // The list mixes both separators, a blank and a lower-case name, so it also shows that
        // fields are found regardless of case. NOTE is left out and is stored as plain text.
        Q->Encryption().SetFields("CARD; amount, PHOTO");
        // The query gets a bare pointer to an encryptor the caller owns. The callers declare it
        // before the query, so it is destroyed after it.
        Q->Encryption().SetEncryptor(Encryptor);
        Q->SetText("SELECT ID, CARD, AMOUNT, PHOTO, NOTE FROM SECRETS ORDER BY ID");
        return Q;
    }
    void WriteRows(TJexEncryptor& Encryptor) {
        auto Q = Secrets(*Connection, &Encryptor);
        Q->Open();
        for (int32_t Id : {1, 2}) {
            Q->Append();
            Q->FieldByName("ID")->SetAsInteger(Id);
            Q->FieldByName("CARD")->SetAsString(Id == 1 ? "4111 1111 1111 1111" : "5500 0004");
            // Gives 2.5 and 5.0. These, like -0.125 below, are exact in binary, so the tests may
            // compare the read values with plain equality.
            Q->FieldByName("AMOUNT")->SetAsFloat(Id * 2.5);
            Q->FieldByName("PHOTO")->SetAsBytes(Photo(Id));
            Q->FieldByName("NOTE")->SetAsString("note " + std::to_string(Id));
            Q->Post();
        }
        // Row 1 is edited once more after its insert, so an encrypted value goes through an update
        // as well: its AMOUNT ends as -0.125 instead of 2.5.
        Q->First();
        Q->Edit();
        Q->FieldByName("AMOUNT")->SetAsFloat(-0.125);
        Q->Post();
        // Other attachments, the reader's and that of Db, see the rows from here on.
        Connection->DefaultTransaction()->Commit();
    }
    // Row 1 has a short value with a zero byte and bytes above 0x7F, which any treatment as text
    // would damage. Row 2 has 70000 bytes, more than one blob segment can carry.
    static TBytes Photo(int32_t Id) {
        return Id == 1 ? TBytes{0x89, 'P', 0, 0xff} : TBytes(70000, 0xab);
    }
};

TEST_F(JexDataSetEncryptionTest, FieldsRoundTripEncryptedAndReadBackThroughAnotherConnection) {
    auto Encryptor = NewEncryptor("correct horse");
    WriteRows(*Encryptor);
    // The server holds the stored form, never the text; the other column is as written.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM SECRETS WHERE CARD CONTAINING '4111' OR CARD "
                    "CONTAINING '5500' OR OCTET_LENGTH(CARD) < 52"),
              "0");
    EXPECT_EQ(Value("SELECT NOTE FROM SECRETS WHERE ID = 2"), "note 2");

    auto Reader = Connect();
    // A separate encryptor with the same password: the values have to be readable from the
    // password and the stored bytes, with nothing carried over from the writer's object.
    auto Key = NewEncryptor("correct horse");
    auto Q = Secrets(*Reader, Key.get());
    Q->Open();
    EXPECT_EQ(Q->FieldByName("CARD")->AsString(), "4111 1111 1111 1111");
    EXPECT_EQ(Q->FieldByName("AMOUNT")->AsFloat(), -0.125);
    EXPECT_EQ(Q->FieldByName("PHOTO")->AsBytes(), Photo(1));
    Q->Next();
    // Reads through the variant this time, which has to decrypt just as the direct accessors do.
    EXPECT_EQ(Q->FieldByName("CARD")->Value().AsString(), "5500 0004");
    EXPECT_EQ(Q->FieldByName("AMOUNT")->AsFloat(), 5.0);
    EXPECT_EQ(Q->FieldByName("PHOTO")->AsBytes(), Photo(2));
}

TEST_F(JexDataSetEncryptionTest, WithoutTheKeyAReadRaisesAndTheOtherFieldsStayReadable) {
    auto Encryptor = NewEncryptor("correct horse");
    WriteRows(*Encryptor);
    auto Wrong = NewEncryptor("battery staple");
    auto Reader = Connect();
    String Note = "note 1";
    // Two passes, with the wrong key and with none. Each reads the note the previous one posted:
    // "note 1" first, then "wrong key", and "no key" is what remains at the end.
    for (TJexEncryptor* Key : {Wrong.get(), static_cast<TJexEncryptor*>(nullptr)}) {
        auto Q = Secrets(*Reader, Key);
        Q->Open();
        for (const char* Name : {"CARD", "AMOUNT", "PHOTO"})
            EXPECT_THROW(Q->FieldByName(Name)->AsString(), EEncryptionError) << Name;
        EXPECT_EQ(Q->FieldByName("NOTE")->AsString(), Note);
        // An edit of a plain field keeps the stored forms it cannot read.
        Q->Edit();
        Note = Key != nullptr ? "wrong key" : "no key";
        Q->FieldByName("NOTE")->SetAsString(Note);
        Q->Post();
    }
    Reader->DefaultTransaction()->Commit();
    // The right key still opens the card, so the two posts above wrote back the stored bytes
    // untouched or left them out.
    auto Q = Secrets(*Reader, Encryptor.get());
    Q->Open();
    EXPECT_EQ(Q->FieldByName("CARD")->AsString(), "4111 1111 1111 1111");
    EXPECT_EQ(Q->FieldByName("NOTE")->AsString(), "no key");
}

// The stored form goes into old-value parameters, so an application's statement finds
// its row by an encrypted value; RETURNING gives the stored form back as it is.
TEST_F(JexDataSetEncryptionTest, OldValuesAndReturnedValuesKeepTheStoredForm) {
    auto Encryptor = NewEncryptor("k");
    WriteRows(*Encryptor);
    auto Q = Secrets(*Connection, Encryptor.get());
    // The server compares stored bytes here, so :OLD_CARD has to carry exactly the bytes read from
    // the row; the plain text would match nothing.
    Q->SetSQLUpdate("UPDATE SECRETS SET CARD = :CARD WHERE CARD = :OLD_CARD RETURNING CARD "
                    "AS RET_CARD");
    Q->SetSQLDelete("DELETE FROM SECRETS WHERE CARD = :OLD_CARD");
    Q->Open();
    Q->Edit();
    Q->FieldByName("CARD")->SetAsString("4000 0000");
    Q->Post();
    // The returned value is in stored form; the field must take it as such and show the text
    // again.
    EXPECT_EQ(Q->FieldByName("CARD")->AsString(), "4000 0000");
    Q->Next();
    // Finds row 2 by its stored card. Had the condition matched nothing, the delete would have
    // raised.
    Q->Delete();
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Value("SELECT LIST(ID) FROM SECRETS"), "1");
    // Closing drops the record buffers, so the next read decrypts what the server really holds.
    Q->Close();
    Q->Open();
    EXPECT_EQ(Q->FieldByName("CARD")->AsString(), "4000 0000");
}

TEST_F(JexDataSetEncryptionTest, ColumnsThatCannotHoldTheValueAreRefused) {
    auto Encryptor = NewEncryptor("k");
    WriteRows(*Encryptor);
    auto Q = Secrets(*Connection, Encryptor.get());
    // A text column would convert the stored bytes.
    Q->Encryption().SetFields("CARD;NOTE");
    // The refusal comes at the open, before any value could be written to the unsuitable column.
    EXPECT_THROW(Q->Open(), EDatabaseError);
    EXPECT_FALSE(Q->Active());
    Q->Encryption().SetFields("CARD");
    Q->Open();
    Q->Edit();
    // Longer than the column: cut, it would never decrypt again.
    EXPECT_THROW(Q->FieldByName("CARD")->SetAsString(String(100, '4')), EEncryptionError);
    // The refused assignment leaves the field as it was, so the edit can go on or be cancelled.
    EXPECT_EQ(Q->FieldByName("CARD")->AsString(), "4111 1111 1111 1111");
    Q->Cancel();
}

// Random steps of a user on encrypted and plain fields (edits to values and to NULL,
// posted or cancelled, appends, deletes, a Locate by an encrypted value, a reopen),
// checked after each against a model: the dataset shows it, another connection with the
// key reads it, and the server holds the stored form of every encrypted value.
TEST_F(JexDataSetEncryptionTest, GeneratedStepsShowAndStoreWhatTheFieldsSay) {
    // The model of one record; an empty optional stands for NULL.
    struct TRow {
        int32_t Id;
        std::optional<String> Card;
        std::optional<double> Amount;
        std::optional<String> Note;
    };
    std::vector<TRow> Rows;
    // A fixed seed makes the steps the same in each run, so the step number of a failure is enough
    // to repeat it.
    std::mt19937 Random(9);
    // About one value in five becomes NULL. Make is not called then, so it draws nothing from the
    // generator.
    const auto Maybe = [&](auto Make) -> std::optional<decltype(Make())> {
        if (Random() % 5 == 0) return std::nullopt;
        return Make();
    };
    // Cards unique by their row, so that a Locate has one answer.
    const auto NewCard = [&](int32_t Id) {
        return Maybe([&] { return std::to_string(Id) + " " + std::to_string(Random() % 100000); });
    };
    const auto NewAmount = [&] {
        // Draws from -1000 to 1000 in eighths, so from -125 to 125: a draw of 1 gives -999 / 8 =
        // -124.875. Eighths are exact in binary, and the equality in Shows holds without a
        // tolerance.
        return Maybe([&] { return double(int32_t(Random() % 2001) - 1000) / 8; });
    };
    const auto NewNote = [&] {
        return Maybe([&] { return "n" + std::to_string(Random() % 100); });
    };
    const auto Write = [](TField& Field, const auto& Value) {
        if (!Value)
            Field.Clear();
        else if constexpr (std::is_same_v<std::decay_t<decltype(*Value)>, double>)
            Field.SetAsFloat(*Value);
        else
            Field.SetAsString(*Value);
    };
    const auto Shows = [](TField& Field, const auto& Value) {
        // NULL is checked apart from the value, so a NULL read as an empty text or as zero does
        // not pass for one.
        if (!Value) return Field.IsNull();
        if constexpr (std::is_same_v<std::decay_t<decltype(*Value)>, double>)
            return !Field.IsNull() && Field.AsFloat() == *Value;
        else
            return !Field.IsNull() && Field.AsString() == *Value;
    };
    // Every row of the model, in ID order, as the dataset given shows it.
    const auto ShowsModel = [&](TJexQuery& Q) -> ::testing::AssertionResult {
        // Walks the dataset from the top and leaves it at the end, so the steps that need a
        // certain record have to locate it first.
        Q.First();
        // The model stays in ID order by itself: new rows get ever higher IDs and go to the end,
        // and erasing keeps the order of the rest. It therefore lines up with the query's ORDER BY
        // ID.
        for (const TRow& Row : Rows) {
            if (Q.Eof() || Q.FieldByName("ID")->AsInteger() != Row.Id)
                return ::testing::AssertionFailure() << "row " << Row.Id << " is not next";
            if (!Shows(*Q.FieldByName("CARD"), Row.Card) ||
                !Shows(*Q.FieldByName("AMOUNT"), Row.Amount) ||
                !Shows(*Q.FieldByName("NOTE"), Row.Note))
                return ::testing::AssertionFailure() << "row " << Row.Id << " shows otherwise";
            Q.Next();
        }
        if (!Q.Eof()) return ::testing::AssertionFailure() << "more rows than the model";
        return ::testing::AssertionSuccess();
    };
    auto Encryptor = NewEncryptor("k");
    auto Q = Secrets(*Connection, Encryptor.get());
    Q->Open();
    auto Reader = Connect();
    auto Key = NewEncryptor("k");
    int32_t NextId = 1;
    for (int32_t Step = 0; Step < 120; ++Step) {
        // 0 edits and posts, 1 appends, 2 deletes, 3 locates, 4 reopens, 5 edits and cancels. With
        // an empty model only an append makes sense, and it also keeps the remainder below from
        // dividing by zero.
        const unsigned Kind = Rows.empty() ? 1 : Random() % 6;
        const size_t At = Rows.empty() ? 0 : Random() % Rows.size();
        std::string Did;
        if (Kind == 0 || Kind == 5) {
            Did = "edit " + std::to_string(Rows[At].Id);
            // A copy takes the change, and goes back into the model only after the post. A
            // cancelled edit thus leaves the model as it was.
            TRow Row = Rows[At];
            ASSERT_TRUE(Q->Locate("ID", Variant(Row.Id), {}));
            Q->Edit();
            switch (Random() % 3) {
            case 0:
                Row.Card = NewCard(Row.Id);
                Write(*Q->FieldByName("CARD"), Row.Card);
                break;
            case 1:
                Row.Amount = NewAmount();
                Write(*Q->FieldByName("AMOUNT"), Row.Amount);
                break;
            default:
                Row.Note = NewNote();
                Write(*Q->FieldByName("NOTE"), Row.Note);
                break;
            }
            if (Kind == 5) {
                Did += ", cancelled";
                Q->Cancel();
            } else {
                Q->Post();
                Rows[At] = Row;
            }
        } else if (Kind == 1) {
            const int32_t Id = NextId++;
            // Values in braces are evaluated from left to right, so the draws for card, amount and
            // note come in a fixed order.
            const TRow Row{Id, NewCard(Id), NewAmount(), NewNote()};
            Did = "append " + std::to_string(Row.Id);
            Q->Append();
            Q->FieldByName("ID")->SetAsInteger(Row.Id);
            Write(*Q->FieldByName("CARD"), Row.Card);
            Write(*Q->FieldByName("AMOUNT"), Row.Amount);
            Write(*Q->FieldByName("NOTE"), Row.Note);
            Q->Post();
            Rows.push_back(Row);
        } else if (Kind == 2) {
            Did = "delete " + std::to_string(Rows[At].Id);
            ASSERT_TRUE(Q->Locate("ID", Variant(Rows[At].Id), {}));
            Q->Delete();
            Rows.erase(Rows.begin() + ptrdiff_t(At));
        } else if (Kind == 3) {
            Did = "locate the card of " + std::to_string(Rows[At].Id);
            // A NULL finds the first record without a card.
            const std::optional<String>& Card = Rows[At].Card;
            // The card's number starts with its row's ID, so a match is unique. A NULL may match
            // an earlier row than the one drawn, which is why only the null is checked in that
            // case.
            ASSERT_TRUE(Q->Locate("CARD", Card ? Variant(*Card) : Null(), {})) << Did;
            if (Card) {
                ASSERT_EQ(Q->FieldByName("ID")->AsInteger(), Rows[At].Id) << Did;
            } else {
                ASSERT_TRUE(Q->FieldByName("CARD")->IsNull()) << Did;
            }
        } else {
            Did = "reopen";
            // Throws away the client's copy, so the comparison that follows sees what was stored.
            Q->Close();
            Q->Open();
        }
        SCOPED_TRACE("step " + std::to_string(Step) + ": " + Did);
        ASSERT_TRUE(ShowsModel(*Q));
        // The loop commits nothing on the writing connection, so each post and delete has to be
        // visible to another attachment without help.
        auto Other = Secrets(*Reader, Key.get());
        Other->Open();
        ASSERT_TRUE(ShowsModel(*Other));
        Other->Close();
        // Ends the reading transaction, so that the next step reads in a new one and not from an
        // older view of the table.
        Reader->DefaultTransaction()->Commit();
        // Counts the rows whose stored values are too short. For a NULL the length is NULL and the
        // condition unknown, so rows without a value are not counted.
        ASSERT_EQ(Value("SELECT COUNT(*) FROM SECRETS WHERE OCTET_LENGTH(CARD) < 52 OR "
                        "OCTET_LENGTH(AMOUNT) < 32"),
                  "0");
    }
}

} // namespace
} // namespace zemfa
