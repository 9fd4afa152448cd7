/*
 * Checks that passwords are hidden in SQL text and in the error messages a server sends about that
 * text. The mask tests compare the whole output of MaskSQLSecrets and mask it a second time, which
 * must change nothing. The message tests depend on an order of calls: MaskSQLSecrets first fills a
 * vector of TSentSecrets from the statement, and HideSentSecrets then uses that vector to find the
 * same secrets in a message. SQLSecretParams is tested apart, for the parameters and variables a
 * password clause takes its value from. Tables hold the known cases, and one test builds random
 * statements around a random password.
 */
#include "foundation/SQLSecrets.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace zemfa {
namespace {

// One row of the mask table. Expected is the complete output and is also used as an input, so it
// has to be a text that the mask leaves alone. A row with two equal texts proves that nothing in
// it is taken for a password.
struct TMaskCase {
    const char* SQL;
    const char* Expected;
};

class SQLSecretsMaskTest : public ::testing::TestWithParam<TMaskCase> {};

// Whole strings are compared, so the quotes, a prefix such as _UTF8 or x, comments and blanks
// around a value must come through byte for byte. A mask that hides too much fails here just as
// one that hides too little.
TEST_P(SQLSecretsMaskTest, PasswordLiteralsAreMaskedAndNothingElse) {
    EXPECT_EQ(MaskSQLSecrets(GetParam().SQL), GetParam().Expected);
    // Masked again it stays, and it names the same secret values.
    EXPECT_EQ(MaskSQLSecrets(GetParam().Expected), GetParam().Expected);
    // Masking must not lose a name the value comes from. In the row with "pw VARCHAR(20) = 'Rd'"
    // the literal turns into '***' while PASSWORD pw stays, so both texts have to give the same
    // set.
    EXPECT_EQ(SQLSecretParams(GetParam().Expected), SQLSecretParams(GetParam().SQL));
}

// A mask is three stars whatever the value's length, so 'x' and 'Secr3t' look alike afterwards. A
// doubled quote belongs to the value: 'it''s' gives one '***'. Nested statements keep the quoting
// of their depth, so ''se''''c'' becomes ''***''. An unterminated literal gains a closing quote,
// without which the second masking would not see the same text. Where a password runs over two
// concatenated pieces, ''Ab' || 'cd'', the first piece takes the stars and the second keeps just
// its doubled quote, so the joined statement still has balanced quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SQLSecretsMaskTest,
    ::testing::Values(
        TMaskCase{"CREATE USER bob PASSWORD 'Secr3t'", "CREATE USER bob PASSWORD '***'"},
        TMaskCase{"alter user bob set password 'x' firstname 'Bob'",
                  "alter user bob set password '***' firstname 'Bob'"},
        TMaskCase{"CREATE OR ALTER USER bob PASSWORD 'it''s' ADMIN ROLE",
                  "CREATE OR ALTER USER bob PASSWORD '***' ADMIN ROLE"},
        TMaskCase{"ALTER USER bob PASSWORD q'{a'b}' LASTNAME 'B'",
                  "ALTER USER bob PASSWORD '***' LASTNAME 'B'"},
        TMaskCase{"CREATE USER bob PASSWORD /* note */ -- line\n 'pw'",
                  "CREATE USER bob PASSWORD /* note */ -- line\n '***'"},
        TMaskCase{"CREATE USER bob PASSWORD _UTF8 'pw'", "CREATE USER bob PASSWORD _UTF8 '***'"},
        // A name, a comment and a literal that merely contain the word stay.
        TMaskCase{"SELECT \"PASSWORD\" 'kept' FROM T", "SELECT \"PASSWORD\" 'kept' FROM T"},
        TMaskCase{"SELECT 1 FROM T /* PASSWORD 'kept' */", "SELECT 1 FROM T /* PASSWORD 'kept' */"},
        TMaskCase{"SELECT 'PASSWORD' || 'kept' FROM T", "SELECT 'PASSWORD' || 'kept' FROM T"},
        TMaskCase{"UPDATE T SET PASSWORD_HINT = 'kept'", "UPDATE T SET PASSWORD_HINT = 'kept'"},
        // Two statements, and an unterminated literal masked to the end.
        TMaskCase{"CREATE USER a PASSWORD 'p1'; CREATE USER b PASSWORD 'p2'",
                  "CREATE USER a PASSWORD '***'; CREATE USER b PASSWORD '***'"},
        TMaskCase{"CREATE USER a PASSWORD 'unterminated", "CREATE USER a PASSWORD '***'"},
        // Statements inside literals (EXECUTE STATEMENT), at any depth and in any quoting.
        TMaskCase{
            "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'alter user u password ''se''''c'''; END",
            "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'alter user u password ''***'''; END"},
        TMaskCase{"EXECUTE STATEMENT 'EXECUTE STATEMENT ''ALTER USER u PASSWORD ''''pw'''' '''",
                  "EXECUTE STATEMENT 'EXECUTE STATEMENT ''ALTER USER u PASSWORD ''''***'''' '''"},
        TMaskCase{"EXECUTE STATEMENT q'{alter user u password 'pw' firstname 'A'}'",
                  "EXECUTE STATEMENT q'{alter user u password '***' firstname 'A'}'"},
        TMaskCase{
            "EXECUTE STATEMENT 'select 1 from t' ON EXTERNAL 'db' AS USER 'u' PASSWORD 'pw'",
            "EXECUTE STATEMENT 'select 1 from t' ON EXTERNAL 'db' AS USER 'u' PASSWORD '***'"},
        // Hexadecimal literals, which the server takes as the password too.
        TMaskCase{"alter user u password x'436d70'", "alter user u password x'***'"},
        TMaskCase{"ALTER USER u PASSWORD X'41' ACTIVE", "ALTER USER u PASSWORD X'***' ACTIVE"},
        TMaskCase{"SELECT x'41', 'password' FROM T", "SELECT x'41', 'password' FROM T"},
        // Quoted as a name or with curly quotes, still the password, masked in its quotes.
        TMaskCase{"alter user u password \"Se\"\"c\" firstname 'A'",
                  "alter user u password \"***\" firstname 'A'"},
        TMaskCase{"alter user u password \xE2\x80\x9CSec\xE2\x80\x9D",
                  "alter user u password \xE2\x80\x9C***\xE2\x80\x9D"},
        TMaskCase{"alter user u password \xE2\x80\x98Sec\xE2\x80\x99 active",
                  "alter user u password \xE2\x80\x98***\xE2\x80\x99 active"},
        TMaskCase{"SELECT \"PASSWORD\" \"kept\" FROM T", "SELECT \"PASSWORD\" \"kept\" FROM T"},
        // Unquoted, or in any typographic quotes: the value whole.
        TMaskCase{"ALTER USER U PASSWORD RSecret bogus", "ALTER USER U PASSWORD *** bogus"},
        TMaskCase{"ALTER USER U PASSWORD 12345", "ALTER USER U PASSWORD ***"},
        TMaskCase{"ALTER USER U PASSWORD \xE2\x80\x99R x\xE2\x80\x99 bogus",
                  "ALTER USER U PASSWORD \xE2\x80\x99***\xE2\x80\x99 bogus"},
        TMaskCase{"ALTER USER U PASSWORD \xC2\xABR x\xC2\xBB bogus",
                  "ALTER USER U PASSWORD \xC2\xAB***\xC2\xBB bogus"},
        TMaskCase{"ALTER USER U PASSWORD \xEF\xBC\x87R\xEF\xBC\x87",
                  "ALTER USER U PASSWORD \xEF\xBC\x87***\xEF\xBC\x87"},
        // The whole expression, and a literal put after it without an operator.
        TMaskCase{"EXECUTE STATEMENT 'x' ON EXTERNAL 'db' AS USER 'u' PASSWORD 'A' || 'B' ROLE 'R'",
                  "EXECUTE STATEMENT 'x' ON EXTERNAL 'db' AS USER 'u' PASSWORD '***' || '***' ROLE "
                  "'R'"},
        TMaskCase{"EXECUTE STATEMENT 'x' ON EXTERNAL 'db' PASSWORD TRIM(' A ') || _UTF8 'B'",
                  "EXECUTE STATEMENT 'x' ON EXTERNAL 'db' PASSWORD TRIM('***') || _UTF8 '***'"},
        TMaskCase{"ALTER USER U PASSWORD 'A' 'B' FIRSTNAME 'F'",
                  "ALTER USER U PASSWORD '***' '***' FIRSTNAME 'F'"},
        // A statement built by concatenation: the pieces its password is made of.
        TMaskCase{"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'alter user u password ''' || 'Rc' || "
                  "''' bogus'; END",
                  "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'alter user u password ''' || '***' || "
                  "''' bogus'; END"},
        TMaskCase{"EXECUTE STATEMENT 'alter user u password ''Ab' || 'cd'' firstname ''F'''",
                  "EXECUTE STATEMENT 'alter user u password ''***' || ''' firstname ''F'''"},
        // Values that flow into the clause through a variable.
        TMaskCase{"EXECUTE BLOCK AS DECLARE pw VARCHAR(20) = 'Rd'; BEGIN EXECUTE STATEMENT 'x' ON "
                  "EXTERNAL 'db' AS USER 'u' PASSWORD pw; END",
                  "EXECUTE BLOCK AS DECLARE pw VARCHAR(20) = '***'; BEGIN EXECUTE STATEMENT 'x' ON "
                  "EXTERNAL 'db' AS USER 'u' PASSWORD pw; END"},
        TMaskCase{"EXECUTE BLOCK AS DECLARE VARIABLE pw VARCHAR(20) DEFAULT 'Rd'; DECLARE q "
                  "VARCHAR(20) = 'kept'; BEGIN EXECUTE STATEMENT 'x' ON EXTERNAL 'db' PASSWORD pw; "
                  "END",
                  "EXECUTE BLOCK AS DECLARE VARIABLE pw VARCHAR(20) DEFAULT '***'; DECLARE q "
                  "VARCHAR(20) = 'kept'; BEGIN EXECUTE STATEMENT 'x' ON EXTERNAL 'db' PASSWORD pw; "
                  "END"},
        TMaskCase{
            "EXECUTE BLOCK AS DECLARE pw VARCHAR(20); DECLARE v VARCHAR(20); BEGIN v = 'Ra'; "
            "pw = v || 'Rb'; EXECUTE STATEMENT 'alter user u password ''' || pw || ''''; END",
            "EXECUTE BLOCK AS DECLARE pw VARCHAR(20); DECLARE v VARCHAR(20); BEGIN v = '***'; "
            "pw = v || '***'; EXECUTE STATEMENT 'alter user u password ''' || pw || ''''; END"},
        // A column named PASSWORD, and words that merely follow the word in text.
        TMaskCase{"SELECT PASSWORD FROM USERS WHERE PASSWORD IS NULL",
                  "SELECT PASSWORD FROM USERS WHERE PASSWORD IS NULL"},
        TMaskCase{"SELECT PASSWORD, NAME FROM USERS", "SELECT PASSWORD, NAME FROM USERS"},
        TMaskCase{"SELECT 'the password is' FROM T", "SELECT 'the password is' FROM T"},
        // A quote that opens nothing is text: every clause after it is masked.
        TMaskCase{"CREATE USER O\xE2\x80\x99"
                  "Brien PASSWORD 'x'",
                  "CREATE USER O\xE2\x80\x99"
                  "Brien PASSWORD '***'"},
        TMaskCase{"CREATE USER bob` PASSWORD 'x'", "CREATE USER bob` PASSWORD '***'"},
        TMaskCase{"SELECT \xC2\xAB FROM T; ALTER USER U PASSWORD 'x'",
                  "SELECT \xC2\xAB FROM T; ALTER USER U PASSWORD '***'"},
        TMaskCase{"SELECT \xC2\xB4 FROM T; ALTER USER U PASSWORD \xC2\xB4R x\xC2\xB4",
                  "SELECT \xC2\xB4 FROM T; ALTER USER U PASSWORD \xC2\xB4***\xC2\xB4"},
        TMaskCase{"CREATE USER O\xE2\x80\x99"
                  "Brien PASSWORD 'x'; CREATE USER O\xE2\x80\x99Neil "
                  "PASSWORD 'y'",
                  "CREATE USER O\xE2\x80\x99"
                  "Brien PASSWORD '***'; CREATE USER O\xE2\x80\x99Neil "
                  "PASSWORD '***'"},
        // The value said again in the statement, only where it stands as itself.
        TMaskCase{"ALTER USER U PASSWORD 'R' /* was R, Rx */",
                  "ALTER USER U PASSWORD '***' /* was ***, Rx */"},
        TMaskCase{"ALTER USER U PASSWORD 'Rs1' -- old: Rs1\n FIRSTNAME 'Rs1'",
                  "ALTER USER U PASSWORD '***' -- old: ***\n FIRSTNAME '***'"},
        TMaskCase{"ALTER USER U PASSWORD 'it''s' /* it's */ LASTNAME 'it''s'",
                  "ALTER USER U PASSWORD '***' /* *** */ LASTNAME '***'"},
        TMaskCase{"CREATE USER Rs PASSWORD Rs /* Rs */", "CREATE USER Rs PASSWORD *** /* *** */"},
        TMaskCase{"EXECUTE STATEMENT 'alter user u password ''Rq'' /* Rq */' -- Rq\n",
                  "EXECUTE STATEMENT 'alter user u password ''***'' /* *** */' -- ***\n"},
        TMaskCase{"", ""}));

