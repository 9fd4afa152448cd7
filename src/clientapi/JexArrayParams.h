// ARRAY parameters of a command: the value object of an item is bound by its id cell,
// written before the statement runs when it is cached, and created for output values.
#pragma once

#include "client/IbaseApi.h"

#include <cstdint>

namespace zemfa {

class TCustomJexArray;
class TGDSCommand;
class TJexParamDesc;
class TSQLVARAccessor;

// The array of an item, or none.
TCustomJexArray* ParamArray(TJexParamDesc& Param, int32_t ItemIndex);
// What the entry's sqldata points at: the array's id cell; none for an input without an
// array, the item for an output without one.
void* BindArrayParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex, void* Item,
                     TSQLVARAccessor& SQLVAR);
// A cached input array goes to the server as a new array before the statement runs.
void WriteArrayParam(TJexParamDesc& Param, int32_t ItemIndex, bool ItemIsNull);
// The id the server returned, in the item's array (created when there is none).
void ReadOutArrayParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                       const void* IdBuffer);

} // namespace zemfa
