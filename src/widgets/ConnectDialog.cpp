/*
 * Lets the form's modal handler edit a connection's login lines: Execute copies them into the
 * form's values, shows the form and copies the answers back. The connection receives them only
 * when the answer is mrOk.
 */
#include "widgets/ConnectDialog.h"

#include "dbaccess/KyConnection.h"
#include "rtl/Assertions.h"
#include "rtl/Classes.h"

namespace zemfa {

TConnectDialog::TConnectDialog(TComponent* Owner)
    : TCustomConnectDialog(Owner), FForm(MakeComponent<TForm>()) {
    FForm->SetCaption(SConnectDialogCaption);
    FForm->SetVisible(false);
}

bool TConnectDialog::Execute() {
    TCustomKyConnection* Target = Connection();
    if (Target == nullptr) DatabaseError(SConnectDialogNoConnection);
    TStringList Lines;
    Target->GetLoginParams(Lines);
    for (int32_t I = 0; I < Lines.GetCount(); ++I)
        FForm->SetProp(Lines.Names(I), Lines.ValueFromIndex(I));
    TModalResult Answer = mrNone;
    try {
        Answer = FForm->ShowModal();
    } catch (...) {
        // An exception from the handler must not leave the password in the form, which outlives
        // this call.
        FForm->SetProp("PASSWORD", String());
        throw;
    }
    // Must run before the password is cleared below. Lines is a local list, so a cancelled answer
    // leaves the connection's settings alone.
    for (int32_t I = 0; I < Lines.GetCount(); ++I)
        Lines.SetValueFromIndex(I, FForm->GetProp(Lines.Names(I)).AsString());
    // The secret does not stay in the form.
    FForm->SetProp("PASSWORD", String());
    if (Answer != mrOk) return false;
    Target->SetLoginParams(Lines);
    if (NeedConnect()) Target->Connect();
    return true;
}

TConnectDialogClass TConnectDialog::Class() {
    return [] { return TComponentPtr<TCustomConnectDialog>(MakeComponent<TConnectDialog>()); };
}

} // namespace zemfa
