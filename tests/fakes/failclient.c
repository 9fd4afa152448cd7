/* The real client library with chosen calls failing on request. Linked against
   libfbclient.so.2, so every entry point it does not define is the real one; the few it
   defines forward to the real one unless a test has asked them to fail. A failure fills
   the status vector with one error code, as a cancelled call does. */
#include "FakeCommon.h"

#include <dlfcn.h>
#include <pthread.h>

typedef unsigned int FB_API_HANDLE;

enum { FailNameSize = 64 };

static pthread_mutex_t FailLock = PTHREAD_MUTEX_INITIALIZER;
static char FailName[FailNameSize];
static int FailSkip;
static int FailCount;
static ISC_STATUS FailCode;
static int FailForward;
static int CloseBlobCalls;
static int CancelBlobCalls;
static int FreeStatementCalls;
static int SQLInfoCalls;
static unsigned char ServiceReply[256];
static int ServiceReplyLength;
static int ServiceReplyTimes;

/* After Skip more calls of Name, its next Count calls fail with Code; with Forward the
   real call is made first and its outcome replaced by the failure. */
FAKE_EXPORT void fake_fail(const char* name, int skip, int count, ISC_STATUS code, int forward);
void fake_fail(const char* name, int skip, int count, ISC_STATUS code, int forward) {
    pthread_mutex_lock(&FailLock);
    snprintf(FailName, sizeof FailName, "%s", name);
    FailSkip = skip;
    FailCount = count;
    FailCode = code;
    FailForward = forward;
    pthread_mutex_unlock(&FailLock);
}

/* The next Times calls of isc_service_query answer these bytes (at most 256) instead of
   the server. */
FAKE_EXPORT void fake_service_reply(const unsigned char* bytes, int length, int times);
void fake_service_reply(const unsigned char* bytes, int length, int times) {
    pthread_mutex_lock(&FailLock);
    ServiceReplyLength = length < (int)sizeof ServiceReply ? length : (int)sizeof ServiceReply;
    if (ServiceReplyLength > 0) memcpy(ServiceReply, bytes, (size_t)ServiceReplyLength);
    ServiceReplyTimes = times;
    pthread_mutex_unlock(&FailLock);
}

FAKE_EXPORT void fake_reset(void);
void fake_reset(void) {
    fake_service_reply(NULL, 0, 0);
    fake_fail("", 0, 0, 0, 0);
    __atomic_store_n(&CloseBlobCalls, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&CancelBlobCalls, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&FreeStatementCalls, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&SQLInfoCalls, 0, __ATOMIC_SEQ_CST);
}

/* Calls of the entry point so far (since the last reset). */
FAKE_EXPORT int fake_calls(const char* name);
int fake_calls(const char* name) {
    if (strcmp(name, "isc_close_blob") == 0)
        return __atomic_load_n(&CloseBlobCalls, __ATOMIC_SEQ_CST);
    if (strcmp(name, "isc_cancel_blob") == 0)
        return __atomic_load_n(&CancelBlobCalls, __ATOMIC_SEQ_CST);
    if (strcmp(name, "isc_dsql_free_statement") == 0)
        return __atomic_load_n(&FreeStatementCalls, __ATOMIC_SEQ_CST);
    if (strcmp(name, "isc_dsql_sql_info") == 0)
        return __atomic_load_n(&SQLInfoCalls, __ATOMIC_SEQ_CST);
    return -1;
}

/* 0: the call goes through; 1: it fails without reaching the real library; 2: it fails
   after the real call. */
static int TakeFailure(const char* name) {
    int result = 0;
    pthread_mutex_lock(&FailLock);
    if (FailCount > 0 && strcmp(FailName, name) == 0) {
        if (FailSkip > 0) {
            --FailSkip;
        } else {
            --FailCount;
            result = FailForward ? 2 : 1;
        }
    }
    pthread_mutex_unlock(&FailLock);
    return result;
}

static ISC_STATUS Fail(ISC_STATUS* status) {
    ISC_STATUS code;
    pthread_mutex_lock(&FailLock);
    code = FailCode;
    pthread_mutex_unlock(&FailLock);
    status[0] = 1;
    status[1] = code;
    status[2] = 0;
    return code;
}

static void* Real(const char* name) {
    static void* library;
    void* handle = __atomic_load_n(&library, __ATOMIC_ACQUIRE);
    if (handle == NULL) {
        handle = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
        __atomic_store_n(&library, handle, __ATOMIC_RELEASE);
    }
    return handle != NULL ? dlsym(handle, name) : NULL;
}

/* Forwards a call of Name (with the arguments Args) on the handle cell Handle, or fails it as
   asked. A failure after the real call leaves the cell as it was before, as any failed call does:
   the handle then names an object that the real call has released. */
