/*
 * Binds the dialog to a connection through free notifications, so that the stored pointer is set
 * to null, not left dangling, when the connection is destroyed first.
 */
#include "dbaccess/KyConnectDialog.h"

#include "dbaccess/KyConnection.h"

namespace zemfa {

void TCustomConnectDialog::SetConnection(TCustomKyConnection* Value) {
    if (Value == FConnection) return;
    if (FConnection != nullptr) RemoveFreeNotification(FConnection);
    FConnection = Value;
    if (Value != nullptr) Value->FreeNotification(this);
}

void TCustomConnectDialog::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FConnection) FConnection = nullptr;
}

} // namespace zemfa
