// The connection component: the InterBase/Firebird settings, options and SSL options,
// the database-name rules, the full push into the client-API connection, and the
// process-wide list of connections with its default connection.
#pragma once

#include "clientapi/GDSConnection.h"
#include "clientapi/JexDatabaseName.h"
#include "dbaccess/DBAccess.h"
#include "framework/ZrVio.h"
#include "rtl/Classes.h"

#include <array>

namespace zemfa {

class TJexConnection;
class TJexTransaction;
class TJexSQL;
class TJexConnectionMapRules;
class TJexEncryptor;

enum class TJexProtocol : uint8_t { TCP = 0, NetBEUI = 1, SPX = 2, Local = 3 };
// Bytes per character, 0 to 6; 0 leaves it to the character set.
using TJexCharLength = uint8_t;

extern const std::array<const char*, 4> JexProtocolNames;

class TJexConnectionOptions : public TKyConnectionOptions {
public:
    explicit TJexConnectionOptions(TJexConnection* Owner);

    TJexProtocol Protocol() const { return FProtocol; }
    void SetProtocol(TJexProtocol Value);
    TIPVersion IPVersion() const { return FIPVersion; }
    void SetIPVersion(TIPVersion Value);
    // Read back from the client-API connection while it exists.
    String Charset() const;
    void SetCharset(const String& Value);
    TJexCharLength CharLength() const;
    // Raises EConvertError above 6.
    void SetCharLength(TJexCharLength Value);
    String Role() const;
    void SetRole(const String& Value);
    bool UseUnicode() const { return FUseUnicode; }
    void SetUseUnicode(bool Value);
    bool EnableMemos() const { return FEnableMemos; }
    void SetEnableMemos(bool Value);
    bool TrustedAuthentication() const { return FTrustedAuthentication; }
    void SetTrustedAuthentication(bool Value);
    bool NoDBTriggers() const { return FNoDBTriggers; }
    void SetNoDBTriggers(bool Value);
    bool WireCompression() const { return FWireCompression; }
    void SetWireCompression(bool Value);
    bool EnableJexTimeStampTZ() const { return FEnableJexTimeStampTZ; }
    void SetEnableJexTimeStampTZ(bool Value);

protected:
    void AssignTo(TPersistent& Dest) const override;

private:
    friend class TJexConnection;
    TJexConnection& Connection() const;
    void Push(int32_t Id, const Variant& Value) const;
    // Disconnects the owner when Changed.
    void Changing(bool Changed) const;

    TJexProtocol FProtocol = TJexProtocol::TCP;
    TIPVersion FIPVersion = ivIPBoth;
    String FCharset;
    TJexCharLength FCharLength = 0;
    String FRole;
    bool FEnableMemos = false;
    bool FUseUnicode = false;
    bool FTrustedAuthentication = false;
    bool FNoDBTriggers = false;
    bool FWireCompression = false;
    bool FEnableJexTimeStampTZ = true;
};

// The client pass phrase is a secret like the password: it never enters the database
// text, the login parameters or a connection string that can be read back.
class TJexSSLConnectionOptions : public TPersistent {
public:
    explicit TJexSSLConnectionOptions(TJexConnection* Owner) : FOwner(Owner) {}

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    const String& ServerPublicFile() const { return FServerPublicFile; }
    void SetServerPublicFile(const String& Value);
    const String& ServerPublicPath() const { return FServerPublicPath; }
    void SetServerPublicPath(const String& Value);
    const String& ClientCertFile() const { return FClientCertFile; }
    void SetClientCertFile(const String& Value);
    const String& ClientPassPhraseFile() const { return FClientPassPhraseFile; }
    void SetClientPassPhraseFile(const String& Value);
    const String& ClientPassPhrase() const { return FClientPassPhrase; }
    void SetClientPassPhrase(const String& Value);
    // The SSL text of an attach string, pass phrase included: for the attach only.
    String GetSSLString() const;

protected:
    void AssignTo(TPersistent& Dest) const override;

private:
    friend class TJexConnection;
    // Compares, checks that the owner is not connected, stores and pushes.
    void Change(String& Field, const String& Value, int32_t Id);
    // Stores and pushes without the connected check (the connection string's road).
    void Store(int32_t Id, const Variant& Value);

