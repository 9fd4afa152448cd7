// The framework's dataset component: a query whose rows come from a client-API record
// set of the connection's class, opened with the parameters of an internal SQL command.
#pragma once

#include "dbaccess/KyDataSetOptions.h"
#include "dbaccess/KyDataSetService.h"
#include "dbaccess/KyDelayedCalls.h"
#include "dbaccess/KyEncryptedField.h"
#include "dbaccess/KyFieldTypes.h"
#include "dbaccess/KyMapRules.h"
#include "dbaccess/KySQL.h"
#include "dbaccess/KySmartFetch.h"
#include "dbaccess/KyUpdateSQL.h"
#include "framework/LinkValueMatch.h"
#include "framework/MemDataSet.h"
#include "framework/ZrRecordSet.h"

#include <unordered_map>

namespace zemfa {

inline constexpr const char* SNoRecordSetClass = "The connection has no record-set class";
inline constexpr const char* SUniDirectionalPrior = "Cannot move back in a unidirectional dataset";
inline constexpr const char* SCircularMasterSource = "A dataset cannot be its own master";
// Arguments: the counts of master and detail fields.
inline constexpr const char* SMasterDetailFieldCount =
    "MasterFields names %d fields and DetailFields %d: they must name as many";
// Argument: the field name.
inline constexpr const char* SMasterFieldNotFound =
    "MasterFields names '%s', which the master dataset does not have";
// Argument: the field name.
inline constexpr const char* SDetailFieldNotFound =
    "DetailFields names '%s', which the dataset does not have";

// What reads a record again from the server on its own: before an edit starts, after an
// inserted or an updated record is posted.
using TRefreshOptions = uint8_t;
inline constexpr TRefreshOptions roBeforeEdit = 0x01;
inline constexpr TRefreshOptions roAfterInsert = 0x02;
inline constexpr TRefreshOptions roAfterUpdate = 0x04;

// When a record's row is locked on the server: never, when the edit starts, or when the
// change is posted (right before its statement).
enum TLockMode : uint8_t { lmNone, lmLockImmediate, lmLockDelayed };

// Statement kinds as a set (for the update-execute events).
class TStatementTypes {
public:
    TStatementTypes() = default;
    TStatementTypes(TStatementType Kind) : FBits(uint16_t(1u << uint8_t(Kind))) {}
    bool Contains(TStatementType Kind) const { return (FBits & (1u << uint8_t(Kind))) != 0; }
    bool operator==(const TStatementTypes&) const = default;

private:
    uint16_t FBits = 0;
};

// Before a block of rows is fetched; Cancel set ends the fetching (the rows in memory
// are all the dataset shows).
using TKyFetchEvent = std::function<void(TDataSet* DataSet, bool& Cancel)>;
// Around a statement that stores or locks a record: its kind and its parameters (after
// the execution with the values the server gave back).
using TUpdateExecuteEvent =
    std::function<void(TDataSet* Sender, TStatementTypes StatementTypes, TParams& Params)>;

// Close keeps the statement prepared with the AutoPrepare option or after an explicit
// Prepare, else drops it; UnPrepare (or a change of SQL, connection or transaction)
// drops it. A posted or deleted record is stored on the server first, in
// the used transaction (with CachedUpdates when the changes are applied); when that
// fails the records in memory stay as they were.
class TCustomKyDataSet : public TMemDataSet {
public:
    explicit TCustomKyDataSet(TComponent* Owner);
    ~TCustomKyDataSet() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // ---- Connection and transaction ----
    TCustomKyConnection* GetConnection() const { return FConnection; }
    void SetConnection(TCustomKyConnection* Value);
    TKyTransaction* GetTransaction() const { return FTransaction; }
    void SetTransaction(TKyTransaction* Value);
    // The dataset's connection; a subclass may fall back to a default one.
    virtual TCustomKyConnection* UsedConnection() const { return FConnection; }
    // The dataset's transaction, else the used connection's default one.
    TKyTransaction* UsedTransaction() const;

