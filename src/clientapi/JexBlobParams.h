// Blob values of command parameters: the blob object of a parameter item, binding its id
// cell into the parameter's XSQLVAR, writing input blobs before execution and taking the
// blob ids of output parameters back.
#pragma once

#include "clientapi/JexBlob.h"
#include "rtl/Variants.h"

#include <cstdint>

namespace zemfa {

class TGDSCommand;
class TJexParamDesc;
class TSQLVARAccessor;

// Data types 31 to 33.
inline bool IsBlobParamType(uint16_t DataType) {
    return DataType == dtBlob || DataType == dtMemo || DataType == dtWideMemo;
}

// The blob object of parameter item ItemIndex. With Create, an item without one gets a
// new blob (Unicode for data type 33) that the descriptor keeps.
TJexBlob* ParamBlob(TJexParamDesc& Param, int32_t ItemIndex, bool Create);

// Fills the blob of an input item from a value: a byte array as its bytes, text as UTF-8
// bytes (as UTF-16 for a Unicode blob); Null and Empty leave the item null. Other kinds
// raise EVariantTypeCastError.
void SetParamBlobValue(TJexParamDesc& Param, int32_t ItemIndex, const Variant& Value);

// The data pointer of a blob item for its XSQLVAR: the blob's id cell, with the blob on
// the command's connection and transaction in its streamed mode, and the entry's sub type
// the blob's. A value (bytes or text) given to an input item since its last execution
// goes into the item's blob first, so that it is not lost. None for an input item that is
// null (its indicator must then say null); Item for an output item without a blob.
void* BindBlobParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex, void* Item,
                    TSQLVARAccessor& SQLVAR);

// Before execution: an input item's blob takes the command's modes and, when cached and
// not null, is written as a new server blob (its id cell, bound above, then holds the id).
void WriteBlobParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex, bool ItemIsNull);
// The same with the blob-data callback of a command that streams blobs: the callback
// chooses the item's value (the blob's own, null, or pieces it hands over), and
// Indicator, the item's bound indicator, follows that choice.
void WriteBlobParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                    int16_t& Indicator);

// After execution: the output item's blob takes the blob id the server returned in
// IdBuffer (8 bytes; the blob's own id cell when it was bound there) and the command's
// modes; a cached blob is read at once.
void ReadOutBlobParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                      const void* IdBuffer);

} // namespace zemfa
