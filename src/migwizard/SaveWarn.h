// The confirmation asked before a project is converted or files are restored, with its
// "don't ask me this again" value in the product's registry section.
#pragma once

#include "rtl/SysUtils.h"

#include <cstdint>
#include <functional>

namespace zemfa {

// Modal results of the wizard's dialogs.
inline constexpr int32_t mrNone = 0;
inline constexpr int32_t mrOk = 1;
inline constexpr int32_t mrCancel = 2;
inline constexpr int32_t mrYes = 6;
inline constexpr int32_t mrNo = 7;

// Registry key of the product's settings: "Software\Tamrok\" + product name.
String WizardRegistryKey(const String& ProductName);

class TSaveWarnForm {
public:
    explicit TSaveWarnForm(const String& ACaption);

    String Caption;
    String lblWarn;
    String lblNote;
    // "&Don't ask me this again"
    String chkDontAskCaption;
    bool chkDontAsk = false;
    String OKBtnCaption;
    String CancelBtnCaption;

    // mrYes or mrNo (closing counts as No); the answer handler in force decides.
    int32_t ShowModal();
};

// Answers a shown confirmation: sets Form.chkDontAsk as the user would and returns mrYes,
// mrNo or mrCancel (closed).
using TSaveWarnHandler = std::function<int32_t(TSaveWarnForm& Form)>;

// The process-wide handler; nullptr restores the default, which asks the message box
// sink a Yes/No question (never ticking "don't ask"). Returns the previous handler.
TSaveWarnHandler SetSaveWarnHandler(TSaveWarnHandler Handler);

class TSaveWarnHandlerScope {
public:
    explicit TSaveWarnHandlerScope(TSaveWarnHandler Handler);
    ~TSaveWarnHandlerScope();
    TSaveWarnHandlerScope(const TSaveWarnHandlerScope&) = delete;
    TSaveWarnHandlerScope& operator=(const TSaveWarnHandlerScope&) = delete;

private:
    TSaveWarnHandler FPrevious;
};

// "ReplaceProjWarn", "RestoreProjWarn", "ReplaceDirWarn" or "RestoreDirWarn".
String SaveWarnValueName(bool IsProject, bool IsRestore);

// True to go on. Asks unless the value (registry key "Software\Tamrok\" + ProductName,
// section Caption) is False; Yes stores the opposite of "don't ask", No stores nothing.
bool ShowSaveWarning(const String& Caption, bool IsProject, const String& ProductName,
                     bool IsRestore);

} // namespace zemfa
