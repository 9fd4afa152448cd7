/*
 * Decides how database columns are mapped to other data types and converts values accordingly.
 * Rules are checked when added and searched in that order, either for a named field or for a
 * database type, with optional length and scale limits. The converter manager hands out converters
 * for pairs of types, creating each on first request and keeping it under a mutex. Whether a value
 * can be converted rests on VarTypeOf, which gives the variant kind for a data type; Convert casts
 * to that kind.
 */
#include "framework/ZrDataTypeMap.h"

#include "framework/MemDataTypes.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <algorithm>

namespace zemfa {

namespace {

// Both ends are inclusive, and rlAny leaves an end open: with Min 10 and Max rlAny, 10 fits and 9
// does not.
bool InRange(int32_t Value, int32_t Min, int32_t Max) {
    return (Min == rlAny || Value >= Min) && (Max == rlAny || Value <= Max);
}

// The variant kind that holds a value of the data type; varEmpty for none.
TVarType VarTypeOf(uint16_t DataType) {
    // Several data types share a kind, for instance dtInt8 and dtInt16. A type added here becomes
    // convertible at once, because CanConvert only asks for a result other than varEmpty.
    switch (DataType) {
    case dtString:
    case dtExtString:
    case dtFixedChar:
        return varString;
    case dtWideString:
    case dtExtWideString:
    case dtFixedWideChar:
        return varUString;
    case dtInt8:
    case dtInt16:
        return varSmallint;
    case dtInt32:
        return varInteger;
    case dtInt64:
        return varInt64;
    case dtSingle:
    case dtFloat:
        return varDouble;
    case dtCurrency:
    case dtBCD:
        return varCurrency;
    case dtFMTBCD:
        return VarFMTBcd();
    case dtDate:
    case dtTime:
    case dtDateTime:
        return varDate;
    case dtBoolean:
        return varBoolean;
    default:
        return varEmpty;
    }
}

} // namespace

// ---- TZrMapRule ----

bool TZrMapRule::FitsRanges(int32_t DBLength, int32_t DBScale) const {
    return InRange(DBLength, DBLengthMin, DBLengthMax) && InRange(DBScale, DBScaleMin, DBScaleMax);
}

// ---- TZrOnDemandConverter ----

Variant TZrOnDemandConverter::Convert(const Variant& Value, const TZrMapRule& Rule) const {
    // Null and empty values pass through unchanged, so a missing value is never reported as a
    // conversion error.
    if (VarIsNull(Value) || VarIsEmpty(Value)) return Value;
    try {
        return VarAsType(Value, VarTypeOf(FDestDataType));
    } catch (const EAbort&) {
        // Caught ahead of the general handler so that an abort gets through even when the rule
        // ignores errors.
        throw;
    } catch (const Exception& E) {
        // An ignored failure yields Null, not the original value; other failures reach the caller
        // as EConvertError with the message kept.
        if (Rule.IgnoreErrors) return Null();
        throw EConvertError(E.Message());
    }
}

// ---- TZrConverterManager ----

bool TZrConverterManager::CanFetch(int32_t /*DBType*/, int32_t /*DBLength*/, int32_t /*DBScale*/,
                                   uint16_t /*DataType*/) const {
    // With this answer DetectFetchConverter returns null for every column; a descendant enables
    // fetching by overriding it.
    return false;
}

bool TZrConverterManager::CanConvert(uint16_t SourceDataType, uint16_t DestDataType) const {
    // Only the types are judged: dtString to dtInt32 is accepted, and a text that is no number
    // fails later in Convert.
    return VarTypeOf(SourceDataType) != varEmpty && VarTypeOf(DestDataType) != varEmpty;
}

const TZrFetchConverter* TZrConverterManager::DetectFetchConverter(int32_t DBType, int32_t DBLength,
                                                                   int32_t DBScale,
                                                                   uint16_t DataType) {
    if (!CanFetch(DBType, DBLength, DBScale, DataType)) return nullptr;
    const std::lock_guard<std::mutex> Guard(FLock);
    // Length and scale matter only to CanFetch above. Columns of the same type pair share one
    // converter whatever their sizes.
    for (const auto& Converter : FFetchConverters)
        if (Converter->SourceDBType == DBType && Converter->DestDataType == DataType)
            return Converter.get();
    FFetchConverters.push_back(
        std::make_unique<TZrFetchConverter>(TZrFetchConverter{DBType, DataType}));
    return FFetchConverters.back().get();
}

const TZrOnDemandConverter* TZrConverterManager::DetectOnDemandConverter(uint16_t SourceDataType,
                                                                         uint16_t DestDataType) {
    if (!CanConvert(SourceDataType, DestDataType)) return nullptr;
    const std::lock_guard<std::mutex> Guard(FLock);
    for (const auto& Converter : FOnDemandConverters)
        if (Converter->GetSourceDataType() == SourceDataType &&
            Converter->GetDestDataType() == DestDataType)
            return Converter.get();
    // The list holds pointers to the converters, so those handed out earlier stay valid when it
    // grows. They belong to the manager and must not be deleted by callers.
    FOnDemandConverters.push_back(
        std::make_unique<TZrOnDemandConverter>(SourceDataType, DestDataType));
    return FOnDemandConverters.back().get();
}

// ---- TZrMapRules ----

TZrMapRule& TZrMapRules::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return *FRules[size_t(Index)];
}

