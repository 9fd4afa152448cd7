// The in-memory dataset: a TDataSet whose records are those of a TMemData record store,
// and the blob stream over a blob field of its current record.
#pragma once

#include "framework/Aggregates.h"
#include "framework/CachedUpdates.h"
#include "framework/CheckConstraints.h"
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
inline constexpr const char* SBookmarkFiltered =
    "The bookmarked record is not shown by the dataset's filter";
inline constexpr const char* SCachedUpdatesPending =
    "The dataset has cached updates: apply or cancel them first";
inline constexpr const char* SCachedUpdatesUniDirectional =
    "A unidirectional dataset cannot cache updates";
inline constexpr const char* SUpdateNotApplied = "The update handler did not apply the record";
inline constexpr const char* SApplyingUpdates =
    "Not possible while the dataset applies its cached updates";

// A handler that stores a cached change itself: it sets Action to uaApplied when it did,
// uaSkip to keep the change pending, uaAbort to stop silently; uaFail (the value it
// gets) fails the apply.
using TUpdateRecordEvent =
    std::function<void(TDataSet* DataSet, TUpdateKind UpdateKind, TUpdateAction& Action)>;
// Told why a cached change could not be stored: uaFail (the value it gets) fails the
// apply with the error, uaAbort stops it silently, uaSkip keeps the change pending and
// goes on, uaRetry runs it again (after the handler mended the fields), uaApplied takes
// it as stored.
using TUpdateErrorEvent = std::function<void(TDataSet* DataSet, Exception& E,
                                             TUpdateKind UpdateKind, TUpdateAction& Action)>;

