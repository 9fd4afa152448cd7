// ctest-labels: embedded server
// ctest-resource-lock: server-users
// The SQL monitor and the administration components, on the embedded engine's service
// manager and the private server's: attach, query, start and detach in order with
// their texts; the events sent to a listener; user management through SQL with its
// password literal masked everywhere.
#include "AdminTools.h"

#include "support/MonitorReceiver.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace zemfa {
namespace {

using test::SQLLine;

// Drives service components and user-management SQL under a recording SQL monitor and compares its
// two outputs: the texts collected in Lines and the events that arrive at Receiver. A test calls
// StartMonitor, runs its component calls, then calls Sent to fetch the events and match them with
// the lines. Lines and Monitor are shared fixture state, so a test that loops over cases has to
// clear the one and release the other between rounds. Expected texts hold placeholders that are
// filled from the service component after it has detached.
class JexSQLMonitorServiceTest : public ::testing::Test {
protected:
    void StartMonitor(TKyTraceFlags Flags = DefaultTraceFlags) {
        Monitor = test::MakeRecordingMonitor(Lines);
        Monitor->SetTraceFlags(Flags);
        // Sent later requires a TKyUdpMonitorTransport here, and the port set next must be the
        // receiver's own, or the events would go elsewhere.
        Monitor->SetTransport(nullptr);
        Monitor->GlimmerOptions().SetPort(Receiver.Port());
    }
    std::vector<TKyMonitorEvent> Sent() {
        auto* Udp = dynamic_cast<TKyUdpMonitorTransport*>(Monitor->Transport().get());
        EXPECT_NE(Udp, nullptr);
        // A dropped event is not part of the comparison of sent and received below, so drops are
        // ruled out separately.
        EXPECT_EQ(Udp->DroppedCount(), 0u);
        // The sent count tells the receiver how many events to wait for. UDP does not guarantee
        // delivery, so the number received is compared again.
        std::vector<TKyMonitorEvent> Events = Receiver.Receive(Udp->SentCount());
        EXPECT_EQ(Events.size(), Udp->SentCount());
        return Events;
    }

    // Handed to test::Targets, which yields login pointers; a null pointer stands for the embedded
    // engine.
    std::optional<test::ServerLogin> Server = test::FindServerLogin();
    test::MonitorReceiver Receiver;
    std::vector<SQLLine> Lines;
    TComponentPtr<TJexSQLMonitor> Monitor;
};

// One row of the table: Run performs a whole session and returns the detached component, because
// its handle text and login are needed to complete the Expected patterns.
struct TServiceCase {
    const char* Name;
    std::function<TComponentPtr<TCustomJexService>(const test::ServerLogin*, const String&)> Run;
    // OnSQL texts with {H} for the service's handle and {L} for user@server.
    std::vector<const char*> Expected;
};

// Requests the version alone, which gives a single query between attach and detach.
TComponentPtr<TCustomJexService> FetchVersion(const test::ServerLogin* Login, const String&) {
    auto S = test::MakeService<TJexServerProperties>(Login);
    S->SetOptions({poVersion});
    S->Attach();
    S->Fetch();
    S->Detach();
    return S;
}

TComponentPtr<TCustomJexService> Backup(const test::ServerLogin* Login, const String& Path) {
    auto S = test::MakeService<TJexBackupService>(Login);
    // The qualified call selects the base class's member, whatever the backup class itself
    // declares under that name.
    S->TCustomJexService::SetDatabase(Path);
    S->BackupFile().Add(Path + ".fbk");
    S->Attach();
    S->ServiceStart();
    // Reads the output to its end before detaching. These reads cause the repeated query lines
    // that the test folds into one.
    while (!S->Eof())
        S->GetNextLine();
    S->Detach();
    // The private server runs on this machine: its backup goes with the test.
    std::remove((Path + ".fbk").c_str());
    return S;
}

TEST_F(JexSQLMonitorServiceTest, ServiceCallsAreReportedInOrder) {
    const TServiceCase Cases[] = {
        {"server properties",
         FetchVersion,
         {"Service attach: {L}{H}", "Service query{H}", "Service detach: {L}{H}"}},
        {"backup",
         Backup,
         {"Service attach: {L}{H}", "Service start{H}", "Service query{H}...",
          "Service detach: {L}{H}"}},
    };
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        // Declared outside the branches so that the chosen database outlives both cases; the other
        // pointer stays null.
        std::unique_ptr<test::EmbeddedDatabase> Local;
        std::unique_ptr<test::ServerDatabase> Remote;
        if (Login == nullptr)
            Local = std::make_unique<test::EmbeddedDatabase>("monsvc.fdb");
        else
            Remote = std::make_unique<test::ServerDatabase>(*Login, "monsvc");
        const String Path = Login == nullptr ? Local->Path() : Remote->Path();
        for (const TServiceCase& Case : Cases) {
            SCOPED_TRACE(test::TargetName(Login) + ": " + Case.Name);
            // Lines are matched with events by index, so leftovers of the previous case would
            // shift every pair.
            Lines.clear();
            StartMonitor();
            const auto S = Case.Run(Login, Path);
            const String Handle = TCustomKySQLMonitor::GetObjectHandle(S.get());
            const String LoginText = S->Username() + "@" + S->Server();
            // Queries repeat while a started action has output.
            std::vector<String> Got;
            // Folds neighbouring repeats only: attach, start, query, query, query, detach becomes
            // four entries, while the same text after a different one would be kept.
            for (const SQLLine& L : Lines)
                if (Got.empty() || L.Text != Got.back()) Got.push_back(L.Text);
            ASSERT_EQ(Got.size(), Case.Expected.size());
            for (size_t I = 0; I < Got.size(); ++I) {
                // Each placeholder is replaced once at most, and "..." is simply removed, so
                // "Service query{H}..." becomes the query text with the handle.
                String Want = Case.Expected[I];
                for (const auto& [Key, Value] : {std::pair<String, String>{"{H}", Handle},
                                                 std::pair<String, String>{"{L}", LoginText},
                                                 std::pair<String, String>{"...", ""}})
                    if (const size_t P = Want.find(Key); P != String::npos)
                        Want.replace(P, Key.size(), Value);
                EXPECT_EQ(Got[I], Want);
            }
            // Before and after each call, the after-event of the same id and kind.
            const std::vector<TKyMonitorEvent> Events = Sent();
            // Three lines, as for the version case, must give six events.
            ASSERT_EQ(Events.size(), 2 * Lines.size());
            for (size_t I = 0; I < Events.size(); I += 2) {
                EXPECT_TRUE(Events[I].Before);
                EXPECT_FALSE(Events[I + 1].Before);
                EXPECT_EQ(Events[I + 1].MessageID, Events[I].MessageID);
                EXPECT_EQ(Events[I + 1].Kind, Events[I].Kind);
                EXPECT_EQ(Events[I].ObjectType, 1);
                EXPECT_EQ(Events[I].Text, Lines[I / 2].Text);
                EXPECT_TRUE(Events[I].SQL.empty() && Events[I].Params.empty());
            }
            EXPECT_EQ(Events.front().Kind, mekConnect);
            EXPECT_EQ(Events.back().Kind, mekDisconnect);
            // Index 2 is the before-event of the second call, as the attach took 0 and 1. That
            // call is a query in one case and a start in the other, and both have this kind.
            EXPECT_EQ(Events[2].Kind, mekMisc);
            // The after-event of the attach reached the listener, not the statement list.
            EXPECT_EQ(Monitor->Statements().size(), Lines.size());
            if (Login != nullptr) {
                const String All = test::AllTexts(Lines, Events);
                EXPECT_EQ(All.find(Login->AdminPassword), String::npos);
            }
            // Without this, StartMonitor would build the next monitor while the old one still
            // exists, both tied to the same Lines.
            Monitor.reset();
        }
    }
}

