#include "components/JexTable.h"

#include "components/JexSQLGenerator.h"
#include "components/JexTransaction.h"
#include "foundation/JexParser.h"
#include "framework/KyConsts.h"
#include "rtl/Assertions.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {

// The name is a parameter: it never becomes SQL. The cast lets a name longer than any
// table's be looked for without a truncation error.
constexpr const char* SExistsSQL = "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                                   "WHERE RDB$RELATION_NAME = CAST(:NAME AS VARCHAR(1000))";

// Argument: the parameter's name.
constexpr const char* SBadFilterParamName = "Parameter name '%s' cannot be written in SQL";

// How long a drop waits for the table's locks, in seconds: a table another attachment
// really uses still fails, instead of hanging the application.
constexpr int32_t DropLockTimeoutSeconds = 10;

// A parameter in a condition: a name the parser reads whole.
String ParamText(const String& Name) {
    if (IsIdentShape(Name)) return ":" + Name;
    if (Name.empty() || Name.find('"') != String::npos)
        DatabaseError(Format(SBadFilterParamName, {Name}));
    return ":\"" + Name + "\"";
}

} // namespace

TCustomJexTable::TCustomJexTable(TComponent* Owner) : TCustomJexDataSet(Owner) {}

void TCustomJexTable::SetTableName(const String& Value) {
    if (Value == FTableName) return;
    FTableName.clear();
    if (!InState(csLoading)) SQL().Clear();
    FTableName = Trim(Value);
}

void TCustomJexTable::SetOrderFields(const String& Value) {
    if (Value == FOrderFields) return;
    const bool WasActive = Active();
    FOrderFields = Value;
    if (!InState(csLoading)) SQL().Clear();
    if (WasActive) Open();
}

TKySQLGenerator& TCustomJexTable::TableGenerator() {
    TKySQLGenerator& Generator = DataSetService().SQLGenerator();
    auto* Jex = dynamic_cast<TCustomJexSQLGenerator*>(&Generator);
    if (TJexConnection* C = UsedJexConnection(); Jex != nullptr && C != nullptr) {
        Jex->SetSQLDialect(C->SQLDialect());
        Jex->SetServerVersion(C->IsFirebirdConnection(), C->GetMajorServerVersion(),
                              C->GetMinorServerVersion());
    }
    return Generator;
}

String TCustomJexTable::SQLTableName() {
    return TableGenerator().NormalizeStrValue(FTableName);
}

// What the server folds a plain name to: upper case in every dialect.
String TCustomJexTable::ExactTableName() const {
    return JexSQLInfo().ExactName(FTableName);
}

void TCustomJexTable::PrepareSQL() {
    if (!Trim(Text()).empty()) return;
    if (FTableName.empty()) DatabaseError(STableNameNotDefined);
    TKySQLGenerator& Generator = TableGenerator();
    const String Select = Generator.GenerateTableSQL(FTableName, FOrderFields);
    // Generated statements change this table, whatever its first column says.
    SetUpdatingTable(Generator.NormalizeStrValue(FTableName));
    SetText(Select);
}

void TCustomJexTable::Prepare() {
    PrepareSQL();
    TCustomJexDataSet::Prepare();
}

void TCustomJexTable::Execute() {
    PrepareSQL();
    TCustomJexDataSet::Execute();
}

void TCustomJexTable::InternalOpen() {
    PrepareSQL();
    TCustomJexDataSet::InternalOpen();
}

// ---- Table operations ----

bool TCustomJexTable::Exists() {
    if (Active()) return true;
    TCustomKyConnection* Connection = UsedConnection();
    if (Connection == nullptr) DatabaseError(SConnectionNotDefined);
    TKyTransaction* Transaction = UsedTransaction();
    const bool WasActive = Transaction != nullptr && Transaction->GetActive();
    bool Found = false;
    {
        TComponentPtr<TCustomKyDataSet> Query(Connection->CreateDataSet(nullptr));
        Query->SetTransaction(Transaction);
        Query->SetReadOnly(true);
        Query->SetText(SExistsSQL);
        Query->ParamByName("NAME")->SetAsString(ExactTableName());
        Query->Open();
        Found = !Query->Eof();
    }
    // Only read: a transaction started for the question ends with it.
    if (!WasActive && Transaction != nullptr && Transaction->GetActive()) Transaction->Commit();
    return Found;
}

bool TCustomJexTable::CommitsAtOnce() {
    if (!AutoCommit() || UsedConnection() == nullptr || !UsedConnection()->AutoCommit())
        return false;
    TKyTransaction* Transaction = UsedTransaction();
    return Transaction == nullptr || !Transaction->GetActive() || Transaction->StartedImplicitly();
}

