// ctest-labels: embedded
#include "clientapi/JexArray.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexArrayParams.h"
#include "clientapi/JexClasses.h"
#include "clientapi/JexProps.h"
#include "framework/SharedRef.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// The message that Call raises; a text no error has when it raises nothing.
std::string RaisedMessage(const std::function<void()>& Call) {
    // Catches Exception and the classes derived from it; anything else passes through to the test.
    try {
        Call();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "(nothing raised)";
}

// One ARRAY column: its declaration, bounds (low/high pairs), the value of element k in
// row-major order and the SQL literal of that value.
struct TArrayCase {
    const char* Column;
    const char* Decl;
    // Two entries for each dimension, so {0, 1, -1, 1} stands for [0:1, -1:1] and a case has
    // Bounds.size() / 2 dimensions.
    std::vector<int32_t> Bounds;
    // Tests that shift the values call this with K past the last element, so it has to give a
    // storable value there too.
    std::function<Variant(int32_t)> Value;
    // Has to describe the same value as Value for the same K: the client writes the one and the
    // server compares it with the other.
    std::function<std::string(int32_t)> Literal;
};

std::string Num(int64_t V) {
    return std::to_string(V);
}

// 100 + K gives the milliseconds and the added 0 a fourth decimal, so K = 1 yields 13:14:15.1010,
// the same time as EncodeTime(13, 14, 15, 101). K must stay below 900 to keep three digits.
std::string TimeText(int32_t K) {
    return "13:14:15." + std::to_string(100 + K) + "0";
}

// Tests pick cases by position, for example 0 for SI, 1 for I, 4 for D, 11 for C and 13 for BO, so
// a new case belongs at the end. The list is built once, and references into it stay valid for the
// whole run.
const std::vector<TArrayCase>& Cases() {
    static const std::vector<TArrayCase> Result = {
        {"SI",
         "SMALLINT[0:1, -1:1]",
         {0, 1, -1, 1},
         [](int32_t K) { return Variant(int16_t(K * 100 - 250)); },
         [](int32_t K) { return Num(K * 100 - 250); }},
        {"I",
         "INTEGER[3]",
         {1, 3},
         [](int32_t K) { return Variant(int32_t(K * 1000000 - 7)); },
         [](int32_t K) { return Num(K * 1000000 - 7); }},
        // Beyond a double's 53 bits: only an exact conversion keeps these.
        {"BI",
         "BIGINT[2:4]",
         {2, 4},
         [](int32_t K) { return Variant(int64_t(9000000000000000001LL + K)); },
         [](int32_t K) { return Num(9000000000000000001LL + K); }},
        {"F",
         "FLOAT[1:2, 1:2]",
         {1, 2, 1, 2},
         [](int32_t K) { return Variant(K + 0.5); },
         [](int32_t K) { return std::to_string(K) + ".5"; }},
        {"D",
         "DOUBLE PRECISION[1:2, 0:1, 1:2]",
         {1, 2, 0, 1, 1, 2},
         [](int32_t K) { return Variant(K * 1.25 - 3); },
         [](int32_t K) { return std::to_string(K * 1.25 - 3); }},
        {"N",
         "NUMERIC(18,4)[-1:1]",
         {-1, 1},
         [](int32_t K) {
             // 14 digits before the point and 4 after it use up all 18 digits of NUMERIC(18,4),
             // more than a double keeps exactly. K has to be a single digit, or the value would
             // have too many decimals.
             return VarFMTBcdCreate(StrToBcd("12345678901234.567" + std::to_string(K)));
         },
         [](int32_t K) { return "12345678901234.567" + std::to_string(K); }},
        {"DC",
         "DECIMAL(9,2)[2]",
         {1, 2},
         [](int32_t K) { return VarFMTBcdCreate(StrToBcd("-1234567.8" + std::to_string(K))); },
         [](int32_t K) { return "-1234567.8" + std::to_string(K); }},
        {"SN",
         "NUMERIC(4,1)[0:1]",
         {0, 1},
         [](int32_t K) { return VarFMTBcdCreate(StrToBcd("-123." + std::to_string(K + 1))); },
         [](int32_t K) { return "-123." + std::to_string(K + 1); }},
        {"DT",
         "DATE[1:2]",
         {1, 2},
         [](int32_t K) { return Variant::FromDateTime(EncodeDate(2024, 2, uint16_t(20 + K))); },
         [](int32_t K) { return "DATE '2024-02-" + std::to_string(20 + K) + "'"; }},
        {"TM",
         "TIME[1:2]",
         {1, 2},
         [](int32_t K) { return Variant::FromDateTime(EncodeTime(13, 14, 15, uint16_t(100 + K))); },
         [](int32_t K) { return "TIME '" + TimeText(K) + "'"; }},
        {"TS",
         "TIMESTAMP[1:2, 0:1]",
         {1, 2, 0, 1},
         [](int32_t K) {
             return Variant::FromDateTime(EncodeDate(1999, 12, uint16_t(20 + K)) +
                                          EncodeTime(13, 14, 15, uint16_t(100 + K)));
         },
         [](int32_t K) {
             return "TIMESTAMP '1999-12-" + std::to_string(20 + K) + " " + TimeText(K) + "'";
         }},
        // Quotes in text: the text form must escape them.
        {"C",
         "CHAR(4)[1:2]",
         {1, 2},
         [](int32_t K) { return Variant(String("a'b") + char('0' + K)); },
         [](int32_t K) { return std::string("'a''b") + char('0' + K) + "'"; }},
        {"V",
         "VARCHAR(6)[1:3]",
         {1, 3},
         [](int32_t K) { return Variant(String(size_t(K + 1), char('v' + K))); },
         [](int32_t K) { return "'" + std::string(size_t(K + 1), char('v' + K)) + "'"; }},
        {"BO",
         "BOOLEAN[0:2]",
         {0, 2},
         [](int32_t K) { return Variant(K % 2 == 0); },
         [](int32_t K) { return K % 2 == 0 ? std::string("TRUE") : std::string("FALSE"); }},
    };
    return Result;
}

// Adds one column for each entry of Cases, so a new case needs no change here. The array columns
// accept null, which lets SetUp insert a row with nothing but its ID.
std::string CreateTableSQL() {
    std::string SQL = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY";
    for (const TArrayCase& Case : Cases())
        SQL += std::string(", ") + Case.Column + " " + Case.Decl;
    return SQL + ")";
}

// Every index of Bounds in row-major order.
std::vector<std::vector<int32_t>> AllIndices(const std::vector<int32_t>& Bounds) {
    std::vector<std::vector<int32_t>> Result;
    std::vector<int32_t> I;
    for (size_t D = 0; D < Bounds.size(); D += 2)
        I.push_back(Bounds[D]);
    // Counts like an odometer: the last dimension moves first, and one that stands at its high
    // bound goes back to its low bound and carries to the left. {0, 1, -1, 1} gives (0, -1), (0,
    // 0), (0, 1), (1, -1), (1, 0), (1, 1).
    for (;;) {
        Result.push_back(I);
        size_t D = I.size();
        while (D-- > 0) {
            if (I[D] < Bounds[2 * D + 1]) {
                ++I[D];
                break;
            }
            I[D] = Bounds[2 * D];
        }
        // The loop ends without a break only when each dimension has gone back to its low bound.
        // The last D-- then wraps from 0 to size_t(-1), which marks the end of the list.
        if (D == size_t(-1)) return Result;
    }
}

// Gives the position of Indices in row-major order from 0, the K that Value and Literal take. Each
// step multiplies by the dimension's length and adds the distance from its low bound: for {0, 1,
// -1, 1} and (1, 0), K becomes 1 and then 1 * 3 + 1 = 4. Indices are not checked against the
// bounds.
int32_t FlatIndex(const std::vector<int32_t>& Bounds, const std::vector<int32_t>& Indices) {
    int32_t K = 0;
    for (size_t D = 0; D < Indices.size(); ++D)
        K = K * (Bounds[2 * D + 1] - Bounds[2 * D] + 1) + Indices[D] - Bounds[2 * D];
    return K;
}

// Joins the indices as they stand between the brackets of an SQL element reference, so (1, -1)
// becomes 1, -1.
std::string IndexText(const std::vector<int32_t>& Indices) {
    std::string Text;
    for (const int32_t I : Indices)
        Text += (Text.empty() ? "" : ", ") + std::to_string(I);
    return Text;
}

::testing::AssertionResult SameElement(const Variant& Actual, const Variant& Expected) {
    // The type of Expected picks the comparison. Decimals must be decimals on both sides and equal
    // in value, dates may differ by less than 1e-9, and the rest compare as text if the types
    // agree or a string is expected. Trailing blanks do not count, because CHAR elements come back
    // padded.
    bool Same;
    if (VarIsFMTBcd(Expected))
        Same = VarIsFMTBcd(Actual) && BcdCompare(Actual.AsBcd(), Expected.AsBcd()) == 0;
    else if (VarType(Expected) == varDate)
        Same = VarType(Actual) == varDate &&
               std::fabs(Actual.AsDateTime() - Expected.AsDateTime()) < 1e-9;
    else
        Same = VarType(Actual) == VarType(Expected) || VarIsStr(Expected)
                   ? TrimRight(VarToStr(Actual)) == TrimRight(VarToStr(Expected))
                   : false;
    if (Same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << VarToStr(Actual) << " (" << VarType(Actual) << ") is not " << VarToStr(Expected)
           << " (" << VarType(Expected) << ")";
}

// Builds a variant array with the column's own bounds in which element k holds Value(k + Shift).
// Elements of type varVariant let the same loop serve all the element types.
Variant ArrayOf(const TArrayCase& Case, int32_t Shift) {
    Variant Result = VarArrayCreate(Case.Bounds, varVariant);
    for (const auto& I : AllIndices(Case.Bounds))
        VarArrayPut(Result, Case.Value(FlatIndex(Case.Bounds, I) + Shift), I);
    return Result;
}

// Holds one database for the suite and, for each test, a connection, a running transaction and a
// row 1 whose arrays are null. The usual path is NewArray to describe a column, SetItems to fill
// it, Store to put it into row 1, Fetched to read it back through a record set and ExpectServer to
// let the server itself judge the stored elements.
class JexArrayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("array.fdb");
        Db->Execute(CreateTableSQL());
        // 32 000 000 000 bytes: beyond 32 bits, and accepted by the server.
        Db->Execute("CREATE TABLE HUGE (ID INTEGER, A INTEGER[1:2000, 1:2000, 1:2000])");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        // The helper replaces the row before this test's own transaction starts, so that
        // transaction sees the new row 1.
        Db->Execute("DELETE FROM T");
        Db->Execute("INSERT INTO T (ID) VALUES (1)");
        Conn = std::make_unique<TGDSConnection>();
        Conn->SetUsername("SYSDBA");
        Conn->SetDatabase(Db->Path());
        // A UTF8 character can take 4 bytes, which sets the slot length of the text elements and
        // so the padding that the text form test expects.
        Conn->SetCharset("UTF8");
        Conn->Connect("");
        Tr = std::make_unique<TGDSTransaction>();
        Tr->AddConnection(Conn.get());
        Tr->StartTransaction();
    }
    void TearDown() override {
        // A failed check can leave the transaction open. It has to end before Disconnect, because
        // the server refuses to detach while a transaction is active.
        if (Tr->GetInTransaction()) Tr->Rollback();
        Tr.reset();
        Conn->Disconnect();
    }

    // Returns a null value that already has the column's bounds and element type. GetArrayInfo
    // comes first because the later calls depend on that description. Cached decides whether
    // elements are kept in a local buffer.
    TSharedRef<TCustomJexArray> NewArray(const TArrayCase& Case, bool Cached) {
        TSharedRef<TCustomJexArray> Array(
            new TCustomJexArray(Conn.get(), Tr.get(), "T", Case.Column));
        Array->GetArrayInfo();
        Array->SetCached(Cached);
        return Array;
    }
    // Stores the array as the column's value of row 1.
    void Store(const TArrayCase& Case, TCustomJexArray& Array) {
        TGDSCommand Update;
        Update.SetConnection(Conn.get());
        Update.SetTransaction(Tr.get());
        Update.SetSQL(std::string("UPDATE T SET ") + Case.Column + " = :A WHERE ID = 1");
        Update.Params()[0]->SetDataType(dtJexArray);
        // The parameter is given the address of the caller's object, so the array has to live
        // until Execute has run.
        Update.Params()[0]->SetItemObject(0, &Array);
        Update.Params()[0]->SetIsBound(true);
        Update.Execute();
        // Makes the update visible to ServerHas, which asks through the helper, while Tr stays
        // active for the steps that follow.
        Tr->CommitRetaining();
    }
    // The array of row 1 as the record set fetched it.
    TSharedRef<TCustomJexArray> Fetched(const TArrayCase& Case, bool Cached) {
        TGDSRecordSet Rs;
        Rs.SetConnection(Conn.get());
        Rs.SetTransaction(Tr.get());
        // Set before Open, so that the row is already fetched in the mode the caller asked for.
        Rs.GetCommand()->SetProp(pidCacheArrays, Cached);
        Rs.SetSQL(std::string("SELECT ") + Case.Column + " FROM T WHERE ID = 1");
        Rs.Open();
        EXPECT_TRUE(Rs.GetNextRecord(nullptr));
        const TFieldDesc& Field = Rs.Fields()[0];
        EXPECT_EQ(Field.GetDataType(), dtJexArray);
        // The record slot holds a handle to a shared object and not the elements themselves, so
        // the pointer is read first and then turned back into the array.
        auto* Array = static_cast<TCustomJexArray*>(
            TSharedObject::FromHandle(ReadSlotPtr(Rs.GetFieldSlot(Field, Rs.GetCurrentRecord()))));
        EXPECT_NE(Array, nullptr);
        // Takes a reference of its own, because the record set and its records are gone once this
        // method returns.
        return TSharedRef<TCustomJexArray>::AddRefOf(Array);
    }
    // What the server itself reads at Indices equals the literal.
    ::testing::AssertionResult ServerHas(const TArrayCase& Case,
                                         const std::vector<int32_t>& Indices,
                                         const std::string& Literal) {
        // The server does the comparison, so a client conversion that is wrong in both directions
        // cannot hide. The count is 1 when the element equals the literal and 0 otherwise; the
        // stored value is fetched only for the failure message.
        const std::string SQL = std::string("SELECT COUNT(*) FROM T WHERE ID = 1 AND ") +
                                Case.Column + "[" + IndexText(Indices) + "] = " + Literal;
        const auto Count = Db->QueryValue(SQL);
        if (Count && *Count == "1") return ::testing::AssertionSuccess();
        const auto Stored =
            Db->QueryValue(std::string("SELECT CAST(") + Case.Column + "[" + IndexText(Indices) +
                           "] AS VARCHAR(60)) FROM T WHERE ID = 1");
        return ::testing::AssertionFailure() << Case.Column << "[" << IndexText(Indices) << "] is "
                                             << Stored.value_or("?") << ", not " << Literal;
    }
    // Every element on the server: element k is Value(k + Shift) inside Slice (when
    // given), Value(k) outside it.
    void ExpectServer(const TArrayCase& Case, int32_t Shift,
                      const std::vector<int32_t>& Slice = {}) {
        for (const auto& I : AllIndices(Case.Bounds)) {
            // Without a slice this stays false and the check below shifts all elements. With one,
            // an index is inside when each of its parts lies within that dimension's low/high
            // pair.
            bool Inside = !Slice.empty();
            for (size_t D = 0; Inside && D < I.size(); ++D)
                Inside = I[D] >= Slice[2 * D] && I[D] <= Slice[2 * D + 1];
            const int32_t K = FlatIndex(Case.Bounds, I);
            EXPECT_TRUE(ServerHas(Case, I, Case.Literal(Slice.empty() || Inside ? K + Shift : K)));
        }
    }
    static void ExpectDescriptorWhole(const TCustomJexArray& Array, const TArrayCase& Case) {
        // Slice and element calls work on part of the array, and this shows that they left the
        // full bounds in the descriptor. A failed ASSERT leaves only this function, and the
        // calling test goes on.
        ASSERT_EQ(Array.GetCachedDimensions(), int32_t(Case.Bounds.size() / 2));
        for (int32_t D = 0; D < Array.GetCachedDimensions(); ++D) {
            EXPECT_EQ(Array.GetCachedLowBound(D), Case.Bounds[size_t(2 * D)]);
            EXPECT_EQ(Array.GetCachedHighBound(D), Case.Bounds[size_t(2 * D + 1)]);
        }
    }
    // A slice that keeps the last two entries of every dimension: more than one row of
    // a dimension that is not taken whole, so not one run in storage order.
    static std::vector<int32_t> TailSlice(const TArrayCase& Case) {
        // For [0:1, -1:1] the result is {0, 1, 0, 1}, which leaves out -1 in both rows. A
        // dimension of one or two entries is taken whole; max stops the low end from falling below
        // the column's bound.
        std::vector<int32_t> Slice;
        for (size_t D = 0; D < Case.Bounds.size(); D += 2) {
            Slice.push_back(std::max(Case.Bounds[D], Case.Bounds[D + 1] - 1));
            Slice.push_back(Case.Bounds[D + 1]);
        }
        return Slice;
    }

    static EmbeddedDatabase* Db;
    // Declared before Tr, so it is destroyed after the transaction that refers to it.
    std::unique_ptr<TGDSConnection> Conn;
    std::unique_ptr<TGDSTransaction> Tr;
};

