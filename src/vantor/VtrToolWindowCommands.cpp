// The tool window's commands, its context and control menus.
#include "vantor/VtrToolWindow.h"

namespace zemfa {

void TVtrToolWindow::acRefreshExecute(TObject* /*Sender*/) {
    RefreshDataSetList(this, "", rmFullRefresh, true);
}
void TVtrToolWindow::acScanAllExecute(TObject* Sender) {
    acRefreshExecute(Sender);
}
void TVtrToolWindow::acShowFormExecute(TObject* /*Sender*/) {}
void TVtrToolWindow::acGroupByNoneExecute(TObject* Sender) {
    InitGroupAction(dynamic_cast<TAction*>(Sender), gmNone, true);
}
void TVtrToolWindow::acGroupByFormExecute(TObject* Sender) {
    InitGroupAction(dynamic_cast<TAction*>(Sender), gmForm, true);
}
void TVtrToolWindow::acGroupByConnectionExecute(TObject* Sender) {
    InitGroupAction(dynamic_cast<TAction*>(Sender), gmSession, true);
}
void TVtrToolWindow::tbGroupingClick(TObject* /*Sender*/) {
    const auto Next = static_cast<TGroupMode>((FGroupMode + 1) % 3);
    InitGroupAction(FGroupingPopupMenu->Items().Items(Next)->Action(), Next, true);
}
void TVtrToolWindow::acCreateFieldExecute(TObject* /*Sender*/) {}
void TVtrToolWindow::acDeleteFieldExecute(TObject* /*Sender*/) {}
void TVtrToolWindow::acAddOrCreateFieldExecute(TObject* /*Sender*/) {}
void TVtrToolWindow::acDataPreviewExecute(TObject* /*Sender*/) {}
void TVtrToolWindow::acPropertiesExecute(TObject* /*Sender*/) {}
void TVtrToolWindow::acHideExecute(TObject* /*Sender*/) {
    Hide();
}
void TVtrToolWindow::acDockableExecute(TObject* /*Sender*/) {}
void TVtrToolWindow::acStayOnTopExecute(TObject* /*Sender*/) {}
void TVtrToolWindow::acHelpExecute(TObject* /*Sender*/) {}
void TVtrToolWindow::acDescribeFieldsExecute(TObject* /*Sender*/) {}
void TVtrToolWindow::OnTreeViewDblClick(TObject* /*Sender*/) {}
void TVtrToolWindow::OnTreeViewContextPopup(TObject* /*Sender*/, TPoint /*MousePos*/,
                                            bool& /*Handled*/) {}
TComponentPtr<TPopupMenu> TVtrToolWindow::BuildLocalMenu(TNodeData* /*NodeData*/) {
    return nullptr;
}
void TVtrToolWindow::MergeWithPrototype(TPopupMenu& /*Menu*/) {}
void TVtrToolWindow::OnExecuteLocalMenu(TObject* /*Sender*/) {}
void TVtrToolWindow::OnDataSetViewItemButtonClick(TObject* /*Sender*/, TTreeNode* /*Node*/) {}
TComponentPtr<TPopupMenu> TVtrToolWindow::BuildCtrlPopupMenu(TCustomComponentAttr* /*Attr*/) {
    return nullptr;
}
void TVtrToolWindow::OnItemMenuClick(TObject* /*Sender*/) {}
void TVtrToolWindow::BuildPopupMenu(TPopupMenu& /*Dest*/, const TPopupMenu& /*Source*/) {}
void TVtrToolWindow::OnConnectionLocalMenu(TObject* /*Sender*/) {}
void TVtrToolWindow::ShowPreferences() {}
void TVtrToolWindow::CreateFieldComponent() {}
void TVtrToolWindow::AddOrCreateField(int32_t /*Mode*/) {}

} // namespace zemfa
