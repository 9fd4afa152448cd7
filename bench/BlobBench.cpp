// Writing and reading a 64 MB blob through TJexBlob against the raw client API with the
// same segment size, on an embedded database in a temporary folder; prints each time as
// a ratio to the raw client's.
#include "client/GDSList.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexClasses.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zemfa;

constexpr size_t BlobBytes = 64u << 20;

struct TReleaseBlob {
    void operator()(TJexBlob* Blob) const { Blob->Release(); }
};
using TBlobRef = std::unique_ptr<TJexBlob, TReleaseBlob>;

// One embedded database with a table holding the stored blob; dropped at exit.
class TBenchDatabase {
public:
    TBenchDatabase() {
        char Template[] = "/tmp/zemfa-blobbench-XXXXXX";
        if (mkdtemp(Template) == nullptr) throw std::runtime_error("cannot create a temp folder");
        FDir = Template;
        FPath = FDir + "/bench.fdb";
        CreateDatabase();
        Conn = std::make_unique<TGDSConnection>();
        Conn->SetUsername("SYSDBA");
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
        TBlobRef Probe(new TJexBlob(nullptr, nullptr));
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
        std::filesystem::remove_all(FDir, Ignored);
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
        const std::string SQL = "CREATE DATABASE '" + FPath +
                                "' USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";
        ISC_STATUS S[ISC_STATUS_LENGTH] = {};
        if (Lib.isc_dsql_execute_immediate(S, &Db, &Tr0, 0, SQL.c_str(), 3, nullptr) != 0)
            throw std::runtime_error("cannot create the bench database");
        Lib.isc_detach_database(S, &Db);
        // Asynchronous page writes (isc_dpb_force_write 0): the disk's sync time would
        // drown what the two sides do differently.
        const char DPB[] = {1, 28, 6, 'S', 'Y', 'S', 'D', 'B', 'A', 24, 1, 0};
        if (Lib.isc_attach_database(S, 0, FPath.c_str(), &Db, sizeof(DPB), DPB) != 0)
            throw std::runtime_error("cannot attach the bench database");
        Lib.isc_detach_database(S, &Db);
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

// Temporary blobs of the write runs go with their transaction, outside the timing.
void EndIteration(benchmark::State& State) {
    State.PauseTiming();
    Db().Tr->Rollback();
    Db().Tr->StartTransaction();
    State.ResumeTiming();
}

void RawWrite(benchmark::State& State) {
    TBenchDatabase& B = Db();
    for (auto _ : State) {
        benchmark::DoNotOptimize(B.RawWrite(B.Data.data(), B.Data.size()));
        EndIteration(State);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BlobBytes));
}

// A value already held by the blob (as the raw writer holds its buffer), written as a new
// server blob each time; filling it is the application's work and done once.
void JexWrite(benchmark::State& State) {
    TBenchDatabase& B = Db();
    TBlobRef Blob(new TJexBlob(B.Conn.get(), B.Tr.get()));
    for (size_t Done = 0; Done < B.Data.size(); Done += B.SegmentSize)
        Blob->Write(int64_t(Done), int64_t(std::min<size_t>(B.SegmentSize, B.Data.size() - Done)),
                    B.Data.data() + Done);
    for (auto _ : State) {
        Blob->WriteBlob();
        benchmark::DoNotOptimize(Blob->GetID());
        EndIteration(State);
        // The blob takes the handle of the transaction that EndIteration started.
        State.PauseTiming();
        Blob->SetTransaction(B.Tr.get());
        State.ResumeTiming();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BlobBytes));
}

// Straight to the server blob from the caller's buffer, segment-sized chunks.
void JexWriteDirect(benchmark::State& State) {
    TBenchDatabase& B = Db();
    for (auto _ : State) {
        TBlobRef Blob(new TJexBlob(B.Conn.get(), B.Tr.get()));
        Blob->SetCached(false);
        Blob->PrepareBlob();
        for (size_t Done = 0; Done < B.Data.size(); Done += B.SegmentSize)
            Blob->Write(int64_t(Done),
                        int64_t(std::min<size_t>(B.SegmentSize, B.Data.size() - Done)),
                        B.Data.data() + Done);
        Blob->CloseBlob();
        benchmark::DoNotOptimize(Blob->GetID());
        EndIteration(State);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BlobBytes));
}

// The value read into new memory, as the blob reads it into new pieces: fresh pages cost
// the same on both sides.
void RawReadNew(benchmark::State& State) {
    TBenchDatabase& B = Db();
    bool Same = true;
    for (auto _ : State) {
        std::unique_ptr<char[]> Out(new char[BlobBytes]);
        if (B.RawRead(B.StoredId, Out.get(), BlobBytes) != BlobBytes)
            State.SkipWithError("short read");
        Same = Same && std::memcmp(Out.get(), B.Data.data(), 64) == 0;
        benchmark::ClobberMemory();
    }
    if (!Same) State.SkipWithError("the data read differs");
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BlobBytes));
}

