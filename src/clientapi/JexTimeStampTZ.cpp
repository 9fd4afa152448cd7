#include "clientapi/JexTimeStampTZ.h"

#include "clientapi/JexDataTypes.h"

namespace zemfa {

TJexTimeStampTZ::TJexTimeStampTZ(TGDSConnection* Connection, uint16_t DataType)
    : FConnection(Connection), FDataType(DataType) {
    if (!IsJexTimeZoneDataType(DataType))
        throw EArgumentException("Not a time-zone data type: " + std::to_string(DataType));
}

int32_t TJexTimeStampTZ::BufferSizeOf(uint16_t DataType) {
    return DataType == dtJexTimeTZ || DataType == dtJexTimeTZEx ? 8 : 12;
}

int32_t TJexTimeStampTZ::GetBufferSize() const {
    return BufferSizeOf(FDataType);
}

void TJexTimeStampTZ::AllocBuffer() {
    FBuffer.fill(0);
    FHasBuffer = true;
}

void TJexTimeStampTZ::SetIsNull(bool Value) {
    if (Value) {
        FBuffer.fill(0);
        FHasBuffer = false;
    } else {
        FHasBuffer = true;
    }
}

void TJexTimeStampTZ::Assign(const TJexTimeStampTZ& Source) {
    FBuffer = Source.FBuffer;
    FHasBuffer = Source.FHasBuffer;
}

} // namespace zemfa
