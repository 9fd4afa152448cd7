// SQL generator of the data-access framework: the INSERT, UPDATE, DELETE and lock
// statements that a dataset posts its changes with, the record-count statement of a
// query and the SELECT of a table. Every value travels as a parameter; every name
// goes through the dialect's quoting, so no name can become SQL.
#pragma once

#include "foundation/ZrParser.h"
#include "framework/ZrSQLInfo.h"
#include "rtl/DB.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zemfa {

class TFieldDesc;
class TMemDataSet;
class TZrTableInfo;

// Statement kinds of a dataset; also the index of its update SQL texts.
enum class TStatementType : uint8_t {
    stQuery,
    stInsert,
    stUpdate,
    stDelete,
    stLock,
    stRefresh,
    stCustom,
    stRefreshQuick,
    stRefreshCheckDeleted,
    stBatchUpdate,
    stRecCount
};

// When a key generator's value is fetched: when the record is inserted, or posted.
enum TGeneratorMode : uint8_t { gmInsert = 0, gmPost = 1 };

// Argument: the name.
inline constexpr const char* SNameNotAllowed =
    "The name '%s' cannot be written in this SQL dialect";
// Argument: the name.
inline constexpr const char* SOrderFieldNotFound = "Order field '%s' is not a field name";
inline constexpr const char* SNoUpdatingTable = "The updating table is not known";
inline constexpr const char* SNoKeyFields = "The key fields of the updating table are not known";
// Argument: the statement kind's number.
inline constexpr const char* SStatementNotGenerated = "Statement kind %d is not generated";

// Parts of a list split at Separator outside double quotes.
std::vector<String> SplitOutsideQuotes(const String& Value, char Separator);
// Field names of a list separated by ";" (or ","), outside double quotes, trimmed;
// empty items are left out.
std::vector<String> SplitFieldList(const String& Value);
// "(A, B) is (1, NULL)": the names and values of key fields, for a message.
String KeyValuesText(const std::vector<TField*>& Keys);

// The dataset as the generator sees it: its fields, key fields, updating table and
// which values changed. The dataset's service fills it in; a dataset of another kind
// overrides the questions.
class TKySQLGeneratorService : public TObject {
public:
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    // The table the statements change, as the server names it (or already quoted).
    const String& UpdatingTable() const { return FUpdatingTable; }
    void SetUpdatingTable(const String& Value) { FUpdatingTable = Trim(Value); }
    // Field names separated by ";" (or ","), in key order.
    const String& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const String& Value);
    // A column filled by the server (identity): read back through RETURNING.
    TField* IdentityField() const { return FIdentityField; }
    void SetIdentityField(TField* Value) { FIdentityField = Value; }
    // The described table the updating table's columns come from; a field of another
    // one (a join's, a sub-select's) is neither written nor read back. nullptr: not known.
    const TZrTableInfo* UpdatingTableInfo() const { return FUpdatingTableInfo; }
    void SetUpdatingTableInfo(const TZrTableInfo* Value);
    // Whether every written row is read back through RETURNING.
    bool DMLRefresh() const { return FDMLRefresh; }
    void SetDMLRefresh(bool Value) { FDMLRefresh = Value; }
    // The dataset's options for the statements: every name quoted; an UPDATE that
    // writes every writable field once any changed (columns the server describes as
    // read-only only when changed).
    bool QuoteNames() const { return FQuoteNames; }
    void SetQuoteNames(bool Value) { FQuoteNames = Value; }
    bool UpdateAllFields() const { return FUpdateAllFields; }
    void SetUpdateAllFields(bool Value) { FUpdateAllFields = Value; }
    // An INSERT also writes the fields the application set to null.
    bool InsertAllSetFields() const { return FInsertAllSetFields; }
    void SetInsertAllSetFields(bool Value) { FInsertAllSetFields = Value; }

    // The key fields, found by name; raises when one is not a field.
    std::vector<TField*> GetKeyFields() const;
    size_t KeyFieldCount() const { return FKeyNames.size(); }
    TField& KeyField(size_t Index) const;
    // The fields the statements may write: not read-only, not the row's address and not
    // a column of another table than the updating one. The list is the service's own,
    // worked out again by the next call.
    virtual const std::vector<TField*>& WritableFields() const;
    // The fields a statement reads back from the updating table: the writable ones and
    // the read-only columns of the same table (computed ones), in field order.
    virtual std::vector<TField*> RefreshFields() const;
    // The column a field stands for, as the server spells it: the field's name
    // (RDB$DB_KEY for the row's address), the column's own name for an aliased one.
    virtual String ColumnName(const TField& Field) const;
    // Whether the field's value differs from the one the record had.
    virtual bool FieldModified(const TField& Field) const;
    // Whether the field is null: its current value, or the record's old value.
    virtual bool FieldIsNull(const TField& Field, bool Old) const;
    // Whether the field's column is the row's address (RDB$DB_KEY and the like).
    virtual bool IsRowAddress(const TField& Field) const;
    // Whether the server described the field's column as one it computes or that
    // cannot be written (also where the field itself is writable).
    virtual bool ColumnReadOnly(const TField& Field) const;
    // Whether the application wrote the field in the record being posted.
    virtual bool FieldWritten(const TField& Field) const;

    // The dataset when its records can be compared byte by byte (its field descriptions).
    const TMemDataSet* MemDataSet() const { return FMemDataSet; }

