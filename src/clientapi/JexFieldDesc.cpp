/*
 * Describes a column of the record set and derives from its data type how the fetch treats it.
 */
#include "clientapi/JexFieldDesc.h"

#include "clientapi/JexDataTypes.h"

namespace zemfa {

bool TJexFieldDesc::IsFetchBlockField(uint16_t DataType) {
    return TData::IsHeapDataType(DataType) || TData::IsBlobDataType(DataType) ||
           DataType == dtObject || DataType == dtJexArray || IsJexTimeZoneDataType(DataType) ||
           DataType == dtWideString;
}

bool TJexFieldDesc::IsProcessFieldType(uint16_t DataType) {
    switch (DataType) {
    case dtString:
    case dtFMTBCD:
    case dtDate:
    case dtTime:
    case dtDateTime:
    case dtBytes:
    case dtVarBytes:
        return true;
    default:
        // Types that go through the fetch buffer also need processing, so the second flag covers
        // the first.
        return IsFetchBlockField(DataType);
    }
}

void TJexFieldDesc::SetDataType(uint16_t Value) {
    TZrFieldDesc::SetDataType(Value);
    FIsFetchBlock = IsFetchBlockField(Value);
    // This overwrites a flag raised by SetConvertText, so SetConvertText must be called after the
    // data type is set.
    FIsProcess = IsProcessFieldType(Value);
}

void TJexFieldDesc::SetFieldReadOnly(bool Value, TZrTableInfo* UpdatingTable) {
    if (!FSkipSetReadOnly) TZrFieldDesc::SetFieldReadOnly(Value, UpdatingTable);
}

bool TJexFieldDesc::GetNumberStorage(int32_t& Bits, int32_t& Scale) const {
    // Zero bits means no integer storage; Bits and Scale then stay unchanged.
    if (FStorageBits == 0) return false;
    Bits = FStorageBits;
    Scale = GetDBScale();
    return true;
}

void TJexFieldDesc::Assign(const TFieldDesc& Source) {
    TZrFieldDesc::Assign(Source);
    // A source of another descriptor class leaves these fields as they were; only the inherited
    // part is copied.
    if (const auto* Jex = dynamic_cast<const TJexFieldDesc*>(&Source)) {
        FCharsetID = Jex->FCharsetID;
        FCharLength = Jex->FCharLength;
        FSQLSubType = Jex->FSQLSubType;
        FDomainName = Jex->FDomainName;
        FIsFetchBlock = Jex->FIsFetchBlock;
        FIsProcess = Jex->FIsProcess;
        FConvertText = Jex->FConvertText;
        FSkipSetReadOnly = Jex->FSkipSetReadOnly;
        FStorageBits = Jex->FStorageBits;
    }
}

} // namespace zemfa
