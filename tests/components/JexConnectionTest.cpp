// ctest-labels: embedded
// The connection component's settings: database-name shapes and rewriting, login
// parameters, the connection string, the SSL pass phrase kept secret, the default
// connection, copying, and the character-set table with its map rules.
#include "components/Jex.h"

#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexDataTypeMap.h"
#include "clientapi/JexProps.h"
#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>

#include <unistd.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Creation has a second step that only MakeComponent and NewComponent run, so a public
// component cannot be made on the stack or deleted as its own type.
template <class... T>
constexpr bool MadeOnlyByFactories = ((!std::is_constructible_v<T, TComponent*> &&
                                       !std::is_destructible_v<T>)&&...);
static_assert(MadeOnlyByFactories<TJexConnection, TJexTransaction, TJexSQL, TJexQuery, TJexTable,
                                  TJexStoredProc, TJexMetaData, TJexUpdateSQL, TJexSQLMonitor,
                                  TJexDataSource, TJexEncryptor>);

struct TParts {
    String Server, Port, Path;
    TJexProtocol Protocol;
};

TParts Parts(const TJexConnection& C) {
    TParts P;
    C.GetConnectProps(P.Server, P.Port, P.Protocol, P.Path);
    return P;
}

// Made before the components' unit starts, so gone after it shut down: a connection it
// holds is destroyed once the list of connections no longer exists. It ends the process
// with 0 when that destruction left the list alone and no default connection behind.
struct TLateConnection {
    TComponentPtr<TJexConnection> Connection;
    ~TLateConnection() {
        if (!Connection) return;
        const bool ListGone = Connections() == nullptr;
        Connection.reset();
        _exit(ListGone && DefaultConnection() == nullptr ? 0 : 3);
    }
};
__attribute__((init_priority(101))) TLateConnection LateConnection;

