// Parameters of a TGDSCommand: the two descriptor blocks, describing the statement's
// parameters, binding values into bind items and reading output values back.
#include "clientapi/GDSCommand.h"

#include "client/CharSetMap.h"
#include "client/GDSStrings.h"
#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexArrayParams.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexBlobParams.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexDateTime.h"
#include "clientapi/JexEncoding.h"
#include "clientapi/JexFB4Numbers.h"
#include "clientapi/JexGlobals.h"
#include "clientapi/JexTimeZoneParams.h"
#include "foundation/Marshal.h"
#include "framework/KyConsts.h"
#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"
#include "rtl/SQLCasts.h"
#include "rtl/ScaledNumber.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zemfa {

namespace {

constexpr uint32_t CodePageUtf8 = 65001;
// The most bytes a TEXT or VARYING entry can declare.
constexpr size_t MaxTextBytes = 32767;
// The most bytes a VARYING entry can declare.
constexpr int32_t MaxVaryingBytes = 32765;

// A server date, time or time stamp as a date-time.
TDateTime ReadServerValue(void (*Convert)(const void*, void*), const void* Src) {
    TDateTime Value = 0;
    Convert(Src, &Value);
    return Value;
}

// ---- Dates and times ----

// The value as a moment: SQL time stamps, or date-time numbers.
TDateTime ParamMoment(const Variant& Value) {
    if (VarIsSQLTimeStamp(Value)) return SQLTimeStampToDateTime(Value.AsSQLTimeStamp());
    return Value.AsDateTime();
}

// Writes a DATE, a TIME or (outside dialect 3, where dates and times travel as time
// stamps) a TIMESTAMP.
void WriteServerStamp(const TSQLStamp& Stamp, uint16_t DataType, bool Dialect3, void* Item) {
    if (Dialect3 && DataType == dtDate) return Marshal::WriteInt32(Item, Stamp.Date);
    if (Dialect3 && DataType == dtTime) return Marshal::WriteInt32(Item, Stamp.Time);
    Marshal::WriteInt32(Item, Stamp.Date);
    Marshal::WriteInt32(Item, 4, Stamp.Time);
}

void WriteMoment(TDateTime Moment, uint16_t DataType, bool Dialect3, void* Item) {
    if (Dialect3 && DataType == dtDate)
        DateTimeToJexDate(Moment, Item);
    else if (Dialect3 && DataType == dtTime)
        DateTimeToJexTime(Moment, Item);
    else
        DateTimeToJexTimeStamp(Moment, Item);
}

// ---- Text ----

bool IsBlobType(uint16_t T) {
    return IsBlobParamType(T);
}

// Byte length of the first Chars characters of UTF-8 text (all of it when shorter).
size_t Utf8PrefixBytes(std::string_view Text, int32_t Chars) {
    size_t P = 0;
    for (int32_t C = 0; C < Chars && P < Text.size(); ++C) {
        ++P;
        while (P < Text.size() && (static_cast<uint8_t>(Text[P]) & 0xC0) == 0x80)
            ++P;
    }
    return P;
}

// Characters of UTF-8 text: its bytes that are no trail bytes.
size_t Utf8Chars(std::string_view Text) {
    return static_cast<size_t>(std::count_if(
        Text.begin(), Text.end(), [](char C) { return (static_cast<uint8_t>(C) & 0xC0) != 0x80; }));
}

// Bytes of Text that go for a parameter described as text of SQLLen bytes in the character
// set of SQLSubType. Characters past its length are dropped when they are all blanks, as
// the server drops them from a longer text, and raise its truncation error otherwise: the
// engine checks neither for a value in the parameter's own type (it would store 'abc  '
// whole in a VARCHAR(4) of UTF8, a row isql then fails on), and a longer value converted
// to the column's set may lose its end unnoticed. OCTETS, and text in multi-byte sets
// other than Unicode, go as they are.
size_t FittedTextLength(std::string_view Text, uint16_t SQLLen, int16_t SQLSubType) {
    constexpr int32_t CharsetIdOctets = 1;
    const int32_t Charset = SQLSubType & 0xFF;
    if (Charset == CharsetIdOctets || Charset >= CharSetMapSize) return Text.size();
    const bool Utf8 = IsUnicodeCharsetID(Charset);
    const int32_t Width = CharSetMap[static_cast<size_t>(Charset)].CharSetWidth;
    if (Width < 1 || (!Utf8 && Width != 1)) return Text.size();
    const int32_t Chars = SQLLen / Width;
    // No more bytes than characters allowed: nothing to count.
    if (Text.size() <= static_cast<size_t>(Chars)) return Text.size();
    const size_t Kept =
        Utf8 ? Utf8PrefixBytes(Text, Chars) : std::min(Text.size(), static_cast<size_t>(Chars));
    if (Kept < Text.size() && Text.find_first_not_of(' ', Kept) != std::string_view::npos)
        RaiseSQLTruncation(static_cast<size_t>(Chars), Utf8 ? Utf8Chars(Text) : Text.size());
    return Kept;
}

// Cuts or pads UTF-8 text with blanks to exactly Chars characters. The server pads
// CHAR values to their width in bytes, which counts characters only in one-byte sets.
void FitToChars(String& Text, int32_t Chars) {
    const size_t P = Utf8PrefixBytes(Text, Chars);
    if (P < Text.size()) return Text.resize(P);
    const auto Count = static_cast<ptrdiff_t>(Utf8Chars(Text));
    Text.append(static_cast<size_t>(std::max<ptrdiff_t>(Chars - Count, 0)), ' ');
}

// The bytes a text value goes to the server as: UTF-8 on a Unicode connection or when
// the system code page is UTF-8, else the system code page.
String TextBytes(const Variant& Value, bool Unicode) {
    // A boolean reads as the server casts it, not as the variant's own text.
    if (VarType(Value) == varBoolean) return Value.AsBoolean() ? "TRUE" : "FALSE";
    String Text = Value.AsString();
    if (Unicode || TEncoding::DefaultCodePage() == CodePageUtf8) return Text;
    const TBytes Bytes = DefaultEncodingBytes(Text);
    return String(Bytes.begin(), Bytes.end());
}

// Bytes of Text that are sent for a parameter of Size characters: all of them, or the
// first Size characters when CutOffParams is set.
size_t SentTextLength(std::string_view Text, int32_t Size, bool Utf8) {
    if (!CutOffParams || Size <= 0) return Text.size();
    return Utf8 ? Utf8PrefixBytes(Text, Size) : std::min(Text.size(), static_cast<size_t>(Size));
}

// The bytes of a text value that go to the server for a parameter of Size characters.
String SentText(const Variant& Value, int32_t Size, bool Unicode) {
    String Text = TextBytes(Value, Unicode);
    const bool Utf8 = Unicode || TEncoding::DefaultCodePage() == CodePageUtf8;
    Text.resize(SentTextLength(Text, Size, Utf8));
    return Text;
}

// The bytes of a binary input: a byte array's, or a text's as the text would go to the
// server, which stores those bytes unchanged in an OCTETS column.
TBytes InputBytes(const Variant& Value, bool Unicode) {
    const Variant V = Value.Deref();
    if (!VarIsStr(V)) return TJexParamDesc::GetValueBytes(V);
    const String Text = TextBytes(V, Unicode);
    return TBytes(Text.begin(), Text.end());
}

String SValueTooLong(const TParamDesc& Param, size_t Bytes, int32_t Room) {
    return "The value of parameter " + Param.GetName() + " is " + std::to_string(Bytes) +
           " bytes long; its bind item holds " + std::to_string(Room);
}

[[noreturn]] void RaiseOutOfRange(const String& Value, const TParamDesc& Param) {
    throw EConvertError("The value " + Value + " of parameter " + Param.GetName() +
                        " is out of range");
}

int64_t CheckedRange(int64_t Value, int64_t Min, int64_t Max, const TParamDesc& Param) {
    if (Value < Min || Value > Max) RaiseOutOfRange(std::to_string(Value), Param);
    return Value;
}

// Integer digits and decimals a Currency holds for every value of a column (the record
// set's rule): 922 337 203 685 477.5807.
constexpr int32_t MaxBcdIntegerDigits = 14;
constexpr int32_t MaxBcdScale = 4;

// The server's integer types, scaled (NUMERIC, DECIMAL) or not: their values travel
// exactly as scaled 64-bit integers.
bool IsExactNumberDBType(int32_t DBType) {
    return DBType == dbtSmallint || DBType == dbtInteger || DBType == dbtBigint ||
           DBType == dbtNumeric || DBType == dbtDecimal;
}

// Digits of the storage type: what every value of a column of that type may use.
int32_t StoragePrecision(int16_t SQLType) {
    return SQLType == SQL_SHORT ? 4 : SQLType == SQL_LONG ? 9 : 18;
}

// A boolean for a number as the server casts it: 1 or 0 (the variant's own rule makes
// true -1); the text of one is no number.
Variant NumberValue(const Variant& Value) {
    if (VarType(Value) == varBoolean) return Variant(int64_t{Value.AsBoolean() ? 1 : 0});
    CheckSQLNumberText(Value);
    return Value;
}

// Value as a scaled int64 of Scale decimals (rounded half away from zero, as the server
// rounds); a value outside the int64 range is refused rather than wrapped.
int64_t ScaledValue(const TBcd& Value, int32_t Scale, const TParamDesc& Param) {
    try {
        return BcdToScaledInt64(Value, Scale);
    } catch (const EBcdOverflowException&) {
        RaiseOutOfRange(BcdToStr(Value, TFormatSettings::Invariant()), Param);
    }
}

// An integer or Currency value as a scaled integer of Scale decimals, rounded half away
// from zero; false where only the BCD route can tell.
bool ExactScaledValue(const Variant& Value, int32_t Scale, int64_t& Result) {
    TScaledNumber Number;
    if (const int64_t* Integer = Value.IntegerPtr())
        Number = {*Integer, 0};
    else if (Value.VarType() == varCurrency)
        Number = {Value.AsCurrency().Raw, 4};
    else
        return false;
    if (Scale < 0 || !RoundToScale(Number, Scale)) return false;
    Result = static_cast<int64_t>(Number.Units);
    return true;
}

// Bits of the storage a number is converted for: the described column's, else the
// parameter type's own.
int32_t StorageBits(const TJexParamDesc& Param) {
    if (Param.GetStorageBits() != 0) return Param.GetStorageBits();
    switch (Param.GetDataType()) {
    case dtInt8:
    case dtInt16:
    case dtUInt8:
    case dtBoolean:
        return 16;
    case dtInt32:
    case dtUInt16:
        return 32;
    default:
        return 64;
    }
}

int32_t StorageBits(int16_t SQLType) {
    return SQLType == SQL_SHORT ? 16 : SQLType == SQL_LONG ? 32 : 64;
}

// A value for an exact column of Bits storage and Scale decimals. Text and doubles are
// converted as the server converts them, or raise its error; booleans are 1 and 0;
// integers, Currency and BCD values are rounded half away from zero and refused beyond
// the storage.
int64_t ExactValue(const Variant& Value, int32_t Bits, int32_t Scale, const TParamDesc& Param) {
    const TVarType Type = Value.VarType();
    if (Type == varDouble || Type == varSingle)
        return SQLDoubleToScaled(*Value.DoublePtr(), Bits, Scale);
    if (VarIsStr(Value)) return SQLTextToScaled(VarToStr(Value), Bits, Scale);
    const Variant Number = Type == varBoolean ? Variant(int64_t{Value.AsBoolean() ? 1 : 0}) : Value;
    int64_t Units = 0;
    if (!ExactScaledValue(Number, Scale, Units)) Units = ScaledValue(Number.AsBcd(), Scale, Param);
    const int64_t Highest = Bits <= 16 ? INT16_MAX : Bits <= 32 ? INT32_MAX : INT64_MAX;
    return CheckedRange(Units, -Highest - 1, Highest, Param);
}

// A truth value: text as the server reads it.
bool BooleanValue(const Variant& Value) {
    return VarIsStr(Value) ? SQLTextToBoolean(VarToStr(Value)) : Value.AsBoolean();
}

bool IsFB4Type(int32_t DBType) {
    return DBType == dbtInt128 || DBType == dbtDecFloat16 || DBType == dbtDecFloat34;
}

bool StrToInt128OrSQLDecFloat(TGDSCommand& Command, TJexParamDesc& Param, const Variant& Value,
                              void* Item) {
    if (!IsFB4Type(Param.GetDBType())) return false;
    // The client takes the entry's SQL scale: -2 for a parameter of scale 2.
    WriteFB4Number(Command, Param.GetDBType(), -Param.GetScale(),
                   FB4NumberText(Value, Param.GetDataType()), Item);
    return true;
}

} // namespace

