// ctest-labels: embedded server
// The service component base against the embedded engine's service manager and the
// private server's: settings, the service-manager name, attach and detach, refused
// starts and the error event.
#include "admin/JexAdmin.h"
#include "client/GDSList.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace zemfa {
namespace {

// Services are components: made only by MakeComponent and NewComponent.
template <class... T>
constexpr bool MadeOnlyByFactories =
    ((!std::is_constructible_v<T, TComponent*> && !std::is_destructible_v<T>) && ...);
// The condition is folded over all the types, so one service with a usable constructor or
// destructor stops the build. Without them a service can't live on the stack or be deleted
// directly, past its TComponentPtr.
static_assert(MadeOnlyByFactories<TJexBackupService, TJexRestoreService, TJexConfigService,
                                  TJexLogService, TJexSecurityService, TJexServerProperties,
                                  TJexStatisticalService, TJexTraceService,
                                  TJexValidationService>);

// A service whose start block the test chooses.
class TTestService : public TCustomJexService {
public:
    using TCustomJexService::BufferSize;
    using TCustomJexService::SetBufferSize;
    using TCustomJexService::TCustomJexService;
    // First the action, then the codes of its items. Set it before ServiceStart; a start reads it
    // through SetServiceStartOptions.
    TBytes Block;

protected:
    // An empty Block raises std::out_of_range from at(0), not an EJexError.
    void SetServiceStartOptions() override {
        InitServiceStartParams(Block.at(0));
        // Every byte after the action goes in as an item code with the value zero.
        for (size_t I = 1; I < Block.size(); ++I)
            AddServiceStartParam(Block[I], uint8_t{0});
    }
};

// Names a user but no server, so the service manager's name has no host part. The service comes
// back detached, leaving the test free to change settings first.
TComponentPtr<TTestService> Embedded() {
    auto S = MakeComponent<TTestService>();
    S->SetUsername("SYSDBA");
    return S;
}

TEST(JexServiceTest, NewComponentDefaults) {
    auto S = MakeComponent<TTestService>();
    EXPECT_EQ(S->Port(), "3050");
    EXPECT_EQ(S->Protocol(), TJexProtocol::TCP);
    EXPECT_EQ(S->IPVersion(), ivIPBoth);
    EXPECT_TRUE(S->LoginPrompt());
    EXPECT_EQ(S->BufferSize(), 32000);
    EXPECT_FALSE(S->Active());
}

TEST(JexServiceTest, ServiceManagerNames) {
    const TGDS& GDS = *GDSList.GetGDS("");
    struct Case {
        String Server;
        String Port;
        TJexProtocol Protocol;
        TIPVersion IP;
        String Name;
    };
    const Case Cases[] = {
        {"host", "3050", TJexProtocol::TCP, ivIPBoth, "host/3050:service_mgr"},
        {"host/3051", "3050", TJexProtocol::TCP, ivIPBoth, "host/3051:service_mgr"},
        {"host/", "3052", TJexProtocol::TCP, ivIPBoth, "host/3052:service_mgr"},
        {"host", "", TJexProtocol::TCP, ivIPBoth, "host/3050:service_mgr"},
        {"", "3050", TJexProtocol::TCP, ivIPBoth, "service_mgr"},
        {"S", "", TJexProtocol::NetBEUI, ivIPBoth, "\\\\S@gds_db\\service_mgr"},
        {"S", "3050", TJexProtocol::NetBEUI, ivIPBoth, "\\\\S@3050\\service_mgr"},
        {"S@", "7", TJexProtocol::NetBEUI, ivIPBoth, "\\\\S@7\\service_mgr"},
        {"S", "3050", TJexProtocol::SPX, ivIPBoth, "S@service_mgr"},
        {"host", "3050", TJexProtocol::Local, ivIPv4, "inet://service_mgr"},
        {"host", "3050", TJexProtocol::TCP, ivIPv4, "inet4://host:3050/service_mgr"},
        {"host/3051", "3050", TJexProtocol::TCP, ivIPv4, "inet4://host:3051/service_mgr"},
        {"", "", TJexProtocol::TCP, ivIPv4, "inet4://service_mgr"},
        {"h", "", TJexProtocol::SPX, ivIPv6, "inet6://h/service_mgr"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto S = MakeComponent<TTestService>();
        S->SetServer(C.Server);
        S->SetPort(C.Port);
        S->SetProtocol(C.Protocol);
        S->SetIPVersion(C.IP);
        EXPECT_EQ(S->ServiceManagerName(GDS), C.Name);
    }
}

TEST(JexServiceTest, DatabaseWithAServerPartIsSplit) {
    auto S = MakeComponent<TTestService>();
    // The empty port shows that splitting the database name fills in 3050 itself. Blanks around
    // the name are trimmed as well.
    S->SetPort("");
    S->SetDatabase("  srv:/data/x.fdb ");
    EXPECT_EQ(S->Server(), "srv");
    EXPECT_EQ(S->Port(), "3050");
    EXPECT_EQ(S->Protocol(), TJexProtocol::TCP);
    EXPECT_EQ(S->Database(), "/data/x.fdb");
    // A URL is kept whole, server part included.
    S->SetDatabase("inet://srv/data/y.fdb");
    EXPECT_EQ(S->Database(), "inet://srv/data/y.fdb");
    // A plain path has no server part and leaves the Server set by the first call untouched.
    S->SetDatabase("/data/z.fdb");
    EXPECT_EQ(S->Database(), "/data/z.fdb");
    EXPECT_EQ(S->Server(), "srv");
}

TEST(JexServiceTest, ServiceParamBySPB) {
    auto S = MakeComponent<TTestService>();
    EXPECT_EQ(S->ServiceParamBySPB(0), "");
    EXPECT_EQ(S->ServiceParamBySPB(15), "");
    S->Params().Add("password_enc=E");
    S->Params().Add("isc_spb_sql_role_name=R");
    // "password" stands at the start of the password_enc line.
    EXPECT_EQ(S->ServiceParamBySPB(4), "E");
    EXPECT_EQ(S->ServiceParamBySPB(12), "R");
    // The existing line is replaced at its place, index 1, and loses the isc_spb_ prefix it was
    // added with.
    S->SetServiceParamBySPB(12, "Q");
    EXPECT_EQ(S->Params().Get(1), "sql_role_name=Q");
    // A parameter with no line yet gets one at the end.
    S->SetServiceParamBySPB(13, "I");
    EXPECT_EQ(S->Params().Get(2), "instance_name=I");
    // An empty value removes the line, taking the count from three to two, instead of leaving
    // "sql_role_name=" behind.
    S->SetServiceParamBySPB(12, "");
    EXPECT_EQ(S->Params().GetCount(), 2);
    EXPECT_EQ(S->ServiceParamBySPB(12), "");
}

TEST(JexServiceTest, EmbeddedAttachAndDetach) {
    auto S = Embedded();
    int Attached = 0;
    S->SetOnAttach([&](TObject*) { ++Attached; });
    S->SetActive(true);
    ASSERT_TRUE(S->Active());
    EXPECT_NE(S->Handle(), 0u);
    EXPECT_EQ(Attached, 1);
    // Setting Active again does nothing and fires no second event, whereas calling Attach on an
    // attached service raises, as checked below.
    S->SetActive(true);
    EXPECT_EQ(Attached, 1);
    EXPECT_FALSE(S->IsServiceRunning());
    EXPECT_NE(S->ClientLibrary(), "");

    // Settings that went into the attachment are locked while it lasts, the Params list included.
    EXPECT_THROW(S->SetPort("3051"), EJexError);
    EXPECT_THROW(S->SetServer("x"), EJexError);
    EXPECT_THROW(S->Params().Add("role=x"), EJexError);
    EXPECT_THROW(S->Attach(), EJexError);
    // Unlike the settings above, a new library name is accepted while attached but held back:
    // ClientLibrary goes on naming the loaded one until the detach, then shows "other.so".
    S->SetClientLibrary("other.so");
    EXPECT_NE(S->ClientLibrary(), "other.so");

    S->SetActive(false);
    EXPECT_FALSE(S->Active());
    EXPECT_EQ(S->ClientLibrary(), "other.so");
    EXPECT_THROW(S->IsServiceRunning(), EJexError);
    // Takes back the pending name, or the next attach would try to load "other.so".
    S->SetClientLibrary("");
    S->SetActive(true);
    EXPECT_TRUE(S->Active());
}

TEST(JexServiceTest, BadParamsLineFailsTheAttachUntilMended) {
    auto S = Embedded();
    // Adding the line raises nothing; Params are checked when the attach block is built.
    S->Params().Add("verbose=1");
    EXPECT_THROW(S->Attach(), EJexError);
    EXPECT_FALSE(S->Active());
    // The failed attach leaves the service inactive and its Params open to change, so the same
    // component can try again.
    S->Params().Clear();
    S->Attach();
    EXPECT_TRUE(S->Active());
}

TEST(JexServiceTest, SPXWithoutServerRaises) {
    auto S = Embedded();
    // Embedded sets no server, and an SPX name can't do without one.
    S->SetProtocol(TJexProtocol::SPX);
    try {
        S->Attach();
        FAIL();
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), SServerNameMissing);
    }
}

