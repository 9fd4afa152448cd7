/* An InterBase 2007 client (version 9) whose batch entry point takes a list of complete
   statements; it records them for the tests instead of running them. A transaction
   starts and ends without a server; a statement containing "FAIL" fails the batch with
   one message. */
#include "FakeCommon.h"
#include "FakeMessages.h"

#include <stdlib.h>

typedef unsigned int FB_API_HANDLE;

enum { BatchTextMax = 16, BatchTextSize = 256 };

/* Sixteen slots of 256 bytes: a longer statement is cut to 255 characters and its terminator, and
   a statement past the sixteenth is counted but not kept. */
static char BatchTexts[BatchTextMax][BatchTextSize];
static int BatchCount;
static int BatchCalls;
static int BatchDialect;
static FB_API_HANDLE BatchTransaction;
static ISC_STATUS BatchError[5];

/* BatchError needs no clearing here, because the failure path fills all five of its elements
   before copying them out. */
static void fake_reset_more(void) {
    memset(BatchTexts, 0, sizeof BatchTexts);
    BatchCount = 0;
    BatchCalls = 0;
    BatchDialect = 0;
    BatchTransaction = 0;
}

FAKE_VERSION_EXPORTS("LI-V9.0.0.1 InterBase", 9, 0)
FAKE_MESSAGE_EXPORTS

FAKE_DUMMY(isc_attach_database)
FAKE_DUMMY(isc_rollback_retaining)
FAKE_DUMMY(isc_start_savepoint)
FAKE_DUMMY(isc_dsql_batch_execute)

FAKE_EXPORT ISC_STATUS isc_start_multiple(ISC_STATUS* status, FB_API_HANDLE* tr, short count,
                                          void* teb);
/* Every start gives the same nonzero handle, 77, so fake_batch_transaction returns 77 when a batch
   ran in a transaction started here. */
ISC_STATUS isc_start_multiple(ISC_STATUS* status, FB_API_HANDLE* tr, short count, void* teb) {
    (void)count;
    (void)teb;
    status[0] = 1;
    status[1] = 0;
    status[2] = 0;
    *tr = 77;
    return 0;
}

/* Commit and rollback share this: both report success and zero the caller's handle.
   BatchTransaction keeps its value, so a test can still ask which transaction the batch used after
   it has ended. */
static ISC_STATUS EndTransaction(ISC_STATUS* status, FB_API_HANDLE* tr) {
    status[0] = 1;
    status[1] = 0;
    status[2] = 0;
    *tr = 0;
    return 0;
}

FAKE_EXPORT ISC_STATUS isc_commit_transaction(ISC_STATUS* status, FB_API_HANDLE* tr);
ISC_STATUS isc_commit_transaction(ISC_STATUS* status, FB_API_HANDLE* tr) {
    return EndTransaction(status, tr);
}

FAKE_EXPORT ISC_STATUS isc_rollback_transaction(ISC_STATUS* status, FB_API_HANDLE* tr);
ISC_STATUS isc_rollback_transaction(ISC_STATUS* status, FB_API_HANDLE* tr) {
    return EndTransaction(status, tr);
}

FAKE_EXPORT ISC_STATUS isc_dsql_batch_execute_immed(ISC_STATUS* status, FB_API_HANDLE* db,
                                                    FB_API_HANDLE* tr, unsigned short dialect,
                                                    unsigned long count, char** texts,
                                                    unsigned long* rows);
ISC_STATUS isc_dsql_batch_execute_immed(ISC_STATUS* status, FB_API_HANDLE* db, FB_API_HANDLE* tr,
                                        unsigned short dialect, unsigned long count, char** texts,
                                        unsigned long* rows) {
    unsigned long i;
    (void)db;
    ++BatchCalls;
    BatchDialect = dialect;
    BatchTransaction = *tr;
    /* Set before the loop, so it is the count the caller passed, even when a statement fails early
       or there are more than sixteen. */
    BatchCount = (int)count;
    for (i = 0; i < count; ++i) {
        if (i < BatchTextMax) snprintf(BatchTexts[i], BatchTextSize, "%s", texts[i]);
        /* Stored before the check below, so a failing statement also gets 1. With three texts and
           "FAIL" in the second, rows[0] and rows[1] are set, rows[2] is left alone and the count
           is still 3. */
        rows[i] = 1;
        /* Searches the caller's full text and not the stored copy, so a match past the cut at 255
           characters still fails the batch. */
        if (strstr(texts[i], "FAIL") != NULL) {
            /* One message item: (1, code, 2, text), then the end. */
            BatchError[0] = 1;
            BatchError[1] = 335544569;
            BatchError[2] = 2;
            /* The vector carries the address of the text, not its characters. A string literal
               lives as long as the library is loaded, so the pointer stays good after the return. */
            BatchError[3] = (ISC_STATUS) "batch statement failed";
            BatchError[4] = 0;
            memcpy(status, BatchError, sizeof BatchError);
            return BatchError[1];
        }
    }
    status[0] = 1;
    status[1] = 0;
    status[2] = 0;
    return 0;
}

/* What the last batch call received. */
FAKE_EXPORT int fake_batch_calls(void);
int fake_batch_calls(void) {
    return BatchCalls;
}
FAKE_EXPORT int fake_batch_count(void);
int fake_batch_count(void) {
    return BatchCount;
}
FAKE_EXPORT int fake_batch_dialect(void);
int fake_batch_dialect(void) {
    return BatchDialect;
}
FAKE_EXPORT unsigned fake_batch_transaction(void);
unsigned fake_batch_transaction(void) {
    return BatchTransaction;
}
FAKE_EXPORT const char* fake_batch_text(int index);
const char* fake_batch_text(int index) {
    /* An index outside the slots gives an empty text. Otherwise the pointer leads into static
       storage, which a later batch or a reset overwrites. */
    return index >= 0 && index < BatchTextMax ? BatchTexts[index] : "";
}
