/*
 * Opens, adopts and ends attachments to a Firebird server through the client library, and caches
 * what it learns about them. Connect binds the library, rebuilds the parameter block if a setting
 * in it changed, attaches and reads the server's facts; a failure after attaching detaches again.
 * Setters of values held in that block raise FParamsChanged, which the next Connect acts on.
 * FNativeConnection separates an attachment made here, which has to be detached, from an adopted
 * one, whose handle is merely dropped. Check turns a failed status into an exception, masking
 * passphrases and marking a lost attachment first.
 */
#include "clientapi/GDSConnection.h"

#include "client/CharSetMap.h"
#include "client/GDSList.h"
#include "client/InfoReader.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexArray.h"
#include "clientapi/JexDPB.h"
#include "clientapi/JexEncoding.h"
#include "clientapi/JexGlobals.h"
#include "clientapi/JexMessages.h"
#include "clientapi/JexProps.h"
#include "clientapi/JexText.h"
#include "rtl/ScopeGuard.h"

#include <algorithm>
#include <cctype>

namespace zemfa {

namespace {

constexpr int32_t ArrayDataType = 37;
constexpr const char* Utf8FilenameLine = "utf8_filename";
// isc_attach_database takes both lengths as 16-bit signed values.
constexpr size_t MaxAttachLength = 32767;

// The last dot or slash decides, so a dot in a folder name does not count: /data.fdb/main has no
// extension here, while EMP.FDB has one, as case is ignored.
bool IsFirebirdFileName(const String& Database) {
    const size_t Dot = Database.find_last_of("./");
    if (Dot == String::npos || Database[Dot] != '.') return false;
    const String Ext = LowerCase(Database.substr(Dot));
    return Ext == ".fdb" || Ext == ".fb";
}

std::unique_ptr<TZrTransaction> NewGDSTransaction() {
    return std::make_unique<TGDSTransaction>();
}

} // namespace

TGDSConnection::TGDSConnection()
    : FDatabaseHandle(std::make_unique<isc_db_handle>(0)),
      FStatusVector(std::make_unique<TStatusVector>()),
      FSSLOptions(std::make_unique<TGDSSSLOptions>()), FParams(std::make_unique<TStringList>()),
      FDatabaseInfo(std::make_unique<TGDSDatabaseInfo>()) {
    FStatusVector->fill(0);
    FParams->SetOnChange([this](TObject*) { FParamsChanged = true; });
    // The hook runs before the list changes and throws while connected, so FParams can be edited
    // only between connections. Connect may still add its own line, because FConnected is not yet
    // set then.
    FParams->SetOnChanging([this](TObject*) { CheckInactive(); });
    FDatabaseInfo->SetOwner(this);
    FlushProps();
}

TGDSConnection::~TGDSConnection() {
    // While the attachment still exists, what refers to the connection ends its work on
    // it: record sets and commands close, transactions (the internal one too) roll back,
    // so nothing is committed on the way out and the detach is not refused.
    UnlinkAll();
    UnregisterForTimeZone();
    // No notification may reach an object that is being destroyed. FGDS itself stays set, since
    // Disconnect needs it to detach.
    if (FGDS != nullptr) FGDS->UnRegisterNotification(this);
    try {
        Disconnect();
    } catch (...) { // a destructor must not throw; Disconnect is where errors show
    }
    // The internal transaction refers to this connection: end it first.
    FInternalTransaction.reset();
}

TZrCommandClass TGDSConnection::GetCommandClass() const {
    return &NewGDSCommand;
}

TZrTransactionClass TGDSConnection::GetTransactionClass() const {
    return &NewGDSTransaction;
}

std::unique_ptr<TCustomJexArray> TGDSConnection::CreateObject(int32_t DataType,
                                                              TGDSTransaction* Transaction) {
    if (DataType != ArrayDataType) throw Exception("Invalid object type");
    return std::make_unique<TCustomJexArray>(this, Transaction);
}

void TGDSConnection::InitCommandProp(TZrCommand& Command) {
    Command.SetTransaction(GetInternalTransaction());
}

void TGDSConnection::InitGDS() {
    // The file extension is consulted only if no library is named: emp.fdb then turns the flag on
    // and emp.gdb turns it off.
    if (FClientLibrary.empty()) FirebirdDatabaseDetected = IsFirebirdFileName(FDatabase);
    // A second Connect must not leave a registration behind on the library bound before.
    UnbindGDS();
    FGDS = GDSList.GetGDS(FClientLibrary);
    FGDS->RegisterNotification(TMethod::Of<&TGDSConnection::GDSNotification>(this));
}

void TGDSConnection::UnbindGDS() {
    UnregisterForTimeZone();
    if (FGDS == nullptr) return;
    FGDS->UnRegisterNotification(this);
    FGDS = nullptr;
}

void TGDSConnection::GDSNotification() {
    UnregisterForTimeZone();
    // The library goes (at exit too): transactions are rolled back rather than left
    // open, which would refuse the detach, or committed unasked.
    RollbackTransactions();
    try {
        Disconnect();
    } catch (...) { // the library goes away whatever the server says
    }
    // Disconnect may have failed and set FConnected back to true; with the library going, the
    // state is forced to closed.
    FConnected = false;
    *FDatabaseHandle = 0;
    FGDS = nullptr;
}

// Needs a bound library, because the client's version and charset support go into the settings;
// Connect therefore calls InitGDS first.
void TGDSConnection::CreateDPB() {
    TDPBSettings S;
    S.Username = FUsername;
    S.Password = FPassword;
    S.Charset = FCharset;
    S.Role = FRole;
    S.UseUnicode = FUseUnicode;
    S.TrustedAuthentication = FTrustedAuthentication;
    S.NoDBTriggers = FNoDBTriggers;
    S.WireCompression = FWireCompression;
    S.SQLDialect = FSQLDialect;
    S.ClientVersion = FGDS->ClientVersion().Version;
    S.Utf8Available = HasUtf8Charset();
    std::vector<String> Lines;
    for (int32_t I = 0; I < FParams->Count(); ++I)
        Lines.push_back(FParams->Strings(I));
    // If building the block throws, it is left empty with length 0, not half replaced.
    // FParamsChanged then stays set in Connect, so the next attempt builds it again.
    TScopeGuard Reset([&] {
        FDPB.clear();
        FDPBLength = 0;
    });
    FDPB = zemfa::CreateDPB(S, Lines);
    FDPBLength = static_cast<int32_t>(FDPB.size());
    Reset.Dismiss();
}

void TGDSConnection::Connect(const String& ConnectString) {
    if (FConnected) return;
    InitGDS();
    const String AttachString =
        GetFullDatabaseName(FServer, FPort, FProtocol, FDatabase, IsClientFB3(), FIPVersion,
                            FSSLOptions->GetSSLString());
    CheckAttachText(AttachString);
    const int64_t Version = FGDS->ClientVersion().Version;
    const bool Utf8Name = IsFirebirdNumberFrom(Version, cv25);
    // Attach sends the name as UTF-8 from this client version on, and the line tells the server
    // so. Adding it fires the change hook and raises FParamsChanged, so it has to come before the
    // test below.
    if (Utf8Name && FParams->IndexOf(Utf8FilenameLine) < 0) FParams->Add(Utf8FilenameLine);
    if (FParamsChanged) {
        CreateDPB();
        FParamsChanged = false;
    }
    // Attach stays outside the try block: a failed attach leaves the handle at 0, so there is
    // nothing to detach.
    Attach(AttachString);
    try {
        TZrConnection::Connect(ConnectString);
        FConnected = true;
        // With FKeepCachedProps the facts of the last server survive Disconnect. They are dropped
        // here, before ReadAttachInfo fills them, because this server may be another one.
        if (FKeepCachedProps) {
            FServerVersion.clear();
            FServerVersionFull.clear();
            FMajorServerVersion = 0;
            FMinorServerVersion = -1;
            FReadOnlyCached = false;
            FIsFBServerCached = false;
        }
        ReadAttachInfo(AttachString);
        GetDatabaseParameters();
    } catch (...) {
        // Half a connect is no connect: the attachment goes again.
        FConnected = false;
        DetachQuietly();
        throw;
    }
}

void TGDSConnection::Attach(const String& AttachString) {
    const int64_t Version = FGDS->ClientVersion().Version;
    const TBytes Name = IsFirebirdNumberFrom(Version, cv25) ? Utf8Bytes(AttachString)
                                                            : DefaultEncodingBytes(AttachString);
    // The lengths are cast to short below, where 40000 would arrive as -25536, so longer texts are
    // refused first.
    if (Name.size() > MaxAttachLength) RaiseError("The database name is too long");
    if (FDPB.size() > MaxAttachLength) RaiseError("The database parameter block is too long");
    *FDatabaseHandle = 0;
    FDatabaseIdentity.clear();
    // Failover handling included: without an attachment there is nothing to go on with.
    TScopeGuard Reset([&] { *FDatabaseHandle = 0; });
    const ISC_STATUS Status = CallClient(*FGDS, [&] {
        return FGDS->isc_attach_database(StatusVector(), static_cast<short>(Name.size()),
                                         reinterpret_cast<const char*>(Name.data()),
                                         FDatabaseHandle.get(), static_cast<short>(FDPBLength),
                                         reinterpret_cast<const char*>(FDPB.data()));
    });
    Check(Status);
    Reset.Dismiss();
    ++FAttachmentNumber;
    FThroughNetwork = GetIsURLConnectionString(AttachString) || GetDBNamePos(AttachString) >= 0;
}

void TGDSConnection::CheckAttachText(const String& AttachString) const {
    // The client reads the name as a C string: whatever follows a NUL would be dropped.
    if (FDatabase.find('\0') != String::npos || AttachString.find('\0') != String::npos)
        RaiseError("The database name contains a NUL byte");
    // A port can come from FPort or be written in the server name, and both are checked. The
    // condition runs before HostPort is copied, so the list gets the port that GetPortFromHost has
    // just stored there.
    String HostPort;
    for (const String& Port : {FPort, GetPortFromHost(FServer, HostPort) ? HostPort : String()})
        if (!IsValidPortText(Port))
            RaiseError("Invalid port \"" + Port + "\": use a number from 1 to 65535");
}

void TGDSConnection::MarkLost() {
    FConnected = false;
    // Only an own attachment is ours to release; an adopted one belongs to its owner.
    if (FNativeConnection)
        DetachQuietly();
    else
        *FDatabaseHandle = 0;
    // Restored after the test above has used the old value: the next Connect makes an attachment
    // of its own.
    FNativeConnection = true;
    // The server ended the internal transaction with the attachment.
    if (FInternalTransaction) FInternalTransaction->Reset();
    if (!FKeepCachedProps) FlushProps();
}

// The status of the detach is not looked at, and the handle becomes 0 in any case, so no stale
// handle is left behind.
void TGDSConnection::DetachQuietly() {
    if (*FDatabaseHandle != 0 && FGDS != nullptr) {
        try {
            CallClient(*FGDS, [&] {
                return FGDS->isc_detach_database(StatusVector(), FDatabaseHandle.get());
            });
        } catch (...) { // the error that ended connecting is the one to report
        }
    }
    *FDatabaseHandle = 0;
}

void TGDSConnection::Disconnect() {
    // A detached connection cannot answer offset questions any more.
    UnregisterForTimeZone();
    if (!FConnected) return;
    // An open transaction would make the server refuse the detach, so the internal one is
    // committed first.
    if (FInternalTransaction && FInternalTransaction->GetInTransaction()) {
        if (FGDS == nullptr) throw EAssertionFailed("Disconnect: the client library is not bound");
        FInternalTransaction->Commit();
    }
    // Cleared before the detach so that JexError, called by Check, does not take a lost attachment
    // for a live one and run MarkLost in the middle of this method.
    FConnected = false;
    // An adopted attachment skips the detach and just has its handle forgotten below.
    if (FNativeConnection && FGDS != nullptr && !FGDS->AlerterFatalError() &&
        *FDatabaseHandle != 0) {
        const ISC_STATUS Status = CallClient(*FGDS, [&] {
            return FGDS->isc_detach_database(StatusVector(), FDatabaseHandle.get());
        });
        try {
            Check(Status);
        } catch (const EJexError& E) {
            // The attachment lives on (open transactions): stay connected so that
            // the caller can end them and try again.
            if (!IsFatalError(E.ErrorNumber())) {
                FConnected = true;
                throw;
            }
            // The attachment is gone already, which is what detaching asked for.
        }
    }
    *FDatabaseHandle = 0;
    FNativeConnection = true;
    if (!FKeepCachedProps) FlushProps();
}

// Goes back to the values that hold before a server was asked: dialect 3, major version 0 and
// minor version -1. FReadOnly and FIsFBServer keep their old values, which do not matter while
// their cached flags are down. A character width set by the caller survives; one found by asking
// does not.
void TGDSConnection::FlushProps() {
    FDBSQLDialect = 3;
    FCharsetId = 0;
    FServerVersion.clear();
    FServerVersionFull.clear();
    FMajorServerVersion = 0;
    FMinorServerVersion = -1;
    FReadOnlyCached = false;
    FIsFBServerCached = false;
    if (FQueryCharLength) FCharLength = 0;
}

void TGDSConnection::CheckClientSQLDialect() {
    FDBSQLDialect = static_cast<int32_t>(FDatabaseInfo->DBSQLDialect());
    // The dialect is only lowered to fit: 3 asked of a dialect 1 database becomes 1, while 1 on a
    // dialect 3 database stays 1. The block holds the dialect, so it has to be rebuilt.
    if (FDBSQLDialect < FSQLDialect) {
        FSQLDialect = FDBSQLDialect;
        FParamsChanged = true;
    }
}

namespace {

// The database's creation moment (Firebird 2.5 and later).
constexpr char InfoCreationDate = 111;
constexpr char InfoFirebirdVersion = 103;

String HexOf(const uint8_t* Bytes, size_t Count) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    String Result;
    for (size_t I = 0; I < Count; ++I) {
        Result += Digits[Bytes[I] >> 4];
        Result += Digits[Bytes[I] & 15];
    }
    return Result;
}

} // namespace

