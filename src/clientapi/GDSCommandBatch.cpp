// Batch execution of a TGDSCommand: one statement for many rows of parameter values, row
// by row under a savepoint or in groups of rows sent as one generated EXECUTE BLOCK, and
// lists of complete texts through the client's batch entry point.
#include "clientapi/GDSCommand.h"

#include "client/CharSetMap.h"
#include "client/GDSStrings.h"
#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSDatabaseInfo.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexBlobParams.h"
#include "clientapi/JexFieldTypes.h"
#include "clientapi/JexGlobals.h"
#include "foundation/JexParser.h"
#include "framework/KyConsts.h"
#include "framework/ZrFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace zemfa {

namespace {

// Rows of one generated statement, by what it runs.
constexpr int32_t MaxUpdateRows = 128;
constexpr int32_t MaxUpdateOrInsertRows = 64;
constexpr int32_t MaxBatchRows = 256;
// Bytes reckoned per descriptor entry beside its data, and per entry of text.
constexpr int32_t EntryOverhead = 28;
constexpr int32_t EntryTextLength = 200;
// Input message bytes of one group on a local engine. The engine moves every value of
// a group into the block's variables before the first row runs; past a few kilobytes
// the group leaves the processor's caches and a row costs more inside a big block than
// alone, while the per-call cost is already spread thin at a few dozen rows.
constexpr int64_t GroupMessageBudget = 8192;
// The same over the network, where each group costs round trips: past some 32 KiB a
// group's message and the preparation of its block cost more than the round trips they
// save (on a local server, groups of 250 rows of 280 bytes ran 3 to 5 times as long as
// groups of 100).
constexpr int64_t NetworkGroupMessageBudget = 32768;
// Rows a group keeps however wide its rows are.
constexpr int32_t MinBudgetRows = 8;
// The most bytes a VARCHAR argument of the generated block may declare.
constexpr int32_t MaxVaryingArgument = 32765;

bool IsNumberType(uint16_t T) {
    return T == dtFloat || T == dtBCD || T == dtFMTBCD || T == dtCurrency;
}

// Column types whose values the engine makes from text.
bool IsConvertedFromText(int16_t SQLType) {
    switch (SQLType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
    case SQL_BOOLEAN:
        return true;
    default:
        return false;
    }
}

// The type of a date, time or boolean column; empty for any other.
String TemporalTypeName(int16_t SQLType) {
    switch (SQLType) {
    case SQL_TYPE_DATE:
        return "DATE";
    case SQL_TYPE_TIME:
        return "TIME";
    case SQL_TIMESTAMP:
        return "TIMESTAMP";
    case SQL_BOOLEAN:
        return "BOOLEAN";
    default:
        return String();
    }
}

bool IsBatchKind(uint8_t Kind) {
    return Kind == skInsert || Kind == skUpdate || Kind == skDelete || Kind == skReturning ||
           Kind == skExecuteProcedure || Kind == skUpdateOrInsert || Kind == skMerge;
}

// Bytes of an entry in the input message: its data, the length word of a VARYING and
// the null indicator, aligned as the engine lays them out.
int64_t MessageBytes(TSQLVARAccessor& Var) {
    const int64_t Data = Var.sqllen() + ((Var.sqltype() & ~1) == SQL_VARYING ? 2 : 0);
    return (Data + 2 + 7) / 8 * 8;
}

bool IsBlank(char C) {
    return static_cast<unsigned char>(C) <= ' ';
}

// Bytes of every storage type of a NUMERIC or DECIMAL: what any value of it may use.
int32_t StorageDigits(int16_t SQLType) {
    return SQLType == SQL_SHORT ? 4 : SQLType == SQL_LONG ? 9 : 18;
}

// " CHARACTER SET name" of a character-set id; empty for an id without a known name.
String CharsetClause(int32_t CharsetId) {
    if (CharsetId < 0 || CharsetId >= CharSetMapSize) return String();
    const TCharsetMap& Charset = CharSetMap[static_cast<size_t>(CharsetId)];
    const String Name = Charset.CharSetName;
    if (Charset.CharSetWidth == 0 || Name.find(' ') != String::npos) return String();
    return " CHARACTER SET " + Name;
}

// The statement's tail as it follows every row: a ";" ends it unless one is there
// outside strings and comments, and a line comment at its end gets a line break so
// that it cannot swallow what follows.
String RowTail(const String& Tail) {
    auto Parser = TParser::Create<TJexParser>(Tail);
    Parser->SetOmitBlank(false);
    Parser->SetOmitComment(false);
    bool HasSemicolon = false;
    bool EndsInLineComment = false;
    String Lexem;
    for (int32_t Code = Parser->GetNext(Lexem); Code != TokenEnd; Code = Parser->GetNext(Lexem)) {
        if (Code == TokenBlank) continue;
        if (Code == lxSemicolon) HasSemicolon = true;
        EndsInLineComment = Code == TokenComment && Lexem.rfind("--", 0) == 0;
    }
    String Result = Tail;
    if (EndsInLineComment) Result += '\n';
    if (!HasSemicolon) Result += ';';
    return Result;
}

// An INSERT of one row of values: each execution that succeeds stores one row, and the
// server counts one, through a view and its triggers too.
bool InsertsOneRow(const String& SQL) {
    auto Parser = TParser::Create<TJexParser>(SQL);
    int32_t Depth = 0;
    bool Values = false;
    String Lexem;
    for (int32_t Code = Parser->GetNext(Lexem); Code != TokenEnd; Code = Parser->GetNext(Lexem)) {
        if (Code == lxLeftParen) ++Depth;
        if (Code == lxRightParen) --Depth;
        if (Depth != 0) continue;
        if (Code == lxSELECT || Code == lxWITH) return false;
        if (Code == lxVALUES) Values = true;
    }
    return Values;
}

constexpr char BlockPlace[] = "At block line: ";
constexpr size_t BlockPlaceSize = sizeof(BlockPlace) - 1;

size_t NumberAt(const String& Text, size_t& P) {
    size_t N = 0;
    while (P < Text.size() && Text[P] >= '0' && Text[P] <= '9' && N < 100000000)
        N = N * 10 + static_cast<size_t>(Text[P++] - '0');
    return N;
}

// The last "At block line: L, col: C" of Message: where it stands and how long it is,
// and the byte offset it names in Text (npos when none).
struct TBlockPlace {
    size_t At = String::npos;
    size_t Size = 0;
    size_t Offset = String::npos;
};

TBlockPlace FindBlockPlace(const String& Message, const String& Text) {
    TBlockPlace Result;
    const size_t At = Message.rfind(BlockPlace);
    if (At == String::npos) return Result;
    size_t P = At + BlockPlaceSize;
    const size_t Line = NumberAt(Message, P);
    if (Message.compare(P, 7, ", col: ") != 0) return Result;
    P += 7;
    const size_t Column = NumberAt(Message, P);
    Result.At = At;
    Result.Size = P - At;
    size_t Offset = 0;
    for (size_t L = 1; L < Line && Offset != String::npos; ++L) {
        Offset = Text.find('\n', Offset);
        if (Offset != String::npos) ++Offset;
    }
    if (Offset != String::npos && Column >= 1) Result.Offset = Offset + Column - 1;
    return Result;
}

// Message naming the batch's row Row as its last line, in place of the block's place.
String WithBatchRow(const String& Message, int32_t Row) {
    const String Named = "At batch row: " + std::to_string(Row);
    String Text = Message;
    const TBlockPlace Place = FindBlockPlace(Message, String());
    if (Place.At != String::npos) {
        // The place follows the line of a trigger or procedure after a '\n'.
        size_t From = Place.At;
        if (From > 0 && (Text[From - 1] == '\n' || Text[From - 1] == '\r')) --From;
        Text = Message.substr(0, From) + Message.substr(Place.At + Place.Size);
    }
    // The lines of the server's messages end in '\r'.
    return Text.empty() ? Named : Text + "\r" + Named;
}

// Error, naming the batch's row Row; its SQL code's message stays the server's.
EJexError NamedBatchRowError(const EJexError& Error, int32_t Row) {
    return EJexError(Error.ErrorCode(), Error.ErrorNumber(), WithBatchRow(Error.Message(), Row),
                     Error.SQLErrorMsg());
}

// Restores a command's batch window when a batch ends, however it ends.
class TBatchWindowGuard {
public:
    explicit TBatchWindowGuard(TZrCommand& Command) : FCommand(Command) {}
    ~TBatchWindowGuard() {
        FCommand.SetBatchIters(1);
        FCommand.SetBatchOffset(0);
    }
    TBatchWindowGuard(const TBatchWindowGuard&) = delete;
    TBatchWindowGuard& operator=(const TBatchWindowGuard&) = delete;

private:
    TZrCommand& FCommand;
};

} // namespace

