// ctest-labels: embedded server
// ctest-cost: 200
// The validation service: start blocks, the tagged limbo listing, a damaged page found,
// sweep, and limbo transactions of a two-phase commit across two databases listed
// (matching gfix -list) and resolved both ways.
#include "AdminTools.h"
#include "admin/JexServerProperties.h"
#include "client/FakeClientLib.h"
#include "framework/ZrFunctions.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace zemfa {
namespace {

using test::Bytes;

using test::RunTool;

class TProbe : public TJexValidationService {
public:
    using TJexValidationService::SetServiceStartOptions;
    using TJexValidationService::StartBlock;
    using TJexValidationService::TJexValidationService;
};

TEST(JexValidationBlocksTest, ValidationBlock) {
    auto V = MakeComponent<TProbe>();
    V->SetDatabase("D");
    V->SetServiceStartOptions();
    EXPECT_EQ(V->StartBlock().Data(), Bytes({3, 106, 1, 0, 'D'}));
    V->SetOptions({voValidateDB, voValidateFull});
    V->SetServiceStartOptions();
    EXPECT_EQ(V->StartBlock().Data(), Bytes({3, 106, 1, 0, 'D', 108, 129, 0, 0, 0}));
}

TEST(JexValidationBlocksTest, LimboListingByTags) {
    // A multi-database entry as Firebird writes it: each database's description tagged,
    // then the advice; a single-database entry; a 64-bit one.
    const TBytes Reply =
        Bytes({66, 0,  0,   20,  0x39, 0x30, 0, 0,   26,  2,   0,  'h', 'o', 18,  0x39, 0x30,
               0,  0,  21,  22,  27,   2,    0, 'r', 's', 28,  3,  0,   '/', 'd', '1',  26,
               2,  0,  'h', '2', 28,   3,    0, '/', 'd', '2', 29, 31,  19,  7,   0,    0,
               0,  47, 1,   0,   0,    0,    1, 0,   0,   0,   29, 33,  1});
    std::vector<TJexLimboTransactionInfo> Entries;
    TServiceOutputReader Reader(Reply.data(), Reply.size());
    ParseLimboTransactions(Reader, Entries);
    ASSERT_EQ(Entries.size(), 3u);
    EXPECT_TRUE(Entries[0].MultiDatabase);
    EXPECT_EQ(Entries[0].ID, 12345);
    EXPECT_EQ(Entries[0].HostSite, "ho");
    EXPECT_EQ(Entries[0].RemoteSite, "rs");
    EXPECT_EQ(Entries[0].RemoteDatabasePath, "/d1");
    EXPECT_EQ(Entries[0].State, tsLimboState);
    EXPECT_EQ(Entries[0].Advise, taRollbackAdvise);
    EXPECT_EQ(Entries[0].Action, taRollback);
    EXPECT_FALSE(Entries[1].MultiDatabase);
    EXPECT_EQ(Entries[1].ID, 7);
    EXPECT_EQ(Entries[1].Advise, taCommitAdvise);
    EXPECT_EQ(Entries[1].Action, taCommit);
    EXPECT_EQ(Entries[2].ID, 0x100000001LL);
    EXPECT_EQ(Entries[2].Advise, taUnknownAdvise);

    const TBytes Empty = Bytes({66, 0, 0, 1});
    std::vector<TJexLimboTransactionInfo> None;
    TServiceOutputReader EmptyReader(Empty.data(), Empty.size());
    ParseLimboTransactions(EmptyReader, None);
    EXPECT_TRUE(None.empty());

    for (const TBytes& Bad : {Bytes({66, 0, 0, 26, 1, 0, 'x', 1}), Bytes({66, 0, 0, 19, 1, 0}),
                              Bytes({66, 0, 0, 19, 1, 0, 0, 0, 21, 40, 1}),
                              Bytes({66, 0, 0, 19, 1, 0, 0, 0, 26, 9, 0, 'x', 1})}) {
        std::vector<TJexLimboTransactionInfo> Some;
        TServiceOutputReader BadReader(Bad.data(), Bad.size());
        EXPECT_THROW(ParseLimboTransactions(BadReader, Some), EJexError);
    }
}

// Where the two databases of a test live, with their connection strings and login.
class TPair {
public:
    explicit TPair(const test::ServerLogin* Login) : FLogin(Login) {
        for (int I = 0; I < 2; ++I) {
            if (Login == nullptr) {
                // gfix and the child that leaves transactions in limbo open the files.
                FLocal[I] = std::make_unique<test::EmbeddedDatabase>(
                    "limbo" + std::to_string(I) + ".fdb", 8192, test::Linger::None);
                FPath[I] = FLocal[I]->Path();
            } else {
                // WaitUntilClosed waits for the server to close the file.
                FRemote[I] = std::make_unique<test::ServerDatabase>(*Login, "limbo", 8192,
                                                                    test::Linger::None);
                FPath[I] = FRemote[I]->Path();
            }
            Execute(I, "CREATE TABLE LIMBO_T (ID INTEGER)");
        }
    }
    const std::string& Path(int I) const { return FPath[I]; }
    std::string Connection(int I) const {
        return FLogin == nullptr ? FPath[I] : FLogin->ConnectionString(FPath[I]);
    }
    test::Credentials Login() const {
        if (FLogin == nullptr) return {};
        return {FLogin->AdminUser, FLogin->AdminPassword};
    }
    void Execute(int I, const std::string& Sql) const {
        test::ExecuteSQL(Connection(I), Sql, Login());
    }
    std::string Count(int I) const {
        return test::QueryValue(Connection(I), "SELECT COUNT(*) FROM LIMBO_T", Login())
            .value_or("");
    }
    // Transactions across both databases (or in the first alone), prepared and then left
    // without a commit or a rollback: their attachments detach, so they stay in limbo.
    void MakeLimbo(bool BothDatabases = true, int Count = 1) const {
        const test::ClientApi& Api = test::ClientApi::Get();
        void* Lib = dlopen(Api.LibraryName.c_str(), RTLD_NOW);
        ASSERT_NE(Lib, nullptr);
        const auto StartMultiple =
            reinterpret_cast<decltype(&isc_start_multiple)>(dlsym(Lib, "isc_start_multiple"));
        const auto Prepare = reinterpret_cast<decltype(&isc_prepare_transaction)>(
            dlsym(Lib, "isc_prepare_transaction"));
        const short Databases = BothDatabases ? 2 : 1;
        const std::string Dpb = test::MakeDpb(Login(), false);
        ISC_STATUS Status[20] = {};
        isc_db_handle Handles[2] = {0, 0};
        for (int I = 0; I < Databases; ++I) {
            Api.AttachDatabase(Status, 0, Connection(I).c_str(), &Handles[I],
                               static_cast<short>(Dpb.size()), Dpb.data());
            test::CheckStatus(Status, "attach");
        }
        // The transaction's element per database, as isc_start_multiple reads it.
        struct Teb {
            isc_db_handle* Database;
            long TpbLength;
            const char* Tpb;
        } Teb[2] = {{&Handles[0], 0, nullptr}, {&Handles[1], 0, nullptr}};
        for (int N = 0; N < Count; ++N) {
            isc_tr_handle Tr = 0;
            StartMultiple(Status, &Tr, Databases, Teb);
            test::CheckStatus(Status, "start");
            for (int I = 0; I < Databases; ++I) {
                Api.ExecuteImmediate(Status, &Handles[I], &Tr, 0, "INSERT INTO LIMBO_T VALUES (1)",
                                     3, nullptr);
                test::CheckStatus(Status, "insert");
            }
            Prepare(Status, &Tr);
            test::CheckStatus(Status, "prepare");
        }
        for (int I = 0; I < Databases; ++I) {
            Api.DetachDatabase(Status, &Handles[I]);
            test::CheckStatus(Status, "detach");
        }
        dlclose(Lib);
    }
    TComponentPtr<TJexValidationService> Service(int I) const {
        auto S = test::MakeService<TJexValidationService>(FLogin);
        S->SetDatabase(FPath[I]);
        S->Attach();
        return S;
    }
    // A service's attachment may end a moment after the service detaches; a page written
    // to the file while it is open would be overwritten from the engine's cache.
    void WaitUntilClosed(int I) const {
        auto S = test::MakeService<TJexServerProperties>(FLogin);
        S->SetOptions({poDatabase});
        S->Attach();
        for (int Try = 0; Try < 300; ++Try) {
            S->FetchDatabaseInfo();
            const std::vector<String>& Names = S->DatabaseInfo().DbName;
            if (std::find(Names.begin(), Names.end(), FPath[I]) == Names.end()) return;
            usleep(100 * 1000);
        }
        FAIL() << FPath[I] << " stays open";
    }
    std::string Gfix(const std::string& Args, int I) const {
        return RunTool("gfix " + Args + " " + Connection(I), FLogin);
    }

private:
    const test::ServerLogin* FLogin;
    std::unique_ptr<test::EmbeddedDatabase> FLocal[2];
    std::unique_ptr<test::ServerDatabase> FRemote[2];
    std::string FPath[2];
};

// A two-phase transaction across both databases: listed as gfix -list shows it, fixed
// by its entry's action, then another recovered by the server's advice.
void ResolveTwoPhase(const TPair& Pair) {
    Pair.MakeLimbo();
    auto First = Pair.Service(0);
    First->FetchLimboTransactionInfo();
    ASSERT_EQ(First->LimboTransactionInfoCount(), 1);
    const TJexLimboTransactionInfo Info = First->LimboTransactionInfo(0);
    EXPECT_TRUE(Info.MultiDatabase);
    EXPECT_EQ(Info.State, tsLimboState);
    const std::string Listed = Pair.Gfix("-list", 0);
    EXPECT_NE(Listed.find("Transaction " + std::to_string(Info.ID) + " is in limbo"),
              std::string::npos)
        << Listed;
    const TJexTransactionAdvise Advice =
        Listed.find("would commit") != std::string::npos     ? taCommitAdvise
        : Listed.find("would rollback") != std::string::npos ? taRollbackAdvise
                                                             : taUnknownAdvise;
    EXPECT_EQ(Info.Advise, Advice) << Listed;
    EXPECT_NE(Listed.find(Info.RemoteDatabasePath), std::string::npos) << Listed;
    EXPECT_NE(Listed.find(Info.HostSite), std::string::npos) << Listed;

    // Fixed without a global action it follows its entry's action (commit).
    First->FixLimboTransactionErrors();
    EXPECT_EQ(Pair.Count(0), "1");
    EXPECT_EQ(Pair.Count(1), "1");

    Pair.MakeLimbo();
    First->SetRecoverTwoPhaseGlobal(true);
    First->FetchLimboTransactionInfo();
    ASSERT_EQ(First->LimboTransactionInfoCount(), 1);
    First->FixLimboTransactionErrors();
    EXPECT_EQ(Pair.Count(0), "2");
    EXPECT_EQ(Pair.Count(1), "2");
    EXPECT_EQ(Pair.Gfix("-list", 0).find("Transaction"), std::string::npos);
}

class JexValidationTest : public ::testing::Test {
protected:
    std::optional<test::ServerLogin> Server = test::FindServerLogin();
};

TEST_F(JexValidationTest, LimboTransactionsListedAndResolvedBothWays) {
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        TPair Pair(Login);
        // The server's repair cannot reattach to the other database of a two-phase
        // transaction without a password, so it can neither fix nor recover one; that
        // part runs on the embedded engine.
        if (Login == nullptr) ResolveTwoPhase(Pair);
        const std::string Before = Pair.Count(0);

        // A transaction of one database: rolled back, then one committed.
        for (const TJexTransactionGlobalAction Action : {tgRollbackGlobal, tgNoGlobalAction}) {
            Pair.MakeLimbo(false);
            auto S = Pair.Service(0);
            S->FetchLimboTransactionInfo();
            ASSERT_EQ(S->LimboTransactionInfoCount(), 1);
            const TJexLimboTransactionInfo Single = S->LimboTransactionInfo(0);
            EXPECT_FALSE(Single.MultiDatabase);
            EXPECT_NE(Pair.Gfix("-list", 0).find("Transaction " + std::to_string(Single.ID)),
                      std::string::npos);
            S->SetGlobalAction(Action);
            S->FixLimboTransactionErrors();
            S->Detach();
            EXPECT_EQ(Pair.Gfix("-list", 0).find("Transaction"), std::string::npos);
        }
        EXPECT_EQ(std::stoi(Pair.Count(0)), std::stoi(Before) + 1);
    }
}

