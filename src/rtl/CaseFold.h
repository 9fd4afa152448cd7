// Case-insensitive text: Unicode's full case folding (through ICU), as the server's
// case-insensitive collations fold, so that 'äpfel' and 'Äpfel' are the same text.
// ASCII text folds without ICU and, for comparisons, without allocating.
#pragma once

#include "rtl/System.h"

#include <cstdint>
#include <string_view>

namespace zemfa {

// Text (UTF-8) folded into Out, whose memory is reused; ill-formed bytes stay as they are.
void FoldCaseInto(std::string_view Text, String& Out);
String FoldCase(std::string_view Text);

// -1, 0 or 1: the folded texts compared byte by byte, which is code point order.
int32_t CompareFolded(std::string_view A, std::string_view B);

} // namespace zemfa
