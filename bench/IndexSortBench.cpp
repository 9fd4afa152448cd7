// The local order of a fetched query (IndexFieldNames) on 1 000 000 rows, against a
// std::stable_sort of the same values in the same run, on an embedded database: the rows
// are fetched once (untimed), then the timer holds only the setting of IndexFieldNames,
// which orders the records in memory. A BIGINT column against (key, row) pairs of
// int64, a VARCHAR column against std::string keys; processor time of the thread, best
// of the rounds. Counters IndexSortOverStdSort (goal at most 2.0 for each column) and
// IndexSortGrowth: the time of 1 000 000 rows over that of 100 000 (goal at most 13),
// beside StdSortGrowth, the same for the std::stable_sort of the keys alone.
#include "BenchDatabase.h"
#include "components/Jex.h"
#include "components/JexDataSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zemfa;
using namespace zemfa::bench;

constexpr int32_t LargeRows = 1000000;
constexpr int32_t SmallRows = 100000;

// K and S run through the rows in a scrambled order (a multiplier prime to the modulus).
const TBenchDatabase& Database() {
    static const TBenchDatabase Db(
        "indexsort.fdb",
        {"CREATE TABLE SRT (ID INTEGER, K BIGINT, S VARCHAR(24))",
         "EXECUTE BLOCK AS DECLARE N INTEGER = 1; DECLARE M BIGINT; BEGIN "
         "WHILE (N <= 1000000) DO BEGIN M = MOD(CAST(:N AS BIGINT) * 7919, 1000003); "
         "INSERT INTO SRT VALUES (:N, :M * 1000000007 - 500000000000000, 'row ' || :M); "
         "N = N + 1; END END"});
    return Db;
}

struct TOpenQuery {
    std::unique_ptr<TJexConnection, TComponentDeleter> Connection;
    std::unique_ptr<TJexQuery, TComponentDeleter> Query;
};

TOpenQuery OpenRows(int32_t Rows) {
    TOpenQuery Open{MakeComponent<TJexConnection>(), MakeComponent<TJexQuery>()};
    Open.Connection->SetDatabase(Database().Path());
    Open.Connection->SetUsername("SYSDBA");
    Open.Connection->Options().SetCharset("UTF8");
    Open.Connection->Connect();
    Open.Query->SetConnection(Open.Connection.get());
    Open.Query->SetText("SELECT ID, K, S FROM SRT WHERE ID <= " + std::to_string(Rows));
    Open.Query->SetFetchAll(true);
    Open.Query->Open();
    return Open;
}

double TimeIndex(TJexQuery& Query, const char* Field) {
    Query.SetIndexFieldNames("");
    const double Start = ThreadSeconds();
    Query.SetIndexFieldNames(Field);
    const double Elapsed = ThreadSeconds() - Start;
    Query.First();
    return Elapsed;
}

// The walk checks the order once, outside the timing.
void CheckOrder(TJexQuery& Query, const char* Field, bool Text) {
    TField* F = Query.FieldByName(Field);
    Query.First();
    std::string LastText;
    int64_t LastNumber = INT64_MIN;
    for (; !Query.Eof(); Query.Next()) {
        if (Text) {
            const std::string Value = F->AsString();
            if (Value < LastText) throw std::runtime_error("the text order is wrong");
            LastText = Value;
        } else {
            const int64_t Value = F->AsLargeInt();
            if (Value < LastNumber) throw std::runtime_error("the number order is wrong");
            LastNumber = Value;
        }
    }
}

template <typename K> double TimeStdSort(const std::vector<K>& Keys) {
    std::vector<K> Copy = Keys;
    const double Start = ThreadSeconds();
    std::stable_sort(Copy.begin(), Copy.end());
    return ThreadSeconds() - Start;
}

// The values of the column as the std::stable_sort baseline sorts them.
struct TStdKeys {
    std::vector<std::pair<int64_t, uint32_t>> Numbers;
    std::vector<std::string> Texts;

    TStdKeys(TJexQuery& Query, const char* Field, bool Text) {
        TField* F = Query.FieldByName(Field);
        uint32_t Row = 0;
        for (Query.First(); !Query.Eof(); Query.Next(), ++Row) {
            if (Text)
                Texts.push_back(F->AsString());
            else
                Numbers.emplace_back(F->AsLargeInt(), Row);
        }
    }
    double Time() const { return Numbers.empty() ? TimeStdSort(Texts) : TimeStdSort(Numbers); }
};

void Run(benchmark::State& State, const char* Field, bool Text) {
    TOpenQuery Large = OpenRows(LargeRows);
    TOpenQuery Small = OpenRows(SmallRows);
    const TStdKeys LargeKeys(*Large.Query, Field, Text);
    const TStdKeys SmallKeys(*Small.Query, Field, Text);
    double BestLarge = 1e9, BestSmall = 1e9, BestStd = 1e9, BestStdSmall = 1e9;
    for (auto _ : State) {
        BestLarge = std::min(BestLarge, TimeIndex(*Large.Query, Field));
        BestSmall = std::min(BestSmall, TimeIndex(*Small.Query, Field));
        BestStd = std::min(BestStd, LargeKeys.Time());
        BestStdSmall = std::min(BestStdSmall, SmallKeys.Time());
    }
    CheckOrder(*Large.Query, Field, Text);
    State.counters["IndexSortOverStdSort"] = BestLarge / BestStd;
    State.counters["IndexSortGrowth"] = BestLarge / BestSmall;
    State.counters["StdSortGrowth"] = BestStd / BestStdSmall;
    State.counters["IndexSortMs"] = BestLarge * 1e3;
    State.counters["IndexSort100kMs"] = BestSmall * 1e3;
    State.counters["StdSortMs"] = BestStd * 1e3;
    State.counters["StdSort100kMs"] = BestStdSmall * 1e3;
}

void BM_IndexSortBigint(benchmark::State& State) {
    Run(State, "K", false);
}
void BM_IndexSortVarchar(benchmark::State& State) {
    Run(State, "S", true);
}
BENCHMARK(BM_IndexSortBigint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexSortVarchar)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
