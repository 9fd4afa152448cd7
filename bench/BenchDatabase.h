// What the client-API benchmarks share: the library object, a status check, raw
// transactions, a throwaway embedded database and the thread's processor time.
#pragma once

#include "client/GDSList.h"
#include "rtl/SysUtils.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>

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

inline void StartTransaction(isc_db_handle& Db, isc_tr_handle& Tr) {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    struct {
        isc_db_handle* Db;
        long TpbLength;
        const char* Tpb;
    } Teb{&Db, 0, nullptr};
    BenchGDS().isc_start_multiple(Status, &Tr, 1, &Teb);
    Check(Status);
}

// A raw attachment with the UTF8 character set (no password: none in the parameter
// block); the caller detaches it.
inline isc_db_handle AttachAs(const String& Connection, const String& User,
                              const String& Password) {
    String Dpb{1};
    const auto Add = [&Dpb](char Tag, const String& Value) {
        Dpb += Tag;
        Dpb += static_cast<char>(Value.size());
        Dpb += Value;
    };
    Add(28, User);
    if (!Password.empty()) Add(29, Password);
    Add(48, "UTF8");
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    isc_db_handle Db = 0;
    BenchGDS().isc_attach_database(Status, static_cast<short>(Connection.size()),
                                   Connection.c_str(), &Db, static_cast<short>(Dpb.size()),
                                   Dpb.data());
    Check(Status);
    return Db;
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
        // Page writes go to the file without waiting for the disk (forced writes, tag 24,
        // off): the shared disk's sync time varies between runs far more than the work
        // of the paths compared.
        const char Async[] = {1, 28, 6, 'S', 'Y', 'S', 'D', 'B', 'A', 24, 1, 0};
        GDS.isc_attach_database(Status, static_cast<short>(FPath.size()), FPath.c_str(), &Db,
                                sizeof(Async), Async);
        Check(Status);
        GDS.isc_detach_database(Status, &Db);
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
// literals) with one setup statement, and dropped at exit.
class TServerBenchDatabase {
public:
    TServerBenchDatabase(const String& Connection, const String& User, const String& Password,
                         const char* Setup) {
        TGDS& GDS = BenchGDS();
        ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
        isc_tr_handle Tr = 0;
        const String Create = "CREATE DATABASE " + QuotedStr(Connection) + " USER " +
                              QuotedStr(User) + " PASSWORD " + QuotedStr(Password) +
                              " DEFAULT CHARACTER SET UTF8";
        GDS.isc_dsql_execute_immediate(Status, &FDb, &Tr, 0, Create.c_str(), 3, nullptr);
        Check(Status);
        ExecuteCommitted(FDb, Setup);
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
