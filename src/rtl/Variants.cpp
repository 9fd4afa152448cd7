/*
 * Implements a run-time typed value: a type code (FType) beside a payload (FData) whose C++ type
 * must agree with that code. The As... conversions resolve a by-reference variant first, then
 * switch on the type code and raise a variant error that names source and target when no
 * conversion fits. VarAsType builds on them to produce a value of a requested type, and array
 * writes go through it so that elements keep the array's element type. Comparison picks a common
 * kind for both operands and uses the same conversions. Arrays belong to their variant and are
 * copied with it, while references only point at their target.
 */
#include "rtl/Variants.h"

#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace zemfa {

// The payload of an array variant: a flat list of items plus one bound per dimension. Items.size()
// equals the product of the element counts, and Offset relies on that when it turns indices into a
// position.
struct TVarArray {
    TVarType ElementType = varVariant;
    std::vector<TVarArrayBound> Bounds;
    std::vector<Variant> Items;

    // Row-major position of the indices; EVariantBadIndexError outside the bounds.
    size_t Offset(std::span<const int32_t> Indices) const {
        // The number of indices must equal the number of dimensions; a partial index does not
        // select a row.
        if (Indices.size() != Bounds.size()) throw EVariantBadIndexError(SVarArrayBounds);
        size_t offset = 0;
        for (size_t d = 0; d < Bounds.size(); ++d) {
            // Widened to 64 bits because an index far from a negative low bound, or far below a
            // positive one, would overflow 32 bits before the range test.
            const int64_t i = static_cast<int64_t>(Indices[d]) - Bounds[d].LowBound;
            if (i < 0 || i >= Bounds[d].ElementCount) throw EVariantBadIndexError(SVarArrayBounds);
            // Horner's scheme, the last index varying fastest. With bounds 0..1 and 1..3 (counts 2
            // and 3), indices (1, 2) become 1 and 1 after the low bounds are taken off, so the
            // offset runs 0, 1, then 1 * 3 + 1 = 4.
            offset = offset * static_cast<size_t>(Bounds[d].ElementCount) + static_cast<size_t>(i);
        }
        return offset;
    }
};

// Deleting needs the complete TVarArray, which is defined in this source file, so the deleter has
// its body here. Nested arrays inside the items are freed along with them.
void TVarArrayDeleter::operator()(TVarArray* Array) const {
    delete Array;
}

namespace {

using TArrayPtr = std::unique_ptr<TVarArray, TVarArrayDeleter>;

// Caution for callers: varUInt64 counts as an integer type but its payload is a uint64_t, while
// the others hold an int64_t. Code that reads std::get<int64_t> after this test must have dealt
// with varUInt64 before.
bool IsIntegerType(TVarType T) {
    switch (T) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        return true;
    default:
        return false;
    }
}

bool IsStringType(TVarType T) {
    return T == varUString || T == varString || T == varOleStr;
}

// Expects a type code without the array and by-reference flags. An unknown code gives "$" and four
// hex digits, and IsValidElementType uses that leading "$" to recognise unknown types, so no real
// name may begin with it.
String BaseTypeName(TVarType T) {
    switch (T) {
    case varEmpty:
        return "Empty";
    case varNull:
        return "Null";
    case varSmallint:
        return "Smallint";
    case varInteger:
        return "Integer";
    case varSingle:
        return "Single";
    case varDouble:
        return "Double";
    case varCurrency:
        return "Currency";
    case varDate:
        return "Date";
    case varOleStr:
        return "OleStr";
    case varBoolean:
        return "Boolean";
    case varVariant:
        return "Variant";
    case varShortInt:
        return "ShortInt";
    case varByte:
        return "Byte";
    case varWord:
        return "Word";
    case varLongWord:
        return "LongWord";
    case varInt64:
        return "Int64";
    case varUInt64:
        return "UInt64";
    case varString:
        return "String";
    case varUString:
        return "UnicodeString";
    case varFMTBcd:
        return "FMTBcd";
    case varSQLTimeStamp:
        return "SQLTimeStamp";
    case varSQLTimeStampOffset:
        return "SQLTimeStampOffset";
    default:
        return "$" + IntToHex(static_cast<uint32_t>(T), 4);
    }
}

// A type named in BaseTypeName is accepted here at once. A new name therefore also needs a case in
// VarAsType, or VarArrayCreate fails when it builds the initial element.
bool IsValidElementType(TVarType T) {
    return T != varEmpty && T != varNull && (T & ~varTypeMask) == 0 &&
           BaseTypeName(T).front() != '$';
}

} // namespace

// ---- Special members ----

Variant::Variant(const Variant& Other)
    : FType(Other.FType), FData(std::visit(
                              [](const auto& x) -> TData {
                                  using T = std::decay_t<decltype(x)>;
                                  if constexpr (std::is_same_v<T, TArrayPtr>) {
                                      // An array is cloned with its items, so two variants never
                                      // share one array. A by-reference payload is copied as a
                                      // pointer, so the copy refers to the same target.
                                      return TArrayPtr(new TVarArray(*x));
                                  } else {
                                      return x;
                                  }
                              },
                              Other.FData)) {}

