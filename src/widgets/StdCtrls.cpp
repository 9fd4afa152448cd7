/*
 * Holds the state of a check box, a page control and a notebook, raising events after the new
 * state is stored.
 */
#include "widgets/StdCtrls.h"

#include "rtl/SysUtils.h"

namespace zemfa {

TCheckBox::TCheckBox(TComponent* AOwner) : TSimControl(AOwner) {
    SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetChecked(bool Value) {
    // An unchanged value raises no OnClick, so a handler that sets the same value again does not
    // recurse.
    if (FChecked == Value) return;
    FChecked = Value;
    if (OnClick) OnClick(this);
}

TPageControl::TPageControl(TComponent* AOwner) : TSimControl(AOwner) {
    SetBounds(0, 0, 289, 193);
}

int32_t TPageControl::AddPage(const String& Name, const String& Caption) {
    FPages.push_back(TPage{Name, Caption});
    // The first page becomes active by itself, without OnChange.
    if (FActivePage < 0) FActivePage = 0;
    return PageCount() - 1;
}

const String& TPageControl::PageName(int32_t Index) const {
    if (Index < 0 || Index >= PageCount()) throw EListError(Format(SListIndexError, {Index}));
    return FPages[static_cast<size_t>(Index)].Name;
}

const String& TPageControl::PageCaption(int32_t Index) const {
    if (Index < 0 || Index >= PageCount()) throw EListError(Format(SListIndexError, {Index}));
    return FPages[static_cast<size_t>(Index)].Caption;
}

void TPageControl::SetActivePageIndex(int32_t Index) {
    // Called for its range check; a bad index throws before FActivePage changes.
    PageName(Index);
    FActivePage = Index;
}

void TPageControl::SelectPage(int32_t Index) {
    SetActivePageIndex(Index);
    if (OnChange) OnChange(this);
}

void TNotebook::SetActivePage(const String& Name) {
    for (const String& Page : FPages)
        if (SameText(Page, Name)) {
            // Takes the spelling of the list, not the caller's; an unknown name leaves the active
            // page as it was.
            FActivePage = Page;
            return;
        }
}

} // namespace zemfa
