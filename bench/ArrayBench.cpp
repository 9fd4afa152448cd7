// Reading and writing a 100 000-element INTEGER array (INTEGER[100, 1000]) whole and in
// 1 000-element slices through TCustomJexArray, against the raw client's
// isc_array_get_slice / isc_array_put_slice with a descriptor built by hand, on an
// embedded database in a temporary folder. Both sides hand every element to the caller
// and take every element from it inside the timer. Counters ArrayReadOverRaw,
// ArrayWriteOverRaw, ArraySliceReadOverRaw and ArraySliceWriteOverRaw; goal <= 1.15.
#include "BenchDatabase.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexArray.h"
#include "clientapi/JexClasses.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexProps.h"
#include "framework/SharedRef.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

using namespace zemfa;

// Rows and Columns must match the bounds in the CREATE TABLE text below, INTEGER[100, 1000]. The
// raw descriptor, the buffer offsets and the slice bounds are all derived from them, with Elements
// = 100 * 1000 = 100 000.
constexpr int32_t Rows = 100;
constexpr int32_t Columns = 1000;
constexpr int32_t Elements = Rows * Columns;

// Holds what the runs share: one database, one connection, one transaction and the id of one
// stored array. Members are destroyed in reverse order of declaration, so the transaction goes
// before its connection, and the database folder is removed last.
struct TArrayBench {
    bench::TBenchDatabase Db{"array.fdb",
                             {"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, "
                              "A INTEGER[100, 1000])"}};
    std::unique_ptr<TGDSConnection> Conn;
    std::unique_ptr<TGDSTransaction> Tr;
    ISC_ARRAY_DESC Desc{};
    ISC_QUAD StoredId{};
    std::vector<int32_t> Data = std::vector<int32_t>(Elements);

    TArrayBench() {
        // Element n holds n - 5000, so the values run from -5000 to 94 999. They are all distinct,
        // and a misplaced row or element therefore shows up in the comparisons after the reads.
        std::iota(Data.begin(), Data.end(), -5000);
        Conn = std::make_unique<TGDSConnection>();
        Conn->SetUsername("SYSDBA");
        Conn->SetDatabase(Db.Path());
        Conn->SetCharset("UTF8");
        Conn->Connect("");
        Tr = std::make_unique<TGDSTransaction>();
        Tr->AddConnection(Conn.get());
        Tr->StartTransaction();
        // Describes the whole array by hand: 4-byte integers with inclusive bounds 1..100 and
        // 1..1000. The flags stay 0 from the initialiser, which means row-major order, the last
        // subscript varying fastest, as in Data.
        Desc.array_desc_dtype = blr_long;
        Desc.array_desc_length = 4;
        std::strcpy(reinterpret_cast<char*>(Desc.array_desc_field_name), "A");
        std::strcpy(reinterpret_cast<char*>(Desc.array_desc_relation_name), "T");
        Desc.array_desc_dimensions = 2;
        Desc.array_desc_bounds[0] = {1, Rows};
        Desc.array_desc_bounds[1] = {1, Columns};
        // Comes last because it needs the started transaction, the filled Data and the finished
        // Desc.
        StoreArray();
    }
    // The array as the value of row 1, committed, and its stored id.
    void StoreArray() {
        TSharedRef<TCustomJexArray> Array(new TCustomJexArray(Conn.get(), Tr.get(), "T", "A"));
        Array->GetArrayInfo();
        // The raw put writes the new array's id straight into the wrapper object, and the INSERT
        // then binds that object to make the array the value of the row.
        RawPut(Desc, Data.data(), Elements * 4, *TJexArrayUtils::GetArrayIDPtr(*Array));
        TGDSCommand Insert;
        Insert.SetConnection(Conn.get());
        Insert.SetTransaction(Tr.get());
        Insert.SetSQL("INSERT INTO T (ID, A) VALUES (1, :A)");
        Insert.Params()[0]->SetDataType(dtJexArray);
        Insert.Params()[0]->SetItemObject(0, Array.Get());
        Insert.Params()[0]->SetIsBound(true);
        Insert.Execute();
        // Makes the row permanent while keeping the transaction usable. The rollback after each
        // run in BM_Ratio therefore can't take the stored array away.
        Tr->CommitRetaining();
        TGDSRecordSet Rs;
        Rs.SetConnection(Conn.get());
        Rs.SetTransaction(Tr.get());
        Rs.SetProp(pidDeferredArrayRead, true);
        Rs.SetSQL("SELECT A FROM T WHERE ID = 1");
        Rs.Open();
        if (!Rs.GetNextRecord(nullptr)) throw std::runtime_error("no stored row");
        const TFieldDesc& Field = Rs.Fields()[0];
        // The record slot holds a handle to the array object, not the elements.
        auto* Stored = static_cast<TCustomJexArray*>(
            TSharedObject::FromHandle(ReadSlotPtr(Rs.GetFieldSlot(Field, Rs.GetCurrentRecord()))));
        // The id is copied out while the record set is still open, since Rs is gone when this
        // method returns.
        std::memcpy(&StoredId, TJexArrayUtils::GetArrayIDPtr(*Stored), sizeof StoredId);
    }
    isc_db_handle DbHandle() const { return Conn->GetDatabaseHandle(); }
    isc_tr_handle TrHandle() const { return Tr->GetTransactionHandle(); }

