// TDataSet and TDataSource of Data.DB.
#include "rtl/CaseFold.h"
#include "rtl/DB.h"
#include "rtl/DBFields.h"
#include "rtl/FieldTypeNames.h"
#include "rtl/ScaledNumber.h"

#include <algorithm>
#include <cstring>

namespace zemfa {

// Keeps a dataset's state from opening to closing and, within it, moves the cursor, edits, filters
// and searches records, while telling data sources and their links what happens. The Internal
// methods and GetRecord work on the records; the code here puts the checks, the events, FState,
// FBof and FEof in order around them. FState is shared by almost all of it and decides what a
// field may read or write, so a short-lived state is set through the guard below, which puts the
// old one back. Fields are bound before the filter, and the filter is dropped before the fields.
class TDataSet::TTempState {
public:
    TTempState(TDataSet& DataSet, TDataSetState State) : FDataSet(DataSet), FSaved(DataSet.FState) {
        // FSaved has already taken the old state in the initialiser list, so guards can nest and
        // unwind in reverse order.
        DataSet.FState = State;
    }
    // Runs on an exception too, so an event handler that throws cannot leave the dataset in the
    // temporary state. FState is written directly, without SetState.
    ~TTempState() { FDataSet.FState = FSaved; }
    TTempState(const TTempState&) = delete;
    TTempState& operator=(const TTempState&) = delete;

private:
    TDataSet& FDataSet;
    TDataSetState FSaved;
};

// Reads the bound fields' values for the expression, from the record the fields read.
// Numbers, dates and text of the common types come through one read of the record each, in
// their native format (the null test included), and text into a buffer kept per field:
// the filter visits every record, so no value allocates.
class TDataSet::TFilterReader : public TFilterFieldReader {
public:
    // Buffers and flags are filled in step with FFields, so one index serves all three. The loop
    // walks the member because the parameter has been moved from.
    explicit TFilterReader(std::vector<TField*> Fields) : FFields(std::move(Fields)) {
        for (const TField* Field : FFields) {
            FReadsCalculated = FReadsCalculated || Field->Calculated();
            const bool Text = Field->DataType() == ftString || Field->DataType() == ftFixedChar;
            // Fields that are not text get an empty buffer, just to keep the indexes in step.
            FTextBuffers.emplace_back(Text ? size_t(Field->GetDataSize()) : 0);
            // Asked once per field here instead of once per record. A field without a dataset
            // counts as not single.
            FSingle.push_back(Field->DataSet() != nullptr &&
                              Field->DataSet()->GetFieldSinglePrecision(*Field));
        }
    }

    // Value is reused from record to record. A null sets Kind alone and leaves the rest as it was,
    // so Kind has to be looked at first. Index is not checked and must be a position in the list
    // given to the constructor.
    void ReadField(int32_t Index, TFilterValue& Value) override {
        const TField& Field = *FFields[size_t(Index)];
        switch (Field.DataType()) {
        case ftSmallint:
            return ReadNative(Field, FNative.Smallint, Value, TFilterValue::fvInteger);
        case ftWord:
            return ReadNative(Field, FNative.Word, Value, TFilterValue::fvInteger);
        case ftInteger:
        case ftAutoInc:
            return ReadNative(Field, FNative.Integer, Value, TFilterValue::fvInteger);
        case ftLargeint:
            return ReadNative(Field, FNative.Largeint, Value, TFilterValue::fvInteger);
        case ftFloat:
            // ReadNative clears HasExact and Single, so both have to be set after it.
            ReadNative(Field, FNative.Float, Value, TFilterValue::fvFloat);
            // A scaled column's record keeps the stored value beside the double.
            if (Value.Kind != TFilterValue::fvNull)
                Value.HasExact = Field.DataSet()->GetFieldExactValue(Field, false, Value.Exact);
            Value.Single = FSingle[size_t(Index)];
            return;
        case ftDate:
            return ReadNative(Field, FNative.Float, Value, TFilterValue::fvDate);
        case ftTime:
            return ReadNative(Field, FNative.Float, Value, TFilterValue::fvTime);
        case ftDateTime:
            return ReadNative(Field, FNative.Float, Value, TFilterValue::fvDateTime);
        case ftString:
        case ftFixedChar:
            return ReadText(Field, FTextBuffers[size_t(Index)], Value);
        default:
            break;
        }
        // The remaining types take two steps, a null test and then a conversion, so ReadOther is
        // reached only with a value present.
        if (Field.IsNull()) {
            Value.Kind = TFilterValue::fvNull;
            return;
        }
        ReadOther(Field, Value);
    }

    // Goes by the field type alone and needs no current record. Types without an entry give
    // fvNull, and that includes text, although ReadField returns fvText for it.
    TFilterValue::TKind FieldKind(int32_t Index) const override {
        switch (FFields[size_t(Index)]->DataType()) {
        case ftSmallint:
        case ftWord:
        case ftInteger:
        case ftAutoInc:
        case ftLargeint:
        case ftShortint:
        case ftByte:
        case ftLongWord:
            return TFilterValue::fvInteger;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
        case ftExtended:
        case ftSingle:
            return TFilterValue::fvFloat;
        case ftDate:
            return TFilterValue::fvDate;
        case ftTime:
            return TFilterValue::fvTime;
        case ftDateTime:
        case ftTimeStamp:
            return TFilterValue::fvDateTime;
        case ftBoolean:
            return TFilterValue::fvBoolean;
        default:
            return TFilterValue::fvNull;
        }
    }