// Copies in place when both payloads have the same C++ type, else through a temporary.
Variant& Variant::Assign(const Variant& Other) {
    if (this == &Other) return *this;
    // A value of the same kind is assigned in place: text keeps its memory (a
    // parameter set once per row would otherwise allocate once per row).
    if (FData.index() == Other.FData.index() && !std::holds_alternative<TArrayPtr>(FData)) {
        std::visit(
            [&Other](auto& Mine) {
                using T = std::decay_t<decltype(Mine)>;
                if constexpr (!std::is_same_v<T, TArrayPtr>) Mine = std::get<T>(Other.FData);
            },
            FData);
        // Equal payload types do not mean equal type codes: varDate and varDouble both hold a
        // double, varString and varUString both hold a String. The code must be copied as well.
        FType = Other.FType;
        return *this;
    }
    *this = Variant(Other);
    return *this;
}

Variant Variant::FromAnsiString(const String& Value) {
    return Variant(varString, Value);
}

// Stores the pointer without taking ownership, so the target must outlive the variant and its
// copies. The type code is derived from the pointer's type, for example varByRef | varInteger for
// an int32_t. A TObject has no value type and gets varByRef alone.
Variant Variant::ByRef(TVarRef Target) {
    const TVarType base = std::visit(
        [](auto* p) -> TVarType {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, int16_t>) return varSmallint;
            if constexpr (std::is_same_v<T, int32_t>) return varInteger;
            if constexpr (std::is_same_v<T, int64_t>) return varInt64;
            if constexpr (std::is_same_v<T, double>) return varDouble;
            if constexpr (std::is_same_v<T, bool>) return varBoolean;
            if constexpr (std::is_same_v<T, Currency>) return varCurrency;
            if constexpr (std::is_same_v<T, String>) return varUString;
            if constexpr (std::is_same_v<T, WideString>) return varOleStr;
            if constexpr (std::is_same_v<T, TObject>) return varEmpty;
            return varVariant;
        },
        Target);
    const bool null = std::visit([](auto* p) { return p == nullptr; }, Target);
    if (null) throw EVariantInvalidOpError("A by-reference variant needs a target");
    return Variant(static_cast<TVarType>(varByRef | base), Target);
}

// Returns a copy of the value referred to, following a chain of Variant references to its end.
// Since an array would be cloned here, code that wants to change the target's array uses
// VarArrayData instead.
Variant Variant::Deref() const {
    if ((FType & varByRef) == 0) return *this;
    return std::visit(
        [](auto* p) -> Variant {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, Variant>) {
                return p->Deref();
            } else if constexpr (std::is_same_v<T, TObject>) {
                // An object reference has no value to read, so it raises the cast error rather
                // than giving Empty.
                throw EVariantTypeCastError(Format(
                    SVarTypeCouldNotConvert, {VarTypeAsText(varByRef), VarTypeAsText(varVariant)}));
            } else {
                return Variant(*p);
            }
        },
        std::get<TVarRef>(FData));
}

bool Variant::IsEmpty() const {
    return VarTypeOfTarget(*this) == varEmpty;
}

bool Variant::IsArray() const {
    return (VarTypeOfTarget(*this) & varArray) != 0;
}

// Throws in every case; the switches below rely on this where a case ends in a call to it and
// another case follows.
void Variant::CastError(TVarType Target) const {
    throw EVariantTypeCastError(
        Format(SVarTypeCouldNotConvert, {VarTypeAsText(FType), VarTypeAsText(Target)}));
}

// Used when the value is of a convertible kind but does not fit the target; CastError is for kinds
// or texts that do not convert at all.
void Variant::RangeError(TVarType Target) const {
    throw EVariantOverflowError(
        Format(SVarTypeRangeCheck2, {VarTypeAsText(FType), VarTypeAsText(Target)}));
}

// ---- Conversions ----

namespace {

// Double to Int64 with halves to even; false when out of range or not finite.
bool RoundToInt64(double X, int64_t& Value) {
    // The upper limit is exclusive because 2^63 is itself a double but one more than the largest
    // int64_t. Writing the test as a negated range also rejects NaN, for which both comparisons
    // are false.
    const double r = std::nearbyint(X);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return false;
    Value = static_cast<int64_t>(r);
    return true;
}

} // namespace

// Shared by the narrower integer conversions: the value is brought to 64 bits, then tested against
// Min..Max. Target serves only for the error text. Empty gives 0; Null and arrays reach the
// default branch and raise a cast error.
int64_t Variant::ToInt64(int64_t Min, int64_t Max, TVarType Target) const {
    if (FType & varByRef) return Deref().ToInt64(Min, Max, Target);
    int64_t v = 0;
    switch (FType) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        v = std::get<int64_t>(FData);
        break;
    case varUInt64: {
        const uint64_t u = std::get<uint64_t>(FData);
        // Compared as unsigned, so Max must not be negative. This branch returns before the common
        // test and does not look at Min, which the calls in this file keep at or below zero.
        if (u > static_cast<uint64_t>(Max)) RangeError(Target);
        return static_cast<int64_t>(u);
    }
    case varSingle:
    case varDouble:
    case varDate:
        if (!RoundToInt64(std::get<double>(FData), v)) RangeError(Target);
        break;
    case varCurrency: {
        // Halves to even, as the FPU rounds.
        const int64_t raw = std::get<int64_t>(FData);
        // The payload is the amount times 10000. 2.5 is 25000: q = 2, r = 5000, q is even and
        // stays 2. 3.5 is 35000: q = 3, r = 5000, q is odd and becomes 4. Division truncates
        // toward zero, so a negative amount has a negative remainder and is handled by the second
        // test.
        int64_t q = raw / 10000, r = raw % 10000;
        if (r > 5000 || (r == 5000 && q % 2 != 0)) ++q;
        if (r < -5000 || (r == -5000 && q % 2 != 0)) --q;
        v = q;
        break;
    }
    case varBoolean:
        // True is -1, all bits set, in the numeric conversions below as well; VarCompareValue thus
        // finds True equal to -1 and not to 1.
        v = std::get<bool>(FData) ? -1 : 0;
        break;
    case varString:
    case varUString:
    case varOleStr: {
        const String s = AsString();
        double d = 0;
        bool b = false;
        // Whole numbers are tried before floats to stay exact: 9007199254740993 read as a double
        // would come back as 9007199254740992. Text such as "2.5" then goes through the float and
        // rounds to 2, and Boolean words come last.
        if (TryStrToInt64(s, v)) break;
        if (TryStrToFloat(s, d)) {
            if (!RoundToInt64(d, v)) RangeError(Target);
            break;
        }
        if (TryStrToBool(s, b)) {
            v = b ? -1 : 0;
            break;
        }
        CastError(Target);
    }
    case varFMTBcd:
        try {
            v = BcdToInt64(std::get<TBcd>(FData));
        } catch (const EBcdOverflowException&) {
            // Turns the decimal library's overflow into the variant error, so callers have one
            // family of exceptions to handle.
            RangeError(Target);
        }
        break;
    case varSQLTimeStamp:
    case varSQLTimeStampOffset:
        // The day number is rounded, not cut: a day number of 2.75 (18:00) gives 3, the following
        // day.
        if (!RoundToInt64(AsDateTime(), v)) RangeError(Target);
        break;
    default:
        CastError(Target);
    }
    if (v < Min || v > Max) RangeError(Target);
    return v;
}

