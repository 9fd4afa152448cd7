// ctest-labels: embedded
#include "clientapi/JexClasses.h"

#include "support/EmbeddedDatabase.h"
#include "support/RawClient.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// The error number expected when the database file cannot be opened.
constexpr int32_t isc_io_error = 335544344;

// Server, password and character set stay unset; a test that needs them sets them before Connect.
std::unique_ptr<TGDSConnection> NewConnection(const String& Database) {
    auto Connection = std::make_unique<TGDSConnection>();
    Connection->SetUsername("SYSDBA");
    Connection->SetDatabase(Database);
    return Connection;
}

// A database of SQL dialect 1, made the way only the raw client can.
class Dialect1Database {
public:
    Dialect1Database() : FPath(FDir.File("dialect1.fdb")) {
        ISC_STATUS_ARRAY Status{};
        isc_db_handle Db = 0;
        isc_tr_handle Tr = 0;
        const std::string Sql = "CREATE DATABASE '" + FPath + "' USER 'SYSDBA'";
        // The argument 1 after the statement text is the dialect, and it is what makes this a
        // dialect 1 database. Db and Tr start at zero because the statement itself creates the
        // attachment, whose handle comes back in Db.
        test::ClientApi::Get().ExecuteImmediate(Status, &Db, &Tr, 0, Sql.c_str(), 1, nullptr);
        test::CheckStatus(Status, "create dialect 1 database");
        // The creating attachment is closed at once, so that the test attaches by itself and the
        // destructor can drop the file.
        test::ClientApi::Get().DetachDatabase(Status, &Db);
        test::CheckStatus(Status, "detach");
    }
    // An exception leaving a destructor would end the whole test program, so a failed drop is
    // reported as a test failure instead.
    ~Dialect1Database() {
        try {
            test::DropDatabase(FPath, {});
        } catch (const std::exception& E) {
            ADD_FAILURE() << E.what();
        }
    }
    const std::string& Path() const { return FPath; }

private:
    // Must stay ahead of FPath: members are initialised in order of declaration and FPath is built
    // from FDir. It is also destroyed last.
    test::TempDir FDir;
    std::string FPath;
};

class GDSConnectionTest : public ::testing::Test {
protected:
    // One database serves the whole suite, since creating one for each test would be slow. Tests
    // therefore see what earlier ones left, such as advanced transaction counters, and must not
    // rely on a fresh state.
    static void SetUpTestSuite() { Db = new EmbeddedDatabase("connection.fdb"); }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    static EmbeddedDatabase* Db;
};

EmbeddedDatabase* GDSConnectionTest::Db = nullptr;

// Disconnect without an attachment does nothing, and a second Connect must keep the handle it has;
// a new one would leak the first attachment. After a real disconnect the same object can attach
// again.
TEST_F(GDSConnectionTest, ConnectAndDisconnectAreIdempotent) {
    auto C = NewConnection(Db->Path());
    C->Disconnect();
    C->Connect("");
    ASSERT_TRUE(C->GetConnected());
    const isc_db_handle Handle = C->GetDatabaseHandle();
    EXPECT_NE(Handle, 0u);
    C->Connect("");
    EXPECT_EQ(C->GetDatabaseHandle(), Handle);
    C->Disconnect();
    EXPECT_FALSE(C->GetConnected());
    EXPECT_EQ(C->GetDatabaseHandle(), 0u);
    C->Disconnect();
    C->Connect("");
    EXPECT_TRUE(C->GetConnected());
}

