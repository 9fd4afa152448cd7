/*
 * Presents the records of a TMemData store as a dataset: it opens the store, describes its fields,
 * moves its cursor, and reads, edits, filters, orders and posts records. A field read first picks
 * a record, either the store's current one or a buffer of FEditBuffer depending on the dataset's
 * state, and then a slot through the field's one-based number in the store's descriptors. Field
 * writes go to the edit buffer's new record, and posting sends them on before the store's record
 * takes them, or hands them to the cached updates. InternalOpen has to make the edit buffer and
 * note the plain fields before fields are bound or edited. Filters, searches and calculations
 * borrow the store's cursor or FCalcItem for a while and put it back. The stream class at the end
 * reads and writes a blob value of the same records.
 */
#include "framework/MemDataSet.h"

#include "framework/KyConsts.h"
#include "rtl/DBFields.h"
#include "rtl/ScaledNumber.h"
#include "rtl/ScopeGuard.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace zemfa {

namespace {

// The marks of the plain fields: read as the slot's bytes, and written so when the store
// takes their type.
constexpr uint8_t PlainRead = 1;
constexpr uint8_t PlainStored = 2;

// A dtGuid counts as narrow text here, so code that needs a value's length singles it out:
// CopyFieldOut takes its slot size instead, and GetFieldTextLength declines it.
bool IsNarrowText(uint16_t DataType) {
    return DataType == dtString || DataType == dtExtString || DataType == dtFixedChar ||
           DataType == dtGuid;
}

bool IsWideText(uint16_t DataType) {
    return DataType == dtWideString || DataType == dtExtWideString || DataType == dtFixedWideChar;
}

bool IsVarBytes(uint16_t DataType) {
    return DataType == dtVarBytes || DataType == dtExtVarBytes;
}

// Bytes of a UTF-8 text longer than its declared characters can take; a value in the
// string heap stops at 16-bit lengths.
constexpr int32_t MaxUtf8Bytes = 4;
constexpr int32_t MaxHeapLen = 0xFFFF;

// The common slot sizes as single moves.
void CopySlot(void* To, const void* From, int32_t Size) {
    // A constant size lets the compiler turn memcpy into one load and store without demanding
    // alignment of either pointer. Size is cast to an unsigned type in the default case, so it
    // must not be negative.
    switch (Size) {
    case 8:
        std::memcpy(To, From, 8);
        break;
    case 4:
        std::memcpy(To, From, 4);
        break;
    case 2:
        std::memcpy(To, From, 2);
        break;
    default:
        std::memcpy(To, From, size_t(Size));
    }
}

} // namespace

// A local order's calculated fields: a field's key number is its place in the fields,
// its value for a record that of the record's own calculation.
class TMemDataSet::TCalcSortKeys : public TSortKeySource {
public:
    explicit TCalcSortKeys(TMemDataSet& DataSet) : FDataSet(DataSet) {}

    // Answers -1 for a name that is unknown, belongs to a field that is not calculated, or belongs
    // to a child of another field. Any other answer is an index that ReadSortKeys uses on
    // Fields(), so the list must keep its order between the two calls.
    int32_t FindSortKey(const String& Name) override {
        const TField* Field = FDataSet.FindField(Name);
        return Field != nullptr && Field->Calculated() && Field->ParentField() == nullptr
                   ? Field->Index()
                   : -1;
    }

    void ReadSortKeys(TItemHeader* Item, const std::vector<TSortColumn>& Columns,
                      Variant* Keys) override {
        // Made before the calculation and destroyed only after the last key has been read, so the
        // values computed for Item are still there in the loop below.
        const TCalcValuesKept Keep(FDataSet, true);
        FDataSet.CalculateItemFields(Item);
        // Only columns without a descriptor are filled. Those with one have their value in the
        // record itself, and their entry in Keys is left as it came.
        for (size_t C = 0; C < Columns.size(); ++C)
            if (Columns[C].FieldDesc == nullptr)
                Keys[C] = FDataSet.FieldExactValue(*FDataSet.Fields()[Columns[C].SourceKey]);
    }

private:
    TMemDataSet& FDataSet;
};

TMemDataSet::TMemDataSet(TComponent* AOwner)
    : TDataSet(AOwner), FCalcSortKeys(std::make_unique<TCalcSortKeys>(*this)),
      FAggregates(std::make_unique<TAggregates>(this)),
      FConstraints(std::make_unique<TCheckConstraints>()) {}

TMemDataSet::~TMemDataSet() {
    // The edit buffer and the kept changes release their records through the data
    // object: they go first.
    FEditBuffer.reset();
    FUpdates.reset();
}

// The store is borrowed: the caller owns it and must keep it alive as long as the dataset uses it.
// A store owned from an earlier call is destroyed here, which is why the dataset has to be
// inactive.
void TMemDataSet::SetData(TMemData* Value) {
    CheckInactive();
    FOwnedData.reset();
    FData = Value;
}

// Ownership moves in, but FData is the working pointer for owned and borrowed stores alike, so the
// other methods need not know which kind they have.
void TMemDataSet::SetData(std::unique_ptr<TMemData> Value) {
    CheckInactive();
    FOwnedData = std::move(Value);
    FData = FOwnedData.get();
}

TMemData& TMemDataSet::CheckData() const {
    if (FData == nullptr) DatabaseError(SNoDataObject);
    return *FData;
}

// ---- Opening ----

void TMemDataSet::OpenData() {
    // Remembers whether this dataset did the opening. A store that was already active belongs to
    // someone else's session too, and CloseData then leaves it open.
    FOpenedData = !FData->GetActive();
    if (FOpenedData) FData->Open();
}

void TMemDataSet::CloseData() {
    if (FOpenedData && FData != nullptr) FData->Close();
    FOpenedData = false;
}

TFieldType TMemDataSet::GetFieldType(uint16_t DataType) const {
    return GetFieldTypeMapClass()->GetFieldType(DataType);
}

TFieldType TMemDataSet::GetFieldType(const TFieldDesc& FieldDesc, int32_t& Size,
                                     int32_t& Precision) const {
    // Size is in the field's own units: bytes for narrow text, 16-bit units for wide text. A heap
    // text declared with 100 characters gets 400 bytes, one with 20000 would need 80000 and stops
    // at 65535. Text held in the slot gives its slot size less the terminator, so a 31-byte narrow
    // slot or a 62-byte wide one both give 30.
    const uint16_t DataType = FieldDesc.GetDataType();
    const TFieldType FieldType = GetFieldType(DataType);
    const bool Heap = TData::IsHeapDataType(DataType);
    Size = 0;
    Precision = 0;
    if (IsNarrowText(DataType))
        Size = Heap ? std::min(FieldDesc.GetLength() * MaxUtf8Bytes, MaxHeapLen)
                    : FieldDesc.GetSize() - 1;
    else if (IsWideText(DataType))
        // Surrogate pairs take two units of a declared character.
        Size = Heap ? std::min(FieldDesc.GetLength() * 2, MaxHeapLen) : FieldDesc.GetSize() / 2 - 1;
    else if (DataType == dtBytes || IsVarBytes(DataType))
        Size = FieldDesc.GetLength();
    else if (FieldType == ftBCD || FieldType == ftFMTBcd) {
        // For decimals Size carries the scale and Precision the declared length. A scale of 6 is
        // cut to 4 for ftBCD but kept for ftFMTBcd, and a negative scale becomes 0.
        Size = std::clamp(FieldDesc.GetScale(), 0, FieldType == ftBCD ? 4 : 63);
        Precision = FieldDesc.GetLength();
    }
    return FieldType;
}

