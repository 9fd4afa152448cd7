// ctest-labels: embedded
// Blobs through command parameters against the embedded engine, and output parameters of
// EXECUTE PROCEDURE and INSERT ... RETURNING in every Firebird 3 type.
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexParamDesc.h"
#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

std::string Pattern(size_t Size, unsigned Seed) {
    std::string Data(Size, '\0');
    for (size_t I = 0; I < Size; ++I)
        Data[I] = static_cast<char>((I * 31 + I / 251 + Seed) & 0xFF);
    return Data;
}

// Array bounds are inclusive, so N bytes give 0 to N - 1, and an empty input gives the range 0 to
// -1, which has no elements.
Variant ByteArray(const std::string& Bytes) {
    Variant Result = VarArrayCreate({0, int32_t(Bytes.size()) - 1}, varByte);
    for (size_t I = 0; I < Bytes.size(); ++I)
        VarArrayPut(Result, Variant(uint8_t(Bytes[I])), {int32_t(I)});
    return Result;
}

// Null when item 0 holds no object or an object of another type, so callers assert on the result
// before using it.
TJexBlob* BlobOf(TParamDesc& Param) {
    return dynamic_cast<TJexBlob*>(Param.GetItemObject(0));
}

// Building the string from iterators keeps embedded zero bytes.
std::string BytesOf(TBlob& Blob) {
    const TBytes Bytes = Blob.AsBytes();
    return std::string(Bytes.begin(), Bytes.end());
}

