/*
 * Converts between the values a dataset stores for its columns and the types a program asks for:
 * text, numbers, dates, bytes and variants. Read paths fetch the native value and learn at the
 * same time whether it is null; plain getters then return a neutral value such as zero or empty
 * text, while GetAsVariant returns Null. Setters hand the converted value to a writing method such
 * as WriteText, WriteValue or WriteBytes, where length or range is checked before the dataset
 * receives it. Text for a number field is cast at the width and scale of the column's storage
 * where the dataset reports one. Constructors set the data type, which later selects native width
 * and format, so class and type must stay paired.
 */
#include "rtl/DBFields.h"

#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"
#include "rtl/SQLCasts.h"
#include "rtl/ScaledNumber.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace zemfa {

namespace {

// A text field's native buffer: on the stack for short text, the usual kind. A column's
// bytes count four per character (UTF-8): a VARCHAR(255) still fits.
class TTextBuffer {
public:
    // Up to 1024 bytes FData keeps pointing at FSmall, whose content starts out undefined; beyond
    // that the vector's storage takes over. 255 characters of four bytes and a terminating zero
    // make 1021 bytes, which stay on the stack.
    explicit TTextBuffer(size_t Bytes) {
        if (Bytes <= sizeof(FSmall)) return;
        FLarge.resize(Bytes);
        FData = FLarge.data();
    }
    // FData may point into the object's own FSmall, so a copied object would point at the source's
    // array and dangle once the source is gone.
    TTextBuffer(const TTextBuffer&) = delete;
    TTextBuffer& operator=(const TTextBuffer&) = delete;
    char* Data() { return FData; }

private:
    char FSmall[1024];
    std::vector<char> FLarge;
    char* FData = FSmall;
};

// The units of a value that a field of Size units keeps: past Size, a run of nothing but
// the pad (blanks of text, zero bytes of binary columns) is dropped, as the server drops
// it; any other excess stays, for the length check to refuse.
template <class C> size_t KeptLength(const C* Data, size_t Length, size_t Size, C Pad) {
    // A value that fits keeps its own length and is not padded. With Size 5, "abc" and four blanks
    // (7 units) give 5, while "abcdefg" gives 7, which the caller then finds greater than Size.
    if (Length <= Size) return Length;
    return std::all_of(Data + Size, Data + Length, [Pad](C Unit) { return Unit == Pad; }) ? Size
                                                                                          : Length;
}

// Doubles that an Int64 holds exactly at both ends of the range.
constexpr double Int64Low = -9223372036854775808.0;
// No double equals the largest int64_t: the literal rounds to 2^63, one past it. Range checks
// therefore have to use < against this end and >= against the low one.
constexpr double Int64High = 9223372036854775807.0;

// An empty value gives the bounds 0 to -1, an array without elements, so it stays distinct from
// Null.
Variant BytesToVariant(const TBytes& Bytes) {
    Variant A = VarArrayCreate({0, static_cast<int32_t>(Bytes.size()) - 1}, varByte);
    for (size_t I = 0; I < Bytes.size(); ++I)
        VarArrayPut(A, Variant(Bytes[I]), {static_cast<int32_t>(I)});
    return A;
}

// A byte array, or text taken as its bytes.
TBytes VariantToBytes(const Variant& Value) {
    // Text is not decoded: each char of the string becomes one byte.
    if (!Value.IsArray()) {
        const String Text = Value.AsString();
        return TBytes(Text.begin(), Text.end());
    }
    if (VarArrayDimCount(Value) != 1) throw EConvertError("A byte array has one dimension");
    TBytes Bytes;
    // The bounds are asked from the array, since a variant array need not start at 0. Elements are
    // read as integers so that 256 or -1 is refused instead of being cut to a byte.
    for (int32_t I = VarArrayLowBound(Value, 1); I <= VarArrayHighBound(Value, 1); ++I) {
        const int32_t Byte = VarArrayGet(Value, {I}).AsInteger();
        if (Byte < 0 || Byte > 255) throw EConvertError(Format("%d is not a byte", {Byte}));
        Bytes.push_back(static_cast<uint8_t>(Byte));
    }
    return Bytes;
}

// Reads Count decimal digits at Pos.
bool ReadDigits(const String& S, size_t& Pos, size_t Count, uint32_t& Value) {
    // Pos moves only when all Count digits are there, so a failed read leaves the caller's
    // position alone, though Value may already hold part of the number. The calls here ask for at
    // most 4 digits, far from overflowing 32 bits.
    if (Pos + Count > S.size()) return false;
    Value = 0;
    for (size_t I = 0; I < Count; ++I) {
        const char C = S[Pos + I];
        if (C < '0' || C > '9') return false;
        Value = Value * 10 + uint32_t(C - '0');
    }
    Pos += Count;
    return true;
}

// Steps over C if it comes next and otherwise leaves Pos alone, which lets the parser use the same
// call for required and for optional separators.
bool Expect(const String& S, size_t& Pos, char C) {
    if (Pos >= S.size() || S[Pos] != C) return false;
    ++Pos;
    return true;
}

// "yyyy-mm-dd[( |T)hh:nn[:ss[.f..fff]]][ ][(+|-)hh:mm]", the text that the time-stamp
// fields write; Fractions in milliseconds.
bool ParseTimeStampText(const String& Text, TSQLTimeStampOffset& Out, bool& HasZone) {
    // Out is assigned only once the whole text has been read, so a false return leaves it
    // untouched, though HasZone may have been set by then. Ranges are not checked here: month 13
    // parses, and the setters refuse it through ValidTimeStamp.
    const String S = Trim(Text);
    size_t Pos = 0;
    uint32_t Y, Mo, D, H = 0, Mi = 0, Sec = 0, Ms = 0;
    if (!ReadDigits(S, Pos, 4, Y) || !Expect(S, Pos, '-') || !ReadDigits(S, Pos, 2, Mo) ||
        !Expect(S, Pos, '-') || !ReadDigits(S, Pos, 2, D))
        return false;
    // A blank or T starts a time only if a digit follows. In "2024-05-01 +02:00" a sign follows
    // the blank, so the rest is left for the zone part below.
    if (Pos < S.size() && (S[Pos] == ' ' || S[Pos] == 'T') && Pos + 1 < S.size() &&
        S[Pos + 1] >= '0' && S[Pos + 1] <= '9') {
        ++Pos;
        if (!ReadDigits(S, Pos, 2, H) || !Expect(S, Pos, ':') || !ReadDigits(S, Pos, 2, Mi))
            return false;
        // Seconds may be missing, but once the colon is there two digits must follow.
        if (Expect(S, Pos, ':') && !ReadDigits(S, Pos, 2, Sec)) return false;
        if (Expect(S, Pos, '.')) {
            // At most three digits are taken and then scaled to milliseconds: ".5" reads 5 and
            // becomes 500, ".25" becomes 250. A fourth digit stays at Pos, where the zone check
            // finds no sign and refuses the text.
            size_t Digits = 0;
            while (Pos < S.size() && S[Pos] >= '0' && S[Pos] <= '9' && Digits < 3) {
                Ms = Ms * 10 + uint32_t(S[Pos++] - '0');
                ++Digits;
            }
            if (Digits == 0) return false;
            for (; Digits < 3; ++Digits)
                Ms *= 10;
        }
    }
    while (Pos < S.size() && S[Pos] == ' ')
        ++Pos;
    // Whatever is left after the blanks has to be a complete zone that ends the text.
    HasZone = Pos < S.size();
    int16_t ZoneHour = 0, ZoneMinute = 0;
    if (HasZone) {
        const bool Negative = S[Pos] == '-';
        if (S[Pos] != '+' && S[Pos] != '-') return false;
        ++Pos;
        uint32_t ZH, ZM;
        if (!ReadDigits(S, Pos, 2, ZH) || !Expect(S, Pos, ':') || !ReadDigits(S, Pos, 2, ZM) ||
            Pos != S.size())
            return false;
        // The sign goes to both parts, as ValidZone demands: "-05:30" gives -5 and -30. In
        // "-00:30" the minute alone carries it.
        ZoneHour = static_cast<int16_t>(Negative ? -int32_t(ZH) : int32_t(ZH));
        ZoneMinute = static_cast<int16_t>(Negative ? -int32_t(ZM) : int32_t(ZM));
    }
    Out = {static_cast<int16_t>(Y), uint16_t(Mo), uint16_t(D), uint16_t(H), uint16_t(Mi),
           uint16_t(Sec),           Ms,           ZoneHour,    ZoneMinute};
    return true;
}

// A field's number text as the server reads it: the locale's decimal separator stands
// for '.'.
String ServerNumberText(const String& Text) {
    // With ',' as the separator, "1,5" becomes "1.5"; with '.' the text passes unchanged.
    const char Separator = FormatSettings().DecimalSeparator;
    if (Separator == '.') return Text;
    String Result = Text;
    std::replace(Result.begin(), Result.end(), Separator, '.');
    return Result;
}

// The text of a text variant; null for any other kind.
const String* VariantText(const Variant& Value, String& Holder) {
    if (const String* Text = Value.StringPtr()) return Text;
    if (!VarIsStr(Value)) return nullptr;
    // The returned pointer now refers to Holder, so the caller's Holder must live as long as the
    // pointer is used.
    Holder = Value.AsString();
    return &Holder;
}

// Currency and BCD are left out on purpose of this test: they are exact and go through scaled
// units instead of a double.
bool IsDoubleVariant(const Variant& Value) {
    return Value.VarType() == varDouble || Value.VarType() == varSingle;
}

// An exact value (Currency, BCD) at Scale, rounded half away from zero as the server
// rounds; a value its storage cannot hold overflows, as there.
TScaledNumber RoundedForStorage(TScaledNumber Value, int32_t Bits, int32_t Scale) {
    // Casting to the storage width and comparing finds values that do not fit: 40000 in 16 bits
    // comes back as -25536, which differs, and overflows. For 64 bits there is no such comparison,
    // and RoundToScale alone decides.
    if (!RoundToScale(Value, Scale) ||
        (Bits <= 32 && Value.Units != static_cast<int32_t>(Value.Units)) ||
        (Bits <= 16 && Value.Units != static_cast<int16_t>(Value.Units)))
        RaiseSQLOverflow();
    return Value;
}

// A variant for an integer column of Bits storage: text and doubles as the server reads
// them, Currency and BCD rounded half away from zero, other values as they convert.
int64_t IntegerOf(const Variant& Value, int32_t Bits) {
    // The result fits the storage width for text, doubles and rounded values, but the field's own
    // limits are still to be applied; the callers pass it to WriteValue for that.
    String Holder;
    if (const String* Text = VariantText(Value, Holder))
        return SQLTextToScaled(ServerNumberText(*Text), Bits, 0);
    if (IsDoubleVariant(Value)) return SQLDoubleToScaled(Value.AsDouble(), Bits, 0);
    TScaledNumber Exact;
    // Currency counts ten-thousandths, hence scale 4: 2.5 has Raw 25000 and rounds to 3, and -2.5
    // rounds to -3.
    if (Value.VarType() == varCurrency) Exact = {Value.AsCurrency().Raw, 4};
    // A BCD that cannot be expressed in scaled units falls back to the variant's own conversion.
    if (VarIsFMTBcd(Value) && !TryBcdToScaled(Value.AsBcd(), Exact)) return Value.AsInt64();
    // Only a value with decimals needs rounding; at scale 0 the plain conversion below does.
    if (Exact.Scale > 0) return static_cast<int64_t>(RoundedForStorage(Exact, Bits, 0).Units);
    return Value.AsInt64();
}

// A blank time stamp is accepted although it may be no real date; for others the conversion is
// tried just to learn whether it succeeds, and its result is dropped.
bool ValidTimeStamp(const TSQLTimeStamp& Value) {
    TDateTime Unused;
    return IsSQLTimeStampBlank(Value) || TrySQLTimeStampToDateTime(Value, Unused);
}

// Hour and minute must not have opposite signs: -5 with -30 and 0 with -30 pass, -5 with 30 is
// refused.
bool ValidZone(int16_t Hour, int16_t Minute) {
    return Hour >= -14 && Hour <= 14 && Minute >= -59 && Minute <= 59 &&
           !(Hour > 0 && Minute < 0) && !(Hour < 0 && Minute > 0);
}

// The sign is taken from either part, because an offset under an hour has it only in the minute: 0
// and -30 give "-00:30", not "+00:30".
String ZoneText(int16_t Hour, int16_t Minute) {
    const bool Negative = Hour < 0 || Minute < 0;
    return Format("%s%.2d:%.2d", {Negative ? "-" : "+", std::abs(Hour), std::abs(Minute)});
}

} // namespace

