/*
 * Converts form descriptions between the text form, the binary stream that starts with TPF0, and a
 * tree of objects, properties and values in memory. Two readers build the tree and two writers
 * walk it, so a conversion between the forms is one read followed by one write. Each reader or
 * writer object is made for one call and keeps only its input position or the output built so far.
 * Readers raise EParserError or EReadError, writers EWriteError. A separate pair of functions
 * packs data into a named resource header and takes it out again.
 */
#include "rtl/FormFiles.h"

#include "rtl/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <locale.h>

namespace zemfa {

// The binary reader, the binary writer and SameBits take the first ten bytes of a long double for
// the whole number, which holds for the format with a 64-bit mantissa.
static_assert(std::numeric_limits<long double>::digits == 64,
              "vaExtended needs the 80-bit extended type");

namespace {

// Nesting deeper than this is taken for damaged input rather than followed.
constexpr int MaxFormDepth = 500;
// A string part of the text form ends after about this many characters.
constexpr size_t StringPartLength = 64;
// Bytes of binary data on one line of the text form.
constexpr size_t BinaryLineBytes = 32;

const char FormSignature[] = "TPF0";
// Object flags, the low half of a prefix byte whose high half is F: an inherited object with a
// position starts with F3.
constexpr uint8_t FlagInherited = 1;
constexpr uint8_t FlagChildPos = 2;
constexpr uint8_t FlagInline = 4;

// ---- Binary form: reading ----

class TFormBinaryReader {
public:
    // Only a view is kept, so the bytes must stay alive until ReadRoot returns. The tree itself
    // holds copies.
    explicit TFormBinaryReader(std::string_view Data) : FData(Data) {}

    TFormObject ReadRoot() {
        if (FData.substr(0, 4) != FormSignature)
            Fail("the stream does not start with the signature TPF0");
        FPos = 4;
        TFormObject Root = ReadObject(0);
        if (FPos != FData.size()) Fail("bytes follow the root object");
        return Root;
    }

private:
    [[noreturn]] void Fail(const String& What) const {
        throw EReadError("Invalid binary form at offset " + IntToStr(int64_t(FPos)) + ": " + What);
    }

    uint8_t PeekByte() const {
        // Lists end with a zero byte that the loops look for by peeking. Raising here at the end
        // of the data makes such a loop stop on a cut stream instead of running on.
        if (FPos >= FData.size()) Fail("unexpected end of data");
        return uint8_t(FData[FPos]);
    }
    uint8_t ReadByte() {
        uint8_t Result = PeekByte();
        ++FPos;
        return Result;
    }
    std::string_view ReadBytes(uint64_t Count) {
        // Comparing with the bytes left cannot overflow, as FPos + Count could. FPos never passes
        // the end, so the subtraction does not wrap either.
        if (Count > FData.size() - FPos) Fail("unexpected end of data");
        std::string_view Result = FData.substr(FPos, Count);
        FPos += Count;
        return Result;
    }
    template <class T> T ReadLittle() {
        std::string_view Bytes = ReadBytes(sizeof(T));
        uint64_t Bits = 0;
        // Works from the last byte down, so the first byte ends up lowest: FE FF read as int16
        // gives -2. The memcpy takes the low bytes of Bits, which needs a little-endian machine.
        for (size_t Index = sizeof(T); Index-- > 0;)
            Bits = (Bits << 8) | uint8_t(Bytes[Index]);
        T Result;
        std::memcpy(&Result, &Bits, sizeof(T));
        return Result;
    }
    String ReadShortString() { return String(ReadBytes(ReadByte())); }
    uint32_t ReadLength() {
        // Lengths are stored as signed 32-bit numbers, so a set top bit means damage and not a
        // length above 2 GB.
        int32_t Length = ReadLittle<int32_t>();
        if (Length < 0) Fail("negative length");
        return uint32_t(Length);
    }
    void CheckDepth(int Depth) const {
        // Depth grows with each nested object, list and collection, so deeply nested input raises
        // EReadError rather than recursing without bound.
        if (Depth > MaxFormDepth) Fail("nesting too deep");
    }

    // An integer of one of the integer value types, for positions and item indexes.
    int64_t ReadIntegerValue(int Depth) {
        // All four widths are accepted, so a position need not be stored in the narrowest type
        // that holds it.
        TFormValue Value = ReadValue(Depth);
        switch (Value.Type) {
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32:
        case TValueType::vaInt64:
            return Value.Int;
        default:
            Fail("an integer was expected");
        }
    }

    std::vector<TFormProperty> ReadProperties(int Depth) {
        std::vector<TFormProperty> Props;
        // The end mark stands where the length byte of the next name would be. A property without
        // a name would therefore end the list, which is why the writer refuses one.
        while (PeekByte() != 0) {
            TFormProperty Prop;
            Prop.Name = ReadShortString();
            Prop.Value = ReadValue(Depth);
            Props.push_back(std::move(Prop));
        }
        ++FPos;
        return Props;
    }

    // Reads, in this order, an optional prefix byte, an optional position, the class name, the
    // object name, the properties up to a zero byte and the children up to another. The object
    // name may be empty, the class name may not.
    TFormObject ReadObject(int Depth) {
        CheckDepth(Depth);
        TFormObject Object;
        uint8_t Flags = 0;
        // A first byte from F0 up is taken for the prefix. Anything lower is already the length
        // byte of the class name, so the byte is only peeked at until that is known.
        if ((PeekByte() & 0xF0) == 0xF0) {
            Flags = ReadByte() & 0x0F;
            if ((Flags & ~(FlagInherited | FlagChildPos | FlagInline)) != 0)
                Fail("unknown object flags");
            if (Flags & FlagChildPos) Object.Position = ReadIntegerValue(Depth + 1);
        }
        if (Flags & FlagInline)
            Object.Keyword =
                (Flags & FlagInherited) ? TFormKeyword::fkInlineInherited : TFormKeyword::fkInline;
        else if (Flags & FlagInherited)
            Object.Keyword = TFormKeyword::fkInherited;
        Object.ClassName = ReadShortString();
        if (Object.ClassName.empty()) Fail("an object without a class name");
        Object.Name = ReadShortString();
        Object.Props = ReadProperties(Depth + 1);
        // The zero that ends the children stands where the next child's class name length would
        // be; it cannot be a child, since an object needs a class name.
        while (PeekByte() != 0)
            Object.Children.push_back(ReadObject(Depth + 1));
        ++FPos;
        return Object;
    }

    void ReadCollection(TFormValue& Value, int Depth) {
        while (PeekByte() != 0) {
            TFormItem Item;
            uint8_t Type = PeekByte();
            // The index is optional and comes before the list mark of its item. Only the 8, 16 and
            // 32-bit integer types are recognized as an index.
            if (Type >= uint8_t(TValueType::vaInt8) && Type <= uint8_t(TValueType::vaInt32))
                Item.Index = ReadIntegerValue(Depth);
            if (ReadByte() != uint8_t(TValueType::vaList)) Fail("a collection item was expected");
            Item.Props = ReadProperties(Depth);
            Value.Items.push_back(std::move(Item));
        }
        ++FPos;
    }