    // Whether a field read is a calculated one: its value is the record's only once the
    // record is calculated.
    bool ReadsCalculated() const { return FReadsCalculated; }

private:
    // The field's own typed read, a copy of the slot's size inline, into a member: a
    // local's address handed to the long way would seem to outlive the call to the compiler.
    template <class T>
    static void ReadNative(const TField& Field, T& Native, TFilterValue& Value,
                           TFilterValue::TKind Kind) {
        // A false result is how the typed read reports a null; Native then holds nothing of use.
        if (!Field.ReadNative(Native)) {
            Value.Kind = TFilterValue::fvNull;
            return;
        }
        Value.Kind = Kind;
        // Only the member that Kind calls for is filled. A Smallint of 7 sets Integer to 7 and
        // leaves Float alone, while a date sets Float.
        if (Kind == TFilterValue::fvInteger)
            Value.Integer = int64_t(Native);
        else
            Value.Float = double(Native);
        // Left over from an earlier read into the same Value, these would describe the wrong
        // number.
        Value.HasExact = false;
        Value.Single = false;
        Value.Text.clear();
    }

    // Tries to take the text where it lies and falls back to a copy through the field's buffer
    // when the field offers no direct access.
    static void ReadText(const TField& Field, std::vector<char>& Buffer, TFilterValue& Value) {
        const char* Direct = nullptr;
        int32_t Len = 0;
        // The answer has three meanings: negative for no direct access, zero for a null, positive
        // for text at Direct.
        if (const int32_t Read = Field.ReadDirectText(Direct, Len); Read >= 0) {
            Value.Kind = Read != 0 ? TFilterValue::fvText : TFilterValue::fvNull;
            // Length comes from Len, not from a terminator, and is capped at the field's size:
            // with a size of 10 and a Len of 12, ten characters are taken.
            if (Read != 0) Value.Text.assign(Direct, size_t(std::min(Len, Field.Size())));
            return;
        }
        if (!Field.GetData(Buffer.data())) {
            Value.Kind = TFilterValue::fvNull;
            return;
        }
        Value.Kind = TFilterValue::fvText;
        // The search stops one short of the buffer's end, so text without a terminator stays
        // bounded: a buffer of 21 bytes gives at most 20 characters.
        Value.Text.assign(Buffer.data(), ::strnlen(Buffer.data(), Buffer.size() - 1));
    }

    static void ReadOther(const TField& Field, TFilterValue& Value) {
        switch (Field.DataType()) {
        case ftShortint:
        case ftByte:
        case ftLongWord:
            Value.Kind = TFilterValue::fvInteger;
            Value.Integer = Field.AsLargeInt();
            break;
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
            ReadDecimal(Field, Value);
            break;
        case ftExtended:
        case ftSingle:
            Value.Kind = TFilterValue::fvFloat;
            Value.Float = Field.AsFloat();
            Value.HasExact = false;
            // Here the type alone decides, while an ftFloat field takes the answer its dataset
            // gave in the constructor.
            Value.Single = Field.DataType() == ftSingle;
            Value.Text.clear();
            break;
        case ftTimeStamp:
            Value.Kind = TFilterValue::fvDateTime;
            Value.Float = Field.AsDateTime();
            break;
        case ftBoolean:
            Value.Kind = TFilterValue::fvBoolean;
            Value.Boolean = Field.AsBoolean();
            break;
        default:
            // Whatever type has no case of its own is compared as the text AsString gives.
            Value.Kind = TFilterValue::fvText;
            Value.Text = Field.AsString();
        }
    }

    // A float with its exact value while its digits fit 64 bits: the filter compares it
    // as the server compares NUMERIC values.
    static void ReadDecimal(const TField& Field, TFilterValue& Value) {
        Value.Kind = TFilterValue::fvFloat;
        Value.Float = Field.AsFloat();
        // When the digits do not fit, HasExact is false and only the Float set above stands for
        // the value.
        Value.HasExact = TryBcdToScaled(Field.AsBCD(), Value.Exact);
        Value.Single = false;
        Value.Text.clear();
    }

    // Not owned. CloseCursor drops the filter's reader before default fields are destroyed, so the
    // reader does not keep pointers to freed fields.
    std::vector<TField*> FFields;
    std::vector<std::vector<char>> FTextBuffers;
    std::vector<bool> FSingle;
    bool FReadsCalculated = false;
    // One slot shared by all the native types. Each read fills the member of its own field type
    // and copies it to Value at once, so nothing needs to last until the next read.
    union {
        int16_t Smallint;
        uint16_t Word;
        int32_t Integer;
        int64_t Largeint;
        double Float;
    } FNative{};
};

// The key fields and values of a Locate or Lookup, compared as the filters compare: a
// record matches when every field holds its value (a null its null).
class TDataSet::TLocateMatcher {
public:
    TLocateMatcher(std::vector<TField*> Fields, const Variant& KeyValues, TLocateOptions Options)
        : FReader(Fields), FValues(Fields.size()), FRecord(Fields.size()),
          FCaseInsensitive((Options & loCaseInsensitive) != 0),
          FPartial((Options & loPartialKey) != 0) {
        const bool Array = KeyValues.IsArray();
        // Bounds 0 to 2 give 2 - 0 + 1 = 3 values; anything but an array counts as one value.
        const int32_t Count =
            Array ? VarArrayHighBound(KeyValues, 1) - VarArrayLowBound(KeyValues, 1) + 1 : 1;
        // The count must equal the number of fields, so an empty field list fails even with a
        // single plain value, as 1 is not 0. An array of several dimensions is refused even when
        // its first one has the right length.
        if (Count != int32_t(Fields.size()) || (Array && VarArrayDimCount(KeyValues) != 1))
            DatabaseError(Format(SLocateValueCount, {int32_t(Fields.size()), Count}));
        // Counting from the low bound lets an array that starts at 1 work as well: field 0 then
        // takes element 1.
        for (size_t I = 0; I < Fields.size(); ++I)
            ReadValue(Array ? VarArrayGet(KeyValues, {VarArrayLowBound(KeyValues, 1) + int32_t(I)})
                            : KeyValues,
                      FValues[I]);
    }

