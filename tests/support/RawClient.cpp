/*
 * Runs SQL through the plain C interface of libfbclient, which is loaded at run time and kept as
 * one table of function pointers for the process. A call fills a status vector, and CheckStatus
 * turns a failure there into an exception. Attachments, transactions and statements are held by
 * objects whose destructors release them, so an exception halfway leaves a rolled back transaction
 * and a closed attachment. The free functions at the end open an attachment for a single action
 * and close it again.
 */
#include "support/RawClient.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zemfa::test {

namespace {

// An XSQLDA of Columns entries in a buffer of its own.
std::vector<char> NewSQLDA(short Columns) {
    // XSQLDA ends in an array sized at run time, so the length comes from XSQLDA_LENGTH and not
    // from sizeof. The sqln field tells the client how many entries there is room for. Pointers
    // into the buffer hold only as long as the vector does.
    std::vector<char> Buffer(XSQLDA_LENGTH(Columns), 0);
    auto* Da = reinterpret_cast<XSQLDA*>(Buffer.data());
    Da->version = SQLDA_VERSION1;
    Da->sqln = Columns;
    return Buffer;
}

// Takes the pointer type from the target field, so that field must match the C signature of the
// named function. A missing name throws here, and so no caller meets a null pointer.
template <typename F> void Bind(void* Library, F& Target, const char* Name) {
    Target = reinterpret_cast<F>(dlsym(Library, Name));
    if (!Target) throw std::runtime_error(std::string("libfbclient lacks ") + Name);
}

// Tries the versioned library name first, then the plain one. The library is not closed after
// loading, which keeps the bound pointers valid.
ClientApi Load() {
    ClientApi Api{};
    void* Library = nullptr;
    for (const char* Name : {"libfbclient.so.2", "libfbclient.so"}) {
        Library = dlopen(Name, RTLD_NOW | RTLD_LOCAL);
        if (Library) {
            Api.LibraryName = Name;
            break;
        }
    }
    if (!Library) throw std::runtime_error("cannot load libfbclient.so.2: install libfbclient2");
    Bind(Library, Api.AttachDatabase, "isc_attach_database");
    Bind(Library, Api.CreateDatabase, "isc_create_database");
    Bind(Library, Api.DetachDatabase, "isc_detach_database");
    Bind(Library, Api.DropDatabase, "isc_drop_database");
    Bind(Library, Api.StartTransaction, "isc_start_transaction");
    Bind(Library, Api.CommitTransaction, "isc_commit_transaction");
    Bind(Library, Api.RollbackTransaction, "isc_rollback_transaction");
    Bind(Library, Api.ExecuteImmediate, "isc_dsql_execute_immediate");
    Bind(Library, Api.AllocateStatement, "isc_dsql_allocate_statement");
    Bind(Library, Api.Prepare, "isc_dsql_prepare");
    Bind(Library, Api.Execute, "isc_dsql_execute");
    Bind(Library, Api.Fetch, "isc_dsql_fetch");
    Bind(Library, Api.FreeStatement, "isc_dsql_free_statement");
    Bind(Library, Api.Interpret, "fb_interpret");
    Bind(Library, Api.GetClientVersion, "isc_get_client_version");
    Bind(Library, Api.Describe, "isc_dsql_describe");
    Bind(Library, Api.OpenBlob, "isc_open_blob2");
    Bind(Library, Api.GetSegment, "isc_get_segment");
    Bind(Library, Api.CloseBlob, "isc_close_blob");
    return Api;
}

// Appends tag, length and bytes. The length has a single byte, hence the limit of 255.
void AddString(std::string& Dpb, char Tag, const std::string& Value) {
    if (Value.size() > 255) throw std::invalid_argument("DPB value too long");
    Dpb += Tag;
    Dpb += static_cast<char>(Value.size());
    Dpb += Value;
}

// Appends tag, the length 4 and the value with its lowest byte first, whatever the byte order of
// the machine: 8192 is 0x2000 and becomes 00 20 00 00.
void AddInt(std::string& Dpb, char Tag, uint32_t Value) {
    Dpb += Tag;
    Dpb += static_cast<char>(4);
    for (int Shift = 0; Shift < 32; Shift += 8)
        Dpb += static_cast<char>((Value >> Shift) & 0xFF);
}

constexpr unsigned short Dialect = 3;

// A transaction that rolls back unless committed.
class Transaction {
public:
    // If starting fails, the constructor throws and the destructor does not run, so there is
    // nothing to roll back.
    explicit Transaction(isc_db_handle& Db) {
        ISC_STATUS_ARRAY Status{};
        ClientApi::Get().StartTransaction(Status, &FHandle, 1, &Db, 0, nullptr);
        CheckStatus(Status, "start transaction");
    }
    ~Transaction() {
        if (!FHandle) return;
        ISC_STATUS_ARRAY Status{};
        ClientApi::Get().RollbackTransaction(Status, &FHandle);
    }
    // A successful commit sets the handle to zero, which makes the destructor do nothing. After a
    // failed one the handle remains and the destructor rolls back.
    void Commit() {
        ISC_STATUS_ARRAY Status{};
        ClientApi::Get().CommitTransaction(Status, &FHandle);
        CheckStatus(Status, "commit");
    }
    isc_tr_handle& Handle() { return FHandle; }

private:
    isc_tr_handle FHandle = 0;
};

// Owns a statement handle. Declare it after the Transaction it runs in, so that it is freed first.
class Statement {
public:
    explicit Statement(isc_db_handle& Db) {
        ISC_STATUS_ARRAY Status{};
        ClientApi::Get().AllocateStatement(Status, &Db, &FHandle);
        CheckStatus(Status, "allocate statement");
    }
    ~Statement() {
        ISC_STATUS_ARRAY Status{};
        if (FHandle) ClientApi::Get().FreeStatement(Status, &FHandle, DSQL_drop);
    }
    isc_stmt_handle& Handle() { return FHandle; }

private:
    isc_stmt_handle FHandle = 0;
};

} // namespace

