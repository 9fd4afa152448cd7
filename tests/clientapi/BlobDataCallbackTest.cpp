// ctest-labels: embedded
// Blob parameters fed piece by piece through the command's blob-data callback, and the
// compression marks of blobs written and fetched, against the embedded engine.
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexParamDesc.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Byte 0 is 0 and byte 256 is 1, because the I / 253 term shifts the sequence that I * 31 alone
// would repeat every 256 bytes. Pieces that are swapped, lost or sent twice therefore change the
// value.
std::string Pattern(size_t Size) {
    std::string Data(Size, '\0');
    for (size_t I = 0; I < Size; ++I)
        Data[I] = static_cast<char>((I * 31 + I / 253) & 0xFF);
    return Data;
}

// Hands Data over in pieces of at most PieceSize bytes, then Size 0.
struct TPieceFeeder {
    std::string Data;
    // 65535 is the most that the callback's uint16_t Size can report. With 65536 the cast below
    // would give 0 and end the stream early, although Offset had moved on.
    size_t PieceSize = 65535;
    TJexBlobMode Mode = bmStream;
    // Nothing here rewinds the position, so a test that reuses a feeder must set it back to 0 or
    // the next run gets only the closing Size 0.
    size_t Offset = 0;
    int32_t Calls = 0;

    // The callback keeps a pointer to this feeder and reads its fields at each call, so the feeder
    // must outlive the command, and a changed Mode takes effect without installing the callback
    // again.
    TGetBlobData Callback() {
        return [this](TParamDesc& Param, void*& Out, uint16_t& Size, TJexBlobMode& WriteMode) {
            EXPECT_EQ(Param.GetName(), "B");
            // The command must clear Out and Size before every call, so nothing from the previous
            // piece is left in them.
            EXPECT_EQ(Out, nullptr);
            EXPECT_EQ(Size, 0);
            ++Calls;
            WriteMode = Mode;
            // Offset never passes the end of Data, so the subtraction cannot wrap. 200000 bytes at
            // 65535 give three full pieces, one of 3395 and then 0.
            const size_t Piece = std::min(PieceSize, Data.size() - Offset);
            Out = Piece > 0 ? Data.data() + Offset : nullptr;
            Size = static_cast<uint16_t>(Piece);
            Offset += Piece;
        };
    }
};

class BlobDataCallbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("blobdata.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, B BLOB SUB_TYPE 0)");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM T");
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    void TearDown() override {
        // Rolling back discards the rows a test inserted, which were never committed.
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
    }

    std::unique_ptr<TGDSCommand> Inserter(TPieceFeeder& Feeder) {
        auto C = std::make_unique<TGDSCommand>();
        C->SetConnection(&Connection);
        C->SetTransaction(&Transaction);
        C->SetSQL("INSERT INTO T (ID, B) VALUES (:ID, :B)");
        C->Params()[0]->SetDataType(dtInt32);
        C->Params()[1]->SetDataType(dtBlob);
        C->SetStreamedBlobs(true);
        C->SetGetBlobData(Feeder.Callback());
        return C;
    }
    // The stored value of row Id; "NULL" for SQL NULL, "no row" without the row.
    std::string Stored(int32_t Id, int32_t CompressMode = 0, bool* Compressed = nullptr) {
        TGDSRecordSet Rs;
        Rs.SetConnection(&Connection);
        // The reader shares the inserting transaction, so it sees rows that are not yet committed.
        Rs.SetTransaction(&Transaction);
        Rs.SetSQL("SELECT B FROM T WHERE ID = " + std::to_string(Id));
        Rs.GetCommand()->SetCompressBlob(CompressMode);
        Rs.Open();
        // On this return and the NULL one, *Compressed keeps whatever the caller put in it.
        if (!Rs.GetNextRecord(nullptr)) return "no row";
        TFieldDesc& Field = Rs.Fields()[0];
        const void* Rec = Rs.GetCurrentRecord();
        if (Rs.GetNull(Field, Rec)) return "NULL";
        // The record's slot holds a handle to the blob object, not the bytes themselves.
        auto* Blob = dynamic_cast<TJexBlob*>(
            TSharedObject::FromHandle(ReadSlotPtr(Rs.GetFieldSlot(Field, Rec))));
        if (Compressed != nullptr) *Compressed = Blob->GetCompressed();
        const TBytes Bytes = Blob->AsBytes();
        // Building from the range keeps the zero bytes that Pattern produces.
        return std::string(Bytes.begin(), Bytes.end());
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
};

EmbeddedDatabase* BlobDataCallbackTest::Db = nullptr;

