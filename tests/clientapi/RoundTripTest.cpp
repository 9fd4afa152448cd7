// ctest-labels: embedded
// Every Firebird 3 scalar type at its extremes, and NULL, read through the record set and
// written back through a command in every mode: the server finds each copied value equal
// to the original. The comparison runs on the server, so no client-side reading of a
// value can hide a fault of the other direction.
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexProps.h"
#include "framework/ZrProps.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// How a column is compared after the round trip.
enum TCompare {
    // Also the rule for cmWideNum columns wherever a mode keeps them: the server's IS NOT DISTINCT
    // FROM must hold, so two NULLs count as equal.
    cmExact,
    cmFloat,   // exact, but text forms of floating-point values keep 8 or 16 digits
    cmWideNum, // exact, but a double cannot hold every digit of an 18-digit scaled value
};

// Name and Type are pasted unquoted into SQL, and the text of Type steers the test too: Columns()
// searches it for OCTETS and Equal() compares it with FLOAT. A new column has to use those
// spellings to get their treatment.
struct TColumn {
    const char* Name;
    const char* Type;
    TCompare Compare;
    bool Utf8Only; // characters that WIN1252 cannot hold
};

// The order is that of the values in each row text, since FillSource pairs the two by position
// alone. A column added here needs a value at the same place in every row.
const std::vector<TColumn> Dialect3Columns = {
    {"SI", "SMALLINT", cmExact, false},
    {"I", "INTEGER", cmExact, false},
    {"BI", "BIGINT", cmExact, false},
    {"F", "FLOAT", cmFloat, false},
    {"D", "DOUBLE PRECISION", cmFloat, false},
    {"N42", "NUMERIC(4,2)", cmExact, false},
    {"N93", "DECIMAL(9,3)", cmExact, false},
    {"N152", "NUMERIC(15,2)", cmWideNum, false},
    {"N182", "NUMERIC(18,2)", cmWideNum, false},
    {"N184", "NUMERIC(18,4)", cmWideNum, false},
    {"N180", "DECIMAL(18,0)", cmWideNum, false},
    {"DT", "DATE", cmExact, false},
    {"TM", "TIME", cmExact, false},
    {"TS", "TIMESTAMP", cmExact, false},
    {"CU", "CHAR(8) CHARACTER SET UTF8", cmExact, false},
    {"VU", "VARCHAR(20) CHARACTER SET UTF8", cmExact, false},
    {"VX", "VARCHAR(20) CHARACTER SET UTF8", cmExact, true},
    {"VW", "VARCHAR(20) CHARACTER SET WIN1252", cmExact, false},
    {"CN", "CHAR(8) CHARACTER SET NONE", cmExact, false},
    {"VN", "VARCHAR(20) CHARACTER SET NONE", cmExact, false},
    {"CO", "CHAR(4) CHARACTER SET OCTETS", cmExact, false},
    {"VO", "VARCHAR(8) CHARACTER SET OCTETS", cmExact, false},
    {"B", "BOOLEAN", cmExact, false},
    {"BT", "BLOB SUB_TYPE TEXT CHARACTER SET UTF8", cmExact, true},
    {"BB", "BLOB SUB_TYPE BINARY", cmExact, false},
};

