/*
 * Runs one SQL statement through a connection's command object and keeps parameters, macros and
 * transaction in step with it. A change of text, macros or added conditions unprepares the command
 * and, with parameter checking on, rescans the parameters. ExecuteStatement commits what an
 * earlier cursor left pending, connects, makes sure a transaction is active, binds and prepares
 * the command, runs it and then settles the transaction. FinalSQL composes the text the command
 * gets, from the macro expansion up to the added conditions.
 */
#include "dbaccess/KySQL.h"

#include "dbaccess/KyMessages.h"
#include "dbaccess/KySQLMonitor.h"
#include "foundation/SQLSecrets.h"
#include "framework/KyConsts.h"
#include "framework/ZrProps.h"
#include "rtl/Assertions.h"
#include "rtl/ScopeGuard.h"

namespace zemfa {

namespace {

// The server reads every row of a query whose WHERE condition is false for all of them
// ("1 = 0" included), but stops at once at FIRST 0. A statement that limits its rows
// already (FIRST, SKIP, ROWS, OFFSET or FETCH, at any level) or that does not begin
// with its SELECT keeps the condition alone.
String WithFirstZero(const String& SQL, TSQLParserClass ParserClass) {
    auto Parser = ParserClass.Create(SQL);
    // With comments and blanks left out, a comment before the statement does not hide its SELECT.
    Parser->SetOmitComment(true);
    Parser->SetOmitBlank(true);
    if (Parser->GetNextToken() != lxSELECT || _LimitsRows(SQL, ParserClass)) return SQL;
    // The limit goes straight after the keyword: "select A from T" becomes "select FIRST 0 A from
    // T".
    const size_t After = size_t(Parser->CurrPos());
    return SQL.substr(0, After) + " FIRST 0" + SQL.substr(After);
}

TParamDirection ToDirection(TParamType Type) {
    switch (Type) {
    case ptInput:
        return pdInput;
    case ptOutput:
        return pdOutput;
    case ptInputOutput:
        return pdInputOutput;
    case ptResult:
        return pdResult;
    default:
        return pdUnknown;
    }
}

// The Index-th parameter without a name (a question mark of the text): such parameters
// pair by position, since a name would find only the first.
TKyParam* UnnamedParam(const TKyParams& Params, int32_t Index) {
    // Index counts down at nameless parameters only: for A, ?, ? and Index 1 the loop passes A,
    // lowers Index to 0 at the first mark and returns the second.
    for (int32_t I = 0; I < Params.Count(); ++I)
        if (Params.Items(I)->Name().empty() && Index-- == 0) return Params.Items(I);
    return nullptr;
}

// Unnamed is the caller's running count of nameless descriptions. It starts at 0 and goes up even
// when no parameter is found, so callers must pass the descriptions in order and leave none out.
TKyParam* PairedParam(const TKyParams& Params, const TParamDesc& Desc, int32_t& Unnamed) {
    return Desc.GetName().empty() ? UnnamedParam(Params, Unnamed++)
                                  : Params.FindParam(Desc.GetName());
}

TParamType FromDirection(TParamDirection Direction) {
    switch (Direction) {
    case pdInput:
        return ptInput;
    case pdOutput:
        return ptOutput;
    case pdInputOutput:
        return ptInputOutput;
    case pdResult:
        return ptResult;
    default:
        return ptUnknown;
    }
}

bool IsTextBlob(TFieldType Type) {
    return Type == ftMemo || Type == ftFmtMemo || Type == ftWideMemo;
}

// Every line end (LF, CR or CR LF) as CR LF.
String WithCRLF(const String& Text) {
    String Result;
    Result.reserve(Text.size() + Text.size() / 16);
    for (size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C == '\r' || C == '\n') {
            Result += "\r\n";
            // The LF of a CR LF pair is passed over, or the pair would become two line ends:
            // "a\r\nb\n" gives "a\r\nb\r\n".
            if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
        } else {
            Result += C;
        }
    }
    return Result;
}

bool IsOutputLike(TParamType Type) {
    return Type == ptOutput || Type == ptResult;
}

} // namespace

TCustomKySQL::TCustomKySQL(TComponent* Owner) : TComponent(Owner) {
    FSQL.SetOnChange([this](TObject*) { SQLChanged(); });
    // A macro's value may bring parameters with it.
    FMacros.OnChange = [this] {
        // The expanded text changes with the macro's value, so a prepared statement would no
        // longer match it.
        UnPrepare();
        if (FParamCheck && !InState(csLoading)) ScanParams(false, true);
    };
}

