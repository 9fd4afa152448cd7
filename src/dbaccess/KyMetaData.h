// The framework's metadata component: a read-only dataset of the server's metadata of
// one kind ("Tables", "Columns", ...), filtered by "NAME=value" restrictions, whose rows
// come from the connection's client-API metadata object.
#pragma once

#include "dbaccess/KyConnection.h"
#include "dbaccess/KyTransaction.h"
#include "framework/MemDataSet.h"
#include "framework/ZrMetaData.h"

namespace zemfa {

inline constexpr const char* SNoMetaDataClass = "The connection has no metadata class";

// A change of kind, restrictions or connection closes the component: the rows belong
// to the request they answered.
class TKyMetaData : public TMemDataSet {
public:
    explicit TKyMetaData(TComponent* Owner);
    ~TKyMetaData() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

    const String& MetaDataKind() const { return FMetaDataKind; }
    void SetMetaDataKind(const String& Value);
    TStringList& Restrictions() { return FRestrictions; }
    void SetRestrictions(const TStrings& Value) { FRestrictions.Assign(Value); }

    TCustomKyConnection* GetConnection() const { return FConnection; }
    void SetConnection(TCustomKyConnection* Value);
    // The transaction given; the subclass may answer a default one.
    virtual TKyTransaction* GetTransaction() const { return FTransaction; }
    virtual void SetTransaction(TKyTransaction* Value);
    // GetTransaction, else the connection's default transaction.
    TKyTransaction* UsedTransaction() const;

    // Read-only: edits raise the dataset's read-only error.
    bool CanModify() const override { return false; }

protected:
    // Connects, starts the used transaction when it is not active, and asks the
    // connection's metadata object for all the rows; a transaction it started is
    // committed afterwards.
    void InternalOpen() override;
    void InternalClose() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // Ends a transaction the open started: committed after it, rolled back on its error.
    static void EndStarted(bool Started, TKyTransaction& Transaction, bool Success);

    String FMetaDataKind;
    TStringList FRestrictions;
    TCustomKyConnection* FConnection = nullptr;
    TKyTransaction* FTransaction = nullptr;
    // Holds the rows while the component is open.
    std::unique_ptr<TZrMetaData> FMetaData;
};

} // namespace zemfa