// Any bytes: control bytes, NUL, bytes that are no UTF-8, quotes left open. The mask
// never throws, hides the literal, and masking again changes nothing.
TEST(SQLSecretsTest, AnyBytesAreMaskedWithoutFailingAndTwiceAsOnce) {
    using namespace std::string_literals;
    // The s suffix builds each string with its full length. From a plain const char* the rows with
    // \0 would end at that byte, and the literal behind it would not be tested. Two rows, the bare
    // q' and the cut \xE2\x80, hold no "Sec"; for them the checks on exceptions and on the second
    // masking are the ones that count.
    for (const String& SQL :
         {"ALTER USER u PASSWORD 'Sec'\x01"s,
          "ALTER USER u PASSWORD\x0b'Sec'"s,
          "ALTER USER u\x0c PASSWORD 'Sec' \x1a"s,
          "ALTER USER u PASSWORD 'Sec'\0 BOGUS"s,
          "ALTER USER u PASSWORD \0'Sec'"s,
          "ALTER USER \xff\xfe PASSWORD 'Sec' \x80"s,
          "ALTER USER u PASSWORD 'Sec"s,
          "ALTER USER u PASSWORD 'Sec''"s,
          "ALTER USER u PASSWORD q'{Sec"s,
          "ALTER USER u PASSWORD q'"s,
          "ALTER USER u PASSWORD \"Sec"s,
          "ALTER USER u PASSWORD \xE2\x80\x9CSec"s,
          "ALTER USER u PASSWORD \xE2\x80"s,
          "EXECUTE STATEMENT 'alter user u password ''Sec"s,
          "EXECUTE STATEMENT 'alter user u password ''Sec'''"s,
          "ALTER USER u PASSWORD -- c\n'Sec"s,
          "ALTER USER u PASSWORD x'Sec"s,
          "ALTER USER u PASSWORD ''Q'<Sec"s,
          "EXECUTE STATEMENT q'''{PASSWORD \"Sec}''x"s,
          "EXECUTE STATEMENT q'''Q'PASSWORD q'Sec'''"s,
          "EXECUTE STATEMENT q'{EXECUTE STATEMENT Q'<alter user u password 'Sec"s}) {
        SCOPED_TRACE(SQL);
        String Once;
        // An assertion, because after an exception Once would still be empty, and an empty text
        // passes both checks below.
        ASSERT_NO_THROW(Once = MaskSQLSecrets(SQL));
        EXPECT_EQ(Once.find("Sec"), String::npos) << Once;
        EXPECT_EQ(MaskSQLSecrets(Once), Once);
        // The same bytes go through the recording of secrets and then serve as the message to hide
        // them in. Just the absence of exceptions is checked on this path, since a statement is
        // not a message with a known result.
        std::vector<TSentSecrets> Sent;
        ASSERT_NO_THROW(MaskSQLSecrets(SQL, &Sent));
        EXPECT_NO_THROW(HideSentSecrets(SQL, Sent));
        EXPECT_NO_THROW(SQLSecretParams(SQL));
    }
}

