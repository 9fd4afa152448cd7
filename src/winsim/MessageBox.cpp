/*
 * Sends each message box to the currently installed sink and returns that sink's answer. The
 * button set and the default button are worked out from the flags in one place, which both the
 * console sink and the scripted sink use. The current sink is shared by the process and guarded by
 * its own lock, apart from the lock inside a scripted sink.
 */
#include "winsim/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zemfa {

namespace {

String MessageLine(const TMessageBoxRequest& Request) {
    return Request.Caption + ": " + Request.Text;
}

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

// Returns a reference so that the sink can be swapped in place; callers hold SinkLock while they
// use it.
std::shared_ptr<IMessageSink>& CurrentSink() {
    static std::shared_ptr<IMessageSink> sink = std::make_shared<TConsoleMessageSink>();
    return sink;
}

} // namespace

std::vector<int32_t> MessageBoxButtons(uint32_t Flags) {
    // The low four bits choose the button set; icon and default-button bits are masked off.
    switch (Flags & 0xF) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    default:
        return {IDOK};
    }
}

int32_t DefaultMessageBoxAnswer(uint32_t Flags) {
    std::vector<int32_t> buttons = MessageBoxButtons(Flags);
    // Clamped below to the last button: MB_YESNO with MB_DEFBUTTON3 gives index 2, which becomes
    // 1, so IDNO.
    size_t index = (Flags & MB_DEFBUTTON3) ? 2 : (Flags & MB_DEFBUTTON2) ? 1 : 0;
    return buttons[std::min(index, buttons.size() - 1)];
}

int32_t TConsoleMessageSink::Show(const TMessageBoxRequest& Request) {
    String line = MessageLine(Request) + "\n";
    std::fputs(line.c_str(), stderr);
    if (const char* log = std::getenv("ZEMFA_MSGLOG"); log && *log) {
        // Opened and closed for each box, so the line is handed over before the answer returns. A
        // log that cannot be opened is skipped.
        if (FILE* file = std::fopen(log, "a")) {
            std::fputs(line.c_str(), file);
            std::fclose(file);
        }
    }
    return DefaultMessageBoxAnswer(Request.Flags);
}

int32_t TScriptedMessageSink::Show(const TMessageBoxRequest& Request) {
    std::lock_guard guard(FLock);
    // Recorded before an answer is looked for, so a box that raises still appears in Shown.
    FShown.push_back(Request);
    std::vector<int32_t> buttons = MessageBoxButtons(Request.Flags);
    if (FAnswers.empty()) {
        if (buttons.size() == 1) return IDOK;
        throw EInvalidOperation("no scripted answer for the message box \"" + MessageLine(Request) +
                                "\"");
    }
    int32_t answer = FAnswers.front();
    // Taken off the queue before it is checked, so a refused answer does not come up again for the
    // next box.
    FAnswers.pop_front();
    if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end())
        throw EInvalidOperation("the scripted answer " + IntToStr(answer) +
                                " is not a button of the message box \"" + MessageLine(Request) +
                                "\"");
    return answer;
}

void TScriptedMessageSink::QueueAnswer(int32_t Answer) {
    std::lock_guard guard(FLock);
    FAnswers.push_back(Answer);
}

std::vector<TMessageBoxRequest> TScriptedMessageSink::Shown() const {
    std::lock_guard guard(FLock);
    return FShown;
}

std::vector<String> TScriptedMessageSink::ShownLines() const {
    std::lock_guard guard(FLock);
    std::vector<String> lines;
    for (const TMessageBoxRequest& request : FShown)
        lines.push_back(MessageLine(request));
    return lines;
}

size_t TScriptedMessageSink::PendingAnswers() const {
    std::lock_guard guard(FLock);
    return FAnswers.size();
}

std::shared_ptr<IMessageSink> SetMessageSink(std::shared_ptr<IMessageSink> Sink) {
    if (!Sink) Sink = std::make_shared<TConsoleMessageSink>();
    std::lock_guard guard(SinkLock());
    // After the swap Sink holds the previous sink, which is what the caller gets back.
    std::swap(CurrentSink(), Sink);
    return Sink;
}

std::shared_ptr<IMessageSink> MessageSink() {
    // The lock covers just the copying of the pointer. The copy keeps the sink alive while Show
    // runs, even if another thread replaces it.
    std::lock_guard guard(SinkLock());
    return CurrentSink();
}

TMessageSinkScope::TMessageSinkScope(std::shared_ptr<IMessageSink> Sink)
    : FPrevious(SetMessageSink(std::move(Sink))) {}

TMessageSinkScope::~TMessageSinkScope() {
    // Nested scopes must end in reverse order, or an outer sink is put back too early.
    SetMessageSink(std::move(FPrevious));
}

int32_t MessageBox(const String& Text, const String& Caption, uint32_t Flags) {
    return MessageSink()->Show(TMessageBoxRequest{Caption, Text, Flags});
}

} // namespace zemfa
