#include "dbaccess/KyDataSetUpdater.h"

#include "client/JexError.h"
#include "dbaccess/KyDataSet.h"
#include "dbaccess/KyDataSetService.h"
#include "framework/ZrRecordSet.h"
#include "rtl/ScopeGuard.h"

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include <algorithm>

namespace zemfa {

namespace {

constexpr const char* SIdentitySQL = "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                     "WHERE RDB$RELATION_NAME = :T AND RDB$IDENTITY_TYPE "
                                     "IS NOT NULL";

// Hint: where the role stands when the statement lists its parameters in the roles'
// order, as generated statements do.
const TSQLGenParam* FindRole(const std::vector<TSQLGenParam>& Roles, const String& Name,
                             int32_t Hint = -1) {
    if (Hint >= 0 && size_t(Hint) < Roles.size()) {
        const String& Hinted = Roles[size_t(Hint)].Name;
        if (Hinted == Name || SameText(Hinted, Name)) return &Roles[size_t(Hint)];
    }
    for (const TSQLGenParam& Role : Roles)
        if (SameText(Role.Name, Name)) return &Role;
    return nullptr;
}

// Fields whose parameter takes the field's value as it is: no blob, byte array,
// encrypted or value-object field.
bool PlainValueField(const TField& Field) {
    switch (Field.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
    case ftLongWord:
    case ftBoolean:
    case ftFloat:
    case ftSingle:
    case ftExtended:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return true;
    default:
        return false;
    }
}

bool StartsWith(const String& Name, std::string_view Prefix) {
    return Name.size() >= Prefix.size() &&
           SameText(std::string_view(Name).substr(0, Prefix.size()), Prefix);
}

} // namespace

TKyDataSetUpdater::TKyDataSetUpdater(TKyDataSetService& Service)
    : FService(Service), FDataSet(Service.DataSet()) {}

TKyDataSetUpdater::~TKyDataSetUpdater() = default;

TKySQLGenerator& TKyDataSetUpdater::Generator() {
    TKySQLGenerator& Generator = FService.SQLGenerator();
    if (FLearned) return Generator;
    TKySQLGeneratorService& Service = Generator.Service();
    Service.SetDataSet(&FDataSet);
    Service.SetUpdatingTable(TableName());
    try {
        Service.SetUpdatingTableInfo(UpdatingTableInfo());
        LearnTable(Service);
    } catch (...) {
        Service.SetKeyFields(String());
        Service.SetIdentityField(nullptr);
        Service.SetUpdatingTableInfo(nullptr);
        throw;
    }
    FLearned = true;
    return Generator;
}

void TKyDataSetUpdater::LearnTable(TKySQLGeneratorService& Service) {
    LearnKeys(Service);
}

// The application's key fields, else the primary key, else the identity column, else
// the row address when the query selects it.
void TKyDataSetUpdater::LearnKeys(TKySQLGeneratorService& Service) {
    const String Table = ExactTableName();
    const String Identity = ReadIdentity(Table);
    String Keys = FDataSet.KeyFields();
    FKeysUnique = false;
    if (Keys.empty()) {
        Keys = FService.GetDBKeyList(Table, String());
        FKeysUnique = !Keys.empty();
    }
    if (Keys.empty()) Keys = Identity;
    if (Keys.empty())
        if (TField* Address = RowAddressField()) {
            Keys = Address->FieldName();
            FKeysUnique = true;
        }
    Service.SetKeyFields(Keys);
    Service.SetIdentityField(Identity.empty() ? nullptr : FDataSet.FindField(Identity));
}

TField* TKyDataSetUpdater::RowAddressField() const {
    const TFields& Fields = FDataSet.Fields();
    for (int32_t I = 0; I < Fields.Count(); ++I)
        if (FService.SQLGenerator().Service().IsRowAddress(*Fields[I])) return Fields[I];
    return nullptr;
}

// The record set writes the first column's table as it stands in SQL.
String TKyDataSetUpdater::TableName() const {
    String Table = KnownTableName();
    if (Table.empty()) DatabaseError(SNoUpdatingTable);
    return Table;
}

String TKyDataSetUpdater::KnownTableName() const {
    if (!FDataSet.UpdatingTable().empty()) return FDataSet.UpdatingTable();
    if (FDataSet.Fields().Count() == 0) return String();
    const auto* Desc =
        dynamic_cast<const TZrFieldDesc*>(&FDataSet.GetFieldDesc(*FDataSet.Fields()[0]));
    if (Desc == nullptr || Desc->GetTableInfo() == nullptr) return String();
    return Desc->GetTableInfo()->GetTableName();
}

// The first field's table of the updating table's name: in a self-join, the other
// occurrence's columns are not the updated row's.
const TZrTableInfo* TKyDataSetUpdater::UpdatingTableInfo() {
    const String Table = ExactTableName();
    const TSQLInfo& Info = FService.SQLGenerator().SQLInfo();
    const TFields& Fields = FDataSet.Fields();
    for (int32_t I = 0; I < Fields.Count(); ++I) {
        if (Fields[I]->FieldNo() < 1) continue;
        const auto* Desc = dynamic_cast<const TZrFieldDesc*>(&FDataSet.GetFieldDesc(*Fields[I]));
        const TZrTableInfo* Described = Desc != nullptr ? Desc->GetTableInfo() : nullptr;
        if (Described != nullptr && Info.UnQuote(Described->GetTableName()) == Table)
            return Described;
    }
    return nullptr;
}

String TKyDataSetUpdater::ExactTableName() {
    return FService.SQLGenerator().SQLInfo().ExactName(Trim(TableName()));
}

// The table name is a parameter: a name never becomes SQL.
String TKyDataSetUpdater::ReadIdentity(const String& Table) {
    TCustomKyDataSet& Query = CheckUpdateQuery(TStatementType::stCustom);
    Query.SetText(SIdentitySQL);
    Query.ParamByName("T")->SetAsString(Table);
    Query.Open();
    const String Name = Query.Eof() ? String() : Query.Fields()[0]->AsString();
    Query.Close();
    return Name;
}

TComponentPtr<TCustomKyDataSet> TKyDataSetUpdater::CreateUpdateQuery() {
    return MakeComponent<TCustomKyDataSet>();
}

void TKyDataSetUpdater::SetUpdateQueryOptions(TStatementType /*StatementType*/) {}

TCustomKyDataSet& TKyDataSetUpdater::CheckUpdateQuery(TStatementType StatementType) {
    if (FUpdateQuery == nullptr) FUpdateQuery = CreateUpdateQuery();
    TCustomKyDataSet& Query = *FUpdateQuery;
    Query.Close();
    Query.SetConnection(FDataSet.UsedConnection());
    Query.SetTransaction(FDataSet.UsedTransaction());
    // What the dataset runs for itself is debugged with it.
    Query.SetDebug(FDataSet.Debug());
    SetUpdateQueryOptions(StatementType);
    return Query;
}

Variant TKyDataSetUpdater::SelectDbValue(const String& OperationName, const String& SQL) {
    TCustomKyDataSet& Query = CheckUpdateQuery(TStatementType::stCustom);
    const TKyMonitorOperationScope Scope(Query, {OperationName, &FDataSet});
    Query.SetText(SQL);
    Query.Open();
    const Variant Value = Query.Eof() ? Null() : Query.Fields()[0]->Value();
    Query.Close();
    return Value;
}

// Literals only: a quoted text, a number, NULL.
bool TKyDataSetUpdater::GetDefaultExpressionValue(const String& Text, Variant& Value) {
    Value = Variant();
    const String Expression = Trim(Text);
    if (Expression.size() >= 2 && Expression.front() == '\'' && Expression.back() == '\'') {
        String Unquoted;
        for (size_t I = 1; I + 1 < Expression.size(); ++I) {
            Unquoted += Expression[I];
            // A doubled quote stands for one.
            if (Expression[I] == '\'' && Expression[I + 1] == '\'') ++I;
        }
        Value = Unquoted;
        return true;
    }
    if (SameText(Expression, "NULL")) {
        Value = Null();
        return true;
    }
    int64_t Integer = 0;
    if (TryStrToInt64(Expression, Integer)) {
        Value = Integer;
        return true;
    }
    double Float = 0;
    // The server writes a point; defaults read the old way carry the local separator.
    if (TryStrToFloat(Expression, Float, TFormatSettings::Invariant()) ||
        TryStrToFloat(Expression, Float, FormatSettings())) {
        Value = Float;
        return true;
    }
    return false;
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
    Statement.SetTransaction(FDataSet.UsedUpdateTransaction());
    Statement.SetDebug(FDataSet.Debug());
    // The post commits itself: learning the keys may have started the transaction.
    Statement.SetAutoCommit(false);
    // The command's own text ends with a line break: the text given last is compared.
    if (Entry.Text != Text || Statement.SQL().Count() == 0) {
        Statement.SetText(Text);
        Entry.Text = Text;
    }
    return Statement;
}

bool TKyDataSetUpdater::HasCustomStatement(TStatementType Kind) const {
    return !FDataSet.UpdateSQL(Kind).empty() || FDataSet.UpdateObjectStatement(Kind) != nullptr;
}

void TKyDataSetUpdater::PrepareAppend() {
    if (HasCustomStatement(TStatementType::stInsert)) return;
    // The server fills the identity column when the record leaves it null.
    if (TField* Identity = Generator().Service().IdentityField()) Identity->SetRequired(false);
}

void TKyDataSetUpdater::PerformAppend() {
    PerformSQL(TStatementType::stInsert);
}

bool TKyDataSetUpdater::NeedReturnParams() {
    return FDataSet.Options().ReturnParams();
}

void TKyDataSetUpdater::PerformSQL(TStatementType Kind) {
    TKyTransaction* Transaction = FDataSet.UsedUpdateTransaction();
    // An edit's lock holds the row in this transaction: the post ends what it started.
    const bool Locked = FDataSet.FLockTransaction != nullptr &&
                        FDataSet.FLockTransaction == Transaction && Transaction->GetActive();
    const bool Started =
        (Locked && FDataSet.FLockStarted) || (Transaction != nullptr && !Transaction->GetActive());
    try {
        if (!Locked && FDataSet.LockMode() != lmNone && Kind != TStatementType::stInsert &&
            !FDataSet.CachedUpdates())
            RunLock();
        RunSQL(Kind);
    } catch (...) {
        if (Started) {
            EndStarted(*Transaction);
            FDataSet.FLockTransaction = nullptr;
            FDataSet.FLockStarted = false;
        }
        throw;
    }
    FDataSet.FLockTransaction = nullptr;
    FDataSet.FLockStarted = false;
    const TCustomKyConnection* Connection = FDataSet.UsedConnection();
    if (Transaction == nullptr || !Transaction->GetActive() || !FDataSet.AutoCommit() ||
        !Connection->AutoCommit())
        return;
    // A transaction some component started (the open, a key look-up) is committed too,
    // retaining it: the dataset may still be reading in it.
    if (Started)
        Transaction->Commit();
    else if (Transaction->StartedImplicitly() && !FDataSet.ApplyingUpdates())
        Transaction->CommitRetaining();
}

void TKyDataSetUpdater::PerformLock() {
    TKyTransaction* Transaction = FDataSet.UsedUpdateTransaction();
    const bool Started = Transaction != nullptr && !Transaction->GetActive();
    try {
        RunLock();
    } catch (...) {
        if (Started) EndStarted(*Transaction);
        throw;
    }
    FDataSet.FLockTransaction = Transaction;
    FDataSet.FLockStarted = Started;
    if (Transaction != nullptr) Transaction->FreeNotification(&FDataSet);
}

String TKyDataSetUpdater::GetLockStatement(std::vector<TSQLGenParam>& Roles) {
    String Text = FDataSet.UpdateSQL(TStatementType::stLock);
    if (Text.empty() && FDataSet.GetUpdateObject() != nullptr) {
        Text = FDataSet.GetUpdateObject()->SQL(TStatementType::stLock);
        if (TCustomKySQL* Object = FDataSet.GetUpdateObject()->GetObject(TStatementType::stLock))
            Text = Object->Text();
    }
    if (!Text.empty()) return Text;
    Text = Generator().GenerateSQL(TStatementType::stLock);
    const std::vector<TSQLGenParam>& Params = Generator().ParamFields();
    Roles.assign(Params.begin(), Params.end());
    return Text;
}

TCustomKyDataSet& TKyDataSetUpdater::LockQuery() {
    if (FLockQuery == nullptr) {
        FLockQuery = CreateUpdateQuery();
        FLockQuery->Options().SetQueryRecCount(false);
    }
    TCustomKyDataSet& Query = *FLockQuery;
    Query.Close();
    Query.SetConnection(FDataSet.UsedConnection());
    Query.SetTransaction(FDataSet.UsedUpdateTransaction());
    Query.SetDebug(FDataSet.Debug());
    // The lock lasts as long as its transaction: nothing commits it here.
    Query.SetAutoCommit(false);
    Query.SetFetchAll(true);
    return Query;
}

// The server locks the rows as they are fetched; a statement without rows (an UPDATE
// of the row to itself) locks what it changed.
void TKyDataSetUpdater::RunLock() {
    std::vector<TSQLGenParam>& Roles = FRoles;
    Roles.clear();
    const String Text = GetLockStatement(Roles);
    TCustomKyDataSet& Query = LockQuery();
    if (Text != FLockText || Query.SQL().Count() == 0) {
        Query.SetText(Text);
        FLockText = Text;
    }
    WriteParams(Query.GetCommand(), Roles);
    FireUpdateExecute(false, TStatementType::stLock, Query.Params());
    bool Found;
    try {
        Query.Execute();
        Found = Query.Active() ? !Query.IsEmpty() : Query.RowsAffected() > 0;
        Query.Close();
    } catch (EDatabaseError& E) {
        // A fetch that failed leaves the cursor open on the server: the next lock
        // starts from a new query.
        FLockQuery.reset();
        FLockText.clear();
        // Only a row another transaction holds is a lock failure; any other error (a
        // fault in the statement) keeps its own text.
        const auto* Server = dynamic_cast<const EJexError*>(&E);
        if (Server != nullptr && IsLockConflict(Server->ErrorNumber()))
            E.SetMessage(Format(SRecordNotLocked, {E.Message()}));
        throw;
    }
    FireUpdateExecute(true, TStatementType::stLock, Query.Params());
    if (!Found) DatabaseError(SLockRowNotFound);
}

void TKyDataSetUpdater::FireUpdateExecute(bool After, TStatementType Kind, TParams& Params) const {
    const TUpdateExecuteEvent& Event =
        After ? FDataSet.AfterUpdateExecute() : FDataSet.BeforeUpdateExecute();
    if (Event) Event(&FDataSet, Kind, Params);
}

// A failed post leaves no transaction of its own behind.
void TKyDataSetUpdater::EndStarted(TKyTransaction& Transaction) noexcept {
    try {
        if (Transaction.GetActive()) Transaction.Rollback();
    } catch (...) {
        // The post's own error is the one to report.
    }
}

String TKyDataSetUpdater::GetUpdateStatement(TStatementType Kind,
                                             std::vector<TSQLGenParam>& Roles) {
    const String& Custom = FDataSet.UpdateSQL(Kind);
    if (!Custom.empty()) {
        if (Kind == TStatementType::stUpdate && !AnyFieldModified()) return String();
        return Custom;
    }
    // Empty when nothing changed: nothing to send.
    const String Text = Generator().GenerateSQL(Kind);
    const std::vector<TSQLGenParam>& Params = Generator().ParamFields();
    Roles.assign(Params.begin(), Params.end());
    return Text;
}

void TKyDataSetUpdater::RunSQL(TStatementType Kind) {
    // The update object's statement stands in where the dataset has no text.
    TCustomKySQL* Object =
        FDataSet.UpdateSQL(Kind).empty() ? FDataSet.UpdateObjectStatement(Kind) : nullptr;
    // Kept between posts for its room: a post cannot start while this one runs.
    std::vector<TSQLGenParam>& Roles = FRoles;
    Roles.clear();
    String Text;
    if (Object != nullptr) {
        if (Kind == TStatementType::stUpdate && !AnyFieldModified()) return;
    } else {
        Text = GetUpdateStatement(Kind, Roles);
        if (Text.empty()) return;
    }
    TCustomKySQL& Statement = Object != nullptr ? *Object : Command(Kind, Text);
    // Without PrepareUpdateSQL a statement this post prepares is freed after it.
    const bool Keep = FDataSet.Options().PrepareUpdateSQL() || Statement.Prepared();
    const TScopeGuard Free([&Statement, Keep] {
        if (!Keep) Statement.UnPrepare();
    });
    const bool Written = WriteCommandValues(Statement, Roles);
    if (!Written) WriteParams(Statement, Roles);
    FireUpdateExecute(false, Kind, Statement.Params());
    const bool Strict = FDataSet.Options().StrictUpdate();
    // A key the server does not hold unique may reach several rows: the change goes back.
    TKyTransaction* Guarded = Strict && Kind != TStatementType::stInsert &&
                                      !(Object == nullptr && Roles.size() > 0 && FKeysUnique)
                                  ? Statement.UsedTransaction()
                                  : nullptr;
    TSavepointScope Savepoint(Guarded);
    if (Written)
        Statement.ExecuteWrittenValues();
    else
        Statement.Execute();
    const int32_t Rows = Statement.RowsAffected();
    FDataSet.NoteUpdateRows(Kind, Rows);
    if (Strict && Rows > 1 && Kind != TStatementType::stInsert) {
        Savepoint.Undo();
        DatabaseError(Format(SSeveralRowsChanged, {Rows}));
    }
    Savepoint.Release();
    FireUpdateExecute(true, Kind, Statement.Params());
    if (Rows == 0 && Strict) DatabaseError(SNoRowChanged);
    ReadReturns(Statement, Roles);
}

// The record keeps its empty text; the server gets NULL.
void TKyDataSetUpdater::EmptyTextToNull(TKyParam& Param, const TField& Field) {
    switch (Field.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
        if (!Param.IsNull() && Param.AsString().empty()) {
            Param.Clear();
            Param.SetBound(true);
        }
        break;
    default:
        break;
    }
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
        if (const TSQLGenParam* Role = FindRole(Roles, Name, I)) {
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
        if (Field == nullptr) continue;
        // A byte array does not tell the parameter its type (a row address).
        if (Field->DataType() == ftBytes || Field->DataType() == ftVarBytes)
            Param.SetDataType(Field->DataType());
        FDataSet.AssignFieldValue(Param, *Field, Old);
        if (!Old && FDataSet.Options().SetEmptyStrToNull()) EmptyTextToNull(Param, *Field);
    }
}

// A post of the statement the one before ran (kept prepared) writes each field's value
// once, into the client-API command's parameter, where WriteParams and the execution
// copy it twice through Params: much of a post's own time. Only while nothing else reads
// Params (no event, debug window or monitor) and each value has the type its parameter
// last held, so that the command gets what the long way gives it. A false answer on the
// way leaves every parameter to the long way, the ones written here too.
bool TKyDataSetUpdater::WriteCommandValues(TCustomKySQL& Statement,
                                           const std::vector<TSQLGenParam>& Roles) const {
    if (Roles.empty() || FDataSet.BeforeUpdateExecute() || FDataSet.AfterUpdateExecute() ||
        FDataSet.Options().SetEmptyStrToNull() || !Statement.CanExecuteWrittenValues())
        return false;
    TKyParams& Params = Statement.Params();
    TParamDescs& Descs = Statement.GetICommand()->Params();
    if (Params.Count() != Descs.Count()) return false;
    for (int32_t I = 0; I < Params.Count(); ++I) {
        const TKyParam& Param = *Params.Items(I);
        const TSQLGenParam* Role = FindRole(Roles, Param.Name(), I);
        TParamDesc& Desc = *Descs[I];
        if (Role == nullptr || Role->Role == prReturn || !PlainValueField(*Role->Field) ||
            !Param.Bound() || (Param.ParamType() != ptInput && Param.ParamType() != ptUnknown) ||
            Desc.GetName() != Param.Name())
            return false;
        const bool Old = Role->Role == prOldValue;
        Variant Value;
        if (!FDataSet.EditedFieldValue(*Role->Field, Old, Value))
            Value = TCustomKyDataSet::FieldValue(*Role->Field, Old);
        if (Value.VarType() != Param.StoredType()) return false;
        if (Value.IsNull() || Value.IsEmpty())
            Desc.SetNull(true);
        else
            Desc.SetValue(Value);
        Desc.SetIsBound(true);
    }
    return true;
}

bool TKyDataSetUpdater::RefreshRecord() {
    String Text = FDataSet.SQLRefresh();
    if (Text.empty() && FDataSet.GetUpdateObject() != nullptr)
        Text = FDataSet.GetUpdateObject()->RefreshSQL();
    // A generated SELECT lists its columns in the order of Targets.
    std::vector<TField*> Targets;
    std::vector<TSQLGenParam>& Roles = FRoles;
    Roles.clear();
    const bool Generated = Text.empty();
    bool OwnQuery = false;
    // Rows of no one table are found among the query's own rows too.
    if (Text.empty() && (FDataSet.Options().FullRefresh() || KnownTableName().empty())) {
        Text = FullRefreshSQL();
        const std::vector<TSQLGenParam>& Params = RefreshGenerator().ParamFields();
        Roles.assign(Params.begin(), Params.end());
        OwnQuery = true;
    } else if (Text.empty()) {
        TKySQLGenerator& Gen = Generator();
        Targets = Gen.Service().RefreshFields();
        for (TField* Key : Gen.Service().GetKeyFields())
            if (std::find(Targets.begin(), Targets.end(), Key) == Targets.end() &&
                !Gen.Service().IsRowAddress(*Key))
                Targets.push_back(Key);
        Text = Gen.GenerateRefreshSQL(Targets);
        Roles.assign(Gen.ParamFields().begin(), Gen.ParamFields().end());
    }
    if (FRefreshQuery == nullptr) FRefreshQuery = CreateUpdateQuery();
    TCustomKyDataSet& Query = *FRefreshQuery;
    Query.Close();
    Query.SetConnection(FDataSet.UsedConnection());
    Query.SetTransaction(FDataSet.UsedTransaction());
    if (Text != FRefreshText) {
        Query.SetText(Text);
        FRefreshText = Text;
    }
    WriteParams(Query.GetCommand(), Roles);
    if (OwnQuery) CopyQueryParams(Query.GetCommand(), Roles);
    Query.Open();
    const TScopeGuard Close([&Query] { Query.Close(); });
    if (Query.Eof()) return false;
    // Each row would claim the record: none does.
    Query.Next();
    if (!Query.Eof()) RefuseSeveralRows(Generated);
    Query.First();
    const TFields& Columns = Query.Fields();
    FDataSet.WriteCurrentRecord([&] {
        for (int32_t I = 0; I < Columns.Count(); ++I) {
            TField* Target = Targets.empty() ? FDataSet.FindField(Columns[I]->FieldName())
                             : size_t(I) < Targets.size() ? Targets[size_t(I)]
                                                          : nullptr;
            if (Target != nullptr)
                FDataSet.AssignReturnedValue(*Target, FDataSet.FieldValue(*Columns[I]));
        }
    });
    return true;
}

// The dataset's own query, its row found by key among the rows it gives: joined,
// computed, limited and numbered columns as the open read them, the row address too.
String TKyDataSetUpdater::FullRefreshSQL() {
    bool Locks = false;
    return FDataSet.DerivedSelect(
        "*", RefreshGenerator().GenerateQueryKeyCondition(TKySQLGenerator::TKeyColumns::Derived),
        Locks);
}

TKySQLGenerator& TKyDataSetUpdater::RefreshGenerator() {
    if (FLearned || !KnownTableName().empty()) return Generator();
    if (FDataSet.KeyFields().empty()) DatabaseError(SRefreshNoKeys);
    // Not learned: a post still finds no table and says so.
    TKySQLGenerator& Generator = FService.SQLGenerator();
    TKySQLGeneratorService& Service = Generator.Service();
    Service.SetDataSet(&FDataSet);
    Service.SetUpdatingTable(String());
    Service.SetUpdatingTableInfo(nullptr);
    Service.SetIdentityField(nullptr);
    Service.SetKeyFields(FDataSet.KeyFields());
    return Generator;
}

// A refresh's key, or the application's statement, that the server finds in several rows.
void TKyDataSetUpdater::RefuseSeveralRows(bool Generated) {
    if (!Generated) DatabaseError(SRefreshStatementRows);
    DatabaseError(
        Format(SRefreshKeyRows, {KeyValuesText(RefreshGenerator().Service().GetKeyFields())}));
}

// The query's own parameters keep the values the dataset opened with.
void TKyDataSetUpdater::CopyQueryParams(TCustomKySQL& Statement,
                                        const std::vector<TSQLGenParam>& Roles) const {
    TKyParams& Params = Statement.Params();
    for (int32_t I = 0; I < Params.Count(); ++I) {
        TKyParam& Param = *Params.Items(I);
        if (FindRole(Roles, Param.Name(), I) != nullptr) continue;
        if (const TKyParam* Own = FDataSet.OpenedParam(Param.Name())) Param.Assign(*Own);
    }
}

void TKyDataSetUpdater::ReadReturns(TCustomKySQL& Statement,
                                    const std::vector<TSQLGenParam>& Roles) const {
    // A generated statement without RETURNING has nothing to read back.
    if (!Roles.empty() && std::none_of(Roles.begin(), Roles.end(), [](const TSQLGenParam& Role) {
            return Role.Role == prReturn;
        }))
        return;
    TKyParams& Params = Statement.Params();
    for (int32_t I = 0; I < Params.Count(); ++I) {
        TKyParam& Param = *Params.Items(I);
        if (!StartsWith(Param.Name(), "RET_")) continue;
        TField* Field = nullptr;
        if (const TSQLGenParam* Role = FindRole(Roles, Param.Name()))
            Field = Role->Role == prReturn ? Role->Field : nullptr;
        else if (Roles.empty())
            Field = FDataSet.FindField(Param.Name().substr(4));
        if (Field == nullptr) continue;
        // The server's answer goes in even where the application may not write (the
        // row address).
        const bool ReadOnly = Field->ReadOnly();
        Field->SetReadOnly(false);
        TScopeGuard Restore([Field, ReadOnly] { Field->SetReadOnly(ReadOnly); });
        FDataSet.AssignReturnedValue(*Field, Param.Value());
    }
}

} // namespace zemfa