void TGDSConnection::ReadAttachInfo(const String& AttachString) {
    const char Items[] = {isc_info_db_sql_dialect, InfoCreationDate, InfoFirebirdVersion,
                          isc_info_end};
    TBytes Reply(1024, 0);
    const ISC_STATUS Status = CallClient(*FGDS, [&] {
        return FGDS->isc_database_info(StatusVector(), FDatabaseHandle.get(), sizeof Items, Items,
                                       static_cast<short>(Reply.size()),
                                       reinterpret_cast<char*>(Reply.data()));
    });
    Check(Status);
    FDBSQLDialect = 1;
    // Stays empty when no creation time comes back. The time is joined to the attach text so that
    // a database created again under the same name gets another identity.
    FDatabaseIdentity.clear();
    TInfoReader Reader(Reply);
    while (Reader.Next()) {
        if (Reader.Item() == uint8_t(isc_info_db_sql_dialect))
            FDBSQLDialect = static_cast<int32_t>(Reader.Value());
        else if (Reader.Item() == uint8_t(InfoCreationDate) && Reader.Length() > 0)
            FDatabaseIdentity =
                AttachString + '\n' + HexOf(Reply.data() + Reader.ValueOffset(), Reader.Length());
        else if (Reader.Item() == uint8_t(InfoFirebirdVersion))
            KeepFirebirdVersion(
                TBytes(Reply.begin() + ptrdiff_t(Reader.ValueOffset() - 3),
                       Reply.begin() + ptrdiff_t(Reader.ValueOffset() + Reader.Length())));
    }
    if (FDBSQLDialect < FSQLDialect) {
        FSQLDialect = FDBSQLDialect;
        FParamsChanged = true;
    }
}

