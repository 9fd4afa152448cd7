/*
 * Confirms a conversion or restore with the user unless a stored flag says to skip the question.
 * ShowSaveWarning reads that flag, fills a form and calls ShowModal, which hands the form to the
 * installed handler or, with none set, to a message box. The handler is one process-wide slot
 * guarded by a mutex, and the form carries the tick back to be stored.
 */
#include "migwizard/SaveWarn.h"

#include "winsim/MessageBox.h"
#include "winsim/Registry.h"

#include <mutex>

namespace zemfa {

namespace {

std::mutex& HandlerLock() {
    static std::mutex Lock;
    return Lock;
}

// Returns a bare reference, so callers hold HandlerLock while they use it.
TSaveWarnHandler& CurrentHandler() {
    static TSaveWarnHandler Handler;
    return Handler;
}

// Without a dialog of its own the question goes to the message box sink; it cannot
// tick "don't ask", so the value stays as it is.
int32_t AskThroughMessageBox(TSaveWarnForm& Form) {
    const String Text = Form.lblWarn + "\nNote: " + Form.lblNote;
    const int32_t Answer = MessageBox(Text, Form.Caption, MB_YESNO | MB_ICONQUESTION);
    return Answer == IDYES ? mrYes : mrNo;
}

} // namespace

String WizardRegistryKey(const String& ProductName) {
    return "Software\\Tamrok\\" + ProductName;
}

TSaveWarnForm::TSaveWarnForm(const String& ACaption)
    : Caption(ACaption), chkDontAskCaption("&Don't ask me this again"), OKBtnCaption("&Yes"),
      CancelBtnCaption("&No") {}

int32_t TSaveWarnForm::ShowModal() {
    TSaveWarnHandler Handler;
    {
        // Copies the handler under the lock but runs it after release: a handler that itself calls
        // SetSaveWarnHandler would otherwise block on this non-recursive mutex.
        std::lock_guard Guard(HandlerLock());
        Handler = CurrentHandler();
    }
    const int32_t Result = Handler ? Handler(*this) : AskThroughMessageBox(*this);
    // Folds every result but mrYes, such as mrCancel or mrNone, into mrNo.
    return Result == mrYes ? mrYes : mrNo;
}

TSaveWarnHandler SetSaveWarnHandler(TSaveWarnHandler Handler) {
    std::lock_guard Guard(HandlerLock());
    TSaveWarnHandler Previous = std::move(CurrentHandler());
    CurrentHandler() = std::move(Handler);
    return Previous;
}

TSaveWarnHandlerScope::TSaveWarnHandlerScope(TSaveWarnHandler Handler)
    : FPrevious(SetSaveWarnHandler(std::move(Handler))) {}

// Nested scopes must end in reverse order, or an outer handler is put back too early.
TSaveWarnHandlerScope::~TSaveWarnHandlerScope() {
    SetSaveWarnHandler(std::move(FPrevious));
}

String SaveWarnValueName(bool IsProject, bool IsRestore) {
    if (IsProject) return IsRestore ? "RestoreProjWarn" : "ReplaceProjWarn";
    return IsRestore ? "RestoreDirWarn" : "ReplaceDirWarn";
}

bool ShowSaveWarning(const String& Caption, bool IsProject, const String& ProductName,
                     bool IsRestore) {
    TRegistryIniFile Ini(WizardRegistryKey(ProductName));
    const String ValueName = SaveWarnValueName(IsProject, IsRestore);
    if (!Ini.ReadBool(Caption, ValueName, true)) return true;
    TSaveWarnForm Form(Caption);
    Form.lblNote = IsProject && !IsRestore ? "Project forms will be hidden."
                                           : "Current project will be closed.";
    Form.lblWarn = IsRestore ? "Old files will be restored from backup. Continue?"
                             : "Current project will be saved. Continue?";
    if (Form.ShowModal() != mrYes) return false;
    // Reached only after Yes. A ticked box stores False, so the next call with the same caption
    // and mode returns true without asking.
    Ini.WriteBool(Caption, ValueName, !Form.chkDontAsk);
    return true;
}

} // namespace zemfa