// Three transactions in limbo are resolved all three, each way; the server takes one
// per start and answers success whatever it resolved.
TEST_F(JexValidationTest, EveryListedLimboTransactionIsResolved) {
    struct TCase {
        TJexTransactionGlobalAction Action;
        int Added;
    };
    // Without a global action each entry's own: the second is rolled back.
    const TCase Cases[] = {{tgCommitGlobal, 3}, {tgRollbackGlobal, 0}, {tgNoGlobalAction, 2}};
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        TPair Pair(Login);
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(Case.Action);
            const int Before = std::stoi(Pair.Count(0));
            for (int I = 0; I < 3; ++I)
                Pair.MakeLimbo(false);
            auto S = Pair.Service(0);
            S->FetchLimboTransactionInfo();
            ASSERT_EQ(S->LimboTransactionInfoCount(), 3);
            S->LimboTransactionInfo(1).Action = taRollback;
            S->SetGlobalAction(Case.Action);
            S->FixLimboTransactionErrors();
            // The list stays as fetched.
            EXPECT_EQ(S->LimboTransactionInfoCount(), 3);
            S->Detach();
            const std::string Listed = Pair.Gfix("-list", 0);
            EXPECT_EQ(Listed.find("Transaction"), std::string::npos) << Listed;
            EXPECT_EQ(std::stoi(Pair.Count(0)), Before + Case.Added);
        }
    }
}

