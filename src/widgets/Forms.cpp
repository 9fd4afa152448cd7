/*
 * Keeps a process-wide list of live forms and one shared modal handler, and runs modal answers and
 * message queues without a window system. ShowModal shows the form, takes its result from a
 * handler and hides it again. PostMessage only queues; ProcessMessages drains one form's queue
 * through WndProc, and ProcessAllMessages repeats that over the live forms until a whole round
 * handles nothing. SendMessage skips the queue.
 */
#include "widgets/Forms.h"

#include <algorithm>

namespace zemfa {
namespace {

std::vector<TForm*>& LiveForms() {
    static std::vector<TForm*> Forms;
    return Forms;
}

TModalHandler& GlobalModalHandler() {
    static TModalHandler Handler;
    return Handler;
}

} // namespace

TForm::TForm(TComponent* AOwner) : TSimControl(AOwner) {
    SetBounds(0, 0, 640, 480);
    TSimControl::SetVisible(false);
    LiveForms().push_back(this);
}

TForm::~TForm() {
    *FAlive = false;
    std::erase(LiveForms(), this);
}

void TForm::SetVisible(bool Value) {
    if (Value == Visible()) return;
    TSimControl::SetVisible(Value);
    const TNotifyEvent& Handler = Value ? OnShow : OnHide;
    if (Handler) Handler(this);
}

Variant TForm::GetProp(std::string_view Name) const {
    return SameText(Name, "Caption") ? Variant(FCaption) : TSimControl::GetProp(Name);
}

void TForm::SetProp(std::string_view Name, const Variant& Value) {
    if (SameText(Name, "Caption"))
        FCaption = Value.AsString();
    else
        TSimControl::SetProp(Name, Value);
}

void TForm::Close() {
    if (OnClose) OnClose(this);
    Hide();
}

TModalHandler TForm::SetGlobalModalHandler(TModalHandler Handler) {
    TModalHandler Previous = std::move(GlobalModalHandler());
    GlobalModalHandler() = std::move(Handler);
    return Previous;
}

TModalResult TForm::ShowModal() {
    if (FModal) throw EInvalidOperation(Format(SAlreadyModal, {Name()}));
    // A copy, so the running handler stays alive even if it replaces the form's handler or the
    // global one.
    TModalHandler Handler = FModalHandler ? FModalHandler : GlobalModalHandler();
    if (!Handler) throw EInvalidOperation(Format(SNoModalAnswer, {Name()}));
    FModalResult = mrNone;
    FModal = true;
    // The guard ends the modal state on each way out, an exception from Show or the handler
    // included. FModal drops before Hide, so OnHide already sees a form that is not modal.
    struct TEndModal {
        TForm& F;
        ~TEndModal() {
            F.FModal = false;
            try {
                F.Hide();
            } catch (...) {
                // OnHide of a form that is closing has nobody to report to.
            }
        }
    } EndModal{*this};
    Show();
    TModalResult Result = Handler(*this);
    // The handler's own answer wins; mrNone falls back to what SetModalResult stored while the
    // handler ran.
    if (Result == mrNone) Result = FModalResult;
    if (Result == mrNone) throw EInvalidOperation(Format(SNoModalAnswer, {Name()}));
    FModalResult = Result;
    return Result;
}

void TForm::PostMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam) {
    FQueue.push_back(TMessage{Msg, WParam, LParam, 0});
}

intptr_t TForm::SendMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam) {
    TMessage M{Msg, WParam, LParam, 0};
    WndProc(M);
    return M.Result;
}

int32_t TForm::ProcessMessages() {
    int32_t Handled = 0;
    // This shared copy of the flag outlives the form, so the loop can test it after a handler has
    // freed the form, before touching FQueue.
    const std::shared_ptr<bool> Alive = FAlive;
    while (*Alive && !FQueue.empty()) {
        TMessage M = FQueue.front();
        FQueue.pop_front();
        ++Handled;
        WndProc(M);
    }
    return Handled;
}

void TForm::WndProc(TMessage& Message) {
    if (!OnMessage) return;
    // A copy: the handler may free the form and with it OnMessage.
    const TMessageEvent Handler = OnMessage;
    Handler(*this, Message);
}

std::vector<TForm*> TForm::Forms() {
    return LiveForms();
}

int32_t TForm::ProcessAllMessages() {
    int32_t Handled = 0;
    for (;;) {
        int32_t Round = 0;
        // A copy: handlers may create and free forms.
        for (TForm* F : Forms())
            if (std::find(LiveForms().begin(), LiveForms().end(), F) != LiveForms().end())
                Round += F->ProcessMessages();
        if (Round == 0) return Handled;
        Handled += Round;
    }
}

} // namespace zemfa
