// Our declarations of the InterBase/Firebird client API: the types, layouts and constants
// that the binding and its callers use. The client library is opened at run time, so
// nothing here declares a function; the entry points are typed in GDSEntryPoints.h.
#pragma once

#include <cstdint>
#include <ctime>

namespace zemfa {

// ---- Scalars and handles (x86-64 Linux sizes) ----

using ISC_STATUS = intptr_t;
inline constexpr int ISC_STATUS_LENGTH = 20;
using ISC_STATUS_ARRAY = ISC_STATUS[ISC_STATUS_LENGTH];

using ISC_SCHAR = char;
using ISC_UCHAR = unsigned char;
using ISC_SHORT = int16_t;
using ISC_USHORT = uint16_t;
using ISC_LONG = int32_t;
using ISC_ULONG = uint32_t;
using ISC_INT64 = int64_t;
using ISC_UINT64 = uint64_t;
using FB_BOOLEAN = unsigned char;

using FB_API_HANDLE = uint32_t;
using isc_att_handle = FB_API_HANDLE;
using isc_blob_handle = FB_API_HANDLE;
using isc_db_handle = FB_API_HANDLE;
using isc_req_handle = FB_API_HANDLE;
using isc_stmt_handle = FB_API_HANDLE;
using isc_svc_handle = FB_API_HANDLE;
using isc_tr_handle = FB_API_HANDLE;
using isc_resv_handle = ISC_LONG;

using ISC_EVENT_CALLBACK = void (*)(void* UserData, ISC_USHORT Length, const ISC_UCHAR* Updated);

// ---- Values ----

// Blob and array ids.
struct ISC_QUAD {
    ISC_LONG gds_quad_high;
    ISC_ULONG gds_quad_low;
};

// Days since 17 November 1858.
using ISC_DATE = int32_t;
// Ten-thousandths of a second since midnight.
using ISC_TIME = uint32_t;

struct ISC_TIMESTAMP {
    ISC_DATE timestamp_date;
    ISC_TIME timestamp_time;
};

// The values with a time zone that a Firebird 4 client adds.
struct ISC_TIME_TZ {
    ISC_TIME utc_time;
    ISC_USHORT time_zone;
};

struct ISC_TIMESTAMP_TZ {
    ISC_TIMESTAMP utc_timestamp;
    ISC_USHORT time_zone;
};

struct ISC_TIME_TZ_EX {
    ISC_TIME utc_time;
    ISC_USHORT time_zone;
    ISC_SHORT ext_offset; // minutes
};

struct ISC_TIMESTAMP_TZ_EX {
    ISC_TIMESTAMP utc_timestamp;
    ISC_USHORT time_zone;
    ISC_SHORT ext_offset; // minutes
};

struct FB_DEC16 {
    uint64_t fb_data[1];
};

struct FB_DEC34 {
    uint64_t fb_data[2];
};

struct FB_I128 {
    uint64_t fb_data[2];
};

// ---- Descriptors ----

struct ISC_ARRAY_BOUND {
    short array_bound_lower;
    short array_bound_upper;
};

struct ISC_ARRAY_DESC {
    ISC_UCHAR array_desc_dtype;
    ISC_SCHAR array_desc_scale;
    unsigned short array_desc_length;
    ISC_SCHAR array_desc_field_name[32];
    ISC_SCHAR array_desc_relation_name[32];
    short array_desc_dimensions;
    short array_desc_flags;
    ISC_ARRAY_BOUND array_desc_bounds[16];
};

struct ISC_BLOB_DESC {
    short blob_desc_subtype;
    short blob_desc_charset;
    short blob_desc_segment_size;
    ISC_UCHAR blob_desc_field_name[32];
    ISC_UCHAR blob_desc_relation_name[32];
};

struct XSQLVAR {
    ISC_SHORT sqltype;
    ISC_SHORT sqlscale;
    ISC_SHORT sqlsubtype;
    ISC_SHORT sqllen;
    ISC_SCHAR* sqldata;
    ISC_SHORT* sqlind;
    ISC_SHORT sqlname_length;
    ISC_SCHAR sqlname[32];
    ISC_SHORT relname_length;
    ISC_SCHAR relname[32];
    ISC_SHORT ownname_length;
    ISC_SCHAR ownname[32];
    ISC_SHORT aliasname_length;
    ISC_SCHAR aliasname[32];
};

struct XSQLDA {
    ISC_SHORT version;
    ISC_SCHAR sqldaid[8];
    ISC_LONG sqldabc;
    ISC_SHORT sqln;
    ISC_SHORT sqld;
    XSQLVAR sqlvar[1];
};

inline constexpr ISC_SHORT SQLDA_VERSION1 = 1;

// Byte size of an XSQLDA with N variables.
constexpr std::size_t XSQLDA_LENGTH(int N) {
    return sizeof(XSQLDA) + static_cast<std::size_t>(N - 1) * sizeof(XSQLVAR);
}

// The XML export descriptor of the InterBase client; only passed through.
struct IB_XMLDA;

// ---- Constants ----

// Status vector argument kinds.
inline constexpr ISC_STATUS isc_arg_end = 0;
inline constexpr ISC_STATUS isc_arg_gds = 1;
inline constexpr ISC_STATUS isc_arg_string = 2;
inline constexpr ISC_STATUS isc_arg_cstring = 3;
inline constexpr ISC_STATUS isc_arg_number = 4;
inline constexpr ISC_STATUS isc_arg_interpreted = 5;
inline constexpr ISC_STATUS isc_arg_warning = 18;
inline constexpr ISC_STATUS isc_arg_sql_state = 19;

// Error codes the library itself looks at.
inline constexpr ISC_STATUS isc_io_error = 335544344;
// Second status entries of isc_get_segment that are not errors.
inline constexpr ISC_STATUS isc_segment = 335544366;
inline constexpr ISC_STATUS isc_segstr_eof = 335544367;
inline constexpr ISC_STATUS isc_wish_list = 335544378;
// isc_blob_lookup_desc: the column is no blob of a table.
inline constexpr ISC_STATUS isc_fldnotdef = 335544396;
// A statement handle that names no statement (any more).
inline constexpr ISC_STATUS isc_bad_stmt_handle = 335544485;
// A singleton select without a row, and with more than one.
inline constexpr ISC_STATUS isc_stream_eof = 335544374;
inline constexpr ISC_STATUS isc_sing_select_err = 335544652;
// A transaction handle that names no transaction.
inline constexpr ISC_STATUS isc_bad_trans_handle = 335544332;
// The client's code for a connection that no longer exists.
inline constexpr ISC_STATUS isc_lost_db_connection = 335544741;
inline constexpr ISC_STATUS isc_nothing_to_cancel = 335544933;
inline constexpr ISC_STATUS isc_interface_version_too_old = 335545100;

// Information items. Every information reply is a run of items (item byte, 16-bit
// little-endian length, value) closed by isc_info_end; client/InfoReader.h reads them.
inline constexpr char isc_info_end = 1;
inline constexpr char isc_info_truncated = 2;
// The service has written nothing new yet and is still running.
inline constexpr char isc_info_data_not_ready = 4;
// isc_database_info.
inline constexpr char isc_info_db_id = 4;
inline constexpr char isc_info_implementation = 11;
inline constexpr char isc_info_base_level = 13;
inline constexpr char isc_info_attachment_id = 22;
inline constexpr char isc_info_ods_version = 32;
inline constexpr char isc_info_user_names = 53;
inline constexpr char isc_info_db_sql_dialect = 62;
inline constexpr char isc_info_db_read_only = 63;
inline constexpr char isc_info_active_transactions = 109;
// isc_transaction_info.
inline constexpr char isc_info_tra_id = 4;
// isc_blob_info.
inline constexpr char isc_info_blob_num_segments = 4;
inline constexpr char isc_info_blob_max_segment = 5;
inline constexpr char isc_info_blob_total_length = 6;
inline constexpr char isc_info_blob_type = 7;
// isc_dsql_sql_info.
inline constexpr char isc_info_sql_select = 4;
inline constexpr char isc_info_sql_describe_vars = 7;
inline constexpr char isc_info_sql_describe_end = 8;
inline constexpr char isc_info_sql_sqlda_seq = 9;
inline constexpr char isc_info_sql_stmt_type = 21;
inline constexpr char isc_info_sql_get_plan = 22;
inline constexpr char isc_info_sql_records = 23;
inline constexpr char isc_info_sql_relation_alias = 25;
inline constexpr char isc_info_sql_explain_plan = 26;
// The counts nested in an isc_info_sql_records reply.
inline constexpr char isc_info_req_select_count = 13;
inline constexpr char isc_info_req_insert_count = 14;
inline constexpr char isc_info_req_update_count = 15;
inline constexpr char isc_info_req_delete_count = 16;

// The longest statement text a server takes: Firebird 3 and later take more.
inline constexpr int32_t MaxSQLLength = 65536;
inline constexpr int32_t MaxSQLLengthFB3 = 262144;

// isc_dsql_free_statement options.
inline constexpr unsigned short DSQL_close = 1;
inline constexpr unsigned short DSQL_drop = 2;
inline constexpr unsigned short DSQL_unprepare = 4;

// fb_cancel_operation options.
inline constexpr unsigned short fb_cancel_disable = 1;
inline constexpr unsigned short fb_cancel_enable = 2;
inline constexpr unsigned short fb_cancel_raise = 3;
inline constexpr unsigned short fb_cancel_abort = 4;

// XSQLVAR type codes (the low bit flags a nullable column).
inline constexpr ISC_SHORT SQL_VARYING = 448;
inline constexpr ISC_SHORT SQL_TEXT = 452;
inline constexpr ISC_SHORT SQL_DOUBLE = 480;
inline constexpr ISC_SHORT SQL_FLOAT = 482;
inline constexpr ISC_SHORT SQL_LONG = 496;
inline constexpr ISC_SHORT SQL_SHORT = 500;
inline constexpr ISC_SHORT SQL_TIMESTAMP = 510;
inline constexpr ISC_SHORT SQL_BLOB = 520;
inline constexpr ISC_SHORT SQL_D_FLOAT = 530;
inline constexpr ISC_SHORT SQL_ARRAY = 540;
inline constexpr ISC_SHORT SQL_QUAD = 550;
inline constexpr ISC_SHORT SQL_TYPE_TIME = 560;
inline constexpr ISC_SHORT SQL_TYPE_DATE = 570;
inline constexpr ISC_SHORT SQL_INT64 = 580;
inline constexpr ISC_SHORT SQL_BOOLEAN = 32764;
// The Boolean type code of InterBase 7 and later clients.
inline constexpr ISC_SHORT SQL_IB_BOOLEAN = 590;
inline constexpr ISC_SHORT SQL_NULL = 32766;
// Types of a Firebird 4 client.
inline constexpr ISC_SHORT SQL_INT128 = 32752;
inline constexpr ISC_SHORT SQL_TIMESTAMP_TZ_EX = 32748;
inline constexpr ISC_SHORT SQL_TIME_TZ_EX = 32750;
inline constexpr ISC_SHORT SQL_TIMESTAMP_TZ = 32754;
inline constexpr ISC_SHORT SQL_TIME_TZ = 32756;
inline constexpr ISC_SHORT SQL_DEC16 = 32760;
inline constexpr ISC_SHORT SQL_DEC34 = 32762;

inline constexpr unsigned short SQL_DIALECT_V5 = 1;
inline constexpr unsigned short SQL_DIALECT_V6 = 3;

} // namespace zemfa
