// ctest-labels: embedded server
// Backup and restore, logical and nbackup, against the embedded engine and the private
// server, crossed with gbak: row counts and checksums of every table agree.
#include "AdminTools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace zemfa {
namespace {

using test::ReadLines;
using test::RunTool;

// Makes the two members public, so that a test can build a start block and compare its bytes with
// no service attached.
template <class Base> class TProbe : public Base {
public:
    using Base::Base;
    using Base::SetServiceStartOptions;
    using Base::StartBlock;
};

// Expected start blocks, written with the block builder whose bytes its own test fixes.
struct TExpect {
    // Items are added in the order of the chained calls, and the tests compare the whole data, so
    // a right item in the wrong place fails too.
    TServiceStartBlock Block;
    explicit TExpect(uint8_t Action) { Block.Init(Action); }
    TExpect& S(uint8_t Code, const String& Value) {
        Block.AddString(Code, Value);
        return *this;
    }
    TExpect& I(uint8_t Code, int32_t Value) {
        Block.Add32(Code, Value);
        return *this;
    }
    // For an item whose presence is the message, such as 107 after SetVerbose(true); 0 is passed
    // as its value.
    TExpect& F(uint8_t Code) {
        Block.AddByte(Code, 0);
        return *this;
    }
};

TEST(JexBackupRestoreBlocksTest, BackupBlocks) {
    auto B = MakeComponent<TProbe<TJexBackupService>>();
    B->TCustomJexService::SetDatabase("D");
    // A line "name=length" becomes two items, 5 with the name and 7 with the length. The blank
    // line must leave no item, and "f2" without a length gets no 7.
    B->BackupFile().Add("f1=1000");
    B->BackupFile().Add("  ");
    B->BackupFile().Add("f2");
    B->SetVerbose(true);
    B->SetServiceStartOptions();
    // Item 108 is expected even with no option set, with the value 0.
    EXPECT_EQ(
        B->StartBlock().Data(),
        TExpect(1).S(106, "D").I(108, 0).F(107).S(5, "f1").I(7, 1000).S(5, "f2").Block.Data());
    // The two options are joined into one number, 10 = 2 + 8. The blocking factor must come as
    // item 6 in front of the files.
    B->SetOptions({boIgnoreLimbo, boNoGarbageCollection});
    B->SetBlockingFactor(3);
    B->SetServiceStartOptions();
    EXPECT_EQ(B->StartBlock().Data(), TExpect(1)
                                          .S(106, "D")
                                          .I(108, 10)
                                          .F(107)
                                          .I(6, 3)
                                          .S(5, "f1")
                                          .I(7, 1000)
                                          .S(5, "f2")
                                          .Block.Data());

    B->SetOptions({});
    // The same service now has to write another action, 20, in which the codes change their
    // meaning: 5 is the level and 6 the file name. The verbose flag and the blocking factor are
    // still set from above but must not appear, and of the file list just the first name is used.
    B->SetUseNBackup(true);
    B->SetNBackupLevel(1);
    B->SetServiceStartOptions();
    // The length of a logical backup's line is no part of an nbackup file's name.
    EXPECT_EQ(B->StartBlock().Data(),
              TExpect(20).S(106, "D").I(108, 0).I(5, 1).S(6, "f1").Block.Data());
    B->BackupFile().Clear();
    // An nbackup without a file name is refused while the block is built, before a server is
    // involved.
    EXPECT_THROW(B->SetServiceStartOptions(), Exception);
    B->SetUseNBackup(false);
    // A length that is no number has to raise an error instead of being dropped or read as 0.
    B->BackupFile().Add("f1=big");
    EXPECT_THROW(B->SetServiceStartOptions(), EConvertError);
}

TEST(JexBackupRestoreBlocksTest, RestoreBlocks) {
    auto R = MakeComponent<TProbe<TJexRestoreService>>();
    EXPECT_EQ(R->PageSize(), 4096);
    EXPECT_EQ(R->Options(), TJexRestoreOptions{roCreateNewDB});
    // The length behind a backup file's name means nothing to a restore: 500 must not turn up in
    // the block below. Behind a database name it does count, so "db1=2000" gives item 106 followed
    // by 11 with 2000.
    R->BackupFile().Add("b.fbk=500");
    R->Database().Add("db1=2000");
    R->Database().Add("db2");
    R->SetServiceStartOptions();
    // The untouched defaults are written out: 8192 stands for roCreateNewDB and item 10 carries
    // the page size 4096.
    EXPECT_EQ(R->StartBlock().Data(), TExpect(2)
                                          .I(108, 8192)
                                          .I(10, 4096)
                                          .S(5, "b.fbk")
                                          .S(106, "db1")
                                          .I(11, 2000)
                                          .S(106, "db2")
                                          .Block.Data());
    // Of these four options two end up as bits in item 108, 4096 | 4. The two for FSS become the
    // string items 13 and 14, both holding the character set.
    R->SetOptions({roFixFssData, roFixFssMetadata, roReplace, roMetadataOnly});
    R->SetFixFssCharset("WIN1252");
    // Zero means "not given": item 10 is missing from the block below, while the page buffers, now
    // 300, appear as item 9.
    R->SetPageSize(0);
    R->SetPageBuffers(300);
    R->Database().Clear();
    R->SetServiceStartOptions();
    EXPECT_EQ(R->StartBlock().Data(), TExpect(2)
                                          .I(108, 4096 | 4)
                                          .S(13, "WIN1252")
                                          .S(14, "WIN1252")
                                          .I(9, 300)
                                          .S(5, "b.fbk")
                                          .Block.Data());
    // For nbackup the options come from SetNBackupOptions, so 108 holds 1 and nothing of the 4096
    // | 4 set before; the page buffers drop out as well. Unlike the backup, the restore lists each
    // file of BackupFile, again without the length behind "b.fbk".
    R->SetUseNBackup(true);
    R->SetNBackupOptions({nboNoTriggers});
    R->BackupFile().Add("b1.nbk");
    R->Database().Add("db");
    R->SetServiceStartOptions();
    EXPECT_EQ(R->StartBlock().Data(),
              TExpect(21).I(108, 1).I(5, 0).S(6, "b.fbk").S(6, "b1.nbk").S(106, "db").Block.Data());
}

TEST(JexBackupRestoreBlocksTest, WhatFirebird3DoesNotDoIsRefused) {
    auto B = test::MakeService<TJexBackupService>(nullptr);
    // The files do not exist, so the expected messages also show that the refusal comes before a
    // missing file is reported.
    B->TCustomJexService::SetDatabase("/nonexistent.fdb");
    B->BackupFile().Add("/nonexistent.fbk");
    B->Attach();
    B->SetParallelWorkers(2);
    try {
        B->ServiceStart();
        FAIL();
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), "Parallel workers are not supported by this server");
    }
    // Back to 0, so that the starts below meet the refusal of skipping and not the one just
    // tested.
    B->SetParallelWorkers(0);
    // Skipping data is asked for by the option or by naming tables: both are refused.
    struct TSkip {
        bool Option;
        String Tables;
    };
    const TSkip Skips[] = {{true, ""}, {false, "T"}, {true, "T"}};
    const String Refused = "Skipping the data of tables is not supported by this server";
    for (const TSkip& Skip : Skips) {
        SCOPED_TRACE(Skip.Option ? "option " + Skip.Tables : "tables " + Skip.Tables);
        B->SetOptions(Skip.Option ? TJexBackupOptions{boSkipData} : TJexBackupOptions{});
        B->SetSkipDataTables(Skip.Tables);
        try {
            B->ServiceStart();
            // ADD_FAILURE instead of FAIL, which would leave the function and skip the remaining
            // cases.
            ADD_FAILURE() << "backup started";
        } catch (const EJexError& E) {
            EXPECT_EQ(E.Message(), Refused);
        }
        // A refused start must leave the service attached. The next round relies on it, since B is
        // attached once, before the loop.
        EXPECT_TRUE(B->Active());

        // A new restore service in each round, so that the file lists do not grow from one case to
        // the next.
        auto R = test::MakeService<TJexRestoreService>(nullptr);
        R->Attach();
        R->SetOptions(Skip.Option ? TJexRestoreOptions{roSkipData} : TJexRestoreOptions{});
        R->SetSkipDataTables(Skip.Tables);
        R->BackupFile().Add("/nonexistent.fbk");
        R->Database().Add("/nonexistent.fdb");
        try {
            R->ServiceStart();
            ADD_FAILURE() << "restore started";
        } catch (const EJexError& E) {
            EXPECT_EQ(E.Message(), Refused);
        }
    }
}

