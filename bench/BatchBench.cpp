// 100 000 rows of a 6-column INSERT three ways in the same run: single prepared
// executions of TGDSCommand, one ExecuteBatch over parameter arrays, and the bulk
// loader with its default settings. On the embedded engine always; over TCP to the
// test server when ZEMFA_TEST_USER, ZEMFA_TEST_PASSWORD, ZEMFA_TEST_PORT and
// ZEMFA_TEST_DATA_DIR are set. BatchOverSingle is the best of warm rounds;
// BatchColdOverSingle beside it is what a fresh process's first batch meets (measured,
// no goal: the time of fresh memory varies with the machine, its page faults do not).
//
// Goals, each a counter: BatchOverSingle at most 0.6 embedded and 0.25 over TCP;
// LoaderOverBatch at most 1.0; BatchOverRawExecuteBlockTcp at most 1.1;
// BatchColdFaultsAllOverSingle (BatchColdFaultsPerRowAll over SingleColdFaultsPerRow) at
// most 2.0.
//
// The floor: the same rows through the raw client, one prepared INSERT executed per row
// against one prepared EXECUTE BLOCK of G rows executed per group, values written
// straight into the message. G is the group size ExecuteBatch picks for this table on
// the embedded engine (FloorGroupRows), and 250 rows, what it picked over TCP before its
// groups there kept to a message budget as well.
//
// Over TCP at 10 000 rows, ExecuteBatch against the raw client's EXECUTE BLOCK of 100 rows
// (BatchOverRawExecuteBlockTcp): a batch of that size pays for its preparations and
// savepoint in few groups.
#include "BenchDatabase.h"
#include "ColdChild.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSLoader.h"
#include "clientapi/GDSTransaction.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace zemfa;
using namespace zemfa::bench;

constexpr int32_t Rows = 100000;
constexpr int32_t Columns = 6;
constexpr const char* TableSQL =
    "CREATE TABLE R (I INTEGER, BI BIGINT, D DOUBLE PRECISION, N NUMERIC(18,4), "
    "S VARCHAR(50) CHARACTER SET UTF8, TS TIMESTAMP)";
constexpr const char* InsertSQL =
    "INSERT INTO R (I, BI, D, N, S, TS) VALUES (:I, :BI, :D, :N, :S, :TS)";
const char* const ColumnNames[Columns] = {"I", "BI", "D", "N", "S", "TS"};
const uint16_t Types[Columns] = {dtInt32, dtInt64, dtFloat, dtBCD, dtString, dtDateTime};
// Rows of one EXECUTE BLOCK in ExecuteBatch for this table's rows: embedded, over TCP.
constexpr int32_t FloorGroupRows = 25;
constexpr int32_t OldGroupRows = 250;
// The TCP comparison with the raw client's EXECUTE BLOCK: rows, and rows of its block.
constexpr int32_t TcpRows = 10000;
constexpr int32_t TcpRawGroupRows = 100;

// Value of column C in row K, made the same way for every path.
Variant Value(int32_t C, int32_t K) {
    switch (C) {
    case 0:
        return Variant(K);
    case 1:
        return Variant(int64_t{K} * 1000000007);
    case 2:
        return Variant(K * 0.5);
    case 3:
        return Variant(Currency::FromRaw(int64_t{K} * 12345));
    case 4:
        return Variant("row " + std::to_string(K) + " \xC3\xA9t\xC3\xA9");
    default:
        return VarFromDateTime(45000.0 + K / 86400.0);
    }
}

// Where the rows go: a database of its own, and the clock that measures the work. The
// embedded engine works on the calling thread, so its processor time is measured;
// over TCP the server works elsewhere and the wall clock counts.
struct TTarget {
    String Connection;
    String User = "SYSDBA";
    String Password;
    bool WallClock = false;

