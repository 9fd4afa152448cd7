// The framework's record set: a command's result rows in the in-memory record store,
// with the tables the columns come from and the fetch settings. Client-API record sets
// derive from it, describe the columns and fill the blocks; the life cycle (prepare,
// open, fetch block after block, close) runs here.
#pragma once

#include "framework/MemData.h"
#include "framework/ZrAccess.h"
#include "framework/ZrCommand.h"
#include "framework/ZrDataTypeMap.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace zemfa {

// The fetch state byte once the last row has been fetched.
inline constexpr uint8_t fsFetchedAll = 3;

// One table that result columns come from, with the alias the query gives it.
class TZrTableInfo : public TObject {
public:
    const String& GetTableName() const { return FTableName; }
    void SetTableName(const String& Value) { FTableName = Value; }
    const String& GetTableAlias() const { return FTableAlias; }
    void SetTableAlias(const String& Value) { FTableAlias = Value; }
    int32_t GetIndex() const { return FIndex; }
    void SetIndex(int32_t Value) { FIndex = Value; }

private:
    String FTableName;
    String FTableAlias;
    int32_t FIndex = 0;
};

class TZrTablesInfo {
public:
    TZrTablesInfo() = default;
    virtual ~TZrTablesInfo() = default;
    TZrTablesInfo(const TZrTablesInfo&) = delete;
    TZrTablesInfo& operator=(const TZrTablesInfo&) = delete;

    // Bracket a refill of the list.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TZrTableInfo& Items(int32_t Index) const;
    TZrTableInfo& operator[](int32_t Index) const { return Items(Index); }
    TZrTableInfo& Add();
    void Clear() { FItems.clear(); }
    bool GetCaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value) { FCaseSensitive = Value; }

    // The first entry of the name; nullptr for none.
    TZrTableInfo* FindByName(const String& TableName) const;
    // The entry of the name and alias. Unless AliasMustMatch, an entry of the name that
    // has no alias yet matches any alias (so that the alias can be filled in).
    TZrTableInfo* FindByNameAndAlias(const String& TableName, const String& TableAlias,
                                     bool AliasMustMatch) const;

private:
    bool Same(const String& A, const String& B) const;

    std::vector<std::unique_ptr<TZrTableInfo>> FItems;
    bool FCaseSensitive = false;
};

// A field of a record set: where in the database it comes from.
class TZrFieldDesc : public TFieldDesc {
public:
    // The column's table, or nullptr for an expression.
    TZrTableInfo* GetTableInfo() const { return FTableInfo; }
    void SetTableInfo(TZrTableInfo* Value) { FTableInfo = Value; }
    // Database type code, length (precision of numbers) and scale as described.
    int32_t GetDBType() const { return FDBType; }
    void SetDBType(int32_t Value) { FDBType = Value; }
    int32_t GetDBLength() const { return FDBLength; }
    void SetDBLength(int32_t Value) { FDBLength = Value; }
    int32_t GetDBScale() const { return FDBScale; }
    void SetDBScale(int32_t Value) { FDBScale = Value; }
    // The read-only rule of the framework: a field of another table than the updating
    // one is read-only.
    virtual void SetFieldReadOnly(bool Value, TZrTableInfo* UpdatingTable);

    void Assign(const TFieldDesc& Source) override;

private:
    TZrTableInfo* FTableInfo = nullptr;
    int32_t FDBType = 0;
    int32_t FDBLength = 0;
    int32_t FDBScale = 0;
};

class TZrRecordSet : public TMemData {
public:
    TZrRecordSet();
    ~TZrRecordSet() override;

    // Creates the record set's command; the base has none.
    virtual void CreateCommand() {}
    virtual void SetCommand(std::unique_ptr<TZrCommand> Value);
    TZrCommand* GetCommand() const { return FCommand.get(); }
    virtual void SetConnection(TZrConnection* Value);
    TZrConnection* GetConnection() const { return FConnection; }
    virtual void SetTransaction(TZrTransaction* Value);
    // Closes and unprepares first: the fields are described anew.
    void SetSQL(const String& Value);
    const String& GetSQL() const;

    // Option ids of the framework (FetchAll, UniDirectional, ...); false for others.
    // Switches 12 and 37 are kept for the components and answered back; nothing here
    // acts on them.
    virtual bool SetProp(int32_t Prop, const Variant& Value);
    virtual bool GetProp(int32_t Prop, Variant& Value);

    // Executes the command, describes the fields when needed and fetches everything
    // when FetchAll is on.
    virtual void ExecFetch(bool DisableInitFields);
    virtual void ExecCommand(int32_t Iters = 1, int32_t Offset = 0);
    virtual bool RowsReturn();
    virtual void FetchAll();
    // Runs the command again over the same fields.
    virtual void Reopen();
    virtual bool IsFullReopen() const { return false; }
    virtual void Disconnect();
    // After a failed fetch every later one raises until the record set is closed: the
    // client may answer "no more rows" once the connection is gone, which would pass
    // a cut result off as complete.
    bool Fetch(bool FetchBack = false) override;

