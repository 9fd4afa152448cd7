// The confirmation asked before a conversion or a restore, shown by Qt: the question
// icon, the warning, "Note:" and its note, the "don't ask" box and Yes/No.
#pragma once

#include "migwizard/SaveWarn.h"

class QWidget;

namespace zemfa::qt {

TSaveWarnHandler QtSaveWarnHandler(QWidget* Parent);

} // namespace zemfa::qt
