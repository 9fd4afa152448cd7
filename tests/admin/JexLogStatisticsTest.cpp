// ctest-labels: embedded server
// The server log and the statistics of a database, read line by line and in chunks,
// against the embedded engine and the private server, compared with fbsvcmgr.
#include "AdminTools.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace zemfa {
namespace {

using test::Bytes;

using test::ReadChunks;
using test::ReadLines;
using test::RunTool;

// The using declarations make the building of the start block public, so its bytes can be compared
// without attaching to a server.
class TStatProbe : public TJexStatisticalService {
public:
    using TJexStatisticalService::SetServiceStartOptions;
    using TJexStatisticalService::StartBlock;
    using TJexStatisticalService::TJexStatisticalService;
};

class TLogProbe : public TJexLogService {
public:
    using TJexLogService::SetServiceStartOptions;
    using TJexLogService::StartBlock;
    using TJexLogService::TJexLogService;
};

// Splits at line breaks and drops blank lines. The condition is <= so that the piece after the
// last break is looked at too: "a\n\nb" has size 4, B goes 0, 2, 3 and then 5, and the result is
// "a" and "b". For text ending in a break the last piece is empty and is skipped.
std::vector<String> NonEmptyLines(const String& Text) {
    std::vector<String> Lines;
    size_t B = 0;
    while (B <= Text.size()) {
        size_t E = Text.find('\n', B);
        if (E == String::npos) E = Text.size();
        String Line = Text.substr(B, E - B);
        Line = TrimRight(Line);
        if (!Line.empty()) Lines.push_back(Line);
        B = E + 1;
    }
    return Lines;
}

// The server ends each line of the line-by-line reading with a blank where the chunks
// have the line break.
std::vector<String> NonEmpty(const std::vector<String>& Lines) {
    // Trimming and dropping blanks as NonEmptyLines does gives both ways of reading the same form,
    // so their results can be compared directly.
    std::vector<String> Result;
    for (const String& L : Lines)
        if (!TrimRight(L).empty()) Result.push_back(TrimRight(L));
    return Result;
}

TEST(JexLogStatisticsBlocksTest, StartBlocks) {
    auto Log = MakeComponent<TLogProbe>();
    Log->SetServiceStartOptions();
    EXPECT_EQ(Log->StartBlock().Data(), Bytes({12}));

    auto Stat = MakeComponent<TStatProbe>();
    Stat->SetDatabase("D");
    Stat->SetOptions({soHeaderPages});
    Stat->SetTableNames("T");
    Stat->SetServiceStartOptions();
    // The name D follows its two-byte length, low byte first, and the options fill four bytes. The
    // table name "T" is absent because soStatTables is not among the options.
    EXPECT_EQ(Stat->StartBlock().Data(), Bytes({11, 106, 1, 0, 'D', 108, 4, 0, 0, 0}));
    Stat->SetOptions({soStatTables, soDataPages});
    Stat->SetTableNames("");
    Stat->SetServiceStartOptions();
    // The second call builds the block afresh instead of adding to the first. The two options
    // combine to 65, and soStatTables brings a further argument at the end, here with length zero.
    EXPECT_EQ(Stat->StartBlock().Data(), Bytes({11, 106, 1, 0, 'D', 108, 65, 0, 0, 0, 105, 0, 0}));
    Stat->SetOptions({soDbLog});
    try {
        // The unsupported option is refused while the block is being built, so no attachment is
        // needed to see the error.
        Stat->SetServiceStartOptions();
        FAIL();
    } catch (const EJexError& E) {
        EXPECT_NE(E.Message().find("not supported by this server"), String::npos);
    }
}

// Being attached is not enough: both ways of reading throw until ServiceStart has begun an action.
TEST(JexLogStatisticsBlocksTest, ReadingNeedsAnAction) {
    auto Log = test::MakeService<TJexLogService>(nullptr);
    Log->Attach();
    EXPECT_THROW(Log->GetNextLine(), EJexError);
    EXPECT_THROW(Log->GetNextChunk(), EJexError);
    // A negative timeout ends up as 0 and raises nothing even while attached, but 5 is refused. A
    // real timeout has to be set before Attach, which is why the tests below detach first.
    Log->SetTimeout(-1);
    EXPECT_EQ(Log->Timeout(), 0);
    EXPECT_THROW(Log->SetTimeout(5), EJexError);
}

class JexLogStatisticsTest : public ::testing::Test {
protected:
    std::optional<test::ServerLogin> Server = test::FindServerLogin();
};

// The lines of a log read that name Path, trimmed.
std::vector<String> Naming(const std::vector<String>& Lines, const std::string& Path) {
    // Order and repeats are kept, so comparing with Expected also catches a line that was lost or
    // read twice.
    std::vector<String> Result;
    for (const String& L : Lines)
        if (L.find(Path) != String::npos) Result.push_back(TrimRight(L));
    return Result;
}

// A database whose validation writes lines of its own, longer than a small buffer, to
// the log of the engine or server it is on.
class TLogged {
public:
    // The long name helps to push the logged line past the 64-byte buffer used below; the
    // directory in the path adds the rest. The login pointer is only stored, so what it points to
    // must outlive this object.
    explicit TLogged(const test::ServerLogin* Login) : FLogin(Login) {
        const std::string Name = "log_lines_longer_than_the_reply_buffer";
        if (Login == nullptr) {
            FLocal = std::make_unique<test::EmbeddedDatabase>(Name + ".fdb");
        } else {
            FRemote = std::make_unique<test::ServerDatabase>(*Login, Name);
        }
    }
    const std::string& Path() const { return FLocal ? FLocal->Path() : FRemote->Path(); }
    void Validate() const {
        auto V = test::MakeService<TJexValidationService>(FLogin);
        V->SetDatabase(Path());
        V->SetOptions({voValidateDB});
        V->Attach();
        V->ServiceStart();
        // The output is read before Detach so that the validation has run its course before the
        // log is looked at.
        ReadLines(*V);
        V->Detach();
    }
    // The lines the validation wrote, as the log holds them.
    std::vector<String> Expected() const {
        // One validation leaves two identical lines, so Validate has to be called exactly once for
        // each object.
        return {"\tDatabase: " + Path(), "\tDatabase: " + Path()};
    }

private:
    const test::ServerLogin* FLogin;
    std::unique_ptr<test::EmbeddedDatabase> FLocal;
    std::unique_ptr<test::ServerDatabase> FRemote;
};

// Other processes write to the machine's log while it is read: only the lines this test
// caused are compared, and they come whole from every read.
TEST_F(JexLogStatisticsTest, ServerLogReadToItsEnd) {
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        const TLogged Logged(Login);
        Logged.Validate();
        const std::string& Path = Logged.Path();
        auto Log = test::MakeService<TJexLogService>(Login);
        // Small, but not so small that a machine's long log takes long to read.
        Log->SetBufferSize(64);
        // With a shorter line every read could fit in one buffer, and the test would no longer
        // show that split lines are joined again.
        ASSERT_GT(Logged.Expected()[0].size(), 64u);
        Log->Attach();
        Log->ServiceStart();
        const std::vector<String> Lines = ReadLines(*Log);
        EXPECT_TRUE(Log->Eof());
        // Reading on after the end gives an empty line and no exception.
        EXPECT_EQ(Log->GetNextLine(), "");
        // The service must be inactive before the timeout can change. The second pass then reads
        // the log anew in chunks, with a much larger buffer.
        Log->SetActive(false);
        Log->SetTimeout(5);
        Log->SetBufferSize(32000);
        Log->Attach();
        Log->ServiceStart();
        const std::vector<String> Chunked = NonEmptyLines(ReadChunks(*Log));
        // The tool gives a third reading that does not pass through the component, so an error
        // common to both of its ways of reading would still show.
        const std::vector<String> Tool = NonEmptyLines(
            RunTool("fbsvcmgr " + test::ToolServiceManager(Login) + " action_get_fb_log", Login));

        EXPECT_EQ(Naming(Lines, Path), Logged.Expected());
        EXPECT_EQ(Naming(Chunked, Path), Logged.Expected());
        EXPECT_EQ(Naming(Tool, Path), Logged.Expected());
    }
}

