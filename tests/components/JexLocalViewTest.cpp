// ctest-labels: embedded
// The query component's local views of its fetched records, as an application uses
// them: the local order (IndexFieldNames) that navigation follows through edits and
// inserts, calculated fields and aggregates kept current, on the embedded engine.
#include "components/JexDataSet.h"

#include "components/Jex.h"
#include "components/JexStoredProc.h"
#include "components/JexTable.h"
#include "rtl/DBFields.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <utility>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

class JexLocalViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("localview.fdb");
        Db->Execute("CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10), "
                    "QTY INTEGER, GRP CHAR(2), PRICE NUMERIC(9,2))");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM ITEMS");
        Db->Execute("INSERT INTO ITEMS VALUES (1, 'b', 3, 'G1', 1.50)");
        Db->Execute("INSERT INTO ITEMS VALUES (2, 'A', 1, 'G2', 2.00)");
        Db->Execute("INSERT INTO ITEMS VALUES (3, 'a', NULL, 'G1', 0.25)");
        Db->Execute("INSERT INTO ITEMS VALUES (4, 'c', 3, 'G2', 4.00)");
        Db->Execute("INSERT INTO ITEMS VALUES (5, 'B', 2, 'G1', 1.00)");
        Db->Execute("INSERT INTO ITEMS VALUES (6, 'a', 3, 'G1', 3.00)");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        Query = test::QueryOn(*Connection);
        Query->SetText("SELECT ID, NAME, QTY, GRP, PRICE FROM ITEMS ORDER BY ID");
    }
    void TearDown() override {
        Query.reset();
        Connection.reset();
    }
    // The IDs in the order navigation walks; the current record stays where it was.
    std::vector<int32_t> Ids() {
        const TBookmark Here = Query->GetBookmark();
        std::vector<int32_t> Result;
        for (Query->First(); !Query->Eof(); Query->Next())
            Result.push_back(Query->FieldByName("ID")->AsInteger());
        if (!Here.empty()) Query->GotoBookmark(Here);
        return Result;
    }
    int32_t CurrentId() const { return Query->FieldByName("ID")->AsInteger(); }
    void GoTo(int32_t Id) {
        for (Query->First(); !Query->Eof(); Query->Next())
            if (CurrentId() == Id) return;
        FAIL() << "no record " << Id;
    }
    static std::string Stored(const std::string& Sql) {
        return Db->QueryValue(Sql).value_or("<null>");
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
};

EmbeddedDatabase* JexLocalViewTest::Db = nullptr;

// ---- Local order ----

TEST_F(JexLocalViewTest, IndexFieldNamesOrdersTheViewAscendingDescendingAndByManyFields) {
    Query->Open();
    const struct {
        const char* IndexFieldNames;
        std::vector<int32_t> Ids;
    } Cases[] = {
        // Null first ascending; equal keys keep the order they were fetched in, whatever
        // the order before.
        {"QTY", {3, 2, 5, 1, 4, 6}},
        {"QTY DESC", {1, 4, 6, 5, 2, 3}},
        {"GRP; QTY DESC", {1, 6, 5, 3, 4, 2}},
        {" GRP DESC ;PRICE ", {2, 4, 3, 5, 1, 6}},
        // As the server's ORDER BY on a UNICODE_CI column: case only orders equal texts,
        // lowercase first.
        {"NAME CIS", {3, 6, 2, 1, 5, 4}},
        {"NAME CIS; ID DESC", {6, 3, 2, 1, 5, 4}},
        {"", {1, 2, 3, 4, 5, 6}}, // no order: as fetched
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.IndexFieldNames);
        Query->SetIndexFieldNames(Case.IndexFieldNames);
        EXPECT_EQ(Ids(), Case.Ids);
        EXPECT_EQ(Query->RecordCount(), 6);
    }
    // A name of no field raises and the view stays as it was.
    Query->SetIndexFieldNames("QTY");
    EXPECT_THROW(Query->SetIndexFieldNames("NOPE"), EDatabaseError);
    EXPECT_EQ(Query->IndexFieldNames(), "QTY");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 2, 5, 1, 4, 6}));
    // Set before the open, the order is there from the first record on.
    Query->Close();
    Query->SetIndexFieldNames("PRICE DESC");
    Query->Open();
    EXPECT_EQ(CurrentId(), 4);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{4, 6, 2, 1, 5, 3}));
}

