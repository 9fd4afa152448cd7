// ctest-labels: embedded
// Batch execution of the command against the embedded engine: EXECUTE BLOCK groups and
// their sizes, savepoints and rollback, row-by-row statements with their outputs, the
// generated text, and lists of statements through the client's batch entry point.
#include "clientapi/GDSCommand.h"

#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "framework/KyConsts.h"

#include "client/FakeClientLib.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Occurrences of Needle in Text.
int32_t Count(const String& Text, const String& Needle) {
    int32_t N = 0;
    for (size_t P = Text.find(Needle); P != String::npos; P = Text.find(Needle, P + 1))
        ++N;
    return N;
}

class GDSCommandBatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("batch.fdb");
        Db->Execute("CREATE TABLE T (A INTEGER NOT NULL, B INTEGER, C INTEGER, S VARCHAR(10), "
                    "CONSTRAINT T_A UNIQUE (A))");
        Db->Execute("CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)");
        Db->Execute("CREATE TABLE X (ID INTEGER, N NUMERIC(9,2), S VARCHAR(4))");
        // Rows as wide as a table takes.
        Db->Execute("CREATE TABLE WIDE (ID INTEGER, A VARCHAR(16000) CHARACTER SET NONE, B "
                    "VARCHAR(16000) CHARACTER SET NONE, C VARCHAR(16000) CHARACTER SET NONE, D "
                    "VARCHAR(16000) CHARACTER SET NONE)");
        Db->Execute("CREATE TABLE Y (ID INTEGER, SI SMALLINT, I INTEGER, BI BIGINT, "
                    "NS NUMERIC(4,2), NU NUMERIC(15,3), DP DOUBLE PRECISION, F FLOAT, DT DATE, "
                    "TM TIME, TS TIMESTAMP, BO BOOLEAN)");
        Db->Execute("CREATE PROCEDURE P_ADD (A INTEGER, B INTEGER) RETURNS (S INTEGER) "
                    "AS BEGIN S = A + B; END");
        // Rows whose changes make triggers touch many other rows, and views of them.
        Db->Execute("CREATE TABLE G (ID INTEGER NOT NULL PRIMARY KEY, GRP INTEGER, V INTEGER)");
        Db->Execute("CREATE TABLE GLOG (N INTEGER)");
        Db->Execute("CREATE TRIGGER G_LOG FOR G AFTER INSERT OR UPDATE OR DELETE AS BEGIN "
                    "INSERT INTO GLOG (N) VALUES (1); UPDATE GLOG SET N = N + 1; END");
        Db->Execute("CREATE EXCEPTION E_BAD 'bad value'");
        Db->Execute("CREATE TRIGGER G_CHECK FOR G BEFORE INSERT AS BEGIN IF (NEW.V = -7) THEN "
                    "EXCEPTION E_BAD; END");
        Db->Execute("CREATE VIEW GV AS SELECT ID, GRP, V FROM G");
        Db->Execute("CREATE VIEW GW (ID, GRP, V) AS SELECT DISTINCT ID, GRP, V FROM G");
        Db->Execute("CREATE TRIGGER GW_UPDATE FOR GW BEFORE UPDATE AS BEGIN "
                    "UPDATE G SET V = NEW.V WHERE ID = OLD.ID; END");
        Db->Execute("CREATE TRIGGER GW_INSERT FOR GW BEFORE INSERT AS BEGIN IF (NEW.ID >= 0) "
                    "THEN INSERT INTO G (ID, GRP, V) VALUES (NEW.ID, NEW.GRP, NEW.V); END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM T");
        Db->Execute("DELETE FROM K");
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        Connection.SetCharset("UTF8");
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    void TearDown() override {
        Commands.clear();
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
    }

    // A command on SQL whose parameters have Rows values each, parameter i of row r being
    // Value(i, r): integers, or text where row 0's value is text.
    TGDSCommand& NewCommand(const String& SQL, int32_t Rows,
                            const std::function<Variant(int32_t, int32_t)>& Value) {
        auto& C = *Commands.emplace_back(std::make_unique<TGDSCommand>());
        C.SetConnection(&Connection);
        C.SetTransaction(&Transaction);
        C.SetSQL(SQL);
        for (int32_t I = 0; I < C.Params().Count(); ++I) {
            TParamDesc& Param = *C.Params()[I];
            if (!Param.IsInputLike()) continue;
            Param.SetDataType(VarIsStr(Value(I, 0)) ? dtString : dtInt32);
            Param.SetArraySize(Rows);
            for (int32_t R = 0; R < Rows; ++R)
                Param.SetItemValue(R, Value(I, R));
        }
        return C;
    }
    // INSERT INTO T of rows A = Base + r, B = r, C = 1.
    TGDSCommand& Inserter(int32_t Rows, int32_t Base = 0) {
        return NewCommand("INSERT INTO T (A, B, C) VALUES (:A, :B, :C)", Rows,
                          [Base](int32_t I, int32_t R) {
                              return Variant(I == 0 ? Base + R : I == 1 ? R : 1);
                          });
    }
    String Query(const String& SQL) {
        TGDSCommand C;
        C.SetConnection(&Connection);
        C.SetTransaction(&Transaction);
        C.SetSQL("EXECUTE BLOCK RETURNS (R VARCHAR(200)) AS BEGIN " + SQL +
                 " INTO :R; "
                 "SUSPEND; END");
        TParamDesc* Out = C.AddParam();
        Out->SetName("R");
        Out->SetParamType(pdOutput);
        Out->SetDataType(dtString);
        Out->SetSize(200);
        C.Prepare();
        C.Execute();
        C.ExecuteNext();
        const String Result = Out->GetNull() ? "null" : Out->GetValue().AsString();
        C.Close();
        return Result;
    }
    // Whether the transaction holds the savepoint: releasing an unknown one fails.
    bool HasSavepoint(const String& Name) {
        try {
            Transaction.ReleaseSavepoint(Name);
            return true;
        } catch (const EJexError&) {
            return false;
        }
    }
    // One statement run for Rows rows of values, Value(I, R) being parameter I's value in
    // row R.
    struct TBatchCase {
        const char* SQL;
        int32_t Rows;
        std::function<Variant(int32_t, int32_t)> Value;
    };
    // Runs Case as one batch and as single executions, each way on the same contents
    // (Fill, after the savepoint BEFORE_CASE is rolled back to): both count the same rows
    // and leave what Contents reads alike. Returns the batch's largest group.
    int32_t ExpectBatchIsSingleExecutions(const TBatchCase& Case, const String& Contents,
                                          const std::function<void()>& Fill) {
        SCOPED_TRACE(Case.SQL + (" x " + std::to_string(Case.Rows)));
        Transaction.RollbackToSavepoint("BEFORE_CASE");
        Fill();
        TGDSCommand& Batch = NewCommand(Case.SQL, Case.Rows, Case.Value);
        Batch.ExecuteBatch(Case.Rows, 0);
        const int32_t Counted = Batch.GetRowsAffectedCount();
        const String Stored = Query(Contents);

        Transaction.RollbackToSavepoint("BEFORE_CASE");
        Fill();
        TGDSCommand& Single = NewCommand(Case.SQL, 1, Case.Value);
        int32_t Sum = 0;
        for (int32_t R = 0; R < Case.Rows; ++R) {
            for (int32_t I = 0; I < Single.Params().Count(); ++I)
                Single.Params()[I]->SetValue(Case.Value(I, R));
            Single.Execute();
            Sum += Single.GetRowsAffectedCount();
        }
        EXPECT_GT(Sum, 0);
        EXPECT_EQ(Counted, Sum);
        EXPECT_EQ(Query(Contents), Stored);
        return Batch.GetLastBatchSize();
    }
    // G of a hundred rows in ten groups.
    void FillG() {
        NewCommand("INSERT INTO G (ID, GRP, V) SELECT ID, MOD(ID, 10), 0 FROM (SELECT FIRST 100 "
                   "ROW_NUMBER() OVER () - 1 AS ID FROM RDB$TYPES)",
                   1, [](int32_t, int32_t) { return Variant(); })
            .Execute();
    }
    static String BatchText(TGDSCommand& C) {
        return C.GetBatchCommand() != nullptr ? C.GetBatchCommand()->GetUserSQL() : String();
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    std::vector<std::unique_ptr<TGDSCommand>> Commands;
};