TEST_F(JexLogStatisticsTest, StatisticsOfChosenTablesInLinesAndChunks) {
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        std::unique_ptr<test::EmbeddedDatabase> Local;
        std::unique_ptr<test::ServerDatabase> Remote;
        std::string Path;
        if (Login == nullptr) {
            Local = std::make_unique<test::EmbeddedDatabase>("stats.fdb");
            Path = Local->Path();
        } else {
            Remote = std::make_unique<test::ServerDatabase>(*Login, "stats");
            Path = Remote->Path();
        }
        // Hides which of the two databases exists, so the same statements serve both targets.
        const auto Execute = [&](const std::string& Sql) {
            if (Local)
                Local->Execute(Sql);
            else
                Remote->Execute(Sql);
        };
        // The primary key provides an index to report on, and STAT_TWO is there only to be absent
        // from the output when STAT_ONE is chosen.
        Execute("CREATE TABLE STAT_ONE (ID INTEGER PRIMARY KEY, TXT VARCHAR(100))");
        Execute("CREATE TABLE STAT_TWO (ID INTEGER)");
        Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 500) DO BEGIN "
                "INSERT INTO STAT_ONE VALUES (:I, LPAD('', 90, 'x')); I = I + 1; END END");

        auto Stat = test::MakeService<TJexStatisticalService>(Login);
        Stat->SetDatabase(Path);
        Stat->SetOptions({soHeaderPages});
        Stat->Attach();
        Stat->ServiceStart();
        const std::vector<String> Header = NonEmpty(ReadLines(*Stat));
        ASSERT_FALSE(Header.empty());
        EXPECT_NE(Header[0].find("Database"), String::npos);
        // Both texts must stand in the same line, so an 8192 elsewhere in the header does not
        // count.
        EXPECT_TRUE(std::any_of(Header.begin(), Header.end(), [](const String& L) {
            return L.find("Page size") != String::npos && L.find("8192") != String::npos;
        }));
        // The service is detached before the new options are set; the next Attach and ServiceStart
        // run a separate action on the same component.
        Stat->Detach();

        Stat->SetOptions({soDataPages, soIndexPages, soStatTables});
        Stat->SetTableNames("STAT_ONE");
        Stat->Attach();
        Stat->ServiceStart();
        const std::vector<String> Lines = NonEmpty(ReadLines(*Stat));
        const String All = [&] {
            String T;
            for (const String& L : Lines)
                T += L + "\n";
            return T;
        }();
        // The bracket after the name matches the table's own heading and not a mere mention of it.
        EXPECT_NE(All.find("STAT_ONE ("), String::npos);
        EXPECT_NE(All.find("Index RDB$PRIMARY"), String::npos);
        EXPECT_EQ(All.find("STAT_TWO"), String::npos);

        EXPECT_THROW(Stat->SetTimeout(10), EJexError);
        Stat->SetActive(false);
        Stat->SetTimeout(10);
        Stat->SetBufferSize(512);
        Stat->Attach();
        Stat->ServiceStart();
        // More than one chunk shows that the 512-byte buffer really split the output, so the
        // comparison below covers joining the pieces.
        int Chunks = 0;
        String Chunked;
        while (!Stat->Eof()) {
            Chunked += Stat->GetNextChunk();
            ++Chunks;
        }
        EXPECT_GT(Chunks, 1);
        const std::vector<String> FromChunks = NonEmptyLines(Chunked);
        // The header summary of each run has its own counters; the tables' part is the same.
        const auto Tables = [](const std::vector<String>& L) {
            // A match at position 0 finds the heading only at the start of a line. If there is
            // none, the result is empty, which is why Tables(Lines) is checked not to be empty
            // before two results are compared.
            const auto First = std::find_if(L.begin(), L.end(), [](const String& Line) {
                return Line.rfind("STAT_ONE (", 0) == 0;
            });
            std::vector<String> Result(First, L.end());
            Result.erase(std::remove_if(Result.begin(), Result.end(),
                                        [](const String& Line) {
                                            // The completion line carries the time of the run, so
                                            // it would differ between otherwise equal outputs.
                                            return Line.rfind("Gstat completion", 0) == 0;
                                        }),
                         Result.end());
            return Result;
        };
        EXPECT_FALSE(Tables(Lines).empty());
        EXPECT_EQ(Tables(FromChunks), Tables(Lines));

        // The tool is compared on the server target only, with switches matching the options set
        // above: data pages, index pages and the one table.
        if (Login != nullptr) {
            const std::vector<String> Tool = NonEmptyLines(
                RunTool("fbsvcmgr " + test::ToolServiceManager(Login) + " action_db_stats dbname " +
                            Path + " sts_data_pages sts_idx_pages sts_table STAT_ONE",
                        Login));
            EXPECT_EQ(Tables(Tool), Tables(Lines));
        }
    }
}

