// TDataSet and TDataSource of Data.DB.
#include "rtl/DB.h"
#include "rtl/DBFields.h"

namespace zemfa {

class TDataSet::TTempState {
public:
    TTempState(TDataSet& DataSet, TDataSetState State) : FDataSet(DataSet), FSaved(DataSet.FState) {
        DataSet.FState = State;
    }
    ~TTempState() { FDataSet.FState = FSaved; }
    TTempState(const TTempState&) = delete;
    TTempState& operator=(const TTempState&) = delete;

private:
    TDataSet& FDataSet;
    TDataSetState FSaved;
};

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FFieldDefs(this), FFields(this) {}

TDataSet::~TDataSet() {
    // Fields left by a subclass that did not run BeforeDestruction forget this dataset.
    while (FFields.Count() > 0)
        FFields[FFields.Count() - 1]->Detach();
}

void TDataSet::BeforeDestruction() {
    try {
        Close();
    } catch (...) {
        // Going away: a close error has nobody to reach.
        SetState(dsInactive);
        CloseCursor();
    }
    // Persistent fields belong to their owner; they only forget this dataset.
    while (FFields.Count() > 0)
        FFields[FFields.Count() - 1]->Detach();
    TComponent::BeforeDestruction();
}

// ---- Opening ----

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError(SDataSetOpen);
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError(SDataSetClosed);
}

void TDataSet::SetActive(bool Value) {
    if (InState(csReading)) {
        FStreamedActive = Value;
        return;
    }
    if (Value == Active()) return;
    if (Value) {
        DoBeforeOpen();
        OpenCursor();
        SetState(dsBrowse);
        try {
            InternalFirst();
            FBof = true;
            FEof = GetRecord(gmNext) != grOK;
        } catch (...) {
            SetState(dsInactive);
            CloseCursor();
            throw;
        }
        DoAfterOpen();
        DoAfterScroll();
        return;
    }
    DoBeforeClose();
    if (FState == dsEdit || FState == dsInsert) {
        try {
            InternalCancel();
        } catch (...) {
            // Closing drops the edit either way.
        }
    }
    SetState(dsInactive);
    CloseCursor();
    DoAfterClose();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (FStreamedActive) {
        FStreamedActive = false;
        Open();
    }
}

void TDataSet::OpenCursor() {
    try {
        InternalOpen();
        FDefaultFields = FFields.Count() == 0;
        if (FDefaultFields) CreateFields();
        BindFields(true);
    } catch (...) {
        CloseCursor();
        throw;
    }
}

void TDataSet::CloseCursor() noexcept {
    try {
        InternalClose();
    } catch (...) {
        // Closing is best-effort; the state is closed either way.
    }
    BindFields(false);
    if (FDefaultFields) DestroyFields();
    FDefaultFields = false;
    FBof = FEof = true;
    FModified = false;
}

TFieldClass TDataSet::GetFieldClass(TFieldType FieldType) const {
    return DefaultFieldClass(FieldType);
}

void TDataSet::CreateFields() {
    for (int32_t I = 0; I < FFieldDefs.Count(); ++I) {
        TFieldDef* Def = FFieldDefs[I];
        // Hidden columns (row keys a subclass reads itself) get no default field.
        if (Def->DataType() != ftUnknown && (Def->Attributes() & faHiddenCol) == 0)
            Def->CreateField(this);
    }
}

void TDataSet::BindFields(bool Binding) {
    for (int32_t I = 0; I < FFields.Count(); ++I) {
        TField* Field = FFields[I];
        Field->FDirect = TDirectSlot();
        if (!Binding) {
            if (!FDefaultFields) Field->FFieldNo = 0;
            continue;
        }
        const TFieldDef* Def = FFieldDefs.FindDef(Field->FieldName());
        if (Def == nullptr) DatabaseError(Format(SFieldNameNotFound, {Field->FieldName()}));
        CheckFieldCompatibility(*Field, *Def);
        Field->FFieldNo = Def->FieldNo();
    }
}

void TDataSet::CheckFieldCompatibility(const TField& Field, const TFieldDef& Def) const {
    if (Field.DataType() != Def.DataType())
        DatabaseError(Format(SFieldTypeMismatch, {Field.FieldName(), int32_t(Field.DataType()),
                                                  int32_t(Def.DataType())}));
}

void TDataSet::DestroyFields() {
    while (FFields.Count() > 0) {
        TField* Field = FFields[FFields.Count() - 1];
        if (Field->Owner() == this)
            Field->Free();
        else
            Field->Detach();
    }
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (auto* Field = dynamic_cast<TField*>(AComponent);
        Field != nullptr && Field->DataSet() == this)
        Field->Detach();
}

// ---- Field values ----

bool TDataSet::GetFieldData(const TField*, void*, bool) const {
    DatabaseError(Format(SNotSupportedByDataSet, {"field values"}));
}

void TDataSet::SetFieldData(TField*, const void*, bool) {
    DatabaseError(Format(SNotSupportedByDataSet, {"field values"}));
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
    DatabaseError(Format(SNotSupportedByDataSet, {"blob streams"}));
}

