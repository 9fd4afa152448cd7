// Small value types shared by every unit: the 8-bit string value and keyed lists.
#pragma once

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"
#include "rtl/Variants.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zemfa {

using PIntPtr = intptr_t*;
using TVariantArray = std::vector<Variant>;
using PVariantArray = TVariantArray*;
using TIntArr = std::vector<int32_t>;
using TWordArr = std::vector<uint16_t>;
using TLongWordArr = std::vector<uint32_t>;
// Key-schedule buffer of the cipher units.
using TCardinalConstArray = std::array<uint32_t, 1044>;
using TCardinalArray = TCardinalConstArray*;
using TUInt64ConstArray = std::array<uint64_t, 1044>;
using TUInt64Array = TUInt64ConstArray*;

enum TMachineType {
    mtUnknown,
    mtAM33,
    mtAMD64,
    mtARM,
    mtEBC,
    mtI386,
    mtIA64,
    mtM32R,
    mtMIPS16,
    mtMIPSFPU,
    mtMIPSFPU16,
    mtPOWERPC,
    mtPOWERPCFP,
    mtR4000,
    mtSH3,
    mtSH3DSP,
    mtSH4,
    mtSH5,
    mtTHUMB,
    mtWCEMIPSV2
};

enum TCacheMetadata { cmFalse, cmHour, cmDay, cmMonth, cmTrue };

// Result handle of an asynchronous operation.
class IOxAsyncResult {
public:
    static constexpr const char* IID = "{0426C822-A1FE-4760-AB89-60B6CB2FE1F3}";
    virtual ~IOxAsyncResult() = default;
    virtual bool GetIsCompleted() = 0;
    virtual bool GetCompletedSynchronously() = 0;
    virtual TObject* GetAsyncState() = 0;
};

using AsyncCallback = std::function<void(IOxAsyncResult* Result)>;
using TOxOnProgressEvent =
    std::function<void(TObject* Sender, int64_t Total, int64_t Current, bool& Cancel)>;

// An 8-bit string value. Copies share one disposer that owns every buffer the value
// or its copies allocated; the buffers are freed together with the last copy, so an
// older buffer stays valid for every copy that still points at it. A value without a
// disposer is unassigned; its length is 0 like that of an empty one.
//
// Conversions to and from String use the system 8-bit code page (TEncoding::Default):
// UTF-8 on Linux, where the bytes are copied as they are.
//
// Pointers taken from a value (Ptr, the text-pointer conversion) stay valid while the
// value or a copy of it lives, with one exception: SetLength on a value that has no
// copies frees the buffer it replaces, so that resizing one value again and again
// does not pile up buffers.
class AnsiString {
public:
    // Owner of the registered buffers (allocated with malloc/calloc, freed with free).
    class TDisposer {
    public:
        TDisposer() = default;
        TDisposer(const TDisposer&) = delete;
        TDisposer& operator=(const TDisposer&) = delete;
        virtual ~TDisposer();

        void AddDispose(void* Pointer);
        // Frees every registered pointer and empties the disposer.
        void Flush();
        // Frees one registered pointer now; false (and nothing freed) when unknown.
        bool Dispose(void* Pointer);

        int32_t Count() const { return FCount; }
        // Length of the overflow array that holds registrations beyond the fourth.
        int32_t OverflowLength() const { return static_cast<int32_t>(FOverflow.size()); }

    private:
        friend class AnsiString;
        void*& Slot(int32_t Index) { return Index < 4 ? FInline[Index] : FOverflow[Index - 4]; }

        void* FInline[4] = {};
        std::vector<void*> FOverflow;
        int32_t FCount = 0;
        std::atomic<int32_t> FRefCount{0};
    };

    AnsiString() noexcept = default;
    AnsiString(const AnsiString& Other) noexcept;
    AnsiString(AnsiString&& Other) noexcept;
    AnsiString& operator=(const AnsiString& Other) noexcept;
    AnsiString& operator=(AnsiString&& Other) noexcept;
    ~AnsiString();

    // Copy of the zero-terminated Text (null and "" give a value with a null pointer).
    explicit AnsiString(const char* Text);
    // Copy of S with its terminator; "" gives an assigned value of length 0.
    AnsiString(const String& S);
    // Copy of the bytes (no terminator in the array needed); empty gives a null pointer.
    explicit AnsiString(const TBytes& Bytes);
    // The variant's text (Variant::AsString, which raises for Null), then as from String.
    explicit AnsiString(const Variant& Value);

    // Assigning the value's own pointer changes nothing; otherwise as the constructor.
    AnsiString& operator=(const char* Text);

    int32_t Length() const { return FDisposer != nullptr && FPtr != nullptr ? FLength : 0; }
    // Below 1: null pointer, length 0. Otherwise a new zero-filled buffer of
    // NewLength + 1 bytes holding the old text up to NewLength.
    void SetLength(int32_t NewLength);

    char* Ptr() const { return FPtr; }
    // Wraps Text without copying; Text is never freed by the value.
    void SetPtr(const char* Text);
    // Address of the 1-based character Index; the index is not checked.
    char* GetChars(int32_t Index) const { return FPtr + (Index - 1); }
    void SetChars(int32_t Index, char Ch) { FPtr[Index - 1] = Ch; }

    // Registers a malloc'ed Buffer to be freed with the disposer.
    void AddDispose(void* Buffer);

    // True once the value has a disposer.
    bool IsAssigned() const { return FDisposer != nullptr; }
    const TDisposer* Disposer() const { return FDisposer; }

