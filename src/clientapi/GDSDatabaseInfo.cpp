#include "clientapi/GDSDatabaseInfo.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/JexEncoding.h"
#include "clientapi/JexMessages.h"

namespace zemfa {

namespace {

constexpr uint16_t SmallReply = 1024;
constexpr uint16_t ListReply = 20480;

constexpr uint8_t isc_info_db_id = 4;
constexpr uint8_t isc_info_implementation = 11;
constexpr uint8_t isc_info_base_level = 13;
constexpr uint8_t isc_info_ods_version = 32;
constexpr uint8_t isc_info_user_names = 53;
constexpr uint8_t isc_info_db_sql_dialect = 62;
constexpr uint8_t isc_info_db_read_only = 63;
constexpr uint8_t isc_info_active_transactions = 109;

// Little-endian reads that stop at the end of the reply.
class TReplyReader {
public:
    explicit TReplyReader(const TBytes& Reply) : FReply(Reply) {}

    bool Has(size_t Offset, size_t Count) const {
        return Offset <= FReply.size() && Count <= FReply.size() - Offset;
    }
    uint8_t Byte(size_t Offset) const { return Has(Offset, 1) ? FReply[Offset] : 0; }
    uint64_t Unsigned(size_t Offset, size_t Count) const {
        uint64_t Value = 0;
        for (size_t I = Count; I > 0; --I)
            Value = (Value << 8) | Byte(Offset + I - 1);
        return Value;
    }
    uint16_t Word(size_t Offset) const { return static_cast<uint16_t>(Unsigned(Offset, 2)); }
    // Count bytes of 8-bit text, fewer where the reply ends first.
    String Text(size_t Offset, size_t Count) const {
        if (Offset >= FReply.size()) return String();
        const size_t N = std::min(Count, FReply.size() - Offset);
        return DefaultEncodingString(reinterpret_cast<const char*>(FReply.data() + Offset), N);
    }

private:
    const TBytes& FReply;
};

} // namespace

TGDSDatabaseInfo::TGDSDatabaseInfo() : FUserNames(std::make_unique<TStringList>()) {}

TGDSDatabaseInfo::~TGDSDatabaseInfo() = default;

void TGDSDatabaseInfo::CheckConnection() const {
    if (FGDSConnection == nullptr) RaiseError(SConnectionNotDefined);
    if (FGDSConnection->GDS() == nullptr) RaiseError(SConnectionNotConnected);
}

TBytes TGDSDatabaseInfo::GetDatabaseInfo(uint8_t Item, uint16_t BufferLength) {
    TBytes Reply(BufferLength, 0);
    const char Request = static_cast<char>(Item);
    TGDS& GDS = *FGDSConnection->GDS();
    const ISC_STATUS Status = CallClient(GDS, [&] {
        return GDS.isc_database_info(
            FGDSConnection->StatusVector(), FGDSConnection->DatabaseHandleCell(), 1, &Request,
            static_cast<short>(BufferLength), reinterpret_cast<char*>(Reply.data()));
    });
    FGDSConnection->Check(Status);
    return Reply;
}

int64_t TGDSDatabaseInfo::ParseIntReply(uint8_t Item, const TBytes& Reply) {
    const TReplyReader R(Reply);
    if (Item == isc_info_db_sql_dialect && R.Byte(0) != Item) return 1;
    if (R.Byte(0) != Item) return 0;
    if (Item == isc_info_base_level) return R.Byte(4);
    switch (R.Word(1)) {
    case 0:
        return 0;
    case 1:
        return R.Byte(3);
    case 2:
        return static_cast<int16_t>(R.Unsigned(3, 2));
    case 4:
        return static_cast<int32_t>(R.Unsigned(3, 4));
    case 8:
        return static_cast<int64_t>(R.Unsigned(3, 8));
    default:
        RaiseError("Unsupported length");
    }
}

String TGDSDatabaseInfo::ParseStringReply(const TBytes& Reply) {
    const TReplyReader R(Reply);
    return R.Text(4, R.Byte(3));
}

String TGDSDatabaseInfo::ParseVersionReply(uint8_t Item, const TBytes& Reply) {
    const TReplyReader R(Reply);
    if (R.Byte(0) != Item) return String();
    return R.Text(5, R.Byte(4));
}

void TGDSDatabaseInfo::ParseDBIdReply(const TBytes& Reply, String& FileName, String& SiteName,
                                      bool& IsRemote) {
    const TReplyReader R(Reply);
    IsRemote = R.Byte(3) == 4;
    const size_t FileLength = R.Byte(4);
    FileName = R.Text(5, FileLength);
    SiteName = R.Text(6 + FileLength, R.Byte(5 + FileLength));
}

void TGDSDatabaseInfo::ParseUserNames(const TBytes& Reply, TStrings& List) {
    const TReplyReader R(Reply);
    List.Clear();
    size_t P = 0;
    while (R.Has(P, 4) && R.Byte(P) == isc_info_user_names) {
        const size_t N = R.Byte(P + 3);
        List.Add(R.Text(P + 4, N));
        P += 4 + N;
    }
}

void TGDSDatabaseInfo::ParseOperationCounts(const TBytes& Reply, TStrings& List) {
    const TReplyReader R(Reply);
    List.Clear();
    const size_t Entries = R.Word(1) / 6;
    for (size_t I = 0; I < Entries && R.Has(3 + 6 * I, 6); ++I) {
        const auto Table = static_cast<int16_t>(R.Unsigned(3 + 6 * I, 2));
        const auto Count = static_cast<int32_t>(R.Unsigned(5 + 6 * I, 4));
        List.Add(IntToStr(Table) + "=" + IntToStr(Count));
    }
}

void TGDSDatabaseInfo::ParseActiveTransactions(const TBytes& Reply, TStrings& List) {
    const TReplyReader R(Reply);
    List.Clear();
    size_t P = 0;
    while (R.Has(P, 3) && R.Byte(P) == isc_info_active_transactions) {
        // Transaction numbers above 2^31 come as 8 bytes.
        const size_t Length = R.Word(P + 1);
        if ((Length != 4 && Length != 8) || !R.Has(P + 3, Length)) break;
        const uint64_t Raw = R.Unsigned(P + 3, Length);
        const int64_t Number = Length == 4 ? static_cast<int32_t>(Raw) : static_cast<int64_t>(Raw);
        List.Add(IntToStr(Number));
        P += 3 + Length;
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
    ParseOperationCounts(GetDatabaseInfo(Item, ListReply), *List);
    return *List;
}

String TGDSDatabaseInfo::GetDBFileName() {
    CheckConnection();
    String FileName, SiteName;
    bool IsRemote = false;
    ParseDBIdReply(GetDatabaseInfo(isc_info_db_id, SmallReply), FileName, SiteName, IsRemote);
    return FileName;
}

String TGDSDatabaseInfo::GetDBSiteName() {
    CheckConnection();
    String FileName, SiteName;
    bool IsRemote = false;
    ParseDBIdReply(GetDatabaseInfo(isc_info_db_id, SmallReply), FileName, SiteName, IsRemote);
    return SiteName;
}

bool TGDSDatabaseInfo::GetIsRemoteConnect() {
    CheckConnection();
    String FileName, SiteName;
    bool IsRemote = false;
    ParseDBIdReply(GetDatabaseInfo(isc_info_db_id, SmallReply), FileName, SiteName, IsRemote);
    return IsRemote;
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
