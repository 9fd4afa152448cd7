// ctest-labels: embedded
// Filters of the dataset components on the embedded engine, as an application uses
// them: a filter changed while navigating, record counts, record numbers and bookmarks
// under a filter, a posted record that leaves the view, OnFilterRecord, bad filter
// texts, and FilterSQL added to the server query's WHERE with parameters.
#include "components/JexDataSet.h"
#include "components/JexMetaData.h"
#include "components/JexTable.h"

#include "components/Jex.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using TIds = std::vector<int32_t>;

// The database is shared by the suite, while the rows of F, the connection and the query are new
// for each test. A test may therefore change or commit rows of F without upsetting the next one.
class JexFilterTest : public ::testing::Test {
protected:
    // Runs once before the first test. Only the tables are made here; SetUp fills F, and NOKEY is
    // left to the one test that uses it.
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("filter.fdb");
        Db->Execute("CREATE TABLE F (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                    "CITY VARCHAR(20), AMOUNT INTEGER, NOTE VARCHAR(10))");
        Db->Execute("CREATE TABLE NOKEY (A INTEGER, B VARCHAR(10))");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    // Puts the same eight rows back before the connection opens. They differ where the filters
    // need it: record 5 has 'berlin' in lower case, record 8 has 'Bern' to share a beginning with
    // 'Berlin', and only 2 and 5 have a NOTE.
    void SetUp() override {
        Db->Execute("DELETE FROM F");
        for (const char* Row : {"1, 'Anna', 'Berlin', 10, NULL", "2, 'Ben', 'Paris', 20, 'x'",
                                "3, 'Carl', 'Berlin', 30, NULL", "4, 'Dora', 'Rome', 40, NULL",
                                "5, 'Emil', 'berlin', 50, 'y'", "6, 'Fritz', 'Berlin', 60, NULL",
                                "7, 'Gina', 'Paris', 70, NULL", "8, 'Hans', 'Bern', 80, NULL"})
            Db->Execute(std::string("INSERT INTO F VALUES (") + Row + ")");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        Query = test::QueryOn(*Connection);
        Query->SetText("SELECT ID, NAME, CITY, AMOUNT, NOTE FROM F ORDER BY ID");
    }
    // The query works on the connection, so it is released first.
    void TearDown() override {
        Query.reset();
        Connection.reset();
    }

    int32_t Id() const { return Query->FieldByName("ID")->AsInteger(); }
    // The records shown, walked from First; the cursor ends past the last.
    static TIds Forward(TDataSet& DataSet) {
        TIds Ids;
        for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
            Ids.push_back(DataSet.FieldByName("ID")->AsInteger());
        return Ids;
    }
    // The same walk from the other end, so the ids come in reverse order and the cursor ends
    // before the first record.
    static TIds Backward(TDataSet& DataSet) {
        TIds Ids;
        for (DataSet.Last(); !DataSet.Bof(); DataSet.Prior())
            Ids.push_back(DataSet.FieldByName("ID")->AsInteger());
        return Ids;
    }
    // Searches only the records shown, from First, and leaves the cursor on the match. FAIL
    // returns from this helper alone: the calling test is marked as failed but runs on.
    void GoTo(int32_t Id) {
        // The parameter hides the method of the same name, hence this->.
        for (Query->First(); !Query->Eof(); Query->Next())
            if (this->Id() == Id) return;
        FAIL() << "record " << Id << " is not shown";
    }
    // Reads one value through Db instead of the tested query. The tests commit the connection's
    // transaction before they look here for rows they posted.
    static std::string Value(const std::string& Sql) {
        return Db->QueryValue(Sql).value_or("<null>");
    }

    // Owned by the suite: made in SetUpTestSuite and deleted in TearDownTestSuite.
    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
};

EmbeddedDatabase* JexFilterTest::Db = nullptr;

