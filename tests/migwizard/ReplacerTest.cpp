// The replacer over real files with a small rule set of its own: the unit and form walks,
// folder and project runs with backups and the undo file, the restore, and the runs
// that must be refused or fail without losing anything.
#include "migwizard/Replacer.h"
#include "migwizard/FormParser.h"
#include "migwizard/UndoFile.h"
#include "rtl/Assertions.h"
#include "rtl/Classes.h"
#include "rtl/FormFiles.h"
#include "support/FileTree.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace zemfa {

namespace {

using test::ReadAll;
using test::WriteAll;

// Every file below Folder (relative name -> bytes).
void Snapshot(const std::string& Folder, const std::string& Prefix,
              std::map<std::string, std::string>& Files) {
    // A folder that cannot be opened adds nothing, so a missing folder and an empty one give the
    // same snapshot. Tests that compare snapshots cannot tell these two apart.
    DIR* Dir = opendir(Folder.c_str());
    if (!Dir) return;
    while (const dirent* E = readdir(Dir)) {
        const std::string Name = E->d_name;
        // Without this skip the "." entry would lead back into the same folder and the recursion
        // would not end.
        if (Name == "." || Name == "..") continue;
        const std::string Path = Folder + "/" + Name;
        // Subfolders appear only as prefixes of their files: Form2.pas inside sub gets the key
        // "sub/Form2.pas", and a folder without files leaves no trace in the map.
        if (IsFolder(Path))
            Snapshot(Path, Prefix + Name + "/", Files);
        else
            Files[Prefix + Name] = ReadAll(Path);
    }
    closedir(Dir);
}

// A run log: each line followed by an empty one.
std::string LogOf(std::initializer_list<std::string> Lines) {
    // One entry "No changes" becomes "No changes" followed by two CR LF pairs. The last line gets
    // them too, so the result matches a whole log file and not just a part of one.
    std::string Log;
    for (const std::string& Line : Lines)
        Log += Line + "\r\n\r\n";
    return Log;
}

// The map is ordered by name, so two snapshots compare equal whatever order readdir returns the
// entries in. The values are full file contents, which makes a comparison of two maps a
// byte-for-byte check of the whole tree.
std::map<std::string, std::string> Snapshot(const std::string& Folder) {
    std::map<std::string, std::string> Files;
    Snapshot(Folder, "", Files);
    return Files;
}

// Keeps the base rules out of the way: a DatabaseName becomes the connection the alias
// names, every other property stays.
class TTestFormParser : public TFormParser {
public:
    using TFormParser::TFormParser;

protected:
    // The value arrives as it stands in the form, quotes included, and the callback wants the bare
    // alias: 'SALES' is 7 characters, and substr(1, 5) gives SALES. A DatabaseName value must
    // therefore have both its quotes here.
    void ProcessProperty(const String& PropName, const String& PropValue) override {
        if (PropName == "DatabaseName") {
            const String Connection =
                OnGetPropertyValue()
                    ? OnGetPropertyValue()(PropName, PropValue.substr(1, PropValue.size() - 2))
                    : String();
            // An alias that no collected database answers for gives an empty string, and so does a
            // parser without a callback. In both cases the DatabaseName property is dropped and
            // nothing takes its place.
            if (!Connection.empty()) AddProperty("Connection", Connection);
            return;
        }
        AddProperty(PropName, PropValue);
    }
};

// Its rule set is just large enough to tell the cases apart: one class with extra text for fields
// (TDatabase) and two that are merely renamed. Overridden hooks record the log display and make a
// chosen commit fail.
class TTestReplacer : public TComponentReplacer {
public:
    // The factory makes a new parser on each call, so no parser state is shared between calls of
    // it. The added units start with a comma because they go right behind the old unit's name:
    // "uses OldDB;" becomes "uses OldDB, NewAccess, NewCore;".
    explicit TTestReplacer(TReplaceOptions* Options)
        : TComponentReplacer([] { return std::make_unique<TTestFormParser>(); }, "OldDB",
                             ", NewAccess, NewCore", Options) {
        AddReplacePair("TDatabase", "TTestConnection");
        AddReplacePair("TQuery", "TTestQuery");
        AddReplacePair("TTable", "TTestTable");
    }