TCustomKySQL::~TCustomKySQL() = default;

void TCustomKySQL::AfterConstruction() {
    TComponent::AfterConstruction();
    // ScanParams, ParamsFromDescs and WriteParams use FParams without a null check, so this has to
    // run before any of them.
    FParams = CreateParamsObject();
}

void TCustomKySQL::BeforeDestruction() {
    try {
        // Comes first, while the command, the connection and the transaction are still in place.
        CommitPending();
    } catch (...) {
        // Going away: the transaction's close action ends it.
    }
    ConnectionDisconnecting();
    // The plain pointer is cleared before the holder frees the command it may point to.
    SetICommand(nullptr);
    FICommandHolder.reset();
    if (FClientOf != nullptr) FClientOf->UnregisterClient(this);
    FClientOf = nullptr;
    TComponent::BeforeDestruction();
}

std::unique_ptr<TKyParams> TCustomKySQL::CreateParamsObject() {
    return std::make_unique<TKyParams>(this);
}

void TCustomKySQL::SetParamCheck(bool Value) {
    if (Value == FParamCheck) return;
    FParamCheck = Value;
    // Turning the check on scans the present text at once; turning it off leaves the parameters as
    // they are.
    if (Value) SQLChanged();
}

void TCustomKySQL::SQLChanged() {
    UnPrepare();
    // Macros are scanned before the parameters, because ScanParams works on the text with the
    // macros expanded. While FSettingCall is set no parameter scan runs: InternalCreateProcCall
    // fills the list itself from the descriptions.
    FMacros.Scan(Text());
    if (FParamCheck && !InState(csLoading) && !FSettingCall) ScanParams(false);
}

// Rebuilds the parameters from the command's parse of the final text. With A = 1 and B = 2 before
// and a new text using :B and :C, the list becomes B = 2 and then C, an input without a value.
// KeepOthers leaves the present list and adds only what is missing; KeepOutputs puts back outputs
// the text does not mention.
void TCustomKySQL::ScanParams(bool KeepOthers, bool KeepOutputs) {
    if (!FICommand) CreateICommand();
    // Without a connection there may be no command to parse with; the parameters then stay as they
    // were.
    if (!FICommand) return;
    FICommand->SetSQL(FinalSQL());
    // Values of names that stay are kept; new names come in text order.
    auto Previous = CreateParamsObject();
    // The copy has to be taken before Clear, since the kept values are read from it below.
    Previous->Assign(*FParams);
    if (!KeepOthers) FParams->Clear();
    const TParamDescs& Found = FICommand->Params();
    int32_t Unnamed = 0;
    for (int32_t I = 0; I < Found.Count(); ++I) {
        const TParamDesc& D = *Found[I];
        // A name used twice in the text gives one parameter, and one kept by KeepOthers is not
        // added again.
        if (!D.GetName().empty() && FParams->FindParam(D.GetName()) != nullptr) continue;
        if (D.GetName().empty() && UnnamedParam(*FParams, Unnamed++) != nullptr) continue;
        const bool Output = D.GetParamType() == pdOutput;
        TKyParam* P = static_cast<TKyParam*>(FParams->Add());
        // An unnamed parameter of the old text is not known to be the same one.
        const TKyParam* Was = D.GetName().empty() ? nullptr : Previous->FindParam(D.GetName());
        if (Was != nullptr)
            P->Assign(*Was);
        else {
            P->SetName(D.GetName());
            P->SetParamType(Output ? ptOutput : ptInput);
        }
    }
    if (!KeepOutputs) return;
    for (int32_t I = 0; I < Previous->Count(); ++I) {
        const TKyParam& Was = *Previous->Items(I);
        if (IsOutputLike(Was.ParamType()) && FParams->FindParam(Was.Name()) == nullptr)
            FParams->Add()->Assign(Was);
    }
}

