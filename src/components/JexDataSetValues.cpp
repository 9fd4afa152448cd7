// The complex values of the current record (blobs, arrays, time-zone values) as the
// library's datasets hand them out, and their blob streams.
#include "components/JexDataSet.h"

#include "components/JexFields.h"
#include "framework/KyConsts.h"
#include "framework/SharedRef.h"

namespace zemfa {

namespace {

// Long text columns shown as memos (sub data types 1 and 3) hold text, not a blob.
bool HoldsBlob(const TFieldDesc& Desc) {
    switch (Desc.GetDataType()) {
    case dtBlob:
        return true;
    case dtMemo:
        return Desc.GetSubDataType() != 1;
    case dtWideMemo:
        return Desc.GetSubDataType() != 3;
    default:
        return false;
    }
}

bool IsTimeZoneType(uint16_t DataType) {
    return DataType >= dtJexTimeTZEx && DataType <= dtJexTimeStampTZ;
}

void SetTimeZoneParam(TJexParam& Param, TFieldType Type, TJexTimeStampTZ* Value) {
    switch (int32_t(Type)) {
    case ftJexTimeTZEx:
        return Param.SetAsTimeTZEx(Value);
    case ftJexTimeStampTZEx:
        return Param.SetAsTimeStampTZEx(Value);
    case ftJexTimeTZ:
        return Param.SetAsTimeTZ(Value);
    default:
        return Param.SetAsTimeStampTZ(Value);
    }
}

bool IsMemoField(const TField& Field) {
    const TFieldType Type = Field.DataType();
    return Type == ftMemo || Type == ftFmtMemo || Type == ftOraClob || Type == ftWideMemo;
}

} // namespace

TJexBlob* TCustomJexDataSet::GetBlob(const String& FieldName) const {
    if (GetActiveRecBuf() == nullptr) return nullptr;
    const TFieldDesc& Desc = GetData()->Fields().FieldByName(FieldName);
    if (!HoldsBlob(Desc)) DatabaseError(Format(SNeedBlobType, {FieldName}));
    return dynamic_cast<TJexBlob*>(GetFieldObject(Desc));
}

TCustomJexArray* TCustomJexDataSet::GetArray(const String& FieldName) const {
    if (GetData() == nullptr) DatabaseError(SNoDataObject);
    return GetArray(GetData()->Fields().FieldByName(FieldName));
}

// Unlike the blob and time-zone readers this one raises without a current record
// (GetFieldObject's check): callers take the array for granted. In an edit the caller
// gets the edited record's own array, since it is there to be changed.
TCustomJexArray* TCustomJexDataSet::GetArray(const TFieldDesc& FieldDesc) const {
    if (FieldDesc.GetDataType() != dtArray)
        DatabaseError(Format(SNeedArrayType, {FieldDesc.GetName()}));
    if (State() == dsEdit || State() == dsInsert)
        return dynamic_cast<TCustomJexArray*>(GetEditedFieldObject(FieldDesc));
    return dynamic_cast<TCustomJexArray*>(GetFieldObject(FieldDesc));
}

TJexTimeStampTZ* TCustomJexDataSet::GetTimeStampTZ(const String& FieldName) const {
    if (GetActiveRecBuf() == nullptr) return nullptr;
    const TFieldDesc& Desc = GetData()->Fields().FieldByName(FieldName);
    if (!IsTimeZoneType(Desc.GetDataType())) DatabaseError(Format(SNeedTZType, {FieldName}));
    return dynamic_cast<TJexTimeStampTZ*>(GetFieldObject(Desc));
}

std::unique_ptr<TStream> TCustomJexDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    TBlob* Blob =
        Field->DataSet() == this ? TMemDataSet::GetBlob(*Field) : GetBlob(Field->FieldName());
    const bool ConvertEOL = Blob != nullptr && Mode != bmWrite && UsedJexConnection() != nullptr &&
                            UsedJexConnection()->ConvertEOL() && IsMemoField(*Field);
    if (Blob != nullptr && Mode == bmWrite && !Options().CacheBlobs()) {
        auto* Server = dynamic_cast<TJexBlob*>(Blob);
        if (Server != nullptr && Server->GetNeedReadBlob()) Server->ReadBlob();
    }
    auto Stream = std::make_unique<TJexBlobStream>(Field, Mode);
    if (ConvertEOL) Stream->ConvertLineEnds();
    return Stream;
}

