// Drag objects: what travels with a drag from its source control to a drop target, the
// cursor it asks for while moving and the call that ends it. Nothing is drawn; the
// simulated environment drives a drag step by step.
#pragma once

#include "rtl/System.h"

namespace zemfa {

class TSimControl;

using TCursor = int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;

enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };

class TDragObject : public TObject {
public:
    // The drag ended over Target (nullptr: nowhere) at (X, Y); Accepted when it dropped.
    virtual void Finished(TObject* Target, int32_t X, int32_t Y, bool Accepted);
    // The cursor while moving over a place that accepts the drop or not.
    virtual TCursor GetDragCursor(bool Accepted, int32_t X, int32_t Y);
};

// A drag that starts at a control (the control is not owned).
class TDragControlObject : public TDragObject {
public:
    explicit TDragControlObject(TSimControl* AControl) : FControl(AControl) {}
    TSimControl* Control() const { return FControl; }

private:
    TSimControl* FControl;
};

} // namespace zemfa
