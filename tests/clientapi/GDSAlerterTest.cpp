// ctest-labels: embedded server
// The event alerter against Firebird 3: events posted from another attachment (in this
// process, and from isql-fb through the private server) reach the handlers with their
// names and counts; names are cleaned as registered; handlers may stop the alerter; a
// lost attachment ends listening with an error; callbacks after Stop find nothing.
#include "clientapi/GDSAlerter.h"

#include "client/JexConsts.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "framework/KyConsts.h"

#include "support/EmbeddedDatabase.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

// Runs an alerter on one attachment and posts events from another, then compares what its handlers
// recorded with what was posted. The alerter reports from its own threads, so the tests wait on a
// mutex-guarded log and not on fixed delays. A typical test registers names, starts the alerter,
// posts a ready name until it is reported, and only then posts the events it counts. One fixture
// uses the embedded engine; the other uses a private server and also posts from a separate
// process.
extern char** environ;

namespace zemfa {
namespace {

using namespace std::chrono_literals;
using test::EmbeddedDatabase;
using test::RawAttachment;

// Generous: the suite may share the machine with many others.
constexpr auto Patience = 60s;

constexpr const char* PostProcedure =
    "CREATE PROCEDURE POST_TIMES (NAME VARCHAR(63), TIMES INTEGER) AS "
    "DECLARE I INTEGER = 0; "
    "BEGIN WHILE (I < TIMES) DO BEGIN POST_EVENT NAME; I = I + 1; END END";

// What the handlers of an alerter saw, for the test thread to wait on.
class TEventLog {
public:
    // The three handlers keep a pointer to this log, so the log must outlive the alerter or be
    // replaced by attaching another one. The error handler also refers to the alerter itself.
    void Attach(TGDSAlerter& Alerter) {
        Alerter.SetOnEvent([this](const String& Name, int32_t Count) { Event(Name, Count); });
        Alerter.SetEventCallback([this](const String& Name, const String& Message) {
            const std::lock_guard<std::mutex> Guard(FLock);
            FMessages.push_back(Name + "|" + Message);
        });
        Alerter.SetOnError([this, &Alerter](const Exception& E) {
            const std::lock_guard<std::mutex> Guard(FLock);
            FErrors.push_back(String(E.ClassName()) + ": " + E.Message());
            // Taken inside the handler, so a test can tell that the alerter already counted as
            // inactive when the error was reported, and not merely some time later.
            FActiveAtError = Alerter.IsActive();
            FChanged.notify_all();
        });
    }
    // Public because tests that install their own OnEvent forward to it and can then still use
    // WaitFor and Reports.
    void Event(const String& Name, int32_t Count) {
        const std::lock_guard<std::mutex> Guard(FLock);
        // The total serves the waits, while the list keeps each report apart. Three posts reported
        // together give a total of 3 and a single entry of 3; reported singly they would give the
        // same total but three entries.
        FTotals[Name] += Count;
        FReports.emplace_back(Name, Count);
        FChanged.notify_all();
    }
    // True once Name has been reported MinCount times in all.
    bool WaitFor(const String& Name, int32_t MinCount,
                 std::chrono::milliseconds Timeout = Patience) {
        std::unique_lock<std::mutex> Guard(FLock);
        // The condition is tested before sleeping, so an event that came earlier is not missed.
        // Totals last as long as the log does: a name reported once satisfies every later wait for
        // a count of 1.
        return FChanged.wait_for(Guard, Timeout, [&] { return FTotals[Name] >= MinCount; });
    }
    bool WaitForError() {
        std::unique_lock<std::mutex> Guard(FLock);
        return FChanged.wait_for(Guard, Patience, [&] { return !FErrors.empty(); });
    }
    int32_t Total(const String& Name) {
        const std::lock_guard<std::mutex> Guard(FLock);
        return FTotals[Name];
    }
    std::vector<int32_t> Reports(const String& Name) {
        const std::lock_guard<std::mutex> Guard(FLock);
        std::vector<int32_t> Counts;
        for (const auto& [N, C] : FReports)
            if (N == Name) Counts.push_back(C);
        return Counts;
    }
    std::vector<String> Messages() {
        const std::lock_guard<std::mutex> Guard(FLock);
        // Returns a copy made under the lock, so the caller can search it while listener threads
        // go on adding.
        return FMessages;
    }
    std::vector<String> Errors() {
        const std::lock_guard<std::mutex> Guard(FLock);
        return FErrors;
    }
    bool ActiveAtError() {
        const std::lock_guard<std::mutex> Guard(FLock);
        return FActiveAtError;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::map<String, int32_t> FTotals;
    std::vector<std::pair<String, int32_t>> FReports;
    std::vector<String> FMessages;
    std::vector<String> FErrors;
    // Starts as true so that a test expecting false fails if the error handler never ran.
    bool FActiveAtError = true;
};

// Replaces the list but does not restart anything; a running alerter goes on listening to the
// names it was started with.
void SetNames(TGDSAlerter& Alerter, const std::vector<String>& Names) {
    Alerter.EventNames().Clear();
    for (const String& Name : Names)
        Alerter.EventNames().Add(Name);
}

std::vector<String> NamesOf(const TGDSAlerter& Alerter) {
    std::vector<String> Names;
    for (int32_t I = 0; I < Alerter.EventNames().Count(); ++I)
        Names.push_back(Alerter.EventNames().Strings(I));
    return Names;
}

// Posts Ready from Other until the listener reports it. From then on its wait is queued
// and past the first wake-up (which only gives the starting counts), so every later
// post is counted. Ready is used for nothing else.
void WarmUp(RawAttachment& Other, TEventLog& Log, const String& Ready) {
    const auto Deadline = std::chrono::steady_clock::now() + Patience;
    while (std::chrono::steady_clock::now() < Deadline) {
        // Posted again after every 250 ms without a report, because a post that comes before the
        // wait is queued may only become part of the starting counts. Since the log keeps its
        // totals, each new Start needs a ready name that this log has not yet seen; an old one
        // would return at once and prove nothing.
        Other.Execute("EXECUTE PROCEDURE POST_TIMES('" + Ready + "', 1)");
        if (Log.WaitFor(Ready, 1, 250ms)) return;
    }
    // FAIL returns from this function only; the calling test goes on to its next line.
    FAIL() << "the listener never reported " << Ready;
}

// The attachment id of a connection, asked through it.
String AttachmentId(TGDSConnection& Connection) {
    TGDSTransaction Transaction;
    Transaction.AddConnection(&Connection);
    Transaction.StartTransaction();
    TGDSCommand Command;
    Command.SetConnection(&Connection);
    Command.SetTransaction(&Transaction);
    // RDB$DATABASE holds exactly one row, so the query yields the id once.
    Command.SetSQL("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    TParamDesc* Out = Command.AddParam();
    Out->SetParamType(pdOutput);
    Out->SetDataType(dtInt64);
    Command.Prepare();
    Command.Execute();
    EXPECT_TRUE(Command.ExecuteNext());
    const String Id = Out->GetValue().AsString();
    Command.Close();
    // The transaction is local and ends here, so the connection is left without open work before
    // its attachment is killed.
    Transaction.Commit();
    return Id;
}

// Has the server kill the connection's attachment, and waits for the listener to end
// with one client error.
void KillAttachment(RawAttachment& Other, TGDSConnection& Connection, TEventLog& Log,
                    const TGDSAlerter& Alerter) {
    // The id has to be read while the attachment is still alive, and Other must be a different
    // attachment because it carries out the kill.
    const String Id = AttachmentId(Connection);
    // Deleting a row of MON$ATTACHMENTS is Firebird's way of ending that attachment.
    Other.Execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + Id);
    ASSERT_TRUE(Log.WaitForError());
    EXPECT_FALSE(Log.ActiveAtError());
    EXPECT_FALSE(Alerter.IsActive());
    const std::vector<String> Errors = Log.Errors();
    // Exactly one error is allowed in the whole log, so a log used here must not hold an error
    // from before.
    ASSERT_EQ(Errors.size(), 1u);
    // Tests only that the text begins with the class name; the rest is the client's message and is
    // printed if the check fails.
    EXPECT_EQ(Errors[0].rfind("EJexError: ", 0), 0u) << Errors[0];
}

// The attachment is gone already; detaching reports that, which does not matter here.
void DisconnectLost(TGDSConnection& Connection) {
    try {
        Connection.Disconnect();
    } catch (const Exception&) {
    }
}

// Records what the alerter hands to isc_que_events and passes the call on.
struct TQueueRecorder {
    explicit TQueueRecorder(TGDS& GDS) : FGDS(GDS), FSaved(GDS.isc_que_events) {
        // Real is set before the table entry is replaced, since from that moment a call may go
        // through Record and needs somewhere to go.
        Real = FSaved;
        LastUserData = nullptr;
        GDS.isc_que_events = &Record;
    }
    // Puts back the entry that was found, so the recorder must end before the library table it
    // refers to.
    ~TQueueRecorder() { FGDS.isc_que_events = FSaved; }
    // A copy would write the saved entry back a second time when it is destroyed, perhaps over a
    // newer recorder's entry.
    TQueueRecorder(const TQueueRecorder&) = delete;
    TQueueRecorder& operator=(const TQueueRecorder&) = delete;

