// ctest-labels: embedded
// INT128 (NUMERIC(38,x)) and DECFLOAT parameters, output parameters and columns through a
// Firebird 4 client that runs on the embedded engine (tests/fakes/fb4forward.c), and the
// real Firebird 3 client refusing them clearly.
#include "client/FakeClientLib.h"
#include "client/JexCall.h"
#include "client/JexError.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexParamDesc.h"
#include "clientapi/JexProps.h"
#include "fakes/FakeFB4Types.h"
#include "rtl/FmtBcd.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::FakeLibPath;

// The engine's column type of a Firebird 4 type (FakeFB4Types.h).
std::string Marked(int Length) {
    return "VARCHAR(" + std::to_string(Length) + ") CHARACTER SET OCTETS";
}
const std::string Numeric2 = Marked(FB4_MARK_NUMERIC + 2);
const std::string Numeric0 = Marked(FB4_MARK_NUMERIC);
const std::string Int128 = Marked(FB4_MARK_INT128);
const std::string Dec16 = Marked(FB4_MARK_DEC16);
const std::string Dec34 = Marked(FB4_MARK_DEC34);

TBcd Bcd(const char* Text) {
    return StrToBcd(Text, TFormatSettings::Invariant());
}

String BcdText(const Variant& Value) {
    return BcdToStr(Value.AsBcd(), TFormatSettings::Invariant());
}

