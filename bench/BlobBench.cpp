// Writing and reading a 64 MB blob through TJexBlob, cached (the default) and direct,
// against the raw client API with the same segment size, on an embedded database in a
// temporary folder (processor time of the calling thread, where the engine works), or
// with ZEMFA_BENCH_SERVER=1 on the test server over TCP (the wall clock); every path
// times the whole user operation, from the caller's buffer to the server and back into
// the caller's buffer.
//
// Goals, each a counter: BlobCachedWriteOverFloor and BlobCachedReadOverFloor at most
// 1.05, the cached paths over their floors (the raw path and one copy of the value, which
// no cached path can do without; BlobCachedWriteOverRaw and BlobCachedReadOverRaw are
// measured, no goal: the copy's share varies with the machine's memory);
// BlobDirectWriteOverRaw and BlobDirectReadOverRaw as the raw client (1.0);
// BlobCachedColdFaultsOverRaw and BlobCachedWriteColdFaultsOverRaw at most 1.1. The cold
// times (BlobCachedWriteColdOverRaw, BlobCachedReadColdOverRaw) are measured, no goal:
// the time of fresh memory varies many times over between runs of the same machine.
#include "BenchDatabase.h"
#include "ColdChild.h"
#include "client/GDSList.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexClasses.h"
#include "framework/Blob.h"
#include "framework/SharedRef.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace zemfa;

constexpr size_t BlobBytes = 64u << 20;

// The test server's login when ZEMFA_BENCH_SERVER=1, else none: the embedded engine.
const std::optional<bench::TServerLogin>& Server() {
    static const std::optional<bench::TServerLogin> Login =
        []() -> std::optional<bench::TServerLogin> {
        const char* Asked = std::getenv("ZEMFA_BENCH_SERVER");
        if (Asked == nullptr || std::string(Asked) != "1") return std::nullopt;
        auto Found = bench::ServerLogin("blobbench");
        if (!Found) throw std::runtime_error("ZEMFA_BENCH_SERVER needs the test server's login");
        return Found;
    }();
    return Login;
}