    // The text pointer; the static empty text for a null pointer.
    operator const char*() const { return FPtr != nullptr ? FPtr : EmptyText(); }
    const char* c_str() const { return *this; }
    // The bytes up to the first zero byte. Assigning a value to an existing String
    // needs ToString(): with both conversions, `S = Value` is ambiguous.
    String ToString() const;
    operator String() const { return ToString(); }
    // The Length bytes of text, without terminator.
    TBytes ToBytes() const;
    operator TBytes() const { return ToBytes(); }
    // A text variant (varUString) holding ToString().
    Variant ToVariant() const { return Variant(ToString()); }
    operator Variant() const { return ToVariant(); }

    bool operator==(const AnsiString& Other) const;
    // Compares the text, never the pointers.
    bool operator==(const char* Text) const;

    // The static empty zero-terminated text.
    static const char* EmptyText();

private:
    void EnsureDisposer();
    void ReleaseDisposer() noexcept;
    // Allocates a zero-filled buffer of Size bytes and registers it.
    char* AllocateRegistered(size_t Size);
    void AssignCopy(const char* Data, size_t Size);
    void AssignText(const char* Data, size_t Size);

    char* FPtr = nullptr;
    int32_t FLength = 0;
    TDisposer* FDisposer = nullptr;
};

struct TIntValueItem {
    String Key;
    int32_t Value = 0;
};
using PIntValueItem = TIntValueItem*;

struct TStrValueItem {
    String Key;
    String Value;
};
using PStrValueItem = TStrValueItem*;

// Raised by a sorted list for a key it already holds (keys compared without case).
[[noreturn]] void RaiseDuplicateKey(const String& Key);

// Keys to integers, unsorted or (after Sort) sorted with case-insensitive keys. Index
// errors raise EListError; a duplicate key in a sorted list raises Exception.
class TIntValueStringList : public TObject {
public:
    TIntValueStringList() = default;
    TIntValueStringList(const TIntValueStringList&) = delete;
    TIntValueStringList& operator=(const TIntValueStringList&) = delete;

    int32_t Add(const String& Key, int32_t Value);
    // Inserts at Index (0 .. Count) without checking order or duplicates.
    void Insert(int32_t Index, const String& Key, int32_t Value);
    void Delete(int32_t Index);
    void Clear();
    // Sorted: binary search; Index is the key's position or where it would go.
    // Unsorted: the first equal key, else Index -1.
    bool Find(const String& Key, int32_t& Index) const;
    int32_t IndexOf(const String& Key) const;
    // Not found: Value 0.
    bool TryGetValue(const String& Key, int32_t& Value) const;
    void Sort();
    bool Sorted() const { return FSorted; }

    const String& Keys(int32_t Index) const { return Item(Index).Key; }
    int32_t Values(int32_t Index) const { return Item(Index).Value; }
    void SetValues(int32_t Index, int32_t Value) { Item(Index).Value = Value; }
    int32_t Count() const { return static_cast<int32_t>(FCodeStrings.size()); }

    // Clear, then Add of each entry of Source; this list keeps its own sorted mode.
    void Assign(const TIntValueStringList& Source);

protected:
    // Called after every structural change.
    virtual void ListChanged() {}

private:
    TIntValueItem& Item(int32_t Index) const;

    std::vector<std::unique_ptr<TIntValueItem>> FCodeStrings;
    bool FSorted = false;
};

// Keys to strings with change notification: every structural change and every value
// write ends with Changed, which fires OnUpdate outside BeginUpdate/EndUpdate.
class TStrValueStringList : public TPersistent {
public:
    TStrValueStringList() = default;
    TStrValueStringList(const TStrValueStringList&) = delete;
    TStrValueStringList& operator=(const TStrValueStringList&) = delete;
    // Fires no OnUpdate.
    ~TStrValueStringList() override;

    int32_t Add(const String& Key, const String& Value);
    // Vets the entry with CheckNewValue, then inserts at Index (0 .. Count).
    void Insert(int32_t Index, const String& Key, const String& Value);
    void Delete(int32_t Index);
    // Deletes Key's entry when there is one.
    void Remove(const String& Key);
    void Clear();
    bool Find(const String& Key, int32_t& Index) const;
    int32_t IndexOf(const String& Key) const;
    // Not found: Value "".
    bool TryGetValue(const String& Key, String& Value) const;
    void Sort();
    bool Sorted() const { return FSorted; }

    const String& Keys(int32_t Index) const { return Item(Index).Key; }
    const String& Values(int32_t Index) const { return Item(Index).Value; }
    void SetValues(int32_t Index, const String& Value);
    int32_t Count() const { return static_cast<int32_t>(FStrValueStrings.size()); }

    // Key's value, or "".
    String Names(const String& Key) const { return GetName(Key); }
    // Replaces Key's value, or adds the entry (at its sorted place in a sorted list).
    void SetNames(const String& Key, const String& Value) { SetName(Key, Value); }

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    // Each line "name=value" (value: after the first '='; none gives "") through Add.
    void AddStrings(const TStrings& Strings);
    void AddStrings(const TStrValueStringList& Source);

    const TNotifyEvent& OnUpdate() const { return FOnUpdate; }
    void SetOnUpdate(TNotifyEvent Value) { FOnUpdate = std::move(Value); }

protected:
    // A TStrValueStringList target is refilled with one OnUpdate; others raise.
    void AssignTo(TPersistent& Dest) const override;
    virtual String GetName(const String& Key) const;
    virtual void SetName(const String& Key, const String& Value);
    // Raises to refuse a new entry; accepts everything here.
    virtual void CheckNewValue(const String& Key, const String& Value);
    // Fires OnUpdate.
    virtual void Update();
    void Changed();

private:
    TStrValueItem& Item(int32_t Index) const;

    std::vector<std::unique_ptr<TStrValueItem>> FStrValueStrings;
    bool FSorted = false;
    int32_t FUpdateCount = 0;
    TNotifyEvent FOnUpdate;
};

} // namespace zemfa
