// The framework's base command: SQL text (as given and as prepared), the parameter list
// with the positions of the parameter references, the statement kind, batch settings,
// the executing flag and the cursor-state machine that client-API commands drive.
#pragma once

#include "framework/ZrLinks.h"
#include "framework/ZrParamDesc.h"
#include "framework/ZrSQLInfo.h"
#include "rtl/Variants.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace zemfa {

class TZrConnection;
class TZrTransaction;

enum TCursorState : uint8_t {
    csInactive = 0,
    csOpen = 1,
    csParsed = 2,
    csPrepared = 3,
    csBound = 4,
    csExecuteFetchAll = 5,
    csExecuting = 6,
    csExecuted = 7,
    csFetching = 8,
    csFetchingAll = 9,
    csFetched = 10
};

// What a command is used for.
enum TCommandType : uint8_t { ctUnknown = 0, ctStatement = 1, ctCursor = 2 };

// One parameter reference in the user SQL: 1-based positions of its colon and of the
// last character of its name.
struct TParamPosition {
    String Name;
    int32_t StartPosition = 0;
    int32_t EndPosition = 0;
    TParamDesc* ParamRef = nullptr;
};

class TZrCommand : public TObject, public TZrLinkHolder {
public:
    TZrCommand();
    ~TZrCommand() override;
    TZrCommand(const TZrCommand&) = delete;
    TZrCommand& operator=(const TZrCommand&) = delete;

    TZrConnection* GetConnection() const { return FConnection; }
    virtual void SetConnection(TZrConnection* Value);
    virtual TZrTransaction* GetTransaction() const { return FTransaction; }
    virtual void SetTransaction(TZrTransaction* Value);

    // The connection or the transaction goes away: the owner is told (a record set
    // closes), the command ends its statement on it and forgets it.
    void LinkGone(TZrLink& Link) noexcept override;
    using TLinkGoneEvent = std::function<void(bool ConnectionGone)>;
    void SetOnLinkGone(TLinkGoneEvent Value) { FOnLinkGone = std::move(Value); }