    bool ReadsCalculated() const { return FReader.ReadsCalculated(); }

    // Reads the record that the fields see at the moment of the call and stops at the first key
    // that differs. When ReadsCalculated is true, the caller has to calculate the record first.
    bool Matches() {
        for (size_t I = 0; I < FValues.size(); ++I) {
            TFilterValue& Record = FRecord[I];
            const TFilterValue& Value = FValues[I];
            FReader.ReadField(int32_t(I), Record);
            // A null is settled here by kind alone, so the comparisons below get two real values.
            if (Record.Kind == TFilterValue::fvNull || Value.Kind == TFilterValue::fvNull) {
                if (Record.Kind != Value.Kind) return false;
                continue;
            }
            // A partial key applies to text against text only; with loPartialKey set, a number or
            // date is still compared whole.
            const bool Partial = FPartial && Record.Kind == TFilterValue::fvText &&
                                 Value.Kind == TFilterValue::fvText;
            const bool Same = Partial ? ServerStartsWith(Record.Text, Value.Text, FCaseInsensitive)
                                      : CompareFilterValues(Record, Value, FCaseInsensitive) == 0;
            if (!Same) return false;
        }
        return true;
    }

private:
    // The order of the tests matters: nulls first, then Booleans, so that they keep their own
    // kind, then values with an exact form, and only afterwards dates, other numbers and text.
    static void ReadValue(const Variant& Source, TFilterValue& Value) {
        const TVarType Type = VarType(Source);
        if (VarIsNull(Source) || VarIsEmpty(Source)) {
            Value.Kind = TFilterValue::fvNull;
        } else if (Type == varBoolean) {
            Value.Kind = TFilterValue::fvBoolean;
            Value.Boolean = Source.AsBoolean();
        } else if (VarToScaled(Source, Value.Exact)) {
            // The scale separates whole numbers from fractions: 15 at scale 0 becomes an fvInteger
            // of 15, while 1.5 needs a scale and becomes an fvFloat that keeps its exact value.
            Value.Kind = Value.Exact.Scale == 0 ? TFilterValue::fvInteger : TFilterValue::fvFloat;
            Value.Integer = static_cast<int64_t>(Value.Exact.Units);
            Value.Float = Source.AsDouble();
            Value.HasExact = true;
        } else if (VarIsSQLTimeStamp(Source) || Type == varDate) {
            Value.Kind = TFilterValue::fvDateTime;
            Value.Float = Source.AsDateTime();
        } else if (VarIsNumeric(Source)) {
            // Reached by numbers for which VarToScaled gave no exact form, so only the double is
            // kept.
            Value.Kind = TFilterValue::fvFloat;
            Value.Float = Source.AsDouble();
        } else {
            Value.Kind = TFilterValue::fvText;
            Value.Text = Source.AsString();
        }
    }