// ---- Default classes ----

TFieldClass DefaultFieldClass(TFieldType FieldType) {
    // A type without a case here yields an empty TFieldClass, so a caller has to test the result
    // before creating a field from it. Plain and formatted memos share one class.
    switch (FieldType) {
    case ftString:
        return FieldClassOf<TStringField>();
    case ftFixedChar:
        return FieldClassOf<TFixedCharField>();
    case ftWideString:
        return FieldClassOf<TWideStringField>();
    case ftFixedWideChar:
        return FieldClassOf<TFixedWideCharField>();
    case ftGuid:
        return FieldClassOf<TGuidField>();
    case ftSmallint:
        return FieldClassOf<TSmallintField>();
    case ftInteger:
        return FieldClassOf<TIntegerField>();
    case ftWord:
        return FieldClassOf<TWordField>();
    case ftLargeint:
        return FieldClassOf<TLargeintField>();
    case ftBoolean:
        return FieldClassOf<TBooleanField>();
    case ftFloat:
        return FieldClassOf<TFloatField>();
    case ftSingle:
        return FieldClassOf<TSingleField>();
    case ftCurrency:
        return FieldClassOf<TCurrencyField>();
    case ftBCD:
        return FieldClassOf<TBCDField>();
    case ftFMTBcd:
        return FieldClassOf<TFMTBCDField>();
    case ftDate:
        return FieldClassOf<TDateField>();
    case ftTime:
        return FieldClassOf<TTimeField>();
    case ftDateTime:
        return FieldClassOf<TDateTimeField>();
    case ftTimeStamp:
        return FieldClassOf<TSQLTimeStampField>();
    case ftTimeStampOffset:
        return FieldClassOf<TSQLTimeStampOffsetField>();
    case ftBytes:
        return FieldClassOf<TBytesField>();
    case ftVarBytes:
        return FieldClassOf<TVarBytesField>();
    case ftBlob:
        return FieldClassOf<TBlobField>();
    case ftMemo:
    case ftFmtMemo:
        return FieldClassOf<TMemoField>();
    case ftWideMemo:
        return FieldClassOf<TWideMemoField>();
    case ftADT:
        return FieldClassOf<TADTField>();
    default:
        return TFieldClass();
    }
}

// ---- TStringField ----

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftString);
    // The default Size, which holds until the field is given the size of its column.
    SetSizeValue(20);
}

void TStringField::CheckTypeSize(int32_t Value) const {
    // The upper limit is 1073741823: twice that plus one is 2147483647, the largest value an
    // int32_t holds.
    if (Value < 0 || Value > 0x7FFFFFFE / 2)
        DatabaseError(Format(SInvalidFieldSize, {Value, FieldName()}));
}

// Returns false for null and then leaves Value as it was, so callers can tell null from empty
// text. The direct path avoids a copy through a buffer; a negative result from ReadDirectText
// means that this path is not available, zero means null.
bool TStringField::ReadText(String& Value) const {
    const char* Direct;
    int32_t Len;
    if (const int32_t Read = ReadDirectText(Direct, Len); Read >= 0) {
        // The record's own length: a zero byte inside the text stays.
        if (Read != 0) Value.assign(Direct, size_t(std::min(Len, Size())));
        return Read != 0;
    }
    const auto Bytes = size_t(GetDataSize());
    TTextBuffer Text(Bytes);
    char* Buffer = Text.Data();
    // The dataset writes the text with its terminating zero.
    Buffer[0] = '\0';
    if (!GetData(Buffer)) return false;
    // Made, not assigned: the empty text has nothing to replace. Up to the first zero
    // where the dataset keeps no length.
    const int32_t Known = DataTextLength();
    // Both ways stop at Size characters, so neither a longer reported length nor a missing zero
    // makes the read run on.
    Value = String(Buffer,
                   Known >= 0 ? size_t(std::min(Known, Size())) : strnlen(Buffer, size_t(Size())));
    return true;
}

// The other setters of this class convert to text and end here, so a subclass with its own
// WriteText, as TGuidField and TWideStringField have, also covers integers, dates and variants.
// The error names the length of the given text, blanks included.
void TStringField::WriteText(const String& Value) {
    const size_t Kept = KeptLength(Value.data(), Value.size(), size_t(Size()), ' ');
    if (Kept > size_t(Size()))
        DatabaseError(Format(SFieldTooLong, {int64_t(Value.size()), FieldName(), Size()}));
    const auto Bytes = size_t(GetDataSize());
    TTextBuffer Text(Bytes);
    char* Buffer = Text.Data();
    // The dataset reads up to the first zero or the buffer's end.
    const size_t Len = std::min(Kept, Bytes);
    // Text that fills the buffer gets no terminating zero; the length passed to SetTextData tells
    // where it ends.
    std::memcpy(Buffer, Value.data(), Len);
    if (Len < Bytes) Buffer[Len] = '\0';
    SetTextData(Buffer, int32_t(Len));
}