EmbeddedDatabase* JexArrayTest::Db = nullptr;

TEST_F(JexArrayTest, WholeArraysOfEveryTypeReadBackAsTheServerStoredThem) {
    for (const TArrayCase& Case : Cases()) {
        SCOPED_TRACE(Case.Column);
        auto Array = NewArray(Case, true);
        Array->SetItems(ArrayOf(Case, 0));
        Store(Case, *Array);
        ExpectServer(Case, 0);
        for (const bool Cached : {true, false}) {
            SCOPED_TRACE(Cached ? "cached" : "not cached");
            auto Read = Fetched(Case, Cached);
            // Shows that the two passes really differ: the cached value arrives with its elements,
            // the other has no buffer yet.
            EXPECT_EQ(Read->HasBuffer(), Cached);
            const Variant Items = Read->GetItems();
            for (const auto& I : AllIndices(Case.Bounds)) {
                const Variant Expected = Case.Value(FlatIndex(Case.Bounds, I));
                // Reading the whole array and reading element by element are separate calls, so
                // both are compared with the same expected value.
                EXPECT_TRUE(SameElement(VarArrayGet(Items, I), Expected)) << IndexText(I);
                EXPECT_TRUE(SameElement(Read->GetItemValue(I), Expected)) << IndexText(I);
            }
            ExpectDescriptorWhole(*Read, Case);
        }
    }
}