// More transactions in limbo than the server lists in one answer (146 on Firebird 3):
// those listed later are resolved too.
TEST_F(JexValidationTest, LimboBeyondOneListingIsResolved) {
    struct TCase {
        int Prepared;
        TJexTransactionGlobalAction Action;
    };
    const TCase Cases[] = {{150, tgCommitGlobal}, {200, tgRollbackGlobal}};
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        TPair Pair(Login);
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(Case.Prepared);
            const int Before = std::stoi(Pair.Count(0));
            Pair.MakeLimbo(false, Case.Prepared);
            auto S = Pair.Service(0);
            S->FetchLimboTransactionInfo();
            ASSERT_GT(S->LimboTransactionInfoCount(), 0);
            S->SetGlobalAction(Case.Action);
            S->FixLimboTransactionErrors();
            S->FetchLimboTransactionInfo();
            EXPECT_EQ(S->LimboTransactionInfoCount(), 0);
            S->Detach();
            const int Added = Case.Action == tgCommitGlobal ? Case.Prepared : 0;
            EXPECT_EQ(std::stoi(Pair.Count(0)), Before + Added);
        }
    }
}

// The server recovers only two-phase transactions, and on the embedded engine only (see
// above): three of them across both databases, all recovered.
TEST(JexValidationRecoveryTest, ThreeTwoPhaseTransactionsAreRecovered) {
    TPair Pair(nullptr);
    for (int I = 0; I < 3; ++I)
        Pair.MakeLimbo();
    auto S = Pair.Service(0);
    S->FetchLimboTransactionInfo();
    ASSERT_EQ(S->LimboTransactionInfoCount(), 3);
    S->SetRecoverTwoPhaseGlobal(true);
    S->FixLimboTransactionErrors();
    S->Detach();
    for (int I = 0; I < 2; ++I) {
        EXPECT_EQ(Pair.Gfix("-list", I).find("Transaction"), std::string::npos);
        EXPECT_EQ(Pair.Count(I), "3");
    }
}

