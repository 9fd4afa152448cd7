// The one list of client-library entry points: name, C signature and binding rule.
// TGDS declares one field per row and binds them from this list; nothing else repeats it.
#pragma once

#include "client/IbaseApi.h"

namespace zemfa {

// The list needs this type only as the pointer that fb_get_master_interface returns, so an
// incomplete type is enough and the header does not have to include the object interface. The
// declaration sits inside the namespace on purpose: the pointer in the entry point's function type
// is to zemfa::IMaster, and a type of the same name declared elsewhere would be a different one.
struct IMaster;

// How a field is bound when the library is loaded.
enum class TBindRule {
    // Bound in the Load phase, the first of the three passes TGDS::InitFunctions makes over the
    // list. A name that dlsym does not find leaves the stub in the field, so a call raises "GDS
    // function is not linked" instead of jumping through a null pointer. The later passes test
    // isc_rollback_retaining, isc_get_client_version and fb_get_master_interface, so those rows
    // have to stay under this rule: bound any later, they could still hold their initial stub when
    // they are tested.
    Own,            // looked up under its own name; the stub when missing
    // Bound twice: the plain name in the Load phase, then the name with "2" in the Rules phase,
    // once the client version is known. An InterBase 14.0 client, version 140000, ends with
    // isc_array_get_slice2 in the field isc_array_get_slice, while a Firebird 3.0 client keeps the
    // plain function. The second binding replaces the first even when the "2" name is not found,
    // which leaves the stub. As the descriptor is an untyped pointer, the caller must pass the
    // layout of the function that was bound; the compiler cannot check it.
    Array2,         // own name; an InterBase client of 7.0 or later: the name with "2"
    // Decided in the Rules phase, because the version is final only after the client's text has
    // been parsed. The blob functions with "2" have fields of their own beside the plain ones, so
    // unlike the array functions both forms can be linked at once. The limit is inclusive: 7.0
    // gives 70000 and passes, 6.5 gives 65000 and gets the stub. A client without
    // isc_get_client_version keeps the provisional 60000 or 50000 and so gets the stub as well.
    InterBase70,    // own name on an InterBase client of 7.0 or later; the stub otherwise
    // Used by the three savepoint calls. InterBase 7.1 counts as 7 * 10000 + 1 * 1000 = 71000,
    // which is just cv71 and passes; 7.0 stays at 70000 and gets the stub. On a Firebird client
    // these fields hold the stub whatever the library exports, so code that can meet such a client
    // has to ask IsNotLinked first or be ready for the exception.
    InterBase71,    // likewise from 7.1
    // Used by the two batch calls. InterBase 8.0 counts as 80000 and gets the stub, 9.0 as 90000
    // and is looked up. Passing the version test does not promise a function, since the lookup
    // itself can fail and leave the stub; IsNotLinked on the field answers both questions. A
    // Firebird client is turned away by its IsFirebird flag, not by its number, so a higher
    // Firebird version does not change the result.
    InterBase90,    // likewise from 9.0
    // Decided by the presence of a function, not by a version number, as this pass runs before the
    // version text is read. InitFunctions uses the same test for its provisional version, 60000
    // with isc_rollback_retaining and 50000 without it. The four conversions of the separate SQL
    // date and time types follow this rule; isc_decode_date and isc_encode_date are bound under
    // their own names and do not depend on it.
    SqlDateTime,    // own name when the client has isc_rollback_retaining
    // These two fields have to be bound in the Version phase, before InitFunctions parses the
    // version text: for a text without "firebird" the parser calls both to get the major and minor
    // number. Moved to the Rules phase, they would still be stubs at that moment, and loading an
    // InterBase client would end in the "not linked" error. The same error leaves the TGDS
    // constructor when the library has isc_get_client_version but lacks one of the two that are
    // called.
    ClientVersion,  // own name when the client has isc_get_client_version
    // The binding also sets CANCEL_OPTION, 3 for fb_cancel_operation and 4 for the substitute, and
    // the two belong together. The substitute takes a statement handle where the field's type
    // names a database handle, so a caller has to choose the handle by CANCEL_OPTION as well as
    // pass it as the option. The substitute is looked up by name again, not copied from the field
    // isc_dsql_free_statement, so the order of the rows does not matter. With neither function
    // found, the field holds the stub and the option is 4.
    Cancel,         // own name, else isc_dsql_free_statement with the statement-cancel option
    // The second library is opened only when the client file's name contains libibtogo.so in any
    // letter case, and from the same directory: "/opt/ib/libibtogo.so" leads to
    // "/opt/ib/libibxml.so" unless IBXMLDLL is already set. A failure to open it raises nothing;
    // the three XML fetch calls just stay stubs. The test for an open handle is needed because
    // dlsym on Linux takes a null handle as RTLD_DEFAULT and would search the symbols of the whole
    // process.
    Xml,            // looked up in the XML library when it is open
    // Bound in the Rules phase, just before CreateOOApi reads the result. There the stub in
    // fb_get_statement_interface is an answer and not an error: it selects ooVer3, while a linked
    // function selects ooVer4 and with it the time zone helper. Without the master interface
    // CreateOOApi returns at once and no wrapper is made. A rule added after this one also needs
    // its case in TGDS::BindEntryPoint; without it the field would keep its initial stub.
    MasterInterface // own name when the client has fb_get_master_interface
};

// X(name, return type, parameter list, rule), in field order. Array and blob descriptors
// are untyped so that one field can hold the plain or the "2" function.
#define ZEMFA_GDS_ENTRY_POINTS(X)                                                                  \
    X(isc_attach_database, ISC_STATUS,                                                             \
      (ISC_STATUS*, short, const char*, isc_db_handle*, short, const char*), Own)                  \
    X(isc_array_gen_sdl, ISC_STATUS, (ISC_STATUS*, const void*, short*, unsigned char*, short*),   \
      Array2)                                                                                      \
    X(isc_array_get_slice, ISC_STATUS,                                                             \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, ISC_QUAD*, const void*, void*, ISC_LONG*),     \
      Array2)                                                                                      \
    X(isc_array_lookup_bounds, ISC_STATUS,                                                         \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, const char*, const char*, void*), Array2)      \
    X(isc_array_lookup_desc, ISC_STATUS,                                                           \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, const char*, const char*, void*), Array2)      \
    X(isc_array_set_desc, ISC_STATUS,                                                              \
      (ISC_STATUS*, const char*, const char*, const short*, const short*, const short*, void*),    \
      Array2)                                                                                      \
    X(isc_array_put_slice, ISC_STATUS,                                                             \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, ISC_QUAD*, const void*, void*, ISC_LONG*),     \
      Array2)                                                                                      \
    X(isc_blob_default_desc, void, (void*, const unsigned char*, const unsigned char*), Own)       \
    X(isc_blob_default_desc2, void, (void*, const unsigned char*, const unsigned char*),           \
      InterBase70)                                                                                 \
    X(isc_blob_gen_bpb, ISC_STATUS,                                                                \
      (ISC_STATUS*, const void*, const void*, unsigned short, unsigned char*, unsigned short*),    \
      Own)                                                                                         \
    X(isc_blob_gen_bpb2, ISC_STATUS,                                                               \
      (ISC_STATUS*, const void*, const void*, unsigned short, unsigned char*, unsigned short*),    \
      InterBase70)                                                                                 \
    X(isc_blob_info, ISC_STATUS,                                                                   \
      (ISC_STATUS*, isc_blob_handle*, short, const char*, short, char*), Own)                      \
    X(isc_blob_lookup_desc, ISC_STATUS,                                                            \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, const unsigned char*, const unsigned char*,    \
       void*, unsigned char*),                                                                     \
      Own)                                                                                         \
    X(isc_blob_lookup_desc2, ISC_STATUS,                                                           \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, const unsigned char*, const unsigned char*,    \
       void*, unsigned char*),                                                                     \
      InterBase70)                                                                                 \
    X(isc_blob_set_desc, ISC_STATUS,                                                               \
      (ISC_STATUS*, const unsigned char*, const unsigned char*, short, short, short, void*), Own)  \
    X(isc_blob_set_desc2, ISC_STATUS,                                                              \
      (ISC_STATUS*, const unsigned char*, const unsigned char*, short, short, short, void*),       \
      InterBase70)                                                                                 \
    X(isc_cancel_blob, ISC_STATUS, (ISC_STATUS*, isc_blob_handle*), Own)                           \
    X(isc_cancel_events, ISC_STATUS, (ISC_STATUS*, isc_db_handle*, ISC_LONG*), Own)                \
    X(isc_close_blob, ISC_STATUS, (ISC_STATUS*, isc_blob_handle*), Own)                            \
    X(isc_commit_retaining, ISC_STATUS, (ISC_STATUS*, isc_tr_handle*), Own)                        \
    X(isc_commit_transaction, ISC_STATUS, (ISC_STATUS*, isc_tr_handle*), Own)                      \
    X(isc_create_blob2, ISC_STATUS,                                                                \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, isc_blob_handle*, ISC_QUAD*, short,            \
       const char*),                                                                               \
      Own)                                                                                         \
    X(isc_database_info, ISC_STATUS,                                                               \
      (ISC_STATUS*, isc_db_handle*, short, const char*, short, char*), Own)                        \
    X(isc_decode_date, void, (const ISC_QUAD*, std::tm*), Own)                                     \
    X(isc_decode_sql_date, void, (const ISC_DATE*, std::tm*), SqlDateTime)                         \
    X(isc_decode_sql_time, void, (const ISC_TIME*, std::tm*), SqlDateTime)                         \
    X(isc_detach_database, ISC_STATUS, (ISC_STATUS*, isc_db_handle*), Own)                         \
    X(isc_drop_database, ISC_STATUS, (ISC_STATUS*, isc_db_handle*), Own)                           \
    X(isc_dsql_alloc_statement2, ISC_STATUS, (ISC_STATUS*, isc_db_handle*, isc_stmt_handle*), Own) \
    X(isc_dsql_describe, ISC_STATUS, (ISC_STATUS*, isc_stmt_handle*, unsigned short, XSQLDA*),     \
      Own)                                                                                         \
    X(isc_dsql_describe_bind, ISC_STATUS,                                                          \
      (ISC_STATUS*, isc_stmt_handle*, unsigned short, XSQLDA*), Own)                               \
    X(isc_dsql_exec_immed2, ISC_STATUS,                                                            \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, unsigned short, const char*, unsigned short,   \
       const XSQLDA*, const XSQLDA*),                                                              \
      Own)                                                                                         \
    X(isc_dsql_execute, ISC_STATUS,                                                                \
      (ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, const XSQLDA*), Own)         \
    X(isc_dsql_execute2, ISC_STATUS,                                                               \
      (ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, const XSQLDA*,               \
       const XSQLDA*),                                                                             \
      Own)                                                                                         \
    X(isc_dsql_execute_immediate, ISC_STATUS,                                                      \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, unsigned short, const char*, unsigned short,   \
       const XSQLDA*),                                                                             \
      Own)                                                                                         \
    X(isc_dsql_fetch, ISC_STATUS, (ISC_STATUS*, isc_stmt_handle*, unsigned short, const XSQLDA*),  \
      Own)                                                                                         \
    X(isc_dsql_free_statement, ISC_STATUS, (ISC_STATUS*, isc_stmt_handle*, unsigned short), Own)   \
    X(isc_dsql_prepare, ISC_STATUS,                                                                \
      (ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, const char*, unsigned short, \
       XSQLDA*),                                                                                   \
      Own)                                                                                         \
    X(isc_dsql_set_cursor_name, ISC_STATUS,                                                        \
      (ISC_STATUS*, isc_stmt_handle*, const char*, unsigned short), Own)                           \
    X(isc_dsql_sql_info, ISC_STATUS,                                                               \
      (ISC_STATUS*, isc_stmt_handle*, short, const char*, short, char*), Own)                      \
    X(isc_encode_date, void, (const std::tm*, ISC_QUAD*), Own)                                     \
    X(isc_encode_sql_date, void, (const std::tm*, ISC_DATE*), SqlDateTime)                         \
    X(isc_encode_sql_time, void, (const std::tm*, ISC_TIME*), SqlDateTime)                         \
    X(isc_seek_blob, ISC_STATUS, (ISC_STATUS*, isc_blob_handle*, short, ISC_LONG, ISC_LONG*), Own) \
    X(isc_interprete, ISC_LONG, (char*, ISC_STATUS**), Own)                                        \
    X(isc_open_blob2, ISC_STATUS,                                                                  \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, isc_blob_handle*, ISC_QUAD*, unsigned short,   \
       const unsigned char*),                                                                      \
      Own)                                                                                         \
    X(isc_release_savepoint, ISC_STATUS, (ISC_STATUS*, isc_tr_handle*, const char*), InterBase71)  \
    X(isc_rollback_retaining, ISC_STATUS, (ISC_STATUS*, isc_tr_handle*), Own)                      \
    X(isc_rollback_savepoint, ISC_STATUS,                                                          \
      (ISC_STATUS*, isc_tr_handle*, const char*, unsigned short), InterBase71)                     \
    X(isc_rollback_transaction, ISC_STATUS, (ISC_STATUS*, isc_tr_handle*), Own)                    \
    X(isc_prepare_transaction, ISC_STATUS, (ISC_STATUS*, isc_tr_handle*), Own)                     \
    X(isc_prepare_transaction2, ISC_STATUS,                                                        \
      (ISC_STATUS*, isc_tr_handle*, unsigned short, const unsigned char*), Own)                    \
    X(isc_reconnect_transaction, ISC_STATUS,                                                       \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, short, const char*), Own)                      \
    X(isc_transaction_info, ISC_STATUS,                                                            \
      (ISC_STATUS*, isc_tr_handle*, short, const char*, short, char*), Own)                        \
    X(isc_put_segment, ISC_STATUS, (ISC_STATUS*, isc_blob_handle*, unsigned short, const char*),   \
      Own)                                                                                         \
    X(isc_get_segment, ISC_STATUS,                                                                 \
      (ISC_STATUS*, isc_blob_handle*, unsigned short*, unsigned short, char*), Own)                \
    X(isc_que_events, ISC_STATUS,                                                                  \
      (ISC_STATUS*, isc_db_handle*, ISC_LONG*, short, const unsigned char*, ISC_EVENT_CALLBACK,    \
       void*),                                                                                     \
      Own)                                                                                         \
    X(isc_event_counts, void, (ISC_ULONG*, short, unsigned char*, const unsigned char*), Own)      \
    X(isc_event_block, ISC_LONG, (unsigned char**, unsigned char**, unsigned short, ...), Own)     \
    X(isc_free, ISC_LONG, (char*), Own)                                                            \
    X(isc_start_multiple, ISC_STATUS, (ISC_STATUS*, isc_tr_handle*, short, void*), Own)            \
    X(isc_start_savepoint, ISC_STATUS, (ISC_STATUS*, isc_tr_handle*, const char*), InterBase71)    \
    X(isc_sqlcode, ISC_LONG, (const ISC_STATUS*), Own)                                             \
    X(isc_sql_interprete, void, (short, char*, short), Own)                                        \
    X(isc_get_client_version, void, (char*), Own)                                                  \
    X(isc_get_client_major_version, int, (), ClientVersion)                                        \
    X(isc_get_client_minor_version, int, (), ClientVersion)                                        \
    X(isc_dsql_batch_execute_immed, ISC_STATUS,                                                    \
      (ISC_STATUS*, isc_db_handle*, isc_tr_handle*, unsigned short, unsigned long, char**,         \
       unsigned long*),                                                                            \
      InterBase90)                                                                                 \
    X(isc_dsql_batch_execute, ISC_STATUS,                                                          \
      (ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, XSQLDA*, unsigned short,     \
       XSQLVAR**, unsigned long*),                                                                 \
      InterBase90)                                                                                 \
    X(isc_dsql_xml_fetch, int,                                                                     \
      (ISC_STATUS*, isc_stmt_handle*, unsigned short, XSQLDA*, IB_XMLDA*), Xml)                    \
    X(isc_dsql_xml_fetch_all, int,                                                                 \
      (ISC_STATUS*, isc_stmt_handle*, unsigned short, XSQLDA*, IB_XMLDA*), Xml)                    \
    X(isc_dsql_xml_buffer_fetch, int,                                                              \
      (ISC_STATUS*, isc_stmt_handle*, char*, int, unsigned short, XSQLDA*, IB_XMLDA*), Xml)        \
    X(isc_service_attach, ISC_STATUS,                                                              \
      (ISC_STATUS*, unsigned short, const char*, isc_svc_handle*, unsigned short, const char*),    \
      Own)                                                                                         \
    X(isc_service_detach, ISC_STATUS, (ISC_STATUS*, isc_svc_handle*), Own)                         \
    X(isc_service_query, ISC_STATUS,                                                               \
      (ISC_STATUS*, isc_svc_handle*, isc_resv_handle*, unsigned short, const char*,                \
       unsigned short, const char*, unsigned short, char*),                                        \
      Own)                                                                                         \
    X(isc_service_start, ISC_STATUS,                                                               \
      (ISC_STATUS*, isc_svc_handle*, isc_resv_handle*, unsigned short, const char*), Own)          \
    X(fb_cancel_operation, ISC_STATUS, (ISC_STATUS*, isc_db_handle*, unsigned short), Cancel)      \
    X(fb_shutdown, int, (unsigned int, int), Own)                                                  \
    X(fb_get_master_interface, IMaster*, (), Own)                                                  \
    X(fb_get_statement_interface, ISC_STATUS, (ISC_STATUS*, void*, isc_stmt_handle*),              \
      MasterInterface)                                                                             \
    X(isc_vax_integer, ISC_LONG, (const char*, short), Own)                                        \
    X(fb_interpret, ISC_LONG, (char*, unsigned int, const ISC_STATUS**), Own)

// One function type per entry point: Tisc_attach_database and so on.
#define ZEMFA_GDS_ENTRY_TYPE(Name, Result, Params, Rule) using T##Name = Result(*) Params;
// The row for isc_free becomes a pointer type that takes char* and returns ISC_LONG. A parameter
// list passes through as one macro argument because its commas stand inside parentheses. TGDS
// builds both the field and its stub from this type, and the address from dlsym is cast to it
// unchecked, so a wrong signature in a row compiles and fails only in the call. Rows with equal
// signatures, such as isc_commit_transaction and isc_rollback_transaction, share one type and one
// stub, so the stub cannot tell which function was called.
ZEMFA_GDS_ENTRY_POINTS(ZEMFA_GDS_ENTRY_TYPE)
#undef ZEMFA_GDS_ENTRY_TYPE

} // namespace zemfa