// A password clause after any text (lone quotes of every kind, literals, comments,
// unbalanced brackets): no piece of the value is left, the text before it stays, and
// masking again changes nothing.
TEST(SQLSecretsTest, APasswordAfterAnyTextIsMaskedWholeAndOnce) {
    // The value's letters are in no piece of text or clause: any three of them in a row
    // are a piece of the value.
    const String Letters = "GJKQVYZ2345679";
    // None of these pieces contains the word password, so the clause added behind them is the one
    // place to mask, and the prefix can be required to stay unchanged. The last piece is split in
    // two literals because a hex escape takes in every hex digit that follows: \x99 directly
    // before "brien" would swallow the b.
    const std::vector<String> Pieces = {"select",
                                        "from t",
                                        ";",
                                        ",",
                                        "(",
                                        ")",
                                        "[",
                                        "]",
                                        "{",
                                        "}",
                                        "<",
                                        ">",
                                        "||",
                                        "=",
                                        ":p",
                                        "?",
                                        "'it''s'",
                                        "\"na me\"",
                                        "q'{a'b}'",
                                        "x'41'",
                                        "_utf8 'u'",
                                        "/* note */",
                                        "-- line\n",
                                        "\n",
                                        "`",
                                        "\xC2\xB4",
                                        "\xC2\xAB",
                                        "\xC2\xBB",
                                        "\xE2\x80\x98",
                                        "\xE2\x80\x99",
                                        "\xE2\x80\x9A",
                                        "\xE2\x80\x9B",
                                        "\xE2\x80\x9C",
                                        "\xE2\x80\x9D",
                                        "\xE2\x80\x9E",
                                        "\xE2\x80\x9F",
                                        "\xE2\x80\xB9",
                                        "\xE2\x80\xBA",
                                        "\xEF\xBC\x87",
                                        "\xEF\xBC\x82",
                                        "o\xE2\x80\x99"
                                        "brien"};
    // Clauses around the value, which stands for each '@'.
    const std::vector<String> Clauses = {
        "ALTER USER u PASSWORD '@'",
        "ALTER USER u PASSWORD \"@\" FIRSTNAME 'f'",
        "CREATE USER u PASSWORD @",
        "ALTER USER u PASSWORD \xE2\x80\x99@\xE2\x80\x99",
        "ALTER USER u PASSWORD \xC2\xAB@\xC2\xBB",
        "ALTER USER u PASSWORD `@`",
        "ALTER USER u PASSWORD q'{@}'",
        "ALTER USER u PASSWORD _UTF8 '@' /* was @ */",
        "ALTER USER u PASSWORD '@' -- @\n",
        "EXECUTE STATEMENT 'alter user u password ''@''' -- @\n",
        "EXECUTE STATEMENT 'x' ON EXTERNAL 'db' AS USER 'u' PASSWORD '@'"};
    // The fixed seed gives the same engine output in each run, so a failure comes back when the
    // test is repeated. Another standard library may map that output to other picks, which is why
    // the statement itself goes into the trace.
    std::mt19937 Random(20261217);
    // Gives an index from 0 to N - 1, as the distribution includes both ends. N must be at least
    // 1, because 0 - 1 wraps around to the largest size_t.
    const auto Pick = [&Random](size_t N) {
        return std::uniform_int_distribution<size_t>(0, N - 1)(Random);
    };
    for (int32_t Run = 0; Run < 3000; ++Run) {
        String Value;
        // Pick(8) gives 0 to 7, so a value has 4 to 11 characters. N is drawn once in the loop's
        // first part; drawn in the condition, it would change with each pass.
        for (size_t I = 0, N = 4 + Pick(8); I < N; ++I)
            Value += Letters[Pick(Letters.size())];
        String Prefix;
        // Takes 0 to 11 pieces. The space behind each keeps neighbouring words apart and lets the
        // clause start as a word of its own. With no pieces the prefix is empty and the comparison
        // below holds trivially.
        for (size_t I = 0, N = Pick(12); I < N; ++I)
            Prefix += Pieces[Pick(Pieces.size())] + " ";
        String Clause = Clauses[Pick(Clauses.size())];
        // Some clauses name the value twice, in the literal and in a comment, so the search goes
        // on after a replacement. It can start again at the same place because the value's letters
        // include no '@'.
        for (size_t At = Clause.find('@'); At != String::npos; At = Clause.find('@', At))
            Clause.replace(At, 1, Value);
        const String SQL = Prefix + Clause;
        SCOPED_TRACE(SQL);
        const String Masked = MaskSQLSecrets(SQL);
        // Slides a window of three characters over the value: with 11 characters the starts are 0
        // to 8, with 4 they are 0 and 1. Thus a head, a tail or a middle part left in the output
        // is found, not just the whole value. Writing At + 3 on the left avoids a subtraction in
        // unsigned numbers.
        for (size_t At = 0; At + 3 <= Value.size(); ++At)
            ASSERT_EQ(Masked.find(Value.substr(At, 3)), String::npos) << Masked;
        // Compares as many bytes as the prefix has. A lone quote in it must not draw the text up
        // to the clause into a mask.
        ASSERT_EQ(Masked.compare(0, Prefix.size(), Prefix), 0) << Masked;
        ASSERT_EQ(MaskSQLSecrets(Masked), Masked);
    }
}

