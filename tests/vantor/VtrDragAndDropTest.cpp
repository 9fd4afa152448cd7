// Tree items dropped on a designer form through the simulated environment's drag and
// drop: which selections are accepted where, the controls and data source a drop makes,
// the link question, and the drop target's boundary for a wrapper's failure.
#include "VtrAttrFixture.h"

#include "rtl/ScopeGuard.h"
#include "rtl/Streaming.h"
#include "vantor/VtrDragAndDropIntf.h"
#include "widgets/Controls.h"
#include "widgets/DBCtrls.h"
#include "winsim/MessageBox.h"

#include <algorithm>

namespace zemfa::test {
namespace {

class VtrDropTest : public VtrAttrTest {
protected:
    VtrDropTest() {
        RegisterVtrDragTarget(Ide.Services());
        TakeVtrLogLines();
    }
    ~VtrDropTest() override { UnregisterVtrDragTarget(Ide.Services()); }

    bool Drop(TVtrDragList List, const String& Path, int32_t X, int32_t Y) {
        TVtrDragDBControl Drag(nullptr, std::move(List));
        return Ide.DragDrop(Drag, Path, X, Y);
    }
    bool Over(TVtrDragList List, const String& Path, int32_t X, int32_t Y) {
        TVtrDragDBControl Drag(nullptr, std::move(List));
        return Ide.DragOver(Drag, Path, X, Y);
    }
    // The components a form got since it had Before of them, in creation order.
    std::vector<TComponent*> Added(const String& FormName, int32_t Before) {
        TComponent* Form = Ide.FindForm(FormName);
        std::vector<TComponent*> Result;
        for (int32_t I = Before; I < Form->ComponentCount(); ++I)
            Result.push_back(Form->Components(I));
        return Result;
    }
    int32_t CountOf(const String& FormName) { return Ide.FindForm(FormName)->ComponentCount(); }
    // Query3 of Form1 with the two field definitions NAME and QTY.
    TSharedRef<TDataSetAttr> Query3WithTwoDefinitions() {
        auto* Query = Component<TJexQuery>("Form1.Query3");
        Query->FieldDefs().Add("NAME", ftString, 20);
        Query->FieldDefs().Add("QTY", ftInteger);
        auto Attr = DataSetAttr("Form1.Query3");
        EXPECT_EQ(Attr->GetFieldDefsCount(), 2);
        return Attr;
    }