// The first call loads the library; later ones return the same table. If loading throws, the next
// call tries again.
const ClientApi& ClientApi::Get() {
    static const ClientApi Api = Load();
    return Api;
}

// Builds the parameter block for attaching or creating: a version byte, then the tagged entries.
// An empty password is left out altogether. Dialect, database character set and page size are
// added only for creation, and a page size of zero or less leaves the choice to the server.
std::string MakeDpb(const Credentials& Login, bool ForCreate, int PageSize,
                    const std::string& Charset) {
    std::string Dpb(1, static_cast<char>(isc_dpb_version1));
    AddString(Dpb, isc_dpb_user_name, Login.User);
    if (!Login.Password.empty()) AddString(Dpb, isc_dpb_password, Login.Password);
    AddString(Dpb, isc_dpb_lc_ctype, Charset);
    if (ForCreate) {
        AddInt(Dpb, isc_dpb_sql_dialect, Dialect);
        AddString(Dpb, isc_dpb_set_db_charset, "UTF8");
        if (PageSize > 0) AddInt(Dpb, isc_dpb_page_size, static_cast<uint32_t>(PageSize));
    }
    return Dpb;
}

void CheckStatus(const ISC_STATUS* Status, const std::string& What) {
    // An error vector starts with 1 and a non-zero code. A vector starting 1, 0 means success,
    // even if warnings follow, so warnings do not throw.
    if (Status[0] != 1 || Status[1] == 0) return;
    std::string Message = What + ":";
    const ISC_STATUS* Vector = Status;
    char Buffer[1024];
    // Each call writes one message and moves Vector on to the next, returning 0 at the end. The
    // messages are joined by spaces after What and a colon.
    while (ClientApi::Get().Interpret(Buffer, sizeof Buffer, &Vector) > 0) {
        Message += ' ';
        Message += Buffer;
    }
    throw std::runtime_error(Message);
}

RawAttachment::RawAttachment(const std::string& Database, const Credentials& Login,
                             const std::string& Charset) {
    const std::string Dpb = MakeDpb(Login, false, 0, Charset);
    ISC_STATUS_ARRAY Status{};
    ClientApi::Get().AttachDatabase(Status, 0, Database.c_str(), &FHandle,
                                    static_cast<short>(Dpb.size()), Dpb.data());
    CheckStatus(Status, "attach " + Database);
}

// The handle is zero after Drop, and then there is nothing to detach. A failing detach is ignored,
// as a destructor must not throw.
RawAttachment::~RawAttachment() {
    if (!FHandle) return;
    ISC_STATUS_ARRAY Status{};
    ClientApi::Get().DetachDatabase(Status, &FHandle);
}

void RawAttachment::Execute(const std::string& Sql) {
    Transaction Tr(FHandle);
    ISC_STATUS_ARRAY Status{};
    ClientApi::Get().ExecuteImmediate(Status, &FHandle, &Tr.Handle(), 0, Sql.c_str(), Dialect,
                                      nullptr);
    CheckStatus(Status, "execute");
    Tr.Commit();
}