String TStringField::GetAsString() const {
    // One named result: the text is not copied on its way out.
    String Value;
    // Null and empty text both come out as an empty string here; GetAsVariant keeps them apart.
    if (!ReadText(Value)) Value.clear();
    return Value;
}

void TStringField::SetAsString(const String& Value) {
    WriteText(Value);
}

int32_t TStringField::GetAsInteger() const {
    // Null reads as 0 without any conversion. The trim is for fixed-length columns, whose text can
    // come padded with blanks; the other converting getters below follow the same pattern.
    return IsNull() ? 0 : StrToInt(Trim(GetAsString()));
}

void TStringField::SetAsInteger(int32_t Value) {
    WriteText(IntToStr(Value));
}

int64_t TStringField::GetAsLargeInt() const {
    return IsNull() ? 0 : StrToInt64(Trim(GetAsString()));
}

void TStringField::SetAsLargeInt(int64_t Value) {
    WriteText(IntToStr(Value));
}

double TStringField::GetAsFloat() const {
    // Conversion follows the StrToFloat rules for text, not the server casts that the numeric
    // fields use when they are written.
    return IsNull() ? 0 : StrToFloat(Trim(GetAsString()));
}

void TStringField::SetAsFloat(double Value) {
    WriteText(FloatToStr(Value));
}

bool TStringField::GetAsBoolean() const {
    return IsNull() ? false : StrToBool(Trim(GetAsString()));
}

void TStringField::SetAsBoolean(bool Value) {
    WriteText(BoolToStr(Value, true));
}

TDateTime TStringField::GetAsDateTime() const {
    // Null gives the TDateTime 0, which is also a real date, so a caller that cares has to ask
    // IsNull.
    return IsNull() ? 0 : StrToDateTime(Trim(GetAsString()));
}

void TStringField::SetAsDateTime(TDateTime Value) {
    WriteText(DateTimeToStr(Value));
}

Variant TStringField::GetAsVariant() const {
    String Value;
    // The result of ReadText decides, not the text: an empty string in the column gives a text
    // variant, and only a null column gives Null.
    return ReadText(Value) ? Variant(std::move(Value)) : Null();
}

void TStringField::SetVarValue(const Variant& Value) {
    SetAsString(Value.AsString());
}

TFixedCharField::TFixedCharField(TComponent* AOwner) : TStringField(AOwner) {
    SetDataType(ftFixedChar);
    // The flag belongs with the data type: both mark the column as one of fixed length.
    SetFixedChar(true);
}

// ---- TGuidField ----

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
    SetDataType(ftGuid);
    // 32 hexadecimal digits, four dashes and two braces make 38 characters.
    SetSizeValue(38);
}

void TGuidField::CheckTypeSize(int32_t Value) const {
    // Only a lower limit applies: a wider column is accepted, though WriteText still demands
    // exactly 38 characters.
    if (Value < 38) DatabaseError(Format(SInvalidFieldSize, {Value, FieldName()}));
}

// Empty text sets the field to null, since it is no GUID. Nothing is trimmed, so a trailing blank
// makes 39 characters and is refused.
void TGuidField::WriteText(const String& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    bool Valid = Value.size() == 38 && Value.front() == '{' && Value.back() == '}';
    // Positions 1 to 36 lie between the braces. The dashes at 9, 14, 19 and 24 split the digits
    // into groups of 8, 4, 4, 4 and 12.
    for (size_t I = 1; Valid && I < 37; ++I) {
        const bool Dash = I == 9 || I == 14 || I == 19 || I == 24;
        // The cast is needed because isxdigit is undefined for a negative char, which bytes of
        // non-ASCII text can be.
        Valid = Dash ? Value[I] == '-' : std::isxdigit(static_cast<unsigned char>(Value[I])) != 0;
    }
    if (!Valid) DatabaseError(Format(SFieldValueError, {Value, FieldName()}));
    TStringField::WriteText(Value);
}

// ---- TWideStringField ----

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) {
    SetDataType(ftWideString);
}

bool TWideStringField::ReadWide(WideString& Value) const {
    // Size counts UTF-16 units here; the extra unit leaves room for a terminating zero.
    std::vector<char16_t> Buffer(size_t(Size()) + 1, u'\0');
    if (!GetData(Buffer.data())) return false;
    const int32_t Known = DataTextLength();
    size_t Length = Known >= 0 ? size_t(std::min(Known, Size())) : 0;
    // Runs only when the dataset knows no length. It stops at the first zero or at Size, so a zero
    // inside the text ends the text in this case alone.
    while (Known < 0 && Length < size_t(Size()) && Buffer[Length] != u'\0')
        ++Length;
    Value.assign(Buffer.data(), Length);
    return true;
}

// Length is checked in UTF-16 units, after conversion from UTF-8: ten letters "é" are 20 bytes of
// UTF-8 but 10 units, and fit a Size of 10.
void TWideStringField::WriteWide(const WideString& Value) {
    const size_t Kept = KeptLength(Value.data(), Value.size(), size_t(Size()), u' ');
    if (Kept > size_t(Size()))
        DatabaseError(Format(SFieldTooLong, {int64_t(Value.size() * 2), FieldName(), Size()}));
    std::vector<char16_t> Buffer(size_t(Size()) + 1, u'\0');
    // Two bytes per unit. Kept is at most Size here, so the last unit of the buffer stays zero and
    // ends the text.
    std::memcpy(Buffer.data(), Value.data(), Kept * 2);
    SetTextData(Buffer.data(), int32_t(Kept));
}

// Replaces the reading step of TStringField, so the inherited getters for numbers and dates work
// on UTF-8 text made from the wide value.
bool TWideStringField::ReadText(String& Value) const {
    WideString Wide;
    if (!ReadWide(Wide)) return false;
    Value = WideToUtf8(Wide);
    return true;
}

void TWideStringField::WriteText(const String& Value) {
    WriteWide(Utf8ToWide(Value));
}

WideString TWideStringField::GetAsWideString() const {
    WideString Value;
    return ReadWide(Value) ? Value : WideString();
}

void TWideStringField::SetAsWideString(const WideString& Value) {
    WriteWide(Value);
}

Variant TWideStringField::GetAsVariant() const {
    WideString Value;
    // The variant holds the wide text itself, without a detour through UTF-8.
    return ReadWide(Value) ? Variant(Value) : Null();
}

TFixedWideCharField::TFixedWideCharField(TComponent* AOwner) : TWideStringField(AOwner) {
    SetDataType(ftFixedWideChar);
    SetFixedChar(true);
}

// ---- TNumericField ----

void TNumericField::SetText(const String& Value) {
    // Blank input from a user means null for a number, not zero and not an error.
    if (Trim(Value).empty())
        Clear();
    else
        SetAsString(Value);
}

bool TNumericField::NumberStorage(int32_t& Bits, int32_t& Scale) const {
    // Without a dataset the result is false and Bits and Scale keep what the caller put in;
    // TBCDField relies on this by setting defaults first and ignoring the result.
    return DataSet() != nullptr && DataSet()->GetFieldNumberStorage(*this, Bits, Scale);
}

void TNumericField::RangeError(const String& Value, const String& Min, const String& Max) const {
    DatabaseError(Format(SFieldRangeError, {Value, FieldName(), Min, Max}));
}

// ---- TIntegerField ----

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftInteger);
}

// The sizes have to agree with the native types that ReadValue and WriteValue choose for the same
// data types; change the three together.
int32_t TIntegerField::GetDataSize() const {
    switch (DataType()) {
    case ftSmallint:
    case ftWord:
        return 2;
    case ftShortint:
    case ftByte:
        return 1;
    default:
        return 4;
    }
}

bool TIntegerField::ReadValue(int64_t& Value) const {
    // The argument only selects the native type, its value is overwritten. Widening by that type
    // is what keeps signs right: the same two bytes FF FF give -1 for ftSmallint and 65535 for
    // ftWord.
    const auto Read = [this, &Value](auto Native) {
        if (!ReadNative(Native)) return false;
        Value = Native;
        return true;
    };
    switch (DataType()) {
    case ftSmallint:
        return Read(int16_t(0));
    case ftWord:
        return Read(uint16_t(0));
    case ftShortint:
        return Read(int8_t(0));
    case ftByte:
        return Read(uint8_t(0));
    default:
        return Read(int32_t(0));
    }
}

void TIntegerField::WriteValue(int64_t Value) {
    // Limits count as set when either differs from zero, and then both apply: a minimum of -10
    // with the maximum left at 0 admits -10 to 0.
    const bool OwnRange = FMinValue != 0 || FMaxValue != 0;
    // The field's own limits can narrow the range of the type but not widen it. With a maximum of
    // 100000 a Smallint field still stops at 32767, so the casts below lose nothing.
    const int64_t Min = OwnRange ? std::max<int64_t>(FMinValue, FMinRange) : FMinRange;
    const int64_t Max = OwnRange ? std::min<int64_t>(FMaxValue, FMaxRange) : FMaxRange;
    if (Value < Min || Value > Max) RangeError(IntToStr(Value), IntToStr(Min), IntToStr(Max));
    switch (DataType()) {
    case ftSmallint:
        WriteNative(static_cast<int16_t>(Value));
        break;
    case ftWord:
        WriteNative(static_cast<uint16_t>(Value));
        break;
    case ftShortint:
        WriteNative(static_cast<int8_t>(Value));
        break;
    case ftByte:
        WriteNative(static_cast<uint8_t>(Value));
        break;
    default:
        WriteNative(static_cast<int32_t>(Value));
    }
}