void TCustomJexTable::ExecuteWaiting(const String& Text) {
    TCustomKyConnection* Connection = UsedConnection();
    if (Connection == nullptr) DatabaseError(SConnectionNotDefined);
    if (!Connection->Connected()) Connection->Connect();
    TComponentPtr<TJexTransaction> Waiting = MakeComponent<TJexTransaction>();
    Waiting->TKyTransaction::SetDefaultConnection(Connection);
    Waiting->SetIsolationLevel(iblCustom);
    for (const char* Line : {"read_committed", "rec_version", "write", "wait"})
        Waiting->Params().Add(Line);
    Waiting->Params().Add("lock_timeout=" + std::to_string(DropLockTimeoutSeconds));
    TComponentPtr<TJexSQL> Statement = MakeComponent<TJexSQL>();
    Statement->TCustomKySQL::SetConnection(Connection);
    Statement->TCustomKySQL::SetTransaction(Waiting.get());
    Statement->SetParamCheck(false);
    Statement->SetText(Text);
    Waiting->StartTransaction();
    try {
        Statement->Execute();
        Statement->UnPrepare();
        Waiting->Commit();
    } catch (...) {
        try {
            Waiting->Rollback();
        } catch (const Exception&) {
            // The statement's error is the one to report.
        }
        throw;
    }
}

void TCustomJexTable::ExecuteOnTable(const String& Text) {
    if (UsedConnection() == nullptr) DatabaseError(SConnectionNotDefined);
    TComponentPtr<TJexSQL> Statement = MakeComponent<TJexSQL>();
    Statement->TCustomKySQL::SetConnection(UsedConnection());
    Statement->TCustomKySQL::SetTransaction(UsedTransaction());
    Statement->SetAutoCommit(AutoCommit());
    Statement->SetParamCheck(false);
    Statement->SetText(Text);
    // With AutoCommit the statement commits in a transaction it or an open started.
    Statement->Execute();
}

void TCustomJexTable::EmptyTable() {
    if (FTableName.empty()) DatabaseError(STableNameNotDefined);
    ExecuteOnTable("DELETE FROM " + SQLTableName());
    if (!Active()) return;
    // The rows in memory are gone from the server.
    Close();
    Open();
}

void TCustomJexTable::DeleteTable() {
    if (FTableName.empty()) DatabaseError(STableNameNotDefined);
    CheckInactive();
    // Statements still prepared on the table keep it in use: this component's own, and
    // the connection's statement of ExecSQL, which may have created or filled it.
    FreeStatements();
    if (TCustomKyConnection* Connection = UsedConnection(); Connection != nullptr)
        if (TCustomKySQL* Own = Connection->GetSQL(); Own != nullptr && Own->Prepared())
            Own->UnPrepare();
    const String Drop = "DROP TABLE " + SQLTableName();
    // An application's own transaction keeps the drop, to end it as it chooses.
    if (!CommitsAtOnce()) return ExecuteOnTable(Drop);
    // A transaction holds every table it used until it ends: the one an open started
    // ends here. The engine's garbage collector holds a table whose rows a committed
    // change left behind until asked to let go, which a no-wait transaction never does:
    // the drop waits.
    if (TKyTransaction* Transaction = UsedTransaction();
        Transaction != nullptr && Transaction->StartedImplicitly())
        Transaction->Commit();
    ExecuteWaiting(Drop);
}

// ---- Provider ----

void TCustomJexTable::PSSetCommandText(const String& CommandText) {
    if (!CommandText.empty()) SetTableName(CommandText);
}

void TCustomJexTable::PSSetParams(TParams& Values) {
    if (Values.Count() != Params().Count()) {
        SQL().Clear();
        TKySQLGenerator& Generator = TableGenerator();
        String Condition;
        for (int32_t I = 0; I < Values.Count(); ++I) {
            const String& Name = Values[I]->Name();
            if (!Condition.empty()) Condition += " AND ";
            Condition += Generator.NormalizeStrValue(Name) + " = " + ParamText(Name);
        }
        PrepareSQL();
        if (!Condition.empty())
            SetText(_AddWhere(Text(), Condition, TJexParser::Class(), false, "&"));
    }
    for (int32_t I = 0; I < Values.Count(); ++I)
        if (TJexParam* Param = FindParam(Values[I]->Name())) Param->SetValue(Values[I]->Value());
}

void TCustomJexTable::AssignTo(TPersistent& Dest) const {
    auto* Table = dynamic_cast<TCustomJexTable*>(&Dest);
    if (Table == nullptr) {
        TCustomJexDataSet::AssignTo(Dest);
        return;
    }
    Table->SetText(Text());
    Table->FTableName = FTableName;
    Table->SetOrderFields(FOrderFields);
}

} // namespace zemfa
