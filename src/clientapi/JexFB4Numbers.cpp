/*
 * Carries INT128 and DECFLOAT numbers between variants and the client's binary form, with text as
 * the step between. On the way out FB4NumberText makes the text and WriteFB4Number has the client
 * convert it; on the way in ReadFB4Number gets the client's text and FB4NumberValue turns it into
 * a variant. Both functions that call the client first require that it has the type and check the
 * command's status afterwards.
 */
#include "clientapi/JexFB4Numbers.h"

#include "client/GDS.h"
#include "client/JexError.h"
#include "client/OOApi.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/JexParamDesc.h"
#include "framework/KyConsts.h"
#include "framework/MemDataTypes.h"
#include "rtl/FmtBcd.h"
#include "rtl/SysUtils.h"

#include <cmath>
#include <limits>

namespace zemfa {

namespace {

const char* TypeName(int32_t DBType) {
    return DBType == dbtInt128       ? "INT128"
           : DBType == dbtDecFloat16 ? "DECFLOAT(16)"
                                     : "DECFLOAT(34)";
}

int32_t DBTypeOf(int16_t SQLType) {
    // Every SQL type other than SQL_INT128 and SQL_DEC16 counts as DECFLOAT(34), so callers must
    // pass one of the three.
    return SQLType == SQL_INT128 ? dbtInt128 : SQLType == SQL_DEC16 ? dbtDecFloat16 : dbtDecFloat34;
}

// The object interface of a client that converts values of the type; a client without
// one (an older Firebird or InterBase client) is refused before any call.
TOOApi& RequireFB4Type(TGDSCommand& Command, int32_t DBType) {
    TGDS* GDS = Command.GetGDS();
    TOOApi* Api = GDS != nullptr ? GDS->OOApi() : nullptr;
    IUtil* Util = Api != nullptr ? Api->GetUtilIntf() : nullptr;
    // A null at any step of the chain counts as lacking the type, which lets the callers use the
    // returned reference without a test.
    const bool Has =
        Util != nullptr && (DBType == dbtInt128 ? Util->HasInt128() : Util->HasDecFloat());
    if (!Has)
        RaiseError(String("The client library has no ") + TypeName(DBType) +
                   " values: they need a Firebird 4 or later client and server");
    return *Api;
}

// Infinity, -Infinity and NaN (signaling or not, with or without a payload) as the client
// writes them; no other text.
bool SpecialDouble(const String& Text, double& Value) {
    const bool Negative = !Text.empty() && Text[0] == '-';
    // Only one leading sign is cut off, and case is ignored: "-Infinity" is compared as
    // "INFINITY".
    const String Word =
        UpperCase(Text.substr(Negative || (!Text.empty() && Text[0] == '+') ? 1 : 0));
    if (Word == "INF" || Word == "INFINITY") {
        Value = Negative ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
        return true;
    }
    if (Word.rfind("NAN", 0) == 0 || Word.rfind("SNAN", 0) == 0) {
        Value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}

} // namespace

bool IsFB4NumberDBType(int32_t DBType) {
    return DBType == dbtInt128 || DBType == dbtDecFloat16 || DBType == dbtDecFloat34;
}

String FB4NumberText(const Variant& Value, uint16_t DataType) {
    const bool Text = DataType == dtString || DataType == dtFixedChar || DataType == dtWideString ||
                      DataType == dtFixedWideChar;
    if (VarIsStr(Value) || Text) {
        String Text = Trim(VarToStr(Value));
        // Text may come with the process's decimal separator: where that is a comma, "1,5" goes
        // out as "1.5".
        const char Separator = FormatSettings().DecimalSeparator;
        if (Separator != '.')
            for (char& C : Text)
                if (C == Separator) C = '.';
        return Text;
    }
    if (DataType == dtFloat) return FloatToStr(Value.AsDouble(), TFormatSettings::Invariant());
    if (DataType == dtFMTBCD) return BcdToStr(Value.AsBcd(), TFormatSettings::Invariant());
    throw Exception(SUnknownDataType);
}

void WriteFB4Number(TGDSCommand& Command, int32_t DBType, int32_t Scale, const String& Text,
                    void* Item) {
    TOOApi& Api = RequireFB4Type(Command, DBType);
    const AnsiString Value(Text);
    if (DBType == dbtInt128)
        Api.StrToInt128(Scale, Value, Item);
    else
        Api.StrToSQLDecFloat(DBType == dbtDecFloat16 ? SQL_DEC16 : SQL_DEC34, Value, Item);
    // The conversion's result is not looked at here; a failure shows only in the command's status,
    // so this check must follow the call directly.
    Command.CheckStatusIntf();
}

String ReadFB4Number(TGDSCommand& Command, int16_t SQLType, int32_t Scale, const void* Data) {
    TOOApi& Api = RequireFB4Type(Command, DBTypeOf(SQLType));
    const AnsiString Text = SQLType == SQL_INT128
                                ? Api.Int128ToStr(Data, Scale)
                                : Api.SQLDecFloatToStr(Data, static_cast<uint32_t>(SQLType));
    Command.CheckStatusIntf();
    return Text;
}

Variant FB4NumberValue(const String& Text, uint16_t DataType) {
    if (DataType == dtFloat) {
        double Value = 0;
        // A DECFLOAT(34) such as 1E+6000 lies far beyond the largest double, about 1.8E+308; when
        // the parse refuses a text, the error is raised instead of returning the 0 set above.
        if (SpecialDouble(Text, Value) || TryStrToFloat(Text, Value, TFormatSettings::Invariant()))
            return Variant(Value);
        throw EConvertError("The value " + Text + " is beyond the range of a double");
    }
    if (DataType == dtFMTBCD) {
        TBcd Bcd;
        if (TryStrToBcd(Text, Bcd, TFormatSettings::Invariant())) return VarFMTBcdCreate(Bcd);
        throw EConvertError("The value " + Text + " cannot be held by a BCD");
    }
    return Variant(Text);
}

} // namespace zemfa