void TMemDataSet::InitFieldDefs() {
    FieldDefs().Clear();
    for (const auto& Desc : FData->Fields()) {
        // Child descriptors and those of another kind get no definition, nor do types the map does
        // not know. There can thus be fewer definitions than descriptors.
        if (Desc->HasParent() || Desc->GetFieldDescKind() != fdkData) continue;
        int32_t Size = 0;
        int32_t Precision = 0;
        const TFieldType FieldType = GetFieldType(*Desc, Size, Precision);
        if (FieldType == ftUnknown) continue;
        TFieldDef* Def = FieldDefs().AddFieldDef();
        Def->SetName(Desc->GetName());
        Def->SetDataType(FieldType);
        Def->SetSize(Size);
        Def->SetPrecision(Precision);
        // Because descriptors may be skipped above, a definition's place in the list does not tell
        // its descriptor. This number does, and GetFieldDesc and the other lookups rely on it.
        Def->SetFieldNo(Desc->GetFieldNo());
        TFieldAttributes Attributes = 0;
        if (Desc->GetHidden()) Attributes |= faHiddenCol;
        if (Desc->GetReadOnly()) Attributes |= faReadonly;
        if (Desc->GetRequired()) Attributes |= faRequired;
        if (Desc->GetFixed()) Attributes |= faFixed;
        Def->SetAttributes(Attributes);
    }
}

void TMemDataSet::InternalOpen() {
    if (FData == nullptr) SetData(CreateData());
    CheckData();
    // Tested before OpenData, so a refused combination never opens the store.
    if (FCachedUpdates && FData->GetUniDirectional()) DatabaseError(SCachedUpdatesUniDirectional);
    OpenData();
    try {
        // Set before the index names and the sort, since an order may name calculated fields for
        // which the store has no descriptor and only this source has values.
        FData->SetSortKeySource(FCalcSortKeys.get());
        if (!FIndexFieldNames.empty()) {
            FData->SetIndexFieldNames(FIndexFieldNames);
            // An order that reads calculated fields cannot be built yet: the sort is left to
            // BindFields, which runs it once those fields can be calculated.
            if (!IndexReadsCalcFields()) FData->SortItems();
        }
        InitFieldDefs();
        NotePlainFields();
        FEditBuffer = std::make_unique<TEditBuffer>(*FData);
    } catch (...) {
        // The store may outlive this dataset, so it must not keep a pointer to FCalcSortKeys after
        // a failed open. CloseData then closes it only if this call opened it.
        FData->SetSortKeySource(nullptr);
        CloseData();
        throw;
    }
}

bool TMemDataSet::IndexReadsCalcFields() const {
    if (FData == nullptr) return false;
    // A name counts only if the store has no field of that name and the dataset has a calculated
    // one; a store field of the same name wins. One such column is enough to delay the sort.
    return std::any_of(FData->GetIndexFields().begin(), FData->GetIndexFields().end(),
                       [this](const TIndexField& Index) {
                           const TField* Field = FindField(Index.FieldName);
                           return FData->Fields().FindField(Index.FieldName) == nullptr &&
                                  Field != nullptr && Field->Calculated();
                       });
}

void TMemDataSet::ReopenData() {
    CheckNotApplying();
    CheckData();
    // Reading again would drop them unasked.
    if (UpdatesPending()) DatabaseError(SCachedUpdatesPending);
    // The kept changes release their records through the store, so they go before it is closed.
    // UpdatesPending has just shown that none of them still waits to be applied.
    FUpdates.reset();
    // A store this dataset did not open stays open here, and OpenData then finds it active and
    // leaves it as it is.
    CloseData();
    OpenData();
    if (!FIndexFieldNames.empty()) {
        FData->SetIndexFieldNames(FIndexFieldNames);
        FData->SortItems();
    }
}

void TMemDataSet::InternalRefresh() {
    // RecNo gives -1 when there is no numbered position, and the maximum turns that into the first
    // record.
    const int32_t Target = std::max(RecNo(), 1);
    ReopenData();
    InternalFirst();
    if (GetRecord(gmNext) != grOK) return;
    // The call above already stands on record 1, so a target of 5 takes four more steps. If only 3
    // records are left, GetRecord answers grEOF on the third step and the cursor stays on the last
    // one.
    for (int32_t I = 1; I < Target && GetRecord(gmNext) == grOK; ++I) {
    }
}

void TMemDataSet::WriteCurrentRecord(const std::function<void()>& Fill) {
    CheckData();
    // Fill writes into a copy of the current record, so there must be one, and no edit of the
    // user's may be under way because it would share the same edit buffer.
    if (State() != dsBrowse || FData->GetCurrentRecord() == nullptr) DatabaseError(SDataSetEmpty);
    // The server's values go in where the application may not write.
    std::vector<TField*> ReadOnly;
    // Only fields that are read-only now are collected, so that Restore does not lock a field that
    // was writable before the call.
    for (int32_t I = 0; I < FieldCount(); ++I)
        if (Fields()[I]->ReadOnly()) ReadOnly.push_back(Fields()[I]);
    const auto Restore = [&] {
        for (TField* Field : ReadOnly)
            Field->SetReadOnly(true);
        SetState(dsBrowse);
        SetModified(false);
    };
    for (TField* Field : ReadOnly)
        Field->SetReadOnly(false);
    // The buffer becomes active before the state changes: in dsEdit, RecBufOf answers null while
    // the buffer is inactive.
    FEditBuffer->Edit();
    SetState(dsEdit);
    try {
        Fill();
        // Posts the buffer directly and not through InternalPost, so the values reach the local
        // record without PerformUpdate, constraints or an entry in the cached updates.
        FEditBuffer->Post(false);
    } catch (...) {
        FEditBuffer->Cancel();
        Restore();
        throw;
    }
    Restore();
}

void TMemDataSet::DropCurrentRecord() {
    CheckData();
    if (State() != dsBrowse || FData->GetCurrentRecord() == nullptr) DatabaseError(SDataSetEmpty);
    // A record with a cached change is refused, as dropping it would take away the row that change
    // belongs to.
    if (UpdateStatus() != usUnmodified) DatabaseError(SCachedUpdatesPending);
    DoBeforeScroll();
    // Removes the record from the local store only. PerformDelete is not called, unlike in
    // InternalDelete. Resync follows because the dataset's position referred to the record that is
    // gone.
    FData->DeleteRecord();
    Resync();
    DoAfterScroll();
}

void TMemDataSet::InternalClose() {
    // Kept changes and the edit buffer hold records of the store and release them through it, so
    // both go before CloseData.
    FUpdates.reset();
    FEditBuffer.reset();
    FPlainFields.clear();
    // A shared store may by now have the sort source of another dataset; only this dataset's own
    // is withdrawn.
    if (FData != nullptr && FData->GetSortKeySource() == FCalcSortKeys.get())
        FData->SetSortKeySource(nullptr);
    CloseData();
}

// ---- Fields ----

TFieldDesc& TMemDataSet::GetFieldDesc(const TField& Field) const {
    if (FData == nullptr) DatabaseError(SNoDataObject);
    const TFieldDescs& Descs = FData->Fields();
    const int32_t FieldNo = Field.FieldNo();
    // Field numbers start at 1. A field without a descriptor, such as one numbered 0, raises here,
    // whereas DataFieldDesc answers null for it.
    if (FieldNo < 1 || FieldNo > Descs.Count())
        DatabaseError(Format(SFieldNotFound, {Field.FieldName()}));
    return *Descs.begin()[FieldNo - 1];
}

void TMemDataSet::NotePlainFields() {
    // One mark is noted per descriptor, in their order, with 0 for a field that is not plain.
    // IsPlainField compares the two counts to notice that descriptors have been added since.
    FPlainFields.clear();
    for (const auto& Desc : FData->Fields()) {
        const uint16_t DataType = Desc->GetDataType();
        // Text, byte strings and complex values are left out because their slots need a length, a
        // terminator or a pointer handled on the way to a field's buffer.
        const bool Plain = !IsNarrowText(DataType) && !IsWideText(DataType) &&
                           !IsVarBytes(DataType) && DataType != dtBytes &&
                           !FData->IsComplexDataType(DataType);
        // PlainStored: the store takes the type too, so a write may copy the bytes.
        FPlainFields.push_back(!Plain                                   ? 0
                               : FData->GetBufferSize(DataType, 0) == 0 ? PlainRead
                                                                        : PlainStored);
    }
}