TEST_F(JexFilterTest, AFilterChangedWhileNavigatingKeepsThePositionWherePossible) {
    Query->Open();
    // From record 1 two steps lead to record 3, a Berlin row that the coming filter keeps.
    Query->MoveBy(2);
    ASSERT_EQ(Id(), 3);
    Query->SetFilter("CITY = 'Berlin'");
    EXPECT_EQ(Id(), 3) << "setting the text of an unfiltered dataset moves nothing";
    Query->SetFiltered(true);
    EXPECT_EQ(Id(), 3);
    // The filter shows 1, 3 and 6, so record 3 is now number 2: RecNo counts within the view.
    EXPECT_EQ(Query->RecNo(), 2);
    Query->Next();
    EXPECT_EQ(Id(), 6);
    // Record 6 is the last one in Berlin. The search for a further match runs through 7 and 8,
    // finds none and sets Eof.
    Query->Next();
    EXPECT_TRUE(Query->Eof());
    EXPECT_EQ(Id(), 6) << "the cursor stays on the last record shown";
    // Eof was set with the cursor still on 6, so the first Prior goes to 3 and the second to 1.
    Query->Prior();
    Query->Prior();
    EXPECT_EQ(Id(), 1);
    Query->Prior();
    EXPECT_TRUE(Query->Bof());
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(Forward(*Query), (TIds{1, 3, 6}));
    EXPECT_EQ(Backward(*Query), (TIds{6, 3, 1}));

    // The current record no longer shown: the next one shown becomes current.
    GoTo(3);
    // Record 3 has 30 and drops out; the next one shown is 4 with 40.
    Query->SetFilter("AMOUNT >= 40");
    EXPECT_EQ(Id(), 4);
    // The last record is 8 with 80. The new filter shows only 1, 2 and 3, so the search after 8
    // finds nothing and turns back to 3.
    Query->Last();
    Query->SetFilter("AMOUNT < 35");
    EXPECT_EQ(Id(), 3) << "no record after the last one: the prior one shown";

    // A trailing * matches any ending unless foNoPartialCompare makes it a plain character. AND
    // binds before OR: the LIKE case takes 1 and 3 for city and amount, then 2 and 5 for their
    // notes. NOTE = NULL finds empty notes here, unlike in SQL, so of the Paris and Rome rows 2 is
    // left out and 4 and 7 remain.
    const struct {
        const char* Filter;
        TFilterOptions Options;
        TIds Expected;
    } Cases[] = {
        {"CITY = 'BERLIN'", 0, {}},
        {"CITY = 'BERLIN'", foCaseInsensitive, {1, 3, 5, 6}},
        {"CITY = 'Ber*'", 0, {1, 3, 6, 8}},
        {"CITY = 'ber*'", foCaseInsensitive, {1, 3, 5, 6, 8}},
        {"CITY = 'Ber*'", foNoPartialCompare, {}},
        {"CITY LIKE 'Ber%' AND NOT (AMOUNT > 50) OR NOTE IS NOT NULL", 0, {1, 2, 3, 5}},
        {"NOTE = NULL AND (CITY = 'Paris' OR CITY = 'Rome')", 0, {4, 7}},
    };
    // Filtered stays on from above, so each change of options or text acts on the view at once.
    for (const auto& Case : Cases) {
        Query->SetFilterOptions(Case.Options);
        Query->SetFilter(Case.Filter);
        EXPECT_EQ(Forward(*Query), Case.Expected) << Case.Filter;
        EXPECT_EQ(Query->RecordCount(), int32_t(Case.Expected.size())) << Case.Filter;
        // Forward left the cursor past the last record; First brings it back before IsEmpty is
        // asked.
        Query->First();
        EXPECT_EQ(Query->IsEmpty(), Case.Expected.empty()) << Case.Filter;
    }

    // From an empty view, turning the filter off shows the first record.
    Query->SetFilterOptions(0);
    Query->SetFilter("ID > 100");
    ASSERT_TRUE(Query->IsEmpty());
    Query->SetFiltered(false);
    EXPECT_EQ(Id(), 1);
    // Set while unfiltered, the text moves nothing. Turned on, it hides the current record 1, and
    // the next one shown is 6.
    Query->SetFilter("ID > 5");
    Query->SetFiltered(true);
    EXPECT_EQ(Id(), 6);
    // Goes to 7, number 2 in the view of 6, 7 and 8. Without the filter the same record is number
    // 7 of 8.
    Query->Next();
    Query->SetFiltered(false);
    EXPECT_EQ(Id(), 7) << "turning the filter off keeps the record";
    EXPECT_EQ(Query->RecNo(), 7);
    EXPECT_EQ(Query->RecordCount(), 8);
}

