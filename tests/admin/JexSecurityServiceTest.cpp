// ctest-labels: server
// ctest-resource-lock: server-users
// User management through the private server's service manager, checked by logging in
// as the user and by SEC$USERS; the start blocks of the actions without a server.
#include "AdminTools.h"

#include <unistd.h>

#include <functional>

namespace zemfa {
namespace {

// Exposes the start block the actions build.
class TBlockSecurityService : public TJexSecurityService {
public:
    using TJexSecurityService::TJexSecurityService;
    // Builds the start block without attaching, so these tests need no server. In the expected
    // blocks the action comes first as a single byte, 4 to add, 5 to delete and 6 to modify,
    // followed by the items.
    TBytes Build(TJexSecurityAction Action) {
        SetSecurityAction(Action);
        SetServiceStartOptions();
        return StartBlock().Data();
    }
};

// A text item: the tag, the length in two bytes with the low one first, then the characters.
// Str(7, "ANNA") gives 7, 4, 0 and the four letters. A text beyond 65535 bytes would not fit the
// length.
TBytes Str(uint8_t Tag, const std::string& Value) {
    TBytes B{Tag, static_cast<uint8_t>(Value.size()), static_cast<uint8_t>(Value.size() >> 8)};
    for (char C : Value)
        B.push_back(static_cast<uint8_t>(C));
    return B;
}

// A number item has no length, just the tag and four bytes, lowest first: Int(5, 7) gives 5, 7, 0,
// 0, 0. The unsigned copy keeps the shifts well defined for negative values.
TBytes Int(uint8_t Tag, int32_t Value) {
    const auto V = static_cast<uint32_t>(Value);
    return {Tag, static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8),
            static_cast<uint8_t>(V >> 16), static_cast<uint8_t>(V >> 24)};
}

// Concatenates the parts in order; a part such as {6} is the lone action byte.
TBytes Join(std::initializer_list<TBytes> Parts) {
    TBytes R;
    for (const TBytes& P : Parts)
        R.insert(R.end(), P.begin(), P.end());
    return R;
}

TEST(JexSecurityServiceTest, ModifyingOnlyThePasswordSendsNameAndPassword) {
    auto S = MakeComponent<TBlockSecurityService>();
    S->UserInfo().SetUserName("ANNA");
    S->UserInfo().SetPassword("pw");
    EXPECT_EQ(S->Build(saModifyUser), Join({{6}, Str(7, "ANNA"), Str(8, "pw")}));
    // Sent once, then forgotten.
    EXPECT_TRUE(S->UserInfo().Password().empty());
    // The marks are gone along with the password, so a later change starts from nothing. The name
    // is kept.
    EXPECT_TRUE(S->UserInfo().ModifiedParams().empty());
    EXPECT_EQ(S->UserInfo().UserName(), "ANNA");
}

TEST(JexSecurityServiceTest, AdministratorFlagIsA32BitItem) {
    auto S = MakeComponent<TBlockSecurityService>();
    // The same service builds repeatedly, and each block must hold just its own action, with
    // nothing left over from the one before.
    for (auto [Value, Expected] : {std::pair{arEnable, 1}, std::pair{arDisable, 0}}) {
        S->UserInfo().SetUserName("ANNA");
        S->UserInfo().SetGrantAdminRole(Value);
        EXPECT_EQ(S->Build(saModifyUser), Join({{6}, Str(7, "ANNA"), Int(13, Expected)}));
    }
    S->UserInfo().SetUserName("ANNA");
    // Setting arNone sends no item at all, which differs from arDisable, sent as 0.
    S->UserInfo().SetGrantAdminRole(arNone);
    EXPECT_EQ(S->Build(saModifyUser), Join({{6}, Str(7, "ANNA")}));
}

TEST(JexSecurityServiceTest, AddingSendsEveryItemInOrder) {
    auto S = MakeComponent<TBlockSecurityService>();
    TJexUserInfo& U = S->UserInfo();
    U.SetUserName("ANNA");
    U.SetPassword("pw");
    U.SetFirstName("A");
    U.SetLastName("L");
    U.SetUserID(7);
    U.SetGrantAdminRole(arEnable);
    // Adding writes the items in a fixed order whether they were set or not: the unset ones go as
    // empty texts or zero, such as Str(11, "") and Int(6, 0). Modifying sends the marked ones
    // alone. The value 6 is an action in first position and an item tag here.
    EXPECT_EQ(S->Build(saAddUser), Join({{4},
                                         Str(7, "ANNA"),
                                         Str(8, "pw"),
                                         Str(10, "A"),
                                         Str(11, ""),
                                         Str(12, "L"),
                                         Int(5, 7),
                                         Int(6, 0),
                                         Str(9, ""),
                                         Int(13, 1),
                                         Str(60, "")}));
}

TEST(JexSecurityServiceTest, MissingOrBlankNamesAreRefusedAndForgotten) {
    auto S = MakeComponent<TBlockSecurityService>();
    // A blank inside the name is tried for adding only; the empty name is tried for all three
    // actions.
    const std::pair<TJexSecurityAction, std::string> Cases[] = {
        {saAddUser, ""}, {saAddUser, "AN NA"}, {saModifyUser, ""}, {saDeleteUser, ""}};
    for (const auto& [Action, Name] : Cases) {
        S->UserInfo().SetUserName(Name);
        // Gives the refused start something to forget; the check after the catch would otherwise
        // hold trivially.
        S->UserInfo().SetPassword("secret-pw");
        try {
            S->Build(Action);
            ADD_FAILURE() << "accepted " << Name;
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), SStartParamsError);
        }
        EXPECT_TRUE(S->UserInfo().Password().empty());
    }
}