// ---- Batch command ----

void TGDSCommand::CreateBatchCommand() {
    const bool Made = GetBatchCommand() == nullptr;
    TZrCommand::CreateBatchCommand();
    auto& Batch = static_cast<TGDSCommand&>(*GetBatchCommand());
    // It follows this command to another connection or transaction.
    Batch.SetConnection(FConnection);
    Batch.SetTransaction(FTransaction);
    if (Made) {
        Batch.SetAfterExecute(FAfterExecute);
        // It runs its own text; describing it would only add parameters nobody binds.
        Batch.SetUseDescribeParams(false);
    }
}

bool TGDSCommand::IsValidBatchSQL() const {
    return TZrCommand::IsValidBatchSQL() || FStatementKind == skExecuteProcedure ||
           FStatementKind == skUpdateOrInsert || FStatementKind == skMerge;
}

String TGDSCommand::GetBatchSavepointName() const {
    char Name[32];
    std::snprintf(Name, sizeof(Name), "SAVEPOINT_BU_%016llX",
                  static_cast<unsigned long long>(FSerial));
    return Name;
}

// ---- The batch's savepoint ----

// The statement runs on this command's attachment in its transaction, where the batch
// works, from a statement kept prepared in Slot: a batch of a few groups would
// otherwise spend more on having its savepoint parsed than on one of its groups.
void TGDSCommand::RunBatchSavepointStatement(std::unique_ptr<TGDSCommand>& Slot, const char* Verb) {
    if (!Slot) {
        Slot = std::make_unique<TGDSCommand>();
        Slot->SetQueryRowsAffected(false);
    }
    TGDSCommand& Statement = *Slot;
    Statement.SetConnection(FGDSConnection);
    Statement.SetTransaction(FGDSTransaction);
    if (Statement.GetUserSQL().empty()) Statement.SetSQL(Verb + GetBatchSavepointName());
    if (!Statement.GetPrepared()) Statement.Prepare();
    Statement.Execute();
}

