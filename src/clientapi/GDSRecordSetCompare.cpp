// The record set's comparison of field values: time-zone values are compared as moments
// (then by zone), whatever form the searched value takes; the rest is the framework's.
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexTimeStampTZ.h"
#include "framework/FieldCompare.h"
#include "rtl/Assertions.h"

#include <cstring>

namespace zemfa {

namespace {

TJexTimeStampTZ* TimeZoneValue(const void* Slot) {
    return static_cast<TJexTimeStampTZ*>(TSharedObject::FromHandle(ReadSlotPtr(Slot)));
}

bool IsNullValue(const TJexTimeStampTZ* Value) {
    return Value == nullptr || Value->GetIsNull();
}

} // namespace

int32_t TGDSRecordSet::InternalCompareFieldValue(const void* ValuePtr, int32_t ValueLen,
                                                 uint16_t ValueType, const void* DataBuf,
                                                 int32_t DataLen, uint16_t DataType, bool HasParent,
                                                 bool IsFixed, TCompareOptions Options) {
    if (!IsJexTimeZoneDataType(DataType))
        return TZrRecordSet::InternalCompareFieldValue(
            ValuePtr, ValueLen, ValueType, DataBuf, DataLen, DataType, HasParent, IsFixed, Options);
    TJexTimeStampTZ* Record = TimeZoneValue(DataBuf);
    if (IsJexTimeZoneDataType(ValueType)) {
        TJexTimeStampTZ* Value = TimeZoneValue(ValuePtr);
        if (IsNullValue(Record) || IsNullValue(Value))
            return CompareNulls(IsNullValue(Record), IsNullValue(Value), Options);
        return Record->Compare(*Value);
    }
    if (IsNullValue(Record)) return CompareNulls(true, false, Options);
    const auto* Data = static_cast<const char*>(ValuePtr);
    switch (ValueType) {
    case dtString:
        return Record->CompareText(String(Data, size_t(ValueLen)));
    case dtWideString: {
        WideString Text(size_t(ValueLen), u'\0');
        std::memcpy(Text.data(), Data, size_t(ValueLen) * 2);
        return Record->CompareText(Variant(Text).AsString());
    }
    case dtDateTime: {
        TDateTime Value;
        std::memcpy(&Value, Data, sizeof Value);
        return Record->CompareLocalDateTime(Value);
    }
    default:
        DatabaseError(Format(SCannotCompareValues, {int32_t(ValueType), int32_t(DataType)}));
    }
}

} // namespace zemfa