// Handles separately the kinds that can exceed INT64_MAX, namely varUInt64, floats and
// whole-number text. The rest goes through ToInt64 and is limited to 0..INT64_MAX.
uint64_t Variant::AsUInt64() const {
    if (FType & varByRef) return Deref().AsUInt64();
    const Variant& v = *this;
    if (v.FType == varUInt64) return std::get<uint64_t>(v.FData);
    if (v.FType == varDouble || v.FType == varSingle) {
        const double r = std::nearbyint(std::get<double>(v.FData));
        // As in RoundToInt64, the limit 2^64 is exclusive and NaN fails the test. Rounding comes
        // first, so -0.4 becomes negative zero, passes and gives 0.
        if (!(r >= 0 && r < 18446744073709551616.0)) v.RangeError(varUInt64);
        return static_cast<uint64_t>(r);
    }
    if (IsStringType(v.FType)) {
        const String s = Trim(v.AsString());
        uint64_t u = 0;
        const auto res = std::from_chars(s.data(), s.data() + s.size(), u);
        // Only text consumed to its last character counts. "1e3" stops at the "e" and falls
        // through to ToInt64, which reads it as a float and gives 1000; "-5" falls through too and
        // ends in a range error.
        if (res.ec == std::errc() && res.ptr == s.data() + s.size() && !s.empty()) return u;
    }
    return static_cast<uint64_t>(v.ToInt64(0, INT64_MAX, varUInt64));
}

// Null, arrays and unknown types end in the cast error of the default branch, while Empty reads as
// 0. varUInt64 needs its own case ahead of that branch because of its unsigned payload.
double Variant::AsDoubleOther() const {
    if (FType & varByRef) return Deref().AsDouble();
    const Variant& v = *this;
    switch (v.FType) {
    case varEmpty:
        return 0;
    case varSingle:
    case varDouble:
    case varDate:
        return std::get<double>(v.FData);
    case varUInt64:
        return static_cast<double>(std::get<uint64_t>(v.FData));
    case varCurrency:
        return Currency::FromRaw(std::get<int64_t>(v.FData)).ToDouble();
    case varBoolean:
        return std::get<bool>(v.FData) ? -1 : 0;
    case varString:
    case varUString:
    case varOleStr: {
        const String s = v.AsString();
        double d = 0;
        bool b = false;
        if (TryStrToFloat(s, d)) return d;
        if (TryStrToBool(s, b)) return b ? -1 : 0;
        v.CastError(varDouble);
    }
    case varFMTBcd:
        return BcdToDouble(std::get<TBcd>(v.FData));
    case varSQLTimeStamp:
    case varSQLTimeStampOffset:
        return v.AsDateTime();
    default:
        if (IsIntegerType(v.FType)) return static_cast<double>(std::get<int64_t>(v.FData));
        v.CastError(varDouble);
    }
}

// The whole switch sits in a try block, so that an EMathError from a Currency conversion leaves as
// the variant overflow error.
Currency Variant::AsCurrencyOther() const {
    if (FType & varByRef) return Deref().AsCurrency();
    const Variant& v = *this;
    try {
        switch (v.FType) {
        case varEmpty:
            return Currency();
        case varCurrency:
            return Currency::FromRaw(std::get<int64_t>(v.FData));
        case varSingle:
        case varDouble:
        case varDate:
            return Currency(std::get<double>(v.FData));
        case varBoolean:
            return Currency(int64_t(std::get<bool>(v.FData) ? -1 : 0));
        case varString:
        case varUString:
        case varOleStr: {
            const String s = v.AsString();
            Currency c;
            bool b = false;
            if (TryStrToCurr(s, c)) return c;
            if (TryStrToBool(s, b)) return Currency(int64_t(b ? -1 : 0));
            double d = 0;
            // The text is no currency amount and no Boolean here. Reading it once more as a float
            // only decides which error fits: a number means out of range, other text means not
            // convertible.
            if (TryStrToFloat(s, d)) v.RangeError(varCurrency); // a number, too large
            v.CastError(varCurrency);
        }
        case varFMTBcd: {
            Currency c;
            if (!BCDToCurr(std::get<TBcd>(v.FData), c)) v.RangeError(varCurrency);
            return c;
        }
        case varSQLTimeStamp:
        case varSQLTimeStampOffset:
            return Currency(v.AsDateTime());
        default:
            if (IsIntegerType(v.FType)) {
                // The unsigned payload cannot be read as int64_t, so it passes through AsInt64.
                if (v.FType == varUInt64) return Currency(v.AsInt64());
                return Currency(std::get<int64_t>(v.FData));
            }
            v.CastError(varCurrency);
        }
    } catch (const EMathError&) {
        v.RangeError(varCurrency);
    }
}