void TGDSCommand::SetBatchSavepoint() {
    RunBatchSavepointStatement(FBatchSavepoint, "SAVEPOINT ");
}

void TGDSCommand::RollbackBatchSavepoint() noexcept {
    try {
        RunBatchSavepointStatement(FBatchRollback, "ROLLBACK TO SAVEPOINT ");
    } catch (...) { // the batch's own error is the one to report
    }
}

// ---- ExecuteBatch (Iters, Offset) ----

void TGDSCommand::CheckBatchParams(int32_t Iters, int32_t Offset) {
    if (Iters < 1 || Offset < 0) throw Exception(SInvalidBatchParameters);
    const int64_t Needed = int64_t{Offset} + Iters;
    // Every input value must be there: a row past an array's end would go as null.
    for (int32_t I = 0; I < FParams.Count(); ++I) {
        TParamDesc& Param = *FParams[I];
        if (Param.IsInputLike() || Param.GetParamType() == pdInputOutput) {
            if (std::max(Param.GetArraySize(), 1) < Needed)
                throw Exception(SInvalidBatchParameters);
        }
    }
    // Output values of every row are read back: room for them.
    for (int32_t I = 0; I < FParams.Count(); ++I) {
        TParamDesc& Param = *FParams[I];
        if (!Param.IsInputLike() && Param.GetArraySize() < Needed)
            Param.SetArraySize(static_cast<int32_t>(Needed));
    }
}

void TGDSCommand::DescribeForBatch() {
    // Described afresh: binding rewrites the entries' types and lengths. Batch after batch
    // of the same statement, with no binding in between, keeps the description.
    if (GetPrepared() && FBatchDescribed) return;
    const bool OldDescribe = FUseDescribeParams;
    try {
        if (!GetPrepared()) {
            FUseDescribeParams = false;
            Prepare();
        }
        FUseDescribeParams = OldDescribe;
        FillSQLDA(true);
        FBatchDescribed = true;
    } catch (...) {
        FUseDescribeParams = OldDescribe;
        throw;
    }
}

int32_t TGDSCommand::BatchGroupSize(int32_t Iters, const String& Signature) {
    const int32_t InCount = FInXSQLDA->Sqld();
    const int32_t OutCount = FSQLType != stSelect ? FOutXSQLDA->Sqld() : 0;
    int64_t RowSize = 0;
    for (int32_t I = 0; I < InCount && I < FInXSQLDA->VarCount(); ++I)
        RowSize += EntryOverhead + FInXSQLDA->Vars(I).sqllen();
    for (int32_t I = 0; I < OutCount && I < FOutXSQLDA->VarCount(); ++I)
        RowSize += EntryOverhead + FOutXSQLDA->Vars(I).sqllen();
    const int64_t MaxSQL = FGDSConnection->GetMaxSQLLength();
    int64_t N = RowSize >= 1 ? MaxSQL / RowSize : MaxSQL;
    // The processed text in UTF-8 is never shorter than in an 8-bit code page.
    const int64_t RowText =
        static_cast<int64_t>(FSQL.size()) + int64_t{InCount + OutCount} * EntryTextLength + 4;
    N = std::min(N, MaxSQL / RowText);
    N = std::min<int64_t>(N, Iters);
    // MERGE counts as UPDATE OR INSERT, whatever type the server gives it.
    const bool UpdateOrInsert = FStatementKind == skUpdateOrInsert || FStatementKind == skMerge;
    const int32_t Limit = UpdateOrInsert         ? MaxUpdateOrInsertRows
                          : FSQLType == stUpdate ? MaxUpdateRows
                                                 : MaxBatchRows;
    N = std::min<int64_t>(N, Limit);
    if (Signature == FBatchFitSignature) N = std::min<int64_t>(N, FBatchFitRows);
    int64_t RowBytes = 0;
    for (int32_t I = 0; I < InCount && I < FInXSQLDA->VarCount(); ++I)
        RowBytes += MessageBytes(FInXSQLDA->Vars(I));
    // All rows past the budget too: the savepoint a second group needs costs less than
    // the larger group.
    const int64_t Budget = BatchOverNetwork() ? NetworkGroupMessageBudget : GroupMessageBudget;
    if (RowBytes > 0) N = std::min(N, std::max<int64_t>(Budget / RowBytes, MinBudgetRows));
    auto Result = static_cast<int32_t>(N);
    if (Result >= 2 && FStatementKind != skReturning && Result < Iters) {
        const int32_t D = GetMaxDevider(Iters, Result);
        if (D >= 2 && D >= Result / 5) Result = D;
    }
    return Result;
}

