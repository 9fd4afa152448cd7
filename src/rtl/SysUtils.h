// Exception family, format settings, number text and Format of the class-library stand-in.
#pragma once

#include "rtl/Currency.h"
#include "rtl/System.h"

#include <array>
#include <concepts>
#include <exception>
#include <initializer_list>
#include <string_view>
#include <type_traits>

namespace zemfa {

class Exception : public std::exception {
public:
    explicit Exception(String Message = String()) : FMessage(std::move(Message)) { JoinLines(); }
    ~Exception() override = default;

    // The lines of a server error are joined by a bare carriage return, as the class
    // library shows them.
    const String& Message() const { return FMessage; }
    void SetMessage(const String& Value) {
        FMessage = Value;
        JoinLines();
    }
    // The message with its lines joined by line feeds, so that a terminal shows each line.
    const char* what() const noexcept override {
        return FWhat.empty() ? FMessage.c_str() : FWhat.c_str();
    }
    // The class name as the class library reports it; CloneException matches on it.
    virtual const char* ClassName() const { return "Exception"; }

private:
    void JoinLines();

    String FMessage;
    // Empty while the message has no bare carriage return.
    String FWhat;
};

#define ZEMFA_EXCEPTION_CLASS(Name, Base)                                                          \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* ClassName() const override { return #Name; }                                   \
    }

// Silent exception: aborts an operation without an error message to show.
ZEMFA_EXCEPTION_CLASS(EAbort, Exception);
ZEMFA_EXCEPTION_CLASS(EConvertError, Exception);
ZEMFA_EXCEPTION_CLASS(EAssertionFailed, Exception);
ZEMFA_EXCEPTION_CLASS(EListError, Exception);
ZEMFA_EXCEPTION_CLASS(EOutOfMemory, Exception);
ZEMFA_EXCEPTION_CLASS(EDatabaseError, Exception);
ZEMFA_EXCEPTION_CLASS(EInvalidOperation, Exception);
ZEMFA_EXCEPTION_CLASS(EArgumentException, Exception);
ZEMFA_EXCEPTION_CLASS(EArgumentOutOfRangeException, EArgumentException);
ZEMFA_EXCEPTION_CLASS(ENotSupportedException, Exception);
ZEMFA_EXCEPTION_CLASS(EEncodingError, Exception);
ZEMFA_EXCEPTION_CLASS(EMathError, Exception);
ZEMFA_EXCEPTION_CLASS(EInvalidOp, EMathError);
ZEMFA_EXCEPTION_CLASS(EOverflow, EMathError);
ZEMFA_EXCEPTION_CLASS(EZeroDivide, EMathError);
// Variant conversion failures; a kind of EConvertError so callers catch both alike.
ZEMFA_EXCEPTION_CLASS(EVariantError, EConvertError);
ZEMFA_EXCEPTION_CLASS(EVariantTypeCastError, EVariantError);

// Error reported by the server or the client library.
class EJexError : public EDatabaseError {
public:
    EJexError(int32_t ErrorCode, int32_t ErrorNumber, const String& Message,
              const String& SQLErrorMsg)
        : EDatabaseError(Message), FErrorCode(ErrorCode), FErrorNumber(ErrorNumber),
          FSQLErrorMsg(SQLErrorMsg) {}
    const char* ClassName() const override { return "EJexError"; }

    // SQL code of the status vector (isc_sqlcode).
    int32_t ErrorCode() const { return FErrorCode; }
    // First error code of the status vector.
    int32_t ErrorNumber() const { return FErrorNumber; }
    const String& SQLErrorMsg() const { return FSQLErrorMsg; }

private:
    int32_t FErrorCode;
    int32_t FErrorNumber;
    String FSQLErrorMsg;
};

// Messages of the class library, worded as it words them.
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* SInvalidBoolean = "'%s' is not a valid boolean value";
inline constexpr const char* SInvalidFormat = "Format '%s' invalid or incompatible with argument";
inline constexpr const char* SArgumentMissing = "No argument for format '%s'";
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* SOverflow = "Floating point overflow";
inline constexpr const char* SInvalidOp = "Invalid floating point operation";
inline constexpr const char* SZeroDivide = "Floating point division by zero";

// Separators and names used when numbers and dates become text. The global default
// (FormatSettings()) is locale-free: '.' for decimals, ',' for thousands, English names.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    String CurrencyString = "\xC2\xA4"; // the generic currency sign
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    uint8_t CurrencyFormat = 0;
    // 0 to 15, the class library's table; 0 is "($1)", 1 is "-$1"
    uint8_t NegCurrFormat = 0;
    uint8_t CurrencyDecimals = 2;
    String ShortDateFormat = "MM/dd/yyyy";
    String LongDateFormat = "dddd, dd MMMMM yyyy";
    String ShortTimeFormat = "hh:nn";
    String LongTimeFormat = "hh:nn:ss";
    String TimeAMString = "AM";
    String TimePMString = "PM";
    std::array<String, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<String, 12> LongMonthNames{"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    std::array<String, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<String, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
    uint16_t TwoDigitYearCenturyWindow = 50;

    static TFormatSettings Invariant() { return TFormatSettings(); }
};

// The process-wide settings that the one-argument forms use; tests may change them
// (and restore them). Not synchronised, as in the class library.
TFormatSettings& FormatSettings();

// ---- Text comparison (byte-wise on UTF-8; case folding only for ASCII letters) ----

