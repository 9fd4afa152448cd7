// The bulk loader of the client API: one parameterised INSERT (or UPDATE OR INSERT) for
// the table's columns, whose parameter arrays take the rows and go to the server in
// batches through the command's batch execution.
#pragma once

#include "clientapi/GDSCommand.h"
#include "framework/ZrLoader.h"

#include <memory>

namespace zemfa {

class TGDSConnection;

enum _TJexInsertMode : uint8_t { _imInsert = 0, _imUpdateOrInsert = 1 };

class TGDSLoaderColumn : public TZrLoaderColumn {};

class TGDSLoader : public TZrLoader {
public:
    TGDSLoader();
    ~TGDSLoader() override;

    // Only a TGDSConnection (or null) is accepted.
    void SetConnection(TZrConnection* Value) override;
    // pidInsertMode (a byte) and pidRowsPerBatch (at least 1); others go to the base.
    bool SetProp(int32_t Prop, const Variant& Value) override;
    bool GetProp(int32_t Prop, Variant& Value) override;
    TZrLoaderColumnClass GetColumnClass() const override;

    // Prepare with the rows per batch as the row count.
    void Prepare() override;
    // Builds the statement for the columns and prepares it for batches of at most
    // RowCount rows (one row on servers without EXECUTE BLOCK).
    void Prepare(int32_t RowCount) override;
    // Sends the batch before the first value of the row after a full one.
    void PutColumnData(int32_t Col, int32_t Row, const Variant& Value) override;
    // Releases the values and the statement; Prepare is needed again.
    void Reset() override;
    void Finish() override;

    _TJexInsertMode GetInsertMode() const { return FInsertMode; }
    void SetInsertMode(_TJexInsertMode Value) { FInsertMode = Value; }
    int32_t GetRowsPerBatch() const { return FRowsPerBatch; }
    void SetRowsPerBatch(int32_t Value);
    // "INSERT INTO T(A,B) VALUES (" after Prepare; empty before.
    const String& GetInsertHeader() const { return FInsertHeader; }
    // Rows per execution of the generated statement.
    int32_t GetGeneratedRows() const { return FGeneratedRows; }
    TGDSCommand& GetCommand() const { return *FCommand; }

protected:
    bool IsPutColumnDataAllowed() const override { return !FInsertHeader.empty(); }
    // Sends the rows still pending.
    void DoLoad() override;

private:
    void GenerateSQL(int32_t Rows);
    void FlushRows();
    // Drops the value objects the parameters hold.
    void ReleaseObjects();

    TGDSConnection* FGDSConnection = nullptr;
    std::unique_ptr<TGDSCommand> FCommand;
    String FInsertHeader;
    int32_t FGeneratedRows = 0;
    _TJexInsertMode FInsertMode = _imInsert;
    int32_t FRowsPerBatch = 50;
};

// The loader class of a TGDSConnection.
std::unique_ptr<TZrLoader> NewGDSLoader();

} // namespace zemfa
