// The field classes: conversions, refused values, ranges, streaming of field
// properties and the class registry.
#include "rtl/DateUtils.h"
#include "rtl/ScopeGuard.h"
#include "support/VectorDataSet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zemfa {
namespace {

// Gives each test a new open dataset with one field per type, standing on an appended record so
// that the fields can be written at once.
class DBFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The definitions come before Open, because the fields that the tests look up by name are
        // built from them.
        TFieldDefs& Defs = Data->FieldDefs();
        // The size of 10 is a limit that a later test breaks with eleven characters.
        Defs.Add("S", ftString, 10);
        Defs.Add("W", ftWideString, 10);
        Defs.Add("FC", ftFixedChar, 4);
        Defs.Add("G", ftGuid); // the class knows its size
        Defs.Add("SI", ftSmallint);
        Defs.Add("I", ftInteger);
        Defs.Add("L", ftLargeint);
        Defs.Add("WD", ftWord);
        Defs.Add("B", ftBoolean);
        Defs.Add("F", ftFloat);
        Defs.Add("SG", ftSingle);
        Defs.Add("C", ftCurrency, 4);
        // Two decimals out of six digits leave four before the point, so 12345.6 does not fit. The
        // next field has seven before the point.
        Defs.Add("BCD", ftBCD, 2)->SetPrecision(6);
        Defs.Add("FB", ftFMTBcd, 3)->SetPrecision(10);
        Defs.Add("D", ftDate);
        Defs.Add("T", ftTime);
        Defs.Add("DT", ftDateTime);
        Defs.Add("TS", ftTimeStamp);
        Defs.Add("TSO", ftTimeStampOffset);
        Defs.Add("BY", ftBytes, 4);
        Defs.Add("VB", ftVarBytes, 8);
        Defs.Add("BL", ftBlob);
        Defs.Add("M", ftMemo);
        Defs.Add("WM", ftWideMemo);
        Data->Open();
        // Puts the dataset into insert state; fields of a record that is only being browsed cannot
        // be written.
        Data->Append();
    }
    TField& Field(const char* Name) { return *Data->FieldByName(Name); }

    TComponentPtr<TVectorDataSet> Data = MakeComponent<TVectorDataSet>();
};

// The reader's result as text; "!" when it raises.
template <class F> String Read(F Reader) {
    // Turning a refusal into text lets one table column hold both results and errors. Only the
    // library's exceptions are caught; others escape and fail the test.
    try {
        return Reader();
    } catch (const Exception&) {
        return "!";
    }
}

