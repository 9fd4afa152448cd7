#include "client/GDS.h"

#include "client/GDSList.h"
#include "client/GDSStrings.h"
#include "client/JexError.h"
#include "rtl/ScopeGuard.h"
#include "rtl/SysUtils.h"

#include <dlfcn.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <mutex>

namespace zemfa {

std::atomic<bool> FirebirdDatabaseDetected{false};
std::atomic<bool> ForceUnloadClientLibrary{false};

namespace {

// The XML export library that sits beside the InterBase embedded client.
const char* const XmlLibName = "libibxml.so";
const char* const InterBaseEmbeddedName = "LIBIBTOGO.SO";

std::mutex ClientLibsLock;

// Made on first use, so that loading during another unit's start-up finds it.
TClientLibs& DefaultClientLibs() {
    static TClientLibs Value{{"libfbclient.so.2", "libfbclient.so"}, {"libibtogo.so"}};
    return Value;
}

// Message buffer size for one status message.
constexpr int MessageBufferSize = 4096;
// The version text has no length limit in the API; leave the client plenty of room.
constexpr size_t VersionBufferSize = 256;

// The client library and the embedded engine convert file names between UTF-8 and the
// process's character set, which the C locale makes ASCII, and keep the converter they
// made first: every non-ASCII name (a backup file, a restored database) would fail
// unless the program had set a locale. A program still in the C locale gets the UTF-8
// one its texts are in, before the library loads; a locale it chose stays.
void UseUtf8WhereNoLocaleIsSet() {
    static std::once_flag Once;
    std::call_once(Once, [] {
        const char* Current = std::setlocale(LC_CTYPE, nullptr);
        if (Current == nullptr || std::strcmp(Current, "C") == 0 ||
            std::strcmp(Current, "POSIX") == 0)
            std::setlocale(LC_CTYPE, "C.UTF-8");
    });
}

void* OpenLibrary(const String& Name) {
    UseUtf8WhereNoLocaleIsSet();
    // A bare name goes through the loader's own search.
    return dlopen(Name.c_str(), RTLD_LAZY | RTLD_LOCAL);
}

// Opens Name, or adds the loader's reason for refusing it to Reasons.
void* OpenLibrary(const String& Name, std::vector<String>& Reasons) {
    void* Handle = OpenLibrary(Name);
    if (Handle == nullptr) {
        const char* Reason = dlerror();
        String Line = Reason != nullptr ? String(Reason) : Name + ": cannot be opened";
        // The loader's text starts with the name for a file it could not find.
        if (Line.rfind(Name, 0) != 0) Line = Name + ": " + Line;
        Reasons.push_back(std::move(Line));
    }
    return Handle;
}

// What a newcomer needs when no client library opens: the files tried with the
// loader's reasons, and the two ways out.
String LoadFailure(const String& Given, const std::vector<String>& Reasons) {
    String Text = Given.empty() ? String("Cannot load client library")
                                : "Cannot load client library: " + Given;
    Text += Reasons.size() == 1 ? " (" : " (tried ";
    for (size_t Index = 0; Index < Reasons.size(); ++Index)
        Text += (Index > 0 ? "; " : "") + Reasons[Index];
    return Text + "). Install the Firebird client library (on Debian: apt-get install "
                  "libfbclient2), or name the library file with ClientLibrary.";
}

String DirectoryOf(const String& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == String::npos ? String() : Path.substr(0, Slash + 1);
}

template <class F> void Bind(F& Field, void* Address) {
    Field = Address != nullptr ? reinterpret_cast<F>(Address) : &TNotLinkStub<F>::Call;
}

} // namespace

void NotLink() {
    RaiseError("GDS function is not linked");
}

TClientLibs TGDS::ClientLibs() {
    std::lock_guard<std::mutex> Guard(ClientLibsLock);
    return DefaultClientLibs();
}

void TGDS::SetClientLibs(const TClientLibs& Value) {
    std::lock_guard<std::mutex> Guard(ClientLibsLock);
    DefaultClientLibs() = Value;
}

TGDS::TGDS(const String& LibFile) : GDSDLL(Trim(LibFile)) {
    TScopeGuard Free([this] {
        FOOApi.reset();
        FreeGDS();
    });
    LoadGDS();
    Free.Dismiss();
    ClearGDSListBeforeLibraryExit();
}

TGDS::~TGDS() {
    try {
        CallNotifications();
    } catch (...) {
        // A destructor cannot pass the error on; the explicit Clear is where it surfaces.
    }
    // The wrapper hands its status objects back to the client, so it goes first.
    FOOApi.reset();
    FreeGDS();
}

void TGDS::RegisterNotification(const TGDSNotificationEvent& Event) {
    std::lock_guard<std::recursive_mutex> Guard(GDSNotificationSection);
    for (const TNotificationRec& Rec : FNotifications)
        if (Rec.Data == Event.Data) return;
    FNotifications.push_back(Event);
}

void TGDS::UnRegisterNotification(const TGDSNotificationEvent& Event) {
    UnRegisterNotification(Event.Data);
}

void TGDS::UnRegisterNotification(const void* Data) {
    std::lock_guard<std::recursive_mutex> Guard(GDSNotificationSection);
    const auto Found =
        std::find_if(FNotifications.begin(), FNotifications.end(),
                     [Data](const TNotificationRec& Rec) { return Rec.Data == Data; });
    if (Found != FNotifications.end()) FNotifications.erase(Found);
}

void TGDS::CallNotifications() {
    std::lock_guard<std::recursive_mutex> Guard(GDSNotificationSection);
    // From the last entry to the first; a callback may unregister itself or others.
    for (size_t Index = FNotifications.size(); Index > 0; --Index) {
        if (Index > FNotifications.size()) {
            Index = FNotifications.size();
            if (Index == 0) break;
        }
        // A copy, so that the callback survives its own unregistration.
        const TNotificationRec Rec = FNotifications[Index - 1];
        if (Rec.Assigned()) Rec();
        UnRegisterNotification(Rec.Data);
    }
}

int32_t TGDS::NotificationCount() const {
    std::lock_guard<std::recursive_mutex> Guard(GDSNotificationSection);
    return static_cast<int32_t>(FNotifications.size());
}

TOOApiVersion TGDS::GetOOApiVersion() const {
    return FOOApi != nullptr ? FOOApi->Version() : ooNotSupported;
}

void TGDS::LoadGDS() {
    std::vector<String> Reasons;
    if (GDSDLL.empty()) {
        const TClientLibs Libs = ClientLibs();
        const bool Firebird = FirebirdDatabaseDetected;
        std::vector<String> Names = Firebird ? Libs.Firebird : Libs.InterBase;
        const std::vector<String>& Others = Firebird ? Libs.InterBase : Libs.Firebird;
        Names.insert(Names.end(), Others.begin(), Others.end());
        for (const String& Name : Names) {
            hJexLib = OpenLibrary(Name, Reasons);
            if (hJexLib != nullptr) {
                GDSDLL = Name;
                break;
            }
        }
    } else {
        // A given name is never replaced by a default.
        hJexLib = OpenLibrary(GDSDLL, Reasons);
    }
    if (IBXMLDLL.empty()) IBXMLDLL = DirectoryOf(GDSDLL) + XmlLibName;
    if (hJexLib == nullptr) throw Exception(LoadFailure(GDSDLL, Reasons));
    hXMLLib = nullptr;
    if (UpperCase(GDSDLL).find(InterBaseEmbeddedName) != String::npos)
        hXMLLib = OpenLibrary(IBXMLDLL);

    InitFunctions();

    IsClientLibraryThreadSafe = IsClientThreadSafe(FClientVersion);
}

void* TGDS::GetProc(const String& Name) const {
    return dlsym(hJexLib, Name.c_str());
}

void* TGDS::GetXMLProc(const String& Name) const {
    return dlsym(hXMLLib, Name.c_str());
}

bool TGDS::IsInterBaseFrom(int64_t Version) const {
    return IsInterBaseClientFrom(FClientVersion, Version);
}

template <class F>
void TGDS::BindEntryPoint(F& Field, const char* Name, TBindRule Rule, TBindPhase Phase) {
    switch (Rule) {
    case TBindRule::Own:
        if (Phase == TBindPhase::Load) Bind(Field, GetProc(Name));
        break;
    case TBindRule::Array2:
        if (Phase == TBindPhase::Load) Bind(Field, GetProc(Name));
        if (Phase == TBindPhase::Rules && IsInterBaseFrom(cv70))
            Bind(Field, GetProc(String(Name) + "2"));
        break;
    case TBindRule::Cancel:
        if (Phase != TBindPhase::Load) break;
        Bind(Field, GetProc(Name));
        CANCEL_OPTION = 3;
        if (IsNotLinked(Field)) {
            Bind(Field, GetProc("isc_dsql_free_statement"));
            CANCEL_OPTION = 4;
        }
        break;
    case TBindRule::SqlDateTime:
        if (Phase == TBindPhase::Version)
            Bind(Field, IsNotLinked(isc_rollback_retaining) ? nullptr : GetProc(Name));
        break;
    case TBindRule::ClientVersion:
        if (Phase == TBindPhase::Version)
            Bind(Field, IsNotLinked(isc_get_client_version) ? nullptr : GetProc(Name));
        break;
    case TBindRule::InterBase70:
        if (Phase == TBindPhase::Rules)
            Bind(Field, IsInterBaseFrom(cv70) ? GetProc(Name) : nullptr);
        break;
    case TBindRule::InterBase71:
        if (Phase == TBindPhase::Rules)
            Bind(Field, IsInterBaseFrom(cv71) ? GetProc(Name) : nullptr);
        break;
    case TBindRule::InterBase90:
        if (Phase == TBindPhase::Rules)
            Bind(Field, IsInterBaseFrom(cv90) ? GetProc(Name) : nullptr);
        break;
    case TBindRule::Xml:
        if (Phase == TBindPhase::Rules)
            Bind(Field, hXMLLib != nullptr ? GetXMLProc(Name) : nullptr);
        break;
    case TBindRule::MasterInterface:
        if (Phase == TBindPhase::Rules)
            Bind(Field, IsNotLinked(fb_get_master_interface) ? nullptr : GetProc(Name));
        break;
    }
}

void TGDS::BindEntryPoints(TBindPhase Phase) {
#define ZEMFA_GDS_BIND_ENTRY(Name, Result, Params, Rule)                                           \
    BindEntryPoint(Name, #Name, TBindRule::Rule, Phase);
    ZEMFA_GDS_ENTRY_POINTS(ZEMFA_GDS_BIND_ENTRY)
#undef ZEMFA_GDS_BIND_ENTRY
}

void TGDS::InitFunctions() {
    BindEntryPoints(TBindPhase::Load);
    // A provisional version, which the client's own version text replaces.
    const bool Has6 = !IsNotLinked(isc_rollback_retaining);
    FClientVersion.Version = Has6 ? 60000 : 50000;
    FClientVersion.VersionStr = Has6 ? "6" : "5";
    BindEntryPoints(TBindPhase::Version);
    if (!IsNotLinked(isc_get_client_version)) {
        char Text[VersionBufferSize] = {};
        isc_get_client_version(Text);
        Text[VersionBufferSize - 1] = '\0';
        FClientVersion = GetClientVersion(LowerCase(PtrToStringGDS(Text, false)));
    }
    BindEntryPoints(TBindPhase::Rules);
    CreateOOApi();
}

TClientVersion TGDS::GetClientVersion(const String& Text) {
    return ParseClientVersion(
        Text, [this] { return isc_get_client_major_version(); },
        [this] { return isc_get_client_minor_version(); });
}

void TGDS::CreateOOApi() {
    if (IsNotLinked(fb_get_master_interface)) return;
    auto Api =
        std::make_unique<TOOApi>(this, IsNotLinked(fb_get_statement_interface) ? ooVer3 : ooVer4);
    if (!Api->Init()) return;
    if (Api->Version() >= ooVer4)
        Api->SetTimeZoneUtils(std::make_unique<TTimeZoneUtils>(Api.get()));
    FOOApi = std::move(Api);
}

void TGDS::FreeGDS() {
    if (hJexLib != nullptr) {
        dlclose(hJexLib);
        hJexLib = nullptr;
    }
    if (hXMLLib != nullptr) {
        dlclose(hXMLLib);
        hXMLLib = nullptr;
    }
    FClientVersion.VersionStr.clear();
    FClientVersion.Version = 0;
}

void TGDS::GetIBError(int32_t ErrorCode, bool UseUnicode, int32_t& ErrorNumber,
                      const ISC_STATUS* StatusVector, String& ErrorMsg, String& SQLErrorMsg) {
    std::vector<char> Buffer(MessageBufferSize, '\0');
    ErrorNumber = static_cast<int32_t>(StatusVector[1]);
    // The client advances its own copy of the pointer; the caller's stays where it is.
    const ISC_STATUS* Position = StatusVector;
    Busy();
    struct TReleaseGuard {
        TGDS* GDS;
        ~TReleaseGuard() { GDS->Release(); }
    } ReleaseGuard{this};

    isc_sql_interprete(static_cast<short>(ErrorCode), Buffer.data(), MessageBufferSize);
    Buffer.back() = '\0';
    SQLErrorMsg = PtrToStringGDS(Buffer.data(), UseUnicode);

    ErrorMsg.clear();
    const bool HasLengthLimit = !IsNotLinked(fb_interpret);
    for (;;) {
        Buffer[0] = '\0';
        const ISC_LONG Result =
            HasLengthLimit ? fb_interpret(Buffer.data(), MessageBufferSize, &Position)
                           : isc_interprete(Buffer.data(), const_cast<ISC_STATUS**>(&Position));
        if (Result <= 0) break;
        Buffer.back() = '\0';
        if (!ErrorMsg.empty()) ErrorMsg += '\r';
        ErrorMsg += PtrToStringGDS(Buffer.data(), UseUnicode);
    }
}

} // namespace zemfa
