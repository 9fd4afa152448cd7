// Headless menus shown as Qt menus: each visible item becomes an action whose trigger
// clicks the headless item; captions, checks, enabled state and images come from it.
#pragma once

#include "widgets/Menus.h"

#include <QIcon>
#include <QMenu>

#include <functional>
#include <vector>

namespace zemfa::qt {

// Fills Menu with the sub-items of Item. Clicked runs after a headless item was clicked
// (the window refreshes there). The headless items must outlive the Qt menu's use.
void FillMenu(QMenu& Menu, TMenuItem& Item, const std::vector<QIcon>& Icons,
              const std::function<void()>& Clicked);

// Runs the pop-up menu's OnPopup at (X, Y) of the model, then shows it at the screen
// point Global and waits for a choice.
void ExecPopup(TPopupMenu& Popup, int32_t X, int32_t Y, const QPoint& Global,
               const std::function<void()>& Clicked);

} // namespace zemfa::qt
