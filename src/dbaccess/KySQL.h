// The framework's SQL command component: SQL text with :name parameters, preparation
// and execution through the client-API command (once, or as a batch of parameter rows),
// output parameters read back, and auto-commit.
#pragma once

#include "dbaccess/KyMacros.h"
#include "dbaccess/KyTransaction.h"
#include "foundation/ZrParser.h"
#include "rtl/Classes.h"

namespace zemfa {

struct TKyMonitorReport;

// A statement the framework runs for a component (a record count, default values) is
// reported as that component's, under the operation's name.
struct TKyMonitorOperation {
    String Name;
    TObject* Obj = nullptr;
};

class TCustomKySQL : public TComponent {
public:
    explicit TCustomKySQL(TComponent* Owner);
    ~TCustomKySQL() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // ---- SQL and parameters ----
    // Changing the lines unprepares and, with ParamCheck, parses the parameters again.
    TStringList& SQL() { return FSQL; }
    String Text() const { return FSQL.Text(); }
    void SetText(const String& Value) { FSQL.SetText(Value); }
    TKyParams& Params() const { return *FParams; }
    TKyParam* ParamByName(const String& Name) const { return FParams->ParamByName(Name); }
    TKyParam* FindParam(const String& Name) const { return FParams->FindParam(Name); }
    // The "&Name" macros of the text; a change of a value or of Active unprepares.
    TMacros& Macros() { return FMacros; }
    TMacro* MacroByName(const String& Name) const { return FMacros.MacroByName(Name); }
    TMacro* FindMacro(const String& Name) const { return FMacros.FindMacro(Name); }
    // The text with the macros expanded and the added condition in its WHERE clause:
    // what the command prepares.
    String FinalSQL() const;
    // FinalSQL without the condition that meets no row.
    String QuerySQL() const;
    // The prepared text meets no row (its WHERE gets "1 = 0", read with ParserClass):
    // a dataset with SmartFetch describes its columns and fetches the rows otherwise.
    bool MeetNoRow() const { return FMeetNoRow; }
    void SetMeetNoRow(bool Value, TSQLParserClass ParserClass);
    // FinalSQL without the added condition.
    String ExpandedSQL() const;
    // While the expanded text is From, To is prepared in its place (a dataset selects
    // the row address of a table without keys); an empty From ends it.
    void SetPreparedInstead(const String& From, const String& To);
    // A condition the final text's WHERE clause gets as well (a dataset's FilterSQL),
    // read in ParserClass's dialect; a change unprepares and finds the parameters again.
    const String& AddedCondition() const { return FAddedCondition; }
    void SetAddedCondition(const String& Condition, TSQLParserClass ParserClass);

    // A condition added to the WHERE of the text as it is prepared (a detail's link to
    // its master), read with a parser of ParserClass; its parameters join the others.
    // Empty: none. Pasted into SQL: never end-user input.
    const String& AddedWhere() const { return FAddedWhere; }
    void SetAddedWhere(const String& Value, TSQLParserClass ParserClass);
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool Value);
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool Value) { FAutoCommit = Value; }
    bool Debug() const { return FDebug; }
    void SetDebug(bool Value) { FDebug = Value; }
    // The statements are shown in the debug window: this Debug or the connection's is on.
    bool DebugOn() const;
    void SetMonitorOperation(TKyMonitorOperation Value) { FOperation = std::move(Value); }

    // ---- Connection and transaction ----
    TCustomKyConnection* GetConnection() const { return FConnection; }
    void SetConnection(TCustomKyConnection* Value);
    virtual TKyTransaction* GetTransaction() const { return FTransaction; }
    void SetTransaction(TKyTransaction* Value);
    virtual TCustomKyConnection* UsedConnection() const { return FConnection; }
    TKyTransaction* UsedTransaction() const { return GetTransaction(); }

    // ---- Life cycle ----
    void Prepare();
    void UnPrepare();
    bool Prepared() const;
    // Runs the statement once; with Iters > 1 (or Offset > 0) once per parameter row
    // Offset .. Offset + Iters - 1, the parameters holding one value per row.
    void Execute(int32_t Iters = 1, int32_t Offset = 0);
    // Whether ExecuteWrittenValues may run now: the command is prepared, stays so up to
    // its execution, and nothing (an event, the debug window, a monitor) reads Params.
    bool CanExecuteWrittenValues() const;
    // Runs the statement once with the values the caller wrote into the client-API
    // command's parameters (every input) while CanExecuteWrittenValues held: Params are
    // neither read nor written.
    void ExecuteWrittenValues();
    bool Executing() const { return FICommand != nullptr && FICommand->GetExecuting(); }
    // Rows the last execution touched.
    int32_t RowsAffected() const { return FRowsAffected; }
    TNotifyEvent BeforeExecute;
    std::function<void(TObject* Sender, bool Result)> AfterExecute;

    // The client-API command; null until first needed.
    TZrCommand* GetICommand() const { return FICommand; }
    // Raises unless the command has been executed.
    void CheckICommand() const;
    // The connection goes away or detaches: the statement is dropped.
    void ConnectionDisconnecting() noexcept;
    // A prepare or execute of this statement as the monitor reports it, naming Obj
    // (a dataset reports its statement as its own; null: this command).
    TKyMonitorReport StatementReport(uint8_t Kind, TObject* Obj = nullptr) const;