bool TMemDataSet::IsPlainField(int32_t FieldNo) const {
    // Descriptors made after the open are asked the long way.
    const auto Index = size_t(FieldNo - 1);
    // A field number of 0 wraps to a huge index and fails the bound test, so it needs no test of
    // its own. The answer is true for both marks; CopyFieldIn looks at the mark itself before it
    // copies bytes into the store.
    return FPlainFields.size() == size_t(FData->Fields().Count()) && Index < FPlainFields.size() &&
           FPlainFields[Index];
}

void TMemDataSet::BindFields(bool Binding) {
    TDataSet::BindFields(Binding);
    // Direct slots depend on each field's number and buffer size, so they are noted only after the
    // base class has bound the fields.
    if (Binding && FDirectFieldReads && FData != nullptr) NoteDirectSlots();
    // Calculated fields have values only from here on.
    if (Binding && !FIndexFieldNames.empty() && IndexReadsCalcFields()) FData->SortItems();
}

void TMemDataSet::SuspendDirectFieldReads() {
    // An empty slot replaces each noted one. FDirectFieldReads itself is not touched, so
    // RestoreDirectFieldReads can tell whether to note them again.
    for (int32_t I = 0; I < FieldCount(); ++I)
        SetDirectSlot(*Fields()[I], TDirectSlot{});
}

void TMemDataSet::RestoreDirectFieldReads() {
    // An inactive dataset needs nothing here, as BindFields notes the slots at the next open.
    if (FDirectFieldReads && FData != nullptr && Active()) NoteDirectSlots();
}

// The record store's GetNull reads the indicator for every value but complex ones
// (record sets test those through their objects): text in the string heap is the
// only complex value read here.
void TMemDataSet::NoteDirectSlots() {
    const TFieldDescs& Descs = FData->Fields();
    for (int32_t I = 0; I < FieldCount(); ++I) {
        TField& Field = *Fields()[I];
        const int32_t FieldNo = Field.FieldNo();
        // Children of other fields and fields without a descriptor get no slot and go on reading
        // through GetFieldData.
        if (Field.ParentField() != nullptr || FieldNo < 1 || FieldNo > Descs.Count()) continue;
        const TFieldDesc& Desc = *Descs.begin()[FieldNo - 1];
        const uint16_t DataType = Desc.GetDataType();
        TDirectSlot Slot;
        Slot.Record = FData->CurrentRecordAddress();
        Slot.Offset = Desc.GetOffset();
        Slot.NullOffset = FData->GetNullFlagOffset(Desc);
        Slot.NullMask = TData::GetNullFlagMask(Desc);
        if (IsPlainField(FieldNo)) {
            // A buffer too small for the slot is refused the long way.
            Slot.Size = Desc.GetSize();
            if (Slot.Size <= 0 || Slot.Size > Field.GetDataSize()) continue;
            // Edits write numbers where fetches do; text lengths only fetches keep.
            if (FEditBuffer != nullptr) Slot.EditRecord = FEditBuffer->NewRecordAddress();
        } else if (DataType == dtString || DataType == dtExtString || DataType == dtFixedChar) {
            // Text also needs the place of its length and the room in the field's buffer. Indirect
            // says that the slot holds a pointer to the characters, the case CopyFieldOut resolves
            // with ReadSlotPtr. EditRecord stays unset for text.
            Slot.LenOffset = Desc.GetLenOffset();
            Slot.Room = Field.GetDataSize();
            Slot.Indirect = TData::IsHeapDataType(DataType);
        } else {
            continue;
        }
        SetDirectSlot(Field, Slot);
    }
}

void* TMemDataSet::RecBufOf(TDataSetState State) const {
    if (FData == nullptr || FEditBuffer == nullptr) return nullptr;
    // Picks the record that field reads in a given state work on. Null means there is none, and
    // GetFieldData then reports no value. While editing, an inactive buffer gives null and does
    // not fall back to the current record.
    switch (State) {
    case dsEdit:
    case dsInsert:
        return FEditBuffer->GetActive() ? FEditBuffer->GetNewRecBuf() : nullptr;
    case dsOldValue:
        // Outside an edit the old value is simply the current record. Within an edit the old
        // buffer can be null, which EditedFieldDesc tests for.
        if (FEditBuffer->GetActive()) return const_cast<void*>(FEditBuffer->GetOldRecBuf());
        return FData->GetCurrentRecord();
    case dsCalcFields:
        // CalculateItemFields sets FCalcItem to have some other record calculated without moving
        // the cursor, so it comes before both the edited and the current record.
        if (FCalcItem != nullptr) return TMemData::GetItemRecord(FCalcItem);
        // The calculation of a record being edited sees its new values.
        if (FEditBuffer->GetActive()) return FEditBuffer->GetNewRecBuf();
        return FData->GetCurrentRecord();
    default:
        return FData->GetCurrentRecord();
    }
}

TSharedObject* TMemDataSet::GetFieldObject(const TFieldDesc& FieldDesc) const {
    const void* Rec = GetActiveRecBuf();
    if (Rec == nullptr) DatabaseError(SNoCurrentRecord);
    return FData->GetFieldObject(FieldDesc, Rec);
}

TSharedObject* TMemDataSet::GetFieldObject(const String& FieldName) const {
    return GetFieldObject(CheckData().Fields().FieldByName(FieldName));
}

TSharedObject* TMemDataSet::GetEditedFieldObject(const TFieldDesc& FieldDesc) const {
    void* Rec = State() == dsEdit || State() == dsInsert ? GetActiveRecBuf() : nullptr;
    if (Rec == nullptr) DatabaseError(SNotEditing);
    // The record store changes the edited record's slot, not the descriptor.
    auto& Desc = const_cast<TFieldDesc&>(FieldDesc);
    // The old record may share this object, so the edited one is detached before the caller
    // changes it. A new object is made only if the slot still has none after that.
    FData->DetachComplexField(Desc, Rec, true);
    if (FData->GetFieldObject(Desc, Rec) == nullptr) FData->CreateComplexField(Rec, Desc);
    return FData->GetFieldObject(Desc, Rec);
}

TBlob* TMemDataSet::GetBlob(const TField& Field) const {
    const TFieldDesc& Desc = GetFieldDesc(Field);
    if (!TData::IsBlobDataType(Desc.GetDataType()))
        DatabaseError(Format(SNotBlobField, {Field.FieldName()}));
    // A null object is a valid answer and means the slot holds none. The cast is checked as well
    // as the descriptor's type, since the object itself may be of another class.
    TSharedObject* Object = GetFieldObject(Desc);
    auto* Blob = dynamic_cast<TBlob*>(Object);
    if (Object != nullptr && Blob == nullptr)
        DatabaseError(Format(SNotBlobField, {Field.FieldName()}));
    return Blob;
}

bool TMemDataSet::GetFieldData(const TField* Field, void* Buffer, bool) const {
    // Browsing reads the current record, the commonest case: taken without the calls.
    const void* Rec = State() == dsBrowse && FData != nullptr && FEditBuffer != nullptr
                          ? FData->GetCurrentRecord()
                          : GetActiveRecBuf();
    // False stands for a null value and for no record at all. With a null Buffer the caller only
    // asks whether there is a value, and nothing is copied.
    if (Rec == nullptr) return false;
    const TFieldDescs& Descs = FData->Fields();
    const int32_t FieldNo = Field->FieldNo();
    // The descriptor is taken directly for a number in range; any other goes to GetFieldDesc for
    // the sake of the error it raises.
    TFieldDesc& Desc = FieldNo >= 1 && FieldNo <= Descs.Count() ? *Descs.begin()[FieldNo - 1]
                                                                : GetFieldDesc(*Field);
    if (FData->GetNull(Desc, Rec)) return false;
    if (Buffer == nullptr) return true;
    // A number, date or Boolean is the slot's bytes: copied here, the rest (and a buffer
    // too small) the long way.
    const auto Index = size_t(FieldNo - 1);
    if (Index < FPlainFields.size() && FPlainFields[Index] != 0 &&
        FPlainFields.size() == size_t(Descs.Count())) {
        const int32_t Size = Desc.GetSize();
        // A slot larger than the field's buffer is not copied here but falls through to
        // CopyFieldOut, which raises with both sizes.
        if (Size <= Field->GetDataSize()) {
            CopySlot(Buffer, FData->GetFieldSlot(Desc, Rec), Size);
            return true;
        }
    }
    CopyFieldOut(*Field, Desc, Rec, Buffer);
    return true;
}

