// The library's metadata component: the server's metadata of a kind through the
// library's connection and transaction.
#pragma once

#include "components/JexConnection.h"
#include "components/JexTransaction.h"
#include "dbaccess/KyMetaData.h"

namespace zemfa {

class TJexMetaData : public TKyMetaData {
public:
    explicit TJexMetaData(TComponent* Owner) : TKyMetaData(Owner) {}

    TJexConnection* Connection() const { return static_cast<TJexConnection*>(GetConnection()); }
    void SetConnection(TJexConnection* Value) { TKyMetaData::SetConnection(Value); }
    // Null when the transaction given is not the library's.
    TJexTransaction* Transaction() const {
        return dynamic_cast<TJexTransaction*>(GetTransaction());
    }
    void SetTransaction(TKyTransaction* Value) override;

    // The transaction given, else the connection's default one.
    TKyTransaction* GetTransaction() const override;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexMetaData() override = default;
};

} // namespace zemfa