    // A plain function pointer cannot carry an object, so this is static and its state is shared
    // by the whole class. Only one recorder can therefore be in use at a time.
    static ISC_STATUS Record(ISC_STATUS* Status, isc_db_handle* Db, ISC_LONG* Id, short Length,
                             const unsigned char* Block, ISC_EVENT_CALLBACK Callback,
                             void* UserData) {
        // Keeps just the latest value. The tests that read it listen to at most 15 names, so a
        // single listener thread queues all the waits.
        LastUserData = UserData;
        return Real(Status, Db, Id, Length, Block, Callback, UserData);
    }

    static inline Tisc_que_events Real = nullptr;
    // Atomic because a listener thread writes it while the test thread reads it.
    static inline std::atomic<void*> LastUserData{nullptr};

private:
    TGDS& FGDS;
    Tisc_que_events FSaved;
};

// ---- Embedded: two attachments in this process ----

class GDSAlerterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("alerter.fdb");
        Db->Execute(PostProcedure);
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Connect(Connection, true);
        Alerter.SetConnection(&Connection);
        Log.Attach(Alerter);
    }
    void TearDown() override {
        // Stopping comes before detaching; an attachment that goes away under a running listener
        // ends in a reported error.
        Alerter.Stop();
        if (Connection.GetConnected()) Connection.Disconnect();
    }
    // Static and given the connection, so tests can also open connections of their own to the same
    // database, in either text mode.
    static void Connect(TGDSConnection& C, bool UseUnicode) {
        C.SetUsername("SYSDBA");
        C.SetDatabase(Db->Path());
        C.SetUseUnicode(UseUnicode);
        C.Connect("");
    }
    void StartListening(const std::vector<String>& Names) {
        SetNames(Alerter, Names);
        Alerter.Start();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(Alerter.IsActive());
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    // Before the alerter: its threads report into it until the alerter is gone.
    TEventLog Log;
    // Declared after the connection and the log, so it is destroyed before both and its threads
    // cannot report into a log that is gone.
    TGDSAlerter Alerter;
    // The attachment that posts. Its initializer reads Db, which exists by then because
    // SetUpTestSuite runs before a fixture object is made.
    RawAttachment Other{Db->Path()};
};

EmbeddedDatabase* GDSAlerterTest::Db = nullptr;

TEST_F(GDSAlerterTest, EventsReachBothHandlersWithNamesAndCounts) {
    StartListening({"READY", "EV_A", "EV_B", "EV_C"});
    WarmUp(Other, Log, "READY");
    Other.Execute("EXECUTE PROCEDURE POST_TIMES('EV_A', 3)");
    Other.Execute("EXECUTE BLOCK AS BEGIN POST_EVENT 'EV_B'; END");
    ASSERT_TRUE(Log.WaitFor("EV_A", 3));
    ASSERT_TRUE(Log.WaitFor("EV_B", 1));
    // One transaction's posts arrive as one report.
    EXPECT_EQ(Log.Reports("EV_A"), std::vector<int32_t>{3});
    EXPECT_EQ(Log.Reports("EV_B"), std::vector<int32_t>{1});
    // EV_C is registered but not posted, so any count here would belong to another name.
    EXPECT_EQ(Log.Total("EV_C"), 0);
    const std::vector<String> Messages = Log.Messages();
    // The log joins name and message with a bar, so "EV_A|" means that the message was empty.
    EXPECT_NE(std::find(Messages.begin(), Messages.end(), "EV_A|"), Messages.end());
    EXPECT_NE(std::find(Messages.begin(), Messages.end(), "EV_B|"), Messages.end());
    EXPECT_TRUE(Log.Errors().empty());
}

TEST_F(GDSAlerterTest, MoreThanFifteenNamesListenOnSeveralThreads) {
    std::vector<String> Names{"READY0"};
    // READY0 and N1 to N14 fill the first fifteen places. READY1 is then the sixteenth name and
    // opens the second thread's group, which goes on with N16 to N19.
    for (int I = 1; I < 15; ++I)
        Names.push_back("N" + std::to_string(I));
    Names.push_back("READY1");
    for (int I = 16; I < 20; ++I)
        Names.push_back("N" + std::to_string(I));
    StartListening(Names);
    EXPECT_EQ(Alerter.ThreadCount(), 2);
    // Each thread queues its own wait, so the report of READY0 says nothing about the other
    // thread; both groups need a ready name.
    WarmUp(Other, Log, "READY0");
    WarmUp(Other, Log, "READY1");
    // N14 is the last name of the first group, and N18 lies inside the second. A slip in splitting
    // the list or in matching counts to names would show up as a wrong or missing count.
    Other.Execute("EXECUTE BLOCK AS BEGIN POST_EVENT 'N3'; POST_EVENT 'N18'; "
                  "POST_EVENT 'N18'; POST_EVENT 'N14'; END");
    ASSERT_TRUE(Log.WaitFor("N3", 1));
    ASSERT_TRUE(Log.WaitFor("N18", 2));
    ASSERT_TRUE(Log.WaitFor("N14", 1));
    EXPECT_EQ(Log.Total("N3"), 1);
    EXPECT_EQ(Log.Total("N18"), 2);
    EXPECT_EQ(Log.Total("N16"), 0);
}

// The expected count is the number of names divided by 15 and rounded up: 15 names need one
// thread, 16 need two and 31 need three. The pairs sit on both sides of each step.
TEST_F(GDSAlerterTest, ThreadsPerFifteenNames) {
    const struct {
        int Names;
        int Threads;
    } Cases[] = {{1, 1}, {15, 1}, {16, 2}, {30, 2}, {31, 3}};
    for (const auto& Case : Cases) {
        std::vector<String> Names;
        for (int I = 0; I < Case.Names; ++I)
            Names.push_back("T" + std::to_string(I));
        StartListening(Names);
        EXPECT_EQ(Alerter.ThreadCount(), Case.Threads) << Case.Names << " names";
        // Needed in every round, because Start on an active alerter does nothing and the next
        // count would still be that of the previous list.
        Alerter.Stop();
        EXPECT_EQ(Alerter.ThreadCount(), 0);
    }
}

TEST_F(GDSAlerterTest, NamesAreRegisteredAsChecked) {
    // The first of equal names stays; blank entries go; the names are the trimmed text.
    StartListening({"READY", "A", " a ", "", " B\t"});
    // Five entries become three: " a " is trimmed and equals "A" without regard to case, the empty
    // one goes, and " B\t" loses its space and tab. The alerter's own list is rewritten, which is
    // why it can be read back.
    EXPECT_EQ(NamesOf(Alerter), (std::vector<String>{"READY", "A", "B"}));
    WarmUp(Other, Log, "READY");
    // Posting the plain B shows that the trimmed text is what was registered with the engine, not
    // just what the list shows.
    Other.Execute("EXECUTE PROCEDURE POST_TIMES('B', 1)");
    EXPECT_TRUE(Log.WaitFor("B", 1));
}

TEST_F(GDSAlerterTest, BadNameListsRaiseAndChangeNothing) {
    const String Long63(63, 'x');
    const String Long64(64, 'x');
    // 64 letters of two bytes each in UTF-8, 128 bytes in all; the expected message must say 64.
    String Wide64;
    for (int I = 0; I < 64; ++I)
        Wide64 += "\xC3\xA4";
    // A case without a message stands for a list with no usable name, which raises
    // EAssertionFailed. The others raise EJexError with exactly the given text.
    const struct {
        std::vector<String> Names;
        std::optional<String> Message;
    } Cases[] = {
        {{}, std::nullopt},
        {{" ", ""}, std::nullopt},
        {{"A", Long64}, "Event name \"" + Long64 + "\" has 64 characters; at most 63 are allowed"},
        {{Wide64, "B"}, "Event name \"" + Wide64 + "\" has 64 characters; at most 63 are allowed"},
        {{String(70, 'y')},
         "Event name \"" + String(70, 'y') + "\" has 70 characters; at most 63 are allowed"},
    };
    for (const auto& Case : Cases) {
        SetNames(Alerter, Case.Names);
        if (!Case.Message) {
            EXPECT_THROW(Alerter.Start(), EAssertionFailed);
        } else {
            try {
                Alerter.Start();
                ADD_FAILURE() << "no error for a long name";
            } catch (const EJexError& E) {
                EXPECT_EQ(E.Message(), *Case.Message);
            }
        }
        EXPECT_FALSE(Alerter.IsActive());
        // A failed Start must not even tidy the list: the case of a blank and an empty entry still
        // has both afterwards.
        EXPECT_EQ(NamesOf(Alerter), Case.Names);
    }
    // Characters are counted, not bytes: 32 two-byte letters are a short name.
    String Wide32;
    for (int I = 0; I < 32; ++I)
        Wide32 += "\xC3\xA4";
    // Both names are accepted: Long63 sits exactly on the limit, and Wide32 has 32 characters but
    // 64 bytes, so a check that counted bytes would refuse it.
    StartListening({Long63, Wide32});
    Alerter.Stop();
}

TEST_F(GDSAlerterTest, StartNeedsAConnectedConnection) {
    TGDSAlerter Unbound;
    SetNames(Unbound, {"A"});
    try {
        Unbound.Start();
        ADD_FAILURE() << "started without a connection";
    } catch (const EJexError& E) {
        // Both refusals are EJexError, so only the text tells a missing connection from one that
        // is not connected.
        EXPECT_EQ(E.Message(), SConnectionNotDefined);
    }
    TGDSConnection Closed;
    Unbound.SetConnection(&Closed);
    try {
        Unbound.Start();
        ADD_FAILURE() << "started on a closed connection";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), SConnectionNotConnected);
    }
    EXPECT_FALSE(Unbound.IsActive());
}

