#include "vantor/VtrExports.h"

#include "idesim/IdeIntf.h"
#include "rtl/Encoding.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrToolWindow.h"

#include <exception>

bool ShowOnStart = false;

namespace zemfa {

namespace {

void LogExportFailure(const char* Method, const char* Message) {
    TVtrUtils::AddLogMessage(String(Method) + " - failed!");
    TVtrUtils::AddLogMessage("Exception.Message is '" + String(Message) + "'");
}

// The node of the dataset in the window's grouping, or nullptr.
TTreeNode* FindDataSetNode(TVtrToolWindow& Window, const String& FormName,
                           const String& DataSetName) {
    TVtrTreeView& Tree = Window.DataSetView();
    if (Window.GetGroupMode() != gmForm) return Tree.FindNodeByName(FormName + "." + DataSetName);
    TTreeNode* FormNode = Tree.FindNodeByName(FormName);
    if (FormNode == nullptr) return nullptr;
    for (TTreeNode* Child = FormNode->GetFirstChild(); Child != nullptr;
         Child = Child->GetNextSibling())
        if (SameText(Child->Text(), DataSetName)) return Child;
    return nullptr;
}

void ShowVantorNode(const String& FormName, const String& DataSetName) {
    TVtrToolWindow* Window = TVtrToolWindow::FormInstance();
    if (Window == nullptr || Window->GetDataSetList() == nullptr) return;
    // A hidden window's list sleeps and is rebuilt when shown: the node is looked for in
    // the tree that the shown window holds.
    TVtrToolWindow::ShowForm();
    if (TTreeNode* Node = FindDataSetNode(*Window, FormName, DataSetName))
        Window->DataSetView().SetSelected(Node);
}

} // namespace

} // namespace zemfa

// The callers are other programs: no exception may cross back into them.
void ShowVantor(const char16_t* FormName, const char16_t* DataSetName) {
    using namespace zemfa;
    if (FormName == nullptr || DataSetName == nullptr) return;
    try {
        ShowVantorNode(WideToUtf8(FormName), WideToUtf8(DataSetName));
    } catch (const std::exception& E) {
        LogExportFailure("ShowVantor", E.what());
    } catch (...) {
        LogExportFailure("ShowVantor", "unknown exception");
    }
}

void CreateDefaultControl(const char16_t* FormName, const char16_t* DataSetName) {
    using namespace zemfa;
    if (FormName == nullptr || DataSetName == nullptr) return;
    try {
        TVtrToolWindow* Window = TVtrToolWindow::FormInstance();
        TDataSetList* List = Window != nullptr ? Window->GetDataSetList() : nullptr;
        if (List != nullptr)
            List->CreateDefaultControl(WideToUtf8(FormName), WideToUtf8(DataSetName));
    } catch (const std::exception& E) {
        LogExportFailure("CreateDefaultControl", E.what());
    } catch (...) {
        LogExportFailure("CreateDefaultControl", "unknown exception");
    }
}
