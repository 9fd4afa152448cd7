/*
 * Runs service actions over one attachment to the server's service manager. Attaching binds the
 * client library, builds the parameter block if a login setting or parameter changed, and passes
 * it with a name made from server, port and protocol. Start and query calls then work on the same
 * handle, and a nonzero handle is what makes the component active. Each query's reply lands in one
 * shared buffer, so it must be read before the next query. Client library results pass through a
 * common check that raises the error, and settings that shape the attachment can change only while
 * it is closed.
 */
#include "admin/JexService.h"

#include "admin/JexAdminConsts.h"
#include "admin/JexServerProperties.h"
#include "client/GDSList.h"
#include "client/JexError.h"
#include "clientapi/JexDatabaseName.h"
#include "components/JexLogin.h"
#include "framework/ZrFunctions.h"
#include "rtl/Assertions.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zemfa {

namespace {

constexpr const char* ServiceMgr = "service_mgr";

bool EndsWithChar(const String& Text, char C) {
    return !Text.empty() && Text.back() == C;
}

// Builds the older name forms, where the port stands next to the host. For TCP, server "host" with
// an empty port gives "host/3050:service_mgr". For NetBEUI the same input gives
// "\\host@gds_db\service_mgr".
String ClassicName(const TGDS& GDS, const String& Server, const String& Port,
                   TJexProtocol Protocol) {
    String HostPort;
    switch (Protocol) {
    case TJexProtocol::TCP: {
        // Without a server there is no host to put a port on, so the port is ignored here.
        if (Server.empty()) return ServiceMgr;
        // A port written in the server text wins over the Port setting.
        if (GetPortFromHost(Server, HostPort)) return Server + ":" + ServiceMgr;
        const String P = Port.empty() ? "3050" : Port;
        // A server text that already ends in the separator does not get a second one.
        return Server + (EndsWithChar(Server, '/') ? "" : "/") + P + ":" + ServiceMgr;
    }
    case TJexProtocol::NetBEUI: {
        if (GetPortFromHost(Server, HostPort)) return "\\\\" + Server + "\\" + ServiceMgr;
        const String Q = Port.empty() ? "gds_db" : Port;
        return "\\\\" + Server + (EndsWithChar(Server, '@') ? "" : "@") + Q + "\\" + ServiceMgr;
    }
    case TJexProtocol::SPX:
        return Server + "@" + ServiceMgr;
    case TJexProtocol::Local:
        break;
    }
    // Local is the one protocol that gets here; the server text plays no part in its name.
    const TClientVersion& Client = GDS.ClientVersion();
    return Client.IsFirebird && Client.Version >= cv30 ? String("inet://") + ServiceMgr
                                                       : String(ServiceMgr);
}

// Builds the URL form for a fixed IP version. The caller keeps ivIPBoth away, so whatever is not
// IPv4 here means IPv6.
String URLName(TIPVersion IPVersion, const String& Server, const String& Port) {
    String Result = IPVersion == ivIPv4 ? "inet4://" : "inet6://";
    String HostPort;
    const int32_t P = GetPortPosFromHost(Server, "/", HostPort);
    if (P >= 0) return Result + Server.substr(0, P) + ":" + HostPort + "/" + ServiceMgr;
    Result += Server;
    if (!Port.empty()) Result += ":" + Port;
    if (!Server.empty() || !Port.empty()) Result += "/";
    return Result + ServiceMgr;
}

} // namespace

TCustomJexService::TCustomJexService(TComponent* Owner) : TComponent(Owner) {
    // Direct edits of the parameter list follow the same rules as the setters: refused while
    // active, and otherwise marking the parameter block for a rebuild.
    FParams.SetOnChanging([this](TObject* Sender) { OnParamsChanging(Sender); });
    FParams.SetOnChange([this](TObject* Sender) { OnParamsChanged(Sender); });
}

