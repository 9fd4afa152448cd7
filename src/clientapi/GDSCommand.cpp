/*
 * Runs one SQL statement at a time through the Firebird client API, from text to rows and counts.
 * SetSQL parses the text, Prepare allocates and prepares a statement handle, Execute binds the
 * parameters and runs it, ExecuteNext fetches one row per call, and Finish frees the handle and
 * makes the command inactive. FState and the handle together say how far a statement has got, and
 * both the connection and an active transaction must be there before Prepare. Row counts are asked
 * for late, on first reading or just before the handle goes. Statements that fail to free are kept
 * and tried again before the next one.
 */
#include "clientapi/GDSCommand.h"

#include "client/GDSStrings.h"
#include "client/InfoReader.h"
#include "client/JexConsts.h"
#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexGlobals.h"
#include "clientapi/JexProps.h"
#include "foundation/SQLSecrets.h"
#include "framework/KyConsts.h"
#include "rtl/ScopeGuard.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>

namespace zemfa {

namespace {

// The server objects went with the connection: nothing is left to free.
bool IsLostConnectionCode(ISC_STATUS Result) {
    // Callers use this to tell a failed free that is worth another try from one whose handle died
    // with the attachment.
    return Result == isc_lost_db_connection || IsFatalError(static_cast<int32_t>(Result));
}

// The size is passed to isc_dsql_sql_info as a short, so it must stay at or below 32767.
constexpr size_t InfoBufferSize = 1024;

// Serials start at 1, and the atomic counter keeps commands made on different threads from sharing
// one.
uint64_t NextCommandSerial() {
    static std::atomic<uint64_t> Counter{0};
    return ++Counter;
}

// Clamps instead of wrapping, so a count of 3,000,000,000 becomes 2,147,483,647 and not a negative
// number.
int32_t SaturateInt32(int64_t Value) {
    return static_cast<int32_t>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

} // namespace

// The object is built on the first call and shared by later ones; the language makes that first
// construction thread-safe.
const TJexSQLInfo& JexSQLInfo() {
    static const TJexSQLInfo Info;
    return Info;
}

std::unique_ptr<TZrCommand> NewGDSCommand() {
    return std::make_unique<TGDSCommand>();
}

namespace {
std::unique_ptr<TParamDesc> NewJexParamDesc() {
    return std::make_unique<TJexParamDesc>();
}
} // namespace

// ---- Construction ----

TGDSCommand::TGDSCommand()
    : FIntegerPrecision(IntegerPrecision), FFloatPrecision(FloatPrecision),
      FStmtHandle(std::make_unique<isc_stmt_handle>(0)),
      FStatusVector(std::make_unique<std::array<ISC_STATUS, ISC_STATUS_LENGTH>>()),
      FBreakStatusVector(std::make_unique<std::array<ISC_STATUS, ISC_STATUS_LENGTH>>()),
      FRowsAffectedBuf(InfoBufferSize), FRelAliasesBuf(InfoBufferSize),
      FSerial(NextCommandSerial()) {
    // Both vectors start zeroed, so one that is read before any client call shows no error.
    FStatusVector->fill(0);
    FBreakStatusVector->fill(0);
    FStatementKind = skOther;
    MakeCursorName();
}

// Finish comes first because it may add its own handle to the stale list, which
// FreeStaleStatements then tries once more.
TGDSCommand::~TGDSCommand() {
    try {
        if (FState != csInactive || *FStmtHandle != 0) Finish();
        FreeStaleStatements();
    } catch (...) { // a destructor must not throw; Close is where errors surface
    }
    ReleaseIntf();
    // Descriptors refer to the command: drop them while it still exists.
    FParams.Clear();
}

// The name is 33 characters, "A" and 8+4+4+8+8 hex digits, so FCursor needs 34 bytes with the
// terminator. The object's address is mixed into the seed along with the random device.
// InternalExecute gives the name to the server for SELECT ... FOR UPDATE.
void TGDSCommand::MakeCursorName() {
    std::random_device Device;
    std::mt19937_64 Random((uint64_t{Device()} << 32) ^ Device() ^
                           static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)));
    const uint64_t A = Random();
    const uint64_t B = Random();
    // "A", then the GUID's 32-bit field, two 16-bit fields and eight bytes in hex.
    std::snprintf(FCursor.data(), FCursor.size(), "A%.8x%.4x%.4x%.8x%.8x",
                  static_cast<unsigned>(A >> 32), static_cast<unsigned>((A >> 16) & 0xFFFF),
                  static_cast<unsigned>(A & 0xFFFF), static_cast<unsigned>(B >> 32),
                  static_cast<unsigned>(B & 0xFFFFFFFF));
}

