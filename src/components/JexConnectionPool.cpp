/*
 * Decides when two sets of connection settings may share pooled connections, and creates and
 * configures those connections. Settings enter a parameter set by property id through SetProp, are
 * copied by AssignTo and compared by Equals; the pool then sends them to a connector in
 * InitConnectorParams and repeats a few of them in PrepareReuse. A new setting therefore has to be
 * added to SetProp, AssignTo, the comparison and InitConnectorParams alike, or connections with
 * different settings could be mixed. The manager object is constant and shared, so its one
 * changing value, the index, lives in a file-level atomic.
 */
#include "components/JexConnectionPool.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/JexProps.h"
#include "framework/ZrProps.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace zemfa {

namespace {

// Assigned by the framework when it first keeps this library's pools.
std::atomic<int32_t> PoolManagerIndex{-1};

// Indexed by the numeric value of the protocol, so the order has to follow the enum. The lookup
// uses at(), which throws for a value above 3 instead of reading past the end.
const std::array<const char*, 4> ProtocolNames = {"_TCP", "_NetBEUI", "_SPX", "_Local"};

// GetConnectorClass hands out this function's address as the factory for new connectors.
std::unique_ptr<TZrConnection> NewConnector() {
    return std::make_unique<TGDSConnection>();
}

// Splits at the first "=" only: " Lc_Type = UTF8 " becomes "lc_type=utf8", and "a = b = c" becomes
// "a=b = c", with the later sign kept as part of the value. A line without "=" is lower-cased but
// not trimmed.
String CanonicalLine(const String& Line) {
    const size_t Eq = Line.find('=');
    if (Eq == String::npos) return LowerCase(Line);
    return LowerCase(Trim(std::string_view(Line).substr(0, Eq))) + "=" +
           LowerCase(Trim(std::string_view(Line).substr(Eq + 1)));
}

bool SameSSLOptions(const TGDSSSLOptions* A, const TGDSSSLOptions* B) {
    // With a null on either side the pointers themselves are compared, so two nulls match and a
    // null never matches an object.
    if (A == nullptr || B == nullptr) return A == B;
    return A->Equals(B);
}

} // namespace

// Works on copies, so the caller's list keeps its order and case. {"B = 2", "A=1"} and {"a=1",
// "b=2"} both give {"a=1", "b=2"}. Duplicate lines stay, so a list that repeats a line differs
// from one that has it once.
std::vector<String> CanonicalDBParams(const TStrings& Lines) {
    std::vector<String> Result;
    Result.reserve(static_cast<size_t>(Lines.Count()));
    for (int32_t I = 0; I < Lines.Count(); ++I)
        Result.push_back(CanonicalLine(Lines[I]));
    std::sort(Result.begin(), Result.end());
    return Result;
}

// ---- TJexConnectionParameters ----

TJexConnectionParameters::TJexConnectionParameters()
    : SSLOptions(std::make_unique<TGDSSSLOptions>()) {}

TJexConnectionParameters::~TJexConnectionParameters() = default;

// Gives a new set with default values, not a copy of this one; the values are carried over by
// assignment.
std::unique_ptr<TZrConnectionParameters> TJexConnectionParameters::Create() const {
    return std::make_unique<TJexConnectionParameters>();
}

void TJexConnectionParameters::AssignTo(TPersistent& Dest) const {
    // A destination of another class skips this block and receives just the base part below.
    if (auto* Other = dynamic_cast<TJexConnectionParameters*>(&Dest)) {
        Other->Database = Database;
        Other->Protocol = Protocol;
        Other->IPVersion = IPVersion;
        Other->Port = Port;
        Other->DBParams.Assign(DBParams);
        Other->Charset = Charset;
        Other->SQLDialect = SQLDialect;
        Other->UseUnicode = UseUnicode;
        Other->Role = Role;
        Other->TrustedAuthentication = TrustedAuthentication;
        Other->NoDBTriggers = NoDBTriggers;
        Other->WireCompression = WireCompression;
        Other->EnableJexTimeStampTZ = EnableJexTimeStampTZ;
        Other->ClientLibrary = ClientLibrary;
        Other->SimpleNumericMap = SimpleNumericMap;
        Other->EnableMemos = EnableMemos;
        Other->CharLength = CharLength;
        // A null is copied as a null, because SameSSLOptions tells it apart from an object with
        // default values.
        if (SSLOptions == nullptr)
            Other->SSLOptions.reset();
        else {
            if (Other->SSLOptions == nullptr)
                Other->SSLOptions = std::make_unique<TGDSSSLOptions>();
            // The contents are copied into the destination's own object, so later changes to one
            // set do not reach the other.
            Other->SSLOptions->Assign(*SSLOptions);
        }
    }
    TZrConnectionParameters::AssignTo(Dest);
}