// Rows as SQL value lists in column order: the extremes, the instants next to midnight,
// zeros and empty texts, characters outside the BMP, and NULLs.
const std::vector<const char*> Dialect3Rows = {
    "-32768, -2147483648, -9223372036854775808, -3.0e38, -1.797693134862315e308, -327.68, "
    "-2147483.648, -92233720368547758.08, -92233720368547758.08, -922337203685477.5808, "
    "-9223372036854775808, DATE '0001-01-01', TIME '00:00:00.0000', "
    "TIMESTAMP '0001-01-01 00:00:00.0000', '', '', '', '', '', '', x'00000000', x'', FALSE, "
    "'', x''",
    "32767, 2147483647, 9223372036854775807, 3.0e38, 1.797693134862315e308, 327.67, "
    "2147483.647, 92233720368547758.07, 92233720368547758.07, 922337203685477.5807, "
    "9223372036854775807, DATE '9999-12-31', TIME '23:59:59.9999', "
    "TIMESTAMP '9999-12-31 23:59:59.9999', '\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
    "\xA9\xC3\xA9', 'x\xE2\x82\xAC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F 1234567890123', "
    "'\xF0\x9F\x98\x80\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80', '\xE2\x82\xAC\xC3\xA9 abc', "
    "'\xC3\xA9\xE2\x82\xAC', '\xC3\xA9\xE2\x82\xAC xyz', x'FFFFFFFF', x'00FF00FF00FF00FF', TRUE, "
    "'\xF0\x9F\x98\x80 blob \xC3\xA9', x'00FF0080'",
    "1, 1, 1, 1.5, 0.1, 0.01, 0.001, 0.01, 0.01, 0.0001, 1, DATE '1899-12-30', "
    "TIME '23:59:59.9999', TIMESTAMP '1899-12-29 23:59:59.9999', 'a', ' a', 'a ', 'a', 'a', "
    "' ', x'01', x'01', TRUE, 'a', x'01'",
    "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, DATE '1899-12-31', TIME '00:00:00.0001', "
    "TIMESTAMP '1899-12-30 00:00:00.0001', 'abc', 'end  ', 'x', 'y', 'z', 'w', x'20', x'00', "
    "FALSE, '', x''",
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
};

// A dialect 1 database stores DATE with a time and NUMERIC(15,2) as a double.
const std::vector<TColumn> Dialect1Columns = {
    {"SI", "SMALLINT", cmExact, false},
    {"I", "INTEGER", cmExact, false},
    {"F", "FLOAT", cmFloat, false},
    {"D", "DOUBLE PRECISION", cmFloat, false},
    {"N92", "NUMERIC(9,2)", cmExact, false},
    {"N152", "NUMERIC(15,2)", cmFloat, false},
    {"DT", "DATE", cmExact, false},
    {"CU", "CHAR(8) CHARACTER SET UTF8", cmExact, false},
    {"VU", "VARCHAR(20) CHARACTER SET UTF8", cmExact, false},
};

const std::vector<const char*> Dialect1Rows = {
    "-32768, -2147483648, -3.0e38, -1.797693134862315e308, -21474836.48, -1.5e13, "
    "'0001-01-01 00:00:00.0000', '', ''",
    "32767, 2147483647, 3.0e38, 1.797693134862315e308, 21474836.47, 1.5e13, "
    "'9999-12-31 23:59:59.9999', '\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
    "\xA9', 'x\xE2\x82\xAC\xC3\xA4 end  '",
    "1, 1, 1.5, 0.1, 0.01, 0.01, '1899-12-29 23:59:59.9999', 'a', ' a'",
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
};

// Gives "SI, I, BI" for the first three columns, and an empty text for no columns. OpenSource and
// CopyRows both build their SQL from it, so fields and parameters come in the same order.
String ColumnNames(const std::vector<const TColumn*>& Columns) {
    String Names;
    for (const TColumn* C : Columns)
        Names += String(Names.empty() ? "" : ", ") + C->Name;
    return Names;
}

// ID is added in front of the listed columns. It is the key on which the final comparison joins a
// copy to its original, and as a primary key it refuses a row copied twice.
String TableSQL(const String& Table, const std::vector<TColumn>& Columns) {
    String SQL = "CREATE TABLE " + Table + " (ID INTEGER NOT NULL PRIMARY KEY";
    for (const TColumn& C : Columns)
        SQL += String(", ") + C.Name + " " + C.Type;
    return SQL + ")";
}