TEST(JexConnectionNameTest, EachDatabaseShapeGivesTheAttachParts) {
    struct TCase {
        const char* Text;
        const char* Server;
        const char* Port;
        TJexProtocol Protocol;
        const char* Path;
    };
    const TCase Cases[] = {
        {"  /data/x.fdb  ", "sep", "3055", TJexProtocol::SPX, "/data/x.fdb"},
        {"host:/data/x.fdb", "host", "3050", TJexProtocol::TCP, "/data/x.fdb"},
        {"host/3051:/data/x.fdb", "host", "3051", TJexProtocol::TCP, "/data/x.fdb"},
        {"\\\\host\\data\\x.fdb", "host", "gds_db", TJexProtocol::NetBEUI, "data\\x.fdb"},
        {"inet://host:3052//data/x.fdb", "sep", "3055", TJexProtocol::SPX,
         "inet://host:3052//data/x.fdb"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        auto C = MakeComponent<TJexConnection>();
        C->SetServer("sep");
        C->SetPort("3055");
        C->Options().SetProtocol(TJexProtocol::SPX);
        C->SetDatabase(Case.Text);
        const TParts P = Parts(*C);
        EXPECT_EQ(P.Server, Case.Server);
        EXPECT_EQ(P.Port, Case.Port);
        EXPECT_EQ(P.Protocol, Case.Protocol);
        EXPECT_EQ(P.Path, Case.Path);
        EXPECT_EQ(C->Database(), Trim(Case.Text));
    }
}

TEST(JexConnectionNameTest, ServerPortAndProtocolRewriteATextWithAServerPart) {
    auto C = MakeComponent<TJexConnection>();
    C->SetDatabase("host:/data/x.fdb");
    EXPECT_EQ(C->Server(), "host");
    EXPECT_EQ(C->Port(), "3050");
    EXPECT_EQ(C->Options().Protocol(), TJexProtocol::TCP);
    C->SetPort("3051");
    EXPECT_EQ(C->Database(), "host/3051:/data/x.fdb");
    C->SetServer("other");
    EXPECT_EQ(C->Database(), "other/3051:/data/x.fdb");
    // Without a client-API object the protocol of the text stays in force.
    C->Options().SetProtocol(TJexProtocol::NetBEUI);
    EXPECT_EQ(C->Database(), "other/3051:/data/x.fdb");
    EXPECT_EQ(Parts(*C).Protocol, TJexProtocol::TCP);

    auto U = MakeComponent<TJexConnection>();
    U->SetDatabase("inet://host//data/x.fdb");
    U->SetPort("3051");
    EXPECT_EQ(U->Database(), "inet://host//data/x.fdb");
    EXPECT_EQ(U->Port(), "3051");
}

TEST(JexConnectionNameTest, LoginParametersRoundTripForEveryProtocol) {
    for (const char* Text : {"host:/d.fdb", "\\\\host\\d.fdb", "host@d.fdb", "/d.fdb"}) {
        for (int32_t Protocol = 0; Protocol < 4; ++Protocol) {
            SCOPED_TRACE(std::string(Text) + " " + std::to_string(Protocol));
            auto C = MakeComponent<TJexConnection>();
            C->Options().SetProtocol(static_cast<TJexProtocol>(Protocol));
            C->SetDatabase(Text);
            TStringList Lines;
            C->GetLoginParams(Lines);
            auto D = MakeComponent<TJexConnection>();
            D->SetLoginParams(Lines);
            EXPECT_EQ(D->Database(), C->Database());
            EXPECT_EQ(D->Options().Protocol(), C->Options().Protocol());
        }
    }
    auto C = MakeComponent<TJexConnection>();
    C->Options().SetProtocol(TJexProtocol::SPX);
    for (const char* Value : {"PROTOCOL=xyz", "PROTOCOL="}) {
        TStringList Lines;
        Lines.Add(Value);
        C->SetLoginParams(Lines);
        EXPECT_EQ(C->Options().Protocol(), TJexProtocol::SPX);
    }
    TStringList Lines;
    Lines.Add("PROTOCOL=local");
    C->SetLoginParams(Lines);
    EXPECT_EQ(C->Options().Protocol(), TJexProtocol::Local);
}

TEST(JexConnectionStringTest, KeywordsParseAndCompose) {
    auto C = MakeComponent<TJexConnection>();
    C->SetConnectString("User ID=SYSDBA; password=secret;Database=\"host/3051:/d;x.fdb\";"
                        "Charset=UTF8;SQL Dialect=1;Role='A ''R''';Wire Compression=True");
    EXPECT_EQ(C->Username(), "SYSDBA");
    EXPECT_EQ(C->Password(), "secret");
    EXPECT_EQ(C->Database(), "host/3051:/d;x.fdb");
    EXPECT_EQ(C->Port(), "3051");
    EXPECT_EQ(C->SQLDialect(), 1);
    EXPECT_EQ(C->Options().Role(), "A 'R'");
    EXPECT_TRUE(C->Options().WireCompression());
    const String Text = C->ConnectString();
    EXPECT_NE(Text.find("Database=\"host/3051:/d;x.fdb\""), String::npos) << Text;
    EXPECT_EQ(Text.find("secret"), String::npos) << "the password is never composed";
    auto D = MakeComponent<TJexConnection>();
    D->SetConnectString(Text);
    EXPECT_EQ(D->Database(), C->Database());
    EXPECT_EQ(D->Options().Role(), "A 'R'");

    EXPECT_THROW(C->SetConnectString("Nonsense=1"), EDatabaseError);
    EXPECT_THROW(C->SetConnectString("Charset=WIN1252;Database"), EDatabaseError);
    EXPECT_EQ(C->Options().Charset(), "UTF8") << "a bad text writes nothing";
}

// A password holding ';' written unquoted: the error names the keyword, never its value.
TEST(JexConnectionStringTest, AnErrorNeverShowsWhatFollowsASecretKeyword) {
    for (const char* Given :
         {"Password=Se;cr3t", "password=Se;cr3t=x", "Password=\"Se;cr3t", "Password='Se'cr3t",
          "Password=Se;=cr3t", "Password=Se;;cr3t;Role=R", "SSL Client Pass Phrase=Se;cr3t",
          // A whole Name=Value pair inside the value: nothing after the keyword is shown.
          "Password=Se;User ID=x;cr3t", "Password=Se;Role=x;cr3t=1", "Password=Se;Role=x;'cr3t",
          "Password=Se;Role=\"x\"cr3t", "Password=Se;SQL Dialect=cr3t"}) {
        SCOPED_TRACE(Given);
        auto C = MakeComponent<TJexConnection>();
        try {
            C->SetConnectString(Given);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& E) {
            EXPECT_EQ(String(E.what()).find("cr3t"), String::npos) << E.what();
            EXPECT_EQ(E.Message().find("cr3t"), String::npos) << E.Message();
            EXPECT_NE(E.Message().find("quote"), String::npos) << E.Message();
        }
        EXPECT_EQ(C->Password(), "");
        EXPECT_EQ(C->Options().Role(), "") << "a bad text writes nothing";
    }
    // Quoted, it is read whole; a wrong part after a setting that is not secret is shown.
    auto C = MakeComponent<TJexConnection>();
    C->SetConnectString("Password=\"Se;cr3t\";Role=R");
    EXPECT_EQ(C->Password(), "Se;cr3t");
    try {
        C->SetConnectString("Role=R;Bad");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "'Bad' in the connection string is not of the form Name=Value");
    }
}

