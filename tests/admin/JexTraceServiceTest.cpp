// ctest-labels: server
// A trace session on the private server catches a statement of another attachment and
// is listed, suspended, resumed and stopped by number; the start blocks without a server.
#include "AdminTools.h"

#include <chrono>
#include <unistd.h>

namespace zemfa {
namespace {

// Opens up the building of the start block, so that its bytes can be compared with no server
// attached.
class TBlockTraceService : public TJexTraceService {
public:
    using TJexTraceService::TJexTraceService;
    TBytes Build() {
        SetServiceStartOptions();
        return StartBlock().Data();
    }
};

// Builds one string item as the block holds it: the tag, the length in two bytes with the low one
// first, then the characters. Str(2, "mine") gives 2, 4, 0, 'm', 'i', 'n', 'e'.
TBytes Str(uint8_t Tag, const std::string& Value) {
    TBytes B{Tag, static_cast<uint8_t>(Value.size()), static_cast<uint8_t>(Value.size() >> 8)};
    for (char C : Value)
        B.push_back(static_cast<uint8_t>(C));
    return B;
}

TEST(JexTraceServiceTest, StartBlockTrimsTheNameAndAlwaysSendsTheConfiguration) {
    auto S = MakeComponent<TBlockTraceService>();
    // An empty or blank name leaves out item 2 altogether, while item 3, the configuration, is
    // still sent with length 0.
    const std::pair<std::string, TBytes> Cases[] = {
        {"", TBytes{22, 3, 0, 0}},
        {"   ", TBytes{22, 3, 0, 0}},
    };
    // Both cases build on the same component, so a second build must replace the first block and
    // not append to it.
    for (const auto& [Name, Expected] : Cases) {
        S->SetSessionName(Name);
        EXPECT_EQ(S->Build(), Expected);
    }
    S->SetSessionName("  mine ");
    S->Config().Add("database");
    TBytes Expected{22};
    for (const TBytes& Part : {Str(2, "mine"), Str(3, S->Config().Text())})
        Expected.insert(Expected.end(), Part.begin(), Part.end());
    EXPECT_EQ(S->Build(), Expected);
}

TEST(JexTraceServiceTest, SessionCallsNeedAnAttachedService) {
    auto S = MakeComponent<TJexTraceService>();
    EXPECT_THROW(S->StopTrace(1), EJexError);
    EXPECT_THROW(S->SuspendTrace(1), EJexError);
    EXPECT_THROW(S->ListTraceSessions(), EJexError);
}

class JexTraceServerTest : public test::ServerTest {
protected:
    void SetUp() override {
        test::ServerTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked for
        // here.
        if (IsSkipped()) return;
        if (Server.AdminUser.empty()) GTEST_SKIP() << "no administrator login";
    }
    TComponentPtr<TJexTraceService> Service() const {
        auto S = test::MakeService<TJexTraceService>(&Server);
        S->SetLoginPrompt(false);
        S->SetTimeout(1);
        S->Attach();
        return S;
    }
    // Reads lines until one holds Text; false after Seconds.
    static bool ReadUntil(TJexTraceService& S, const std::string& Text, std::string* Line = nullptr,
                          int Seconds = 20) {
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
        // The deadline is checked only between reads, so a read that blocks can outlast it.
        while (std::chrono::steady_clock::now() < End && !S.Eof()) {
            const String L = S.GetNextLine();
            // Lines passed over are consumed: a later search can't find them, so texts must be
            // sought in the order they arrive.
            if (L.find(Text) == String::npos) continue;
            if (Line != nullptr) *Line = L;
            return true;
        }
        return false;
    }
};

TEST_F(JexTraceServerTest, SessionCatchesAStatementAndIsManagedByNumber) {
    test::ServerDatabase Db(Server, "trace");
    const std::string Mark = "ZEMFA_TRACE_" + std::to_string(getpid());
    auto Trace = Service();
    Trace->SetSessionName(" zemfa trace ");
    // The filter lets through only statements that contain this process's mark, and the zero
    // threshold keeps fast ones from being left out.
    Trace->Config().SetText("database\n{\n  enabled = true\n  log_statement_finish = true\n"
                            "  time_threshold = 0\n"
                            "  include_filter = %" +
                            Mark + "%\n}\n");
    Trace->StartTrace();
    std::string Started;
    // Waiting for this line also ensures that the session has started before the statement below
    // runs.
    ASSERT_TRUE(ReadUntil(*Trace, "Trace session ID", &Started));
    // Skips "ID" and the space after it; std::stoi then stops at the first character that is not a
    // digit, so "ID 42 started" gives 42.
    const int32_t Id = std::stoi(Started.substr(Started.find("ID") + 3));

    Db.QueryValue("SELECT '" + Mark + "' FROM RDB$DATABASE");
    EXPECT_TRUE(ReadUntil(*Trace, Mark));

    // Trace stays attached to read its session's output, so the commands go through a second
    // service.
    auto Control = Service();
    Control->ListTraceSessions();
    EXPECT_TRUE(ReadUntil(*Control, "Session ID: " + std::to_string(Id)));
    // ReadUntil stops at its match and may leave output unread; each further command starts on a
    // new attachment.
    Control->Detach();
    Control->Attach();
    Control->SuspendTrace(Id);
    EXPECT_TRUE(ReadUntil(*Control, "paused"));
    Control->Detach();
    Control->Attach();
    Control->ResumeTrace(Id);
    EXPECT_TRUE(ReadUntil(*Control, "resumed"));
    Control->Detach();
    Control->Attach();
    Control->StopTrace(Id);
    EXPECT_TRUE(ReadUntil(*Control, "stopped"));

    // The stopped session's output ends.
    ReadUntil(*Trace, "\x01never\x01", nullptr, 10);
    // The text sought above is not expected in any line, so that call reads on to the end of the
    // output or for about ten seconds; only the end passes.
    EXPECT_TRUE(Trace->Eof());
}

// A session name that is not ASCII, in a process that never set a locale: listed as
// it was given.
TEST_F(JexTraceServerTest, NonAsciiSessionName) {
    // The escapes are the UTF-8 bytes of two umlauts, which keeps the name independent of the
    // source file's encoding.
    const std::string Name = "Sitzung-\xC3\x84\xC3\xB6-" + std::to_string(getpid());
    auto Trace = Service();
    Trace->SetSessionName(Name);
    // Tracing is disabled because the test needs only a session that can be listed.
    Trace->Config().SetText("database\n{\n  enabled = false\n}\n");
    Trace->StartTrace();
    std::string Started;
    ASSERT_TRUE(ReadUntil(*Trace, "Trace session ID", &Started));
    const int32_t Id = std::stoi(Started.substr(Started.find("ID") + 3));
    auto Control = Service();
    Control->ListTraceSessions();
    EXPECT_TRUE(ReadUntil(*Control, "name:  " + Name)) << Name;
    Control->Detach();
    Control->Attach();
    Control->StopTrace(Id);
    EXPECT_TRUE(ReadUntil(*Control, "stopped"));
}

} // namespace
} // namespace zemfa