EmbeddedDatabase* GDSCommandBatchTest::Db = nullptr;

TEST_F(GDSCommandBatchTest, TenRowsRunAsOneBlockWithoutSavepoint) {
    TGDSCommand& C = Inserter(10);
    C.ExecuteBatch(10, 0);
    EXPECT_EQ(C.GetRowsAffectedCount(), 10);
    EXPECT_EQ(C.GetProcessedBatchIters(), 10);
    EXPECT_EQ(C.GetLastBatchSize(), 10);
    EXPECT_EQ(Count(BatchText(C), "INSERT INTO T"), 10);
    EXPECT_EQ(BatchText(C).rfind("EXECUTE BLOCK (", 0), 0u);
    EXPECT_FALSE(HasSavepoint(C.GetBatchSavepointName()));
    EXPECT_EQ(Query("SELECT COUNT(*) || ',' || SUM(A) || ',' || SUM(B) || ',' || SUM(C) FROM T"),
              "10,45,45,10");
    // The command was not prepared before: it is not afterwards.
    EXPECT_FALSE(C.GetPrepared());
}

TEST_F(GDSCommandBatchTest, ThreeHundredRowsRunAsTwoGroupsUnderASavepoint) {
    TGDSCommand& C = Inserter(300);
    C.ExecuteBatch(300, 0);
    EXPECT_EQ(C.GetLastBatchSize(), 150);
    EXPECT_EQ(Count(BatchText(C), "INSERT INTO T"), 150);
    EXPECT_EQ(C.GetRowsAffectedCount(), 300);
    EXPECT_EQ(C.GetProcessedBatchIters(), 300);
    EXPECT_TRUE(HasSavepoint(C.GetBatchSavepointName()));
    EXPECT_EQ(Query("SELECT COUNT(*) || ',' || SUM(A) FROM T"), "300,44850");
}

TEST_F(GDSCommandBatchTest, AFailureInTheSecondGroupRollsTheFirstBackAndPreparesAgain) {
    Db->Execute("INSERT INTO T (A) VALUES (1000)");
    // Row 200 (second group) collides with the committed row.
    TGDSCommand& C =
        NewCommand("INSERT INTO T (A, B, C) VALUES (:A, :B, :C)", 300, [](int32_t I, int32_t R) {
            return Variant(I == 0 ? (R == 200 ? 1000 : R) : 1);
        });
    bool Failed = false;
    std::vector<bool> Notified;
    C.SetAfterExecute([&](bool Result) { Notified.push_back(Result); });
    try {
        C.ExecuteBatch(300, 0);
    } catch (const EJexError&) {
        Failed = true;
    }
    EXPECT_TRUE(Failed);
    EXPECT_EQ(Notified, std::vector<bool>{false});
    EXPECT_EQ(C.GetLastBatchSize(), 0);
    EXPECT_FALSE(C.GetExecuting());
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T"), "1");

    // Mended, the next call generates and prepares the text again and succeeds.
    C.Params()[0]->SetItemValue(200, Variant(200));
    const auto Before = C.GetBatchCommand()->GetPrepared();
    EXPECT_TRUE(Before); // the batch command keeps its statement
    C.ExecuteBatch(300, 0);
    EXPECT_EQ(C.GetLastBatchSize(), 150);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T"), "301");
    EXPECT_EQ(Notified, (std::vector<bool>{false, true}));
}

