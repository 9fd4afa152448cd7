// ctest-labels: embedded
// EXECUTE BLOCK with RETURNS is a selectable statement for Firebird 3: its outputs arrive as
// rows of a cursor, one per SUSPEND, and a block without SUSPEND sends none. The command must
// report that as an empty result, never as stale or garbage output values.
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

class ExecuteBlockOutputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db.Path());
        Connection.SetCharset("UTF8");
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    void TearDown() override {
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
    }

    // The rows of X that the block returns through a record set.
    std::vector<int32_t> Rows(const String& SQL) {
        TGDSRecordSet Rs;
        Rs.SetConnection(&Connection);
        Rs.SetTransaction(&Transaction);
        Rs.SetSQL(SQL);
        Rs.Open();
        std::vector<int32_t> Result;
        while (Rs.GetNextRecord(nullptr))
            Result.push_back(
                Rs.GetFieldValue(Rs.Fields().FieldByName("X"), Rs.GetCurrentRecord()).AsInteger());
        Rs.Close();
        return Result;
    }

    test::EmbeddedDatabase Db{"block.fdb"};
    TGDSConnection Connection;
    TGDSTransaction Transaction;
};

TEST_F(ExecuteBlockOutputsTest, EverySuspendIsOneRow) {
    EXPECT_EQ(Rows("EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN X = 5; SUSPEND; X = 6; SUSPEND; "
                   "END"),
              (std::vector<int32_t>{5, 6}));
}

TEST_F(ExecuteBlockOutputsTest, WithoutSuspendThereIsNoRowAndNoOutputValue) {
    EXPECT_TRUE(Rows("EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN X = 5; END").empty());

    TGDSCommand Command;
    Command.SetConnection(&Connection);
    Command.SetTransaction(&Transaction);
    Command.SetSQL("EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN X = 5; END");
    Command.Prepare();
    // The server declares it a cursor: no parameter pretends to hold X.
    EXPECT_EQ(Command.GetSQLType(), stSelect);
    EXPECT_EQ(Command.Params().Count(), 0);
    EXPECT_NO_THROW(Command.Execute());
    Command.Close();
    Command.Unprepare();
}

} // namespace
} // namespace zemfa
