#include "dbaccess/KyDataSetUpdater.h"

#include "dbaccess/KyDataSet.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {

constexpr const char* SPrimaryKeySQL =
    "SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
    "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
    "WHERE C.RDB$RELATION_NAME = :T AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
    "ORDER BY S.RDB$FIELD_POSITION";
constexpr const char* SIdentitySQL = "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                     "WHERE RDB$RELATION_NAME = :T AND RDB$IDENTITY_TYPE "
                                     "IS NOT NULL";

const TSQLGenParam* FindRole(const std::vector<TSQLGenParam>& Roles, const String& Name) {
    for (const TSQLGenParam& Role : Roles)
        if (SameText(Role.Name, Name)) return &Role;
    return nullptr;
}

bool StartsWith(const String& Name, const char* Prefix) {
    return UpperCase(Name).rfind(Prefix, 0) == 0;
}

} // namespace

TKyDataSetUpdater::TKyDataSetUpdater(TCustomKyDataSet& DataSet) : FDataSet(DataSet) {}

TKyDataSetUpdater::~TKyDataSetUpdater() = default;

TKySQLGenerator& TKyDataSetUpdater::Generator() {
    if (FGenerator != nullptr) return *FGenerator;
    std::unique_ptr<TKySQLGenerator> Generator = FDataSet.CreateSQLGenerator();
    TKySQLGeneratorService& Service = Generator->Service();
    Service.SetDataSet(&FDataSet);
    Service.SetUpdatingTable(TableName());
    FGenerator = std::move(Generator);
    try {
        LearnKeys(Service);
    } catch (...) {
        FGenerator.reset();
        throw;
    }
    return *FGenerator;
}

void TKyDataSetUpdater::LearnKeys(TKySQLGeneratorService& Service) {
    String Identity;
    String Keys = FDataSet.KeyFields();
    if (Keys.empty()) Keys = ReadPrimaryKey(ExactTableName(), Identity);
    // A table without a primary key is found by its identity column.
    if (Keys.empty()) Keys = Identity;
    Service.SetKeyFields(Keys);
    if (!Identity.empty()) Service.SetIdentityField(FDataSet.FindField(Identity));
}

// The record set writes the first column's table as it stands in SQL.
String TKyDataSetUpdater::TableName() const {
    if (!FDataSet.UpdatingTable().empty()) return FDataSet.UpdatingTable();
    if (FDataSet.Fields().Count() == 0) DatabaseError(SNoUpdatingTable);
    const auto* Desc =
        dynamic_cast<const TZrFieldDesc*>(&FDataSet.GetFieldDesc(*FDataSet.Fields()[0]));
    if (Desc == nullptr || Desc->GetTableInfo() == nullptr ||
        Desc->GetTableInfo()->GetTableName().empty())
        DatabaseError(SNoUpdatingTable);
    return Desc->GetTableInfo()->GetTableName();
}

String TKyDataSetUpdater::ExactTableName() const {
    const String Name = TableName();
    const TSQLInfo& Info = FGenerator->SQLInfo();
    // A plain name means what the server folds it to.
    return Info.IsQuoted(Name) ? Info.UnQuote(Name) : UpperCase(Name);
}

String TKyDataSetUpdater::ReadPrimaryKey(const String& Table, String& Identity) const {
    const std::vector<String> Keys = ReadNames(SPrimaryKeySQL, Table);
    const std::vector<String> Identities = ReadNames(SIdentitySQL, Table);
    Identity = Identities.empty() ? String() : Identities.front();
    String Result;
    for (const String& Key : Keys)
        Result += (Result.empty() ? "" : ";") + Key;
    return Result;
}

// The table name is a parameter: a name never becomes SQL.
std::vector<String> TKyDataSetUpdater::ReadNames(const String& SQL, const String& Table) const {
    auto Query = MakeComponent<TCustomKyDataSet>();
    Query->SetConnection(FDataSet.UsedConnection());
    Query->SetTransaction(FDataSet.UsedTransaction());
    Query->SetText(SQL);
    Query->ParamByName("T")->SetAsString(Table);
    Query->Open();
    std::vector<String> Names;
    for (; !Query->Eof(); Query->Next())
        Names.push_back(Query->Fields()[0]->AsString());
    return Names;
}

bool TKyDataSetUpdater::AnyFieldModified() {
    TKySQLGeneratorService& Service = Generator().Service();
    for (TField* Field : Service.WritableFields())
        if (Service.FieldModified(*Field)) return true;
    return false;
}

