/*
 * Reads and writes the raw descriptor block shared with the client library, in either entry
 * layout. TSQLDA allocates the block, fills its header and builds one accessor per entry; an
 * accessor points into that block and takes its field offsets from the layout table. AllocSQLDA
 * must therefore run before an entry is used, and a reallocation or FreeSQLDA ends the life of the
 * accessors and of pointers into the block.
 */
#include "clientapi/JexSQLDA.h"

#include "client/GDSStrings.h"
#include "clientapi/GDSConnection.h"
#include "foundation/Marshal.h"

#include <algorithm>
#include <cstring>

namespace zemfa {

namespace {

const TXSQLVAROffsets& Offsets(TXSQLVARType Type) {
    return XSQLVAROffsets[Type == vtGDS7 ? 1 : 0];
}

constexpr int32_t OffsetSqldabc = offsetof(XSQLDA, sqldabc);
constexpr int32_t OffsetSqln = offsetof(XSQLDA, sqln);
constexpr int32_t OffsetSqld = offsetof(XSQLDA, sqld);

// The longest prefix of Bytes that fits Limit and ends between UTF-8 characters.
size_t CutAtCharBoundary(const String& Bytes, size_t Limit) {
    if (Bytes.size() <= Limit) return Bytes.size();
    size_t Len = Limit;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back until the first byte
    // left out starts one. With Limit 32 and a two-byte character at bytes 31 and 32, byte 32 is a
    // continuation and byte 31 is not, so 31 bytes are kept.
    while (Len > 0 && (static_cast<unsigned char>(Bytes[Len]) & 0xC0) == 0x80)
        --Len;
    return Len;
}

bool UseUnicodeOf(const TSQLDA* Owner) {
    // Without an owner or a connection the names count as non-Unicode.
    return Owner != nullptr && Owner->GetConnection() != nullptr &&
           Owner->GetConnection()->GetUseUnicode();
}

} // namespace

// ---- TSQLVARAccessor ----

void TSQLVARAccessor::SetXSQLVAR(void* Address, TXSQLVARType XSQLVARType) {
    FXSQLVAR = static_cast<char*>(Address);
    FXSQLVARType = XSQLVARType;
}

int16_t TSQLVARAccessor::sqlname_length() const {
    // The length is the int16 directly before the characters in both layouts. It is returned as
    // stored, without the clamping of ReadStringValue.
    return Marshal::ReadInt16(FXSQLVAR, Offsets(FXSQLVARType).sqlname - 2);
}
int16_t TSQLVARAccessor::relname_length() const {
    return Marshal::ReadInt16(FXSQLVAR, Offsets(FXSQLVARType).relname - 2);
}
int16_t TSQLVARAccessor::ownname_length() const {
    return Marshal::ReadInt16(FXSQLVAR, Offsets(FXSQLVARType).ownname - 2);
}
int16_t TSQLVARAccessor::aliasname_length() const {
    return Marshal::ReadInt16(FXSQLVAR, Offsets(FXSQLVARType).aliasname - 2);
}

String TSQLVARAccessor::sqlname() const {
    return ReadStringValue(Offsets(FXSQLVARType).sqlname);
}
void TSQLVARAccessor::sqlname(const String& Value) {
    WriteStringValue(Offsets(FXSQLVARType).sqlname, Value);
}
String TSQLVARAccessor::relname() const {
    return ReadStringValue(Offsets(FXSQLVARType).relname);
}
void TSQLVARAccessor::relname(const String& Value) {
    WriteStringValue(Offsets(FXSQLVARType).relname, Value);
}
String TSQLVARAccessor::ownname() const {
    return ReadStringValue(Offsets(FXSQLVARType).ownname);
}
void TSQLVARAccessor::ownname(const String& Value) {
    WriteStringValue(Offsets(FXSQLVARType).ownname, Value);
}
String TSQLVARAccessor::aliasname() const {
    return ReadStringValue(Offsets(FXSQLVARType).aliasname);
}
void TSQLVARAccessor::aliasname(const String& Value) {
    WriteStringValue(Offsets(FXSQLVARType).aliasname, Value);
}

String TSQLVARAccessor::ReadStringValue(int32_t Offset) const {
    // In a 32-byte field a stored length of 40 reads 32 bytes, and -1 reads none.
    const int32_t Len =
        std::clamp<int32_t>(Marshal::ReadInt16(FXSQLVAR, Offset - 2), 0, NameSize());
    return PtrToStringGDS(FXSQLVAR + Offset, Len, UseUnicodeOf(FOwner));
}

void TSQLVARAccessor::WriteStringValue(int32_t Offset, const String& Value) {
    const size_t Len = CutAtCharBoundary(Value, static_cast<size_t>(NameSize()));
    std::memcpy(FXSQLVAR + Offset, Value.data(), Len);
    // The length counts bytes, and no terminator is written; the tail of a longer earlier name
    // stays in the field behind it.
    Marshal::WriteInt16(FXSQLVAR, Offset - 2, static_cast<int16_t>(Len));
}

// ---- TSQLDA ----

TSQLDA::TSQLDA(TGDSConnection* Connection, TXSQLVARType XSQLVARType)
    : FConnection(Connection), FXSQLVARType(XSQLVARType) {}

TSQLDA::~TSQLDA() {
    FreeSQLDA();
}

void TSQLDA::AllocSQLDA(int32_t N) {
    // Sqln() is also 0 without a block, so the null test is what lets N = 0 allocate a bare
    // header.
    if (FXSQLDA != nullptr && Sqln() == N) return;
    if (N < 0) return;
    // sqln and sqld are 16-bit in the client API.
    if (N > INT16_MAX) throw EListError("Too many descriptor entries (" + std::to_string(N) + ")");
    // The old block goes only after N has passed its checks, so a refused count leaves it intact.
    FreeSQLDA();
    const int32_t Size = XSQLDA_LENGTH(N, FXSQLVARType);
    FXSQLDA = static_cast<char*>(Marshal::AllocHGlobal(Size));
    std::memset(FXSQLDA, 0, static_cast<size_t>(Size));
    Version(FXSQLVARType == vtGDS7 ? SQLDA_VERSION2 : SQLDA_VERSION1);
    FXSQLVARs.reserve(static_cast<size_t>(N));
    for (int32_t I = 0; I < N; ++I) {
        FXSQLVARs.emplace_back(this);
        FXSQLVARs.back().SetXSQLVAR(FXSQLDA + XSQLDA_LENGTH(I, FXSQLVARType), FXSQLVARType);
    }
    Sqln(static_cast<int16_t>(N));
    Sqld(static_cast<int16_t>(N));
}

void TSQLDA::FreeSQLDA() {
    if (FXSQLDA == nullptr) return;
    // The accessors go first because they point into the block.
    FXSQLVARs.clear();
    Marshal::FreeHGlobal(FXSQLDA);
    FXSQLDA = nullptr;
}

void TSQLDA::RaiseIndexError(int32_t Index) {
    throw EListError("Descriptor entry index out of bounds (" + std::to_string(Index) + ")");
}

int16_t TSQLDA::Version() const {
    return FXSQLDA == nullptr ? 0 : Marshal::ReadInt16(FXSQLDA, 0);
}
void TSQLDA::Version(int16_t Value) {
    if (FXSQLDA != nullptr) Marshal::WriteInt16(FXSQLDA, 0, Value);
}
int32_t TSQLDA::Sqldabc() const {
    return FXSQLDA == nullptr ? 0 : Marshal::ReadInt32(FXSQLDA, OffsetSqldabc);
}
void TSQLDA::Sqldabc(int32_t Value) {
    if (FXSQLDA != nullptr) Marshal::WriteInt32(FXSQLDA, OffsetSqldabc, Value);
}
int16_t TSQLDA::Sqln() const {
    return FXSQLDA == nullptr ? 0 : Marshal::ReadInt16(FXSQLDA, OffsetSqln);
}
void TSQLDA::Sqln(int16_t Value) {
    if (FXSQLDA != nullptr) Marshal::WriteInt16(FXSQLDA, OffsetSqln, Value);
}
int16_t TSQLDA::Sqld() const {
    return FXSQLDA == nullptr ? 0 : Marshal::ReadInt16(FXSQLDA, OffsetSqld);
}
void TSQLDA::Sqld(int16_t Value) {
    if (FXSQLDA != nullptr) Marshal::WriteInt16(FXSQLDA, OffsetSqld, Value);
}

} // namespace zemfa
