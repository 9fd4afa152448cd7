// The value object of a BLOB column: the framework's blob with the server's blob id and
// the options the record set gives it. Reading and writing the server blob come with the
// blob object's own work; here the object carries what a fetch hands it.
#pragma once

#include "framework/MemData.h"

#include <cstdint>

namespace zemfa {

class TGDSConnection;
class TGDSTransaction;

class TJexBlob : public TCompressedBlob {
public:
    // Either may be null (a blob not bound to a database yet).
    TJexBlob(TGDSConnection* Connection, TGDSTransaction* Transaction, bool IsUnicode = false);

    TGDSConnection* GetConnection() const { return FConnection; }
    TGDSTransaction* GetTransaction() const { return FTransaction; }
    // The server blob id (ISC_QUAD as a 64-bit integer); 0 means no server blob.
    int64_t GetID() const { return FID; }
    void SetID(int64_t Value) { FID = Value; }
    int32_t GetCharsetID() const { return FCharsetID; }
    void SetCharsetID(int32_t Value) { FCharsetID = Value; }
    int32_t GetSubType() const { return FSubType; }
    void SetSubType(int32_t Value) { FSubType = Value; }
    bool GetCached() const { return FCached; }
    void SetCached(bool Value) { FCached = Value; }
    bool GetStreamed() const { return FStreamed; }
    void SetStreamed(bool Value) { FStreamed = Value; }
    // Set by a fetch: the value must be read from the server before it is used.
    bool GetNeedReadBlob() const { return FNeedReadBlob; }
    void SetNeedReadBlob(bool Value) { FNeedReadBlob = Value; }

protected:
    ~TJexBlob() override = default;

private:
    TGDSConnection* FConnection;
    TGDSTransaction* FTransaction;
    int64_t FID = 0;
    int32_t FCharsetID = -1;
    int32_t FSubType = 0;
    bool FCached = true;
    bool FStreamed = false;
    bool FNeedReadBlob = false;
};

} // namespace zemfa
