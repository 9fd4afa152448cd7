/*
 * Implements what connections and transactions have in common: property access by id, command
 * creation, one-off SQL and the cleanup when either object goes. A connection makes its own
 * transaction on first use and hands it to the commands it creates. A transaction keeps a link to
 * each connection it spans; when a connection goes, the link calls back, and the transaction rolls
 * back before forgetting it. Starting and ending transactions is left to derived classes, whose
 * most derived destructor must call UnlinkAll while its overrides still exist.
 */
#include "framework/ZrAccess.h"

#include <algorithm>

#include "framework/KyConsts.h"
#include "framework/ZrProps.h"

namespace zemfa {

namespace {
inline constexpr const char* SNoCommandClass = "The connection has no command class";
inline constexpr const char* SInTransaction = "Transaction is already active";
} // namespace

TZrConnection::~TZrConnection() {
    UnlinkAll();
}

void TZrConnection::RollbackTransactions() noexcept {
    std::vector<TZrTransaction*> Transactions;
    // The transactions are gathered first, so the rollbacks run only after the walk over the links
    // has ended. Holders of other types fail the cast and are skipped.
    FLinks.ForEach([&](TZrLinkHolder& Holder) {
        if (auto* Transaction = dynamic_cast<TZrTransaction*>(&Holder))
            Transactions.push_back(Transaction);
    });
    for (TZrTransaction* Transaction : Transactions)
        Transaction->RollbackQuietly();
}

void TZrConnection::Connect(const String& /*ConnectString*/) {
    FIsValid = true;
}

// User name, password and server go through virtual setters, so an override there sees the change;
// the other two are written straight to their fields. The sort type keeps only its low 8 bits, so
// 256 would be stored as 0.
bool TZrConnection::SetProp(int32_t Prop, const Variant& Value) {
    switch (Prop) {
    case pidUsername:
        SetUsername(Value.AsString());
        return true;
    case pidPassword:
        SetPassword(Value.AsString());
        return true;
    case pidServer:
        SetServer(Value.AsString());
        return true;
    case pidAutoCommit:
        FAutoCommit = Value.AsBoolean();
        return true;
    case pidDefaultSortType:
        FDefaultSortType = static_cast<uint8_t>(Value.AsInteger());
        return true;
    default:
        return false;
    }
}

bool TZrConnection::GetProp(int32_t Prop, Variant& Value) {
    // Cleared first, so an unknown id leaves an unassigned value along with the false result.
    Value = Unassigned();
    switch (Prop) {
    case pidUsername:
        Value = FUsername;
        return true;
    case pidPassword:
        Value = FPassword;
        return true;
    case pidServer:
        Value = FServer;
        return true;
    case pidAutoCommit:
        Value = FAutoCommit;
        return true;
    case pidDefaultSortType:
        Value = FDefaultSortType;
        return true;
    default:
        return false;
    }
}

void TZrConnection::AssignConnect(TZrConnection* /*Source*/) {
    throw ENotSupportedException("This connection cannot share another connection's attachment");
}

TZrTransaction* TZrConnection::GetInternalTransaction() {
    if (!FInternalTransaction) {
        const TZrTransactionClass Factory = GetTransactionClass();
        // Nothing is stored in this case, so the class is asked for again at the next call.
        if (Factory == nullptr) return nullptr;
        FInternalTransaction = Factory();
        FInternalTransaction->AddConnection(this);
    }
    return FInternalTransaction.get();
}

void TZrConnection::InitCommandProp(TZrCommand& Command) {
    Command.SetTransaction(GetInternalTransaction());
}

std::unique_ptr<TZrCommand> TZrConnection::CreateCommand() {
    const TZrCommandClass Factory = GetCommandClass();
    if (Factory == nullptr) throw Exception(SNoCommandClass);
    std::unique_ptr<TZrCommand> Command = Factory();
    Command->SetConnection(this);
    InitCommandProp(*Command);
    return Command;
}

void TZrConnection::ReleaseCommand(std::unique_ptr<TZrCommand>& Command) {
    Command.reset();
}

void TZrConnection::ExecuteSQL(const String& SQL) {
    std::unique_ptr<TZrCommand> Command = CreateCommand();
    TZrTransaction* Transaction = Command->GetTransaction();
    // A transaction that is already active belongs to the caller: Started stays false, and it is
    // neither committed nor rolled back here. With no transaction at all, the statement simply
    // runs.
    const bool Started = Transaction != nullptr && !Transaction->GetInTransaction();
    if (Started) Transaction->StartTransaction();
    try {
        Command->SetSQL(SQL);
        Command->Execute();
    } catch (...) {
        // Asked again because the failure may already have ended the transaction.
        if (Started && Transaction->GetInTransaction()) {
            try {
                Transaction->Rollback();
            } catch (...) { // the statement's error is the one to report
            }
        }
        ReleaseCommand(Command);
        throw;
    }
    if (Started) Transaction->Commit();
    ReleaseCommand(Command);
}

TZrConnection* TZrConnections::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<size_t>(Index)];
}

