// ctest-labels: embedded
// The settings a connection pushes into its client-API connection, in order: the full
// push of a first connect, and each option setter's disconnect and push rule.
#include "components/Jex.h"

#include "clientapi/JexProps.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <functional>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// NewRecording is a plain function and cannot be handed a test's own list, so the list is reached
// through this pointer. It is null outside a running test, and then nothing is recorded.
std::vector<int32_t>* Pushed = nullptr;

// Records every property pushed into it, then behaves as the real one.
class TRecordingGDSConnection : public TGDSConnection {
public:
    bool SetProp(int32_t Prop, const Variant& Value) override {
        // Recorded before the call is passed on, so an id appears in the list even if the real
        // SetProp refuses it or raises.
        if (Pushed != nullptr) Pushed->push_back(Prop);
        return TGDSConnection::SetProp(Prop, Value);
    }
};

// The component keeps the address of this function as its connection class and calls it when it
// needs a client-API connection.
std::unique_ptr<TZrConnection> NewRecording() {
    return std::make_unique<TRecordingGDSConnection>();
}

class TRecordingConnection : public TJexConnection {
public:
    using TJexConnection::TJexConnection;
    // The only change against the real component: every client-API connection it makes is a
    // recording one, so the tests run the real push code.
    TZrConnectionClass GetIConnectionClass() const override { return &NewRecording; }
};

// The database is made once and shared by the tests of the suite, while the list and the component
// are new for each test.
class JexConnectionPushTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Db = new EmbeddedDatabase("push.fdb"); }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Pushed = &Ids;
        Connection = MakeComponent<TRecordingConnection>();
        Connection->SetDatabase(Db->Path());
        Connection->SetUsername("SYSDBA");
    }
    void TearDown() override {
        // The component goes first, while Pushed still points to a living list, so a push made
        // during its destruction has somewhere to go.
        Connection.reset();
        Pushed = nullptr;
    }

    static EmbeddedDatabase* Db;
    std::vector<int32_t> Ids;
    TComponentPtr<TRecordingConnection> Connection;
};

EmbeddedDatabase* JexConnectionPushTest::Db = nullptr;

TEST_F(JexConnectionPushTest, FirstConnectPushesEverySettingInTheFixedOrder) {
    Connection->Connect();
    ASSERT_TRUE(Connection->Connected());
    // The full push runs in five stages: 2 ids from the framework's base, 12 from the connection's
    // base, 6 for SSL, 4 connection settings and the dialect, 25 in all. A new setting has to be
    // entered at the place where its stage pushes it.
    const std::vector<int32_t> Expected = {pidUsername,
                                           pidPassword, // the framework's base
                                           pidPort,
                                           pidProtocol,
                                           pidIPVersion,
                                           pidDatabase,
                                           pidCharset,
                                           pidCharLength,
                                           pidUseUnicode,
                                           pidClientLibrary,
                                           pidTrustedAuthentication,
                                           pidNoDBTriggers,
                                           pidWireCompression,
                                           pidEnableJexTimeStampTZ, // the connection's base
                                           pidSSLEnabled,
                                           pidServerPublicFile,
                                           pidServerPublicPath,
                                           pidClientCertFile,
                                           pidClientPassPhraseFile,
                                           pidClientPassPhrase, // SSL, also when disabled
                                           pidRole,
                                           pidAutoCommit,
                                           pidEnableMemos,
                                           pidDefaultSortType, // connection settings
                                           pidSQLDialect};     // in DoConnect
    // Guards the range below, which would otherwise run past the end of a shorter list.
    ASSERT_GE(Ids.size(), Expected.size());
    // Compares only the leading part of the record, so pushes that follow the dialect do not fail
    // the test.
    EXPECT_EQ(std::vector<int32_t>(Ids.begin(), Ids.begin() + Expected.size()), Expected);
    // A second connect reuses the object: no full push again.
    Connection->Disconnect();
    // Drops the ids of the first connect and of the disconnect, so that the check below sees the
    // second connect alone.
    Ids.clear();
    Connection->Connect();
    // The dialect is pushed at every connect, unlike the rest.
    EXPECT_EQ(Ids, std::vector<int32_t>{pidSQLDialect});
}

// One setter call on a connected component. Disconnects tells whether the call must close the
// attachment, and Pushes is the exact list of ids it sends, empty when it sends none.
struct TSetterCase {
    const char* Name;
    std::function<void(TJexConnection&)> Apply;
    bool Disconnects;
    std::vector<int32_t> Pushes;
};