String TIntegerField::GetAsString() const {
    int64_t Value;
    return ReadValue(Value) ? IntToStr(Value) : String();
}

int32_t TIntegerField::StorageBits() const {
    int32_t Bits = 0, Scale = 0;
    if (NumberStorage(Bits, Scale)) return Bits;
    // Used when no column storage is known. ftWord gets 32 bits because its upper half, such as
    // 40000, would overflow 16 signed bits; its real range is checked in WriteValue.
    return DataType() == ftSmallint ? 16 : 32;
}

void TIntegerField::SetNumberText(const String& Value) {
    // The cast comes first and can overflow at the column's width; WriteValue then applies the
    // limits of the field.
    WriteValue(SQLTextToScaled(ServerNumberText(Value), StorageBits(), 0));
}

int32_t TIntegerField::GetAsInteger() const {
    int64_t Value = 0;
    // For null the result is false and Value keeps its 0. The native types read here have at most
    // 32 bits, so the narrowing cast is exact.
    ReadValue(Value);
    return static_cast<int32_t>(Value);
}

int64_t TIntegerField::GetAsLargeInt() const {
    int64_t Value = 0;
    ReadValue(Value);
    return Value;
}

double TIntegerField::GetAsFloat() const {
    return static_cast<double>(GetAsLargeInt());
}

void TIntegerField::SetAsFloat(double Value) {
    WriteValue(SQLDoubleToScaled(Value, StorageBits(), 0));
}

Currency TIntegerField::GetAsCurrency() const {
    return Currency(GetAsLargeInt());
}

TBcd TIntegerField::GetAsBCD() const {
    return Int64ToBcd(GetAsLargeInt());
}

Variant TIntegerField::GetAsVariant() const {
    int64_t Value;
    if (!ReadValue(Value)) return Null();
    // The variant takes the width of the column; other types come out as 32-bit integers.
    switch (DataType()) {
    case ftSmallint:
        return Variant(static_cast<int16_t>(Value));
    case ftWord:
        return Variant(static_cast<uint16_t>(Value));
    default:
        return Variant(static_cast<int32_t>(Value));
    }
}

void TIntegerField::SetVarValue(const Variant& Value) {
    WriteValue(IntegerOf(Value, StorageBits()));
}

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftSmallint);
    // The range must match the 16 bits that WriteValue stores, or its cast would cut values off.
    SetRange(INT16_MIN, INT16_MAX);
}

TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftWord);
    // Unsigned 16 bits: negative values are refused, 65535 is the largest.
    SetRange(0, UINT16_MAX);
}

// ---- TLargeintField ----

TLargeintField::TLargeintField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftLargeint);
}

void TLargeintField::WriteValue(int64_t Value) {
    // Every int64_t fits the storage, so only limits set on the field can refuse a value; both at
    // zero mean no limits.
    if ((FMinValue != 0 || FMaxValue != 0) && (Value < FMinValue || Value > FMaxValue))
        RangeError(IntToStr(Value), IntToStr(FMinValue), IntToStr(FMaxValue));
    WriteNative(Value);
}

String TLargeintField::GetAsString() const {
    int64_t Value;
    return ReadNative(Value) ? IntToStr(Value) : String();
}

void TLargeintField::SetNumberText(const String& Value) {
    WriteValue(SQLTextToScaled(ServerNumberText(Value), 64, 0));
}

int32_t TLargeintField::GetAsInteger() const {
    const int64_t Value = GetAsLargeInt();
    // A value that Integer cannot hold is an error, not a cut-off number.
    if (Value < INT32_MIN || Value > INT32_MAX)
        RangeError(IntToStr(Value), IntToStr(INT32_MIN), IntToStr(INT32_MAX));
    return static_cast<int32_t>(Value);
}

int64_t TLargeintField::GetAsLargeInt() const {
    int64_t Value = 0;
    // Null leaves Value at 0.
    ReadNative(Value);
    return Value;
}

double TLargeintField::GetAsFloat() const {
    return static_cast<double>(GetAsLargeInt());
}

void TLargeintField::SetAsFloat(double Value) {
    WriteValue(SQLDoubleToScaled(Value, 64, 0));
}

TBcd TLargeintField::GetAsBCD() const {
    return Int64ToBcd(GetAsLargeInt());
}

Variant TLargeintField::GetAsVariant() const {
    int64_t Value;
    return ReadNative(Value) ? Variant(Value) : Null();
}

void TLargeintField::SetVarValue(const Variant& Value) {
    WriteValue(IntegerOf(Value, 64));
}

// ---- TFloatField ----

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftFloat);
}

bool TFloatField::ReadValue(double& Value) const {
    // A Single column stores four bytes, so it has to be read into a float and widened; reading it
    // straight into a double would misinterpret them.
    if (DataType() != ftSingle) return ReadNative(Value);
    float Single;
    if (!ReadNative(Single)) return false;
    Value = Single;
    return true;
}

void TFloatField::WriteValue(double Value) {
    // This test must come first: a NaN compares false with everything and would pass the range
    // checks below.
    if (!std::isfinite(Value))
        DatabaseError(Format(SFieldValueError, {FloatToStr(Value), FieldName()}));
    if ((FMinValue != 0 || FMaxValue != 0) && (Value < FMinValue || Value > FMaxValue))
        RangeError(FloatToStr(Value), FloatToStr(FMinValue), FloatToStr(FMaxValue));
    if (DataType() != ftSingle) {
        WriteNative(Value);
        return;
    }
    // Converting a double outside the range of float is undefined in C++, so the check stands
    // before the cast.
    if (std::fabs(Value) > FLT_MAX)
        RangeError(FloatToStr(Value), FloatToStr(-FLT_MAX), FloatToStr(FLT_MAX));
    WriteNative(static_cast<float>(Value));
}

String TFloatField::GetAsString() const {
    double Value;
    if (!ReadValue(Value)) return String();
    // A scaled column's text is the stored value in plain digits, as the server writes it
    // (0.000000009, never 9E-9), with every digit the double lost.
    TScaledNumber Exact;
    // The dataset offers an exact value only for scaled columns; otherwise the double is written
    // with FPrecision significant digits.
    if (DataSet() != nullptr && DataSet()->GetFieldExactValue(*this, false, Exact)) {
        String Text = ScaledToText(Exact);
        std::replace(Text.begin(), Text.end(), '.', FormatSettings().DecimalSeparator);
        return Text;
    }
    return FloatToStrF(Value, ffGeneral, FPrecision, 0);
}

void TFloatField::SetNumberText(const String& Value) {
    const String Text = ServerNumberText(Value);
    int32_t Bits = 0, Scale = 0;
    // For a scaled column the text becomes units without passing through a double: "1.25" at scale
    // 2 gives 125.
    if (NumberStorage(Bits, Scale))
        return WriteUnits({SQLTextToScaled(Text, Bits, Scale), Scale}, Bits);
    WriteValue(DataType() == ftSingle ? SQLTextToFloat(Text) : SQLTextToDouble(Text));
}

// Rounding to the value's own scale changes nothing; the call is there for its width check. The
// dataset is offered the exact units first, and only if it does not take them are they turned into
// a double, 125 at scale 2 into 1.25.
void TFloatField::WriteUnits(const TScaledNumber& Value, int32_t Bits) {
    const TScaledNumber Stored = RoundedForStorage(Value, Bits, Value.Scale);
    if (DataSet() != nullptr && DataSet()->SetFieldExactValue(*this, Stored)) return;
    WriteValue(ScaledUnitsToDouble(static_cast<int64_t>(Stored.Units), Stored.Scale));
}

void TFloatField::SetAsCurrency(Currency Value) {
    int32_t Bits = 0, Scale = 0;
    if (!NumberStorage(Bits, Scale)) return WriteValue(Value.ToDouble());
    // Four decimals are reduced to the column's scale: 1.2350 has Raw 12350 and gives 124 units at
    // scale 2, that is 1.24.
    WriteUnits(RoundedForStorage({Value.Raw, 4}, Bits, Scale), Bits);
}

int32_t TFloatField::GetAsInteger() const {
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4, unlike the half away from zero used when writing exact values.
    const double Value = std::nearbyint(GetAsFloat());
    // Written as a negated condition so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(Value >= INT32_MIN && Value <= INT32_MAX))
        RangeError(FloatToStr(Value), IntToStr(INT32_MIN), IntToStr(INT32_MAX));
    return static_cast<int32_t>(Value);
}