TEST_F(JexFilterTest, RecordCountRecNoAndBookmarksCountOnlyTheRecordsShown) {
    // Few rows per fetch: the count must fetch the rest to be right.
    Query->SetFetchRows(2);
    Query->Open();
    Query->MoveBy(3);
    ASSERT_EQ(Id(), 4);
    // Both bookmarks are taken before the filter is set. It will hide record 4, in Rome without a
    // note, and show record 5, which has one.
    const TBookmark Hidden = Query->GetBookmark();
    Query->Next();
    const TBookmark Shown = Query->GetBookmark();
    Query->First();

    Query->SetFilter("CITY = 'Paris' OR NOTE IS NOT NULL");
    Query->SetFiltered(true);
    // Shown are 2 and 7 for Paris and 5 for its note.
    EXPECT_EQ(Query->RecordCount(), 3);
    TIds RecNos;
    for (Query->First(); !Query->Eof(); Query->Next())
        RecNos.push_back(Query->RecNo());
    EXPECT_EQ(RecNos, (TIds{1, 2, 3}));
    // The number is a place in the view, so 3 means record 7 and not the record with ID 3.
    Query->SetRecNo(3);
    EXPECT_EQ(Id(), 7);

    EXPECT_TRUE(Query->BookmarkValid(Shown));
    Query->GotoBookmark(Shown);
    EXPECT_EQ(Id(), 5);
    EXPECT_EQ(Query->RecNo(), 2);
    EXPECT_FALSE(Query->BookmarkValid(Hidden));
    // The message is compared as well, so that an error raised for another reason does not pass.
    try {
        Query->GotoBookmark(Hidden);
        FAIL() << "went to a record the filter hides";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), SBookmarkFiltered);
    }
    EXPECT_EQ(Id(), 5) << "a refused bookmark leaves the cursor where it was";

    // The filter only hides a record: the bookmark refused above works again once it is off.
    Query->SetFiltered(false);
    EXPECT_TRUE(Query->BookmarkValid(Hidden));
    Query->GotoBookmark(Hidden);
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(Query->RecordCount(), 8);
}

TEST_F(JexFilterTest, APostedRecordThatNoLongerMatchesLeavesTheView) {
    Query->Open();
    Query->SetFilter("CITY = 'Berlin'");
    Query->SetFiltered(true);
    GoTo(3);
    Query->Edit();
    Query->FieldByName("CITY")->SetAsString("Rome");
    Query->Post();
    EXPECT_EQ(Id(), 6) << "the next record shown becomes current";
    EXPECT_EQ(Query->RecordCount(), 2);
    EXPECT_EQ(Forward(*Query), (TIds{1, 6}));

    // An edit that still matches stays current.
    GoTo(6);
    // NAME plays no part in the filter, so this post must not move the cursor.
    Query->Edit();
    Query->FieldByName("NAME")->SetAsString("Fritzi");
    Query->Post();
    EXPECT_EQ(Id(), 6);

    // A new record that does not match is stored but not shown; one that matches is.
    Query->Append();
    // The key has no default and has to be given; 9 is the first one free.
    Query->FieldByName("ID")->SetAsInteger(9);
    Query->FieldByName("CITY")->SetAsString("Oslo");
    // Record 9 is hidden as soon as it is posted. None shown comes after it, so the last one
    // before it, 6, becomes current.
    Query->Post();
    EXPECT_EQ(Id(), 6);
    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(10);
    Query->FieldByName("CITY")->SetAsString("Berlin");
    Query->Post();
    EXPECT_EQ(Id(), 10);
    EXPECT_EQ(Forward(*Query), (TIds{1, 6, 10}));
    // The last record shown is the new 10, so the delete leaves 1 and 6.
    Query->Last();
    Query->Delete();
    EXPECT_EQ(Id(), 6);
    EXPECT_EQ(Query->RecordCount(), 2);

    // Committed so that Value finds the changes. Record 9 must be there although the view never
    // showed it, and 10 must be missing from the list.
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Value("SELECT LIST(ID || '=' || CITY, ',') FROM (SELECT * FROM F WHERE ID IN "
                    "(3, 6, 9, 10) ORDER BY ID)"),
              "3=Rome,6=Berlin,9=Oslo");
    EXPECT_EQ(Value("SELECT NAME FROM F WHERE ID = 6"), "Fritzi");
}