// ---- Descriptor blocks ----

void TGDSCommand::CheckSQLDA(int32_t InCount, int32_t OutCount) {
    FValueBinding.Valid = false;
    FBatchDescribed = false;
    const TXSQLVARType Type = XSQLVARTypeFor(GetGDS()->ClientVersion());
    if (!FInXSQLDA || FInXSQLDA->GetXSQLVARType() != Type)
        FInXSQLDA = std::make_unique<TSQLDA>(FGDSConnection, Type);
    FInXSQLDA->AllocSQLDA(InCount);
    if (!FOutXSQLDA || FOutXSQLDA->GetXSQLVARType() != Type)
        FOutXSQLDA = std::make_unique<TSQLDA>(FGDSConnection, Type);
    FOutXSQLDA->AllocSQLDA(OutCount);
}

void TGDSCommand::FillSQLDA(bool DescribeInput) {
    FValueBinding.Valid = false;
    if (DescribeInput) CheckSQLDA(0, 0);
    if (!FInXSQLDA || !FOutXSQLDA) CheckSQLDA(0, 0);
    TGDS& GDS = *GetGDS();
    const auto Dialect = static_cast<unsigned short>(FGDSConnection->GetSQLDialect());
    TGDSCall Busy(GDS);
    if (DescribeInput) {
        Check(GDS.isc_dsql_describe_bind(StatusVector(), StmtHandleCell(), Dialect,
                                         FInXSQLDA->GetXSQLDA()));
        if (FInXSQLDA->Sqld() > FInXSQLDA->Sqln()) {
            FInXSQLDA->AllocSQLDA(FInXSQLDA->Sqld());
            Check(GDS.isc_dsql_describe_bind(StatusVector(), StmtHandleCell(), Dialect,
                                             FInXSQLDA->GetXSQLDA()));
        }
    }
    if (FSQLType != stSelect) {
        Check(GDS.isc_dsql_describe(StatusVector(), StmtHandleCell(), Dialect,
                                    FOutXSQLDA->GetXSQLDA()));
        if (FOutXSQLDA->Sqld() > FOutXSQLDA->Sqln()) {
            FOutXSQLDA->AllocSQLDA(FOutXSQLDA->Sqld());
            Check(GDS.isc_dsql_describe(StatusVector(), StmtHandleCell(), Dialect,
                                        FOutXSQLDA->GetXSQLDA()));
        }
    }
}

void TGDSCommand::CheckUnboundParams(int32_t BoundCount) {
    // Unbound parameters may trail the ones the statement takes; only a statement
    // that takes more inputs than have values is refused.
    const TClientVersion& Version = GetGDS()->ClientVersion();
    TSQLDA Probe(FGDSConnection, XSQLVARTypeFor(Version));
    Probe.AllocSQLDA(1);
    TGDS& GDS = *GetGDS();
    {
        TGDSCall Busy(GDS);
        Check(GDS.isc_dsql_describe_bind(
            StatusVector(), StmtHandleCell(),
            static_cast<unsigned short>(FGDSConnection->GetSQLDialect()), Probe.GetXSQLDA()));
    }
    if (Probe.Sqld() <= BoundCount) return;
    for (int32_t I = 0; I < FParams.Count(); ++I) {
        const TParamDesc& Param = *FParams[I];
        const TParamDirection Direction = Param.GetParamType();
        if ((Direction <= pdInput || Direction == pdInputOutput) && !Param.GetIsBound())
            zemfa::RaiseError("Parameter \"" + Param.GetName() + "\" has no value");
    }
}

int32_t TGDSCommand::DescribeParams(bool DescribeInput, int32_t InCount) {
    int32_t Result = 0;
    FillSQLDA(DescribeInput);
    const auto ParamAt = [this](int32_t Index, TParamDirection Direction) {
        if (Index < FParams.Count()) return static_cast<TJexParamDesc*>(FParams[Index]);
        TParamDesc* Param = AddParam();
        Param->SetParamType(Direction);
        return static_cast<TJexParamDesc*>(Param);
    };
    if (DescribeInput) {
        InCount = FInXSQLDA->Sqld();
        for (int32_t I = 0; I < InCount; ++I) {
            TJexParamDesc* Param = ParamAt(I, pdInput);
            DescribeParam(Param->GetName(), *Param, FInXSQLDA->Vars(I));
        }
    }
    int32_t OutCount = 0;
    if (FSQLType != stSelect) {
        OutCount = FOutXSQLDA->Sqld();
        for (int32_t J = 0; J < OutCount; ++J) {
            TJexParamDesc* Param = ParamAt(InCount + J, pdOutput);
            if (DescribeInput || Param->GetDataType() == dtUnknown)
                DescribeParam(Param->GetName(), *Param, FOutXSQLDA->Vars(J));
        }
    } else {
        Result = FOutXSQLDA->Sqld();
        DescribeInput = true;
    }
    if (DescribeInput)
        for (int32_t I = FParams.Count() - 1; I >= InCount + OutCount; --I)
            FParams.Delete(I);
    return Result;
}