// Replaces the list with what the command describes. Unlike ScanParams it keeps no earlier values.
void TCustomKySQL::ParamsFromDescs() {
    FParams->Clear();
    const TParamDescs& Descs = FICommand->Params();
    for (int32_t I = 0; I < Descs.Count(); ++I) {
        const TParamDesc& D = *Descs[I];
        auto* P = static_cast<TKyParam*>(FParams->Add());
        P->SetName(D.GetName());
        P->SetParamType(FromDirection(D.GetParamType()));
        P->SetDataType(GetFieldTypeMapClass().GetFieldType(D.GetDataType()));
        P->SetSize(D.GetSize());
        P->SetPrecision(D.GetPrecision());
        P->SetNumericScale(D.GetScale());
    }
}

void TCustomKySQL::TypesFromDescs() {
    const TParamDescs& Descs = FICommand->Params();
    int32_t Unnamed = 0;
    for (int32_t I = 0; I < Descs.Count(); ++I) {
        const TParamDesc& D = *Descs[I];
        // Paired before the tests below, so that a skipped nameless parameter still counts. Only
        // inputs whose type is still unknown are filled in; a type the application set stays.
        TKyParam* P = PairedParam(*FParams, D, Unnamed);
        if (P == nullptr || IsOutputLike(P->ParamType()) || P->DataType() != ftUnknown ||
            D.GetDataType() == dtUnknown)
            continue;
        P->SetDataType(GetFieldTypeMapClass().GetFieldType(D.GetDataType()));
        P->SetSize(D.GetSize());
        P->SetPrecision(D.GetPrecision());
        P->SetNumericScale(D.GetScale());
    }
}

// Builds the text of a procedure call and takes its parameters from the descriptions. With
// NeedDescribe it works on the open connection, inside a transaction; one started just for this
// ends here, on success or failure, while one that was already active is left alone.
void TCustomKySQL::InternalCreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) {
    bool Started = false;
    if (NeedDescribe) {
        CheckConnection();
        Started = EnsureTransaction();
    }
    String Call;
    try {
        if (NeedDescribe)
            BindCommand();
        else if (FICommand == nullptr)
            CreateICommand();
        if (FICommand == nullptr) DatabaseError(SConnectionNotDefined);
        Call = FICommand->CreateProcCall(Name, NeedDescribe, IsQuery);
    } catch (...) {
        if (Started) UsedTransaction()->CloseTransaction(true);
        throw;
    }
    if (Started) UsedTransaction()->Commit();
    {
        // The guard stands before the assignment, so the flag is reset even if SetText throws.
        // SetText leads to SQLChanged, which must not scan parameters now.
        const TScopeGuard Reset([this] { FSettingCall = false; });
        FSettingCall = true;
        FSQL.SetText(Call);
    }
    ParamsFromDescs();
}

void TCustomKySQL::SetConnection(TCustomKyConnection* Value) {
    if (Value == FConnection) return;
    // Unpreparing comes before the switch, while the old connection is still set. FClientOf
    // follows later, in BindCommand.
    UnPrepare();
    // The command may still be that connection's client, which needs the notice too.
    if (FConnection != nullptr && FConnection != FClientOf) RemoveFreeNotification(FConnection);
    FConnection = Value;
    if (Value != nullptr) Value->FreeNotification(this);
}

void TCustomKySQL::SetTransaction(TKyTransaction* Value) {
    if (Value == FTransaction) return;
    UnPrepare();
    if (FTransaction != nullptr) RemoveFreeNotification(FTransaction);
    FTransaction = Value;
    if (Value != nullptr) Value->FreeNotification(this);
}

void TCustomKySQL::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FConnection || AComponent == FClientOf) {
        // The statement is given up before the pointers are cleared. One component can be both the
        // connection and the one this is a client of, so each pointer is tested by itself.
        ConnectionDisconnecting();
        if (AComponent == FClientOf) FClientOf = nullptr;
        if (AComponent == FConnection) FConnection = nullptr;
    }
    if (AComponent == FTransaction) {
        UnPrepare();
        FTransaction = nullptr;
    }
}

// Nothing may be thrown from here, as destruction and removal notices must run to their end. The
// command object stays and can be bound again.
void TCustomKySQL::ConnectionDisconnecting() noexcept {
    if (FICommand == nullptr) return;
    try {
        FICommand->Unprepare();
    } catch (...) {
        // The statement goes with the attachment anyway.
    }
}

void TCustomKySQL::CreateICommand() {
    TCustomKyConnection* Connection = UsedConnection();
    if (Connection == nullptr || Connection->GetICommandClass() == nullptr) return;
    SetOwnedICommand(Connection->GetICommandClass()());
}