protected:
    TDataSet& CheckedDataSet() const;

private:
    // Whether the field's column may be written (not the row's address, of the updating
    // table); the answer is kept while the field keeps its description.
    bool ColumnWritable(const TField& Field, size_t Index) const;
    // What the answer follows from: a reopened dataset may put new fields and
    // descriptions where the old ones were.
    struct TColumnCheck {
        const TField* Field = nullptr;
        const TFieldDesc* Desc = nullptr;
        String Name;
        String ActualName;
        TFieldType DataType = ftUnknown;
        bool Writable = false;
    };

    TDataSet* FDataSet = nullptr;
    // The dataset when its records can be compared byte by byte.
    const TMemDataSet* FMemDataSet = nullptr;
    String FUpdatingTable;
    String FKeyFields;
    // FKeyFields split into names: every post looks the key fields up.
    std::vector<String> FKeyNames;
    TField* FIdentityField = nullptr;
    const TZrTableInfo* FUpdatingTableInfo = nullptr;
    // By field index: every post asks each field, and a class test per field cost more
    // than the statement's own work.
    mutable std::vector<TColumnCheck> FColumnChecks;
    // WritableFields' answer: every post asks, and keeps no list of its own.
    mutable std::vector<TField*> FWritableFields;
    bool FDMLRefresh = false;
    bool FQuoteNames = false;
    bool FUpdateAllFields = false;
    bool FInsertAllSetFields = false;
};

// The service's class: what a dataset hands to a generator's constructor.
using TKySQLGeneratorServiceClass = std::function<std::unique_ptr<TKySQLGeneratorService>()>;

// What a parameter of the last generated statement stands for.
enum TSQLParamRole : uint8_t { prValue, prOldValue, prReturn };

struct TSQLGenParam {
    // The parameter's name as the SQL command lists it.
    String Name;
    TField* Field = nullptr;
    TSQLParamRole Role = prValue;
};

class TKySQLGenerator : public TObject {
public:
    // Creates its service through ServiceClass (a plain service when empty).
    explicit TKySQLGenerator(const TKySQLGeneratorServiceClass& ServiceClass = {});
    ~TKySQLGenerator() override;
    TKySQLGenerator(const TKySQLGenerator&) = delete;
    TKySQLGenerator& operator=(const TKySQLGenerator&) = delete;

    TKySQLGeneratorService& Service() const { return *FService; }
    // The dialect's identifier rules.
    virtual const TSQLInfo& SQLInfo() const;

    // ---- Key generator settings ----
    const String& KeyGeneratorName() const { return FKeyGeneratorName; }
    void SetKeyGeneratorName(const String& Value) { FKeyGeneratorName = Trim(Value); }
    TGeneratorMode GeneratorMode() const { return FGeneratorMode; }
    void SetGeneratorMode(TGeneratorMode Value) { FGeneratorMode = Value; }
    int32_t GeneratorStep() const { return FGeneratorStep; }
    void SetGeneratorStep(int32_t Value) { FGeneratorStep = Value; }
    // The field a key generator fills: the first key field while the generator has a
    // name.
    TField* KeyGeneratorField() const;

