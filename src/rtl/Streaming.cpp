/*
 * Keeps a process-wide table of component factories by class name, and passes an object's
 * properties to and from a name/value list. An object describes its properties once through
 * DefineProperty; the writer then calls the write procedures and the reader the read procedures.
 * Each filer remembers the property in progress, and values can be moved only while one is set.
 */
#include "rtl/Streaming.h"

#include <map>
#include <mutex>

namespace zemfa {

// ---- Class registry ----

namespace {

struct TClassRegistry {
    std::mutex Lock;
    // Keyed by the upper-case name.
    std::map<String, TComponentFactory> Classes;
};

// Built on the first call, so classes can be registered from static initializers in whatever order
// these run.
TClassRegistry& Registry() {
    static TClassRegistry Instance;
    return Instance;
}

} // namespace

void RegisterClass(const String& Name, TComponentFactory Factory) {
    if (!Factory) throw EArgumentException("RegisterClass needs a factory");
    TClassRegistry& R = Registry();
    std::lock_guard Guard(R.Lock);
    // emplace leaves an existing entry alone, so after the error the first factory remains
    // registered.
    if (!R.Classes.emplace(UpperCase(Name), std::move(Factory)).second)
        throw EFilerError(Format(SDuplicateClass, {Name}));
}

void UnRegisterClass(const String& Name) {
    TClassRegistry& R = Registry();
    std::lock_guard Guard(R.Lock);
    R.Classes.erase(UpperCase(Name));
}

TComponentFactory GetClass(const String& Name) {
    TClassRegistry& R = Registry();
    std::lock_guard Guard(R.Lock);
    auto It = R.Classes.find(UpperCase(Name));
    // The factory is returned as a copy and runs after the lock is released, so it may use the
    // registry itself; the mutex is not recursive.
    return It == R.Classes.end() ? TComponentFactory() : It->second;
}

TComponentFactory FindClass(const String& Name) {
    TComponentFactory Factory = GetClass(Name);
    if (!Factory) throw EClassNotFound(Format(SClassNotFound, {Name}));
    return Factory;
}

// ---- TWriter ----

void TWriter::DefineProperty(const String& Name, const TReaderProc& /*ReadData*/,
                             const TWriterProc& WriteData, bool HasData) {
    if (!HasData || !WriteData) return;
    FPropName = Name;
    WriteData(*this);
    FPropName.clear();
}

void TWriter::WriteValue(Variant Value) {
    if (FPropName.empty()) throw EWriteError("A value is written outside a property");
    FTarget.push_back({FPropName, std::move(Value)});
}

// ---- TReader ----

void TReader::DefineProperty(const String& Name, const TReaderProc& ReadData,
                             const TWriterProc& /*WriteData*/, bool /*HasData*/) {
    if (!ReadData) return;
    // The first entry of that name wins, in any case of letters; without one ReadData is not
    // called and the object keeps what it has.
    for (const TFilerProperty& Property : FSource) {
        if (!SameText(Property.Name, Name)) continue;
        FCurrent = &Property;
        try {
            ReadData(*this);
        } catch (...) {
            // Cleared on errors too, so a later read outside a property raises SNoPropertyValue
            // instead of using an old entry.
            FCurrent = nullptr;
            throw;
        }
        FCurrent = nullptr;
        return;
    }
}

const Variant& TReader::CurrentValue(TVarType Expected) const {
    if (FCurrent == nullptr) throw EReadError(SNoPropertyValue);
    // Kinds must match exactly, with no conversion: ReadInteger refuses a stored string "5".
    if (VarType(FCurrent->Value) != Expected)
        throw EReadError(Format(SPropertyValueKind, {FCurrent->Name, VarTypeAsText(Expected)}));
    return FCurrent->Value;
}

int32_t TReader::ReadInteger() {
    return CurrentValue(varInteger).AsInteger();
}

String TReader::ReadString() {
    return CurrentValue(varUString).AsString();
}

bool TReader::ReadBoolean() {
    return CurrentValue(varBoolean).AsBoolean();
}

} // namespace zemfa
