// ctest-labels: embedded
#include "clientapi/GDSMetaData.h"
#include "clientapi/JexClasses.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using Rows = std::vector<std::vector<String>>;

// Run in this order, since later statements need earlier ones: EMP refers to DEPT and D_GRADE, and
// the package body needs its header. Details here are expected values further down. DEPT.ID has an
// unnamed NOT NULL, so the server picks that constraint's name; P_NONE has a SUSPEND and P_TWO has
// none, which gives them different procedure types; two names contain an apostrophe.
const char* const Schema[] = {
    "CREATE TABLE \"O'Hara\" (ID INTEGER NOT NULL PRIMARY KEY)",
    "CREATE TABLE DEPT (ID INTEGER NOT NULL, NAME VARCHAR(40) DEFAULT 'x', CODE CHAR(3), "
    "CONSTRAINT PK_DEPT PRIMARY KEY (ID), CONSTRAINT UQ_DEPT UNIQUE (NAME, CODE), "
    "CONSTRAINT CK_DEPT CHECK (ID > 0))",
    "COMMENT ON TABLE DEPT IS 'Departments'",
    "COMMENT ON COLUMN DEPT.NAME IS 'Name of it'",
    "CREATE DOMAIN D_GRADE AS SMALLINT NOT NULL",
    ("CREATE TABLE EMP (ID INTEGER NOT NULL CONSTRAINT PK_EMP PRIMARY KEY, DEPT_ID INTEGER "
     "CONSTRAINT FK_EMP_DEPT REFERENCES DEPT (ID), SALARY NUMERIC(12, 2), GRADE D_GRADE)"),
    "CREATE DESCENDING INDEX IX_EMP_SAL ON EMP (SALARY)",
    "CREATE VIEW V_EMP AS SELECT ID FROM EMP",
    "CREATE PROCEDURE P_NONE RETURNS (R INTEGER) AS BEGIN R = 1; SUSPEND; END",
    "CREATE PROCEDURE P_TWO (A INTEGER, B VARCHAR(10)) RETURNS (C INTEGER) AS BEGIN C = A; END",
    "CREATE PACKAGE PK AS BEGIN PROCEDURE PP (X INTEGER); END",
    "CREATE PACKAGE BODY PK AS BEGIN PROCEDURE PP (X INTEGER) AS BEGIN END END",
    "CREATE ROLE R_READER",
    "CREATE ROLE \"R'Q\"",
    "CREATE SEQUENCE G_ONE",
};

