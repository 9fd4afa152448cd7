// Message boxes through a replaceable sink. The default sink prints "<caption>: <text>" to
// stderr, appends the same line to $ZEMFA_MSGLOG when set, and answers with the default
// button (the first unless MB_DEFBUTTON2/3 says otherwise). Tests install a
// TScriptedMessageSink that records every box and answers from a queue.
#pragma once

#include "rtl/SysUtils.h"

#include <deque>
#include <memory>
#include <mutex>

namespace zemfa {

// Button sets, icons and default buttons, numbered as the system's message box does.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
// Answers.
inline constexpr int32_t IDOK = 1;
inline constexpr int32_t IDCANCEL = 2;
inline constexpr int32_t IDYES = 6;
inline constexpr int32_t IDNO = 7;

struct TMessageBoxRequest {
    String Caption;
    String Text;
    uint32_t Flags = MB_OK;
};

// The answers a box of these flags allows, in button order ({IDYES, IDNO} for MB_YESNO).
std::vector<int32_t> MessageBoxButtons(uint32_t Flags);
int32_t DefaultMessageBoxAnswer(uint32_t Flags);

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual int32_t Show(const TMessageBoxRequest& Request) = 0;
};

class TConsoleMessageSink : public IMessageSink {
public:
    int32_t Show(const TMessageBoxRequest& Request) override;
};

// Answers from a queue; with the queue empty an OK-only box is answered IDOK and any
// other raises. An answer the box does not offer raises too.
class TScriptedMessageSink : public IMessageSink {
public:
    int32_t Show(const TMessageBoxRequest& Request) override;

    void QueueAnswer(int32_t Answer);
    std::vector<TMessageBoxRequest> Shown() const;
    // The shown boxes as "<caption>: <text>" lines.
    std::vector<String> ShownLines() const;
    size_t PendingAnswers() const;

private:
    mutable std::mutex FLock;
    std::deque<int32_t> FAnswers;
    std::vector<TMessageBoxRequest> FShown;
};

// The process-wide sink; SetMessageSink(nullptr) restores the console sink. Returns the
// previous one.
std::shared_ptr<IMessageSink> SetMessageSink(std::shared_ptr<IMessageSink> Sink);
std::shared_ptr<IMessageSink> MessageSink();

// Installs a sink for a scope and restores the previous one.
class TMessageSinkScope {
public:
    explicit TMessageSinkScope(std::shared_ptr<IMessageSink> Sink);
    ~TMessageSinkScope();
    TMessageSinkScope(const TMessageSinkScope&) = delete;
    TMessageSinkScope& operator=(const TMessageSinkScope&) = delete;

private:
    std::shared_ptr<IMessageSink> FPrevious;
};

// The system's MessageBox: the sink's answer.
int32_t MessageBox(const String& Text, const String& Caption, uint32_t Flags = MB_OK);

} // namespace zemfa