    // Id goes in and out: a zero id makes the client create a new array and write its id back,
    // while an id already filled in by an earlier put continues that array. Length is in bytes.
    void RawPut(ISC_ARRAY_DESC& D, void* Buffer, ISC_LONG Length, ISC_QUAD& Id) {
        ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
        isc_db_handle Db = DbHandle();
        isc_tr_handle Trh = TrHandle();
        Db_GDS().isc_array_put_slice(Status, &Db, &Trh, &Id, &D, Buffer, &Length);
        bench::Check(Status);
    }
    void RawGet(ISC_ARRAY_DESC& D, void* Buffer, ISC_LONG Length) {
        ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
        isc_db_handle Db = DbHandle();
        isc_tr_handle Trh = TrHandle();
        // The call takes the id by address, so it gets a copy and StoredId stays as it was for
        // later runs.
        ISC_QUAD Id = StoredId;
        Db_GDS().isc_array_get_slice(Status, &Db, &Trh, &Id, &D, Buffer, &Length);
        bench::Check(Status);
    }
    static TGDS& Db_GDS() { return bench::BenchGDS(); }

    // Gives every run an object of its own, so no elements held from an earlier run can shorten
    // the next one. It carries the stored array's id, ready for reading; the write runs reset that
    // id first.
    TSharedRef<TCustomJexArray> NewArray() {
        TSharedRef<TCustomJexArray> Array(new TCustomJexArray(Conn.get(), Tr.get(), "T", "A"));
        Array->GetArrayInfo();
        Array->SetCached(true);
        std::memcpy(TJexArrayUtils::GetArrayIDPtr(*Array), &StoredId, sizeof StoredId);
        return Array;
    }
};

// The bench is built on the first call, not during static initialisation, and is then shared by
// all runs.
TArrayBench& B() {
    static TArrayBench Bench;
    return Bench;
}

using TRun = double (*)(TArrayBench&);

double RawRead(TArrayBench& Bench) {
    // Allocated and zeroed before the clock starts, so the timer covers the transfer and not the
    // buffer's setup. The comparison with Data likewise comes after the clock has stopped.
    std::vector<int32_t> Out(Elements);
    const double Start = bench::ThreadSeconds();
    Bench.RawGet(Bench.Desc, Out.data(), Elements * 4);
    const double Elapsed = bench::ThreadSeconds() - Start;
    if (Out != Bench.Data) throw std::runtime_error("raw read differs");
    return Elapsed;
}

double RawWrite(TArrayBench& Bench) {
    ISC_QUAD Id{};
    const double Start = bench::ThreadSeconds();
    Bench.RawPut(Bench.Desc, Bench.Data.data(), Elements * 4, Id);
    return bench::ThreadSeconds() - Start;
}

double RawSliceRead(TArrayBench& Bench) {
    std::vector<int32_t> Out(Elements);
    const double Start = bench::ThreadSeconds();
    ISC_ARRAY_DESC Slice = Bench.Desc;
    for (int32_t Row = 1; Row <= Rows; ++Row) {
        // Narrows the first dimension to a single row and leaves the second whole. Row 3 asks for
        // 3..3 by 1..1000, which is 4 000 bytes stored from element 2000 of Out.
        Slice.array_desc_bounds[0] = {short(Row), short(Row)};
        Bench.RawGet(Slice, Out.data() + (Row - 1) * Columns, Columns * 4);
    }
    const double Elapsed = bench::ThreadSeconds() - Start;
    if (Out != Bench.Data) throw std::runtime_error("raw slice read differs");
    return Elapsed;
}

double RawSliceWrite(TArrayBench& Bench) {
    // One id serves all 100 puts: the first creates the array, and the others add their rows to
    // it. Resetting it inside the loop would create 100 arrays instead.
    ISC_QUAD Id{};
    const double Start = bench::ThreadSeconds();
    ISC_ARRAY_DESC Slice = Bench.Desc;
    for (int32_t Row = 1; Row <= Rows; ++Row) {
        Slice.array_desc_bounds[0] = {short(Row), short(Row)};
        Bench.RawPut(Slice, Bench.Data.data() + (Row - 1) * Columns, Columns * 4, Id);
    }
    return bench::ThreadSeconds() - Start;
}

// Every element handed to the caller, as the raw side's buffer hands them.
void TakeElements(TCustomJexArray& Array, int32_t FirstRow, int32_t LastRow,
                  std::vector<int32_t>& Out) {
    int32_t Index[2];
    for (Index[0] = FirstRow; Index[0] <= LastRow; ++Index[0])
        for (Index[1] = 1; Index[1] <= Columns; ++Index[1])
            Out[size_t((Index[0] - 1) * Columns + Index[1] - 1)] = Array.GetItemAsInteger(Index);
}

