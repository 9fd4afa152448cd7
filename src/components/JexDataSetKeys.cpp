// The library's datasets and a table's keys: the primary-key columns read from the
// server, and the default order handed to providers.
#include "components/JexDataSet.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/JexProps.h"
#include "dbaccess/KyOrderBy.h"
#include "foundation/JexParser.h"
#include "framework/KyConsts.h"
#include "framework/ZrProps.h"
#include "framework/ZrSQLInfo.h"
#include "rtl/ScopeGuard.h"

namespace zemfa {

namespace {

// The name is a parameter: no table name can change the statement. Values are read
// at the column's described length, so no name is cut whatever its bytes.
constexpr const char* SKeyFieldsSQL =
    "SELECT IDX.RDB$FIELD_NAME, IDX.RDB$FIELD_POSITION "
    "FROM RDB$RELATION_CONSTRAINTS REL, RDB$INDEX_SEGMENTS IDX "
    "WHERE REL.RDB$INDEX_NAME = IDX.RDB$INDEX_NAME AND REL.RDB$RELATION_NAME = :TABLE_NAME "
    "AND REL.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY ' ORDER BY IDX.RDB$FIELD_POSITION";

// The name as the system tables hold it: a quoted name as written; a plain one folded
// to upper case as the server does in dialects 1 and 3 (dialect 2 keeps the case).
String UnQuoteValue(const String& Value, int32_t SQLDialect) {
    const String Name = Trim(Value);
    const TSQLInfo Info;
    const bool Quoted = Info.IsQuoted(Name);
    if (SQLDialect == 1 || (SQLDialect == 3 && !Quoted)) return UpperCase(Info.UnQuote(Name));
    return Info.UnQuote(Name);
}

// Connects when the dataset's connection is not connected yet.
TGDSConnection& BeginConnection(TJexConnection* Connection) {
    if (Connection == nullptr) DatabaseError(SConnectionNotDefined);
    if (!Connection->Connected()) Connection->Connect();
    if (Connection->GetIConnection() == nullptr) DatabaseError(SConnectionNotConnected);
    return *Connection->GetIConnection();
}

} // namespace

void TCustomJexDataSet::QuerySystemTables(
    const String& SQL, const std::vector<std::pair<String, String>>& Params,
    const std::function<void(TGDSRecordSet& Query)>& Row) const {
    TJexConnection* Connection = UsedJexConnection();
    TGDSConnection& IConnection = BeginConnection(Connection);
    // The internal transaction keeps the application's transactions out of it; one
    // started here ends here, also on error.
    TZrTransaction& Transaction = *IConnection.GetInternalTransaction();
    const bool Started = !Transaction.GetInTransaction();
    if (Started) Transaction.StartTransaction();
    TScopeGuard EndTransaction([&] {
        if (Started && Transaction.GetInTransaction()) Transaction.Commit();
    });
    TGDSRecordSet Query;
    Query.SetConnection(&IConnection);
    Query.SetTransaction(&Transaction);
    Query.GetGDSCommand()->SetProp(pidQueryRowsAffected, Variant(false));
    Query.SetProp(pidRsFlag15, Variant(false));
    Query.SetSQL(SQL);
    for (const auto& [Name, Value] : Params) {
        TParamDesc* Param = Query.GetGDSCommand()->Params().FindParam(Name);
        Param->SetDataType(dtString);
        Param->SetValue(Variant(Value));
    }
    TScopeGuard CloseQuery([&] { Query.Close(); });
    Query.Open();
    Query.FetchAll();
    Query.SetToBegin();
    while (Query.GetNextRecord(nullptr))
        Row(Query);
}

String TCustomJexDataSet::QueryKeyFields(const String& TableName, TStrings* List) {
    TJexConnection* Connection = UsedJexConnection();
    BeginConnection(Connection);
    const String Name = UnQuoteValue(TableName, Connection->SQLDialect());
    String Result;
    QuerySystemTables(SKeyFieldsSQL, {{"TABLE_NAME", Name}}, [&](TGDSRecordSet& Query) {
        const Variant Value = Query.GetFieldValue(Query.Fields()[0], Query.GetCurrentRecord());
        if (Value.IsNull()) return;
        const String Field = Trim(Value.AsString());
        if (List != nullptr) List->Add(Field);
        Result += " " + Field;
    });
    return Result;
}

std::unique_ptr<TIndexDef> TCustomJexDataSet::PSGetDefaultOrder() {
    if (KeyFields().empty()) return TCustomKyDataSet::PSGetDefaultOrder();
    if (Trim(IndexFieldNames()).empty())
        return GetIndexForOrderBy(GetCommand().FinalSQL(), *this, TJexParser::Class());
    if (!Active()) Open();
    String Fields;
    String DescFields;
    const std::vector<TSortColumn> Columns = GetData()->GetSortColumns();
    for (size_t I = 0; I < Columns.size(); ++I) {
        const TSortColumn& Column = Columns[I];
        // A calculated field is named as the order names it.
        const String& Name = Column.FieldDesc != nullptr ? Column.FieldDesc->GetName()
                                                         : GetData()->GetIndexFields()[I].FieldName;
        Fields += (Fields.empty() ? "" : ";") + Name;
        if (Column.DescendingOrder) DescFields += (DescFields.empty() ? "" : ";") + Name;
    }
    if (Fields.empty()) return nullptr;
    auto Index = std::make_unique<TIndexDef>("", Fields);
    Index->SetDescFields(DescFields);
    return Index;
}

} // namespace zemfa
