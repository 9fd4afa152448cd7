// The dataset's cursor and edit state machine, its events, default and persistent
// fields, bookmarks and the data source, over a small vector-backed dataset.
#include "support/VectorDataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace zemfa {
namespace {

// Copies the value in the machine's own byte order, so the four bytes are what a row buffer holds
// for an ftInteger column.
TBytes Int32(int32_t Value) {
    TBytes B(4);
    std::memcpy(B.data(), &Value, 4);
    return B;
}

// The buffer is one byte longer than the column and starts zero-filled, so a value that fills the
// column still ends in a zero. Text("n1", 10) gives 11 bytes: 'n', '1' and nine zeros. Value must
// not be longer than Size, since the copy isn't bounded.
TBytes Text(const String& Value, size_t Size) {
    TBytes B(Size + 1, 0);
    std::copy(Value.begin(), Value.end(), B.begin());
    return B;
}

class DataSetTest : public ::testing::Test {
protected:
    // Columns are defined before any test opens the dataset. The last argument makes ID required,
    // which the failed Post test depends on.
    void SetUp() override {
        Data->FieldDefs().Add("ID", ftInteger, 0, true);
        Data->FieldDefs().Add("NAME", ftString, 10);
    }
    // Ids run from 1 to Count in row order, so right after opening a row's id equals its record
    // number. AddRows(3) stores 1/"n1", 2/"n2" and 3/"n3".
    void AddRows(int32_t Count) {
        for (int32_t I = 1; I <= Count; ++I)
            Data->AddRow({{"ID", Int32(I)}, {"NAME", Text("n" + IntToStr(I), 10)}});
    }
    // Looks the field up on every call instead of keeping a pointer, because default fields are
    // destroyed when the dataset closes.
    int32_t Id() const { return Data->FieldByName("ID")->AsInteger(); }