TCustomKySQL& TKyDataSetUpdater::Command(TStatementType Kind, const String& Text) {
    TKindCommand& Entry = FCommands[Kind == TStatementType::stInsert   ? 0
                                    : Kind == TStatementType::stUpdate ? 1
                                                                       : 2];
    if (Entry.Command == nullptr) Entry.Command = FDataSet.CreateCommand();
    TCustomKySQL& Statement = *Entry.Command;
    Statement.SetConnection(FDataSet.UsedConnection());
    Statement.SetTransaction(FDataSet.UsedTransaction());
    // The post commits itself: learning the keys may have started the transaction.
    Statement.SetAutoCommit(false);
    // The command's own text ends with a line break: the text given last is compared.
    if (Entry.Text != Text || Statement.Text().empty()) {
        Statement.SetText(Text);
        Entry.Text = Text;
    }
    return Statement;
}

void TKyDataSetUpdater::PrepareInsert() {
    if (!FDataSet.SQLInsert().empty()) return;
    // The server fills the identity column when the record leaves it null.
    if (TField* Identity = Generator().Service().IdentityField()) Identity->SetRequired(false);
}

void TKyDataSetUpdater::PerformSQL(TStatementType Kind) {
    TKyTransaction* Transaction = FDataSet.UsedTransaction();
    const bool Started = Transaction != nullptr && !Transaction->GetActive();
    try {
        RunSQL(Kind);
    } catch (...) {
        if (Started) EndStarted(*Transaction);
        throw;
    }
    const TCustomKyConnection* Connection = FDataSet.UsedConnection();
    if (Started && Transaction->GetActive() && FDataSet.AutoCommit() && Connection->AutoCommit())
        Transaction->Commit();
}

// A failed post leaves no transaction of its own behind.
void TKyDataSetUpdater::EndStarted(TKyTransaction& Transaction) noexcept {
    try {
        if (Transaction.GetActive()) Transaction.Rollback();
    } catch (...) {
        // The post's own error is the one to report.
    }
}

void TKyDataSetUpdater::RunSQL(TStatementType Kind) {
    const String& Custom = FDataSet.UpdateSQL(Kind);
    std::vector<TSQLGenParam> Roles;
    String Text = Custom;
    if (!Custom.empty()) {
        if (Kind == TStatementType::stUpdate && !AnyFieldModified()) return;
    } else {
        Text = Generator().GenerateSQL(Kind);
        // Nothing changed: nothing to send.
        if (Text.empty()) return;
        Roles = Generator().ParamFields();
    }
    TCustomKySQL& Statement = Command(Kind, Text);
    WriteParams(Statement, Roles);
    Statement.Execute();
    if (Statement.RowsAffected() == 0) DatabaseError(SNoRowChanged);
    ReadReturns(Statement, Roles);
}

// Generated statements say what each parameter stands for; the application's texts
// name fields, and old values with OLD_.
void TKyDataSetUpdater::WriteParams(TCustomKySQL& Statement,
                                    const std::vector<TSQLGenParam>& Roles) const {
    TKyParams& Params = Statement.Params();
    for (int32_t I = 0; I < Params.Count(); ++I) {
        TKyParam& Param = *Params.Items(I);
        const String& Name = Param.Name();
        TField* Field = nullptr;
        bool Old = false;
        if (const TSQLGenParam* Role = FindRole(Roles, Name)) {
            if (Role->Role == prReturn) continue;
            Field = Role->Field;
            Old = Role->Role == prOldValue;
        } else if (Roles.empty() && !StartsWith(Name, "RET_")) {
            Field = FDataSet.FindField(Name);
            if (Field == nullptr && StartsWith(Name, "OLD_")) {
                Field = FDataSet.FindField(Name.substr(4));
                Old = true;
            }
        }
        if (Field != nullptr) Param.SetValue(Old ? Field->OldValue() : Field->Value());
    }
}

void TKyDataSetUpdater::ReadReturns(TCustomKySQL& Statement,
                                    const std::vector<TSQLGenParam>& Roles) const {
    TKyParams& Params = Statement.Params();
    for (int32_t I = 0; I < Params.Count(); ++I) {
        TKyParam& Param = *Params.Items(I);
        if (!StartsWith(Param.Name(), "RET_")) continue;
        TField* Field = nullptr;
        if (const TSQLGenParam* Role = FindRole(Roles, Param.Name()))
            Field = Role->Role == prReturn ? Role->Field : nullptr;
        else if (Roles.empty())
            Field = FDataSet.FindField(Param.Name().substr(4));
        if (Field != nullptr) Field->SetValue(Param.Value());
    }
}

} // namespace zemfa