void TCustomKySQL::SetOwnedICommand(std::unique_ptr<TZrCommand> Command) {
    TZrCommand* Raw = Command.get();
    // FICommand moves to the new command first; the assignment to the holder then frees the old
    // one, which nothing here points to any more.
    SetICommand(Raw);
    FICommandHolder = std::move(Command);
}

void TCustomKySQL::SetICommand(TZrCommand* Value) {
    FICommand = Value;
    if (Value != nullptr) Value->SetComponent(this);
}

void TCustomKySQL::CheckConnection() {
    TCustomKyConnection* Connection = UsedConnection();
    if (Connection == nullptr) DatabaseError(SConnectionNotDefined);
    Connection->Connect();
}

bool TCustomKySQL::Prepared() const {
    return FICommand != nullptr && FICommand->GetPrepared();
}

void TCustomKySQL::UnPrepare() {
    // Does nothing without a command or with an inactive cursor, so setters can call it at any
    // time.
    if (FICommand != nullptr && FICommand->GetCursorState() != csInactive) FICommand->Unprepare();
}

void TCustomKySQL::CheckICommand() const {
    // The comparison relies on the order of the cursor states: those before csExecuting count as
    // not executed.
    if (FICommand == nullptr || FICommand->GetCursorState() < csExecuting)
        DatabaseError(SCommandNotExecuted);
}

// True means the transaction was started by this call, which makes the caller the one to finish
// it; false means it was already active.
bool TCustomKySQL::EnsureTransaction() {
    TKyTransaction* Transaction = UsedTransaction();
    if (Transaction == nullptr) DatabaseError(STransactionNotAssigned);
    if (Transaction->GetActive()) return false;
    Transaction->StartImplicitly();
    return true;
}

String TCustomKySQL::ExpandedSQL() const {
    String Expanded = FMacros.Expand(Text());
    // The replacement holds only while the expanded text equals FInsteadOf exactly; an edit or
    // another macro value brings the statement's own text back.
    if (!FInsteadOf.empty() && Expanded == FInsteadOf) return FInstead;
    return Expanded;
}

String TCustomKySQL::FinalSQL() const {
    if (!FMeetNoRow) return QuerySQL();
    // The false condition is added first and the row limit after it, so a statement that cannot
    // take FIRST 0 still returns no rows.
    return WithFirstZero(_AddWhere(QuerySQL(), "1 = 0", FNoRowParser, false, String()),
                         FNoRowParser);
}

void TCustomKySQL::SetMeetNoRow(bool Value, TSQLParserClass ParserClass) {
    if (Value == FMeetNoRow) return;
    UnPrepare();
    FMeetNoRow = Value;
    FNoRowParser = ParserClass;
}

String TCustomKySQL::QuerySQL() const {
    // A dataset's FilterSQL, then a detail's link to its master.
    String Expanded = ExpandedSQL();
    if (!FAddedCondition.empty())
        Expanded = _AddWhere(Expanded, FAddedCondition, FConditionParser, false, String());
    if (FAddedWhere.empty()) return Expanded;
    // The text with the added WHERE is kept with the text it was made from, so repeated calls do
    // not parse an unchanged statement again.
    if (Expanded != FAddedFrom || FAddedTo.empty()) {
        FAddedTo = _AddWhere(Expanded, FAddedWhere, FAddedWhereParser, false, "&");
        FAddedFrom = std::move(Expanded);
    }
    return FAddedTo;
}

void TCustomKySQL::SetAddedCondition(const String& Condition, TSQLParserClass ParserClass) {
    const String Trimmed = Trim(Condition);
    if (Trimmed == FAddedCondition && ParserClass == FConditionParser) return;
    FAddedCondition = Trimmed;
    FConditionParser = ParserClass;
    // The condition may bring parameters of its own, so it is handled like a change of the text.
    SQLChanged();
}

void TCustomKySQL::SetAddedWhere(const String& Value, TSQLParserClass ParserClass) {
    if (Value == FAddedWhere) return;
    UnPrepare();
    FAddedWhere = Value;
    FAddedWhereParser = ParserClass;
    // The kept text holds the old condition, and an unchanged statement would otherwise still
    // match it.
    FAddedFrom.clear();
    FAddedTo.clear();
    if (FParamCheck && !InState(csLoading)) ScanParams(false, true);
}