    TFilterReader FReader;
    std::vector<TFilterValue> FValues;
    std::vector<TFilterValue> FRecord;
    bool FCaseInsensitive;
    bool FPartial;
};

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FFieldDefs(this), FFields(this) {}

TDataSet::~TDataSet() {
    // The pointers are cleared directly, as LeaveDataSet would erase from the very list this loop
    // walks.
    for (TDataSource* Source : FDataSources)
        Source->FDataSet = nullptr;
    // Fields left by a subclass that did not run BeforeDestruction forget this dataset.
    while (FFields.Count() > 0)
        FFields[FFields.Count() - 1]->Detach();
}

// Closing is done here and not left to the destructor, where virtual calls would no longer reach a
// subclass.
void TDataSet::BeforeDestruction() {
    try {
        Close();
    } catch (...) {
        // Going away: a close error has nobody to reach.
        SetState(dsInactive);
        // An error raised before the cursor was closed would leave it open, so it is closed here
        // directly. If the error came after that point, this is a second call, and InternalClose
        // has to bear it.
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
    // While properties are being streamed in, the others may not be set yet, so the wish is only
    // noted and Loaded acts on it.
    if (InState(csReading)) {
        FStreamedActive = Value;
        return;
    }
    if (Value == Active()) return;
    if (Value) {
        DoBeforeOpen();
        OpenCursor();
        // The first record is read in dsBrowse, which also lets RecordAccepted take its direct
        // way.
        SetState(dsBrowse);
        try {
            // Stands before the first record and steps onto it. If no record comes, FBof and FEof
            // are both true, which is the mark of an empty dataset throughout this code.
            InternalFirst();
            FBof = true;
            FEof = GetRecord(gmNext) != grOK;
            RecordRead();
        } catch (...) {
            // A failed first read takes the whole opening back, and the after-open event is not
            // sent.
            SetState(dsInactive);
            CloseCursor();
            throw;
        }
        // These events run outside the try block, so an error in a handler leaves the dataset
        // open.
        DoAfterOpen();
        DoAfterScroll();
        return;
    }
    DoBeforeClose();
    // A pending edit is dropped, not posted, and the before- and after-cancel events are not sent.
    if (FState == dsEdit || FState == dsInsert) {
        try {
            InternalCancel();
        } catch (...) {
            // Closing drops the edit either way.
        }
    }
    // The state changes ahead of the cursor, so the dataset already counts as inactive while its
    // fields are unbound and destroyed.
    SetState(dsInactive);
    CloseCursor();
    DoAfterClose();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (FStreamedActive) {
        // Cleared before opening, so a failed Open does not leave the request standing.
        FStreamedActive = false;
        Open();
    }
}

void TDataSet::OpenCursor() {
    try {
        // Comes first because CreateFields and BindFields both work from the field definitions,
        // which must be there by then.
        InternalOpen();
        // Calculated fields alone leave the columns to default fields, before them.
        FDefaultFields = std::none_of(FFields.FList.begin(), FFields.FList.end(),
                                      [](const TField* Field) { return !Field->Calculated(); });
        if (FDefaultFields) {
            // New fields are added behind the calculated ones, and the stable partition then puts
            // the columns in front without changing the order inside each group: calculated A
            // followed by columns X and Y becomes X, Y, A.
            CreateFields();
            std::stable_partition(FFields.FList.begin(), FFields.FList.end(),
                                  [](const TField* Field) { return !Field->Calculated(); });
        }
        BindFields(true);
        // Bound last, since the filter finds its fields by name. A filter set while closed has not
        // been checked against the fields, so a name that does not exist raises here.
        if (FFiltered && FFilterExpression != nullptr) {
            FFilterReader = BindFilter(*FFilterExpression);
            FFilterBound = true;
        }
    } catch (...) {
        // Works on a half-opened cursor too: it undoes what was done, and the error goes on to the
        // caller.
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
    // Has to go before DestroyFields, as the reader holds plain pointers to the fields.
    FFilterReader.reset();
    FFilterBound = false;
    // BindFields and the line after it both look at FDefaultFields, so the flag is cleared only
    // after them.
    BindFields(false);
    if (FDefaultFields) DestroyFields();
    FDefaultFields = false;
    // With both flags set, a closed dataset reads like an empty one, and Next and Prior return
    // without doing anything.
    FBof = FEof = true;
    FModified = false;
}

bool TDataSet::GetFieldSinglePrecision(const TField& Field) const {
    return Field.DataType() == ftSingle;
}

Variant TDataSet::FieldExactValue(const TField& Field, bool Old) const {
    TScaledNumber Exact;
    // Prefers the exact stored value, handed out as a BCD, and falls back to the field's ordinary
    // current or old value when there is none.
    if (GetFieldExactValue(Field, Old, Exact)) return Variant(ScaledToBcd(Exact));
    return Old ? Field.OldValue() : Field.Value();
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

// Serves both opening and closing. With Binding false it never reaches the lookups that can raise
// a database error, which CloseCursor, being noexcept, depends on.
void TDataSet::BindFields(bool Binding) {
    FCalcFieldCount = 0;
    for (int32_t I = 0; I < FFields.Count(); ++I) {
        TField* Field = FFields[I];
        // Dropped in both directions, so a slot from an earlier opening is not read against a new
        // cursor.
        Field->FDirect = TDirectSlot();
        if (Field->Calculated()) {
            // A calculated field has no column behind it: it gets a zeroed buffer of its own and
            // starts as null. A negative data size counts as 0.
            Field->FCalcNull = true;
            Field->FCalcValue.assign(size_t(std::max(Field->GetDataSize(), 0)), 0);
            if (Binding) ++FCalcFieldCount;
            continue;
        }
        if (!Binding) {
            // Default fields are destroyed right after unbinding, so only persistent ones need
            // their number reset.
            if (!FDefaultFields) Field->FFieldNo = 0;
            continue;
        }
        const TFieldDef* Def = FFieldDefs.FindDef(Field->FieldName());
        // A persistent field whose column is not there stops the opening.
        if (Def == nullptr) DatabaseError(Format(SFieldNameNotFound, {Field->FieldName()}));
        CheckFieldCompatibility(*Field, *Def);
        Field->FFieldNo = Def->FieldNo();
    }
}

namespace {

// The enumerator's name ("ftInteger"); a type of the library's own by its number.
String FieldTypeText(TFieldType Type) {
    if (Type < FieldTypeEnumCount) return FieldTypeEnumNames[Type];
    return "field type " + IntToStr(int32_t(Type));
}

} // namespace

void TDataSet::CheckFieldCompatibility(const TField& Field, const TFieldDef& Def) const {
    // The types must be equal; there is no widening, so an ftSmallint field over an ftInteger
    // column is refused.
    if (Field.DataType() != Def.DataType())
        DatabaseError(
            Format(SFieldTypeMismatch, {Field.FieldName(), FieldTypeText(Field.DataType()),
                                        FieldTypeText(Def.DataType())}));
}

void TDataSet::DestroyFields() {
    // Calculated fields are persistent ones that default fields joined: they stay.
    for (int32_t I = FFields.Count() - 1; I >= 0; --I) {
        // Counting down keeps the index valid while fields drop out of the list.
        TField* Field = FFields[I];
        if (Field->Calculated()) continue;
        // Only fields this dataset owns are freed; another owner's field is merely let go.
        if (Field->Owner() == this)
            Field->Free();
        else
            Field->Detach();
    }
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // A field freed on its own has to leave the list, or FFields would keep a pointer to a dead
    // object.
    if (auto* Field = dynamic_cast<TField*>(AComponent);
        Field != nullptr && Field->DataSet() == this)
        Field->Detach();
}

// ---- Field values ----

bool TDataSet::GetFieldData(const TField*, void*, bool) const {
    // DatabaseError does not return, which is why this and the similar methods below have no
    // return statement despite their result type.
    DatabaseError(Format(SNotSupportedByDataSet, {"field values"}));
}

void TDataSet::SetFieldData(TField*, const void*, bool) {
    DatabaseError(Format(SNotSupportedByDataSet, {"field values"}));
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
    DatabaseError(Format(SNotSupportedByDataSet, {"blob streams"}));
}

void TDataSet::CheckFieldWritable(const TField& Field) const {
    // While calculated fields are being worked out, the rule is turned round: they alone may be
    // written, and ReadOnly is not looked at.
    if (FState == dsCalcFields) {
        if (!Field.Calculated()) DatabaseError(Format(SFieldReadOnly, {Field.FieldName()}));
        return;
    }
    if (FState != dsEdit && FState != dsInsert) DatabaseError(SNotEditing);
    if (Field.ReadOnly()) DatabaseError(Format(SFieldReadOnly, {Field.FieldName()}));
}

void TDataSet::WriteFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
    CheckFieldWritable(*Field);
    // A calculated value is not part of the stored record, so writing it does not mark the record
    // as modified.
    if (Field->Calculated()) {
        WriteCalcValue(*Field, Buffer);
        return;
    }
    // The value is stored before RecordRead runs, so what is derived from the record comes from
    // the new value.
    SetFieldData(Field, Buffer, NativeFormat);
    SetModified(true);
    if (FAutoCalcFields) RecordRead();
}

bool TDataSet::ReadCalcValue(const TField& Field, void* Buffer) const {
    // With a null Buffer the call is a pure null test. Otherwise Buffer must have room for the
    // field's whole data size.
    if (Field.FCalcNull) return false;
    if (Buffer != nullptr && !Field.FCalcValue.empty())
        std::memcpy(Buffer, Field.FCalcValue.data(), Field.FCalcValue.size());
    return true;
}

void TDataSet::WriteCalcValue(TField& Field, const void* Buffer) {
    // A null Buffer makes the field null. The old bytes stay in place but ReadCalcValue does not
    // hand them out.
    Field.FCalcNull = Buffer == nullptr;
    if (Buffer == nullptr) return;
    // Bound fields have their buffer; one added since has it made now.
    Field.FCalcValue.resize(size_t(std::max(Field.GetDataSize(), 0)));
    if (!Field.FCalcValue.empty())
        std::memcpy(Field.FCalcValue.data(), Buffer, Field.FCalcValue.size());
}

void TDataSet::CalculateFields() {
    // Both flags set means there is no record to calculate from. Insert is excepted because a
    // first record in an empty dataset gets its initial values while the flags are still set;
    // EndInsertAppend clears them only afterwards.
    if (FBof && FEof && FState != dsInsert) {
        for (int32_t I = 0; I < FFields.Count(); ++I)
            FFields[I]->FCalcNull = true;
        return; // no record
    }
    CalculateRecordFields();
}

void TDataSet::CalculateRecordFields() {
    // Refuses a calculation started from inside the handler, which would otherwise call itself
    // again and again.
    if (FState == dsCalcFields) DatabaseError(SCalcFieldsBusy);
    // All start as null, so a field the handler leaves alone does not show the previous record's
    // value.
    for (int32_t I = 0; I < FFields.Count(); ++I)
        FFields[I]->FCalcNull = true;
    // Under this state CheckFieldWritable lets the handler write calculated fields and nothing
    // else.
    TTempState Temp(*this, dsCalcFields);
    DoOnCalcFields();
}

TDataSet::TCalcValuesKept::TCalcValuesKept(TDataSet& DataSet, bool Keep)
    : FDataSet(DataSet), FKeep(Keep && DataSet.FCalcFieldCount > 0) {
    // Costs nothing when the caller does not need it or the dataset has no calculated fields.
    if (!FKeep) return;
    for (int32_t I = 0; I < DataSet.FFields.Count(); ++I) {
        const TField& Field = *DataSet.FFields[I];
        if (Field.Calculated()) FValues.emplace_back(Field.FCalcNull, Field.FCalcValue);
    }
}

TDataSet::TCalcValuesKept::~TCalcValuesKept() {
    if (!FKeep) return;
    size_t Next = 0;
    // Values go back by their place among the calculated fields: the second such field takes
    // FValues[1], wherever it stands in FFields. The fields must therefore keep their order while
    // this object lives.
    for (int32_t I = 0; I < FDataSet.FFields.Count() && Next < FValues.size(); ++I) {
        TField& Field = *FDataSet.FFields[I];
        if (!Field.Calculated()) continue;
        Field.FCalcNull = FValues[Next].first;
        Field.FCalcValue = std::move(FValues[Next].second);
        ++Next;
    }
}

Variant TDataSet::ReadOldValue(const TField& Field) {
    CheckActive();
    // A record being inserted has no earlier values.
    if (FState == dsInsert) return Null();
    TTempState Temp(*this, dsOldValue);
    // The value is read before Temp goes out of scope, so still in the dsOldValue state.
    return Field.AsVariant();
}

// ---- Navigation ----

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // A filter handler runs in the middle of fetching a record, so it may not move or edit.
    if (FState == dsFilter) DatabaseError(SFilterRecordBusy);
    if (FState != dsEdit && FState != dsInsert) return;
    // A changed record is posted and an untouched one dropped. When Post raises, the caller's own
    // action does not go ahead.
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
    RecordRead();
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalLast();
    // The mirror of First: stands behind the last record and steps back. In an empty dataset both
    // flags end up true.
    FEof = true;
    FBof = GetRecord(gmPrior) != grOK;
    RecordRead();
    DoAfterScroll();
}

void TDataSet::Next() {
    if (FEof) return;
    // Browsing, the commonest step: MoveBy(1) without its checks and loop.
    if (FState != dsBrowse) {
        // Outside dsBrowse the full way is needed, as MoveBy first posts or cancels a pending
        // edit.
        MoveBy(1);
        return;
    }
    DoBeforeScroll();
    // With a single record, First leaves FBof true and FEof false; this step then finds nothing
    // and leaves FBof false and FEof true. That differs from both being true, so the dataset does
    // not count as empty.
    FBof = false;
    FEof = GetRecord(gmNext) != grOK;
    RecordRead();
    DoAfterScroll();
}

void TDataSet::Prior() {
    if (!FBof) MoveBy(-1);
}

int32_t TDataSet::MoveBy(int32_t Distance) {
    CheckBrowseMode();
    // Tested after CheckBrowseMode, since posting or cancelling an edit resyncs and may change
    // both flags.
    if (Distance == 0 || (Distance > 0 && FEof) || (Distance < 0 && FBof)) return 0;
    DoBeforeScroll();
    const TGetMode Mode = Distance > 0 ? gmNext : gmPrior;
    int32_t Moved = 0;
    // With a Distance of 5 and two more records, two steps succeed, the third sets FEof, and the
    // result is 2. Going backwards, Moved counts down, so the result carries the sign of the
    // direction.
    FBof = FEof = false;
    while (Moved != Distance) {
        if (GetRecord(Mode) != grOK) {
            (Distance > 0 ? FEof : FBof) = true;
            break;
        }
        Moved += Distance > 0 ? 1 : -1;
    }
    RecordRead();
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
    // Reads the record at the new place and sets both flags anew.
    Resync();
    DoAfterScroll();
}

void TDataSet::InternalRefresh() {
    DatabaseError(Format(SNotSupportedByDataSet, {"refresh"}));
}

TBookmark TDataSet::LocateRecord(const std::function<bool()>& /*Matches*/) {
    // A subclass that can search calls Matches with the fields reading each candidate record, and
    // returns the bookmark of the accepted one, or an empty one when there is none.
    DatabaseError(Format(SNotSupportedByDataSet, {"Locate and Lookup"}));
}

std::vector<TField*> TDataSet::GetFieldList(const String& FieldNames) const {
    std::vector<TField*> Fields;
    size_t From = 0;
    for (;;) {
        const size_t End = FieldNames.find(';', From);
        // For "ID; Name" this gives "ID" and then "Name". At the last name End is npos, and substr
        // stops at the end of the string.
        const String Name = Trim(FieldNames.substr(From, End - From));
        // Empty parts are skipped, so a trailing or doubled semicolon does no harm.
        if (!Name.empty()) Fields.push_back(FieldByName(Name));
        if (End == String::npos) return Fields;
        From = End + 1;
    }
}

bool TDataSet::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    // Built before the search, so a wrong number of key values raises while the cursor is still in
    // its place.
    TLocateMatcher Matcher(GetFieldList(KeyFields), KeyValues, Options);
    const bool Calculate = Matcher.ReadsCalculated();
    TBookmark Found;
    {
        // The search overwrites the calculated values of the current record. The block ends before
        // GotoBookmark so that they are put back first; later, they would overwrite those of the
        // record found.
        const TCalcValuesKept Keep(*this, Calculate);
        Found = LocateRecord([&] {
            if (Calculate) CalculateRecordFields();
            return Matcher.Matches();
        });
    }
    // Nothing found: no scroll events are sent and GotoBookmark is not called.
    if (Found.empty()) return false;
    GotoBookmark(Found);
    return true;
}

Variant TDataSet::Lookup(const String& KeyFields, const Variant& KeyValues,
                         const String& ResultFields) {
    CheckBrowseMode();
    // Options of 0 mean whole keys and exact case.
    TLocateMatcher Matcher(GetFieldList(KeyFields), KeyValues, 0);
    const std::vector<TField*> Results = GetFieldList(ResultFields);
    Variant Result = Null();
    const auto Read = [&] {
        // One result field gives its plain value; several give a variant array counted from 0, so
        // "A;B" has the bounds 0 and 1.
        if (Results.size() == 1) {
            Result = Results[0]->Value();
            return;
        }
        Result = VarArrayCreate({0, int32_t(Results.size()) - 1}, varVariant);
        for (size_t I = 0; I < Results.size(); ++I)
            VarArrayPut(Result, Results[I]->Value(), {int32_t(I)});
    };
    // Keys of calculated fields need each record calculated, results only the one found.
    const bool KeysCalculated = Matcher.ReadsCalculated();
    const bool Calculated = FCalcFieldCount > 0;
    // Needed here even when the keys are not calculated, because a calculated result field also
    // makes the found record be calculated.
    const TCalcValuesKept Keep(*this, Calculated);
    LocateRecord([&] {
        if (KeysCalculated) CalculateRecordFields();
        if (!Matcher.Matches()) return false;
        if (Calculated && !KeysCalculated) CalculateRecordFields();
        // Values are taken inside the callback, while the fields still read the record found. The
        // returned bookmark is ignored and no scrolling follows; without a match Result stays
        // Null.
        Read();
        return true;
    });
    return Result;
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoBeforeRefresh();
    InternalRefresh();
    Resync();
    // Sent after Resync, so links that read the dataset now see the refreshed record.
    DataEvent(deDataSetChange);
    DoAfterRefresh();
}

void TDataSet::Resync() {
    // With a record both flags are false, even on the first or last one, until a move runs into
    // the end. Without a record both are true.
    FBof = FEof = GetRecord(gmCurrent) != grOK;
    RecordRead();
}

// ---- Editing ----

void TDataSet::CheckCanModify() const {
    if (!CanModify()) DatabaseError(SDataSetReadOnly);
}

void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert) return;
    CheckActive();
    // There is nothing to edit in an empty dataset, so a new record is begun instead.
    if (IsEmpty()) {
        Insert();
        return;
    }
    // Pending edits were ruled out above; what this still stops is a call from inside a filter
    // handler.
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation(&TDataSet::InternalEdit, FOnEditError);
    // Reached only when InternalEdit succeeded; on failure the dataset goes on browsing.
    SetState(dsEdit);
    FModified = false;
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    // Starting a new record also leaves the current one, so the scroll event goes with the insert
    // event.
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // When the new-record handler fails, the insert is undone and the current record read
        // again before the error goes on.
        InternalCancel();
        SetState(dsBrowse);
        Resync();
        throw;
    }
    // Values set for a new record do not make it a change: moving away drops it.
    FModified = false;
    // The new record counts as one, even in a dataset that was empty before.
    FBof = FEof = false;
    RecordRead();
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
        // Read-only and calculated fields are left out, as the user has no way to fill them.
        if (Field->Required() && !Field->ReadOnly() && !Field->Calculated() && Field->IsNull())
            DatabaseError(Format(SFieldRequired, {Field->FieldName()}));
    }
}