TEST(JexServiceTest, RefusedStartDetachesTheService) {
    auto S = Embedded();
    S->Attach();
    // Kept because the component gives up its handle when the start is refused, and the old value
    // is needed below.
    isc_svc_handle Old = S->Handle();
    // The engine knows no action 99, so the start itself fails, not the building of its block.
    S->Block = {99};
    EXPECT_THROW(S->ServiceStart(), EJexError);
    EXPECT_FALSE(S->Active());
    // The error number outlives the detach, so a caller can still read it from the inactive
    // service.
    EXPECT_NE(S->LastError(), 0);
    // The attachment went with the refusal: its handle is no longer valid.
    TGDS& GDS = *GDSList.GetGDS("");
    ISC_STATUS Status[20] = {};
    EXPECT_NE(GDS.isc_service_detach(Status, &Old), 0);

    S->Attach();
    EXPECT_TRUE(S->Active());
}

TEST(JexServiceTest, StartNeedsTheAttachment) {
    auto S = Embedded();
    // Block is still empty here, and reading it would raise std::out_of_range. Getting an
    // EJexError shows that the attachment is checked before the start options are built.
    EXPECT_THROW(S->ServiceStart(), EJexError);
    S->Attach();
    S->Block = {12};
    S->ServiceStart();
    EXPECT_TRUE(S->Active());
}

