/*
 * Maps this component's own settings onto the framework's base class and onto the TGDSTransaction
 * that does the work. FITransaction is a typed view of the object passed to SetITransaction; it
 * may be null, which SetActive and the handle methods treat as no transaction. The lines in
 * FParams go to that object when the lines change and again when the object is set. An active
 * state read during streaming is only remembered, and Loaded acts on it afterwards.
 */
#include "components/JexTransaction.h"

#include "components/JexSQLMonitor.h"
#include "rtl/Assertions.h"

namespace zemfa {

namespace {

// GetITransactionClass hands this function out as the way to make the transaction object. What it
// makes must stay a TGDSTransaction, because SetITransaction casts to that type.
std::unique_ptr<TZrTransaction> NewTransaction() {
    return std::make_unique<TGDSTransaction>();
}

} // namespace

TJexTransaction::TJexTransaction(TComponent* Owner) : TKyTransaction(Owner) {
    // Goes through the setter so that the base's close action is set together with the field.
    SetDefaultCloseAction(taRollback);
    FParams.SetOnChange([this](TObject*) {
        // Parameters can be edited before a transaction object exists; SetITransaction passes them
        // on later.
        if (FITransaction != nullptr) FITransaction->SetParams(FParams);
    });
    FParams.SetOnChanging([this](TObject*) { CheckInactive(); });
    FErrorHook = [this](TObject* Sender, EDatabaseError& E, bool& Fail) {
        DoError(Sender, E, Fail);
    };
}

TJexTransaction::~TJexTransaction() = default;

const TKySQLMonitorClass* TJexTransaction::SQLMonitorClass() {
    return &TJexSQLMonitor::Class();
}

TZrTransactionClass TJexTransaction::GetITransactionClass() const {
    return &NewTransaction;
}

void TJexTransaction::SetITransaction(TZrTransaction* Value) {
    TKyTransaction::SetITransaction(Value);
    // The cast gives null for a null Value and for any other transaction type.
    FITransaction = dynamic_cast<TGDSTransaction*>(Value);
    if (FITransaction != nullptr) FITransaction->SetParams(FParams);
}

void TJexTransaction::SetParams(const TStrings& Value) {
    FParams.Assign(Value);
}

void TJexTransaction::SetDefaultCloseAction(TJexTransactionAction Value) {
    FDefaultCloseAction = Value;
    // The base gets only caCommit or caRollback, so taCommitRetaining becomes caCommit here while
    // FDefaultCloseAction keeps the full value.
    SetCloseAction(Value == taCommit || Value == taCommitRetaining ? caCommit : caRollback);
}

void TJexTransaction::SetIsolationLevel(TJexIsolationLevel Value) {
    CheckInactive();
    // The read-only half of the level is a separate flag: iblReadOnlyTableStability becomes
    // read-only plus ilIsolated, and IsolationLevel joins the two again.
    SetReadOnly(Value == iblReadOnlyReadCommitted || Value == iblReadOnlyTableStability);
    switch (Value) {
    case iblSnapshot:
        SetFrameworkIsolationLevel(ilSnapshot);
        break;
    case iblReadCommitted:
    case iblReadOnlyReadCommitted:
        SetFrameworkIsolationLevel(ilReadCommitted);
        break;
    case iblTableStability:
    case iblReadOnlyTableStability:
        SetFrameworkIsolationLevel(ilIsolated);
        break;
    case iblCustom:
        SetFrameworkIsolationLevel(ilCustom);
        break;
    }
}

TJexIsolationLevel TJexTransaction::IsolationLevel() const {
    const uint8_t Level = FrameworkIsolationLevel();
    // Only two levels have a read-only form; a read-only snapshot or custom level matches neither
    // and ends in the assertion.
    if (ReadOnly()) {
        if (Level == ilReadCommitted) return iblReadOnlyReadCommitted;
        if (Level == ilIsolated) return iblReadOnlyTableStability;
    } else {
        switch (Level) {
        case ilReadCommitted:
            return iblReadCommitted;
        case ilIsolated:
            return iblTableStability;
        case ilSnapshot:
            return iblSnapshot;
        case ilCustom:
            return iblCustom;
        default:
            break;
        }
    }
    ZEMFA_ASSERT(false);
    return iblReadCommitted; // never reached: the assertion raises
}

void TJexTransaction::SetActive(bool Value) {
    if (InState(csReading)) {
        FStreamedActive = Value;
        return;
    }
    // Comparing with the real state makes a repeated call harmless: a request for the state
    // already held does nothing.
    const bool InTrans = FITransaction != nullptr && FITransaction->GetInTransaction();
    if (Value && !InTrans) StartTransaction();
    if (!Value && InTrans) CloseTransaction(false);
}

void TJexTransaction::Commit() {
    CheckActive();
    TKyTransaction::Commit();
}

void TJexTransaction::Rollback() {
    CheckActive();
    TKyTransaction::Rollback();
}

void TJexTransaction::StartSavepoint(const String& Name) {
    CheckActive();
    DoSavepoint(Name);
}

void TJexTransaction::ReleaseSavepoint(const String& Name) {
    CheckActive();
    DoReleaseSavepoint(Name);
}

void TJexTransaction::RollbackSavepoint(const String& Name) {
    CheckActive();
    DoRollbackToSavepoint(Name);
}

TJexConnection* TJexTransaction::Connections(int32_t Index) const {
    return static_cast<TJexConnection*>(TKyTransaction::Connections(Index));
}

TJexConnection* TJexTransaction::DefaultConnection() const {
    return static_cast<TJexConnection*>(TKyTransaction::DefaultConnection());
}

TJexConnection* TJexTransaction::FindDefaultConnection() const {
    // An explicit default wins; otherwise the first connection that names this transaction as its
    // own default is taken.
    if (DefaultConnection() != nullptr) return DefaultConnection();
    for (int32_t I = 0; I < ConnectionCount(); ++I) {
        TJexConnection* C = Connections(I);
        if (C->DefaultTransaction() == this) return C;
    }
    return nullptr;
}

TCustomKyConnection* TJexTransaction::UsedConnection() {
    TCustomKyConnection* C = FindDefaultConnection();
    // Falls back in steps: the default found above, then the first connection, then the global
    // default if UseDefConnection allows it.
    if (C == nullptr && ConnectionCount() > 0) C = Connections(0);
    if (C == nullptr && UseDefConnection()) C = zemfa::DefaultConnection();
    return C;
}

isc_tr_handle TJexTransaction::Handle() const {
    return FITransaction != nullptr ? FITransaction->GetTransactionHandle() : 0;
}

void TJexTransaction::SetHandle(isc_tr_handle Value) {
    // A zero handle needs no transaction object, so one is asked for only when there is something
    // to adopt.
    if (FITransaction == nullptr && Value != 0) CheckITransaction();
    if (FITransaction == nullptr) return;
    // The connections must be ready before the handle is adopted, hence this order.
    if (Value != 0 && !FITransaction->GetInTransaction()) SyncConnections();
    FITransaction->AdoptTransactionHandle(Value);
}

bool TJexTransaction::HandleIsShared() const {
    return FITransaction != nullptr && !FITransaction->GetNativeTransaction();
}

bool TJexTransaction::IsActiveStored() const {
    if (TransactionFlag2()) return false;
    return IsInternalTrStored() && TransactionFlag1();
}

void TJexTransaction::DoError(TObject* Sender, EDatabaseError& E, bool& /*Fail*/) {
    if (!OnError) return;
    // Errors of other classes do not reach the handler, and Fail is left as the caller set it.
    if (auto* J = dynamic_cast<EJexError*>(&E)) OnError(Sender, *J);
}

void TJexTransaction::Loaded() {
    TKyTransaction::Loaded();
    if (!FStreamedActive) return;
    // Cleared first, so a second Loaded does not activate again.
    FStreamedActive = false;
    try {
        bool Activate = ConnectionCount() == 0;
        if (!Activate) {
            Activate = true;
            for (int32_t I = 0; I < ConnectionCount(); ++I) {
                TJexConnection* C = Connections(I);
                if (C->GetStreamedConnected() && !C->Connected()) C->Loaded();
                // One connection without KeepDesignConnected clears Activate and ends the loop, so
                // the connections after it are not loaded here. Outside design time the
                // transaction then stays inactive.
                if (!C->Options().KeepDesignConnected()) {
                    Activate = false;
                    break;
                }
            }
        }
        if (Activate || InState(csDesigning)) SetActive(true);
    } catch (...) {
        // At design time the error is shown and loading goes on.
        if (!InState(csDesigning)) throw;
    }
}

} // namespace zemfa
