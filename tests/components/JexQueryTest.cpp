// ctest-labels: embedded
// The query component on the embedded engine: rows read through fields, fetched in
// blocks or all at once, one block kept when unidirectional, reopened with other
// parameters on the same prepared statement, statements without rows, and errors.
#include "components/JexDataSet.h"

#include "clientapi/JexProps.h"
#include "components/Jex.h"
#include "rtl/DateUtils.h"
#include "rtl/ScopeGuard.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

class JexQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("query.fdb");
        Db->Execute("CREATE TABLE Q (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) "
                    "CHARACTER SET UTF8, AMOUNT NUMERIC(9,2), STAMP TIMESTAMP, "
                    "NOTE BLOB SUB_TYPE TEXT CHARACTER SET UTF8, FLAG BOOLEAN)");
        Db->Execute("EXECUTE BLOCK AS DECLARE K INTEGER = 1; BEGIN WHILE (K <= 10) DO BEGIN "
                    "INSERT INTO Q VALUES (:K, 'nä' || :K, :K * 1.25, "
                    "DATEADD(:K DAY TO TIMESTAMP '2024-01-01 10:30:00'), "
                    "IIF(MOD(:K, 3) = 0, NULL, 'note ' || :K), MOD(:K, 2) = 0); K = K + 1; "
                    "END END");
        Db->Execute("CREATE DOMAIN D_BOOLEAN AS SMALLINT");
        Db->Execute("CREATE TABLE BD (ID INTEGER, YES D_BOOLEAN)");
        Db->Execute("INSERT INTO BD VALUES (1, 1)");
        Db->Execute("CREATE PROCEDURE P_DOUBLE (A INTEGER) RETURNS (B INTEGER) AS BEGIN "
                    "B = A * 2; END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        Query = test::QueryOn(*Connection);
    }
    void TearDown() override {
        Query.reset();
        Connection.reset();
    }
    std::vector<int32_t> WalkForward() {
        std::vector<int32_t> Ids;
        for (; !Query->Eof(); Query->Next())
            Ids.push_back(Query->FieldByName("ID")->AsInteger());
        return Ids;
    }
    void OpenAll(int32_t FetchRows) {
        Query->SetFetchRows(FetchRows);
        Query->SetText("SELECT ID FROM Q ORDER BY ID");
        Query->Open();
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
};

EmbeddedDatabase* JexQueryTest::Db = nullptr;

TEST_F(JexQueryTest, EveryFieldOfEveryRowReadsAsTheServerHasIt) {
    Query->SetText("SELECT ID, NAME, AMOUNT, STAMP, NOTE, FLAG FROM Q "
                   "WHERE ID BETWEEN :LO AND :HI ORDER BY ID");
    ASSERT_EQ(Query->Params().Count(), 2);
    Query->ParamByName("LO")->SetAsInteger(2);
    Query->ParamByName("HI")->SetAsInteger(9);
    // The closed connection is connected by the open.
    ASSERT_FALSE(Connection->Connected());
    Query->Open();
    EXPECT_TRUE(Connection->Connected());
    ASSERT_EQ(Query->FieldCount(), 6);
    int32_t K = 2;
    for (; !Query->Eof(); Query->Next(), ++K) {
        SCOPED_TRACE(K);
        const String Key = std::to_string(K);
        EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), K);
        EXPECT_EQ(Query->FieldByName("NAME")->AsString(), "nä" + Key);
        EXPECT_DOUBLE_EQ(Query->FieldByName("AMOUNT")->AsFloat(), K * 1.25);
        EXPECT_EQ(Query->FieldByName("STAMP")->AsDateTime(),
                  EncodeDate(2024, 1, static_cast<uint16_t>(1 + K)) + EncodeTime(10, 30, 0, 0));
        EXPECT_EQ(Query->FieldByName("NOTE")->IsNull(), K % 3 == 0);
        if (K % 3 != 0) {
            EXPECT_EQ(Query->FieldByName("NOTE")->AsString(), "note " + Key);
        }
        EXPECT_EQ(Query->FieldByName("FLAG")->AsBoolean(), K % 2 == 0);
        // The same values as the raw client reads them.
        EXPECT_EQ(Query->FieldByName("NAME")->AsString(),
                  Db->QueryValue("SELECT NAME FROM Q WHERE ID = " + Key).value_or("?"));
    }
    EXPECT_EQ(K, 10);
}