TEST(JexServiceTest, ErrorEventTurnsTheErrorIntoAnAbort) {
    auto S = Embedded();
    S->Attach();
    int Calls = 0;
    // The handler sees the error first. Clearing Fail replaces the EJexError with an EAbort, so
    // the caller is still interrupted, and LastError keeps the number.
    S->SetOnError([&](const EJexError& E, bool& Fail) {
        ++Calls;
        EXPECT_NE(E.ErrorNumber(), 0);
        Fail = false;
    });
    S->Block = {99};
    EXPECT_THROW(S->ServiceStart(), EAbort);
    EXPECT_EQ(Calls, 1);
    EXPECT_NE(S->LastError(), 0);
}

TEST(JexServiceTest, BufferSizeChangeReplacesTheBuffer) {
    auto S = Embedded();
    S->Attach();
    EXPECT_FALSE(S->IsServiceRunning());
    // The queries on either side make the service use its buffer before and after the change, on
    // one attachment.
    S->SetBufferSize(64000);
    EXPECT_EQ(S->BufferSize(), 64000);
    EXPECT_FALSE(S->IsServiceRunning());
    // A size of zero is refused before anything changes, so the 64000 stay in force.
    EXPECT_THROW(S->SetBufferSize(0), EJexError);
    EXPECT_EQ(S->BufferSize(), 64000);
}

