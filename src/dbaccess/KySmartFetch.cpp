#include "dbaccess/KySmartFetch.h"

#include "dbaccess/KyConnection.h"
#include "dbaccess/KyDataSet.h"
#include "rtl/Assertions.h"
#include "rtl/ScaledNumber.h"
#include "rtl/ScopeGuard.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <algorithm>
#include <cstring>

namespace zemfa {

void TSmartFetchOptions::SetLiveBlock(int32_t Value) {
    if (Value < 1) DatabaseError("LiveBlock must be at least 1");
    FLiveBlock = Value;
}

void TSmartFetchOptions::Assign(const TPersistent& Source) {
    const auto* Other = dynamic_cast<const TSmartFetchOptions*>(&Source);
    if (Other == nullptr) {
        TPersistent::Assign(Source);
        return;
    }
    FEnabled = Other->FEnabled;
    FLiveBlock = Other->FLiveBlock;
    FPrefetchedFields = Other->FPrefetchedFields;
}

TKySmartFetcher::TKySmartFetcher(TCustomKyDataSet& DataSet) : FDataSet(DataSet) {}

TKySmartFetcher::~TKySmartFetcher() = default;

namespace {
// A dataset of the same kind as DataSet: its fields read and write the same formats.
TComponentPtr<TCustomKyDataSet> SameKind(TCustomKyDataSet& DataSet) {
    TCustomKyConnection* Connection = DataSet.UsedConnection();
    if (TCustomKyDataSet* Made = Connection->CreateDataSet(nullptr))
        return TComponentPtr<TCustomKyDataSet>(Made);
    return MakeComponent<TCustomKyDataSet>();
}

// The statement's parameters take the values the dataset opened with.
void CopyParams(const TCustomKyDataSet& From, TCustomKyDataSet& To) {
    TKyParams& Params = To.Params();
    for (int32_t I = 0; I < Params.Count(); ++I)
        if (const TKyParam* Own = From.OpenedParam(Params.Items(I)->Name()))
            Params.Items(I)->Assign(*Own);
}
} // namespace

void TKySmartFetcher::TWaiting::AddBlock(const TMemData& Data, const TBlockHeader* Block,
                                         int32_t Count) {
    FData = &Data;
    TMarks& Marks = FBlocks[Block];
    Marks.Waits.assign(size_t(Count), true);
    FCount += size_t(Count - std::exchange(Marks.Left, Count));
}

const TBlockHeader* TKySmartFetcher::TWaiting::BlockOf(const TItemHeader* Item) const {
    return FData != nullptr ? FData->GetItemBlock(Item) : nullptr;
}

bool TKySmartFetcher::TWaiting::Has(const TItemHeader* Item) const {
    const auto It = FBlocks.find(BlockOf(Item));
    if (It == FBlocks.end()) return false;
    const size_t Index = Item->Index;
    return Index < It->second.Waits.size() && It->second.Waits[Index];
}

void TKySmartFetcher::TWaiting::Erase(const TItemHeader* Item) {
    const auto It = FBlocks.find(BlockOf(Item));
    if (It == FBlocks.end()) return;
    const size_t Index = Item->Index;
    if (Index >= It->second.Waits.size() || !It->second.Waits[Index]) return;
    It->second.Waits[Index] = false;
    --FCount;
    // A block freed later may come back at the same address with other records.
    if (--It->second.Left == 0) FBlocks.erase(It);
}

void TKySmartFetcher::TWaiting::Clear() {
    FBlocks.clear();
    FCount = 0;
}

void TKySmartFetcher::LoadKeys() {
    TCustomKyDataSet& D = FDataSet;
    FWaiting.Clear();
    FKeys.clear();
    for (const String& Name : SplitFieldList(KeyNames())) {
        TField* Field = D.FindField(Name);
        if (Field == nullptr) DatabaseError(Format(SSmartFetchKeyMissing, {Name}));
        FKeys.push_back(Field);
    }
    if (FKeys.empty()) DatabaseError(SSmartFetchNoKeys);
    FLoaded = FKeys;
    for (const String& Name : SplitFieldList(D.SmartFetch().PrefetchedFields())) {
        TField* Field = D.FieldByName(Name);
        if (std::find(FLoaded.begin(), FLoaded.end(), Field) == FLoaded.end())
            FLoaded.push_back(Field);
    }
    TKySQLGenerator& Generator = D.DataSetService().SQLGenerator();
    String Columns;
    for (TField* Field : FLoaded) {
        if (Field->FieldKind() != fkData || Field->IsBlob() ||
            D.GetData()->IsObjectDataType(D.GetFieldDesc(*Field).GetDataType()))
            DatabaseError(Format(SSmartFetchField, {Field->FieldName()}));
        Columns += (Columns.empty() ? "" : ", ") + Generator.DerivedColumnText(*Field);
    }
    auto Keys = SameKind(D);
    Keys->SetConnection(D.UsedConnection());
    Keys->SetTransaction(D.UsedTransaction());
    Keys->SetText(DerivedSelect(Columns, String()));
    // Read once, forward: the key rows' store keeps one block, which each fetch takes
    // again, instead of fresh memory for every row.
    Keys->SetUniDirectional(true);
    CopyParams(D, *Keys);
    Keys->Open();
    CheckUniqueKeys(StoreKeyRows(*Keys));
    D.GetData()->SetToBegin();
}

namespace {
// Integers and doubles that their fields hand over unconverted: their bytes are their
// values, so that the key rows' slots are copied and compared without their fields.
bool CopiesAsIs(const TField& FromField, const TFieldDesc& From, const TField& ToField,
                const TFieldDesc& To) {
    const uint16_t Type = To.GetDataType();
    const bool Number = (Type >= dtInt8 && Type <= dtUInt64) || Type == dtFloat;
    return Number && !From.HasParent() && !To.HasParent() && From.GetDataType() == Type &&
           From.GetSubDataType() == To.GetSubDataType() && From.GetSize() == To.GetSize() &&
           From.GetExactScale() == To.GetExactScale() && FromField.GetDataSize() == To.GetSize() &&
           ToField.GetDataSize() == To.GetSize();
}

bool IsSignedInteger(uint16_t Type) {
    return Type >= dtInt8 && Type <= dtInt64;
}
} // namespace

// The key rows go straight into blocks of the store, as a fetch fills them. Where every
// loaded field copies as it is, the key rows are read from their store, not through their
// fields (a million rows).
TKySmartFetcher::TStoredKeys TKySmartFetcher::StoreKeyRows(TCustomKyDataSet& Keys) {
    TCustomKyDataSet& D = FDataSet;
    TMemData& Data = *D.GetData();
    TMemData& KeyData = *Keys.GetData();
    const TFields& Source = Keys.Fields();
    std::vector<TField*> SourceKeys;
    std::vector<TSlotCopy> Slots;
    for (size_t I = 0; I < FLoaded.size(); ++I) {
        TField& From = *Source[int32_t(I)];
        if (I < FKeys.size()) SourceKeys.push_back(&From);
        const TFieldDesc& FromDesc = Keys.GetFieldDesc(From);
        TFieldDesc& ToDesc = D.GetFieldDesc(*FLoaded[I]);
        if (CopiesAsIs(From, FromDesc, *FLoaded[I], ToDesc)) Slots.push_back({&FromDesc, &ToDesc});
    }
    TStoredKeys Stored;
    Stored.AsIs = Slots.size() == FLoaded.size();
    constexpr int32_t BlockRows = 1024;
    TBlockHeader* Block = nullptr;
    int32_t Used = 0;
    const auto Flush = [&] {
        if (Block == nullptr) return;
        Data.AddBlockItems(Block, Used);
        FWaiting.AddBlock(Data, Block, Used);
        Block = nullptr;
        Used = 0;
    };
    std::vector<uint8_t> Buffer;
    String Key;
    uint64_t Last = 0;
    bool First = true;
    // The dataset's cursor is on the first row; the store's starts before it.
    if (Stored.AsIs) KeyData.SetToBegin();
    try {
        while (Stored.AsIs ? KeyData.GetNextRecord(nullptr) : !Keys.Eof()) {
            if (Block == nullptr) Block = Data.AllocBlock(BlockRows, true);
            void* Rec = TMemData::GetItemRecord(Data.GetItem(Block, Used));
            // The other fields' value objects, as a fetched record has them.
            if (Data.HasComplexFields()) Data.CreateComplexFields(Rec, true);
            ++Used;
            uint64_t Hash;
            if (Stored.AsIs) {
                CopySlots(KeyData, Slots, KeyData.GetCurrentRecord(), Rec);
                Hash = SlotKeyHash(Rec, Key);
            } else {
                CopyFields(Source, Rec, Buffer);
                KeyInto(SourceKeys, Key);
                Hash = std::hash<String>()(Key);
                Stored.Hashes.push_back(Hash);
            }
            Stored.Ascending = Stored.Ascending && (First || Hash > Last);
            Last = Hash;
            First = false;
            if (Used == BlockRows) Flush();
            if (!Stored.AsIs) Keys.Next();
        }
        Flush();
    } catch (...) {
        if (Block != nullptr) Data.FreeBlock(Block);
        throw;
    }
    return Stored;
}

// The key of a record whose key fields copy as they are, from their slots: keys that
// KeyOf gives alike hash alike. A single integer is its own hash: rows that come in the
// order of their key then need no sort to show that no key comes twice.
uint64_t TKySmartFetcher::SlotKeyHash(const void* Rec, String& Key) const {
    TCustomKyDataSet& D = FDataSet;
    const TMemData& Data = *D.GetData();
    if (FKeys.size() == 1) {
        const TFieldDesc& Desc = D.GetFieldDesc(*FKeys[0]);
        const uint16_t Type = Desc.GetDataType();
        if (Type != dtFloat && Desc.GetSize() <= 8) {
            if (Data.GetIndicator(Desc, Rec) == IndicatorNull) return ~uint64_t(0);
            const auto* Slot = static_cast<const uint8_t*>(Data.GetFieldSlot(Desc, Rec));
            uint64_t Bits = 0;
            std::memcpy(&Bits, Slot, size_t(Desc.GetSize()));
            const int32_t Unused = 64 - 8 * Desc.GetSize();
            if (IsSignedInteger(Type) && Unused > 0)
                Bits = uint64_t(int64_t(Bits << Unused) >> Unused);
            return Bits;
        }
    }
    Key.clear();
    for (const TField* Field : FKeys) {
        const TFieldDesc& Desc = D.GetFieldDesc(*Field);
        if (Data.GetIndicator(Desc, Rec) == IndicatorNull) {
            Key += '\x01';
            continue;
        }
        Key += '\x02';
        Key.append(static_cast<const char*>(Data.GetFieldSlot(Desc, Rec)), size_t(Desc.GetSize()));
        if (Desc.GetExactScale() < 0) continue;
        const int64_t Units = TData::GetExactUnits(Desc, Rec);
        Key.append(reinterpret_cast<const char*>(&Units), sizeof(Units));
    }
    return std::hash<String>()(Key);
}

void TKySmartFetcher::CopySlots(const TMemData& KeyData, const std::vector<TSlotCopy>& Slots,
                                const void* Row, void* Rec) {
    TMemData& Data = *FDataSet.GetData();
    for (const auto& [From, To] : Slots) {
        if (KeyData.GetIndicator(*From, Row) == IndicatorNull) continue;
        std::memcpy(Data.GetFieldSlot(*To, Rec), KeyData.GetFieldSlot(*From, Row),
                    size_t(To->GetSize()));
        if (To->GetExactScale() >= 0)
            TData::SetExactUnits(*To, Rec, TData::GetExactUnits(*From, Row));
        Data.SetIndicator(*To, Rec, IndicatorNotNull);
    }
}

// The current key row's loaded fields through their fields, converted as an edit would.
void TKySmartFetcher::CopyFields(const TFields& Source, void* Rec, std::vector<uint8_t>& Buffer) {
    TCustomKyDataSet& D = FDataSet;
    TMemData& Data = *D.GetData();
    for (size_t I = 0; I < FLoaded.size(); ++I) {
        const TField& From = *Source[int32_t(I)];
        TField& To = *FLoaded[I];
        Buffer.assign(size_t(std::max(To.GetDataSize(), From.GetDataSize())) + 2, 0);
        if (!From.GetData(Buffer.data())) continue;
        TFieldDesc& Desc = D.GetFieldDesc(To);
        D.CopyFieldIn(To, Desc, Rec, Buffer.data());
        CopyExactValue(From, Desc, Rec);
        Data.SetNull(Desc, Rec, false);
    }
}

// A key met twice cannot tell its rows apart: each would show one of them. Keys that
// come in ascending order are all different; else the hashes are sorted, not kept in a
// set, and only records whose hashes meet are looked at again, by their fields.
void TKySmartFetcher::CheckUniqueKeys(TStoredKeys Stored) {
    if (Stored.Ascending) return;
    TMemData& Data = *FDataSet.GetData();
    // The records in the order of the rows: the store held none before them.
    std::vector<TItemHeader*> Items;
    for (TBlockHeader* Block = Data.FirstBlock(); Block != nullptr; Block = Block->Next)
        for (int32_t I = 0; I < Block->UsedItems; ++I)
            Items.push_back(Data.GetItem(Block, I));
    std::vector<uint64_t>& Hashes = Stored.Hashes;
    if (Stored.AsIs) {
        String Key;
        for (TItemHeader* Item : Items)
            Hashes.push_back(SlotKeyHash(TMemData::GetItemRecord(Item), Key));
    }
    std::vector<uint64_t> Sorted = Hashes;
    std::sort(Sorted.begin(), Sorted.end());
    std::vector<uint64_t> Met;
    for (size_t I = 1; I < Sorted.size(); ++I)
        if (Sorted[I] == Sorted[I - 1] && (Met.empty() || Met.back() != Sorted[I]))
            Met.push_back(Sorted[I]);
    if (Met.empty()) return;
    std::unordered_set<String> Seen;
    for (size_t Row = 0; Row < Items.size(); ++Row) {
        if (!std::binary_search(Met.begin(), Met.end(), Hashes[Row])) continue;
        Data.SetCurrentItem(Items[Row]);
        if (!Seen.insert(KeyOf(FKeys)).second) RefuseDuplicateKey(FKeys);
    }
}

String TKySmartFetcher::KeyNames() const {
    if (!FDataSet.KeyFields().empty()) return FDataSet.KeyFields();
    try {
        return FDataSet.Updater().Generator().Service().KeyFields();
    } catch (const EDatabaseError& E) {
        // The updating table is not known, or not readable.
        DatabaseError(String(SSmartFetchNoKeys) + " (" + E.Message() + ")");
    }
}

// The exact value the source's record keeps beside a double goes along with it.
void TKySmartFetcher::CopyExactValue(const TField& From, const TFieldDesc& Desc, void* Rec) {
    TScaledNumber Exact;
    if (Desc.GetExactScale() >= 0 && From.DataSet()->GetFieldExactValue(From, false, Exact) &&
        RescaleExactly(Exact, Desc.GetExactScale()))
        TData::SetExactUnits(Desc, Rec, static_cast<int64_t>(Exact.Units));
}

String TKySmartFetcher::KeyOf(const std::vector<TField*>& Fields) const {
    String Key;
    KeyInto(Fields, Key);
    return Key;
}

void TKySmartFetcher::KeyInto(const std::vector<TField*>& Fields, String& Key) const {
    Key.clear();
    for (const TField* Field : Fields) {
        const int32_t Size = Field->GetDataSize();
        // A field without a buffer of its own (an encrypted one) is told by its text.
        if (Size <= 0) {
            Key += Field->IsNull() ? String("\x01") : "\x02" + Field->AsString() + "\x1f";
            continue;
        }
        FKeyBuffer.assign(size_t(Size) + 2, 0);
        if (!Field->GetData(FKeyBuffer.data())) {
            Key += '\x01';
            continue;
        }
        Key += '\x02';
        Key.append(reinterpret_cast<const char*>(FKeyBuffer.data()), FKeyBuffer.size());
        // Beside a double, the exact value of the column tells near values apart.
        TScaledNumber Exact;
        if (Field->DataSet()->GetFieldExactValue(*Field, false, Exact))
            Key += "\x03" + ScaledToText(Exact);
    }
}

void TKySmartFetcher::RefuseDuplicateKey(const std::vector<TField*>& Keys) {
    DatabaseError(Format(SSmartFetchKeyTwice, {KeyValuesText(Keys)}));
}

String TKySmartFetcher::DerivedSelect(const String& Columns, const String& Condition) const {
    bool Locks = false;
    const String Text = FDataSet.DerivedSelect(Columns, Condition, Locks);
    if (Locks) DatabaseError(SSmartFetchLock);
    return Text;
}

// A NULL key matches too: a group or an outer join's missing row may have one.
String TKySmartFetcher::BlockCondition(size_t Count) const {
    TKySQLGenerator& Generator = FDataSet.DataSetService().SQLGenerator();
    String Where;
    for (size_t Row = 0; Row < Count; ++Row) {
        String Terms;
        for (size_t K = 0; K < FKeys.size(); ++K)
            Terms += (K == 0 ? "" : " AND ") + Generator.DerivedColumnText(*FKeys[K]) +
                     " IS NOT DISTINCT FROM :SF_" + std::to_string(Row) + "_" + std::to_string(K);
        Where += (Row == 0 ? "" : " OR ") + (FKeys.size() == 1 ? Terms : "(" + Terms + ")");
    }
    return Where;
}

std::unordered_set<TItemHeader*> TKySmartFetcher::Fill(const std::vector<TItemHeader*>& Items) {
    TCustomKyDataSet& D = FDataSet;
    TMemData& Data = *D.GetData();
    const TMemData::TCursorPlace Place = Data.SaveCursor();
    const TScopeGuard Back([&] { Data.RestoreCursor(Place); });
    // A block of the same size each time: the statement stays prepared.
    const size_t Count = size_t(D.SmartFetch().LiveBlock());
    if (FQuery == nullptr) FQuery = SameKind(D);
    TCustomKyDataSet& Query = *FQuery;
    Query.Close();
    Query.SetConnection(D.UsedConnection());
    Query.SetTransaction(D.UsedTransaction());
    const String Text = DerivedSelect("*", BlockCondition(Count));
    if (Text != FQueryText) {
        Query.SetText(Text);
        FQueryText = Text;
    }
    CopyParams(D, Query);
    std::unordered_map<String, TItemHeader*> ByKey;
    for (size_t Row = 0; Row < Count; ++Row) {
        TItemHeader* Item = Items[std::min(Row, Items.size() - 1)];
        Data.SetCurrentItem(Item);
        for (size_t K = 0; K < FKeys.size(); ++K) {
            TKyParam& Param =
                *Query.ParamByName("SF_" + std::to_string(Row) + "_" + std::to_string(K));
            // A NULL or a byte string tells the parameter no type; an encrypted field
            // gives its own.
            if (FKeys[K]->DataType() != ftVariant) Param.SetDataType(FKeys[K]->DataType());
            D.AssignFieldValue(Param, *FKeys[K], false);
        }
        ByKey.emplace(KeyOf(FKeys), Item);
    }
    // Prepared by us, so that the close after each block keeps it.
    if (!Query.Prepared()) Query.Prepare();
    Query.Open();
    std::vector<TField*> QueryKeys;
    for (TField* Key : FKeys)
        QueryKeys.push_back(Query.FieldByName(Key->FieldName()));
    std::vector<std::pair<TField*, TField*>> Copies;
    for (int32_t I = 0; I < D.Fields().Count(); ++I) {
        TField* Field = D.Fields()[I];
        if (Field->FieldKind() != fkData ||
            std::find(FLoaded.begin(), FLoaded.end(), Field) != FLoaded.end())
            continue;
        if (TField* From = Query.FindField(Field->FieldName())) Copies.emplace_back(Field, From);
    }
    std::unordered_set<TItemHeader*> Got;
    for (; !Query.Eof(); Query.Next()) {
        const auto It = ByKey.find(KeyOf(QueryKeys));
        if (It == ByKey.end()) continue;
        // Another row with the key came since the open: no record takes its values.
        if (Got.count(It->second) != 0) RefuseDuplicateKey(QueryKeys);
        Data.SetCurrentItem(It->second);
        D.WriteCurrentRecord([&] {
            for (const auto& [To, From] : Copies)
                D.AssignReturnedValue(*To, D.FieldValue(*From));
        });
        Got.insert(It->second);
        FWaiting.Erase(It->second);
    }
    Query.Close();
    return Got;
}

bool TKySmartFetcher::FillCurrent() {
    TMemData& Data = *FDataSet.GetData();
    TItemHeader* Current = Data.GetCurrentItem();
    if (Current == nullptr || !FWaiting.Has(Current)) return true;
    std::vector<TItemHeader*> Items{Current};
    const size_t Block = size_t(FDataSet.SmartFetch().LiveBlock());
    for (TItemHeader* Item = Current->Next; Item != nullptr && Items.size() < Block;
         Item = Item->Next)
        if (FWaiting.Has(Item)) Items.push_back(Item);
    return Fill(Items).count(Current) != 0;
}

void TKySmartFetcher::FillAll() {
    TMemData& Data = *FDataSet.GetData();
    std::vector<TItemHeader*> All;
    {
        const TMemData::TCursorPlace Place = Data.SaveCursor();
        Data.SetToBegin();
        while (Data.GetNextRecord(nullptr))
            if (FWaiting.Has(Data.GetCurrentItem())) All.push_back(Data.GetCurrentItem());
        Data.RestoreCursor(Place);
    }
    const size_t Block = size_t(FDataSet.SmartFetch().LiveBlock());
    std::vector<TItemHeader*> Gone;
    for (size_t From = 0; From < All.size(); From += Block) {
        const std::vector<TItemHeader*> Items(
            All.begin() + long(From), All.begin() + long(std::min(From + Block, All.size())));
        const std::unordered_set<TItemHeader*> Got = Fill(Items);
        for (TItemHeader* Item : Items)
            if (Got.count(Item) == 0) Gone.push_back(Item);
    }
    // Rows the server no longer has leave memory, as a refresh takes them out.
    if (!Gone.empty() && !FDataSet.Options().RemoveOnRefresh()) DatabaseError(SNoRowChanged);
    for (TItemHeader* Item : Gone) {
        FWaiting.Erase(Item);
        Data.ReleaseItem(Item);
    }
}

} // namespace zemfa
