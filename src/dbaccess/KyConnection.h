// The framework's connection component: settings, the client-API connection it owns,
// connect and disconnect with their events, error routing, the transactions it takes
// part in, its internal transaction and its internal SQL command.
#pragma once

#include "dbaccess/KyConnectDialog.h"
#include "dbaccess/KyMapRules.h"
#include "dbaccess/KyPooling.h"
#include "dbaccess/ZrConnectionString.h"
#include "framework/ZrAccess.h"
#include "rtl/Component.h"

#include <functional>
#include <memory>
#include <vector>

namespace zemfa {

class TCustomKyConnection;
class TKyTransaction;
class TZrRecordSet;
class TCustomKySQL;
class TCustomKyDataSet;
class TKyMetaData;
class TKySQLMonitorClass;
struct TKyMonitorReport;

using TZrConnectionClass = std::unique_ptr<TZrConnection> (*)();
using TZrRecordSetClass = std::unique_ptr<TZrRecordSet> (*)();
using TZrConnectionParametersClass = std::unique_ptr<TZrConnectionParameters> (*)();

// 0 case-sensitive, 1 case-insensitive, 2 binary.
enum TSortType : uint8_t { stCaseSensitive = 0, stCaseInsensitive = 1, stBinary = 2 };

// Sender, the error, and Fail: cleared by the handler, the operation ends silently.
using TKyErrorEvent = std::function<void(TObject* Sender, EDatabaseError& E, bool& Fail)>;
// The login settings as name=value lines (GetLoginParams); what the handler leaves in
// them is connected with.
using TKyLoginEvent = std::function<void(TCustomKyConnection* Sender, TStrings& LoginParams)>;
// Sender, the component whose work the loss broke, the cause, and the retry mode
// the handler chooses.
using TKyConnectionLostEvent =
    std::function<void(TObject* Sender, TComponent* Component, int32_t Cause, int32_t& Retry)>;

class TKyConnectionOptions : public TPersistent {
public:
    explicit TKyConnectionOptions(TCustomKyConnection* Owner) : FOwner(Owner) {}
    TCustomKyConnection* Owner() const { return FOwner; }

    bool KeepDesignConnected() const { return FKeepDesignConnected; }
    void SetKeepDesignConnected(bool Value) { FKeepDesignConnected = Value; }
    bool DisconnectedMode() const { return FDisconnectedMode; }
    void SetDisconnectedMode(bool Value) { FDisconnectedMode = Value; }
    // Refused when on: a lost connection is not reconnected and its work retried.
    bool LocalFailover() const { return FLocalFailover; }
    void SetLocalFailover(bool Value);
    TSortType DefaultSortType() const { return FDefaultSortType; }
    // Pushed as property 34 while the client-API connection exists.
    void SetDefaultSortType(TSortType Value);
    bool EnableBCD() const { return FEnableBCD; }
    void SetEnableBCD(bool Value);
    bool EnableFMTBCD() const { return FEnableFMTBCD; }
    void SetEnableFMTBCD(bool Value);

protected:
    void AssignTo(TPersistent& Dest) const override;

private:
    TCustomKyConnection* FOwner;
    bool FKeepDesignConnected = true;
    bool FDisconnectedMode = false;
    bool FLocalFailover = false;
    TSortType FDefaultSortType = stCaseSensitive;
    bool FEnableBCD = false;
    bool FEnableFMTBCD = false;
};

class TCustomKyConnection : public TComponent {
public:
    explicit TCustomKyConnection(TComponent* Owner);
    ~TCustomKyConnection() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;

    // ---- Class answers ----
    virtual TZrConnectionClass GetIConnectionClass() const = 0;
    virtual TZrCommandClass GetICommandClass() const = 0;
    virtual TZrTransactionClass GetITransactionClass() const = 0;
    // What datasets and metadata components of this connection make; null without.
    virtual TZrRecordSetClass GetIRecordSetClass() const { return nullptr; }
    virtual TZrMetaDataClass GetIMetaDataClass() const { return nullptr; }
    virtual bool IsMultipleTransactionsSupported() const { return true; }
    // What pooling uses; null without pooling.
    virtual TZrConnectionParametersClass GetConnectionParametersClass() const { return nullptr; }
    virtual const TZrConnectionPoolManager* GetConnectionPoolingManagerClass() const {
        return nullptr;
    }
    // The class whose monitor reports this connection and its statements; none here.
    virtual const TKySQLMonitorClass* SQLMonitorClass() const { return nullptr; }