// Three transactions in limbo in both databases, rolled back by gfix (answering "r" to
// its question for each multi-database transaction), by the global action and by each
// entry's action: every way leaves the rows gfix leaves, none in either database.
TEST(JexValidationRecoveryTest, TwoPhaseRollbackLeavesWhatGfixLeaves) {
    enum class TWay { Gfix, Global, EachEntry };
    std::string GfixCounts;
    for (const TWay Way : {TWay::Gfix, TWay::Global, TWay::EachEntry}) {
        SCOPED_TRACE(static_cast<int>(Way));
        TPair Pair(nullptr);
        for (int I = 0; I < 3; ++I)
            Pair.MakeLimbo();
        if (Way == TWay::Gfix) {
            RunTool("yes r | gfix -rollback all " + Pair.Connection(0), nullptr);
        } else {
            auto S = Pair.Service(0);
            S->FetchLimboTransactionInfo();
            ASSERT_EQ(S->LimboTransactionInfoCount(), 3);
            if (Way == TWay::Global) S->SetGlobalAction(tgRollbackGlobal);
            for (int32_t I = 0; Way == TWay::EachEntry && I < 3; ++I)
                S->LimboTransactionInfo(I).Action = taRollback;
            S->FixLimboTransactionErrors();
            S->Detach();
        }
        for (int I = 0; I < 2; ++I)
            EXPECT_EQ(Pair.Gfix("-list", I).find("Transaction"), std::string::npos);
        const std::string Counts = Pair.Count(0) + "," + Pair.Count(1);
        if (Way == TWay::Gfix) GfixCounts = Counts;
        EXPECT_EQ(Counts, GfixCounts);
        EXPECT_EQ(Counts, "0,0");
    }
}