// Returns the address of the factory, not a descriptor, so that parameters are made as
// TJexParamDesc.
TParamDescFactory TGDSCommand::GetParamDescClass() const {
    return &NewJexParamDesc;
}

// ---- Accessors ----

TGDS* TGDSCommand::GetGDS() const {
    // Null without a connection. Code that dereferences the result directly relies on
    // CheckDatabase or CanCallServer having passed first.
    return FGDSConnection != nullptr ? FGDSConnection->GDS() : nullptr;
}

uint16_t TGDSCommand::GetSQLTypeEx() const {
    // The statement kind set through pidCommandKind wins over the type the server reported at
    // Prepare.
    return FStatementKind == skExecuteBlock ? stExecuteBlock : FSQLType;
}

bool TGDSCommand::GetIsFBConnection() const {
    // While not connected the two questions are answered differently: the server is taken for
    // Firebird here, but not for Firebird 4 in GetIsFB4Connection.
    if (FGDSConnection == nullptr || !FGDSConnection->GetConnected()) return true;
    return FGDSConnection->IsFBServer();
}

bool TGDSCommand::GetIsFB4Connection() const {
    if (FGDSConnection == nullptr || !FGDSConnection->GetConnected()) return false;
    return FGDSConnection->IsFB4Server();
}

// The type is checked before anything changes, so a connection of the wrong kind raises and leaves
// the command as it was. The old statement and the stale handles must be freed while
// FGDSConnection still points to the old connection, because the free goes through it.
void TGDSCommand::SetConnection(TZrConnection* Value) {
    if (Value == FConnection) return;
    auto* Connection = dynamic_cast<TGDSConnection*>(Value);
    if (Value != nullptr && Connection == nullptr)
        RaiseError("The command needs a connection of the client API");
    if (GetActive()) Finish();
    FreeStaleStatements();
    FStaleStatements.clear();
    TZrCommand::SetConnection(Value);
    FGDSConnection = Connection;
    // The descriptors read names with the connection's text mode.
    ForgetBinding();
    FInXSQLDA.reset();
    FOutXSQLDA.reset();
}

// Works like SetConnection: refuse a wrong type first, then close the statement under the old
// transaction, and only then switch. Assigning the same transaction again keeps the prepared
// statement.
void TGDSCommand::SetTransaction(TZrTransaction* Value) {
    if (Value == FTransaction) return;
    auto* Transaction = dynamic_cast<TGDSTransaction*>(Value);
    if (Value != nullptr && Transaction == nullptr)
        RaiseError("The command needs a transaction of the client API");
    if (GetActive()) Finish();
    TZrCommand::SetTransaction(Value);
    FGDSTransaction = Transaction;
}

// Finish still needs FGDSConnection to reach the server, so the pointer is cleared only
// afterwards. Stale handles left in the list are discarded by the next FreeStaleStatements.
void TGDSCommand::ConnectionGone() noexcept {
    try {
        Finish();
    } catch (...) { // the statement goes with the attachment anyway
    }
    FGDSConnection = nullptr;
    ForgetBinding();
    FInXSQLDA.reset();
    FOutXSQLDA.reset();
}

void TGDSCommand::TransactionGone() noexcept {
    try {
        // Its cursor belongs to the transaction: the statement is made again next time.
        if (GetActive()) Finish();
    } catch (...) { // the transaction's end takes the cursor with it
    }
    FGDSTransaction = nullptr;
}

void TGDSCommand::SetSQL(const String& Value) {
    // A prepared statement of another text must not run with the new parameters.
    if (GetActive() && Value != FUserSQL) Finish();
    // FUserSQL keeps the text as given and FSQL what the parser made of it. The comparison above
    // must use FUserSQL, since the parsed text may differ from the same input.
    FUserSQL = Value;
    const bool OldScanParams = FScanParams;
    // Scanning is switched off for this one parse only; the guard puts the setting back even when
    // ParseSQL raises.
    if (FDisableParamScan) FScanParams = false;
    const TScopeGuard Restore([&] { FScanParams = OldScanParams; });
    FSQL = ParseSQL(Value, &FParams, String());
}

// ---- Checks ----

void TGDSCommand::RaiseError(const String& Message) const {
    throw Exception(Message);
}

void TGDSCommand::CheckDatabase() const {
    // The qualified name reaches the namespace's RaiseError, which the member function of the same
    // name would otherwise hide.
    if (FGDSConnection == nullptr) zemfa::RaiseError(SConnectionNotDefined);
    if (!FGDSConnection->GetConnected() || FGDSConnection->GDS() == nullptr)
        zemfa::RaiseError(SConnectionClosed);
}

