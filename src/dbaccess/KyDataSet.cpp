#include "dbaccess/KyDataSet.h"

#include "dbaccess/KyMessages.h"
#include "framework/KyConsts.h"
#include "framework/ZrProps.h"
#include "rtl/Assertions.h"
#include "rtl/SysUtils.h"

#include <atomic>

namespace zemfa {

TCustomKyDataSet::TCustomKyDataSet(TComponent* Owner) : TMemDataSet(Owner) {}

TCustomKyDataSet::~TCustomKyDataSet() = default;

void TCustomKyDataSet::AfterConstruction() {
    TMemDataSet::AfterConstruction();
    FOptions = CreateOptions();
    FCommand = CreateCommand();
    // Output parameters are read after the execution, as far as the statement allows.
    FCommand->FReadParamsOnExecute = false;
    // Whatever changes the statement's text drops the cursor first.
    FCommand->SQL().SetOnChanging([this](TObject*) {
        Close();
        DropRecordSet();
    });
}

void TCustomKyDataSet::BeforeDestruction() {
    try {
        Close();
    } catch (...) {
        // Going away: the transaction's close action ends the cursor.
    }
    DropRecordSet();
    FCommand.reset();
    TMemDataSet::BeforeDestruction();
}

std::unique_ptr<TKyDataSetOptions> TCustomKyDataSet::CreateOptions() {
    return std::make_unique<TKyDataSetOptions>(this);
}

TComponentPtr<TCustomKySQL> TCustomKyDataSet::CreateCommand() {
    return MakeComponent<TCustomKySQL>();
}

// ---- Connection and transaction ----

void TCustomKyDataSet::SetConnection(TCustomKyConnection* Value) {
    if (Value == FConnection) return;
    Close();
    DropRecordSet();
    if (FConnection != nullptr) RemoveFreeNotification(FConnection);
    FConnection = Value;
    if (Value != nullptr) Value->FreeNotification(this);
    FCommand->SetConnection(Value);
}

void TCustomKyDataSet::SetTransaction(TKyTransaction* Value) {
    if (Value == FTransaction) return;
    Close();
    DropRecordSet();
    if (FTransaction != nullptr) RemoveFreeNotification(FTransaction);
    FTransaction = Value;
    if (Value != nullptr) Value->FreeNotification(this);
    FCommand->SetTransaction(Value);
}

TKyTransaction* TCustomKyDataSet::UsedTransaction() const {
    if (FTransaction != nullptr) return FTransaction;
    return FConnection != nullptr ? FConnection->DefaultTransaction() : nullptr;
}

void TCustomKyDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TMemDataSet::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent != FConnection && AComponent != FTransaction) return;
    try {
        Close();
    } catch (...) {
        // The link is gone: the cursor went with it.
    }
    DropRecordSet();
    if (AComponent == FConnection) FConnection = nullptr;
    if (AComponent == FTransaction) FTransaction = nullptr;
}

// ---- Record set ----

std::unique_ptr<TZrRecordSet> TCustomKyDataSet::CreateIRecordSet() {
    TCustomKyConnection* Connection = UsedConnection();
    if (Connection == nullptr) DatabaseError(SConnectionNotDefined);
    if (Connection->GetIRecordSetClass() == nullptr) DatabaseError(SNoRecordSetClass);
    return Connection->GetIRecordSetClass()();
}

void TCustomKyDataSet::SetIRecordSet(std::unique_ptr<TZrRecordSet> Value) {
    CheckInactive();
    DropRecordSet();
    FIRecordSet = std::move(Value);
    if (FIRecordSet == nullptr) return;
    FIRecordSet->SetComponent(this);
    SetData(static_cast<TMemData*>(FIRecordSet.get()));
    FCommand->SetICommand(FIRecordSet->GetCommand());
}

void TCustomKyDataSet::DropRecordSet() noexcept {
    // An open dataset reads the record set's records: it stays until the dataset closes.
    if (FIRecordSet == nullptr || Active()) return;
    if (FCommand != nullptr) FCommand->SetICommand(nullptr);
    try {
        FIRecordSet->Close();
        FIRecordSet->UnPrepare();
    } catch (...) {
        // The statement goes with the attachment anyway.
    }
    SetData(static_cast<TMemData*>(nullptr));
    FIRecordSet.reset();
    FRecordSetSQL.clear();
}