// Numbers are taken as day counts through AsDouble, so 1.5 is noon on 1899-12-31. Text is parsed
// as a date and time with the current format settings.
TDateTime Variant::AsDateTime() const {
    if (FType & varByRef) return Deref().AsDateTime();
    const Variant& v = *this;
    switch (v.FType) {
    case varString:
    case varUString:
    case varOleStr: {
        TDateTime d = 0;
        if (!TryStrToDateTime(v.AsString(), d, FormatSettings())) v.CastError(varDate);
        return d;
    }
    case varSQLTimeStamp:
        return SQLTimeStampToDateTime(std::get<TSQLTimeStamp>(v.FData));
    case varSQLTimeStampOffset:
        return SQLTimeStampToDateTime(
            SQLTimeStampOffsetToSQLTimeStamp(std::get<TSQLTimeStampOffset>(v.FData)));
    // Null and arrays are refused here although AsDouble would refuse them too: its error would
    // name Double as the target instead of Date.
    case varNull:
    case varArray:
        v.CastError(varDate);
    default:
        if (v.FType & varArray) v.CastError(varDate);
        return v.AsDouble();
    }
}

bool Variant::AsBoolean() const {
    if (FType & varByRef) return Deref().AsBoolean();
    const Variant& v = *this;
    switch (v.FType) {
    case varEmpty:
        return false;
    case varBoolean:
        return std::get<bool>(v.FData);
    case varSingle:
    case varDouble:
    case varDate:
        // Any value other than zero is true, so 0.1 is true although it would round to the integer
        // 0.
        return std::get<double>(v.FData) != 0;
    case varCurrency:
        return std::get<int64_t>(v.FData) != 0;
    case varUInt64:
        return std::get<uint64_t>(v.FData) != 0;
    case varString:
    case varUString:
    case varOleStr: {
        bool b = false;
        if (!TryStrToBool(v.AsString(), b)) v.CastError(varBoolean);
        return b;
    }
    case varFMTBcd:
        return BcdCompare(std::get<TBcd>(v.FData), NullBcd) != 0;
    default:
        if (IsIntegerType(v.FType)) return std::get<int64_t>(v.FData) != 0;
        v.CastError(varBoolean);
    }
}

String Variant::AsStringOther() const {
    if (FType & varByRef) return Deref().AsString();
    const Variant& v = *this;
    switch (v.FType) {
    case varEmpty:
        return String();
    case varString:
    case varUString:
        return std::get<String>(v.FData);
    case varOleStr:
        return WideToUtf8(std::get<WideString>(v.FData));
    case varSingle:
        // A Single is kept as a double, and printing it at double precision would show the
        // widening: 0.1 would appear as 0.100000001490116. Seven digits hide that.
        return FloatToStrF(std::get<double>(v.FData), ffGeneral, 7, 0);
    case varDouble:
        return FloatToStr(std::get<double>(v.FData));
    case varDate:
        return DateTimeToStr(std::get<double>(v.FData));
    case varCurrency:
        return CurrToStr(Currency::FromRaw(std::get<int64_t>(v.FData)));
    case varBoolean:
        return BoolToStr(std::get<bool>(v.FData), true);
    case varUInt64:
        return UIntToStr(std::get<uint64_t>(v.FData));
    case varFMTBcd:
        return BcdToStr(std::get<TBcd>(v.FData));
    case varSQLTimeStamp:
        return DateTimeToStr(v.AsDateTime());
    case varSQLTimeStampOffset: {
        const auto& o = std::get<TSQLTimeStampOffset>(v.FData);
        // The sign is taken from either part, because an offset of minus half an hour has hour 0
        // and minute -30. It prints as -00:30, with the sign written once and both parts made
        // positive.
        const bool negative = o.TimeZoneHour < 0 || o.TimeZoneMinute < 0;
        return DateTimeToStr(v.AsDateTime()) +
               Format(" %s%.2d:%.2d",
                      {negative ? "-" : "+", std::abs(o.TimeZoneHour), std::abs(o.TimeZoneMinute)});
    }
    default:
        if (IsIntegerType(v.FType)) return IntToStr(std::get<int64_t>(v.FData));
        v.CastError(varUString);
    }
}

// Text of other kinds is built as UTF-8 by AsString and then widened. A cast error is raised anew
// so that it names OleStr, the type the caller asked for.
WideString Variant::AsWideString() const {
    if (FType & varByRef) return Deref().AsWideString();
    const Variant& v = *this;
    if (v.FType == varOleStr) return std::get<WideString>(v.FData);
    try {
        return Utf8ToWide(v.AsString());
    } catch (const EVariantTypeCastError&) {
        v.CastError(varOleStr);
    }
}