double Now() {
    if (!Server()) return bench::ThreadSeconds();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One database with a table holding the stored blob; dropped at exit.
class TBenchDatabase {
public:
    TBenchDatabase() {
        if (Server()) {
            FPath = Server()->Connection;
            FUser = Server()->User;
            FPassword = Server()->Password;
        } else {
            char Template[] = "/tmp/zemfa-blobbench-XXXXXX";
            if (mkdtemp(Template) == nullptr)
                throw std::runtime_error("cannot create a temp folder");
            FDir = Template;
            FPath = FDir + "/bench.fdb";
        }
        CreateDatabase();
        Conn = std::make_unique<TGDSConnection>();
        Conn->SetUsername(FUser);
        Conn->SetPassword(FPassword);
        Conn->SetDatabase(FPath);
        Conn->SetCharset("UTF8");
        Conn->Connect("");
        Tr = std::make_unique<TGDSTransaction>();
        Tr->AddConnection(Conn.get());
        Tr->StartTransaction();
        Tr->ExecuteImmediate("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, B BLOB)");
        Restart();
        Data.resize(BlobBytes);
        for (size_t I = 0; I < Data.size(); ++I)
            Data[I] = static_cast<char>((I * 31 + I / 4093) & 0xFF);
        auto Probe = MakeSharedObject<TJexBlob>(nullptr, nullptr);
        SegmentSize = static_cast<unsigned short>(Probe->GetPieceSize());
        StoredId = StoreBlob();
        Restart();
        // Writes and rollbacks grow the database and its free-page lists: the first runs
        // would otherwise meet a younger database than the later ones.
        for (int Round = 0; Round < 6; ++Round) {
            RawWrite(Data.data(), Data.size());
            Tr->Rollback();
            Tr->StartTransaction();
        }
    }
    ~TBenchDatabase() {
        try {
            if (Tr->GetInTransaction()) Tr->Rollback();
            Tr.reset();
            isc_db_handle Handle = Conn->GetDatabaseHandle();
            Conn->SetDatabaseHandle(0);
            Conn.reset();
            ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
            GDSList.GetGDS(String())->isc_drop_database(Status, &Handle);
        } catch (...) { // the folder goes anyway
        }
        std::error_code Ignored;
        if (!FDir.empty()) std::filesystem::remove_all(FDir, Ignored);
    }

    void Restart() {
        Tr->Commit();
        Tr->StartTransaction();
    }
    TGDS& GDS() { return *Conn->GDS(); }
    void Check(ISC_STATUS Result) {
        if (Result == 0) return;
        std::memcpy(Conn->StatusVector(), Status, sizeof(Status));
        Conn->Check(Result);
    }

    ISC_QUAD RawWrite(const char* Bytes, size_t Size) {
        isc_db_handle Db = Conn->GetDatabaseHandle();
        isc_blob_handle Handle = 0;
        ISC_QUAD Id{};
        Check(GDS().isc_create_blob2(Status, &Db, Tr->TransactionHandleCell(), &Handle, &Id, 0,
                                     nullptr));
        for (size_t Done = 0; Done < Size;) {
            const size_t Len = std::min<size_t>(SegmentSize, Size - Done);
            Check(GDS().isc_put_segment(Status, &Handle, static_cast<unsigned short>(Len),
                                        Bytes + Done));
            Done += Len;
        }
        Check(GDS().isc_close_blob(Status, &Handle));
        return Id;
    }

    size_t RawRead(ISC_QUAD Id, char* Dest, size_t Size) {
        isc_db_handle Db = Conn->GetDatabaseHandle();
        isc_blob_handle Handle = 0;
        Check(GDS().isc_open_blob2(Status, &Db, Tr->TransactionHandleCell(), &Handle, &Id, 0,
                                   nullptr));
        size_t Done = 0;
        while (Done < Size) {
            unsigned short Len = 0;
            const auto Ask =
                static_cast<unsigned short>(std::min<size_t>(SegmentSize, Size - Done));
            const ISC_STATUS Result =
                GDS().isc_get_segment(Status, &Handle, &Len, Ask, Dest + Done);
            Done += Len;
            if (Result != 0 && Status[1] == isc_segstr_eof) break;
            if (Result != 0 && Status[1] != isc_segment) Check(Result);
        }
        Check(GDS().isc_close_blob(Status, &Handle));
        return Done;
    }

    std::unique_ptr<TGDSConnection> Conn;
    std::unique_ptr<TGDSTransaction> Tr;
    std::vector<char> Data;
    unsigned short SegmentSize = 0;
    ISC_QUAD StoredId{};
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};

private:
    void CreateDatabase() {
        TGDS& Lib = *GDSList.GetGDS(String());
        isc_db_handle Db = 0;
        isc_tr_handle Tr0 = 0;
        String SQL = "CREATE DATABASE " + QuotedStr(FPath) + " USER " + QuotedStr(FUser);
        if (!FPassword.empty()) SQL += " PASSWORD " + QuotedStr(FPassword);
        SQL += " PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";
        ISC_STATUS S[ISC_STATUS_LENGTH] = {};
        if (Lib.isc_dsql_execute_immediate(S, &Db, &Tr0, 0, SQL.c_str(), 3, nullptr) != 0)
            throw std::runtime_error("cannot create the bench database");
        Lib.isc_detach_database(S, &Db);
        bench::WriteWithoutSync(FPath, FUser, FPassword);
    }

    // Writes the data once and keeps it in the table, for the reads.
    ISC_QUAD StoreBlob() {
        ISC_QUAD Id = RawWrite(Data.data(), Data.size());
        isc_db_handle Db = Conn->GetDatabaseHandle();
        isc_stmt_handle Stmt = 0;
        Check(GDS().isc_dsql_alloc_statement2(Status, &Db, &Stmt));
        const char* SQL = "INSERT INTO T (ID, B) VALUES (1, ?) RETURNING B";
        Check(
            GDS().isc_dsql_prepare(Status, Tr->TransactionHandleCell(), &Stmt, 0, SQL, 3, nullptr));
        std::vector<char> InBuf(XSQLDA_LENGTH(1));
        std::vector<char> OutBuf(XSQLDA_LENGTH(1));
        short InInd = 0;
        short OutInd = 0;
        ISC_QUAD Stored{};
        auto Bind = [](std::vector<char>& Buffer, ISC_QUAD* Value, short* Ind) {
            auto* Da = reinterpret_cast<XSQLDA*>(Buffer.data());
            Da->version = SQLDA_VERSION1;
            Da->sqln = Da->sqld = 1;
            Da->sqlvar[0].sqltype = SQL_BLOB + 1;
            Da->sqlvar[0].sqllen = 8;
            Da->sqlvar[0].sqldata = reinterpret_cast<char*>(Value);
            Da->sqlvar[0].sqlind = Ind;
            return Da;
        };
        Check(GDS().isc_dsql_execute2(Status, Tr->TransactionHandleCell(), &Stmt, 3,
                                      Bind(InBuf, &Id, &InInd), Bind(OutBuf, &Stored, &OutInd)));
        Check(GDS().isc_dsql_free_statement(Status, &Stmt, DSQL_drop));
        return Stored;
    }

    std::string FDir;
    std::string FPath;
    std::string FUser = "SYSDBA";
    std::string FPassword;
};

