// ctest-labels: server
// The DetailDelay and FullRefresh options against the private server, the statements
// counted through the SQL monitor: a delayed detail runs one query for the master's last
// record once the master has settled (or at once when read), and a full refresh reruns
// the dataset's own query for the record's key, joined and computed columns with it.
#include "components/Jex.h"
#include "widgets/DelayedCalls.h"

#include "support/MonitorReceiver.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zemfa {
namespace {

using test::ServerDatabase;

// Builds a master query on ORDERS and a detail query on ITEMS in a private database for each test,
// and measures by the recorded statements when the detail runs. SetUp links the two through the
// data source, ID to ORDER_ID. The tests then move or read the queries and ask Executed how many
// statements named a table. Executed empties the shared Lines as it counts, so each call also
// starts the next count. The last test leaves the linked pair closed and opens queries of its own,
// since it is about refreshing one record.
class JexDetailDelayTest : public test::ServerTest {
protected:
    void SetUp() override {
        test::ServerTest::SetUp();
        // A skip inside the base SetUp returns from that function alone, so without this check the
        // setup would go on with no server to use.
        if (IsSkipped()) return;
        Db = std::make_unique<ServerDatabase>(Server, "delay");
        Db->Execute("CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Db->Execute("CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, ORDER_ID INTEGER, "
                    "QTY INTEGER, TWICE COMPUTED BY (QTY * 2))");
        for (int I = 1; I <= 5; ++I)
            Db->Execute("INSERT INTO ORDERS VALUES (" + std::to_string(I) + ", 'order" +
                        std::to_string(I) + "')");
        // Orders 2 to 4 have no item, so an ID of 50 or a QTY of 7 in the detail proves that it
        // stands on order 5.
        Db->Execute("INSERT INTO ITEMS (ID, ORDER_ID, QTY) VALUES (10, 1, 5)");
        Db->Execute("INSERT INTO ITEMS (ID, ORDER_ID, QTY) VALUES (50, 5, 7)");
        Connection = MakeComponent<TJexConnection>();
        Connection->SetDatabase(Db->ConnectionString());
        Connection->SetUsername(Server.User);
        Connection->SetPassword(Server.Password);
        Master = Query("SELECT ID, NAME FROM ORDERS ORDER BY ID");
        Source = MakeComponent<TDataSource>();
        Source->SetDataSet(Master.get());
        Detail = Query("SELECT ID, ORDER_ID, QTY FROM ITEMS");
        Detail->SetMasterSource(Source.get());
        Detail->SetMasterFields("ID");
        Detail->SetDetailFields("ORDER_ID");
        Monitor = test::MakeRecordingMonitor(Lines);
        // Limits the trace to executions, so that one run of a query leaves one line to count.
        Monitor->SetTraceFlags(TraceFlag(tfQExecute));
        Monitor->SetTransport(nullptr);
    }
    void TearDown() override {
        // Released by hand because Lines is declared last and would be destroyed before the
        // monitor that writes to it. The rest follows from user to used: detail, source, master,
        // connection, database.
        Monitor.reset();
        Detail.reset();
        Source.reset();
        Master.reset();
        Connection.reset();
        Db.reset();
    }
    // Gives the query back closed, so that the caller can still set the master link, parameters
    // and key fields before Open.
    TComponentPtr<TJexQuery> Query(const String& Text) {
        auto Q = MakeComponent<TJexQuery>();
        Q->SetConnection(Connection.get());
        Q->SetText(Text);
        return Q;
    }
    // Statements executed since the last call whose text has Part.
    size_t Executed(const String& Part) {
        // An empty Part is found in every text, so Executed("") counts all executions; the refresh
        // test uses it just to empty Lines.
        const size_t Count = size_t(std::count_if(Lines.begin(), Lines.end(), [&](const auto& L) {
            return L.Flag == tfQExecute && L.Text.find(Part) != String::npos;
        }));
        // Lines without Part go too, so one stretch of statements can be counted for one Part.
        Lines.clear();
        return Count;
    }

