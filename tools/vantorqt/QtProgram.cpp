/*
 * Reads command-line pairs into strings, sets Qt's platform through the environment and saves a
 * widget's picture.
 */
#include "vantorqt/QtProgram.h"

#include <QPixmap>

#include <cstdlib>

namespace zemfa::qt {

bool ParseValueOptions(int argc, char** argv,
                       const std::vector<std::pair<const char*, String*>>& Options) {
    for (int I = 1; I < argc; ++I) {
        const String Arg = argv[I];
        String* Target = nullptr;
        for (const auto& [Name, Value] : Options)
            if (Arg == Name) Target = Value;
        // An option in last place has no value and fails. Pairs before the failure are already
        // stored.
        if (Target == nullptr || I + 1 >= argc) return false;
        *Target = argv[++I];
    }
    return true;
}

void DrawOffscreenWithoutDisplay() {
    if (std::getenv("QT_QPA_PLATFORM") != nullptr) return;
    // One of the two variables is enough to leave the platform to Qt.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

bool SavePicture(QWidget& Widget, const String& FileName) {
    return Widget.grab().save(QString::fromStdString(FileName), "PNG");
}

} // namespace zemfa::qt
