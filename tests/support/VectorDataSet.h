// A dataset over a vector of rows, for tests of the dataset and field classes.
#pragma once

#include "rtl/DBFields.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace zemfa {

// Rows of native field values (see TField); blob values are their bytes, handed out
// as a pointer to them.
class TVectorDataSet : public TDataSet {
public:
    using TRow = std::vector<std::optional<TBytes>>;
    // Every row has this many slots, whatever fields are defined. Field number N uses slot N - 1,
    // so field numbers must lie between 1 and 32.
    static constexpr size_t Slots = 32;

    explicit TVectorDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

    // Adds a row while closed or browsing: values by field name.
    void AddRow(std::initializer_list<std::pair<const char*, TBytes>> Values) {
        // Slots without a given value stay nullopt, which reads as NULL.
        TRow Row(Slots);
        for (const auto& [Name, Bytes] : Values)
            Row[size_t(FieldDefs().Find(Name)->FieldNo() - 1)] = Bytes;
        FRows.push_back({FNextId++, std::move(Row)});
    }

    // Counts from 1; -1 before the first row, after the last one and in an empty dataset.
    int32_t RecNo() const override { return OnRecord() ? FCur + 1 : -1; }
    int32_t RecordCount() const override { return int32_t(FRows.size()); }
    TBookmark GetBookmark() const override {
        if (!OnRecord()) return TBookmark();
        // The bookmark holds the row's Id, not its index, so it still finds the row after others
        // are inserted or deleted before it.
        const int64_t Id = FRows[size_t(FCur)].Id;
        TBookmark B(sizeof(Id));
        std::memcpy(B.data(), &Id, sizeof(Id));
        return B;
    }
    bool BookmarkValid(const TBookmark& B) const override { return Find(B) >= 0; }

    bool GetFieldData(const TField* Field, void* Buffer, bool) const override {
        const std::optional<TBytes>& Value = ActiveRow()[size_t(Field->FieldNo() - 1)];
        // False means NULL. A null Buffer only asks whether there is a value.
        if (!Value) return false;
        if (Buffer == nullptr) return true;
        if (Field->IsBlob())
            WriteSlotHandle(Buffer, &*Value);
        else
            std::memcpy(Buffer, Value->data(), Value->size());
        return true;
    }
    void SetFieldData(TField* Field, const void* Buffer, bool) override {
        // Writes go to the edit buffer alone, so FEdit must be set by an edit or insert first; the
        // stored row changes on post.
        std::optional<TBytes>& Value = (*FEdit)[size_t(Field->FieldNo() - 1)];
        if (Buffer == nullptr) {
            // A handle slot is only marked written: its object holds the change.
            if (!HoldsHandle(Field)) Value.reset();
            return;
        }
        const auto* Bytes = static_cast<const uint8_t*>(Buffer);
        Value = TBytes(Bytes, Bytes + Field->GetDataSize());
    }
    std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override {
        const size_t Slot = size_t(Field->FieldNo() - 1);
        // The writer keeps a reference into FEdit and fills the slot when it is destroyed, so it
        // must go before the post or cancel that resets FEdit.
        if (Mode == bmWrite) return std::make_unique<TBlobWriter>((*FEdit)[Slot]);
        auto Stream = std::make_unique<TMemoryStream>();
        // The reader gets a copy of the bytes; NULL gives an empty stream.
        if (const auto& Value = ActiveRow()[Slot])
            Stream->WriteBuffer(Value->data(), int64_t(Value->size()));
        // Without this, reading would start at the end of what was just written.
        Stream->SetPosition(0);
        return Stream;
    }

protected:
    // Whether the field's slot holds the handle of a value object that the field itself
    // reads and writes.
    virtual bool HoldsHandle(const TField* /*Field*/) const { return false; }
    void InternalOpen() override { FCur = -1; }
    void InternalClose() override { FEdit.reset(); }
    // Before the first row, so that the next gmNext lands on index 0; InternalLast mirrors it past
    // the end for gmPrior.
    void InternalFirst() override { FCur = -1; }
    void InternalLast() override { FCur = int32_t(FRows.size()); }
    TGetResult GetRecord(TGetMode Mode) override {
        const int32_t Target = Mode == gmNext ? FCur + 1 : Mode == gmPrior ? FCur - 1 : FCur;
        // FCur stays put on failure: with three rows and FCur 2, gmNext aims at 3 and returns
        // grEOF, and FCur is still 2.
        if (Target < 0 || Target >= int32_t(FRows.size())) return Mode == gmPrior ? grBOF : grEOF;
        FCur = Target;
        return grOK;
    }
    // Edits a copy, so cancelling just discards it.
    void InternalEdit() override { FEdit = FRows[size_t(FCur)].Values; }
    void InternalInsert(bool Append) override {
        FEdit = TRow(Slots);
        // A new row goes before the current one; max turns the position before the first row, -1,
        // into index 0.
        FInsertAt = Append ? int32_t(FRows.size()) : std::max(FCur, 0);
    }
    void InternalPost() override {
        TDataSet::InternalPost();
        if (State() == dsInsert) {
            // The Id is given out only here, so a cancelled insert uses none.
            FRows.insert(FRows.begin() + FInsertAt, {FNextId++, *FEdit});
            FCur = FInsertAt;
        } else {
            FRows[size_t(FCur)].Values = *FEdit;
        }
        FEdit.reset();
    }
    void InternalCancel() override { FEdit.reset(); }
    void InternalDelete() override {
        FRows.erase(FRows.begin() + FCur);
        // The following row moves into FCur. After deleting the last of three rows FCur goes from
        // 2 to 1, and after deleting the only row to -1.
        FCur = std::min(FCur, int32_t(FRows.size()) - 1);
    }
    void InternalGotoBookmark(const TBookmark& B) override {
        const int32_t Index = Find(B);
        if (Index < 0) DatabaseError("Record not found");
        FCur = Index;
    }

private:
    struct TStoredRow {
        int64_t Id;
        TRow Values;
    };
    // Writes into the edit buffer when the stream goes.
    class TBlobWriter : public TMemoryStream {
    public:
        explicit TBlobWriter(std::optional<TBytes>& Target) : FTarget(Target) {}
        // A stream destroyed without any write leaves an empty value, not NULL.
        ~TBlobWriter() override { FTarget = TBytes(Memory(), Memory() + Size()); }

    private:
        std::optional<TBytes>& FTarget;
    };

    static void WriteSlotHandle(void* Buffer, const void* Handle) {
        // Copies the pointer itself, not the bytes it points to.
        std::memcpy(Buffer, &Handle, sizeof(Handle));
    }
    bool OnRecord() const { return FCur >= 0 && FCur < int32_t(FRows.size()); }
    const TRow& ActiveRow() const {
        if (FEdit && (State() == dsEdit || State() == dsInsert)) return *FEdit;
        return FRows.at(size_t(FCur)).Values;
    }
    int32_t Find(const TBookmark& B) const {
        int64_t Id;
        // A bookmark of another size, such as an empty one, matches no row. Neither does a deleted
        // row's, since FNextId only grows.
        if (B.size() != sizeof(Id)) return -1;
        std::memcpy(&Id, B.data(), sizeof(Id));
        for (size_t I = 0; I < FRows.size(); ++I)
            if (FRows[I].Id == Id) return int32_t(I);
        return -1;
    }

    std::vector<TStoredRow> FRows;
    // Holds the row being edited or inserted; empty again after post, cancel or close.
    std::optional<TRow> FEdit;
    int32_t FCur = -1;
    int32_t FInsertAt = 0;
    int64_t FNextId = 1;
};

} // namespace zemfa