void TCustomKyDataSet::PushRecordSetOptions(TZrRecordSet& RecordSet) {
    RecordSet.SetFetchRows(FFetchRows);
    RecordSet.SetFetchAll(FFetchAll && !FUniDirectional);
    RecordSet.SetUniDirectional(FUniDirectional);
    // The options shape how the columns are described: a prepared record set keeps the
    // ones it was described with.
    if (!RecordSet.GetPrepared()) FOptions->WriteTo(RecordSet);
}

void TCustomKyDataSet::CheckConnection() {
    TCustomKyConnection* Connection = UsedConnection();
    if (Connection == nullptr) DatabaseError(SConnectionNotDefined);
    Connection->Connect();
    TKyTransaction* Transaction = UsedTransaction();
    if (Transaction == nullptr) DatabaseError(STransactionNotAssigned);
    if (!Transaction->GetActive()) Transaction->StartTransaction();
}

TZrRecordSet& TCustomKyDataSet::BindRecordSet() {
    if (FIRecordSet == nullptr) SetIRecordSet(CreateIRecordSet());
    TZrRecordSet& RecordSet = *FIRecordSet;
    FCommand->SetTransaction(UsedTransaction());
    RecordSet.SetConnection(UsedConnection()->GetIConnection());
    RecordSet.SetTransaction(UsedTransaction()->GetITransaction());
    const String Text = FCommand->FinalSQL();
    if (Text != FRecordSetSQL || !RecordSet.GetPrepared()) {
        RecordSet.SetSQL(Text);
        FRecordSetSQL = Text;
    }
    PushRecordSetOptions(RecordSet);
    return RecordSet;
}

// ---- Life cycle ----

void TCustomKyDataSet::Prepare() {
    CheckConnection();
    TZrRecordSet& RecordSet = BindRecordSet();
    if (RecordSet.GetPrepared()) return;
    // The command registers with the connection and learns the parameters; the record
    // set prepares the statement once.
    FCommand->BindCommand();
    RecordSet.Prepare();
}

void TCustomKyDataSet::UnPrepare() {
    Close();
    if (FIRecordSet != nullptr && FIRecordSet->GetPrepared()) FIRecordSet->UnPrepare();
}

bool TCustomKyDataSet::Prepared() const {
    return FIRecordSet != nullptr && FIRecordSet->GetPrepared();
}

void TCustomKyDataSet::Execute(int32_t Iters, int32_t Offset) {
    Prepare();
    if (FIRecordSet->RowsReturn()) {
        Open();
        return;
    }
    if (BeforeExecute) BeforeExecute(this);
    try {
        InternalExecute(Iters, Offset);
    } catch (...) {
        try {
            DoAfterExecute(false);
        } catch (...) {
            // The execution's own error is the one to report.
        }
        throw;
    }
    DoAfterExecute(true);
}

void TCustomKyDataSet::InternalExecute(int32_t Iters, int32_t Offset) {
    FRowsAffected = 0;
    FProcessedBatchIters = 0;
    FCommand->Execute(Iters, Offset);
    FRowsAffected = FCommand->RowsAffected();
}

void TCustomKyDataSet::DoAfterExecute(bool Result) {
    TZrCommand* Command = FIRecordSet != nullptr ? FIRecordSet->GetCommand() : nullptr;
    Variant CanRead;
    if (Result && Command != nullptr &&
        (!Command->GetProp(pidCanReadParams, CanRead) || CanRead.AsBoolean()))
        FCommand->ReadParams();
    if (AfterExecute) AfterExecute(this, Result);
}

void TCustomKyDataSet::InternalOpen() {
    Prepare();
    TMemDataSet::InternalOpen();
}

void TCustomKyDataSet::OpenData() {
    FCommand->WriteParams(1, 0);
    TMemDataSet::OpenData();
}

void TCustomKyDataSet::CloseData() {
    // The fields it knows go with the close.
    FUpdater.reset();
    TMemDataSet::CloseData();
}

// ---- Fetching ----

void TCustomKyDataSet::SetFetchRows(int32_t Value) {
    if (Value < 1) DatabaseError("FetchRows must be at least 1");
    FFetchRows = Value;
}