// The server refuses a password quoted as a name and names the token after its place.
TEST(SQLSecretsTest, ATokenTheServerRefusesAtASecretsPlaceIsMasked) {
    // The place in the message is what leads to the secret. In the second line of this statement
    // the blank is column 1, password takes 2 to 9, and the opening quote stands at column 11.
    std::vector<TSentSecrets> Sent;
    MaskSQLSecrets("alter user u\n password \"Se cret\" firstname \"Se cret\"", &Sent);
    const String At = "Dynamic SQL Error\nSQL error code = -104\nToken unknown - line 2, column 11";
    EXPECT_EQ(HideSentSecrets(At + "\n\"Se cret\"", Sent), At + "\n\"***\"");
    // Elsewhere it is another token.
    const String Other = "Token unknown - line 2, column 31\n\"Se cret\"";
    // The first name has the same text as the password but begins at column 31, so it stays.
    // HideSentSecrets must therefore go by the position and not just by the value.
    EXPECT_EQ(HideSentSecrets(Other, Sent), Other);
}

// One row of the name table. A set keeps neither order nor repeats, so a row settles which names
// are found and not how often they occur.
struct TParamsCase {
    const char* SQL;
    std::set<String> Names;
};

class SQLSecretParamsTest : public ::testing::TestWithParam<TParamsCase> {};