    // ---- SQL and parameters ----
    TStringList& SQL() { return FCommand->SQL(); }
    String Text() const { return FCommand->Text(); }
    void SetText(const String& Value) { FCommand->SetText(Value); }
    TKyParams& Params() const { return FCommand->Params(); }
    TKyParam* ParamByName(const String& Name) const { return FCommand->ParamByName(Name); }
    TKyParam* FindParam(const String& Name) const { return FCommand->FindParam(Name); }
    // The parameter of that name as the dataset last opened (or read again) with it; the
    // current one before an open. SmartFetch's blocks and FullRefresh read the rows of
    // that open.
    const TKyParam* OpenedParam(const String& Name) const;
    // The statement's macros, parameter parsing and monitor detail, as on the command.
    TMacros& Macros() { return FCommand->Macros(); }
    bool ParamCheck() const { return FCommand->ParamCheck(); }
    void SetParamCheck(bool Value) { FCommand->SetParamCheck(Value); }
    bool Debug() const { return FCommand->Debug(); }
    void SetDebug(bool Value) { FCommand->SetDebug(Value); }
    void SetMonitorOperation(TKyMonitorOperation Value) {
        FCommand->SetMonitorOperation(std::move(Value));
    }

    // ---- Life cycle ----
    // Keeps the statement prepared across closes until UnPrepare.
    void Prepare();
    void UnPrepare();
    bool Prepared() const;
    // Runs a statement that returns no rows (with Iters > 1 or Offset > 0 as a batch over
    // parameter rows Offset .. Offset + Iters - 1); a selecting one opens the dataset.
    void Execute(int32_t Iters = 1, int32_t Offset = 0);
    // Rows the last execution touched, and the parameter rows its batch ran (0 after a
    // single execution).
    int32_t RowsAffected() const { return FRowsAffected; }
    int32_t ProcessedBatchIters() const { return FProcessedBatchIters; }
    TNotifyEvent BeforeExecute;
    std::function<void(TObject* Sender, bool Result)> AfterExecute;

    // ---- Fetching ----
    int32_t FetchRows() const { return FFetchRows; }
    // At least 1; applies from the next open.
    void SetFetchRows(int32_t Value);
    bool FetchAll() const { return FFetchAll; }
    void SetFetchAll(bool Value);
    bool UniDirectional() const { return FUniDirectional; }
    void SetUniDirectional(bool Value);

    // ---- Editing ----
    // Statements that store a record, run with parameters named after the fields (the
    // old values as OLD_<field>, RETURNING outputs as RET_<field>); empty ones are
    // generated.
    const String& SQLInsert() const { return FUpdateSQL[0]; }
    void SetSQLInsert(const String& Value) { FUpdateSQL[0] = Value; }
    const String& SQLUpdate() const { return FUpdateSQL[1]; }
    void SetSQLUpdate(const String& Value) { FUpdateSQL[1] = Value; }
    const String& SQLDelete() const { return FUpdateSQL[2]; }
    void SetSQLDelete(const String& Value) { FUpdateSQL[2] = Value; }
    // The application's text for an insert, update or delete; empty for others.
    const String& UpdateSQL(TStatementType Kind) const;
    // The table generated statements change; empty: the table of the first column.
    const String& UpdatingTable() const { return FUpdatingTable; }
    void SetUpdatingTable(const String& Value);
    // Fields that find a row (";"-separated); empty: the table's primary key.
    const String& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const String& Value);
    // The count of the query's rows (RecordCount while rows are still on the server
    // and the QueryRecCount option is on); empty: generated from the query.
    const String& SQLRecCount() const { return FSQLRecCount; }
    void SetSQLRecCount(const String& Value) { FSQLRecCount = Value; }
    // An update object's statements (or commands) run where the dataset has no text of
    // its own; an update object serves one dataset at a time.
    TCustomKyUpdateSQL* GetUpdateObject() const { return FUpdateObject; }
    void SetUpdateObject(TCustomKyUpdateSQL* Value);
    // The updater's choice of statement for a kind: the update object's command, or
    // nullptr for the dataset's own text or a generated statement.
    virtual TCustomKySQL* UpdateObjectStatement(TStatementType Kind);
    // Whether a transaction that a post started is committed after it.
    bool AutoCommit() const { return FAutoCommit; }
    // While ApplyUpdates sends kept changes: they are committed together at its end.
    bool ApplyingUpdates() const { return FApplyTransaction != nullptr; }
    void SetAutoCommit(bool Value) { FAutoCommit = Value; }
    // Posts and deletes change the records in memory only; nothing goes to the server.
    bool LocalUpdate() const { return FLocalUpdate; }
    void SetLocalUpdate(bool Value) { FLocalUpdate = Value; }