    // ---- Connect and disconnect ----
    bool Connected() const;
    // While the component is read from a stored form only the value is kept; Loaded
    // applies it.
    void SetConnected(bool Value);
    void Connect() { SetConnected(true); }
    // Harmless on a closed connection.
    void Disconnect();
    // Raises while connected.
    void CheckInactive() const;
    bool GetStreamedConnected() const { return FStreamedConnected; }
    void Loaded() override;

    // The client-API connection; null until the first connect or use that needs it.
    TZrConnection* GetIConnection() const { return FIConnection; }
    // Creates the client-API connection when there is none, with the full push.
    virtual void CreateIConnection();

    // ---- Settings ----
    const String& Username() const { return FUsername; }
    void SetUsername(const String& Value);
    const String& Password() const { return FPassword; }
    void SetPassword(const String& Value);
    const String& Server() const { return FServer; }
    virtual void SetServer(const String& Value);
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool Value);
    // With LoginPrompt, a connect first runs the login (Login): a dialog answered with
    // Cancel ends the connect with the silent EAbort.
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }
    // The dialog of the login; without one, a new one of ConnectDialogClass.
    TCustomConnectDialog* ConnectDialog() const { return FConnectDialog; }
    void SetConnectDialog(TCustomConnectDialog* Value);
    // The class of the login's dialog when none is set; empty: no dialog.
    virtual TConnectDialogClass ConnectDialogClass() const { return {}; }
    bool Debug() const { return FDebug; }
    void SetDebug(bool Value) { FDebug = Value; }
    // With Pooling, a connect takes an attachment of the pool of equal settings and a
    // disconnect gives it back.
    bool Pooling() const { return FPooling; }
    void SetPooling(bool Value);
    TKyPoolingOptions& PoolingOptions() { return FPoolingOptions; }
    void SetPoolingOptions(const TKyPoolingOptions& Value) { FPoolingOptions.Assign(Value); }
    // Line ends of text given to blobs become CR LF.
    bool ConvertEOL() const { return FConvertEOL; }
    void SetConvertEOL(bool Value) { FConvertEOL = Value; }
    TKyConnectionOptions& Options() const { return *FOptions; }
    TKyConnectionMapRules& DataTypeMap() const { return *FDataTypeMap; }

    // "Keyword=Value;..." through the connection-string builder.
    String ConnectString();
    void SetConnectString(const String& Value);
    virtual Variant GetConnectionStringParam(int32_t Id);
    virtual void SetConnectionStringParam(int32_t Id, const Variant& Value);
    // Name=value lines for a login dialog.
    virtual void GetLoginParams(TStrings& List);
    virtual void SetLoginParams(const TStrings& List);

    // ---- Events ----
    TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
    TKyErrorEvent OnError;
    // With LoginPrompt, a connect calls OnLogin in place of the login dialog.
    TKyLoginEvent OnLogin;
    // Refused when set: there is no failover (LocalFailover) to report to it.
    void SetOnConnectionLost(TKyConnectionLostEvent Value);

    // ---- Transactions ----
    int32_t TransactionCount() const { return static_cast<int32_t>(FTransactions.size()); }
    TKyTransaction* Transactions(int32_t Index) const;
    int32_t DoAddTransaction(TKyTransaction* Transaction);
    void DoRemoveTransaction(TKyTransaction* Transaction);
    // The transaction set by the application, else the internal one (made on first use).
    TKyTransaction* DefaultTransaction();
    void SetDefaultTransaction(TKyTransaction* Value);
    bool InTransaction();
    void StartTransaction();
    void Commit();
    void Rollback();
    void DoCommitRetaining();
    void DoRollbackRetaining();
    // Ends every transaction of this connection with its close action.
    void DisconnectTransaction();

    // ---- The internal SQL command ----
    virtual void CheckCommand();
    // A dataset of this connection's kind owned by Owner (without one the caller takes
    // it into a TComponentPtr), bound to this connection and its default transaction;
    // nullptr when the class has none.
    virtual TCustomKyDataSet* CreateDataSet(TComponent* /*Owner*/) { return nullptr; }
    // A metadata component of this connection's kind, bound to this connection and its
    // default transaction.
    virtual TComponentPtr<TKyMetaData> CreateMetaData();
    TCustomKySQL* GetSQL() { return FCommand.get(); }
    // Runs Text with the internal command; parameters from ParamByName stay set.
    void ExecSQL(const String& Text);

    // Routes a client-API error: OnError may clear Fail, then the error ends the
    // operation silently (false); true means raise.
    bool DoError(EDatabaseError& E);

    virtual void PushOperation() { ++FOperations; }
    virtual void PopOperation() { --FOperations; }

    // Commands that run on this connection: unprepared before it detaches.
    void RegisterClient(TCustomKySQL* Client);
    void UnregisterClient(TCustomKySQL* Client);

    void AssignConnectOptions(const TCustomKyConnection& Source);

