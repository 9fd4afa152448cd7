// Wrapper of the Firebird object interface: DECFLOAT and INT128 text conversions, the
// statement interface of a classic statement handle, and the status of each call.
#pragma once

#include "client/IbaseApi.h"
#include "client/JexFBIntf.h"
#include "client/TimeZoneUtils.h"
#include "foundation/ZrTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace zemfa {

class TGDS;

// Level of the client's object interface.
enum TOOApiVersion { ooNotSupported = 0, ooVer3 = 1, ooVer4 = 2 };

// The four names of one column, read from the output message metadata.
struct TMessageMetadata {
    String SqlName;
    String RelName;
    String OwnName;
    String AliasName;
};

// Selects one member of TMessageMetadata.
enum TMetaField { mfSqlName, mfRelName, mfOwnName, mfAliasName };

class TOOApi {
public:
    TOOApi();
    TOOApi(TGDS* GDS, TOOApiVersion Version);
    ~TOOApi();
    TOOApi(const TOOApi&) = delete;
    TOOApi& operator=(const TOOApi&) = delete;

    // Obtains the master interface; False (and no master) when the client fails or raises.
    bool Init();

    TOOApiVersion Version() const { return FVersion; }
    TGDS* GDS() const { return FGDS; }
    IMaster* MasterIntf() const { return FMaster; }
    IUtil* UtilIntf() { return GetUtilIntf(); }
    IStatus* StatusIntf() { return GetStatusIntf(); }
    TTimeZoneUtils* TimeZoneUtils() const { return FTimeZoneUtils.get(); }
    // The binding hands over the time-zone utilities it created for this wrapper.
    void SetTimeZoneUtils(std::unique_ptr<TTimeZoneUtils> Value);

    // The calling thread's status object, cleared for the next client call. Each thread
    // has its own, so an error stays with the call that caused it. Null without a master.
    IStatus* GetStatusIntf();
    // Whether the calling thread's last object-interface call reported an error.
    bool InErrorState() const;
    // Errors of the calling thread's status; null when it has none yet.
    const intptr_t* GetStatusVector() const;
    static const intptr_t* GetStatusVector(const IStatus* StatusIntf);
    // SQL code of a status vector (isc_sqlcode); 0 for null.
    int32_t GetErrorCode(const intptr_t* StatusVector) const;
    int32_t GetErrorCode(const IStatus* StatusIntf) const;
    int32_t GetErrorCode() const;

    IUtil* GetUtilIntf();

    // The object-interface statement of a prepared classic statement. ErrorCode is the
    // entry point's status result; the interface is null when it is not 0.
    IStatement* GetStatementIntf(ISC_STATUS* Status_Vector, isc_stmt_handle* Stmt_Handle,
                                 intptr_t& ErrorCode);
    IMessageMetadata* GetMessageMetadataIntf(IStatement* StatementIntf);

    // Text of the DECFLOAT(16) (SQLType 32760, 8 bytes) or DECFLOAT(34) (32762, 16 bytes)
    // value at BufPtr. Errors are left in the status: callers test InErrorState.
    AnsiString SQLDecFloatToStr(const void* BufPtr, uint32_t SQLType);
    // Stores the value of Value into the buffer; other type codes write nothing.
    void StrToSQLDecFloat(uint32_t SQLType, const AnsiString& Value, void* BufPtr);
    // Text of the 16-byte integer at BufPtr read with the SQL scale (0 or negative).
    AnsiString Int128ToStr(const void* BufPtr, int32_t Scale);
    void StrToInt128(int32_t Scale, const AnsiString& Value, void* BufPtr);

private:
    // Text buffer that the client writes conversions into.
    static constexpr unsigned TextBufferSize = 64;

    IStatus* ThreadStatus(bool Create) const;
    // The util interface when its version reaches Required; otherwise an error in the
    // calling thread's status and null, so an older client is never called past its end.
    IUtil* UtilOfVersion(uintptr_t Required);
    IStatus* RequireStatus();

    TGDS* FGDS = nullptr;
    TOOApiVersion FVersion = ooNotSupported;
    IMaster* FMaster = nullptr;
    IUtil* FUtil = nullptr;
    std::mutex FUtilLock;
    std::unique_ptr<TTimeZoneUtils> FTimeZoneUtils;

    mutable std::mutex FStatusLock;
    mutable std::map<std::thread::id, IStatus*> FStatuses;
};

} // namespace zemfa