TEST_F(JexArrayTest, SlicesReadAndWrittenInBothModesTouchOnlyTheirElements) {
    for (const TArrayCase& Case : Cases()) {
        for (const bool Cached : {true, false}) {
            SCOPED_TRACE(std::string(Case.Column) + (Cached ? " cached" : " not cached"));
            auto Array = NewArray(Case, true);
            Array->SetItems(ArrayOf(Case, 0));
            Store(Case, *Array);
            auto Read = Fetched(Case, Cached);
            const std::vector<int32_t> Slice = TailSlice(Case);
            const Variant Got = Read->GetItemsSlice(Slice);
            for (const auto& I : AllIndices(Slice))
                EXPECT_TRUE(SameElement(VarArrayGet(Got, I), Case.Value(FlatIndex(Case.Bounds, I))))
                    << IndexText(I);
            // A slice read leaves the value's bounds those of the whole array.
            ExpectDescriptorWhole(*Read, Case);

            // SetItemsSlice gets no separate bounds: the variant array's own bounds say which
            // elements it replaces.
            Variant Changed = VarArrayCreate(Slice, varVariant);
            // Each element of the slice takes the value of its right neighbour. For INTEGER[3] the
            // slice is 2..3, so the array goes from -7, 999993, 1999993 to -7, 1999993, 2999993,
            // and the untouched first element shows that nothing else was written.
            for (const auto& I : AllIndices(Slice))
                VarArrayPut(Changed, Case.Value(FlatIndex(Case.Bounds, I) + 1), I);
            Read->SetItemsSlice(Changed);
            // A cached change sits in the buffer and is sent by this call; without a cache there
            // is no buffer to send.
            if (Cached) Read->WriteArraySlice(Slice);
            ExpectDescriptorWhole(*Read, Case);
            Store(Case, *Read);
            ExpectServer(Case, 1, Slice);
        }
    }
}