// Item is the whole reply entry, not only its value: one code byte, two length bytes, then the
// text. That is why the caller starts three bytes before ValueOffset.
void TGDSConnection::KeepFirebirdVersion(const TBytes& Item) {
    const String Version = TGDSDatabaseInfo::ParseVersionReply(InfoFirebirdVersion, Item);
    // An empty version means a server that is not Firebird, and that answer is cached too. If the
    // item is missing altogether this method is not called, and IsFBServer asks later.
    FIsFBServer = !Version.empty();
    FIsFBServerCached = true;
    if (FIsFBServer) FServerVersionFull = Version;
}

void TGDSConnection::Ping() {
    std::unique_ptr<TZrCommand> Command = CreateCommand();
    TZrTransaction* Transaction = Command->GetTransaction();
    bool Started = false;
    try {
        Command->SetSQL("SELECT 1 FROM RDB$DATABASE");
        // A transaction that is already open is used but left open; Ping ends only one that it
        // started.
        if (!Transaction->GetInTransaction()) {
            Transaction->StartTransaction();
            Started = true;
        }
        Command->Execute();
        if (Started) Transaction->Commit();
    } catch (...) {
        // A failed Commit can leave the transaction open, so this also covers an error after
        // Execute.
        if (Started && Transaction->GetInTransaction()) {
            try {
                Transaction->Rollback();
            } catch (...) { // the ping's error is the one to report
            }
        }
        ReleaseCommand(Command);
        throw;
    }
    ReleaseCommand(Command);
}

