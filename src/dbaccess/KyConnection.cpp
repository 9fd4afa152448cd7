/*
 * Runs a database session through one client-API object, FIConnection, which points either at the
 * component's own object or at an attachment borrowed from a pool. A connect goes from
 * SetConnected through the event and the login to DoConnect, which creates the own object first
 * and then opens it or lets ConnectPooled swap in an attachment. A disconnect closes the
 * transactions and tells the registered commands while the session is still open. Changing the
 * user, password, server or pooling mode disconnects first. Transactions and commands are kept in
 * two lists of plain pointers that own nothing.
 */
#include "dbaccess/KyConnection.h"

#include "dbaccess/KyMessages.h"
#include "dbaccess/KySQL.h"
#include "dbaccess/KySQLMonitor.h"
#include "dbaccess/KyTransaction.h"
#include "framework/KyConsts.h"
#include "framework/ZrProps.h"
#include "rtl/Assertions.h"

#include <algorithm>

namespace zemfa {

// ---- TKyConnectionOptions ----

void TKyConnectionOptions::SetDefaultSortType(TSortType Value) {
    FDefaultSortType = Value;
    if (FOwner != nullptr && FOwner->GetIConnection() != nullptr)
        FOwner->GetIConnection()->SetProp(pidDefaultSortType, Variant(static_cast<int32_t>(Value)));
}

void TKyConnectionOptions::SetLocalFailover(bool Value) {
    if (Value) FeatureNotSupported("LocalFailover");
    FLocalFailover = Value;
}

// The field is written even when there is no client-API connection yet: SetConnectionProps pushes
// both BCD settings when one is created or taken from the pool. With a connection present the
// change goes to it at once.
void TKyConnectionOptions::SetEnableBCD(bool Value) {
    FEnableBCD = Value;
    if (FOwner != nullptr && FOwner->GetIConnection() != nullptr)
        FOwner->GetIConnection()->SetEnableBCD(Value);
}

void TKyConnectionOptions::SetEnableFMTBCD(bool Value) {
    FEnableFMTBCD = Value;
    if (FOwner != nullptr && FOwner->GetIConnection() != nullptr)
        FOwner->GetIConnection()->SetEnableFMTBCD(Value);
}

// The last three values go through their setters so that a client-API connection the destination
// already has receives them; the first three are plain fields with nothing to push. A destination
// of another type is left to TPersistent.
void TKyConnectionOptions::AssignTo(TPersistent& Dest) const {
    auto* Other = dynamic_cast<TKyConnectionOptions*>(&Dest);
    if (Other == nullptr) {
        TPersistent::AssignTo(Dest);
        return;
    }
    Other->FKeepDesignConnected = FKeepDesignConnected;
    Other->FDisconnectedMode = FDisconnectedMode;
    Other->FLocalFailover = FLocalFailover;
    Other->SetDefaultSortType(FDefaultSortType);
    Other->SetEnableBCD(FEnableBCD);
    Other->SetEnableFMTBCD(FEnableFMTBCD);
}

// ---- TCustomKyConnection ----

TCustomKyConnection::TCustomKyConnection(TComponent* Owner) : TComponent(Owner) {}

TCustomKyConnection::~TCustomKyConnection() = default;

// The factories are virtual, and a constructor would reach only this class's versions, so they run
// once the whole object exists. Options and DataTypeMap dereference these pointers and must not be
// called earlier.
void TCustomKyConnection::AfterConstruction() {
    TComponent::AfterConstruction();
    FOptions = CreateOptions();
    FDataTypeMap = CreateDataTypeMap();
}

// Runs ahead of the destructors, while virtual calls such as DoDisconnect still reach the derived
// class.
void TCustomKyConnection::BeforeDestruction() {
    try {
        Disconnect();
    } catch (...) {
        // A connection that goes cannot report; the detach below is best-effort.
    }
    FCommand.reset();
    // A copy: each transaction removes itself from the list.
    const std::vector<TKyTransaction*> Transactions = FTransactions;
    for (TKyTransaction* T : Transactions)
        T->ConnectionDestroying(this);
    FInternalTransaction.reset();
    const std::vector<TCustomKySQL*> Clients = FClients;
    // Disconnect tells the clients only when the connection was open, and an exception may have
    // ended it before that point, so they are told here as well. The copy keeps the loop valid if
    // a client unregisters during the call.
    for (TCustomKySQL* C : Clients)
        C->ConnectionDisconnecting();
    FClients.clear();
    // The plain pointer is cleared before the holder frees the object, so FIConnection does not
    // dangle in between.
    SetIConnection(nullptr);
    FIConnectionHolder.reset();
    TComponent::BeforeDestruction();
}

std::unique_ptr<TKyConnectionOptions> TCustomKyConnection::CreateOptions() {
    return std::make_unique<TKyConnectionOptions>(this);
}

std::unique_ptr<TKyConnectionMapRules> TCustomKyConnection::CreateDataTypeMap() {
    return std::make_unique<TKyConnectionMapRules>(this,
                                                   [] { return std::make_unique<TKyMapRule>(); });
}

bool TCustomKyConnection::Connected() const {
    return FIConnection != nullptr && FIConnection->GetConnected();
}

void TCustomKyConnection::SetConnected(bool Value) {
    if (InState(csReading)) {
        FStreamedConnected = Value;
        return;
    }
    if (Value == Connected()) return;
    if (!Value) {
        Disconnect();
        return;
    }
    // The handler runs before FLoginPrompt is read, so it can still change the settings or switch
    // the login off. The login in turn comes before DoConnect because its answers are what the
    // session is opened with.
    RunEvent(BeforeConnect);
    if (FLoginPrompt) RunLogin();
    MonitoredCall([this] { return ConnectReport(mekConnect); }, [this] { DoConnect(); });
    RunEvent(AfterConnect);
}

void TCustomKyConnection::Loaded() {
    TComponent::Loaded();
    // Also called early by a transaction that needs this connection: only once.
    if (!FStreamedConnected) return;
    // Cleared before the connect: a second call made from one of the connect's events returns
    // above, and a connect that fails is not tried again by a later call.
    FStreamedConnected = false;
    SetConnected(true);
}

void TCustomKyConnection::Disconnect() {
    if (!Connected()) {
        // A pooled attachment that broke goes back to be dropped.
        ReleasePooled();
        return;
    }
    RunEvent(BeforeDisconnect);
    // Transactions end first because closing them still needs the open session; the clients
    // follow, and only then is the session itself ended.
    DisconnectTransaction();
    const std::vector<TCustomKySQL*> Clients = FClients;
    for (TCustomKySQL* C : Clients)
        C->ConnectionDisconnecting();
    MonitoredCall([this] { return ConnectReport(mekDisconnect); }, [this] { DoDisconnect(); });
    RunEvent(AfterDisconnect);
}

TKyMonitorReport TCustomKyConnection::ConnectReport(uint8_t Kind) {
    TKyMonitorReport R;
    R.Class = SQLMonitorClass();
    R.Obj = this;
    R.Flag = tfConnect;
    R.Kind = Kind;
    // The text is built only when there is a monitor to show it. For user APP a connect gives
    // "Connect: APP@", then the target and the object's handle; a kind other than mekConnect reads
    // as a disconnect.
    if (R.Class != nullptr && R.Class->GetMonitor() != nullptr)
        R.Text = String(Kind == mekConnect ? "Connect: " : "Disconnect: ") + FUsername + "@" +
                 R.Class->GetMonitor()->GetConnectionTarget(*this) +
                 TCustomKySQLMonitor::GetObjectHandle(this);
    return R;
}

void TCustomKyConnection::CheckInactive() const {
    if (Connected()) DatabaseError(SConnectionOpen);
}

// Switches the pointer without taking ownership: the object belongs to FIConnectionHolder or to
// FPooled. The object is also told which component it now serves.
void TCustomKyConnection::SetIConnection(TZrConnection* Value) {
    FIConnection = Value;
    if (Value != nullptr) Value->SetComponent(this);
}

// An existing object is kept and gets no second push; later changes reach it through the setters.
void TCustomKyConnection::CreateIConnection() {
    if (FIConnection != nullptr) return;
    const TZrConnectionClass Class = GetIConnectionClass();
    if (Class == nullptr) DatabaseError(SNoConnectionClass);
    FIConnectionHolder = Class();
    TZrConnection& C = *FIConnectionHolder;
    SetIConnection(&C);
    SetBaseConnectionProps(C);
    SetConnectionProps(C);
}

// Not used for a pooled attachment, which gets user, password and server through
// SetConnectionParameters instead.
void TCustomKyConnection::SetBaseConnectionProps(TZrConnection& C) {
    C.SetServer(InternalGetServer());
    C.SetProp(pidUsername, Variant(FUsername));
    C.SetProp(pidPassword, Variant(FPassword));
}

TKyMapRulesTarget* TCustomKyConnection::GetMapRulesTarget(TZrConnection& /*C*/) {
    return nullptr;
}

// Runs for the own object when it is created and again for each attachment taken from the pool,
// since an attachment may last have served a component with other settings.
void TCustomKyConnection::SetConnectionProps(TZrConnection& C) {
    C.SetEnableBCD(FOptions->EnableBCD());
    C.SetEnableFMTBCD(FOptions->EnableFMTBCD());
    TKyMapRulesTarget* Target = GetMapRulesTarget(C);
    if (Target != nullptr)
        FDataTypeMap->WriteTo(*Target);
    else if (FDataTypeMap->Count() > 0)
        throw ENotSupportedException(SMapRulesNotSupported);
}

void TCustomKyConnection::DoConnect() {
    // The own object is made even with pooling on: ReleasePooled puts it back in FIConnection when
    // the attachment leaves.
    CreateIConnection();
    if (FPooling) {
        ConnectPooled();
        return;
    }
    // The server may have changed with the settings it is derived from.
    FIConnection->SetServer(InternalGetServer());
    try {
        FIConnection->Connect(String());
    } catch (EDatabaseError& E) {
        // Errors of other types pass by OnError. The bare throw raises the original exception with
        // its derived type intact.
        if (DoError(E)) throw;
    }
}

void TCustomKyConnection::DoDisconnect() {
    // A held attachment is given back rather than disconnected, so the pool can hand it out again.
    // The test looks at what is held, not at the FPooling setting.
    if (FPooled.Connection() != nullptr)
        ReleasePooled();
    else if (FIConnection != nullptr)
        FIConnection->Disconnect();
}

void TCustomKyConnection::SetConnectionParameters(TZrConnectionParameters& P) {
    FPoolingOptions.WriteTo(P);
    P.Username = FUsername;
    P.Password = FPassword;
    P.Server = InternalGetServer();
}

void TCustomKyConnection::ConnectPooled() {
    const TZrConnectionParametersClass Class = GetConnectionParametersClass();
    const TZrConnectionPoolManager* Manager = GetConnectionPoolingManagerClass();
    if (Class == nullptr || Manager == nullptr) throw ENotSupportedException(SPoolingNotSupported);
    // An attachment whose link broke makes Connected answer false while FPooled still holds it; it
    // goes back before another is acquired. The support check above comes first, so a refused
    // connect changes nothing.
    ReleasePooled();
    const std::unique_ptr<TZrConnectionParameters> P = Class();
    SetConnectionParameters(*P);
    try {
        FPooled.Acquire(*Manager, *P);
    } catch (EDatabaseError& E) {
        if (DoError(E)) throw;
        // Returning here leaves the own, unopened object in FIConnection.
        return;
    }
    SetIConnection(FPooled.Connection());
    try {
        // The per-use settings: the attachment's own come with the pool's parameters.
        SetConnectionProps(*FPooled.Connection());
    } catch (...) {
        // Without this, a failed push would leave the attachment held and installed although the
        // connect raised.
        ReleasePooled();
        throw;
    }
}

void TCustomKyConnection::ReleasePooled() noexcept {
    TZrConnection* Pooled = FPooled.Connection();
    if (Pooled == nullptr) return;
    // The attachment goes to other components, maybe on other threads: nothing of
    // this one may keep a reference to it.
    const auto Forget = [Pooled](TKyTransaction* T) noexcept {
        TZrTransaction* IT = T != nullptr ? T->GetITransaction() : nullptr;
        // A transaction can span several connections; one that does not include this attachment is
        // left running.
        if (IT == nullptr || IT->Connections().IndexOf(Pooled) < 0) return;
        IT->RollbackQuietly();
        try {
            IT->RemoveConnection(Pooled);
        } catch (...) {
            // Not active after the rollback: nothing raises here.
        }
    };
    for (TKyTransaction* T : FTransactions)
        Forget(T);
    // If the internal transaction is in the list too, this second call finds the attachment
    // already removed and returns.
    Forget(FInternalTransaction.get());
    // Commands point at the attachment directly, so each one is cut loose; PrepareStatement and
    // similar calls bind them again later.
    for (TCustomKySQL* C : FClients)
        if (C->GetICommand() != nullptr) C->GetICommand()->SetConnection(nullptr);
    // The own object returns to FIConnection before the release, so settings changed afterwards go
    // to it and not to an attachment someone else may be using.
    if (FIConnection == Pooled) SetIConnection(FIConnectionHolder.get());
    FPooled.Release();
}

bool TCustomKyConnection::DoError(EDatabaseError& E) {
    // Starts as true, so an error is raised when there is no handler or the handler leaves Fail
    // alone.
    bool Fail = true;
    if (OnError) OnError(this, E, Fail);
    return Fail;
}

// An equal name returns before the disconnect, so assigning the current value keeps the session
// open. Otherwise the session ends while FUsername still holds the old name, which the disconnect
// report shows. A pooled attachment is back in the pool by the time the property is set, so the
// new name goes to the own object.
void TCustomKyConnection::SetUsername(const String& Value) {
    if (Value == FUsername) return;
    Disconnect();
    FUsername = Value;
    if (FIConnection != nullptr) FIConnection->SetProp(pidUsername, Variant(Value));
}

void TCustomKyConnection::SetPassword(const String& Value) {
    if (Value == FPassword) return;
    Disconnect();
    FPassword = Value;
    if (FIConnection != nullptr) FIConnection->SetProp(pidPassword, Variant(Value));
}

void TCustomKyConnection::SetServer(const String& Value) {
    if (Value == FServer) return;
    Disconnect();
    FServer = Value;
    // Pushes the derived server, which an override of InternalGetServer may build from more than
    // FServer.
    if (FIConnection != nullptr) FIConnection->SetServer(InternalGetServer());
}

// Unlike the login settings, this one changes without a disconnect and reaches an open session
// directly.
void TCustomKyConnection::SetAutoCommit(bool Value) {
    FAutoCommit = Value;
    if (FIConnection != nullptr) FIConnection->SetProp(pidAutoCommit, Variant(Value));
}

void TCustomKyConnection::SetPooling(bool Value) {
    if (Value == FPooling) return;
    // The session ends before the mode changes, so none opened one way stays open under the other.
    Disconnect();
    FPooling = Value;
}

String TCustomKyConnection::ConnectString() {
    return CreateConnectionStringBuilder()->GetConnectionString();
}

void TCustomKyConnection::SetConnectString(const String& Value) {
    CreateConnectionStringBuilder()->SetConnectionString(Value);
}

Variant TCustomKyConnection::GetConnectionStringParam(int32_t Id) {
    switch (Id) {
    case pidUsername:
        return Variant(FUsername);
    case pidPassword:
        return Variant(FPassword);
    case pidServer:
        // Gives the stored setting, not the value InternalGetServer derives from it.
        return Variant(FServer);
    case pidAutoCommit:
        return Variant(FAutoCommit);
    default:
        // An id not known here answers Unassigned, which differs from a known setting that is
        // empty.
        return Unassigned();
    }
}

// Values go through the setters, so a changed user, password or server closes an open connection
// and an equal one does not. Ids not known here are ignored.
void TCustomKyConnection::SetConnectionStringParam(int32_t Id, const Variant& Value) {
    switch (Id) {
    case pidUsername:
        SetUsername(VarToStr(Value));
        break;
    case pidPassword:
        SetPassword(VarToStr(Value));
        break;
    case pidServer:
        SetServer(VarToStr(Value));
        break;
    case pidAutoCommit:
        SetAutoCommit(VarAsType(Value, varBoolean).AsBoolean());
        break;
    default:
        break;
    }
}

void TCustomKyConnection::RunLogin() {
    if (!OnLogin) {
        // Abort leaves SetConnected before DoConnect, so a cancelled login opens nothing and
        // AfterConnect does not run.
        if (!Login()) Abort();
        return;
    }
    TStringList Params;
    GetLoginParams(Params);
    OnLogin(this, Params);
    SetLoginParams(Params);
}

void TCustomKyConnection::SetOnConnectionLost(TKyConnectionLostEvent Value) {
    if (Value) FeatureNotSupported("OnConnectionLost");
}

void TCustomKyConnection::GetLoginParams(TStrings& List) {
    List.Clear();
    List.Add("USER NAME=" + FUsername);
    List.Add("PASSWORD=" + FPassword);
    List.Add("SERVER=" + FServer);
}

// All three settings are written back: a line the handler removed reads as empty and clears its
// setting, while an unchanged line stops at the setter's comparison.
void TCustomKyConnection::SetLoginParams(const TStrings& List) {
    SetUsername(List.Values("USER NAME"));
    SetPassword(List.Values("PASSWORD"));
    SetServer(List.Values("SERVER"));
}

TKyTransaction* TCustomKyConnection::Transactions(int32_t Index) const {
    // The signed test comes before the cast, as -1 would turn into a huge size_t. With two
    // transactions, 0 and 1 are valid and 2 raises.
    if (Index < 0 || Index >= TransactionCount())
        throw EListError(Format(SListIndexError, {Index}));
    return FTransactions[static_cast<size_t>(Index)];
}

// Answers the transaction's position and adds none twice: with A and B in the list, adding B again
// gives 1 and adding C gives 2.
int32_t TCustomKyConnection::DoAddTransaction(TKyTransaction* Transaction) {
    auto It = std::find(FTransactions.begin(), FTransactions.end(), Transaction);
    if (It != FTransactions.end()) return static_cast<int32_t>(It - FTransactions.begin());
    FTransactions.push_back(Transaction);
    return TransactionCount() - 1;
}

void TCustomKyConnection::DoRemoveTransaction(TKyTransaction* Transaction) {
    std::erase(FTransactions, Transaction);
    // DefaultTransaction falls back to the internal transaction from here on.
    if (FDefaultTransaction == Transaction) FDefaultTransaction = nullptr;
}

TKyTransaction* TCustomKyConnection::DefaultTransaction() {
    if (FDefaultTransaction != nullptr) return FDefaultTransaction;
    if (!FInternalTransaction) {
        // Not stored in FDefaultTransaction, so a transaction set later takes precedence while
        // this one stays alive for reuse.
        FInternalTransaction = CreateTransaction();
        FInternalTransaction->SetDefaultConnection(this);
    }
    return FInternalTransaction.get();
}

// The former default loses only its role here and stays in FTransactions. The new one is watched,
// so that Notification can clear the pointer when it is destroyed, and is joined to this
// connection.
void TCustomKyConnection::SetDefaultTransaction(TKyTransaction* Value) {
    if (Value == FDefaultTransaction) return;
    if (FDefaultTransaction != nullptr) RemoveFreeNotification(FDefaultTransaction);
    FDefaultTransaction = Value;
    if (Value != nullptr) {
        Value->FreeNotification(this);
        Value->DoAddConnection(this);
    }
}

void TCustomKyConnection::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDefaultTransaction) FDefaultTransaction = nullptr;
    if (Operation == opRemove && AComponent == FConnectDialog) FConnectDialog = nullptr;
}

