// ctest-labels: server
// ctest-resource-lock: server-users
// Users managed by SQL on a user database: the statements of both forms with names and
// literals quoted safely, and on the private server users added, changed, listed and
// deleted, checked by logging in as the user and by SEC$USERS, with the passwords never
// shown by the SQL monitor.
#include "AdminTools.h"

#include "admin/JexSecuritySQL.h"
#include "support/MonitorReceiver.h"

namespace zemfa {
namespace {

// Checks the SQL built for user management, first as text and then by its effect on the private
// server. The plain tests fill a TJexUserInfo and compare the generated statement for several
// server kinds, without connecting. The server fixture names a user database on the security
// service, after which adding, changing, listing and deleting go through SQL instead of a service
// attachment. The outcome is then read back independently, by logging in as the user or by
// querying SEC$USERS as administrator. The service's UserInfo is shared between the actions, so
// its name and its modification marks have to suit the next call.
struct TStatementCase {
    const char* Name;
    // Fills an empty user; the setters also mark members as modified, and an ALTER statement
    // depends on those marks.
    std::function<void(TJexUserInfo&)> Set;
    TUserSQLServer Server;
    bool Alter;
    const char* Expected;
};

// The flag separates Firebird from InterBase syntax, and the two numbers are the major and minor
// version. With 2 and 1 the version lies below 2.5, the limit for the admin role clause.
constexpr TUserSQLServer FB3{true, 3, 0};
constexpr TUserSQLServer FB21{true, 2, 1};
constexpr TUserSQLServer IB{false, 15, 0};

TEST(JexSecuritySQLTest, StatementsQuoteNamesAndLiterals) {
    const TStatementCase Cases[] = {
        {"create with names and admin role",
         [](TJexUserInfo& U) {
             U.SetUserName("BOB");
             // A quote inside a literal is doubled: p'w becomes 'p''w'.
             U.SetPassword("p'w");
             U.SetFirstName("Anna");
             U.SetLastName("O'Neil");
             U.SetGrantAdminRole(arEnable);
         },
         FB3, false,
         "CREATE USER BOB PASSWORD 'p''w' FIRSTNAME 'Anna' LASTNAME 'O''Neil' GRANT ADMIN ROLE"},
        {"no admin role before 2.5",
         [](TJexUserInfo& U) {
             // A lower-case name made of ordinary characters is sent bare and unchanged; SQL
             // itself folds undelimited names to upper case.
             U.SetUserName("bob");
             U.SetPassword("x");
             // Set on purpose although this server has no such clause: the request is dropped
             // silently, not refused.
             U.SetGrantAdminRole(arEnable);
         },
         FB21, false, "CREATE USER bob PASSWORD 'x'"},
        {"a name with a blank is delimited",
         [](TJexUserInfo& U) {
             // The blank makes the name invalid as a bare identifier, so it is put in double
             // quotes.
             U.SetUserName("bob smith");
             U.SetPassword("x");
         },
         FB3, false, "CREATE USER \"bob smith\" PASSWORD 'x'"},
        {"quotes in a name are doubled", [](TJexUserInfo& U) { U.SetUserName("a\"b"); }, FB3, false,
         "CREATE USER \"a\"\"b\" PASSWORD ''"},
        {"a name beginning with a digit is delimited",
         [](TJexUserInfo& U) { U.SetUserName("1ab$_"); }, FB3, false,
         "CREATE USER \"1ab$_\" PASSWORD ''"},
        {"alter sends the modified members only",
         [](TJexUserInfo& U) {
             U.SetUserName("ab$_1");
             U.SetPassword("n");
             // Replaces the marks left by the setters with the password alone. The name still
             // appears in the statement, as it selects the user to alter.
             U.SetModifiedParams({umPassword});
         },
         FB3, true, "ALTER USER ab$_1 PASSWORD 'n'"},
        {"alter revokes the admin role",
         [](TJexUserInfo& U) {
             U.SetUserName("BOB");
             // An empty value that was set is still sent, as LASTNAME '', which clears the name.
             // The first name was not touched and is left out.
             U.SetLastName("");
             U.SetGrantAdminRole(arDisable);
         },
         FB3, true, "ALTER USER BOB LASTNAME '' REVOKE ADMIN ROLE"},
        {"InterBase create",
         [](TJexUserInfo& U) {
             U.SetUserName("BOB");
             U.SetPassword("pw");
             U.SetDefaultRole("R");
             U.SetUserID(7);
             // A zero group produces no GID clause on create, whereas the user id 7 gives UID 7.
             U.SetGroupID(0);
             U.SetFirstName("A");
             U.SetActiveUser(true);
         },
         IB, false,
         "CREATE USER BOB SET PASSWORD 'pw' DEFAULT ROLE 'R' UID 7 FIRST NAME 'A' ACTIVE"},
        {"InterBase alter after an assignment carries every clause",
         [](TJexUserInfo& U) {
             // The source is gone before the statement is built, so Assign has to copy the values.
             TJexUserInfo Source;
             Source.SetUserName("BOB");
             Source.SetPassword("pw");
             Source.SetGroupName("G");
             // Assign marks the members that were never set too. An alter therefore spells them
             // out: a zero user id becomes NO UID, an empty first name FIRST NAME ''.
             U.Assign(Source);
         },
         IB, true,
         "ALTER USER BOB SET PASSWORD 'pw' NO DEFAULT ROLE NO SYSTEM USER NAME GROUP NAME 'G' "
         "NO UID NO GID NO DESCRIPTION FIRST NAME '' MIDDLE NAME '' LAST NAME '' INACTIVE"},
    };
    for (const TStatementCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A fresh user per case, since values and marks of an earlier case would add clauses to
        // the next statement.
        TJexUserInfo U;
        Case.Set(U);
        EXPECT_EQ(Case.Alter ? AlterUserSQL(U, Case.Server) : CreateUserSQL(U, Case.Server),
                  Case.Expected);
    }
    TJexUserInfo U;
    U.SetUserName("x y");
    EXPECT_EQ(DropUserSQL(U), "DROP USER \"x y\"");
}

TEST(JexSecuritySQLTest, EmbeddedUserAuthenticationSwitches) {
    EXPECT_EQ(EnableEUASQL(true), "ALTER DATABASE DROP ADMIN OPTION");
    EXPECT_EQ(EnableEUASQL(false), "ALTER DATABASE ADD ADMIN OPTION");
    EXPECT_EQ(SuspendEUASQL(true), "ALTER DATABASE SET ADMIN OPTION INACTIVE");
    EXPECT_EQ(SuspendEUASQL(false), "ALTER DATABASE SET ADMIN OPTION ACTIVE");
}

// The refusal comes first: no user database needs to be named for a switch that a
// Firebird server does not have.
TEST(JexSecuritySQLTest, WithoutAUserDatabaseTheSwitchesAreStillRefusedAsFirebirds) {
    // Neither a server nor a user database is set, so the refusal has to come without a
    // connection.
    auto S = MakeComponent<TJexSecurityService>();
    const std::pair<const char*, std::function<void()>> Calls[] = {
        {"EnableEUA", [&] { S->EnableEUA(true); }}, {"SuspendEUA", [&] { S->SuspendEUA(false); }}};
    for (const auto& [Name, Call] : Calls) {
        SCOPED_TRACE(Name);
        try {
            Call();
            // Reached only when the call did not throw; without it an accepted call would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const EJexError& E) {
            // The message names the method that was called, as in "Embedded user authentication
            // (EnableEUA)".
            EXPECT_EQ(E.Message(), "Embedded user authentication (" + std::string(Name) +
                                       ") is not supported by this server");
        }
    }
}

// The connection to the user database takes the service's settings, its free-form
// lines among them, but not its role; its texts go as UTF8.
TEST(JexSecuritySQLTest, TheUserDatabaseConnectionFollowsTheService) {
    auto S = MakeComponent<TJexSecurityService>();
    S->SetServer("dbhost");
    S->SetPort("3051");
    S->SetUsername("ADMIN");
    S->SetPassword("pw");
    // Set only to show that it does not reach the connection, whose role must stay empty.
    S->SetRole("SVC_ROLE");
    S->SetIPVersion(ivIPv4);
    S->SetTrustedAuthentication(true);
    S->SetLoginPrompt(false);
    // The isc_spb_ prefix belongs to service parameters and is removed on the way: this line
    // arrives as instance_name=I, while the next one has no prefix and arrives unchanged.
    S->Params().Add("isc_spb_instance_name=I");
    S->Params().Add("wirecompression=true");
    auto C = MakeUserDatabaseConnection(*S, "/data/users.fdb");
    EXPECT_EQ(C->Options().Charset(), "UTF8");
    EXPECT_EQ(C->Options().Role(), "");
    EXPECT_EQ(C->Options().IPVersion(), ivIPv4);
    EXPECT_TRUE(C->Options().TrustedAuthentication());
    EXPECT_FALSE(C->LoginPrompt());
    EXPECT_EQ(C->Server(), "dbhost");
    EXPECT_EQ(C->Port(), "3051");
    EXPECT_EQ(C->Username(), "ADMIN");
    EXPECT_EQ(C->Params().Text(), "instance_name=I\nwirecompression=true\n");
}

// Needs a server and an administrator login. The service is not attached here: the user database
// set on it is what routes its actions through SQL.
class JexSecuritySQLServerTest : public test::ServerTest {
protected:
    void SetUp() override {
        test::ServerTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked again
        // here.
        if (IsSkipped()) return;
        if (Server.AdminUser.empty()) GTEST_SKIP() << "no administrator login";
        Db = std::make_unique<test::ServerDatabase>(Server, "secsql");
        Name = "ZEMFA_SQLU_" + std::to_string(getpid());
        S = test::MakeService<TJexSecurityService>(&Server);
        S->SetUserDatabase(Db->Path());
    }
    void TearDown() override {
        // GoogleTest runs TearDown after a skipped SetUp as well, and then there is no database to
        // clean up.
        if (!Db) return;
        // A failed test leaves no user behind.
        for (const std::string& User : {Name, Name + " X"})
            try {
                // Each name has its own try: the user is often gone already, and a failed drop of
                // the first must not prevent the second. UserSQLName delimits the name with the
                // blank.
                test::ExecuteSQL(Db->ConnectionString(), "DROP USER " + UserSQLName(User), Admin());
            } catch (const std::exception&) {
            }
    }
    test::Credentials Admin() const { return {Server.AdminUser, Server.AdminPassword}; }
    // Reads one column as administrator, over a connection separate from the service's. User is
    // placed in the literal unescaped, so it must not contain a quote. A missing value turns into
    // "<null>", which cannot be confused with an empty string.
    std::string SecUsers(const std::string& Column, const std::string& User) const {
        return test::QueryValue(Db->ConnectionString(),
                                "SELECT " + Column + " FROM SEC$USERS WHERE SEC$USER_NAME = '" +
                                    User + "'",
                                Admin())
            .value_or("<null>");
    }
    // Any exception counts as a refused login, so a false result does not tell why the attachment
    // failed.
    bool CanLogIn(const std::string& Password) const {
        try {
            test::RawAttachment A(Db->ConnectionString(), {Name, Password});
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // Searches the result of the last listing, so DisplayUsers has to run first. The pointer
    // refers to the service's own entry, or is null when the name is not listed.
    const TJexUserInfo* Listed(const std::string& User) const {
        for (int32_t I = 0; I < S->UserInfosCount(); ++I)
            if (S->UserInfos(I).UserName() == User) return &S->UserInfos(I);
        return nullptr;
    }

    // Members are destroyed in reverse order, so the service goes before the database it uses.
    std::unique_ptr<test::ServerDatabase> Db;
    std::string Name;
    TComponentPtr<TJexSecurityService> S;
};

TEST_F(JexSecuritySQLServerTest, AddModifyListDeleteThroughSQL) {
    std::vector<test::SQLLine> Lines;
    // Not used by name again, but it must stay alive for the lines to be recorded.
    auto Monitor = test::MakeRecordingMonitor(Lines);
    TJexUserInfo& U = S->UserInfo();
    U.SetUserName(Name);
    // The quote tests the escaping from end to end: the login below works only if the server
    // stored it undoubled.
    U.SetPassword("first-Secret'1");
    U.SetFirstName("Anna");
    U.SetLastName("O'Lind");
    U.SetGrantAdminRole(arEnable);
    S->AddUser();
    // The service was not left attached by the add.
    EXPECT_FALSE(S->Active());
    EXPECT_TRUE(CanLogIn("first-Secret'1"));
    EXPECT_EQ(SecUsers("SEC$FIRST_NAME", Name), "Anna");
    EXPECT_EQ(SecUsers("SEC$LAST_NAME", Name), "O'Lind");
    EXPECT_EQ(SecUsers("SEC$ADMIN", Name), "TRUE");

    S->DisplayUsers();
    const TJexUserInfo* L = Listed(Name);
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->FirstName(), "Anna");
    EXPECT_EQ(L->LastName(), "O'Lind");
    EXPECT_EQ(L->GrantAdminRole(), arEnable);
    EXPECT_TRUE(L->ActiveUser());
    // Entries read from the server carry no marks, unlike a user filled through the setters.
    EXPECT_TRUE(L->ModifiedParams().empty());
    EXPECT_NE(Listed(Server.AdminUser), nullptr);

    U.SetUserName(Name);
    // Clears the marks before the new values are set, so that ALTER USER carries just the members
    // assigned below. The first name is not among them and must remain Anna.
    U.SetModifiedParams({});
    U.SetPassword("second-Secret");
    U.SetLastName("Berg");
    U.SetGrantAdminRole(arDisable);
    S->ModifyUser();
    // The old password has to fail too; the new one working would not prove that it was replaced.
    EXPECT_FALSE(CanLogIn("first-Secret'1"));
    EXPECT_TRUE(CanLogIn("second-Secret"));
    EXPECT_EQ(SecUsers("SEC$FIRST_NAME", Name), "Anna");
    EXPECT_EQ(SecUsers("SEC$LAST_NAME", Name), "Berg");
    EXPECT_EQ(SecUsers("SEC$ADMIN", Name), "FALSE");

    // Uses the name still held in UserInfo from the change above.
    S->DeleteUser();
    EXPECT_FALSE(CanLogIn("second-Secret"));
    EXPECT_EQ(SecUsers("COUNT(*)", Name), "0");

    // Every statement was reported, none with a password.
    const std::string All = test::AllTexts(Lines, {});
    EXPECT_NE(All.find("CREATE USER " + Name + " PASSWORD '***' FIRSTNAME 'Anna'"),
              std::string::npos);
    EXPECT_NE(All.find("ALTER USER " + Name + " PASSWORD '***' LASTNAME 'Berg'"),
              std::string::npos);
    // The first password is searched without its ending, because its quote is doubled in SQL and
    // the full text would not match even if it leaked.
    for (const char* Secret : {"first-Secret", "second-Secret"})
        EXPECT_EQ(All.find(Secret), std::string::npos) << Secret;
    EXPECT_EQ(All.find(Server.AdminPassword), std::string::npos);
}

// A password and a name that are not ASCII are stored as given: the user logs in with
// that password.
TEST_F(JexSecuritySQLServerTest, NonAsciiPasswordAndNames) {
    // UTF-8 bytes, two for each of the two accented letters. A hex escape ends at the first
    // character that is not a hex digit, so the letters after it are safe from being absorbed.
    const std::string Password = "P\xC3\xA4ssw\xC3\xB6rd";
    S->UserInfo().SetUserName(Name);
    S->UserInfo().SetPassword(Password);
    S->UserInfo().SetFirstName("F\xC3\xAFrst");
    S->AddUser();
    EXPECT_EQ(SecUsers("SEC$FIRST_NAME", Name), "F\xC3\xAFrst");
    const auto LogIn = [&](const std::string& With) {
        auto C = MakeComponent<TJexConnection>();
        C->SetDatabase(Db->ConnectionString());
        C->SetUsername(Name);
        C->SetPassword(With);
        // Without the prompt a refused login surfaces as EJexError, which the helper turns into
        // false.
        C->SetLoginPrompt(false);
        try {
            C->Connect();
            return true;
        } catch (const EJexError&) {
            return false;
        }
    };
    EXPECT_TRUE(LogIn(Password));
    // The same ten bytes with a question mark for every non-ASCII one; this would log in if the
    // password had been stored after a lossy conversion.
    EXPECT_FALSE(LogIn("P??ssw??rd"));
    S->DisplayUsers();
    const TJexUserInfo* L = Listed(Name);
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->FirstName(), "F\xC3\xAFrst");
}

// An InterBase feature: a Firebird server refuses it before any statement goes out.
TEST_F(JexSecuritySQLServerTest, EmbeddedUserAuthenticationIsRefusedOnFirebird) {
    std::vector<test::SQLLine> Lines;
    auto Monitor = test::MakeRecordingMonitor(Lines);
    const std::pair<const char*, std::function<void()>> Calls[] = {
        {"EnableEUA", [&] { S->EnableEUA(true); }},
        {"EnableEUA", [&] { S->EnableEUA(false); }},
        {"SuspendEUA", [&] { S->SuspendEUA(true); }},
        {"SuspendEUA", [&] { S->SuspendEUA(false); }}};
    for (const auto& [Name, Call] : Calls) {
        SCOPED_TRACE(Name);
        try {
            Call();
            ADD_FAILURE() << "accepted";
        } catch (const EJexError& E) {
            EXPECT_EQ(E.Message(), "Embedded user authentication (" + std::string(Name) +
                                       ") is not supported by this server");
        }
    }
    // The first search rules out the switch statements, the second a reported prepare of any
    // statement.
    EXPECT_EQ(test::AllTexts(Lines, {}).find("ALTER DATABASE"), std::string::npos);
    EXPECT_EQ(test::AllTexts(Lines, {}).find("Prepare"), std::string::npos);
}

TEST_F(JexSecuritySQLServerTest, ANameWithABlankIsSentDelimited) {
    // TearDown drops this suffixed name as well, so the two have to agree.
    const std::string Odd = Name + " X";
    S->UserInfo().SetUserName(Odd);
    S->UserInfo().SetPassword("pw");
    S->AddUser();
    EXPECT_EQ(SecUsers("COUNT(*)", Odd), "1");
    S->DisplayUsers();
    EXPECT_NE(Listed(Odd), nullptr);
    // A refused add: the server's error never carries the password, and stays as the
    // server wrote it when the password is one of its words.
    std::string FirstMessage;
    // The distinctive password comes first because its message becomes the reference for the rest.
    // The others are chosen as pieces of ordinary error text: blindly replacing "e" in the message
    // would garble it.
    for (const char* Password : {"pw-Two-Secret", "e", "record", "key"}) {
        SCOPED_TRACE(Password);
        S->UserInfo().SetUserName(Odd);
        S->UserInfo().SetPassword(Password);
        try {
            S->AddUser();
            ADD_FAILURE() << "a second add of the same user was accepted";
        } catch (const EJexError& E) {
            const std::string Message = E.Message();
            if (FirstMessage.empty()) {
                FirstMessage = Message;
                // Shows that the word really occurs in the message, without which the "record"
                // case would prove nothing.
                EXPECT_NE(Message.find("record"), std::string::npos) << Message;
                EXPECT_EQ(Message.find("pw-Two-Secret"), std::string::npos);
                EXPECT_EQ(E.SQLErrorMsg().find("pw-Two-Secret"), std::string::npos);
            }
            EXPECT_EQ(Message, FirstMessage);
        }
    }
    S->UserInfo().SetUserName(Odd);
    S->DeleteUser();
    EXPECT_EQ(SecUsers("COUNT(*)", Odd), "0");
}

} // namespace
} // namespace zemfa
