// Text helpers of the client-API layer that the class-library stand-in lacks.
#pragma once

#include "rtl/System.h"

#include <vector>

namespace zemfa {

// Splits at ";" and line breaks like the class library's ExtractStrings with ";"
// as the only separator: quoted text is not split, empty pieces are dropped.
std::vector<String> SplitParamLines(const String& Text);

} // namespace zemfa
