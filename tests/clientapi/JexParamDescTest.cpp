// Parameter descriptors and bind buffers, GUID text, SQL names; no server needed.
#include "clientapi/JexParamDesc.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "framework/KyConsts.h"
#include "rtl/FmtBcd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace zemfa {
namespace {

// Gives each test a command tied to a connection and a descriptor area with one entry, without
// attaching to a server. Members are destroyed in reverse order, so the command goes before the
// connection whose address it was given.
class JexParamDescTest : public ::testing::Test {
protected:
    void SetUp() override {
        Command.SetConnection(&Connection);
        // Creates entry 0, the one Var() returns; without it AllocBindBuffer would have no entry
        // to be given.
        Da.AllocSQLDA(1);
    }
    // The cast is not checked at run time. It relies on a TGDSCommand creating its parameters as
    // TJexParamDesc.
    TJexParamDesc& NewParam(uint16_t DataType, TParamDirection Direction, int32_t Size = 0) {
        TParamDesc* P = Command.AddParam();
        P->SetDataType(DataType);
        P->SetParamType(Direction);
        P->SetSize(Size);
        return static_cast<TJexParamDesc&>(*P);
    }
    TSQLVARAccessor& Var() { return Da.Vars(0); }

    TGDSConnection Connection;
    TGDSCommand Command;
    TSQLDA Da{nullptr, vtGDS};
};

TEST_F(JexParamDescTest, ItemSizesByDataType) {
    struct TCase {
        uint16_t DataType;
        TParamDirection Direction;
        int32_t Size;
        int32_t ItemSize;
    };
    // Numbers and dates take their own width, and dtBoolean takes 2 bytes. Text adds 4 bytes to
    // its data: 10 + 4 = 14 for dtString, and 10 * 4 + 4 = 44 for dtWideString. Byte types add 2:
    // 6 + 2 = 8. A dtGuid with no size given counts as 16 bytes, hence 18, and with size 20 it
    // takes 22.
    const TCase Cases[] = {
        {dtUnknown, pdInput, 0, 0},  {dtInt16, pdInput, 0, 2},    {dtBoolean, pdInput, 0, 2},
        {dtInt32, pdInput, 0, 4},    {dtSingle, pdInput, 0, 4},   {dtInt64, pdInput, 0, 8},
        {dtFloat, pdInput, 0, 8},    {dtBCD, pdInput, 0, 8},      {dtFMTBCD, pdInput, 0, 8},
        {dtDate, pdInput, 0, 4},     {dtTime, pdInput, 0, 4},     {dtDateTime, pdInput, 0, 8},
        {dtBlob, pdInput, 0, 8},     {dtString, pdInput, 10, 14}, {dtWideString, pdInput, 10, 44},
        {dtVarBytes, pdInput, 6, 8}, {dtGuid, pdInput, 0, 18},    {dtGuid, pdInput, 20, 22},
    };
    for (const TCase& Case : Cases) {
        TJexParamDesc& P = NewParam(Case.DataType, Case.Direction, Case.Size);
        P.AllocBindBuffer(0, Var());
        EXPECT_EQ(P.GetBindBufferSize(), Case.ItemSize) << Case.DataType;
        // No array size was set, so the buffer holds a single item.
        EXPECT_EQ(P.GetBindBufferLength(), 1);
    }
    // A type without a known item size must raise before anything is allocated, leaving no
    // half-made buffer behind.
    TJexParamDesc& Odd = NewParam(99, pdInput);
    EXPECT_THROW(Odd.AllocBindBuffer(0, Var()), Exception);
    EXPECT_EQ(Odd.GetBindBuffer(), nullptr);
}

TEST_F(JexParamDescTest, OutputTextTakesItsSizeFromTheEntry) {
    Connection.SetUseUnicode(true);
    Connection.SetCharLength(4);
    // The parameter has no size of its own, so the 40 here becomes its size. At 4 bytes per
    // character the item takes 40 * 4 + 4 = 164 bytes.
    Var().sqllen(40);
    TJexParamDesc& P = NewParam(dtString, pdOutput);
    P.AllocBindBuffer(0, Var());
    EXPECT_EQ(P.GetSize(), 40);
    EXPECT_EQ(P.GetBindBufferSize(), 164);
}

TEST_F(JexParamDescTest, UnknownCharacterWidthRaises) {
    Connection.SetUseUnicode(true);
    Connection.SetCharLength(0);
    // Makes sure the connection really kept the 0. If the setter replaced it with a usable width,
    // the check below would test something else.
    ASSERT_EQ(Connection.GetCharLength(), 0);
    TJexParamDesc& P = NewParam(dtString, pdInput, 10);
    EXPECT_THROW(P.AllocBindBuffer(0, Var()), Exception);
}

TEST_F(JexParamDescTest, BufferIsReusedWhileTheShapeStays) {
    TJexParamDesc& P = NewParam(dtInt32, pdInput);
    P.SetArraySize(3);
    // A count of 0 means the parameter's own array size, here 3.
    P.AllocBindBuffer(0, Var());
    EXPECT_EQ(P.GetBindBufferLength(), 3);
    // New items start as null, which an indicator of -1 stands for, until a value is written.
    EXPECT_EQ(P.GetIndicators(), (std::vector<int16_t>{-1, -1, -1}));
    void* Block = P.GetBindBuffer();
    P.SyncIndicator(1, false);
    // Type and count are the same as before, so the block stays and so does the indicator cleared
    // just above. Pointers taken earlier remain valid only in this case.
    P.AllocBindBuffer(3, Var());
    EXPECT_EQ(P.GetBindBuffer(), Block);
    EXPECT_EQ(*P.GetIndicatorPtr(1), 0);
    P.SyncIndicator(2, true);
    // The same -1 seen as an unsigned 16-bit number.
    EXPECT_EQ(static_cast<uint16_t>(*P.GetIndicatorPtr(2)), 0xFFFF);
    // Items lie next to each other without gaps: two items of 4 bytes put item 2 at offset 8.
    EXPECT_EQ(static_cast<char*>(P.GetInternalValuePtr(2)) - static_cast<char*>(Block), 8);
    // Valid indexes run from 0 to 2; an index outside raises instead of giving an address past the
    // buffer.
    EXPECT_THROW(P.GetInternalValuePtr(3), EListError);
    EXPECT_THROW(P.GetIndicatorPtr(-1), EListError);
    // Another count changes the shape, so the buffer is made again for 2 items.
    P.AllocBindBuffer(2, Var());
    EXPECT_EQ(P.GetBindBufferLength(), 2);
    P.FreeBindBuffer();
    EXPECT_EQ(P.GetBindBuffer(), nullptr);
    EXPECT_EQ(P.GetBindBufferSize(), 0);
    EXPECT_TRUE(P.GetIndicators().empty());
}

TEST_F(JexParamDescTest, ValuesAndItems) {
    TJexParamDesc& P = NewParam(dtUnknown, pdInput);
    EXPECT_FALSE(P.GetIsBound());
    EXPECT_TRUE(P.GetNull());
    P.SetValue(Variant(uint64_t{5}));
    EXPECT_TRUE(P.GetIsBound());
    // The first value gives an untyped parameter its type. An unsigned 64-bit value becomes
    // dtInt64, as there is no unsigned counterpart here.
    EXPECT_EQ(P.GetDataType(), dtInt64);
    EXPECT_FALSE(P.GetNull());
    P.SetNull(true);
    EXPECT_TRUE(P.GetNull());
    P.SetArraySize(3);
    // An array value is spread over the items, and its Null element makes only item 1 null.
    P.SetValue(VarArrayOf({1, Null(), 3}));
    EXPECT_EQ(P.GetItemValue(2).AsInteger(), 3);
    EXPECT_TRUE(P.GetItemNull(1));
    EXPECT_THROW(P.GetItemValue(3), EListError);
    EXPECT_EQ(P.GetDBType(), -1);
    EXPECT_EQ(P.GetCommand(), &Command);
}

// Items past the first keep each value in the form of its kind; every kind reads back as
// the variant it was given, also after another item's text was rewritten many times.
TEST_F(JexParamDescTest, BatchItemsReadBackAsGiven) {
    // The last variant in the list refers to this variable by address, so it has to outlive the
    // list and the parameter's items.
    int32_t Target = 42;
    // Holds the limits of the integer widths and values that a careless copy would change: text
    // with a zero byte inside, empty text, a byte above 127, negative zero and NaN.
    const std::vector<Variant> Values = {Variant(),
                                         Null(),
                                         Variant(int16_t{-32768}),
                                         Variant(int32_t{INT32_MIN}),
                                         Variant(int8_t{-5}),
                                         Variant(uint8_t{255}),
                                         Variant(uint16_t{65535}),
                                         Variant(uint32_t{UINT32_MAX}),
                                         Variant(int64_t{INT64_MIN}),
                                         Variant(uint64_t{UINT64_MAX}),
                                         Variant(Currency::FromRaw(-123456789)),
                                         Variant(1.5f),
                                         Variant(-0.0),
                                         Variant(std::numeric_limits<double>::quiet_NaN()),
                                         Variant::FromDateTime(45000.25),
                                         Variant(true),
                                         Variant(false),
                                         Variant(""),
                                         Variant(String("a\0b", 3)),
                                         Variant(String(300, 'x')),
                                         Variant::FromAnsiString("ansi \xE9"),
                                         Variant(WideString(u"wide")),
                                         Variant(StrToBcd("12.345")),
                                         Variant::ByRef(&Target)};
    // Types are compared first, because equal text alone would let a number pass for a string.
    const auto Same = [](const Variant& A, const Variant& B) {
        if (A.VarType() != B.VarType()) return false;
        if (A.VarType() == varEmpty || A.VarType() == varNull) return true;
        // Doubles are compared by their bytes: NaN is not equal to itself, and -0.0 equals 0.0, so
        // "==" would fail the first and miss a lost sign in the second.
        if (const double* Number = A.DoublePtr())
            return std::memcmp(Number, B.DoublePtr(), sizeof(double)) == 0;
        return A.AsString() == B.AsString();
    };
    TJexParamDesc& P = NewParam(dtUnknown, pdInput);
    const auto Count = static_cast<int32_t>(Values.size());
    // Item 0 stays unused, items 1 to Count take the list, and item Count + 1 is the one rewritten
    // over and over.
    P.SetArraySize(Count + 2);
    for (int32_t I = 0; I < Count; ++I)
        P.SetItemValue(I + 1, Values[size_t(I)]);
    // Rewritten text leaves its old bytes behind until they are dropped.
    for (int32_t K = 0; K < 5000; ++K)
        P.SetItemValue(Count + 1, Variant(String(300, char('a' + K % 26))));
    // Read only after the 5000 rewrites, so that text moved or dropped in the meantime would show
    // up as a changed value.
    for (int32_t I = 0; I < Count; ++I) {
        EXPECT_TRUE(Same(P.GetItemValue(I + 1), Values[size_t(I)])) << I;
        EXPECT_EQ(P.GetItemType(I + 1), Values[size_t(I)].VarType()) << I;
    }
    // The last write has to win: 4999 % 26 is 7, so the text is 300 times "h".
    EXPECT_EQ(P.GetItemValue(Count + 1).AsString(), String(300, char('a' + 4999 % 26)));
    EXPECT_TRUE(P.GetItemNull(1));
    EXPECT_TRUE(P.GetItemNull(2));
    EXPECT_FALSE(P.GetItemNull(Count));
    // Shrinking keeps items 0 to 2 and drops the rest. After growing again, item 2 is still Null,
    // while item 3 is empty and does not bring back its old -32768.
    P.SetArraySize(3);
    P.SetArraySize(Count + 2);
    EXPECT_TRUE(Same(P.GetItemValue(2), Null()));
    EXPECT_TRUE(P.GetItemValue(3).IsEmpty());
}

TEST_F(JexParamDescTest, ValueBytes) {
    EXPECT_TRUE(TJexParamDesc::GetValueBytes(Variant()).empty());
    EXPECT_TRUE(TJexParamDesc::GetValueBytes(Null()).empty());
    // The bounds are 0 to 1 and only element 1 is written, so the bytes come out as 0 and 7, in
    // index order.
    Variant A = VarArrayCreate({0, 1}, varByte);
    VarArrayPut(A, Variant(uint8_t{7}), {1});
    EXPECT_EQ(TJexParamDesc::GetValueBytes(A), (TBytes{0, 7}));
    try {
        TJexParamDesc::GetValueBytes(Variant("text"));
        FAIL();
    } catch (const Exception& E) {
        // The exact text is checked, which also tells this error from a conversion error raised
        // elsewhere.
        EXPECT_EQ(E.Message(), "Unknown value type");
    }
}

// A time zone type can sit in either place. If the data type itself is one, it is taken (102);
// otherwise the subtype is (105).
TEST_F(JexParamDescTest, TimeZoneKinds) {
    TJexParamDesc& P = NewParam(dtDateTime, pdInput);
    EXPECT_FALSE(P.IsTimeStampTZType());
    P.SetSubDataType(105);
    EXPECT_TRUE(P.IsTimeStampTZType());
    EXPECT_EQ(TJexParamDesc::GetTimeStampTZType(102, 105), 102);
    EXPECT_EQ(TJexParamDesc::GetTimeStampTZType(23, 105), 105);
}

TEST(JexDBTypeTest, Codes) {
    // The lowest bit of an SQL type code only says that the column may be null, so it must be
    // removed before the lookup.
    EXPECT_EQ(JexGetDBType(SQL_LONG + 1, 0), 403);
    EXPECT_EQ(JexGetDBType(SQL_INT64, 1), 407);
    EXPECT_EQ(JexGetDBType(SQL_SHORT, 2), 408);
    EXPECT_EQ(JexGetDBType(SQL_TEXT, 1), 414);
    EXPECT_EQ(JexGetDBType(SQL_VARYING, 4), 413);
    EXPECT_EQ(JexGetDBType(SQL_BOOLEAN, 0), dbtBoolean);
    EXPECT_EQ(JexGetDBType(SQL_INT128, 0), dbtInt128);
    EXPECT_EQ(JexGetDBType(SQL_DEC16, 0), dbtDecFloat16);
    EXPECT_EQ(JexGetDBType(SQL_DEC34, 0), dbtDecFloat34);
    EXPECT_EQ(JexGetDBType(SQL_TYPE_DATE, 0), 409);
    // An unknown code gives 0 and no exception, so the caller has to check for it.
    EXPECT_EQ(JexGetDBType(12345, 0), 0);
}

// The bytes follow the text from left to right. The usual in-memory GUID record on little-endian
// machines would reverse the first three groups and start with 0x67. Braces, dashes and letter
// case make no difference on input; the text written back has braces and capitals.
TEST(GDSCommandHelpersTest, GuidTextToBytesInTextOrder) {
    const uint8_t Expected[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    for (const char* Text :
         {"{01234567-89AB-CDEF-0123-456789ABCDEF}", "01234567-89ab-cdef-0123-456789abcdef",
          "0123456789ABCDEF0123456789ABCDEF"}) {
        uint8_t Bytes[16] = {};
        TGDSCommand::GuidToBytes(Text, Bytes);
        EXPECT_EQ(std::memcmp(Bytes, Expected, 16), 0) << Text;
    }
    EXPECT_EQ(TGDSCommand::BytesToGuid(Expected), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    // Too short, too long and a letter beyond F all raise.
    for (const char* Bad :
         {"", "{0123}", "0123456789ABCDEF0123456789ABCDEG", "0123456789ABCDEF0123456789ABCDEF00"}) {
        uint8_t Bytes[16] = {};
        EXPECT_THROW(TGDSCommand::GuidToBytes(Bad, Bytes), EConvertError) << Bad;
    }
}

TEST(GDSCommandHelpersTest, TrimBuffer) {
    const char Text[] = "ab  ";
    int32_t Length = 4;
    // Only Length shrinks. The text is constant and keeps its spaces, so callers must use the new
    // length and not look for a terminator.
    TGDSCommand::TrimBuffer(Text, Length);
    EXPECT_EQ(Length, 2);
    int32_t Blank = 3;
    TGDSCommand::TrimBuffer("   ", Blank);
    EXPECT_EQ(Blank, 0);
}

TEST(SQLInfoTest, QuotingAndNames) {
    const TSQLInfo& Info = JexSQLInfo();
    EXPECT_EQ(Info.IdentCase(), icUpper);
    EXPECT_TRUE(Info.IsQuoted("\"a\"\"b\""));
    // A quote inside a quoted name has to be doubled; a single one would end the name early. One
    // quote character alone is too short to be a quoted name.
    EXPECT_FALSE(Info.IsQuoted("\"a\"b\""));
    EXPECT_FALSE(Info.IsQuoted("\""));
    EXPECT_EQ(Info.UnQuote("\"a\"\"b\""), "a\"b");
    EXPECT_EQ(Info.UnQuote("abc"), "abc");
    EXPECT_EQ(Info.Quote("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(Info.QuoteIfNeed("ABC_1$"), "ABC_1$");
    // Unquoted names are read as upper case, so a lower-case name keeps its meaning only inside
    // quotes. A leading digit forces quotes as well.
    EXPECT_EQ(Info.QuoteIfNeed("abc"), "\"abc\"");
    EXPECT_EQ(Info.QuoteIfNeed("1A"), "\"1A\"");
    // Each part between dots is handled by itself: the unquoted one is raised to upper case, the
    // quoted one keeps its case. The second argument quotes every part, and the third takes the
    // quotes off.
    EXPECT_EQ(Info.NormalizeName("pkg.\"Proc\""), "PKG.\"Proc\"");
    EXPECT_EQ(Info.NormalizeName("pkg.proc", true), "\"PKG\".\"PROC\"");
    EXPECT_EQ(Info.NormalizeName("pkg.\"Proc\"", false, true), "PKG.Proc");
    // A name that cannot stand unquoted is quoted as it is, without being raised to upper case.
    EXPECT_EQ(Info.NormalizeName("a b"), "\"a b\"");
    // An empty part between two dots is an error, not an empty name.
    EXPECT_THROW(Info.NormalizeName("a..b"), EConvertError);
}

} // namespace
} // namespace zemfa
