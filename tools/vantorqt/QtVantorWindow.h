// The one window of vantor-qt: the simulated designer's open forms on the left, the
// tool window on the right (its toolbar, its tree, its status bar, the menus it pops
// up). The headless models hold every behaviour; after each forwarded input the window
// handles the posted messages and redraws from the models.
#pragma once

#include "idesim/SimIde.h"
#include "vantor/VtrToolWindow.h"
#include "vantorqt/QtDesignerView.h"
#include "vantorqt/QtTreeView.h"

#include <QLabel>
#include <QScrollArea>
#include <QTabBar>
#include <QToolBar>
#include <QWidget>

#include <map>

namespace zemfa::qt {

class TQtVantorWindow : public QWidget {
public:
    // ToolWindow may be nullptr (no package): the right side stays empty.
    TQtVantorWindow(ide::TSimIde& Ide, TVtrToolWindow* ToolWindow);

    TQtDesignerView& Designer() { return *FDesigner; }
    // Handles the posted messages and redraws from the models.
    void Refresh();
    // The window's size, the tree's visible area and the image of the first shown
    // dataset, field and field definition node, in window coordinates, one
    // "NAME X Y WIDTH HEIGHT" line each.
    String LayoutText() const;

    static constexpr int MinimumWidth = 900;
    static constexpr int MinimumHeight = 560;

private:
    QWidget* MakeToolSide();
    void BindTree();
    void SyncForms();
    void SyncToolBar();
    void SyncStatus();
    // How often each of the tool window's pop-up menus has opened.
    std::map<TPopupMenu*, int32_t> PopupCounts() const;
    // Shows the menu that the model opened since Before, if any, at Global.
    void ShowOpenedMenu(const std::map<TPopupMenu*, int32_t>& Before, const QPoint& Global);
    // Runs Input, then shows the menu it opened.
    void WithMenus(const QPoint& Global, const std::function<void()>& Input);

    ide::TSimIde& FIde;
    TVtrToolWindow* FToolWindow;
    QTabBar* FForms = nullptr;
    TQtDesignerView* FDesigner = nullptr;
    QLabel* FToolCaption = nullptr;
    QToolBar* FToolBar = nullptr;
    String FToolBarState;
    QScrollArea* FTreeArea = nullptr;
    TQtTreeView* FTree = nullptr;
    QLabel* FStatus = nullptr;
    bool FSyncing = false;
};

} // namespace zemfa::qt