#define FORWARD(name, type, status, handle, args)                                                  \
    do {                                                                                           \
        const int mode = TakeFailure(#name);                                                       \
        const FB_API_HANDLE before = *(handle);                                                    \
        void* address = Real(#name);                                                               \
        type call;                                                                                 \
        ISC_STATUS real = 0;                                                                       \
        if (mode == 1) return Fail(status);                                                        \
        memcpy(&call, &address, sizeof call);                                                      \
        real = call args;                                                                          \
        if (mode != 2) return real;                                                                \
        *(handle) = before;                                                                        \
        return Fail(status);                                                                       \
    } while (0)

typedef ISC_STATUS (*BlobCall)(ISC_STATUS*, FB_API_HANDLE*);

FAKE_EXPORT ISC_STATUS isc_close_blob(ISC_STATUS* status, FB_API_HANDLE* blob);
ISC_STATUS isc_close_blob(ISC_STATUS* status, FB_API_HANDLE* blob) {
    __atomic_add_fetch(&CloseBlobCalls, 1, __ATOMIC_SEQ_CST);
    FORWARD(isc_close_blob, BlobCall, status, blob, (status, blob));
}

FAKE_EXPORT ISC_STATUS isc_cancel_blob(ISC_STATUS* status, FB_API_HANDLE* blob);
ISC_STATUS isc_cancel_blob(ISC_STATUS* status, FB_API_HANDLE* blob) {
    __atomic_add_fetch(&CancelBlobCalls, 1, __ATOMIC_SEQ_CST);
    FORWARD(isc_cancel_blob, BlobCall, status, blob, (status, blob));
}

typedef ISC_STATUS (*FreeCall)(ISC_STATUS*, FB_API_HANDLE*, unsigned short);

FAKE_EXPORT ISC_STATUS isc_dsql_free_statement(ISC_STATUS* status, FB_API_HANDLE* stmt,
                                               unsigned short option);
ISC_STATUS isc_dsql_free_statement(ISC_STATUS* status, FB_API_HANDLE* stmt, unsigned short option) {
    __atomic_add_fetch(&FreeStatementCalls, 1, __ATOMIC_SEQ_CST);
    FORWARD(isc_dsql_free_statement, FreeCall, status, stmt, (status, stmt, option));
}

typedef ISC_STATUS (*InfoCall)(ISC_STATUS*, FB_API_HANDLE*, short, const char*, short, char*);

FAKE_EXPORT ISC_STATUS isc_dsql_sql_info(ISC_STATUS* status, FB_API_HANDLE* stmt, short itemLength,
                                         const char* items, short bufferLength, char* buffer);
ISC_STATUS isc_dsql_sql_info(ISC_STATUS* status, FB_API_HANDLE* stmt, short itemLength,
                             const char* items, short bufferLength, char* buffer) {
    __atomic_add_fetch(&SQLInfoCalls, 1, __ATOMIC_SEQ_CST);
    FORWARD(isc_dsql_sql_info, InfoCall, status, stmt,
            (status, stmt, itemLength, items, bufferLength, buffer));
}

/* A failure with code 0 makes the start answer success without reaching the server. */
typedef ISC_STATUS (*ServiceStartCall)(ISC_STATUS*, FB_API_HANDLE*, FB_API_HANDLE*, unsigned short,
                                       const char*);

FAKE_EXPORT ISC_STATUS isc_service_start(ISC_STATUS* status, FB_API_HANDLE* service,
                                         FB_API_HANDLE* reserved, unsigned short length,
                                         const char* items);
ISC_STATUS isc_service_start(ISC_STATUS* status, FB_API_HANDLE* service, FB_API_HANDLE* reserved,
                             unsigned short length, const char* items) {
    FORWARD(isc_service_start, ServiceStartCall, status, service,
            (status, service, reserved, length, items));
}

typedef ISC_STATUS (*ServiceQueryCall)(ISC_STATUS*, FB_API_HANDLE*, FB_API_HANDLE*, unsigned short,
                                       const char*, unsigned short, const char*, unsigned short,
                                       char*);

FAKE_EXPORT ISC_STATUS isc_service_query(ISC_STATUS* status, FB_API_HANDLE* service,
                                         FB_API_HANDLE* reserved, unsigned short sendLength,
                                         const char* send, unsigned short requestLength,
                                         const char* request, unsigned short bufferLength,
                                         char* buffer);
ISC_STATUS isc_service_query(ISC_STATUS* status, FB_API_HANDLE* service, FB_API_HANDLE* reserved,
                             unsigned short sendLength, const char* send,
                             unsigned short requestLength, const char* request,
                             unsigned short bufferLength, char* buffer) {
    int length = 0;
    pthread_mutex_lock(&FailLock);
    if (ServiceReplyTimes > 0) {
        --ServiceReplyTimes;
        length = ServiceReplyLength <= bufferLength ? ServiceReplyLength : bufferLength;
        memcpy(buffer, ServiceReply, (size_t)length);
    }
    pthread_mutex_unlock(&FailLock);
    if (length > 0) {
        status[0] = 1;
        status[1] = 0;
        status[2] = 0;
        return 0;
    }
    FORWARD(isc_service_query, ServiceQueryCall, status, service,
            (status, service, reserved, sendLength, send, requestLength, request, bufferLength,
             buffer));
}
