// Single-row prepared INSERTs of a 6-column row in one transaction, through TGDSCommand
// and through the client API called directly (the same entry points, the described
// XSQLDA), in the same run: 100 000 rows on an embedded database, and 10 000 over TCP to
// the test server when its login is in the environment (ZEMFA_TEST_USER, _PASSWORD,
// _PORT, _DATA_DIR, optional _HOST); prints the ratios. BENCH_ROWS overrides the
// embedded count (a callgrind run needs fewer).
#include "BenchDatabase.h"
#include "client/GDSList.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "rtl/DateUtils.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using namespace zemfa;
using namespace zemfa::bench;

constexpr const char* TableSQL = "CREATE TABLE R (I INTEGER, BI BIGINT, D DOUBLE PRECISION, "
                                 "N NUMERIC(18,4), S VARCHAR(50) CHARACTER SET UTF8, TS TIMESTAMP)";
constexpr const char* InsertSQL = "INSERT INTO R (I, BI, D, N, S, TS) VALUES (?, ?, ?, ?, ?, ?)";

String Env(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value != nullptr ? String(Value) : String();
}

// Where the rows go, how many, and the clock that measures them: the embedded engine
// works on the calling thread, so its processor time counts; over TCP the server works
// elsewhere and the wall clock counts.
struct TTarget {
    String Connection;
    String User = "SYSDBA";
    String Password;
    int32_t Rows = 100000;
    bool WallClock = false;

