/*
 * Keeps the settings of a database connection and carries them to the client-API object that
 * attaches. A setter stores the value, many disconnect first, and most push it on; a new
 * client-API object or a set of pool parameters is filled from the stored fields. Server, port and
 * protocol can also stand inside the database text, which then wins over the separate properties,
 * so their setters rewrite that text. A list for the whole process, guarded by its lock, knows the
 * live connections and helps choose the default one.
 */
#include "components/JexConnection.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/GDSMetaData.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexProps.h"
#include "components/JexCharsets.h"
#include "components/JexComponentMessages.h"
#include "components/JexConnectionPool.h"
#include "components/JexConnectionString.h"
#include "components/JexDataSet.h"
#include "components/JexFields.h"
#include "components/JexLogin.h"
#include "components/JexSQL.h"
#include "components/JexSQLMonitor.h"
#include "components/JexTransaction.h"
#include "framework/ZrFunctions.h"
#include "rtl/Assertions.h"

#include <algorithm>

namespace zemfa {

// Indexed by the numeric value of TJexProtocol in GetLoginParams and turned back into one in
// SetLoginParams, so the order must follow that enumeration.
const std::array<const char*, 4> JexProtocolNames = {"TCP", "NetBEUI", "SPX", "Local"};

namespace {

// ---- Unit state ----

struct TJexUnit {
    // Constructor and destructor tie the list to the lifetime of the process: the field classes
    // are registered at the start, and open connections are closed at the end.
    TJexUnit();
    ~TJexUnit();
    // Built before the constructor body runs and destroyed after the destructor body, so the list
    // exists whenever UnitAlive is true.
    TConnectionList List;
};

// Set by constant initialization and needing no destructor, so it can be read before Unit is built
// and after it is gone. Connections depends on that.
bool UnitAlive = false;
// Not owned. AfterConstruction sets it and BeforeDestruction moves or clears it, both while they
// hold the lock of the list.
TJexConnection* DefConnection = nullptr;
std::atomic<bool> UseDefConn{true};
TJexUnit Unit;

TJexUnit::TJexUnit() {
    UnitAlive = true;
    // Stored forms name the library's field classes.
    RegisterFieldClasses();
}

// DisconnectConnections reaches the list through Connections, so it has to run while UnitAlive is
// still true. No exception may leave, since that would terminate the process from within a
// destructor.
TJexUnit::~TJexUnit() {
    try {
        DisconnectConnections();
    } catch (...) {
        // The process ends: the engine detaches what is left.
    }
    UnitAlive = false;
    DefConnection = nullptr;
}

// This and the next two functions are the factories that the Get...Class methods hand out as plain
// function pointers, through which the framework creates client-API objects without knowing their
// types.
std::unique_ptr<TZrConnection> NewConnection() {
    return std::make_unique<TGDSConnection>();
}

std::unique_ptr<TZrTransaction> NewTransaction() {
    return std::make_unique<TGDSTransaction>();
}

std::unique_ptr<TZrRecordSet> NewRecordSet() {
    return std::make_unique<TGDSRecordSet>();
}

// An SSL part ("?ssl=true?...??") that a server or port text carries is not the port.
void StripSSLPart(String& Text) {
    // "3050?ssl=true" becomes "3050"; a text without a question mark stays as it is.
    const size_t Q = Text.find('?');
    if (Q != String::npos) Text.erase(Q);
}

// Decides which source counts for server, port and protocol. A URL text is taken as having no
// server part, so it is passed on whole and the separate properties apply.
bool HasServerPart(const String& Database) {
    return !GetIsURLConnectionString(Database) && GetDBNamePos(Database) >= 0;
}

// Spaces, tabs and line ends around a text; other control characters stay.
String TrimBlanks(const String& Text) {
    const char* const Blanks = " \t\r\n";
    const size_t First = Text.find_first_not_of(Blanks);
    // Nothing but blanks, or an empty text: without this return, First would be npos and substr
    // would throw.
    if (First == String::npos) return String();
    // For " a.fdb" with a line end behind it, First is 1 and the last kept position is 5, so 5 - 1
    // + 1 = 5 characters remain: "a.fdb".
    return Text.substr(First, Text.find_last_not_of(Blanks) - First + 1);
}

// Splits a database text into its parts. Callers check HasServerPart first, because the position
// found by GetDBNamePos is passed on as it is. The casts between TJexProtocol and _TJexProtocol
// need both enumerations to use the same numbers.
void ParseParts(const String& Database, String& Server, String& Port, TJexProtocol& Protocol,
                String& Path) {
    _TJexProtocol P = _TCP;
    ParseDatabaseName(Database, Server, Port, P, Path, true, GetDBNamePos(Database));
    StripSSLPart(Server);
    StripSSLPart(Port);
    Protocol = static_cast<TJexProtocol>(P);
}

} // namespace

// ---- TConnectionList and the unit routines ----

int32_t TConnectionList::Count() {
    std::lock_guard Guard(FLock);
    return static_cast<int32_t>(FItems.size());
}

// The pointer stays owned by whoever owns the connection. The lock protects the lookup, not the
// use of the connection afterwards.
TJexConnection* TConnectionList::Items(int32_t Index) {
    std::lock_guard Guard(FLock);
    if (Index < 0 || static_cast<size_t>(Index) >= FItems.size())
        throw EListError(Format(SListIndexError, {Index}));
    return FItems[static_cast<size_t>(Index)];
}

// Null before Unit is built and after it has ended, so callers test the result. This lets a
// connection that outlives the list be destroyed without touching it.
TConnectionList* Connections() {
    return UnitAlive ? &Unit.List : nullptr;
}

TJexConnection* DefaultConnection() {
    return DefConnection;
}

bool UseDefConnection() {
    return UseDefConn.load();
}

void SetUseDefConnection(bool Value) {
    UseDefConn.store(Value);
}

// Holds the lock during the whole loop. BeforeDestruction needs the same lock to take a connection
// off the list, so no pointer becomes invalid while it is used here. The pools come last, so that
// anything a disconnect hands to them is cleared as well.
void DisconnectConnections() {
    if (TConnectionList* List = Connections()) {
        std::lock_guard Guard(List->FLock);
        for (TJexConnection* C : List->FItems)
            C->Disconnect();
    }
    ClearConnectionPools();
}

void ClearConnectionPools() {
    TZrConnectionPoolManager::Clear(TJexConnectionPoolManager::Instance());
}

// ---- TJexConnectionOptions ----

TJexConnectionOptions::TJexConnectionOptions(TJexConnection* Owner) : TKyConnectionOptions(Owner) {
    SetDefaultSortType(stBinary);
}

// The unchecked cast holds because the constructor accepts nothing but a TJexConnection as owner.
TJexConnection& TJexConnectionOptions::Connection() const {
    return *static_cast<TJexConnection*>(Owner());
}

void TJexConnectionOptions::Push(int32_t Id, const Variant& Value) const {
    Connection().Push(Id, Value);
}

// Called before the new value is stored, so the open connection ends under the settings it was
// made with. Setters for role, memos and the time stamp option do not call it and leave an open
// connection alone.
void TJexConnectionOptions::Changing(bool Changed) const {
    if (Changed) Connection().Disconnect();
}

// Unlike the other options, the protocol may also be written in the database text, which
// GetConnectProps prefers. Without the rewrite of that text the new value would be kept in the
// field and ignored at the next attach.
void TJexConnectionOptions::SetProtocol(TJexProtocol Value) {
    if (Value == FProtocol) return;
    Changing(true);
    FProtocol = Value;
    TJexConnection& C = Connection();
    // Only once the client-API object exists: before, the text's protocol stays in force.
    if (C.FIConnection != nullptr && HasServerPart(C.FDatabase)) {
        String Server, Port, Path;
        TJexProtocol Old;
        ParseParts(C.FDatabase, Server, Port, Old, Path);
        // Writes the text directly. Going through SetDatabase would parse it and set the protocol
        // once more. Old is discarded; Value takes its place.
        C.RebuildDatabase(Server, Port, Value);
    }
    Push(pidProtocol, Variant(static_cast<int32_t>(Value)));
}

void TJexConnectionOptions::SetIPVersion(TIPVersion Value) {
    if (Value == FIPVersion) return;
    Changing(true);
    FIPVersion = Value;
    Push(pidIPVersion, Variant(static_cast<int32_t>(Value)));
}

// Once a client-API object exists its own value is reported, and the field is the fallback. The
// getter can therefore differ from what was set.
String TJexConnectionOptions::Charset() const {
    Variant V;
    if (Connection().FIConnection != nullptr && Connection().FIConnection->GetProp(pidCharset, V))
        return VarToStr(V);
    return FCharset;
}

void TJexConnectionOptions::SetCharset(const String& Value) {
    // Compares with the field and not with Charset(), so a value reported by the client-API object
    // does not decide whether the setting has changed.
    Changing(Value != FCharset);
    FCharset = Value;
    Push(pidCharset, Variant(Value));
}

// Reads like Charset: the client-API object answers first. SetConnectionParameters avoids this
// getter and takes the field.
TJexCharLength TJexConnectionOptions::CharLength() const {
    Variant V;
    if (Connection().FIConnection != nullptr &&
        Connection().FIConnection->GetProp(pidCharLength, V))
        return static_cast<TJexCharLength>(V.AsInteger());
    return FCharLength;
}

void TJexConnectionOptions::SetCharLength(TJexCharLength Value) {
    // Checked before anything else, so a refused value neither disconnects nor changes the field.
    // 6 passes; 7 throws "CharLength must be 0 to 6, not 7".
    if (Value > 6) throw EConvertError(Format(SInvalidCharLength, {Value}));
    Changing(Value != FCharLength);
    FCharLength = Value;
    Push(pidCharLength, Variant(static_cast<int32_t>(Value)));
}

String TJexConnectionOptions::Role() const {
    Variant V;
    if (Connection().FIConnection != nullptr && Connection().FIConnection->GetProp(pidRole, V))
        return VarToStr(V);
    return FRole;
}

// The role is stored and pushed without a disconnect. SetConnectionProps hands it over again from
// the field.
void TJexConnectionOptions::SetRole(const String& Value) {
    FRole = Value;
    Push(pidRole, Variant(Value));
}

void TJexConnectionOptions::SetUseUnicode(bool Value) {
    Changing(Value != FUseUnicode);
    FUseUnicode = Value;
    Push(pidUseUnicode, Variant(Value));
}

void TJexConnectionOptions::SetEnableMemos(bool Value) {
    FEnableMemos = Value;
    Push(pidEnableMemos, Variant(Value));
}

void TJexConnectionOptions::SetTrustedAuthentication(bool Value) {
    Changing(Value != FTrustedAuthentication);
    FTrustedAuthentication = Value;
    Push(pidTrustedAuthentication, Variant(Value));
}

void TJexConnectionOptions::SetNoDBTriggers(bool Value) {
    Changing(Value != FNoDBTriggers);
    FNoDBTriggers = Value;
    Push(pidNoDBTriggers, Variant(Value));
}

void TJexConnectionOptions::SetWireCompression(bool Value) {
    Changing(Value != FWireCompression);
    FWireCompression = Value;
    Push(pidWireCompression, Variant(Value));
}

void TJexConnectionOptions::SetEnableJexTimeStampTZ(bool Value) {
    FEnableJexTimeStampTZ = Value;
    Push(pidEnableJexTimeStampTZ, Variant(Value));
}

// Uses the setters of the target, so its connection is dropped where a value changes and its
// client-API object hears of the new values. Character set, length and role are read through the
// getters, so what an open source reports is copied, not just what was set on it.
void TJexConnectionOptions::AssignTo(TPersistent& Dest) const {
    TKyConnectionOptions::AssignTo(Dest);
    auto* Other = dynamic_cast<TJexConnectionOptions*>(&Dest);
    if (Other == nullptr) return;
    Other->SetProtocol(FProtocol);
    Other->SetIPVersion(FIPVersion);
    Other->SetCharset(Charset());
    Other->SetCharLength(CharLength());
    Other->SetRole(Role());
    Other->SetUseUnicode(FUseUnicode);
    Other->SetTrustedAuthentication(FTrustedAuthentication);
    Other->SetNoDBTriggers(FNoDBTriggers);
    Other->SetWireCompression(FWireCompression);
    Other->SetEnableJexTimeStampTZ(FEnableJexTimeStampTZ);
}

// ---- TJexSSLConnectionOptions ----

void TJexSSLConnectionOptions::Change(String& Field, const String& Value, int32_t Id) {
    if (Value == Field) return;
    FOwner->CheckInactive();
    Field = Value;
    FOwner->Push(Id, Variant(Value));
}

void TJexSSLConnectionOptions::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FOwner->CheckInactive();
    FEnabled = Value;
    FOwner->Push(pidSSLEnabled, Variant(Value));
}

