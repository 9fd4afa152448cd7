#include "dbaccess/KySQLGenerator.h"

#include "dbaccess/KyEncryptedField.h"

#include "foundation/ZrParser.h"
#include "framework/MemDataSet.h"
#include "framework/ZrRecordSet.h"
#include "rtl/Assertions.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <algorithm>

namespace zemfa {

namespace {

inline constexpr const char* STableNameMissing = "Table name is not defined";

String Join(const std::vector<String>& Parts, const char* Separator) {
    String Result;
    for (const String& Part : Parts) {
        if (!Result.empty()) Result += Separator;
        Result += Part;
    }
    return Result;
}

// An order item's name and direction: "NAME DESC" gives NAME and true.
std::pair<String, bool> SplitDirection(const String& Item) {
    const size_t Blank = Item.find_last_of(" \t\r\n");
    if (Blank != String::npos) {
        const String Word = Item.substr(Blank + 1);
        if (SameText(Word, "DESC") || SameText(Word, "ASC"))
            return {Trim(Item.substr(0, Blank)), SameText(Word, "DESC")};
    }
    return {Item, false};
}

} // namespace

// ---- TKySQLGeneratorService ----

TDataSet& TKySQLGeneratorService::CheckedDataSet() const {
    if (FDataSet == nullptr) DatabaseError("The SQL generator has no dataset");
    return *FDataSet;
}

void TKySQLGeneratorService::SetDataSet(TDataSet* Value) {
    FDataSet = Value;
    FMemDataSet = dynamic_cast<const TMemDataSet*>(Value);
    FColumnChecks.clear();
}

void TKySQLGeneratorService::SetUpdatingTableInfo(const TZrTableInfo* Value) {
    FUpdatingTableInfo = Value;
    FColumnChecks.clear();
}

// Parts of a list split at Separator outside double quotes.
std::vector<String> SplitOutsideQuotes(const String& Value, char Separator) {
    std::vector<String> Parts(1);
    bool InQuotes = false;
    for (const char C : Value) {
        if (C == '"') InQuotes = !InQuotes;
        if (C == Separator && !InQuotes)
            Parts.emplace_back();
        else
            Parts.back() += C;
    }
    return Parts;
}

std::vector<String> SplitFieldList(const String& Value) {
    std::vector<String> Names;
    for (const String& Part : SplitOutsideQuotes(Value, ';'))
        for (const String& Item : SplitOutsideQuotes(Part, ',')) {
            String Name = Trim(Item);
            if (!Name.empty()) Names.push_back(std::move(Name));
        }
    return Names;
}

String KeyValuesText(const std::vector<TField*>& Keys) {
    String Names;
    String Values;
    for (size_t I = 0; I < Keys.size(); ++I) {
        Names += (I == 0 ? "" : ", ") + Keys[I]->FieldName();
        Values += (I == 0 ? "" : ", ") + (Keys[I]->IsNull() ? String("NULL") : Keys[I]->AsString());
    }
    return "(" + Names + ") is (" + Values + ")";
}

void TKySQLGeneratorService::SetKeyFields(const String& Value) {
    FKeyNames = SplitFieldList(Value);
    FKeyFields = Value;
}

TField& TKySQLGeneratorService::KeyField(size_t Index) const {
    return *CheckedDataSet().FieldByName(FKeyNames.at(Index));
}

std::vector<TField*> TKySQLGeneratorService::GetKeyFields() const {
    std::vector<TField*> Result;
    Result.reserve(FKeyNames.size());
    for (size_t I = 0; I < FKeyNames.size(); ++I)
        Result.push_back(&KeyField(I));
    return Result;
}

namespace {
// The table a field's column comes from, as the record set describes it; nullptr when
// it does not tell (an expression).
const TZrTableInfo* FieldTable(const TMemDataSet* DataSet, const TField& Field) {
    if (DataSet == nullptr || Field.FieldNo() < 1) return nullptr;
    const auto* Desc = dynamic_cast<const TZrFieldDesc*>(&DataSet->GetFieldDesc(Field));
    return Desc != nullptr ? Desc->GetTableInfo() : nullptr;
}
} // namespace

const std::vector<TField*>& TKySQLGeneratorService::WritableFields() const {
    std::vector<TField*>& Result = FWritableFields;
    Result.clear();
    const TFields& Fields = CheckedDataSet().Fields();
    if (FColumnChecks.size() != size_t(Fields.Count()))
        FColumnChecks.assign(size_t(Fields.Count()), TColumnCheck());
    for (int32_t I = 0; I < Fields.Count(); ++I) {
        TField* Field = Fields[I];
        if (Field->ReadOnly() || Field->Calculated() || !ColumnWritable(*Field, size_t(I)))
            continue;
        Result.push_back(Field);
    }
    return Result;
}

bool TKySQLGeneratorService::ColumnWritable(const TField& Field, size_t Index) const {
    const TFieldDesc* Desc =
        FMemDataSet != nullptr && Field.FieldNo() > 0 ? &FMemDataSet->GetFieldDesc(Field) : nullptr;
    TColumnCheck& Check = FColumnChecks[Index];
    if (Desc != nullptr && Check.Field == &Field && Check.Desc == Desc &&
        Check.DataType == Field.DataType() && Check.Name == Field.FieldName() &&
        Check.ActualName == Desc->GetActualName())
        return Check.Writable;
    bool Writable = !IsRowAddress(Field);
    // The updating table has no such column: the statement would not prepare.
    const TZrTableInfo* Table =
        Writable && FUpdatingTableInfo != nullptr ? FieldTable(FMemDataSet, Field) : nullptr;
    if (Table != nullptr && Table != FUpdatingTableInfo) Writable = false;
    if (Desc != nullptr)
        Check = {&Field,           Desc,    Field.FieldName(), Desc->GetActualName(),
                 Field.DataType(), Writable};
    return Writable;
}

std::vector<TField*> TKySQLGeneratorService::RefreshFields() const {
    std::vector<TField*> Result = WritableFields();
    std::vector<const TZrTableInfo*> Tables;
    for (const TField* Field : Result)
        if (const TZrTableInfo* Table = FieldTable(FMemDataSet, *Field)) Tables.push_back(Table);
    if (Tables.empty()) return Result;
    const TFields& Fields = CheckedDataSet().Fields();
    for (int32_t I = 0; I < Fields.Count(); ++I) {
        TField* Field = Fields[I];
        if (!Field->ReadOnly() || IsRowAddress(*Field)) continue;
        const TZrTableInfo* Table = FieldTable(FMemDataSet, *Field);
        if (Table != nullptr && std::find(Tables.begin(), Tables.end(), Table) != Tables.end())
            Result.insert(
                std::find_if(Result.begin(), Result.end(),
                             [&](const TField* Other) { return Fields.IndexOf(Other) > I; }),
                Field);
    }
    return Result;
}

// An aliased column is written by the name the table gives it.
String TKySQLGeneratorService::ColumnName(const TField& Field) const {
    if (IsRowAddress(Field)) return "RDB$DB_KEY";
    if (FMemDataSet == nullptr || Field.FieldNo() < 1) return Field.FieldName();
    const String& Actual = FMemDataSet->GetFieldDesc(Field).GetActualName();
    return Actual.empty() ? Field.FieldName() : Actual;
}

bool TKySQLGeneratorService::IsRowAddress(const TField& Field) const {
    if (SameText(Field.FieldName(), "RDB$DB_KEY")) return true;
    // An address selected under an alias keeps the column's name. The dataset's class
    // was found when it was set: every post asks this of every field.
    if (FMemDataSet != nullptr && Field.FieldNo() > 0 &&
        FMemDataSet->GetFieldDesc(Field).GetActualName() == "RDB$DB_KEY")
        return true;
    // The server names the selected address DB_KEY; it is 8 bytes, not a column's text.
    return (Field.DataType() == ftBytes || Field.DataType() == ftVarBytes) &&
           SameText(Field.FieldName(), "DB_KEY");
}

bool TKySQLGeneratorService::ColumnReadOnly(const TField& Field) const {
    return FMemDataSet != nullptr && Field.FieldNo() > 0 &&
           FMemDataSet->GetFieldDesc(Field).GetReadOnly();
}

bool TKySQLGeneratorService::FieldIsNull(const TField& Field, bool Old) const {
    if (!Old) return Field.IsNull();
    if (FMemDataSet != nullptr && FMemDataSet == FDataSet) {
        const int32_t WasNull = FMemDataSet->EditedFieldOldNull(Field);
        if (WasNull >= 0) return WasNull != 0;
    }
    return VarIsNull(Field.OldValue());
}

bool TKySQLGeneratorService::FieldWritten(const TField& Field) const {
    return FMemDataSet != nullptr && FMemDataSet == FDataSet &&
           FMemDataSet->EditedFieldWritten(Field);
}

bool TKySQLGeneratorService::FieldModified(const TField& Field) const {
    // The records' bytes answer for most fields without making values.
    if (FMemDataSet != nullptr && FMemDataSet == FDataSet) {
        const int32_t Changed = FMemDataSet->EditedFieldChanged(Field);
        if (Changed >= 0) return Changed != 0;
    }
    // An encrypted field tells by its stored forms: no key is needed to see a change.
    if (const auto* Encrypted = dynamic_cast<const TKyEncryptedField*>(&Field))
        return Encrypted->StoredChanged();
    const bool IsNull = FieldIsNull(Field, false);
    // The old value is read once: a text or blob value is a copy each time.
    const Variant Old = Field.OldValue();
    const bool WasNull = VarIsNull(Old);
    if (IsNull || WasNull) return IsNull != WasNull;
    try {
        return !VarSameValue(Field.Value(), Old);
    } catch (const Exception&) {
        // Values that do not compare (arrays, objects) are written again.
        return true;
    }
}

// ---- TKySQLGenerator ----

TKySQLGenerator::TKySQLGenerator(const TKySQLGeneratorServiceClass& ServiceClass)
    : FService(ServiceClass ? ServiceClass() : std::make_unique<TKySQLGeneratorService>()) {
    if (!FService) throw EAssertionFailed("The SQL generator service class made no service");
}

TKySQLGenerator::~TKySQLGenerator() = default;

const TSQLInfo& TKySQLGenerator::SQLInfo() const {
    static const TSQLInfo Info;
    return Info;
}

TField* TKySQLGenerator::KeyGeneratorField() const {
    if (FKeyGeneratorName.empty() || FService->DataSet() == nullptr) return nullptr;
    const std::vector<TField*> Keys = FService->GetKeyFields();
    return Keys.empty() ? nullptr : Keys.front();
}

bool TKySQLGenerator::IsReservedWord(const String& UpperName) const {
    const TLexemList& Words = SQLKeywordLexems();
    return Words.FindUpper(UpperName.data(), static_cast<int32_t>(UpperName.size())) >= 0;
}

bool TKySQLGenerator::CanQuote() const {
    return true;
}

String TKySQLGenerator::QuoteText(const String& Name) const {
    if (!CanQuote() || Name.empty()) DatabaseError(Format(SNameNotAllowed, {Name}));
    return SQLInfo().Quote(Name);
}

String TKySQLGenerator::QuoteName(const String& Name) const {
    if (FService->QuoteNames() && CanQuote()) return QuoteText(Name);
    // Every post writes the same few columns: their text is worked out once.
    const bool Quoting = CanQuote();
    if (Quoting != FQuotedNamesCanQuote) {
        FQuotedNames.clear();
        FQuotedNamesCanQuote = Quoting;
    }
    for (const auto& [Known, Text] : FQuotedNames)
        if (Known == Name) return Text;
    String Text =
        SQLInfo().IsPlainIdent(Name) && !IsReservedWord(UpperCase(Name)) ? Name : QuoteText(Name);
    if (FQuotedNames.size() < MaxQuotedNames) FQuotedNames.emplace_back(Name, Text);
    return Text;
}

String TKySQLGenerator::NormalizeStrValue(const String& Value) const {
    const String Name = Trim(Value);
    if (SQLInfo().IsQuoted(Name)) {
        if (!CanQuote()) DatabaseError(Format(SNameNotAllowed, {Name}));
        return Name;
    }
    // A plain name means what the server makes of it; only a reserved word needs quotes.
    if (IsIdentShape(Name)) return QuoteName(SQLInfo().ToIdentCase(Name));
    return QuoteText(Name);
}

String TKySQLGenerator::ColumnText(const TField& Field) const {
    return QuoteName(FService->ColumnName(Field));
}

const String& TKySQLGenerator::TableText() const {
    const String& Table = FService->UpdatingTable();
    if (Table.empty()) DatabaseError(SNoUpdatingTable);
    // Every post asks again; the text changes only with the name or the quoting.
    const bool Quoting = CanQuote();
    const bool QuoteAll = FService->QuoteNames();
    if (Table != FTableName || Quoting != FTableCanQuote || QuoteAll != FTableQuoteAll ||
        FTableText.empty()) {
        FTableText = NormalizeStrValue(Table);
        FTableName = Table;
        FTableCanQuote = Quoting;
        FTableQuoteAll = QuoteAll;
    }
    return FTableText;
}

// ---- Parameters ----

String TKySQLGenerator::ParamText(const String& Name) const {
    const String Listed = ParserName(Name);
    return ":" + (IsIdentShape(Listed) ? Listed : SQLInfo().Quote(Listed));
}

// A parameter's name is ours, not the server's: one that is not a plain name is
// quoted, and a quote inside it becomes "_", so that the command reads the whole
// name between the quotes. AddParam keeps the names apart.
String TKySQLGenerator::ParserName(const String& Name) const {
    if (IsIdentShape(Name)) return Name;
    String Result = Name;
    for (char& C : Result)
        if (C == SQLInfo().LeftQuote() || C == SQLInfo().RightQuote()) C = '_';
    return Result;
}

String TKySQLGenerator::AddParam(TField& Field, TSQLParamRole Role) {
    const String Base = (Role == prOldValue ? "OLD_" : "") + Field.FieldName();
    String Name = Base;
    // Another field may carry the very name ("OLD_ID" beside the key ID).
    for (int32_t Suffix = 2;; ++Suffix) {
        const String Listed = ParserName(Name);
        bool Taken = false;
        for (const TSQLGenParam& Param : FParams)
            Taken = Taken || SameText(Param.Name, Listed);
        if (!Taken) break;
        Name = Base + "_" + std::to_string(Suffix);
    }
    FParams.push_back({ParserName(Name), &Field, Role});
    return ParamText(Name);
}

// The command names a RETURNING column's output "RET_" and the column's name, with
// the same stand-in for quotes as ours.
String TKySQLGenerator::AddReturnParam(TField& Field) {
    const String Column = ColumnText(Field);
    const String Bare =
        SQLInfo().IsQuoted(Column) ? ParserName(FService->ColumnName(Field)) : Column;
    FParams.push_back({"RET_" + Bare, &Field, prReturn});
    return Column;
}

// ---- Statements ----

String TKySQLGenerator::GenerateSQL(TStatementType StatementType) {
    FParams.clear();
    switch (StatementType) {
    case TStatementType::stInsert:
        return GenerateInsert();
    case TStatementType::stUpdate:
        return GenerateUpdate();
    case TStatementType::stDelete:
        return GenerateDelete();
    case TStatementType::stLock:
        return GenerateLock();
    default:
        DatabaseError(Format(SStatementNotGenerated, {int32_t(StatementType)}));
    }
}

void TKySQLGenerator::ForgetStatements() {
    FUpdateText.clear();
    FUpdateShape = {};
    FUpdateParams.clear();
}

String TKySQLGenerator::InsertValue(TField& Field) {
    const bool Left = FService->FieldIsNull(Field, false) &&
                      !(FService->InsertAllSetFields() && FService->FieldWritten(Field));
    return Left ? String() : AddParam(Field, prValue);
}

String TKySQLGenerator::ReturningClause(TStatementType /*StatementType*/) {
    return String();
}

String TKySQLGenerator::GenerateInsert() {
    const String& Table = TableText();
    std::vector<String> Columns;
    std::vector<String> Values;
    for (TField* Field : FService->WritableFields()) {
        const String Value = InsertValue(*Field);
        if (Value.empty()) continue;
        Columns.push_back(ColumnText(*Field));
        Values.push_back(Value);
    }
    // Fields left null keep the server's defaults.
    String SQL = "INSERT INTO " + Table;
    if (Columns.empty())
        SQL += " DEFAULT VALUES";
    else
        SQL += " (" + Join(Columns, ", ") + ") VALUES (" + Join(Values, ", ") + ")";
    return SQL + ReturningClause(TStatementType::stInsert);
}

String TKySQLGenerator::GenerateUpdate() {
    // Made in a member: its lists keep their room from one post to the next.
    TUpdateShape& Shape = FNextUpdateShape;
    Shape.Table = TableText();
    Shape.Changed.clear();
    bool AnyModified = false;
    for (TField* Field : FService->WritableFields()) {
        const bool Modified = FService->FieldModified(*Field);
        AnyModified = AnyModified || Modified;
        // A computed column written again would fail the whole UPDATE.
        if (Modified || (FService->UpdateAllFields() && !FService->ColumnReadOnly(*Field)))
            Shape.Changed.push_back({Field, Field->FieldName()});
    }
    if (!AnyModified) return String();
    KeyShape(Shape.Keys);
    // RETURNING outputs come last in the list.
    Shape.Returning = ReturningClause(TStatementType::stUpdate);
    // Posts that change the same fields of rows found the same way get the same text.
    if (!FUpdateText.empty() && Shape == FUpdateShape) {
        FParams.assign(FUpdateParams.begin(), FUpdateParams.end());
        return FUpdateText;
    }
    const std::vector<TSQLGenParam> Returns = std::move(FParams);
    FParams.clear();
    std::vector<String> Sets;
    for (const TShapeField& Changed : Shape.Changed)
        Sets.push_back(ColumnText(*Changed.Field) + " = " + AddParam(*Changed.Field, prValue));
    const String Where = KeyCondition(Shape.Keys);
    FParams.insert(FParams.end(), Returns.begin(), Returns.end());
    String Text =
        "UPDATE " + Shape.Table + " SET " + Join(Sets, ", ") + " WHERE " + Where + Shape.Returning;
    FUpdateParams = FParams;
    std::swap(FUpdateShape, Shape);
    FUpdateText = Text;
    return Text;
}

String TKySQLGenerator::GenerateDelete() {
    const String& Table = TableText();
    return "DELETE FROM " + Table + " WHERE " + KeyCondition();
}

String TKySQLGenerator::GenerateLock() {
    const String& Table = TableText();
    std::vector<String> Columns;
    for (TField* Key : FService->GetKeyFields())
        Columns.push_back(ColumnText(*Key));
    const String Where = KeyCondition();
    return "SELECT " + Join(Columns, ", ") + " FROM " + Table + " WHERE " + Where + LockClause();
}

String TKySQLGenerator::GenerateRefreshSQL(const std::vector<TField*>& Fields) {
    FParams.clear();
    const String& Table = TableText();
    std::vector<String> Columns;
    for (const TField* Field : Fields)
        Columns.push_back(ColumnText(*Field));
    if (Columns.empty()) DatabaseError(SNoKeyFields);
    return "SELECT " + Join(Columns, ", ") + " FROM " + Table + " WHERE " + KeyCondition();
}

// The record by its old key values; a null key value is matched by IS NULL, since
// "= NULL" matches nothing.
String TKySQLGenerator::KeyCondition() {
    std::vector<TShapeField> Keys;
    KeyShape(Keys);
    return KeyCondition(Keys);
}

void TKySQLGenerator::KeyShape(std::vector<TShapeField>& Keys) const {
    const size_t Count = FService->KeyFieldCount();
    if (Count == 0) DatabaseError(SNoKeyFields);
    Keys.clear();
    for (size_t I = 0; I < Count; ++I) {
        TField& Key = FService->KeyField(I);
        Keys.push_back({&Key, Key.FieldName(), FService->FieldIsNull(Key, true)});
    }
}

String TKySQLGenerator::GenerateDerivedSelect(const String& Query, const std::vector<String>& Names,
                                              const String& Columns, const String& Condition,
                                              TSQLParserClass ParserClass, bool& Locks) const {
    // A derived table's columns need names: an expression may have none of its own.
    String List;
    for (const String& Name : Names)
        List += (List.empty() ? " (" : ", ") + DerivedName(Name);
    if (!List.empty()) List += ")";
    // The line breaks keep a closing line comment of the query from hiding the ")".
    const String Select = "SELECT " + Columns + " FROM (\n" +
                          _DerivedTableText(Query, ParserClass, Locks) + "\n) Q" + List;
    return Condition.empty() ? Select : Select + " WHERE " + Condition;
}

String TKySQLGenerator::DerivedColumnText(const TField& Field) const {
    return "Q." + DerivedName(Field.FieldName());
}

// Plain, a system name (RDB$DB_KEY above all) would be read as the derived table's own
// pseudo column.
String TKySQLGenerator::DerivedName(const String& Name) const {
    return SameText(Name.substr(0, 4), "RDB$") ? QuoteText(Name) : QuoteName(Name);
}

String TKySQLGenerator::GenerateQueryKeyCondition(TKeyColumns Columns) {
    FParams.clear();
    std::vector<TShapeField> Keys;
    KeyShape(Keys);
    return KeyCondition(Keys, Columns);
}

String TKySQLGenerator::KeyCondition(const std::vector<TShapeField>& Keys, TKeyColumns Columns) {
    std::vector<String> Terms;
    for (const TShapeField& Key : Keys) {
        const String Column = Columns == TKeyColumns::Derived ? DerivedColumnText(*Key.Field)
                                                              : ColumnText(*Key.Field);
        if (Key.Null)
            Terms.push_back(Column + " IS NULL");
        else
            Terms.push_back(Column + " = " + AddParam(*Key.Field, prOldValue));
    }
    return Join(Terms, " AND ");
}

String TKySQLGenerator::GenerateRecCountSQL(const String& SelectSQL) const {
    auto Parser = TParser::Create<TSQLParser>(SelectSQL);
    Parser->SetOmitBlank(true);
    Parser->SetOmitComment(true);
    String Lexem;
    if (Parser->GetNext(Lexem) != lxSELECT) return String();
    String Body = SelectSQL;
    while (!Body.empty() && (Body.back() == ';' || static_cast<unsigned char>(Body.back()) <= ' '))
        Body.pop_back();
    // The line breaks keep a closing line comment of the query from hiding the ")".
    return "SELECT COUNT(*) FROM (\n" + Body + "\n)";
}

String TKySQLGenerator::GenerateTableSQL(const String& TableName, const String& OrderFields,
                                         const TFields* Fields) const {
    if (Trim(TableName).empty()) DatabaseError(STableNameMissing);
    String SQL = "SELECT * FROM " + NormalizeStrValue(TableName);
    std::vector<String> Items;
    for (const String& Part : SplitOutsideQuotes(OrderFields, ',')) {
        const String Item = Trim(Part);
        if (Item.empty()) continue;
        const auto [Name, Desc] = SplitDirection(Item);
        String Column;
        if (Fields != nullptr) {
            const TField* Field = Fields->FindField(SQLInfo().UnQuote(Name));
            if (Field == nullptr) DatabaseError(Format(SOrderFieldNotFound, {Name}));
            Column = QuoteName(Field->FieldName());
        } else {
            Column = NormalizeStrValue(Name);
        }
        Items.push_back(Desc ? Column + " DESC" : Column);
    }
    if (!Items.empty()) SQL += " ORDER BY " + Join(Items, ", ");
    return SQL;
}

} // namespace zemfa
