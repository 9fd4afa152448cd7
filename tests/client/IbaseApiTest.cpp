// Our declarations of the client API against the client's own header: layouts, constants
// and the signature of every entry point that a Firebird 3 client declares.
#include "client/GDSEntryPoints.h"
#include "client/JexFBIntf.h"

// The client header defines these names as macros: take our values before it comes.
namespace ours {
// Each copy needs a name of its own: the preprocessor replaces whole tokens, so the prefix keeps
// Our_isc_arg_end untouched after the client header arrives, while a plain isc_arg_end would be
// rewritten if it is a macro there. A constant takes part in the test only when it has both a copy
// here and an assertion below.
constexpr auto Our_isc_arg_end = zemfa::isc_arg_end;
constexpr auto Our_isc_arg_gds = zemfa::isc_arg_gds;
constexpr auto Our_isc_arg_string = zemfa::isc_arg_string;
constexpr auto Our_isc_arg_cstring = zemfa::isc_arg_cstring;
constexpr auto Our_isc_arg_number = zemfa::isc_arg_number;
constexpr auto Our_isc_arg_interpreted = zemfa::isc_arg_interpreted;
constexpr auto Our_isc_arg_warning = zemfa::isc_arg_warning;
constexpr auto Our_isc_arg_sql_state = zemfa::isc_arg_sql_state;
// auto keeps the type that our declaration has. The assertions below compare values with ==, so a
// difference in integer type alone does not fail them.
constexpr auto Our_isc_io_error = zemfa::isc_io_error;
constexpr auto Our_isc_wish_list = zemfa::isc_wish_list;
constexpr auto Our_isc_nothing_to_cancel = zemfa::isc_nothing_to_cancel;
constexpr auto Our_isc_interface_version_too_old = zemfa::isc_interface_version_too_old;
constexpr auto Our_isc_segment = zemfa::isc_segment;
constexpr auto Our_isc_segstr_eof = zemfa::isc_segstr_eof;
constexpr auto Our_isc_fldnotdef = zemfa::isc_fldnotdef;
constexpr auto Our_isc_bad_stmt_handle = zemfa::isc_bad_stmt_handle;
constexpr auto Our_isc_bad_trans_handle = zemfa::isc_bad_trans_handle;
constexpr auto Our_isc_stream_eof = zemfa::isc_stream_eof;
constexpr auto Our_isc_sing_select_err = zemfa::isc_sing_select_err;
constexpr auto Our_isc_lost_db_connection = zemfa::isc_lost_db_connection;
// Information items beside the statement ones (checked with the descriptor blocks).
constexpr int OurInfoItems[] = {zemfa::isc_info_db_id,
                                zemfa::isc_info_implementation,
                                zemfa::isc_info_base_level,
                                zemfa::isc_info_attachment_id,
                                zemfa::isc_info_ods_version,
                                zemfa::isc_info_user_names,
                                zemfa::isc_info_db_sql_dialect,
                                zemfa::isc_info_db_read_only,
                                zemfa::isc_info_active_transactions,
                                zemfa::isc_info_tra_id,
                                zemfa::isc_info_blob_num_segments,
                                zemfa::isc_info_blob_max_segment,
                                zemfa::isc_info_blob_total_length,
                                zemfa::isc_info_blob_type,
                                zemfa::isc_info_sql_select,
                                zemfa::isc_info_sql_describe_vars,
                                zemfa::isc_info_sql_describe_end,
                                zemfa::isc_info_sql_sqlda_seq,
                                zemfa::isc_info_sql_relation_alias};
constexpr auto Our_DSQL_close = zemfa::DSQL_close;
constexpr auto Our_DSQL_drop = zemfa::DSQL_drop;
constexpr auto Our_DSQL_unprepare = zemfa::DSQL_unprepare;
constexpr auto Our_fb_cancel_raise = zemfa::fb_cancel_raise;
constexpr auto Our_fb_cancel_abort = zemfa::fb_cancel_abort;
// The scope operator does not stop macro replacement. With SQL_TEXT defined as 452,
// zemfa::SQL_TEXT written after the header would read zemfa::452 and not compile, so the qualified
// names of these constants appear only above the includes.
constexpr auto Our_SQL_VARYING = zemfa::SQL_VARYING;
constexpr auto Our_SQL_TEXT = zemfa::SQL_TEXT;
constexpr auto Our_SQL_DOUBLE = zemfa::SQL_DOUBLE;
constexpr auto Our_SQL_FLOAT = zemfa::SQL_FLOAT;
constexpr auto Our_SQL_LONG = zemfa::SQL_LONG;
constexpr auto Our_SQL_SHORT = zemfa::SQL_SHORT;
constexpr auto Our_SQL_TIMESTAMP = zemfa::SQL_TIMESTAMP;
constexpr auto Our_SQL_BLOB = zemfa::SQL_BLOB;
constexpr auto Our_SQL_D_FLOAT = zemfa::SQL_D_FLOAT;
constexpr auto Our_SQL_ARRAY = zemfa::SQL_ARRAY;
constexpr auto Our_SQL_QUAD = zemfa::SQL_QUAD;
constexpr auto Our_SQL_TYPE_TIME = zemfa::SQL_TYPE_TIME;
constexpr auto Our_SQL_TYPE_DATE = zemfa::SQL_TYPE_DATE;
constexpr auto Our_SQL_INT64 = zemfa::SQL_INT64;
constexpr auto Our_SQL_BOOLEAN = zemfa::SQL_BOOLEAN;
constexpr auto Our_SQL_NULL = zemfa::SQL_NULL;
constexpr auto Our_SQL_DIALECT_V5 = zemfa::SQL_DIALECT_V5;
constexpr auto Our_SQL_DIALECT_V6 = zemfa::SQL_DIALECT_V6;
constexpr auto Our_SQLDA_VERSION1 = zemfa::SQLDA_VERSION1;
// The header's XSQLDA_LENGTH is a function-like macro, so the call to ours has to be evaluated
// here too. Three is a sample count: more than one entry is needed to see the size of the repeated
// part.
constexpr auto XSQLDA_LENGTH_3 = zemfa::XSQLDA_LENGTH(3);
} // namespace ours

