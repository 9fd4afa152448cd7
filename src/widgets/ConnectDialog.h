// A connect dialog on the headless widgets: a modal form "Connect" holding the bound
// connection's login lines (GetLoginParams) as values of the same names ("USER NAME",
// "PASSWORD", "SERVER", and the connection's own, such as "DATABASE"), which the modal
// handler (the form's, else the global one) may change before it answers.
#pragma once

#include "dbaccess/KyConnectDialog.h"
#include "widgets/Forms.h"

namespace zemfa {

inline constexpr const char* SConnectDialogCaption = "Connect";
inline constexpr const char* SConnectDialogNoConnection = "The connect dialog has no connection";

class TConnectDialog : public TCustomConnectDialog {
public:
    explicit TConnectDialog(TComponent* Owner);

    // The dialog's form, made once; its handler answers in place of a user.
    TForm& Form() const { return *FForm; }
    // OK: the form's values become the connection's login settings (SetLoginParams),
    // and with NeedConnect the connection connects. Raises without a connection.
    bool Execute() override;

    // This class, for DefConnectDialogClassProc.
    static TConnectDialogClass Class();

private:
    TComponentPtr<TForm> FForm;
};

} // namespace zemfa