TEST_F(GDSCommandBatchTest, AFailingCountedGroupRollsBackAndTheCommandRunsAgain) {
    Inserter(300).ExecuteBatch(300, 0);
    // Groups of 100; row 200 (third group) takes a key that row 250 still holds.
    TGDSCommand& C =
        NewCommand("UPDATE T SET A = :NEWA WHERE A = :A", 300, [](int32_t I, int32_t R) {
            return Variant(I == 1 ? R : R == 200 ? 250 : 1000 + R);
        });
    EXPECT_THROW(C.ExecuteBatch(300, 0), EJexError);
    EXPECT_FALSE(C.GetExecuting());
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T WHERE A >= 1000"), "0");
    C.Params()[0]->SetItemValue(200, Variant(1200));
    C.ExecuteBatch(300, 0);
    EXPECT_EQ(C.GetLastBatchSize(), 100);
    EXPECT_EQ(C.GetRowsAffectedCount(), 300);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T WHERE A >= 1000"), "300");
}

TEST_F(GDSCommandBatchTest, TwoBatchCommandsInOneTransactionKeepTheirOwnSavepoints) {
    TGDSCommand& First = Inserter(300);
    TGDSCommand& Second =
        NewCommand("INSERT INTO T (A, B, C) VALUES (:A, :B, :C)", 300, [](int32_t I, int32_t R) {
            // Row 250 repeats a value of the first command.
            return Variant(I == 0 ? (R == 250 ? 5 : 1000 + R) : 2);
        });
    const std::regex Pattern("SAVEPOINT_BU_[0-9A-F]{16}");
    EXPECT_TRUE(std::regex_match(First.GetBatchSavepointName(), Pattern));
    EXPECT_NE(First.GetBatchSavepointName(), Second.GetBatchSavepointName());
    First.ExecuteBatch(300, 0);
    EXPECT_THROW(Second.ExecuteBatch(300, 0), EJexError);
    // Only the second command's work went: the first one's savepoint was not its.
    EXPECT_EQ(Query("SELECT COUNT(*) || ',' || SUM(C) FROM T"), "300,300");
    EXPECT_TRUE(HasSavepoint(First.GetBatchSavepointName()));
}

TEST_F(GDSCommandBatchTest, GroupSizesFollowTheStatement) {
    Inserter(300).ExecuteBatch(300, 0);
    struct TCase {
        const char* SQL;
        int32_t Group;
        const char* Check;
        const char* Expected;
    };
    const TCase Cases[] = {
        // At most 128 rows for an update: 100 divides 300.
        {"UPDATE T SET B = :B WHERE A = :A", 100, "SELECT SUM(B) FROM T", "89700"},
        // At most 64 for UPDATE OR INSERT: 60 divides 300.
        {"UPDATE OR INSERT INTO K (ID, V) VALUES (:ID, :V)", 60,
         "SELECT COUNT(*) || ',' || SUM(V) FROM K", "300,89700"},
        {"DELETE FROM T WHERE A = :A AND 0 * :X = 0", 150, "SELECT COUNT(*) FROM T", "0"},
        // Wider rows, split anyway, go in smaller groups: 56 message bytes a row.
        {"INSERT INTO T (A, S) VALUES (:A, :S)", 100,
         "SELECT COUNT(*) || ',' || SUM(CAST(S AS INTEGER)) FROM T", "300,89700"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.SQL);
        TGDSCommand& C = NewCommand(Case.SQL, 300, [Case](int32_t I, int32_t R) {
            const bool Key = String(Case.SQL).rfind("UPDATE T", 0) == 0 ? I == 1 : I == 0;
            return Variant(Key ? R : 2 * R);
        });
        C.ExecuteBatch(300, 0);
        EXPECT_EQ(C.GetLastBatchSize(), Case.Group);
        EXPECT_EQ(C.GetRowsAffectedCount(), 300);
        EXPECT_EQ(Query(Case.Check), Case.Expected);
    }
    // Rows that would fit one group keep within the budget as well, under a savepoint.
    TGDSCommand& Wide =
        NewCommand("INSERT INTO T (A, S) VALUES (:A, :S)", 200,
                   [](int32_t I, int32_t R) { return Variant(I == 0 ? 1000 + R : R); });
    Wide.ExecuteBatch(200, 0);
    EXPECT_EQ(Wide.GetLastBatchSize(), 100);
    EXPECT_TRUE(HasSavepoint(Wide.GetBatchSavepointName()));
    EXPECT_EQ(Query("SELECT COUNT(*) || ',' || SUM(CAST(S AS INTEGER)) FROM T WHERE A >= 1000"),
              "200,19900");
}

TEST_F(GDSCommandBatchTest, LaterRowsOfAGroupStoreWhatTheFirstRowWould) {
    // The first row of a group is bound the general way, later ones straight into their
    // items: every kind of value must come out the same either way.
    auto& C = *Commands.emplace_back(std::make_unique<TGDSCommand>());
    C.SetConnection(&Connection);
    C.SetTransaction(&Transaction);
    C.SetUseDescribeParams(true);
    C.SetSQL("INSERT INTO X (ID, N, S) VALUES (:ID, :N, :S)");
    C.Prepare();
    const Variant Numbers[] = {Variant(Currency::FromRaw(12345)),
                               Variant(Currency::FromRaw(12345)),
                               Variant(Currency::FromRaw(12350)),
                               Variant(Currency::FromRaw(-12350)),
                               Variant(7),
                               Variant(2.5),
                               Variant("3.14"),
                               Null(),
                               Variant(" 1.005 ")};
    const Variant Texts[] = {Variant("ab"),   Null(),
                             Variant(""),     Variant("\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB"),
                             Variant("abcd"), Variant("\xC3\xA9"),
                             Variant("z"),    Variant("x"),
                             Variant("y")};
    constexpr int32_t Rows = 9;
    for (int32_t I = 0; I < 3; ++I)
        C.Params()[I]->SetArraySize(Rows);
    for (int32_t R = 0; R < Rows; ++R) {
        C.Params()[0]->SetItemValue(R, Variant(R));
        C.Params()[1]->SetItemValue(R, Numbers[R]);
        C.Params()[2]->SetItemValue(R, Texts[R]);
    }
    C.ExecuteBatch(Rows, 0);
    const String Stored =
        "SELECT LIST(COALESCE(N, 'null') || '/' || COALESCE(S, 'null'), ',') FROM "
        "(SELECT N, S FROM X ORDER BY ID)";
    EXPECT_EQ(Query(Stored),
              "1.23/ab,1.23/null,1.24/,-1.24/\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB,7.00/abcd,"
              "2.50/\xC3\xA9,3.14/z,null/x,1.01/y");
    // A number past the scaled range raises in a later row as in the first; nothing of
    // the group stays.
    C.Params()[1]->SetItemValue(3, Variant(int64_t{100000000000000000}));
    EXPECT_THROW(C.ExecuteBatch(Rows, 0), EConvertError);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM X"), "9");
    // So does an empty text, which is no number, with the server's conversion error.
    C.Params()[1]->SetItemValue(3, Numbers[3]);
    C.Params()[1]->SetItemValue(5, Variant(""));
    EXPECT_THROW(C.ExecuteBatch(Rows, 0), EJexError);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM X"), "9");
    C.Params()[1]->SetItemValue(5, Numbers[5]);
    // A single execution in between binds the statement's own entries; batches go on.
    C.Params()[1]->SetItemValue(3, Numbers[3]);
    C.Execute();
    C.ExecuteBatch(Rows, 0);
    EXPECT_EQ(Query("SELECT COUNT(*) || ',' || SUM(N) FROM X"), "19,33.45");
}