// Runs each statement in the database's dialect, in a transaction of its own.
void ExecuteAll(const String& Path, int32_t Dialect, const std::vector<String>& Statements) {
    // Works on the plain client API rather than the connection classes under test, so the source
    // data does not depend on them.
    const test::ClientApi& Api = test::ClientApi::Get();
    ISC_STATUS_ARRAY Status = {};
    isc_db_handle Db = 0;
    const String Dpb = test::MakeDpb({}, false);
    // The name length of 0 tells the client library that the path ends with a zero byte; the 0
    // before the SQL text below means the same.
    Api.AttachDatabase(Status, 0, Path.c_str(), &Db, short(Dpb.size()), Dpb.data());
    test::CheckStatus(Status, "attach");
    for (const String& SQL : Statements) {
        isc_tr_handle Tr = 0;
        Api.StartTransaction(Status, &Tr, 1, &Db, 0, nullptr);
        test::CheckStatus(Status, "start");
        Api.ExecuteImmediate(Status, &Db, &Tr, 0, SQL.c_str(), uint16_t(Dialect), nullptr);
        test::CheckStatus(Status, SQL);
        // Committing after each statement matters for the CREATE TABLE statements: the INSERTs
        // that follow need the tables to exist, and in Firebird a table can be used by later
        // statements once its creation is committed.
        Api.CommitTransaction(Status, &Tr);
        test::CheckStatus(Status, "commit");
    }
    Api.DetachDatabase(Status, &Db);
    test::CheckStatus(Status, "detach");
}

void FillSource(const String& Path, int32_t Dialect, const std::vector<TColumn>& Columns,
                const std::vector<const char*>& Rows) {
    // SRC and DST get identical columns, so a difference found later comes from the copy and not
    // from a conversion between column types. Both tables stand first because the INSERTs depend
    // on them.
    std::vector<String> Statements = {TableSQL("SRC", Columns), TableSQL("DST", Columns)};
    String Names = "ID";
    for (const TColumn& C : Columns)
        Names += String(", ") + C.Name;
    // IDs start at 1, so the first row text becomes "INSERT INTO SRC (ID, SI, ...) VALUES (1,
    // -32768, ...)" and a failure that names row 5 in dialect 3 means the row of NULLs.
    for (size_t Row = 0; Row < Rows.size(); ++Row)
        Statements.push_back("INSERT INTO SRC (" + Names + ") VALUES (" + std::to_string(Row + 1) +
                             ", " + Rows[Row] + ")");
    ExecuteAll(Path, Dialect, Statements);
}

// A dialect 1 database, made with a dialect 1 CREATE DATABASE statement.
void CreateDialect1Database(const String& Path) {
    const test::ClientApi& Api = test::ClientApi::Get();
    ISC_STATUS_ARRAY Status = {};
    isc_db_handle Db = 0;
    isc_tr_handle Tr = 0;
    const String SQL = "CREATE DATABASE '" + Path + "' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8";
    // With both handles zero, CREATE DATABASE makes the file and leaves Db attached to it, which
    // is why a detach follows. The 1 is the dialect of the statement, and the new database takes
    // its dialect from it.
    Api.ExecuteImmediate(Status, &Db, &Tr, 0, SQL.c_str(), 1, nullptr);
    test::CheckStatus(Status, "create a dialect 1 database");
    Api.DetachDatabase(Status, &Db);
    test::CheckStatus(Status, "detach");
}

// A field's type as a parameter takes it: values kept in the string heap are text and
// bytes like any other.
uint16_t AsParamType(uint16_t FieldType) {
    // Types outside the three heap-kept ones pass through unchanged, so a parameter is otherwise
    // declared just as its field is.
    switch (FieldType) {
    case dtExtString:
        return dtString;
    case dtExtWideString:
        return dtWideString;
    case dtExtVarBytes:
        return dtVarBytes;
    default:
        return FieldType;
    }
}

// Picks which of SetEnableBCD and SetEnableFMTBCD is switched on; nmFloat leaves both off. The
// values also index NumericNames in PrintTo, so the two lists must keep the same order.
enum TNumerics { nmFloat, nmBCD, nmFMTBCD };