TEST_F(JexArrayTest, ElementsReadAndWrittenOneByOne) {
    for (const TArrayCase& Case : Cases()) {
        for (const bool Cached : {true, false}) {
            SCOPED_TRACE(std::string(Case.Column) + (Cached ? " cached" : " not cached"));
            auto Array = NewArray(Case, true);
            Array->SetItems(ArrayOf(Case, 0));
            Store(Case, *Array);
            auto Read = Fetched(Case, Cached);
            // Has to be a named variable, because Last below refers to an element inside it.
            const auto Indices = AllIndices(Case.Bounds);
            const std::vector<int32_t>& Last = Indices.back();
            Read->SetItemValue(Last, Case.Value(FlatIndex(Case.Bounds, Last) + 1));
            if (Cached) Read->WriteArray();
            ExpectDescriptorWhole(*Read, Case);
            Store(Case, *Read);
            std::vector<int32_t> Slice;
            // Repeating each index as low and high bound makes a slice of one element, so
            // ExpectServer wants the new value there and the old one everywhere else.
            for (const int32_t I : Last) {
                Slice.push_back(I);
                Slice.push_back(I);
            }
            ExpectServer(Case, 1, Slice);
        }
    }
}

TEST_F(JexArrayTest, TextFormRoundTripsWithQuotesAndSigns) {
    for (const TArrayCase& Case : Cases()) {
        SCOPED_TRACE(Case.Column);
        auto Array = NewArray(Case, true);
        Array->SetItems(ArrayOf(Case, 0));
        const String Text = Array->GetAsString();
        auto Copy = NewArray(Case, true);
        Copy->SetAsString(Text);
        // Equal texts alone could hide a loss that both conversions share, so the elements are
        // compared with the original values as well.
        EXPECT_EQ(Copy->GetAsString(), Text);
        for (const auto& I : AllIndices(Case.Bounds))
            EXPECT_TRUE(SameElement(Copy->GetItemValue(I), Case.Value(FlatIndex(Case.Bounds, I))))
                << Text;
    }
    const TArrayCase& Chars = Cases()[11];
    auto Array = NewArray(Chars, true);
    Array->SetItems(ArrayOf(Chars, 0));
    // Fixed-length text reads with its whole slot: 4 characters of UTF8 are 16 bytes.
    EXPECT_EQ(Array->GetAsString(), "('a''b0            '; 'a''b1            ')");
    auto Ints = NewArray(Cases()[0], true);
    // Semicolons separate elements and commas separate rows, with one pair of parentheses for each
    // dimension.
    Ints->SetAsString("((1; -2; 3), (4; 5; -6))");
    EXPECT_EQ(Ints->GetAsString(), "((1; -2; 3), (4; 5; -6))");
    // Two elements fit CHAR(4)[1:2], but text elements without quotes are refused.
    EXPECT_THROW(Array->SetAsString("(1; 2)"), Exception);
}

TEST_F(JexArrayTest, WrongVariantTypesRaiseAndLeaveTheValue) {
    struct TBad {
        // Position in Cases().
        size_t Case;
        Variant Value;
    };
    // None of these may be converted: 40000 is past the 32767 of SMALLINT, 2.5 is not whole, the
    // text 12 is not taken for a BIGINT even though it reads as a number, booleans and numbers do
    // not stand in for each other, and null is no element value.
    const TBad Bad[] = {{0, Variant("x")},  {0, Variant(int32_t(40000))}, {1, Variant(2.5)},
                        {2, Variant("12")}, {3, Variant(true)},           {13, Variant(int32_t(1))},
                        {8, Variant(true)}, {5, Variant("not a number")}, {1, Null()}};
    for (const bool Cached : {true, false}) {
        for (const TBad& B : Bad) {
            const TArrayCase& Case = Cases()[B.Case];
            SCOPED_TRACE(std::string(Case.Column) + " " + VarToStr(B.Value));
            auto Array = NewArray(Case, true);
            Array->SetItems(ArrayOf(Case, 0));
            Store(Case, *Array);
            auto Read = Fetched(Case, Cached);
            const auto First = AllIndices(Case.Bounds).front();
            EXPECT_THROW(Read->SetItemValue(First, B.Value), EConvertError);
            ExpectDescriptorWhole(*Read, Case);
            // The refused value left no trace: the first element still reads as Value(0) in both
            // modes.
            EXPECT_TRUE(SameElement(Read->GetItemValue(First), Case.Value(0)));
        }
    }
}

TEST_F(JexArrayTest, EmptyTextClearsATextElement) {
    for (const size_t Index : {size_t(11), size_t(12)}) {
        const TArrayCase& Case = Cases()[Index];
        SCOPED_TRACE(Case.Column);
        auto Array = NewArray(Case, false);
        Array->SetItems(ArrayOf(Case, 0));
        // Both text columns have one dimension, so the low bound alone is a complete index.
        Array->SetItemValue(std::vector<int32_t>{Case.Bounds[0]}, Variant(String()));
        Store(Case, *Array);
        // SQL comparison ignores trailing blanks, so this holds for a CHAR element filled with
        // blanks as well as for an empty VARCHAR.
        EXPECT_TRUE(ServerHas(Case, {Case.Bounds[0]}, "''"));
        EXPECT_TRUE(ServerHas(Case, {Case.Bounds[0] + 1}, Case.Literal(1)));
    }
}

TEST_F(JexArrayTest, DescriptorLayoutAndElementTypes) {
    EXPECT_EQ(ARRAYDESC_LENGTH(adGDS), 136);
    EXPECT_EQ(ARRAYDESC_LENGTH(adGDS7), 212);
    TClientVersion Firebird;
    Firebird.IsFirebird = true;
    Firebird.Version = cv70;
    EXPECT_EQ(ArrayDescTypeOf(Firebird), adGDS) << "a Firebird client numbered 7 or later";
    // IsFirebird keeps its default here, so the version number that gave Firebird the short layout
    // now selects the long one.
    TClientVersion InterBase;
    InterBase.Version = cv70;
    EXPECT_EQ(ArrayDescTypeOf(InterBase), adGDS7);

    auto Bools = NewArray(Cases()[13], true);
    EXPECT_EQ(Bools->GetDescAccessor().GetDataType(), blr_bool);
    EXPECT_EQ(Bools->GetInternalItemType(), dtBoolean);
    EXPECT_EQ(Bools->GetItemSize(), 1);
    // Code 17 means a boolean only in InterBase's long layout.
    uint8_t Desc[212] = {};
    // Both accessors work on the same bytes, which are long enough for either layout. The type
    // passed to the accessor decides how the stored code is read.
    TDescAccessor Short(adGDS, Desc);
    Short.SetDataType(blr_boolean_dtype);
    EXPECT_NE(GetItemType(Short).DataType, dtBoolean);
    TDescAccessor Long(adGDS7, Desc);
    Long.SetDataType(blr_boolean_dtype);
    EXPECT_EQ(GetItemType(Long).DataType, dtBoolean);

    // The type of an array is nested once for each dimension. For D, declared [1:2, 0:1, 1:2], T.D
    // has size 2, its element type T.D[1] starts at 0, and the innermost type holds plain dtFloat
    // elements with no object type of their own.
    const TSharedRef<TJexArrayType> Type(new TJexArrayType(Conn.get(), Tr.get(), "T", "D", true));
    EXPECT_EQ(Type->GetName(), "T.D");
    EXPECT_EQ(Type->GetSize(), 2);
    ASSERT_EQ(Type->AttributeCount(), 1);
    TObjectType* Inner = Type->GetAttributes(0).GetObjectType();
    ASSERT_NE(Inner, nullptr);
    EXPECT_EQ(Inner->GetName(), "T.D[1]");
    EXPECT_EQ(static_cast<TJexArrayType*>(Inner)->GetLowBound(), 0);
    TGDSRecordSet Rs;
    // The second argument counts from 0 and the name shows the real index. Position 0 is [1] in a
    // dimension that starts at 1, and position 1 is [1] in one that starts at 0.
    EXPECT_EQ(Rs.GetArrayFieldName(*Type, 0), "[1]");
    EXPECT_EQ(Rs.GetArrayFieldName(*Inner, 1), "[1]");
    EXPECT_EQ(Rs.GetArrayFieldName(*Type, 1), "[2]");
    TObjectType* Innermost = Inner->GetAttributes(0).GetObjectType();
    ASSERT_NE(Innermost, nullptr);
    EXPECT_EQ(Innermost->GetAttributes(0).GetDataType(), dtFloat);
    EXPECT_EQ(Innermost->GetAttributes(0).GetObjectType(), nullptr);
}