// Where a test's files live: a temporary folder for the embedded engine, the server's
// data folder (under the unique name of a database made there) for the server.
class TPlace {
public:
    // Makes one of the two database holders, which owns the source database for as long as the
    // place lives; the other stays null.
    explicit TPlace(const test::ServerLogin* Login) : FLogin(Login) {
        if (Login == nullptr) {
            // gbak and a child process open the file.
            FLocal =
                std::make_unique<test::EmbeddedDatabase>("source.fdb", 8192, test::Linger::None);
            FSource = FLocal->Path();
        } else {
            FRemote = std::make_unique<test::ServerDatabase>(*Login, "backup");
            FSource = FRemote->Path();
        }
    }
    // This body runs before the members are destroyed, so the derived files go first and the
    // source database after them. On the server each path is first tried as a database. The
    // exception for a backup file has to be caught here, as one that leaves a destructor ends the
    // process.
    ~TPlace() {
        for (const std::string& Path : FMade) {
            if (FLogin != nullptr) {
                try {
                    test::DropDatabase(Connection(Path), Login());
                } catch (...) {
                    // Not every file is a database; the rest is removed below.
                }
            }
            // The result is ignored: a file that was dropped above, or that a failed test did not
            // get to make, is already gone.
            std::remove(Path.c_str());
        }
    }