    TFormValue ReadValue(int Depth) {
        CheckDepth(Depth);
        TFormValue Value;
        uint8_t Type = ReadByte();
        Value.Type = TValueType(Type);
        switch (Value.Type) {
        case TValueType::vaNull:
        case TValueType::vaFalse:
        case TValueType::vaTrue:
        case TValueType::vaNil:
            break;
        case TValueType::vaList:
            while (PeekByte() != 0)
                Value.List.push_back(ReadValue(Depth + 1));
            ++FPos;
            break;
        case TValueType::vaInt8:
            Value.Int = ReadLittle<int8_t>();
            break;
        case TValueType::vaInt16:
            Value.Int = ReadLittle<int16_t>();
            break;
        case TValueType::vaInt32:
            Value.Int = ReadLittle<int32_t>();
            break;
        case TValueType::vaInt64:
        case TValueType::vaCurrency:
            // Currency travels as an integer scaled by 10000, so 1.25 is 12500 and no float
            // rounding comes in.
            Value.Int = ReadLittle<int64_t>();
            break;
        case TValueType::vaExtended: {
            std::string_view Bytes = ReadBytes(10);
            // Fills the ten bytes that carry the number. The rest of the long double is padding,
            // which SameBits leaves out of its comparison.
            std::memcpy(&Value.Float, Bytes.data(), 10);
            break;
        }
        case TValueType::vaSingle:
            Value.Float = ReadLittle<float>();
            break;
        case TValueType::vaDate:
            Value.Float = ReadLittle<double>();
            break;
        case TValueType::vaString:
        case TValueType::vaIdent:
            Value.Str = ReadShortString();
            break;
        case TValueType::vaLString:
        case TValueType::vaUTF8String:
        case TValueType::vaBinary:
            // The bytes are taken as they are; the UTF-8 of a vaUTF8String is not checked here.
            Value.Str = String(ReadBytes(ReadLength()));
            break;
        case TValueType::vaWString: {
            uint64_t Count = ReadLength();
            // The bytes are fetched before WStr is resized, so a false length fails on missing
            // data instead of allocating memory for it. Count is 64 bits wide, so doubling it
            // cannot overflow.
            std::string_view Bytes = ReadBytes(Count * 2);
            Value.WStr.resize(Count);
            for (size_t Index = 0; Index < Count; ++Index)
                Value.WStr[Index] =
                    char16_t(uint8_t(Bytes[2 * Index]) | (uint8_t(Bytes[2 * Index + 1]) << 8));
            break;
        }
        case TValueType::vaSet:
            // The elements are short strings, and an empty one ends the set.
            for (String Name = ReadShortString(); !Name.empty(); Name = ReadShortString())
                Value.Set.push_back(std::move(Name));
            break;
        case TValueType::vaCollection:
            ReadCollection(Value, Depth + 1);
            break;
        default:
            // Steps back so that the offset in the message points at the type byte itself.
            --FPos;
            Fail("unknown value type " + IntToStr(Type));
        }
        return Value;
    }

    std::string_view FData;
    size_t FPos = 0;
};

// ---- Binary form: writing ----

// A vaSingle or vaDate value in its own type; one beyond that type's range cannot be
// written (the conversion would be undefined).
template <class T> T Narrowed(long double Value, const char* Form) {
    // NaN and infinities pass this test and are converted. The binary form stores them, while the
    // text form refuses them afterwards in ShortestDigits.
    if (std::isfinite(Value) && std::fabs(Value) > std::numeric_limits<T>::max())
        throw EWriteError(String("Cannot write the ") + Form + " form: a float beyond its type");
    return T(Value);
}

class TFormBinaryWriter {
public:
    String WriteRoot(const TFormObject& Root) {
        FOut = FormSignature;
        WriteObject(Root, 0);
        return std::move(FOut);
    }

private:
    [[noreturn]] static void Fail(const String& What) {
        throw EWriteError("Cannot write the binary form: " + What);
    }

    void WriteByte(uint8_t Byte) { FOut.push_back(char(Byte)); }
    template <class T> void WriteLittle(T Value) {
        uint64_t Bits = 0;
        // The mirror of ReadLittle: on a little-endian machine memcpy puts the value into the low
        // bytes of Bits, and the loop sends them lowest first, so -2 as int16 becomes FE FF.
        std::memcpy(&Bits, &Value, sizeof(T));
        for (size_t Index = 0; Index < sizeof(T); ++Index, Bits >>= 8)
            WriteByte(uint8_t(Bits));
    }
    void WriteShortString(std::string_view Text, const char* What) {
        // The length takes a single byte, so longer text needs a value type with a 32-bit length.
        // Names have no such alternative and fail.
        if (Text.size() > 255) Fail(String(What) + " longer than 255 bytes");
        WriteByte(uint8_t(Text.size()));
        FOut += Text;
    }
    void WriteLength(size_t Length) {
        // ReadLength refuses negative numbers, so the limit is the largest signed 32-bit number.
        if (Length > size_t(std::numeric_limits<int32_t>::max())) Fail("a value too long");
        WriteLittle<int32_t>(int32_t(Length));
    }
    static void CheckDepth(int Depth) {
        if (Depth > MaxFormDepth) Fail("nesting too deep");
    }

    void WriteProperties(const std::vector<TFormProperty>& Props, int Depth) {
        for (const TFormProperty& Prop : Props) {
            if (Prop.Name.empty()) Fail("a property without a name");
            WriteShortString(Prop.Name, "a property name");
            WriteValue(Prop.Value, Depth);
        }
        WriteByte(0);
    }

    void WriteObject(const TFormObject& Object, int Depth) {
        CheckDepth(Depth);
        uint8_t Flags = 0;
        if (Object.Keyword == TFormKeyword::fkInherited ||
            Object.Keyword == TFormKeyword::fkInlineInherited)
            Flags |= FlagInherited;
        if (Object.Keyword == TFormKeyword::fkInline ||
            Object.Keyword == TFormKeyword::fkInlineInherited)
            Flags |= FlagInline;
        if (Object.Position) Flags |= FlagChildPos;
        // Without flags there is no prefix, and the object starts directly with its class name. A
        // position has to follow the prefix at once, since that is where the reader looks for it
        // when FlagChildPos is set.
        if (Flags) WriteByte(0xF0 | Flags);
        if (Object.Position) WriteValue(TFormValue::Integer(*Object.Position), Depth);
        if (Object.ClassName.empty()) Fail("an object without a class name");
        WriteShortString(Object.ClassName, "a class name");
        WriteShortString(Object.Name, "an object name");
        WriteProperties(Object.Props, Depth + 1);
        for (const TFormObject& Child : Object.Children)
            WriteObject(Child, Depth + 1);
        WriteByte(0);
    }