class FB4NumbersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("fb4numbers.fdb");
        const std::pair<const char*, std::string> Echoes[] = {
            {"N2", Numeric2}, {"N0", Numeric0}, {"I", Int128}, {"D16", Dec16}, {"D34", Dec34}};
        for (const auto& [Name, Type] : Echoes)
            Db->Execute(std::string("CREATE PROCEDURE ECHO_") + Name + " (X " + Type +
                        ") RETURNS (Y " + Type + ") AS BEGIN Y = X; END");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N2 " + Numeric2 + ", I " +
                    Int128 + ", D16 " + Dec16 + ", D34 " + Dec34 + ")");
        Db->Execute("CREATE PROCEDURE ECHO_NUMERIC (X NUMERIC(18,2)) RETURNS (Y NUMERIC(18,2)) "
                    "AS BEGIN Y = X; END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override { Connect(FakeLibPath("fb4forward")); }
    void TearDown() override { Disconnect(); }

    void Connect(const std::string& Library) {
        Conn.SetClientLibrary(Library);
        Conn.SetUsername("SYSDBA");
        Conn.SetDatabase(Db->Path());
        Conn.SetCharset("UTF8");
        Conn.Connect("");
        Tr.AddConnection(&Conn);
        Tr.StartTransaction();
    }
    void Disconnect() {
        if (Tr.GetInTransaction()) Tr.Rollback();
        Conn.Disconnect();
    }

    std::unique_ptr<TGDSCommand> Prepared(const String& SQL) {
        auto Command = std::make_unique<TGDSCommand>();
        Command->SetConnection(&Conn);
        Command->SetTransaction(&Tr);
        Command->SetSQL(SQL);
        Command->SetUseDescribeParams(true);
        Command->Prepare();
        return Command;
    }
    // The output of ECHO_<Proc> for the input Value; a string output when AsText.
    Variant Echo(const String& Proc, const Variant& Value, bool AsText = false) {
        auto Command = Prepared("EXECUTE PROCEDURE ECHO_" + Proc + "(:X)");
        Command->Params()[0]->SetValue(Value);
        if (AsText) Command->Params()[1]->SetDataType(dtString);
        Command->Execute();
        return Command->Params()[1]->GetValue();
    }
    // Row 1 of T's column as the record set reads it.
    Variant Column(const String& Name, bool AsString = false) {
        TGDSRecordSet Rs;
        Rs.SetConnection(&Conn);
        Rs.SetTransaction(&Tr);
        Rs.SetSQL("SELECT " + Name + " FROM T WHERE ID = 1");
        if (AsString) Rs.SetProp(pidFieldsAsString, true);
        Rs.Open();
        EXPECT_TRUE(Rs.GetNextRecord(nullptr));
        Variant Value = Rs.GetFieldValue(Rs.Fields()[0], Rs.GetCurrentRecord());
        Rs.Close();
        return Value;
    }
    void InsertRow(const String& Name, const Variant& Value) {
        auto Command = Prepared("INSERT INTO T (ID, " + Name + ") VALUES (1, :V)");
        Command->Params()[0]->SetValue(Value);
        Command->Execute();
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Conn;
    TGDSTransaction Tr;
};

EmbeddedDatabase* FB4NumbersTest::Db = nullptr;

// Known encodings of a Firebird 4 client: a 128-bit integer and IEEE 754 decimal64 and
// decimal128 in the densely packed decimal encoding.
TEST_F(FB4NumbersTest, TheClientWritesTheValuesAsFirebird4Does) {
    ASSERT_TRUE(Conn.IsFB4Server());
    TOOApi& Api = *Conn.GDS()->OOApi();
    struct TCase {
        uint32_t Type;
        const char* Text;
        uint64_t High, Low; // Low only for DECFLOAT(16)
        const char* Back;
    };
    const TCase Cases[] = {
        {SQL_DEC16, "1", 0, 0x2238000000000001, "1"},
        {SQL_DEC16, "-1.50", 0, 0xA2300000000000D0, "-1.50"},
        {SQL_DEC16, "1000", 0, 0x2238000000000400, "1000"},
        {SQL_DEC16, "1E+3", 0, 0x2244000000000001, "1E+3"},
        {SQL_DEC16, "9.999999999999999E+384", 0, 0x77FCFF3FCFF3FCFF, "9.999999999999999E+384"},
        {SQL_DEC16, "1E-398", 0, 0x0000000000000001, "1E-398"},
        {SQL_DEC16, "12345678901234567", 0, 0x263D34B9C1E28E57, "1.234567890123457E+16"},
        {SQL_DEC16, "Infinity", 0, 0x7800000000000000, "Infinity"},
        {SQL_DEC16, "-inf", 0, 0xF800000000000000, "-Infinity"},
        {SQL_DEC16, "NaN", 0, 0x7C00000000000000, "NaN"},
        {SQL_DEC16, "sNaN", 0, 0x7E00000000000000, "sNaN"},
        {SQL_DEC34, "1", 0x2208000000000000, 0x0000000000000001, "1"},
        {SQL_DEC34, "-9.999999999999999999999999999999999E+6144", 0xF7FFCFF3FCFF3FCF,
         0xF3FCFF3FCFF3FCFF, "-9.999999999999999999999999999999999E+6144"},
        {SQL_DEC34, "-Infinity", 0xF800000000000000, 0, "-Infinity"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        uint64_t Value[2] = {0, 0};
        Api.StrToSQLDecFloat(Case.Type, AnsiString(Case.Text), Value);
        ASSERT_FALSE(Api.InErrorState());
        EXPECT_EQ(Value[0], Case.Low);
        EXPECT_EQ(Value[1], Case.High);
        EXPECT_EQ(String(Api.SQLDecFloatToStr(Value, Case.Type)), Case.Back);
    }
    uint64_t Int[2];
    Api.StrToInt128(-2, AnsiString("-1.235"), Int);
    EXPECT_EQ(Int[0], uint64_t(-124)) << "rounded half away from zero";
    EXPECT_EQ(Int[1], ~uint64_t(0));
    EXPECT_EQ(String(Api.Int128ToStr(Int, -2)), "-1.24");
    // Beyond the range of either type.
    Api.StrToSQLDecFloat(SQL_DEC16, AnsiString("1E+385"), Int);
    EXPECT_TRUE(Api.InErrorState());
    Api.StrToInt128(0, AnsiString("170141183460469231731687303715884105728"), Int);
    EXPECT_TRUE(Api.InErrorState());
}

// The client's statement interface gives the plan and the columns' names.
TEST_F(FB4NumbersTest, StatementInterfaceOfTheClient) {
    auto Command = Prepared("SELECT D16 AS AMOUNT FROM T WHERE ID = 1");
    EXPECT_NE(Command->GetPlan(false).find("PLAN (T INDEX ("), String::npos);
    TGDSRecordSet Rs;
    Rs.SetConnection(&Conn);
    Rs.SetTransaction(&Tr);
    Rs.SetSQL("SELECT D16 AS AMOUNT, N2 FROM T");
    Rs.Open();
    EXPECT_EQ(Rs.Fields()[0].GetName(), "AMOUNT");
    EXPECT_EQ(Rs.Fields()[1].GetName(), "N2");
    Rs.Close();
}

// Without a statement interface nothing asks the client for metadata, and an error that an
// earlier call of the object interface left in the status belongs to that call only.
TEST_F(FB4NumbersTest, AnEarlierErrorIsNotReportedAgain) {
    test::TFakeClientLib Fake("fb4forward");
    Fake.Function<void (*)(int)>("fake_set_no_statement_interface")(1);
    TOOApi& Api = *Conn.GDS()->OOApi();
    uint64_t Value[2];
    Api.StrToSQLDecFloat(SQL_DEC16, AnsiString("not a number"), Value);
    ASSERT_TRUE(Api.InErrorState());
    TGDSRecordSet Rs;
    Rs.SetConnection(&Conn);
    Rs.SetTransaction(&Tr);
    Rs.SetSQL("SELECT 1 FROM RDB$DATABASE");
    EXPECT_NO_THROW(Rs.Open());
    Rs.Close();
    Fake.Function<void (*)(int)>("fake_set_no_statement_interface")(0);
}

// The parameter's scale is the number of decimals; the client takes the entry's SQL scale,
// its negative. Handing the client the parameter's scale as it stands would read 123.45 as
// a hundredth of that.
TEST_F(FB4NumbersTest, NumericParametersRoundTripExactly) {
    Conn.SetEnableFMTBCD(true);
    auto Command = Prepared("EXECUTE PROCEDURE ECHO_N2(:X)");
    ASSERT_EQ(Command->Params().Count(), 2);
    for (int I = 0; I < 2; ++I) {
        const auto& Param = static_cast<const TJexParamDesc&>(*Command->Params()[I]);
        EXPECT_EQ(Param.GetDBType(), dbtInt128);
        EXPECT_EQ(Param.GetDataType(), dtFMTBCD);
        EXPECT_EQ(Param.GetScale(), 2);
    }
    struct TCase {
        const char* Proc;
        const char* In;
        const char* Out;
    };
    const TCase Cases[] = {
        {"N2", "123.45", "123.45"},
        {"N2", "-123.45", "-123.45"},
        {"N2", "0.05", "0.05"},
        {"N2", "1.235", "1.24"},
        {"N2", "-1.235", "-1.24"},
        {"N2", "1701411834604692317316873037158841057.27",
         "1701411834604692317316873037158841057.27"},
        {"N2", "-1701411834604692317316873037158841057.28",
         "-1701411834604692317316873037158841057.28"},
        {"N0", "99999999999999999999999999999999999999", "99999999999999999999999999999999999999"},
        {"N0", "-99999999999999999999999999999999999999",
         "-99999999999999999999999999999999999999"},
        {"I", "170141183460469231731687303715884105727", "170141183460469231731687303715884105727"},
        {"I", "-170141183460469231731687303715884105728",
         "-170141183460469231731687303715884105728"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Proc) + " " + Case.In);
        const Variant Out = Echo(Case.Proc, VarFMTBcdCreate(Bcd(Case.In)));
        ASSERT_TRUE(VarIsFMTBcd(Out));
        EXPECT_EQ(BcdText(Out), BcdToStr(Bcd(Case.Out), TFormatSettings::Invariant()));
    }
    // One beyond the range is refused by the client, not wrapped.
    EXPECT_THROW(Echo("I", VarFMTBcdCreate(Bcd("170141183460469231731687303715884105728"))),
                 EJexError);
}

// Without the FMTBCD option the values are doubles, which hold 15 or 16 digits.
TEST_F(FB4NumbersTest, NumericParametersAsDoubles) {
    auto Command = Prepared("EXECUTE PROCEDURE ECHO_N2(:X)");
    EXPECT_EQ(Command->Params()[0]->GetDataType(), dtFloat);
    for (const double Value : {123.45, -0.05, 1.5e30}) {
        SCOPED_TRACE(Value);
        EXPECT_DOUBLE_EQ(Echo("N2", Value).AsDouble(), Value);
    }
    EXPECT_DOUBLE_EQ(Echo("I", -1.5e37).AsDouble(), -1.5e37);
}

TEST_F(FB4NumbersTest, DecFloatParametersRoundTrip) {
    Conn.SetEnableFMTBCD(true);
    struct TCase {
        const char* Proc;
        const char* In;
        const char* Out;
    };
    const TCase Cases[] = {
        {"D16", "1.5", "1.5"},
        {"D16", "-0.000001234", "-0.000001234"},
        {"D16", "1234567890123456", "1234567890123456"},
        // Sixteen digits, rounded half up.
        {"D16", "12345678901234565", "12345678901234570"},
        {"D34", "1234567890123456789012345678901234", "1234567890123456789012345678901234"},
        {"D34", "-0.1234567890123456789012345678901234", "-0.1234567890123456789012345678901234"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Proc) + " " + Case.In);
        const Variant Out = Echo(Case.Proc, VarFMTBcdCreate(Bcd(Case.In)));
        EXPECT_EQ(BcdText(Out), BcdToStr(Bcd(Case.Out), TFormatSettings::Invariant()));
    }
}

