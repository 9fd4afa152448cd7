/*
 * Defines the default settings, three constant name tables and the event alerter's two locks,
 * whose lifetime follows a counter of starts and ends. A static object in this file makes one
 * start when the program loads and one end when it exits, and other callers may nest their own
 * pairs. The start that takes the counter below zero creates both locks and publishes them through
 * raw pointers; the end that brings it back to zero clears the pointers and destroys the locks.
 * The settings are plain variables and take no part in this start-up.
 */
#include "clientapi/JexGlobals.h"

#include <memory>

namespace zemfa {

// IntegerPrecision and FloatPrecision have the same defaults as the fields of those names in
// TFieldTypeSettings. Those are separate variables, so changing a default here does not change it
// there.
int32_t IntegerPrecision = 10;
int32_t BcdPrecision = 18;
int32_t BcdInt128Precision = 38;
int32_t FloatPrecision = 16;
bool DisableReturningKeyword = false;
bool ForceUsingDefaultPort = false;
bool CutOffParams = false;

const std::array<std::string_view, 5> SSLParamNames = {"serverPublicFile", "serverPublicPath",
                                                       "clientCertFile", "clientPassPhraseFile",
                                                       "clientPassPhrase"};

// The position carries the code, so the empty entries must stay. Dropping one between 78 and 84
// would move sys_encrypt_password from index 84 to 83 and give it code 84. The compiler would
// accept it, since a shorter list only leaves empty names at the end.
const std::array<std::string_view, 95> DPBConstantNames = {
    "cdd_pathname",           // 1
    "allocation",             // 2
    "journal",                // 3
    "page_size",              // 4
    "num_buffers",            // 5
    "buffer_length",          // 6
    "debug",                  // 7
    "garbage_collect",        // 8
    "verify",                 // 9
    "sweep",                  // 10
    "enable_journal",         // 11
    "disable_journal",        // 12
    "dbkey_scope",            // 13
    "number_of_users",        // 14
    "trace",                  // 15
    "no_garbage_collect",     // 16
    "damaged",                // 17
    "license",                // 18
    "sys_user_name",          // 19
    "encrypt_key",            // 20
    "activate_shadow",        // 21
    "sweep_interval",         // 22
    "delete_shadow",          // 23
    "force_write",            // 24
    "begin_log",              // 25
    "quit_log",               // 26
    "no_reserve",             // 27
    "user_name",              // 28
    "password",               // 29
    "password_enc",           // 30
    "sys_user_name_enc",      // 31
    "interp",                 // 32
    "online_dump",            // 33
    "old_file_size",          // 34
    "old_num_files",          // 35
    "old_file_name",          // 36
    "old_start_page",         // 37
    "old_start_seqno",        // 38
    "old_start_file",         // 39
    "drop_walfile",           // 40
    "old_dump_id",            // 41
    "wal_backup_dir",         // 42
    "wal_chkptlen",           // 43
    "wal_numbufs",            // 44
    "wal_bufsize",            // 45
    "wal_grp_cmt_wait",       // 46
    "lc_messages",            // 47
    "lc_ctype",               // 48
    "cache_manager",          // 49
    "shutdown",               // 50
    "online",                 // 51
    "shutdown_delay",         // 52
    "reserved",               // 53
    "overwrite",              // 54
    "sec_attach",             // 55
    "disable_wal",            // 56
    "connect_timeout",        // 57
    "dummy_packet_interval",  // 58
    "gbak_attach",            // 59
    "sql_role_name",          // 60
    "set_page_buffers",       // 61
    "working_directory",      // 62
    "sql_dialect",            // 63
    "set_db_readonly",        // 64
    "set_db_sql_dialect",     // 65
    "gfix_attach",            // 66
    "gstat_attach",           // 67
    "gbak_ods_version",       // 68
    "gbak_ods_minor_version", // 69
    "set_group_commit",       // 70
    "gbak_validate",          // 71
    "no_db_triggers",         // 72
    "trusted_auth",           // 73
    "process_name",           // 74
    "instance_name",          // 75
    "old_overwrite",          // 76
    "utf8_filename",          // 77
    "",                       // 78
    "",                       // 79
    "",                       // 80
    "",                       // 81
    "",                       // 82
    "",                       // 83
    "",                       // 84
    "sys_encrypt_password",   // 85
    "",                       // 86
    "",                       // 87
    "",                       // 88
    "",                       // 89
    "",                       // 90
    "session_time_zone",      // 91
    "",                       // 92
    "set_bind",               // 93
    "decfloat_round",         // 94
    "decfloat_traps",         // 95
};

// Codes count along the rows: wait is the sixth entry, at index 5, and so names code 6.
const std::array<std::string_view, 22> TPBConstantNames = {
    "consistency",  "concurrency",    "shared",           "protected",
    "exclusive",    "wait",           "nowait",           "read",
    "write",        "lock_read",      "lock_write",       "verb_time",
    "commit_time",  "ignore_limbo",   "read_committed",   "autocommit",
    "rec_version",  "no_rec_version", "restart_requests", "no_auto_undo",
    "no_savepoint", "lock_timeout"};

// Both pointers only borrow from the holders below and are null outside a start and end pair.
TCriticalSection* GlobalCS = nullptr;
TCriticalSection* EventsCS = nullptr;

namespace {

// Holds minus the number of open starts: two starts give -2, and the first end then gives -1 and
// leaves the locks alone. It is initialized statically, so a start made from another unit's static
// constructor already finds it at 0.
int UnitCounter = 0;
// The holders own the locks. They are declared before UnitSections, so at exit they are destroyed
// after its destructor has used them.
std::unique_ptr<TCriticalSection> GlobalCSHolder;
std::unique_ptr<TCriticalSection> EventsCSHolder;

// Start and end of the unit with the program, like the unit's own sections.
struct TUnitSections {
    TUnitSections() { JexClassesInitialization(); }
    ~TUnitSections() { JexClassesFinalization(); }
} UnitSections;

} // namespace

void JexClassesInitialization() {
    // Only the step from 0 to -1 creates the locks; a nested start just counts.
    if (--UnitCounter != -1) return;
    GlobalCSHolder = std::make_unique<TCriticalSection>();
    EventsCSHolder = std::make_unique<TCriticalSection>();
    GlobalCS = GlobalCSHolder.get();
    EventsCS = EventsCSHolder.get();
}

void JexClassesFinalization() {
    // Starts and ends must pair up. An end without a start would leave the counter at 1, and the
    // next start would reach 0 and create nothing.
    if (++UnitCounter != 0) return;
    // The public pointers are cleared first, so that they do not point at destroyed locks. No
    // thread may hold or wait for either lock by now.
    GlobalCS = nullptr;
    EventsCS = nullptr;
    GlobalCSHolder.reset();
    EventsCSHolder.reset();
}

bool JexClassesInitialized() {
    return UnitCounter < 0;
}

} // namespace zemfa