#include <ibase.h>
#include <iberror.h>

#include <firebird/Interface.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <type_traits>

namespace {

// ---- Layouts ----

static_assert(sizeof(zemfa::ISC_STATUS) == sizeof(::ISC_STATUS) && sizeof(zemfa::ISC_STATUS) == 8);
// 20 status elements of 8 bytes each. Together with the size check above, this ties the test to a
// 64-bit build.
static_assert(sizeof(zemfa::ISC_STATUS_ARRAY) == 160);
// Handles and the scalar types must be the very same types, not just equal in size: the signature
// comparison below leaves them as they are, and std::is_same_v tells apart two distinct types of
// equal width.
static_assert(std::is_same_v<zemfa::FB_API_HANDLE, ::FB_API_HANDLE>);
static_assert(std::is_same_v<zemfa::ISC_LONG, ::ISC_LONG>);
static_assert(std::is_same_v<zemfa::ISC_DATE, ::ISC_DATE>);
static_assert(std::is_same_v<zemfa::ISC_TIME, ::ISC_TIME>);

// Equal sizes alone would not notice two fields that changed places, so offsets are compared as
// well. The message joins type and field, for example XSQLVAR.sqldata, to show which field moved.
// The parameter Ours is just a type name here and has nothing to do with the template of that name
// further down.
#define SAME_FIELD(Ours, Theirs, Field)                                                            \
    static_assert(offsetof(zemfa::Ours, Field) == offsetof(::Theirs, Field), #Ours "." #Field)

// For a struct of two fields, its size and the offset of the second field are enough to fix the
// layout.
static_assert(sizeof(zemfa::ISC_QUAD) == sizeof(::ISC_QUAD));
SAME_FIELD(ISC_QUAD, ISC_QUAD, gds_quad_low);
static_assert(sizeof(zemfa::ISC_TIMESTAMP) == sizeof(::ISC_TIMESTAMP));
SAME_FIELD(ISC_TIMESTAMP, ISC_TIMESTAMP, timestamp_time);

// The literal 160 matters beside the comparison, since entries lie back to back in a descriptor
// and this is the step from one to the next.
static_assert(sizeof(zemfa::XSQLVAR) == sizeof(::XSQLVAR) && sizeof(zemfa::XSQLVAR) == 160);
SAME_FIELD(XSQLVAR, XSQLVAR, sqllen);
SAME_FIELD(XSQLVAR, XSQLVAR, sqldata);
SAME_FIELD(XSQLVAR, XSQLVAR, sqlind);
SAME_FIELD(XSQLVAR, XSQLVAR, sqlname);
SAME_FIELD(XSQLVAR, XSQLVAR, relname_length);
SAME_FIELD(XSQLVAR, XSQLVAR, ownname);
SAME_FIELD(XSQLVAR, XSQLVAR, aliasname_length);
SAME_FIELD(XSQLVAR, XSQLVAR, aliasname);
static_assert(sizeof(zemfa::XSQLDA) == sizeof(::XSQLDA));
// The entries start at byte 24, so entry i lies at 24 + 160 * i; entry 2, for example, is at 344.
static_assert(offsetof(zemfa::XSQLDA, sqlvar) == 24);
SAME_FIELD(XSQLDA, XSQLDA, sqldaid);
SAME_FIELD(XSQLDA, XSQLDA, sqldabc);
SAME_FIELD(XSQLDA, XSQLDA, sqln);
SAME_FIELD(XSQLDA, XSQLDA, sqld);
SAME_FIELD(XSQLDA, XSQLDA, sqlvar);
// XSQLDA already contains one entry, so its size is 24 + 160 = 184 and the length for three
// entries is 184 + 2 * 160 = 504. A formula that counted the first entry twice would give 664.
static_assert(ours::XSQLDA_LENGTH_3 == XSQLDA_LENGTH(3));

// The array and blob descriptors have to be compared here, because the signature checks turn both
// into void and can say nothing about their fields.
static_assert(sizeof(zemfa::ISC_ARRAY_DESC) == sizeof(::ISC_ARRAY_DESC));
SAME_FIELD(ISC_ARRAY_DESC, ISC_ARRAY_DESC, array_desc_field_name);
SAME_FIELD(ISC_ARRAY_DESC, ISC_ARRAY_DESC, array_desc_dimensions);
SAME_FIELD(ISC_ARRAY_DESC, ISC_ARRAY_DESC, array_desc_bounds);
static_assert(sizeof(zemfa::ISC_BLOB_DESC) == sizeof(::ISC_BLOB_DESC));
SAME_FIELD(ISC_BLOB_DESC, ISC_BLOB_DESC, blob_desc_segment_size);
SAME_FIELD(ISC_BLOB_DESC, ISC_BLOB_DESC, blob_desc_relation_name);

// The Firebird 4 value layouts.
static_assert(sizeof(zemfa::ISC_TIME_TZ) == 8 && offsetof(zemfa::ISC_TIME_TZ, time_zone) == 4);
// These layouts are checked against plain numbers, as a Firebird 3 header has no such types to
// compare with. The 8-byte timestamp and the 2-byte zone make 10 bytes, which 4-byte alignment
// rounds up to 12.
static_assert(sizeof(zemfa::ISC_TIMESTAMP_TZ) == 12);
static_assert(offsetof(zemfa::ISC_TIMESTAMP_TZ, time_zone) == 8);
static_assert(offsetof(zemfa::ISC_TIME_TZ_EX, ext_offset) == 6);
// The extra offset takes the two bytes that are padding in the plain form: 8 + 2 + 2 = 12, so both
// forms have the same size. In the time type it likewise sits at byte 6 of 8.
static_assert(offsetof(zemfa::ISC_TIMESTAMP_TZ_EX, ext_offset) == 10);
static_assert(sizeof(zemfa::ISC_TIMESTAMP_TZ_EX) == 12);
static_assert(sizeof(zemfa::FB_DEC16) == 8 && sizeof(zemfa::FB_DEC34) == 16);
static_assert(sizeof(zemfa::FB_I128) == 16);

// ---- Constants ----

static_assert(ours::Our_isc_arg_end == isc_arg_end && ours::Our_isc_arg_gds == isc_arg_gds);
// The left side is the copy taken before the header came, the right side is the header's own name.
static_assert(ours::Our_isc_arg_string == isc_arg_string &&
              ours::Our_isc_arg_number == isc_arg_number);
static_assert(ours::Our_isc_arg_cstring == isc_arg_cstring);
static_assert(ours::Our_isc_arg_interpreted == isc_arg_interpreted);
static_assert(ours::Our_isc_arg_warning == isc_arg_warning);
static_assert(ours::Our_isc_arg_sql_state == isc_arg_sql_state);
static_assert(ours::Our_isc_io_error == isc_io_error && ours::Our_isc_wish_list == isc_wish_list);
static_assert(ours::Our_isc_nothing_to_cancel == isc_nothing_to_cancel);
static_assert(ours::Our_isc_interface_version_too_old == isc_interface_version_too_old);
static_assert(ours::Our_isc_segment == isc_segment && ours::Our_isc_segstr_eof == isc_segstr_eof);
static_assert(ours::Our_isc_fldnotdef == isc_fldnotdef);
static_assert(ours::Our_isc_bad_stmt_handle == isc_bad_stmt_handle);
static_assert(ours::Our_isc_bad_trans_handle == isc_bad_trans_handle);
static_assert(ours::Our_isc_stream_eof == isc_stream_eof &&
              ours::Our_isc_sing_select_err == isc_sing_select_err);
static_assert(ours::Our_isc_lost_db_connection == isc_lost_db_connection);
// Entries are matched by position with OurInfoItems, so both lists must keep the same order, and a
// new item goes into both at the same index.
constexpr int TheirInfoItems[] = {isc_info_db_id,
                                  isc_info_implementation,
                                  isc_info_base_level,
                                  isc_info_attachment_id,
                                  isc_info_ods_version,
                                  isc_info_user_names,
                                  isc_info_db_sql_dialect,
                                  isc_info_db_read_only,
                                  isc_info_active_transactions,
                                  isc_info_tra_id,
                                  isc_info_blob_num_segments,
                                  isc_info_blob_max_segment,
                                  isc_info_blob_total_length,
                                  isc_info_blob_type,
                                  isc_info_sql_select,
                                  isc_info_sql_describe_vars,
                                  isc_info_sql_describe_end,
                                  isc_info_sql_sqlda_seq,
                                  isc_info_sql_relation_alias};
// The loop below runs to the length of the header's list. Without this check, extra items at the
// end of ours would go uncompared.
static_assert(std::size(ours::OurInfoItems) == std::size(TheirInfoItems));
// Being constexpr, the loop runs during compilation. It stops at the first difference, and the
// assertion that uses it reports only that the lists differ, not at which index.
constexpr bool SameInfoItems() {
    for (size_t I = 0; I < std::size(TheirInfoItems); ++I)
        if (ours::OurInfoItems[I] != TheirInfoItems[I]) return false;
    return true;
}
static_assert(SameInfoItems());
static_assert(ours::Our_DSQL_close == DSQL_close && ours::Our_DSQL_drop == DSQL_drop);
static_assert(ours::Our_DSQL_unprepare == DSQL_unprepare);
static_assert(ours::Our_fb_cancel_raise == fb_cancel_raise);
static_assert(ours::Our_fb_cancel_abort == fb_cancel_abort);
static_assert(ours::Our_SQL_VARYING == SQL_VARYING && ours::Our_SQL_TEXT == SQL_TEXT);
static_assert(ours::Our_SQL_DOUBLE == SQL_DOUBLE && ours::Our_SQL_FLOAT == SQL_FLOAT);
static_assert(ours::Our_SQL_LONG == SQL_LONG && ours::Our_SQL_SHORT == SQL_SHORT);
static_assert(ours::Our_SQL_TIMESTAMP == SQL_TIMESTAMP && ours::Our_SQL_BLOB == SQL_BLOB);
static_assert(ours::Our_SQL_D_FLOAT == SQL_D_FLOAT && ours::Our_SQL_ARRAY == SQL_ARRAY);
static_assert(ours::Our_SQL_QUAD == SQL_QUAD && ours::Our_SQL_TYPE_TIME == SQL_TYPE_TIME);
static_assert(ours::Our_SQL_TYPE_DATE == SQL_TYPE_DATE && ours::Our_SQL_INT64 == SQL_INT64);
static_assert(ours::Our_SQL_BOOLEAN == SQL_BOOLEAN && ours::Our_SQL_NULL == SQL_NULL);
static_assert(ours::Our_SQL_DIALECT_V5 == SQL_DIALECT_V5 &&
              ours::Our_SQL_DIALECT_V6 == SQL_DIALECT_V6);
static_assert(ours::Our_SQLDA_VERSION1 == SQLDA_VERSION1);

// ---- Entry-point signatures ----

// The client header's function type with its structs replaced by ours; the array and
// blob descriptors are untyped in our fields.
template <class T> struct Ours { using type = T; };
// Our structs are distinct types even where the layout is identical, so the signatures could never
// compare equal without this swap. The layout assertions above are what make the two
// interchangeable.
template <> struct Ours<::XSQLDA> { using type = zemfa::XSQLDA; };
template <> struct Ours<::XSQLVAR> { using type = zemfa::XSQLVAR; };
template <> struct Ours<::ISC_QUAD> { using type = zemfa::ISC_QUAD; };
// This works only behind a pointer, where void becomes void*. A const descriptor pointer goes
// through the pointer rule, then the const rule, and ends as const void*.
template <> struct Ours<::ISC_ARRAY_DESC> { using type = void; };
template <> struct Ours<::ISC_BLOB_DESC> { using type = void; };
// Strips one pointer level, maps what is left and puts the level back, so pointers to pointers are
// handled by recursion. Types without a rule of their own end in the primary template unchanged.
template <class T> struct Ours<T*> { using type = typename Ours<T>::type*; };
// Without this rule a const struct would match the primary template and keep the header's type.
template <class T> struct Ours<const T> { using type = const typename Ours<T>::type; };
// Maps the return type and each parameter separately. An empty parameter list works too, as the
// pack then expands to nothing.
template <class R, class... A> struct Ours<R(A...)> {
    using type = typename Ours<R>::type(typename Ours<A>::type...);
};
// A function with a trailing ellipsis has a different type that the rule above does not match. It
// would fall through to the primary template with its parameters unmapped.
template <class R, class... A> struct Ours<R(A..., ...)> {
    using type = typename Ours<R>::type(typename Ours<A>::type..., ...);
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#define SAME_SIGNATURE(Name)                                                                       \
    static_assert(std::is_same_v<zemfa::T##Name, Ours<decltype(::Name)>::type*>, #Name)

SAME_SIGNATURE(isc_attach_database);
SAME_SIGNATURE(isc_array_gen_sdl);
// Shows two rules at once: the ISC_QUAD pointer becomes a pointer to our struct, while the
// descriptor pointer becomes an untyped one.
SAME_SIGNATURE(isc_array_get_slice);
SAME_SIGNATURE(isc_array_lookup_bounds);
SAME_SIGNATURE(isc_array_lookup_desc);
SAME_SIGNATURE(isc_array_set_desc);
SAME_SIGNATURE(isc_array_put_slice);
SAME_SIGNATURE(isc_blob_default_desc);
SAME_SIGNATURE(isc_blob_gen_bpb);
SAME_SIGNATURE(isc_blob_info);
SAME_SIGNATURE(isc_blob_lookup_desc);
SAME_SIGNATURE(isc_blob_set_desc);
SAME_SIGNATURE(isc_cancel_blob);
SAME_SIGNATURE(isc_cancel_events);
SAME_SIGNATURE(isc_close_blob);
SAME_SIGNATURE(isc_commit_retaining);
SAME_SIGNATURE(isc_commit_transaction);
SAME_SIGNATURE(isc_create_blob2);
SAME_SIGNATURE(isc_database_info);
SAME_SIGNATURE(isc_detach_database);
SAME_SIGNATURE(isc_drop_database);
SAME_SIGNATURE(isc_dsql_alloc_statement2);
SAME_SIGNATURE(isc_dsql_describe);
SAME_SIGNATURE(isc_dsql_describe_bind);
SAME_SIGNATURE(isc_dsql_exec_immed2);
SAME_SIGNATURE(isc_dsql_execute);
SAME_SIGNATURE(isc_dsql_execute2);
SAME_SIGNATURE(isc_dsql_execute_immediate);
SAME_SIGNATURE(isc_dsql_fetch);
SAME_SIGNATURE(isc_dsql_free_statement);
SAME_SIGNATURE(isc_dsql_prepare);
SAME_SIGNATURE(isc_dsql_set_cursor_name);
SAME_SIGNATURE(isc_dsql_sql_info);
SAME_SIGNATURE(isc_seek_blob);
SAME_SIGNATURE(isc_interprete);
SAME_SIGNATURE(isc_open_blob2);
SAME_SIGNATURE(isc_rollback_retaining);
SAME_SIGNATURE(isc_rollback_transaction);
SAME_SIGNATURE(isc_prepare_transaction);
SAME_SIGNATURE(isc_prepare_transaction2);
SAME_SIGNATURE(isc_transaction_info);
SAME_SIGNATURE(isc_put_segment);
SAME_SIGNATURE(isc_get_segment);
// The event callback parameter is itself a function pointer. The pointer rule unwraps it and the
// function rule then maps its own parameters.
SAME_SIGNATURE(isc_que_events);
SAME_SIGNATURE(isc_event_counts);
// Takes its event names after an ellipsis, so it depends on the variadic rule.
SAME_SIGNATURE(isc_event_block);
SAME_SIGNATURE(isc_free);
SAME_SIGNATURE(isc_start_multiple);
SAME_SIGNATURE(isc_sqlcode);
SAME_SIGNATURE(isc_sql_interprete);
SAME_SIGNATURE(isc_get_client_version);
SAME_SIGNATURE(isc_get_client_major_version);
SAME_SIGNATURE(isc_get_client_minor_version);
SAME_SIGNATURE(isc_service_attach);
SAME_SIGNATURE(isc_service_detach);
SAME_SIGNATURE(isc_service_query);
SAME_SIGNATURE(isc_service_start);
SAME_SIGNATURE(fb_cancel_operation);
SAME_SIGNATURE(fb_shutdown);
SAME_SIGNATURE(isc_vax_integer);
SAME_SIGNATURE(fb_interpret);
#pragma GCC diagnostic pop

// ---- Object interface: slot offsets of our vtables against the client's ----

template <class V, class M> size_t SlotOf(M V::*Member) {
    // Zeroed bytes with the size and alignment of V stand in for a table, so none has to be
    // constructed. Only the address of the slot is formed; its content is not read.
    alignas(V) unsigned char Storage[sizeof(V)] = {};
    const auto* Table = reinterpret_cast<const V*>(Storage);
    // The result is a distance in bytes, not a slot index: with 8-byte pointers, the fourth slot
    // gives 24. For a member inherited from a base, V is deduced as that base, and the distance
    // counts from the base's start.
    return static_cast<size_t>(reinterpret_cast<const unsigned char*>(&(Table->*Member)) - Storage);
}

// Unlike the checks above, these run as a test, because SlotOf relies on reinterpret_cast, which
// constant expressions do not allow. A call through a table picks its function by offset, so a
// missing or extra slot would shift the later ones and reach the wrong function. EXPECT rather
// than ASSERT lets one run report each slot that differs.
TEST(ObjectInterfaceLayout, MatchesTheFirebird3Client) {
    using FbStatus = Firebird::IStatus::VTable;
    using FbMaster = Firebird::IMaster::VTable;
    using FbUtil = Firebird::IUtil::VTable;
    using FbStatement = Firebird::IStatement::VTable;
    using FbMetadata = Firebird::IMessageMetadata::VTable;

    EXPECT_EQ(SlotOf(&zemfa::IStatus::VTable::dispose), SlotOf(&FbStatus::dispose));
    EXPECT_EQ(SlotOf(&zemfa::IStatus::VTable::init), SlotOf(&FbStatus::init));
    EXPECT_EQ(SlotOf(&zemfa::IStatus::VTable::getState), SlotOf(&FbStatus::getState));
    EXPECT_EQ(SlotOf(&zemfa::IStatus::VTable::setErrors), SlotOf(&FbStatus::setErrors));
    EXPECT_EQ(SlotOf(&zemfa::IStatus::VTable::getErrors), SlotOf(&FbStatus::getErrors));
    EXPECT_EQ(SlotOf(&zemfa::IMaster::VTable::getStatus), SlotOf(&FbMaster::getStatus));
    EXPECT_EQ(SlotOf(&zemfa::IMaster::VTable::getUtilInterface),
              SlotOf(&FbMaster::getUtilInterface));
    EXPECT_EQ(SlotOf(&zemfa::IUtil::VTable::decodeTime), SlotOf(&FbUtil::decodeTime));
    EXPECT_EQ(SlotOf(&zemfa::IUtil::VTable::setOffsets), SlotOf(&FbUtil::setOffsets));
    // The Firebird 4 methods follow the last Firebird 3 one.
    EXPECT_EQ(SlotOf(&zemfa::IUtil::VTable::getDecFloat16),
              SlotOf(&FbUtil::setOffsets) + sizeof(void*));
    // Our table is longer by nine slots, 72 bytes with 8-byte pointers. Adding or removing a slot
    // at the end of ours means changing this count.
    EXPECT_EQ(sizeof(zemfa::IUtil::VTable), sizeof(FbUtil) + 9 * sizeof(void*));
    EXPECT_EQ(SlotOf(&zemfa::IStatement::VTable::release), SlotOf(&FbStatement::release));
    EXPECT_EQ(SlotOf(&zemfa::IStatement::VTable::getPlan), SlotOf(&FbStatement::getPlan));
    EXPECT_EQ(SlotOf(&zemfa::IStatement::VTable::getOutputMetadata),
              SlotOf(&FbStatement::getOutputMetadata));
    EXPECT_EQ(SlotOf(&zemfa::IStatement::VTable::getFlags), SlotOf(&FbStatement::getFlags));
    EXPECT_EQ(SlotOf(&zemfa::IMessageMetadata::VTable::getAlias), SlotOf(&FbMetadata::getAlias));
    EXPECT_EQ(SlotOf(&zemfa::IMessageMetadata::VTable::getMessageLength),
              SlotOf(&FbMetadata::getMessageLength));
    // This compares the interface objects themselves, which carry the pointer to the table, rather
    // than the tables.
    EXPECT_EQ(sizeof(zemfa::IVersioned), sizeof(Firebird::IVersioned));
    // EXPECT_EQ takes its arguments by reference, which for a static const member initialised only
    // inside its class can demand a definition at link time. The unary plus turns it into a
    // temporary value and avoids that.
    EXPECT_EQ(zemfa::IUtil::VERSION_FB3, +Firebird::IUtil::VERSION);
    EXPECT_EQ(zemfa::IStatement::VERSION_FB3, +Firebird::IStatement::VERSION);
    EXPECT_EQ(zemfa::IMessageMetadata::VERSION_FB3, +Firebird::IMessageMetadata::VERSION);
    EXPECT_EQ(zemfa::IStatus::STATE_ERRORS, +Firebird::IStatus::STATE_ERRORS);
}

} // namespace