protected:
    // ---- Factories ----
    virtual std::unique_ptr<TKyConnectionOptions> CreateOptions();
    virtual std::unique_ptr<TKyConnectionMapRules> CreateDataTypeMap();
    virtual std::unique_ptr<TZrConnectionStringBuilder> CreateConnectionStringBuilder() = 0;
    virtual TComponentPtr<TKyTransaction> CreateTransaction() = 0;
    virtual TComponentPtr<TCustomKySQL> CreateSQL() = 0;

    // ---- The road of a connect ----
    // Asks for the login settings before the attachment; false: cancelled. The base
    // shows nothing and answers true.
    virtual bool Login() { return true; }
    // OnLogin when assigned, otherwise Login; a cancelled login aborts the connect.
    void RunLogin();
    virtual void SetIConnection(TZrConnection* Value);
    virtual void SetBaseConnectionProps(TZrConnection& C);
    virtual void SetConnectionProps(TZrConnection& C);
    virtual void DoConnect();
    virtual void DoDisconnect();
    // Fills the pool parameters from the settings.
    virtual void SetConnectionParameters(TZrConnectionParameters& P);
    // The server handed to the client-API connection.
    virtual String InternalGetServer() { return FServer; }
    // The client-API rule set that the map rules go to; null when the connection has
    // none (then a non-empty map raises rather than being dropped).
    virtual TKyMapRulesTarget* GetMapRulesTarget(TZrConnection& C);

    void AssignTo(TPersistent& Dest) const override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Writes the framework's server field without the setter's side effects.
    void StoreServer(const String& Value) { FServer = Value; }
    TComponentPtr<TCustomKySQL>& InternalCommand() { return FCommand; }

private:
    void RunEvent(const TNotifyEvent& Event) {
        if (Event) Event(this);
    }
    void ConnectPooled();
    // Gives a pooled attachment back, once nothing of this component refers to it.
    void ReleasePooled() noexcept;
    // What a monitor shows of a connect or disconnect.
    TKyMonitorReport ConnectReport(uint8_t Kind);

    String FUsername;
    String FPassword;
    String FServer;
    bool FAutoCommit = true;
    bool FLoginPrompt = true;
    TCustomConnectDialog* FConnectDialog = nullptr;
    bool FDebug = false;
    bool FPooling = false;
    bool FConvertEOL = false;
    bool FStreamedConnected = false;
    int32_t FOperations = 0;
    std::unique_ptr<TKyConnectionOptions> FOptions;
    std::unique_ptr<TKyConnectionMapRules> FDataTypeMap;
    std::unique_ptr<TZrConnection> FIConnectionHolder;
    TZrConnection* FIConnection = nullptr;
    std::vector<TKyTransaction*> FTransactions;
    TKyTransaction* FDefaultTransaction = nullptr;
    TComponentPtr<TKyTransaction> FInternalTransaction;
    TComponentPtr<TCustomKySQL> FCommand;
    std::vector<TCustomKySQL*> FClients;
    TKyPoolingOptions FPoolingOptions;
    // While pooled, FIConnection is the pooled attachment and the own object waits.
    TZrPooledConnection FPooled;
};

} // namespace zemfa