TBcd Variant::AsBcd() const {
    if (FType & varByRef) return Deref().AsBcd();
    const Variant& v = *this;
    switch (v.FType) {
    case varEmpty:
        return IntegerToBcd(0);
    case varFMTBcd:
        return std::get<TBcd>(v.FData);
    case varUInt64:
        // Goes through decimal text because the unsigned value may exceed what Int64ToBcd can
        // take.
        return StrToBcd(UIntToStr(std::get<uint64_t>(v.FData)), TFormatSettings());
    case varSingle:
    case varDouble:
    case varDate:
        try {
            return DoubleToBcd(std::get<double>(v.FData));
        } catch (const EBcdException&) {
            v.CastError(varFMTBcd);
        }
    case varCurrency:
        // The raw amount already is a decimal with four places, so no digit is lost: 12345 becomes
        // 1.2345.
        return ScaledInt64ToBcd(std::get<int64_t>(v.FData), 4);
    case varBoolean:
        return IntegerToBcd(std::get<bool>(v.FData) ? -1 : 0);
    case varString:
    case varUString:
    case varOleStr: {
        TBcd b;
        if (!TryStrToBcd(v.AsString(), b)) v.CastError(varFMTBcd);
        return b;
    }
    default:
        if (IsIntegerType(v.FType)) return Int64ToBcd(std::get<int64_t>(v.FData));
        v.CastError(varFMTBcd);
    }
}

TSQLTimeStamp Variant::AsSQLTimeStamp() const {
    if (FType & varByRef) return Deref().AsSQLTimeStamp();
    const Variant& v = *this;
    switch (v.FType) {
    case varEmpty:
        return NullSQLTimeStamp;
    case varSQLTimeStamp:
        return std::get<TSQLTimeStamp>(v.FData);
    case varSQLTimeStampOffset:
        return SQLTimeStampOffsetToSQLTimeStamp(std::get<TSQLTimeStampOffset>(v.FData));
    default:
        // What AsDateTime accepts is accepted here. Its variant errors, range errors included, are
        // replaced by a cast error that names SQLTimeStamp.
        try {
            return DateTimeToSQLTimeStamp(v.AsDateTime());
        } catch (const EVariantError&) {
            v.CastError(varSQLTimeStamp);
        }
    }
}

// Anything but an offset stamp or Empty is converted to a plain stamp first, so both conversions
// accept the same kinds.
TSQLTimeStampOffset Variant::AsSQLTimeStampOffset() const {
    if (FType & varByRef) return Deref().AsSQLTimeStampOffset();
    const Variant& v = *this;
    if (v.FType == varSQLTimeStampOffset) return std::get<TSQLTimeStampOffset>(v.FData);
    if (v.FType == varEmpty) return NullSQLTimeStampOffset;
    try {
        return SQLTimeStampToSQLTimeStampOffset(v.AsSQLTimeStamp());
    } catch (const EVariantError&) {
        v.CastError(varSQLTimeStampOffset);
    }
}

// For arrays of one dimension; more dimensions raise the index error in Offset. The element is
// returned as a copy, so changing the result leaves the array alone; use VarArrayPut to store.
Variant Variant::operator[](int32_t Index) const {
    const int32_t index[] = {Index};
    return VarArrayGet(*this, index);
}

// ---- Free functions ----

Variant Null() {
    Variant v;
    // VarAsType answers a request for varNull before it looks at the source value, so the Empty
    // variant serves as a mere placeholder.
    return VarAsType(v, varNull);
}

Variant Unassigned() {
    return Variant();
}

TVarType VarType(const Variant& V) {
    return V.VarType();
}
bool VarIsNull(const Variant& V) {
    return V.IsNull();
}
bool VarIsEmpty(const Variant& V) {
    return V.IsEmpty();
}
bool VarIsClear(const Variant& V) {
    return V.IsEmpty();
}
bool VarIsArray(const Variant& V) {
    return (VarTypeOfTarget(V) & varArray) != 0;
}
// Compares the full type code, flags included. A reference to a String is therefore not varUString
// here, although VarIsStr accepts it.
bool VarIsType(const Variant& V, TVarType VarType) {
    return V.VarType() == VarType;
}

namespace {
// Looks through references but keeps the array flag, so that an array of strings does not pass for
// a string in the tests below.
TVarType BaseType(const Variant& V) {
    return VarTypeOfTarget(V);
}
} // namespace

bool VarIsStr(const Variant& V) {
    return IsStringType(BaseType(V));
}
// Boolean counts as ordinal, and through this also as numeric in VarIsNumeric.
bool VarIsOrdinal(const Variant& V) {
    return IsIntegerType(BaseType(V)) || BaseType(V) == varBoolean;
}
bool VarIsFloat(const Variant& V) {
    const TVarType t = BaseType(V);
    // Currency and BCD count as floats although they are stored as decimals. varDate does not,
    // although its payload is a double.
    return t == varSingle || t == varDouble || t == varCurrency || t == varFMTBcd;
}
bool VarIsNumeric(const Variant& V) {
    return VarIsOrdinal(V) || VarIsFloat(V);
}
bool VarIsFMTBcd(const Variant& V) {
    return BaseType(V) == varFMTBcd;
}
bool VarIsSQLTimeStamp(const Variant& V) {
    return BaseType(V) == varSQLTimeStamp;
}
bool VarIsSQLTimeStampOffset(const Variant& V) {
    return BaseType(V) == varSQLTimeStampOffset;
}