TEST_F(GDSAlerterTest, StartWhileActiveAndStopWhileInactiveDoNothing) {
    Alerter.Stop();
    StartListening({"READY", "S"});
    // The list changes while the alerter runs. The second Start must not take it up, and the
    // report of READY below shows that the first registration is still the one in force.
    SetNames(Alerter, {"OTHER"});
    Alerter.Start();
    EXPECT_EQ(Alerter.ThreadCount(), 1);
    WarmUp(Other, Log, "READY");
    Alerter.Stop();
    EXPECT_FALSE(Alerter.IsActive());
    Alerter.Stop();
}

TEST_F(GDSAlerterTest, SendEventPostsInTheAlertersTransaction) {
    StartListening({"READY", "SENT_W", "SENT_A"});
    WarmUp(Other, Log, "READY");
    // The same steps run over a connection with UseUnicode on and one with it off. Each round has
    // its own event name, so the counts of the first cannot satisfy the second.
    for (const bool UseUnicode : {true, false}) {
        const String Name = UseUnicode ? "SENT_W" : "SENT_A";
        TGDSConnection SenderConnection;
        Connect(SenderConnection, UseUnicode);
        TGDSTransaction Transaction;
        Transaction.AddConnection(&SenderConnection);
        TGDSAlerter Sender;
        Sender.SetConnection(&SenderConnection);
        Sender.SetTransaction(&Transaction);
        // The block runs in the transaction, which must be active.
        EXPECT_THROW(Sender.SendEvent(Name, "unused"), EJexError);
        Transaction.StartTransaction();
        Sender.SendEvent(Name, "unused");
        Sender.SendEvent(Name, "unused");
        // Firebird delivers posted events only when the transaction commits. The two sends
        // therefore reach the listener as one report of 2, not as two reports of 1.
        Transaction.Commit();
        EXPECT_TRUE(Log.WaitFor(Name, 2)) << Name;
        EXPECT_EQ(Log.Reports(Name), std::vector<int32_t>{2}) << Name;
        SenderConnection.Disconnect();
    }
}