TEST_F(JexLocalViewTest, ChangingTheOrderKeepsTheCurrentRecordAndNavigationFollowsIt) {
    Query->Open();
    GoTo(5);
    Query->SetIndexFieldNames("QTY DESC");
    EXPECT_EQ(CurrentId(), 5);
    EXPECT_EQ(Query->RecNo(), 4);
    Query->Next();
    EXPECT_EQ(CurrentId(), 2);
    Query->Prior();
    Query->Prior();
    EXPECT_EQ(CurrentId(), 6);
    Query->Last();
    EXPECT_EQ(CurrentId(), 3);
    EXPECT_TRUE(Query->Eof());
    // At the end, a new order still shows the same record, no longer at the end.
    Query->SetIndexFieldNames("QTY");
    EXPECT_EQ(CurrentId(), 3);
    EXPECT_FALSE(Query->Eof());
    EXPECT_EQ(Query->RecNo(), 1);
}

TEST_F(JexLocalViewTest, PostedRecordsMoveToTheirPlaceInTheOrder) {
    Query->SetIndexFieldNames("QTY; ID");
    Query->Open();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 2, 5, 1, 4, 6}));
    // An edit that changes the key moves the record and it stays current.
    GoTo(2);
    Query->Edit();
    Query->FieldByName("QTY")->SetAsInteger(7);
    Query->Post();
    EXPECT_EQ(CurrentId(), 2);
    EXPECT_EQ(Query->RecNo(), 6);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 5, 1, 4, 6, 2}));
    Query->Prior();
    EXPECT_EQ(CurrentId(), 6);
    EXPECT_EQ(Stored("SELECT QTY FROM ITEMS WHERE ID = 2"), "7");
    // Back to the front, by a null key.
    GoTo(6);
    Query->Edit();
    Query->FieldByName("QTY")->Clear();
    Query->Post();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 6, 5, 1, 4, 2}));
    // An edit of another field leaves the record among its equals.
    GoTo(1);
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("bb");
    Query->Post();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 6, 5, 1, 4, 2}));
    // Inserted and appended records go to their place too.
    Query->First();
    Query->Insert();
    Query->FieldByName("ID")->SetAsInteger(10);
    Query->FieldByName("QTY")->SetAsInteger(2);
    Query->Post();
    EXPECT_EQ(CurrentId(), 10);
    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(11);
    Query->FieldByName("QTY")->SetAsInteger(0);
    Query->Post();
    EXPECT_EQ(CurrentId(), 11);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 6, 11, 5, 10, 1, 4, 2}));
    EXPECT_EQ(Query->RecNo(), 3);
    // A cancelled edit changes nothing.
    GoTo(4);
    Query->Edit();
    Query->FieldByName("QTY")->SetAsInteger(-5);
    Query->Cancel();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 6, 11, 5, 10, 1, 4, 2}));
    Query->Delete();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 6, 11, 5, 10, 1, 2}));
}

TEST_F(JexLocalViewTest, AMovedRecordGoesAmongEqualKeysWhereSortingAgainWouldPutIt) {
    Query->SetIndexFieldNames("QTY");
    Query->Open();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 2, 5, 1, 4, 6}));
    const auto SetQty = [&](int32_t Id, int32_t Qty) {
        GoTo(Id);
        Query->Edit();
        Query->FieldByName("QTY")->SetAsInteger(Qty);
        Query->Post();
        EXPECT_EQ(CurrentId(), Id);
    };
    SetQty(6, 1);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 2, 6, 5, 1, 4}));
    SetQty(2, 3);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 6, 5, 1, 2, 4}));
    SetQty(3, 2);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{6, 3, 5, 1, 2, 4}));
    const std::vector<int32_t> Placed = Ids();
    Query->SetIndexFieldNames("");
    Query->SetIndexFieldNames("QTY");
    EXPECT_EQ(Ids(), Placed);
}

