/*
 * Turns a procedure's name into a call and runs it either to execute it or to open its rows.
 * FCallForm records which of the two forms PrepareSQL last built; None alongside a non-empty text
 * marks a statement it did not build, which is run as it stands. ExecProc, Prepare and
 * InternalOpen each switch to the form they need before handing over to the base.
 */
#include "components/JexStoredProc.h"

#include "dbaccess/KyUpdateSQL.h"
#include "rtl/Assertions.h"
#include "rtl/SysUtils.h"

#include <utility>
#include <vector>

namespace zemfa {

TJexStoredProc::TJexStoredProc(TComponent* Owner) : TCustomJexDataSet(Owner) {}

void TJexStoredProc::SetStoredProcName(const String& Value) {
    if (Value == FStoredProcName) return;
    SQL().Clear();
    FStoredProcName = Trim(Value);
    FCallForm = TCallForm::None;
    // The designer shows the parameters at once.
    const TCustomKyConnection* Connection = UsedConnection();
    if (InState(csDesigning) && !InState(csReading) && !FStoredProcName.empty() &&
        Connection != nullptr && Connection->Connected())
        PrepareSQL(false);
}

void TJexStoredProc::PrepareSQL(bool IsQuery) {
    const TCallForm Form = IsQuery ? TCallForm::Query : TCallForm::Execute;
    if (Form == FCallForm && SQL().Count() > 0) return;
    if (FStoredProcName.empty()) DatabaseError(SStoredProcNameNotDefined);
    // A change of form needs a new description even when parameters exist, since the two forms
    // need not have the same ones.
    const bool NeedDescribe = Params().Count() == 0 || Form != FCallForm;
    // The other form of the same call takes the same inputs: their values stay.
    std::vector<std::pair<String, Variant>> Inputs;
    // Values are copied out before the call is rebuilt and put back by name afterwards. Inputs
    // never bound are left alone, and a name that no longer exists is skipped.
    if (FCallForm != TCallForm::None)
        for (int32_t I = 0; I < Params().Count(); ++I) {
            const TJexParam& Param = *Params().Items(I);
            if (Param.ParamType() == ptInput && Param.Bound())
                Inputs.emplace_back(Param.Name(), Param.Value());
        }
    InternalCreateProcCall(FStoredProcName, NeedDescribe, IsQuery);
    FCallForm = Form;
    for (const auto& [Name, Value] : Inputs)
        if (TJexParam* Param = FindParam(Name); Param != nullptr && Param->ParamType() == ptInput)
            Param->SetValue(Value);
}

void TJexStoredProc::ExecProc() {
    CheckCompressBlobMode(); // before the call's parameters are described
    if (SQL().Count() == 0 || FCallForm == TCallForm::Query) PrepareSQL(false);
    Execute();
}

void TJexStoredProc::Prepare() {
    CheckCompressBlobMode();
    // A built query form is turned into the execute form here; opening turns it back.
    if (!Prepared() && (SQL().Count() == 0 || FCallForm != TCallForm::None)) PrepareSQL(false);
    TCustomJexDataSet::Prepare();
}

void TJexStoredProc::InternalOpen() {
    CheckCompressBlobMode();
    if (SQL().Count() == 0 || FCallForm == TCallForm::Execute) PrepareSQL(true);
    TCustomJexDataSet::InternalOpen();
}

void TJexStoredProc::PSSetCommandText(const String& CommandText) {
    if (!CommandText.empty()) SetStoredProcName(CommandText);
}

void TJexStoredProc::AssignTo(TPersistent& Dest) const {
    auto* Proc = dynamic_cast<TJexStoredProc*>(&Dest);
    if (Proc == nullptr) {
        TCustomJexDataSet::AssignTo(Dest);
        return;
    }
    // The name is written straight to the field: SetStoredProcName would clear the text just
    // copied.
    Proc->SetText(Text());
    Proc->FStoredProcName = FStoredProcName;
    Proc->FCallForm = FCallForm;
}

// ---- Editing ----

void TJexStoredProc::CheckUpdateStatement(TStatementType Kind, const char* Operation,
                                          const char* Property) const {
    // Passes when changes stay local, or when the dataset or its update object supplies the
    // statement. Otherwise the error comes as editing begins, not at the post.
    if (LocalUpdate() || !UpdateSQL(Kind).empty()) return;
    if (const TCustomKyUpdateSQL* Update = GetUpdateObject())
        if (!Update->SQL(Kind).empty() || Update->GetObject(Kind) != nullptr) return;
    DatabaseError(Format(SNoProcUpdateStatement, {Operation, FStoredProcName, Property}));
}

void TJexStoredProc::DoBeforeInsert() {
    TCustomJexDataSet::DoBeforeInsert();
    CheckUpdateStatement(TStatementType::stInsert, "insert", "SQLInsert");
}

void TJexStoredProc::DoBeforeEdit() {
    TCustomJexDataSet::DoBeforeEdit();
    CheckUpdateStatement(TStatementType::stUpdate, "edit", "SQLUpdate");
}

void TJexStoredProc::DoBeforeDelete() {
    TCustomJexDataSet::DoBeforeDelete();
    CheckUpdateStatement(TStatementType::stDelete, "delete", "SQLDelete");
}

} // namespace zemfa
