/*
 * Default drag behaviour: the cursor follows acceptance alone, and finishing does nothing.
 */
#include "widgets/DragDrop.h"

namespace zemfa {

void TDragObject::Finished(TObject*, int32_t, int32_t, bool) {}

TCursor TDragObject::GetDragCursor(bool Accepted, int32_t, int32_t) {
    return Accepted ? crDrag : crNoDrop;
}

} // namespace zemfa