protected:
    virtual std::unique_ptr<TKyParams> CreateParamsObject();
    virtual const TKyFieldTypeMap& GetFieldTypeMapClass() const {
        return *TKyFieldTypeMap::Class();
    }
    // The base makes a command of the used connection's class when there is one.
    virtual void CreateICommand();
    virtual void SetICommand(TZrCommand* Value);
    // Takes ownership of a command the subclass made.
    void SetOwnedICommand(std::unique_ptr<TZrCommand> Command);
    virtual void CheckConnection();
    virtual void InternalExecute(int32_t Iters, int32_t Offset);
    // Sets SQL to the call of stored procedure Name and the parameters to the ones the
    // command describes (types, sizes, precision and scale; values are dropped). With
    // NeedDescribe the server is asked, so the connection is connected; a transaction
    // started for that is ended again.
    void InternalCreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery);
    // A selecting statement's cursor is open after execution (or read to the end): an
    // auto-commit waits until its rows are read, and executing again starts afresh.
    virtual bool CursorOpen() const { return false; }
    // Ends the auto-commit that waited for a cursor, when its transaction is still the
    // one the statement ran in.
    void CommitPending();
    virtual bool IsInOutParamSupported() const { return true; }
    virtual bool NeedConvertEOLForBlob() const { return false; }
    // Text given to a memo parameter gets CR LF line ends: the command converts them and
    // the connection's ConvertEOL is on.
    bool NeedsEOLConversion(const TKyParam& P) const;
    // Component parameter -> client-API descriptor before execution, and back after it.
    virtual void AssignParam(TParamDesc& ParamDesc, TKyParam& Param);
    // Direction, data type and size of the parameter, without its value.
    void AssignParamKind(TParamDesc& ParamDesc, const TKyParam& Param);
    virtual void AssignParamDesc(TKyParam& Param, TParamDesc& ParamDesc);
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // The dataset drives the command of its record set with these members.
    friend class TCustomKyDataSet;

    void SQLChanged();
    // The names the command finds in the text become the parameters; values of names
    // that stay are kept; outputs the command adds (RETURNING) are appended.
    // KeepOutputs: outputs the application added stay too (the text changed only by a
    // macro).
    void ScanParams(bool KeepOthers, bool KeepOutputs = false);
    // The parameters again from the command's descriptors.
    void ParamsFromDescs();
    // After a prepare: parameters of no type take the types the server described
    // (DescribeParams); the others keep theirs.
    void TypesFromDescs();
    void BindCommand();
    void WriteParams(int32_t Iters, int32_t Offset);
    void ReadParams();
    // Starts the used transaction when it is inactive; true when this call started it.
    bool EnsureTransaction();
    void FinishAutoCommit(bool Started, bool Success);
    // Execute; StartedBefore: the caller started the used transaction for this statement
    // (a dataset's prepare needs one), which AutoCommit then ends as the statement's own.
    void ExecuteStatement(int32_t Iters, int32_t Offset, bool StartedBefore);
    // The command prepared (executed), reported to the monitor.
    void PrepareCommand();
    void ExecuteCommand(int32_t Iters, int32_t Offset);

    TStringList FSQL;
    TMacros FMacros;
    String FAddedCondition;
    TSQLParserClass FConditionParser = TSQLParser::Class();
    std::unique_ptr<TKyParams> FParams;
    bool FParamCheck = true;
    bool FAutoCommit = false;
    bool FDebug = false;
    TKyMonitorOperation FOperation;
    // The text is being set from a generated call: its parameters are known already.
    bool FSettingCall = false;
    bool FCommitPending = false;
    // A dataset reads them itself after its execution.
    bool FReadParamsOnExecute = true;
    // The caller wrote the command's values: this execution leaves Params alone.
    bool FValuesWritten = false;
    int64_t FPendingTransactionID = 0;
    int32_t FRowsAffected = 0;
    String FInsteadOf;
    String FInstead;
    String FAddedWhere;
    TSQLParserClass FAddedWhereParser = TSQLParser::Class();
    bool FMeetNoRow = false;
    TSQLParserClass FNoRowParser = TSQLParser::Class();
    // The last text the condition was added to, and the result: a detail reopened for
    // each master record parses its text once.
    mutable String FAddedFrom;
    mutable String FAddedTo;
    TCustomKyConnection* FConnection = nullptr;
    TKyTransaction* FTransaction = nullptr;
    // The connection the statement is registered with.
    TCustomKyConnection* FClientOf = nullptr;
    std::unique_ptr<TZrCommand> FICommandHolder;
    TZrCommand* FICommand = nullptr;
};

} // namespace zemfa
