// ctest-labels: embedded
#include "clientapi/JexBlob.h"

#include "client/JexConsts.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexBlobParams.h"
#include "clientapi/JexClasses.h"
#include "clientapi/JexProps.h"
#include "framework/SharedRef.h"
#include "rtl/Encoding.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Produces Size bytes that differ from place to place as well as by Seed. The factor 31 alone
// would repeat after 256 bytes, and the I / 251 term shifts each repeat: with Seed 7, byte 0 is 7
// and byte 256 is (7936 + 1 + 7) & 0xFF = 8. A piece read from a wrong offset therefore rarely
// matches.
std::string BlobPattern(size_t Size, unsigned Seed = 7) {
    std::string Data(Size, '\0');
    for (size_t I = 0; I < Size; ++I)
        Data[I] = static_cast<char>((I * 31 + I / 251 + Seed) & 0xFF);
    return Data;
}

// The bounds given to VarArrayCreate are inclusive, so three bytes make the range 0 to 2. An empty
// list would give the upper bound -1.
Variant ByteArray(std::initializer_list<uint8_t> Bytes) {
    Variant Result = VarArrayCreate({0, int32_t(Bytes.size()) - 1}, varByte);
    int32_t I = 0;
    for (const uint8_t B : Bytes)
        VarArrayPut(Result, Variant(B), {I++});
    return Result;
}

// Compares well as a string because the length comes from the byte array, so embedded zero bytes
// survive. Tests also use it to trigger a deferred read: asking for the bytes loads a value whose
// read is still outstanding.
std::string BlobBytes(const TBlob& Blob) {
    const TBytes Bytes = Blob.AsBytes();
    return std::string(Bytes.begin(), Bytes.end());
}

