// Drag and drop of tree items onto a form designer: the drag object that carries the
// dragged wrappers, the designer's drop target that makes their controls, and the rule
// whether a selection may be dropped at all.
#pragma once

#include "idesim/IdeIntf.h"
#include "vantor/VtrComponentAttr.h"
#include "widgets/DragDrop.h"
#include "widgets/Graphics.h"

#include <vector>

namespace zemfa {

// The dragged wrappers, in the order the tree collected them.
using TVtrDragList = std::vector<TIntf<IVtrCustomComponentAttr>>;

// The wrappers a tree drag carries, as the drag object holds them.
TVtrDragList MakeDragList(const std::vector<TSharedRef<TCustomComponentAttr>>& Items);

// The designer's icon of a non-visual component takes no controls.
inline constexpr const char* SComponentContainer = "TComponentContainer";
// Told when a drop on such an icon is refused: the component's name.
inline constexpr const char* SVtrDropOnComponent =
    "Controls cannot be dropped on %s: it is a non-visual component. Drop them on the form or "
    "on a control.";

// Whether the selection may be dropped: one dataset by its creation mode (and, for
// "Details", its fields or field definitions), one other wrapper unless its mode is
// None, several wrappers always; an empty list never.
bool GetDragAndDropAccepted(const TVtrDragList& List);

// Travels with a drag that starts at the tree.
class TVtrDragDBControl : public TDragControlObject {
public:
    TVtrDragDBControl(TSimControl* AControl, TVtrDragList SelList);

    const TVtrDragList& SelList() const { return FSelList; }
    TPoint CursorPoint() const { return FCursorPoint; }
    bool Accepted() const { return FAccepted; }
    // Why the place the drag is over refuses the drop; empty when it does not say.
    const String& Refusal() const { return FRefusal; }
    void SetRefusal(const String& Value) { FRefusal = Value; }

    // In the native personalities the designer's drop target makes the controls, and a
    // drop it refused for a reason is told why; in the others the wrappers decide, and
    // they refuse (the branch stays inert).
    void Finished(TObject* Target, int32_t X, int32_t Y, bool Accepted) override;
    TCursor GetDragCursor(bool Accepted, int32_t X, int32_t Y) override;

private:
    TVtrDragList FSelList;
    TPoint FCursorPoint;
    bool FAccepted = false;
    String FRefusal;
};

// What a form designer consults for a TVtrDragDBControl.
class TDBControlTarget : public ide::TInterfacedObject, public ide::IDragTarget {
public:
    explicit TDBControlTarget(ide::IDesigner& Designer) : FDesigner(&Designer) {}

    bool DragOver(TObject* Target, TObject* Source, int32_t X, int32_t Y,
                  TDragState State) override;
    // Each wrapper's controls start 5 pixels below the previous wrapper's. What a wrapper
    // raises ends the drop here: it is logged and shown, and never reaches the designer.
    void DragDrop(TObject* Target, TObject* Source, int32_t X, int32_t Y) override;

    ide::IDesigner* Designer() const { return FDesigner; }

private:
    ide::IDesigner* FDesigner;
};

// The package registers the drop target with the environment at start-up and removes
// it at shut-down.
void RegisterVtrDragTarget(ide::IServices& Services);
void UnregisterVtrDragTarget(ide::IServices& Services);

} // namespace zemfa
