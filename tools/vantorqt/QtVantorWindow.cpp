/*
 * Builds a window that shows headless models through Qt widgets: form tabs and a designer on the
 * left, a tool window's toolbar, tree and status on the right. Callbacks installed at construction
 * turn widget input into calls on the models. Control then comes back to Refresh, which runs the
 * posted messages and copies the models' state into the widgets, so the widgets hold no behaviour
 * of their own. Input that may open a pop-up menu is bracketed by a comparison of the menus' open
 * counts, which tells which menu to show. FSyncing separates tab changes made by the code from
 * those made by the user.
 */
#include "vantorqt/QtVantorWindow.h"

#include "vantor/VtrDragAndDropIntf.h"
#include "vantorqt/QtImages.h"
#include "vantorqt/QtMenus.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zemfa::qt {

namespace {

// The two flags combine as bits; with neither key down the result is the cast value 0.
TVtrShiftState ShiftState(bool Ctrl, bool Shift) {
    return static_cast<TVtrShiftState>((Ctrl ? vssCtrl : 0) | (Shift ? vssShift : 0));
}

// What the toolbar shows, to rebuild it only when that changes.
String ToolBarState(const TVtrToolWindow& Window) {
    // A button with image 3, an enabled action and the hint "Open" adds "3eOpen|"; one without an
    // action counts as enabled, as in SyncToolBar. Whatever else SyncToolBar copies into a button
    // when it builds it must be added here too, or a change of it alone would not reach the
    // screen.
    String State;
    for (const TVtrToolButton* Button : Window.ToolButtons()) {
        const bool Enabled = Button->Action == nullptr || Button->Action->Enabled();
        State += std::to_string(Button->ShownImageIndex()) + (Enabled ? "e" : "d") +
                 Button->ShownHint() + "|";
    }
    return State;
}

} // namespace

// The order matters: the designer must exist before MakeToolSide, because BindTree installs the
// drop handlers on it, and the closing Refresh touches widgets of both sides. For the same reason
// the designer's callback must not run before the tool side is built.
TQtVantorWindow::TQtVantorWindow(ide::TSimIde& Ide, TVtrToolWindow* ToolWindow)
    : FIde(Ide), FToolWindow(ToolWindow) {
    setWindowTitle("Vantor");
    setMinimumSize(MinimumWidth, MinimumHeight);

    auto* DesignSide = new QWidget;
    auto* DesignLayout = new QVBoxLayout(DesignSide);
    DesignLayout->setContentsMargins(0, 0, 0, 0);
    FForms = new QTabBar;
    DesignLayout->addWidget(FForms);
    auto* DesignArea = new QScrollArea;
    FDesigner = new TQtDesignerView(Ide, [this] { Refresh(); });
    DesignArea->setWidget(FDesigner);
    DesignArea->setWidgetResizable(true);
    DesignLayout->addWidget(DesignArea, 1);
    QObject::connect(FForms, &QTabBar::currentChanged, [this](int Index) {
        // Removing, adding and selecting tabs in SyncForms also emits currentChanged; without the
        // flag this would activate forms the user did not pick and enter Refresh again. Index is
        // -1 when the last tab goes.
        if (FSyncing || Index < 0) return;
        const String Name = FForms->tabText(Index).toStdString();
        // The form is activated before Refresh because SyncForms prefers the environment's active
        // form and could otherwise switch back to the previous one.
        FIde.ActivateForm(Name);
        FDesigner->SetFormName(Name);
        Refresh();
    });

    auto* Splitter = new QSplitter;
    Splitter->addWidget(DesignSide);
    Splitter->addWidget(MakeToolSide());
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 2);
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->addWidget(Splitter);
    resize(MinimumWidth, MinimumHeight);
    Refresh();
}

QWidget* TQtVantorWindow::MakeToolSide() {
    auto* Side = new QWidget;
    Side->setMinimumWidth(300);
    auto* Layout = new QVBoxLayout(Side);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(2);
    FToolCaption = new QLabel;
    FToolCaption->setStyleSheet("font-weight: bold; padding: 3px;");
    Layout->addWidget(FToolCaption);
    FToolBar = new QToolBar;
    FToolBar->setIconSize({16, 16});
    Layout->addWidget(FToolBar);
    FTreeArea = new QScrollArea;
    FTreeArea->setWidgetResizable(true);
    FTreeArea->setBackgroundRole(QPalette::Base);
    // Without a tool window FTree stays nullptr and the scroll area empty; Refresh and LayoutText
    // test for that.
    if (FToolWindow != nullptr) {
        FTree = new TQtTreeView(FToolWindow->DataSetView(), [this] { Refresh(); });
        BindTree();
        FTreeArea->setWidget(FTree);
    }
    Layout->addWidget(FTreeArea, 1);
    FStatus = new QLabel;
    FStatus->setFrameShape(QFrame::StyledPanel);
    Layout->addWidget(FStatus);
    return Side;
}

