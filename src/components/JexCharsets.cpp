/*
 * Keeps one process-wide list of character-set names and ids, and uses it to turn the names in
 * field map rules into ids. The list starts with built-in entries and grows when GetCharsetList
 * meets a connected server or database other than the last one read. Adding a rule by name just
 * stores the name; WriteRules looks up the id when the rules are handed to their target. Access to
 * the list runs under its lock, also while a server is being queried.
 */
#include "components/JexCharsets.h"

#include "clientapi/GDSCommand.h"
#include "components/JexComponentMessages.h"
#include "components/JexDataSet.h"
#include "rtl/Assertions.h"

#include <mutex>

namespace zemfa {

namespace {

struct TCharsetTable {
    TCharsetTable();
    // Recursive, because the server is read with the lock held and a lookup made by the same
    // thread meanwhile must not block itself.
    std::recursive_mutex Lock;
    // Names in table order, upper case; ids beside them.
    std::vector<std::pair<String, int32_t>> Items;
    // The pair read last. A single pair is remembered, so switching between databases A, B and A
    // reads the server three times.
    String LastServer;
    String LastDatabase;

    // Compares exactly, so callers pass the name in upper case; -1 means absent.
    int32_t IndexOf(const String& Name) const {
        for (size_t I = 0; I < Items.size(); ++I)
            if (Items[I].first == Name) return static_cast<int32_t>(I);
        return -1;
    }
};

TCharsetTable::TCharsetTable() {
    Items = {{"NONE", 0},       {"ASCII", 2},       {"BIG_5", 56},      {"CYRL", 50},
             {"DOS437", 10},    {"DOS737", 9},      {"DOS775", 15},     {"DOS850", 11},
             {"DOS852", 45},    {"DOS857", 46},     {"DOS858", 16},     {"DOS860", 13},
             {"DOS861", 47},    {"DOS862", 17},     {"DOS863", 14},     {"DOS864", 18},
             {"DOS865", 12},    {"DOS866", 48},     {"DOS869", 49},     {"EUCJ_0208", 6},
             {"GB_2312", 57},   {"ISO8859_1", 21},  {"ISO8859_13", 40}, {"ISO8859_2", 22},
             {"ISO8859_3", 23}, {"ISO8859_4", 34},  {"ISO8859_5", 35},  {"ISO8859_6", 36},
             {"ISO8859_7", 37}, {"ISO8859_8", 38},  {"ISO8859_9", 39},  {"KOI8R", 63},
             {"KOI8U", 64},     {"KSC_5601", 44},   {"NEXT", 19},       {"OCTETS", 1},
             {"SJIS_0208", 5},  {"UNICODE_FSS", 3}, {"UTF8", 4},        {"WIN1250", 51},
             {"WIN1251", 52},   {"WIN1252", 53},    {"WIN1253", 54},    {"WIN1254", 55},
             {"WIN1255", 58},   {"WIN1256", 59},    {"WIN1257", 60},    {"WIN1258", 65}};
}

// Built on first use, which C++ makes thread-safe and independent of the order in which other
// statics are initialised.
TCharsetTable& Table() {
    static TCharsetTable Instance;
    return Instance;
}

// The server's character sets, read on its internal transaction so that the
// application's transactions are left as they are.
void ReadServerCharsets(TGDSConnection& Connection, TCharsetTable& T) {
    TZrTransaction* Transaction = Connection.GetInternalTransaction();
    // A transaction that is already active is used as it is and left open; one started here is
    // ended here.
    const bool Started = !Transaction->GetInTransaction();
    if (Started) Transaction->StartTransaction();
    // The destructor also runs when Prepare or a fetch raises, so no transaction started here
    // stays open. Being declared before Command, the guard is destroyed after it. Rolling back
    // loses nothing, as the work is a single SELECT.
    struct TEnd {
        TZrTransaction* T;
        bool Started;
        ~TEnd() {
            if (Started && T->GetInTransaction()) T->RollbackQuietly();
        }
    } End{Transaction, Started};
    TGDSCommand Command;
    Command.SetConnection(&Connection);
    Command.SetTransaction(Transaction);
    Command.SetSQL("SELECT RDB$CHARACTER_SET_NAME, RDB$CHARACTER_SET_ID FROM RDB$CHARACTER_SETS");
    // The two outputs are added in the order of the select list: name first, then id.
    TParamDesc* Name = Command.AddParam();
    Name->SetParamType(pdOutput);
    Name->SetDataType(dtString);
    // Room for 63 characters of up to four bytes each, 252 bytes.
    Name->SetSize(63 * 4);
    TParamDesc* Id = Command.AddParam();
    Id->SetParamType(pdOutput);
    Id->SetDataType(dtInt32);
    Command.Prepare();
    Command.Execute();
    while (Command.ExecuteNext()) {
        // Brings the name to the form that lookups compare with, without padding and in upper
        // case.
        const String Key = UpperCase(Trim(Name->GetValue().AsString()));
        // A name already in the table keeps its id, whatever the server reports, so repeated reads
        // add no duplicates.
        if (T.IndexOf(Key) < 0) T.Items.emplace_back(Key, Id->GetValue().AsInteger());
    }
    Command.Close();
}

} // namespace

void GetCharsetList(TJexConnection* Connection, TStrings* List) {
    ZEMFA_ASSERT(Connection != nullptr);
    TCharsetTable& T = Table();
    std::lock_guard Guard(T.Lock);
    // A closed connection skips the read, and the list is then filled from what the table already
    // holds.
    if (Connection->Connected() && Connection->GetIConnection() != nullptr &&
        (Connection->Server() != T.LastServer || Connection->Database() != T.LastDatabase)) {
        ReadServerCharsets(*Connection->GetIConnection(), T);
        // Recorded after the read has succeeded: if it raises, the old pair stays and the next
        // call tries again. Names added before the failure are then skipped as known.
        T.LastServer = Connection->Server();
        T.LastDatabase = Connection->Database();
    }
    if (List == nullptr) return;
    List->Clear();
    for (const auto& Item : T.Items)
        List->Add(Item.first);
}

// Id is left untouched when the name is unknown.
bool FindKnownCharset(const String& Name, int32_t& Id) {
    TCharsetTable& T = Table();
    std::lock_guard Guard(T.Lock);
    const int32_t Index = T.IndexOf(UpperCase(Name));
    if (Index < 0) return false;
    Id = T.Items[static_cast<size_t>(Index)].second;
    return true;
}

int32_t KnownCharsetCount() {
    TCharsetTable& T = Table();
    std::lock_guard Guard(T.Lock);
    return static_cast<int32_t>(T.Items.size());
}

// A destination of another rule class takes just the base part.
void TJexCharsetMapRule::AssignToRule(TKyMapRule& Dest) const {
    TKyMapRule::AssignToRule(Dest);
    if (auto* Rule = dynamic_cast<TJexCharsetMapRule*>(&Dest)) {
        Rule->FCharsetID = FCharsetID;
        Rule->FCharsetName = FCharsetName;
    }
}

// The factory makes the base class create charset rules, which the downcasts in Items,
// AddCharsetRule and WriteRules rely on.
TJexConnectionMapRules::TJexConnectionMapRules(TJexConnection* Connection)
    : TKyConnectionMapRules(Connection, [] { return std::make_unique<TJexCharsetMapRule>(); }) {}

void TJexCharsetMapRule::AddCharsetRule(TKyMapRules& Rules, int32_t DBType, int32_t CharsetID,
                                        const String& CharsetName, TFieldType FieldType,
                                        bool IgnoreErrors) {
    auto* Rule =
        static_cast<TJexCharsetMapRule*>(Rules.AddDBTypeRule(DBType, FieldType, IgnoreErrors, ""));
    // An id of -1 beside a name marks the rule as unresolved until WriteRules runs.
    Rule->FCharsetID = CharsetID;
    Rule->FCharsetName = CharsetName;
}

void TJexCharsetMapRule::WriteRules(TKyMapRules& Rules, TJexConnection* Connection,
                                    TKyMapRulesTarget& Dest) {
    // The target is emptied before any name is resolved, so if the third of five rules has an
    // unknown name, it is left with the first two.
    Dest.Clear();
    Dest.SetIgnoreInvalidRules(Rules.IgnoreInvalidRules());
    for (int32_t I = 0; I < Rules.Count(); ++I) {
        auto& R = static_cast<TJexCharsetMapRule&>(*Rules.Items(I));
        // A rule with neither id nor name passes through with -1, and one with an id needs no
        // lookup.
        if (R.FCharsetID == -1 && !R.FCharsetName.empty()) {
            if (Connection != nullptr) Connection->InitializeCharsets();
            int32_t Id = -1;
            // Under the table's lock: another thread may be extending it.
            if (!FindKnownCharset(R.FCharsetName, Id))
                throw Exception(zemfa::Format(SInvalidCharset, {R.FCharsetName}));
            // Stored in the rule itself, so later writes skip the lookup.
            R.FCharsetID = Id;
        }
        Dest.AddRule(R.FieldName, R.DBType, R.DBLengthMin, R.DBLengthMax, R.DBScaleMin,
                     R.DBScaleMax, R.FCharsetID, Rules.GetDataType(R.FieldType), R.FieldLength,
                     R.FieldScale, R.IgnoreErrors, R.Format);
    }
}

void TJexConnectionMapRules::AddCharsetRule(int32_t DBType, int32_t CharsetID, TFieldType FieldType,
                                            bool IgnoreErrors) {
    TJexCharsetMapRule::AddCharsetRule(*this, DBType, CharsetID, String(), FieldType, IgnoreErrors);
}

// An unknown name is not reported here but when the rules are written.
void TJexConnectionMapRules::AddCharsetRule(int32_t DBType, const String& CharsetName,
                                            TFieldType FieldType, bool IgnoreErrors) {
    TJexCharsetMapRule::AddCharsetRule(*this, DBType, -1, CharsetName, FieldType, IgnoreErrors);
}

void TJexConnectionMapRules::WriteTo(TKyMapRulesTarget& Dest) {
    TJexCharsetMapRule::WriteRules(*this, static_cast<TJexConnection*>(Connection()), Dest);
}

TJexDataSetMapRules::TJexDataSetMapRules(TCustomJexDataSet* DataSet)
    : TKyDataSetMapRules(DataSet, [] { return std::make_unique<TJexCharsetMapRule>(); }) {}

void TJexDataSetMapRules::AddCharsetRule(int32_t DBType, int32_t CharsetID, TFieldType FieldType,
                                         bool IgnoreErrors) {
    TJexCharsetMapRule::AddCharsetRule(*this, DBType, CharsetID, String(), FieldType, IgnoreErrors);
}

void TJexDataSetMapRules::AddCharsetRule(int32_t DBType, const String& CharsetName,
                                         TFieldType FieldType, bool IgnoreErrors) {
    TJexCharsetMapRule::AddCharsetRule(*this, DBType, -1, CharsetName, FieldType, IgnoreErrors);
}

void TJexDataSetMapRules::WriteTo(TKyMapRulesTarget& Dest) {
    // Without a dataset or connection, names resolve against the table as it stands.
    auto* Owner = static_cast<TCustomJexDataSet*>(DataSet());
    TJexCharsetMapRule::WriteRules(*this, Owner != nullptr ? Owner->Connection() : nullptr, Dest);
}

} // namespace zemfa
