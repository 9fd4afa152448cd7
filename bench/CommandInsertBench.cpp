// 100 000 single-row prepared INSERTs of a 6-column row in one transaction, through
// TGDSCommand and through the client API called directly (the same entry points, the
// described XSQLDA), in the same run on an embedded database; prints the ratios.
#include "BenchDatabase.h"
#include "client/GDSList.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "rtl/DateUtils.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using namespace zemfa;
using namespace zemfa::bench;

constexpr int32_t Rows = 100000;
constexpr const char* InsertSQL = "INSERT INTO R (I, BI, D, N, S, TS) VALUES (?, ?, ?, ?, ?, ?)";

const TBenchDatabase& Database() {
    static const TBenchDatabase Db(
        "insert.fdb", {"CREATE TABLE R (I INTEGER, BI BIGINT, D DOUBLE PRECISION, N NUMERIC(18,4), "
                       "S VARCHAR(50) CHARACTER SET UTF8, TS TIMESTAMP)"});
    return Db;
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

// The client API directly: one prepared statement, one XSQLDA, values written in place.
double RunRaw() {
    TGDS& GDS = Database().GDS();
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    isc_db_handle Db = Database().Attach();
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
    int32_t I = 0;
    int64_t BI = 0, N = 0;
    double D = 0;
    char S[2 + 200];
    ISC_TIMESTAMP TS{};
    short Ind[6] = {};
    void* Data[6] = {&I, &BI, &D, &N, S, &TS};
    for (int V = 0; V < 6; ++V) {
        Da->sqlvar[V].sqldata = static_cast<char*>(Data[V]);
        Da->sqlvar[V].sqlind = &Ind[V];
    }
    if ((Da->sqlvar[4].sqltype & ~1) != SQL_VARYING || Da->sqlvar[4].sqllen > 200)
        throw std::runtime_error("unexpected description of the text parameter");

    const double Start = ThreadSeconds();
    for (int32_t K = 1; K <= Rows; ++K) {
        const TRow Row = MakeRow(K);
        I = Row.I;
        BI = Row.BI;
        D = Row.D;
        N = Row.N;
        const auto Len = static_cast<uint16_t>(Row.S.size());
        std::memcpy(S, &Len, 2);
        std::memcpy(S + 2, Row.S.data(), Len);
        const TTimeStamp Stamp = DateTimeToTimeStamp(Row.TS);
        TS.timestamp_date = Stamp.Date - 678576;
        TS.timestamp_time = static_cast<ISC_TIME>(Stamp.Time) * 10;
        if (GDS.isc_dsql_execute(Status, &Tr, &Stmt, 3, Da) != 0) Check(Status);
    }
    const double Elapsed = ThreadSeconds() - Start;

    GDS.isc_dsql_free_statement(Status, &Stmt, DSQL_drop);
    GDS.isc_rollback_transaction(Status, &Tr);
    GDS.isc_detach_database(Status, &Db);
    return Elapsed;
}

// The same through the client-API command with typed parameters, text in 8-bit mode
// (the default) or as UTF-16.
double RunCommand(bool UseUnicode) {
    TGDSConnection Connection;
    Connection.SetUsername("SYSDBA");
    Connection.SetDatabase(Database().Path());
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
    for (int V = 0; V < 6; ++V) {
        P[V] = Command.AddParam();
        P[V]->SetParamType(pdInput);
        P[V]->SetDataType(Types[V]);
    }
    P[4]->SetSize(50);
    Command.Prepare();

    const double Start = ThreadSeconds();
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
    const double Elapsed = ThreadSeconds() - Start;

    Command.Close();
    Transaction.Rollback();
    Connection.Disconnect();
    return Elapsed;
}

void BM_RawInsert(benchmark::State& State) {
    for (auto _ : State)
        State.SetIterationTime(RunRaw());
    State.SetItemsProcessed(State.iterations() * Rows);
}
BENCHMARK(BM_RawInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CommandInsert(benchmark::State& State) {
    for (auto _ : State)
        State.SetIterationTime(RunCommand(State.range(0) != 0));
    State.SetItemsProcessed(State.iterations() * Rows);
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
    TGDSConnection Connection;
    Connection.SetUsername("SYSDBA");
    Connection.SetDatabase(Database().Path());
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
// machine disturbs all alike. Goal: CommandOverRaw (8-bit text) at most 1.03.
void BM_Ratio(benchmark::State& State) {
    double Raw = 1e9, Cmd = 1e9, Wide = 1e9;
    for (auto _ : State) {
        Raw = std::min(Raw, RunRaw());
        Cmd = std::min(Cmd, RunCommand(false));
        Wide = std::min(Wide, RunCommand(true));
    }
    State.counters["RawSeconds"] = Raw;
    State.counters["CommandSeconds"] = Cmd;
    State.counters["CommandOverRaw"] = Cmd / Raw;
    State.counters["CommandUnicodeOverRaw"] = Wide / Raw;
}
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
