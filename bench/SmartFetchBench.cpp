// SmartFetch's open against the plain SELECT of the key column, in the same run on an
// embedded database (processor time of the calling thread, where the engine works):
// 100 000 rows with wide text columns, opened by a query with SmartFetch (the keys, and
// the first block of whole records), by a query of the key column alone, and by a query
// of the whole rows (every row fetched), best of interleaved rounds.
// Counters: SmartFetchOpenOverKeys (goal at most 1.3), FullOpenOverKeys beside it.
#include "BenchDatabase.h"
#include "components/Jex.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace zemfa;
using namespace zemfa::bench;

constexpr int32_t Rows = 100000;

const TBenchDatabase& Database() {
    static const TBenchDatabase Db(
        "smartfetch.fdb",
        {"CREATE TABLE WIDE (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(400), "
         "B VARCHAR(400), C VARCHAR(400))",
         "EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN WHILE (N <= 100000) DO BEGIN "
         "INSERT INTO WIDE VALUES (:N, LPAD('', 300, 'a' || :N), LPAD('', 300, 'b' || :N), "
         "LPAD('', 300, 'c' || :N)); N = N + 1; END END"});
    return Db;
}

enum class TOpen { Keys, Smart, Full };

// Opens the query and answers the thread's processor seconds of the open; Count gets
// the records the dataset holds.
[[gnu::noinline]] double RunOpen(TOpen Kind, int32_t& Count) {
    auto Connection = MakeComponent<TJexConnection>();
    Connection->SetDatabase(Database().Path());
    Connection->SetUsername("SYSDBA");
    Connection->Connect();
    auto Query = MakeComponent<TJexQuery>();
    Query->SetConnection(Connection.get());
    Query->SetText(Kind == TOpen::Keys ? "SELECT ID FROM WIDE" : "SELECT * FROM WIDE");
    Query->SetFetchAll(Kind != TOpen::Smart);
    Query->SmartFetch().SetEnabled(Kind == TOpen::Smart);
    const double Start = ThreadSeconds();
    Query->Open();
    const double Seconds = ThreadSeconds() - Start;
    Count = Query->RecordCount();
    return Seconds;
}

void BM_SmartFetchOpen(benchmark::State& State) {
    Database();
    double Keys = 1e9, Smart = 1e9, Full = 1e9;
    int32_t KeyRows = 0, SmartRows = 0, FullRows = 0;
    for (auto _ : State) {
        Keys = std::min(Keys, RunOpen(TOpen::Keys, KeyRows));
        Smart = std::min(Smart, RunOpen(TOpen::Smart, SmartRows));
        Full = std::min(Full, RunOpen(TOpen::Full, FullRows));
    }
    if (KeyRows != Rows || SmartRows != Rows || FullRows != Rows)
        State.SkipWithError("an open did not hold every row");
    State.counters["KeysOpenSeconds"] = Keys;
    State.counters["SmartFetchOpenOverKeys"] = Smart / Keys;
    State.counters["FullOpenOverKeys"] = Full / Keys;
}
BENCHMARK(BM_SmartFetchOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