// BaseLevel is called to see whether it throws, as it does on a dead connection; its value is
// ignored. Once false, FIsValid ends further checks here without a server call.
bool TGDSConnection::CheckIsValid() {
    if (!FIsValid) return false;
    try {
        FDatabaseInfo->BaseLevel();
    } catch (...) {
        FIsValid = false;
    }
    return FIsValid;
}

void TGDSConnection::AssignConnect(TZrConnection* Other) {
    auto* Source = dynamic_cast<TGDSConnection*>(Other);
    if (Other != nullptr && Source == nullptr)
        throw EArgumentException("Only a Firebird connection can share its attachment");
    if (Source == this) return;
    // Comes before the copying below: it can flush the charset, width and dialect fields, and
    // would wipe out the new values.
    Disconnect();
    if (Source == nullptr) {
        SetDatabaseHandle(0);
        return;
    }
    FPort = Source->FPort;
    FCharset = Source->FCharset;
    FCharLength = Source->FCharLength;
    FCharsetId = Source->FCharsetId;
    FDBSQLDialect = Source->FDBSQLDialect;
    FUseUnicode = Source->FUseUnicode;
    FClientLibrary = Source->FClientLibrary;
    FEnableJexTimeStampTZ = Source->FEnableJexTimeStampTZ;
    // A handle has meaning only to the library that made it, so the library is switched before the
    // handle is taken over.
    if (Source->FGDS != FGDS) {
        UnbindGDS();
        FGDS = Source->FGDS;
        if (FGDS != nullptr)
            FGDS->RegisterNotification(TMethod::Of<&TGDSConnection::GDSNotification>(this));
    }
    SetDatabaseHandle(Source->GetDatabaseHandle());
    // With clients older than cv30 the internal transaction is shared as well. Open work of the
    // source is committed before the two are linked, and the transaction is then started again.
    if (FGDS != nullptr && FGDS->ClientVersion().Version < cv30) {
        TZrTransaction* SourceTransaction = Source->GetInternalTransaction();
        if (SourceTransaction->GetInTransaction()) SourceTransaction->Commit();
        GetInternalTransaction()->AssignConnect(SourceTransaction);
        SourceTransaction->StartTransaction();
    }
}

