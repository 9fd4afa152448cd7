// The tool window's reactions to the model's events, its messages and the tree's
// selection and drag callbacks.
#include "vantor/VtrToolWindow.h"

namespace zemfa {

void TVtrToolWindow::OnProjectOpened(TObject* /*Sender*/) {
    DrawDataSetView(dmLoad);
    if (FDataSetView->Items().GetFirstNode() != nullptr)
        FDataSetView->Items().GetFirstNode()->Expand(false);
    acProperties->SetEnabled(true);
}
void TVtrToolWindow::OnProjectClosed() {
    CleanDataSetView();
    AddRootNode();
    acProperties->SetEnabled(false);
}
void TVtrToolWindow::ComponentDeleted(TObject* /*Sender*/) {}
void TVtrToolWindow::ComponentInserted(TObject* /*Sender*/, TCustomComponentAttr* /*Attr*/) {}
void TVtrToolWindow::ComponentRenamed(TObject* /*Sender*/, const String& /*OldName*/,
                                      const String& /*NewName*/, TDataSetAttr* /*DataSetAttr*/) {}
void TVtrToolWindow::RefreshDataSetList(TObject* /*Sender*/, const String& /*FileName*/,
                                        TVtrRefreshMode /*RefreshMode*/, bool /*Rebuild*/) {
    DrawDataSetView(dmRefresh);
}
void TVtrToolWindow::RefreshFields(TObject* /*Sender*/, TDataSetAttr* /*DataSetAttr*/,
                                   const String& /*ChildName*/, int32_t /*Action*/) {}
void TVtrToolWindow::RefreshFieldDefs(TObject* /*Sender*/, TDataSetAttr* /*DataSetAttr*/) {}
void TVtrToolWindow::RefreshFieldDefs(TObject* /*Sender*/, int32_t /*Index*/) {}
void TVtrToolWindow::OnFieldIndexModified(TObject* /*Sender*/, TDataSetAttr* /*DataSetAttr*/,
                                          TFieldAttr* /*FieldAttr*/, int32_t /*OldIndex*/,
                                          int32_t /*NewIndex*/) {}
void TVtrToolWindow::OnProjectRenamed(TObject* /*Sender*/, const String& /*NewName*/) {}
void TVtrToolWindow::OnSessionChanged() {}
void TVtrToolWindow::OnFormRenamed(const String& /*OldName*/, const String& /*NewName*/) {}
void TVtrToolWindow::OnSessionRenamed(const String& /*OldName*/, const String& /*NewName*/) {}
void TVtrToolWindow::OnSelectionChanged() {}
void TVtrToolWindow::OnFormSelected(const String& /*Name*/) {}
void TVtrToolWindow::DoRefreshFieldDefs(TTreeNode* /*RootNode*/, TDataSetAttr* /*DataSetAttr*/,
                                        int32_t /*Action*/, TFieldAttr* /*FieldAttr*/) {}
void TVtrToolWindow::InternalFieldIndexModified(TObject* /*Sender*/, TTreeNode* /*Node*/,
                                                TDataSetAttr* /*DataSetAttr*/,
                                                TFieldAttr* /*FieldAttr*/, int32_t /*OldIndex*/,
                                                int32_t /*NewIndex*/) {}
void TVtrToolWindow::OnSelectComponent(TObject* /*Sender*/) {
    SelectComponent();
}
void TVtrToolWindow::SelectComponent() {}
void TVtrToolWindow::OnTreeViewBeforeChange(TObject* /*Sender*/, TTreeNode* /*OldNode*/,
                                            TTreeNode* NewNode) {
    FSelectedNode = NewNode;
}
void TVtrToolWindow::OnTreeViewAfterChange(TObject* /*Sender*/, TTreeNode* /*OldNode*/,
                                           TTreeNode* /*NewNode*/) {}
void TVtrToolWindow::OnItemMoved(TObject* /*Sender*/, TTreeNode* /*Node*/, TTreeNode* /*Target*/) {}
bool TVtrToolWindow::OnDataSetViewAcceptDragging(TObject* /*Sender*/, TTreeNode* /*Node*/,
                                                 TTreeNode* /*Target*/) {
    return false;
}
void TVtrToolWindow::VtrRefreshMsg(TMessage& /*Message*/) {
    RefreshDataSetList(this, "", rmFullRefresh, false);
}
void TVtrToolWindow::VtrShowForm(TMessage& /*Message*/) {
    if (!ShowOnStart()) return;
    Show();
    ShowOnStart() = false;
}
void TVtrToolWindow::DoRefreshObjects(TTreeNode* /*Node*/) {}

} // namespace zemfa
