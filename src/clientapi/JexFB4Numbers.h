// INT128 and DECFLOAT values of parameters: their text, the client's binary form and the
// parameter's variant. Only a client whose object interface has the type converts
// them; any other reports that it lacks the type.
#pragma once

#include "foundation/ZrTypes.h"
#include "rtl/Variants.h"

#include <cstdint>

namespace zemfa {

class TGDSCommand;

// Whether the database type is INT128, DECFLOAT(16) or DECFLOAT(34).
bool IsFB4NumberDBType(int32_t DBType);

// The text a value goes to the client as, "." for the decimal point: a text value, or any
// value of a text data type, as it stands (so no digits are lost on the way), others
// through their double (data type 16) or BCD (data type 20); any other data type raises
// SUnknownDataType.
String FB4NumberText(const Variant& Value, uint16_t DataType);

// Stores Text in the client's binary form of the database type at Item (16 or 8
// bytes); Scale is the entry's SQL scale (0 or negative). Errors of the client raise.
void WriteFB4Number(TGDSCommand& Command, int32_t DBType, int32_t Scale, const String& Text,
                    void* Item);

// The client's text of the value at Data of the entry's SQL type (INT128, DEC16 or
// DEC34) and SQL scale.
String ReadFB4Number(TGDSCommand& Command, int16_t SQLType, int32_t Scale, const void* Data);

// The parameter's value for the client's text of a number: a double for data type 16
// (infinities and NaN included), an FMTBCD for 20, the text for the others. A value
// the data type cannot hold raises EConvertError.
Variant FB4NumberValue(const String& Text, uint16_t DataType);

} // namespace zemfa