    TJexConnection* FOwner;
    bool FEnabled = false;
    String FServerPublicFile;
    String FServerPublicPath;
    String FClientCertFile;
    String FClientPassPhraseFile;
    String FClientPassPhrase;
};

class TJexConnection : public TCustomKyConnection {
public:
    explicit TJexConnection(TComponent* Owner);
    void AfterConstruction() override;
    void BeforeDestruction() override;

    TZrConnectionClass GetIConnectionClass() const override;
    TZrCommandClass GetICommandClass() const override;
    TZrTransactionClass GetITransactionClass() const override;
    TZrRecordSetClass GetIRecordSetClass() const override;
    TZrMetaDataClass GetIMetaDataClass() const override;
    bool IsMultipleTransactionsSupported() const override { return true; }
    TZrConnectionParametersClass GetConnectionParametersClass() const override;
    const TZrConnectionPoolManager* GetConnectionPoolingManagerClass() const override;
    const TKySQLMonitorClass* SQLMonitorClass() const override;
    // The class DefConnectDialogClassProc gives; empty without a provider.
    TConnectDialogClass ConnectDialogClass() const override;

    // ---- Settings ----
    const String& Database() const { return FDatabase; }
    // Outer blanks are dropped; a control character elsewhere raises, the name unchanged.
    void SetDatabase(const String& Value);
    const String& Port() const { return FPort; }
    void SetPort(const String& Value);
    void SetServer(const String& Value) override;
    int32_t SQLDialect() const;
    void SetSQLDialect(int32_t Value);
    String ClientLibrary() const;
    void SetClientLibrary(const String& Value);
    TStringList& Params() { return FParams; }
    void SetParams(const TStrings& Value) { FParams.Assign(Value); }
    bool ParamsChanged() const { return FParamsChanged; }
    TJexConnectionOptions& Options() const {
        return static_cast<TJexConnectionOptions&>(TCustomKyConnection::Options());
    }
    TJexSSLConnectionOptions& SSLOptions() const { return *FSSLOptions; }
    TJexConnectionMapRules& DataTypeMap() const;
    bool ConnectPrompt() const { return LoginPrompt(); }
    void SetConnectPrompt(bool Value) { SetLoginPrompt(Value); }

    // The parts the attach uses: from a database text with a server part, else from the
    // separate settings.
    void GetConnectProps(String& Server, String& Port, TJexProtocol& Protocol, String& Path) const;

    TGDSConnection* GetIConnection() const { return FIConnection; }
    TJexTransaction* DefaultTransaction();
    void SetDefaultTransaction(TJexTransaction* Value);
    int32_t AddTransaction(TKyTransaction* Transaction) { return DoAddTransaction(Transaction); }
    void RemoveTransaction(TKyTransaction* Transaction) { DoRemoveTransaction(Transaction); }
    TJexTransaction* Transactions(int32_t Index) const;
    TJexTransaction* GetTransaction(int32_t Index) const { return Transactions(Index); }
    TJexTransaction* FindDefaultTransaction() { return DefaultTransaction(); }
    TJexSQL* GetInternalSQL();
    TParam* ParamByName(const String& Name);
    void CheckCommand() override;
    TCustomKyDataSet* CreateDataSet(TComponent* Owner) override;
    // A TJexMetaData.
    TComponentPtr<TKyMetaData> CreateMetaData() override;

    // ---- Database maintenance and attachment information (JexConnectionMaintenance.cpp) ----
    // Creates the database that Database names, the lines of Params being clauses of
    // CREATE DATABASE (for example "DEFAULT CHARACTER SET UTF8"); the connection is
    // connected to it afterwards.
    void CreateDatabase();
    // Drops the attached database; raises on a closed connection.
    void DropDatabase();
    // An InterBase server's online dump; Firebird refuses it.
    void OnlineDump(const String& FileName, bool Overwrite,
                    const std::vector<Variant>& AdditionalFiles = {});
    // The generators of the database; the system ones too when WithSystem.
    void GetGeneratorNames(TStrings& List, bool WithSystem = false);
    void CommitRetaining() { DoCommitRetaining(); }
    void RollbackRetaining() { DoRollbackRetaining(); }
    // Shares Source's attachment (null drops the shared one).
    void AssignConnect(TJexConnection* Source);
    // The attachment handle, 0 without a client-API connection.
    isc_db_handle Handle() const;
    // Works on an attachment made elsewhere.
    void SetHandle(isc_db_handle Value);
    bool HandleIsShared() const;
    bool IsReadOnly();
    // The database's own dialect; 3 before anything is known.
    int32_t DBSQLDialect();
    // The database-information object; makes the client-API connection, never attaches.
    TGDSDatabaseInfo& DatabaseInfo();
    int32_t LastError() const;
    void SetLastError(int32_t Value);
    bool IsFirebirdConnection();
    bool IsClientFB3() const;
    int32_t GetMajorServerVersion();
    int32_t GetMinorServerVersion();