    // The converter that applies a data-type map rule to a field whose data type is
    // already chosen, with that rule; null (and Rule null) when none is needed. The base
    // has no rules.
    virtual const TZrOnDemandConverter* GetMapOnDemandConverter(TFieldDesc& /*Field*/,
                                                                const TZrMapRule*& Rule) {
        Rule = nullptr;
        return nullptr;
    }
    // The record set's own data-type map rules; nullptr when it keeps none.
    virtual TZrMapRules* MapRules() { return nullptr; }
    // Encrypted fields keep their stored form: no map rule converts them. The base
    // encrypts nothing.
    virtual bool FieldIsEncrypted(const String& /*FieldName*/) const { return false; }

    // Describes the fields when there are none, and lays the record out.
    void CheckFieldDescs();
    virtual bool NeedInitFieldsOnFetch() const { return false; }
    // Whether the statement is freed once the last row is in (the cursor's resources go
    // on the server; the next execution prepares it again): one never prepared, and with
    // KeepPrepared off a prepared one too.
    virtual bool NeedUnPrepareAfterFetch() const { return false; }
    bool GetKeepPrepared() const { return FKeepPrepared; }
    void SetKeepPrepared(bool Value) { FKeepPrepared = Value; }

    TZrTablesInfo& TablesInfo() { return FTablesInfo; }
    // The table that edits go to: the one set by name, else the only table.
    TZrTableInfo* GetUpdatingTableInfo();
    void SetUpdatingTable(const String& Value) { FUpdatingTable = Value; }
    TFieldDesc* GetIdentityField() const { return FIdentityField; }
    void SetIdentityField(TFieldDesc* Value) { FIdentityField = Value; }
    TObject* GetComponent() const { return FComponent; }
    void SetComponent(TObject* Value) { FComponent = Value; }

    // Fetch settings.
    int32_t GetFetchRows() const { return FFetchRows; }
    // At least 1; raises EArgumentOutOfRangeException below.
    void SetFetchRows(int32_t Value);
    bool GetFetchAll() const { return FFetchAll; }
    void SetFetchAll(bool Value) { FFetchAll = Value; }
    bool GetExtendedFieldsInfo() const { return FExtendedFieldsInfo; }
    void SetExtendedFieldsInfo(bool Value) { FExtendedFieldsInfo = Value; }
    // 0 while rows come on demand, fsFetchedAll once every row is in.
    uint8_t GetFetchState() const { return FFetchState; }
    void SetFetchState(uint8_t Value) { FFetchState = Value; }
    // Rows fetched since the record set was last opened or reopened.
    int64_t GetRowsFetched() const { return FRowsFetched; }
    using TAfterExecFetch = std::function<void(bool Result)>;
    void SetAfterExecFetch(TAfterExecFetch Value) { FAfterExecFetch = std::move(Value); }
    // Asked before each block of rows is fetched (true: fetch no more, the rows in
    // memory are all) and told after each block that brought rows.
    using TBeforeFetch = std::function<bool()>;
    using TAfterFetch = std::function<void()>;
    void SetFetchEvents(TBeforeFetch Before, TAfterFetch After) {
        FBeforeFetch = std::move(Before);
        FAfterFetch = std::move(After);
    }

    // The fetch buffer: one block owned by the record set for values converted after
    // each block.
    void* GetFetchBuffer() const { return FFetchBuffer.get(); }
    int64_t GetFetchBufferSize() const { return FFetchBufferSize; }
    void* NewFetchBuffer(int64_t Size);
    void FreeFetchBuffer();

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InitFields() override;
    void ClearFields() override;
    // Sizes and allocates the fetch buffer; the base needs none.
    virtual void AllocFetchBuffer() {}
    // Prepares a new block before the fetch: the base creates the complex fields.
    virtual void InitBlock(TBlockHeader* Block);
    // Fills the block; RowsFetched rows from the first one on.
    virtual void FetchBlock(TBlockHeader* Block, bool FetchBack, int32_t& RowsFetched);
    // Whether FetchBlock writes each record it fills whole, counting it in RowsFetched as
    // soon as it is written: the block's records then start uncleared, and those it did
    // not reach are cleared after it. Asked once the fetch buffer is allocated.
    virtual bool FetchFillsRecords() const { return false; }
    virtual void DetectIdentityField() {}
    // The command's connection (or transaction) goes away and is still whole: the
    // record set closes (and unprepares) on it and forgets the connection.
    virtual void CommandLinkGone(bool ConnectionGone) noexcept;
    void CallAfterExecFetch(bool Result) {
        if (FAfterExecFetch) FAfterExecFetch(Result);
    }

    std::unique_ptr<TZrCommand> FCommand;
    TZrConnection* FConnection = nullptr;

private:
    struct TFreeBuffer {
        void operator()(void* Buffer) const;
    };

    TZrTablesInfo FTablesInfo;
    String FUpdatingTable;
    TFieldDesc* FIdentityField = nullptr;
    TObject* FComponent = nullptr;
    int32_t FFetchRows = 25;
    bool FFetchAll = false;
    bool FExtendedFieldsInfo = false;
    uint8_t FFetchState = 0;
    int64_t FRowsFetched = 0;
    bool FKeepPrepared = true;
    bool FFlag12 = true;
    bool FFlag37 = true;
    TAfterExecFetch FAfterExecFetch;
    TBeforeFetch FBeforeFetch;
    TAfterFetch FAfterFetch;
    std::unique_ptr<void, TFreeBuffer> FFetchBuffer;
    int64_t FFetchBufferSize = 0;
    bool FFetchBufferReady = false;
    // The error of the fetch that failed, raised again by every later fetch.
    std::exception_ptr FFetchError;
};

} // namespace zemfa