TEST_P(SQLSecretParamsTest, NamesAPasswordClauseTakesItsValueFrom) {
    EXPECT_EQ(SQLSecretParams(GetParam().SQL), GetParam().Names);
}

// Names come back in upper case and without the colon, so :Pw gives PW. An unnamed parameter is
// reported by its place counted from 0: in "(A INT = ?, P VARCHAR(9) = ?)" the value of P is the
// second one, hence ?1. Names are followed backwards through assignments: PASSWORD :V with V = :B
// gives both V and B, while A, which is just tested in the IF, is left out. The binding (I := S)
// links a nested statement's parameter to the outer variable in the same way. A literal password
// gives the empty set.
INSTANTIATE_TEST_SUITE_P(
    Cases, SQLSecretParamsTest,
    ::testing::Values(
        TParamsCase{"EXECUTE STATEMENT 'x' ON EXTERNAL 'db' AS USER 'u' PASSWORD :Pw", {"PW"}},
        TParamsCase{"EXECUTE BLOCK (P VARCHAR(20) CHARACTER SET UTF8 = :PW, Q INT = :Q) AS "
                    "BEGIN EXECUTE STATEMENT 'x' ON EXTERNAL 'db' AS USER :Q PASSWORD P; END",
                    {"P", "PW"}},
        TParamsCase{"EXECUTE BLOCK (A INT = :A, B VARCHAR(9) = :B) AS DECLARE VARIABLE V "
                    "VARCHAR(9); DECLARE VARIABLE W VARCHAR(9) = 'w'; BEGIN IF (A >= 1) THEN "
                    "V = :B; EXECUTE STATEMENT 'x' ON EXTERNAL 'db' PASSWORD :V; END",
                    {"B", "V"}},
        TParamsCase{"EXECUTE BLOCK (S VARCHAR(9) = :S) AS BEGIN EXECUTE STATEMENT "
                    "'EXECUTE STATEMENT ''x'' ON EXTERNAL ''db'' PASSWORD :I' (I := S); END",
                    {"I", "S"}},
        TParamsCase{"EXECUTE BLOCK (A INT = ?, P VARCHAR(9) = ?) AS BEGIN EXECUTE STATEMENT "
                    "'EXECUTE STATEMENT ''x'' ON EXTERNAL ''db'' PASSWORD ?' (?) ON EXTERNAL "
                    "'db' PASSWORD P; END",
                    {"P", "?1"}},
        TParamsCase{"EXECUTE BLOCK (P VARCHAR(30) = :PW) AS BEGIN EXECUTE STATEMENT 'alter user u "
                    "password ''' || P || ''''; END",
                    {"P", "PW"}},
        TParamsCase{"EXECUTE STATEMENT 'x' ON EXTERNAL 'db' PASSWORD TRIM(:A) || :B", {"A", "B"}},
        TParamsCase{"EXECUTE STATEMENT 'alter user u password ' || ? || ' firstname ' || ?",
                    {"?0"}},
        TParamsCase{"ALTER USER u PASSWORD 'lit'", {}},
        TParamsCase{"UPDATE T SET NAME = :NAME WHERE PASS = :P", {}}));