namespace {

// A parameter's data type and size as its described entry gives them; -1 leaves each
// as it is.
struct TDescribedType {
    int32_t DataType = -1;
    int32_t Size = -1;
};

TDescribedType DescribeInteger(const TGDSCommand& Command, TJexParamDesc& Param,
                               TSQLVARAccessor& SQLVAR) {
    TGDSConnection& Connection = *Command.GetGDSConnection();
    const int16_t SQLType = SQLVAR.sqltype();
    const int16_t Scale = SQLVAR.sqlscale();
    const int32_t IntType = SQLType == SQL_LONG    ? dtInt32
                            : SQLType == SQL_SHORT ? dtInt16
                                                   : dtInt64;
    const int32_t IntegerPrecision = Command.GetIntegerPrecision();
    const int32_t Precision = SQLType == SQL_LONG    ? IntegerPrecision
                              : SQLType == SQL_SHORT ? IntegerPrecision / 2
                                                     : IntegerPrecision * 2;
    Param.SetPrecision(Precision);
    Param.SetScale(std::abs(Scale));
    // BCD only when every value of the column fits a Currency; else FMTBCD keeps
    // the values exact.
    const bool BcdAsked = Command.GetEnableBCD() || Connection.GetEnableBCD();
    const int32_t Digits =
        SQLVAR.sqlprecision() != 0 ? SQLVAR.sqlprecision() : StoragePrecision(SQLType);
    const bool BcdFits = -Scale <= MaxBcdScale && Digits + Scale <= MaxBcdIntegerDigits;
    if (Scale == 0 && !(Connection.GetSimpleNumericMap() && SQLVAR.sqlsubtype() != 0))
        return {IntType};
    if (BcdAsked) return {BcdFits ? dtBCD : dtFMTBCD};
    if (Connection.GetSQLDialect() == 1 ||
        !(Command.GetEnableFMTBCD() || Connection.GetEnableFMTBCD()))
        return {dtFloat};
    return {dtFMTBCD};
}

TDescribedType DescribeText(const TGDSCommand& Command, TJexParamDesc& Param,
                            TSQLVARAccessor& SQLVAR) {
    TGDSConnection& Connection = *Command.GetGDSConnection();
    const int16_t SQLType = SQLVAR.sqltype();
    int32_t Size = SQLVAR.sqllen();
    const bool Octets = (SQLVAR.sqlsubtype() & 0xFF) == 1;
    uint16_t FieldType;
    if (Octets) {
        if (SQLType == SQL_TEXT) Param.SetSubDataType(Param.GetDataType());
        FieldType = SQLType == SQL_TEXT ? dtBytes : dtVarBytes;
    } else if (!Connection.GetUseUnicode()) {
        FieldType = SQLType == SQL_TEXT ? dtFixedChar : dtString;
    } else {
        const uint16_t CharLength =
            Connection.GetCharLength(SQLVAR.sqlsubtype() & 0xFF, SQLVAR.sqlname());
        // A width of 0 would divide by zero: the character set is unusable here.
        if (CharLength == 0)
            throw Exception("Unknown bytes per character of character set " +
                            std::to_string(SQLVAR.sqlsubtype() & 0xFF));
        Size = SQLVAR.sqllen() / CharLength;
        FieldType = SQLType == SQL_TEXT ? dtFixedWideChar : dtWideString;
        SQLVAR.sqllen(static_cast<uint16_t>(CharLength * Size));
    }
    Param.TParamDesc::SetDataType(FieldType);
    return {-1, Size};
}

TDescribedType DescribeBlob(const TGDSCommand& Command, TSQLVARAccessor& SQLVAR) {
    TGDSConnection& Connection = *Command.GetGDSConnection();
    if (!Connection.GetEnableMemos() || SQLVAR.sqlsubtype() != 1) return {dtBlob};
    const uint16_t Charset = Connection.GetCharsetId();
    const bool Wide = IsUnicodeCharsetID(Charset) || Charset == 0 ||
                      IsInterBaseUtf8(Charset, Command.GetGDS()->ClientVersion().Version);
    return {Connection.GetUseUnicode() && Wide ? dtWideMemo : dtMemo};
}

// ---- Firebird 4 types ----

TDescribedType DescribeFB4Number(const TGDSCommand& Command, TJexParamDesc& Param,
                                 TSQLVARAccessor& SQLVAR) {
    // Only the connection's option counts here.
    const bool FMTBcd = Command.GetGDSConnection()->GetEnableFMTBCD();
    Param.SetPrecision(FMTBcd ? 16 : 8);
    Param.SetScale(std::abs(SQLVAR.sqlscale()));
    return {FMTBcd ? dtFMTBCD : dtFloat};
}

// Time-zone values as their own objects, or as plain dates and times that remember the
// server's type in the sub type.
TDescribedType DescribeTimeZone(const TGDSCommand& Command, TJexParamDesc& Param,
                                TSQLVARAccessor& SQLVAR) {
    const int16_t SQLType = SQLVAR.sqltype();
    const bool Stamp = SQLType == SQL_TIMESTAMP_TZ || SQLType == SQL_TIMESTAMP_TZ_EX;
    const bool Ex = SQLType == SQL_TIMESTAMP_TZ_EX || SQLType == SQL_TIME_TZ_EX;
    const int32_t Size = SQLVAR.sqllen();
    if (Command.GetGDSConnection()->GetEnableJexTimeStampTZ())
        return {Stamp ? dtJexTimeStampTZ : dtJexTimeTZ, Size};
    Param.SetSubDataType(Stamp ? (Ex ? dtJexTimeStampTZEx : dtJexTimeStampTZ)
                               : (Ex ? dtJexTimeTZEx : dtJexTimeTZ));
    return {Stamp ? dtDateTime : dtTime, Size};
}

TDescribedType DescribedType(const TGDSCommand& Command, TJexParamDesc& Param,
                             TSQLVARAccessor& SQLVAR) {
    const int16_t SQLType = SQLVAR.sqltype();
    switch (SQLType) {
    case SQL_TYPE_DATE:
        return {dtDate};
    case SQL_TYPE_TIME:
        return {dtTime};
    case SQL_TIMESTAMP:
        return {dtDateTime};
    case SQL_ARRAY:
        return {dtJexArray};
    case SQL_DOUBLE:
    case SQL_FLOAT:
        Param.SetSubDataType(SQLType == SQL_DOUBLE ? dtFloat : dtSingle);
        return {dtFloat};
    case SQL_IB_BOOLEAN:
    case SQL_BOOLEAN:
        Param.SetSubDataType(dtBoolean);
        return {dtBoolean};
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64:
        return DescribeInteger(Command, Param, SQLVAR);
    case SQL_INT128:
    case SQL_DEC16:
    case SQL_DEC34:
        return DescribeFB4Number(Command, Param, SQLVAR);
    case SQL_TEXT:
    case SQL_VARYING:
        return DescribeText(Command, Param, SQLVAR);
    case SQL_BLOB:
    case SQL_QUAD:
        return DescribeBlob(Command, SQLVAR);
    case SQL_TIMESTAMP_TZ:
    case SQL_TIMESTAMP_TZ_EX:
    case SQL_TIME_TZ:
    case SQL_TIME_TZ_EX:
        return DescribeTimeZone(Command, Param, SQLVAR);
    default:
        return {};
    }
}

} // namespace

void TGDSCommand::DescribeParam(const String& Name, TJexParamDesc& Param, TSQLVARAccessor& SQLVAR) {
    Param.SetName(Name.empty() ? SQLVAR.aliasname() : Name);
    Param.SetScale(0);
    Param.SetPrecision(0);
    Param.SetSize(0);
    Param.SetDBType(JexGetDBType(SQLVAR.sqltype(), SQLVAR.sqlsubtype()));
    const int16_t SQLType = SQLVAR.sqltype();
    const bool Integer = SQLType == SQL_SHORT || SQLType == SQL_LONG || SQLType == SQL_INT64;
    Param.SetStorageBits(Integer ? StorageBits(SQLType) : 0);
    const TDescribedType Type = DescribedType(*this, Param, SQLVAR);
    if (Type.DataType >= 0 && Type.DataType != Param.GetDataType())
        Param.SetDataType(static_cast<uint16_t>(Type.DataType));
    if (Type.Size >= 0 && Type.Size != Param.GetSize()) Param.SetSize(Type.Size);
}

// ---- Binding ----

// Whether a batch item is null by its own value: only Null, Empty and references need
// the descriptor's rule.
namespace {
bool ItemMarkedNull(const TJexParamDesc& Param, TVarType VarType, int32_t ItemIndex) {
    return (VarType == varNull || VarType == varEmpty || (VarType & varByRef) != 0) &&
           Param.GetItemNull(ItemIndex);
}

// The arrays that rows 1 onwards of a group are bound from. Every index those rows use is
// checked here, by the last row's, so that the rows walk the arrays directly.
struct TRowArrays {
    int16_t* Indicators;
    char* Items;
    intptr_t ItemSize;
};

TRowArrays RowArrays(TSQLDA& Da, TJexParamDesc& Param, int32_t Entry, int32_t Step, int32_t Rows,
                     int32_t Offset) {
    Da.Vars(Entry + (Rows - 1) * Step);
    Param.GetIndicatorPtr(Rows - 1);
    Param.GetInternalValuePtr(Rows - 1);
    Param.GetItemType(Offset + Rows - 1);
    return {Param.GetIndicatorPtr(0), static_cast<char*>(Param.GetInternalValuePtr(0)),
            Param.GetBindBufferSize()};
}
} // namespace

int32_t TGDSCommand::PrepareTexts(TJexParamDesc& Param, int32_t Items) {
    const bool Unicode = FGDSConnection->GetUseUnicode();
    const bool Text = IsParamTextType(Param.GetDataType());
    // Text that goes unchanged is read where the parameter keeps it; only other text is
    // converted into FTexts.
    const bool AsIs = Unicode || TEncoding::DefaultCodePage() == CodePageUtf8;
    if (Text && FTexts.size() < static_cast<size_t>(Items))
        FTexts.resize(static_cast<size_t>(Items));
    if (Text && FTextViews.size() < static_cast<size_t>(Items))
        FTextViews.resize(static_cast<size_t>(Items));
    // A time-zone value object can be null under a value; other items tell by their kind.
    const bool ObjectNulls = Param.IsTimeStampTZType();
    size_t Longest = 0;
    Variant Holder;
    for (int32_t I = 0; I < Items; ++I) {
        const int32_t ItemIndex = I + FBatchOffset;
        if (ItemIndex >= std::max(Param.GetArraySize(), 1)) break;
        if (ObjectNulls ? Param.GetItemNull(ItemIndex)
                        : ItemMarkedNull(Param, Param.GetItemType(ItemIndex), ItemIndex))
            continue;
        size_t Bytes;
        std::string_view Own;
        if (Text) {
            std::string_view& Sent = FTextViews[static_cast<size_t>(I)];
            if (AsIs && Param.GetItemText(ItemIndex, Own)) {
                Sent = Own.substr(0, SentTextLength(Own, Param.GetSize(), true));
            } else {
                FTexts[static_cast<size_t>(I)] =
                    SentText(Param.GetItemValue(ItemIndex, Holder), Param.GetSize(), Unicode);
                Sent = FTexts[static_cast<size_t>(I)];
            }
            Bytes = Sent.size();
        } else {
            Bytes = InputBytes(Param.GetItemValue(ItemIndex, Holder), Unicode).size();
        }
        Longest = std::max(Longest, Bytes);
    }
    if (Longest > MaxTextBytes) throw Exception(SValueTooLong(Param, Longest, MaxTextBytes));
    return static_cast<int32_t>(Longest) + 4;
}

void TGDSCommand::WriteText(TJexParamDesc& Param, const String& Text, void* Item,
                            TSQLVARAccessor& SQLVAR, const TInputShape* Shape) {
    WriteText(Param, Text.data(), Text.size(), Item, SQLVAR, Shape);
}

// Input text goes as a VARYING: in the statement's described length and character set
// when it fits them (the server then takes the message as it is; a TEXT labelled NONE,
// or any other length, costs it a conversion per value), else labelled with the
// connection's character set, declaring the item's room. Either way the declared length
// is the same for every value, so the message format stays from one execution to the
// next. Longer values than a VARYING holds go as exact-length TEXT.
void TGDSCommand::WriteText(TJexParamDesc& Param, const char* Text, size_t Length, void* Item,
                            TSQLVARAccessor& SQLVAR, const TInputShape* Shape) {
    if (Shape != nullptr)
        Length = FittedTextLength({Text, Length}, Shape->SQLLen, Shape->SQLSubType);
    // The item was sized for the value; a text that still does not fit is refused.
    const int32_t ItemSize = Param.GetBindBufferSize();
    if (Length > static_cast<size_t>(ItemSize) || Length > MaxTextBytes)
        throw Exception(SValueTooLong(Param, Length, ItemSize));
    auto* Dest = static_cast<char*>(Item);
    if (Length + 2 > static_cast<size_t>(ItemSize) || Length > MaxVaryingBytes) {
        std::memcpy(Dest, Text, Length);
        SQLVAR.sqltype(SQL_TEXT + 1);
        SQLVAR.sqllen(static_cast<uint16_t>(Length));
        SQLVAR.sqlsubtype(static_cast<int16_t>(FGDSConnection->GetCharsetId()));
        return;
    }
    Marshal::WriteInt16(Dest, static_cast<int16_t>(Length));
    if (Length > 0) std::memcpy(Dest + 2, Text, Length);
    SQLVAR.sqltype(SQL_VARYING + 1);
    if (Shape != nullptr && Length <= Shape->SQLLen && Shape->SQLLen + 2 <= ItemSize) {
        SQLVAR.sqllen(Shape->SQLLen);
        SQLVAR.sqlsubtype(Shape->SQLSubType);
        return;
    }
    SQLVAR.sqllen(static_cast<uint16_t>(std::min<int32_t>(ItemSize - 2, MaxVaryingBytes)));
    SQLVAR.sqlsubtype(static_cast<int16_t>(FGDSConnection->GetCharsetId()));
}

