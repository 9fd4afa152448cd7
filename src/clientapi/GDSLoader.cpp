/*
 * Sends table rows to the server through a single parameterised statement. Prepare builds the part
 * up to "VALUES (" from the column names, and GenerateSQL adds the parameters, prepares the
 * command and sizes their arrays. PutColumnData then writes values into array slots and calls
 * FlushRows when a new row begins after a full batch; DoLoad sends what is left. Rows are numbered
 * from 1 by the caller, while FLastRow and FLoadedRows work from 0, and the slot of a row is its
 * distance from FLoadedRows. Prepare must succeed before values are put, and Reset makes it
 * necessary again.
 */
#include "clientapi/GDSLoader.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/JexBlobParams.h"
#include "clientapi/JexProps.h"
#include "framework/KyConsts.h"

#include <algorithm>

namespace zemfa {

namespace {

std::unique_ptr<TZrLoaderColumn> NewGDSLoaderColumn() {
    return std::make_unique<TGDSLoaderColumn>();
}

} // namespace

std::unique_ptr<TZrLoader> NewGDSLoader() {
    return std::make_unique<TGDSLoader>();
}

TZrLoaderClass TGDSConnection::GetLoaderClass() const {
    return &NewGDSLoader;
}

TGDSLoader::TGDSLoader() : FCommand(std::make_unique<TGDSCommand>()) {
    // PutColumnData tells blob parameters from plain ones by their data type, so the parameters
    // have to be described.
    FCommand->SetProp(pidDescribeParams, Variant(true));
    FCommand->SetProp(pidQueryRowsAffected, Variant(false));
}

TGDSLoader::~TGDSLoader() {
    ReleaseObjects();
}

void TGDSLoader::SetConnection(TZrConnection* Value) {
    // The cast is checked before the base class sees the connection, so a refused one leaves the
    // loader as it was.
    auto* Connection = dynamic_cast<TGDSConnection*>(Value);
    if (Value != nullptr && Connection == nullptr)
        throw Exception("The loader needs a connection of the client API");
    TZrLoader::SetConnection(Value);
    FGDSConnection = Connection;
}

bool TGDSLoader::SetProp(int32_t Prop, const Variant& Value) {
    switch (Prop) {
    case pidInsertMode:
        // The mode is stored unchecked; Prepare throws if it is neither of the two enum values.
        FInsertMode = static_cast<_TJexInsertMode>(Value.AsInteger());
        return true;
    case pidRowsPerBatch:
        SetRowsPerBatch(Value.AsInteger());
        return true;
    default:
        return TZrLoader::SetProp(Prop, Value);
    }
}

bool TGDSLoader::GetProp(int32_t Prop, Variant& Value) {
    switch (Prop) {
    case pidInsertMode:
        Value = Variant(static_cast<uint8_t>(FInsertMode));
        return true;
    case pidRowsPerBatch:
        Value = Variant(FRowsPerBatch);
        return true;
    default:
        return TZrLoader::GetProp(Prop, Value);
    }
}

void TGDSLoader::SetRowsPerBatch(int32_t Value) {
    // The lower bound also keeps the range 1..FRowsPerBatch valid for std::clamp in Prepare. A new
    // value counts from the next Prepare on.
    if (Value < 1) throw Exception("Rows per batch must be at least 1");
    FRowsPerBatch = Value;
}

TZrLoaderColumnClass TGDSLoader::GetColumnClass() const {
    return &NewGDSLoaderColumn;
}

void TGDSLoader::Prepare() {
    Prepare(FRowsPerBatch);
}

void TGDSLoader::Prepare(int32_t RowCount) {
    TZrLoader::Prepare(RowCount);
    if (FInsertMode != _imInsert && FInsertMode != _imUpdateOrInsert)
        throw EAssertionFailed("Invalid insert mode");
    // With FRowsPerBatch at 50, a RowCount of 1000 gives 50, 20 gives 20 and 0 gives 1. Servers
    // other than Firebird 2 and later get one row per execution.
    const int32_t Rows =
        FGDSConnection->IsFBServer() && FGDSConnection->GetMajorServerVersion() >= 2
            ? std::clamp(RowCount, 1, FRowsPerBatch)
            : 1;
    // Names go in as names, quoted wherever the server needs it: a table or column
    // name can never turn into more SQL.
    const TSQLInfo& Info = FCommand->GetSQLInfo();
    String Header = FInsertMode == _imInsert ? "INSERT INTO " : "UPDATE OR INSERT INTO ";
    Header += Info.NormalizeName(GetTableName(), false, false) + "(";
    for (int32_t I = 0; I < ColumnCount(); ++I) {
        if (I > 0) Header += ',';
        Header += Info.NormalizeName(Columns(I).GetName(), GetQuoteNames(), false);
    }
    Header += ") VALUES (";
    FCommand->SetConnection(FGDSConnection);
    FCommand->SetTransaction(GetTransaction());
    FInsertHeader = Header;
    try {
        GenerateSQL(Rows);
    } catch (...) {
        // A non-empty header is what IsPutColumnDataAllowed tests, so a failed preparation must
        // not leave one behind.
        FInsertHeader.clear();
        throw;
    }
}

void TGDSLoader::GenerateSQL(int32_t Rows) {
    FCommand->Unprepare();
    FGeneratedRows = 0;
    // The old value objects go while the parameters that hold them still exist, before the new SQL
    // is set.
    ReleaseObjects();
    String SQL;
    SQL.reserve(static_cast<size_t>(FGDSConnection->GetMaxSQLLength()));
    SQL = FInsertHeader;
    for (int32_t I = 0; I < ColumnCount(); ++I) {
        if (I > 0) SQL += ',';
        // Parameters are named by column index, so Params()[Col] belongs to Columns(Col). Columns
        // A and B give "INSERT INTO T(A,B) VALUES (:P0,:P1)".
        SQL += ":P" + std::to_string(I);
    }
    SQL += ')';
    FCommand->SetSQL(SQL);
    // Kept prepared: every batch runs the same statement, and preparing it again for
    // each one would cost a round trip per batch.
    FCommand->Prepare();
    FGeneratedRows = Rows;
    for (int32_t I = 0; I < FCommand->Params().Count(); ++I)
        FCommand->Params()[I]->SetArraySize(Rows);
}

void TGDSLoader::PutColumnData(int32_t Col, int32_t Row, const Variant& Value) {
    CheckPutColumnData(Col, Row);
    // True at the first value of the next row when the batch is full. With 50 generated rows and
    // none loaded, row 50 leaves FLastRow at 49; row 51 equals 49 + 2 and 50 rows are pending, so
    // they are sent. FLoadedRows becomes 50 and row 51 takes slot 0.
    if (FLastRow != -1 && Row == FLastRow + 2 && FLastRow + 1 - FLoadedRows >= FGeneratedRows)
        FlushRows();
    PutCheckedColumnData(Col, Row, Value);
    auto& Param = static_cast<TJexParamDesc&>(*FCommand->Params()[Col]);
    const int32_t Index = Row - 1 - FLoadedRows;
    if (!IsBlobParamType(Param.GetDataType())) return Param.SetItemValue(Index, Value);
    // No blob is made for nothing: a null, empty or empty-text value is null.
    if (VarIsNull(Value) || VarIsEmpty(Value) || (VarIsStr(Value) && VarToStr(Value).empty())) {
        Param.SetItemObject(Index, nullptr);
        Param.SetItemNull(Index, true);
        return;
    }
    SetParamBlobValue(Param, Index, Value);
}

void TGDSLoader::FlushRows() {
    TParamDescs& Params = FCommand->Params();
    const int32_t Pending = FLastRow + 1 - FLoadedRows;
    int32_t Count = 1;
    if (Params.Count() > 0 && Params[0]->GetArraySize() >= 2) {
        Count = Pending == FGeneratedRows ? Params[0]->GetArraySize() : Pending;
        // An error names the row as the caller numbered it.
        FCommand->SetBatchRowBase(FLoadedRows + 1);
        FCommand->ExecuteBatch(Count, 0);
    } else {
        FCommand->Execute();
    }
    // Reached only when the execution did not throw; after an error the rows still count as
    // pending.
    FLoadedRows = FLastRow + 1;
    // The slots are reused by the next batch, so without this reset a column that is not put there
    // would repeat the value of an earlier row.
    if (!GetResetToNull()) return;
    for (int32_t I = 0; I < Params.Count(); ++I) {
        TParamDesc& Param = *Params[I];
        if (Param.GetArraySize() >= 2)
            for (int32_t J = 0; J < Count; ++J)
                Param.SetItemNull(J, true);
        Param.SetNull(true);
    }
}

void TGDSLoader::DoLoad() {
    if (FLastRow >= FLoadedRows) FlushRows();
}

void TGDSLoader::ReleaseObjects() {
    TParamDescs& Params = FCommand->Params();
    for (int32_t I = 0; I < Params.Count(); ++I) {
        TParamDesc& Param = *Params[I];
        // A parameter without an array still has slot 0, hence at least one pass.
        for (int32_t J = 0; J < std::max(Param.GetArraySize(), 1); ++J)
            Param.SetItemObject(J, nullptr);
    }
}

void TGDSLoader::Reset() {
    TZrLoader::Reset();
    // The objects are dropped before ClearParams removes the parameters that lead to them.
    ReleaseObjects();
    FCommand->Unprepare();
    FCommand->ClearParams();
    FInsertHeader.clear();
    FGeneratedRows = 0;
}

void TGDSLoader::Finish() {
    // This discards the parameter values, so pending rows must have been sent by DoLoad before.
    Reset();
    TZrLoader::Finish();
}

} // namespace zemfa
