// ctest-labels: embedded
// Sixteen threads at once against the embedded engine: fifteen each on a connection of
// their own (prepared parameterised inserts with blobs, selects of the rows and their
// blobs, commits), one cancelling the others' commands at random. Run in the sanitizer
// builds, it shows races and use after free between a command and BreakExec.
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexParamDesc.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

constexpr int Workers = 15;
constexpr int Rounds = 12;
constexpr int RowsPerRound = 3;
// The server's error for a cancelled operation.
constexpr int32_t isc_cancelled = 335544794;

std::string Pattern(int32_t Id) {
    std::string Data(size_t(Id % 9973) * 3, '\0');
    for (size_t I = 0; I < Data.size(); ++I)
        Data[I] = static_cast<char>((I * 31 + size_t(Id)) & 0xFF);
    return Data;
}

Variant ByteArray(const std::string& Bytes) {
    Variant Result = VarArrayCreate({0, int32_t(Bytes.size()) - 1}, varByte);
    for (size_t I = 0; I < Bytes.size(); ++I)
        VarArrayPut(Result, Variant(uint8_t(Bytes[I])), {int32_t(I)});
    return Result;
}

std::string BytesOf(TParamDesc& Param) {
    auto* Blob = dynamic_cast<TJexBlob*>(Param.GetItemObject(0));
    if (Blob == nullptr) return "no blob";
    const TBytes Bytes = Blob->AsBytes();
    return std::string(Bytes.begin(), Bytes.end());
}

// One thread's connection and commands. The cancelling thread reaches the commands
// only while it holds Ending, so they may be renewed under the same lock.
struct TWorker {
    int Number = 0;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    std::unique_ptr<TGDSCommand> Insert;
    std::unique_ptr<TGDSCommand> Count;
    std::unique_ptr<TGDSCommand> Select;
    int Committed = 0;
    int Cancelled = 0;
    std::string Error;
    const char* Step = "";
    // Held while a transaction ends or the commands are renewed; the canceller holds it
    // while it cancels.
    std::mutex Ending;

    void Connect(const std::string& Database) {
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Database);
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        std::lock_guard<std::mutex> Guard(Ending);
        MakeCommands();
    }

    // A cancel that hits a blob call can leave the command's blob handle stale; the
    // next round starts with fresh commands.
    void MakeCommands() {
        for (auto* Command : {&Insert, &Count, &Select}) {
            *Command = std::make_unique<TGDSCommand>();
            (*Command)->SetConnection(&Connection);
            (*Command)->SetTransaction(&Transaction);
        }
        Insert->SetSQL("INSERT INTO T (ID, WORKER, NAME, B) VALUES (:ID, :WORKER, :NAME, :B)");
        Insert->Params()[0]->SetDataType(dtInt32);
        Insert->Params()[1]->SetDataType(dtInt32);
        Insert->Params()[2]->SetDataType(dtString);
        Insert->Params()[3]->SetDataType(dtBlob);
        Count->SetSQL("SELECT COUNT(*) FROM T WHERE WORKER = :WORKER");
        Count->Params()[0]->SetDataType(dtInt32);
        TParamDesc* Counted = Count->AddParam();
        Counted->SetParamType(pdOutput);
        Counted->SetDataType(dtInt64);
        Select->SetSQL("SELECT B FROM T WHERE ID = :ID AND NAME = :NAME");
        Select->Params()[0]->SetDataType(dtInt32);
        Select->Params()[1]->SetDataType(dtString);
        TParamDesc* Out = Select->AddParam();
        Out->SetParamType(pdOutput);
        Out->SetDataType(dtBlob);
    }

    int64_t RowsOfWorker() {
        Count->Params()[0]->SetValue(Number);
        Step = "count";
        if (!Count->GetPrepared()) Count->Prepare();
        Count->Execute();
        if (!Count->ExecuteNext()) throw std::runtime_error("COUNT(*) gave no row");
        const int64_t Rows = Count->Params()[1]->GetValue().AsInt64();
        Count->Close();
        return Rows;
    }

    // One transaction: rows in, read back, committed. A cancelled statement rolls the
    // round back; anything else is an error of the test.
    void Round(int RoundNumber) {
        Transaction.StartTransaction();
        try {
            if (!Insert->GetPrepared()) Insert->Prepare();
            const int64_t Before = RowsOfWorker();
            for (int Row = 0; Row < RowsPerRound; ++Row) {
                const int32_t Id = Number * 100000 + RoundNumber * 100 + Row;
                Insert->Params()[0]->SetValue(Id);
                Insert->Params()[1]->SetValue(Number);
                Insert->Params()[2]->SetValue(String("row ") + std::to_string(Id));
                Insert->Params()[3]->SetValue(ByteArray(Pattern(Id)));
                Step = "insert";
                Insert->Execute();
                Select->Params()[0]->SetValue(Id);
                Select->Params()[1]->SetValue(String("row ") + std::to_string(Id));
                Step = "select";
                if (!Select->GetPrepared()) Select->Prepare();
                Select->Execute();
                if (!Select->ExecuteNext()) throw std::runtime_error("inserted row not found");
                if (BytesOf(*Select->Params()[2]) != Pattern(Id))
                    throw std::runtime_error("row " + std::to_string(Id) + " reads back wrong");
                Select->Close();
            }
            if (RowsOfWorker() != Before + RowsPerRound)
                throw std::runtime_error("the transaction does not see its own rows");
            {
                // The canceller aims at statements: it waits while the round commits.
                std::lock_guard<std::mutex> Guard(Ending);
                Transaction.Commit();
            }
            ++Committed;
        } catch (const EJexError& E) {
            if (E.ErrorNumber() != isc_cancelled) throw;
            ++Cancelled;
            std::lock_guard<std::mutex> Guard(Ending);
            UntilNotCancelled([this] { Count->Close(); });
            UntilNotCancelled([this] { Select->Close(); });
            // A cancel still pending on the attachment may hit the rollback itself.
            UntilNotCancelled([this] {
                if (Transaction.GetInTransaction()) Transaction.Rollback();
            });
            MakeCommands();
        }
    }

    // Cleanup after a cancelled statement may itself meet the cancel: tried again.
    template <class F> static void UntilNotCancelled(F Step) {
        for (int Attempt = 0;; ++Attempt) {
            try {
                Step();
                return;
            } catch (const EJexError& E) {
                if (E.ErrorNumber() != isc_cancelled || Attempt == 10) throw;
            }
        }
    }

    void Run(const std::string& Database) {
        try {
            Connect(Database);
            for (int R = 0; R < Rounds; ++R)
                Round(R);
        } catch (const EJexError& E) {
            Error = "worker " + std::to_string(Number) + " in " + Step + ": error " +
                    std::to_string(E.ErrorNumber()) + ": " + E.what();
        } catch (const std::exception& E) {
            Error = "worker " + std::to_string(Number) + " in " + Step + ": " + E.what();
        }
    }
};