    std::shared_ptr<TScriptedMessageSink> Sink = std::make_shared<TScriptedMessageSink>();
    TMessageSinkScope SinkScope{Sink};
};

TSimControl* AsControl(TComponent* Component) {
    return dynamic_cast<TSimControl*>(Component);
}

int32_t DesignInt(TComponent* Component, const String& Name) {
    return StrToIntDef(ide::DesignProperty(Component, Name), -1);
}

// ---- What may be dropped ----

TEST_F(VtrDropTest, AcceptanceOfSelections) {
    auto Query1 = DataSetAttr("Form1.Query1");
    auto SQL1 = DataSetAttr("Form1.SQL1");
    auto Query3 = DataSetAttr("Form1.Query3");
    auto Query2 = DataSetAttr("Form1.Query2");
    Query2->IntfAddAllFields();
    ASSERT_EQ(Query2->GetFieldCount(), 3);
    TFieldAttr* Id = Query2->GetField(0);
    TFieldAttr* Price = Query2->GetField(2);

    EXPECT_FALSE(GetDragAndDropAccepted({}));
    EXPECT_TRUE(GetDragAndDropAccepted({Query1.Get()}));
    // SQL components are no datasets, whatever their mode.
    EXPECT_FALSE(GetDragAndDropAccepted({SQL1.Get()}));
    Query1->IntfSetCtrlIndex(CtrlIndexNone);
    EXPECT_FALSE(GetDragAndDropAccepted({Query1.Get()}));
    // Details needs fields or field definitions.
    Query3->IntfSetCtrlIndex(CtrlIndexDetails);
    EXPECT_FALSE(GetDragAndDropAccepted({Query3.Get()}));
    auto Query3Defs = Query3WithTwoDefinitions();
    Query3Defs->IntfSetCtrlIndex(CtrlIndexDetails);
    EXPECT_TRUE(GetDragAndDropAccepted({Query3Defs.Get()}));
    // One field by its mode; several always.
    EXPECT_TRUE(GetDragAndDropAccepted({Id}));
    Id->IntfSetCtrlIndex(CtrlIndexNone);
    EXPECT_FALSE(GetDragAndDropAccepted({Id}));
    EXPECT_TRUE(GetDragAndDropAccepted({Id, Price}));
}

TEST_F(VtrDropTest, DragOverRefusals) {
    auto Query1 = DataSetAttr("Form1.Query1");
    // An empty place of the form takes the drop; the drag cursor shows it.
    EXPECT_TRUE(Over({Query1.Get()}, "Form2", 300, 250));
    EXPECT_EQ(Ide.DragCursor(), crDrag);
    // The icon of a non-visual component (Query1 sits at 88, 16) does not.
    const ide::TDropPlace Place = Ide.FindDropPlace("Form2", 90, 20);
    ASSERT_NE(Place.Target, nullptr);
    EXPECT_EQ(Place.Target->ClassName(), "TComponentContainer");
    EXPECT_FALSE(Over({Query1.Get()}, "Form2", 90, 20));
    EXPECT_EQ(Ide.DragCursor(), crNoDrop);
    // A selection that may not be dropped is refused everywhere.
    Query1->IntfSetCtrlIndex(CtrlIndexNone);
    EXPECT_FALSE(Over({Query1.Get()}, "Form2", 300, 250));
    // Nothing is dropped on a refusal.
    const int32_t Before = CountOf("Form2");
    EXPECT_FALSE(Drop({Query1.Get()}, "Form2", 300, 250));
    EXPECT_EQ(CountOf("Form2"), Before);
}

// ---- What a drop makes ----

TEST_F(VtrDropTest, DatasetOnAnotherFormAfterYes) {
    auto Query1 = DataSetAttr("Form1.Query1");
    const int32_t Before = CountOf("Form2");
    Sink->QueueAnswer(IDYES);
    ASSERT_TRUE(Drop({Query1.Get()}, "Form2", 40, 50));
    // The question named both forms, and the designer may now refer to Form1.
    ASSERT_EQ(Sink->ShownLines().size(), 1u);
    EXPECT_NE(Sink->ShownLines()[0].find("'Form2' refers to form 'Form1'"), String::npos);
    const auto New = Added("Form2", Before);
    ASSERT_EQ(New.size(), 2u);
    TSimControl* Grid = AsControl(New[0]);
    ASSERT_NE(Grid, nullptr);
    EXPECT_EQ(Grid->ClassName(), "TDBGrid");
    const TSize Size = DefaultControlSize("TDBGrid");
    EXPECT_EQ(Grid->BoundsRect(), (TRect{40, 55, 40 + Size.Width, 55 + Size.Height}));
    auto* Source = dynamic_cast<TDataSource*>(New[1]);
    ASSERT_NE(Source, nullptr);
    EXPECT_EQ(Source->DataSet(), Component<TDataSet>("Form1.Query1"));
    EXPECT_EQ(DesignInt(Source, "Left"), 40 + 18);
    EXPECT_EQ(DesignInt(Source, "Top"), 55 + 23);
    EXPECT_EQ(Grid->GetComponentProp("DataSource"), Source);
}

TEST_F(VtrDropTest, DatasetOnAnotherFormAfterNoOrCancel) {
    auto Query1 = DataSetAttr("Form1.Query1");
    for (const int32_t Answer : {IDNO, IDCANCEL}) {
        SCOPED_TRACE(Answer);
        const int32_t Before = CountOf("Form2");
        Sink->QueueAnswer(Answer);
        Drop({Query1.Get()}, "Form2", 40, 50);
        EXPECT_EQ(CountOf("Form2"), Before);
        EXPECT_EQ(Sink->PendingAnswers(), 0u);
    }
}

TEST_F(VtrDropTest, DetailsOfTwoDefinitionsOnAnotherForm) {
    auto Query3 = Query3WithTwoDefinitions();
    Query3->IntfSetCtrlIndex(CtrlIndexDetails);
    const int32_t Before = CountOf("Form2");
    Sink->QueueAnswer(IDYES);
    ASSERT_TRUE(Drop({Query3.Get()}, "Form2", 16, 100));
    std::vector<TSimControl*> Controls;
    std::vector<TDataSource*> Sources;
    for (TComponent* C : Added("Form2", Before)) {
        if (auto* Control = AsControl(C)) Controls.push_back(Control);
        if (auto* Source = dynamic_cast<TDataSource*>(C)) Sources.push_back(Source);
    }
    ASSERT_EQ(Controls.size(), 4u);
    ASSERT_EQ(Sources.size(), 1u);
    EXPECT_EQ(Sources[0]->DataSet(), Component<TDataSet>("Form1.Query3"));
    // Label, edit, label, edit: each edit the label's height + 3 below its label, the
    // second label 5 below the first edit.
    int32_t Top = 100 + 5;
    for (size_t I = 0; I < 4; I += 2) {
        TSimControl* Label = Controls[I];
        TSimControl* Edit = Controls[I + 1];
        EXPECT_EQ(Label->ClassName(), "TLabel");
        EXPECT_EQ(Label->Left(), 16);
        EXPECT_EQ(Label->Top(), Top);
        EXPECT_EQ(Edit->Left(), 16);
        EXPECT_EQ(Edit->Top(), Label->Top() + Label->Height() + 3);
        EXPECT_EQ(Edit->GetComponentProp("DataSource"), Sources[0]);
        EXPECT_EQ(Label->GetProp("Caption").AsString(), Edit->GetProp("DataField").AsString());
        Top = Edit->Top() + Edit->Height() + 5;
    }
    EXPECT_EQ(Controls[1]->GetProp("DataField").AsString(), "NAME");
    EXPECT_EQ(Controls[3]->GetProp("DataField").AsString(), "QTY");
    // The data source stands by the first control's drop point.
    EXPECT_EQ(DesignInt(Sources[0], "Left"), 16 + 18);
    EXPECT_EQ(DesignInt(Sources[0], "Top"), 105 + 23);
}

TEST_F(VtrDropTest, EachWrapperStartsBelowThePrevious) {
    auto Query1 = DataSetAttr("Form1.Query1");
    auto Query2 = DataSetAttr("Form1.Query2");
    const int32_t Before = CountOf("Form1");
    ASSERT_TRUE(Drop({Query1.Get(), Query2.Get()}, "Form1", 200, 180));
    std::vector<TSimControl*> Grids;
    for (TComponent* C : Added("Form1", Before))
        if (auto* Control = AsControl(C)) Grids.push_back(Control);
    ASSERT_EQ(Grids.size(), 2u);
    EXPECT_EQ(Grids[0]->Top(), 185);
    EXPECT_EQ(Grids[1]->Left(), 200);
    EXPECT_EQ(Grids[1]->Top(), Grids[0]->Top() + Grids[0]->Height() + 5);
}

TEST_F(VtrDropTest, ControlGridPanelStandsForItsGrid) {
    TComponent* Form = Ide.FindForm("Form1");
    auto* Designer = Ide.Services().FindRootDesigner(Form);
    TSimControl* CtrlGrid =
        AsControl(Designer->CreateComponent("TDBCtrlGrid", Form, 10, 200, -1, -1));
    ASSERT_NE(CtrlGrid, nullptr);
    // A point inside the grid is over its panel, in the panel's coordinates.
    const ide::TDropPlace Place = Ide.FindDropPlace("Form1", 20, 210);
    ASSERT_NE(dynamic_cast<TDBCtrlPanel*>(Place.Target), nullptr);
    EXPECT_EQ(Place.X, 10);
    auto Query2 = DataSetAttr("Form1.Query2");
    Query2->IntfAddAllFields();
    const int32_t Before = CountOf("Form1");
    ASSERT_TRUE(Drop({Query2->GetField(0)}, "Form1", 20, 210));
    std::vector<TSimControl*> Made;
    for (TComponent* C : Added("Form1", Before))
        if (auto* Control = AsControl(C)) Made.push_back(Control);
    ASSERT_FALSE(Made.empty());
    for (TSimControl* Control : Made) {
        EXPECT_EQ(Control->Parent(), CtrlGrid) << Control->ClassName();
        EXPECT_EQ(Control->Left(), 10);
    }
}

TEST_F(VtrDropTest, OtherPersonalitiesCreateNothing) {
    Ide.OpenProject(TestDataPath("vantor/data/attrs/Project1.dpr"), "Sharp.Personality");
    Ide.OpenFile("Unit1.pas");
    auto Query1 = DataSetAttr("Form1.Query1");
    const int32_t Before = CountOf("Form1");
    TVtrDragDBControl Drag(nullptr, {Query1.Get()});
    // The wrappers refuse every window there, so the drag neither accepts nor creates.
    EXPECT_EQ(Drag.GetDragCursor(false, 30, 40), crNoDrop);
    EXPECT_FALSE(Drag.Accepted());
    EXPECT_EQ(Drag.CursorPoint(), (TPoint{30, 40}));
    Drag.Finished(nullptr, 30, 40, true);
    EXPECT_EQ(CountOf("Form1"), Before);
}

// A drop over a grid lands on the form: a grid holds no controls.
TEST_F(VtrDropTest, DropOverAGridLandsOnTheForm) {
    Ide.InsertComponent("Form1", "TDBGrid", "Grid9",
                        {"Left=10", "Top=300", "Width=200", "Height=100"});
    auto Query1 = DataSetAttr("Form1.Query1");
    const int32_t Before = CountOf("Form1");
    EXPECT_TRUE(Drop({Query1.Get()}, "Form1", 50, 320));
    std::vector<TSimControl*> Made;
    for (TComponent* C : Added("Form1", Before))
        if (auto* Control = AsControl(C)) Made.push_back(Control);
    ASSERT_FALSE(Made.empty());
    for (TSimControl* Control : Made)
        EXPECT_EQ(Control->Parent(), nullptr) << Control->Name();
}

// ---- The drop target's boundary ----

TEST_F(VtrDropTest, AWrappersFailureStopsAtTheDropTarget) {
    auto& Personality = VtrConfigurationService()->GetCurrentPersonality();
    Personality.AddDataSetInfo("Ghost", "TGhostGrid");
    auto Query1 = DataSetAttr("Form1.Query1");
    auto Query2 = DataSetAttr("Form1.Query2");
    auto Query2Again = DataSetAttr("Form1.Query2");
    Query2->IntfSetCtrlIndex(Personality.GetDataSetBindCtrlInfoList()->IndexOf("TGhostGrid"));
    const int32_t Before = CountOf("Form1");
    // The environment hears nothing of it.
    EXPECT_NO_THROW(Drop({Query1.Get(), Query2.Get(), Query2Again.Get()}, "Form1", 200, 180));
    const String Text = "Visual control TGhostGrid is not installed in IDE";
    EXPECT_EQ(Sink->ShownLines(), std::vector<String>{"Error: " + Text});
    const auto Log = TakeVtrLogLines();
    EXPECT_NE(std::find(Log.begin(), Log.end(), "TDBControlTarget.DragDrop - failed!"), Log.end());
    EXPECT_NE(std::find(Log.begin(), Log.end(), "Exception.Message is '" + Text + "'"), Log.end());
    // What came before the failure stays; nothing after it is made.
    std::vector<TSimControl*> Made;
    for (TComponent* C : Added("Form1", Before))
        if (auto* Control = AsControl(C)) Made.push_back(Control);
    ASSERT_EQ(Made.size(), 1u);
    EXPECT_EQ(Made[0]->Top(), 185);
    // The form still takes drops.
    EXPECT_TRUE(Drop({Query1.Get()}, "Form1", 10, 400));
}

// A failure that is no std::exception stops there as well.
TEST_F(VtrDropTest, AFailureOfAnyKindStopsAtTheDropTarget) {
    UnRegisterClass("TDBGrid");
    RegisterClass("TDBGrid", [](TComponent*) -> TComponent* { throw 42; });
    TScopeGuard Restore([] {
        UnRegisterClass("TDBGrid");
        RegisterClass("TDBGrid", ComponentFactoryOf<TDBGrid>());
    });
    auto Query1 = DataSetAttr("Form1.Query1");
    TakeVtrLogLines();
    EXPECT_NO_THROW(Drop({Query1.Get()}, "Form1", 200, 180));
    EXPECT_EQ(Sink->ShownLines(), std::vector<String>{"Error: unknown exception"});
    const auto Log = TakeVtrLogLines();
    EXPECT_NE(std::find(Log.begin(), Log.end(), "TDBControlTarget.DragDrop - failed!"), Log.end());
}

} // namespace
} // namespace zemfa::test