// The values a BCD or a double cannot hold travel exactly as text: the extremes, and the
// signed zero, infinities and NaN.
TEST_F(FB4NumbersTest, DecFloatExtremesAndSpecialValuesAsText) {
    const std::pair<const char*, const char*> Cases[] = {
        {"D16", "9.999999999999999E+384"},
        {"D16", "-9.999999999999999E+384"},
        {"D16", "1E-398"},
        {"D16", "-0"},
        {"D16", "Infinity"},
        {"D16", "-Infinity"},
        {"D16", "NaN"},
        {"D34", "9.999999999999999999999999999999999E+6144"},
        {"D34", "-1E-6176"},
        {"D34", "-Infinity"},
        {"D34", "NaN"},
    };
    for (const auto& [Proc, Text] : Cases) {
        SCOPED_TRACE(std::string(Proc) + " " + Text);
        EXPECT_EQ(Echo(Proc, Variant(String(Text)), true).AsString(), Text);
    }
    // Beyond the format: the client refuses it.
    EXPECT_THROW(Echo("D16", Variant(String("1E+385")), true), EJexError);
}

// A parameter given the string data type still travels as the entry's binary value, in
// an item large enough for it: its text is never handed over as if it were the value.
TEST_F(FB4NumbersTest, StringParametersOfFirebird4Types) {
    for (const auto& [Proc, Text] : {std::pair<const char*, const char*>{"D34", "-1.5E+100"},
                                     {"D16", "7"},
                                     {"N2", "-0.50"},
                                     {"I", "-170141183460469231731687303715884105728"}}) {
        SCOPED_TRACE(Proc);
        auto Command = Prepared(String("EXECUTE PROCEDURE ECHO_") + Proc + "(:X)");
        Command->Params()[0]->SetDataType(dtString);
        Command->Params()[0]->SetValue(String(Text));
        Command->Params()[1]->SetDataType(dtString);
        Command->Execute();
        EXPECT_EQ(Command->Params()[1]->GetValue().AsString(), Text);
    }
}