    std::unique_ptr<ServerDatabase> Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Master;
    TComponentPtr<TDataSource> Source;
    TComponentPtr<TJexQuery> Detail;
    TComponentPtr<TJexSQLMonitor> Monitor;
    std::vector<test::SQLLine> Lines;
};

TEST_F(JexDetailDelayTest, WithoutADelayEveryMoveOfTheMasterRunsTheDetail) {
    Master->Open();
    Detail->Open();
    // Drops the statements of the two Open calls, so that the count below covers the moves alone.
    Executed("ITEMS");
    for (int I = 0; I < 4; ++I)
        Master->Next();
    EXPECT_EQ(Executed("ITEMS"), 4u);
    EXPECT_EQ(Detail->FieldByName("ID")->AsInteger(), 50);
}

TEST_F(JexDetailDelayTest, ADelayedDetailRunsOnceWhenTheMasterHasSettled) {
    // Declared before Calls, which refers to it, and so destroyed after it.
    TClock Clock;
    TClockDelayedCalls Calls(Clock);
    Detail->Options().SetDetailDelay(300);
    Master->Open();
    Detail->Open();
    // The delay holds for moves of the master, not for opening: the first query runs at once.
    EXPECT_EQ(Executed("ITEMS"), 1u);
    // Each move restarts the wait.
    for (int I = 0; I < 4; ++I) {
        Master->Next();
        // 200 is less than the delay of 300, so no wait runs out between two moves, though 800
        // pass in all.
        Clock.Advance(200);
    }
    EXPECT_EQ(Executed("ITEMS"), 0u);
    // 200 have passed since the last move: 99 more make 299, still too early, and the next 1 makes
    // the full 300.
    Clock.Advance(99);
    EXPECT_EQ(Executed("ITEMS"), 0u);
    Clock.Advance(1);
    EXPECT_EQ(Executed("ITEMS"), 1u);
    EXPECT_EQ(Detail->FieldByName("ID")->AsInteger(), 50);
    EXPECT_EQ(Calls.PendingCount(), 0u);
}

TEST_F(JexDetailDelayTest, ReadingADelayedDetailBringsItUpToDateAtOnce) {
    // Without a loop to wait on nothing runs by itself; reading the detail runs it.
    const struct Kind {
        const char* Name;
        // Reads the detail in one way and checks for itself that the row found belongs to order 5.
        std::function<void(TJexQuery&)> Read;
    } Kinds[] = {
        {"field", [](TJexQuery& D) { EXPECT_EQ(D.FieldByName("ID")->AsInteger(), 50); }},
        {"move",
         [](TJexQuery& D) {
             D.First();
             EXPECT_EQ(D.FieldByName("QTY")->AsInteger(), 7);
         }},
        {"count", [](TJexQuery& D) { EXPECT_EQ(D.RecordCount(), 1); }},
    };
    // Far longer than the test takes, so a query that does run comes from the read.
    Detail->Options().SetDetailDelay(60000);
    for (const Kind& K : Kinds) {
        SCOPED_TRACE(K.Name);
        Master->Open();
        Detail->Open();
        Executed("ITEMS");
        // Goes to orders 5, 4 and 5 again: three moves, for which the read below runs one query.
        Master->Last();
        Master->Prior();
        Master->Last();
        EXPECT_EQ(Executed("ITEMS"), 0u);
        K.Read(*Detail);
        EXPECT_EQ(Executed("ITEMS"), 1u);
        Detail->FieldByName("ID")->AsInteger();
        EXPECT_EQ(Executed("ITEMS"), 0u);
        Master->Close();
        Detail->Close();
    }
}

TEST_F(JexDetailDelayTest, AClosedDetailDropsItsWait) {
    TClock Clock;
    TClockDelayedCalls Calls(Clock);
    Detail->Options().SetDetailDelay(100);
    Master->Open();
    Detail->Open();
    Master->Next();
    EXPECT_EQ(Calls.PendingCount(), 1u);
    Detail->Close();
    EXPECT_EQ(Calls.PendingCount(), 0u);
    Executed("ITEMS");
    // Ten times the delay, to show that no late call reaches the closed detail.
    Clock.Advance(1000);
    EXPECT_EQ(Executed("ITEMS"), 0u);
}

// A column of another table comes back with the query's own statement, for a
// sub-select and for a join alike.
TEST_F(JexDetailDelayTest, FullRefreshRerunsTheOwnQueryForTheKey) {
    const char* Texts[] = {
        "SELECT I.ID, I.QTY, I.TWICE, (SELECT NAME FROM ORDERS O WHERE O.ID = I.ORDER_ID) "
        "AS NAME FROM ITEMS I WHERE I.QTY > :LOW ORDER BY I.ID",
        "SELECT I.ID, I.QTY, I.TWICE, O.NAME FROM ITEMS I JOIN ORDERS O ON O.ID = I.ORDER_ID "
        "WHERE I.QTY > :LOW ORDER BY I.ID",
    };
    for (const char* Text : Texts) {
        SCOPED_TRACE(Text);
        // Takes back the rename of the pass before; otherwise the second text would open with
        // 'renamed' and the check of NAME would prove nothing.
        Db->Execute("UPDATE ORDERS SET NAME = 'order1' WHERE ID = 1");
        auto Q = Query(Text);
        Q->ParamByName("LOW")->SetAsInteger(0);
        Q->SetKeyFields("ID");
        Q->Open();
        Db->Execute("UPDATE ITEMS SET QTY = QTY + 1 WHERE ID = 10");
        Db->Execute("UPDATE ORDERS SET NAME = 'renamed' WHERE ID = 1");
        Q->Options().SetFullRefresh(true);
        // Still the 5 fetched by Open, although the table already holds 6; after the refresh QTY
        // is 6 and TWICE 12.
        const int Qty = Q->FieldByName("QTY")->AsInteger();
        Executed("");
        Q->RefreshRecord();
        EXPECT_EQ(Q->FieldByName("NAME")->AsString(), "renamed");
        EXPECT_EQ(Q->FieldByName("QTY")->AsInteger(), Qty + 1);
        EXPECT_EQ(Q->FieldByName("TWICE")->AsInteger(), 2 * Q->FieldByName("QTY")->AsInteger());
        EXPECT_EQ(Q->RecNo(), 1);
        // One statement: the query's own, for the key (besides the key's look-up).
        const auto Own = std::find_if(Lines.begin(), Lines.end(), [](const auto& L) {
            return L.Text.find("FROM ITEMS I") != String::npos;
        });
        // Must be an ASSERT, because the next lines read through Own.
        ASSERT_NE(Own, Lines.end());
        EXPECT_NE(Own->Text.find("ORDERS O"), String::npos) << Own->Text;
        EXPECT_NE(Own->Text.find("Q.ID = :"), String::npos) << Own->Text;
        // Comes after the checks on Own, since Executed clears the lines that Own points into.
        EXPECT_EQ(Executed("FROM ITEMS I"), 1u);

        // A row gone is handled as the generated refresh handles it.
        Db->Execute("DELETE FROM ITEMS WHERE ID = 10");
        Q->RefreshRecord();
        EXPECT_EQ(Q->RecordCount(), 1);
        EXPECT_EQ(Q->FieldByName("ID")->AsInteger(), 50);
        // Puts the row back for the next text, with the QTY it started from.
        Db->Execute("INSERT INTO ITEMS (ID, ORDER_ID, QTY) VALUES (10, 1, 5)");
    }
}

} // namespace
} // namespace zemfa
