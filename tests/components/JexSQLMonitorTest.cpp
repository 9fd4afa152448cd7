// ctest-labels: embedded
// The SQL monitor on the embedded engine: what each operation of the components
// reports, in order, to OnSQL, the statement list and the monitoring application (over
// UDP, decoded by a listener), and that no secret shows in any of it.
#include "components/Jex.h"

#include "rtl/DateUtils.h"
#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"
#include "support/MonitorReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::SQLLine;

// The complement of zero sets each bit of the mask, so no operation is filtered out by its kind.
// The ordered expectations below count lines and would fail if a flag were missing here.
constexpr TKyTraceFlags AllFlags = ~TKyTraceFlags{0};
// Set as the password of each connection in SetUp and then searched for in what the monitor shows.
// It must stay unlike any table name, path or message, or a search would hit by chance.
constexpr const char* ConnectionSecret = "Conn-Pw-4711";

// The database lives as long as the suite, while the connection, command, query and monitor are
// made anew for each test. Tests that loop over cases call SetUp and TearDown themselves to get
// the same fresh state for each case, and then renew Lines and, where they read the events,
// Recorder.
class JexSQLMonitorTest : public ::testing::Test {
protected:
    // Runs once, before the first test. The column default 7, the bounds 1:2 and 0:2 and the
    // sequence G_D are repeated in the expected texts of later tests, so a change here must be
    // made there too.
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("monitor.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Db->Execute("CREATE TABLE A (V INTEGER[1:2, 0:2])");
        Db->Execute("CREATE TABLE D (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER DEFAULT 7)");
        Db->Execute("CREATE SEQUENCE G_D");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    // Emptying T lets tests insert fixed keys such as 1, 5, 7 and 8 without a primary key clash. D
    // is not emptied here; the test that uses it does so itself. No monitor is made, so each test
    // chooses what happens before monitoring begins.
    void SetUp() override {
        Db->Execute("DELETE FROM T");
        Connection = test::EmbeddedConnection(Db->Path());
        // The embedded engine does not check it; the monitor must not show it.
        Connection->SetPassword(ConnectionSecret);
        SQL = MakeComponent<TJexSQL>();
        SQL->SetConnection(Connection.get());
        Query = test::QueryOn(*Connection);
    }
    // The monitor goes first, so that closing the query, command and connection adds no lines. The
    // connection goes last because the query and the command refer to it. Running this twice is
    // harmless, as resetting an empty pointer does nothing.
    void TearDown() override {
        Monitor.reset();
        Query.reset();
        SQL.reset();
        Connection.reset();
    }
    // Whatever runs before this call leaves no line, so callers connect first when the connect is
    // not part of what they expect. The Recorder takes the place of the UDP transport and keeps
    // the events in memory.
    void StartMonitor() {
        Monitor = test::MakeRecordingMonitor(Lines);
        Monitor->SetTraceFlags(AllFlags);
        Monitor->SetTransport(Recorder);
    }
    // The lines, the events, the datagrams sent and the statement list: all a user sees.
    std::string EverythingShown() const {
        std::string All = test::AllTexts(Lines, Recorder->Events);
        for (const TKyMonitorEvent& E : Recorder->Events) {
            // The encoded bytes are searched as well as the texts, so a secret held in a field
            // that AllTexts does not gather would still be found.
            const TBytes Bytes = EncodeMonitorEvent(E);
            All.append(Bytes.begin(), Bytes.end());
        }
        // The statement list is kept by the monitor itself, apart from Lines and the Recorder, so
        // it has to be added separately.
        for (const TKyMonitorStatement& S : Monitor->Statements())
            All += S.Text + "\n";
        return All;
    }
    // {C}, {T}, {S} and {DB} in Text become the handles and the database path.
    String Expand(String Text) const {
        // The handles are read at the time of the call, so the components must be the same ones
        // that made the reports. The path stands last, so that its text is not searched for the
        // other keys.
        const std::pair<String, String> Names[] = {
            {"{C}", TCustomKySQLMonitor::GetObjectHandle(Connection.get())},
            {"{T}", TCustomKySQLMonitor::GetObjectHandle(Connection->DefaultTransaction())},
            {"{S}", TCustomKySQLMonitor::GetObjectHandle(SQL.get())},
            {"{Q}", TCustomKySQLMonitor::GetObjectHandle(Query.get())},
            {"{DB}", Db->Path()}};
        // Each search starts again from the beginning until the key is gone, which handles
        // repeated keys. It ends on condition that a value does not contain its own key.
        for (const auto& [Key, Value] : Names)
            for (size_t P = Text.find(Key); P != String::npos; P = Text.find(Key))
                Text.replace(P, Key.size(), Value);
        return Text;
    }
    // Parameters and connect settings follow the first newline, so this leaves the operation, its
    // statement and the handle. Without a newline, find gives npos and the whole text is returned.
    static String FirstLine(const String& Text) { return Text.substr(0, Text.find('\n')); }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexSQL> SQL;
    TComponentPtr<TJexQuery> Query;
    TComponentPtr<TJexSQLMonitor> Monitor;
    // The recording monitor holds on to this vector and appends to it as calls are reported, so a
    // looping test has to clear it between cases.
    std::vector<SQLLine> Lines;
    // Shared with the monitor once StartMonitor has run. A looping test replaces it after
    // TearDown, so that the events of one case are not counted in the next.
    std::shared_ptr<test::RecordingTransport> Recorder =
        std::make_shared<test::RecordingTransport>();
};

EmbeddedDatabase* JexSQLMonitorTest::Db = nullptr;

// One row of the table in the next test: what to run, and the lines it must produce. Run gets the
// components as arguments because they are made anew for each case, after the table is built.
struct TOperationCase {
    const char* Name;
    // When set, the connection is opened before the monitor starts, so no Connect line belongs in
    // Expected.
    bool ConnectFirst;
    std::function<void(TJexConnection&, TJexSQL&)> Run;
    // Flag and first line of each OnSQL text, in order; a text ending in "..." is a
    // prefix, as is an error's.
    std::vector<std::pair<TKyTraceFlag, const char*>> Expected;
    // The catalog queries a dataset makes to learn its table are left out.
    bool SkipCatalogQueries = false;
};

// Each case is checked twice: the OnSQL lines against Expected one by one, and the transport's
// events as pairs around each call. The two are tied by their count, so a line without its events,
// or the reverse, fails the case.
TEST_F(JexSQLMonitorTest, EachOperationReportsItsEventsInOrder) {
    const TOperationCase Cases[] = {
        {"connect",
         false,
         [](TJexConnection& C, TJexSQL&) { C.Connect(); },
         {{tfConnect, "Connect: SYSDBA@{DB}{C}"}}},
        {"disconnect",
         true,
         [](TJexConnection& C, TJexSQL&) { C.Disconnect(); },
         {{tfConnect, "Disconnect: SYSDBA@{DB}{C}"}}},
        {"insert with parameters, auto-commit",
         true,
         [](TJexConnection&, TJexSQL& S) {
             // The parameters come from the text, so it is set before ParamByName. Execute starts
             // the transaction and prepares the statement by itself, and auto-commit ends it,
             // which gives four lines for one call.
             S.SetText("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
             S.ParamByName("ID")->SetAsInteger(1);
             S.ParamByName("NAME")->SetAsString("abc");
             S.SetAutoCommit(true);
             S.Execute();
         },
         {{tfTransact, "Start{T}"},
          {tfQPrepare, "Prepare: INSERT INTO T (ID, NAME) VALUES (:ID, :NAME){S}"},
          {tfQExecute, "Execute: INSERT INTO T (ID, NAME) VALUES (:ID, :NAME){S}"},
          {tfTransact, "Commit{T}"}}},
        {"explicit transaction: retaining forms and rollback",
         true,
         [](TJexConnection& C, TJexSQL& S) {
             TJexTransaction* T = C.DefaultTransaction();
             T->StartTransaction();
             S.SetText("DELETE FROM T");
             S.Execute();
             // The retaining forms leave the transaction open, so the final Rollback still has
             // something to end and no second Start line is expected.
             T->CommitRetaining();
             T->RollbackRetaining();
             T->Rollback();
         },
         {{tfTransact, "Start{T}"},
          {tfQPrepare, "Prepare: DELETE FROM T{S}"},
          {tfQExecute, "Execute: DELETE FROM T{S}"},
          {tfTransact, "Commit retaining{T}"},
          {tfTransact, "Rollback retaining{T}"},
          {tfTransact, "Rollback{T}"}}},
        {"a dataset opened with a parameter and a row posted",
         true,
         [this](TJexConnection&, TJexSQL&) {
             Query->SetText("SELECT ID, NAME FROM T WHERE ID > :LOW");
             Query->ParamByName("LOW")->SetAsInteger(0);
             Query->Open();
             Query->Append();
             Query->FieldByName("ID")->SetAsInteger(5);
             Query->FieldByName("NAME")->SetAsString("five");
             // The post runs its INSERT through an internal command whose handle is not known
             // here. That is why these two expected texts break off after the class name and are
             // compared as prefixes.
             Query->Post();
         },
         {{tfTransact, "Start{T}"},
          {tfQPrepare, "Prepare: SELECT ID, NAME FROM T WHERE ID > :LOW{Q}"},
          {tfQExecute, "Execute: SELECT ID, NAME FROM T WHERE ID > :LOW{Q}"},
          {tfQPrepare, "Prepare: INSERT INTO T (ID, NAME) VALUES (:ID, :NAME) [TJexSQL..."},
          {tfQExecute, "Execute: INSERT INTO T (ID, NAME) VALUES (:ID, :NAME) [TJexSQL..."},
          {tfTransact, "Commit retaining{T}"}},
         true},
        {"a failing statement",
         true,
         [](TJexConnection& C, TJexSQL& S) {
             S.SetText("INSERT INTO NO_SUCH_TABLE VALUES (1)");
             // The table is unknown when the statement is prepared, so the error follows the
             // Prepare line and there is no Execute line.
             EXPECT_THROW(S.Execute(), EDatabaseError);
             // Ends the transaction that the failed statement left open, and gives the last
             // expected line.
             C.DefaultTransaction()->Rollback();
         },
         {{tfTransact, "Start{T}"},
          {tfQPrepare, "Prepare: INSERT INTO NO_SUCH_TABLE VALUES (1){S}"},
          {tfError, "Error: "},
          {tfTransact, "Rollback{T}"}}},
    };
    for (const TOperationCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The framework has already run SetUp once for the test; this call replaces those
        // components before the first case and makes new ones for each later case, since TearDown
        // has released them.
        SetUp();
        if (Case.ConnectFirst) Connection->Connect();
        StartMonitor();
        Case.Run(*Connection, *SQL);
        if (Case.SkipCatalogQueries) {
            const auto IsCatalog = [](const String& Text) {
                return Text.find("RDB$") != String::npos;
            };
            // Both stores are filtered by the same rule. If just one were, the event count would
            // no longer be twice the number of calls.
            std::erase_if(Lines, [&](const SQLLine& L) { return IsCatalog(L.Text); });
            std::erase_if(Recorder->Events,
                          [&](const TKyMonitorEvent& E) { return IsCatalog(E.Text); });
        }
        // An assertion that stops the test, because the loop uses the index of a line to read
        // Expected.
        ASSERT_EQ(Lines.size(), Case.Expected.size());
        for (size_t I = 0; I < Lines.size(); ++I) {
            EXPECT_EQ(Lines[I].Flag, Case.Expected[I].first) << I;
            String Want = Expand(Case.Expected[I].second);
            // An error's text continues with the server's words, so just its start is compared.
            // For the others the three dots mark a prefix and are cut off: "[TJexSQL..." is
            // compared as "[TJexSQL".
            const bool Prefix = Case.Expected[I].first == tfError || Want.ends_with("...");
            if (Want.ends_with("...")) Want.resize(Want.size() - 3);
            // Searching backwards from position 0 can match at the very start or not at all, so
            // the result is 0 exactly when the text begins with Want.
            if (Prefix)
                EXPECT_EQ(Lines[I].Text.rfind(Want, 0), 0u) << Lines[I].Text;
            else
                EXPECT_EQ(FirstLine(Lines[I].Text), Want);
        }
        // The monitoring application gets a before- and an after-event of each call,
        // paired by their id, the after-event with its duration.
        const std::vector<TKyMonitorEvent>& Events = Recorder->Events;
        // An error is a line of its own but not a call of its own: it belongs to the call that
        // failed. The failing statement has four lines, of which three are calls, and so six
        // events.
        const auto Calls = static_cast<size_t>(
            std::count_if(Case.Expected.begin(), Case.Expected.end(),
                          [](const auto& Line) { return Line.first != tfError; }));
        ASSERT_EQ(Events.size(), 2 * Calls);
        for (const TKyMonitorEvent& E : Events) {
            EXPECT_EQ(E.Caption, "Zemfa");
            // The search starts from the after-events; a before-event is looked at when its
            // partner is checked.
            if (E.Before) continue;
            // Partners are found by their id and not by position, so the check does not depend on
            // the two being neighbours.
            const auto Pair = std::find_if(Events.begin(), Events.end(), [&](const auto& B) {
                return B.Before && B.MessageID == E.MessageID;
            });
            ASSERT_NE(Pair, Events.end());
            EXPECT_EQ(Pair->Kind, E.Kind);
            EXPECT_EQ(Pair->Text, E.Text);
            // Zero is allowed, as a call can be shorter than the clock can measure.
            EXPECT_GE(E.Elapsed, 0);
        }
        EXPECT_EQ(test::AllTexts(Lines, Events).find(ConnectionSecret), String::npos);
        // Releases this case's monitor before the lines and the recorder are renewed, so nothing
        // can be added to them in between.
        TearDown();
        Lines.clear();
        Recorder = std::make_shared<test::RecordingTransport>();
    }
}

// The statement is really executed for the parameter texts. The connect settings are checked with
// a report made by hand, which needs no server that accepts them.
TEST_F(JexSQLMonitorTest, ParametersAndConnectSettingsAreShownWithSecretsMasked) {
    Connection->Connect();
    StartMonitor();
    SQL->SetText("UPDATE T SET NAME = :NAME WHERE ID = :ID OR NAME = :PASSWORD");
    // The two escaped bytes are one letter in UTF-8, so the value has six bytes but five
    // characters. The expected VARCHAR[5] shows that the length counts characters.
    SQL->ParamByName("NAME")->SetAsString("h\xC3\xA9llo");
    // A null carries no type of its own, so the type is set explicitly, and it is marked as bound
    // although no value was given. It must then appear as ID(INTEGER)=<NULL>.
    SQL->ParamByName("ID")->Clear();
    SQL->ParamByName("ID")->SetDataType(ftInteger);
    SQL->ParamByName("ID")->SetBound(true);
    // This value is compared with the same column as :NAME, but the parameter is called PASSWORD
    // and is to be masked. Its type and length still show: the text has 14 characters, hence
    // VARCHAR[14]=***.
    SQL->ParamByName("PASSWORD")->SetAsString("Param-Secret-9");
    SQL->Execute();
    const auto Execute = std::find_if(Lines.begin(), Lines.end(),
                                      [](const SQLLine& L) { return L.Flag == tfQExecute; });
    ASSERT_NE(Execute, Lines.end());
    // The text from the first newline on holds one line per parameter, in the order they occur in
    // the statement. Comparing it whole also shows that nothing follows the last one.
    EXPECT_EQ(
        Execute->Text.substr(Execute->Text.find('\n')),
        "\n:NAME(VARCHAR[5])='h\xC3\xA9llo'\n:ID(INTEGER)=<NULL>\n:PASSWORD(VARCHAR[14])=***");
    Connection->Disconnect();
    // Set after the disconnect and not followed by a connect, so these options are read just for
    // the report below.
    Connection->SSLOptions().SetEnabled(true);
    Connection->SSLOptions().SetClientPassPhrase("SSL-Phrase-55");
    TKyMonitorReport R;
    R.Obj = Connection.get();
    R.Kind = mekConnect;
    R.Flag = tfConnect;
    R.Text = "Connect";
    uint32_t Id = 0;
    // Reports the connect directly, without making one. The line it adds is the last in Lines,
    // which is where the settings are looked for.
    Monitor->Report(R, Id, true);
    const String Text = Lines.back().Text;
    // The newline after the mask shows that no part of the password is left behind it.
    EXPECT_NE(Text.find("\nPASSWORD=***\n"), String::npos) << Text;
    EXPECT_NE(Text.find("\nSSL Client Pass Phrase=***"), String::npos) << Text;
    const String All = test::AllTexts(Lines, Recorder->Events);
    for (const char* Secret : {ConnectionSecret, "Param-Secret-9", "SSL-Phrase-55"})
        EXPECT_EQ(All.find(Secret), String::npos) << Secret;
    // The statement list holds the before-events, completed by their outcome.
    const std::vector<TKyMonitorStatement> List = Monitor->Statements();
    ASSERT_FALSE(List.empty());
    // The connection was opened before the monitor started, so the first statement in the list is
    // the start of the transaction.
    EXPECT_EQ(List.front().Text.rfind("Start", 0), 0u);
    EXPECT_GE(List.front().Elapsed, 0);
    EXPECT_FALSE(List.front().Failed);
}

// The passwords here are words or letters that occur in the server's message. Replacing the
// password wherever it is found would garble that message, so the line must equal the exception's
// text exactly.
TEST_F(JexSQLMonitorTest, AFailedConnectIsReportedInTheServersWordsWhateverThePassword) {
    StartMonitor();
    // No database exists under this path, so each attempt fails and the same connection can be
    // used for the next password.
    Connection->SetDatabase(Db->Path() + ".missing");
    // Words of the server's refusal: the error line shows it as the exception has it.
    for (const char* Password : {"e", "open", "file"}) {
        SCOPED_TRACE(Password);
        Lines.clear();
        Connection->SetPassword(Password);
        String Message;
        try {
            Connection->Connect();
            ADD_FAILURE() << "connected to a missing file";
        } catch (const std::exception& E) {
            Message = E.what();
        }
        // Shows that "open" does occur in the message, so leaving that password's word unmasked is
        // really put to the test.
        EXPECT_NE(Message.find("open"), String::npos) << Message;
        ASSERT_FALSE(Lines.empty());
        EXPECT_EQ(Lines.back().Flag, tfError);
        // The line is the message framed by "Error: " and the handle of the connection, while the
        // event below carries the bare message.
        EXPECT_EQ(Lines.back().Text, "Error: " + Message + Expand("{C}"));
        EXPECT_EQ(Recorder->Events.back().ErrorText, Message);
    }
}

// Doubles each single quote, so that a text can stand inside an SQL literal one level deeper:
// 'SYSDBA' becomes ''SYSDBA''. Text without quotes comes back unchanged.
String Doubled(const String& Text) {
    String Result;
    for (const char C : Text)
        Result += C == '\'' ? String("''") : String(1, C);
    return Result;
}

TEST_F(JexSQLMonitorTest, PasswordLiteralsOfEveryStatementFormAreMaskedInEveryMessage) {
    // Each statement fails when its inner statement is prepared (the trailing word is
    // not SQL), so that nothing reaches the security database.
    const String External = " ON EXTERNAL '" + Db->Path() + "' AS USER 'SYSDBA' PASSWORD ";
    // Password is the part searched for. For a hexadecimal literal it is the digits as written.
    // Where the password contains a quote it stops before it, because the number of quotes depends
    // on the nesting: one quote is written as two in the literal itself, as four when that is
    // nested once, and as eight when nested twice.
    const struct {
        String SQL;
        const char* Password;
    } Cases[] = {
        {"ALTER USER ZEMFA_NOBODY PASSWORD 'Pw-Plain-1' BOGUS", "Pw-Plain-1"},
        {"ALTER USER ZEMFA_NOBODY PASSWORD x'50d8250dd2aac2f1' BOGUS", "50d8250dd2aac2f1"},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT "
         "'alter user zemfa_nobody password ''Pw-Nested''''3'' bogus'; END",
         "Pw-Nested"},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT "
         "'alter user zemfa_nobody password x''50772d4865782d34'' bogus'; END",
         "50772d4865782d34"},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT "
         "q'{alter user zemfa_nobody password q'[Pw-Q-5]' bogus}'; END",
         "Pw-Q-5"},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT "
         "''alter user zemfa_nobody password ''''Pw-Deep-6'''' bogus''; END'; END",
         "Pw-Deep-6"},
        // The server quotes the statement it ran in the error of an external one.
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT "
         "'alter user zemfa_nobody password ''Pw-Quoted-7'' bogus'" +
             External + "'Pw-External-8'; END",
         "Pw-Quoted-7"},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'select 1 from rdb$database bogus'" + External +
             "_UTF8 'Pw-External-9'; END",
         "Pw-External-9"},
        // Quoted back at two levels: the external block, and the statement it ran.
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'EXECUTE STATEMENT ''alter user zemfa_nobody "
         "password ''''Pw-Deep''''''''10'''' bogus'''" +
             External + "'Pw-External-8'; END",
         "Pw-Deep"},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT "
         "''alter user zemfa_nobody password ''''Pw-Deep-11'''' bogus''" +
             Doubled(External) + "''Pw-External-8''; END'" + External + "'Pw-External-8'; END",
         "Pw-Deep-11"},
    };
    // Connecting before the monitor starts keeps the connect settings, which have masked entries
    // of their own, out of the texts searched below.
    Connection->Connect();
    StartMonitor();
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.SQL);
        Lines.clear();
        // All three stores are emptied for each case, since EverythingShown joins them. A mask or
        // an error left from the case before would satisfy the checks for this one.
        Recorder->Events.clear();
        Monitor->ClearStatements();
        // With the check off, nothing in the text is taken for a parameter and the statement goes
        // to the server as written.
        SQL->SetParamCheck(false);
        SQL->SetText(Case.SQL);
        String Message;
        try {
            SQL->Execute();
            ADD_FAILURE() << "the statement ran";
        } catch (const EJexError& E) {
            // The exception offers its text in three places, and each may quote the statement, so
            // they are joined and searched together.
            Message = String(E.what()) + "\n" + E.Message() + "\n" + E.SQLErrorMsg();
        } catch (const std::exception& E) {
            Message = E.what();
        }
        // The exception that reaches the caller must be masked too, not just what the monitor
        // shows.
        EXPECT_EQ(Message.find(Case.Password), std::string::npos) << Message;
        EXPECT_EQ(Message.find("Pw-External-8"), std::string::npos) << Message;
        // A failed statement can leave its transaction open. Rolling it back lets the next case
        // start its own.
        if (Connection->InTransaction()) Connection->Rollback();
        const std::string All = EverythingShown();
        // A mask and an error must be present. Without these two checks, the searches for the
        // secret would also pass if the monitor had shown nothing.
        EXPECT_NE(All.find("'***'"), std::string::npos) << All;
        EXPECT_NE(All.find("Error: "), std::string::npos) << All;
        EXPECT_EQ(All.find(Case.Password), std::string::npos) << All;
        EXPECT_EQ(All.find("Pw-External-8"), std::string::npos) << All;
        // The server's quote of the inner statement stays, its literal masked.
        if (Message.find("Statement : alter") != String::npos) {
            // Checked just when the server quoted the inner statement. The words on both sides of
            // the mask must survive, so masking the whole statement would fail here.
            EXPECT_NE(All.find("Statement : alter user zemfa_nobody password '***' bogus"),
                      std::string::npos)
                << All;
        }
    }
}