bool TGDSCommand::BatchOverNetwork() {
    const isc_db_handle Handle = FGDSConnection->GetDatabaseHandle();
    if (Handle != FBatchSiteHandle) {
        // Asked once per attachment: over the network the question is a round trip. It
        // only tunes the group size, so a client that cannot answer counts as local.
        try {
            FBatchSiteRemote = FGDSConnection->DatabaseInfo().GetIsRemoteConnect();
        } catch (const Exception&) {
            FBatchSiteRemote = false;
        }
        FBatchSiteHandle = Handle;
    }
    return FBatchSiteRemote;
}

void TGDSCommand::ExecuteBatch(int32_t Iters, int32_t Offset) {
    if (FState == csExecuting) return;
    if (!IsBatchKind(FStatementKind)) throw Exception(SInvalidBatchOperation);
    CheckBatchParams(Iters, Offset);
    CheckDatabase();
    CheckTransaction();
    CreateBatchCommand();
    // Servers without EXECUTE BLOCK, and procedure calls, whose outputs are read per row.
    bool RowByRow = !FGDSConnection->IsFBServer() || FGDSConnection->GetMajorServerVersion() < 2 ||
                    FStatementKind == skExecuteProcedure;
    SetExecuting(true);
    const bool WasUnprepared = !GetPrepared();
    try {
        int32_t N = 1;
        String Signature;
        try {
            DescribeForBatch();
            Signature = BatchSignature();
            N = BatchGroupSize(Iters, Signature);
        } catch (...) {
            SetExecuting(false);
            throw;
        }
        // RETURNING gives one row per execution; a group must match the positions found.
        if (N < 2 || FStatementKind == skReturning ||
            static_cast<int32_t>(FParamsInfo.size()) != FInXSQLDA->Sqld())
            RowByRow = true;
        if (RowByRow)
            ExecuteBatchRows(Iters, Offset);
        else
            ExecuteBatchGroups(Iters, Offset, N, Signature);
    } catch (...) {
        if (WasUnprepared && GetPrepared()) {
            try {
                Unprepare();
            } catch (...) { // the batch's error is the one to report
            }
        }
        throw;
    }
    if (WasUnprepared && GetPrepared()) Unprepare();
}

void TGDSCommand::FinishBatch(bool Success, int32_t Rows, int32_t Processed) {
    SetExecuting(false);
    if (Success) {
        FRowsAffected = Rows;
        FRowsPending = false;
        FRowsError = nullptr;
        SetProcessedBatchIters(Processed);
    }
    if (FAfterExecute) FAfterExecute(Success);
}

void TGDSCommand::RunBatchRows(int32_t First, int32_t Rows, int64_t& Affected) {
    TBatchWindowGuard Window(*this);
    for (int32_t K = 0; K < Rows; ++K) {
        FBatchIters = 1;
        FBatchOffset = First + K;
        try {
            InternalExecute();
            ReadOutParams();
        } catch (const EJexError& E) {
            throw NamedBatchRowError(E, FBatchRowBase + First + K);
        }
        Affected += GetRowsAffectedCount();
    }
}

void TGDSCommand::ExecuteBatchRows(int32_t Iters, int32_t Offset) {
    try {
        SetBatchSavepoint();
    } catch (...) {
        SetExecuting(false);
        throw;
    }
    int64_t Rows = 0;
    try {
        RunBatchRows(Offset, Iters, Rows);
    } catch (...) {
        SetExecuting(false);
        RollbackBatchSavepoint();
        if (FAfterExecute) FAfterExecute(false);
        throw;
    }
    FinishBatch(true, static_cast<int32_t>(std::min<int64_t>(Rows, INT32_MAX)), Iters);
}