int64_t TFloatField::GetAsLargeInt() const {
    const double Value = std::nearbyint(GetAsFloat());
    // The upper comparison is strict because Int64High is 2^63, which an int64_t cannot hold;
    // casting it would be undefined.
    if (!(Value >= Int64Low && Value < Int64High))
        RangeError(FloatToStr(Value), IntToStr(INT64_MIN), IntToStr(INT64_MAX));
    return static_cast<int64_t>(Value);
}

void TFloatField::SetAsLargeInt(int64_t Value) {
    WriteValue(static_cast<double>(Value));
}

double TFloatField::GetAsFloat() const {
    double Value = 0;
    ReadValue(Value);
    return Value;
}

Currency TFloatField::GetAsCurrency() const {
    return Currency(GetAsFloat());
}

Variant TFloatField::GetAsVariant() const {
    double Value;
    if (!ReadValue(Value)) return Null();
    // A Single column gives a float variant, so the variant does not claim digits that were never
    // stored.
    return DataType() == ftSingle ? Variant(static_cast<float>(Value)) : Variant(Value);
}

// Exact kinds are tried before the double, which is the last resort: text and Currency have their
// own paths, and a BCD takes the exact one only if the column is scaled and the value fits scaled
// units.
void TFloatField::SetVarValue(const Variant& Value) {
    String Holder;
    if (const String* Text = VariantText(Value, Holder)) return SetNumberText(*Text);
    if (Value.VarType() == varCurrency) return SetAsCurrency(Value.AsCurrency());
    // A BCD keeps its digits for a scaled column.
    int32_t Bits = 0, Scale = 0;
    TScaledNumber Exact;
    if (VarIsFMTBcd(Value) && NumberStorage(Bits, Scale) && TryBcdToScaled(Value.AsBcd(), Exact))
        return WriteUnits(RoundedForStorage(Exact, Bits, Scale), Bits);
    WriteValue(Value.AsDouble());
}

TSingleField::TSingleField(TComponent* AOwner) : TFloatField(AOwner) {
    SetDataType(ftSingle);
    // Seven significant digits is about what a float carries; more would show digits from the
    // conversion to double.
    SetPrecision(7);
}

// ---- TBCDField ----

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftBCD);
    // Four decimals is also the most this class allows, because its values are Currency, a 64-bit
    // count of ten-thousandths.
    SetSizeValue(4);
}

void TBCDField::CheckTypeSize(int32_t Value) const {
    if (Value < 0 || Value > 4) DatabaseError(Format(SInvalidFieldSize, {Value, FieldName()}));
}

bool TBCDField::ReadValue(Currency& Value) const {
    int64_t Raw;
    if (!ReadNative(Raw)) return false;
    // The stored number already counts ten-thousandths, whatever Size is: 1.25 is stored as 12500.
    Value = Currency::FromRaw(Raw);
    return true;
}

void TBCDField::WriteValue(Currency Value) {
    // Rounds half away from zero to the field's decimals, as the server does.
    int64_t Unit = 1;
    // Unit is one step of the last kept decimal in ten-thousandths. Size 2 gives 100 and Size 4
    // gives 1.
    for (int32_t I = Size(); I < 4; ++I)
        Unit *= 10;
    int64_t Scaled = Value.Raw / Unit;
    const int64_t Rest = Value.Raw % Unit;
    // C++ gives the remainder the sign of the value. At Unit 100, Raw 12350 splits into 123 and 50
    // and becomes 124; -12350 splits into -123 and -50 and becomes -124.
    if (Rest != 0 && std::abs(Rest) * 2 >= Unit) Scaled += Rest > 0 ? 1 : -1;
    // Checked before Scaled * Unit is formed below, since rounding up near the ends could make
    // that product overflow.
    if (Scaled > INT64_MAX / Unit || Scaled < INT64_MIN / Unit)
        DatabaseError(Format(SFieldValueError, {CurrToStr(Value), FieldName()}));
    // Precision counts all digits at the field's scale: precision 5 with Size 2 gives the limit
    // 100000, so 999.99 (99999) passes and 1000.00 is refused. 10^18 is the largest power of ten
    // an int64_t holds, so a precision of 19 or more is not checked.
    if (FPrecision > 0 && FPrecision < 19) {
        int64_t Limit = 1;
        for (int32_t I = 0; I < FPrecision; ++I)
            Limit *= 10;
        if (Scaled >= Limit || Scaled <= -Limit)
            DatabaseError(Format(SFieldValueError, {CurrToStr(Value), FieldName()}));
    }
    const Currency Stored = Currency::FromRaw(Scaled * Unit);
    // Limits are compared with the rounded value, the one that will be stored.
    if ((FMinValue.Raw != 0 || FMaxValue.Raw != 0) && (Stored < FMinValue || Stored > FMaxValue))
        RangeError(CurrToStr(Stored), CurrToStr(FMinValue), CurrToStr(FMaxValue));
    WriteNative(Stored.Raw);
}

String TBCDField::GetAsString() const {
    Currency Value;
    return ReadValue(Value) ? CurrToStr(Value) : String();
}

void TBCDField::SetNumberText(const String& Value) {
    // The defaults serve a field without known column storage; NumberStorage replaces them where
    // the column has its own.
    int32_t Bits = 64, Scale = Size();
    NumberStorage(Bits, Scale);
    WriteUnits({SQLTextToScaled(ServerNumberText(Value), Bits, Scale), Scale});
}

// Brings units from the column's scale to Currency's four decimals: 125 at scale 2 becomes Raw
// 12500. WriteValue then rounds to Size and checks the limits.
void TBCDField::WriteUnits(const TScaledNumber& Value) {
    TScaledNumber Raw = Value;
    if (!RoundToScale(Raw, 4))
        DatabaseError(Format(SFieldValueError, {ScaledToText(Value), FieldName()}));
    WriteValue(Currency::FromRaw(static_cast<int64_t>(Raw.Units)));
}

int32_t TBCDField::GetAsInteger() const {
    // The value is rounded to a whole number first and then checked, so the decimals do not count
    // against the range.
    const int64_t Value = GetAsLargeInt();
    if (Value < INT32_MIN || Value > INT32_MAX)
        RangeError(IntToStr(Value), IntToStr(INT32_MIN), IntToStr(INT32_MAX));
    return static_cast<int32_t>(Value);
}

void TBCDField::SetAsInteger(int32_t Value) {
    WriteValue(Currency(int64_t(Value)));
}

int64_t TBCDField::GetAsLargeInt() const {
    return GetAsCurrency().Round();
}

void TBCDField::SetAsLargeInt(int64_t Value) {
    WriteValue(Currency(Value));
}

double TBCDField::GetAsFloat() const {
    return GetAsCurrency().ToDouble();
}

void TBCDField::SetAsFloat(double Value) {
    int32_t Bits = 64, Scale = Size();
    NumberStorage(Bits, Scale);
    WriteUnits({SQLDoubleToScaled(Value, Bits, Scale), Scale});
}

Currency TBCDField::GetAsCurrency() const {
    Currency Value;
    ReadValue(Value);
    return Value;
}

TBcd TBCDField::GetAsBCD() const {
    TBcd Bcd = NullBcd;
    Currency Value;
    // Null leaves the result at NullBcd.
    if (ReadValue(Value)) CurrToBCD(Value, Bcd);
    return Bcd;
}

void TBCDField::SetAsBCD(const TBcd& Value) {
    Currency C;
    if (!BCDToCurr(Value, C))
        DatabaseError(Format(SFieldValueError, {BcdToStr(Value), FieldName()}));
    WriteValue(C);
}

Variant TBCDField::GetAsVariant() const {
    Currency Value;
    return ReadValue(Value) ? Variant(Value) : Null();
}

// Each kind keeps its exactness as far as it can: text and doubles are cast at the column's scale,
// a BCD goes through SetAsBCD with its range check, and the rest converts to Currency.
void TBCDField::SetVarValue(const Variant& Value) {
    String Holder;
    if (const String* Text = VariantText(Value, Holder)) return SetNumberText(*Text);
    if (IsDoubleVariant(Value)) return SetAsFloat(Value.AsDouble());
    if (VarIsFMTBcd(Value))
        SetAsBCD(VarToBcd(Value));
    else
        WriteValue(Value.AsCurrency());
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TBCDField(AOwner) {
    // Storage, rounding and the default Size are those of TBCDField; only the data type differs.
    SetDataType(ftCurrency);
}

// ---- TFMTBCDField ----

TFMTBCDField::TFMTBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftFMTBcd);
    SetSizeValue(8);
}

void TFMTBCDField::CheckTypeSize(int32_t Value) const {
    if (Value < 0 || Value >= MaxFMTBcdFractionSize)
        DatabaseError(Format(SInvalidFieldSize, {Value, FieldName()}));
}