void TCustomKySQL::SetPreparedInstead(const String& From, const String& To) {
    FInsteadOf = From;
    FInstead = To;
}

// Attaches the command to the connection and transaction in use. Callers must have run
// CheckConnection and EnsureTransaction before, as neither pointer is tested here.
void TCustomKySQL::BindCommand() {
    TCustomKyConnection* Connection = UsedConnection();
    if (FClientOf != Connection) {
        if (FClientOf != nullptr) {
            FClientOf->UnregisterClient(this);
            // The notice is kept when the old connection is still the one assigned to FConnection.
            if (FClientOf != FConnection) RemoveFreeNotification(FClientOf);
        }
        FClientOf = Connection;
        Connection->RegisterClient(this);
        Connection->FreeNotification(this);
    }
    if (FICommand == nullptr) CreateICommand();
    if (FICommand == nullptr) DatabaseError(SConnectionNotDefined);
    FICommand->SetConnection(Connection->GetIConnection());
    FICommand->SetTransaction(UsedTransaction()->GetITransaction());
    // A prepared command keeps its text and descriptions. Otherwise missing parameters are added,
    // and those the application already has stay.
    if (!FICommand->GetPrepared()) {
        // Parsed again on the connection: it knows which clauses return values.
        FICommand->SetSQL(FinalSQL());
        if (FParamCheck) ScanParams(true);
    }
}

void TCustomKySQL::Prepare() {
    CheckConnection();
    // The transaction stays active after the prepare; FinishAutoCommit later knows it as one
    // started implicitly.
    EnsureTransaction();
    BindCommand();
    if (!FICommand->GetPrepared()) PrepareCommand();
}

bool TCustomKySQL::DebugOn() const {
    const TCustomKyConnection* Connection = UsedConnection();
    return FDebug || (Connection != nullptr && Connection->Debug());
}

TKyMonitorReport TCustomKySQL::StatementReport(uint8_t Kind, TObject* Obj) const {
    TKyMonitorReport R;
    TCustomKyConnection* Connection = UsedConnection();
    R.Class = Connection != nullptr ? Connection->SQLMonitorClass() : nullptr;
    // The object of the operation under way comes first, then the caller's, then this component.
    R.Obj = FOperation.Obj != nullptr ? FOperation.Obj
            : Obj != nullptr          ? Obj
                                      : const_cast<TCustomKySQL*>(this);
    R.Kind = Kind;
    R.Flag = Kind == mekPrepare ? tfQPrepare : tfQExecute;
    String Text = FinalSQL();
    // The lines' text ends with a line break.
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
        Text.pop_back();
    // R.Text below is built from the masked R.SQL and not from Text, so that secrets stay out of
    // both.
    R.SQL = MaskSQLSecrets(Text, &R.Sent);
    const String Operation = Kind == mekPrepare        ? String("Prepare")
                             : FOperation.Name.empty() ? String("Execute")
                                                       : FOperation.Name;
    R.Text = Operation + ": " + R.SQL + TCustomKySQLMonitor::GetObjectHandle(R.Obj);
    if (Kind == mekExecute) R.Params = FParams.get();
    return R;
}

void TCustomKySQL::PrepareCommand() {
    MonitoredCall(
        DebugOn(), [this] { return StatementReport(mekPrepare); },
        [this] { FICommand->Prepare(); });
    // Has to follow the prepare, which is when the descriptions can carry the server's types.
    TypesFromDescs();
}

void TCustomKySQL::ExecuteCommand(int32_t Iters, int32_t Offset) {
    MonitoredCall(
        DebugOn(), [this] { return StatementReport(mekExecute); },
        [&] { InternalExecute(Iters, Offset); });
}

void TCustomKySQL::WriteParams(int32_t Iters, int32_t Offset) {
    TParamDescs& Descs = FICommand->Params();
    // Outputs the application added by hand follow the ones the text gives.
    for (int32_t I = 0; I < FParams->Count(); ++I) {
        TKyParam& P = *FParams->Items(I);
        if (IsOutputLike(P.ParamType()) && Descs.FindParam(P.Name()) == nullptr)
            FICommand->AddParam()->SetName(P.Name());
    }
    // The arrays must reach the last row used: Iters 10 with Offset 5 needs 15 rows, Iters 1 with
    // Offset 3 needs 4, and a plain execution needs 1.
    const int32_t Rows = Iters > 1 || Offset > 0 ? Iters + Offset : 1;
    int32_t Unnamed = 0;
    for (int32_t I = 0; I < Descs.Count(); ++I) {
        TParamDesc& D = *Descs[I];
        TKyParam* P = PairedParam(*FParams, D, Unnamed);
        if (P == nullptr) continue;
        D.SetArraySize(Rows);
        AssignParam(D, *P);
    }
}

