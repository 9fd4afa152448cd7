// ctest-labels: embedded server
// Database properties changed through the embedded engine's service manager and the
// private server's, checked in MON$DATABASE (the header's values) and by attaching.
#include "AdminTools.h"

#include <functional>

namespace zemfa {
namespace {

// A database for one target, with its connection string and owner's login.
struct TargetDatabase {
    // A null Login picks the embedded engine: Connection is then the bare path and Owner stays as
    // default-constructed. With a login, the path and the connection string differ, since the
    // service is given the path while SQL attachments need the connection string.
    explicit TargetDatabase(const test::ServerLogin* Login) {
        if (Login == nullptr) {
            Local = std::make_unique<test::EmbeddedDatabase>("config.fdb");
            Path = Local->Path();
            Connection = Path;
        } else {
            Remote = std::make_unique<test::ServerDatabase>(*Login, "config");
            Path = Remote->Path();
            Connection = Remote->ConnectionString();
            Owner = Remote->Login();
        }
    }
    // Column goes into the statement as it stands, so pass a plain MON$DATABASE column name. A
    // missing value becomes "<null>", which makes a comparison fail with readable text.
    std::string Value(const std::string& Column) const {
        return test::QueryValue(Connection, "SELECT " + Column + " FROM MON$DATABASE", Owner)
            .value_or("<null>");
    }
    // Every std::exception counts as a refusal, so false alone does not tell a shutdown from
    // another connection error. The tests therefore also check that attaching works again
    // afterwards.
    bool CanAttach() const {
        try {
            test::RawAttachment A(Connection, Owner);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Exactly one of Local and Remote is set, and it owns the database, so this object has to
    // outlive the service working on it.
    std::unique_ptr<test::EmbeddedDatabase> Local;
    std::unique_ptr<test::ServerDatabase> Remote;
    std::string Path;
    std::string Connection;
    test::Credentials Owner;
};

class JexConfigServiceTest : public ::testing::Test {
protected:
    // Login must be the one Db was built with, or the path would belong to another target. The
    // prompt is switched off before Attach so that an unattended run cannot stop for input.
    TComponentPtr<TJexConfigService> Service(const test::ServerLogin* Login,
                                             const TargetDatabase& Db) {
        auto S = test::MakeService<TJexConfigService>(Login);
        S->SetLoginPrompt(false);
        S->SetDatabase(Db.Path);
        S->Attach();
        return S;
    }
    std::optional<test::ServerLogin> Server = test::FindServerLogin();
};

TEST_F(JexConfigServiceTest, PropertiesReachTheHeader) {
    using Call = std::function<void(TJexConfigService&)>;
    // The cases run in order on one database, and opposite settings follow each other so that the
    // second has something to change. SetAsyncMode is the inverse of its column: true gives forced
    // writes 0. The read-write case comes last and undoes read-only.
    const std::tuple<const char*, Call, const char*, const char*> Cases[] = {
        {"sweep", [](TJexConfigService& S) { S.SetSweepInterval(1234); }, "MON$SWEEP_INTERVAL",
         "1234"},
        {"no sweep", [](TJexConfigService& S) { S.SetSweepInterval(0); }, "MON$SWEEP_INTERVAL",
         "0"},
        {"buffers", [](TJexConfigService& S) { S.SetPageBuffers(777); }, "MON$PAGE_BUFFERS", "777"},
        {"async", [](TJexConfigService& S) { S.SetAsyncMode(true); }, "MON$FORCED_WRITES", "0"},
        {"sync", [](TJexConfigService& S) { S.SetAsyncMode(false); }, "MON$FORCED_WRITES", "1"},
        {"full pages", [](TJexConfigService& S) { S.SetReserveSpace(false); }, "MON$RESERVE_SPACE",
         "0"},
        {"reserve", [](TJexConfigService& S) { S.SetReserveSpace(true); }, "MON$RESERVE_SPACE",
         "1"},
        {"dialect 1", [](TJexConfigService& S) { S.SetDBSqlDialect(1); }, "MON$SQL_DIALECT", "1"},
        {"dialect 3", [](TJexConfigService& S) { S.SetDBSqlDialect(3); }, "MON$SQL_DIALECT", "3"},
        {"read-only", [](TJexConfigService& S) { S.SetReadOnly(true); }, "MON$READ_ONLY", "1"},
        {"read-write", [](TJexConfigService& S) { S.SetReadOnly(false); }, "MON$READ_ONLY", "0"},
    };
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        TargetDatabase Db(Login);
        auto S = Service(Login, Db);
        for (const auto& [Name, Change, Column, Expected] : Cases) {
            SCOPED_TRACE(Name);
            // The service stays attached through all cases, while the result is read through SQL,
            // so a value kept only in the component would not pass.
            Change(*S);
            EXPECT_EQ(Db.Value(Column), Expected);
        }
    }
}

// The expected modes are 0 for online, 1 for multi and 2 for single. After a full shutdown no
// query can run, so that state is checked by a failed attachment instead.
TEST_F(JexConfigServiceTest, ShutdownModesAndBackOnline) {
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        TargetDatabase Db(Login);
        auto S = Service(Login, Db);
        {
            // The server refuses while the attachment stays; the call says so.
            test::RawAttachment Open(Db.Connection, Db.Owner);
            EXPECT_THROW(S->ShutdownDatabase(smDenyAttachment, 0, soFull), EJexError);
        }
        // The refused shutdown may or may not have left the service attached; both are accepted,
        // and the later calls need it attached.
        if (!S->Active()) S->Attach();
        EXPECT_EQ(Db.Value("MON$SHUTDOWN_MODE"), "0");
        // Multi mode still admits the owner, which is why the column can be read here.
        S->ShutdownDatabase(smForced, 0, soMulti);
        EXPECT_EQ(Db.Value("MON$SHUTDOWN_MODE"), "1");
        S->BringDatabaseOnline();
        EXPECT_EQ(Db.Value("MON$SHUTDOWN_MODE"), "0");

        S->ShutdownDatabase(smDenyAttachment, 0, soFull);
        EXPECT_FALSE(Db.CanAttach());
        // This goes only part of the way back, from full to single, where the owner's one
        // attachment can read 2. The call without an argument then returns to 0.
        S->BringDatabaseOnline(soSingle);
        EXPECT_EQ(Db.Value("MON$SHUTDOWN_MODE"), "2");
        S->BringDatabaseOnline();
        EXPECT_EQ(Db.Value("MON$SHUTDOWN_MODE"), "0");
        EXPECT_TRUE(Db.CanAttach());
    }
}

// The service has neither a database nor an attachment, so an exact message match shows that the
// component itself refuses, before any server is involved.
TEST_F(JexConfigServiceTest, GenericStartAndInterBaseStatementsAreRefused) {
    auto S = MakeComponent<TJexConfigService>();
    const String Refused = " not supported by this server";
    const std::pair<String, std::function<void()>> Cases[] = {
        {"This service has no generic start: use its own calls for each change",
         [&] { S->ServiceStart(); }},
        {"Sweeping through TMP$DATABASE is" + Refused, [&] { S->SweepDatabase(); }},
        {"The reclaim interval is" + Refused, [&] { S->SetReclaimInterval(0); }},
        {"Journaling is" + Refused, [&] { S->CreateJournal(); }},
        {"Journal information is" + Refused, [&] { S->GetJournalInformation(); }},
        {"Journal archiving is" + Refused, [&] { S->CreateJournalArchive("x'y"); }},
        {"Journal archiving is" + Refused, [&] { S->DropJournalArchive(); }},
    };
    for (const auto& [Message, Call] : Cases) {
        SCOPED_TRACE(Message);
        try {
            Call();
            // ADD_FAILURE lets the loop go on, so one accepted call does not hide the remaining
            // cases.
            ADD_FAILURE() << "accepted";
        } catch (const EJexError& E) {
            EXPECT_EQ(E.Message(), Message);
        }
    }
    EXPECT_FALSE(S->JournalInformation().HasJournal());
}

TEST_F(JexConfigServiceTest, JournalClauses) {
    TJexJournalInformation J(nullptr);
    // With no page length set the clause is left out altogether; 1000 gives " LENGTH 1000". Each
    // clause starts with a blank so it can be appended to a statement.
    EXPECT_EQ(J.CreateJournalLength(), "");
    EXPECT_EQ(J.CreateJournalAttributes(),
              " CHECKPOINT LENGTH 500 CHECKPOINT INTERVAL 0 PAGE SIZE 0"
              " PAGE CACHE 100 TIMESTAMP NAME");
    J.SetPageLength(1000);
    J.SetTimestampName(false);
    EXPECT_EQ(J.CreateJournalLength(), " LENGTH 1000");
    EXPECT_NE(J.CreateJournalAttributes().find(" NO TIMESTAMP NAME"), String::npos);
}

} // namespace
} // namespace zemfa
