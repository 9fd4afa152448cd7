// 1 000 000 rows of (INTEGER, BIGINT, DOUBLE PRECISION, NUMERIC(18,4), VARCHAR(50) UTF8,
// TIMESTAMP) read through TGDSRecordSet, every value and its null flag, and through the
// client API called directly (the same entry points, one hand-built XSQLDA), in the same
// run on an embedded database (ZEMFA_BENCH_SERVER=1: on the test server over TCP); prints
// the ratio of each way of reading. The record set runs forward only, so it holds one
// block of FetchRows records however many rows pass.
#include "BenchDatabase.h"
#include "FetchTable.h"
#include "RawFetchRow.h"
#include "client/GDSList.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexDateTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace zemfa;
using namespace zemfa::bench;

constexpr const char* SelectSQL = FetchSelectSQL;
constexpr const char* TableSQL = FetchTableSQL;

int32_t Rows() {
    return FetchRows();
}

const String& FillSQL() {
    return FetchFillSQL();
}

String Env(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value != nullptr ? String(Value) : String();
}

// Where the rows are read from: the embedded database (processor time of the calling
// thread, where the engine works), or with ZEMFA_BENCH_SERVER=1 a database on the test
// server over TCP (the wall clock: the server works in its own process).
struct TTarget {
    String Path;
    String User = "SYSDBA";
    String Password;
    bool Server = false;

