/*
 * Implements an 8-bit string value and two keyed lists, one holding integers and one holding
 * strings. String buffers pass through AllocateRegistered, which hands them to a reference-counted
 * disposer, and the last value to release that disposer deletes it and so frees them. Both lists
 * delegate lookup, sorting and index checks to the templates at the top. Find and Add depend on
 * the sorted flag, which Sort sets after ordering the entries. Changes to the string list end in a
 * notification that is held back while its update counter is above zero.
 */
#include "foundation/ZrTypes.h"

#include "rtl/Encoding.h"
#include "rtl/ScopeGuard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace zemfa {

namespace {

struct TFreeDeleter {
    void operator()(void* P) const { std::free(P); }
};

// Index has three meanings: the match, the insertion point after a sorted miss, or -1 after an
// unsorted miss. An empty sorted list skips the loop and gives 0.
template <class TItem>
bool FindKey(const std::vector<std::unique_ptr<TItem>>& Items, bool Sorted, const String& Key,
             int32_t& Index) {
    Index = -1;
    if (!Sorted) {
        for (size_t I = 0; I < Items.size(); ++I) {
            if (CompareText(Items[I]->Key, Key) == 0) {
                Index = static_cast<int32_t>(I);
                return true;
            }
        }
        return false;
    }
    // Example with keys a, c, e and a search for d: the middle 1 holds c, so L becomes 2; then e
    // is larger, so H becomes 1. The loop ends with insertion point 2.
    bool Result = false;
    int32_t L = 0;
    int32_t H = static_cast<int32_t>(Items.size()) - 1;
    while (L <= H) {
        // The sum is formed unsigned because two large int32_t positions could overflow when added
        // as signed values.
        const auto I =
            static_cast<int32_t>((static_cast<uint32_t>(L) + static_cast<uint32_t>(H)) >> 1);
        const int32_t C = CompareText(Items[static_cast<size_t>(I)]->Key, Key);
        if (C < 0) {
            L = I + 1;
        } else {
            H = I - 1;
            if (C == 0) {
                Result = true;
                // H is already I - 1, so this ends the loop at the first hit. With equal keys that
                // need not be the lowest one: for b, b, b the result is 1.
                L = I;
            }
        }
    }
    Index = L;
    return Result;
}

// The stable sort keeps entries with equal keys in their previous order. Duplicates collected
// while the list was unsorted survive and raise nothing here.
template <class TItem> void SortByKey(std::vector<std::unique_ptr<TItem>>& Items) {
    std::stable_sort(Items.begin(), Items.end(),
                     [](const auto& A, const auto& B) { return CompareText(A->Key, B->Key) < 0; });
}

[[noreturn]] void ListIndexError(int32_t Index) {
    throw EListError(Format(SListIndexError, {Index}));
}

template <class TItem>
void CheckInsertIndex(const std::vector<std::unique_ptr<TItem>>& Items, int32_t Index) {
    // Index equal to the size is allowed, since it means appending; ItemAt rejects that same
    // value.
    if (Index < 0 || static_cast<size_t>(Index) > Items.size()) ListIndexError(Index);
}

template <class TItem>
TItem& ItemAt(const std::vector<std::unique_ptr<TItem>>& Items, int32_t Index) {
    if (Index < 0 || static_cast<size_t>(Index) >= Items.size()) ListIndexError(Index);
    return *Items[static_cast<size_t>(Index)];
}

int32_t CheckedLength(size_t Size) {
    // The maximum itself is refused too, so that the length plus the terminator still fits in
    // int32_t.
    if (Size >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EConvertError("Text too long for an 8-bit string value");
    return static_cast<int32_t>(Size);
}

} // namespace

// --- TDisposer ---

AnsiString::TDisposer::~TDisposer() {
    Flush();
}

// The first four pointers go into the inline slots and later ones into FOverflow, which grows to
// 4, 8, 16 entries and so on. The fifth registration has I = 4 with an empty overflow and triggers
// the first growth; the ninth has I = 8 with 4 entries and doubles it.
void AnsiString::TDisposer::AddDispose(void* Pointer) {
    const int32_t I = FCount;
    if (I >= 4 && static_cast<size_t>(I) == FOverflow.size() + 4)
        FOverflow.resize(FOverflow.size() < 4 ? 4 : FOverflow.size() * 2);
    Slot(I) = Pointer;
    // Counted last, so a failed resize leaves the disposer as it was.
    ++FCount;
}

void AnsiString::TDisposer::Flush() {
    for (int32_t I = 0; I < FCount; ++I)
        std::free(Slot(I));
    FCount = 0;
    // Swapping with a temporary gives the memory back, which clear() would not promise. The next
    // registration starts again in the inline slots.
    std::vector<void*>().swap(FOverflow);
}

bool AnsiString::TDisposer::Dispose(void* Pointer) {
    for (int32_t I = 0; I < FCount; ++I) {
        if (Slot(I) != Pointer) continue;
        std::free(Pointer);
        // Order of registration does not matter: the last entry fills the hole.
        Slot(I) = Slot(FCount - 1);
        // Clears the vacated last slot, which is also the matched slot when the last entry was the
        // one freed.
        Slot(FCount - 1) = nullptr;
        --FCount;
        return true;
    }
    return false;
}

// --- AnsiString ---

AnsiString::AnsiString(const AnsiString& Other) noexcept
    : FPtr(Other.FPtr), FLength(Other.FLength), FDisposer(Other.FDisposer) {
    // Relaxed order is enough for the increment because Other already holds a reference that keeps
    // the disposer alive.
    if (FDisposer != nullptr) FDisposer->FRefCount.fetch_add(1, std::memory_order_relaxed);
}

AnsiString::AnsiString(AnsiString&& Other) noexcept
    : FPtr(Other.FPtr), FLength(Other.FLength), FDisposer(Other.FDisposer) {
    // The reference moves over without touching the count, so Other must forget the disposer or
    // its destructor would release it a second time.
    Other.FPtr = nullptr;
    Other.FLength = 0;
    Other.FDisposer = nullptr;
}

AnsiString& AnsiString::operator=(const AnsiString& Other) noexcept {
    if (this != &Other) {
        // The copy takes its reference before the old one is released, so assigning between values
        // that share a disposer never drops the count to zero on the way.
        AnsiString Copy(Other);
        *this = std::move(Copy);
    }
    return *this;
}

AnsiString& AnsiString::operator=(AnsiString&& Other) noexcept {
    if (this != &Other) {
        ReleaseDisposer();
        FPtr = Other.FPtr;
        FLength = Other.FLength;
        FDisposer = Other.FDisposer;
        Other.FPtr = nullptr;
        Other.FLength = 0;
        Other.FDisposer = nullptr;
    }
    return *this;
}

AnsiString::~AnsiString() {
    ReleaseDisposer();
}

AnsiString::AnsiString(const char* Text) : AnsiString() {
    if (Text != nullptr) AssignCopy(Text, std::strlen(Text));
}

// Delegating to the default constructor makes the destructor run when allocation throws.
AnsiString::AnsiString(const String& S) : AnsiString() {
    // With UTF-8 as the default code page the bytes can be taken directly; otherwise they are
    // converted first, and the length is that of the converted bytes.
    if (TEncoding::DefaultCodePage() == CP_UTF8) {
        AssignText(S.data(), S.size());
    } else {
        const TBytes Bytes = TEncoding::Default().GetBytes(std::string_view(S));
        AssignText(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    }
}

AnsiString::AnsiString(const Variant& Value) : AnsiString(Value.AsString()) {}

void AnsiString::AssignText(const char* Data, size_t Size) {
    // Always a buffer, so that "" gives an assigned value of length 0.
    const int32_t Length = CheckedLength(Size);
    char* Buffer = AllocateRegistered(Size + 1);
    // An empty source may have a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (Size > 0) std::memcpy(Buffer, Data, Size);
    FPtr = Buffer;
    FLength = Length;
}

AnsiString::AnsiString(const TBytes& Bytes) : AnsiString() {
    AssignCopy(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
}

AnsiString& AnsiString::operator=(const char* Text) {
    if (Text != FPtr) {
        // Text may lie inside this value's buffer: copy before releasing it.
        AnsiString Value(Text);
        *this = std::move(Value);
    }
    return *this;
}

// Unlike AssignText, empty input allocates nothing, so a freshly constructed value stays
// unassigned.
void AnsiString::AssignCopy(const char* Data, size_t Size) {
    FLength = CheckedLength(Size);
    if (FLength == 0) {
        FPtr = nullptr;
        return;
    }
    char* Buffer = AllocateRegistered(Size + 1);
    std::memcpy(Buffer, Data, Size);
    FPtr = Buffer;
}

// The new buffer is allocated and filled before the old one is given up, because the text is
// copied from it and a failed allocation must leave the value unchanged. Growing "abc" to 5 gives
// the three letters followed by zero bytes, and Length reports 5. A buffer wrapped by SetPtr is
// unknown to the disposer, so Dispose leaves it alone.
void AnsiString::SetLength(int32_t NewLength) {
    char* const Old = FPtr;
    if (NewLength < 1) {
        FPtr = nullptr;
        FLength = 0;
    } else {
        char* Buffer = AllocateRegistered(static_cast<size_t>(NewLength) + 1);
        if (Old != nullptr)
            std::memcpy(Buffer, Old, static_cast<size_t>(std::min(FLength, NewLength)));
        FPtr = Buffer;
        FLength = NewLength;
    }
    // With no copy sharing the disposer, nothing else can point at the old buffer.
    if (Old != nullptr && FDisposer != nullptr &&
        FDisposer->FRefCount.load(std::memory_order_acquire) == 1)
        FDisposer->Dispose(Old);
}

// The disposer is needed even though nothing is registered, because Length returns 0 without one.
// Buffers the value used earlier stay registered until the disposer goes. The caller must keep
// Text alive as long as the value or a copy points at it.
void AnsiString::SetPtr(const char* Text) {
    EnsureDisposer();
    FPtr = const_cast<char*>(Text);
    FLength = Text != nullptr ? CheckedLength(std::strlen(Text)) : 0;
}

void AnsiString::AddDispose(void* Buffer) {
    EnsureDisposer();
    FDisposer->AddDispose(Buffer);
}

String AnsiString::ToString() const {
    if (FPtr == nullptr) return String();
    // The scan is bounded by FLength and stops at the first zero byte, so "abc" lengthened to 10
    // still converts to "abc", while ToBytes returns all 10 bytes.
    const size_t Size = strnlen(FPtr, static_cast<size_t>(FLength));
    if (TEncoding::DefaultCodePage() == CP_UTF8) return String(FPtr, Size);
    return TEncoding::Default().GetString(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(FPtr), Size));
}

TBytes AnsiString::ToBytes() const {
    const auto* Begin = reinterpret_cast<const uint8_t*>(FPtr);
    return Length() > 0 ? TBytes(Begin, Begin + Length()) : TBytes();
}

// Compares Length bytes, so zero bytes inside the text count. An unassigned value equals an
// assigned empty one, and the length test keeps null pointers away from memcmp.
bool AnsiString::operator==(const AnsiString& Other) const {
    const int32_t Len = Length();
    return Len == Other.Length() &&
           (Len == 0 || std::memcmp(FPtr, Other.FPtr, static_cast<size_t>(Len)) == 0);
}

// Null is treated as empty text. A value holding "abc" but lengthened to 10 is not equal to "abc",
// because the lengths differ.
bool AnsiString::operator==(const char* Text) const {
    const size_t Len = Text != nullptr ? std::strlen(Text) : 0;
    return static_cast<size_t>(Length()) == Len && (Len == 0 || std::memcmp(FPtr, Text, Len) == 0);
}

const char* AnsiString::EmptyText() {
    static const char Empty[1] = {0};
    return Empty;
}

void AnsiString::EnsureDisposer() {
    if (FDisposer != nullptr) return;
    FDisposer = new TDisposer();
    // A new disposer starts with a count of 0, so the creating value records its own reference
    // here.
    FDisposer->FRefCount.store(1, std::memory_order_relaxed);
}

void AnsiString::ReleaseDisposer() noexcept {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // Acquire-release order makes the other threads' work on the buffers visible before they are
    // freed.
    if (FDisposer != nullptr && FDisposer->FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete FDisposer;
    FDisposer = nullptr;
}

// The buffer comes zeroed, so callers that ask for one byte more than they copy get their
// terminator without writing it.
char* AnsiString::AllocateRegistered(size_t Size) {
    EnsureDisposer();
    std::unique_ptr<void, TFreeDeleter> Buffer(std::calloc(Size, 1));
    if (!Buffer) throw EOutOfMemory("Out of memory");
    FDisposer->AddDispose(Buffer.get());
    // Ownership is let go after registration has succeeded; if AddDispose throws while growing,
    // the smart pointer still frees the buffer.
    return static_cast<char*>(Buffer.release());
}

// --- TIntValueStringList ---

void RaiseDuplicateKey(const String& Key) {
    throw Exception("String \"" + Key + "\" is already in the list");
}

int32_t TIntValueStringList::Add(const String& Key, int32_t Value) {
    // Unsorted lists append and accept duplicates. In a sorted list Find replaces this index with
    // the insertion point before Insert uses it.
    int32_t Index = Count();
    if (FSorted && Find(Key, Index)) RaiseDuplicateKey(Key);
    Insert(Index, Key, Value);
    return Index;
}

void TIntValueStringList::Insert(int32_t Index, const String& Key, int32_t Value) {
    CheckInsertIndex(FCodeStrings, Index);
    FCodeStrings.insert(FCodeStrings.begin() + Index,
                        std::make_unique<TIntValueItem>(TIntValueItem{Key, Value}));
    ListChanged();
}

void TIntValueStringList::Delete(int32_t Index) {
    // Called for its range check, which raises before erase could receive an invalid position.
    Item(Index);
    FCodeStrings.erase(FCodeStrings.begin() + Index);
    ListChanged();
}

void TIntValueStringList::Clear() {
    FCodeStrings.clear();
    ListChanged();
}

bool TIntValueStringList::Find(const String& Key, int32_t& Index) const {
    return FindKey(FCodeStrings, FSorted, Key, Index);
}

int32_t TIntValueStringList::IndexOf(const String& Key) const {
    int32_t Index;
    // After a sorted miss Index holds an insertion point, so the result of Find decides, not
    // Index.
    return Find(Key, Index) ? Index : -1;
}

bool TIntValueStringList::TryGetValue(const String& Key, int32_t& Value) const {
    int32_t Index;
    const bool Found = Find(Key, Index);
    // Values must not be read after a miss, when Index can be -1 or equal to Count.
    Value = Found ? Values(Index) : 0;
    return Found;
}

void TIntValueStringList::Sort() {
    SortByKey(FCodeStrings);
    FSorted = true;
    ListChanged();
}

// Assigning to itself returns early because Clear would empty the source. If this list is sorted
// and Source holds equal keys, Add raises partway and the entries added so far remain.
void TIntValueStringList::Assign(const TIntValueStringList& Source) {
    if (&Source == this) return;
    Clear();
    for (const auto& Entry : Source.FCodeStrings)
        Add(Entry->Key, Entry->Value);
}

TIntValueItem& TIntValueStringList::Item(int32_t Index) const {
    return ItemAt(FCodeStrings, Index);
}

// --- TStrValueStringList ---

TStrValueStringList::~TStrValueStringList() {
    // A count above zero keeps the Clear below from firing OnUpdate during destruction.
    FUpdateCount = 1;
    Clear();
}

int32_t TStrValueStringList::Add(const String& Key, const String& Value) {
    int32_t Index = Count();
    if (FSorted && Find(Key, Index)) RaiseDuplicateKey(Key);
    Insert(Index, Key, Value);
    return Index;
}

void TStrValueStringList::Insert(int32_t Index, const String& Key, const String& Value) {
    CheckInsertIndex(FStrValueStrings, Index);
    // Runs before the list is touched, so a refused entry leaves it unchanged and sends no
    // notification.
    CheckNewValue(Key, Value);
    FStrValueStrings.insert(FStrValueStrings.begin() + Index,
                            std::make_unique<TStrValueItem>(TStrValueItem{Key, Value}));
    Changed();
}

void TStrValueStringList::Delete(int32_t Index) {
    Item(Index);
    FStrValueStrings.erase(FStrValueStrings.begin() + Index);
    Changed();
}

void TStrValueStringList::Remove(const String& Key) {
    int32_t Index;
    if (Find(Key, Index)) Delete(Index);
}

void TStrValueStringList::Clear() {
    FStrValueStrings.clear();
    Changed();
}

bool TStrValueStringList::Find(const String& Key, int32_t& Index) const {
    return FindKey(FStrValueStrings, FSorted, Key, Index);
}

int32_t TStrValueStringList::IndexOf(const String& Key) const {
    int32_t Index;
    return Find(Key, Index) ? Index : -1;
}

bool TStrValueStringList::TryGetValue(const String& Key, String& Value) const {
    int32_t Index;
    const bool Found = Find(Key, Index);
    Value = Found ? Values(Index) : String();
    return Found;
}

void TStrValueStringList::Sort() {
    SortByKey(FStrValueStrings);
    FSorted = true;
}

void TStrValueStringList::SetValues(int32_t Index, const String& Value) {
    Item(Index).Value = Value;
    Changed();
}

// Calls must pair with BeginUpdate. In nested brackets the outermost one notifies, and it does so
// even when nothing changed in between.
void TStrValueStringList::EndUpdate() {
    --FUpdateCount;
    Changed();
}

void TStrValueStringList::AddStrings(const TStrings& Strings) {
    BeginUpdate();
    // The guard closes the bracket on every exit, including when Add raises for a duplicate key,
    // so notifications do not stay blocked.
    const TScopeGuard End([this] { EndUpdate(); });
    for (int32_t I = 0; I < Strings.Count(); ++I) {
        const String Line = Strings[I];
        // The first '=' splits the line, so "a=b=c" gives the value "b=c".
        const size_t Eq = Line.find('=');
        Add(Strings.Names(I), Eq == String::npos ? String() : Line.substr(Eq + 1));
    }
}

void TStrValueStringList::AddStrings(const TStrValueStringList& Source) {
    // Adding a list to itself adds a copy of what it held before.
    std::vector<TStrValueItem> Entries;
    for (const auto& Entry : Source.FStrValueStrings)
        Entries.push_back(*Entry);
    BeginUpdate();
    const TScopeGuard End([this] { EndUpdate(); });
    for (const auto& Entry : Entries)
        Add(Entry.Key, Entry.Value);
}

void TStrValueStringList::AssignTo(TPersistent& Dest) const {
    auto* Target = dynamic_cast<TStrValueStringList*>(&Dest);
    if (Target == nullptr) {
        TPersistent::AssignTo(Dest);
        return;
    }
    // Clearing the target would destroy the entries about to be copied if both were the same list.
    if (Target == this) return;
    Target->BeginUpdate();
    const TScopeGuard End([&] { Target->EndUpdate(); });
    // The target keeps its own sorted mode, so Add places the entries in the target's order and
    // raises if a sorted target meets equal keys.
    Target->Clear();
    for (const auto& Entry : FStrValueStrings)
        Target->Add(Entry->Key, Entry->Value);
}

String TStrValueStringList::GetName(const String& Key) const {
    String Value;
    TryGetValue(Key, Value);
    return Value;
}

// Replacing the value of an existing key does not pass through CheckNewValue; adding a new key
// does, by way of Insert.
void TStrValueStringList::SetName(const String& Key, const String& Value) {
    int32_t Index;
    if (Find(Key, Index)) {
        Item(Index).Value = Value;
        Changed();
    } else {
        // A sorted list keeps its order: Find gave the insertion point.
        Insert(FSorted ? Index : Count(), Key, Value);
    }
}

void TStrValueStringList::CheckNewValue(const String& /*Key*/, const String& /*Value*/) {}

void TStrValueStringList::Update() {
    if (FOnUpdate) FOnUpdate(this);
}

void TStrValueStringList::Changed() {
    // Inside an update bracket the change is not recorded, because the closing EndUpdate comes
    // through here again with the count at zero.
    if (FUpdateCount == 0) Update();
}

TStrValueItem& TStrValueStringList::Item(int32_t Index) const {
    return ItemAt(FStrValueStrings, Index);
}

} // namespace zemfa
