/*
 * Builds the byte block that carries connection options to isc_attach_database. CreateDPB writes
 * the version byte, then the items from TDPBSettings, then those from the free-form lines, which
 * WriteParamLine parses and turns into items one by one. Both append through a TDPBWriter to the
 * same buffer, so the order of calls is the order of bytes. The client version decides how some
 * texts are encoded and whether newer items are written. A bad line raises and no block is
 * returned.
 */
#include "clientapi/JexDPB.h"

#include "client/ClientVersion.h"
#include "clientapi/JexCreateDatabase.h"
#include "clientapi/JexEncoding.h"
#include "clientapi/JexGlobals.h"
#include "clientapi/JexMessages.h"

#include <algorithm>

namespace zemfa {

namespace {

// WriteParamLine derives a code from a name's position in DPBConstantNames plus one, so the codes
// here that lines reach by name must agree with the order of that table.
constexpr uint8_t isc_dpb_version1 = 1;
constexpr uint8_t isc_dpb_num_buffers = 5;
constexpr uint8_t isc_dpb_sweep = 10;
constexpr uint8_t isc_dpb_sweep_interval = 22;
constexpr uint8_t isc_dpb_online_dump = 33;
constexpr uint8_t isc_dpb_user_name = 28;
constexpr uint8_t isc_dpb_password = 29;
constexpr uint8_t isc_dpb_lc_ctype = 48;
constexpr uint8_t isc_dpb_sql_role_name = 60;
constexpr uint8_t isc_dpb_sql_dialect = 63;
constexpr uint8_t isc_dpb_no_db_triggers = 72;
constexpr uint8_t isc_dpb_trusted_auth = 73;
constexpr uint8_t isc_dpb_old_overwrite = 76;
constexpr uint8_t isc_dpb_utf8_filename = 77;
constexpr uint8_t isc_dpb_config = 87;
constexpr uint8_t isc_dpb_session_time_zone = 91;
constexpr uint8_t isc_dpb_set_bind = 93;
constexpr uint8_t isc_dpb_decfloat_round = 94;
constexpr uint8_t isc_dpb_decfloat_traps = 95;

// Appends to a buffer it only refers to, so the buffer must outlive the writer. Nothing already
// written is changed or removed.
class TDPBWriter {
public:
    explicit TDPBWriter(TBytes& Block) : FBlock(Block) {}