TEST_F(GDSAlerterTest, HandlerMayStopTheAlerter) {
    std::mutex Lock;
    std::condition_variable Done;
    bool Returned = false;
    bool ActiveInHandler = true;
    StartListening({"READY", "STOP"});
    WarmUp(Other, Log, "READY");
    Alerter.SetOnEvent([&](const String& Name, int32_t) {
        // READY may still be reported after the handler has been exchanged, so other names must be
        // ignored here.
        if (Name != "STOP") return;
        // Runs on the listener thread itself, which cannot join itself. Stop must therefore return
        // without waiting for the thread it was called on.
        Alerter.Stop();
        // The lock is taken only after Stop has returned, and the flags are set together under it,
        // so the waiting test thread sees both or neither.
        const std::lock_guard<std::mutex> Guard(Lock);
        ActiveInHandler = Alerter.IsActive();
        Returned = true;
        Done.notify_all();
    });
    Other.Execute("EXECUTE PROCEDURE POST_TIMES('STOP', 1)");
    std::unique_lock<std::mutex> Guard(Lock);
    ASSERT_TRUE(Done.wait_for(Guard, Patience, [&] { return Returned; }));
    EXPECT_FALSE(ActiveInHandler);
    EXPECT_FALSE(Alerter.IsActive());
    // The count is already 0 although the stopped thread may still be on its way out of the
    // handler.
    EXPECT_EQ(Alerter.ThreadCount(), 0);
    Guard.unlock();
    // Starts again from the application's thread, which also joins the stopped one.
    Alerter.SetOnEvent([&](const String& Name, int32_t Count) { Log.Event(Name, Count); });
    // A new ready name is needed because READY already has a count in this log.
    StartListening({"READY2"});
    WarmUp(Other, Log, "READY2");
    EXPECT_TRUE(Log.Errors().empty());
}

