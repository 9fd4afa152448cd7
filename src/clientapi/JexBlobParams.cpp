#include "clientapi/JexBlobParams.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/JexParamDesc.h"
#include "clientapi/JexSQLDA.h"
#include "framework/SharedRef.h"
#include "rtl/Encoding.h"

#include <cstring>

namespace zemfa {

namespace {

TJexBlob* AsBlob(TSharedObject* Object) {
    return dynamic_cast<TJexBlob*>(Object);
}

// True when the item variant holds a value a blob can take.
bool HasBlobValue(const Variant& Value) {
    return !VarIsNull(Value) && !VarIsEmpty(Value);
}

void FillBlob(TJexBlob& Blob, const Variant& Value) {
    Blob.Clear();
    if (VarIsArray(Value)) {
        const TBytes Bytes = TJexParamDesc::GetValueBytes(Value);
        if (!Bytes.empty()) Blob.Write(0, int64_t(Bytes.size()), Bytes.data());
    } else if (Blob.IsUnicode()) {
        const WideString Text = Value.AsWideString();
        if (!Text.empty()) Blob.Write(0, int64_t(Text.size() * 2), Text.data());
    } else {
        const String Text = Value.AsString();
        if (!Text.empty()) Blob.Write(0, int64_t(Text.size()), Text.data());
    }
}

} // namespace

bool IsBlobParamType(uint16_t DataType) {
    return DataType == dtBlob || DataType == dtMemo || DataType == dtWideMemo;
}

TJexBlob* ParamBlob(TJexParamDesc& Param, int32_t ItemIndex, bool Create) {
    TJexBlob* Blob = AsBlob(Param.GetItemObject(ItemIndex));
    if (Blob != nullptr || !Create) return Blob;
    const auto New =
        MakeSharedObject<TJexBlob>(nullptr, nullptr, Param.GetDataType() == dtWideMemo);
    Param.SetItemObject(ItemIndex, New.Get()); // the descriptor keeps a reference of its own
    return New.Get();
}

void SetParamBlobValue(TJexParamDesc& Param, int32_t ItemIndex, const Variant& Value) {
    if (!HasBlobValue(Value)) {
        Param.SetItemObject(ItemIndex, nullptr);
        Param.SetItemNull(ItemIndex, true);
        return;
    }
    FillBlob(*ParamBlob(Param, ItemIndex, true), Value);
    Param.SetItemValue(ItemIndex, Variant());
}

void* BindBlobParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex, void* Item,
                    TSQLVARAccessor& SQLVAR) {
    const bool Output = !Param.IsInputLike();
    if (!Output) {
        const Variant Value = Param.GetItemValue(ItemIndex);
        // Set to null after an earlier value: the old blob object must not be sent.
        if (VarIsNull(Value)) return nullptr;
        // A value given since the last execution goes into the blob.
        if (HasBlobValue(Value)) SetParamBlobValue(Param, ItemIndex, Value);
    }
    TJexBlob* Blob = ParamBlob(Param, ItemIndex, false);
    if (Blob == nullptr) return Output ? Item : nullptr;
    if (!Output) {
        Blob->SetConnection(Command.GetGDSConnection());
        Blob->SetTransaction(Command.GetTransaction());
        Blob->SetStreamed(Command.GetStreamedBlobs());
    }
    SQLVAR.sqlsubtype(static_cast<int16_t>(Blob->GetSubType()));
    return Blob->GetIDPtr();
}

void WriteBlobParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                    bool ItemIsNull) {
    TJexBlob* Blob = ParamBlob(Param, ItemIndex, false);
    if (Blob == nullptr) return;
    if (!Blob->GetForceCachedMode()) Blob->SetCached(Command.GetCacheBlobs());
    Blob->SetStreamed(Command.GetStreamedBlobs());
    // Without a blob-data callback the value lives in the pieces.
    Blob->SetCached(true);
    if (!ItemIsNull) Blob->WriteBlob();
}

void ReadOutBlobParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                      const void* IdBuffer) {
    TJexBlob* Blob = ParamBlob(Param, ItemIndex, true);
    Blob->CloseBlob();
    Blob->Clear(); // the pieces of an earlier value
    if (IdBuffer != Blob->GetIDPtr()) std::memcpy(Blob->GetIDPtr(), IdBuffer, sizeof(ISC_QUAD));
    Blob->SetConnection(Command.GetGDSConnection());
    Blob->SetTransaction(Command.GetTransaction());
    Blob->SetStreamed(Command.GetStreamedBlobs());
    const bool Cache = Command.GetCacheBlobs();
    if (Blob->GetCached() != Cache)
        Blob->SetCached(Cache); // switching the cache on reads the value
    else if (Cache)
        Blob->ReadBlob();
}

} // namespace zemfa