    static void CheckRange(const TFormValue& Value, int64_t Low, int64_t High) {
        // Type and Int are separate fields and can disagree. Without this check the casts in
        // WriteValue would drop the high bits without a word: 300 written as vaInt8 would become
        // 44.
        if (Value.Int < Low || Value.Int > High)
            Fail("the integer " + IntToStr(Value.Int) + " does not fit its value type");
    }

    void WriteValue(const TFormValue& Value, int Depth) {
        CheckDepth(Depth);
        WriteByte(uint8_t(Value.Type));
        switch (Value.Type) {
        case TValueType::vaNull:
        case TValueType::vaFalse:
        case TValueType::vaTrue:
        case TValueType::vaNil:
            break;
        case TValueType::vaList:
            for (const TFormValue& Item : Value.List) {
                // Its code 0 would end the list.
                if (Item.Type == TValueType::vaNull) Fail("a Null item in a list");
                WriteValue(Item, Depth + 1);
            }
            WriteByte(0);
            break;
        case TValueType::vaInt8:
            CheckRange(Value, INT8_MIN, INT8_MAX);
            WriteLittle<int8_t>(int8_t(Value.Int));
            break;
        case TValueType::vaInt16:
            CheckRange(Value, INT16_MIN, INT16_MAX);
            WriteLittle<int16_t>(int16_t(Value.Int));
            break;
        case TValueType::vaInt32:
            CheckRange(Value, INT32_MIN, INT32_MAX);
            WriteLittle<int32_t>(int32_t(Value.Int));
            break;
        case TValueType::vaInt64:
        case TValueType::vaCurrency:
            WriteLittle<int64_t>(Value.Int);
            break;
        case TValueType::vaExtended: {
            char Bytes[sizeof(long double)];
            // A long double takes up more than ten bytes in memory; the padding behind the number
            // is left out of the stream.
            std::memcpy(Bytes, &Value.Float, sizeof(long double));
            FOut.append(Bytes, 10);
            break;
        }
        case TValueType::vaSingle:
            WriteLittle<float>(Narrowed<float>(Value.Float, "binary"));
            break;
        case TValueType::vaDate:
            WriteLittle<double>(Narrowed<double>(Value.Float, "binary"));
            break;
        case TValueType::vaString:
            WriteShortString(Value.Str, "a short string");
            break;
        case TValueType::vaIdent:
            WriteShortString(Value.Str, "an identifier");
            break;
        case TValueType::vaLString:
        case TValueType::vaUTF8String:
        case TValueType::vaBinary:
            WriteLength(Value.Str.size());
            FOut += Value.Str;
            break;
        case TValueType::vaWString:
            // The length counts UTF-16 units, not bytes; ReadValue doubles it to get the byte
            // count.
            WriteLength(Value.WStr.size());
            for (char16_t Unit : Value.WStr)
                WriteLittle<uint16_t>(uint16_t(Unit));
            break;
        case TValueType::vaSet:
            for (const String& Name : Value.Set) {
                // Its zero length would be read as the end of the set.
                if (Name.empty()) Fail("an empty set element");
                WriteShortString(Name, "a set element");
            }
            WriteByte(0);
            break;
        case TValueType::vaCollection:
            for (const TFormItem& Item : Value.Items) {
                if (Item.Index) {
                    // Integer picks the narrowest type that holds the index. ReadCollection knows
                    // an index only by the three narrower types, so one that needs 64 bits is
                    // refused.
                    TFormValue Index = TFormValue::Integer(*Item.Index);
                    if (Index.Type == TValueType::vaInt64) Fail("a collection index too large");
                    WriteValue(Index, Depth + 1);
                }
                WriteByte(uint8_t(TValueType::vaList));
                WriteProperties(Item.Props, Depth + 1);
            }
            WriteByte(0);
            break;
        default:
            Fail("unknown value type " + IntToStr(int(Value.Type)));
        }
    }

    String FOut;
};

// ---- Text form: number texts ----

bool SameBits(long double A, long double B) {
    // Leaves out the padding after the tenth byte, whose content is arbitrary. Unlike a float
    // comparison, this tells 0 from -0 and finds a NaN equal to itself.
    return std::memcmp(&A, &B, 10) == 0;
}

[[noreturn]] void FailText(const String& What) {
    throw EWriteError("Cannot write the text form: " + What);
}

// The shortest digits that read back to the same value, "E" for the exponent.
template <class T> String ShortestDigits(T Value) {
    if (!std::isfinite(Value)) FailText("a float that is not a finite number");
    char Buffer[64];
    // Without a format argument to_chars picks the shorter of fixed and exponent notation, so 64
    // characters are enough even for the largest and smallest extended values.
    auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
    String Text(Buffer, Result.ptr);
    for (char& C : Text)
        if (C == 'e') C = 'E';
    return Text;
}

// The library's from_chars refuses subnormal extended values, so strtold in the C locale
// reads them; false for malformed text and for values beyond the range.
bool ParseExtended(const String& Text, long double& Value) {
    // Made once and kept for the life of the program. With it the decimal separator is a point,
    // whatever locale the process has set.
    static const locale_t CLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* End = nullptr;
    errno = 0;
    Value = strtold_l(Text.c_str(), &End, CLocale);
    // strtold stops at the first character it cannot use, so stopping before the end of the text
    // means malformed input.
    if (End != Text.c_str() + Text.size()) return false;
    // ERANGE is also reported for subnormal results, which are usable values. A zero left by
    // underflow or an infinity left by overflow is refused.
    return errno != ERANGE || (Value != 0 && std::isfinite(Value));
}

String ExtendedText(long double Value) {
    String Text = ShortestDigits(Value);
    long double Back = 0;
    ParseExtended(Text, Back);
    // Unnormal encodings have no decimal form that gives them back.
    if (!SameBits(Back, Value)) FailText("an extended value without a decimal form");
    // Without a point or an exponent the reader would take the text for an integer, so 5 is
    // written as 5.0.
    if (Text.find_first_of(".E") == String::npos) Text += ".0";
    return Text;
}

String CurrencyText(int64_t Scaled) {
    uint64_t Magnitude = Scaled < 0 ? 0 - uint64_t(Scaled) : uint64_t(Scaled);
    // The sign is written on its own because an integer part of 0 would lose it. 12500 becomes
    // 1.25c and -5 becomes -0.0005c.
    String Text = (Scaled < 0 ? "-" : "") + UIntToStr(Magnitude / 10000);
    String Fraction = UIntToStr(Magnitude % 10000);
    Fraction.insert(0, 4 - Fraction.size(), '0');
    while (!Fraction.empty() && Fraction.back() == '0')
        Fraction.pop_back();
    if (!Fraction.empty()) Text += "." + Fraction;
    return Text + "c";
}

// ---- Text form: string texts ----

bool IsPrintableAscii(uint32_t Code) {
    return Code >= 32 && Code < 127;
}

// Builds a string literal from characters, in parts of about StringPartLength
// characters; a part also ends after a line feed.
class TStringTextBuilder {
public:
    void Quoted(std::string_view Bytes) {
        // Callers pass one character at a time. However many UTF-8 bytes it has, it counts once
        // toward the length of the part.
        if (!FInQuote) FPart += '\'';
        FInQuote = true;
        for (char C : Bytes) {
            if (C == '\'') FPart += '\'';
            FPart += C;
        }
        Next(false);
    }
    void Code(uint32_t Value, size_t MinDigits) {
        // A code stands outside the quotes, so an open quote is closed first. An A, a line feed
        // and a B give the part 'A'#10 and then the part 'B'.
        CloseQuote();
        String Digits = UIntToStr(Value);
        if (Digits.size() < MinDigits) Digits.insert(0, MinDigits - Digits.size(), '0');
        FPart += "#" + Digits;
        Next(Value == 10);
    }
    std::vector<String> Parts() {
        CloseQuote();
        // An empty string still needs a literal, or no value would follow the equals sign.
        if (FParts.empty() && FPart.empty()) FPart = "''";
        if (!FPart.empty()) FParts.push_back(std::move(FPart));
        return std::move(FParts);
    }

private:
    void CloseQuote() {
        if (FInQuote) FPart += '\'';
        FInQuote = false;
    }
    void Next(bool LineEnd) {
        // FChars counts characters and not output length, so a part full of codes is longer on the
        // line than a quoted one.
        if (++FChars < StringPartLength && !LineEnd) return;
        CloseQuote();
        FParts.push_back(std::move(FPart));
        FPart.clear();
        FChars = 0;
    }