    const std::string& Source() const { return FSource; }
    // A new file name beside the source; removed with the place.
    std::string File(const std::string& Suffix) {
        // Nothing is created here. The name is noted before the file exists, so it is cleaned up
        // even when the test stops halfway. "ours.fbk" beside "source.fdb" becomes
        // "source.fdb-ours.fbk".
        FMade.push_back(FSource + "-" + Suffix);
        return FMade.back();
    }
    // For SQL and gbak, which connect on their own. The services are attached to their server
    // already and take the plain path, and backup files are named by plain path in both cases.
    std::string Connection(const std::string& Path) const {
        return FLogin == nullptr ? Path : FLogin->ConnectionString(Path);
    }
    test::Credentials Login() const {
        if (FLogin == nullptr) return {};
        return {FLogin->AdminUser, FLogin->AdminPassword};
    }
    void Execute(const std::string& Sql) const {
        test::ExecuteSQL(Connection(FSource), Sql, Login());
    }
    // Row count and checksum of each table, as one text.
    std::string Sums(const std::string& Path) const {
        std::string Result;
        // Gives "count:sum " per table, "0:0 " for an empty one: SUM over no rows is NULL and
        // would turn the whole text into NULL without the outer COALESCE. The inner one keeps rows
        // without a text in the sum. A sum does not depend on the order of rows, which a restore
        // may change, and MOD keeps its terms below 1000003.
        for (const char* Table : {"BK_ONE", "BK_TWO"})
            Result += *test::QueryValue(Connection(Path),
                                        std::string("SELECT COUNT(*) || ':' || COALESCE(SUM(MOD("
                                                    "HASH(ID || '|' || COALESCE(TXT, '')), "
                                                    "1000003)), 0) FROM ") +
                                            Table,
                                        Login()) +
                      " ";
        return Result;
    }
    std::string Value(const std::string& Path, const std::string& Sql) const {
        return test::QueryValue(Connection(Path), Sql, Login()).value_or("NULL");
    }
    // To be called once for a place, as it creates the tables. The domain's check and the index
    // BK_TWO_ID are there for the restore options test, which looks for their absence and their
    // inactive state.
    void Fill(int Rows) const {
        Execute("CREATE TABLE BK_ONE (ID INTEGER PRIMARY KEY, TXT VARCHAR(200))");
        Execute("CREATE DOMAIN BK_TEXT VARCHAR(20) CHECK (VALUE <> 'bad')");
        Execute("CREATE TABLE BK_TWO (ID INTEGER, TXT BK_TEXT)");
        Execute("CREATE INDEX BK_TWO_ID ON BK_TWO (ID)");
        AddRows(0, Rows);
    }
    // Adds the IDs From to From + Rows - 1, so AddRows(500, 300) makes 500 to 799. From must lie
    // past the IDs already there, or the primary key of BK_ONE refuses the row. LPAD widens the
    // text to 150 characters: 7 becomes 149 times "z" and a "7".
    void AddRows(int From, int Rows) const {
        Execute("EXECUTE BLOCK AS DECLARE I INTEGER = " + std::to_string(From) +
                "; BEGIN WHILE (I < " + std::to_string(From + Rows) +
                ") DO BEGIN INSERT INTO BK_ONE VALUES (:I, LPAD(:I, 150, 'z')); "
                "INSERT INTO BK_TWO VALUES (:I, 'r' || :I); I = I + 1; END END");
    }
    // Args is the whole command line, the tool's name included. It goes through a shell without
    // quoting, so paths with blanks or shell characters would break it.
    std::string Tool(const std::string& Args) const {
        int Status = 0;
        const std::string Output = RunTool(Args, FLogin, &Status);
        EXPECT_EQ(Status, 0) << Output;
        return Output;
    }

private:
    // Null for the embedded engine. Not owned: it points into the fixture's Server, which outlives
    // a place made inside the test.
    const test::ServerLogin* FLogin;
    std::unique_ptr<test::EmbeddedDatabase> FLocal;
    std::unique_ptr<test::ServerDatabase> FRemote;
    std::string FSource;
    std::vector<std::string> FMade;
};