const TGDSCommand::TInputShape* TGDSCommand::InputShape(int32_t Entry) {
    if (!FInputShapesRead) {
        if (!GetPrepared()) return nullptr;
        FInputShapesRead = true;
        FInputShapes.clear();
        TSQLDA Probe(FGDSConnection, XSQLVARTypeFor(GetGDS()->ClientVersion()));
        Probe.AllocSQLDA(std::max(FInXSQLDA ? FInXSQLDA->VarCount() : 0, 1));
        TGDS& GDS = *GetGDS();
        const auto Dialect = static_cast<unsigned short>(FGDSConnection->GetSQLDialect());
        ISC_STATUS Result;
        {
            TGDSCall Busy(GDS);
            Result = GDS.isc_dsql_describe_bind(StatusVector(), StmtHandleCell(), Dialect,
                                                Probe.GetXSQLDA());
            if (Result == 0 && Probe.Sqld() > Probe.Sqln()) {
                Probe.AllocSQLDA(Probe.Sqld());
                Result = GDS.isc_dsql_describe_bind(StatusVector(), StmtHandleCell(), Dialect,
                                                    Probe.GetXSQLDA());
            }
        }
        // Without a description text goes in the connection's character set.
        if (Result != 0) return nullptr;
        for (int32_t I = 0; I < std::min<int32_t>(Probe.Sqld(), Probe.VarCount()); ++I) {
            TSQLVARAccessor& Var = Probe.Vars(I);
            FInputShapes.push_back({Var.sqltype(), Var.sqllen(), Var.sqlsubtype(), Var.sqlscale()});
        }
    }
    if (Entry < 0 || static_cast<size_t>(Entry) >= FInputShapes.size()) return nullptr;
    return &FInputShapes[static_cast<size_t>(Entry)];
}

const TGDSCommand::TInputShape* TGDSCommand::InputTextShape(int32_t Entry) {
    const TInputShape* Shape = InputShape(Entry);
    if (Shape == nullptr || (Shape->SQLType != SQL_TEXT && Shape->SQLType != SQL_VARYING))
        return nullptr;
    return Shape->SQLLen > MaxVaryingBytes ? nullptr : Shape;
}

// A floating-point or boolean input that was not described for its integer or scaled
// entry: the server would refuse the boolean, and take the double through a double
// (digits lost past the 15th, values beyond the 64-bit range wrapped to the other sign).
const TGDSCommand::TInputShape* TGDSCommand::InputIntegerShape(const TJexParamDesc& Param,
                                                               int32_t Entry) {
    const uint16_t DT = Param.GetDataType();
    if ((DT != dtFloat && DT != dtBoolean) || !Param.IsInputLike() ||
        IsExactNumberDBType(Param.GetDBType()) || IsFB4Type(Param.GetDBType()))
        return nullptr;
    const TInputShape* Shape = InputShape(Entry);
    if (Shape == nullptr) return nullptr;
    const int16_t Type = Shape->SQLType;
    return Type == SQL_SHORT || Type == SQL_LONG || Type == SQL_INT64 ? Shape : nullptr;
}

// The value exactly at the entry's scale, or "out of range"; the server narrows it to the
// entry's own size and raises on overflow.
void TGDSCommand::WriteExactInput(const TJexParamDesc& Param, const Variant& Value, void* Item,
                                  const TInputShape& Shape) {
    Marshal::WriteInt64(
        Item, ExactValue(NumberValue(Value), StorageBits(Shape.SQLType), -Shape.SQLScale, Param));
}

void TGDSCommand::BindParams() {
    FBatchDescribed = false;
    if (RebindValues()) return;
    FValueBinding.Valid = false;
    if (IsBatchCommand()) return BindBatchParams();
    const int32_t Total = FParams.Count();
    int32_t InCount = 0;
    int32_t NotBound = 0;
    bool NeedDescribe = false;
    for (int32_t I = 0; I < Total; ++I) {
        TParamDesc* Param = FParams[I];
        const TParamDirection Direction = Param->GetParamType();
        const uint16_t DT = Param->GetDataType();
        if (Direction <= pdInput || Direction == pdInputOutput) {
            ++InCount;
            if (!Param->GetIsBound()) ++NotBound;
        } else if (DT == dtUnknown ||
                   ((IsParamTextType(DT) || IsParamBytesType(DT)) &&
                    (Param->GetSize() == 0 ||
                     Param->GetSize() == Param->GetMaxStringSize(FConnection))) ||
                   (DT == dtFMTBCD && Param->GetScale() == 0)) {
            NeedDescribe = true;
        }
    }
    if (NotBound > 0) CheckUnboundParams(InCount - NotBound);
    CheckSQLDA(InCount - NotBound, Total - InCount);
    if (NeedDescribe) DescribeParams(false, InCount);

    const int32_t Items = std::max(FBatchIters, 1);
    // Bound inputs take the input entries in list order, outputs the output entries: an
    // unbound parameter in between never shifts a later one outside its block.
    int32_t InEntry = 0;
    int32_t OutEntry = 0;
    for (int32_t I = 0; I < FParams.Count(); ++I) {
        auto& Param = static_cast<TJexParamDesc&>(*FParams[I]);
        const TParamDirection Direction = Param.GetParamType();
        const bool InBlock = Direction <= pdInput || Direction == pdInputOutput;
        if (InBlock && !Param.GetIsBound()) continue;
        TSQLDA& Block = InBlock ? *FInXSQLDA : *FOutXSQLDA;
        const int32_t Entry = InBlock ? InEntry++ : OutEntry++;
        if (Entry >= Block.VarCount()) continue;
        TSQLVARAccessor& SQLVAR = Block.Vars(Entry);

        // Input text and bytes get items that fit their values; text is converted once.
        int32_t MinItemBytes = 0;
        const uint16_t DT = Param.GetDataType();
        // Text for an INT128 or DECFLOAT entry goes through the client's conversion.
        const bool InputText =
            Param.IsInputLike() && IsParamTextType(DT) && !IsFB4Type(Param.GetDBType());
        if (Param.IsInputLike() && (IsParamTextType(DT) || IsParamBytesType(DT)))
            MinItemBytes = PrepareTexts(Param, Items);
        // Room for the described length, so that text can go in the described shape.
        const TInputShape* Shape = InputText && InBlock ? InputTextShape(Entry) : nullptr;
        if (Shape != nullptr) MinItemBytes = std::max(MinItemBytes, Shape->SQLLen + 2);
        Param.AllocBindBuffer(Items, SQLVAR, MinItemBytes);

        for (int32_t BufIndex = 0; BufIndex < Items; ++BufIndex) {
            const int32_t ItemIndex = BufIndex + FBatchOffset;
            const bool HasItem = ItemIndex < std::max(Param.GetArraySize(), 1);
            bool IsNull = !HasItem || Param.GetItemNull(ItemIndex);
            static const Variant Empty;
            Variant Holder;
            const Variant& Value = HasItem ? Param.GetItemValue(ItemIndex, Holder) : Empty;
            Param.SyncIndicator(BufIndex, IsNull);
            void* Data = nullptr;
            if (InputText && !IsNull) {
                Data = Param.GetInternalValuePtr(BufIndex);
                const std::string_view Text = FTextViews[static_cast<size_t>(BufIndex)];
                WriteText(Param, Text.data(), Text.size(), Data, SQLVAR, Shape);
            } else if (!(IsNull && Param.IsInputLike()) || (StreamsBlobData() && IsBlobType(DT))) {
                // A streamed blob gets its id cell even when null: the callback may
                // still give it data.
                FBindItemIndex = HasItem ? ItemIndex : 0;
                Data = ConvertParamValue(Param, Value, Param.GetInternalValuePtr(BufIndex), SQLVAR);
            }
            SQLVAR.sqlind(Param.GetIndicatorPtr(BufIndex));
            SQLVAR.sqlprecision(0);
            const TInputShape* IntegerEntry = InBlock ? InputIntegerShape(Param, Entry) : nullptr;
            SetBoundType(Param, SQLVAR, IsNull, Value, IntegerEntry);
            if (IntegerEntry != nullptr && !IsNull && DT == dtFloat)
                WriteExactInput(Param, Value, Data, *IntegerEntry);
            SQLVAR.sqldata(Data);
        }
    }
    KeepValueBinding();
}

