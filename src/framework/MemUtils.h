// Object handles of the framework: opaque values handed to the client library as the
// argument of its callbacks, through which a callback finds its object again.
#pragma once

#include "rtl/System.h"

namespace zemfa {

// Never null. A handle is never reused: one that was freed finds nothing, so a
// callback that arrives late cannot reach an object that is gone.
using TGCHandle = void*;

TGCHandle AllocGCHandle(TObject* Target);
// The object of a live handle; null for a freed or unknown handle.
TObject* GetGCHandleTarget(TGCHandle Handle);
// Nothing happens for a freed or unknown handle.
void FreeGCHandle(TGCHandle Handle);

} // namespace zemfa
