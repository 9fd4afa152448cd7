#include "clientapi/JexArray.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"

namespace zemfa {

TCustomJexArray::TCustomJexArray(TGDSConnection* Connection, TGDSTransaction* Transaction) {
    SetConnection(Connection);
    SetTransaction(Transaction);
}

void TCustomJexArray::SetConnection(TGDSConnection* Value) {
    FConnection = Value;
    if (Value != nullptr) FDbHandle = Value->GetDatabaseHandle();
}

void TCustomJexArray::SetTransaction(TGDSTransaction* Value) {
    FTransaction = Value;
    if (Value != nullptr) FTrHandle = Value->GetTransactionHandle();
}

} // namespace zemfa