// Every element taken from the caller, as the raw side takes the caller's buffer.
void GiveElements(TCustomJexArray& Array, int32_t FirstRow, int32_t LastRow,
                  const std::vector<int32_t>& In) {
    int32_t Index[2];
    for (Index[0] = FirstRow; Index[0] <= LastRow; ++Index[0])
        for (Index[1] = 1; Index[1] <= Columns; ++Index[1])
            Array.SetItemAsInteger(Index, In[size_t((Index[0] - 1) * Columns + Index[1] - 1)]);
}

double ArrayRead(TArrayBench& Bench) {
    auto Array = Bench.NewArray();
    std::vector<int32_t> Out(Elements);
    const double Start = bench::ThreadSeconds();
    Array->ReadArray();
    TakeElements(*Array, 1, Rows, Out);
    const double Elapsed = bench::ThreadSeconds() - Start;
    if (Out != Bench.Data) throw std::runtime_error("array read differs");
    return Elapsed;
}

double ArrayWrite(TArrayBench& Bench) {
    auto Array = Bench.NewArray();
    // Drops the stored array's id so that the write starts from a zero id, as RawWrite does.
    Array->SetArrayID(0);
    const double Start = bench::ThreadSeconds();
    // The elements must be in the object before WriteArray sends them, so filling comes first and
    // is part of the measured time.
    GiveElements(*Array, 1, Rows, Bench.Data);
    Array->WriteArray();
    return bench::ThreadSeconds() - Start;
}

double ArraySliceRead(TArrayBench& Bench) {
    auto Array = Bench.NewArray();
    std::vector<int32_t> Out(Elements);
    const double Start = bench::ThreadSeconds();
    for (int32_t Row = 1; Row <= Rows; ++Row) {
        // The bounds are a low and high pair for each dimension, so row 3 gives {3, 3, 1, 1000}.
        // The elements are then fetched by their subscripts in the whole array, not relative to
        // the slice.
        Array->ReadArraySlice(std::vector<int32_t>{Row, Row, 1, Columns});
        TakeElements(*Array, Row, Row, Out);
    }
    const double Elapsed = bench::ThreadSeconds() - Start;
    if (Out != Bench.Data) throw std::runtime_error("array slice read differs");
    return Elapsed;
}

double ArraySliceWrite(TArrayBench& Bench) {
    auto Array = Bench.NewArray();
    Array->SetArrayID(0);
    const double Start = bench::ThreadSeconds();
    for (int32_t Row = 1; Row <= Rows; ++Row) {
        GiveElements(*Array, Row, Row, Bench.Data);
        Array->WriteArraySlice(std::vector<int32_t>{Row, Row, 1, Columns});
    }
    return bench::ThreadSeconds() - Start;
}

struct TNamedRun {
    const char* Name;
    TRun Run;
};
// BM_Ratio picks results by position: each raw run sits at an even index with its array
// counterpart right after it. Adding or moving an entry means adjusting RunCount and the counter
// indexes too.
const TNamedRun Runs[] = {{"RawRead", RawRead},
                          {"ArrayRead", ArrayRead},
                          {"RawWrite", RawWrite},
                          {"ArrayWrite", ArrayWrite},
                          {"RawSliceRead", RawSliceRead},
                          {"ArraySliceRead", ArraySliceRead},
                          {"RawSliceWrite", RawSliceWrite},
                          {"ArraySliceWrite", ArraySliceWrite}};
constexpr int RunCount = 8;

// Interleaved rounds, the best time of each path; the writes' temporary arrays go with a
// rollback after every round.
void BM_Ratio(benchmark::State& State) {
    double Best[RunCount];
    // A starting value in seconds, far above any real run, so the first round always replaces it.
    std::fill(std::begin(Best), std::end(Best), 1e9);
    TArrayBench& Bench = B();
    for (auto _ : State) {
        for (int K = 0; K < RunCount; ++K) {
            Best[K] = std::min(Best[K], Runs[K].Run(Bench));
            // Ends the work of one run but keeps the transaction open, so the next run can use the
            // same handle.
            Bench.Tr->RollbackRetaining();
        }
    }
    // Each ratio divides the best array time by the best raw time: 2.2 ms over 2.0 ms would give
    // 1.1.
    State.counters["ArrayReadOverRaw"] = Best[1] / Best[0];
    State.counters["ArrayWriteOverRaw"] = Best[3] / Best[2];
    State.counters["ArraySliceReadOverRaw"] = Best[5] / Best[4];
    State.counters["ArraySliceWriteOverRaw"] = Best[7] / Best[6];
    for (int K = 0; K < RunCount; ++K)
        State.counters[std::string(Runs[K].Name) + "Ms"] = Best[K] * 1e3;
}
// Ten iterations of eight runs each. The time the framework reports covers all eight with their
// allocations and checks, so the counters are the figures to compare.
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Ends the transaction and then the connection explicitly, before the static bench is
    // destroyed at exit and its database folder removed.
    B().Tr->Rollback();
    B().Conn->Disconnect();
    benchmark::Shutdown();
    return 0;
}