    std::vector<String> FParts;
    String FPart;
    bool FInQuote = false;
    size_t FChars = 0;
};

std::vector<String> String8Parts(std::string_view Bytes) {
    TStringTextBuilder Builder;
    for (char C : Bytes) {
        // Bytes from 128 up go out as codes, because a raw one inside quotes makes the reader
        // choose vaUTF8String. The codes have no leading zeros, which would mark the string as
        // UTF-16: byte 233 becomes #233.
        if (IsPrintableAscii(uint8_t(C)))
            Builder.Quoted(std::string_view(&C, 1));
        else
            Builder.Code(uint8_t(C), 1);
    }
    return Builder.Parts();
}

// Codes of at least four digits mark the string as UTF-16 (the header explains why).
std::vector<String> WideParts(std::u16string_view Units) {
    TStringTextBuilder Builder;
    bool AnyCode = false;
    // Text of printable characters alone would contain no code to mark it. Its first character is
    // then written as a code, so AB becomes #0065'B'.
    for (char16_t Unit : Units)
        AnyCode = AnyCode || !IsPrintableAscii(Unit);
    // Works unit by unit: a character beyond FFFF is two units, goes out as two codes and is read
    // back as the same two units.
    for (size_t Index = 0; Index < Units.size(); ++Index) {
        char C = char(Units[Index]);
        if (IsPrintableAscii(Units[Index]) && (AnyCode || Index > 0))
            Builder.Quoted(std::string_view(&C, 1));
        else
            Builder.Code(Units[Index], 4);
    }
    return Builder.Parts();
}

std::vector<String> Utf8Parts(std::string_view Bytes) {
    TStringTextBuilder Builder;
    const auto* P = reinterpret_cast<const uint8_t*>(Bytes.data());
    const auto* End = P + Bytes.size();
    while (P < End) {
        const uint8_t* Start = P;
        if (*P < 0x80) {
            ++P;
            if (IsPrintableAscii(*Start))
                Builder.Quoted(std::string_view(reinterpret_cast<const char*>(Start), 1));
            else
                Builder.Code(*Start, 1);
        } else {
            // Called to move P past one whole character, whose bytes are then copied raw. A raw
            // byte from 128 up inside quotes is what tells the reader that the string is UTF-8.
            DecodeUtf8(P, End);
            Builder.Quoted(std::string_view(reinterpret_cast<const char*>(Start), P - Start));
        }
    }
    return Builder.Parts();
}

// ---- Text form: writing ----

bool IsFormNameStart(char C) {
    // Bytes from 128 up count as letters, which lets UTF-8 names through without decoding them.
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || uint8_t(C) >= 0x80;
}
bool IsFormNameChar(char C) {
    return IsFormNameStart(C) || (C >= '0' && C <= '9');
}

// Names the reader takes for other value types.
bool IsReservedValueName(std::string_view Name) {
    return SameText(Name, "True") || SameText(Name, "False") || SameText(Name, "nil") ||
           SameText(Name, "Null");
}

bool IsDottedName(std::string_view Name) {
    // Start is true wherever a part of the name has to begin. An empty text and a leading, doubled
    // or trailing point therefore all fail: Font.Name passes, Font. does not.
    bool Start = true;
    for (char C : Name) {
        if (C == '.' && !Start) {
            Start = true;
        } else if (Start ? IsFormNameStart(C) : IsFormNameChar(C)) {
            Start = false;
        } else {
            return false;
        }
    }
    return !Start;
}

class TFormTextWriter {
public:
    String WriteRoot(const TFormObject& Root) {
        // The result is moved out of FOut afterwards, so a writer object is used for one document
        // only.
        WriteObject(Root, 0);
        return std::move(FOut);
    }

private:
    static constexpr const char* LineBreak = "\r\n";

    static String Indent(int Level) { return String(size_t(Level) * 2, ' '); }

    void WriteObject(const TFormObject& Object, int Level) {
        if (Level > MaxFormDepth) FailText("nesting too deep");
        // Indexed by the value of TFormKeyword, so the order must follow that enum. The second
        // blank of the last entry is all that tells an inline inherited object from an inline one
        // when the text is read.
        static const char* const Keywords[] = {"object ", "inherited ", "inline ", "inline  "};
        // The separate search refuses points, which IsDottedName lets through: the reader expects
        // one plain identifier for a class name and for an object name.
        if (!IsDottedName(Object.ClassName) || Object.ClassName.find('.') != String::npos)
            FailText("the class name '" + Object.ClassName + "'");
        if (!Object.Name.empty() &&
            (!IsDottedName(Object.Name) || Object.Name.find('.') != String::npos))
            FailText("the object name '" + Object.Name + "'");
        FOut += Indent(Level) + Keywords[int(Object.Keyword)];
        FOut += Object.Name.empty() ? Object.ClassName : Object.Name + ": " + Object.ClassName;
        if (Object.Position) FOut += " [" + IntToStr(*Object.Position) + "]";
        FOut += LineBreak;
        WriteProperties(Object.Props, Level + 1);
        for (const TFormObject& Child : Object.Children)
            WriteObject(Child, Level + 1);
        FOut += Indent(Level) + "end" + LineBreak;
    }

