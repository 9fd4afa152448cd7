/*
 * Runs a command's result rows through their life cycle. Opening executes the command, describes
 * the fields when needed and leaves the rows to Fetch, which adds them block by block to the
 * in-memory store; FetchAll only repeats Fetch. A command must be set before the SQL text is given
 * or anything is executed. The fetch buffer, the row counter and a stored fetch error are shared
 * state that open, reopen and close reset. Fields point into the table list without owning its
 * entries, so both are cleared together.
 */
#include "framework/ZrRecordSet.h"

#include "framework/ZrProps.h"

#include <cstdlib>

namespace zemfa {

// ---- TZrTablesInfo ----

TZrTableInfo& TZrTablesInfo::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return *FItems[size_t(Index)];
}

// The index is the entry's position, so the third table added gets 2. Entries are allocated one by
// one, so a returned reference survives later additions and ends with Clear.
TZrTableInfo& TZrTablesInfo::Add() {
    FItems.push_back(std::make_unique<TZrTableInfo>());
    FItems.back()->SetIndex(Count() - 1);
    return *FItems.back();
}

bool TZrTablesInfo::Same(const String& A, const String& B) const {
    return FCaseSensitive ? A == B : SameText(A, B);
}

TZrTableInfo* TZrTablesInfo::FindByName(const String& TableName) const {
    for (const auto& Item : FItems)
        if (Same(Item->GetTableName(), TableName)) return Item.get();
    return nullptr;
}

// The exact alias is searched through the whole list before an entry without alias may stand in.
// With entries (T, none) and (T, a), asking for T and a gives the second although the first comes
// earlier; asking for T and b gives the first, or nullptr when AliasMustMatch is set.
TZrTableInfo* TZrTablesInfo::FindByNameAndAlias(const String& TableName, const String& TableAlias,
                                                bool AliasMustMatch) const {
    for (const auto& Item : FItems)
        if (Same(Item->GetTableName(), TableName) && Same(Item->GetTableAlias(), TableAlias))
            return Item.get();
    if (!AliasMustMatch)
        for (const auto& Item : FItems)
            if (Same(Item->GetTableName(), TableName) && Item->GetTableAlias().empty())
                return Item.get();
    return nullptr;
}

// ---- TZrFieldDesc ----

void TZrFieldDesc::SetFieldReadOnly(bool Value, TZrTableInfo* UpdatingTable) {
    // Without an updating table only Value decides. With one, an expression field, whose table is
    // nullptr, becomes read-only too.
    SetReadOnly(Value || (UpdatingTable != nullptr && FTableInfo != UpdatingTable));
}

void TZrFieldDesc::Assign(const TFieldDesc& Source) {
    TFieldDesc::Assign(Source);
    // A source of another class leaves the database settings as they are. The table pointer is
    // copied, not its entry, so it is valid only while the source's table list keeps that entry.
    if (const auto* Zr = dynamic_cast<const TZrFieldDesc*>(&Source)) {
        FTableInfo = Zr->FTableInfo;
        FDBType = Zr->FDBType;
        FDBLength = Zr->FDBLength;
        FDBScale = Zr->FDBScale;
    }
}

// ---- TZrRecordSet ----

void TZrRecordSet::TFreeBuffer::operator()(void* Buffer) const {
    // Pairs with the calloc in NewFetchBuffer.
    std::free(Buffer);
}

TZrRecordSet::TZrRecordSet() = default;

TZrRecordSet::~TZrRecordSet() {
    // The callback captures this record set, so it is removed before the members, the command
    // among them, are destroyed.
    if (FCommand != nullptr) FCommand->SetOnLinkGone(nullptr);
}

void TZrRecordSet::SetCommand(std::unique_ptr<TZrCommand> Value) {
    // The old command is detached first, so that its destruction on the next line cannot call back
    // into this record set.
    if (FCommand != nullptr) FCommand->SetOnLinkGone(nullptr);
    FCommand = std::move(Value);
    if (FCommand == nullptr) return;
    FCommand->SetOnLinkGone([this](bool ConnectionGone) { CommandLinkGone(ConnectionGone); });
    // A connection set before the command reaches it here; one set later goes through
    // SetConnection.
    if (FConnection != nullptr) FCommand->SetConnection(FConnection);
}

