// The menus the wrappers fill for the tool window: the component's own verbs (with their
// sub-verbs) and the control choices of a dataset or field, each item with a caption, the
// class it stands for and a tag.
#pragma once

#include "vantor/VtrComponentAttr.h"
#include "widgets/Menus.h"

#include <memory>
#include <vector>

namespace zemfa {

// The control menu's last item, which opens the preferences.
inline constexpr int32_t VtrCtrlIndexCustomize = 2026;
inline constexpr const char* SCustomizeItem = "Customize";
// The environment's refusal to delete a component of an ancestor form.
inline constexpr const char* SCantDeleteAncestor =
    "A component introduced in an ancestor form cannot be deleted";

class TMenuItemList final : public IVtrMenu {
public:
    TMenuItemList() = default;
    TMenuItemList(const TMenuItemList&) = delete;
    TMenuItemList& operator=(const TMenuItemList&) = delete;
    ~TMenuItemList() = default;

    void Clear() override;
    void AddItem(const String& Name, const String& ClassName, int32_t Index) override;
    // ParentIndex is the parent's verb, its tag: a wrapper leaves out some of the
    // component's verbs, so it differs from the parent's position after one. The sub-list
    // is made on first use.
    void AddSubItem(const String& Name, const String& ClassName, int32_t Index,
                    int32_t ParentIndex) override;
    // On an empty list the same as AddItem(Name, ClassName, 0); otherwise the item goes to
    // position Index with tag Index.
    void InsertItem(int32_t Index, const String& Name, const String& ClassName);
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Sub-items are looked up by the parent's verb (tag).
    int32_t SubItemsCount(int32_t VerbId) const;
    String GetItem(int32_t Index) const { return InternalGetCaptions(Index); }
    // An item without sub-items is an assertion failure.
    String GetSubItem(int32_t VerbId, int32_t Index) const;
    // The sub-items of the item at Index, or nullptr.
    const TMenuItemList* SubItems(int32_t Index) const { return At(Index).SubItems.get(); }

    int32_t GetTag(int32_t Index) const { return At(Index).Tag; }
    String InternalGetCaptions(int32_t Index) const { return At(Index).Caption; }
    // The class of that very item: two items may share a caption.
    String InternalGetClassNames(int32_t Index) const { return At(Index).ClassName; }
    // "caption=class", the item as a text entry.
    String Entry(int32_t Index) const;

private:
    struct TItem {
        String Caption;
        String ClassName;
        int32_t Tag = 0;
        std::unique_ptr<TMenuItemList> SubItems;
    };
    const TItem& At(int32_t Index) const;
    // The position of the first item tagged VerbId.
    int32_t IndexOfVerb(int32_t VerbId) const;

    std::vector<TItem> FItems;
};

// The visible items below Items as lines, sub-items indented by two spaces per level,
// a checked item marked "[x] ".
std::vector<String> MenuLines(const TMenuItem& Items);

} // namespace zemfa
