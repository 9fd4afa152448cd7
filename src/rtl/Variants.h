// Variant of the class library: a tagged value carrying the class library's VarType
// codes, with its conversions (Variants, Data.FmtBcd and Data.SqlTimSt variant types).
#pragma once

#include "rtl/Currency.h"
#include "rtl/FmtBcd.h"
#include "rtl/SqlTimSt.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <variant>

namespace zemfa {

using TVarType = uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varUString = 0x0102;
// Custom kinds. The class library registers them at run time; the codes are fixed here.
inline constexpr TVarType varFMTBcd = 0x0110;
inline constexpr TVarType varSQLTimeStamp = 0x0111;
inline constexpr TVarType varSQLTimeStampOffset = 0x0112;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

// The class library reads the custom kinds through functions.
inline constexpr TVarType VarFMTBcd() {
    return varFMTBcd;
}
inline constexpr TVarType VarSQLTimeStamp() {
    return varSQLTimeStamp;
}
inline constexpr TVarType VarSQLTimeStampOffset() {
    return varSQLTimeStampOffset;
}

ZEMFA_EXCEPTION_CLASS(EVariantOverflowError, EVariantError);
ZEMFA_EXCEPTION_CLASS(EVariantBadIndexError, EVariantError);
ZEMFA_EXCEPTION_CLASS(EVariantNotAnArrayError, EVariantError);
ZEMFA_EXCEPTION_CLASS(EVariantArrayCreateError, EVariantError);
ZEMFA_EXCEPTION_CLASS(EVariantBadVarTypeError, EVariantError);
ZEMFA_EXCEPTION_CLASS(EVariantInvalidOpError, EVariantError);

inline constexpr const char* SVarTypeCouldNotConvert =
    "Could not convert variant of type (%s) into type (%s)";
inline constexpr const char* SVarTypeRangeCheck2 =
    "Range check error converting variant of type (%s) into type (%s)";
inline constexpr const char* SVarArrayBounds = "Variant or safe array index out of bounds";
inline constexpr const char* SVarNotArray = "Variant is not an array";
inline constexpr const char* SVarArrayCreate = "Error creating variant or safe array";
inline constexpr const char* SVarBadType = "Invalid variant type";

// One dimension of a variant array, in the class library's field order.
struct TVarArrayBound {
    int32_t ElementCount = 0;
    int32_t LowBound = 0;
};

class Variant;
struct TVarArray;
// Deletes an array payload; defined where TVarArray is complete.
struct TVarArrayDeleter {
    void operator()(TVarArray* Array) const;
};

// By-reference targets (varByRef): the variant points at a value it does not own. An
// object target (type varByRef alone) has no value to read; whoever keeps it must take
// a reference of its own or a copy, since the variant does not keep the object alive.
using TVarRef = std::variant<int16_t*, int32_t*, int64_t*, double*, bool*, Currency*, String*,
                             WideString*, Variant*, TObject*>;

class Variant {
public:
    Variant() = default;
    Variant(const Variant& Other);
    // Inline: every value read from a record passes through them.
    Variant(Variant&& Other) noexcept = default;
    // Inline for a number over a number of the same kind: parameters set once per row.
    Variant& operator=(const Variant& Other) {
        if (FData.index() != Other.FData.index()) return Assign(Other);
        if (int64_t* Integer = std::get_if<int64_t>(&FData))
            *Integer = *std::get_if<int64_t>(&Other.FData);
        else if (double* Number = std::get_if<double>(&FData))
            *Number = *std::get_if<double>(&Other.FData);
        else
            return Assign(Other);
        FType = Other.FType;
        return *this;
    }
    // Inline for a number or a text taken by an empty variant or one of the same kind,
    // without visiting the alternatives: each value read from a record, row after row.
    Variant& operator=(Variant&& Other) noexcept {
        if (this == &Other) return *this;
        const bool Fresh = std::holds_alternative<std::monostate>(FData);
        if (!Fresh && FData.index() != Other.FData.index())
            FData = std::move(Other.FData);
        else if (const int64_t* Integer = std::get_if<int64_t>(&Other.FData))
            Put<int64_t>(*Integer, Fresh);
        else if (const double* Number = std::get_if<double>(&Other.FData))
            Put<double>(*Number, Fresh);
        else if (String* Text = std::get_if<String>(&Other.FData))
            Put<String>(std::move(*Text), Fresh);
        else
            FData = std::move(Other.FData);
        FType = Other.FType;
        return *this;
    }
    ~Variant() = default;