void TGDSCommand::CheckTransaction() const {
    if (FGDSTransaction == nullptr) zemfa::RaiseError(STransactionNotAssigned);
    if (!FGDSTransaction->GetInTransaction()) zemfa::RaiseError(SNotInTransaction);
}

void TGDSCommand::CheckActive() const {
    if (FState == csInactive) zemfa::RaiseError(SCursorNotOpened);
}

// Only positive codes raise. ExecuteNext therefore has to handle the fetch result 100, end of
// rows, before it calls this.
void TGDSCommand::Check(ISC_STATUS Status) {
    if (Status > 0) RaiseStatus(StatusVector());
}

// JexError turns the vector into an exception, which is caught here to clean its texts. Without
// Statements the secrets are taken from FSQL; a caller that sent other texts must pass them, or
// their passwords are not looked for. When no secret was sent, the original exception goes on
// unchanged. FGDSConnection must not be null.
void TGDSCommand::RaiseStatus(ISC_STATUS* Vector, const std::vector<String>* Statements) {
    try {
        FGDSConnection->JexError(Vector, true, FComponent);
    } catch (const EJexError& E) {
        // The server may quote the statement back (EXECUTE STATEMENT ... ON EXTERNAL):
        // its password literals never reach the error.
        std::vector<TSentSecrets> Sent;
        if (Statements == nullptr) MaskSQLSecrets(FSQL, &Sent);
        for (const String& Statement : Statements ? *Statements : std::vector<String>())
            MaskSQLSecrets(Statement, &Sent);
        if (Sent.empty()) throw;
        throw EJexError(E.ErrorCode(), E.ErrorNumber(), HideSentSecrets(E.Message(), Sent),
                        HideSentSecrets(E.SQLErrorMsg(), Sent));
    }
}

void TGDSCommand::CheckStatusIntf() {
    TGDS* GDS = GetGDS();
    if (GDS == nullptr || GDS->GetOOApiVersion() == ooNotSupported) return;
    TOOApi* Api = GDS->OOApi();
    if (Api == nullptr || !Api->InErrorState()) return;
    const intptr_t* Vector = Api->GetStatusVector();
    if (Vector == nullptr) return;
    // Copy it out: JexError may run client calls that reset the status object.
    std::array<ISC_STATUS, ISC_STATUS_LENGTH> Copy{};
    // The copy starts zeroed and its last element is never written, so it ends with isc_arg_end
    // even if the source is longer than the array.
    for (size_t I = 0; I + 1 < Copy.size() && Vector[I] != isc_arg_end; ++I)
        Copy[I] = Vector[I];
    RaiseStatus(Copy.data());
}

// ---- Object interface ----

IMessageMetadata* TGDSCommand::GetMessageMetadataIntf() {
    TGDS* GDS = GetGDS();
    if (GDS == nullptr || GDS->GetOOApiVersion() < ooVer4) return nullptr;
    // Only a call made here is checked: the status may still hold an earlier call's error.
    if (FMessageMetadataIntf == nullptr && FStatementIntf != nullptr) {
        FMessageMetadataIntf = GDS->OOApi()->GetMessageMetadataIntf(FStatementIntf);
        CheckStatusIntf();
    }
    return FMessageMetadataIntf;
}

IStatus* TGDSCommand::GetStatusIntf() const {
    TGDS* GDS = GetGDS();
    if (GDS == nullptr || GDS->GetOOApiVersion() == ooNotSupported) return nullptr;
    return GDS->OOApi()->GetStatusIntf();
}

// The pointers are cleared after release, which makes a second call harmless; Finish relies on
// this, as it may call it twice.
void TGDSCommand::ReleaseIntf() {
    if (FMessageMetadataIntf != nullptr) FMessageMetadataIntf->release();
    FMessageMetadataIntf = nullptr;
    if (FStatementIntf != nullptr) FStatementIntf->release();
    FStatementIntf = nullptr;
}

// ---- Prepare, execute, close ----