// Field definitions come from the data's field descriptors (one per top-level data
// field, FieldNo as in the record), values travel between fields and record slots in
// the native formats, and edits go through an edit buffer that keeps the old record.
//
// A subclass that stores changes elsewhere first (a server) overrides PerformAppend,
// PerformUpdate and PerformDelete: they run before the records in memory change, so
// when one raises the records stay as they were and an edit stays open.
//
// With CachedUpdates, posts and deletes change only the records in memory and are kept
// with their update status until ApplyUpdates runs the same Perform operations for
// them, in the order in which the records were first changed. Closing the dataset
// drops the changes it keeps.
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
    void* GetActiveRecBuf() const { return RecBufOf(State()); }
    // The record the fields read in that state.
    void* RecBufOf(TDataSetState State) const;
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
    // Whether a field of the record being edited was null before the edit: 1 or 0, -1
    // when the record's bytes cannot tell.
    int32_t EditedFieldOldNull(const TField& Field) const;
    // The value of a field of the record being edited (Old: its value before the edit),
    // as Value or OldValue gives it, read from the records' bytes: a post writes each
    // changed value and the key this way. Only for whole numbers and text of the plain
    // field classes; false for any other field, or outside an edit.
    bool EditedFieldValue(const TField& Field, bool Old, Variant& Value) const;
    // Whether the application wrote a field (a null included) since the edit or insert
    // of the current record started.
    bool EditedFieldWritten(const TField& Field) const;

    bool GetFieldData(const TField* Field, void* Buffer, bool NativeFormat) const override;
    void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) override;
    bool GetFieldExactValue(const TField& Field, bool Old, TScaledNumber& Value) const override;
    bool GetFieldSinglePrecision(const TField& Field) const override;
    bool SetFieldExactValue(TField& Field, const TScaledNumber& Value) override;
    bool GetFieldNumberStorage(const TField& Field, int32_t& Bits, int32_t& Scale) const override;
    int32_t GetFieldTextLength(const TField* Field) const override;
    std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;

    // Under a filter RecNo counts the records shown up to the current one, and
    // RecordCount fetches every record and counts those shown (-1 when unidirectional):
    // both visit the records each time, so they stay right whatever changed them.
    int32_t RecNo() const override;
    void SetRecNo(int32_t Value) override;
    // The records fetched so far (and those added).
    int32_t RecordCount() const override;
    TBookmark GetBookmark() const override;
    // A record the filter hides has no valid bookmark; going to it raises.
    bool BookmarkValid(const TBookmark& Bookmark) const override;

    // The local order: "A; B DESC; C CIS" (see TMemData) that navigation follows. An
    // open dataset is sorted at once and stays on its record; a closed one is sorted when
    // it opens. A posted record moves to its place in the order.
    const String& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const String& Value);

    // ---- Aggregates and constraints ----
    // Aggregates over the records in memory (see TAggregate); their values are Null
    // while AggregatesActive is off.
    TAggregates& Aggregates() const { return *FAggregates; }
    void SetAggregates(const TAggregates& Value) { FAggregates->Assign(Value); }
    bool AggregatesActive() const { return FAggregatesActive; }
    void SetAggregatesActive(bool Value) { FAggregatesActive = Value; }
    // Whether the subclass shows a record of the store (LocalFilterActive), and a stamp
    // that changes with that choice and with the filter: aggregates count only the
    // records shown.
    bool ItemInLocalView(TItemHeader* Item) const;
    uint64_t LocalViewStamp() const { return FLocalViewStamp; }
    // Visits the stored records the dataset shows (its filter and the subclass's choice
    // applied, records held for cached deletes left out) in the order of the blocks, each
    // as the record the fields read and, with Calculate, with its calculated fields
    // calculated. The cursor and the current record's calculated values stay as they were.
    void VisitShownRecords(bool Calculate, const std::function<void(const void* Record)>& Visit);
    // Whether the value of the records shown may change without a change of the records
    // or of LocalViewStamp: a filter handler decides, or the filter reads calculated
    // fields.
    bool ShownRecordsVolatile() const;
    // Before an aggregate walks the store: records whose values are still on the
    // server are read. The base has none.
    virtual void ReadWaitingRecords() {}
    // Checked on the record before it is posted (and stored anywhere) while
    // LocalConstraints is on: a record that fails one stays in its edit.
    TCheckConstraints& Constraints() const { return *FConstraints; }
    void SetConstraints(const TCheckConstraints& Value) { FConstraints->Assign(Value); }
    bool LocalConstraints() const { return FLocalConstraints; }
    void SetLocalConstraints(bool Value) { FLocalConstraints = Value; }
    // Kept for forms that set it (only while the dataset is closed): object fields
    // always show their children under them, Fields lists the top level and FindField
    // reaches the children.
    bool ObjectView() const { return FObjectView; }
    void SetObjectView(bool Value);

    // ---- Cached updates ----
    bool CachedUpdates() const { return FCachedUpdates; }
    // Turning it off while changes wait to be applied raises; a unidirectional dataset
    // refuses it.
    void SetCachedUpdates(bool Value);
    // The kept change of the current record (usInserted while a record is inserted).
    TUpdateStatus UpdateStatus() const;
    // Changes that ApplyUpdates has not stored yet.
    bool UpdatesPending() const;
    // Posts an open edit, then stores the pending changes. When one fails nothing of the
    // call counts: the changes stay pending and the records as they were. Stored changes
    // keep their status until CommitUpdates (RestoreUpdates makes them pending again).
    void ApplyUpdates();
    // Forgets the kept changes: they are the server's now.
    void CommitUpdates();
    // Gives every changed record its values and place back; inserted records go.
    void CancelUpdates();
    // Applied changes are pending again (their transaction was rolled back).
    void RestoreUpdates();
    // CancelUpdates for the current record.
    void RevertRecord();
    const TUpdateRecordEvent& OnUpdateRecord() const { return FOnUpdateRecord; }
    void SetOnUpdateRecord(TUpdateRecordEvent Value) { FOnUpdateRecord = std::move(Value); }
    const TUpdateErrorEvent& OnUpdateError() const { return FOnUpdateError; }
    void SetOnUpdateError(TUpdateErrorEvent Value) { FOnUpdateError = std::move(Value); }

