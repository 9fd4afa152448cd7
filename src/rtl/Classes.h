// TPersistent, lists, string lists and streams of the class-library stand-in.
#pragma once

#include "rtl/SysUtils.h"

#include <functional>
#include <mutex>

namespace zemfa {

ZEMFA_EXCEPTION_CLASS(EStringListError, EListError);
ZEMFA_EXCEPTION_CLASS(EStreamError, Exception);
ZEMFA_EXCEPTION_CLASS(EFilerError, EStreamError);
ZEMFA_EXCEPTION_CLASS(EReadError, EFilerError);
ZEMFA_EXCEPTION_CLASS(EWriteError, EFilerError);
ZEMFA_EXCEPTION_CLASS(EFCreateError, EStreamError);
ZEMFA_EXCEPTION_CLASS(EFOpenError, EStreamError);

inline constexpr const char* SDuplicateString = "String list does not allow duplicates";
inline constexpr const char* SSortedListError = "Operation not allowed on sorted list";
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SFCreateErrorEx = "Cannot create file \"%s\". %s";
inline constexpr const char* SFOpenErrorEx = "Cannot open file \"%s\". %s";

// An event handler; Sender is the object that fires it (may be null). Handlers are
// not comparable; code that must compare handlers keeps its own delegate.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// ---- TPersistent ----

class TFiler;

class TPersistent : public TObject {
public:
    // Copies Source into this object. The base asks Source to AssignTo this object,
    // which raises EConvertError "Cannot assign a <Source> to a <this>" unless a class
    // on either side knows how.
    virtual void Assign(const TPersistent& Source);
    // Names the stored properties with their reader and writer (rtl/Streaming.h);
    // overrides call the base first. The base stores none.
    virtual void DefineProperties(TFiler& /*Filer*/) {}

protected:
    virtual void AssignTo(TPersistent& Dest) const;
    [[noreturn]] void AssignError(const TPersistent* Source) const;
};

// ---- TList ----

// A list of untyped pointers it does not own. Index errors raise EListError
// "List index out of bounds (%d)".
class TList : public TObject {
public:
    using TListSortCompare = std::function<int32_t(void* Item1, void* Item2)>;

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Grows with nil items or shrinks the list.
    void SetCount(int32_t Value);
    void* Items(int32_t Index) const;
    void SetItems(int32_t Index, void* Item);
    void* operator[](int32_t Index) const { return Items(Index); }

    int32_t Add(void* Item);
    // Index may be Count (append).
    void Insert(int32_t Index, void* Item);
    void Delete(int32_t Index);
    void Clear() { FItems.clear(); }
    int32_t IndexOf(const void* Item) const;
    // Removes the first occurrence; its former index or -1.
    int32_t Remove(const void* Item);
    void* Extract(void* Item);
    void Exchange(int32_t Index1, int32_t Index2);
    void Move(int32_t CurIndex, int32_t NewIndex);
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }
    void Pack();
    void Sort(const TListSortCompare& Compare);
    void Assign(const TList& Source) { FItems = Source.FItems; }

private:
    std::vector<void*> FItems;
    void CheckIndex(int32_t Index) const;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A TList behind a lock. LockList returns the list with the lock held until UnlockList.
class TThreadList : public TObject {
public:
    void Add(void* Item);
    void Remove(void* Item);
    void Clear();
    TList& LockList();
    void UnlockList();
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

private:
    std::recursive_mutex FLock;
    TList FList;
    TDuplicates FDuplicates = dupIgnore;
};

// ---- TStrings ----

class TStream;

// Abstract list of strings, each with an optional object it does not own.
// Lines of Text end with LF; reading Text accepts LF, CR and CRLF.
class TStrings : public TPersistent {
public:
    // Abstract interface of a concrete list.
    virtual int32_t GetCount() const = 0;
    virtual String Get(int32_t Index) const = 0;
    virtual void Insert(int32_t Index, const String& S) = 0;
    virtual void Delete(int32_t Index) = 0;
    virtual void Clear() = 0;

    virtual void Put(int32_t Index, const String& S);
    virtual TObject* GetObject(int32_t Index) const;
    virtual void PutObject(int32_t Index, TObject* AObject);
    virtual int32_t Add(const String& S);
    virtual int32_t AddObject(const String& S, TObject* AObject);
    virtual void InsertObject(int32_t Index, const String& S, TObject* AObject);
    virtual int32_t IndexOf(const String& S) const;
    virtual void Exchange(int32_t Index1, int32_t Index2);
    virtual void Move(int32_t CurIndex, int32_t NewIndex);
    virtual String Text() const;
    virtual void SetText(const String& Value);

    int32_t Count() const { return GetCount(); }
    String Strings(int32_t Index) const { return Get(Index); }
    void SetStrings(int32_t Index, const String& S) { Put(Index, S); }
    String operator[](int32_t Index) const { return Get(Index); }
    TObject* Objects(int32_t Index) const { return GetObject(Index); }
    void SetObjects(int32_t Index, TObject* AObject) { PutObject(Index, AObject); }

    // Name=Value pairs; the separator is NameValueSeparator ('=' by default).
    // A string without the separator has an empty name and value.
    String Names(int32_t Index) const;
    String Values(const String& Name) const;
    // An empty Value deletes the pair; a new name is appended.
    void SetValues(const String& Name, const String& Value);
    String ValueFromIndex(int32_t Index) const;
    void SetValueFromIndex(int32_t Index, const String& Value);
    int32_t IndexOfName(const String& Name) const;
    int32_t IndexOfObject(const TObject* AObject) const;
    char NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(char Value) { FNameValueSeparator = Value; }