TEST_F(JexFilterTest, CachedChangesLeaveAndReturnToTheViewWithTheirValues) {
    // Posts and deletes are now held in the dataset until they are applied, which this test never
    // does.
    Query->SetCachedUpdates(true);
    Query->SetFilter("CITY = 'Berlin'");
    Query->SetFiltered(true);
    Query->Open();
    GoTo(3);
    Query->Edit();
    Query->FieldByName("CITY")->SetAsString("Rome");
    Query->Post();
    EXPECT_EQ(Id(), 6);
    EXPECT_EQ(Forward(*Query), (TIds{1, 6}));
    // Deletes record 1. With 3 moved to Rome, only 6 still matches.
    Query->First();
    Query->Delete();
    EXPECT_EQ(Forward(*Query), (TIds{6}));
    // Undoes both changes: 1 is no longer deleted, and 3 has its old city again and so matches the
    // filter once more.
    Query->CancelUpdates();
    EXPECT_EQ(Forward(*Query), (TIds{1, 3, 6}));
    EXPECT_EQ(Query->RecordCount(), 3);
    // The server's row never changed, as the updates were cancelled and not applied.
    EXPECT_EQ(Value("SELECT CITY FROM F WHERE ID = 3"), "Berlin");
}

TEST_F(JexFilterTest, OnFilterRecordDecidesWithTheExpressionAndMayNotMoveTheCursor) {
    Query->Open();
    std::vector<TDataSetState> States;
    // The handler keeps a reference to States, a local of this test, while the query lives until
    // TearDown. It is replaced further down, before States goes out of scope.
    Query->SetOnFilterRecord([&States](TDataSet* DataSet, bool& Accept) {
        States.push_back(DataSet->State());
        Accept = DataSet->FieldByName("ID")->AsInteger() % 2 == 0;
    });
    EXPECT_EQ(Forward(*Query).size(), 8u) << "the handler waits for Filtered";
    Query->SetFiltered(true);
    EXPECT_EQ(Forward(*Query), (TIds{2, 4, 6, 8}));
    ASSERT_FALSE(States.empty());
    // The dataset is in dsFilter only while it asks the handler, and is back in dsBrowse once the
    // walk is done.
    EXPECT_EQ(States.front(), dsFilter);
    EXPECT_EQ(Query->State(), dsBrowse);
    // Expression and handler must both accept. Record 2 is even, but its 20 is not above 20.
    Query->SetFilter("AMOUNT > 20");
    EXPECT_EQ(Forward(*Query), (TIds{4, 6, 8}));

    // A handler that moves the cursor raises; a good handler then works again.
    Query->SetFilter(String());
    // Filtered is on, so setting the handler applies it at once, and the error comes out of the
    // setter itself.
    EXPECT_THROW(Query->SetOnFilterRecord([](TDataSet* DataSet, bool&) { DataSet->First(); }),
                 EDatabaseError);
    Query->SetOnFilterRecord([](TDataSet* DataSet, bool& Accept) {
        Accept = DataSet->FieldByName("CITY")->AsString() == "Paris";
    });
    // The handler that raised must not leave the dataset in dsFilter.
    EXPECT_EQ(Query->State(), dsBrowse);
    EXPECT_EQ(Forward(*Query), (TIds{2, 7}));
    // Filtered is still on, but with neither text nor handler there is nothing to hide a record.
    Query->SetOnFilterRecord(nullptr);
    EXPECT_EQ(Forward(*Query).size(), 8u);
}