TEST(ThreadStressTest, FifteenConnectionsAndACanceller) {
    EmbeddedDatabase Db("stress.fdb");
    Db.Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, WORKER INTEGER NOT NULL, "
               "NAME VARCHAR(40), B BLOB SUB_TYPE 0)");
    std::vector<std::unique_ptr<TWorker>> Pool;
    for (int I = 0; I < Workers; ++I) {
        Pool.push_back(std::make_unique<TWorker>());
        Pool.back()->Number = I + 1;
    }

    std::atomic<bool> Done{false};
    std::atomic<int> Breaks{0};
    std::thread Canceller([&] {
        std::mt19937 Random(20261214);
        while (!Done) {
            TWorker& Target = *Pool[Random() % Workers];
            {
                std::lock_guard<std::mutex> Guard(Target.Ending);
                TGDSCommand* Commands[] = {Target.Insert.get(), Target.Count.get(),
                                           Target.Select.get()};
                if (Commands[0] != nullptr) Commands[Random() % 3]->BreakExec();
            }
            ++Breaks;
            std::this_thread::sleep_for(std::chrono::microseconds(Random() % 2000));
        }
    });
    std::vector<std::thread> Threads;
    for (auto& Worker : Pool)
        Threads.emplace_back([&Worker, &Db] { Worker->Run(Db.Path()); });
    for (auto& Thread : Threads)
        Thread.join();
    Done = true;
    Canceller.join();

    int Committed = 0;
    int Cancelled = 0;
    for (auto& Worker : Pool) {
        EXPECT_EQ(Worker->Error, "");
        EXPECT_EQ(Worker->Committed + Worker->Cancelled, Rounds) << "worker " << Worker->Number;
        Committed += Worker->Committed;
        Cancelled += Worker->Cancelled;
        if (Worker->Transaction.GetInTransaction()) Worker->Transaction.Rollback();
        Worker->Connection.Disconnect();
    }
    EXPECT_GT(Breaks.load(), 0);
    std::cout << "[stress] " << Committed << " rounds committed, " << Cancelled << " cancelled, "
              << Breaks << " cancel calls" << std::endl;
    // Committed rounds are all there, rolled back ones are not, and every blob is intact.
    EXPECT_EQ(Db.QueryValue("SELECT COUNT(*) FROM T"), std::to_string(Committed * RowsPerRound));
    EXPECT_EQ(Db.QueryValue("SELECT COUNT(*) FROM T WHERE CHAR_LENGTH(B) <> MOD(ID, 9973) * 3"),
              "0");
}

} // namespace
} // namespace zemfa
