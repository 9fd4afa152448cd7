/*
 * Base behaviour that database commands inherit. SetSQL keeps the user's text and passes it
 * through the virtual ParseSQL, which also receives the parameter list so that an override can
 * fill it. Prepare and Unprepare only request a cursor state, and descendants implement the state
 * itself. The connection and the transaction are each held as a raw pointer plus a link, and
 * LinkGone uses the link to clear the pointer.
 */
#include "framework/ZrCommand.h"

#include "framework/KyConsts.h"
#include "framework/ZrAccess.h"
#include "framework/ZrProps.h"

namespace zemfa {

namespace {

std::unique_ptr<TParamDesc> NewParamDesc() {
    return std::make_unique<TParamDesc>();
}

} // namespace

TZrCommand::TZrCommand() = default;

// The batch command refers to this command's parameters: it goes first.
TZrCommand::~TZrCommand() {
    FBatchCommand.reset();
}

void TZrCommand::SetConnection(TZrConnection* Value) {
    // The link and the pointer change together: the link is what LinkGone is later called with, so
    // a pointer set without it would be left dangling.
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
    // The pointer is cleared last, so the owner's handler and the hook can still reach the
    // connection through it.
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
    // If ParseSQL throws, FUserSQL already holds the new text while FSQL keeps the old one.
    FSQL = ParseSQL(Value, &FParams, String());
}

String TZrCommand::CreateProcCall(const String& /*Name*/, bool /*NeedDescribe*/, bool /*IsQuery*/) {
    throw ENotSupportedException("Stored procedure calls are not supported by this command");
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

bool TZrCommand::GetProp(int32_t Prop, Variant& Value) {
    if (Prop != pidCmdCounter88) return false;
    Value = Variant(FProcessedBatchIters);
    return true;
}

TParamDescFactory TZrCommand::GetParamDescClass() const {
    return &NewParamDesc;
}

TParamDesc* TZrCommand::AddParam() {
    // The first call picks the factory, the second runs it, so a descendant changes the descriptor
    // class by overriding GetParamDescClass alone.
    TParamDesc* Param = FParams.Add(GetParamDescClass()());
    Param->SetCommand(this);
    return Param;
}

void TZrCommand::AddParamPosition(const String& Name, int32_t StartPosition, int32_t EndPosition,
                                  TParamDesc* Param) {
    FParamsInfo.push_back(TParamPosition{Name, StartPosition, EndPosition, Param});
}

void TZrCommand::ClearParams() {
    // The positions hold raw pointers to the descriptors, so they go before the list does.
    FParamsInfo.clear();
    FParams.Clear();
}

void TZrCommand::ExecuteBatch(int32_t /*Iters*/, int32_t /*Offset*/) {
    throw Exception(SInvalidBatchOperation);
}

bool TZrCommand::IsValidBatchSQL() const {
    // The statement kinds of the client-API commands: INSERT 4, UPDATE 5, DELETE 6,
    // RETURNING 7.
    return FStatementKind >= 4 && FStatementKind <= 7;
}

void TZrCommand::CreateBatchCommand() {
    if (FBatchCommand) return;
    if (FConnection == nullptr) throw Exception(SConnectionNotDefined);
    std::unique_ptr<TZrCommand> Command = FConnection->CreateCommand();
    // A raw back pointer: BatchParamsInfo reads this command's positions through it, so the batch
    // command must not outlive its owner.
    Command->FBatchOwner = this;
    FBatchCommand = std::move(Command);
    FLastBatchSize = 0;
}

const TSQLInfo& TZrCommand::GetSQLInfo() const {
    static const TSQLInfo Info;
    return Info;
}

} // namespace zemfa