// The value read whole into the blob's pieces.
void JexReadBlob(benchmark::State& State) {
    TBenchDatabase& B = Db();
    for (auto _ : State) {
        TBlobRef Blob(new TJexBlob(B.Conn.get(), B.Tr.get()));
        Blob->SetID(IdOf(B.StoredId));
        Blob->ReadBlob();
        if (Blob->GetSize() != int64_t(BlobBytes)) State.SkipWithError("short read");
        benchmark::ClobberMemory();
    }
    TBlobRef Check(new TJexBlob(B.Conn.get(), B.Tr.get()));
    Check->SetID(IdOf(B.StoredId));
    Check->ReadBlob();
    std::vector<char> Out(BlobBytes);
    if (Check->Read(0, int64_t(Out.size()), Out.data()) != int64_t(BlobBytes) || Out != B.Data)
        State.SkipWithError("the data read differs");
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BlobBytes));
}

// Into the caller's buffer, reused from read to read.
void RawReadInto(benchmark::State& State) {
    TBenchDatabase& B = Db();
    std::vector<char> Out(BlobBytes);
    for (auto _ : State) {
        if (B.RawRead(B.StoredId, Out.data(), Out.size()) != BlobBytes)
            State.SkipWithError("short read");
        benchmark::ClobberMemory();
    }
    if (Out != B.Data) State.SkipWithError("the data read differs");
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BlobBytes));
}

// Not cached: read straight from the server into the caller's buffer.
void JexReadDirect(benchmark::State& State) {
    TBenchDatabase& B = Db();
    std::vector<char> Out(BlobBytes);
    for (auto _ : State) {
        TBlobRef Blob(new TJexBlob(B.Conn.get(), B.Tr.get()));
        Blob->SetCached(false);
        Blob->SetID(IdOf(B.StoredId));
        if (Blob->Read(0, int64_t(Out.size()), Out.data()) != int64_t(BlobBytes))
            State.SkipWithError("short read");
        benchmark::ClobberMemory();
    }
    if (Out != B.Data) State.SkipWithError("the data read differs");
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(BlobBytes));
}

#define BLOB_BENCHMARK(Name)                                                                       \
    BENCHMARK(Name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)
BLOB_BENCHMARK(RawWrite);
BLOB_BENCHMARK(JexWrite);
BLOB_BENCHMARK(JexWriteDirect);
// The raw writer again: the write runs drift with the database's growth, so the reference
// is the mean of the raw runs before and after them.
BENCHMARK(RawWrite)
    ->Name("RawWriteAgain")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BLOB_BENCHMARK(RawReadNew);
BLOB_BENCHMARK(JexReadBlob);
BLOB_BENCHMARK(RawReadInto);
BLOB_BENCHMARK(JexReadDirect);

// The console output plus the time of each benchmark, for the ratios at the end: the
// median when the run is repeated (--benchmark_repetitions), else the one measurement.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Reports) override {
        ConsoleReporter::ReportRuns(Reports);
        for (const Run& Report : Reports) {
            if (Report.error_occurred) continue;
            const bool Median =
                Report.run_type == Run::RT_Aggregate && Report.aggregate_name == "median";
            if (Median || (Report.run_type == Run::RT_Iteration &&
                           !Medians.count(Report.run_name.function_name)))
                Times[Report.run_name.function_name] = Report.GetAdjustedRealTime();
            if (Median) Medians.insert(Report.run_name.function_name);
        }
    }
    double Time(const std::string& Name) const {
        const auto Found = Times.find(Name);
        return Found == Times.end() ? 0 : Found->second;
    }
    std::map<std::string, double> Times;
    std::set<std::string> Medians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter Reporter;
    try {
        GDatabase = std::make_unique<TBenchDatabase>();
    } catch (const std::exception& E) {
        std::fprintf(stderr, "cannot set up the bench database: %s\n", E.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    std::printf("\n64 MB blob, segments of %u bytes, time relative to the raw client API:\n",
                unsigned(Db().SegmentSize));
    const double RawWriteTime = (Reporter.Time("RawWrite") + Reporter.Time("RawWriteAgain")) / 2;
    const double RawReadTime = Reporter.Time("RawReadNew");
    auto Ratio = [](const char* Label, double Time, double Reference) {
        if (Time > 0 && Reference > 0) std::printf("  %-44s %5.2fx\n", Label, Time / Reference);
    };
    Ratio("write a held value (WriteBlob)", Reporter.Time("JexWrite"), RawWriteTime);
    Ratio("write from the caller's buffer (direct)", Reporter.Time("JexWriteDirect"), RawWriteTime);
    Ratio("read into new memory (ReadBlob)", Reporter.Time("JexReadBlob"), RawReadTime);
    Ratio("read into the caller's buffer (direct Read)", Reporter.Time("JexReadDirect"),
          Reporter.Time("RawReadInto"));
    Ratio("write and read (WriteBlob + ReadBlob)",
          Reporter.Time("JexWrite") + Reporter.Time("JexReadBlob"), RawWriteTime + RawReadTime);
    GDatabase.reset();
    return 0;
}
