// ctest-labels: server
// Batch execution over TCP: groups keep the largest size the statement allows, since
// every group costs round trips there.
#include "clientapi/GDSCommand.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zemfa {
namespace {

using test::ServerDatabase;
using test::ServerTest;

// A connection to Db and a transaction on it.
struct TSession {
    TGDSConnection Connection;
    TGDSTransaction Transaction;

    TSession(const test::ServerLogin& Server, const ServerDatabase& Db) {
        Connection.SetUsername(Server.User);
        Connection.SetPassword(Server.Password);
        Connection.SetDatabase(Db.ConnectionString());
        Connection.SetCharset("UTF8");
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    ~TSession() { Connection.Disconnect(); }

    // A batch of Rows rows of SQL whose parameter I has the type Types[I] and the value
    // Value(I, R) in row R.
    void Insert(TGDSCommand& C, const String& SQL, const std::vector<uint16_t>& Types, int32_t Rows,
                const std::function<Variant(int32_t, int32_t)>& Value) {
        C.SetConnection(&Connection);
        C.SetTransaction(&Transaction);
        C.SetSQL(SQL);
        for (int32_t I = 0; I < C.Params().Count(); ++I) {
            TParamDesc& Param = *C.Params()[I];
            Param.SetDataType(Types[static_cast<size_t>(I)]);
            Param.SetArraySize(Rows);
            for (int32_t R = 0; R < Rows; ++R)
                Param.SetItemValue(R, Value(I, R));
        }
        C.ExecuteBatch(Rows, 0);
    }
};

TEST_F(ServerTest, BatchGroupsOverTCPKeepTheirFullSize) {
    ServerDatabase Db(Server, "batch");
    Db.Execute("CREATE TABLE T (A INTEGER, S VARCHAR(10))");
    TSession Session(Server, Db);
    TGDSCommand C;
    // Embedded, these rows go in groups of 100 (their message budget).
    Session.Insert(C, "INSERT INTO T (A, S) VALUES (:A, :S)", {dtInt32, dtInt32}, 300,
                   [](int32_t I, int32_t R) { return Variant(I == 0 ? R : 2 * R); });
    EXPECT_EQ(C.GetLastBatchSize(), 150);
    EXPECT_EQ(C.GetRowsAffectedCount(), 300);
    Session.Transaction.Commit();
    EXPECT_EQ(Db.QueryValue("SELECT COUNT(*) || ',' || SUM(CAST(S AS INTEGER)) FROM T"),
              "300,89700");
}

TEST_F(ServerTest, WideBatchRowsOverTCPGoInGroupsOfAboutThirtyTwoKilobytes) {
    ServerDatabase Db(Server, "batchwide");
    // 280 message bytes a row: 250-row groups cost more than the round trips they save.
    Db.Execute("CREATE TABLE T (I INTEGER, BI BIGINT, D DOUBLE PRECISION, N NUMERIC(18,4), "
               "S VARCHAR(50) CHARACTER SET UTF8, TS TIMESTAMP)");
    TSession Session(Server, Db);
    TGDSCommand C;
    // The time stamps go as text, converted by the server.
    Session.Insert(C, "INSERT INTO T (I, BI, D, N, S, TS) VALUES (:I, :BI, :D, :N, :S, :TS)",
                   {dtInt32, dtInt64, dtFloat, dtInt32, dtString, dtString}, 1000,
                   [](int32_t I, int32_t R) {
                       if (I == 4) return Variant("row " + std::to_string(R));
                       if (I == 5) return Variant("2024-01-01 00:00:" + std::to_string(R % 60));
                       return Variant(R);
                   });
    EXPECT_EQ(C.GetLastBatchSize(), 100);
    EXPECT_EQ(C.GetRowsAffectedCount(), 1000);
    Session.Transaction.Commit();
    EXPECT_EQ(Db.QueryValue("SELECT COUNT(*) || ',' || SUM(I) || ',' || SUM(N) || ',' || "
                            "SUM(EXTRACT(SECOND FROM TS)) FROM T"),
              "1000,499500,499500.0000,29100.0000");
}

TEST_F(ServerTest, BatchGroupsOverTCPCountWhatSingleExecutionsCount) {
    ServerDatabase Db(Server, "batchcount");
    Db.Execute("CREATE TABLE T (ID INTEGER, GRP INTEGER, V INTEGER)");
    // Every change touches all rows of the log: none of them counts as the statement's.
    Db.Execute("CREATE TABLE TLOG (N INTEGER)");
    Db.Execute("CREATE TRIGGER T_LOG FOR T AFTER INSERT OR UPDATE AS BEGIN "
               "INSERT INTO TLOG (N) VALUES (1); UPDATE TLOG SET N = N + 1; END");
    TSession Session(Server, Db);
    TGDSCommand Fill;
    Session.Insert(Fill, "INSERT INTO T (ID, GRP, V) VALUES (:ID, :GRP, :V)",
                   {dtInt32, dtInt32, dtInt32}, 150, [](int32_t I, int32_t R) {
                       return Variant(I == 0 ? R : I == 1 ? R % 10 : 0);
                   });
    EXPECT_EQ(Fill.GetRowsAffectedCount(), 150);
    struct TCase {
        const char* SQL;
        int32_t Rows;
        int32_t Group;
        int32_t Counted;
        std::function<Variant(int32_t, int32_t)> Value;
    };
    const TCase Cases[] = {
        // From none to fifteen rows each, in groups of 128 and 3.
        {"UPDATE T SET V = V + :D WHERE GRP = :GRP", 131, 3, 101 * 15,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? 1 : R % 13); }},
        // Only the keys not there yet: 84 of 127, in groups of 64 and 63.
        {"MERGE INTO T USING (SELECT CAST(:ID AS INTEGER) AS ID FROM RDB$DATABASE) S ON T.ID = "
         "S.ID WHEN NOT MATCHED THEN INSERT (ID, GRP, V) VALUES (S.ID, -1, 1)",
         127, 63, 84, [](int32_t, int32_t R) { return Variant(R + 107); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.SQL);
        const std::vector<uint16_t> Types(Case.SQL[0] == 'U' ? 2 : 1, dtInt32);
        Session.Transaction.Savepoint("BEFORE_BATCH");
        TGDSCommand Batch;
        Session.Insert(Batch, Case.SQL, Types, Case.Rows, Case.Value);
        EXPECT_EQ(Batch.GetLastBatchSize(), Case.Group);
        Session.Transaction.RollbackToSavepoint("BEFORE_BATCH");
        TGDSCommand Single;
        Single.SetConnection(&Session.Connection);
        Single.SetTransaction(&Session.Transaction);
        Single.SetSQL(Case.SQL);
        for (size_t I = 0; I < Types.size(); ++I)
            Single.Params()[static_cast<int32_t>(I)]->SetDataType(dtInt32);
        int32_t Sum = 0;
        for (int32_t R = 0; R < Case.Rows; ++R) {
            for (size_t I = 0; I < Types.size(); ++I)
                Single.Params()[static_cast<int32_t>(I)]->SetValue(
                    Case.Value(static_cast<int32_t>(I), R));
            Single.Execute();
            Sum += Single.GetRowsAffectedCount();
        }
        EXPECT_EQ(Sum, Case.Counted);
        EXPECT_EQ(Batch.GetRowsAffectedCount(), Sum);
        Session.Transaction.RollbackToSavepoint("BEFORE_BATCH");
    }
    Session.Transaction.Rollback();
}

} // namespace
} // namespace zemfa