// Answers -1 for a file that cannot be found, so a check for more than 0 fails for a missing file
// as well as for an empty one.
long FileSize(const std::string& Path) {
    struct stat St {};
    return stat(Path.c_str(), &St) == 0 ? static_cast<long>(St.st_size) : -1;
}

class JexBackupRestoreTest : public ::testing::Test {
protected:
    // Looked up for each test, as the fixture is built anew. Targets hands out a pointer into this
    // member, so it must not be reset while a test runs.
    std::optional<test::ServerLogin> Server = test::FindServerLogin();
};

TEST_F(JexBackupRestoreTest, OursBacksUpGbakRestoresAndTheOtherWay) {
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        TPlace Place(Login);
        Place.Fill(3000);
        const std::string Expected = Place.Sums(Place.Source());

        const std::string Ours = Place.File("ours.fbk");
        auto B = test::MakeService<TJexBackupService>(Login);
        B->TCustomJexService::SetDatabase(Place.Source());
        B->BackupFile().Add(Ours);
        // Without it there would be no progress lines, and the check of the last line below needs
        // them.
        B->SetVerbose(true);
        B->Attach();
        B->ServiceStart();
        // Read to the end before gbak opens the file, so that the backup is finished by then.
        const std::vector<String> Lines = ReadLines(*B);
        ASSERT_FALSE(Lines.empty());
        EXPECT_NE(Lines.back().find("closing file, committing, and finishing"), String::npos);
        const std::string ByGbak = Place.File("bygbak.fdb");
        Place.Tool("gbak -c " + Ours + " " + Place.Connection(ByGbak));
        EXPECT_EQ(Place.Sums(ByGbak), Expected);

        const std::string Theirs = Place.File("theirs.fbk");
        Place.Tool("gbak -b " + Place.Connection(Place.Source()) + " " + Theirs);
        const std::string ByUs = Place.File("byus.fdb");
        auto R = test::MakeService<TJexRestoreService>(Login);
        R->BackupFile().Add(Theirs);
        R->Database().Add(ByUs);
        R->Attach();
        R->ServiceStart();
        // The lines themselves are not needed; reading up to the end waits for the restore before
        // its tables are queried.
        ReadLines(*R);
        EXPECT_EQ(Place.Sums(ByUs), Expected);
    }
}