    // Integers take the VarType of their C++ width: int8 varShortInt, uint8 varByte,
    // int16 varSmallint, uint16 varWord, int32 varInteger, uint32 varLongWord,
    // int64 varInt64, uint64 varUInt64.
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Variant(T Value) {
        if constexpr (std::is_signed_v<T>) {
            FType = sizeof(T) == 1   ? varShortInt
                    : sizeof(T) == 2 ? varSmallint
                    : sizeof(T) == 4 ? varInteger
                                     : varInt64;
            FData = static_cast<int64_t>(Value);
        } else if constexpr (sizeof(T) == 8) {
            FType = varUInt64;
            FData = static_cast<uint64_t>(Value);
        } else {
            FType = sizeof(T) == 1 ? varByte : sizeof(T) == 2 ? varWord : varLongWord;
            FData = static_cast<int64_t>(Value);
        }
    }
    Variant(bool Value) : FType(varBoolean), FData(Value) {}
    Variant(float Value) : FType(varSingle), FData(static_cast<double>(Value)) {}
    Variant(double Value) : FType(varDouble), FData(Value) {}
    Variant(Currency Value) : FType(varCurrency), FData(Value.Raw) {}
    // Text is a varUString (the class library's string); a char is a one-letter text.
    Variant(const char* Value) : FType(varUString), FData(String(Value ? Value : "")) {}
    Variant(char Value) : FType(varUString), FData(String(1, Value)) {}
    Variant(const String& Value) : FType(varUString), FData(Value) {}
    Variant(String&& Value) : FType(varUString), FData(std::move(Value)) {}
    Variant(std::string_view Value) : FType(varUString), FData(std::in_place_type<String>, Value) {}
    Variant(const WideString& Value) : FType(varOleStr), FData(Value) {}
    Variant(const TSQLTimeStamp& Value) : FType(varSQLTimeStamp), FData(Value) {}
    Variant(const TSQLTimeStampOffset& Value) : FType(varSQLTimeStampOffset), FData(Value) {}
    Variant(const TBcd& Value) : FType(varFMTBcd), FData(Value) {}
    // Pointers are not values; this keeps them from turning into booleans.
    Variant(const void*) = delete;

    // Inline: a parameter may take one per row.
    static Variant FromDateTime(TDateTime Value) { return Variant(varDate, Value); }
    // An 8-bit string (varString); the text is kept as it is.
    static Variant FromAnsiString(const String& Value);
    // A by-reference variant; the target must outlive it.
    static Variant ByRef(TVarRef Target);

    // The VarType code, with varArray / varByRef flags.
    TVarType VarType() const { return FType; }
    bool IsNull() const {
        return (FType & varByRef) == 0 ? FType == varNull : VarTypeOfTarget(*this) == varNull;
    }
    bool IsEmpty() const;
    bool IsArray() const;
    // A by-reference variant's target as a plain variant; other variants as they are.
    // An object target raises EVariantTypeCastError.
    Variant Deref() const;
    // The object a by-reference object variant points at; null for any other variant.
    TObject* RefObject() const {
        const TVarRef* Ref = FType == varByRef ? std::get_if<TVarRef>(&FData) : nullptr;
        TObject* const* Object = Ref != nullptr ? std::get_if<TObject*>(Ref) : nullptr;
        return Object != nullptr ? *Object : nullptr;
    }