TEST_F(JexArrayTest, NewValueIsNullAndCacheRules) {
    auto Array = NewArray(Cases()[1], false);
    EXPECT_TRUE(Array->GetIsNull());
    Array->SetCached(true);
    Array->SetItemValue(std::vector<int32_t>{2}, Variant(int32_t(5)));
    EXPECT_FALSE(Array->GetIsNull());
    // Refused here, where the buffer holds an element that has been set but not written.
    EXPECT_THROW(Array->SetCached(false), Exception);
    // The call empties the value even when it is given false, so the array is null again and the
    // element set above is gone.
    Array->SetIsNull(false);
    EXPECT_TRUE(Array->GetIsNull());
    // 17 is one more than the 16 dimensions an array can have. The next two calls leave the bounds
    // 1..3 at either end, and the last has no table name.
    EXPECT_THROW(Array->SetArrayDimensions(17), Exception);
    EXPECT_THROW(Array->GetItemValue(std::vector<int32_t>{4}), Exception);
    EXPECT_THROW(Array->GetItemsSlice(std::vector<int32_t>{0, 2}), Exception);
    EXPECT_THROW(TCustomJexArray(Conn.get(), Tr.get(), "", "I"), Exception);
}

// The descriptor holds 16-bit bounds: a bound past them is refused and changes nothing,
// and a dimension that comes back shows the bounds the descriptor kept.
TEST_F(JexArrayTest, BoundGettersAlwaysAgreeWithTheDescriptor) {
    auto Array = NewArray(Cases()[1], false); // INTEGER[1:3]
    // Compares the bounds the array reports with those in its descriptor, and the sizes worked out
    // from each. It runs after refused calls too, since a half-applied change would make the two
    // disagree.
    const auto ExpectAgreement = [&] {
        for (int32_t D = 0; D < Array->GetArrayDimensions(); ++D) {
            EXPECT_EQ(Array->GetArrayLowBound(D), Array->GetCachedLowBound(D)) << D;
            EXPECT_EQ(Array->GetArrayHighBound(D), Array->GetCachedHighBound(D)) << D;
        }
        EXPECT_EQ(Array->GetArraySize(), Array->GetCachedSize());
    };
    // Cut to 16 bits, 70000 would turn into 4464 and 32768 into -32768, so such bounds have to be
    // refused before they reach the descriptor.
    const std::function<void()> Refused[] = {
        [&] { Array->SetArrayHighBound(0, 70000); },
        [&] { Array->SetArrayHighBound(0, 32768); },
        [&] { Array->SetArrayLowBound(0, -32769); },
        [&] { Array->SetArrayLowBound(0, std::numeric_limits<int32_t>::min()); },
    };
    for (const auto& Call : Refused) {
        EXPECT_NE(RaisedMessage(Call).find("outside -32768..32767"), std::string::npos);
        EXPECT_EQ(Array->GetArrayLowBound(0), 1);
        EXPECT_EQ(Array->GetArrayHighBound(0), 3);
        ExpectAgreement();
    }
    // The limits themselves are allowed; together they give a dimension of 65536 elements.
    Array->SetArrayLowBound(0, -32768);
    Array->SetArrayHighBound(0, 32767);
    ExpectAgreement();
    Array->SetArrayDimensions(2);
    for (int32_t D = 0; D < 2; ++D) {
        Array->SetArrayLowBound(D, -5);
        Array->SetArrayHighBound(D, 5);
    }
    Array->SetArrayDimensions(0);
    Array->SetArrayDimensions(2);
    EXPECT_EQ(Array->GetArrayLowBound(1), -5);
    EXPECT_EQ(Array->GetArrayHighBound(1), 5);
    ExpectAgreement();
}