    void WriteProperties(const std::vector<TFormProperty>& Props, int Level) {
        for (const TFormProperty& Prop : Props) {
            if (!IsDottedName(Prop.Name)) FailText("the property name '" + Prop.Name + "'");
            FOut += Indent(Level) + Prop.Name + " =";
            WriteValue(Prop.Value, Level, true);
            FOut += LineBreak;
        }
    }

    // Writes the value after "=" (AfterEquals) or at the start of a line already indented.
    void WriteValue(const TFormValue& Value, int Level, bool AfterEquals) {
        if (Level > MaxFormDepth) FailText("nesting too deep");
        const String Space = AfterEquals ? " " : "";
        switch (Value.Type) {
        case TValueType::vaNull:
            FOut += Space + "Null";
            break;
        case TValueType::vaNil:
            FOut += Space + "nil";
            break;
        case TValueType::vaFalse:
            FOut += Space + "False";
            break;
        case TValueType::vaTrue:
            FOut += Space + "True";
            break;
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32:
        case TValueType::vaInt64:
            FOut += Space + IntToStr(Value.Int);
            break;
        case TValueType::vaExtended:
            FOut += Space + ExtendedText(Value.Float);
            break;
        case TValueType::vaSingle:
            // The suffix carries the type: s for vaSingle, d for vaDate, c for currency. Narrowing
            // first gives the shortest digits for that type, so the float nearest to 0.1 is
            // written as 0.1s.
            FOut += Space + ShortestDigits(Narrowed<float>(Value.Float, "text")) + "s";
            break;
        case TValueType::vaDate:
            FOut += Space + ShortestDigits(Narrowed<double>(Value.Float, "text")) + "d";
            break;
        case TValueType::vaCurrency:
            FOut += Space + CurrencyText(Value.Int);
            break;
        case TValueType::vaIdent:
            // An identifier spelled like one of the reserved words would come back as a value of
            // another type.
            if (!IsDottedName(Value.Str) || IsReservedValueName(Value.Str))
                FailText("the identifier '" + Value.Str + "'");
            FOut += Space + Value.Str;
            break;
        case TValueType::vaString:
        case TValueType::vaLString:
            WriteStringParts(String8Parts(Value.Str), Level, AfterEquals);
            break;
        case TValueType::vaWString:
            WriteStringParts(WideParts(Value.WStr), Level, AfterEquals);
            break;
        case TValueType::vaUTF8String:
            WriteStringParts(Utf8Parts(Value.Str), Level, AfterEquals);
            break;
        case TValueType::vaSet:
            WriteSet(Value, Space);
            break;
        case TValueType::vaBinary:
            WriteBinary(Value.Str, Level, Space);
            break;
        case TValueType::vaList:
            FOut += Space + "(";
            for (const TFormValue& Item : Value.List) {
                // White space alone separates the items; there is no comma between them.
                FOut += LineBreak + Indent(Level + 1);
                WriteValue(Item, Level + 1, false);
            }
            FOut += ")";
            break;
        case TValueType::vaCollection:
            WriteCollection(Value, Level, Space);
            break;
        default:
            FailText("unknown value type " + IntToStr(int(Value.Type)));
        }
    }

    void WriteStringParts(const std::vector<String>& Parts, int Level, bool AfterEquals) {
        // A single part stays on the line of its property. Several parts go on one line each, with
        // a plus after every part but the last, because ReadString joins lines only across a plus.
        // In a list the first part stays at the cursor, where the line is already indented.
        if (Parts.size() == 1) {
            FOut += (AfterEquals ? " " : "") + Parts[0];
            return;
        }
        for (size_t Index = 0; Index < Parts.size(); ++Index) {
            if (Index > 0 || AfterEquals) FOut += LineBreak + Indent(Level + 1);
            FOut += Parts[Index];
            if (Index + 1 < Parts.size()) FOut += " +";
        }
    }

    void WriteSet(const TFormValue& Value, const String& Space) {
        FOut += Space + "[";
        for (size_t Index = 0; Index < Value.Set.size(); ++Index) {
            // ReadSet takes plain identifiers separated by commas, so a point inside an element
            // could not be read back.
            if (!IsDottedName(Value.Set[Index]) || Value.Set[Index].find('.') != String::npos)
                FailText("the set element '" + Value.Set[Index] + "'");
            FOut += (Index ? ", " : "") + Value.Set[Index];
        }
        FOut += "]";
    }

    void WriteBinary(std::string_view Bytes, int Level, const String& Space) {
        static const char Hex[] = "0123456789ABCDEF";
        FOut += Space + "{";
        for (size_t Index = 0; Index < Bytes.size(); ++Index) {
            // Breaks the line before byte 0, 32, 64 and so on. Data that is not empty thus starts
            // on a line of its own, and empty data is written as a pair of braces.
            if (Index % BinaryLineBytes == 0) FOut += LineBreak + Indent(Level + 1);
            FOut += Hex[uint8_t(Bytes[Index]) >> 4];
            FOut += Hex[uint8_t(Bytes[Index]) & 15];
        }
        FOut += "}";
    }

    void WriteCollection(const TFormValue& Value, int Level, const String& Space) {
        FOut += Space + "<";
        for (const TFormItem& Item : Value.Items) {
            FOut += LineBreak + Indent(Level + 1) + "item";
            if (Item.Index) FOut += " [" + IntToStr(*Item.Index) + "]";
            FOut += LineBreak;
            WriteProperties(Item.Props, Level + 2);
            FOut += Indent(Level + 1) + "end";
        }
        FOut += ">";
    }

    String FOut;
};

// ---- Text form: reading ----

class TFormTextReader {
public:
    explicit TFormTextReader(std::string_view Text) : FText(Text) {}

    TFormObject ReadRoot() {
        SkipSpace();
        TFormObject Root = ReadObject(0);
        SkipSpace();
        if (FPos != FText.size()) Fail("text after the last \"end\"");
        return Root;
    }

private:
    [[noreturn]] void Fail(const String& What) const {
        // The line is counted from the start of the text only when an error is raised, so the
        // parser need not keep a line number up to date.
        int64_t Line = 1 + std::count(FText.begin(), FText.begin() + FPos, '\n');
        throw EParserError("Invalid form text on line " + IntToStr(Line) + ": " + What);
    }

    bool AtEnd() const { return FPos >= FText.size(); }
    // The zero character at the end of the text matches none of the characters that callers test
    // for, so they can peek without checking the bounds first.
    char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }
    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n'))
            ++FPos;
    }
    void Expect(char C) {
        SkipSpace();
        if (Peek() != C) Fail(String("\"") + C + "\" expected");
        ++FPos;
    }
    void CheckDepth(int Depth) const {
        if (Depth > MaxFormDepth) Fail("nesting too deep");
    }

