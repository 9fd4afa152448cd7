// The library's dataset components: the query over the library's record set, with the
// library's field types and field classes.
#pragma once

#include "clientapi/GDSCommand.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexTimeStampTZ.h"
#include "components/JexCharsets.h"
#include "components/JexDataSetOptions.h"
#include "components/JexEncryption.h"
#include "components/JexSQL.h"
#include "dbaccess/KyDataSet.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace zemfa {

class TJexUpdateSQL;

enum TCheckMode : uint8_t { cmNone, cmException, cmRefresh };

inline constexpr const char* SCannotCompressNotCached =
    "Blobs compressed on the client need CacheBlobs";
// Argument: the field name.
inline constexpr const char* SNeedArrayType = "Field '%s' is not an array field";
// Argument: the element field's name.
inline constexpr const char* SArrayElementNull = "Array element '%s' cannot be null";
// Arguments: the element field's name, its field type.
inline constexpr const char* SArrayElementType =
    "Array element '%s' is of field type %d, which elements do not take";
// Argument: the field name.
inline constexpr const char* SNeedTZType = "Field '%s' is not a time-zone field";

// Hands the pieces of a blob parameter's data over as the statement runs (see
// TGetBlobData); Param is the dataset's parameter of that name, nullptr for none.
using TOnGetBlobData =
    std::function<void(TJexParam* Param, void*& Data, uint16_t& Size, TJexBlobMode& WriteMode)>;

class TCustomJexDataSet : public TCustomKyDataSet {
public:
    explicit TCustomJexDataSet(TComponent* Owner);

    TJexConnection* Connection() const { return static_cast<TJexConnection*>(GetConnection()); }
    void SetConnection(TJexConnection* Value) { TCustomKyDataSet::SetConnection(Value); }
    // Connection; without one, the default connection while UseDefConnection is on.
    TCustomKyConnection* UsedConnection() const override;
    // UsedConnection as the library's connection; nullptr for none.
    TJexConnection* UsedJexConnection() const {
        return dynamic_cast<TJexConnection*>(UsedConnection());
    }
    TJexTransaction* Transaction() const { return static_cast<TJexTransaction*>(GetTransaction()); }
    void SetTransaction(TJexTransaction* Value) { TCustomKyDataSet::SetTransaction(Value); }
    TJexTransaction* UpdateTransaction() const {
        return static_cast<TJexTransaction*>(GetUpdateTransaction());
    }
    void SetUpdateTransaction(TJexTransaction* Value) {
        TCustomKyDataSet::SetUpdateTransaction(Value);
    }
    TJexDataSetMapRules& DataTypeMap() const {
        return static_cast<TJexDataSetMapRules&>(TCustomKyDataSet::DataTypeMap());
    }
    TJexParams& Params() const { return static_cast<TJexParams&>(TCustomKyDataSet::Params()); }
    TJexParam* ParamByName(const String& Name) const { return Params().ParamByName(Name); }
    TJexParam* FindParam(const String& Name) const { return Params().FindParam(Name); }

    TJexEncryption& Encryption() const {
        return static_cast<TJexEncryption&>(TCustomKyDataSet::Encryption());
    }
    TJexUpdateSQL* UpdateObject() const;
    void SetUpdateObject(TJexUpdateSQL* Value);

    TJexDataSetOptions& Options() const {
        return static_cast<TJexDataSetOptions&>(TCustomKyDataSet::Options());
    }

