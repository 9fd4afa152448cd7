// ctest-labels: embedded
// Data-type map rules against the embedded engine: a rule changes a column's data type
// and its values come converted; which rule wins; rules that cannot apply; the
// on-demand converters and the rule set's checks.
#include "clientapi/JexDataTypeMap.h"

#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "rtl/Currency.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// As a bound it leaves that property unrestricted; as the field length or scale of a rule it means
// that none is given.
constexpr int32_t Any = rlAny;

// Shares one embedded database across the suite, while each test gets its own connection,
// transaction and record set. Rules put on the connection therefore end with the test that added
// them.
class JexDataTypeMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("maprule.fdb");
        Db->Execute("CREATE TABLE M (I INTEGER, AMOUNT NUMERIC(15,2), PRICE NUMERIC(15,2), "
                    "V VARCHAR(20) CHARACTER SET UTF8, D DATE, TS TIMESTAMP, B BOOLEAN, "
                    "TXT VARCHAR(10) CHARACTER SET UTF8, BL BLOB SUB_TYPE 0)");
        // The tests read this single row and do not change it, which is why one database can serve
        // them all. Changing a value here means changing the expectations below.
        Db->Execute("INSERT INTO M VALUES (42, 1234.56, 7.25, '314', '2024-02-29', "
                    "'2024-02-29 13:14:15', TRUE, 'abc', x'01')");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    // User, path and character set must be in place before Connect, and the transaction needs its
    // connection before it can start.
    void SetUp() override {
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        Connection.SetCharset("UTF8");
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    void TearDown() override {
        // The record set was given the addresses of the connection and the transaction, so it goes
        // first. The rollback is conditional because a test may already have ended the transaction
        // itself, as UnicodeConnection does.
        Rs.reset();
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
    }

    // Opens SELECT Columns FROM M after Rules filled the record set's rule set.
    TGDSRecordSet& Open(const String& Columns,
                        const std::function<void(TJexMapRules&)>& Rules = nullptr) {
        // A new record set replaces the previous one, so rules from an earlier Open do not carry
        // over. Rules are filled in before Rs->Open because the field types are settled there; the
        // connection's own rules stay in force.
        Rs = std::make_unique<TGDSRecordSet>();
        Rs->SetConnection(&Connection);
        Rs->SetTransaction(&Transaction);
        if (Rules) Rules(Rs->GetMapRules());
        Rs->SetSQL("SELECT " + Columns + " FROM M");
        Rs->Open();
        return *Rs;
    }
    // Moves to the next record before reading. The table has one row, so call this once per Open;
    // further fields of that row are read through GetCurrentRecord.
    Variant FirstValue(int32_t Index = 0) {
        EXPECT_TRUE(Rs->GetNextRecord(nullptr));
        return Rs->GetFieldValue(Rs->Fields()[Index], Rs->GetCurrentRecord());
    }
    // The empty name makes the rule apply to every column of the database type, whatever its
    // length, scale or character set.
    static void ByType(TJexMapRules& Rules, int32_t DBType, uint16_t DataType,
                       bool IgnoreErrors = false) {
        Rules.AddRule("", DBType, Any, Any, Any, Any, csAny, DataType, Any, Any, IgnoreErrors, "");
    }
    // Database type 0 leaves the type open, so the name alone selects the column. AddRule refuses
    // a rule that has neither a name nor a type.
    static void ByName(TJexMapRules& Rules, const String& Name, uint16_t DataType,
                       bool IgnoreErrors = false) {
        Rules.AddRule(Name, 0, Any, Any, Any, Any, csAny, DataType, Any, Any, IgnoreErrors, "");
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    std::unique_ptr<TGDSRecordSet> Rs;
};

EmbeddedDatabase* JexDataTypeMapTest::Db = nullptr;

TEST_F(JexDataTypeMapTest, RuleChangesTheFieldTypeAndTheValuesConvert) {
    struct TCase {
        const char* Column;
        uint16_t DataType;
        std::function<void(const Variant&)> Check;
    };
    // Conversion to an integer rounds instead of cutting off: 1234.56 becomes 1235. TS as a date
    // loses its time of day. For TS as text only the first 20 characters are compared, 11 for the
    // date, a blank and 8 for the time, which leaves out any fraction of a second.
    const TCase Cases[] = {
        {"I", dtString, [](const Variant& V) { EXPECT_EQ(V.AsString(), "42"); }},
        {"I", dtFloat, [](const Variant& V) { EXPECT_DOUBLE_EQ(V.AsDouble(), 42.0); }},
        {"AMOUNT", dtFloat, [](const Variant& V) { EXPECT_DOUBLE_EQ(V.AsDouble(), 1234.56); }},
        {"AMOUNT", dtBCD, [](const Variant& V) { EXPECT_DOUBLE_EQ(V.AsDouble(), 1234.56); }},
        {"AMOUNT", dtString, [](const Variant& V) { EXPECT_EQ(V.AsString(), "1234.56"); }},
        {"AMOUNT", dtInt64, [](const Variant& V) { EXPECT_EQ(V.AsInt64(), 1235); }},
        {"V", dtInt32, [](const Variant& V) { EXPECT_EQ(V.AsInteger(), 314); }},
        {"V", dtFloat, [](const Variant& V) { EXPECT_DOUBLE_EQ(V.AsDouble(), 314.0); }},
        {"D", dtDateTime,
         [](const Variant& V) { EXPECT_DOUBLE_EQ(V.AsDateTime(), EncodeDate(2024, 2, 29)); }},
        {"TS", dtDate,
         [](const Variant& V) { EXPECT_DOUBLE_EQ(V.AsDateTime(), EncodeDate(2024, 2, 29)); }},
        {"TS", dtString,
         [](const Variant& V) { EXPECT_EQ(V.AsString().substr(0, 20), "29-FEB-2024 13:14:15"); }},
        {"B", dtString, [](const Variant& V) { EXPECT_EQ(V.AsString(), "TRUE"); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(String(Case.Column) + " as " + std::to_string(Case.DataType));
        Open(Case.Column, [&](TJexMapRules& Rules) { ByName(Rules, Case.Column, Case.DataType); });
        TFieldDesc& Field = Rs->Fields()[0];
        // A text rule may be answered with dtString or dtExtString, so both count as success;
        // other types must match exactly.
        EXPECT_TRUE(Field.GetDataType() == Case.DataType ||
                    (Case.DataType == dtString && Field.GetDataType() == dtExtString))
            << Field.GetDataType();
        Case.Check(FirstValue());
        Rs->Close();
    }
}

TEST_F(JexDataTypeMapTest, NumberAsTextHoldsEveryDigit) {
    // The integer's byte length would cut the text of a large value.
    Open("I - 2000000043 AS BIG", [](TJexMapRules& Rules) { ByName(Rules, "BIG", dtString); });
    // 42 - 2000000043 is -2000000001, which takes 11 characters with its sign, while the integer
    // itself has only four bytes.
    EXPECT_GE(Rs->Fields()[0].GetLength(), 11);
    EXPECT_EQ(FirstValue().AsString(), "-2000000001");
    Rs->Close();
    // A length given by the rule is taken.
    Open("I AS BIG", [](TJexMapRules& Rules) {
        Rules.AddRule("BIG", 0, Any, Any, Any, Any, csAny, dtString, 30, Any, false, "");
    });
    EXPECT_EQ(Rs->Fields()[0].GetLength(), 30);
    EXPECT_EQ(FirstValue().AsString(), "42");
}

TEST_F(JexDataTypeMapTest, NameRuleWinsOverTypeRuleAndRecordSetOverConnection) {
    // The connection maps NUMERIC columns to text and AMOUNT to BCD.
    ByType(Connection.GetMapRules(), dbtNumeric, dtString);
    // These rules are added after SetUp has connected. They still take effect, since they are
    // looked up when a record set opens.
    ByName(Connection.GetMapRules(), "AMOUNT", dtBCD);
    Open("AMOUNT, PRICE");
    EXPECT_EQ(Rs->Fields()[0].GetDataType(), dtBCD);
    EXPECT_TRUE(Rs->Fields()[1].GetDataType() == dtString ||
                Rs->Fields()[1].GetDataType() == dtExtString);
    // PRICE has no name rule, so the type rule decides and the value arrives as text.
    EXPECT_EQ(FirstValue(1).AsString(), "7.25");
    Rs->Close();
    // The record set's type rule wins over the connection's type rule, but not over the
    // connection's name rule.
    Open("AMOUNT, PRICE", [](TJexMapRules& Rules) { ByType(Rules, dbtNumeric, dtInt64); });
    // The order of precedence is name before type, and only within the same kind does the record
    // set come before the connection. AMOUNT thus keeps its BCD rule while PRICE follows the
    // record set.
    EXPECT_EQ(Rs->Fields()[0].GetDataType(), dtBCD);
    EXPECT_EQ(Rs->Fields()[1].GetDataType(), dtInt64);
    // 7.25 is rounded to 7.
    EXPECT_EQ(FirstValue(1).AsInt64(), 7);
    Rs->Close();
    // The record set's name rule wins over everything.
    Open("AMOUNT", [](TJexMapRules& Rules) { ByName(Rules, "amount", dtInt32); });
    // The rule was added as "amount" and the column is AMOUNT, so field names match without regard
    // to case.
    EXPECT_EQ(Rs->Fields()[0].GetDataType(), dtInt32);
    EXPECT_EQ(FirstValue().AsInteger(), 1235);
}

TEST_F(JexDataTypeMapTest, RangesAndCharacterSetSelectTheColumns) {
    Open("AMOUNT, V", [](TJexMapRules& Rules) {
        // Scale 3 to 4: NUMERIC(15,2) does not fit.
        Rules.AddRule("", dbtNumeric, Any, Any, 3, 4, csAny, dtInt32, Any, Any, false, "");
        // WIN1252 only: the UTF8 column does not fit.
        Rules.AddRule("", dbtVarChar, Any, Any, Any, Any, 53, dtInt32, Any, Any, false, "");
    });
    // With no rule that fits, the column falls back to its usual type, which for NUMERIC(15,2) is
    // dtFloat here.
    EXPECT_EQ(Rs->Fields()[0].GetDataType(), dtFloat);
    EXPECT_NE(Rs->Fields()[1].GetDataType(), dtInt32);
    Rs->Close();
    // Both rules fit now. Scale bounds are inclusive, so 2 to 2 accepts scale 2, and character set
    // 4 is the UTF8 that V was declared with.
    Open("AMOUNT, V", [](TJexMapRules& Rules) {
        Rules.AddRule("", dbtNumeric, Any, Any, 2, 2, csAny, dtInt32, Any, Any, false, "");
        Rules.AddRule("", dbtVarChar, Any, Any, Any, Any, 4, dtInt32, Any, Any, false, "");
    });
    EXPECT_EQ(Rs->Fields()[0].GetDataType(), dtInt32);
    EXPECT_EQ(Rs->Fields()[1].GetDataType(), dtInt32);
    EXPECT_EQ(FirstValue(1).AsInteger(), 314);
}

TEST_F(JexDataTypeMapTest, RuleThatCannotApplyFailsUnlessErrorsAreIgnored) {
    // A blob is never fetched as an integer.
    try {
        Open("BL", [](TJexMapRules& Rules) { ByName(Rules, "BL", dtInt32); });
        // Reached only if Open did not throw. FAIL leaves the test at once, since the checks after
        // it build on the error.
        FAIL() << "no error";
    } catch (const EDatabaseError& E) {
        // The message has to name the column, so that the user can tell which rule is at fault.
        EXPECT_NE(String(E.what()).find("BL"), String::npos) << E.what();
    }
    // The record set stays usable.
    Open("BL", [](TJexMapRules& Rules) { ByName(Rules, "BL", dtInt32, true); });
    // An ignored rule is passed over as if it were absent, and the blob keeps its own type.
    EXPECT_EQ(Rs->Fields()[0].GetDataType(), dtBlob);
    Rs->Close();
    Open("BL", [](TJexMapRules& Rules) {
        // Does for the whole rule set what IgnoreErrors does for one rule; the rule added next
        // leaves its own flag off.
        Rules.SetIgnoreInvalidRules(true);
        ByName(Rules, "BL", dtInt32);
    });
    EXPECT_EQ(Rs->Fields()[0].GetDataType(), dtBlob);
}

TEST_F(JexDataTypeMapTest, ValueTheServerCannotConvertFailsTheFetch) {
    Open("TXT", [](TJexMapRules& Rules) { ByName(Rules, "TXT", dtInt32); });
    // Opening succeeds, because a text column as such can be mapped to an integer. Only the value
    // "abc" cannot, so the error waits for the fetch.
    EXPECT_EQ(Rs->Fields()[0].GetDataType(), dtInt32);
    EXPECT_THROW(Rs->GetNextRecord(nullptr), EJexError);
    Rs->Close();
    // Stored rows stay as they were.
    Open("TXT");
    EXPECT_EQ(FirstValue().AsString(), "abc");
}

TEST_F(JexDataTypeMapTest, IgnoredErrorsMakeValuesThatDoNotConvertNull) {
    struct TCase {
        const char* Expr;
        uint16_t DataType;
        const char* Expected; // the value as text; null for a null value
    };
    // Halves round away from zero: 12.5 gives 13 and -12.5 gives -13. Null stands for text in the
    // wrong form, such as '1,5' or 'yes', for dates and times that do not exist, and for numbers
    // out of range: 70000 exceeds the 16-bit limit of 32767, and 2147483648 is one past the 32-bit
    // limit. Blanks around a number do no harm.
    const TCase Cases[] = {
        {"TXT", dtInt32, nullptr},
        {"V", dtInt32, "314"},
        {"V", dtInt16, "314"},
        {"V", dtFloat, "314"},
        {"V", dtBCD, "314"},
        {"'  12.5 '", dtInt32, "13"},
        {"'-12.5'", dtInt64, "-13"},
        {"'70000'", dtInt16, nullptr},
        {"CAST('1.5e3' AS VARCHAR(10))", dtFloat, "1500"},
        {"'1,5'", dtFloat, nullptr},
        {"CAST(2147483648 AS BIGINT)", dtInt32, nullptr},
        {"AMOUNT", dtInt16, "1235"},
        {"'2024-02-29'", dtDate, "2024-02-29"},
        {"'2024-02-30'", dtDate, nullptr},
        {"'2024-02-29 13:14:15.5'", dtDateTime, "2024-02-29 13:14:15.500"},
        {"'13:14:15'", dtTime, "13:14:15.000"},
        {"'25:00'", dtTime, nullptr},
        {"CAST('true' AS VARCHAR(5))", dtBoolean, "True"},
        {"'yes'", dtBoolean, nullptr},
        {"CAST(NULL AS VARCHAR(5))", dtInt32, nullptr},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(String(Case.Expr) + " as " + std::to_string(Case.DataType));
        // The alias gives every expression the same column name, so that a name rule can select
        // it.
        Open(String(Case.Expr) + " AS X",
             [&](TJexMapRules& Rules) { ByName(Rules, "X", Case.DataType, true); });
        // The field has the type the rule asks for even in the cases whose value turns out null.
        EXPECT_EQ(Rs->Fields()[0].GetDataType(), Case.DataType);
        const Variant Value = FirstValue();
        if (Case.Expected == nullptr) {
            EXPECT_TRUE(VarIsNull(Value)) << Value.AsString();
        } else if (Case.DataType == dtDate || Case.DataType == dtDateTime ||
                   Case.DataType == dtTime) {
            // The format prints three digits of milliseconds, so the input "15.5" seconds is
            // expected as "15.500".
            const char* Format = Case.DataType == dtDate   ? "yyyy-mm-dd"
                                 : Case.DataType == dtTime ? "hh:nn:ss.zzz"
                                                           : "yyyy-mm-dd hh:nn:ss.zzz";
            EXPECT_EQ(FormatDateTime(Format, Value.AsDateTime()), Case.Expected);
        } else if (Case.DataType == dtBoolean) {
            EXPECT_EQ(Value.AsBoolean() ? "True" : "False", String(Case.Expected));
        } else {
            // Integer, float and BCD results are all compared as doubles, which represent the
            // numbers in the table exactly.
            EXPECT_DOUBLE_EQ(Value.AsDouble(), std::stod(Case.Expected));
        }
        Rs->Close();
    }
}

TEST_F(JexDataTypeMapTest, OnDemandConverterAppliesARuleToADescribedField) {
    // Opened without rules, so both fields keep their own types. The rules added below come after
    // Open and leave these fields as they are; they matter only to the on-demand lookup.
    Open("I, TXT");
    TFieldDesc& I = Rs->Fields()[0];
    TFieldDesc& Txt = Rs->Fields()[1];
    const TZrMapRule* Rule = nullptr;
    // Rule is an output: without a matching rule both the converter and Rule are null.
    EXPECT_EQ(Rs->GetMapOnDemandConverter(I, Rule), nullptr);
    EXPECT_EQ(Rule, nullptr);

    ByName(Rs->GetMapRules(), "I", dtString);
    const TZrOnDemandConverter* Converter = Rs->GetMapOnDemandConverter(I, Rule);
    ASSERT_NE(Converter, nullptr);
    ASSERT_NE(Rule, nullptr);
    EXPECT_EQ(Converter->GetSourceDataType(), dtInt32);
    EXPECT_EQ(Converter->GetDestDataType(), dtString);
    // Convert takes the rule as an argument because the rule carries the options, such as
    // IgnoreErrors, that decide how a bad value ends.
    EXPECT_EQ(Converter->Convert(Variant(42), *Rule).AsString(), "42");

    // Text that is no number: null with IgnoreErrors, EConvertError without.
    ByName(Rs->GetMapRules(), "TXT", dtInt32);
    Converter = Rs->GetMapOnDemandConverter(Txt, Rule);
    ASSERT_NE(Converter, nullptr);
    EXPECT_THROW(Converter->Convert(Variant("abc"), *Rule), EConvertError);
    EXPECT_EQ(Converter->Convert(Variant("17"), *Rule).AsInteger(), 17);
    // Clearing leaves the next rule as the only one for TXT. The lookup is then repeated, so that
    // the converter and Rule belong to the new rule and not to the one removed.
    Rs->GetMapRules().Clear();
    ByName(Rs->GetMapRules(), "TXT", dtInt32, true);
    Converter = Rs->GetMapOnDemandConverter(Txt, Rule);
    ASSERT_NE(Converter, nullptr);
    EXPECT_TRUE(VarIsNull(Converter->Convert(Variant("abc"), *Rule)));

    // A rule of the field's own type with a length setting needs no converter.
    Rs->GetMapRules().Clear();
    // The length is read from the field itself, so the rule below asks for exactly what the field
    // already has.
    const int32_t Length = static_cast<TZrFieldDesc&>(I).GetDBLength();
    Rs->GetMapRules().AddRule("I", 0, Any, Any, Any, Any, csAny, dtInt32, Length, Any, false, "");
    EXPECT_EQ(Rs->GetMapOnDemandConverter(I, Rule), nullptr);
    // Rule must be reset to null as well, although a rule for the field exists and an earlier call
    // had set it.
    EXPECT_EQ(Rule, nullptr);
    // With another length it does.
    Rs->GetMapRules().Clear();
    // One more than the field's length is enough to make the rule a real change, even though the
    // data type is the same.
    Rs->GetMapRules().AddRule("I", 0, Any, Any, Any, Any, csAny, dtInt32, Length + 1, Any, false,
                              "");
    EXPECT_NE(Rs->GetMapOnDemandConverter(I, Rule), nullptr);
    EXPECT_NE(Rule, nullptr);
    // And so does one without a length setting.
    Rs->GetMapRules().Clear();
    ByName(Rs->GetMapRules(), "I", dtInt32);
    EXPECT_NE(Rs->GetMapOnDemandConverter(I, Rule), nullptr);
}

TEST_F(JexDataTypeMapTest, UnicodeConnection) {
    // SetUp has already connected without Unicode, so the transaction is ended and the connection
    // closed before the setting changes. Connect then takes it up, and a new transaction is needed
    // for Open.
    Transaction.Rollback();
    Connection.Disconnect();
    Connection.SetUseUnicode(true);
    Connection.Connect("");
    Transaction.StartTransaction();
    Open("I, V, TXT", [](TJexMapRules& Rules) {
        ByName(Rules, "I", dtWideString);
        ByName(Rules, "V", dtInt32, true);
        ByName(Rules, "TXT", dtInt32, true);
    });
    EXPECT_EQ(Rs->Fields()[0].GetDataType(), dtWideString);
    EXPECT_EQ(FirstValue(0).AsString(), "42");
    // FirstValue has already moved to the row, so the other two fields are read from the current
    // record. Calling FirstValue again would step past the only row.
    EXPECT_EQ(Rs->GetFieldValue(Rs->Fields()[1], Rs->GetCurrentRecord()).AsInteger(), 314);
    EXPECT_TRUE(VarIsNull(Rs->GetFieldValue(Rs->Fields()[2], Rs->GetCurrentRecord())));
}

TEST(JexConverterManagerTest, ThreadsShareTheManager) {
    std::vector<std::thread> Threads;
    // Atomic because the four threads all count into it.
    std::atomic<int32_t> Missing{0};
    for (int32_t T = 0; T < 4; ++T)
        Threads.emplace_back([&Missing] {
            // Each thread asks for the instance itself, so that the threads can also meet in its
            // first use.
            TJexConverterManager& Manager = TJexConverterManager::Instance();
            for (int32_t i = 0; i < 2000; ++i) {
                // The index i % 5 walks through the types in turn, 400 rounds per thread, so the
                // threads keep asking for the same converters at the same time.
                const uint16_t Types[] = {dtString, dtInt16, dtInt32, dtFloat, dtBCD};
                const uint16_t Type = Types[i % 5];
                if (Manager.DetectFetchConverter(dbtVarChar, 20, 0, Type) == nullptr) ++Missing;
                if (Manager.DetectOnDemandConverter(dtInt32, Type) == nullptr) ++Missing;
            }
        });
    // The threads hold a reference to Missing, so all must be joined before it is read or goes out
    // of scope.
    for (std::thread& Thread : Threads)
        Thread.join();
    EXPECT_EQ(Missing.load(), 0);
    // One converter per pair, whichever thread asked first.
    TJexConverterManager& Manager = TJexConverterManager::Instance();
    // Compares addresses: lengths 20 and 10 must lead to the same converter object, so the column
    // length is not part of what tells converters apart.
    EXPECT_EQ(Manager.DetectFetchConverter(dbtVarChar, 20, 0, dtInt32),
              Manager.DetectFetchConverter(dbtVarChar, 10, 0, dtInt32));
}

TEST(JexMapRulesTest, AddRuleChecksAndLooksUp) {
    TJexMapRules Rules;
    // With neither a name nor a type the rule would have nothing to select columns by, so it is
    // refused.
    EXPECT_THROW(Rules.AddRule("", 0, Any, Any, Any, Any, csAny, dtString, Any, Any, false, ""),
                 EConvertError);
    // The lower length bound 9 lies above the upper bound 4; the next check does the same for the
    // scale with 4 and 2.
    EXPECT_THROW(
        Rules.AddRule("", dbtNumeric, 9, 4, Any, Any, csAny, dtString, Any, Any, false, ""),
        EConvertError);
    EXPECT_THROW(
        Rules.AddRule("", dbtNumeric, Any, Any, 4, 2, csAny, dtString, Any, Any, false, ""),
        EConvertError);
    // A refused rule must leave nothing behind in the set.
    EXPECT_EQ(Rules.Count(), 0);
    // After the type come the length bounds, the scale bounds and the character set, then the
    // resulting data type with its own length and scale. The returned reference is the stored
    // rule, so it must not be used after Clear.
    const TJexMapRule& Rule =
        Rules.AddRule("amount", dbtNumeric, 1, 18, 0, 4, csAny, dtBCD, 10, 2, true, "0.00");
    EXPECT_EQ(Rule.FieldName, "amount");
    EXPECT_EQ(Rule.DBLengthMax, 18);
    EXPECT_EQ(Rule.FieldScale, 2);
    EXPECT_TRUE(Rule.IgnoreErrors);
    EXPECT_EQ(Rule.Format, "0.00");
    // Length 15 lies within 1 to 18 and scale 2 within 0 to 4. The lookup returns the stored rule
    // itself, not a copy.
    EXPECT_EQ(Rules.DetectFieldNameMapRule("AMOUNT", dbtNumeric, 15, 2), &Rule);
    // A matching name is not enough: a type given in the rule must match too, and in the next
    // check scale 5 falls outside 0 to 4.
    EXPECT_EQ(Rules.DetectFieldNameMapRule("AMOUNT", dbtDecimal, 15, 2), nullptr);
    EXPECT_EQ(Rules.DetectFieldNameMapRule("AMOUNT", dbtNumeric, 15, 5), nullptr);
    // A rule that has a name is not found by the lookup by type, even if its type and ranges fit.
    EXPECT_EQ(Rules.DetectDBTypeMapRule(dbtNumeric, 15, 2, 0), nullptr);
    Rules.Clear();
    EXPECT_EQ(Rules.Count(), 0);
}

TEST(JexConverterManagerTest, DatabaseTypeCodes) {
    EXPECT_EQ(TJexConverterManager::GetDBType(SQL_LONG, 0), dbtInteger);
    // The lowest bit of an SQL type code marks a nullable column and must not affect the result.
    // Subtype 1 on the 64-bit integer makes it NUMERIC.
    EXPECT_EQ(TJexConverterManager::GetDBType(SQL_INT64 + 1, 1), dbtNumeric);
    // For character columns the second argument is the character set, not a subtype, and leaves
    // the type unchanged. For blobs it decides between text, 1, and binary, 0.
    EXPECT_EQ(TJexConverterManager::GetDBType(SQL_VARYING, 4), dbtVarChar);
    EXPECT_EQ(TJexConverterManager::GetDBType(SQL_BLOB, 1), dbtTextBlob);
    EXPECT_EQ(TJexConverterManager::GetDBType(SQL_BLOB, 0), dbtBlob);
}

} // namespace
} // namespace zemfa