void TDataSet::CheckFieldWritable(const TField& Field) const {
    if (FState != dsEdit && FState != dsInsert) DatabaseError(SNotEditing);
    if (Field.ReadOnly()) DatabaseError(Format(SFieldReadOnly, {Field.FieldName()}));
}

void TDataSet::WriteFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
    CheckFieldWritable(*Field);
    SetFieldData(Field, Buffer, NativeFormat);
    SetModified(true);
}

Variant TDataSet::ReadOldValue(const TField& Field) {
    CheckActive();
    if (FState == dsInsert) return Null();
    TTempState Temp(*this, dsOldValue);
    return Field.AsVariant();
}

// ---- Navigation ----

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) return;
    if (FModified)
        Post();
    else
        Cancel();
}

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalFirst();
    FBof = true;
    FEof = GetRecord(gmNext) != grOK;
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalLast();
    FEof = true;
    FBof = GetRecord(gmPrior) != grOK;
    DoAfterScroll();
}

void TDataSet::Next() {
    if (FEof) return;
    // Browsing, the commonest step: MoveBy(1) without its checks and loop.
    if (FState != dsBrowse) {
        MoveBy(1);
        return;
    }
    DoBeforeScroll();
    FBof = false;
    FEof = GetRecord(gmNext) != grOK;
    DoAfterScroll();
}

void TDataSet::Prior() {
    if (!FBof) MoveBy(-1);
}

int32_t TDataSet::MoveBy(int32_t Distance) {
    CheckBrowseMode();
    if (Distance == 0 || (Distance > 0 && FEof) || (Distance < 0 && FBof)) return 0;
    DoBeforeScroll();
    const TGetMode Mode = Distance > 0 ? gmNext : gmPrior;
    int32_t Moved = 0;
    FBof = FEof = false;
    while (Moved != Distance) {
        if (GetRecord(Mode) != grOK) {
            (Distance > 0 ? FEof : FBof) = true;
            break;
        }
        Moved += Distance > 0 ? 1 : -1;
    }
    DoAfterScroll();
    return Moved;
}

void TDataSet::SetRecNo(int32_t) {
    DatabaseError(Format(SNotSupportedByDataSet, {"record numbers"}));
}

TBookmark TDataSet::GetBookmark() const {
    DatabaseError(Format(SNotSupportedByDataSet, {"bookmarks"}));
}

bool TDataSet::BookmarkValid(const TBookmark&) const {
    return false;
}

void TDataSet::InternalGotoBookmark(const TBookmark&) {
    DatabaseError(Format(SNotSupportedByDataSet, {"bookmarks"}));
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(Bookmark);
    Resync();
    DoAfterScroll();
}

void TDataSet::Resync() {
    FBof = FEof = GetRecord(gmCurrent) != grOK;
}

// ---- Editing ----

void TDataSet::CheckCanModify() const {
    if (!CanModify()) DatabaseError(SDataSetReadOnly);
}

void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert) return;
    CheckActive();
    if (IsEmpty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation([this] { InternalEdit(); }, FOnEditError);
    SetState(dsEdit);
    FModified = false;
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        InternalCancel();
        SetState(dsBrowse);
        Resync();
        throw;
    }
    // Values set for a new record do not make it a change: moving away drops it.
    FModified = false;
    FBof = FEof = false;
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    InternalInsert(false);
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    InternalInsert(true);
    EndInsertAppend();
}

void TDataSet::CheckRequiredFields() {
    for (int32_t I = 0; I < FFields.Count(); ++I) {
        TField* Field = FFields[I];
        if (Field->Required() && !Field->ReadOnly() && Field->IsNull())
            DatabaseError(Format(SFieldRequired, {Field->FieldName()}));
    }
}

void TDataSet::InternalPost() {
    CheckRequiredFields();
}

void TDataSet::Post() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) return;
    DoBeforePost();
    // A failed post keeps the edit, so the caller can mend the values or cancel.
    CheckOperation([this] { InternalPost(); }, FOnPostError);
    SetState(dsBrowse);
    FModified = false;
    Resync();
    DoAfterPost();
}

void TDataSet::Cancel() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) return;
    DoBeforeCancel();
    InternalCancel();
    SetState(dsBrowse);
    FModified = false;
    Resync();
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (IsEmpty()) DatabaseError(SDataSetEmpty);
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, FOnDeleteError);
    SetState(dsBrowse);
    Resync();
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::CheckOperation(const std::function<void()>& Operation,
                              const TDataSetErrorEvent& ErrorEvent) {
    for (;;) {
        try {
            Operation();
            return;
        } catch (EDatabaseError& E) {
            TDataAction Action = daFail;
            if (ErrorEvent) ErrorEvent(this, E, Action);
            if (Action == daFail) throw;
            if (Action == daAbort) Abort();
        }
    }
}

// ---- TDataSource ----

void TDataSource::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    if (FDataSet != nullptr) RemoveFreeNotification(FDataSet);
    FDataSet = Value;
    if (Value != nullptr) FreeNotification(Value);
}

TDataSetState TDataSource::State() const {
    return FDataSet != nullptr && FEnabled ? FDataSet->State() : dsInactive;
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

} // namespace zemfa
