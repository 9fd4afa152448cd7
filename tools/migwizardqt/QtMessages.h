// Qt's message boxes for the wizard's messages. Apart from vantorqt/QtDialogs.h, whose
// form header names the modal results the wizard's headers name too.
#pragma once

#include "winsim/MessageBox.h"

#include <memory>

class QWidget;

namespace zemfa::qt {

std::shared_ptr<IMessageSink> QtMessageBoxes(QWidget* Parent);

} // namespace zemfa::qt
