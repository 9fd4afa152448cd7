// ctest-labels: embedded
// What the components read of the record set and the command besides the data: the
// framework switches, the fetched-rows counter and the command counter; and the unit's
// main-thread test.
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "framework/ZrFunctions.h"
#include "framework/ZrProps.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <thread>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Checks the record set, command and connection mostly through calls a component would make, by
// property number or through the base classes. The suite shares one database whose table T holds
// 60 rows; each test gets its own attachment and a started transaction. TearDown rolls back a
// transaction still open before it detaches, and the row counts expected here depend on inserted
// rows not staying behind.
class FrameworkPointsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("points.fdb");
        Db->Execute("CREATE TABLE T (A INTEGER)");
        // A runs from 0 to 59, which gives both the total of 60 and the 7 rows matching A < 7 that
        // the fetch test expects.
        Db->Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 60) DO BEGIN "
                    "INSERT INTO T VALUES (:I); I = I + 1; END END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    void TearDown() override {
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
};

EmbeddedDatabase* FrameworkPointsTest::Db = nullptr;

TEST_F(FrameworkPointsTest, RecordSetKeepsSwitches12And37) {
    TGDSRecordSet Rs;
    // Both values are written and read back, so a switch stuck at either one fails whatever its
    // starting value is.
    for (const int32_t Id : {pidRsFlag12, pidRsFlag37}) {
        SCOPED_TRACE(Id);
        Variant Value;
        ASSERT_TRUE(Rs.SetProp(Id, Variant(false)));
        ASSERT_TRUE(Rs.GetProp(Id, Value));
        EXPECT_FALSE(Value.AsBoolean());
        ASSERT_TRUE(Rs.SetProp(Id, Variant(true)));
        ASSERT_TRUE(Rs.GetProp(Id, Value));
        EXPECT_TRUE(Value.AsBoolean());
    }
}

TEST_F(FrameworkPointsTest, FetchedRowsCountFromEachOpen) {
    TGDSRecordSet Rs;
    Rs.SetConnection(&Connection);
    Rs.SetTransaction(&Transaction);
    Rs.SetSQL("SELECT A FROM T");
    Rs.SetFetchRows(25);
    Rs.Open();
    // Open may fetch nothing or up to one block of 25 rows, so only the range is fixed.
    const int64_t AfterOpen = Rs.GetRowsFetched();
    EXPECT_GE(AfterOpen, 0);
    EXPECT_LE(AfterOpen, 25);
    Rs.FetchAll();
    EXPECT_EQ(Rs.GetRowsFetched(), 60);
    // Reopening must restart the counter; one that kept adding would show 120 after the second
    // FetchAll.
    Rs.Reopen();
    Rs.FetchAll();
    EXPECT_EQ(Rs.GetRowsFetched(), 60);
    Rs.Close();
    Rs.SetSQL("SELECT A FROM T WHERE A < 7");
    Rs.Open();
    Rs.FetchAll();
    EXPECT_EQ(Rs.GetRowsFetched(), 7);
}

TEST_F(FrameworkPointsTest, CommandCounterAnswersTheRowsOfTheLastBatch) {
    TGDSCommand C;
    C.SetConnection(&Connection);
    C.SetTransaction(&Transaction);
    Variant Counter;
    // The property must be answered with 0 even before the command has SQL.
    ASSERT_TRUE(C.GetProp(pidCmdCounter88, Counter));
    EXPECT_EQ(Counter.AsInteger(), 0);
    C.SetSQL("INSERT INTO T (A) VALUES (:A)");
    TParamDesc& Param = *C.Params()[0];
    Param.SetDataType(dtInt32);
    Param.SetArraySize(12);
    for (int32_t R = 0; R < 12; ++R)
        Param.SetItemValue(R, Variant(1000 + R));
    // The array holds 12 values but the batch is asked for 9 rows, so a counter that reported the
    // array size would fail.
    C.ExecuteBatch(9, 3);
    ASSERT_TRUE(C.GetProp(pidCmdCounter88, Counter));
    EXPECT_EQ(Counter.AsInteger(), 9);
}

TEST_F(FrameworkPointsTest, MapRuleSlotsAndSharedAttachmentsThroughTheBases) {
    TGDSRecordSet Rs;
    TZrRecordSet& RsBase = Rs;
    TZrConnection& Base = Connection;
    EXPECT_EQ(RsBase.MapRules(), &Rs.GetMapRules());
    EXPECT_EQ(Base.MapRules(), &Connection.GetMapRules());

    TGDSConnection Guest;
    static_cast<TZrConnection&>(Guest).AssignConnect(&Base);
    EXPECT_TRUE(Guest.GetConnected());
    // Equal handles show that the guest uses the owner's attachment and did not open a second one.
    EXPECT_EQ(Guest.GetDatabaseHandle(), Connection.GetDatabaseHandle());
    Guest.AssignConnect(nullptr);
    EXPECT_FALSE(Guest.GetConnected());

    // A connection of another kind has no attachment that a Firebird one could share.
    class TOther : public TZrConnection {
    public:
        // MapRules and AssignConnect are not overridden here, so the checks below see what the
        // base class does by itself.
        void Disconnect() override {}
        String GetServerVersion() override { return {}; }
        String GetServerVersionFull() override { return {}; }
        String GetClientVersion() override { return {}; }
    } Other;
    EXPECT_THROW(Guest.AssignConnect(&Other), EArgumentException);
    EXPECT_THROW(Other.AssignConnect(&Base), ENotSupportedException);
    EXPECT_EQ(Other.MapRules(), nullptr);
    // The owner must outlast both the guest's release of the shared attachment and the refused
    // assignments.
    EXPECT_TRUE(Connection.GetConnected());
}

TEST(ZrFunctionsTest, IsMainThreadOnlyOnTheMainThread) {
    EXPECT_TRUE(IsMainThread());
    // Starts as true so that only the worker's own answer can make it false; the join makes the
    // later read well ordered.
    bool OnWorker = true;
    std::thread Worker([&OnWorker] { OnWorker = IsMainThread(); });
    Worker.join();
    EXPECT_FALSE(OnWorker);
}

} // namespace
} // namespace zemfa
