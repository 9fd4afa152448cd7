// Creating, dropping and dumping the database, listing its generators, and what the
// attachment tells about itself.
#include "clientapi/GDSMetaData.h"
#include "clientapi/JexProps.h"
#include "components/JexComponentMessages.h"
#include "components/JexConnection.h"
#include "components/JexTransaction.h"
#include "framework/KyConsts.h"
#include "framework/ZrProps.h"
#include "rtl/ScopeGuard.h"

namespace zemfa {

namespace {

// The parts of the database text pushed before a create or dump, so that a database text
// with a server part wins over the separate settings.
void PushConnectProps(const TJexConnection& Connection, TGDSConnection& C) {
    String Server, Port, Path;
    TJexProtocol Protocol;
    Connection.GetConnectProps(Server, Port, Protocol, Path);
    C.SetServer(Server);
    C.SetProp(pidPort, Variant(Port));
    C.SetProp(pidProtocol, Variant(static_cast<int32_t>(Protocol)));
    C.SetProp(pidIPVersion, Variant(static_cast<int32_t>(Connection.Options().IPVersion())));
    C.SetProp(pidDatabase, Variant(Path));
}

} // namespace

void TJexConnection::CreateDatabase() {
    // An empty name raises before Disconnect runs, so a failed call leaves an open attachment as
    // it was.
    if (FDatabase.empty()) DatabaseError(SDatabaseNameMissing);
    Disconnect();
    CreateIConnection();
    // The inner connection has to exist by now, which is why CreateIConnection runs first. All
    // settings go in before the create call, as they describe the attachment it opens.
    PushConnectProps(*this, *FIConnection);
    const TJexConnectionOptions& O = Options();
    Push(pidSQLDialect, Variant(SQLDialect()));
    Push(pidTrustedAuthentication, Variant(O.TrustedAuthentication()));
    Push(pidNoDBTriggers, Variant(O.NoDBTriggers()));
    Push(pidWireCompression, Variant(O.WireCompression()));
    Push(pidEnableJexTimeStampTZ, Variant(O.EnableJexTimeStampTZ()));
    FIConnection->CreateDatabase();
}

void TJexConnection::DropDatabase() {
    if (!Connected()) DatabaseError(SConnectionIsClosed);
    // Transactions are ended while the attachment still exists; the drop takes the attachment away
    // with the database.
    DisconnectTransaction();
    FIConnection->DropDatabase();
}

void TJexConnection::OnlineDump(const String& FileName, bool Overwrite,
                                const std::vector<Variant>& AdditionalFiles) {
    // No open attachment is required: the inner connection is made on demand, and the login
    // settings are pushed here because this path does not go through a connect.
    CreateIConnection();
    PushConnectProps(*this, *FIConnection);
    Push(pidUsername, Variant(Username()));
    Push(pidPassword, Variant(Password()));
    Push(pidRole, Variant(Options().Role()));
    Push(pidTrustedAuthentication, Variant(Options().TrustedAuthentication()));
    FIConnection->OnlineDump(FileName, Overwrite, AdditionalFiles);
}

void TJexConnection::GetGeneratorNames(TStrings& List, bool WithSystem) {
    if (!Connected()) DatabaseError(SConnectionIsClosed);
    TKyTransaction* Transaction = TCustomKyConnection::DefaultTransaction();
    // Remembered before starting, so that a transaction the caller already had active is neither
    // restarted nor rolled back here.
    const bool Started = !Transaction->GetActive();
    if (Started) Transaction->StartTransaction();
    // Declared before MetaData, so it is destroyed after it: the metadata object is gone when the
    // rollback runs. It also runs when the query or the field lookup throws.
    TScopeGuard EndStarted([&] {
        if (Started) Transaction->Rollback();
    });
    TGDSMetaData MetaData;
    MetaData.SetConnection(FIConnection);
    MetaData.SetTransaction(Transaction->GetITransaction());
    TStringList Restrictions;
    if (!WithSystem) Restrictions.Add("SCOPE=LOCAL");
    TMemData* Data = MetaData.GetMetaData("Generators", Restrictions);
    TFieldDesc& Name = Data->Fields().FieldByName("GENERATOR_NAME");
    // Cleared only after the query and the field lookup succeeded, so an exception from either
    // leaves the caller's list intact.
    List.Clear();
    Data->SetToBegin();
    while (Data->GetNextRecord(nullptr))
        List.Add(Data->GetFieldValue(Name, Data->GetCurrentRecord()).AsString());
}

void TJexConnection::AssignConnect(TJexConnection* Source) {
    // Assigning a connection to itself must stop here, as the Disconnect below would close the
    // very attachment to be shared.
    if (Source == this) return;
    Disconnect();
    CreateIConnection();
    // The source may never have been opened; making its inner connection keeps a non-null source
    // from being passed on as null, which stands for no source.
    if (Source != nullptr) Source->CreateIConnection();
    FIConnection->AssignConnect(Source != nullptr ? Source->FIConnection : nullptr);
}

isc_db_handle TJexConnection::Handle() const {
    return FIConnection != nullptr ? FIConnection->GetDatabaseHandle() : 0;
}

void TJexConnection::SetHandle(isc_db_handle Value) {
    // A zero handle on a component without an inner connection does nothing, so clearing a handle
    // never creates one.
    if (FIConnection == nullptr && Value != 0) CreateIConnection();
    if (FIConnection != nullptr) FIConnection->SetDatabaseHandle(Value);
}

bool TJexConnection::HandleIsShared() const {
    return FIConnection != nullptr && !FIConnection->GetNativeConnection();
}

bool TJexConnection::IsReadOnly() {
    // Without an inner connection, or when the property comes back null, the database counts as
    // writable.
    if (FIConnection == nullptr) return false;
    Variant Value;
    FIConnection->GetProp(pidDatabaseReadOnly, Value);
    return !Value.IsNull() && Value.AsBoolean();
}

int32_t TJexConnection::DBSQLDialect() {
    // Dialect 3 is the answer whenever the database's own dialect is not known.
    if (FIConnection == nullptr) return 3;
    Variant Value;
    FIConnection->GetProp(pidDBSQLDialect, Value);
    return Value.IsNull() ? 3 : Value.AsInteger();
}

TGDSDatabaseInfo& TJexConnection::DatabaseInfo() {
    // A reference cannot be null, so the inner connection is created here where the neighbouring
    // getters return a default.
    CreateIConnection();
    return FIConnection->DatabaseInfo();
}

int32_t TJexConnection::LastError() const {
    return FIConnection != nullptr ? FIConnection->GetLastError() : 0;
}

void TJexConnection::SetLastError(int32_t Value) {
    // Without an inner connection the value is dropped, and LastError keeps returning 0.
    if (FIConnection != nullptr) FIConnection->SetLastError(Value);
}

bool TJexConnection::IsFirebirdConnection() {
    return FIConnection != nullptr && FIConnection->IsFBServer();
}

bool TJexConnection::IsClientFB3() const {
    return FIConnection != nullptr && FIConnection->IsClientFB3();
}

int32_t TJexConnection::GetMajorServerVersion() {
    // 0 means the version is unknown, so a test for a minimum version fails without a connection.
    return FIConnection != nullptr ? FIConnection->GetMajorServerVersion() : 0;
}

int32_t TJexConnection::GetMinorServerVersion() {
    return FIConnection != nullptr ? FIConnection->GetMinorServerVersion() : 0;
}

} // namespace zemfa
