/*
 * Holds up to two record buffers for one open edit and passes the new one to the record store.
 * Edit, Insert and Load first end an edit still open, then set FNew, and FOld where there is an
 * earlier record; Post chooses between update and insert by FOld. Cancel, which Post and the
 * destructor also run, gives both buffers to Recycle, which keeps up to two for CopyBuffer to
 * reuse in a later Edit.
 */
#include "framework/EditBuffer.h"

#include <cstdlib>
#include <utility>

namespace zemfa {

TEditBuffer::~TEditBuffer() {
    Cancel();
    FreeSpares();
}

void TEditBuffer::Edit() {
    Cancel();
    // Set only after Cancel, because Recycle files the ended edit's buffers under their own size.
    FBufferSize = FData.GetRecordSize();
    void* Current = FData.GetCurrentRecord();
    if (Current == nullptr) throw EDatabaseError(SNoCurrentRecord);
    void* Old = CopyBuffer();
    FData.CopyRecBuf(Current, Old);
    void* New = nullptr;
    try {
        New = CopyBuffer();
    } catch (...) {
        FData.FreeRecBuf(Old);
        throw;
    }
    FData.CopyRecBuf(Current, New);
    // Assigned last, so a failed allocation above leaves no edit open.
    FOld = Old;
    FNew = New;
}

void* TEditBuffer::CopyBuffer() {
    if (FSpareSize != FData.GetRecordSize()) FreeSpares();
    for (void*& Spare : FSpares)
        if (Spare != nullptr) return std::exchange(Spare, nullptr);
    return FData.AllocRecBuf();
}

void TEditBuffer::Recycle(void* RecBuf) {
    if (RecBuf == nullptr) return;
    if (FSpareSize != FBufferSize) FreeSpares();
    FSpareSize = FBufferSize;
    for (void*& Spare : FSpares) {
        if (Spare != nullptr) continue;
        FData.FreeComplexFields(RecBuf, true);
        Spare = RecBuf;
        return;
    }
    // Both slots can be full: Insert allocates without taking a spare, so after Edit, Cancel,
    // Insert, Cancel at one record size the third buffer is freed here.
    FData.FreeRecBuf(RecBuf);
}

void TEditBuffer::FreeSpares() {
    for (void*& Spare : FSpares)
        std::free(std::exchange(Spare, nullptr));
}

void TEditBuffer::Insert() {
    Cancel();
    FBufferSize = FData.GetRecordSize();
    void* New = FData.AllocRecBuf();
    try {
        FData.CreateComplexFields(New, true);
    } catch (...) {
        FData.FreeRecBuf(New);
        throw;
    }
    FNew = New;
}

void TEditBuffer::Load(const void* NewRec, const void* OldRec) {
    Cancel();
    FBufferSize = FData.GetRecordSize();
    void* New = FData.AllocRecBuf();
    void* Old = nullptr;
    try {
        if (OldRec != nullptr) Old = FData.AllocRecBuf();
    } catch (...) {
        FData.FreeRecBuf(New);
        throw;
    }
    FData.CopyRecBuf(NewRec, New);
    if (Old != nullptr) FData.CopyRecBuf(OldRec, Old);
    FNew = New;
    FOld = Old;
}

void* TEditBuffer::TakeNewRecBuf() {
    void* New = GetNewRecBuf();
    // Cleared before Cancel, so that only the old record is recycled and the caller keeps the new
    // one.
    FNew = nullptr;
    Cancel();
    return New;
}

void* TEditBuffer::GetNewRecBuf() const {
    if (FNew == nullptr) throw EDatabaseError(SRecordNotEditing);
    return FNew;
}

void TEditBuffer::SetValue(TFieldDesc& Field, const Variant& Value) {
    FData.PutFieldAsVariant(Field, GetNewRecBuf(), Value);
}

Variant TEditBuffer::GetValue(TFieldDesc& Field) const {
    return FData.GetFieldValue(Field, GetNewRecBuf());
}

Variant TEditBuffer::GetOldValue(TFieldDesc& Field) const {
    // Called only for its check, so that reading outside an edit raises instead of giving Null.
    GetNewRecBuf();
    return FOld != nullptr ? FData.GetFieldValue(Field, FOld) : Null();
}

void TEditBuffer::Post(bool Append) {
    void* New = GetNewRecBuf();
    if (FOld != nullptr)
        FData.UpdateRecord(New);
    else if (Append)
        FData.AppendRecord(New);
    else
        FData.InsertRecord(New);
    Cancel();
}

void TEditBuffer::Cancel() {
    Recycle(std::exchange(FNew, nullptr));
    Recycle(std::exchange(FOld, nullptr));
}

} // namespace zemfa