void TGDSCommand::PrepareBatchGroup(int32_t N, const String& Signature, bool CountRows) {
    auto& Batch = static_cast<TGDSCommand&>(*GetBatchCommand());
    // The prepared text serves again for the same statement and row count.
    if (Batch.GetPrepared() && FBatchSignature == Signature && FLastBatchSize == N) return;
    FLastBatchSize = 0;
    Batch.Unprepare();
    Batch.SetSQL(BatchSQL(N, CountRows, &FBatchRowStarts));
    Batch.Prepare();
    // It runs and counts as the user's statement, not as a procedure call.
    Batch.SetSQLType(FSQLType);
    Batch.SetStatementKind(FStatementKind);
    FLastBatchSize = N;
    FBatchSignature = Signature;
}

int32_t TGDSCommand::FitBatchGroup(int32_t Iters, int32_t N, const String& Signature,
                                   bool CountRows) {
    while (N >= 2) {
        try {
            PrepareBatchGroup(N, Signature, CountRows);
            return N;
        } catch (const EJexError& E) {
            // What a single execution runs, a block of fewer rows runs: the server's
            // limits of one request (contexts, message and block size) are what a
            // statement prepared alone can refuse here.
            if (IsAttachmentLost(E.ErrorNumber())) throw;
            FBatchFitSignature = Signature;
            FBatchFitRows = N / 2;
            N = BatchGroupSize(Iters, Signature);
        }
    }
    return 1;
}

void TGDSCommand::ExecuteBatchGroups(int32_t Iters, int32_t Offset, int32_t GroupSize,
                                     const String& Signature) {
    auto& Batch = static_cast<TGDSCommand&>(*GetBatchCommand());
    // The blocks report their rows themselves: asking the server would cost a round trip
    // per group. Rows of values need no counting: each one stored is one.
    const bool OneRowEach =
        FQueryRowsAffected && FStatementKind == skInsert && InsertsOneRow(FUserSQL);
    // A MERGE's ROW_COUNT counts a source row that matched and changed nothing: its
    // blocks ask the server what they changed, one call a group.
    const bool AskRows = FQueryRowsAffected && FStatementKind == skMerge;
    const bool CountRows = FQueryRowsAffected && !OneRowEach && !AskRows;
    Batch.SetQueryRowsAffected(AskRows);
    Batch.ReportGroupRows(CountRows);
    int32_t N = GroupSize;
    bool UseSavepoint = false;
    try {
        N = FitBatchGroup(Iters, N, Signature, CountRows);
        UseSavepoint = N != Iters;
        if (N >= 2 && UseSavepoint) SetBatchSavepoint();
    } catch (...) {
        FLastBatchSize = 0;
        SetExecuting(false);
        if (FAfterExecute) FAfterExecute(false);
        throw;
    }
    if (N < 2) return ExecuteBatchRows(Iters, Offset);
    int64_t Rows = 0;
    int32_t Done = 0;
    try {
        TBatchWindowGuard Window(Batch);
        while (Done < Iters) {
            N = std::min(N, Iters - Done);
            PrepareBatchGroup(N, Signature, CountRows);
            Batch.SetBatchIters(N);
            Batch.SetBatchOffset(Offset + Done);
            try {
                Batch.InternalExecute();
            } catch (const EJexError& E) {
                throw BatchGroupError(E, Offset + Done, N, UseSavepoint);
            }
            if (CountRows) Rows += Batch.FGroupRows->Rows;
            if (OneRowEach) Rows += N;
            if (AskRows) Rows += Batch.GetRowsAffectedCount();
            Done += N;
        }
    } catch (...) {
        FLastBatchSize = 0;
        SetExecuting(false);
        if (UseSavepoint) RollbackBatchSavepoint();
        if (FAfterExecute) FAfterExecute(false);
        throw;
    }
    FinishBatch(true, static_cast<int32_t>(std::min<int64_t>(Rows, INT32_MAX)), Done);
}