void TGDSConnection::SetDatabaseHandle(isc_db_handle Handle) {
    if (Handle == *FDatabaseHandle) return;
    // An open attachment made here is not dropped silently: CheckInactive throws. An adopted one
    // is just let go, so one handle can replace another.
    if (FNativeConnection)
        CheckInactive();
    else
        Disconnect();
    *FDatabaseHandle = Handle;
    ++FAttachmentNumber;
    // An adopted attachment asks for its facts: its database is not known here.
    FDatabaseIdentity.clear();
    FThroughNetwork = false;
    // Handle 0 returns to the unconnected state, from which Connect makes its own attachment; any
    // other value counts as connected and is not detached by this object.
    FNativeConnection = Handle == 0;
    FConnected = Handle != 0;
    if (Handle != 0 && FGDS == nullptr) {
        FGDS = GDSList.GetGDS(FClientLibrary);
        FGDS->RegisterNotification(TMethod::Of<&TGDSConnection::GDSNotification>(this));
    }
}

namespace {

// An enumeration value given as an integer, checked against its range.
int32_t EnumValue(const Variant& Value, int32_t Low, int32_t High, const char* What) {
    const int32_t V = Value.AsInteger();
    if (V < Low || V > High) RaiseError(String("Invalid ") + What + ": " + IntToStr(V));
    return V;
}

// The SSL options that are plain texts, one row per property id.
struct TSSLTextProp {
    int32_t Prop;
    // Member pointers let one row serve both SetProp and GetProp, so a new text option needs no
    // new case in either switch.
    const String& (TGDSSSLOptions::*Get)() const;
    void (TGDSSSLOptions::*Set)(const String&);
};

const TSSLTextProp* FindSSLTextProp(int32_t Prop) {
    static const TSSLTextProp Props[] = {
        {pidServerPublicFile, &TGDSSSLOptions::ServerPublicFile,
         &TGDSSSLOptions::SetServerPublicFile},
        {pidServerPublicPath, &TGDSSSLOptions::ServerPublicPath,
         &TGDSSSLOptions::SetServerPublicPath},
        {pidClientCertFile, &TGDSSSLOptions::ClientCertFile, &TGDSSSLOptions::SetClientCertFile},
        {pidClientPassPhraseFile, &TGDSSSLOptions::ClientPassPhraseFile,
         &TGDSSSLOptions::SetClientPassPhraseFile},
        {pidClientPassPhrase, &TGDSSSLOptions::ClientPassPhrase,
         &TGDSSSLOptions::SetClientPassPhrase},
    };
    for (const TSSLTextProp& P : Props)
        if (P.Prop == Prop) return &P;
    return nullptr;
}

} // namespace

// The options that are plain flags of the connection; Readable ones answer GetProp.
const TGDSConnection::TFlagProp* TGDSConnection::FindFlagProp(int32_t Prop) {
    static const TFlagProp Props[] = {
        {pidOptimizedNumerics, &TGDSConnection::FOptimizedNumerics, false},
        {pidEnableMemos, &TGDSConnection::FEnableMemos, true},
        {pidSimpleNumericMap, &TGDSConnection::FSimpleNumericMap, false},
        {pidEnableLargeint, &TGDSConnection::FEnableLargeint, false},
        {pidEnableJexTimeStampTZ, &TGDSConnection::FEnableJexTimeStampTZ, true},
    };
    for (const TFlagProp& P : Props)
        if (P.Prop == Prop) return &P;
    return nullptr;
}

bool TGDSConnection::SetProp(int32_t Prop, const Variant& Value) {
    // The SSL texts go into the attach string, which Connect builds afresh each time, so
    // FParamsChanged is not raised; the same holds for database, port, protocol and IP version.
    if (const TSSLTextProp* P = FindSSLTextProp(Prop)) {
        (FSSLOptions.get()->*P->Set)(Value.AsString());
        return true;
    }
    if (const TFlagProp* P = FindFlagProp(Prop)) {
        this->*P->Field = Value.AsBoolean();
        return true;
    }
    switch (Prop) {
    case pidDatabase:
        FDatabase = Value.AsString();
        break;
    case pidPort:
        FPort = Value.AsString();
        break;
    case pidSSLEnabled:
        FSSLOptions->SetEnabled(Value.AsBoolean());
        break;
    case pidIPVersion:
        FIPVersion = static_cast<TIPVersion>(EnumValue(Value, ivIPv4, ivIPBoth, "IP version"));
        break;
    case pidUseUnicode:
        SetUseUnicode(Value.AsBoolean());
        break;
    case pidCharset:
        SetCharset(Value.AsString());
        break;
    case pidRole:
        SetRole(Value.AsString());
        break;
    case pidSQLDialect:
        SetSQLDialect(Value.AsInteger());
        break;
    case pidCharLength:
        SetCharLength(static_cast<uint16_t>(Value.AsInteger()));
        break;
    case pidClientLibrary:
        SetClientLibrary(Value.AsString());
        break;
    case pidProtocol:
        FProtocol = static_cast<_TJexProtocol>(EnumValue(Value, _TCP, _Local, "protocol"));
        break;
    case pidTrustedAuthentication:
        SetTrustedAuthentication(Value.AsBoolean());
        break;
    case pidNoDBTriggers:
        SetNoDBTriggers(Value.AsBoolean());
        break;
    case pidForceUsingDefaultPort:
        ForceUsingDefaultPort = Value.AsBoolean();
        break;
    case pidForceUnloadClientLibrary:
        ForceUnloadClientLibrary = Value.AsBoolean();
        break;
    case pidWireCompression:
        SetWireCompression(Value.AsBoolean());
        break;
    case pidDatabaseParams:
        SetDatabaseParams(Value.AsString());
        break;
    default:
        return TZrConnection::SetProp(Prop, Value);
    }
    return true;
}