void TGDSCommand::SetBoundType(TJexParamDesc& Param, TSQLVARAccessor& SQLVAR, bool IsNull,
                               const Variant& Value, const TInputShape* IntegerEntry) {
    const uint16_t DT = Param.GetDataType();
    const uint16_t SubDT = Param.GetSubDataType();
    const bool InputLike = Param.IsInputLike();
    const auto Set = [&SQLVAR](int16_t Type, int32_t Len = -1, int32_t Scale = INT32_MIN) {
        SQLVAR.sqltype(Type);
        if (Len >= 0) SQLVAR.sqllen(static_cast<uint16_t>(Len));
        if (Scale != INT32_MIN) SQLVAR.sqlscale(static_cast<int16_t>(Scale));
    };
    const auto Is = [DT, SubDT](uint16_t T) { return DT == T || SubDT == T; };
    for (const uint16_t Kind : {dtJexTimeTZ, dtJexTimeStampTZ, dtJexTimeTZEx, dtJexTimeStampTZEx})
        if (Is(Kind))
            return Set(TimeZoneParamSQLType(*this, Param, Kind),
                       Kind == dtJexTimeTZ || Kind == dtJexTimeTZEx ? 8 : 12);
    const int32_t DBType = Param.GetDBType();
    // The scale the value was written at (a batch's entries are not described).
    if (DBType == dbtInt128) return Set(SQL_INT128 + 1, 16, -Param.GetScale());
    if (DBType == dbtDecFloat16) return Set(SQL_DEC16 + 1, 8);
    if (DBType == dbtDecFloat34) return Set(SQL_DEC34 + 1, 16);
    switch (DT) {
    case dtUnknown:
        if (IsNull && InputLike) return Set(SQL_TEXT + 1);
        throw Exception(Format(SUnknownParamDataType, {Param.GetName()}));
    case dtString:
    case dtFixedChar:
    case dtWideString:
    case dtFixedWideChar:
        // WriteText chose the shape of a value.
        if (InputLike && !IsNull) return;
        if (!InputLike && DT == dtString) return Set(SQL_VARYING + 1);
        if (DT == dtString || DT == dtFixedChar) return Set(SQL_TEXT + 1);
        [[fallthrough]];
    case dtGuid:
        return Set(Param.GetParamType() == pdOutput && DT == dtWideString ? SQL_VARYING + 1
                                                                          : SQL_TEXT + 1);
    case dtInt8:
    case dtInt16:
    case dtUInt8:
        return Set(SQL_SHORT + 1, 2, 0);
    case dtInt32:
    case dtUInt16:
        return Set(SQL_LONG + 1, 4, 0);
    case dtInt64:
    case dtUInt32:
        return Set(SQL_INT64 + 1, 8, 0);
    case dtUInt64:
        return Set(SQL_INT64 + 1, 8, 0);
    case dtSingle:
        return Set(SQL_FLOAT + 1, 4, 0);
    case dtFloat:
        // A described scaled column takes the scaled integer ConvertParamValue wrote.
        if (InputLike && IsExactNumberDBType(DBType)) return Set(SQL_INT64 + 1, 8);
        if (IntegerEntry != nullptr) return Set(SQL_INT64 + 1, 8, IntegerEntry->SQLScale);
        return Set(SQL_DOUBLE + 1, 8, 0);
    case dtCurrency:
    case dtBCD:
        return Set(SQL_INT64 + 1, 8, -4);
    case dtFMTBCD:
        if (GetIsFB4Connection()) {
            if (!InputLike) return Set(SQL_VARYING + 1);
            // Text for a described column goes as its scaled integer (WriteBcd).
            const bool ExactText = VarIsStr(Value) && IsExactNumberDBType(DBType);
            const int32_t Precision = IsNull || ExactText ? 0 : Value.AsBcd().Precision;
            return Precision < 19 ? Set(SQL_INT64 + 1, 8) : Set(SQL_TEXT + 1);
        }
        return Set(SQL_INT64 + 1, 8);
    case dtDate:
        // Outside dialect 3 a date travels as the 8-byte TIMESTAMP it was written as.
        return FGDSConnection->GetSQLDialect() == 3 ? Set(SQL_TYPE_DATE + 1, 4)
                                                    : Set(SQL_TIMESTAMP + 1, 8);
    case dtTime:
        return FGDSConnection->GetSQLDialect() == 3 ? Set(SQL_TYPE_TIME + 1, 4)
                                                    : Set(SQL_TIMESTAMP + 1, 8);
    case dtDateTime:
    case dtSQLTimeStamp:
        return Set(SQL_TIMESTAMP + 1, 8);
    case dtBoolean: {
        // A boolean domain over an integer: the server takes the number, not a boolean.
        if (IsExactNumberDBType(DBType) || IntegerEntry != nullptr) return Set(SQL_SHORT + 1, 2, 0);
        const TClientVersion& Client = GetGDS()->ClientVersion();
        if (IsInterBaseClientFrom(Client, cv70)) return Set(SQL_IB_BOOLEAN + 1, 2, 0);
        if (FGDSConnection->IsFBServer() && Client.Version >= cv30 &&
            (SubDT == 0 || SubDT == dtBoolean))
            return Set(SQL_BOOLEAN + 1, 1, 0);
        return Set(SQL_SHORT + 1, 2, 0);
    }
    case dtBytes:
        return Set(SQL_TEXT + 1);
    case dtVarBytes:
        return Set(SQL_VARYING + 1);
    case dtBlob:
    case dtMemo:
    case dtWideMemo:
        return Set(SQL_BLOB + 1, 8, 0);
    case dtJexArray:
        return Set(SQL_ARRAY + 1, 8);
    default:
        return;
    }
}

namespace {

// An output entry as wide as the parameter's value may be; a described FMTBCD entry
// gives the parameter its scale and precision.
void SizeOutputEntry(const TGDSCommand& Command, TJexParamDesc& Param, TSQLVARAccessor& SQLVAR) {
    const uint16_t DT = Param.GetDataType();
    if (DT == dtGuid && Param.GetSize() == 16) {
        // The 16 bytes themselves: no character set may pad or convert them.
        SQLVAR.sqllen(16);
        SQLVAR.sqlsubtype(1);
    } else if (IsParamTextType(DT) || DT == dtGuid) {
        if (Param.GetSize() >= 1) {
            TGDSConnection& Connection = *Command.GetGDSConnection();
            const int32_t Bytes = Connection.GetUseUnicode()
                                      ? Param.GetSize() * Connection.GetCharLength()
                                      : Param.GetSize();
            SQLVAR.sqllen(static_cast<uint16_t>(std::min<int32_t>(Bytes, MaxTextBytes)));
        }
    } else if (IsParamBytesType(DT)) {
        if (Param.GetSize() >= 1) SQLVAR.sqllen(static_cast<uint16_t>(Param.GetSize()));
    } else if (DT == dtFMTBCD) {
        if (Command.GetIsFB4Connection() && !IsFB4Type(Param.GetDBType())) {
            SQLVAR.sqllen(1024);
        } else if (Param.GetScale() != 0) {
            SQLVAR.sqlscale(static_cast<int16_t>(-Param.GetScale()));
            SQLVAR.sqlprecision(static_cast<int16_t>(Param.GetPrecision()));
        } else {
            Param.SetScale(-SQLVAR.sqlscale());
            Param.SetPrecision(SQLVAR.sqlprecision());
        }
    }
}

void WriteInteger(const TJexParamDesc& Param, const Variant& Value, void* Item) {
    const uint16_t DT = Param.GetDataType();
    if (DT == dtBoolean) return Marshal::WriteInt16(Item, BooleanValue(Value) ? 1 : 0);
    const int64_t Number = ExactValue(Value, StorageBits(Param), 0, Param);
    switch (DT) {
    case dtInt8:
    case dtInt16:
    case dtUInt8:
        return Marshal::WriteInt16(
            Item, static_cast<int16_t>(CheckedRange(Number, INT16_MIN, INT16_MAX, Param)));
    case dtInt32:
    case dtUInt16:
        return Marshal::WriteInt32(
            Item, static_cast<int32_t>(CheckedRange(Number, INT32_MIN, INT32_MAX, Param)));
    default: // the 64-bit kinds
        return Marshal::WriteInt64(Item, Number);
    }
}

// A scaled entry takes the value at the described column's scale, never through a double
// (which holds 15 or 16 digits, a BIGINT 19).
void WriteExactNumber(TJexParamDesc& Param, const Variant& Value, void* Item,
                      TSQLVARAccessor& SQLVAR) {
    const int32_t Scale = Param.GetScale();
    SQLVAR.sqlscale(static_cast<int16_t>(-Scale));
    Marshal::WriteInt64(Item, ExactValue(Value, StorageBits(Param), Scale, Param));
}

void WriteFloat(TGDSCommand& Command, TJexParamDesc& Param, const Variant& Given, void* Item,
                TSQLVARAccessor& SQLVAR) {
    const Variant Value = NumberValue(Given);
    const bool Text = VarIsStr(Value);
    if (Param.GetDataType() == dtSingle) {
        const float V =
            Text ? SQLTextToFloat(VarToStr(Value)) : static_cast<float>(Value.AsDouble());
        std::memcpy(Item, &V, sizeof(V));
        return;
    }
    if (StrToInt128OrSQLDecFloat(Command, Param, Value, Item)) return;
    if (IsExactNumberDBType(Param.GetDBType())) return WriteExactNumber(Param, Value, Item, SQLVAR);
    Marshal::WriteDouble(Item, Text ? SQLTextToDouble(VarToStr(Value)) : Value.AsDouble());
}

// A Currency or BCD entry's units of 10^-4: a described column's value (at most four
// decimals) as the column stores it, scaled up.
int64_t CurrencyUnits(const TJexParamDesc& Param, const Variant& Value) {
    const bool Described = IsExactNumberDBType(Param.GetDBType());
    // A Currency value goes as its units where nothing narrows it: no column, or a 64-bit
    // one of four decimals.
    if (Value.VarType() == varCurrency &&
        (!Described || (Param.GetScale() == 4 && StorageBits(Param) == 64)))
        return Value.AsCurrency().Raw;
    if (!Described) return ExactValue(Value, 64, 4, Param);
    const int32_t Scale = std::clamp(Param.GetScale(), 0, 4);
    TScaledNumber Units{ExactValue(Value, StorageBits(Param), Scale, Param), Scale};
    if (!RoundToScale(Units, 4)) RaiseOutOfRange(ScaledToText(Units), Param);
    return static_cast<int64_t>(Units.Units);
}

void WriteBcd(TGDSCommand& Command, TJexParamDesc& Param, const Variant& Given, void* Item,
              TSQLVARAccessor& SQLVAR) {
    const Variant Value = NumberValue(Given);
    if (Param.GetDataType() != dtFMTBCD)
        return Marshal::WriteInt64(Item, CurrencyUnits(Param, Value));
    if (StrToInt128OrSQLDecFloat(Command, Param, Value, Item)) return;
    const bool Exact = IsExactNumberDBType(Param.GetDBType());
    // Text for a described column is read for it; on a Firebird 4 connection other wide
    // values go as text, for the server to refuse or store.
    if (Exact && (VarIsStr(Value) || !Command.GetIsFB4Connection()))
        return WriteExactNumber(Param, Value, Item, SQLVAR);
    const TBcd Bcd = Value.AsBcd();
    if (Command.GetIsFB4Connection() && Bcd.Precision >= 19) {
        const String Text = BcdToStr(Bcd, TFormatSettings::Invariant());
        const int32_t ItemSize = Param.GetBindBufferSize();
        if (Text.size() > static_cast<size_t>(ItemSize))
            throw Exception(SValueTooLong(Param, Text.size(), ItemSize));
        std::memcpy(Item, Text.data(), Text.size());
        SQLVAR.sqllen(static_cast<uint16_t>(Text.size()));
        return;
    }
    if (Exact) return WriteExactNumber(Param, Value, Item, SQLVAR);
    // The value's own scale, which the server rescales to the column's.
    const int32_t Scale = BcdScale(Bcd);
    SQLVAR.sqlscale(static_cast<int16_t>(-Scale));
    Marshal::WriteInt64(Item, ScaledValue(Bcd, Scale, Param));
}

void WriteDateTime(const TGDSCommand& Command, const TJexParamDesc& Param, const Variant& Value,
                   void* Item) {
    const uint16_t DT = Param.GetDataType();
    const bool Dialect3 = Command.GetGDSConnection()->GetSQLDialect() == 3;
    if (!VarIsStr(Value)) return WriteMoment(ParamMoment(Value), DT, Dialect3, Item);
    const TSQLStampKind Kind = DT == dtDate   ? TSQLStampKind::Date
                               : DT == dtTime ? TSQLStampKind::Time
                                              : TSQLStampKind::TimeStamp;
    WriteServerStamp(SQLTextToStamp(VarToStr(Value), Kind), DT, Dialect3, Item);
}

void WriteBytes(const TJexParamDesc& Param, const Variant& Value, bool Unicode, void* Item,
                TSQLVARAccessor& SQLVAR) {
    if (Item == nullptr) return SQLVAR.sqllen(0);
    const bool Varying = Param.GetDataType() == dtVarBytes;
    const TBytes Bytes = InputBytes(Value, Unicode);
    // Every byte goes: a value longer than its column is the server's to refuse, never cut.
    const size_t N = Bytes.size();
    const size_t Room = static_cast<size_t>(Param.GetBindBufferSize()) - (Varying ? 2 : 0);
    if (N > Room) throw Exception(SValueTooLong(Param, N, static_cast<int32_t>(Room)));
    SQLVAR.sqllen(static_cast<uint16_t>(N));
    char* Dest = static_cast<char*>(Item);
    if (Varying) {
        Marshal::WriteInt16(Dest, static_cast<int16_t>(N));
        Dest += 2;
    }
    if (N > 0) std::memcpy(Dest, Bytes.data(), N);
}

} // namespace