void TGDSCommand::Prepare() {
    // These two checks run even for a command that is already prepared, so InternalExecute's
    // skipping of Prepare also skips them.
    CheckDatabase();
    CheckTransaction();
    if (FState != csInactive) return;
    ForgetBinding();
    try {
        // Cleared first so that a failure on the way does not leave the type of an earlier
        // statement.
        FSQLType = 0;
        if (Trim(FSQL).empty()) RaiseError(SEmptySQL);
        TGDS& GDS = *GetGDS();
        const bool Unicode = FGDSConnection->GetUseUnicode();
        // A statement left by a failed fetch is dropped before a new one is made.
        if (*FStmtHandle != 0) Finish();
        FreeStaleStatements();
        {
            TGDSCall Busy(GDS);
            Check(GDS.isc_dsql_alloc_statement2(
                StatusVector(), FGDSConnection->DatabaseHandleCell(), StmtHandleCell()));
        }
        {
            // The length 0 passed below tells the client that the text ends at its terminating
            // zero.
            const TGDSString Text = StringToPtrGDS(FSQL, Unicode);
            ISC_STATUS Result;
            {
                TGDSCall Busy(GDS);
                Result = GDS.isc_dsql_prepare(
                    StatusVector(), FGDSTransaction->TransactionHandleCell(), StmtHandleCell(), 0,
                    Text.get(), static_cast<unsigned short>(FGDSConnection->GetSQLDialect()),
                    nullptr);
            }
            Check(Result);
        }
        {
            // Eight bytes hold the whole answer: one for the item code, two for the length, four
            // for the value and one for the end mark.
            char Reply[8] = {};
            FInfoTypeBuf[0] = isc_info_sql_stmt_type;
            {
                TGDSCall Busy(GDS);
                Check(GDS.isc_dsql_sql_info(StatusVector(), StmtHandleCell(), 1,
                                            FInfoTypeBuf.data(), sizeof(Reply), Reply));
            }
            TInfoReader R(Reply, sizeof(Reply));
            if (!R.Next() || R.Item() != isc_info_sql_stmt_type) RaiseError(SSQLInfoError);
            // A value of another length leaves the type at 0, and InternalExecute then takes its
            // default branch.
            if (R.Length() == 2 || R.Length() == 4) FSQLType = static_cast<uint16_t>(R.Value());
        }
        // These types have no place in a command: blob segments are not run as statements here,
        // and transactions are started by the transaction object.
        if (FSQLType == stPutSegment || FSQLType == stGetSegment || FSQLType == stStartTrans)
            RaiseError(SWrongSQLType);
        if (GDS.GetOOApiVersion() >= ooVer4) {
            intptr_t Result = 0;
            {
                TGDSCall Busy(GDS);
                FStatementIntf =
                    GDS.OOApi()->GetStatementIntf(StatusVector(), StmtHandleCell(), Result);
            }
            Check(Result);
        }
        if (FUseDescribeParams) DescribeParams(true, 0);
        // The base's Prepare comes last, after the server steps have succeeded; a failure before
        // it goes through Finish below, which drops the half-made statement.
        TZrCommand::Prepare();
    } catch (...) {
        try {
            Finish();
        } catch (...) { // the first error is the one to report
        }
        throw;
    }
}

void TGDSCommand::Unprepare() {
    if (FState == csInactive) return;
    Finish();
    TZrCommand::Unprepare();
}

void TGDSCommand::Close() {
    if (FState != csInactive) Finish();
}

// Tells whether a free can reach the server at all. When it cannot, Finish just forgets the handle
// instead of making a call.
bool TGDSCommand::CanCallServer() const {
    TGDS* GDS = GetGDS();
    return FGDSConnection != nullptr && FGDSConnection->GetConnected() && GDS != nullptr &&
           !GDS->AlerterFatalError();
}

// The caller must have checked CanCallServer. The result is that of the last try, so a first try
// that was cancelled and a second that succeeded return 0.
ISC_STATUS TGDSCommand::FreeStatement(ISC_STATUS* Status, isc_stmt_handle* Handle) {
    TGDS& GDS = *GetGDS();
    TGDSCall Busy(GDS);
    ISC_STATUS Result = GDS.isc_dsql_free_statement(Status, Handle, DSQL_drop);
    // A cancel hits one call: the second try frees it.
    if (Result != 0 && !IsLostConnectionCode(Result) && Result != isc_bad_stmt_handle)
        Result = GDS.isc_dsql_free_statement(Status, Handle, DSQL_drop);
    return Result;
}