struct TMode {
    int32_t Dialect;
    bool UseUnicode;
    const char* Charset;
    TNumerics Numerics;
    // Varied across the modes rather than multiplied with them.
    int32_t FetchRows;
    // Trimming cannot make a CHAR column differ: the server pads the value with blanks again when
    // it stores it in DST.
    bool TrimFixedChar;
    bool FlatBuffers;
    bool FieldsAsString;
    // When set, CopyRows leaves the parameter types alone instead of assigning the types of the
    // fields.
    bool DescribeParams;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TMode.
// The first mode prints as "dialect 3, unicode, UTF8, float, rows 2, as text, described".
void PrintTo(const TMode& Mode, std::ostream* Os) {
    static const char* const NumericNames[] = {"float", "BCD", "FMTBCD"};
    *Os << "dialect " << Mode.Dialect << (Mode.UseUnicode ? ", unicode" : ", 8-bit") << ", "
        << Mode.Charset << ", " << NumericNames[Mode.Numerics] << ", rows " << Mode.FetchRows
        << (Mode.TrimFixedChar ? ", trim" : "") << (Mode.FlatBuffers ? ", flat" : "")
        << (Mode.FieldsAsString ? ", as text" : "") << (Mode.DescribeParams ? ", described" : "");
}

std::vector<TMode> Modes() {
    // SRC has five rows at most, so blocks of 1 and 2 take several fetches, while 7, 25 and 100000
    // leave room for all rows in one block.
    static const int32_t FetchRows[] = {1, 2, 7, 25, 100000};
    std::vector<TMode> Result;
    int32_t K = 0;
    for (int32_t Dialect : {3, 1})
        for (bool UseUnicode : {true, false})
            for (const char* Charset : {"UTF8", "WIN1252", "NONE"})
                for (TNumerics Numerics : {nmFloat, nmBCD, nmFMTBCD}) {
                    // Counting before use makes K run from 1 to 36, that is 2 dialects by 2 text
                    // modes by 3 character sets by 3 numeric forms.
                    ++K;
                    // The remainders spread the other options over those modes. K = 6 gives blocks
                    // of 2 rows, trimming, flat buffers, no text fields and described parameters.
                    // Since K % 3 follows the innermost loop, flat buffers go with nmFMTBCD; since
                    // K % 5 picks the block size too, described parameters go with blocks of 1 and
                    // 2 rows.
                    Result.push_back({Dialect, UseUnicode, Charset, Numerics, FetchRows[K % 5],
                                      K % 2 == 0, K % 3 == 0, K % 4 == 1, K % 5 < 2});
                }
    return Result;
}

// The databases and SRC are built once and shared by all modes, while connection, transaction and
// the content of DST are fresh for each. A test may therefore write to DST but must leave SRC as
// it is.
class RoundTripTest : public ::testing::TestWithParam<TMode> {
protected:
    static void SetUpTestSuite() {
        Db3 = new EmbeddedDatabase("dialect3.fdb");
        FillSource(Db3->Path(), 3, Dialect3Columns, Dialect3Rows);
        // The dialect 1 file is created by a statement of its own, so the fixture also has to
        // provide its directory and drop it at the end.
        Db1Dir = new test::TempDir();
        Db1Path = new String(Db1Dir->Path() + "/dialect1.fdb");
        CreateDialect1Database(*Db1Path);
        FillSource(*Db1Path, 1, Dialect1Columns, Dialect1Rows);
    }
    static void TearDownTestSuite() {
        // Dropping comes first because it still needs the path, and the directory goes after the
        // database that lies in it.
        test::DropDatabase(*Db1Path, {});
        delete Db1Path;
        delete Db1Dir;
        delete Db3;
    }

    const TMode& Mode() const { return GetParam(); }
    const String& Path() const { return Mode().Dialect == 3 ? Db3->Path() : *Db1Path; }

    // The columns the mode can carry: WIN1252 cannot hold every UTF8 character; a
    // double cannot hold the 18-digit extremes (the server wraps 2^63 when it scales
    // one back); arbitrary OCTETS read as text are no UTF-16 text.
    std::vector<const TColumn*> Columns() const {
        // The pointers refer to the constant column tables, so they stay valid for the whole test.
        // As an example, the first mode (dialect 3, unicode, float, as text) loses the four
        // cmWideNum columns and the two OCTETS columns, which leaves 19 of 25.
        std::vector<const TColumn*> Result;
        for (const TColumn& C : Mode().Dialect == 3 ? Dialect3Columns : Dialect1Columns) {
            // Drops VX and BT, and just for 8-bit text: in unicode mode they are copied even when
            // the connection's character set is WIN1252.
            if (C.Utf8Only && String(Mode().Charset) == "WIN1252" && !Mode().UseUnicode) continue;
            // Has no effect in dialect 1, where NUMERIC(15,2) is listed as cmFloat because the
            // server itself keeps it as a double.
            if (C.Compare == cmWideNum && Mode().Numerics == nmFloat) continue;
            if (String(C.Type).find("OCTETS") != String::npos && Mode().UseUnicode &&
                Mode().FieldsAsString)
                continue;
            Result.push_back(&C);
        }
        return Result;
    }