String VarTypeAsText(TVarType VarType) {
    String r = BaseTypeName(VarType & varTypeMask);
    // The order of the two prefixes gives "Ref Array Integer" for a reference to an array of
    // integers.
    if (VarType & varArray) r = "Array " + r;
    if (VarType & varByRef) r = "Ref " + r;
    return r;
}

String VarToStr(const Variant& V) {
    return VarToStrDef(V, String());
}

String VarToStrDef(const Variant& V, const String& Default) {
    // The default stands in for Null alone; an Empty variant converts to empty text.
    return V.IsNull() ? Default : V.AsString();
}

WideString VarToWideStr(const Variant& V) {
    return V.IsNull() ? WideString() : V.AsWideString();
}

TDateTime VarToDateTime(const Variant& V) {
    return V.AsDateTime();
}
// Converts to a value of exactly the requested type, or throws. The order of the early tests
// matters: Empty and Null can be made from anything, and a request for varVariant or the present
// type returns a copy before Null and arrays are refused.
Variant VarAsType(const Variant& V, TVarType VarType) {
    // Array and reference types are never converted to; the request succeeds only when the value
    // already has that very type code.
    if (VarType & (varArray | varByRef)) {
        if (V.VarType() == VarType) return V;
        throw EVariantTypeCastError(
            Format(SVarTypeCouldNotConvert, {VarTypeAsText(V.VarType()), VarTypeAsText(VarType)}));
    }
    if (V.FType & varByRef) return VarAsType(V.Deref(), VarType);
    const Variant& v = V;
    if (VarType == varEmpty) return Variant();
    if (VarType == varNull) return Variant(varNull, std::monostate());
    if (VarType == varVariant || VarType == v.FType) return v;
    if (v.FType == varNull || v.IsArray()) v.CastError(VarType);
    switch (VarType) {
    case varSmallint:
        // ToInt64 checks the range first, so the narrowing cast loses nothing. The cast also
        // selects the Variant constructor and thereby the resulting type code.
        return Variant(static_cast<int16_t>(v.ToInt64(INT16_MIN, INT16_MAX, VarType)));
    case varInteger:
        return Variant(v.AsInteger());
    case varShortInt:
        return Variant(static_cast<int8_t>(v.ToInt64(INT8_MIN, INT8_MAX, VarType)));
    case varByte:
        return Variant(static_cast<uint8_t>(v.ToInt64(0, UINT8_MAX, VarType)));
    case varWord:
        return Variant(static_cast<uint16_t>(v.ToInt64(0, UINT16_MAX, VarType)));
    case varLongWord:
        return Variant(static_cast<uint32_t>(v.ToInt64(0, UINT32_MAX, VarType)));
    case varInt64:
        return Variant(v.AsInt64());
    case varUInt64:
        return Variant(v.AsUInt64());
    case varSingle: {
        const double d = v.AsDouble();
        // Converting a finite double beyond the float range is undefined in C++, so 1e39 is
        // refused beforehand. Infinities and NaN have float forms and pass.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) v.RangeError(VarType);
        return Variant(static_cast<float>(d));
    }
    case varDouble:
        return Variant(v.AsDouble());
    case varCurrency:
        return Variant(v.AsCurrency());
    case varDate:
        // TDateTime is only an alias of double, so the plain constructor could not tell a date
        // from a number. FromAnsiString below serves the same purpose for varString, whose payload
        // is an ordinary String.
        return Variant::FromDateTime(v.AsDateTime());
    case varBoolean:
        return Variant(v.AsBoolean());
    case varOleStr:
        return Variant(v.AsWideString());
    case varString:
        return Variant::FromAnsiString(v.AsString());
    case varUString:
        return Variant(v.AsString());
    case varFMTBcd:
        return Variant(v.AsBcd());
    case varSQLTimeStamp:
        return Variant(v.AsSQLTimeStamp());
    case varSQLTimeStampOffset:
        return Variant(v.AsSQLTimeStampOffset());
    default:
        throw EVariantBadVarTypeError(SVarBadType);
    }
}

Variant VarFMTBcdCreate(const TBcd& Bcd) {
    return Variant(Bcd);
}
TBcd VarToBcd(const Variant& V) {
    return V.AsBcd();
}
Variant VarSQLTimeStampCreate(const TSQLTimeStamp& Value) {
    return Variant(Value);
}
Variant VarSQLTimeStampCreate(TDateTime Value) {
    return Variant(DateTimeToSQLTimeStamp(Value));
}
TSQLTimeStamp VarToSQLTimeStamp(const Variant& V) {
    return V.AsSQLTimeStamp();
}
Variant VarSQLTimeStampOffsetCreate(const TSQLTimeStampOffset& Value) {
    return Variant(Value);
}
TSQLTimeStampOffset VarToSQLTimeStampOffset(const Variant& V) {
    return V.AsSQLTimeStampOffset();
}

// ---- Comparison ----

namespace {

// Needs only operator<. Two values that are not ordered, such as NaN and a number, would come out
// equal, so the floating-point comparison below sorts out NaN beforehand.
template <typename T> TVariantRelationship Relate(const T& A, const T& B) {
    if (A < B) return vrLessThan;
    if (B < A) return vrGreaterThan;
    return vrEqual;
}

TVariantRelationship FromSign(int32_t C) {
    return C < 0 ? vrLessThan : (C > 0 ? vrGreaterThan : vrEqual);
}

} // namespace

