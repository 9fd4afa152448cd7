/*
 * Keeps the display names of field types in a short list searched from the front, in which Add
 * never lets a type stand twice, and hands out a single shared field-type map.
 */
#include "dbaccess/KyFieldTypes.h"

namespace zemfa {

const TKyFieldTypeMap* TKyFieldTypeMap::Class() {
    static const TKyFieldTypeMap Instance;
    return &Instance;
}

void TFieldTypeInfos::Add(TFieldType FieldType, const String& Name, bool Flag1, bool Flag2) {
    TFieldTypeInfo Info{FieldType, Name, Flag1, Flag2};
    for (TFieldTypeInfo& Item : FItems)
        if (Item.FieldType == FieldType) {
            // The entry keeps its index.
            Item = std::move(Info);
            return;
        }
    // Growing the vector can move its entries, so pointers from Find and references from Items
    // taken earlier may no longer hold.
    FItems.push_back(std::move(Info));
}

const TFieldTypeInfo* TFieldTypeInfos::Find(TFieldType FieldType) const {
    for (const TFieldTypeInfo& Item : FItems)
        if (Item.FieldType == FieldType) return &Item;
    return nullptr;
}

String TFieldTypeInfos::GetName(TFieldType FieldType) const {
    const TFieldTypeInfo* Info = Find(FieldType);
    return Info != nullptr ? Info->Name : String();
}

const TFieldTypeInfo& TFieldTypeInfos::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return FItems[size_t(Index)];
}

} // namespace zemfa