    // Fields stored encrypted: their columns hold the encryptor's stored form, their
    // fields (TKyEncryptedField) the plain values. Applies from the next open.
    TKyEncryption& Encryption() const { return *FEncryption; }
    void SetEncryption(const TKyEncryption& Value) { FEncryption->Assign(Value); }
    // What a statement's parameter gets from a field: an encrypted field's stored form
    // (so that an old value finds its row), a blob's bytes as one value, else the value.
    virtual void AssignFieldValue(TParam& Param, const TField& Field, bool Old) const;
    // A value the server gave back for a field (RETURNING): stored as it is when the
    // field is encrypted.
    virtual void AssignReturnedValue(TField& Field, const Variant& Value) const;
    // A field's value (Old: before the edit) as a BCD where its record keeps the exact
    // value beside a double, else its Value or OldValue.
    static Variant FieldValue(const TField& Field, bool Old = false);

    // A condition the server's query gets in its WHERE clause beside the text's own
    // (both in parentheses), SQL with parameters like the text's; an open dataset
    // opens again with it.
    const String& FilterSQL() const { return FFilterSQL; }
    void SetFilterSQL(const String& Value);

    TKyDataSetOptions& Options() const { return *FOptions; }
    void SetOptions(const TKyDataSetOptions& Value) { FOptions->Assign(Value); }

    // ---- Locking, the update transaction, fetch and update events ----
    TLockMode LockMode() const { return FLockMode; }
    void SetLockMode(TLockMode Value) { FLockMode = Value; }
    // The statement that locks the current record's row (parameters as in SQLUpdate);
    // empty: the update object's, else SELECT ... WITH LOCK by the key fields.
    const String& SQLLock() const { return FSQLLock; }
    void SetSQLLock(const String& Value) { FSQLLock = Value; }
    // Posts, deletes and locks run in it when given (the dataset reads in its own); one
    // they start is committed after the change as AutoCommit says, and rolled back when
    // the change fails or a locked edit is cancelled.
    TKyTransaction* GetUpdateTransaction() const { return FUpdateTransaction; }
    void SetUpdateTransaction(TKyTransaction* Value);
    TKyTransaction* UsedUpdateTransaction() const;
    const TKyFetchEvent& BeforeFetch() const { return FBeforeFetch; }
    void SetBeforeFetch(TKyFetchEvent Value);
    const TDataSetNotifyEvent& AfterFetch() const { return FAfterFetch; }
    void SetAfterFetch(TDataSetNotifyEvent Value);
    const TUpdateExecuteEvent& BeforeUpdateExecute() const { return FBeforeUpdateExecute; }
    void SetBeforeUpdateExecute(TUpdateExecuteEvent Value) {
        FBeforeUpdateExecute = std::move(Value);
    }
    const TUpdateExecuteEvent& AfterUpdateExecute() const { return FAfterUpdateExecute; }
    void SetAfterUpdateExecute(TUpdateExecuteEvent Value) {
        FAfterUpdateExecute = std::move(Value);
    }
    // Rules for this dataset's columns, asked before the connection's; they reach the
    // statement when it is prepared (UnPrepare drops a prepared one).
    TKyDataSetMapRules& DataTypeMap() const { return *FDataTypeMap; }
    void SetDataTypeMap(const TKyMapRules& Value) { FDataTypeMap->Assign(Value); }

