/*
 * Runs one metadata request when the dataset opens and keeps its rows until it closes.
 * InternalOpen connects, uses or starts a transaction, hands the fetched rows to the in-memory
 * dataset and ends only a transaction it started itself. InternalClose lets the rows go and also
 * cleans up after a failed open. The kind and connection setters and Notification close the
 * dataset before they change what it was opened with.
 */
#include "dbaccess/KyMetaData.h"

#include "framework/KyConsts.h"
#include "rtl/SysUtils.h"

namespace zemfa {

TComponentPtr<TKyMetaData> TCustomKyConnection::CreateMetaData() {
    auto MetaData = MakeComponent<TKyMetaData>();
    MetaData->SetConnection(this);
    MetaData->SetTransaction(DefaultTransaction());
    return MetaData;
}

TKyMetaData::TKyMetaData(TComponent* Owner) : TMemDataSet(Owner) {}

TKyMetaData::~TKyMetaData() = default;

void TKyMetaData::AfterConstruction() {
    TMemDataSet::AfterConstruction();
    // Restrictions() hands out the list itself, so edits pass no setter here; this hook is what
    // closes the dataset for them.
    FRestrictions.SetOnChanging([this](TObject*) { Close(); });
}

void TKyMetaData::BeforeDestruction() {
    try {
        Close();
    } catch (...) {
        // Going away: the rows go with it.
    }
    TMemDataSet::BeforeDestruction();
}

void TKyMetaData::SetMetaDataKind(const String& Value) {
    if (Value == FMetaDataKind) return;
    Close();
    FMetaDataKind = Value;
}

void TKyMetaData::SetConnection(TCustomKyConnection* Value) {
    if (Value == FConnection) return;
    Close();
    FConnection = Value;
    if (Value != nullptr) FreeNotification(Value);
}

void TKyMetaData::SetTransaction(TKyTransaction* Value) {
    // An open dataset stays open: its rows are already read, and the new transaction counts from
    // the next open.
    FTransaction = Value;
    if (Value != nullptr) FreeNotification(Value);
}

TKyTransaction* TKyMetaData::UsedTransaction() const {
    if (TKyTransaction* Transaction = GetTransaction()) return Transaction;
    return FConnection != nullptr ? FConnection->DefaultTransaction() : nullptr;
}

void TKyMetaData::InternalOpen() {
    if (FConnection == nullptr) DatabaseError(SConnectionNotDefined);
    if (FConnection->GetIMetaDataClass() == nullptr) DatabaseError(SNoMetaDataClass);
    FConnection->Connect();
    TKyTransaction* Transaction = UsedTransaction();
    if (Transaction == nullptr) DatabaseError(STransactionNotAssigned);
    // Noted before the start, because a transaction that was already active belongs to the
    // application and must be left running.
    const bool Started = !Transaction->GetActive();
    if (Started) Transaction->StartImplicitly();
    try {
        std::unique_ptr<TZrMetaData> MetaData = FConnection->GetIMetaDataClass()();
        MetaData->SetConnection(FConnection->GetIConnection());
        MetaData->SetTransaction(Transaction->GetITransaction());
        SetData(MetaData->GetMetaData(FMetaDataKind, FRestrictions));
        // The object must outlive this block, as the dataset now uses its rows; left in the local,
        // it would be freed at the closing brace.
        FMetaData = std::move(MetaData);
        TMemDataSet::InternalOpen();
    } catch (...) {
        InternalClose();
        EndStarted(Started, *Transaction, false);
        throw;
    }
    EndStarted(Started, *Transaction, true);
}

// The rows are all read at the open: a transaction started for them ends with it, so
// that the application's later statements do not run inside it.
void TKyMetaData::EndStarted(bool Started, TKyTransaction& Transaction, bool Success) {
    if (!Started || !Transaction.GetActive()) return;
    if (Success) {
        Transaction.Commit();
        return;
    }
    try {
        Transaction.Rollback();
    } catch (...) {
        // The open's own error is the one to report.
    }
}

void TKyMetaData::InternalClose() {
    TMemDataSet::InternalClose();
    // The cast picks the SetData overload. The rows are detached before FMetaData, which holds
    // them, is freed.
    SetData(static_cast<TMemData*>(nullptr));
    FMetaData.reset();
}

void TKyMetaData::Notification(TComponent* AComponent, TOperation Operation) {
    TMemDataSet::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent != FConnection && AComponent != FTransaction) return;
    try {
        Close();
    } catch (...) {
        // The link is gone: the rows went with it.
    }
    // Cleared after Close, and even when Close fails, so that no pointer to a removed component
    // stays behind.
    if (AComponent == FConnection) FConnection = nullptr;
    if (AComponent == FTransaction) FTransaction = nullptr;
}

} // namespace zemfa