TEST_F(JexQueryTest, BlocksAreFetchedAsTheCursorMovesBothWays) {
    OpenAll(3);
    EXPECT_EQ(Query->RecordCount(), 3);
    Query->MoveBy(4);
    EXPECT_EQ(Query->RecNo(), 5);
    EXPECT_EQ(Query->RecordCount(), 6);
    std::vector<int32_t> Back;
    for (; !Query->Bof(); Query->Prior())
        Back.push_back(Query->FieldByName("ID")->AsInteger());
    EXPECT_EQ(Back, (std::vector<int32_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(WalkForward(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Query->GetIRecordSet()->BlockCount(), 4);
    const TBookmark Mark = (Query->SetRecNo(8), Query->GetBookmark());
    Query->First();
    Query->GotoBookmark(Mark);
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 8);
}

TEST_F(JexQueryTest, FetchAllReadsEveryRowAtOpen) {
    Query->SetFetchAll(true);
    OpenAll(3);
    EXPECT_EQ(Query->RecordCount(), 10);
}

TEST_F(JexQueryTest, UniDirectionalKeepsOneBlockAndRefusesToGoBack) {
    Query->SetUniDirectional(true);
    Query->SetFetchAll(true);
    OpenAll(3);
    EXPECT_EQ(Query->RecordCount(), 3);
    Query->MoveBy(7);
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 8);
    EXPECT_EQ(Query->GetIRecordSet()->BlockCount(), 1);
    EXPECT_THROW(Query->Prior(), EDatabaseError);
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 8);
    EXPECT_EQ(WalkForward(), (std::vector<int32_t>{8, 9, 10}));
    EXPECT_THROW(Query->SetUniDirectional(false), EDatabaseError);
}

TEST_F(JexQueryTest, ReopenWithOtherValuesKeepsTheStatementPrepared) {
    Query->Options().SetAutoPrepare(true);
    Query->SetText("SELECT ID FROM Q WHERE ID > :FROM_ID ORDER BY ID");
    Query->ParamByName("FROM_ID")->SetAsInteger(7);
    Query->Open();
    const isc_stmt_handle Handle = Query->GetIRecordSet()->GetGDSCommand()->GetStmtHandle();
    EXPECT_EQ(WalkForward(), (std::vector<int32_t>{8, 9, 10}));
    Query->Close();
    EXPECT_TRUE(Query->Prepared());
    Query->ParamByName("FROM_ID")->SetAsInteger(8);
    Query->Open();
    EXPECT_EQ(WalkForward(), (std::vector<int32_t>{9, 10}));
    EXPECT_EQ(Query->GetIRecordSet()->GetGDSCommand()->GetStmtHandle(), Handle);
    // UnPrepare closes and drops the statement; the next open prepares it again.
    Query->UnPrepare();
    EXPECT_FALSE(Query->Active());
    EXPECT_FALSE(Query->Prepared());
    Query->Open();
    EXPECT_EQ(WalkForward(), (std::vector<int32_t>{9, 10}));
    // A new text closes the dataset and is prepared anew.
    Query->SetText("SELECT NAME FROM Q WHERE ID = :ID");
    EXPECT_FALSE(Query->Active());
    Query->ParamByName("ID")->SetAsInteger(4);
    Query->Open();
    EXPECT_EQ(Query->FieldByName("NAME")->AsString(), "nä4");
}

TEST_F(JexQueryTest, ExecuteRunsAStatementWithoutRows) {
    Query->SetText("UPDATE Q SET AMOUNT = AMOUNT WHERE ID <= :LAST");
    Query->ParamByName("LAST")->SetAsInteger(4);
    Query->Execute();
    EXPECT_EQ(Query->RowsAffected(), 4);
    EXPECT_FALSE(Query->Active());
    // With AutoCommit the transaction it started ended with it.
    EXPECT_FALSE(Connection->InTransaction());
    // Opening it is refused before it runs.
    EXPECT_THROW(Query->Open(), EDatabaseError);
    // A selecting statement executed opens.
    Query->SetText("SELECT ID FROM Q WHERE ID = 1");
    Query->Execute();
    EXPECT_TRUE(Query->Active());
}