TEST_F(GDSAlerterTest, HandlerMayPostAnEvent) {
    // Uses the connection that the alerter listens on, so the handler sends through the same
    // attachment whose event it is handling.
    TGDSTransaction Transaction;
    Transaction.AddConnection(&Connection);
    Alerter.SetTransaction(&Transaction);
    StartListening({"READY", "PING", "PONG"});
    WarmUp(Other, Log, "READY");
    Alerter.SetOnEvent([&](const String& Name, int32_t Count) {
        if (Name == "PING") {
            Transaction.StartTransaction();
            Alerter.SendEvent("PONG", String());
            // Without the commit inside the handler, PONG would not be delivered and the wait
            // below would run out.
            Transaction.Commit();
        }
        Log.Event(Name, Count);
    });
    Other.Execute("EXECUTE PROCEDURE POST_TIMES('PING', 1)");
    EXPECT_TRUE(Log.WaitFor("PONG", 1));
    // The handler refers to the local transaction, which goes at the end of this test while the
    // fixture's alerter lives on; stopping here ends its use.
    Alerter.Stop();
    EXPECT_TRUE(Log.Errors().empty());
}

// An error on a listener thread, here the handler's own, ends listening and reaches the
// application; the alerter does not stay active with a dead thread.
TEST_F(GDSAlerterTest, HandlerErrorEndsListeningAndIsReported) {
    StartListening({"READY", "FAIL"});
    WarmUp(Other, Log, "READY");
    Alerter.SetOnEvent([](const String& Name, int32_t) {
        // The exception leaves the handler on the listener thread, where no test code could catch
        // it. It can reach the test only through the alerter's error handler.
        if (Name == "FAIL") throw EConvertError("handler failed");
    });
    Other.Execute("EXECUTE PROCEDURE POST_TIMES('FAIL', 1)");
    ASSERT_TRUE(Log.WaitForError());
    // Compares the whole list, so the error must arrive exactly once, with its own class name and
    // text and not wrapped in another error.
    EXPECT_EQ(Log.Errors(), std::vector<String>{"EConvertError: handler failed"});
    EXPECT_FALSE(Log.ActiveAtError());
    EXPECT_FALSE(Alerter.IsActive());
    EXPECT_EQ(Alerter.ThreadCount(), 0);
}