// What a connection's text carries, as another connection reads it back.
String Settings(TJexConnection& C) {
    return C.ConnectString() + " | server " + C.Server() + " | port " + C.Port() + " | database " +
           C.Database() + " | protocol " + IntToStr(int32_t(C.Options().Protocol()));
}

// The text a connection composes is read back by another connection to the same settings;
// a value that no text can carry is refused when set, so that a composed text never drops it.
TEST(JexConnectionStringTest, ComposedTextReadsBackToTheSameSettings) {
    for (const char* Given :
         {"Database=@;Database=u", "Database=host/3051:/d.fdb", "Server=h;Port=3051;Database=x",
          "Database=h/3051:x;Database=y", "Database=h/3051:x;Port=3052", "Database=inet://h:3051/x",
          "Database=h:x;Server=g", "Port=3051;Database=x", "Database=xnet://x", "Database=\\\\h\\x",
          "Database=h/3051:x;Server=", "Database=@;Port=7", "Database=  ;Port=7",
          "Database=a=b;Role=\"R\"\"\"", "Database='d\x01b'", "Database=h:x;Protocol=2",
          "Database=h/3051:x;Protocol=2"}) {
        SCOPED_TRACE(Given);
        auto C = MakeComponent<TJexConnection>();
        try {
            C->SetConnectString(Given);
        } catch (const EDatabaseError&) {
            continue;
        }
        auto D = MakeComponent<TJexConnection>();
        D->SetConnectString(C->ConnectString());
        EXPECT_EQ(Settings(*D), Settings(*C));
    }
}

// Outer blanks are no part of a name; any other control character raises rather than
// being dropped, and the name stays as it was.
TEST(JexConnectionStringTest, AControlCharacterInTheDatabaseNameRaises) {
    auto C = MakeComponent<TJexConnection>();
    C->SetDatabase(" \t/data/a.fdb\r\n");
    EXPECT_EQ(C->Database(), "/data/a.fdb");
    for (const char* Name : {"/data/b\x01.fdb", "\x01/data/b.fdb", "/data/b.fdb\x1f",
                             "h/3051:/data/b\x7f.fdb", "/data/b\x0b"}) {
        SCOPED_TRACE(Name);
        EXPECT_THROW(C->SetDatabase(Name), EDatabaseError);
        EXPECT_THROW(C->SetConnectString(String("Database=\"") + Name + "\""), EDatabaseError);
        EXPECT_EQ(C->Database(), "/data/a.fdb");
    }
    try {
        C->SetDatabase("/data/b\x01.fdb");
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "Database name contains the control character #1");
    }
}

TEST(JexUnitStartUpTest, TheLibrarysFieldClassesAreRegisteredForStoredForms) {
    for (const char* Name : {"TJexArrayField", "TJexDbKeyField", "TJexTimeTZField",
                             "TJexTimeStampTZField", "TJexTimeTZExField", "TJexTimeStampTZExField"})
        EXPECT_TRUE(GetClass(Name)) << Name;
}

TEST(JexUnitShutdownTest, AConnectionDestroyedAfterShutdownLeavesTheListAlone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LateConnection.Connection = MakeComponent<TJexConnection>();
            EXPECT_EQ(DefaultConnection(), LateConnection.Connection.get());
            std::exit(1); // the holder's destructor ends the process first
        },
        ::testing::ExitedWithCode(0), "");
}

class JexConnectionDbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Db = new EmbeddedDatabase("conn.fdb"); }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    static TComponentPtr<TJexConnection> Open() { return test::EmbeddedConnection(Db->Path()); }
    static EmbeddedDatabase* Db;
};

EmbeddedDatabase* JexConnectionDbTest::Db = nullptr;

TEST_F(JexConnectionDbTest, ThePassPhraseStaysSecret) {
    auto C = Open();
    C->SetDatabase("localhost:" + Db->Path());
    C->SSLOptions().SetEnabled(true);
    C->SSLOptions().SetClientPassPhrase("Pa55-phrase");
    C->SetConnectString("SSL Server Public File=server.pem");
    C->SetPort("3051");
    C->SetServer("127.0.0.1");
    // The rewritten text carries neither the SSL text nor the phrase, and parses back to
    // the port that was set.
    EXPECT_EQ(C->Database(), "127.0.0.1/3051:" + Db->Path());
    EXPECT_EQ(Parts(*C).Port, "3051");
    TStringList Lines;
    C->GetLoginParams(Lines);
    EXPECT_EQ(Lines.Text().find("Pa55"), String::npos);
    EXPECT_EQ(C->ConnectString().find("Pa55"), String::npos);
    EXPECT_NE(C->ConnectString().find("SSL Server Public File=server.pem"), String::npos);
    // A text that already holds an SSL part never hands it over as the port.
    C->SetDatabase("host/3052?ssl=true?clientPassPhrase=x??:/d.fdb");
    EXPECT_EQ(Parts(*C).Port, "3052");
    EXPECT_EQ(Parts(*C).Server, "host");
}

// With LoginPrompt, OnLogin stands in for the dialog: it sees the login settings and
// what it leaves in them is connected with.
TEST_F(JexConnectionDbTest, OnLoginReplacesTheLoginDialog) {
    for (const bool Prompt : {true, false}) {
        SCOPED_TRACE(Prompt);
        auto C = Open();
        C->SetDatabase(Db->Path() + ".missing");
        C->SetLoginPrompt(Prompt);
        String Seen;
        C->OnLogin = [&](TCustomKyConnection*, TStrings& Params) {
            Seen = Params.Values("DATABASE");
            Params.SetValues("DATABASE", Db->Path());
        };
        if (!Prompt) {
            EXPECT_THROW(C->Connect(), EJexError);
            EXPECT_EQ(Seen, "");
            continue;
        }
        C->Connect();
        EXPECT_EQ(Seen, Db->Path() + ".missing");
        EXPECT_EQ(C->Database(), Db->Path());
        EXPECT_TRUE(C->Connected());
    }
}

// What this library cannot do is refused by name, and the object stays as it was.
TEST(JexRefusedFeaturesTest, EachRefusalNamesTheFeatureAndChangesNothing) {
    auto C = MakeComponent<TJexConnection>();
    auto M = MakeComponent<TJexSQLMonitor>();
    const std::pair<const char*, std::function<void()>> Cases[] = {
        {"LocalFailover", [&] { C->Options().SetLocalFailover(true); }},
        {"OnConnectionLost",
         [&] { C->SetOnConnectionLost([](TObject*, TComponent*, int32_t, int32_t&) {}); }},
        {"moHandled", [&] { M->SetOptions(M->Options() | MonitorOption(moHandled)); }},
    };
    const TKyMonitorOptions Options = M->Options();
    for (const auto& [Name, Refused] : Cases) {
        SCOPED_TRACE(Name);
        try {
            Refused();
            ADD_FAILURE() << "accepted";
        } catch (const ENotSupportedException& E) {
            EXPECT_EQ(E.Message(), String(Name) + " is not supported by this library");
        }
    }
    EXPECT_FALSE(C->Options().LocalFailover());
    EXPECT_EQ(M->Options(), Options);
    // Switching them off is always accepted.
    C->Options().SetLocalFailover(false);
    C->SetOnConnectionLost(nullptr);
}