TCustomJexService::~TCustomJexService() {
    // The handle goes first, because detaching needs the library pointer that UnbindGDS clears.
    ReleaseHandle();
    UnbindGDS();
}

// Runs at each attach, so a changed client library name takes effect there. When the library is
// the same, the existing registration is kept rather than made twice.
void TCustomJexService::BindGDS() {
    TGDS* GDS = GDSList.GetGDS(FClientLibrary);
    if (GDS == FGDS) return;
    UnbindGDS();
    FGDS = GDS;
    FGDS->RegisterNotification(TMethod::Of<&TCustomJexService::GDSNotification>(this));
}

void TCustomJexService::UnbindGDS() noexcept {
    if (FGDS == nullptr) return;
    FGDS->UnRegisterNotification(this);
    FGDS = nullptr;
}

// The library pointer is dropped without unregistering, since the library object itself is going.
// The destructor then finds nothing left to detach or unbind.
void TCustomJexService::GDSNotification() {
    ReleaseHandle();
    FGDS = nullptr;
}

void TCustomJexService::BeforeDestruction() {
    try {
        if (Active()) Detach();
    } catch (...) {
        // Destruction goes on; Detach cleared the handle whatever the server said.
    }
    TComponent::BeforeDestruction();
}

// Ends the attachment without reporting a failure. It uses its own status vector, so the error
// details of an earlier call stay intact in FStatusVector.
void TCustomJexService::ReleaseHandle() noexcept {
    if (FHandle == 0 || FGDS == nullptr) return;
    std::array<ISC_STATUS, 20> Status{};
    CallClient(*FGDS, [&] { return FGDS->isc_service_detach(Status.data(), &FHandle); });
    FHandle = 0;
}

void TCustomJexService::SetActive(bool Value) {
    // While the component is being loaded, its other settings may not have been read yet, so the
    // wish is stored and Loaded carries it out.
    if (InState(csLoading)) {
        FStreamedActive = Value;
        return;
    }
    if (Value == Active()) return;
    if (Value)
        Attach();
    else
        Detach();
}

void TCustomJexService::Loaded() {
    TComponent::Loaded();
    const bool Streamed = FStreamedActive;
    // Cleared before attaching, so that a failed attach is not tried again by every later
    // CheckActive.
    FStreamedActive = false;
    if (Streamed) Attach();
}

// An activation still pending from loading is carried out here, so the first call that needs the
// attachment may open it.
void TCustomJexService::CheckActive() {
    if (FStreamedActive && !Active()) Loaded();
    if (!Active()) RaiseError(SServiceActive);
}

void TCustomJexService::CheckInactive() const {
    if (Active()) RaiseError(SServiceInActive);
}

void TCustomJexService::OnParamsChanging(TObject*) {
    CheckInactive();
}

String TCustomJexService::ServiceManagerName(const TGDS& GDS) const {
    // Local has no IP address, so it uses the classic form even when an IP version is set.
    if (FIPVersion == ivIPBoth || FProtocol == TJexProtocol::Local)
        return ClassicName(GDS, FServer, FPort, FProtocol);
    return URLName(FIPVersion, FServer, FPort);
}

void TCustomJexService::GenerateSPB() {
    try {
        const TServiceLogin Login{FUsername, FPassword, FRole, FTrustedAuthentication};
        FSPB = BuildServiceAttachBlock(Login, FParams, FGDS->ClientVersion().Version);
        // The attach call takes the block's length as 16 bits; a longer block would be passed with
        // a cut length.
        if (FSPB.size() > 0xFFFF) RaiseError(SStartParamsError);
    } catch (...) {
        // A failed build leaves no half-made block with login data behind. FParamsChanged also
        // stays set, so the next attach builds it again.
        FSPB.clear();
        throw;
    }
}