TEST(JexLogStatisticsChunkTest, OutputOfAFinishedActionIsReadWhole) {
    test::EmbeddedDatabase Db("chunks.fdb");
    Db.Execute("CREATE TABLE STAT_ONE (ID INTEGER PRIMARY KEY)");
    auto Stat = test::MakeService<TJexStatisticalService>(nullptr);
    Stat->SetDatabase(Db.Path());
    Stat->SetOptions({soDataPages, soIndexPages, soSystemRelations});
    Stat->Attach();
    Stat->ServiceStart();
    const std::vector<String> Lines = NonEmpty(ReadLines(*Stat));
    // A long enough output is needed for the chunked run, and this also keeps the index size minus
    // 2 below valid.
    ASSERT_GT(Lines.size(), 20u);

    // Detaching first is required for the timeout. The options stay as they were, so the second
    // run asks for the same statistics.
    Stat->Detach();
    Stat->SetBufferSize(512);
    Stat->SetTimeout(10);
    Stat->Attach();
    Stat->ServiceStart();
    // Firebird answers "end" to the first read after the action finished, with more
    // output waiting than the buffer holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::vector<String> Chunked = NonEmptyLines(ReadChunks(*Stat));
    // An equal count shows that no lines were dropped at the end. The last but one line is then
    // compared to confirm that the tail itself arrived and not just the right number of lines.
    ASSERT_EQ(Chunked.size(), Lines.size());
    EXPECT_EQ(Chunked[Chunked.size() - 2], Lines[Lines.size() - 2]);
}

} // namespace
} // namespace zemfa