    // Conversions with the class library's rules: Empty is 0, "" or false; Null and
    // values that do not convert raise EVariantTypeCastError "Could not convert variant
    // of type (%s) into type (%s)"; values out of the target's range raise
    // EVariantOverflowError. Floats become integers rounding halves to even; booleans
    // are -1 and 0 as numbers; text is read with the process format settings.
    int32_t AsInteger() const {
        const int64_t* Value = std::get_if<int64_t>(&FData);
        if (FType == varInteger && Value != nullptr) return static_cast<int32_t>(*Value);
        return static_cast<int32_t>(ToInt64(INT32_MIN, INT32_MAX, varInteger));
    }
    int64_t AsInt64() const {
        const int64_t* Value = std::get_if<int64_t>(&FData);
        if (FType == varInt64 && Value != nullptr) return *Value;
        return ToInt64(INT64_MIN, INT64_MAX, varInt64);
    }
    uint64_t AsUInt64() const;
    double AsDouble() const {
        const double* Value = std::get_if<double>(&FData);
        if ((FType == varDouble || FType == varDate) && Value != nullptr) return *Value;
        return AsDoubleOther();
    }
    Currency AsCurrency() const {
        const int64_t* Raw = std::get_if<int64_t>(&FData);
        if (FType == varCurrency && Raw != nullptr) return Currency::FromRaw(*Raw);
        return AsCurrencyOther();
    }
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    // Booleans are "True" / "False".
    String AsString() const {
        if (const String* Text = StringPtr()) return *Text;
        return AsStringOther();
    }
    // The text a varString or varUString value holds, without a copy; null for any
    // other kind.
    const String* StringPtr() const {
        return FType == varString || FType == varUString ? std::get_if<String>(&FData) : nullptr;
    }
    // The number a value of an integer kind up to 64 bits holds (varSmallint,
    // varInteger, varShortInt, varByte, varWord, varLongWord, varInt64), without a
    // conversion; null for any other kind.
    const int64_t* IntegerPtr() const {
        switch (FType) {
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
            return std::get_if<int64_t>(&FData);
        default:
            return nullptr;
        }
    }
    // The number of a varSingle, varDouble or varDate value; null for any other kind.
    const double* DoublePtr() const {
        return FType == varSingle || FType == varDouble || FType == varDate
                   ? std::get_if<double>(&FData)
                   : nullptr;
    }
    WideString AsWideString() const;
    TBcd AsBcd() const;
    TSQLTimeStamp AsSQLTimeStamp() const;
    TSQLTimeStampOffset AsSQLTimeStampOffset() const;

    // 1-dimensional arrays: the element at Index.
    Variant operator[](int32_t Index) const;

private:
    friend struct TVarArray;
    friend Variant VarAsType(const Variant& V, TVarType VarType);
    friend Variant VarArrayCreate(std::span<const int32_t> Bounds, TVarType VarType);
    friend TVarArray& VarArrayData(const Variant& A);
    friend TVarType VarTypeOfTarget(const Variant& V);

    using TData = std::variant<std::monostate, int64_t, uint64_t, double, bool, String, WideString,
                               TSQLTimeStamp, TSQLTimeStampOffset, TBcd,
                               std::unique_ptr<TVarArray, TVarArrayDeleter>, TVarRef>;

    TVarType FType = varEmpty;
    TData FData;