    // ---- Statements ----
    // The statement of that kind for the current record: INSERT writes the non-null
    // writable fields (a null one is left to the server's default, so a column with a
    // default is not overwritten by NULL; none at all gives DEFAULT VALUES); UPDATE
    // writes the modified ones and is empty when nothing changed; UPDATE, DELETE and
    // lock find the row by the key fields' old values. ParamFields then tells what
    // each parameter stands for.
    String GenerateSQL(TStatementType StatementType);
    // Drops the UPDATE kept for posts of the same shape: the fields it names may stand
    // for other columns once the dataset reads again.
    void ForgetStatements();
    const std::vector<TSQLGenParam>& ParamFields() const { return FParams; }
    // SELECT of the columns of Fields from the updating table for the current record,
    // found by its key fields' old values; ParamFields then tells the parameters.
    String GenerateRefreshSQL(const std::vector<TField*>& Fields);
    // SELECT Columns FROM (Query) Q (Names) [WHERE Condition]: the query's rows as it
    // gives them (joined, grouped, limited, numbered), read in ParserClass's dialect, its
    // columns named Names (the query's own column names; none: as the query names them).
    // Locks: whether the query had WITH LOCK, which a derived table cannot keep.
    String GenerateDerivedSelect(const String& Query, const std::vector<String>& Names,
                                 const String& Columns, const String& Condition,
                                 TSQLParserClass ParserClass, bool& Locks) const;
    // A field's column in that select: Q and the field's name.
    String DerivedColumnText(const TField& Field) const;
    // How a key condition names its columns: as the updating table does, or as the
    // derived select does.
    enum class TKeyColumns : uint8_t { Plain, Derived };
    // The current record's key condition for a query of several tables; ParamFields then
    // tells the parameters.
    String GenerateQueryKeyCondition(TKeyColumns Columns);
    // A parameter of that name as it stands in SQL (":NAME", quoted when not plain).
    String ParamText(const String& Name) const;
    // SELECT COUNT(*) over a query; empty when the text is not one SELECT.
    virtual String GenerateRecCountSQL(const String& SelectSQL) const;
    // SELECT * of a table, ordered by OrderFields ("A, B DESC"): each must name a
    // field of Fields (when given) and is written as a quoted name.
    String GenerateTableSQL(const String& TableName, const String& OrderFields,
                            const TFields* Fields = nullptr) const;

    // A name the application wrote (table, generator, order field) as it must stand
    // in SQL: kept when already quoted; a plain name means what the server makes of
    // it and is quoted only when reserved; anything else is quoted exactly.
    virtual String NormalizeStrValue(const String& Value) const;
    // An exact name (a column or table as the server spells it): kept when plain,
    // quoted otherwise.
    String QuoteName(const String& Name) const;
    // The null test of a field: its current value, or (Old) the record's old value.
    bool IsNullField(const TField& Field, bool Old) const {
        return FService->FieldIsNull(Field, Old);
    }

protected:
    // Words that must be quoted when used as names.
    virtual bool IsReservedWord(const String& UpperName) const;
    // Whether the dialect has quoted names at all.
    virtual bool CanQuote() const;
    // The value written for a field in an INSERT: its parameter, unless the dialect
    // makes the value itself (a key from a generator).
    virtual String InsertValue(TField& Field);
    // The text after an INSERT or UPDATE that reads columns back; empty for none.
    virtual String ReturningClause(TStatementType StatementType);
    // What closes a lock statement.
    virtual String LockClause() const { return " FOR UPDATE"; }

    // Parameter text for a field (":NAME"), listed in ParamFields.
    String AddParam(TField& Field, TSQLParamRole Role);
    // Output parameter for a RETURNING column, listed in ParamFields.
    String AddReturnParam(TField& Field);
    String ColumnText(const TField& Field) const;
    const String& TableText() const;

private:
    String GenerateInsert();
    String GenerateUpdate();
    String GenerateDelete();
    String GenerateLock();
    // A field a statement was made from, by name, with whether its old value was null.
    struct TShapeField {
        TField* Field = nullptr;
        String Name;
        bool Null = false;
        bool operator==(const TShapeField&) const = default;
    };
    // What an UPDATE's text follows from.
    struct TUpdateShape {
        String Table;
        std::vector<TShapeField> Changed;
        std::vector<TShapeField> Keys;
        String Returning;
        bool operator==(const TUpdateShape&) const = default;
    };

    String KeyCondition();
    // The key fields, raising when there are none.
    void KeyShape(std::vector<TShapeField>& Keys) const;
    String KeyCondition(const std::vector<TShapeField>& Keys,
                        TKeyColumns Columns = TKeyColumns::Plain);
    String QuoteText(const String& Name) const;
    // A column name of a derived select.
    String DerivedName(const String& Name) const;
    String ParserName(const String& Name) const;

    static constexpr size_t MaxQuotedNames = 64;

    std::unique_ptr<TKySQLGeneratorService> FService;
    std::vector<TSQLGenParam> FParams;
    // Names QuoteName has written, with their text, while CanQuote gave the flag.
    mutable std::vector<std::pair<String, String>> FQuotedNames;
    mutable bool FQuotedNamesCanQuote = true;
    // The updating table's text, for the name and quoting it was made with.
    mutable String FTableName;
    mutable String FTableText;
    mutable bool FTableCanQuote = true;
    mutable bool FTableQuoteAll = false;
    // The last UPDATE made, with its parameters and what it was made from.
    TUpdateShape FUpdateShape;
    TUpdateShape FNextUpdateShape;
    String FUpdateText;
    std::vector<TSQLGenParam> FUpdateParams;
    String FKeyGeneratorName;
    TGeneratorMode FGeneratorMode = gmPost;
    int32_t FGeneratorStep = 1;
};

// The generator class a dataset service creates.
using TKySQLGeneratorClass =
    std::function<std::unique_ptr<TKySQLGenerator>(const TKySQLGeneratorServiceClass&)>;

} // namespace zemfa
