// Quick start: loads the Firebird client library, creates a database through the embedded
// engine in a temporary folder, creates a table, inserts rows with named parameters (one
// of them a text blob) and prints them back in columns.
#include "clientapi/JexClasses.h"
#include "rtl/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace zemfa;

// The parameter that the SQL text names ":Name".
TParamDesc& Param(TGDSCommand& Command, const String& Name) {
    TParamDesc* Found = Command.Params().FindParam(Name);
    if (!Found) throw Exception("no parameter " + Name);
    return *Found;
}

// Text padded to Width characters: a terminal shows one column per character of these
// names, however many UTF-8 bytes each one takes.
String PadRight(const String& Text, size_t Width) {
    const auto* P = reinterpret_cast<const uint8_t*>(Text.data());
    const uint8_t* End = P + Text.size();
    size_t Characters = 0;
    for (; P < End; ++Characters)
        DecodeUtf8(P, End);
    return Characters < Width ? Text + String(Width - Characters, ' ') : Text;
}

void Run(const String& Path) {
    TGDS* GDS = GDSList.GetGDS("");
    char Version[256] = {};
    GDS->isc_get_client_version(Version);
    std::printf("Firebird client library %s, version %s\n", GDS->GDSDLL.c_str(), Version);

    TGDSConnection Connection;
    Connection.SetUsername("SYSDBA");
    Connection.SetDatabase(Path);
    Connection.SetCharset("UTF8");
    Connection.SetUseUnicode(true);
    // Creating a database leaves the connection attached to it; each parameter line is
    // one clause of the CREATE DATABASE statement.
    Connection.GetParams().Add("DEFAULT CHARACTER SET UTF8");
    Connection.CreateDatabase();
    std::printf("Created %s\n", Path.c_str());
    TGDSTransaction Transaction;
    Transaction.AddConnection(&Connection);

    auto Execute = [&](const String& SQL) {
        TGDSCommand Command;
        Command.SetConnection(&Connection);
        Command.SetTransaction(&Transaction);
        Command.SetSQL(SQL);
        Command.Execute();
    };

    Transaction.StartTransaction();
    Execute("CREATE TABLE FRUIT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30), "
            "PRICE NUMERIC(9,2), NOTE BLOB SUB_TYPE TEXT)");
    Transaction.Commit();

    Transaction.StartTransaction();
    TGDSCommand Insert;
    Insert.SetConnection(&Connection);
    Insert.SetTransaction(&Transaction);
    Insert.SetSQL("INSERT INTO FRUIT (ID, NAME, PRICE, NOTE) VALUES (:ID, :NAME, :PRICE, :NOTE)");
    // The data types are set once; each row only gives the values.
    Param(Insert, "ID").SetDataType(dtInt32);
    Param(Insert, "NAME").SetDataType(dtString);
    Param(Insert, "PRICE").SetDataType(dtFloat);
    Param(Insert, "NOTE").SetDataType(dtMemo); // a text blob
    struct Row {
        int32_t Id;
        const char* Name;
        double Price;
        const char* Note;
    };
    const std::vector<Row> Rows = {{1, "Apple", 0.45, "crisp"},
                                   {2, "Cherry", 3.20, "sweet, with a stone"},
                                   {3, "Äpfelchen", 0.99, "a small apple"}};
    for (const Row& R : Rows) {
        Param(Insert, "ID").SetValue(R.Id);
        Param(Insert, "NAME").SetValue(String(R.Name));
        Param(Insert, "PRICE").SetValue(R.Price);
        Param(Insert, "NOTE").SetValue(String(R.Note));
        Insert.Execute();
    }
    Insert.Close();
    Transaction.Commit();
    std::printf("Inserted %zu rows\n", Rows.size());

    Transaction.StartTransaction();
    TGDSRecordSet Query;
    Query.SetConnection(&Connection);
    Query.SetTransaction(&Transaction);
    Query.SetSQL("SELECT ID, NAME, PRICE, NOTE FROM FRUIT ORDER BY ID");
    Query.Open();
    auto Value = [&](const char* Name) {
        return Query.GetFieldValue(Query.Fields().FieldByName(Name), Query.GetCurrentRecord());
    };
    while (Query.GetNextRecord(nullptr))
        std::printf("%3d  %s %8.2f  %s\n", Value("ID").AsInteger(),
                    PadRight(Value("NAME").AsString(), 12).c_str(), Value("PRICE").AsDouble(),
                    Value("NOTE").AsString().c_str());
    Query.Close();
    Transaction.Commit();
    Connection.Disconnect();
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    String Pattern = (fs::temp_directory_path() / "zemfa-quickstart-XXXXXX").string();
    if (!mkdtemp(Pattern.data())) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    int Result = 0;
    try {
        Run(Pattern + "/quickstart.fdb");
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        Result = 1;
    }
    std::error_code Ignored;
    fs::remove_all(Pattern, Ignored);
    return Result;
}
