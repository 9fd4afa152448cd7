// The client-API transaction: one transaction handle over every connection added
// to it, started with the transaction parameter block.
#pragma once

#include "clientapi/GDSConnection.h"
#include "framework/ZrAccess.h"
#include "rtl/Classes.h"

#include <memory>
#include <vector>

namespace zemfa {

class TGDSTransaction : public TZrTransaction {
public:
    TGDSTransaction();
    // Commands and values on the transaction let go of it; an active transaction that
    // this object began is rolled back (never committed), one adopted is dropped.
    ~TGDSTransaction() override;

    bool GetInTransaction() const override { return FTransactionHandle != 0; }
    void AssignConnect(TZrTransaction* Source) override;
    void StartTransaction() override;
    // A failed commit raises the server's error; the internal rollback that follows
    // never replaces it.
    void Commit() override;
    void Rollback() override;
    void CommitRetaining() override;
    void RollbackRetaining() override;
    // The name must be an SQL identifier (plain, or double-quoted).
    void Savepoint(const String& Name) override;
    void ReleaseSavepoint(const String& Name) override;
    void RollbackToSavepoint(const String& Name) override;
    void Reset() override { FTransactionHandle = 0; }
    bool CanRestoreAfterFailover() const override;
    bool SetProp(int32_t Prop, const Variant& Value) override;
    bool GetProp(int32_t Prop, Variant& Value) override;

    // The server's number of the transaction.
    int64_t GetMultiTransactionID() override;
    // Runs SQL inside the transaction on every connection, in order.
    void ExecuteImmediate(const String& SQL);
    void AssignTransaction(TGDSTransaction* Source);
    TGDSConnection* GetConnection(int32_t Index) const;

    void SetIsolationLevel(uint8_t Value);
    void SetReadOnly(bool Value);
    TStringList& GetParams() const { return *FParams; }
    void SetParams(const TStrings& Value);
    // The parameter lines as one text split at ";" (the property 1033); kept only
    // with the custom isolation level.
    void SetTransactionParams(const String& Value);
    String GetTransactionParams() const;

    void Check(ISC_STATUS Status);
    // Raises through the connections' error path, with the secrets of every
    // connection masked.
    virtual void JexError(ISC_STATUS* StatusVector, bool UseFlag);

    TGDS* GDS() const { return FGDS; }
    isc_tr_handle GetTransactionHandle() const { return FTransactionHandle; }
    void SetTransactionHandle(isc_tr_handle Value) { FTransactionHandle = Value; }
    // Works on a transaction begun elsewhere (0 lets go of it). The handle is not this
    // object's own, so Commit and Rollback leave ending it to its owner. Raises while a
    // transaction this object began is active: its handle would be lost.
    void AdoptTransactionHandle(isc_tr_handle Value);
    isc_tr_handle* TransactionHandleCell() { return &FTransactionHandle; }
    // Counts the transactions this object began or adopted: the server closes a cursor
    // when the transaction it was opened in ends, before the next one begins.
    uint64_t Generation() const { return FGeneration; }
    ISC_STATUS* StatusVector() const { return FStatusVector->data(); }
    int32_t GetLastError() const { return FLastError; }
    // The block of the last build.
    const TBytes& GetTPB() const { return FTPB; }

private:
    void CreateTPB();
    void ParamsChanging();
    // A connection of the transaction lost its attachment (or was closed), also when it
    // has attached again since the start.
    bool AttachmentLost() const;

    isc_tr_handle FTransactionHandle = 0;
    uint64_t FGeneration = 0;
    // Each connection's attachment number at the start.
    std::vector<uint64_t> FStartAttachments;
    TBytes FTPB;
    int32_t FTPBLength = 0;
    [[maybe_unused]] bool FNeedInternalRoolback = false;
    std::unique_ptr<TStatusVector> FStatusVector;
    int32_t FLastError = 0;
    TGDS* FGDS = nullptr;
    std::unique_ptr<TStringList> FParams;
    bool FParamsChanged = true;
};

} // namespace zemfa