TEST_F(GDSCommandBatchTest, TextForNumberDateAndBooleanColumnsConvertsAsForASingleRow) {
    struct TCase {
        const char* Column;
        std::vector<const char*> Texts;
        const char* Stored;
        const char* Bad;
    };
    const TCase Cases[] = {
        {"SI", {"1000", "-32768", " 7 "}, "1000,-32768,7", "TRUE"},
        {"I", {"123456789", "-5", "0"}, "123456789,-5,0", "1x"},
        {"BI", {"9000000000000", "-1", "12"}, "9000000000000,-1,12", "TRUE"},
        {"NS", {"12.345", "-0.5", "99.99"}, "12.35,-0.50,99.99", "TRUE"},
        {"NU", {"123456789012.3456", "1e3", "-7"}, "123456789012.346,1000.000,-7.000", "TRUE"},
        {"DP",
         {"2.5e3", "-0.125", "1000"},
         "2500.000000000000,-0.1250000000000000,"
         "1000.000000000000",
         "TRUE"},
        {"F", {"1000", "0.5", "-2"}, "1000.0000,0.50000000,-2.0000000", "TRUE"},
        {"DT", {"2024-02-29", "1.1.2000", "TODAY"}, nullptr, "TRUE"},
        {"TM",
         {"10:11:12.3456", "23:59", "0:0:1"},
         "10:11:12.3456,23:59:00.0000,00:00:01.0000",
         "TRUE"},
        {"TS",
         {"2024-02-29 10:11:12.3456", "2000-01-01", "1999-12-31 23:59:59"},
         "2024-02-29 10:11:12.3456,2000-01-01 00:00:00.0000,1999-12-31 23:59:59.0000",
         "maybe"},
        {"BO", {"TRUE", "false", "True"}, "TRUE,FALSE,TRUE", "maybe"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Column);
        const String Column = Case.Column;
        const auto Rows = static_cast<int32_t>(Case.Texts.size());
        auto& C = *Commands.emplace_back(std::make_unique<TGDSCommand>());
        C.SetConnection(&Connection);
        C.SetTransaction(&Transaction);
        C.SetSQL("INSERT INTO Y (ID, " + Column + ") VALUES (:ID, :V)");
        C.Params()[0]->SetDataType(dtInt32);
        C.Params()[1]->SetDataType(dtString);
        // Row by row first (ids 0...), then the same texts as one batch (ids 100...).
        for (int32_t R = 0; R < Rows; ++R) {
            C.Params()[0]->SetValue(Variant(R));
            C.Params()[1]->SetValue(Variant(Case.Texts[static_cast<size_t>(R)]));
            C.Execute();
        }
        C.Params()[0]->SetArraySize(Rows);
        C.Params()[1]->SetArraySize(Rows);
        for (int32_t R = 0; R < Rows; ++R) {
            C.Params()[0]->SetItemValue(R, Variant(100 + R));
            C.Params()[1]->SetItemValue(R, Variant(Case.Texts[static_cast<size_t>(R)]));
        }
        C.ExecuteBatch(Rows, 0);
        EXPECT_EQ(C.GetLastBatchSize(), Rows);
        const auto Stored = [&](const char* Where) {
            return Query("SELECT LIST(CAST(" + Column + " AS VARCHAR(40)), ',') FROM (SELECT " +
                         Column + " FROM Y WHERE " + Where + " ORDER BY ID)");
        };
        const String Single = Stored("ID < 100");
        if (Case.Stored != nullptr) {
            EXPECT_EQ(Single, Case.Stored);
        }
        EXPECT_EQ(Stored("ID >= 100"), Single);
        // Bad text is refused alike, and nothing of the batch stays.
        C.Params()[1]->SetItemValue(1, Variant(Case.Bad));
        for (const bool Batch : {false, true}) {
            SCOPED_TRACE(Batch ? "batch" : "single");
            try {
                if (Batch) {
                    C.ExecuteBatch(Rows, 0);
                } else {
                    C.Params()[1]->SetArraySize(1);
                    C.Params()[1]->SetValue(Variant(Case.Bad));
                    C.Execute();
                }
                ADD_FAILURE() << "no exception";
            } catch (const EJexError& E) {
                EXPECT_NE(E.Message().find("conversion error from string"), String::npos)
                    << E.Message();
            }
            if (!Batch) {
                C.Params()[1]->SetArraySize(Rows);
                for (int32_t R = 0; R < Rows; ++R)
                    C.Params()[1]->SetItemValue(R,
                                                Variant(R == 1 ? Case.Bad : Case.Texts[size_t(R)]));
            }
        }
        EXPECT_EQ(Query("SELECT COUNT(*) FROM Y WHERE " + Column + " IS NOT NULL"),
                  std::to_string(2 * Rows));
    }
}

