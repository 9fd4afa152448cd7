// Writes a designed form or data module back as the tree of its form file, so that the
// environment saves what the designer holds and a fresh load gives it back.
#pragma once

#include "rtl/FormFiles.h"

namespace zemfa::ide {

class TDesignRoot;

// The form file of Root: the root's properties and its components, each nested in the
// one that holds it (fields in their dataset, controls in their parent control, a
// frame's components in the frame). Components of the ancestor form and a frame's own
// components are "inherited" objects, frames "inline" ones.
TFormObject FormObjectOf(const TDesignRoot& Root);

} // namespace zemfa::ide