    TGDSRecordSet* GetIRecordSet() const {
        return static_cast<TGDSRecordSet*>(TCustomKyDataSet::GetIRecordSet());
    }
    TFieldClass GetFieldClass(TFieldType FieldType) const override;
    // An element field of an array object field reads and writes its element of the
    // array value (in an edit, the edited record's own array).
    bool GetFieldData(const TField* Field, void* Buffer, bool NativeFormat) const override;
    void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) override;

    // ---- Keys and order ----
    // The primary-key columns of the table, in key order, each after one blank
    // (" ID CODE"), and appended to List when one is given; empty (List untouched) for a
    // table without a primary key. A plain name is looked up as the server folds it, a
    // quoted one as written.
    String QueryKeyFields(const String& TableName, TStrings* List = nullptr);
    // With KeyFields set: the local index (IndexFieldNames), else the ORDER BY of the
    // statement, as an index definition; nullptr when neither names fields.
    std::unique_ptr<TIndexDef> PSGetDefaultOrder() override;

    // ---- Values of the current record ----
    // The value objects stay the record's; the caller gets no reference of its own. A
    // column of another kind raises EDatabaseError, and so does a name of no column.
    using TMemDataSet::GetBlob;
    // Nullptr without a current record. Long text shown as a memo holds no blob.
    TJexBlob* GetBlob(const String& FieldName) const;
    // Raises without a current record.
    TCustomJexArray* GetArray(const String& FieldName) const;
    TCustomJexArray* GetArray(const TFieldDesc& FieldDesc) const;
    // Nullptr without a current record.
    TJexTimeStampTZ* GetTimeStampTZ(const String& FieldName) const;
    // With the connection's ConvertEOL, a memo read through the stream has CR LF line
    // ends; the conversion works on a copy, so the record's value stays as stored.
    std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;

    // Asked for blob parameter data only while assigned (and with StreamedBlobs for
    // pieces); otherwise the parameters' own values are written.
    const TOnGetBlobData& OnGetBlobData() const { return FOnGetBlobData; }
    void SetOnGetBlobData(TOnGetBlobData Value);

    // The generator that supplies key values (the first key field), when its value is
    // fetched, and its increment.
    const String& KeyGenerator() const { return FKeyGenerator; }
    void SetKeyGenerator(const String& Value);
    TGeneratorMode GeneratorMode() const { return FGeneratorMode; }
    void SetGeneratorMode(TGeneratorMode Value);
    int32_t GeneratorStep() const { return FGeneratorStep; }
    void SetGeneratorStep(int32_t Value);

    // Statement information; 0 or empty without a statement.
    int64_t RowsFetched() const;
    // True while the processing after a successful execution runs (AfterExecute).
    bool AfterExecProcessing() const { return FAfterExecProcessing; }
    uint16_t SQLType() const { return Command().SQLType(); }
    uint16_t SQLTypeEx() const { return Command().SQLTypeEx(); }
    isc_stmt_handle Handle() const { return Command().Handle(); }
    String Plan() const { return Command().Plan(); }
    String ExplainPlan() const { return Command().ExplainPlan(); }
    // The record set's cursor name; empty without one.
    String Cursor() const;
    // Kept for forms that set it; the check of a statement that met no row is
    // Options().StrictUpdate.
    TCheckMode CheckMode() const { return FCheckMode; }
    void SetCheckMode(TCheckMode Value) { FCheckMode = Value; }

protected:
    TSQLParserClass GetParserClass() const override;
    std::unique_ptr<TKyDataSetOptions> CreateOptions() override;
    TComponentPtr<TCustomKySQL> CreateCommand() override;
    TKyDataSetServiceClass GetDataSetServiceClass() const override;
    // Hands the generator settings to the new service.
    void SetDataSetService(std::unique_ptr<TKyDataSetService> Value) override;
    std::unique_ptr<TKyEncryption> CreateEncryption() override;
    std::unique_ptr<TKyDataSetMapRules> CreateDataTypeMap() override;
    TKyMapRulesTarget* GetMapRulesTarget(TZrRecordSet& RecordSet) override;
    // Stores the record set, then pushes the library's options into it and its command.
    void SetIRecordSet(std::unique_ptr<TZrRecordSet> Value) override;
    // Both refuse blob compression before anything runs (a prepared statement too). A
    // batch takes its counters from the statement.
    void InternalOpen() override;
    void InternalExecute(int32_t Iters, int32_t Offset, bool Started) override;
    // While the processing runs, only an EXECUTE PROCEDURE statement (or DML with
    // RETURNING, which the server reports as one) has output parameters to read, and
    // without StrictUpdate no row counts are asked for; both settings come back
    // afterwards, also when the processing raises.
    void DoAfterExecute(bool Result) override;
    // Arrays go as their value object.
    void AssignFieldValue(TParam& Param, const TField& Field, bool Old) const override;
    // The statement's own counts (pidRowsInserted and its siblings).
    int32_t CommandRows(TStatementType Kind) const override;
    // Numbers, dates, times and Booleans compare by value; texts by their character
    // set's own order (their default collation, UCS_BASIC) or as UNICODE_CI does; other
    // collations, bytes, blobs and the time-zone kinds only on the server. A column the
    // server converts to the connection's character set is described without its
    // collation: the table's metadata tells it, else only the server.
    TTextEquality LinkTextEquality(const TFieldDesc& Desc) const override;
    // The column's type on the server; a FLOAT column rounds what it is given, and a
    // column mapped to another type in memory compares only on the server.
    TLinkType LinkColumnType(const TFieldDesc& Desc) const override;

    // With ComplexArrayFields an array column becomes an object field (ftADT) with one
    // child field per element, nested for further dimensions.
    using TCustomKyDataSet::GetFieldType;
    TFieldType GetFieldType(uint16_t DataType) const override;
    // A DB_KEY column is field type ftDbKey (a TJexDbKeyField) of the column's length.
    TFieldType GetFieldType(const TFieldDesc& FieldDesc, int32_t& Size,
                            int32_t& Precision) const override;
    // A TJexDbKeyField is a bytes field to the class library: it fits a DB_KEY column.
    void CheckFieldCompatibility(const TField& Field, const TFieldDef& Def) const override;
    void InitFieldDefs() override;
    // Names the definition of element Index of ObjectType after its parent's name:
    // A[1], and A[1, 2] below A[1].
    void GetObjectFieldDefName(TFieldDef& FieldDef, int32_t Index,
                               const TObjectType& ObjectType) const;
    // The field's own name: element fields are named after their array already.
    String GetFieldFullName(const TField& Field) const override { return Field.FieldName(); }

    // Compression is not built in, and whether the statement has blob columns is known
    // only once it is prepared: any mode but cbNone is refused before it is (client-side
    // compression without cached blobs with the framework's own message).
    void CheckCompressBlobMode() const;
    void CheckBeforeStatement() const override { CheckCompressBlobMode(); }