void TCustomKySQL::AssignParamKind(TParamDesc& D, const TKyParam& P) {
    // An unknown type on the parameter does not overwrite a known direction; when both are unknown
    // the parameter counts as an input. In the same way an unknown data type or a size of 0 leaves
    // the description's own.
    if (P.ParamType() != ptUnknown || D.GetParamType() == pdUnknown)
        D.SetParamType(P.ParamType() == ptUnknown ? pdInput : ToDirection(P.ParamType()));
    const uint16_t DataType = GetFieldTypeMapClass().GetDataType(P.DataType());
    if (DataType != dtUnknown) D.SetDataType(DataType);
    if (P.Size() > 0) D.SetSize(P.Size());
}

void TCustomKySQL::AssignParam(TParamDesc& D, TKyParam& P) {
    AssignParamKind(D, P);
    // Outputs get a direction, type and size but no value, since theirs comes from the execution.
    if (IsOutputLike(P.ParamType())) return;
    if (!P.Bound()) {
        D.SetIsBound(false);
        return;
    }
    if (P.IsNull()) {
        D.SetNull(true);
    } else if (NeedsEOLConversion(P)) {
        const Variant Value = P.Value();
        // Only string values are converted; a value of another kind is passed on as it is.
        D.SetValue(VarIsStr(Value) ? Variant(WithCRLF(VarToStr(Value))) : Value);
    } else {
        D.SetValue(P.Value());
    }
    D.SetIsBound(true);
}

bool TCustomKySQL::NeedsEOLConversion(const TKyParam& P) const {
    if (!IsTextBlob(P.DataType()) || !NeedConvertEOLForBlob()) return false;
    const TCustomKyConnection* Connection = UsedConnection();
    return Connection != nullptr && Connection->ConvertEOL();
}

void TCustomKySQL::AssignParamDesc(TKyParam& P, TParamDesc& D) {
    // The type is settled before the value is stored, and one already known is kept.
    if (P.DataType() == ftUnknown)
        P.SetDataType(GetFieldTypeMapClass().GetFieldType(D.GetDataType()));
    if (D.GetNull())
        P.Clear();
    else
        P.SetValue(D.GetValue());
}

void TCustomKySQL::ReadParams() {
    TParamDescs& Descs = FICommand->Params();
    for (int32_t I = 0; I < Descs.Count(); ++I) {
        TParamDesc& D = *Descs[I];
        if (D.IsInputLike()) continue;
        if (TKyParam* P = FParams->FindParam(D.GetName())) AssignParamDesc(*P, D);
    }
}

void TCustomKySQL::InternalExecute(int32_t Iters, int32_t Offset) {
    // With FValuesWritten the values are already in the command's descriptions; writing would
    // replace them with those of FParams, so both WriteParams and ReadParams are left out.
    if (!FValuesWritten) WriteParams(Iters, Offset);
    if (Iters > 1 || Offset > 0)
        FICommand->ExecuteBatch(Iters, Offset);
    else
        FICommand->Execute();
    Variant Rows;
    // A command that does not supply the count gives 0.
    FRowsAffected = FICommand->GetProp(pidRowsAffected, Rows) ? Rows.AsInteger() : 0;
    if (FReadParamsOnExecute && !FValuesWritten) ReadParams();
}

