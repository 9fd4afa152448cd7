/* Fake message functions. A fake status vector is a list of (1, code, 2, text) items
   ended by 0; each item is one message. The SQL code is -999 for any error. */
#ifndef ZEMFA_FAKE_MESSAGES_H
#define ZEMFA_FAKE_MESSAGES_H

#include "FakeCommon.h"

/* Copies the next message and advances the vector. An empty text still counts as a
   message (result 1), which a real client never sends but the joining rule allows. */
FAKE_MAYBE_UNUSED static int FakeNextMessage(char* buffer, size_t size, const ISC_STATUS** vector) {
    /* Works on a copy of the caller's pointer; the caller's own moves only when a message is
       delivered, so it stays put at the end of the list. */
    const ISC_STATUS* p = *vector;
    const char* text;
    /* The end mark is tested first, so p[2] is not read behind it. A success vector (1, 0, 0)
       stops at the second test, because its third element is not 2. */
    if (p[0] == 0 || p[2] != 2) return 0;
    /* The vector holds only the address of the text, so the text must still exist when the message
       is fetched. */
    text = (const char*)p[3];
    /* Cuts a long text to size - 1 characters and still terminates it. */
    snprintf(buffer, size, "%s", text);
    *vector = p + 4;
    /* Measures the buffer and not the text, so a cut message reports what was delivered:
       "truncation" in 8 bytes gives "truncat" and 7. An empty text gives 1, since 0 would tell a
       reading loop that the list has ended. */
    return text[0] != '\0' ? (int)strlen(buffer) : 1;
}

/* isc_sqlcode looks only at the code of the first item. isc_interprete has no size parameter and
   assumes a buffer of 4096 bytes. The length of isc_sql_interprete must not be negative, as the
   cast to size_t would turn it into a huge size. */
#define FAKE_MESSAGE_EXPORTS                                                                       \
    FAKE_EXPORT int isc_sqlcode(const ISC_STATUS* status);                                         \
    int isc_sqlcode(const ISC_STATUS* status) {                                                    \
        return status[1] != 0 ? -999 : 0;                                                          \
    }                                                                                              \
    FAKE_EXPORT void isc_sql_interprete(short code, char* buffer, short length);                   \
    void isc_sql_interprete(short code, char* buffer, short length) {                              \
        snprintf(buffer, (size_t)length, "SQL code %d", code);                                     \
    }                                                                                              \
    FAKE_EXPORT int isc_interprete(char* buffer, ISC_STATUS** vector);                             \
    int isc_interprete(char* buffer, ISC_STATUS** vector) {                                        \
        return FakeNextMessage(buffer, 4096, (const ISC_STATUS**)vector);                          \
    }

/* Separate from FAKE_MESSAGE_EXPORTS, so a fake can offer isc_interprete without fb_interpret.
   Here the caller's size limits the text. */
#define FAKE_INTERPRET_EXPORT                                                                      \
    FAKE_EXPORT int fb_interpret(char* buffer, unsigned size, const ISC_STATUS** vector);          \
    int fb_interpret(char* buffer, unsigned size, const ISC_STATUS** vector) {                     \
        return FakeNextMessage(buffer, size, vector);                                              \
    }

/* Records the last cancel-like call for the tests. */
FAKE_MAYBE_UNUSED static char FakeLastCall[64];

/* Hands out the static buffer itself, so a pointer kept by a test shows the next recorded call. */
#define FAKE_LAST_CALL_EXPORT                                                                      \
    FAKE_EXPORT const char* fake_last_call(void);                                                  \
    const char* fake_last_call(void) {                                                             \
        return FakeLastCall;                                                                       \
    }

/* Succeeds whatever it is given and leaves status and handle as they were; option 1 is recorded as
   "isc_dsql_free_statement:1". */
#define FAKE_FREE_STATEMENT_EXPORT                                                                 \
    FAKE_EXPORT ISC_STATUS isc_dsql_free_statement(ISC_STATUS* status, unsigned* handle,           \
                                                   unsigned short option);                         \
    ISC_STATUS isc_dsql_free_statement(ISC_STATUS* status, unsigned* handle,                       \
                                       unsigned short option) {                                    \
        (void)status;                                                                              \
        (void)handle;                                                                              \
        snprintf(FakeLastCall, sizeof FakeLastCall, "isc_dsql_free_statement:%u", option);         \
        return 0;                                                                                  \
    }

#endif
