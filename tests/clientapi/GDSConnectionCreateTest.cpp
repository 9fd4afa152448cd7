// ctest-labels: embedded
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexClasses.h"
#include "clientapi/JexCreateDatabase.h"
#include "framework/KyConsts.h"

#include "support/RawClient.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zemfa {
namespace {

using test::TempDir;

// Only fills in the connection and does not attach it. The parameter lines are stored in the given
// order and unchecked, so a bad line shows up when CreateDatabase is called.
std::unique_ptr<TGDSConnection> NewConnection(const String& Database,
                                              const std::vector<String>& Lines,
                                              const String& User = "SYSDBA") {
    auto C = std::make_unique<TGDSConnection>();
    C->SetUsername(User);
    C->SetDatabase(Database);
    for (const String& Line : Lines)
        C->GetParams().Add(Line);
    return C;
}

// Reads by path through the test helper, not through the connection under test, so the answer
// comes from the database itself. Trim drops the blank padding of fixed-width columns, and a
// missing value becomes "<null>", which fails the comparison with a readable text.
String Query(const String& Path, const String& SQL) {
    return Trim(test::QueryValue(Path, SQL).value_or("<null>"));
}

// Turns a raised error into its text so that a test can compare it in one line. Only Exception and
// types derived from it are caught; anything else reaches gtest and fails the test. A call that
// succeeds yields "<no error>", which matches none of the expected texts.
String ErrorOf(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "<no error>";
}

// User is the name set on the connection and Owner the one the database must end up with; they
// differ when a USER line is present. The expected values are strings because Query returns text.
struct CreateCase {
    std::vector<String> Lines;
    String User;
    String PageSize, Dialect, Charset, Owner;
};

TEST(GDSConnectionCreateTest, ClausesFromParameterLines) {
    // The second case mixes lower case, stray blanks, an optional "=" and a quoted name, and also
    // carries utf8_filename, a connect option that must not be refused here. The third expects
    // dialect 3 and character set NONE although SET NAMES says UTF8: that line is about the
    // attachment, not the database default. Its empty line must be skipped.
    const std::vector<CreateCase> Cases = {
        {{"PAGE_SIZE 16384", "DEFAULT CHARACTER SET UTF8", "SQL_DIALECT 3"},
         "SYSDBA",
         "16384",
         "3",
         "UTF8",
         "SYSDBA"},
        {{"page_size=4096", "  default   character set win1252 collation pxw_intl ",
          "sql_dialect=1", "USER 'ALICE'", "utf8_filename"},
         "SYSDBA",
         "4096",
         "1",
         "WIN1252",
         "ALICE"},
        // Without a USER line the connection's user name creates the database.
        {{"PAGE_SIZE = 8192", "SET NAMES 'UTF8'", ""}, "BOB", "8192", "3", "NONE", "BOB"},
    };
    for (const CreateCase& Case : Cases) {
        // Declared before the connection, so it is destroyed after it.
        TempDir Dir;
        const String Path = Dir.File("created.fdb");
        auto C = NewConnection(Path, Case.Lines, Case.User);
        C->CreateDatabase();
        SCOPED_TRACE(Case.Lines[0]);
        ASSERT_TRUE(C->GetConnected());
        EXPECT_NE(C->GetDatabaseHandle(), 0u);
        // The connection's own view of the dialect; the query two lines below asks the database
        // for the same fact.
        EXPECT_EQ(IntToStr(C->GetDBSQLDialect()), Case.Dialect);
        EXPECT_EQ(Query(Path, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"), Case.PageSize);
        EXPECT_EQ(Query(Path, "SELECT MON$SQL_DIALECT FROM MON$DATABASE"), Case.Dialect);
        EXPECT_EQ(Query(Path, "SELECT MON$OWNER FROM MON$DATABASE"), Case.Owner);
        // The column is null when the database has no default character set; COALESCE turns that
        // into the NONE of the third case.
        EXPECT_EQ(Query(Path, "SELECT COALESCE(RDB$CHARACTER_SET_NAME, 'NONE') FROM RDB$DATABASE"),
                  Case.Charset);
        // The lines stay as the caller gave them.
        EXPECT_EQ(C->GetParams().Count(), static_cast<int32_t>(Case.Lines.size()));
        // Dropping has to do three things at once: end the attachment, clear the handle and remove
        // the file.
        C->DropDatabase();
        EXPECT_FALSE(C->GetConnected());
        EXPECT_EQ(C->GetDatabaseHandle(), 0u);
        EXPECT_FALSE(std::filesystem::exists(Path));
    }
}

// The clauses of the statement that the server takes: a length in pages, secondary files
// and a delimited role name.
TEST(GDSConnectionCreateTest, LengthSecondaryFilesAndDelimitedRole) {
    TempDir Dir;
    const String Path = Dir.File("main.fdb");
    // The quote and the blank in this name force the quoted form of the FILE line, while Third
    // goes in bare and ends at the next blank.
    const String Second = Dir.File("it's second.fdb2");
    const String Third = Dir.File("third.fdb3");
    auto C = NewConnection(
        Path, {"LENGTH 1000 PAGES", "FILE " + QuotedStr(Second) + " STARTING AT 1001",
               "FILE " + Third + " LENGTH = 500 PAGE STARTING AT PAGE 3000", "ROLE \"Mixed\""});
    C->CreateDatabase();
    ASSERT_TRUE(C->GetConnected());
    // The inner ORDER BY fixes the order in which LIST joins the rows, so the result can be
    // compared as one string: second file at page 1001, then third file at page 3000.
    EXPECT_EQ(Query(Path, "SELECT LIST(TRIM(RDB$FILE_NAME) || '@' || RDB$FILE_START, '|') "
                          "FROM (SELECT * FROM RDB$FILES ORDER BY RDB$FILE_START)"),
              Second + "@1001|" + Third + "@3000");
    C->DropDatabase();
    EXPECT_FALSE(std::filesystem::exists(Path));
}

TEST(GDSConnectionCreateTest, QuotesAndSemicolonsInValuesStayLiteral) {
    TempDir Dir;
    const String Path = Dir.File("it's.fdb");
    // If this value were pasted in without doubling its quote, the literal would end after the d
    // and the rest would be read as statement text.
    const String Delta = Dir.File("d'elta; DROP DATABASE.delta");
    // A bare value and a quoted one both reach the server as one literal.
    auto C = NewConnection(Path, {"USER O'BRIEN;X", "DIFFERENCE FILE " + QuotedStr(Delta)});
    C->CreateDatabase();
    ASSERT_TRUE(C->GetConnected());
    // The bare USER value runs to the end of the line, quote and semicolon included.
    EXPECT_EQ(Query(Path, "SELECT MON$OWNER FROM MON$DATABASE"), "O'BRIEN;X");
    // No secondary files were asked for, so the difference file is the one row expected here.
    EXPECT_EQ(Query(Path, "SELECT RDB$FILE_NAME FROM RDB$FILES"), Delta);
    C->DropDatabase();
    EXPECT_FALSE(std::filesystem::exists(Path));
}

TEST(GDSConnectionCreateTest, BadLinesRaiseBeforeAnythingIsCreated) {
    // Each pair is a line and a piece of the error text it must cause. The lines cover text left
    // over after a complete value, missing or zero values, unclosed or empty quotes and unknown
    // names. The last one needs its explicit length of 8: built from the literal alone, the string
    // would stop at the NUL and become the valid line "USER A".
    const std::vector<std::pair<String, String>> Cases = {
        {"PAGE_SIZE 8192; DROP DATABASE", "Invalid value of database creation parameter PAGE_SIZE"},
        {"DEFAULT CHARACTER SET UTF8; DROP", "parameter DEFAULT CHARACTER SET"},
        {"DEFAULT CHARACTER SET UTF8 COLLATE X", "parameter DEFAULT CHARACTER SET"},
        {"ROLE x'y", "parameter ROLE"},
        {"SQL_DIALECT 4", "parameter SQL_DIALECT"},
        {"LENGTH", "parameter LENGTH"},
        {"PASSWORD 'secret' PAGE_SIZE 1", "parameter PASSWORD"},
        {"PASSWORD 'secret", "parameter PASSWORD"},
        {"FILE '/tmp/x.fdb", "parameter FILE"},
        {"FILE '/tmp/x.fdb' STARTING AT", "parameter FILE"},
        {"FILE '/tmp/x.fdb' STARTING AT 0", "parameter FILE"},
        {"FILE '/tmp/x.fdb' STARTING 10; DROP", "parameter FILE"},
        {"FILE /tmp/x.fdb LENGTH 10 PAGES STARTING 5 X", "parameter FILE"},
        {"LENGTH 100 PAGESX", "parameter LENGTH"},
        {"LENGTH 100 PAGES PAGES", "parameter LENGTH"},
        {"ROLE \"A\"B\"", "parameter ROLE"},
        {"ROLE \"\"", "parameter ROLE"},
        {"PAGE_SIZES 8192", "Unknown database creation parameter PAGE_SIZES"},
        {"isc_dpb_lc_ctype=UTF8", "Unknown database creation parameter isc_dpb_lc_ctype"},
        {"); DROP DATABASE", "Unknown database creation parameter );"},
        {String("USER A\0B", 8), "parameter USER"},
    };
    TempDir Dir;
    const String Path = Dir.File("never.fdb");
    for (const auto& [Line, Expected] : Cases) {
        // A valid line comes first, so the bad one is met after something has already been
        // accepted, and it sits at index 1 for the check below.
        auto C = NewConnection(Path, {"LENGTH 100", Line});
        const String Message = ErrorOf([&] { C->CreateDatabase(); });
        EXPECT_NE(Message.find(Expected), String::npos) << Line << ": " << Message;
        // The error names the parameter but must not echo its value; this matters for the two
        // PASSWORD lines.
        EXPECT_EQ(Message.find("secret"), String::npos) << Message;
        EXPECT_FALSE(C->GetConnected());
        EXPECT_EQ(C->GetDatabaseHandle(), 0u);
        EXPECT_EQ(C->GetParams().Strings(1), Line);
        EXPECT_FALSE(std::filesystem::exists(Path));
    }
    // The length keeps the NUL in the string. Read as a C string, this name would end at
    // never.fdb.
    auto Cut = NewConnection(Path + String("\0.x", 3), {});
    EXPECT_EQ(ErrorOf([&] { Cut->CreateDatabase(); }), "The database name contains a NUL byte");
    // The second spelling is in lower case: names are matched without regard to case, and the
    // error gives the upper-case form.
    auto Twice = NewConnection(Path, {"PAGE_SIZE 8192", "page_size 4096"});
    EXPECT_EQ(ErrorOf([&] { Twice->CreateDatabase(); }),
              "Database creation parameter PAGE_SIZE is given more than once");
}

TEST(GDSConnectionCreateTest, StatementText) {
    // Pure text building, no server needed. The clauses come out in a fixed order, not in the
    // order of the lines: the character set is given first and written last. The USER line wins
    // over the SYSDBA argument.
    const TCreateDatabaseSQL Create = BuildCreateDatabaseSQL(
        "/db/o'k.fdb", {"default character set UTF8", "USER 'A''B'", "PAGE_SIZE=8192"}, "SYSDBA",
        "pa'ss");
    EXPECT_EQ(Create.SQL, "CREATE DATABASE '/db/o''k.fdb' USER 'A''B'\nPASSWORD 'pa''ss'\n"
                          "PAGE_SIZE 8192\nDEFAULT CHARACTER SET UTF8\n");
    // Zero means that no SQL_DIALECT line was given.
    EXPECT_EQ(Create.Dialect, 0);
    // Values are written anew: literals and delimited names with their quotes doubled.
    const TCreateDatabaseSQL Files = BuildCreateDatabaseSQL(
        "/db/a.fdb",
        {"FILE '/db/it''s.fdb2' STARTING AT PAGE 2000", "role \"Mi\"\"xed\"",
         "FILE /db/c.fdb3 length = 10 page starting 4000", "LENGTH=1000 PAGES"},
        "", "");
    // Empty user and password arguments leave out their clauses. LENGTH moves ahead of the files,
    // the files keep their order, and the optional words are normalised: "length = 10 page
    // starting 4000" becomes "LENGTH 10 STARTING AT 4000".
    EXPECT_EQ(Files.SQL, "CREATE DATABASE '/db/a.fdb' ROLE \"Mi\"\"xed\"\nLENGTH 1000\n"
                         "FILE '/db/it''s.fdb2' STARTING AT 2000\n"
                         "FILE '/db/c.fdb3' LENGTH 10 STARTING AT 4000\n");
}

TEST(GDSConnectionCreateTest, FailedCreateLeavesConnectionDetached) {
    TempDir Dir;
    const String Path = Dir.File("twice.fdb");
    auto First = NewConnection(Path, {});
    First->CreateDatabase();
    // First is still attached to this very file, so the server refuses to create it again.
    auto Second = NewConnection(Path, {"PAGE_SIZE 8192"});
    EXPECT_THROW(Second->CreateDatabase(), EJexError);
    EXPECT_FALSE(Second->GetConnected());
    EXPECT_EQ(Second->GetDatabaseHandle(), 0u);
    // The failed create must not add lines of its own, such as the utf8_filename that Connect
    // adds.
    EXPECT_EQ(Second->GetParams().Count(), 1);
    EXPECT_EQ(ErrorOf([&] { First->CreateDatabase(); }), SConnectionOpen);
    First->DropDatabase();
    EXPECT_EQ(ErrorOf([&] { First->DropDatabase(); }), SConnectionClosed);
}

TEST(GDSConnectionCreateTest, FailedDropLeavesConnectionAttached) {
    TempDir Dir;
    const String Path = Dir.File("busy.fdb");
    auto C = NewConnection(Path, {});
    C->CreateDatabase();
    {
        // A second attachment keeps the database in use, so the drop fails and C must stay
        // attached. Leaving the block destroys Other, and the same call then succeeds.
        test::RawAttachment Other(Path);
        EXPECT_THROW(C->DropDatabase(), EJexError);
        EXPECT_TRUE(C->GetConnected());
        EXPECT_NE(C->GetDatabaseHandle(), 0u);
    }
    C->DropDatabase();
    EXPECT_FALSE(std::filesystem::exists(Path));
}

TEST(GDSConnectionCreateTest, DropClearsTheInternalTransaction) {
    TempDir Dir;
    const String Path = Dir.File("drop.fdb");
    auto C = NewConnection(Path, {});
    C->CreateDatabase();
    // The pointer is fetched once and used again after the drop and the second create, so the
    // object has to outlive the attachment.
    TZrTransaction* Internal = C->GetInternalTransaction();
    Internal->StartTransaction();
    C->DropDatabase();
    // A transaction still marked active would refer to a database that is gone.
    EXPECT_FALSE(Internal->GetInTransaction());
    // The next database works with it from scratch.
    C->CreateDatabase();
    C->ExecuteSQL("CREATE TABLE T (I INTEGER)");
    Internal->StartTransaction();
    Internal->Commit();
    C->DropDatabase();
}

// A created database is used at once, in the connection's character set, like an
// attached one; a SET NAMES line of the user's own wins.
TEST(GDSConnectionCreateTest, CreatedDatabaseTakesQueriesInTheConnectionsCharset) {
    TempDir Dir;
    // Text: "é" as the connection hands it over (8-bit text stays in the connection's set).
    const struct {
        // CharsetId is the id the server reports for the attachment: 4 for UTF8, 53 for WIN1252,
        // 52 for WIN1251. In the second row UseUnicode overrides WIN1252. The last row uses a
        // plain x because WIN1251 has no é.
        std::vector<String> Lines;
        String Charset;
        bool UseUnicode;
        int32_t CharsetId;
        String Text;
    } Cases[] = {{{}, "UTF8", false, 4, "\xC3\xA9"},
                 {{}, "WIN1252", true, 4, "\xC3\xA9"},
                 {{}, "WIN1252", false, 53, "\xE9"},
                 {{"SET NAMES WIN1251"}, "", false, 52, "x"}};
    int32_t N = 0;
    for (const auto& Case : Cases) {
        const String Path = Dir.File("charset" + std::to_string(++N) + ".fdb");
        auto C = NewConnection(Path, Case.Lines);
        // Both settings must be in place before the create, since the attachment takes its
        // character set when it is made.
        C->SetCharset(Case.Charset);
        C->SetUseUnicode(Case.UseUnicode);
        C->CreateDatabase();
        SCOPED_TRACE(Case.Charset);
        TGDSTransaction T;
        T.AddConnection(C.get());
        T.StartTransaction();
        TGDSRecordSet Rs;
        Rs.SetConnection(C.get());
        Rs.SetTransaction(&T);
        // The _UTF8 prefix tells the server how to read the two bytes whatever the attachment
        // uses. It then converts on the way out, so under WIN1252 they arrive as the single byte
        // E9.
        const String Literal = Case.Text == "x" ? "'x'" : "_UTF8 '\xC3\xA9'";
        Rs.SetSQL("SELECT MON$CHARACTER_SET_ID, " + Literal +
                  " FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        Rs.Open();
        ASSERT_TRUE(Rs.GetNextRecord(nullptr));
        EXPECT_EQ(Rs.GetFieldValue(Rs.Fields()[0], Rs.GetCurrentRecord()).AsInteger(),
                  Case.CharsetId);
        EXPECT_EQ(Rs.GetFieldValue(Rs.Fields()[1], Rs.GetCurrentRecord()).AsString(), Case.Text);
        // Record set, transaction and database are finished in this order, the reverse of how they
        // were opened.
        Rs.Close();
        T.Rollback();
        C->DropDatabase();
    }
}

TEST(GDSConnectionCreateTest, OnlineDumpOnFirebirdRaisesAndLeavesNothing) {
    TempDir Dir;
    const String Path = Dir.File("dump.fdb");
    test::CreateDatabase(Path, {});
    auto C = NewConnection(Path, {"lc_ctype=UTF8"});
    const String Message = ErrorOf([&] { C->OnlineDump(Dir.File("dump.gbk"), true, {}); });
    EXPECT_EQ(Message, SOnlineDumpNotSupported);
    EXPECT_FALSE(C->GetConnected());
    EXPECT_EQ(C->GetDatabaseHandle(), 0u);
    ASSERT_EQ(C->GetParams().Count(), 1);
    EXPECT_EQ(C->GetParams().Strings(0), "lc_ctype=UTF8");
    // Leaves out the query's own attachment and the engine's system ones, so zero means that the
    // refused dump left no attachment behind.
    EXPECT_EQ(Query(Path, "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                          "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"),
              "0");
    // The connection still attaches as usual.
    C->Connect("");
    EXPECT_TRUE(C->GetConnected());
    C->Disconnect();
    test::DropDatabase(Path, {});
}

} // namespace
} // namespace zemfa