    double Now() const {
        if (!WallClock) return ThreadSeconds();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    isc_db_handle Attach() const { return AttachAs(Connection, User, Password); }
    // Before each run: an empty table.
    void RenewTable() const { bench::RenewTable(Connection, User, Password, TableSQL); }
};

const TTarget& EmbeddedTarget() {
    static const TBenchDatabase Db("insert.fdb", {TableSQL});
    static const TTarget Target = [] {
        TTarget Result;
        Result.Connection = Db.Path();
        const int32_t Rows = std::atoi(Env("BENCH_ROWS").c_str());
        if (Rows > 0) Result.Rows = Rows;
        return Result;
    }();
    return Target;
}

// The test server's target, or none when its login is not in the environment.
const TTarget* ServerTarget() {
    static const std::optional<TTarget> Target = []() -> std::optional<TTarget> {
        const auto Login = ServerLogin("insertbench");
        if (!Login) return std::nullopt;
        TTarget Result;
        Result.Connection = Login->Connection;
        Result.User = Login->User;
        Result.Password = Login->Password;
        Result.Rows = 10000;
        Result.WallClock = true;
        return Result;
    }();
    if (!Target) return nullptr;
    static const TServerBenchDatabase Db(Target->Connection, Target->User, Target->Password,
                                         {TableSQL});
    return &*Target;
}

// The values of row K, made the same way for both paths.
struct TRow {
    int32_t I;
    int64_t BI;
    double D;
    int64_t N; // NUMERIC(18,4) as its scaled integer
    String S;
    TDateTime TS;
};

TRow MakeRow(int32_t K) {
    return TRow{K,
                int64_t{K} * 1000000007,
                K * 0.5,
                int64_t{K} * 12345,
                "row " + std::to_string(K) + " \xC3\xA9t\xC3\xA9",
                45000.0 + K / 86400.0};
}

// The bound variables of the raw path.
struct TRawRow {
    int32_t I = 0;
    int64_t BI = 0;
    double D = 0;
    int64_t N = 0;
    char S[2 + 200];
    ISC_TIMESTAMP TS{};
};

// The timed loop of the raw path; a function of its own, so that a callgrind run can
// collect it alone (--toggle-collect='*InsertRaw*').
[[gnu::noinline]] void InsertRaw(int32_t Rows, isc_tr_handle& Tr, isc_stmt_handle& Stmt, XSQLDA* Da,
                                 TRawRow& V) {
    TGDS& GDS = BenchGDS();
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    for (int32_t K = 1; K <= Rows; ++K) {
        const TRow Row = MakeRow(K);
        V.I = Row.I;
        V.BI = Row.BI;
        V.D = Row.D;
        V.N = Row.N;
        const auto Len = static_cast<uint16_t>(Row.S.size());
        std::memcpy(V.S, &Len, 2);
        std::memcpy(V.S + 2, Row.S.data(), Len);
        const TTimeStamp Stamp = DateTimeToTimeStamp(Row.TS);
        V.TS.timestamp_date = Stamp.Date - 678576;
        V.TS.timestamp_time = static_cast<ISC_TIME>(Stamp.Time) * 10;
        if (GDS.isc_dsql_execute(Status, &Tr, &Stmt, 3, Da) != 0) Check(Status);
    }
}

// The client API directly: one prepared statement, one XSQLDA, values written in place.
double RunRaw(const TTarget& Target) {
    TGDS& GDS = BenchGDS();
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    Target.RenewTable();
    isc_db_handle Db = Target.Attach();
    isc_tr_handle Tr = 0;
    StartTransaction(Db, Tr);
    isc_stmt_handle Stmt = 0;
    GDS.isc_dsql_alloc_statement2(Status, &Db, &Stmt);
    GDS.isc_dsql_prepare(Status, &Tr, &Stmt, 0, InsertSQL, 3, nullptr);
    Check(Status);

    // Bound as a plain raw program binds: in the shapes the server describes.
    std::vector<char> Block(XSQLDA_LENGTH(6));
    auto* Da = reinterpret_cast<XSQLDA*>(Block.data());
    Da->version = SQLDA_VERSION1;
    Da->sqln = 6;
    GDS.isc_dsql_describe_bind(Status, &Stmt, 1, Da);
    Check(Status);
    TRawRow V;
    short Ind[6] = {};
    void* Data[6] = {&V.I, &V.BI, &V.D, &V.N, V.S, &V.TS};
    for (int K = 0; K < 6; ++K) {
        Da->sqlvar[K].sqldata = static_cast<char*>(Data[K]);
        Da->sqlvar[K].sqlind = &Ind[K];
    }
    if ((Da->sqlvar[4].sqltype & ~1) != SQL_VARYING || Da->sqlvar[4].sqllen > 200)
        throw std::runtime_error("unexpected description of the text parameter");

    const double Start = Target.Now();
    InsertRaw(Target.Rows, Tr, Stmt, Da, V);
    const double Elapsed = Target.Now() - Start;

    GDS.isc_dsql_free_statement(Status, &Stmt, DSQL_drop);
    GDS.isc_rollback_transaction(Status, &Tr);
    GDS.isc_detach_database(Status, &Db);
    return Elapsed;
}

// The timed loop of the command path (--toggle-collect='*InsertCommand*').
[[gnu::noinline]] void InsertCommand(int32_t Rows, TGDSCommand& Command, TParamDesc* const* P) {
    for (int32_t K = 1; K <= Rows; ++K) {
        TRow Row = MakeRow(K);
        P[0]->SetValue(Variant(Row.I));
        P[1]->SetValue(Variant(Row.BI));
        P[2]->SetValue(Variant(Row.D));
        P[3]->SetValue(Variant(Currency::FromRaw(Row.N)));
        P[4]->SetValue(Variant(std::move(Row.S)));
        P[5]->SetValue(VarFromDateTime(Row.TS));
        Command.Execute();
    }
}

// The same through the client-API command with typed parameters, text in 8-bit mode
// (the default) or as UTF-16.
double RunCommand(const TTarget& Target, bool UseUnicode) {
    Target.RenewTable();
    TGDSConnection Connection;
    Connection.SetUsername(Target.User);
    Connection.SetPassword(Target.Password);
    Connection.SetDatabase(Target.Connection);
    Connection.SetCharset("UTF8");
    Connection.SetUseUnicode(UseUnicode);
    Connection.Connect("");
    TGDSTransaction Transaction;
    Transaction.AddConnection(&Connection);
    Transaction.StartTransaction();
    TGDSCommand Command;
    Command.SetConnection(&Connection);
    Command.SetTransaction(&Transaction);
    Command.SetScanParams(false);
    Command.SetSQL(InsertSQL);
    const uint16_t Types[6] = {dtInt32, dtInt64, dtFloat, dtBCD, dtString, dtDateTime};
    TParamDesc* P[6];
    for (int K = 0; K < 6; ++K) {
        P[K] = Command.AddParam();
        P[K]->SetParamType(pdInput);
        P[K]->SetDataType(Types[K]);
    }
    P[4]->SetSize(50);
    Command.Prepare();

    const double Start = Target.Now();
    InsertCommand(Target.Rows, Command, P);
    const double Elapsed = Target.Now() - Start;

    Command.Close();
    Transaction.Rollback();
    Connection.Disconnect();
    return Elapsed;
}

void BM_RawInsert(benchmark::State& State) {
    for (auto _ : State)
        State.SetIterationTime(RunRaw(EmbeddedTarget()));
    State.SetItemsProcessed(State.iterations() * EmbeddedTarget().Rows);
}
BENCHMARK(BM_RawInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CommandInsert(benchmark::State& State) {
    for (auto _ : State)
        State.SetIterationTime(RunCommand(EmbeddedTarget(), State.range(0) != 0));
    State.SetItemsProcessed(State.iterations() * EmbeddedTarget().Rows);
}
BENCHMARK(BM_CommandInsert)
    ->ArgName("unicode")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The command's own share per row, without the server call: setting the six values
// (argument 0), and setting and binding them (argument 1).
void BM_BindOnly(benchmark::State& State) {
    const TTarget& Target = EmbeddedTarget();
    TGDSConnection Connection;
    Connection.SetUsername(Target.User);
    Connection.SetDatabase(Target.Connection);
    Connection.SetCharset("UTF8");
    Connection.SetUseUnicode(true);
    Connection.Connect("");
    TGDSTransaction Transaction;
    Transaction.AddConnection(&Connection);
    Transaction.StartTransaction();
    TGDSCommand Command;
    Command.SetConnection(&Connection);
    Command.SetTransaction(&Transaction);
    Command.SetScanParams(false);
    Command.SetSQL(InsertSQL);
    const uint16_t Types[6] = {dtInt32, dtInt64, dtFloat, dtBCD, dtString, dtDateTime};
    TParamDesc* P[6];
    for (int V = 0; V < 6; ++V) {
        P[V] = Command.AddParam();
        P[V]->SetParamType(pdInput);
        P[V]->SetDataType(Types[V]);
    }
    P[4]->SetSize(50);
    Command.Prepare();
    int32_t K = 0;
    for (auto _ : State) {
        TRow Row = MakeRow(++K);
        P[0]->SetValue(Variant(Row.I));
        P[1]->SetValue(Variant(Row.BI));
        P[2]->SetValue(Variant(Row.D));
        P[3]->SetValue(Variant(Currency::FromRaw(Row.N)));
        P[4]->SetValue(Variant(std::move(Row.S)));
        P[5]->SetValue(VarFromDateTime(Row.TS));
        if (State.range(0) != 0) Command.BindParams();
    }
    Command.Close();
    Transaction.Rollback();
    Connection.Disconnect();
}
BENCHMARK(BM_BindOnly)->Arg(0)->Arg(1);

// Making the row's values alone, the part both paths share.
void BM_MakeRowOnly(benchmark::State& State) {
    int32_t K = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(MakeRow(++K));
}
BENCHMARK(BM_MakeRowOnly);

// The ratios from interleaved rounds, the best time of each, so that other load on the
// machine disturbs all alike. Goal on the embedded engine: CommandOverRaw (8-bit text)
// at most 1.03.
void Ratios(benchmark::State& State, const TTarget* Target) {
    if (Target == nullptr) {
        State.SkipWithError("no test server login in the environment");
        return;
    }
    double Raw = 1e9, Cmd = 1e9, Wide = 1e9;
    for (auto _ : State) {
        Raw = std::min(Raw, RunRaw(*Target));
        Cmd = std::min(Cmd, RunCommand(*Target, false));
        Wide = std::min(Wide, RunCommand(*Target, true));
    }
    State.counters["Rows"] = Target->Rows;
    State.counters["RawSeconds"] = Raw;
    State.counters["CommandSeconds"] = Cmd;
    State.counters["CommandUnicodeSeconds"] = Wide;
    State.counters["CommandOverRaw"] = Cmd / Raw;
    State.counters["CommandUnicodeOverRaw"] = Wide / Raw;
}

void BM_Ratio(benchmark::State& State) {
    Ratios(State, &EmbeddedTarget());
}
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ServerRatio(benchmark::State& State) {
    Ratios(State, ServerTarget());
}
BENCHMARK(BM_ServerRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
