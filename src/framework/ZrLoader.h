// The framework's bulk loader base: the target table and its columns, values put row by
// row and column by column, and the bookkeeping of rows sent to the server. Derived
// loaders build the statement and send the rows.
#pragma once

#include "rtl/Variants.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zemfa {

class TZrConnection;
class TZrTransaction;

// One column of the loaded table.
class TZrLoaderColumn {
public:
    virtual ~TZrLoaderColumn() = default;

    const String& GetName() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    uint16_t GetDataType() const { return FDataType; }
    void SetDataType(uint16_t Value) { FDataType = Value; }
    int32_t GetSize() const { return FSize; }
    void SetSize(int32_t Value) { FSize = Value; }
    int32_t GetPrecision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; }
    int32_t GetScale() const { return FScale; }
    void SetScale(int32_t Value) { FScale = Value; }

private:
    String FName;
    uint16_t FDataType = 0;
    int32_t FSize = 0;
    int32_t FPrecision = 0;
    int32_t FScale = 0;
};

using TZrLoaderColumnClass = std::unique_ptr<TZrLoaderColumn> (*)();

class TZrLoader : public TObject {
public:
    TZrLoader();
    ~TZrLoader() override;
    TZrLoader(const TZrLoader&) = delete;
    TZrLoader& operator=(const TZrLoader&) = delete;

    TZrConnection* GetConnection() const { return FConnection; }
    virtual void SetConnection(TZrConnection* Value) { FConnection = Value; }
    // The loader's transaction; the connection's own one when none is set.
    TZrTransaction* GetTransaction() const;
    virtual void SetTransaction(TZrTransaction* Value) { FTransaction = Value; }
    const String& GetTableName() const { return FTableName; }
    void SetTableName(const String& Value) { FTableName = Value; }

    // ---- Columns ----
    virtual TZrLoaderColumnClass GetColumnClass() const;
    TZrLoaderColumn& AddColumn(const String& Name, uint16_t DataType = 0, int32_t Size = 0,
                               int32_t Precision = 0, int32_t Scale = 0);
    int32_t ColumnCount() const { return static_cast<int32_t>(FColumns.size()); }
    // Raises for an index outside the columns.
    TZrLoaderColumn& Columns(int32_t Index) const {
        if (Index < 0 || Index >= ColumnCount()) RaiseColumnIndex(Index);
        return *FColumns[static_cast<size_t>(Index)];
    }
    void ClearColumns() { FColumns.clear(); }

    // ---- Options ----
    // Column names go quoted into the statement.
    bool GetQuoteNames() const { return FQuoteNames; }
    void SetQuoteNames(bool Value) { FQuoteNames = Value; }
    // After each sent batch every value is null again; otherwise a column that later
    // rows leave unset repeats the value of the previous batch's row at that place.
    bool GetResetToNull() const { return FResetToNull; }
    void SetResetToNull(bool Value) { FResetToNull = Value; }
    virtual bool SetProp(int32_t Prop, const Variant& Value);
    virtual bool GetProp(int32_t Prop, Variant& Value);

    // ---- Loading ----
    // Checks the connection, table and columns and starts counting rows.
    virtual void Prepare();
    virtual void Prepare(int32_t RowCount);
    // Col counts from 0, Row from 1; rows come in order, each after the one before.
    virtual void PutColumnData(int32_t Col, int32_t Row, const Variant& Value);
    // Sends what is pending.
    void Load() { DoLoad(); }
    virtual void Finish();
    virtual void Reset();

    // 0-based index of the last row that received a value; -1 before the first.
    int32_t GetLastRow() const { return FLastRow; }
    // Rows already sent to the server.
    int32_t GetLoadedRows() const { return FLoadedRows; }

protected:
    virtual void DoPrepare() {}
    virtual void DoPutColumnData(int32_t /*Col*/, int32_t /*Row*/, const Variant& /*Value*/) {}
    virtual bool IsPutColumnDataAllowed() const { return true; }
    virtual void DoLoad() {}
    // Raises unless putting into Col of Row is allowed now. Inline, as the next one: every
    // value passes them.
    void CheckPutColumnData(int32_t Col, int32_t Row) const {
        if (!IsPutColumnDataAllowed()) RaiseNotPrepared();
        Columns(Col);
        // The current row or the next one: an earlier row may have been sent already, and
        // a skipped one would leave a gap that no batch covers.
        if (Row < 1 || Row < FLastRow + 1 || Row > FLastRow + 2) RaiseRowOrder(Row);
    }
    // PutColumnData once CheckPutColumnData let it through.
    void PutCheckedColumnData(int32_t Col, int32_t Row, const Variant& Value) {
        FLastRow = Row - 1;
        DoPutColumnData(Col, Row, Value);
    }

    int32_t FLastRow = -1;
    int32_t FLoadedRows = 0;

private:
    [[noreturn]] void RaiseColumnIndex(int32_t Index) const;
    [[noreturn]] static void RaiseNotPrepared();
    [[noreturn]] void RaiseRowOrder(int32_t Row) const;

    TZrConnection* FConnection = nullptr;
    TZrTransaction* FTransaction = nullptr;
    String FTableName;
    std::vector<std::unique_ptr<TZrLoaderColumn>> FColumns;
    bool FQuoteNames = false;
    bool FResetToNull = false;
};

using TZrLoaderClass = std::unique_ptr<TZrLoader> (*)();

} // namespace zemfa
