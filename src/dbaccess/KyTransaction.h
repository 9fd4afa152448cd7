// The framework's transaction component: one server transaction over one or more
// connections, its isolation level, read-only mode, close action, events and error hook.
#pragma once

#include "dbaccess/KyConnection.h"

namespace zemfa {

// What an implicit close (disconnect, destruction, Active := False) does.
enum TKyCloseAction : uint8_t { caCommit = 0, caRollback = 1 };

class TKyTransaction : public TComponent {
public:
    explicit TKyTransaction(TComponent* Owner) : TComponent(Owner) {}
    ~TKyTransaction() override;
    void BeforeDestruction() override;

    virtual TZrTransactionClass GetITransactionClass() const = 0;
    // Creates the client-API transaction on first need.
    void CheckITransaction();
    TZrTransaction* GetITransaction() const { return FITransaction; }

    // ---- Life cycle ----
    bool GetActive() const;
    void StartTransaction();
    // Started by a component for its own statement rather than by the application: a
    // dataset's post with AutoCommit commits such a transaction (retaining it while the
    // datasets that read in it stay open).
    void StartImplicitly();
    bool StartedImplicitly() const { return FImplicit && GetActive(); }
    virtual void Commit();
    virtual void Rollback();
    void CommitRetaining() { DoCommitRetaining(); }
    void RollbackRetaining() { DoRollbackRetaining(); }
    void DoCommitRetaining();
    void DoRollbackRetaining();
    // Ends an active transaction with the close action; Force rolls back what the
    // action could not end (and drops that error).
    virtual void CloseTransaction(bool Force);
    void CheckActive() const;
    void CheckInactive() const;

    // ---- Connections ----
    int32_t ConnectionCount() const { return static_cast<int32_t>(FConnections.size()); }
    TCustomKyConnection* Connections(int32_t Index) const;
    int32_t DoAddConnection(TCustomKyConnection* Connection);
    void DoRemoveConnection(TCustomKyConnection* Connection);
    TCustomKyConnection* DefaultConnection() const { return FDefaultConnection; }
    void SetDefaultConnection(TCustomKyConnection* Value);
    // The connection the transaction works with when it names none itself.
    virtual TCustomKyConnection* UsedConnection();
    // The class whose monitor reports this transaction: by default the used connection's.
    virtual const TKySQLMonitorClass* SQLMonitorClass();
    // A connection goes: the transaction ends on it and forgets it.
    void ConnectionDestroying(TCustomKyConnection* Connection) noexcept;

    // ---- Settings ----
    // The framework's numbering: 0 read committed, 3 isolated, 4 snapshot, 5 custom.
    uint8_t FrameworkIsolationLevel() const { return FIsolationLevel; }
    void SetFrameworkIsolationLevel(uint8_t Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    TKyCloseAction CloseAction() const { return FCloseAction; }
    void SetCloseAction(TKyCloseAction Value) { FCloseAction = Value; }
    // The framework's flags consulted when the component is streamed.
    bool IsInternalTrStored() const { return FDefaultConnection == nullptr; }
    bool TransactionFlag1() const { return FFlag1; }
    bool TransactionFlag2() const { return FFlag2; }

    // ---- Events ----
    TNotifyEvent OnStart, OnCommit, OnRollback, OnCommitRetaining, OnRollbackRetaining;

protected:
    virtual void SetITransaction(TZrTransaction* Value);
    virtual void DoSavepoint(const String& Name);
    virtual void DoReleaseSavepoint(const String& Name);
    virtual void DoRollbackToSavepoint(const String& Name);
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Called with a client-API error; Fail cleared ends the operation silently.
    TKyErrorEvent FErrorHook;
    void SetFlags(bool Flag1, bool Flag2) {
        FFlag1 = Flag1;
        FFlag2 = Flag2;
    }

    // The client-API transaction holds exactly the connections of the list (or the used
    // connection when the list is empty), each connected. Only while inactive.
    void SyncConnections();

private:
    // Runs a client-API call; its error goes through the error hook.
    template <class F> void Guarded(F&& Call);
    // Guarded, reported to the monitor as Kind with Text.
    template <class F> void Reported(uint8_t Kind, const char* Text, F&& Call);
    void RunEvent(const TNotifyEvent& Event) {
        if (Event) Event(this);
    }

    std::unique_ptr<TZrTransaction> FITransactionHolder;
    TZrTransaction* FITransaction = nullptr;
    std::vector<TCustomKyConnection*> FConnections;
    TCustomKyConnection* FDefaultConnection = nullptr;
    uint8_t FIsolationLevel = ilReadCommitted;
    bool FReadOnly = false;
    TKyCloseAction FCloseAction = caRollback;
    bool FFlag1 = false;
    bool FFlag2 = false;
    bool FImplicit = false;
};

// A savepoint name no other one in the process has: a change inside another one's
// handler must not replace its savepoint.
String UniqueSavepointName(const char* Prefix);

// A savepoint in an active transaction while the scope lives: Undo goes back to it,
// Release lets go of it, and so does the end of the scope when neither ran (a statement
// that failed undid its own changes). Without an active transaction it does nothing.
class TSavepointScope {
public:
    explicit TSavepointScope(TKyTransaction* Transaction);
    ~TSavepointScope();
    TSavepointScope(const TSavepointScope&) = delete;
    TSavepointScope& operator=(const TSavepointScope&) = delete;

    void Undo();
    void Release();

private:
    TZrTransaction* FTransaction = nullptr;
    String FName;
};

} // namespace zemfa
