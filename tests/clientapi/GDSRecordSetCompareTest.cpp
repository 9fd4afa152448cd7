// ctest-labels: embedded
// Comparing fetched field values with searched ones, as sorting and locating do: arrays
// element by element, plain values through the framework, nulls by the options.
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexArray.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexProps.h"
#include "framework/MemData.h"
#include "framework/SharedRef.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Rows by ID: V is INTEGER[1:3], M SMALLINT[0:1, 2:3] (row-major elements).
struct TRow {
    int32_t Id;
    std::vector<int32_t> V, M; // empty: null
    const char* S;             // nullptr: null
};
// Rows 1 and 4 are equal, row 3 is null throughout. In V, row 2 exceeds row 1 at the third element
// and row 5 falls below it at the first. In M, row 2 differs from row 1 at the third element and
// row 5 at the last.
const TRow ArrayRows[] = {
    {1, {1, 2, 3}, {1, 2, 3, 4}, "abc"}, {2, {1, 2, 4}, {1, 2, 4, 0}, "ABD"}, {3, {}, {}, nullptr},
    {4, {1, 2, 3}, {1, 2, 3, 4}, "abc"}, {5, {0, 9, 9}, {1, 2, 3, 5}, "ab"},
};

// Fetches the five rows once per test and keeps the addresses of their records, so a comparison
// can take any row as the record and any other as the searched value. The database is shared by
// the suite, the rows are not.
class GDSRecordSetCompareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("compare.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER[1:3], "
                    "M SMALLINT[0:1, 2:3], S VARCHAR(10))");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Conn.SetUsername("SYSDBA");
        Conn.SetDatabase(Db->Path());
        Conn.Connect("");
        Tr.AddConnection(&Conn);
        Tr.StartTransaction();
        // The rows go in under the test's own transaction, which TearDown rolls back. That is why
        // each test can insert the same primary keys again.
        for (const TRow& Row : ArrayRows)
            Insert(Row);
        Rs.SetConnection(&Conn);
        Rs.SetTransaction(&Tr);
        Rs.GetCommand()->SetProp(pidCacheArrays, true);
        Rs.SetSQL("SELECT ID, V, M, S FROM T ORDER BY ID");
        Rs.Open();
        // The addresses are kept while fetching goes on, which needs the record set to hold its
        // earlier blocks. They are valid until Rs is closed.
        while (Rs.GetNextRecord(nullptr))
            Records.push_back(Rs.GetCurrentRecord());
        ASSERT_EQ(Records.size(), std::size(ArrayRows));
    }
    void TearDown() override {
        // The record set goes first, then the transaction, then the connection, since each works
        // through the one after it.
        Rs.Close();
        if (Tr.GetInTransaction()) Tr.Rollback();
        Conn.Disconnect();
    }

    // Bounds holds a low and a high bound per dimension, and Items supplies the elements with the
    // last index running fastest. With {0, 1, 2, 3} the four items land at [0,2], [0,3], [1,2] and
    // [1,3]. Items must have as many entries as the bounds span, because K is not checked.
    TSharedRef<TCustomJexArray> ArrayOf(const char* Column, const std::vector<int32_t>& Bounds,
                                        const std::vector<int32_t>& Items) {
        TSharedRef<TCustomJexArray> Array(new TCustomJexArray(&Conn, &Tr, "T", Column));
        Array->GetArrayInfo();
        Array->SetCached(true);
        Variant Value = VarArrayCreate(Bounds, varVariant);
        size_t K = 0;
        if (Bounds.size() == 2) {
            for (int32_t I = Bounds[0]; I <= Bounds[1]; ++I)
                VarArrayPut(Value, Variant(Items[K++]), {I});
        } else {
            for (int32_t I = Bounds[0]; I <= Bounds[1]; ++I)
                for (int32_t J = Bounds[2]; J <= Bounds[3]; ++J)
                    VarArrayPut(Value, Variant(Items[K++]), {I, J});
        }
        Array->SetItems(Value);
        return Array;
    }
    void Insert(const TRow& Row) {
        TGDSCommand Command;
        Command.SetConnection(&Conn);
        Command.SetTransaction(&Tr);
        // V alone decides, so a row must fill both arrays or neither. The two statements also keep
        // ID and S at positions 0 and 1, which lets the parameters be set by index.
        const bool HasArrays = !Row.V.empty();
        Command.SetSQL(HasArrays ? "INSERT INTO T (ID, S, V, M) VALUES (:ID, :S, :V, :M)"
                                 : "INSERT INTO T (ID, S) VALUES (:ID, :S)");
        Command.SetUseDescribeParams(true);
        Command.Params()[0]->SetValue(Variant(Row.Id));
        Command.Params()[1]->SetValue(Row.S != nullptr ? Variant(String(Row.S)) : Null());
        // Declared outside the branch so that these references keep the arrays alive until Execute
        // has run; the parameters are handed plain pointers.
        TSharedRef<TCustomJexArray> V, M;
        if (HasArrays) {
            V = ArrayOf("V", {1, 3}, Row.V);
            M = ArrayOf("M", {0, 1, 2, 3}, Row.M);
            Bind(*Command.Params()[2], V.Get());
            Bind(*Command.Params()[3], M.Get());
        }
        Command.Execute();
    }
    static void Bind(TParamDesc& Param, TCustomJexArray* Array) {
        Param.SetDataType(dtJexArray);
        Param.SetItemObject(0, Array);
        Param.SetIsBound(true);
    }

    // Field Column of row Record against the same field of row Value (1-based ids).
    int32_t CompareRows(int32_t Column, int32_t Record, int32_t Value,
                        TCompareOptions Options = 0) {
        TFieldDesc& Field = Rs.Fields()[Column];
        // Row numbers are IDs starting at 1, hence the subtraction. The searched value is the raw
        // slot of another record, but the sign of the result is that of the record against it:
        // CompareRows(0, 2, 1) is 1 because 2 is greater than 1.
        const void* Slot = Rs.GetFieldSlot(Field, Records[size_t(Value - 1)]);
        return Rs.CompareFieldValue(Slot, Rs.GetValueLen(Field, Records[size_t(Value - 1)]),
                                    Field.GetDataType(), Field, Records[size_t(Record - 1)],
                                    Options);
    }
    int32_t CompareText(int32_t Record, const String& Value, TCompareOptions Options = 0) {
        return Rs.CompareFieldValue(Value.data(), int32_t(Value.size()), dtString, Rs.Fields()[3],
                                    Records[size_t(Record - 1)], Options);
    }

    static EmbeddedDatabase* Db;
    // Connection, transaction and record set are declared in order of dependence, so they are
    // destroyed in the reverse order.
    TGDSConnection Conn;
    TGDSTransaction Tr;
    TGDSRecordSet Rs;
    std::vector<void*> Records;
};

