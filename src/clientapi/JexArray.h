// The array value object of an ARRAY value, as far as the connection creates it.
// Reading, writing and converting slices come with the array columns.
#pragma once

#include "client/IbaseApi.h"
#include "framework/MemData.h"
#include "rtl/System.h"

#include <cstdint>

namespace zemfa {

class TGDSConnection;
class TGDSTransaction;

// A shared value object: record slots of ARRAY columns hold its pointer as the handle,
// and the last Release frees it. The destructor stays public so that an owner that
// never shares the object may hold it alone.
class TCustomJexArray : public TSharedObject {
public:
    // Either may be null; given ones lend their handles to the array's calls.
    TCustomJexArray(TGDSConnection* Connection, TGDSTransaction* Transaction);
    ~TCustomJexArray() override = default;

    TGDSConnection* GetConnection() const { return FConnection; }
    void SetConnection(TGDSConnection* Value);
    TGDSTransaction* GetTransaction() const { return FTransaction; }
    void SetTransaction(TGDSTransaction* Value);
    isc_db_handle GetDbHandle() const { return FDbHandle; }
    isc_tr_handle GetTrHandle() const { return FTrHandle; }

    int64_t GetArrayID() const { return FArrayID; }
    void SetArrayID(int64_t Value) { FArrayID = Value; }
    virtual bool GetIsNull() const { return FArrayID == 0; }
    // Takes the value of Source (its array id).
    virtual void Assign(const TCustomJexArray& Source) { FArrayID = Source.FArrayID; }

private:
    TGDSConnection* FConnection = nullptr;
    TGDSTransaction* FTransaction = nullptr;
    isc_db_handle FDbHandle = 0;
    isc_tr_handle FTrHandle = 0;
    int64_t FArrayID = 0;
};

} // namespace zemfa
