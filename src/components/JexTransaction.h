// The transaction component: isolation levels of InterBase/Firebird, parameter lines,
// the close action, savepoints, retaining forms and activation after loading.
#pragma once

#include "clientapi/GDSTransaction.h"
#include "components/JexConnection.h"

namespace zemfa {

enum TJexTransactionAction : uint8_t {
    taCommit = 0,
    taRollback = 1,
    taCommitRetaining = 2,
    taRollbackRetaining = 3
};

enum TJexIsolationLevel : uint8_t {
    iblSnapshot = 0,
    iblReadCommitted = 1,
    iblReadOnlyReadCommitted = 2,
    iblTableStability = 3,
    iblReadOnlyTableStability = 4,
    iblCustom = 5
};

using TJexTransactionErrorEvent = std::function<void(TObject* Sender, EJexError& E)>;

class TJexTransaction : public TKyTransaction {
public:
    explicit TJexTransaction(TComponent* Owner);

    TZrTransactionClass GetITransactionClass() const override;
    const TKySQLMonitorClass* SQLMonitorClass() override;

    TJexTransactionAction DefaultCloseAction() const { return FDefaultCloseAction; }
    void SetDefaultCloseAction(TJexTransactionAction Value);
    TJexIsolationLevel IsolationLevel() const;
    void SetIsolationLevel(TJexIsolationLevel Value);
    TStringList& Params() { return FParams; }
    void SetParams(const TStrings& Value);

    bool Active() const { return GetActive(); }
    void SetActive(bool Value);
    void Commit() override;
    void Rollback() override;
    void StartSavepoint(const String& Name);
    void ReleaseSavepoint(const String& Name);
    void RollbackSavepoint(const String& Name);

    int32_t AddConnection(TCustomKyConnection* Connection) { return DoAddConnection(Connection); }
    void RemoveConnection(TCustomKyConnection* Connection) { DoRemoveConnection(Connection); }
    TJexConnection* Connections(int32_t Index) const;
    int32_t ConnectionsCount() const { return ConnectionCount(); }
    TJexConnection* DefaultConnection() const;
    void SetDefaultConnection(TJexConnection* Value) {
        TKyTransaction::SetDefaultConnection(Value);
    }
    TJexConnection* FindDefaultConnection() const;
    TCustomKyConnection* UsedConnection() override;
    TGDSTransaction* GetITransaction() const { return FITransaction; }
    isc_tr_handle Handle() const;
    // Works on a transaction started elsewhere on this transaction's connections (which
    // are connected first); Commit and Rollback then leave ending it to its owner, and
    // 0 lets go of it. Raises while a transaction this component started is active.
    void SetHandle(isc_tr_handle Value);
    bool HandleIsShared() const;
    bool IsActiveStored() const;

    TJexTransactionErrorEvent OnError;
    void Loaded() override;

protected:
    void SetITransaction(TZrTransaction* Value) override;

private:
    void DoError(TObject* Sender, EDatabaseError& E, bool& Fail);

    TJexTransactionAction FDefaultCloseAction = taRollback;
    bool FStreamedActive = false;
    TStringList FParams;
    TGDSTransaction* FITransaction = nullptr;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexTransaction() override;
};

} // namespace zemfa