TEST(JexServiceTest, StreamedActiveAttachesWhenLoaded) {
    auto S = Embedded();
    S->BeginLoading();
    // While loading, the value is merely remembered, since other streamed settings may still
    // follow. The attach has happened by the end of EndLoading.
    S->SetActive(true);
    EXPECT_FALSE(S->Active());
    S->EndReading();
    S->EndLoading();
    EXPECT_TRUE(S->Active());
}

TEST(JexServiceTest, LibraryGoingDetachesTheService) {
    auto S = Embedded();
    S->Attach();
    // What happens at exit, when the list of libraries empties before the components go.
    GDSList.Clear();
    EXPECT_FALSE(S->Active());
    // Attaching again loads the library anew, and the query below shows that the new handle works.
    S->Attach();
    EXPECT_TRUE(S->Active());
    EXPECT_FALSE(S->IsServiceRunning());
}

class JexServiceServerTest : public test::ServerTest {
protected:
    // Sets host, port and login but doesn't attach, so that a test can still change the settings,
    // which are locked once attached.
    TComponentPtr<TTestService> Remote(const String& User, const String& Password) const {
        auto S = MakeComponent<TTestService>();
        S->SetServer(Server.Host);
        S->SetPort(std::to_string(Server.Port));
        S->SetUsername(User);
        S->SetPassword(Password);
        return S;
    }
};

TEST_F(JexServiceServerTest, EverySettingFormAttaches) {
    const String Port = std::to_string(Server.Port);
    struct Form {
        String Server;
        String Port;
        TIPVersion IP;
    };
    // The same address written in different ways: the port in Server, in Port after a bare slash,
    // or in Port alone, by the plain name and by the IPv4 URL.
    const Form Forms[] = {
        {Server.Host, Port, ivIPBoth},          {Server.Host + "/" + Port, "", ivIPBoth},
        {Server.Host + "/", Port, ivIPBoth},    {Server.Host, Port, ivIPv4},
        {Server.Host + "/" + Port, "", ivIPv4},
    };
    for (const Form& F : Forms) {
        SCOPED_TRACE(F.Server);
        auto S = Remote(Server.User, Server.Password);
        S->SetServer(F.Server);
        S->SetPort(F.Port);
        S->SetIPVersion(F.IP);
        S->Attach();
        EXPECT_TRUE(S->Active());
        // Asks the server something over the new attachment, which proves more than the Active
        // flag does.
        EXPECT_FALSE(S->IsServiceRunning());
        S->Detach();
        EXPECT_FALSE(S->Active());
    }
}

TEST_F(JexServiceServerTest, WrongPasswordRaisesWithoutShowingIt) {
    // An unusual text, so that finding it in a message can't be a coincidence.
    const String Wrong = "Wr2uzTsacp5ukRxa";
    auto S = Remote(Server.User, Wrong);
    try {
        S->Attach();
        FAIL();
    } catch (const EJexError& E) {
        EXPECT_NE(E.ErrorNumber(), 0);
        EXPECT_EQ(E.Message().find(Wrong), String::npos);
        EXPECT_EQ(E.SQLErrorMsg().find(Wrong), String::npos);
    }
    EXPECT_FALSE(S->Active());
    // Changing just the password is enough: the refused attach leaves no state that blocks the
    // next one.
    S->SetPassword(Server.Password);
    S->Attach();
    EXPECT_TRUE(S->Active());
}

TEST_F(JexServiceServerTest, RefusedStartDetachesTheService) {
    auto S = Remote(Server.User, Server.Password);
    S->Attach();
    // As in the embedded case, the copied handle must be refused afterwards, this time by an
    // attachment to the server.
    isc_svc_handle Old = S->Handle();
    S->Block = {99};
    EXPECT_THROW(S->ServiceStart(), EJexError);
    EXPECT_FALSE(S->Active());
    TGDS& GDS = *GDSList.GetGDS("");
    ISC_STATUS Status[20] = {};
    EXPECT_NE(GDS.isc_service_detach(Status, &Old), 0);
}

} // namespace
} // namespace zemfa