TEST_F(GDSConnectionTest, VersionsAndDialect) {
    auto C = NewConnection(Db->Path());
    C->Connect("");
    EXPECT_TRUE(C->IsFBServer());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the build number open.
    EXPECT_EQ(C->GetServerVersion().rfind("3.0.", 0), 0u) << C->GetServerVersion();
    EXPECT_EQ(C->GetMajorServerVersion(), 3);
    EXPECT_EQ(C->GetMinorServerVersion(), 0);
    EXPECT_NE(C->GetServerVersionFull().find("Firebird 3.0"), String::npos);
    EXPECT_TRUE(C->IsClientFB3());
    EXPECT_EQ(C->GetClientVersion().rfind("3.", 0), 0u);
    EXPECT_FALSE(C->IsFB4Server());
    // The full limit, as no character set is chosen here; StatePropsWhileConnected sees a quarter
    // of it through the property under UTF8.
    EXPECT_EQ(C->GetMaxSQLLength(), 262144);
    EXPECT_EQ(C->GetDBSQLDialect(), 3);
    EXPECT_EQ(C->GetSQLDialect(), 3);
    EXPECT_FALSE(C->GetDatabaseReadOnly());
    C->Disconnect();
    // Cached server facts are flushed with the attachment.
    EXPECT_EQ(C->GetDBSQLDialect(), 3);
}

// The dialect in use is the lower of the client's and the database's. A client at its default of 3
// drops to 1 on a dialect 1 database, and a client set to 1 stays at 1 on a dialect 3 database,
// while GetDBSQLDialect keeps reporting the database's own value.
TEST_F(GDSConnectionTest, Dialect1DatabaseLowersTheClientDialect) {
    Dialect1Database D1;
    auto C = NewConnection(D1.Path());
    C->Connect("");
    EXPECT_EQ(C->GetDBSQLDialect(), 1);
    EXPECT_EQ(C->GetSQLDialect(), 1);
    // Detach before D1 is destroyed, because its destructor drops the database and an open
    // attachment would prevent that.
    C->Disconnect();

    auto Low = NewConnection(Db->Path());
    Low->SetSQLDialect(1);
    Low->Connect("");
    EXPECT_EQ(Low->GetDBSQLDialect(), 3);
    EXPECT_EQ(Low->GetSQLDialect(), 1);
}

TEST_F(GDSConnectionTest, BadPathRaisesAndLeavesTheConnectionUsable) {
    // The directory is missing as well as the file, so the open cannot succeed.
    auto C = NewConnection(Db->Dir().File("missing/nothing.fdb"));
    try {
        C->Connect("");
        // FAIL returns from the test and throws nothing, so the catch below does not swallow it.
        FAIL() << "no error";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.ErrorNumber(), isc_io_error);
        EXPECT_NE(E.Message().find("nothing.fdb"), String::npos);
        // The connection remembers the same code that the exception carries.
        EXPECT_EQ(C->GetLastError(), E.ErrorCode());
    }
    EXPECT_FALSE(C->GetConnected());
    EXPECT_EQ(C->GetDatabaseHandle(), 0u);
    // The same object is pointed at a good path, which shows that the failed attach left nothing
    // that blocks a later one.
    C->SetDatabase(Db->Path());
    C->Connect("");
    EXPECT_TRUE(C->GetConnected());
}

// Failover handling that turns the attach error into its own exception.
class FailOverConnection : public TGDSConnection {
public:
    // Connect reports its failure through this method and normally ends in an EJexError. Here the
    // override throws another type and never returns, so any cleanup placed after the call would
    // be skipped.
    void JexError(ISC_STATUS* /*Vector*/, bool /*UseFlag*/, TObject* /*Component*/) override {
        throw EFailOver("reconnect");
    }
};

TEST_F(GDSConnectionTest, FailedAttachStaysDetachedWhateverFailoverDoes) {
    FailOverConnection C;
    C.SetDatabase(Db->Dir().File("missing.fdb"));
    // EFailOver arriving here proves that the override ran; the two checks below then show that
    // the state was clean all the same.
    EXPECT_THROW(C.Connect(""), EFailOver);
    EXPECT_FALSE(C.GetConnected());
    EXPECT_EQ(C.GetDatabaseHandle(), 0u);
}