// Needs FToolWindow, FTree and FDesigner to be set. The handlers keep a reference to the headless
// tree, so the tool window must outlive this widget's input.
void TQtVantorWindow::BindTree() {
    TVtrTreeView& Tree = FToolWindow->DataSetView();
    TTreeInput& Input = FTree->Input();
    Input.MouseDown = [&Tree](bool Right, bool Ctrl, bool Shift, int32_t X, int32_t Y) {
        Tree.MouseDown(Right ? TVtrMouseButton::mbRight : TVtrMouseButton::mbLeft,
                       ShiftState(Ctrl, Shift), X, Y);
    };
    Input.ContextMenu = [this, &Tree](int32_t X, int32_t Y, const QPoint& Global) {
        WithMenus(Global, [&] {
            // A true result means the tree dealt with the request itself, so the tool window's
            // general menu stays closed. Popup gets the model's coordinates; the place on screen
            // comes from Global.
            if (Tree.DoContextPopup({X, Y})) return;
            if (TPopupMenu* Menu = FToolWindow->PopupMenu()) Menu->Popup(X, Y);
        });
    };
    Input.DoubleClick = [&Tree](int32_t X, int32_t Y) { Tree.DblClick(X, Y); };
    Input.StartDrag = [&Tree] { return Tree.StartDrag(); };
    Input.EndDrag = [&Tree] { Tree.EndDrag(); };
    Input.DragOver = [&Tree](int32_t X, int32_t Y) { return Tree.DragOver(X, Y); };
    Input.DragDrop = [&Tree](int32_t X, int32_t Y) { Tree.DragDrop(X, Y); };
    // A drag from the tree over the designer: the environment's drop target decides.
    FDesigner->DropInput().Over = [this, &Tree](const String& Form, int32_t X, int32_t Y) {
        // The drag object is built anew for each hover, and again for the drop, from the items the
        // tree reports at that moment. It lives on the stack, so the environment must not keep a
        // pointer to it after the call.
        TVtrDragDBControl Drag(&Tree, MakeDragList(Tree.DragItems()));
        return FIde.DragOver(Drag, Form, X, Y);
    };
    FDesigner->DropInput().Drop = [this, &Tree](const String& Form, int32_t X, int32_t Y) {
        TVtrDragDBControl Drag(&Tree, MakeDragList(Tree.DragItems()));
        FIde.DragDrop(Drag, Form, X, Y);
        Refresh();
    };
    Input.ControlClick = [this](TSimControl& Control, const QPoint& Global) {
        // Child controls of another type are ignored.
        if (auto* Button = dynamic_cast<TVtrItemButton*>(&Control))
            WithMenus(Global, [Button] { Button->Click(); });
    };
    Input.KeyDown = [&Tree](uint16_t Key, bool Ctrl, bool Shift) {
        Tree.KeyDown(Key, ShiftState(Ctrl, Shift));
    };
    Input.Look = [&Tree](const TTreeNode& Node, QColor& Colour, bool& Bold) {
        const TVtrItemDrawing Drawing = Tree.ItemDrawing(&Node);
        Colour = ToQColor(Drawing.FontColor);
        Bold = Drawing.Bold;
    };
    Input.AfterDraw = [&Tree] { Tree.AfterItemDraw(); };
}

std::map<TPopupMenu*, int32_t> TQtVantorWindow::PopupCounts() const {
    // Keyed by menu, so one that is both a named menu and a component of the tool window gets a
    // single entry. Null menus are left out, and without a tool window the map is empty.
    std::map<TPopupMenu*, int32_t> Counts;
    if (FToolWindow == nullptr) return Counts;
    for (TPopupMenu* Menu : {FToolWindow->PopupMenu(), FToolWindow->LocalMenu(),
                             FToolWindow->ItemMenu(), FToolWindow->GroupingPopupMenu()})
        if (Menu != nullptr) Counts[Menu] = Menu->PopupCount();
    for (int32_t I = 0; I < FToolWindow->ComponentCount(); ++I)
        if (auto* Menu = dynamic_cast<TPopupMenu*>(FToolWindow->Components(I)))
            Counts[Menu] = Menu->PopupCount();
    return Counts;
}