TEST_F(GDSAlerterTest, HandlerMayDestroyTheAlerter) {
    auto Owned = std::make_unique<TGDSAlerter>();
    Owned->SetConnection(&Connection);
    SetNames(*Owned, {"READY", "BYE"});
    TEventLog OwnLog;
    std::mutex Lock;
    std::condition_variable Done;
    bool Destroyed = false;
    Owned->SetOnEvent([&](const String& Name, int32_t Count) {
        if (Name != "BYE") return OwnLog.Event(Name, Count);
        // The alerter goes while its own handler is running. The lines after this still use the
        // handler's captured references, so the callable being run must stay alive until it
        // returns, even though its owner is gone.
        Owned.reset();
        const std::lock_guard<std::mutex> Guard(Lock);
        Destroyed = true;
        Done.notify_all();
    });
    Owned->Start();
    WarmUp(Other, OwnLog, "READY");
    Other.Execute("EXECUTE PROCEDURE POST_TIMES('BYE', 1)");
    std::unique_lock<std::mutex> Guard(Lock);
    // The wait is on a flag of the test and not on the alerter, which no longer exists when the
    // flag is set.
    EXPECT_TRUE(Done.wait_for(Guard, Patience, [&] { return Destroyed; }));
}

TEST_F(GDSAlerterTest, DestroyingAnActiveAlerterStopsIt) {
    // Installed before Start so that the alerter's first queued wait is already recorded, and
    // declared outside the block so that the value can be read once the alerter is gone.
    TQueueRecorder Recorder(*Connection.GDS());
    {
        // Declared before the alerter, so that it is destroyed after it and the handlers have a
        // log to write to until the threads have ended.
        TEventLog DoomedLog;
        TGDSAlerter Doomed;
        DoomedLog.Attach(Doomed);
        Doomed.SetConnection(&Connection);
        SetNames(Doomed, {"READY", "LATE"});
        Doomed.Start();
        WarmUp(Other, DoomedLog, "READY");
    }
    void* const UserData = TQueueRecorder::LastUserData;
    ASSERT_NE(UserData, nullptr);
    // Its wait was cancelled: posting reaches nobody.
    Other.Execute("EXECUTE PROCEDURE POST_TIMES('LATE', 1)");
    // A callback that the client library delivers after the thread is gone finds
    // nothing (the sanitizers see any touch of freed memory).
    unsigned char Block[256] = {1};
    // Called directly, with the value that the destroyed alerter had handed to the client library.
    // The second call adds the form with no data: length 0 and a null block.
    EventCallback(UserData, sizeof Block, Block);
    EventCallback(UserData, 0, nullptr);
}

TEST_F(GDSAlerterTest, LateCallbackAfterStopFindsNothing) {
    TQueueRecorder Recorder(*Connection.GDS());
    StartListening({"READY"});
    WarmUp(Other, Log, "READY");
    void* const UserData = TQueueRecorder::LastUserData;
    ASSERT_NE(UserData, nullptr);
    // Here the alerter object itself lives on, unlike in the test before; only the wait behind the
    // recorded value has ended.
    Alerter.Stop();
    unsigned char Block[256] = {1};
    EventCallback(UserData, sizeof Block, Block);
    // The next Start listens afresh.
    StartListening({"READY2"});
    // The old value is used once more while a new wait is active. It must not be taken for the new
    // one, and the warm-up that follows shows that the new listener still works.
    EventCallback(UserData, sizeof Block, Block);
    WarmUp(Other, Log, "READY2");
    Alerter.Stop();
}

TEST_F(GDSAlerterTest, LostAttachmentEndsListeningWithAnError) {
    // The server ends the attachment without waking the queued wait: the listener finds
    // out at its next check.
    Alerter.SetProbeInterval(100);
    StartListening({"READY", "AFTER"});
    WarmUp(Other, Log, "READY");
    // The helper's ASSERT would end only the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(KillAttachment(Other, Connection, Log, Alerter));
    Alerter.Stop();
    EXPECT_EQ(Alerter.ThreadCount(), 0);
    // The library's fatal-error state lasted only while the error was made.
    EXPECT_FALSE(Connection.GDS()->AlerterFatalError());
    // Detaching here swallows the error of the lost attachment, which TearDown's plain Disconnect
    // would let through.
    DisconnectLost(Connection);
}

TEST_F(GDSAlerterTest, ConnectionDestroyedWhileListeningStopsTheAlerter) {
    auto Doomed = std::make_unique<TGDSConnection>();
    Connect(*Doomed, true);
    Alerter.SetConnection(Doomed.get());
    StartListening({"READY"});
    WarmUp(Other, Log, "READY");
    // Destroying the connection stops the alerter in good order: it becomes inactive, forgets its
    // connection and logs no error. An explicit Disconnect behaves differently, as the next test
    // shows.
    Doomed.reset();
    EXPECT_FALSE(Alerter.IsActive());
    EXPECT_EQ(Alerter.ThreadCount(), 0);
    EXPECT_EQ(Alerter.GetConnection(), nullptr);
    EXPECT_TRUE(Log.Errors().empty());
    try {
        // With the connection forgotten, Start must give the same message as an alerter that never
        // had one, and not touch the destroyed object.
        Alerter.Start();
        ADD_FAILURE() << "started without a connection";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), SConnectionNotDefined);
    }
}

