// Dataset and field wrappers: session names, the field-definition walk, display names,
// persistent fields through the dataset designer, the definition cache, the weak links
// between inherited datasets, and control creation.
#include "VtrAttrFixture.h"

#include "components/JexSQL.h"
#include "rtl/ScopeGuard.h"
#include "widgets/Controls.h"
#include "winsim/MessageBox.h"

#include <algorithm>

namespace zemfa::test {
namespace {

// Collects the display names in list order. With FieldNameOnly left at true the type suffix stays
// out, so the expected lists hold whatever ShowDataFieldType says.
std::vector<String> DefNames(TDataSetAttr& Attr, bool FieldNameOnly = true) {
    std::vector<String> Names;
    for (int32_t I = 0; I < Attr.GetFieldDefsCount(); ++I)
        Names.push_back(Attr.GetFieldDefs(I)->GetDisplayName(FieldNameOnly));
    return Names;
}

// These names carry the index and, by preference, the type and the component name. The expected
// texts therefore rest on the default preferences, as in "0 - ID{Query2ID}".
std::vector<String> FieldNames(TDataSetAttr& Attr) {
    std::vector<String> Names;
    for (int32_t I = 0; I < Attr.GetFieldCount(); ++I)
        Names.push_back(Attr.GetField(I)->GetDisplayName());
    return Names;
}

// Matches a substring of the text of whatever has been logged so far. A test that must see only
// new events clears the log first.
bool HasEvent(ide::TSimIde& Ide, const String& Text) {
    const auto& Events = Ide.Events();
    return std::any_of(Events.begin(), Events.end(), [&Text](const ide::TIdeEvent& E) {
        return E.Text.find(Text) != String::npos;
    });
}

// A session reads as the connection's name with its form in braces. A dataset without a connection
// gives "{Unassigned}", and a component that is a data source gives "Others".
TEST_F(VtrAttrTest, SessionNames) {
    EXPECT_EQ(DataSetAttr("Form1.Query1")->GetSessionName(), "Conn1 {Form1}");
    EXPECT_EQ(DataSetAttr("Form1.Query3")->GetSessionName(), "{Unassigned}");
    EXPECT_EQ(DataSetAttr("Form1.SQL1")->GetSessionName(), "Conn1 {Form1}");
    EXPECT_EQ(DataSetAttr("Form1.DataSource9")->GetSessionName(), "Others");
    // The session is the connection's as it is: a name the wrapper kept from before
    // mixes nothing in.
    auto SQL1 = DataSetAttr("Form1.SQL1");
    // SetSessionName fills the name the wrapper keeps, which SessionName() returns.
    // GetSessionName() works from the component's connection instead, so "Other" does not show.
    SQL1->SetSessionName("Other");
    EXPECT_EQ(SQL1->GetSessionName(), "Conn1 {Form1}");
    // The component is changed behind the wrapper's back, with no event sent. The next call must
    // still see it, so the name cannot come from a cached value.
    Component<TJexSQL>("Form1.SQL1")->SetConnection(nullptr);
    EXPECT_EQ(SQL1->GetSessionName(), "{Unassigned}");
}

// The walk puts a parent before its children and repeats an array's children for each element.
// POINTS with 2 elements gives 1 + 2 * (1 + 2) = 7 entries; with ID, ADDR and ADDR.CITY that makes
// 10.
TEST_F(VtrAttrTest, FieldDefinitionsWalkIntoArraysAndObjects) {
    auto Query1 = DataSetAttr("Form1.Query1");
    const std::vector<String> Expected = {"ID",          "POINTS",    "POINTS[0]",   "POINTS[0].X",
                                          "POINTS[0].Y", "POINTS[1]", "POINTS[1].X", "POINTS[1].Y",
                                          "ADDR",        "ADDR.CITY"};
    EXPECT_EQ(DefNames(*Query1), Expected);
    // A second walk keeps the wrapper objects and creates none.
    TFieldDefsAttr* Before = Query1->GetFieldDefs(3);
    // UpdateFieldDefs returns false when the definitions still match the wrappers. The pointer
    // check matters because callers hold plain TFieldDefsAttr pointers across updates.
    EXPECT_FALSE(Query1->UpdateFieldDefs(false));
    EXPECT_EQ(Query1->GetFieldDefs(3), Before);
    EXPECT_EQ(DefNames(*Query1), Expected);
    // An unnamed object's children stand without its name.
    auto* Query = Component<TJexQuery>("Form1.Query1");
    // Index 2 counts top-level definitions only (ID, POINTS, ADDR), unlike GetFieldDefs, which
    // counts the flattened walk where ADDR stands at 8.
    Query->FieldDefs()[2]->SetAttributes(faUnNamed);
    EXPECT_TRUE(Query1->UpdateFieldDefs(false));
    EXPECT_EQ(DefNames(*Query1).back(), "CITY");
    // Only the prefix on the children goes away. The unnamed object keeps its own entry and name,
    // just before CITY at the end of the list.
    EXPECT_EQ(Query1->GetFieldDefs(Query1->GetFieldDefsCount() - 2)->GetDisplayName(true), "ADDR");
    // Definitions that are gone take their wrappers with them.
    Query->FieldDefs().Clear();
    EXPECT_TRUE(Query1->UpdateFieldDefs(false));
    EXPECT_EQ(Query1->GetFieldDefsCount(), 0);
    EXPECT_EQ(Query1->IntfGetFieldDefCount(), 0);
}

// The definitions are ID, TITLE and PRICE, so Delete(1) takes out TITLE. ValidateFieldDefs has to
// drop that one wrapper, keep the other two in order, and have the window refresh the dataset's
// children.
TEST_F(VtrAttrTest, ValidateDropsWrappersOfRemovedDefinitions) {
    auto Query2 = DataSetAttr("Form1.Query2");
    auto* Query = Component<TJexQuery>("Form1.Query2");
    Query->FieldDefs().Delete(1);
    Query2->ValidateFieldDefs();
    EXPECT_EQ(DefNames(*Query2), (std::vector<String>{"ID", "PRICE"}));
    EXPECT_EQ(Window.Trace.back(), "RefreshChildObject 0");
}

// The names are built anew at each call: the same two wrappers are read under every set of
// preferences, with no rebuild in between. An empty preference falls back to its default, which
// shows the component name but neither type. The value's case does not matter, as "true" and
// "TRUE" show.
TEST_F(VtrAttrTest, DisplayNamesFollowThePreferences) {
    auto Query1 = DataSetAttr("Form1.Query1");
    auto Query2 = DataSetAttr("Form1.Query2");
    ASSERT_EQ(Query2->GetFieldCount(), 1);
    TFieldAttr* ID = Query2->GetField(0);
    // The definition comes from Query1, which has nested ones, and the field from Query2, which
    // has a persistent one. Each kind of wrapper obeys its own type preference: ShowFieldType for
    // fields, ShowDataFieldType for definitions.
    TFieldDefsAttr* X = Query1->GetFieldDefAttrByFieldName("POINTS[0].X");
    ASSERT_NE(X, nullptr);
    struct TCase {
        const char* ShowFieldType;
        const char* ShowObjectName;
        const char* ShowDataFieldType;
        const char* Field;
        const char* Def;
    };
    const TCase Cases[] = {
        {"", "", "", "0 - ID{Query2ID}", "POINTS[0].X"},
        {"True", "True", "True", "0 - ID[Integer]{Query2ID}", "POINTS[0].X[Integer]"},
        {"False", "False", "False", "0 - ID", "POINTS[0].X"},
        {"true", "False", "TRUE", "0 - ID[Integer]", "POINTS[0].X[Integer]"},
    };
    for (const TCase& Case : Cases) {
        SetPreference("ShowFieldType", Case.ShowFieldType);
        SetPreference("ShowObjectName", Case.ShowObjectName);
        SetPreference("ShowDataFieldType", Case.ShowDataFieldType);
        EXPECT_EQ(ID->GetDisplayName(), Case.Field);
        EXPECT_EQ(X->GetDisplayName(false), Case.Def);
        // With true the type is left out under every preference, which keeps the result usable as
        // a key for look-ups by field name.
        EXPECT_EQ(X->GetDisplayName(true), "POINTS[0].X");
    }
}

// A value outside the known types does not fail: it comes back as its number, so 77 gives "77".
TEST_F(VtrAttrTest, DataTypeNames) {
    const std::pair<TFieldType, const char*> Cases[] = {
        {ftUnknown, "Unknown"}, {ftString, "String"},   {ftInteger, "Integer"},
        {ftADT, "ADT"},         {ftArray, "Array"},     {ftFMTBcd, "FMTBcd"},
        {ftSingle, "Single"},   {TFieldType(77), "77"},
    };
    for (const auto& [Type, Name] : Cases)
        EXPECT_EQ(TCommonFieldAttr::DataTypeToStr(Type), Name);
}

// Covers the structure a definition wrapper reports and the three ways FieldByName can search.
// Look-up of a definition by name ignores case, so "id" finds ID.
TEST_F(VtrAttrTest, FieldStructureAndLookups) {
    auto Query1 = DataSetAttr("Form1.Query1");
    TFieldDefsAttr* Points = Query1->GetFieldDefAttrByFieldName("POINTS");
    TFieldDefsAttr* ID = Query1->GetFieldDefAttrByFieldName("id");
    ASSERT_NE(Points, nullptr);
    ASSERT_NE(ID, nullptr);
    EXPECT_TRUE(Points->HasChild());
    EXPECT_FALSE(ID->HasChild());
    EXPECT_EQ(Points->GetFieldType(), ftArray);
    // For an array the size is its number of elements, the same 2 that makes the walk produce
    // POINTS[0] and POINTS[1].
    EXPECT_EQ(Points->GetSize(), 2);
    EXPECT_EQ(ID->IntfGetFormDesigner(), nullptr);
    // Definitions may get controls only while the dataset has no persistent fields.
    EXPECT_TRUE(ID->EnableCreateControl());
    auto Query2 = DataSetAttr("Form1.Query2");
    // Query2 already has the persistent field Query2ID, so its definitions are barred from getting
    // controls, even those with no field of their own yet.
    EXPECT_FALSE(Query2->GetFieldDefs(0)->EnableCreateControl());

    // smName compares the component's name ignoring case, smFieldName the name of the data field,
    // and smDisplayName the full shown text. The last one therefore changes with the field's index
    // and with the preferences.
    EXPECT_EQ(Query2->FieldByName("query2id", smName), Query2->GetField(0));
    EXPECT_EQ(Query2->FieldByName("ID", smFieldName), Query2->GetField(0));
    EXPECT_EQ(Query2->FieldByName("0 - ID{Query2ID}", smDisplayName), Query2->GetField(0));
    EXPECT_EQ(Query2->IntfGetField(0)->IntfGetFieldName(), "ID");
    // A wrapper marked deleted answers to nothing but the deletion text.
    Query2->GetField(0)->SetDeleted(true);
    EXPECT_EQ(Query2->FieldByName("Query2ID", smName), nullptr);
    EXPECT_EQ(Query2->FieldByName("Object was deleted!", smFieldName), Query2->GetField(0));
    // A mode outside the enumeration raises an assertion instead of passing for "not found", which
    // would be a plain nullptr.
    EXPECT_THROW(Query2->FieldByName("ID", TSearchMode(7)), EAssertionFailed);
}

// Query2 has one field, so 0 is the field and 1, equal to the count, quietly gives nullptr.
// Indexes further out throw, and so do negative ones. Callers must check for null even when
// nothing is thrown.
TEST_F(VtrAttrTest, FieldByIndexAcceptsTheCount) {
    auto Query2 = DataSetAttr("Form1.Query2");
    EXPECT_EQ(Query2->GetFieldByIndex(0), Query2->GetField(0));
    EXPECT_EQ(Query2->GetFieldByIndex(1), nullptr);
    for (int32_t Index : {-1, 2, 100}) {
        try {
            // Control reaches the ADD_FAILURE below only if this call does not throw; the streamed
            // index tells which value got through.
            Query2->GetFieldByIndex(Index);
            ADD_FAILURE() << Index;
        } catch (const EVtrManagerException& E) {
            EXPECT_EQ(E.Message(), "List index out of bounds (" + std::to_string(Index) + ")");
        }
    }
}

// Follows one field from definition to component: the dataset's name and the field's name are
// joined, Query2 and TITLE giving Query2TITLE, and the dataset designer is told of the change.
TEST_F(VtrAttrTest, CreatingFieldsThroughTheDatasetDesigner) {
    auto Query2 = DataSetAttr("Form1.Query2");
    // Empties the log so that the designer event found below can only come from this creation.
    Ide.ClearEvents();
    IVtrFieldAttr* Title = Query2->IntfCreateFieldComponent("TITLE");
    ASSERT_NE(Title, nullptr);
    auto* TitleAttr = dynamic_cast<TFieldAttr*>(Title);
    EXPECT_EQ(TitleAttr->ComponentName(), "Query2TITLE");
    EXPECT_NE(Component<TField>("Form1.Query2TITLE"), nullptr);
    EXPECT_TRUE(HasEvent(Ide, "dataset designer Query2 event 9 info 0"));
    // Asking again gives the same wrapper.
    EXPECT_EQ(Query2->IntfCreateFieldComponent("TITLE"), Title);
    // A definition that does not exist: the message, no field, the dataset as it was.
    String Error;
    // Failure is reported through Error and a null result, not by an exception. The text names the
    // field that was asked for.
    EXPECT_EQ(Query2->CreateFieldComponent("NOPE", true, Error), nullptr);
    EXPECT_NE(Error.find("NOPE"), String::npos) << Error;
    // The two fields are Query2ID, which was there from the start, and Query2TITLE from above. The
    // failed request has left nothing half made.
    EXPECT_EQ(Query2->GetFieldCount(), 2);
    // Adding all fields creates only the missing one.
    Query2->IntfAddAllFields();
    EXPECT_EQ(FieldNames(*Query2),
              (std::vector<String>{"0 - ID{Query2ID}", "1 - TITLE{Query2TITLE}",
                                   "2 - PRICE{Query2PRICE}"}));
}

// Runs the save, clear, update and restore steps one by one. Saving must come before clearing,
// since the choices live in the wrappers that ClearFieldDefs drops, and restoring must come after
// the update has made new wrappers to receive them.
TEST_F(VtrAttrTest, CreateFieldKeepsTheDefinitionsControlChoices) {
    auto Query1 = DataSetAttr("Form1.Query1");
    // The nested name and the plain one below get different choices, so the restore has to match
    // each wrapper by its full name and not by position alone.
    Query1->GetFieldDefAttrByFieldName("ADDR.CITY")->IntfSetCtrlIndex(CtrlIndexNone);
    Query1->GetFieldDefAttrByFieldName("ID")->IntfSetCtrlIndex(CtrlIndexDetails);
    Query1->SaveFieldDefsInfo();
    Query1->ClearFieldDefs();
    Query1->UpdateFieldDefs(false);
    // A fresh wrapper starts at control index 0. Seeing 0 here proves that the later values come
    // from the restore and did not simply survive the clearing.
    EXPECT_EQ(Query1->GetFieldDefAttrByFieldName("ID")->IntfGetCtrlIndex(), 0);
    Query1->RestoreFieldDefsInfo();
    EXPECT_EQ(Query1->GetFieldDefAttrByFieldName("ID")->IntfGetCtrlIndex(), CtrlIndexDetails);
    EXPECT_EQ(Query1->GetFieldDefAttrByFieldName("ADDR.CITY")->IntfGetCtrlIndex(), CtrlIndexNone);
}

// The simulated dialog takes its answer from a queue, so each answer has to be queued before the
// call that opens the dialog. A cancelled dialog gives false; a confirmed one gives true and
// creates the field.
TEST_F(VtrAttrTest, NewFieldDialog) {
    auto Query2 = DataSetAttr("Form1.Query2");
    Ide.QueueNewFieldAnswer(false);
    EXPECT_FALSE(Query2->IntfCreateNewField());
    Ide.QueueNewFieldAnswer(true, "PRICE");
    EXPECT_TRUE(Query2->IntfCreateNewField());
    EXPECT_TRUE(HasEvent(Ide, "dialog New Field (3 columns) OK"));
    EXPECT_NE(Component<TField>("Form1.Query2PRICE"), nullptr);
}

// The result tells what stayed behind: 1 for an inherited field that could not go, 0 when the
// field was deleted. An unknown name also gives 0, so 0 alone does not prove that something was
// removed.
TEST_F(VtrAttrTest, DeletingPersistentFields) {
    auto Inherited = DataSetAttr("Form2.Query2");
    ASSERT_EQ(Inherited->GetFieldCount(), 1);
    // A field the form inherited stays.
    EXPECT_EQ(Inherited->IntfDeleteFieldComponent("Query2ID"), 1);
    EXPECT_NE(Ide.FindComponentPath("Form2.Query2ID"), nullptr);

    auto Query2 = DataSetAttr("Form1.Query2");
    EXPECT_EQ(Query2->IntfDeleteFieldComponent("NoSuchField"), 0);
    EXPECT_EQ(Query2->IntfDeleteFieldComponent("Query2ID"), 0);
    EXPECT_EQ(Query2->GetFieldCount(), 0);
    // The component's own field list must empty along with the wrapper list, or the next update
    // would bring the wrapper back.
    EXPECT_EQ(Component<TJexQuery>("Form1.Query2")->Fields().Count(), 0);
    EXPECT_TRUE(HasEvent(Ide, "dataset designer Query2 event 9 info 0"));
}

// A list that links datasets by name across the two forms, as inheritance does.
class TAncestorList : public TDataSetList {
public:
    using TDataSetList::TDataSetList;
    // A plain pointer that owns nothing, set by the test to decide which dataset the next look-up
    // yields. It must be reset before the wrapper it points to is released.
    TDataSetAttr* Ancestor = nullptr;
    TDataSetAttr* FindDataSetAncestor(TComponent*, const String&) const override {
        return Ancestor;
    }
};

// Ancestor and descendant point at each other without holding a reference, so each must clear the
// other's pointer when it goes. The test releases the ancestor first, then repeats with the
// descendant going first.
TEST_F(VtrAttrTest, AncestorLinksAreWeak) {
    TSharedRef<TAncestorList> Links = MakeSharedObject<TAncestorList>(Ide.Services());
    // The wrapper is built by hand and not added to the list, so the returned reference is its
    // only owner and dropping that reference destroys it.
    auto Make = [&](const String& Path) {
        TComponent* Component = Ide.FindComponentPath(Path);
        TSharedRef<TDataSetAttr> Attr(
            new TDataSetAttr(nullptr, "TJexQuery", &Links->SvcManager(), Links.Get()));
        // Takes the form's name off the path: the first 5 characters of "Form1.Query1" are
        // "Form1". Paths given to Make need a form name of just that length.
        Attr->SetFormName(Path.substr(0, 5));
        Attr->SetComponent(Component);
        return Attr;
    };
    auto Base = Make("Form1.Query1");
    Base->SetSessionName("Conn1");
    Base->SetComponentName("Query1");
    // Set only after Base has its name, so that Base does not find itself as its own ancestor.
    Links->Ancestor = Base.Get();
    auto Derived = Make("Form2.Query1");
    Derived->SetComponentName("Query1");
    EXPECT_EQ(Derived->GetAncestor(), Base.Get());
    EXPECT_EQ(Base->GetDescendant(), Derived.Get());
    EXPECT_EQ(Derived->SessionName(), "Conn1");
    // The session is copied from the ancestor the first time only.
    Derived->SetSessionName("Other");
    // Setting the same name again repeats the search for the ancestor. The second search must not
    // overwrite a session the wrapper already has.
    Derived->SetComponentName("Query1");
    EXPECT_EQ(Derived->SessionName(), "Other");
    // Either side may go first; the other forgets it.
    Links->Ancestor = nullptr;
    // Assigning an empty reference releases the wrapper at once. The list's pointer was cleared
    // just before, so no later look-up can return the destroyed object.
    Base = TSharedRef<TDataSetAttr>();
    EXPECT_EQ(Derived->GetAncestor(), nullptr);
    auto Again = Make("Form1.Query1");
    Links->Ancestor = Again.Get();
    Derived->SetComponentName("Query1");
    // Now the descendant goes while its ancestor lives on, the reverse of the case above.
    Derived = TSharedRef<TDataSetAttr>();
    EXPECT_EQ(Again->GetDescendant(), nullptr);
}

// A list whose datasets on Form2 inherit the ones of the same name on Form1.
class TInheritingList : public TDataSetList {
public:
    using TDataSetList::TDataSetList;
    // Gives Form2's Query1 the Query1 of Form1, and null for a component on another form, a null
    // component or a name Form1 does not have. It searches the list itself, so the Form1 dataset
    // must already be in it.
    TDataSetAttr* FindDataSetAncestor(TComponent* Component, const String& Name) const override {
        if (Component == nullptr || ide::ComponentName(Component->Owner()) != "Form2")
            return nullptr;
        const int32_t Index = IndexOfName("Form1", Name);
        return Index < 0 ? nullptr : GetItem(Index);
    }
};

TEST_F(VtrAttrTest, DescendantsFollowTheirAncestorsConnection) {
    TSharedRef<TInheritingList> Links = MakeSharedObject<TInheritingList>(Ide.Services());
    // Ends the list's work even when an ASSERT leaves the test early. Being declared after Links,
    // the guard runs before that reference is released.
    TScopeGuard Done([&] { Links->IntfDestroyObject(); });
    Links->RegisterEvents(Events.Get());
    Links->IntfRegisterConfigurationService(VtrConfigurationService());
    Links->BuildDataSetList(true);
    TDataSetAttr* Derived = Links->GetItem(Links->IndexOfName("Form2", "Query1"));
    ASSERT_NE(Derived->GetAncestor(), nullptr);
    auto* Base = Component<TJexQuery>("Form1.Query1");
    auto* Inherited = Component<TJexQuery>("Form2.Query1");
    // Setting a property in code tells the list nothing. Form1 is activated and its Query1
    // selected so that the active designer and the selection both point at the changed dataset,
    // then the event is sent by hand.
    auto Modified = [&] {
        Ide.ActivateForm("Form1");
        Ide.Select({"Form1.Query1"});
        Links->OnItemModified(nullptr, Ide.Services().ActiveRoot());
    };
    // Clearing the ancestor's connection has to reach the inherited component as well as the
    // session name its wrapper keeps.
    Base->SetConnection(nullptr);
    Modified();
    EXPECT_EQ(Inherited->GetConnection(), nullptr);
    EXPECT_EQ(Derived->SessionName(), "");
    // The descendant's connection is matched by name: Conn1 on Form1 leads to the Conn1 on Form2.
    Base->SetConnection(Component<TJexConnection>("Form1.Conn1"));
    Modified();
    // The descendant takes the connection of its own form, not its ancestor's.
    EXPECT_EQ(Inherited->GetConnection(), Component<TJexConnection>("Form2.Conn1"));
    EXPECT_EQ(Derived->SessionName(), "Conn1");
}

TEST_F(VtrAttrTest, AncestorFieldDeletedRefreshesTheDescendantsFields) {
    TSharedRef<TInheritingList> Links = MakeSharedObject<TInheritingList>(Ide.Services());
    TScopeGuard Done([&] { Links->IntfDestroyObject(); });
    Links->RegisterEvents(Events.Get());
    Links->IntfRegisterConfigurationService(VtrConfigurationService());
    Links->BuildDataSetList(true);
    TDataSetAttr* Derived = Links->GetItem(Links->IndexOfName("Form2", "Query2"));
    // Without a field the expected trace would be empty and the comparison below would prove
    // nothing.
    ASSERT_GT(Derived->GetFieldCount(), 0);
    Window.Trace.clear();
    // One refresh is expected for each field the descendant still has. The count has not dropped
    // yet when it is read, because the wrapper's removal is deferred.
    Links->OnItemDeleted(nullptr, nullptr, Ide.FindComponentPath("Form2.Query2ID"));
    // The deletion itself reaches the tree later, through the deferred callback.
    EXPECT_EQ(Window.Trace, std::vector<String>(Derived->GetFieldCount(), "RefreshChildObject 1"));
}

// SetConnection takes the form and the connection by name. Query3 starts unassigned, so the
// changed flag, the new name and the window's last trace line all stem from this one call.
TEST_F(VtrAttrTest, SetConnectionChangesTheSession) {
    auto Query3 = DataSetAttr("Form1.Query3");
    // The wrapper of the connection is made first, so that Query3 has one to hand out through
    // IntfGetConnectionAttr afterwards.
    List->CreateConnectionAttr(Ide.FindComponentPath("Form1.Conn1"));
    Query3->SetConnection("Form1", "Conn1");
    EXPECT_TRUE(Query3->IsSessionChanged());
    EXPECT_EQ(Query3->GetSessionName(), "Conn1 {Form1}");
    EXPECT_EQ(Window.Trace.back(), "SessionChanged");
    ASSERT_NE(Query3->IntfGetConnectionAttr(), nullptr);
    EXPECT_EQ(Query3->IntfGetConnectionAttr()->GetSessionName(), "Conn1 {Form1}");
}

// The mirror shows a definition's values as an object with properties. Its setters change neither
// the mirror nor the definition behind it.
TEST_F(VtrAttrTest, DefinitionMirrorIsReadOnly) {
    auto Query1 = DataSetAttr("Form1.Query1");
    // Type display is switched on to show that the mirror's name stays the plain "ADDR.CITY"
    // without a "[String]" behind it.
    SetPreference("ShowDataFieldType", "True");
    TFieldDefsAttr* City = Query1->GetFieldDefAttrByFieldName("ADDR.CITY");
    auto* Mirror = dynamic_cast<TFieldPrototype*>(City->IntfGetPersistent());
    ASSERT_NE(Mirror, nullptr);
    EXPECT_EQ(Mirror->Name(), "ADDR.CITY");
    EXPECT_EQ(Mirror->DataType(), ftString);
    EXPECT_EQ(Mirror->Size(), 10);
    Mirror->SetSize(99);
    Mirror->SetName("X");
    EXPECT_EQ(Mirror->Size(), 10);
    EXPECT_EQ(Mirror->Tag(), 0);
    // Goes past the wrapper to the real definition: ADDR is the third at the top level and CITY
    // its first child.
    EXPECT_EQ(Component<TJexQuery>("Form1.Query1")->FieldDefs()[2]->ChildDefs()[0]->Size(), 10);
}

// The two calls select different things: IntfSelectParent leaves the form selected without the
// dataset, and IntfShowForm brings the dataset itself back into the selection.
TEST_F(VtrAttrTest, SelectParentSelectsTheForm) {
    auto Query1 = DataSetAttr("Form1.Query1");
    Query1->IntfSelectParent(true);
    EXPECT_NE(Ide.DumpSelection().find("Form1"), String::npos) << Ide.DumpSelection();
    EXPECT_EQ(Ide.DumpSelection().find("Query1"), String::npos) << Ide.DumpSelection();
    Query1->IntfShowForm();
    EXPECT_NE(Ide.DumpSelection().find("Query1"), String::npos) << Ide.DumpSelection();
}

// ---- Control creation ----

TSimControl* Control(ide::TSimIde& Ide, const String& Path) {
    // Null covers both a path that leads nowhere and a component of another class, since
    // dynamic_cast passes a null pointer through.
    return dynamic_cast<TSimControl*>(Ide.FindComponentPath(Path));
}

// In grid mode the whole dataset gets one control, tied to it through a data source that is
// created on the way if needed. The result is the control's bottom edge, top 50 plus height, where
// a caller can go on placing controls.
TEST_F(VtrAttrTest, GridModeCreatesOneBoundControl) {
    auto Query1 = DataSetAttr("Form1.Query1");
    // A drop point: the class's own size, and the bottom edge as the result.
    const int32_t Bottom = Query1->IntfCreateControl("Form1", "Form1", 40, 50, true);
    TSimControl* Grid = Control(Ide, "Form1.DBGrid1");
    ASSERT_NE(Grid, nullptr);
    EXPECT_EQ(Grid->Left(), 40);
    EXPECT_EQ(Grid->Top(), 50);
    EXPECT_GT(Grid->Height(), 0);
    EXPECT_EQ(Bottom, 50 + Grid->Height());
    auto* Source = dynamic_cast<TDataSource*>(Grid->GetComponentProp("DataSource"));
    ASSERT_NE(Source, nullptr);
    EXPECT_EQ(Source->DataSet(), Component<TDataSet>("Form1.Query1"));
    // The default control has no drop point and no size; it shares the data source.
    Query1->IntfCreateControl("Form1", "Form1", -1, -1, true);
    TSimControl* Second = Control(Ide, "Form1.DBGrid2");
    ASSERT_NE(Second, nullptr);
    EXPECT_EQ(Second->Width(), 0);
    EXPECT_EQ(Second->Height(), 0);
    // A dataset keeps to one data source: the second grid must point at the very object the first
    // one uses.
    EXPECT_EQ(Second->GetComponentProp("DataSource"), Source);
}

// A control class can be listed in the personality without being registered. Creation then throws
// and names the class, instead of returning as if a control had been placed.
TEST_F(VtrAttrTest, GridOfAnUnregisteredClassIsRefused) {
    auto& Personality = VtrConfigurationService()->GetCurrentPersonality();
    Personality.AddDataSetInfo("Ghost", "TGhostGrid");
    auto Query1 = DataSetAttr("Form1.Query1");
    // The control index is a position in the personality's list, so it is looked up by class name
    // rather than written as a number.
    Query1->IntfSetCtrlIndex(Personality.GetDataSetBindCtrlInfoList()->IndexOf("TGhostGrid"));
    try {
        Query1->IntfCreateControl("Form1", "Form1", 10, 10, false);
        ADD_FAILURE();
    } catch (const EVtrManagerException& E) {
        EXPECT_EQ(E.Message(), "Visual control TGhostGrid is not installed in IDE");
    }
    Query1->IntfSetCtrlIndex(CtrlIndexNone);
    // Mode None creates nothing and gives 0 as the bottom edge, which is why the unregistered
    // class no longer matters.
    EXPECT_EQ(Query1->IntfCreateControl("Form1", "Form1", 10, 10, false), 0);
}

// Query3 has no persistent fields, so its definitions get the controls: for each one a label and,
// below it, the bound control. Both definitions are added in code and reach the wrappers through
// UpdateFieldDefs.
TEST_F(VtrAttrTest, DetailsModeStacksTheDefinitionControls) {
    auto Query3 = DataSetAttr("Form1.Query3");
    auto* Query = Component<TJexQuery>("Form1.Query3");
    Query->FieldDefs().Add("NAME", ftString, 20);
    Query->FieldDefs().Add("QTY", ftInteger);
    Query3->UpdateFieldDefs(false);
    ASSERT_EQ(Query3->GetFieldDefsCount(), 2);
    Query3->IntfSetCtrlIndex(CtrlIndexDetails);
    const int32_t Bottom = Query3->IntfCreateControl("Form1", "Form1", 10, 10, true);
    // The sample form already has a Label1, so the first label made here is Label2.
    TSimControl* Label = Control(Ide, "Form1.Label2");
    ASSERT_NE(Label, nullptr);
    EXPECT_EQ(Label->Top(), 10);
    EXPECT_EQ(Label->GetProp("Caption").AsString(), "NAME");
    // The control stands the label's height + 3 below the label.
    TSimControl* First = nullptr;
    TSimControl* Last = nullptr;
    TComponent* Form = Ide.FindComponentPath("Form1");
    // Components are listed in the order they were created, so the first bound control belongs to
    // NAME and the last to QTY. Labels and controls without a DataField are passed over.
    for (int32_t I = 0; I < Form->ComponentCount(); ++I) {
        auto* C = dynamic_cast<TSimControl*>(Form->Components(I));
        if (C == nullptr || C->ClassName() == "TLabel" || C->GetProp("DataField").IsEmpty())
            continue;
        if (First == nullptr) First = C;
        Last = C;
    }
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(First->Top(), 10 + Label->Height() + 3);
    EXPECT_EQ(First->GetProp("DataField").AsString(), "NAME");
    EXPECT_EQ(Last->GetProp("DataField").AsString(), "QTY");
    // Only a lower bound: the gap of 5 separates the entries, and QTY's own label takes further
    // room above its control.
    EXPECT_GE(Last->Top(), First->Top() + First->Height() + 5);
    EXPECT_EQ(Bottom, Last->Top() + Last->Height());
    // The gates opened again.
    EXPECT_TRUE(List->IsEventEnabled(deSelectionChanged));
    EXPECT_TRUE(Events->IsEventEnabled(deOnRefreshChildObject));
}

// With persistent fields present, they are walked instead of the definitions. The last argument is
// false here and no labels are placed, so the first control stands right at the drop point's 10.
TEST_F(VtrAttrTest, DetailsModeWalksThePersistentFields) {
    auto Query2 = DataSetAttr("Form1.Query2");
    Query2->IntfAddAllFields();
    ASSERT_EQ(Query2->GetFieldCount(), 3);
    // A field in mode None is skipped without moving the place.
    Query2->GetField(1)->IntfSetCtrlIndex(CtrlIndexNone);
    Query2->IntfSetCtrlIndex(CtrlIndexDetails);
    const int32_t Bottom = Query2->IntfCreateControl("Form1", "Form1", 20, 10, false);
    std::vector<TSimControl*> Bound;
    TComponent* Form = Ide.FindComponentPath("Form1");
    for (int32_t I = 0; I < Form->ComponentCount(); ++I) {
        auto* C = dynamic_cast<TSimControl*>(Form->Components(I));
        if (C != nullptr && !C->GetProp("DataField").IsEmpty()) Bound.push_back(C);
    }
    ASSERT_EQ(Bound.size(), 2u);
    EXPECT_EQ(Bound[0]->GetProp("DataField").AsString(), "ID");
    EXPECT_EQ(Bound[1]->GetProp("DataField").AsString(), "PRICE");
    EXPECT_EQ(Bound[0]->Top(), 10);
    // The skipped TITLE leaves no gap. With a control height of 21, PRICE would stand at 10 + 21 +
    // 5 = 36 and the result would be 57.
    EXPECT_EQ(Bound[1]->Top(), Bound[0]->Top() + Bound[0]->Height() + 5);
    EXPECT_EQ(Bottom, Bound[1]->Top() + Bound[1]->Height());
    // Both share the dataset's one data source.
    EXPECT_EQ(Bound[0]->GetComponentProp("DataSource"), Bound[1]->GetComponentProp("DataSource"));
}

// The binding goes through the nested DataBinding properties, addressed by a dotted path. The same
// call must leave a component without them, such as a label, as it was, so callers need not check
// the class first.
TEST_F(VtrAttrTest, DataBindingEditorsAreBound) {
    TComponent* Form = Ide.FindComponentPath("Form1");
    auto* Designer = Ide.Services().FindRootDesigner(Form);
    TComponent* Editor = Designer->CreateComponent("TSimBindingEdit", Form, 0, 0, -1, -1);
    TComponent* Label = Ide.FindComponentPath("Form1.Label1");
    auto* Source = dynamic_cast<TDataSource*>(Ide.FindComponentPath("Form1.DataSource9"));
    SupportDevExpressEditors(Editor, Source, "TITLE");
    SupportDevExpressEditors(Label, Source, "TITLE");
    auto* Bound = dynamic_cast<TSimControl*>(Editor);
    EXPECT_EQ(Bound->GetComponentProp("DataBinding.DataSource"), Source);
    EXPECT_EQ(Bound->GetProp("DataBinding.DataField").AsString(), "TITLE");
    EXPECT_TRUE(dynamic_cast<TSimControl*>(Label)->GetProp("DataBinding.DataField").IsEmpty());
}

} // namespace
} // namespace zemfa::test
