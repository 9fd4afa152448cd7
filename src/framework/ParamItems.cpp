/*
 * Moves values between variants and a compact store in which an item's kind byte says how to read
 * its cell: as a number, as the place of its text in FText, or not at all because the value is in
 * FOthers. Set asks CellOf for the kind, drops what the item held and writes the new form; Get,
 * Type, Text and Other read the same kind to undo it. An item's old value has to go through Drop
 * before its kind changes, or FDeadText and FOthers fall out of step. Resize has to come first,
 * since item indices are used unchecked.
 */
#include "framework/ParamItems.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zemfa {

namespace {

// Text of more bytes than this in all goes into variants: a cell holds 32-bit offsets.
constexpr size_t MaxTextBytes = std::numeric_limits<uint32_t>::max();

// Copies the bits instead of converting the number, so negative zero and NaN payloads survive the
// trip through a cell.
uint64_t DoubleBits(double Value) {
    uint64_t Bits;
    std::memcpy(&Bits, &Value, sizeof Bits);
    return Bits;
}

double BitsDouble(uint64_t Bits) {
    double Value;
    std::memcpy(&Value, &Bits, sizeof Value);
    return Value;
}

// An integer kind's value in its cell when the variant holds one in the kind's range.
bool IntegerCell(const Variant& Value, int64_t Min, int64_t Max, uint64_t& Cell) {
    const int64_t* Integer = Value.IntegerPtr();
    if (Integer == nullptr || *Integer < Min || *Integer > Max) return false;
    // Negative values are sign-extended: a Smallint of -5 is stored as 0xFFFFFFFFFFFFFFFB, and the
    // narrowing cast in Get gives -5 again.
    Cell = static_cast<uint64_t>(*Integer);
    return true;
}

} // namespace

void TParamItems::Resize(size_t Count) {
    // The dropped tail must release its texts and variants while its kinds are still there; when
    // the count grows, this loop does not run.
    for (size_t I = Count; I < FKinds.size(); ++I)
        Drop(I);
    FKinds.resize(Count, kEmpty);
    FCells.resize(Count, 0);
}

void TParamItems::Clear() {
    // The cells keep their old contents, which is harmless because Empty items never read them.
    std::fill(FKinds.begin(), FKinds.end(), kEmpty);
    FText.clear();
    FDeadText = 0;
    FTextsSet = 0;
    FOthers.clear();
}

// For the text kinds only the kind is answered and Cell stays untouched; SetText fills it once the
// bytes have a place.
TParamItems::TKind TParamItems::CellOf(const Variant& Value, uint64_t& Cell) {
    const auto Integer = [&](TKind Kind, int64_t Min, int64_t Max) {
        return IntegerCell(Value, Min, Max, Cell) ? Kind : kOther;
    };
    switch (Value.VarType()) {
    case varEmpty:
        return kEmpty;
    case varNull:
        return kNull;
    case varSmallint:
        return Integer(kSmallint, INT16_MIN, INT16_MAX);
    case varInteger:
        return Integer(kInteger, INT32_MIN, INT32_MAX);
    case varShortInt:
        return Integer(kShortInt, INT8_MIN, INT8_MAX);
    case varByte:
        return Integer(kByte, 0, UINT8_MAX);
    case varWord:
        return Integer(kWord, 0, UINT16_MAX);
    case varLongWord:
        return Integer(kLongWord, 0, UINT32_MAX);
    case varInt64:
        return Integer(kInt64, INT64_MIN, INT64_MAX);
    case varUInt64:
        Cell = Value.AsUInt64();
        return kUInt64;
    case varCurrency:
        Cell = static_cast<uint64_t>(Value.AsCurrency().Raw);
        return kCurrency;
    case varSingle: {
        // Only a double that a float holds exactly reads back the same.
        const double* Number = Value.DoublePtr();
        // 0.5 passes this test, while the double 0.1 changes when narrowed to a float and so keeps
        // its own variant. Comparing bits rather than values also tells -0.0 from 0.0.
        if (Number == nullptr ||
            DoubleBits(static_cast<double>(static_cast<float>(*Number))) != DoubleBits(*Number))
            return kOther;
        Cell = DoubleBits(*Number);
        return kSingle;
    }
    case varDouble:
    case varDate: {
        const double* Number = Value.DoublePtr();
        if (Number == nullptr) return kOther;
        Cell = DoubleBits(*Number);
        return Value.VarType() == varDouble ? kDouble : kDate;
    }
    case varBoolean:
        Cell = Value.AsBoolean() ? 1 : 0;
        return kBoolean;
    case varString:
    case varUString:
        return Value.StringPtr() == nullptr   ? kOther
               : Value.VarType() == varString ? kString
                                              : kUString;
    default:
        return kOther;
    }
}

Variant TParamItems::Get(size_t Index) const {
    const uint64_t Cell = FCells[Index];
    switch (FKinds[Index]) {
    case kEmpty:
        return Variant();
    case kNull:
        return Null();
    case kSmallint:
        return Variant(static_cast<int16_t>(Cell));
    case kInteger:
        return Variant(static_cast<int32_t>(Cell));
    case kShortInt:
        return Variant(static_cast<int8_t>(Cell));
    case kByte:
        return Variant(static_cast<uint8_t>(Cell));
    case kWord:
        return Variant(static_cast<uint16_t>(Cell));
    case kLongWord:
        return Variant(static_cast<uint32_t>(Cell));
    case kInt64:
        return Variant(static_cast<int64_t>(Cell));
    case kUInt64:
        return Variant(Cell);
    case kCurrency:
        return Variant(Currency::FromRaw(static_cast<int64_t>(Cell)));
    case kSingle:
        return Variant(static_cast<float>(BitsDouble(Cell)));
    case kDouble:
        return Variant(BitsDouble(Cell));
    case kDate:
        return Variant::FromDateTime(BitsDouble(Cell));
    case kBoolean:
        return Variant(Cell != 0);
    case kString:
    case kUString: {
        std::string_view Bytes;
        Text(Index, Bytes);
        return FKinds[Index] == kString ? Variant::FromAnsiString(String(Bytes)) : Variant(Bytes);
    }
    default:
        return FOthers.at(Index);
    }
}