// True means the id was recognised. Ids without a case here go to the base class, whose answer is
// returned. Enum settings arrive as integers, the form in which InitConnectorParams sends them.
bool TJexConnectionParameters::SetProp(int32_t Prop, const Variant& Value) {
    // Takes the setter as a member pointer so that the text-valued SSL cases share one null check.
    // With no SSL object the value is dropped and the id still counts as recognised.
    const auto SetSSL = [this](void (TGDSSSLOptions::*Set)(const String&), const Variant& V) {
        if (SSLOptions != nullptr) (SSLOptions.get()->*Set)(V.AsString());
    };
    switch (Prop) {
    case pidDatabase:
        Database = Value.AsString();
        break;
    case pidPort:
        Port = Value.AsString();
        break;
    case pidSSLEnabled:
        if (SSLOptions != nullptr) SSLOptions->SetEnabled(Value.AsBoolean());
        break;
    case pidIPVersion:
        IPVersion = static_cast<TIPVersion>(Value.AsInteger());
        break;
    case pidUseUnicode:
        UseUnicode = Value.AsBoolean();
        break;
    case pidCharset:
        Charset = Value.AsString();
        break;
    case pidRole:
        Role = Value.AsString();
        break;
    case pidSQLDialect:
        SQLDialect = Value.AsInteger();
        break;
    case pidCharLength:
        CharLength = static_cast<uint8_t>(Value.AsInteger());
        break;
    case pidEnableMemos:
        EnableMemos = Value.AsBoolean();
        break;
    case pidClientLibrary:
        ClientLibrary = Value.AsString();
        break;
    case pidSimpleNumericMap:
        SimpleNumericMap = Value.AsBoolean();
        break;
    case pidProtocol:
        Protocol = static_cast<_TJexProtocol>(Value.AsInteger());
        break;
    case pidTrustedAuthentication:
        TrustedAuthentication = Value.AsBoolean();
        break;
    case pidNoDBTriggers:
        NoDBTriggers = Value.AsBoolean();
        break;
    case pidWireCompression:
        WireCompression = Value.AsBoolean();
        break;
    case pidServerPublicFile:
        SetSSL(&TGDSSSLOptions::SetServerPublicFile, Value);
        break;
    case pidServerPublicPath:
        SetSSL(&TGDSSSLOptions::SetServerPublicPath, Value);
        break;
    case pidClientCertFile:
        SetSSL(&TGDSSSLOptions::SetClientCertFile, Value);
        break;
    case pidClientPassPhraseFile:
        SetSSL(&TGDSSSLOptions::SetClientPassPhraseFile, Value);
        break;
    case pidClientPassPhrase:
        SetSSL(&TGDSSSLOptions::SetClientPassPhrase, Value);
        break;
    case pidEnableJexTimeStampTZ:
        EnableJexTimeStampTZ = Value.AsBoolean();
        break;
    default:
        return TZrConnectionParameters::SetProp(Prop, Value);
    }
    return true;
}

// Compares the plain fields only; DBParams and the SSL options are left to Equals. Port and
// character set ignore case, while the database, role and client library must match exactly.
bool TJexConnectionParameters::SameAttachment(const TJexConnectionParameters& O) const {
    // File names differ by case here: /data/A.fdb and /data/a.fdb are two databases.
    return Database == O.Database && Protocol == O.Protocol && IPVersion == O.IPVersion &&
           SameText(Port, O.Port) && SameText(Charset, O.Charset) && SQLDialect == O.SQLDialect &&
           UseUnicode == O.UseUnicode && Role == O.Role &&
           TrustedAuthentication == O.TrustedAuthentication && NoDBTriggers == O.NoDBTriggers &&
           WireCompression == O.WireCompression && EnableJexTimeStampTZ == O.EnableJexTimeStampTZ &&
           ClientLibrary == O.ClientLibrary && SimpleNumericMap == O.SimpleNumericMap &&
           EnableMemos == O.EnableMemos && CharLength == O.CharLength;
}

// The cheap tests come first: the base settings, then the plain fields, then the line counts. The
// sorted copies of DBParams are built only if all of those agree.
bool TJexConnectionParameters::Equals(const TZrConnectionParameters& Other) const {
    if (!TZrConnectionParameters::Equals(Other)) return false;
    const auto* O = dynamic_cast<const TJexConnectionParameters*>(&Other);
    if (O == nullptr) return true;
    // Sorted copies: comparing from several threads must not reorder shared lists.
    return SameAttachment(*O) && DBParams.Count() == O->DBParams.Count() &&
           CanonicalDBParams(DBParams) == CanonicalDBParams(O->DBParams) &&
           SameSSLOptions(SSLOptions.get(), O->SSLOptions.get());
}

// Each field added here ends with a carriage return, for example "Port=3050\rProtocol=_TCP\r". The
// database text passes through HideSSLPassPhrase before it is added.
String TJexConnectionParameters::ConnectParamsToString() const {
    // A database text may carry SSL parameters, the pass phrase among them.
    return TZrConnectionParameters::ConnectParamsToString() + "Port=" + Port +
           "\rProtocol=" + ProtocolNames.at(Protocol) +
           "\rDatabase=" + HideSSLPassPhrase(Database) +
           "\rSQLDialect=" + std::to_string(SQLDialect) + "\r";
}