TEST_F(JexFilterTest, ABadFilterRaisesAndLeavesTheFilterAndTheViewAsTheyWere) {
    Query->SetFilter("CITY = 'Paris'");
    Query->SetFiltered(true);
    Query->Open();
    // Moves off the first record, so that a rejected filter which reset the cursor would show.
    Query->Next();
    ASSERT_EQ(Id(), 7);
    try {
        Query->SetFilter("CITY = ");
        FAIL() << "an incomplete filter was taken";
    } catch (const EDatabaseError& E) {
        // The text has seven characters. Positions count from 1, so 8 is just past the end, where
        // the value is expected.
        EXPECT_NE(E.Message().find("at position 8"), String::npos) << E.Message();
    }
    try {
        Query->SetFilter("TOWN = 'Paris'");
        FAIL() << "a filter of no field was taken";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "Field 'TOWN' of the filter expression not found");
    }
    // Neither rejected text replaced the old one, and the view is still the Paris rows.
    EXPECT_EQ(Query->Filter(), "CITY = 'Paris'");
    EXPECT_EQ(Id(), 7);
    EXPECT_EQ(Forward(*Query), (TIds{2, 7}));

    // Closed, the names are checked when the dataset opens.
    Query->Close();
    // A closed dataset takes the unknown name; the error comes from Open, which leaves the dataset
    // closed.
    Query->SetFilter("TOWN = 'Paris'");
    EXPECT_THROW(Query->Open(), EDatabaseError);
    EXPECT_FALSE(Query->Active());
    // A good text is enough to recover. Filtered was never turned off, so the filter acts from the
    // open on.
    Query->SetFilter("CITY = 'Rome'");
    Query->Open();
    EXPECT_EQ(Forward(*Query), (TIds{4}));
}

TEST_F(JexFilterTest, FilterSQLNarrowsTheServerQueryWithItsParametersAndReopens) {
    Query->SetText("SELECT ID, CITY FROM F WHERE AMOUNT > :MINAMOUNT OR ID = 1 ORDER BY ID");
    // Records 4 to 8 have more than 30, and the OR adds record 1 with its 10.
    Query->ParamByName("MINAMOUNT")->SetAsInteger(30);
    Query->Open();
    EXPECT_EQ(Forward(*Query), (TIds{1, 4, 5, 6, 7, 8}));
    Query->Close();
    // The parameter of the condition joins those of the text and is given its value in the same
    // way.
    Query->SetFilterSQL("CITY = :CITY");
    ASSERT_NE(Query->FindParam("CITY"), nullptr);
    EXPECT_EQ(Query->ParamByName("MINAMOUNT")->AsInteger(), 30) << "values of the text stay";
    Query->ParamByName("CITY")->SetAsString("Berlin");
    // Record 1 passes by its ID and 6 by its amount; 3 has exactly 30 and fails. Without the
    // parentheses AND would bind to ID = 1 alone, and 4 to 8 would all come back.
    Query->Open();
    // The text's OR cannot widen the filter: each condition is in parentheses.
    EXPECT_EQ(Forward(*Query), (TIds{1, 6}));

    // Set while open, so the dataset runs the query again. Record 2 is in Paris too, but its 20 is
    // below the minimum.
    Query->SetFilterSQL("CITY = 'Paris'");
    EXPECT_TRUE(Query->Active()) << "an open dataset opens again";
    EXPECT_EQ(Forward(*Query), (TIds{7}));

    // The server's count of rows not fetched yet counts the filtered query.
    Query->Close();
    // One row per fetch leaves rows on the server, so the count of five, records 4 to 8, cannot
    // come from the rows held.
    Query->SetFetchRows(1);
    Query->Options().SetQueryRecCount(true);
    Query->SetFilterSQL("AMOUNT >= 40");
    Query->Open();
    EXPECT_EQ(Query->RecordCount(), 5);
    // With a local filter beside it, the records shown.
    Query->SetFilter("ID < 6");
    // The server still gives five rows, but only 4 and 5 pass the local filter. The server's count
    // alone would be wrong here.
    Query->SetFiltered(true);
    EXPECT_EQ(Query->RecordCount(), 2);
    EXPECT_EQ(Forward(*Query), (TIds{4, 5}));

    // Without either filter the text and its parameter value of 30 still apply, so the first list
    // returns.
    Query->SetFiltered(false);
    Query->SetFilterSQL(String());
    EXPECT_EQ(Forward(*Query), (TIds{1, 4, 5, 6, 7, 8}));

    // A condition the server refuses raises and is not kept.
    EXPECT_THROW(Query->SetFilterSQL("NO_SUCH_COLUMN = 1"), EDatabaseError);
    // After the refusal the dataset goes back to the condition before, here an empty one, and is
    // open with its old rows.
    EXPECT_EQ(Query->FilterSQL(), "");
    EXPECT_TRUE(Query->Active());
    EXPECT_EQ(Forward(*Query), (TIds{1, 4, 5, 6, 7, 8}));
}

