#include "rtl/SQLCasts.h"

namespace zemfa {

void CheckSQLNumberText(const Variant& Value) {
    if (!VarIsStr(Value)) return;
    const String Text = Value.AsString();
    if (!SameText(Text, "True") && !SameText(Text, "False")) return;
    throw EJexError(SQLCodeConversionError, ErrorNumberConversionError,
                    Format(SStringConversionError, {Text}), SConversionSQLErrorMsg);
}

} // namespace zemfa