// Tries the common kinds from the most specific to the most general, ending with double.
// vrNotEqual means that no order exists: it is the answer for arrays, even one compared with
// itself, for Null against anything else, for NaN and for values that do not convert.
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B) {
    if ((A.VarType() | B.VarType()) & varByRef) return VarCompareValue(A.Deref(), B.Deref());
    const Variant &a = A, &b = B;
    const TVarType ta = a.VarType(), tb = b.VarType();
    if (a.IsArray() || b.IsArray()) return vrNotEqual;
    if (ta == varNull || tb == varNull) return ta == tb ? vrEqual : vrNotEqual;
    if (ta == varEmpty && tb == varEmpty) return vrEqual;
    try {
        // Text order applies only when both sides are text, with Empty standing for the empty
        // string. Thus "10" is less than "9", but "10" against the integer 9 is compared as
        // numbers further down and is greater.
        if ((IsStringType(ta) || ta == varEmpty) && (IsStringType(tb) || tb == varEmpty))
            return FromSign(CompareStr(a.AsString(), b.AsString()));
        // Placed before the date and floating-point comparisons so that a BCD value is compared
        // with all its digits.
        if (ta == varFMTBcd || tb == varFMTBcd) return FromSign(BcdCompare(a.AsBcd(), b.AsBcd()));
        const auto isStamp = [](TVarType t) {
            return t == varSQLTimeStamp || t == varSQLTimeStampOffset || t == varDate;
        };
        if (isStamp(ta) || isStamp(tb)) return Relate(a.AsDateTime(), b.AsDateTime());
        if (ta == varCurrency && tb == varCurrency) return Relate(a.AsCurrency(), b.AsCurrency());
        const auto ordinal = [](TVarType t) {
            return IsIntegerType(t) || t == varBoolean || t == varEmpty;
        };
        // Integers are compared as integers because a double cannot tell 9007199254740993 from
        // 9007199254740992.
        if (ordinal(ta) && ordinal(tb)) {
            if (ta == varUInt64 || tb == varUInt64) {
                // No 64-bit type holds both ranges. Cast to one of them, 18446744073709551615 and
                // -1 would have the same bits and compare equal; 128 bits keep them apart.
                __extension__ typedef __int128 Int128;
                const auto wide = [](const Variant& v) -> Int128 {
                    return v.VarType() == varUInt64 ? static_cast<Int128>(v.AsUInt64())
                                                    : static_cast<Int128>(v.AsInt64());
                };
                return Relate(wide(a), wide(b));
            }
            return Relate(a.AsInt64(), b.AsInt64());
        }
        const double x = a.AsDouble(), y = b.AsDouble();
        if (std::isnan(x) || std::isnan(y)) return vrNotEqual;
        return Relate(x, y);
    } catch (const Exception&) {
        // Values that do not convert to a common kind are simply not equal.
        return vrNotEqual;
    }
}

bool VarSameValue(const Variant& A, const Variant& B) {
    return VarCompareValue(A, B) == vrEqual;
}

bool operator==(const Variant& A, const Variant& B) {
    return VarSameValue(A, B);
}

// ---- Arrays ----

TVarArray& VarArrayData(const Variant& A) {
    if (A.FType == (varByRef | varVariant))
        return VarArrayData(*std::get<Variant*>(std::get<TVarRef>(A.FData)));
    if (!A.IsArray()) throw EVariantNotAnArrayError(SVarNotArray);
    return *std::get<TArrayPtr>(A.FData);
}

// Follows Variant references to the end, then removes the reference flag. The array flag stays,
// which IsArray and the type tests depend on.
TVarType VarTypeOfTarget(const Variant& V) {
    if (V.FType == (varByRef | varVariant))
        return VarTypeOfTarget(*std::get<Variant*>(std::get<TVarRef>(V.FData)));
    return static_cast<TVarType>(V.FType & ~varByRef);
}

// Bounds holds a low and a high bound for each dimension: {1, 3, 0, 1} means counts 3 and 2, hence
// 6 items. A high bound one below the low bound gives an empty dimension; anything lower is
// refused.
Variant VarArrayCreate(std::span<const int32_t> Bounds, TVarType VarType) {
    if (Bounds.empty() || Bounds.size() % 2 != 0 || !IsValidElementType(VarType))
        throw EVariantArrayCreateError(SVarArrayCreate);
    TArrayPtr array(new TVarArray);
    array->ElementType = VarType;
    size_t total = 1;
    for (size_t i = 0; i < Bounds.size(); i += 2) {
        const int64_t count = static_cast<int64_t>(Bounds[i + 1]) - Bounds[i] + 1;
        if (count < 0 || count > INT32_MAX) throw EVariantArrayCreateError(SVarArrayCreate);
        array->Bounds.push_back({static_cast<int32_t>(count), Bounds[i]});
        total *= static_cast<size_t>(count);
        // Tested inside the loop, so the next multiplication starts from at most 2^28. Times a
        // count below 2^31 this stays below 2^59 and cannot overflow a 64-bit size_t.
        if (total > (size_t(1) << 28)) throw EVariantArrayCreateError(SVarArrayCreate);
    }
    // Elements start as Empty converted to the element type: 0, False or empty text. An array of
    // variants starts with Empty elements.
    const Variant zero = VarType == varVariant ? Variant() : VarAsType(Variant(), VarType);
    array->Items.assign(total, zero);
    return Variant(static_cast<TVarType>(varArray | VarType), std::move(array));
}

Variant VarArrayCreate(std::initializer_list<int32_t> Bounds, TVarType VarType) {
    return VarArrayCreate(std::span<const int32_t>(Bounds.begin(), Bounds.size()), VarType);
}

