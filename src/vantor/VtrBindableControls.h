// The controls that may be created for a dataset or a field group: caption and class
// name per control, in order, with a default. Items are shared by counted reference.
#pragma once

#include "framework/SharedRef.h"
#include "rtl/System.h"

#include <vector>

namespace zemfa {

// The two pseudo-controls: no control, and one control per field of the dataset.
inline constexpr const char* SCtrlNone = "None";
inline constexpr const char* SCtrlDetails = "Details";

class TBindableControlInfo : public TSharedObject {
public:
    TBindableControlInfo(const String& ClassName, const String& Caption)
        : FCaption(Caption), FClassName(ClassName) {}
    const String& GetClassName() const { return FClassName; }
    const String& GetCaption() const { return FCaption; }
    void SetClassName(const String& Value) { FClassName = Value; }
    void SetCaption(const String& Value) { FCaption = Value; }
    void Assign(const TBindableControlInfo& Source);

private:
    String FCaption;
    String FClassName;
};
using TBindableControlInfoRef = TSharedRef<TBindableControlInfo>;
TBindableControlInfoRef NewControlInfo(const String& ClassName, const String& Caption);

class TBindableControlInfoList : public TSharedObject {
public:
    TBindableControlInfoList() = default;

    TBindableControlInfoRef GetItem(int32_t Index) const;
    // The default; when none is set the first item, which then stays the default.
    // Empty for an empty list.
    TBindableControlInfoRef GetDefaultItem();
    // The default without adopting the first item.
    const TBindableControlInfoRef& DefaultItem() const { return FDefaultItem; }
    // Unless the class name is "None", "Details" or empty, the first item of that class
    // name moves to position 0 and becomes the default itself.
    void SetDefaultItem(TBindableControlInfoRef Item);
    // First item with exactly the same class name; -1.
    int32_t IndexOf(const TBindableControlInfo& Item) const;
    // First item with that class name, ignoring case; -1.
    int32_t IndexOf(const String& ClassName) const;
    int32_t GetCount() const { return int32_t(FItems.size()); }
    // Before "Details", else before "None", else at the end; returns the position.
    int32_t Add(TBindableControlInfoRef Item);
    // Clears the default when it has that class name, then deletes the first such item.
    void Delete(const String& ClassName);
    void Delete(int32_t Index);
    void Clear();
    TBindableControlInfoRef ItemByClassName(const String& ClassName) const;
    // The same item objects and the same default as Source.
    void Assign(const TBindableControlInfoList& Source);
    // The item at Index copies Value's caption and class name.
    void PutItems(int32_t Index, const TBindableControlInfo& Value);

    const String& GroupName() const { return FGroupName; }
    void SetGroupName(const String& Value) { FGroupName = Value; }

private:
    void CheckIndex(int32_t Index) const;

    std::vector<TBindableControlInfoRef> FItems;
    TBindableControlInfoRef FDefaultItem;
    String FGroupName;
};
using TBindableControlInfoListRef = TSharedRef<TBindableControlInfoList>;

// True for "None" and "Details", any case.
bool IsPseudoControl(const String& ClassName);

} // namespace zemfa