TEST_F(DBFieldsTest, EveryFieldClassConvertsAsTheTableSays) {
    const TDateTime Day = EncodeDate(2024, 2, 29);
    // The day is the whole part and the time the fraction of one number, so adding them gives a
    // full date and time.
    const TDateTime Moment = Day + EncodeTime(13, 45, 0, 0);
    struct Case {
        const char* Field;
        std::function<void(TField&)> Write;
        // What each reader should give after the write, with "!" for a refused conversion.
        String AsString, AsInteger, AsFloat, AsBoolean;
        TVarType VarType;
    };
    // Builds a writer that sets the field from text. The inner lambda keeps just the pointer,
    // which is enough because the texts are literals.
    auto Text = [](const char* V) { return [V](TField& F) { F.SetAsString(V); }; };
    // Several rows show rounding or limits. 2.5 in the integer field becomes 3, and 12.345 at two
    // decimals becomes 12.35. 9000000000 does not fit in 32 bits, so reading it as an integer is
    // refused while text and float work. The single field shows 0.1 as text, but as a double it
    // reveals the nearest single, 0.100000001490116. The date field drops the time of day, so its
    // float equals Day rather than Moment.
    const std::vector<Case> Cases = {
        {"S", Text("42"), "42", "42", "42", "True", varUString},
        {"S", Text("abc"), "abc", "!", "!", "!", varUString},
        {"W", Text("h\xC3\xA9"), "h\xC3\xA9", "!", "!", "!", varOleStr},
        {"FC", Text("ab"), "ab", "!", "!", "!", varUString},
        {"G", Text("{01234567-89AB-CDEF-0123-456789ABCDEF}"),
         "{01234567-89AB-CDEF-0123-456789ABCDEF}", "!", "!", "!", varUString},
        {"SI", Text("-7"), "-7", "-7", "-7", "!", varSmallint},
        {"I", [](TField& F) { F.SetAsFloat(2.5); }, "3", "3", "3", "!", varInteger},
        {"L", Text("9000000000"), "9000000000", "!", "9000000000", "!", varInt64},
        {"WD", Text("65535"), "65535", "65535", "65535", "!", varWord},
        {"B", Text("true"), "True", "1", "!", "True", varBoolean},
        {"F", Text("1.5"), "1.5", "2", "1.5", "!", varDouble},
        {"SG", [](TField& F) { F.SetAsFloat(0.1); }, "0.1", "0", "0.100000001490116", "!",
         varSingle},
        {"C", Text("12.3456"), "12.3456", "12", "12.3456", "!", varCurrency},
        {"BCD", Text("12.345"), "12.35", "12", "12.35", "!", varCurrency},
        {"FB", Text("-1.0005"), "-1.001", "-1", "-1.001", "!", varFMTBcd},
        {"D", [&](TField& F) { F.SetAsDateTime(Moment); }, "02/29/2024", "!", FloatToStr(Day), "!",
         varDate},
        {"T", Text("13:45:00"), "13:45:00", "!", FloatToStr(EncodeTime(13, 45, 0, 0)), "!",
         varDate},
        {"DT", Text("02/29/2024 13:45:00"), "02/29/2024 13:45:00", "!", FloatToStr(Moment), "!",
         varDate},
        {"TS", Text("2024-02-29 13:45:01.5"), "2024-02-29 13:45:01.500", "!", "!", "!",
         varSQLTimeStamp},
        {"TSO", Text("2024-02-29 13:45:01 -03:30"), "2024-02-29 13:45:01 -03:30", "!", "!", "!",
         varSQLTimeStampOffset},
        {"BY",
         [](TField& F) {
             // Two bytes in a fixed field of four are filled up with zeros, so the text has four
             // characters.
             F.SetAsBytes({'a', 'b'});
         },
         String("ab\0\0", 4), "!", "!", "!", varArray | varByte},
        {"VB", Text("abc"), "abc", "!", "!", "!", varArray | varByte},
        {"BL", Text("blob"), "blob", "!", "!", "!", varArray | varByte},
        {"M", Text("memo"), "memo", "!", "!", "!", varUString},
        {"WM", Text("w\xC3\xA9"), "w\xC3\xA9", "!", "!", "!", varOleStr},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Field);
        TField& F = Field(C.Field);
        C.Write(F);
        EXPECT_FALSE(F.IsNull());
        EXPECT_EQ(Read([&] { return F.AsString(); }), C.AsString);
        EXPECT_EQ(Read([&] { return IntToStr(F.AsInteger()); }), C.AsInteger);
        EXPECT_EQ(Read([&] { return FloatToStr(F.AsFloat()); }), C.AsFloat);
        EXPECT_EQ(Read([&] { return BoolToStr(F.AsBoolean(), true); }), C.AsBoolean);
        EXPECT_EQ(F.AsVariant().VarType(), C.VarType);
        // Writes the field's own variant back; the text must survive, which shows that the variant
        // carries the full value.
        F.SetAsVariant(F.AsVariant());
        EXPECT_EQ(F.AsString(), C.AsString) << "through its own variant";
        // Ends each row with a null field, which also gives the second "S" row a clean start.
        F.Clear();
        EXPECT_TRUE(F.IsNull());
        EXPECT_TRUE(F.AsVariant().IsNull());
        EXPECT_EQ(F.AsString(), "");
    }
}

