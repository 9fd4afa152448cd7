// ctest-labels: embedded
// Pooled connection components on the embedded engine: reuse by equal settings only,
// the size limit with its wait, the lifetime, broken attachments, eight threads, and
// pools emptied from another thread.
#include "components/Jex.h"

#include "clientapi/GDSConnection.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using namespace std::chrono_literals;

class JexPoolingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("pool.fdb");
        Db->Execute("CREATE PROCEDURE ATT RETURNS (ID INTEGER) AS BEGIN ID = CURRENT_CONNECTION; "
                    "END");
    }
    static void TearDownTestSuite() {
        DisconnectConnections();
        delete Db;
        Db = nullptr;
    }
    // The pools outlive the components: each test starts with empty ones.
    void TearDown() override { DisconnectConnections(); }

    static TComponentPtr<TJexConnection> Pooled(int32_t MaxPoolSize = 100) {
        auto C = test::EmbeddedConnection(Db->Path(), "UTF8");
        C->PoolingOptions().SetMaxPoolSize(MaxPoolSize);
        C->SetPooling(true);
        return C;
    }
    // The server's number of the attachment the component works on.
    static int32_t AttachmentId(TJexConnection& C) {
        auto SQL = MakeComponent<TJexSQL>();
        SQL->SetConnection(&C);
        SQL->SetText("EXECUTE PROCEDURE ATT");
        SQL->Params().CreateParam(ftUnknown, "ID", ptOutput);
        SQL->Execute();
        return SQL->ParamByName("ID")->AsInteger();
    }
    static int32_t ConnectedId(TJexConnection& C) {
        C.Connect();
        return AttachmentId(C);
    }

    static EmbeddedDatabase* Db;
};

EmbeddedDatabase* JexPoolingTest::Db = nullptr;

TEST_F(JexPoolingTest, EqualSettingsShareAnAttachmentAndOthersDoNot) {
    auto A = Pooled();
    const int32_t First = ConnectedId(*A);
    A->Disconnect();
    auto B = Pooled();
    EXPECT_EQ(ConnectedId(*B), First);
    // While B holds it, A gets an attachment of its own.
    const int32_t Second = ConnectedId(*A);
    EXPECT_NE(Second, First);
    A->Disconnect();
    B->Disconnect();

    struct TCase {
        const char* Name;
        std::function<void(TJexConnection&)> Change;
    };
    const TCase Cases[] = {
        {"EnableMemos", [](TJexConnection& C) { C.Options().SetEnableMemos(true); }},
        {"CharLength", [](TJexConnection& C) { C.Options().SetCharLength(2); }},
        {"SSL options", [](TJexConnection& C) { C.SSLOptions().SetServerPublicFile("k.pem"); }},
        {"charset", [](TJexConnection& C) { C.Options().SetCharset("WIN1252"); }},
        {"parameters", [](TJexConnection& C) { C.Params().Add("num_buffers=100"); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        auto C = Pooled();
        Case.Change(*C);
        const int32_t Id = ConnectedId(*C);
        EXPECT_NE(Id, First);
        EXPECT_NE(Id, Second);
    }
    // The idle ones are still there for equal settings.
    const int32_t Again = ConnectedId(*A);
    EXPECT_TRUE(Again == First || Again == Second) << Again;
}

TEST_F(JexPoolingTest, AFullPoolMakesACallerWaitAndThenFailClearly) {
    auto A = Pooled(1);
    auto B = Pooled(1);
    A->PoolingOptions().SetWaitTimeout(300);
    B->PoolingOptions().SetWaitTimeout(300);
    const int32_t Id = ConnectedId(*A);
    const auto Start = std::chrono::steady_clock::now();
    try {
        B->Connect();
        FAIL() << "connected beyond the pool's size";
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message().find("300 ms"), String::npos) << E.Message();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - Start, 250ms);
    EXPECT_FALSE(B->Connected());
    // A waiting caller gets the connection as soon as it is given back.
    B->PoolingOptions().SetWaitTimeout(10000);
    std::thread Waiter([&B] { B->Connect(); });
    std::this_thread::sleep_for(100ms);
    A->Disconnect();
    Waiter.join();
    ASSERT_TRUE(B->Connected());
    EXPECT_EQ(AttachmentId(*B), Id);
}

TEST_F(JexPoolingTest, AnAttachmentOlderThanTheLifetimeIsNotReused) {
    auto A = Pooled();
    A->PoolingOptions().SetConnectionLifetime(500);
    const auto Start = std::chrono::steady_clock::now();
    const int32_t Id = ConnectedId(*A);
    A->Disconnect();
    const int32_t Again = ConnectedId(*A);
    // Reused while younger than the lifetime, which a loaded machine may outrun.
    if (std::chrono::steady_clock::now() - Start < 500ms) {
        EXPECT_EQ(Again, Id);
    }
    A->Disconnect();
    std::this_thread::sleep_for(600ms);
    EXPECT_NE(ConnectedId(*A), Id);
}

TEST_F(JexPoolingTest, ABrokenAttachmentIsDropped) {
    const auto Break = [](int32_t Id) {
        Db->Execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(Id));
    };
    // Validated before reuse: the next connect gets a working attachment.
    auto A = Pooled();
    const int32_t Id = ConnectedId(*A);
    A->Disconnect();
    Break(Id);
    const int32_t Fresh = ConnectedId(*A);
    EXPECT_NE(Fresh, Id);
    A->Disconnect();
    // Without validation the broken one is handed out; it fails and goes on disconnect.
    auto B = Pooled();
    B->PoolingOptions().SetValidate(false);
    const int32_t Unchecked = ConnectedId(*B);
    B->Disconnect();
    Break(Unchecked);
    B->Connect();
    EXPECT_THROW(AttachmentId(*B), EDatabaseError);
    B->Disconnect();
    EXPECT_NE(ConnectedId(*B), Unchecked);
}

