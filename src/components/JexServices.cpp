/*
 * Supplies the InterBase/Firebird side of editing a dataset: field types, row keys, generator
 * values, column defaults and number ranges. The service creates the updater and the SQL generator
 * and keeps typed pointers to both, while the updater goes back to the service for the key field
 * and the generator. Facts about columns come from the system tables through the query that
 * CheckUpdateQuery returns, which is read out and closed before its results are used. The updater
 * caches them per table, and both the number ranges and the defaults draw on that cache.
 */
#include "components/JexServices.h"

#include "clientapi/JexDataTypes.h"
#include "clientapi/JexFieldDesc.h"
#include "components/JexDataSet.h"
#include "components/JexRowAddress.h"
#include "components/JexSQLGenerator.h"
#include "components/JexStoredProc.h"
#include "rtl/DBFields.h"
#include "rtl/DateUtils.h"
#include "rtl/ScopeGuard.h"
#include "rtl/SysUtils.h"

#include <algorithm>

namespace zemfa {

// One shared instance, built on the first call; C++ guarantees that this happens once even when
// threads race for it. The caller must not delete it.
const TCustomJexFieldTypeMap* TCustomJexFieldTypeMap::Class() {
    static const TCustomJexFieldTypeMap Instance;
    return &Instance;
}

TFieldType TCustomJexFieldTypeMap::GetFieldType(uint16_t DataType) const {
    switch (DataType) {
    case dtFixedChar:
        return ftFixedChar;
    case dtFixedWideChar:
        return ftFixedWideChar;
    default:
        return TKyFieldTypeMap::GetFieldType(DataType);
    }
}

// Not a plain inverse of GetFieldType: ftADT becomes an array here, but the other direction leaves
// arrays to the base. The three types that give dtUnknown are answered here so that the base is
// not asked about them.
uint16_t TCustomJexFieldTypeMap::GetDataType(TFieldType FieldType, uint16_t SubDataType) const {
    switch (FieldType) {
    case ftFixedWideChar:
        return dtFixedWideChar;
    case ftFixedChar:
        return dtFixedChar;
    case ftADT:
        return dtJexArray;
    case ftReference:
    case ftDataSet:
    case ftVariant:
        return dtUnknown;
    default:
        return TKyFieldTypeMap::GetDataType(FieldType, SubDataType);
    }
}

// ---- Dataset updater ----

namespace {

// SetDefaultExpression reads this each time it runs, so a change touches only defaults filled
// afterwards; expressions already stored in fields stay as they are.
bool OldDefaultBehavior = false;

// The column's default wins over its domain's.
constexpr const char* SColumnFactsSQL =
    "SELECT TRIM(Rel.RDB$FIELD_NAME), Fld.RDB$FIELD_PRECISION, "
    "COALESCE(Rel.RDB$DEFAULT_SOURCE, Fld.RDB$DEFAULT_SOURCE) "
    "FROM RDB$RELATION_FIELDS Rel JOIN RDB$FIELDS Fld ON "
    "(Rel.RDB$FIELD_SOURCE = Fld.RDB$FIELD_NAME) WHERE (Rel.RDB$RELATION_NAME = :T) AND "
    "((NOT Rel.RDB$DEFAULT_SOURCE IS NULL) OR (NOT Fld.RDB$DEFAULT_SOURCE IS NULL) OR "
    "(Fld.RDB$FIELD_PRECISION > 0))";
// One row when the name is a user's table without primary key and identity column;
// the cast lets a name longer than any table's be asked for.
constexpr const char* SKeylessTableSQL =
    "SELECT 1 FROM RDB$RELATIONS R WHERE R.RDB$RELATION_NAME = CAST(:T AS VARCHAR(1000)) AND "
    "R.RDB$VIEW_BLR IS NULL AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT 1 "
    "FROM RDB$RELATION_CONSTRAINTS C WHERE C.RDB$RELATION_NAME = R.RDB$RELATION_NAME AND "
    "C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY') AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS F "
    "WHERE F.RDB$RELATION_NAME = R.RDB$RELATION_NAME AND F.RDB$IDENTITY_TYPE IS NOT NULL)";
// Yields the name of the index behind the primary key, not its columns. A table has at most one
// primary key, so one row at most comes back.
constexpr const char* SPrimaryKeyIndexSQL =
    "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = :T "
    "AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'";

// The length test keeps a single quote character from counting as both the opening and the closing
// one.
bool IsQuotedText(const String& Text) {
    return Text.size() >= 2 && Text.front() == '\'' && Text.back() == '\'';
}

bool IsDateTimeField(const TField& Field) {
    switch (Field.DataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return true;
    default:
        return false;
    }
}

// Goes by the field's class, so descendants of TNumericField count whatever their data type is.
bool IsNumericField(const TField& Field) {
    return dynamic_cast<const TNumericField*>(&Field) != nullptr;
}

// 10^Exponent for 0 <= Exponent <= 18.
int64_t Pow10(int32_t Exponent) {
    // 10^18 is the largest power of ten an int64_t holds; one more step would overflow.
    // SetNumberRange keeps to this by testing Precision < 19 and by capping Digits at 14 before it
    // adds 4.
    int64_t Result = 1;
    for (int32_t I = 0; I < Exponent; ++I)
        Result *= 10;
    return Result;
}

// The largest decimal of that many digits before and after the point.
String NinesText(int32_t Integral, int32_t Scale) {
    // NinesText(16, 2) gives sixteen nines, a point and "99"; NinesText(0, 2) gives "0.99"; with
    // Scale 0 there is no point. The max() keeps a negative count from turning into a huge size_t.
    String Text(size_t(std::max(Integral, 1)), '9');
    if (Integral < 1) Text = "0";
    if (Scale > 0) Text += "." + String(size_t(Scale), '9');
    return Text;
}

} // namespace

bool DefaultExpressionOldBehavior() {
    return OldDefaultBehavior;
}

void SetDefaultExpressionOldBehavior(bool Value) {
    OldDefaultBehavior = Value;
}

TCustomJexDataSetUpdater::TCustomJexDataSetUpdater(TCustomJexDataSetService& Service)
    : TKyDataSetUpdater(Service), FDataSetService(Service) {}

TComponentPtr<TCustomKyDataSet> TCustomJexDataSetUpdater::CreateUpdateQuery() {
    TComponentPtr<TJexQuery> Query = MakeComponent<TJexQuery>();
    // Its rows are only read: its opens ask nothing about keys.
    Query->SetReadOnly(true);
    // Ownership passes from the derived pointer to the base-typed one the signature asks for.
    return TComponentPtr<TCustomKyDataSet>(Query.release());
}

// The server's dialect and version decide the statements' form.
void TCustomJexDataSetUpdater::LearnTable(TKySQLGeneratorService& Service) {
    TCustomJexSQLGenerator& Generator = FDataSetService.JexSQLGenerator();
    // With no connection, or one of another class, the generator keeps the dialect and version it
    // had.
    if (auto* Connection = dynamic_cast<TJexConnection*>(DataSet().UsedConnection())) {
        Generator.SetSQLDialect(Connection->SQLDialect());
        Generator.SetServerVersion(Connection->IsFirebirdConnection(),
                                   Connection->GetMajorServerVersion(),
                                   Connection->GetMinorServerVersion());
    }
    TKyDataSetUpdater::LearnTable(Service);
    // Read after the base has learned the table, because the key fields are taken from the service
    // as they then stand. The && means that a table with keys never has its command's text
    // touched. GetUpdateStatement relies on both flags.
    FKeyless = Service.KeyFields().empty();
    FRowAddressNextOpen = FKeyless && SelectRowAddressNextOpen();
}

// Learned once per dataset and table: the command keeps the text that selects the row
// address until the application changes the query. No open asks the server for keys.
bool TCustomJexDataSetUpdater::SelectRowAddressNextOpen() {
    // A procedure's rows have no address.
    if (dynamic_cast<const TJexStoredProc*>(&DataSet()) != nullptr) return false;
    TCustomKySQL& Command = DataSet().GetCommand();
    // Macros are expanded first, since this text is both compared with what the command expanded
    // and used as the key of the replacement.
    const String Text = Command.Macros().Expand(Command.Text());
    // Asked for already, yet not found: the application's own fields leave it out.
    if (Command.ExpandedSQL() != Text) return false;
    String Table;
    const String WithAddress = SelectRowAddress(Text, Table);
    // The table read from the query must be the one being updated, or the address would point at
    // another table's row. Both names are compared in their exact form, so quoting and case
    // folding do not matter.
    if (WithAddress.empty() || JexSQLInfo().ExactName(Table) != ExactTableName()) return false;
    Command.SetPreparedInstead(Text, WithAddress);
    return true;
}

void TCustomJexDataSetUpdater::SelectRowAddressIfKeyless(const String& Text) {
    TCustomKySQL& Command = DataSet().GetCommand();
    // Selected already, or the application's own text stands in.
    if (Command.FinalSQL() != Text) return;
    String Table;
    const String WithAddress = SelectRowAddress(Text, Table);
    if (WithAddress.empty()) return;
    const String Exact = JexSQLInfo().ExactName(Table);
    const String& Updating = DataSet().UpdatingTable();
    // An updating table set by the application must be the one the query reads; when none is set,
    // the table of the query is taken.
    if (!Updating.empty() && JexSQLInfo().ExactName(Updating) != Exact) return;
    TCustomKyDataSet& Query = CheckUpdateQuery(TStatementType::stCustom);
    Query.SetText(SKeylessTableSQL);
    Query.ParamByName("T")->SetAsString(Exact);
    Query.Open();
    // A row means keyless. A view, a system table, an unknown name or a table with a key yields no
    // row, and the text then stays as it is.
    const bool Keyless = !Query.Eof();
    Query.Close();
    if (Keyless) Command.SetPreparedInstead(Text, WithAddress);
}

String TCustomJexDataSetUpdater::GetUpdateStatement(TStatementType Kind,
                                                    std::vector<TSQLGenParam>& Roles) {
    // The result is not used. The call stands before FKeyless is read, because LearnTable is what
    // sets that flag.
    Generator();
    // An insert has no row to find, and the application's own statement finds its row itself, so
    // both take the base's path with its errors unchanged.
    if (!FKeyless || Kind == TStatementType::stInsert || HasCustomStatement(Kind))
        return TKyDataSetUpdater::GetUpdateStatement(Kind, Roles);
    // The base is tried even for a keyless table, since it may still be able to build the
    // statement. Only its missing-key error is replaced by the fuller message.
    try {
        return TKyDataSetUpdater::GetUpdateStatement(Kind, Roles);
    } catch (const EDatabaseError& E) {
        // The error is recognised by its whole text; anything else is rethrown as the same
        // exception object.
        if (E.Message() != SNoKeyFields) throw;
        DatabaseError(
            Format(SNoRowKey, {ExactTableName(),
                               FRowAddressNextOpen ? SRowKeyNextOpen : SRowKeyByApplication}));
    }
}

TCustomKyDataSet& TCustomJexDataSetUpdater::CheckUpdateQuery(TStatementType StatementType) {
    TCustomKyDataSet& Query = TKyDataSetUpdater::CheckUpdateQuery(StatementType);
    // A lock lasts only as long as its transaction, so committing after the lock statement would
    // release it at once. Other statements follow the service's setting.
    Query.SetAutoCommit(StatementType != TStatementType::stLock && FDataSetService.IsAutoCommit());
    Query.SetFetchAll(true);
    Query.Options().SetQueryRecCount(false);
    Query.Options().SetQuoteNames(false);
    return Query;
}

// The table name is a parameter: a name never becomes SQL.
const std::vector<TCustomJexDataSetUpdater::TColumnFacts>&
TCustomJexDataSetUpdater::TableColumns(const String& Table, const String& OperationName) {
    // The reference returned stays valid when other tables are added later, because std::map does
    // not move its elements.
    if (const auto Found = FColumnFacts.find(Table); Found != FColumnFacts.end())
        return Found->second;
    std::vector<TColumnFacts> Columns;
    TCustomKyDataSet& Query = CheckUpdateQuery(TStatementType::stCustom);
    // Lives until the function returns, so the whole query runs under this operation name.
    const TKyMonitorOperationScope Scope(Query, {OperationName, &DataSet()});
    Query.SetText(SColumnFactsSQL);
    Query.ParamByName("T")->SetAsString(Table);
    Query.Open();
    for (; !Query.Eof(); Query.Next()) {
        // The indexes follow the column order of SColumnFactsSQL: name, precision, default source.
        // HasDefault is kept apart from the text, as a column may be listed for its precision
        // alone.
        const TFields& Fields = Query.Fields();
        Columns.push_back({Fields[0]->AsString(), Fields[1]->AsInteger(), !Fields[2]->IsNull(),
                           Fields[2]->AsString()});
    }
    Query.Close();
    // An empty list is stored too, so a table without such columns is asked about once. If the
    // query throws, nothing is stored and the next call asks again.
    return FColumnFacts.emplace(Table, std::move(Columns)).first->second;
}

bool TCustomJexDataSetUpdater::HasKeyGenerator() const {
    return !FDataSetService.JexSQLGenerator().KeyGeneratorName().empty();
}

// With the application's own INSERT the answer is no, since that text decides for itself how the
// key is made.
bool TCustomJexDataSetUpdater::Sequenced() {
    if (!HasKeyGenerator() || HasCustomStatement(TStatementType::stInsert)) return false;
    Generator();
    return FDataSetService.JexSQLGenerator().Sequenced();
}

void TCustomJexDataSetUpdater::GetGeneratorVal() {
    if (!HasKeyGenerator()) return;
    TField* KeyField = FDataSetService.GetKeyGeneratorField();
    if (KeyField == nullptr) return;
    TCustomJexSQLGenerator& Generator = FDataSetService.JexSQLGenerator();
    // The INSERT will draw the value itself; fetching one here as well would use up a second value
    // for the same record.
    if (Generator.GeneratorMode() == gmPost && Sequenced()) return;
    // A cached record that has its key keeps it.
    if (DataSet().CachedUpdates() && !Generator.IsNullField(*KeyField, false)) return;
    FDataSetService.SetKeyGeneratorValue(
        SelectDbValue("Get generator value", Generator.GenerateGeneratorValueSQL()));
}

// The key the server makes need not be given.
void TCustomJexDataSetUpdater::PrepareAppend() {
    TKyDataSetUpdater::PrepareAppend();
    if (!HasKeyGenerator()) return;
    TField* KeyField = FDataSetService.GetKeyGeneratorField();
    if (KeyField == nullptr) return;
    // In insert mode the value is fetched now. Otherwise the key is still empty when the record is
    // posted, and a required field would have the post refused.
    if (FDataSetService.JexSQLGenerator().GeneratorMode() == gmInsert)
        GetGeneratorVal();
    else
        KeyField->SetRequired(false);
}

void TCustomJexDataSetUpdater::PerformAppend() {
    TKyDataSetOptions& Options = DataSet().Options();
    const bool ReturnParams = Options.ReturnParams();
    const bool StrictUpdate = Options.StrictUpdate();
    // Worked out once, before the options change, and used again below to decide whether a value
    // must be fetched.
    const bool InsertMakesKey = Sequenced();
    if (InsertMakesKey) {
        Options.SetReturnParams(true);
        Options.SetStrictUpdate(false);
    }
    // Runs on every way out, exceptions included, so the application's own option values come back
    // even when the insert fails.
    TScopeGuard Restore([&Options, ReturnParams, StrictUpdate] {
        Options.SetReturnParams(ReturnParams);
        Options.SetStrictUpdate(StrictUpdate);
    });
    // Here the INSERT cannot make the key, so the value has to be in the record before the base
    // performs the append.
    if (FDataSetService.JexSQLGenerator().GeneratorMode() == gmPost && !InsertMakesKey)
        GetGeneratorVal();
    TKyDataSetUpdater::PerformAppend();
}

bool TCustomJexDataSetUpdater::NeedReturnParams() {
    if (TKyDataSetUpdater::NeedReturnParams()) return true;
    // Past this point only inserts can ask for returned values; an edit gets them only when the
    // base has already said so.
    if (DataSet().State() != dsInsert) return false;
    if (FDataSetService.IsDMLRefresh()) return true;
    // The application's own INSERT says itself what it returns.
    return !HasCustomStatement(TStatementType::stInsert) &&
           FDataSetService.GetIdentityField() != nullptr;
}

bool TCustomJexDataSetUpdater::GetDefaultExpressionValue(const String& Text, Variant& Value) {
    // Cleared first, so that no earlier value is left in it when the text is not recognised here.
    Value = Variant();
    const String Expression = Trim(Text);
    // The second test is a prefix match: CURRENT_TIME, CURRENT_TIMESTAMP and CURRENT_TIME(3) all
    // give the present date and time. Matching is case-sensitive, so "now" goes to the base. Now()
    // reads the clock of the machine running the program, not the server's.
    if (Expression == "NOW" || Expression.rfind("CURRENT_TIME", 0) == 0) {
        Value = Variant::FromDateTime(Now());
    } else if (Expression == "TODAY" || Expression == "CURRENT_DATE") {
        Value = Variant::FromDateTime(Date());
    } else if (Expression == "TOMORROW") {
        // Dates count in whole days, so a date held as 45000.0 becomes 45001.0. The variant then
        // holds a plain double, unlike the branches above.
        Value = double(Date()) + 1;
    } else if (Expression == "YESTERDAY") {
        Value = double(Date()) - 1;
    } else if (Expression == SEmptyStringDefault) {
        Value = String();
    } else {
        return TKyDataSetUpdater::GetDefaultExpressionValue(Text, Value);
    }
    return true;
}

// ---- Dataset service ----

TCustomJexDataSetUpdater& TCustomJexDataSetService::JexUpdater() {
    Updater();
    // FUpdater is null when an updater of another class was installed; an error here replaces a
    // null dereference in the callers.
    if (FUpdater == nullptr) DatabaseError("The dataset's updater is not the server's");
    return *FUpdater;
}

TCustomJexSQLGenerator& TCustomJexDataSetService::JexSQLGenerator() {
    SQLGenerator();
    if (FSQLGenerator == nullptr) DatabaseError("The dataset's SQL generator is not the server's");
    return *FSQLGenerator;
}

void TCustomJexDataSetService::CreateDataSetUpdater() {
    SetDataSetUpdater(std::make_unique<TCustomJexDataSetUpdater>(*this));
}

void TCustomJexDataSetService::SetDataSetUpdater(std::unique_ptr<TKyDataSetUpdater> Value) {
    // The base takes ownership and Value is empty afterwards, so the typed pointer is taken from
    // what the base now holds. It owns nothing and becomes null for an updater of another class.
    TKyDataSetService::SetDataSetUpdater(std::move(Value));
    FUpdater = dynamic_cast<TCustomJexDataSetUpdater*>(GetDataSetUpdater());
}

void TCustomJexDataSetService::CreateSQLGenerator() {
    SetSQLGenerator(std::make_unique<TCustomJexSQLGenerator>());
}

void TCustomJexDataSetService::SetSQLGenerator(std::unique_ptr<TKySQLGenerator> Value) {
    TKyDataSetService::SetSQLGenerator(std::move(Value));
    FSQLGenerator = dynamic_cast<TCustomJexSQLGenerator*>(GetSQLGenerator());
}

std::vector<TField*> TCustomJexDataSetService::DetectHiddenFields() {
    std::vector<TField*> Result;
    const TFields& Fields = DataSet().Fields();
    for (int32_t I = 0; I < Fields.Count(); ++I) {
        TField* Field = Fields[I];
        // The field number is tested first, so a field without a column in the result is never
        // asked for its description.
        if (Field->FieldNo() > 0 && DataSet().GetFieldDesc(*Field).GetSubDataType() == dtDbKey)
            Result.push_back(Field);
    }
    return Result;
}

// The table name is a parameter: a name never becomes SQL.
String TCustomJexDataSetService::GetDBKeyList(const String& TableName, const String& IndexName) {
    String Index = IndexName;
    TCustomKyDataSet& Query = Updater().CheckUpdateQuery(TStatementType::stCustom);
    Query.SetText(SPrimaryKeyIndexSQL);
    Query.ParamByName("T")->SetAsString(TableName);
    Query.Open();
    // The primary key's index replaces the caller's; without a primary key IndexName stays. The
    // base then works out the key list from that index.
    if (!Query.Eof()) Index = Query.Fields()[0]->AsString();
    Query.Close();
    return TKyDataSetService::GetDBKeyList(TableName, Index);
}

void TCustomJexDataSetService::SetNumberRange(TFieldDef& FieldDef) {
    TField* Field = DataSet().FindField(FieldDef.Name());
    if (Field == nullptr || !IsNumericField(*Field) || Field->FieldNo() < 1) return;
    const TFieldDesc& Desc = DataSet().GetFieldDesc(*Field);
    const int32_t Scale = Desc.GetScale();
    // The storage's digits stand in where no precision was declared.
    const int32_t Precision = DeclaredPrecision(*Field);
    const int32_t Length = Precision > 0 ? Precision : Desc.GetLength();
    // The cap of 14 keeps the exponent Digits + 4 below within the 18 that Pow10 can take, and the
    // result within what Currency can hold.
    const int32_t Digits = std::min(Length - Scale, 14);
    // A NUMERIC(p) kept in an integer holds p digits.
    const int64_t Declared = Precision > 0 && Precision < 19 ? Pow10(Precision) - 1 : INT64_MAX;
    // A NUMERIC(4) in a smallint gets -9999 to 9999. Without a declared precision Declared is
    // INT64_MAX, so the limits of the storage type win. The comparison is made in 64 bits and only
    // then narrowed.
    if (auto* Small = dynamic_cast<TSmallintField*>(Field)) {
        Small->SetMinValue(int32_t(std::max<int64_t>(-Declared, -32768)));
        Small->SetMaxValue(int32_t(std::min<int64_t>(Declared, 32767)));
    } else if (auto* Integer = dynamic_cast<TIntegerField*>(Field)) {
        Integer->SetMinValue(int32_t(std::max<int64_t>(-Declared, INT32_MIN)));
        Integer->SetMaxValue(int32_t(std::min<int64_t>(Declared, INT32_MAX)));
    } else if (auto* Large = dynamic_cast<TLargeintField*>(Field)) {
        // -INT64_MAX is one short of the smallest value, so INT64_MIN is named outright when no
        // precision is declared.
        Large->SetMinValue(Precision > 0 ? -Declared : INT64_MIN);
        Large->SetMaxValue(Declared);
    } else if (auto* Float = dynamic_cast<TFloatField*>(Field)) {
        // Just inside the largest double, about 1.797e308, so the range hardly limits such a
        // field.
        Float->SetMinValue(-1.7e308);
        Float->SetMaxValue(1.7e308);
    } else if (auto* Bcd = dynamic_cast<TBCDField*>(Field)) {
        // 10^d - 10^-scale in units of 1/10 000; finer steps round away.
        const int64_t Raw = Pow10(std::max(Digits, 0) + 4) - (Scale <= 4 ? Pow10(4 - Scale) : 0);
        // NUMERIC(9,2) has 7 digits before the point: 10^11 - 10^2 = 99 999 999 900 units, which
        // is 9 999 999.99. With scale 6 and 3 digits nothing is taken off and the limit is 1000.
        Bcd->SetMaxValue(Currency::FromRaw(Raw));
        Bcd->SetMinValue(Currency::FromRaw(-Raw));
    } else if (auto* FmtBcd = dynamic_cast<TFMTBCDField*>(Field)) {
        // Written digit by digit: a double of 15 digits would round 18 nines up.
        const String Max = NinesText(Length - Scale, Scale);
        FmtBcd->SetMaxValue(Max);
        FmtBcd->SetMinValue("-" + Max);
    }
}

// Only NUMERIC and DECIMAL columns (SQL sub types 1 and 2) have one; an expression, a
// plain integer or a dialect 1 double has none.
int32_t TCustomJexDataSetService::DeclaredPrecision(const TField& Field) {
    const auto* Desc = dynamic_cast<const TJexFieldDesc*>(&DataSet().GetFieldDesc(Field));
    // These tests come before any query, so columns that cannot have a declared precision cost no
    // trip to the server.
    if (Desc == nullptr || Desc->GetTableInfo() == nullptr || Desc->GetSQLSubType() <= 0) return 0;
    // The system tables hold bare names and the name is sent as a parameter, so quotes around it
    // would match nothing.
    const String Table = SQLGenerator().SQLInfo().UnQuote(Desc->GetTableInfo()->GetTableName());
    // The column's own name goes before the name in the result: for PRICE AS P the system tables
    // know only PRICE.
    const String& Column = Desc->GetActualName().empty() ? Desc->GetName() : Desc->GetActualName();
    for (const TCustomJexDataSetUpdater::TColumnFacts& Facts : JexUpdater().TableColumns(Table))
        if (Facts.Name == Column) return Facts.Precision;
    return 0;
}

// A column the server folded to upper case is the field of that name in any case; a
// quoted one only the field of its very name.
TField* TCustomJexDataSetService::DefaultValueField(const String& Column) {
    // A match that differs in case is only remembered, since an exact one may follow. With fields
    // "Id" and ID, column ID first notes "Id" and then returns ID; column Id, not being all upper
    // case, accepts only its exact name.
    TField* Folded = nullptr;
    const TFields& Fields = DataSet().Fields();
    for (int32_t I = 0; I < Fields.Count(); ++I) {
        TField* Field = Fields[I];
        if (Field->FieldNo() < 1) continue;
        const TFieldDesc& Desc = DataSet().GetFieldDesc(*Field);
        const String& Name = Desc.GetActualName().empty() ? Desc.GetName() : Desc.GetActualName();
        if (Name == Column) return Field;
        if (Folded == nullptr && Column == UpperCase(Column) && SameText(Name, Column))
            Folded = Field;
    }
    return Folded;
}

void TCustomJexDataSetService::FillFieldsDefaultValues() {
    String Table;
    try {
        Table = Updater().ExactTableName();
    } catch (const EDatabaseError&) {
        // No updating table: no defaults.
        return;
    }
    for (const TCustomJexDataSetUpdater::TColumnFacts& Facts :
         JexUpdater().TableColumns(Table, "Get Default Values")) {
        // Listed for its precision alone. A default whose column the query does not select finds
        // no field below and is passed over too.
        if (!Facts.HasDefault) continue;
        if (TField* Field = DefaultValueField(Facts.Name))
            SetDefaultExpression(*Field, Facts.DefaultSource);
    }
}

// The source reads "DEFAULT <expression>".
void TCustomJexDataSetService::SetDefaultExpression(TField& Field, const String& Source) {
    const String Trimmed = Trim(Source);
    // Drops the seven letters of DEFAULT: "DEFAULT 10" leaves "10". A shorter source leaves an
    // empty text.
    String Text = Trim(Trimmed.size() > 7 ? Trimmed.substr(7) : String());
    if (DefaultExpressionOldBehavior()) {
        if (IsQuotedText(Text)) Text = Text.substr(1, Text.size() - 2);
        const char Separator = FormatSettings().DecimalSeparator;
        const size_t Point = Text.find('.');
        // With a comma as separator "1.5" becomes "1,5"; only the first point is changed.
        if (IsNumericField(Field) && Separator != '.' && Point != String::npos)
            Text[Point] = Separator;
        // DEFAULT '' is empty once unquoted. The marker keeps it distinct from having no default,
        // and GetDefaultExpressionValue turns it back into an empty string.
        if (Text.empty()) Text = SEmptyStringDefault;
    } else if (IsDateTimeField(Field) && IsQuotedText(Text)) {
        const String Unquoted = Text.substr(1, Text.size() - 2);
        Variant Value;
        // The value itself is dropped; the call only tells whether the text can be read. So 'NOW'
        // loses its quotes, while a text the updater cannot read keeps them.
        if (Updater().GetDefaultExpressionValue(Unquoted, Value)) Text = Unquoted;
    }
    Field.SetDefaultExpression(Text);
}

} // namespace zemfa
