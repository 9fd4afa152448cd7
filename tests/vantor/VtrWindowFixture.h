// The real tool window over a simulated environment with the sample project: two forms,
// two connections, Query1 with two field definitions and Query2 with a persistent field.
#pragma once

#include "idesim/SimIde.h"
#include "rtl/DBFields.h"
#include "support/TempDir.h"
#include "support/ToolPaths.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrToolWindow.h"
#include "widgets/Timers.h"

#include "components/JexDataSet.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zemfa::test {

class VtrWindowTest : public ::testing::Test {
protected:
    VtrWindowTest() {
        Ide.SetClockHandler([this](int64_t Ms) { Clock.Advance(static_cast<uint64_t>(Ms)); },
                            [this] { return static_cast<int64_t>(Clock.Now()); });
        SetVtrConfigurationService(Config);
        Proxy = std::make_unique<TVtrApiProxy>(Ide.Services(), Config, &Clock);
        Owned = MakeComponent<TVtrToolWindow>(Proxy.get());
        Window = Owned.get();
        Window->Show();
    }
    ~VtrWindowTest() override {
        Owned.reset();
        Proxy.reset();
        SetVtrConfigurationService({});
    }

    void OpenSample() {
        Ide.OpenProject(TestDataPath("vantor/data/dslist/Project1.dpr"));
        Ide.OpenFile("Unit1.pas");
        Ide.OpenFile("Unit2.pas");
        auto* Query1 = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("Form1.Query1"));
        ASSERT_NE(Query1, nullptr);
        Query1->FieldDefs().Add("ID", ftInteger);
        Query1->FieldDefs().Add("NAME", ftString, 20);
        ASSERT_NE(List(), nullptr);
        List()->BuildDataSetList(true);
        Settle();
    }

    // Lets the deferred callbacks and posted messages run.
    void Settle() {
        Ide.Tick(1000);
        Window->ProcessMessages();
    }

    TDataSetList* List() const { return Proxy->DataSetList(); }
    TVtrTreeView& Tree() const { return Window->DataSetView(); }

    // The first node with that text; a missing one fails the test.
    TTreeNode* Node(const String& Text) const {
        TTreeNode* Found = Tree().FindNodeByName(Text);
        EXPECT_NE(Found, nullptr) << Text << "\n" << DumpTree();
        return Found;
    }
    // The child of Parent with that text.
    TTreeNode* Child(TTreeNode* Parent, const String& Text) const {
        TTreeNode* Found = Parent != nullptr ? Tree().FindChildNodeByName(Parent, Text) : nullptr;
        EXPECT_NE(Found, nullptr) << Text << "\n" << DumpTree();
        return Found;
    }

    void Click(TTreeNode* Node, TVtrShiftState Shift = 0) {
        Tree().ClickNode(Node, TVtrMouseButton::mbLeft, Shift);
    }
    // A right click on the node and the menu that opens (nullptr when none does).
    TPopupMenu* RightClick(TTreeNode* Node) {
        Tree().ClickNode(Node, TVtrMouseButton::mbRight, 0);
        const TRect R = Node->DisplayRect(true);
        return Window->ContextPopup({R.Left + 2, R.Top + 2});
    }

    // The tree as indented text lines.
    String DumpTree() const {
        std::ostringstream Out;
        for (TTreeNode* N = Tree().Items().GetFirstNode(); N != nullptr; N = N->GetNext())
            Out << String(size_t(N->Level()) * 2, ' ') << N->Text() << "\n";
        return Out.str();
    }
    // Text, kind and depth of every node: what a freshly built tree must show the same.
    String TreeShape() const {
        std::ostringstream Out;
        for (TTreeNode* N = Tree().Items().GetFirstNode(); N != nullptr; N = N->GetNext())
            Out << String(size_t(N->Level()) * 2, ' ') << N->Text() << " #"
                << int(TVtrTreeView::NodeType(N)) << "\n";
        return Out.str();
    }
    // The live tree, then the tree drawn again from the model: equal when every reaction
    // kept the tree right.
    void ExpectTreeAsBuilt(const String& Edit) {
        const String Live = TreeShape();
        Window->DrawDataSetView(dmLoad);
        EXPECT_EQ(Live, TreeShape()) << "after " << Edit;
    }
    // The children's texts of a node.
    static std::vector<String> Texts(const TTreeNode* Parent) {
        std::vector<String> Result;
        for (TTreeNode* N = Parent != nullptr ? Parent->GetFirstChild() : nullptr; N != nullptr;
             N = N->GetNextSibling())
            Result.push_back(N->Text());
        return Result;
    }

    // Vantor.cfg and the registry in a folder of the test's own, set before the
    // configuration service reads them.
    struct TEnvironment {
        TEnvironment() {
            VtrEnvironment().ProgramFolder = Dir.Path();
            VtrEnvironment().RegistryFileName = Dir.File("registry.reg");
        }
        ~TEnvironment() { VtrEnvironment() = TVtrEnvironment(); }
        TempDir Dir;
    } Environment;
    TClock Clock;
    ide::TSimIde Ide;
    TSharedRef<TVtrConfigurationService> Config = MakeSharedObject<TVtrConfigurationService>();
    std::unique_ptr<TVtrApiProxy> Proxy;
    TComponentPtr<TVtrToolWindow> Owned;
    TVtrToolWindow* Window = nullptr;
};

} // namespace zemfa::test
