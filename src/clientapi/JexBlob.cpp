#include "clientapi/JexBlob.h"

namespace zemfa {

TJexBlob::TJexBlob(TGDSConnection* Connection, TGDSTransaction* Transaction, bool IsUnicode)
    : TCompressedBlob(IsUnicode), FConnection(Connection), FTransaction(Transaction) {}

} // namespace zemfa