int32_t TZrConnections::IndexOf(const TZrConnection* Connection) const {
    const auto It = std::find(FItems.begin(), FItems.end(), Connection);
    return It == FItems.end() ? -1 : static_cast<int32_t>(It - FItems.begin());
}

void TZrConnections::Remove(const TZrConnection* Connection) {
    const auto It = std::find(FItems.begin(), FItems.end(), Connection);
    if (It != FItems.end()) FItems.erase(It);
}

TZrTransaction::~TZrTransaction() {
    // The derived class has run UnlinkAll; the state it asks about is gone by now.
    FLinks.NotifyAll();
}

bool TZrTransaction::AddConnection(TZrConnection* Connection) {
    if (Connection == nullptr || FConnections.IndexOf(Connection) >= 0) return false;
    // Comes after the duplicate test, so adding a listed connection again returns false even while
    // a transaction is active; a new connection raises then.
    CheckInactive();
    auto Link = std::make_unique<TZrLink>(*this);
    Link->Set(&Connection->Links());
    FConnectionLinks.push_back(std::move(Link));
    FConnections.Add(Connection);
    return true;
}

bool TZrTransaction::RemoveConnection(TZrConnection* Connection) {
    const int32_t Index = FConnections.IndexOf(Connection);
    if (Index < 0) return false;
    CheckInactive();
    FConnectionLinks.erase(FConnectionLinks.begin() + Index);
    FConnections.Remove(Connection);
    return true;
}

// The iterator is found before the rollback and used after it, so Rollback and Reset must leave
// FConnectionLinks alone. The link's position selects the connection: if the second of three goes,
// Index is 1, and removing entry 1 from both lists keeps the rest paired.
void TZrTransaction::LinkGone(TZrLink& Link) noexcept {
    const auto It = std::find_if(FConnectionLinks.begin(), FConnectionLinks.end(),
                                 [&Link](const auto& Item) { return Item.get() == &Link; });
    if (It == FConnectionLinks.end()) return;
    // A transaction cannot go on without one of its attachments.
    RollbackQuietly();
    const auto Index = It - FConnectionLinks.begin();
    FConnections.Remove(FConnections.Items(static_cast<int32_t>(Index)));
    FConnectionLinks.erase(It);
}

// An adopted transaction skips Rollback and goes straight to Reset, as does one whose Rollback
// failed and left it active. Reset stands outside the try block, so an override that throws would
// end the program.
void TZrTransaction::RollbackQuietly() noexcept {
    if (!GetInTransaction()) return;
    try {
        if (FNativeTransaction) Rollback();
    } catch (...) { // nothing is committed either way; the handle goes below
    }
    if (GetInTransaction()) Reset();
}

// Dependents let go first; the rollback follows while the connections are still linked.
void TZrTransaction::UnlinkAll() noexcept {
    FLinks.NotifyAll();
    RollbackQuietly();
    for (auto& Link : FConnectionLinks)
        Link->Reset();
}

bool TZrTransaction::SetProp(int32_t Prop, const Variant& Value) {
    switch (Prop) {
    case pidIsolationLevel:
        FIsolationLevel = static_cast<uint8_t>(Value.AsInteger());
        return true;
    case pidTransactionReadOnly:
        FReadOnly = Value.AsBoolean();
        return true;
    default:
        return false;
    }
}

bool TZrTransaction::GetProp(int32_t Prop, Variant& Value) {
    Value = Unassigned();
    switch (Prop) {
    case pidIsolationLevel:
        Value = FIsolationLevel;
        return true;
    case pidTransactionReadOnly:
        Value = FReadOnly;
        return true;
    default:
        return false;
    }
}

void TZrTransaction::AssignConnect(TZrTransaction* Source) {
    // The adopted transaction was begun by another object.
    FNativeTransaction = false;
    // With nullptr the isolation level and the read-only flag keep their values.
    if (Source != nullptr) {
        FIsolationLevel = Source->FIsolationLevel;
        FReadOnly = Source->FReadOnly;
    }
}

void TZrTransaction::CheckActive() const {
    if (!GetInTransaction()) throw EDatabaseError(SNotInTransaction);
}

void TZrTransaction::CheckInactive() const {
    if (GetInTransaction()) throw EDatabaseError(SInTransaction);
}

} // namespace zemfa