TEST_F(JexPoolingTest, EightThreadsShareAPoolOfThree) {
    constexpr int Threads = 8;
    constexpr int Cycles = 15;
    std::mutex Lock;
    std::set<int32_t> Ids;
    std::atomic<int> Failures{0};
    std::vector<std::thread> Workers;
    for (int T = 0; T < Threads; ++T)
        Workers.emplace_back([&] {
            try {
                auto C = Pooled(3);
                C->PoolingOptions().SetWaitTimeout(30000);
                for (int I = 0; I < Cycles; ++I) {
                    const int32_t Id = ConnectedId(*C);
                    C->Disconnect();
                    std::lock_guard Guard(Lock);
                    Ids.insert(Id);
                }
            } catch (const std::exception& E) {
                ++Failures;
                ADD_FAILURE() << E.what();
            }
        });
    for (std::thread& W : Workers)
        W.join();
    EXPECT_EQ(Failures.load(), 0);
    EXPECT_GE(Ids.size(), 1u);
    EXPECT_LE(Ids.size(), 3u);
}

// An embedded attachment whose reuse check waits until the test lets it go on, so that
// a clear can run right while another thread checks an idle attachment.
class THeldCheckConnection : public TGDSConnection {
public:
    static inline std::mutex Lock;
    static inline std::condition_variable Changed;
    static inline bool Checking = false;
    static inline bool Go = false;
    static inline std::atomic<int> Made{0};
    const int Serial = ++Made;
    bool CheckIsValid() override {
        std::unique_lock Guard(Lock);
        Checking = true;
        Changed.notify_all();
        Changed.wait(Guard, [] { return Go; });
        return TGDSConnection::CheckIsValid();
    }
};

class TParametersSource : public TJexConnection {
public:
    using TJexConnection::TJexConnection;
    void WriteParameters(TZrConnectionParameters& P) { SetConnectionParameters(P); }
};

class THeldCheckPool : public TJexLocalConnectionPool {
public:
    using TJexLocalConnectionPool::TJexLocalConnectionPool;

protected:
    TZrConnectorClass GetConnectorClass() const override {
        return [] { return std::unique_ptr<TZrConnection>(new THeldCheckConnection); };
    }
};