// Returns the first row's only column as text, or nullopt for NULL; further rows are not looked
// at. No row at all is an error, which keeps it apart from NULL.
std::optional<std::string> RawAttachment::QueryValue(const std::string& Sql) {
    const ClientApi& Api = ClientApi::Get();
    Transaction Tr(FHandle);
    Statement Stmt(FHandle);
    std::vector<char> DaBuffer = NewSQLDA(1);
    auto* Da = reinterpret_cast<XSQLDA*>(DaBuffer.data());
    ISC_STATUS_ARRAY Status{};
    Api.Prepare(Status, &Tr.Handle(), &Stmt.Handle(), 0, Sql.c_str(), Dialect, Da);
    CheckStatus(Status, "prepare");
    // The sqld field counts the statement's columns even when they exceed the one entry supplied:
    // a select of two gives 2, and a statement without a result gives 0.
    if (Da->sqld != 1) throw std::runtime_error("query must return exactly one column: " + Sql);
    // Ask for the first column as VARCHAR: the server converts any type.
    constexpr short Size = 8000;
    std::vector<char> Data(sizeof(short) + Size);
    short Null = 0;
    XSQLVAR& Var = Da->sqlvar[0];
    // The odd type code, the base type plus 1, says that the value may be NULL and that sqlind is
    // to be set.
    Var.sqltype = SQL_VARYING + 1;
    Var.sqlsubtype = 0;
    Var.sqlscale = 0;
    Var.sqllen = Size;
    Var.sqldata = Data.data();
    Var.sqlind = &Null;
    Da->sqld = 1;
    Api.Execute(Status, &Tr.Handle(), &Stmt.Handle(), Dialect, nullptr);
    CheckStatus(Status, "execute");
    const ISC_STATUS Fetched = Api.Fetch(Status, &Stmt.Handle(), Dialect, Da);
    // The code 100 means the end of the rows and is not an error in the status vector, so
    // CheckStatus would let it pass.
    if (Fetched == 100) throw std::runtime_error("query returns no row");
    CheckStatus(Status, "fetch");
    Tr.Commit();
    if (Null) return std::nullopt;
    short Length = 0;
    // A VARYING value is a two-byte length followed by its bytes. The length is copied out because
    // a char buffer promises no alignment for a short.
    std::copy_n(Data.data(), sizeof Length, reinterpret_cast<char*>(&Length));
    return std::string(Data.data() + sizeof Length, static_cast<size_t>(Length));
}

namespace {

// The content of a blob, read without a filter: its bytes as stored.
std::string ReadBlob(isc_db_handle& Db, isc_tr_handle& Tr, ISC_QUAD Id) {
    const ClientApi& Api = ClientApi::Get();
    ISC_STATUS_ARRAY Status{};
    isc_blob_handle Blob = 0;
    Api.OpenBlob(Status, &Db, &Tr, &Blob, &Id, 0, nullptr);
    CheckStatus(Status, "open blob");
    std::string Content;
    char Segment[4096];
    // A segment longer than the buffer arrives in parts: one of 5000 bytes gives 4096 with
    // isc_segment, then 904 with 0. Both results carry data; only isc_segstr_eof ends the loop.
    for (;;) {
        unsigned short Length = 0;
        const ISC_STATUS Result = Api.GetSegment(Status, &Blob, &Length, sizeof Segment, Segment);
        if (Result == isc_segstr_eof) break;
        if (Result != 0 && Result != isc_segment) {
            // Closing uses a vector of its own so that the read error in Status survives for
            // CheckStatus.
            ISC_STATUS_ARRAY Ignored{};
            Api.CloseBlob(Ignored, &Blob);
            CheckStatus(Status, "read blob");
        }
        Content.append(Segment, Length);
    }
    Api.CloseBlob(Status, &Blob);
    CheckStatus(Status, "close blob");
    return Content;
}

// The value of a fetched column as the server sent it.
std::string RawValue(isc_db_handle& Db, isc_tr_handle& Tr, const XSQLVAR& Var) {
    const char* Data = Var.sqldata;
    // The lowest bit only marks the column as nullable, so it is cleared before the types are
    // compared. NULL itself must be handled by the caller.
    switch (Var.sqltype & ~1) {
    case SQL_VARYING: {
        short Length = 0;
        std::copy_n(Data, sizeof Length, reinterpret_cast<char*>(&Length));
        return std::string(Data + sizeof Length, static_cast<size_t>(Length));
    }
    case SQL_BLOB: {
        ISC_QUAD Id;
        std::copy_n(Data, sizeof Id, reinterpret_cast<char*>(&Id));
        return ReadBlob(Db, Tr, Id);
    }
    default:
        // Fixed-length types come back as their sqllen raw bytes: numbers in binary form, CHAR
        // with its padding.
        return std::string(Data, static_cast<size_t>(Var.sqllen));
    }
}

} // namespace