void TCustomKyDataSet::SetFetchAll(bool Value) {
    FFetchAll = Value;
}

void TCustomKyDataSet::SetUniDirectional(bool Value) {
    if (Value == FUniDirectional) return;
    CheckInactive();
    FUniDirectional = Value;
}

TGetResult TCustomKyDataSet::GetRecord(TGetMode GetMode) {
    if (GetMode == gmPrior && FUniDirectional) DatabaseError(SUniDirectionalPrior);
    return TMemDataSet::GetRecord(GetMode);
}

// ---- Not supported yet ----

void TCustomKyDataSet::NotSupported(const char* Feature) const {
    DatabaseError(Format(SDataSetFeatureNotSupported, {Feature}));
}

// ---- Editing ----

std::unique_ptr<TKySQLGenerator> TCustomKyDataSet::CreateSQLGenerator() {
    return std::make_unique<TKySQLGenerator>();
}

const String& TCustomKyDataSet::UpdateSQL(TStatementType Kind) const {
    static const String None;
    switch (Kind) {
    case TStatementType::stInsert:
        return FUpdateSQL[0];
    case TStatementType::stUpdate:
        return FUpdateSQL[1];
    case TStatementType::stDelete:
        return FUpdateSQL[2];
    default:
        return None;
    }
}

void TCustomKyDataSet::SetUpdatingTable(const String& Value) {
    FUpdatingTable = Trim(Value);
    FUpdater.reset();
}

void TCustomKyDataSet::SetKeyFields(const String& Value) {
    FKeyFields = Trim(Value);
    FUpdater.reset();
}

TKyDataSetUpdater& TCustomKyDataSet::Updater() {
    if (FUpdater == nullptr) FUpdater = std::make_unique<TKyDataSetUpdater>(*this);
    return *FUpdater;
}

void TCustomKyDataSet::InternalInsert(bool Append) {
    Updater().PrepareInsert();
    TMemDataSet::InternalInsert(Append);
}

void TCustomKyDataSet::PerformAppend() {
    Updater().PerformSQL(TStatementType::stInsert);
}

void TCustomKyDataSet::PerformUpdate() {
    Updater().PerformSQL(TStatementType::stUpdate);
}

void TCustomKyDataSet::PerformDelete() {
    Updater().PerformSQL(TStatementType::stDelete);
}

// ---- Cached updates ----

namespace {
// One name per apply: an apply inside another one's handler must not replace its
// savepoint.
String NewApplySavepoint() {
    static std::atomic<uint64_t> Counter{0};
    return "ZEMFA_APPLY_" + std::to_string(++Counter);
}
} // namespace

void TCustomKyDataSet::StartApplyUpdates() {
    TCustomKyConnection* Connection = UsedConnection();
    if (Connection == nullptr) DatabaseError(SConnectionNotDefined);
    Connection->Connect();
    TKyTransaction* Transaction = UsedTransaction();
    if (Transaction == nullptr) DatabaseError(STransactionNotAssigned);
    FApplyStarted = !Transaction->GetActive();
    if (FApplyStarted) Transaction->StartTransaction();
    FApplySavepoint = FApplyStarted ? String() : NewApplySavepoint();
    if (!FApplyStarted) Transaction->GetITransaction()->Savepoint(FApplySavepoint);
    FApplyTransaction = Transaction;
}

bool TCustomKyDataSet::EndApplyUpdates(bool Success) {
    TKyTransaction* Transaction = FApplyTransaction;
    FApplyTransaction = nullptr;
    if (Transaction == nullptr || !Transaction->GetActive()) return false;
    if (!Success) {
        if (FApplyStarted)
            Transaction->Rollback();
        else
            Transaction->GetITransaction()->RollbackToSavepoint(FApplySavepoint);
        return false;
    }
    if (!FApplyStarted) {
        Transaction->GetITransaction()->ReleaseSavepoint(FApplySavepoint);
        return false;
    }
    if (!(FAutoCommit && UsedConnection()->AutoCommit())) return false;
    // Committed by the apply itself: nothing is left to send again or to restore.
    Transaction->Commit();
    return true;
}

} // namespace zemfa