void TJexSSLConnectionOptions::SetServerPublicFile(const String& Value) {
    Change(FServerPublicFile, Value, pidServerPublicFile);
}

void TJexSSLConnectionOptions::SetServerPublicPath(const String& Value) {
    Change(FServerPublicPath, Value, pidServerPublicPath);
}

void TJexSSLConnectionOptions::SetClientCertFile(const String& Value) {
    Change(FClientCertFile, Value, pidClientCertFile);
}

void TJexSSLConnectionOptions::SetClientPassPhraseFile(const String& Value) {
    Change(FClientPassPhraseFile, Value, pidClientPassPhraseFile);
}

void TJexSSLConnectionOptions::SetClientPassPhrase(const String& Value) {
    Change(FClientPassPhrase, Value, pidClientPassPhrase);
}

// Takes a value from a connection string. It differs from the setters in that it neither compares
// nor calls CheckInactive; the value is stored and pushed in any case.
void TJexSSLConnectionOptions::Store(int32_t Id, const Variant& Value) {
    switch (Id) {
    case pidSSLEnabled:
        FEnabled = VarAsType(Value, varBoolean).AsBoolean();
        break;
    case pidServerPublicFile:
        FServerPublicFile = VarToStr(Value);
        break;
    case pidServerPublicPath:
        FServerPublicPath = VarToStr(Value);
        break;
    case pidClientCertFile:
        FClientCertFile = VarToStr(Value);
        break;
    case pidClientPassPhraseFile:
        FClientPassPhraseFile = VarToStr(Value);
        break;
    case pidClientPassPhrase:
        FClientPassPhrase = VarToStr(Value);
        break;
    default:
        // Returns instead of breaking, so an id that is not an SSL setting does not reach the push
        // below.
        return;
    }
    // Reaches the next attach like a setting made through the options.
    FOwner->Push(Id, Id == pidSSLEnabled ? Variant(FEnabled) : Variant(VarToStr(Value)));
}