void TFMTBCDField::SetMinValue(const String& Value) {
    // The parsed number is dropped; the call is there so that text StrToBcd refuses never becomes
    // a limit, as WriteValue parses the limits again on each write. Empty text means no limit, so
    // 0 can be a limit here.
    if (!Value.empty()) StrToBcd(Value);
    FMinValue = Value;
}

void TFMTBCDField::SetMaxValue(const String& Value) {
    if (!Value.empty()) StrToBcd(Value);
    FMaxValue = Value;
}

bool TFMTBCDField::ReadValue(TBcd& Value) const {
    return ReadNative(Value);
}

void TFMTBCDField::WriteValue(const TBcd& Value) {
    TBcd Stored;
    // A precision of 0 means unset and allows the largest number of digits. Decimals can never
    // outnumber the digits as a whole, hence the smaller of Size and Precision.
    const int32_t Precision = FPrecision > 0 ? FPrecision : MaxFMTBcdFractionSize;
    if (!NormalizeBcd(Value, Stored, Precision, std::min(Size(), Precision)))
        DatabaseError(Format(SFieldValueError, {BcdToStr(Value), FieldName()}));
    // The normalized value is compared, so a value that rounding brings to the limit is accepted.
    const bool BelowMin = !FMinValue.empty() && BcdCompare(Stored, StrToBcd(FMinValue)) < 0;
    const bool AboveMax = !FMaxValue.empty() && BcdCompare(Stored, StrToBcd(FMaxValue)) > 0;
    if (BelowMin || AboveMax) RangeError(BcdToStr(Stored), FMinValue, FMaxValue);
    WriteNative(Stored);
}

String TFMTBCDField::GetAsString() const {
    TBcd Value;
    return ReadValue(Value) ? BcdToStr(Value) : String();
}

bool TFMTBCDField::ScaledStorage(int32_t& Bits, int32_t& Scale) const {
    if (NumberStorage(Bits, Scale)) return true;
    // Without a column, a field that 64 bits hold is read as a NUMERIC(18) would be.
    Bits = 64;
    Scale = Size();
    // Ten to the 18th is below the largest int64_t, so 18 digits fit. Bits and Scale are filled in
    // even when the result is false and must not be used then. An unset precision of 0 passes.
    return Size() <= 18 && FPrecision <= 18;
}

void TFMTBCDField::SetNumberText(const String& Value) {
    int32_t Bits = 0, Scale = 0;
    // Numbers too wide for 64 bits are parsed as BCD straight from the text, in the form StrToBcd
    // takes, without the change of separator.
    if (!ScaledStorage(Bits, Scale)) return WriteValue(StrToBcd(Value));
    WriteValue(ScaledToBcd({SQLTextToScaled(ServerNumberText(Value), Bits, Scale), Scale}));
}

TBcd TFMTBCDField::GetAsBCD() const {
    TBcd Value = NullBcd;
    ReadValue(Value);
    return Value;
}

int32_t TFMTBCDField::GetAsInteger() const {
    return BcdToInteger(GetAsBCD());
}

int64_t TFMTBCDField::GetAsLargeInt() const {
    return BcdToInt64(GetAsBCD());
}

double TFMTBCDField::GetAsFloat() const {
    return BcdToDouble(GetAsBCD());
}

void TFMTBCDField::SetAsFloat(double Value) {
    int32_t Bits = 0, Scale = 0;
    // With scaled storage the double is cast to units as the server would; only the wider case
    // goes through DoubleToBcd, which needs the finite check before it.
    if (ScaledStorage(Bits, Scale))
        return WriteValue(ScaledToBcd({SQLDoubleToScaled(Value, Bits, Scale), Scale}));
    if (!std::isfinite(Value))
        DatabaseError(Format(SFieldValueError, {FloatToStr(Value), FieldName()}));
    WriteValue(DoubleToBcd(Value));
}

Currency TFMTBCDField::GetAsCurrency() const {
    Currency Value;
    // A BCD can hold far more than Currency, so the conversion may fail; the error names
    // Currency's own limits.
    if (!BCDToCurr(GetAsBCD(), Value))
        RangeError(BcdToStr(GetAsBCD()), CurrToStr(MinCurrency), CurrToStr(MaxCurrency));
    return Value;
}

void TFMTBCDField::SetAsCurrency(Currency Value) {
    TBcd Bcd;
    CurrToBCD(Value, Bcd);
    WriteValue(Bcd);
}

Variant TFMTBCDField::GetAsVariant() const {
    TBcd Value;
    return ReadValue(Value) ? VarFMTBcdCreate(Value) : Null();
}

// Text and doubles must be sorted out first to get the server's casts; VarToBcd handles what is
// left.
void TFMTBCDField::SetVarValue(const Variant& Value) {
    String Holder;
    if (const String* Text = VariantText(Value, Holder)) return SetNumberText(*Text);
    if (IsDoubleVariant(Value)) return SetAsFloat(Value.AsDouble());
    WriteValue(VarToBcd(Value));
}

// ---- TBooleanField ----

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBoolean);
}

bool TBooleanField::GetAsBoolean() const {
    // A Boolean is stored in two bytes. Any value but 0 reads as true, while SetAsBoolean writes
    // just 1 or 0.
    uint16_t Value = 0;
    ReadNative(Value);
    return Value != 0;
}

void TBooleanField::SetAsBoolean(bool Value) {
    WriteNative(static_cast<uint16_t>(Value ? 1 : 0));
}

String TBooleanField::GetAsString() const {
    // Null is tested separately because GetAsBoolean gives false for it, which would show as
    // "False".
    if (IsNull()) return String();
    return GetAsBoolean() ? "True" : "False";
}

void TBooleanField::SetAsString(const String& Value) {
    SetAsBoolean(SQLTextToBoolean(Value));
}

void TBooleanField::SetText(const String& Value) {
    if (Trim(Value).empty())
        Clear();
    else
        SetAsString(Value);
}

int32_t TBooleanField::GetAsInteger() const {
    return GetAsBoolean() ? 1 : 0;
}

Variant TBooleanField::GetAsVariant() const {
    return IsNull() ? Null() : Variant(GetAsBoolean());
}

void TBooleanField::SetVarValue(const Variant& Value) {
    if (const String* Text = Value.StringPtr())
        SetAsString(*Text);
    else
        SetAsBoolean(Value.AsBoolean());
}

// ---- TDateTimeField ----

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftDateTime);
}

TDateTime TDateTimeField::GetAsDateTime() const {
    TDateTime Value = 0;
    ReadNative(Value);
    return Value;
}

// Date, time and date-time fields all store a TDateTime; the data type decides which part is kept.
// For a time field, -1.25 loses its day and becomes 0.25, six in the morning.
void TDateTimeField::SetAsDateTime(TDateTime Value) {
    // A negative value's fraction is the time of its day: the first day's times lie
    // below MinDateTime.
    if (!std::isfinite(Value) || Value <= MinDateTime - 1 || Value >= MaxDateTime + 1)
        DatabaseError(Format(SFieldValueError, {FloatToStr(Value), FieldName()}));
    if (DataType() == ftDate) Value = DateOf(Value);
    // The time of day as it is: TimeOf's milliseconds would drop the server's
    // ten-thousandths and round the last of them to midnight.
    if (DataType() == ftTime) Value = std::fabs(Value - std::trunc(Value));
    WriteNative(Value);
}

String TDateTimeField::GetAsString() const {
    if (IsNull()) return String();
    const TDateTime Value = GetAsDateTime();
    // Shows only the part the column holds, so a date has no midnight behind it and a time no base
    // date.
    switch (DataType()) {
    case ftDate:
        return DateToStr(Value);
    case ftTime:
        return TimeToStr(Value);
    default:
        return DateTimeToStr(Value);
    }
}

void TDateTimeField::SetAsString(const String& Value) {
    // The kind tells the cast which parts to expect. SetAsDateTime then checks the range and cuts
    // the value down to the field's part.
    const TSQLStampKind Kind = DataType() == ftDate   ? TSQLStampKind::Date
                               : DataType() == ftTime ? TSQLStampKind::Time
                                                      : TSQLStampKind::TimeStamp;
    SetAsDateTime(SQLStampToDateTime(SQLTextToStamp(Value, Kind)));
}

void TDateTimeField::SetText(const String& Value) {
    if (Trim(Value).empty())
        Clear();
    else
        SetAsString(Value);
}

TSQLTimeStamp TDateTimeField::GetAsSQLTimeStamp() const {
    return IsNull() ? NullSQLTimeStamp : DateTimeToSQLTimeStamp(GetAsDateTime());
}

void TDateTimeField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) {
    SetAsDateTime(SQLTimeStampToDateTime(Value));
}

Variant TDateTimeField::GetAsVariant() const {
    return IsNull() ? Null() : Variant::FromDateTime(GetAsDateTime());
}