protected:
    // The bracket around storing the pending changes: the start before the first, the
    // end after the last (Success) or after a failure, when its own error is dropped.
    // An end that answers true after success says the changes are the server's for
    // good: they are forgotten at once instead of being kept as applied. When the end
    // raises after success, the apply fails.
    virtual void StartApplyUpdates() {}
    virtual bool EndApplyUpdates(bool /*Success*/) { return false; }
    // CommitUpdates is about to forget the applied changes: the subclass commits the
    // transaction that holds them when it is the dataset's to end. When it raises, the
    // changes keep their status.
    virtual void CommitAppliedUpdates() {}

    // Records the subclass hides besides the filter's (a detail showing, out of every
    // row in memory, those of its master's record): while LocalFilterActive, navigation,
    // RecNo, RecordCount and bookmarks pass over the records LocalRecordAccepted refuses.
    // It judges a record of the store.
    virtual bool LocalFilterActive() const { return false; }
    virtual bool LocalRecordAccepted(const void* /*Record*/) const { return true; }
    // Whether some records are hidden: by the filter or by the subclass.
    bool RecordsFiltered() const { return FilterActive() || LocalFilterActive(); }
    // The subclass's choice of records changed (see LocalViewStamp).
    void LocalViewChanged() { ++FLocalViewStamp; }
    void FilterChanged() override { LocalViewChanged(); }
    // The stored record whose calculated fields OnCalcFields is giving: a record a
    // filter, Locate, the local order or an aggregate visits, else the current record;
    // nullptr for the record being edited or inserted.
    const TItemHeader* CalculatedItem() const;
    // Kept changes were given back (CancelUpdates, RevertRecord): Item's record, nullptr
    // for every record. Values the subclass keeps of them are stale.
    virtual void RecordsReverted(const TItemHeader* /*Item*/) {}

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

    // ---- Reading again ----
    // Closes and opens the record store again, keeping the fields and the prepared
    // layout; raises while cached changes wait. The cursor is before the first record.
    virtual void ReopenData();
    // Back on the record of the same number (the last one when fewer came).
    void InternalRefresh() override;
    // Fill writes values into the current record through its fields (read-only ones
    // too) as if edited; the record then keeps them without being stored anywhere or
    // counted as a change. On an error the record stays as it was.
    void WriteCurrentRecord(const std::function<void()>& Fill);
    // Takes the current record out of memory only (its row is gone from the server); a
    // record with a kept change raises.
    void DropCurrentRecord();

    // Whether top-level fields may read numbers, dates and text straight from the
    // browse or edited record, as GetFieldData here does; a subclass that answers otherwise for
    // such a field turns it off before the open.
    void SetDirectFieldReads(bool Value) { FDirectFieldReads = Value; }
    void BindFields(bool Binding) override;
    // Bound fields read the long way (through GetFieldData) until restored: a subclass
    // that must see each read for a while.
    void SuspendDirectFieldReads();
    void RestoreDirectFieldReads();
    // A field's value between its native buffer and a record's slot.
    void CopyFieldOut(const TField& Field, TFieldDesc& Desc, const void* Rec, void* Buffer) const;
    void CopyFieldIn(const TField& Field, TFieldDesc& Desc, void* Rec, const void* Buffer);

    void InternalOpen() override;
    void InternalClose() override;
    // Closing drops the kept changes: not while they are being applied.
    void DoBeforeClose() override;
    void InternalFirst() override;
    void InternalLast() override;
    TGetResult GetRecord(TGetMode GetMode) override;
    void InternalEdit() override;
    void InternalInsert(bool Append) override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalGotoBookmark(const TBookmark& Bookmark) override;
    // Over the records in memory (waiting ones read first), from the first in the local
    // order; a unidirectional dataset cannot go back to them and raises.
    TBookmark LocateRecord(const std::function<bool()>& Matches) override;

