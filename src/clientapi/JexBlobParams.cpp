/*
 * Carries blob values between a command's parameter items and the server, keeping each item's
 * value in a TJexBlob stored as the item's object. Binding pours a newly given value into that
 * blob and puts the blob's id cell into the statement. Writing then creates the server blob and
 * fills that same cell, so for input it must follow binding, which also sets the connection and
 * transaction. Reading out takes the returned id and loads the pieces if the command caches blobs.
 */
#include "clientapi/JexBlobParams.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/JexParamDesc.h"
#include "clientapi/JexSQLDA.h"
#include "framework/SharedRef.h"
#include "rtl/Encoding.h"

#include <cstring>

namespace zemfa {

namespace {

// Null for an empty slot and for an object of another class alike, so a creating caller replaces a
// foreign object.
TJexBlob* AsBlob(TSharedObject* Object) {
    return dynamic_cast<TJexBlob*>(Object);
}

// True when the item variant holds a value a blob can take.
bool HasBlobValue(const Variant& Value) {
    return !VarIsNull(Value) && !VarIsEmpty(Value);
}

// Empty bytes or text skip the write and leave the blob just cleared.
void FillBlob(TJexBlob& Blob, const Variant& Value) {
    Blob.Clear();
    if (VarIsArray(Value)) {
        const TBytes Bytes = TJexParamDesc::GetValueBytes(Value);
        if (!Bytes.empty()) Blob.Write(0, int64_t(Bytes.size()), Bytes.data());
    } else if (Blob.IsUnicode()) {
        const WideString Text = Value.AsWideString();
        // The count is in bytes: three UTF-16 units give 6.
        if (!Text.empty()) Blob.Write(0, int64_t(Text.size() * 2), Text.data());
    } else {
        const String Text = Value.AsString();
        if (!Text.empty()) Blob.Write(0, int64_t(Text.size()), Text.data());
    }
}

} // namespace

TJexBlob* ParamBlob(TJexParamDesc& Param, int32_t ItemIndex, bool Create) {
    TJexBlob* Blob = AsBlob(Param.GetItemObject(ItemIndex));
    if (Blob != nullptr || !Create) return Blob;
    const auto New =
        MakeSharedObject<TJexBlob>(nullptr, nullptr, Param.GetDataType() == dtWideMemo);
    Param.SetItemObject(ItemIndex, New.Get()); // the descriptor keeps a reference of its own
    // New's own reference ends here, so the pointer lives only as long as the descriptor keeps the
    // object.
    return New.Get();
}

void SetParamBlobValue(TJexParamDesc& Param, int32_t ItemIndex, const Variant& Value) {
    if (!HasBlobValue(Value)) {
        Param.SetItemObject(ItemIndex, nullptr);
        Param.SetItemNull(ItemIndex, true);
        return;
    }
    FillBlob(*ParamBlob(Param, ItemIndex, true), Value);
    // Empty rather than null: the next bind then neither refills the blob nor takes the item for
    // null, and reuses the blob as it is.
    Param.SetItemValue(ItemIndex, Variant());
}

void* BindBlobParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex, void* Item,
                    TSQLVARAccessor& SQLVAR) {
    const bool Output = !Param.IsInputLike();
    const bool Streams = !Output && Command.StreamsBlobData();
    if (!Output) {
        const Variant Value = Param.GetItemValue(ItemIndex);
        // Set to null after an earlier value: the old blob object must not be sent.
        if (VarIsNull(Value) && !Streams) return nullptr;
        // A value given since the last execution goes into the blob.
        if (HasBlobValue(Value)) SetParamBlobValue(Param, ItemIndex, Value);
    }
    // When a callback supplies the data, the blob is created even for a null item, because the
    // callback decides later what is sent.
    TJexBlob* Blob = ParamBlob(Param, ItemIndex, Streams);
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
    Blob->SetCompressed(Command.GetCompressBlob() >= 2);
    // Without a blob-data callback the value lives in the pieces.
    Blob->SetCached(true);
    if (!ItemIsNull) Blob->WriteBlob();
}

namespace {

// Pieces from the callback into a new server blob.
void StreamBlobData(TGDSCommand& Command, TJexParamDesc& Param, TJexBlob& Blob, void* Data,
                    uint16_t Size) {
    Blob.PrepareBlob();
    try {
        // The first piece comes from the caller and a size of 0 ends the loop: sizes 65535, 10, 0
        // make two writes. A first size of 0 leaves an empty server blob, not a null.
        while (Size != 0) {
            if (Data == nullptr)
                throw EDatabaseError("The blob-data callback gave " + std::to_string(Size) +
                                     " bytes without data for parameter " + Param.GetName());
            Blob.WritePieceBlob(Size, Data);
            // Reset so that a callback which sets nothing ends the stream instead of sending the
            // last piece again.
            Data = nullptr;
            Size = 0;
            TJexBlobMode Mode = bmStream;
            Command.GetGetBlobData()(Param, Data, Size, Mode);
        }
        Blob.CheckInfo();
    } catch (...) {
        try {
            Blob.CloseBlob();
        } catch (...) { // the write's error is the one to report
        }
        throw;
    }
    // Outside the try, so a failing close is reported and not attempted twice.
    Blob.CloseBlob();
}

} // namespace

void WriteBlobParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                    int16_t& Indicator) {
    if (!Command.StreamsBlobData())
        return WriteBlobParam(Command, Param, ItemIndex, Indicator == -1);
    TJexBlob* Blob = ParamBlob(Param, ItemIndex, false);
    if (Blob == nullptr) return;
    if (!Blob->GetForceCachedMode()) Blob->SetCached(Command.GetCacheBlobs());
    Blob->SetStreamed(true);
    Blob->SetCompressed(Command.GetCompressBlob() >= 2);
    void* Data = nullptr;
    uint16_t Size = 0;
    // Preset, so a callback that leaves the mode alone sends the value already held.
    TJexBlobMode Mode = bmValue;
    Command.GetGetBlobData()(Param, Data, Size, Mode);
    switch (Mode) {
    case bmValue:
        if (Indicator != -1) Blob->WriteBlob();
        return;
    case bmNull:
        Blob->Clear();
        Indicator = -1;
        return;
    case bmStream:
        Blob->Clear();
        StreamBlobData(Command, Param, *Blob, Data, Size);
        // The item may have been bound as null; the streamed blob has to count as a value.
        Indicator = 0;
        return;
    default:
        throw EDatabaseError("The blob-data callback gave an unknown write mode for parameter " +
                             Param.GetName());
    }
}

void ReadOutBlobParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                      const void* IdBuffer) {
    TJexBlob* Blob = ParamBlob(Param, ItemIndex, true);
    // Closes the handle of the earlier blob but keeps the id cell, which may already hold the new
    // id when it was itself the bound buffer.
    Blob->CloseBlob();
    Blob->Clear(); // the pieces of an earlier value
    if (IdBuffer != Blob->GetIDPtr()) std::memcpy(Blob->GetIDPtr(), IdBuffer, sizeof(ISC_QUAD));
    Blob->SetConnection(Command.GetGDSConnection());
    Blob->SetTransaction(Command.GetTransaction());
    Blob->SetStreamed(Command.GetStreamedBlobs());
    // Connection and transaction must be set by now, since either branch may read from the server.
    // A blob already cached needs the explicit read; with caching off nothing is loaded here.
    const bool Cache = Command.GetCacheBlobs();
    if (Blob->GetCached() != Cache)
        Blob->SetCached(Cache); // switching the cache on reads the value
    else if (Cache)
        Blob->ReadBlob();
}

} // namespace zemfa