int32_t TMemDataSet::GetFieldTextLength(const TField* Field) const {
    // The answer -1 means that no length can be given this way, because of the field's kind or
    // type, a null value or a missing record. An empty text gives 0. The count is in bytes for
    // narrow text and in 16-bit units for wide text.
    if (Field->FieldKind() != fkData || FData == nullptr) return -1;
    const void* Rec = State() == dsBrowse && FEditBuffer != nullptr ? FData->GetCurrentRecord()
                                                                    : GetActiveRecBuf();
    if (Rec == nullptr) return -1;
    const TFieldDescs& Descs = FData->Fields();
    const int32_t FieldNo = Field->FieldNo();
    if (FieldNo < 1 || FieldNo > Descs.Count()) return -1;
    TFieldDesc& Desc = *Descs.begin()[FieldNo - 1];
    const uint16_t DataType = Desc.GetDataType();
    if (DataType == dtGuid || (!IsNarrowText(DataType) && !IsWideText(DataType)) ||
        FData->GetNull(Desc, Rec))
        return -1;
    return FData->GetValueLen(Desc, Rec);
}

TFieldDesc* TMemDataSet::EditedFieldDesc(const TField& Field) const {
    // Gives a descriptor only where there are two records to compare: in dsEdit with an active
    // buffer and an old record. The callers below can then use both buffers without testing them
    // again; an insert always ends here.
    if (State() != dsEdit || FEditBuffer == nullptr || !FEditBuffer->GetActive() ||
        FEditBuffer->GetOldRecBuf() == nullptr || Field.DataSet() != this)
        return nullptr;
    const int32_t FieldNo = Field.FieldNo();
    if (FieldNo < 1 || FieldNo > FData->Fields().Count()) return nullptr;
    return FData->Fields().begin()[FieldNo - 1].get();
}

bool TMemDataSet::EditedFieldWritten(const TField& Field) const {
    if ((State() != dsEdit && State() != dsInsert) || Field.DataSet() != this) return false;
    const auto Index = size_t(Field.FieldNo() - 1);
    // The mark tells that SetFieldData was called for the field during this edit or insert, even
    // if it wrote the value that was already there.
    return Index < FWrittenFields.size() && FWrittenFields[Index];
}

int32_t TMemDataSet::EditedFieldOldNull(const TField& Field) const {
    TFieldDesc* Desc = EditedFieldDesc(Field);
    // Three answers: 1 for an old value that was null, 0 for one that was not, and -1 where the
    // comparison is not offered.
    if (Desc == nullptr) return -1;
    const uint16_t DataType = Desc->GetDataType();
    const bool Text = DataType == dtString || DataType == dtExtString;
    if (!Text && !IsPlainField(Field.FieldNo())) return -1;
    return FData->GetNull(*Desc, FEditBuffer->GetOldRecBuf()) ? 1 : 0;
}

int32_t TMemDataSet::EditedFieldChanged(const TField& Field) const {
    TFieldDesc* Found = EditedFieldDesc(Field);
    // Answers 1 for changed, 0 for unchanged and -1 where the bytes cannot decide, in which case
    // the caller has to compare the values themselves.
    if (Found == nullptr) return -1;
    const int32_t FieldNo = Field.FieldNo();
    TFieldDesc& Desc = *Found;
    const uint16_t DataType = Desc.GetDataType();
    const bool Text = DataType == dtString || DataType == dtExtString;
    if (!Text && !IsPlainField(FieldNo)) return -1;
    const void* New = FEditBuffer->GetNewRecBuf();
    const void* Old = FEditBuffer->GetOldRecBuf();
    const bool NewNull = FData->GetNull(Desc, New);
    const bool OldNull = FData->GetNull(Desc, Old);
    // Two nulls are unchanged, and a null against a value is a change. The slots are not looked at
    // in either case, so both values are present from here on.
    if (NewNull || OldNull) return NewNull != OldNull;
    // Doubles of a scaled column may be equal where the values differ.
    if (Desc.GetExactScale() >= 0)
        return TData::GetExactUnits(Desc, New) != TData::GetExactUnits(Desc, Old);
    int32_t Len = Desc.GetSize();
    const void* NewData = FData->GetFieldSlot(Desc, New);
    const void* OldData = FData->GetFieldSlot(Desc, Old);
    if (Text) {
        Len = FData->GetValueLen(Desc, New);
        // Texts of different length differ without a look at their characters. For equal lengths,
        // heap text needs its pointers followed first: the slots hold addresses, and equal texts
        // may lie at different ones.
        if (Len != FData->GetValueLen(Desc, Old)) return 1;
        if (DataType == dtExtString) {
            NewData = ReadSlotPtr(NewData);
            OldData = ReadSlotPtr(OldData);
        }
    }
    // A length of 0 is reached by two empty texts, which are equal, and keeps memcmp away from
    // their pointers.
    if (Len <= 0 || std::memcmp(NewData, OldData, size_t(Len)) == 0) return 0;
    // Different bytes are a different value only where each value has one form: a
    // double's zero has two, a decimal's digits more.
    switch (DataType) {
    case dtString:
    case dtExtString:
    case dtInt8:
    case dtInt16:
    case dtInt32:
    case dtInt64:
    case dtUInt8:
    case dtUInt16:
    case dtUInt32:
    case dtUInt64:
    case dtBCD:
        return 1;
    default:
        return -1;
    }
}

bool TMemDataSet::EditedFieldValue(const TField& Field, bool Old, Variant& Value) const {
    // An element of an array or object field reads through its parent.
    TFieldDesc* Desc = Field.ParentField() == nullptr ? EditedFieldDesc(Field) : nullptr;
    // Scaled columns are refused because their record holds units beside the double, and the
    // double alone may not give the full value.
    if (Desc == nullptr || Desc->GetExactScale() >= 0) return false;
    const uint16_t DataType = Desc->GetDataType();
    // The type first: a class is compared only where the type can match.
    bool Known;
    // The class must match exactly, not just by descent: a derived field class may give its value
    // differently, and reading the record directly would pass it by.
    switch (Field.DataType()) {
    case ftInteger:
        Known = DataType == dtInt32 && typeid(Field) == typeid(TIntegerField);
        break;
    case ftLargeint:
        Known = DataType == dtInt64 && typeid(Field) == typeid(TLargeintField);
        break;
    case ftString:
        Known = (DataType == dtString || DataType == dtExtString) &&
                typeid(Field) == typeid(TStringField);
        break;
    default:
        return false;
    }
    const bool Text = Field.DataType() == ftString;
    if (!Known || (!Text && !IsPlainField(Field.FieldNo()))) return false;
    // EditedFieldDesc has made sure that the buffer is active and the old record exists, so either
    // pointer can be used here.
    const void* Rec = Old ? FEditBuffer->GetOldRecBuf() : FEditBuffer->GetNewRecBuf();
    // The field reads at most its size of text: a longer value is the field's to cut.
    if (Text && FData->GetValueLen(*Desc, Rec) > Field.Size()) return false;
    Value = FData->GetFieldValue(*Desc, Rec);
    return true;
}

