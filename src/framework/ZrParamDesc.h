// Parameter descriptor of the data-access framework: name, direction, data type, size,
// scale and precision of one statement parameter, with its value or, for batch
// execution, one value per row.
#pragma once

#include "framework/LargeBlockCache.h"
#include "framework/MemData.h"
#include "framework/ParamItems.h"
#include "rtl/Variants.h"

#include <atomic>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace zemfa {

class TZrCommand;
class TZrConnection;

// Parameter directions of the framework.
enum TParamDirection : uint8_t {
    pdUnknown = 0,
    pdInput = 1,
    pdOutput = 2,
    pdInputOutput = 3,
    pdResult = 4
};

// The longest text a parameter of size 0 is taken to hold.
inline constexpr int32_t DefaultMaxStringSize = 8192;

class TParamDesc : public TObject {
public:
    TParamDesc();
    ~TParamDesc() override;
    TParamDesc(const TParamDesc&) = delete;
    TParamDesc& operator=(const TParamDesc&) = delete;

    const String& GetName() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    uint16_t GetDataType() const { return FDataType; }
    virtual void SetDataType(uint16_t Value) { Describe(FDataType, Value); }
    uint16_t GetSubDataType() const { return FSubDataType; }
    virtual void SetSubDataType(uint16_t Value) { Describe(FSubDataType, Value); }
    TParamDirection GetParamType() const { return FParamType; }
    virtual void SetParamType(TParamDirection Value) { Describe(FParamType, Value); }
    int32_t GetSize() const { return FSize; }
    virtual void SetSize(int32_t Value) { Describe(FSize, Value); }
    int32_t GetScale() const { return FScale; }
    void SetScale(int32_t Value) { Describe(FScale, Value); }
    int32_t GetPrecision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; }
    // Input or unknown direction.
    bool IsInputLike() const { return FParamType <= pdInput; }

    // Values per parameter: 1 normally, one per row for batch execution. Changing it
    // keeps the leading items.
    int32_t GetArraySize() const { return FArraySize; }
    void SetArraySize(int32_t Value);

    // Whether a value was given; unbound input parameters are left out when binding.
    bool GetIsBound() const { return FIsBound; }
    void SetIsBound(bool Value) {
        if (!Value) DescriptionChanged();
        FIsBound = Value;
    }

    // The value (item 0). Setting it binds the parameter; a variant array given to a
    // parameter of array size 2 or more fills its items.
    const Variant& GetValue() const { return FValue; }
    virtual void SetValue(const Variant& Value);
    bool GetNull() const { return GetItemNull(0); }
    void SetNull(bool Value) { SetItemNull(0, Value); }

    // Items; an index outside 0 .. array size - 1 raises EListError. An item is null when
    // its variant is Null, or Empty without a value object. Items past the first keep
    // their values in the form of their kind (TParamItems) and read back as given.
    virtual bool GetItemNull(int32_t Index) const;
    virtual void SetItemNull(int32_t Index, bool Value);
    Variant GetItemValue(int32_t Index) const {
        const size_t I = CheckIndex(Index);
        return I == 0 ? FValue : FRest.Get(I - 1);
    }
    // The item's value: the first item itself, any other read into Holder.
    const Variant& GetItemValue(int32_t Index, Variant& Holder) const {
        const size_t I = CheckIndex(Index);
        if (I == 0) return FValue;
        Holder = FRest.Get(I - 1);
        return Holder;
    }
    // The VarType of the item's value, without reading it.
    TVarType GetItemType(int32_t Index) const {
        const size_t I = CheckIndex(Index);
        return I == 0 ? FValue.VarType() : FRest.Type(I - 1);
    }
    // The bytes of a varString or varUString item, valid until an item changes; false
    // for other kinds.
    bool GetItemText(int32_t Index, std::string_view& Bytes) const;
    // Inline: arrays of a batch are filled item by item.
    void SetItemValue(int32_t Index, const Variant& Value) {
        const size_t I = CheckIndex(Index);
        if (I == 0)
            FValue = Value;
        else
            FRest.Set(I - 1, Value);
        FIsBound = true;
    }
    // The first item takes the value over: its text keeps its memory.
    void SetItemValue(int32_t Index, Variant&& Value) {
        const size_t I = CheckIndex(Index);
        if (I == 0)
            FValue = std::move(Value);
        else
            FRest.Set(I - 1, Value);
        FIsBound = true;
    }
    // Where the values of the items past the first live: a batch's large arrays reuse
    // memory that an earlier one left.
    const void* GetItemsMemory() const { return FRest.CellsMemory(); }
    // The shared value object of an item (blob, array, time-zone value), or none. The
    // descriptor holds one reference to each object it keeps.
    TSharedObject* GetItemObject(int32_t Index) const;
    void SetItemObject(int32_t Index, TSharedObject* Value);

    // Drops the values and objects, keeping the description.
    virtual void FreeBuffer();
    virtual void Clear();
    virtual bool IsObjectValue() const { return FDataType == dtObject; }
    virtual int32_t GetMaxStringSize(TZrConnection* Connection) const;

    TZrCommand* GetCommand() const { return FCommand; }
    void SetCommand(TZrCommand* Value) { FCommand = Value; }

    // Unique among all descriptors and taken anew by every change of the description
    // (type, size, scale, direction, unbinding): a command that bound the parameter
    // keeps its binding while the stamp stays, and need not compare the fields.
    uint64_t GetDescriptionStamp() const { return FDescriptionStamp; }
    // The newest stamp any descriptor took: while it stays the same, no description
    // changed anywhere and no descriptor joined a list.
    static uint64_t NewestDescriptionStamp() {
        return LastDescriptionStamp.load(std::memory_order_relaxed);
    }

