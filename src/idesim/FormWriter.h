// Writes a designed form or data module back as the tree of its form file, so that the
// environment saves what the designer holds and a fresh load gives it back.
#pragma once

#include "rtl/FormFiles.h"

#include <functional>
#include <optional>

namespace zemfa::ide {

class TDesignRoot;

// The form a form or frame class makes of its file: an inherited form's file over its
// ancestor's (MergeInherited); nothing when the project has none of that class.
using TFormSource = std::function<std::optional<TFormObject>(const String& FormClass)>;

// The form file of Root: the root's properties and its components, each nested in the
// one that holds it (fields in their dataset, controls in their parent control, a
// frame's components in the frame). Components of the ancestor form and a frame's own
// components are "inherited" objects holding only what differs from what Ancestors gives
// for the form's ancestor and the frame's class; one without a difference is left out.
// Frames are "inline" objects.
TFormObject FormObjectOf(const TDesignRoot& Root, const TFormSource& Ancestors = {});

// Ancestor's objects with what Derived, an inherited form's file, changes and adds.
TFormObject MergeInherited(TFormObject Ancestor, const TFormObject& Derived);

} // namespace zemfa::ide