TEST_F(GDSConnectionTest, Utf8FilenameLineIsAddedOnce) {
    auto C = NewConnection(Db->Path());
    // Each Connect wants the utf8_filename line in the list. Three rounds and a count of one show
    // that it is added only when absent.
    for (int I = 0; I < 3; ++I) {
        C->Connect("");
        C->Disconnect();
    }
    EXPECT_EQ(C->GetParams().Count(), 1);
    EXPECT_EQ(C->GetParams().Strings(0), "utf8_filename");
    // An empty value keeps the connection's own line.
    C->SetDatabaseParams("");
    EXPECT_EQ(C->GetDatabaseParams(), "utf8_filename");
}

TEST_F(GDSConnectionTest, BadParameterLineFailsConnectUntilMended) {
    auto C = NewConnection(Db->Path());
    // The semicolon separates lines, so this value becomes two; the second has a name that Connect
    // does not know.
    C->SetDatabaseParams("num_buffers=100;pagesize=8192");
    EXPECT_EQ(C->GetParams().Count(), 2);
    try {
        C->Connect("");
        FAIL() << "no error";
    } catch (const EJexError& E) {
        EXPECT_NE(E.Message().find("pagesize"), String::npos);
    }
    EXPECT_FALSE(C->GetConnected());
    EXPECT_EQ(C->GetDatabaseHandle(), 0u);
    // The flag must survive a failed attach, otherwise the next Connect could reuse a parameter
    // block that does not match the lines.
    EXPECT_TRUE(C->GetParamsChanged());
    C->SetDatabaseParams("num_buffers=100");
    C->Connect("");
    EXPECT_TRUE(C->GetConnected());
    EXPECT_FALSE(C->GetParamsChanged());
    // Lines cannot change under an attachment.
    EXPECT_THROW(C->GetParams().Add("sweep"), EJexError);
    // Setting the lines while connected detaches first.
    C->SetDatabaseParams("num_buffers=100");
    EXPECT_FALSE(C->GetConnected());
}

// A line that would reach the server changed, or not at all, stops the attach.
TEST_F(GDSConnectionTest, JunkParameterLinesFailConnectNamingTheLine) {
    // These are a value that is too large, a line without a name, a name without its value, a
    // negative number and bare separators. 100 buffers are accepted in the test above, but 300 cut
    // to a single byte would become 44.
    for (const char* Line : {"num_buffers=300", "=x", "num_buffers", "sweep_interval=-5", ";;;"}) {
        SCOPED_TRACE(Line);
        auto C = NewConnection(Db->Path());
        // Added directly because SetDatabaseParams splits at semicolons and would take ";;;"
        // apart.
        C->GetParams().Add(Line);
        try {
            C->Connect("");
            // ADD_FAILURE lets the remaining lines run, where FAIL would leave the test at the
            // first one.
            ADD_FAILURE() << "connected";
        } catch (const EJexError& E) {
            EXPECT_EQ(E.Message(), String("Invalid database parameter line \"") + Line + "\"");
        }
        EXPECT_FALSE(C->GetConnected());
        EXPECT_EQ(C->GetDatabaseHandle(), 0u);
    }
}

TEST_F(GDSConnectionTest, CharacterSetOfTheAttachment) {
    auto C = NewConnection(Db->Path());
    C->SetCharset("UTF8");
    C->Connect("");
    // The id is the server's number for the set, and the length is the most bytes one character
    // takes: 4 for UTF8, 1 for WIN1252.
    EXPECT_EQ(C->GetCharsetId(), 4);
    EXPECT_EQ(C->GetCharLength(), 4);
    C->Disconnect();
    C->SetCharset("WIN1252");
    C->Connect("");
    EXPECT_EQ(C->GetCharsetId(), 53);
    EXPECT_EQ(C->GetCharLength(), 1);
    C->Disconnect();
    // An explicit width survives a connect.
    C->SetCharLength(2);
    C->Connect("");
    // The set is still WIN1252, whose own width is 1, so a 2 here can come only from the explicit
    // setting.
    EXPECT_EQ(C->GetCharLength(), 2);
}