void TDataSet::InternalPost() {
    // An override that does not call this method gives up the check for required fields.
    CheckRequiredFields();
}

void TDataSet::Post() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) return;
    DoBeforePost();
    // Links are told while the record can still be written, so they can hand in values that are
    // not stored yet.
    LinksBeforePost();
    // A failed post keeps the edit, so the caller can mend the values or cancel.
    CheckOperation(&TDataSet::InternalPost, FOnPostError);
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
    // An insert that was never posted has nothing to delete; dropping it is enough.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (IsEmpty()) DatabaseError(SDataSetEmpty);
    // If the current record is under edit and changed, it is posted first, and a failing post
    // stops the delete.
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation(&TDataSet::InternalDelete, FOnDeleteError);
    SetState(dsBrowse);
    // Finds out which record is current now; after the last one is gone, both flags become true.
    Resync();
    DoAfterDelete();
    DoAfterScroll();
}

// ---- Filter ----

std::unique_ptr<TDataSet::TFilterReader>
TDataSet::BindFilter(const TFilterExpression& Expression) const {
    // Filled in the order of FieldNames, which gives the reader its indexes. The method changes no
    // member, so callers can bind a new filter and still keep the old one if this raises.
    std::vector<TField*> Fields;
    for (const String& Name : Expression.FieldNames()) {
        TField* Field = FindField(Name);
        if (Field == nullptr) DatabaseError(Format(SFilterFieldNotFound, {Name}));
        Fields.push_back(Field);
    }
    auto Reader = std::make_unique<TFilterReader>(std::move(Fields));
    // Checks the constants against the fields now, rather than in the middle of a scan.
    Expression.CheckLiterals(*Reader);
    return Reader;
}

