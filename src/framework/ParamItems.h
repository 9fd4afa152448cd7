// The values of a parameter's batch items, each kept in the form of its kind: a kind byte
// per item, numbers in 8-byte cells, text bytes in one buffer that the cells point into.
// A batch of many rows then costs about the bytes of its values instead of a variant each.
// Values of other kinds (wide text, BCD, time stamps, arrays, references) keep a variant
// of their own. Every value reads back as the variant it was given.
#pragma once

#include "framework/LargeBlockCache.h"
#include "rtl/Variants.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zemfa {

class TParamItems {
public:
    size_t Count() const { return FKinds.size(); }
    // Keeps the leading items; new ones are Empty.
    void Resize(size_t Count);
    // Every item Empty, keeping the count.
    void Clear();

    Variant Get(size_t Index) const;
    void Set(size_t Index, const Variant& Value);
    // The VarType of the item's value, as Get(Index).VarType() answers it.
    TVarType Type(size_t Index) const;
    // The bytes of a varString or varUString item, valid until the items change; false
    // for other kinds.
    bool Text(size_t Index, std::string_view& Bytes) const;
    // A value kept as a variant of its own (null for the other kinds): references and
    // the like, whose null the caller reads from their targets.
    const Variant* Other(size_t Index) const;
    // Where the cells live: a batch's large arrays reuse freed memory.
    const void* CellsMemory() const { return FCells.data(); }

private:
    // Kinds of values in cells; Other values live in FOthers.
    enum TKind : uint8_t {
        kEmpty,
        kNull,
        kSmallint,
        kInteger,
        kShortInt,
        kByte,
        kWord,
        kLongWord,
        kInt64,
        kUInt64,
        kCurrency,
        kSingle,
        kDouble,
        kDate,
        kBoolean,
        kString,
        kUString,
        kOther
    };
    // The kind a value is kept as, with its cell; kOther for a value no cell holds exactly.
    static TKind CellOf(const Variant& Value, uint64_t& Cell);
    void SetText(size_t Index, TKind Kind, std::string_view Bytes);
    void ReserveText(size_t Bytes);
    void Drop(size_t Index);
    void CompactText();

    std::vector<uint8_t> FKinds;
    std::vector<uint64_t, TLargeBlockAllocator<uint64_t, MappedBlockMinBytes>> FCells;
    std::vector<char, TLargeBlockAllocator<char, MappedBlockMinBytes>> FText;
    // Bytes of FText that no item points at any more.
    size_t FDeadText = 0;
    // Texts set since the items were cleared: what their room is reckoned by.
    size_t FTextsSet = 0;
    std::unordered_map<size_t, Variant> FOthers;
};

} // namespace zemfa
