// The local order of a fetched query (IndexFieldNames) on 1 000 000 rows, against a
// std::stable_sort of the same values in the same run, on an embedded database: the rows
// are fetched once (untimed), then the timer holds only the setting of IndexFieldNames,
// which orders the records in memory. A BIGINT column against (key, row) pairs of int64,
// a DOUBLE PRECISION column against (key, row) pairs of double, a VARCHAR column against
// std::string keys; processor time of the thread, best of the rounds. Each type has a
// column whose keys arrive in some thousands of presorted runs and one of random keys.
// Counters IndexSortOverStdSort (presorted keys, reported: std's merge of presorted runs
// needs few comparisons) and IndexSortOverStdSortRandom (random keys; goal at most 0.5
// for each type), and IndexSortGrowth: the time of 1 000 000
// presorted rows over that of 100 000, reported beside StdSortGrowth, the same for the
// std::stable_sort of the keys alone (no goal: both follow the machine's caches).
//
// A user meets the first sort of a process, not the best of several: each first sort of
// random keys runs in a process of its own (this program again, with ZEMFA_INDEXSORT_COLD
// naming the side, the column and the rows), for the three types and for texts that
// share a 34-byte prefix, at 1 000 000 and 4 000 000 rows. The child fetches the query
// of the row number and the column alone (untimed) and prints the sort's time.
// Counters IndexSortFirstOverStdSortFirst and IndexSortFirstOverStdSortFirst4M (goal at
// most 1.0 each), and IndexSortFirstGrowth, the first sort's time of 4 000 000 rows over
// that of 1 000 000, beside StdSortFirstGrowth; IndexSortFirstGrowthOverStd, the one over
// the other (goal at most 1.5).
//
// Records a user sorts are mostly wider than the key: the first sorts again on records of
// the fetch benchmarks' table (FetchTable.h: INTEGER, BIGINT, DOUBLE PRECISION,
// NUMERIC(18,4), VARCHAR(50) UTF8, TIMESTAMP, the key column added where the row does not
// hold it), for each of the four key columns at 1 000 000 and 4 000 000 rows, against the
// same std::stable_sort of the keys. Counter IndexSortFirstWideOverStdSortFirst, the
// largest of the eight ratios (goal at most 0.8), each printed beside it.
#include "BenchDatabase.h"
#include "ColdChild.h"
#include "components/Jex.h"
#include "components/JexDataSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace zemfa;
using namespace zemfa::bench;

constexpr int32_t LargeRows = 1000000;
constexpr int32_t SmallRows = 100000;
constexpr int32_t HugeRows = 4000000;
constexpr const char* ColdVariable = "ZEMFA_INDEXSORT_COLD";
// The parent's database, which the children read.
constexpr const char* ColdDatabaseVariable = "ZEMFA_INDEXSORT_DB";

// K, D and S run through the rows in a scrambled order (a multiplier prime to the modulus),
// which leaves them in presorted runs; KR, DR and SR follow a pseudo-random sequence
// (the minimal standard generator), and PR is the same behind a prefix of 34 bytes.
const TBenchDatabase& Database() {
    static const TBenchDatabase Db(
        "indexsort.fdb",
        {"CREATE TABLE SRT (ID INTEGER, K BIGINT, D DOUBLE PRECISION, S VARCHAR(24), "
         "KR BIGINT, DR DOUBLE PRECISION, SR VARCHAR(24), PR VARCHAR(50))",
         "EXECUTE BLOCK AS DECLARE N INTEGER = 1; DECLARE M BIGINT; DECLARE R BIGINT = 1; "
         "BEGIN WHILE (N <= 4000000) DO BEGIN M = MOD(CAST(:N AS BIGINT) * 7919, 1000003); "
         "R = MOD(:R * 48271, 2147483647); "
         "INSERT INTO SRT VALUES (:N, :M * 1000000007 - 500000000000000, "
         ":M * 1.25e0 - 600000, 'row ' || :M, (:R - 1073741824) * 1000000007, "
         "(:R - 1073741824) * 0.001e0, 'row ' || :R, "
         "'customer-account-reference-number-' || :R); N = N + 1; END END"});
    return Db;
}

String DatabasePath() {
    const char* Given = std::getenv(ColdDatabaseVariable);
    return Given != nullptr ? String(Given) : Database().Path();
}

struct TOpenQuery {
    std::unique_ptr<TJexConnection, TComponentDeleter> Connection;
    std::unique_ptr<TJexQuery, TComponentDeleter> Query;
};

// The row of the fetch benchmarks' table from this one's columns, and the key where the
// row does not hold it.
String WideColumns(const String& Field) {
    const String Row = "ID, KR, DR, CAST(DR AS NUMERIC(18,4)), PR, "
                       "DATEADD(ID SECOND TO TIMESTAMP '2023-03-15 10:00:00')";
    return Field == "KR" || Field == "DR" || Field == "PR" ? Row : Row + ", " + Field;
}

