#include "dbaccess/KyDataSet.h"

#include "dbaccess/KyMessages.h"
#include "dbaccess/KySQLMonitor.h"
#include "framework/KyConsts.h"
#include "framework/ZrProps.h"
#include "rtl/Assertions.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <algorithm>

#include <atomic>

namespace zemfa {

TCustomKyDataSet::TCustomKyDataSet(TComponent* Owner) : TMemDataSet(Owner) {}

TCustomKyDataSet::~TCustomKyDataSet() = default;

void TCustomKyDataSet::AfterConstruction() {
    TMemDataSet::AfterConstruction();
    FOptions = CreateOptions();
    FEncryption = CreateEncryption();
    FDataTypeMap = CreateDataTypeMap();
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

std::unique_ptr<TKyEncryption> TCustomKyDataSet::CreateEncryption() {
    return std::make_unique<TKyEncryption>();
}

std::unique_ptr<TKyDataSetMapRules> TCustomKyDataSet::CreateDataTypeMap() {
    return std::make_unique<TKyDataSetMapRules>(this,
                                                [] { return std::make_unique<TKyMapRule>(); });
}

TKyMapRulesTarget* TCustomKyDataSet::GetMapRulesTarget(TZrRecordSet& /*RecordSet*/) {
    return nullptr;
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
    if (AComponent == FUpdateObject) FUpdateObject = nullptr;
    if (AComponent == FLockTransaction) FLockTransaction = nullptr;
    if (AComponent == FUpdateTransaction) {
        FUpdateTransaction = nullptr;
        return;
    }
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
    InstallFetchEvents();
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
    if (!Transaction->GetActive()) Transaction->StartImplicitly();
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

// The parameters are described on a command of the SQL component's own: the record
// set's command goes with the old text. Kept parameters are put back afterwards.
void TCustomKyDataSet::InternalCreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) {
    std::unique_ptr<TKyParams> Kept;
    if (!NeedDescribe) {
        Kept = FCommand->CreateParamsObject();
        Kept->Assign(Params());
    }
    Close();
    DropRecordSet();
    FCommand->InternalCreateProcCall(Name, true, IsQuery);
    if (Kept != nullptr) Params().Assign(*Kept);
}

// ---- Life cycle ----

void TCustomKyDataSet::Prepare() {
    CheckConnection();
    TZrRecordSet& RecordSet = BindRecordSet();
    if (RecordSet.GetPrepared()) return;
    // The command registers with the connection and learns the parameters; the record
    // set prepares the statement once.
    FCommand->BindCommand();
    if (TKyMapRulesTarget* Target = GetMapRulesTarget(RecordSet))
        FDataTypeMap->WriteTo(*Target);
    else if (FDataTypeMap->Count() > 0)
        throw ENotSupportedException(SMapRulesNotSupported);
    MonitoredCall([this] { return FCommand->StatementReport(mekPrepare, this); },
                  [&] { RecordSet.Prepare(); });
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
    MonitoredCall([this] { return FCommand->StatementReport(mekExecute, this); },
                  [this] { TMemDataSet::OpenData(); });
}

void TCustomKyDataSet::CloseData() {
    // The fields it knows go with the close.
    ResetUpdater();
    FServerRecCount = -1;
    FRecCountDelta = 0;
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

// ---- Encrypted fields ----

void TCustomKyDataSet::InitFieldDefs() {
    TMemDataSet::InitFieldDefs();
    if (FEncryption->FieldList().empty()) return;
    for (int32_t I = 0; I < FieldDefs().Count(); ++I) {
        TFieldDef& Def = *FieldDefs()[I];
        if (!FEncryption->IsFieldEncrypted(Def.Name())) continue;
        if (!CanHoldEncrypted(GetData()->Fields()[Def.FieldNo() - 1].GetDataType()))
            DatabaseError(Format(SEncryptedFieldColumn, {Def.Name()}));
        Def.SetDataType(ftVariant);
    }
}

TFieldClass TCustomKyDataSet::GetFieldClass(TFieldType FieldType) const {
    if (FieldType == ftVariant) return FieldClassOf<TKyEncryptedField>();
    return TMemDataSet::GetFieldClass(FieldType);
}

void TCustomKyDataSet::AssignFieldValue(TParam& Param, const TField& Field, bool Old) const {
    // Encrypted fields are Variant fields: the others skip the class test.
    const auto* Encrypted =
        Field.DataType() == ftVariant ? dynamic_cast<const TKyEncryptedField*>(&Field) : nullptr;
    if (Encrypted != nullptr) {
        SetEncryptedParamValue(Param, Encrypted->StoredValue(Old));
        return;
    }
    const Variant Value = Old ? Field.OldValue() : Field.Value();
    // A blob's bytes are one value: an array given as such would be the rows of a batch.
    if (!Field.IsBlob() || !Value.IsArray()) {
        Param.SetValue(Value);
        return;
    }
    TBytes Bytes;
    for (int32_t I = VarArrayLowBound(Value, 1); I <= VarArrayHighBound(Value, 1); ++I)
        Bytes.push_back(static_cast<uint8_t>(VarArrayGet(Value, {I}).AsInteger()));
    Param.SetAsBlob(Bytes);
}

void TCustomKyDataSet::AssignReturnedValue(TField& Field, const Variant& Value) const {
    if (auto* Encrypted = dynamic_cast<TKyEncryptedField*>(&Field))
        Encrypted->SetStoredValue(Value);
    else
        Field.SetValue(Value);
}

// ---- Not supported yet ----

void TCustomKyDataSet::NotSupported(const char* Feature) const {
    DatabaseError(Format(SDataSetFeatureNotSupported, {Feature}));
}

// ---- Editing ----

const String& TCustomKyDataSet::UpdateSQL(TStatementType Kind) const {
    static const String None;
    switch (Kind) {
    case TStatementType::stInsert:
        return FUpdateSQL[0];
    case TStatementType::stUpdate:
        return FUpdateSQL[1];
    case TStatementType::stDelete:
        return FUpdateSQL[2];
    case TStatementType::stLock:
        return FSQLLock;
    default:
        return None;
    }
}

void TCustomKyDataSet::SetUpdatingTable(const String& Value) {
    FUpdatingTable = Trim(Value);
    ResetUpdater();
}

void TCustomKyDataSet::SetKeyFields(const String& Value) {
    FKeyFields = Trim(Value);
    ResetUpdater();
}

void TCustomKyDataSet::SetUpdateObject(TCustomKyUpdateSQL* Value) {
    if (Value == FUpdateObject) return;
    if (Value != nullptr && !Value->DataSetClass()(*this)) DatabaseError(SUpdateObjectDataSetClass);
    if (FUpdateObject != nullptr) FUpdateObject->LinkDataSet(nullptr);
    // Taken from the dataset it served before.
    if (Value != nullptr && Value->DataSet() != nullptr) Value->DataSet()->SetUpdateObject(nullptr);
    FUpdateObject = Value;
    if (Value == nullptr) return;
    Value->LinkDataSet(this);
}

TCustomKySQL* TCustomKyDataSet::UpdateObjectStatement(TStatementType Kind) {
    return FUpdateObject != nullptr ? FUpdateObject->StatementFor(Kind, *this) : nullptr;
}

// ---- Dataset service ----

TKyDataSetServiceClass TCustomKyDataSet::GetDataSetServiceClass() const {
    return [](TCustomKyDataSet& DataSet) { return std::make_unique<TKyDataSetService>(DataSet); };
}

void TCustomKyDataSet::SetDataSetService(std::unique_ptr<TKyDataSetService> Value) {
    FDataSetService = std::move(Value);
}

TKyDataSetService& TCustomKyDataSet::DataSetService() {
    if (FDataSetService == nullptr) SetDataSetService(GetDataSetServiceClass()(*this));
    if (FDataSetService == nullptr) DatabaseError("The dataset made no dataset service");
    return *FDataSetService;
}

void TCustomKyDataSet::ResetUpdater() noexcept {
    if (FDataSetService != nullptr) FDataSetService->ResetUpdater();
}

void TCustomKyDataSet::BindFields(bool Binding) {
    TMemDataSet::BindFields(Binding);
    if (!Binding) return;
    for (TField* Field : DataSetService().DetectHiddenFields())
        Field->SetVisible(false);
    if (FOptions->NumberRange())
        for (int32_t I = 0; I < FieldDefs().Count(); ++I)
            FDataSetService->SetNumberRange(*FieldDefs()[I]);
    if (FOptions->DefaultValues()) FDataSetService->FillFieldsDefaultValues();
}

int32_t TCustomKyDataSet::RecordCount() const {
    const int32_t Count = TMemDataSet::RecordCount();
    if (Count < 0 || !FOptions->QueryRecCount() || GetData()->GetFetchedAll()) return Count;
    if (FServerRecCount < 0)
        FServerRecCount = const_cast<TCustomKyDataSet*>(this)->DataSetService().GetRecCount();
    // A query no count is made for answers 0: the rows in memory are there anyway.
    return std::max(FServerRecCount + FRecCountDelta, Count);
}

// ---- Editing ----

void TCustomKyDataSet::DoOnNewRecord() {
    ApplyDefaultValues();
    if (!FLocalUpdate) Updater().PrepareAppend();
    TMemDataSet::DoOnNewRecord();
}

// A default the updater cannot evaluate (an expression of the server's) is left to
// the server: the field stays null and the INSERT leaves it out.
void TCustomKyDataSet::ApplyDefaultValues() {
    for (int32_t I = 0; I < Fields().Count(); ++I) {
        TField* Field = Fields()[I];
        if (Field->DefaultExpression().empty()) continue;
        Variant Value;
        if (!Updater().GetDefaultExpressionValue(Field->DefaultExpression(), Value) ||
            VarIsNull(Value))
            continue;
        try {
            Field->SetValue(Value);
        } catch (const Exception&) {
            // A literal the field does not read (a date in the server's form) is the
            // server's to apply as well.
        }
    }
}

void TCustomKyDataSet::PerformAppend() {
    if (FLocalUpdate) return;
    Updater().PerformAppend();
    if (FServerRecCount >= 0) ++FRecCountDelta;
}

void TCustomKyDataSet::PerformUpdate() {
    if (FLocalUpdate) return;
    Updater().PerformSQL(TStatementType::stUpdate);
}

void TCustomKyDataSet::InternalEdit() {
    if (FLockMode == lmLockImmediate && !CachedUpdates() && !FLocalUpdate) Updater().PerformLock();
    TMemDataSet::InternalEdit();
}

void TCustomKyDataSet::InternalCancel() {
    TMemDataSet::InternalCancel();
    ReleaseLock();
}

// A lock the edit's transaction holds for nothing else ends the way a post would end
// it: a transaction the lock started is rolled back, one a component started is
// committed (retaining) as AutoCommit says.
void TCustomKyDataSet::ReleaseLock() noexcept {
    TKyTransaction* Transaction = FLockTransaction;
    const bool Started = FLockStarted;
    FLockTransaction = nullptr;
    FLockStarted = false;
    if (Transaction == nullptr || !Transaction->GetActive()) return;
    try {
        if (Started)
            Transaction->Rollback();
        else if (Transaction->StartedImplicitly() && FAutoCommit && FConnection != nullptr &&
                 FConnection->AutoCommit())
            Transaction->CommitRetaining();
    } catch (...) {
        // The lock goes with the transaction's end anyway.
    }
}

void TCustomKyDataSet::SetUpdateTransaction(TKyTransaction* Value) {
    if (Value == FUpdateTransaction) return;
    // An open edit is stored (or dropped) where it began.
    if (Active()) CheckBrowseMode();
    if (FUpdateTransaction != nullptr) RemoveFreeNotification(FUpdateTransaction);
    FUpdateTransaction = Value;
    if (Value != nullptr) Value->FreeNotification(this);
}

TKyTransaction* TCustomKyDataSet::UsedUpdateTransaction() const {
    return FUpdateTransaction != nullptr ? FUpdateTransaction : UsedTransaction();
}

void TCustomKyDataSet::SetBeforeFetch(TKyFetchEvent Value) {
    FBeforeFetch = std::move(Value);
    InstallFetchEvents();
}

void TCustomKyDataSet::SetAfterFetch(TDataSetNotifyEvent Value) {
    FAfterFetch = std::move(Value);
    InstallFetchEvents();
}

void TCustomKyDataSet::InstallFetchEvents() {
    if (FIRecordSet == nullptr) return;
    TZrRecordSet::TBeforeFetch Before;
    TZrRecordSet::TAfterFetch After;
    if (FBeforeFetch)
        Before = [this] {
            bool Cancel = false;
            FBeforeFetch(this, Cancel);
            return Cancel;
        };
    if (FAfterFetch) After = [this] { FAfterFetch(this); };
    FIRecordSet->SetFetchEvents(std::move(Before), std::move(After));
}

void TCustomKyDataSet::PerformDelete() {
    if (FLocalUpdate) return;
    Updater().PerformSQL(TStatementType::stDelete);
    if (FServerRecCount >= 0) --FRecCountDelta;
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
    TKyTransaction* Transaction = UsedUpdateTransaction();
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
    if (!FApplyStarted) Transaction->GetITransaction()->ReleaseSavepoint(FApplySavepoint);
    // A transaction the application started waits for the application.
    if (!(FApplyStarted || Transaction->StartedImplicitly())) return false;
    if (!(FAutoCommit && UsedConnection()->AutoCommit())) return false;
    // Committed by the apply itself: nothing is left to send again or to restore.
    if (FApplyStarted)
        Transaction->Commit();
    else
        Transaction->CommitRetaining();
    return true;
}

} // namespace zemfa