// Negative, zero or positive; ASCII letters compare as upper case.
int32_t CompareText(std::string_view S1, std::string_view S2);
bool SameText(std::string_view S1, std::string_view S2);
// Case-sensitive, byte-wise.
int32_t CompareStr(std::string_view S1, std::string_view S2);
bool SameStr(std::string_view S1, std::string_view S2);
String UpperCase(std::string_view S);
String LowerCase(std::string_view S);
// Cut blanks and control characters (bytes up to ' ') at the ends.
String Trim(std::string_view S);
String TrimLeft(std::string_view S);
String TrimRight(std::string_view S);
// S between single quotes, each single quote inside doubled (an SQL string literal).
String QuotedStr(std::string_view S);

// ---- Integers ----

String IntToStr(int64_t Value);
String UIntToStr(uint64_t Value);
// Upper-case hex with at least Digits digits; negative values as two's complement of
// the argument's width (IntToHex(-1, 4) of a 32-bit value is "FFFFFFFF").
String IntToHex(int32_t Value, int32_t Digits);
String IntToHex(uint32_t Value, int32_t Digits);
String IntToHex(int64_t Value, int32_t Digits);
String IntToHex(uint64_t Value, int32_t Digits);
// Leading blanks, a sign, decimal digits or hex after '$' / "0x"; raises EConvertError
// "'%s' is not a valid integer value" on bad text or a value out of range.
int32_t StrToInt(const String& S);
int64_t StrToInt64(const String& S);
int32_t StrToIntDef(const String& S, int32_t Default);
int64_t StrToInt64Def(const String& S, int64_t Default);
bool TryStrToInt(const String& S, int32_t& Value);
bool TryStrToInt64(const String& S, int64_t& Value);

// ---- Booleans ----

// "-1"/"0", or "True"/"False" when UseBoolStrs.
String BoolToStr(bool B, bool UseBoolStrs = false);
// "True"/"False" in any case, or a number (non-zero is true); else EConvertError.
bool StrToBool(const String& S);
bool TryStrToBool(const String& S, bool& Value);

// ---- Floating point ----

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The class library's FloatToStrF: Precision significant digits (max 17 meaningful),
// Digits = exponent digits (ffGeneral, ffExponent) or decimals (the others). Decimal
// rounding of halves goes away from zero; infinities and NaN are "INF", "-INF", "NAN".
String FloatToStrF(double Value, TFloatFormat Format, int32_t Precision, int32_t Digits);
String FloatToStrF(double Value, TFloatFormat Format, int32_t Precision, int32_t Digits,
                   const TFormatSettings& Settings);
// Shortest general form with 15 digits: "1.5", "1E20", "1E-10".
String FloatToStr(double Value);
String FloatToStr(double Value, const TFormatSettings& Settings);
// Blanks, a sign, digits with the settings' decimal separator, an exponent; no
// thousand separators, no INF/NAN. Raises EConvertError "'%s' is not a valid floating
// point value".
double StrToFloat(const String& S);
double StrToFloat(const String& S, const TFormatSettings& Settings);
double StrToFloatDef(const String& S, double Default);
bool TryStrToFloat(const String& S, double& Value);
bool TryStrToFloat(const String& S, double& Value, const TFormatSettings& Settings);

// ---- Format ----

// One argument of Format, the "array of const" element. It refers to the caller's
// string without copying: build it only for the Format call it is part of.
class TVarRec {
public:
    enum TKind {
        vtInteger,
        vtInt64,
        vtUInt64,
        vtExtended,
        vtCurrency,
        vtString,
        vtChar,
        vtPointer
    };

    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) TVarRec(T Value) {
        if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) {
            FKind = vtInteger;
            FInt = Value;
        } else if constexpr (std::is_unsigned_v<T> && sizeof(T) <= 2) {
            FKind = vtInteger;
            FInt = Value;
        } else if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) {
            FKind = vtUInt64;
            FUInt = Value;
        } else {
            FKind = vtInt64;
            FInt = static_cast<int64_t>(Value);
        }
    }
    // Booleans are not a Format argument in the class library; catch them at compile time.
    TVarRec(bool) = delete;
    TVarRec(double Value) : FKind(vtExtended), FFloat(Value) {}
    TVarRec(float Value) : FKind(vtExtended), FFloat(Value) {}
    TVarRec(Currency Value) : FKind(vtCurrency), FInt(Value.Raw) {}
    TVarRec(char Value) : FKind(vtChar), FInt(static_cast<unsigned char>(Value)) {}
    TVarRec(const char* Value) : FKind(vtString), FText(Value ? Value : "") {}
    TVarRec(const String& Value) : FKind(vtString), FText(Value) {}
    TVarRec(std::string_view Value) : FKind(vtString), FText(Value) {}
    TVarRec(const void* Value) : FKind(vtPointer), FPointer(Value) {}

    TKind Kind() const { return FKind; }
    int64_t AsInt64() const { return FInt; }
    uint64_t AsUInt64() const { return FUInt; }
    double AsExtended() const { return FFloat; }
    // vtString only; a vtChar holds its byte in AsInt64.
    std::string_view AsText() const { return FText; }
    const void* AsPointer() const { return FPointer; }

private:
    TKind FKind;
    union {
        int64_t FInt = 0;
        uint64_t FUInt;
        double FFloat;
        const void* FPointer;
    };
    std::string_view FText;
};

// The class library's Format: "%" [index ":"] ["-"] [width] ["." prec] type, with
// type d u x e f g n m p s (either case) and "*" for index, width or precision taken
// from the arguments. Raises EConvertError on a bad format or an argument of the
// wrong kind ("Format '%s' invalid or incompatible with argument").
String Format(std::string_view Fmt, std::initializer_list<TVarRec> Args);
String Format(std::string_view Fmt, std::initializer_list<TVarRec> Args,
              const TFormatSettings& Settings);

} // namespace zemfa
