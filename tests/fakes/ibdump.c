/* An InterBase 7.5 client whose attach takes the online dump's parameter block: it
   keeps the last block, can be told to fail, and counts the attachments still open. */
#include "FakeCommon.h"
#include "FakeMessages.h"

static unsigned char LastDpb[1024];
static int LastDpbLength;
static int FailAttach;
/* Goes up on a successful attach and down on a detach with a nonzero handle, so a value above 0 at
   the end of a test shows an attachment left open. */
static int OpenAttachments;
static int AttachCalls;
static ISC_STATUS FailStatus[5];

/* The bytes in LastDpb may stay, since a length of 0 makes fake_last_dpb copy nothing. */
static void fake_reset_more(void) {
    LastDpbLength = 0;
    FailAttach = 0;
    OpenAttachments = 0;
    AttachCalls = 0;
}

FAKE_VERSION_EXPORTS("LI-V7.5.0.1 InterBase", 7, 5)
FAKE_MESSAGE_EXPORTS

FAKE_EXPORT void fake_fail_attach(int fail);
/* The setting holds for each later attach until it is set to 0 or reset. */
void fake_fail_attach(int fail) {
    FailAttach = fail;
}

FAKE_EXPORT int fake_last_dpb(unsigned char* buffer);
/* The caller's buffer must have room for the stored length, which can reach 1024 bytes. */
int fake_last_dpb(unsigned char* buffer) {
    memcpy(buffer, LastDpb, (size_t)LastDpbLength);
    return LastDpbLength;
}

FAKE_EXPORT int fake_open_attachments(void);
int fake_open_attachments(void) {
    return OpenAttachments;
}

FAKE_EXPORT int fake_attach_calls(void);
int fake_attach_calls(void) {
    return AttachCalls;
}

FAKE_EXPORT ISC_STATUS isc_attach_database(ISC_STATUS* status, short nameLength, const char* name,
                                           unsigned* handle, short dpbLength, const char* dpb);
ISC_STATUS isc_attach_database(ISC_STATUS* status, short nameLength, const char* name,
                               unsigned* handle, short dpbLength, const char* dpb) {
    (void)nameLength;
    (void)name;
    ++AttachCalls;
    /* A block longer than the array is cut: 2000 bytes are kept as the first 1024. */
    LastDpbLength = dpbLength < (short)sizeof LastDpb ? dpbLength : (short)sizeof LastDpb;
    memcpy(LastDpb, dpb, (size_t)LastDpbLength);
    /* The call is counted and the block kept before this point, so a test can inspect a refused
       attach too. The handle and the open count stay unchanged on this path. */
    if (FailAttach) {
        FailStatus[0] = 1;
        FailStatus[1] = 335544344;
        FailStatus[2] = 2;
        FailStatus[3] = (ISC_STATUS) "dump file cannot be written";
        FailStatus[4] = 0;
        memcpy(status, FailStatus, sizeof FailStatus);
        return status[1];
    }
    *handle = 77;
    ++OpenAttachments;
    status[0] = 1;
    status[1] = 0;
    status[2] = 0;
    return 0;
}

FAKE_EXPORT ISC_STATUS isc_detach_database(ISC_STATUS* status, unsigned* handle);
ISC_STATUS isc_detach_database(ISC_STATUS* status, unsigned* handle) {
    /* A handle that is already 0 still detaches with success but is not counted twice. */
    if (*handle != 0) --OpenAttachments;
    *handle = 0;
    status[0] = 1;
    status[1] = 0;
    status[2] = 0;
    return 0;
}
