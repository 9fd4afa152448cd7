// ctest-labels: embedded server
// Server properties against the embedded engine's service manager and the private
// server's, compared with what fbsvcmgr reports.
#include "AdminTools.h"
#include "client/FakeClientLib.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace zemfa {
namespace {

using test::RunTool;
using test::ToolValue;

class JexServerPropertiesTest : public ::testing::Test {
protected:
    std::optional<test::ServerLogin> Server = test::FindServerLogin();
};

TEST_F(JexServerPropertiesTest, VersionsAndLocationsMatchFbsvcmgr) {
    for (const test::ServerLogin* Login : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Login));
        const std::string Tool =
            RunTool("fbsvcmgr " + test::ToolServiceManager(Login) +
                        " info_server_version info_implementation info_version info_get_env"
                        " info_get_env_lock info_get_env_msg info_user_dbpath",
                    Login);
        auto S = test::MakeService<TJexServerProperties>(Login);
        S->SetOptions({poVersion, poConfigParameters});
        S->Attach();
        S->Fetch();
        const TJexVersionInfo& V = S->VersionInfo();
        EXPECT_EQ(V.ServerVersion, ToolValue(Tool, "Server version"));
        EXPECT_EQ(V.ServerImplementation, ToolValue(Tool, "Server implementation"));
        EXPECT_EQ(std::to_string(V.ServiceVersion), ToolValue(Tool, "Service Manager Version"));
        const TJexConfigParams& C = S->ConfigParams();
        EXPECT_EQ(C.BaseLocation, ToolValue(Tool, "Server root"));
        EXPECT_EQ(C.LockFileLocation, ToolValue(Tool, "Path to lock files"));
        EXPECT_EQ(C.MessageFileLocation, ToolValue(Tool, "Path to firebird.msg"));
        EXPECT_EQ(C.SecurityDatabaseLocation, ToolValue(Tool, "Security database"));
        EXPECT_FALSE(C.BaseLocation.empty());
        EXPECT_EQ(C.ConfigFileKey.size(), C.ConfigFileValue.size());
    }
}

TEST_F(JexServerPropertiesTest, DatabasesInUseAndAttachments) {
    for (const test::ServerLogin* Shared : test::Targets(Server)) {
        SCOPED_TRACE(test::TargetName(Shared));
        // On a server of its own no other program opens or closes databases between the
        // tool's count and ours.
        std::optional<test::OwnServer> Own;
        const test::ServerLogin* Login = Shared;
        if (Shared != nullptr && test::OwnServer::CanStart()) {
            Own.emplace();
            Login = &Own->Login();
        }
        // Not lingering: a closed database must leave the server's list at once, and the
        // instance stops with nothing open.
        std::unique_ptr<test::EmbeddedDatabase> Local;
        std::unique_ptr<test::ServerDatabase> Remote;
        std::string Path;
        std::unique_ptr<test::RawAttachment> Open;
        if (Login == nullptr) {
            Local = std::make_unique<test::EmbeddedDatabase>("props.fdb", 8192, test::Linger::None);
            Path = Local->Path();
            Open = std::make_unique<test::RawAttachment>(Path);
        } else {
            Remote =
                std::make_unique<test::ServerDatabase>(*Login, "props", 8192, test::Linger::None);
            Path = Remote->Path();
            Open =
                std::make_unique<test::RawAttachment>(Remote->ConnectionString(), Remote->Login());
        }
        auto S = test::MakeService<TJexServerProperties>(Login);
        S->SetOptions({poDatabase});
        S->Attach();
        S->Fetch();
        const TJexDatabaseInfo& D = S->DatabaseInfo();
        EXPECT_GE(D.NoOfAttachments, 1);
        EXPECT_EQ(D.NoOfDatabases, static_cast<int32_t>(D.DbName.size()));
        EXPECT_NE(std::find(D.DbName.begin(), D.DbName.end(), Path), D.DbName.end());

        // The tool's own embedded engine would not see this process's databases.
        if (Login != nullptr) {
            // Other test programs open and close databases on the same server meanwhile:
            // the two counts are compared from readings taken one right after the other,
            // a few times until no database came or went in between.
            std::string Tool;
            std::string Ours;
            for (int Try = 0; Try < 5; ++Try) {
                S->FetchDatabaseInfo();
                Ours = std::to_string(S->DatabaseInfo().NoOfDatabases);
                Tool = RunTool("fbsvcmgr " + test::ToolServiceManager(Login) + " info_svr_db_info",
                               Login);
                if (ToolValue(Tool, "Number of databases") == Ours) break;
            }
            EXPECT_NE(Tool.find(Path), std::string::npos);
            EXPECT_EQ(ToolValue(Tool, "Number of databases"), Ours);
        }

        Open.reset();
        S->FetchDatabaseInfo();
        EXPECT_EQ(std::find(D.DbName.begin(), D.DbName.end(), Path), D.DbName.end());
    }
}

