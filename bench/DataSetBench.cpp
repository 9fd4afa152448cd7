// The query component against the client API called directly, in the same run on an
// embedded database (processor time of the calling thread, where the engine works):
//  - reading: TJexQuery, UniDirectional, over the 1 000 000 rows of the record-set
//    benchmark's table, every field of every row through the typed accessors of its
//    TField, against the raw fetch loop of that benchmark;
//  - editing: 10 000 rows changed through Edit/Post with the generated UPDATE, against
//    the same updates through one prepared raw statement, both reading the rows through
//    a cursor and committing at the end.
//  - the local order: 100 000 fetched rows opened and walked in the order of one integer
//    field (IndexFieldNames), against the same open and walk in the order of fetching;
//  - master/detail: a master query of 1 000 rows scrolled to its end, its detail query
//    (10 rows per master row, linked by MasterFields/DetailFields) read again at each
//    row, against one prepared raw statement executed once per master row;
//  - filtering: 100 000 rows fetched into a query, then walked reading every field, once
//    unfiltered and once through a filter (set and turned on inside the timing) that
//    keeps every row, so that both walks read the same rows and the difference is the
//    filter's own cost: a comparison of a number per row (FilterOverScan), and that
//    with a LIKE on the text beside it (FilterTextOverScan, reported, no goal);
//  - rows in memory: every row of the fetch table buffered by an open query, the heap
//    bytes its records hold per row (what closing it gives back) against the bytes of
//    the values themselves (BufferedBytesPerRowOverRawData), and the peak of the
//    resident memory over the open and the walk, per row, against the same
//    (BufferedPeakBytesPerRowOverRawData).
// Counters: DataSetOverRaw (goal at most 1.15), UniDirectionalPeakBlocks (goal 1) with
// ResidentGrowthKiB beside RawResidentGrowthKiB, EditPostOverRaw (goal at most 1.2, with
// PrepareUpdateSQL as the raw path prepares once) and EditPostUnpreparedOverRaw (the
// option's default, reported),
// SortOverScan (goal at most 2.0), MasterDetailOverRaw (goal at most 1.3),
// FilterOverScan (goal at most 1.5), FilterTextOverScan, BufferedBytesPerRowOverRawData
// (goal at most 2.0), BufferedPeakBytesPerRowOverRawData (goal at most 2.0).
#include "BenchDatabase.h"
#include "ColdChild.h"
#include "FetchTable.h"
#include "RawFetchRow.h"
#include "ResidentPeak.h"
#include "clientapi/JexDateTime.h"
#include "components/Jex.h"
#include "components/JexDataSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace zemfa;
using namespace zemfa::bench;

constexpr int32_t EditRows = 10000;
constexpr const char* EditTableSQL = "CREATE TABLE U (ID INTEGER NOT NULL PRIMARY KEY, "
                                     "I INTEGER, S VARCHAR(50) CHARACTER SET UTF8)";
constexpr const char* EditFillSQL =
    "EXECUTE BLOCK AS DECLARE K INTEGER = 1; BEGIN WHILE (K <= 10000) DO BEGIN "
    "INSERT INTO U VALUES (:K, :K, 'row ' || :K); K = K + 1; END END";
constexpr const char* EditSelectSQL = "SELECT ID, I, S FROM U";
constexpr const char* EditUpdateSQL = "UPDATE U SET I = ?, S = ? WHERE ID = ?";

const TBenchDatabase& Database() {
    static const TBenchDatabase Db(
        "dataset.fdb", {FetchTableSQL, FetchFillSQL().c_str(), EditTableSQL, EditFillSQL});
    return Db;
}

using TSums = TFetchSums<int64_t>;