TEST_F(JexQueryTest, OptionsReachTheRecordSetAtEachBinding) {
    Query->SetText("SELECT CAST('ab' AS CHAR(5)) AS C FROM RDB$DATABASE");
    Query->Options().SetAutoPrepare(true);
    EXPECT_TRUE(Query->Options().TrimFixedChar());
    Query->Open();
    EXPECT_EQ(Query->FieldByName("C")->AsString(), "ab");
    // Options are taken when the statement is bound, so a change waits for the next
    // prepare.
    Query->Options().SetTrimFixedChar(false);
    Query->Close();
    Query->Open();
    EXPECT_EQ(Query->FieldByName("C")->AsString(), "ab");
    Query->UnPrepare();
    Query->Open();
    EXPECT_EQ(Query->FieldByName("C")->AsString(), "ab   ");
    EXPECT_FALSE(Query->GetIRecordSet()->GetTrimFixedChar());
    // Assigned options are copies.
    auto Other = MakeComponent<TJexQuery>();
    Other->SetOptions(Query->Options());
    EXPECT_FALSE(Other->Options().TrimFixedChar());
    EXPECT_EQ(Other->Options().Owner(), Other.get());
    // An open dataset's options refuse them whole.
    Other->Options().SetTrimFixedChar(true);
    Query->Options().SetAutoClose(true);
    Other->SetConnection(Connection.get());
    Other->SetText("SELECT ID FROM Q");
    Other->Open();
    EXPECT_THROW(Other->SetOptions(Query->Options()), EDatabaseError);
    EXPECT_TRUE(Other->Options().TrimFixedChar());
    EXPECT_FALSE(Other->Options().AutoClose());
}

// The library's options, the ids they reach and where.
struct TOptionCase {
    void (TJexDataSetOptions::*Set)(bool);
    bool (TJexDataSetOptions::*Get)() const;
    int32_t Prop;
    // Pushed onto the command when a record set is bound, and by the setter.
    bool OnCommand;
    bool SetOnCommand;
    // Needs the dataset closed to change (CacheBlobs: even to its value).
    bool ClosedOnly;
    // Only a change is stored and pushed.
    bool OnlyChanges;
};
using O = TJexDataSetOptions;
// In the order in which a new record set takes them.
const TOptionCase OptionCases[] = {
    {&O::SetAutoClose, &O::AutoClose, pidAutoClose, false, false, false, false},
    {&O::SetFieldsAsString, &O::FieldsAsString, pidFieldsAsString, false, false, false, false},
    {&O::SetDeferredBlobRead, &O::DeferredBlobRead, pidDeferredBlobRead, false, false, false,
     false},
    {&O::SetCacheBlobs, &O::CacheBlobs, pidCacheBlobs, true, true, true, false},
    {&O::SetStreamedBlobs, &O::StreamedBlobs, pidStreamedBlobs, true, true, false, false},
    {&O::SetComplexArrayFields, &O::ComplexArrayFields, pidComplexArrayFields, false, false, true,
     false},
    {&O::SetDeferredArrayRead, &O::DeferredArrayRead, pidDeferredArrayRead, false, false, false,
     false},
    {&O::SetCacheArrays, &O::CacheArrays, pidCacheArrays, true, true, true, false},
    {&O::SetBooleanDomainFields, &O::BooleanDomainFields, pidBooleanDomainFields, false, false,
     true, false},
    {&O::SetDescribeParams, &O::DescribeParams, pidDescribeParams, true, true, false, true},
    {&O::SetSetDomainNames, &O::SetDomainNames, pidSetDomainNames, false, false, true, false},
    {&O::SetQueryRowsAffected, &O::QueryRowsAffected, pidQueryRowsAffected, true, false, false,
     true},
};

// A Boolean property set on a record set or its command.
struct TPush {
    bool OnCommand;
    int32_t Prop;
    bool Value;
    bool operator==(const TPush&) const = default;
};
std::ostream& operator<<(std::ostream& Out, const TPush& P) {
    return Out << (P.OnCommand ? "Cmd " : "RS ") << P.Prop << "=" << P.Value;
}

class TRecordingCommand : public TGDSCommand {
public:
    explicit TRecordingCommand(std::vector<TPush>& Log) : FLog(Log) {}
    bool SetProp(int32_t Prop, const Variant& Value) override {
        if (VarType(Value) == varBoolean) FLog.push_back({true, Prop, Value.AsBoolean()});
        return TGDSCommand::SetProp(Prop, Value);
    }

private:
    std::vector<TPush>& FLog;
};

