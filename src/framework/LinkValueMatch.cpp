#include "framework/LinkValueMatch.h"

#include "rtl/CaseFold.h"

#include <string_view>

namespace zemfa {

namespace {

bool IsNullValue(const Variant& Value) {
    return VarIsNull(Value) || Value.IsEmpty();
}

// The server pads the shorter text with blanks, so trailing blanks (only they) never
// count.
std::string_view WithoutTrailingBlanks(std::string_view Text) {
    const size_t Last = Text.find_last_not_of(' ');
    return Last == std::string_view::npos ? std::string_view() : Text.substr(0, Last + 1);
}

bool SameText(const String& Detail, const String& Master, TTextEquality Equality) {
    const std::string_view A = WithoutTrailingBlanks(Detail);
    const std::string_view B = WithoutTrailingBlanks(Master);
    if (Equality == TTextEquality::CaseInsensitive) return CompareCollatedCI(A, B) == 0;
    return A == B;
}

} // namespace

TLinkType LinkTypeOf(const TFieldDesc& Desc) {
    TLinkType Type;
    if (IsFieldTextType(Desc.GetDataType())) return {TLinkType::Text};
    switch (Desc.GetDataType()) {
    case dtInt8:
    case dtUInt8:
    case dtInt16:
    case dtUInt16:
    case dtInt32:
    case dtUInt32:
    case dtInt64:
    case dtSingle:
    case dtFloat:
    case dtCurrency:
    case dtBCD:
    case dtFMTBCD:
        // A column of integer storage: its storage, whatever the number's form in memory.
        if (Desc.GetNumberStorage(Type.Bits, Type.Scale)) {
            Type.Kind = TLinkType::Exact;
            return Type;
        }
        break;
    default:
        break;
    }
    switch (Desc.GetDataType()) {
    case dtInt8:
    case dtUInt8:
    case dtInt16:
        return {TLinkType::Exact, 16, 0};
    case dtUInt16:
    case dtInt32:
        return {TLinkType::Exact, 32, 0};
    case dtUInt32:
    case dtInt64:
        return {TLinkType::Exact, 64, 0};
    case dtSingle:
        return {TLinkType::Float};
    case dtFloat:
        return {TLinkType::Double};
    case dtDate:
        return {TLinkType::Date};
    case dtTime:
        return {TLinkType::Time};
    case dtDateTime:
    case dtSQLTimeStamp:
        return {TLinkType::TimeStamp};
    case dtBoolean:
        return {TLinkType::Boolean};
    default:
        return {};
    }
}

bool LinkConvertsExactly(const TLinkType& Master, const TLinkType& Detail) {
    using K = TLinkType;
    if (Master.Kind == K::Other || Detail.Kind == K::Other) return false;
    // A value beyond the detail column's range is refused by the server; it could match
    // no row.
    if (Master.Kind == K::Exact && Detail.Kind == K::Exact) return Detail.Scale >= Master.Scale;
    // A double holds every integer of 32 bits; a FLOAT column rounds a double.
    if (Detail.Kind == K::Double)
        return Master.Kind == K::Double || Master.Kind == K::Float ||
               (Master.Kind == K::Exact && Master.Scale == 0 && Master.Bits <= 32);
    return Master.Kind == Detail.Kind;
}

bool LinkValuesMatch(const Variant& Detail, const Variant& Master, TTextEquality Equality,
                     bool Nullable) {
    const bool DetailNull = IsNullValue(Detail);
    const bool MasterNull = IsNullValue(Master);
    if (DetailNull || MasterNull) return Nullable && DetailNull && MasterNull;
    if (VarIsStr(Detail) && VarIsStr(Master))
        return SameText(Detail.AsString(), Master.AsString(), Equality);
    return VarSameValue(Detail, Master);
}

} // namespace zemfa
