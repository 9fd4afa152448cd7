// Form files of the development environment: the text form (nested "object ... end"
// blocks), the binary form ("TPF0" stream) and the binary form wrapped as a resource.
// Both forms read into one tree and are written from it, so that each converts to the
// other exactly: text -> binary -> text and binary -> text -> binary give back the input
// (for text as this writer lays it out, for binary as a writer encodes it: integers and
// string lengths in their smallest type).
//
// Text escapes that keep the binary value type:
// - 8-bit strings (vaString, vaLString): printable ASCII quoted, every other byte "#n";
// - UTF-16 strings (vaWString): printable ASCII quoted, every other code unit "#n" with at
//   least four digits ("#0233", "#8364"); a string of printable ASCII only writes its
//   first character that way ("#0065'BC'"). A code with a leading zero or above 255 marks
//   the string as UTF-16;
// - UTF-8 strings (vaUTF8String): bytes from 0x80 on written raw inside the quotes,
//   control characters "#n"; raw bytes from 0x80 inside quotes mark the string as UTF-8;
// - long strings are cut into parts of 64 characters, and after each line feed, joined
//   by " +" on the next line;
// - floats: the shortest digits that read back to the same bits, always with "." or
//   "E" (vaExtended), suffix "s" (vaSingle), "d" (vaDate), "c" (vaCurrency, exact,
//   4 decimals at most);
// - binary data: "{" hex "}", 32 bytes a line; a collection item's order index
//   "item [n]", an object's child position "object Name: TClass [n]".
// The text cannot tell an empty or all-ASCII UTF-8 string and an empty UTF-16 string from
// an 8-bit one; those become 8-bit strings on the way back.
#pragma once

#include "rtl/Classes.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zemfa {

ZEMFA_EXCEPTION_CLASS(EParserError, Exception);

// The value types of the binary form, by their codes.
enum class TValueType : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
};

struct TFormValue;
struct TFormProperty;

// One item of a collection value; Index is the order index a writer may put before it.
struct TFormItem {
    std::optional<int64_t> Index;
    std::vector<TFormProperty> Props;

    friend bool operator==(const TFormItem& A, const TFormItem& B);
};

// A property value. Which members hold it depends on Type:
// - Int: vaInt8/16/32/64; vaCurrency as the value times 10 000;
// - Float: vaExtended, vaSingle and vaDate (widened exactly);
// - Str: vaString, vaLString, vaUTF8String (bytes), vaIdent (name, may be dotted),
//   vaBinary (bytes);
// - WStr: vaWString; Set: vaSet (element names); List: vaList; Items: vaCollection.
// vaNull, vaNil, vaFalse and vaTrue have no data.
struct TFormValue {
    TValueType Type = TValueType::vaNull;
    int64_t Int = 0;
    long double Float = 0;
    String Str;
    WideString WStr;
    std::vector<String> Set;
    std::vector<TFormValue> List;
    std::vector<TFormItem> Items;

    // The integer in the smallest of vaInt8/16/32/64 that holds it.
    static TFormValue Integer(int64_t Value);
    // An 8-bit string (vaString up to 255 bytes, else vaLString).
    static TFormValue String8(std::string_view Value);
    static TFormValue Ident(std::string_view Name);
    static TFormValue Boolean(bool Value);

    friend bool operator==(const TFormValue& A, const TFormValue& B);
};

struct TFormProperty {
    String Name;
    TFormValue Value;

    friend bool operator==(const TFormProperty&, const TFormProperty&) = default;
};

// fkInlineInherited: a frame that an ancestor form holds already (the binary form sets
// both flags); the text form writes it "inline" followed by two spaces.
enum class TFormKeyword { fkObject, fkInherited, fkInline, fkInlineInherited };

struct TFormObject {
    TFormKeyword Keyword = TFormKeyword::fkObject;
    // Empty for an object without a name ("object TClassName").
    String Name;
    String ClassName;
    // The child position an inherited form gives ("inherited Name: TClass [2]").
    std::optional<int64_t> Position;
    std::vector<TFormProperty> Props;
    std::vector<TFormObject> Children;

    friend bool operator==(const TFormObject&, const TFormObject&) = default;
};

// Text form. The reader accepts any layout and line breaks; the writer indents by two
// spaces a level and ends lines with CR LF. Reading errors raise EParserError with the
// line; a tree the text cannot hold (a float that is not finite, an identifier the reader
// would take for another value such as "True") raises EWriteError.
TFormObject ReadFormText(std::string_view Text);
String WriteFormText(const TFormObject& Root);

// Binary form: "TPF0" followed by the root object. Errors raise EReadError naming the
// offset; a tree the binary form cannot hold raises EWriteError.
TFormObject ReadFormBinary(std::string_view Data);
String WriteFormBinary(const TFormObject& Root);

// The conversions of the class library, over the two functions above.
String ObjectTextToBinary(std::string_view Text);
String ObjectBinaryToText(std::string_view Data);

// A binary form wrapped as a form resource: FF 0A 00 (resource type 10), the resource
// name as 8-bit characters, 0, the flags word, the size of the data after the size field,
// then the "TPF0" stream.
inline constexpr uint16_t FormResourceFlags = 0x1030;

struct TFormResource {
    String Name;
    uint16_t Flags = FormResourceFlags;
    String Data;
};

// True when Content starts like a form resource (FF 0A 00).
bool IsFormResource(std::string_view Content);
// EReadError when the header is cut short or the size field disagrees with the content.
TFormResource ReadFormResource(std::string_view Content);
// Writes the header with the real size of Data.
String WriteFormResource(const TFormResource& Resource);

} // namespace zemfa