// The library's record set, keeping what is set on it and on its command.
class TRecordingRecordSet : public TGDSRecordSet {
public:
    explicit TRecordingRecordSet(std::vector<TPush>& Log) : FLog(Log) {
        SetCommand(std::make_unique<TRecordingCommand>(Log));
    }
    bool SetProp(int32_t Prop, const Variant& Value) override {
        if (VarType(Value) == varBoolean) FLog.push_back({false, Prop, Value.AsBoolean()});
        return TGDSRecordSet::SetProp(Prop, Value);
    }

private:
    std::vector<TPush>& FLog;
};

class TRecordingQuery : public TJexQuery {
public:
    using TJexQuery::TJexQuery;
    std::vector<TPush> Log;
    // The pushes of the given ids, in order.
    std::vector<TPush> Pushes(std::initializer_list<int32_t> Ids) const {
        std::vector<TPush> Found;
        for (const TPush& P : Log)
            if (std::find(Ids.begin(), Ids.end(), P.Prop) != Ids.end()) Found.push_back(P);
        return Found;
    }

protected:
    std::unique_ptr<TZrRecordSet> CreateIRecordSet() override {
        return std::make_unique<TRecordingRecordSet>(Log);
    }
};

TEST_F(JexQueryTest, EveryLibraryOptionReachesANewRecordSetInItsOrder) {
    auto Recording = MakeComponent<TRecordingQuery>();
    Recording->SetConnection(Connection.get());
    TJexDataSetOptions& Options = Recording->Options();
    // Every option away from its default, so that each push shows its own value.
    for (const TOptionCase& Case : OptionCases)
        (Options.*Case.Set)(!(Options.*Case.Get)());
    Recording->SetText("SELECT ID FROM Q");
    Recording->Open();
    std::vector<TPush> Expected;
    for (const TOptionCase& Case : OptionCases)
        Expected.push_back({Case.OnCommand, Case.Prop, (Options.*Case.Get)()});
    // The command component pushes its own two first; the dataset's values follow and win.
    std::vector<TPush> Pushed = Recording->Pushes(
        {pidAutoClose, pidFieldsAsString, pidDeferredBlobRead, pidCacheBlobs, pidStreamedBlobs,
         pidComplexArrayFields, pidDeferredArrayRead, pidCacheArrays, pidBooleanDomainFields,
         pidDescribeParams, pidSetDomainNames, pidQueryRowsAffected});
    ASSERT_GE(Pushed.size(), Expected.size() + 2);
    EXPECT_EQ(
        (std::vector<TPush>(Pushed.begin(), Pushed.begin() + 2)),
        (std::vector<TPush>{{true, pidDescribeParams, false}, {true, pidQueryRowsAffected, true}}));
    EXPECT_EQ((std::vector<TPush>(Pushed.begin() + 2, Pushed.begin() + 2 + Expected.size())),
              Expected);
    EXPECT_EQ(Pushed.size(), Expected.size() + 2) << "pushed again after the binding";
}

TEST_F(JexQueryTest, LibraryOptionsReachTheRecordSetAndItsCommandAtOnce) {
    auto Recording = MakeComponent<TRecordingQuery>();
    Recording->SetConnection(Connection.get());
    Recording->SetText("SELECT ID FROM Q ORDER BY ID");
    TJexDataSetOptions& Options = Recording->Options();
    Options.SetAutoPrepare(true);
    Recording->Open();
    const auto Set = [&](const TOptionCase& Case, bool Value) {
        Recording->Log.clear();
        (Options.*Case.Set)(Value);
        return Recording->Pushes({Case.Prop});
    };
    for (const TOptionCase& Case : OptionCases) {
        SCOPED_TRACE(Case.Prop);
        const bool Current = (Options.*Case.Get)();
        // Its own value again: pushed again unless only changes count.
        if (Case.Set == &O::SetCacheBlobs) {
            EXPECT_THROW(Set(Case, Current), EDatabaseError);
        } else {
            EXPECT_EQ(Set(Case, Current).size(), Case.OnlyChanges ? 0U : 1U);
        }
        // A change on the open dataset.
        if (Case.ClosedOnly) {
            EXPECT_THROW(Set(Case, !Current), EDatabaseError);
            EXPECT_EQ((Options.*Case.Get)(), Current);
            EXPECT_TRUE(Recording->Log.empty());
            continue;
        }
        const std::vector<TPush> Pushed = Set(Case, !Current);
        ASSERT_FALSE(Pushed.empty());
        EXPECT_EQ(Pushed.front(), (TPush{Case.SetOnCommand, Case.Prop, !Current}));
    }
    // The ones that need the dataset closed arrive at once there; the array fields
    // option unprepares.
    Recording->Close();
    ASSERT_TRUE(Recording->Prepared());
    for (const TOptionCase& Case : OptionCases) {
        if (!Case.ClosedOnly) continue;
        SCOPED_TRACE(Case.Prop);
        const bool Flipped = !(Options.*Case.Get)();
        EXPECT_EQ(Set(Case, Flipped).front(), (TPush{Case.SetOnCommand, Case.Prop, Flipped}));
        EXPECT_EQ(Recording->Prepared(), Case.Set != &O::SetComplexArrayFields);
        Recording->Prepare();
    }
    // And change what the server is asked: columns read as text.
    Options.SetFieldsAsString(true);
    Recording->UnPrepare();
    Recording->Open();
    EXPECT_EQ(Recording->FieldByName("ID")->DataType(), ftString);
    EXPECT_EQ(Recording->FieldByName("ID")->AsString(), "1");
}