TEST_F(JexLocalViewTest, CachedEditsMoveInTheOrderAndAFailedPostLeavesIt) {
    Query->SetCachedUpdates(true);
    Query->SetIndexFieldNames("PRICE DESC");
    Query->Open();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{4, 6, 2, 1, 5, 3}));
    GoTo(3);
    Query->Edit();
    Query->FieldByName("PRICE")->SetAsFloat(9);
    Query->Post();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 4, 6, 2, 1, 5}));
    Query->ApplyUpdates();
    Query->CommitUpdates();
    EXPECT_EQ(Stored("SELECT PRICE FROM ITEMS WHERE ID = 3"), "9.00");
    Query->SetCachedUpdates(false);
    // The server refuses a duplicate key: the record stays in place, the edit open.
    GoTo(5);
    Query->Edit();
    Query->FieldByName("ID")->SetAsInteger(1);
    Query->FieldByName("PRICE")->SetAsFloat(100);
    EXPECT_THROW(Query->Post(), EDatabaseError);
    EXPECT_EQ(Query->State(), dsEdit);
    Query->Cancel();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 4, 6, 2, 1, 5}));
}

// ---- Calculated fields ----

TEST_F(JexLocalViewTest, CalculatedFieldsFollowEveryRecordAndTheEditedValues) {
    auto Total = MakeComponent<TFloatField>();
    Total->SetFieldName("TOTAL");
    Total->SetFieldKind(fkCalculated);
    Total->SetDataSet(Query.get());
    auto Label = MakeComponent<TStringField>();
    Label->SetFieldName("LABEL");
    Label->SetSize(20);
    Label->SetFieldKind(fkCalculated);
    Label->SetDataSet(Query.get());
    int32_t Calls = 0;
    Query->SetOnCalcFields([&](TDataSet* DataSet) {
        ++Calls;
        EXPECT_EQ(DataSet->State(), dsCalcFields);
        // Only calculated fields take values here.
        EXPECT_THROW(DataSet->FieldByName("QTY")->SetAsInteger(0), EDatabaseError);
        TField* Qty = DataSet->FieldByName("QTY");
        if (!Qty->IsNull())
            Total->SetAsFloat(Qty->AsInteger() * DataSet->FieldByName("PRICE")->AsFloat());
        Label->SetAsString(DataSet->FieldByName("NAME")->AsString() + "/" +
                           Trim(DataSet->FieldByName("GRP")->AsString()));
    });
    Query->Open();
    // Calculated fields alone leave the columns to default fields, which come first.
    ASSERT_EQ(Query->FieldCount(), 7);
    EXPECT_EQ(Query->Fields()[0]->FieldName(), "ID");
    EXPECT_EQ(Query->Fields()[6]->FieldName(), "LABEL");
    std::vector<String> Seen;
    for (Query->First(); !Query->Eof(); Query->Next())
        Seen.push_back(Total->IsNull() ? "-" : Total->AsString() + " " + Label->AsString());
    EXPECT_EQ(Seen,
              (std::vector<String>{"4.5 b/G1", "2 A/G2", "-", "12 c/G2", "2 B/G1", "9 a/G1"}));
    Query->Prior();
    Query->Prior();
    EXPECT_EQ(Total->AsFloat(), 12);
    // Outside the calculation a calculated field is not written.
    EXPECT_THROW(Total->SetAsFloat(1), EDatabaseError);

    // While editing, each change of a data field calculates again.
    Query->Edit();
    Query->FieldByName("QTY")->SetAsInteger(10);
    EXPECT_EQ(Total->AsFloat(), 40);
    Query->FieldByName("NAME")->SetAsString("z");
    EXPECT_EQ(Label->AsString(), "z/G2");
    Query->Cancel();
    EXPECT_EQ(Total->AsFloat(), 12);
    EXPECT_EQ(Label->AsString(), "c/G2");
    // Without AutoCalcFields only the post (and every move) does.
    Query->SetAutoCalcFields(false);
    Query->Edit();
    Query->FieldByName("QTY")->SetAsInteger(5);
    EXPECT_EQ(Total->AsFloat(), 12);
    Query->Post();
    EXPECT_EQ(Total->AsFloat(), 20);
    EXPECT_EQ(Stored("SELECT QTY FROM ITEMS WHERE ID = 4"), "5");
    // A new record is calculated after its defaults; the insert writes no TOTAL column.
    Query->SetAutoCalcFields(true);
    Query->Append();
    EXPECT_TRUE(Total->IsNull());
    Query->FieldByName("ID")->SetAsInteger(7);
    Query->FieldByName("QTY")->SetAsInteger(2);
    Query->FieldByName("PRICE")->SetAsFloat(0.5);
    EXPECT_EQ(Total->AsFloat(), 1);
    Query->Post();
    EXPECT_EQ(Stored("SELECT QTY * PRICE FROM ITEMS WHERE ID = 7"), "1.00");

    // The calculated fields stay the dataset's over a close; the default ones are new.
    Query->Close();
    EXPECT_EQ(Query->FieldCount(), 2);
    Calls = 0;
    Query->Open();
    EXPECT_EQ(Query->FieldCount(), 7);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Total->AsFloat(), 4.5);
    Query->Close();
}

