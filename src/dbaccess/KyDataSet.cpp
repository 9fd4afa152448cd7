#include "dbaccess/KyDataSet.h"

#include "dbaccess/KyMessages.h"
#include "dbaccess/KySQLMonitor.h"
#include "framework/KyConsts.h"
#include "framework/ZrProps.h"
#include "rtl/Assertions.h"
#include "rtl/ScaledNumber.h"
#include "rtl/ScopeGuard.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <algorithm>

namespace zemfa {

// Hears the master's events for the detail.
class TCustomKyDataSet::TMasterLink : public TDataLink {
public:
    explicit TMasterLink(TCustomKyDataSet& Detail) : FDetail(Detail) {}

protected:
    void DataEvent(TDataEvent Event) override { FDetail.MasterChanged(Event); }
    void BeforeScroll() override { FDetail.MasterScrolling(); }
    void BeforePost() override { FDetail.MasterPosting(); }

private:
    TCustomKyDataSet& FDetail;
};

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
    CancelDelayedDetail();
    FMasterLink.reset();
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
    WatchConnection(nullptr);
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
    TCustomKyConnection* Connection = UsedConnection();
    return Connection != nullptr ? Connection->DefaultTransaction() : nullptr;
}

void TCustomKyDataSet::WatchConnection(TCustomKyConnection* Connection) {
    if (Connection == FConnection) Connection = nullptr;
    if (Connection == FWatchedConnection) return;
    if (FWatchedConnection != nullptr) RemoveFreeNotification(FWatchedConnection);
    FWatchedConnection = Connection;
    if (Connection != nullptr) Connection->FreeNotification(this);
}

void TCustomKyDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TMemDataSet::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FUpdateObject) FUpdateObject = nullptr;
    if (AComponent == FLockTransaction) FLockTransaction = nullptr;
    if (AComponent == FAppliedIn) FAppliedIn = nullptr;
    if (AComponent == FUpdateTransaction) {
        FUpdateTransaction = nullptr;
        return;
    }
    if (AComponent != FConnection && AComponent != FTransaction && AComponent != FWatchedConnection)
        return;
    try {
        Close();
    } catch (...) {
        // The link is gone: the cursor went with it.
    }
    DropRecordSet();
    if (AComponent == FWatchedConnection) FWatchedConnection = nullptr;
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
    // SmartFetch's statement meets no row: its cursor ends at the open, not at the first
    // fetch past the key rows, which the application's commit may have closed by then.
    RecordSet.SetFetchAll((FFetchAll || FCommand->MeetNoRow()) && !FUniDirectional);
    RecordSet.SetUniDirectional(FUniDirectional);
    // A statement the application keeps prepared outlives AutoClose's end of the cursor.
    RecordSet.SetKeepPrepared(FPreparedByUser || FOptions->AutoPrepare());
    // The options shape how the columns are described: a prepared record set keeps the
    // ones it was described with.
    if (!RecordSet.GetPrepared()) FOptions->WriteTo(RecordSet);
}

void TCustomKyDataSet::CheckConnection() {
    TCustomKyConnection* Connection = UsedConnection();
    if (Connection == nullptr) DatabaseError(SConnectionNotDefined);
    WatchConnection(Connection);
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
    const String Text = RecordSetText();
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
    PrepareStatement();
    FPreparedByUser = true;
}

void TCustomKyDataSet::PrepareStatement() {
    CheckBeforeStatement();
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
    MonitoredCall(
        FCommand->DebugOn(), [this] { return FCommand->StatementReport(mekPrepare, this); },
        [&] { RecordSet.Prepare(); });
    FCommand->TypesFromDescs();
}

void TCustomKyDataSet::UnPrepare() {
    Close();
    FPreparedByUser = false;
    if (FIRecordSet != nullptr && FIRecordSet->GetPrepared()) FIRecordSet->UnPrepare();
}

bool TCustomKyDataSet::Prepared() const {
    return FIRecordSet != nullptr && FIRecordSet->GetPrepared();
}

