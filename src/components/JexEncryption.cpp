/*
 * Encrypts the existing values of chosen columns of a table in place. EncryptTable checks its
 * arguments, then opens a transaction of its own in which the columns are checked against the
 * system tables, all rows are read into memory, and the changed rows are written back by their
 * RDB$DB_KEY. Any error rolls the whole table back. Values that the encryptor can already decrypt
 * are left alone, so a second run with the same encryptor has nothing to update.
 */
#include "components/JexEncryption.h"

#include "components/JexConnection.h"
#include "components/JexSQL.h"
#include "components/JexTransaction.h"

namespace zemfa {

namespace {

// Type numbers as RDB$FIELD_TYPE holds them, and the character set id of OCTETS.
constexpr int32_t blr_varying = 37;
constexpr int32_t blr_blob = 261;
constexpr int32_t CharsetOctets = 1;

struct TColumn {
    String Quoted;   // as it goes into SQL text
    String Unquoted; // as the system tables hold it
    bool Blob = false;
    int32_t Length = 0; // bytes of a VARCHAR
};

// TKyEncryption is used here just to split the field list. Each name is kept in two forms, since
// SQL text needs it quoted while a comparison with RDB$FIELD_NAME needs it bare. Blob and Length
// keep their defaults until CheckColumn fills them.
std::vector<TColumn> ColumnsOf(const String& Fields) {
    TKyEncryption Names;
    Names.SetFields(Fields);
    std::vector<TColumn> Columns;
    for (const String& Name : Names.FieldList())
        Columns.push_back({JexSQLInfo().NormalizeName(Name, true),
                           JexSQLInfo().NormalizeName(Name, false, true)});
    return Columns;
}

TComponentPtr<TJexSQL> NewQuery(TJexConnection& Connection, TJexTransaction& Transaction,
                                const String& Text) {
    auto Query = MakeComponent<TJexSQL>();
    Query->SetConnection(&Connection);
    Query->SetTransaction(&Transaction);
    Query->SetText(Text);
    return Query;
}

// Encrypted values need a column that keeps every byte as it is: a fixed CHAR would pad
// them and a text character set would check or convert them. The column's kind decides
// how its values are read.
void CheckColumn(TJexConnection& Connection, TJexTransaction& Transaction, const String& Table,
                 TColumn& Column) {
    auto Query = NewQuery(Connection, Transaction,
                          "SELECT F.RDB$FIELD_TYPE AS FT, F.RDB$CHARACTER_SET_ID AS CS, "
                          "F.RDB$FIELD_SUB_TYPE AS ST, F.RDB$FIELD_LENGTH AS FL "
                          "FROM RDB$RELATION_FIELDS RF "
                          "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                          "WHERE RF.RDB$RELATION_NAME = :TNAME AND RF.RDB$FIELD_NAME = :FNAME");
    Query->ParamByName("TNAME")->SetAsString(Table);
    Query->ParamByName("FNAME")->SetAsString(Column.Unquoted);
    // The output parameters are made in the order of the select list.
    for (const char* Name : {"FT", "CS", "ST", "FL"})
        Query->Params().CreateParam(ftInteger, Name, ptOutput);
    Query->Execute();
    // No row means that the table has no such column, or that there is no such table.
    if (!Query->ExecuteNext())
        throw EEncryptionError(Format(SEncryptColumnMissing, {Column.Quoted}));
    auto Number = [&](const char* Name) {
        // A null in the system tables becomes -1, which matches none of the numbers tested below.
        const Variant V = Query->ParamByName(Name)->Value();
        return VarIsNull(V) ? -1 : V.AsInteger();
    };
    const int32_t Type = Number("FT");
    // Only sub type 0, binary, passes as a blob: a text blob (type 261, sub type 1) leaves Blob
    // false, is no VARCHAR either, and so ends in the error below.
    Column.Blob = Type == blr_blob && Number("ST") == 0;
    Column.Length = Number("FL");
    if (!Column.Blob && !(Type == blr_varying && Number("CS") == CharsetOctets))
        throw EEncryptionError(Format(SEncryptColumnType, {Column.Quoted}));
}

struct TRow {
    Variant Key;
    std::vector<Variant> Values;
};

// Blob parameters hold a blob object, so its bytes are taken out into a variant. Both kinds of
// column then reach the encryptor as plain values.
Variant StoredValue(TJexParam& Param) {
    if (Param.DataType() != ftBlob) return Param.Value();
    if (Param.GetIsNull()) return Null();
    return BytesToVariant(Param.AsIbBlob()->AsBytes());
}

// Stands in for the column name as select alias and as parameter name, so a quoted name with
// spaces or signs cannot upset either: columns 0 and 1 are C0 and C1.
String OutputName(size_t Index) {
    return "C" + std::to_string(Index);
}

std::vector<TRow> ReadRows(TJexConnection& Connection, TJexTransaction& Transaction,
                           const String& Table, const std::vector<TColumn>& Columns) {
    String Text = "SELECT RDB$DB_KEY AS ZK";
    for (size_t I = 0; I < Columns.size(); ++I)
        Text += ", " + Columns[I].Quoted + " AS " + OutputName(I);
    auto Query = NewQuery(Connection, Transaction, Text + " FROM " + Table);
    // The DB_KEY of a table row is 8 bytes. It is read as raw bytes so that it can go back
    // unchanged in the update's WHERE.
    Query->Params().CreateParam(ftBytes, "ZK", ptOutput)->SetSize(8);
    for (size_t I = 0; I < Columns.size(); ++I) {
        TParam* P = Query->Params().CreateParam(Columns[I].Blob ? ftBlob : ftVarBytes,
                                                OutputName(I), ptOutput);
        if (!Columns[I].Blob) P->SetSize(Columns[I].Length);
    }
    Query->Execute();
    // Every row is collected before the first update, so the cursor never meets rows that this run
    // has changed; the price is memory for all the selected values.
    std::vector<TRow> Rows;
    while (Query->ExecuteNext()) {
        TRow Row{Query->ParamByName("ZK")->Value(), {}};
        for (size_t I = 0; I < Columns.size(); ++I)
            Row.Values.push_back(StoredValue(*Query->ParamByName(OutputName(I))));
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

// Decryption serves as the test: an EEncryptionError means not encrypted by this encryptor, and
// the value will be encrypted. Other exceptions pass through and end the run.
bool IsEncryptedBy(TJexEncryptor& Encryptor, const Variant& Stored) {
    try {
        Encryptor.DecryptValue(Stored);
        return true;
    } catch (const EEncryptionError&) {
        return false;
    }
}

// The row's new values, or false when every value is null or encrypted already.
bool EncryptRow(TJexEncryptor& Encryptor, TRow& Row) {
    bool Changed = false;
    for (Variant& V : Row.Values) {
        // Decided value by value, so a row with one encrypted and one plain column gets only the
        // plain one encrypted.
        if (VarIsNull(V) || IsEncryptedBy(Encryptor, V)) continue;
        V = Encryptor.EncryptValue(V);
        Changed = true;
    }
    return Changed;
}

// The server would report a truncation too; this names the column and the size needed.
void CheckRoom(const TColumn& Column, const Variant& Value) {
    if (Column.Blob || VarIsNull(Value)) return;
    // The value is a byte array counted from 0: a high bound of 47 means 48 bytes, which do not
    // fit a VARCHAR(40).
    const int32_t Needed = VarArrayHighBound(Value, 1) + 1;
    if (Needed > Column.Length)
        throw EEncryptionError(Format(SEncryptColumnShort, {Column.Quoted, Needed}));
}

void WriteRows(TJexConnection& Connection, TJexTransaction& Transaction, const String& Table,
               const std::vector<TColumn>& Columns, std::vector<TRow>& Rows,
               TJexEncryptor& Encryptor) {
    String Text = "UPDATE " + Table + " SET ";
    for (size_t I = 0; I < Columns.size(); ++I)
        Text += (I > 0 ? ", " : "") + Columns[I].Quoted + " = :" + OutputName(I);
    auto Update = NewQuery(Connection, Transaction, Text + " WHERE RDB$DB_KEY = :ZK");
    for (TRow& Row : Rows) {
        if (!EncryptRow(Encryptor, Row)) continue;
        // All columns are set, including those EncryptRow left as they were, because the one
        // prepared text updates every column; an unchanged value is written back as it was read.
        for (size_t I = 0; I < Columns.size(); ++I) {
            CheckRoom(Columns[I], Row.Values[I]);
            TJexParam* P = Update->ParamByName(OutputName(I));
            P->SetDataType(Columns[I].Blob ? ftBlob : ftVarBytes);
            P->SetValue(Row.Values[I]);
        }
        Update->ParamByName("ZK")->SetDataType(ftBytes);
        Update->ParamByName("ZK")->SetValue(Row.Key);
        Update->Execute();
    }
}

} // namespace

void TJexConnection::EncryptTable(const String& TableName, TJexEncryptor* Encryptor,
                                  const String& Fields) {
    // The arguments are checked before connecting, so a bad call opens no connection.
    std::vector<TColumn> Columns = ColumnsOf(Fields);
    if (Trim(TableName).empty() || Columns.empty() || Encryptor == nullptr ||
        !Encryptor->HasPassword())
        throw EEncryptionError(SEncryptTableArgs);
    const String Table = JexSQLInfo().NormalizeName(TableName, true);
    const String TablePlain = JexSQLInfo().NormalizeName(TableName, false, true);
    if (!Connected()) Connect();
    // A separate transaction keeps the commit or rollback away from the caller's own work. Reading
    // and writing share it, as a DB_KEY is only sure to name the same row within one transaction.
    auto Transaction = MakeComponent<TJexTransaction>();
    Transaction->SetDefaultConnection(this);
    Transaction->StartTransaction();
    try {
        // All columns are checked before any row is read, so an unsuitable one stops the run
        // before a change is made.
        for (TColumn& Column : Columns)
            CheckColumn(*this, *Transaction, TablePlain, Column);
        std::vector<TRow> Rows = ReadRows(*this, *Transaction, Table, Columns);
        WriteRows(*this, *Transaction, Table, Columns, Rows, *Encryptor);
        Transaction->Commit();
    } catch (...) {
        try {
            Transaction->Rollback();
        } catch (const Exception&) {
            // The first error is the one to report.
        }
        throw;
    }
}

} // namespace zemfa