void TZrRecordSet::CommandLinkGone(bool ConnectionGone) noexcept {
    try {
        if (ConnectionGone)
            Disconnect();
        else
            Close();
    } catch (...) { // what the server held goes with the connection or transaction
    }
    // When only the transaction goes, closing is enough: the connection stays set for the next
    // open.
    if (!ConnectionGone) return;
    try {
        UnPrepare();
    } catch (...) { // a failed close above leaves this still to do
    }
    FConnection = nullptr;
}

void TZrRecordSet::SetConnection(TZrConnection* Value) {
    FConnection = Value;
    if (FCommand != nullptr) FCommand->SetConnection(Value);
}

void TZrRecordSet::SetTransaction(TZrTransaction* Value) {
    // The record set stores no transaction, so it reaches only a command that is already set.
    if (FCommand != nullptr) FCommand->SetTransaction(Value);
}

void TZrRecordSet::SetSQL(const String& Value) {
    if (FCommand == nullptr) throw EDatabaseError("The record set has no command");
    // Fields and records of the old text do not belong to the new one.
    Close();
    UnPrepare();
    ClearFields();
    FCommand->SetSQL(Value);
}

const String& TZrRecordSet::GetSQL() const {
    // Static, because the caller receives a reference that must outlive this call.
    static const String Empty;
    return FCommand ? FCommand->GetUserSQL() : Empty;
}

bool TZrRecordSet::SetProp(int32_t Prop, const Variant& Value) {
    switch (Prop) {
    case pidRsFlag14: // fetch every row at open
        SetFetchAll(Value.AsBoolean());
        return true;
    case pidRsFlag15: // forward-only: blocks go once the cursor has left them
        SetUniDirectional(Value.AsBoolean());
        return true;
    case pidRsFlag12:
        FFlag12 = Value.AsBoolean();
        return true;
    case pidRsFlag37:
        FFlag37 = Value.AsBoolean();
        return true;
    default:
        // Ids not handled here go to the command; without one the answer is false.
        return FCommand != nullptr && FCommand->SetProp(Prop, Value);
    }
}

bool TZrRecordSet::GetProp(int32_t Prop, Variant& Value) {
    switch (Prop) {
    case pidRsFlag14:
        Value = GetFetchAll();
        return true;
    case pidRsFlag15:
        Value = GetUniDirectional();
        return true;
    case pidRsFlag12:
        Value = FFlag12;
        return true;
    case pidRsFlag37:
        Value = FFlag37;
        return true;
    default:
        return FCommand != nullptr && FCommand->GetProp(Prop, Value);
    }
}

void TZrRecordSet::SetFetchRows(int32_t Value) {
    if (Value < 1) throw EArgumentOutOfRangeException("FetchRows must be 1 or more");
    FFetchRows = Value;
}

// Replaces the previous buffer, so pointers into that one end here. The new one is zero-filled; a
// size below 1 leaves none and returns nullptr.
void* TZrRecordSet::NewFetchBuffer(int64_t Size) {
    FreeFetchBuffer();
    if (Size < 1) return nullptr;
    void* Buffer = std::calloc(size_t(Size), 1);
    if (Buffer == nullptr) throw EOutOfMemory("Out of memory");
    FFetchBuffer.reset(Buffer);
    FFetchBufferSize = Size;
    return Buffer;
}

void TZrRecordSet::FreeFetchBuffer() {
    FFetchBuffer.reset();
    FFetchBufferSize = 0;
    FFetchBufferReady = false;
}

void TZrRecordSet::InitFields() {
    TMemData::InitFields();
    DetectIdentityField();
}

// The identity field points to one of the fields about to go, so it is dropped first. The tables
// go last because the fields point to them.
void TZrRecordSet::ClearFields() {
    FreeFetchBuffer();
    FIdentityField = nullptr;
    TMemData::ClearFields();
    FTablesInfo.Clear();
}

void TZrRecordSet::CheckFieldDescs() {
    InitFields();
}

void TZrRecordSet::ExecFetch(bool DisableInitFields) {
    if (FCommand == nullptr) throw EDatabaseError("The record set has no command");
    if (!GetPrepared()) InternalPrepare();
    FCommand->Execute();
    if (!DisableInitFields && (!GetPrepared() || NeedInitFieldsOnFetch())) CheckFieldDescs();
    // A fetch state other than 0 also brings in the rows at once, even with FetchAll off.
    if (FFetchAll || FFetchState != 0) FetchAll();
    CallAfterExecFetch(true);
}

