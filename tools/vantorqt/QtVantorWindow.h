// The one window of vantor-qt: the simulated designer's open forms on the left, the
// tool window on the right (its actions as a toolbar, its tree, its status bar). The
// headless models hold every behaviour; after each forwarded input the window handles
// the posted messages and redraws from the models.
#pragma once

#include "idesim/SimIde.h"
#include "vantorqt/QtDesignerView.h"
#include "vantorqt/QtTreeView.h"
#include "widgets/Forms.h"
#include "widgets/StatusBar.h"

#include <QLabel>
#include <QScrollArea>
#include <QTabBar>
#include <QToolBar>
#include <QWidget>

namespace zemfa::qt {

class TQtVantorWindow : public QWidget {
public:
    // ToolWindow may be nullptr (no package): the right side stays empty.
    TQtVantorWindow(ide::TSimIde& Ide, TForm* ToolWindow);

    TQtDesignerView& Designer() { return *FDesigner; }
    // nullptr when the tool window has no tree.
    TQtTreeView* Tree() { return FTree; }
    // Handles the posted messages and redraws from the models.
    void Refresh();
    // The window's size and the tree's visible area in window coordinates, one
    // "NAME X Y WIDTH HEIGHT" line each.
    String LayoutText() const;

    static constexpr int MinimumWidth = 900;
    static constexpr int MinimumHeight = 560;

private:
    QWidget* MakeToolSide();
    void SyncForms();
    void SyncToolBar();
    void SyncStatus();
    template <class T> T* FindToolComponent() const;

    ide::TSimIde& FIde;
    TForm* FToolWindow;
    QTabBar* FForms = nullptr;
    TQtDesignerView* FDesigner = nullptr;
    QLabel* FToolCaption = nullptr;
    QToolBar* FToolBar = nullptr;
    QScrollArea* FTreeArea = nullptr;
    TQtTreeView* FTree = nullptr;
    QLabel* FStatus = nullptr;
    bool FSyncing = false;
};

} // namespace zemfa::qt