// Runs each test on its own connection and transaction over one database shared by the suite. The
// helpers reach the server in two ways, through TJexBlob and through the plain client calls, so
// that one side can verify what the other stored. Both use the same attachment and transaction,
// which lets an id made by one be opened by the other before any commit.
class JexBlobTest : public ::testing::Test {
protected:
    // Created once for the suite and freed in TearDownTestSuite. Column B takes raw bytes and X
    // takes UTF-8 text, so the character set tests work on X.
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("blob.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, B BLOB SUB_TYPE 0, "
                    "X BLOB SUB_TYPE TEXT CHARACTER SET UTF8)");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        // Rows committed by Restart outlive the rollback in TearDown, and the tests reuse the same
        // primary keys, so the table has to be emptied before each test.
        Db->Execute("DELETE FROM T");
        Conn = std::make_unique<TGDSConnection>();
        Conn->SetUsername("SYSDBA");
        Conn->SetDatabase(Db->Path());
        Conn->SetCharset("UTF8");
        Conn->Connect("");
        Tr = std::make_unique<TGDSTransaction>();
        Tr->AddConnection(Conn.get());
        Tr->StartTransaction();
    }
    void TearDown() override {
        // A test may leave its transaction open. It is rolled back and destroyed while the
        // connection is still attached, and the disconnect comes last.
        if (Tr->GetInTransaction()) Tr->Rollback();
        Tr.reset();
        Conn->Disconnect();
    }

    TSharedRef<TJexBlob> NewBlob(bool IsUnicode = false) {
        return MakeSharedObject<TJexBlob>(Conn.get(), Tr.get(), IsUnicode);
    }
    // Ends the transaction's work and goes on in a new one.
    void Restart() {
        // The commit stores what the test wrote, so later reads come from committed rows. Blob ids
        // of values not yet put in a row don't survive it, which is why tests insert first and
        // restart afterwards.
        Tr->Commit();
        Tr->StartTransaction();
    }

    TGDS& GDS() { return *Conn->GDS(); }
    ISC_STATUS* SV() { return Status.data(); }
    void Check(ISC_STATUS Result) {
        if (Result == 0) return;
        // The raw calls fill the fixture's own status vector, while the connection raises errors
        // from its own. Copying the vector first gives Conn->Check the details that belong to
        // Result.
        std::memcpy(Conn->StatusVector(), SV(), sizeof(ISC_STATUS) * ISC_STATUS_LENGTH);
        Conn->Check(Result);
    }

    // ---- The raw client API on the same attachment and transaction ----

    ISC_QUAD RawWrite(const std::string& Data, unsigned short SegmentSize, bool Stream = false) {
        // A parameter block asking for a stream blob: version, item, length of the value, value.
        // Without a block the server makes a segmented blob, which is what RawWrite passes as
        // length 0 and a null pointer.
        const unsigned char StreamBPB[] = {isc_bpb_version1, isc_bpb_type, 1, isc_bpb_type_stream};
        isc_db_handle DbHandle = Conn->GetDatabaseHandle();
        isc_blob_handle Handle = 0;
        ISC_QUAD Id{};
        Check(GDS().isc_create_blob2(SV(), &DbHandle, Tr->TransactionHandleCell(), &Handle, &Id,
                                     Stream ? sizeof(StreamBPB) : 0,
                                     Stream ? reinterpret_cast<const char*>(StreamBPB) : nullptr));
        // Each call makes one segment of a segmented blob: 1000 bytes with SegmentSize 300 become
        // 300, 300, 300 and 100. SegmentSize must be at least 1, since the loop advances by it.
        // Empty data skips the loop and leaves a blob with no segments.
        for (size_t Done = 0; Done < Data.size();) {
            const size_t Len = std::min<size_t>(SegmentSize, Data.size() - Done);
            Check(GDS().isc_put_segment(SV(), &Handle, static_cast<unsigned short>(Len),
                                        Data.data() + Done));
            Done += Len;
        }
        Check(GDS().isc_close_blob(SV(), &Handle));
        return Id;
    }

    std::string RawRead(ISC_QUAD Id) {
        isc_db_handle DbHandle = Conn->GetDatabaseHandle();
        isc_blob_handle Handle = 0;
        Check(GDS().isc_open_blob2(SV(), &DbHandle, Tr->TransactionHandleCell(), &Handle, &Id, 0,
                                   nullptr));
        std::string Data;
        // 65535 is the largest length an unsigned short can pass, so a whole segment of any size
        // fits in one call.
        std::vector<char> Buffer(65535);
        for (;;) {
            unsigned short Len = 0;
            const ISC_STATUS Result = GDS().isc_get_segment(
                SV(), &Handle, &Len, static_cast<unsigned short>(Buffer.size()), Buffer.data());
            // The bytes are appended before the result is judged, because a partly read segment
            // returns both data and a nonzero status. Len starts at 0 in each round, so the round
            // that reports the end adds nothing.
            Data.append(Buffer.data(), Len);
            // The code in the second cell tells three cases apart: isc_segstr_eof ends the loop,
            // isc_segment means the rest of the segment follows in the next call, and anything
            // else is a real error for Check to raise.
            if (Result != 0 && SV()[1] == isc_segstr_eof) break;
            if (Result != 0 && SV()[1] != isc_segment) Check(Result);
        }
        Check(GDS().isc_close_blob(SV(), &Handle));
        return Data;
    }

    // A statement with one integer and, when Column is given, one blob parameter.
    void RawExecute(const std::string& SQL, int32_t Id, ISC_QUAD* Blob, bool BlobNull = false) {
        isc_db_handle DbHandle = Conn->GetDatabaseHandle();
        isc_stmt_handle Stmt = 0;
        Check(GDS().isc_dsql_alloc_statement2(SV(), &DbHandle, &Stmt));
        // XSQLDA has a variable length, so the buffer is sized for two parameters even when one is
        // used. sqln and sqld then say how many entries count.
        std::vector<char> Buffer(XSQLDA_LENGTH(2));
        auto* In = reinterpret_cast<XSQLDA*>(Buffer.data());
        In->version = SQLDA_VERSION1;
        In->sqln = In->sqld = Blob != nullptr ? 2 : 1;
        short NotNull = 0;
        short BlobInd = BlobNull ? -1 : 0;
        // Adding 1 to an SQL type marks it nullable, which makes the client look at sqlind. The
        // integer's indicator stays 0, and the blob's is -1 when NULL is to be stored, in which
        // case the id is ignored.
        In->sqlvar[0].sqltype = SQL_LONG + 1;
        In->sqlvar[0].sqllen = 4;
        In->sqlvar[0].sqldata = reinterpret_cast<char*>(&Id);
        In->sqlvar[0].sqlind = &NotNull;
        if (Blob != nullptr) {
            In->sqlvar[1].sqltype = SQL_BLOB + 1;
            In->sqlvar[1].sqllen = 8;
            In->sqlvar[1].sqldata = reinterpret_cast<char*>(Blob);
            In->sqlvar[1].sqlind = &BlobInd;
        }
        // Length 0 tells the client that the statement text ends at its null byte, and 3 is the
        // SQL dialect, repeated at the execute.
        Check(GDS().isc_dsql_prepare(SV(), Tr->TransactionHandleCell(), &Stmt, 0, SQL.c_str(), 3,
                                     nullptr));
        Check(GDS().isc_dsql_execute(SV(), Tr->TransactionHandleCell(), &Stmt, 3, In));
        Check(GDS().isc_dsql_free_statement(SV(), &Stmt, DSQL_drop));
    }

    void Insert(int32_t Id, const char* Column, ISC_QUAD Blob, bool Null = false) {
        RawExecute(std::string("INSERT INTO T (ID, ") + Column + ") VALUES (?, ?)", Id, &Blob,
                   Null);
    }
    void Insert(int32_t Id, const char* Column, const TJexBlob& Blob) {
        // The id must already be there: call this after WriteBlob, or after a direct write has
        // been closed. A row stores the id, not the object's cached bytes.
        Insert(Id, Column, *Blob.GetIDPtr());
    }

    // The blob id of a row's column; IsNull tells SQL NULL.
    ISC_QUAD Select(int32_t Id, const char* Column, bool* IsNull = nullptr) {
        isc_db_handle DbHandle = Conn->GetDatabaseHandle();
        isc_stmt_handle Stmt = 0;
        Check(GDS().isc_dsql_alloc_statement2(SV(), &DbHandle, &Stmt));
        const std::string SQL =
            std::string("SELECT ") + Column + " FROM T WHERE ID = " + std::to_string(Id);
        Check(GDS().isc_dsql_prepare(SV(), Tr->TransactionHandleCell(), &Stmt, 0, SQL.c_str(), 3,
                                     nullptr));
        std::vector<char> Buffer(XSQLDA_LENGTH(1));
        auto* Out = reinterpret_cast<XSQLDA*>(Buffer.data());
        Out->version = SQLDA_VERSION1;
        Out->sqln = Out->sqld = 1;
        ISC_QUAD Blob{};
        short Ind = 0;
        Out->sqlvar[0].sqltype = SQL_BLOB + 1;
        Out->sqlvar[0].sqllen = 8;
        Out->sqlvar[0].sqldata = reinterpret_cast<char*>(&Blob);
        Out->sqlvar[0].sqlind = &Ind;
        Check(GDS().isc_dsql_execute(SV(), Tr->TransactionHandleCell(), &Stmt, 3, nullptr));
        const ISC_STATUS Fetched = GDS().isc_dsql_fetch(SV(), &Stmt, 1, Out);
        // A fetch returning 100 means no row, which is not an error and must not reach Check. The
        // missing row is reported further down, after the statement has been dropped, and the
        // caller then receives a zero id.
        if (Fetched != 100) Check(Fetched);
        Check(GDS().isc_dsql_free_statement(SV(), &Stmt, DSQL_drop));
        EXPECT_NE(Fetched, 100) << "no row " << Id;
        if (IsNull != nullptr) *IsNull = Ind == -1;
        return Blob;
    }

    // Copies the eight bytes as they lie in memory, which is the form SetID and GetID use here.
    // Reading the struct through an int64_t pointer would break the aliasing rules.
    int64_t IdOf(ISC_QUAD Quad) {
        int64_t Value;
        std::memcpy(&Value, &Quad, sizeof(Value));
        return Value;
    }

    // A value written through TJexBlob's cached pieces in chunks of ChunkSize bytes.
    TSharedRef<TJexBlob> WriteThroughBlob(const std::string& Data, size_t ChunkSize,
                                          bool Streamed) {
        TSharedRef<TJexBlob> Blob = NewBlob();
        // The mode is chosen before anything is sent, since it decides what kind of blob the
        // server makes.
        Blob->SetStreamed(Streamed);
        for (size_t Done = 0; Done < Data.size();) {
            const size_t Len = std::min(ChunkSize, Data.size() - Done);
            Blob->Write(int64_t(Done), int64_t(Len), Data.data() + Done);
            Done += Len;
        }
        // The writes above stay in the object's pieces, and the server blob and its id appear with
        // this call. With empty Data there is no Write at all, yet this still makes an empty
        // server blob, on which the size 0 round trip depends.
        Blob->WriteBlob();
        return Blob;
    }

    // A blob object on the stored id of a row, in one of the read modes.
    TSharedRef<TJexBlob> BlobOfRow(int32_t Id, const char* Column, bool Cached, bool Streamed,
                                   bool IsUnicode = false) {
        // Reads nothing yet. The caller decides what comes next: ReadBlob for the whole value,
        // SetNeedReadBlob to put the read off, or Read for a part. The modes are set before the
        // id, while no blob is open.
        TSharedRef<TJexBlob> Blob = NewBlob(IsUnicode);
        Blob->SetCached(Cached);
        Blob->SetStreamed(Streamed);
        Blob->SetID(IdOf(Select(Id, Column)));
        return Blob;
    }

    // Kept apart from the connection's vector, so a raw call whose nonzero result is expected,
    // such as the end of a blob, doesn't disturb it.
    std::array<ISC_STATUS, ISC_STATUS_LENGTH> Status{};
    std::unique_ptr<TGDSConnection> Conn;
    std::unique_ptr<TGDSTransaction> Tr;
    static EmbeddedDatabase* Db;
};

