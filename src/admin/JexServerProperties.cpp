/*
 * Asks the service manager for the server's configuration, databases in use, version and database
 * aliases, and keeps the answers in member structures until they are fetched again or the server
 * changes. A fetch sends its query and walks through the tagged items of the answer; an unexpected
 * tag raises a parsing error. Alias work depends on the version: CheckAliasesSupported fetches it
 * when it is not yet known and refuses Firebird servers. ServerVersionAtLeast compares versions as
 * text, part by part, so that long numbers cannot overflow.
 */
#include "admin/JexServerProperties.h"

#include "admin/JexAdminConsts.h"
#include "client/JexError.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cctype>

namespace zemfa {

namespace {

constexpr uint8_t isc_action_svc_add_db_alias = 13;
constexpr uint8_t isc_action_svc_delete_db_alias = 14;
constexpr uint8_t isc_action_svc_display_db_alias = 15;
constexpr uint8_t isc_info_svc_get_db_alias = 69;
constexpr uint8_t isc_spb_sec_db_alias_name = 20;
constexpr uint8_t isc_spb_sec_db_alias_dbpath = 21;

// The next dot-separated part of Text from Pos without leading zeros, "" for zero or
// when nothing remains; digits compare by length first, so no part can overflow.
String NextPart(const String& Text, size_t& Pos) {
    // Pos is left one past the dot, or past the end after the last part, so further calls keep
    // giving "". A short version thus compares as if filled up with zeros.
    if (Pos >= Text.size()) return String();
    size_t Dot = Text.find('.', Pos);
    if (Dot == String::npos) Dot = Text.size();
    String Part = Text.substr(Pos, Dot - Pos);
    Pos = Dot + 1;
    if (Part.find_first_not_of("0123456789") != String::npos)
        throw EConvertError(Format(SInvalidInteger, {Part}));
    // For a part of zeros alone the search finds nothing and the minimum falls back to the size,
    // so the whole part goes: 007 becomes 7 and 000 becomes "".
    Part.erase(0, std::min(Part.find_first_not_of('0'), Part.size()));
    return Part;
}

// Without leading zeros the longer number is the larger, so 10 beats 9. For equal lengths the
// order of the characters is the order of the numbers.
int ComparePart(const String& A, const String& B) {
    if (A.size() != B.size()) return A.size() < B.size() ? -1 : 1;
    return A.compare(B);
}

// From the first digit on, as far as digits and dots go.
String VersionNumbers(const String& Text) {
    size_t Begin = 0;
    while (Begin < Text.size() && !std::isdigit(static_cast<unsigned char>(Text[Begin])))
        ++Begin;
    size_t End = Begin;
    while (End < Text.size() &&
           (std::isdigit(static_cast<unsigned char>(Text[End])) || Text[End] == '.'))
        ++End;
    return Text.substr(Begin, End - Begin);
}

// False when the server cut the answer where an item should follow.
bool ReadDatabaseInfo(TServiceOutputReader& Reader, TJexDatabaseInfo& Info) {
    // Peek leaves the byte in place, so the Expect that follows still finds its item when nothing
    // was cut.
    const auto Cut = [&Reader] { return Reader.Peek() == isc_info_truncated; };
    if (Cut()) return false;
    Reader.Expect(isc_info_svc_svr_db_info);
    if (Cut()) return false;
    Reader.Expect(isc_spb_num_att);
    Info.NoOfAttachments = Reader.Integer();
    if (Cut()) return false;
    Reader.Expect(isc_spb_num_db);
    Info.NoOfDatabases = Reader.Integer();
    // A negative count would skip the loop below and pass for an empty list.
    if (Info.NoOfDatabases < 0) RaiseError(SOutputParsingError);
    for (int32_t I = 0; I < Info.NoOfDatabases; ++I) {
        if (Cut()) return false;
        Reader.Expect(isc_spb_dbname);
        Info.DbName.push_back(Reader.Text());
    }
    Reader.Expect(isc_info_flag_end);
    return true;
}

} // namespace

bool ServerVersionAtLeast(const String& Version, const String& Minimum) {
    if (Version.empty()) RaiseError(SNoVersionInfo);
    const String V = VersionNumbers(Version);
    const String M = Trim(Minimum);
    if (V.empty() || M.empty()) return false;
    size_t PV = 0;
    size_t PM = 0;
    while (PM < M.size()) {
        const String A = NextPart(V, PV);
        const int Order = ComparePart(A, NextPart(M, PM));
        if (Order != 0) return Order > 0;
    }
    return true;
}

const TJexAliasInfo& TJexServerProperties::AliasInfo(int32_t Index) const {
    if (Index < 0 || Index >= AliasCount())
        throw EListError(Format("List index out of bounds (%d)", {Index}));
    return FAliasInfoList[Index];
}

// Aliases come last, so a version fetched just before spares CheckAliasesSupported a query of its
// own.
void TJexServerProperties::Fetch() {
    if (FOptions.count(poConfigParameters) != 0) FetchConfigParams();
    if (FOptions.count(poDatabase) != 0) FetchDatabaseInfo();
    if (FOptions.count(poVersion) != 0) FetchVersionInfo();
    if (FOptions.count(poDBAlias) != 0) FetchAliasInfo();
}

void TJexServerProperties::FetchConfigParams() {
    InternalServiceQuery(TBytes{isc_info_svc_get_config, isc_info_svc_get_env,
                                isc_info_svc_get_env_lock, isc_info_svc_get_env_msg,
                                isc_info_svc_user_dbpath});
    // Read whole before anything is kept: a bad answer leaves the values as they were.
    TJexConfigParams Params = FConfigParams;
    // The copy keeps old values for items the answer does not mention. The two lists are emptied,
    // as they are appended to and would otherwise grow with each fetch.
    Params.ConfigFileKey.clear();
    Params.ConfigFileValue.clear();
    TServiceOutputReader Reader = Output();
    while (Reader.Peek() != isc_info_end) {
        switch (Reader.Byte()) {
        case isc_info_svc_get_config:
            // Key and value are added together, so the same index in both lists belongs to one
            // setting.
            while (Reader.Peek() != isc_info_flag_end) {
                Params.ConfigFileKey.push_back(Reader.Byte());
                Params.ConfigFileValue.push_back(Reader.Integer());
            }
            // Steps over the end mark that Peek left unread.
            Reader.Byte();
            break;
        case isc_info_svc_user_dbpath:
            Params.SecurityDatabaseLocation = Reader.Text();
            break;
        case isc_info_svc_get_env:
            Params.BaseLocation = Reader.Text();
            break;
        case isc_info_svc_get_env_lock:
            Params.LockFileLocation = Reader.Text();
            break;
        case isc_info_svc_get_env_msg:
            Params.MessageFileLocation = Reader.Text();
            break;
        default:
            RaiseError(SOutputParsingError);
        }
    }
    FConfigParams = std::move(Params);
}

void TJexServerProperties::FetchDatabaseInfo() {
    // The server cuts a list that does not fit the buffer and marks it cut.
    for (;;) {
        InternalServiceQuery(isc_info_svc_svr_db_info);
        TServiceOutputReader Reader = Output();
        // Made anew for each try, so names from a cut answer are not mixed into the next one.
        TJexDatabaseInfo Info;
        if (ReadDatabaseInfo(Reader, Info)) {
            FDatabaseInfo = std::move(Info);
            return;
        }
        // With the buffer at its limit a further try would be cut again, so the call raises and
        // the former FDatabaseInfo stays.
        if (BufferSize() >= MaxServiceBufferSize)
            RaiseError(Format(SAnswerTruncated, {"list of databases in use"}));
        // Doubles up to the limit, 1024 to 2048 to 4096 and so on. The larger size remains set for
        // later queries.
        SetBufferSize(std::min(BufferSize() * 2, MaxServiceBufferSize));
    }
}

void TJexServerProperties::FetchVersionInfo() {
    InternalServiceQuery(
        TBytes{isc_info_svc_version, isc_info_svc_server_version, isc_info_svc_implementation});
    TServiceOutputReader Reader = Output();
    // Three items were asked for and three are read, in whatever order they come.
    for (int I = 0; I < 3; ++I) {
        switch (Reader.Byte()) {
        case isc_info_svc_version:
            FVersionInfo.ServiceVersion = Reader.Integer();
            break;
        case isc_info_svc_server_version:
            FVersionInfo.ServerVersion = Reader.Text();
            break;
        case isc_info_svc_implementation:
            FVersionInfo.ServerImplementation = Reader.Text();
            break;
        default:
            RaiseError(SOutputParsingError);
        }
    }
}

void TJexServerProperties::CheckAliasesSupported() {
    // Asks the server once; later calls use the stored text until DoServerChange empties it.
    if (FVersionInfo.ServerVersion.empty()) FetchVersionInfo();
    if (LowerCase(FVersionInfo.ServerVersion).find("firebird") != String::npos)
        RaiseError(Format(SAreNotSupportedByServer, {"Database aliases through the services"}));
}

void TJexServerProperties::FetchAliasInfo() {
    // Emptied before the check, so a refused call leaves no aliases of an earlier fetch behind.
    FAliasInfoList.clear();
    CheckAliasesSupported();
    // A server below this version gives an empty list and no error.
    if (!ServerVersionAtLeast(FVersionInfo.ServerVersion, "7.5.1.80")) return;
    InitServiceStartParams(isc_action_svc_display_db_alias);
    ServiceStart();
    InternalServiceQuery(isc_info_svc_get_db_alias);
    TServiceOutputReader Reader = Output();
    Reader.Expect(isc_info_svc_get_db_alias);
    // Read just to step past it; the loop goes by the end mark instead.
    Reader.Word();
    while (Reader.Peek() != isc_info_end) {
        TJexAliasInfo& Info = FAliasInfoList.emplace_back();
        Reader.Expect(isc_spb_sec_db_alias_name);
        Info.Alias = Reader.Text();
        Reader.Expect(isc_spb_sec_db_alias_dbpath);
        Info.DBPath = Reader.Text();
    }
}

// The check comes first because it may send a version query, and a Firebird server is refused
// before a start block is built. FAliasInfoList is not touched: the new alias shows after the next
// FetchAliasInfo.
void TJexServerProperties::AddAlias(const String& Alias, const String& DBPath) {
    CheckAliasesSupported();
    InitServiceStartParams(isc_action_svc_add_db_alias);
    AddServiceStartParam(isc_spb_sec_db_alias_name, Alias);
    AddServiceStartParam(isc_spb_sec_db_alias_dbpath, DBPath);
    ServiceStart();
}

// Works as AddAlias does, with the name as the single item; the stored list keeps the alias until
// it is fetched again.
void TJexServerProperties::DeleteAlias(const String& Alias) {
    CheckAliasesSupported();
    InitServiceStartParams(isc_action_svc_delete_db_alias);
    AddServiceStartParam(isc_spb_sec_db_alias_name, Alias);
    ServiceStart();
}

// Forgets the answers of the former server. Emptying the version matters most, since
// CheckAliasesSupported would otherwise judge the new server by the old one's text.
void TJexServerProperties::DoServerChange() {
    FConfigParams = TJexConfigParams();
    FDatabaseInfo = TJexDatabaseInfo();
    FVersionInfo = TJexVersionInfo();
    FAliasInfoList.clear();
}

} // namespace zemfa
