// The framework's dump processor: writes the rows of a table as INSERT statements that
// isql can run to recreate the data.
#pragma once

#include "rtl/Classes.h"
#include "rtl/DB.h"

#include <memory>

namespace zemfa {

class TCustomKyConnection;
class TCustomKyDataSet;

inline constexpr const char* SDumpNeedsDataSet =
    "The dump's connection makes no datasets; hand the dump an open dataset";
inline constexpr const char* SDumpNoConnection = "The dump processor has no connection";
// Argument: the field name.
inline constexpr const char* SDumpFieldNotSupported =
    "Field '%s' has a type that cannot be written into a dump";
// Argument: the field name.
inline constexpr const char* SDumpBadFloat = "Field '%s' holds a value that SQL cannot express";
inline constexpr const char* SDumpNoTableName = "The dump needs a table name";

class TKyDumpProcessor : public TObject {
public:
    explicit TKyDumpProcessor(TCustomKyConnection* Connection = nullptr)
        : FConnection(Connection) {}
    ~TKyDumpProcessor() override = default;
    TKyDumpProcessor(const TKyDumpProcessor&) = delete;
    TKyDumpProcessor& operator=(const TKyDumpProcessor&) = delete;

    TCustomKyConnection* Connection() const { return FConnection; }
    void SetConnection(TCustomKyConnection* Value) { FConnection = Value; }

    // The query through which the dump reads a table: a read-only, one-way dataset of
    // the connection's kind; the caller owns it.
    virtual TComponentPtr<TDataSet> CreateQuery();
    // The SQL text that stands for the field's current value.
    virtual String GetFieldValueForDump(TField& Field);

    // The lines before the first INSERT: the script's character set and dialect.
    static void WriteHeader(TStrings& Lines);
    // One INSERT line per row of DataSet (opened when closed, walked from the first
    // row), between the header and a COMMIT. Without a dataset the table is read
    // through CreateQuery. TableName and the field names are exact names.
    void DumpTable(TStrings& Lines, const String& TableName, TDataSet* DataSet = nullptr);
    // The same lines, each ended by a line feed.
    void DumpTable(TStream& Stream, const String& TableName, TDataSet* DataSet = nullptr);

protected:
    // Makes Query read every row of TableName.
    virtual void OpenTableQuery(TDataSet& Query, const String& TableName);
    // Between setting the table query's text and opening it.
    virtual void PrepareTableQuery(TCustomKyDataSet& Query);

private:
    void DumpRows(TStrings& Lines, const String& TableName, TDataSet& DataSet);

    TCustomKyConnection* FConnection;
};

} // namespace zemfa