void TCustomJexService::Attach() {
    CheckInactive();
    // The login runs before the library is bound and the block is built, because it may change the
    // settings both depend on.
    if (FLoginPrompt && !Login()) Abort();
    uint32_t MessageID = 0;
    TJexSQLMonitor::ServiceAttach(this, MessageID, true);
    if (FServer.empty() && FProtocol != TJexProtocol::TCP) RaiseError(SServerNameMissing);
    BindGDS();
    // The block is kept between attaches and rebuilt only after a change to the login or the
    // parameter list.
    if (FParamsChanged) {
        GenerateSPB();
        FParamsChanged = false;
    }
    const String Name = ServiceManagerName(*FGDS);
    if (Name.size() > 0xFFFF) RaiseError(SServerNameMissing);
    try {
        Check(CallClient(*FGDS, [&] {
            return FGDS->isc_service_attach(FStatusVector.data(),
                                            static_cast<unsigned short>(Name.size()), Name.c_str(),
                                            &FHandle, static_cast<unsigned short>(FSPB.size()),
                                            reinterpret_cast<const char*>(FSPB.data()));
        }));
    } catch (...) {
        FHandle = 0;
        throw;
    }
    // The handler runs with the attachment already open, so it can use the service.
    if (FOnAttach) FOnAttach(this);
    TJexSQLMonitor::ServiceAttach(this, MessageID, false);
}

void TCustomJexService::SetConnectDialog(TCustomConnectDialog* Value) {
    if (Value == FConnectDialog) return;
    // The notification request moves with the pointer: the old dialog no longer reports its
    // destruction here, and the new one does.
    if (FConnectDialog != nullptr) RemoveFreeNotification(FConnectDialog);
    FConnectDialog = Value;
    if (Value != nullptr) Value->FreeNotification(this);
}

void TCustomJexService::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Without this, the pointer would outlive a dialog that is destroyed before the service.
    if (Operation == opRemove && AComponent == FConnectDialog) FConnectDialog = nullptr;
}

bool TCustomJexService::Login() {
    TJexLoginSettings Settings{FServer,    FDatabase, FPort,     FProtocol,
                               FIPVersion, FUsername, FPassword, FTrustedAuthentication};
    const bool Answer = JexLoginDialog(FConnectDialog, DefaultConnectDialogClass(), Settings);
    // Through the setters: a changed login rebuilds the parameter block, a changed
    // server runs DoServerChange.
    SetServer(Settings.Server);
    // Comes before port and protocol: a database text that names a server overwrites both, and the
    // two calls below then put the dialog's values back.
    SetDatabase(Settings.Database);
    SetPort(Settings.Port);
    SetProtocol(Settings.Protocol);
    SetIPVersion(Settings.IPVersion);
    SetUsername(Settings.Username);
    SetPassword(Settings.Password);
    SetTrustedAuthentication(Settings.TrustedAuthentication);
    return Answer;
}

// Does nothing when already detached. On a server error the handle is still cleared before the
// error goes on, so the component ends up inactive either way.
void TCustomJexService::Detach() {
    if (!Active()) return;
    uint32_t MessageID = 0;
    TJexSQLMonitor::ServiceDetach(this, MessageID, true);
    try {
        const ISC_STATUS Status = CallClient(
            *FGDS, [&] { return FGDS->isc_service_detach(FStatusVector.data(), &FHandle); });
        // An attachment the server already lost has nothing left to end.
        if (Status <= 0 || !IsAttachmentLost(static_cast<int32_t>(FStatusVector[1]))) Check(Status);
    } catch (...) {
        FHandle = 0;
        throw;
    }
    FHandle = 0;
    TJexSQLMonitor::ServiceDetach(this, MessageID, false);
}

// The attachment is checked before the options are filled in, so a descendant's
// SetServiceStartOptions can already query the server.
void TCustomJexService::ServiceStart() {
    CheckActive();
    SetServiceStartOptions();
    InternalServiceStart();
}