// The record's own form (TData::GetField) is the field's native one but for bytes,
// whose buffer has the field's full size, and variable bytes, which lead with their
// length.
void TMemDataSet::CopyFieldOut(const TField& Field, TFieldDesc& Desc, const void* Rec,
                               void* Buffer) const {
    // Expects a value that is not null; GetFieldData has tested this before it calls.
    const uint16_t DataType = Desc.GetDataType();
    // A number, date or Boolean is the slot's bytes: the commonest read, taken first.
    if (IsPlainField(Field.FieldNo())) {
        const int32_t Size = Desc.GetSize();
        if (Size > Field.GetDataSize())
            DatabaseError(
                Format(SFieldBufferTooSmall, {Field.FieldName(), Size, Field.GetDataSize()}));
        std::memcpy(Buffer, FData->GetFieldSlot(Desc, Rec), size_t(Size));
        return;
    }
    if (DataType == dtString || DataType == dtExtString || DataType == dtFixedChar) {
        const int32_t Len = FData->GetValueLen(Desc, Rec);
        // One byte more than the text is needed for the terminator, so 10 characters need a buffer
        // of 11. The test comes before any copying, which leaves the buffer untouched on failure.
        if (Len + 1 > Field.GetDataSize())
            DatabaseError(
                Format(SFieldBufferTooSmall, {Field.FieldName(), Len + 1, Field.GetDataSize()}));
        const void* Slot = FData->GetFieldSlot(Desc, Rec);
        if (TData::IsHeapDataType(DataType)) Slot = ReadSlotPtr(Slot);
        auto* Out = static_cast<char*>(Buffer);
        if (Len > 0) std::memcpy(Out, Slot, size_t(Len));
        Out[Len] = '\0';
        return;
    }
    int32_t Needed;
    // Works out the bytes that will be written, terminators and prefixes included: wide text of 5
    // units needs 12 bytes, 3 variable bytes need 5 with their two-byte length, and a complex
    // value needs room for a pointer.
    if (IsNarrowText(DataType))
        Needed = (DataType == dtGuid ? Desc.GetSize() : FData->GetValueLen(Desc, Rec)) + 1;
    else if (IsWideText(DataType))
        Needed = (FData->GetValueLen(Desc, Rec) + 1) * 2;
    else if (IsVarBytes(DataType))
        Needed = FData->GetValueLen(Desc, Rec) + 2;
    else if (DataType == dtBytes)
        Needed = FData->GetValueLen(Desc, Rec);
    else
        Needed = FData->IsComplexDataType(DataType) ? int32_t(sizeof(void*)) : Desc.GetSize();
    const int32_t Room = Field.GetDataSize();
    // A buffer of a field made for another layout is never overrun.
    if (Needed > Room)
        DatabaseError(Format(SFieldBufferTooSmall, {Field.FieldName(), Needed, Room}));
    auto* Out = static_cast<uint8_t*>(Buffer);
    int32_t Len = 0;
    bool Blank = false;
    // The length is written here and Out moved past it, so that GetField puts the bytes behind it.
    // For 3 bytes of data Needed is 5 and the prefix reads 3.
    if (IsVarBytes(DataType)) {
        const auto Length = static_cast<uint16_t>(Needed - 2);
        std::memcpy(Out, &Length, sizeof(Length));
        Out += sizeof(Length);
    }
    FData->GetField(Desc, Rec, Out, Len, Blank);
    // The buffer has the field's full size, so a shorter value is filled up: 4 bytes in a 10-byte
    // field are followed by 6 zeros and not by whatever the caller's buffer held.
    if (DataType == dtBytes && Len < Room) std::memset(Out + Len, 0, size_t(Room - Len));
}

void TMemDataSet::SetFieldData(TField* Field, const void* Buffer, bool) {
    if (FEditBuffer == nullptr) DatabaseError(SNotEditing);
    void* Rec = FEditBuffer->GetNewRecBuf();
    TFieldDesc& Desc = GetFieldDesc(*Field);
    const uint16_t DataType = Desc.GetDataType();
    const bool Exact = Desc.GetExactScale() >= 0 && Buffer != nullptr;
    // Worked out before the field is marked or the record touched, so a double refused by
    // ExactUnitsOf leaves both as they were.
    const int64_t Units = Exact ? ExactUnitsOf(*Field, Desc, Buffer) : 0;
    if (const auto Index = size_t(Field->FieldNo() - 1); Index < FWrittenFields.size())
        FWrittenFields[Index] = true;
    if (Buffer == nullptr) {
        // An object field's own object holds the change; a blob or plain field is cleared.
        if (TData::IsBlobDataType(DataType))
            FData->SetNull(Desc, Rec, true);
        else if (!FData->IsObjectDataType(DataType) && !FData->IsSharedObjectDataType(DataType))
            FData->PutField(Desc, Rec, nullptr, 0);
        return;
    }
    // The record shows the double a fetch of the stored value gives.
    const double Shown = Exact ? ScaledUnitsToDouble(Units, Desc.GetExactScale()) : 0;
    CopyFieldIn(*Field, Desc, Rec, Exact ? &Shown : Buffer);
    // The units go in beside the double. GetFieldExactValue and EditedFieldChanged read them and
    // not the double.
    if (Exact) TData::SetExactUnits(Desc, Rec, Units);
}

int64_t TMemDataSet::ExactUnitsOf(const TField& Field, const TFieldDesc& Desc,
                                  const void* Buffer) const {
    // SetFieldExactValue has already got the units and passes them this way, so they are not
    // derived again from a double that may have lost digits.
    if (FGivenUnits != nullptr) return *FGivenUnits;
    double Value;
    std::memcpy(&Value, Buffer, sizeof(Value));
    // A value beyond the column's own storage is the server's overflow, however many digits
    // it has; only in 64 bits can a double stand for several values of the scale.
    int32_t Bits = 64, Scale = 0;
    if (!Desc.GetNumberStorage(Bits, Scale)) Bits = 64;
    int64_t Units = 0;
    // With a scale of 2, the double 12.34 becomes 1234 units. A conversion that fails raises here
    // instead of storing a neighbouring value.
    if (!DoubleToScaledUnits(Value, Bits, Desc.GetExactScale(), Units))
        DatabaseError(Format(SInexactDouble, {FloatToStr(Value), Field.FieldName()}));
    return Units;
}

TFieldDesc* TMemDataSet::DataFieldDesc(const TField& Field) const {
    // Answers null instead of raising, for use where a field without a store value is an ordinary
    // case: another kind of field, another dataset's field or a number out of range.
    if (FData == nullptr || Field.FieldKind() != fkData || Field.DataSet() != this) return nullptr;
    const int32_t FieldNo = Field.FieldNo();
    if (FieldNo < 1 || FieldNo > FData->Fields().Count()) return nullptr;
    return FData->Fields().begin()[FieldNo - 1].get();
}

TFieldDesc* TMemDataSet::ExactFieldDesc(const TField& Field) const {
    TFieldDesc* Desc = DataFieldDesc(Field);
    // A negative exact scale marks a column that keeps no units.
    return Desc != nullptr && Desc->GetExactScale() >= 0 ? Desc : nullptr;
}

bool TMemDataSet::GetFieldNumberStorage(const TField& Field, int32_t& Bits, int32_t& Scale) const {
    const TFieldDesc* Desc = DataFieldDesc(Field);
    return Desc != nullptr && Desc->GetNumberStorage(Bits, Scale);
}

bool TMemDataSet::GetFieldExactValue(const TField& Field, bool Old, TScaledNumber& Value) const {
    TFieldDesc* Desc = ExactFieldDesc(Field);
    // A record being inserted has no old value, so the request is turned down before a buffer is
    // chosen.
    if (Desc == nullptr || (Old && State() == dsInsert)) return false;
    const void* Rec = RecBufOf(Old ? dsOldValue : State());
    if (Rec == nullptr || FData->GetNull(*Desc, Rec)) return false;
    // The pair is units and scale: 1234 with a scale of 2 stands for 12.34.
    Value = {TData::GetExactUnits(*Desc, Rec), Desc->GetExactScale()};
    return true;
}