    double Now() const {
        if (!Server) return ThreadSeconds();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // A raw attachment with the UTF8 character set; the caller detaches it.
    isc_db_handle Attach() const { return AttachAs(Path, User, Password); }
};

const TTarget& Target() {
    static const TTarget Result = [] {
        TTarget T;
        if (Env("ZEMFA_BENCH_SERVER") != "1") {
            static const TBenchDatabase Db("fetch.fdb", {TableSQL, FillSQL().c_str()});
            T.Path = Db.Path();
            return T;
        }
        const auto Login = ServerLogin("fetchbench");
        if (!Login) throw std::runtime_error("ZEMFA_BENCH_SERVER needs the test server's login");
        T.Path = Login->Connection;
        T.User = Login->User;
        T.Password = Login->Password;
        T.Server = true;
        static const TServerBenchDatabase Db(T.Path, T.User, T.Password,
                                             {TableSQL, FillSQL().c_str()});
        return T;
    }();
    return Result;
}

using TSums = TFetchSums<double>;

// The timed part of the raw path: the prepare, as the record set's Open prepares too,
// the execute and the fetch; a function of its own, so that a callgrind run can collect
// it alone (--toggle-collect='*FetchRaw*').
[[gnu::noinline]] void FetchRaw(isc_tr_handle& Tr, isc_stmt_handle& Stmt, TRawFetchRow& Row,
                                TSums& Sums) {
    TGDS& GDS = BenchGDS();
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    GDS.isc_dsql_prepare(Status, &Tr, &Stmt, 0, SelectSQL, 3, &Row.Sqlda());
    Check(Status);
    Row.Bind();
    GDS.isc_dsql_execute(Status, &Tr, &Stmt, 3, nullptr);
    Check(Status);
    ISC_STATUS Result;
    while ((Result = GDS.isc_dsql_fetch(Status, &Stmt, 3, &Row.Sqlda())) == 0)
        Row.AddTo(Sums, [](int64_t Scaled) { return static_cast<double>(Scaled) / 10000; });
    if (Result != 100) Check(Status);
}

// The raw path reads every value and its null flag and turns each into what the
// library's path hands the caller (a scaled value as a number, a time stamp as days).
double RunRaw(TSums& Sums) {
    TRawStatement Raw(Target().Attach());
    TRawFetchRow Row;
    const double Start = Target().Now();
    FetchRaw(Raw.Tr, Raw.Stmt, Row, Sums);
    return Target().Now() - Start;
}

template <class T> T Read(const void* Slot) {
    T Value;
    std::memcpy(&Value, Slot, sizeof(T));
    return Value;
}

// How the record set is read: the tuned settings with typed slot reads, the default
// settings (text in the string heap, NUMERIC as double), the default settings with
// text as UTF-16, or one Variant per field as the datasets read it.
enum TPath { pTuned, pDefault, pUnicode, pVariant };

void SumTyped(TGDSRecordSet& Rs, TFieldDesc* const* F, const void* Rec, TSums& Sums) {
    for (int V = 0; V < 6; ++V)
        Sums.Nulls += Rs.GetNull(*F[V], Rec);
    Sums.I += Read<int32_t>(Rs.GetFieldSlot(*F[0], Rec));
    Sums.BI += Read<int64_t>(Rs.GetFieldSlot(*F[1], Rec));
    Sums.D += Read<double>(Rs.GetFieldSlot(*F[2], Rec));
    // NUMERIC(18,4) as BCD is a Currency, the integer scaled by 10 000; else a double.
    if (F[3]->GetDataType() == dtBCD)
        Sums.N += static_cast<double>(Read<int64_t>(Rs.GetFieldSlot(*F[3], Rec))) / 10000;
    else
        Sums.N += Read<double>(Rs.GetFieldSlot(*F[3], Rec));
    const void* Slot = Rs.GetFieldSlot(*F[4], Rec);
    const auto* Text = static_cast<const uint8_t*>(Rs.GetFlatBuffers() ? Slot : ReadSlotPtr(Slot));
    const bool Wide = F[4]->GetDataType() == dtWideString;
    Sums.S += Rs.GetValueLen(*F[4], Rec) + (Wide ? Read<uint16_t>(Text) : Text[0]);
    Sums.TS += Read<double>(Rs.GetFieldSlot(*F[5], Rec));
}

void SumVariants(TGDSRecordSet& Rs, TFieldDesc* const* F, const void* Rec, TSums& Sums) {
    Variant V[6];
    for (int K = 0; K < 6; ++K) {
        V[K] = Rs.GetFieldValue(*F[K], Rec);
        Sums.Nulls += V[K].IsNull();
    }
    Sums.I += V[0].AsInteger();
    Sums.BI += V[1].AsInt64();
    Sums.D += V[2].AsDouble();
    Sums.N += V[3].AsDouble();
    const String Text = V[4].AsString();
    Sums.S += int64_t(Text.size()) + static_cast<uint8_t>(Text[0]);
    Sums.TS += V[5].AsDouble();
}

// The timed part of the record set's path (--toggle-collect='*FetchRecordSet*');
// MaxBlocks receives the most blocks it held at once.
[[gnu::noinline]] void FetchRecordSet(TGDSRecordSet& RecordSet, TPath Path, TSums& Sums,
                                      int32_t& MaxBlocks) {
    MaxBlocks = 0;
    RecordSet.Open();
    TFieldDesc* F[6];
    for (int V = 0; V < 6; ++V)
        F[V] = &RecordSet.Fields()[V];
    while (RecordSet.GetNextRecord(nullptr)) {
        const void* Rec = RecordSet.GetCurrentRecord();
        if (Path == pVariant)
            SumVariants(RecordSet, F, Rec, Sums);
        else
            SumTyped(RecordSet, F, Rec, Sums);
        MaxBlocks = std::max(MaxBlocks, RecordSet.BlockCount());
    }
}

// The record set, forward only; MaxBlocks receives the most blocks it held at once.
double RunRecordSet(TSums& Sums, TPath Path, int32_t& MaxBlocks) {
    TGDSConnection Connection;
    Connection.SetUsername(Target().User);
    Connection.SetPassword(Target().Password);
    Connection.SetDatabase(Target().Path);
    Connection.SetCharset("UTF8");
    Connection.SetUseUnicode(Path == pUnicode);
    Connection.Connect("");
    TGDSTransaction Transaction;
    Transaction.AddConnection(&Connection);
    Transaction.StartTransaction();
    TGDSRecordSet RecordSet;
    RecordSet.SetConnection(&Connection);
    RecordSet.SetTransaction(&Transaction);
    RecordSet.SetSQL(SelectSQL);
    RecordSet.SetUniDirectional(true);
    if (Path == pTuned) {
        // Text of 50 characters stays in the record.
        RecordSet.SetFlatBuffers(true);
        RecordSet.GetGDSCommand()->SetEnableBCD(true);
    }

    const double Start = Target().Now();
    FetchRecordSet(RecordSet, Path, Sums, MaxBlocks);
    const double Elapsed = Target().Now() - Start;
    RecordSet.Close();
    Transaction.Rollback();
    Connection.Disconnect();
    return Elapsed;
}

void BM_RawFetch(benchmark::State& State) {
    TSums Sums;
    for (auto _ : State)
        State.SetIterationTime(RunRaw(Sums));
    benchmark::DoNotOptimize(Sums);
    State.SetItemsProcessed(State.iterations() * Rows());
}
BENCHMARK(BM_RawFetch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RecordSetFetch(benchmark::State& State) {
    TSums Sums;
    int32_t MaxBlocks = 0;
    for (auto _ : State)
        State.SetIterationTime(RunRecordSet(Sums, TPath(State.range(0)), MaxBlocks));
    benchmark::DoNotOptimize(Sums);
    State.counters["MaxBlocks"] = MaxBlocks;
    State.SetItemsProcessed(State.iterations() * Rows());
}
BENCHMARK(BM_RecordSetFetch)
    ->ArgName("path")
    ->DenseRange(pTuned, pVariant)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The ratios from interleaved rounds, the best time of each, so that other load on the
// machine disturbs all alike. Goals: RecordSetOverRaw at most 1.03, the default,
// UTF-16 and Variant paths at most 1.05, 1.05 and 1.08; MaxBlocks 1.
void BM_Ratio(benchmark::State& State) {
    static const char* const Names[] = {"RecordSetOverRaw", "RecordSetDefaultOverRaw",
                                        "RecordSetUnicodeOverRaw", "RecordSetVariantOverRaw"};
    double Raw = 1e9, Best[4] = {1e9, 1e9, 1e9, 1e9};
    TSums RawSums, Sums[4];
    int32_t MaxBlocks = 0, Blocks = 0;
    for (auto _ : State) {
        Raw = std::min(Raw, RunRaw(RawSums));
        for (int P = pTuned; P <= pVariant; ++P) {
            Best[P] = std::min(Best[P], RunRecordSet(Sums[P], TPath(P), Blocks));
            MaxBlocks = std::max(MaxBlocks, Blocks);
        }
    }
    for (const TSums& S : Sums)
        if (S.I != RawSums.I || S.BI != RawSums.BI || S.Nulls != RawSums.Nulls)
            State.SkipWithError("the paths read different values");
    State.counters["RawSeconds"] = Raw;
    for (int P = pTuned; P <= pVariant; ++P)
        State.counters[Names[P]] = Best[P] / Raw;
    State.counters["MaxBlocks"] = MaxBlocks;
}
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
