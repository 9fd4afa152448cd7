// Data-type map rules: an application's wish that a result column (by name, or by its
// database type within length and scale ranges) become another data type than the one
// the record set would choose; and the converter manager that says whether and how a
// column's values can be brought to that data type.
#pragma once

#include "rtl/System.h"
#include "rtl/Variants.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zemfa {

// A range or length setting of a rule that accepts anything.
inline constexpr int32_t rlAny = -1;

class TZrMapRule {
public:
    virtual ~TZrMapRule() = default;

    // Empty for a rule by database type.
    String FieldName;
    // 0 for any database type (a rule by field name).
    int32_t DBType = 0;
    int32_t DBLengthMin = rlAny;
    int32_t DBLengthMax = rlAny;
    int32_t DBScaleMin = rlAny;
    int32_t DBScaleMax = rlAny;
    // The internal data type the column becomes.
    uint16_t DataType = 0;
    int32_t FieldLength = rlAny;
    int32_t FieldScale = rlAny;
    // A value that cannot be converted is taken as null instead of failing.
    bool IgnoreErrors = false;
    // The text form of dates and numbers converted to and from text; empty for the
    // server's own.
    String Format;

    // The column's length and scale lie within the rule's ranges.
    bool FitsRanges(int32_t DBLength, int32_t DBScale) const;
};

// Converts a column's values while the rows are fetched: from the database type code
// SourceDBType to the internal data type DestDataType.
struct TZrFetchConverter {
    int32_t SourceDBType = 0;
    uint16_t DestDataType = 0;
};

// Converts the values of a field that already has a data type when they are read.
class TZrOnDemandConverter {
public:
    TZrOnDemandConverter(uint16_t SourceDataType, uint16_t DestDataType)
        : FSourceDataType(SourceDataType), FDestDataType(DestDataType) {}
    virtual ~TZrOnDemandConverter() = default;
    uint16_t GetSourceDataType() const { return FSourceDataType; }
    uint16_t GetDestDataType() const { return FDestDataType; }
    // The value in the destination type; with the rule's IgnoreErrors a value that does
    // not convert becomes null, else it raises EConvertError.
    virtual Variant Convert(const Variant& Value, const TZrMapRule& Rule) const;

private:
    uint16_t FSourceDataType;
    uint16_t FDestDataType;
};

// Knows which conversions exist. The base knows none; client-API layers derive from it.
class TZrConverterManager {
public:
    TZrConverterManager() = default;
    virtual ~TZrConverterManager() = default;
    TZrConverterManager(const TZrConverterManager&) = delete;
    TZrConverterManager& operator=(const TZrConverterManager&) = delete;

    // The converter that fetches a column of DBType as DataType; null when there is none.
    // The manager keeps every converter it hands out.
    const TZrFetchConverter* DetectFetchConverter(int32_t DBType, int32_t DBLength, int32_t DBScale,
                                                  uint16_t DataType);
    // The converter that reads a field of SourceDataType as DestDataType; null when there
    // is none.
    const TZrOnDemandConverter* DetectOnDemandConverter(uint16_t SourceDataType,
                                                        uint16_t DestDataType);

protected:
    virtual bool CanFetch(int32_t DBType, int32_t DBLength, int32_t DBScale,
                          uint16_t DataType) const;
    virtual bool CanConvert(uint16_t SourceDataType, uint16_t DestDataType) const;

private:
    // Record sets of every thread share one manager.
    std::mutex FLock;
    std::vector<std::unique_ptr<TZrFetchConverter>> FFetchConverters;
    std::vector<std::unique_ptr<TZrOnDemandConverter>> FOnDemandConverters;
};

class TZrMapRules {
public:
    TZrMapRules() = default;
    virtual ~TZrMapRules() = default;
    TZrMapRules(const TZrMapRules&) = delete;
    TZrMapRules& operator=(const TZrMapRules&) = delete;

    void Clear() { FRules.clear(); }
    int32_t Count() const { return static_cast<int32_t>(FRules.size()); }
    // Raises EListError outside 0 .. Count - 1.
    TZrMapRule& Items(int32_t Index) const;
    // The collection's one switch: a rule that names a data type no converter reaches is
    // passed over instead of failing the description of its column.
    bool GetIgnoreInvalidRules() const { return FIgnoreInvalidRules; }
    void SetIgnoreInvalidRules(bool Value) { FIgnoreInvalidRules = Value; }

    // The first rule for the field name (compared without case) whose database type (when
    // it names one) and ranges fit; null for none.
    const TZrMapRule* DetectFieldNameMapRule(const String& FieldName, int32_t DBType,
                                             int32_t DBLength, int32_t DBScale) const;
    // The first rule without field name for the database type whose ranges fit.
    const TZrMapRule* DetectDBTypeMapRule(int32_t DBType, int32_t DBLength, int32_t DBScale) const;

    virtual TZrConverterManager& GetConverterManager() const;

protected:
    // Rules are added by the derived rule sets, each with its own fields.
    TZrMapRule& Add(std::unique_ptr<TZrMapRule> Rule);
    // Raises EConvertError for a range whose minimum lies above its maximum.
    static void CheckRule(const TZrMapRule& Rule);
    const std::vector<std::unique_ptr<TZrMapRule>>& Rules() const { return FRules; }

private:
    std::vector<std::unique_ptr<TZrMapRule>> FRules;
    bool FIgnoreInvalidRules = false;
};

} // namespace zemfa