// The server names the unquoted word it refuses after its place.
TEST(SQLSecretsTest, AnUnquotedPasswordTheServerRefusesIsMasked) {
    // The text before the password is 22 characters long, so RSecret starts at column 23 and
    // bogus, after seven letters and a blank, at column 31.
    std::vector<TSentSecrets> Sent;
    MaskSQLSecrets("ALTER USER U PASSWORD RSecret bogus", &Sent);
    // The library joins the server's lines with '\r'.
    const String At = "Dynamic SQL Error\rSQL error code = -104\rToken unknown - line 1, column 23";
    // The mask must stop at the '\r' and leave the next line alone. The test of the quoted token
    // above uses '\n', so both separators are covered.
    EXPECT_EQ(HideSentSecrets(At + "\rRSecret\rAt line 1", Sent), At + "\r***\rAt line 1");
    const String Other = "Token unknown - line 1, column 31\nbogus";
    EXPECT_EQ(HideSentSecrets(Other, Sent), Other);
}

// A statement built from a name's value: the server quotes the value, which only the
// running statement knew, up to its closing quote.
TEST(SQLSecretsTest, AValueConcatenatedIntoAQuotedStatementIsMaskedToItsQuote) {
    // The value of P is not in the statement, so what is recorded from it cannot contain the
    // value. The message has to be matched by the fixed text around it, "alter user u password '",
    // and the end has to be found in the message.
    std::vector<TSentSecrets> Sent;
    MaskSQLSecrets("EXECUTE BLOCK (P VARCHAR(30) = :PW) AS BEGIN EXECUTE STATEMENT 'alter user u "
                   "password ''' || P || ''' bogus' ON EXTERNAL 'db' AS USER 'u' PASSWORD 'x'; END",
                   &Sent);
    const String Lead = "Execute statement error at isc_dsql_prepare :\nStatement : ";
    // The doubled quote in Real''Value belongs to the value. Ending the mask at the first quote
    // would leave Value readable.
    EXPECT_EQ(
        HideSentSecrets(Lead + "alter user u password 'Real''Value' bogus\nData source", Sent),
        Lead + "alter user u password '***' bogus\nData source");
    // With no closing quote in the message the mask runs to its end and adds one, as
    // MaskSQLSecrets does for an unterminated literal.
    EXPECT_EQ(HideSentSecrets(Lead + "alter user u password 'Real", Sent),
              Lead + "alter user u password '***'");
}