void TCustomJexService::InternalServiceStart() {
    uint32_t MessageID = 0;
    TJexSQLMonitor::ServiceStart(this, MessageID, true);
    if (FStartSPB.Length() == 0 || FStartSPB.Length() > 0xFFFF) RaiseError(SStartParamsError);
    CheckActive();
    try {
        // The embedded engine runs the action on a thread of this process, started by
        // the call.
        const std::vector<int32_t> Before = ThreadIds();
        // The threads present before and after this call are compared, and the new ones are kept
        // for WaitUntilStopped to wait on.
        Check(CallClient(*FGDS, [&] {
            return FGDS->isc_service_start(FStatusVector.data(), &FHandle, nullptr,
                                           static_cast<unsigned short>(FStartSPB.Length()),
                                           reinterpret_cast<const char*>(FStartSPB.Data().data()));
        }));
        FServiceThreads = NewThreadIds(Before);
    } catch (...) {
        // A refused start leaves the component inactive; the attachment goes with it
        // rather than staying open on the server with nobody holding its handle.
        ReleaseHandle();
        throw;
    }
    // The block is used up by a successful start; starting again needs it filled anew, as an empty
    // one is refused above.
    FStartSPB.Clear();
    TJexSQLMonitor::ServiceStart(this, MessageID, false);
}

void TCustomJexService::WaitForActionEnd() {
    // Each query fetches one line of output, and an empty text marks the end.
    for (;;) {
        InternalServiceQuery(isc_info_svc_line);
        TServiceOutputReader Reader = Output();
        Reader.Expect(isc_info_svc_line);
        if (Reader.Text().empty()) break;
    }
    WaitUntilStopped();
}

void TCustomJexService::WaitUntilStopped() {
    // The pause doubles from 1 ms up to a limit of 50 ms (1, 2, 4, 8, 16, 32, 50), so short
    // actions return quickly and long ones are not polled hard.
    auto Pause = std::chrono::milliseconds(1);
    while (IsServiceRunning()) {
        // An action blocked on a full output queue goes on once it is read.
        InternalServiceQuery(isc_info_svc_to_eof);
        std::this_thread::sleep_for(Pause);
        Pause = std::min(Pause * 2, std::chrono::milliseconds(50));
    }
    // The engine's thread says the action has ended a moment before it ends itself.
    WaitForThreadsToEnd(FServiceThreads, std::chrono::seconds(10));
    FServiceThreads.clear();
}

void TCustomJexService::InternalServiceQuery(const TBytes& Items, int32_t ReplySize) {
    uint32_t MessageID = 0;
    TJexSQLMonitor::ServiceQuery(this, MessageID, true);
    if (Items.empty() || Items.size() > 0xFFFF || ReplySize < 0 || ReplySize > MaxServiceBufferSize)
        RaiseError(SQueryParamsError);
    FReplySize = ReplySize == 0 ? FBufferSize : ReplySize;
    // The buffer only grows. After a 32000-byte query, one for 100 bytes reuses it, and FReplySize
    // keeps the reader to those 100.
    if (FOutputCapacity < FReplySize) {
        FOutputBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(FReplySize));
        FOutputCapacity = FReplySize;
    }
    CheckActive();
    DoInternalServiceQuery(Items);
    TJexSQLMonitor::ServiceQuery(this, MessageID, false);
}

// The plain query has nothing to send. A descendant that must send items along overrides this and
// calls QueryService itself.
void TCustomJexService::DoInternalServiceQuery(const TBytes& Items) {
    QueryService({}, Items);
}

void TCustomJexService::QueryService(const TBytes& Send, const TBytes& Items) {
    Check(CallClient(*FGDS, [&] {
        return FGDS->isc_service_query(
            FStatusVector.data(), &FHandle, nullptr, static_cast<unsigned short>(Send.size()),
            reinterpret_cast<const char*>(Send.data()), static_cast<unsigned short>(Items.size()),
            reinterpret_cast<const char*>(Items.data()), static_cast<unsigned short>(FReplySize),
            reinterpret_cast<char*>(FOutputBuffer.get()));
    }));
}

