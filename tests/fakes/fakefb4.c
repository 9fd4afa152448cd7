/* A Firebird 4 client: every entry point (and the InterBase "2" variants, which a
   Firebird client must not be bound to), version text and numbers settable, and the
   object interface with a util interface of version 4, its time-zone methods answering
   from the machine's zone data. */
#include "FakeCommon.h"
#include "FakeMessages.h"
#include "FakeObjects.h"

/* Process-wide settings outlive a single test, so each one is put back to its starting value here;
   a new settable variable needs a line here too, or one test's choice carries over into the next. */
static void fake_reset_more(void) {
    /* Ending the string at its first byte is enough to empty it, since the next recorded call is
       written from the start of the buffer. */
    FakeLastCall[0] = '\0';
    /* Goes with the 4.0 version below: a client of that version has a util interface of version 4. */
    FakeUtilVersion = 4;
    FakeStatementResult = 0;
    FakeConversionCalls = 0;
    FakeNoMaster = 0;
    FakeHasZoneTable = 1;
}

FAKE_VERSION_EXPORTS("LI-V4.0.2.2816 Firebird 4.0", 4, 0)
FAKE_MESSAGE_EXPORTS
FAKE_INTERPRET_EXPORT
FAKE_LAST_CALL_EXPORT
FAKE_FREE_STATEMENT_EXPORT
FAKE_OBJECT_EXPORTS

FAKE_EXPORT ISC_STATUS fb_cancel_operation(ISC_STATUS* status, unsigned* handle,
                                           unsigned short option);
/* Records the request and cancels nothing. It writes neither the status vector nor the handle, so
   a caller learns the outcome from the return value alone, which is 0, success. */
ISC_STATUS fb_cancel_operation(ISC_STATUS* status, unsigned* handle, unsigned short option) {
    (void)status;
    (void)handle;
    /* The option becomes part of the text, so a test can tell which kind of cancel was asked for:
       option 3 leaves "fb_cancel_operation:3". Each call replaces the text before it. */
    snprintf(FakeLastCall, sizeof FakeLastCall, "fb_cancel_operation:%u", option);
    return 0;
}

/* What counts in this list is which names a symbol lookup finds. isc_array_gen_sdl and
   isc_array_gen_sdl2 are both present, so finding a "2" name does not prove an InterBase client.
   fb_cancel_operation has its own body above and must not be repeated here, as a second definition
   would not compile. */
FAKE_DUMMY(isc_attach_database)
FAKE_DUMMY(isc_array_gen_sdl)
FAKE_DUMMY(isc_array_get_slice)
FAKE_DUMMY(isc_array_lookup_bounds)
FAKE_DUMMY(isc_array_lookup_desc)
FAKE_DUMMY(isc_array_set_desc)
FAKE_DUMMY(isc_array_put_slice)
FAKE_DUMMY(isc_array_gen_sdl2)
FAKE_DUMMY(isc_array_get_slice2)
FAKE_DUMMY(isc_array_lookup_bounds2)
FAKE_DUMMY(isc_array_lookup_desc2)
FAKE_DUMMY(isc_array_set_desc2)
FAKE_DUMMY(isc_array_put_slice2)
FAKE_DUMMY(isc_blob_default_desc)
FAKE_DUMMY(isc_blob_default_desc2)
FAKE_DUMMY(isc_blob_gen_bpb)
FAKE_DUMMY(isc_blob_gen_bpb2)
FAKE_DUMMY(isc_blob_info)
FAKE_DUMMY(isc_blob_lookup_desc)
FAKE_DUMMY(isc_blob_lookup_desc2)
FAKE_DUMMY(isc_blob_set_desc)
FAKE_DUMMY(isc_blob_set_desc2)
FAKE_DUMMY(isc_cancel_blob)
FAKE_DUMMY(isc_cancel_events)
FAKE_DUMMY(isc_close_blob)
FAKE_DUMMY(isc_commit_retaining)
FAKE_DUMMY(isc_commit_transaction)
FAKE_DUMMY(isc_create_blob2)
FAKE_DUMMY(isc_database_info)
FAKE_DUMMY(isc_decode_date)
FAKE_DUMMY(isc_decode_sql_date)
FAKE_DUMMY(isc_decode_sql_time)
FAKE_DUMMY(isc_detach_database)
FAKE_DUMMY(isc_drop_database)
FAKE_DUMMY(isc_dsql_alloc_statement2)
FAKE_DUMMY(isc_dsql_describe)
FAKE_DUMMY(isc_dsql_describe_bind)
FAKE_DUMMY(isc_dsql_exec_immed2)
FAKE_DUMMY(isc_dsql_execute)
FAKE_DUMMY(isc_dsql_execute2)
FAKE_DUMMY(isc_dsql_execute_immediate)
FAKE_DUMMY(isc_dsql_fetch)
FAKE_DUMMY(isc_dsql_prepare)
FAKE_DUMMY(isc_dsql_set_cursor_name)
FAKE_DUMMY(isc_dsql_sql_info)
FAKE_DUMMY(isc_encode_date)
FAKE_DUMMY(isc_encode_sql_date)
FAKE_DUMMY(isc_encode_sql_time)
FAKE_DUMMY(isc_seek_blob)
FAKE_DUMMY(isc_open_blob2)
FAKE_DUMMY(isc_release_savepoint)
FAKE_DUMMY(isc_rollback_retaining)
FAKE_DUMMY(isc_rollback_savepoint)
FAKE_DUMMY(isc_rollback_transaction)
FAKE_DUMMY(isc_prepare_transaction)
FAKE_DUMMY(isc_prepare_transaction2)
FAKE_DUMMY(isc_transaction_info)
FAKE_DUMMY(isc_put_segment)
FAKE_DUMMY(isc_get_segment)
FAKE_DUMMY(isc_que_events)
FAKE_DUMMY(isc_event_counts)
FAKE_DUMMY(isc_event_block)
FAKE_DUMMY(isc_free)
FAKE_DUMMY(isc_start_multiple)
FAKE_DUMMY(isc_start_savepoint)
FAKE_DUMMY(isc_dsql_batch_execute_immed)
FAKE_DUMMY(isc_dsql_batch_execute)
FAKE_DUMMY(isc_service_attach)
FAKE_DUMMY(isc_service_detach)
FAKE_DUMMY(isc_service_query)
FAKE_DUMMY(isc_service_start)
FAKE_DUMMY(fb_shutdown)
FAKE_DUMMY(isc_vax_integer)