TVarType TParamItems::Type(size_t Index) const {
    // Indexed by TKind, so the order must match the enum; kOther lies past the end and is answered
    // from its variant.
    static constexpr TVarType Types[] = {
        varEmpty,  varNull,     varSmallint, varInteger, varShortInt, varByte,
        varWord,   varLongWord, varInt64,    varUInt64,  varCurrency, varSingle,
        varDouble, varDate,     varBoolean,  varString,  varUString};
    const TKind Kind = static_cast<TKind>(FKinds[Index]);
    return Kind == kOther ? FOthers.at(Index).VarType() : Types[Kind];
}

bool TParamItems::Text(size_t Index, std::string_view& Bytes) const {
    if (FKinds[Index] != kString && FKinds[Index] != kUString) return false;
    const uint64_t Cell = FCells[Index];
    // The low 32 bits are the offset and the high 32 bits the length: 0x0000000300000005 means 3
    // bytes from offset 5.
    Bytes = std::string_view(FText.data() + (Cell & 0xFFFFFFFFu), Cell >> 32);
    return true;
}

const Variant* TParamItems::Other(size_t Index) const {
    if (FKinds[Index] != kOther) return nullptr;
    // The pointer survives changes to other items, because an unordered_map does not move its
    // elements, but not a Set or Resize that drops this one.
    return &FOthers.at(Index);
}

void TParamItems::Set(size_t Index, const Variant& Value) {
    uint64_t Cell = 0;
    const TKind Kind = CellOf(Value, Cell);
    if (Kind == kString || Kind == kUString) {
        const String* Own = Value.StringPtr();
        // The buffer's size includes dead bytes. A text that would push it past the limit falls
        // through to a variant of its own, so Text answers false for it while Type still gives its
        // string type.
        if (Own->size() <= MaxTextBytes - FText.size()) {
            Drop(Index);
            return SetText(Index, Kind, *Own);
        }
    } else if (Kind != kOther) {
        Drop(Index);
        FKinds[Index] = Kind;
        FCells[Index] = Cell;
        return;
    }
    // Copied before Drop, since Value may be the very variant in FOthers that Drop erases.
    Variant Copy = Value;
    Drop(Index);
    FOthers.insert_or_assign(Index, std::move(Copy));
    FKinds[Index] = kOther;
}

void TParamItems::SetText(size_t Index, TKind Kind, std::string_view Bytes) {
    const size_t Offset = FText.size();
    if (Offset + Bytes.size() > FText.capacity()) ReserveText(Bytes.size());
    ++FTextsSet;
    FText.insert(FText.end(), Bytes.begin(), Bytes.end());
    FKinds[Index] = Kind;
    // Kind and cell are set before a possible CompactText, which keeps only the texts that items
    // point at.
    FCells[Index] = uint64_t{Offset} | uint64_t{Bytes.size()} << 32;
    // Rewritten texts leave their old bytes behind: kept while they are the lesser part.
    if (FDeadText > (size_t{1} << 20) && FDeadText > FText.size() / 2) CompactText();
}

// Room for every item's text at twice the length of those set so far, when that is more
// than doubling gives: a batch filled item by item then meets the pages of its texts once,
// not those of every smaller buffer before. Room never written takes no memory.
void TParamItems::ReserveText(size_t Bytes) {
    const size_t Needed = FText.size() + Bytes;
    // FTextsSet does not yet count the text being added, hence the + 1. A first text of 10 bytes
    // among 1000 items expects 10000 bytes and reserves 20000. A first text of 1 MiB would ask for
    // 2000 MiB, but MostAhead holds it to 257 MiB.
    const size_t Expected = Needed / (FTextsSet + 1) * FKinds.size();
    constexpr size_t MostAhead = size_t{256} << 20;
    FText.reserve(
        std::max({Needed, 2 * FText.capacity(), std::min(2 * Expected, Needed + MostAhead)}));
}

void TParamItems::Drop(size_t Index) {
    const uint8_t Kind = FKinds[Index];
    if (Kind == kString || Kind == kUString)
        FDeadText += FCells[Index] >> 32;
    else if (Kind == kOther)
        FOthers.erase(Index);
    // Marking the item Empty keeps a second Drop from counting the same text as dead again.
    FKinds[Index] = kEmpty;
}

void TParamItems::CompactText() {
    decltype(FText) Live;
    Live.reserve(FText.size() - FDeadText);
    for (size_t I = 0; I < FKinds.size(); ++I) {
        std::string_view Bytes;
        if (!Text(I, Bytes)) continue;
        // The cell is rewritten only after Text has read the old offset, and Bytes still points
        // into FText, so the old buffer must stay until the loop ends.
        FCells[I] = uint64_t{Live.size()} | uint64_t{Bytes.size()} << 32;
        Live.insert(Live.end(), Bytes.begin(), Bytes.end());
    }
    FText = std::move(Live);
    FDeadText = 0;
}

} // namespace zemfa