private:
    struct TRecBufDeleter {
        TMemData* Data;
        void operator()(void* RecBuf) const { Data->FreeRecBuf(RecBuf); }
    };
    using TRecBufPtr = std::unique_ptr<void, TRecBufDeleter>;

    TMemData& CheckData() const;
    TCachedUpdates& Updates();
    // Calculates the calculated fields of a stored record, whatever the cursor or an edit.
    void CalculateItemFields(TItemHeader* Item);
    // Whether the local order reads a calculated field: the records are sorted once the
    // fields are bound, not before.
    bool IndexReadsCalcFields() const;
    // The local order's keys of calculated fields.
    class TCalcSortKeys;
    std::unique_ptr<TCalcSortKeys> FCalcSortKeys;
    // The record CalculateItemFields calculates.
    TItemHeader* FCalcItem = nullptr;
    // Update handlers may change field values of the record being applied, nothing else.
    void CheckNotApplying() const;
    void PostCached();
    void StorePending(std::vector<std::pair<TItemHeader*, TRecBufPtr>>& Applied);
    // Stores one kept change; false when a handler skipped it. New gets the record's
    // values after the statement (RETURNING outputs), none for a delete.
    bool ApplyRecord(TItemHeader* Item, TRecBufPtr& New);
    TUpdateAction RunUpdate(TUpdateKind Kind);
    // The cursor's record shown again after records changed under it.
    void ResyncCursor();
    // The item a bookmark names when it is still in the record list, else nullptr.
    TItemHeader* BookmarkItem(const TBookmark& Bookmark) const;
    static TBookmark BookmarkOf(TItemHeader* Item);

    // Which fields' values are their slots' bytes, noted at open: reads of numbers and
    // dates then skip the type checks.
    void NotePlainFields();
    // Of the descriptor GetFieldDesc gives for a field of that number.
    bool IsPlainField(int32_t FieldNo) const;
    // The descriptor of a field of the record being edited; null outside an edit.
    TFieldDesc* EditedFieldDesc(const TField& Field) const;
    void NoteDirectSlots();
    void CheckConstraints();
    // The descriptor of a data field of this dataset, else nullptr.
    TFieldDesc* DataFieldDesc(const TField& Field) const;
    // The descriptor of a field whose record keeps its exact value, else nullptr.
    TFieldDesc* ExactFieldDesc(const TField& Field) const;
    // The exact units that a double written to a field keeping them stands for (the
    // ones SetFieldExactValue gives, else the server's rounding of the double); raises
    // for a double that names no single value at the field's scale, and the server's
    // overflow for one beyond the column's storage.
    int64_t ExactUnitsOf(const TField& Field, const TFieldDesc& Desc, const void* Buffer) const;

    std::unique_ptr<TAggregates> FAggregates;
    std::unique_ptr<TCheckConstraints> FConstraints;
    bool FAggregatesActive = false;
    uint64_t FLocalViewStamp = 0;
    bool FLocalConstraints = true;
    bool FObjectView = false;

    // ---- Filter ----
    // GetRecord over the records the filter shows; gmCurrent moves from a record it
    // hides to the next one shown, else the prior one.
    TGetResult GetFilteredRecord(TGetMode GetMode);
    // Whether the filters show the record; the cursor stays where it is.
    bool ItemAccepted(TItemHeader* Item) const;
    // Whether the filters show the store's current record.
    bool RecordShown();
    int32_t FilteredRecNo() const;
    int32_t FilteredCount() const;
    // Set while the cursor's own record is shown again after cached changes moved it.
    bool FGotoHidden = false;

    TMemData* FData = nullptr;
    std::unique_ptr<TMemData> FOwnedData;
    std::unique_ptr<TEditBuffer> FEditBuffer;
    std::vector<uint8_t> FPlainFields;
    std::unique_ptr<TCachedUpdates> FUpdates;
    TUpdateRecordEvent FOnUpdateRecord;
    TUpdateErrorEvent FOnUpdateError;
    // The record whose kept change is being stored.
    TItemHeader* FApplyingItem = nullptr;
    String FIndexFieldNames;
    bool FOpenedData = false;
    bool FAppending = false;
    // By field number - 1: written since the edit or insert started.
    std::vector<bool> FWrittenFields;
    bool FCachedUpdates = false;
    bool FDirectFieldReads = true;
    // Units SetFieldExactValue gives the write it makes.
    const int64_t* FGivenUnits = nullptr;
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
