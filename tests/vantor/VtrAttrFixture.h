// The sample project of the wrapper tests open in a simulated environment, with the
// default configuration, and wrappers made the way the dataset list makes them.
#pragma once

#include "VtrTestSupport.h"
#include "components/JexDataSet.h"
#include "idesim/SimIde.h"
#include "rtl/DBFields.h"
#include "support/ToolPaths.h"
#include "vantor/VtrDataSetAttr.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrServicesProxy.h"
#include "widgets/DBCtrls.h"
#include "widgets/Forms.h"

#include <gtest/gtest.h>

namespace zemfa::test {

// What the wrappers told the tree, through the real event sink.
class TAttrRecordingWindow : public TForm, public IVtrToolWindow {
public:
    TAttrRecordingWindow() : TForm(nullptr) {}
    // Filled by field refreshes, field-definition refreshes and session changes only; the other
    // notifications are swallowed, so a test can compare the whole trace.
    std::vector<String> Trace;
    void OnProjectOpened(TObject*) override {}
    void OnProjectClosed() override {}
    void ComponentDeleted(TObject*) override {}
    void ComponentInserted(TObject*, TCustomComponentAttr*) override {}
    void ComponentRenamed(TObject*, const String&, const String&, TDataSetAttr*) override {}
    void RefreshDataSetList(TObject*, const String&, TVtrRefreshMode, bool) override {}
    void RefreshFields(TObject*, TDataSetAttr*, const String&, int32_t Action) override {
        // The recorded text differs from the method's name and carries the action number, so a
        // test can tell the kinds of refresh apart.
        Trace.push_back("RefreshChildObject " + std::to_string(Action));
    }
    void RefreshFieldDefs(TObject*, TDataSetAttr*) override { Trace.push_back("RefreshFieldDefs"); }
    void OnFieldIndexModified(TObject*, TDataSetAttr*, TFieldAttr*, int32_t, int32_t) override {}
    void OnProjectRenamed(TObject*, const String&) override {}
    void OnSessionChanged() override { Trace.push_back("SessionChanged"); }
    void OnFormRenamed(const String&, const String&) override {}
    void OnSessionRenamed(const String&, const String&) override {}
    void OnSelectionChanged() override {}
    void OnFormSelected(const String&) override {}
    void BeginUpdate() override {}
    void EndUpdate(bool) override {}
    void BeginDelete() override {}
    void EndDelete() override {}
};

// The constructor hooks up the recording window after the project and both units are open, so
// notifications sent while they open do not reach Trace.
class VtrAttrTest : public ::testing::Test {
protected:
    VtrAttrTest() {
        RegisterWidgetClasses();
        Env.StartService();
        Ide.OpenProject(TestDataPath("vantor/data/attrs/Project1.dpr"));
        Ide.OpenFile("Unit1.pas");
        Ide.OpenFile("Unit2.pas");
        // Unit2.pas was opened last, so Form1 is activated explicitly to give look-ups that fall
        // back on the active designer a fixed start.
        Ide.ActivateForm("Form1");
        Events->RegisterForm(&Window);
        List->RegisterEvents(Events.Get());
    }
    ~VtrAttrTest() override {
        // Runs while the members still live: the window leaves the event sink and the list is shut
        // down before List, Events, Window, Ide and Env are destroyed, in that order.
        Events->UnRegisterForm();
        List->IntfDestroyObject();
    }

    template <class T> T* Component(const String& Path) {
        // A missing path and a component of another class both end as null. EXPECT does not stop
        // the test, so the caller may receive that null.
        auto* Result = dynamic_cast<T*>(Ide.FindComponentPath(Path));
        EXPECT_NE(Result, nullptr) << Path;
        return Result;
    }

    // A dataset wrapper as the list builds it: names, component, session, fields and
    // field definitions.
    TSharedRef<TDataSetAttr> DataSetAttr(const String& Path) {
        // The path must exist, since the result is used without a check. Its prefix later decides
        // the unit: "Form1.Query1" belongs to Unit1.pas, and other forms count as Unit2.pas.
        TComponent* Component = Ide.FindComponentPath(Path);
        TSharedRef<TDataSetAttr> Attr(
            new TDataSetAttr(nullptr, Component->ClassName(), &List->SvcManager(), List.Get()));
        Attr->SetFormName(ide::ComponentName(Component->Owner()));
        Attr->SetUnitName(Path.substr(0, Path.find('.')) == "Form1" ? "Unit1.pas" : "Unit2.pas");
        Attr->SetComponent(Component);
        Attr->SetComponentName(ide::ComponentName(Component));
        // Only such a dataset has a connection to ask for; for other classes no session name is
        // set here.
        if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(Component))
            Attr->SetSessionName(ide::ComponentName(DataSet->GetConnection()));
        Attr->IntfUpdateFields();
        Attr->IntfUpdateFieldDefs();
        return Attr;
    }

    void SetPreference(const String& Name, const String& Value) {
        VtrConfigurationService()->GetPreferences().SetValueByName(Name, Value);
    }

    TVtrTestEnvironment Env;
    ide::TSimIde Ide;
    TAttrRecordingWindow Window;
    TSharedRef<TEvents> Events = MakeSharedObject<TEvents>();
    // Takes the services of Ide while it is being built, so Ide has to be declared before it.
    TSharedRef<TDataSetList> List = MakeSharedObject<TDataSetList>(Ide.Services());
};

} // namespace zemfa::test