// The list is positional, so its order must match what SSLParamsToString expects. The result
// contains the pass phrase and must be kept out of stored or displayed texts.
String TJexSSLConnectionOptions::GetSSLString() const {
    return SSLParamsToString(FEnabled, {FServerPublicFile, FServerPublicPath, FClientCertFile,
                                        FClientPassPhraseFile, FClientPassPhrase});
}

// Copies the fields directly, with no check and no push. SetBaseConnectionProps and
// SetConnectionParameters read these fields when they next fill an object.
void TJexSSLConnectionOptions::AssignTo(TPersistent& Dest) const {
    auto* Other = dynamic_cast<TJexSSLConnectionOptions*>(&Dest);
    if (Other == nullptr) {
        TPersistent::AssignTo(Dest);
        return;
    }
    Other->FEnabled = FEnabled;
    Other->FServerPublicFile = FServerPublicFile;
    Other->FServerPublicPath = FServerPublicPath;
    Other->FClientCertFile = FClientCertFile;
    Other->FClientPassPhraseFile = FClientPassPhraseFile;
    Other->FClientPassPhrase = FClientPassPhrase;
}

// ---- TJexConnection ----

TJexConnection::TJexConnection(TComponent* Owner) : TCustomKyConnection(Owner) {
    // Marks the parameters as changed after any edit. The flag is cleared where they are handed
    // over: in SetConnectionParameters, CreateIConnection and SetBaseConnectionProps.
    FParams.SetOnChange([this](TObject*) { FParamsChanged = true; });
}