void* TGDSCommand::ConvertParamValue(TJexParamDesc& Param, const Variant& Value, void* Item,
                                     TSQLVARAccessor& SQLVAR) {
    const uint16_t DT = Param.GetDataType();
    if (Param.IsTimeStampTZType())
        return BindTimeZoneParam(*this, Param, FBindItemIndex, Value, Item);
    if (!Param.IsInputLike()) {
        if (IsBlobType(DT)) return BindBlobParam(*this, Param, FBindItemIndex, Item, SQLVAR);
        SizeOutputEntry(*this, Param, SQLVAR);
        return Item;
    }
    if (DT == dtGuid || Param.GetSubDataType() == dtGuid) {
        GuidToBytes(VarToStr(Value), static_cast<uint8_t*>(Item));
        SQLVAR.sqllen(16);
        return Item;
    }
    switch (DT) {
    case dtString:
    case dtFixedChar:
    case dtWideString:
    case dtFixedWideChar:
        if (StrToInt128OrSQLDecFloat(*this, Param, Value, Item)) break;
        WriteText(Param, SentText(Value, Param.GetSize(), FGDSConnection->GetUseUnicode()), Item,
                  SQLVAR);
        break;
    case dtInt8:
    case dtInt16:
    case dtUInt8:
    case dtBoolean:
    case dtInt32:
    case dtUInt16:
    case dtInt64:
    case dtUInt32:
    case dtUInt64:
        WriteInteger(Param, Value, Item);
        break;
    case dtSingle:
    case dtFloat:
        WriteFloat(*this, Param, Value, Item, SQLVAR);
        break;
    case dtCurrency:
    case dtBCD:
    case dtFMTBCD:
        WriteBcd(*this, Param, Value, Item, SQLVAR);
        break;
    case dtDate:
    case dtTime:
    case dtDateTime:
    case dtSQLTimeStamp:
        WriteDateTime(*this, Param, Value, Item);
        break;
    case dtBytes:
    case dtVarBytes:
        WriteBytes(Param, Value, FGDSConnection->GetUseUnicode(), Item, SQLVAR);
        break;
    case dtBlob:
    case dtMemo:
    case dtWideMemo:
        return BindBlobParam(*this, Param, FBindItemIndex, Item, SQLVAR);
    case dtJexArray:
        return BindArrayParam(*this, Param, FBindItemIndex, Item, SQLVAR);
    default:
        break;
    }
    return Item;
}

void TGDSCommand::WriteBlobParams() {
    // A binding of plain input values has no blobs.
    if (FValueBinding.Valid) return;
    if (IsBatchCommand()) return WriteBatchBlobParams();
    const int32_t Items = std::max(FBatchIters, 1);
    for (int32_t I = 0; I < FParams.Count(); ++I) {
        auto& Param = static_cast<TJexParamDesc&>(*FParams[I]);
        const bool IsArray = Param.GetDataType() == dtJexArray;
        if ((!IsBlobType(Param.GetDataType()) && !IsArray) || !Param.IsInputLike() ||
            !Param.GetIsBound())
            continue;
        for (int32_t BufIndex = 0; BufIndex < Items; ++BufIndex) {
            const int32_t ItemIndex = BufIndex + FBatchOffset;
            if (ItemIndex >= std::max(Param.GetArraySize(), 1)) break;
            if (Param.GetBindBuffer() == nullptr) break;
            if (IsArray)
                WriteArrayParam(Param, ItemIndex, *Param.GetIndicatorPtr(BufIndex) == -1);
            else
                WriteBlobParam(*this, Param, ItemIndex, *Param.GetIndicatorPtr(BufIndex));
        }
    }
}

// ---- Output values ----

void TGDSCommand::ReadOutParams() {
    // ...and no outputs.
    if (FValueBinding.Valid) return;
    if (!FOutXSQLDA || FOutXSQLDA->GetXSQLDA() == nullptr) return;
    int32_t Entry = 0;
    for (int32_t I = 0; I < FParams.Count(); ++I) {
        auto& Param = static_cast<TJexParamDesc&>(*FParams[I]);
        if (Param.GetParamType() < pdOutput || Param.GetParamType() == pdInputOutput) continue;
        if (Entry >= FOutXSQLDA->VarCount()) break;
        TSQLVARAccessor& SQLVAR = FOutXSQLDA->Vars(Entry++);
        if (Param.GetBindBuffer() == nullptr) continue;
        ReadOutParam(Param, FBatchOffset, 0, SQLVAR);
    }
}

namespace {

// An integer entry, scaled or not, as the parameter's kind of value; other kinds keep
// the item as it is.
void ReadInteger(uint16_t DT, TSQLVARAccessor& SQLVAR, const char* Data, Variant& Item) {
    switch (SQLVAR.sqltype()) {
    case SQL_SHORT:
        if (DT == dtInt8)
            Item = Variant(static_cast<int8_t>(Data[0]));
        else if (DT == dtInt16)
            Item = Variant(Marshal::ReadInt16(Data));
        else if (DT == dtUInt8)
            Item = Variant(static_cast<uint8_t>(Data[0]));
        else if (DT == dtBoolean)
            Item = Variant(Data[0] != 0);
        break;
    case SQL_LONG:
        if (DT == dtInt32)
            Item = Variant(Marshal::ReadInt32(Data));
        else if (DT == dtUInt16)
            Item = Variant(Marshal::ReadUInt16(Data));
        break;
    default: { // SQL_INT64
        const int64_t V = Marshal::ReadInt64(Data);
        if (DT == dtInt64)
            Item = Variant(V);
        else if (DT == dtUInt32)
            Item = Variant(Marshal::ReadUInt32(Data));
        else if (DT == dtUInt64)
            Item = Variant(Marshal::ReadUInt64(Data));
        else if (DT == dtCurrency || DT == dtBCD)
            Item = Variant(Currency::FromRaw(V));
        else if (DT == dtFMTBCD)
            Item = VarFMTBcdCreate(ScaledInt64ToBcd(V, -SQLVAR.sqlscale()));
        break;
    }
    }
}

Variant ReadFloat(int16_t SQLType, const char* Data) {
    if (SQLType == SQL_DOUBLE) return Variant(Marshal::ReadDouble(Data));
    float V;
    std::memcpy(&V, Data, sizeof(V));
    return Variant(static_cast<double>(V));
}

Variant ReadDateTime(int16_t SQLType, const char* Data) {
    if (SQLType == SQL_TIMESTAMP)
        return VarFromDateTime(ReadServerValue(&JexTimeStampToDateTime, Data));
    if (SQLType == SQL_TYPE_TIME) return VarFromDateTime(ReadServerValue(&JexTimeToDateTime, Data));
    return VarFromDateTime(ReadServerValue(&JexDateToDateTime, Data));
}

// A TEXT or VARYING entry as a GUID, bytes or text, as the parameter asks.
Variant ReadText(const TGDSCommand& Command, const TJexParamDesc& Param, TSQLVARAccessor& SQLVAR,
                 const char* Data) {
    const uint16_t DT = Param.GetDataType();
    const bool TrimFixedChar = Command.GetTrimFixedChar();
    int32_t Length = SQLVAR.sqllen();
    if (SQLVAR.sqltype() == SQL_VARYING) {
        Length = Marshal::ReadInt16(Data);
        Data += 2;
    }
    Length = std::clamp(Length, 0, Param.GetBindBufferSize());
    if ((DT == dtFixedChar || DT == dtFixedWideChar) && TrimFixedChar)
        TGDSCommand::TrimBuffer(Data, Length);
    const bool Octets = (SQLVAR.sqlsubtype() & 0xFF) == 1;
    if ((DT == dtGuid || Param.GetSubDataType() == dtGuid) && Length == 16)
        return Variant(TGDSCommand::BytesToGuid(reinterpret_cast<const uint8_t*>(Data)));
    if (IsParamBytesType(DT)) {
        Variant Bytes = VarArrayCreate({0, Length - 1}, varByte);
        for (int32_t K = 0; K < Length; ++K)
            VarArrayPut(Bytes, Variant(static_cast<uint8_t>(Data[K])), {K});
        return Bytes;
    }
    const bool Unicode = Command.GetGDSConnection()->GetUseUnicode();
    String Text = PtrToStringGDS(Data, Length, Unicode || Octets);
    const bool Fixed = DT == dtFixedChar || DT == dtFixedWideChar;
    if (Unicode && !Octets && Fixed && !TrimFixedChar && Param.GetSize() > 0)
        FitToChars(Text, Param.GetSize());
    return Variant(std::move(Text));
}

} // namespace