TEST_F(JexFilterTest, AKeylessTableUnderFilterSQLFindsItsRowsByTheirAddress) {
    // SetUp does not touch NOKEY, so its rows are set here.
    Db->Execute("DELETE FROM NOKEY");
    Db->Execute("INSERT INTO NOKEY VALUES (1, 'a')");
    Db->Execute("INSERT INTO NOKEY VALUES (2, 'b')");
    Query->SetText("SELECT A, B FROM NOKEY ORDER BY A");
    Query->SetFilterSQL("A > 1");
    Query->Open();
    // The first post learns that the table has no key; the row address then comes with
    // the next open at the latest.
    try {
        // Either outcome is accepted. After a refused post the record is still being edited, and
        // Cancel ends that before the dataset closes.
        Query->Edit();
        Query->FieldByName("B")->SetAsString("x");
        Query->Post();
    } catch (const EDatabaseError&) {
        Query->Cancel();
    }
    Query->Close();
    Query->Open();
    // The condition leaves only the row with A = 2, so it is the current one after the open.
    ASSERT_EQ(Query->FieldByName("A")->AsInteger(), 2);
    Query->Edit();
    Query->FieldByName("B")->SetAsString("bb");
    Query->Post();
    // Committed so that Value finds the change. That 1=a stays as it was shows the update reached
    // the one row only.
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Value("SELECT LIST(A || '=' || B, ',') FROM (SELECT * FROM NOKEY ORDER BY A)"),
              "1=a,2=bb");
}

TEST_F(JexFilterTest, AUnidirectionalQueryWalksTheRecordsShownOnce) {
    Query->SetUniDirectional(true);
    Query->SetFetchRows(2);
    Query->SetFilter("AMOUNT > 20 AND CITY <> 'Paris'");
    Query->SetFiltered(true);
    Query->Open();
    TIds Ids;
    // Walks on from where Open put the cursor. Forward is of no use here, as it starts with First
    // and such a query cannot go back.
    for (; !Query->Eof(); Query->Next())
        Ids.push_back(Id());
    // Records 3 to 8 have more than 20, and 7 is left out for Paris.
    EXPECT_EQ(Ids, (TIds{3, 4, 5, 6, 8}));
    EXPECT_EQ(Query->RecordCount(), -1) << "the records behind are gone: the count is unknown";
}

