#include "migwizard/JexReplacer.h"

#include "rtl/Streaming.h"
#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

using namespace zemfa;

namespace {

struct TPairRow {
    const char* Library;
    const char* OldName;
    const char* NewName;
};

// Every class pair of the three replacers, as a unit declares the old classes.
const TPairRow PairRows[] = {
    {"BDE", "TDatabase", "TJexConnection"},
    {"BDE", "TQuery", "TJexQuery"},
    {"BDE", "TwwQuery", "TJexQuery"},
    {"BDE", "TTable", "TJexTable"},
    {"BDE", "TwwTable", "TJexTable"},
    {"BDE", "TStoredProc", "TJexStoredProc"},
    {"BDE", "TwwStoredProc", "TJexStoredProc"},
    {"BDE", "TUpdateSQL", "TJexUpdateSQL"},
    {"BDE", "EDBEngineError", "EJexError"},
    {"BDE", "TBatchMove", "TZrBatchMove"},
    {"IBX", "TIBDatabase", "TJexConnection"},
    {"IBX", "TIBTransaction", "TJexTransaction"},
    {"IBX", "TIBQuery", "TJexQuery"},
    {"IBX", "TIBSQL", "TJexSQL"},
    {"IBX", "TIBScript", "TJexScript"},
    {"IBX", "TIBDataSet", "TJexQuery"},
    {"IBX", "TIBTable", "TJexTable"},
    {"IBX", "TIBStoredProc", "TJexStoredProc"},
    {"IBX", "TIBUpdateSQL", "TJexUpdateSQL"},
    {"FIBPlus", "TpFIBDatabase", "TJexConnection"},
    {"FIBPlus", "TpFIBTransaction", "TJexTransaction"},
    {"FIBPlus", "TpFIBQuery", "TJexSQL"},
    {"FIBPlus", "TpFIBScripter", "TJexScript"},
    {"FIBPlus", "TpFIBDataSet", "TJexQuery"},
    {"FIBPlus", "TpFIBStoredProc", "TJexStoredProc"},
    {"FIBPlus", "TSIBfibEventAlerter", "TJexAlerter"},
    {"FIBPlus", "TFIBSQLMonitor", "TJexSQLMonitor"},
    {"FIBPlus", "EFIBError", "EJexError"},
    {"FIBPlus", "TpFIBServerProperties", "TJexServerProperties"},
    {"FIBPlus", "TpFIBConfigService", "TJexConfigService"},
    {"FIBPlus", "TpFIBLogService", "TJexLogService"},
    {"FIBPlus", "TpFIBStatisticalService", "TJexStatisticalService"},
    {"FIBPlus", "TpFIBBackupService", "TJexBackupService"},
    {"FIBPlus", "TpFIBRestoreService", "TJexRestoreService"},
    {"FIBPlus", "TpFIBValidationService", "TJexValidationService"},
    {"FIBPlus", "TpFIBSecurityService", "TJexSecurityService"},
    {"FIBPlus", "TpFIBNBackupService", "TJexBackupService"},
    {"FIBPlus", "TpFIBNRestoreService", "TJexRestoreService"},
};

String Convert(const char* Library, const String& Text) {
    TReplaceOptions Options("BDE/IBX/FibPlus");
    auto Replacer = CreateJexReplacer(*FindSourceLibrary(Library), &Options);
    String Out;
    Replacer->RewritePasText(Text, "Unit1.pas", Out);
    return Out;
}

} // namespace

// Each old class becomes its new class in a field declaration; only a BDE database
// field gets the transaction field after it.
TEST(JexReplacer, EveryPairConvertsAField) {
    for (const TPairRow& Row : PairRows) {
        SCOPED_TRACE(String(Row.Library) + " " + Row.OldName);
        String Expected = String("  X: ") + Row.NewName + ";\r\n";
        if (String(Row.OldName) == "TDatabase")
            Expected = "  X: TJexConnection;\r\n    Transaction: TJexTransaction;\r\n";
        EXPECT_EQ(Convert(Row.Library, String("  X: ") + Row.OldName + ";\r\n"), Expected);
    }
    size_t Count = 0;
    for (const TSourceLibrary& Library : SourceLibraries())
        Count += Library.Pairs.size();
    EXPECT_EQ(Count, std::size(PairRows));
}

// The uses clause naming the old unit gets the library's units after it.
TEST(JexReplacer, UsesClauseGetsTheLibraryUnits) {
    EXPECT_EQ(Convert("BDE", "uses DB, DBTables;"),
              "uses DB, DBTables, DBAccess, Jex, MemDS, JexError;");
    EXPECT_EQ(Convert("IBX", "uses IBDatabase, IBQuery;"),
              "uses IBDatabase, DBAccess, Jex, JexScript, MemDS, JexError, IBQuery;");
    EXPECT_EQ(Convert("FIBPlus", "uses FIBDatabase;"),
              "uses FIBDatabase, DBAccess, MemDS, KySQLMonitor, KyAlerter, KyScript, Jex, "
              "JexScript, JexAlerter, JexSQLMonitor, JexError, JexAdmin;");
}