    // The processed SQL (what is prepared) and the SQL as the user gave it.
    const String& GetSQL() const { return FSQL; }
    void SetProcessedSQL(const String& Value) { FSQL = Value; }
    const String& GetUserSQL() const { return FUserSQL; }
    void SetUserSQL(const String& Value) { FUserSQL = Value; }
    // Stores the user SQL and the processed SQL that ParseSQL makes of it.
    virtual void SetSQL(const String& Value);
    // The text to prepare; the base changes nothing and finds no parameters.
    virtual String ParseSQL(const String& SQL, TParamDescs* Params, const String& RenamePrefix);
    // The call of stored procedure Name (a query of its rows when IsQuery); with
    // NeedDescribe the input parameters as the server declares them. The base has no
    // procedures and raises.
    virtual String CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery);

    virtual void Prepare();
    virtual void Unprepare();
    virtual bool GetPrepared() const { return GetCursorState() > csParsed; }
    virtual void Execute() = 0;
    virtual void Close() {}
    virtual TCursorState GetCursorState() const = 0;
    virtual void SetCursorState(TCursorState Value) = 0;

    // Option and state properties; false for an id the command does not know. The base
    // answers pidCmdCounter88: the rows the last batch execution ran.
    virtual bool SetProp(int32_t Prop, const Variant& Value);
    virtual bool GetProp(int32_t Prop, Variant& Value);

    // ---- Parameters ----
    TParamDescs& Params() { return FParams; }
    const TParamDescs& Params() const { return FParams; }
    virtual TParamDescFactory GetParamDescClass() const;
    // A new descriptor of GetParamDescClass added to the list.
    TParamDesc* AddParam();
    void AddParamPosition(const String& Name, int32_t StartPosition, int32_t EndPosition,
                          TParamDesc* Param);
    const std::vector<TParamPosition>& ParamsInfo() const { return FParamsInfo; }
    void ClearParamPositions() { FParamsInfo.clear(); }
    // Empties the parameter list and the positions.
    void ClearParams();

    // The dialect's SQL information; shared, never null.
    virtual const TSQLInfo& GetSQLInfo() const;

    // ---- Statement kind and options ----
    uint8_t GetStatementKind() const { return FStatementKind; }
    void SetStatementKind(uint8_t Value) { FStatementKind = Value; }
    TCommandType GetCommandType() const { return FCommandType; }
    void SetCommandType(TCommandType Value) { FCommandType = Value; }
    bool GetScanParams() const { return FScanParams; }
    void SetScanParams(bool Value) { FScanParams = Value; }
    bool GetDisableParamScan() const { return FDisableParamScan; }
    void SetDisableParamScan(bool Value) { FDisableParamScan = Value; }
    bool GetEnableBCD() const { return FEnableBCD; }
    void SetEnableBCD(bool Value) { FEnableBCD = Value; }
    bool GetEnableFMTBCD() const { return FEnableFMTBCD; }
    void SetEnableFMTBCD(bool Value) { FEnableFMTBCD = Value; }
    // Drop trailing blanks of fixed-length text read back.
    bool GetTrimFixedChar() const { return FTrimFixedChar; }
    void SetTrimFixedChar(bool Value) { FTrimFixedChar = Value; }
    // 0 none, 1 client side, 2 server side, 3 both.
    int32_t GetCompressBlob() const { return FCompressBlob; }
    void SetCompressBlob(int32_t Value) { FCompressBlob = Value; }

    // ---- Batch settings ----
    // A batch command binds the parameter occurrences of the command that made it, once
    // per row.
    bool IsBatchCommand() const { return FBatchOwner != nullptr; }
    const std::vector<TParamPosition>* BatchParamsInfo() const {
        return FBatchOwner != nullptr ? &FBatchOwner->FParamsInfo : nullptr;
    }
    int32_t GetBatchIters() const { return FBatchIters; }
    void SetBatchIters(int32_t Value) { FBatchIters = Value; }
    int32_t GetBatchOffset() const { return FBatchOffset; }
    void SetBatchOffset(int32_t Value) { FBatchOffset = Value; }
    // Runs the statement for parameter rows Offset .. Offset + Iters - 1; the base
    // knows no way to.
    virtual void ExecuteBatch(int32_t Iters, int32_t Offset);
    // INSERT, UPDATE, DELETE and statements with RETURNING.
    virtual bool IsValidBatchSQL() const;
    // Makes the batch command (a hidden command of the connection's command class) on
    // first use.
    virtual void CreateBatchCommand();
    TZrCommand* GetBatchCommand() const { return FBatchCommand.get(); }
    // Rows the batch command's text was generated for; 0 when it must be made again.
    int32_t GetLastBatchSize() const { return FLastBatchSize; }
    void SetLastBatchSize(int32_t Value) { FLastBatchSize = Value; }
    // Rows the last batch execution ran.
    int32_t GetProcessedBatchIters() const { return FProcessedBatchIters; }
    void SetProcessedBatchIters(int32_t Value) { FProcessedBatchIters = Value; }

    // ---- Execution ----
    // Set while a statement runs; read by other threads (cancelling).
    bool GetExecuting() const { return FExecuting.load(std::memory_order_acquire); }
    void SetExecuting(bool Value) { FExecuting.store(Value, std::memory_order_release); }
    // Called after every execution with its success.
    using TAfterExecuteEvent = std::function<void(bool Result)>;
    const TAfterExecuteEvent& GetAfterExecute() const { return FAfterExecute; }
    void SetAfterExecute(TAfterExecuteEvent Value) { FAfterExecute = std::move(Value); }
    // The component on whose behalf the command works (handed to errors).
    TObject* GetComponent() const { return FComponent; }
    void SetComponent(TObject* Value) { FComponent = Value; }

protected:
    // Called while the connection (transaction) that goes is still whole; the base then
    // clears FConnection (FTransaction).
    virtual void ConnectionGone() noexcept {}
    virtual void TransactionGone() noexcept {}

    TZrConnection* FConnection = nullptr;
    TZrTransaction* FTransaction = nullptr;
    String FSQL;
    String FUserSQL;
    TParamDescs FParams;
    std::vector<TParamPosition> FParamsInfo;
    uint8_t FStatementKind = 0;
    TCommandType FCommandType = ctUnknown;
    bool FScanParams = true;
    bool FDisableParamScan = false;
    bool FEnableBCD = false;
    bool FEnableFMTBCD = false;
    bool FTrimFixedChar = false;
    int32_t FCompressBlob = 0;
    int32_t FBatchIters = 1;
    int32_t FBatchOffset = 0;
    std::atomic<bool> FExecuting{false};
    TAfterExecuteEvent FAfterExecute;
    TObject* FComponent = nullptr;
    int32_t FLastBatchSize = 0;
    int32_t FProcessedBatchIters = 0;

private:
    // The command whose parameters a batch command binds; null on other commands.
    TZrCommand* FBatchOwner = nullptr;
    std::unique_ptr<TZrCommand> FBatchCommand;
    TLinkGoneEvent FOnLinkGone;
    TZrLink FConnectionLink{*this};
    TZrLink FTransactionLink{*this};
};

} // namespace zemfa
