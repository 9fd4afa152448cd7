// The menus the wrappers fill for the tool window: the component's own verbs (with their
// sub-verbs) and the control choices of a dataset or field, each item with a caption, the
// class it stands for and a tag.
#pragma once

#include "vantor/VtrComponentAttr.h"

#include <memory>
#include <vector>

namespace zemfa {

class TMenuItemList final : public IVtrMenu {
public:
    TMenuItemList() = default;
    TMenuItemList(const TMenuItemList&) = delete;
    TMenuItemList& operator=(const TMenuItemList&) = delete;
    ~TMenuItemList() = default;

    void Clear() override;
    void AddItem(const String& Name, const String& ClassName, int32_t Index) override;
    // The sub-list of item ParentIndex is made on first use.
    void AddSubItem(const String& Name, const String& ClassName, int32_t Index,
                    int32_t ParentIndex) override;
    // On an empty list the same as AddItem(Name, ClassName, 0); otherwise the item goes to
    // position Index with tag Index.
    void InsertItem(int32_t Index, const String& Name, const String& ClassName);
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    int32_t SubItemsCount(int32_t VerbId) const;
    String GetItem(int32_t Index) const { return InternalGetCaptions(Index); }
    // An item without sub-items is an assertion failure.
    String GetSubItem(int32_t VerbId, int32_t Index) const;
    const TMenuItemList* SubItems(int32_t VerbId) const { return At(VerbId).SubItems.get(); }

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

    std::vector<TItem> FItems;
};

} // namespace zemfa