// ---- TJexLocalConnectionPool ----

const TJexConnectionParameters& TJexLocalConnectionPool::Parameters() const {
    // The cast is unchecked, so a pool of this class must be created with a
    // TJexConnectionParameters set.
    return static_cast<const TJexConnectionParameters&>(ConnectionParameters());
}

TZrConnectorClass TJexLocalConnectionPool::GetConnectorClass() const {
    return &NewConnector;
}

// Sends the full parameter set to a connector, and the base class adds its own settings at the
// end. A field that Equals compares but this method leaves out would separate the pools without
// affecting their connections.
void TJexLocalConnectionPool::InitConnectorParams(TZrConnection& Connector) {
    const TJexConnectionParameters& P = Parameters();
    Connector.SetProp(pidPort, Variant(P.Port));
    Connector.SetProp(pidDatabase, Variant(P.Database));
    Connector.SetProp(pidProtocol, Variant(static_cast<int32_t>(P.Protocol)));
    Connector.SetProp(pidIPVersion, Variant(static_cast<int32_t>(P.IPVersion)));
    Connector.SetProp(pidCharset, Variant(P.Charset));
    Connector.SetProp(pidSQLDialect, Variant(P.SQLDialect));
    Connector.SetProp(pidUseUnicode, Variant(P.UseUnicode));
    Connector.SetProp(pidRole, Variant(P.Role));
    Connector.SetProp(pidTrustedAuthentication, Variant(P.TrustedAuthentication));
    Connector.SetProp(pidNoDBTriggers, Variant(P.NoDBTriggers));
    Connector.SetProp(pidWireCompression, Variant(P.WireCompression));
    Connector.SetProp(pidEnableJexTimeStampTZ, Variant(P.EnableJexTimeStampTZ));
    Connector.SetProp(pidClientLibrary, Variant(P.ClientLibrary));
    Connector.SetProp(pidSimpleNumericMap, Variant(P.SimpleNumericMap));
    Connector.SetProp(pidCharLength, Variant(static_cast<int32_t>(P.CharLength)));
    Connector.SetProp(pidEnableMemos, Variant(P.EnableMemos));
    // The extra lines are a string list handed over through a TGDSConnection method, so the
    // concrete class is needed. Connectors made by NewConnector pass this cast.
    if (auto* GDS = dynamic_cast<TGDSConnection*>(&Connector)) GDS->SetParams(P.DBParams);
    // A null object sends nothing, and the connector keeps its own SSL values.
    if (P.SSLOptions != nullptr) {
        const TGDSSSLOptions& S = *P.SSLOptions;
        Connector.SetProp(pidSSLEnabled, Variant(S.Enabled()));
        Connector.SetProp(pidServerPublicFile, Variant(S.ServerPublicFile()));
        Connector.SetProp(pidServerPublicPath, Variant(S.ServerPublicPath()));
        Connector.SetProp(pidClientCertFile, Variant(S.ClientCertFile()));
        Connector.SetProp(pidClientPassPhraseFile, Variant(S.ClientPassPhraseFile()));
        Connector.SetProp(pidClientPassPhrase, Variant(S.ClientPassPhrase()));
    }
    TZrLocalConnectionPool::InitConnectorParams(Connector);
}

// Covers only settings that can be changed without attaching again. Others, such as the database
// or character set, keep the values from InitConnectorParams, so a further setting that a
// component may alter on a live connection belongs in this list.
void TJexLocalConnectionPool::PrepareReuse(TZrConnection& Connector) {
    const TJexConnectionParameters& P = Parameters();
    Connector.SetProp(pidRole, Variant(P.Role));
    Connector.SetProp(pidEnableMemos, Variant(P.EnableMemos));
    Connector.SetProp(pidEnableJexTimeStampTZ, Variant(P.EnableJexTimeStampTZ));
    Connector.SetProp(pidSimpleNumericMap, Variant(P.SimpleNumericMap));
}

// ---- TJexConnectionPoolManager ----

const TJexConnectionPoolManager& TJexConnectionPoolManager::Instance() {
    // Built on the first call; the language guarantees that this happens once even when several
    // threads arrive together.
    static const TJexConnectionPoolManager Manager;
    return Manager;
}

int32_t TJexConnectionPoolManager::GetPoolManagerIndex() const {
    return PoolManagerIndex.load();
}

// Const because the manager is reached through a const reference; the value goes to the file-level
// atomic, not into the object.
void TJexConnectionPoolManager::SetPoolManagerIndex(int32_t Value) const {
    PoolManagerIndex.store(Value);
}

std::unique_ptr<TZrLocalConnectionPool>
TJexConnectionPoolManager::CreateConnectionPool(const TZrConnectionParameters& Parameters) const {
    // The new pool receives this manager by reference, which for Instance() stays valid until the
    // program ends.
    return std::make_unique<TJexLocalConnectionPool>(*this, Parameters);
}

} // namespace zemfa