Variant VarFromBytes(std::span<const uint8_t> Bytes) {
    // No bytes give the bounds 0..-1, which VarArrayCreate accepts as an array without elements.
    Variant r = VarArrayCreate({0, static_cast<int32_t>(Bytes.size()) - 1}, varByte);
    auto& items = VarArrayData(r).Items;
    for (size_t i = 0; i < Bytes.size(); ++i)
        items[i] = Variant(Bytes[i]);
    return r;
}

// Accepts only a one-dimensional Byte array, directly or by reference. Bytes are taken by
// position, so the low bound has no influence on the result.
TBytes VarToBytes(const Variant& A) {
    const TVarArray* array = A.IsArray() ? &VarArrayData(A) : nullptr;
    if (array == nullptr || array->ElementType != varByte || array->Bounds.size() != 1)
        throw EVariantTypeCastError(Format(
            SVarTypeCouldNotConvert, {VarTypeAsText(A.VarType()),
                                      VarTypeAsText(static_cast<TVarType>(varArray | varByte))}));
    TBytes bytes(array->Items.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(array->Items[i].AsInteger());
    return bytes;
}

Variant VarArrayOf(std::initializer_list<Variant> Values) {
    Variant r = VarArrayCreate({0, static_cast<int32_t>(Values.size()) - 1}, varVariant);
    auto& items = VarArrayData(r).Items;
    // Values are stored as they are, so a by-reference value stays a reference, whereas
    // VarArrayPut stores what it refers to.
    std::copy(Values.begin(), Values.end(), items.begin());
    return r;
}

int32_t VarArrayDimCount(const Variant& A) {
    return static_cast<int32_t>(VarArrayData(A).Bounds.size());
}

namespace {
// Dimensions count from 1. The result points into the array of A and must not be kept beyond it.
const TVarArrayBound& Bound(const Variant& A, int32_t Dim) {
    const auto& bounds = VarArrayData(A).Bounds;
    if (Dim < 1 || Dim > static_cast<int32_t>(bounds.size()))
        throw EVariantBadIndexError(SVarArrayBounds);
    return bounds[Dim - 1];
}
} // namespace

int32_t VarArrayLowBound(const Variant& A, int32_t Dim) {
    return Bound(A, Dim).LowBound;
}

int32_t VarArrayHighBound(const Variant& A, int32_t Dim) {
    const auto& b = Bound(A, Dim);
    // For an empty dimension this is one below the low bound, so a loop from low to high does not
    // run.
    return b.LowBound + b.ElementCount - 1;
}

// Returns a copy of the element; an element that is itself an array is cloned.
Variant VarArrayGet(const Variant& A, std::span<const int32_t> Indices) {
    const TVarArray& array = VarArrayData(A);
    return array.Items[array.Offset(Indices)];
}

Variant VarArrayGet(const Variant& A, std::initializer_list<int32_t> Indices) {
    return VarArrayGet(A, std::span<const int32_t>(Indices.begin(), Indices.size()));
}

void VarArrayPut(Variant& A, const Variant& Value, std::span<const int32_t> Indices) {
    TVarArray& array = VarArrayData(A);
    // The indices are checked before the value is converted, so a bad index is reported first.
    // When A is a reference to a variant, the element of that variant's array is changed.
    const size_t offset = array.Offset(Indices);
    // Convert first: a failed conversion leaves the element as it was.
    array.Items[offset] =
        array.ElementType == varVariant ? Value.Deref() : VarAsType(Value, array.ElementType);
}

void VarArrayPut(Variant& A, const Variant& Value, std::initializer_list<int32_t> Indices) {
    VarArrayPut(A, Value, std::span<const int32_t>(Indices.begin(), Indices.size()));
}

// Changes the high bound of the last dimension and keeps its low bound. Elements inside both sizes
// survive, dropped ones are lost, and new ones get the element type's initial value.
void VarArrayRedim(Variant& A, int32_t HighBound) {
    TVarArray& array = VarArrayData(A);
    const int64_t count = static_cast<int64_t>(HighBound) - array.Bounds.back().LowBound + 1;
    if (count < 0 || count > INT32_MAX) throw EVariantArrayCreateError(SVarArrayCreate);
    TVarArray resized;
    resized.ElementType = array.ElementType;
    resized.Bounds = array.Bounds;
    resized.Bounds.back().ElementCount = static_cast<int32_t>(count);
    // Rows of the last dimension are contiguous: copy the common part of each row.
    const auto oldRow = static_cast<size_t>(array.Bounds.back().ElementCount);
    // Row starts move with the row length. Going from 2 x 3 to 2 x 4, element (1, 2) moves from 1
    // * 3 + 2 = 5 to 1 * 4 + 2 = 6.
    const auto newRow = static_cast<size_t>(count);
    size_t rowCount = 1;
    for (size_t d = 0; d + 1 < array.Bounds.size(); ++d)
        rowCount *= static_cast<size_t>(array.Bounds[d].ElementCount);
    const Variant zero =
        array.ElementType == varVariant ? Variant() : VarAsType(Variant(), array.ElementType);
    // The new storage is filled before any element is moved out of the old one, so a failed
    // allocation leaves A unchanged.
    resized.Items.assign(rowCount * newRow, zero);
    const size_t common = std::min(oldRow, newRow);
    for (size_t r = 0; r < rowCount; ++r)
        for (size_t i = 0; i < common; ++i)
            resized.Items[r * newRow + i] = std::move(array.Items[r * oldRow + i]);
    // Replaces the contents of the array that A already owns. The element type is the same, so the
    // type code of A remains right.
    array = std::move(resized);
}

} // namespace zemfa