    std::string_view ReadIdent() {
        SkipSpace();
        size_t Start = FPos;
        if (!IsFormNameStart(Peek())) Fail("a name expected");
        while (!AtEnd() && IsFormNameChar(Peek()))
            ++FPos;
        return FText.substr(Start, FPos - Start);
    }
    String ReadDottedName() {
        String Name(ReadIdent());
        while (Peek() == '.') {
            ++FPos;
            Name += "." + String(ReadIdent());
        }
        return Name;
    }
    // The next word without moving, for telling keywords from property names.
    std::string_view PeekIdent() {
        // White space before the word is consumed, the word itself is not. The result is empty
        // when no name character follows.
        SkipSpace();
        size_t End = FPos;
        while (End < FText.size() && IsFormNameChar(FText[End]))
            ++End;
        return FText.substr(FPos, End - FPos);
    }
    // True when the word at the cursor is Keyword used as one (not a property name).
    bool AtKeyword(std::string_view Keyword) {
        std::string_view Word = PeekIdent();
        if (!SameText(Word, Keyword)) return false;
        // Looks past the word: an equals sign or a point makes it a property name, so End = 5 is
        // read as a property and not as the end of the object. Only blanks and tabs are skipped,
        // so a line break ends the search.
        size_t After = FPos + Word.size();
        while (After < FText.size() && (FText[After] == ' ' || FText[After] == '\t'))
            ++After;
        return After >= FText.size() || (FText[After] != '=' && FText[After] != '.');
    }

    int64_t ReadBracketedInteger() {
        Expect('[');
        SkipSpace();
        TFormValue Value = ReadNumber();
        // ReadNumber returns number types only, so a type up to vaInt32 is an integer here.
        // vaInt64 comes later in the enum and is tested apart.
        if (Value.Type > TValueType::vaInt32 && Value.Type != TValueType::vaInt64)
            Fail("an integer expected");
        Expect(']');
        return Value.Int;
    }

    TFormObject ReadObject(int Depth) {
        CheckDepth(Depth);
        TFormObject Object;
        // The cursor must stay right behind this word. Two blanks after inline mean an inline
        // inherited object, and skipping white space first would lose that.
        std::string_view Keyword = ReadIdent();
        if (SameText(Keyword, "inherited"))
            Object.Keyword = TFormKeyword::fkInherited;
        else if (SameText(Keyword, "inline"))
            Object.Keyword = FText.substr(FPos, 2) == "  " ? TFormKeyword::fkInlineInherited
                                                           : TFormKeyword::fkInline;
        else if (!SameText(Keyword, "object"))
            Fail("\"object\", \"inherited\" or \"inline\" expected");
        // The next character tells what this word is: before a colon it is the object's name and
        // the class follows; otherwise the object has no name and this is its class.
        String First(ReadIdent());
        SkipSpace();
        if (Peek() == ':') {
            ++FPos;
            Object.Name = std::move(First);
            Object.ClassName = String(ReadIdent());
        } else {
            Object.ClassName = std::move(First);
        }
        SkipSpace();
        if (Peek() == '[') Object.Position = ReadBracketedInteger();
        while (true) {
            SkipSpace();
            if (AtEnd()) Fail("\"end\" expected");
            // Properties and children may be mixed in the text; each goes into its own list in the
            // order read. Everything that is not end or the start of a child is read as a
            // property.
            if (AtKeyword("end")) break;
            if (AtKeyword("object") || AtKeyword("inherited") || AtKeyword("inline"))
                Object.Children.push_back(ReadObject(Depth + 1));
            else
                Object.Props.push_back(ReadProperty(Depth + 1));
        }
        // Consumes the word end, which AtKeyword only looked at.
        ReadIdent();
        return Object;
    }

    TFormProperty ReadProperty(int Depth) {
        TFormProperty Prop;
        Prop.Name = ReadDottedName();
        Expect('=');
        Prop.Value = ReadValue(Depth);
        return Prop;
    }

    TFormValue ReadValue(int Depth) {
        CheckDepth(Depth);
        SkipSpace();
        // The first character alone decides the kind of value. At the end of the text it is a zero
        // character that fits none of them, so an unclosed list ends in the error below.
        char C = Peek();
        if (C == '\'' || C == '#') return ReadString();
        if ((C >= '0' && C <= '9') || C == '-' || C == '+') return ReadNumber();
        if (C == '(') return ReadList(Depth);
        if (C == '[') return ReadSet();
        if (C == '<') return ReadCollection(Depth);
        if (C == '{') return ReadBinary();
        if (IsFormNameStart(C)) return ReadNamedValue();
        Fail(AtEnd() ? String("a value expected") : "unexpected character in a value");
    }

    TFormValue ReadNamedValue() {
        String Name = ReadDottedName();
        TFormValue Value;
        // Only these four whole words, in upper or lower case, are values of their own. A dotted
        // name that starts with one of them stays an identifier.
        if (SameText(Name, "True"))
            Value.Type = TValueType::vaTrue;
        else if (SameText(Name, "False"))
            Value.Type = TValueType::vaFalse;
        else if (SameText(Name, "nil"))
            Value.Type = TValueType::vaNil;
        else if (SameText(Name, "Null"))
            Value.Type = TValueType::vaNull;
        else
            Value = TFormValue::Ident(Name);
        return Value;
    }

    TFormValue ReadNumber() {
        size_t Start = FPos;
        if (Peek() == '-' || Peek() == '+') ++FPos;
        // Each run needs at least one digit, so 1. and 1e are both errors.
        auto Digits = [&] {
            size_t From = FPos;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9')
                ++FPos;
            if (FPos == From) Fail("digits expected");
        };
        Digits();
        bool Float = false;
        if (Peek() == '.') {
            ++FPos;
            Digits();
            Float = true;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++FPos;
            if (Peek() == '-' || Peek() == '+') ++FPos;
            Digits();
            Float = true;
        }
        String Text(FText.substr(Start, FPos - Start));
        // The text form allows a leading plus, which from_chars refuses.
        if (Text[0] == '+') Text.erase(0, 1);
        // Setting this bit turns S, D and C into lower case, so the suffix may be written either
        // way. At the end of the text it gives a blank, which is no suffix.
        char Suffix = char(Peek() | 0x20);
        if (Suffix == 's' || Suffix == 'd' || Suffix == 'c') {
            ++FPos;
            return SuffixedNumber(Text, Suffix);
        }
        if (Float) {
            TFormValue Value;
            Value.Type = TValueType::vaExtended;
            if (!ParseExtended(Text, Value.Float)) Fail("the number " + Text + " is out of range");
            return Value;
        }
        int64_t Value = 0;
        auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
        if (Result.ec != std::errc() || Result.ptr != Text.data() + Text.size())
            Fail("the integer " + Text + " is out of range");
        // The text does not record the width of an integer, so the narrowest type that holds the
        // number is chosen: 200 comes back as vaInt16.
        return TFormValue::Integer(Value);
    }