bool TDataSet::FilterReadsCalcFields() const {
    // A handler may read any field, so its presence alone counts as reading calculated ones.
    return FCalcFieldCount > 0 && FilterActive() &&
           (FOnFilterRecord || (FFilterBound && FFilterReader->ReadsCalculated()));
}

// A record must pass the expression and then the handler; the handler is not asked about a record
// the expression turned down.
bool TDataSet::RecordAccepted() {
    if (FFilterBound) {
        // Browsing, the fields read the record straight from the cursor: the fast way.
        if (FState == dsBrowse) {
            if (!FFilterExpression->Evaluate(*FFilterReader, FFilterOptions)) return false;
        } else {
            TTempState Temp(*this, dsFilter);
            if (!FFilterExpression->Evaluate(*FFilterReader, FFilterOptions)) return false;
        }
    }
    if (!FOnFilterRecord) return true;
    TTempState Temp(*this, dsFilter);
    // A handler that does not touch Accept lets the record through.
    bool Accept = true;
    FOnFilterRecord(this, Accept);
    return Accept;
}

void TDataSet::SetFiltered(bool Value) {
    if (Value == FFiltered) return;
    // While closed only the flag is kept; OpenCursor binds the filter later.
    if (!Active()) {
        FFiltered = Value;
        return;
    }
    CheckBrowseMode();
    // The new reader is made in a local, so when binding raises, the old filter stays in force
    // unchanged.
    std::unique_ptr<TFilterReader> Reader;
    if (Value && FFilterExpression != nullptr) Reader = BindFilter(*FFilterExpression);
    FFiltered = Value;
    FFilterReader = std::move(Reader);
    FFilterBound = FFilterReader != nullptr;
    RefreshFilter();
}

