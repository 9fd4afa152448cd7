// The server guard of the test helpers: a missing server skips a test, but
// fails it under CI; the login is read strictly and its password never printed.
#include "support/TestServer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace zemfa::test {
namespace {

// Sets or clears environment variables for one test and puts them back after.
class ScopedEnv {
public:
    // A null value asks for the variable to be absent while the object lives; any other value
    // replaces what the environment has. Name each variable once per list: a repeated name would
    // save the value set a moment earlier and put that back at the end.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> Values) {
        for (const auto& [Name, Value] : Values) {
            const char* Old = std::getenv(Name);
            // Copied into a string before setenv runs, because a later setenv or unsetenv may
            // change what the pointer from getenv points to.
            FSaved[Name] = Old ? std::optional<std::string>(Old) : std::nullopt;
            if (Value)
                setenv(Name, Value, 1);
            else
                unsetenv(Name);
        }
    }
    // A variable that did not exist before is removed again, not left behind as an empty one.
    ~ScopedEnv() {
        for (const auto& [Name, Value] : FSaved) {
            if (Value)
                setenv(Name.c_str(), Value->c_str(), 1);
            else
                unsetenv(Name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> FSaved;
};

const char* const FakePassword = "not-a-real-secret-42";

// A skip or a fatal failure returns from the function that holds the macro, so it sits in a void
// function of its own and the calling test can go on to look at the result.
void RequireServer(bool& Reached) {
    ZEMFA_REQUIRE_SERVER(Login);
    Reached = !Login.User.empty();
}

struct GuardCase {
    const char* Ci;
    const char* User;
    std::optional<::testing::TestPartResult::Type> Expected; // nullopt: the test goes on
};

TEST(TestSupportTest, RequireServerSkipsFailsOrGoesOn) {
    const GuardCase Cases[] = {
        {nullptr, nullptr, ::testing::TestPartResult::kSkip},
        {"true", nullptr, ::testing::TestPartResult::kFatalFailure},
        {nullptr, "ZEMFA_TEST", std::nullopt},
        {"true", "ZEMFA_TEST", std::nullopt},
    };
    for (const GuardCase& Case : Cases) {
        SCOPED_TRACE(std::string("CI=") + (Case.Ci ? Case.Ci : "(unset)") +
                     " user=" + (Case.User ? Case.User : "(unset)"));
        // Password, port and folder are the same in each case, so just CI and the user decide the
        // outcome. The host is cleared so that a value from the surrounding environment plays no
        // part.
        ScopedEnv Env{{"CI", Case.Ci},
                      {"ZEMFA_TEST_USER", Case.User},
                      {"ZEMFA_TEST_PASSWORD", FakePassword},
                      {"ZEMFA_TEST_PORT", "3050"},
                      {"ZEMFA_TEST_DATA_DIR", "/tmp"},
                      {"ZEMFA_TEST_HOST", nullptr}};
        bool Reached = false;
        ::testing::TestPartResultArray Results;
        {
            ::testing::ScopedFakeTestPartResultReporter Reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &Results);
            // The outcome lands in Results instead of in the running test. The reporter's block
            // must end before the checks below, or their own failures would be caught as well.
            RequireServer(Reached);
        }
        if (Case.Expected) {
            ASSERT_EQ(Results.size(), 1);
            EXPECT_EQ(Results.GetTestPartResult(0).type(), *Case.Expected);
            EXPECT_FALSE(Reached);
        } else {
            EXPECT_EQ(Results.size(), 0);
            EXPECT_TRUE(Reached);
        }
    }
}

TEST(TestSupportTest, PortMustBeANumberInRange) {
    // 0 and 65536 lie just outside the range 1 to 65535, "30x0" starts like a number, and the last
    // value does not fit in 32 bits.
    for (const char* Bad : {"abc", "0", "65536", "30x0", "-1", "999999999999"}) {
        ScopedEnv Env{{"ZEMFA_TEST_USER", "U"},
                      {"ZEMFA_TEST_PASSWORD", FakePassword},
                      {"ZEMFA_TEST_PORT", Bad},
                      {"ZEMFA_TEST_DATA_DIR", "/tmp"}};
        EXPECT_THROW(FindServerLogin(), std::runtime_error) << Bad;
    }
    ScopedEnv Env{{"ZEMFA_TEST_USER", "U"},
                  {"ZEMFA_TEST_PASSWORD", FakePassword},
                  {"ZEMFA_TEST_PORT", "3051"},
                  {"ZEMFA_TEST_DATA_DIR", "/tmp"},
                  {"ZEMFA_TEST_HOST", nullptr}};
    const auto Login = FindServerLogin();
    ASSERT_TRUE(Login.has_value());
    // With no host set the address is 127.0.0.1. The double slash is the separator after the port
    // followed by the path's own leading slash.
    EXPECT_EQ(Login->ConnectionString("/tmp/a.fdb"), "inet://127.0.0.1:3051//tmp/a.fdb");
}

TEST(TestSupportTest, PrintedLoginHidesThePassword) {
    ServerLogin Login;
    Login.User = "ZEMFA_TEST";
    Login.Password = FakePassword;
    const std::string Printed = ::testing::PrintToString(Login);
    // PrintToString gives the text that googletest puts into failure messages.
    EXPECT_EQ(Printed.find(FakePassword), std::string::npos) << Printed;
    EXPECT_NE(Printed.find("ZEMFA_TEST"), std::string::npos) << Printed;
}

} // namespace
} // namespace zemfa::test