void TCustomKyConnection::SetConnectDialog(TCustomConnectDialog* Value) {
    if (Value == FConnectDialog) return;
    if (FConnectDialog != nullptr) RemoveFreeNotification(FConnectDialog);
    FConnectDialog = Value;
    if (Value != nullptr) Value->FreeNotification(this);
}

// Even this question creates the internal transaction when no default is set, which is why the
// method is not const.
bool TCustomKyConnection::InTransaction() {
    return DefaultTransaction()->GetActive();
}

void TCustomKyConnection::StartTransaction() {
    DefaultTransaction()->StartTransaction();
}

void TCustomKyConnection::Commit() {
    DefaultTransaction()->Commit();
}

void TCustomKyConnection::Rollback() {
    DefaultTransaction()->Rollback();
}

void TCustomKyConnection::DoCommitRetaining() {
    DefaultTransaction()->DoCommitRetaining();
}

void TCustomKyConnection::DoRollbackRetaining() {
    DefaultTransaction()->DoRollbackRetaining();
}

void TCustomKyConnection::DisconnectTransaction() {
    const std::vector<TKyTransaction*> Transactions = FTransactions;
    for (TKyTransaction* T : Transactions)
        if (T->GetActive()) T->CloseTransaction(false);
    // Covers an internal transaction that is not in the list; one closed by the loop is no longer
    // active and is skipped.
    if (FInternalTransaction && FInternalTransaction->GetActive())
        FInternalTransaction->CloseTransaction(false);
}

