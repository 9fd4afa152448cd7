/*
 * Implements pointer lists, string lists and byte streams. TStrings builds its text, name/value,
 * assignment and move operations on a few abstract calls, so a derived list gets them once it can
 * count, get, insert, delete and clear. TStringList keeps its items in one vector, routes
 * insertions through InsertItem, and brackets its changes with Changing and Changed, which stay
 * silent while BeginUpdate and EndUpdate hold a nonzero count. TStream gives the all-or-error
 * transfers and copying on top of Read, Write and Seek, which the memory and file streams supply.
 * String lists load and save themselves as text through those streams.
 */
#include "rtl/Classes.h"

#include "rtl/ScopeGuard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zemfa {

// ---- TPersistent ----

void TPersistent::Assign(const TPersistent& Source) {
    // The roles swap here: an unhandled Assign gives the source a chance to write itself into this
    // object. A class can therefore support a copy from either side, by overriding Assign in the
    // target or AssignTo in the source.
    Source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& Dest) const {
    // Reached when neither side handled the pair. The error is raised on Dest so that ClassName()
    // in AssignError names the target while the argument names the source.
    Dest.AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
    // A null source is reported as "nil" instead of being dereferenced.
    const String sourceName = Source ? Source->ClassName() : String("nil");
    throw EConvertError(Format(SAssignError, {sourceName, ClassName()}));
}

// ---- TList ----

void TList::CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
}

void TList::SetCount(int32_t Value) {
    if (Value < 0) throw EListError(Format("List count out of bounds (%d)", {Value}));
    // Growing adds null pointers, and shrinking drops pointers from the end without freeing what
    // they point to.
    FItems.resize(static_cast<size_t>(Value), nullptr);
}

void* TList::Items(int32_t Index) const {
    CheckIndex(Index);
    return FItems[Index];
}

void TList::SetItems(int32_t Index, void* Item) {
    CheckIndex(Index);
    FItems[Index] = Item;
}

int32_t TList::Add(void* Item) {
    FItems.push_back(Item);
    return Count() - 1;
}

void TList::Insert(int32_t Index, void* Item) {
    // The bound is Count() itself, unlike in CheckIndex, because inserting at the end is valid: a
    // list of 3 accepts 0 to 3.
    if (Index < 0 || Index > Count()) throw EListError(Format(SListIndexError, {Index}));
    FItems.insert(FItems.begin() + Index, Item);
}

void TList::Delete(int32_t Index) {
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
}

int32_t TList::IndexOf(const void* Item) const {
    const auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

int32_t TList::Remove(const void* Item) {
    const int32_t i = IndexOf(Item);
    if (i >= 0) Delete(i);
    return i;
}

void* TList::Extract(void* Item) {
    // The pointer comes back only if it was in the list, so a null result means not found. Only
    // the first occurrence is taken out.
    return Remove(Item) >= 0 ? Item : nullptr;
}

void TList::Exchange(int32_t Index1, int32_t Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FItems[Index1], FItems[Index2]);
}

void TList::Move(int32_t CurIndex, int32_t NewIndex) {
    if (CurIndex == NewIndex) return;
    // Both indexes are checked before the erase, so a bad NewIndex raises while the list is still
    // whole.
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    void* item = FItems[CurIndex];
    FItems.erase(FItems.begin() + CurIndex);
    // NewIndex is the final position, counted after the removal. Moving 0 to 2 in A B C D first
    // leaves B C D, then gives B C A D.
    FItems.insert(FItems.begin() + NewIndex, item);
}

void TList::Pack() {
    // Removes the null items and closes the gaps, so later items get smaller indexes.
    std::erase(FItems, nullptr);
}

void TList::Sort(const TListSortCompare& Compare) {
    // Items that compare equal keep their relative order. Compare must be a consistent ordering,
    // because only its negative results are used to decide that one item precedes another.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&](void* a, void* b) { return Compare(a, b) < 0; });
}

// ---- TThreadList ----

