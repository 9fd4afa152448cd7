// The sample project of the wrapper tests open in a simulated environment, with the
// default configuration, and wrappers made the way the dataset list makes them.
#pragma once

#include "VtrTestSupport.h"
#include "components/JexDataSet.h"
#include "idesim/SimIde.h"
#include "rtl/DBFields.h"
#include "support/ToolPaths.h"
#include "vantor/VtrDataSetAttr.h"
#include "widgets/DBCtrls.h"

#include <gtest/gtest.h>

namespace zemfa::test {

// What the wrappers told the tree.
class TRecordingEvents : public TInterfacedObject, public IVtrEvents {
public:
    std::vector<String> Trace;
    void OnProjectOpened() override {}
    void OnProjectClosed() override {}
    void OnComponentDelete() override {}
    void OnComponentInsert(IVtrCustomComponentAttr*) override {}
    void OnComponentRename(const WideString&, const WideString&, IVtrDataSetAttr*) override {}
    void OnRefreshDatasetList(const WideString&, TVtrRefreshMode) override {}
    void OnRefershChildObject(IVtrDataSetAttr*, const WideString&, int32_t Action) override {
        Trace.push_back("RefreshChildObject " + std::to_string(Action));
    }
    void OnRefreshFieldDefs(IVtrDataSetAttr*) override { Trace.push_back("RefreshFieldDefs"); }
    void OnFieldIndexModified(IVtrDataSetAttr*, IVtrFieldAttr*, int32_t, int32_t) override {}
    void OnProjectRenamed(const WideString&) override {}
    void OnSessionChanged() override { Trace.push_back("SessionChanged"); }
    void OnFormRenamed(const WideString&, const WideString&) override {}
    void OnSessionRenamed(const WideString&, const WideString&) override {}
    void OnSelectionChanged() override {}
    void OnFormSelected(const WideString&) override {}
    void SendRefreshMessage(const WideString&, TVtrRefreshMode) override {}
    void ShowMainForm() override {}
    void DisableEvents(uint8_t Event) override {
        Trace.push_back("DisableEvents " + std::to_string(Event));
    }
    void EnableEvents(uint8_t Event) override {
        Trace.push_back("EnableEvents " + std::to_string(Event));
    }
    void BeginUpdate() override {}
    void EndUpdate(bool) override {}
    void BeginDelete() override {}
    void EndDelete() override {}
};

class VtrAttrTest : public ::testing::Test {
protected:
    VtrAttrTest() {
        RegisterWidgetClasses();
        Env.StartService();
        Ide.OpenProject(TestDataPath("vantor/data/attrs/Project1.dpr"));
        Ide.OpenFile("Unit1.pas");
        Ide.OpenFile("Unit2.pas");
        Ide.ActivateForm("Form1");
        List.RegisterEvents(Events.get());
    }

    template <class T> T* Component(const String& Path) {
        auto* Result = dynamic_cast<T*>(Ide.FindComponentPath(Path));
        EXPECT_NE(Result, nullptr) << Path;
        return Result;
    }

    // A dataset wrapper as the list builds it: names, component, session, fields and
    // field definitions.
    TSharedRef<TDataSetAttr> DataSetAttr(const String& Path) {
        TComponent* Component = Ide.FindComponentPath(Path);
        TSharedRef<TDataSetAttr> Attr(
            new TDataSetAttr(nullptr, Component->ClassName(), List.SvcManager(), &List));
        Attr->SetFormName(ide::ComponentName(Component->Owner()));
        Attr->SetUnitName(Path.substr(0, Path.find('.')) == "Form1" ? "Unit1.pas" : "Unit2.pas");
        Attr->SetComponent(Component);
        Attr->SetComponentName(ide::ComponentName(Component));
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
    TIntf<TRecordingEvents> Events = MakeIntf<TRecordingEvents>();
    TDataSetList List;
};

} // namespace zemfa::test
