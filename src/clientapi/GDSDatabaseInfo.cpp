/*
 * Asks the client library one question at a time about the attached database and decodes the byte
 * reply. A typical getter runs CheckConnection, lets GetDatabaseInfo make the call, and hands the
 * buffer to a static Parse function that yields a number, text or list. The check has to come
 * first, since GetDatabaseInfo dereferences the connection and its client library without testing
 * them. List results stay in members that the next read of the same kind refills, so a returned
 * reference is no snapshot.
 */
#include "clientapi/GDSDatabaseInfo.h"

#include "client/InfoReader.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/JexEncoding.h"
#include "clientapi/JexMessages.h"

namespace zemfa {

namespace {

constexpr uint16_t SmallReply = 1024;
// For replies that grow with the number of tables or users. After the 3 header bytes it has room
// for 3412 table counts of 6 bytes. It also fits the signed short that GetDatabaseInfo casts the
// length to.
constexpr uint16_t ListReply = 20480;

// Count bytes of 8-bit text at Offset, fewer where the reply ends first.
String Text(const TInfoReader& R, size_t Offset, size_t Count) {
    // With a count of 10 and only 4 bytes left in the reply, the text is made from those 4.
    return DefaultEncodingString(R.Chars(Offset), R.Available(Offset, Count));
}

// The file and site names of the attachment and whether it is remote.
struct TDBId {
    String FileName;
    String SiteName;
    bool IsRemote = false;
};

// File name, site name and remote flag share one reply, yet each getter that uses this makes its
// own server call and keeps one part.
TDBId ReadDBId(TGDSDatabaseInfo& Info) {
    Info.CheckConnection();
    TDBId Id;
    TGDSDatabaseInfo::ParseDBIdReply(Info.GetDatabaseInfo(isc_info_db_id, SmallReply), Id.FileName,
                                     Id.SiteName, Id.IsRemote);
    return Id;
}

} // namespace

TGDSDatabaseInfo::TGDSDatabaseInfo() : FUserNames(std::make_unique<TStringList>()) {}

TGDSDatabaseInfo::~TGDSDatabaseInfo() = default;

// The owner is tested before it is dereferenced. Passing means a client library is bound; the
// attachment handle itself is not looked at here.
void TGDSDatabaseInfo::CheckConnection() const {
    if (FGDSConnection == nullptr) RaiseError(SConnectionNotDefined);
    if (FGDSConnection->GDS() == nullptr) RaiseError(SConnectionNotConnected);
}

// The buffer starts zeroed and keeps its full length however short the answer is, so callers may
// index fixed offsets within BufferLength. That length must not exceed 32767, because the call
// takes it as a short.
TBytes TGDSDatabaseInfo::GetDatabaseInfo(uint8_t Item, uint16_t BufferLength) {
    TBytes Reply(BufferLength, 0);
    const char Request = static_cast<char>(Item);
    TGDS& GDS = *FGDSConnection->GDS();
    const ISC_STATUS Status = CallClient(GDS, [&] {
        return GDS.isc_database_info(
            FGDSConnection->StatusVector(), FGDSConnection->DatabaseHandleCell(), 1, &Request,
            static_cast<short>(BufferLength), reinterpret_cast<char*>(Reply.data()));
    });
    // The status is checked before the bytes are handed out, so a parser does not run on the
    // buffer of a failed call.
    FGDSConnection->Check(Status);
    return Reply;
}

int64_t TGDSDatabaseInfo::ParseIntReply(uint8_t Item, const TBytes& Reply) {
    TInfoReader R(Reply);
    // A reply that opens with another item counts as unanswered: the dialect then falls back to 1,
    // everything else to 0.
    if (R.Byte(0) != Item) return Item == isc_info_db_sql_dialect ? 1 : 0;
    // The base level is a single byte behind a count byte, at offset 4, so reading the whole value
    // as one integer would mix the two.
    if (Item == isc_info_base_level) return R.Byte(4);
    R.Next();
    return R.Value();
}

String TGDSDatabaseInfo::ParseStringReply(const TBytes& Reply) {
    const TInfoReader R(Reply);
    return Text(R, 4, R.Byte(3));
}

String TGDSDatabaseInfo::ParseVersionReply(uint8_t Item, const TBytes& Reply) {
    const TInfoReader R(Reply);
    if (R.Byte(0) != Item) return String();
    // Byte 3 is skipped and byte 4 holds the length of the first string, the only one returned.
    return Text(R, 5, R.Byte(4));
}

void TGDSDatabaseInfo::ParseDBIdReply(const TBytes& Reply, String& FileName, String& SiteName,
                                      bool& IsRemote) {
    // The site name's position depends on the file name's length: for a file name of 6 bytes, its
    // length byte is at 11 and its text starts at 12.
    const TInfoReader R(Reply);
    IsRemote = R.Byte(3) == 4;
    const size_t FileLength = R.Byte(4);
    FileName = Text(R, 5, FileLength);
    SiteName = Text(R, 6 + FileLength, R.Byte(5 + FileLength));
}

void TGDSDatabaseInfo::ParseUserNames(const TBytes& Reply, TStrings& List) {
    TInfoReader R(Reply);
    List.Clear();
    // Each name is its own item: a counted string.
    while (R.Next() && R.Item() == isc_info_user_names) {
        const size_t P = R.ValueOffset();
        List.Add(Text(R, P + 1, R.Byte(P)));
    }
}

void TGDSDatabaseInfo::ParseOperationCounts(const TBytes& Reply, TStrings& List) {
    const TInfoReader R(Reply);
    List.Clear();
    // The reply's length word covers 6 bytes per table, 2 for its number and 4 for the count. A
    // length of 12 gives two entries, at offsets 3 and 9; Has stops the loop if the reply is
    // shorter than it claims.
    const size_t Entries = R.Word(1) / 6;
    for (size_t I = 0; I < Entries && R.Has(3 + 6 * I, 6); ++I) {
        const auto Table = static_cast<int16_t>(R.Unsigned(3 + 6 * I, 2));
        const auto Count = static_cast<int32_t>(R.Unsigned(5 + 6 * I, 4));
        List.Add(IntToStr(Table) + "=" + IntToStr(Count));
    }
}

void TGDSDatabaseInfo::ParseActiveTransactions(const TBytes& Reply, TStrings& List) {
    TInfoReader R(Reply);
    List.Clear();
    while (R.Next() && R.Item() == isc_info_active_transactions) {
        // Transaction numbers above 2^31 come as 8 bytes.
        if (R.Length() != 4 && R.Length() != 8) break;
        List.Add(IntToStr(R.Value()));
    }
}

int64_t TGDSDatabaseInfo::GetIntDatabaseInfo(uint8_t Item) {
    CheckConnection();
    return ParseIntReply(Item, GetDatabaseInfo(Item, SmallReply));
}

bool TGDSDatabaseInfo::GetBooleanDatabaseInfo(uint8_t Item) {
    CheckConnection();
    // The read-only flag exists from on-disk structure 10 on.
    if (Item == isc_info_db_read_only && GetIntDatabaseInfo(isc_info_ods_version) <= 9)
        return false;
    // Just the low byte decides, so any nonzero value there is true.
    return (GetIntDatabaseInfo(Item) & 0xFF) != 0;
}

String TGDSDatabaseInfo::GetStringDatabaseInfo(uint8_t Item) {
    CheckConnection();
    return ParseStringReply(GetDatabaseInfo(Item, SmallReply));
}

String TGDSDatabaseInfo::GetVersion(uint8_t Item) {
    CheckConnection();
    return ParseVersionReply(Item, GetDatabaseInfo(Item, SmallReply));
}

TStringList& TGDSDatabaseInfo::GetOperationCounts(uint8_t Item,
                                                  std::unique_ptr<TStringList>& List) {
    CheckConnection();
    if (!List) List = std::make_unique<TStringList>();
    // The server call finishes before the parser clears the list, so if it throws, the previous
    // contents remain.
    ParseOperationCounts(GetDatabaseInfo(Item, ListReply), *List);
    return *List;
}

String TGDSDatabaseInfo::GetDBFileName() {
    return ReadDBId(*this).FileName;
}

String TGDSDatabaseInfo::GetDBSiteName() {
    return ReadDBId(*this).SiteName;
}

bool TGDSDatabaseInfo::GetIsRemoteConnect() {
    return ReadDBId(*this).IsRemote;
}

int32_t TGDSDatabaseInfo::GetDBImplementationNo() {
    CheckConnection();
    return GetDatabaseInfo(isc_info_implementation, SmallReply)[3];
}

int32_t TGDSDatabaseInfo::GetDBImplementationClass() {
    CheckConnection();
    return GetDatabaseInfo(isc_info_implementation, SmallReply)[4];
}

int32_t TGDSDatabaseInfo::GetMajorServerVersion() {
    CheckConnection();
    return FGDSConnection->GetMajorServerVersion();
}

int32_t TGDSDatabaseInfo::GetMinorServerVersion() {
    CheckConnection();
    return FGDSConnection->GetMinorServerVersion();
}

TStringList& TGDSDatabaseInfo::GetUserNames() {
    CheckConnection();
    ParseUserNames(GetDatabaseInfo(isc_info_user_names, ListReply), *FUserNames);
    return *FUserNames;
}

TStringList& TGDSDatabaseInfo::GetActiveTransactions() {
    CheckConnection();
    if (!FActiveTransactions) FActiveTransactions = std::make_unique<TStringList>();
    ParseActiveTransactions(GetDatabaseInfo(isc_info_active_transactions, SmallReply),
                            *FActiveTransactions);
    return *FActiveTransactions;
}

} // namespace zemfa
