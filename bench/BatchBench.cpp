// 100 000 rows of a 6-column INSERT three ways in the same run: single prepared
// executions of TGDSCommand, one ExecuteBatch over parameter arrays, and the bulk
// loader with its default settings. On the embedded engine always; over TCP to the
// test server when ZEMFA_TEST_USER, ZEMFA_TEST_PASSWORD, ZEMFA_TEST_PORT and
// ZEMFA_TEST_DATA_DIR are set. Goals: BatchOverSingle at most 0.6 embedded and 0.25
// over TCP; LoaderOverBatch at most 1.0.
#include "BenchDatabase.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSLoader.h"
#include "clientapi/GDSTransaction.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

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

// A database on the test server, made with the raw client and dropped at exit.
class TServerBenchDatabase {
public:
    explicit TServerBenchDatabase(const TTarget& Target) : FTarget(Target) {
        TGDS& GDS = BenchGDS();
        ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
        isc_db_handle Db = 0;
        isc_tr_handle Tr = 0;
        const String Create = "CREATE DATABASE '" + Target.Connection + "' USER '" + Target.User +
                              "' PASSWORD '" + Target.Password + "' DEFAULT CHARACTER SET UTF8";
        GDS.isc_dsql_execute_immediate(Status, &Db, &Tr, 0, Create.c_str(), 3, nullptr);
        Check(Status);
        StartTransaction(Db, Tr);
        GDS.isc_dsql_execute_immediate(Status, &Db, &Tr, 0, TableSQL, 3, nullptr);
        Check(Status);
        GDS.isc_commit_transaction(Status, &Tr);
        Check(Status);
        FDb = Db;
    }
    ~TServerBenchDatabase() {
        ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
        BenchGDS().isc_drop_database(Status, &FDb);
    }
    TServerBenchDatabase(const TServerBenchDatabase&) = delete;
    TServerBenchDatabase& operator=(const TServerBenchDatabase&) = delete;

private:
    TTarget FTarget;
    isc_db_handle FDb = 0;
};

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
    static const TServerBenchDatabase Db(*Target);
    return &*Target;
}

// A connection and a transaction on the target for one round; rolled back at the end.
struct TSession {
    TGDSConnection Connection;
    TGDSTransaction Transaction;

    explicit TSession(const TTarget& Target) {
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

// One prepared statement executed once per row.
double RunSingle(const TTarget& Target) {
    TSession Session(Target);
    auto Command = Session.NewInsert();
    Command->Prepare();
    const double Start = Target.Now();
    for (int32_t K = 1; K <= Rows; ++K) {
        for (int32_t C = 0; C < Columns; ++C)
            Command->Params()[C]->SetValue(Value(C, K));
        Command->Execute();
    }
    const double Elapsed = Target.Now() - Start;
    Command->Close();
    return Elapsed;
}

// The same rows in parameter arrays, run by one ExecuteBatch.
double RunBatch(const TTarget& Target) {
    TSession Session(Target);
    auto Command = Session.NewInsert();
    const double Start = Target.Now();
    for (int32_t C = 0; C < Columns; ++C) {
        TParamDesc& Param = *Command->Params()[C];
        Param.SetArraySize(Rows);
        for (int32_t K = 1; K <= Rows; ++K)
            Param.SetItemValue(K - 1, Value(C, K));
    }
    Command->ExecuteBatch(Rows, 0);
    const double Elapsed = Target.Now() - Start;
    if (Command->GetRowsAffectedCount() != Rows) throw std::runtime_error("rows lost in the batch");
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

void BM_ServerRatio(benchmark::State& State) {
    Ratios(State, ServerTarget());
}
BENCHMARK(BM_ServerRatio)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
