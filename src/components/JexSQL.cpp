#include "components/JexSQL.h"

#include "clientapi/JexProps.h"

#include <algorithm>

namespace zemfa {

TJexSQL::TJexSQL(TComponent* Owner) : TCustomKySQL(Owner) {
    FQueryRowsAffected = true;
}

std::unique_ptr<TKyParams> TJexSQL::CreateParamsObject() {
    return std::make_unique<TJexParams>(this);
}

void TJexSQL::CreateICommand() {
    TCustomKySQL::CreateICommand();
    // Without a connection in reach: a command that gets one later.
    if (FICommand == nullptr) SetOwnedICommand(std::make_unique<TGDSCommand>());
}

void TJexSQL::SetICommand(TZrCommand* Value) {
    FICommand = dynamic_cast<TGDSCommand*>(Value);
    TCustomKySQL::SetICommand(Value);
    if (FICommand == nullptr) return;
    FICommand->SetProp(pidDescribeParams, Variant(FDescribeParams));
    FICommand->SetProp(pidQueryRowsAffected, Variant(FQueryRowsAffected));
}

void TJexSQL::SetDescribeParams(bool Value) {
    if (Value == FDescribeParams) return;
    FDescribeParams = Value;
    if (FICommand != nullptr) FICommand->SetProp(pidDescribeParams, Variant(Value));
}

void TJexSQL::SetQueryRowsAffected(bool Value) {
    if (Value == FQueryRowsAffected) return;
    FQueryRowsAffected = Value;
    if (FICommand != nullptr) FICommand->SetProp(pidQueryRowsAffected, Variant(Value));
}

TCustomKyConnection* TJexSQL::UsedConnection() const {
    TCustomKyConnection* C = TCustomKySQL::UsedConnection();
    if (C == nullptr && UseDefConnection()) C = DefaultConnection();
    return C;
}

TKyTransaction* TJexSQL::GetTransaction() const {
    TKyTransaction* T = TCustomKySQL::GetTransaction();
    if (T != nullptr) return T;
    TCustomKyConnection* C = UsedConnection();
    return C != nullptr ? C->DefaultTransaction() : nullptr;
}

void TJexSQL::AssignObjectParam(TParamDesc& ParamDesc, TJexParam& Param, TSharedObject& Object) {
    AssignParamKind(ParamDesc, Param);
    if (const uint16_t DT = Param.ObjectDataType()) ParamDesc.SetDataType(DT);
    if (!ParamDesc.IsInputLike()) return;
    // Empty with an object: the command binds the object.
    ParamDesc.SetValue(Variant());
    ParamDesc.SetItemObject(0, &Object);
    if (Param.IsNull()) ParamDesc.SetNull(true);
    ParamDesc.SetIsBound(true);
}

void TJexSQL::AssignParam(TParamDesc& ParamDesc, TKyParam& Param) {
    // A type that holds no value object skips the class test each execution would pay.
    auto* JexParam = TJexParam::MayHoldValueObject(Param.DataType())
                         ? dynamic_cast<TJexParam*>(&Param)
                         : nullptr;
    if (TSharedObject* Object = JexParam != nullptr ? JexParam->ValueObject() : nullptr) {
        AssignObjectParam(ParamDesc, *JexParam, *Object);
        return;
    }
    // An object bound at an earlier execution must not take this value: the command
    // would write a blob value into it.
    if (Param.ParamType() != ptOutput && Param.ParamType() != ptResult)
        ParamDesc.SetItemObject(0, nullptr);
    TCustomKySQL::AssignParam(ParamDesc, Param);
    // A text output's size counts characters; without Unicode mode the client-API
    // command takes it for bytes, which UTF-8 text may need four of.
    const uint16_t DT = ParamDesc.GetDataType();
    const bool Text =
        DT == dtString || DT == dtFixedChar || DT == dtWideString || DT == dtFixedWideChar;
    TGDSConnection* C = FICommand != nullptr ? FICommand->GetGDSConnection() : nullptr;
    if (Text && !ParamDesc.IsInputLike() && Param.Size() > 0 && C != nullptr && !C->GetUseUnicode())
        ParamDesc.SetSize(std::min(Param.Size() * 4, 32765));
    ParamDesc.SetPrecision(Param.Precision());
    ParamDesc.SetScale(Param.NumericScale());
}

void TJexSQL::AssignParamDesc(TKyParam& Param, TParamDesc& ParamDesc) {
    auto* JexParam = dynamic_cast<TJexParam*>(&Param);
    TSharedObject* Object = ParamDesc.GetItemObject(0);
    // A blob output hands over the blob the fetch filled, like the other value objects.
    // A NULL blob leaves the previous row's blob in the descriptor: it must not show.
    const bool IsBlob = TKyParam::IsBlobDataType(Param.DataType());
    const bool TakesObject = JexParam != nullptr &&
                             (JexParam->ObjectDataType() != 0 || (IsBlob && !ParamDesc.GetNull()));
    if (TakesObject && Object != nullptr) {
        // Read now: the row's transaction may end (auto-commit) before the value is used,
        // and an unread blob would look empty.
        if (auto* Blob = dynamic_cast<TJexBlob*>(Object)) {
            if (!Blob->GetCached()) Blob->ReadBlob();
            // As an object value, so that no earlier plain value hides it.
            JexParam->SetAsVariant(Variant::ByRef(static_cast<TObject*>(Blob)));
            return;
        }
        JexParam->SetParamObject(Object);
        return;
    }
    TCustomKySQL::AssignParamDesc(Param, ParamDesc);
    Param.SetNumericScale(ParamDesc.GetScale());
    Param.SetPrecision(ParamDesc.GetPrecision());
}

bool TJexSQL::ExecuteNext() {
    CheckICommand();
    const bool Fetched = FICommand->ExecuteNext();
    if (!Fetched) {
        CommitPending();
        return false;
    }
    TParamDescs& Descs = FICommand->Params();
    for (int32_t I = 0; I < Descs.Count(); ++I) {
        TParamDesc& D = *Descs[I];
        if (D.IsInputLike()) continue;
        if (TKyParam* P = Params().FindParam(D.GetName())) AssignParamDesc(*P, D);
    }
    return true;
}

bool TJexSQL::CursorOpen() const {
    if (FICommand == nullptr) return false;
    // Read to the end, the command stays executing until it is closed.
    const TCursorState State = FICommand->GetCursorState();
    if (State != csExecuted && State != csExecuting) return false;
    const uint16_t Type = FICommand->GetSQLType();
    return Type == stSelect || Type == stSelectForUpdate;
}

uint16_t TJexSQL::SQLType() const {
    return FICommand != nullptr ? FICommand->GetSQLType() : 0;
}

uint16_t TJexSQL::SQLTypeEx() const {
    return FICommand != nullptr ? FICommand->GetSQLTypeEx() : 0;
}

isc_stmt_handle TJexSQL::Handle() const {
    return FICommand != nullptr ? FICommand->GetStmtHandle() : 0;
}

String TJexSQL::ReadText(int32_t Id) const {
    Variant V;
    if (FICommand == nullptr || !FICommand->GetProp(Id, V)) return String();
    return VarToStr(V);
}

String TJexSQL::Plan() const {
    return ReadText(pidPlan);
}

String TJexSQL::ExplainPlan() const {
    return ReadText(pidExplainPlan);
}

} // namespace zemfa
