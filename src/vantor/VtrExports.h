// What the package offers other programs by plain symbol: show a dataset's node, put a
// dataset's default control on a form, and the window's show-on-start flag. Texts are
// zero-terminated UTF-16; a null text does nothing, and nothing raises to the caller.
#pragma once

#include "rtl/System.h"

extern "C" {
// Selects the dataset's node (when the window exists) and shows the window.
void ShowVantor(const char16_t* FormName, const char16_t* DataSetName);
void CreateDefaultControl(const char16_t* FormName, const char16_t* DataSetName);
// When set, the window shows itself once, on its first show-form message.
extern bool ShowOnStart;
}
