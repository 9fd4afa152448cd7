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
