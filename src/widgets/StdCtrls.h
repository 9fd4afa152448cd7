// Headless check boxes, page controls and notebooks: the state a dialog reads and the
// events a click gives, nothing drawn.
#pragma once

#include "widgets/Controls.h"

#include <vector>

namespace zemfa {

class TCheckBox : public TSimControl {
public:
    explicit TCheckBox(TComponent* AOwner);

    const String& Caption() const { return FCaption; }
    void SetCaption(const String& Value) { FCaption = Value; }
    bool Checked() const { return FChecked; }
    // A change runs OnClick, as the platform's check box does when code sets it.
    void SetChecked(bool Value);
    // What a user's click does: toggles the box.
    void Click() { SetChecked(!FChecked); }

    TNotifyEvent OnClick;

private:
    String FCaption;
    bool FChecked = false;
};

// Pages by name and caption; code that sets the active page runs no event, a user's
// choice of a tab (SelectPage) runs OnChange.
class TPageControl : public TSimControl {
public:
    explicit TPageControl(TComponent* AOwner);

    int32_t AddPage(const String& Name, const String& Caption);
    int32_t PageCount() const { return static_cast<int32_t>(FPages.size()); }
    const String& PageName(int32_t Index) const;
    const String& PageCaption(int32_t Index) const;
    // -1 when there is no page.
    int32_t ActivePageIndex() const { return FActivePage; }
    // Raises EListError outside the pages.
    void SetActivePageIndex(int32_t Index);
    const String& ActivePageName() const { return PageName(FActivePage); }
    const String& ActivePageCaption() const { return PageCaption(FActivePage); }
    void SelectPage(int32_t Index);

    TNotifyEvent OnChange;

private:
    struct TPage {
        String Name;
        String Caption;
    };
    std::vector<TPage> FPages;
    int32_t FActivePage = -1;
};

// Pages by name, one shown at a time; an unknown name leaves the shown page.
class TNotebook : public TSimControl {
public:
    explicit TNotebook(TComponent* AOwner) : TSimControl(AOwner) {}

    void AddPage(const String& Name) { FPages.push_back(Name); }
    const std::vector<String>& Pages() const { return FPages; }
    const String& ActivePage() const { return FActivePage; }
    void SetActivePage(const String& Name);

private:
    std::vector<String> FPages;
    String FActivePage;
};

} // namespace zemfa