TEST_F(JexFilterTest, AMetaDataSetIsFilteredLikeTheQueries) {
    auto MetaData = MakeComponent<TJexMetaData>();
    MetaData->SetConnection(Connection.get());
    MetaData->SetMetaDataKind("Tables");
    MetaData->SetFilter("TABLE_NAME = 'NOKEY' OR TABLE_NAME = 'F'");
    MetaData->SetFiltered(true);
    MetaData->Open();
    std::vector<String> Names;
    for (; !MetaData->Eof(); MetaData->Next())
        Names.push_back(Trim(MetaData->FieldByName("TABLE_NAME")->AsString()));
    // Names are trimmed and sorted, so the check depends on neither padding nor the order in which
    // they are listed.
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names, (std::vector<String>{"F", "NOKEY"}));
    EXPECT_EQ(MetaData->RecordCount(), 2);
}

TEST_F(JexFilterTest, ATableTakesFilterSQLAndALocalFilter) {
    auto Table = MakeComponent<TJexTable>();
    Table->SetConnection(Connection.get());
    Table->SetTableName("F");
    // Gives the rows a fixed order, which the lists below compare.
    Table->SetOrderFields("ID");
    Table->SetFilterSQL("AMOUNT > 50");
    Table->Open();
    EXPECT_EQ(Forward(*Table), (TIds{6, 7, 8}));
    // Works on the rows the server condition let through, 6, 7 and 8: Paris drops out, Berlin and
    // Bern stay.
    Table->SetFilter("CITY LIKE 'B%'");
    Table->SetFiltered(true);
    EXPECT_EQ(Forward(*Table), (TIds{6, 8}));
    EXPECT_EQ(Table->RecordCount(), 2);
}