TEST_F(DBFieldsTest, SQLTimeStampsKeepTheirFieldsAndZones) {
    TField& TSO = Field("TSO");
    // The zone is -03:30, and both of its parts carry the minus sign.
    const TSQLTimeStampOffset Value{2024, 2, 29, 23, 59, 58, 125, -3, -30};
    TSO.SetAsSQLTimeStampOffset(Value);
    EXPECT_EQ(TSO.AsSQLTimeStampOffset(), Value);
    // The plain time stamp drops the zone without shifting the clock: it still reads 23:59:58.
    EXPECT_EQ(TSO.AsSQLTimeStamp(), (TSQLTimeStamp{2024, 2, 29, 23, 59, 58, 125}));
    TSO.SetAsSQLTimeStamp({2020, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(TSO.AsSQLTimeStampOffset().TimeZoneHour, -3) << "the zone stays";
    TField& TS = Field("TS");
    // The 789 milliseconds must survive the trip through a floating-point day number.
    TS.SetAsDateTime(EncodeDateTime(2001, 2, 3, 4, 5, 6, 789));
    EXPECT_EQ(TS.AsSQLTimeStamp(), (TSQLTimeStamp{2001, 2, 3, 4, 5, 6, 789}));
    EXPECT_EQ(TS.AsVariant().AsSQLTimeStamp(), TS.AsSQLTimeStamp());
}

TEST_F(DBFieldsTest, RefusedValuesRaiseAndLeaveTheRecordAsItWas) {
    struct Case {
        const char* Field;
        const char* Before;
        std::function<void(TField&)> Write;
        // Refused with the server's own error, which names the value, not the field.
        bool ServerError;
    };
    // Some rows depend on limits. 1e19 is above the 64-bit maximum of about 9.2e18, and 1e39 is
    // above the largest single, about 3.4e38. The GUID ends in a G, which is no hexadecimal digit,
    // and 2020 has no 30 February. Five bytes exceed the fixed size of four, and nine characters
    // exceed the variable size of eight.
    const std::vector<Case> Cases = {
        {"I", "5", [](TField& F) { F.SetAsBoolean(true); }, false},
        {"I", "5", [](TField& F) { F.SetAsString("12x"); }, true},
        {"I", "5", [](TField& F) { F.SetAsString(""); }, true},
        {"I", "5", [](TField& F) { F.SetAsDateTime(1); }, false},
        {"L", "5", [](TField& F) { F.SetAsFloat(1e19); }, true},
        {"S", "x", [](TField& F) { F.SetAsString("12345678901"); }, false},
        {"W", "x", [](TField& F) { F.SetAsWideString(u"12345678901"); }, false},
        {"G", "{01234567-89AB-CDEF-0123-456789ABCDEF}",
         [](TField& F) { F.SetAsString("{01234567-89AB-CDEF-0123-456789ABCDEG}"); }, false},
        {"B", "True", [](TField& F) { F.SetAsString("maybe"); }, true},
        {"B", "True", [](TField& F) { F.SetAsString("1"); }, true},
        {"D", "01/02/2020", [](TField& F) { F.SetAsString("2020-01-02 10:00:00"); }, true},
        {"D", "01/02/2020", [](TField& F) { F.SetAsBoolean(true); }, false},
        {"F", "1", [](TField& F) { F.SetAsFloat(NAN); }, false},
        {"SG", "1", [](TField& F) { F.SetAsFloat(1e39); }, false},
        {"BCD", "1", [](TField& F) { F.SetAsString("12345.6"); }, false},
        {"FB", "1", [](TField& F) { F.SetAsString("12345678.5"); }, false},
        {"TS", "2020-01-02 00:00:00", [](TField& F) { F.SetAsString("2020-02-30 00:00:00"); },
         false},
        {"TSO", "2020-01-02 00:00:00 +00:00",
         [](TField& F) { F.SetAsString("2020-01-02 00:00:00 +15:00"); }, false},
        {"BY", "abcd",
         [](TField& F) {
             F.SetAsBytes({1, 2, 3, 4, 5});
         },
         false},
        {"VB", "x", [](TField& F) { F.SetAsString("123456789"); }, false},
        {"BL", "x", [](TField& F) { F.SetAsInteger(1); }, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Field);
        TField& F = Field(C.Field);
        // Stores a good value first, so that a refused write that cleared or half changed the
        // field would show.
        F.SetAsString(C.Before);
        // Taken from the field rather than the table, so the comparison uses the field's own way
        // of writing the value.
        const String Before = F.AsString();
        try {
            C.Write(F);
            // Records the failure but goes on, so the remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const EJexError& E) {
            // The exception class decides which handler runs, and the row's flag must agree with
            // it.
            EXPECT_TRUE(C.ServerError) << E.Message();
            EXPECT_EQ(E.ErrorCode(), -303) << E.Message();
        } catch (const EDatabaseError& E) {
            EXPECT_FALSE(C.ServerError) << E.Message();
            // The field's own refusals must quote its name, so that the user can tell which field
            // was wrong.
            EXPECT_NE(E.Message().find("'" + String(C.Field) + "'"), String::npos) << E.Message();
        }
        EXPECT_EQ(F.AsString(), Before);
    }
}

// Text is read as the server reads it for the field's type, also where no server is behind
// the dataset: the locale's decimal separator stands for '.'. An edit text of blanks
// clears a number, date or truth value; AsString of it is refused, as the server refuses
// an empty text.
TEST_F(DBFieldsTest, TextIsReadAsTheServerReadsItAndBlankEditTextClears) {
    // Numbers accept blanks, a sign, an exponent or hexadecimal digits and are then rounded to the
    // field's type. 0.00005 becomes 0.0001, since a half goes away from zero here, while StrToCurr
    // rounds it to the even 0. A date with points is read as day, month, year, so 1.2.2020 is 1
    // February.
    const struct {
        const char* Field;
        const char* Text;
        String AsString;
    } Cases[] = {
        {"SI", " +2.5 ", "3"},
        {"I", "1.5E1", "15"},
        {"I", "0x10", "16"},
        {"L", "-9223372036854775808", "-9223372036854775808"},
        {"BCD", "-12.345", "-12.35"},
        {"C", "0.00005", "0.0001"},
        {"B", " TRUE\t", "True"},
        {"D", "1.2.2020", "02/01/2020"},
        {"D", "01-JAN-2020", "01/01/2020"},
        {"DT", "TOMORROW", DateToStr(Date() + 1)},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(String(Case.Field) + " '" + Case.Text + "'");
        Field(Case.Field).SetAsString(Case.Text);
        EXPECT_EQ(Field(Case.Field).AsString(), Case.AsString);
    }
    Field("T").SetAsString("10:00:00.5");
    // Ten hours are 36000 seconds; with the half second that is 36000.5 / 86400 of a day, compared
    // exactly.
    EXPECT_EQ(Field("T").AsFloat(), (10 * 3600 + 0.5) / 86400);
    TFormatSettings& Settings = FormatSettings();
    // Must be a copy: Settings refers to the shared settings, which the next line changes.
    const TFormatSettings Saved = Settings;
    Settings.DecimalSeparator = ',';
    // Puts the settings back however the test ends; otherwise later tests would read and write
    // numbers with a comma. Saved is captured by value, so the guard does not depend on the local
    // variable.
    TScopeGuard Restore([&Settings, Saved] { Settings = Saved; });
    Field("F").SetAsString("1,5");
    EXPECT_EQ(Field("F").AsFloat(), 1.5);
    const std::pair<const char*, const char*> Values[] = {
        {"SI", "1"},   {"F", "1"},          {"BCD", "1"},   {"FB", "1"},
        {"B", "true"}, {"D", "2020-01-01"}, {"T", "10:00"}, {"DT", "2020-01-01"}};
    for (const auto& [Name, Text] : Values) {
        SCOPED_TRACE(Name);
        TField& F = Field(Name);
        // Fills the field first, so that the null checks below show a real change or the lack of
        // one.
        F.SetText(Text);
        // The program's path refuses an empty text and keeps the value, whereas the edit path
        // below takes a blank as null.
        EXPECT_THROW(F.SetAsString(""), EJexError);
        EXPECT_FALSE(F.IsNull());
        F.SetText(" ");
        EXPECT_TRUE(F.IsNull());
    }
}

TEST_F(DBFieldsTest, NumericRangesAreEnforcedOnEveryWrite) {
    // The cast is unchecked and relies on the field class that belongs to the definition's type,
    // here ftInteger.
    auto& I = static_cast<TIntegerField&>(Field("I"));
    I.SetMinValue(1);
    I.SetMaxValue(10);
    auto& L = static_cast<TLargeintField&>(Field("L"));
    L.SetMinValue(0);
    // With the upper limit at the type's maximum, only the lower one can refuse a value.
    L.SetMaxValue(INT64_MAX);
    auto& F = static_cast<TFloatField&>(Field("F"));
    F.SetMinValue(0.5);
    F.SetMaxValue(2.5);
    auto& C = static_cast<TBCDField&>(Field("C"));
    C.SetMinValue(Currency(int64_t(1)));
    C.SetMaxValue(Currency(int64_t(10)));
    auto& FB = static_cast<TFMTBCDField&>(Field("FB"));
    FB.SetMinValue("0");
    FB.SetMaxValue("1.5");
    // A limit that is no number raises, and the earlier 1.5 must stay in force; the row with 1.501
    // below depends on it.
    EXPECT_THROW(FB.SetMaxValue("x"), EBcdException);
    struct Case {
        TField* Target;
        const char* Inside;
        std::function<void(TField&)> Outside;
    };
    // The limits are inclusive, so values equal to them, such as 10 and 2.5, are accepted. The
    // small integer and word fields have no limits set and are held to their type's range: 40000
    // is above 32767, and -1 is below 0.
    const std::vector<Case> Cases = {
        {&I, "10", [](TField& T) { T.SetAsInteger(11); }},
        {&I, "1", [](TField& T) { T.SetAsVariant(0); }},
        {&Field("SI"), "-32768", [](TField& T) { T.SetAsInteger(40000); }},
        {&Field("WD"), "0", [](TField& T) { T.SetAsString("-1"); }},
        {&L, "0", [](TField& T) { T.SetAsLargeInt(-1); }},
        {&F, "2.5", [](TField& T) { T.SetAsFloat(2.5000001); }},
        {&C, "10", [](TField& T) { T.SetAsString("10.0001"); }},
        {&FB, "1.5", [](TField& T) { T.SetAsString("1.501"); }},
        {&FB, "0", [](TField& T) { T.SetAsInteger(-1); }},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Target->FieldName());
        Row.Target->SetAsString(Row.Inside);
        EXPECT_THROW(Row.Outside(*Row.Target), EDatabaseError);
        // The refused value must leave the accepted one in place.
        EXPECT_EQ(Row.Target->AsString(), Row.Inside);
    }
}

TEST_F(DBFieldsTest, AWideLargeintIsNotCutToAnInteger) {
    // The low 32 bits of 2^32 are all zero, so cutting the value would give a believable 0 instead
    // of an error.
    Field("L").SetAsLargeInt(int64_t(1) << 32);
    EXPECT_THROW(Field("L").AsInteger(), EDatabaseError);
    Field("L").SetAsLargeInt(-5);
    EXPECT_EQ(Field("L").AsInteger(), -5);
}

// A field that always stores its type and takes its own type back whatever was stored,
// as the library's time-zone fields do.
class TZoneField : public TSQLTimeStampOffsetField {
public:
    static constexpr TFieldType OwnType = 115;
    explicit TZoneField(TComponent* AOwner) : TSQLTimeStampOffsetField(AOwner) {
        // Runs after the base constructor and so replaces the type that one has set.
        SetDataType(OwnType);
    }
    void DefineProperties(TFiler& Filer) override {
        // The base properties are defined first, which puts DataType last in the stored list; the
        // round-trip test relies on that when it changes the last entry.
        TSQLTimeStampOffsetField::DefineProperties(Filer);
        Filer.DefineProperty(
            "DataType",
            [this](TReader& Reader) {
                // The stored number is dropped but still has to be read, so that the reader moves
                // past it.
                Reader.ReadInteger();
                SetDataType(OwnType);
            },
            [this](TWriter& Writer) { Writer.WriteInteger(DataType()); }, true);
    }
    // Opens the protected setter to the test, which needs an object with the wrong type.
    void ForceType(TFieldType Value) { SetDataType(Value); }
};

TEST(DBFieldsFilerTest, FieldPropertiesRoundTripThroughTheFiler) {
    auto Source = MakeComponent<TZoneField>();
    Source->SetFieldName("STAMP");
    EXPECT_EQ(Source->Origin(), "");
    EXPECT_EQ(Source->DefaultExpression(), "");
    Source->SetOrigin("T.STAMP");
    Source->SetDefaultExpression("CURRENT_TIMESTAMP");
    Source->SetRequired(true);
    Source->SetVisible(false);
    TFilerProperties Stored;
    TWriter(Stored).WriteProperties(*Source);
    std::vector<String> Names;
    for (const TFilerProperty& P : Stored)
        Names.push_back(P.Name);
    // ReadOnly was left at its default and is missing here: such a property is not written.
    EXPECT_EQ(Names, (std::vector<String>{"FieldName", "Origin", "DefaultExpression", "Required",
                                          "Visible", "DataType"}));

    // Both the stored type and the copy's own type are made wrong, so the last type check passes
    // only if the reading callback has restored OwnType.
    Stored.back().Value = Variant(0);
    auto Copy = MakeComponent<TZoneField>();
    Copy->ForceType(ftUnknown);
    TReader(Stored).ReadProperties(*Copy);
    EXPECT_EQ(Copy->FieldName(), "STAMP");
    EXPECT_EQ(Copy->Origin(), "T.STAMP");
    EXPECT_EQ(Copy->DefaultExpression(), "CURRENT_TIMESTAMP");
    EXPECT_TRUE(Copy->Required());
    EXPECT_FALSE(Copy->Visible());
    EXPECT_FALSE(Copy->ReadOnly());
    EXPECT_EQ(Copy->DataType(), TZoneField::OwnType);

    // The first entry is FieldName, which expects text, so a number there must raise.
    Stored.front().Value = Variant(5);
    EXPECT_THROW(TReader(Stored).ReadProperties(*Copy), EReadError);
}

TEST(DBFieldsRegistryTest, ClassesAreFoundByNameInAnyCase) {
    // An unknown name gives an empty factory here, while FindClass raises for the same name.
    EXPECT_FALSE(GetClass("TZoneFieldForRegistryTest"));
    EXPECT_THROW(FindClass("TZoneFieldForRegistryTest"), EClassNotFound);
    RegisterClass("TZoneFieldForRegistryTest", ComponentFactoryOf<TZoneField>());
    // The same name in another case counts as already registered.
    EXPECT_THROW(RegisterClass("tzonefieldforregistrytest", ComponentFactoryOf<TZoneField>()),
                 EFilerError);
    TComponentFactory Factory = GetClass("TZONEFIELDFORREGISTRYTEST");
    ASSERT_TRUE(Factory);
    // Made without an owner, so the smart pointer has to free it.
    TComponentPtr<TComponent> Made(Factory(nullptr));
    EXPECT_NE(dynamic_cast<TZoneField*>(Made.get()), nullptr);
    // The registry outlives the test; a class left in it would make the first check fail if the
    // test ran again in the same process.
    UnRegisterClass("TZoneFieldForRegistryTest");
    EXPECT_FALSE(GetClass("TZoneFieldForRegistryTest"));
}

TEST(DBFieldsDefaultClassTest, EachFieldTypeHasItsClass) {
    const std::vector<std::pair<TFieldType, const char*>> Cases = {
        {ftString, "TStringField"},
        {ftFixedChar, "TFixedCharField"},
        {ftWideString, "TWideStringField"},
        {ftGuid, "TGuidField"},
        {ftSmallint, "TSmallintField"},
        {ftInteger, "TIntegerField"},
        {ftLargeint, "TLargeintField"},
        {ftWord, "TWordField"},
        {ftBoolean, "TBooleanField"},
        {ftFloat, "TFloatField"},
        {ftSingle, "TSingleField"},
        {ftCurrency, "TCurrencyField"},
        {ftBCD, "TBCDField"},
        {ftFMTBcd, "TFMTBCDField"},
        {ftDate, "TDateField"},
        {ftTime, "TTimeField"},
        {ftDateTime, "TDateTimeField"},
        {ftTimeStamp, "TSQLTimeStampField"},
        {ftTimeStampOffset, "TSQLTimeStampOffsetField"},
        {ftBytes, "TBytesField"},
        {ftVarBytes, "TVarBytesField"},
        {ftBlob, "TBlobField"},
        {ftMemo, "TMemoField"},
        {ftWideMemo, "TWideMemoField"},
        {ftADT, "TADTField"},
    };
    for (const auto& [Type, Name] : Cases) {
        // The inner call picks the factory for the type and the outer one creates a field without
        // an owner, which the pointer then frees.
        TComponentPtr<TField> Field(DefaultFieldClass(Type)(nullptr));
        // Comparing names demands the exact class; a cast would also accept a descendant, such as
        // one string field class in place of another.
        EXPECT_EQ(Field->ClassName(), Name);
        EXPECT_EQ(Field->DataType(), Type) << Name;
    }
    // A type without a field class gives an empty factory instead of raising, so callers must test
    // it before the call.
    EXPECT_FALSE(DefaultFieldClass(110));
}

} // namespace
} // namespace zemfa
