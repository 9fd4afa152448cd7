// ctest-labels: embedded
// The query component on the embedded engine: rows read through fields, fetched in
// blocks or all at once, one block kept when unidirectional, reopened with other
// parameters on the same prepared statement, statements without rows, and errors.
#include "components/JexDataSet.h"

#include "clientapi/JexProps.h"
#include "components/Jex.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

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
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Connection = MakeComponent<TJexConnection>();
        Connection->SetDatabase(Db->Path());
        Connection->SetUsername("SYSDBA");
        Connection->Options().SetCharset("UTF8");
        Query = MakeComponent<TJexQuery>();
        Query->SetConnection(Connection.get());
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
    // Opening it is refused before it runs.
    EXPECT_THROW(Query->Open(), EDatabaseError);
    Connection->DefaultTransaction()->Rollback();
    // A selecting statement executed opens.
    Query->SetText("SELECT ID FROM Q WHERE ID = 1");
    Query->Execute();
    EXPECT_TRUE(Query->Active());
}

TEST_F(JexQueryTest, OptionsReachTheRecordSetAtEachBinding) {
    Query->SetText("SELECT CAST('ab' AS CHAR(5)) AS C FROM RDB$DATABASE");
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
}

TEST_F(JexQueryTest, LibraryOptionsReachTheRecordSetAndItsCommandAtOnce) {
    struct TCase {
        void (TJexDataSetOptions::*Set)(bool);
        bool (TJexDataSetOptions::*Get)() const;
        int32_t Prop;
        bool OnCommand;
    };
    using O = TJexDataSetOptions;
    const TCase Cases[] = {
        {&O::SetAutoClose, &O::AutoClose, pidAutoClose, false},
        {&O::SetFieldsAsString, &O::FieldsAsString, pidFieldsAsString, false},
        {&O::SetDeferredBlobRead, &O::DeferredBlobRead, pidDeferredBlobRead, false},
        {&O::SetCacheBlobs, &O::CacheBlobs, pidCacheBlobs, true},
        {&O::SetStreamedBlobs, &O::StreamedBlobs, pidStreamedBlobs, true},
        {&O::SetComplexArrayFields, &O::ComplexArrayFields, pidComplexArrayFields, false},
        {&O::SetDeferredArrayRead, &O::DeferredArrayRead, pidDeferredArrayRead, false},
        {&O::SetCacheArrays, &O::CacheArrays, pidCacheArrays, true},
        {&O::SetBooleanDomainFields, &O::BooleanDomainFields, pidBooleanDomainFields, false},
        {&O::SetDescribeParams, &O::DescribeParams, pidDescribeParams, true},
        {&O::SetSetDomainNames, &O::SetDomainNames, pidSetDomainNames, false},
        {&O::SetQueryRowsAffected, &O::QueryRowsAffected, pidQueryRowsAffected, true},
    };
    TJexDataSetOptions& Options = Query->Options();
    const auto Pushed = [&](const TCase& Case) {
        Variant Value;
        TGDSRecordSet& Rs = *Query->GetIRecordSet();
        EXPECT_TRUE(Case.OnCommand ? Rs.GetCommand()->GetProp(Case.Prop, Value)
                                   : Rs.GetProp(Case.Prop, Value));
        return Value.AsBoolean();
    };
    // A new record set takes every option, the dataset's values winning over the
    // command component's.
    Options.SetDescribeParams(true);
    Options.SetQueryRowsAffected(false);
    OpenAll(25);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Prop);
        EXPECT_EQ(Pushed(Case), (Options.*Case.Get)());
    }
    // Later changes arrive at once.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Prop);
        const bool Flipped = !(Options.*Case.Get)();
        (Options.*Case.Set)(Flipped);
        EXPECT_EQ(Pushed(Case), Flipped);
    }
    // And change what the server is asked: columns read as text.
    Query->Close();
    Options.SetFieldsAsString(true);
    Query->UnPrepare();
    Query->Open();
    EXPECT_EQ(Query->FieldByName("ID")->DataType(), ftString);
    EXPECT_EQ(Query->FieldByName("ID")->AsString(), "1");
}

TEST_F(JexQueryTest, ClientBlobCompressionNeedsCachedBlobs) {
    struct TCase {
        TCompressBlobMode Mode;
        bool CacheBlobs;
        bool Refused;
    };
    const TCase Cases[] = {
        {cbClient, false, true}, {cbClientServer, false, true}, {cbServer, false, false},
        {cbNone, false, false},  {cbClient, true, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(static_cast<int>(Case.Mode) * 2 + Case.CacheBlobs);
        Query->Options().SetCompressBlobMode(Case.Mode);
        Query->Options().SetCacheBlobs(Case.CacheBlobs);
        Query->SetText("SELECT ID FROM Q");
        if (Case.Refused) {
            EXPECT_THROW(Query->Open(), Exception);
            EXPECT_FALSE(Query->Active());
        } else {
            EXPECT_NO_THROW(Query->Open());
        }
        Query->SetText("UPDATE Q SET ID = ID WHERE ID = 1");
        if (Case.Refused) {
            EXPECT_THROW(Query->Execute(), Exception);
        } else {
            EXPECT_NO_THROW(Query->Execute());
        }
    }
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
    // Without a connection the open says so.
    Query->SetConnection(nullptr);
    EXPECT_THROW(Query->Open(), EDatabaseError);
}

} // namespace
} // namespace zemfa