TEST(JexSecurityServiceTest, DeletingClearsAllButTheName) {
    auto S = MakeComponent<TBlockSecurityService>();
    S->UserInfo().SetUserName("ANNA");
    S->UserInfo().SetFirstName("A");
    S->UserInfo().SetSQLRole("R");
    // The first name and the role are left out although both were set: the block is 1 byte for the
    // action and 7 for the name item.
    EXPECT_EQ(S->Build(saDeleteUser), Join({{5}, Str(7, "ANNA")}));
}

TEST(JexSecurityServiceTest, AssignCopiesAndMarksAllButTheAdminRole) {
    TJexUserInfo A;
    A.SetUserName("ANNA");
    A.SetFirstName("A");
    A.SetGrantAdminRole(arEnable);
    TJexUserInfo B;
    B.Assign(A);
    EXPECT_EQ(B.UserName(), "ANNA");
    EXPECT_EQ(B.FirstName(), "A");
    // The admin role is neither copied nor marked, so code that assigns a user has to set it
    // separately.
    EXPECT_EQ(B.GrantAdminRole(), arNone);
    // A had three members set, yet twelve are marked in B: the marks come from the assignment, not
    // from the source.
    EXPECT_EQ(B.ModifiedParams().size(), 12u);
    EXPECT_FALSE(B.Modified(umGrantAdminRole));
}

