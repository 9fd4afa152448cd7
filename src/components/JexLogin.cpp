#include "components/JexLogin.h"

#include "rtl/ScopeGuard.h"

#include <mutex>

namespace zemfa {

namespace {
std::mutex ProcLock;
TConnectDialogClassProc& ProcCell() {
    // Built on first call, so code running during static initialization can already install a
    // provider.
    static TConnectDialogClassProc Proc;
    return Proc;
}
} // namespace

TConnectDialogClassProc DefConnectDialogClassProc() {
    const std::lock_guard<std::mutex> Lock(ProcLock);
    return ProcCell();
}

TConnectDialogClassProc SetDefConnectDialogClassProc(TConnectDialogClassProc Value) {
    const std::lock_guard<std::mutex> Lock(ProcLock);
    // The swap leaves the previous provider in Value, which is then returned.
    std::swap(ProcCell(), Value);
    return Value;
}

TConnectDialogClass DefaultConnectDialogClass() {
    // The lock is released once the copy is made, so the provider may itself call the two
    // accessors above without deadlocking.
    const TConnectDialogClassProc Proc = DefConnectDialogClassProc();
    return Proc ? Proc() : TConnectDialogClass();
}

bool JexLoginDialog(TCustomConnectDialog* Dialog, const TConnectDialogClass& Class,
                    TJexLoginSettings& Settings) {
    // Declared first so that it is destroyed last, after the unbinding and the temporary
    // connection.
    TComponentPtr<TCustomConnectDialog> Made;
    if (Dialog == nullptr && Class) {
        Made = Class();
        Dialog = Made.get();
    }
    if (Dialog == nullptr) return true;
    auto Temporary = MakeComponent<TJexConnection>();
    // The temporary connection never connects: no dialog of its own.
    Temporary->SetLoginPrompt(false);
    Temporary->SetServer(Settings.Server);
    Temporary->SetDatabase(Settings.Database);
    Temporary->SetPort(Settings.Port);
    Temporary->Options().SetProtocol(Settings.Protocol);
    Temporary->Options().SetIPVersion(Settings.IPVersion);
    Temporary->SetUsername(Settings.Username);
    Temporary->SetPassword(Settings.Password);
    Temporary->Options().SetTrustedAuthentication(Settings.TrustedAuthentication);
    Dialog->SetConnection(Temporary.get());
    Dialog->SetNeedConnect(false);
    // Runs before Temporary is destroyed, even when Execute throws, so a caller's dialog never
    // keeps a dangling connection.
    const TScopeGuard Unbind([Dialog] { Dialog->SetConnection(nullptr); });
    const bool Answer = Dialog->Execute();
    Settings.Server = Temporary->Server();
    Settings.Database = Temporary->Database();
    Settings.Port = Temporary->Port();
    Settings.Protocol = Temporary->Options().Protocol();
    Settings.IPVersion = Temporary->Options().IPVersion();
    Settings.Username = Temporary->Username();
    Settings.Password = Temporary->Password();
    Settings.TrustedAuthentication = Temporary->Options().TrustedAuthentication();
    return Answer;
}

} // namespace zemfa