void TCustomJexDataSet::AssignFieldValue(TParam& Param, const TField& Field, bool Old) const {
    // Only fields of value objects (arrays, time-zone values) need more than the value:
    // the others skip the class tests.
    const TFieldType Type = Field.DataType();
    if (!TJexParam::IsArrayDataType(Type) && !TJexParam::IsTimeZoneDataType(Type)) {
        TCustomKyDataSet::AssignFieldValue(Param, Field, Old);
        return;
    }
    auto* JexParam = dynamic_cast<TJexParam*>(&Param);
    TSharedObject* Object = JexParam != nullptr ? FieldValueObject(Field, Old) : nullptr;
    // Value objects go as themselves: an array's elements as a variant array would be
    // batch rows, and a time-zone value's text follows the local date format, which the
    // server may read otherwise.
    auto* Zoned = dynamic_cast<TJexTimeStampTZ*>(Object);
    if (Zoned != nullptr && !Zoned->GetIsNull() &&
        dynamic_cast<const TJexTimeStampTZField*>(&Field) != nullptr) {
        SetTimeZoneParam(*JexParam, Field.DataType(), Zoned);
        return;
    }
    auto* Array = dynamic_cast<TCustomJexArray*>(Object);
    if (Array != nullptr && !Array->GetIsNull()) {
        JexParam->SetAsArray(Array);
        return;
    }
    TCustomKyDataSet::AssignFieldValue(Param, Field, Old);
}

TSharedObject* TCustomJexDataSet::FieldValueObject(const TField& Field, bool Old) const {
    if (Field.DataSet() != this || Field.ParentField() != nullptr || Field.FieldNo() < 1 ||
        GetData() == nullptr)
        return nullptr;
    const void* Rec = GetActiveRecBuf();
    if (Old) {
        // A new record has no old value.
        if (State() == dsInsert) return nullptr;
        if (GetEditBuffer() != nullptr && GetEditBuffer()->GetActive())
            Rec = GetEditBuffer()->GetOldRecBuf();
    }
    if (Rec == nullptr) return nullptr;
    const TFieldDesc& Desc = GetFieldDesc(Field);
    if (!GetData()->IsSharedObjectDataType(Desc.GetDataType()) &&
        !GetData()->IsObjectDataType(Desc.GetDataType()))
        return nullptr;
    return GetData()->GetFieldObject(Desc, Rec);
}

void TCustomJexDataSet::SetOnGetBlobData(TOnGetBlobData Value) {
    FOnGetBlobData = std::move(Value);
    InstallGetBlobData();
}

void TCustomJexDataSet::InstallGetBlobData() {
    TGDSRecordSet* RecordSet = GetIRecordSet();
    if (RecordSet == nullptr) return;
    if (!FOnGetBlobData) {
        RecordSet->GetGDSCommand()->SetGetBlobData(nullptr);
        return;
    }
    // The record set, and with it the command, goes before the dataset.
    RecordSet->GetGDSCommand()->SetGetBlobData(
        [this](TParamDesc& Param, void*& Data, uint16_t& Size, TJexBlobMode& WriteMode) {
            FOnGetBlobData(FindParam(Param.GetName()), Data, Size, WriteMode);
        });
}

void TJexBlobStream::ConvertLineEnds() {
    TBlob* Blob = GetBlob();
    if (Blob == nullptr) return;
    if (GetMode() == bmRead) {
        TSharedRef<TBlob> Copy = MakeSharedObject<TBlob>();
        Blob->AddCRTo(*Copy);
        SetBlob(std::move(Copy));
        return;
    }
    // A stream that writes has the edited record's own value: what it reads is what
    // the record will store.
    const bool Modified = Blob->GetModified();
    Blob->AddCR();
    Blob->SetModified(Modified);
}

} // namespace zemfa
