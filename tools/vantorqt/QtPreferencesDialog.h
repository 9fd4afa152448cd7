// The tool window's options dialog in a real window, drawn from the headless dialog: the
// two pages as tabs; the control-type tree beside the assigned and the installed lists
// with the Add, Remove and Set Default buttons; the display options tree and page; the
// Ok, Cancel, Reset and Help buttons. Every input goes to the model, and the widgets are
// drawn again from it after each.
#pragma once

#include "vantor/VtrPreferences.h"
#include "vantorqt/QtTreeView.h"

#include <QDialog>

#include <functional>
#include <utility>
#include <vector>

class QSplitter;
class QTabWidget;
class QTreeWidget;

namespace zemfa::qt {

class TQtPreferencesDialog : public QDialog {
public:
    // Form must have been shown (its OnShow run) and outlives the dialog.
    explicit TQtPreferencesDialog(TfmPreferences& Form, QWidget* Parent = nullptr);

    TfmPreferences& Form() { return FForm; }
    // Draws the widgets again from the model.
    void Refresh();
    QTabWidget& Pages() { return *FPages; }
    TQtTreeView& ComponentTypes() { return *FComponentTypes; }
    TQtTreeView& OptionsTree() { return *FOptions; }
    QTreeWidget& AssignedList() { return *FAssigned; }
    QTreeWidget& InstalledList() { return *FInstalled; }
    // A widget by the model's name (sbAdd, bbOk, cbFieldsType, pnFieldsSample ...).
    QWidget* Control(const String& Name) const;
    // Close with Ok and with Cancel, as the model's modal result.
    void accept() override;
    void reject() override;

private:
    QWidget* BuildControlsPage();
    QWidget* BuildOptionsPage();
    QWidget* BuildNotebook();
    QTreeWidget* BuildList(TListView& List, const char* Name);
    // The tree (in View) in a scroll area named Name, left of Right.
    QSplitter* BesideTree(TTreeView& Tree, const char* Name, TQtTreeView*& View, QWidget* Right);
    void BuildButtons();
    void SyncList(QTreeWidget& Widget, TListView& List);
    void SyncNotebook();
    void SyncActions();
    // Runs a model operation, then draws again.
    void Act(const std::function<void()>& Operation);
    // The model's items selected as the widget's rows are.
    void TakeSelection(QTreeWidget& Widget, TListView& List);

    TfmPreferences& FForm;
    QTabWidget* FPages = nullptr;
    TQtTreeView* FComponentTypes = nullptr;
    TQtTreeView* FOptions = nullptr;
    QTreeWidget* FAssigned = nullptr;
    QTreeWidget* FInstalled = nullptr;
    // The display options page's widgets and the model's controls they draw.
    std::vector<std::pair<QWidget*, TSimControl*>> FNotebook;
    bool FRefreshing = false;
};

} // namespace zemfa::qt