    // Encrypts the columns Fields (";"-separated) of every row of TableName in place,
    // in one transaction of its own; values that Encryptor can decrypt already stay.
    void EncryptTable(const String& TableName, TJexEncryptor* Encryptor, const String& Fields);

    // Reads the server's character sets into the shared table once per connected period.
    void InitializeCharsets();

    Variant GetConnectionStringParam(int32_t Id) override;
    void SetConnectionStringParam(int32_t Id, const Variant& Value) override;
    void GetLoginParams(TStrings& List) override;
    void SetLoginParams(const TStrings& List) override;
    void AssignConnectOptions(const TJexConnection& Source);

protected:
    std::unique_ptr<TKyConnectionOptions> CreateOptions() override;
    std::unique_ptr<TKyConnectionMapRules> CreateDataTypeMap() override;
    std::unique_ptr<TZrConnectionStringBuilder> CreateConnectionStringBuilder() override;
    TComponentPtr<TKyTransaction> CreateTransaction() override;
    TComponentPtr<TCustomKySQL> CreateSQL() override;

    void SetIConnection(TZrConnection* Value) override;
    void SetBaseConnectionProps(TZrConnection& C) override;
    void SetConnectionProps(TZrConnection& C) override;
    TKyMapRulesTarget* GetMapRulesTarget(TZrConnection& C) override;
    void DoConnect() override;
    void DoDisconnect() override;
    // The dialog (ConnectDialog, else one of ConnectDialogClass) edits the eight login
    // settings on a temporary connection; they come back through the setters.
    bool Login() override;
    // The pool key holds every setting that changes the attachment, the SSL options,
    // EnableMemos and CharLength included: a pooled attachment made with other
    // settings is never handed out.
    void SetConnectionParameters(TZrConnectionParameters& P) override;
    void CreateIConnection() override;
    String InternalGetServer() override;
    void AssignTo(TPersistent& Dest) const override;

private:
    friend class TJexConnectionOptions;
    friend class TJexSSLConnectionOptions;
    void Push(int32_t Id, const Variant& Value) const {
        if (FIConnection != nullptr) FIConnection->SetProp(Id, Value);
    }
    // A database text with a server part, written again in the canonical form.
    void RebuildDatabase(const String& Server, const String& Port, TJexProtocol Protocol);

    String FDatabase;
    String FPort = "3050";
    int32_t FSQLDialect = 3;
    TStringList FParams;
    bool FParamsChanged = false;
    String FClientLibrary;
    bool FCharsetsInitialized = false;
    std::unique_ptr<TJexSSLConnectionOptions> FSSLOptions;
    std::unique_ptr<TKyMapRulesTarget> FMapRulesTarget;
    TGDSConnection* FIConnection = nullptr;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexConnection() override;
};

// ---- The process-wide list of connections ----

// Creation order; each operation takes the list's lock.
class TConnectionList {
public:
    int32_t Count();
    TJexConnection* Items(int32_t Index);

private:
    friend class TJexConnection;
    friend void DisconnectConnections();
    std::recursive_mutex FLock;
    std::vector<TJexConnection*> FItems;
};

// The list, or null once the unit has shut down.
TConnectionList* Connections();
// The default connection, or null.
TJexConnection* DefaultConnection();
// The SQL command, transaction and dataset components fall back to the default
// connection while this is true (the default).
bool UseDefConnection();
void SetUseDefConnection(bool Value);
// Disconnects every connection component of the process, then empties the pools. Call it
// only while no other thread uses a connection component or anything connected through
// one (the main thread at shutdown, after the workers have stopped): the components are
// not thread-safe, and this disconnects them under whoever is using them.
void DisconnectConnections();
// Drops the idle pooled attachments; the ones in use are dropped when they come back, and
// none attached before the call is handed out after it. Safe from any thread, also while
// other threads take and give back pooled connections.
void ClearConnectionPools();

} // namespace zemfa