TOpenQuery OpenRows(int32_t Rows, const String& Columns = "*") {
    TOpenQuery Open{MakeComponent<TJexConnection>(), MakeComponent<TJexQuery>()};
    Open.Connection->SetDatabase(DatabasePath());
    Open.Connection->SetUsername("SYSDBA");
    Open.Connection->Options().SetCharset("UTF8");
    Open.Connection->Connect();
    Open.Query->SetConnection(Open.Connection.get());
    Open.Query->SetText("SELECT " + Columns + " FROM SRT WHERE ID <= " + std::to_string(Rows));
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

enum class TKeyKind { Bigint, Double, Text };

// A field's value as the std::stable_sort baseline sorts it.
template <typename K> K ValueOf(TField& Field) {
    if constexpr (std::is_same_v<K, int64_t>)
        return Field.AsLargeInt();
    else if constexpr (std::is_same_v<K, double>)
        return Field.AsFloat();
    else
        return Field.AsString();
}

// The values of a column in the query's order.
template <typename K> std::vector<K> ReadColumn(TJexQuery& Query, const char* Field) {
    TField& F = *Query.FieldByName(Field);
    std::vector<K> Values;
    for (Query.First(); !Query.Eof(); Query.Next())
        Values.push_back(ValueOf<K>(F));
    return Values;
}

template <typename K> double TimeStdSort(const std::vector<K>& Keys) {
    std::vector<K> Copy = Keys;
    const double Start = ThreadSeconds();
    std::stable_sort(Copy.begin(), Copy.end());
    return ThreadSeconds() - Start;
}

// Numbers are sorted as (key, row) pairs, as the local order keeps each key's record.
template <typename K> std::vector<std::pair<K, uint32_t>> WithRows(const std::vector<K>& Keys) {
    std::vector<std::pair<K, uint32_t>> Pairs;
    Pairs.reserve(Keys.size());
    for (const K& Key : Keys)
        Pairs.emplace_back(Key, uint32_t(Pairs.size()));
    return Pairs;
}

// The column's values as the baseline sorts them, and the check of the local order.
struct TStdKeys {
    std::vector<std::pair<int64_t, uint32_t>> Bigints;
    std::vector<std::pair<double, uint32_t>> Doubles;
    std::vector<std::string> Texts;

    TStdKeys(TJexQuery& Query, const char* Field, TKeyKind Kind) {
        if (Kind == TKeyKind::Bigint)
            Bigints = WithRows(ReadColumn<int64_t>(Query, Field));
        else if (Kind == TKeyKind::Double)
            Doubles = WithRows(ReadColumn<double>(Query, Field));
        else
            Texts = ReadColumn<std::string>(Query, Field);
    }
    double Time() const {
        if (!Bigints.empty()) return TimeStdSort(Bigints);
        return Doubles.empty() ? TimeStdSort(Texts) : TimeStdSort(Doubles);
    }
};

template <typename K> void CheckSorted(TJexQuery& Query, const char* Field) {
    const std::vector<K> Values = ReadColumn<K>(Query, Field);
    if (!std::is_sorted(Values.begin(), Values.end()))
        throw std::runtime_error(std::string("the order of ") + Field + " is wrong");
}

// The walk checks the order once, outside the timing.
void CheckOrder(TJexQuery& Query, const char* Field, TKeyKind Kind) {
    if (Kind == TKeyKind::Bigint)
        CheckSorted<int64_t>(Query, Field);
    else if (Kind == TKeyKind::Double)
        CheckSorted<double>(Query, Field);
    else
        CheckSorted<std::string>(Query, Field);
}

void Run(benchmark::State& State, const char* Field, const char* RandomField, TKeyKind Kind) {
    // The columns the table had before PR: the records stay as wide as they were.
    const String Columns = "ID, K, D, S, KR, DR, SR";
    TOpenQuery Large = OpenRows(LargeRows, Columns);
    TOpenQuery Small = OpenRows(SmallRows, Columns);
    const TStdKeys LargeKeys(*Large.Query, Field, Kind);
    const TStdKeys SmallKeys(*Small.Query, Field, Kind);
    const TStdKeys RandomKeys(*Large.Query, RandomField, Kind);
    double BestLarge = 1e9, BestSmall = 1e9, BestStd = 1e9, BestStdSmall = 1e9;
    double BestRandom = 1e9, BestStdRandom = 1e9;
    for (auto _ : State) {
        BestLarge = std::min(BestLarge, TimeIndex(*Large.Query, Field));
        BestSmall = std::min(BestSmall, TimeIndex(*Small.Query, Field));
        BestRandom = std::min(BestRandom, TimeIndex(*Large.Query, RandomField));
        BestStd = std::min(BestStd, LargeKeys.Time());
        BestStdSmall = std::min(BestStdSmall, SmallKeys.Time());
        BestStdRandom = std::min(BestStdRandom, RandomKeys.Time());
    }
    CheckOrder(*Large.Query, RandomField, Kind);
    TimeIndex(*Large.Query, Field);
    CheckOrder(*Large.Query, Field, Kind);
    State.counters["IndexSortOverStdSort"] = BestLarge / BestStd;
    State.counters["IndexSortOverStdSortRandom"] = BestRandom / BestStdRandom;
    State.counters["IndexSortGrowth"] = BestLarge / BestSmall;
    State.counters["StdSortGrowth"] = BestStd / BestStdSmall;
    State.counters["IndexSortMs"] = BestLarge * 1e3;
    State.counters["IndexSortRandomMs"] = BestRandom * 1e3;
    State.counters["IndexSort100kMs"] = BestSmall * 1e3;
    State.counters["StdSortMs"] = BestStd * 1e3;
    State.counters["StdSortRandomMs"] = BestStdRandom * 1e3;
    State.counters["StdSort100kMs"] = BestStdSmall * 1e3;
}

// The first sort of a process, in a child: Side "lib" or "std", the column, the rows,
// and whether the records are as wide as the fetch benchmarks' rows.
double FirstSort(const char* Side, const char* Field, int32_t Rows, bool Wide = false) {
    setenv(ColdDatabaseVariable, Database().Path().c_str(), 1);
    const String Path =
        String(Side) + ":" + Field + ":" + std::to_string(Rows) + (Wide ? ":wide" : "");
    return RunColdChild(ColdVariable, Path.c_str());
}

void RunFirst(benchmark::State& State, const char* Field) {
    const double Lib = FirstSort("lib", Field, LargeRows);
    const double Std = FirstSort("std", Field, LargeRows);
    const double Lib4M = FirstSort("lib", Field, HugeRows);
    const double Std4M = FirstSort("std", Field, HugeRows);
    State.counters["IndexSortFirstOverStdSortFirst"] = Lib / Std;
    State.counters["IndexSortFirstOverStdSortFirst4M"] = Lib4M / Std4M;
    State.counters["IndexSortFirstGrowth"] = Lib4M / Lib;
    State.counters["StdSortFirstGrowth"] = Std4M / Std;
    State.counters["IndexSortFirstGrowthOverStd"] = (Lib4M / Lib) / (Std4M / Std);
    State.counters["IndexSortFirstMs"] = Lib * 1e3;
    State.counters["StdSortFirstMs"] = Std * 1e3;
    State.counters["IndexSortFirst4MMs"] = Lib4M * 1e3;
    State.counters["StdSortFirst4MMs"] = Std4M * 1e3;
}

void BM_IndexSortFirstWide(benchmark::State& State) {
    double Worst = 0;
    for (auto _ : State)
        for (const char* Field : {"KR", "DR", "SR", "PR"})
            for (const int32_t Rows : {LargeRows, HugeRows}) {
                const double Ratio =
                    FirstSort("lib", Field, Rows, true) / FirstSort("std", Field, Rows, true);
                State.counters[String("IndexSortFirstWideOverStd") + Field +
                               (Rows == HugeRows ? "4M" : "1M")] = Ratio;
                Worst = std::max(Worst, Ratio);
            }
    State.counters["IndexSortFirstWideOverStdSortFirst"] = Worst;
}

void BM_IndexSortBigint(benchmark::State& State) {
    Run(State, "K", "KR", TKeyKind::Bigint);
    RunFirst(State, "KR");
}
void BM_IndexSortDouble(benchmark::State& State) {
    Run(State, "D", "DR", TKeyKind::Double);
    RunFirst(State, "DR");
}
void BM_IndexSortVarchar(benchmark::State& State) {
    Run(State, "S", "SR", TKeyKind::Text);
    RunFirst(State, "SR");
}
void BM_IndexSortPrefixText(benchmark::State& State) {
    for (auto _ : State)
        RunFirst(State, "PR");
}
BENCHMARK(BM_IndexSortBigint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexSortDouble)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexSortVarchar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexSortPrefixText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IndexSortFirstWide)->Unit(benchmark::kMillisecond)->Iterations(1);

