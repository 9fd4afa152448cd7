// Headless forms: caption, size, visibility, a modal result that a scripted handler
// gives, and a queue of posted messages handled when the program asks for it.
#pragma once

#include "widgets/Controls.h"

#include <deque>
#include <functional>
#include <memory>

namespace zemfa {

using TModalResult = int32_t;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;

inline constexpr const char* SNoModalAnswer = "No answer for the modal form %s";
inline constexpr const char* SAlreadyModal = "Form %s is already shown modally";

// A window message: its number and two parameters.
struct TMessage {
    uint32_t Msg = 0;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
    // What the handler answers.
    intptr_t Result = 0;
};
inline constexpr uint32_t WM_USER = 0x0400;

class TForm;

// Answers ShowModal in place of a user: it may change the form's controls and returns
// the modal result.
using TModalHandler = std::function<TModalResult(TForm& Form)>;
using TMessageEvent = std::function<void(TForm& Form, TMessage& Message)>;

class TForm : public TSimControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    const String& Caption() const { return FCaption; }
    void SetCaption(const String& Value) { FCaption = Value; }

    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Hides the form; OnClose runs first.
    void Close();
    // Shows the form, asks the modal handler (the form's own, else the global one) for
    // the result, hides the form and returns the result. Without a handler, or when the
    // handler answers mrNone, EInvalidOperation SNoModalAnswer; nested ShowModal of one
    // form raises SAlreadyModal.
    TModalResult ShowModal();
    bool Modal() const { return FModal; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }
    void SetModalHandler(TModalHandler Handler) { FModalHandler = std::move(Handler); }
    // The handler for forms without their own; returns the previous one.
    static TModalHandler SetGlobalModalHandler(TModalHandler Handler);

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnClose;

    // Posted messages wait in the form's queue until ProcessMessages; messages posted
    // while it runs are handled in the same call, in posting order. A handler may free
    // the form: its remaining messages go with it.
    void PostMessage(uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0);
    // Handles a message at once; returns its result.
    intptr_t SendMessage(uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0);
    // Returns how many messages it handled.
    int32_t ProcessMessages();
    int32_t PendingMessageCount() const { return static_cast<int32_t>(FQueue.size()); }
    // Handlers of the form's messages; the base calls OnMessage.
    TMessageEvent OnMessage;

    // Every live form, in creation order.
    static std::vector<TForm*> Forms();
    // ProcessMessages of every form until no queue holds a message; returns the count.
    static int32_t ProcessAllMessages();

    void SetVisible(bool Value) override;
    // Caption is the form's own.
    Variant GetProp(std::string_view Name) const override;
    void SetProp(std::string_view Name, const Variant& Value) override;

protected:
    virtual void WndProc(TMessage& Message);

private:
    String FCaption;
    bool FModal = false;
    TModalResult FModalResult = mrNone;
    TModalHandler FModalHandler;
    std::deque<TMessage> FQueue;
    // Cleared when the form goes, so that a handler may free its own form.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace zemfa
