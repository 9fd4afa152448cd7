/*
 * Turns a metadata kind and its restrictions into a SELECT on the system tables, and the rows into
 * a fixed set of result fields. A Get method collects the conditions and hands a template, whose
 * %s takes them, to QueryAndCopy; that opens the query, runs the matching Copy method and closes
 * the query again. The Copy method defines the result fields and lets CopyRows walk the rows,
 * addressing source columns and target fields by number from 1. The column order of a template,
 * the AddField order and the numbers in the Copy method therefore have to change together. Roles
 * and generators skip the copy and return the open record set.
 */
#include "clientapi/GDSMetaData.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexProps.h"
#include "framework/ZrProps.h"

namespace zemfa {

namespace {

String Restriction(const TStrings& Restrictions, const char* Name) {
    // Trimmed, so a restriction of blanks alone is treated as empty by the tests on it.
    return Trim(Restrictions.Values(Name));
}

// Null counts as 0, for the parameter counts of a procedure.
Variant ZeroIfNull(const Variant& Value) {
    return Value.IsNull() ? Variant(int32_t(0)) : Value;
}

String SortOrder(const Variant& IndexType) {
    // RDB$INDEX_TYPE is 1 for a descending index; both 0 and null mean ascending.
    return !IndexType.IsNull() && IndexType.AsInteger() == 1 ? "DESC" : "ASC";
}

bool IsOne(const Variant& Value) {
    // The system tables may hold null in a flag column, which counts as not set and must be tested
    // before AsInteger.
    return !Value.IsNull() && Value.AsInteger() == 1;
}

// CopyTablesData reads these by position: 1 name, 2 view BLR, 3 system flag, 4 description. A
// column put in between would shift its numbers.
constexpr const char* TablesSQL =
    "SELECT RDB$RELATION_NAME, RDB$VIEW_BLR, RDB$SYSTEM_FLAG, RDB$DESCRIPTION FROM "
    "RDB$RELATIONS %s ORDER BY RDB$RELATION_NAME";
// The default's source text: RDB$DEFAULT_VALUE holds its compiled BLR, which is no text.
// A column is NOT NULL by its own flag or by its domain's.
constexpr const char* ColumnsSQL =
    "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, RF.RDB$FIELD_POSITION, F.RDB$FIELD_TYPE, "
    "F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE, "
    "CASE WHEN RF.RDB$NULL_FLAG = 1 OR F.RDB$NULL_FLAG = 1 THEN 1 END, CASE WHEN "
    "RF.RDB$DEFAULT_SOURCE IS NOT NULL THEN RF.RDB$DEFAULT_SOURCE "
    "ELSE F.RDB$DEFAULT_SOURCE END, CASE WHEN RF.RDB$DESCRIPTION IS NOT NULL THEN "
    "RF.RDB$DESCRIPTION "
    "ELSE F.RDB$DESCRIPTION END FROM RDB$RELATION_FIELDS RF INNER JOIN RDB$FIELDS F ON "
    "(RF.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME) %s ORDER BY RF.RDB$RELATION_NAME, "
    "RF.RDB$FIELD_POSITION";
// Only the fixed middle of the column list: GetProcedures puts the package column before it and
// the procedure type after it, depending on the server.
constexpr const char* ProceduresColumnsSQL =
    "RDB$PROCEDURE_NAME, RDB$PROCEDURE_INPUTS, RDB$PROCEDURE_OUTPUTS";
// Begins without SELECT so that GetProcedureParameters can put the package column first. Ordering
// by parameter type before number lists the inputs (0) ahead of the outputs (1).
constexpr const char* ParametersColumnsSQL =
    "P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_NUMBER, P.RDB$PARAMETER_TYPE, "
    "F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_PRECISION, "
    "F.RDB$FIELD_SCALE FROM RDB$PROCEDURE_PARAMETERS P INNER JOIN RDB$FIELDS F ON "
    "(P.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME) %s ORDER BY P.RDB$PROCEDURE_NAME, "
    "P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER";
constexpr const char* IndexesSQL =
    "SELECT RDB$RELATION_NAME, RDB$INDEX_NAME, RDB$UNIQUE_FLAG, RDB$INDEX_TYPE FROM RDB$INDICES "
    "%s ORDER BY RDB$RELATION_NAME, RDB$INDEX_NAME";
// The column position is the server's own, which counts from 0. The index type comes last and
// serves only to derive the sort order.
constexpr const char* IndexColumnsSQL =
    "SELECT I.RDB$RELATION_NAME TABLE_NAME, I.RDB$INDEX_NAME INDEX_NAME, S.RDB$FIELD_NAME "
    "COLUMN_NAME, S.RDB$FIELD_POSITION COLUMN_POSITION, I.RDB$INDEX_TYPE FROM RDB$INDICES I "
    "INNER JOIN RDB$INDEX_SEGMENTS S ON (I.RDB$INDEX_NAME = S.RDB$INDEX_NAME) %s ORDER BY "
    "S.RDB$INDEX_NAME, S.RDB$FIELD_POSITION";
constexpr const char* ConstraintsSQL =
    "SELECT RDB$RELATION_NAME, RDB$CONSTRAINT_NAME, RDB$CONSTRAINT_TYPE, RDB$INDEX_NAME FROM "
    "RDB$RELATION_CONSTRAINTS %s ORDER BY RDB$RELATION_NAME, RDB$CONSTRAINT_NAME";
// Adding 1 makes the first column of a constraint position 1, as the server counts segments from
// 0. The inner joins go through the constraint's index, so constraints without one, such as CHECK
// and NOT NULL, give no rows.
constexpr const char* ConstraintColumnsSQL =
    "SELECT I.RDB$RELATION_NAME, RC.RDB$CONSTRAINT_NAME, S.RDB$FIELD_NAME AS COLUMN_NAME, "
    "(S.RDB$FIELD_POSITION + 1) AS COLUMN_POSITION FROM RDB$INDEX_SEGMENTS S INNER JOIN "
    "RDB$INDICES I ON I.RDB$INDEX_NAME = S.RDB$INDEX_NAME INNER JOIN RDB$RELATION_CONSTRAINTS RC "
    "ON RC.RDB$INDEX_NAME = S.RDB$INDEX_NAME %s ORDER BY S.RDB$FIELD_POSITION ";
// This query is itself the result, so the alias is the field name the caller sees, the same as the
// restriction name.
constexpr const char* RolesSQL =
    "SELECT RDB$ROLE_NAME ROLE_NAME FROM RDB$ROLES %s ORDER BY RDB$ROLE_NAME";
constexpr const char* GeneratorsSQL =
    "SELECT RDB$GENERATOR_NAME GENERATOR_NAME FROM RDB$GENERATORS %s ORDER BY RDB$GENERATOR_NAME";

// The type condition of the tables: T, V, S are the flags of "TABLE", "VIEW" and
// "SYSTEM TABLE".
String TableTypeCondition(bool T, bool V, bool S) {
    // Tables alone give "RDB$VIEW_BLR IS NULL AND RDB$SYSTEM_FLAG = 0"; tables and views give just
    // the flag test. With neither, the two view conditions contradict each other and match
    // nothing, so adding S leaves the system relations alone. The OR stands outside the ANDs,
    // which bind tighter; a caller that joins this to another condition must put it in
    // parentheses.
    String Condition;
    if (!T) Condition = "NOT (RDB$VIEW_BLR IS NULL)";
    if (!V) {
        if (!Condition.empty()) Condition += " AND ";
        Condition += "RDB$VIEW_BLR IS NULL";
    }
    if (!Condition.empty()) Condition += " AND ";
    Condition += "RDB$SYSTEM_FLAG = 0";
    if (S) Condition += " OR RDB$SYSTEM_FLAG <> 0";
    return Condition;
}

// The server's constraint types of each name: Firebird writes "CHECK" where InterBase
// writes "PCHECK", and NOT NULL constraints count as checks.
constexpr const char* ConstraintTypeValues[4] = {"'PCHECK', 'CHECK', 'NOT NULL'", "'PRIMARY KEY'",
                                                 "'UNIQUE'", "'FOREIGN KEY'"};

String ConstraintTypeCondition(const String& Types) {
    // The flags come back in the order of the names given here: the first four match
    // ConstraintTypeValues by index, and the fifth stands for server types outside that table.
    const std::vector<bool> Flags = TZrMetaData::ParseTypes(
        Types, {"CHECK", "PRIMARY KEY", "UNIQUE", "FOREIGN KEY", "UNKNOWN"});
    bool All = true;
    for (const bool Flag : Flags)
        All = All && Flag;
    // With all five types wanted there is nothing to filter; the empty result tells GetConstraints
    // to add no condition.
    if (All) return String();
    const bool Unknown = Flags[4];
    String List;
    for (size_t I = 0; I < 4; ++I) {
        // Without UNKNOWN the wanted types are listed, so "UNIQUE" gives RDB$CONSTRAINT_TYPE IN
        // ('UNIQUE'). With UNKNOWN the unwanted ones are listed and the test is negated, because
        // unknown types cannot be named: "UNIQUE, UNKNOWN" excludes the check, primary key and
        // foreign key types.
        if (Flags[I] == Unknown) continue;
        if (!List.empty()) List += ", ";
        List += ConstraintTypeValues[I];
    }
    // Reached when no type was recognised: the list would be empty, which is not valid SQL, so a
    // condition that matches no row takes its place.
    if (List.empty()) return "0 = 1";
    return String(Unknown ? "NOT " : "") + "RDB$CONSTRAINT_TYPE IN (" + List + ")";
}

String ConstraintTypeName(const Variant& ServerType) {
    // Trimmed because the server may pad the type with blanks, which would make the comparisons
    // fail. A null type ends up as "UNKNOWN".
    const String Type = ServerType.IsNull() ? String() : Trim(ServerType.AsString());
    if (Type == "PRIMARY KEY" || Type == "FOREIGN KEY" || Type == "UNIQUE") return Type;
    if (Type == "CHECK" || Type == "PCHECK" || Type == "NOT NULL") return "CHECK";
    return "UNKNOWN";
}

} // namespace

std::unique_ptr<TZrMetaData> TGDSMetaData::Create() {
    return std::make_unique<TGDSMetaData>();
}

TZrMetaDataClass TGDSConnection::GetMetaDataClass() const {
    return &TGDSMetaData::Create;
}

std::unique_ptr<TZrRecordSet> TGDSMetaData::CreateRecordSet() {
    // HasPackages and HasProcedureType cast the record set to this class without a check, so it
    // must stay a TGDSRecordSet.
    auto Rs = std::make_unique<TGDSRecordSet>();
    // Every row at the open: the metadata component ends a transaction it started then.
    Rs->SetFetchAll(true);
    Rs->SetProp(pidAutoClose, Variant(true));
    Rs->SetProp(pidRsFlag37, Variant(false));
    // Names in the system tables can be blank-padded CHAR values; trimming gives the names as the
    // user knows them, also for roles and generators, which are returned uncopied.
    Rs->SetTrimFixedChar(true);
    return Rs;
}

TMemData* TGDSMetaData::InternalGetMetaData(const String& MetaDataKind,
                                            const TStrings& Restrictions) {
    // GetGenerators overrides nothing in the base class, so its kind is dispatched here; roles
    // have a virtual method and go through the base.
    if (SameText(MetaDataKind, "Generators")) return GetGenerators(Restrictions);
    return TZrMetaData::InternalGetMetaData(MetaDataKind, Restrictions);
}

void TGDSMetaData::InternalGetMetaDataKindsList(TStringList& List) {
    TZrMetaData::InternalGetMetaDataKindsList(List);
    List.Add("Roles");
    List.Add("Generators");
    // Sorted again, since the two kinds were appended after the base's entries.
    List.Sort();
}

void TGDSMetaData::InternalGetRestrictionsList(TStringList& List, const String& MetaDataKind) {
    if (SameText(MetaDataKind, "Roles")) {
        // The two kinds added by this class replace whatever the list held; the rest are left to
        // the base.
        List.Clear();
        List.Add("ROLE_NAME");
    } else if (SameText(MetaDataKind, "Generators")) {
        List.Clear();
        List.Add("GENERATOR_NAME");
    } else {
        TZrMetaData::InternalGetRestrictionsList(List, MetaDataKind);
    }
}

bool TGDSMetaData::HasPackages() {
    // Without a connection the answer is no. The query builders and the Copy methods ask
    // separately, and both must get the same answer, or the column numbers would no longer fit the
    // open query.
    TGDSConnection* Connection = static_cast<TGDSRecordSet&>(RecordSet()).GetGDSConnection();
    return Connection != nullptr && Connection->IsFBServer() &&
           Connection->GetMajorServerVersion() >= 3;
}

TMemData* TGDSMetaData::QueryAndCopy(const String& Template, const String& Where,
                                     TMemData* (TGDSMetaData::*Copy)()) {
    OpenQuery(Template, Where);
    TMemData* Result = nullptr;
    try {
        Result = (this->*Copy)();
    } catch (...) {
        // The query is closed on failure too, so that an error while copying does not leave it
        // open on the shared record set.
        RecordSet().Close();
        throw;
    }
    // The rows have been copied by now, so the result does not need the open query.
    RecordSet().Close();
    return Result;
}

template <class F> TMemData* TGDSMetaData::CopyRows(F&& Row) {
    // The caller must have defined the target fields before this point, as the Copy methods do
    // with their Create...Fields call first. A query without rows skips the loop and still goes
    // through EndCopy.
    BeginCopy();
    TZrRecordSet& Rs = RecordSet();
    Rs.SetToBegin();
    while (Rs.GetNextRecord(nullptr)) {
        Row();
        AppendRow();
    }
    return EndCopy();
}

// ---- Tables ----

void TGDSMetaData::CreateTablesFields() {
    // Fields left by an earlier request are dropped, so the numbering starts at 1 again. The
    // catalog and schema fields are there for the common layout; CopyTablesData fills fields 3 to
    // 5 only.
    ClearFields();
    AddField("TABLE_CATALOG", dtString, 0);
    AddField("TABLE_SCHEMA", dtString, 0);
    AddField("TABLE_NAME", dtString, 100);
    AddField("TABLE_TYPE", dtString, 20);
    AddField("DESCRIPTION", dtMemo, -1);
}

TMemData* TGDSMetaData::GetTables(const TStrings& Restrictions) {
    const String Name = Restriction(Restrictions, "TABLE_NAME");
    const String Scope = UpperCase(Restriction(Restrictions, "SCOPE"));
    String Types = Restriction(Restrictions, "TABLE_TYPE");
    // The local scope leaves out system tables, but an explicit TABLE_TYPE takes precedence over
    // it.
    if (Types.empty() && Scope == "LOCAL") Types = "TABLE, VIEW";
    String Where;
    AddWhere(Where, "RDB$RELATION_NAME", Name);
    if (!Types.empty()) {
        const std::vector<bool> F = ParseTypes(Types, {"TABLE", "VIEW", "SYSTEM TABLE"});
        const String Condition = TableTypeCondition(F[0], F[1], F[2]);
        // The parentheses matter because the condition may contain OR: in "name AND a OR b" the
        // system tables would come back whatever their name.
        Where = Where.empty() ? Condition : Where + " AND (" + Condition + ")";
    }
    return QueryAndCopy(TablesSQL, Where, &TGDSMetaData::CopyTablesData);
}

TMemData* TGDSMetaData::CopyTablesData() {
    CreateTablesFields();
    return CopyRows([this] {
        // The first list holds source columns, the second the target fields: column 1 goes to
        // TABLE_NAME (3) and column 4 to DESCRIPTION (5). Field 4 is worked out below.
        CopyRecord({1, 4}, {3, 5});
        String Type = "TABLE";
        // The system flag is tested first, so a view that has it set is reported as a system
        // table. For the others a non-null view BLR marks a view.
        if (IsOne(SourceValue(3)))
            Type = "SYSTEM TABLE";
        else if (!SourceValue(2).IsNull())
            Type = "VIEW";
        SetTargetValue(4, Type);
    });
}

// ---- Columns ----

void TGDSMetaData::CreateColumnsFields() {
    ClearFields();
    AddField("TABLE_CATALOG", dtString, 0);
    AddField("TABLE_SCHEMA", dtString, 0);
    AddField("TABLE_NAME", dtString, 100);
    AddField("COLUMN_NAME", dtString, 100);
    // These become fields 5 to 11. NULLABLE, the last, is computed in CopyColumnsData instead of
    // copied.
    for (const char* Name : {"POSITION", "DATA_TYPE", "DATA_SUBTYPE", "DATA_LENGTH",
                             "DATA_PRECISION", "DATA_SCALE", "NULLABLE"})
        AddField(Name, dtInt32, -1);
    AddField("DEFAULT_VALUE", dtMemo, -1);
    AddField("DESCRIPTION", dtMemo, -1);
}

TMemData* TGDSMetaData::GetColumns(const TStrings& Restrictions) {
    String Where;
    AddWhere(Where, "RF.RDB$RELATION_NAME", Restriction(Restrictions, "TABLE_NAME"));
    // The alias is needed, as both joined tables have a RDB$FIELD_NAME; the one in RDB$FIELDS
    // names the domain, not the column.
    AddWhere(Where, "RF.RDB$FIELD_NAME", Restriction(Restrictions, "COLUMN_NAME"));
    return QueryAndCopy(ColumnsSQL, Where, &TGDSMetaData::CopyColumnsData);
}

TMemData* TGDSMetaData::CopyColumnsData() {
    CreateColumnsFields();
    return CopyRows([this] {
        CopyRecord({1, 2, 3, 4, 5, 6, 7, 8, 10, 11}, {3, 4, 5, 6, 7, 8, 9, 10, 12, 13});
        // Source column 9 is 1 for a NOT NULL column and null otherwise, since its CASE has no
        // ELSE. The sense is turned round here: null gives NULLABLE 1, and 1 gives 0.
        SetTargetValue(11, Variant(int32_t(SourceValue(9).IsNull() ? 1 : 0)));
    });
}

// ---- Procedures ----

namespace {

// Firebird 2.1 and later: procedures say whether they are selectable.
bool HasProcedureType(TZrRecordSet& RecordSet) {
    TGDSConnection* Connection = static_cast<TGDSRecordSet&>(RecordSet).GetGDSConnection();
    if (Connection == nullptr || !Connection->IsFBServer()) return false;
    const int32_t Major = Connection->GetMajorServerVersion();
    // The minor version counts only for major version 2: 2.0 fails, 2.1 and 2.5 pass, and 3.0
    // passes although its minor is 0.
    return Major > 2 || (Major == 2 && Connection->GetMinorServerVersion() >= 1);
}

} // namespace

void TGDSMetaData::CreateProceduresFields() {
    ClearFields();
    AddField("PROCEDURE_CATALOG", dtString, 0);
    AddField("PROCEDURE_SCHEMA", dtString, 0);
    // With this field present, PROCEDURE_NAME is field 4 instead of 3 and the later ones move up
    // too; CopyProceduresData makes up for it with Shift.
    if (HasPackages()) AddField("PROCEDURE_PACKAGE", dtString, 100);
    AddField("PROCEDURE_NAME", dtString, 100);
    // The server's RDB$PROCEDURE_TYPE: 1 selectable, 2 executable.
    AddField("PROCEDURE_TYPE", dtInt32, -1);
    AddField("IN_PARAMETERS", dtInt32, -1);
    AddField("OUT_PARAMETERS", dtInt32, -1);
}

TMemData* TGDSMetaData::GetProcedures(const TStrings& Restrictions) {
    String Where;
    AddWhere(Where, "RDB$PROCEDURE_NAME", Restriction(Restrictions, "PROCEDURE_NAME"));
    // The optional package column comes first and the optional type last, so only the package can
    // move the other columns.
    const String Template = String("SELECT ") + (HasPackages() ? "RDB$PACKAGE_NAME, " : "") +
                            ProceduresColumnsSQL +
                            (HasProcedureType(RecordSet()) ? ", RDB$PROCEDURE_TYPE" : "") +
                            " FROM RDB$PROCEDURES %s ORDER BY RDB$PROCEDURE_NAME";
    return QueryAndCopy(Template, Where, &TGDSMetaData::CopyProceduresData);
}

TMemData* TGDSMetaData::CopyProceduresData() {
    CreateProceduresFields();
    // Shift moves source and target numbers alike. Without packages the input count goes from
    // column 2 to field 5; with them it goes from column 3 to field 6.
    const int32_t Shift = HasPackages() ? 1 : 0;
    const bool Typed = HasProcedureType(RecordSet());
    return CopyRows([this, Shift, Typed] {
        if (Shift == 1)
            CopyRecord({1, 2}, {3, 4});
        else
            CopyRecord({1}, {3});
        SetTargetValue(5 + Shift, ZeroIfNull(SourceValue(2 + Shift)));
        SetTargetValue(6 + Shift, ZeroIfNull(SourceValue(3 + Shift)));
        // Older servers have no such column in the query, so PROCEDURE_TYPE is given no value
        // there.
        if (Typed) SetTargetValue(4 + Shift, SourceValue(4 + Shift));
    });
}

// ---- Procedure parameters ----

void TGDSMetaData::CreateProcedureParametersFields() {
    ClearFields();
    AddField("PROCEDURE_CATALOG", dtString, 0);
    AddField("PROCEDURE_SCHEMA", dtString, 0);
    // As with the procedures, this optional field moves those after it by one: DIRECTION is field
    // 6 without it and 7 with it.
    if (HasPackages()) AddField("PROCEDURE_PACKAGE", dtString, 100);
    AddField("PROCEDURE_NAME", dtString, 100);
    AddField("PARAMETER_NAME", dtString, 100);
    AddField("POSITION", dtInt32, -1);
    AddField("DIRECTION", dtString, 10);
    for (const char* Name :
         {"DATA_TYPE", "DATA_SUBTYPE", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE"})
        AddField(Name, dtInt32, -1);
}

TMemData* TGDSMetaData::GetProcedureParameters(const TStrings& Restrictions) {
    String Where;
    AddWhere(Where, "P.RDB$PROCEDURE_NAME", Restriction(Restrictions, "PROCEDURE_NAME"));
    AddWhere(Where, "P.RDB$PARAMETER_NAME", Restriction(Restrictions, "PARAMETER_NAME"));
    // The package column has to come first, because CopyProcedureParametersData expects it as
    // source column 1 whenever HasPackages is true.
    const String Template =
        String("SELECT ") + (HasPackages() ? "RDB$PACKAGE_NAME, " : "") + ParametersColumnsSQL;
    return QueryAndCopy(Template, Where, &TGDSMetaData::CopyProcedureParametersData);
}

TMemData* TGDSMetaData::CopyProcedureParametersData() {
    CreateProcedureParametersFields();
    const int32_t Shift = HasPackages() ? 1 : 0;
    return CopyRows([this, Shift] {
        // Both lists leave out the parameter type, column 4 or 5, because DIRECTION is derived
        // from it below.
        if (Shift == 1)
            CopyRecord({1, 2, 3, 4, 6, 7, 8, 9, 10}, {3, 4, 5, 6, 8, 9, 10, 11, 12});
        else
            CopyRecord({1, 2, 3, 5, 6, 7, 8, 9}, {3, 4, 5, 7, 8, 9, 10, 11});
        const Variant Type = SourceValue(4 + Shift);
        // The server stores 0 for an input parameter and 1 for an output one. A null type is
        // reported as "OUT".
        const bool In = !Type.IsNull() && Type.AsInteger() == 0;
        SetTargetValue(6 + Shift, String(In ? "IN" : "OUT"));
    });
}

// ---- Indexes ----

void TGDSMetaData::CreateIndexesFields() {
    ClearFields();
    AddField("TABLE_CATALOG", dtString, 0);
    AddField("TABLE_SCHEMA", dtString, 0);
    AddField("TABLE_NAME", dtString, 100);
    AddField("INDEX_CATALOG", dtString, 0);
    AddField("INDEX_SCHEMA", dtString, 0);
    AddField("INDEX_NAME", dtString, 100);
    AddField("UNIQUE", dtInt32, -1);
    AddField("SORT_ORDER", dtString, 4);
}

TMemData* TGDSMetaData::GetIndexes(const TStrings& Restrictions) {
    String Where;
    AddWhere(Where, "RDB$RELATION_NAME", Restriction(Restrictions, "TABLE_NAME"));
    AddWhere(Where, "RDB$INDEX_NAME", Restriction(Restrictions, "INDEX_NAME"));
    return QueryAndCopy(IndexesSQL, Where, &TGDSMetaData::CopyIndexesData);
}

TMemData* TGDSMetaData::CopyIndexesData() {
    CreateIndexesFields();
    return CopyRows([this] {
        CopyRecord({1, 2}, {3, 6});
        // A null or 0 flag becomes 0, so the field holds either 0 or 1.
        SetTargetValue(7, Variant(int32_t(IsOne(SourceValue(3)) ? 1 : 0)));
        SetTargetValue(8, SortOrder(SourceValue(4)));
    });
}

// ---- Index columns ----

void TGDSMetaData::CreateIndexColumnsFields() {
    ClearFields();
    AddField("TABLE_CATALOG", dtString, 0);
    AddField("TABLE_SCHEMA", dtString, 0);
    AddField("TABLE_NAME", dtString, 100);
    AddField("INDEX_CATALOG", dtString, 0);
    AddField("INDEX_SCHEMA", dtString, 0);
    AddField("INDEX_NAME", dtString, 100);
    AddField("COLUMN_NAME", dtString, 100);
    AddField("COLUMN_POSITION", dtInt32, -1);
    AddField("SORT_ORDER", dtString, 4);
}

TMemData* TGDSMetaData::GetIndexColumns(const TStrings& Restrictions) {
    String Where;
    AddWhere(Where, "I.RDB$RELATION_NAME", Restriction(Restrictions, "TABLE_NAME"));
    AddWhere(Where, "I.RDB$INDEX_NAME", Restriction(Restrictions, "INDEX_NAME"));
    const String Unique = Restriction(Restrictions, "UNIQUE");
    // Values other than "0" and "1" are ignored, so both unique and non-unique indexes are
    // returned for them.
    if (Unique == "0" || Unique == "1") AddWhere(Where, "I.RDB$UNIQUE_FLAG", Unique);
    return QueryAndCopy(IndexColumnsSQL, Where, &TGDSMetaData::CopyIndexColumnsData);
}

TMemData* TGDSMetaData::CopyIndexColumnsData() {
    CreateIndexColumnsFields();
    return CopyRows([this] {
        CopyRecord({1, 2, 3, 4}, {3, 6, 7, 8});
        // The sort order belongs to the whole index, so the columns of one index all show the same
        // value.
        SetTargetValue(9, SortOrder(SourceValue(5)));
    });
}

// ---- Constraints ----

void TGDSMetaData::CreateConstraintsFields() {
    ClearFields();
    AddField("TABLE_CATALOG", dtString, 0);
    AddField("TABLE_SCHEMA", dtString, 0);
    AddField("TABLE_NAME", dtString, 100);
    AddField("CONSTRAINT_NAME", dtString, 100);
    AddField("CONSTRAINT_TYPE", dtString, 100);
    AddField("INDEX_CATALOG", dtString, 0);
    AddField("INDEX_SCHEMA", dtString, 0);
    AddField("INDEX_NAME", dtString, 100);
}

TMemData* TGDSMetaData::GetConstraints(const TStrings& Restrictions) {
    String Where;
    AddWhere(Where, "RDB$RELATION_NAME", Restriction(Restrictions, "TABLE_NAME"));
    AddWhere(Where, "RDB$CONSTRAINT_NAME", Restriction(Restrictions, "CONSTRAINT_NAME"));
    const String Types = Restriction(Restrictions, "CONSTRAINT_TYPE");
    if (!Types.empty()) {
        const String Condition = ConstraintTypeCondition(Types);
        // Joined without parentheses: the condition is a single test with no OR in it, and its NOT
        // binds tighter than AND. It is empty when all types are wanted, and then no dangling AND
        // may be added.
        if (!Condition.empty()) Where += (Where.empty() ? "" : " AND ") + Condition;
    }
    return QueryAndCopy(ConstraintsSQL, Where, &TGDSMetaData::CopyConstraintsData);
}

TMemData* TGDSMetaData::CopyConstraintsData() {
    CreateConstraintsFields();
    return CopyRows([this] {
        // Column 3, the server's type, is left out because ConstraintTypeName maps it to the names
        // accepted by the CONSTRAINT_TYPE restriction. The index name goes to field 8, past the
        // index catalog and schema, which get no value.
        CopyRecord({1, 2, 4}, {3, 4, 8});
        SetTargetValue(5, ConstraintTypeName(SourceValue(3)));
    });
}

// ---- Constraint columns ----

void TGDSMetaData::CreateConstraintColumnsFields() {
    ClearFields();
    AddField("TABLE_CATALOG", dtString, 0);
    AddField("TABLE_SCHEMA", dtString, 0);
    AddField("TABLE_NAME", dtString, 100);
    AddField("CONSTRAINT_NAME", dtString, 100);
    AddField("COLUMN_NAME", dtString, 100);
    AddField("COLUMN_POSITION", dtInt32, -1);
}

TMemData* TGDSMetaData::GetConstraintColumns(const TStrings& Restrictions) {
    String Where;
    AddWhere(Where, "I.RDB$RELATION_NAME", Restriction(Restrictions, "TABLE_NAME"));
    AddWhere(Where, "RC.RDB$CONSTRAINT_NAME", Restriction(Restrictions, "CONSTRAINT_NAME"));
    AddWhere(Where, "S.RDB$FIELD_NAME", Restriction(Restrictions, "COLUMN_NAME"));
    return QueryAndCopy(ConstraintColumnsSQL, Where, &TGDSMetaData::CopyConstraintColumnsData);
}

TMemData* TGDSMetaData::CopyConstraintColumnsData() {
    CreateConstraintColumnsFields();
    // No value needs converting here: the query has already made the position count from 1.
    return CopyRows([this] { CopyRecord({1, 2, 3, 4}, {3, 4, 5, 6}); });
}

// ---- Roles and generators: the open query is the result ----

TMemData* TGDSMetaData::GetRoles(const TStrings& Restrictions) {
    String Where;
    AddWhere(Where, "RDB$ROLE_NAME", Restriction(Restrictions, "ROLE_NAME"));
    OpenQuery(RolesSQL, Where);
    // This is the object's own record set, not a copy, so it is left open: closing it as
    // QueryAndCopy does would take the rows from the caller.
    return &RecordSet();
}

TMemData* TGDSMetaData::GetGenerators(const TStrings& Restrictions) {
    String Where;
    // The local scope drops the system generators. AddWhere then extends this text, so a name
    // restriction narrows the result further.
    if (UpperCase(Restriction(Restrictions, "SCOPE")) == "LOCAL") Where = "RDB$SYSTEM_FLAG = 0";
    AddWhere(Where, "RDB$GENERATOR_NAME", Restriction(Restrictions, "GENERATOR_NAME"));
    OpenQuery(GeneratorsSQL, Where);
    return &RecordSet();
}

} // namespace zemfa