void TGDSCommand::ReadOutParam(TJexParamDesc& Param, int32_t ItemIndex, int32_t BufIndex,
                               TSQLVARAccessor& SQLVAR) {
    const bool IsNull = *Param.GetIndicatorPtr(BufIndex) == -1;
    // Every execution sets the flag: a value after a null must not stay null.
    Param.SetItemNull(ItemIndex, IsNull);
    if (IsNull) return;
    const char* Data = static_cast<const char*>(Param.GetInternalValuePtr(BufIndex));
    // The item as it is: a kind that an entry does not give keeps it.
    Variant Item = Param.GetItemValue(ItemIndex);
    bool ReadValue = true;
    const int16_t SQLType = SQLVAR.sqltype();
    switch (SQLType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        ReadInteger(Param.GetDataType(), SQLVAR, Data, Item);
        break;
    case SQL_DOUBLE:
    case SQL_FLOAT:
        Item = ReadFloat(SQLType, Data);
        break;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIME:
    case SQL_TYPE_DATE:
        Item = ReadDateTime(SQLType, Data);
        break;
    case SQL_IB_BOOLEAN:
    case SQL_BOOLEAN:
        Item = Variant(Data[0] != 0);
        break;
    case SQL_BLOB:
    case SQL_QUAD:
        // The id is where the entry pointed: the item, or the blob's own id cell.
        if (IsBlobType(Param.GetDataType()))
            ReadOutBlobParam(*this, Param, ItemIndex, SQLVAR.sqldata());
        ReadValue = false;
        break;
    case SQL_ARRAY:
        if (Param.GetDataType() == dtJexArray)
            ReadOutArrayParam(*this, Param, ItemIndex, SQLVAR.sqldata());
        ReadValue = false;
        break;
    case SQL_TEXT:
    case SQL_VARYING:
        Item = ReadText(*this, Param, SQLVAR, Data);
        // A Firebird 4 server sends an FMTBCD that is no INT128 or DECFLOAT as text.
        if (Param.GetDataType() == dtFMTBCD && GetIsFB4Connection() && VarIsStr(Item))
            Item = FB4NumberValue(Trim(VarToStr(Item)), dtFMTBCD);
        break;
    case SQL_INT128:
    case SQL_DEC16:
    case SQL_DEC34:
        Item = FB4NumberValue(ReadFB4Number(*this, SQLType, SQLVAR.sqlscale(), Data),
                              Param.GetDataType());
        break;
    case SQL_TIMESTAMP_TZ_EX:
    case SQL_TIME_TZ_EX:
    case SQL_TIMESTAMP_TZ:
    case SQL_TIME_TZ:
        ReadOutTimeZoneParam(*this, Param, ItemIndex, SQLVAR.sqldata());
        ReadValue = false;
        break;
    default:
        ReadValue = false;
        break;
    }
    if (ReadValue) Param.SetItemValue(ItemIndex, std::move(Item));
}

// ---- Rebinding values ----

namespace {

// Kinds whose entry does not depend on the value: a new value only rewrites the item.
bool IsPlainValueType(uint16_t T) {
    switch (T) {
    case dtInt8:
    case dtInt16:
    case dtUInt8:
    case dtBoolean:
    case dtInt32:
    case dtUInt16:
    case dtInt64:
    case dtUInt32:
    case dtUInt64:
    case dtSingle:
    case dtFloat:
    case dtCurrency:
    case dtBCD:
    case dtDate:
    case dtTime:
    case dtDateTime:
    case dtSQLTimeStamp:
        return true;
    default:
        return false;
    }
}

} // namespace

// False for Other, whose values all take a converting writer. Text needs its entry's
// shape: WriteTextValue writes it. One switch, so that a kept binding's loop takes a
// single jump per value.
template <class TTextWriter>
[[gnu::always_inline]] inline bool TGDSCommand::WriteKindValue(TBoundKind ValueKind,
                                                               const Variant& Value, void* Item,
                                                               TTextWriter WriteTextValue) {
    using Kind = TBoundKind;
    switch (ValueKind) {
    case Kind::Text:
        return WriteTextValue();
    case Kind::Int32: {
        const int64_t* Integer = Value.IntegerPtr();
        if (Integer == nullptr || *Integer < INT32_MIN || *Integer > INT32_MAX) return false;
        Marshal::WriteInt32(Item, static_cast<int32_t>(*Integer));
        return true;
    }
    case Kind::Int64: {
        const int64_t* Integer = Value.IntegerPtr();
        if (Integer == nullptr) return false;
        Marshal::WriteInt64(Item, *Integer);
        return true;
    }
    case Kind::Double: {
        const double* Number = Value.DoublePtr();
        if (Number == nullptr) return false;
        Marshal::WriteDouble(Item, *Number);
        return true;
    }
    case Kind::Currency:
        if (Value.VarType() != varCurrency) return false;
        Marshal::WriteInt64(Item, Value.AsCurrency().Raw);
        return true;
    case Kind::TimeStamp:
        // A date-time value is written as it is in every dialect.
        if (Value.VarType() != varDate) return false;
        DateTimeToJexTimeStamp(*Value.DoublePtr(), Item);
        return true;
    default:
        return false;
    }
}

// What ConvertParamValue does for an input of such a kind: a value of the parameter's own
// kind goes straight in, the writers below convert the rest.
[[gnu::always_inline]] inline void TGDSCommand::WritePlainValue(TJexParamDesc& Param,
                                                                const Variant& Value, void* Item,
                                                                TSQLVARAccessor& SQLVAR) {
    // Text never comes here.
    if (WriteKindValue(OwnValueKind(Param, false), Value, Item, [] { return false; })) return;
    switch (Param.GetDataType()) {
    case dtFloat:
        if (int64_t Scaled = 0; IsExactNumberDBType(Param.GetDBType()) &&
                                ExactScaledValue(Value, Param.GetScale(), Scaled)) {
            SQLVAR.sqlscale(static_cast<int16_t>(-Param.GetScale()));
            return Marshal::WriteInt64(Item, Scaled);
        }
        return WriteFloat(*this, Param, Value, Item, SQLVAR);
    case dtSingle:
        return WriteFloat(*this, Param, Value, Item, SQLVAR);
    case dtCurrency:
    case dtBCD:
        // What WriteBcd does for these kinds; a Currency value needs no NumberValue copy.
        if (Value.VarType() == varCurrency)
            return Marshal::WriteInt64(Item, CurrencyUnits(Param, Value));
        return Marshal::WriteInt64(Item, CurrencyUnits(Param, NumberValue(Value)));
    case dtDateTime:
    case dtSQLTimeStamp:
    case dtDate:
    case dtTime:
        return WriteDateTime(*this, Param, Value, Item);
    default:
        return WriteInteger(Param, Value, Item);
    }
}

bool TGDSCommand::IsPlainInput(const TJexParamDesc& Param) {
    return Param.IsInputLike() && IsPlainValueType(Param.GetDataType()) &&
           Param.GetSubDataType() != dtGuid && !Param.IsTimeStampTZType() &&
           !IsFB4Type(Param.GetDBType());
}

// A plain value's entry depends on its parameter alone, never on the value: the first
// row's entry gives every later row its shape.
void TGDSCommand::BindPlainRows(TJexParamDesc& Param, int32_t Entry, int32_t Step, int32_t Rows) {
    if (Rows < 2) return;
    const TSQLVARAccessor& First = FInXSQLDA->Vars(Entry);
    const auto Type = static_cast<int16_t>(First.sqltype() | 1);
    const uint16_t Length = First.sqllen();
    const int16_t Scale = First.sqlscale();
    const TRowArrays Arrays = RowArrays(*FInXSQLDA, Param, Entry, Step, Rows, FBatchOffset);
    for (int32_t Row = 1; Row < Rows; ++Row) {
        const Variant Value = Param.GetItemValue(Row + FBatchOffset);
        const bool IsNull = ItemMarkedNull(Param, Value.VarType(), Row + FBatchOffset);
        int16_t* Indicator = &Arrays.Indicators[Row];
        *Indicator = IsNull ? -1 : 0;
        TSQLVARAccessor& SQLVAR = FInXSQLDA->Vars(Entry + Row * Step);
        void* Item = IsNull ? nullptr : Arrays.Items + Row * Arrays.ItemSize;
        SQLVAR.Bind(Type, Length, Scale, Indicator, Item);
        if (!IsNull) WritePlainValue(Param, Value, Item, SQLVAR);
    }
}

bool TGDSCommand::IsPlainTextInput(const TJexParamDesc& Param) {
    return Param.IsInputLike() && IsParamTextType(Param.GetDataType()) &&
           Param.GetSubDataType() != dtGuid && !Param.IsTimeStampTZType() &&
           !IsFB4Type(Param.GetDBType());
}

// Each value goes as PrepareTexts found its bytes; the entry's shape follows the value.
void TGDSCommand::BindTextRows(TJexParamDesc& Param, int32_t Entry, int32_t Step, int32_t Rows,
                               const TInputShape* Shape) {
    if (Rows < 2) return;
    const TRowArrays Arrays = RowArrays(*FInXSQLDA, Param, Entry, Step, Rows, FBatchOffset);
    for (int32_t Row = 1; Row < Rows; ++Row) {
        const std::string_view Text = FTextViews[static_cast<size_t>(Row)];
        const int32_t ItemIndex = Row + FBatchOffset;
        const bool IsNull = ItemMarkedNull(Param, Param.GetItemType(ItemIndex), ItemIndex);
        int16_t* Indicator = &Arrays.Indicators[Row];
        *Indicator = IsNull ? -1 : 0;
        TSQLVARAccessor& SQLVAR = FInXSQLDA->Vars(Entry + Row * Step);
        void* Item = IsNull ? nullptr : Arrays.Items + Row * Arrays.ItemSize;
        SQLVAR.sqlind(Indicator);
        SQLVAR.sqlprecision(0);
        SQLVAR.sqldata(Item);
        if (IsNull)
            SQLVAR.sqltype(SQL_TEXT + 1);
        else
            WriteText(Param, Text.data(), Text.size(), Item, SQLVAR, Shape);
    }
}

void TGDSCommand::ForgetBinding() {
    FValueBinding.Valid = false;
    FBatchDescribed = false;
    FInputShapesRead = false;
    FInputShapes.clear();
}