// Backs Source up into Named, restores Named into Restored and backs that up into
// Plain, all through the services.
void BackUpAndRestore(const test::ServerLogin* Login, const std::string& Source,
                      const std::string& Named, const std::string& Restored,
                      const std::string& Plain) {
    // Takes plain paths and also checks the file's size from this process, so the backup must land
    // in a folder that can be seen from here.
    const auto Backup = [&](const std::string& Database, const std::string& File) {
        auto B = test::MakeService<TJexBackupService>(Login);
        B->TCustomJexService::SetDatabase(Database);
        B->BackupFile().Add(File);
        B->Attach();
        B->ServiceStart();
        ReadLines(*B);
        EXPECT_GT(FileSize(File), 0);
    };
    Backup(Source, Named);
    auto R = test::MakeService<TJexRestoreService>(Login);
    R->BackupFile().Add(Named);
    R->Database().Add(Restored);
    R->Attach();
    R->ServiceStart();
    ReadLines(*R);
    // Restored was the target of the restore and is now the source of a backup, so its name passes
    // through both kinds of service.
    Backup(Restored, Plain);
}

// Run in a process of its own by the test below, so that the library is the first to
// use the client library there; exits with 42 when all went well.
TEST(JexNonAsciiMaker, DISABLED_BackUpAndRestore) {
    // The paths come through the environment, set by the test below. The assertion stops a run by
    // hand without them before a string is made from a null pointer.
    const char* Paths[4] = {std::getenv("ZEMFA_NA_SOURCE"), std::getenv("ZEMFA_NA_NAMED"),
                            std::getenv("ZEMFA_NA_RESTORED"), std::getenv("ZEMFA_NA_PLAIN")};
    for (const char* Path : Paths)
        ASSERT_NE(Path, nullptr);
    BackUpAndRestore(nullptr, Paths[0], Paths[1], Paths[2], Paths[3]);
    // Leaves at once, past the test framework's own exit code. 42 cannot be mistaken for its 0,
    // which a filter that matches no test would also give; after a failure the framework ends the
    // run in its normal way.
    if (!::testing::Test::HasFailure()) _exit(42);
}

// A database and a backup file with non-ASCII names, in a process that never set a
// locale: backed up, restored, and the restored database backed up again, its rows
// checked through gbak. On the embedded engine in a process of its own: the client
// library keeps the character set it first converted a name with.
TEST_F(JexBackupRestoreTest, NonAsciiNamesOfDatabasesAndBackupFiles) {
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        TPlace Place(Login);
        Place.Fill(100);
        // The escapes are the UTF-8 bytes of "ä" and, below, "ü". A hex escape takes in all hex
        // digits that follow, so it matters that the next characters, "k" and ".", are none.
        const std::string Named = Place.File("S\xC3\xA4kerung.fbk");
        const std::string Restored = Place.File("Wiederhergestellt-\xC3\xBC.fdb");
        const std::string Plain = Place.File("plain.fbk");
        if (Login != nullptr) {
            BackUpAndRestore(Login, Place.Source(), Named, Restored, Plain);
        } else {
            // Set before the tool is started, since the child process gets a copy of the
            // environment at that moment.
            setenv("ZEMFA_NA_SOURCE", Place.Source().c_str(), 1);
            setenv("ZEMFA_NA_NAMED", Named.c_str(), 1);
            setenv("ZEMFA_NA_RESTORED", Restored.c_str(), 1);
            setenv("ZEMFA_NA_PLAIN", Plain.c_str(), 1);
            int Status = -1;
            // Starts this same test program again. The process number is written out because
            // "/proc/self" would mean the shell that runs the command. The test is marked as
            // disabled to keep it out of normal runs, hence the extra flag.
            const std::string Output =
                RunTool("/proc/" + std::to_string(getpid()) +
                            "/exe --gtest_also_run_disabled_tests "
                            "--gtest_filter=JexNonAsciiMaker.DISABLED_BackUpAndRestore",
                        Login, &Status);
            // Cleared before the assertion, which would leave the function on a failure and let
            // the variables reach later tests.
            for (const char* Name :
                 {"ZEMFA_NA_SOURCE", "ZEMFA_NA_NAMED", "ZEMFA_NA_RESTORED", "ZEMFA_NA_PLAIN"})
                unsetenv(Name);
            ASSERT_EQ(Status, 42) << Output;
        }
        // Plain is the last link of the chain source, Named, Restored, Plain, so a row lost at one
        // of the steps shows up in this single comparison.
        const std::string ByGbak = Place.File("plain.fdb");
        Place.Tool("gbak -c " + Plain + " " + Place.Connection(ByGbak));
        EXPECT_EQ(Place.Sums(ByGbak), Place.Sums(Place.Source()));
    }
}