bool TMemDataSet::GetFieldSinglePrecision(const TField& Field) const {
    if (TDataSet::GetFieldSinglePrecision(Field)) return true;
    if (FData == nullptr || Field.FieldKind() != fkData || Field.DataSet() != this) return false;
    const int32_t FieldNo = Field.FieldNo();
    if (FieldNo < 1 || FieldNo > FData->Fields().Count()) return false;
    const TFieldDesc& Desc = *FData->Fields().begin()[FieldNo - 1];
    // The slot's type is the same for every dtFloat column; only the subtype tells that this one
    // has single precision.
    return Desc.GetDataType() == dtFloat && Desc.GetSubDataType() == dtSingle;
}

bool TMemDataSet::SetFieldExactValue(TField& Field, const TScaledNumber& Value) {
    const TFieldDesc* Desc = ExactFieldDesc(Field);
    TScaledNumber AtScale = Value;
    // A column without units, or a value that cannot be brought to its scale, gives false with
    // nothing written, and the caller may set the field another way.
    if (Desc == nullptr || !RoundToScale(AtScale, Desc->GetExactScale())) return false;
    const int64_t Units = static_cast<int64_t>(AtScale.Units);
    // Points to a local variable, so the guard below has to clear it before this method is left,
    // also when SetAsFloat raises. It is declared after Units and therefore runs first.
    FGivenUnits = &Units;
    TScopeGuard Done([this] { FGivenUnits = nullptr; });
    // Goes through the field so that its usual setting path applies, ending in SetFieldData. Only
    // there does ExactUnitsOf pick up the given units: a double cannot hold every whole number
    // above 2 to the 53rd.
    Field.SetAsFloat(ScaledUnitsToDouble(Units, Desc->GetExactScale()));
    return true;
}

void TMemDataSet::CopyFieldIn(const TField& Field, TFieldDesc& Desc, void* Rec,
                              const void* Buffer) {
    const uint16_t DataType = Desc.GetDataType();
    const int32_t Room = Field.GetDataSize();
    // Text a field gave with its length keeps its zero characters.
    const int32_t Given = WrittenTextField() == &Field ? WrittenTextLength() : -1;
    if (IsNarrowText(DataType)) {
        const auto* Text = static_cast<const char*>(Buffer);
        FData->PutField(Desc, Rec, Text,
                        Given >= 0 ? std::min(Given, Room)
                                   : int32_t(::strnlen(Text, size_t(Room))));
    } else if (IsWideText(DataType)) {
        const auto* Text = static_cast<const char16_t*>(Buffer);
        // Room is in bytes and the length in 16-bit units, so a buffer of 22 bytes yields 11 units
        // at most. The scan tests the bound before it reads a unit.
        int32_t Len = Given >= 0 ? std::min(Given, Room / 2) : 0;
        while (Given < 0 && Len < Room / 2 && Text[Len] != 0)
            ++Len;
        FData->PutField(Desc, Rec, Text, Len);
    } else if (IsVarBytes(DataType)) {
        uint16_t Len;
        std::memcpy(&Len, Buffer, sizeof(Len));
        // The prefix is cut to what the buffer can hold behind it: with 12 bytes of room, a stated
        // length of 50 becomes 10.
        Len = uint16_t(std::min<int32_t>(Len, Room - 2));
        FData->PutField(Desc, Rec, static_cast<const uint8_t*>(Buffer) + 2, Len);
    } else if (DataType == dtBytes) {
        // Plain bytes carry no length, so as many are written as both the buffer and the declared
        // column have.
        FData->PutField(Desc, Rec, Buffer, std::min(Room, Desc.GetLength()));
    } else if (IsPlainField(Field.FieldNo()) &&
               FPlainFields[size_t(Field.FieldNo() - 1)] == PlainStored && Desc.GetSize() <= Room) {
        // A number, date or Boolean: its type was checked when the dataset opened.
        FData->PutPlainField(Desc, Rec, Buffer);
    } else {
        // Complex values are exempt because their buffer carries a pointer, whatever the size of
        // the slot. For the others, PutField below would read beyond a smaller buffer.
        if (Room < Desc.GetSize() && !FData->IsComplexDataType(DataType))
            DatabaseError(Format(SFieldBufferTooSmall, {Field.FieldName(), Desc.GetSize(), Room}));
        FData->PutField(Desc, Rec, Buffer, Desc.GetSize());
    }
}

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    return std::make_unique<TBlobStream>(Field, Mode);
}

// ---- Navigation ----

void TMemDataSet::InternalFirst() {
    // Puts the cursor before the first record, not on it, so the next GetRecord(gmNext) gives
    // record 1.
    CheckData().SetToBegin();
}

void TMemDataSet::InternalLast() {
    CheckData().SetToEnd();
}

// The record store leaves its last (first) record when it runs past it; the dataset
// stays on it.
TGetResult TMemDataSet::GetRecord(TGetMode GetMode) {
    TMemData& Data = CheckData();
    if (RecordsFiltered()) return GetFilteredRecord(GetMode);
    switch (GetMode) {
    // In an empty store the step back finds nothing either, and the answer is still grEOF. The
    // mirrored case holds for gmPrior.
    case gmNext:
        if (Data.GetNextRecord(nullptr)) return grOK;
        Data.GetPriorRecord(nullptr);
        return grEOF;
    case gmPrior:
        if (Data.GetPriorRecord(nullptr)) return grOK;
        Data.GetNextRecord(nullptr);
        return grBOF;
    default:
        return Data.GetCurrentRecord() != nullptr ? grOK : grEOF;
    }
}

TGetResult TMemDataSet::GetFilteredRecord(TGetMode GetMode) {
    TMemData& Data = *FData;
    // A current record that the filter hides is replaced by the next shown one, or failing that
    // the one before it. The inner calls use gmNext and gmPrior, which do not enter this branch
    // again.
    if (GetMode == gmCurrent) {
        if (Data.GetCurrentRecord() == nullptr) return grEOF;
        if (RecordShown()) return grOK;
        if (GetFilteredRecord(gmNext) == grOK || GetFilteredRecord(gmPrior) == grOK) return grOK;
        Data.SetToBegin();
        return grEOF;
    }
    const bool Forward = GetMode == gmNext;
    // Saved before the walk, because a search without a match passes over hidden records to the
    // end of the store, and the dataset has to stay on the record it showed before.
    const TMemData::TCursorPlace Place = Data.SaveCursor();
    try {
        while (Forward ? Data.GetNextRecord(nullptr) : Data.GetPriorRecord(nullptr))
            if (RecordShown()) return grOK;
    } catch (...) {
        // A handler that raised leaves the cursor where it was.
        if (!Data.GetUniDirectional()) Data.RestoreCursor(Place);
        throw;
    }
    // A forward-only store has let the blocks behind it go: it stays on its last record.
    if (Data.GetUniDirectional())
        Data.GetPriorRecord(nullptr);
    else
        Data.RestoreCursor(Place);
    return Forward ? grEOF : grBOF;
}

namespace {

// Runs Visit with the store's cursor free to move; the cursor comes back however it ends.
template <class F> auto KeepingCursor(TMemData& Data, F&& Visit) {
    // Visit's result is formed before the guard moves the cursor back, so a visitor may return
    // something it read at the cursor. Place is captured by value and does not depend on the
    // visitor.
    const TMemData::TCursorPlace Place = Data.SaveCursor();
    TScopeGuard Restore([&Data, Place] { Data.RestoreCursor(Place); });
    return Visit();
}

} // namespace

bool TMemDataSet::ItemAccepted(TItemHeader* Item) const {
    auto& Self = const_cast<TMemDataSet&>(*this);
    // RecordShown judges the store's current item, so Item has to become current for the test. The
    // cursor is put back afterwards, which keeps this const for the caller.
    return KeepingCursor(*FData, [&] {
        FData->SetCurrentItem(Item);
        return Self.RecordShown();
    });
}