// Starts that answer success and resolve nothing (the client library drops them): the
// fix stops after a round that resolved none and says which transactions stay in limbo.
TEST(JexValidationRecoveryTest, ATransactionLeftInLimboIsReported) {
    TPair Pair(nullptr);
    for (int I = 0; I < 3; ++I)
        Pair.MakeLimbo(false);
    test::TFakeClientLib Fake{"failclient"};
    auto S = test::MakeService<TJexValidationService>(nullptr);
    S->SetClientLibrary(Fake.Path());
    S->SetDatabase(Pair.Path(0));
    S->Attach();
    S->FetchLimboTransactionInfo();
    ASSERT_EQ(S->LimboTransactionInfoCount(), 3);
    const auto Drop = Fake.Function<void (*)(const char*, int, int, ISC_STATUS, int)>("fake_fail");
    S->SetGlobalAction(tgCommitGlobal);
    // The second is dropped in the first round and resolved in the next.
    Drop("isc_service_start", 1, 1, 0, 0);
    S->FixLimboTransactionErrors();
    EXPECT_EQ(Pair.Count(0), "3");

    for (int I = 0; I < 2; ++I)
        Pair.MakeLimbo(false);
    S->FetchLimboTransactionInfo();
    ASSERT_EQ(S->LimboTransactionInfoCount(), 2);
    const String Both =
        IntToStr(S->LimboTransactionInfo(0).ID) + ", " + IntToStr(S->LimboTransactionInfo(1).ID);
    Drop("isc_service_start", 0, 2, 0, 0);
    try {
        S->FixLimboTransactionErrors();
        ADD_FAILURE() << "no error";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), Format(SLimboNotResolved, {Both}));
    }
    EXPECT_TRUE(S->Active());
    const std::string Listed = Pair.Gfix("-list", 0);
    EXPECT_NE(Listed.find("Transaction " + std::to_string(S->LimboTransactionInfo(1).ID) + " "),
              std::string::npos)
        << Listed;
    // Fixed again, they are resolved.
    S->FixLimboTransactionErrors();
    EXPECT_EQ(Pair.Count(0), "5");
}

