/*
 * Registers the widget classes first, then puts each data-control class on one of two palette
 * pages, each page with its own package.
 */
#include "vantorqt/QtPalette.h"

#include "widgets/DBCtrls.h"

namespace zemfa::qt {

void AddDataControlPalette(ide::TSimIde& Ide) {
    RegisterWidgetClasses();
    for (const String& ClassName : DataControlClassNames()) {
        if (SameText(ClassName, "TZrDBGrid"))
            Ide.AddPaletteItem("Zemfa Access", ClassName, "dclzrcontrols260.bpl");
        else
            Ide.AddPaletteItem("Data Controls", ClassName, "dclDB260.bpl");
    }
}

} // namespace zemfa::qt
