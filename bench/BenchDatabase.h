// What the client-API benchmarks share: the library object, a status check, raw
// transactions, a throwaway embedded database and the thread's processor time.
#pragma once

#include "client/GDSList.h"
#include "rtl/SysUtils.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zemfa::bench {

// The library object, bound once for every path of a benchmark.
inline TGDS& BenchGDS() {
    static TGDS* GDS = [] {
        FirebirdDatabaseDetected = true;
        return GDSList.GetGDS("");
    }();
    return *GDS;
}

inline void Check(const ISC_STATUS* Status) {
    if (Status[0] != 1 || Status[1] == 0) return;
    String Text;
    char Buffer[512];
    const ISC_STATUS* Vector = Status;
    while (BenchGDS().fb_interpret(Buffer, sizeof(Buffer), &Vector) > 0)
        Text += String(Buffer) + "; ";
    throw std::runtime_error("client error " + std::to_string(Status[1]) + ": " + Text);
}

// The transaction the library starts unless told otherwise (version 3, write, read
// committed, record versions, no wait), the client API's as the components': a raw side
// that does the library's work runs in it too, since the engine's share of a fetch or an
// update depends on the isolation.
inline constexpr std::string_view ComponentTpb{"\x03\x09\x0f\x11\x07", 5};

// An empty Tpb starts the engine's default transaction (snapshot, wait).
inline void StartTransaction(isc_db_handle& Db, isc_tr_handle& Tr, std::string_view Tpb = {}) {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    struct {
        isc_db_handle* Db;
        long TpbLength;
        const char* Tpb;
    } Teb{&Db, static_cast<long>(Tpb.size()), Tpb.empty() ? nullptr : Tpb.data()};
    BenchGDS().isc_start_multiple(Status, &Tr, 1, &Teb);
    Check(Status);
}

// The test server's login, from ZEMFA_TEST_USER, _PASSWORD, _PORT, _DATA_DIR and the
// optional _HOST, with the connection string of a database named after Name and the
// process in its data folder; none when the login is not in the environment.
struct TServerLogin {
    String User;
    String Password;
    String Connection;
};

inline std::optional<TServerLogin> ServerLogin(const String& Name) {
    const auto Get = [](const char* Var) {
        const char* Value = std::getenv(Var);
        return Value != nullptr ? String(Value) : String();
    };
    TServerLogin Login{Get("ZEMFA_TEST_USER"), Get("ZEMFA_TEST_PASSWORD"), String()};
    const String Port = Get("ZEMFA_TEST_PORT"), Dir = Get("ZEMFA_TEST_DATA_DIR");
    if (Login.User.empty() || Login.Password.empty() || Port.empty() || Dir.empty())
        return std::nullopt;
    const String Host = Get("ZEMFA_TEST_HOST").empty() ? "127.0.0.1" : Get("ZEMFA_TEST_HOST");
    Login.Connection = "inet://" + Host + ":" + Port + "/" + Dir + "/" + Name + "-" +
                       std::to_string(getpid()) + ".fdb";
    return Login;
}

// A raw attachment with the login and the parameter block's further Items (tag, length,
// value); the caller detaches it.
inline isc_db_handle AttachRaw(const String& Connection, const String& User, const String& Password,
                               const String& Items) {
    String Dpb{1};
    const auto Add = [&Dpb](char Tag, const String& Value) {
        Dpb += Tag;
        Dpb += static_cast<char>(Value.size());
        Dpb += Value;
    };
    Add(28, User);
    if (!Password.empty()) Add(29, Password);
    Dpb += Items;
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    isc_db_handle Db = 0;
    BenchGDS().isc_attach_database(Status, static_cast<short>(Connection.size()),
                                   Connection.c_str(), &Db, static_cast<short>(Dpb.size()),
                                   Dpb.data());
    Check(Status);
    return Db;
}

// A raw attachment with the UTF8 character set (tag 48); the caller detaches it.
inline isc_db_handle AttachAs(const String& Connection, const String& User,
                              const String& Password) {
    return AttachRaw(Connection, User, Password, String("\x30\x04UTF8", 6));
}

// Turns forced writes (tag 24) off for the database: its page writes go to the file
// without waiting for the disk, whose sync time varies between runs far more than the
// work of the paths a benchmark compares.
inline void WriteWithoutSync(const String& Connection, const String& User, const String& Password) {
    isc_db_handle Db = AttachRaw(Connection, User, Password, String("\x18\x01\x00", 3));
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    BenchGDS().isc_detach_database(Status, &Db);
}

// Runs one statement in a transaction of its own and commits it.
inline void ExecuteCommitted(isc_db_handle& Db, const char* SQL) {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    isc_tr_handle Tr = 0;
    StartTransaction(Db, Tr);
    BenchGDS().isc_dsql_execute_immediate(Status, &Db, &Tr, 0, SQL, 3, nullptr);
    Check(Status);
    BenchGDS().isc_commit_transaction(Status, &Tr);
    Check(Status);
}