TEST_F(JexPoolingTest, AClearWhileAnotherThreadChecksAnIdleAttachmentKeepsItFromReuse) {
    // The settings a component connects the embedded engine with.
    TJexConnectionParameters Parameters;
    auto Source = MakeComponent<TParametersSource>();
    Source->SetDatabase(Db->Path());
    Source->SetUsername("SYSDBA");
    Source->WriteParameters(Parameters);
    THeldCheckPool Pool(TJexConnectionPoolManager::Instance(), Parameters);
    std::unique_ptr<TZrConnection> Old = Pool.GetConnection(0);
    const int OldSerial = static_cast<THeldCheckConnection&>(*Old).Serial;
    Pool.PutConnection(std::move(Old));
    ASSERT_EQ(Pool.IdleCount(), 1);
    std::unique_ptr<TZrConnection> Taken;
    std::thread Taker([&] { Taken = Pool.GetConnection(0); });
    {
        std::unique_lock Guard(THeldCheckConnection::Lock);
        THeldCheckConnection::Changed.wait(Guard, [] { return THeldCheckConnection::Checking; });
    }
    Pool.Clear();
    {
        std::lock_guard Guard(THeldCheckConnection::Lock);
        THeldCheckConnection::Go = true;
    }
    THeldCheckConnection::Changed.notify_all();
    Taker.join();
    // The taker got a new attachment; the old one is gone.
    ASSERT_TRUE(Taken);
    EXPECT_NE(static_cast<THeldCheckConnection&>(*Taken).Serial, OldSerial);
    EXPECT_TRUE(Taken->GetConnected());
    EXPECT_EQ(Pool.ConnectionCount(), 1);
    EXPECT_EQ(Pool.IdleCount(), 0);
    Pool.PutConnection(std::move(Taken));
    Pool.Clear();
    EXPECT_EQ(Pool.ConnectionCount(), 0);
}

TEST_F(JexPoolingTest, PoolsAreEmptiedFromAnotherThreadWhileWorkersUseThem) {
    constexpr int Threads = 4;
    constexpr int Cycles = 20;
    std::atomic<int> Failures{0};
    std::atomic<int> Running{Threads};
    std::vector<std::thread> Workers;
    for (int T = 0; T < Threads; ++T)
        Workers.emplace_back([&] {
            try {
                auto C = Pooled(2);
                C->PoolingOptions().SetWaitTimeout(30000);
                for (int I = 0; I < Cycles; ++I) {
                    ConnectedId(*C);
                    C->Disconnect();
                }
            } catch (const std::exception& E) {
                ++Failures;
                ADD_FAILURE() << E.what();
            }
            --Running;
        });
    std::thread Clearer([&] {
        while (Running.load() > 0)
            ClearConnectionPools();
    });
    for (std::thread& W : Workers)
        W.join();
    Clearer.join();
    EXPECT_EQ(Failures.load(), 0);
}