TEST_F(GDSConnectionTest, DatabaseInformation) {
    auto C = NewConnection(Db->Path());
    C->Connect("");
    // The reference is kept across the disconnect below; the object belongs to the connection and
    // stays valid while the connection lives.
    TGDSDatabaseInfo& Info = C->DatabaseInfo();
    EXPECT_EQ(Info.PageSize(), 8192);
    EXPECT_EQ(Info.ODSMajorVersion(), 12);
    EXPECT_GT(Info.AttachmentID(), 0);
    // 1 on a fresh database; earlier tests of the suite move it on.
    EXPECT_GE(Info.InfoOldestTransaction(), 1);
    EXPECT_EQ(Info.DBSQLDialect(), 3);
    EXPECT_FALSE(Info.ReadOnly());
    EXPECT_FALSE(Info.GetIsRemoteConnect());
    EXPECT_NE(Info.GetDBFileName().find("connection.fdb"), String::npos);
    EXPECT_GE(Info.GetUserNames().IndexOf("SYSDBA"), 0);
    EXPECT_EQ(Info.GetMajorServerVersion(), 3);
    // Repeated calls hand back the same list object, so a caller must copy the lines it wants to
    // keep past the next call.
    TStringList& Counts = Info.InsertCount();
    EXPECT_EQ(&Info.InsertCount(), &Counts);
    EXPECT_TRUE(C->CheckIsValid());
    C->Disconnect();
    // Bound but detached: the server call fails and the connection is invalid.
    EXPECT_THROW(Info.PageSize(), EJexError);
    EXPECT_FALSE(C->CheckIsValid());
}

TEST_F(GDSConnectionTest, AdoptedHandleIsNotDetached) {
    auto Owner = NewConnection(Db->Path());
    Owner->Connect("");
    {
        TGDSConnection Guest;
        // Guest borrows the handle without owning the attachment, which is what
        // GetNativeConnection being false records. Its Disconnect forgets the handle but must not
        // detach, or Owner's next call would fail.
        Guest.SetDatabaseHandle(Owner->GetDatabaseHandle());
        EXPECT_TRUE(Guest.GetConnected());
        EXPECT_FALSE(Guest.GetNativeConnection());
        EXPECT_EQ(Guest.DatabaseInfo().PageSize(), 8192);
        Guest.Disconnect();
        EXPECT_EQ(Guest.GetDatabaseHandle(), 0u);
    }
    EXPECT_EQ(Owner->DatabaseInfo().PageSize(), 8192);
    // No database name is needed, since the attachment comes ready-made from Owner.
    auto Copy = NewConnection("");
    Copy->AssignConnect(Owner.get());
    EXPECT_TRUE(Copy->GetConnected());
    EXPECT_EQ(Copy->GetDatabaseHandle(), Owner->GetDatabaseHandle());
    // Assigning null gives the borrowed handle back, again without touching the attachment of
    // Owner.
    Copy->AssignConnect(nullptr);
    EXPECT_FALSE(Copy->GetConnected());
    Owner->Disconnect();
    EXPECT_EQ(Owner->GetDatabaseHandle(), 0u);
}

TEST_F(GDSConnectionTest, AdoptingWhileConnectedIsRefused) {
    auto C = NewConnection(Db->Path());
    C->Connect("");
    // The number is not a real handle. The refusal has to come before the current handle is
    // replaced, or the open attachment would be lost.
    EXPECT_THROW(C->SetDatabaseHandle(12345), EJexError);
    EXPECT_TRUE(C->GetConnected());
}

