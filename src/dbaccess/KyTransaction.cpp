/*
 * Drives one client-API transaction for a component and keeps that transaction's connections in
 * step with the component's own list. Starting creates the client object on first need, connects
 * and matches the connections, writes the isolation level and read-only mode, and then begins.
 * Start, commit and rollback go through Reported, which wraps Guarded, so both the monitor and the
 * error hook take part; the component's savepoint methods use Guarded alone. The connection list,
 * isolation level and read-only mode are guarded by CheckInactive, while destruction closes the
 * transaction first instead. TSavepointScope calls the client object directly, past the hook and
 * the monitor.
 */
#include "dbaccess/KyTransaction.h"

#include "dbaccess/KyMessages.h"
#include "dbaccess/KySQLMonitor.h"
#include "framework/KyConsts.h"
#include "framework/ZrProps.h"
#include "rtl/Assertions.h"

#include <algorithm>
#include <atomic>

namespace zemfa {

TKyTransaction::~TKyTransaction() = default;

// The teardown sits here rather than in the destructor because CloseTransaction, Commit and
// Rollback are virtual, and from the base destructor a call would no longer reach a derived
// class's override.
void TKyTransaction::BeforeDestruction() {
    try {
        CloseTransaction(true);
    } catch (...) {
        // Going away: the server ends what is left when the attachment goes.
    }
    // The loop walks a copy, so a change to FConnections during these calls cannot invalidate the
    // iteration.
    const std::vector<TCustomKyConnection*> Connections = FConnections;
    for (TCustomKyConnection* C : Connections) {
        C->DoRemoveTransaction(this);
        RemoveFreeNotification(C);
    }
    FConnections.clear();
    FDefaultConnection = nullptr;
    // The raw pointer is cleared before its owner is reset, so FITransaction does not point at a
    // destroyed object.
    SetITransaction(nullptr);
    FITransactionHolder.reset();
    TComponent::BeforeDestruction();
}

// Does nothing once a client transaction exists. FITransactionHolder owns the object, and
// FITransaction is the plain pointer the other methods use.
void TKyTransaction::CheckITransaction() {
    if (FITransaction != nullptr) return;
    const TZrTransactionClass Class = GetITransactionClass();
    if (Class == nullptr) DatabaseError(SNoConnectionClass);
    FITransactionHolder = Class();
    SetITransaction(FITransactionHolder.get());
}

void TKyTransaction::SetITransaction(TZrTransaction* Value) {
    FITransaction = Value;
    if (Value != nullptr) Value->SetComponent(this);
}

bool TKyTransaction::GetActive() const {
    return FITransaction != nullptr && FITransaction->GetInTransaction();
}

void TKyTransaction::CheckActive() const {
    if (!GetActive()) DatabaseError(STransactionNotActive);
}

void TKyTransaction::CheckInactive() const {
    if (GetActive()) DatabaseError(STransactionActive);
}

// Only EDatabaseError reaches the hook; other exceptions pass straight through. Fail starts as
// true, so without a hook the error is rethrown. If the hook clears it, the caller continues as
// after a normal return and has to test the state itself, as StartTransaction does.
template <class F> void TKyTransaction::Guarded(F&& Call) {
    try {
        Call();
    } catch (EDatabaseError& E) {
        bool Fail = true;
        if (FErrorHook) FErrorHook(this, E, Fail);
        if (Fail) throw;
    }
}

// Guarded runs inside the monitored call, so an error the hook has silenced does not reach
// MonitoredCall as an exception.
template <class F> void TKyTransaction::Reported(uint8_t Kind, const char* Text, F&& Call) {
    MonitoredCall(
        [&] {
            TKyMonitorReport R;
            R.Class = SQLMonitorClass();
            R.Obj = this;
            R.Flag = tfTransact;
            R.Kind = Kind;
            R.Text = Text + TCustomKySQLMonitor::GetObjectHandle(this);
            return R;
        },
        [&] { Guarded(std::forward<F>(Call)); });
}

const TKySQLMonitorClass* TKyTransaction::SQLMonitorClass() {
    TCustomKyConnection* Connection = UsedConnection();
    return Connection != nullptr ? Connection->SQLMonitorClass() : nullptr;
}

// FITransaction must already exist. With A and B wanted and B and C currently attached, C is
// removed and then A and B are passed to AddConnection.
void TKyTransaction::SyncConnections() {
    std::vector<TCustomKyConnection*> Wanted = FConnections;
    if (Wanted.empty()) {
        TCustomKyConnection* Used = UsedConnection();
        if (Used == nullptr) DatabaseError(SNoConnectionsInTransaction);
        Wanted.push_back(Used);
    }
    // Connecting comes first because the comparison and the additions below use each connection's
    // client-API handle.
    for (TCustomKyConnection* C : Wanted)
        C->Connect();
    // Drop what is no longer wanted, then add in list order.
    const TZrConnections& Current = FITransaction->Connections();
    // Counting down keeps the remaining indexes valid when an item is removed.
    for (int32_t I = Current.Count() - 1; I >= 0; --I) {
        TZrConnection* Z = Current.Items(I);
        const bool Keep = std::any_of(Wanted.begin(), Wanted.end(), [Z](TCustomKyConnection* C) {
            return C->GetIConnection() == Z;
        });
        if (!Keep) FITransaction->RemoveConnection(Z);
    }
    for (TCustomKyConnection* C : Wanted)
        FITransaction->AddConnection(C->GetIConnection());
}

// The order matters: the client object must exist before it is given connections and properties,
// and CheckInactive must pass before either is changed.
void TKyTransaction::StartTransaction() {
    CheckITransaction();
    CheckInactive();
    SyncConnections();
    FITransaction->SetProp(pidIsolationLevel, Variant(static_cast<int32_t>(FIsolationLevel)));
    FITransaction->SetProp(pidTransactionReadOnly, Variant(FReadOnly));
    // Clears the mark a previous implicit start may have left; StartImplicitly sets it again
    // afterwards.
    FImplicit = false;
    Reported(mekStart, "Start", [this] { FITransaction->StartTransaction(); });
    // The error hook may have silenced a failed start, so OnStart depends on the actual state.
    if (GetActive()) RunEvent(OnStart);
}

void TKyTransaction::StartImplicitly() {
    StartTransaction();
    // Set after the call, since StartTransaction resets the flag. It is not cleared on commit or
    // rollback; StartedImplicitly also tests GetActive, so a stale value does not show.
    FImplicit = true;
}

void TKyTransaction::Commit() {
    CheckActive();
    Reported(mekCommit, "Commit", [this] { FITransaction->Commit(); });
    RunEvent(OnCommit);
}

void TKyTransaction::Rollback() {
    CheckActive();
    Reported(mekRollback, "Rollback", [this] { FITransaction->Rollback(); });
    RunEvent(OnRollback);
}

// FImplicit is left untouched, so a transaction that stays active after retaining still counts as
// implicitly or explicitly started, as before.
void TKyTransaction::DoCommitRetaining() {
    CheckActive();
    Reported(mekCommitRetaining, "Commit retaining", [this] { FITransaction->CommitRetaining(); });
    RunEvent(OnCommitRetaining);
}

void TKyTransaction::DoRollbackRetaining() {
    CheckActive();
    Reported(mekRollbackRetaining, "Rollback retaining",
             [this] { FITransaction->RollbackRetaining(); });
    RunEvent(OnRollbackRetaining);
}

void TKyTransaction::DoSavepoint(const String& Name) {
    Guarded([&] { FITransaction->Savepoint(Name); });
}

void TKyTransaction::DoReleaseSavepoint(const String& Name) {
    Guarded([&] { FITransaction->ReleaseSavepoint(Name); });
}

void TKyTransaction::DoRollbackToSavepoint(const String& Name) {
    Guarded([&] { FITransaction->RollbackToSavepoint(Name); });
}

// An inactive transaction makes this a no-op. Without Force, an error from the close action
// reaches the caller and the transaction may still be open.
void TKyTransaction::CloseTransaction(bool Force) {
    if (!GetActive()) return;
    try {
        if (FCloseAction == caCommit)
            Commit();
        else
            Rollback();
    } catch (...) {
        if (!Force) throw;
    }
    // Force: whatever the action left open ends without committing anything.
    if (Force && FITransaction != nullptr && FITransaction->GetInTransaction())
        FITransaction->RollbackQuietly();
}

TCustomKyConnection* TKyTransaction::Connections(int32_t Index) const {
    if (Index < 0 || Index >= ConnectionCount()) throw EListError(Format(SListIndexError, {Index}));
    return FConnections[static_cast<size_t>(Index)];
}

// Returns the connection's index. A duplicate is answered before CheckInactive, so adding a known
// connection is allowed during a transaction: with A and B listed, adding A gives 0, while a new C
// gives 2 and requires an inactive state.
int32_t TKyTransaction::DoAddConnection(TCustomKyConnection* Connection) {
    auto It = std::find(FConnections.begin(), FConnections.end(), Connection);
    if (It != FConnections.end()) return static_cast<int32_t>(It - FConnections.begin());
    CheckInactive();
    FConnections.push_back(Connection);
    Connection->DoAddTransaction(this);
    FreeNotification(Connection);
    return ConnectionCount() - 1;
}

// An unlisted connection is ignored even while active. Otherwise the list, the default, the
// connection's back link and the free notification are undone together.
void TKyTransaction::DoRemoveConnection(TCustomKyConnection* Connection) {
    if (std::find(FConnections.begin(), FConnections.end(), Connection) == FConnections.end())
        return;
    CheckInactive();
    std::erase(FConnections, Connection);
    if (FDefaultConnection == Connection) FDefaultConnection = nullptr;
    Connection->DoRemoveTransaction(this);
    RemoveFreeNotification(Connection);
}

// The new default also joins the list. Setting nullptr clears only the default; the former one
// stays listed.
void TKyTransaction::SetDefaultConnection(TCustomKyConnection* Value) {
    if (Value == FDefaultConnection) return;
    CheckInactive();
    FDefaultConnection = Value;
    if (Value != nullptr) DoAddConnection(Value);
}

// The default wins, then the first listed connection; nullptr means there is neither, which
// SyncConnections reports as an error.
TCustomKyConnection* TKyTransaction::UsedConnection() {
    if (FDefaultConnection != nullptr) return FDefaultConnection;
    return FConnections.empty() ? nullptr : FConnections.front();
}

// Unlike DoRemoveConnection, this cannot refuse while active, so it forces the transaction closed
// first. Exceptions from closing are swallowed because one leaving a noexcept function would
// terminate the program.
void TKyTransaction::ConnectionDestroying(TCustomKyConnection* Connection) noexcept {
    if (std::find(FConnections.begin(), FConnections.end(), Connection) == FConnections.end())
        return;
    try {
        CloseTransaction(true);
    } catch (...) {
    }
    std::erase(FConnections, Connection);
    if (FDefaultConnection == Connection) FDefaultConnection = nullptr;
    Connection->DoRemoveTransaction(this);
    RemoveFreeNotification(Connection);
    // The client transaction keeps its own list of handles, so this one has to be taken out there
    // too.
    if (FITransaction != nullptr && Connection->GetIConnection() != nullptr)
        FITransaction->RemoveConnection(Connection->GetIConnection());
}

void TKyTransaction::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove)
        if (auto* C = dynamic_cast<TCustomKyConnection*>(AComponent)) ConnectionDestroying(C);
}