// A unit that uses only the FIBPlus or IBX dataset units gets the new units after the
// first of them, once.
TEST(JexReplacer, DatasetOnlyUnitsGetTheLibraryUnits) {
    EXPECT_EQ(Convert("FIBPlus", "uses DB, FIBDataSet, pFIBDataSet;"),
              "uses DB, FIBDataSet, DBAccess, MemDS, KySQLMonitor, KyAlerter, KyScript, Jex, "
              "JexScript, JexAlerter, JexSQLMonitor, JexError, JexAdmin, pFIBDataSet;");
    EXPECT_EQ(Convert("IBX", "uses IBQuery, IBDatabase;"),
              "uses IBQuery, DBAccess, Jex, JexScript, MemDS, JexError, IBDatabase;");
    EXPECT_EQ(Convert("BDE", "uses DB, Grids;"), "uses DB, Grids;");
}

// Each database of a class gets a transaction field of its own name, on the unit's own
// line breaks; a class with one database keeps the field "Transaction".
TEST(JexReplacer, EachDatabaseGetsItsOwnTransactionField) {
    const struct {
        const char* Text;
        const char* Expected;
    } Rows[] = {
        {"type\n  TF = class(TForm)\n    A: TDatabase;\n    B: TDatabase;\n  end;\n",
         "type\n  TF = class(TForm)\n    A: TJexConnection;\n    ATransaction: TJexTransaction;\n"
         "    B: TJexConnection;\n    BTransaction: TJexTransaction;\n  end;\n"},
        {"type\r\n  TF = class\r\n    A, B: TDatabase;\r\n  end;\r\n",
         "type\r\n  TF = class\r\n    A, B: TJexConnection;\r\n    ATransaction, BTransaction: "
         "TJexTransaction;\r\n  end;\r\n"},
        // one database in each of two classes: each keeps the plain name
        {"type\n  TF = class\n    A: TDatabase;\n  end;\n  TG = class\n    B: TDatabase;\n  end;\n",
         "type\n  TF = class\n    A: TJexConnection;\n    Transaction: TJexTransaction;\n  end;\n"
         "  TG = class\n    B: TJexConnection;\n    Transaction: TJexTransaction;\n  end;\n"},
    };
    for (const auto& Row : Rows)
        EXPECT_EQ(Convert("BDE", Row.Text), Row.Expected) << Row.Text;
}

// A BDE database outside a field declaration gets no transaction field: a parameter
// or a constructor call with one would not compile.
TEST(JexReplacer, TransactionFieldOnlyAfterAFieldDeclaration) {
    EXPECT_EQ(Convert("BDE",
                      "procedure P(D: TDatabase);\r\nbegin\r\n  D := TDatabase.Create(nil);\r\n"
                      "end;\r\n"),
              "procedure P(D: TJexConnection);\r\nbegin\r\n  D := TJexConnection.Create(nil);\r\n"
              "end;\r\n");
}

TEST(JexReplacer, SourceLibrariesAreFoundByName) {
    ASSERT_EQ(SourceLibraries().size(), 3u);
    EXPECT_EQ(SourceLibraries()[0].Name, "BDE");
    EXPECT_EQ(SourceLibraries()[1].Name, "IBX");
    EXPECT_EQ(SourceLibraries()[2].Name, "FIBPlus");
    EXPECT_EQ(FindSourceLibrary("fibplus"), &SourceLibraries()[2]);
    EXPECT_EQ(FindSourceLibrary("ADO"), nullptr);
}

// The keep rule reads the new classes' published properties: every class the
// replacers convert to is registered with them, except the two this library lacks,
// whose converted components keep all their properties.
TEST(JexReplacer, NewClassesAreRegistered) {
    RegisterJexClasses();
    for (std::string_view Name : JexRegisteredClasses()) {
        bool Absent = Name == "TJexScript" || Name == "TJexAlerter";
        EXPECT_EQ(static_cast<bool>(GetClass(String(Name))), !Absent) << Name;
        EXPECT_EQ(FindClassInfo(Name) != nullptr, !Absent) << Name;
    }
    EXPECT_EQ(JexRegisteredClasses().size(), 18u);
}

// Comments are prose: an apostrophe in them starts no string, so the old classes after
// it are converted too; strings in code stay as they are.
TEST(JexReplacer, ClassesInCommentsWithApostrophes) {
    EXPECT_EQ(Convert("BDE", "{ don't open a TQuery here }\r\n(* it's a TTable *)\r\n"
                             "// the user's TDatabase\r\ns := 'TQuery';\r\n"),
              "{ don't open a TJexQuery here }\r\n(* it's a TJexTable *)\r\n"
              "// the user's TJexConnection\r\ns := 'TQuery';\r\n");
    EXPECT_EQ(Convert("BDE", "{ 2TQuery TQuery2 TQuery_ }"), "{ 2TQuery TQuery2 TQuery_ }");
}

// The wizard's three replacers share one options object, in the dialog's order.
TEST(JexReplacer, ReplacersShareTheirOptions) {
    TJexReplacers Replacers;
    EXPECT_EQ(Replacers.Options().Caption(), "BDE/IBX/FibPlus Migration Wizard");
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Replacers.Replacer(i).ReplaceOptions(), &Replacers.Options());
    EXPECT_EQ(&Replacers.Replacer(*FindSourceLibrary("IBX")), &Replacers.Replacer(1));
    String NewName;
    EXPECT_TRUE(Replacers.Replacer(2).FindNewClass("TpFIBNRestoreService", NewName));
    EXPECT_EQ(NewName, "TJexRestoreService");
    EXPECT_FALSE(Replacers.Replacer(0).FindNewClass("TIBQuery", NewName));
    EXPECT_THROW(Replacers.Replacer(3), EListError);
}