EJexError TGDSCommand::BatchGroupError(const EJexError& Error, int32_t First, int32_t Rows,
                                       bool UnderSavepoint) {
    const auto& Batch = static_cast<const TGDSCommand&>(*GetBatchCommand());
    const size_t Place = FindBlockPlace(Error.Message(), Batch.GetUserSQL()).Offset;
    if (Place != String::npos) {
        const auto Row = std::upper_bound(FBatchRowStarts.begin(), FBatchRowStarts.end(), Place);
        if (Row != FBatchRowStarts.begin())
            return NamedBatchRowError(Error,
                                      FBatchRowBase + First +
                                          static_cast<int32_t>(Row - FBatchRowStarts.begin()) - 1);
    }
    if (IsAttachmentLost(Error.ErrorNumber())) return Error;
    // The server undid the block: its rows again, alone, as far as the first that fails,
    // whose error is then a single execution's; then undone with the batch (or by a
    // savepoint of their own).
    std::optional<EJexError> RowError;
    try {
        if (!UnderSavepoint) SetBatchSavepoint();
        int64_t Affected = 0;
        try {
            RunBatchRows(First, Rows, Affected);
        } catch (const EJexError& E) {
            RowError = E;
        }
        if (!UnderSavepoint) {
            RollbackBatchSavepoint();
            FGDSTransaction->ReleaseSavepoint(GetBatchSavepointName());
        }
    } catch (const Exception&) { // the group's error is the one to report
    }
    return RowError ? *RowError : Error;
}

// ---- Generated text ----

void TGDSCommand::ReportGroupRows(bool Value) {
    if (!Value) {
        FGroupRows.reset();
        return;
    }
    if (FGroupRows) return;
    FGroupRows = std::make_unique<TGroupRows>();
    XSQLDA& Out = FGroupRows->Out;
    Out.version = SQLDA_VERSION1;
    Out.sqln = Out.sqld = 1;
    XSQLVAR& Var = Out.sqlvar[0];
    Var.sqltype = SQL_INT64 | 1;
    Var.sqllen = sizeof(ISC_INT64);
    Var.sqldata = reinterpret_cast<ISC_SCHAR*>(&FGroupRows->Rows);
    Var.sqlind = &FGroupRows->Null;
}

String TGDSCommand::BatchSignature() const {
    // Blocks that count their rows have a text of their own.
    String Result = FQueryRowsAffected ? "#" + FUserSQL : FUserSQL;
    for (const TParamPosition& Position : FParamsInfo) {
        const TParamDesc* Param = Position.ParamRef;
        Result += '\x01';
        if (Param != nullptr)
            Result += std::to_string(Param->GetDataType()) + "," +
                      std::to_string(Param->GetPrecision()) + "," +
                      std::to_string(Param->GetScale());
    }
    return Result;
}

String TGDSCommand::BatchArgumentType(const TJexParamDesc& Param, TSQLVARAccessor& SQLVAR) {
    const uint16_t DT = Param.GetDataType();
    const auto SQLType = static_cast<int16_t>(SQLVAR.sqltype() & ~1);
    const int16_t SQLScale = SQLVAR.sqlscale();
    // Text for a number, date, time or boolean column is declared as the column: the
    // engine converts it on the way into the block as it does into a single row's
    // statement, where an argument as long as the column's bytes would truncate it.
    const bool ColumnTakesText = IsParamTextType(DT) && IsConvertedFromText(SQLType);
    if (ColumnTakesText) {
        const String Temporal = TemporalTypeName(SQLType);
        if (!Temporal.empty()) return Temporal;
    }
    // Numbers keep the statement's own exact type: a scaled column's values would lose
    // digits in DOUBLE PRECISION, and a precision above 18 is refused before Firebird 4.
    // A boolean for an integer or scaled column goes as 1 or 0, as a single row's does.
    if (IsNumberType(DT) || DT == dtBoolean || ColumnTakesText) {
        if (SQLType == SQL_SHORT || SQLType == SQL_LONG || SQLType == SQL_INT64) {
            if (SQLScale < 0)
                return "NUMERIC(" + std::to_string(StorageDigits(SQLType)) + "," +
                       std::to_string(-SQLScale) + ")";
            return SQLType == SQL_SHORT ? "SMALLINT" : SQLType == SQL_LONG ? "INTEGER" : "BIGINT";
        }
        if (SQLType == SQL_DOUBLE) return "DOUBLE PRECISION";
        if (SQLType == SQL_FLOAT) return "FLOAT";
    }
    // A blob goes in as the statement takes it: a text blob labelled binary, or with
    // another character set, would reach its column unconverted.
    if (SQLType == SQL_BLOB) {
        const String Charset = CharsetClause(SQLVAR.sqlscale());
        if (SQLVAR.sqlsubtype() == 1 && !Charset.empty()) return "BLOB SUB_TYPE TEXT" + Charset;
    }
    int32_t Length = SQLVAR.sqllen();
    if (IsParamTextType(DT) || DT == dtUnknown) {
        const uint16_t CharLength =
            FGDSConnection->GetCharLength(SQLVAR.sqlsubtype() & 0xFF, SQLVAR.sqlname());
        if (CharLength > 0) Length /= CharLength;
    }
    int32_t Precision = Param.GetPrecision();
    int32_t Scale = Param.GetScale();
    // A described INT128 parameter's precision is its field size, not the column's digits:
    // the block takes the column's own range.
    const bool Int128 = SQLType == SQL_INT128 && SQLVAR.sqlsubtype() >= 1;
    if ((DT == dtBCD || DT == dtFMTBCD || Int128) && (Precision == 0 || Int128)) {
        Precision = Int128 ? BcdInt128Precision : BcdPrecision;
        Scale = std::abs(SQLScale);
    }
    // Text longer than a VARCHAR holds is declared as the CHAR it is.
    if (SQLType == SQL_TEXT && IsParamTextType(DT) && Length > MaxVaryingArgument)
        return "CHAR(" + std::to_string(Length) + ")" + CharsetClause(SQLVAR.sqlsubtype() & 0xFF);
    String Result = DataTypeName(DT, Length, Precision, Scale, SQLType, SQLVAR.sqlsubtype(), false);
    // Text takes the character set the statement's parameter is described with, as a
    // single row's value does: in the database's default set a value for a column of
    // another set would be converted twice, or refused.
    if ((SQLType == SQL_TEXT || SQLType == SQL_VARYING) && Result.rfind("VARCHAR(", 0) == 0 &&
        Result.back() == ')')
        Result += CharsetClause(SQLVAR.sqlsubtype() & 0xFF);
    return Result;
}