// Asks the metadata object for a kind of information and compares the rows, turned into text, with
// fixed values or with what the server's own system tables say. Get and Names take the first path,
// through the test's connection; Expected takes the second, through the database helper. The
// schema is made once and the tests only read it, so they do not depend on each other's order.
class GDSMetaDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("metadata.fdb");
        for (const char* SQL : Schema)
            Db->Execute(SQL);
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
        // The first call gives the connection's factory for metadata objects and the second call
        // makes one, which the fixture then owns.
        MetaData = Connection.GetMetaDataClass()();
        MetaData->SetConnection(&Connection);
        MetaData->SetTransaction(&Transaction);
    }
    void TearDown() override {
        // The metadata object holds an open query on the transaction, so it goes before the
        // rollback and the disconnect.
        MetaData.reset();
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
    }

    // The rows of a request, with the named columns as text ("-" for null).
    Rows Get(const String& Kind, const std::vector<String>& Restrictions,
             const std::vector<String>& Columns) {
        // Each restriction is one "NAME=value" string, and the list may be empty.
        TStringList List;
        for (const String& R : Restrictions)
            List.Add(R);
        // The data is not freed here and the next request replaces it. Everything needed is
        // therefore copied into Result before returning, and a caller may keep several results
        // side by side.
        TMemData* Data = MetaData->GetMetaData(Kind, List);
        Rows Result;
        Data->SetToBegin();
        // With no buffer passed, the call only moves on to the next record; the values are then
        // read from the current one.
        while (Data->GetNextRecord(nullptr)) {
            std::vector<String> Row;
            for (const String& Name : Columns) {
                const Variant V =
                    Data->GetFieldValue(Data->Fields().FieldByName(Name), Data->GetCurrentRecord());
                // The dash keeps a null apart from an empty string in the comparisons.
                Row.push_back(V.IsNull() ? String("-") : V.AsString());
            }
            Result.push_back(Row);
        }
        return Result;
    }
    // Keeps the order of the request, so comparing two lists also compares their sorting. A null
    // shows as "-" here as well.
    std::vector<String> Names(const String& Kind, const std::vector<String>& Restrictions,
                              const String& Column) {
        std::vector<String> Result;
        for (const auto& Row : Get(Kind, Restrictions, {Column}))
            Result.push_back(Row[0]);
        return Result;
    }
    // One text column of a system-table query, in the order the query gives.
    static std::vector<String> Expected(const String& Select) {
        // The query must name its column N. TRIM takes off the blanks that pad names in the system
        // tables, and the bar is a separator that no name in this schema contains. With no rows
        // LIST is null, which becomes an empty string.
        const String List =
            Db->QueryValue("SELECT LIST(TRIM(N), '|') FROM (" + Select + ")").value_or("");
        std::vector<String> Result;
        size_t Start = 0;
        // "A|B" gives A with End = 1, then Start = 2 finds no further bar, so End is the length 3
        // and B is taken; Start = 4 ends the loop. The test for an empty list is needed, because
        // otherwise no rows would come out as one empty name.
        while (!List.empty() && Start <= List.size()) {
            const size_t End = std::min(List.find('|', Start), List.size());
            Result.push_back(List.substr(Start, End - Start));
            Start = End + 1;
        }
        return Result;
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    // Declared last, so even without TearDown it would be destroyed before the transaction and the
    // connection it uses.
    std::unique_ptr<TZrMetaData> MetaData;
};

EmbeddedDatabase* GDSMetaDataTest::Db = nullptr;