// One database serves the whole suite, while each test gets its own connection and transaction.
// Tests run a command on Tr, check the output parameters inside that transaction, then commit and
// check what was really stored through a separate reader.
class JexBlobCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("blobcmd.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, B BLOB SUB_TYPE 0, "
                    "X BLOB SUB_TYPE TEXT CHARACTER SET UTF8)");
        // The same column list declares table A and the outputs of both procedures, so one set of
        // expectations fits the procedure and the INSERT alike.
        Db->Execute(std::string("CREATE TABLE A (") + AllColumns + ")");
        Db->Execute(std::string("CREATE PROCEDURE P_ALL RETURNS (") + AllColumns + ") AS BEGIN " +
                    AllAssignments + " END");
        // The body assigns nothing, so every output stays NULL.
        Db->Execute(std::string("CREATE PROCEDURE P_NULLS RETURNS (") + AllColumns +
                    ") AS BEGIN END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        // Tests reuse the same small IDs, which are the primary key, so rows committed by an
        // earlier test have to go first.
        Db->Execute("DELETE FROM T");
        Connect(false);
    }
    void TearDown() override { Disconnect(); }

    // The options are set before the connection opens, and the transaction is attached to the
    // connection before it starts. To change UseUnicode, a test calls Disconnect and then Connect
    // again.
    void Connect(bool UseUnicode) {
        Conn = std::make_unique<TGDSConnection>();
        Conn->SetUsername("SYSDBA");
        Conn->SetDatabase(Db->Path());
        Conn->SetCharset("UTF8");
        Conn->SetUseUnicode(UseUnicode);
        Conn->Connect("");
        Tr = std::make_unique<TGDSTransaction>();
        Tr->AddConnection(Conn.get());
        Tr->StartTransaction();
    }
    // A test may have ended the transaction already, hence the check before the rollback. The
    // transaction holds a raw pointer to the connection, so it is destroyed first; the connection
    // object itself lives until the next Connect or the end of the fixture.
    void Disconnect() {
        if (Tr->GetInTransaction()) Tr->Rollback();
        Tr.reset();
        Conn->Disconnect();
    }
    // The command gets raw pointers to Conn and Tr, so it must be gone before Disconnect. A local
    // in the test body is, because TearDown runs after the body.
    std::unique_ptr<TGDSCommand> NewCommand(const String& SQL) {
        auto Command = std::make_unique<TGDSCommand>();
        Command->SetConnection(Conn.get());
        Command->SetTransaction(Tr.get());
        Command->SetSQL(SQL);
        return Command;
    }
    // The stored bytes of a row's blob column, read in a transaction of their own; "NULL"
    // for SQL NULL.
    std::string Stored(int32_t Id, const char* Column) {
        // Firebird does not show one transaction the uncommitted rows of another, so the caller
        // has to commit before calling this.
        TGDSTransaction Reader;
        Reader.AddConnection(Conn.get());
        Reader.StartTransaction();
        // Distinct marker texts let a failed comparison tell a missing row from a NULL column or a
        // missing blob object.
        std::string Result = "no row";
        {
            // The record set lives in an inner scope so that it is closed and destroyed before its
            // transaction commits.
            TGDSRecordSet Rs;
            Rs.SetConnection(Conn.get());
            Rs.SetTransaction(&Reader);
            Rs.SetSQL(std::string("SELECT ") + Column + " FROM T WHERE ID = " + std::to_string(Id));
            Rs.Open();
            if (Rs.GetNextRecord(nullptr)) {
                TFieldDesc& Field = Rs.Fields()[0];
                const void* Rec = Rs.GetCurrentRecord();
                // The record slot holds an object handle, not the blob's bytes. The null flag is
                // tested first below, so the blob is read only for a non-NULL field, and its bytes
                // are copied out while the record set is still open.
                auto* Blob = dynamic_cast<TJexBlob*>(
                    TSharedObject::FromHandle(ReadSlotPtr(Rs.GetFieldSlot(Field, Rec))));
                Result = Rs.GetNull(Field, Rec) ? "NULL"
                         : Blob != nullptr      ? BytesOf(*Blob)
                                                : "no blob";
            }
        }
        Reader.Commit();
        return Result;
    }

    // ExpectEveryType checks by position, so the order and the count of 17 must match AllValues,
    // the RETURNING list and the indexes used there.
    static constexpr const char* AllColumns =
        "SI SMALLINT, I INTEGER, BI BIGINT, F FLOAT, D DOUBLE PRECISION, N41 NUMERIC(4,1), "
        "N92 NUMERIC(9,2), N184 NUMERIC(18,4), DT DATE, TM TIME, TS TIMESTAMP, "
        "C CHAR(6) CHARACTER SET UTF8, V VARCHAR(20) CHARACTER SET UTF8, "
        "O VARCHAR(4) CHARACTER SET OCTETS, BO BOOLEAN, B BLOB SUB_TYPE 0, "
        "X BLOB SUB_TYPE TEXT CHARACTER SET UTF8";
    static constexpr const char* AllValues =
        "-12345, 2000000001, -9000000000000000001, 1.5, -2.25, -123.4, 1234567.89, "
        "-12345678901234.5678, DATE '2024-02-29', TIME '13:14:15.1230', "
        "TIMESTAMP '1999-12-31 23:59:58.5000', 'ab', 'x\xC3\xA9', x'00FF10', TRUE, "
        "x'000102FF', 'text \xF0\x9D\x84\x9E'";
    // The same values as AllValues in PSQL form; a change in one needs the same change in the
    // other and in ExpectEveryType.
    static constexpr const char* AllAssignments =
        "SI = -12345; I = 2000000001; BI = -9000000000000000001; F = 1.5; D = -2.25; "
        "N41 = -123.4; N92 = 1234567.89; N184 = -12345678901234.5678; DT = DATE '2024-02-29'; "
        "TM = TIME '13:14:15.1230'; TS = TIMESTAMP '1999-12-31 23:59:58.5000'; C = 'ab'; "
        "V = 'x\xC3\xA9'; O = x'00FF10'; BO = TRUE; B = x'000102FF'; X = 'text \xF0\x9D\x84\x9E';";

    // The output values of a statement that returns every column of AllColumns, in order.
    void ExpectEveryType(TGDSCommand& Command, int32_t First) {
        // First is the index of the first output parameter; it is 0 for a statement without
        // inputs. A failed ASSERT leaves only this function, and here it guards the indexing that
        // follows.
        TParamDescs& P = Command.Params();
        ASSERT_EQ(P.Count(), First + 17);
        auto V = [&](int32_t I) { return P[First + I]->GetValue(); };
        for (int32_t I = 0; I < 17; ++I) {
            SCOPED_TRACE(P[First + I]->GetName());
            EXPECT_EQ(P[First + I]->GetParamType(), pdOutput);
            EXPECT_FALSE(P[First + I]->GetNull());
        }
        EXPECT_EQ(V(0).AsInteger(), -12345);
        EXPECT_EQ(V(1).AsInteger(), 2000000001);
        EXPECT_EQ(V(2).AsInt64(), -9000000000000000001LL);
        EXPECT_DOUBLE_EQ(V(3).AsDouble(), 1.5);
        EXPECT_DOUBLE_EQ(V(4).AsDouble(), -2.25);
        EXPECT_DOUBLE_EQ(V(5).AsDouble(), -123.4);
        EXPECT_DOUBLE_EQ(V(6).AsDouble(), 1234567.89);
        // This value has 18 significant digits, more than a double holds. Near 1.2e13 neighbouring
        // doubles are about 0.002 apart, so the tolerance of 0.01 allows only a few steps.
        EXPECT_NEAR(V(7).AsDouble(), -12345678901234.5678, 0.01);
        EXPECT_DOUBLE_EQ(V(8).AsDateTime(), EncodeDate(2024, 2, 29));
        // The time is a binary fraction, so it is compared with a small tolerance instead of
        // exactly.
        EXPECT_NEAR(V(9).AsDateTime(), EncodeTime(13, 14, 15, 123), 1e-8);
        EXPECT_NEAR(V(10).AsDateTime(), EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 500),
                    1e-8);
        // CHAR(6) pads 'ab' with blanks, which are trimmed before comparing.
        EXPECT_EQ(TrimRight(V(11).AsString()), "ab");
        EXPECT_EQ(V(12).AsString(), "x\xC3\xA9");
        EXPECT_EQ(TJexParamDesc::GetValueBytes(V(13)), (TBytes{0x00, 0xFF, 0x10}));
        EXPECT_TRUE(V(14).AsBoolean());
        TJexBlob* Binary = BlobOf(*P[First + 15]);
        ASSERT_NE(Binary, nullptr);
        // The explicit length 4 is needed because the data starts with a zero byte, which would
        // otherwise end the literal.
        EXPECT_EQ(BytesOf(*Binary), std::string("\0\1\2\xFF", 4));
        TJexBlob* Text = BlobOf(*P[First + 16]);
        ASSERT_NE(Text, nullptr);
        EXPECT_EQ(Text->AsString(), "text \xF0\x9D\x84\x9E");
    }

    static EmbeddedDatabase* Db;
    // Tr is declared after Conn, so it is also destroyed before it if Disconnect has not run.
    std::unique_ptr<TGDSConnection> Conn;
    std::unique_ptr<TGDSTransaction> Tr;
};

