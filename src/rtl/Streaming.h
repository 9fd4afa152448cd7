// Class registry and filer of the class-library stand-in: classes found by name, and
// the stored properties of an object written to and read from a list of name/value
// pairs (what a form file holds for one object).
#pragma once

#include "rtl/Component.h"
#include "rtl/Variants.h"

#include <functional>
#include <vector>

namespace zemfa {

ZEMFA_EXCEPTION_CLASS(EClassNotFound, EFilerError);

inline constexpr const char* SClassNotFound = "Class %s not found";
inline constexpr const char* SDuplicateClass = "A class named %s already exists";
inline constexpr const char* SPropertyValueKind = "Property %s does not hold a value of type %s";
inline constexpr const char* SNoPropertyValue = "No property value to read";

// ---- Class registry ----

// Makes a component of a registered class. With an owner the owner frees it; without
// one the caller does (TComponentPtr).
using TComponentFactory = std::function<TComponent*(TComponent* Owner)>;

// The factory of class T, for RegisterClass.
template <class T> TComponentFactory ComponentFactoryOf() {
    return [](TComponent* Owner) {
        TComponentPtr<T> Component(new T(Owner));
        Component->AfterConstruction();
        return static_cast<TComponent*>(Component.release());
    };
}

// Names compare without regard to case. A name registered twice raises EFilerError
// SDuplicateClass: callers that may run twice ask GetClass first.
void RegisterClass(const String& Name, TComponentFactory Factory);
void UnRegisterClass(const String& Name);
// The factory, or an empty one when no class has the name.
TComponentFactory GetClass(const String& Name);
// Raises EClassNotFound SClassNotFound when no class has the name.
TComponentFactory FindClass(const String& Name);

// ---- Filer ----

// One stored property.
struct TFilerProperty {
    String Name;
    Variant Value;
};
using TFilerProperties = std::vector<TFilerProperty>;

class TReader;
class TWriter;
using TReaderProc = std::function<void(TReader& Reader)>;
using TWriterProc = std::function<void(TWriter& Writer)>;

class TFiler : public TObject {
public:
    // Called by DefineProperties for each property: the writer calls WriteData when
    // HasData; the reader calls ReadData when the list holds the property.
    virtual void DefineProperty(const String& Name, const TReaderProc& ReadData,
                                const TWriterProc& WriteData, bool HasData) = 0;
};

// Appends the properties of an object to a list.
class TWriter : public TFiler {
public:
    explicit TWriter(TFilerProperties& Target) : FTarget(Target) {}

    void DefineProperty(const String& Name, const TReaderProc& ReadData,
                        const TWriterProc& WriteData, bool HasData) override;
    // Writes the value of the property being defined.
    void WriteInteger(int32_t Value) { WriteValue(Variant(Value)); }
    void WriteString(const String& Value) { WriteValue(Variant(Value)); }
    void WriteBoolean(bool Value) { WriteValue(Variant(Value)); }
    // Writes every property Instance defines.
    void WriteProperties(TPersistent& Instance) { Instance.DefineProperties(*this); }

private:
    void WriteValue(Variant Value);

    TFilerProperties& FTarget;
    String FPropName;
};

// Reads the properties of an object back from a list.
class TReader : public TFiler {
public:
    explicit TReader(const TFilerProperties& Source) : FSource(Source) {}

    void DefineProperty(const String& Name, const TReaderProc& ReadData,
                        const TWriterProc& WriteData, bool HasData) override;
    // The value of the property being read; a value of another kind raises EReadError.
    int32_t ReadInteger();
    String ReadString();
    bool ReadBoolean();
    // Reads every property Instance defines that the list holds.
    void ReadProperties(TPersistent& Instance) { Instance.DefineProperties(*this); }

private:
    const Variant& CurrentValue(TVarType Expected) const;

    const TFilerProperties& FSource;
    const TFilerProperty* FCurrent = nullptr;
};

} // namespace zemfa