TEST_F(JexConnectionDbTest, SSLSettingsFromTheConnectionStringReachTheClientConnection) {
    auto C = Open();
    C->Connect();
    // Connected: stored without a check, pushed for the next attach.
    C->SetConnectString("SSL Server Public File=s.pem;SSL Client Pass Phrase=p");
    EXPECT_TRUE(C->Connected());
    EXPECT_EQ(C->GetIConnection()->SSLOptions().ServerPublicFile(), "s.pem");
    EXPECT_EQ(C->GetIConnection()->SSLOptions().ClientPassPhrase(), "p");
    EXPECT_EQ(C->SSLOptions().ClientPassPhrase(), "p");
}

TEST_F(JexConnectionDbTest, LiveSettingsAreReadBackFromTheClientConnection) {
    auto C = Open();
    C->Options().SetCharset("UTF8");
    C->Connect();
    EXPECT_EQ(C->SQLDialect(), 3);
    EXPECT_EQ(C->Options().Charset(), "UTF8");
    EXPECT_NE(C->ClientLibrary(), "");
    C->Options().SetRole("NOBODY"); // applies from the next attach
    EXPECT_TRUE(C->Connected());
    C->Params().Add("isc_dpb_num_buffers=100");
    EXPECT_TRUE(C->ParamsChanged());
    C->Disconnect();
    C->Connect();
    EXPECT_FALSE(C->ParamsChanged());
}

TEST_F(JexConnectionDbTest, AssignCopiesInTheFixedOrder) {
    auto Source = Open();
    Source->SetDatabase("host/3057:/d.fdb");
    Source->SetPort("3058");
    Source->Options().SetEnableMemos(true);
    auto Target = Open();
    Target->Assign(*Source);
    EXPECT_EQ(Target->Database(), "host/3058:/d.fdb");
    EXPECT_EQ(Target->Port(), "3058");
    EXPECT_FALSE(Target->Options().EnableMemos()) << "options copy leaves EnableMemos";
    auto Connected = Open();
    Connected->Connect();
    Source->SSLOptions().SetClientCertFile("c.pem");
    Connected->SSLOptions().Assign(Source->SSLOptions());
    EXPECT_EQ(Connected->SSLOptions().ClientCertFile(), "c.pem");
}

TEST_F(JexConnectionDbTest, TheDefaultConnectionIsTheFirstMadeOnTheMainThread) {
    ASSERT_EQ(DefaultConnection(), nullptr);
    TComponentPtr<TJexConnection> Worker;
    std::thread([&] { Worker = Open(); }).join();
    EXPECT_EQ(DefaultConnection(), nullptr);
    auto First = Open();
    auto Second = Open();
    EXPECT_EQ(DefaultConnection(), First.get());
    EXPECT_EQ(Connections()->Count(), 3);
    // A command without a connection uses the default one.
    auto SQL = MakeComponent<TJexSQL>();
    SQL->SetText("SELECT 1 FROM RDB$DATABASE");
    SQL->Execute();
    EXPECT_TRUE(First->Connected());
    EXPECT_EQ(SQL->GetTransaction(), First->DefaultTransaction());
    // So does a transaction without connections.
    auto Unbound = MakeComponent<TJexTransaction>();
    EXPECT_EQ(Unbound->UsedConnection(), First.get());
    Unbound->StartTransaction();
    EXPECT_TRUE(Unbound->Active());
    Unbound->Rollback();
    SetUseDefConnection(false);
    EXPECT_EQ(Unbound->UsedConnection(), nullptr);
    EXPECT_THROW(Unbound->StartTransaction(), EDatabaseError);
    auto Lone = MakeComponent<TJexSQL>();
    Lone->SetText("SELECT 1 FROM RDB$DATABASE");
    EXPECT_THROW(Lone->Execute(), EDatabaseError);
    SetUseDefConnection(true);
    Unbound.reset();
    SQL.reset();
    // Destroyed on the main thread: the oldest left takes over.
    First.reset();
    EXPECT_EQ(DefaultConnection(), Worker.get());
    // Destroyed on another thread: no default until one is made on the main thread.
    std::thread([&] { Worker.reset(); }).join();
    EXPECT_EQ(DefaultConnection(), nullptr);
    auto Third = Open();
    EXPECT_EQ(DefaultConnection(), Third.get());
    Third.reset();
    EXPECT_EQ(DefaultConnection(), Second.get());
    Second.reset();
    EXPECT_EQ(DefaultConnection(), nullptr);
    EXPECT_EQ(Connections()->Count(), 0);
}

