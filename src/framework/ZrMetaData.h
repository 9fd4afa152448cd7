// Metadata requests of the framework: a kind ("Tables", "Columns", ...) and a list of
// restrictions ("TABLE_NAME=EMPLOYEE") answered with a table of rows. The client-API
// layer builds the queries; this base runs the dispatch, keeps the internal record set
// and the result table, and offers the helpers that keep restriction values out of the
// SQL grammar.
#pragma once

#include "framework/MemData.h"
#include "framework/ZrAccess.h"
#include "framework/ZrRecordSet.h"
#include "rtl/Classes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zemfa {

// Argument: the kind asked for.
inline constexpr const char* SUnknownMetaDataKind = "Unknown metadata kind %s";
inline constexpr const char* SMetaDataKindNotSupported = "Metadata kind %s is not supported";
// Arguments: field name, its length.
inline constexpr const char* SMetaDataValueTooLong =
    "Value of metadata field %s is longer than %d bytes";

// The result table: named fields of the internal types 1 (text of at most Length bytes),
// 9 (32-bit integer) and 32 (memo), rows appended one by one and read back through the
// record store's navigation.
class TZrMetaDataTable : public TMemData {
public:
    ~TZrMetaDataTable() override;
    // Closes and lays out a record of these fields, in this order.
    void SetFields(const std::vector<std::unique_ptr<TFieldDesc>>& Fields);
    // The row being built: every field null until set.
    void NewRow();
    // FieldNo counts from 1. Null leaves the field null; text longer than the field
    // raises rather than being cut.
    void SetValue(int32_t FieldNo, const Variant& Value);
    // Appends the row being built to the table.
    void AppendRow();

protected:
    void InternalClose() override;

private:
    void FreeRow();
    void* FRow = nullptr;
};

class TZrMetaData : public TObject {
public:
    TZrMetaData();
    ~TZrMetaData() override;
    TZrMetaData(const TZrMetaData&) = delete;
    TZrMetaData& operator=(const TZrMetaData&) = delete;

    // Where the queries run; the transaction must be active when a request runs.
    void SetConnection(TZrConnection* Value);
    void SetTransaction(TZrTransaction* Value);

    // The rows of a kind (letter case does not matter), restricted by the "NAME=value"
    // lines. The result belongs to this object and is valid until the next request.
    TMemData* GetMetaData(const String& MetaDataKind, const TStrings& Restrictions);

    // Helpers of the queries.
    // Appends "Column = 'Value'" (apostrophes in Value doubled) to Where, after " AND "
    // when Where holds a condition; nothing when Value is empty.
    static void AddWhere(String& Where, const String& Column, const String& Value);
    // For each of Names, whether it is one of the comma-separated entries of Text
    // (blanks around an entry and letter case do not matter).
    static std::vector<bool> ParseTypes(const String& Text, const std::vector<String>& Names);

protected:
    // The record set that runs the queries; made on first use.
    virtual std::unique_ptr<TZrRecordSet> CreateRecordSet() = 0;
    TZrRecordSet& RecordSet();
    TZrMetaDataTable& MemData() { return *FMemData; }

    virtual TMemData* InternalGetMetaData(const String& MetaDataKind, const TStrings& Restrictions);
    virtual void InternalGetMetaDataKindsList(TStringList& List);
    virtual void InternalGetRestrictionsList(TStringList& List, const String& MetaDataKind);
    TMemData* GetMetaDataKinds();
    // The restriction names of the kind in the line "METADATA_NAME".
    TMemData* GetRestrictions(const TStrings& Restrictions);

    virtual TMemData* GetTables(const TStrings& Restrictions) = 0;
    virtual TMemData* GetColumns(const TStrings& Restrictions) = 0;
    virtual TMemData* GetProcedures(const TStrings& Restrictions) = 0;
    virtual TMemData* GetProcedureParameters(const TStrings& Restrictions) = 0;
    virtual TMemData* GetIndexes(const TStrings& Restrictions) = 0;
    virtual TMemData* GetIndexColumns(const TStrings& Restrictions) = 0;
    virtual TMemData* GetConstraints(const TStrings& Restrictions) = 0;
    virtual TMemData* GetConstraintColumns(const TStrings& Restrictions) = 0;
    virtual TMemData* GetRoles(const TStrings& Restrictions) = 0;

    // The result fields: emptied, filled with AddField, then handed to the table.
    void ClearFields() { FMemDataFields.clear(); }
    void AddField(const String& Name, uint16_t DataType, int32_t Length);
    void CreateFields();
    // Opens the result table for a copy and makes a fresh row.
    void BeginCopy();
    // Copies the current record's columns Source[i] into the row's fields Target[i]
    // (both counted from 1).
    void CopyRecord(const std::vector<int32_t>& Source, const std::vector<int32_t>& Target);
    // The current record's column (from 1) of the internal record set.
    Variant SourceValue(int32_t Column);
    void SetTargetValue(int32_t FieldNo, const Variant& Value) {
        FMemData->SetValue(FieldNo, Value);
    }
    void AppendRow();
    TMemData* EndCopy();
    // Sets the SQL of the internal record set with Where (joined after "WHERE ") in
    // place of "%s", and opens it.
    void OpenQuery(const String& Template, const String& Where);

private:
    std::vector<std::unique_ptr<TFieldDesc>> FMemDataFields;
    std::unique_ptr<TZrMetaDataTable> FMemData;
    std::unique_ptr<TZrRecordSet> FRecordSet;
    TZrConnection* FConnection = nullptr;
    TZrTransaction* FTransaction = nullptr;
};

} // namespace zemfa