void TZrRecordSet::ExecCommand(int32_t /*Iters*/, int32_t /*Offset*/) {
    if (FCommand == nullptr) throw EDatabaseError("The record set has no command");
    FCommand->Execute();
}

bool TZrRecordSet::RowsReturn() {
    return FCommand != nullptr && FCommand->GetCommandType() == ctCursor;
}

void TZrRecordSet::FetchAll() {
    while (Fetch(false)) {
    }
}

void TZrRecordSet::InternalOpen() {
    FFetchError = nullptr;
    FRowsFetched = 0;
    ClearItems();
    ExecFetch(false);
    SetToBegin();
}

void TZrRecordSet::InternalClose() {
    FFetchError = nullptr;
    TMemData::InternalClose();
    FreeFetchBuffer();
}

void TZrRecordSet::Reopen() {
    FFetchError = nullptr;
    FRowsFetched = 0;
    ClearItems();
    FreeFetchBuffer();
    // True skips describing the fields, so the rows are read into the existing record layout.
    ExecFetch(true);
    SetToBegin();
}

void TZrRecordSet::Disconnect() {
    Close();
    UnPrepare();
}

TZrTableInfo* TZrRecordSet::GetUpdatingTableInfo() {
    // A table set by name that is not in the list gives nullptr; the only table does not stand in
    // for it.
    if (!FUpdatingTable.empty()) return FTablesInfo.FindByName(FUpdatingTable);
    return FTablesInfo.Count() == 1 ? &FTablesInfo[0] : nullptr;
}

void TZrRecordSet::InitBlock(TBlockHeader* Block) {
    if (!HasComplexFields()) return;
    // Covers every record of the block, since the row count is not known yet; Fetch releases those
    // left over.
    for (int32_t i = 0; i < Block->ItemCount; ++i)
        CreateComplexFields(GetItemRecord(GetItem(Block, i)), true);
}

void TZrRecordSet::FetchBlock(TBlockHeader* /*Block*/, bool /*FetchBack*/, int32_t& RowsFetched) {
    // No rows means the end of the result, so the base record set is simply empty.
    RowsFetched = 0;
}

bool TZrRecordSet::Fetch(bool FetchBack) {
    if (FFetchError) std::rethrow_exception(FFetchError);
    if (GetFetchedAll()) return false;
    if (FBeforeFetch && FBeforeFetch()) {
        // Marks the end, so later calls return false without asking the callback again.
        SetFetchedAll(true);
        return false;
    }
    if (!FFetchBufferReady) {
        AllocFetchBuffer();
        // Set only after the allocation: NewFetchBuffer resets this flag on its way, and if
        // allocating throws, the next fetch tries again.
        FFetchBufferReady = true;
    }
    const bool Fills = FetchFillsRecords();
    TBlockHeader* Block = AllocBlock(FFetchRows, !Fills);
    int32_t RowsFetched = 0;
    try {
        InitBlock(Block);
        FetchBlock(Block, FetchBack, RowsFetched);
    } catch (...) {
        // Records from RowsFetched on were never written, so they are cleared before the block is
        // freed.
        if (Fills) ClearRecords(Block, RowsFetched);
        // Rows of a failed block are not converted: none of them is kept.
        FreeBlock(Block);
        FFetchError = std::current_exception();
        throw;
    }
    if (Fills) ClearRecords(Block, RowsFetched);
    // A short block marks the end. With 25 rows per block, 60 rows come as 25, 25 and 10, and the
    // third sets the mark; 50 rows need a third, empty fetch to find it.
    if (RowsFetched < FFetchRows) SetFetchedAll(true);
    if (RowsFetched <= 0) {
        FreeBlock(Block);
    } else {
        // Records the fetch did not reach let go of their values now.
        if (HasComplexFields())
            for (int32_t i = RowsFetched; i < Block->ItemCount; ++i)
                FreeComplexFields(GetItemRecord(GetItem(Block, i)), true);
        AddBlockItems(Block, RowsFetched);
        FRowsFetched += RowsFetched;
    }
    // Also called after an empty block, but not when the fetch failed or was stopped beforehand.
    if (FAfterFetch) FAfterFetch();
    if (GetFetchedAll() && NeedUnPrepareAfterFetch() && (!GetPrepared() || !FKeepPrepared) &&
        FCommand != nullptr)
        FCommand->Unprepare();
    return RowsFetched > 0;
}

} // namespace zemfa