void TDateTimeField::SetVarValue(const Variant& Value) {
    // Time stamp variants are sorted out first and converted through their own type; plain text
    // follows, and the rest has to convert to a date.
    if (VarIsSQLTimeStamp(Value))
        SetAsSQLTimeStamp(VarToSQLTimeStamp(Value));
    else if (const String* Text = Value.StringPtr())
        SetAsString(*Text);
    else
        SetAsDateTime(Value.AsDateTime());
}

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) {
    SetDataType(ftDate);
}

TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) {
    SetDataType(ftTime);
}

// ---- TSQLTimeStampField ----

TSQLTimeStampField::TSQLTimeStampField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftTimeStamp);
}

TSQLTimeStamp TSQLTimeStampField::GetAsSQLTimeStamp() const {
    // The preset is what a null field returns.
    TSQLTimeStamp Value = NullSQLTimeStamp;
    ReadNative(Value);
    return Value;
}

void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) {
    // Fractions are milliseconds. They have a test of their own, which also holds for a stamp that
    // ValidTimeStamp lets through as blank.
    if (!ValidTimeStamp(Value) || Value.Fractions > 999)
        DatabaseError(Format(SFieldValueError, {SQLTimeStampToStr(Value), FieldName()}));
    WriteNative(Value);
}

String TSQLTimeStampField::GetAsString() const {
    return IsNull() ? String() : SQLTimeStampToStr(GetAsSQLTimeStamp());
}

void TSQLTimeStampField::SetAsString(const String& Value) {
    if (Trim(Value).empty()) {
        Clear();
        return;
    }
    TSQLTimeStampOffset Parsed;
    bool HasZone = false;
    // The fixed form "yyyy-mm-dd hh:nn:ss" is tried first, as it reads the same under every
    // locale; other text is left to StrToDateTime.
    if (!ParseTimeStampText(Value, Parsed, HasZone)) {
        SetAsDateTime(StrToDateTime(Value));
        return;
    }
    // The column has no place for a zone, so text that carries one is refused rather than stored
    // without it.
    if (HasZone) DatabaseError(Format(SFieldValueError, {Value, FieldName()}));
    SetAsSQLTimeStamp(SQLTimeStampOffsetToSQLTimeStamp(Parsed));
}

TDateTime TSQLTimeStampField::GetAsDateTime() const {
    return IsNull() ? 0 : SQLTimeStampToDateTime(GetAsSQLTimeStamp());
}

void TSQLTimeStampField::SetAsDateTime(TDateTime Value) {
    SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(Value));
}

TSQLTimeStampOffset TSQLTimeStampField::GetAsSQLTimeStampOffset() const {
    return IsNull() ? NullSQLTimeStampOffset
                    : SQLTimeStampToSQLTimeStampOffset(GetAsSQLTimeStamp());
}

void TSQLTimeStampField::SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& Value) {
    SetAsSQLTimeStamp(SQLTimeStampOffsetToSQLTimeStamp(Value));
}

Variant TSQLTimeStampField::GetAsVariant() const {
    return IsNull() ? Null() : VarSQLTimeStampCreate(GetAsSQLTimeStamp());
}

void TSQLTimeStampField::SetVarValue(const Variant& Value) {
    if (const String* Text = Value.StringPtr())
        SetAsString(*Text);
    else
        SetAsSQLTimeStamp(VarToSQLTimeStamp(Value));
}

// ---- TSQLTimeStampOffsetField ----

TSQLTimeStampOffsetField::TSQLTimeStampOffsetField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftTimeStampOffset);
}

TSQLTimeStampOffset TSQLTimeStampOffsetField::GetAsSQLTimeStampOffset() const {
    TSQLTimeStampOffset Value = NullSQLTimeStampOffset;
    ReadNative(Value);
    return Value;
}

void TSQLTimeStampOffsetField::SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& Value) {
    // The date and time are checked without the zone, then the fraction and the zone each for
    // itself. The error text is put together by hand from both parts, in the form GetAsString
    // writes.
    if (!ValidTimeStamp(SQLTimeStampOffsetToSQLTimeStamp(Value)) || Value.Fractions > 999 ||
        !ValidZone(Value.TimeZoneHour, Value.TimeZoneMinute))
        DatabaseError(
            Format(SFieldValueError, {SQLTimeStampToStr(SQLTimeStampOffsetToSQLTimeStamp(Value)) +
                                          " " + ZoneText(Value.TimeZoneHour, Value.TimeZoneMinute),
                                      FieldName()}));
    WriteNative(Value);
}

String TSQLTimeStampOffsetField::GetAsString() const {
    if (IsNull()) return String();
    const TSQLTimeStampOffset Value = GetAsSQLTimeStampOffset();
    // The form is the one ParseTimeStampText reads, zone included, so text written here can be set
    // again.
    return SQLTimeStampToStr(SQLTimeStampOffsetToSQLTimeStamp(Value)) + " " +
           ZoneText(Value.TimeZoneHour, Value.TimeZoneMinute);
}

void TSQLTimeStampOffsetField::SetAsString(const String& Value) {
    if (Trim(Value).empty()) {
        Clear();
        return;
    }
    TSQLTimeStampOffset Parsed;
    bool HasZone = false;
    if (!ParseTimeStampText(Value, Parsed, HasZone)) {
        SetAsDateTime(StrToDateTime(Value));
        return;
    }
    SetAsSQLTimeStampOffset(Parsed);
}

TDateTime TSQLTimeStampOffsetField::GetAsDateTime() const {
    return IsNull() ? 0 : SQLTimeStampToDateTime(GetAsSQLTimeStamp());
}

void TSQLTimeStampOffsetField::SetAsDateTime(TDateTime Value) {
    SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(Value));
}

TSQLTimeStamp TSQLTimeStampOffsetField::GetAsSQLTimeStamp() const {
    return IsNull() ? NullSQLTimeStamp
                    : SQLTimeStampOffsetToSQLTimeStamp(GetAsSQLTimeStampOffset());
}

void TSQLTimeStampOffsetField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) {
    // A value without a zone keeps the zone the field has.
    const TSQLTimeStampOffset Old = GetAsSQLTimeStampOffset();
    SetAsSQLTimeStampOffset(
        SQLTimeStampToSQLTimeStampOffset(Value, Old.TimeZoneHour, Old.TimeZoneMinute));
}

Variant TSQLTimeStampOffsetField::GetAsVariant() const {
    return IsNull() ? Null() : VarSQLTimeStampOffsetCreate(GetAsSQLTimeStampOffset());
}

void TSQLTimeStampOffsetField::SetVarValue(const Variant& Value) {
    if (const String* Text = Value.StringPtr())
        SetAsString(*Text);
    else if (VarIsSQLTimeStamp(Value))
        SetAsSQLTimeStamp(VarToSQLTimeStamp(Value));
    else
        SetAsSQLTimeStampOffset(VarToSQLTimeStampOffset(Value));
}

// ---- Binary fields ----

void TBinaryField::CheckTypeSize(int32_t Value) const {
    // The upper limit is what a two-byte length can express, the form in which TVarBytesField
    // stores it.
    if (Value < 0 || Value > UINT16_MAX)
        DatabaseError(Format(SInvalidFieldSize, {Value, FieldName()}));
}

String TBinaryField::GetAsString() const {
    TBytes Bytes;
    // The bytes become the string unchanged, zeros included. The subclasses' ReadBytes and
    // WriteBytes settle the native layout, and the conversions here are built on them.
    return ReadBytes(Bytes) ? String(Bytes.begin(), Bytes.end()) : String();
}

void TBinaryField::SetAsString(const String& Value) {
    WriteBytes(TBytes(Value.begin(), Value.end()));
}

TBytes TBinaryField::GetAsBytes() const {
    TBytes Bytes;
    ReadBytes(Bytes);
    return Bytes;
}

void TBinaryField::SetAsBytes(const TBytes& Value) {
    WriteBytes(Value);
}

Variant TBinaryField::GetAsVariant() const {
    TBytes Bytes;
    return ReadBytes(Bytes) ? BytesToVariant(Bytes) : Null();
}

void TBinaryField::SetVarValue(const Variant& Value) {
    WriteBytes(VariantToBytes(Value));
}

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetDataType(ftBytes);
    SetSizeValue(16);
}

bool TBytesField::ReadBytes(TBytes& Value) const {
    // The extra byte keeps the buffer from being empty when Size is 0; it is cut off again before
    // the value is handed out.
    TBytes Buffer(size_t(Size()) + 1);
    if (!GetData(Buffer.data())) return false;
    Buffer.resize(size_t(Size()));
    Value = std::move(Buffer);
    return true;
}

