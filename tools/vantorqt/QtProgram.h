// What the Qt programs share before and after their window: the command line of
// "--name value" options, the platform of a run without a screen, and the window's
// picture.
#pragma once

#include "rtl/System.h"

#include <QWidget>

#include <utility>
#include <vector>

namespace zemfa::qt {

// Each argument is one of the named options followed by its value, which goes to the
// option's string; false on anything else.
bool ParseValueOptions(int argc, char** argv,
                       const std::vector<std::pair<const char*, String*>>& Options);
// Without a display Qt draws offscreen, unless QT_QPA_PLATFORM chooses otherwise. Call
// before the application is made.
void DrawOffscreenWithoutDisplay();
// The widget as drawn, written as PNG; false when the file cannot be written.
bool SavePicture(QWidget& Widget, const String& FileName);

} // namespace zemfa::qt