    double Now() const {
        if (!WallClock) return ThreadSeconds();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

String Env(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value != nullptr ? String(Value) : String();
}

const TTarget& EmbeddedTarget() {
    static const TBenchDatabase Db("batch.fdb", {TableSQL});
    static const TTarget Target = [] {
        TTarget Result;
        Result.Connection = Db.Path();
        Result.WallClock = std::getenv("BENCH_WALL") != nullptr;
        return Result;
    }();
    return Target;
}

// The test server's target, or none when its login is not in the environment.
const TTarget* ServerTarget() {
    static const std::optional<TTarget> Target = []() -> std::optional<TTarget> {
        const String User = Env("ZEMFA_TEST_USER"), Password = Env("ZEMFA_TEST_PASSWORD"),
                     Port = Env("ZEMFA_TEST_PORT"), Dir = Env("ZEMFA_TEST_DATA_DIR");
        if (User.empty() || Password.empty() || Port.empty() || Dir.empty()) return std::nullopt;
        const String Host = Env("ZEMFA_TEST_HOST").empty() ? "127.0.0.1" : Env("ZEMFA_TEST_HOST");
        TTarget Result;
        Result.Connection = "inet://" + Host + ":" + Port + "/" + Dir + "/batchbench-" +
                            std::to_string(getpid()) + ".fdb";
        Result.User = User;
        Result.Password = Password;
        Result.WallClock = true;
        return Result;
    }();
    if (!Target) return nullptr;
    static const TServerBenchDatabase Db(Target->Connection, Target->User, Target->Password,
                                         {TableSQL});
    return &*Target;
}

// A connection and a transaction on the target for one round; rolled back at the end.
struct TSession {
    TGDSConnection Connection;
    TGDSTransaction Transaction;

    explicit TSession(const TTarget& Target) {
        RenewTable(Target.Connection, Target.User, Target.Password, TableSQL);
        Connection.SetUsername(Target.User);
        Connection.SetPassword(Target.Password);
        Connection.SetDatabase(Target.Connection);
        Connection.SetCharset("UTF8");
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    ~TSession() {
        Transaction.Rollback();
        Connection.Disconnect();
    }
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    std::unique_ptr<TGDSCommand> NewInsert() {
        auto Command = std::make_unique<TGDSCommand>();
        Command->SetConnection(&Connection);
        Command->SetTransaction(&Transaction);
        Command->SetSQL(InsertSQL);
        for (int32_t C = 0; C < Columns; ++C)
            Command->Params()[C]->SetDataType(Types[C]);
        Command->Params()[4]->SetSize(50);
        return Command;
    }
};

// One prepared statement executed once per row; the page faults of the measured work
// in Faults where asked for.
double RunSingle(const TTarget& Target, long* Faults = nullptr) {
    TSession Session(Target);
    auto Command = Session.NewInsert();
    Command->Prepare();
    const long FaultsBefore = bench::ThreadFaults();
    const double Start = Target.Now();
    for (int32_t K = 1; K <= Rows; ++K) {
        for (int32_t C = 0; C < Columns; ++C)
            Command->Params()[C]->SetValue(Value(C, K));
        Command->Execute();
    }
    const double Elapsed = Target.Now() - Start;
    if (Faults != nullptr) *Faults = bench::ThreadFaults() - FaultsBefore;
    Command->Close();
    return Elapsed;
}

// The same rows in parameter arrays, run by one ExecuteBatch. Where asked for, the page
// faults of ExecuteBatch in Faults, and apart from them those of filling the library's
// parameter arrays in ValueFaults; the time of filling them (part of the result) in
// ValueSeconds.
double RunBatch(const TTarget& Target, long* Faults = nullptr, long* ValueFaults = nullptr,
                int32_t Count = Rows, double* ValueSeconds = nullptr) {
    TSession Session(Target);
    auto Command = Session.NewInsert();
    const long FaultsBefore = bench::ThreadFaults();
    const double Start = Target.Now();
    for (int32_t C = 0; C < Columns; ++C) {
        TParamDesc& Param = *Command->Params()[C];
        Param.SetArraySize(Count);
        for (int32_t K = 1; K <= Count; ++K)
            Param.SetItemValue(K - 1, Value(C, K));
    }
    const long FaultsFilled = bench::ThreadFaults();
    if (ValueSeconds != nullptr) *ValueSeconds = Target.Now() - Start;
    Command->ExecuteBatch(Count, 0);
    const double Elapsed = Target.Now() - Start;
    if (Faults != nullptr) *Faults = bench::ThreadFaults() - FaultsFilled;
    if (ValueFaults != nullptr) *ValueFaults = FaultsFilled - FaultsBefore;
    if (Command->GetRowsAffectedCount() != Count)
        throw std::runtime_error("rows lost in the batch");
    return Elapsed;
}

// The same rows through the bulk loader with its default settings.
double RunLoader(const TTarget& Target) {
    TSession Session(Target);
    TGDSLoader Loader;
    Loader.SetConnection(&Session.Connection);
    Loader.SetTransaction(&Session.Transaction);
    Loader.SetTableName("R");
    const double Start = Target.Now();
    for (const char* Name : ColumnNames)
        Loader.AddColumn(Name);
    Loader.Prepare();
    for (int32_t K = 1; K <= Rows; ++K)
        for (int32_t C = 0; C < Columns; ++C)
            Loader.PutColumnData(C, K, Value(C, K));
    Loader.Load();
    Loader.Finish();
    return Target.Now() - Start;
}

// ---- The raw client's floor ----

// One row of the raw message, each value with its null indicator.
struct TRawRow {
    int32_t I = 0;
    int64_t BI = 0;
    double D = 0;
    int64_t N = 0;
    struct {
        uint16_t Length = 0;
        char Data[200] = {};
    } S;
    int32_t TS[2] = {};
    short Null[Columns] = {};
};

// INSERT for one row (GroupRows 0), else EXECUTE BLOCK for GroupRows rows.
String RawSQL(int32_t GroupRows) {
    if (GroupRows == 0) return "INSERT INTO R (I, BI, D, N, S, TS) VALUES (?, ?, ?, ?, ?, ?)";
    static const char* const ArgTypes[Columns] = {
        "INTEGER",  "BIGINT", "DOUBLE PRECISION", "NUMERIC(18,4)", "VARCHAR(50) CHARACTER SET UTF8",
        "TIMESTAMP"};
    String Args, Body;
    for (int32_t K = 0; K < GroupRows * Columns; ++K) {
        const String P = "p" + std::to_string(K);
        Args += (K > 0 ? "," : "") + P + " " + ArgTypes[K % Columns] + " = ?";
        Body += (K % Columns == 0 ? "INSERT INTO R (I, BI, D, N, S, TS) VALUES (:" : ", :") + P +
                (K % Columns == Columns - 1 ? ");" : "");
    }
    return "EXECUTE BLOCK (" + Args + ") AS BEGIN " + Body + " END";
}

void FillRawRow(TRawRow& Row, int32_t K) {
    Row.I = K;
    Row.BI = int64_t{K} * 1000000007;
    Row.D = K * 0.5;
    Row.N = int64_t{K} * 12345;
    const String S = "row " + std::to_string(K) + " \xC3\xA9t\xC3\xA9";
    Row.S.Length = static_cast<uint16_t>(S.size());
    std::memcpy(Row.S.Data, S.data(), S.size());
    // 45000.0 + K / 86400 as a server time stamp: days since 1858-11-17, 1/10 000 s.
    Row.TS[0] = 45000 + 15018 + K / 86400;
    Row.TS[1] = K % 86400 * 10000;
}

// Points the described entries of a block of Rows rows at the rows' fields.
void BindRawRows(XSQLDA& Da, std::vector<TRawRow>& Rows) {
    for (size_t R = 0; R < Rows.size(); ++R) {
        TRawRow& Row = Rows[R];
        void* const Fields[Columns] = {&Row.I, &Row.BI, &Row.D, &Row.N, &Row.S, &Row.TS};
        for (int32_t C = 0; C < Columns; ++C) {
            XSQLVAR& Var = Da.sqlvar[R * Columns + static_cast<size_t>(C)];
            Var.sqldata = static_cast<ISC_SCHAR*>(Fields[C]);
            Var.sqlind = &Row.Null[C];
            Var.sqltype |= 1;
        }
    }
}

// Count rows through one statement prepared once, GroupRows rows per execution (0: the
// single-row INSERT); rolled back afterwards.
double RunRaw(const TTarget& Target, int32_t GroupRows, int32_t Count = Rows) {
    TGDS& GDS = BenchGDS();
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    RenewTable(Target.Connection, Target.User, Target.Password, TableSQL);
    isc_db_handle Db = AttachAs(Target.Connection, Target.User, Target.Password);
    isc_tr_handle Tr = 0;
    StartTransaction(Db, Tr);
    isc_stmt_handle Stmt = 0;
    const int32_t RowsPerCall = std::max(GroupRows, 1);
    std::vector<char> DaBytes(XSQLDA_LENGTH(RowsPerCall * Columns));
    auto& Da = *reinterpret_cast<XSQLDA*>(DaBytes.data());
    Da.version = SQLDA_VERSION1;
    Da.sqln = static_cast<ISC_SHORT>(RowsPerCall * Columns);
    std::vector<TRawRow> Message(static_cast<size_t>(RowsPerCall));
    const String SQL = RawSQL(GroupRows);
    const double Start = Target.Now();
    GDS.isc_dsql_alloc_statement2(Status, &Db, &Stmt);
    Check(Status);
    GDS.isc_dsql_prepare(Status, &Tr, &Stmt, 0, SQL.c_str(), 3, nullptr);
    Check(Status);
    GDS.isc_dsql_describe_bind(Status, &Stmt, 3, &Da);
    Check(Status);
    BindRawRows(Da, Message);
    if (Count % RowsPerCall != 0) throw std::logic_error("rows not a multiple of the group");
    for (int32_t K = 1; K <= Count;) {
        for (TRawRow& Row : Message)
            FillRawRow(Row, K++);
        GDS.isc_dsql_execute(Status, &Tr, &Stmt, 3, &Da);
        Check(Status);
    }
    const double Elapsed = Target.Now() - Start;
    GDS.isc_dsql_free_statement(Status, &Stmt, 2);
    GDS.isc_rollback_transaction(Status, &Tr);
    GDS.isc_detach_database(Status, &Db);
    return Elapsed;
}

// Interleaved rounds, the best time of each path, so that other load on the machine
// disturbs all alike.
void Ratios(benchmark::State& State, const TTarget* Target) {
    if (Target == nullptr) {
        State.SkipWithError("no test server login in the environment");
        return;
    }
    double Single = 1e9, Batch = 1e9, Loader = 1e9;
    for (auto _ : State) {
        Single = std::min(Single, RunSingle(*Target));
        Batch = std::min(Batch, RunBatch(*Target));
        Loader = std::min(Loader, RunLoader(*Target));
    }
    State.counters["SingleSeconds"] = Single;
    State.counters["BatchSeconds"] = Batch;
    State.counters["LoaderSeconds"] = Loader;
    State.counters["BatchOverSingle"] = Batch / Single;
    State.counters["LoaderOverBatch"] = Loader / Batch;
}

void BM_EmbeddedRatio(benchmark::State& State) {
    Ratios(State, &EmbeddedTarget());
}
BENCHMARK(BM_EmbeddedRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a fresh process meets: the first batch or the first run of single inserts, each in
// a process of its own (this program again, with ZEMFA_BATCH_COLD naming the path), before
// any memory of the process was used for them. The child prints its time as the line
// "cold-seconds <s>". Counter BatchColdOverSingle, the medians' ratio. Beside it the page
// faults per row, which the machine's speed at mapping fresh memory cannot blur:
// SingleColdFaultsPerRow of the single executions, BatchColdFaultsPerRow of ExecuteBatch
// (it holds one group at a time), BatchValuesFaultsPerRow of filling the library's
// parameter arrays before it (each value in the form of its kind), and
// BatchColdFaultsPerRowAll, the two together: what a batch costs over single rows.
constexpr const char* ColdVariable = "ZEMFA_BATCH_COLD";

void BM_EmbeddedColdRatio(benchmark::State& State) {
    std::vector<double> Single, Batch, SingleFaults, BatchFaults, ValueFaults;
    for (auto _ : State) {
        double Faults = 0, Values = 0;
        Single.push_back(bench::RunColdChild(ColdVariable, "single", &Faults));
        SingleFaults.push_back(Faults / Rows);
        Batch.push_back(bench::RunColdChild(ColdVariable, "batch", &Faults, &Values));
        BatchFaults.push_back(Faults / Rows);
        ValueFaults.push_back(Values / Rows);
    }
    State.counters["SingleColdSeconds"] = bench::Median(Single);
    State.counters["BatchColdSeconds"] = bench::Median(Batch);
    State.counters["BatchColdOverSingle"] = bench::Median(Batch) / bench::Median(Single);
    State.counters["SingleColdFaultsPerRow"] = bench::Median(SingleFaults);
    State.counters["BatchColdFaultsPerRow"] = bench::Median(BatchFaults);
    State.counters["BatchValuesFaultsPerRow"] = bench::Median(ValueFaults);
    std::vector<double> AllFaults(BatchFaults.size());
    for (size_t K = 0; K < AllFaults.size(); ++K)
        AllFaults[K] = BatchFaults[K] + ValueFaults[K];
    State.counters["BatchColdFaultsPerRowAll"] = bench::Median(AllFaults);
    State.counters["BatchColdFaultsAllOverSingle"] =
        bench::Median(AllFaults) / bench::Median(SingleFaults);
}
BENCHMARK(BM_EmbeddedColdRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

// The child's side: one run of the path it was started for.
void BM_ColdChild(benchmark::State& State) {
    const String Path = Env(ColdVariable);
    double Seconds = 0;
    long Faults = 0, ValueFaults = 0;
    for (auto _ : State)
        Seconds = Path == "batch" ? RunBatch(EmbeddedTarget(), &Faults, &ValueFaults)
                                  : RunSingle(EmbeddedTarget(), &Faults);
    std::printf("%s%.6f\n%s%ld\n%s%ld\n", bench::ColdPrefix, Seconds, bench::ColdFaultsPrefix,
                Faults, bench::ColdValueFaultsPrefix, ValueFaults);
}
const bool ColdChildRegistered = [] {
    if (std::getenv(ColdVariable) != nullptr)
        benchmark::RegisterBenchmark("BM_ColdChild", BM_ColdChild)->Iterations(1);
    return true;
}();

void BM_ServerRatio(benchmark::State& State) {
    Ratios(State, ServerTarget());
}
BENCHMARK(BM_ServerRatio)->Unit(benchmark::kMillisecond)->Iterations(2);

// The raw client's floor: what a group costs against single executions without the
// library's binding.
void Floor(benchmark::State& State, const TTarget* Target) {
    if (Target == nullptr) {
        State.SkipWithError("no test server login in the environment");
        return;
    }
    double Single = 1e9, Group = 1e9, OldGroup = 1e9;
    for (auto _ : State) {
        Single = std::min(Single, RunRaw(*Target, 0));
        Group = std::min(Group, RunRaw(*Target, FloorGroupRows));
        OldGroup = std::min(OldGroup, RunRaw(*Target, OldGroupRows));
    }
    State.counters["RawSingleSeconds"] = Single;
    State.counters["RawGroupSeconds"] = Group;
    State.counters["RawGroup250Seconds"] = OldGroup;
    State.counters["RawGroupOverSingle"] = Group / Single;
    State.counters["RawGroup250OverSingle"] = OldGroup / Single;
}

void BM_EmbeddedFloor(benchmark::State& State) {
    Floor(State, &EmbeddedTarget());
}
BENCHMARK(BM_EmbeddedFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ServerFloor(benchmark::State& State) {
    Floor(State, ServerTarget());
}
BENCHMARK(BM_ServerFloor)->Unit(benchmark::kMillisecond)->Iterations(2);

// ExecuteBatch of 10 000 rows over TCP against the raw client's EXECUTE BLOCK of 100 rows
// prepared once, in interleaved rounds; the medians' ratio. The batch's time includes
// filling the parameter arrays, which BatchValuesTcpSeconds shows apart.
void BM_ServerBatchOverRawExecuteBlock(benchmark::State& State) {
    const TTarget* Target = ServerTarget();
    if (Target == nullptr) {
        State.SkipWithError("no test server login in the environment");
        return;
    }
    std::vector<double> Batch, Values, Raw;
    for (auto _ : State) {
        double ValueSeconds = 0;
        Batch.push_back(RunBatch(*Target, nullptr, nullptr, TcpRows, &ValueSeconds));
        Values.push_back(ValueSeconds);
        Raw.push_back(RunRaw(*Target, TcpRawGroupRows, TcpRows));
    }
    State.counters["BatchTcpSeconds"] = bench::Median(Batch);
    State.counters["BatchValuesTcpSeconds"] = bench::Median(Values);
    State.counters["RawExecuteBlockTcpSeconds"] = bench::Median(Raw);
    State.counters["BatchOverRawExecuteBlockTcp"] = bench::Median(Batch) / bench::Median(Raw);
}
BENCHMARK(BM_ServerBatchOverRawExecuteBlock)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