// Nothing is left to do here: BeforeDestruction has left the list and released the SSL options.
TJexConnection::~TJexConnection() = default;

void TJexConnection::AfterConstruction() {
    TCustomKyConnection::AfterConstruction();
    if (TConnectionList* List = Connections()) {
        std::lock_guard Guard(List->FLock);
        // The first connection made on the main thread becomes the default. One made on another
        // thread is listed but does not take that place.
        if (DefConnection == nullptr && IsMainThread()) DefConnection = this;
        List->FItems.push_back(this);
    }
    FCharsetsInitialized = false;
    // Null until this point and again after BeforeDestruction, which is why SetBaseConnectionProps
    // tests the pointer.
    FSSLOptions = std::make_unique<TJexSSLConnectionOptions>(this);
}

void TJexConnection::BeforeDestruction() {
    // A guard object, so that the connection leaves the list even when the inherited
    // BeforeDestruction throws. Otherwise the list would keep a pointer to a destroyed connection.
    // Its destructor runs last, so the connection is still listed while the inherited part works.
    struct TLeaveList {
        TJexConnection* Self;
        ~TLeaveList() {
            TConnectionList* List = Connections();
            // The list has already ended with the process, so there is nothing to take the
            // connection out of.
            if (List == nullptr) {
                DefConnection = nullptr;
                return;
            }
            std::lock_guard Guard(List->FLock);
            std::erase(List->FItems, Self);
            if (DefConnection != Self) return;
            DefConnection = nullptr;
            // The oldest remaining connection takes over: with A, B and C listed and A the
            // default, destroying A on the main thread makes B the default. On another thread the
            // place stays empty until a connection is created on the main thread.
            if (!List->FItems.empty() && IsMainThread()) DefConnection = List->FItems.front();
        }
    } Leave{this};
    TCustomKyConnection::BeforeDestruction();
    FSSLOptions.reset();
}

// This and the following methods tell the framework which types to create. A new client-API class
// is wired in here, not at the places that use it.
TZrConnectionClass TJexConnection::GetIConnectionClass() const {
    return &NewConnection;
}

TZrCommandClass TJexConnection::GetICommandClass() const {
    return &NewGDSCommand;
}

const TKySQLMonitorClass* TJexConnection::SQLMonitorClass() const {
    return &TJexSQLMonitor::Class();
}

TZrTransactionClass TJexConnection::GetITransactionClass() const {
    return &NewTransaction;
}

TZrRecordSetClass TJexConnection::GetIRecordSetClass() const {
    return &NewRecordSet;
}

TZrMetaDataClass TJexConnection::GetIMetaDataClass() const {
    return &TGDSMetaData::Create;
}

TZrConnectionParametersClass TJexConnection::GetConnectionParametersClass() const {
    return [] {
        return std::unique_ptr<TZrConnectionParameters>(
            std::make_unique<TJexConnectionParameters>());
    };
}

const TZrConnectionPoolManager* TJexConnection::GetConnectionPoolingManagerClass() const {
    return &TJexConnectionPoolManager::Instance();
}

// Fills the parameter object that describes a connection for pooling. It needs AfterConstruction
// to have run, since the SSL options are read without a test. A parameter object of another type
// makes the cast throw std::bad_cast.
void TJexConnection::SetConnectionParameters(TZrConnectionParameters& Base) {
    TCustomKyConnection::SetConnectionParameters(Base);
    auto& P = dynamic_cast<TJexConnectionParameters&>(Base);
    String Server, Port, Path;
    TJexProtocol Protocol;
    GetConnectProps(Server, Port, Protocol, Path);
    const TJexConnectionOptions& O = Options();
    P.TrustedAuthentication = O.TrustedAuthentication();
    P.NoDBTriggers = O.NoDBTriggers();
    P.WireCompression = O.WireCompression();
    P.EnableJexTimeStampTZ = O.EnableJexTimeStampTZ();
    P.ClientLibrary = FClientLibrary;
    P.DBParams.Assign(FParams);
    // The parameters have just been copied in full, so the change is delivered.
    FParamsChanged = false;
    P.Charset = O.Charset();
    P.SQLDialect = SQLDialect();
    P.UseUnicode = O.UseUnicode();
    P.Role = O.Role();
    P.Server = Server;
    P.Port = Port;
    P.Protocol = static_cast<_TJexProtocol>(Protocol);
    P.IPVersion = O.IPVersion();
    // The path alone: server, port and protocol travel in their own members, whichever source they
    // came from.
    P.Database = Path;
    P.EnableMemos = O.EnableMemos();
    // As set: the client-API object reads back the character set's length instead.
    P.CharLength = O.FCharLength;
    const TJexSSLConnectionOptions& S = *FSSLOptions;
    TGDSSSLOptions& PS = *P.SSLOptions;
    PS.SetEnabled(S.Enabled());
    PS.SetServerPublicFile(S.ServerPublicFile());
    PS.SetServerPublicPath(S.ServerPublicPath());
    PS.SetClientCertFile(S.ClientCertFile());
    PS.SetClientPassPhraseFile(S.ClientPassPhraseFile());
    PS.SetClientPassPhrase(S.ClientPassPhrase());
}