// Random steps of three pooled components of equal settings (connect, disconnect, start,
// insert, commit, rollback), checked after each against a model: another attachment
// reads what is committed, each component's transaction sees the committed rows and its
// own, a component without one sees only the committed rows, and no two connected
// components share an attachment. Two components commit at disconnect, the third rolls
// back: an attachment goes back to the pool with nothing of its user's transaction.
TEST_F(JexPoolingTest, GeneratedStepsKeepEachComponentsTransactionItsOwn) {
    Db->Execute("RECREATE TABLE P (V INTEGER)");
    struct TUser {
        TComponentPtr<TJexConnection> C;
        bool Connected = false, Active = false;
        std::vector<int32_t> Pending;
    };
    std::vector<TUser> Users(3);
    for (size_t I = 0; I < Users.size(); ++I) {
        Users[I].C = Pooled(int32_t(Users.size()));
        Users[I].C->DefaultTransaction()->SetDefaultCloseAction(I != 1 ? taCommit : taRollback);
    }
    std::vector<int32_t> Committed;
    const auto Text = [](std::vector<int32_t> Values) {
        std::sort(Values.begin(), Values.end());
        std::string Result;
        for (const int32_t V : Values)
            Result += (Result.empty() ? "" : ",") + std::to_string(V);
        return Result;
    };
    constexpr const char* Read = "SELECT LIST(V, ',') FROM (SELECT V FROM P ORDER BY V)";
    // What a component reads in the transaction given.
    const auto Seen = [&](TJexConnection& C, TJexTransaction* Transaction, const char* Sql) {
        auto Q = test::QueryOn(C);
        if (Transaction != nullptr) Q->SetTransaction(Transaction);
        Q->SetText(Sql);
        Q->Open();
        const std::string Values = Q->Fields()[0]->AsString();
        Q->Close();
        return Values;
    };
    const auto Commit = [&](TUser& User) {
        Committed.insert(Committed.end(), User.Pending.begin(), User.Pending.end());
        User.Pending.clear();
        User.Active = false;
    };
    const auto RolledBack = [](TUser& User) {
        User.Pending.clear();
        User.Active = false;
    };
    std::mt19937 Random(5);
    int32_t Next = 1;
    for (int32_t Step = 0; Step < 200; ++Step) {
        const size_t I = Random() % Users.size();
        TUser& User = Users[I];
        TJexTransaction& Transaction = *User.C->DefaultTransaction();
        std::string Did = "component " + std::to_string(I) + ": ";
        // A user's next step follows where it stands: often one that ends its
        // transaction by a disconnect, so that attachments go back with one running.
        enum TAction { aConnect, aDisconnect, aStart, aInsert, aCommit, aRollback };
        constexpr TAction Idle[] = {aStart, aStart, aInsert, aDisconnect};
        constexpr TAction Working[] = {aInsert,   aInsert,     aCommit,
                                       aRollback, aDisconnect, aDisconnect};
        const TAction Action = !User.Connected ? (Random() % 4 ? aConnect : aDisconnect)
                               : !User.Active  ? Idle[Random() % std::size(Idle)]
                                               : Working[Random() % std::size(Working)];
        switch (Action) {
        case aConnect:
            Did += "connect";
            User.C->Connect();
            User.Connected = true;
            break;
        case aDisconnect:
            Did += "disconnect";
            User.C->Disconnect();
            if (User.Active && I != 1) Commit(User);
            RolledBack(User);
            User.Connected = false;
            break;
        case aStart:
            Did += "start";
            Transaction.StartTransaction();
            User.Active = true;
            break;
        case aInsert:
            Did += "insert " + std::to_string(Next);
            User.C->ExecSQL("INSERT INTO P VALUES (" + std::to_string(Next) + ")");
            (User.Active ? User.Pending : Committed).push_back(Next++);
            break;
        case aCommit:
            Did += "commit";
            Transaction.Commit();
            Commit(User);
            break;
        case aRollback:
            Did += "rollback";
            Transaction.Rollback();
            RolledBack(User);
            break;
        }
        SCOPED_TRACE("step " + std::to_string(Step) + ", " + Did);
        ASSERT_EQ(Db->QueryValue(Read).value_or(""), Text(Committed));
        std::set<std::string> Attachments;
        for (size_t J = 0; J < Users.size(); ++J) {
            SCOPED_TRACE("component " + std::to_string(J));
            TUser& Other = Users[J];
            ASSERT_EQ(Other.C->Connected(), Other.Connected);
            ASSERT_EQ(Other.C->DefaultTransaction()->GetActive(), Other.Active);
            if (!Other.Connected) continue;
            std::vector<int32_t> Own = Committed;
            Own.insert(Own.end(), Other.Pending.begin(), Other.Pending.end());
            if (Other.Active) {
                ASSERT_EQ(Seen(*Other.C, nullptr, Read), Text(Own));
            }
            auto Reader = MakeComponent<TJexTransaction>();
            Reader->SetDefaultConnection(Other.C.get());
            ASSERT_EQ(Seen(*Other.C, Reader.get(), Read), Text(Committed));
            ASSERT_TRUE(Attachments
                            .insert(Seen(*Other.C, Reader.get(),
                                         "SELECT CURRENT_CONNECTION FROM RDB$DATABASE"))
                            .second);
            Reader->Commit();
        }
    }
}

} // namespace
} // namespace zemfa