bool TGDSConnection::GetProp(int32_t Prop, Variant& Value) {
    if (const TSSLTextProp* P = FindSSLTextProp(Prop)) {
        Value = (FSSLOptions.get()->*P->Get)();
        return true;
    }
    // A flag that is not readable has no case below either, so it ends at the base class.
    if (const TFlagProp* P = FindFlagProp(Prop); P != nullptr && P->Readable) {
        Value = this->*P->Field;
        return true;
    }
    Value = Unassigned();
    switch (Prop) {
    case pidDatabase:
        Value = FDatabase;
        break;
    case pidPort:
        Value = FPort;
        break;
    case pidMaxSQLLength:
        // Before the server was asked the width is 0; count bytes then.
        Value = GetMaxSQLLength() / std::max<int32_t>(FCharLength, 1);
        break;
    case pidDatabaseReadOnly:
        Value = GetDatabaseReadOnly();
        break;
    case pidSSLEnabled:
        Value = FSSLOptions->Enabled();
        break;
    case pidIPVersion:
        Value = static_cast<uint8_t>(FIPVersion);
        break;
    case pidUseUnicode:
        Value = FUseUnicode;
        break;
    case pidCharset:
        Value = FCharset;
        break;
    case pidRole:
        Value = FRole;
        break;
    case pidDBSQLDialect:
        Value = FDBSQLDialect;
        break;
    case pidSQLDialect:
        Value = FSQLDialect;
        break;
    case pidCharLength:
        // 0 stands for a width that is asked of the server, even when one is already known; given
        // back to SetCharLength it keeps that mode.
        if (FQueryCharLength)
            Value = static_cast<uint8_t>(0);
        else
            Value = FCharLength;
        break;
    case pidClientLibrary:
        Value = FClientLibrary;
        break;
    case pidProtocol:
        Value = static_cast<int32_t>(FProtocol);
        break;
    case pidTrustedAuthentication:
        Value = FTrustedAuthentication;
        break;
    case pidNoDBTriggers:
        Value = FNoDBTriggers;
        break;
    case pidForceUsingDefaultPort:
        Value = ForceUsingDefaultPort;
        break;
    case pidWireCompression:
        Value = FWireCompression;
        break;
    case pidDatabaseParams:
        Value = GetDatabaseParams();
        break;
    default:
        return TZrConnection::GetProp(Prop, Value);
    }
    return true;
}

void TGDSConnection::SetUsername(const String& Value) {
    // Compared before the base class stores the value; afterwards the two would be equal.
    if (Value != FUsername) FParamsChanged = true;
    TZrConnection::SetUsername(Value);
}

void TGDSConnection::SetPassword(const String& Value) {
    if (Value != FPassword) FParamsChanged = true;
    TZrConnection::SetPassword(Value);
}

String TGDSConnection::GetServerVersionFull() {
    if (FServerVersionFull.empty())
        FServerVersionFull = IsFBServer() ? FDatabaseInfo->FBVersion() : FDatabaseInfo->Version();
    return FServerVersionFull;
}

// Cuts the number out of the full text: XX-V12.3.4 Name gives 12.3.4, major 12 and minor 3. If the
// text does not have this form the result is empty and the two numbers stay as they were, 0 and -1
// after FlushProps.
String TGDSConnection::GetServerVersion() {
    if (!FServerVersion.empty()) return FServerVersion;
    const String Full = GetServerVersionFull();
    if (Full.size() < 7) return FServerVersion;
    const size_t Dot = Full.find('.');
    if (Dot == String::npos || Dot < 2) return FServerVersion;
    // One- or two-digit major versions.
    size_t Start = Dot - 1;
    if (std::isdigit(static_cast<unsigned char>(Full[Start - 1]))) --Start;
    const size_t Blank = Full.find(' ');
    const size_t Last = Blank == String::npos ? Full.size() - 1 : Blank - 1;
    // Blank 0 would wrap Last around to a huge value, and a blank before the digits would make the
    // length negative; both give up.
    if (Start < 1 || Blank == 0 || Last < Start) return FServerVersion;
    FServerVersion = Full.substr(Start, Last - Start + 1);
    FMajorServerVersion = StrToIntDef(Full.substr(Start, Dot - Start), 0);
    const char MinorDigit = Dot + 1 < Full.size() ? Full[Dot + 1] : '\0';
    FMinorServerVersion =
        std::isdigit(static_cast<unsigned char>(MinorDigit)) ? MinorDigit - '0' : 0;
    return FServerVersion;
}

