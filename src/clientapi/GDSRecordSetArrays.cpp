// The record set's ARRAY columns: each is described by an array type, and each record
// holds an array value of that type, read after the fetch when arrays are cached.
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexArray.h"
#include "framework/SharedRef.h"

namespace zemfa {

// The type is keyed by the unquoted table name and the column's actual name; CreateArrayValue
// later hands this same type to the field's values.
void TGDSRecordSet::DescribeArrayColumn(TJexFieldDesc& Field, const String& TableName) {
    const String Table = FGDSCommand->GetSQLInfo().UnQuote(Trim(TableName));
    const TSharedRef<TJexArrayType> Type(
        new TJexArrayType(FGDSConnection, GetTransaction(), Table, Field.GetActualName(), true));
    Field.SetObjectType(Type.Get());
}

// The caller takes over the returned reference. With Connected false the value gets neither
// connection nor transaction.
TCustomJexArray* TGDSRecordSet::CreateArrayValue(const TJexFieldDesc& Field, bool Connected) {
    String Table;
    if (Field.GetTableInfo() != nullptr)
        Table = FGDSCommand->GetSQLInfo().UnQuote(Field.GetTableInfo()->GetTableName());
    // If either name is missing, the array is built without both, so only the type set below
    // describes it.
    TSharedRef<TCustomJexArray> Array(
        Table.empty() || Field.GetActualName().empty()
            ? new TCustomJexArray(Connected ? FGDSConnection : nullptr,
                                  Connected ? GetTransaction() : nullptr)
            : new TCustomJexArray(Connected ? FGDSConnection : nullptr,
                                  Connected ? GetTransaction() : nullptr, Table,
                                  Field.GetActualName()));
    Array->SetCached(FGDSCommand->GetCacheArrays());
    // The cast gives null when the field's object type is absent or not an array type.
    Array->SetArrayType(dynamic_cast<TJexArrayType*>(Field.GetObjectType()));
    return Array.Detach();
}

String TGDSRecordSet::GetArrayFieldName(const TObjectType& ObjectType, int32_t ItemIndex) const {
    const auto* Type = dynamic_cast<const TJexArrayType*>(&ObjectType);
    // With a low bound of 1, ItemIndex 2 gives "[3]"; an object type that is no array type counts
    // from 0 and gives "[2]".
    return "[" + IntToStr((Type != nullptr ? Type->GetLowBound() : 0) + ItemIndex) + "]";
}

void TGDSRecordSet::ReadFetchedArray(void* Handle) {
    auto* Array = static_cast<TCustomJexArray*>(TSharedObject::FromHandle(Handle));
    if (Array == nullptr || Array->GetArrayID() == 0) return;
    // Elements are read here only when arrays are cached and reading is not deferred; otherwise
    // the value keeps its ID unread.
    if (!FDeferredArrayRead && FGDSCommand->GetCacheArrays()) Array->ReadArray();
}

} // namespace zemfa
