// Connecting and disconnecting a connection component, without the pool, against the raw
// client's attach and detach with the same login and character set, in the same run: on
// the embedded engine, and over TCP to the test server when its login is in the
// environment (ZEMFA_TEST_USER, _PASSWORD, _PORT, _DATA_DIR, optional _HOST). Counters
// ConnectOverRaw and ConnectOverRawTcp (wall clock; the connects take turns cycle by
// cycle, the best of five rounds) for connects that find the database's character-set
// facts kept, goal at most 1.05 each;
// ConnectFirstOverRaw and ConnectFirstOverRawTcp beside them for first connects (the
// facts forgotten before each). ConnectRoundTrips and ConnectFirstRoundTrips count the
// calls into the client that go to the server in one connect and disconnect, beside
// RawRoundTrips of the raw attach and detach; goal ConnectRoundTrips at most
// RawRoundTrips + 1. BENCH_CYCLES overrides the 200 cycles of a round.
#include "BenchDatabase.h"
#include "clientapi/GDSConnection.h"
#include "components/Jex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace {

using namespace zemfa;

struct TLogin {
    String Connection;
    String User = "SYSDBA";
    String Password;
};

int32_t Cycles() {
    const char* Text = std::getenv("BENCH_CYCLES");
    return Text != nullptr ? std::max(1, std::atoi(Text)) : 200;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RawCycle(const TLogin& L) {
    isc_db_handle Db = bench::AttachAs(L.Connection, L.User, L.Password);
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    bench::BenchGDS().isc_detach_database(Status, &Db);
    bench::Check(Status);
}

TComponentPtr<TJexConnection> MakeConnection(const TLogin& L) {
    auto C = MakeComponent<TJexConnection>();
    C->SetDatabase(L.Connection);
    C->SetUsername(L.User);
    C->SetPassword(L.Password);
    C->Options().SetCharset("UTF8");
    C->SetLoginPrompt(false);
    return C;
}

// First: the character-set facts are forgotten before the connect.
void ComponentCycle(TJexConnection& C, bool First) {
    if (First) TGDSConnection::ForgetCharsetFacts();
    C.Connect();
    C.Disconnect();
}

template <class F> double Timed(F&& Run) {
    const double Start = Now();
    Run();
    return Now() - Start;
}

// The three kinds of connect take turns cycle by cycle, so that a change in the load on
// the machine meets them alike.
struct TRound {
    double Raw = 0, Component = 0, First = 0;
};

TRound RunRound(const TLogin& L) {
    auto C = MakeConnection(L);
    TRound Round;
    for (int32_t I = 0; I < Cycles(); ++I) {
        Round.Raw += Timed([&] { RawCycle(L); });
        Round.Component += Timed([&] { ComponentCycle(*C, false); });
        Round.First += Timed([&] { ComponentCycle(*C, true); });
    }
    return Round;
}

// ---- Round trips: the library's calls into the client that ask the server ----

std::atomic<int64_t> ServerCalls{0};

template <auto Member, class Fn> struct TCounted;
template <auto Member, class R, class... A> struct TCounted<Member, R (*)(A...)> {
    static inline R (*Original)(A...) = nullptr;
    static R Call(A... Args) {
        ++ServerCalls;
        return Original(Args...);
    }
};

template <auto Member> void Count(TGDS& GDS) {
    using TCall = TCounted<Member, std::remove_reference_t<decltype(GDS.*Member)>>;
    if (TCall::Original != nullptr) return;
    TCall::Original = GDS.*Member;
    GDS.*Member = &TCall::Call;
}

void CountServerCalls() {
    TGDS& G = bench::BenchGDS();
    Count<&TGDS::isc_attach_database>(G);
    Count<&TGDS::isc_detach_database>(G);
    Count<&TGDS::isc_database_info>(G);
    Count<&TGDS::isc_start_multiple>(G);
    Count<&TGDS::isc_commit_transaction>(G);
    Count<&TGDS::isc_commit_retaining>(G);
    Count<&TGDS::isc_rollback_transaction>(G);
    Count<&TGDS::isc_transaction_info>(G);
    Count<&TGDS::isc_dsql_alloc_statement2>(G);
    Count<&TGDS::isc_dsql_prepare>(G);
    Count<&TGDS::isc_dsql_exec_immed2>(G);
    Count<&TGDS::isc_dsql_execute>(G);
    Count<&TGDS::isc_dsql_execute2>(G);
    Count<&TGDS::isc_dsql_execute_immediate>(G);
    Count<&TGDS::isc_dsql_fetch>(G);
    Count<&TGDS::isc_dsql_free_statement>(G);
    Count<&TGDS::isc_dsql_sql_info>(G);
}

template <class F> int64_t CallsOf(F&& Run) {
    const int64_t Before = ServerCalls;
    Run();
    return ServerCalls - Before;
}

void Ratio(benchmark::State& State, const TLogin& L, const char* Counter,
           const char* FirstCounter) {
    CountServerCalls();
    double Raw = 1e9, Component = 1e9, First = 1e9;
    for (auto _ : State) {
        const TRound Round = RunRound(L);
        Raw = std::min(Raw, Round.Raw);
        Component = std::min(Component, Round.Component);
        First = std::min(First, Round.First);
    }
    State.counters["RawMsPerCycle"] = Raw * 1e3 / Cycles();
    State.counters["ComponentMsPerCycle"] = Component * 1e3 / Cycles();
    State.counters["FirstMsPerCycle"] = First * 1e3 / Cycles();
    State.counters[Counter] = Component / Raw;
    State.counters[FirstCounter] = First / Raw;
    auto C = MakeConnection(L);
    State.counters["RawRoundTrips"] = double(CallsOf([&] { RawCycle(L); }));
    State.counters["ConnectFirstRoundTrips"] = double(CallsOf([&] { ComponentCycle(*C, true); }));
    State.counters["ConnectRoundTrips"] = double(CallsOf([&] { ComponentCycle(*C, false); }));
}

void BM_EmbeddedConnect(benchmark::State& State) {
    static const bench::TBenchDatabase Db("connect.fdb", {"CREATE TABLE T (ID INTEGER)"});
    Ratio(State, TLogin{Db.Path(), "SYSDBA", ""}, "ConnectOverRaw", "ConnectFirstOverRaw");
}
BENCHMARK(BM_EmbeddedConnect)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TcpConnect(benchmark::State& State) {
    const std::optional<bench::TServerLogin> S = bench::ServerLogin("connectbench");
    if (!S) {
        State.SkipWithError("no test server login in the environment");
        return;
    }
    static const bench::TServerBenchDatabase Db(S->Connection, S->User, S->Password,
                                                {"CREATE TABLE T (ID INTEGER)"});
    Ratio(State, TLogin{S->Connection, S->User, S->Password}, "ConnectOverRawTcp",
          "ConnectFirstOverRawTcp");
}
BENCHMARK(BM_TcpConnect)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