int32_t TGDSConnection::GetMajorServerVersion() {
    if (FServerVersion.empty()) GetServerVersion();
    return FMajorServerVersion;
}

int32_t TGDSConnection::GetMinorServerVersion() {
    if (FServerVersion.empty()) GetServerVersion();
    return FMinorServerVersion;
}

String TGDSConnection::GetClientVersion() {
    if (FGDS == nullptr)
        throw EAssertionFailed("GetClientVersion: the client library is not bound");
    return FGDS->ClientVersion().VersionStr;
}

bool TGDSConnection::IsFBServer() {
    // The separate flag is needed because false is an answer too and must not be asked for again.
    if (!FIsFBServerCached) {
        FIsFBServer = !FDatabaseInfo->FBVersion().empty();
        FIsFBServerCached = true;
    }
    return FIsFBServer;
}

bool TGDSConnection::IsFB4Server() {
    // The match is exact: a server of a later major version gives false.
    return IsFBServer() && GetMajorServerVersion() == 4;
}

bool TGDSConnection::IsFB5Server() {
    return IsFBServer() && GetMajorServerVersion() == 5;
}

bool TGDSConnection::IsClientFB3() const {
    return FGDS != nullptr && FGDS->ClientVersion().IsFirebird &&
           FGDS->ClientVersion().Version >= cv30;
}

bool TGDSConnection::HasUtf8Charset() const {
    return FGDS != nullptr && FGDS->ClientVersion().IsFirebird &&
           FGDS->ClientVersion().Version >= 20000;
}

uint16_t TGDSConnection::GetCharLength(int32_t CharsetId, const String& Name) {
    switch (CharsetId) {
    case CharsetIdUnicodeFSS: {
        // Names that start with RDB$ belong to the system tables, where the width depends on the
        // server: 3 for major versions 2 to 7, otherwise 1. An unknown version is 0 and so gives
        // 1. Other columns of this charset take 3.
        if (Name.rfind("RDB$", 0) != 0) return 3;
        const int32_t Major = GetMajorServerVersion();
        return (Major >= 2 && Major <= 7) ? 3 : 1;
    }
    case CharsetIdUTF8:
    case CharsetIdInterBaseUTF8:
        return 4;
    case 5:
    case 6:
    case 8:
    case 44:
    case 56:
    case 57:
    case 64:
        return 2;
    default:
        return 1;
    }
}

int32_t TGDSConnection::GetMaxSQLLength() {
    return (IsFBServer() && GetMajorServerVersion() >= 3) ? MaxSQLLengthFB3 : MaxSQLLength;
}

void TGDSConnection::SetParams(const TStrings& Value) {
    // Assign fires the hooks set in the constructor, so this too is refused while connected.
    FParams->Assign(Value);
}

void TGDSConnection::CheckInactive() const {
    if (FConnected) RaiseError(SConnectionOpen);
}

void TGDSConnection::SetCharset(const String& Value) {
    if (Value == FCharset) return;
    const String OldCharset = FCharset;
    const uint16_t OldCharsetId = FCharsetId;
    const uint16_t OldCharLength = FCharLength;
    FCharset = Value;
    FParamsChanged = true;
    // GetDatabaseParameters may throw; the three old values then come back together, so charset,
    // id and width still match. FParamsChanged stays set, which costs one rebuild at most.
    TScopeGuard Restore([&] {
        FCharset = OldCharset;
        FCharsetId = OldCharsetId;
        FCharLength = OldCharLength;
    });
    GetDatabaseParameters();
    Restore.Dismiss();
}

void TGDSConnection::SetSQLDialect(int32_t Value) {
    if (Value < 1 || Value > 3)
        RaiseError("Invalid SQL dialect " + IntToStr(Value) + ": use 1, 2 or 3");
    if (Value == FSQLDialect) return;
    FSQLDialect = Value;
    FParamsChanged = true;
}

void TGDSConnection::SetClientLibrary(const String& Value) {
    if (Value == FClientLibrary) return;
    FClientLibrary = Value;
    // The block's encodings follow the client's version.
    FParamsChanged = true;
}

void TGDSConnection::SetRole(const String& Value) {
    if (Value == FRole) return;
    FRole = Value;
    FParamsChanged = true;
}

