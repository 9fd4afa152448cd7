/*
 * Gathers the texts of a window by walking its descendant widgets and testing each one against the
 * classes that carry text. One shared function drops empty texts and appends the rest, so the
 * result follows the widget order and keeps repeats.
 */
#include "vantorqt/QtModelWidgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTreeWidget>

namespace zemfa::qt {

namespace {

// Goes depth first: a row's own columns, then its children. Collapsed children are included, since
// expansion is not looked at.
void AddTreeTexts(const QTreeWidgetItem& Item, const std::function<void(const QString&)>& Add) {
    for (int Column = 0; Column < Item.columnCount(); ++Column)
        Add(Item.text(Column));
    for (int I = 0; I < Item.childCount(); ++I)
        AddTreeTexts(*Item.child(I), Add);
}

} // namespace

std::vector<String> ShownTexts(const QWidget& Root) {
    std::vector<String> Texts;
    const std::function<void(const QString&)> Add = [&Texts](const QString& Text) {
        if (!Text.isEmpty()) Texts.push_back(Text.toStdString());
    };
    // The search is recursive but leaves out Root itself, and hidden widgets count too.
    for (const QWidget* Widget : Root.findChildren<QWidget*>()) {
        if (const auto* Label = qobject_cast<const QLabel*>(Widget)) Add(Label->text());
        if (const auto* Button = qobject_cast<const QAbstractButton*>(Widget)) Add(Button->text());
        if (const auto* Edit = qobject_cast<const QLineEdit*>(Widget)) Add(Edit->text());
        if (const auto* Box = qobject_cast<const QComboBox*>(Widget)) {
            // The current text comes before the items: a box with A and B that shows B gives B, A,
            // B.
            Add(Box->currentText());
            for (int I = 0; I < Box->count(); ++I)
                Add(Box->itemText(I));
        }
        if (const auto* List = qobject_cast<const QListWidget*>(Widget))
            for (int I = 0; I < List->count(); ++I)
                Add(List->item(I)->text());
        if (const auto* Tree = qobject_cast<const QTreeWidget*>(Widget)) {
            if (const QTreeWidgetItem* Header = Tree->headerItem()) AddTreeTexts(*Header, Add);
            for (int I = 0; I < Tree->topLevelItemCount(); ++I)
                AddTreeTexts(*Tree->topLevelItem(I), Add);
        }
        if (const auto* Tabs = qobject_cast<const QTabBar*>(Widget))
            for (int I = 0; I < Tabs->count(); ++I)
                Add(Tabs->tabText(I));
    }
    return Texts;
}

} // namespace zemfa::qt