    template <class T> TFormValue FloatValue(const String& Text, TValueType Type) {
        T Number = 0;
        // Reads straight into float or double, so the number is rounded once. Going through a
        // wider type could round twice and miss the value that ShortestDigits wrote.
        auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
        if (Result.ec != std::errc() || Result.ptr != Text.data() + Text.size())
            Fail("the number " + Text + " is out of range");
        TFormValue Value;
        Value.Type = Type;
        Value.Float = Number;
        return Value;
    }

    TFormValue SuffixedNumber(const String& Text, char Suffix) {
        if (Suffix == 's') return FloatValue<float>(Text, TValueType::vaSingle);
        if (Suffix == 'd') return FloatValue<double>(Text, TValueType::vaDate);
        // Currency: exact, four decimals at most.
        size_t Dot = Text.find('.');
        if (Text.find_first_of("eE") != String::npos) Fail("a currency value with an exponent");
        String Fraction = Dot == String::npos ? String() : Text.substr(Dot + 1);
        if (Fraction.size() > 4) Fail("a currency value with more than four decimals");
        // Dropping the point and filling up to four decimals gives the scaled integer without any
        // float: 1.25 becomes 12500 and 3 becomes 30000. A minus sign stays in front, so -0.0005
        // becomes -5.
        String Scaled = Text.substr(0, Dot) + Fraction + String(4 - Fraction.size(), '0');
        TFormValue Value;
        Value.Type = TValueType::vaCurrency;
        auto Result = std::from_chars(Scaled.data(), Scaled.data() + Scaled.size(), Value.Int);
        if (Result.ec != std::errc()) Fail("the currency value " + Text + " is out of range");
        return Value;
    }

    // One character of a literal: a byte inside quotes, or a "#" code.
    struct TLiteralChar {
        uint32_t Code;
        // Needed when the string turns out to be UTF-8: a quoted byte may be a piece of a
        // character and is copied, while a code is a whole character and has to be encoded.
        bool Quoted;
    };

    void ReadQuotedRun(std::vector<TLiteralChar>& Chars, bool& RawHigh) {
        ++FPos;
        while (true) {
            // A quoted run cannot cross a line break. The writer gives line breaks inside strings
            // as codes.
            if (AtEnd() || Peek() == '\r' || Peek() == '\n') Fail("unterminated string");
            char C = FText[FPos++];
            if (C == '\'') {
                // A quote followed by another stands for one quote character; a quote on its own
                // ends the run.
                if (Peek() != '\'') return;
                ++FPos;
            }
            RawHigh = RawHigh || uint8_t(C) >= 0x80;
            Chars.push_back({uint8_t(C), true});
        }
    }

    void ReadCode(std::vector<TLiteralChar>& Chars, bool& Wide) {
        ++FPos;
        size_t Start = FPos;
        while (!AtEnd() && Peek() >= '0' && Peek() <= '9')
            ++FPos;
        std::string_view Digits = FText.substr(Start, FPos - Start);
        uint32_t Code = 0;
        auto Result = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Code);
        if (Digits.empty() || Result.ec != std::errc() || Code > 0x10FFFF)
            Fail("a character code expected after \"#\"");
        // A code above 255 or one with a leading zero marks the whole literal as UTF-16: #0065
        // does, #65 and #0 do not.
        Wide = Wide || Code > 255 || (Digits.size() > 1 && Digits[0] == '0');
        Chars.push_back({Code, false});
    }

    // Quoted runs and codes, also joined by "+" across lines.
    TFormValue ReadString() {
        std::vector<TLiteralChar> Chars;
        // Both flags gather over the whole literal. The type is settled only at the end, because a
        // late character can change how the earlier ones are stored.
        bool RawHigh = false;
        bool Wide = false;
        while (true) {
            if (Peek() == '\'')
                ReadQuotedRun(Chars, RawHigh);
            else if (Peek() == '#')
                ReadCode(Chars, Wide);
            else
                break;
            if (Peek() == '\'' || Peek() == '#') continue;
            // Remembers where the literal ended. Unless a plus and another literal follow, the
            // cursor goes back there, so in a list the string on the next line stays an item of
            // its own, and a plus in front of a number is left to that number.
            size_t Save = FPos;
            SkipSpace();
            if (Peek() == '+') {
                ++FPos;
                SkipSpace();
                if (Peek() == '\'' || Peek() == '#') continue;
            }
            FPos = Save;
            break;
        }
        return StringValue(Chars, RawHigh, Wide);
    }

    TFormValue StringValue(const std::vector<TLiteralChar>& Chars, bool RawHigh, bool Wide) {
        TFormValue Value;
        // Raw high bytes take precedence over wide codes. The codes are then encoded as UTF-8
        // between the copied bytes, so #233 adds the two bytes C3 A9.
        if (RawHigh) {
            Value.Type = TValueType::vaUTF8String;
            for (const TLiteralChar& C : Chars)
                if (C.Quoted)
                    Value.Str += char(C.Code);
                else
                    AppendUtf8(Value.Str, C.Code);
        } else if (Wide) {
            Value.Type = TValueType::vaWString;
            // No raw high bytes occur here, so each quoted character is plain ASCII and gives one
            // unit. A code from 10000 hex up needs two.
            for (const TLiteralChar& C : Chars)
                if (C.Code < 0x10000)
                    Value.WStr += char16_t(C.Code);
                else
                    AppendUtf16(Value.WStr, C.Code);
        } else {
            String Bytes;
            // Without a wide mark every code is at most 255 and fits in one byte. String8 then
            // picks the short or the long type by the length.
            for (const TLiteralChar& C : Chars)
                Bytes += char(C.Code);
            Value = TFormValue::String8(Bytes);
        }
        return Value;
    }

    TFormValue ReadList(int Depth) {
        ++FPos;
        TFormValue Value;
        Value.Type = TValueType::vaList;
        while (true) {
            SkipSpace();
            if (Peek() == ')') break;
            Value.List.push_back(ReadValue(Depth + 1));
        }
        ++FPos;
        return Value;
    }

    TFormValue ReadSet() {
        ++FPos;
        TFormValue Value;
        Value.Type = TValueType::vaSet;
        SkipSpace();
        if (Peek() != ']') {
            Value.Set.emplace_back(ReadIdent());
            SkipSpace();
            while (Peek() == ',') {
                ++FPos;
                // After a comma an element must follow, so a trailing comma is an error.
                Value.Set.emplace_back(ReadIdent());
                SkipSpace();
            }
        }
        Expect(']');
        return Value;
    }

    TFormValue ReadCollection(int Depth) {
        ++FPos;
        TFormValue Value;
        Value.Type = TValueType::vaCollection;
        while (true) {
            SkipSpace();
            if (Peek() == '>') break;
            if (!AtKeyword("item")) Fail("\"item\" or \">\" expected");
            ReadIdent();
            TFormItem Item;
            SkipSpace();
            if (Peek() == '[') Item.Index = ReadBracketedInteger();
            while (true) {
                SkipSpace();
                if (AtEnd()) Fail("\"end\" expected");
                if (AtKeyword("end")) break;
                // An item holds properties only, no child objects. The end words of collections
                // nested in a property are consumed inside this call, so the next end seen here
                // belongs to this item.
                Item.Props.push_back(ReadProperty(Depth + 1));
            }
            ReadIdent();
            Value.Items.push_back(std::move(Item));
        }
        ++FPos;
        return Value;
    }

    static int HexDigit(char C) {
        if (C >= '0' && C <= '9') return C - '0';
        if (C >= 'A' && C <= 'F') return C - 'A' + 10;
        if (C >= 'a' && C <= 'f') return C - 'a' + 10;
        return -1;
    }

    TFormValue ReadBinary() {
        ++FPos;
        TFormValue Value;
        Value.Type = TValueType::vaBinary;
        while (true) {
            SkipSpace();
            if (Peek() == '}') break;
            int High = HexDigit(Peek());
            // White space may stand between pairs, as the writer's line breaks do, but not inside
            // one. A digit missing at the end of the text counts as invalid.
            int Low = FPos + 1 < FText.size() ? HexDigit(FText[FPos + 1]) : -1;
            if (High < 0 || Low < 0) Fail("a pair of hexadecimal digits expected");
            Value.Str += char(High * 16 + Low);
            FPos += 2;
        }
        ++FPos;
        return Value;
    }

    std::string_view FText;
    size_t FPos = 0;
};

} // namespace