void TGDSCommand::FreeStaleStatements() {
    if (FStaleStatements.empty()) return;
    // Handles of another attachment went with it.
    if (!CanCallServer() || FStaleDatabase != FGDSConnection->GetDatabaseHandle()) {
        FStaleStatements.clear();
        return;
    }
    // A local vector keeps a failure here from overwriting FStatusVector.
    std::array<ISC_STATUS, ISC_STATUS_LENGTH> Status{};
    // Handles whose free fails for a passing reason stay in the list for the next call. Prepare
    // runs this before it allocates, so the list never mixes handles of two attachments and one
    // FStaleDatabase is enough.
    std::erase_if(FStaleStatements, [&](isc_stmt_handle& Handle) {
        const ISC_STATUS Result = FreeStatement(Status.data(), &Handle);
        return Result == 0 || IsLostConnectionCode(Result) || Result == isc_bad_stmt_handle;
    });
}

void TGDSCommand::Finish() {
    ForgetBinding();
    // Must come before the free, because the counts are asked for through the statement handle.
    try {
        ReadPendingRows();
    } catch (...) { // counts are lost with the statement; closing goes on
    }
    ISC_STATUS Result = 0;
    if (*FStmtHandle != 0 && CanCallServer()) {
        // The interface objects were obtained from this handle, so they are released before it is
        // dropped. The call further down covers the path on which the server is not reached.
        ReleaseIntf();
        Result = FreeStatement(StatusVector(), StmtHandleCell());
        // Still allocated on the server: kept to be freed before the next statement.
        if (Result != 0 && *FStmtHandle != 0 && !IsLostConnectionCode(Result) &&
            Result != isc_bad_stmt_handle) {
            FStaleStatements.push_back(*FStmtHandle);
            FStaleDatabase = FGDSConnection->GetDatabaseHandle();
        }
    }
    ReleaseIntf();
    *FStmtHandle = 0;
    // The state is reset before the error is raised, so the command is inactive and can be
    // prepared again even when Finish throws.
    FSQLType = 0;
    FState = csInactive;
    // A statement of a lost connection is gone with it: closing it succeeds.
    if (Result != 0 && !IsLostConnectionCode(Result)) Check(Result);
}

// Used when InternalExecute prepared the statement itself. The counts are read first, since
// freeing the handle would lose them; they stay in the fields and can be read after the command
// has become inactive.
void TGDSCommand::FinishExecuted() {
    try {
        ReadPendingRows();
    } catch (const EJexError& E) {
        // A lost connection takes the statement's transaction with it: that is reported.
        if (IsLostConnectionCode(E.ErrorNumber())) throw;
        // Kept for whoever asks for the counts.
        FRowsError = std::current_exception();
    }
    try {
        Finish();
    } catch (const EJexError& E) {
        // A statement that did not free is kept and freed later.
        if (IsLostConnectionCode(E.ErrorNumber())) throw;
    }
}

// SetExecuting marks the span in which BreakExec may cancel, and it is cleared on each way out
// before the after-execute handler is called. The handler hears false before the error is raised
// again, and true only after the output parameters have been read.
void TGDSCommand::Execute() {
    if (FState == csExecuting) return;
    SetExecuting(true);
    try {
        InternalExecute();
        ReadOutParams();
    } catch (...) {
        SetExecuting(false);
        if (FAfterExecute) FAfterExecute(false);
        throw;
    }
    SetExecuting(false);
    FCanReadParams = true;
    if (FAfterExecute) FAfterExecute(true);
}

// Comparing the transaction object is not enough, because the same object can be ended and started
// again. If the generation was 3 at execution and is 4 now, the cursor's transaction is over and
// the answer is false, although a transaction is active.
bool TGDSCommand::CursorTransactionRuns() const {
    return FExecutedIn != nullptr && FExecutedIn == FGDSTransaction &&
           FGDSTransaction->GetInTransaction() &&
           FGDSTransaction->Generation() == FExecutedGeneration;
}

