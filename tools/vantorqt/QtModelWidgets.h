// What the Qt windows drawn from headless models share: the models' texts as Qt's,
// widgets named after the model's controls, and the texts a drawn window shows.
#pragma once

#include "rtl/System.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace zemfa::qt {

inline QString Q(const String& Text) {
    return QString::fromStdString(Text);
}

// Widget, named so that tests and scripts find it by the model's name.
template <class TWidget> TWidget* Named(TWidget* Widget, const String& Name) {
    Widget->setObjectName(Q(Name));
    return Widget;
}

// The texts Root's widgets show (labels, buttons, edits, boxes and their items, list
// rows, tree rows and headers, tabs), one each, in the order of the widgets; empty
// texts left out.
std::vector<String> ShownTexts(const QWidget& Root);

} // namespace zemfa::qt