// The value is just stored; StartTransaction hands it to the client object. Refusing changes while
// active keeps the property equal to what the running transaction was started with.
void TKyTransaction::SetFrameworkIsolationLevel(uint8_t Value) {
    CheckInactive();
    FIsolationLevel = Value;
}

void TKyTransaction::SetReadOnly(bool Value) {
    CheckInactive();
    FReadOnly = Value;
}

// One atomic counter serves all prefixes and threads. The first call with "ZEMFA_SP_" gives
// "ZEMFA_SP_1".
String UniqueSavepointName(const char* Prefix) {
    static std::atomic<uint64_t> Counter{0};
    return Prefix + std::to_string(++Counter);
}

// Without an active transaction FTransaction stays null, which turns Undo and Release into no-ops.
TSavepointScope::TSavepointScope(TKyTransaction* Transaction) {
    if (Transaction == nullptr || !Transaction->GetActive()) return;
    FName = UniqueSavepointName("ZEMFA_SP_");
    Transaction->GetITransaction()->Savepoint(FName);
    FTransaction = Transaction->GetITransaction();
}

TSavepointScope::~TSavepointScope() {
    try {
        Release();
    } catch (...) {
        // The error being raised is the one to report; the savepoint ends with the
        // transaction.
    }
}

// The pointer is emptied before the calls, so if one throws, the destructor does not try the same
// savepoint again. Rolling back to a savepoint leaves it in place, hence the release that follows.
void TSavepointScope::Undo() {
    TZrTransaction* Transaction = std::exchange(FTransaction, nullptr);
    if (Transaction == nullptr) return;
    Transaction->RollbackToSavepoint(FName);
    Transaction->ReleaseSavepoint(FName);
}

void TSavepointScope::Release() {
    TZrTransaction* Transaction = std::exchange(FTransaction, nullptr);
    if (Transaction != nullptr) Transaction->ReleaseSavepoint(FName);
}

} // namespace zemfa