TEST_F(JexServerPropertiesTest, EmptyOptionsFetchNothingAndServerChangeClears) {
    auto S = test::MakeService<TJexServerProperties>(nullptr);
    // Inactive: a fetch with nothing to read sends nothing and so cannot fail.
    S->Fetch();
    S->Attach();
    S->SetOptions({poVersion, poDatabase, poConfigParameters});
    S->Fetch();
    EXPECT_FALSE(S->VersionInfo().ServerVersion.empty());
    S->Detach();
    EXPECT_FALSE(S->VersionInfo().ServerVersion.empty());
    S->SetServer("elsewhere");
    EXPECT_TRUE(S->VersionInfo().ServerVersion.empty());
    EXPECT_EQ(S->VersionInfo().ServiceVersion, 0);
    EXPECT_TRUE(S->ConfigParams().BaseLocation.empty());
    EXPECT_TRUE(S->DatabaseInfo().DbName.empty());
    EXPECT_THROW(S->AliasInfo(0), EListError);
}

TEST_F(JexServerPropertiesTest, AliasesAreNotSupportedByFirebird) {
    auto S = test::MakeService<TJexServerProperties>(nullptr);
    S->Attach();
    S->SetOptions({poDBAlias});
    for (const auto& Call : std::vector<std::function<void()>>{
             [&] { S->Fetch(); }, [&] { S->AddAlias("a", "/tmp/a.fdb"); },
             [&] { S->DeleteAlias("a"); }}) {
        try {
            Call();
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_EQ(E.Message(),
                      "Database aliases through the services are not supported by this server");
        }
    }
    EXPECT_TRUE(S->Active());
    EXPECT_EQ(S->AliasCount(), 0);
}

// Copies of one new database, each attached until the end of the test (with a small
// page cache each): copying is much quicker than creating.
class TOpenDatabases {
public:
    TOpenDatabases(int Count, const std::string& Prefix) : FSource("props.fdb", 4096) {
        const test::ClientApi& Api = test::ClientApi::Get();
        const std::string Dpb = test::MakeDpb({}, false) + std::string("\x05\x01\x32", 3);
        for (int I = 0; I < Count; ++I) {
            FPaths.push_back(FSource.Dir().File(Prefix + "-" + std::to_string(I) + ".fdb"));
            std::filesystem::copy_file(FSource.Path(), FPaths.back());
            ISC_STATUS Status[20] = {};
            isc_db_handle& Handle = FHandles.emplace_back(0);
            Api.AttachDatabase(Status, 0, FPaths.back().c_str(), &Handle,
                               static_cast<short>(Dpb.size()), Dpb.data());
            test::CheckStatus(Status, "attach " + FPaths.back());
        }
    }
    ~TOpenDatabases() {
        const test::ClientApi& Api = test::ClientApi::Get();
        for (isc_db_handle& Handle : FHandles) {
            ISC_STATUS Status[20] = {};
            if (Handle != 0) Api.DetachDatabase(Status, &Handle);
        }
    }
    const std::vector<std::string>& Paths() const { return FPaths; }

private:
    test::EmbeddedDatabase FSource;
    std::vector<std::string> FPaths;
    std::vector<isc_db_handle> FHandles;
};

// 201 databases in use, with long names: the list is larger than the default buffer,
// and the properties ask again with a larger one.
TEST(JexServerPropertiesManyTest, ManyDatabasesInUseAreAllListed) {
    const TOpenDatabases Open(201, std::string(150, 'x'));
    auto S = test::MakeService<TJexServerProperties>(nullptr);
    S->Attach();
    S->FetchDatabaseInfo();
    const TJexDatabaseInfo& D = S->DatabaseInfo();
    EXPECT_EQ(D.NoOfDatabases, static_cast<int32_t>(D.DbName.size()));
    for (const std::string& Path : Open.Paths())
        EXPECT_NE(std::find(D.DbName.begin(), D.DbName.end(), Path), D.DbName.end()) << Path;
}