// A calculated field filters, locates, orders and aggregates by each record's own value,
// whichever record is current, with and without CacheCalcFields; aggregates count the
// records the filter shows, also of rows not fetched yet.
TEST_F(JexLocalViewTest, CalculatedFieldsFilterLocateOrderAndAggregateByEachRecordsValue) {
    auto Calc = MakeComponent<TIntegerField>();
    Calc->SetFieldName("C");
    Calc->SetFieldKind(fkCalculated);
    Calc->SetDataSet(Query.get());
    bool Probe = false;
    Query->SetOnCalcFields([&](TDataSet* DataSet) {
        Calc->SetAsInteger(DataSet->FieldByName("ID")->AsInteger() * 10);
        // Searching its own calculated fields from here would calculate again.
        if (std::exchange(Probe, false)) {
            EXPECT_THROW(DataSet->Lookup("C", Variant(int32_t(10)), "ID"), EDatabaseError);
        }
    });
    Query->SetFetchRows(2);
    const auto Value = [this](const char* Expression) {
        Query->Aggregates().Clear();
        TAggregate* Aggregate = Query->Aggregates().Add();
        Aggregate->SetExpression(Expression);
        Aggregate->SetActive(true);
        Query->SetAggregatesActive(true);
        return VarToStr(Aggregate->Value());
    };
    for (const bool Cache : {false, true}) {
        SCOPED_TRACE(Cache ? "CacheCalcFields" : "calculated at each visit");
        Query->Options().SetCacheCalcFields(Cache);
        Query->Open();
        ASSERT_FALSE(Query->GetData()->GetFetchedAll());
        EXPECT_EQ(Value("COUNT(*)"), "6");
        Query->Last();
        Query->SetFilter("C <= 20");
        Query->SetFiltered(true);
        EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(Value("SUM(C)"), "30");
        Query->SetFilter("GRP = 'G1'");
        EXPECT_EQ(Value("SUM(QTY)") + " " + Value("COUNT(*)"),
                  Stored("SELECT SUM(QTY) || ' ' || COUNT(*) FROM ITEMS WHERE GRP = 'G1'"));
        Query->SetFiltered(false);
        EXPECT_EQ(Value("MAX(C) + MIN(C)"), "70");
        EXPECT_TRUE(Query->Locate("C", Variant(int32_t(30)), 0));
        EXPECT_EQ(CurrentId(), 3);
        EXPECT_FALSE(Query->Locate("C", Variant(int32_t(35)), 0));
        EXPECT_EQ(Calc->AsInteger(), 30);
        EXPECT_EQ(Query->Lookup("C", Variant(int32_t(50)), "NAME").AsString(), "B");
        EXPECT_EQ(Calc->AsInteger(), 30);
        Query->SetIndexFieldNames("C DESC");
        EXPECT_EQ(Ids(), (std::vector<int32_t>{6, 5, 4, 3, 2, 1}));
        Query->SetIndexFieldNames("");
        // Kept values call no handler.
        Probe = !Cache;
        Query->First();
        EXPECT_FALSE(Probe);
        Query->Close();
    }
}

