/*
 * Hands out the master, util and status interfaces of one client library and uses them to convert
 * DECFLOAT and INT128 values to and from text. Init has to succeed first, because the util
 * interface and the status objects both come from the master it fetches; they are obtained on
 * demand and cached under two separate mutexes. A conversion checks the util version, asks for a
 * converter and passes the calling thread's status along. A client failure stays in that status
 * until the thread asks for it again, so the caller reads it straight after the call.
 */
#include "client/OOApi.h"

#include "client/GDS.h"
#include "client/JexError.h"
#include "rtl/SysUtils.h"

#include <cstring>

namespace zemfa {

namespace {
const char* const SNoObjectInterface = "The client library offers no object interface";
} // namespace

TOOApi::TOOApi() = default;

// GDS is borrowed: the destructor does not release it.
TOOApi::TOOApi(TGDS* GDS, TOOApiVersion Version) : FGDS(GDS), FVersion(Version) {}

TOOApi::~TOOApi() {
    // The time-zone utilities hold a pointer back to this wrapper, so they go before the
    // interfaces they reach through it.
    FTimeZoneUtils.reset();
    FUtil = nullptr;
    // Status objects are the client's and must go back to it before it is unloaded.
    for (auto& Entry : FStatuses)
        Entry.second->dispose();
    FStatuses.clear();
    FMaster = nullptr;
}

bool TOOApi::Init() {
    try {
        // A null FGDS counts as a failed start, just like an entry point that returns null.
        FMaster = FGDS != nullptr ? FGDS->fb_get_master_interface() : nullptr;
    } catch (...) {
        FMaster = nullptr;
    }
    return FMaster != nullptr;
}

void TOOApi::SetTimeZoneUtils(std::unique_ptr<TTimeZoneUtils> Value) {
    FTimeZoneUtils = std::move(Value);
}

// Looks the status up by thread id under the lock. With Create false it only looks, so asking for
// errors on a thread without a status makes none.
IStatus* TOOApi::ThreadStatus(bool Create) const {
    std::lock_guard<std::mutex> Guard(FStatusLock);
    const auto Found = FStatuses.find(std::this_thread::get_id());
    if (Found != FStatuses.end()) return Found->second;
    if (!Create || FMaster == nullptr) return nullptr;
    IStatus* Status = FMaster->getStatus();
    // A null status is not stored, so the next call asks the master again.
    if (Status != nullptr) FStatuses.emplace(std::this_thread::get_id(), Status);
    return Status;
}

IStatus* TOOApi::GetStatusIntf() {
    IStatus* Status = ThreadStatus(true);
    // init wipes the previous error. Read InErrorState or the vector before calling this again;
    // those go through ThreadStatus, which leaves the status as it is.
    if (Status != nullptr) Status->init();
    return Status;
}

IStatus* TOOApi::RequireStatus() {
    IStatus* Status = GetStatusIntf();
    if (Status == nullptr) RaiseError(SNoObjectInterface);
    return Status;
}

bool TOOApi::InErrorState() const {
    const IStatus* Status = ThreadStatus(false);
    // Only the error bit counts: a status that holds just warnings answers false.
    return Status != nullptr && (Status->getState() & IStatus::STATE_ERRORS) != 0;
}

const intptr_t* TOOApi::GetStatusVector() const {
    return GetStatusVector(ThreadStatus(false));
}

const intptr_t* TOOApi::GetStatusVector(const IStatus* StatusIntf) {
    return StatusIntf != nullptr ? StatusIntf->getErrors() : nullptr;
}

int32_t TOOApi::GetErrorCode(const intptr_t* StatusVector) const {
    if (StatusVector == nullptr || FGDS == nullptr) return 0;
    return FGDS->isc_sqlcode(StatusVector);
}

int32_t TOOApi::GetErrorCode(const IStatus* StatusIntf) const {
    return StatusIntf != nullptr ? GetErrorCode(StatusIntf->getErrors()) : 0;
}

int32_t TOOApi::GetErrorCode() const {
    return GetErrorCode(ThreadStatus(false));
}

IUtil* TOOApi::GetUtilIntf() {
    std::lock_guard<std::mutex> Guard(FUtilLock);
    // A null answer is not kept, so a later call tries again.
    if (FUtil == nullptr && FMaster != nullptr) FUtil = FMaster->getUtilInterface();
    return FUtil;
}

IUtil* TOOApi::UtilOfVersion(uintptr_t Required) {
    IUtil* Util = GetUtilIntf();
    if (Util != nullptr && Util->Version() >= Required) return Util;
    const intptr_t Found = Util != nullptr ? static_cast<intptr_t>(Util->Version()) : 0;
    // The two numbers are the wanted and the found version: with Required 4 and a util of version
    // 2 the vector carries 4, then 2. Without a util the second is 0.
    const intptr_t Errors[] = {isc_arg_gds,    isc_interface_version_too_old,
                               isc_arg_number, static_cast<intptr_t>(Required),
                               isc_arg_number, Found,
                               isc_arg_end};
    RequireStatus()->setErrors(Errors);
    return nullptr;
}

IStatement* TOOApi::GetStatementIntf(ISC_STATUS* Status_Vector, isc_stmt_handle* Stmt_Handle,
                                     intptr_t& ErrorCode) {
    if (FGDS == nullptr) RaiseError(SNoObjectInterface);
    IStatement* Result = nullptr;
    // Errors go to the caller's Status_Vector, not to the thread's status, so InErrorState says
    // nothing about this call.
    ErrorCode = FGDS->fb_get_statement_interface(Status_Vector, &Result, Stmt_Handle);
    return ErrorCode == 0 ? Result : nullptr;
}

IMessageMetadata* TOOApi::GetMessageMetadataIntf(IStatement* StatementIntf) {
    if (StatementIntf == nullptr) return nullptr;
    return StatementIntf->getOutputMetadata(RequireStatus());
}

namespace {
// The client's text, which it terminates within the buffer it was given.
AnsiString TextOf(char* Buffer, size_t Size) {
    // A buffer that no converter wrote to is still all zeros and yields empty text.
    Buffer[Size - 1] = '\0';
    return AnsiString(static_cast<const char*>(Buffer));
}
} // namespace

AnsiString TOOApi::SQLDecFloatToStr(const void* BufPtr, uint32_t SQLType) {
    char Text[TextBufferSize] = {};
    if (SQLType == static_cast<uint32_t>(SQL_DEC16)) {
        IUtil* Util = UtilOfVersion(IUtil::VERSION_DECFLOAT);
        IDecFloat16* DecFloat = Util != nullptr ? Util->getDecFloat16(RequireStatus()) : nullptr;
        // Each RequireStatus clears the status. Stopping at a null converter therefore keeps the
        // error left by UtilOfVersion or getDecFloat16.
        if (DecFloat != nullptr)
            DecFloat->toString(RequireStatus(), static_cast<const FB_DEC16*>(BufPtr),
                               TextBufferSize, Text);
    } else if (SQLType == static_cast<uint32_t>(SQL_DEC34)) {
        IUtil* Util = UtilOfVersion(IUtil::VERSION_DECFLOAT);
        IDecFloat34* DecFloat = Util != nullptr ? Util->getDecFloat34(RequireStatus()) : nullptr;
        if (DecFloat != nullptr)
            DecFloat->toString(RequireStatus(), static_cast<const FB_DEC34*>(BufPtr),
                               TextBufferSize, Text);
    }
    return TextOf(Text, sizeof(Text));
}

// BufPtr must have room for the type's full width, 8 or 16 bytes.
void TOOApi::StrToSQLDecFloat(uint32_t SQLType, const AnsiString& Value, void* BufPtr) {
    if (SQLType == static_cast<uint32_t>(SQL_DEC16)) {
        IUtil* Util = UtilOfVersion(IUtil::VERSION_DECFLOAT);
        IDecFloat16* DecFloat = Util != nullptr ? Util->getDecFloat16(RequireStatus()) : nullptr;
        if (DecFloat != nullptr)
            DecFloat->fromString(RequireStatus(), Value.c_str(), static_cast<FB_DEC16*>(BufPtr));
    } else if (SQLType == static_cast<uint32_t>(SQL_DEC34)) {
        IUtil* Util = UtilOfVersion(IUtil::VERSION_DECFLOAT);
        IDecFloat34* DecFloat = Util != nullptr ? Util->getDecFloat34(RequireStatus()) : nullptr;
        if (DecFloat != nullptr)
            DecFloat->fromString(RequireStatus(), Value.c_str(), static_cast<FB_DEC34*>(BufPtr));
    }
}

// The stored integer 12345 with Scale -2 reads as 123.45. Empty text comes back when no converter
// is available.
AnsiString TOOApi::Int128ToStr(const void* BufPtr, int32_t Scale) {
    char Text[TextBufferSize] = {};
    IUtil* Util = UtilOfVersion(IUtil::VERSION_INT128);
    IInt128* Int128 = Util != nullptr ? Util->getInt128(RequireStatus()) : nullptr;
    if (Int128 != nullptr)
        Int128->toString(RequireStatus(), static_cast<const FB_I128*>(BufPtr), Scale,
                         TextBufferSize, Text);
    return TextOf(Text, sizeof(Text));
}

void TOOApi::StrToInt128(int32_t Scale, const AnsiString& Value, void* BufPtr) {
    IUtil* Util = UtilOfVersion(IUtil::VERSION_INT128);
    IInt128* Int128 = Util != nullptr ? Util->getInt128(RequireStatus()) : nullptr;
    // The client takes the scale before the text here, but after the value in toString.
    if (Int128 != nullptr)
        Int128->fromString(RequireStatus(), Scale, Value.c_str(), static_cast<FB_I128*>(BufPtr));
}

} // namespace zemfa