class TRecordingRules : public TKyMapRulesTarget {
public:
    void Clear() override { Rules.clear(); }
    void SetIgnoreInvalidRules(bool Value) override { Ignore = Value; }
    void AddRule(const String& FieldName, int32_t DBType, int32_t, int32_t, int32_t, int32_t,
                 int32_t CharsetID, uint16_t DataType, int32_t, int32_t, bool,
                 const String&) override {
        Rules.push_back(FieldName + ":" + std::to_string(DBType) + ":" + std::to_string(CharsetID) +
                        ":" + std::to_string(DataType));
    }
    std::vector<String> Rules;
    bool Ignore = false;
};

TEST_F(JexConnectionDbTest, CharsetTableGrowsWithTheServersSetsAndResolvesRuleNames) {
    EXPECT_GE(KnownCharsetCount(), 48);
    auto C = Open();
    TStringList Names;
    GetCharsetList(C.get(), &Names); // not connected: only the table
    EXPECT_EQ(Names[0], "NONE");
    EXPECT_EQ(Names[47], "WIN1258");
    C->Connect();
    GetCharsetList(C.get(), &Names);
    EXPECT_GT(Names.Count(), 48);         // Firebird 3 declares more (GBK, TIS620 ...)
    EXPECT_EQ(Names.IndexOf("UTF8"), 38); // the standard names first, in table order
    int32_t Id = 0;
    ASSERT_TRUE(FindKnownCharset("tis620", Id));
    EXPECT_EQ(Id, 66);

    C->DataTypeMap().SetIgnoreInvalidRules(true);
    C->DataTypeMap().AddCharsetRule(37, "win1251", ftWideString, false);
    C->DataTypeMap().AddCharsetRule(14, 4, ftString, false);
    C->DataTypeMap().AddCharsetRule(37, "NO_SUCH_SET", ftString, false);
    TRecordingRules Target;
    try {
        C->DataTypeMap().WriteTo(Target);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_NE(E.Message().find("NO_SUCH_SET"), String::npos) << E.Message();
    }
    EXPECT_TRUE(Target.Ignore);
    EXPECT_EQ(Target.Rules, (std::vector<String>{":37:52:3", ":14:4:1"}));
    EXPECT_EQ(C->DataTypeMap().Items(0)->CharsetID(), 52) << "resolved once, kept";
    C->Disconnect();
}

TEST_F(JexConnectionDbTest, MapRulesReachTheRecordSetsOfTheConnection) {
    auto C = Open();
    C->DataTypeMap().AddDBTypeRule(dbtInteger, ftString, false, "");
    C->Connect();
    TGDSTransaction Transaction;
    Transaction.AddConnection(C->GetIConnection());
    Transaction.StartTransaction();
    TGDSRecordSet Rs;
    Rs.SetConnection(C->GetIConnection());
    Rs.SetTransaction(&Transaction);
    Rs.SetSQL("SELECT CAST(42 AS INTEGER) FROM RDB$DATABASE");
    Rs.Open();
    EXPECT_EQ(Rs.Fields()[0].GetDataType(), dtString);
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    EXPECT_EQ(Rs.GetFieldValue(Rs.Fields()[0], Rs.GetCurrentRecord()).AsString(), "42");
    Rs.Close();
    Transaction.Rollback();
}

TEST_F(JexConnectionDbTest, RuleLookUpsAndTableExtensionMayRunOnTwoThreads) {
    std::atomic<bool> Stop{false};
    std::thread Reader([&] {
        int32_t Id = 0;
        while (!Stop.load())
            ASSERT_TRUE(FindKnownCharset("UTF8", Id));
    });
    for (int32_t I = 0; I < 3; ++I) {
        // Another name of the same file: a new pair, so the server is read again.
        const String Link = Db->Dir().Path() + "/link" + std::to_string(I) + ".fdb";
        ASSERT_EQ(::symlink(Db->Path().c_str(), Link.c_str()), 0);
        auto C = Open();
        C->SetDatabase(Link);
        C->Connect();
        C->InitializeCharsets();
    }
    Stop.store(true);
    Reader.join();
}

} // namespace
} // namespace zemfa