// Sizes and offsets are exact beyond 32 bits; a whole array that no transfer can carry
// raises before anything is allocated, while a slice or an element needs only its own
// memory.
TEST_F(JexArrayTest, ArrayBeyondThirtyTwoBitsIsSizedExactlyAndReadBySlices) {
    for (const bool Cached : {false, true}) {
        SCOPED_TRACE(Cached ? "cached" : "uncached");
        const TSharedRef<TCustomJexArray> Array(
            new TCustomJexArray(Conn.get(), Tr.get(), "HUGE", "A"));
        Array->GetArrayInfo();
        // 2000 * 2000 * 2000 is 8000000000 elements, and each takes 4 bytes.
        EXPECT_EQ(Array->GetArraySize(), 32000000000LL);
        EXPECT_EQ(Array->GetCachedSize(), 32000000000LL);
        const std::vector<int32_t> Whole{1, 2000, 1, 2000, 1, 2000};
        EXPECT_EQ(Array->GetItemCount(Whole), 8000000000LL);
        // Offsets are in bytes from the first element, so the last one is (8000000000 - 1) * 4.
        // One step in the first dimension, checked next, passes 2000 * 2000 elements, or 16000000
        // bytes.
        EXPECT_EQ(Array->GetItemOffset(std::vector<int32_t>{2000, 2000, 2000}), 31999999996LL);
        EXPECT_EQ(Array->GetItemOffset(std::vector<int32_t>{2, 1, 1}), 16000000LL);
        const std::vector<int32_t> One{2000, 2000, 2000};
        if (!Cached) {
            // Nothing stored yet: the elements read as zero without a server call.
            EXPECT_EQ(Array->GetItemValue(One).AsInteger(), 0);
            // Four elements, 1 * 2 * 2. The result keeps the bounds of the slice, so its third
            // dimension runs from 1999 to 2000 and does not restart at 1.
            const Variant Slice =
                Array->GetItemsSlice(std::vector<int32_t>{1, 1, 1, 2, 1999, 2000});
            EXPECT_EQ(VarArrayHighBound(Slice, 3), 2000);
            EXPECT_FALSE(Array->HasBuffer());
        }
        // Each of these needs the whole array in memory, even where it names a single element. The
        // calls run in this order on one object, and the last two switch the cache mode for
        // themselves.
        const std::function<void()> Whole32[] = {
            [&] { Array->ReadArray(); },
            [&] {
                // A slice of one element still raises here, since this call fills the cache, while
                // GetItemsSlice above read its few elements without one.
                Array->ReadArraySlice(std::vector<int32_t>{2000, 2000, 2000, 2000, 2000, 2000});
            },
            [&] { Array->ReadArrayItem(One); },
            [&] { Array->GetItems(); },
            [&] {
                Array->SetCached(false);
                Array->ClearArray();
            },
            [&] {
                Array->SetCached(true);
                Array->SetItemValue(One, Variant(int32_t(1)));
            },
        };
        for (const auto& Call : Whole32) {
            EXPECT_EQ(RaisedMessage(Call), "The array needs 32000000000 bytes, more than the "
                                           "2147483647 bytes that one transfer carries: read it "
                                           "by slices or elements, uncached");
            EXPECT_FALSE(Array->HasBuffer());
        }
        // The slice itself is too large this time: 2000 * 2000 * 200 elements of 4 bytes are
        // 3200000000 bytes.
        EXPECT_THROW(Array->GetItemsSlice(std::vector<int32_t>{1, 2000, 1, 2000, 1, 200}),
                     Exception);
    }
}

// Sixteen dimensions of large bounds need more bytes than 64 bits count: the size is the
// clear "needs N bytes" error with N exact, never a count wrapped round to 0.
TEST_F(JexArrayTest, ArrayBeyondSixtyFourBitsRaisesWithItsExactSize) {
    auto Array = NewArray(Cases()[1], false);
    Array->SetArrayDimensions(16);
    std::vector<int32_t> Bounds;
    for (int32_t D = 0; D < 16; ++D) {
        Array->SetArrayLowBound(D, 1);
        Array->SetArrayHighBound(D, 30000);
        // GetItemCount takes its bounds as an argument, so it needs the same shape as a list.
        Bounds.insert(Bounds.end(), {1, 30000});
    }
    // The number is 30000 to the 16th power times 4 bytes. 3 to the 16th is 43046721, times 4 is
    // 172186884, and the 16 factors of 10000 add 64 zeros.
    const std::string Expected =
        "The array needs 1721868840000000000000000000000000000000000000000000000000000000000000000"
        " bytes, more than the 2147483647 bytes that one transfer carries: read it by slices or "
        "elements, uncached";
    const std::function<void()> Calls[] = {
        [&] { Array->GetArraySize(); },
        [&] { Array->GetItemCount(Bounds); },
        [&] { Array->GetCachedSize(); },
    };
    for (const auto& Call : Calls)
        EXPECT_EQ(RaisedMessage(Call), Expected);
}

// The typed element calls (no variant for integers and doubles) read and write what the
// generic variant calls do, on cached and uncached values, and raise the same errors.
TEST_F(JexArrayTest, TypedElementCallsMatchTheGenericOnes) {
    struct TTyped {
        size_t Case;
        // Wraps the typed result in a variant so that SameElement can compare it with the generic
        // call.
        std::function<Variant(TCustomJexArray&, TArrayIndices)> Get;
        // Writes the value for position K through the typed call.
        std::function<void(TCustomJexArray&, TArrayIndices, int32_t)> Set;
    };
    // The formulas repeat those in Cases for the same columns and have to change with them. F and
    // D share the double calls, although F stores its elements as FLOAT.
    const TTyped Typed[] = {
        {0, [](TCustomJexArray& A, TArrayIndices I) { return Variant(A.GetItemAsSmallInt(I)); },
         [](TCustomJexArray& A, TArrayIndices I, int32_t K) {
             A.SetItemAsSmallInt(I, int16_t(K * 100 - 250));
         }},
        {1, [](TCustomJexArray& A, TArrayIndices I) { return Variant(A.GetItemAsInteger(I)); },
         [](TCustomJexArray& A, TArrayIndices I, int32_t K) {
             A.SetItemAsInteger(I, K * 1000000 - 7);
         }},
        {3, [](TCustomJexArray& A, TArrayIndices I) { return Variant(A.GetItemAsFloat(I)); },
         [](TCustomJexArray& A, TArrayIndices I, int32_t K) { A.SetItemAsFloat(I, K + 0.5); }},
        {4, [](TCustomJexArray& A, TArrayIndices I) { return Variant(A.GetItemAsFloat(I)); },
         [](TCustomJexArray& A, TArrayIndices I, int32_t K) { A.SetItemAsFloat(I, K * 1.25 - 3); }},
    };
    // Puts the exception's class in front of its text, so two calls count as equal only when both
    // agree. RaisedMessage compares the text alone.
    const auto Message = [](const std::function<void()>& Call) {
        try {
            Call();
        } catch (const Exception& E) {
            return std::string(typeid(E).name()) + ": " + E.Message();
        }
        return std::string("no error");
    };
    for (const TTyped& T : Typed) {
        const TArrayCase& Case = Cases()[T.Case];
        for (const bool Cached : {true, false}) {
            SCOPED_TRACE(std::string(Case.Column) + (Cached ? " cached" : " not cached"));
            auto Array = NewArray(Case, true);
            Array->SetItems(ArrayOf(Case, 0));
            Store(Case, *Array);
            auto Read = Fetched(Case, Cached);
            for (const auto& I : AllIndices(Case.Bounds)) {
                EXPECT_TRUE(SameElement(T.Get(*Read, I), Read->GetItemValue(I))) << IndexText(I);
                EXPECT_TRUE(SameElement(T.Get(*Read, I), Case.Value(FlatIndex(Case.Bounds, I))));
            }
            // Written typed, stored, read back generic: each element takes its
            // neighbour's value.
            auto Written = Fetched(Case, Cached);
            for (const auto& I : AllIndices(Case.Bounds))
                T.Set(*Written, I, FlatIndex(Case.Bounds, I) + 1);
            if (Cached) Written->WriteArray();
            Store(Case, *Written);
            // Fetched anew, so the values come from the server and not from the buffer of Written.
            auto Again = Fetched(Case, true);
            for (const auto& I : AllIndices(Case.Bounds))
                EXPECT_TRUE(
                    SameElement(Again->GetItemValue(I), Case.Value(FlatIndex(Case.Bounds, I) + 1)))
                    << IndexText(I);
            // Indices out of bounds and of the wrong count (also more than any array has
            // dimensions): the same errors both ways.
            std::vector<int32_t> Outside = AllIndices(Case.Bounds).back();
            // One past the high bound of the last dimension. Fewer drops that index, which leaves
            // an empty list for a column of one dimension, and Beyond has four indices more than
            // any array has dimensions.
            ++Outside.back();
            std::vector<int32_t> Fewer = Outside;
            Fewer.pop_back();
            const std::vector<int32_t> Beyond(MaxArrayDimensions + 4, 1);
            for (const auto& Bad : {Outside, Fewer, std::vector<int32_t>{}, Beyond}) {
                const std::string Generic = Message([&] { Read->GetItemValue(Bad); });
                EXPECT_NE(Generic, "no error");
                EXPECT_EQ(Message([&] { T.Get(*Read, Bad); }), Generic);
                EXPECT_EQ(Message([&] { T.Set(*Read, Bad, 0); }),
                          Message([&] { Read->SetItemValue(Bad, Case.Value(0)); }));
            }
        }
    }
    // A typed call of another element type is a no-op, as before.
    auto Doubles = NewArray(Cases()[4], true);
    Doubles->SetItems(ArrayOf(Cases()[4], 0));
    const std::vector<int32_t> First = AllIndices(Cases()[4].Bounds).front();
    // The elements are doubles, so the integer read gives 0 although the element holds -3, and the
    // integer write of 7 leaves that -3 in place.
    EXPECT_EQ(Doubles->GetItemAsInteger(First), 0);
    Doubles->SetItemAsInteger(First, 7);
    EXPECT_TRUE(SameElement(Doubles->GetItemValue(First), Cases()[4].Value(0)));
}