TEST_F(FB4NumbersTest, DecFloatSpecialValuesAsDoubles) {
    const double Inf = std::numeric_limits<double>::infinity();
    for (const char* Proc : {"D16", "D34"}) {
        SCOPED_TRACE(Proc);
        EXPECT_DOUBLE_EQ(Echo(Proc, 1.25).AsDouble(), 1.25);
        EXPECT_DOUBLE_EQ(Echo(Proc, -2.5e-300).AsDouble(), -2.5e-300);
        EXPECT_EQ(Echo(Proc, Inf).AsDouble(), Inf);
        EXPECT_EQ(Echo(Proc, -Inf).AsDouble(), -Inf);
        EXPECT_TRUE(std::isnan(Echo(Proc, std::nan("")).AsDouble()));
    }
    // A value beyond a double's range is refused, not turned into an infinity.
    auto Command = Prepared("EXECUTE PROCEDURE ECHO_D34(:X)");
    Command->Params()[0]->SetValue(String("1E+400"));
    EXPECT_THROW(Command->Execute(), EConvertError);
}

TEST_F(FB4NumbersTest, ColumnsReadThroughTheRecordSet) {
    struct TCase {
        const char* Column;
        const char* In;
        const char* Text; // the server's text of the stored value
    };
    const TCase Cases[] = {
        {"N2", "-1701411834604692317316873037158841057.28",
         "-1701411834604692317316873037158841057.28"},
        {"I", "170141183460469231731687303715884105727", "170141183460469231731687303715884105727"},
        {"D16", "-1.5", "-1.5"},
        {"D34", "1234567890123456789012345678901234", "1234567890123456789012345678901234"},
    };
    Conn.SetEnableFMTBCD(true);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Column);
        InsertRow(Case.Column, VarFMTBcdCreate(Bcd(Case.In)));
        EXPECT_EQ(BcdText(Column(Case.Column)),
                  BcdToStr(Bcd(Case.In), TFormatSettings::Invariant()));
        EXPECT_EQ(Trim(Column(Case.Column, true).AsString()), Case.Text);
        Prepared("DELETE FROM T")->Execute();
    }
    // As doubles, with the infinities and NaN of DECFLOAT.
    Conn.SetEnableFMTBCD(false);
    InsertRow("D34", Variant(String("-Infinity")));
    EXPECT_EQ(Column("D34").AsDouble(), -std::numeric_limits<double>::infinity());
    Prepared("DELETE FROM T")->Execute();
    InsertRow("D16", Variant(String("NaN")));
    EXPECT_TRUE(std::isnan(Column("D16").AsDouble()));
    EXPECT_EQ(Trim(Column("D16", true).AsString()), "NaN");
}