// WasPrepared decides who owns the statement. One prepared here is freed again after the run or
// after an error, so rows can be fetched with ExecuteNext only if the caller called Prepare
// beforehand. One prepared by the caller survives a failed execution and returns to its former
// state.
void TGDSCommand::InternalExecute() {
    const bool WasPrepared = GetPrepared();
    if (!WasPrepared) Prepare();
    try {
        BindParams();
        WriteBlobParams();
        // Counts of an earlier execution are gone once the statement runs again.
        FRowsPending = false;
        FRowsError = nullptr;
        const TCursorState OldState = FState;
        FState = csExecuting;
        TGDS& GDS = *GetGDS();
        const auto Dialect = static_cast<unsigned short>(FGDSConnection->GetSQLDialect());
        const XSQLDA* In = FInXSQLDA ? FInXSQLDA->GetXSQLDA() : nullptr;
        ISC_STATUS Result;
        {
            TGDSCall Busy(GDS);
            isc_tr_handle* Tr = FGDSTransaction->TransactionHandleCell();
            switch (FSQLType) {
            case stSelect:
                // No output block is passed for a select: executing only opens the cursor, and the
                // rows come through ExecuteNext.
                Result = GDS.isc_dsql_execute2(StatusVector(), Tr, StmtHandleCell(), Dialect, In,
                                               nullptr);
                break;
            case stExecProcedure: {
                // Without output parameters the result row is not asked for: an empty
                // block would not match the statement's outputs.
                const bool HasOut = FOutXSQLDA && FOutXSQLDA->VarCount() > 0;
                Result = GDS.isc_dsql_execute2(StatusVector(), Tr, StmtHandleCell(), Dialect, In,
                                               HasOut ? FOutXSQLDA->GetXSQLDA() : nullptr);
                break;
            }
            case stSelectForUpdate:
                Result = GDS.isc_dsql_execute2(StatusVector(), Tr, StmtHandleCell(), Dialect, In,
                                               nullptr);
                // The cursor is named only once it has been opened without error.
                if (Result == 0)
                    Check(GDS.isc_dsql_set_cursor_name(StatusVector(), StmtHandleCell(),
                                                       FCursor.data(), 0));
                break;
            default:
                // A batch group's rows come back in the execution's reply: no second trip.
                Result = FGroupRows ? GDS.isc_dsql_execute2(StatusVector(), Tr, StmtHandleCell(),
                                                            Dialect, In, &FGroupRows->Out)
                                    : GDS.isc_dsql_execute(StatusVector(), Tr, StmtHandleCell(),
                                                           Dialect, In);
            }
        }
        if (Result != 0) {
            FState = OldState;
        } else {
            try {
                FState = csExecuted;
                // Recorded for CursorTransactionRuns, which later tells whether this very
                // transaction is still running.
                FExecutedIn = FGDSTransaction;
                FExecutedGeneration = FGDSTransaction->Generation();
                GetRowsAffected();
            } catch (...) {
                if (GetPrepared()) Finish();
                throw;
            }
        }
        Check(Result);
    } catch (...) {
        if (!WasPrepared) {
            try {
                Finish();
            } catch (...) { // the execution's error is the one to report
            }
        }
        throw;
    }
    // The statement has run: the counts and the free that follow are bookkeeping, and
    // their errors must not make it look failed (a caller would run it again).
    if (!WasPrepared) FinishExecuted();
}

// Fetches the next row into the output parameters. It returns true for a row and false at the end
// of the rows, where the after-execute handler is not called. It needs the state csExecuted, which
// each successful fetch restores for the next one.
bool TGDSCommand::ExecuteNext() {
    if (FState == csExecuting) return false;
    SetExecuting(true);
    try {
        if (FState != csExecuted) RaiseError(SCursorNotOpened);
        const bool ReturnsRows =
            FSQLType == stSelect || FSQLType == stExecProcedure || FSQLType == stSelectForUpdate;
        // The client would fetch into no variables and report a lost synchronization.
        if (ReturnsRows && (!FOutXSQLDA || FOutXSQLDA->VarCount() == 0))
            RaiseError("ExecuteNext needs output parameters to receive the row's values; "
                       "add one per selected column");
        FState = csExecuting;
        if (!ReturnsRows) RaiseError(SCantExecuteNonSelectStatement);
        TGDS& GDS = *GetGDS();
        ISC_STATUS Result;
        {
            TGDSCall Busy(GDS);
            Result =
                GDS.isc_dsql_fetch(StatusVector(), StmtHandleCell(),
                                   static_cast<unsigned short>(FGDSConnection->GetSQLDialect()),
                                   FOutXSQLDA ? FOutXSQLDA->GetXSQLDA() : nullptr);
        }
        // 100: no more rows; the state stays csExecuting until the command is closed.
        if (Result == 100) {
            SetExecuting(false);
            return false;
        }
        // A failed fetch makes the command inactive but leaves the handle allocated; the next
        // Prepare, or the destructor, drops it.
        FState = Result == 0 ? csExecuted : csInactive;
        Check(Result);
        ReadOutParams();
    } catch (...) {
        SetExecuting(false);
        if (FAfterExecute) FAfterExecute(false);
        throw;
    }
    SetExecuting(false);
    if (FAfterExecute) FAfterExecute(true);
    return true;
}