// A password unquoted, quoted as a name or in typographic quotes, concatenated, one held
// in a parameter or a block variable, and statements with control bytes: the caller gets
// the server's error, and no secret shows in it or in any message of the monitor.
TEST_F(JexSQLMonitorTest, EveryFormOfAPasswordIsMaskedAndTheServersErrorStays) {
    using namespace std::string_literals;
    // Ends right after PASSWORD, so each case adds its own form of the password: a literal, a
    // parameter, a variable or a concatenation.
    const String External = " ON EXTERNAL '" + Db->Path() + "' AS USER 'SYSDBA' PASSWORD ";
    // This inner statement holds no password, so in the cases that use it the secret comes from
    // the clause, a parameter or a variable.
    const String Bogus = "'select 1 from rdb$database bogus'";
    // Two spellings matter. The text with a zero byte has the suffix s, which keeps its full
    // length; a plain literal would end at that byte. BRIEN stands in a literal of its own because
    // B is a hexadecimal digit and would otherwise be read as part of the escape before it.
    const struct {
        String SQL;
        const char* Password;
        // Given to the parameter PW when set.
        const char* Param;
    } Cases[] = {
        {"ALTER USER ZEMFA_NOBODY PASSWORD \"Pw-Name-12\" BOGUS", "Pw-Name-12", nullptr},
        {"ALTER USER ZEMFA_NOBODY PASSWORD \xE2\x80\x9CPw-Curly-12\xE2\x80\x9D BOGUS",
         "Pw-Curly-12", nullptr},
        {"EXECUTE BLOCK (PW VARCHAR(30) = :PW) AS BEGIN EXECUTE STATEMENT " + Bogus + External +
             ":PW; END",
         "Pw-Param-13", "Pw-Param-13"},
        {"EXECUTE BLOCK (P VARCHAR(30) = :PW) AS BEGIN EXECUTE STATEMENT " + Bogus + External +
             "P; END",
         "Pw-Input-13", "Pw-Input-13"},
        {"EXECUTE BLOCK (N INT = ?, P VARCHAR(30) = ?) AS BEGIN EXECUTE STATEMENT " + Bogus +
             External + "P; END",
         "Pw-Unnamed-13", "Pw-Unnamed-13"},
        {"EXECUTE BLOCK (P VARCHAR(30) = :PW) AS DECLARE VARIABLE V VARCHAR(30); BEGIN V = P; "
         "EXECUTE STATEMENT " +
             Bogus + External + ":V; END",
         "Pw-Variable-13", "Pw-Variable-13"},
        {"ALTER USER ZEMFA_NOBODY PASSWORD 'Pw-Ctl-14'\x01 BOGUS", "Pw-Ctl-14", nullptr},
        {"ALTER USER ZEMFA_NOBODY PASSWORD\x0b'Pw-Ctl-14' BOGUS", "Pw-Ctl-14", nullptr},
        {"ALTER USER ZEMFA_NOBODY\x0c PASSWORD 'Pw-Ctl-14' BOGUS", "Pw-Ctl-14", nullptr},
        {"ALTER USER ZEMFA_NOBODY PASSWORD 'Pw-Ctl-14' \x1a", "Pw-Ctl-14", nullptr},
        {"ALTER USER ZEMFA_NOBODY PASSWORD\0'Pw-Ctl-14' BOGUS"s, "Pw-Ctl-14", nullptr},
        // Unquoted, which the server names in its refusal, and in typographic quotes.
        {"ALTER USER ZEMFA_NOBODY PASSWORD PwUnquoted15 BOGUS", "PwUnquoted15", nullptr},
        {"ALTER USER ZEMFA_NOBODY PASSWORD \xE2\x80\x99Pw-Typo-16\xE2\x80\x99 BOGUS", "Pw-Typo-16",
         nullptr},
        {"ALTER USER ZEMFA_NOBODY PASSWORD \xC2\xABPw-Guil-16\xC2\xBB BOGUS", "Pw-Guil-16",
         nullptr},
        {"ALTER USER ZEMFA_NOBODY PASSWORD \xEF\xBC\x87Pw-Wide-16\xEF\xBC\x87 BOGUS", "Pw-Wide-16",
         nullptr},
        // After a lone quote that opens nothing, and said again in a comment.
        {"ALTER USER ZEMFA_NOBODY` PASSWORD 'Pw-Stray-16' BOGUS", "Pw-Stray-16", nullptr},
        {"ALTER USER O\xE2\x80\x99"
         "BRIEN PASSWORD 'Pw-Stray-16' BOGUS",
         "Pw-Stray-16", nullptr},
        {"SELECT \xC2\xAB FROM RDB$DATABASE; ALTER USER ZEMFA_NOBODY PASSWORD 'Pw-Stray-16'",
         "Pw-Stray-16", nullptr},
        {"ALTER USER ZEMFA_NOBODY PASSWORD 'Pw-Again-16' /* was Pw-Again-16 */ BOGUS -- "
         "Pw-Again-16",
         "Pw-Again-16", nullptr},
        // Concatenated, in the clause or into a statement the block runs.
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT " + Bogus + External +
             "'Pw-Cat-' || 'Tail-17'; END",
         "Tail-17", nullptr},
        {"EXECUTE BLOCK (P VARCHAR(30) = :PW) AS BEGIN EXECUTE STATEMENT 'alter user "
         "zemfa_nobody password ''' || P || ''' bogus'" +
             External + "'x'; END",
         "Pw-Concat-18", "Pw-Concat-18"},
        // A block variable given a literal, then used as the password.
        {"EXECUTE BLOCK AS DECLARE PW VARCHAR(30) = 'Pw-Declared-19'; BEGIN EXECUTE STATEMENT " +
             Bogus + External + "PW; END",
         "Pw-Declared-19", nullptr},
        {"EXECUTE BLOCK AS DECLARE PW VARCHAR(30); BEGIN PW = 'Pw-Assigned-20'; EXECUTE "
         "STATEMENT 'alter user zemfa_nobody password ''' || PW || ''' bogus'" +
             External + "'x'; END",
         "Pw-Assigned-20", nullptr},
    };
    Connection->Connect();
    StartMonitor();
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.SQL);
        Lines.clear();
        Recorder->Events.clear();
        Monitor->ClearStatements();
        // Parameters are wanted just in the cases that supply a value. With the two unnamed ones,
        // the first gets "1" for the number and the second gets the password.
        SQL->SetParamCheck(Case.Param != nullptr);
        SQL->SetText(Case.SQL);
        // The password is the last parameter; those before it are numbers.
        for (int32_t I = 0; Case.Param != nullptr && I < SQL->Params().Count(); ++I)
            SQL->Params().Items(I)->SetAsString(I + 1 < SQL->Params().Count() ? "1" : Case.Param);
        String Message;
        try {
            SQL->Execute();
            ADD_FAILURE() << "the statement ran";
        } catch (const EJexError& E) {
            // A code other than zero means the server refused the statement, rather than the
            // library stopping it on the way.
            EXPECT_NE(E.ErrorCode(), 0) << E.what();
            Message = String(E.what()) + "\n" + E.Message() + "\n" + E.SQLErrorMsg();
        } catch (const std::exception& E) {
            // Unlike in the test before, another kind of exception is a failure: masking must not
            // replace the server's error by one of its own.
            ADD_FAILURE() << "not the server's error: " << E.what();
        }
        EXPECT_EQ(Message.find(Case.Password), std::string::npos) << Message;
        if (Connection->InTransaction()) Connection->Rollback();
        const std::string All = EverythingShown();
        // Searched for without quotes, because a masked parameter is shown as a bare *** while a
        // masked literal keeps its quotes.
        EXPECT_NE(All.find("***"), std::string::npos) << All;
        EXPECT_NE(All.find("Error: "), std::string::npos) << All;
        EXPECT_EQ(All.find(Case.Password), std::string::npos) << All;
    }
}

