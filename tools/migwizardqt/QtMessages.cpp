/*
 * Hands out a new TQtMessageSink for Parent behind the IMessageSink interface.
 */
#include "migwizardqt/QtMessages.h"

#include "vantorqt/QtDialogs.h"

namespace zemfa::qt {

std::shared_ptr<IMessageSink> QtMessageBoxes(QWidget* Parent) {
    return std::make_shared<TQtMessageSink>(Parent);
}

} // namespace zemfa::qt
