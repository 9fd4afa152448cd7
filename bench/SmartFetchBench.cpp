// SmartFetch's open against the plain SELECT of the key column, in the same run on an
// embedded database (processor time of the calling thread, where the engine works):
// opened by a query with SmartFetch (the keys, and the first block of whole records), by
// a query of the key column alone, and by a query of the whole rows (every row fetched),
// best of interleaved rounds. Two tables: 100 000 rows with wide text columns, and the
// fetch benchmarks' 1 000 000 narrow rows of six columns (ZEMFA_BENCH_ROWS: fewer), where
// the key index and the store's own work weigh most.
// Counters: SmartFetchOpenOverKeys and SmartFetchOpenOverKeysNarrow (goal at most 1.2
// each), SmartFetchOpenOverFull for both tables (goal below 1: the rows are wider than
// their keys), FullOpenOverKeys beside them; FirstSmartOverKeys and FirstSmartOverFull
// of the first round.
#include "BenchDatabase.h"
#include "FetchTable.h"
#include "components/Jex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <tuple>

namespace {

using namespace zemfa;
using namespace zemfa::bench;

constexpr int32_t WideRows = 100000;

// Both tables in one file, made once per run.
const TBenchDatabase& Database() {
    static const TBenchDatabase Db(
        "smartfetch.fdb",
        {"CREATE TABLE WIDE (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(400), "
         "B VARCHAR(400), C VARCHAR(400))",
         "EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN WHILE (N <= 100000) DO BEGIN "
         "INSERT INTO WIDE VALUES (:N, LPAD('', 300, 'a' || :N), LPAD('', 300, 'b' || :N), "
         "LPAD('', 300, 'c' || :N)); N = N + 1; END END",
         FetchTableSQL, FetchFillSQL().c_str()});
    return Db;
}

enum class TOpen { Keys, Smart, Full };

// Opens the query of Table (key column Key) and answers the thread's processor seconds
// of the open; Count gets the records the dataset holds.
[[gnu::noinline]] double RunOpen(TOpen Kind, const String& Table, const String& Key,
                                 int32_t& Count) {
    auto Connection = MakeComponent<TJexConnection>();
    Connection->SetDatabase(Database().Path());
    Connection->SetUsername("SYSDBA");
    Connection->Connect();
    auto Query = MakeComponent<TJexQuery>();
    Query->SetConnection(Connection.get());
    Query->SetText("SELECT " + (Kind == TOpen::Keys ? Key : String("*")) + " FROM " + Table);
    Query->SetFetchAll(Kind != TOpen::Smart);
    Query->SmartFetch().SetEnabled(Kind == TOpen::Smart);
    const double Start = ThreadSeconds();
    Query->Open();
    const double Seconds = ThreadSeconds() - Start;
    Count = Query->RecordCount();
    return Seconds;
}

void Run(benchmark::State& State, const String& Table, const String& Key, int32_t Rows,
         const char* OverKeys) {
    Database();
    double Keys = 1e9, Smart = 1e9, Full = 1e9;
    int32_t KeyRows = 0, SmartRows = 0, FullRows = 0;
    double FirstKeys = 0, FirstSmart = 0, FirstFull = 0;
    for (auto _ : State) {
        const double K = RunOpen(TOpen::Keys, Table, Key, KeyRows);
        const double S = RunOpen(TOpen::Smart, Table, Key, SmartRows);
        const double F = RunOpen(TOpen::Full, Table, Key, FullRows);
        if (FirstKeys == 0) std::tie(FirstKeys, FirstSmart, FirstFull) = std::tuple(K, S, F);
        Keys = std::min(Keys, K);
        Smart = std::min(Smart, S);
        Full = std::min(Full, F);
    }
    if (KeyRows != Rows || SmartRows != Rows || FullRows != Rows)
        State.SkipWithError("an open did not hold every row");
    State.counters["KeysOpenSeconds"] = Keys;
    State.counters[OverKeys] = Smart / Keys;
    State.counters["SmartFetchOpenOverFull"] = Smart / Full;
    State.counters["FullOpenOverKeys"] = Full / Keys;
    // The first round, as an application's first open meets it: the best rounds reuse
    // memory that earlier ones mapped.
    State.counters["FirstSmartOverKeys"] = FirstSmart / FirstKeys;
    State.counters["FirstSmartOverFull"] = FirstSmart / FirstFull;
}

void BM_SmartFetchOpen(benchmark::State& State) {
    Run(State, "WIDE", "ID", WideRows, "SmartFetchOpenOverKeys");
}
void BM_SmartFetchOpenNarrow(benchmark::State& State) {
    Run(State, "R", "I", FetchRows(), "SmartFetchOpenOverKeysNarrow");
}
BENCHMARK(BM_SmartFetchOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SmartFetchOpenNarrow)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
