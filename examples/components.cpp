// The public components: a connection creates a database through the embedded engine
// in a temporary folder, an SQL command with :name parameters fills a table inside an
// explicit transaction, and the rows come back one by one into output parameters.
#include "components/Jex.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace zemfa;

// Errors leave as exceptions for main to report; the components are locals, so they are released
// before main deletes the folder that holds Path.
void Run(const String& Path) {
    auto Connection = MakeComponent<TJexConnection>();
    Connection->SetDatabase(Path);
    Connection->SetUsername("SYSDBA");
    Connection->Options().SetCharset("UTF8");
    // Sets the default for text columns inside the new database, while the charset option above
    // applies to this connection. Both have to be in place before CreateDatabase.
    Connection->Params().Add("DEFAULT CHARACTER SET UTF8");
    Connection->CreateDatabase();
    std::printf("Connected to %s\n", Connection->Database().c_str());

    // DDL through the connection's own command, which commits on its own.
    Connection->ExecSQL("CREATE TABLE CITY (ID INTEGER NOT NULL PRIMARY KEY, "
                        "NAME VARCHAR(40), PEOPLE INTEGER)");

    auto Transaction = MakeComponent<TJexTransaction>();
    Transaction->AddConnection(Connection.get());
    Transaction->SetIsolationLevel(iblSnapshot);

    auto Insert = MakeComponent<TJexSQL>();
    Insert->SetConnection(Connection.get());
    Insert->SetTransaction(Transaction.get());
    Insert->SetText("INSERT INTO CITY (ID, NAME, PEOPLE) VALUES (:ID, :NAME, :PEOPLE)");
    struct {
        const char* Name;
        int32_t People;
    } Cities[] = {{"Reykjavík", 139875}, {"Zürich", 421878}, {"Kraków", 804237}};
    Transaction->StartTransaction();
    // Serves as both key and row count: the pre-increment gives the rows IDs 1, 2 and 3, so it
    // ends at 3 for the message below.
    int32_t Id = 0;
    for (const auto& City : Cities) {
        Insert->ParamByName("ID")->SetAsInteger(++Id);
        Insert->ParamByName("NAME")->SetAsString(City.Name);
        Insert->ParamByName("PEOPLE")->SetAsInteger(City.People);
        Insert->Execute();
    }
    // The SELECT below does not run in this transaction, so it sees the rows only once they are
    // committed.
    Transaction->Commit();
    std::printf("Inserted %d rows\n", Id);

    auto Select = MakeComponent<TJexSQL>();
    Select->SetConnection(Connection.get());
    Select->SetText("SELECT NAME, PEOPLE FROM CITY WHERE PEOPLE > :MIN ORDER BY PEOPLE DESC");
    // Output parameters take the names of the selected columns, and the size matches NAME
    // VARCHAR(40).
    Select->Params().CreateParam(ftString, "NAME", ptOutput)->SetSize(40);
    Select->Params().CreateParam(ftInteger, "PEOPLE", ptOutput);
    // With 200000, Kraków (804237) comes first, then Zürich (421878); Reykjavík (139875) is left
    // out.
    Select->ParamByName("MIN")->SetAsInteger(200000);
    Select->Execute();
    while (Select->ExecuteNext())
        std::printf("%-12s %8d\n", Select->ParamByName("NAME")->AsString().c_str(),
                    Select->ParamByName("PEOPLE")->AsInteger());
    // Select was given no transaction of its own, so its read is ended through the connection's
    // default one before disconnecting.
    Connection->DefaultTransaction()->Commit();
    Connection->Disconnect();
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    String Pattern = (fs::temp_directory_path() / "zemfa-components-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so from here Pattern holds the real folder
    // name.
    if (!mkdtemp(Pattern.data())) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    int Result = 0;
    try {
        Run(Pattern + "/cities.fdb");
    } catch (const std::exception& E) {
        std::fprintf(stderr, "error: %s\n", E.what());
        Result = 1;
    }
    // With an error code, remove_all reports a failed cleanup here instead of throwing, and Result
    // stays as Run left it.
    std::error_code Ignored;
    fs::remove_all(Pattern, Ignored);
    return Result;
}
