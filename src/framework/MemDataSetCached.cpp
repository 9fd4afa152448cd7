// Cached updates of the in-memory dataset: posts and deletes kept with their update
// status, and stored through the dataset's Perform operations when they are applied.
#include "framework/MemDataSet.h"

#include "rtl/Assertions.h"
#include "rtl/ScopeGuard.h"

namespace zemfa {

// Created on first use, so a null FUpdates elsewhere simply means that no change has been recorded
// yet.
TCachedUpdates& TMemDataSet::Updates() {
    if (FUpdates == nullptr) FUpdates = std::make_unique<TCachedUpdates>(CheckData());
    return *FUpdates;
}

// ApplyRecord keeps FApplyingItem set while a record's statements or handlers run. A handler that
// tries to close, commit, revert or apply again is refused here, before it can disturb the list
// being walked.
void TMemDataSet::CheckNotApplying() const {
    if (FApplyingItem != nullptr) DatabaseError(SApplyingUpdates);
}

void TMemDataSet::DoBeforeClose() {
    CheckNotApplying();
    TDataSet::DoBeforeClose();
}

void TMemDataSet::SetCachedUpdates(bool Value) {
    if (Value == FCachedUpdates) return;
    CheckNotApplying();
    if (Active()) {
        CheckBrowseMode();
        // Switching off drops FUpdates below, and changes still pending would be lost with it.
        if (!Value && UpdatesPending()) DatabaseError(SCachedUpdatesPending);
        if (Value && FData->GetUniDirectional()) DatabaseError(SCachedUpdatesUniDirectional);
    }
    FCachedUpdates = Value;
    if (!Value) FUpdates.reset();
}

TUpdateStatus TMemDataSet::UpdateStatus() const {
    if (!Active()) return usUnmodified;
    // Applying an insert also puts the dataset in dsInsert; the second test lets that case go on
    // to the status recorded for the item.
    if (State() == dsInsert && FApplyingItem == nullptr) return usInserted;
    if (FUpdates == nullptr) return usUnmodified;
    const TItemHeader* Item = FApplyingItem ? FApplyingItem : FData->GetCurrentItem();
    return Item != nullptr ? FUpdates->Status(Item) : usUnmodified;
}

bool TMemDataSet::UpdatesPending() const {
    return FUpdates != nullptr && FUpdates->Pending();
}

void TMemDataSet::PostCached() {
    TCachedUpdates& Cache = Updates();
    if (FEditBuffer->GetInserting()) {
        FEditBuffer->Post(FAppending);
        FAppending = false;
        // An insert is recorded after Post, once its item is current. A modification is recorded
        // before Post, together with the old record buffer.
        Cache.Inserted(FData->GetCurrentItem());
        FData->PlaceCurrentItem();
        return;
    }
    Cache.Modified(FData->GetCurrentItem(), FEditBuffer->GetOldRecBuf());
    FEditBuffer->Post();
    FData->PlaceCurrentItem();
}

void TMemDataSet::ApplyUpdates() {
    CheckNotApplying();
    CheckActive();
    CheckBrowseMode();
    if (!UpdatesPending()) return;
    // Results are collected here and records stay untouched until every change has gone through.
    // If the third of five fails, the first two are still pending and their new buffers are freed.
    std::vector<std::pair<TItemHeader*, TRecBufPtr>> Applied;
    StartApplyUpdates();
    bool Final;
    try {
        StorePending(Applied);
        Final = EndApplyUpdates(true);
    } catch (...) {
        try {
            EndApplyUpdates(false);
        } catch (...) {
            // The change that failed is the error to report.
        }
        throw;
    }
    // Every change went: the records take what the statements returned.
    for (auto& [Item, New] : Applied) {
        // New is null for a deletion, which has no values to take over and is only marked applied.
        if (New != nullptr) FData->UpdateItem(Item, New.get());
        FUpdates->SetApplied(Item, true);
    }
    // If EndApplyUpdates returned false, the items stay marked applied until a later call such as
    // CommitUpdates settles them.
    if (Final) FUpdates->Commit(true);
}

void TMemDataSet::StorePending(std::vector<std::pair<TItemHeader*, TRecBufPtr>>& Applied) {
    const TMemData::TCursorPlace Cursor = FData->SaveCursor();
    const TScopeGuard Back([&] { FData->RestoreCursor(Cursor); });
    for (TItemHeader* Item : FUpdates->PendingItems()) {
        TRecBufPtr New(nullptr, TRecBufDeleter{FData});
        // A skipped record is left out of Applied, so it is never marked applied and stays
        // pending.
        if (ApplyRecord(Item, New)) Applied.emplace_back(Item, std::move(New));
    }
}

// Returns false when the change was skipped. On true, New holds the record's values after an
// insert or modification and stays null after a deletion.
bool TMemDataSet::ApplyRecord(TItemHeader* Item, TRecBufPtr& New) {
    const TCachedUpdates::TEntry& Entry = FUpdates->Entry(Item);
    const TUpdateKind Kind = Entry.Status == usInserted  ? ukInsert
                             : Entry.Status == usDeleted ? ukDelete
                                                         : ukModify;
    if (!TMemData::IsHeld(Item)) FData->SetCurrentItem(Item);
    // The fields show the record's values, and as old values those the server has.
    FEditBuffer->Load(TMemData::GetItemRecord(Item), Entry.OldRec);
    // Set before the state changes and cleared last by the guard, so UpdateStatus does not mistake
    // this dsInsert for a user's insert.
    FApplyingItem = Item;
    SetState(Kind == ukInsert ? dsInsert : dsEdit);
    const TScopeGuard Done([this] {
        SetState(dsBrowse);
        FEditBuffer->Cancel();
        FApplyingItem = nullptr;
    });
    TUpdateAction Action;
    // A retry runs again on the same edit buffer, keeping what a handler changed in it; the number
    // of retries has no limit.
    do {
        Action = RunUpdate(Kind);
    } while (Action == uaRetry);
    if (Action == uaSkip) return false;
    // Taken before the guard cancels the edit buffer, so the values outlive this call.
    if (Kind != ukDelete) New.reset(FEditBuffer->TakeNewRecBuf());
    return true;
}

TUpdateAction TMemDataSet::RunUpdate(TUpdateKind Kind) {
    // A handler that leaves Action alone has not applied the record: uaFail raises
    // SUpdateNotApplied, which goes to FOnUpdateError like a failed statement. If that handler
    // answers uaRetry, ApplyRecord calls again.
    TUpdateAction Action = uaFail;
    try {
        if (FOnUpdateRecord) {
            FOnUpdateRecord(this, Kind, Action);
            if (Action == uaFail) DatabaseError(SUpdateNotApplied);
        } else {
            if (Kind == ukInsert)
                PerformAppend();
            else if (Kind == ukModify)
                PerformUpdate();
            else
                PerformDelete();
            Action = uaApplied;
        }
    } catch (const EAbort&) {
        // EAbort is caught ahead of Exception so that a deliberate abort is not offered to
        // FOnUpdateError.
        throw;
    } catch (Exception& E) {
        if (!FOnUpdateError) throw;
        Action = uaFail;
        FOnUpdateError(this, E, Kind, Action);
        if (Action == uaFail) throw;
    }
    // Either handler can ask for this; the exception ends the whole run, and ApplyUpdates then
    // calls EndApplyUpdates(false).
    if (Action == uaAbort) Abort();
    return Action;
}

void TMemDataSet::CommitUpdates() {
    CheckNotApplying();
    // Comes first: if it throws, the cache keeps its entries.
    CommitAppliedUpdates();
    if (FUpdates != nullptr) FUpdates->Commit(false);
}

void TMemDataSet::RestoreUpdates() {
    CheckNotApplying();
    if (FUpdates != nullptr) FUpdates->Restore();
}

void TMemDataSet::ResyncCursor() {
    if (FData->GetCurrentItem() == nullptr) {
        First();
        return;
    }
    // The record may now be one the filter hides: showing it again moves to the nearest.
    FGotoHidden = true;
    // Resets the flag even if GotoBookmark throws.
    TScopeGuard Reset([this] { FGotoHidden = false; });
    GotoBookmark(GetBookmark());
}

void TMemDataSet::CancelUpdates() {
    CheckNotApplying();
    if (!Active()) return;
    Cancel();
    if (FUpdates == nullptr || FUpdates->Empty()) return;
    FUpdates->Cancel();
    // Null, because no single record was reverted, unlike in RevertRecord.
    RecordsReverted(nullptr);
    ResyncCursor();
}

void TMemDataSet::RevertRecord() {
    CheckNotApplying();
    CheckActive();
    Cancel();
    // Read after Cancel, since ending an insert can change the current item.
    TItemHeader* Item = FData->GetCurrentItem();
    if (FUpdates == nullptr || Item == nullptr || FUpdates->Status(Item) == usUnmodified) return;
    FUpdates->Revert(Item);
    RecordsReverted(Item);
    ResyncCursor();
}

} // namespace zemfa