std::vector<TSetterCase> SetterCases() {
    using C = TJexConnection;
    // Three rules show up for an unchanged value. Protocol and IPVersion do nothing at all;
    // Charset, CharLength and UseUnicode push again but stay connected; a changed value of any of
    // these disconnects and pushes. SQLDialect disconnects without a push, since the next connect
    // sends the dialect anyway. The "same" rows depend on the values in force beforehand: TCP,
    // ivIPBoth, 0 and false as defaults, and UTF8 as set by the test.
    return {
        {"Protocol new",
         [](C& X) { X.Options().SetProtocol(TJexProtocol::Local); },
         true,
         {pidProtocol}},
        {"Protocol same", [](C& X) { X.Options().SetProtocol(TJexProtocol::TCP); }, false, {}},
        {"IPVersion new", [](C& X) { X.Options().SetIPVersion(ivIPv4); }, true, {pidIPVersion}},
        {"IPVersion same", [](C& X) { X.Options().SetIPVersion(ivIPBoth); }, false, {}},
        {"Charset same", [](C& X) { X.Options().SetCharset("UTF8"); }, false, {pidCharset}},
        {"Charset new", [](C& X) { X.Options().SetCharset("WIN1252"); }, true, {pidCharset}},
        {"CharLength same", [](C& X) { X.Options().SetCharLength(0); }, false, {pidCharLength}},
        {"CharLength new", [](C& X) { X.Options().SetCharLength(2); }, true, {pidCharLength}},
        {"Role", [](C& X) { X.Options().SetRole("R"); }, false, {pidRole}},
        {"UseUnicode new", [](C& X) { X.Options().SetUseUnicode(true); }, true, {pidUseUnicode}},
        {"UseUnicode same", [](C& X) { X.Options().SetUseUnicode(false); }, false, {pidUseUnicode}},
        {"EnableMemos", [](C& X) { X.Options().SetEnableMemos(true); }, false, {pidEnableMemos}},
        {"TrustedAuthentication",
         [](C& X) { X.Options().SetTrustedAuthentication(true); },
         true,
         {pidTrustedAuthentication}},
        {"NoDBTriggers", [](C& X) { X.Options().SetNoDBTriggers(true); }, true, {pidNoDBTriggers}},
        {"WireCompression",
         [](C& X) { X.Options().SetWireCompression(true); },
         true,
         {pidWireCompression}},
        {"EnableJexTimeStampTZ",
         [](C& X) { X.Options().SetEnableJexTimeStampTZ(false); },
         false,
         {pidEnableJexTimeStampTZ}},
        {"DefaultSortType",
         [](C& X) { X.Options().SetDefaultSortType(stCaseInsensitive); },
         false,
         {pidDefaultSortType}},
        {"SQLDialect new", [](C& X) { X.SetSQLDialect(1); }, true, {}},
        {"ClientLibrary new",
         [](C& X) { X.SetClientLibrary("libfbclient.so.2"); },
         true,
         {pidClientLibrary}},
        {"Port new", [](C& X) { X.SetPort("3051"); }, true, {pidPort}},
    };
}

TEST_F(JexConnectionPushTest, EachSetterDisconnectsAndPushesByItsRule) {
    for (const TSetterCase& Case : SetterCases()) {
        SCOPED_TRACE(Case.Name);
        // Each row gets its own component, because a row may leave it disconnected or with changed
        // settings. The fixture's component is never connected here and adds nothing to the list.
        auto C = MakeComponent<TRecordingConnection>();
        C->SetDatabase(Db->Path());
        C->SetUsername("SYSDBA");
        // Set before connecting, so that the row "Charset same" really repeats the current value.
        C->Options().SetCharset("UTF8");
        C->Connect();
        // Connecting has just recorded the full push; only what the setter sends may remain.
        Ids.clear();
        Case.Apply(*C);
        EXPECT_EQ(C->Connected(), !Case.Disconnects);
        EXPECT_EQ(Ids, Case.Pushes);
    }
}

TEST_F(JexConnectionPushTest, SSLSettersRaiseWhileConnectedAndPushOnlyChanges) {
    Connection->SSLOptions().SetServerPublicFile("a.pem"); // nothing to push into yet
    EXPECT_TRUE(Ids.empty());
    Connection->Connect();
    Ids.clear();
    // The refusal comes before the value is stored, so Enabled still reads false afterwards.
    EXPECT_THROW(Connection->SSLOptions().SetEnabled(true), EDatabaseError);
    EXPECT_FALSE(Connection->SSLOptions().Enabled());
    // The comparison with the old value comes before the check for an open connection, or this
    // call would raise like the one above.
    Connection->SSLOptions().SetServerPublicFile("a.pem"); // unchanged: nothing happens
    Connection->Disconnect();
    // The client-API object outlives the disconnect, so a changed value is pushed into it at once
    // instead of waiting for the next connect.
    Connection->SSLOptions().SetClientCertFile("c.pem");
    // The list was last cleared before the refused call, so this also shows that neither the
    // refusal, the unchanged value nor the disconnect pushed anything.
    EXPECT_EQ(Ids, std::vector<int32_t>{pidClientCertFile});
}

} // namespace
} // namespace zemfa
