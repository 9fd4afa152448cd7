// The SQL command component: statements without a result set, output parameters and
// rows fetched one by one, with the InterBase/Firebird options.
#pragma once

#include "clientapi/GDSCommand.h"
#include "components/JexFieldTypeMap.h"
#include "components/JexParams.h"
#include "components/JexTransaction.h"

namespace zemfa {

class TJexSQL : public TCustomKySQL {
public:
    explicit TJexSQL(TComponent* Owner);

    TJexConnection* Connection() const { return static_cast<TJexConnection*>(GetConnection()); }
    void SetConnection(TJexConnection* Value) { TCustomKySQL::SetConnection(Value); }
    TJexTransaction* Transaction() const { return static_cast<TJexTransaction*>(GetTransaction()); }
    void SetTransaction(TJexTransaction* Value) { TCustomKySQL::SetTransaction(Value); }
    TKyTransaction* GetTransaction() const override;
    TCustomKyConnection* UsedConnection() const override;
    TJexParams& Params() const { return static_cast<TJexParams&>(TCustomKySQL::Params()); }
    TJexParam* ParamByName(const String& Name) const { return Params().ParamByName(Name); }
    TJexParam* FindParam(const String& Name) const { return Params().FindParam(Name); }

    bool DescribeParams() const { return FDescribeParams; }
    void SetDescribeParams(bool Value);
    bool QueryRowsAffected() const { return FQueryRowsAffected; }
    void SetQueryRowsAffected(bool Value);

    void ExecQuery() { Execute(); }
    // The next row of an executed selecting statement into the output parameters; false
    // at the end of the data.
    bool ExecuteNext();
    // SQL := the call of stored procedure Name, with its input parameters as the server
    // declares them.
    void CreateProcCall(const String& Name) { InternalCreateProcCall(Name, true, false); }
    uint16_t SQLType() const;
    uint16_t SQLTypeEx() const;
    isc_stmt_handle Handle() const;
    String Plan() const;
    String ExplainPlan() const;
    TGDSCommand* GetICommand() const { return FICommand; }

protected:
    std::unique_ptr<TKyParams> CreateParamsObject() override;
    const TKyFieldTypeMap& GetFieldTypeMapClass() const override {
        return *TJexFieldTypeMap::Class();
    }
    void CreateICommand() override;
    void SetICommand(TZrCommand* Value) override;
    bool CursorOpen() const override;
    bool IsInOutParamSupported() const override { return false; }
    bool NeedConvertEOLForBlob() const override { return true; }
    void AssignParam(TParamDesc& ParamDesc, TKyParam& Param) override;
    void AssignParamDesc(TKyParam& Param, TParamDesc& ParamDesc) override;

private:
    void AssignObjectParam(TParamDesc& ParamDesc, TJexParam& Param, TSharedObject& Object);
    String ReadText(int32_t Id) const;

    bool FDescribeParams = false;
    bool FQueryRowsAffected = true;
    TGDSCommand* FICommand = nullptr;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexSQL() override = default;
};

} // namespace zemfa