// Run in a process of its own by the test below: one road of limbo work on the embedded
// engine (ZEMFA_LIMBO_ROAD: list, commit or rollback), then an ordinary end of the
// process, which unloads the client library.
TEST(JexLimboRoad, DISABLED_Run) {
    const char* Db = std::getenv("ZEMFA_LIMBO_DB");
    const char* Road = std::getenv("ZEMFA_LIMBO_ROAD");
    ASSERT_TRUE(Db != nullptr && Road != nullptr);
    auto S = test::MakeService<TJexValidationService>(nullptr);
    S->SetDatabase(Db);
    S->Attach();
    const std::vector<int32_t> Before = ThreadIds();
    S->FetchLimboTransactionInfo();
    ASSERT_GE(S->LimboTransactionInfoCount(), 1);
    if (std::string(Road) != "list") {
        S->SetGlobalAction(std::string(Road) == "commit" ? tgCommitGlobal : tgRollbackGlobal);
        S->FixLimboTransactionErrors();
    }
    const std::vector<int32_t> Started = NewThreadIds(Before);
    S->Detach();
    // A thread the road started either ended with it or stays (the client library's
    // own): none ends in the moment after.
    WaitForThreadsToEnd(Started, std::chrono::milliseconds(500));
    const std::vector<int32_t> Now = ThreadIds();
    for (const int32_t Id : Started)
        EXPECT_TRUE(std::binary_search(Now.begin(), Now.end(), Id))
            << "thread " << Id << " ran on after the road had returned";
}

// Each road of limbo work on the embedded engine ends before it returns, and so its
// process ends cleanly: the engine's thread of the service does not run on while the
// client library unloads the engine.
TEST(JexValidationRecoveryTest, LimboRoadsEndBeforeTheirProcessEnds) {
    TPair Pair(nullptr);
    for (const char* Road : {"list", "commit", "rollback"}) {
        for (int Run = 0; Run < 2; ++Run) {
            SCOPED_TRACE(std::string(Road) + " " + std::to_string(Run));
            Pair.MakeLimbo(false);
            setenv("ZEMFA_LIMBO_DB", Pair.Path(0).c_str(), 1);
            setenv("ZEMFA_LIMBO_ROAD", Road, 1);
            int Status = -1;
            const std::string Output = RunTool(
                "/proc/" + std::to_string(getpid()) +
                    "/exe --gtest_also_run_disabled_tests --gtest_filter=JexLimboRoad.DISABLED_Run",
                nullptr, &Status);
            unsetenv("ZEMFA_LIMBO_DB");
            unsetenv("ZEMFA_LIMBO_ROAD");
            EXPECT_EQ(Status, 0) << Output;
        }
    }
    EXPECT_EQ(Pair.Gfix("-list", 0).find("Transaction"), std::string::npos);
}

constexpr long PageSize = 8192;

// The number of the first data page (type 5) of Relation in the database file.
long FindDataPage(const std::string& Path, int Relation) {
    std::ifstream In(Path, std::ios::binary);
    std::vector<unsigned char> Page(PageSize);
    for (long Number = 0; In.read(reinterpret_cast<char*>(Page.data()), PageSize); ++Number)
        if (Page[0] == 5 && (Page[20] | Page[21] << 8) == Relation) return Number;
    return -1;
}

// The count of page errors in a validation's summary; 0 without one.
int PageErrors(const std::string& Text) {
    const size_t P = Text.find("Number of database page errors");
    if (P == std::string::npos) return 0;
    const size_t Digit = Text.find_first_of("0123456789", P);
    return Digit == std::string::npos ? 0 : std::atoi(Text.c_str() + Digit);
}