String TGDSCommand::GetBatchSQL(int32_t Iters) {
    return BatchSQL(Iters, false);
}

String TGDSCommand::BatchSQL(int32_t Iters, bool CountRows, std::vector<size_t>* RowStarts) {
    // The positions were found in the SQL as stored: the pieces come from the same text,
    // with only its leading and trailing blanks left out.
    const String& SQL = FUserSQL;
    size_t Begin = 0;
    size_t End = SQL.size();
    while (Begin < End && IsBlank(SQL[Begin]))
        ++Begin;
    while (End > Begin && IsBlank(SQL[End - 1]))
        --End;
    const bool HasParams = !FParamsInfo.empty();
    const size_t TailStart =
        HasParams ? std::min(static_cast<size_t>(FParamsInfo.back().EndPosition) + 1, End) : Begin;
    const String Tail = RowTail(SQL.substr(TailStart, End - TailStart));

    String Result = "EXECUTE BLOCK ";
    if (HasParams) {
        Result += '(';
        int32_t C = 0;
        for (int32_t Row = 0; Row < Iters; ++Row) {
            for (size_t I = 0; I < FParamsInfo.size(); ++I) {
                if (C >= 1) Result += ',';
                const auto& Param = static_cast<const TJexParamDesc&>(*FParamsInfo[I].ParamRef);
                TSQLVARAccessor& SQLVAR = FInXSQLDA->Vars(static_cast<int32_t>(I));
                Result += "p" + std::to_string(C) + " " + BatchArgumentType(Param, SQLVAR) + " = ?";
                ++C;
            }
        }
        Result += ") ";
    }
    // An unlikely name: a statement's unknown name must not find it. With the SUSPEND
    // the block is a singleton whose one row comes back with its execution.
    static const String Rows = "ZEMFA$ROWS";
    if (CountRows) Result += "RETURNS (" + Rows + " BIGINT) ";
    Result += "AS BEGIN ";
    if (CountRows) Result += Rows + " = 0; ";
    int32_t Counter = 0;
    if (RowStarts != nullptr) RowStarts->clear();
    for (int32_t Row = 0; Row < Iters; ++Row) {
        if (RowStarts != nullptr) RowStarts->push_back(Result.size());
        size_t Pos = Begin;
        for (const TParamPosition& Position : FParamsInfo) {
            const auto Start = static_cast<size_t>(Position.StartPosition);
            Result.append(SQL, Pos, Start - Pos);
            Result += ":p" + std::to_string(Counter++);
            Pos = static_cast<size_t>(Position.EndPosition) + 1;
        }
        Result += Tail;
        if (CountRows) Result += Rows + " = " + Rows + " + ROW_COUNT;";
    }
    if (CountRows) Result += " SUSPEND;";
    Result += " END";
    return Result;
}

// ---- Binding of a batch command ----

void TGDSCommand::BindParamItem(TJexParamDesc& Param, TSQLVARAccessor& SQLVAR, int32_t BufIndex,
                                bool InputText, const TInputShape* Shape,
                                const TInputShape* IntegerEntry) {
    const int32_t ItemIndex = BufIndex + FBatchOffset;
    const bool IsNull = Param.GetItemNull(ItemIndex);
    Variant Holder;
    const Variant& Value = Param.GetItemValue(ItemIndex, Holder);
    Param.SyncIndicator(BufIndex, IsNull);
    void* Data = nullptr;
    if (InputText && !IsNull) {
        Data = Param.GetInternalValuePtr(BufIndex);
        const std::string_view Text = FTextViews[static_cast<size_t>(BufIndex)];
        WriteText(Param, Text.data(), Text.size(), Data, SQLVAR, Shape);
    } else if (!IsNull) {
        FBindItemIndex = ItemIndex;
        Data = ConvertParamValue(Param, Value, Param.GetInternalValuePtr(BufIndex), SQLVAR);
    }
    SQLVAR.sqlind(Param.GetIndicatorPtr(BufIndex));
    SQLVAR.sqlprecision(0);
    SetBoundType(Param, SQLVAR, IsNull, Value, IntegerEntry);
    SQLVAR.sqldata(Data);
}