TEST_F(GDSCommandBatchTest, ReturningProceduresAndSingleRowsRunRowByRowAndReadOutputs) {
    // RETURNING: one output value per row.
    TGDSCommand& Insert =
        NewCommand("INSERT INTO T (A, B) VALUES (:A, :B) RETURNING B * 2", 5,
                   [](int32_t I, int32_t R) { return Variant(I == 0 ? R : 10 + R); });
    Insert.ExecuteBatch(5, 0);
    EXPECT_EQ(Insert.GetBatchCommand()->GetPrepared(), false);
    EXPECT_TRUE(HasSavepoint(Insert.GetBatchSavepointName()));
    TParamDesc* Ret = Insert.Params()[2];
    ASSERT_FALSE(Ret->IsInputLike());
    for (int32_t R = 0; R < 5; ++R)
        EXPECT_EQ(Ret->GetItemValue(R).AsInteger(), 2 * (10 + R)) << R;

    // EXECUTE PROCEDURE, described for its output, from row 2 on.
    auto& Call = *Commands.emplace_back(std::make_unique<TGDSCommand>());
    Call.SetConnection(&Connection);
    Call.SetTransaction(&Transaction);
    Call.SetUseDescribeParams(true);
    Call.SetSQL("EXECUTE PROCEDURE P_ADD (:A, :B)");
    Call.Prepare();
    ASSERT_EQ(Call.Params().Count(), 3);
    for (int32_t I = 0; I < 2; ++I) {
        Call.Params()[I]->SetArraySize(6);
        for (int32_t R = 0; R < 6; ++R)
            Call.Params()[I]->SetItemValue(R, Variant(I == 0 ? R : 100 * R));
    }
    Call.ExecuteBatch(4, 2);
    EXPECT_EQ(Call.GetBatchCommand()->GetPrepared(), false);
    EXPECT_TRUE(Call.GetPrepared()); // it was prepared before
    for (int32_t R = 2; R < 6; ++R)
        EXPECT_EQ(Call.Params()[2]->GetItemValue(R).AsInteger(), 101 * R) << R;

    // One row: no group.
    TGDSCommand& One = NewCommand("INSERT INTO T (A, B) VALUES (:A, :B) RETURNING A", 1,
                                  [](int32_t, int32_t) { return Variant(77); });
    One.ExecuteBatch(1, 0);
    EXPECT_EQ(One.Params()[2]->GetValue().AsInteger(), 77);
    EXPECT_EQ(One.GetRowsAffectedCount(), 1);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T"), "6");
}

TEST_F(GDSCommandBatchTest, WrongStatementsAndTooFewRowsRaise) {
    TGDSCommand& Select = NewCommand("SELECT A FROM T WHERE A = :A", 3,
                                     [](int32_t, int32_t R) { return Variant(R); });
    try {
        Select.ExecuteBatch(3, 0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), SInvalidBatchOperation);
    }
    struct TCase {
        int32_t Iters;
        int32_t Offset;
        int32_t SecondSize; // array size of the second parameter
    };
    // Offset 5 + 10 rows > 12 values; a later parameter with fewer values; no rows.
    for (const TCase& Case :
         {TCase{10, 5, 12}, TCase{10, 0, 9}, TCase{0, 0, 12}, TCase{1, -1, 12}}) {
        SCOPED_TRACE(std::to_string(Case.Iters) + "@" + std::to_string(Case.Offset));
        TGDSCommand& C = Inserter(12);
        C.Params()[1]->SetArraySize(Case.SecondSize);
        try {
            C.ExecuteBatch(Case.Iters, Case.Offset);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), SInvalidBatchParameters);
        }
        EXPECT_FALSE(C.GetExecuting());
    }
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T"), "0");
    // Still usable.
    Inserter(12).ExecuteBatch(12, 0);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T"), "12");
}

TEST_F(GDSCommandBatchTest, RowsAffectedAreWhatSingleExecutionsCount) {
    const TBatchCase Cases[] = {
        // 256 rows and a last group of one.
        {"INSERT INTO G (ID, GRP, V) VALUES (:ID, :GRP, :V)", 257,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? 1000 + R : R % 10); }},
        // From none to ten rows each; groups of 128 and 3.
        {"UPDATE G SET V = V + :D WHERE GRP = :GRP", 131,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? 1 : R % 13); }},
        // The second of equal rows finds nothing left.
        {"DELETE FROM G WHERE GRP = :GRP", 7,
         [](int32_t, int32_t R) {
             return Variant(R == 1 ? 0 : R == 4 ? 20 : R);
         }},
        // Half of the keys there; groups of 64 and 3.
        {"UPDATE OR INSERT INTO G (ID, GRP, V) VALUES (:ID, :GRP, :V) MATCHING (ID)", 67,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? 50 + R : R); }},
        // Only rows not there yet are stored: 70 of 127.
        {"MERGE INTO G USING (SELECT CAST(:ID AS INTEGER) AS ID FROM RDB$DATABASE) S ON G.ID = "
         "S.ID WHEN NOT MATCHED THEN INSERT (ID, GRP, V) VALUES (S.ID, -1, 1)",
         127, [](int32_t, int32_t R) { return Variant(R + 43); }},
        {"UPDATE GV SET V = :V WHERE GRP = :GRP", 12,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? R : R % 11); }},
        // A view that its trigger updates.
        {"UPDATE GW SET V = :V WHERE GRP = :GRP", 12,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? R : R % 11); }},
        {"DELETE FROM GV WHERE ID = :ID", 12, [](int32_t, int32_t R) { return Variant(R * 9); }},
        {"INSERT INTO GV (ID, GRP, V) VALUES (:ID, :GRP, :V)", 12,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? 1000 + R : R); }},
        // Its trigger stores the rows of positive keys only.
        {"INSERT INTO GW (ID, GRP, V) VALUES (:ID, :GRP, :V)", 12,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? (R % 2 == 0 ? 1000 + R : -R) : R); }},
        // None to ten rows each.
        {"INSERT INTO G (ID, GRP, V) SELECT ID + :D, -1, V FROM G WHERE GRP = :GRP", 12,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? 1000 + 100 * R : R); }},
    };
    const char* const Contents = "SELECT COUNT(*) || ',' || SUM(ID * V) || ',' || SUM(V) FROM G";
    Transaction.Savepoint("BEFORE_CASE");
    for (const TBatchCase& Case : Cases)
        ExpectBatchIsSingleExecutions(Case, Contents, [this] { FillG(); });
}