void TThreadList::Add(void* Item) {
    // The mutex is recursive, so a thread that already holds the list through LockList can still
    // call Add, Remove or Clear without blocking itself.
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // The search is skipped for dupAccept. With dupIgnore a pointer already present falls through
    // both branches and is silently left out.
    if (FDuplicates == dupAccept || FList.IndexOf(Item) < 0) {
        FList.Add(Item);
    } else if (FDuplicates == dupError) {
        throw EListError("List does not allow duplicates");
    }
}

void TThreadList::Remove(void* Item) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FList.Remove(Item);
}

void TThreadList::Clear() {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FList.Clear();
}

TList& TThreadList::LockList() {
    // The lock outlives this call, so each LockList needs one UnlockList on the same thread. The
    // returned reference is to be used only between the two.
    FLock.lock();
    return FList;
}

void TThreadList::UnlockList() {
    FLock.unlock();
}

// ---- TStrings ----

void TStrings::Error(const char* Msg, int32_t Data) {
    throw EStringListError(Format(Msg, {Data}));
}

void TStrings::Put(int32_t Index, const String& S) {
    // The object is fetched first because Delete drops it together with the string, and a replaced
    // string must keep its object.
    TObject* object = GetObject(Index);
    // The update makes the delete and insert count as one change. The guard is created after
    // BeginUpdate, so it ends only an update that really began, and it also ends it when a later
    // step throws.
    BeginUpdate();
    const TScopeGuard End([this] { EndUpdate(); });
    Delete(Index);
    InsertObject(Index, S, object);
}

TObject* TStrings::GetObject(int32_t) const {
    return nullptr;
}

void TStrings::PutObject(int32_t, TObject*) {}

int32_t TStrings::Add(const String& S) {
    const int32_t index = GetCount();
    Insert(index, S);
    return index;
}

int32_t TStrings::AddObject(const String& S, TObject* AObject) {
    const int32_t index = Add(S);
    // The index returned by Add is used rather than the old count, since a derived list may place
    // the string elsewhere.
    PutObject(index, AObject);
    return index;
}

void TStrings::InsertObject(int32_t Index, const String& S, TObject* AObject) {
    Insert(Index, S);
    PutObject(Index, AObject);
}

int32_t TStrings::IndexOf(const String& S) const {
    const int32_t n = GetCount();
    for (int32_t i = 0; i < n; ++i)
        if (CompareStrings(Get(i), S) == 0) return i;
    return -1;
}

void TStrings::Exchange(int32_t Index1, int32_t Index2) {
    BeginUpdate();
    const TScopeGuard End([this] { EndUpdate(); });
    // The first string and object are saved because the next two steps overwrite them.
    const String s1 = Get(Index1);
    TObject* o1 = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s1);
    PutObject(Index2, o1);
}

void TStrings::Move(int32_t CurIndex, int32_t NewIndex) {
    if (CurIndex == NewIndex) return;
    BeginUpdate();
    const TScopeGuard End([this] { EndUpdate(); });
    const String s = Get(CurIndex);
    TObject* o = GetObject(CurIndex);
    Delete(CurIndex);
    // As in TList::Move, NewIndex counts positions after the removal, so it is where the string
    // ends up.
    InsertObject(NewIndex, s, o);
}

String TStrings::Text() const {
    String r;
    const int32_t n = GetCount();
    for (int32_t i = 0; i < n; ++i) {
        // The last string gets a line end too: "a" and "b" give "a\nb\n". SetText turns that back
        // into two strings, while a string that contains line breaks itself would return as
        // several.
        r += Get(i);
        r += '\n';
    }
    return r;
}

void TStrings::SetText(const String& Value) {
    BeginUpdate();
    const TScopeGuard End([this] { EndUpdate(); });
    Clear();
    size_t i = 0;
    while (i < Value.size()) {
        // Each pass takes one line up to the next CR or LF. "a\r\n\nb" gives "a", an empty string
        // and "b", and a line end at the very end of the text adds no extra empty string.
        const size_t end = Value.find_first_of("\r\n", i);
        Add(Value.substr(i, end == String::npos ? end : end - i));
        if (end == String::npos) break;
        i = end + 1;
        // A CR followed directly by LF is one line end; without this step CRLF text would get an
        // empty string after each line.
        if (Value[end] == '\r' && i < Value.size() && Value[i] == '\n') ++i;
    }
}