// Random steps of a user (a new filter, filtering on or off, an edit, a cancelled edit, a
// new record appended or inserted, a delete, a reopen); after each, the records shown are the rows
// the server's WHERE gives in the same transaction, RecordCount counts them and the aggregates are
// the server's over them, also before the rows are all fetched.
TEST_F(JexFilterTest, GeneratedStepsShowTheRowsTheServersWhereGives) {
    // The fixed seed repeats the same steps on each run. Plain remainders are used because the
    // results of the standard distributions differ between libraries.
    std::mt19937 Random(2026);
    // Tens from 0 to 90, few enough that comparisons often meet an equal amount.
    const auto Amount = [&] { return int32_t(Random() % 10) * 10; };
    // Only forms that mean the same to the local filter and to the server. AMOUNT = NULL is not
    // among them: locally it finds empty values, in SQL nothing. For an empty AMOUNT, NOT (AMOUNT
    // < 50) is unknown to the server, so the local filter must hide that row as well.
    const auto Condition = [&] {
        const std::string K = std::to_string(Amount());
        const std::string Forms[] = {"AMOUNT > " + K,
                                     K + " < AMOUNT",
                                     "AMOUNT = " + K,
                                     "AMOUNT <> " + K,
                                     K + " >= AMOUNT",
                                     "ID <= " + std::to_string(Random() % 12),
                                     "AMOUNT IS NULL",
                                     "NOT (AMOUNT < " + K + ")",
                                     "AMOUNT > " + K + " AND CITY = 'Berlin'"};
        return Forms[Random() % std::size(Forms)];
    };
    // About one amount in five is left empty, to exercise null in filters and aggregates.
    const auto SetAmount = [&] {
        TField* Field = Query->FieldByName("AMOUNT");
        if (Random() % 5 == 0)
            Field->Clear();
        else
            Field->SetAsInteger(Amount());
    };
    // Builds the local aggregates and the server's select list in the same order, as A1 to A5. The
    // comparison below pairs them by index and relies on this.
    std::string Aggregates;
    for (const char* Expression :
         {"COUNT(*)", "COUNT(AMOUNT)", "SUM(AMOUNT)", "MIN(AMOUNT)", "MAX(AMOUNT)"}) {
        TAggregate* Aggregate = Query->Aggregates().Add();
        Aggregate->SetExpression(Expression);
        Aggregate->SetActive(true);
        Aggregates += (Aggregates.empty() ? "" : ", ") + std::string(Expression) + " AS A" +
                      std::to_string(Query->Aggregates().Count());
    }
    Query->SetAggregatesActive(true);
    // Reopened, the query holds a block of rows and leaves the rest on the server.
    Query->SetFetchRows(3);
    // Uses the same connection, so it sees rows that are posted but not committed.
    auto Server = test::QueryOn(*Connection);
    // True for each row, as the ids start at 1. It stands for no filter until the first condition
    // is chosen.
    std::string Shown = "ID > 0";
    // Counts on from the eight rows of SetUp and never gives an id twice, even after a delete.
    int32_t NextId = 9;
    Query->Open();
    for (int Step = 0; Step < 200; ++Step) {
        // 0 sets a filter, 1 switches filtering, 2 edits, 3 cancels an edit, 4 adds a record, 5
        // deletes and 6 reopens. 2, 3 and 5 need a record and do nothing in an empty view.
        const unsigned Kind = Random() % 7;
        if (Kind == 0) {
            Shown = Condition();
            Query->SetFilter(Shown);
            Query->SetFiltered(true);
        } else if (Kind == 1) {
            // The filter text stays in the query, so Shown remains right for when filtering comes
            // on again.
            Query->SetFiltered(!Query->Filtered());
        } else if (Kind == 4) {
            // Now and then right after an open, while the cursor still has rows to give:
            // the new key lies past the rows fetched so far.
            if (Random() % 2 == 0) {
                Query->Close();
                Query->Open();
            }
            Random() % 2 ? Query->Append() : Query->Insert();
            Query->FieldByName("ID")->SetAsInteger(NextId++);
            Query->FieldByName("CITY")->SetAsString(Random() % 2 ? "Berlin" : "Rome");
            SetAmount();
            Query->Post();
        } else if (Kind == 6) {
            Query->Close();
            Query->Open();
        } else if (!Query->IsEmpty()) {
            // A move past the end stays on the last record shown, so there is one to edit or
            // delete.
            Query->MoveBy(int32_t(Random() % 4));
            if (Kind == 5) {
                Query->Delete();
            } else {
                Query->Edit();
                SetAmount();
                if (Kind == 3)
                    Query->Cancel();
                else
                    Query->Post();
            }
        }
        const std::string Where = Query->Filtered() ? Shown : "ID > 0";
        SCOPED_TRACE("step " + std::to_string(Step) + ", shown: " + Where);
        Server->SetText("SELECT " + Aggregates + " FROM F WHERE " + Where);
        Server->Open();
        // Compared before Forward walks the query, which would fetch the remaining rows and hide
        // an aggregate that counts only those held.
        for (int32_t I = 0; I < Server->FieldCount(); ++I) {
            const TAggregate& Aggregate = *Query->Aggregates().Items(I);
            const Variant Local = Aggregate.Value();
            const TField& Field = *Server->Fields()[I];
            // With no amounts, SUM, MIN and MAX are null while the counts are 0. Null is compared
            // first, and a number is read only where there is one.
            ASSERT_EQ(VarIsNull(Local), Field.IsNull()) << Aggregate.Expression();
            if (!Field.IsNull()) {
                ASSERT_EQ(Local.AsInt64(), Field.AsLargeInt()) << Aggregate.Expression();
            }
        }
        Server->Close();
        Server->SetText("SELECT ID FROM F WHERE " + Where + " ORDER BY ID");
        Server->Open();
        const TIds Expected = Forward(*Server);
        Server->Close();
        // Added records may stand where they were appended or inserted and not by key, so the ids
        // are sorted before the comparison.
        TIds Ids = Forward(*Query);
        std::sort(Ids.begin(), Ids.end());
        ASSERT_EQ(Ids, Expected);
        ASSERT_EQ(Query->RecordCount(), int32_t(Expected.size()));
    }
}

} // namespace
} // namespace zemfa
