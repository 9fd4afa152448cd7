#include "rtl/FormFiles.h"

namespace zemfa {

TFormValue TFormValue::Integer(int64_t Value) {
    TFormValue Result;
    Result.Int = Value;
    if (Value >= INT8_MIN && Value <= INT8_MAX)
        Result.Type = TValueType::vaInt8;
    else if (Value >= INT16_MIN && Value <= INT16_MAX)
        Result.Type = TValueType::vaInt16;
    else if (Value >= INT32_MIN && Value <= INT32_MAX)
        Result.Type = TValueType::vaInt32;
    else
        Result.Type = TValueType::vaInt64;
    return Result;
}

TFormValue TFormValue::String8(std::string_view Value) {
    TFormValue Result;
    Result.Type = Value.size() <= 255 ? TValueType::vaString : TValueType::vaLString;
    Result.Str = String(Value);
    return Result;
}

TFormValue TFormValue::Ident(std::string_view Name) {
    TFormValue Result;
    Result.Type = TValueType::vaIdent;
    Result.Str = String(Name);
    return Result;
}

TFormValue TFormValue::Boolean(bool Value) {
    TFormValue Result;
    Result.Type = Value ? TValueType::vaTrue : TValueType::vaFalse;
    return Result;
}

bool operator==(const TFormValue& A, const TFormValue& B) {
    return A.Type == B.Type && A.Int == B.Int && A.Float == B.Float && A.Str == B.Str &&
           A.WStr == B.WStr && A.Set == B.Set && A.List == B.List && A.Items == B.Items;
}

bool operator==(const TFormItem& A, const TFormItem& B) {
    return A.Index == B.Index && A.Props == B.Props;
}

TFormObject ReadFormText(std::string_view) {
    throw EParserError("not yet");
}
String WriteFormText(const TFormObject&) {
    return {};
}
TFormObject ReadFormBinary(std::string_view) {
    throw EReadError("not yet");
}
String WriteFormBinary(const TFormObject&) {
    return {};
}
String ObjectTextToBinary(std::string_view Text) {
    return WriteFormBinary(ReadFormText(Text));
}
String ObjectBinaryToText(std::string_view Data) {
    return WriteFormText(ReadFormBinary(Data));
}
bool IsFormResource(std::string_view) {
    return false;
}
TFormResource ReadFormResource(std::string_view) {
    throw EReadError("not yet");
}
String WriteFormResource(const TFormResource&) {
    return {};
}

} // namespace zemfa