TFormValue TFormValue::Integer(int64_t Value) {
    TFormValue Result;
    Result.Int = Value;
    // The narrowest type wins: 127 is still vaInt8, 128 already vaInt16. Text input and object
    // positions both get their integer types from here.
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
    // A vaString has a one-byte length, so 256 bytes and more need the 32-bit length of vaLString.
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

// All the fields count, whatever the type, so those that a type does not use must match too. Code
// that builds a value should leave them at their defaults.
bool operator==(const TFormValue& A, const TFormValue& B) {
    // Floats compare by their bits, so that a round trip is checked exactly.
    return A.Type == B.Type && A.Int == B.Int && SameBits(A.Float, B.Float) && A.Str == B.Str &&
           A.WStr == B.WStr && A.Set == B.Set && A.List == B.List && A.Items == B.Items;
}

bool operator==(const TFormItem& A, const TFormItem& B) {
    // An item without an index differs from one with index 0.
    return A.Index == B.Index && A.Props == B.Props;
}

TFormObject ReadFormText(std::string_view Text) {
    return TFormTextReader(Text).ReadRoot();
}

String WriteFormText(const TFormObject& Root) {
    return TFormTextWriter().WriteRoot(Root);
}

TFormObject ReadFormBinary(std::string_view Data) {
    return TFormBinaryReader(Data).ReadRoot();
}

String WriteFormBinary(const TFormObject& Root) {
    return TFormBinaryWriter().WriteRoot(Root);
}

String ObjectTextToBinary(std::string_view Text) {
    // Errors of both steps reach the caller: EParserError for bad text, and EWriteError for a tree
    // the binary form cannot hold, such as a list with a Null item.
    return WriteFormBinary(ReadFormText(Text));
}

String ObjectBinaryToText(std::string_view Data) {
    // A stream that reads well can still raise EWriteError, for instance when it holds a NaN,
    // which has no text form.
    return WriteFormText(ReadFormBinary(Data));
}

namespace {

// The length is given because the last byte is zero; a view made from the literal alone would end
// before it.
constexpr std::string_view ResourceType("\xFF\x0A\x00", 3);

} // namespace

bool IsFormResource(std::string_view Content) {
    // Tests the first three bytes only, so a true result says nothing about the header behind
    // them.
    return Content.starts_with(ResourceType);
}

TFormResource ReadFormResource(std::string_view Content) {
    auto Fail = [](const String& What) { throw EReadError("Invalid form resource: " + What); };
    if (!IsFormResource(Content)) Fail("it does not start with FF 0A 00");
    size_t NameEnd = Content.find('\0', 3);
    // Six bytes must follow the zero that ends the name: two for the flags and four for the size.
    if (NameEnd == std::string_view::npos || Content.size() - NameEnd - 1 < 6)
        Fail("the header is cut short");
    TFormResource Resource;
    Resource.Name = String(Content.substr(3, NameEnd - 3));
    const auto* Header = reinterpret_cast<const uint8_t*>(Content.data() + NameEnd + 1);
    // Put together byte by byte, lowest first, so neither the alignment of the data nor the byte
    // order of the machine matters.
    Resource.Flags = uint16_t(Header[0] | (Header[1] << 8));
    uint32_t Size = uint32_t(Header[2]) | (uint32_t(Header[3]) << 8) | (uint32_t(Header[4]) << 16) |
                    (uint32_t(Header[5]) << 24);
    std::string_view Data = Content.substr(NameEnd + 7);
    // The size must match what is left exactly, so both cut data and extra bytes at the end are
    // refused.
    if (Size != Data.size())
        Fail("the size field says " + UIntToStr(Size) + " bytes, " + UIntToStr(Data.size()) +
             " follow");
    Resource.Data = String(Data);
    return Resource;
}

String WriteFormResource(const TFormResource& Resource) {
    // The name ends at the first zero byte, so one inside it would cut the name short and shift
    // the flags and the size when read back.
    if (Resource.Name.find('\0') != String::npos)
        throw EWriteError("A form resource name cannot hold a zero byte");
    // The size field has 32 bits; a larger size would be cut by the cast below.
    if (Resource.Data.size() > std::numeric_limits<uint32_t>::max())
        throw EWriteError("A form resource cannot hold more than 4 GB");
    String Out(ResourceType);
    Out += Resource.Name;
    Out += '\0';
    uint32_t Size = uint32_t(Resource.Data.size());
    // Flags and size go out lowest byte first, as ReadFormResource takes them: a size of 300 is
    // stored as 2C 01 00 00.
    const uint8_t Header[] = {uint8_t(Resource.Flags), uint8_t(Resource.Flags >> 8),
                              uint8_t(Size),           uint8_t(Size >> 8),
                              uint8_t(Size >> 16),     uint8_t(Size >> 24)};
    Out.append(reinterpret_cast<const char*>(Header), sizeof(Header));
    Out += Resource.Data;
    return Out;
}

} // namespace zemfa