// ---- Aggregates ----

TEST_F(JexLocalViewTest, AggregatesFollowInsertsEditsAndDeletes) {
    TAggregate* Sum = Query->Aggregates().Add();
    Sum->SetAggregateName("SumQty");
    Sum->SetExpression("SUM(QTY)");
    Sum->SetActive(true);
    const struct {
        const char* Expression;
        Variant Value;
    } Cases[] = {
        {"COUNT(*)", Variant(int64_t(6))},
        {"COUNT(QTY)", Variant(int64_t(5))},
        {"MIN(QTY)", Variant(int32_t(1))},
        {"MAX(NAME)", Variant("c")},
        {"AVG(QTY)", Variant(int64_t(2))}, // the server's integer average
        {"SUM(QTY * PRICE) / COUNT(*)", Variant(29.5 / 6)},
        {"MIN(PRICE) + MAX(PRICE)", Variant(4.25)},
        {"sum(case_when)", Null()}, // checked when asked: no such field
    };
    std::vector<TAggregate*> Others;
    for (const auto& Case : Cases) {
        TAggregate* Aggregate = Query->Aggregates().Add();
        Aggregate->SetExpression(Case.Expression);
        Aggregate->SetActive(true);
        Others.push_back(Aggregate);
    }
    // Nothing until the dataset is open and its aggregates are active.
    EXPECT_TRUE(VarIsNull(Sum->Value()));
    Query->Open();
    EXPECT_TRUE(VarIsNull(Sum->Value()));
    Query->SetAggregatesActive(true);
    EXPECT_EQ(Sum->Value().AsInt64(), 12);
    EXPECT_EQ(Query->Aggregates().Find("sumqty"), Sum);
    for (size_t I = 0; I < Others.size(); ++I) {
        SCOPED_TRACE(Cases[I].Expression);
        if (VarIsNull(Cases[I].Value)) {
            EXPECT_THROW(Others[I]->Value(), EDatabaseError);
        } else if (VarIsStr(Cases[I].Value)) {
            EXPECT_EQ(Others[I]->Value().AsString(), Cases[I].Value.AsString());
        } else {
            EXPECT_DOUBLE_EQ(Others[I]->Value().AsDouble(), Cases[I].Value.AsDouble());
        }
    }
    TAggregate* Count = Others[0];

    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(7);
    Query->FieldByName("QTY")->SetAsInteger(10);
    // An open edit does not count until it is posted.
    EXPECT_EQ(Sum->Value().AsInt64(), 12);
    Query->Post();
    EXPECT_EQ(Sum->Value().AsInt64(), 22);
    EXPECT_EQ(Count->Value().AsInt64(), 7);
    GoTo(1);
    Query->Edit();
    Query->FieldByName("QTY")->SetAsInteger(-3);
    Query->Post();
    EXPECT_EQ(Sum->Value().AsInt64(), 16);
    Query->Delete();
    EXPECT_EQ(Sum->Value().AsInt64(), 19);
    EXPECT_EQ(Count->Value().AsInt64(), 6);
    // Kept deletes leave the sum too; cancelling them brings the records back.
    Query->Close();
    Query->SetCachedUpdates(true);
    Query->Open();
    EXPECT_EQ(Sum->Value().AsInt64(), 19);
    GoTo(7);
    Query->Delete();
    EXPECT_EQ(Sum->Value().AsInt64(), 9);
    Query->CancelUpdates();
    EXPECT_EQ(Sum->Value().AsInt64(), 19);
    GoTo(4);
    Query->Edit();
    Query->FieldByName("QTY")->SetAsInteger(13);
    Query->Post();
    EXPECT_EQ(Sum->Value().AsInt64(), 29);
    Query->RevertRecord();
    EXPECT_EQ(Sum->Value().AsInt64(), 19);
    // Switched off, one by one or all at once.
    Sum->SetActive(false);
    EXPECT_TRUE(VarIsNull(Sum->Value()));
    Query->SetAggregatesActive(false);
    EXPECT_TRUE(VarIsNull(Count->Value()));
    // Over no records: COUNT is 0, the others null.
    Query->Close();
    Query->SetText("SELECT ID, QTY FROM ITEMS WHERE ID < 0");
    Query->SetAggregatesActive(true);
    Sum->SetActive(true);
    Query->Open();
    EXPECT_EQ(Count->Value().AsInt64(), 0);
    EXPECT_TRUE(VarIsNull(Sum->Value()));
}

