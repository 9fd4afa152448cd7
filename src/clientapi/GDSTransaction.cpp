#include "clientapi/GDSTransaction.h"

#include "client/InfoReader.h"
#include "clientapi/JexEncoding.h"
#include "clientapi/JexMessages.h"
#include "clientapi/JexProps.h"
#include "clientapi/JexTPB.h"
#include "clientapi/JexText.h"
#include "rtl/ScopeGuard.h"

#include <cctype>
#include <vector>

namespace zemfa {

namespace {

// One entry of the transaction-existence block array of isc_start_multiple.
struct TTEB {
    isc_db_handle* Database;
    int32_t TPBLength;
    const uint8_t* TPB;
};

// A plain identifier, or a double-quoted one with inner quotes doubled: the name
// is spliced into SQL text, so nothing else may pass.
bool IsSQLIdentifier(const String& Name) {
    if (Name.empty() || Name.size() > 252) return false;
    if (Name.front() == '"') {
        if (Name.size() < 3 || Name.back() != '"') return false;
        for (size_t I = 1; I + 1 < Name.size(); ++I) {
            if (Name[I] != '"') continue;
            if (I + 2 >= Name.size() || Name[I + 1] != '"') return false;
            ++I;
        }
        return true;
    }
    if (!std::isalpha(static_cast<unsigned char>(Name.front()))) return false;
    for (const char C : Name) {
        const auto U = static_cast<unsigned char>(C);
        if (!std::isalnum(U) && C != '_' && C != '$') return false;
    }
    return true;
}

String SavepointName(const String& Name) {
    if (!IsSQLIdentifier(Name)) RaiseError("Invalid savepoint name: " + Name);
    return Name;
}

} // namespace

TGDSTransaction::TGDSTransaction()
    : FStatusVector(std::make_unique<TStatusVector>()), FParams(std::make_unique<TStringList>()) {
    FStatusVector->fill(0);
    FParams->SetOnChange([this](TObject*) { FParamsChanged = true; });
    FParams->SetOnChanging([this](TObject*) { ParamsChanging(); });
}

TGDSTransaction::~TGDSTransaction() {
    UnlinkAll();
    FTransactionHandle = 0;
}

void TGDSTransaction::ParamsChanging() {
    if (FNativeTransaction) CheckInactive();
}

TGDSConnection* TGDSTransaction::GetConnection(int32_t Index) const {
    return static_cast<TGDSConnection*>(FConnections.Items(Index));
}

void TGDSTransaction::AssignConnect(TZrTransaction* Source) {
    TZrTransaction::AssignConnect(Source);
    const auto* GDSSource = dynamic_cast<const TGDSTransaction*>(Source);
    FTransactionHandle = GDSSource != nullptr ? GDSSource->FTransactionHandle : 0;
    FGDS = GDSSource != nullptr ? GDSSource->FGDS : nullptr;
}

void TGDSTransaction::AssignTransaction(TGDSTransaction* Source) {
    if (Source == this) return;
    CheckInactive();
    FTransactionHandle = Source != nullptr ? Source->FTransactionHandle : 0;
}

void TGDSTransaction::AdoptTransactionHandle(isc_tr_handle Value) {
    if (FNativeTransaction) CheckInactive();
    FNativeTransaction = false;
    FTransactionHandle = Value;
    ++FGeneration;
    if (FConnections.Count() > 0 && GetConnection(0)->GDS() != nullptr)
        FGDS = GetConnection(0)->GDS();
}

bool TGDSTransaction::CanRestoreAfterFailover() const {
    return FReadOnly && FIsolationLevel == ilReadCommitted;
}

bool TGDSTransaction::SetProp(int32_t Prop, const Variant& Value) {
    switch (Prop) {
    case pidIsolationLevel:
        SetIsolationLevel(static_cast<uint8_t>(Value.AsInteger()));
        return true;
    case pidTransactionReadOnly:
        SetReadOnly(Value.AsBoolean());
        return true;
    case pidTransactionParams:
        SetTransactionParams(Value.AsString());
        return true;
    default:
        return TZrTransaction::SetProp(Prop, Value);
    }
}

bool TGDSTransaction::GetProp(int32_t Prop, Variant& Value) {
    if (Prop != pidTransactionParams) return TZrTransaction::GetProp(Prop, Value);
    Value = GetTransactionParams();
    return true;
}

void TGDSTransaction::SetIsolationLevel(uint8_t Value) {
    if (Value == FIsolationLevel) return;
    FIsolationLevel = Value;
    FParamsChanged = true;
}

void TGDSTransaction::SetReadOnly(bool Value) {
    if (Value == FReadOnly) return;
    FReadOnly = Value;
    FParamsChanged = true;
}

void TGDSTransaction::SetParams(const TStrings& Value) {
    if (FIsolationLevel != ilCustom) {
        FParams->Assign(Value);
        return;
    }
    FParams->Clear();
    const String Text = Value.Text();
    if (!Text.empty())
        for (const String& Line : SplitParamLines(Text))
            FParams->Add(Line);
}

void TGDSTransaction::SetTransactionParams(const String& Value) {
    FParams->Clear();
    if (FIsolationLevel != ilCustom) return;
    for (const String& Line : SplitParamLines(Trim(Value)))
        FParams->Add(Line);
}

String TGDSTransaction::GetTransactionParams() const {
    return Trim(FParams->Text());
}

void TGDSTransaction::CreateTPB() {
    std::vector<String> Lines;
    for (int32_t I = 0; I < FParams->Count(); ++I)
        Lines.push_back(FParams->Strings(I));
    TScopeGuard Reset([&] {
        FTPB.clear();
        FTPBLength = 0;
    });
    FTPB = zemfa::CreateTPB(FIsolationLevel, FReadOnly, Lines);
    FTPBLength = static_cast<int32_t>(FTPB.size());
    Reset.Dismiss();
}

void TGDSTransaction::StartTransaction() {
    CheckInactive();
    if (FConnections.Count() == 0) RaiseError(SNoConnectionsInTransaction);
    for (int32_t I = 0; I < FConnections.Count(); ++I)
        if (!GetConnection(I)->GetConnected()) RaiseError(SConnClosedOnTrStart);
    FGDS = GetConnection(0)->GDS();
    if (FParamsChanged) {
        CreateTPB();
        FParamsChanged = false;
    }
    std::vector<TTEB> TEB;
    for (int32_t I = 0; I < FConnections.Count(); ++I)
        TEB.push_back({GetConnection(I)->DatabaseHandleCell(), FTPBLength, FTPB.data()});
    const ISC_STATUS Status = CallClient(*FGDS, [&] {
        return FGDS->isc_start_multiple(StatusVector(), &FTransactionHandle,
                                        static_cast<short>(TEB.size()), TEB.data());
    });
    Check(Status);
    ++FGeneration;
    FNativeTransaction = true;
    FStartAttachments.clear();
    for (int32_t I = 0; I < FConnections.Count(); ++I)
        FStartAttachments.push_back(GetConnection(I)->AttachmentNumber());
}

void TGDSTransaction::Commit() {
    CheckActive();
    if (!FNativeTransaction) return;
    if (FGDS->AlerterFatalError() || AttachmentLost()) {
        // The attachment is gone: nothing was committed, and the caller must know.
        FTransactionHandle = 0;
        RaiseError("The transaction was not committed: the connection to the server is lost");
    }
    const ISC_STATUS Status = CallClient(
        *FGDS, [&] { return FGDS->isc_commit_transaction(StatusVector(), &FTransactionHandle); });
    if (Status == 0) {
        FTransactionHandle = 0;
        return;
    }
    // The server keeps a transaction whose commit failed: it stays active, so that the
    // caller can roll it back. One lost with its attachment is gone.
    if (IsFatalError(static_cast<int32_t>(StatusVector()[1]))) FTransactionHandle = 0;
    Check(Status);
}

void TGDSTransaction::Rollback() {
    CheckActive();
    if (!FNativeTransaction) return;
    // A lost attachment took its transactions with it.
    if (FGDS->AlerterFatalError() || AttachmentLost()) {
        FTransactionHandle = 0;
        return;
    }
    const ISC_STATUS Status = CallClient(
        *FGDS, [&] { return FGDS->isc_rollback_transaction(StatusVector(), &FTransactionHandle); });
    // The client clears the handle of a transaction that ended. A refused rollback (a
    // cancel, for one) leaves the transaction open on the server: the handle stays for
    // the next try, or the attachment could never detach. A lost attachment took it along.
    if (Status == 0 || IsFatalError(static_cast<int32_t>(StatusVector()[1])))
        FTransactionHandle = 0;
    Check(Status);
}

void TGDSTransaction::CommitRetaining() {
    CheckActive();
    const ISC_STATUS Status = CallClient(
        *FGDS, [&] { return FGDS->isc_commit_retaining(StatusVector(), &FTransactionHandle); });
    Check(Status);
}

void TGDSTransaction::RollbackRetaining() {
    CheckActive();
    const ISC_STATUS Status = CallClient(
        *FGDS, [&] { return FGDS->isc_rollback_retaining(StatusVector(), &FTransactionHandle); });
    Check(Status);
}

void TGDSTransaction::Savepoint(const String& Name) {
    CheckActive();
    ExecuteImmediate("SAVEPOINT " + SavepointName(Name));
}

void TGDSTransaction::ReleaseSavepoint(const String& Name) {
    CheckActive();
    ExecuteImmediate("RELEASE SAVEPOINT " + SavepointName(Name));
}

void TGDSTransaction::RollbackToSavepoint(const String& Name) {
    CheckActive();
    ExecuteImmediate("ROLLBACK TO SAVEPOINT " + SavepointName(Name));
}

void TGDSTransaction::ExecuteImmediate(const String& SQL) {
    TBytes Statement = DefaultEncodingBytes(SQL);
    Statement.push_back(0);
    for (int32_t I = 0; I < FConnections.Count(); ++I) {
        TGDSConnection* Connection = GetConnection(I);
        TGDS& GDS = *Connection->GDS();
        const ISC_STATUS Status = CallClient(GDS, [&] {
            return GDS.isc_dsql_execute_immediate(
                StatusVector(), Connection->DatabaseHandleCell(), &FTransactionHandle, 0,
                reinterpret_cast<const char*>(Statement.data()),
                static_cast<unsigned short>(Connection->GetSQLDialect()), nullptr);
        });
        Check(Status);
    }
}

int64_t TGDSTransaction::GetMultiTransactionID() {
    CheckActive();
    const char Request = isc_info_tra_id;
    TBytes Reply(64, 0);
    const ISC_STATUS Status = CallClient(*FGDS, [&] {
        return FGDS->isc_transaction_info(StatusVector(), &FTransactionHandle, 1, &Request,
                                          static_cast<short>(Reply.size()),
                                          reinterpret_cast<char*>(Reply.data()));
    });
    Check(Status);
    TInfoReader R(Reply);
    if (!R.Next() || (R.Length() != 4 && R.Length() != 8))
        RaiseError("Unsupported length of TransactionID (isc_info_tra_id)");
    return R.Value();
}

void TGDSTransaction::Check(ISC_STATUS Status) {
    if (Status < 1) return;
    if (FConnections.Count() == 1)
        GetConnection(0)->JexError(StatusVector(), true, FComponent);
    else
        JexError(StatusVector(), true);
}

void TGDSTransaction::JexError(ISC_STATUS* Vector, bool /*UseFlag*/) {
    std::vector<const TGDSConnection*> Connections;
    for (int32_t I = 0; I < FConnections.Count(); ++I)
        Connections.push_back(GetConnection(I));
    EJexError Error = StatusError(*FGDS, Vector, Connections);
    FLastError = Error.ErrorCode();
    throw Error;
}

bool TGDSTransaction::AttachmentLost() const {
    for (int32_t I = 0; I < FConnections.Count(); ++I) {
        const TGDSConnection* C = GetConnection(I);
        if (!C->GetConnected()) return true;
        // A handle of the old attachment must not reach the new one.
        if (size_t(I) < FStartAttachments.size() &&
            C->AttachmentNumber() != FStartAttachments[size_t(I)])
            return true;
    }
    return false;
}

} // namespace zemfa