// Resident memory of the process in KiB.
int64_t ResidentKiB() {
    std::ifstream Statm("/proc/self/statm");
    int64_t Size = 0, Resident = 0;
    Statm >> Size >> Resident;
    return Resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The raw client hands over what the fields do: NUMERIC(18,4) as the scaled integer of
// a Currency, the text's length and first byte, the time stamp as days.
// GrowthKiB receives the growth of resident memory from the open cursor to its end.
[[gnu::noinline]] double RunRaw(TSums& Sums, int64_t* GrowthKiB = nullptr) {
    TGDS& GDS = BenchGDS();
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    TRawStatement Raw(Database().Attach());
    isc_tr_handle& Tr = Raw.Tr;
    isc_stmt_handle& Stmt = Raw.Stmt;

    TRawFetchRow Row;
    const double Start = ThreadSeconds();
    GDS.isc_dsql_prepare(Status, &Tr, &Stmt, 0, FetchSelectSQL, 3, &Row.Sqlda());
    Check(Status);
    Row.Bind();
    GDS.isc_dsql_execute(Status, &Tr, &Stmt, 3, nullptr);
    Check(Status);
    const int64_t FirstResident = ResidentKiB();
    ISC_STATUS Result;
    while ((Result = GDS.isc_dsql_fetch(Status, &Stmt, 3, &Row.Sqlda())) == 0)
        Row.AddTo(Sums, [](int64_t Scaled) { return Scaled; });
    if (Result != 100) Check(Status);
    const double Elapsed = ThreadSeconds() - Start;
    if (GrowthKiB != nullptr) *GrowthKiB = ResidentKiB() - FirstResident;
    return Elapsed;
}

TComponentPtr<TJexConnection> NewConnection() {
    auto C = MakeComponent<TJexConnection>();
    C->SetDatabase(Database().Path());
    C->SetUsername("SYSDBA");
    C->Options().SetCharset("UTF8");
    // NUMERIC(18,4) as a BCD field: its Currency is exact, like the raw integer.
    C->Options().SetEnableBCD(true);
    C->Connect();
    return C;
}

// What the fields of one row hand over, through their typed accessors.
inline void AddRow(TField* const (&F)[6], TSums& Sums) {
    for (TField* Field : F)
        Sums.Nulls += Field->IsNull();
    Sums.I += F[0]->AsInteger();
    Sums.BI += F[1]->AsLargeInt();
    Sums.D += F[2]->AsFloat();
    Sums.N += F[3]->AsCurrency().Raw;
    const String Text = F[4]->AsString();
    Sums.S += int64_t(Text.size()) + static_cast<uint8_t>(Text[0]);
    Sums.TS += F[5]->AsDateTime();
}

// How much memory a forward-only query holds: the most blocks its record store had at
// once (the store's own count, which grows with every block it keeps), and the growth
// of resident memory from the first row to the last (a store that kept its rows would
// add over a hundred megabytes). The embedded engine's page cache lives in this process
// and fills as pages are read: the raw path's growth over the same rows is that part.
struct TPeak {
    int32_t Blocks = 0;
    int64_t GrowthKiB = 0;
};

[[gnu::noinline]] double RunDataSet(TSums& Sums, TPeak& Peak) {
    auto Connection = NewConnection();
    auto Query = MakeComponent<TJexQuery>();
    Query->SetConnection(Connection.get());
    Query->SetUniDirectional(true);
    Query->SetText(FetchSelectSQL);
    Peak = TPeak();
    const double Start = ThreadSeconds();
    Query->Open();
    TField* F[6];
    for (int K = 0; K < 6; ++K)
        F[K] = Query->Fields()[K];
    const int64_t FirstResident = ResidentKiB();
    for (; !Query->Eof(); Query->Next()) {
        AddRow(F, Sums);
        Peak.Blocks = std::max(Peak.Blocks, Query->GetIRecordSet()->BlockCount());
    }
    const double Elapsed = ThreadSeconds() - Start;
    Peak.GrowthKiB = ResidentKiB() - FirstResident;
    Query->Close();
    Connection->Disconnect();
    return Elapsed;
}

// Reads the edit table through once, outside the timing: the versions the last run
// left are collected now, not by whichever path reads the rows next.
void SweepEditTable() {
    TGDS& GDS = BenchGDS();
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    isc_db_handle Db = Database().Attach();
    isc_tr_handle Tr = 0;
    StartTransaction(Db, Tr);
    GDS.isc_dsql_execute_immediate(
        Status, &Db, &Tr, 0,
        "EXECUTE BLOCK AS DECLARE C INTEGER; BEGIN SELECT COUNT(*) FROM U INTO :C; END", 3,
        nullptr);
    Check(Status);
    GDS.isc_commit_transaction(Status, &Tr);
    GDS.isc_detach_database(Status, &Db);
}

// The rows an executed UPDATE changed, from the statement's record counts.
int64_t UpdatedRows(isc_stmt_handle& Stmt) {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    const char Items[] = {isc_info_sql_records, isc_info_end};
    char Reply[64] = {};
    BenchGDS().isc_dsql_sql_info(Status, &Stmt, sizeof(Items), Items, sizeof(Reply), Reply);
    Check(Status);
    // isc_info_sql_records, length, then (item, length, value) counts.
    for (size_t At = 3; At + 3 <= sizeof(Reply) && Reply[At] != isc_info_end;) {
        const char Item = Reply[At];
        const int Len = static_cast<uint8_t>(Reply[At + 1]) | static_cast<uint8_t>(Reply[At + 2])
                                                                  << 8;
        int64_t Value = 0;
        for (int B = Len - 1; B >= 0; --B)
            Value = Value << 8 | static_cast<uint8_t>(Reply[At + 3 + size_t(B)]);
        if (Item == isc_info_req_update_count) return Value;
        At += 3 + size_t(Len);
    }
    return 0;
}

// The raw editing path: a cursor over the rows, and per row the prepared UPDATE with
// the same new values as the dataset's. Like the dataset it checks that the row was
// there: an update that changed nothing raises.
[[gnu::noinline]] double RunRawEdit() {
    SweepEditTable();
    TGDS& GDS = BenchGDS();
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    isc_db_handle Db = Database().Attach();
    isc_tr_handle Tr = 0;
    StartTransaction(Db, Tr, ComponentTpb);
    isc_stmt_handle Select = 0, Update = 0;
    GDS.isc_dsql_alloc_statement2(Status, &Db, &Select);
    Check(Status);
    GDS.isc_dsql_alloc_statement2(Status, &Db, &Update);
    Check(Status);

    std::vector<char> OutBlock(XSQLDA_LENGTH(3)), InBlock(XSQLDA_LENGTH(3));
    auto* Out = reinterpret_cast<XSQLDA*>(OutBlock.data());
    auto* In = reinterpret_cast<XSQLDA*>(InBlock.data());
    Out->version = In->version = SQLDA_VERSION1;
    Out->sqln = Out->sqld = In->sqln = In->sqld = 3;
    int32_t Id = 0, I = 0;
    char S[2 + 200];
    short Ind[3] = {};
    void* Data[3] = {&Id, &I, S};
    const double Start = ThreadSeconds();
    GDS.isc_dsql_prepare(Status, &Tr, &Select, 0, EditSelectSQL, 3, Out);
    Check(Status);
    GDS.isc_dsql_prepare(Status, &Tr, &Update, 0, EditUpdateSQL, 3, nullptr);
    Check(Status);
    GDS.isc_dsql_describe_bind(Status, &Update, 1, In);
    Check(Status);
    for (int V = 0; V < 3; ++V) {
        Out->sqlvar[V].sqldata = static_cast<char*>(Data[V]);
        Out->sqlvar[V].sqlind = &Ind[V];
    }
    int32_t NewI = 0, KeyId = 0;
    char NewS[2 + 200];
    short InInd[3] = {};
    In->sqlvar[0].sqldata = reinterpret_cast<char*>(&NewI);
    In->sqlvar[1].sqldata = NewS;
    In->sqlvar[2].sqldata = reinterpret_cast<char*>(&KeyId);
    for (int V = 0; V < 3; ++V)
        In->sqlvar[V].sqlind = &InInd[V];
    GDS.isc_dsql_execute(Status, &Tr, &Select, 3, nullptr);
    Check(Status);
    ISC_STATUS Result;
    while ((Result = GDS.isc_dsql_fetch(Status, &Select, 3, Out)) == 0) {
        NewI = I + 1;
        const String Text = "edited " + std::to_string(NewI);
        const auto Len = static_cast<uint16_t>(Text.size());
        std::memcpy(NewS, &Len, 2);
        std::memcpy(NewS + 2, Text.data(), Len);
        KeyId = Id;
        GDS.isc_dsql_execute(Status, &Tr, &Update, 3, In);
        Check(Status);
        if (UpdatedRows(Update) != 1) throw std::runtime_error("the row was not found");
    }
    if (Result != 100) Check(Status);
    GDS.isc_dsql_free_statement(Status, &Select, DSQL_close);
    GDS.isc_commit_transaction(Status, &Tr);
    Check(Status);
    const double Elapsed = ThreadSeconds() - Start;
    GDS.isc_dsql_free_statement(Status, &Select, DSQL_drop);
    GDS.isc_dsql_free_statement(Status, &Update, DSQL_drop);
    GDS.isc_detach_database(Status, &Db);
    return Elapsed;
}

// Prepared: the UPDATE stays prepared from post to post, as the raw path's does;
// otherwise (the option's default) each post prepares and frees it.
[[gnu::noinline]] double RunDataSetEdit(bool Prepared = true) {
    SweepEditTable();
    auto Connection = NewConnection();
    auto Query = MakeComponent<TJexQuery>();
    Query->SetConnection(Connection.get());
    Query->Options().SetPrepareUpdateSQL(Prepared);
    Query->SetText(EditSelectSQL);
    // The application's transaction, committed at the end like the raw path's: a post
    // commits only a transaction that a component started itself.
    Connection->DefaultTransaction()->StartTransaction();
    const double Start = ThreadSeconds();
    Query->Open();
    TField* I = Query->FieldByName("I");
    TField* S = Query->FieldByName("S");
    int32_t Changed = 0;
    for (; !Query->Eof(); Query->Next()) {
        Query->Edit();
        const int32_t NewI = I->AsInteger() + 1;
        I->SetAsInteger(NewI);
        S->SetAsString("edited " + std::to_string(NewI));
        Query->Post();
        ++Changed;
    }
    Connection->DefaultTransaction()->Commit();
    const double Elapsed = ThreadSeconds() - Start;
    Connection->Disconnect();
    if (Changed != EditRows) throw std::runtime_error("the dataset changed another row count");
    return Elapsed;
}

constexpr int32_t FilterRows = 100000;
// Every row meets them: the filtered walk reads the rows the plain one reads.
constexpr const char* KeepAllFilter = "I > 0";
constexpr const char* KeepAllTextFilter = "I > 0 AND S LIKE 'row %'";

// Reads every field of every record shown, as RunDataSet does.
void WalkFields(TJexQuery& Query, TSums& Sums) {
    TField* F[6];
    for (int K = 0; K < 6; ++K)
        F[K] = Query.Fields()[K];
    for (Query.First(); !Query.Eof(); Query.Next())
        AddRow(F, Sums);
}

// The seconds of the unfiltered walk and of the filtered view's opening and walk, over
// the same fetched rows.
struct TFilterTimes {
    double Scan = 0;
    double Filtered = 0;
};

[[gnu::noinline]] TFilterTimes RunFilter(const char* Filter, TSums& ScanSums, TSums& FilterSums) {
    auto Connection = NewConnection();
    auto Query = MakeComponent<TJexQuery>();
    Query->SetConnection(Connection.get());
    Query->SetFetchAll(true);
    Query->SetText(String(FetchSelectSQL) + " ROWS " +
                   std::to_string(std::min(FilterRows, FetchRows())));
    Query->Open();
    TFilterTimes Times;
    double Start = ThreadSeconds();
    WalkFields(*Query, ScanSums);
    Times.Scan = ThreadSeconds() - Start;
    Start = ThreadSeconds();
    Query->SetFilter(Filter);
    Query->SetFiltered(true);
    WalkFields(*Query, FilterSums);
    Times.Filtered = ThreadSeconds() - Start;
    Query->Close();
    Connection->Disconnect();
    return Times;
}

// The best times of a filter's rounds, and what both walks read.
struct TFilterRatio {
    explicit TFilterRatio(const char* Text) : Filter(Text) {}
    void Run() {
        const TFilterTimes Times = RunFilter(Filter, ScanSums, FilterSums);
        Scan = std::min(Scan, Times.Scan);
        Filtered = std::min(Filtered, Times.Filtered);
    }
    bool Same() const { return ScanSums == FilterSums; }
    double Ratio() const { return Filtered / Scan; }

    const char* Filter;
    double Scan = 1e9;
    double Filtered = 1e9;
    TSums ScanSums, FilterSums;
};

void BM_RawRead(benchmark::State& State) {
    Database();
    TSums Sums;
    for (auto _ : State)
        State.SetIterationTime(RunRaw(Sums));
    benchmark::DoNotOptimize(Sums);
    State.SetItemsProcessed(State.iterations() * FetchRows());
}
BENCHMARK(BM_RawRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DataSetRead(benchmark::State& State) {
    Database();
    TSums Sums;
    TPeak Peak;
    for (auto _ : State)
        State.SetIterationTime(RunDataSet(Sums, Peak));
    benchmark::DoNotOptimize(Sums);
    State.counters["UniDirectionalPeakBlocks"] = Peak.Blocks;
    State.SetItemsProcessed(State.iterations() * FetchRows());
}
BENCHMARK(BM_DataSetRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RawEdit(benchmark::State& State) {
    Database();
    for (auto _ : State)
        State.SetIterationTime(RunRawEdit());
    State.SetItemsProcessed(State.iterations() * EditRows);
}
BENCHMARK(BM_RawEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DataSetEdit(benchmark::State& State) {
    Database();
    for (auto _ : State)
        State.SetIterationTime(RunDataSetEdit());
    State.SetItemsProcessed(State.iterations() * EditRows);
}
BENCHMARK(BM_DataSetEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The filters' ratios alone, best of their rounds.
void BM_FilterOverScan(benchmark::State& State) {
    Database();
    TFilterRatio Filter(KeepAllFilter), TextFilter(KeepAllTextFilter);
    for (auto _ : State) {
        Filter.Run();
        TextFilter.Run();
    }
    if (!Filter.Same() || !TextFilter.Same()) State.SkipWithError("a filter hid rows it keeps");
    State.counters["FilterScanSeconds"] = Filter.Scan;
    State.counters["FilterOverScan"] = Filter.Ratio();
    State.counters["FilterTextOverScan"] = TextFilter.Ratio();
}
BENCHMARK(BM_FilterOverScan)->Unit(benchmark::kMillisecond)->Iterations(15);

// The ratios from interleaved rounds, the best time of each side, so that other load
// on the machine disturbs both alike.
void BM_Ratio(benchmark::State& State) {
    Database();
    double Raw = 1e9, Set = 1e9, RawEdit = 1e9, SetEdit = 1e9, UnpreparedEdit = 1e9;
    TFilterRatio Filter(KeepAllFilter), TextFilter(KeepAllTextFilter);
    TSums RawSums, SetSums;
    TPeak Peak, Worst;
    int64_t RawGrowth = 0, Growth = 0;
    for (auto _ : State) {
        Raw = std::min(Raw, RunRaw(RawSums, &Growth));
        RawGrowth = std::max(RawGrowth, Growth);
        Set = std::min(Set, RunDataSet(SetSums, Peak));
        Worst.Blocks = std::max(Worst.Blocks, Peak.Blocks);
        Worst.GrowthKiB = std::max(Worst.GrowthKiB, Peak.GrowthKiB);
        RawEdit = std::min(RawEdit, RunRawEdit());
        SetEdit = std::min(SetEdit, RunDataSetEdit());
        UnpreparedEdit = std::min(UnpreparedEdit, RunDataSetEdit(false));
        Filter.Run();
        TextFilter.Run();
    }
    if (!(RawSums == SetSums)) State.SkipWithError("the paths read different values");
    if (!Filter.Same() || !TextFilter.Same()) State.SkipWithError("a filter hid rows it keeps");
    State.counters["RawSeconds"] = Raw;
    State.counters["DataSetOverRaw"] = Set / Raw;
    State.counters["UniDirectionalPeakBlocks"] = Worst.Blocks;
    State.counters["ResidentGrowthKiB"] = double(Worst.GrowthKiB);
    State.counters["RawResidentGrowthKiB"] = double(RawGrowth);
    State.counters["RawEditSeconds"] = RawEdit;
    State.counters["EditPostOverRaw"] = SetEdit / RawEdit;
    State.counters["EditPostUnpreparedOverRaw"] = UnpreparedEdit / RawEdit;
    State.counters["FilterScanSeconds"] = Filter.Scan;
    State.counters["FilterOverScan"] = Filter.Ratio();
    State.counters["FilterTextOverScan"] = TextFilter.Ratio();
}
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->Iterations(7);

// ---- Rows in memory ----

// Heap bytes in use, small blocks and mapped ones.
int64_t HeapBytesInUse() {
    const struct mallinfo2 Info = mallinfo2();
    return int64_t(Info.uordblks + Info.hblkhd);
}

// Every row of the fetch table held by an open query: the heap bytes that closing it
// gives back (the engine's own memory stays) and the growth of the resident peak over
// the open and the walk, against the bytes of the values: 4 of the INTEGER, 8 of each
// BIGINT, DOUBLE, NUMERIC(18,4) and TIMESTAMP, the text's own.
struct TBuffered {
    int64_t HeldBytes = 0;
    int64_t PeakBytes = 0;
    int64_t RawBytes = 0;
    int64_t Rows = 0;
};

TBuffered RunBuffered() {
    auto Connection = NewConnection();
    auto Query = MakeComponent<TJexQuery>();
    Query->SetConnection(Connection.get());
    Query->SetFetchAll(true);
    Query->SetText(FetchSelectSQL);
    const TResidentPeak Peak;
    Query->Open();
    TBuffered Result;
    TField* S = Query->Fields()[4];
    for (; !Query->Eof(); Query->Next()) {
        Result.RawBytes += 4 + 4 * 8 + int64_t(S->AsString().size());
        ++Result.Rows;
    }
    Result.PeakBytes = Peak.GrowthBytes();
    const int64_t Held = HeapBytesInUse();
    Query->Close();
    Result.HeldBytes = Held - HeapBytesInUse();
    Connection->Disconnect();
    return Result;
}

// The database stays attached over the rounds, as an application keeps its connection:
// the engine's page cache, which the first read of the table fills for any client, is
// not the rows' (the first round's peak, with it, is reported on its own).
void BM_BufferedRows(benchmark::State& State) {
    Database();
    const auto Attached = NewConnection();
    const TBuffered First = RunBuffered();
    std::vector<double> PerRow, RawPerRow, PeakPerRow;
    for (auto _ : State) {
        const TBuffered Run = RunBuffered();
        PerRow.push_back(double(Run.HeldBytes) / double(Run.Rows));
        PeakPerRow.push_back(double(Run.PeakBytes) / double(Run.Rows));
        RawPerRow.push_back(double(Run.RawBytes) / double(Run.Rows));
    }
    State.counters["BufferedBytesPerRow"] = Median(PerRow);
    State.counters["RawDataBytesPerRow"] = Median(RawPerRow);
    State.counters["BufferedBytesPerRowOverRawData"] = Median(PerRow) / Median(RawPerRow);
    State.counters["BufferedPeakBytesPerRow"] = Median(PeakPerRow);
    State.counters["BufferedPeakBytesPerRowOverRawData"] = Median(PeakPerRow) / Median(RawPerRow);
    State.counters["BufferedFirstPeakBytesPerRow"] = double(First.PeakBytes) / double(First.Rows);
}
BENCHMARK(BM_BufferedRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The local order ----

constexpr int32_t SortRows = 100000;

// K runs through 0 .. 99 990 in a scrambled order (a multiplier prime to the modulus).
const TBenchDatabase& SortDatabase() {
    static const TBenchDatabase Db(
        "datasetsort.fdb",
        {"CREATE TABLE SRT (ID INTEGER, K INTEGER, S VARCHAR(20))",
         "EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN WHILE (N <= 100000) DO BEGIN "
         "INSERT INTO SRT VALUES (:N, MOD(:N * 7919, 99991), 'row ' || :N); N = N + 1; END END"});
    return Db;
}

// Opens the rows (in the order of K when Sorted) and reads every field of each.
[[gnu::noinline]] double RunSortWalk(bool Sorted, int64_t& Sum) {
    auto Connection = MakeComponent<TJexConnection>();
    Connection->SetDatabase(SortDatabase().Path());
    Connection->SetUsername("SYSDBA");
    Connection->Options().SetCharset("UTF8");
    Connection->Connect();
    auto Query = MakeComponent<TJexQuery>();
    Query->SetConnection(Connection.get());
    Query->SetText("SELECT ID, K, S FROM SRT");
    // Both walks hold every row: the plain one fetches them all at the open too.
    Query->SetFetchAll(true);
    if (Sorted) Query->SetIndexFieldNames("K");
    const double Start = ThreadSeconds();
    Query->Open();
    TField* Id = Query->Fields()[0];
    TField* K = Query->Fields()[1];
    TField* S = Query->Fields()[2];
    int32_t Rows = 0, Last = -1;
    bool InOrder = true;
    for (; !Query->Eof(); Query->Next()) {
        const int32_t Key = K->AsInteger();
        InOrder = InOrder && Key >= Last;
        Last = Key;
        Sum += Id->AsInteger() + Key + int64_t(S->AsString().size());
        ++Rows;
    }
    const double Elapsed = ThreadSeconds() - Start;
    Query->Close();
    Connection->Disconnect();
    if (Rows != SortRows) throw std::runtime_error("the walk read another row count");
    if (Sorted && !InOrder) throw std::runtime_error("the sorted walk was out of order");
    return Elapsed;
}

void BM_SortRatio(benchmark::State& State) {
    SortDatabase();
    double Plain = 1e9, Sorted = 1e9;
    int64_t PlainSum = 0, SortedSum = 0;
    for (auto _ : State) {
        Plain = std::min(Plain, RunSortWalk(false, PlainSum));
        Sorted = std::min(Sorted, RunSortWalk(true, SortedSum));
    }
    if (PlainSum != SortedSum) State.SkipWithError("the walks read different values");
    State.counters["ScanSeconds"] = Plain;
    State.counters["SortOverScan"] = Sorted / Plain;
}
BENCHMARK(BM_SortRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- Master/detail ----

constexpr int32_t MasterRows = 1000;
constexpr int32_t DetailsPerMaster = 10;
constexpr const char* MasterSelectSQL = "SELECT ID, NAME FROM M ORDER BY ID";
constexpr const char* DetailSelectSQL = "SELECT ID, M_ID, QTY, NOTE FROM D";
constexpr const char* RawDetailSQL = "SELECT ID, M_ID, QTY, NOTE FROM D WHERE M_ID = ?";

const TBenchDatabase& MasterDetailDatabase() {
    static const TBenchDatabase Db(
        "masterdetail.fdb",
        {"CREATE TABLE M (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
         "CREATE TABLE D (ID INTEGER NOT NULL PRIMARY KEY, M_ID INTEGER NOT NULL, "
         "QTY INTEGER, NOTE VARCHAR(30))",
         "CREATE INDEX D_M ON D (M_ID)",
         "EXECUTE BLOCK AS DECLARE K INTEGER = 1; DECLARE J INTEGER; BEGIN "
         "WHILE (K <= 1000) DO BEGIN INSERT INTO M VALUES (:K, 'master ' || :K); J = 1; "
         "WHILE (J <= 10) DO BEGIN INSERT INTO D VALUES (:K * 100 + :J, :K, :J, "
         "'detail ' || :J); J = J + 1; END K = K + 1; END END"});
    return Db;
}

// What both paths read: the detail rows, their ids and quantities, and the text bytes.
struct TDetailSums {
    int64_t Rows = 0;
    int64_t Ids = 0;
    int64_t Qty = 0;
    int64_t Text = 0;
    bool operator==(const TDetailSums&) const = default;
};

[[gnu::noinline]] double RunRawMasterDetail(TDetailSums& Sums) {
    TGDS& GDS = BenchGDS();
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    TRawStatement Master(MasterDetailDatabase().Attach());
    isc_stmt_handle Detail = 0;
    GDS.isc_dsql_alloc_statement2(Status, &Master.Db, &Detail);
    Check(Status);
    std::vector<char> MasterBlock(XSQLDA_LENGTH(2)), DetailBlock(XSQLDA_LENGTH(4)),
        ParamBlock(XSQLDA_LENGTH(1));
    auto* MOut = reinterpret_cast<XSQLDA*>(MasterBlock.data());
    auto* DOut = reinterpret_cast<XSQLDA*>(DetailBlock.data());
    auto* In = reinterpret_cast<XSQLDA*>(ParamBlock.data());
    MOut->version = DOut->version = In->version = SQLDA_VERSION1;
    MOut->sqln = 2;
    DOut->sqln = 4;
    In->sqln = 1;
    int32_t MasterId = 0, Id = 0, MId = 0, Qty = 0, Key = 0;
    char Name[2 + 80], Note[2 + 120];
    short Ind[6] = {};
    const double Start = ThreadSeconds();
    GDS.isc_dsql_prepare(Status, &Master.Tr, &Master.Stmt, 0, MasterSelectSQL, 3, MOut);
    Check(Status);
    GDS.isc_dsql_prepare(Status, &Master.Tr, &Detail, 0, RawDetailSQL, 3, DOut);
    Check(Status);
    GDS.isc_dsql_describe_bind(Status, &Detail, 1, In);
    Check(Status);
    void* MData[2] = {&MasterId, Name};
    for (int V = 0; V < 2; ++V) {
        MOut->sqlvar[V].sqldata = static_cast<char*>(MData[V]);
        MOut->sqlvar[V].sqlind = &Ind[V];
    }
    void* DData[4] = {&Id, &MId, &Qty, Note};
    for (int V = 0; V < 4; ++V) {
        DOut->sqlvar[V].sqldata = static_cast<char*>(DData[V]);
        DOut->sqlvar[V].sqlind = &Ind[2 + V];
    }
    short KeyInd = 0;
    In->sqlvar[0].sqldata = reinterpret_cast<char*>(&Key);
    In->sqlvar[0].sqlind = &KeyInd;
    GDS.isc_dsql_execute(Status, &Master.Tr, &Master.Stmt, 3, nullptr);
    Check(Status);
    while (GDS.isc_dsql_fetch(Status, &Master.Stmt, 3, MOut) == 0) {
        Key = MasterId;
        GDS.isc_dsql_execute(Status, &Master.Tr, &Detail, 3, In);
        Check(Status);
        ISC_STATUS Result;
        while ((Result = GDS.isc_dsql_fetch(Status, &Detail, 3, DOut)) == 0) {
            uint16_t Len = 0;
            std::memcpy(&Len, Note, 2);
            ++Sums.Rows;
            Sums.Ids += Id;
            Sums.Qty += Qty;
            Sums.Text += Len;
        }
        if (Result != 100) Check(Status);
        GDS.isc_dsql_free_statement(Status, &Detail, DSQL_close);
        Check(Status);
    }
    const double Elapsed = ThreadSeconds() - Start;
    GDS.isc_dsql_free_statement(Status, &Detail, DSQL_drop);
    return Elapsed;
}

[[gnu::noinline]] double RunDataSetMasterDetail(TDetailSums& Sums) {
    auto Connection = MakeComponent<TJexConnection>();
    Connection->SetDatabase(MasterDetailDatabase().Path());
    Connection->SetUsername("SYSDBA");
    Connection->Options().SetCharset("UTF8");
    Connection->Connect();
    auto Master = MakeComponent<TJexQuery>();
    Master->SetConnection(Connection.get());
    Master->SetText(MasterSelectSQL);
    auto Source = MakeComponent<TDataSource>();
    Source->SetDataSet(Master.get());
    auto Detail = MakeComponent<TJexQuery>();
    Detail->SetConnection(Connection.get());
    Detail->SetText(DetailSelectSQL);
    Detail->SetMasterFields("ID");
    Detail->SetDetailFields("M_ID");
    Detail->SetMasterSource(Source.get());
    const double Start = ThreadSeconds();
    Master->Open();
    Detail->Open();
    TField* Id = Detail->FieldByName("ID");
    TField* Qty = Detail->FieldByName("QTY");
    TField* Note = Detail->FieldByName("NOTE");
    for (; !Master->Eof(); Master->Next())
        for (Detail->First(); !Detail->Eof(); Detail->Next()) {
            ++Sums.Rows;
            Sums.Ids += Id->AsInteger();
            Sums.Qty += Qty->AsInteger();
            Sums.Text += int64_t(Note->AsString().size());
        }
    const double Elapsed = ThreadSeconds() - Start;
    Detail->Close();
    Master->Close();
    Connection->Disconnect();
    return Elapsed;
}

void BM_MasterDetailRatio(benchmark::State& State) {
    MasterDetailDatabase();
    double Raw = 1e9, Set = 1e9;
    TDetailSums RawSums, SetSums;
    for (auto _ : State) {
        Raw = std::min(Raw, RunRawMasterDetail(RawSums));
        Set = std::min(Set, RunDataSetMasterDetail(SetSums));
    }
    if (!(RawSums == SetSums) ||
        RawSums.Rows != int64_t(State.iterations()) * MasterRows * DetailsPerMaster)
        State.SkipWithError("the paths read different rows");
    State.counters["RawMasterDetailSeconds"] = Raw;
    State.counters["MasterDetailOverRaw"] = Set / Raw;
}
BENCHMARK(BM_MasterDetailRatio)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