EmbeddedDatabase* GDSRecordSetCompareTest::Db = nullptr;

constexpr TCompareOptions Invert = CompareOptionBit(coInvertNullOrder);

TEST_F(GDSRecordSetCompareTest, ArraysCompareElementByElementInStorageOrder) {
    struct TCase {
        int32_t Column, Record, Value;
        TCompareOptions Options;
        int32_t Expected;
    };
    // A null sorts below a value and equals another null; Invert turns only the first rule around,
    // so row 3 against row 1 changes from -1 to 1. The first pair compares a record with itself,
    // the second two distinct objects with equal elements.
    const TCase Cases[] = {
        {1, 1, 1, 0, 0},
        {1, 1, 4, 0, 0},
        {1, 2, 1, 0, 1},
        {1, 1, 2, 0, -1},
        {1, 5, 1, 0, -1},
        {1, 3, 1, 0, -1},
        {1, 1, 3, 0, 1},
        {1, 3, 3, 0, 0},
        {1, 3, 1, Invert, 1},
        {1, 1, 3, Invert, -1},
        // Two dimensions: the second row of elements decides.
        {2, 1, 4, 0, 0},
        {2, 2, 1, 0, 1},
        {2, 1, 5, 0, -1},
        {2, 3, 2, 0, -1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(::testing::Message() << "column " << Case.Column << ", row " << Case.Record
                                          << " against row " << Case.Value);
        EXPECT_EQ(CompareRows(Case.Column, Case.Record, Case.Value, Case.Options), Case.Expected);
    }
    // Comparing with a null array did not read it into a zero-filled value.
    EXPECT_TRUE(Rs.GetNull(Rs.Fields()[1], Records[2]));
}

TEST_F(GDSRecordSetCompareTest, PlainValuesCompareThroughTheFramework) {
    EXPECT_EQ(CompareRows(0, 2, 1), 1);
    EXPECT_EQ(CompareRows(0, 1, 2), -1);
    const int32_t Two = 2;
    EXPECT_EQ(Rs.CompareFieldValue(&Two, sizeof Two, dtInt32, Rs.Fields()[0], Records[1], 0), 0);
    // The stored text is ABD. It lies below abd while case counts and equals it once
    // coCaseInsensitive is given.
    EXPECT_EQ(CompareText(2, "abd"), -1);
    EXPECT_EQ(CompareText(2, "abd", CompareOptionBit(coCaseInsensitive)), 0);
    // With coPartialKey the searched text need only be the beginning of the stored abc; without it
    // the longer text is the greater one.
    EXPECT_EQ(CompareText(1, "ab", CompareOptionBit(coPartialKey)), 0);
    EXPECT_EQ(CompareText(1, "ab"), 1);
    EXPECT_EQ(CompareText(3, "ab"), -1);
    EXPECT_EQ(CompareText(3, "ab", Invert), 1);
    // A null pointer as the searched value means null, and it equals the null text of row 3.
    EXPECT_EQ(Rs.CompareFieldValue(nullptr, 0, dtString, Rs.Fields()[3], Records[2], 0), 0);
}

TEST_F(GDSRecordSetCompareTest, ValuesOfKindsThatDoNotCompareRaise) {
    // A text has no order against an array, and the call must raise instead of returning one of
    // the three results.
    EXPECT_THROW(Rs.CompareFieldValue("x", 1, dtString, Rs.Fields()[1], Records[0], 0),
                 EDatabaseError);
    // The record set stays usable.
    EXPECT_EQ(CompareRows(1, 1, 4), 0);
}

} // namespace
} // namespace zemfa