TEST(SQLSecretsTest, ASentStatementIsMaskedWhereAMessageQuotesItAndNowhereElse) {
    // Both passwords, password and execution, are ordinary words of server messages. Replacing
    // them wherever they occur would garble those messages, so this statement shows whether the
    // context is taken into account.
    std::vector<TSentSecrets> Sent;
    MaskSQLSecrets("EXECUTE STATEMENT 'alter user u password ''password'' firstname ''e''' "
                   "ON EXTERNAL 'db' AS USER 'u' PASSWORD 'execution'",
                   &Sent);
    // The statement has two password clauses, one inside the executed literal and one on the outer
    // level, and two entries are expected for them.
    ASSERT_EQ(Sent.size(), 2u);
    // The server quotes the inner statement as it ran, so the doubled quotes around the password
    // are single ones here. Of the two occurrences of password in that line only the literal may
    // change, and "unsuccessful execution" has to stay although execution is the other secret.
    const String Quoted = "Execute statement error at isc_dsql_execute2 :\n"
                          "335544352 : unsuccessful execution\n"
                          "Statement : alter user u password 'password' firstname 'e'\n"
                          "Data source : Firebird::db";
    EXPECT_EQ(HideSentSecrets(Quoted, Sent),
              "Execute statement error at isc_dsql_execute2 :\n"
              "335544352 : unsuccessful execution\n"
              "Statement : alter user u password '***' firstname 'e'\n"
              "Data source : Firebird::db");
    // A quote cut inside the literal is masked as far as it goes.
    EXPECT_EQ(HideSentSecrets("Statement : alter user u password 'passw", Sent),
              "Statement : alter user u password '***'");
    // The secrets' values are words of the server's messages: those stay.
    for (const char* Message :
         {"Your user name and password are not defined",
          "unsuccessful execution caused by a system error", "Your user name"})
        EXPECT_EQ(HideSentSecrets(Message, Sent), Message);
}

