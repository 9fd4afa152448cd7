// The library's dataset components: the query over the library's record set, with the
// library's field types and field classes.
#pragma once

#include "clientapi/GDSRecordSet.h"
#include "components/JexDataSetOptions.h"
#include "components/JexSQL.h"
#include "dbaccess/KyDataSet.h"

namespace zemfa {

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

    TJexDataSetOptions& Options() const {
        return static_cast<TJexDataSetOptions&>(TCustomKyDataSet::Options());
    }

    TGDSRecordSet* GetIRecordSet() const {
        return static_cast<TGDSRecordSet*>(TCustomKyDataSet::GetIRecordSet());
    }
    TFieldClass GetFieldClass(TFieldType FieldType) const override;

    // Statement information; 0 or empty without a statement.
    int64_t RowsFetched() const;
    // True while the processing after a successful execution runs (AfterExecute).
    bool AfterExecProcessing() const { return FAfterExecProcessing; }
    uint16_t SQLType() const { return Command().SQLType(); }
    uint16_t SQLTypeEx() const { return Command().SQLTypeEx(); }
    isc_stmt_handle Handle() const { return Command().Handle(); }
    String Plan() const { return Command().Plan(); }
    String ExplainPlan() const { return Command().ExplainPlan(); }

protected:
    std::unique_ptr<TKyDataSetOptions> CreateOptions() override;
    TComponentPtr<TCustomKySQL> CreateCommand() override;
    // The server's dialect and version shape the statements (RETURNING).
    std::unique_ptr<TKySQLGenerator> CreateSQLGenerator() override;
    // Stores the record set, then pushes the library's options into it and its command.
    void SetIRecordSet(std::unique_ptr<TZrRecordSet> Value) override;
    // Both refuse client-side blob compression without cached blobs before anything
    // runs. A batch takes its counters from the statement.
    void InternalOpen() override;
    void InternalExecute(int32_t Iters, int32_t Offset) override;
    // While the processing runs, only an EXECUTE PROCEDURE statement (or DML with
    // RETURNING, which the server reports as one) has output parameters to read, and
    // without StrictUpdate no row counts are asked for; both settings come back
    // afterwards, also when the processing raises.
    void DoAfterExecute(bool Result) override;

private:
    TJexSQL& Command() const { return static_cast<TJexSQL&>(GetCommand()); }
    void CheckCompressBlobMode() const;
    TFieldTypeMapClass GetFieldTypeMapClass() const override { return TJexFieldTypeMap::Class(); }
    TGDSCommand* ICommand() const {
        return GetIRecordSet() != nullptr ? GetIRecordSet()->GetGDSCommand() : nullptr;
    }

    bool FAfterExecProcessing = false;
};

// The query component that applications place.
class TJexQuery : public TCustomJexDataSet {
public:
    using TCustomJexDataSet::TCustomJexDataSet;
};

} // namespace zemfa
