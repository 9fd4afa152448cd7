// The record store's internal data types (the framework's numbering), indicator values,
// messages and the raw-memory helpers shared by its classes.
#pragma once

#include "rtl/SysUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zemfa {

// ---- Internal data types (the framework's numbering) ----

inline constexpr uint16_t dtUnknown = 0;
inline constexpr uint16_t dtString = 1;        // 8-bit text in the record
inline constexpr uint16_t dtExtString = 2;     // 8-bit text in the string heap
inline constexpr uint16_t dtWideString = 3;    // UTF-16 text in the record
inline constexpr uint16_t dtExtWideString = 4; // UTF-16 text in the string heap
inline constexpr uint16_t dtFixedChar = 5;
inline constexpr uint16_t dtFixedWideChar = 6;
inline constexpr uint16_t dtInt8 = 7;
inline constexpr uint16_t dtInt16 = 8;
inline constexpr uint16_t dtInt32 = 9;
inline constexpr uint16_t dtInt64 = 10;
inline constexpr uint16_t dtUInt8 = 11;
inline constexpr uint16_t dtUInt16 = 12;
inline constexpr uint16_t dtUInt32 = 13;
inline constexpr uint16_t dtUInt64 = 14;
inline constexpr uint16_t dtSingle = 15;
inline constexpr uint16_t dtFloat = 16; // double
inline constexpr uint16_t dtExtended = 17;
inline constexpr uint16_t dtCurrency = 18;
inline constexpr uint16_t dtBCD = 19;    // Currency: Int64 scaled by 10 000
inline constexpr uint16_t dtFMTBCD = 20; // TBcd, 34 bytes
inline constexpr uint16_t dtDate = 21;   // TDateTime
inline constexpr uint16_t dtTime = 22;
inline constexpr uint16_t dtDateTime = 23;
inline constexpr uint16_t dtSQLTimeStamp = 24;
inline constexpr uint16_t dtSQLTimeStampOffset = 25;
inline constexpr uint16_t dtBoolean = 26; // 16-bit word, 0 false
inline constexpr uint16_t dtBytes = 27;
inline constexpr uint16_t dtVarBytes = 28; // 16-bit length then the bytes
inline constexpr uint16_t dtExtVarBytes = 30;
inline constexpr uint16_t dtBlob = 31;
inline constexpr uint16_t dtMemo = 32;
inline constexpr uint16_t dtWideMemo = 33;
// Value kinds of the class library's variant fields; no record keeps one.
inline constexpr uint16_t dtVariant = 34;
inline constexpr uint16_t dtObject = 35;
inline constexpr uint16_t dtReference = 36;
inline constexpr uint16_t dtArray = 37;
inline constexpr uint16_t dtTable = 38; // a nested table
inline constexpr uint16_t dtGuid = 39;

// Kinds of field descriptors: only data fields are read from a cursor.
enum TFieldDescKind : uint8_t { fdkData = 0, fdkLookup = 1, fdkCalculated = 2 };

// Null indicator values of a record.
inline constexpr int16_t IndicatorNull = -1;
inline constexpr int16_t IndicatorNotNull = 0;

inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SRecordSizeTooLarge = "Record size is too large";
inline constexpr const char* SNoCurrentRecord = "No current record";
inline constexpr const char* STooManyRecords = "Too many records";
inline constexpr const char* SInvalidBlobPosition = "Invalid blob position";
// Arguments: the field name; the value's length and the field's room, in characters
// of text whose length is declared, else in bytes (UTF-16 units for wide text).
inline constexpr const char* SFieldValueTooLong =
    "Value of field '%s' is too long: %d, the field holds %d";
// Argument: the field name.
inline constexpr const char* SValueOutOfRange = "Value is out of range for field '%s'";
// Arguments: the field name, its data type.
inline constexpr const char* SCannotPutValue =
    "Field '%s' of data type %d cannot take a value of this kind";
inline constexpr const char* SCannotInsertUniDirectional =
    "Records can only be appended to a unidirectional data set";
inline constexpr const char* SRecordNotEditing = "The record is not being edited or inserted";
// Argument: the index text at fault.
inline constexpr const char* SInvalidIndexFieldNames = "Invalid index field names: '%s'";

// Text a parameter or message carries: 8-bit or UTF-16, of varying or fixed length.
inline bool IsParamTextType(uint16_t DataType) {
    return DataType == dtString || DataType == dtFixedChar || DataType == dtWideString ||
           DataType == dtFixedWideChar;
}
// Text of any kind a field holds: also the extended (out-of-record) strings.
inline bool IsFieldTextType(uint16_t DataType) {
    return IsParamTextType(DataType) || DataType == dtExtString || DataType == dtExtWideString;
}
inline bool IsParamBytesType(uint16_t DataType) {
    return DataType == dtBytes || DataType == dtVarBytes;
}

// Values in record slots, read and written at any alignment.
template <class T> T LoadSlot(const void* Slot) {
    T Value;
    std::memcpy(&Value, Slot, sizeof(T));
    return Value;
}
template <class T> void StoreSlot(void* Slot, T Value) {
    std::memcpy(Slot, &Value, sizeof(T));
}

// Pointer-sized handles in record slots, read and written at any alignment.
inline void* ReadSlotPtr(const void* Slot) {
    void* Value;
    std::memcpy(&Value, Slot, sizeof(Value));
    return Value;
}
inline void WriteSlotPtr(void* Slot, const void* Value) {
    std::memcpy(Slot, &Value, sizeof(Value));
}

// Raw memory of the record store; raises EOutOfMemory.
inline void* AllocRaw(size_t Size) {
    void* Block = std::malloc(Size == 0 ? 1 : Size);
    if (Block == nullptr) throw EOutOfMemory("Out of memory");
    return Block;
}

inline int64_t AlignUp(int64_t Value, int64_t Alignment) {
    return (Value + Alignment - 1) / Alignment * Alignment;
}

} // namespace zemfa