String TStrings::Names(int32_t Index) const {
    const String s = Get(Index);
    // The first separator splits the pair, so with '=' the string "a=b=c" has the name "a" and the
    // value "b=c".
    const size_t p = s.find(FNameValueSeparator);
    return p == String::npos ? String() : s.substr(0, p);
}

int32_t TStrings::IndexOfName(const String& Name) const {
    const int32_t n = GetCount();
    for (int32_t i = 0; i < n; ++i) {
        const String s = Get(i);
        const size_t p = s.find(FNameValueSeparator);
        // Strings without a separator are skipped, so searching for an empty name finds "=x" but
        // not "x". Names compare by CompareStrings, which follows the case rule of the derived
        // list.
        if (p != String::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
    }
    return -1;
}

String TStrings::Values(const String& Name) const {
    const int32_t i = IndexOfName(Name);
    // A missing name and a pair with an empty value both give an empty string; IndexOfName tells
    // them apart.
    return i < 0 ? String() : ValueFromIndex(i);
}

void TStrings::SetValues(const String& Name, const String& Value) {
    int32_t i = IndexOfName(Name);
    if (Value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    const String line = Name + FNameValueSeparator + Value;
    if (i < 0) {
        Add(line);
    } else {
        // Put replaces the string in place and keeps its object. A sorted TStringList refuses Put,
        // so changing an existing pair there raises EStringListError.
        Put(i, line);
    }
}

String TStrings::ValueFromIndex(int32_t Index) const {
    const String s = Get(Index);
    const size_t p = s.find(FNameValueSeparator);
    return p == String::npos ? String() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int32_t Index, const String& Value) {
    if (Value.empty()) {
        Delete(Index);
        return;
    }
    Put(Index, Names(Index) + FNameValueSeparator + Value);
}

int32_t TStrings::IndexOfObject(const TObject* AObject) const {
    const int32_t n = GetCount();
    for (int32_t i = 0; i < n; ++i)
        if (GetObject(i) == AObject) return i;
    return -1;
}

void TStrings::AddStrings(const TStrings& Strings) {
    // Read the source first: it may be this list.
    const int32_t n = Strings.GetCount();
    std::vector<std::pair<String, TObject*>> items;
    items.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        items.emplace_back(Strings.Get(i), Strings.GetObject(i));
    BeginUpdate();
    const TScopeGuard End([this] { EndUpdate(); });
    // AddObject applies the target's own rules, so a sorted target orders the strings and handles
    // duplicates as its setting says.
    for (auto& [s, o] : items)
        AddObject(s, o);
}

void TStrings::Assign(const TPersistent& Source) {
    const auto* strings = dynamic_cast<const TStrings*>(&Source);
    if (!strings) {
        // A source that is not a string list may still know how to copy itself through AssignTo;
        // otherwise this raises EConvertError.
        TPersistent::Assign(Source);
        return;
    }
    // Without this return, assigning a list to itself would clear it before it was read.
    if (strings == this) return;
    BeginUpdate();
    const TScopeGuard End([this] { EndUpdate(); });
    Clear();
    FNameValueSeparator = strings->FNameValueSeparator;
    AddStrings(*strings);
}

bool TStrings::Equals(const TStrings& Strings) const {
    const int32_t n = GetCount();
    if (n != Strings.GetCount()) return false;
    // Strings are compared exactly here, not by CompareStrings, so "A" and "a" differ even in a
    // case-insensitive list. Objects are not compared.
    for (int32_t i = 0; i < n; ++i)
        if (Get(i) != Strings.Get(i)) return false;
    return true;
}

// The count is still 0 when SetUpdateState(true) runs and already 0 again when
// SetUpdateState(false) runs, so the list's events fire around the update.
void TStrings::BeginUpdate() {
    if (FUpdateCount == 0) SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    // The first test makes an EndUpdate without a matching BeginUpdate do nothing, so the count
    // never drops below zero here.
    if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

int32_t TStrings::CompareStrings(const String& S1, const String& S2) const {
    return CompareText(S1, S2);
}

void TStrings::LoadFromStream(TStream& Stream) {
    // Loading starts at the stream's current position and takes the rest. A position past the end
    // gives a negative difference, which the next line turns into an empty text.
    const int64_t size = Stream.Size() - Stream.Position();
    String text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    Stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    // A UTF-8 byte order mark is not part of the text.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    // The list is replaced only after the whole text has been read, so a read error leaves the old
    // strings in place.
    SetText(text);
}

void TStrings::SaveToStream(TStream& Stream) const {
    const String text = Text();
    Stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::LoadFromFile(const String& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TStrings::SaveToFile(const String& FileName) const {
    TFileStream stream(FileName, fmCreate);
    SaveToStream(stream);
}

// ---- TStringList ----

TStringList::TStringList(const TStringList& Other)
    : TStrings(Other), FList(Other.FList), FSorted(Other.FSorted),
      FCaseSensitive(Other.FCaseSensitive), FDuplicates(Other.FDuplicates) {}

TStringList& TStringList::operator=(const TStringList& Other) {
    if (this != &Other) {
        // The items arrive together with the sort flag and case rule they were ordered by, so no
        // new sort is needed. This list's event handlers stay and fire around the copy.
        Changing();
        FList = Other.FList;
        FSorted = Other.FSorted;
        FCaseSensitive = Other.FCaseSensitive;
        FDuplicates = Other.FDuplicates;
        SetNameValueSeparator(Other.NameValueSeparator());
        Changed();
    }
    return *this;
}

void TStringList::CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
}

String TStringList::Get(int32_t Index) const {
    CheckIndex(Index);
    return FList[Index].FString;
}

void TStringList::Put(int32_t Index, const String& S) {
    // Replacing a string in place could break the order that Find relies on, so a sorted list
    // refuses it. PutObject has no such check because objects play no part in the order.
    if (FSorted) Error(SSortedListError, 0);
    CheckIndex(Index);
    Changing();
    FList[Index].FString = S;
    Changed();
}

TObject* TStringList::GetObject(int32_t Index) const {
    CheckIndex(Index);
    return FList[Index].FObject;
}

void TStringList::PutObject(int32_t Index, TObject* AObject) {
    CheckIndex(Index);
    Changing();
    FList[Index].FObject = AObject;
    Changed();
}

int32_t TStringList::Add(const String& S) {
    return AddObject(S, nullptr);
}

int32_t TStringList::AddObject(const String& S, TObject* AObject) {
    int32_t index = GetCount();
    // Find sets index even when it returns false, to the place that keeps the order. An unsorted
    // list skips Find and keeps the count as its index, which appends.
    if (FSorted && Find(S, index)) {
        // The existing item stays as it was, and AObject is not stored. No change event fires.
        if (FDuplicates == dupIgnore) return index;
        if (FDuplicates == dupError) Error(SDuplicateString, 0);
    }
    // With dupAccept an equal string goes in front of those already present, because Find returns
    // the first of them.
    InsertItem(index, S, AObject);
    return index;
}

void TStringList::Insert(int32_t Index, const String& S) {
    // Goes through InsertObject so that string and object are stored in one step with one pair of
    // events.
    InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int32_t Index, const String& S, TObject* AObject) {
    if (FSorted) Error(SSortedListError, 0);
    // Raised before InsertItem, which does no checking itself, so a refused insertion fires no
    // events.
    if (Index < 0 || Index > GetCount()) Error(SListIndexError, Index);
    InsertItem(Index, S, AObject);
}

void TStringList::InsertItem(int32_t Index, const String& S, TObject* AObject) {
    Changing();
    FList.insert(FList.begin() + Index, TStringItem{S, AObject});
    Changed();
}

void TStringList::Delete(int32_t Index) {
    CheckIndex(Index);
    Changing();
    FList.erase(FList.begin() + Index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list changes nothing, so it fires no events.
    if (FList.empty()) return;
    Changing();
    FList.clear();
    Changed();
}

void TStringList::Exchange(int32_t Index1, int32_t Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(FList[Index1], FList[Index2]);
    Changed();
}

int32_t TStringList::IndexOf(const String& S) const {
    // Only a sorted list can be searched by halving; otherwise the base compares the strings one
    // after another. Both ways return the first match under the same CompareStrings.
    if (!FSorted) return TStrings::IndexOf(S);
    int32_t index = -1;
    return Find(S, index) ? index : -1;
}

bool TStringList::Find(const String& S, int32_t& Index) const {
    // Lower bound: with duplicates the first equal string is found.
    int32_t lo = 0, hi = GetCount();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        // Strings before lo are less than S, and those from hi on are not. In a b b d, searching
        // "b" narrows hi to 2 and then 1, lo becomes 1, and index 1 is found; searching "c" ends
        // at 3, in front of "d", with false.
        if (CompareStrings(FList[mid].FString, S) < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    Index = lo;
    return lo < GetCount() && CompareStrings(FList[lo].FString, S) == 0;
}

void TStringList::Sort() {
    CustomSort([](const TStringList& List, int32_t Index1, int32_t Index2) {
        return List.CompareStrings(List.FList[Index1].FString, List.FList[Index2].FString);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
    // A sorted list returns at once, so a custom order cannot replace the one Find expects.
    if (FSorted || FList.size() < 2) return;
    Changing();
    // Sort positions through the comparer, which works on indexes of this list.
    std::vector<int32_t> order(FList.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    // The items stay in place while positions are sorted, so the indexes passed to Compare keep
    // their meaning throughout. If the sorted positions are 2, 0, 1, the new list takes old items
    // 2, 0 and 1 in that order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return Compare(*this, a, b) < 0; });
    std::vector<TStringItem> sorted;
    sorted.reserve(FList.size());
    for (int32_t i : order)
        sorted.push_back(std::move(FList[i]));
    FList = std::move(sorted);
    Changed();
}

void TStringList::SetSorted(bool Value) {
    if (FSorted == Value) return;
    // The sort must come before the flag is set, because CustomSort does nothing once FSorted is
    // true.
    if (Value) Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value) return;
    FCaseSensitive = Value;
    if (FSorted) {
        // The flag is lowered because SetSorted returns early when the value is unchanged, and the
        // items must be reordered under the new case rule before Find can be used again.
        FSorted = false;
        SetSorted(true);
    }
}

void TStringList::SetUpdateState(bool Updating) {
    if (Updating) {
        Changing();
    } else {
        Changed();
    }
}

int32_t TStringList::CompareStrings(const String& S1, const String& S2) const {
    // Sort, Find and IndexOf share this rule; searching by a rule other than the one used for
    // sorting would miss strings.
    return FCaseSensitive ? CompareStr(S1, S2) : CompareText(S1, S2);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && FOnChanging) FOnChanging(this);
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && FOnChange) FOnChange(this);
}

// ---- TStream ----

int64_t TStream::Size() {
    // The size is the position reached by seeking to the end, after which the old position is
    // restored. A stream that cannot seek this way must override Size.
    const int64_t pos = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(int64_t) {
    throw EStreamError(Format("%s does not support changing the size", {ClassName()}));
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
    // A zero count never calls Read, so an empty buffer with a null pointer is acceptable.
    if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError(SWriteError);
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
    if (Count <= 0) {
        Source.SetPosition(0);
        // Count is replaced before total is taken, so the result is the real number of bytes
        // copied. An empty source leaves it 0 and the loop does not run.
        Count = Source.Size();
    }
    const int64_t total = Count;
    // The buffer holds at most 65536 bytes, whatever the size copied. Copying 150000 bytes takes
    // blocks of 65536, 65536 and 18928. If a block fails, the earlier ones are already written.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(Count, 0x10000)));
    while (Count > 0) {
        const int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(buffer.size()));
        Source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        Count -= n;
    }
    return total;
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    const int64_t available = Size() - FPosition;
    // Seek may leave the position past the end, which makes available negative; that reads as end
    // of data.
    if (Count <= 0 || available <= 0) return 0;
    const int64_t n = std::min(Count, available);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    const int64_t end = FPosition + Count;
    // Writing past the end grows the block and fills a gap with zeros. With size 3 and position 5,
    // writing 2 bytes gives size 7, and bytes 3 and 4 are zero.
    if (end > Size()) FData.resize(static_cast<size_t>(end));
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = end;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t base = 0;
    if (Origin == soCurrent) base = FPosition;
    if (Origin == soEnd) base = Size();
    const int64_t pos = base + Offset;
    // Checked before FPosition is changed, so a failed seek keeps the old position. Positions
    // beyond the end are allowed.
    if (pos < 0) throw EStreamError("Invalid stream position");
    FPosition = pos;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
    if (NewSize < 0) throw EStreamError("Invalid stream size");
    FData.resize(static_cast<size_t>(NewSize));
    if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
    FData.clear();
    FData.shrink_to_fit();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
    // The whole source is loaded from its start, wherever it stood. This stream's own position is
    // kept, or moved to the new end if it lay beyond it.
    Stream.SetPosition(0);
    const int64_t count = Stream.Size();
    SetSize(count);
    Stream.ReadBuffer(FData.data(), count);
}

void TMemoryStream::SaveToStream(TStream& Stream) const {
    // The whole block is written regardless of FPosition, which does not change.
    Stream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TMemoryStream::LoadFromFile(const String& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TMemoryStream::SaveToFile(const String& FileName) const {
    TFileStream stream(FileName, fmCreate);
    SaveToStream(stream);
}

// ---- TFileStream ----

namespace {

String SystemErrorText(int Error) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be buf.
    return String(strerror_r(Error, buf, sizeof buf));
}

} // namespace

TFileStream::TFileStream(const String& FileName, uint16_t Mode) : FFileName(FileName) {
    // fmCreate has several bits, so all of them must be present; a nonzero result alone would not
    // be enough to choose this branch.
    if ((Mode & fmCreate) == fmCreate) {
        FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0)
            throw EFCreateError(Format(SFCreateErrorEx, {FileName, SystemErrorText(errno)}));
        return;
    }
    // The low two bits select the access, so the share flags do not affect it: fmOpenRead with
    // fmShareDenyWrite is 0x20, whose low bits are 0, and opens read-only.
    int flags = O_RDONLY;
    if ((Mode & 3) == fmOpenWrite) flags = O_WRONLY;
    if ((Mode & 3) == fmOpenReadWrite) flags = O_RDWR;
    FHandle = ::open(FileName.c_str(), flags | O_CLOEXEC);
    if (FHandle < 0) throw EFOpenError(Format(SFOpenErrorEx, {FileName, SystemErrorText(errno)}));
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    int64_t done = 0;
    auto* out = static_cast<uint8_t*>(Buffer);
    while (done < Count) {
        // One read may return less than was asked for, so the loop continues until Count bytes,
        // the end of the file or an error. A call interrupted by a signal is repeated.
        const ssize_t n = ::read(FHandle, out + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR) continue;
        // An error ends the loop like the end of the file does, and the caller sees a short count;
        // ReadBuffer turns that into EReadError.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
    int64_t done = 0;
    const auto* in = static_cast<const uint8_t*>(Buffer);
    while (done < Count) {
        // A partial write continues after the bytes already accepted. An error gives a short
        // count, which WriteBuffer reports as EWriteError.
        const ssize_t n = ::write(FHandle, in + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    const int whence =
        Origin == soBeginning ? SEEK_SET : (Origin == soCurrent ? SEEK_CUR : SEEK_END);
    const off_t pos = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
    if (pos < 0)
        throw EStreamError(
            Format("Cannot seek in file \"%s\". %s", {FFileName, SystemErrorText(errno)}));
    return pos;
}

void TFileStream::SetSize(int64_t NewSize) {
    // ftruncate does not move the file position, which is why a separate seek follows.
    if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
        throw EStreamError(Format("Cannot change the size of file \"%s\". %s",
                                  {FFileName, SystemErrorText(errno)}));
    // As in the class library, the position ends at the new size.
    Seek(NewSize, soBeginning);
}

} // namespace zemfa
