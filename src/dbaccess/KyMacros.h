// Macros of the framework's SQL component: "&Name" in the SQL text stands for the
// macro's value, so a part of a statement (a table name, a condition) can change
// without rewriting the text.
#pragma once

#include "rtl/Assertions.h"
#include "rtl/Collection.h"
#include "rtl/SysUtils.h"

namespace zemfa {

class TMacro : public TCollectionItem {
public:
    const String& Name() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    const String& Value() const { return FValue; }
    void SetValue(const String& Value);
    // An inactive macro stands for nothing.
    bool Active() const { return FActive; }
    void SetActive(bool Value);

protected:
    void AssignTo(TPersistent& Dest) const override;

private:
    String FName;
    String FValue;
    bool FActive = true;
};

class TMacros : public TCollection {
public:
    TMacros() : TCollection([] { return std::make_unique<TMacro>(); }) {}

    TMacro* Items(int32_t Index) const { return static_cast<TMacro*>(TCollection::Items(Index)); }
    // Names match without regard to letter case; null when absent.
    TMacro* FindMacro(const String& Name) const;
    // Raises EDatabaseError when absent.
    TMacro* MacroByName(const String& Name) const;
    // The macros Text names, in text order; values of names that stay are kept.
    void Scan(const String& Text);
    // Text with every "&Name" of a macro of this list replaced by its value; other
    // ampersands (in strings, quoted names and comments too) stay as they are.
    String Expand(const String& Text) const;
    // Called on any change of a value or of Active.
    std::function<void()> OnChange;
    void MacroChanged() const {
        if (OnChange) OnChange();
    }
};

} // namespace zemfa