TJexTransaction* TJexConnection::Transactions(int32_t Index) const {
    return static_cast<TJexTransaction*>(TCustomKyConnection::Transactions(Index));
}

std::unique_ptr<TKyConnectionOptions> TJexConnection::CreateOptions() {
    return std::make_unique<TJexConnectionOptions>(this);
}

std::unique_ptr<TKyConnectionMapRules> TJexConnection::CreateDataTypeMap() {
    return std::make_unique<TJexConnectionMapRules>(this);
}

// The cast is right because CreateDataTypeMap builds this very type; change both together.
TJexConnectionMapRules& TJexConnection::DataTypeMap() const {
    return static_cast<TJexConnectionMapRules&>(TCustomKyConnection::DataTypeMap());
}

// The builder reads and writes settings through these two callbacks. They capture this connection,
// so the builder must not outlive it.
std::unique_ptr<TZrConnectionStringBuilder> TJexConnection::CreateConnectionStringBuilder() {
    return std::make_unique<TJexConnectionStringBuilder>(
        [this](int32_t Id) { return GetConnectionStringParam(Id); },
        [this](int32_t Id, const Variant& Value) { SetConnectionStringParam(Id, Value); });
}

// Returned to the caller as owner. The release moves the object straight into the pointer of the
// base type, so it has an owner again at once.
TComponentPtr<TKyTransaction> TJexConnection::CreateTransaction() {
    auto T = MakeComponent<TJexTransaction>();
    T->SetDefaultConnection(this);
    return TComponentPtr<TKyTransaction>(T.release());
}

TCustomKyDataSet* TJexConnection::CreateDataSet(TComponent* Owner) {
    // Without an owner the caller takes the dataset into a TComponentPtr.
    auto* DataSet = Owner != nullptr ? NewComponent<TCustomJexDataSet>(Owner)
                                     : MakeComponent<TCustomJexDataSet>().release();
    DataSet->SetConnection(this);
    DataSet->SetTransaction(DefaultTransaction());
    return DataSet;
}

TComponentPtr<TCustomKySQL> TJexConnection::CreateSQL() {
    auto S = MakeComponent<TJexSQL>();
    S->SetConnection(this);
    S->SetTransaction(DefaultTransaction());
    return TComponentPtr<TCustomKySQL>(S.release());
}

TJexTransaction* TJexConnection::DefaultTransaction() {
    return static_cast<TJexTransaction*>(TCustomKyConnection::DefaultTransaction());
}

void TJexConnection::SetDefaultTransaction(TJexTransaction* Value) {
    TCustomKyConnection::SetDefaultTransaction(Value);
}

// Creates the internal SQL object on first use. Autocommit is switched on at creation alone, so a
// later change by the user is not overwritten by further calls.
void TJexConnection::CheckCommand() {
    if (GetSQL() != nullptr) return;
    TCustomKyConnection::CheckCommand();
    GetSQL()->SetAutoCommit(true);
}

TJexSQL* TJexConnection::GetInternalSQL() {
    CheckCommand();
    return static_cast<TJexSQL*>(GetSQL());
}

// Looks in the internal SQL object, which is created if it is not there yet.
TParam* TJexConnection::ParamByName(const String& Name) {
    return GetInternalSQL()->ParamByName(Name);
}

// The single place that decides what the attach uses. A database text with a server part supplies
// all four values and the separate properties are ignored; otherwise they come from the properties
// and the whole text is the path.
void TJexConnection::GetConnectProps(String& Server, String& Port, TJexProtocol& Protocol,
                                     String& Path) const {
    if (!HasServerPart(FDatabase)) {
        Server = TCustomKyConnection::Server();
        Port = FPort;
        Protocol = Options().FProtocol;
        Path = FDatabase;
        return;
    }
    ParseParts(FDatabase, Server, Port, Protocol, Path);
}

String TJexConnection::InternalGetServer() {
    String Server, Port, Path;
    TJexProtocol Protocol;
    GetConnectProps(Server, Port, Protocol, Path);
    return Server;
}

// Keeps the path of the current text and writes the other parts around it. It relies on the text
// having a server part, which the callers test, and it neither disconnects nor pushes; that is up
// to them.
void TJexConnection::RebuildDatabase(const String& Server, const String& Port,
                                     TJexProtocol Protocol) {
    String OldServer, OldPort, Path;
    TJexProtocol OldProtocol;
    ParseParts(FDatabase, OldServer, OldPort, OldProtocol, Path);
    // False as long as there is no client-API object to ask.
    const bool ClientFB3 = FIConnection != nullptr && FIConnection->IsClientFB3();
    // The SSL text stays out of the database text: it would carry the pass phrase, and a
    // later parse would take it for part of the port. The attach adds it from the options.
    FDatabase = GetFullDatabaseName(Server, Port, static_cast<_TJexProtocol>(Protocol), Path,
                                    ClientFB3, Options().FIPVersion, String());
}

