/*
 * Compares two Variants and gives a negative, zero or positive result. CompareVariantValues
 * settles nulls first, then sends arrays, texts and numbers to their own comparisons and leaves
 * other single values to VarCompareValue. Arrays are flattened to lists whose elements come back
 * through CompareVariantValues, so nulls and options work inside them as outside. A pair that gets
 * no order raises.
 */
#include "framework/FieldCompare.h"

#include "rtl/Assertions.h"
#include "rtl/CaseFold.h"
#include "rtl/ScaledNumber.h"

#include <vector>

namespace zemfa {

namespace {

bool Has(TCompareOptions Options, TCompareOption Option) {
    return (Options & CompareOptionBit(Option)) != 0;
}

// The elements of a Variant array in storage order (last index fastest).
void Flatten(const Variant& Array, int32_t Dim, std::vector<int32_t>& Indices,
             std::vector<Variant>& Items) {
    const int32_t Dims = VarArrayDimCount(Array);
    for (int32_t I = VarArrayLowBound(Array, Dim); I <= VarArrayHighBound(Array, Dim); ++I) {
        // Indices is shared by all levels and each writes only its own place, so a 2 by 2 array
        // with low bounds 0 gives (0,0), (0,1), (1,0), (1,1).
        Indices[size_t(Dim - 1)] = I;
        if (Dim == Dims)
            Items.push_back(VarArrayGet(Array, Indices));
        else
            Flatten(Array, Dim + 1, Indices, Items);
    }
}

std::vector<Variant> Elements(const Variant& Array) {
    std::vector<Variant> Items;
    std::vector<int32_t> Indices(size_t(VarArrayDimCount(Array)));
    if (!Indices.empty()) Flatten(Array, 1, Indices, Items);
    return Items;
}

int32_t CompareArrays(const Variant& Record, const Variant& Value, TCompareOptions Options,
                      uint16_t ValueType, uint16_t DataType) {
    const std::vector<Variant> A = Elements(Record), B = Elements(Value);
    for (size_t I = 0; I < A.size() && I < B.size(); ++I) {
        const int32_t Result = CompareVariantValues(A[I], B[I], Options, ValueType, DataType);
        if (Result != 0) return Result;
    }
    // Reached when all shared positions are equal: (1, 2) against (1, 2, 3) gives -1.
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

// As the server compares them (CompareServerText); a partial key is a value the record's
// text starts with (as STARTING WITH matches), else the texts' order.
int32_t CompareTexts(const Variant& Record, const Variant& Value, TCompareOptions Options) {
    const String RecordText = Record.AsString();
    const String ValueText = Value.AsString();
    const bool CaseInsensitive = Has(Options, coCaseInsensitive);
    const bool Partial = Has(Options, coPartialKey);
    if (Partial && ServerStartsWith(RecordText, ValueText, CaseInsensitive)) return 0;
    const int32_t Result = CompareServerText(RecordText, ValueText, CaseInsensitive);
    // With coPartialKey, 0 is kept for a prefix match, so texts of equal order that failed the
    // prefix test give -1. As order ignores trailing blanks, "AB" against "AB " ends so if the
    // prefix test rejects it.
    return Result != 0 || !Partial ? Result : -1;
}

} // namespace

int32_t CompareNulls(bool RecordNull, bool ValueNull, TCompareOptions Options) {
    // Also 0 when neither side is null, so the caller must check for a null first.
    if (RecordNull == ValueNull) return 0;
    const int32_t Result = RecordNull ? -1 : 1;
    return Has(Options, coInvertNullOrder) ? -Result : Result;
}

int32_t CompareVariantValues(const Variant& Record, const Variant& Value, TCompareOptions Options,
                             uint16_t ValueType, uint16_t DataType) {
    const bool RecordNull = VarIsNull(Record) || VarIsEmpty(Record);
    const bool ValueNull = VarIsNull(Value) || VarIsEmpty(Value);
    if (RecordNull || ValueNull) return CompareNulls(RecordNull, ValueNull, Options);
    if (VarIsArray(Record) && VarIsArray(Value))
        return CompareArrays(Record, Value, Options, ValueType, DataType);
    if (VarIsStr(Record) && VarIsStr(Value)) return CompareTexts(Record, Value, Options);
    if (VarIsNumeric(Record) && VarIsNumeric(Value)) return VarCompareNumbers(Record, Value);
    // An array against a single value skips this block and raises below.
    if (!VarIsArray(Record) && !VarIsArray(Value)) {
        switch (VarCompareValue(Record, Value)) {
        case vrEqual:
            return 0;
        case vrLessThan:
            return -1;
        case vrGreaterThan:
            return 1;
        case vrNotEqual:
            // Different but without an order, so there is no sign to return and the pair raises
            // below.
            break;
        }
    }
    DatabaseError(Format(SCannotCompareValues, {int32_t(ValueType), int32_t(DataType)}));
}

} // namespace zemfa
