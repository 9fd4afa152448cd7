/*
 * Moves ARRAY values between a command's parameters and the server by way of the array id. Binding
 * hands out the address of the id cell inside the item's array object, not a copy, so whatever the
 * array or the server stores there is seen by both sides.
 */
#include "clientapi/JexArrayParams.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/JexArray.h"
#include "clientapi/JexParamDesc.h"
#include "clientapi/JexSQLDA.h"
#include "framework/SharedRef.h"

#include <cstring>

namespace zemfa {

TCustomJexArray* ParamArray(TJexParamDesc& Param, int32_t ItemIndex) {
    // An item that holds another kind of object yields null just like an empty one, so callers
    // test only for null.
    return dynamic_cast<TCustomJexArray*>(Param.GetItemObject(ItemIndex));
}

void* BindArrayParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex, void* Item,
                     TSQLVARAccessor& SQLVAR) {
    const bool Output = !Param.IsInputLike();
    TCustomJexArray* Array = ParamArray(Param, ItemIndex);
    if (Array == nullptr) return Output ? Item : nullptr;
    if (!Output) {
        Array->SetConnection(Command.GetGDSConnection());
        Array->SetTransaction(Command.GetTransaction());
    }
    SQLVAR.sqlscale(Array->GetItemScale());
    return TJexArrayUtils::GetArrayIDPtr(*Array);
}

void WriteArrayParam(TJexParamDesc& Param, int32_t ItemIndex, bool ItemIsNull) {
    TCustomJexArray* Array = ParamArray(Param, ItemIndex);
    if (Array == nullptr || ItemIsNull || !Array->GetCached()) return;
    Array->WriteArray();
}

void ReadOutArrayParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                       const void* IdBuffer) {
    TCustomJexArray* Array = ParamArray(Param, ItemIndex);
    if (Array == nullptr) {
        const auto New =
            MakeSharedObject<TCustomJexArray>(Command.GetGDSConnection(), Command.GetTransaction());
        Param.SetItemObject(ItemIndex, New.Get()); // the descriptor keeps a reference
        Array = New.Get();
    }
    ISC_QUAD* Id = TJexArrayUtils::GetArrayIDPtr(*Array);
    // If sqldata was bound to this very cell, the id is already in place, and memcpy must not get
    // overlapping memory.
    if (IdBuffer != Id) std::memcpy(Id, IdBuffer, sizeof(ISC_QUAD));
    Array->SetConnection(Command.GetGDSConnection());
    Array->SetTransaction(Command.GetTransaction());
    // Otherwise the array carries just its id and no elements are fetched here.
    if (Command.GetCacheArrays() && Array->GetCachedDimensions() > 0) {
        Array->SetCached(true);
        Array->ReadArray();
    }
}

} // namespace zemfa