TEST_F(JexSQLMonitorServiceTest, WithoutTheConnectFlagOnlyQueriesAndStartsAreReported) {
    // Clearing this one bit removes attach and detach, which leaves one line and its two events.
    StartMonitor(DefaultTraceFlags & ~TraceFlag(tfConnect));
    const auto S = FetchVersion(nullptr, String());
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0].Flag, tfMisc);
    EXPECT_EQ(Lines[0].Text, "Service query" + TCustomKySQLMonitor::GetObjectHandle(S.get()));
    const std::vector<TKyMonitorEvent> Events = Sent();
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Kind, mekMisc);
}

TEST_F(JexSQLMonitorServiceTest, PasswordsOfUserManagementStatementsNeverShow) {
    ZEMFA_REQUIRE_SERVER(Login);
    if (Login.AdminUser.empty()) GTEST_SKIP() << "no administrator login";
    test::ServerDatabase Db(Login, "monusr");
    const String UserSecret = "Us3r-S3cret-x";
    // The process id keeps the user names of simultaneous runs apart.
    const String User = "ZEMFA_MON_" + std::to_string(::getpid());
    auto C = MakeComponent<TJexConnection>();
    C->SetDatabase(Db.ConnectionString());
    C->SetUsername(Login.AdminUser);
    C->SetPassword(Login.AdminPassword);
    StartMonitor();
    // Prepare texts carry the statement too, so they are switched on to be searched for the
    // password as well.
    Monitor->SetTraceFlags(DefaultTraceFlags | TraceFlag(tfQPrepare));
    C->ExecSQL("CREATE USER " + User + " PASSWORD '" + UserSecret + "' FIRSTNAME 'Mon'");
    // The same again: the server refuses it, and the error is reported too.
    EXPECT_THROW(C->ExecSQL("CREATE USER " + User + " PASSWORD '" + UserSecret + "'"), EJexError);
    // The refused statement may leave its transaction open; it is ended before the next one runs.
    if (C->InTransaction()) C->Rollback();
    // The new password contains the old one, so a single search for UserSecret covers both.
    C->ExecSQL("ALTER USER " + User + " PASSWORD 'x" + UserSecret + "'");
    C->ExecSQL("DROP USER " + User);
    C->Disconnect();
    // The flag matters: the prepare line can hold the same statement text.
    const auto Create = std::find_if(Lines.begin(), Lines.end(), [](const SQLLine& L) {
        return L.Flag == tfQExecute && L.Text.find("CREATE USER") != String::npos;
    });
    ASSERT_NE(Create, Lines.end());
    // A result of 0 from rfind with position 0 means "starts with", so further text after the
    // statement is allowed.
    EXPECT_EQ(
        Create->Text.rfind("Execute: CREATE USER " + User + " PASSWORD '***' FIRSTNAME 'Mon'", 0),
        0u);
    EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(),
                            [](const SQLLine& L) { return L.Flag == tfError; }));
    const std::vector<TKyMonitorEvent> Events = Sent();
    const String All = test::AllTexts(Lines, Events);
    EXPECT_EQ(All.find(UserSecret), String::npos);
    EXPECT_EQ(All.find(Login.AdminPassword), String::npos);
    // The received bytes are searched besides the decoded events, which would reveal a secret that
    // decoding does not surface.
    for (const auto& Raw : Receiver.Raw) {
        const std::string Bytes(Raw.begin(), Raw.end());
        EXPECT_EQ(Bytes.find(UserSecret), std::string::npos);
        EXPECT_EQ(Bytes.find(Login.AdminPassword), std::string::npos);
    }
}

} // namespace
} // namespace zemfa