// Made in main before the runs and dropped right after them, while the library list lives.
std::unique_ptr<TBenchDatabase> GDatabase;

TBenchDatabase& Db() {
    return *GDatabase;
}

int64_t IdOf(ISC_QUAD Quad) {
    int64_t Value;
    std::memcpy(&Value, &Quad, sizeof(Value));
    return Value;
}

// Each run times one whole user operation on the caller's 64 MB and returns its
// seconds; a write's temporary blob goes with its transaction, outside the timing.
using TRun = double (*)(TBenchDatabase&, std::vector<char>&);

void EndWrite(TBenchDatabase& B) {
    B.Tr->Rollback();
    B.Tr->StartTransaction();
}

double RawWrite(TBenchDatabase& B, std::vector<char>&) {
    const double Start = Now();
    benchmark::DoNotOptimize(B.RawWrite(B.Data.data(), B.Data.size()));
    const double Elapsed = Now() - Start;
    EndWrite(B);
    return Elapsed;
}

// The default road: the value handed to a cached blob, then written to the server.
double CachedWrite(TBenchDatabase& B, std::vector<char>&) {
    const double Start = Now();
    {
        auto Blob = MakeSharedObject<TJexBlob>(B.Conn.get(), B.Tr.get());
        Blob->Write(0, int64_t(B.Data.size()), B.Data.data());
        Blob->WriteBlob();
        benchmark::DoNotOptimize(Blob->GetID());
    }
    const double Elapsed = Now() - Start;
    EndWrite(B);
    return Elapsed;
}

// Straight to the server blob from the caller's buffer, segment-sized chunks.
double DirectWrite(TBenchDatabase& B, std::vector<char>&) {
    const double Start = Now();
    {
        auto Blob = MakeSharedObject<TJexBlob>(B.Conn.get(), B.Tr.get());
        Blob->SetCached(false);
        Blob->PrepareBlob();
        for (size_t Done = 0; Done < B.Data.size(); Done += B.SegmentSize)
            Blob->Write(int64_t(Done),
                        int64_t(std::min<size_t>(B.SegmentSize, B.Data.size() - Done)),
                        B.Data.data() + Done);
        Blob->CloseBlob();
        benchmark::DoNotOptimize(Blob->GetID());
    }
    const double Elapsed = Now() - Start;
    EndWrite(B);
    return Elapsed;
}

// Every read ends with the value in the caller's buffer.
double RawRead(TBenchDatabase& B, std::vector<char>& Out) {
    const double Start = Now();
    const size_t Got = B.RawRead(B.StoredId, Out.data(), Out.size());
    const double Elapsed = Now() - Start;
    if (Got != BlobBytes) throw std::runtime_error("short raw read");
    return Elapsed;
}