TEST_F(GDSAlerterTest, ConnectionDetachedWhileListeningEndsWithAnError) {
    TGDSConnection Detached;
    Connect(Detached, true);
    Alerter.SetConnection(&Detached);
    Alerter.SetProbeInterval(100);
    StartListening({"READY"});
    WarmUp(Other, Log, "READY");
    // Detaches without telling the alerter to stop. The short probe interval set above keeps the
    // time until the listener notices small.
    Detached.Disconnect();
    ASSERT_TRUE(Log.WaitForError());
    EXPECT_FALSE(Alerter.IsActive());
    // Detached is local and goes before the fixture's alerter, so the alerter is pointed back to
    // the fixture's connection.
    Alerter.SetConnection(&Connection);
}

// Listener threads of several alerters may be making their errors at once: each
// mark is taken back by its own owner only.
TEST_F(GDSAlerterTest, FatalErrorMarksAreCounted) {
    TGDS& GDS = *Connection.GDS();
    ASSERT_FALSE(GDS.AlerterFatalError());
    GDS.EnterAlerterFatalError();
    GDS.EnterAlerterFatalError();
    GDS.LeaveAlerterFatalError();
    // Two marks were set and one was taken back, so the state must still hold; a plain flag would
    // already be cleared here.
    EXPECT_TRUE(GDS.AlerterFatalError());
    GDS.LeaveAlerterFatalError();
    EXPECT_FALSE(GDS.AlerterFatalError());
}

TEST_F(GDSAlerterTest, TwentyStartStopCycles) {
    for (int Cycle = 0; Cycle < 20; ++Cycle) {
        // The log lives through all the cycles, so each one has a ready name of its own; a
        // repeated name would count as reported before the listener was up.
        const String Ready = "CYCLE" + std::to_string(Cycle);
        std::vector<String> Names{Ready};
        // With the ready name this makes 17 names, so every cycle starts and ends two threads.
        for (int I = 0; I < 16; ++I)
            Names.push_back("C" + std::to_string(I));
        StartListening(Names);
        // Every few cycles the listeners get as far as an event before they stop;
        // the others stop while they may still be registering.
        if (Cycle % 5 == 0) WarmUp(Other, Log, Ready);
        Alerter.Stop();
        EXPECT_FALSE(Alerter.IsActive());
        EXPECT_EQ(Alerter.ThreadCount(), 0);
    }
    EXPECT_TRUE(Log.Errors().empty());
}

// ---- The private server: events from another process ----

struct TProcessResult {
    // Stays -1 when the program could not be started, and is -1 again when it ended by a signal,
    // so a check for 0 covers both.
    int ExitCode = -1;
    std::string Output;
};

// Runs isql-fb on Script; the login goes through its environment, never its arguments,
// and nothing goes through a shell.
TProcessResult RunIsql(const test::ServerDatabase& Db, const test::ServerLogin& Login,
                       const std::string& Script) {
    constexpr const char* IsqlPath = "/usr/bin/isql-fb";
    const test::TempDir Dir;
    const std::string ScriptPath = Dir.File("script.sql");
    const std::string OutputPath = Dir.File("output.txt");
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before isql reads it.
    std::ofstream(ScriptPath, std::ios::binary) << Script;

    // The login comes first, and inherited variables beginning with ISC_ are left out below, so
    // settings of the calling shell cannot compete with it.
    std::vector<std::string> Env{"ISC_USER=" + Login.User, "ISC_PASSWORD=" + Login.Password};
    for (char** E = environ; *E != nullptr; ++E)
        if (std::string_view(*E).rfind("ISC_", 0) != 0) Env.emplace_back(*E);
    // The pointers lead into the strings of Env, so they are collected only once Env is complete;
    // a later insertion could move the strings.
    std::vector<char*> Envp;
    for (std::string& Item : Env)
        Envp.push_back(Item.data());
    // posix_spawn finds the end of the environment and of the arguments by a null pointer, so both
    // lists need one.
    Envp.push_back(nullptr);
    // With -b isql stops at the first error and returns a nonzero code, so a failing script is not
    // mistaken for a good run.
    std::vector<std::string> Args{IsqlPath, "-q", "-b", "-i", ScriptPath, Db.ConnectionString()};
    std::vector<char*> Argv;
    for (std::string& Arg : Args)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // With an empty standard input isql cannot sit waiting for somebody to type.
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must come after the output file is opened, because it copies the descriptor as it stands
    // then; errors and normal output end up in the same file.
    posix_spawn_file_actions_adddup2(&Actions, STDOUT_FILENO, STDERR_FILENO);
    TProcessResult Result;
    pid_t Child = 0;
    // posix_spawn returns the error number itself, so that value is used for the message and not
    // errno.
    const int Error = posix_spawn(&Child, IsqlPath, &Actions, nullptr, Argv.data(), Envp.data());
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0) {
        Result.Output = std::string("cannot start ") + IsqlPath + ": " + strerror(Error);
        return Result;
    }
    int Status = 0;
    // A signal can interrupt the wait before the child has ended; only that case is tried again.
    while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    // Read before returning, since the temporary directory belongs to this function.
    std::ifstream Output(OutputPath, std::ios::binary);
    std::ostringstream Text;
    Text << Output.rdbuf();
    Result.Output = Text.str();
    return Result;
}

