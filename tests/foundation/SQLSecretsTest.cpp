#include "foundation/SQLSecrets.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

struct TMaskCase {
    const char* SQL;
    const char* Expected;
};

class SQLSecretsMaskTest : public ::testing::TestWithParam<TMaskCase> {};

TEST_P(SQLSecretsMaskTest, PasswordLiteralsAreMaskedAndNothingElse) {
    EXPECT_EQ(MaskSQLSecrets(GetParam().SQL), GetParam().Expected);
}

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
        TMaskCase{"", ""}));

TEST(SQLSecretsTest, TheMaskedValuesAreHandedBackAndHiddenInOtherTexts) {
    std::vector<String> Secrets;
    MaskSQLSecrets("CREATE USER a PASSWORD 'p1x'; ALTER USER b PASSWORD 'Zq9''x'", &Secrets);
    ASSERT_EQ(Secrets, (std::vector<String>{"p1x", "Zq9'x"}));
    EXPECT_EQ(HideSecrets("near p1x and Zq9'x, p1xp1x", Secrets), "near *** and ***, ******");
    EXPECT_EQ(HideSecrets("nothing", {""}), "nothing");
}

} // namespace
} // namespace zemfa
