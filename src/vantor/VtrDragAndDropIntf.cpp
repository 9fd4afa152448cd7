/*
 * Carries tree wrappers onto a form and has them create their controls, by a route that depends on
 * the active project's personality. In Pascal and C++ projects the drag object follows its base
 * class, and TDBControlTarget judges the place and creates the controls. In other projects
 * GetDragCursor judges and Finished creates. The two classes share the drag object's state:
 * DragOver leaves a refusal text that Finished shows, and Finished relies on the verdict of the
 * last GetDragCursor call.
 */
#include "vantor/VtrDragAndDropIntf.h"

#include "idesim/SimIde.h"
#include "rtl/SysUtils.h"
#include "vantor/VtrDataSetAttr.h"
#include "widgets/DBCtrls.h"
#include "winsim/MessageBox.h"

namespace zemfa {

namespace {

// Without services or an active project the comparison runs on an empty text, so no null project
// is asked for its personality.
bool IsNativePersonality() {
    ide::IServices* Services = ide::IdeServices();
    auto Project = Services != nullptr ? Services->ModuleServices()->GetActiveProject()
                                       : ide::TIntf<ide::IProject>();
    const String Personality = Project ? Project->GetPersonality() : String();
    return SameText(Personality, ide::SPersonalityPascal) ||
           SameText(Personality, ide::SPersonalityCpp);
}

// The names IntfCreateControl finds the drop's target by: a control grid's panel stands
// for its grid.
void DropNames(TObject* Target, String& TargetName, String& FormName) {
    auto* Component = dynamic_cast<TComponent*>(Target);
    if (auto* Panel = dynamic_cast<TDBCtrlPanel*>(Target); Panel != nullptr && Panel->Grid())
        Component = Panel->Grid();
    // A target that is no component leaves both names as the caller passed them.
    if (Component == nullptr) return;
    TargetName = ide::ComponentPath(Component);
    // The bare component name stands in only when there is no path.
    if (TargetName.empty()) TargetName = ide::ComponentName(Component);
    FormName = ide::ComponentName(ide::DesignRootOf(Component));
}

void ReportDropFailure(const String& Message) {
    TVtrUtils::AddLogMessage("TDBControlTarget.DragDrop - failed!");
    TVtrUtils::AddLogMessage("Exception.Message is '" + Message + "'");
    MessageBox(Message, "Error", MB_OK | MB_ICONERROR);
}

} // namespace

TVtrDragList MakeDragList(const std::vector<TSharedRef<TCustomComponentAttr>>& Items) {
    TVtrDragList List;
    for (const auto& Item : Items)
        List.emplace_back(Item.Get());
    return List;
}

bool GetDragAndDropAccepted(const TVtrDragList& List) {
    // Only a single wrapper is examined: an empty list gives false, and a list of three gives true
    // without a look at its members.
    if (List.size() != 1) return !List.empty();
    IVtrCustomComponentAttr& Attr = *List.front();
    const TCtrlCreationMode Mode = Attr.IntfGetCtrlCreationMode();
    auto* DataSet = dynamic_cast<IVtrDataSetAttr*>(&Attr);
    if (DataSet == nullptr) return Mode != ccmNone;
    // A dataset wrapper must pass this test before its creation mode counts.
    if (!TVtrUtils::IsDataSetDescendant(&Attr)) return false;
    // Either source is enough for details: no fields but four field definitions is accepted, none
    // of both is refused.
    if (Mode == ccmDetails)
        return DataSet->IntfGetFieldCount() > 0 || DataSet->IntfGetFieldDefCount() > 0;
    return Mode != ccmNone;
}

// ---- TVtrDragDBControl ----

TVtrDragDBControl::TVtrDragDBControl(TSimControl* AControl, TVtrDragList SelList)
    : TDragControlObject(AControl), FSelList(std::move(SelList)) {}

TCursor TVtrDragDBControl::GetDragCursor(bool Accepted, int32_t X, int32_t Y) {
    // Reset before the personality test, so in a native project the verdict stays false and
    // Finished takes its base class branch.
    FAccepted = false;
    if (IsNativePersonality()) return TDragControlObject::GetDragCursor(Accepted, X, Y);
    FCursorPoint = {X, Y};
    // No window system here: no window stands under the point.
    const intptr_t Window = 0;
    if (FSelList.size() < 2) {
        // The emptiness test comes first because front() on an empty vector is undefined. A single
        // wrapper needs both its own consent and the general rule.
        FAccepted = !FSelList.empty() && FSelList.front()->IntfDotNetAcceptedDragAndDrop(Window) &&
                    GetDragAndDropAccepted(FSelList);
    } else {
        // Several wrappers must all agree; the first refusal ends the loop and leaves FAccepted
        // false.
        FAccepted = true;
        for (const auto& Attr : FSelList)
            if (!(FAccepted = Attr->IntfDotNetAcceptedDragAndDrop(Window))) break;
    }
    return FAccepted ? crDrag : TDragControlObject::GetDragCursor(Accepted, X, Y);
}

void TVtrDragDBControl::Finished(TObject* Target, int32_t X, int32_t Y, bool Accepted) {
    if (IsNativePersonality() || !FAccepted) {
        TDragControlObject::Finished(Target, X, Y, Accepted);
        if (!Accepted && !FRefusal.empty())
            MessageBox(FRefusal, "Information", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Each wrapper returns the height from which the next one continues. With the cursor at 100
    // the first starts at 105; if it returns 140, the second starts at 145.
    int32_t Top = FCursorPoint.Y;
    for (const auto& Attr : FSelList)
        Top = Attr->IntfDotNetCreateControl(0, FCursorPoint.X, Top + 5, true);
}

// ---- TDBControlTarget ----

bool TDBControlTarget::DragOver(TObject* Target, TObject* Source, int32_t, int32_t, TDragState) {
    auto* Drag = dynamic_cast<TVtrDragDBControl*>(Source);
    if (Drag == nullptr) return false;
    // Cleared on each call, so the reason given over one icon does not survive when the drag moves
    // on to another place.
    Drag->SetRefusal(String());
    if (!GetDragAndDropAccepted(Drag->SelList())) return false;
    if (Target == nullptr || !SameText(Target->ClassName(), SComponentContainer)) return true;
    // The class is matched by name above, so this cast may still fail; the message then carries an
    // empty component name.
    auto* Icon = dynamic_cast<ide::TComponentContainer*>(Target);
    Drag->SetRefusal(Format(SVtrDropOnComponent,
                            {Icon != nullptr ? ide::ComponentName(Icon->Item()) : String()}));
    return false;
}

void TDBControlTarget::DragDrop(TObject* Target, TObject* Source, int32_t X, int32_t Y) {
    auto* Drag = dynamic_cast<TVtrDragDBControl*>(Source);
    if (Drag == nullptr) return;
    String TargetName;
    String FormName;
    DropNames(Target, TargetName, FormName);
    // The wrappers stay alive while they create, whatever the tree does meanwhile.
    const TVtrDragList List = Drag->SelList();
    try {
        for (const auto& Attr : List)
            Y = Attr->IntfCreateControl(TargetName, FormName, X, Y + 5, true);
    } catch (const Exception& E) {
        ReportDropFailure(E.Message());
    } catch (const std::exception& E) {
        ReportDropFailure(E.what());
    } catch (...) {
        // Nothing may reach the designer's drop: it is the environment's own code.
        ReportDropFailure("unknown exception");
    }
}

void RegisterVtrDragTarget(ide::IServices& Services) {
    // The drag object's class name is the key; the unregistering call must pass the same text.
    Services.RegisterDragTarget("TVtrDragDBControl", [](ide::IDesigner& Designer) {
        return ide::TIntf<ide::IDragTarget>(new TDBControlTarget(Designer));
    });
}

void UnregisterVtrDragTarget(ide::IServices& Services) {
    Services.UnregisterDragTarget("TVtrDragDBControl");
}

} // namespace zemfa