    void SetUp() override {
        // Removes what the previous mode committed; otherwise the first copied row would meet its
        // own ID in the primary key. It is committed on a separate attachment before this test's
        // transaction starts, so that transaction sees DST empty.
        ExecuteAll(Path(), Mode().Dialect, {"DELETE FROM DST"});
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Path());
        Connection.SetCharset(Mode().Charset);
        Connection.SetUseUnicode(Mode().UseUnicode);
        Connection.SetSQLDialect(Mode().Dialect);
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    void TearDown() override {
        // A test that reached its Commit has nothing to roll back. This serves one that stopped
        // earlier, so that a half-finished copy is not kept and the transaction is over before the
        // disconnect.
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
    }

    // The record set keeps using the fixture's connection and transaction, and the caller owns it.
    // The options are set before Open, so they hold from the first fetch on.
    std::unique_ptr<TGDSRecordSet> OpenSource(const std::vector<const TColumn*>& Cols) {
        auto Rs = std::make_unique<TGDSRecordSet>();
        Rs->SetConnection(&Connection);
        Rs->SetTransaction(&Transaction);
        // ID leads the list, so field 0 is the row number and field K + 1 belongs to Cols[K],
        // matching the parameter order in CopyRows.
        Rs->SetSQL("SELECT ID, " + ColumnNames(Cols) + " FROM SRC ORDER BY ID");
        Rs->SetFetchRows(Mode().FetchRows);
        Rs->SetTrimFixedChar(Mode().TrimFixedChar);
        Rs->SetFlatBuffers(Mode().FlatBuffers);
        Rs->SetProp(pidFieldsAsString, Mode().FieldsAsString);
        Rs->GetGDSCommand()->SetEnableBCD(Mode().Numerics == nmBCD);
        Rs->GetGDSCommand()->SetEnableFMTBCD(Mode().Numerics == nmFMTBCD);
        Rs->Open();
        return Rs;
    }

    // Copies every row of the record set into DST through one prepared INSERT whose
    // parameters take the fields' data types (or the described ones).
    void CopyRows(TGDSRecordSet& Rs, const std::vector<const TColumn*>& Cols) {
        TGDSCommand Insert;
        Insert.SetConnection(&Connection);
        Insert.SetTransaction(&Transaction);
        String Values = ":ID";
        for (const TColumn* C : Cols)
            Values += String(", :") + C->Name;
        Insert.SetSQL("INSERT INTO DST (ID, " + ColumnNames(Cols) + ") VALUES (" + Values + ")");
        Insert.SetUseDescribeParams(Mode().DescribeParams);
        Insert.SetEnableBCD(Mode().Numerics == nmBCD);
        Insert.SetEnableFMTBCD(Mode().Numerics == nmFMTBCD);
        Insert.Prepare();
        // Fields and parameters are paired by index from here on, so the count must be the columns
        // plus one for ID: 20 parameters for 19 columns.
        ASSERT_EQ(Insert.Params().Count(), int32_t(Cols.size()) + 1);
        // The types are set once, before the first value, and stay for all rows. In a mode that
        // reads fields as text the parameters thus follow the type the field reports, not the type
        // of the DST column.
        if (!Mode().DescribeParams)
            for (int32_t K = 0; K < Insert.Params().Count(); ++K)
                Insert.Params()[K]->SetDataType(AsParamType(Rs.Fields()[K].GetDataType()));
        // Each pass overwrites all parameters, NULLs included, so nothing of the previous row is
        // left in the command when it executes.
        while (Rs.GetNextRecord(nullptr)) {
            const void* Rec = Rs.GetCurrentRecord();
            const String Row = "row " + Rs.GetFieldValue(Rs.Fields()[0], Rec).AsString();
            for (int32_t K = 0; K < Insert.Params().Count(); ++K) {
                // Names the row and column in a failure message, which the index K alone would not
                // tell.
                SCOPED_TRACE(Row + ", column " + Rs.Fields()[K].GetName());
                ASSERT_NO_THROW(
                    Insert.Params()[K]->SetValue(Rs.GetFieldValue(Rs.Fields()[K], Rec)));
            }
            SCOPED_TRACE(Row);
            ASSERT_NO_THROW(Insert.Execute());
        }
    }