TEST_F(JexSQLMonitorTest, TheListenerDecodesEveryEventSent) {
    // Created first, so that its port is known and listening before the first event is sent.
    test::MonitorReceiver Receiver;
    StartMonitor();
    // Takes the Recorder away again, so that the monitor uses its own UDP transport. The port is
    // set before the connect, which is the first call to be sent.
    Monitor->SetTransport(nullptr);
    Monitor->GlimmerOptions().SetPort(Receiver.Port());
    Connection->Connect();
    SQL->SetText("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
    SQL->ParamByName("ID")->SetAsInteger(7);
    SQL->ParamByName("NAME")->SetAsString("seven");
    SQL->SetAutoCommit(true);
    SQL->Execute();
    Connection->Disconnect();
    // The cast gives null for any other transport, and the assertion then stops the test before
    // the counters are read.
    auto* Udp = dynamic_cast<TKyUdpMonitorTransport*>(Monitor->Transport().get());
    ASSERT_NE(Udp, nullptr);
    // connect, start, prepare, execute, commit, disconnect: before and after each.
    EXPECT_EQ(Udp->SentCount(), 12u);
    EXPECT_EQ(Udp->DroppedCount(), 0u);
    const std::vector<TKyMonitorEvent> Events = Receiver.Receive(12);
    ASSERT_EQ(Events.size(), 12u);
    const uint8_t Kinds[] = {mekConnect, mekStart,  mekPrepare,
                             mekExecute, mekCommit, mekDisconnect};
    for (size_t I = 0; I < 6; ++I) {
        EXPECT_EQ(Events[2 * I].Kind, Kinds[I]);
        EXPECT_TRUE(Events[2 * I].Before);
        EXPECT_FALSE(Events[2 * I + 1].Before);
        EXPECT_EQ(Events[2 * I + 1].MessageID, Events[2 * I].MessageID);
    }
    const TKyMonitorEvent& Execute = Events[6];
    EXPECT_EQ(Execute.SQL, "INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
    // A command is shown under its transaction, not directly under the connection.
    EXPECT_EQ(Execute.Parent,
              TCustomKySQLMonitor::GetObjectHandle(Connection->DefaultTransaction()));
    // Each parameter is sent as three texts: name, type and value. The string keeps its quotes,
    // and its five characters give VARCHAR[5].
    EXPECT_EQ(Execute.Params, (std::vector<TKyMonitorParamText>{
                                  {"ID", "INTEGER", "7"}, {"NAME", "VARCHAR[5]", "'seven'"}}));
    // The datagrams are also searched undecoded, which covers bytes that the decoder does not turn
    // into a field.
    for (const auto& Raw : Receiver.Raw)
        EXPECT_EQ(std::string(Raw.begin(), Raw.end()).find(ConnectionSecret), std::string::npos);
}

TEST_F(JexSQLMonitorTest, OnlyTheFirstRegisteredMonitorReportsUntilItGoes) {
    // Declared before Other, so that it outlives the monitor that writes to it.
    std::vector<SQLLine> Second;
    StartMonitor();
    auto Other = test::MakeRecordingMonitor(Second);
    EXPECT_EQ(TJexSQLMonitor::JexMonitor(), Monitor.get());
    Connection->Connect();
    EXPECT_EQ(Lines.size(), 1u);
    EXPECT_TRUE(Second.empty());
    // The place becomes empty when the first monitor goes. The second one does not move up by
    // itself, although it still exists.
    Monitor.reset();
    EXPECT_EQ(TJexSQLMonitor::JexMonitor(), nullptr);
    // Switching it off and on registers it again, and this time the place is free.
    Other->SetActive(false);
    Other->SetActive(true);
    Connection->Disconnect();
    ASSERT_EQ(Second.size(), 1u);
    EXPECT_EQ(FirstLine(Second[0].Text), Expand("Disconnect: SYSDBA@{DB}{C}"));
    // An inactive monitor in the place reports nothing.
    Other->SetActive(false);
    // Shows that holding the place is not enough: the connect adds nothing, so the count stays at
    // the one line from the disconnect.
    Connection->Connect();
    EXPECT_EQ(Second.size(), 1u);
}

// What a dataset asks the server for itself is reported as the dataset's, under the
// operation's name.
TEST_F(JexSQLMonitorTest, ADatasetsOwnQueriesAreReportedUnderTheirOperationNames) {
    // Expected is the start of the line when it ends in three dots, and otherwise the whole first
    // line.
    struct TCase {
        const char* Name;
        std::function<void(TJexQuery&)> Run;
        const char* Expected;
    };
    const TCase Cases[] = {
        {"record count",
         [](TJexQuery& Q) {
             Q.SetText("SELECT ID FROM D");
             Q.Options().SetQueryRecCount(true);
             // With one row fetched at a time, the count of 3 cannot come from the rows read so
             // far, so the dataset has to ask the server.
             Q.SetFetchRows(1);
             Q.Open();
             EXPECT_EQ(Q.RecordCount(), 3);
         },
         "Get RecordCount: SELECT COUNT(*) FROM (..."},
        {"default values",
         [](TJexQuery& Q) {
             Q.SetText("SELECT ID, N FROM D");
             Q.Options().SetDefaultValues(true);
             Q.Open();
             EXPECT_EQ(Q.FieldByName("N")->DefaultExpression(), "7");
         },
         "Get Default Values: ..."},
        {"generator value",
         [](TJexQuery& Q) {
             Q.SetText("SELECT ID, N FROM D");
             Q.SetKeyFields("ID");
             Q.SetKeyGenerator("G_D");
             // In this mode the key is drawn when the row is appended, so the query is reported
             // although the row is cancelled and nothing is posted.
             Q.SetGeneratorMode(gmInsert);
             Q.Open();
             Q.Append();
             Q.Cancel();
         },
         "Get generator value: SELECT GEN_ID(G_D, 1) FROM RDB$DATABASE{Q}"},
    };
    // SetUp leaves D alone, so it is emptied here. The three rows are what the record count case
    // expects, and no case changes them.
    Db->Execute("DELETE FROM D");
    Db->Execute("INSERT INTO D (ID) SELECT 1 FROM RDB$DATABASE");
    Db->Execute("INSERT INTO D (ID) SELECT 2 FROM RDB$DATABASE");
    Db->Execute("INSERT INTO D (ID) SELECT 3 FROM RDB$DATABASE");
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        SetUp();
        StartMonitor();
        Case.Run(*Query);
        String Want = Expand(Case.Expected);
        const bool Prefix = Want.ends_with("...");
        if (Prefix) Want.resize(Want.size() - 3);
        // Opening the dataset reports other lines as well, so the wanted one is searched for
        // instead of being expected at a fixed place.
        const auto Found = std::find_if(Lines.begin(), Lines.end(), [&](const SQLLine& L) {
            return Prefix ? L.Text.starts_with(Want) : FirstLine(L.Text) == Want;
        });
        ASSERT_NE(Found, Lines.end());
        EXPECT_EQ(Found->Flag, tfQExecute);
        // The cut texts say nothing about the handle, so it is checked here for all cases: the
        // query must be reported as the dataset's.
        EXPECT_NE(Found->Text.find(Expand("{Q}")), String::npos) << Found->Text;
        // The monitoring application sees the dataset under the transaction it uses.
        const auto Event = std::find_if(
            Recorder->Events.begin(), Recorder->Events.end(),
            [&](const TKyMonitorEvent& E) { return E.Before && E.Text.starts_with(Want); });
        ASSERT_NE(Event, Recorder->Events.end());
        EXPECT_EQ(Event->Object, Expand("{Q}"));
        TearDown();
        Lines.clear();
        Recorder = std::make_shared<test::RecordingTransport>();
    }
}

// A kept UPDATE shows each post's own values, also when the one before ran unmonitored.
TEST_F(JexSQLMonitorTest, EachPostOfAKeptUpdateShowsItsOwnValues) {
    Db->Execute("INSERT INTO T (ID, NAME) VALUES (1, 'a')");
    Db->Execute("INSERT INTO T (ID, NAME) VALUES (2, 'b')");
    // Keeps the prepared UPDATE from one post to the next, so the second post reuses a statement
    // whose parameters still held the first row's values.
    Query->Options().SetPrepareUpdateSQL(true);
    Query->SetText("SELECT ID, NAME FROM T ORDER BY ID");
    Query->Open();
    const auto PostName = [this](const char* Name) {
        Query->Edit();
        Query->FieldByName("NAME")->SetAsString(Name);
        Query->Post();
    };
    // This post runs with no monitor and so leaves no line. The UPDATE found below is therefore
    // the one for the second row.
    PostName("x");
    StartMonitor();
    Query->Next();
    PostName("y");
    const auto Execute = std::find_if(Lines.begin(), Lines.end(), [](const SQLLine& L) {
        return L.Flag == tfQExecute && L.Text.starts_with("Execute: UPDATE");
    });
    ASSERT_NE(Execute, Lines.end());
    // The values must be those of the second post: 'y' and not 'x', and key 2 and not 1. The
    // parenthesis before =2 closes the parameter's type, which ties the number to a parameter.
    EXPECT_NE(Execute->Text.find("='y'"), String::npos) << Execute->Text;
    EXPECT_NE(Execute->Text.find(")=2"), String::npos) << Execute->Text;
}

// Without moCustom OnSQL is not called; the statement list still fills.
TEST_F(JexSQLMonitorTest, OnSQLIsCalledOnlyWithMoCustom) {
    StartMonitor();
    // Clears one option and leaves the others as they are, so the empty Lines can be put down to
    // moCustom alone.
    Monitor->SetOptions(Monitor->Options() & ~MonitorOption(moCustom));
    Connection->Connect();
    EXPECT_TRUE(Lines.empty());
    ASSERT_EQ(Monitor->Statements().size(), 1u);
    EXPECT_EQ(FirstLine(Monitor->Statements()[0].Text), Expand("Connect: SYSDBA@{DB}{C}"));
}

// Which monitor a case runs with: none, one with its options unchanged, or one with moDialog taken
// out.
enum TDebugMonitor { dmNone, dmDialog, dmNoDialog };

// Debug on a component shows its statements, with their parameters, in the debug
// window: always without a monitor, with one only when its options have moDialog.
TEST_F(JexSQLMonitorTest, DebugShowsTheStatementsOfTheComponentInTheDebugWindow) {
    // Debug names the one component that gets its Debug switched on; an empty text switches on
    // none. DatasetRuns chooses between the query, with an open and a post, and the plain command.
    struct TCase {
        const char* Name;
        const char* Debug;
        TDebugMonitor Monitor;
        bool DatasetRuns;
        std::vector<const char*> Shown;
    };
    const char* Insert = "INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)";
    const std::vector<const char*> SQLShown = {
        "Prepare: INSERT INTO T (ID, NAME) VALUES (:ID, :NAME){S}",
        "Execute: INSERT INTO T (ID, NAME) VALUES (:ID, :NAME){S}"};
    const std::vector<const char*> QueryShown = {
        "Prepare: SELECT ID, NAME FROM T{Q}", "Execute: SELECT ID, NAME FROM T{Q}",
        "Prepare: INSERT INTO T (ID, NAME) VALUES (:ID, :NAME) [TJexSQL...",
        "Execute: INSERT INTO T (ID, NAME) VALUES (:ID, :NAME) [TJexSQL..."};
    const TCase Cases[] = {
        {"nothing on", "", dmNone, false, {}},
        {"the command's Debug", "SQL", dmNone, false, SQLShown},
        {"the connection's Debug", "connection", dmNone, false, SQLShown},
        {"the command's Debug with a monitor showing its dialog", "SQL", dmDialog, false, SQLShown},
        {"the command's Debug with a monitor without its dialog", "SQL", dmNoDialog, false, {}},
        {"a monitor alone shows no dialog", "", dmDialog, false, {}},
        {"the dataset's Debug: its open and its post", "query", dmNone, true, QueryShown},
        {"the connection's Debug covers the dataset", "connection", dmNone, true, QueryShown},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        SetUp();
        std::vector<String> Shown;
        // Receives the texts that would go to the debug window. The function refers to Shown,
        // which lasts for one case.
        SetSQLDebugOutput([&](TObject*, const String& Text) { Shown.push_back(Text); });
        if (Case.Monitor != dmNone) StartMonitor();
        if (Case.Monitor == dmNoDialog)
            Monitor->SetOptions(Monitor->Options() & ~MonitorOption(moDialog));
        // Made a String so that the comparisons below go by content; comparing the pointers would
        // not.
        const String Debug = Case.Debug;
        Connection->SetDebug(Debug == "connection");
        SQL->SetDebug(Debug == "SQL");
        Query->SetDebug(Debug == "query");
        // None of the expected lists has a line for the connect or for the start of the
        // transaction, as the debug output is about statements.
        Connection->Connect();
        if (Case.DatasetRuns) {
            Query->SetText("SELECT ID, NAME FROM T");
            Query->Open();
            Query->Append();
            Query->FieldByName("ID")->SetAsInteger(8);
            Query->FieldByName("NAME")->SetAsString("eight");
            Query->Post();
        } else {
            SQL->SetText(Insert);
            SQL->ParamByName("ID")->SetAsInteger(7);
            SQL->ParamByName("NAME")->SetAsString("seven");
            SQL->Execute();
        }
        // Taken off before the assertions, which can leave the test early, and before Shown ends;
        // the function would otherwise refer to a vector that is gone.
        SetSQLDebugOutput(nullptr);
        std::erase_if(Shown, [](const String& T) { return T.find("RDB$") != String::npos; });
        ASSERT_EQ(Shown.size(), Case.Shown.size());
        for (size_t I = 0; I < Shown.size(); ++I) {
            String Want = Expand(Case.Shown[I]);
            if (Want.ends_with("...")) Want.resize(Want.size() - 3);
            EXPECT_TRUE(Shown[I].starts_with(Want)) << Shown[I];
        }
        // In the cases of the plain command that show something, the second text is the Execute,
        // and the parameter's line must follow its first line.
        if (!Case.DatasetRuns && Shown.size() == 2) {
            EXPECT_NE(Shown[1].find("\n:NAME("), String::npos) << Shown[1];
        }
        TearDown();
        // The Recorder is not renewed here, since this test does not look at its events.
        Lines.clear();
    }
}

TEST_F(JexSQLMonitorTest, WithoutMonitorsNothingIsBuilt) {
    EXPECT_FALSE(SQLMonitoringOn());
    int32_t Built = 0;
    // The first function builds the report and the second is the call being monitored. With no
    // monitor the report must not be built at all, so an unmonitored call is spared that work.
    MonitoredCall(
        [&] {
            ++Built;
            return TKyMonitorReport();
        },
        [] {});
    EXPECT_EQ(Built, 0);
}

// ---- Type and value texts ----

struct TParamTextCase {
    const char* Name;
    std::function<void(TJexParam&)> Set;
    const char* Type;
    const char* Value;
};

// The parameters belong to no statement and nothing connects: the texts are made from the
// parameter alone. An array of rows is shown by its count, so five elements give <ARRAY[5]> and a
// type without a length. The smallint has an empty type text but still shows its value.
TEST_F(JexSQLMonitorTest, ParameterTypesAndValuesAreShownAsTheLibraryNamesThem) {
    StartMonitor();
    const TParamTextCase Cases[] = {
        {"varchar", [](TJexParam& P) { P.SetAsString("abc"); }, "VARCHAR[3]", "'abc'"},
        {"char",
         [](TJexParam& P) {
             P.SetDataType(ftFixedChar);
             P.SetAsString("ab");
         },
         "CHAR[2]", "'ab'"},
        {"array-bound rows",
         [](TJexParam& P) {
             P.SetDataType(ftString);
             P.SetValue(VarArrayOf(
                 {Variant("a"), Variant("b"), Variant("c"), Variant("d"), Variant("e")}));
         },
         "VARCHAR", "<ARRAY[5]>"},
        {"smallint",
         [](TJexParam& P) {
             P.SetDataType(ftSmallint);
             P.SetValue(Variant(int32_t{5}));
         },
         "", "5"},
        {"null",
         [](TJexParam& P) {
             P.SetDataType(ftInteger);
             P.Clear();
         },
         "INTEGER", "<NULL>"},
        {"null time zone value", [](TJexParam& P) { P.SetDataType(ftJexTimeStampTZ); },
         "JexTimeStampTZ", "<NULL>"},
        {"date",
         [](TJexParam& P) {
             P.SetDataType(ftDate);
             // The expected text is made with DateToStr from the same number, so the check does
             // not depend on how dates are written on the machine.
             P.SetValue(Variant(45000.0));
         },
         "DATE", nullptr},
    };
    for (const TParamTextCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TJexParams Params(nullptr);
        // The list creates the parameter and keeps it, so the reference is valid as long as Params
        // is.
        auto& P = *static_cast<TJexParam*>(Params.Add());
        P.SetName("P");
        Case.Set(P);
        EXPECT_EQ(Monitor->GetParamDataType(P), Case.Type);
        if (Case.Value != nullptr)
            EXPECT_EQ(Monitor->GetParamValue(P), Case.Value);
        else
            EXPECT_EQ(Monitor->GetParamValue(P), DateToStr(45000.0));
    }
    EXPECT_EQ(TJexSQLMonitor::GetDataType(38), "CHAR");
    EXPECT_EQ(TJexSQLMonitor::GetDataType(110), "ARRAY");
    EXPECT_EQ(TJexSQLMonitor::GetDataType(114), "JEXTIMETZ");
    EXPECT_EQ(TJexSQLMonitor::GetDataType(37), "NUMERIC");
    // A code without a name gives an empty text, not an error.
    EXPECT_EQ(TJexSQLMonitor::GetDataType(39), "");
    EXPECT_EQ(Monitor->GetCaption(), "Zemfa");
}

// The array is filled in memory and never written to the table; the text is built from the
// description of the column, not from the elements.
TEST_F(JexSQLMonitorTest, ACachedArrayShowsItsElementTypeAndBounds) {
    StartMonitor();
    Connection->Connect();
    TJexTransaction* T = Connection->DefaultTransaction();
    // Started before the array is created, because the array is given this transaction's
    // interface.
    T->StartTransaction();
    TSharedRef<TCustomJexArray> Array(
        new TCustomJexArray(Connection->GetIConnection(), T->GetITransaction(), "A", "V"));
    // Reads the element type and the bounds of column V, which the expected text repeats as
    // INTEGER[1..2, 0..2].
    Array->GetArrayInfo();
    Array->SetCached(true);
    // Both indexes lie within the bounds: 1 in 1..2 and 0 in 0..2. The value 5 does not appear in
    // the text.
    Array->SetItemValue(std::vector<int32_t>{1, 0}, Variant(int32_t{5}));
    TJexParams Params(nullptr);
    auto& P = *static_cast<TJexParam*>(Params.Add());
    P.SetName("P");
    P.SetAsArray(Array.Get());
    EXPECT_EQ(Monitor->GetParamDataType(P), "ARRAY");
    EXPECT_EQ(Monitor->GetParamValue(P), "<ARRAY: INTEGER[1..2, 0..2]>");
    // Ends the transaction started above; no data was changed, so there is nothing to commit.
    T->Rollback();
}

} // namespace
} // namespace zemfa