// The text is trimmed and checked before anything changes, so a refused name leaves the connection
// as it was. A tab between two letters is not trimmed and throws with code 9. The cast to unsigned
// char matters where char is signed: bytes from 0x80 up would be negative and count as control
// characters.
void TJexConnection::SetDatabase(const String& Value) {
    const String Text = TrimBlanks(Value);
    // No file name holds one, and a name that silently lost it would attach elsewhere.
    for (const char C : Text)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F)
            DatabaseError(Format(SDatabaseNameControlChar, {int32_t(C)}));
    // Compared after trimming, so the same name with blanks around it does not disconnect.
    if (Text == FDatabase) return;
    Disconnect();
    FDatabase = Text;
    String Path = Text;
    if (HasServerPart(Text)) {
        String Server, Port;
        TJexProtocol Protocol;
        ParseParts(Text, Server, Port, Protocol, Path);
        // Server, port and protocol are stored directly. Their setters would rebuild the text that
        // was just stored. When the text has no server part, the earlier values of all three stay.
        StoreServer(Server);
        FPort = Port;
        Options().FProtocol = Protocol;
        Push(pidPort, Variant(Port));
        Push(pidProtocol, Variant(static_cast<int32_t>(Protocol)));
    }
    // The client-API object gets the path without the server part, or the whole text if there is
    // none.
    Push(pidDatabase, Variant(Path));
}

void TJexConnection::SetPort(const String& Value) {
    if (Value == FPort) return;
    Disconnect();
    FPort = Value;
    // The text wins over FPort in GetConnectProps, so the new port has to be written into it as
    // well, or the next attach would use the old one.
    if (HasServerPart(FDatabase)) {
        String Server, Port, Path;
        TJexProtocol Protocol;
        // Port receives the old port here and is dropped; Value is passed on instead.
        ParseParts(FDatabase, Server, Port, Protocol, Path);
        RebuildDatabase(Server, Value, Protocol);
    }
    Push(pidPort, Variant(Value));
}

void TJexConnection::SetServer(const String& Value) {
    if (Value == TCustomKyConnection::Server()) return;
    TCustomKyConnection::SetServer(Value);
    if (HasServerPart(FDatabase)) {
        String Server, Port, Path;
        TJexProtocol Protocol;
        ParseParts(FDatabase, Server, Port, Protocol, Path);
        // Port and protocol are carried over from the old text, so changing the server leaves them
        // as they were.
        RebuildDatabase(Value, Port, Protocol);
        if (FIConnection != nullptr) FIConnection->SetServer(InternalGetServer());
    }
}

// While connected, the dialect in use is reported; otherwise, or if the client-API object gives no
// answer, the one that was set.
int32_t TJexConnection::SQLDialect() const {
    Variant V;
    if (FIConnection != nullptr && FIConnection->GetConnected() &&
        FIConnection->GetProp(pidSQLDialect, V))
        return V.AsInteger();
    return FSQLDialect;
}

// Not pushed here: DoConnect hands the dialect over before each attach.
void TJexConnection::SetSQLDialect(int32_t Value) {
    if (Value == FSQLDialect) return;
    Disconnect();
    FSQLDialect = Value;
}

// While connected this is the library that was really loaded, which can differ from the name that
// was set.
String TJexConnection::ClientLibrary() const {
    if (FIConnection != nullptr && FIConnection->GetConnected() && FIConnection->GDS() != nullptr)
        return FIConnection->GDS()->GDSDLL;
    return FClientLibrary;
}

void TJexConnection::SetClientLibrary(const String& Value) {
    if (Value == FClientLibrary) return;
    Disconnect();
    FClientLibrary = Value;
    Push(pidClientLibrary, Variant(Value));
}

TKyMapRulesTarget* TJexConnection::GetMapRulesTarget(TZrConnection& C) {
    auto* GDS = dynamic_cast<TGDSConnection*>(&C);
    if (GDS == nullptr) return TCustomKyConnection::GetMapRulesTarget(C);
    // Kept in a member that owns it. The next call replaces the target, so a pointer from an
    // earlier call must not be used any longer.
    FMapRulesTarget = std::make_unique<TJexMapRulesTarget>(GDS->GetMapRules());
    return FMapRulesTarget.get();
}

// FIConnection is a typed view of the object that the base class holds. It becomes null when the
// object is taken away or is of another class, which the tests for null all over this class rely
// on.
void TJexConnection::SetIConnection(TZrConnection* Value) {
    TCustomKyConnection::SetIConnection(Value);
    FIConnection = dynamic_cast<TGDSConnection*>(Value);
}

void TJexConnection::CreateIConnection() {
    // Without an object the base class makes one. An existing object has received the settings
    // through the pushes of the setters, so just the edited parameters, which have no setter of
    // their own, are left to deliver.
    if (FIConnection == nullptr) {
        TCustomKyConnection::CreateIConnection();
        return;
    }
    if (FParamsChanged) {
        FIConnection->SetParams(FParams);
        FParamsChanged = false;
    }
}