void TDataSet::SetFilter(const String& Value) {
    if (Value == FFilterText) return;
    const bool Bind = Active() && FFiltered;
    if (Bind) CheckBrowseMode();
    // The text is parsed even while closed, so an expression that does not parse raises here,
    // before any member has changed.
    auto Expression = std::make_unique<TFilterExpression>(Value);
    // No expression at all stands for an empty filter, so the tests elsewhere need only look for a
    // null pointer.
    if (Expression->Empty()) Expression.reset();
    std::unique_ptr<TFilterReader> Reader;
    if (Bind && Expression != nullptr) Reader = BindFilter(*Expression);
    FFilterText = Value;
    FFilterExpression = std::move(Expression);
    FFilterReader = std::move(Reader);
    FFilterBound = FFilterReader != nullptr;
    if (Bind) RefreshFilter();
}

void TDataSet::SetFilterOptions(TFilterOptions Value) {
    if (Value == FFilterOptions) return;
    if (Active() && FFiltered) CheckBrowseMode();
    FFilterOptions = Value;
    if (Active() && FFiltered) RefreshFilter();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent Value) {
    if (Active() && FFiltered) CheckBrowseMode();
    // There is no test for an equal handler as in the other setters, so each assignment on an
    // open, filtered dataset runs the filter again.
    FOnFilterRecord = std::move(Value);
    if (Active() && FFiltered) RefreshFilter();
}

