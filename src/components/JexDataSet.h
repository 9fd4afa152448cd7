// The library's dataset components: the query over the library's record set, with the
// library's field types and field classes.
#pragma once

#include "clientapi/GDSRecordSet.h"
#include "components/JexDataSetOptions.h"
#include "components/JexEncryption.h"
#include "components/JexSQL.h"
#include "dbaccess/KyDataSet.h"

namespace zemfa {

class TJexUpdateSQL;

inline constexpr const char* SCannotCompressNotCached =
    "Blobs compressed on the client need CacheBlobs";

class TCustomJexDataSet : public TCustomKyDataSet {
public:
    explicit TCustomJexDataSet(TComponent* Owner);

    TJexConnection* Connection() const { return static_cast<TJexConnection*>(GetConnection()); }
    void SetConnection(TJexConnection* Value) { TCustomKyDataSet::SetConnection(Value); }
    TJexTransaction* Transaction() const { return static_cast<TJexTransaction*>(GetTransaction()); }
    void SetTransaction(TJexTransaction* Value) { TCustomKyDataSet::SetTransaction(Value); }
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

    // Statement information; 0 or empty without a statement.
    int64_t RowsFetched() const;
    uint16_t SQLType() const { return Command().SQLType(); }
    uint16_t SQLTypeEx() const { return Command().SQLTypeEx(); }
    isc_stmt_handle Handle() const { return Command().Handle(); }
    String Plan() const { return Command().Plan(); }
    String ExplainPlan() const { return Command().ExplainPlan(); }

protected:
    std::unique_ptr<TKyDataSetOptions> CreateOptions() override;
    TComponentPtr<TCustomKySQL> CreateCommand() override;
    std::unique_ptr<TKyEncryption> CreateEncryption() override;
    // The server's dialect and version shape the statements (RETURNING).
    std::unique_ptr<TKySQLGenerator> CreateSQLGenerator() override;
    // Stores the record set, then pushes the library's options into it and its command.
    void SetIRecordSet(std::unique_ptr<TZrRecordSet> Value) override;
    // Both refuse client-side blob compression without cached blobs before anything
    // runs.
    void InternalOpen() override;
    void InternalExecute() override;

private:
    TJexSQL& Command() const { return static_cast<TJexSQL&>(GetCommand()); }
    void CheckCompressBlobMode() const;
    TFieldTypeMapClass GetFieldTypeMapClass() const override { return TJexFieldTypeMap::Class(); }
};

// The query component that applications place.
class TJexQuery : public TCustomJexDataSet {
public:
    using TCustomJexDataSet::TCustomJexDataSet;
};

} // namespace zemfa