class GDSAlerterServerTest : public test::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A skip or failure in the base SetUp ends only that function. Without this check the code
        // below would go on without a usable server.
        if (IsSkipped() || HasFailure()) return;
        Db = std::make_unique<test::ServerDatabase>(Server, "alerter");
        Db->Execute(PostProcedure);
        Other = std::make_unique<RawAttachment>(Db->ConnectionString(), Db->Login());
        Connection.SetUsername(Server.User);
        Connection.SetPassword(Server.Password);
        Connection.SetServer(Server.Host);
        Connection.SetPort(std::to_string(Server.Port));
        Connection.SetDatabase(Db->Path());
        Connection.SetUseUnicode(true);
        Connection.Connect("");
        Alerter.SetConnection(&Connection);
        Log.Attach(Alerter);
    }
    void TearDown() override {
        Alerter.Stop();
        if (Connection.GetConnected()) Connection.Disconnect();
        // The posting attachment is closed here, before the database object that is destroyed with
        // the fixture.
        Other.reset();
    }

    std::unique_ptr<test::ServerDatabase> Db;
    std::unique_ptr<RawAttachment> Other;
    TGDSConnection Connection;
    TEventLog Log;
    TGDSAlerter Alerter;
};

TEST_F(GDSAlerterServerTest, EventsFromIsqlReachTheHandler) {
    SetNames(Alerter, {"READY", "EV_A", "EV_B"});
    Alerter.Start();
    WarmUp(*Other, Log, "READY");
    // SET TERM makes ^ end a statement, so the semicolon inside the block stays part of it. Each
    // COMMIT delivers its own events: two posts of EV_A as one report of 2, then EV_B as one
    // report of 1.
    const TProcessResult Result = RunIsql(*Db, Server,
                                          "SET TERM ^ ;\n"
                                          "EXECUTE PROCEDURE POST_TIMES('EV_A', 2)^\n"
                                          "COMMIT^\n"
                                          "EXECUTE BLOCK AS BEGIN POST_EVENT 'EV_B'; END^\n"
                                          "COMMIT^\n");
    ASSERT_EQ(Result.ExitCode, 0) << Result.Output;
    ASSERT_TRUE(Log.WaitFor("EV_A", 2));
    ASSERT_TRUE(Log.WaitFor("EV_B", 1));
    EXPECT_EQ(Log.Reports("EV_A"), std::vector<int32_t>{2});
    EXPECT_EQ(Log.Reports("EV_B"), std::vector<int32_t>{1});
    EXPECT_TRUE(Log.Errors().empty());
}

// The server kills the listening attachment again and again; each time its probe finds
// the loss, the error is reported, and stopping, detaching and attaching again go on
// safely in either order. When the probe fails, the remote client's event thread is
// still telling its waits of the loss: cancelling them or detaching before it has ended
// crashed inside the client now and then.
TEST_F(GDSAlerterServerTest, LostAttachmentsEndListeningWithAnErrorEachTime) {
    constexpr int Cycles = 8;
    for (int Cycle = 0; Cycle < Cycles; ++Cycle) {
        SCOPED_TRACE("cycle " + std::to_string(Cycle));
        // A fresh log for each cycle, because KillAttachment accepts exactly one error in the log
        // and the shared one would collect them.
        TEventLog CycleLog;
        CycleLog.Attach(Alerter);
        Alerter.SetProbeInterval(100);
        const String Ready = "READY" + std::to_string(Cycle);
        SetNames(Alerter, {Ready});
        Alerter.Start();
        WarmUp(*Other, CycleLog, Ready);
        ASSERT_NO_FATAL_FAILURE(KillAttachment(*Other, Connection, CycleLog, Alerter));
        // Odd cycles detach while the ended listener has not yet been stopped; even cycles stop
        // first. Both orders thus occur four times in the eight cycles.
        if (Cycle % 2 == 1) DisconnectLost(Connection);
        Alerter.Stop();
        EXPECT_EQ(Alerter.ThreadCount(), 0);
        Log.Attach(Alerter); // the cycle's log goes
        // In odd cycles this is the second detach, and an error from it is swallowed too. The
        // connection has to be given up before Connect can attach it for the next cycle.
        DisconnectLost(Connection);
        Connection.Connect("");
    }
}

} // namespace
} // namespace zemfa
