// ctest-labels: server
// Batch execution over TCP: groups keep the largest size the statement allows, since
// every group costs round trips there.
#include "clientapi/GDSCommand.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::ServerDatabase;
using test::ServerTest;

TEST_F(ServerTest, BatchGroupsOverTCPKeepTheirFullSize) {
    ServerDatabase Db(Server, "batch");
    Db.Execute("CREATE TABLE T (A INTEGER, S VARCHAR(10))");
    TGDSConnection Connection;
    Connection.SetUsername(Server.User);
    Connection.SetPassword(Server.Password);
    Connection.SetDatabase(Db.ConnectionString());
    Connection.SetCharset("UTF8");
    Connection.Connect("");
    TGDSTransaction Transaction;
    Transaction.AddConnection(&Connection);
    Transaction.StartTransaction();
    TGDSCommand C;
    C.SetConnection(&Connection);
    C.SetTransaction(&Transaction);
    // Embedded, these rows go in groups of 100 (their message budget).
    C.SetSQL("INSERT INTO T (A, S) VALUES (:A, :S)");
    for (int32_t I = 0; I < 2; ++I) {
        TParamDesc& Param = *C.Params()[I];
        Param.SetDataType(dtInt32);
        Param.SetArraySize(300);
        for (int32_t R = 0; R < 300; ++R)
            Param.SetItemValue(R, Variant(I == 0 ? R : 2 * R));
    }
    C.ExecuteBatch(300, 0);
    EXPECT_EQ(C.GetLastBatchSize(), 150);
    EXPECT_EQ(C.GetRowsAffectedCount(), 300);
    Transaction.Commit();
    EXPECT_EQ(Db.QueryValue("SELECT COUNT(*) || ',' || SUM(CAST(S AS INTEGER)) FROM T"),
              "300,89700");
    Connection.Disconnect();
}

} // namespace
} // namespace zemfa
