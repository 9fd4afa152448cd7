// Case-insensitive text: Unicode's full case folding (through ICU), so that 'äpfel' and
// 'Äpfel' are the same text; ASCII text folds without ICU and, for comparisons, without
// allocating. Filters compare as the server's UNICODE_CI collation (CompareCollatedCI).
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

// -1, 0 or 1 as the server's UNICODE_CI collation orders the texts: Unicode's root
// collation at secondary strength, which ignores case and compatibility forms ('ﬁ'
// equals 'FI') but keeps accents and tells 'ß' from 'ss'. Text that is not well-formed
// UTF-8 (of an 8-bit character set) compares as CompareFolded does.
int32_t CompareCollatedCI(std::string_view A, std::string_view B);
// Whether two characters (UTF-8, one each) are the same after Unicode's simple case
// folding, one character for one, as the server's LIKE matches under UNICODE_CI: 'ς'
// is 'Σ', but 'ﬁ' is not 'F' and 'Ａ' is not 'a'.
bool SameCharFolded(std::string_view A, std::string_view B);

} // namespace zemfa