    void AddStrings(const TStrings& Strings);
    void Assign(const TPersistent& Source) override;
    bool Equals(const TStrings& Strings) const;

    // Nested: only the outermost pair calls SetUpdateState (the change events of a
    // string list fire once around the whole update).
    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateCount() const { return FUpdateCount; }

    // UTF-8 text, one string per line.
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;
    void LoadFromFile(const String& FileName);
    void SaveToFile(const String& FileName) const;

protected:
    TStrings() = default;
    // A copy is not inside an update, whatever the source is in.
    TStrings(const TStrings& Other)
        : TPersistent(Other), FNameValueSeparator(Other.FNameValueSeparator) {}
    TStrings& operator=(const TStrings& Other) {
        FNameValueSeparator = Other.FNameValueSeparator;
        return *this;
    }

    virtual void SetUpdateState(bool Updating);
    // Case-insensitive (CompareText) in the base.
    virtual int32_t CompareStrings(const String& S1, const String& S2) const;
    [[noreturn]] static void Error(const char* Msg, int32_t Data);

private:
    int32_t FUpdateCount = 0;
    char FNameValueSeparator = '=';
};

// ---- TStringList ----

class TStringList : public TStrings {
public:
    using TStringListSortCompare =
        std::function<int32_t(const TStringList& List, int32_t Index1, int32_t Index2)>;

    TStringList() = default;
    // Copies strings, objects and settings but not the event handlers.
    TStringList(const TStringList& Other);
    TStringList& operator=(const TStringList& Other);

    int32_t GetCount() const override { return static_cast<int32_t>(FList.size()); }
    String Get(int32_t Index) const override;
    // Raises EStringListError on a sorted list.
    void Put(int32_t Index, const String& S) override;
    TObject* GetObject(int32_t Index) const override;
    void PutObject(int32_t Index, TObject* AObject) override;
    // Sorted lists: the position keeps the order; Duplicates decides about equal
    // strings (dupIgnore: the existing index, dupError: EStringListError). Unsorted
    // lists append without looking for duplicates, as in the class library.
    int32_t Add(const String& S) override;
    int32_t AddObject(const String& S, TObject* AObject) override;
    // Raises EStringListError on a sorted list.
    void Insert(int32_t Index, const String& S) override;
    void InsertObject(int32_t Index, const String& S, TObject* AObject) override;
    void Delete(int32_t Index) override;
    void Clear() override;
    void Exchange(int32_t Index1, int32_t Index2) override;
    int32_t IndexOf(const String& S) const override;

    // Binary search of a sorted list: true when found; Index is the first equal
    // string or the insertion point.
    virtual bool Find(const String& S, int32_t& Index) const;
    // Sorts an unsorted list (a sorted one already is).
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& Compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    bool CaseSensitive() const { return FCaseSensitive; }
    // Re-sorts a sorted list under the new rule.
    void SetCaseSensitive(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
    const TNotifyEvent& OnChanging() const { return FOnChanging; }
    void SetOnChanging(TNotifyEvent Value) { FOnChanging = std::move(Value); }

protected:
    void SetUpdateState(bool Updating) override;
    // CompareText, or byte-wise CompareStr when CaseSensitive.
    int32_t CompareStrings(const String& S1, const String& S2) const override;
    // Fire OnChanging / OnChange unless an update is running.
    virtual void Changing();
    virtual void Changed();
    virtual void InsertItem(int32_t Index, const String& S, TObject* AObject);

private:
    struct TStringItem {
        String FString;
        TObject* FObject = nullptr;
    };
    std::vector<TStringItem> FList;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
    TNotifyEvent FOnChange;
    TNotifyEvent FOnChanging;

    void CheckIndex(int32_t Index) const;
};

// ---- Streams ----

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// Byte stream. Positions and sizes are 64-bit.
class TStream : public TObject {
public:
    // Reads up to Count bytes; the number read.
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    // Writes up to Count bytes; the number written.
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // The new position.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Value) { Seek(Value, soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t NewSize);

    // All or an EReadError / EWriteError.
    void ReadBuffer(void* Buffer, int64_t Count);
    void WriteBuffer(const void* Buffer, int64_t Count);
    // Copies Count bytes from Source's position; Count 0 (or less) copies all of Source
    // from its start. The number copied.
    int64_t CopyFrom(TStream& Source, int64_t Count);
};

// A growable block of memory.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    // New bytes are zero; the position moves to the end when it was past it.
    void SetSize(int64_t NewSize) override;

    // Valid until the size changes.
    uint8_t* Memory() { return FData.data(); }
    const uint8_t* Memory() const { return FData.data(); }
    void Clear();
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;
    void LoadFromFile(const String& FileName);
    void SaveToFile(const String& FileName) const;

private:
    TBytes FData;
    int64_t FPosition = 0;
};

// Mode of TFileStream: fmCreate makes or truncates the file; otherwise one of the
// fmOpen... values, possibly or-ed with a share flag (ignored on POSIX).
inline constexpr uint16_t fmCreate = 0xFF00;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
public:
    // Raises EFCreateError / EFOpenError naming the file and the system's reason.
    TFileStream(const String& FileName, uint16_t Mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // Cuts or extends the file; the position moves to the new end.
    void SetSize(int64_t NewSize) override;
    const String& FileName() const { return FFileName; }

private:
    String FFileName;
    int FHandle = -1;
};

} // namespace zemfa
