// Open-query-close cycles of a connection component over TCP to the test server, with
// pooling and without, in the same run: each cycle connects, opens a query whose row is
// the attachment's number, reads it, closes the query and disconnects. Needs the test server's
// login in the environment (ZEMFA_TEST_USER, _PASSWORD, _PORT, _DATA_DIR, optional _HOST). Counter
// PooledOverUnpooled; BENCH_CYCLES overrides the 1 000 cycles.
#include "BenchDatabase.h"
#include "components/Jex.h"
#include "components/JexDataSet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

using namespace zemfa;

String Env(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value != nullptr ? String(Value) : String();
}

TComponentPtr<TJexConnection> NewConnection(const bench::TServerLogin& S, bool Pooling) {
    auto C = MakeComponent<TJexConnection>();
    C->SetDatabase(S.Connection);
    C->SetUsername(S.User);
    C->SetPassword(S.Password);
    C->Options().SetCharset("UTF8");
    C->SetPooling(Pooling);
    return C;
}

// The database of the run, dropped at its end.
class TPoolBenchDatabase {
public:
    explicit TPoolBenchDatabase(const bench::TServerLogin& S)
        : FConnection(NewConnection(S, false)) {
        FConnection->Params().Add("DEFAULT CHARACTER SET UTF8");
        FConnection->CreateDatabase();
        FConnection->Disconnect();
        FConnection->Params().Clear();
    }
    ~TPoolBenchDatabase() {
        DisconnectConnections();
        try {
            FConnection->Connect();
            FConnection->GetIConnection()->DropDatabase();
        } catch (...) {
            // The data folder is the test server's: it goes with the server's state.
        }
    }
    TPoolBenchDatabase(const TPoolBenchDatabase&) = delete;
    TPoolBenchDatabase& operator=(const TPoolBenchDatabase&) = delete;

private:
    TComponentPtr<TJexConnection> FConnection;
};

// One instance per side, so that a callgrind run tells their costs apart.
template <bool Pooling>
[[gnu::noinline]] double RunCycles(const bench::TServerLogin& S, int32_t Cycles) {
    auto C = NewConnection(S, Pooling);
    auto Query = MakeComponent<TJexQuery>();
    Query->SetConnection(C.get());
    Query->SetText("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    int64_t Sum = 0;
    const auto Start = std::chrono::steady_clock::now();
    for (int32_t I = 0; I < Cycles; ++I) {
        C->Connect();
        Query->Open();
        Sum += Query->Fields()[0]->AsLargeInt();
        Query->Close();
        C->Disconnect();
    }
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    benchmark::DoNotOptimize(Sum);
    return Elapsed.count();
}

void BM_PoolRatio(benchmark::State& State) {
    const auto S = bench::ServerLogin("poolbench");
    if (!S) {
        State.SkipWithError("no test server login in the environment");
        return;
    }
    const int32_t Asked = std::atoi(Env("BENCH_CYCLES").c_str());
    const int32_t Cycles = Asked > 0 ? Asked : 1000;
    const TPoolBenchDatabase Db(*S);
    double Pooled = 0, Unpooled = 0;
    for (auto _ : State) {
        Unpooled = RunCycles<false>(*S, Cycles);
        Pooled = RunCycles<true>(*S, Cycles);
    }
    State.counters["Cycles"] = Cycles;
    State.counters["UnpooledSeconds"] = Unpooled;
    State.counters["PooledSeconds"] = Pooled;
    State.counters["PooledOverUnpooled"] = Pooled / Unpooled;
}
BENCHMARK(BM_PoolRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