// Asks the server nothing: it only decides whether counts apply and marks them as pending. Kinds
// of statement without counts get zeros at once. A procedure call counts as one of these unless
// its kind is RETURNING or EXECUTE BLOCK, which the server reports under the same type.
void TGDSCommand::GetRowsAffected() {
    const bool CountKind = FStatementKind == skReturning || FStatementKind == skExecuteBlock;
    if (!FQueryRowsAffected || !GetPrepared() || FSQLType == stDDL || FSQLType == stSetGenerator ||
        FSQLType == stRollback || FSQLType == stCommit ||
        (FSQLType == stExecProcedure && !CountKind)) {
        FRowsInserted = FRowsUpdated = FRowsDeleted = FRowsAffected = 0;
        FRowsPending = false;
        return;
    }
    FRowsPending = true;
}

void TGDSCommand::ReadPendingRows() {
    // An error kept by FinishExecuted is raised at each reading until the next execution clears
    // it.
    if (FRowsError) std::rethrow_exception(FRowsError);
    if (!FRowsPending) return;
    // Cleared before the call, so the server is asked at most once per execution, and zeros stand
    // if the query fails.
    FRowsPending = false;
    FRowsInserted = FRowsUpdated = FRowsDeleted = FRowsAffected = 0;
    if (*FStmtHandle == 0 || FGDSConnection == nullptr || !FGDSConnection->GetConnected()) return;
    FInfoTypeBuf[0] = isc_info_sql_records;
    TGDS& GDS = *GetGDS();
    {
        TGDSCall Busy(GDS);
        auto Query = [&] {
            return GDS.isc_dsql_sql_info(StatusVector(), StmtHandleCell(), 1, FInfoTypeBuf.data(),
                                         static_cast<short>(FRowsAffectedBuf.size()),
                                         FRowsAffectedBuf.data());
        };
        ISC_STATUS Result = Query();
        // A cancel hits one call: the second try reads them.
        if (Result != 0 && !IsLostConnectionCode(Result)) Result = Query();
        Check(Result);
    }
    if (FRowsAffectedBuf[0] != isc_info_sql_records) RaiseError(SSQLInfoError);
    ReadRowsAffectedReply(static_cast<int32_t>(FRowsAffectedBuf.size()));
}

// The sub-items come with their own codes and lengths; each is read where it stands.
void TGDSCommand::ReadRowsAffectedReply(int32_t ReplyLength) {
    FRowsInserted = FRowsUpdated = FRowsDeleted = 0;
    TInfoReader Reply(FRowsAffectedBuf.data(), static_cast<size_t>(std::max(ReplyLength, 0)));
    // The outer item holds the counts as nested items. Codes other than insert, update and delete,
    // such as the count of selected rows, are passed over.
    if (!Reply.Next()) return;
    TInfoReader Counts = Reply.Items();
    while (Counts.Next()) {
        const char Item = static_cast<char>(Counts.Item());
        const int32_t Count = SaturateInt32(Counts.Value());
        if (Item == isc_info_req_insert_count)
            FRowsInserted = Count;
        else if (Item == isc_info_req_update_count)
            FRowsUpdated = Count;
        else if (Item == isc_info_req_delete_count)
            FRowsDeleted = Count;
    }
    // The sum is made in 64 bits, as three saturated counts could overflow 32. Two inserted, three
    // updated and one deleted row give 6.
    FRowsAffected = SaturateInt32(int64_t{FRowsInserted} + FRowsUpdated + FRowsDeleted);
}

// Meant to be called from another thread while Execute or ExecuteNext waits in the client library;
// outside such a call it does nothing. The cancelled call itself then fails and raises on its own
// thread.
void TGDSCommand::BreakExec() {
    if (!GetExecuting() || FGDSConnection == nullptr) return;
    TGDS* GDS = GetGDS();
    if (GDS == nullptr || FGDSConnection->GetDatabaseHandle() == 0) return;
    // Its own status vector: the cancelled call is writing FStatusVector right now.
    ISC_STATUS* Status = FBreakStatusVector->data();
    const ISC_STATUS Result =
        GDS->fb_cancel_operation(Status, FGDSConnection->DatabaseHandleCell(), GDS->CANCEL_OPTION);
    // The running call may finish just before the cancel arrives, so having nothing to cancel is
    // not an error.
    if (Result != 0 && Result != isc_nothing_to_cancel)
        FGDSConnection->JexError(Status, true, FComponent);
}

// ---- Properties ----