    // Some tests reset this pointer to see what outlives the dataset; Id() can't be used after
    // that.
    TComponentPtr<TVectorDataSet> Data = MakeComponent<TVectorDataSet>();
};

// While loading, the request to open is only remembered. EndLoading carries it out.
TEST_F(DataSetTest, ActiveReadWhileLoadingOpensWhenLoaded) {
    Data->BeginLoading();
    Data->SetActive(true);
    EXPECT_FALSE(Data->Active());
    Data->EndLoading();
    EXPECT_TRUE(Data->Active());
}

// With no rows both end flags hold at once, moves report 0 steps, and the record number is -1
// instead of 0.
TEST_F(DataSetTest, AnEmptyDatasetIsAtBothEndsAndRefusesDelete) {
    Data->Open();
    EXPECT_TRUE(Data->Bof());
    EXPECT_TRUE(Data->Eof());
    EXPECT_TRUE(Data->IsEmpty());
    EXPECT_EQ(Data->MoveBy(3), 0);
    EXPECT_EQ(Data->MoveBy(-3), 0);
    Data->Next();
    Data->Last();
    EXPECT_TRUE(Data->Bof() && Data->Eof());
    EXPECT_THROW(Data->Delete(), EDatabaseError);
    EXPECT_EQ(Data->RecNo(), -1);
}

// Reaching the last row isn't the end yet: Eof turns true when a move tries to go past it, and the
// cursor then stays on that row.
TEST_F(DataSetTest, NavigationStopsAtTheEndsOnTheLastRecordItReached) {
    AddRows(3);
    Data->Open();
    EXPECT_TRUE(Data->Bof());
    EXPECT_FALSE(Data->Eof());
    EXPECT_EQ(Id(), 1);
    Data->Next();
    EXPECT_FALSE(Data->Bof());
    Data->Next();
    EXPECT_EQ(Id(), 3);
    EXPECT_FALSE(Data->Eof());
    Data->Next();
    EXPECT_TRUE(Data->Eof());
    EXPECT_EQ(Id(), 3);
    // MoveBy returns the steps really made, with their sign. From row 3, -5 gets only 2 rows back
    // and returns -2, and the cut move sets Bof. From row 1, 10 then returns 2 and sets Eof.
    EXPECT_EQ(Data->MoveBy(-5), -2);
    EXPECT_TRUE(Data->Bof());
    EXPECT_EQ(Data->RecNo(), 1);
    EXPECT_EQ(Data->MoveBy(10), 2);
    EXPECT_TRUE(Data->Eof());
    Data->First();
    // Last sets Eof directly, unlike a Next that merely lands on the last row.
    Data->Last();
    EXPECT_TRUE(Data->Eof());
    EXPECT_FALSE(Data->Bof());
    EXPECT_EQ(Id(), 3);
    Data->Prior();
    EXPECT_EQ(Data->RecNo(), 2);
    EXPECT_EQ(Data->RecordCount(), 3);
}

TEST_F(DataSetTest, EditPostCancelInsertAndDelete) {
    AddRows(3);
    Data->Open();
    TField* Name = Data->FieldByName("NAME");
    // A field can be written only while the dataset is in an edit or insert state.
    EXPECT_THROW(Name->SetAsString("x"), EDatabaseError) << "browse mode";

    Data->Edit();
    Name->SetAsString("changed");
    EXPECT_TRUE(Data->Modified());
    // During an edit OldValue still gives the stored value, while the field itself already reads
    // the new one.
    EXPECT_EQ(Name->OldValue().AsString(), "n1");
    Data->Cancel();
    EXPECT_EQ(Data->State(), dsBrowse);
    EXPECT_EQ(Name->AsString(), "n1");

    Data->Edit();
    Name->SetAsString("kept");
    Data->Post();
    EXPECT_EQ(Name->AsString(), "kept");

    // The insert starts from row 2. Its fields begin as null, old values included, and Cancel
    // drops the new row and puts the cursor back on row 2.
    Data->Next();
    Data->Insert();
    EXPECT_TRUE(Name->IsNull());
    EXPECT_TRUE(Name->OldValue().IsNull());
    Name->SetAsString("new");
    Data->Cancel();
    EXPECT_EQ(Data->RecordCount(), 3);
    EXPECT_EQ(Id(), 2);

    // Append adds behind the last row whatever the cursor position, so the ids are now 1, 2, 3, 9
    // and the new row is number 4.
    Data->Append();
    Data->FieldByName("ID")->SetAsInteger(9);
    Data->Post();
    EXPECT_EQ(Data->RecordCount(), 4);
    EXPECT_EQ(Data->RecNo(), 4);

    // Deleting row 2 moves the cursor to the row that takes its place, id 3, leaving 1, 3, 9.
    // Deleting the last row, 9, has no successor, so the cursor falls back to 3.
    Data->First();
    Data->Next();
    Data->Delete();
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(Data->RecordCount(), 3);
    Data->Last();
    Data->Delete();
    EXPECT_EQ(Id(), 3) << "the prior record after deleting the last";
}

// A Post that throws must leave the state at dsInsert with the typed values kept, so the user can
// fill in the gap and go on. Once ID is set, Next posts the modified record by itself and the
// count goes from 2 to 3.
TEST_F(DataSetTest, AFailedPostKeepsTheEditAndMovingPostsAModifiedOne) {
    AddRows(2);
    Data->Open();
    Data->Insert();
    Data->FieldByName("NAME")->SetAsString("no id");
    EXPECT_THROW(Data->Post(), EDatabaseError) << "ID is required";
    EXPECT_EQ(Data->State(), dsInsert);
    EXPECT_EQ(Data->RecordCount(), 2);
    Data->FieldByName("ID")->SetAsInteger(7);
    Data->Next();
    EXPECT_EQ(Data->State(), dsBrowse);
    EXPECT_EQ(Data->RecordCount(), 3);
}

TEST_F(DataSetTest, ReadOnlyDatasetsAndFieldsRefuseChanges) {
    AddRows(1);
    Data->Open();
    // A read-only field doesn't keep the dataset from entering edit state; only writing that field
    // fails.
    Data->FieldByName("ID")->SetReadOnly(true);
    Data->Edit();
    EXPECT_THROW(Data->FieldByName("ID")->SetAsInteger(5), EDatabaseError);
    // Returns to browse state first, so that the refusals below come from the dataset's own flag.
    Data->Cancel();
    Data->SetReadOnly(true);
    EXPECT_THROW(Data->Edit(), EDatabaseError);
    EXPECT_THROW(Data->Append(), EDatabaseError);
    EXPECT_THROW(Data->Delete(), EDatabaseError);
    EXPECT_EQ(Data->RecordCount(), 1);
}

TEST_F(DataSetTest, EventsFireInTheFrameworkOrder) {
    AddRows(2);
    std::vector<String> Log;
    // Each handler holds Log by reference and its name as a pointer to a string literal. Log ends
    // before the fixture's dataset does, so no event may fire after the test body; the last step
    // closes the dataset.
    auto Logger = [&Log](const char* Name) {
        return [&Log, Name](TDataSet*) { Log.push_back(Name); };
    };
    TVectorDataSet& D = *Data;
    D.SetBeforeOpen(Logger("BeforeOpen"));
    D.SetAfterOpen(Logger("AfterOpen"));
    D.SetBeforeClose(Logger("BeforeClose"));
    D.SetAfterClose(Logger("AfterClose"));
    D.SetBeforeInsert(Logger("BeforeInsert"));
    D.SetAfterInsert(Logger("AfterInsert"));
    D.SetBeforeEdit(Logger("BeforeEdit"));
    D.SetAfterEdit(Logger("AfterEdit"));
    D.SetBeforePost(Logger("BeforePost"));
    D.SetAfterPost(Logger("AfterPost"));
    D.SetBeforeCancel(Logger("BeforeCancel"));
    D.SetAfterCancel(Logger("AfterCancel"));
    D.SetBeforeDelete(Logger("BeforeDelete"));
    D.SetAfterDelete(Logger("AfterDelete"));
    D.SetBeforeScroll(Logger("BeforeScroll"));
    D.SetAfterScroll(Logger("AfterScroll"));
    D.SetOnNewRecord(Logger("OnNewRecord"));
    // One action and the exact list of events it has to log.
    struct Step {
        std::function<void()> Run;
        std::vector<String> Events;
    };
    // The steps share one dataset and each starts in the state the one before left, so their order
    // matters. Open stands on row 1, Next on row 2, Edit and Post work there, Insert and Cancel
    // leave the two rows as they were, and Delete removes one. Cancel logs no scroll events,
    // although Insert did.
    const std::vector<Step> Steps = {
        {[&] { Data->Open(); }, {"BeforeOpen", "AfterOpen", "AfterScroll"}},
        {[&] { Data->Next(); }, {"BeforeScroll", "AfterScroll"}},
        {[&] { Data->Edit(); }, {"BeforeEdit", "AfterEdit"}},
        {[&] { Data->Post(); }, {"BeforePost", "AfterPost"}},
        {[&] { Data->Insert(); },
         {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
        {[&] { Data->Cancel(); }, {"BeforeCancel", "AfterCancel"}},
        {[&] { Data->Delete(); }, {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
        {[&] { Data->Close(); }, {"BeforeClose", "AfterClose"}},
    };
    for (size_t I = 0; I < Steps.size(); ++I) {
        // Emptied before each step, so the comparison also catches an extra event, a missing one
        // or a changed order.
        Log.clear();
        Steps[I].Run();
        EXPECT_EQ(Log, Steps[I].Events) << "step " << I;
    }
}

// Values set in OnNewRecord count as defaults, not as user input, so Modified stays false. Leaving
// the record then discards it, whereas a modified one would be posted.
TEST_F(DataSetTest, OnNewRecordValuesLeaveTheRecordUnmodified) {
    Data->Open();
    Data->SetOnNewRecord([](TDataSet* D) { D->FieldByName("ID")->SetAsInteger(42); });
    Data->Insert();
    EXPECT_FALSE(Data->Modified());
    EXPECT_EQ(Id(), 42);
    Data->Next();
    EXPECT_EQ(Data->RecordCount(), 0) << "an untouched new record is dropped";
}

TEST_F(DataSetTest, DefaultFieldsComeAndGoPersistentFieldsStay) {
    // Three columns are defined but only two fields appear, because the hidden one gets no default
    // field.
    Data->FieldDefs().Add("ROWKEY", ftBytes, 8)->SetAttributes(faHiddenCol);
    Data->Open();
    ASSERT_EQ(Data->FieldCount(), 2) << "no default field for a hidden column";
    EXPECT_TRUE(Data->DefaultFields());
    // The lower-case name also shows that field lookup ignores case.
    EXPECT_NE(dynamic_cast<TIntegerField*>(Data->FieldByName("id")), nullptr);
    EXPECT_TRUE(Data->FieldByName("ID")->Required());
    EXPECT_EQ(Data->FieldByName("NAME")->Size(), 10);
    // Caught by hand instead of with EXPECT_THROW, because the message must name the field that
    // was not found.
    try {
        Data->FieldByName("MISSING");
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message().find("MISSING"), String::npos);
    }
    Data->Close();
    EXPECT_EQ(Data->FieldCount(), 0);

    // One field attached before Open is enough to turn off the creation of default fields, so NAME
    // has a column but no field. Close then leaves the persistent field in place, and it can't be
    // detached while the dataset is open.
    auto Persistent = MakeComponent<TIntegerField>();
    Persistent->SetFieldName("ID");
    Persistent->SetDataSet(Data.get());
    Data->Open();
    EXPECT_EQ(Data->FieldCount(), 1);
    EXPECT_EQ(Data->FindField("NAME"), nullptr);
    EXPECT_THROW(Persistent->SetDataSet(nullptr), EDatabaseError) << "open dataset";
    Data->Close();
    EXPECT_EQ(Data->FieldCount(), 1);
    EXPECT_EQ(Persistent->DataSet(), Data.get());

    // No column matches this name, so Open throws and must leave the dataset closed, not half
    // open.
    Persistent->SetFieldName("OTHER");
    EXPECT_THROW(Data->Open(), EDatabaseError);
    EXPECT_FALSE(Data->Active());
    Data.reset();
    EXPECT_EQ(Persistent->DataSet(), nullptr) << "the dataset went, the field stays";
}

// The message gives the field's own type as the expected one and the column's type as the actual
// one. After the failed Open the field is bound to no column, so FieldNo is 0.
TEST_F(DataSetTest, AFieldOfTheWrongClassIsRefused) {
    auto Wrong = MakeComponent<TStringField>();
    Wrong->SetFieldName("ID");
    Wrong->SetDataSet(Data.get());
    try {
        Data->Open();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(),
                  "Type mismatch for field 'ID', expecting ftString, actual ftInteger");
    }
    EXPECT_FALSE(Data->Active());
    EXPECT_EQ(Wrong->FieldNo(), 0);
}

TEST_F(DataSetTest, BookmarksReturnToTheirRecordUntilItIsDeleted) {
    AddRows(3);
    Data->Open();
    Data->Next();
    const TBookmark Mark = Data->GetBookmark();
    // Last sets Eof, so the later check proves that GotoBookmark clears it again.
    Data->Last();
    Data->GotoBookmark(Mark);
    EXPECT_EQ(Id(), 2);
    EXPECT_FALSE(Data->Eof());
    Data->Delete();
    EXPECT_FALSE(Data->BookmarkValid(Mark));
    // The failed jump must not move the cursor: it stays on id 3, where the delete put it.
    EXPECT_THROW(Data->GotoBookmark(Mark), EDatabaseError);
    EXPECT_EQ(Id(), 3);
}

TEST_F(DataSetTest, ObjectFieldsReachTheirChildren) {
    TFieldDef* Addr = Data->FieldDefs().Add("ADDR", ftADT);
    TFieldDef* City = Addr->ChildDefs().Add("CITY", ftString, 8);
    City->SetFieldNo(10);
    TFieldDef* Zip = Addr->ChildDefs().Add("ZIP", ftInteger);
    Zip->SetFieldNo(11);
    Data->Open();
    auto* Object = dynamic_cast<TADTField*>(Data->FieldByName("ADDR"));
    ASSERT_NE(Object, nullptr);
    ASSERT_EQ(Object->FieldCount(), 2);
    // A child is found by its dotted path and, further down, by its plain name as well.
    EXPECT_EQ(Data->FieldByName("ADDR.ZIP"), Object->Fields()[1]);
    Data->Append();
    Data->FieldByName("ID")->SetAsInteger(1);
    EXPECT_TRUE(Object->IsNull());
    // Elements go to the children in order: "Oslo" to CITY and 150 to ZIP. The object was null
    // before because none of its children had a value.
    Object->SetAsVariant(VarArrayOf({"Oslo", 150}));
    Data->Post();
    EXPECT_EQ(Data->FieldByName("CITY")->AsString(), "Oslo");
    EXPECT_EQ(Object->AsString(), "(Oslo, 150)");
    EXPECT_EQ(VarArrayGet(Object->AsVariant(), {1}).AsInteger(), 150);
    Data->Edit();
    // The array must supply a value for both children; a single element is refused.
    EXPECT_THROW(Object->SetAsVariant(VarArrayOf({"x"})), EDatabaseError);
    Data->Cancel();
    Data->Close();
    EXPECT_EQ(Data->ComponentCount(), 0) << "children go with their parent";
}

TEST_F(DataSetTest, BlobValuesGoThroughTheDatasetsStreams) {
    Data->FieldDefs().Add("DOC", ftBlob);
    Data->FieldDefs().Add("NOTE", ftWideMemo);
    Data->Open();
    Data->Append();
    Data->FieldByName("ID")->SetAsInteger(1);
    auto* Doc = static_cast<TBlobField*>(Data->FieldByName("DOC"));
    // The zero in the middle shows that the length is stored and not found by looking for a
    // terminator.
    Doc->SetAsBytes({1, 2, 0, 3});
    // Three UTF-8 bytes that come back as two UTF-16 units.
    Data->FieldByName("NOTE")->SetAsString("h\xC3\xA9");
    Data->Post();
    EXPECT_EQ(Doc->AsBytes(), (TBytes{1, 2, 0, 3}));
    EXPECT_EQ(Doc->BlobSize(), 4);
    void* Handle = nullptr;
    EXPECT_TRUE(Doc->GetData(&Handle));
    EXPECT_NE(Handle, nullptr);
    EXPECT_EQ(Data->FieldByName("NOTE")->AsWideString(), u"h\u00e9");
    EXPECT_EQ(Data->FieldByName("NOTE")->AsVariant().VarType(), varOleStr);
    EXPECT_THROW(Doc->SetAsBytes({9}), EDatabaseError) << "browse mode";
    EXPECT_EQ(Doc->AsBytes().size(), 4U);
}

// The source reports dsInactive without a dataset and also when disabled, even though the dataset
// is still open. When the dataset is destroyed, the source's pointer to it is cleared.
TEST_F(DataSetTest, ADataSourceFollowsItsDatasetAndForgetsIt) {
    auto Source = MakeComponent<TDataSource>();
    EXPECT_EQ(Source->State(), dsInactive);
    Source->SetDataSet(Data.get());
    Data->Open();
    EXPECT_EQ(Source->State(), dsBrowse);
    Source->SetEnabled(false);
    EXPECT_EQ(Source->State(), dsInactive);
    Data.reset();
    EXPECT_EQ(Source->DataSet(), nullptr);
}

// Notes the events it hears, with the current id while it is active.
class TNoteLink : public TDataLink {
public:
    std::vector<std::string> Heard;

protected:
    void DataEvent(TDataEvent Event) override {
        // Indexed by the event's numeric value, so the names must keep the order of TDataEvent,
        // and a new event needs an entry here.
        static const char* const Names[] = {"active", "change", "scroll"};
        std::string Note = Names[Event];
        // The id is read only when there is a current record, so a plain "active" means the link
        // had none at that moment.
        if (Active() && !DataSet()->IsEmpty())
            Note += ":" + DataSet()->FieldByName("ID")->AsString();
        Heard.push_back(Note);
    }
};

TEST_F(DataSetTest, LinksHearTheDatasetsMovesChangesAndEnd) {
    AddRows(3);
    auto Source = MakeComponent<TDataSource>();
    Source->SetDataSet(Data.get());
    TNoteLink Link;
    Link.SetDataSource(Source.get());
    EXPECT_FALSE(Link.Active());
    Data->Open();
    EXPECT_TRUE(Link.Active());
    Data->Next();
    Data->Last();
    Data->Edit();
    Data->FieldByName("NAME")->SetAsString("x");
    Data->Post();
    // Edit, the write and Post together yield a single "change:3", and opening is heard as a
    // scroll to the first record.
    EXPECT_EQ(Link.Heard,
              (std::vector<std::string>{"scroll:1", "scroll:2", "scroll:3", "change:3"}));
    // A disabled data source tells nothing but its own change.
    Link.Heard.clear();
    // Disabling is heard as "active" without an id. First goes unheard, but its effect shows in
    // "active:1" on enabling, and Close gives the last "active".
    Source->SetEnabled(false);
    Data->First();
    Source->SetEnabled(true);
    Data->Close();
    EXPECT_EQ(Link.Heard, (std::vector<std::string>{"active", "active:1", "active"}));
    // A dataset that goes leaves the data source without one and says so.
    Data->Open();
    Link.Heard.clear();
    Data.reset();
    EXPECT_EQ(Source->DataSet(), nullptr);
    // Only the last note is checked: whatever comes before it, the link must end up being told
    // that it is inactive.
    EXPECT_EQ(Link.Heard.back(), "active");
    EXPECT_FALSE(Link.Active());
}

TEST_F(DataSetTest, ALinkOrDataSourceThatGoesFirstLeavesTheOtherUsable) {
    AddRows(1);
    auto Source = MakeComponent<TDataSource>();
    Source->SetDataSet(Data.get());
    {
        // Destroyed while still attached, so the Open below would reach a dead object if the
        // source kept it in its list.
        TNoteLink Gone;
        Gone.SetDataSource(Source.get());
    }
    TNoteLink Link;
    Link.SetDataSource(Source.get());
    Data->Open();
    EXPECT_EQ(Link.Heard, (std::vector<std::string>{"scroll:1"}));
    Source.reset();
    EXPECT_EQ(Link.DataSource(), nullptr);
    EXPECT_EQ(Link.Heard.back(), "active");
    Data->Close();
    Data->Open();
    // The two notes are "scroll:1" and the "active" sent when the source went. Closing and
    // reopening adds none, since the link is detached.
    EXPECT_EQ(Link.Heard.size(), 2U);
}

} // namespace
} // namespace zemfa