void TGDSConnection::SetCharLength(uint16_t Value) {
    // Giving the width that was already found still matters: with 4 found by asking, a call with 4
    // ends the asking, and FlushProps no longer clears it. A call with 0 goes back to asking.
    if (!((FQueryCharLength && Value != 0) || Value != FCharLength)) return;
    FCharLength = Value;
    FQueryCharLength = Value == 0;
    if (Value == 0) GetDatabaseParameters();
}

void TGDSConnection::SetUseUnicode(bool Value) {
    FUseUnicode = Value;
    FQueryCharLength = true;
    FParamsChanged = true;
}

void TGDSConnection::SetTrustedAuthentication(bool Value) {
    if (Value == FTrustedAuthentication) return;
    FTrustedAuthentication = Value;
    FParamsChanged = true;
}

void TGDSConnection::SetNoDBTriggers(bool Value) {
    if (Value == FNoDBTriggers) return;
    FNoDBTriggers = Value;
    FParamsChanged = true;
}

void TGDSConnection::SetWireCompression(bool Value) {
    FWireCompression = Value;
    FParamsChanged = true;
}

void TGDSConnection::SetDatabaseParams(const String& Value) {
    // An empty value keeps the line that Connect added itself.
    if (Value.empty() && FParams->Count() == 1 && SameText(FParams->Strings(0), Utf8FilenameLine))
        return;
    // The list's hook refuses changes while connected, so a different value closes the connection
    // first.
    if (Value != FParams->Text() && FConnected) Disconnect();
    {
        FParams->BeginUpdate();
        const TScopeGuard End([&] { FParams->EndUpdate(); });
        FParams->Clear();
        for (const String& Line : SplitParamLines(Trim(Value)))
            FParams->Add(Line);
    }
    FParamsChanged = true;
}

String TGDSConnection::GetDatabaseParams() const {
    return Trim(FParams->Text());
}

bool TGDSConnection::GetDatabaseReadOnly() {
    if (!FReadOnlyCached) {
        FReadOnly = FDatabaseInfo->ReadOnly();
        FReadOnlyCached = true;
    }
    return FReadOnly;
}

void TGDSConnection::Check(ISC_STATUS Status) {
    // Error codes are positive, so 0 passes. JexError throws, so code behind a Check call runs
    // only on success.
    if (Status >= 1) JexError(StatusVector(), true, FComponent);
}

String TGDSConnection::HideSecrets(const String& Text) const {
    String Result = Text;
    const String SSLText = FSSLOptions->GetSSLString();
    // Without SSL the text is empty, and an empty text would be found everywhere.
    if (!FSSLOptions->ClientPassPhrase().empty() && !SSLText.empty()) {
        TGDSSSLOptions Masked;
        Masked.Assign(*FSSLOptions);
        Masked.SetClientPassPhrase("***");
        const String MaskedText = Masked.GetSSLString();
        // The search goes on behind the inserted text. A passphrase of *** makes masked and
        // original text equal, and a search from P would find it forever.
        for (size_t P = Result.find(SSLText); P != String::npos;
             P = Result.find(SSLText, P + MaskedText.size()))
            Result.replace(P, SSLText.size(), MaskedText);
    }
    return HideSSLPassPhrase(Result);
}

void TGDSConnection::JexError(ISC_STATUS* Vector, bool /*UseFlag*/, TObject* /*Component*/) {
    // Read before anything else: marking the connection lost reuses the status vector.
    EJexError Error = StatusError(*FGDS, Vector, {this});
    FLastError = Error.ErrorCode();
    // An error may come from facts that changed (a new default character set, another
    // database under the name): the next connect asks again.
    DropCharsetFacts();
    // During Attach and Disconnect FConnected is false, so MarkLost is skipped and those methods
    // settle the handle themselves.
    if (FConnected && IsAttachmentLost(Error.ErrorNumber())) MarkLost();
    throw Error;
}

// Builds the exception but leaves throwing to the caller. It takes a list because an error may
// involve several connections, and each one masks its own secrets.
EJexError StatusError(TGDS& GDS, ISC_STATUS* Vector,
                      const std::vector<const TGDSConnection*>& Connections) {
    int32_t ErrorNumber = 0;
    String ErrorMsg;
    String SQLErrorMsg;
    ISC_LONG SQLCode = 0;
    // Both calls run inside CallClient; SQLCode comes first because GetIBError takes it. The
    // lambda returns 0, as neither result is a status to check.
    CallClient(GDS, [&]() -> ISC_STATUS {
        SQLCode = GDS.isc_sqlcode(Vector);
        GDS.GetIBError(SQLCode, false, ErrorNumber, Vector, ErrorMsg, SQLErrorMsg);
        return 0;
    });
    for (const TGDSConnection* Connection : Connections) {
        ErrorMsg = Connection->HideSecrets(ErrorMsg);
        SQLErrorMsg = Connection->HideSecrets(SQLErrorMsg);
    }
    return EJexError(SQLCode, ErrorNumber, ErrorMsg, SQLErrorMsg);
}

} // namespace zemfa