// The reader points into the shared buffer, so the next query overwrites what it reads. Before the
// first query there is no buffer and this raises.
TServiceOutputReader TCustomJexService::Output(size_t Offset) const {
    if (!FOutputBuffer) RaiseError(SOutputParsingError);
    return TServiceOutputReader(FOutputBuffer.get(), static_cast<size_t>(FReplySize), Offset);
}

void TCustomJexService::SetBufferSize(int32_t Value) {
    // The query call takes the size as 16 bits.
    if (Value < 1 || Value > MaxServiceBufferSize) RaiseError(SQueryParamsError);
    FBufferSize = Value;
}

// This is a query of its own and replaces the previous output; read that first.
bool TCustomJexService::IsServiceRunning() {
    InternalServiceQuery(isc_info_svc_running);
    TServiceOutputReader Reader = Output();
    Reader.Expect(isc_info_svc_running);
    return Reader.Integer() == 1;
}

EJexError TCustomJexService::StatusError() {
    const ISC_STATUS Status = FStatusVector[1];
    int32_t ErrorNumber = 0;
    String ErrorMsg;
    String SQLErrorMsg;
    ISC_LONG SQLCode = 0;
    // Two messages of the backup facility come as UTF-8 from a Firebird 3 to 5 client.
    const bool UseUnicode = (Status == 336330817 || Status == 336330766) &&
                            IsFirebirdNumberFrom(FGDS->ClientVersion().Version, cv30);
    CallClient(*FGDS, [&]() -> ISC_STATUS {
        SQLCode = FGDS->isc_sqlcode(FStatusVector.data());
        FGDS->GetIBError(SQLCode, UseUnicode, ErrorNumber, FStatusVector.data(), ErrorMsg,
                         SQLErrorMsg);
        return 0;
    });
    FLastError = SQLCode;
    // The password goes in the parameter block, which the server never quotes: its
    // messages stay as they are.
    return EJexError(SQLCode, ErrorNumber, ErrorMsg, SQLErrorMsg);
}

// Zero and negative values count as success. After a failure this does not return: it throws
// either the error or, when the handler clears Fail, the silent abort.
void TCustomJexService::Check(ISC_STATUS Status) {
    if (Status <= 0) return;
    // The error is built before the handle is released, while the status vector and library are at
    // hand.
    const EJexError Error = StatusError();
    // A lost attachment leaves the component inactive, as a lost connection does.
    if (IsAttachmentLost(Error.ErrorNumber())) ReleaseHandle();
    bool Fail = true;
    if (FOnError) FOnError(Error, Fail);
    if (!Fail) Abort();
    throw Error;
}

// Asks the server itself, which overwrites the output of the last query.
void TCustomJexService::CheckServerVersion(const String& Minimum, const char* Refusal,
                                           const String& What) {
    InternalServiceQuery(isc_info_svc_server_version);
    TServiceOutputReader Reader = Output();
    Reader.Expect(isc_info_svc_server_version);
    if (!ServerVersionAtLeast(Reader.Text(), Minimum)) RaiseError(Format(Refusal, {What}));
}

String TCustomJexService::ClientLibrary() const {
    return Active() && FGDS != nullptr ? FGDS->GDSDLL : FClientLibrary;
}

void TCustomJexService::SetServer(const String& Value) {
    if (Value == FServer) return;
    CheckInactive();
    FServer = Value;
    // Runs after the new name is stored, so a descendant can drop what it fetched from the
    // previous server.
    DoServerChange();
}

// Port, protocol and IP version do not mark the block as changed: they go into the service manager
// name, which is put together at every attach.
void TCustomJexService::SetPort(const String& Value) {
    if (Value == FPort) return;
    CheckInactive();
    FPort = Value;
}