bool TGDSCommand::SetProp(int32_t Prop, const Variant& Value) {
    switch (Prop) {
    case pidCanReadParams:
        FCanReadParams = Value.AsBoolean();
        return true;
    case pidDescribeParams:
        FUseDescribeParams = Value.AsBoolean();
        return true;
    case pidQueryRowsAffected:
        FQueryRowsAffected = Value.AsBoolean();
        return true;
    case pidCommandKind:
        FStatementKind = static_cast<uint8_t>(Value.AsInteger());
        return true;
    case pidStreamedBlobs:
        FStreamedBlobs = Value.AsBoolean();
        return true;
    case pidCacheBlobs:
        FCacheBlobs = Value.AsBoolean();
        return true;
    case pidCacheArrays:
        FCacheArrays = Value.AsBoolean();
        return true;
    default:
        return TZrCommand::SetProp(Prop, Value);
    }
}

// Reading is not always free of effects. The four row counts may make a server call and may raise
// an error kept from the execution, and both plan properties go through GetPlan.
bool TGDSCommand::GetProp(int32_t Prop, Variant& Value) {
    switch (Prop) {
    case pidSQLType:
        Value = Variant(FSQLType); // a word
        return true;
    case pidRowsAffected:
        ReadPendingRows();
        Value = Variant(FRowsAffected);
        return true;
    case pidCanReadParams:
        Value = Variant(FCanReadParams);
        return true;
    case pidDescribeParams:
        Value = Variant(FUseDescribeParams);
        return true;
    case pidPlan:
        Value = Variant(GetPlan(false));
        return true;
    case pidQueryRowsAffected:
        Value = Variant(FQueryRowsAffected);
        return true;
    case pidCommandKind:
        Value = Variant(FStatementKind); // a byte
        return true;
    case pidStreamedBlobs:
        Value = Variant(FStreamedBlobs);
        return true;
    case pidCacheBlobs:
        Value = Variant(FCacheBlobs);
        return true;
    case pidCacheArrays:
        Value = Variant(FCacheArrays);
        return true;
    case pidRowsInserted:
        ReadPendingRows();
        Value = Variant(FRowsInserted);
        return true;
    case pidRowsUpdated:
        ReadPendingRows();
        Value = Variant(FRowsUpdated);
        return true;
    case pidRowsDeleted:
        ReadPendingRows();
        Value = Variant(FRowsDeleted);
        return true;
    case pidExplainPlan:
        Value = Variant(GetPlan(true));
        return true;
    default:
        return TZrCommand::GetProp(Prop, Value);
    }
}

// ---- Helpers ----

void TGDSCommand::TrimBuffer(const void* Buffer, int32_t& Length) {
    const auto* Bytes = static_cast<const uint8_t*>(Buffer);
    while (Length > 0 && Bytes[Length - 1] == ' ')
        --Length;
}

// Accepts the text with or without braces and skips hyphens wherever they stand; 32 hex digits
// must remain, so an empty text raises. Bytes follow the order of the text, without swapping the
// leading fields: the pair "A5" becomes 10 * 16 + 5 = 165. Dest must have room for 16 bytes.
void TGDSCommand::GuidToBytes(const String& Text, uint8_t* Dest) {
    String Hex;
    const String Source = (!Text.empty() && Text[0] == '{') ? Text.substr(1, 36) : Text;
    for (const char C : Source)
        if (C != '-') Hex += C;
    const auto Digit = [&Text](char C) -> uint8_t {
        if (C >= '0' && C <= '9') return static_cast<uint8_t>(C - '0');
        if (C >= 'a' && C <= 'f') return static_cast<uint8_t>(C - 'a' + 10);
        if (C >= 'A' && C <= 'F') return static_cast<uint8_t>(C - 'A' + 10);
        throw EConvertError("'" + Text + "' is not a valid GUID value");
    };
    if (Hex.size() != 32) throw EConvertError("'" + Text + "' is not a valid GUID value");
    // Collected here first, so a bad digit halfway raises without having changed Dest.
    uint8_t Bytes[16];
    for (size_t I = 0; I < 16; ++I)
        Bytes[I] = static_cast<uint8_t>(Digit(Hex[2 * I]) << 4 | Digit(Hex[2 * I + 1]));
    std::memcpy(Dest, Bytes, sizeof(Bytes));
}

// The reverse of GuidToBytes, in the same byte order. The result has 38 characters: 32 upper-case
// digits, four hyphens and two braces. Bytes must point to 16 readable bytes.
String TGDSCommand::BytesToGuid(const uint8_t* Bytes) {
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    String Result = "{";
    for (int32_t I = 0; I < 16; ++I) {
        // Hyphens go before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits.
        if (I == 4 || I == 6 || I == 8 || I == 10) Result += '-';
        Result += HexDigits[Bytes[I] >> 4];
        Result += HexDigits[Bytes[I] & 0x0F];
    }
    Result += '}';
    return Result;
}

} // namespace zemfa