TEST_F(GDSMetaDataTest, TablesByScopeTypeAndName) {
    const String All = "SELECT RDB$RELATION_NAME N FROM RDB$RELATIONS ";
    const String Order = " ORDER BY RDB$RELATION_NAME";
    // Pairs of restrictions and the system-table query that should give the same names in the same
    // order. TABLE and VIEW leave out system relations, which have a type of their own. Types may
    // be listed with commas, blanks and in any case. Different restrictions must all hold, so DEPT
    // asked for as a VIEW gives nothing.
    const std::vector<std::pair<std::vector<String>, String>> Cases = {
        {{}, All + Order},
        {{"SCOPE=local"}, All + "WHERE RDB$SYSTEM_FLAG = 0" + Order},
        {{"TABLE_TYPE=TABLE"}, All + "WHERE RDB$VIEW_BLR IS NULL AND RDB$SYSTEM_FLAG = 0" + Order},
        {{"TABLE_TYPE=VIEW"},
         All + "WHERE RDB$VIEW_BLR IS NOT NULL AND RDB$SYSTEM_FLAG = 0" + Order},
        {{"TABLE_TYPE=SYSTEM TABLE"}, All + "WHERE RDB$SYSTEM_FLAG <> 0" + Order},
        {{"TABLE_TYPE= view ,table", "SCOPE=LOCAL"}, All + "WHERE RDB$SYSTEM_FLAG = 0" + Order},
        {{"TABLE_NAME=DEPT", "TABLE_TYPE=VIEW"}, All + "WHERE 0 = 1"},
        {{"TABLE_NAME=DEPT", "TABLE_TYPE=TABLE"}, All + "WHERE RDB$RELATION_NAME = 'DEPT'"},
    };
    for (const auto& [Restrictions, SQL] : Cases) {
        SCOPED_TRACE(SQL);
        EXPECT_EQ(Names("Tables", Restrictions, "TABLE_NAME"), Expected(SQL));
    }
    // Catalog and schema are present as columns but null.
    EXPECT_EQ(Get("Tables", {"TABLE_NAME=DEPT"},
                  {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_TYPE", "DESCRIPTION"}),
              (Rows{{"-", "-", "TABLE", "Departments"}}));
    // The kind is written in lower case here and is still found.
    EXPECT_EQ(Get("tables", {"TABLE_NAME=V_EMP"}, {"TABLE_TYPE"}), (Rows{{"VIEW"}}));
    EXPECT_EQ(Get("Tables", {"TABLE_NAME=RDB$RELATIONS"}, {"TABLE_TYPE"}),
              (Rows{{"SYSTEM TABLE"}}));
}

TEST_F(GDSMetaDataTest, RestrictionValuesAreLiterals) {
    // The apostrophe is part of the name and has to reach the server as such.
    EXPECT_EQ(Names("Tables", {"TABLE_NAME=O'Hara"}, "TABLE_NAME"), std::vector<String>{"O'Hara"});
    // Each text is compared as a whole with the table names, and no table is called that. Read as
    // SQL instead, the first two conditions would let other tables through.
    for (const char* Attack :
         {"X' OR '1'='1", "DEPT' OR RDB$RELATION_NAME <> '", "'; DELETE FROM DEPT; --"})
        EXPECT_TRUE(Names("Tables", {String("TABLE_NAME=") + Attack}, "TABLE_NAME").empty())
            << Attack;
    EXPECT_EQ(Names("Roles", {"ROLE_NAME=R'Q"}, "ROLE_NAME"), std::vector<String>{"R'Q"});
    // The same for the second restriction: DEPT alone has three columns, so an empty result shows
    // that the column value was compared literally too.
    EXPECT_TRUE(
        Names("Columns", {"TABLE_NAME=DEPT", "COLUMN_NAME=' OR ''='"}, "COLUMN_NAME").empty());
}

TEST_F(GDSMetaDataTest, Columns) {
    // DATA_LENGTH counts bytes: four per character in this UTF8 database.
    EXPECT_EQ(Get("Columns", {"TABLE_NAME=DEPT"},
                  {"TABLE_NAME", "COLUMN_NAME", "POSITION", "DATA_TYPE", "DATA_LENGTH",
                   "DATA_SCALE", "NULLABLE", "DEFAULT_VALUE", "DESCRIPTION"}),
              (Rows{{"DEPT", "ID", "0", "8", "4", "0", "0", "-", "-"},
                    {"DEPT", "NAME", "1", "37", "160", "0", "1", "DEFAULT 'x'", "Name of it"},
                    {"DEPT", "CODE", "2", "14", "12", "0", "1", "-", "-"}}));
    // The scale is the server's negative one: NUMERIC(12, 2) has two decimals and reports -2.
    EXPECT_EQ(Get("Columns", {"TABLE_NAME=EMP", "COLUMN_NAME=SALARY"},
                  {"DATA_TYPE", "DATA_PRECISION", "DATA_SCALE"}),
              (Rows{{"16", "12", "-2"}}));
    // NOT NULL through its domain, as for a column's own constraint.
    EXPECT_EQ(Get("Columns", {"TABLE_NAME=EMP"}, {"COLUMN_NAME", "NULLABLE"}),
              (Rows{{"ID", "0"}, {"DEPT_ID", "1"}, {"SALARY", "1"}, {"GRADE", "0"}}));
    // Without restrictions the columns of system tables and views are included, so the number has
    // to match all of RDB$RELATION_FIELDS. Only the sizes are compared.
    EXPECT_EQ(Names("Columns", {}, "COLUMN_NAME").size(),
              Expected("SELECT RDB$FIELD_NAME N FROM RDB$RELATION_FIELDS").size());
}

TEST_F(GDSMetaDataTest, ProceduresWithPackages) {
    TStringList None;
    TMemData* Data = MetaData->GetMetaData("Procedures", None);
    // Checks the shape of the result as well as its rows: the package name is the third of seven
    // columns, so code that reads by index depends on it.
    ASSERT_EQ(Data->Fields().Count(), 7);
    EXPECT_EQ(Data->Fields()[2].GetName(), "PROCEDURE_PACKAGE");
    // Procedures inside packages are listed with the others, and "-" marks those outside any. PP
    // comes before P_NONE because the letter P sorts before the underscore. P_NONE, which
    // suspends, has type 1, and the two others have type 2.
    EXPECT_EQ(Get("Procedures", {},
                  {"PROCEDURE_PACKAGE", "PROCEDURE_NAME", "PROCEDURE_TYPE", "IN_PARAMETERS",
                   "OUT_PARAMETERS"}),
              (Rows{{"PK", "PP", "2", "1", "0"},
                    {"-", "P_NONE", "1", "0", "1"},
                    {"-", "P_TWO", "2", "2", "1"}}));
    // The type is the server's own.
    EXPECT_EQ(Names("Procedures", {}, "PROCEDURE_TYPE"),
              Expected("SELECT RDB$PROCEDURE_TYPE N FROM RDB$PROCEDURES ORDER BY "
                       "RDB$PROCEDURE_NAME"));
    EXPECT_EQ(Names("Procedures", {"PROCEDURE_NAME=P_TWO"}, "PROCEDURE_NAME"),
              std::vector<String>{"P_TWO"});
}

TEST_F(GDSMetaDataTest, ProcedureParameters) {
    // Inputs and outputs are numbered separately, so C is at position 0 again. B is VARCHAR(10)
    // and takes 40 bytes at four per character.
    EXPECT_EQ(Get("ProcedureParameters", {"PROCEDURE_NAME=P_TWO"},
                  {"PROCEDURE_PACKAGE", "PROCEDURE_NAME", "PARAMETER_NAME", "POSITION", "DIRECTION",
                   "DATA_TYPE", "DATA_LENGTH"}),
              (Rows{{"-", "P_TWO", "A", "0", "IN", "8", "4"},
                    {"-", "P_TWO", "B", "1", "IN", "37", "40"},
                    {"-", "P_TWO", "C", "0", "OUT", "8", "4"}}));
    // A packaged procedure is found by its bare name; the package comes back in its own column.
    EXPECT_EQ(Get("ProcedureParameters", {"PROCEDURE_NAME=PP", "PARAMETER_NAME=X"},
                  {"PROCEDURE_PACKAGE", "DIRECTION"}),
              (Rows{{"PK", "IN"}}));
}

TEST_F(GDSMetaDataTest, IndexesAndTheirColumns) {
    const Rows Indexes = Get("Indexes", {"TABLE_NAME=EMP"}, {"INDEX_NAME", "UNIQUE", "SORT_ORDER"});
    // Includes the indexes the server made itself for the primary and foreign key, next to the one
    // created by hand.
    EXPECT_EQ(Indexes.size(), Expected("SELECT RDB$INDEX_NAME N FROM RDB$INDICES WHERE "
                                       "RDB$RELATION_NAME = 'EMP'")
                                  .size());
    // Searched for anywhere in the result, so this check does not depend on the order of the
    // indexes.
    EXPECT_NE(
        std::find(Indexes.begin(), Indexes.end(), std::vector<String>{"IX_EMP_SAL", "0", "DESC"}),
        Indexes.end());
    EXPECT_NE(std::find(Indexes.begin(), Indexes.end(), std::vector<String>{"PK_EMP", "1", "ASC"}),
              Indexes.end());
    // Positions start at 0 here, unlike those of ConstraintColumns, which start at 1. The rows
    // follow the order of the columns in the key, NAME before CODE, and not the alphabet.
    EXPECT_EQ(
        Get("IndexColumns", {"INDEX_NAME=UQ_DEPT"},
            {"TABLE_NAME", "INDEX_NAME", "COLUMN_NAME", "COLUMN_POSITION", "SORT_ORDER"}),
        (Rows{{"DEPT", "UQ_DEPT", "NAME", "0", "ASC"}, {"DEPT", "UQ_DEPT", "CODE", "1", "ASC"}}));
    // UNIQUE takes only 0 and 1; anything else adds no condition.
    EXPECT_EQ(Names("IndexColumns", {"TABLE_NAME=DEPT", "UNIQUE=1"}, "INDEX_NAME").size(), 3u);
    // Leaves the indexes of EMP that allow duplicates: the one behind the foreign key and
    // IX_EMP_SAL.
    EXPECT_EQ(Names("IndexColumns", {"TABLE_NAME=EMP", "UNIQUE=0"}, "INDEX_NAME"),
              Expected("SELECT I.RDB$INDEX_NAME N FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON "
                       "I.RDB$INDEX_NAME = S.RDB$INDEX_NAME WHERE I.RDB$RELATION_NAME = 'EMP' AND "
                       "I.RDB$UNIQUE_FLAG = 0 ORDER BY S.RDB$INDEX_NAME, S.RDB$FIELD_POSITION"));
    EXPECT_EQ(Names("IndexColumns", {"TABLE_NAME=EMP", "UNIQUE=yes"}, "INDEX_NAME").size(),
              Names("IndexColumns", {"TABLE_NAME=EMP"}, "INDEX_NAME").size());
}

TEST_F(GDSMetaDataTest, ConstraintsByType) {
    // The name of the unnamed NOT NULL on DEPT.ID is chosen by the server, so it is looked up. ID
    // is the only such column of DEPT, hence the first entry; at(0) throws if there is none.
    const String DeptNotNull =
        Expected("SELECT RDB$CONSTRAINT_NAME N FROM RDB$RELATION_CONSTRAINTS WHERE "
                 "RDB$RELATION_NAME = 'DEPT' AND RDB$CONSTRAINT_TYPE = 'NOT NULL'")
            .at(0);
    // NOT NULL constraints are reported as CHECK and come with that type. An empty type sets no
    // condition, but UNKNOWN or FOO alone gives no rows. In a list, UNKNOWN adds nothing and the
    // other types still count. Case and blanks after commas do not matter.
    const std::vector<std::pair<String, Rows>> Cases = {
        {"",
         {{"CK_DEPT", "CHECK"},
          {DeptNotNull, "CHECK"},
          {"PK_DEPT", "PRIMARY KEY"},
          {"UQ_DEPT", "UNIQUE"}}},
        {"CHECK", {{"CK_DEPT", "CHECK"}, {DeptNotNull, "CHECK"}}},
        {"primary key, unique", {{"PK_DEPT", "PRIMARY KEY"}, {"UQ_DEPT", "UNIQUE"}}},
        {"UNKNOWN", {}},
        {"CHECK,PRIMARY KEY,UNIQUE,FOREIGN KEY,UNKNOWN",
         {{"CK_DEPT", "CHECK"},
          {DeptNotNull, "CHECK"},
          {"PK_DEPT", "PRIMARY KEY"},
          {"UQ_DEPT", "UNIQUE"}}},
        {"FOO", {}},
        {"UNKNOWN, CHECK", {{"CK_DEPT", "CHECK"}, {DeptNotNull, "CHECK"}}},
    };
    for (const auto& [Types, Expect] : Cases) {
        SCOPED_TRACE(Types);
        EXPECT_EQ(Get("Constraints", {"TABLE_NAME=DEPT", "CONSTRAINT_TYPE=" + Types},
                      {"CONSTRAINT_NAME", "CONSTRAINT_TYPE"}),
                  Expect);
    }
    // The foreign key was given no index name, and the server used the constraint's name for it.
    EXPECT_EQ(Get("Constraints", {"CONSTRAINT_NAME=FK_EMP_DEPT"},
                  {"TABLE_NAME", "CONSTRAINT_TYPE", "INDEX_NAME"}),
              (Rows{{"EMP", "FOREIGN KEY", "FK_EMP_DEPT"}}));
    // Positions count from 1 here.
    EXPECT_EQ(Get("ConstraintColumns", {"CONSTRAINT_NAME=UQ_DEPT"},
                  {"TABLE_NAME", "CONSTRAINT_NAME", "COLUMN_NAME", "COLUMN_POSITION"}),
              (Rows{{"DEPT", "UQ_DEPT", "NAME", "1"}, {"DEPT", "UQ_DEPT", "CODE", "2"}}));
    // CODE belongs only to the unique constraint, so the primary key and the check of the same
    // table are left out.
    EXPECT_EQ(
        Get("ConstraintColumns", {"TABLE_NAME=DEPT", "COLUMN_NAME=CODE"}, {"CONSTRAINT_NAME"}),
        (Rows{{"UQ_DEPT"}}));
}

TEST_F(GDSMetaDataTest, RolesAndGenerators) {
    EXPECT_EQ(Names("Roles", {}, "ROLE_NAME"),
              Expected("SELECT RDB$ROLE_NAME N FROM RDB$ROLES ORDER BY RDB$ROLE_NAME"));
    // Only G_ONE and other generators without the system flag remain.
    EXPECT_EQ(Names("Generators", {"SCOPE=local"}, "GENERATOR_NAME"),
              Expected("SELECT RDB$GENERATOR_NAME N FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 "
                       "ORDER BY RDB$GENERATOR_NAME"));
    EXPECT_EQ(Names("Generators", {"GENERATOR_NAME=G_ONE"}, "GENERATOR_NAME"),
              std::vector<String>{"G_ONE"});
    // The schema creates a single sequence, so more than one name means that system generators are
    // listed when no scope is given.
    EXPECT_GT(Names("Generators", {}, "GENERATOR_NAME").size(), 1u);
    // The next request replaces the open query.
    EXPECT_EQ(Names("Tables", {"TABLE_NAME=DEPT"}, "TABLE_NAME"), std::vector<String>{"DEPT"});
}

TEST_F(GDSMetaDataTest, KindsAndRestrictions) {
    // The list is in alphabetical order and contains MetaDataKinds itself; a new kind has to be
    // added here at its sorted place.
    EXPECT_EQ(
        Names("MetaDataKinds", {}, "METADATA_NAME"),
        (std::vector<String>{"Columns", "ConstraintColumns", "Constraints", "Generators",
                             "IndexColumns", "Indexes", "MetaDataKinds", "ProcedureParameters",
                             "Procedures", "Restrictions", "Roles", "Tables"}));
    EXPECT_EQ(Names("Restrictions", {"METADATA_NAME=Generators"}, "RESTRICTION_NAME"),
              std::vector<String>{"GENERATOR_NAME"});
    // Restrictions come in their own order and not sorted, since SCOPE stands last.
    EXPECT_EQ(Names("Restrictions", {"METADATA_NAME=Tables"}, "RESTRICTION_NAME"),
              (std::vector<String>{"TABLE_NAME", "TABLE_TYPE", "SCOPE"}));
    TStringList None;
    // A kind outside the list above raises an error and does not give an empty result; "Users" is
    // treated no differently from an invented word.
    EXPECT_THROW(MetaData->GetMetaData("Nonsense", None), EDatabaseError);
    EXPECT_THROW(MetaData->GetMetaData("Users", None), EDatabaseError);
    // Still usable.
    EXPECT_EQ(Names("Tables", {"TABLE_NAME=EMP"}, "TABLE_NAME"), std::vector<String>{"EMP"});
}

} // namespace
} // namespace zemfa
