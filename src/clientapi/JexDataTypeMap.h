// The client-API rule set of data-type map rules: rules by field name or by database
// type code (with the column's character set), as the components hand them over, and
// the converter manager that knows which column can be fetched as which data type.
// Rules name database types by the codes dbtBoolean (401) to dbtTimeStampTZEx (425).
#pragma once

#include "clientapi/JexDataTypes.h"
#include "clientapi/JexParamDesc.h" // the remaining database type codes
#include "framework/ZrDataTypeMap.h"

namespace zemfa {

// A character-set id of a rule that accepts every character set.
inline constexpr int32_t csAny = -1;

class TJexMapRule : public TZrMapRule {
public:
    // The column's character set (text columns); csAny for any.
    int32_t CharsetID = csAny;
};

class TJexConverterManager : public TZrConverterManager {
public:
    // The database type code of a column or parameter of the client API's SQL type
    // (nullable bit ignored) and subtype.
    static int32_t GetDBType(int16_t SQLType, int16_t SQLSubType);
    static TJexConverterManager& Instance();

protected:
    // A column is fetched as another data type when the server converts its values to
    // it: numbers, text, dates and times, Booleans, and the time-zone types to plain
    // times and date-times.
    bool CanFetch(int32_t DBType, int32_t DBLength, int32_t DBScale,
                  uint16_t DataType) const override;
};

class TJexMapRules : public TZrMapRules {
public:
    // Raises EConvertError for a rule without field name and database type, or with a
    // range that ends before it starts.
    TJexMapRule& AddRule(const String& FieldName, int32_t DBType, int32_t DBLengthMin,
                         int32_t DBLengthMax, int32_t DBScaleMin, int32_t DBScaleMax,
                         int32_t CharsetID, uint16_t DataType, int32_t FieldLength,
                         int32_t FieldScale, bool IgnoreErrors, const String& Format);
    // The first rule without field name for the database type whose ranges and character
    // set fit; null for none.
    const TJexMapRule* DetectDBTypeMapRule(int32_t DBType, int32_t DBLength, int32_t DBScale,
                                           int32_t CharsetID) const;
    TZrConverterManager& GetConverterManager() const override;
};

} // namespace zemfa
