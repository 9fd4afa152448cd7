/*
 * Encodes the byte blocks that attach to a service and start an action, and decodes the bytes the
 * service answers with. BuildServiceAttachBlock writes the version, the login items and then the
 * Params lines, which AddParamsLine looks up in ServiceParams. TServiceStartBlock appends to one
 * buffer; Init drops what it held and puts the action byte in front, so it has to run before the
 * first item. TServiceOutputReader walks a buffer it does not own, and its reads pass through Need
 * before they touch a byte.
 */
#include "admin/JexServiceBlocks.h"

#include "admin/JexAdminConsts.h"
#include "client/ClientVersion.h"
#include "client/JexError.h"
#include "rtl/SysUtils.h"

#include <array>

namespace zemfa {

namespace {

struct TServiceParam {
    const char* Name;
    uint8_t Code;
    bool Accepted;
};

// The row order is part of the interface: a row's public index is its position plus one, so moving
// a row changes what the index functions answer and can break WireCompressionIndex. A row with
// Accepted false is still known by name, which lets AddParamsLine raise "not supported" rather
// than "unknown".
constexpr std::array<TServiceParam, ServiceParamCount> ServiceParams{{
    {"user_name", 28, true},
    {"sys_user_name", 19, false},
    {"sys_user_name_enc", 31, false},
    {"password", 29, true},
    {"password_enc", 30, false},
    {"command_line", 105, false},
    {"db_name", 106, false},
    {"verbose", 107, false},
    {"options", 108, false},
    {"connect_timeout", 57, false},
    {"dummy_packet_interval", 58, false},
    {"sql_role_name", 60, true},
    {"instance_name", 75, true},
    {"wirecompression", 123, true},
}};

// Counted from 1, as ServiceParamIndex answers, so it must stay equal to the position of the
// wirecompression row.
constexpr int32_t WireCompressionIndex = 14;

// One attach item: code, one length byte, the bytes. Name is what the error names.
void AddAttachItem(TBytes& Block, uint8_t Code, const String& Value, const char* Name) {
    // Tested before the first push, so a failed item leaves Block unchanged. For wirecompression
    // the 16 bytes of "WireCompression=" count too, leaving 239 for the value.
    if (Value.size() > 255) RaiseError(Format(SSPBValueTooLong, {Name}));
    Block.push_back(Code);
    Block.push_back(static_cast<uint8_t>(Value.size()));
    Block.insert(Block.end(), Value.begin(), Value.end());
}

// Turns one "name=value" line into an item. "ISC_SPB_User_Name=bob" is lowered, loses its
// 8-character prefix, is found at index 1 and becomes 28, 3, 'b', 'o', 'b'. Only the first '='
// splits, so a value may contain others; a line without one has an empty value, and a line with a
// blank name is skipped.
void AddParamsLine(TBytes& Block, const String& Line, int64_t ClientVersion) {
    const size_t Eq = Line.find('=');
    String Name = Line.substr(0, Eq);
    if (Trim(Name).empty()) return;
    Name = LowerCase(Name);
    const String Value = Eq == String::npos ? String() : Line.substr(Eq + 1);
    if (Name.rfind("isc_spb_", 0) == 0) Name.erase(0, 8);
    const int32_t Index = ServiceParamIndex(Name);
    if (Index == WireCompressionIndex) {
        // An older client gets no item and no error. The setting travels as text inside
        // isc_spb_config, so the code in its table row is not written here.
        if (IsFirebirdNumberFrom(ClientVersion, cv30))
            AddAttachItem(Block, isc_spb_config, "WireCompression=" + Value, "wirecompression");
        return;
    }
    // Has to precede the lookup below, since index 0 would read the row before the first.
    if (Index == 0) RaiseError(Format(SSPBConstantUnknown, {Name}));
    const TServiceParam& Param = ServiceParams[Index - 1];
    if (!Param.Accepted) RaiseError(Format(SSPBConstantNotSupported, {Param.Name}));
    AddAttachItem(Block, Param.Code, Value, Param.Name);
}

void PutWord(TBytes& Data, uint16_t Value) {
    Data.push_back(static_cast<uint8_t>(Value));
    Data.push_back(static_cast<uint8_t>(Value >> 8));
}

} // namespace

const char* ServiceParamName(int32_t Index) {
    return Index >= 1 && Index <= ServiceParamCount ? ServiceParams[Index - 1].Name : "";
}

uint8_t ServiceParamCode(int32_t Index) {
    return Index >= 1 && Index <= ServiceParamCount ? ServiceParams[Index - 1].Code : 0;
}

// The comparison is exact, and the table is in lower case, so AddParamsLine lowers the name before
// it calls this.
int32_t ServiceParamIndex(const String& Name) {
    for (int32_t I = 0; I < ServiceParamCount; ++I)
        if (Name == ServiceParams[I].Name) return I + 1;
    return 0;
}

TBytes BuildServiceAttachBlock(const TServiceLogin& Login, const TStrings& Params,
                               int64_t ClientVersion) {
    TBytes Block{isc_spb_version, isc_spb_current_version};
    if (!Login.Username.empty())
        AddAttachItem(Block, isc_spb_user_name, Login.Username, "user_name");
    if (!Login.Password.empty()) AddAttachItem(Block, isc_spb_password, Login.Password, "password");
    if (!Login.Role.empty())
        AddAttachItem(Block, isc_spb_sql_role_name, Login.Role, "sql_role_name");
    if (Login.TrustedAuthentication) Block.insert(Block.end(), {isc_spb_trusted_auth, 1, 1});
    // Lines are appended without looking for an earlier item of the same code: a user_name line
    // adds a second item when Login has a Username as well.
    for (int32_t I = 0; I < Params.GetCount(); ++I)
        AddParamsLine(Block, Params.Get(I), ClientVersion);
    // Our texts are UTF-8 already: without the item the client library converts them
    // from the process's locale, which fails on any non-ASCII name unless the
    // application has set one.
    if (IsFirebirdNumberFrom(ClientVersion, cv30))
        Block.insert(Block.end(), {isc_spb_utf8_filename, 0});
    return Block;
}

void TServiceStartBlock::Init(uint8_t Action) {
    FData.assign(1, Action);
}

void TServiceStartBlock::AddString(uint8_t Code, const String& Value) {
    // Without this test the cast below would wrap the length: 65536 would be written as 0, with
    // the bytes still following.
    if (Value.size() > 0xFFFF) RaiseError(SStartParamsError);
    FData.push_back(Code);
    PutWord(FData, static_cast<uint16_t>(Value.size()));
    FData.insert(FData.end(), Value.begin(), Value.end());
}

void TServiceStartBlock::AddByte(uint8_t Code, uint8_t Value) {
    FData.push_back(Code);
    if (Value != 0) FData.push_back(Value);
}

void TServiceStartBlock::Add32(uint8_t Code, int32_t Value) {
    // Shifting the unsigned form gives the two's complement bytes, low byte first: -2 is written
    // as FE FF FF FF.
    const auto V = static_cast<uint32_t>(Value);
    FData.insert(FData.end(), {Code, static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8),
                               static_cast<uint8_t>(V >> 16), static_cast<uint8_t>(V >> 24)});
}