TEST_F(GDSConnectionTest, SSLThatCannotBeCarriedIsRefusedBeforeAttaching) {
    auto C = NewConnection(Db->Path());
    // The SSL options travel inside the database name of a TCP connection. A plain local path has
    // no place for them, so Connect must refuse instead of attaching without SSL.
    C->SSLOptions().SetEnabled(true);
    C->SSLOptions().SetClientPassPhrase("very-secret-phrase");
    try {
        C->Connect("");
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_NE(E.Message().find("SSL"), String::npos);
        EXPECT_EQ(E.Message().find("very-secret-phrase"), String::npos);
    }
    EXPECT_FALSE(C->GetConnected());
    EXPECT_EQ(C->GetDatabaseHandle(), 0u);
    // The phrase must not be left behind in the stored database name either.
    EXPECT_EQ(C->GetDatabase().find("very-secret-phrase"), String::npos);
}

TEST_F(GDSConnectionTest, SSLPassPhraseNeverReachesErrorTexts) {
    // A TCP form that carries SSL; the Firebird 3 client takes the SSL text for
    // part of the host name and quotes it in its error.
    auto C = NewConnection("/nowhere/x.fdb");
    C->SetServer("127.0.0.1");
    C->SSLOptions().SetEnabled(true);
    C->SSLOptions().SetClientPassPhrase("very-secret-phrase");
    try {
        C->Connect("");
        FAIL() << "no error";
    } catch (const EJexError& E) {
        // The masked form shows that the text with the options did reach the error and was covered
        // there, not that it was simply absent.
        EXPECT_NE(E.Message().find("clientPassPhrase=***"), String::npos) << E.Message();
        EXPECT_EQ(E.Message().find("very-secret-phrase"), String::npos);
        // SQLErrorMsg is a separate text of the same exception and needs the masking as well.
        EXPECT_EQ(E.SQLErrorMsg().find("very-secret-phrase"), String::npos);
    }
    EXPECT_EQ(C->GetDatabaseHandle(), 0u);
}

TEST_F(GDSConnectionTest, CreateObject) {
    auto C = NewConnection(Db->Path());
    C->Connect("");
    // The new object starts out null and takes over the connection's current handle, so the
    // connection has to be attached first.
    const auto Array = C->CreateObject(37, nullptr);
    ASSERT_NE(Array, nullptr);
    EXPECT_TRUE(Array->GetIsNull());
    EXPECT_EQ(Array->GetDbHandle(), C->GetDatabaseHandle());
    try {
        // A code that CreateObject does not support raises an error and does not return a null
        // pointer.
        C->CreateObject(12, nullptr);
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Invalid object type");
    }
}

TEST_F(GDSConnectionTest, CharLengthOfCharacterSets) {
    auto C = NewConnection(Db->Path());
    C->Connect("");
    // This overload takes a character set id and a column name, unlike the one without arguments,
    // which gives the connection's own width. Ids 4 and 53 give the same 4 and 1 that
    // CharacterSetOfTheAttachment sees for UTF8 and WIN1252.
    EXPECT_EQ(C->GetCharLength(3, "NAME"), 3);
    EXPECT_EQ(C->GetCharLength(3, "RDB$RELATION_NAME"), 3); // major version 3
    EXPECT_EQ(C->GetCharLength(4, ""), 4);
    EXPECT_EQ(C->GetCharLength(44, ""), 2);
    EXPECT_EQ(C->GetCharLength(53, ""), 1);
}