TEST_F(JexBackupRestoreTest, SeveralFilesWithSizes) {
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        TPlace Place(Login);
        Place.Fill(3000);
        const std::string First = Place.File("part1.fbk");
        const std::string Second = Place.File("part2.fbk");
        auto B = test::MakeService<TJexBackupService>(Login);
        B->TCustomJexService::SetDatabase(Place.Source());
        // The number limits the first file to 200000 bytes; the second has no limit and takes the
        // rest.
        B->BackupFile().Add(First + "=200000");
        B->BackupFile().Add(Second);
        B->Attach();
        B->ServiceStart();
        ReadLines(*B);
        // The upper bound alone would also hold for a missing file, whose size is -1. The lower
        // one shows that the first part was really filled, and the size of the second that the
        // backup ran over into it.
        EXPECT_LE(FileSize(First), 200000);
        EXPECT_GT(FileSize(First), 100000);
        EXPECT_GT(FileSize(Second), 0);

        const std::string Restored = Place.File("parts.fdb");
        auto R = test::MakeService<TJexRestoreService>(Login);
        // The parts are named in the order they were written, now without a length.
        R->BackupFile().Add(First);
        R->BackupFile().Add(Second);
        R->Database().Add(Restored);
        R->Attach();
        R->ServiceStart();
        ReadLines(*R);
        EXPECT_EQ(Place.Sums(Restored), Place.Sums(Place.Source()));
        const std::string ByGbak = Place.File("partsgbak.fdb");
        Place.Tool("gbak -c " + First + " " + Second + " " + Place.Connection(ByGbak));
        EXPECT_EQ(Place.Sums(ByGbak), Place.Sums(Place.Source()));
    }
}