void TQtVantorWindow::ShowOpenedMenu(const std::map<TPopupMenu*, int32_t>& Before,
                                     const QPoint& Global) {
    for (const auto& [Menu, Count] : PopupCounts()) {
        const auto Old = Before.find(Menu);
        // A count that went from 2 to 3 marks the menu as opened; a menu unknown before starts
        // from 0, so one created and opened by the input is found as well.
        if (Count <= (Old == Before.end() ? 0 : Old->second)) continue;
        QMenu Shown;
        const std::vector<QIcon> Icons =
            Menu->Images() != nullptr ? ImageListIcons(*Menu->Images()) : std::vector<QIcon>();
        FillMenu(Shown, Menu->Items(), Icons, [this] { Refresh(); });
        // exec blocks until the menu closes, which keeps the local Shown alive while the user
        // chooses. The return below means at most one menu is shown for an input, even if several
        // counts rose.
        if (!Shown.isEmpty()) Shown.exec(Global);
        return;
    }
}

// The counts must be taken before Input runs. Refresh comes before the comparison so that menus
// opened by posted messages are noticed too, and so that the window is up to date while the menu
// blocks.
void TQtVantorWindow::WithMenus(const QPoint& Global, const std::function<void()>& Input) {
    const std::map<TPopupMenu*, int32_t> Before = PopupCounts();
    Input();
    Refresh();
    ShowOpenedMenu(Before, Global);
}

// Messages go first because their handlers may change the models. SyncForms precedes the
// designer's Sync since it may switch the form the designer shows.
void TQtVantorWindow::Refresh() {
    TForm::ProcessAllMessages();
    SyncForms();
    FDesigner->Sync();
    if (FTree != nullptr) FTree->Sync();
    SyncToolBar();
    SyncStatus();
    // Sizes that changed take effect now, not at the next turn of the event loop.
    layout()->activate();
}

void TQtVantorWindow::SyncForms() {
    // Modules without a form name, or whose form the environment does not find, get no tab. With
    // no active project the list is empty and the tabs are all removed.
    std::vector<String> Names;
    if (ide::TIntf<ide::IProject> Project = FIde.ActiveProject())
        for (int32_t I = 0; I < Project->GetModuleCount(); ++I) {
            const String Form = Project->GetModule(I)->GetFormName();
            if (!Form.empty() && FIde.FindForm(Form) != nullptr) Names.push_back(Form);
        }
    std::vector<String> Shown;
    for (int I = 0; I < FForms->count(); ++I)
        Shown.push_back(FForms->tabText(I).toStdString());
    // Any difference, order included, rebuilds the whole bar; equal lists leave the tabs
    // untouched.
    if (Names != Shown) {
        FSyncing = true;
        while (FForms->count() > 0)
            FForms->removeTab(0);
        for (const String& Name : Names)
            FForms->addTab(QString::fromStdString(Name));
        FForms->updateGeometry();
        FSyncing = false;
    }
    // The environment's active form is the one shown (a script's "form activate", a
    // form just opened); else the one shown stays while it is open.
    String Showing = FDesigner->FormName();
    if (ide::IDesigner* Active = FIde.Services().ActiveRoot())
        if (std::find(Names.begin(), Names.end(), Active->GetRootName()) != Names.end())
            Showing = Active->GetRootName();
    auto Current = std::find(Names.begin(), Names.end(), Showing);
    // If the designer showed Detail and just Main is left, Main takes over. With no forms begin
    // equals end, so Wanted becomes empty and Index -1, which is also what an empty tab bar
    // reports as current.
    if (Current == Names.end()) Current = Names.begin();
    const String Wanted = Current != Names.end() ? *Current : String();
    if (Wanted != FDesigner->FormName()) FDesigner->SetFormName(Wanted);
    const int Index = Current != Names.end() ? static_cast<int>(Current - Names.begin()) : -1;
    if (FForms->currentIndex() != Index) {
        FSyncing = true;
        FForms->setCurrentIndex(Index);
        FSyncing = false;
    }
}