EmbeddedDatabase* JexBlobTest::Db = nullptr;

// ---- Parameter block (no server) ----

TEST(JexBlobBPB, BuiltFromTheSettingsInItemOrder) {
    // The block is built at the next open: an open without id builds it, then refuses.
    struct TCase {
        const char* Name;
        void (*Setup)(TJexBlob&);
        std::vector<uint8_t> Expected;
    };
    // A block with one setting has four bytes and each further one adds three, so five settings
    // give 1 + 5 * 3 = 16. The last case calls the setters in another order than the block lists
    // them, and its large values 0x102 and 0x1FF arrive as the single bytes 2 and 0xFF. No setting
    // at all gives length 0.
    const TCase Cases[] = {
        {"nothing", [](TJexBlob&) {}, {}},
        {"sub-type", [](TJexBlob& B) { B.SetSubType(1); }, {1, 1, 1, 1}},
        {"character set", [](TJexBlob& B) { B.SetCharsetID(4); }, {1, 4, 1, 4}},
        {"stream", [](TJexBlob& B) { B.SetStreamed(true); }, {1, 3, 1, 1}},
        {"all",
         [](TJexBlob& B) {
             B.SetStreamed(true);
             B.SetConversionCharsetID(0x1FF);
             B.SetCharsetID(3);
             B.SetConversionSubType(1);
             B.SetSubType(0x102);
         },
         {1, 1, 1, 2, 2, 1, 1, 4, 1, 3, 5, 1, 0xFF, 3, 1, 1}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        auto B = MakeSharedObject<TJexBlob>(nullptr, nullptr);
        Case.Setup(*B);
        // Needs no connection: the missing id raises before the server is called, but after the
        // block has been built, so its contents can be inspected.
        EXPECT_THROW(B->AllocBlob(true), EJexError);
        ASSERT_EQ(B->GetBPBLength(), int32_t(Case.Expected.size()));
        // The buffer keeps its full 128 bytes whatever is used of it, which is why the comparison
        // covers just the first GetBPBLength bytes.
        EXPECT_EQ(B->GetBPB().size(), 128u);
        EXPECT_TRUE(std::equal(Case.Expected.begin(), Case.Expected.end(), B->GetBPB().begin()));
    }
}

TEST(JexBlobBPB, SizeGrowsToTheNextMultipleOf128) {
    // Size is both input and result. A need that fits leaves it alone, including an exact fit at
    // 128 or 256, and one byte more, 129, moves it to 256.
    int32_t Size = 128;
    TJexBlob::CheckBPBSize(20, Size);
    EXPECT_EQ(Size, 128);
    TJexBlob::CheckBPBSize(128, Size);
    EXPECT_EQ(Size, 128);
    TJexBlob::CheckBPBSize(129, Size);
    EXPECT_EQ(Size, 256);
    TJexBlob::CheckBPBSize(256, Size);
    EXPECT_EQ(Size, 256);
}

TEST(JexBlobValue, EmptyIdAndMisuse) {
    auto Blob = MakeSharedObject<TJexBlob>(nullptr, nullptr);
    EXPECT_FALSE(Blob->IsInit());
    EXPECT_TRUE(Blob->GetStreamIsNull());
    // The outstanding read must be cleared even though there is no id. Otherwise the object would
    // go on claiming that a read is due.
    Blob->SetNeedReadBlob(true);
    Blob->ReadBlob(); // no id: nothing to read
    EXPECT_FALSE(Blob->GetNeedReadBlob());
    EXPECT_EQ(Blob->GetSize(), 0);
    try {
        Blob->AllocBlob(true);
        FAIL() << "opened a blob without id";
    } catch (const EJexError& E) {
        EXPECT_STREQ(E.what(), SCantReadEmptyBlobID);
    }
    EXPECT_THROW(Blob->GetSizeAnsi(), EAssertionFailed);

    // Never prepared: a write makes the value cached for good.
    Blob->SetCached(false);
    // With no prepared server blob there is nowhere to write to, so the object falls back to its
    // cache despite SetCached(false). From then on the pieces hold the sole copy, and switching
    // the cache off is refused.
    Blob->Write(0, 3, "abc");
    EXPECT_TRUE(Blob->GetCached());
    EXPECT_TRUE(Blob->GetForceCachedMode());
    EXPECT_FALSE(Blob->GetStreamIsNull());
    EXPECT_EQ(BlobBytes(*Blob), "abc");
    try {
        Blob->SetCached(false);
        FAIL() << "cache disabled with data";
    } catch (const EJexError& E) {
        EXPECT_STREQ(E.what(), SCannotDisableBlobCache);
    }
    EXPECT_EQ(BlobBytes(*Blob), "abc");

    // A write may start anywhere from 0 up to the current size. "abc" becomes "aXc", then "de" at
    // position 3 extends it to "aXcde". Position 9 would leave a gap behind the five bytes and
    // raises.
    Blob->Write(1, 1, "X");  // inside the value
    Blob->Write(3, 2, "de"); // at its end
    EXPECT_EQ(BlobBytes(*Blob), "aXcde");
    EXPECT_THROW(Blob->Write(9, 1, "x"), EArgumentOutOfRangeException);
    // The null buffer is harmless because the position is rejected before anything is copied.
    EXPECT_THROW(Blob->Read(-1, 1, nullptr), EArgumentOutOfRangeException);
    Blob->Truncate(2);
    EXPECT_EQ(BlobBytes(*Blob), "aX");
    Blob->Clear(true);
    EXPECT_TRUE(Blob->GetStreamIsNull());
    EXPECT_EQ(Blob->GetSize(), 0);
    EXPECT_EQ(Blob->CharSize(), 1);
}

TEST(JexBlobValue, ManySmallWritesAppend) {
    auto Blob = MakeSharedObject<TJexBlob>(nullptr, nullptr);
    const std::string Data = BlobPattern(300000);
    // 300000 is not a multiple of 7: after 42857 full writes one byte is left, which the minimum
    // takes care of.
    for (size_t Done = 0; Done < Data.size(); Done += 7)
        Blob->Write(int64_t(Done), int64_t(std::min<size_t>(7, Data.size() - Done)),
                    Data.data() + Done);
    EXPECT_EQ(BlobBytes(*Blob), Data);
    std::string Middle(1000, '\0');
    EXPECT_EQ(Blob->Read(123456, 1000, Middle.data()), 1000);
    EXPECT_EQ(Middle, Data.substr(123456, 1000));
}

// Chunks longer than the piece size get pieces of their own length, shorter ones share
// pieces: reads, overwrites and truncation cross both kinds of boundary.
TEST(JexBlobValue, MixedChunkSizesKeepEveryPieceBoundary) {
    auto Blob = MakeSharedObject<TJexBlob>(nullptr, nullptr);
    const int64_t Piece = Blob->GetPieceSize();
    std::string Data = BlobPattern(size_t(3 * Piece + 210));
    // The chunks add up to 3 * Piece + 210 when Piece divides by three. Both thirds round down
    // otherwise: a piece of 64 would give 42 + 21 = 63, one byte short, and the assertion after
    // the loop would stop the test. Keep this in mind when changing the piece size or the list.
    const int64_t Chunks[] = {10, Piece + 1, 5, Piece, 2 * Piece / 3, 7, Piece / 3 + 187};
    int64_t Done = 0;
    for (const int64_t N : Chunks) {
        Blob->Write(Done, N, Data.data() + Done);
        Done += N;
    }
    ASSERT_EQ(Done, int64_t(Data.size()));
    EXPECT_EQ(BlobBytes(*Blob), Data);
    // Overwrite and read three bytes around every chunk's end.
    Done = 0;
    for (const int64_t N : Chunks) {
        Done += N;
        // After the first chunk Done is 10, so bytes 8, 9 and 10 are replaced, two before the
        // boundary and one behind it. At the last chunk the data ends, so Len drops to 2. Data
        // gets the same edits and serves as the expected value.
        const int64_t At = std::max<int64_t>(0, Done - 2);
        const int64_t Len = std::min<int64_t>(3, int64_t(Data.size()) - At);
        Blob->Write(At, Len, "xyz");
        Data.replace(size_t(At), size_t(Len), std::string("xyz").substr(0, size_t(Len)));
        std::string Got(size_t(Len), '\0');
        EXPECT_EQ(Blob->Read(At, Len, Got.data()), Len);
        EXPECT_EQ(Got, Data.substr(size_t(At), size_t(Len)));
    }
    EXPECT_EQ(BlobBytes(*Blob), Data);
    // Cut inside the long piece, then grow again from there.
    Blob->Truncate(Piece + 100);
    Blob->Write(Piece + 100, 3, "end");
    EXPECT_EQ(BlobBytes(*Blob), Data.substr(0, size_t(Piece + 100)) + "end");
}

// ---- Round trips through the server ----

TEST_F(JexBlobTest, RoundTripsEverySizeAndMode) {
    // 65535 is the most one segment can hold and 65536 the first size that needs two. The largest
    // value spans many pieces, and 0 checks that an empty blob differs from none.
    const size_t Sizes[] = {0, 1, 65535, 65536, 5 * 1024 * 1024};
    int32_t Id = 0;
    for (const size_t Size : Sizes) {
        for (const bool Streamed : {false, true}) {
            SCOPED_TRACE("size " + std::to_string(Size) + (Streamed ? " stream" : " segmented"));
            const std::string Data = BlobPattern(Size, unsigned(Size));
            // Written through the blob object (chunks not matching the piece size).
            TSharedRef<TJexBlob> Written = WriteThroughBlob(Data, 100000, Streamed);
            EXPECT_TRUE(Written->IsInit());
            EXPECT_EQ(Written->GetBlobLength(), Size);
            Insert(++Id, "B", *Written);
            // Written through the raw client with the largest segments.
            Insert(Id + 1000, "B", RawWrite(Data, 65535, Streamed));
            Restart();
            EXPECT_EQ(RawRead(Select(Id, "B")), Data);

            for (const int32_t Row : {Id, Id + 1000}) {
                // Cached: read whole into the pieces.
                TSharedRef<TJexBlob> Cached = BlobOfRow(Row, "B", true, Streamed);
                Cached->ReadBlob();
                EXPECT_EQ(BlobBytes(*Cached), Data);
                EXPECT_TRUE(Cached->GetCached());
                // Deferred: the size comes from the server without reading.
                TSharedRef<TJexBlob> Deferred = BlobOfRow(Row, "B", true, Streamed);
                Deferred->SetNeedReadBlob(true);
                EXPECT_EQ(Deferred->GetSize(), int64_t(Size));
                // No piece exists yet, which proves that the size was answered without loading the
                // value. Checking this after BlobBytes would be too late, as that performs the
                // read.
                EXPECT_EQ(Deferred->FirstPiece(), nullptr);
                EXPECT_EQ(BlobBytes(*Deferred), Data);
                EXPECT_FALSE(Deferred->GetNeedReadBlob());
                // Not cached: read straight from the server in chunks.
                TSharedRef<TJexBlob> Direct = BlobOfRow(Row, "B", false, Streamed);
                std::string Read(Size, '\0');
                int64_t Done = 0;
                while (Done < int64_t(Size)) {
                    // A direct read may return fewer bytes than asked for, so the loop advances by
                    // N. The assertion keeps a read that returns 0 from looping forever.
                    const int64_t N = Direct->Read(Done, 70000, Read.data() + Done);
                    ASSERT_GT(N, 0);
                    Done += N;
                }
                EXPECT_EQ(Read, Data);
                // The server's blob type decides the mode the information leaves.
                EXPECT_EQ(Direct->GetStreamed(), Streamed);
            }
        }
    }
}

TEST_F(JexBlobTest, NullColumnHasNoBlob) {
    Insert(1, "B", ISC_QUAD{}, true);
    Restart();
    bool IsNull = false;
    const ISC_QUAD Id = Select(1, "B", &IsNull);
    EXPECT_TRUE(IsNull);
    TSharedRef<TJexBlob> Blob = NewBlob();
    // The id fetched for a NULL column counts as no blob at all, so the size is 0 and a direct
    // read returns 0 bytes instead of raising an error.
    Blob->SetID(IdOf(Id));
    EXPECT_FALSE(Blob->IsInit());
    Blob->SetNeedReadBlob(true);
    EXPECT_EQ(Blob->GetSize(), 0);
    EXPECT_FALSE(Blob->GetNeedReadBlob());
    Blob->SetCached(false);
    char Byte;
    EXPECT_EQ(Blob->Read(0, 1, &Byte), 0);
}

TEST_F(JexBlobTest, EmptyServerBlobDropsTheDeferredRead) {
    Insert(1, "B", RawWrite("", 100));
    Restart();
    TSharedRef<TJexBlob> Blob = BlobOfRow(1, "B", false, false);
    Blob->SetNeedReadBlob(true);
    // Here the id is valid and the server reports length 0. That settles the outstanding read,
    // since there is nothing to load, and no piece is made and no handle stays open.
    EXPECT_EQ(Blob->GetSize(), 0);
    EXPECT_FALSE(Blob->GetNeedReadBlob());
    Blob->ReadBlob();
    EXPECT_EQ(Blob->FirstPiece(), nullptr);
    EXPECT_FALSE(Blob->GetCached()); // nothing read: the mode stays
    EXPECT_EQ(Blob->GetHandle(), 0u);
}

// ---- Text ----

TEST_F(JexBlobTest, Utf8TextReadAsBytesAndAsUtf16) {
    // Two-, three- and four-byte characters.
    const String Text = "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9D\x84\x9E w\xC3\xB6rld";
    Insert(1, "X", RawWrite(Text, 5)); // segments cut through characters
    Restart();
    TSharedRef<TJexBlob> Bytes = BlobOfRow(1, "X", true, false);
    Bytes->SetCharsetID(4);
    Bytes->ReadBlob();
    EXPECT_EQ(Bytes->AsString(), Text);
    TSharedRef<TJexBlob> Wide = BlobOfRow(1, "X", true, false, true);
    Wide->SetCharsetID(4);
    Wide->SetNeedReadBlob(true);
    // The size of a UTF-16 value counts converted bytes, which the server can't tell. This text
    // has 22 bytes in UTF-8 and 16 units in UTF-16, so GetSize gives 32 while GetSizeAnsi gives
    // 22.
    EXPECT_EQ(Wide->GetSize(), int64_t(Utf8ToWide(Text).size() * 2)); // reads first
    EXPECT_EQ(Wide->AsWideString(), Utf8ToWide(Text));
    EXPECT_EQ(Wide->GetSizeAnsi(), int64_t(Text.size()));
    EXPECT_EQ(Wide->CharSize(), 2);
}

TEST_F(JexBlobTest, Utf16ValueIsWrittenAsUtf8InWholeCharacters) {
    // Enough four-byte characters that the chunks of a third of the piece size would
    // end inside surrogate pairs, behind one leading ASCII letter.
    String Text = "a";
    // Each round adds a surrogate pair and one single unit, six bytes in either encoding. The
    // leading letter makes the total 180001 bytes in UTF-8 and 180002 in UTF-16.
    for (int I = 0; I < 30000; ++I)
        Text += "\xF0\x9D\x84\x9E\xC3\xA9";
    const WideString Wide = Utf8ToWide(Text);
    TSharedRef<TJexBlob> Blob = NewBlob(true);
    Blob->SetCharsetID(4);
    // Written in pieces of odd byte counts: units cut across the pieces.
    const auto* Raw = reinterpret_cast<const char*>(Wide.data());
    const size_t Bytes = Wide.size() * 2;
    // 33333 is odd, so the first write ends in the middle of a two-byte unit and the next one
    // supplies its other half. The conversion in WriteBlob has to join units across pieces before
    // it can join pairs.
    for (size_t Done = 0; Done < Bytes; Done += 33333)
        Blob->Write(int64_t(Done), int64_t(std::min<size_t>(33333, Bytes - Done)), Raw + Done);
    Blob->WriteBlob();
    Insert(1, "X", *Blob);
    Restart();
    EXPECT_EQ(RawRead(Select(1, "X")), Text);
    TSharedRef<TJexBlob> Back = BlobOfRow(1, "X", true, false, true);
    Back->ReadBlob();
    EXPECT_EQ(Back->AsWideString(), Wide);
}

TEST_F(JexBlobTest, Utf16ValueWithAnOddByteRaises) {
    TSharedRef<TJexBlob> Blob = NewBlob(true);
    // Three bytes are one complete unit and half of another. WriteBlob finds this before creating
    // a server blob, so cutting the value to two bytes is enough to make the same object writable.
    Blob->Write(0, 3, "a\0b");
    EXPECT_THROW(Blob->WriteBlob(), EJexError);
    EXPECT_FALSE(Blob->IsInit()); // no server blob was made
    Blob->Truncate(2);
    Blob->WriteBlob();
    Insert(1, "X", *Blob);
    EXPECT_EQ(RawRead(Select(1, "X")), "a");
}

// ---- Mended faults ----

TEST_F(JexBlobTest, LongDirectWritesAreSplitIntoSegments) {
    const std::string Data = BlobPattern(200000);
    for (const bool Streamed : {false, true}) {
        SCOPED_TRACE(Streamed ? "stream" : "segmented");
        TSharedRef<TJexBlob> Blob = NewBlob();
        Blob->SetCached(false);
        Blob->SetStreamed(Streamed);
        // Opens the server blob ahead of the first write. Without this call the write would go to
        // the cache, as for a value never prepared, and the direct path would not be tested.
        Blob->PrepareBlob();
        // One segment holds at most 65535 bytes, so this call needs at least three, for instance
        // 65535, 65535 and 18930, and the next call needs one more. That is where the lower bound
        // of 4 segments below comes from.
        Blob->Write(0, 150000, Data.data()); // more than 65535 bytes in one call
        Blob->Write(150000, 50000, Data.data() + 150000);
        EXPECT_FALSE(Blob->GetForceCachedMode());
        EXPECT_EQ(Blob->FirstPiece(), nullptr);
        Blob->CheckInfo();
        EXPECT_EQ(Blob->GetBlobLength(), Data.size());
        // The direct write has to be finished before its id goes into a row. There is no Restart
        // here, since the same transaction can read the value back.
        Blob->CloseBlob();
        const int32_t Id = Streamed ? 2 : 1;
        Insert(Id, "B", *Blob);
        EXPECT_EQ(RawRead(Select(Id, "B")), Data);
    }
    TSharedRef<TJexBlob> Segmented = BlobOfRow(1, "B", false, false);
    Segmented->CheckInfo();
    EXPECT_GE(Segmented->GetNumSegments(), 4u);
    EXPECT_LE(Segmented->GetMaxSegmentSize(), 65535);
}

TEST_F(JexBlobTest, SegmentedDirectWritesRefuseOtherPositions) {
    TSharedRef<TJexBlob> Blob = NewBlob();
    Blob->SetCached(false);
    Blob->PrepareBlob();
    Blob->Write(0, 3, "abc");
    try {
        Blob->Write(1, 1, "x");
        FAIL() << "wrote inside a segmented blob";
    } catch (const EJexError& E) {
        EXPECT_STREQ(E.what(), SCantWriteBlobPosition);
    }
    // The refused write leaves the blob open and its end at position 3, so writing can go on
    // there. The stored value shows that no byte of the failed call slipped in.
    Blob->Write(3, 2, "de");
    Blob->CloseBlob();
    Insert(1, "B", *Blob);
    EXPECT_EQ(RawRead(Select(1, "B")), "abcde");
}

TEST_F(JexBlobTest, ReadsReachingTheEndReturnTheBytesCopied) {
    const std::string Data = BlobPattern(1000);
    Insert(1, "B", RawWrite(Data, 300));
    Insert(2, "B", RawWrite(Data, 300, true));
    Restart();
    struct TCase {
        int32_t Row;
        bool Streamed;
        int64_t Position;
    };
    for (const TCase Case :
         {TCase{1, false, 0}, TCase{1, false, 400}, TCase{2, true, 0}, TCase{2, true, 400}}) {
        SCOPED_TRACE(std::to_string(Case.Row) + " at " + std::to_string(Case.Position));
        TSharedRef<TJexBlob> Blob = BlobOfRow(Case.Row, "B", false, Case.Streamed);
        std::string Out(5000, '\0');
        // Asks for 5000 bytes where 1000 exist. From position 400, which lies inside the second
        // 300-byte segment, the result must be 600, the bytes really copied and not the count
        // requested.
        const int64_t N = Blob->Read(Case.Position, 5000, Out.data());
        EXPECT_EQ(N, 1000 - Case.Position);
        EXPECT_EQ(Out.substr(0, size_t(N)), Data.substr(size_t(Case.Position)));
        // Whatever mode the value is left in, it still reads the same bytes.
        std::string Again(100, '\0');
        EXPECT_EQ(Blob->Read(900, 100, Again.data()), 100);
        EXPECT_EQ(Again, Data.substr(900));
    }
}

TEST_F(JexBlobTest, PositionedReadsOnSegmentedBlobsHonourThePosition) {
    const std::string Data = BlobPattern(300000);
    Insert(1, "B", RawWrite(Data, 1000));
    Restart();
    TSharedRef<TJexBlob> Blob = BlobOfRow(1, "B", false, false);
    struct TCase {
        int64_t Position;
        int64_t Count;
    };
    // Forward, forward across segments, backwards, to the start, beyond the end.
    for (const TCase Case :
         {TCase{500, 100}, TCase{120000, 70000}, TCase{100, 50}, TCase{0, 10}, TCase{299990, 10}}) {
        SCOPED_TRACE(std::to_string(Case.Position));
        std::string Out(size_t(Case.Count), '\0');
        ASSERT_EQ(Blob->Read(Case.Position, Case.Count, Out.data()), Case.Count);
        EXPECT_EQ(Out, Data.substr(size_t(Case.Position), size_t(Case.Count)));
        EXPECT_FALSE(Blob->GetCached());
    }
    char Byte = 0;
    // Behind the end of a segmented blob a read returns 0. A stream blob raises an error for such
    // a position, as the next test shows.
    EXPECT_EQ(Blob->Read(400000, 1, &Byte), 0);
}

TEST_F(JexBlobTest, PositionedReadsOnStreamBlobs) {
    const std::string Data = BlobPattern(200000);
    Insert(1, "B", RawWrite(Data, 4096, true));
    Restart();
    TSharedRef<TJexBlob> Blob = BlobOfRow(1, "B", false, true);
    // The order jumps back and forth on purpose: each read must go to its own position and not
    // continue from the one before.
    for (const int64_t Position : {150000, 10, 199990, 65535, 0}) {
        SCOPED_TRACE(std::to_string(Position));
        std::string Out(10, '\0');
        ASSERT_EQ(Blob->Read(Position, 10, Out.data()), 10);
        EXPECT_EQ(Out, Data.substr(size_t(Position), 10));
    }
    EXPECT_TRUE(Blob->GetStreamed());
    EXPECT_FALSE(Blob->GetCached());
    // A position behind the end cannot be reached.
    char Byte = 0;
    EXPECT_THROW(Blob->Read(300000, 1, &Byte), EJexError);
    // Streaming cannot be switched off while the blob is open.
    try {
        Blob->SetStreamed(false);
        FAIL() << "streaming switched off with an open blob";
    } catch (const EJexError& E) {
        EXPECT_STREQ(E.what(), SCannotChangeStreamed);
    }
    // The failed read above left the blob open. Closing it lifts the restriction, and the same
    // call to SetStreamed then succeeds.
    Blob->CloseBlob();
    Blob->SetStreamed(false);
    EXPECT_FALSE(Blob->GetStreamed());
}

TEST_F(JexBlobTest, StreamRequestedForASegmentedBlobIsSwitchedOff) {
    Insert(1, "B", RawWrite(BlobPattern(5000), 1000));
    Restart();
    TSharedRef<TJexBlob> Blob = BlobOfRow(1, "B", false, true);
    // Asking for the length also brings the server's blob type. It overrides the streaming that
    // was requested, and 5000 bytes in segments of 1000 are then reported as 5 segments.
    EXPECT_EQ(Blob->LengthBlob(), 5000);
    EXPECT_FALSE(Blob->GetStreamed());
    EXPECT_EQ(Blob->GetNumSegments(), 5u);
    EXPECT_EQ(Blob->GetMaxSegmentSize(), 1000);
    Blob->ReadBlob();
    EXPECT_EQ(BlobBytes(*Blob), BlobPattern(5000));
    // Created as not cached, but reading it whole put the value into the pieces, and the mode
    // follows. An empty value doesn't cause this switch.
    EXPECT_TRUE(Blob->GetCached());
}

TEST_F(JexBlobTest, CacheSwitchesAndClones) {
    const std::string Data = BlobPattern(70000);
    Insert(1, "B", RawWrite(Data, 65535));
    Insert(3, "B", RawWrite(Data, 65535, true));
    Restart();
    TSharedRef<TJexBlob> Blob = BlobOfRow(1, "B", false, false);
    EXPECT_EQ(Blob->FirstPiece(), nullptr);
    Blob->SetCached(true); // reads the value first
    EXPECT_EQ(Blob->GetBlobLength(), Data.size());
    EXPECT_EQ(BlobBytes(*Blob), Data);
    Blob->SetSubType(0);
    // The clone takes the bytes but not the server blob, so it has no id until its own WriteBlob.
    // That makes it independent: storing it in row 2 creates a second server blob.
    TSharedRef<TJexBlob> Clone(Blob->CreateClone());
    EXPECT_EQ(BlobBytes(*Clone), Data);
    // A streamed value read whole keeps its data in a clone that is not cached.
    TSharedRef<TJexBlob> Streamed = BlobOfRow(3, "B", false, true);
    Streamed->ReadBlob();
    TSharedRef<TJexBlob> StreamedClone(Streamed->CreateClone());
    EXPECT_FALSE(StreamedClone->GetCached());
    // Switching the cache on normally reads the value from the server first. This clone has data
    // but no id, so such a read would find nothing, and the pieces it holds must be kept.
    StreamedClone->SetCached(true); // no server blob: nothing read, nothing lost
    EXPECT_EQ(BlobBytes(*StreamedClone), Data);
    EXPECT_FALSE(Clone->IsInit());
    EXPECT_TRUE(Clone->GetCached());
    Clone->WriteBlob();
    Insert(2, "B", *Clone);
    EXPECT_EQ(RawRead(Select(2, "B")), Data);

    // A deferred value is read before it changes; Clear drops the read.
    TSharedRef<TJexBlob> Deferred = BlobOfRow(1, "B", true, false);
    Deferred->SetNeedReadBlob(true);
    // Cutting before the read would lose the request or cut an empty value, so Truncate loads all
    // 70000 bytes and then keeps 10. Clear needs no old content and skips the load.
    Deferred->Truncate(10);
    EXPECT_EQ(BlobBytes(*Deferred), Data.substr(0, 10));
    TSharedRef<TJexBlob> Cleared = BlobOfRow(1, "B", true, false);
    Cleared->SetNeedReadBlob(true);
    Cleared->Clear();
    EXPECT_FALSE(Cleared->GetNeedReadBlob());
    EXPECT_EQ(Cleared->GetSize(), 0);
}

TEST_F(JexBlobTest, ServerErrorsRaiseAndLeaveTheValueUsable) {
    TSharedRef<TJexBlob> Blob = NewBlob();
    Blob->SetID(0x0000000100000001LL); // no such blob
    try {
        Blob->ReadBlob();
        FAIL() << "read a blob that does not exist";
    } catch (const EJexError& E) {
        EXPECT_NE(E.ErrorNumber(), 0);
        EXPECT_FALSE(String(E.what()).empty());
    }
    // The handle is 0 after the failed open, so nothing blocks setting another id. The same object
    // then reads a valid blob.
    EXPECT_EQ(Blob->GetHandle(), 0u);
    Insert(1, "B", RawWrite("abc", 10));
    Blob->SetID(IdOf(Select(1, "B")));
    Blob->ReadBlob();
    EXPECT_EQ(BlobBytes(*Blob), "abc");
}

// ---- Blob columns of a record set ----

TEST_F(JexBlobTest, FetchedBlobsReadBackInEveryMode) {
    const size_t Sizes[] = {0, 1, 65535, 65536, 5 * 1024 * 1024};
    for (size_t I = 0; I < std::size(Sizes); ++I) {
        // Rows 1 to 5 are segmented and 11 to 15 hold the same values as streams. With the NULL
        // row 20 that makes the 11 rows counted at the end of each mode.
        Insert(int32_t(I) + 1, "B", RawWrite(BlobPattern(Sizes[I], unsigned(I)), 65535));
        Insert(int32_t(I) + 11, "B", RawWrite(BlobPattern(Sizes[I], unsigned(I)), 65535, true));
    }
    Insert(20, "B", ISC_QUAD{}, true);
    Restart();
    struct TMode {
        const char* Name;
        bool Cache;
        bool Deferred;
        bool Streamed;
    };
    for (const TMode Mode :
         {TMode{"cached", true, false, false}, TMode{"deferred", true, true, false},
          TMode{"not cached", false, false, false},
          TMode{"not cached, streamed", false, false, true}}) {
        SCOPED_TRACE(Mode.Name);
        TGDSRecordSet Rs;
        Rs.SetConnection(Conn.get());
        Rs.SetTransaction(Tr.get());
        Rs.SetSQL("SELECT ID, B FROM T ORDER BY ID");
        Rs.GetGDSCommand()->SetCacheBlobs(Mode.Cache);
        Rs.GetGDSCommand()->SetStreamedBlobs(Mode.Streamed);
        Rs.SetProp(pidDeferredBlobRead, Variant(Mode.Deferred));
        Rs.Open();
        int32_t Rows = 0;
        while (Rs.GetNextRecord(nullptr)) {
            ++Rows;
            const void* Rec = Rs.GetCurrentRecord();
            const int32_t Id = Rs.GetFieldValue(Rs.Fields()[0], Rec).AsInteger();
            SCOPED_TRACE(Id);
            if (Id == 20) {
                EXPECT_TRUE(Rs.GetFieldValue(Rs.Fields()[1], Rec).IsNull());
                continue;
            }
            // The record's slot holds an object handle, not blob bytes, so it is turned back into
            // the object to inspect its state without going through the field value.
            auto* Blob = dynamic_cast<TJexBlob*>(
                TSharedObject::FromHandle(ReadSlotPtr(Rs.GetFieldSlot(Rs.Fields()[1], Rec))));
            ASSERT_NE(Blob, nullptr);
            // Ids 1 and 11 both give index 0, because the pair was written from the same size and
            // seed.
            const size_t Size = Sizes[size_t(Id % 10 - 1)];
            // Read at the fetch only when cached and not deferred.
            EXPECT_EQ(Blob->GetNeedReadBlob(), !(Mode.Cache && !Mode.Deferred));
            EXPECT_EQ(Blob->GetSize(), int64_t(Size));
            EXPECT_EQ(BlobBytes(*Blob), BlobPattern(Size, unsigned(Id % 10 - 1)));
        }
        EXPECT_EQ(Rows, 11);
    }
}

TEST_F(JexBlobTest, BlobFieldNullFlagsAndValues) {
    Insert(1, "B", RawWrite("abc", 10));
    Insert(2, "B", ISC_QUAD{}, true);
    Restart();
    TGDSRecordSet Rs;
    Rs.SetConnection(Conn.get());
    Rs.SetTransaction(Tr.get());
    Rs.SetSQL("SELECT B FROM T ORDER BY ID");
    Rs.SetProp(pidDeferredBlobRead, Variant(true));
    Rs.Open();
    TFieldDesc& Field = Rs.Fields()[0];
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    void* Rec = Rs.GetCurrentRecord();
    auto* Blob = dynamic_cast<TJexBlob*>(
        TSharedObject::FromHandle(ReadSlotPtr(Rs.GetFieldSlot(Field, Rec))));
    ASSERT_NE(Blob, nullptr);
    EXPECT_FALSE(Rs.GetNull(Field, Rec));
    // The value reads itself from the server when it is asked for: a binary blob's bytes.
    EXPECT_EQ(VarToBytes(Rs.GetFieldValue(Field, Rec)), (TBytes{'a', 'b', 'c'}));
    // Null clears the blob.
    Rs.SetNull(Field, Rec, true);
    EXPECT_TRUE(Rs.GetNull(Field, Rec));
    EXPECT_EQ(Blob->GetSize(), 0);
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    // The record pointer is taken again after each move to another record, as the slots must be
    // those of the current one.
    Rec = Rs.GetCurrentRecord();
    EXPECT_TRUE(Rs.GetNull(Field, Rec));
    EXPECT_TRUE(Rs.GetFieldValue(Field, Rec).IsNull());
}

TEST_F(JexBlobTest, Utf8TextColumnsOfAUnicodeConnectionAreUtf16) {
    // The 70000 plain letters make the text longer than one segment can be, and the multibyte
    // characters on both sides show whether the conversion stays in step up to the end.
    const String Text = "h\xC3\xA9llo \xF0\x9D\x84\x9E " + String(70000, 'x') + "\xD0\x96";
    Insert(1, "X", RawWrite(Text, 4000));
    Restart();
    // The fixture's connection doesn't ask for Unicode, so this test opens a second one. It sees
    // the row because Restart committed it. The Unicode and memo settings are made before Connect.
    TGDSConnection Unicode;
    Unicode.SetUsername("SYSDBA");
    Unicode.SetDatabase(Db->Path());
    Unicode.SetCharset("UTF8");
    Unicode.SetUseUnicode(true);
    Unicode.SetEnableMemos(true);
    Unicode.Connect("");
    TGDSTransaction UTr;
    UTr.AddConnection(&Unicode);
    UTr.StartTransaction();
    {
        TGDSRecordSet Rs;
        Rs.SetConnection(&Unicode);
        Rs.SetTransaction(&UTr);
        Rs.SetSQL("SELECT X FROM T WHERE ID = 1");
        Rs.Open();
        ASSERT_TRUE(Rs.GetNextRecord(nullptr));
        EXPECT_EQ(Rs.Fields()[0].GetDataType(), dtWideMemo);
        auto* Blob = dynamic_cast<TJexBlob*>(TSharedObject::FromHandle(
            ReadSlotPtr(Rs.GetFieldSlot(Rs.Fields()[0], Rs.GetCurrentRecord()))));
        ASSERT_NE(Blob, nullptr);
        EXPECT_TRUE(Blob->IsUnicode());
        EXPECT_EQ(Blob->AsWideString(), Utf8ToWide(Text));
        EXPECT_EQ(Rs.GetFieldValue(Rs.Fields()[0], Rs.GetCurrentRecord()).AsWideString(),
                  Utf8ToWide(Text));
    }
    UTr.Commit();
    Unicode.Disconnect();
}

// ---- Parameter blobs ----

class JexBlobParamTest : public JexBlobTest {
protected:
    void SetUp() override {
        JexBlobTest::SetUp();
        Command.SetConnection(Conn.get());
        Command.SetTransaction(Tr.get());
    }
    TJexParamDesc& NewParam(uint16_t DataType, TParamDirection Direction) {
        // Each parameter is allocated separately, so references returned earlier stay valid while
        // the vector grows.
        Params.push_back(std::make_unique<TJexParamDesc>());
        TJexParamDesc& Param = *Params.back();
        Param.SetDataType(DataType);
        Param.SetParamType(Direction);
        return Param;
    }
    TGDSCommand Command;
    std::vector<std::unique_ptr<TJexParamDesc>> Params;
};

TEST_F(JexBlobParamTest, InputValuesAreWrittenAsNewServerBlobs) {
    struct TCase {
        const char* Name;
        uint16_t DataType;
        Variant Value;
        std::string Stored;
    };
    const std::string Big = BlobPattern(200000);
    const TCase Cases[] = {
        {"bytes", dtBlob, ByteArray({0, 1, 0xFF}), std::string("\0\1\xFF", 3)},
        {"text", dtMemo, Variant(String(Big)), Big},
        {"UTF-16 text", dtWideMemo, Variant(String("\xC3\xA9\xF0\x9D\x84\x9E")),
         "\xC3\xA9\xF0\x9D\x84\x9E"},
        {"empty", dtBlob, Variant(String()), ""},
    };
    int32_t Id = 0;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TJexParamDesc& Param = NewParam(Case.DataType, pdInput);
        Param.SetValue(Case.Value);
        TSQLDA Descriptor(Conn.get(), vtGDS);
        Descriptor.AllocSQLDA(1);
        TSQLVARAccessor& SQLVAR = Descriptor.Vars(0);
        // Binding returns the address of the id inside the parameter's blob, not a copy of the id.
        // WriteBlobParam creates the server blob later, and the address taken here then shows its
        // new id, which is what gets inserted.
        auto* IdCell = static_cast<ISC_QUAD*>(BindBlobParam(Command, Param, 0, nullptr, SQLVAR));
        ASSERT_NE(IdCell, nullptr);
        TJexBlob* Blob = ParamBlob(Param, 0, false);
        ASSERT_NE(Blob, nullptr);
        EXPECT_EQ(IdCell, Blob->GetIDPtr());
        EXPECT_EQ(Blob->IsUnicode(), Case.DataType == dtWideMemo);
        WriteBlobParam(Command, Param, 0, false);
        EXPECT_TRUE(Blob->IsInit());
        Insert(++Id, "B", *IdCell);
        EXPECT_EQ(RawRead(Select(Id, "B")), Case.Stored);
        // Null after a value: the old blob is not sent again.
        Param.SetNull(true);
        EXPECT_EQ(BindBlobParam(Command, Param, 0, nullptr, SQLVAR), nullptr);
    }
}

