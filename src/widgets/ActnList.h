// Actions and action lists: shared caption, hint, image, tag and state for the menu
// items and buttons that show them, with execute and update handlers.
#pragma once

#include "rtl/Classes.h"
#include "rtl/Component.h"
#include "widgets/ImgList.h"

#include <functional>

namespace zemfa {

class TActionList;
class TBasicAction;

// Handled: set by a list's handler to stop the action's own.
using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

class TBasicAction : public TComponent {
public:
    explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
    // Runs OnExecute (after the list's OnExecute, which may handle it); True when a
    // handler ran. A disabled action executes nothing.
    virtual bool Execute() = 0;
    // Runs OnUpdate (after the list's); True when a handler ran.
    virtual bool Update() = 0;
};

class TAction : public TBasicAction {
public:
    explicit TAction(TComponent* AOwner);
    void BeforeDestruction() override;

    const String& Caption() const { return FCaption; }
    void SetCaption(const String& Value);
    const String& Hint() const { return FHint; }
    void SetHint(const String& Value);
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t Value);
    const String& Category() const { return FCategory; }
    void SetCategory(const String& Value) { FCategory = Value; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    // Checking an action of a group > 0 unchecks the others of the group in its list.
    int32_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t Value) { FGroupIndex = Value; }
    // Tag is TComponent's; SetTag tells the clients too.
    void SetActionTag(intptr_t Value);

    TActionList* ActionList() const { return FActionList; }
    // Moves the action into List (nullptr: out of any list).
    void SetActionList(TActionList* List);
    int32_t Index() const;

    bool Execute() override;
    bool Update() override;

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

    // Clients (menu items) hear every property change.
    using TChangeLink = std::function<void(TAction& Action)>;
    // Returns a key for RemoveChangeLink.
    int32_t AddChangeLink(TChangeLink Link);
    void RemoveChangeLink(int32_t Key);
    int32_t ChangeCount() const { return FChangeCount; }

private:
    void Change();

    String FCaption;
    String FHint;
    int32_t FImageIndex = -1;
    String FCategory;
    bool FChecked = false;
    bool FEnabled = true;
    bool FVisible = true;
    int32_t FGroupIndex = 0;
    TActionList* FActionList = nullptr;
    int32_t FChangeCount = 0;
    int32_t FNextLinkKey = 1;
    std::vector<std::pair<int32_t, TChangeLink>> FLinks;
};

class TActionList : public TComponent {
public:
    explicit TActionList(TComponent* AOwner);
    void BeforeDestruction() override;

    int32_t ActionCount() const { return static_cast<int32_t>(FActions.size()); }
    TAction* Actions(int32_t Index) const;
    // A new action owned by the list's owner (or by the list without one).
    TAction* NewAction(const String& Name, const String& Caption);
    TAction* FindAction(std::string_view Name) const;

    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* Value);

    // Calls Update on every visible action (OnUpdate of the list first).
    void UpdateActions();

    TActionEvent OnExecute;
    TActionEvent OnUpdate;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TAction;
    std::vector<TAction*> FActions;
    TImageList* FImages = nullptr;
};

} // namespace zemfa