TEST_F(JexQueryTest, OptionsChangeWhatTheServerIsAsked) {
    // Integer columns of a boolean domain read as Booleans.
    Query->SetText("SELECT ID, YES FROM BD");
    Query->Open();
    EXPECT_EQ(Query->FieldByName("YES")->DataType(), ftSmallint);
    Query->Close();
    Query->Options().SetBooleanDomainFields(true);
    Query->UnPrepare();
    Query->Open();
    EXPECT_EQ(Query->FieldByName("YES")->DataType(), ftBoolean);
    EXPECT_TRUE(Query->FieldByName("YES")->AsBoolean());
    // Row counts are asked for only with QueryRowsAffected.
    for (const bool Counted : {true, false}) {
        Query->Options().SetQueryRowsAffected(Counted);
        Query->SetText("UPDATE Q SET ID = ID WHERE ID <= 3");
        Query->Execute();
        EXPECT_EQ(Query->RowsAffected(), Counted ? 3 : 0);
    }
    Connection->DefaultTransaction()->Rollback();
}

// While the processing after an execution runs, only an EXECUTE PROCEDURE may read its
// outputs and, without StrictUpdate, no counts are asked for; both come back after it.
TEST_F(JexQueryTest, TheAfterExecuteBracketRestoresTheCommandAlsoWhenItRaises) {
    auto Recording = MakeComponent<TRecordingQuery>();
    Recording->SetConnection(Connection.get());
    Recording->Options().SetStrictUpdate(false);
    struct TSeen {
        bool CanReadParams, QueryRowsAffected, Processing;
    };
    std::vector<TSeen> Seen;
    bool Raise = false;
    Recording->AfterExecute = [&](TObject*, bool) {
        Variant Read, Counts;
        TGDSCommand& Command = *Recording->GetIRecordSet()->GetGDSCommand();
        Command.GetProp(pidCanReadParams, Read);
        Command.GetProp(pidQueryRowsAffected, Counts);
        Seen.push_back({Read.AsBoolean(), Counts.AsBoolean(), Recording->AfterExecProcessing()});
        if (Raise) throw EDatabaseError("handler failed");
    };
    const auto After = [&] {
        Variant Read, Counts;
        TGDSCommand& Command = *Recording->GetIRecordSet()->GetGDSCommand();
        Command.GetProp(pidCanReadParams, Read);
        Command.GetProp(pidQueryRowsAffected, Counts);
        return std::make_pair(Read.AsBoolean(), Counts.AsBoolean());
    };
    Recording->SetText("EXECUTE PROCEDURE P_DOUBLE(:A)");
    Recording->ParamByName("A")->SetAsInteger(21);
    Recording->Params().CreateParam(ftInteger, "B", ptOutput);
    Recording->Execute();
    EXPECT_EQ(Recording->ParamByName("B")->AsInteger(), 42);
    Recording->SetText("UPDATE Q SET ID = ID WHERE ID = 1");
    Recording->Prepare();
    for (const bool Raises : {false, true}) {
        Raise = Raises;
        Recording->Log.clear();
        if (Raises)
            EXPECT_THROW(Recording->Execute(), EDatabaseError);
        else
            Recording->Execute();
        EXPECT_EQ(After(), std::make_pair(true, true));
        EXPECT_FALSE(Recording->AfterExecProcessing());
        EXPECT_EQ(Recording->Pushes({pidCanReadParams, pidQueryRowsAffected}),
                  (std::vector<TPush>{{true, pidQueryRowsAffected, false},
                                      {true, pidCanReadParams, false},
                                      {true, pidCanReadParams, true},
                                      {true, pidQueryRowsAffected, true}}));
    }
    // A handler that turns StrictUpdate on does not leave the counts off.
    Raise = false;
    Recording->AfterExecute = [&](TObject*, bool) { Recording->Options().SetStrictUpdate(true); };
    Recording->Execute();
    EXPECT_EQ(After(), std::make_pair(true, true));
    ASSERT_EQ(Seen.size(), 3U);
    EXPECT_TRUE(Seen[0].CanReadParams);
    for (const TSeen& S : Seen) {
        EXPECT_FALSE(S.QueryRowsAffected);
        EXPECT_TRUE(S.Processing);
    }
    EXPECT_FALSE(Seen[1].CanReadParams);
    Connection->DefaultTransaction()->Rollback();
}