// An empty view starts again from the first record; otherwise the current record stays
// when it is still shown.
void TDataSet::RefreshFilter() {
    DoBeforeScroll();
    // Comes before IsEmpty so that the question is put to the view under the new filter.
    FilterChanged();
    if (IsEmpty()) {
        InternalFirst();
        FBof = true;
        FEof = GetRecord(gmNext) != grOK;
    } else {
        Resync();
    }
    DoAfterScroll();
}

void TDataSet::DataEvent(TDataEvent Event) {
    // By index: a link's handler may add or remove data sources.
    for (size_t I = 0; I < FDataSources.size(); ++I)
        FDataSources[I]->NotifyLinks(Event);
}

void TDataSet::LinksBeforeScroll() {
    for (size_t I = 0; I < FDataSources.size(); ++I)
        FDataSources[I]->NotifyBeforeScroll();
}

void TDataSet::LinksBeforePost() {
    for (size_t I = 0; I < FDataSources.size(); ++I)
        FDataSources[I]->NotifyBeforePost();
}

void TDataSet::CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent) {
    // Each round tries the operation once more; success or an exception ends the loop. Only
    // database errors reach the handler, others pass straight through.
    for (;;) {
        try {
            (this->*Operation)();
            return;
        } catch (EDatabaseError& E) {
            // Without a handler, or with one that leaves Action alone, the original error is
            // raised again. daAbort ends through Abort, and any other action leads to another try.
            TDataAction Action = daFail;
            if (ErrorEvent) ErrorEvent(this, E, Action);
            if (Action == daFail) throw;
            if (Action == daAbort) Abort();
        }
    }
}

// ---- TDataSource ----

TDataSource::~TDataSource() {
    LeaveDataSet();
    // Links still attached here are only cut loose, without an event; BeforeDestruction is where
    // they are told.
    for (TDataLink* Link : FLinks)
        Link->FDataSource = nullptr;
}

void TDataSource::BeforeDestruction() {
    LeaveDataSet();
    // Each link is told once it has no data source any more.
    while (!FLinks.empty()) {
        // The link is out of the list and has lost its source before its event runs, so a handler
        // may change FLinks without upsetting the loop.
        TDataLink* Link = FLinks.back();
        FLinks.pop_back();
        Link->FDataSource = nullptr;
        try {
            Link->DataEvent(deActiveChanged);
        } catch (...) {
            // Going away: the link's error has nobody to reach.
        }
    }
    TComponent::BeforeDestruction();
}

// Undoes both sides of the tie, the dataset's list and the free notification. It sends no event
// itself; SetDataSet and Notification do that afterwards.
void TDataSource::LeaveDataSet() noexcept {
    if (FDataSet == nullptr) return;
    std::erase(FDataSet->FDataSources, this);
    RemoveFreeNotification(FDataSet);
    FDataSet = nullptr;
}

void TDataSource::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    LeaveDataSet();
    FDataSet = Value;
    if (Value != nullptr) {
        FreeNotification(Value);
        Value->FDataSources.push_back(this);
    }
    // Sent when both sides are in place, so a link that asks for the state gets that of the new
    // dataset.
    NotifyLinks(deActiveChanged);
}

void TDataSource::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    NotifyLinks(deActiveChanged);
}

TDataSetState TDataSource::State() const {
    // A disabled source reports dsInactive even when its dataset is open.
    return FDataSet != nullptr && FEnabled ? FDataSet->State() : dsInactive;
}

void TDataSource::NotifyLinks(TDataEvent Event) {
    // deActiveChanged passes even while disabled, since that is how SetEnabled(false) tells the
    // links that the source now counts as inactive.
    if (!FEnabled && Event != deActiveChanged) return;
    for (size_t I = 0; I < FLinks.size(); ++I)
        FLinks[I]->DataEvent(Event);
}

void TDataSource::NotifyBeforeScroll() {
    if (!FEnabled) return;
    for (size_t I = 0; I < FLinks.size(); ++I)
        FLinks[I]->BeforeScroll();
}

void TDataSource::NotifyBeforePost() {
    if (!FEnabled) return;
    for (size_t I = 0; I < FLinks.size(); ++I)
        FLinks[I]->BeforePost();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // The dataset is being freed, so the pointer is given up before the links are told and they
    // find no dataset.
    if (Operation != opRemove || AComponent != FDataSet) return;
    LeaveDataSet();
    NotifyLinks(deActiveChanged);
}

// ---- TDataLink ----

TDataLink::~TDataLink() {
    // Leaves the source's list so that later events do not reach a dead link.
    if (FDataSource != nullptr) std::erase(FDataSource->FLinks, this);
}

void TDataLink::SetDataSource(TDataSource* Value) {
    if (Value == FDataSource) return;
    // Leaving the old list before joining the new one keeps a link in one source's list at a time.
    // No event is sent from here.
    if (FDataSource != nullptr) std::erase(FDataSource->FLinks, this);
    FDataSource = Value;
    if (Value != nullptr) Value->FLinks.push_back(this);
}

} // namespace zemfa