// Hands the settings to a client-API object. The fields are read directly, because getters such as
// Charset would ask the existing object and could return its value instead of the one that was
// set.
void TJexConnection::SetBaseConnectionProps(TZrConnection& C) {
    TCustomKyConnection::SetBaseConnectionProps(C);
    String Server, Port, Path;
    TJexProtocol Protocol;
    GetConnectProps(Server, Port, Protocol, Path);
    auto* GDS = dynamic_cast<TGDSConnection*>(&C);
    if (FParamsChanged && GDS != nullptr) {
        GDS->SetParams(FParams);
        FParamsChanged = false;
    }
    const TJexConnectionOptions& O = Options();
    C.SetProp(pidPort, Variant(Port));
    C.SetProp(pidProtocol, Variant(static_cast<int32_t>(Protocol)));
    C.SetProp(pidIPVersion, Variant(static_cast<int32_t>(O.FIPVersion)));
    C.SetProp(pidDatabase, Variant(Path));
    C.SetProp(pidCharset, Variant(O.FCharset));
    C.SetProp(pidCharLength, Variant(static_cast<int32_t>(O.FCharLength)));
    C.SetProp(pidUseUnicode, Variant(O.FUseUnicode));
    C.SetProp(pidClientLibrary, Variant(FClientLibrary));
    C.SetProp(pidTrustedAuthentication, Variant(O.FTrustedAuthentication));
    C.SetProp(pidNoDBTriggers, Variant(O.FNoDBTriggers));
    C.SetProp(pidWireCompression, Variant(O.FWireCompression));
    C.SetProp(pidEnableJexTimeStampTZ, Variant(O.FEnableJexTimeStampTZ));
    if (!FSSLOptions) return;
    const TJexSSLConnectionOptions& S = *FSSLOptions;
    C.SetProp(pidSSLEnabled, Variant(S.FEnabled));
    C.SetProp(pidServerPublicFile, Variant(S.FServerPublicFile));
    C.SetProp(pidServerPublicPath, Variant(S.FServerPublicPath));
    C.SetProp(pidClientCertFile, Variant(S.FClientCertFile));
    C.SetProp(pidClientPassPhraseFile, Variant(S.FClientPassPhraseFile));
    C.SetProp(pidClientPassPhrase, Variant(S.FClientPassPhrase));
}

// Covers role, autocommit, memos and sort type. The setters of role and memos, unlike most others,
// do not drop an open connection.
void TJexConnection::SetConnectionProps(TZrConnection& C) {
    TCustomKyConnection::SetConnectionProps(C);
    const TJexConnectionOptions& O = Options();
    C.SetProp(pidRole, Variant(O.FRole));
    C.SetProp(pidAutoCommit, Variant(AutoCommit()));
    C.SetProp(pidEnableMemos, Variant(O.FEnableMemos));
    C.SetProp(pidDefaultSortType, Variant(static_cast<int32_t>(O.DefaultSortType())));
}

void TJexConnection::DoConnect() {
    // Tested first, so a missing name is reported before a client-API object is created.
    if (FDatabase.empty()) DatabaseError(SDatabaseNameMissing);
    CreateIConnection();
    // The object has to exist before the dialect is pushed, and the attach in the inherited
    // DoConnect has to come after it.
    Push(pidSQLDialect, Variant(FSQLDialect));
    TCustomKyConnection::DoConnect();
    if (Options().DisconnectedMode() && FIConnection != nullptr) {
        // Cached by the client-API connection for the time it is closed in between.
        Variant V;
        // V is not used: the call is made for what it leaves cached, as are the three below.
        FIConnection->GetProp(pidDatabaseReadOnly, V);
        FIConnection->IsFBServer();
        FIConnection->GetMajorServerVersion();
        FIConnection->GetMinorServerVersion();
    }
}

void TJexConnection::DoDisconnect() {
    TCustomKyConnection::DoDisconnect();
    // The next attach may reach another database, so the character sets are read anew.
    FCharsetsInitialized = false;
}

void TJexConnection::InitializeCharsets() {
    if (FCharsetsInitialized) return;
    GetCharsetList(this, nullptr);
    // Set after the list has been read, so a failed read is tried again at the next call.
    FCharsetsInitialized = true;
}

// Counterpart of SetConnectionStringParam. Both handle the same ids, so a new one belongs in both.
// The database is returned with its server part, if it has one.
Variant TJexConnection::GetConnectionStringParam(int32_t Id) {
    const TJexConnectionOptions& O = Options();
    switch (Id) {
    case pidServer:
        return Variant(TCustomKyConnection::Server());
    case pidDatabase:
        return Variant(FDatabase);
    case pidPort:
        return Variant(FPort);
    case pidSSLEnabled:
        return Variant(FSSLOptions->Enabled());
    case pidIPVersion:
        return Variant(static_cast<int32_t>(O.IPVersion()));
    case pidUseUnicode:
        return Variant(O.UseUnicode());
    case pidCharset:
        return Variant(O.Charset());
    case pidRole:
        return Variant(O.Role());
    case pidSQLDialect:
        return Variant(SQLDialect());
    case pidClientLibrary:
        return Variant(ClientLibrary());
    case pidProtocol:
        return Variant(static_cast<int32_t>(O.Protocol()));
    case pidWireCompression:
        return Variant(O.WireCompression());
    case pidServerPublicFile:
        return Variant(FSSLOptions->ServerPublicFile());
    case pidServerPublicPath:
        return Variant(FSSLOptions->ServerPublicPath());
    case pidClientCertFile:
        return Variant(FSSLOptions->ClientCertFile());
    case pidClientPassPhraseFile:
        return Variant(FSSLOptions->ClientPassPhraseFile());
    case pidClientPassPhrase:
        return Variant(FSSLOptions->ClientPassPhrase());
    case pidEnableJexTimeStampTZ:
        return Variant(O.EnableJexTimeStampTZ());
    default:
        return TCustomKyConnection::GetConnectionStringParam(Id);
    }
}