TEST_F(JexBackupRestoreTest, RestoreOptionsShowInTheRestoredDatabase) {
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        TPlace Place(Login);
        Place.Fill(200);
        const std::string Backup = Place.File("opts.fbk");
        // Made by gbak, so that a failure below points to the restore and not to our own backup.
        Place.Tool("gbak -b " + Place.Connection(Place.Source()) + " " + Backup);
        const std::string Restored = Place.File("opts.fdb");
        auto R = test::MakeService<TJexRestoreService>(Login);
        R->BackupFile().Add(Backup);
        R->Database().Add(Restored);
        // Differs from the service's default of 4096, so the value read back below must come from
        // this setting.
        R->SetPageSize(16384);
        R->SetPageBuffers(321);
        R->SetOptions(
            {roCreateNewDB, roDeactivateIndexes, roNoValidityCheck, roOneRelationAtATime});
        R->Attach();
        R->ServiceStart();
        ReadLines(*R);
        EXPECT_EQ(Place.Value(Restored, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"), "16384");
        EXPECT_EQ(Place.Value(Restored, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE"), "321");
        EXPECT_EQ(Place.Value(Restored, "SELECT RDB$INDEX_INACTIVE FROM RDB$INDICES "
                                        "WHERE RDB$INDEX_NAME = 'BK_TWO_ID'"),
                  "1");
        // Without the validity conditions the domain's check lets a bad row in.
        test::ExecuteSQL(Place.Connection(Restored), "INSERT INTO BK_TWO VALUES (-1, 'bad')",
                         Place.Login());
        EXPECT_EQ(Place.Value(Restored, "SELECT COUNT(*) FROM BK_TWO WHERE TXT = 'bad'"), "1");

        // A restore onto an existing database needs roReplace.
        R->Detach();
        // The database of the first restore is still in place, so creating it once more has to
        // fail.
        R->SetOptions({roCreateNewDB});
        // Stays set for the restore with roReplace further down, where 8192 instead of the earlier
        // 16384 proves that the old database was replaced.
        R->SetPageSize(8192);
        R->SetPageBuffers(0);
        R->Attach();
        // The server reports the refusal from the start call or in the output, whichever
        // the restore reaches first.
        EXPECT_THROW(
            {
                R->ServiceStart();
                ReadLines(*R);
            },
            EJexError);
        // The failed start may have left the service attached or not. These two lines bring it to
        // the detached state in both cases, so that Attach below begins afresh with the new
        // options.
        if (!R->Active()) R->Attach();
        R->SetActive(false);
        R->SetOptions({roReplace});
        R->Attach();
        R->ServiceStart();
        ReadLines(*R);
        EXPECT_EQ(Place.Value(Restored, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"), "8192");
        // The 'bad' row went into the restored database and not into the source, so equal sums
        // also show that it disappeared with the replaced file.
        EXPECT_EQ(Place.Sums(Restored), Place.Sums(Place.Source()));
    }
}

TEST_F(JexBackupRestoreTest, VerboseLinesArriveWhileTheBackupRuns) {
    // The embedded engine writes in this process: the file's size tells how far it got.
    TPlace Place(nullptr);
    // Enough rows for the backup to be still at work when its first line is read.
    Place.Fill(60000);
    const std::string Backup = Place.File("progress.fbk");
    auto B = test::MakeService<TJexBackupService>(nullptr);
    B->TCustomJexService::SetDatabase(Place.Source());
    B->BackupFile().Add(Backup);
    B->SetVerbose(true);
    B->Attach();
    B->ServiceStart();
    const String First = B->GetNextLine();
    // Must be taken right after the first line: reading on would give the backup time to write
    // more.
    const long SizeAtFirst = FileSize(Backup);
    EXPECT_FALSE(First.empty());
    const std::vector<String> Rest = ReadLines(*B);
    EXPECT_GT(Rest.size(), 10u);
    const long SizeAtEnd = FileSize(Backup);
    // Makes sure that the file is large enough, above 2097152 bytes, for the comparison with the
    // first size to mean something.
    EXPECT_GT(SizeAtEnd, 2 * 1024 * 1024);
    // If the lines were held back until the end, both sizes would be about the same. For a file of
    // 3000000 bytes the first line must come before 1500000 are written.
    EXPECT_LT(SizeAtFirst, SizeAtEnd / 2);
}

TEST_F(JexBackupRestoreTest, NBackupLevelsZeroAndOne) {
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        TPlace Place(Login);
        Place.Fill(500);
        const std::string Level0 = Place.File("l0.nbk");
        const std::string Level1 = Place.File("l1.nbk");
        auto B = test::MakeService<TJexBackupService>(Login);
        B->TCustomJexService::SetDatabase(Place.Source());
        B->SetUseNBackup(true);
        B->BackupFile().Add(Level0);
        B->Attach();
        B->ServiceStart();
        // Written between the two backups, so these 300 rows can reach the restored database
        // through level 1 alone.
        Place.AddRows(500, 300);
        const std::string Expected = Place.Sums(Place.Source());
        B->SetNBackupLevel(1);
        // An nbackup uses the first name of the list, so without this it would aim at the level 0
        // file again.
        B->BackupFile().Clear();
        B->BackupFile().Add(Level1);
        B->ServiceStart();
        EXPECT_GT(FileSize(Level0), 0);
        EXPECT_GT(FileSize(Level1), 0);
        // Level 1 holds the pages changed since level 0, which must be less than the whole
        // database.
        EXPECT_LT(FileSize(Level1), FileSize(Level0));

        const std::string Restored = Place.File("nrest.fdb");
        auto R = test::MakeService<TJexRestoreService>(Login);
        R->SetUseNBackup(true);
        // The levels have to be given in ascending order, as level 1 builds on level 0.
        R->BackupFile().Add(Level0);
        R->BackupFile().Add(Level1);
        R->Database().Add(Restored);
        R->Attach();
        R->ServiceStart();
        // Expected was taken after the added rows, so BK_ONE must count 800 here; a restore that
        // left out level 1 would give 500.
        EXPECT_EQ(Place.Sums(Restored), Expected);
    }
}

} // namespace
} // namespace zemfa