    // With QueryRecCount, the server's count while not every row is fetched.
    int32_t RecordCount() const override;

    // The service the dataset hands its edits to; made on first use.
    TKyDataSetService& DataSetService();

    TZrRecordSet* GetIRecordSet() const { return FIRecordSet.get(); }
    TCustomKySQL& GetCommand() const { return *FCommand; }

    // ---- Local views and counters ----
    // Rows the last statement the dataset ran inserted, updated and deleted: those of
    // the statement a post or delete sent, after one, else its own statement's.
    int32_t RowsInserted() const { return LastRows(TStatementType::stInsert); }
    int32_t RowsUpdated() const { return LastRows(TStatementType::stUpdate); }
    int32_t RowsDeleted() const { return LastRows(TStatementType::stDelete); }
    // With SmartFetch().Enabled an open fetches only the key fields and the prefetched
    // ones of every row; a record's other fields are read by key, LiveBlock records at a
    // time, when the record is first reached (all of them before a filter, a local
    // order or aggregates look at the records). A row gone from the server by then is
    // handled as RefreshRecord handles it. Applies from the next open.
    TSmartFetchOptions& SmartFetch() const { return *FSmartFetch; }
    void SetSmartFetch(const TSmartFetchOptions& Value) { FSmartFetch->Assign(Value); }
    // The local order; with SmartFetch every record is read first.
    void SetIndexFieldNames(const String& Value);

    // ---- Master/detail ----
    // The data source of the master dataset. Parameters named like a master field take
    // that field's value in the master's current record; with DetailFields, each detail
    // field (a column of the query) must equal the master field at the same place of
    // MasterFields. The detail reads its rows again, keeping its prepared statement,
    // when the master moves or its linked values change; a closed or empty master
    // leaves it empty (MasterFieldsNullable too). A new detail record gets the master's
    // values in its detail fields (exact numbers exactly). A posted detail record stays
    // in view until the master moves, whatever its link values became.
    //
    // With the LocalMasterDetail option the DetailFields link is kept in memory: the
    // query runs once without it (every detail row), and a move of the master only
    // chooses the rows shown, compared as the server would: the detail column's
    // collation and blank padding, exact numbers, MasterFieldsNullable. After the
    // detail's own inserts and edits reached the server, the next move reads the rows
    // once more, so that they stand where the query's order puts them. A detail column
    // whose collation is not known in memory, or to whose type the server would convert
    // the master's values otherwise than unchanged, keeps the link on the server. Rows other
    // connections commit come with a refresh. Parameters of the text named like master
    // fields still read the rows again when their values change.
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* Value);
    const String& MasterFields() const { return FMasterFields; }
    void SetMasterFields(const String& Value);
    const String& DetailFields() const { return FDetailFields; }
    void SetDetailFields(const String& Value);
    // The link's condition again, after an option it follows changed.
    void MasterLinkOptionChanged() { LinkSettingsChanged(); }

    // ---- Refresh ----
    // The SELECT that reads the current record again, with parameters named after the
    // fields (OLD_<field>: the old value); empty: the update object's refresh text, else
    // one generated from the updating table and its key fields.
    const String& SQLRefresh() const { return FSQLRefresh; }
    void SetSQLRefresh(const String& Value) { FSQLRefresh = Value; }
    TRefreshOptions RefreshOptions() const { return FRefreshOptions; }
    void SetRefreshOptions(TRefreshOptions Value) { FRefreshOptions = Value; }
    // Generated inserts and updates read every written column back (RETURNING), so that
    // what the server's defaults and triggers made is in the record after the post.
    bool DMLRefresh() const { return FDMLRefresh; }
    void SetDMLRefresh(bool Value) { FDMLRefresh = Value; }
    // Reads the current record again from the server (a modified edit is posted first).
    // A record the server no longer has leaves the records in memory with the option
    // RemoveOnRefresh (the next one becomes current), else raises and stays as it was.
    void RefreshRecord();