TEST_F(JexLocalViewTest, AnAggregateExpressionThatDoesNotParseIsRefusedAndTheOldOneStays) {
    TAggregate* Aggregate = Query->Aggregates().Add();
    Aggregate->SetExpression("SUM(QTY)");
    for (const char* Bad : {"QTY", "SUM(QTY", "SUM(MAX(QTY))", "MEDIAN(QTY)", "SUM(QTY) +",
                            "MIN(*)", "SUM('a)", "SUM(QTY) QTY"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(Aggregate->SetExpression(Bad), EDatabaseError);
        EXPECT_EQ(Aggregate->Expression(), "SUM(QTY)");
    }
}

// ---- Check constraints ----

TEST_F(JexLocalViewTest, CheckConstraintsRefuseARecordBeforeItIsStored) {
    TCheckConstraint* Positive = Query->Constraints().Add();
    Positive->SetCustomConstraint("QTY IS NULL OR QTY > 0");
    Positive->SetErrorMessage("Quantity must be positive");
    TCheckConstraint* Named = Query->Constraints().Add();
    Named->SetCustomConstraint("NAME <> 'bad' AND PRICE * QTY < 1000");
    EXPECT_TRUE(Query->LocalConstraints());
    Query->Open();
    GoTo(2);
    Query->Edit();
    Query->FieldByName("QTY")->SetAsInteger(0);
    try {
        Query->Post();
        FAIL() << "posted";
    } catch (const EDatabaseError& E) {
        EXPECT_STREQ(E.what(), "Quantity must be positive");
    }
    // The edit stays open and the stored row as it was.
    EXPECT_EQ(Query->State(), dsEdit);
    EXPECT_EQ(Stored("SELECT QTY FROM ITEMS WHERE ID = 2"), "1");
    Query->FieldByName("QTY")->SetAsInteger(600);
    try {
        Query->Post();
        FAIL() << "posted";
    } catch (const EDatabaseError& E) {
        EXPECT_NE(String(E.what()).find("PRICE * QTY < 1000"), String::npos) << E.what();
    }
    // A null answer is no failure, as in SQL.
    Query->FieldByName("QTY")->Clear();
    Query->Post();
    EXPECT_EQ(Stored("SELECT QTY FROM ITEMS WHERE ID = 2"), "<null>");
    // Inserts are checked too; without LocalConstraints nothing is.
    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(8);
    Query->FieldByName("QTY")->SetAsInteger(-1);
    EXPECT_THROW(Query->Post(), EDatabaseError);
    Query->SetLocalConstraints(false);
    Query->Post();
    EXPECT_EQ(Stored("SELECT QTY FROM ITEMS WHERE ID = 8"), "-1");
    // A condition that does not parse is refused at once; one naming no field at post.
    EXPECT_THROW(Positive->SetCustomConstraint("QTY >"), EDatabaseError);
    EXPECT_EQ(Positive->CustomConstraint(), "QTY IS NULL OR QTY > 0");
    Positive->SetCustomConstraint("NOPE = 1");
    Query->SetLocalConstraints(true);
    Query->Edit();
    Query->FieldByName("QTY")->SetAsInteger(5);
    EXPECT_THROW(Query->Post(), EDatabaseError);
    Query->Cancel();
}

// ---- Counters and settings ----

TEST_F(JexLocalViewTest, RowCountersTellTheLastStatementsRows) {
    Query->SetText("UPDATE ITEMS SET QTY = QTY WHERE ID < 4");
    Query->Execute();
    EXPECT_EQ(Query->RowsUpdated(), 3);
    EXPECT_EQ(Query->RowsInserted(), 0);
    Query->SetText("DELETE FROM ITEMS WHERE ID > 4");
    Query->Execute();
    EXPECT_EQ(Query->RowsDeleted(), 2);
    EXPECT_EQ(Query->RowsUpdated(), 0);
    // A post or delete tells its own statement's rows.
    Query->SetText("SELECT ID, NAME, QTY FROM ITEMS ORDER BY ID");
    Query->Open();
    EXPECT_EQ(Query->RowsDeleted(), 0);
    Query->Edit();
    Query->FieldByName("QTY")->SetAsInteger(8);
    Query->Post();
    EXPECT_EQ(Query->RowsUpdated(), 1);
    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(9);
    Query->Post();
    EXPECT_EQ(Query->RowsInserted(), 1);
    EXPECT_EQ(Query->RowsUpdated(), 0);
    Query->Delete();
    EXPECT_EQ(Query->RowsDeleted(), 1);
    // The cursor is named after a GUID.
    const String Cursor = Query->Cursor();
    EXPECT_EQ(Cursor.size(), 33u) << Cursor;
    EXPECT_EQ(Cursor[0], 'A');
}

TEST_F(JexLocalViewTest, ViewSettingsHaveTheirDefaultsOnEveryDatasetComponent) {
    auto Table = MakeComponent<TJexTable>();
    auto Proc = MakeComponent<TJexStoredProc>();
    for (TCustomJexDataSet* DataSet : {static_cast<TCustomJexDataSet*>(Query.get()),
                                       static_cast<TCustomJexDataSet*>(Table.get()),
                                       static_cast<TCustomJexDataSet*>(Proc.get())}) {
        EXPECT_EQ(DataSet->IndexFieldNames(), "");
        EXPECT_FALSE(DataSet->SmartFetch().Enabled());
        EXPECT_EQ(DataSet->SmartFetch().LiveBlock(), 50);
        EXPECT_EQ(DataSet->SmartFetch().PrefetchedFields(), "");
        EXPECT_TRUE(DataSet->LocalConstraints());
        EXPECT_FALSE(DataSet->ObjectView());
        EXPECT_TRUE(DataSet->AutoCalcFields());
        EXPECT_FALSE(DataSet->AggregatesActive());
        EXPECT_EQ(DataSet->Aggregates().Count(), 0);
        EXPECT_EQ(DataSet->Constraints().Count(), 0);
        EXPECT_EQ(DataSet->CheckMode(), cmException);
        EXPECT_EQ(DataSet->RowsInserted(), 0);
        EXPECT_EQ(DataSet->Cursor(), "");
        EXPECT_FALSE(DataSet->OnCalcFields());
    }
    EXPECT_THROW(Query->SmartFetch().SetLiveBlock(0), EDatabaseError);
    Query->Open();
    EXPECT_THROW(Query->SetObjectView(true), EDatabaseError);
    Query->Close();
    Query->SetObjectView(true);
    EXPECT_TRUE(Query->ObjectView());
}

} // namespace
} // namespace zemfa
