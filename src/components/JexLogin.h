// The login through a connect dialog, shared by the connection and the service
// components: the dialog works on a temporary connection holding the component's eight
// login settings, which the component then takes back through its own setters.
#pragma once

#include "components/JexConnection.h"
#include "dbaccess/KyConnectDialog.h"

#include <functional>

namespace zemfa {

// Supplies the connect-dialog class; empty (the default) unless an application sets it.
using TConnectDialogClassProc = std::function<TConnectDialogClass()>;
TConnectDialogClassProc DefConnectDialogClassProc();
// Returns the previous provider.
TConnectDialogClassProc SetDefConnectDialogClassProc(TConnectDialogClassProc Value);
// The provider's class; empty without a provider.
TConnectDialogClass DefaultConnectDialogClass();

struct TJexLoginSettings {
    String Server;
    String Database;
    String Port;
    TJexProtocol Protocol = TJexProtocol::TCP;
    TIPVersion IPVersion = ivIPBoth;
    String Username;
    String Password;
    bool TrustedAuthentication = false;
};

// Shows Dialog, else a new dialog of Class (none of either: true, nothing shown), bound
// to a temporary connection holding Settings and told not to connect; Settings then hold
// the temporary connection's eight settings, whatever the answer. True: answered OK.
bool JexLoginDialog(TCustomConnectDialog* Dialog, const TConnectDialogClass& Class,
                    TJexLoginSettings& Settings);

} // namespace zemfa