class TSmallBufferProperties : public TJexServerProperties {
public:
    using TJexServerProperties::SetBufferSize;
    using TJexServerProperties::TJexServerProperties;
};

// An answer that ends inside a value (here the buffer's end, after a key) is refused,
// and the configuration read before stays whole: both lists of the same length.
TEST(JexServerPropertiesFakeTest, ABadConfigurationAnswerKeepsTheValuesRead) {
    test::TFakeClientLib Fake{"failclient"};
    auto S = test::MakeService<TSmallBufferProperties>(nullptr);
    S->SetClientLibrary(Fake.Path());
    S->Attach();
    S->FetchConfigParams();
    const TJexConfigParams Before = S->ConfigParams();
    ASSERT_FALSE(Before.BaseLocation.empty());
    const uint8_t Reply[] = {53, 1, 10, 0, 0, 0, 2, 20};
    S->SetBufferSize(sizeof Reply);
    Fake.Function<void (*)(const uint8_t*, int, int)>("fake_service_reply")(Reply, sizeof Reply, 1);
    EXPECT_THROW(S->FetchConfigParams(), EJexError);
    const TJexConfigParams& After = S->ConfigParams();
    EXPECT_EQ(After.ConfigFileKey, Before.ConfigFileKey);
    EXPECT_EQ(After.ConfigFileValue, Before.ConfigFileValue);
    EXPECT_EQ(After.BaseLocation, Before.BaseLocation);
    EXPECT_EQ(After.SecurityDatabaseLocation, Before.SecurityDatabaseLocation);
    EXPECT_TRUE(S->Active());
}

// An answer still cut in the largest buffer is refused as such, and the list read
// before stays.
TEST(JexServerPropertiesFakeTest, AListCutInTheLargestBufferIsRefused) {
    test::TFakeClientLib Fake{"failclient"};
    auto S = test::MakeService<TJexServerProperties>(nullptr);
    S->SetClientLibrary(Fake.Path());
    S->Attach();
    S->FetchDatabaseInfo();
    const TJexDatabaseInfo Before = S->DatabaseInfo();
    const uint8_t Reply[] = {50, 5, 1, 0, 0, 0, 6, 2, 0, 0, 0, 106, 2, 0, '/', 'a', 2, 1};
    Fake.Function<void (*)(const uint8_t*, int, int)>("fake_service_reply")(Reply, sizeof Reply,
                                                                            100);
    try {
        S->FetchDatabaseInfo();
        ADD_FAILURE() << "no error";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), Format(SAnswerTruncated, {"list of databases in use"}));
    }
    EXPECT_EQ(S->DatabaseInfo().DbName, Before.DbName);
    EXPECT_TRUE(S->Active());
}

TEST(JexServerVersionTest, Comparison) {
    EXPECT_TRUE(ServerVersionAtLeast("WI-V7.5.1.80", "7.5.1.80"));
    EXPECT_TRUE(ServerVersionAtLeast("WI-V8.0", "7.5.1.80"));
    EXPECT_FALSE(ServerVersionAtLeast("WI-V7.5.0.200", "7.5.1.80"));
    EXPECT_FALSE(ServerVersionAtLeast("LI-V3.0.11.33637 Firebird 3.0", "7.5.1.80"));
    EXPECT_FALSE(ServerVersionAtLeast("no digits", "7.5"));
    EXPECT_THROW(ServerVersionAtLeast("", "7.5"), EJexError);
}

TEST(JexServerVersionTest, ComparesPartByPart) {
    struct Case {
        const char* Version;
        const char* Minimum;
        bool AtLeast;
    };
    const Case Cases[] = {
        {"LI-V3.0.12.0 Firebird 3.0", "3.0.11.33703", true},
        {"LI-V3.0.11.33703 Firebird 3.0", "3.0.12.0", false},
        {"WI-V1.2.3.4.5.6.7", "1.2.3.4.5.6.8", false},
        {"WI-V1.2.3.4.5.6.9", "1.2.3.4.5.6.8", true},
        {"WI-V9.9.9.9.9.9.9.9.9", "9.9.9.9.9.9.9.9.9", true},
        {"WI-V1.99999999999999999999999", "1.99999999999999999999998", true},
        {"WI-V1.0099", "1.100", false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ServerVersionAtLeast(C.Version, C.Minimum), C.AtLeast)
            << C.Version << " vs " << C.Minimum;
}

} // namespace
} // namespace zemfa