void TGDSCommand::BindBatchParams() {
    const std::vector<TParamPosition>& Info = *BatchParamsInfo();
    const auto Occurrences = static_cast<int32_t>(Info.size());
    const int32_t Rows = std::max(FBatchIters, 1);
    CheckSQLDA(Occurrences * Rows, 0);
    // Row r takes entries r * occurrences onwards, in the order of the arguments p0, p1...
    for (int32_t K = 0; K < Occurrences; ++K) {
        auto& Param = static_cast<TJexParamDesc&>(*Info[static_cast<size_t>(K)].ParamRef);
        const uint16_t DT = Param.GetDataType();
        const bool InputText = IsParamTextType(DT);
        int32_t MinItemBytes = InputText || IsParamBytesType(DT) ? PrepareTexts(Param, Rows) : 0;
        // Text goes as the block declares its argument wherever it fits: the engine then
        // takes the value as it is instead of converting it. Every row's argument is
        // declared alike.
        const TInputShape* Shape = InputText ? InputTextShape(K) : nullptr;
        if (Shape != nullptr) MinItemBytes = std::max(MinItemBytes, Shape->SQLLen + 2);
        TSQLVARAccessor& First = FInXSQLDA->Vars(K);
        Param.AllocBindBuffer(Rows, First, MinItemBytes);
        // A boolean for an argument declared as a number goes as the number.
        const TInputShape* IntegerEntry = DT == dtBoolean ? InputIntegerShape(Param, K) : nullptr;
        BindParamItem(Param, First, 0, InputText, Shape, IntegerEntry);
        if (IsPlainInput(Param)) {
            BindPlainRows(Param, K, Occurrences, Rows);
            continue;
        }
        if (IsPlainTextInput(Param)) {
            BindTextRows(Param, K, Occurrences, Rows, Shape);
            continue;
        }
        for (int32_t Row = 1; Row < Rows; ++Row)
            BindParamItem(Param, FInXSQLDA->Vars(Row * Occurrences + K), Row, InputText, Shape,
                          IntegerEntry);
    }
}

void TGDSCommand::WriteBatchBlobParams() {
    const std::vector<TParamPosition>& Info = *BatchParamsInfo();
    const int32_t Rows = std::max(FBatchIters, 1);
    std::vector<const TParamDesc*> Written;
    for (const TParamPosition& Position : Info) {
        auto& Param = static_cast<TJexParamDesc&>(*Position.ParamRef);
        if (!IsBlobParamType(Param.GetDataType()) || Param.GetBindBuffer() == nullptr) continue;
        if (std::find(Written.begin(), Written.end(), &Param) != Written.end()) continue;
        Written.push_back(&Param);
        for (int32_t Row = 0; Row < Rows; ++Row)
            WriteBlobParam(*this, Param, FBatchOffset + Row, *Param.GetIndicatorPtr(Row) == -1);
    }
}

// ---- ExecuteBatch (Statements) ----

void TGDSCommand::ExecuteBatch(const std::vector<String>& Statements) {
    if (Statements.empty()) return;
    CheckDatabase();
    if (FGDSTransaction == nullptr) zemfa::RaiseError(STransactionNotAssigned);
    const bool Unicode = FGDSConnection->GetUseUnicode();
    // The client's texts, each freed by its holder whatever the outcome.
    std::vector<TGDSString> Held;
    std::vector<char*> Texts;
    Held.reserve(Statements.size());
    Texts.reserve(Statements.size());
    for (const String& Statement : Statements) {
        Held.push_back(StringToPtrGDS(Statement, Unicode));
        Texts.push_back(Held.back().get());
    }
    std::vector<unsigned long> RowCounts(Statements.size(), 0);
    TGDS& GDS = *GetGDS();
    ISC_STATUS Result;
    {
        TGDSCall Busy(GDS);
        Result = GDS.isc_dsql_batch_execute_immed(
            StatusVector(), FGDSConnection->DatabaseHandleCell(),
            FGDSTransaction->TransactionHandleCell(),
            static_cast<unsigned short>(FGDSConnection->GetSQLDialect()), Texts.size(),
            Texts.data(), RowCounts.data());
    }
    if (Result > 0) RaiseStatus(StatusVector(), &Statements);
}

} // namespace zemfa