    using TComponentReplacer::DoGetPropertyValue;
    // A commit of a file whose name holds this text fails.
    String FailCommitOf;
    // Nothing clears this between runs, so a test that expects no display has to check that before
    // the first run that does show the log.
    String ShownLog;

protected:
    // The returned text ends without a semicolon because the one after the old class name stays in
    // the unit. For "Database1: TDatabase;" it supplies the new class, a semicolon and the
    // Transaction line, and the old semicolon then closes that line.
    String GetNewClassText(const String& OldName, const String& NewName,
                           const TClassTextContext& Context) override {
        // Field names are given only where the class name is the type of a declaration that may
        // take the extra line. For a parameter, a call or a function result the list must be
        // empty, or a second declaration would land in the middle of an expression.
        if (!Context.FieldNames.empty() && OldName == "TDatabase")
            return NewName + ";\r\n    Transaction: TTestTransaction";
        return NewName;
    }
    // The first 25 characters are exactly "Test Migration Wizard log", so the check does not
    // depend on the creation time that follows.
    void ViewLogFile(const String& FileName) override {
        // The log is complete and closed when it is shown.
        ShownLog = FileName + ": " + ReadAll(FileName).substr(0, 25);
    }
    // The error is thrown before the base method runs, so the destination keeps its old bytes. The
    // text is searched in the whole destination path, not just in the file name, so it should not
    // occur in a folder name of the test.
    void CommitFile(const String& Source, const String& Dest) override {
        if (!FailCommitOf.empty() && Dest.find(FailCommitOf) != String::npos)
            throw EWriteError("Cannot write file \"" + Dest + "\". Test failure.");
        TComponentReplacer::CommitFile(Source, Dest);
    }
};

// Temporary folders of the runs go below the test's own folder.
class TReplacerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into FOldTmp before setenv is called, because setenv may invalidate
        // the pointer that getenv returned. FHadTmp keeps an unset variable apart from one that is
        // set but empty.
        const char* Old = getenv("TMPDIR");
        FHadTmp = Old != nullptr;
        if (Old) FOldTmp = Old;
        // The folder has to exist before a run starts: a TMPDIR that leads nowhere makes the run
        // refuse. Having it below the test's folder also lets a test check that a run left nothing
        // behind in it.
        ForceFolders(Tmp.File("tmp"));
        setenv("TMPDIR", Tmp.File("tmp").c_str(), 1);
        // The replacer was built with a pointer to these options before they were filled in. It
        // works from their current values, so a test can also change them between two runs.
        Options.Dest = sdDirectory;
        Options.Directory = Tmp.File("src");
        Options.IncludeSubDirs = true;
        Options.BackupDir = Tmp.File("backup");
        // The clock is fixed so that the whole log can be compared. Day 46000 counted from 30
        // December 1899 is 9 December 2025 and .5 is noon, which the log shows as 12/09/2025
        // 12:00:00.
        Replacer.Log().SetClock([] { return 46000.5; });
    }
    // The environment belongs to the whole process, so without this a later test would inherit
    // this test's temporary folder. A variable that was not set before is removed again, not left
    // empty.
    void TearDown() override {
        if (FHadTmp)
            setenv("TMPDIR", FOldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    std::string Src(const std::string& Name) const { return Tmp.File("src/" + Name); }

    test::TempDir Tmp;
    // The name goes in front of "Migration Wizard" in the caption, which is why the logs of these
    // tests start with "Test Migration Wizard log".
    TReplaceOptions Options{"Test"};
    // It must stay declared after Options: members are built in this order and destroyed in
    // reverse, so the options it points to outlive it.
    TTestReplacer Replacer{&Options};

private:
    bool FHadTmp = false;
    std::string FOldTmp;
};

// ---- Unit text ----

TEST_F(TReplacerTest, UnitTextCases) {
    // Changes counts one for a completed uses clause and one for each replaced class name,
    // including names in comments. An added Transaction line is not counted apart from its class.
    struct TCase {
        const char* In;
        const char* Out;
        int32_t Changes;
    };
    // Names match without regard to case, but only as whole identifiers: tquery is replaced, while
    // TQueryX, xTQuery and TQuery_1 stay. A byte above 127 counts as part of a word, so the TQuery
    // directly behind \xE9 stays too. Text in string literals is not touched, and OldDB matters
    // only inside a uses clause.
    const TCase Cases[] = {
        {"uses Forms, OldDB, Dialogs;", "uses Forms, OldDB, NewAccess, NewCore, Dialogs;", 1},
        // A clause that has the units already is left alone; a partial one gets the rest.
        {"uses OldDB, NewAccess, NewCore;", "uses OldDB, NewAccess, NewCore;", 0},
        {"uses OldDB, NewCore;", "uses OldDB, NewAccess, NewCore;", 1},
        {"x := OldDB;", "x := OldDB;", 0},
        {"q: TQuery; s := 'TQuery'; { a TQuery here }",
         "q: TTestQuery; s := 'TQuery'; { a TTestQuery here }", 2},
        {"// tquery in a line comment", "// TTestQuery in a line comment", 1},
        // A field gets its transaction; parameters, calls and casts do not.
        {"  Database1: TDatabase;\r\n",
         "  Database1: TTestConnection;\r\n    Transaction: TTestTransaction;\r\n", 1},
        {"procedure P(D: TDatabase); begin D := TDatabase.Create(nil); end;",
         "procedure P(D: TTestConnection); begin D := TTestConnection.Create(nil); end;", 2},
        {"function F: TDatabase;", "function F: TTestConnection;", 1},
        // Comments of every kind; an apostrophe in a comment hides nothing.
        {"(* it's a TTable *) T: TTable; { don't use TQuery } // tquery's",
         "(* it's a TTestTable *) T: TTestTable; { don't use TTestQuery } // TTestQuery's", 4},
        {"{ TQueryX xTQuery TQuery_1 } {caf\xE9TQuery}",
         "{ TQueryX xTQuery TQuery_1 } {caf\xE9TQuery}", 0},
    };
    for (const TCase& C : Cases) {
        String Out;
        // Only the name of the unit is given; no such file is written in this test, so the
        // rewriting works on the passed text alone.
        const int32_t Changes = Replacer.RewritePasText(C.In, Src("Unit1.pas"), Out);
        EXPECT_EQ(Out, C.Out) << C.In;
        EXPECT_EQ(Changes, C.Changes) << C.In;
    }
    // A second run over converted text changes nothing.
    String Once, Twice;
    // OldDB stays in the clause after the first pass, so the second pass must see that NewAccess
    // and NewCore are already there. Otherwise each run would add them once more.
    Replacer.RewritePasText("uses OldDB;\r\nvar D: TDatabase;\r\n", Src("Unit1.pas"), Once);
    EXPECT_EQ(Replacer.RewritePasText(Once, Src("Unit1.pas"), Twice), 0);
    EXPECT_EQ(Twice, Once);
}

// The fourth argument collects the form files a unit refers to. An asterisk stands for the unit's
// own name, so "*.dfm" in Unit1.pas means Unit1.dfm. A form is reported only if it exists, and
// under its name on disk: main_2.dfm finds Main_2.DFM. Other extensions and plain comments give
// nothing.
TEST_F(TReplacerTest, ResourceDirectivesNameFormFiles) {
    WriteAll(Src("Unit1.dfm"), "object Form1: TForm1\r\nend\r\n");
    WriteAll(Src("Form1.dfm"), "object Form1: TForm1\r\nend\r\n");
    WriteAll(Src("Main_2.DFM"), "object Main: TForm\r\nend\r\n");
    // An empty Form means that the directive must yield no form file at all.
    struct TCase {
        const char* Directive;
        std::string Form;
    };
    const TCase Cases[] = {{"{$R *.dfm}", Src("Unit1.dfm")},
                           {"{$R *.DFM}", Src("Unit1.dfm")},
                           {"{$R Form1.dfm}", Src("Form1.dfm")},
                           {"{$RESOURCE main_2.dfm}", Src("Main_2.DFM")},
                           {"{$R Missing.dfm}", ""},
                           {"{$R *.res}", ""},
                           {"{$R Form1.dfmx}", ""},
                           {"{ Form1.dfm }", ""}};
    for (const TCase& C : Cases) {
        // The list is new for each directive, so a form found for one case cannot satisfy the
        // next.
        std::vector<String> Forms;
        String Out;
        Replacer.RewritePasText(String("unit Unit1;\r\n") + C.Directive + "\r\n", Src("Unit1.pas"),
                                Out, &Forms);
        // Directives are only read. The text must come back unchanged even when a form was found.
        EXPECT_EQ(Out, String("unit Unit1;\r\n") + C.Directive + "\r\n");
        if (C.Form.empty())
            EXPECT_TRUE(Forms.empty()) << C.Directive;
        else
            EXPECT_EQ(Forms, std::vector<String>{C.Form}) << C.Directive;
    }
}

// ---- Form text ----

const char* const PanelForm = "object Form1: TForm1\r\n"
                              "  Left = 10\r\n"
                              "  object Panel1: TPanel\r\n"
                              "    Align = alTop\r\n"
                              "    object Query1: TQuery\r\n"
                              "      SQL.Strings = (\r\n"
                              "        'select 1'\r\n"
                              "        'from rdb$database')\r\n"
                              "      Left = 8\r\n"
                              "      object Query1ID: TIntegerField\r\n"
                              "        FieldName = 'ID'\r\n"
                              "      end\r\n"
                              "    end\r\n"
                              "  end\r\n"
                              "  object Item: TTable\r\n"
                              "    Top = 4\r\n"
                              "  end\r\n"
                              "  inherited Query2: TQuery\r\n"
                              "  end\r\n"
                              "end\r\n";

// The three changes are Query1, Item and Query2; TPanel and TIntegerField have no pair and are
// copied. Query1 sits two levels deep and has a child of its own, so rebuilding it must keep both
// its depth and its nested object. The closing call passes one string as source and as result,
// which RewriteFormText has to allow.
TEST_F(TReplacerTest, FormTextRebuildsObjectsAtTheirDepth) {
    String Out;
    EXPECT_EQ(Replacer.RewriteFormText(PanelForm, Out), 3);
    EXPECT_EQ(Out, "object Form1: TForm1\r\n"
                   "  Left = 10\r\n"
                   "  object Panel1: TPanel\r\n"
                   "    Align = alTop\r\n"
                   "    object Query1: TTestQuery\r\n"
                   "      SQL.Strings = (\r\n"
                   // Further value lines keep their own indentation after the object's.
                   "                'select 1'\r\n"
                   "                'from rdb$database')\r\n"
                   "      Left = 8\r\n"
                   "      object Query1ID: TIntegerField\r\n"
                   "        FieldName = 'ID'\r\n"
                   "      end\r\n"
                   "    end\r\n"
                   "  end\r\n"
                   "  object Item: TTestTable\r\n"
                   "    Top = 4\r\n"
                   "  end\r\n"
                   // an inherited block is converted as its ancestor's object is
                   "  inherited Query2: TTestQuery\r\n"
                   "  end\r\n"
                   "end\r\n");
    // Without old classes nothing changes.
    EXPECT_EQ(Replacer.RewriteFormText(Out, Out), 0);
}

// A rebuilt object is written anew, so its line ends have to follow those of the source. CR LF
// inside a form that uses LF would leave the file with mixed line ends.
TEST_F(TReplacerTest, FormWithLineFeedsKeepsThem) {
    String Out;
    EXPECT_EQ(Replacer.RewriteFormText("object F: TForm\n  object Q: TQuery\n    Tag = 1\n"
                                       "    Left = 2\n  end\nend\n",
                                       Out),
              1);
    EXPECT_EQ(Out,
              "object F: TForm\n  object Q: TTestQuery\n    Tag = 1\n    Left = 2\n  end\nend\n");
}

// The words "object" and "end" count only by their place in a line. If the name End were taken for
// the end of a block, Form1 would close too early and the objects after it would be read at the
// wrong depth.
TEST_F(TReplacerTest, FormComponentsNamedLikeKeywords) {
    const String Form = "object Form1: TForm1\r\n"
                        "  object End: TQuery\r\n"
                        "    Tag = 1\r\n"
                        "  end\r\n"
                        "  object Object: TTable\r\n"
                        "  end\r\n"
                        "end\r\n";
    String Out;
    EXPECT_EQ(Replacer.RewriteFormText(Form, Out), 2);
    // The property and the closing "end" are checked along with the header, because a misread name
    // would show in how the block is closed.
    EXPECT_NE(Out.find("object End: TTestQuery\r\n    Tag = 1\r\n  end"), String::npos) << Out;
    EXPECT_NE(Out.find("object Object: TTestTable"), String::npos) << Out;
}

TEST_F(TReplacerTest, AliasesPreferTheQuerysOwnForm) {
    // Collecting comes before any rewriting: it stores each database as alias and
    // "root.component", and RewriteFormText later asks that list for the connection. Two forms
    // share the alias SALES here, so the choice between them can be seen.
    Replacer.CollectAliasesFromText("object MainForm: TForm\r\n"
                                    "  object Db1: TDatabase\r\n"
                                    "    DatabaseName = 'SALES'\r\n"
                                    "  end\r\n"
                                    "end\r\n");
    Replacer.CollectAliasesFromText("object Other: TForm\r\n"
                                    "  object Db2: TDatabase\r\n"
                                    "    DatabaseName = 'SALES'\r\n"
                                    "  end\r\n"
                                    "end\r\n");
    // A repeated alias does not replace the earlier entry. Both stay, in the order they were
    // collected.
    EXPECT_EQ(Replacer.DBList(),
              (TNameValueList{{"SALES", "MainForm.Db1"}, {"SALES", "Other.Db2"}}));
    String Out;
    // The root of this form is MainForm, so the entry starting with that name wins, although it is
    // not the last one in the list.
    Replacer.RewriteFormText("object MainForm: TForm\r\n"
                             "  object Q: TQuery\r\n"
                             "    DatabaseName = 'SALES'\r\n"
                             "  end\r\n"
                             "end\r\n",
                             Out);
    EXPECT_NE(Out.find("Connection = MainForm.Db1"), String::npos) << Out;
    // Third has no database of its own, so the choice falls back to another form's entry, here the
    // one collected last.
    Replacer.RewriteFormText("object Third: TForm\r\n"
                             "  object Q: TQuery\r\n"
                             "    DatabaseName = 'SALES'\r\n"
                             "  end\r\n"
                             "end\r\n",
                             Out);
    EXPECT_NE(Out.find("Connection = Other.Db2"), String::npos) << Out;
    // An inherited form is known by its root's name too.
    Replacer.RewriteFormText("inherited MainForm: TMainForm\r\n"
                             "  object Q: TQuery\r\n"
                             "    DatabaseName = 'SALES'\r\n"
                             "  end\r\n"
                             "end\r\n",
                             Out);
    EXPECT_NE(Out.find("Connection = MainForm.Db1"), String::npos) << Out;
    // An unknown alias is no error. The empty result is what makes the test parser leave the
    // property out.
    EXPECT_EQ(Replacer.DoGetPropertyValue("DatabaseName", "NONE"), "");
    // The callback serves DatabaseName only. A request for another property is an error in the
    // calling code and ends in an assertion, even when the value is a known alias.
    EXPECT_THROW(Replacer.DoGetPropertyValue("Other", "SALES"), EAssertionFailed);
}

// ---- Runs ----

// A text form with a database and a query bound to it by alias.
const char* const DataForm = "object DataForm: TForm\r\n"
                             "  object Database1: TDatabase\r\n"
                             "    DatabaseName = 'SALES'\r\n"
                             "  end\r\n"
                             "  object Query1: TQuery\r\n"
                             "    DatabaseName = 'SALES'\r\n"
                             "    Tag = 7\r\n"
                             "  end\r\n"
                             "end\r\n";

// The text is turned into the binary object format and then wrapped as a resource named FORM2. The
// same input gives the same bytes on each call, so the function serves both as a fixture and as
// the expected result. The caption holds character 233 to show that text beyond ASCII survives.
std::string BinaryForm() {
    return WriteFormResource({"FORM2", FormResourceFlags,
                              ObjectTextToBinary("object Form2: TForm\r\n"
                                                 "  Caption = 'Caf'#233\r\n"
                                                 "  object Table1: TTable\r\n"
                                                 "    Tag = 3\r\n"
                                                 "  end\r\n"
                                                 "end\r\n")});
}

// Each file stands for a case: Data has a text form and bytes that are not UTF-8, Form2 a byte
// order mark and a binary form, and Plain nothing to convert. Tests rely on the names and the
// order of processing, so a changed sample means changed expected logs and undo files.
void WriteFolderSample(const std::string& Root) {
    WriteAll(Root + "/Data.pas", "unit Data;\r\ninterface\r\nuses SysUtils, OldDB;\r\n"
                                 "type TData = class\r\n  Database1: TDatabase;\r\n"
                                 "  Query1: TQuery;\r\nend;\r\n"
                                 "// caf\xE9 \xFF bytes of another code page\r\n"
                                 "implementation\r\n{$R *.dfm}\r\nend.\r\n");
    // The form has the base name of its unit, which the "*.dfm" directive in Data.pas depends on.
    WriteAll(Root + "/Data.dfm", DataForm);
    WriteAll(Root + "/sub/Form2.pas",
             "\xEF\xBB\xBFunit Form2;\r\ninterface\r\nvar T: TTable;\r\nimplementation\r\n"
             "{$R Form2.dfm}\r\nend.\r\n");
    WriteAll(Root + "/sub/Form2.dfm", BinaryForm());
    WriteAll(Root + "/sub/Plain.pas", "unit Plain;\r\n{$R Plain.dfm}\r\nend.\r\n");
    WriteAll(
        Root + "/sub/Plain.dfm",
        WriteFormResource({"PLAIN", FormResourceFlags,
                           ObjectTextToBinary("object Plain: TForm\r\n  Tag = 1\r\nend\r\n")}));
    // It holds an old class name but is neither a unit nor a form, so a run has to pass it by.
    WriteAll(Root + "/notes.txt", "TQuery");
}

TEST_F(TReplacerTest, FolderRunConvertsBacksUpAndRestores) {
    WriteFolderSample(Tmp.File("src"));
    // Taken before the run, because it is the measure for the backups, for the untouched files and
    // for the restored folder.
    const auto Original = Snapshot(Tmp.File("src"));

    ASSERT_TRUE(Replacer.PerformReplace());

    const std::string Data = ReadAll(Src("Data.pas"));
    EXPECT_NE(Data.find("uses SysUtils, OldDB, NewAccess, NewCore;"), std::string::npos);
    EXPECT_NE(Data.find("  Database1: TTestConnection;\r\n    Transaction: TTestTransaction;\r\n"
                        "  Query1: TTestQuery;"),
              std::string::npos);
    // Bytes that are no UTF-8 come back as they were.
    EXPECT_NE(Data.find("// caf\xE9 \xFF bytes of another code page\r\n"), std::string::npos);
    // The alias pass runs in folder mode too.
    EXPECT_NE(ReadAll(Src("Data.dfm"))
                  .find("object Query1: TTestQuery\r\n    Connection = DataForm.Database1"),
              std::string::npos);
    const std::string Form2 = ReadAll(Src("sub/Form2.pas"));
    // The mark must still be the first three bytes, since a unit that lost it could be read in
    // another code page.
    EXPECT_EQ(Form2.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(Form2.find("var T: TTestTable;"), std::string::npos);
    // The binary form stays binary, with a size field that fits.
    const std::string Bin = ReadAll(Src("sub/Form2.dfm"));
    // A replaced class name changes the length of the object data, so the resource header has to
    // be written anew. Reading it back this way depends on that size being right.
    const TFormResource Resource = ReadFormResource(Bin);
    EXPECT_EQ(Resource.Name, "FORM2");
    const std::string BinText = ObjectBinaryToText(Resource.Data);
    EXPECT_NE(BinText.find("object Table1: TTestTable"), std::string::npos) << BinText;
    EXPECT_NE(BinText.find("'Caf'#233"), std::string::npos) << BinText;
    // A unit without changes must be byte for byte the same, and further down no backup of it may
    // exist.
    EXPECT_EQ(ReadAll(Src("sub/Plain.pas")), Original.at("sub/Plain.pas"));
    // A binary form without old classes is left as it was.
    EXPECT_EQ(ReadAll(Src("sub/Plain.dfm")), Original.at("sub/Plain.dfm"));
    EXPECT_EQ(ReadAll(Src("notes.txt")), "TQuery");

    // Backups mirror the folders; the undo file names each in processing order.
    EXPECT_EQ(ReadAll(Tmp.File("backup/Data.~pas")), Original.at("Data.pas"));
    // The folder below the source root is kept and a tilde goes in front of the extension:
    // sub/Form2.dfm is saved as sub/Form2.~dfm.
    EXPECT_EQ(ReadAll(Tmp.File("backup/sub/Form2.~dfm")), Original.at("sub/Form2.dfm"));
    EXPECT_FALSE(IsRegularFile(Tmp.File("backup/sub/Plain.~pas")));
    // Each line reads "original=backup" with full paths and ends in a single LF. Units come first,
    // then forms, and the files of Plain are missing because they did not change.
    EXPECT_EQ(ReadAll(Tmp.File("backup/RExpert.reu")),
              String(UndoFileHeader) + "\n" + Src("Data.pas") + "=" + Tmp.File("backup/Data.~pas") +
                  "\n" + Src("sub/Form2.pas") + "=" + Tmp.File("backup/sub/Form2.~pas") + "\n" +
                  Src("Data.dfm") + "=" + Tmp.File("backup/Data.~dfm") + "\n" +
                  Src("sub/Form2.dfm") + "=" + Tmp.File("backup/sub/Form2.~dfm") + "\n");
    // The changed versions are prepared in a temporary folder below this one, and a successful run
    // must remove it with its contents.
    EXPECT_TRUE(Snapshot(Tmp.File("tmp")).empty());
    // The 3 changes in Data.pas are the uses clause, TDatabase and TQuery; the 2 in Data.dfm are
    // the two objects, as the new Connection property is not counted. Originals are replaced only
    // after the last file was processed.
    EXPECT_EQ(ReadAll(Src("Wiz_Log.txt")),
              LogOf({"Test Migration Wizard log",
                     "Created at: 12/09/2025 12:00:00",
                     "Initializing unit list",
                     "Creating backup folder",
                     "Allocating temporary folder",
                     "Processing file: " + Src("Data.pas"),
                     "3 change(s)",
                     "Processing file: " + Src("sub/Form2.pas"),
                     "1 change(s)",
                     "Processing file: " + Src("sub/Plain.pas"),
                     "No changes",
                     "Processing file: " + Src("Data.dfm"),
                     "2 change(s)",
                     "Processing file: " + Src("sub/Form2.dfm"),
                     "1 change(s)",
                     "Processing file: " + Src("sub/Plain.dfm"),
                     "No changes",
                     "Replacing original files with changed versions",
                     "Backup file: " + Tmp.File("backup/RExpert.reu"),
                     "Removing temporary folder",
                     "Replace procedure was performed successfully."}));

    ASSERT_TRUE(Replacer.PerformRestore(Tmp.File("backup/RExpert.reu")));
    auto Restored = Snapshot(Tmp.File("src"));
    // The run wrote its log into the source folder and the restore does not remove it. The
    // original snapshot has no such file, so it is taken out before the comparison.
    Restored.erase("Wiz_Log.txt");
    EXPECT_EQ(Restored, Original);
}

TEST_F(TReplacerTest, LogShownOnlyWhenWrittenAndAskedFor) {
    WriteFolderSample(Tmp.File("src"));
    // Without backups the replacer can run three times in a row; with them the second run would be
    // refused.
    Options.MakeBackup = false;
    ASSERT_TRUE(Replacer.PerformReplace());
    EXPECT_EQ(Replacer.ShownLog, "");
    // Showing the log also needs WriteLog. With that off there is no log of this run to show, so
    // the hook must not be called.
    Options.ViewLog = true;
    Options.WriteLog = false;
    ASSERT_TRUE(Replacer.PerformReplace());
    EXPECT_EQ(Replacer.ShownLog, "");
    Options.WriteLog = true;
    ASSERT_TRUE(Replacer.PerformReplace());
    EXPECT_EQ(Replacer.ShownLog, Src("Wiz_Log.txt") + ": Test Migration Wizard log");
    const std::string Log = ReadAll(Src("Wiz_Log.txt"));
    // The log must not speak of steps that were left out, so neither the folder nor the undo file
    // may be mentioned.
    EXPECT_EQ(Log.find("Creating backup folder"), std::string::npos);
    EXPECT_EQ(Log.find("Backup file:"), std::string::npos);
}

TEST_F(TReplacerTest, SecondRunIntoTheSameBackupFolderIsRefused) {
    WriteFolderSample(Tmp.File("src"));
    // A log in the source folder would change between runs and upset the snapshots that are
    // compared below.
    Options.WriteLog = false;
    ASSERT_TRUE(Replacer.PerformReplace());
    const auto Converted = Snapshot(Tmp.File("src"));
    const auto Backups = Snapshot(Tmp.File("backup"));

    // The backups hold the only originals by now. A second run would save converted files over
    // them, so it has to stop before it writes anything in either folder.
    EXPECT_THROW(Replacer.PerformReplace(), EReplaceRefused);
    EXPECT_EQ(Snapshot(Tmp.File("src")), Converted);
    EXPECT_EQ(Snapshot(Tmp.File("backup")), Backups);

    // Asked for explicitly, the run goes on; it finds nothing left to convert.
    Options.OverwriteBackup = true;
    EXPECT_TRUE(Replacer.PerformReplace());
    EXPECT_EQ(Snapshot(Tmp.File("src")), Converted);
    // The undo file is written anew even when no file changed, so the earlier list is gone and
    // only the header is left.
    EXPECT_EQ(ReadAll(Tmp.File("backup/RExpert.reu")), String(UndoFileHeader) + "\n");
    // An undo file that names no backup guards nothing: the next run may write over it.
    Options.OverwriteBackup = false;
    EXPECT_TRUE(Replacer.PerformReplace());

    // One that is empty or damaged may be what is left of the only list of the backups.
    for (const char* Broken : {"", "\n", "/src/A.pas\n", "; zemfa-migwizard undo file"}) {
        // These are an empty file, a lone line end, a line without "=", and a comment line that
        // was cut off before its line end.
        WriteAll(Tmp.File("backup/RExpert.reu"), Broken);
        EXPECT_THROW(Replacer.PerformReplace(), EBackupInUse) << Broken;
        // The refused run must leave the damaged file as it is, so that it can still be looked at
        // by hand.
        EXPECT_EQ(ReadAll(Tmp.File("backup/RExpert.reu")), Broken);
    }
}

// A file that cannot be replaced stops the run there, with the file and the cause in the
// message and the log; the files replaced before it come back from the undo file.
TEST_F(TReplacerTest, FailedCommitStopsTheRun) {
    WriteFolderSample(Tmp.File("src"));
    const auto Original = Snapshot(Tmp.File("src"));
    // Form2.pas is the second file in processing order. Data.pas has therefore been replaced when
    // the error comes, which leaves the run half done.
    Replacer.FailCommitOf = "Form2.pas";
    try {
        Replacer.PerformReplace();
        FAIL() << "no error";
    } catch (const EWriteError& E) {
        // The cause stays in front and the way back is added behind it. The path of the undo file
        // is part of the message because the user needs it for the restore.
        EXPECT_EQ(E.Message(), "Cannot write file \"" + Src("sub/Form2.pas") +
                                   "\". Test failure. The files changed so far can be "
                                   "restored from the undo file \"" +
                                   Tmp.File("backup/RExpert.reu") + "\".");
    }
    const std::string Log = ReadAll(Src("Wiz_Log.txt"));
    EXPECT_EQ(Log.find("successfully"), std::string::npos) << Log;
    EXPECT_NE(Log.find("Test failure."), std::string::npos) << Log;
    EXPECT_NE(ReadAll(Src("Data.pas")), Original.at("Data.pas"));
    EXPECT_EQ(ReadAll(Src("sub/Form2.pas")), Original.at("sub/Form2.pas"));
    // Cleared first so that the failure set up for the run cannot reach into the restore.
    Replacer.FailCommitOf.clear();
    EXPECT_TRUE(Replacer.PerformRestore(Tmp.File("backup/RExpert.reu")));
    // Both the replaced Data.pas and the files the run never reached must equal their originals
    // after the restore.
    auto Restored = Snapshot(Tmp.File("src"));
    Restored.erase("Wiz_Log.txt");
    EXPECT_EQ(Restored, Original);
}

// A unit that may not be written is found before any file is touched.
TEST_F(TReplacerTest, ReadOnlyUnitStopsTheRunBeforeAnyChange) {
    WriteFolderSample(Tmp.File("src"));
    const auto Original = Snapshot(Tmp.File("src"));
    // Data.pas is the first unit in order, but the snapshot below covers the whole tree, so a
    // change to a later file would be noticed as well.
    ASSERT_EQ(chmod(Src("Data.pas").c_str(), 0444), 0);
    try {
        Replacer.PerformReplace();
        FAIL() << "no error";
    } catch (const EWriteError& E) {
        EXPECT_EQ(E.Message(),
                  "Cannot write file \"" + Src("Data.pas") + "\". The file is read-only.");
    }
    auto After = Snapshot(Tmp.File("src"));
    // The log of a failed run stays in place, but it must not claim success. It is then left out
    // of the comparison.
    EXPECT_EQ(ReadAll(Src("Wiz_Log.txt")).find("successfully"), std::string::npos);
    After.erase("Wiz_Log.txt");
    EXPECT_EQ(After, Original);
    // An undo file appears only once the run gets as far as replacing files, so this early stop
    // must leave none.
    EXPECT_FALSE(IsRegularFile(Tmp.File("backup/RExpert.reu")));
    chmod(Src("Data.pas").c_str(), 0644);
}

TEST_F(TReplacerTest, NoTemporaryFolderStopsTheRun) {
    WriteFolderSample(Tmp.File("src"));
    const auto Original = Snapshot(Tmp.File("src"));
    // Not even the parent folders exist, so no temporary folder can be made there. TearDown puts
    // the variable back afterwards.
    setenv("TMPDIR", Tmp.File("no/such/folder").c_str(), 1);
    Options.WriteLog = false;
    EXPECT_THROW(Replacer.PerformReplace(), EReplaceRefused);
    EXPECT_EQ(Snapshot(Tmp.File("src")), Original);
    // The refusal has to come before the undo file is written, or it would list files that were
    // never changed.
    EXPECT_FALSE(IsRegularFile(Tmp.File("backup/RExpert.reu")));
}

TEST_F(TReplacerTest, BackupFolderThatCannotBeMade) {
    WriteFolderSample(Tmp.File("src"));
    // A plain file stands where a folder is needed, so nothing can be created below it.
    WriteAll(Tmp.File("file"), "x");
    Options.BackupDir = Tmp.File("file/backup");
    Options.WriteLog = false;
    try {
        Replacer.PerformReplace();
        FAIL() << "no error";
    } catch (const EFCreateError& E) {
        // The message names the whole backup path, while the cause is the system's text for the
        // part that failed: "file" already exists and is not a folder.
        EXPECT_EQ(E.Message(),
                  "Failed to create directory. \"" + Tmp.File("file/backup") + "\": File exists.");
    }
}

// Two units in different folders each have a Form.dfm, and each query uses the alias of the
// database in the other form. That checks the folder layout of the backups and the order of the
// alias pass in one run.
TEST_F(TReplacerTest, ProjectRunMirrorsFoldersOfSameNamedFiles) {
    const std::string P = Tmp.File("proj");
    WriteAll(P + "/Project1.dpr", "program Project1;\r\nuses\r\n  Forms,\r\n"
                                  "  UnitA in 'a\\UnitA.pas' {FormA},\r\n"
                                  "  UnitB in 'b\\UnitB.pas' {FormB};\r\n"
                                  "begin\r\nend.\r\n");
    WriteAll(P + "/a/UnitA.pas", "unit UnitA;\r\nvar Q: TQuery;\r\n{$R Form.dfm}\r\nend.\r\n");
    WriteAll(P + "/b/UnitB.pas", "unit UnitB;\r\nvar Q: TQuery;\r\n{$R Form.dfm}\r\nend.\r\n");
    // FormA defines alias A but its query asks for B, which only the other form defines. Aliases
    // of all forms have to be collected before the first one is rewritten.
    WriteAll(P + "/a/Form.dfm", "object FormA: TForm\r\n"
                                "  object Db: TDatabase\r\n    DatabaseName = 'A'\r\n  end\r\n"
                                "  object Q: TQuery\r\n    DatabaseName = 'B'\r\n  end\r\n"
                                "end\r\n");
    WriteAll(P + "/b/Form.dfm", "object FormB: TForm\r\n"
                                "  object Db: TDatabase\r\n    DatabaseName = 'B'\r\n  end\r\n"
                                "  object Q: TQuery\r\n    DatabaseName = 'A'\r\n  end\r\n"
                                "end\r\n");
    const auto Original = Snapshot(P);
    const TProjectInfo Project = ParseProjectFile(P + "/Project1.dpr");
    // Paths are taken relative to the folder of the project file and their backslashes become
    // slashes. Forms has no "in" part, so it is not a module of the project.
    EXPECT_EQ(Project.Modules, (std::vector<String>{P + "/a/UnitA.pas", P + "/b/UnitB.pas"}));
    // A project run needs both the parsed project and the module list: the list selects by file
    // name, and the project supplies the full path for it.
    Replacer.SetProject(Project);
    Options.Dest = sdProject;
    // One file name per line, compared without regard to case, so unitb.PAS selects UnitB.pas. A
    // name the project does not have is skipped with a line in the log and does not stop the run.
    Options.ModuleList = "UnitA.pas\r\nGhost.pas\r\nunitb.PAS\r\n";

    ASSERT_TRUE(Replacer.PerformReplace());
    // The connection names the form that owns the database, so the query of FormA points to
    // FormB.Db and that of FormB to FormA.Db.
    EXPECT_NE(ReadAll(P + "/a/Form.dfm").find("object Q: TTestQuery\r\n    Connection = FormB.Db"),
              std::string::npos);
    EXPECT_NE(ReadAll(P + "/b/Form.dfm").find("object Q: TTestQuery\r\n    Connection = FormA.Db"),
              std::string::npos);
    // In a flat backup folder both forms would be saved as Form.~dfm and the second would
    // overwrite the first. The folders a and b keep them apart.
    EXPECT_EQ(ReadAll(Tmp.File("backup/a/Form.~dfm")), Original.at("a/Form.dfm"));
    EXPECT_EQ(ReadAll(Tmp.File("backup/b/Form.~dfm")), Original.at("b/Form.dfm"));
    const std::string Log = ReadAll(P + "/Wiz_Log.txt");
    EXPECT_NE(Log.find("Skipping unit that is not in the project: Ghost.pas"), std::string::npos);
    EXPECT_NE(Log.find("successfully"), std::string::npos);

    ASSERT_TRUE(Replacer.PerformRestore(Tmp.File("backup/RExpert.reu")));
    auto Restored = Snapshot(P);
    Restored.erase("Wiz_Log.txt");
    EXPECT_EQ(Restored, Original);
}

TEST_F(TReplacerTest, TextEncodingsRoundTrip) {
    // Each character takes two bytes, low byte first, behind the mark FF FE. The length 32 is
    // given because the text holds zero bytes, at which a plain C string would end: 16 characters
    // make 32 bytes.
    const std::string Utf16 =
        std::string("\xFF\xFE", 2) +
        std::string("v\0a\0r\0 \0T\0:\0 \0T\0Q\0u\0e\0r\0y\0;\0 \0\xE9\0", 32);
    WriteAll(Src("U16.pas"), Utf16);
    TTextEncoding Encoding;
    const String Text = TComponentReplacer::ReadTextFile(Src("U16.pas"), Encoding);
    EXPECT_EQ(Encoding, TTextEncoding::Utf16Bom);
    // In memory the text is UTF-8 without a mark: the character E9 00 of the file becomes C3 A9.
    EXPECT_EQ(Text, "var T: TQuery; \xC3\xA9");
    // The encoding found on reading must be passed back on writing. It alone tells that the file
    // needs its mark and two bytes per character.
    TComponentReplacer::WriteTextFile(Src("copy.pas"), Text, Encoding);
    EXPECT_EQ(ReadAll(Src("copy.pas")), Utf16);
    // 80 cannot start a character in UTF-8, so these bytes are no valid UTF-8 text. They must pass
    // through unconverted, because a guess at the code page could not be undone on writing.
    const std::string Raw = "x \x80\x81\xFE y";
    WriteAll(Src("raw.pas"), Raw);
    EXPECT_EQ(TComponentReplacer::ReadTextFile(Src("raw.pas"), Encoding), Raw);
    EXPECT_EQ(Encoding, TTextEncoding::Ansi);
}

TEST_F(TReplacerTest, BinaryFormsRoundTripExactly) {
    WriteAll(Src("F.dfm"), BinaryForm());
    TTextEncoding Encoding;
    bool IsBinary = false;
    TRCData RCData;
    // Reading fills three results besides the text, and writing needs all of them. The resource
    // name, for one, is not part of the form's text, so without RCData it would be lost.
    const String Text = TComponentReplacer::ReadFormFile(Src("F.dfm"), Encoding, IsBinary, RCData);
    EXPECT_TRUE(IsBinary);
    EXPECT_EQ(RCData.Name, "FORM2");
    TComponentReplacer::WriteFormFile(Src("G.dfm"), Text, Encoding, IsBinary, RCData);
    EXPECT_EQ(ReadAll(Src("G.dfm")), BinaryForm());
}

TEST_F(TReplacerTest, RestoreFailures) {
    // The current file and its backup differ, so a copy made too early is seen at once in the
    // contents of A.pas.
    WriteAll(Src("A.pas"), "changed");
    WriteAll(Tmp.File("backup/A.~pas"), "original");
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Error;
    };
    const std::string Undo = Tmp.File("backup/u.reu");
    // A valid entry. It serves as the base for the cut line and as the good first entry in front
    // of the missing backup.
    const std::string Line = Src("A.pas") + "=" + Tmp.File("backup/A.~pas") + "\n";
    // A last line without a line end counts as cut off, since a shortened path could still look
    // like a valid one. Line numbers in messages start at 1. In the last case the first entry is
    // fine, so A.pas staying unchanged shows that all backups are looked for before the first
    // copy.
    const TCase Cases[] = {
        {"missing", "", "Undo file \"" + Undo + "\" does not exist."},
        {"empty", "", "Undo file \"" + Undo + "\" is damaged: it is empty."},
        {"no files", String(UndoFileHeader) + "\n", "Undo file \"" + Undo + "\" names no files."},
        {"cut off", String(UndoFileHeader) + "\n" + Line.substr(0, 5),
         "Undo file \"" + Undo + "\" is damaged: its last line is cut off."},
        {"no =", "x\n", "Undo file \"" + Undo + "\" is damaged: line 1 has no \"=\"."},
        // Without every backup nothing is copied.
        {"missing backup", Line + Src("B.pas") + "=" + Tmp.File("backup/B.~pas") + "\n",
         "Backup \"" + Tmp.File("backup/B.~pas") + "\" of \"" + Src("B.pas") +
             "\" does not exist."}};
    for (const TCase& C : Cases) {
        // The undo file of the previous case is removed so that the case "missing" really has
        // none. The result is ignored because there is nothing to remove the first time.
        unlink(Undo.c_str());
        if (std::string(C.Name) != "missing") WriteAll(Undo, C.Text);
        // A restore reports failure through its result and RestoreErrors and not by an exception,
        // unlike a replace run.
        EXPECT_FALSE(Replacer.PerformRestore(Undo)) << C.Name;
        // Exactly one message is expected each time, so the list must start empty on each call and
        // not grow from case to case.
        EXPECT_EQ(Replacer.RestoreErrors(), std::vector<String>{C.Error}) << C.Name;
        EXPECT_EQ(ReadAll(Src("A.pas")), "changed") << C.Name;
    }
    // An undo file of the older form (no header, CR LF) restores as well.
    WriteAll(Undo, Src("A.pas") + "=" + Tmp.File("backup/A.~pas") + "\r\n");
    EXPECT_TRUE(Replacer.PerformRestore(Undo));
    // A successful restore also clears the messages left by the failures before it.
    EXPECT_TRUE(Replacer.RestoreErrors().empty());
    EXPECT_EQ(ReadAll(Src("A.pas")), "original");
}

// A file that cannot be written is named; every other file is restored all the same.
TEST_F(TReplacerTest, RestoreGoesOnPastAFileItCannotWrite) {
    WriteFolderSample(Tmp.File("src"));
    const auto Original = Snapshot(Tmp.File("src"));
    // With no log in the source folder, the snapshots can be compared without taking anything out
    // first.
    Options.WriteLog = false;
    ASSERT_TRUE(Replacer.PerformReplace());
    // Data.pas is the first entry of the undo file, so every later entry shows whether the restore
    // went on after the failure.
    ASSERT_EQ(chmod(Src("Data.pas").c_str(), 0444), 0);
    EXPECT_FALSE(Replacer.PerformRestore(Tmp.File("backup/RExpert.reu")));
    EXPECT_EQ(Replacer.RestoreErrors(),
              std::vector<String>{"\"" + Src("Data.pas") +
                                  "\" was not restored: Cannot write file \"" + Src("Data.pas") +
                                  "\". The file is read-only."});
    auto Restored = Snapshot(Tmp.File("src"));
    EXPECT_NE(Restored.at("Data.pas"), Original.at("Data.pas"));
    // Data.pas is taken out of both maps, which leaves the comparison to the files that must have
    // been restored.
    Restored.erase("Data.pas");
    auto Others = Original;
    Others.erase("Data.pas");
    EXPECT_EQ(Restored, Others);
    // Writable again, it comes back; a file that is its original already is left alone,
    // read-only or not.
    ASSERT_EQ(chmod(Src("Data.pas").c_str(), 0644), 0);
    // Form2.pas was restored above and equals its backup. Making it read-only shows that the
    // contents are compared before the write permission matters, so a repeated restore can finish
    // the rest.
    ASSERT_EQ(chmod(Src("sub/Form2.pas").c_str(), 0444), 0);
    EXPECT_TRUE(Replacer.PerformRestore(Tmp.File("backup/RExpert.reu")));
    EXPECT_EQ(Snapshot(Tmp.File("src")), Original);
    chmod(Src("sub/Form2.pas").c_str(), 0644);
}

TEST(ReplacerProjectTest, ProjectUsesClause) {
    // Only entries with "in" and a path count, so Forms is left out. The entry inside the comment
    // is skipped, although it has a quoted path and a comma. "IN" works in any case, an absolute
    // path is kept as it is, and the 'in' after the clause is not read. The file name only
    // supplies the folder for relative paths.
    const TProjectInfo P =
        ParseProjectText("program P;\r\n{$R *.res}\r\nuses\r\n  Forms, (* Old in 'Old.pas', *)\r\n"
                         "  Unit1 in 'Unit1.pas' {Form1},\r\n  Deep in 'src\\deep\\Deep.pas' "
                         "{Deep: TDataModule},\r\n"
                         "  Abs IN '/abs/Abs.pas';\r\nbegin\r\n  X := 'in';\r\nend.\r\n",
                         "/p/P.dpr");
    EXPECT_EQ(P.FileName, "/p/P.dpr");
    EXPECT_EQ(P.Modules,
              (std::vector<String>{"/p/Unit1.pas", "/p/src/deep/Deep.pas", "/abs/Abs.pas"}));
}

// An options file held in memory. Section and item are joined with a slash into one key, so
// WriteLog in section BDE is stored as "BDE/WriteLog".
class TMapIni : public TOptionsIniFile {
public:
    // Public so that a test can both put in stored values and compare everything that was written.
    // All values are kept as text, as in a real file.
    std::map<std::string, std::string> Values;
    // The default comes back only when the key is missing. A stored text that does not start with
    // a number makes std::stoi throw.
    int32_t ReadInteger(const String& S, const String& I, int32_t D) override {
        auto It = Values.find(S + "/" + I);
        return It == Values.end() ? D : std::stoi(It->second);
    }
    String ReadString(const String& S, const String& I, const String& D) override {
        auto It = Values.find(S + "/" + I);
        return It == Values.end() ? D : It->second;
    }
    // A missing key gives D, because the default passes through as 1 or 0. Any stored number other
    // than 0 means true.
    bool ReadBool(const String& S, const String& I, bool D) override {
        return ReadInteger(S, I, D ? 1 : 0) != 0;
    }
    void WriteInteger(const String& S, const String& I, int32_t V) override {
        Values[S + "/" + I] = std::to_string(V);
    }
    void WriteString(const String& S, const String& I, const String& V) override {
        Values[S + "/" + I] = V;
    }
    // The conversion from bool stores "1" or "0", the form ReadBool expects.
    void WriteBool(const String& S, const String& I, bool V) override { WriteInteger(S, I, V); }
};

TEST(ReplacerOptionsTest, DefaultsAndIniValues) {
    TReplaceOptions Options("BDE/IBX/FibPlus");
    EXPECT_EQ(Options.Caption(), "BDE/IBX/FibPlus Migration Wizard");
    EXPECT_EQ(Options.Dest, sdProject);
    EXPECT_TRUE(Options.MakeBackup);
    EXPECT_TRUE(Options.WriteLog);
    EXPECT_FALSE(Options.ViewLog);
    EXPECT_FALSE(Options.IncludeSubDirs);
    TMapIni Ini;
    // The only stored value is the opposite of the default, so the load can be seen to take
    // effect.
    Ini.Values["BDE/WriteLog"] = "0";
    Options.Directory = "/kept";
    // Items missing in the section keep the value the options have at that moment, not the
    // built-in default, so Directory is still "/kept" afterwards.
    Options.LoadFromIniFile(Ini, "BDE");
    EXPECT_FALSE(Options.WriteLog);
    EXPECT_EQ(Options.Directory, "/kept");
    // Differs from the default sdProject, so the "1" under IBX/Dest shows that the current choice
    // was saved.
    Options.Dest = sdDirectory;
    Options.BackupDir = "/not/stored";
    Options.SaveToIniFile(Ini, "IBX");
    // The whole map is compared, which also proves what is not written: BackupDir has no entry.
    // The section BDE keeps its single value, since saving writes only into the section it was
    // given.
    EXPECT_EQ(Ini.Values, (std::map<std::string, std::string>{{"BDE/WriteLog", "0"},
                                                              {"IBX/Dest", "1"},
                                                              {"IBX/Directory", "/kept"},
                                                              {"IBX/IncludeSubDirs", "0"},
                                                              {"IBX/MakeBackup", "1"},
                                                              {"IBX/ViewLog", "0"},
                                                              {"IBX/WriteLog", "0"}}));
}

} // namespace
} // namespace zemfa