void TQtVantorWindow::SyncToolBar() {
    if (FToolWindow == nullptr) {
        FToolBar->setVisible(false);
        return;
    }
    const String State = ToolBarState(*FToolWindow);
    // Refresh runs after nearly any input, so an unchanged toolbar keeps its buttons.
    if (State == FToolBarState) return;
    FToolBarState = State;
    FToolBar->clear();
    const std::vector<QIcon> Icons = ImageListIcons(FToolWindow->Images());
    for (TVtrToolButton* Button : FToolWindow->ToolButtons()) {
        if (Button->Separator) {
            FToolBar->addSeparator();
            continue;
        }
        const int32_t Image = Button->ShownImageIndex();
        auto* Tool = new QToolButton;
        // With 4 icons, indexes 0 to 3 are valid; -1 or 4 leaves the button without an icon.
        if (Image >= 0 && Image < static_cast<int32_t>(Icons.size()))
            Tool->setIcon(Icons[static_cast<size_t>(Image)]);
        Tool->setToolTip(QString::fromStdString(Button->ShownHint()));
        Tool->setEnabled(Button->Action == nullptr || Button->Action->Enabled());
        // The refresh may rebuild the toolbar: not while its button is still clicking.
        QObject::connect(Tool, &QToolButton::clicked, [this, Button] {
            Button->Click();
            QMetaObject::invokeMethod(
                this, [this] { Refresh(); }, Qt::QueuedConnection);
        });
        if (TPopupMenu* Menu = Button->DropdownMenu) {
            // Owned by its button, so it goes when the button is destroyed.
            auto* Drop = new QMenu(Tool);
            QObject::connect(Drop, &QMenu::aboutToShow, [this, Drop, Menu] {
                // Filled at each opening, because changes to the menu's items are not part of the
                // toolbar state and do not rebuild the button.
                Drop->clear();
                FillMenu(*Drop, Menu->Items(),
                         Menu->Images() != nullptr ? ImageListIcons(*Menu->Images())
                                                   : std::vector<QIcon>(),
                         [this] {
                             // Queued for the same reason as the click: a rebuild could delete
                             // this menu while it is still handling the chosen action.
                             QMetaObject::invokeMethod(
                                 this, [this] { Refresh(); }, Qt::QueuedConnection);
                         });
            });
            Tool->setMenu(Drop);
            Tool->setPopupMode(QToolButton::MenuButtonPopup);
        }
        FToolBar->addWidget(Tool);
    }
}

void TQtVantorWindow::SyncStatus() {
    FToolCaption->setText(FToolWindow != nullptr ? QString::fromStdString(FToolWindow->Caption())
                                                 : QString("No tool window"));
    FStatus->setText(FToolWindow != nullptr
                         ? QString::fromStdString(FToolWindow->StatusBar().DisplayText())
                         : QString());
}

// At its minimum size the window gives "window 0 0 900 560". The form line is left out when the
// designer shows none, while the tree line is written even without a tool window.
String TQtVantorWindow::LayoutText() const {
    String Out = "window 0 0 " + std::to_string(width()) + " " + std::to_string(height()) + "\n";
    // The form the designer shows, and its drawn client area.
    if (!FDesigner->FormName().empty()) {
        const QRect Client = FDesigner->ClientRect();
        const QPoint At = FDesigner->mapTo(this, Client.topLeft());
        Out += "form " + FDesigner->FormName() + " " + std::to_string(At.x()) + " " +
               std::to_string(At.y()) + " " + std::to_string(Client.width()) + " " +
               std::to_string(Client.height()) + "\n";
    }
    // The viewport is measured, not the tree widget, which can be larger than the visible part and
    // scrolled within it.
    const QWidget* Viewport = FTreeArea->viewport();
    const QPoint Origin = Viewport->mapTo(this, QPoint(0, 0));
    Out += "tree " + std::to_string(Origin.x()) + " " + std::to_string(Origin.y()) + " " +
           std::to_string(Viewport->width()) + " " + std::to_string(Viewport->height()) + "\n";
    if (FToolWindow == nullptr || FTree == nullptr) return Out;
    // The image of the first shown node of each kind that has one.
    const std::pair<TNodeDataType, const char*> Kinds[] = {
        {ndtDataSet, "icon-dataset"}, {ndtField, "icon-field"}, {ndtFieldDef, "icon-fielddef"}};
    for (const auto& [Kind, Name] : Kinds) {
        for (TTreeNode* Node : FToolWindow->DataSetView().VisibleNodes()) {
            // The data pointer is tested before the type is asked for. A kind with no matching
            // node writes no line.
            if (TVtrTreeView::NodeData(Node) == nullptr || TVtrTreeView::NodeType(Node) != Kind)
                continue;
            const QRect Icon = FTree->IconRect(*Node);
            // Mapping follows the scroll position and nothing is clipped, so a node scrolled out
            // of view yields a point outside the tree rectangle.
            const QPoint At = FTree->mapTo(this, Icon.topLeft());
            Out += String(Name) + " " + std::to_string(At.x()) + " " + std::to_string(At.y()) +
                   " " + std::to_string(Icon.width()) + " " + std::to_string(Icon.height()) + "\n";
            break;
        }
    }
    return Out;
}

} // namespace zemfa::qt
