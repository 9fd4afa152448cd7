// The filter expression: what it accepts against one record of every value kind, and
// the errors of texts that do not parse, each naming the position and the token.
#include "rtl/FilterExpression.h"
#include "rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <map>

namespace zemfa {
namespace {

TFilterValue Int(int64_t V) {
    TFilterValue R;
    R.Kind = TFilterValue::fvInteger;
    R.Integer = V;
    return R;
}

TFilterValue Float(double V, TFilterValue::TKind Kind = TFilterValue::fvFloat) {
    TFilterValue R;
    R.Kind = Kind;
    R.Float = V;
    return R;
}

TFilterValue Text(const String& V) {
    TFilterValue R;
    R.Kind = TFilterValue::fvText;
    R.Text = V;
    return R;
}

TFilterValue Bool(bool V) {
    TFilterValue R;
    R.Kind = TFilterValue::fvBoolean;
    R.Boolean = V;
    return R;
}

// One record: field names (any case) to values; a name it lacks fails the test.
class TRecordReader : public TFilterFieldReader {
public:
    TRecordReader(const TFilterExpression& Expression, const std::map<String, TFilterValue>& Values)
        : FExpression(Expression), FValues(Values) {}
    void ReadField(int32_t Index, TFilterValue& Value) override {
        const String Name = UpperCase(FExpression.FieldNames()[size_t(Index)]);
        const auto Found = FValues.find(Name);
        if (Found == FValues.end()) throw EDatabaseError("no field " + Name);
        Value = Found->second;
    }

private:
    const TFilterExpression& FExpression;
    const std::map<String, TFilterValue>& FValues;
};

const std::map<String, TFilterValue>& Record() {
    static const std::map<String, TFilterValue> Values = {
        {"ID", Int(42)},
        {"PRICE", Float(9.5)},
        {"NAME", Text("Smith")},
        {"CITY", Text("Berlin")},
        {"NOTE", TFilterValue()}, // null
        {"ACTIVE", Bool(true)},
        {"CLOSED", Bool(false)},
        {"BORN", Float(EncodeDate(1990, 5, 17), TFilterValue::fvDateTime)},
        {"CODE", Text("12")},
        {"FIRST NAME", Text("O'Brien")},
        {"GREEK", Text("\xCE\xB1\xCE\xB2\xCE\xB3")}, // three two-byte characters
        {"FRUIT", Text("Äpfel")},
        {"STREET", Text("Straße")},
    };
    return Values;
}

bool Accepts(const String& Text, TFilterOptions Options = 0) {
    const TFilterExpression Expression(Text);
    TRecordReader Reader(Expression, Record());
    return Expression.Evaluate(Reader, Options);
}

struct TCase {
    const char* Text;
    bool Expected;
    TFilterOptions Options = 0;
};

TEST(FilterExpressionTest, ComparisonsLogicAndPatternsAgainstOneRecord) {
    constexpr TFilterOptions Ci = foCaseInsensitive;
    constexpr TFilterOptions NoPartial = foNoPartialCompare;
    const TCase Cases[] = {
        {"", true},
        {"   ", true},
        {"ID = 42", true},
        {"id=42", true},
        {"ID <> 42", false},
        {"ID != 41", true},
        {"ID < 43 AND ID <= 42 AND ID > 41 AND ID >= 42", true},
        {"42 = ID", true},
        // A field against a whole number, either way round; a null value is unknown.
        {"43 > ID", true},
        {"42 < ID", false},
        {"41 <= ID", true},
        {"NOTE = 1", false},
        {"NOTE <> 1", false},
        {"NOT (NOTE = 1)", false},
        {"ID > 41 AND NOT (40 = ID) AND PRICE > 9", true},
        {"PRICE > 9", true},
        {"PRICE > 9.25", true},
        {"PRICE = 9.5", true},
        {"PRICE < 1e1", true},
        {"ID > -5", true},
        {"ID = 42.0", true},
        {"NAME = 'Smith'", true},
        {"NAME = 'smith'", false},
        {"NAME = 'smith'", true, Ci},
        {"NAME < 'Taylor'", true},
        {"NAME > 'smith'", false},
        {"NAME > 'smi'", true, Ci},
        // Partial compare: a literal ending in * matches the value's start.
        {"NAME = 'Smi*'", true},
        {"NAME <> 'Smi*'", false},
        {"NAME = 'smi*'", true, Ci},
        {"NAME = 'Smi*'", false, NoPartial},
        {"NAME = '*'", true},
        // Doubled quotes, quoted and bracketed names.
        {"[FIRST NAME] = 'O''Brien'", true},
        {"\"First Name\" = 'O''Brien'", true},
        // LIKE with % and _, on UTF-8 characters.
        {"CITY LIKE 'Ber%'", true},
        {"CITY LIKE '%rl%'", true},
        {"CITY LIKE 'B_rlin'", true},
        {"CITY LIKE 'B_lin'", false},
        {"CITY LIKE 'ber%'", false},
        {"CITY LIKE 'ber%'", true, Ci},
        // Case folds for all of Unicode, not only for ASCII letters.
        {"FRUIT = 'äpfel'", false},
        {"FRUIT = 'äpfel'", true, Ci},
        {"FRUIT = 'ÄPFEL'", true, Ci},
        {"FRUIT = 'äp*'", true, Ci},
        {"FRUIT > 'apfel'", true, Ci},
        {"FRUIT LIKE 'äp%'", false},
        {"FRUIT LIKE 'äp%'", true, Ci},
        {"FRUIT LIKE '%PFEL'", true, Ci},
        {"FRUIT LIKE '%PF%'", true, Ci},
        {"FRUIT LIKE '_PFEL'", true, Ci},
        // As the server's UNICODE_CI: 'ß' is not 'ss', 'ẞ' is 'ß'.
        {"STREET = 'STRASSE'", false, Ci},
        {"STREET LIKE 'STRASS%'", false, Ci},
        {"STREET = 'STRAẞE'", true, Ci},
        {"STREET LIKE 'STRA_E'", true, Ci},
        {"CITY NOT LIKE 'X%'", true},
        {"GREEK LIKE '_\xCE\xB2_'", true},
        {"GREEK LIKE '__'", false},
        {"ID LIKE '4%'", true},
        {"CODE LIKE 1", false},
        {"CODE LIKE 12", true},
        // Nulls: IS NULL, = NULL, and unknown comparisons.
        {"NOTE IS NULL", true},
        {"NOTE IS NOT NULL", false},
        {"ID IS NOT NULL", true},
        {"NOTE = NULL", true},
        {"NOTE <> NULL", false},
        {"NOTE = 'x'", false},
        {"NOTE <> 'x'", false},
        {"NOT (NOTE = 'x')", false},
        {"NOTE = 'x' OR ID = 42", true},
        {"NOT (NOTE = 'x' AND ID = 41)", true},
        {"NOTE LIKE '%'", false},
        // Logic and precedence: AND binds tighter than OR, NOT tighter than both.
        {"ID = 1 OR ID = 42 AND NAME = 'Smith'", true},
        {"(ID = 1 OR ID = 42) AND NAME = 'Jones'", false},
        {"ID = 1 OR ID = 2 AND ID = 42", false},
        {"NOT ID = 1", true},
        {"NOT NOT ID = 42", true},
        {"not (id = 1) and (city = 'Berlin' or city = 'Paris')", true},
        // Booleans alone and compared.
        {"ACTIVE", true},
        {"CLOSED", false},
        {"NOT CLOSED", true},
        {"ACTIVE = TRUE AND CLOSED = FALSE", true},
        {"ACTIVE = 'true'", true},
        {"TRUE", true},
        {"FALSE OR ACTIVE", true},
        // Dates against text in ISO form, text holding a number against numbers.
        {"BORN = '1990-05-17'", true},
        {"BORN > '1990-05-16 23:59'", true},
        {"BORN < '1990-05-17 00:00:01'", true},
        {"CODE = 12", true},
        {"CODE > 9", true},
        {"CODE = 'x12'", false},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Accepts(Case.Text, Case.Options), Case.Expected)
            << Case.Text << " with options " << int(Case.Options);
    // Text the server would not read as the other value refuses the comparison, as the
    // server's conversion error does.
    for (const char* Refused : {"BORN >= 'not a date'", "BORN < '1990-02-30'", "ID = 'x'",
                                "ACTIVE = 'maybe'", "NAME = 5"}) {
        SCOPED_TRACE(Refused);
        EXPECT_THROW(Accepts(Refused), EDatabaseError);
    }
}

TEST(FilterExpressionTest, FieldNamesAreListedOnceInTheirFirstCase) {
    const TFilterExpression Expression("Id = 1 OR ID = 2 OR [First Name] LIKE 'a%' AND City = 'x'");
    EXPECT_EQ(Expression.FieldNames(), (std::vector<String>{"Id", "First Name", "City"}));
    EXPECT_TRUE(TFilterExpression("  ").Empty());
}

struct TErrorCase {
    const char* Text;
    const char* Message;
};

TEST(FilterExpressionTest, TextsThatDoNotParseNameThePositionAndTheToken) {
    const TErrorCase Cases[] = {
        {"ID =", "expected a field name or a value at position 5, found the end of the text"},
        {"ID = 1 AND", "expected a field name or a value at position 11, found the end"},
        {"ID 1", "expected AND, OR or the end of the expression at position 4, found '1'"},
        {"(ID = 1", "expected ')' at position 8, found the end of the text"},
        {"ID = 1)", "expected AND, OR or the end of the expression at position 7, found ')'"},
        {"NAME = 'abc", "unterminated string literal at position 8"},
        {"[NAME = 1", "unterminated field name in brackets at position 1"},
        {"\"NAME = 1", "unterminated quoted field name at position 1"},
        {"[] = 1", "empty field name at position 1"},
        {"ID # 1", "unexpected character '#' at position 4"},
        {"ID = 12abc", "invalid number '12a' at position 6"},
        {"ID IS 1", "expected NULL at position 7, found '1'"},
        {"NAME NOT = 'x'", "expected LIKE at position 10, found '='"},
        {"ID = AND", "expected a field name or a value at position 6, found 'AND'"},
        {"5", "expected a comparison, IS or LIKE at position 2, found the end"},
        {"ID = - 'x'", "expected a number after '-' at position 8, found ''x''"},
        // Positions count characters, not bytes.
        {"\xCE\xB1\xCE\xB2 = 'x' ~", "unexpected character '~' at position 10"},
    };
    for (const TErrorCase& Case : Cases) {
        try {
            TFilterExpression Expression(Case.Text);
            ADD_FAILURE() << Case.Text << " parsed";
        } catch (const EDatabaseError& E) {
            EXPECT_NE(E.Message().find(Case.Message), String::npos)
                << Case.Text << ": " << E.Message();
            EXPECT_EQ(E.Message().rfind("Filter expression: ", 0), 0u) << E.Message();
        }
    }
}

TEST(FilterExpressionTest, LikeBacktracksWithoutBlowingUp) {
    const String Long(5000, 'a');
    EXPECT_FALSE(FilterLike(Long, "%a%a%a%a%a%b", false));
    EXPECT_TRUE(FilterLike(Long + "b", "%a%a%a%a%a%b", false));
    EXPECT_TRUE(FilterLike("", "%", false));
    EXPECT_FALSE(FilterLike("", "_", false));
}

// Text of an 8-bit character set is no UTF-8: its bytes stay apart, case-insensitively too.
TEST(FilterExpressionTest, CaseInsensitiveTextThatIsNoUtf8KeepsItsBytesApart) {
    EXPECT_NE(CompareFilterValues(Text("caf\xE9"), Text("caf\xE8"), true), 0);
    EXPECT_EQ(CompareFilterValues(Text("CAF\xE9"), Text("caf\xE9"), true), 0);
    EXPECT_FALSE(FilterLike("caf\xE9", "CAF\xE8", true));
    EXPECT_TRUE(FilterLike("caf\xE9", "CAF_", true));
}

} // namespace
} // namespace zemfa