    // The condition under which a copied value counts as equal to its original.
    String Equal(const TColumn& C) const {
        const String A = String("S.") + C.Name, B = String("D.") + C.Name;
        // Floating-point columns get a tolerance only when they travelled as text; in the other
        // modes they must match exactly.
        const bool Lossy = C.Compare == cmFloat && Mode().FieldsAsString;
        if (!Lossy) return A + " IS NOT DISTINCT FROM " + B;
        // Relative difference within what the text or double form keeps.
        const char* Eps = String(C.Type) == "FLOAT" ? "1e-7" : "1e-15";
        // The tolerance scales with the original: -1.5e13 at 1e-15 may be off by 0.015, while an
        // original of 0 allows no difference at all. The casts make the server compute in double
        // precision for FLOAT columns too. The IS NULL pair is needed because the arithmetic
        // yields NULL when both sides are NULL.
        return "(" + A + " IS NULL AND " + B + " IS NULL) OR ABS(CAST(" + A +
               " AS DOUBLE PRECISION) - " + B + ") <= ABS(CAST(" + A + " AS DOUBLE PRECISION)) * " +
               Eps;
    }

    static EmbeddedDatabase* Db3;
    static test::TempDir* Db1Dir;
    static String* Db1Path;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
};

EmbeddedDatabase* RoundTripTest::Db3 = nullptr;
test::TempDir* RoundTripTest::Db1Dir = nullptr;
String* RoundTripTest::Db1Path = nullptr;

TEST_P(RoundTripTest, EveryValueComesBackEqual) {
    const std::vector<const TColumn*> Cols = Columns();
    {
        // The inner block destroys the record set, and with it the cursor on SRC, before the
        // transaction commits.
        std::unique_ptr<TGDSRecordSet> Rs = OpenSource(Cols);
        ASSERT_NO_FATAL_FAILURE(CopyRows(*Rs, Cols));
    }
    Transaction.Commit();

    const size_t Rows = (Mode().Dialect == 3 ? Dialect3Rows : Dialect1Rows).size();
    // A separate attachment opened after the commit, so the check sees what the server stored and
    // not what the tested connection holds.
    test::RawAttachment Check(Path());
    // The comparison below is an inner join, which would pass over a row missing from DST. The
    // count, five in dialect 3 and four in dialect 1, rules that out first.
    ASSERT_EQ(Check.QueryValue("SELECT COUNT(*) FROM DST"), std::to_string(Rows));
    for (const TColumn* C : Cols) {
        const auto Bad = Check.QueryValue(
            "SELECT LIST(S.ID) FROM SRC S JOIN DST D ON D.ID = S.ID WHERE NOT (" + Equal(*C) + ")");
        // LIST over no rows is NULL, which arrives here as an empty result: no row of this column
        // differs.
        if (!Bad) continue;
        // COALESCE is needed because joining text with NULL gives NULL, which would blank out the
        // whole message. A lost value is shown as "a <> NULL".
        const String Shown = String("COALESCE(CAST(S.") + C->Name +
                             " AS VARCHAR(200)), 'NULL') || ' <> ' || COALESCE(CAST(D." + C->Name +
                             " AS VARCHAR(200)), 'NULL')";
        const auto Values =
            Check.QueryValue("SELECT FIRST 1 " + Shown +
                             " FROM SRC S JOIN DST D ON D.ID = S.ID WHERE NOT (" + Equal(*C) + ")");
        // Does not end the test, so one run reports all differing columns of a mode. The IDs
        // listed are those of the row texts, counted from 1.
        ADD_FAILURE() << C->Name << " " << C->Type << " differs in rows " << *Bad << ": "
                      << Values.value_or("?");
    }
}

// Yields one test for each of the 36 modes.
INSTANTIATE_TEST_SUITE_P(Modes, RoundTripTest, ::testing::ValuesIn(Modes()));

} // namespace
} // namespace zemfa