// Statements naming two or three tables take as many of the server's 256 contexts per
// row; MERGE takes four or more. Each group's block keeps within them, and within the
// message and block sizes, around each limit, and stores what single executions store.
TEST_F(GDSCommandBatchTest, GroupsAtTheServersLimitsStoreWhatSingleExecutionsStore) {
    const auto IdAndGroup = [](int32_t I, int32_t R) {
        return Variant(I == 0 ? 1000 + R : R % 60);
    };
    const TBatchCase Cases[] = {
        // Two tables, two contexts a row: some 128 rows fill a block's contexts.
        {"INSERT INTO G (ID, GRP, V) SELECT :ID, -1, COUNT(*) FROM K WHERE K.ID < :N", 128,
         IdAndGroup},
        {"INSERT INTO G (ID, GRP, V) SELECT :ID, -1, COUNT(*) FROM K WHERE K.ID < :N", 129,
         IdAndGroup},
        {"INSERT INTO G (ID, GRP, V) VALUES (:ID, :GRP, (SELECT MAX(V) FROM K))", 129,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? 1000 + R : R); }},
        {"DELETE FROM G WHERE ID = :ID AND EXISTS (SELECT 1 FROM K WHERE K.ID = G.GRP + :D)", 129,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? R : R % 3); }},
        {"UPDATE G SET V = (SELECT COUNT(*) FROM K WHERE K.ID < :N) WHERE ID = :ID", 130,
         [](int32_t I, int32_t R) { return Variant(I == 0 ? R : R % 100); }},
        // Three tables: some 85 rows fill them.
        {"INSERT INTO G (ID, GRP, V) SELECT :ID, -1, COUNT(*) FROM K JOIN T ON T.A = K.ID + :D", 86,
         IdAndGroup},
        {"UPDATE G SET V = V + (SELECT COUNT(*) FROM K JOIN T ON T.A = K.ID WHERE K.V > :N) "
         "WHERE ID = :ID",
         256, [](int32_t I, int32_t R) { return Variant(I == 0 ? R % 7 : R); }},
        // MERGE counts as UPDATE OR INSERT: 300 rows, half of them already there.
        {"MERGE INTO K USING (SELECT CAST(:ID AS INTEGER) AS ID, CAST(:V AS INTEGER) AS V FROM "
         "RDB$DATABASE) S ON K.ID = S.ID WHEN MATCHED THEN UPDATE SET V = K.V + S.V WHEN NOT "
         "MATCHED THEN INSERT (ID, V) VALUES (S.ID, S.V)",
         300, [](int32_t I, int32_t R) { return Variant(I == 0 ? R - 150 : R); }},
        // Only the rows whose key is there: 100 of 300.
        {"MERGE INTO G USING K ON G.ID = K.ID AND K.ID = :D WHEN MATCHED THEN UPDATE SET V = G.V "
         "+ :X",
         300, [](int32_t I, int32_t R) { return Variant(I == 0 ? (R < 100 ? R : 5000) : R); }},
        // The widest rows a table holds, a little under 64 KiB each.
        {"INSERT INTO WIDE (ID, A, B, C, D) VALUES (:ID, :A, :B, :C, :D)", 9,
         [](int32_t I, int32_t R) {
             return I == 0 ? Variant(R) : Variant(String(16000, static_cast<char>('a' + R + I)));
         }},
    };
    const char* const Contents =
        "SELECT (SELECT COUNT(*) || ',' || SUM(ID * V) || ',' || SUM(V) FROM G) || '/' || "
        "(SELECT COUNT(*) || ',' || COALESCE(SUM(ID * V), 0) FROM K) || '/' || (SELECT COUNT(*) "
        "|| ',' || COALESCE(SUM(ID * (CHAR_LENGTH(A) + ASCII_VAL(B) + ASCII_VAL(D))), 0) FROM "
        "WIDE) FROM RDB$DATABASE";
    Db->Execute("INSERT INTO T (A) SELECT FIRST 50 ROW_NUMBER() OVER () FROM RDB$TYPES");
    Transaction.Savepoint("BEFORE_CASE");
    for (const TBatchCase& Case : Cases) {
        const int32_t Group = ExpectBatchIsSingleExecutions(Case, Contents, [this] {
            FillG();
            NewCommand("INSERT INTO K (ID, V) SELECT ID, ID * 2 FROM G WHERE ID < 150", 1,
                       [](int32_t, int32_t) { return Variant(); })
                .Execute();
        });
        // Grouped, not row by row.
        EXPECT_GE(Group, 2) << Case.SQL;
    }
    Db->Execute("DELETE FROM T");
}