// A transaction some component started implicitly (an open, another statement) holds no
// work the application waits to commit itself: the statement's work is committed in it,
// retaining it for the datasets that read in it. One the application started waits.
void TCustomKySQL::FinishAutoCommit(bool Started, bool Success) {
    TKyTransaction* Transaction = UsedTransaction();
    if (Transaction == nullptr || !Transaction->GetActive()) return;
    if (!(Started || Transaction->StartedImplicitly())) return;
    TCustomKyConnection* Connection = UsedConnection();
    if (!(FAutoCommit && Connection != nullptr && Connection->AutoCommit())) return;
    if (!Started) {
        // A failed statement undid its own changes; a selecting one changed nothing.
        if (Success && !CursorOpen()) Transaction->CommitRetaining();
        return;
    }
    // The open cursor still reads in this transaction, so the commit is put off. The ID is noted
    // for CommitPending, which runs before the next execution or at destruction. An insert, having
    // no cursor, is committed at once below.
    if (Success && CursorOpen()) {
        FPendingTransactionID = Transaction->GetITransaction()->GetMultiTransactionID();
        FCommitPending = true;
        return;
    }
    if (Success) {
        Transaction->Commit();
        return;
    }
    try {
        Transaction->Rollback();
    } catch (...) {
        // The statement's own error is the one to report.
    }
}

void TCustomKySQL::CommitPending() {
    if (!FCommitPending) return;
    // Cleared before the commit, so a commit that fails is not tried again.
    FCommitPending = false;
    TKyTransaction* Transaction = UsedTransaction();
    if (Transaction == nullptr || !Transaction->GetActive()) return;
    // Another component may have ended that transaction and started a new one on the same object;
    // a different ID means its work is not this statement's to commit.
    if (Transaction->GetITransaction()->GetMultiTransactionID() == FPendingTransactionID)
        Transaction->Commit();
}

void TCustomKySQL::Execute(int32_t Iters, int32_t Offset) {
    ExecuteStatement(Iters, Offset, false);
}

// Nothing on the way to the execution may prepare the command again (which would describe
// its parameters afresh): a new connection or transaction unprepares the statement, so a
// prepared one still runs where it was prepared.
bool TCustomKySQL::CanExecuteWrittenValues() const {
    const TKyTransaction* Transaction = UsedTransaction();
    // Each test rules out a step that would disturb the written values: a pending commit ends the
    // transaction, an open cursor makes ExecuteStatement unprepare, and a handler may change
    // anything. Monitoring reports FParams, which this path does not fill.
    return FICommand != nullptr && FICommand->GetPrepared() && !FCommitPending && !CursorOpen() &&
           FClientOf == UsedConnection() && Transaction != nullptr && Transaction->GetActive() &&
           !BeforeExecute && !AfterExecute && !DebugOn() && !SQLMonitoringOn();
}

void TCustomKySQL::ExecuteWrittenValues() {
    // The caller must have found CanExecuteWrittenValues true and filled the descriptions. The
    // guard resets the flag even when the execution throws, so that the next Execute writes its
    // parameters again.
    FValuesWritten = true;
    const TScopeGuard Done([this] { FValuesWritten = false; });
    ExecuteStatement(1, 0, false);
}

void TCustomKySQL::ExecuteStatement(int32_t Iters, int32_t Offset, bool StartedBefore) {
    if (Iters < 1 || Offset < 0) DatabaseError(SInvalidBatchIters);
    if (BeforeExecute) BeforeExecute(this);
    // Comes before EnsureTransaction, so that this statement does not join the transaction about
    // to be committed.
    CommitPending();
    // A selecting statement runs again from a fresh cursor: the client-API command
    // would neither reopen the one it has nor run once it was read to the end.
    if (CursorOpen()) UnPrepare();
    CheckConnection();
    // EnsureTransaction stands on the left so that it runs even when StartedBefore is true. Up to
    // here an error leaves no transaction to finish; from the try on, a started one is settled on
    // every path.
    const bool Started = EnsureTransaction() || StartedBefore;
    bool Success = false;
    try {
        BindCommand();
        if (!FICommand->GetPrepared()) PrepareCommand();
        try {
            ExecuteCommand(Iters, Offset);
        } catch (EDatabaseError& E) {
            // DoError decides: true passes the error on to the outer handler, false ends the call
            // quietly after the transaction is finished as failed.
            if (UsedConnection()->DoError(E)) throw;
            FinishAutoCommit(Started, false);
            return;
        }
        Success = true;
    } catch (...) {
        // Errors from binding and preparing arrive here as well, so a transaction started for a
        // statement that never ran is rolled back under auto-commit.
        FinishAutoCommit(Started, false);
        if (AfterExecute) AfterExecute(this, false);
        throw;
    }
    FinishAutoCommit(Started, Success);
    if (AfterExecute) AfterExecute(this, true);
}

} // namespace zemfa
