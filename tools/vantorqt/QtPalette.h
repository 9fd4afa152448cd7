// The component palette of vantor-qt's environment, as an installed development
// environment has it: the options dialog's list of installed controls comes from it.
#pragma once

#include "idesim/SimIde.h"

namespace zemfa::qt {

// Puts every data-aware control class the widgets offer on the palette: the product's
// grid in the product's package, the others on "Data Controls" in the environment's.
void AddDataControlPalette(ide::TSimIde& Ide);

} // namespace zemfa::qt
