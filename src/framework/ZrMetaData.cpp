/*
 * Answers a metadata request by picking a method for the kind and building a table of rows. The
 * lists of kinds and restrictions are answered here, the other supported kinds by overrides. An
 * answer is built in a fixed order: ClearFields, AddField for each column, BeginCopy, then values
 * and AppendRow for each row, and EndCopy. The helpers share one field list, one result table and
 * one record set made on first use, so two answers cannot be built at the same time.
 */
#include "framework/ZrMetaData.h"

#include "framework/KyConsts.h"

#include <cstring>

namespace zemfa {

namespace {

// The request kinds this base answers or dispatches, as the kinds list shows them.
const std::vector<String>& BaseKinds() {
    static const std::vector<String> Kinds = {
        "MetaDataKinds",       "Restrictions", "Tables",       "Columns",     "Procedures",
        "ProcedureParameters", "Indexes",      "IndexColumns", "Constraints", "ConstraintColumns"};
    return Kinds;
}

struct TKindRestrictions {
    const char* Kind;
    std::vector<String> Names;
};

const std::vector<TKindRestrictions>& BaseRestrictions() {
    static const std::vector<TKindRestrictions> List = {
        {"Tables", {"TABLE_NAME", "TABLE_TYPE", "SCOPE"}},
        {"Columns", {"TABLE_NAME", "COLUMN_NAME"}},
        {"Procedures", {"PROCEDURE_NAME"}},
        {"ProcedureParameters", {"PROCEDURE_NAME", "PARAMETER_NAME"}},
        {"Indexes", {"TABLE_NAME", "INDEX_NAME"}},
        {"IndexColumns", {"TABLE_NAME", "INDEX_NAME", "UNIQUE"}},
        {"Constraints", {"TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"}},
        {"ConstraintColumns", {"TABLE_NAME", "CONSTRAINT_NAME", "COLUMN_NAME"}},
    };
    return List;
}

} // namespace

// ---- TZrMetaDataTable ----

TZrMetaDataTable::~TZrMetaDataTable() {
    // Freed here as well as on closing, because a base class destructor no longer reaches this
    // class's InternalClose.
    FreeRow();
}

void TZrMetaDataTable::InternalClose() {
    // The row buffer was laid out for the current fields, so it must not outlive them; SetFields
    // closes the table before it changes the layout.
    FreeRow();
    TMemData::InternalClose();
}

void TZrMetaDataTable::FreeRow() {
    if (FRow == nullptr) return;
    FreeRecBuf(FRow);
    FRow = nullptr;
}

void TZrMetaDataTable::SetFields(const std::vector<std::unique_ptr<TFieldDesc>>& Fields) {
    Close();
    TData::ClearFields();
    for (const auto& Source : Fields) {
        // Each description is copied, so the caller keeps its own list. Numbers follow the order:
        // the first field sees a count of 0 and becomes 1, which is the number SetValue expects.
        auto Field = CreateFieldDesc();
        Field->Assign(*Source);
        Field->SetFieldNo(this->Fields().Count() + 1);
        this->Fields().Add(std::move(Field));
    }
    // The record size depends on the whole set of fields, so it is worked out after the last one
    // is added.
    InitRecordSize();
}

void TZrMetaDataTable::NewRow() {
    FreeRow();
    FRow = AllocRecBuf();
    // SetValue reads a blob handle straight from a memo slot and makes no blob itself, so the
    // slots must be filled before any value is set.
    CreateComplexFields(FRow, true);
}

void TZrMetaDataTable::SetValue(int32_t FieldNo, const Variant& Value) {
    if (FRow == nullptr) NewRow();
    TFieldDesc& Field = Fields()[FieldNo - 1];
    if (Value.IsNull() || Value.IsEmpty()) {
        SetNull(Field, FRow, true);
        return;
    }
    void* Slot = GetFieldSlot(Field, FRow);
    switch (Field.GetDataType()) {
    case dtString: {
        const String Text = Value.AsString();
        // Length counts bytes without the terminator. A text of 100 bytes fits a field of length
        // 100, and its terminator goes to index 100, so the slot needs one byte more than the
        // length.
        if (static_cast<int64_t>(Text.size()) > Field.GetLength())
            throw EDatabaseError(
                Format(SMetaDataValueTooLong, {Field.GetName(), Field.GetLength()}));
        std::memcpy(Slot, Text.data(), Text.size());
        static_cast<char*>(Slot)[Text.size()] = '\0';
        const auto Len = static_cast<uint16_t>(Text.size());
        // The length is stored as a 16-bit number apart from the text. It is copied bytewise
        // because the offset need not be aligned.
        std::memcpy(static_cast<uint8_t*>(FRow) + Field.GetLenOffset(), &Len, sizeof(Len));
        break;
    }
    case dtInt32: {
        const int32_t Number = Value.AsInteger();
        std::memcpy(Slot, &Number, sizeof(Number));
        break;
    }
    case dtMemo: {
        auto* Blob = static_cast<TBlob*>(TSharedObject::FromHandle(ReadSlotPtr(Slot)));
        const String Text = Value.AsString();
        // Cleared first, or a shorter text would leave the tail of a longer one behind it.
        Blob->Clear();
        Blob->Write(0, static_cast<int64_t>(Text.size()), Text.data());
        break;
    }
    default:
        throw EDatabaseError(SDataTypeNotSupported);
    }
    // The null mark goes only after the value is stored; a value that raises above leaves the mark
    // as it was.
    SetNull(Field, FRow, false);
}

void TZrMetaDataTable::AppendRow() {
    if (FRow == nullptr) NewRow();
    TBlockHeader* Block = AllocBlock(1);
    try {
        CopyRecBuf(FRow, GetItemRecord(GetItem(Block, 0)));
    } catch (...) {
        // Until AddBlockItems takes it, the block belongs to this method, so a failed copy must
        // free it here.
        FreeBlock(Block);
        throw;
    }
    AddBlockItems(Block, 1);
    // A fresh row keeps the values just appended from showing up in columns the next row leaves
    // unset.
    NewRow();
}

// ---- TZrMetaData ----

TZrMetaData::TZrMetaData() : FMemData(std::make_unique<TZrMetaDataTable>()) {}

TZrMetaData::~TZrMetaData() = default;

void TZrMetaData::SetConnection(TZrConnection* Value) {
    FConnection = Value;
    // A record set already made must follow the change; one made later picks up the stored pointer
    // in RecordSet.
    if (FRecordSet) FRecordSet->SetConnection(Value);
}

void TZrMetaData::SetTransaction(TZrTransaction* Value) {
    FTransaction = Value;
    if (FRecordSet) FRecordSet->SetTransaction(Value);
}

TZrRecordSet& TZrMetaData::RecordSet() {
    if (!FRecordSet) {
        if (FConnection == nullptr) throw EDatabaseError(SConnectionNotDefined);
        if (FTransaction == nullptr) throw EDatabaseError(STransactionNotAssigned);
        FRecordSet = CreateRecordSet();
        FRecordSet->SetConnection(FConnection);
        FRecordSet->SetTransaction(FTransaction);
    }
    return *FRecordSet;
}

TMemData* TZrMetaData::GetMetaData(const String& MetaDataKind, const TStrings& Restrictions) {
    // The previous result goes: the record set may be the result of roles.
    if (FRecordSet) FRecordSet->Close();
    FMemData->Close();
    return InternalGetMetaData(Trim(MetaDataKind), Restrictions);
}

TMemData* TZrMetaData::InternalGetMetaData(const String& Kind, const TStrings& Restrictions) {
    if (SameText(Kind, "MetaDataKinds")) return GetMetaDataKinds();
    if (SameText(Kind, "Restrictions")) return GetRestrictions(Restrictions);
    if (SameText(Kind, "Tables")) return GetTables(Restrictions);
    if (SameText(Kind, "Columns")) return GetColumns(Restrictions);
    if (SameText(Kind, "Procedures")) return GetProcedures(Restrictions);
    if (SameText(Kind, "ProcedureParameters")) return GetProcedureParameters(Restrictions);
    if (SameText(Kind, "Indexes")) return GetIndexes(Restrictions);
    if (SameText(Kind, "IndexColumns")) return GetIndexColumns(Restrictions);
    if (SameText(Kind, "Constraints")) return GetConstraints(Restrictions);
    if (SameText(Kind, "ConstraintColumns")) return GetConstraintColumns(Restrictions);
    if (SameText(Kind, "Roles")) return GetRoles(Restrictions);
    // These kinds are recognised but have no method here, so they get a message of their own
    // instead of the one for an unknown kind.
    for (const char* Other : {"Databases", "DataTypes", "Users", "UDTs", "Packages"})
        if (SameText(Kind, Other)) throw EDatabaseError(Format(SMetaDataKindNotSupported, {Kind}));
    throw EDatabaseError(Format(SUnknownMetaDataKind, {Kind}));
}

void TZrMetaData::InternalGetMetaDataKindsList(TStringList& List) {
    List.Clear();
    for (const String& Kind : BaseKinds())
        List.Add(Kind);
}

void TZrMetaData::InternalGetRestrictionsList(TStringList& List, const String& MetaDataKind) {
    List.Clear();
    // An unlisted kind leaves List empty, so GetRestrictions answers it with a table without rows
    // rather than an error.
    for (const TKindRestrictions& Entry : BaseRestrictions())
        if (SameText(Entry.Kind, MetaDataKind))
            for (const String& Name : Entry.Names)
                List.Add(Name);
}

TMemData* TZrMetaData::GetMetaDataKinds() {
    TStringList List;
    InternalGetMetaDataKindsList(List);
    ClearFields();
    AddField("METADATA_NAME", dtString, 100);
    BeginCopy();
    for (int32_t I = 0; I < List.Count(); ++I) {
        SetTargetValue(1, List.Strings(I));
        AppendRow();
    }
    return EndCopy();
}

TMemData* TZrMetaData::GetRestrictions(const TStrings& Restrictions) {
    const String Kind = Trim(Restrictions.Values("METADATA_NAME"));
    TStringList List;
    InternalGetRestrictionsList(List, Kind);
    ClearFields();
    AddField("METADATA_NAME", dtString, 100);
    AddField("RESTRICTION_NAME", dtString, 100);
    BeginCopy();
    for (int32_t I = 0; I < List.Count(); ++I) {
        // The kind is set again for each row because AppendRow starts the next one with nulls.
        SetTargetValue(1, Kind);
        SetTargetValue(2, List.Strings(I));
        AppendRow();
    }
    return EndCopy();
}

void TZrMetaData::AddWhere(String& Where, const String& Column, const String& Value) {
    if (Value.empty()) return;
    if (!Where.empty()) Where += " AND ";
    // Only Value is quoted. Column goes in as written, so it must be a name chosen by the code,
    // not text from a restriction.
    Where += Column + " = " + QuotedStr(Value);
}

std::vector<bool> TZrMetaData::ParseTypes(const String& Text, const std::vector<String>& Names) {
    std::vector<bool> Result(Names.size(), false);
    size_t Start = 0;
    // For "TABLE, view" the first comma is at 5, giving "TABLE"; Start becomes 6 and the rest
    // trims to "view"; Start is then 12, past the size of 11, and the loop ends. Entries that
    // match none of Names are ignored.
    while (Start <= Text.size()) {
        size_t End = Text.find(',', Start);
        if (End == String::npos) End = Text.size();
        const String Entry = Trim(Text.substr(Start, End - Start));
        for (size_t I = 0; I < Names.size(); ++I)
            if (SameText(Entry, Names[I])) Result[I] = true;
        Start = End + 1;
    }
    return Result;
}

void TZrMetaData::AddField(const String& Name, uint16_t DataType, int32_t Length) {
    auto Field = std::make_unique<TFieldDesc>();
    Field->SetName(Name);
    Field->SetDataType(DataType);
    Field->SetLength(std::max(Length, 0));
    // The slot size comes from the result table's own rule for the type, since that table lays out
    // the record. A negative length counts as 0.
    Field->SetSize(FMemData->GetBufferSize(DataType, std::max(Length, 0)));
    FMemDataFields.push_back(std::move(Field));
}

void TZrMetaData::CreateFields() {
    FMemData->SetFields(FMemDataFields);
}

void TZrMetaData::BeginCopy() {
    // The order matters: the layout is set while the table is closed, and the row is allocated
    // only once the layout is known.
    CreateFields();
    FMemData->Open();
    FMemData->NewRow();
}

void TZrMetaData::CopyRecord(const std::vector<int32_t>& Source,
                             const std::vector<int32_t>& Target) {
    // Pairs go by position, and the surplus of a longer list is ignored: {1, 3} into {2, 4} puts
    // column 1 into field 2 and column 3 into field 4.
    for (size_t I = 0; I < Source.size() && I < Target.size(); ++I)
        SetTargetValue(Target[I], SourceValue(Source[I]));
}

Variant TZrMetaData::SourceValue(int32_t Column) {
    TZrRecordSet& Rs = RecordSet();
    return Rs.GetFieldValue(Rs.Fields()[Column - 1], Rs.GetCurrentRecord());
}

void TZrMetaData::AppendRow() {
    FMemData->AppendRow();
}

TMemData* TZrMetaData::EndCopy() {
    // Moves back to the start so that the caller reads from the first row. The table stays owned
    // by this object.
    FMemData->SetToBegin();
    return FMemData.get();
}

void TZrMetaData::OpenQuery(const String& Template, const String& Where) {
    const String WhereText = Where.empty() ? String() : "WHERE " + Where;
    // Template must contain "%s", and only the first one is replaced. The text is spliced rather
    // than formatted, so a percent sign in a restriction value stays plain text. An empty Where
    // drops the keyword too.
    const size_t P = Template.find("%s");
    TZrRecordSet& Rs = RecordSet();
    Rs.SetSQL(Template.substr(0, P) + WhereText + Template.substr(P + 2));
    Rs.Open();
}

} // namespace zemfa