TEST_F(GDSConnectionTest, PropsThatMarkTheParameterBlock) {
    auto C = NewConnection(Db->Path());
    C->Connect("");
    // A successful attach clears the changed flag, so one round gives a known starting point.
    C->Disconnect();
    ASSERT_FALSE(C->GetParamsChanged());
    struct Case {
        int32_t Prop;
        Variant Value;
        bool Marks;
    };
    // The first four rows set a value that is already in force and must leave the flag alone. The
    // wire compression row marks the block even with false. A wrong false in this table would mean
    // that a changed setting never reaches the next attach.
    const Case Cases[] = {{pidUsername, Variant("SYSDBA"), false},
                          {pidSQLDialect, Variant(3), false},
                          {pidRole, Variant(""), false},
                          {pidNoDBTriggers, Variant(false), false},
                          {pidWireCompression, Variant(false), true},
                          {pidPassword, Variant("x"), true},
                          {pidRole, Variant("R1"), true},
                          {pidUseUnicode, Variant(false), true},
                          {pidTrustedAuthentication, Variant(true), true},
                          {pidSQLDialect, Variant(1), true},
                          {pidClientLibrary, Variant("libfbclient.so.2"), true}};
    for (const auto& K : Cases) {
        SCOPED_TRACE(K.Prop);
        C->Connect("");
        C->Disconnect();
        // Undoes what an earlier row may have set. The reset can mark the block itself, so another
        // connect and disconnect follow to clear the flag before the row is measured.
        C->SetProp(pidTrustedAuthentication, Variant(false));
        C->SetProp(pidPassword, Variant(""));
        C->SetProp(pidRole, Variant(""));
        C->SetProp(pidSQLDialect, Variant(3));
        C->SetProp(pidClientLibrary, Variant(""));
        C->Connect("");
        C->Disconnect();
        ASSERT_FALSE(C->GetParamsChanged());
        EXPECT_TRUE(C->SetProp(K.Prop, K.Value));
        EXPECT_EQ(C->GetParamsChanged(), K.Marks);
    }
}

TEST_F(GDSConnectionTest, StatePropsWhileConnected) {
    auto C = NewConnection(Db->Path());
    C->SetProp(pidCharset, Variant("UTF8"));
    C->Connect("");
    Variant V;
    EXPECT_TRUE(C->GetProp(pidMaxSQLLength, V));
    // The limit is counted in characters here: 262144 bytes at 4 bytes each under UTF8 give 65536.
    EXPECT_EQ(V.AsInteger(), 262144 / 4);
    EXPECT_TRUE(C->GetProp(pidDatabaseReadOnly, V));
    EXPECT_FALSE(V.AsBoolean());
    EXPECT_TRUE(C->GetProp(pidDBSQLDialect, V));
    EXPECT_EQ(V.AsInteger(), 3);
    // Setting the same character set changes nothing.
    EXPECT_TRUE(C->SetProp(pidCharset, Variant("UTF8")));
    EXPECT_EQ(C->GetCharsetId(), 4);
}

// The raw block carries the password in clear: it stays inside the connection.
template <typename T>
concept ExposesDPB = requires(const T& C) {
    // Access is checked as part of the requirement, so a GetDPB that is not public makes the
    // concept false and does not stop the compiler. That works only because T is a template
    // parameter.
    C.GetDPB();
};
// Making GetDPB public breaks the build here, before any test runs.
static_assert(!ExposesDPB<TGDSConnection>);

TEST_F(GDSConnectionTest, DialectChangeReachesTheNextAttach) {
    auto C = NewConnection(Db->Path());
    C->Connect("");
    C->Disconnect();
    ASSERT_FALSE(C->GetParamsChanged());
    C->SetSQLDialect(1);
    EXPECT_TRUE(C->GetParamsChanged());
    // The marked block is built again on this attach, which is how the new dialect takes effect
    // and why the flag is clear afterwards.
    C->Connect("");
    EXPECT_EQ(C->GetSQLDialect(), 1);
    EXPECT_FALSE(C->GetParamsChanged());
}

