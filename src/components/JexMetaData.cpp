/*
 * Creates metadata components bound to a connection and settles which transaction they read in.
 */
#include "components/JexMetaData.h"

namespace zemfa {

TComponentPtr<TKyMetaData> TJexConnection::CreateMetaData() {
    auto MetaData = MakeComponent<TJexMetaData>();
    MetaData->SetConnection(this);
    MetaData->SetTransaction(DefaultTransaction());
    // Ownership passes to the base-class pointer; nothing is destroyed here.
    return TComponentPtr<TKyMetaData>(MetaData.release());
}

TKyTransaction* TJexMetaData::GetTransaction() const {
    if (TKyTransaction* Transaction = TKyMetaData::GetTransaction()) return Transaction;
    if (Connection() != nullptr) return Connection()->DefaultTransaction();
    return nullptr;
}

// Rows read in another transaction are not this one's: the component closes.
void TJexMetaData::SetTransaction(TKyTransaction* Value) {
    TKyTransaction* Used = UsedTransaction();
    // Closes before the new transaction is stored; assigning the one already in use leaves the
    // component open.
    if (Used != nullptr && Used != Value) Close();
    TKyMetaData::SetTransaction(Value);
}

} // namespace zemfa
