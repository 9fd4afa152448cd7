// The Firebird client API called directly, for test setup and cross-checks:
// libfbclient opened with dlopen (never linked), Debian's ibase.h types.
#pragma once

#include <ibase.h>

#include <optional>
#include <string>
#include <vector>

namespace zemfa::test {

// The entry points the helpers use, bound once per process. The library is
// never unloaded: its threads and exit handlers outlive any one test.
struct ClientApi {
    decltype(&isc_attach_database) AttachDatabase;
    decltype(&isc_create_database) CreateDatabase;
    decltype(&isc_detach_database) DetachDatabase;
    decltype(&isc_drop_database) DropDatabase;
    decltype(&isc_start_transaction) StartTransaction;
    decltype(&isc_commit_transaction) CommitTransaction;
    decltype(&isc_rollback_transaction) RollbackTransaction;
    decltype(&isc_dsql_execute_immediate) ExecuteImmediate;
    decltype(&isc_dsql_allocate_statement) AllocateStatement;
    decltype(&isc_dsql_prepare) Prepare;
    decltype(&isc_dsql_execute) Execute;
    decltype(&isc_dsql_fetch) Fetch;
    decltype(&isc_dsql_free_statement) FreeStatement;
    decltype(&fb_interpret) Interpret;
    decltype(&isc_get_client_version) GetClientVersion;
    decltype(&isc_dsql_describe) Describe;
    decltype(&isc_open_blob2) OpenBlob;
    decltype(&isc_get_segment) GetSegment;
    decltype(&isc_close_blob) CloseBlob;

    // Loads libfbclient.so.2 (then libfbclient.so); throws std::runtime_error
    // when neither loads or an entry point is missing.
    static const ClientApi& Get();
    // The library's name that was loaded.
    std::string LibraryName;
};

// Who attaches. The embedded engine takes SYSDBA without a password.
struct Credentials {
    std::string User = "SYSDBA";
    std::string Password;
};

// Database parameter block for an attachment or a new database; Charset is the
// attachment's character set.
std::string MakeDpb(const Credentials& Login, bool ForCreate, int PageSize = 0,
                    const std::string& Charset = "UTF8");

// Throws std::runtime_error with the client's message when Status holds an error.
void CheckStatus(const ISC_STATUS* Status, const std::string& What);

// A row of QueryRows: each column's value as the bytes the server sends for it, or
// nullopt for SQL NULL.
using RawRow = std::vector<std::optional<std::string>>;

// One attachment, detached on destruction. Each Execute/QueryValue runs in a
// transaction of its own that is committed (or rolled back on error).
class RawAttachment {
public:
    explicit RawAttachment(const std::string& Database, const Credentials& Login = {},
                           const std::string& Charset = "UTF8");
    ~RawAttachment();
    RawAttachment(const RawAttachment&) = delete;
    RawAttachment& operator=(const RawAttachment&) = delete;

    void Execute(const std::string& Sql);
    // The value of a one-column query's first row as text (the server
    // converts it); nullopt for SQL NULL. Throws when there is no row.
    std::optional<std::string> QueryValue(const std::string& Sql);
    // Every row of Sql with its columns as the server describes them, untouched: text
    // in the attachment's character set (a NONE attachment gets the stored bytes),
    // numbers, dates and times in the machine's byte order, a blob's content.
    std::vector<RawRow> QueryRows(const std::string& Sql);
    // Drops the database; the attachment is gone afterwards.
    void Drop();

    isc_db_handle& Handle() { return FHandle; }

private:
    isc_db_handle FHandle = 0;
};

// How long the engine keeps a new test database open after its last detach: a
// minute by default, so that a test's many short attachments do not each open and
// close it again (that was most of the time of the database tests). None where
// another process (a tool, a child process) opens the file: the embedded engine of
// one process cannot open a file that the engine of another still has open.
enum class Linger { Minute, None };

// A new database (dialect 3, UTF8 default character set) at Database, which is
// a file path (embedded engine) or inet://host:port/path.
void CreateDatabase(const std::string& Database, const Credentials& Login, int PageSize = 8192,
                    Linger Keep = Linger::Minute);
void DropDatabase(const std::string& Database, const Credentials& Login);
void ExecuteSQL(const std::string& Database, const std::string& Sql, const Credentials& Login = {});
std::optional<std::string> QueryValue(const std::string& Database, const std::string& Sql,
                                      const Credentials& Login = {});

} // namespace zemfa::test