// Goes through the normal setters, with their disconnects and checks, except for the five SSL
// texts, which Store takes without a check. Ids not handled here go to the base class.
void TJexConnection::SetConnectionStringParam(int32_t Id, const Variant& Value) {
    TJexConnectionOptions& O = Options();
    const auto AsBool = [&Value] { return VarAsType(Value, varBoolean).AsBoolean(); };
    switch (Id) {
    case pidServer:
        SetServer(VarToStr(Value));
        break;
    case pidDatabase:
        SetDatabase(VarToStr(Value));
        break;
    case pidPort:
        SetPort(VarToStr(Value));
        break;
    case pidSSLEnabled:
        FSSLOptions->SetEnabled(AsBool());
        break;
    case pidIPVersion:
        O.SetIPVersion(static_cast<TIPVersion>(Value.AsInteger()));
        break;
    case pidUseUnicode:
        O.SetUseUnicode(AsBool());
        break;
    case pidCharset:
        O.SetCharset(VarToStr(Value));
        break;
    case pidRole:
        O.SetRole(VarToStr(Value));
        break;
    case pidSQLDialect:
        SetSQLDialect(Value.AsInteger());
        break;
    case pidClientLibrary:
        SetClientLibrary(VarToStr(Value));
        break;
    case pidProtocol:
        O.SetProtocol(static_cast<TJexProtocol>(Value.AsInteger()));
        break;
    case pidWireCompression:
        O.SetWireCompression(AsBool());
        break;
    case pidServerPublicFile:
    case pidServerPublicPath:
    case pidClientCertFile:
    case pidClientPassPhraseFile:
    case pidClientPassPhrase:
        FSSLOptions->Store(Id, Value);
        break;
    case pidEnableJexTimeStampTZ:
        O.SetEnableJexTimeStampTZ(AsBool());
        break;
    default:
        TCustomKyConnection::SetConnectionStringParam(Id, Value);
        break;
    }
}

// Adds the two entries that SetLoginParams reads back, with the protocol as its name from
// JexProtocolNames.
void TJexConnection::GetLoginParams(TStrings& List) {
    TCustomKyConnection::GetLoginParams(List);
    List.Add(String("PROTOCOL=") + JexProtocolNames[static_cast<size_t>(Options().Protocol())]);
    List.Add("DATABASE=" + FDatabase);
}

void TJexConnection::SetLoginParams(const TStrings& List) {
    TCustomKyConnection::SetLoginParams(List);
    // Before the protocol, because a new text with a server part sets the protocol too. In this
    // order the PROTOCOL entry has the last word. A list without a DATABASE entry yields an empty
    // text, which clears the name.
    SetDatabase(List.Values("DATABASE"));
    const String Protocol = UpperCase(List.Values("PROTOCOL"));
    if (Protocol.empty()) return;
    // Compared without regard to case: "netbeui" matches at index 1. An unknown name changes
    // nothing.
    for (size_t I = 0; I < JexProtocolNames.size(); ++I)
        if (Protocol == UpperCase(JexProtocolNames[I])) {
            Options().SetProtocol(static_cast<TJexProtocol>(I));
            return;
        }
}

void TJexConnection::AssignConnectOptions(const TJexConnection& Source) {
    TCustomKyConnection::AssignConnectOptions(Source);
    SetDatabase(Source.Database());
}

void TJexConnection::AssignTo(TPersistent& Dest) const {
    TCustomKyConnection::AssignTo(Dest);
    auto* Other = dynamic_cast<TJexConnection*>(&Dest);
    if (Other == nullptr) return;
    // Library and dialect come from the getters, so the values in use are copied when the source
    // is connected.
    Other->SetClientLibrary(ClientLibrary());
    // Before the database, so that a text with a server part decides the port in the end.
    Other->SetPort(FPort);
    Other->SetDatabase(FDatabase);
    Other->SetSQLDialect(SQLDialect());
}

// ---- Login ----

TConnectDialogClass TJexConnection::ConnectDialogClass() const {
    return DefaultConnectDialogClass();
}

bool TJexConnection::Login() {
    // Filled by position, so the order must follow the members of TJexLoginSettings. The dialog
    // works on this copy and the connection stays untouched until it returns.
    TJexLoginSettings Settings{Server(),
                               FDatabase,
                               FPort,
                               Options().Protocol(),
                               Options().IPVersion(),
                               Username(),
                               Password(),
                               Options().TrustedAuthentication()};
    const bool Answer = JexLoginDialog(ConnectDialog(), ConnectDialogClass(), Settings);
    // Taken back whatever the answer, through the setters: each drops what it changes.
    if (Settings.Server != Server()) SetServer(Settings.Server);
    if (Settings.Database != FDatabase) SetDatabase(Settings.Database);
    if (Settings.Port != FPort) SetPort(Settings.Port);
    if (Settings.Protocol != Options().Protocol()) Options().SetProtocol(Settings.Protocol);
    if (Settings.IPVersion != Options().IPVersion()) Options().SetIPVersion(Settings.IPVersion);
    if (Settings.Username != Username()) SetUsername(Settings.Username);
    if (Settings.Password != Password()) SetPassword(Settings.Password);
    if (Settings.TrustedAuthentication != Options().TrustedAuthentication())
        Options().SetTrustedAuthentication(Settings.TrustedAuthentication);
    // Tells whether the dialog was accepted. Edited values have been applied by now in either
    // case, and values left alone were skipped, so an unchanged dialog does not disconnect.
    return Answer;
}

} // namespace zemfa