// The inline typed calls follow the cached elements through every change of the buffer:
// emptied, read again, copied from another value, left over from wider bounds.
TEST_F(JexArrayTest, TypedElementCallsFollowTheCachedElements) {
    const TArrayCase& Case = Cases()[1];
    // Elements 1..Count hold Value(k + Shift), or 0 when Shift is empty.
    const auto Expect = [&](TCustomJexArray& Array, std::optional<int32_t> Shift, int32_t Count) {
        for (int32_t I = 1; I <= Count; ++I) {
            const std::vector<int32_t> At{I};
            const int32_t Value = Shift ? Case.Value(I - 1 + *Shift).AsInteger() : 0;
            EXPECT_EQ(Array.GetItemAsInteger(At), Value) << I;
            EXPECT_EQ(Array.GetItemValue(At).AsInteger(), Value) << I;
        }
    };
    auto Array = NewArray(Case, true);
    Array->SetItems(ArrayOf(Case, 0));
    Expect(*Array, 0, 3);
    // Emptying the value must also reach the typed calls, which have to read 0 and not the old
    // elements.
    Array->SetIsNull(true);
    Expect(*Array, std::nullopt, 3);
    auto Source = NewArray(Case, true);
    Source->SetItems(ArrayOf(Case, 2));
    auto Copy = NewArray(Case, true);
    // Assign is tried on an array that never had elements and, below, on one whose elements were
    // emptied.
    Copy->Assign(*Source);
    Expect(*Copy, 2, 3);
    Array->Assign(*Source);
    Expect(*Array, 2, 3);
    // A typed write has to be seen by the generic read and has to mark the value as modified, just
    // as a generic write does.
    Array->SetItemAsInteger(std::vector<int32_t>{2}, 42);
    EXPECT_EQ(Array->GetItemValue(std::vector<int32_t>{2}).AsInteger(), 42);
    EXPECT_TRUE(Array->GetModified());
    // Bounds narrowed under a buffer of three elements: the generic path decides.
    Copy->SetArrayHighBound(0, 2);
    Expect(*Copy, 2, 2);
    // The bytes of the third element are still in the buffer, but index 3 is now out of bounds, so
    // both kinds of call have to raise.
    const std::vector<int32_t> Third{3};
    EXPECT_THROW(Copy->GetItemAsInteger(Third), Exception);
    EXPECT_THROW(Copy->GetItemValue(Third), Exception);
}

// Whatever widens the shape of cached elements grows their buffer: the old bytes stay at
// its start, the rest reads as zero, and the last element of the new shape is read and
// written within the buffer by the generic, the object-field and the typed calls.
TEST_F(JexArrayTest, WidenedShapeGrowsTheCachedElements) {
    const TArrayCase& Case = Cases()[1]; // INTEGER[1:3]
    // The value element K, counted from 0, held before the shape was widened.
    const auto Old = [&](int32_t K) { return Case.Value(K).AsInteger(); };
    struct TWidening {
        const char* Name;
        // Runs before the elements are cached.
        std::function<void(TCustomJexArray&)> Prepare;
        // Changes the shape after the elements are cached. Desc is storage for the entry that
        // replaces the whole descriptor; the others ignore it.
        std::function<void(TCustomJexArray&, std::vector<uint8_t>& Desc)> Widen;
        // The bounds after widening, used to list the indices and to find the expected element for
        // each.
        std::vector<int32_t> Bounds;
        // The elements in row-major order once widened.
        std::vector<int32_t> Expected;
    };
    const TWidening Widenings[] = {
        {"high bound",
         [](TCustomJexArray&) {},
         [](TCustomJexArray& A, std::vector<uint8_t>&) { A.SetArrayHighBound(0, 5); },
         {1, 5},
         {Old(0), Old(1), Old(2), 0, 0}},
        // A second dimension of two whose bounds the descriptor kept while it had one.
        {"dimensions",
         [](TCustomJexArray& A) {
             // Gives the second dimension the bounds 1..2 and then hides it again, so the later
             // widening only has to raise the dimension count.
             A.SetArrayDimensions(2);
             A.SetArrayLowBound(1, 1);
             A.SetArrayHighBound(1, 2);
             A.SetArrayDimensions(1);
         },
         [](TCustomJexArray& A, std::vector<uint8_t>&) { A.SetArrayDimensions(2); },
         {1, 3, 1, 2},
         {Old(0), Old(1), Old(2), 0, 0, 0}},
        // Slots of eight bytes: each element reads the first four of its slot.
        {"item size",
         [](TCustomJexArray&) {},
         [](TCustomJexArray& A, std::vector<uint8_t>&) { A.SetItemSize(8); },
         {1, 3},
         {Old(0), Old(2), 0}},
        {"descriptor",
         [](TCustomJexArray&) {},
         [](TCustomJexArray& A, std::vector<uint8_t>& Desc) {
             // Copies the array's present descriptor and raises the high bound in the copy, so the
             // new shape reaches the array in one step, when the descriptor is swapped.
             const TDescAccessor& Own = A.GetDescAccessor();
             Desc.resize(size_t(ARRAYDESC_LENGTH(Own.GetDescType())));
             std::memcpy(Desc.data(), A.GetArrayDesc(), Desc.size());
             TDescAccessor(Own.GetDescType(), Desc.data()).SetHighBound(0, 5);
             TJexArrayUtils::SetArrayDesc(A, Desc.data());
         },
         {1, 5},
         {Old(0), Old(1), Old(2), 0, 0}},
    };
    for (const TWidening& W : Widenings) {
        SCOPED_TRACE(W.Name);
        std::vector<uint8_t> Desc; // adopted by the array: it outlives it
        auto Array = NewArray(Case, true);
        // Runs before SetItems, so that the three elements are cached in the narrow shape.
        W.Prepare(*Array);
        Array->SetItems(ArrayOf(Case, 0));
        W.Widen(*Array, Desc);
        // The size has to follow the new shape, for example 5 * 4 = 20 bytes for the raised high
        // bound and 3 * 8 = 24 for the larger item size. The element checks that follow rest on
        // it.
        ASSERT_EQ(Array->GetCachedSize(), int64_t(W.Expected.size()) * Array->GetItemSize());
        const std::vector<std::vector<int32_t>> All = AllIndices(W.Bounds);
        for (const auto& I : All) {
            // In the item size case the second element starts at byte 8, where Old(2) was stored,
            // since the old elements lie 4 bytes apart. Old(1) at byte 4 falls into the second
            // half of the first slot and is not read.
            const int32_t Expected = W.Expected[size_t(FlatIndex(W.Bounds, I))];
            EXPECT_EQ(Array->GetItemValue(I).AsInteger(), Expected) << IndexText(I);
            EXPECT_EQ(Array->GetItemAsInteger(I), Expected) << IndexText(I);
        }
        const std::vector<int32_t>& Last = All.back();
        String Name;
        for (const int32_t I : Last)
            Name += "[" + std::to_string(I) + "]";
        // Reads the last element as an object field, under a name such as [5]. The INTEGER is in
        // the first four bytes returned, also when the slot is eight bytes long.
        const auto Field = [&] {
            std::unique_ptr<uint8_t[]> Bytes;
            uint16_t Length = 0;
            bool IsBlank = false, Native = false;
            Array->GetAttributeValue(Name, Bytes, Length, IsBlank, Native);
            int32_t Value = 0;
            std::memcpy(&Value, Bytes.get(), sizeof Value);
            return Value;
        };
        // A field name of more than one index needs an object type of nested arrays.
        const bool Fields = Last.size() == 1;
        if (Fields) {
            EXPECT_EQ(Field(), 0);
        }
        // 41 is written by the typed call and read by the generic one, and 42 goes the other way,
        // so both have to reach the same bytes of the grown buffer.
        Array->SetItemAsInteger(Last, 41);
        EXPECT_EQ(Array->GetItemValue(Last).AsInteger(), 41);
        Array->SetItemValue(Last, Variant(int32_t(42)));
        EXPECT_EQ(Array->GetItemAsInteger(Last), 42);
        if (Fields) {
            // Eight bytes cover the largest item size among these cases; the value fills the first
            // four and the rest stay zero.
            uint8_t Slot[8] = {};
            const int32_t Value = 43;
            std::memcpy(Slot, &Value, sizeof Value);
            Array->SetAttributeValue(Name, Slot, sizeof Slot);
            EXPECT_EQ(Field(), 43);
        }
        // Writing to the last element must not have touched the first.
        EXPECT_EQ(Array->GetItemValue(All.front()).AsInteger(), Old(0));
    }
}