private:
    TJexSQL& Command() const { return static_cast<TJexSQL&>(GetCommand()); }
    // Runs SQL, a query of the system tables, in the connection's internal transaction,
    // with its string parameters set by name; Row is called for each row.
    void QuerySystemTables(const String& SQL, const std::vector<std::pair<String, String>>& Params,
                           const std::function<void(TGDSRecordSet& Query)>& Row) const;
    // The character set (low byte) and collation (next byte) of a table's column as
    // the metadata holds them; -1 for a view's column or none. Kept per statement.
    int32_t ColumnCollation(const TJexFieldDesc& Desc) const;
    // Once per text of an editable dataset: a plain query over a table without keys
    // selects the row address from this open on.
    void SelectRowAddressIfKeyless();
    // Sets the record set's command's blob-data callback while OnGetBlobData is
    // assigned, and clears it otherwise.
    void InstallGetBlobData();
    void AddElementDefs(TFieldDef& Def, const TObjectType& Type);
    // The array column behind an element field and the element's indices; nullptr for
    // any other field.
    const TFieldDesc* ArrayElement(const TField& Field, std::vector<int32_t>& Indices) const;
    // A child field of an object field: an array element, or a row of one.
    bool GetElementData(const TField& Element, void* Buffer, bool NativeFormat) const;
    // The value object of a top-level field of an object column (array, time-zone value)
    // in the active record, or with Old in the record as it was before the edit; nullptr
    // for other fields and for none.
    TSharedObject* FieldValueObject(const TField& Field, bool Old) const;
    TFieldTypeMapClass GetFieldTypeMapClass() const override { return TJexFieldTypeMap::Class(); }
    TGDSCommand* ICommand() const {
        return GetIRecordSet() != nullptr ? GetIRecordSet()->GetGDSCommand() : nullptr;
    }

    bool FAfterExecProcessing = false;
    // The text last asked about a table without keys (see SelectRowAddressIfKeyless).
    String FKeylessCheckedSQL;

    std::unique_ptr<TKyMapRulesTarget> FMapRulesTarget;

    String FKeyGenerator;
    TGeneratorMode FGeneratorMode = gmPost;
    int32_t FGeneratorStep = 1;
    TOnGetBlobData FOnGetBlobData;
    TCheckMode FCheckMode = cmException;
    // ColumnCollation's answers, by table and column.
    mutable std::map<String, int32_t> FColumnCollations;
};

// The stream over a blob field of the library's datasets.
class TJexBlobStream : public TBlobStream {
public:
    using TBlobStream::TBlobStream;
    // From here on a reading stream reads the value with CR LF line ends, from a copy:
    // the record's own value (which other records may share) is left as it is.
    void ConvertLineEnds();
};

// The query component that applications place.
class TJexQuery : public TCustomJexDataSet {
public:
    using TCustomJexDataSet::TCustomJexDataSet;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexQuery() override = default;
};

} // namespace zemfa