// The client writes the Firebird 4 type names in SQL as they stand; rows of INT128 and
// DECFLOAT values go in as one batch.
TEST_F(FB4NumbersTest, TypeNamesInSQLAndBatches) {
    Conn.SetEnableFMTBCD(true);
    auto Cast = Prepared("EXECUTE PROCEDURE ECHO_D34(CAST(:X AS DECFLOAT(16)))");
    Cast->Params()[0]->SetValue(VarFMTBcdCreate(Bcd("12345678901234567")));
    Cast->Execute();
    EXPECT_EQ(BcdText(Cast->Params()[1]->GetValue()), "12345678901234570");

    TGDSCommand Insert;
    Insert.SetConnection(&Conn);
    Insert.SetTransaction(&Tr);
    Insert.SetSQL("INSERT INTO T (ID, N2, D16) VALUES (:ID, :N, :D)");
    // Described, the parameters have the field size as precision; the block must still
    // declare the column's 38 digits.
    Insert.SetUseDescribeParams(true);
    Insert.Prepare();
    const char* Numbers[] = {"1701411834604692317316873037158841057.27", "-0.01", "0"};
    const char* Decimals[] = {"-1.5", "1234567890123456", "0.000001"};
    for (int I = 0; I < 3; ++I)
        Insert.Params()[I]->SetArraySize(3);
    for (int R = 0; R < 3; ++R) {
        Insert.Params()[0]->SetItemValue(R, Variant(R + 1));
        Insert.Params()[1]->SetItemValue(R, VarFMTBcdCreate(Bcd(Numbers[R])));
        Insert.Params()[2]->SetItemValue(R, VarFMTBcdCreate(Bcd(Decimals[R])));
    }
    Insert.ExecuteBatch(3, 0);
    for (int R = 0; R < 3; ++R) {
        SCOPED_TRACE(R);
        TGDSRecordSet Rs;
        Rs.SetConnection(&Conn);
        Rs.SetTransaction(&Tr);
        Rs.SetSQL("SELECT N2, D16 FROM T WHERE ID = " + std::to_string(R + 1));
        Rs.Open();
        ASSERT_TRUE(Rs.GetNextRecord(nullptr));
        EXPECT_EQ(BcdText(Rs.GetFieldValue(Rs.Fields()[0], Rs.GetCurrentRecord())),
                  BcdToStr(Bcd(Numbers[R]), TFormatSettings::Invariant()));
        EXPECT_EQ(BcdText(Rs.GetFieldValue(Rs.Fields()[1], Rs.GetCurrentRecord())),
                  BcdToStr(Bcd(Decimals[R]), TFormatSettings::Invariant()));
        Rs.Close();
    }
}