void TZrMapRules::CheckRule(const TZrMapRule& Rule) {
    const auto Check = [](int32_t Min, int32_t Max, const char* What) {
        // Only a range closed at both ends can be reversed: 20 to 10 raises, 5 to 5 is accepted.
        if (Min != rlAny && Max != rlAny && Min > Max)
            throw EConvertError(Format("The %s range of a map rule ends before it starts (%d > %d)",
                                       {What, Min, Max}));
    };
    Check(Rule.DBLengthMin, Rule.DBLengthMax, "length");
    Check(Rule.DBScaleMin, Rule.DBScaleMax, "scale");
    if (Rule.FieldName.empty() && Rule.DBType == 0)
        throw EConvertError("A map rule needs a field name or a database type");
}

TZrMapRule& TZrMapRules::Add(std::unique_ptr<TZrMapRule> Rule) {
    // Checked before it is stored, so a rejected rule leaves the list as it was. The rule must not
    // be null.
    CheckRule(*Rule);
    FRules.push_back(std::move(Rule));
    return *FRules.back();
}

const TZrMapRule* TZrMapRules::DetectFieldNameMapRule(const String& FieldName, int32_t DBType,
                                                      int32_t DBLength, int32_t DBScale) const {
    // The first match wins, so narrower rules must be added before broader ones. A database type
    // of 0 accepts any type: a rule for "Price" without one also matches a field named PRICE.
    for (const auto& Rule : FRules)
        if (!Rule->FieldName.empty() && SameText(Rule->FieldName, FieldName) &&
            (Rule->DBType == 0 || Rule->DBType == DBType) && Rule->FitsRanges(DBLength, DBScale))
            return Rule.get();
    return nullptr;
}

const TZrMapRule* TZrMapRules::DetectDBTypeMapRule(int32_t DBType, int32_t DBLength,
                                                   int32_t DBScale) const {
    // Rules bound to a field name are skipped, otherwise a rule meant for one field would affect
    // every column of its type.
    for (const auto& Rule : FRules)
        if (Rule->FieldName.empty() && Rule->DBType == DBType &&
            Rule->FitsRanges(DBLength, DBScale))
            return Rule.get();
    return nullptr;
}

TZrConverterManager& TZrMapRules::GetConverterManager() const {
    // Made on first use and shared by all rule lists that get here, which is why the manager locks
    // its converter lists.
    static TZrConverterManager Manager;
    return Manager;
}

} // namespace zemfa