void TCustomKyConnection::CheckCommand() {
    if (!FCommand) FCommand = CreateSQL();
}

void TCustomKyConnection::ExecSQL(const String& Text) {
    CheckCommand();
    // Running the same text again leaves the command's statement untouched instead of setting it
    // anew.
    if (FCommand->Text() != Text) FCommand->SetText(Text);
    FCommand->Execute();
}

// A client registered twice is entered once, so a disconnect tells it once and a single
// UnregisterClient removes it.
void TCustomKyConnection::RegisterClient(TCustomKySQL* Client) {
    if (std::find(FClients.begin(), FClients.end(), Client) == FClients.end())
        FClients.push_back(Client);
}

void TCustomKyConnection::UnregisterClient(TCustomKySQL* Client) {
    std::erase(FClients, Client);
}

// Runs on the destination: a differing user, password or server closes its open connection. The
// options arrive through TKyConnectionOptions::AssignTo.
void TCustomKyConnection::AssignConnectOptions(const TCustomKyConnection& Source) {
    SetUsername(Source.FUsername);
    SetPassword(Source.FPassword);
    SetServer(Source.FServer);
    SetLoginPrompt(Source.FLoginPrompt);
    FOptions->Assign(*Source.FOptions);
}

// Pooling, the map rules, the events and the transactions are not copied and stay as the
// destination has them; the connected state is not carried over either.
void TCustomKyConnection::AssignTo(TPersistent& Dest) const {
    auto* Other = dynamic_cast<TCustomKyConnection*>(&Dest);
    if (Other == nullptr) {
        TComponent::AssignTo(Dest);
        return;
    }
    Other->AssignConnectOptions(*this);
    Other->SetAutoCommit(FAutoCommit);
    Other->SetDebug(FDebug);
    Other->SetConvertEOL(FConvertEOL);
}

} // namespace zemfa