// A failing row is named by its place among the parameters' values, after the server's
// message, as a single execution of it words the error: wherever the block failed, where
// the message names no place in it (the values of a group go in before its first row
// runs), and row by row.
TEST_F(GDSCommandBatchTest, AFailingRowIsNamedAfterTheServersMessage) {
    Db->Execute("INSERT INTO T (A) VALUES (3)");
    // Row Bad's key 3 is taken; or its boolean is no boolean.
    const auto Key = [](int32_t Bad) {
        return [Bad](int32_t I, int32_t R) { return Variant(I == 0 && R == Bad ? 3 : 1000 + R); };
    };
    const auto Flag = [](int32_t Bad) {
        return [Bad](int32_t I, int32_t R) {
            return I == 0 ? Variant(1000 + R) : Variant(R == Bad ? "maybe" : "TRUE");
        };
    };
    struct TCase {
        const char* SQL;
        int32_t Rows;
        int32_t Offset;
        int32_t Bad;
        std::function<Variant(int32_t, int32_t)> Value;
    };
    const TCase Cases[] = {
        // One group without a savepoint; groups under one, from an offset.
        {"INSERT INTO T (A, B) VALUES (:A, :B)", 10, 0, 7, Key(7)},
        {"INSERT INTO T (A, B) VALUES (:A, :B)", 290, 10, 200, Key(200)},
        // Through a view and the trigger of its table, which the server names first.
        {"INSERT INTO GV (ID, GRP, V) VALUES (:ID, 0, :V)", 20, 0, 12,
         [](int32_t I, int32_t R) {
             return Variant(I == 0 ? R : R == 12 ? -7 : R);
         }},
        {"INSERT INTO Y (ID, BO) VALUES (:A, :B)", 10, 0, 6, Flag(6)},
        // Row by row.
        {"INSERT INTO T (A, B) VALUES (:A, :B) RETURNING B", 10, 0, 4, Key(4)},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.SQL + (" row " + std::to_string(Case.Bad)));
        String Single;
        TGDSCommand& One = NewCommand(Case.SQL, 1, Case.Value);
        for (int32_t I = 0; I < One.Params().Count(); ++I)
            One.Params()[I]->SetValue(Case.Value(I, Case.Bad));
        Transaction.Savepoint("BEFORE_CASE");
        try {
            One.Execute();
        } catch (const EJexError& E) {
            Single = E.Message();
        }
        Transaction.RollbackToSavepoint("BEFORE_CASE");
        ASSERT_FALSE(Single.empty());
        TGDSCommand& C = NewCommand(Case.SQL, Case.Offset + Case.Rows, Case.Value);
        try {
            C.ExecuteBatch(Case.Rows, Case.Offset);
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_EQ(E.Message(), Single + "\rAt batch row: " + std::to_string(Case.Bad));
        }
        EXPECT_FALSE(C.GetExecuting());
        EXPECT_EQ(Query("SELECT (SELECT COUNT(*) FROM T) || ',' || (SELECT COUNT(*) FROM Y WHERE "
                        "ID >= 1000) || ',' || (SELECT COUNT(*) FROM G) FROM RDB$DATABASE"),
                  "1,0,0");
    }
    Db->Execute("DELETE FROM T");
}

// Over the network every call for statement information is a round trip: a group's
// count must come with its execution.
TEST_F(GDSCommandBatchTest, GroupsAskNoStatementInformation) {
    // The fixture's attachment again, through the client that counts the calls.
    test::TFakeClientLib Fake("failclient");
    Transaction.Rollback();
    Connection.Disconnect();
    const String Library = Connection.GetClientLibrary();
    Connection.SetClientLibrary(Fake.Path());
    Connection.Connect("");
    Transaction.StartTransaction();
    const auto Calls = Fake.Function<int (*)(const char*)>("fake_calls");
    // Inserts of values in groups of 256 rows, updates (whose blocks count) of 128; the
    // second batch has three times the groups of the first.
    struct TCase {
        const char* SQL;
        int32_t Group;
    };
    for (const TCase& Case : {TCase{"INSERT INTO T (A, B, C) VALUES (:A, :B, :C)", 256},
                              TCase{"UPDATE T SET B = :B, C = :C WHERE A = :A", 128}}) {
        SCOPED_TRACE(Case.SQL);
        std::vector<int32_t> InfoCalls;
        for (const int32_t Rows : {512, 1536}) {
            TGDSCommand C;
            C.SetConnection(&Connection);
            C.SetTransaction(&Transaction);
            C.SetSQL(Case.SQL);
            // Keys 0 to 2047, each stored once; updates find each one.
            const int32_t Base = Case.Group == 256 && Rows == 1536 ? 512 : 0;
            for (int32_t I = 0; I < 3; ++I) {
                TParamDesc& Param = *C.Params()[I];
                Param.SetDataType(dtInt32);
                Param.SetArraySize(Rows);
                for (int32_t R = 0; R < Rows; ++R)
                    Param.SetItemValue(R, Variant(Base + R));
            }
            const int32_t Before = Calls("isc_dsql_sql_info");
            C.ExecuteBatch(Rows, 0);
            InfoCalls.push_back(Calls("isc_dsql_sql_info") - Before);
            EXPECT_EQ(C.GetLastBatchSize(), Case.Group);
            EXPECT_EQ(C.GetRowsAffectedCount(), Rows);
        }
        EXPECT_EQ(InfoCalls[1], InfoCalls[0]);
    }
    Transaction.Rollback();
    Connection.Disconnect();
    Connection.SetClientLibrary(Library);
}

TEST_F(GDSCommandBatchTest, GeneratedText) {
    struct TCase {
        const char* SQL;
        int32_t Rows;
        const char* Expected;
    };
    const TCase Cases[] = {
        // A parameter used twice gets an argument per occurrence; ")" gets its ";".
        {"INSERT INTO T (A, B, C) VALUES (:A, :A, :B)", 2,
         "EXECUTE BLOCK (p0 INTEGER = ?,p1 INTEGER = ?,p2 INTEGER = ?,p3 INTEGER = ?,"
         "p4 INTEGER = ?,p5 INTEGER = ?) AS BEGIN INSERT INTO T (A, B, C) VALUES (:p0, :p1, "
         ":p2);INSERT INTO T (A, B, C) VALUES (:p3, :p4, :p5); END"},
        // A tail with its own ";" gets no second one.
        {"INSERT INTO T (A) VALUES (:A);", 2,
         "EXECUTE BLOCK (p0 INTEGER = ?,p1 INTEGER = ?) AS BEGIN INSERT INTO T (A) VALUES "
         "(:p0);INSERT INTO T (A) VALUES (:p1); END"},
        // Leading blanks and line breaks do not shift the pieces.
        {" \r\n\t INSERT INTO T (A) VALUES (:A) \r\n", 2,
         "EXECUTE BLOCK (p0 INTEGER = ?,p1 INTEGER = ?) AS BEGIN INSERT INTO T (A) VALUES "
         "(:p0);INSERT INTO T (A) VALUES (:p1); END"},
        // A ";" inside a string is not the statement's end.
        {"INSERT INTO T (A, S) VALUES (:A, 'x;y')", 1,
         "EXECUTE BLOCK (p0 INTEGER = ?) AS BEGIN INSERT INTO T (A, S) VALUES (:p0, 'x;y'); END"},
        // A line comment at the end cannot swallow what follows.
        {"INSERT INTO T (A) VALUES (:A) -- one row", 2,
         "EXECUTE BLOCK (p0 INTEGER = ?,p1 INTEGER = ?) AS BEGIN INSERT INTO T (A) VALUES "
         "(:p0) -- one row\n;INSERT INTO T (A) VALUES (:p1) -- one row\n; END"},
        // Without parameters.
        {"INSERT INTO T (A) VALUES (7)", 3,
         "EXECUTE BLOCK AS BEGIN INSERT INTO T (A) VALUES (7);INSERT INTO T (A) VALUES "
         "(7);INSERT INTO T (A) VALUES (7); END"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.SQL);
        TGDSCommand& C = NewCommand(Case.SQL, 1, [](int32_t, int32_t) { return Variant(1); });
        C.Prepare();
        C.FillSQLDA(true);
        EXPECT_EQ(C.GetBatchSQL(Case.Rows), Case.Expected);
    }
}