TEST_F(JexQueryTest, ABatchTakesItsCountersFromTheStatement) {
    Query->SetText("UPDATE Q SET AMOUNT = AMOUNT WHERE ID >= :LOW");
    Query->ParamByName("LOW")->SetDataType(ftInteger);
    Query->ParamByName("LOW")->SetValue(VarArrayOf({9, 8, 1, 10}));
    Query->Execute(3, 1); // 3 + 10 + 1 rows
    EXPECT_EQ(Query->RowsAffected(), 14);
    EXPECT_EQ(Query->ProcessedBatchIters(), 3);
    // A single execution counts its own rows and no batch.
    Query->ParamByName("LOW")->SetAsInteger(8);
    Query->Execute();
    EXPECT_EQ(Query->RowsAffected(), 3);
    EXPECT_EQ(Query->ProcessedBatchIters(), 0);
}

// Compression is not built in: every mode but cbNone is refused before the statement is
// prepared, client-side compression without cached blobs with the framework's message.
TEST_F(JexQueryTest, BlobCompressionIsRefusedBeforeAnyStatement) {
    const String Unsupported = "CompressBlobMode is not supported by this library";
    struct TCase {
        TCompressBlobMode Mode;
        bool CacheBlobs;
        String Refusal;
    };
    const TCase Cases[] = {
        {cbClient, false, SCannotCompressNotCached},
        {cbClientServer, false, SCannotCompressNotCached},
        {cbServer, false, Unsupported},
        {cbClient, true, Unsupported},
        {cbNone, false, ""},
    };
    const auto Refusal = [](const std::function<void()>& Step) -> String {
        try {
            Step();
        } catch (const Exception& E) {
            return E.Message();
        }
        return "";
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(static_cast<int>(Case.Mode) * 2 + Case.CacheBlobs);
        Query->Options().SetCompressBlobMode(Case.Mode);
        Query->Options().SetCacheBlobs(Case.CacheBlobs);
        for (const char* Text : {"SELECT ID FROM Q", "UPDATE Q SET ID = ID WHERE ID = 1"}) {
            SCOPED_TRACE(Text);
            Query->SetText(Text);
            EXPECT_EQ(Refusal([&] { Query->Prepare(); }), Case.Refusal);
            EXPECT_EQ(Query->Prepared(), Case.Refusal.empty());
            Query->UnPrepare();
            EXPECT_EQ(Refusal([&] { Query->Execute(); }), Case.Refusal);
            EXPECT_FALSE(!Case.Refusal.empty() && (Query->Prepared() || Query->Active()));
            Query->Close();
        }
    }
    Query->Options().SetCompressBlobMode(cbNone);
    // A statement prepared before the mode was set is not run with it either.
    Query->SetText("SELECT ID FROM Q");
    Query->Prepare();
    Query->Options().SetCompressBlobMode(cbServer);
    EXPECT_EQ(Refusal([&] { Query->Open(); }), Unsupported);
    EXPECT_FALSE(Query->Active());
}

