// Datasets: a query read and edited through its fields, a filter, an order kept in
// memory, a master/detail pair and cached updates sent in one go, on an embedded
// database in a temporary folder.
#include "components/Jex.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace zemfa;

void Print(const char* Title, TJexQuery& Query) {
    std::printf("%s:", Title);
    for (Query.First(); !Query.Eof(); Query.Next())
        std::printf(" %s", Query.FieldByName("NAME")->AsString().c_str());
    std::printf("\n");
}

void Run(const String& Path) {
    auto Connection = MakeComponent<TJexConnection>();
    Connection->SetDatabase(Path);
    Connection->SetUsername("SYSDBA");
    Connection->Options().SetCharset("UTF8");
    Connection->CreateDatabase();
    Connection->ExecSQL("CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, "
                        "NAME VARCHAR(30), CITY CHAR(10))");
    Connection->ExecSQL("CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, "
                        "CUSTOMER_ID INTEGER, TOTAL INTEGER)");
    Connection->ExecSQL("INSERT INTO CUSTOMER VALUES (1, 'Oskar', 'Bergen')");
    Connection->ExecSQL("INSERT INTO CUSTOMER VALUES (2, 'Ana', 'Porto')");
    Connection->ExecSQL("INSERT INTO CUSTOMER VALUES (3, 'Mia', 'Bergen')");
    Connection->ExecSQL("INSERT INTO ORDERS VALUES (10, 1, 40)");
    Connection->ExecSQL("INSERT INTO ORDERS VALUES (11, 1, 15)");
    Connection->ExecSQL("INSERT INTO ORDERS VALUES (20, 3, 99)");

    // A query, read and edited through its fields; the post sends an UPDATE.
    auto Customers = MakeComponent<TJexQuery>();
    Customers->SetConnection(Connection.get());
    Customers->SetText("SELECT ID, NAME, CITY FROM CUSTOMER ORDER BY ID");
    Customers->Open();
    Print("customers", *Customers);
    // CHAR values come back without their trailing blanks.
    std::printf("city of %s: [%s]\n", Customers->FieldByName("NAME")->AsString().c_str(),
                Customers->FieldByName("CITY")->AsString().c_str());
    Customers->First();
    Customers->Edit();
    Customers->FieldByName("NAME")->SetAsString("Oskar B.");
    Customers->Post();

    // A filter on the records in memory, then an order kept in memory.
    Customers->SetFilter("CITY = 'Bergen'");
    Customers->SetFiltered(true);
    Print("in Bergen", *Customers);
    Customers->SetFiltered(false);
    Customers->SetIndexFieldNames("NAME DESC");
    Print("by name, descending", *Customers);
    Customers->SetIndexFieldNames("");

    // Master/detail: the orders follow the current customer.
    auto Source = MakeComponent<TJexDataSource>();
    Source->SetDataSet(Customers.get());
    auto Orders = MakeComponent<TJexQuery>();
    Orders->SetConnection(Connection.get());
    Orders->SetText("SELECT ID, CUSTOMER_ID, TOTAL FROM ORDERS ORDER BY ID");
    Orders->SetMasterFields("ID");
    Orders->SetDetailFields("CUSTOMER_ID");
    Orders->SetMasterSource(Source.get());
    Orders->Open();
    for (Customers->First(); !Customers->Eof(); Customers->Next()) {
        int32_t Sum = 0;
        for (Orders->First(); !Orders->Eof(); Orders->Next())
            Sum += Orders->FieldByName("TOTAL")->AsInteger();
        std::printf("%-9s %d orders, total %d\n",
                    Customers->FieldByName("NAME")->AsString().c_str(), Orders->RecordCount(), Sum);
    }
    Orders->Close();

    // Cached updates: changes stay in memory until ApplyUpdates sends them all at once.
    Customers->SetCachedUpdates(true);
    Customers->Append();
    Customers->FieldByName("ID")->SetAsInteger(4);
    Customers->FieldByName("NAME")->SetAsString("Lea");
    Customers->FieldByName("CITY")->SetAsString("Graz");
    Customers->Post();
    Customers->First();
    Customers->Next();
    Customers->Delete();
    std::printf("changes pending: %s\n", Customers->UpdatesPending() ? "yes" : "no");
    Customers->First();
    Customers->Edit();
    Customers->FieldByName("CITY")->SetAsString("Oslo");
    Customers->Post();
    Customers->ApplyUpdates();
    Customers->CommitUpdates();
    Customers->Close();
    Customers->Open();
    Print("after the cached updates", *Customers);
    Customers->Close();
    Connection->Disconnect();
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    String Pattern = (fs::temp_directory_path() / "zemfa-datasets-XXXXXX").string();
    if (!mkdtemp(Pattern.data())) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    int Result = 0;
    try {
        Run(Pattern + "/shop.fdb");
    } catch (const std::exception& E) {
        std::fprintf(stderr, "error: %s\n", E.what());
        Result = 1;
    }
    std::error_code Ignored;
    fs::remove_all(Pattern, Ignored);
    return Result;
}
