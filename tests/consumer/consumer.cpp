// A program of another project: creates an embedded database, connects with the
// library and prints the result of a query; a delayed call on the headless widgets'
// clock shows that the last layer comes with the rest.
#include "client/JexCall.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "framework/MemData.h"
#include "widgets/DelayedCalls.h"

#include <cstdio>

using namespace zemfa;

namespace {

// Executes CREATE DATABASE with no attachment open: both handles start at zero, and the statement
// itself fills Db with an attachment to the new file. The detach ends that attachment, so main
// connects afresh through the library. The || runs the detach only if the creation succeeded, and
// a nonzero result from either call throws.
void CreateDatabase(const String& Path) {
    TGDS& GDS = *GDSList.GetGDS("");
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    isc_db_handle Db = 0;
    isc_tr_handle Tr = 0;
    const String SQL = "CREATE DATABASE '" + Path + "' USER 'SYSDBA'";
    if (GDS.isc_dsql_execute_immediate(Status, &Db, &Tr, 0, SQL.c_str(), 3, nullptr) != 0 ||
        GDS.isc_detach_database(Status, &Db) != 0)
        throw Exception("cannot create " + Path);
}

} // namespace

// Exit status 2 means wrong usage, 1 an exception from any step, with its text on stderr, and 0
// that the query and the delayed call both worked.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer NEW-DATABASE-FILE\n");
        return 2;
    }
    try {
        CreateDatabase(argv[1]);
        TGDSConnection Connection;
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(argv[1]);
        Connection.Connect("");
        TGDSTransaction Transaction;
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
        TGDSRecordSet Query;
        Query.SetConnection(&Connection);
        Query.SetTransaction(&Transaction);
        Query.SetSQL("SELECT 6 * 7 AS ANSWER FROM RDB$DATABASE");
        Query.Open();
        // The fetch must come before GetCurrentRecord, which needs a row to stand on; RDB$DATABASE
        // holds a single row, so the output is "answer 42".
        if (!Query.GetNextRecord(nullptr)) throw Exception("no row");
        const Variant Answer =
            Query.GetFieldValue(Query.Fields().FieldByName("ANSWER"), Query.GetCurrentRecord());
        std::printf("answer %d\n", Answer.AsInteger());
        // Closing runs in reverse order of opening: query, transaction, connection.
        Query.Close();
        Transaction.Commit();
        Connection.Disconnect();
        TClock Clock;
        TClockDelayedCalls Calls(Clock);
        bool Ran = false;
        Calls.Schedule(10, [&] { Ran = true; });
        Clock.Advance(10);
        // Advancing by 10 just reaches the delay of 10, so a call due exactly now must already
        // have run.
        if (!Ran) throw Exception("the delayed call did not run");
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        return 1;
    }
    return 0;
}