EmbeddedDatabase* JexBlobCommandTest::Db = nullptr;

// ---- Blobs written through parameters ----

TEST_F(JexBlobCommandTest, BlobParametersOfEverySizeReadBackEqual) {
    // 65535 is the largest length a 16-bit segment count can hold and 65536 the first beyond it; 5
    // MB takes many segments. Size 0 must come back as an empty blob, not as NULL.
    const size_t Sizes[] = {0, 1, 65535, 65536, 5 * 1024 * 1024};
    struct TMode {
        const char* Name;
        bool Cache;
        bool Streamed;
    };
    // Runs on across all modes: three modes of five sizes use IDs 1 to 15, and the NULL row gets
    // 16.
    int32_t Id = 0;
    for (const TMode Mode : {TMode{"cached", true, false}, TMode{"not cached", false, false},
                             TMode{"streamed", true, true}}) {
        for (const size_t Size : Sizes) {
            SCOPED_TRACE(std::string(Mode.Name) + " " + std::to_string(Size));
            const std::string Data = Pattern(Size, unsigned(Size));
            // Parameters 0 and 1 are the inputs, and the RETURNING column becomes parameter 2.
            auto Insert = NewCommand("INSERT INTO T (ID, B) VALUES (:ID, :B) RETURNING B");
            Insert->SetCacheBlobs(Mode.Cache);
            Insert->SetStreamedBlobs(Mode.Streamed);
            Insert->Params()[0]->SetDataType(dtInt32);
            Insert->Params()[0]->SetValue(++Id);
            Insert->Params()[1]->SetDataType(dtBlob);
            // A large value goes in as the blob object's data, a small one as bytes.
            if (Size > 70000) {
                // Only the 5 MB case comes here. The object is set directly instead of through
                // SetValue, so the bound flag is set by hand. Release gives up the test's own
                // reference and must follow the hand-over; Blob is not touched afterwards.
                auto* Blob = new TJexBlob(nullptr, nullptr);
                Blob->Write(0, int64_t(Size), Data.data());
                Insert->Params()[1]->SetItemObject(0, Blob);
                Insert->Params()[1]->SetIsBound(true);
                Blob->Release();
            } else {
                Insert->Params()[1]->SetValue(Size == 0 ? Variant(String()) : ByteArray(Data));
            }
            Insert->Params()[2]->SetDataType(dtBlob);
            Insert->Execute();
            // Read back through the output parameter in the command's mode.
            TJexBlob* Returned = BlobOf(*Insert->Params()[2]);
            ASSERT_NE(Returned, nullptr);
            EXPECT_EQ(Returned->GetCached(), Mode.Cache);
            EXPECT_EQ(Returned->GetSize(), int64_t(Size));
            // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data.
            EXPECT_TRUE(BytesOf(*Returned) == Data);
            // Makes the row visible to the reader in Stored while Tr stays active for the next
            // insert.
            Tr->CommitRetaining();
            EXPECT_TRUE(Stored(Id, "B") == Data);
        }
    }
    // NULL: no blob is made.
    auto Insert = NewCommand("INSERT INTO T (ID, B) VALUES (:ID, :B) RETURNING B");
    Insert->Params()[0]->SetDataType(dtInt32);
    Insert->Params()[0]->SetValue(++Id);
    Insert->Params()[1]->SetDataType(dtBlob);
    Insert->Params()[1]->SetNull(true);
    Insert->Params()[2]->SetDataType(dtBlob);
    Insert->Execute();
    EXPECT_TRUE(Insert->Params()[2]->GetNull());
    Tr->Commit();
    EXPECT_EQ(Stored(Id, "B"), "NULL");
}