TEST_F(GDSConnectionTest, DialectsOtherThanOneToThreeAreRefused) {
    auto C = NewConnection(Db->Path());
    // The values lie on both sides of the range, with the extremes of the type. 259 matters most:
    // cut to one byte it would be 3 and pass for a valid dialect.
    for (const int32_t Dialect : {0, 4, 256, 259, -1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(Dialect);
        // The setter and the generic property must apply the same check.
        for (const bool ThroughProp : {false, true}) {
            try {
                if (ThroughProp)
                    C->SetProp(pidSQLDialect, Variant(Dialect));
                else
                    C->SetSQLDialect(Dialect);
                ADD_FAILURE() << "no error";
            } catch (const EJexError& E) {
                EXPECT_NE(E.Message().find("dialect " + std::to_string(Dialect)), String::npos)
                    << E.Message();
            }
            // A refused value leaves the earlier one in place.
            EXPECT_EQ(C->GetSQLDialect(), 3);
        }
    }
    // A dialect line of the parameter block is held to the same values.
    C->SetDatabaseParams("sql_dialect=259");
    // The line is accepted when it is stored and refused only here, when the block is built.
    EXPECT_THROW(C->Connect(""), EJexError);
    EXPECT_FALSE(C->GetConnected());
    C->SetDatabaseParams("sql_dialect=3");
    // The line says 3 and the property says 2; the connection reports 2 after the attach.
    C->SetSQLDialect(2);
    C->Connect("");
    EXPECT_EQ(C->GetSQLDialect(), 2);
}

TEST_F(GDSConnectionTest, NulBytesInTheDatabaseNameAreRefused) {
    // Built by count, because a string made from the literal "\0" would be empty.
    const String Nul(1, '\0');
    // The NUL sits after the path, before it, inside the server name and at the end of a URL. Cut
    // at the NUL, the first name would quietly open the real database and hide the rest.
    const struct {
        String Server;
        String Database;
    } Cases[] = {{"", Db->Path() + Nul + "ignored"},
                 {"", Nul + Db->Path()},
                 {"127.0.0.1" + Nul + "x", Db->Path()},
                 {"", "inet://127.0.0.1/" + Db->Path() + Nul}};
    for (const auto& K : Cases) {
        auto C = NewConnection(K.Database);
        C->SetServer(K.Server);
        try {
            C->Connect("");
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_NE(E.Message().find("NUL"), String::npos) << E.Message();
        }
        EXPECT_FALSE(C->GetConnected());
        EXPECT_EQ(C->GetDatabaseHandle(), 0u);
    }
    // The same path without a NUL attaches, so the refusals above are due to that byte alone.
    auto C = NewConnection(Db->Path());
    C->Connect("");
    EXPECT_TRUE(C->GetConnected());
}

TEST_F(GDSConnectionTest, PortsThatAreNoPortNumbersAreNamed) {
    // A port can come from SetPort or follow a slash in the server name. In the last two rows the
    // Port value is valid, yet the error must name the one after the slash, which takes
    // precedence. 65536 is one above the highest port number.
    const struct {
        String Server;
        String Port;
        String Named;
    } Cases[] = {{"127.0.0.1", "abc", "abc"},
                 {"127.0.0.1", "70000", "70000"},
                 {"127.0.0.1", "-1", "-1"},
                 {"127.0.0.1", "30 51", "30 51"},
                 {"127.0.0.1/x3051", "3050", "x3051"},
                 {"127.0.0.1/65536", "3050", "65536"}};
    for (const auto& K : Cases) {
        SCOPED_TRACE(K.Server + " " + K.Port);
        auto C = NewConnection(Db->Path());
        C->SetServer(K.Server);
        C->SetPort(K.Port);
        try {
            C->Connect("");
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_NE(E.Message().find("port \"" + K.Named + "\""), String::npos) << E.Message();
        }
        EXPECT_FALSE(C->GetConnected());
    }
}

TEST_F(GDSConnectionTest, PassPhraseWithoutSSLDoesNotStopTheErrorPath) {
    auto C = NewConnection(Db->Dir().File("missing.fdb"));
    // SSL stays off, so the phrase is not part of the database name. Hiding it must not disturb
    // the report, and the plain open error has to come through.
    C->SSLOptions().SetClientPassPhrase("unused-phrase");
    try {
        C->Connect("");
        FAIL() << "no error";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.ErrorNumber(), isc_io_error);
    }
    EXPECT_FALSE(C->GetConnected());
}

} // namespace
} // namespace zemfa
