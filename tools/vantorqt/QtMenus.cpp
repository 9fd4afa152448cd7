/*
 * Copies a model menu into Qt actions and runs it as a pop-up. ExecPopup lets the model prepare
 * its menu first and then has FillMenu copy it, which calls itself for submenus. A triggered
 * action clicks the model item and then calls back.
 */
#include "vantorqt/QtMenus.h"

#include "vantorqt/QtImages.h"

namespace zemfa::qt {

void FillMenu(QMenu& Menu, TMenuItem& Item, const std::vector<QIcon>& Icons,
              const std::function<void()>& Clicked) {
    for (int32_t I = 0; I < Item.Count(); ++I) {
        TMenuItem* Sub = Item.Items(I);
        if (!Sub->Visible()) continue;
        if (Sub->IsLine()) {
            Menu.addSeparator();
            continue;
        }
        const QString Caption = QString::fromStdString(Sub->Caption());
        if (Sub->Count() > 0) {
            QMenu* Child = Menu.addMenu(Caption);
            Child->setEnabled(Sub->Enabled());
            FillMenu(*Child, *Sub, Icons, Clicked);
            continue;
        }
        QAction* Action = Menu.addAction(Caption);
        Action->setEnabled(Sub->Enabled());
        // A radio item can be checked even while it is off; a plain item becomes checkable only
        // while it is on.
        Action->setCheckable(Sub->Checked() || Sub->RadioItem());
        Action->setChecked(Sub->Checked());
        if (Sub->ImageIndex() >= 0 && Sub->ImageIndex() < static_cast<int>(Icons.size()))
            Action->setIcon(Icons[static_cast<size_t>(Sub->ImageIndex())]);
        QObject::connect(Action, &QAction::triggered, [Sub, Clicked] {
            Sub->Click();
            Clicked();
        });
    }
}

void ExecPopup(TPopupMenu& Popup, int32_t X, int32_t Y, const QPoint& Global,
               const std::function<void()>& Clicked) {
    Popup.Popup(X, Y);
    QMenu Menu;
    std::vector<QIcon> Icons;
    if (Popup.Images() != nullptr) Icons = ImageListIcons(*Popup.Images());
    FillMenu(Menu, Popup.Items(), Icons, Clicked);
    // exec returns once the menu has closed, so the local Menu outlives its use.
    if (!Menu.isEmpty()) Menu.exec(Global);
}

} // namespace zemfa::qt