// Drops and makes again the table of CreateSQL ("CREATE TABLE ..."), untimed before each
// run of an insert benchmark: every run then fills an empty table, instead of one that
// holds the rolled-back rows of the run before, which the engine cleans up on whichever
// path comes next.
inline void RenewTable(const String& Connection, const String& User, const String& Password,
                       const char* CreateSQL) {
    isc_db_handle Db = AttachAs(Connection, User, Password);
    ExecuteCommitted(Db, ("RE" + String(CreateSQL)).c_str());
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    BenchGDS().isc_detach_database(Status, &Db);
}

// A raw attachment (taken over from the caller), a transaction on it and a statement
// handle: what a raw benchmark path reads through; all three go at the end, the
// transaction rolled back.
struct TRawStatement {
    isc_db_handle Db = 0;
    isc_tr_handle Tr = 0;
    isc_stmt_handle Stmt = 0;

    explicit TRawStatement(isc_db_handle Attached) : Db(Attached) {
        ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
        StartTransaction(Db, Tr, ComponentTpb);
        BenchGDS().isc_dsql_alloc_statement2(Status, &Db, &Stmt);
        Check(Status);
    }
    ~TRawStatement() {
        ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
        BenchGDS().isc_dsql_free_statement(Status, &Stmt, DSQL_drop);
        BenchGDS().isc_rollback_transaction(Status, &Tr);
        BenchGDS().isc_detach_database(Status, &Db);
    }
    TRawStatement(const TRawStatement&) = delete;
    TRawStatement& operator=(const TRawStatement&) = delete;
};

// A database file in a folder of its own, made by running Setup (each statement in a
// transaction of its own), removed at exit.
class TBenchDatabase {
public:
    TBenchDatabase(const String& FileName, std::initializer_list<const char*> Setup) {
        char Template[] = "/tmp/zemfa-bench-XXXXXX";
        if (mkdtemp(Template) == nullptr) throw std::runtime_error("mkdtemp failed");
        FDir = Template;
        FPath = FDir + "/" + FileName;
        TGDS& GDS = BenchGDS();
        ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
        isc_db_handle Db = 0;
        isc_tr_handle Tr = 0;
        const String Create =
            "CREATE DATABASE '" + FPath + "' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8";
        GDS.isc_dsql_execute_immediate(Status, &Db, &Tr, 0, Create.c_str(), 3, nullptr);
        Check(Status);
        for (const char* SQL : Setup)
            ExecuteCommitted(Db, SQL);
        GDS.isc_detach_database(Status, &Db);
        WriteWithoutSync(FPath, "SYSDBA", "");
    }
    ~TBenchDatabase() {
        std::error_code Ignored;
        std::filesystem::remove_all(FDir, Ignored);
    }
    TBenchDatabase(const TBenchDatabase&) = delete;
    TBenchDatabase& operator=(const TBenchDatabase&) = delete;

    const String& Path() const { return FPath; }
    // A raw attachment as SYSDBA with the UTF8 character set; the caller detaches it.
    isc_db_handle Attach() const { return AttachAs(FPath, "SYSDBA", ""); }
    TGDS& GDS() const { return BenchGDS(); }

private:
    String FDir;
    String FPath;
};

// Processor time of the calling thread: the embedded engine works on the caller's
// thread, and other load on the machine moves this far less than the wall clock.
inline double ThreadSeconds() {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

// A database on the test server, made with the raw client (login and path written as
// literals) and its Setup statements, and dropped at exit.
class TServerBenchDatabase {
public:
    TServerBenchDatabase(const String& Connection, const String& User, const String& Password,
                         std::initializer_list<const char*> Setup) {
        TGDS& GDS = BenchGDS();
        ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
        isc_tr_handle Tr = 0;
        const String Create = "CREATE DATABASE " + QuotedStr(Connection) + " USER " +
                              QuotedStr(User) + " PASSWORD " + QuotedStr(Password) +
                              " DEFAULT CHARACTER SET UTF8";
        GDS.isc_dsql_execute_immediate(Status, &FDb, &Tr, 0, Create.c_str(), 3, nullptr);
        Check(Status);
        for (const char* SQL : Setup)
            ExecuteCommitted(FDb, SQL);
        // The server changes forced writes only for an attachment that is alone.
        GDS.isc_detach_database(Status, &FDb);
        Check(Status);
        WriteWithoutSync(Connection, User, Password);
        FDb = AttachAs(Connection, User, Password);
    }
    ~TServerBenchDatabase() {
        ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
        BenchGDS().isc_drop_database(Status, &FDb);
    }
    TServerBenchDatabase(const TServerBenchDatabase&) = delete;
    TServerBenchDatabase& operator=(const TServerBenchDatabase&) = delete;

private:
    isc_db_handle FDb = 0;
};

} // namespace zemfa::bench
