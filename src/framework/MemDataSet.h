// The in-memory dataset: a TDataSet whose records are those of a TMemData record store,
// and the blob stream over a blob field of its current record.
#pragma once

#include "framework/EditBuffer.h"
#include "framework/MemDS.h"
#include "framework/MemData.h"
#include "framework/SharedRef.h"
#include "rtl/DB.h"

#include <memory>
#include <vector>

namespace zemfa {

inline constexpr const char* SNoDataObject = "The dataset has no data object";
// Argument: the field name.
inline constexpr const char* SNotBlobField = "Field '%s' is not a blob field";
// Arguments: the field name, the bytes of the value, the bytes of the field's buffer.
inline constexpr const char* SFieldBufferTooSmall =
    "Value of field '%s' needs %d bytes, the field's buffer holds %d";
inline constexpr const char* SInvalidBookmark = "Invalid bookmark";

// Field definitions come from the data's field descriptors (one per top-level data
// field, FieldNo as in the record), values travel between fields and record slots in
// the native formats, and edits go through an edit buffer that keeps the old record.
//
// A subclass that stores changes elsewhere first (a server) overrides PerformAppend,
// PerformUpdate and PerformDelete: they run before the records in memory change, so
// when one raises the records stay as they were and an edit stays open.
class TMemDataSet : public TDataSet {
public:
    explicit TMemDataSet(TComponent* AOwner);
    ~TMemDataSet() override;

    // The record store; nullptr until one is given or created at open.
    TMemData* GetData() const { return FData; }
    // A record store the caller keeps (the dataset must be closed).
    void SetData(TMemData* Value);
    // A record store the dataset owns from now on.
    void SetData(std::unique_ptr<TMemData> Value);

    // The descriptor behind a bound field; raises for a field of no descriptor.
    TFieldDesc& GetFieldDesc(const TField& Field) const;
    // The record the fields read: the new values while editing, the old ones while
    // old values are read, else the current record; nullptr for none.
    void* GetActiveRecBuf() const;
    // The value object of a blob or object field in the active record, without a
    // reference of the caller's own; raises without a current record.
    TSharedObject* GetFieldObject(const TFieldDesc& FieldDesc) const;
    TSharedObject* GetFieldObject(const String& FieldName) const;
    // The value object of a field of the record being edited or inserted, made that
    // record's own first, so that changing it leaves the old record's value as it was;
    // raises outside an edit.
    TSharedObject* GetEditedFieldObject(const TFieldDesc& FieldDesc) const;
    // The blob of a blob field in the active record; raises for other fields.
    TBlob* GetBlob(const TField& Field) const;

    // Whether a field of the record being edited differs from its old value, told from
    // the records' bytes: 1 changed, 0 the same, -1 when the bytes cannot tell (no
    // edit, a value kept outside the record, a type whose equal values differ in bytes).
    int32_t EditedFieldChanged(const TField& Field) const;

    bool GetFieldData(const TField* Field, void* Buffer, bool NativeFormat) const override;
    void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;

    int32_t RecNo() const override;
    void SetRecNo(int32_t Value) override;
    // The records fetched so far (and those added).
    int32_t RecordCount() const override;
    TBookmark GetBookmark() const override;
    bool BookmarkValid(const TBookmark& Bookmark) const override;

    // The local order: "A; B DESC; C CIS" (see TMemData). An open dataset is sorted at
    // once; a closed one when it opens.
    const String& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const String& Value);

protected:
    // Makes the record store when none was given; the base makes none.
    virtual std::unique_ptr<TMemData> CreateData() { return nullptr; }
    // Opens the record store (when it is not open yet) and closes it again; only a
    // store that this dataset opened is closed.
    virtual void OpenData();
    virtual void CloseData();
    // The field-type map that turns data types into field types.
    virtual TFieldTypeMapClass GetFieldTypeMapClass() const { return TFieldTypeMap::Class(); }
    virtual TFieldType GetFieldType(uint16_t DataType) const;
    // The field type and definition size of a descriptor (Size: text in bytes or
    // UTF-16 units, bytes, the scale of a BCD value); ftUnknown for no field.
    virtual TFieldType GetFieldType(const TFieldDesc& FieldDesc, int32_t& Size,
                                    int32_t& Precision) const;
    virtual void InitFieldDefs();

    // Store the edited record elsewhere before memory changes; the base does nothing.
    // The edit buffer holds the new values (GetActiveRecBuf) and, for an update, the
    // old ones.
    virtual void PerformAppend() {}
    virtual void PerformUpdate() {}
    // Runs on the current record before it leaves memory.
    virtual void PerformDelete() {}

    TEditBuffer* GetEditBuffer() const { return FEditBuffer.get(); }

    void InternalOpen() override;
    void InternalClose() override;
    void InternalFirst() override;
    void InternalLast() override;
    TGetResult GetRecord(TGetMode GetMode) override;
    void InternalEdit() override;
    void InternalInsert(bool Append) override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalGotoBookmark(const TBookmark& Bookmark) override;

private:
    TMemData& CheckData() const;
    // The item a bookmark names when it is still in the record list, else nullptr.
    TItemHeader* BookmarkItem(const TBookmark& Bookmark) const;
    void CopyFieldOut(const TField& Field, TFieldDesc& Desc, const void* Rec, void* Buffer) const;
    // Which fields' values are their slots' bytes, noted at open: reads of numbers and
    // dates then skip the type checks.
    void NotePlainFields();
    // Of the descriptor GetFieldDesc gives for a field of that number.
    bool IsPlainField(int32_t FieldNo) const;
    void CopyFieldIn(const TField& Field, TFieldDesc& Desc, void* Rec, const void* Buffer);

    TMemData* FData = nullptr;
    std::unique_ptr<TMemData> FOwnedData;
    std::unique_ptr<TEditBuffer> FEditBuffer;
    std::vector<uint8_t> FPlainFields;
    String FIndexFieldNames;
    bool FOpenedData = false;
    bool FAppending = false;
};

// The value of a blob field of a TMemDataSet's active record as a stream. Reading
// streams read the record's blob; a writing stream needs the dataset in edit or insert
// mode, gives the edited record a blob of its own (the old record keeps its value),
// empties it and writes into it.
class TBlobStream : public TStream {
public:
    TBlobStream(TField* Field, TBlobStreamMode Mode);

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override;
    void SetSize(int64_t NewSize) override;

protected:
    TField* GetField() const { return FField; }
    TBlob* GetBlob() const { return FBlob.Get(); }
    TBlobStreamMode GetMode() const { return FMode; }
    // The value the stream works on from now on, from its start.
    void SetBlob(TSharedRef<TBlob> Value) {
        FBlob = std::move(Value);
        FPosition = 0;
    }

private:
    void CheckWriting() const;

    TField* FField;
    TMemDataSet* FDataSet;
    TBlobStreamMode FMode;
    TSharedRef<TBlob> FBlob;
    int64_t FPosition = 0;
};

} // namespace zemfa
