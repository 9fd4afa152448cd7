#include "framework/ZrCommand.h"

#include "framework/ZrAccess.h"

namespace zemfa {

namespace {

std::unique_ptr<TParamDesc> NewParamDesc() {
    return std::make_unique<TParamDesc>();
}

} // namespace

TZrCommand::TZrCommand() = default;

TZrCommand::~TZrCommand() = default;

void TZrCommand::SetConnection(TZrConnection* Value) {
    FConnectionLink.Set(Value != nullptr ? &Value->Links() : nullptr);
    FConnection = Value;
}

void TZrCommand::SetTransaction(TZrTransaction* Value) {
    FTransactionLink.Set(Value != nullptr ? &Value->Links() : nullptr);
    FTransaction = Value;
}

void TZrCommand::LinkGone(TZrLink& Link) noexcept {
    const bool Connection = &Link == &FConnectionLink;
    if (FOnLinkGone) {
        try {
            FOnLinkGone(Connection);
        } catch (...) { // the owner's cleanup is best effort
        }
    }
    if (Connection) {
        ConnectionGone();
        FConnection = nullptr;
    } else {
        TransactionGone();
        FTransaction = nullptr;
    }
}

void TZrCommand::SetSQL(const String& Value) {
    FUserSQL = Value;
    FSQL = ParseSQL(Value, &FParams, String());
}

String TZrCommand::ParseSQL(const String& SQL, TParamDescs* /*Params*/,
                            const String& /*RenamePrefix*/) {
    return SQL;
}

void TZrCommand::Prepare() {
    SetCursorState(csPrepared);
}

void TZrCommand::Unprepare() {
    SetCursorState(csInactive);
}

bool TZrCommand::SetProp(int32_t /*Prop*/, const Variant& /*Value*/) {
    return false;
}

bool TZrCommand::GetProp(int32_t /*Prop*/, Variant& /*Value*/) {
    return false;
}

TParamDescFactory TZrCommand::GetParamDescClass() const {
    return &NewParamDesc;
}

TParamDesc* TZrCommand::AddParam() {
    TParamDesc* Param = FParams.Add(GetParamDescClass()());
    Param->SetCommand(this);
    return Param;
}

void TZrCommand::AddParamPosition(const String& Name, int32_t StartPosition, int32_t EndPosition,
                                  TParamDesc* Param) {
    FParamsInfo.push_back(TParamPosition{Name, StartPosition, EndPosition, Param});
}

void TZrCommand::ClearParams() {
    FParamsInfo.clear();
    FParams.Clear();
}

const TSQLInfo& TZrCommand::GetSQLInfo() const {
    static const TSQLInfo Info;
    return Info;
}

} // namespace zemfa
