/*
 * Delays reactions to design-time changes so that a burst of them is handled in one go. Adding an
 * item typically records it and restarts the shared timer; when the timer fires, the base class
 * stops it, holds the list alive and calls the derived OnTimer. Handlers log standard exceptions
 * instead of letting them out of the timer event, then go on to their closing steps.
 */
#include "vantor/VtrDefferedCallbacks.h"

#include "vantor/VtrDataSetList.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrUtils.h"
#include "widgets/Timers.h"

#include <algorithm>

namespace zemfa {

namespace {

void LogCallbackFailure(const char* Where, const std::exception& E) {
    TVtrUtils::AddLogMessage(Where);
    TVtrUtils::AddLogMessage(String("Exception.Message is '") + E.what() + "'");
}

} // namespace

TDefferedCallback::TDefferedCallback(TDataSetList* DataSetList, uint32_t Interval)
    : FDataSetList(DataSetList), FTimer(MakeComponent<TTimer>()) {
    // Off until the first ResetTimer, so nothing fires with an empty queue.
    FTimer->SetEnabled(false);
    FTimer->SetInterval(Interval);
    FTimer->SetOnTimer([this](TObject* Sender) { TimerFired(Sender); });
}

TDefferedCallback::~TDefferedCallback() = default;

void TDefferedCallback::ResetTimer() {
    // Switching off and on again starts the wait anew. Once the project is destroyed the timer
    // stays off.
    FTimer->SetEnabled(false);
    if (!FDataSetList->SvcManager().ProjectDestroyed()) FTimer->SetEnabled(true);
}

bool TDefferedCallback::Armed() const {
    return FTimer->Enabled();
}

void TDefferedCallback::TimerFired(TObject* /*Sender*/) {
    // Stopping before the handler makes each firing single, yet lets the handler arm the timer
    // again.
    FTimer->SetEnabled(false);
    // A handler may make the tool window drop the list: keep it until the handler ends.
    auto Keep = TSharedRef<TDataSetList>::AddRefOf(FDataSetList);
    OnTimer();
}

// ---- TDefferdDeleteDataSet ----

void TDefferdDeleteDataSet::AddItem(TCustomComponentAttr* Item, bool /*Immediate*/) {
    ResetTimer();
    // The item is only marked here; the list removes it when the timer fires.
    Item->SetDeleted(true);
    ++FCount;
}

void TDefferdDeleteDataSet::OnTimer() {
    try {
        if (FCount > 0) {
            // Listeners hear of the deletion before the items are removed.
            if (TEvents* Events = FDataSetList->Events()) Events->OnComponentDelete();
            FDataSetList->DeleteItems();
        }
    } catch (const std::exception& E) {
        LogCallbackFailure("TDefferdDeleteDataSet.Timer - failed!", E);
    }
    // Reset after a failure too, so a failed run isn't counted again.
    FCount = 0;
    // The deletion the designer's bracket was opened for is done, whatever the last
    // deleted item's selection said.
    FDataSetList->CloseDeleteBracket();
}

// ---- TDefferedFieldCallback ----

void TDefferedFieldCallback::AddItem(TCustomComponentAttr* Item, bool /*Immediate*/) {
    ResetTimer();
    auto* DataSetAttr = dynamic_cast<TDataSetAttr*>(Item);
    if (DataSetAttr == nullptr) return;
    // A wrapper added twice is queued once, and the shared reference keeps it alive until the
    // timer fires.
    bool Present = std::any_of(FDataSetAttrList.begin(), FDataSetAttrList.end(),
                               [&](const auto& A) { return A.Get() == DataSetAttr; });
    if (!Present) FDataSetAttrList.push_back(TSharedRef<TDataSetAttr>::AddRefOf(DataSetAttr));
}

void TDefferedFieldCallback::OnTimer() {
    TEvents* Events = FDataSetList->Events();
    if (Events == nullptr || FDataSetAttrList.empty()) {
        FDataSetAttrList.clear();
        return;
    }
    // Working on a moved-out list lets handlers queue more items without disturbing this loop;
    // those wait for the next firing.
    auto Items = std::move(FDataSetAttrList);
    FDataSetAttrList.clear();
    Events->BeginUpdate();
    try {
        for (auto& Attr : Items) {
            Events->OnRefershChildObject(Attr.Get(), String(), FAction);
            if (FAction != 4) continue;
            Events->BeginDelete();
            // The destructor pairs EndDelete with BeginDelete at the end of each pass, even when a
            // deletion throws.
            struct TEndDelete {
                TEvents* Events;
                ~TEndDelete() { Events->EndDelete(); }
            } End{Events};
            // Counts down so that a removal can't shift fields still to be visited. With fields 1
            // and 2 of four deleted, it visits 3, 2, 1, 0 and catches both.
            for (int32_t I = Attr->GetFieldCount() - 1; I >= 0; --I)
                if (Attr->GetField(I)->Deleted()) Attr->DeleteField(I);
            Attr->UpdateFieldDefs(false);
            Events->OnRefreshFieldDefs(Attr.Get());
        }
    } catch (const std::exception& E) {
        LogCallbackFailure("TDefferedAddField.Timer - failed!", E);
    }
    // Reached after a caught exception as well, which keeps BeginUpdate balanced.
    Events->EndUpdate(FAction == 3);
}

// ---- TDefferedOnSessionChange ----

void TDefferedOnSessionChange::AddItem(TCustomComponentAttr* Item, bool Immediate) {
    // Which nodes move the list marks when it sees the session itself change.
    if (dynamic_cast<TDataSetAttr*>(Item) == nullptr) return;
    if (Immediate)
        OnTimer();
    else
        ResetTimer();
}

void TDefferedOnSessionChange::OnTimer() {
    try {
        if (TEvents* Events = FDataSetList->Events()) Events->OnSessionChanged();
    } catch (const std::exception& E) {
        LogCallbackFailure("TDefferedOnSessionChange.OnTimer - failed!", E);
    }
    // Runs after success, a caught failure or a missing listener, so the event doesn't stay
    // disabled.
    FDataSetList->EnableEvents(deOnItemModified);
}

// ---- TDefferedDescendantFieldCallBack ----

void TDefferedDescendantFieldCallBack::AddItem(TField* Field, int32_t Action) {
    // Entries aren't merged: a field queued twice is handled twice, in order, each time with its
    // own action.
    FFieldList.push_back({TWeakComponent(Field), Action});
    ResetTimer();
}

void TDefferedDescendantFieldCallBack::OnTimer() {
    TEvents* Events = FDataSetList->Events();
    // Taken before the listener check, so without listeners the queue is dropped rather than kept.
    auto Items = std::move(FFieldList);
    FFieldList.clear();
    if (Events == nullptr) return;
    Events->BeginUpdate();
    try {
        for (auto& Entry : Items) {
            // A field deleted before the timer fired is simply gone.
            auto* Field = Entry.Field.As<TField>();
            if (Field == nullptr) continue;
            // Fields whose dataset has no wrapper are skipped.
            if (TDataSetAttr* Attr = FDataSetList->GetDataSetAttrByObj(Field->DataSet()))
                FDataSetList->DoRefreshChildObject(this, Attr, Field, ide::ComponentName(Field),
                                                   Entry.Action);
        }
    } catch (const std::exception& E) {
        LogCallbackFailure("TDefferedDescendantFieldCallBack.OnTimer - failed!", E);
    }
    Events->EndUpdate(false);
}

// ---- TDefferedResyncForm ----

void TDefferedResyncForm::AddForm(TComponent* Form) {
    if (Form == nullptr) return;
    // Comes before the duplicate check, so a form that is already queued still prolongs the wait.
    ResetTimer();
    for (const auto& Known : FForms)
        if (Known.Get() == Form) return;
    FForms.emplace_back(Form);
}

void TDefferedResyncForm::OnTimer() {
    auto Forms = std::move(FForms);
    FForms.clear();
    try {
        for (const auto& Form : Forms)
            FDataSetList->ResyncForm(Form.Get());
    } catch (const std::exception& E) {
        LogCallbackFailure("TDefferedResyncForm.OnTimer - failed!", E);
    }
}

} // namespace zemfa