TEST_F(JexBlobCommandTest, OneStatementManyValues) {
    auto Insert = NewCommand("INSERT INTO T (ID, B) VALUES (:ID, :B)");
    Insert->Params()[0]->SetDataType(dtInt32);
    Insert->Params()[1]->SetDataType(dtBlob);
    // Prepared once after the types are set, then executed four times with new values, so state
    // left from one run would show up in the next.
    Insert->Prepare();
    const std::string Values[] = {"first", "", "third value"};
    for (int32_t I = 0; I < 3; ++I) {
        Insert->Params()[0]->SetValue(100 + I);
        Insert->Params()[1]->SetValue(ByteArray(Values[I]));
        Insert->Execute();
    }
    // Null after a value: the earlier blob is not sent again.
    Insert->Params()[0]->SetValue(103);
    Insert->Params()[1]->SetNull(true);
    Insert->Execute();
    Tr->Commit();
    EXPECT_EQ(Stored(100, "B"), "first");
    EXPECT_EQ(Stored(101, "B"), "");
    EXPECT_EQ(Stored(102, "B"), "third value");
    EXPECT_EQ(Stored(103, "B"), "NULL");
}

TEST_F(JexBlobCommandTest, TextBlobsAs8BitTextAndAsUtf16) {
    // 100009 characters in 100014 UTF-8 bytes, too long for one 16-bit segment. It has two-byte
    // characters near the start and at the very end, and one character outside the 16-bit range,
    // which takes a surrogate pair in UTF-16.
    const String Text = "h\xC3\xA9llo \xF0\x9D\x84\x9E " + String(100000, 'y') + "\xD0\x96";
    for (const bool Unicode : {false, true}) {
        SCOPED_TRACE(Unicode ? "UTF-16" : "8-bit");
        // SetUp has already connected in 8-bit mode, and the mode is chosen before connecting, so
        // each pass reconnects.
        Disconnect();
        Connect(Unicode);
        const int32_t Id = Unicode ? 2 : 1;
        auto Insert = NewCommand("INSERT INTO T (ID, X) VALUES (:ID, :X) RETURNING X");
        Insert->Params()[0]->SetDataType(dtInt32);
        Insert->Params()[0]->SetValue(Id);
        const uint16_t DataType = Unicode ? dtWideMemo : dtMemo;
        Insert->Params()[1]->SetDataType(DataType);
        if (Unicode)
            Insert->Params()[1]->SetValue(Utf8ToWide(Text));
        else
            Insert->Params()[1]->SetValue(Text);
        Insert->Params()[2]->SetDataType(DataType);
        Insert->Execute();
        TJexBlob* Returned = BlobOf(*Insert->Params()[2]);
        ASSERT_NE(Returned, nullptr);
        EXPECT_EQ(Returned->IsUnicode(), Unicode);
        if (Unicode)
            EXPECT_EQ(Returned->AsWideString(), Utf8ToWide(Text));
        else
            EXPECT_EQ(Returned->AsString(), Text);
        Tr->Commit();
        // The server counts characters, not UTF-16 units: 100010 units less one for the pair gives
        // 100009. The commit above comes first so that this separate query sees the row.
        EXPECT_EQ(Db->QueryValue("SELECT CHAR_LENGTH(X) FROM T WHERE ID = " + std::to_string(Id)),
                  std::to_string(Utf8ToWide(Text).size() - 1)); // one pair of UTF-16 units
    }
}