protected:
    // Frees the statements the closed dataset and its updater keep prepared; they would
    // keep their tables in use.
    void FreeStatements() noexcept;
    // The SQL dialect of the conditions the dataset adds to its SQL (FilterSQL, a
    // detail's link to its master).
    virtual TSQLParserClass GetParserClass() const { return TSQLParser::Class(); }
    virtual std::unique_ptr<TKyDataSetOptions> CreateOptions();
    virtual TComponentPtr<TCustomKySQL> CreateCommand();
    virtual TKyDataSetServiceClass GetDataSetServiceClass() const;
    virtual void SetDataSetService(std::unique_ptr<TKyDataSetService> Value);
    TKyDataSetService* GetDataSetService() const { return FDataSetService.get(); }
    virtual std::unique_ptr<TKyEncryption> CreateEncryption();
    virtual std::unique_ptr<TKyDataSetMapRules> CreateDataTypeMap();
    // The record set's rule set as the receiving side of DataTypeMap; nullptr when the
    // record set has none (a dataset with rules then cannot prepare).
    virtual TKyMapRulesTarget* GetMapRulesTarget(TZrRecordSet& RecordSet);
    // Encrypted fields become variant fields over their binary columns.
    // The options RequiredFields and SetFieldsReadOnly decide whether the columns'
    // NOT NULL and read-only marks reach the fields.
    void InitFieldDefs() override;
    // A written value ends what CacheCalcFields kept.
    void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) override;
    TFieldClass GetFieldClass(TFieldType FieldType) const override;
    TFieldTypeMapClass GetFieldTypeMapClass() const override { return TKyFieldTypeMap::Class(); }
    // The record set of the used connection's class; raises when it has none.
    virtual std::unique_ptr<TZrRecordSet> CreateIRecordSet();
    // Only while the dataset is closed.
    virtual void SetIRecordSet(std::unique_ptr<TZrRecordSet> Value);
    // The dataset's settings handed to the record set each time it is bound: the fetch
    // settings, and the options until it is prepared.
    virtual void PushRecordSetOptions(TZrRecordSet& RecordSet);

    // Prepares (connecting and starting the transaction) before the record set opens.
    void InternalOpen() override;
    // Prepares for an open or execution, without the explicit Prepare's keeping.
    void PrepareStatement();
    // Refuses settings that cannot work before the first statement reaches the server.
    virtual void CheckBeforeStatement() const {}
    // Hands the parameter values to the statement.
    void OpenData() override;
    // Runs a statement without rows through the command component; Started: the
    // execution's prepare started the transaction.
    virtual void InternalExecute(int32_t Iters, int32_t Offset, bool Started);
    // After an execution (Result: it succeeded): the output parameters are read while
    // the statement's command allows it, then AfterExecute runs.
    virtual void DoAfterExecute(bool Result);
    void SetRowsAffected(int32_t Value) { FRowsAffected = Value; }
    void SetProcessedBatchIters(int32_t Value) { FProcessedBatchIters = Value; }
    void CloseData() override;
    // The counts of the dataset's own statement; the base has none.
    virtual int32_t CommandRows(TStatementType /*Kind*/) const { return 0; }
    TGetResult GetRecord(TGetMode GetMode) override;
    // A detail waiting for its master (DetailDelay) reads its rows first.
    bool GetFieldData(const TField* Field, void* Buffer, bool NativeFormat) const override;
    void DoBeforeScroll() override;
    // Hides row addresses and, as the options ask, sets number ranges and defaults.
    void BindFields(bool Binding) override;
    // The columns' defaults and a generated key go in before the application's event.
    void DoOnNewRecord() override;
    void PerformAppend() override;
    void PerformUpdate() override;
    void PerformDelete() override;
    // With lmLockImmediate the row is locked before the edit starts; a cancelled edit
    // lets go of the lock's transaction when the lock started it.
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalDelete() override;
    // With CacheCalcFields a stored record is calculated once: its values are kept until
    // a change of the dataset's records.
    void DoOnCalcFields() override;
    // Cached updates are stored in the used transaction, all or nothing: one the apply
    // starts is rolled back when a change fails (and committed after the last one when
    // the dataset and the connection commit automatically); one already running goes
    // back to a savepoint set before the first change.
    void StartApplyUpdates() override;
    bool EndApplyUpdates(bool Success) override;
    void CommitAppliedUpdates() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // SQL := the call of stored procedure Name (a SELECT from it when IsQuery), with the
    // parameters the server declares. The dataset closes and its statement goes first.
    // Without NeedDescribe the parameters and their values stay as they are.
    void InternalCreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery);
    // The record set opens again with the parameters of now; the fields stay.
    void ReopenData() override;
    // Back on the record with the same key values when the keys are known (KeyFields,
    // or learned by a post), else on the same record number.
    void InternalRefresh() override;
    // With the refresh options, the record is read again before an edit, and after an
    // insert or update the server stored.
    void DoBeforeEdit() override;
    void DoAfterPost() override;
    // The DetailFields link kept in memory (LocalMasterDetail), and a detail without a
    // master record: no rows but those posted since.
    bool LocalFilterActive() const override { return LocalLinkBound() || FMasterless; }
    bool LocalRecordAccepted(const void* Record) const override;
    // How the server's link tells equal texts of a detail column (its collation); the
    // base knows no collations.
    virtual TTextEquality LinkTextEquality(const TFieldDesc& /*Desc*/) const {
        return TTextEquality::Exact;
    }
    // The type the server's link converts the master's value to: the detail column's
    // on the server; the base knows only the type in memory.
    virtual TLinkType LinkColumnType(const TFieldDesc& Desc) const { return LinkTypeOf(Desc); }
    // A posted record stays in the view the master chose until the master moves.
    void InternalPost() override;
    void RecordsReverted(const TItemHeader* Item) override;