protected:
    size_t CheckIndex(int32_t Index) const {
        if (Index < 0 || static_cast<size_t>(Index) > FRest.Count()) RaiseIndexError(Index);
        return static_cast<size_t>(Index);
    }
    [[noreturn]] static void RaiseIndexError(int32_t Index);
    void DescriptionChanged() { FDescriptionStamp = NewDescriptionStamp(); }
    // A setting given again unchanged keeps the stamp: a command that describes every
    // parameter before each execution keeps its binding.
    template <typename T> void Describe(T& Setting, T Value) {
        if (Setting == Value) return;
        Setting = Value;
        DescriptionChanged();
    }
    // One item per element of a variant array, as many as there are items (kept apart
    // from SetValue, which runs once per value).
    void SetItemsFromArray(const Variant& Value);
    static uint64_t NewDescriptionStamp() {
        return LastDescriptionStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    static inline std::atomic<uint64_t> LastDescriptionStamp{0};

    String FName;
    uint16_t FDataType = dtUnknown;
    uint16_t FSubDataType = dtUnknown;
    TParamDirection FParamType = pdUnknown;
    int32_t FSize = 0;
    int32_t FScale = 0;
    int32_t FPrecision = 0;
    int32_t FArraySize = 1;
    bool FIsBound = false;
    // Beside the first item: a repeated execution reads both, parameter by parameter.
    uint64_t FDescriptionStamp = NewDescriptionStamp();
    // The first item, and the others of a batch.
    Variant FValue;
    TParamItems FRest;
    std::vector<TSharedObject*> FObjects;
    TZrCommand* FCommand = nullptr;

    // A descriptor that joins a list takes a new stamp.
    friend class TParamDescs;
};

using TParamDescFactory = std::unique_ptr<TParamDesc> (*)();

// The parameter list of a command; owns its descriptors.
class TParamDescs {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TParamDesc* Items(int32_t Index) const {
        if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
        return FItems[static_cast<size_t>(Index)].get();
    }
    TParamDesc* operator[](int32_t Index) const { return Items(Index); }
    TParamDesc* Add(std::unique_ptr<TParamDesc> Param);
    void Delete(int32_t Index);
    void Clear() { FItems.clear(); }
    // The first descriptor of that name (case-insensitive), or none.
    TParamDesc* FindParam(const String& Name) const;
    int32_t IndexOf(const TParamDesc* Param) const;

private:
    [[noreturn]] static void RaiseIndexError(int32_t Index);

    std::vector<std::unique_ptr<TParamDesc>> FItems;
};

} // namespace zemfa