// ---- Output parameters in every type ----

TEST_F(JexBlobCommandTest, ExecuteProcedureOutputsEveryType) {
    auto Command = NewCommand("EXECUTE PROCEDURE P_ALL");
    // The SQL text names no outputs, so the parameters have to come from the statement's
    // description; this is switched on before Prepare.
    Command->SetUseDescribeParams(true);
    Command->Prepare();
    Command->Execute();
    ExpectEveryType(*Command, 0);
}

TEST_F(JexBlobCommandTest, InsertReturningOutputsEveryType) {
    // The values are literals, so there are no input parameters and the outputs start at index 0.
    // No data types are set and Prepare is not called; Execute alone has to produce all 17 typed
    // outputs.
    auto Command = NewCommand(std::string("INSERT INTO A VALUES (") + AllValues +
                              ") RETURNING SI, I, BI, F, D, N41, N92, N184, DT, TM, TS, C, V, O, "
                              "BO, B, X");
    Command->Execute();
    ExpectEveryType(*Command, 0);
}

TEST_F(JexBlobCommandTest, NullOutputsAreNull) {
    auto Command = NewCommand("EXECUTE PROCEDURE P_NULLS");
    Command->SetUseDescribeParams(true);
    Command->Prepare();
    Command->Execute();
    // The count is asserted first, so the loop cannot index past the end or pass on an empty list.
    ASSERT_EQ(Command->Params().Count(), 17);
    for (int32_t I = 0; I < 17; ++I) {
        SCOPED_TRACE(Command->Params()[I]->GetName());
        EXPECT_TRUE(Command->Params()[I]->GetNull());
    }
}

} // namespace
} // namespace zemfa