private:
    class TMasterLink;
    void MasterChanged(TDataEvent Event);
    // Before the master leaves its record.
    void MasterScrolling();
    void MasterPosting();
    // Reads the detail's rows again for the master's current record.
    void ReadDetailAgain();
    // With the DetailDelay option: the reading waits for the master to stay that long,
    // or until the detail is read (a field, a move, its count, an edit).
    void DelayDetail();
    void ApplyDelayedDetail();
    void CancelDelayedDetail() noexcept;
    // The master dataset while the link has one.
    TDataSet* MasterDataSet() const;
    // The parameters named like master fields get the master's values (null without a
    // current master record); FMasterValues notes them.
    void AssignMasterParams();
    bool MasterValuesChanged() const;
    // The master field a parameter takes its value from (nullptr while the master has
    // none); Linked tells whether the parameter follows the master at all.
    const TField* MasterFieldOf(const TDataSet& Master, const TKyParam& Param, bool& Linked) const;
    // The master's values for those parameters; false when there are none.
    bool ReadMasterValues(std::vector<Variant>& Values) const;
    void UpdateMasterCondition();
    // Raises while MasterFields and DetailFields name different numbers of fields.
    void CheckMasterFields() const;
    void FillDetailFields();
    // The field a DetailFields name stands for (a qualified column: its last part).
    TField* DetailField(const String& Name);
    // Whether the link is to be kept in memory: the option, a master and DetailFields,
    // and detail columns that compare in memory as on the server.
    bool LocalLinkWanted() const;
    bool LocalLinkBound() const { return !FLocalDetails.empty(); }
    // How a detail column compares with the master field at its place (nullptr while
    // the master has none): Unknown where only the server's link can tell, its
    // collation or its conversion of the master's type.
    TTextEquality LinkEquality(const TFieldDesc& Detail, size_t Place) const;
    // After the statement is prepared: a detail column whose collation or conversion
    // only the server knows puts the link on the server (the statement changes); true
    // then.
    bool KeepLinkOnServer();
    // The master's fields changed (it opened): the same, with the link bound.
    bool LocalLinkStillFits();
    // The link's settings changed: whether it can be kept in memory is asked again.
    void LinkSettingsChanged();
    // A detail record's value of a link field, exact for exact numbers.
    Variant LinkValueOf(const TField& Field, const void* Record) const;
    // Binds the link kept in memory to the open dataset's fields; raises for a detail
    // field it does not have.
    void BindLocalLink();
    // The master's values of the link kept in memory; none without a master record.
    void ReadLocalMasterValues(std::vector<Variant>& Values) const;
    bool LocalValuesChanged() const;
    // RefreshRecord; false when the record was gone and left memory.
    bool RefreshCurrent();
    // SELECT Columns FROM (the query) Q (its columns' names) [WHERE Condition], as
    // SmartFetch and FullRefresh read the query's rows. Locks: whether the query locks
    // its rows, which a derived table cannot.
    String DerivedSelect(const String& Columns, const String& Condition, bool& Locks);
    // The text the record set runs: with SmartFetch the query's, meeting no row (its
    // fields described as the query's); the key rows come separately.
    String RecordSetText() const;
    bool SmartFetchActive() const { return FSmartFetch->Enabled() && !FUniDirectional; }
    // A record reached: with SmartFetch its other fields are read first. grOK, or the
    // answer of moving on when the record is gone.
    TGetResult SmartFetchReached(TGetMode GetMode, TGetResult Result);
    void LoadSmartKeys();
    void ReadWaitingRecords() override;
    void CheckConnection();
    void WatchConnection(TCustomKyConnection* Connection);
    // The record set made, tied to the connection and transaction and holding the SQL.
    TZrRecordSet& BindRecordSet();
    void DropRecordSet() noexcept;
    void DropStatement() noexcept;
    TKyDataSetUpdater& Updater() { return DataSetService().Updater(); }
    void ResetUpdater() noexcept;
    void ApplyDefaultValues();
    // Whether the generated statement of the post reads the row back (DMLRefresh, or
    // the updater's NeedReturnParams).
    void ReadBackWrittenRows();
    void FetchRestBeforeWrite();
    void ApplyFieldOptions();
    [[noreturn]] void NotSupported(const char* Feature) const;
    int32_t LastRows(TStatementType Kind) const;
    // The updater's statement ran: its kind and the rows it changed.
    void NoteUpdateRows(TStatementType Kind, int32_t Rows) {
        FUpdateKind = Kind;
        FUpdateRows = Rows;
    }

    // The record set's fetch hooks, set while the events are assigned.
    void InstallFetchEvents();
    // Ends the transaction holding the current edit's lock (see SetUpdateTransaction).
    void ReleaseLock() noexcept;

    // Declared before the command: the command goes first, then the record set whose
    // client-API command it drives.
    std::unique_ptr<TKyDataSetOptions> FOptions;
    std::unique_ptr<TSmartFetchOptions> FSmartFetch = std::make_unique<TSmartFetchOptions>();
    std::unique_ptr<TKySmartFetcher> FSmartFetcher;
    // The store opened for SmartFetch: the key rows are still to come.
    bool FSmartKeysDue = false;
    std::unique_ptr<TKyEncryption> FEncryption;
    std::unique_ptr<TZrRecordSet> FIRecordSet;
    TComponentPtr<TCustomKySQL> FCommand;
    TCustomKyConnection* FConnection = nullptr;
    TKyTransaction* FTransaction = nullptr;
    // A used connection that is not FConnection (a default one): its end closes the
    // dataset as FConnection's does.
    TCustomKyConnection* FWatchedConnection = nullptr;
    // Its updater holds the fields' key roles while the dataset is open.
    std::unique_ptr<TKyDataSetService> FDataSetService;
    TCustomKyUpdateSQL* FUpdateObject = nullptr;
    String FUpdateSQL[3];
    String FUpdatingTable;
    String FKeyFields;
    String FSQLRecCount;
    String FFilterSQL;
    // The server's count, asked once per open; -1 before.
    mutable int32_t FServerRecCount = -1;
    // Rows posted minus rows deleted since it was asked.
    int32_t FRecCountDelta = 0;
    // The text the record set was given last.
    String FRecordSetSQL;
    // The parameters of the last open (see OpenedParam).
    std::unique_ptr<TKyParams> FOpenedParams;
    int32_t FFetchRows = 25;
    int32_t FRowsAffected = 0;
    int32_t FProcessedBatchIters = 0;
    // The last update statement's kind (stQuery: none since the dataset's own ran).
    TStatementType FUpdateKind = TStatementType::stQuery;
    int32_t FUpdateRows = 0;
    bool FFetchAll = false;
    bool FUniDirectional = false;
    bool FAutoCommit = true;
    bool FLocalUpdate = false;
    // The transaction of the apply running, and whether the apply started it.
    TKyTransaction* FApplyTransaction = nullptr;
    String FApplySavepoint;
    bool FApplyStarted = false;
    // The transaction an apply without AutoCommit left its changes in, when the apply or
    // an open started it (not the application), and its id then: CommitUpdates commits it.
    TKyTransaction* FAppliedIn = nullptr;
    int64_t FAppliedID = 0;
    bool FAppliedStarted = false;
    // Master/detail and refresh.
    std::unique_ptr<TMasterLink> FMasterLink;
    String FMasterFields;
    String FDetailFields;
    std::vector<Variant> FMasterValues;
    bool FDetailPending = false;
    TKyDelayedCalls* FDetailCalls = nullptr;
    uint64_t FDetailCall = 0;
    mutable std::vector<Variant> FMasterScratch;
    // The link kept in memory while it is bound: the master's field names, the detail's
    // fields and the master's values the rows are shown for.
    std::vector<String> FLocalMasters;
    std::vector<TField*> FLocalDetails;
    std::vector<TTextEquality> FLocalEqualities;
    std::vector<Variant> FLocalValues;
    // A detail column's collation is the server's to tell: the link stays there.
    bool FLocalLinkOnServer = false;
    // The rows were read while the master had no record: none is shown.
    bool FMasterless = false;
    // Records posted since the master chose the rows: shown whatever their values.
    std::vector<const void*> FLocalKept;
    // Posts reached the server since the rows were read: the master's next move reads
    // them again.
    bool FLocalReadAgain = false;
    String FSQLRefresh;
    TRefreshOptions FRefreshOptions = 0;
    bool FDMLRefresh = false;
    // The kind of change the last post stored on the server (none: stQuery).
    TStatementType FPostedKind = TStatementType::stQuery;
    bool FReopening = false;
    bool FPreparedByUser = false;

    // Locking and the update transaction: the transaction holding the edited record's
    // lock (nullptr for none), and whether the lock started it.
    TLockMode FLockMode = lmNone;
    String FSQLLock;
    TKyTransaction* FUpdateTransaction = nullptr;
    TKyTransaction* FLockTransaction = nullptr;
    bool FLockStarted = false;
    std::unique_ptr<TKyDataSetMapRules> FDataTypeMap;
    // CacheCalcFields: per stored record, its calculated fields' values.
    std::unordered_map<const TItemHeader*, std::vector<Variant>> FCalcCache;
    TKyFetchEvent FBeforeFetch;
    TDataSetNotifyEvent FAfterFetch;
    TUpdateExecuteEvent FBeforeUpdateExecute;
    TUpdateExecuteEvent FAfterUpdateExecute;

    friend class TKyDataSetUpdater;
    friend class TKySmartFetcher;
};

// While it lives, Query's statements are reported as Operation.
class TKyMonitorOperationScope {
public:
    TKyMonitorOperationScope(TCustomKyDataSet& Query, TKyMonitorOperation Operation)
        : FQuery(Query) {
        FQuery.SetMonitorOperation(std::move(Operation));
    }
    ~TKyMonitorOperationScope() { FQuery.SetMonitorOperation({}); }
    TKyMonitorOperationScope(const TKyMonitorOperationScope&) = delete;
    TKyMonitorOperationScope& operator=(const TKyMonitorOperationScope&) = delete;

private:
    TCustomKyDataSet& FQuery;
};

} // namespace zemfa
