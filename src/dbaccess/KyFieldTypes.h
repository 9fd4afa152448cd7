// The framework's field-type map (over the in-memory dataset's) and the table of field
// type display names.
#pragma once

#include "framework/MemDS.h"
#include "rtl/SysUtils.h"

#include <vector>

namespace zemfa {

// Adds no answers of its own: the component maps derive from it. Each map class
// declares its own Class(), so that a class object is never taken from its base by
// mistake.
class TKyFieldTypeMap : public TFieldTypeMap {
public:
    using TFieldTypeMap::GetDataType;
    // The data type of a field type whose column type is not known.
    uint16_t GetDataType(TFieldType FieldType) const { return GetDataType(FieldType, dtUnknown); }

    static const TKyFieldTypeMap* Class();

protected:
    TKyFieldTypeMap() = default;
};

struct TFieldTypeInfo {
    TFieldType FieldType = ftUnknown;
    String Name;
    // Kept for the framework's users; the library sets neither.
    bool Flag1 = false;
    bool Flag2 = false;
};

// Display names by field type, one entry per type. Not synchronised: a shared table is
// filled before other threads read it.
class TFieldTypeInfos {
public:
    TFieldTypeInfos() = default;
    virtual ~TFieldTypeInfos() = default;
    TFieldTypeInfos(const TFieldTypeInfos&) = delete;
    TFieldTypeInfos& operator=(const TFieldTypeInfos&) = delete;

    // A type already present gets the new name and flags in its place.
    void Add(TFieldType FieldType, const String& Name, bool Flag1, bool Flag2);
    // Nullptr for a type without an entry.
    const TFieldTypeInfo* Find(TFieldType FieldType) const;
    // Empty for a type without an entry.
    String GetName(TFieldType FieldType) const;
    int32_t Count() const { return int32_t(FItems.size()); }
    // Raises EListError for an index out of range.
    const TFieldTypeInfo& Items(int32_t Index) const;

private:
    std::vector<TFieldTypeInfo> FItems;
};

} // namespace zemfa
