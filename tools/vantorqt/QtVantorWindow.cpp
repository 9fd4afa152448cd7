#include "vantorqt/QtVantorWindow.h"

#include "vantorqt/QtImages.h"
#include "widgets/ActnList.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace zemfa::qt {

TQtVantorWindow::TQtVantorWindow(ide::TSimIde& Ide, TForm* ToolWindow)
    : FIde(Ide), FToolWindow(ToolWindow) {
    setWindowTitle("Vantor");
    setMinimumSize(MinimumWidth, MinimumHeight);
    auto Changed = [this] { Refresh(); };

    auto* DesignSide = new QWidget;
    auto* DesignLayout = new QVBoxLayout(DesignSide);
    DesignLayout->setContentsMargins(0, 0, 0, 0);
    FForms = new QTabBar;
    DesignLayout->addWidget(FForms);
    auto* DesignArea = new QScrollArea;
    FDesigner = new TQtDesignerView(Ide, Changed);
    DesignArea->setWidget(FDesigner);
    DesignArea->setWidgetResizable(true);
    DesignLayout->addWidget(DesignArea, 1);
    QObject::connect(FForms, &QTabBar::currentChanged, [this](int Index) {
        if (FSyncing || Index < 0) return;
        const String Name = FForms->tabText(Index).toStdString();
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

template <class T> T* TQtVantorWindow::FindToolComponent() const {
    if (FToolWindow == nullptr) return nullptr;
    for (int32_t I = 0; I < FToolWindow->ComponentCount(); ++I)
        if (auto* Found = dynamic_cast<T*>(FToolWindow->Components(I))) return Found;
    return nullptr;
}

QWidget* TQtVantorWindow::MakeToolSide() {
    auto* Side = new QWidget;
    Side->setMinimumWidth(280);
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
    if (auto* Tree = FindToolComponent<TTreeView>()) {
        FTree = new TQtTreeView(*Tree, [this] { Refresh(); });
        FTreeArea->setWidget(FTree);
    }
    Layout->addWidget(FTreeArea, 1);
    FStatus = new QLabel;
    FStatus->setFrameShape(QFrame::StyledPanel);
    Layout->addWidget(FStatus);
    return Side;
}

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
    std::vector<String> Names;
    if (ide::TIntf<ide::IProject> Project = FIde.ActiveProject())
        for (int32_t I = 0; I < Project->GetModuleCount(); ++I) {
            const String Form = Project->GetModule(I)->GetFormName();
            if (!Form.empty() && FIde.FindForm(Form) != nullptr) Names.push_back(Form);
        }
    std::vector<String> Shown;
    for (int I = 0; I < FForms->count(); ++I)
        Shown.push_back(FForms->tabText(I).toStdString());
    if (Names != Shown) {
        FSyncing = true;
        while (FForms->count() > 0)
            FForms->removeTab(0);
        for (const String& Name : Names)
            FForms->addTab(QString::fromStdString(Name));
        FForms->updateGeometry();
        FSyncing = false;
    }
    const auto Current = std::find(Names.begin(), Names.end(), FDesigner->FormName());
    if (Current == Names.end()) {
        FDesigner->SetFormName(Names.empty() ? String() : Names.front());
        FSyncing = true;
        FForms->setCurrentIndex(Names.empty() ? -1 : 0);
        FSyncing = false;
    }
}

void TQtVantorWindow::SyncToolBar() {
    FToolBar->clear();
    auto* Actions = FindToolComponent<TActionList>();
    if (Actions == nullptr) return;
    const std::vector<QIcon> Icons =
        Actions->Images() != nullptr ? ImageListIcons(*Actions->Images()) : std::vector<QIcon>();
    for (int32_t I = 0; I < Actions->ActionCount(); ++I) {
        TAction* Action = Actions->Actions(I);
        const int32_t Image = Action->ImageIndex();
        if (!Action->Visible() || Image < 0 || Image >= static_cast<int32_t>(Icons.size()))
            continue;
        QAction* Button = FToolBar->addAction(Icons[static_cast<size_t>(Image)],
                                              QString::fromStdString(Action->Caption()));
        Button->setToolTip(QString::fromStdString(Action->Hint()));
        Button->setEnabled(Action->Enabled());
        Button->setCheckable(Action->Checked());
        Button->setChecked(Action->Checked());
        QObject::connect(Button, &QAction::triggered, [this, Action] {
            Action->Execute();
            Refresh();
        });
    }
    FToolBar->setVisible(!FToolBar->actions().isEmpty());
}

void TQtVantorWindow::SyncStatus() {
    FToolCaption->setText(FToolWindow != nullptr ? QString::fromStdString(FToolWindow->Caption())
                                                 : QString("No tool window"));
    auto* Bar = FindToolComponent<TStatusBar>();
    FStatus->setText(Bar != nullptr ? QString::fromStdString(Bar->DisplayText()) : QString());
    FStatus->setVisible(Bar != nullptr);
}

String TQtVantorWindow::LayoutText() const {
    String Out = "window 0 0 " + std::to_string(width()) + " " + std::to_string(height()) + "\n";
    const QWidget* Viewport = FTreeArea->viewport();
    const QPoint Origin = Viewport->mapTo(this, QPoint(0, 0));
    Out += "tree " + std::to_string(Origin.x()) + " " + std::to_string(Origin.y()) + " " +
           std::to_string(Viewport->width()) + " " + std::to_string(Viewport->height()) + "\n";
    return Out;
}

} // namespace zemfa::qt