void TServiceStartBlock::Add64(uint8_t Code, int64_t Value) {
    FData.push_back(Code);
    for (int I = 0; I < 8; ++I)
        FData.push_back(static_cast<uint8_t>(static_cast<uint64_t>(Value) >> (8 * I)));
}

void TServiceOutputReader::Need(size_t Count) const {
    // Subtracting avoids FOffset + Count, which could wrap around. The first test keeps the
    // subtraction itself from wrapping when the reader was constructed with an offset past Size.
    if (FOffset > FSize || Count > FSize - FOffset) RaiseError(SOutputParsingError);
}

uint8_t TServiceOutputReader::Peek() const {
    Need(1);
    return FData[FOffset];
}

uint8_t TServiceOutputReader::Byte() {
    const uint8_t Result = Peek();
    ++FOffset;
    return Result;
}

void TServiceOutputReader::Expect(uint8_t Tag) {
    if (Byte() != Tag) RaiseError(SOutputParsingError);
}

int64_t TServiceOutputReader::Integer64() {
    Need(8);
    uint64_t Result = 0;
    // Goes from the highest byte down, so the byte at FOffset ends up lowest: 01 02 followed by
    // six zeros gives 513.
    for (int I = 7; I >= 0; --I)
        Result = Result << 8 | FData[FOffset + I];
    FOffset += 8;
    return static_cast<int64_t>(Result);
}

uint16_t TServiceOutputReader::Word() {
    Need(2);
    const auto Result = static_cast<uint16_t>(FData[FOffset] | FData[FOffset + 1] << 8);
    FOffset += 2;
    return Result;
}

int32_t TServiceOutputReader::Integer() {
    Need(4);
    uint32_t Result = 0;
    for (int I = 3; I >= 0; --I)
        Result = Result << 8 | FData[FOffset + I];
    FOffset += 4;
    return static_cast<int32_t>(Result);
}

String TServiceOutputReader::Text() {
    const uint16_t Length = Word();
    Need(Length);
    // Copies the bytes, so the text outlives the buffer. A length of 0 gives an empty string and
    // moves the offset by the two length bytes alone.
    String Result(reinterpret_cast<const char*>(FData + FOffset), Length);
    FOffset += Length;
    return Result;
}

} // namespace zemfa
