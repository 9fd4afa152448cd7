/*
 * Runs the base classes of connections, transactions and commands without a server. The fakes fill
 * in the abstract methods and write each start, commit, rollback and execute to one shared log, so
 * a test can compare the order of calls. The fixture points Log at its own vector before each test
 * and clears it afterwards; the logging methods do not check it, so they may be called only while
 * a test runs.
 */
#include "framework/ZrAccess.h"
#include "framework/ZrProps.h"

#include <gtest/gtest.h>

#include <vector>

namespace zemfa {
namespace {

// Global because the connection makes its commands and transactions through functions without
// arguments, which leave no way to hand a log over. The fixture owns the vector.
std::vector<String>* Log = nullptr;

class FakeTransaction : public TZrTransaction {
public:
    // The flag is this fake's only state, and this getter is how the base class's CheckActive and
    // CheckInactive can learn of it.
    bool GetInTransaction() const override { return FActive; }
    void StartTransaction() override {
        FActive = true;
        Log->push_back("start");
    }
    void Commit() override {
        FActive = false;
        Log->push_back("commit");
    }
    void Rollback() override {
        FActive = false;
        Log->push_back("rollback");
    }
    int64_t GetMultiTransactionID() override { return 0; }
    void CommitRetaining() override {}
    void RollbackRetaining() override {}
    void Savepoint(const String&) override {}
    void ReleaseSavepoint(const String&) override {}
    void RollbackToSavepoint(const String&) override {}
    void Reset() override { FActive = false; }
    bool CanRestoreAfterFailover() const override { return false; }

private:
    bool FActive = false;
};

class FakeCommand : public TZrCommand {
public:
    TCursorState GetCursorState() const override { return FState; }
    void SetCursorState(TCursorState Value) override { FState = Value; }
    void Execute() override {
        // Logged before the failure, so a statement that raises still leaves its entry.
        Log->push_back("execute " + FSQL);
        if (FSQL == "fail") throw EDatabaseError("failed");
    }

private:
    TCursorState FState = csInactive;
};

class FakeConnection : public TZrConnection {
public:
    TZrCommandClass GetCommandClass() const override {
        // Each call makes a new object that belongs to the caller.
        return []() -> std::unique_ptr<TZrCommand> { return std::make_unique<FakeCommand>(); };
    }
    TZrTransactionClass GetTransactionClass() const override {
        return
            []() -> std::unique_ptr<TZrTransaction> { return std::make_unique<FakeTransaction>(); };
    }
    void Disconnect() override {}
    String GetServerVersion() override { return ""; }
    String GetServerVersionFull() override { return ""; }
    String GetClientVersion() override { return ""; }
};

class ZrAccessTest : public ::testing::Test {
protected:
    void SetUp() override { Log = &FLog; }
    void TearDown() override { Log = nullptr; }
    std::vector<String> FLog;
};

TEST_F(ZrAccessTest, InternalTransactionHoldsItsConnection) {
    FakeConnection C;
    TZrTransaction* Tr = C.GetInternalTransaction();
    ASSERT_NE(Tr, nullptr);
    EXPECT_EQ(C.GetInternalTransaction(), Tr);
    ASSERT_EQ(Tr->Connections().Count(), 1);
    EXPECT_EQ(Tr->Connections().Items(0), &C);
    // False means that the connection was already in the list, which holds it only once.
    EXPECT_FALSE(Tr->AddConnection(&C));
    EXPECT_THROW(Tr->Connections().Items(1), EListError);
}

TEST_F(ZrAccessTest, ExecuteSQLRunsInItsOwnTransaction) {
    FakeConnection C;
    C.ExecuteSQL("ok");
    // The error has to reach the caller even though the transaction is rolled back on the way.
    EXPECT_THROW(C.ExecuteSQL("fail"), EDatabaseError);
    // The second "start" shows that the first call left no transaction open.
    EXPECT_EQ(FLog, (std::vector<String>{"start", "execute ok", "commit", "start", "execute fail",
                                         "rollback"}));
    auto Command = C.CreateCommand();
    EXPECT_EQ(Command->GetConnection(), &C);
    EXPECT_EQ(Command->GetTransaction(), C.GetInternalTransaction());
}

TEST_F(ZrAccessTest, TransactionChecksAndConnections) {
    FakeConnection C1, C2;
    FakeTransaction Tr;
    EXPECT_THROW(Tr.CheckActive(), EDatabaseError);
    Tr.CheckInactive();
    EXPECT_TRUE(Tr.AddConnection(&C1));
    EXPECT_TRUE(Tr.AddConnection(&C2));
    Tr.StartTransaction();
    Tr.CheckActive();
    EXPECT_THROW(Tr.CheckInactive(), EDatabaseError);
    // The list cannot change under an active transaction.
    EXPECT_THROW(Tr.RemoveConnection(&C1), EDatabaseError);
    Tr.Commit();
    EXPECT_TRUE(Tr.RemoveConnection(&C1));
    // Removing C1 closes the gap, so C2 moves from index 1 to 0.
    EXPECT_EQ(Tr.Connections().IndexOf(&C2), 0);
}

TEST_F(ZrAccessTest, BaseProps) {
    FakeConnection C;
    Variant V;
    EXPECT_TRUE(C.SetProp(pidUsername, Variant("U")));
    EXPECT_TRUE(C.GetProp(pidUsername, V));
    EXPECT_EQ(V.AsString(), "U");
    EXPECT_TRUE(C.SetProp(pidDefaultSortType, Variant(uint8_t(2))));
    EXPECT_TRUE(C.GetProp(pidDefaultSortType, V));
    EXPECT_EQ(V.VarType(), varByte);
    // SetProp and GetProp answer false for a property that the class does not handle, instead of
    // raising.
    EXPECT_FALSE(C.SetProp(pidDatabase, Variant("x")));
    FakeTransaction Tr;
    EXPECT_TRUE(Tr.SetProp(pidIsolationLevel, Variant(uint8_t(ilSnapshot))));
    EXPECT_EQ(Tr.GetIsolationLevel(), ilSnapshot);
    EXPECT_TRUE(Tr.GetProp(pidTransactionReadOnly, V));
    EXPECT_FALSE(V.AsBoolean());
    EXPECT_FALSE(Tr.GetProp(1033, V));
}

} // namespace
} // namespace zemfa