// A Firebird 4 server sends an FMTBCD output that is no INT128 or DECFLOAT as text; the
// parameter still gets an FMTBCD value.
TEST_F(FB4NumbersTest, FMTBcdOutputOfAFirebird4ServerIsABcd) {
    Conn.SetEnableFMTBCD(true);
    const Variant Out = Echo("NUMERIC", VarFMTBcdCreate(Bcd("-123.45")));
    ASSERT_TRUE(VarIsFMTBcd(Out));
    EXPECT_EQ(BcdText(Out), "-123.45");
}

// The real Firebird 3 client has no INT128 or DECFLOAT conversion: a parameter of such a
// type is refused with a message that names the type, and the command stays usable.
TEST_F(FB4NumbersTest, AFirebird3ClientReportsThatItLacksTheType) {
    Disconnect();
    Connect("libfbclient.so.2");
    ASSERT_FALSE(Conn.IsFB4Server());
    Conn.SetEnableFMTBCD(true);
    auto Command = Prepared("EXECUTE PROCEDURE ECHO_NUMERIC(:X)");
    auto& Param = static_cast<TJexParamDesc&>(*Command->Params()[0]);
    for (const int32_t DBType : {dbtInt128, dbtDecFloat16, dbtDecFloat34}) {
        Param.SetDBType(DBType);
        Param.SetValue(VarFMTBcdCreate(Bcd("1.5")));
        try {
            Command->Execute();
            ADD_FAILURE() << "no error for " << DBType;
        } catch (const EJexError& E) {
            EXPECT_NE(String(E.what()).find(DBType == dbtInt128 ? "INT128" : "DECFLOAT"),
                      String::npos)
                << E.what();
        }
    }
    Param.SetDBType(JexGetDBType(SQL_INT64, 1));
    Param.SetValue(VarFMTBcdCreate(Bcd("1.5")));
    Command->Execute();
    EXPECT_EQ(BcdText(Command->Params()[1]->GetValue()), "1.5");
    // The server itself knows no such type.
    EXPECT_THROW(Prepared("SELECT CAST(1 AS DECFLOAT(16)) FROM RDB$DATABASE"), EJexError);
}

} // namespace
} // namespace zemfa
