// The client-API command: one SQL statement run through the client library's DSQL entry
// points (analyse, prepare, bind, execute, fetch a singleton row, count rows, cancel,
// free).
#pragma once

#include "client/GDS.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexParamDesc.h"
#include "clientapi/JexSQLDA.h"
#include "framework/ZrCommand.h"

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace zemfa {

// Statement types the server reports (isc_info_sql_stmt_...).
inline constexpr uint16_t stSelect = 1;
inline constexpr uint16_t stInsert = 2;
inline constexpr uint16_t stUpdate = 3;
inline constexpr uint16_t stDelete = 4;
inline constexpr uint16_t stDDL = 5;
inline constexpr uint16_t stGetSegment = 6;
inline constexpr uint16_t stPutSegment = 7;
inline constexpr uint16_t stExecProcedure = 8;
inline constexpr uint16_t stStartTrans = 9;
inline constexpr uint16_t stCommit = 10;
inline constexpr uint16_t stRollback = 11;
inline constexpr uint16_t stSelectForUpdate = 12;
inline constexpr uint16_t stSetGenerator = 13;
inline constexpr uint16_t stSavepoint = 14;
// What GetSQLTypeEx reports for EXECUTE BLOCK.
inline constexpr uint16_t stExecuteBlock = 100;

// Statement kinds decided from the leading keywords (the base command's kind byte).
inline constexpr uint8_t skOther = 1;
inline constexpr uint8_t skSelect = 2;
inline constexpr uint8_t skInsert = 4;
inline constexpr uint8_t skUpdate = 5;
inline constexpr uint8_t skDelete = 6;
inline constexpr uint8_t skReturning = 7;
inline constexpr uint8_t skExecuteBlock = 9;
inline constexpr uint8_t skExecuteProcedure = 12;
inline constexpr uint8_t skUpdateOrInsert = 17;
inline constexpr uint8_t skMerge = 18;

// SQL information of the dialect: unquoted identifiers are upper case.
class TJexSQLInfo : public TSQLInfo {
public:
    TIdentCase IdentCase() const override { return icUpper; }
    bool DetectReturningSQLType() const override { return true; }
};

// The shared instance of the dialect.
const TJexSQLInfo& JexSQLInfo();

// The command class of a TGDSConnection.
std::unique_ptr<TZrCommand> NewGDSCommand();

// How the application hands a blob parameter's data over: as pieces of a stream, as
// the parameter's own blob value, or as null.
enum TJexBlobMode : uint8_t { bmStream = 0, bmValue = 1, bmNull = 2 };

// Asks for the next piece of a blob parameter: Data and Size (at most 65535 bytes) of
// the piece, Size 0 for the end; WriteMode on the first call.
using TGetBlobData =
    std::function<void(TParamDesc& Param, void*& Data, uint16_t& Size, TJexBlobMode& WriteMode)>;

class TGDSCommand : public TZrCommand {
public:
    TGDSCommand();
    ~TGDSCommand() override;

    // ---- Connection and transaction ----
    // Only TGDSConnection / TGDSTransaction (or null) are accepted; a change while a
    // statement exists drops the statement first.
    void SetConnection(TZrConnection* Value) override;
    void SetTransaction(TZrTransaction* Value) override;
    TGDSTransaction* GetTransaction() const override { return FGDSTransaction; }
    TGDSConnection* GetGDSConnection() const { return FGDSConnection; }
    TGDS* GetGDS() const;

    isc_stmt_handle GetStmtHandle() const { return *FStmtHandle; }
    isc_stmt_handle* StmtHandleCell() const { return FStmtHandle.get(); }
    ISC_STATUS* StatusVector() const { return FStatusVector->data(); }
    uint16_t GetSQLType() const { return FSQLType; }
    void SetSQLType(uint16_t Value) { FSQLType = Value; }
    uint16_t GetSQLTypeEx() const;
    TCursorState GetCursorState() const override { return FState; }
    void SetCursorState(TCursorState Value) override { FState = Value; }
    bool GetActive() const { return FState != csInactive; }
    bool GetPrepared() const override { return FState > csParsed; }
    // Whether the transaction the last execution ran in still runs: a commit or rollback
    // closed that execution's cursor on the server without a call.
    bool CursorTransactionRuns() const;
    bool GetIsFBConnection() const;
    bool GetIsFB4Connection() const;
    // The cursor name, "A" and 32 hexadecimal digits.
    const char* GetCursor() const { return FCursor.data(); }

    // ---- SQL ----
    void SetSQL(const String& Value) override;
    String ParseSQL(const String& SQL, TParamDescs* Params, const String& RenamePrefix) override;
    const TSQLInfo& GetSQLInfo() const override { return JexSQLInfo(); }
    TParamDescFactory GetParamDescClass() const override;
    // The call text of stored procedure Name from the bound input parameters; sets the
    // user and the processed SQL. The name is normalised and quoted where needed, so it
    // can only ever name a procedure.
    String CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) override;
    bool ForceCreateSPParams() const { return !FUseDescribeParams; }
    bool IsAllowedArrayType(uint16_t DataType) const;
    // The server's plan of the prepared statement; empty when there is none.
    String GetPlan(bool Detailed);

    // ---- Life cycle ----
    void Prepare() override;
    void Unprepare() override;
    void Execute() override;
    // Fetches the next row of a singleton or procedure result into the output
    // parameters; false at the end.
    bool ExecuteNext();
    void Close() override;
    // Drops the statement; a lost connection is not an error here. A statement that the
    // server did not free is kept and freed before the next one is made; the error is
    // raised all the same.
    void Finish();
    void InternalExecute();
    // Decides whether the last execution's row counts are read. They are read from the
    // server when first asked for (or before the statement goes), not after every
    // execution: most callers never look, and each read is a call into the server.
    void GetRowsAffected();
    // Reads the row counts that GetRowsAffected left pending; raises the error of a
    // read that failed after an execution that went on regardless.
    void ReadPendingRows();
    // Cancels the running statement; may be called from another thread.
    void BreakExec();

    // ---- Parameters ----
    void CheckSQLDA(int32_t InCount, int32_t OutCount);
    void FillSQLDA(bool DescribeInput);
    // Raises naming the first input parameter without a value when the statement
    // takes more inputs than have values.
    void CheckUnboundParams(int32_t BoundCount);
    int32_t DescribeParams(bool DescribeInput, int32_t InCount);
    void DescribeParam(const String& Name, TJexParamDesc& Param, TSQLVARAccessor& SQLVAR);
    void BindParams();
    // Writes one value into its bind item and adjusts the entry; the data pointer.
    void* ConvertParamValue(TJexParamDesc& Param, const Variant& Value, void* Item,
                            TSQLVARAccessor& SQLVAR);
    // Copies the values of the output descriptor into the output-like parameters.
    void ReadOutParams();
    TSQLDA* GetInXSQLDA() const { return FInXSQLDA.get(); }
    TSQLDA* GetOutXSQLDA() const { return FOutXSQLDA.get(); }

    // ---- Batch execution ----
    // The batch command gets this command's transaction and after-execute event.
    void CreateBatchCommand() override;
    // Besides the base's kinds, EXECUTE PROCEDURE, UPDATE OR INSERT and MERGE.
    bool IsValidBatchSQL() const override;
    // Row by row under a savepoint, or in groups of rows sent as one EXECUTE BLOCK, each
    // within the server's limits. A failure raises the server's error with its last line
    // "At batch row: N", N being the index of the failing row's values in the parameters
    // (plus the batch row base).
    void ExecuteBatch(int32_t Iters, int32_t Offset) override;
    // The EXECUTE BLOCK text that runs the statement once for each of Iters rows.
    String GetBatchSQL(int32_t Iters);
    // Complete SQL texts run by one call of the client's batch entry point (InterBase).
    void ExecuteBatch(const std::vector<String>& Statements);
    // The savepoint a batch of this command sets; no two commands share it.
    String GetBatchSavepointName() const;
    // The number a batch error gives the row of index 0 in the parameters, the rows
    // after it counting on from it: 0 unless the caller numbers its rows otherwise (the
    // loader names the row its caller gave).
    int32_t GetBatchRowBase() const { return FBatchRowBase; }
    void SetBatchRowBase(int32_t Value) { FBatchRowBase = Value; }

    // ---- Checks ----
    void CheckDatabase() const;
    void CheckTransaction() const;
    void CheckActive() const;
    void Check(ISC_STATUS Status);
    void CheckStatusIntf();
    // Raises the error of Vector, without the password literals of the statement (or of
    // Statements, sent instead).
    void RaiseStatus(ISC_STATUS* Vector, const std::vector<String>* Statements = nullptr);
    [[noreturn]] virtual void RaiseError(const String& Message) const;

    // ---- Object interface (Firebird 4 clients) ----
    IMessageMetadata* GetMessageMetadataIntf();
    IStatus* GetStatusIntf() const;
    void ReleaseIntf();

    // ---- Properties and options ----
    bool SetProp(int32_t Prop, const Variant& Value) override;
    bool GetProp(int32_t Prop, Variant& Value) override;
    bool GetQueryRowsAffected() const { return FQueryRowsAffected; }
    void SetQueryRowsAffected(bool Value) { FQueryRowsAffected = Value; }
    bool GetUseDescribeParams() const { return FUseDescribeParams; }
    void SetUseDescribeParams(bool Value) { FUseDescribeParams = Value; }
    bool GetCacheBlobs() const { return FCacheBlobs; }
    void SetCacheBlobs(bool Value) { FCacheBlobs = Value; }
    bool GetStreamedBlobs() const { return FStreamedBlobs; }
    void SetStreamedBlobs(bool Value) { FStreamedBlobs = Value; }
    // The blob-data callback: with streamed blobs, input blob parameters take their data
    // from it piece by piece (a null item too). Empty for none.
    const TGetBlobData& GetGetBlobData() const { return FGetBlobData; }
    void SetGetBlobData(TGetBlobData Value) { FGetBlobData = std::move(Value); }
    // Input blobs come from the callback.
    bool StreamsBlobData() const { return FGetBlobData && FStreamedBlobs; }
    bool GetCacheArrays() const { return FCacheArrays; }
    void SetCacheArrays(bool Value) { FCacheArrays = Value; }
    bool GetCanReadParams() const { return FCanReadParams; }
    int32_t GetRowsInserted() {
        ReadPendingRows();
        return FRowsInserted;
    }
    int32_t GetRowsUpdated() {
        ReadPendingRows();
        return FRowsUpdated;
    }
    int32_t GetRowsDeleted() {
        ReadPendingRows();
        return FRowsDeleted;
    }
    int32_t GetRowsAffectedCount() {
        ReadPendingRows();
        return FRowsAffected;
    }
    int32_t GetIntegerPrecision() const { return FIntegerPrecision; }
    int32_t GetFloatPrecision() const { return FFloatPrecision; }
    // Request and reply buffers of statement information, for the record set.
    char* InfoTypeBuf() { return FInfoTypeBuf.data(); }
    char* RowsAffectedBuf() { return FRowsAffectedBuf.data(); }
    char* RelAliasesBuf() { return FRelAliasesBuf.data(); }

    // ---- Helpers ----
    // Drops trailing blanks from the first Length bytes of Buffer.
    static void TrimBuffer(const void* Buffer, int32_t& Length);
    // A GUID text (braces and hyphens optional) as its 16 bytes in text order, the order
    // of the server's CHAR_TO_UUID; raises EConvertError for anything else.
    static void GuidToBytes(const String& Text, uint8_t* Dest);
    // 16 bytes in text order as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    static String BytesToGuid(const uint8_t* Bytes);

protected:
    void ConnectionGone() noexcept override;
    void TransactionGone() noexcept override;

private:
    struct TBindPlan;
    // Binding of a batch command: every parameter occurrence once per row.
    void BindBatchParams();
    void WriteBatchBlobParams();
    void CheckBatchParams(int32_t Iters, int32_t Offset);
    void DescribeForBatch();
    int32_t BatchGroupSize(int32_t Iters, const String& Signature);
    bool BatchOverNetwork();
    String BatchArgumentType(const TJexParamDesc& Param, TSQLVARAccessor& SQLVAR);
    // GetBatchSQL's text; with CountRows the block returns the rows its statements
    // affected as its one output row. RowStarts, when given, receives where each row's
    // statement begins in it.
    String BatchSQL(int32_t Iters, bool CountRows, std::vector<size_t>* RowStarts = nullptr);
    // Prepares the batch command for groups of N rows.
    void PrepareBatchGroup(int32_t N, const String& Signature, bool CountRows);
    // Prepares it for groups of N rows, or of fewer where the server refuses the block
    // (too many contexts, a message or a block too large); the rows of the group
    // prepared, 1 when no group of two is taken.
    int32_t FitBatchGroup(int32_t Iters, int32_t N, const String& Signature, bool CountRows);
    // The error of a group that failed at row First + some r (r < Rows): the server's,
    // naming the row instead of the place in the block; where the message names no
    // place, the group's rows run one by one under a savepoint to find it.
    EJexError BatchGroupError(const EJexError& Error, int32_t First, int32_t Rows,
                              bool UnderSavepoint);
    // Where a batch command's block puts the rows it reports: the output descriptor of
    // its execution, which then brings them in its own reply.
    struct TGroupRows {
        XSQLDA Out{};
        int64_t Rows = 0;
        short Null = 0;
    };
    void ReportGroupRows(bool Value);
    // What the batch command's text depends on besides the row count.
    String BatchSignature() const;
    void RunBatchSavepointStatement(std::unique_ptr<TGDSCommand>& Slot, const char* Verb);
    void SetBatchSavepoint();
    // Best effort: the batch's failure is what the caller hears of.
    void RollbackBatchSavepoint() noexcept;
    void ExecuteBatchRows(int32_t Iters, int32_t Offset);
    // Runs rows First to First + Rows - 1 one by one, adding their counts to Affected; a
    // failure raises the server's error naming the row.
    void RunBatchRows(int32_t First, int32_t Rows, int64_t& Affected);
    void ExecuteBatchGroups(int32_t Iters, int32_t Offset, int32_t GroupSize,
                            const String& Signature);
    void FinishBatch(bool Success, int32_t Rows, int32_t Processed);
    void MakeCursorName();
    // Finds the bytes each input text item of Param sends (FTextViews; converted once
    // into FTexts where needed) and returns the item size their longest value needs; for
    // byte values only the size.
    int32_t PrepareTexts(TJexParamDesc& Param, int32_t Items);
    // The described shape of an input entry of the prepared statement.
    struct TInputShape {
        int16_t SQLType = 0;
        uint16_t SQLLen = 0;
        int16_t SQLSubType = 0;
        int16_t SQLScale = 0;
    };
    // The values a kept binding writes straight into their items (a variant of the
    // parameter's own kind); other values, and Other, take the general writers.
    enum class TBoundKind : uint8_t { Other, Text, Int32, Int64, Double, Currency, TimeStamp };
    // What BindParams bound for one parameter, for the executions that only change values;
    // one cache line, as every execution reads them all.
    struct alignas(64) TBoundValue {
        TJexParamDesc* Param = nullptr;
        // The parameter's description stamp when bound.
        uint64_t Stamp = 0;
        TSQLVARAccessor* SQLVAR = nullptr;
        // In the binding's block.
        char* Item = nullptr;
        int16_t* Indicator = nullptr;
        // Text: its described shape. Other kinds: the integer entry of an undescribed
        // floating-point or boolean value.
        const TInputShape* Shape = nullptr;
        int32_t Size = 0;
        int32_t ItemSize = 0;
        // Text: the longest value that goes in the described shape as it is (none below
        // 0); InShape tells that the entry holds that shape already.
        int32_t ShapedBytes = -1;
        bool InShape = false;
        TBoundKind Kind = TBoundKind::Other;

        const TInputShape* IntegerEntry() const {
            return Kind == TBoundKind::Text ? nullptr : Shape;
        }
    };
    struct TValueBinding {
        // The flags and the dialect share a word: the stamp below adds no size.
        bool Valid = false;
        bool Unicode = false;
        int32_t Dialect = 0;
        const void* XSQLDA = nullptr;
        // TParamDesc::NewestDescriptionStamp when the parameters were last compared.
        uint64_t NewestStamp = 0;
        std::vector<TBoundValue> Values;
        // The items and indicators of all values, side by side: the entries point here
        // while the binding is kept.
        std::vector<char> Block;
    };
    void WriteText(TJexParamDesc& Param, const String& Text, void* Item, TSQLVARAccessor& SQLVAR,
                   const TInputShape* Shape = nullptr);
    void WriteText(TJexParamDesc& Param, const char* Text, size_t Length, void* Item,
                   TSQLVARAccessor& SQLVAR, const TInputShape* Shape);
    // The described text shape of input entry Entry, read once per prepared statement;
    // null for an entry that is not text.
    const TInputShape* InputTextShape(int32_t Entry);
    // The described shape of input entry Entry (null when there is none).
    const TInputShape* InputShape(int32_t Entry);
    // The integer or scaled entry that an undescribed floating-point or boolean input is
    // bound as (a double exactly, by WriteExactInput), or null.
    const TInputShape* InputIntegerShape(const TJexParamDesc& Param, int32_t Entry);
    static void WriteExactInput(const TJexParamDesc& Param, const Variant& Value, void* Item,
                                const TInputShape& Shape);
    // One row's item of a batch parameter, the general way; text in Shape where it fits,
    // a boolean as a number for an IntegerEntry.
    void BindParamItem(TJexParamDesc& Param, TSQLVARAccessor& SQLVAR, int32_t BufIndex,
                       bool InputText, const TInputShape* Shape,
                       const TInputShape* IntegerEntry = nullptr);
    // An input whose entry a value leaves as it is: integers, floating point, Currency,
    // BCD, dates and times, none of them a GUID, time-zone or Firebird 4 number.
    static bool IsPlainInput(const TJexParamDesc& Param);
    // Binds the rows after the first of a plain input of a batch: row r's entry is
    // Entry + r * Step, shaped like the first row's.
    void BindPlainRows(TJexParamDesc& Param, int32_t Entry, int32_t Step, int32_t Rows);
    // Input text that is not a GUID, time-zone or Firebird 4 number.
    static bool IsPlainTextInput(const TJexParamDesc& Param);
    // The same for input text, after PrepareTexts; text in Shape where it fits.
    void BindTextRows(TJexParamDesc& Param, int32_t Entry, int32_t Step, int32_t Rows,
                      const TInputShape* Shape);
    // Writes only the values when nothing but the values changed since the last binding;
    // false when the binding must be built again.
    bool RebindValues();
    // The kind of values a kept parameter writes straight into its item: what
    // WritePlainValue does first for them.
    static TBoundKind OwnValueKind(const TJexParamDesc& Param, bool IntegerEntry);
    // Writes a value of ValueKind's own variant type into Item (text by WriteTextValue);
    // false for any other.
    template <class TTextWriter>
    static bool WriteKindValue(TBoundKind ValueKind, const Variant& Value, void* Item,
                               TTextWriter WriteTextValue);
    // A plain input's value into its item: its own kind as WriteKindValue writes it, any
    // other converted.
    void WritePlainValue(TJexParamDesc& Param, const Variant& Value, void* Item,
                         TSQLVARAccessor& SQLVAR);
    // Writes a value of the parameter's own kind into its item (text that goes as it is
    // when Utf8, in the described shape); false for any other value.
    static bool WriteOwnValue(TBoundValue& Bound, const Variant& Value, bool Utf8);
    // Whether the kept binding's parameters are the list's, described as when bound;
    // notes the newest stamp when they are.
    bool SameBoundParams();
    // Writes any other value of a kept binding; false when only a full binding can.
    bool RebindValue(TBoundValue& Bound, const Variant& Value);
    // Writes text that fits the described shape of a kept text entry, as WriteText would.
    static bool WriteShapedText(TBoundValue& Bound, const char* Text, size_t Length);
    void KeepValueBinding();
    void ForgetBinding();
    void SetBoundType(TJexParamDesc& Param, TSQLVARAccessor& SQLVAR, bool IsNull,
                      const Variant& Value, const TInputShape* IntegerEntry = nullptr);
    void ReadOutParam(TJexParamDesc& Param, int32_t ItemIndex, int32_t BufIndex,
                      TSQLVARAccessor& SQLVAR);
    void ReadRowsAffectedReply(int32_t ReplyLength);
    // Writes the cached input blobs to the server before the statement runs.
    void WriteBlobParams();
    bool CanCallServer() const;
    // isc_dsql_free_statement with DSQL_drop, tried twice unless the handle or the
    // connection is gone.
    ISC_STATUS FreeStatement(ISC_STATUS* Status, isc_stmt_handle* Handle);
    void FreeStaleStatements();
    // Counts and free after an execution of a statement prepared for it alone.
    void FinishExecuted();

    uint16_t FSQLType = 0;
    int32_t FIntegerPrecision;
    int32_t FFloatPrecision;
    bool FQueryRowsAffected = true;
    bool FCacheBlobs = true;
    bool FStreamedBlobs = false;
    TGetBlobData FGetBlobData;
    bool FCacheArrays = true;
    bool FUseDescribeParams = false;
    bool FCanReadParams = true;
    int32_t FRowsInserted = 0;
    int32_t FRowsUpdated = 0;
    int32_t FRowsDeleted = 0;
    int32_t FRowsAffected = 0;
    bool FRowsPending = false;
    // The counts of the last execution could not be read: raised when they are asked for.
    std::exception_ptr FRowsError;
    TCursorState FState = csInactive;
    // The transaction of the last execution and its generation then.
    const TGDSTransaction* FExecutedIn = nullptr;
    uint64_t FExecutedGeneration = 0;
    std::unique_ptr<isc_stmt_handle> FStmtHandle;
    // Statements whose free failed, still allocated on the attachment FStaleDatabase.
    std::vector<isc_stmt_handle> FStaleStatements;
    isc_db_handle FStaleDatabase = 0;
    std::array<char, 34> FCursor{};
    std::unique_ptr<std::array<ISC_STATUS, ISC_STATUS_LENGTH>> FStatusVector;
    // BreakExec runs on another thread: it must not write the status of the call it
    // cancels.
    std::unique_ptr<std::array<ISC_STATUS, ISC_STATUS_LENGTH>> FBreakStatusVector;
    std::unique_ptr<TSQLDA> FInXSQLDA;
    std::unique_ptr<TSQLDA> FOutXSQLDA;
    std::array<char, 5> FInfoTypeBuf{};
    std::vector<char> FRowsAffectedBuf;
    std::vector<char> FRelAliasesBuf;
    IStatement* FStatementIntf = nullptr;
    IMessageMetadata* FMessageMetadataIntf = nullptr;
    TGDSConnection* FGDSConnection = nullptr;
    TGDSTransaction* FGDSTransaction = nullptr;
    // The item ConvertParamValue works on (for the item's value object).
    int32_t FBindItemIndex = 0;
    // Text of the items being bound, kept to reuse its memory.
    std::vector<String> FTexts;
    // The bytes each item of the parameter being bound sends: in FTexts or in its value.
    std::vector<std::string_view> FTextViews;
    std::vector<TInputShape> FInputShapes;
    bool FInputShapesRead = false;
    TValueBinding FValueBinding;
    // Unique in the process: the savepoint name of a batch comes from it.
    uint64_t FSerial;
    String FBatchSignature;
    int32_t FBatchRowBase = 0;
    // Where each row's statement begins in the text of the prepared batch command.
    std::vector<size_t> FBatchRowStarts;
    // The most rows of a group the server took for the statement of FBatchFitSignature,
    // learned when it refused more.
    String FBatchFitSignature;
    int32_t FBatchFitRows = 0;
    // The statements that set the batch's savepoint and roll back to it.
    std::unique_ptr<TGDSCommand> FBatchSavepoint;
    std::unique_ptr<TGDSCommand> FBatchRollback;
    // The input and output blocks hold the prepared statement's own description, as a
    // batch reads it; binding clears it.
    bool FBatchDescribed = false;
    // Whether the attachment whose handle is FBatchSiteHandle goes over the network.
    isc_db_handle FBatchSiteHandle = 0;
    bool FBatchSiteRemote = false;
    // Set on a batch command whose block reports its rows.
    std::unique_ptr<TGroupRows> FGroupRows;
};

} // namespace zemfa