    void Bytes(std::initializer_list<uint8_t> Values) {
        FBlock.insert(FBlock.end(), Values.begin(), Values.end());
    }
    // A one-byte length cannot tell more than 255 bytes: refuse rather than wrap.
    void StringItem(uint8_t Code, const TBytes& Value, const String& ItemName) {
        // The length counts encoded bytes, not characters. Checking before the first push_back
        // keeps a refused item from leaving half its bytes in the block.
        if (Value.size() > 255) RaiseError(SParamValueTooLong(ItemName, Value.size()));
        FBlock.push_back(Code);
        FBlock.push_back(static_cast<uint8_t>(Value.size()));
        FBlock.insert(FBlock.end(), Value.begin(), Value.end());
    }
    void Int32Item(uint8_t Code, int32_t Value) {
        // Going through uint32_t keeps the shifts free of sign effects. The low byte goes first
        // whatever the machine's own order: 20000 (0x4E20) is written as 32, 78, 0, 0 after the
        // code and the length 4.
        const auto U = static_cast<uint32_t>(Value);
        Bytes({Code, 4, static_cast<uint8_t>(U), static_cast<uint8_t>(U >> 8),
               static_cast<uint8_t>(U >> 16), static_cast<uint8_t>(U >> 24)});
    }

private:
    TBytes& FBlock;
};

// A wider value would reach the server cut to its low byte.
uint8_t DialectByte(int32_t Dialect) {
    // The range is checked on the full integer, before the cast: 259 would otherwise pass as
    // dialect 3.
    if (Dialect < 1 || Dialect > 3)
        RaiseError("Invalid SQL dialect " + IntToStr(Dialect) + ": use 1, 2 or 3");
    return static_cast<uint8_t>(Dialect);
}

String ItemName(uint8_t Code) {
    if (Code == isc_dpb_config) return "config";
    // Inverse of the lookup in WriteParamLine: code 1 is entry 0. Code 0 must not get here, as the
    // index would wrap.
    return String(DPBConstantNames[Code - 1]);
}

[[noreturn]] void RaiseBadLine(const String& Line) {
    RaiseError(Format(SDPBLineInvalid, {Trim(Line)}));
}

// The integer value of a line, within Low .. High.
int32_t LineInteger(const String& Line, const String& Value, int32_t Low, int32_t High) {
    // Text that is no integer raises EConvertError here; a number out of range raises with the
    // whole line in the message.
    const int32_t Result = StrToInt(Value);
    if (Result < Low || Result > High) RaiseBadLine(Line);
    return Result;
}

uint8_t LineByte(const String& Line, const String& Value) {
    // The range makes the cast lossless: 256 raises instead of becoming 0.
    return static_cast<uint8_t>(LineInteger(Line, Value, 0, 255));
}

void WriteParamLine(TDPBWriter& W, const String& Line, int64_t Version) {
    if (Trim(Line).empty()) return;
    // Only the first "=" splits the line, so a value may hold more of them: "password=a=b" gives
    // the value "a=b".
    const size_t Eq = Line.find('=');
    const String NamePart = Eq == String::npos ? String() : LowerCase(Trim(Line.substr(0, Eq)));
    String Name = NamePart.empty() ? LowerCase(Trim(Line)) : NamePart;
    String Value = Eq == String::npos ? String() : Trim(Line.substr(Eq + 1));
    // The prefix is optional and, after LowerCase, may be in any case:
    // "ISC_DPB_Sweep_Interval=20000" and "sweep_interval=20000" give the same item.
    if (Name.rfind("isc_dpb_", 0) == 0) Name.erase(0, 8);
    if (NamePart.empty()) {
        // The lines share the list with the clauses of CREATE DATABASE, which an attach
        // leaves alone; any other line without a name before "=" is a mistake.
        if (Eq == String::npos && IsCreateDatabaseClause(Line)) return;
        // A line such as "=5" has a separator but no name and raises; utf8_filename is the one
        // item accepted without "=".
        if (Eq != String::npos || Name != "utf8_filename") RaiseBadLine(Line);
    }

    uint8_t Code = 0;
    // An alias, not a code name: "WireCompression=true" becomes a config item whose text is the
    // setting and its value.
    if (Name == "wirecompression") {
        Code = isc_dpb_config;
        Value = "WireCompression=" + Value;
    } else {
        const auto It = std::find(DPBConstantNames.begin(), DPBConstantNames.end(), Name);
        // A name that is not in the table leaves Code at 0, which the switch reports as unknown.
        if (It != DPBConstantNames.end())
            Code = static_cast<uint8_t>(It - DPBConstantNames.begin() + 1);
    }

    switch (Code) {
    case 5:
    case 9:
    case 13:
    case 17:
    case 24:
    case 27:
    case 34:
    case 54:
        W.Bytes({Code, 1, LineByte(Line, Value)});
        break;
    case isc_dpb_sql_dialect:
        W.Bytes({Code, 1, DialectByte(StrToInt(Value))});
        break;
    case isc_dpb_sweep:
        // The line's value is ignored here; the item is the same whatever follows "=".
        W.Bytes({isc_dpb_sweep, 1, 2});
        break;
    case 21:
    case 23:
    case 25:
    case 26:
        W.Bytes({Code, 1, 0});
        break;
    case isc_dpb_sweep_interval:
        W.Int32Item(Code, LineInteger(Line, Value, 0, INT32_MAX));
        break;
    case isc_dpb_online_dump:
    case isc_dpb_old_overwrite:
        W.Bytes({Code, LineByte(Line, Value)});
        break;
    case isc_dpb_utf8_filename:
        W.Bytes({isc_dpb_utf8_filename, 0});
        break;
    case 18:
    case 19:
    case 20:
    case isc_dpb_user_name:
    case isc_dpb_password:
    case 30:
    case 36:
    case 47:
    case isc_dpb_lc_ctype:
    case 74:
    case 75:
    case 85:
        W.StringItem(Code, DefaultEncodingBytes(Value), ItemName(Code));
        break;
    case isc_dpb_sql_role_name:
        W.StringItem(Code,
                     IsFirebirdNumberFrom(Version, cv25) ? Utf8Bytes(Value)
                                                         : DefaultEncodingBytes(Value),
                     ItemName(Code));
        break;
    case isc_dpb_config:
    case isc_dpb_session_time_zone:
    case isc_dpb_set_bind:
    case isc_dpb_decfloat_round:
    case isc_dpb_decfloat_traps:
        // For a client below cv30 the line is dropped without an error, and its value is not
        // checked for length either.
        if (IsFirebirdNumberFrom(Version, cv30))
            W.StringItem(Code, DefaultEncodingBytes(Value), ItemName(Code));
        break;
    case 0:
        RaiseError(Format(SDPBConstantUnknown, {Name}));
    default:
        // Reached by names the table has but no case handles, such as codes 72 and 73, which
        // CreateDPB writes from its settings.
        RaiseError(Format(SDPBConstantNotSupported, {ItemName(Code)}));
    }
}

} // namespace

// A Charset that is already UTF8 is returned as spelled; any other is replaced in Unicode mode,
// even an empty one.
String EffectiveCharset(const String& Charset, bool UseUnicode, bool Utf8Available) {
    if (!UseUnicode || UpperCase(Charset) == "UTF8") return Charset;
    return Utf8Available ? "UTF8" : "UNICODE_FSS";
}

TBytes CreateDPB(const TDPBSettings& S, const std::vector<String>& Params) {
    TBytes Block;
    Block.reserve(2048);
    TDPBWriter W(Block);
    W.Bytes({isc_dpb_version1});
    const int64_t V = S.ClientVersion;
    // Utf8From is the first client version that gets the text as UTF-8: cv30 for user name and
    // password, cv25 for the role.
    const auto Text = [V](const String& Value, int64_t Utf8From) {
        return IsFirebirdNumberFrom(V, Utf8From) ? Utf8Bytes(Value) : DefaultEncodingBytes(Value);
    };
    if (!S.Username.empty()) W.StringItem(isc_dpb_user_name, Text(S.Username, cv30), "user_name");
    if (!S.Password.empty()) W.StringItem(isc_dpb_password, Text(S.Password, cv30), "password");
    const String Charset = EffectiveCharset(S.Charset, S.UseUnicode, S.Utf8Available);
    if (!Charset.empty()) W.StringItem(isc_dpb_lc_ctype, DefaultEncodingBytes(Charset), "lc_ctype");
    if (!S.Role.empty()) W.StringItem(isc_dpb_sql_role_name, Text(S.Role, cv25), "sql_role_name");
    if (S.TrustedAuthentication) W.Bytes({isc_dpb_trusted_auth, 1, 0});
    if (S.NoDBTriggers) W.Bytes({isc_dpb_no_db_triggers, 1, 1});
    if (S.WireCompression && IsFirebirdNumberFrom(V, cv30))
        W.StringItem(isc_dpb_config, DefaultEncodingBytes("WireCompression=True"), "config");
    // Written unconditionally, so default settings without lines give the four bytes 1, 63, 1, 3.
    W.Bytes({isc_dpb_sql_dialect, 1, DialectByte(S.SQLDialect)});
    // Lines are not compared with the settings: a user_name line adds a second item behind the one
    // from Username.
    for (const String& Line : Params)
        WriteParamLine(W, Line, V);
    return Block;
}

} // namespace zemfa