// Here no user database is named and the service is attached once in SetUp, so the actions run
// through the service manager. Results are checked over separate database connections.
class JexSecurityServerTest : public test::ServerTest {
protected:
    void SetUp() override {
        test::ServerTest::SetUp();
        if (IsSkipped()) return;
        if (Server.AdminUser.empty()) GTEST_SKIP() << "no administrator login";
        Db = std::make_unique<test::ServerDatabase>(Server, "sec");
        Name = "ZEMFA_SEC_" + std::to_string(getpid());
        S = test::MakeService<TJexSecurityService>(&Server);
        // Has to precede Attach, where a login prompt would otherwise come into play.
        S->SetLoginPrompt(false);
        S->Attach();
    }
    void TearDown() override {
        // Null after a skipped SetUp, which never got as far as creating the service.
        if (!S) return;
        // A failed test leaves no user behind.
        try {
            // The test may have ended detached, and the delete needs an attachment. An error for a
            // user that is already gone is swallowed.
            if (!S->Active()) S->Attach();
            S->UserInfo().SetUserName(Name);
            S->DeleteUser();
        } catch (const Exception&) {
        }
    }
    test::Credentials Admin() const { return {Server.AdminUser, Server.AdminPassword}; }
    std::string SecUsers(const std::string& Column) const {
        return test::QueryValue(Db->ConnectionString(),
                                "SELECT " + Column + " FROM SEC$USERS WHERE SEC$USER_NAME = '" +
                                    Name + "'",
                                Admin())
            .value_or("<null>");
    }
    bool CanLogIn(const std::string& Password) const {
        try {
            test::RawAttachment A(Db->ConnectionString(), {Name, Password});
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // Looks through the result of the last DisplayUsers or DisplayUser, and returns null when the
    // user is not in it.
    const TJexUserInfo* Listed() const {
        for (int32_t I = 0; I < S->UserInfosCount(); ++I)
            if (S->UserInfos(I).UserName() == Name) return &S->UserInfos(I);
        return nullptr;
    }

    std::unique_ptr<test::ServerDatabase> Db;
    std::string Name;
    TComponentPtr<TJexSecurityService> S;
};

TEST_F(JexSecurityServerTest, AddModifyListDelete) {
    TJexUserInfo& U = S->UserInfo();
    U.SetUserName(Name);
    U.SetPassword("first-pw");
    U.SetFirstName("Anna");
    U.SetMiddleName("M");
    U.SetLastName("Lind");
    U.SetGrantAdminRole(arEnable);
    S->AddUser();
    EXPECT_TRUE(CanLogIn("first-pw"));
    EXPECT_EQ(SecUsers("SEC$FIRST_NAME"), "Anna");
    EXPECT_EQ(SecUsers("SEC$LAST_NAME"), "Lind");
    EXPECT_EQ(SecUsers("SEC$ADMIN"), "TRUE");

    S->DisplayUsers();
    const TJexUserInfo* L = Listed();
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->FirstName(), "Anna");
    EXPECT_EQ(L->MiddleName(), "M");
    EXPECT_EQ(L->LastName(), "Lind");
    // The listing does not give passwords back.
    EXPECT_TRUE(L->Password().empty());
    EXPECT_GE(S->UserInfosCount(), 2);

    U.SetUserName(Name);
    // No marks are cleared by hand here: building the start block for the add already did so. Just
    // the new values are sent, and the first name survives.
    U.SetPassword("second-pw");
    U.SetLastName("Berg");
    U.SetGrantAdminRole(arDisable);
    S->ModifyUser();
    EXPECT_FALSE(CanLogIn("first-pw"));
    EXPECT_TRUE(CanLogIn("second-pw"));
    EXPECT_EQ(SecUsers("SEC$FIRST_NAME"), "Anna");
    EXPECT_EQ(SecUsers("SEC$LAST_NAME"), "Berg");
    EXPECT_EQ(SecUsers("SEC$ADMIN"), "FALSE");

    S->DisplayUser(Name);
    // The single-user listing replaces the full one instead of adding to it.
    ASSERT_EQ(S->UserInfosCount(), 1);
    EXPECT_EQ(S->UserInfos(0).LastName(), "Berg");

    U.SetUserName(Name);
    S->DeleteUser();
    EXPECT_FALSE(CanLogIn("second-pw"));
    EXPECT_EQ(test::QueryValue(
                  Db->ConnectionString(),
                  "SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = '" + Name + "'", Admin()),
              "0");
    // Asking for a user that does not exist is not an error; the list is simply empty.
    S->DisplayUser(Name);
    EXPECT_EQ(S->UserInfosCount(), 0);
}

// A thousand users: the server sends the list in several replies, cut anywhere.
TEST_F(JexSecurityServerTest, AListLargerThanOneReplyIsReadWhole) {
    const std::string Prefix = "ZL" + std::to_string(getpid()) + "_";
    constexpr int Count = 1000;
    // All in one transaction, the server's quickest way.
    const auto ForEachUser = [&](const std::string& Statement, const std::string& Rest) {
        // The statement is a literal inside the block, so quotes within Statement and Rest have to
        // be doubled by the caller. For I = 7 the create yields CREATE USER with the prefix and 7,
        // then PASSWORD 'pw' and the names.
        test::ExecuteSQL(Db->ConnectionString(),
                         "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " +
                             std::to_string(Count) + ") DO BEGIN EXECUTE STATEMENT '" + Statement +
                             " " + Prefix + "' || I || '" + Rest + "'; I = I + 1; END END",
                         Admin());
    };
    // Drops the users when the test leaves its scope, including an early return from an ASSERT.
    // The exception is caught because one escaping a destructor would end the program.
    struct TDropAll {
        std::function<void()> Drop;
        ~TDropAll() {
            try {
                Drop();
            } catch (const std::exception& E) {
                ADD_FAILURE() << "users left: " << E.what();
            }
        }
    } Cleanup{[&] { ForEachUser("DROP USER", ""); }};
    ForEachUser("CREATE USER", " PASSWORD ''pw'' FIRSTNAME ''First'' LASTNAME ''Last''");

    S->DisplayUsers();
    int Ours = 0;
    for (int32_t I = 0; I < S->UserInfosCount(); ++I) {
        const TJexUserInfo& U = S->UserInfos(I);
        // The server has other users too, so only names starting with this run's prefix are
        // counted.
        if (U.UserName().rfind(Prefix, 0) != 0) continue;
        ++Ours;
        EXPECT_EQ(U.FirstName(), "First") << U.UserName();
        EXPECT_EQ(U.LastName(), "Last") << U.UserName();
    }
    EXPECT_EQ(Ours, Count);
    // The action has ended: the next one on this attachment is not turned away.
    S->DisplayUser(Prefix + "7");
    ASSERT_EQ(S->UserInfosCount(), 1);
    EXPECT_EQ(S->UserInfos(0).UserName(), Prefix + "7");
}

TEST_F(JexSecurityServerTest, ARefusedAddNeverShowsThePassword) {
    S->UserInfo().SetUserName(Name);
    S->UserInfo().SetPassword("pw-one");
    // Has to succeed, so that the next add fails because the user exists.
    S->AddUser();
    S->UserInfo().SetUserName(Name);
    S->UserInfo().SetPassword("pw-two-secret");
    try {
        S->AddUser();
        ADD_FAILURE() << "a second add of the same user was accepted";
    } catch (const Exception& E) {
        EXPECT_EQ(std::string(E.Message()).find("pw-two-secret"), std::string::npos);
        EXPECT_FALSE(std::string(E.Message()).empty());
    }
    // The password is cleared even though the server refused the action.
    EXPECT_TRUE(S->UserInfo().Password().empty());
}

} // namespace
} // namespace zemfa