TEST_F(GDSCommandBatchTest, SQLWithLeadingBlanksCommentsAndTailsBatchesCorrectly) {
    const char* Texts[] = {
        "\r\n   INSERT INTO T (A, B, C) VALUES (:A, :B, :C)",
        "/* leading */ INSERT INTO T (A, B, C) VALUES (:A, :B, :C);",
        "-- first line\n  INSERT INTO T (A, B, C) VALUES (:A, :B, :C) -- last line",
        "INSERT INTO T (A, B, C, S) VALUES (:A, :B, :C, 'a;b') ",
    };
    int32_t Base = 0;
    for (const char* SQL : Texts) {
        SCOPED_TRACE(SQL);
        TGDSCommand& C = NewCommand(SQL, 20, [Base](int32_t I, int32_t R) {
            return Variant(I == 0 ? Base + R : I == 1 ? R : 3);
        });
        C.ExecuteBatch(20, 0);
        EXPECT_EQ(C.GetLastBatchSize(), 20);
        EXPECT_EQ(C.GetRowsAffectedCount(), 20);
        Base += 100;
    }
    EXPECT_EQ(Query("SELECT COUNT(*) || ',' || SUM(B) || ',' || SUM(C) FROM T"), "80,760,240");
}

TEST_F(GDSCommandBatchTest, ParameterUsedTwiceBindsTheSameValueInEveryRow) {
    TGDSCommand& C = NewCommand("INSERT INTO T (A, B, C) VALUES (:A, :A, :B)", 40,
                                [](int32_t I, int32_t R) { return Variant(I <= 1 ? R : -R); });
    C.ExecuteBatch(40, 0);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T WHERE A = B AND C = -A"), "40");
}

TEST_F(GDSCommandBatchTest, TheBatchCommandFollowsToAnotherConnection) {
    TGDSCommand& C = Inserter(20);
    C.ExecuteBatch(20, 0);
    TGDSConnection Other;
    Other.SetUsername("SYSDBA");
    Other.SetDatabase(Db->Path());
    Other.Connect("");
    TGDSTransaction OtherTransaction;
    OtherTransaction.AddConnection(&Other);
    OtherTransaction.StartTransaction();
    C.SetConnection(&Other);
    C.SetTransaction(&OtherTransaction);
    for (int32_t R = 0; R < 20; ++R)
        C.Params()[0]->SetItemValue(R, Variant(100 + R));
    C.ExecuteBatch(20, 0);
    EXPECT_EQ(C.GetBatchCommand()->GetConnection(), &Other);
    OtherTransaction.Commit();
    // The first 20 rows are still uncommitted in the first transaction.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T"), "40");
    C.SetConnection(nullptr);
    Other.Disconnect();
}

TEST_F(GDSCommandBatchTest, StatementListNeedsTheInterBaseEntryPoint) {
    TGDSCommand C;
    C.SetConnection(&Connection);
    C.SetTransaction(&Transaction);
    // An empty list makes no call, so not even the missing entry point shows.
    EXPECT_NO_THROW(C.ExecuteBatch(std::vector<String>{}));
    try {
        C.ExecuteBatch(std::vector<String>{"INSERT INTO T (A) VALUES (1)"});
        ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
        EXPECT_NE(E.Message().find("not linked"), String::npos) << E.Message();
    }
}

TEST(GDSCommandBatchFakeTest, StatementListGoesToTheInterBaseClient) {
    test::TFakeClientLib Fake("ibbatch");
    TGDSConnection Connection;
    Connection.SetClientLibrary(Fake.Path());
    Connection.SetSQLDialect(3);
    Connection.SetDatabaseHandle(5); // an attachment made elsewhere
    TGDSTransaction Transaction;
    Transaction.AddConnection(&Connection);
    Transaction.StartTransaction();
    TGDSCommand C;
    C.SetConnection(&Connection);
    C.SetTransaction(&Transaction);
    C.ExecuteBatch(std::vector<String>{"INSERT INTO T VALUES (1)", "UPDATE T SET A = 2"});
    EXPECT_EQ(Fake.Function<int (*)()>("fake_batch_calls")(), 1);
    EXPECT_EQ(Fake.Function<int (*)()>("fake_batch_count")(), 2);
    EXPECT_EQ(Fake.Function<int (*)()>("fake_batch_dialect")(), 3);
    EXPECT_EQ(Fake.Function<unsigned (*)()>("fake_batch_transaction")(), 77u);
    const auto Text = Fake.Function<const char* (*)(int)>("fake_batch_text");
    EXPECT_STREQ(Text(0), "INSERT INTO T VALUES (1)");
    EXPECT_STREQ(Text(1), "UPDATE T SET A = 2");
    try {
        C.ExecuteBatch(std::vector<String>{"FAIL"});
        ADD_FAILURE() << "no exception";
    } catch (const EJexError& E) {
        EXPECT_NE(E.Message().find("batch statement failed"), String::npos) << E.Message();
    }
    Transaction.Commit();
    Connection.SetDatabaseHandle(0);
}

} // namespace
} // namespace zemfa