void TCustomKyDataSet::Execute(int32_t Iters, int32_t Offset) {
    // The prepare starts the transaction when none runs: one a statement without rows
    // then ends as its own, one a selecting statement keeps as an open does.
    const TKyTransaction* Transaction = UsedTransaction();
    const bool WasActive = Transaction != nullptr && Transaction->GetActive();
    PrepareStatement();
    if (FIRecordSet->RowsReturn()) {
        Open();
        return;
    }
    if (BeforeExecute) BeforeExecute(this);
    try {
        InternalExecute(Iters, Offset, !WasActive);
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

void TCustomKyDataSet::InternalExecute(int32_t Iters, int32_t Offset, bool Started) {
    FUpdateKind = TStatementType::stQuery;
    FRowsAffected = 0;
    FProcessedBatchIters = 0;
    // It commits as a command with the dataset's AutoCommit does.
    FCommand->SetAutoCommit(FAutoCommit);
    FCommand->ExecuteStatement(Iters, Offset, Started);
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
    CheckMasterFields();
    PrepareStatement();
    if (KeepLinkOnServer()) PrepareStatement();
    TMemDataSet::InternalOpen();
}

void TCustomKyDataSet::OpenData() {
    // Reading again after the application ended the transaction (commit, then refresh
    // to see another user's change) starts it as an open does. The cursor the commit
    // closed is closed by then without a call.
    CheckConnection();
    FUpdateKind = TStatementType::stQuery;
    FLocalKept.clear();
    FLocalReadAgain = false;
    AssignMasterParams();
    FCommand->WriteParams(1, 0);
    MonitoredCall(
        FCommand->DebugOn(), [this] { return FCommand->StatementReport(mekExecute, this); },
        [this] { TMemDataSet::OpenData(); });
    if (FOpenedParams == nullptr) FOpenedParams = FCommand->CreateParamsObject();
    FOpenedParams->Assign(Params());
    FSmartKeysDue = FCommand->MeetNoRow();
}

const TKyParam* TCustomKyDataSet::OpenedParam(const String& Name) const {
    if (FOpenedParams != nullptr && FOpenedParams->Count() > 0)
        return FOpenedParams->FindParam(Name);
    return FindParam(Name);
}

void TCustomKyDataSet::CloseData() {
    FCalcCache.clear();
    FLocalKept.clear();
    CancelDelayedDetail();
    // The fields it knows go with the close; reading again keeps them.
    if (!FReopening) {
        ResetUpdater();
        FLocalDetails.clear();
    }
    FSmartKeysDue = false;
    if (FSmartFetcher != nullptr) FSmartFetcher->Clear();
    if (FOpenedParams != nullptr) FOpenedParams->Clear();
    FServerRecCount = -1;
    FRecCountDelta = 0;
    TMemDataSet::CloseData();
    if (!FReopening && !FPreparedByUser && !FOptions->AutoPrepare()) DropStatement();
}

// Without AutoPrepare an open's statement goes with the close.
void TCustomKyDataSet::DropStatement() noexcept {
    if (FIRecordSet == nullptr || !FIRecordSet->GetPrepared()) return;
    try {
        FIRecordSet->UnPrepare();
    } catch (...) {
        // The statement goes with the attachment anyway.
    }
}

// ---- Server filter ----

void TCustomKyDataSet::SetFilterSQL(const String& Value) {
    if (Value == FFilterSQL) return;
    const bool WasActive = Active();
    if (WasActive) CheckBrowseMode();
    Close();
    DropRecordSet();
    const String Previous = FFilterSQL;
    FCommand->SetAddedCondition(Value, GetParserClass());
    FFilterSQL = Value;
    if (!WasActive) return;
    try {
        Open();
    } catch (...) {
        // A condition the server refuses is not kept: the dataset shows its rows again.
        DropRecordSet();
        FCommand->SetAddedCondition(Previous, GetParserClass());
        FFilterSQL = Previous;
        try {
            Open();
        } catch (...) {
            // The condition's own error is the one to report.
        }
        throw;
    }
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

bool TCustomKyDataSet::GetFieldData(const TField* Field, void* Buffer, bool NativeFormat) const {
    if (FDetailPending) [[unlikely]]
        const_cast<TCustomKyDataSet*>(this)->ApplyDelayedDetail();
    return TMemDataSet::GetFieldData(Field, Buffer, NativeFormat);
}

void TCustomKyDataSet::DoBeforeScroll() {
    ApplyDelayedDetail();
    TMemDataSet::DoBeforeScroll();
}

TGetResult TCustomKyDataSet::GetRecord(TGetMode GetMode) {
    if (GetMode == gmPrior && FUniDirectional) DatabaseError(SUniDirectionalPrior);
    if (FSmartKeysDue) LoadSmartKeys();
    const bool Waiting = FSmartFetcher != nullptr && FSmartFetcher->Pending();
    if (Waiting && RecordsFiltered()) FSmartFetcher->FillAll();
    const TGetResult Result = TMemDataSet::GetRecord(GetMode);
    if (Result != grOK || !Waiting) return Result;
    return SmartFetchReached(GetMode, Result);
}

// ---- Encrypted fields ----

void TCustomKyDataSet::InitFieldDefs() {
    TMemDataSet::InitFieldDefs();
    ApplyFieldOptions();
    if (FEncryption->FieldList().empty()) return;
    for (int32_t I = 0; I < FieldDefs().Count(); ++I) {
        TFieldDef& Def = *FieldDefs()[I];
        if (!FEncryption->IsFieldEncrypted(Def.Name())) continue;
        if (!CanHoldEncrypted(GetData()->Fields()[Def.FieldNo() - 1].GetDataType()))
            DatabaseError(Format(SEncryptedFieldColumn, {Def.Name()}));
        Def.SetDataType(ftVariant);
    }
}

// The description's NOT NULL and read-only marks, as the options let them through: the
// server still refuses what it must.
void TCustomKyDataSet::ApplyFieldOptions() {
    TFieldAttributes Dropped = 0;
    if (!FOptions->RequiredFields()) Dropped |= faRequired;
    if (!FOptions->SetFieldsReadOnly()) Dropped |= faReadonly;
    if (Dropped == 0) return;
    for (int32_t I = 0; I < FieldDefs().Count(); ++I) {
        TFieldDef& Def = *FieldDefs()[I];
        Def.SetAttributes(Def.Attributes() & static_cast<TFieldAttributes>(~Dropped));
    }
}

void TCustomKyDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
    FCalcCache.clear();
    TMemDataSet::SetFieldData(Field, Buffer, NativeFormat);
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
    const Variant Value = FieldValue(Field, Old);
    // A double of a scaled column goes as the value the record keeps: it finds the row.
    if (VarIsFMTBcd(Value)) Param.SetDataType(ftFMTBcd);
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

Variant TCustomKyDataSet::FieldValue(const TField& Field, bool Old) {
    if (Field.DataSet() != nullptr) return Field.DataSet()->FieldExactValue(Field, Old);
    return Old ? Field.OldValue() : Field.Value();
}

void TCustomKyDataSet::AssignReturnedValue(TField& Field, const Variant& Value) const {
    if (auto* Encrypted = dynamic_cast<TKyEncryptedField*>(&Field))
        Encrypted->SetStoredValue(Value);
    else
        Field.SetValue(Value);
}

// ---- Not supported yet ----

void TCustomKyDataSet::NotSupported(const char* Feature) const {
    FeatureNotSupported(Feature);
}

int32_t TCustomKyDataSet::LastRows(TStatementType Kind) const {
    if (FUpdateKind == TStatementType::stQuery) return CommandRows(Kind);
    return FUpdateKind == Kind ? FUpdateRows : 0;
}

// ---- SmartFetch ----

String TCustomKyDataSet::RecordSetText() const {
    // Switched while closed: an open dataset keeps the way it opened with.
    if (!Active()) {
        bool Smart = SmartFetchActive();
        if (Smart) {
            const String Query = FCommand->QuerySQL();
            // Each block would run a limited query again, and where its order has ties
            // the server may pick other rows than the keys' statement did: whole rows.
            Smart = !_LimitsRows(Query, GetParserClass());
            if (Smart && _JoinedByUnion(Query, GetParserClass(), false))
                DatabaseError(SSmartFetchUnion);
        }
        FCommand->SetMeetNoRow(Smart, GetParserClass());
    }
    return FCommand->FinalSQL();
}

String TCustomKyDataSet::DerivedSelect(const String& Columns, const String& Condition,
                                       bool& Locks) {
    std::vector<String> Names;
    for (const auto& Desc : GetData()->Fields())
        if (!Desc->HasParent() && Desc->GetFieldDescKind() == fdkData)
            Names.push_back(Desc->GetName());
    return DataSetService().SQLGenerator().GenerateDerivedSelect(
        FCommand->QuerySQL(), Names, Columns, Condition, GetParserClass(), Locks);
}

void TCustomKyDataSet::SetIndexFieldNames(const String& Value) {
    ReadWaitingRecords();
    TMemDataSet::SetIndexFieldNames(Value);
}

void TCustomKyDataSet::ReadWaitingRecords() {
    if (Active() && FSmartFetcher != nullptr && FSmartFetcher->Pending()) FSmartFetcher->FillAll();
}

// The key rows come at the first look at the records: the fields exist by then.
void TCustomKyDataSet::LoadSmartKeys() {
    FSmartKeysDue = false;
    if (FSmartFetcher == nullptr) FSmartFetcher = std::make_unique<TKySmartFetcher>(*this);
    FSmartFetcher->LoadKeys();
    const bool Sorted = !IndexFieldNames().empty();
    if (RecordsFiltered() || Sorted || AggregatesActive()) FSmartFetcher->FillAll();
    if (Sorted) GetData()->SortItems();
    GetData()->SetToBegin();
}

TGetResult TCustomKyDataSet::SmartFetchReached(TGetMode GetMode, TGetResult Result) {
    TMemData& Data = *GetData();
    while (!FSmartFetcher->FillCurrent()) {
        // Gone from the server: as a refresh finds it.
        if (!FOptions->RemoveOnRefresh()) DatabaseError(SNoRowChanged);
        TItemHeader* Gone = Data.GetCurrentItem();
        TItemHeader* Next = GetMode == gmPrior ? Gone->Prev : Gone->Next;
        TItemHeader* Back = GetMode == gmPrior ? Gone->Next : Gone->Prev;
        FSmartFetcher->Forget(Gone);
        Data.DeleteRecord();
        if (Next != nullptr) {
            Data.SetCurrentItem(Next);
            continue;
        }
        if (Back != nullptr)
            Data.SetCurrentItem(Back);
        else
            Data.SetToBegin();
        return GetMode == gmPrior ? grBOF : grEOF;
    }
    return Result;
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

void TCustomKyDataSet::FreeStatements() noexcept {
    DropRecordSet();
    ResetUpdater();
}

void TCustomKyDataSet::ResetUpdater() noexcept {
    if (FDataSetService != nullptr) FDataSetService->ResetUpdater();
}

void TCustomKyDataSet::BindFields(bool Binding) {
    TMemDataSet::BindFields(Binding);
    FLocalDetails.clear();
    if (!Binding) return;
    BindLocalLink();
    for (TField* Field : DataSetService().DetectHiddenFields())
        Field->SetVisible(false);
    for (int32_t I = 0; I < Fields().Count() && FOptions->FieldOrigins() != foNone; ++I) {
        TField& Field = *Fields()[I];
        if (Field.FieldKind() == fkData && Field.FieldNo() > 0)
            FDataSetService->SetFieldOrigin(Field, GetFieldDesc(Field));
    }
    if (FOptions->NumberRange())
        for (int32_t I = 0; I < FieldDefs().Count(); ++I)
            FDataSetService->SetNumberRange(*FieldDefs()[I]);
    if (FOptions->DefaultValues()) FDataSetService->FillFieldsDefaultValues();
}

int32_t TCustomKyDataSet::RecordCount() const {
    if (FDetailPending) const_cast<TCustomKyDataSet*>(this)->ApplyDelayedDetail();
    const int32_t Count = TMemDataSet::RecordCount();
    // The server counts rows the local filter may hide.
    if (Count < 0 || RecordsFiltered() || !FOptions->QueryRecCount() || GetData()->GetFetchedAll())
        return Count;
    if (FServerRecCount < 0)
        FServerRecCount = const_cast<TCustomKyDataSet*>(this)->DataSetService().GetRecCount();
    // A query no count is made for answers 0: the rows in memory are there anyway.
    return std::max(FServerRecCount + FRecCountDelta, Count);
}

// ---- Editing ----

void TCustomKyDataSet::DoOnNewRecord() {
    ApplyDefaultValues();
    FillDetailFields();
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

void TCustomKyDataSet::ReadBackWrittenRows() {
    DataSetService().SQLGenerator().Service().SetDMLRefresh(FDMLRefresh ||
                                                            Updater().NeedReturnParams());
}

// The open cursor would deliver a row this statement writes ahead of it once more (a new
// row, or one whose sort key moved forward): the rows still on the server come first.
void TCustomKyDataSet::FetchRestBeforeWrite() {
    TMemData* Data = GetData();
    if (Data == nullptr || FUniDirectional) return;
    const TMemData::TCursorPlace Place = Data->SaveCursor();
    const TScopeGuard Back([&] { Data->RestoreCursor(Place); });
    try {
        Data->FetchRest();
    } catch (const EDatabaseError&) {
        // A cursor that cannot fetch (its transaction ended) brings no row again; the
        // next read past the fetched rows raises this error, as it did before the post.
    }
}

void TCustomKyDataSet::PerformAppend() {
    FPostedKind = TStatementType::stQuery;
    if (FLocalUpdate) return;
    FetchRestBeforeWrite();
    ReadBackWrittenRows();
    Updater().PerformAppend();
    FPostedKind = TStatementType::stInsert;
    FLocalReadAgain = FLocalReadAgain || LocalLinkBound();
    if (FServerRecCount >= 0) ++FRecCountDelta;
}

void TCustomKyDataSet::PerformUpdate() {
    FPostedKind = TStatementType::stQuery;
    if (FLocalUpdate) return;
    FetchRestBeforeWrite();
    ReadBackWrittenRows();
    Updater().PerformSQL(TStatementType::stUpdate);
    FPostedKind = TStatementType::stUpdate;
    FLocalReadAgain = FLocalReadAgain || LocalLinkBound();
}

void TCustomKyDataSet::InternalDelete() {
    FCalcCache.clear();
    TMemDataSet::InternalDelete();
}

void TCustomKyDataSet::InternalPost() {
    TMemDataSet::InternalPost();
    if (LocalFilterActive()) FLocalKept.push_back(GetData()->GetCurrentRecord());
}

void TCustomKyDataSet::RecordsReverted(const TItemHeader* Item) {
    FCalcCache.clear();
    if (Item == nullptr) {
        FLocalKept.clear();
        return;
    }
    const void* Record = Item + 1;
    std::erase(FLocalKept, Record);
}

void TCustomKyDataSet::DoOnCalcFields() {
    const TItemHeader* Item = CalculatedItem();
    // A record being edited is calculated anew each time.
    if (!FOptions->CacheCalcFields() || Item == nullptr) {
        FCalcCache.clear();
        TMemDataSet::DoOnCalcFields();
        return;
    }
    std::vector<TField*> Calculated;
    for (int32_t I = 0; I < Fields().Count(); ++I)
        if (Fields()[I]->Calculated()) Calculated.push_back(Fields()[I]);
    if (const auto Found = FCalcCache.find(Item); Found != FCalcCache.end()) {
        for (size_t I = 0; I < Calculated.size(); ++I)
            Calculated[I]->SetValue(Found->second[I]);
        return;
    }
    TMemDataSet::DoOnCalcFields();
    std::vector<Variant>& Values = FCalcCache[Item];
    for (const TField* Field : Calculated)
        Values.push_back(Field->Value());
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
    if (FSmartFetcher != nullptr) FSmartFetcher->Forget(GetData()->GetCurrentItem());
    if (FLocalUpdate) return;
    Updater().PerformSQL(TStatementType::stDelete);
    if (FServerRecCount >= 0) --FRecCountDelta;
}

// ---- Master/detail ----

TDataSource* TCustomKyDataSet::MasterSource() const {
    return FMasterLink != nullptr ? FMasterLink->DataSource() : nullptr;
}

TDataSet* TCustomKyDataSet::MasterDataSet() const {
    return FMasterLink != nullptr ? FMasterLink->DataSet() : nullptr;
}

void TCustomKyDataSet::SetMasterSource(TDataSource* Value) {
    if (Value == MasterSource()) return;
    // A master of its own, through any number of details, would follow itself forever.
    for (TDataSource* Source = Value; Source != nullptr;) {
        TDataSet* DataSet = Source->DataSet();
        if (DataSet == this) DatabaseError(SCircularMasterSource);
        const auto* Detail = dynamic_cast<const TCustomKyDataSet*>(DataSet);
        Source = Detail != nullptr ? Detail->MasterSource() : nullptr;
    }
    if (FMasterLink == nullptr) FMasterLink = std::make_unique<TMasterLink>(*this);
    FMasterLink->SetDataSource(Value);
    LinkSettingsChanged();
    if (Active()) MasterChanged(deDataSetScroll);
}

void TCustomKyDataSet::SetMasterFields(const String& Value) {
    if (Value == FMasterFields) return;
    FMasterFields = Value;
    LinkSettingsChanged();
}

void TCustomKyDataSet::SetDetailFields(const String& Value) {
    if (Value == FDetailFields) return;
    FDetailFields = Value;
    LinkSettingsChanged();
}

// "DETAIL = :MASTER" for each pair while there is a master; the parameters then follow
// the master as any parameter named like a master field does.
void TCustomKyDataSet::UpdateMasterCondition() {
    const std::vector<String> Masters = SplitFieldList(FMasterFields);
    const std::vector<String> Details = SplitFieldList(FDetailFields);
    String Condition;
    // Lists of different lengths are a link being set one list at a time: the statement
    // stays as it is, and opening it raises until they match.
    if (Masters.size() != Details.size() && !Details.empty()) return;
    if (MasterSource() != nullptr && !Details.empty() && !LocalLinkWanted()) {
        TKySQLGenerator& Generator = DataSetService().SQLGenerator();
        for (size_t I = 0; I < Details.size(); ++I) {
            String Column;
            // A qualified column (D.ORDER_ID) is written part by part.
            for (const String& Part : SplitOutsideQuotes(Details[I], '.'))
                Column += (Column.empty() ? "" : ".") + Generator.NormalizeStrValue(Trim(Part));
            if (!Condition.empty()) Condition += " AND ";
            // A null master value finds the detail rows whose value is null as well.
            Condition += Column +
                         (FOptions->MasterFieldsNullable() ? " IS NOT DISTINCT FROM " : " = ") +
                         Generator.ParamText(Masters[I]);
        }
    }
    if (Condition == FCommand->AddedWhere()) {
        // The statement stays; a link kept in memory is bound again to the new settings.
        if (Active() && (LocalLinkBound() || LocalLinkWanted())) {
            Close();
            Open();
        }
        return;
    }
    // The statement changes: an open detail reads its rows again with it.
    const bool WasActive = Active();
    Close();
    DropRecordSet();
    FCommand->SetAddedWhere(Condition, GetParserClass());
    if (WasActive) Open();
}

void TCustomKyDataSet::CheckMasterFields() const {
    if (MasterSource() == nullptr) return;
    const std::vector<String> Masters = SplitFieldList(FMasterFields);
    const size_t Details = SplitFieldList(FDetailFields).size();
    if (Details != 0 && Masters.size() != Details)
        DatabaseError(Format(SMasterDetailFieldCount, {int32_t(Masters.size()), int32_t(Details)}));
    // A master field that does not exist would match no row, silently. A closed master
    // without fields or definitions cannot tell yet.
    const TDataSet* Master = MasterDataSet();
    if (Master == nullptr) return;
    const bool ByFields = Master->FieldCount() > 0;
    if (!ByFields && Master->FieldDefs().Count() == 0) return;
    for (const String& Name : Masters) {
        const bool Found = ByFields ? Master->FindField(Name) != nullptr
                                    : Master->FieldDefs().FindDef(Name) != nullptr;
        if (!Found) DatabaseError(Format(SMasterFieldNotFound, {Name}));
    }
}

// A parameter follows the master when it is named like a master field; a closed master
// has no fields, so its field definitions and MasterFields tell then.
const TField* TCustomKyDataSet::MasterFieldOf(const TDataSet& Master, const TKyParam& Param,
                                              bool& Linked) const {
    Linked = false;
    if (Param.ParamType() == ptOutput || Param.ParamType() == ptResult) return nullptr;
    const TField* Field = Master.FindField(Param.Name());
    Linked = Field != nullptr || Master.FieldDefs().FindDef(Param.Name()) != nullptr;
    if (!Linked)
        for (const String& Name : SplitFieldList(FMasterFields))
            if (SameText(Name, Param.Name())) Linked = true;
    return Field;
}

bool TCustomKyDataSet::ReadMasterValues(std::vector<Variant>& Values) const {
    Values.clear();
    TDataSet* Master = MasterDataSet();
    if (Master == nullptr) return false;
    const bool HasRecord = FMasterLink->Active() && !Master->IsEmpty();
    const TKyParams& List = Params();
    for (int32_t I = 0; I < List.Count(); ++I) {
        bool Linked = false;
        const TField* Field = MasterFieldOf(*Master, *List.Items(I), Linked);
        if (Linked) Values.push_back(HasRecord && Field != nullptr ? FieldValue(*Field) : Null());
    }
    return true;
}

void TCustomKyDataSet::AssignMasterParams() {
    FMasterValues.clear();
    const bool WasMasterless = FMasterless;
    FMasterless = false;
    const TScopeGuard Note([this, WasMasterless] {
        if (FMasterless != WasMasterless) LocalViewChanged();
    });
    TDataSet* Master = MasterDataSet();
    if (Master == nullptr) return;
    const bool HasRecord = FMasterLink->Active() && !Master->IsEmpty();
    TKyParams& List = Params();
    for (int32_t I = 0; I < List.Count(); ++I) {
        TKyParam& Param = *List.Items(I);
        bool Linked = false;
        const TField* Field = MasterFieldOf(*Master, Param, Linked);
        if (!Linked) continue;
        if (HasRecord && Field != nullptr) {
            AssignFieldValue(Param, *Field, false);
            FMasterValues.push_back(FieldValue(*Field));
        } else {
            // The detail of no master record is empty, also where a null finds rows
            // (MasterFieldsNullable).
            Param.Clear();
            Param.SetBound(true);
            FMasterValues.push_back(Null());
            FMasterless = !HasRecord;
        }
    }
}

namespace {

bool IsNullValue(const Variant& Value) {
    return VarIsNull(Value) || Value.IsEmpty();
}

bool SameValues(const std::vector<Variant>& A, const std::vector<Variant>& B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I) {
        const bool NullA = IsNullValue(A[I]);
        if (NullA != IsNullValue(B[I])) return false;
        if (!NullA && !VarSameValue(A[I], B[I])) return false;
    }
    return true;
}

} // namespace

bool TCustomKyDataSet::MasterValuesChanged() const {
    ReadMasterValues(FMasterScratch);
    if (!SameValues(FMasterValues, FMasterScratch)) return true;
    // A master record whose linked values are null, and no master record: the same
    // values, not the same rows.
    const TDataSet* Master = MasterDataSet();
    const bool HasRecord = Master != nullptr && FMasterLink->Active() && !Master->IsEmpty();
    return !FMasterValues.empty() && HasRecord == FMasterless;
}

bool TCustomKyDataSet::LocalLinkWanted() const {
    if (!FOptions->LocalMasterDetail() || FLocalLinkOnServer || MasterSource() == nullptr)
        return false;
    const size_t Details = SplitFieldList(FDetailFields).size();
    return Details != 0 && Details == SplitFieldList(FMasterFields).size();
}

void TCustomKyDataSet::BindLocalLink() {
    if (!LocalLinkWanted()) return;
    std::vector<TField*> Details;
    for (const String& Name : SplitFieldList(FDetailFields)) {
        TField* Field = DetailField(Name);
        if (Field == nullptr) DatabaseError(Format(SDetailFieldNotFound, {Name}));
        Details.push_back(Field);
    }
    FLocalMasters = SplitFieldList(FMasterFields);
    FLocalEqualities.clear();
    for (size_t I = 0; I < Details.size(); ++I)
        FLocalEqualities.push_back(LinkEquality(GetFieldDesc(*Details[I]), I));
    FLocalDetails = std::move(Details);
    ReadLocalMasterValues(FLocalValues);
    LocalViewChanged();
}

TTextEquality TCustomKyDataSet::LinkEquality(const TFieldDesc& Detail, size_t Place) const {
    const TDataSet* Master = MasterDataSet();
    const std::vector<String> Masters = SplitFieldList(FMasterFields);
    const TField* Field =
        Master != nullptr && Place < Masters.size() ? Master->FindField(Masters[Place]) : nullptr;
    if (Field != nullptr) {
        // The server converts the master's value to the detail column's type.
        const auto* Data = dynamic_cast<const TMemDataSet*>(Field->DataSet());
        if (Data == nullptr || Field->FieldKind() != fkData ||
            !LinkConvertsExactly(LinkTypeOf(Data->GetFieldDesc(*Field)), LinkColumnType(Detail)))
            return TTextEquality::Unknown;
    }
    return LinkTextEquality(Detail);
}

bool TCustomKyDataSet::KeepLinkOnServer() {
    if (!LocalLinkWanted() || GetData() == nullptr) return false;
    const std::vector<String> Details = SplitFieldList(FDetailFields);
    for (size_t I = 0; I < Details.size(); ++I) {
        const std::vector<String> Parts = SplitOutsideQuotes(Details[I], '.');
        const TFieldDesc* Desc = GetData()->Fields().FindField(
            DataSetService().SQLGenerator().SQLInfo().UnQuote(Trim(Parts.back())));
        if (Desc == nullptr || LinkEquality(*Desc, I) != TTextEquality::Unknown) continue;
        FLocalLinkOnServer = true;
        UpdateMasterCondition();
        return true;
    }
    return false;
}

bool TCustomKyDataSet::LocalLinkStillFits() {
    for (size_t I = 0; I < FLocalDetails.size(); ++I) {
        FLocalEqualities[I] = LinkEquality(GetFieldDesc(*FLocalDetails[I]), I);
        if (FLocalEqualities[I] != TTextEquality::Unknown) continue;
        FLocalLinkOnServer = true;
        UpdateMasterCondition();
        return false;
    }
    return true;
}

void TCustomKyDataSet::LinkSettingsChanged() {
    FLocalLinkOnServer = false;
    UpdateMasterCondition();
}

Variant TCustomKyDataSet::LinkValueOf(const TField& Field, const void* Record) const {
    TMemData& Data = *GetData();
    TFieldDesc& Desc = GetFieldDesc(Field);
    if (Desc.GetExactScale() >= 0 && !Data.GetNull(Desc, Record))
        return Variant(ScaledToBcd({TData::GetExactUnits(Desc, Record), Desc.GetExactScale()}));
    return Data.GetFieldValue(Desc, Record);
}

void TCustomKyDataSet::ReadLocalMasterValues(std::vector<Variant>& Values) const {
    Values.clear();
    const TDataSet* Master = MasterDataSet();
    if (Master == nullptr || !FMasterLink->Active() || Master->IsEmpty()) return;
    for (const String& Name : FLocalMasters) {
        const TField* Field = Master->FindField(Name);
        Values.push_back(Field != nullptr ? FieldValue(*Field) : Null());
    }
}

bool TCustomKyDataSet::LocalValuesChanged() const {
    if (!LocalLinkBound()) return false;
    ReadLocalMasterValues(FMasterScratch);
    return !SameValues(FLocalValues, FMasterScratch);
}

bool TCustomKyDataSet::LocalRecordAccepted(const void* Record) const {
    if (std::find(FLocalKept.begin(), FLocalKept.end(), Record) != FLocalKept.end()) return true;
    // No master record: no rows.
    if (FMasterless || FLocalValues.empty()) return false;
    const bool Nullable = FOptions->MasterFieldsNullable();
    for (size_t I = 0; I < FLocalDetails.size(); ++I)
        if (!LinkValuesMatch(LinkValueOf(*FLocalDetails[I], Record), FLocalValues[I],
                             FLocalEqualities[I], Nullable))
            return false;
    return true;
}

void TCustomKyDataSet::MasterScrolling() {
    if (!Active() || InState(csDestroying)) return;
    // The move reads the detail again, which would drop the kept changes unasked:
    // refused before the master leaves its record.
    CheckBrowseMode();
    if (UpdatesPending()) DatabaseError(SCachedUpdatesPending);
}

void TCustomKyDataSet::MasterPosting() {
    if (!Active() || InState(csDestroying)) return;
    // A changed link would read the detail again and drop the kept changes: refused
    // before the master's row is written.
    if (UpdatesPending() && (MasterValuesChanged() || LocalValuesChanged()))
        DatabaseError(SCachedUpdatesPending);
}

void TCustomKyDataSet::MasterChanged(TDataEvent Event) {
    if (InState(csDestroying)) return;
    if (MasterSource() == nullptr) {
        // The data source went: no master any more, nothing to add to the statement.
        UpdateMasterCondition();
        return;
    }
    if (!Active()) return;
    // A move always reads again; other events only when a linked value changed.
    if (Event != deDataSetScroll && !MasterValuesChanged() && !LocalValuesChanged()) return;
    CheckBrowseMode();
    // Reading again would drop the kept changes unasked: they stay, with the records
    // they were made on.
    if (UpdatesPending()) DatabaseError(SCachedUpdatesPending);
    if (FOptions->DetailDelay() > 0) {
        DelayDetail();
        return;
    }
    ReadDetailAgain();
}

// Each move of the master starts the wait again: the master settles once it stays.
void TCustomKyDataSet::DelayDetail() {
    // Every read of a field must see that the rows are not yet the master's.
    if (!FDetailPending) SuspendDirectFieldReads();
    FDetailPending = true;
    TKyDelayedCalls* Calls = TKyDelayedCalls::Current();
    if (FDetailCalls != nullptr && FDetailCalls == Calls) FDetailCalls->Cancel(FDetailCall);
    FDetailCalls = Calls;
    if (Calls != nullptr)
        FDetailCall = Calls->Schedule(uint32_t(FOptions->DetailDelay()), [this] {
            FDetailCalls = nullptr;
            ApplyDelayedDetail();
        });
}

void TCustomKyDataSet::CancelDelayedDetail() noexcept {
    FDetailPending = false;
    // Only the installed loop is known to be alive; one taken away took its calls along.
    if (FDetailCalls != nullptr && FDetailCalls == TKyDelayedCalls::Current())
        FDetailCalls->Cancel(FDetailCall);
    FDetailCalls = nullptr;
}

void TCustomKyDataSet::ApplyDelayedDetail() {
    if (!FDetailPending || State() != dsBrowse) return;
    CancelDelayedDetail();
    RestoreDirectFieldReads();
    ReadDetailAgain();
}

void TCustomKyDataSet::ReadDetailAgain() {
    FLocalKept.clear();
    // UpdateMasterCondition has read the rows with the link on the server then.
    if (LocalLinkBound() && !LocalLinkStillFits()) return;
    if (LocalLinkBound()) {
        ReadLocalMasterValues(FLocalValues);
        LocalViewChanged();
        // The rows in memory are chosen again, unless a parameter follows the master too
        // or posts changed what the query's order would give.
        if (!FLocalReadAgain && !MasterValuesChanged()) {
            First();
            return;
        }
    }
    if (FIRecordSet == nullptr || !FIRecordSet->GetPrepared() || RecordSetText() != FRecordSetSQL) {
        Close();
        Open();
        return;
    }
    try {
        ReopenData();
    } catch (...) {
        Close();
        throw;
    }
    First();
}

void TCustomKyDataSet::ReopenData() {
    FReopening = true;
    const TScopeGuard Done([this] { FReopening = false; });
    FServerRecCount = -1;
    FRecCountDelta = 0;
    TMemDataSet::ReopenData();
}

void TCustomKyDataSet::InternalRefresh() {
    std::vector<TField*> Keys;
    if (!FKeyFields.empty()) {
        for (const String& Name : SplitFieldList(FKeyFields))
            Keys.push_back(FieldByName(Name));
    } else if (FDataSetService != nullptr && Updater().KeysLearned()) {
        Keys = Updater().Generator().Service().GetKeyFields();
    }
    std::vector<Variant> Values;
    if (!IsEmpty())
        for (const TField* Key : Keys)
            Values.push_back(Key->Value());
    if (Values.empty()) {
        TMemDataSet::InternalRefresh();
        return;
    }
    const int32_t Number = RecNo();
    ReopenData();
    InternalFirst();
    while (GetRecord(gmNext) == grOK) {
        size_t Same = 0;
        while (Same < Keys.size() && VarSameValue(Keys[Same]->Value(), Values[Same]))
            ++Same;
        if (Same == Keys.size()) return;
    }
    // Gone: the record of the same number, as without keys.
    InternalFirst();
    for (int32_t I = 0; I < std::max(Number, 1) && GetRecord(gmNext) == grOK; ++I) {
    }
}

void TCustomKyDataSet::FillDetailFields() {
    TDataSet* Master = MasterDataSet();
    if (Master == nullptr || !FMasterLink->Active() || Master->IsEmpty()) return;
    const std::vector<String> Masters = SplitFieldList(FMasterFields);
    const std::vector<String> Details = SplitFieldList(FDetailFields);
    for (size_t I = 0; I < Masters.size() && I < Details.size(); ++I) {
        const TField* From = Master->FindField(Masters[I]);
        TField* To = DetailField(Details[I]);
        if (From == nullptr || To == nullptr || To->ReadOnly()) continue;
        // An exact number the master keeps goes over as it is: its double may stand for
        // several values.
        TScaledNumber Exact;
        if (Master->GetFieldExactValue(*From, false, Exact) && SetFieldExactValue(*To, Exact))
            continue;
        To->SetValue(From->Value());
    }
}

// A qualified column (D.ORDER_ID) is the field of its last part.
TField* TCustomKyDataSet::DetailField(const String& Name) {
    const std::vector<String> Parts = SplitOutsideQuotes(Name, '.');
    return FindField(DataSetService().SQLGenerator().SQLInfo().UnQuote(Trim(Parts.back())));
}

// ---- Refresh ----

void TCustomKyDataSet::RefreshRecord() {
    RefreshCurrent();
}

bool TCustomKyDataSet::RefreshCurrent() {
    CheckActive();
    CheckBrowseMode();
    if (IsEmpty()) DatabaseError(SDataSetEmpty);
    if (Updater().RefreshRecord()) {
        DataEvent(deDataSetChange);
        return true;
    }
    if (!FOptions->RemoveOnRefresh()) DatabaseError(SNoRowChanged);
    DropCurrentRecord();
    return false;
}

void TCustomKyDataSet::DoBeforeEdit() {
    ApplyDelayedDetail();
    // A record that is gone cannot be edited; the edit would go to the next one.
    if ((FRefreshOptions & roBeforeEdit) != 0 && !FLocalUpdate && !RefreshCurrent())
        DatabaseError(SNoRowChanged);
    TMemDataSet::DoBeforeEdit();
}

void TCustomKyDataSet::DoAfterPost() {
    const TStatementType Posted = FPostedKind;
    FPostedKind = TStatementType::stQuery;
    const bool Refresh =
        (Posted == TStatementType::stInsert && (FRefreshOptions & roAfterInsert) != 0) ||
        (Posted == TStatementType::stUpdate && (FRefreshOptions & roAfterUpdate) != 0);
    // Cached changes reach the server later, when applied.
    if (Refresh && !CachedUpdates()) RefreshRecord();
    TMemDataSet::DoAfterPost();
}

// ---- Cached updates ----

void TCustomKyDataSet::StartApplyUpdates() {
    TCustomKyConnection* Connection = UsedConnection();
    if (Connection == nullptr) DatabaseError(SConnectionNotDefined);
    WatchConnection(Connection);
    Connection->Connect();
    TKyTransaction* Transaction = UsedUpdateTransaction();
    if (Transaction == nullptr) DatabaseError(STransactionNotAssigned);
    FApplyStarted = !Transaction->GetActive();
    if (FApplyStarted) Transaction->StartTransaction();
    FApplySavepoint = FApplyStarted ? String() : UniqueSavepointName("ZEMFA_APPLY_");
    if (!FApplyStarted) Transaction->GetITransaction()->Savepoint(FApplySavepoint);
    FApplyTransaction = Transaction;
}

void TCustomKyDataSet::CommitAppliedUpdates() {
    TKyTransaction* Transaction = std::exchange(FAppliedIn, nullptr);
    if (Transaction == nullptr || !Transaction->GetActive() ||
        Transaction->GetITransaction()->GetMultiTransactionID() != FAppliedID)
        return;
    try {
        // The dataset may read on in a transaction an open started; one the apply
        // started ends.
        if (FAppliedStarted)
            Transaction->Commit();
        else
            Transaction->CommitRetaining();
    } catch (...) {
        FAppliedIn = Transaction;
        throw;
    }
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
    if (!(FAutoCommit && UsedConnection()->AutoCommit())) {
        FAppliedIn = Transaction;
        FAppliedID = Transaction->GetITransaction()->GetMultiTransactionID();
        FAppliedStarted = FApplyStarted;
        Transaction->FreeNotification(this);
        return false;
    }
    // Committed by the apply itself: nothing is left to send again or to restore.
    if (FApplyStarted)
        Transaction->Commit();
    else
        Transaction->CommitRetaining();
    return true;
}

} // namespace zemfa