void TBytesField::WriteBytes(const TBytes& Value) {
    const size_t Kept = KeptLength(Value.data(), Value.size(), size_t(Size()), uint8_t(0));
    if (Kept > size_t(Size()))
        DatabaseError(Format(SFieldTooLong, {int64_t(Value.size()), FieldName(), Size()}));
    // A shorter value is filled up with zeros to the fixed length: three bytes written to a field
    // of Size 16 read back as 16 bytes.
    TBytes Buffer(size_t(Size()) + 1, 0);
    std::copy_n(Value.begin(), Kept, Buffer.begin());
    SetData(Buffer.data());
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetDataType(ftVarBytes);
    SetSizeValue(16);
}

bool TVarBytesField::ReadBytes(TBytes& Value) const {
    TBytes Buffer(static_cast<size_t>(GetDataSize()));
    if (!GetData(Buffer.data())) return false;
    uint16_t Length;
    std::memcpy(&Length, Buffer.data(), sizeof(Length));
    // The length comes from the record, so it is held to Size before it is used to copy.
    // CheckTypeSize keeps Size within 16 bits, which makes the cast exact.
    Length = std::min<uint16_t>(Length, static_cast<uint16_t>(Size()));
    Value.assign(Buffer.begin() + 2, Buffer.begin() + 2 + Length);
    return true;
}

void TVarBytesField::WriteBytes(const TBytes& Value) {
    const size_t Kept = KeptLength(Value.data(), Value.size(), size_t(Size()), uint8_t(0));
    if (Kept > size_t(Size()))
        DatabaseError(Format(SFieldTooLong, {int64_t(Value.size()), FieldName(), Size()}));
    // The layout is a two-byte length in the machine's byte order, then the data, then zeros: the
    // bytes 7, 8, 9 are stored as the length 3 followed by 7, 8, 9.
    TBytes Buffer(size_t(GetDataSize()), 0);
    const auto Length = static_cast<uint16_t>(Kept);
    std::memcpy(Buffer.data(), &Length, sizeof(Length));
    std::copy_n(Value.begin(), Kept, Buffer.begin() + 2);
    SetData(Buffer.data());
}

// ---- TBlobField ----

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBlob);
}

void TBlobField::CheckTypeSize(int32_t Value) const {
    if (Value < 0) DatabaseError(Format(SInvalidFieldSize, {Value, FieldName()}));
}

TBytes TBlobField::ReadAll() const {
    // Null returns before a stream is opened. The const_cast below is needed because
    // CreateBlobStream takes a non-const field, though the stream is opened for reading only.
    if (IsNull()) return TBytes();
    std::unique_ptr<TStream> Stream =
        DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    TBytes Bytes(size_t(Stream->Size()));
    Stream->SetPosition(0);
    if (!Bytes.empty()) Stream->ReadBuffer(Bytes.data(), int64_t(Bytes.size()));
    return Bytes;
}

void TBlobField::WriteAll(const uint8_t* Data, size_t Size) {
    // Must come first, so that a field that may not be written fails before a write stream is
    // opened on it. With Size 0 the stream is still opened and just the write is left out.
    CheckWritable();
    std::unique_ptr<TStream> Stream = DataSet()->CreateBlobStream(this, bmWrite);
    if (Size > 0) Stream->WriteBuffer(Data, int64_t(Size));
    DataSet()->SetModified(true);
}

int64_t TBlobField::BlobSize() const {
    if (IsNull()) return 0;
    // The temporary stream lives until the end of the statement, long enough for Size to be read
    // from it.
    return DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead)->Size();
}

void TBlobField::LoadFromStream(TStream& Stream) {
    // Takes what lies between the stream's current position and its end, not the whole stream; a
    // caller that wants everything rewinds first. All is read before WriteAll starts, so a read
    // that throws leaves the field as it was.
    TBytes Bytes(size_t(Stream.Size() - Stream.Position()));
    if (!Bytes.empty()) Stream.ReadBuffer(Bytes.data(), int64_t(Bytes.size()));
    WriteAll(Bytes.data(), Bytes.size());
}

void TBlobField::SaveToStream(TStream& Stream) const {
    const TBytes Bytes = ReadAll();
    // Writes at the target's current position; a null or empty field adds nothing.
    if (!Bytes.empty()) Stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
}

String TBlobField::GetAsString() const {
    const TBytes Bytes = ReadAll();
    return String(Bytes.begin(), Bytes.end());
}

void TBlobField::SetAsString(const String& Value) {
    WriteAll(reinterpret_cast<const uint8_t*>(Value.data()), Value.size());
}

TBytes TBlobField::GetAsBytes() const {
    return ReadAll();
}

void TBlobField::SetAsBytes(const TBytes& Value) {
    WriteAll(Value.data(), Value.size());
}

Variant TBlobField::GetAsVariant() const {
    return IsNull() ? Null() : BytesToVariant(ReadAll());
}

void TBlobField::SetVarValue(const Variant& Value) {
    // Text goes through the class's own text form (UTF-16 in a wide memo).
    if (Value.IsArray())
        SetAsBytes(VariantToBytes(Value));
    else
        SetAsString(Value.AsString());
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) {
    SetDataType(ftMemo);
}

Variant TMemoField::GetAsVariant() const {
    // A memo holds text, so its variant is a string and not the byte array of TBlobField.
    return IsNull() ? Null() : Variant(GetAsString());
}

TWideMemoField::TWideMemoField(TComponent* AOwner) : TBlobField(AOwner) {
    SetDataType(ftWideMemo);
}

WideString TWideMemoField::GetAsWideString() const {
    const TBytes Bytes = ReadAll();
    // The blob holds two bytes per UTF-16 unit, in the machine's order. An odd last byte is
    // dropped: 5 bytes give 2 units.
    WideString Text(Bytes.size() / 2, u'\0');
    if (!Text.empty()) std::memcpy(Text.data(), Bytes.data(), Text.size() * 2);
    return Text;
}

void TWideMemoField::SetAsWideString(const WideString& Value) {
    WriteAll(reinterpret_cast<const uint8_t*>(Value.data()), Value.size() * 2);
}

String TWideMemoField::GetAsString() const {
    // Text is stored as UTF-16 and handed out as UTF-8; SetAsString does the reverse, so
    // TBlobField's SetVarValue also ends up storing the wide form.
    return WideToUtf8(GetAsWideString());
}

void TWideMemoField::SetAsString(const String& Value) {
    SetAsWideString(Utf8ToWide(Value));
}

Variant TWideMemoField::GetAsVariant() const {
    return IsNull() ? Null() : Variant(GetAsWideString());
}

// ---- TObjectField ----

TObjectField::TObjectField(TComponent* AOwner) : TField(AOwner), FFields(nullptr) {}

TObjectField::~TObjectField() {
    // Children go with their parent; each takes itself out of the list.
    while (FFields.Count() > 0) {
        // Taken from the end, with the count read anew in each round. Detach has to come before
        // Free and shorten the list, or the loop would meet the same child again.
        TField* Child = FFields[FFields.Count() - 1];
        Child->Detach();
        Child->Free();
    }
}

bool TObjectField::GetIsNull() const {
    // With children the object has no null state of its own: it is null only if all of them are.
    // One without children falls back to its own data.
    if (FFields.Count() == 0) return TField::GetIsNull();
    for (int32_t I = 0; I < FFields.Count(); ++I)
        if (!FFields[I]->IsNull()) return false;
    return true;
}

String TObjectField::GetAsString() const {
    String Text = "(";
    for (int32_t I = 0; I < FFields.Count(); ++I) {
        if (I > 0) Text += ", ";
        // Children are joined as they are, without quotes; an integer child that is null leaves an
        // empty place, as in "(1, , 3)".
        Text += FFields[I]->AsString();
    }
    return Text + ")";
}

Variant TObjectField::GetAsVariant() const {
    if (IsNull()) return Null();
    // There is at least one child with a value, or at least a value of the object's own, by now;
    // single null children are passed on as what their AsVariant gives.
    Variant A = VarArrayCreate({0, FFields.Count() - 1}, varVariant);
    for (int32_t I = 0; I < FFields.Count(); ++I)
        VarArrayPut(A, FFields[I]->AsVariant(), {I});
    return A;
}

void TObjectField::SetVarValue(const Variant& Value) {
    // The element count must equal the number of children, and this is checked before the first
    // child is written. An array from 1 to 3 has 3 - 1 + 1 = 3 elements.
    if (!Value.IsArray() || VarArrayDimCount(Value) != 1 ||
        VarArrayHighBound(Value, 1) - VarArrayLowBound(Value, 1) + 1 != FFields.Count())
        DatabaseError(Format(SFieldValueError, {VarTypeAsText(Value.VarType()), FieldName()}));
    const int32_t Low = VarArrayLowBound(Value, 1);
    for (int32_t I = 0; I < FFields.Count(); ++I)
        FFields[I]->SetAsVariant(VarArrayGet(Value, {Low + I}));
}

TADTField::TADTField(TComponent* AOwner) : TObjectField(AOwner) {
    SetDataType(ftADT);
}

} // namespace zemfa