// The server quotes each level of a nested statement as that level ran: the statement
// one level in has its password literal with doubled quotes.
TEST(SQLSecretsTest, EveryLevelOfANestedStatementIsMaskedWhereAMessageQuotesIt) {
    // Each level halves the doubled quotes. The eight quotes inside the value are four in the
    // statement one level in, two in the innermost one, and a single quote in the password itself,
    // s3cr't. The four quotes around the value shrink to two and then to one.
    std::vector<TSentSecrets> Sent;
    MaskSQLSecrets("EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'EXECUTE STATEMENT ''alter user u "
                   "password ''''s3cr''''''''t'''' bogus''' ON EXTERNAL 'db' AS USER 'u' "
                   "PASSWORD 'pw2'; END",
                   &Sent);
    // Holds both inner levels, so the same password appears in two spellings, and each has to be
    // recognized by the quoting of its own level.
    const String Quoted = "Execute statement error at isc_dsql_prepare :\n"
                          "Statement : EXECUTE STATEMENT 'alter user u password ''s3cr''''t'' "
                          "bogus'\n"
                          "Statement : alter user u password 's3cr''t' bogus\n"
                          "Data source : Firebird::db";
    EXPECT_EQ(HideSentSecrets(Quoted, Sent),
              "Execute statement error at isc_dsql_prepare :\n"
              "Statement : EXECUTE STATEMENT 'alter user u password ''***'' bogus'\n"
              "Statement : alter user u password '***' bogus\n"
              "Data source : Firebird::db");
    // Cut inside the nested literal: masked as far as it goes.
    EXPECT_EQ(HideSentSecrets("Statement : EXECUTE STATEMENT 'alter user u password ''s3", Sent),
              "Statement : EXECUTE STATEMENT '***'");
}

} // namespace
} // namespace zemfa