TEST_F(JexBlobParamTest, OutputIdsAreReadIntoTheItemsBlob) {
    const std::string Data = BlobPattern(70000);
    const ISC_QUAD Stored = RawWrite(Data, 1000);
    for (const bool Cache : {true, false}) {
        SCOPED_TRACE(Cache ? "cached" : "not cached");
        Command.SetCacheBlobs(Cache);
        TJexParamDesc& Param = NewParam(dtBlob, pdOutput);
        TSQLDA Descriptor(Conn.get(), vtGDS);
        Descriptor.AllocSQLDA(1);
        int64_t Item = 0;
        // Without a blob the client writes the id into the item.
        EXPECT_EQ(BindBlobParam(Command, Param, 0, &Item, Descriptor.Vars(0)), &Item);
        std::memcpy(&Item, &Stored, sizeof(Item));
        // Turns the id in the item into a blob object owned by the parameter's item. When caching
        // is on the value is loaded at once; otherwise it waits until BlobBytes asks for it.
        ReadOutBlobParam(Command, Param, 0, &Item);
        TJexBlob* Blob = ParamBlob(Param, 0, false);
        ASSERT_NE(Blob, nullptr);
        EXPECT_EQ(Blob->GetID(), Item);
        EXPECT_EQ(Blob->FirstPiece() != nullptr, Cache); // read at once only when cached
        EXPECT_EQ(BlobBytes(*Blob), Data);
        // With a blob the client writes the id straight into its id cell.
        EXPECT_EQ(BindBlobParam(Command, Param, 0, &Item, Descriptor.Vars(0)), Blob->GetIDPtr());
    }
}

} // namespace
} // namespace zemfa