// Prepares with one entry just to learn the number of columns, then describes the statement again
// into a descriptor of the right size. Unlike QueryValue it keeps the column types the server
// reports.
std::vector<RawRow> RawAttachment::QueryRows(const std::string& Sql) {
    const ClientApi& Api = ClientApi::Get();
    Transaction Tr(FHandle);
    Statement Stmt(FHandle);
    std::vector<char> DaBuffer = NewSQLDA(1);
    auto* Da = reinterpret_cast<XSQLDA*>(DaBuffer.data());
    ISC_STATUS_ARRAY Status{};
    Api.Prepare(Status, &Tr.Handle(), &Stmt.Handle(), 0, Sql.c_str(), Dialect, Da);
    CheckStatus(Status, "prepare");
    const short Columns = Da->sqld;
    DaBuffer = NewSQLDA(Columns);
    // The assignment replaced the old buffer, so Da must be pointed at the new one.
    Da = reinterpret_cast<XSQLDA*>(DaBuffer.data());
    Api.Describe(Status, &Stmt.Handle(), Dialect, Da);
    CheckStatus(Status, "describe");
    std::vector<std::vector<char>> Data(static_cast<size_t>(Columns));
    std::vector<short> Nulls(static_cast<size_t>(Columns));
    for (short C = 0; C < Columns; ++C) {
        XSQLVAR& Var = Da->sqlvar[C];
        // The extra two bytes hold the length prefix of a VARYING column: with sqllen 40 the
        // buffer needs 42. Data and Nulls keep their size from here on, because the descriptor
        // points into them.
        Data[static_cast<size_t>(C)].resize(static_cast<size_t>(Var.sqllen) + sizeof(short));
        Var.sqldata = Data[static_cast<size_t>(C)].data();
        Var.sqlind = &Nulls[static_cast<size_t>(C)];
    }
    Api.Execute(Status, &Tr.Handle(), &Stmt.Handle(), Dialect, nullptr);
    CheckStatus(Status, "execute");
    std::vector<RawRow> Rows;
    while (Api.Fetch(Status, &Stmt.Handle(), Dialect, Da) == 0) {
        RawRow& Row = Rows.emplace_back();
        // Values are copied out before the next fetch overwrites the buffers, and blobs are read
        // while the transaction is still open.
        for (short C = 0; C < Columns; ++C) {
            const XSQLVAR& Var = Da->sqlvar[C];
            if (*Var.sqlind == -1)
                Row.emplace_back();
            else
                Row.emplace_back(RawValue(FHandle, Tr.Handle(), Var));
        }
    }
    // The loop stops at the end of the rows and on an error alike; this check tells them apart.
    CheckStatus(Status, "fetch");
    Tr.Commit();
    return Rows;
}

// If the drop fails, the handle is kept and the destructor still detaches.
void RawAttachment::Drop() {
    ISC_STATUS_ARRAY Status{};
    ClientApi::Get().DropDatabase(Status, &FHandle);
    CheckStatus(Status, "drop database");
    FHandle = 0;
}

void CreateDatabase(const std::string& Database, const Credentials& Login, int PageSize,
                    Linger Keep) {
    const std::string Dpb = MakeDpb(Login, true, PageSize);
    isc_db_handle Handle = 0;
    ISC_STATUS_ARRAY Status{};
    ClientApi::Get().CreateDatabase(Status, 0, Database.c_str(), &Handle,
                                    static_cast<short>(Dpb.size()), Dpb.data(), 0);
    CheckStatus(Status, "create database " + Database);
    // The linger keeps the database open in the engine for 60 seconds after the last detach. The
    // inner block ends the transaction before the detach below, which would fail with one still
    // active.
    if (Keep == Linger::Minute) {
        Transaction Tr(Handle);
        ClientApi::Get().ExecuteImmediate(Status, &Handle, &Tr.Handle(), 0,
                                          "ALTER DATABASE SET LINGER TO 60", Dialect, nullptr);
        CheckStatus(Status, "set linger on " + Database);
        Tr.Commit();
    }
    ClientApi::Get().DetachDatabase(Status, &Handle);
    CheckStatus(Status, "detach " + Database);
}

void DropDatabase(const std::string& Database, const Credentials& Login) {
    RawAttachment(Database, Login).Drop();
}

void ExecuteSQL(const std::string& Database, const std::string& Sql, const Credentials& Login) {
    RawAttachment(Database, Login).Execute(Sql);
}

// The temporary attachment lives until the result has been built, then detaches.
std::optional<std::string> QueryValue(const std::string& Database, const std::string& Sql,
                                      const Credentials& Login) {
    return RawAttachment(Database, Login).QueryValue(Sql);
}

} // namespace zemfa::test
