// Text as the server compares it: Unicode's full case folding (through ICU), so that
// 'äpfel' and 'Äpfel' are the same text; ASCII text folds without ICU and, for
// comparisons, without allocating. Filters, local order and Locate compare as the
// server's collations do (CompareServerText, CollationKeyCIInto), and match LIKE as its
// case-insensitive LIKE does (SameLikeCharCI).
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
// UTF-8 (of an 8-bit character set) compares by its folded bytes.
int32_t CompareCollatedCI(std::string_view A, std::string_view B);
// -1, 0 or 1 as the server's ORDER BY orders texts of a UNICODE_CI column: as
// CompareCollatedCI, and texts that it finds equal by case, lowercase first ('kelvin',
// 'Kelvin', 'KELVIN'; 'ß' before 'ẞ'): the root collation at tertiary strength.
int32_t CompareCollatedCIOrder(std::string_view A, std::string_view B);
// The bytes whose order (memcmp, shorter first) is CompareCollatedCIOrder's: ICU's sort
// key, or for text that is not well-formed UTF-8 its folded bytes. Into Out, whose memory
// is reused.
void CollationKeyCIInto(std::string_view Text, String& Out);
// -1, 0 or 1 as the server compares two texts in a comparison: trailing blanks do not
// count (its PAD SPACE), case-insensitively as UNICODE_CI, else by code point (UTF-8's
// bytes), the shorter text compared as if blanks followed it ('a\t' < 'a').
int32_t CompareServerText(std::string_view A, std::string_view B, bool CaseInsensitive);
// The same as the server's ORDER BY orders them (case-insensitively: CompareCollatedCIOrder).
int32_t CompareServerTextOrder(std::string_view A, std::string_view B, bool CaseInsensitive);
// The text without its trailing blanks (U+0020), as the server's comparisons see it.
std::string_view TrimTrailingBlanks(std::string_view Text);
// Whether Text starts with Prefix as the server's STARTING WITH (and LIKE 'prefix%')
// matches: character by character, case-insensitively as SameLikeCharCI, blanks counted.
bool ServerStartsWith(std::string_view Text, std::string_view Prefix, bool CaseInsensitive);
// Whether two characters (UTF-8, one each) are the same for the server's LIKE and
// STARTING WITH under UNICODE_CI: the same after Unicode's simple uppercase mapping, one
// character for one. 'ς' is 'Σ' and 'ſ' is 's', but 'ß' is not 'ẞ', the Kelvin sign is
// not 'k', 'ﬁ' is not 'F' and 'Ａ' is not 'a'.
bool SameLikeCharCI(std::string_view A, std::string_view B);

} // namespace zemfa