TEST_F(JexQueryTest, StatementInformationComesFromTheRecordSetsCommand) {
    EXPECT_EQ(Query->Handle(), 0U);
    EXPECT_EQ(Query->RowsFetched(), 0);
    OpenAll(3);
    EXPECT_NE(Query->Handle(), 0U);
    EXPECT_EQ(Query->SQLType(), isc_info_sql_stmt_select);
    EXPECT_EQ(Query->RowsFetched(), 3);
    EXPECT_NE(Query->Plan().find("Q"), String::npos) << Query->Plan();
}

TEST_F(JexQueryTest, TheConnectionMakesDatasetsOfItsKind) {
    TCustomKyDataSet* Made = Connection->CreateDataSet(Query.get());
    auto* DataSet = dynamic_cast<TCustomJexDataSet*>(Made);
    ASSERT_NE(DataSet, nullptr);
    EXPECT_EQ(DataSet->Owner(), Query.get());
    EXPECT_EQ(DataSet->Connection(), Connection.get());
    EXPECT_EQ(DataSet->Transaction(), Connection->DefaultTransaction());
    DataSet->SetText("SELECT COUNT(*) AS N FROM Q");
    DataSet->Open();
    EXPECT_EQ(DataSet->FieldByName("N")->AsInteger(), 10);
}

TEST_F(JexQueryTest, AQueryOpensAgainAfterTheConnectionWasClosed) {
    OpenAll(3);
    Connection->Disconnect();
    // The rows fetched so far stay readable; the cursor went with the attachment.
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 1);
    EXPECT_THROW(Query->MoveBy(5), EDatabaseError);
    Query->Close();
    Query->Open();
    EXPECT_TRUE(Connection->Connected());
    EXPECT_EQ(WalkForward().size(), 10U);
}

TEST_F(JexQueryTest, AConnectionThatGoesAwayClosesTheQuery) {
    OpenAll(3);
    Connection.reset();
    EXPECT_FALSE(Query->Active());
    EXPECT_EQ(Query->GetConnection(), nullptr);
    EXPECT_EQ(Query->GetIRecordSet(), nullptr);
    SetUp();
    OpenAll(3);
    EXPECT_EQ(WalkForward().size(), 10U);
}

TEST_F(JexQueryTest, ErrorsLeaveTheDatasetUsable) {
    Query->SetText("SELECT NO_SUCH_COLUMN FROM Q");
    EXPECT_THROW(Query->Open(), EDatabaseError);
    EXPECT_FALSE(Query->Active());
    OpenAll(25);
    EXPECT_THROW(Query->FieldByName("NO_SUCH_FIELD"), EDatabaseError);
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 1);
    // A read-only dataset refuses editing and says so.
    Query->SetReadOnly(true);
    EXPECT_THROW(Query->Edit(), EDatabaseError);
    Query->SetReadOnly(false);
    EXPECT_EQ(WalkForward().size(), 10U);
    Query->Close();
    // Without a connection, and no default one to use, the open says so.
    Query->SetConnection(nullptr);
    SetUseDefConnection(false);
    const TScopeGuard Restore([] { SetUseDefConnection(true); });
    EXPECT_THROW(Query->Open(), EDatabaseError);
}

// Without a connection of its own a dataset works on the default connection while
// UseDefConnection is on; that connection going away closes it as its own would.
TEST_F(JexQueryTest, ADatasetWithoutAConnectionUsesTheDefaultOne) {
    ASSERT_EQ(DefaultConnection(), Connection.get());
    auto Lone = MakeComponent<TJexQuery>();
    Lone->SetText("SELECT ID FROM Q WHERE ID <= :N ORDER BY ID");
    Lone->ParamByName("N")->SetAsInteger(3);
    Lone->Open();
    EXPECT_EQ(Lone->UsedConnection(), Connection.get());
    EXPECT_EQ(Lone->UsedTransaction(), Connection->DefaultTransaction());
    EXPECT_EQ(Lone->RecordCount(), 3);
    EXPECT_EQ(Lone->QueryKeyFields("Q"), " ID");
    Connection.reset();
    EXPECT_FALSE(Lone->Active());
    EXPECT_EQ(Lone->GetIRecordSet(), nullptr);
    EXPECT_EQ(Lone->GetConnection(), nullptr);
    // The next default connection serves the next open.
    SetUp();
    Lone->Open();
    EXPECT_EQ(Lone->UsedConnection(), Connection.get());
    EXPECT_EQ(Lone->RecordCount(), 3);
}

} // namespace
} // namespace zemfa