// The default road: the blob read whole into its cache, then copied out.
double CachedRead(TBenchDatabase& B, std::vector<char>& Out) {
    const double Start = Now();
    int64_t Got = 0;
    {
        auto Blob = MakeSharedObject<TJexBlob>(B.Conn.get(), B.Tr.get());
        Blob->SetID(IdOf(B.StoredId));
        Blob->ReadBlob();
        Got = Blob->Read(0, int64_t(Out.size()), Out.data());
    }
    const double Elapsed = Now() - Start;
    if (Got != int64_t(BlobBytes)) throw std::runtime_error("short cached read");
    return Elapsed;
}

// Not cached: read straight from the server into the caller's buffer.
double DirectRead(TBenchDatabase& B, std::vector<char>& Out) {
    const double Start = Now();
    int64_t Got = 0;
    {
        auto Blob = MakeSharedObject<TJexBlob>(B.Conn.get(), B.Tr.get());
        Blob->SetCached(false);
        Blob->SetID(IdOf(B.StoredId));
        Got = Blob->Read(0, int64_t(Out.size()), Out.data());
    }
    const double Elapsed = Now() - Start;
    if (Got != int64_t(BlobBytes)) throw std::runtime_error("short direct read");
    return Elapsed;
}

// The copy that a cached value adds to the raw path at the least: the value moved once
// between the caller's buffer and memory that is mapped already. A cached write copies
// the value into the blob, a cached read out of it; neither can do with less, as the
// blob keeps the value after the call.
double CopyOnly(TBenchDatabase& B, std::vector<char>& Out) {
    const double Start = Now();
    std::memcpy(Out.data(), B.Data.data(), Out.size());
    benchmark::ClobberMemory();
    return Now() - Start;
}

// An untimed read of the stored value before each timed run: whatever the last run left
// to the engine (the pages of a rolled-back value, a cold page cache) is done here, so
// that every run starts from the same state rather than the one after its predecessor.
void Settle(TBenchDatabase& B, std::vector<char>& Scratch) {
    B.RawRead(B.StoredId, Scratch.data(), Scratch.size());
}

struct TNamedRun {
    const char* Name;
    TRun Run;
};
const TNamedRun Runs[] = {
    {"RawWrite", RawWrite}, {"CachedWrite", CachedWrite}, {"DirectWrite", DirectWrite},
    {"RawRead", RawRead},   {"CachedRead", CachedRead},   {"DirectRead", DirectRead},
    {"Copy", CopyOnly}};
constexpr int RunCount = sizeof(Runs) / sizeof(Runs[0]);