bool TMemDataSet::ItemInLocalView(TItemHeader* Item) const {
    return !LocalFilterActive() || LocalRecordAccepted(TMemData::GetItemRecord(Item));
}

bool TMemDataSet::RecordShown() {
    TItemHeader* Item = FData->GetCurrentItem();
    // The local filter comes first because it needs only the record itself, without an event or a
    // calculation. Both filters have to accept the record.
    if (!ItemInLocalView(Item)) return false;
    if (!FilterActive()) return true;
    if (!FilterReadsCalcFields()) return RecordAccepted();
    // The filter decides on the record's own calculated values.
    const TCalcValuesKept Keep(*this, true);
    CalculateItemFields(Item);
    return RecordAccepted();
}

void TMemDataSet::CalculateItemFields(TItemHeader* Item) {
    TItemHeader* Saved = FCalcItem;
    // While this is set, RecBufOf reads Item for dsCalcFields. The former value is restored and
    // not simply cleared, so that one calculation may run inside another.
    FCalcItem = Item;
    TScopeGuard Restore([this, Saved] { FCalcItem = Saved; });
    CalculateRecordFields();
}

const TItemHeader* TMemDataSet::CalculatedItem() const {
    if (FCalcItem != nullptr) return FCalcItem;
    // Null also when the fields read an edit buffer: that record is a copy and has no item of its
    // own in the store.
    if (FData == nullptr || GetActiveRecBuf() != FData->GetCurrentRecord()) return nullptr;
    return FData->GetCurrentItem();
}

void TMemDataSet::VisitShownRecords(bool Calculate,
                                    const std::function<void(const void* Record)>& Visit) {
    TMemData& Data = CheckData();
    const bool Filter = FilterActive();
    const TCalcValuesKept Keep(*this, Calculate);
    KeepingCursor(Data, [&] {
        // Walks the blocks as they lie in memory and not in the dataset's order, so Visit must not
        // depend on the sequence of records.
        for (TBlockHeader* Block = Data.FirstBlock(); Block != nullptr; Block = Block->Next)
            for (int32_t I = 0; I < Block->UsedItems; ++I) {
                TItemHeader* Item = Data.GetItem(Block, I);
                // An Order of 0 or less marks an item that is not linked as a record, the same
                // test as in BookmarkItem.
                if (Item->Order <= 0 || !ItemInLocalView(Item)) continue;
                if (Filter) {
                    // The cursor moves only when a filter has to judge the record at it. Without
                    // one, Visit works from the record pointer it is given.
                    Data.SetCurrentItem(Item);
                    if (!RecordShown()) continue;
                }
                // Done directly before the visit: the calculated values belong to this one item
                // and give way to the next one's.
                if (Calculate) CalculateItemFields(Item);
                Visit(TMemData::GetItemRecord(Item));
            }
    });
}

bool TMemDataSet::ShownRecordsVolatile() const {
    // A handler may answer from things outside the records, and calculated fields may as well, so
    // a set of shown records noted earlier cannot be relied on in these cases.
    return FilterActive() && (OnFilterRecord() || FilterReadsCalcFields());
}

int32_t TMemDataSet::FilteredRecNo() const {
    TItemHeader* Current = FData->GetCurrentItem();
    // A forward-only store cannot be walked again from its beginning, so there is no number to
    // give.
    if (Current == nullptr || FData->GetUniDirectional()) return -1;
    auto& Self = const_cast<TMemDataSet&>(*this);
    const int32_t Shown = KeepingCursor(*FData, [&] {
        int32_t Count = 0;
        FData->SetToBegin();
        while (FData->GetNextRecord(nullptr)) {
            // Adds 1 for a shown record and 0 for a hidden one. If records 2, 4 and 5 are shown
            // and the current one is 5, the walk ends there with 3. It starts at the beginning on
            // each call, so the cost grows with the position.
            Count += Self.RecordShown();
            if (FData->GetCurrentItem() == Current) break;
        }
        return Count;
    });
    return Shown > 0 ? Shown : -1;
}

int32_t TMemDataSet::FilteredCount() const {
    if (FData->GetUniDirectional()) return -1;
    auto& Self = const_cast<TMemDataSet&>(*this);
    return KeepingCursor(*FData, [&] {
        int32_t Count = 0;
        FData->SetToBegin();
        while (FData->GetNextRecord(nullptr))
            Count += Self.RecordShown();
        return Count;
    });
}

int32_t TMemDataSet::RecNo() const {
    if (FData == nullptr || !Active() || State() == dsInsert) return -1;
    if (RecordsFiltered()) return FilteredRecNo();
    const int64_t RecNo = FData->GetRecNo();
    return RecNo > 0 ? int32_t(RecNo) : -1;
}

void TMemDataSet::SetRecNo(int32_t Value) {
    CheckBrowseMode();
    const int32_t Current = RecNo();
    // Nothing happens without a current number, for instance in an empty dataset, as there is no
    // distance to work out.
    if (Value < 1 || Current < 1) return;
    // The move is relative: from record 3 to 10 it is 7 forward, counted in shown records when a
    // filter is on, just as RecNo counts them.
    MoveBy(Value - Current);
}

int32_t TMemDataSet::RecordCount() const {
    if (FData == nullptr || !Active()) return -1;
    if (RecordsFiltered()) return FilteredCount();
    return int32_t(FData->GetRecordCount());
}

// A bookmark holds the record's item in the record list.
TBookmark TMemDataSet::GetBookmark() const {
    if (FData == nullptr || !Active() || State() == dsInsert) return TBookmark();
    void* Rec = FData->GetCurrentRecord();
    if (Rec == nullptr) return TBookmark();
    // A record lies directly behind its item header, so one header back from the record is its
    // item.
    return BookmarkOf(static_cast<TItemHeader*>(Rec) - 1);
}

TBookmark TMemDataSet::BookmarkOf(TItemHeader* Item) {
    // The bookmark's bytes are the item's address itself. It says nothing once the store has let
    // the item go, hence the search in BookmarkItem before the address is used.
    TBookmark Bookmark(sizeof(Item));
    std::memcpy(Bookmark.data(), &Item, sizeof(Item));
    return Bookmark;
}

TBookmark TMemDataSet::LocateRecord(const std::function<bool()>& Matches) {
    TMemData& Data = CheckData();
    if (Data.GetUniDirectional()) DatabaseError(Format(SNotSupportedByDataSet, {"Locate"}));
    ReadWaitingRecords();
    // Matches runs with the store's cursor on the candidate record. The cursor then returns, so
    // the dataset does not move and the caller gets only a bookmark, which is empty if nothing
    // matched.
    TItemHeader* Found = KeepingCursor(Data, [&]() -> TItemHeader* {
        Data.SetToBegin();
        while (Data.GetNextRecord(nullptr))
            if (RecordShown() && Matches()) return Data.GetCurrentItem();
        return nullptr;
    });
    return Found != nullptr ? BookmarkOf(Found) : TBookmark();
}

TItemHeader* TMemDataSet::BookmarkItem(const TBookmark& Bookmark) const {
    TItemHeader* Item;
    if (FData == nullptr || Bookmark.size() != sizeof(Item)) return nullptr;
    std::memcpy(&Item, Bookmark.data(), sizeof(Item));
    // Only an item of a block still held, at an item's place, and linked, is a record.
    const auto Address = reinterpret_cast<uintptr_t>(Item);
    const auto Stride = uintptr_t(FData->GetItemStride());
    for (TBlockHeader* Block = FData->FirstBlock(); Block != nullptr; Block = Block->Next) {
        const auto First = reinterpret_cast<uintptr_t>(FData->GetItem(Block, 0));
        if (Address < First) continue;
        // With a first item at 1000 and a stride of 48, address 1096 gives index 2 and matches
        // exactly. Address 1100 also gives index 2, but 1000 + 96 is not 1100, so it is refused.
        const uintptr_t Index = (Address - First) / Stride;
        if (Index >= uintptr_t(Block->UsedItems) || First + Index * Stride != Address) continue;
        // Item is read only here, after its address has been found among the items of a held
        // block. An unlinked item no longer stands for a record.
        return Item->Order > 0 ? Item : nullptr;
    }
    return nullptr;
}