TKeyKind KindOf(const String& Field) {
    if (Field[0] == 'K') return TKeyKind::Bigint;
    return Field[0] == 'D' ? TKeyKind::Double : TKeyKind::Text;
}

// The child's side: the rows fetched, then one sort timed, the library's or the
// baseline's of the same values.
void BM_ColdChild(benchmark::State& State) {
    const String Path = std::getenv(ColdVariable);
    const size_t First = Path.find(':'), Second = Path.find(':', First + 1);
    const String Side = Path.substr(0, First), Field = Path.substr(First + 1, Second - First - 1);
    const int32_t Rows = std::stoi(Path.substr(Second + 1));
    const bool Wide = Path.ends_with(":wide");
    double Seconds = 0;
    for (auto _ : State) {
        TOpenQuery Open = OpenRows(Rows, Wide ? WideColumns(Field) : "ID, " + Field);
        if (Side == "lib") {
            Seconds = TimeIndex(*Open.Query, Field.c_str());
            CheckOrder(*Open.Query, Field.c_str(), KindOf(Field));
        } else {
            Seconds = TStdKeys(*Open.Query, Field.c_str(), KindOf(Field)).Time();
        }
    }
    std::printf("%s%.6f\n", ColdPrefix, Seconds);
}
const bool ColdChildRegistered = [] {
    if (std::getenv(ColdVariable) != nullptr)
        benchmark::RegisterBenchmark("BM_ColdChild", BM_ColdChild)->Iterations(1);
    return true;
}();

} // namespace