TEST_F(JexValidationTest, DamagedPageIsFoundAndSweepRuns) {
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        TPair Pair(Login);
        Pair.Execute(0, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
                        "INSERT INTO LIMBO_T VALUES (:I); I = I + 1; END END");
        auto V = Pair.Service(0);
        V->Detach();
        // The server reports what it found as the error of the reading.
        const auto Validate = [&](const TJexValidateOptions& Options) -> String {
            V->SetOptions(Options);
            V->Attach();
            String Found;
            // The finding may come with the start or with a reading.
            // The counts may come as lines of the output before the error.
            try {
                V->ServiceStart();
                while (!V->Eof())
                    Found += V->GetNextLine() + "\n";
                V->Detach();
            } catch (const EJexError& E) {
                Found += E.Message();
            }
            // The service manager repeats its finding, whole, when the service detaches:
            // the reading may have had only its first line.
            try {
                V->Detach();
            } catch (const EJexError& E) {
                Found += "\n" + E.Message();
            }
            EXPECT_FALSE(V->Active());
            return Found;
        };
        const String Before = Validate({voValidateDB, voValidateFull});
        EXPECT_EQ(PageErrors(Before), 0) << Before;
        V->Attach();
        V->SweepDatabase();
        V->Detach();

        // Turn a data page of the table into a page of another type.
        const int Relation =
            std::stoi(test::QueryValue(Pair.Connection(0),
                                       "SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE "
                                       "RDB$RELATION_NAME = 'LIMBO_T'",
                                       Pair.Login())
                          .value_or("0"));
        const long Page = FindDataPage(Pair.Path(0), Relation);
        ASSERT_GT(Page, 0);
        Pair.WaitUntilClosed(0);
        {
            const int Fd = open(Pair.Path(0).c_str(), O_WRONLY);
            ASSERT_GE(Fd, 0);
            const char Wrong = 7;
            ASSERT_EQ(pwrite(Fd, &Wrong, 1, Page * PageSize), 1);
            close(Fd);
        }
        const String Damaged = Validate({voValidateDB, voValidateFull});
        // The damage is found. The counts follow the summary only when the server gets to
        // send them before it reports the error; when they come, they are gfix's.
        EXPECT_NE(Damaged.find("Summary of validation errors"), String::npos) << Damaged;
        const int ToolErrors = PageErrors(Pair.Gfix("-v -full", 0));
        EXPECT_GT(ToolErrors, 0);
        if (PageErrors(Damaged) != 0) {
            EXPECT_EQ(PageErrors(Damaged), ToolErrors) << Damaged;
        }

        // Mending runs on the damaged database and leaves the component usable.
        Validate({voMendDB, voValidateFull, voIgnoreChecksum});
        V->Attach();
        EXPECT_FALSE(V->IsServiceRunning());
    }
}

TEST(JexValidationUnsupportedTest, UpgradeAndParallelSweepAreRefused) {
    test::EmbeddedDatabase Db("upgrade.fdb");
    auto V = test::MakeService<TJexValidationService>(nullptr);
    V->SetDatabase(Db.Path());
    V->Attach();
    try {
        V->UpgradeDatabase();
        FAIL();
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), "Upgrading the on-disk structure is not supported by this server");
    }
    V->SetSweepParallelWorkers(4);
    try {
        V->SweepDatabase();
        FAIL();
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), "Parallel workers are not supported by this server");
    }
    EXPECT_TRUE(V->Active());
    V->SetSweepParallelWorkers(0);
    V->SweepDatabase();
    EXPECT_THROW(V->LimboTransactionInfo(0), EListError);
    // An empty list sends nothing.
    V->FixLimboTransactionErrors();
    EXPECT_TRUE(V->Active());
}

} // namespace
} // namespace zemfa