bool TMemDataSet::BookmarkValid(const TBookmark& Bookmark) const {
    TItemHeader* Item = BookmarkItem(Bookmark);
    return Item != nullptr && (!RecordsFiltered() || ItemAccepted(Item));
}

void TMemDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
    TItemHeader* Item = BookmarkItem(Bookmark);
    if (Item == nullptr) DatabaseError(SInvalidBookmark);
    // Both tests come before the move, so a refused bookmark leaves the current record as it was.
    // FGotoHidden lifts the filter's test for callers that have to reach a hidden record.
    if (RecordsFiltered() && !FGotoHidden && !ItemAccepted(Item)) DatabaseError(SBookmarkFiltered);
    // The item is linked: it becomes current without a walk of the list to its place.
    FData->SetCurrentItem(Item);
}

void TMemDataSet::SetIndexFieldNames(const String& Value) {
    if (!Active()) {
        // Checked now, so that a bad text raises here and not at open.
        TMemData::ParseIndexFieldNames(Value);
        FIndexFieldNames = Value;
        return;
    }
    CheckBrowseMode();
    const String Saved = FData->GetIndexFieldNames();
    // The store gets the new order first and FIndexFieldNames only after the sort has succeeded.
    // If it raises, the saved names go back, so the next open does not meet an order that failed.
    FData->SetIndexFieldNames(Value);
    try {
        // No order at all brings back the order of fetching.
        if (!FData->GetIndexFields().empty() || !Trim(Saved).empty()) FData->SortItems();
    } catch (...) {
        FData->SetIndexFieldNames(Saved);
        throw;
    }
    FIndexFieldNames = Value;
    // The record the user was on stays current, at its new place.
    const TBookmark Current = GetBookmark();
    if (Current.empty())
        First();
    else
        GotoBookmark(Current);
}

// ---- Editing ----

void TMemDataSet::InternalEdit() {
    // Cleared for each edit, with one mark per descriptor, so EditedFieldWritten speaks of the
    // present edit only.
    FWrittenFields.assign(size_t(FData->Fields().Count()), false);
    FEditBuffer->Edit();
}

void TMemDataSet::InternalInsert(bool Append) {
    FWrittenFields.assign(size_t(FData->Fields().Count()), false);
    FEditBuffer->Insert();
    // Kept until the post, where it tells the edit buffer whether the new record goes to the end.
    FAppending = Append;
}

void TMemDataSet::SetObjectView(bool Value) {
    CheckInactive();
    FObjectView = Value;
}

void TMemDataSet::CheckConstraints() {
    if (!FLocalConstraints || FConstraints->Count() == 0) return;
    FConstraints->Check([this](const String& Name) { return FieldExactValue(*FieldByName(Name)); });
}

void TMemDataSet::InternalPost() {
    CheckNotApplying();
    TDataSet::InternalPost();
    CheckConstraints();
    if (FCachedUpdates) {
        PostCached();
        return;
    }
    // The change is sent before the buffer is posted, so if sending raises, the edit buffer is
    // still active with the user's values and the store's record is unchanged.
    if (FEditBuffer->GetInserting())
        PerformAppend();
    else
        PerformUpdate();
    FEditBuffer->Post(FAppending);
    FAppending = false;
    // Comes last, as the record's place in a local order depends on the values just posted.
    FData->PlaceCurrentItem();
}

void TMemDataSet::InternalCancel() {
    CheckNotApplying();
    FEditBuffer->Cancel();
    FAppending = false;
}

void TMemDataSet::InternalDelete() {
    CheckNotApplying();
    if (FCachedUpdates) {
        Updates().DeleteCurrent();
        return;
    }
    // Runs before the record leaves the store: if it raises, the record is still there.
    PerformDelete();
    FData->DeleteRecord();
}

// ---- TBlobStream ----

TBlobStream::TBlobStream(TField* Field, TBlobStreamMode Mode)
    : FField(Field), FDataSet(dynamic_cast<TMemDataSet*>(Field->DataSet())), FMode(Mode) {
    // Null both for a field without a dataset and for one whose dataset is of another class; the
    // stream needs the store behind TMemDataSet.
    if (FDataSet == nullptr) DatabaseError(Format(SNoDataSet, {Field->FieldName()}));
    TBlob* Blob = FDataSet->GetBlob(*Field);
    if (Mode != bmRead) {
        if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert)
            DatabaseError(SNotEditing);
        if (Field->ReadOnly()) DatabaseError(Format(SFieldReadOnly, {Field->FieldName()}));
        TMemData& Data = *FDataSet->GetData();
        TFieldDesc& Desc = FDataSet->GetFieldDesc(*Field);
        void* Rec = FDataSet->GetActiveRecBuf();
        // The old record may share the value: the edited one gets its own.
        Data.DetachComplexField(Desc, Rec, Mode == bmReadWrite);
        if (Data.GetFieldObject(Desc, Rec) == nullptr) Data.CreateComplexField(Rec, Desc);
        Blob = static_cast<TBlob*>(Data.GetFieldObject(Desc, Rec));
        // Writing starts from an empty value, while bmReadWrite keeps the content that was there.
        if (Mode == bmWrite) Blob->Truncate(0);
        Blob->SetModified(true);
        // Opening for writing is enough to make the value not null and the dataset modified, even
        // if no byte follows: the field then holds an empty blob.
        Data.SetNull(Desc, Rec, false);
        FDataSet->SetModified(true);
    } else if (FDataSet->GetActiveRecBuf() != nullptr &&
               FDataSet->GetData()->GetNull(FDataSet->GetFieldDesc(*Field),
                                            FDataSet->GetActiveRecBuf())) {
        Blob = nullptr; // a null value reads as empty
    }
    // The stream takes its own reference, so the blob lives on when the record lets go of it. A
    // null Blob leaves the reference empty, which Read and Size treat as no content.
    FBlob = TSharedRef<TBlob>::AddRefOf(Blob);
}

void TBlobStream::CheckWriting() const {
    if (FMode == bmRead) throw EWriteError("The blob stream was opened for reading");
}

int64_t TBlobStream::Read(void* Buffer, int64_t Count) {
    if (!FBlob || Count <= 0) return 0;
    const int64_t Read = FBlob->Read(FPosition, Count, Buffer);
    // Moves by the bytes really read, so a read that meets the end returns fewer than asked for
    // and leaves the position there.
    FPosition += Read;
    return Read;
}

int64_t TBlobStream::Write(const void* Buffer, int64_t Count) {
    CheckWriting();
    if (Count <= 0) return 0;
    // A position past the end writes at the end.
    FPosition = std::min(FPosition, FBlob->GetSize());
    // With a blob of 10 bytes and a position of 50, the bytes go in at 10 and no gap arises.
    FBlob->Write(FPosition, Count, Buffer);
    FPosition += Count;
    return Count;
}

int64_t TBlobStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    const int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : Size();
    const int64_t Position = Base + Offset;
    // A position before the start raises and the old one stays. One past the end is accepted and
    // is brought back by the next Write. From the end, an offset of -4 in a blob of 10 bytes gives
    // 6.
    if (Position < 0) throw EReadError(SInvalidBlobPosition);
    FPosition = Position;
    return FPosition;
}

int64_t TBlobStream::Size() {
    return FBlob ? FBlob->GetSize() : 0;
}

void TBlobStream::SetSize(int64_t NewSize) {
    CheckWriting();
    // The size can only stay or shrink; a blob grows through Write. The position then moves back
    // if the cut left it past the new end.
    if (NewSize < 0 || NewSize > FBlob->GetSize()) throw EWriteError(SInvalidBlobPosition);
    FBlob->Truncate(NewSize);
    FPosition = std::min(FPosition, NewSize);
}

} // namespace zemfa