// Widened past what one transfer carries, the cached elements cannot grow: every element
// call raises the size error, and narrowed back the elements are all there.
TEST_F(JexArrayTest, ShapeWidenedPastOneTransferRaisesAndKeepsTheElements) {
    const TArrayCase& Case = Cases()[1]; // INTEGER[1:3]
    auto Array = NewArray(Case, true);
    Array->SetArrayDimensions(3);
    for (const int32_t D : {1, 2}) {
        // Sets the bounds of the second and third dimensions while they are visible. The
        // descriptor keeps them after the count goes back to 1, and the array is then filled with
        // three elements only.
        Array->SetArrayLowBound(D, 1);
        Array->SetArrayHighBound(D, 30000);
    }
    Array->SetArrayDimensions(1);
    Array->SetItems(ArrayOf(Case, 0));
    // The shape is now 3 * 30000 * 30000 elements of 4 bytes, or 10800000000 bytes, while the
    // buffer still holds the 12 bytes of the three elements.
    Array->SetArrayDimensions(3);
    const std::vector<int32_t> First{1, 1, 1}, Last{3, 30000, 30000};
    // First is tried as well as Last: its bytes are in the buffer, but a shape that cannot be held
    // raises for any element.
    const std::function<void()> Calls[] = {
        [&] { Array->GetItemValue(Last); },
        [&] { Array->GetItemValue(First); },
        [&] { Array->GetItemAsInteger(Last); },
        [&] { Array->SetItemAsInteger(Last, 1); },
        [&] { Array->SetItemValue(First, Variant(int32_t(1))); },
        [&] {
            Array->GetItemsSlice(std::vector<int32_t>{1, 1, 1, 1, 1, 2});
        },
    };
    for (const auto& Call : Calls)
        EXPECT_EQ(RaisedMessage(Call), "The array needs 10800000000 bytes, more than the "
                                       "2147483647 bytes that one transfer carries: read it by "
                                       "slices or elements, uncached");
    // With one dimension the shape matches the buffer again. The three old values also show that
    // the refused writes of 1 changed nothing.
    Array->SetArrayDimensions(1);
    for (int32_t I = 1; I <= 3; ++I)
        EXPECT_EQ(Array->GetItemAsInteger(std::vector<int32_t>{I}), Case.Value(I - 1).AsInteger());
}

// A descriptor holds 16 dimensions: one that claims more is refused as it comes in and
// the value keeps the descriptor it had.
TEST_F(JexArrayTest, DescriptorOfMoreThanSixteenDimensionsIsRefused) {
    auto Array = NewArray(Cases()[1], false);
    void* Before = Array->GetArrayDesc();
    // One past the limit, a count too large for a single byte, and a negative one that a check of
    // the upper limit alone would let through.
    for (const int16_t Dims : {int16_t(17), int16_t(300), int16_t(-1)}) {
        std::vector<uint8_t> Desc(size_t(ARRAYDESC_LENGTH(Array->GetDescAccessor().GetDescType())));
        TDescAccessor Accessor(Array->GetDescAccessor().GetDescType(), Desc.data());
        // Type and length fit an INTEGER column, so the dimension count is what gets the
        // descriptor refused.
        Accessor.SetDataType(blr_long);
        Accessor.SetLength(4);
        Accessor.SetDimensions(Dims);
        EXPECT_EQ(RaisedMessage([&] { TJexArrayUtils::SetArrayDesc(*Array, Desc.data()); }),
                  "Array descriptor has " + std::to_string(Dims) +
                      " dimensions; an array has at most 16");
        // The array must still point to its former descriptor, because Desc is freed at the end of
        // each pass.
        EXPECT_EQ(Array->GetArrayDesc(), Before);
        EXPECT_EQ(Array->GetArrayDimensions(), 1);
        // Three elements of 4 bytes, as before the refused call.
        EXPECT_EQ(Array->GetArraySize(), 12);
    }
}

} // namespace
} // namespace zemfa
