// The values of one record while it is edited or inserted: the new values, and for an
// edit the record as it was, until the edit is posted or cancelled.
#pragma once

#include "framework/MemData.h"

namespace zemfa {

class TEditBuffer {
public:
    explicit TEditBuffer(TMemData& Data) : FData(Data) {}
    // Cancels an edit still open.
    ~TEditBuffer();
    TEditBuffer(const TEditBuffer&) = delete;
    TEditBuffer& operator=(const TEditBuffer&) = delete;

    // Starts editing the current record: the new values begin as a copy of it, and the
    // old ones stay as they are, whatever is written to the new ones. Raises without a
    // current record. An edit still open is cancelled first.
    void Edit();
    // Starts a new record: every field null, blob and object fields with empty values.
    void Insert();
    // Starts editing a copy of NewRec with a copy of OldRec as the old values (nullptr:
    // a new record), wherever the two come from.
    void Load(const void* NewRec, const void* OldRec);
    bool GetActive() const { return FNew != nullptr; }
    // The variable holding the new values' record (nullptr while nothing is edited), for
    // fields that read it directly.
    void* const* NewRecordAddress() const { return &FNew; }
    bool GetInserting() const { return FNew != nullptr && FOld == nullptr; }

    // The new values, for TData's writes and reads; raises when nothing is edited.
    void* GetNewRecBuf() const;
    // The record as it was; nullptr while inserting.
    const void* GetOldRecBuf() const { return FOld; }
    void SetValue(TFieldDesc& Field, const Variant& Value);
    Variant GetValue(TFieldDesc& Field) const;
    // Null while inserting.
    Variant GetOldValue(TFieldDesc& Field) const;

    // Stores the new values: an edit replaces the current record, a new record is
    // inserted at the cursor, or after the last one with Append. The buffer then ends.
    // When storing raises, the edit stays open and the stored records as they were.
    void Post(bool Append = false);
    // Drops the buffers and their references.
    void Cancel();
    // Ends the edit handing the new values to the caller, who frees them with the data's
    // FreeRecBuf.
    void* TakeNewRecBuf();

private:
    // A record buffer for a copy: a kept one while the record size stays, else a new one.
    void* CopyBuffer();
    // Drops the buffer's references and keeps its memory for the next edit.
    void Recycle(void* RecBuf);
    void FreeSpares();

    TMemData& FData;
    void* FNew = nullptr;
    void* FOld = nullptr;
    // The buffers of ended edits, FSpareSize bytes each: an edit per row would otherwise
    // allocate and free two records.
    void* FSpares[2] = {};
    int32_t FSpareSize = 0;
    // The record size the edit's buffers have.
    int32_t FBufferSize = 0;
};

} // namespace zemfa