void TCustomJexService::SetProtocol(TJexProtocol Value) {
    if (Value == FProtocol) return;
    CheckInactive();
    FProtocol = Value;
}

void TCustomJexService::SetIPVersion(TIPVersion Value) {
    if (Value == FIPVersion) return;
    CheckInactive();
    FIPVersion = Value;
}

// The login values are part of the parameter block, so a change here makes the next attach rebuild
// it.
void TCustomJexService::SetUsername(const String& Value) {
    if (Value == FUsername) return;
    CheckInactive();
    FUsername = Value;
    FParamsChanged = true;
}

void TCustomJexService::SetPassword(const String& Value) {
    if (Value == FPassword) return;
    CheckInactive();
    FPassword = Value;
    FParamsChanged = true;
}

void TCustomJexService::SetRole(const String& Value) {
    if (Value == FRole) return;
    CheckInactive();
    FRole = Value;
    FParamsChanged = true;
}

void TCustomJexService::SetTrustedAuthentication(bool Value) {
    if (Value == FTrustedAuthentication) return;
    CheckInactive();
    FTrustedAuthentication = Value;
    FParamsChanged = true;
}

// A text with a server part is split up, and server, port and protocol are taken from it. A URL or
// a text without a server part is kept whole and leaves those three alone.
void TCustomJexService::SetDatabase(const String& Value) {
    const String Text = Trim(Value);
    if (Text == FDatabase) return;
    CheckInactive();
    if (GetIsURLConnectionString(Text)) {
        FDatabase = Text;
        return;
    }
    const int32_t Pos = GetDBNamePos(Text);
    if (Pos < 1) {
        FDatabase = Text;
        return;
    }
    String Server;
    String Port;
    _TJexProtocol Protocol = _TCP;
    String Path;
    ParseDatabaseName(Text, Server, Port, Protocol, Path, true, Pos);
    SetServer(Server);
    FPort = Port;
    FProtocol = static_cast<TJexProtocol>(Protocol);
    FDatabase = Path;
}

// Finds the name at the start of a line or eight characters in, so an entry written with an
// eight-character prefix is found too. The comparison is case-sensitive, and the first match wins.
int32_t TCustomJexService::IndexOfSPBConst(const String& Name) const {
    for (int32_t I = 0; I < FParams.GetCount(); ++I) {
        const String Line = FParams.Get(I);
        if (Line.compare(0, Name.size(), Name) == 0 ||
            (Line.size() > 8 && Line.compare(8, Name.size(), Name) == 0))
            return I;
    }
    return -1;
}

String TCustomJexService::ServiceParamBySPB(int32_t Index) const {
    if (Index < 1 || Index > ServiceParamCount) return {};
    const int32_t I = IndexOfSPBConst(ServiceParamName(Index));
    if (I < 0) return {};
    const String Line = FParams.Get(I);
    const size_t Eq = Line.find('=');
    // The value starts after the first equals sign, so "name=a=b" gives "a=b"; a line without one
    // gives empty text.
    return Eq == String::npos ? String() : Line.substr(Eq + 1);
}

void TCustomJexService::SetServiceParamBySPB(int32_t Index, const String& Value) {
    if (Index < 1 || Index > ServiceParamCount)
        RaiseError(Format(SSPBConstantUnknown, {IntToStr(Index)}));
    const String Name = ServiceParamName(Index);
    const int32_t I = IndexOfSPBConst(Name);
    // An empty value removes the entry. Like the other edits below, this goes through the list's
    // change handlers, so it raises while active.
    if (Value.empty()) {
        if (I >= 0) FParams.Delete(I);
    } else if (I >= 0) {
        // The whole line is replaced, so an entry found behind a prefix is stored from now on
        // under the plain name.
        FParams.Put(I, Name + "=" + Value);
    } else {
        FParams.Add(Name + "=" + Value);
    }
}

} // namespace zemfa