    Variant(TVarType Type, TData Data) : FType(Type), FData(std::move(Data)) {}
    // An empty variant holds nothing to destroy: the value is built over it.
    template <class T, class V> void Put(V&& Value, bool Fresh) {
        if (Fresh)
            std::construct_at(&FData, std::in_place_type<T>, std::forward<V>(Value));
        else
            *std::get_if<T>(&FData) = std::forward<V>(Value);
    }
    Variant& Assign(const Variant& Other);
    [[noreturn]] void CastError(TVarType Target) const;
    [[noreturn]] void RangeError(TVarType Target) const;
    int64_t ToInt64(int64_t Min, int64_t Max, TVarType Target) const;
    double AsDoubleOther() const;
    String AsStringOther() const;
    Currency AsCurrencyOther() const;
};

// The class library's Null and Unassigned (Empty) values.
Variant Null();
Variant Unassigned();

TVarType VarType(const Variant& V);
bool VarIsNull(const Variant& V);
bool VarIsEmpty(const Variant& V);
bool VarIsClear(const Variant& V);
bool VarIsArray(const Variant& V);
bool VarIsType(const Variant& V, TVarType VarType);
bool VarIsStr(const Variant& V);
// Integer kinds, and booleans (which the class library counts as ordinal).
bool VarIsOrdinal(const Variant& V);
bool VarIsFloat(const Variant& V);
bool VarIsNumeric(const Variant& V);
bool VarIsFMTBcd(const Variant& V);
bool VarIsSQLTimeStamp(const Variant& V);
bool VarIsSQLTimeStampOffset(const Variant& V);
// "Integer", "UnicodeString", "Array Integer" ...
String VarTypeAsText(TVarType VarType);

// Null and Empty become "".
String VarToStr(const Variant& V);
String VarToStrDef(const Variant& V, const String& Default);
WideString VarToWideStr(const Variant& V);
TDateTime VarToDateTime(const Variant& V);
inline Variant VarFromDateTime(TDateTime Value) {
    return Variant::FromDateTime(Value);
}
// A new variant of the given VarType by the conversions above: Empty becomes the
// type's zero, Null raises unless varNull or varEmpty is asked for. An unknown type
// raises EVariantBadVarTypeError.
Variant VarAsType(const Variant& V, TVarType VarType);

Variant VarFMTBcdCreate(const TBcd& Bcd);
TBcd VarToBcd(const Variant& V);
Variant VarSQLTimeStampCreate(const TSQLTimeStamp& Value);
Variant VarSQLTimeStampCreate(TDateTime Value);
TSQLTimeStamp VarToSQLTimeStamp(const Variant& V);
Variant VarSQLTimeStampOffsetCreate(const TSQLTimeStampOffset& Value);
TSQLTimeStampOffset VarToSQLTimeStampOffset(const Variant& V);

// Comparison with the class library's loose rules: numbers (and text that reads as a
// number) by value, text with text case-sensitively, Null equal only to Null.
enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B);
bool VarSameValue(const Variant& A, const Variant& B);
bool operator==(const Variant& A, const Variant& B);

// ---- Arrays ----

// Bounds are low/high pairs, one pair per dimension ({0, 9} or {1, 3, 0, 4}); a high
// bound of low - 1 gives an empty dimension. Elements start as the element type's
// zero (Empty for varVariant). Raises EVariantArrayCreateError on bad bounds or type.
Variant VarArrayCreate(std::span<const int32_t> Bounds, TVarType VarType);
Variant VarArrayCreate(std::initializer_list<int32_t> Bounds, TVarType VarType);
// A 1-dimensional varVariant array 0 .. n-1 of the values.
Variant VarArrayOf(std::initializer_list<Variant> Values);
// Raise EVariantNotAnArrayError for a non-array; Dim is 1-based (EVariantBadIndexError).
int32_t VarArrayDimCount(const Variant& A);
int32_t VarArrayLowBound(const Variant& A, int32_t Dim);
int32_t VarArrayHighBound(const Variant& A, int32_t Dim);
// One index per dimension; EVariantBadIndexError outside the bounds. Put converts the
// value to the element type.
Variant VarArrayGet(const Variant& A, std::span<const int32_t> Indices);
Variant VarArrayGet(const Variant& A, std::initializer_list<int32_t> Indices);
void VarArrayPut(Variant& A, const Variant& Value, std::span<const int32_t> Indices);
void VarArrayPut(Variant& A, const Variant& Value, std::initializer_list<int32_t> Indices);
// New high bound of the last dimension; kept elements keep their values.
void VarArrayRedim(Variant& A, int32_t HighBound);

// A byte array 0 .. n-1, the value of binary blobs and OCTETS columns.
Variant VarFromBytes(std::span<const uint8_t> Bytes);
// The bytes of a 1-dimensional varByte array (EVariantTypeCastError for anything else).
TBytes VarToBytes(const Variant& A);

} // namespace zemfa