TGDSCommand::TBoundKind TGDSCommand::OwnValueKind(const TJexParamDesc& Param, bool IntegerEntry) {
    using Kind = TBoundKind;
    const bool Exact = IsExactNumberDBType(Param.GetDBType());
    switch (Param.GetDataType()) {
    case dtInt32:
    case dtUInt16:
        return Kind::Int32;
    case dtInt64:
    case dtUInt32:
    case dtUInt64:
        return Kind::Int64;
    case dtFloat:
        return Exact || IntegerEntry ? Kind::Other : Kind::Double;
    case dtCurrency:
    case dtBCD:
        // Where CurrencyUnits takes a Currency's units as they are.
        return !Exact || (Param.GetScale() == 4 && StorageBits(Param) == 64) ? Kind::Currency
                                                                             : Kind::Other;
    case dtDateTime:
    case dtSQLTimeStamp:
        return Kind::TimeStamp;
    default:
        return Kind::Other;
    }
}

[[gnu::always_inline]] inline bool TGDSCommand::WriteOwnValue(TBoundValue& Bound,
                                                              const Variant& Value, bool Utf8) {
    return WriteKindValue(Bound.Kind, Value, Bound.Item, [&] {
        // Text that goes as it is, in the described shape.
        const String* Text = Value.StringPtr();
        if (Text == nullptr || !Utf8) return false;
        const size_t Length = SentTextLength(*Text, Bound.Size, true);
        return Length + 4 <= static_cast<size_t>(Bound.ItemSize) &&
               WriteShapedText(Bound, Text->data(), Length);
    });
}

bool TGDSCommand::WriteShapedText(TBoundValue& Bound, const char* Text, size_t Length) {
    if (Bound.ShapedBytes < 0 || Length > static_cast<size_t>(Bound.ShapedBytes)) return false;
    Marshal::WriteInt16(Bound.Item, static_cast<int16_t>(Length));
    if (Length > 0) std::memcpy(Bound.Item + 2, Text, Length);
    if (!Bound.InShape) {
        Bound.SQLVAR->sqltype(SQL_VARYING + 1);
        Bound.SQLVAR->sqllen(Bound.Shape->SQLLen);
        Bound.SQLVAR->sqlsubtype(Bound.Shape->SQLSubType);
        Bound.InShape = true;
    }
    return true;
}

namespace {

// Bytes of a kept value's block: its indicator in a word of its own, then its item,
// rounded up to whole words so that the next indicator stays aligned.
constexpr size_t BoundWord = 8;
size_t BoundBytes(int32_t ItemSize) {
    return BoundWord + (static_cast<size_t>(ItemSize) + BoundWord - 1) / BoundWord * BoundWord;
}

// The longest text that WriteText puts in a described shape of SQLLen bytes without
// counting its characters (FittedTextLength keeps it whole); -1 where the item cannot
// hold the shape.
int32_t ShapedTextBytes(uint16_t SQLLen, int16_t SQLSubType, int32_t ItemSize) {
    if (SQLLen + 2 > ItemSize) return -1;
    const int32_t Charset = SQLSubType & 0xFF;
    if (Charset == 1 || Charset >= CharSetMapSize) return SQLLen;
    const int32_t Width = CharSetMap[static_cast<size_t>(Charset)].CharSetWidth;
    if (Width < 1 || (!IsUnicodeCharsetID(Charset) && Width != 1)) return SQLLen;
    return SQLLen / Width;
}

} // namespace

// Kept when every parameter is a bound input of a kind whose entry a new value leaves as
// it is (text entries are rewritten whole), bound once. The kept items and indicators
// move into one block, which the entries point to from then on: an execution reads and
// writes a few adjacent lines rather than two allocations per parameter.
void TGDSCommand::KeepValueBinding() {
    TValueBinding& Binding = FValueBinding;
    Binding.Valid = false;
    Binding.Values.clear();
    if (IsBatchCommand() || FBatchIters > 1 || FBatchOffset != 0 || !FInXSQLDA) return;
    size_t BlockBytes = 0;
    for (int32_t I = 0; I < FParams.Count(); ++I) {
        auto& Param = static_cast<TJexParamDesc&>(*FParams[I]);
        const uint16_t DT = Param.GetDataType();
        const bool Text = IsParamTextType(DT);
        if (!Param.IsInputLike() || !Param.GetIsBound() || Param.GetArraySize() > 1 ||
            (!Text && !IsPlainValueType(DT)) || Param.GetSubDataType() == dtGuid ||
            Param.IsTimeStampTZType() || IsFB4Type(Param.GetDBType()) ||
            Param.GetBindBuffer() == nullptr || I >= FInXSQLDA->VarCount())
            return;
        TBoundValue Bound;
        Bound.Param = &Param;
        Bound.Stamp = Param.GetDescriptionStamp();
        Bound.Size = Param.GetSize();
        Bound.ItemSize = Param.GetBindBufferSize();
        Bound.SQLVAR = &FInXSQLDA->Vars(I);
        Bound.Shape = Text ? InputTextShape(I) : InputIntegerShape(Param, I);
        Bound.Kind = Text ? TBoundKind::Text : OwnValueKind(Param, Bound.Shape != nullptr);
        if (Text && Bound.Shape != nullptr)
            Bound.ShapedBytes =
                ShapedTextBytes(Bound.Shape->SQLLen, Bound.Shape->SQLSubType, Bound.ItemSize);
        Binding.Values.push_back(Bound);
        BlockBytes += BoundBytes(Bound.ItemSize);
    }
    // The entries point at the parameters' own items now: the block is free to move.
    Binding.Block.assign(BlockBytes, 0);
    char* At = Binding.Block.data();
    for (TBoundValue& Bound : Binding.Values) {
        TJexParamDesc& Param = *Bound.Param;
        TSQLVARAccessor& SQLVAR = *Bound.SQLVAR;
        Bound.Indicator = reinterpret_cast<int16_t*>(At);
        Bound.Item = At + BoundWord;
        // A null entry has no data, any other its item: the indicator tells which.
        const bool Null = SQLVAR.sqldata() == nullptr;
        *Bound.Indicator = Null ? -1 : 0;
        std::memcpy(Bound.Item, Param.GetBindBuffer(), static_cast<size_t>(Bound.ItemSize));
        SQLVAR.sqlind(Bound.Indicator);
        if (!Null) SQLVAR.sqldata(Bound.Item);
        At += BoundBytes(Bound.ItemSize);
    }
    Binding.XSQLDA = FInXSQLDA->GetXSQLDA();
    Binding.Unicode = FGDSConnection->GetUseUnicode();
    Binding.Dialect = FGDSConnection->GetSQLDialect();
    // The stamps were read now: the first reuse compares them once.
    Binding.NewestStamp = 0;
    Binding.Valid = true;
}

bool TGDSCommand::RebindValues() {
    TValueBinding& Binding = FValueBinding;
    if (!Binding.Valid || IsBatchCommand() || FBatchIters > 1 || FBatchOffset != 0) return false;
    if (!FInXSQLDA || FInXSQLDA->GetXSQLDA() != Binding.XSQLDA ||
        static_cast<size_t>(FParams.Count()) != Binding.Values.size() ||
        FGDSConnection->GetUseUnicode() != Binding.Unicode ||
        FGDSConnection->GetSQLDialect() != Binding.Dialect)
        return false;
    // Each parameter is compared only after some description changed somewhere.
    if (TParamDesc::NewestDescriptionStamp() != Binding.NewestStamp && !SameBoundParams())
        return false;
    // Values of the parameters' own kinds leave their entries as they are, unless an entry
    // was null; the others take RebindValue.
    const bool Utf8 = Binding.Unicode || TEncoding::DefaultCodePage() == CodePageUtf8;
    for (TBoundValue& Bound : Binding.Values) {
        const Variant& Value = Bound.Param->GetValue();
        if (!WriteOwnValue(Bound, Value, Utf8)) {
            if (!RebindValue(Bound, Value)) return false;
        } else if (*Bound.Indicator != 0) {
            *Bound.Indicator = 0;
            Bound.SQLVAR->sqldata(Bound.Item);
        }
    }
    return true;
}

// Out of line: its code would only stretch the lines every execution runs.
[[gnu::noinline]] bool TGDSCommand::SameBoundParams() {
    TValueBinding& Binding = FValueBinding;
    const uint64_t Newest = TParamDesc::NewestDescriptionStamp();
    for (size_t I = 0; I < Binding.Values.size(); ++I) {
        const TBoundValue& Bound = Binding.Values[I];
        if (FParams[static_cast<int32_t>(I)] != Bound.Param ||
            Bound.Param->GetDescriptionStamp() != Bound.Stamp)
            return false;
    }
    Binding.NewestStamp = Newest;
    return true;
}

// Kept out of the loop above, so that its code stays a few lines long. A value that
// cannot be written here (text outgrowing its item) leaves the rest to a full binding,
// which writes every value again.
[[gnu::noinline]] bool TGDSCommand::RebindValue(TBoundValue& Bound, const Variant& Value) {
    TJexParamDesc& Param = *Bound.Param;
    TSQLVARAccessor& SQLVAR = *Bound.SQLVAR;
    // Only Null, Empty and references need the descriptor's rule.
    const TVarType Type = Value.VarType();
    const bool IsNull =
        (Type == varNull || Type == varEmpty || (Type & varByRef) != 0) && Param.GetItemNull(0);
    if (IsNull) {
        *Bound.Indicator = -1;
        SetBoundType(Param, SQLVAR, true, Value, Bound.IntegerEntry());
        SQLVAR.sqldata(nullptr);
        Bound.InShape = false;
        return true;
    }
    if (Bound.Kind == TBoundKind::Text) {
        // The variant's own text when it goes unchanged; converted text otherwise.
        const bool Unicode = FValueBinding.Unicode;
        const String* Text = Value.StringPtr();
        size_t Length = 0;
        if (Text != nullptr && (Unicode || TEncoding::DefaultCodePage() == CodePageUtf8)) {
            Length = SentTextLength(*Text, Bound.Size, true);
        } else {
            String& Sent = FTexts.empty() ? FTexts.emplace_back() : FTexts[0];
            Sent = SentText(Value, Bound.Size, Unicode);
            Text = &Sent;
            Length = Sent.size();
        }
        if (Length + 4 > static_cast<size_t>(Bound.ItemSize)) return false;
        if (!WriteShapedText(Bound, Text->data(), Length)) {
            WriteText(Param, Text->data(), Length, Bound.Item, SQLVAR, Bound.Shape);
            Bound.InShape = false;
        }
    } else if (Bound.Shape != nullptr && Param.GetDataType() == dtFloat) {
        WriteExactInput(Param, Value, Bound.Item, *Bound.Shape);
    } else {
        WritePlainValue(Param, Value, Bound.Item, SQLVAR);
    }
    *Bound.Indicator = 0;
    SQLVAR.sqldata(Bound.Item);
    return true;
}

} // namespace zemfa