TEST_F(BlobDataCallbackTest, StreamedPiecesBecomeTheValue) {
    struct TCase {
        size_t Size;
        size_t PieceSize;
        bool ParamNull; // the parameter itself has no value
    };
    int32_t Id = 0;
    // 70000 bytes in sevens take 10000 pieces and 10001 calls. Size 0 takes the closing call alone
    // and must store an empty blob, which Stored tells apart from NULL.
    for (const TCase Case : {TCase{200000, 65535, true}, TCase{1, 1, false}, TCase{70000, 7, true},
                             TCase{0, 65535, true}}) {
        SCOPED_TRACE(std::to_string(Case.Size) + " in pieces of " + std::to_string(Case.PieceSize));
        TPieceFeeder Feeder{Pattern(Case.Size), Case.PieceSize};
        auto C = Inserter(Feeder);
        C->Params()[0]->SetValue(++Id);
        if (Case.ParamNull)
            C->Params()[1]->SetNull(true);
        else
            C->Params()[1]->SetValue(Variant(String("ignored")));
        C->Execute();
        // One call per piece and one that ends the stream.
        EXPECT_EQ(Feeder.Calls, int32_t((Case.Size + Case.PieceSize - 1) / Case.PieceSize) + 1);
        EXPECT_TRUE(Stored(Id) == Feeder.Data);
    }
}

TEST_F(BlobDataCallbackTest, ValueAndNullModes) {
    TPieceFeeder Feeder{"pieces"};
    auto C = Inserter(Feeder);
    // In this mode the callback still offers "pieces", yet the parameter's own value must be
    // stored.
    Feeder.Mode = bmValue;
    C->Params()[0]->SetValue(1);
    C->Params()[1]->SetValue(Variant(String("own value")));
    C->Execute();
    Feeder.Mode = bmNull;
    // The first execution moved Offset to 6. Rewinding makes the callback offer real bytes again,
    // so the NULL result shows that bmNull overrides both them and the parameter's value.
    Feeder.Offset = 0;
    C->Params()[0]->SetValue(2);
    C->Params()[1]->SetValue(Variant(String("own value")));
    C->Execute();
    // The blob's own value without the cache.
    Feeder.Mode = bmValue;
    C->SetCacheBlobs(false);
    C->Params()[0]->SetValue(4);
    C->Params()[1]->SetValue(Variant(String("not cached")));
    C->Execute();
    C->SetCacheBlobs(true);
    // Without streamed blobs the callback is not asked.
    C->SetStreamedBlobs(false);
    Feeder.Calls = 0;
    C->Params()[0]->SetValue(3);
    C->Params()[1]->SetValue(Variant(String("cached")));
    C->Execute();
    EXPECT_EQ(Feeder.Calls, 0);
    EXPECT_EQ(Stored(1), "own value");
    EXPECT_EQ(Stored(2), "NULL");
    EXPECT_EQ(Stored(3), "cached");
    EXPECT_EQ(Stored(4), "not cached");
}

TEST_F(BlobDataCallbackTest, FailingCallbackStoresNothingAndCommandStaysUsable) {
    TPieceFeeder Feeder{Pattern(1000), 100};
    auto C = Inserter(Feeder);
    C->SetGetBlobData(
        [&Feeder](TParamDesc& Param, void*& Data, uint16_t& Size, TJexBlobMode& Mode) {
            // Three pieces, 300 bytes, have been handed over by the time the fourth call throws,
            // so the failure comes in the middle of the stream.
            if (Feeder.Calls == 3) throw std::runtime_error("source gone");
            Feeder.Callback()(Param, Data, Size, Mode);
        });
    C->Params()[0]->SetValue(1);
    C->Params()[1]->SetNull(true);
    EXPECT_THROW(C->Execute(), std::runtime_error);
    // Size without data is refused, not read.
    C->SetGetBlobData([](TParamDesc&, void*& Data, uint16_t& Size, TJexBlobMode& Mode) {
        Mode = bmStream;
        Data = nullptr;
        Size = 10;
    });
    EXPECT_THROW(C->Execute(), EDatabaseError);
    EXPECT_EQ(Stored(1), "no row");
    // The aborted run left Offset at 300 and Calls at 3. Without the rewind, only the last 700
    // bytes would be sent. The parameters still hold ID 1 and NULL from before.
    Feeder.Offset = 0;
    Feeder.Calls = 0;
    C->SetGetBlobData(Feeder.Callback());
    C->Execute();
    EXPECT_TRUE(Stored(1) == Feeder.Data);
}

TEST_F(BlobDataCallbackTest, CompressionMarks) {
    TPieceFeeder Feeder{"value"};
    // The mode acts as two independent bits: 1 marks fetched blobs and 2 marks written ones, so 3
    // marks both and 0 neither.
    for (const int32_t Mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(Mode);
        auto C = Inserter(Feeder);
        C->SetStreamedBlobs(false);
        C->SetCompressBlob(Mode);
        C->Params()[0]->SetValue(Mode + 10);
        C->Params()[1]->SetValue(Variant(String("value")));
        C->Execute();
        // Parameters are marked for server-side compression, fetched values for
        // client-side; both read the same.
        auto* Blob = dynamic_cast<TJexBlob*>(C->Params()[1]->GetItemObject(0));
        ASSERT_NE(Blob, nullptr);
        EXPECT_EQ(Blob->GetCompressed(), Mode >= 2);
        // Starting from false means a missing or NULL row cannot pass for a marked blob in modes 1
        // and 3.
        bool Compressed = false;
        EXPECT_EQ(Stored(Mode + 10, Mode, &Compressed), "value");
        EXPECT_EQ(Compressed, Mode == 1 || Mode == 3);
    }
}

} // namespace
} // namespace zemfa