void BM_Blob(benchmark::State& State) {
    const TNamedRun& R = Runs[State.range(0)];
    State.SetLabel(R.Name);
    std::vector<char> Out(BlobBytes);
    for (auto _ : State) {
        Settle(Db(), Out);
        State.SetIterationTime(R.Run(Db(), Out));
    }
    if (R.Run == RawRead || R.Run == CachedRead || R.Run == DirectRead)
        if (Out != Db().Data) State.SkipWithError("the data read differs");
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BlobBytes));
}
BENCHMARK(BM_Blob)
    ->DenseRange(0, RunCount - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The ratios from interleaved rounds, the best time of each, so that the database's
// growth and other load on the machine meet all paths alike. The floors are the raw
// path plus one copy of the value (CopyOnly): what no cached path can go below.
void BM_Ratio(benchmark::State& State) {
    double Best[RunCount];
    std::fill(std::begin(Best), std::end(Best), 1e9);
    std::vector<char> Out(BlobBytes);
    for (auto _ : State)
        for (int K = 0; K < RunCount; ++K) {
            Settle(Db(), Out);
            Best[K] = std::min(Best[K], Runs[K].Run(Db(), Out));
        }
    State.counters["BlobCachedWriteOverRaw"] = Best[1] / Best[0];
    State.counters["BlobDirectWriteOverRaw"] = Best[2] / Best[0];
    State.counters["BlobCachedReadOverRaw"] = Best[4] / Best[3];
    State.counters["BlobDirectReadOverRaw"] = Best[5] / Best[3];
    State.counters["BlobCachedWriteFloor"] = (Best[0] + Best[6]) / Best[0];
    State.counters["BlobCachedReadFloor"] = (Best[3] + Best[6]) / Best[3];
    State.counters["BlobCachedWriteOverFloor"] = Best[1] / (Best[0] + Best[6]);
    State.counters["BlobCachedReadOverFloor"] = Best[4] / (Best[3] + Best[6]);
    for (int K = 0; K < RunCount; ++K)
        State.counters[std::string(Runs[K].Name) + "Ms"] = Best[K] * 1e3;
}
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a fresh process meets: the first cached write or read of a large value, each in a
// process of its own (this program again, with ZEMFA_BLOB_COLD naming the path), where
// no freed memory is kept and every page of the value is met for the first time; the
// raw paths run the same way, into the caller's buffer that the process filled before.
// The child prints its time as the line "cold-seconds <s>". Counters
// BlobCachedWriteColdOverRaw and BlobCachedReadColdOverRaw, the medians' ratios of five
// fresh processes each. The page faults do not vary as the times do: the child prints
// those of its run as "cold-faults <n>", and BlobCachedColdFaultsOverRaw is the cached
// read's over the raw read's plus one for each page of the value: the cache faults the
// value in once. BlobCachedWriteColdFaultsOverRaw is the same for writing.
constexpr const char* ColdVariable = "ZEMFA_BLOB_COLD";

// The cached path's faults over the raw path's and the value's pages once.
double FaultsOverRaw(const std::vector<double>& Cached, const std::vector<double>& Raw) {
    const double ValuePages = double(BlobBytes) / double(sysconf(_SC_PAGESIZE));
    return bench::Median(Cached) / (bench::Median(Raw) + ValuePages);
}

void BM_ColdRatio(benchmark::State& State) {
    const char* Paths[] = {"RawWrite", "CachedWrite", "RawRead", "CachedRead"};
    std::vector<double> Times[4], Faults[4];
    for (auto _ : State)
        for (int K = 0; K < 4; ++K) {
            double Count = 0;
            Times[K].push_back(bench::RunColdChild(ColdVariable, Paths[K], &Count));
            Faults[K].push_back(Count);
        }
    for (int K = 0; K < 4; ++K) {
        State.counters[std::string(Paths[K]) + "ColdMs"] = bench::Median(Times[K]) * 1e3;
        State.counters[std::string(Paths[K]) + "ColdFaults"] = bench::Median(Faults[K]);
    }
    State.counters["BlobCachedColdFaultsOverRaw"] = FaultsOverRaw(Faults[3], Faults[2]);
    State.counters["BlobCachedWriteColdFaultsOverRaw"] = FaultsOverRaw(Faults[1], Faults[0]);
    State.counters["BlobCachedWriteColdOverRaw"] =
        bench::Median(Times[1]) / bench::Median(Times[0]);
    State.counters["BlobCachedReadColdOverRaw"] = bench::Median(Times[3]) / bench::Median(Times[2]);
}
BENCHMARK(BM_ColdRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

// The child's side: one run of the path it was started for, after the untimed settling
// read that every run has.
void BM_ColdChild(benchmark::State& State) {
    const std::string Path = std::getenv(ColdVariable);
    const auto Found = std::find_if(std::begin(Runs), std::end(Runs),
                                    [&](const TNamedRun& R) { return Path == R.Name; });
    if (Found == std::end(Runs)) {
        State.SkipWithError("no such path");
        return;
    }
    std::vector<char> Out(BlobBytes);
    double Seconds = 0;
    long Faults = 0;
    for (auto _ : State) {
        Settle(Db(), Out);
        const long Before = bench::ThreadFaults();
        Seconds = Found->Run(Db(), Out);
        Faults = bench::ThreadFaults() - Before;
    }
    std::printf("%s%.6f\n%s%ld\n", bench::ColdPrefix, Seconds, bench::ColdFaultsPrefix, Faults);
}
const bool ColdChildRegistered = [] {
    if (std::getenv(ColdVariable) != nullptr)
        benchmark::RegisterBenchmark("BM_ColdChild", BM_ColdChild)->Iterations(1);
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        GDatabase = std::make_unique<TBenchDatabase>();
    } catch (const std::exception& E) {
        std::fprintf(stderr, "cannot set up the bench database: %s\n", E.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GDatabase.reset();
    return 0;
}
