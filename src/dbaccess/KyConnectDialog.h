// The framework's connect dialog: bound to a connection, it shows the connection's login
// settings and writes back what the user answered. The dialog itself (its form) is a
// subclass's; the library shows one only through a connection's or a service's login.
#pragma once

#include "rtl/Component.h"

#include <functional>

namespace zemfa {

class TCustomKyConnection;

class TCustomConnectDialog : public TComponent {
public:
    explicit TCustomConnectDialog(TComponent* Owner) : TComponent(Owner) {}

    // The connection whose settings the dialog shows and changes.
    TCustomKyConnection* Connection() const { return FConnection; }
    void SetConnection(TCustomKyConnection* Value);
    // Whether Execute connects after the answer OK (default True); a login asks only
    // for the settings.
    bool NeedConnect() const { return FNeedConnect; }
    void SetNeedConnect(bool Value) { FNeedConnect = Value; }
    // Shows the dialog; true when the user answered OK (the settings are then the
    // connection's, and with NeedConnect it is connected).
    virtual bool Execute() = 0;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TCustomKyConnection* FConnection = nullptr;
    bool FNeedConnect = true;
};

// A connect-dialog class: makes a new dialog without owner.
using TConnectDialogClass = std::function<TComponentPtr<TCustomConnectDialog>()>;

} // namespace zemfa
