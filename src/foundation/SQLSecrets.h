// Password literals of SQL text (user management: CREATE/ALTER USER ... PASSWORD '...',
// EXECUTE STATEMENT ... PASSWORD '...', also inside the statement text of an EXECUTE
// STATEMENT), so that whatever reports a statement never shows them. The scan takes any
// bytes and never fails: the caller's own error is the one that counts.
#pragma once

#include "foundation/ZrTypes.h"

#include <set>
#include <utility>
#include <vector>

namespace zemfa {

// Text shown in place of a secret.
inline constexpr const char* MaskedSecret = "***";

// A statement text that goes to the server with password literals in it, and where they
// stand (byte ranges, quotes included).
struct TSentSecrets {
    String Text;
    std::vector<std::pair<size_t, size_t>> Spans;
    // What each span reads as masked: '***', or a literal holding a statement with its own
    // password literals masked.
    std::vector<String> Masks;
};

// SQL with every literal that follows the word PASSWORD (optionally after a character-set
// introducer such as _UTF8, or as a hexadecimal X'...' literal) replaced by '***', and a
// double- or curly-quoted one by "***" in its own quotes, also
// inside string literals that hold statements (EXECUTE STATEMENT 'alter user u password
// ''x'''), at any depth. Comments, other literals and quoted identifiers stay as they are.
// Sent, when given, receives each statement text (the whole SQL, and every nested one)
// that holds password literals, for HideSentSecrets.
String MaskSQLSecrets(const String& SQL, std::vector<TSentSecrets>* Sent = nullptr);

// The names (upper case, as the unquoted name reads) whose values a PASSWORD clause of
// SQL uses: a parameter (PASSWORD :P), a variable (PASSWORD V), and the names that such
// a variable is assigned from (V = :P, an input of a block V VARCHAR(20) = :P).
std::set<String> SQLSecretParams(const String& SQL);

// How SQLSecretParams names the unnamed parameter (?) at Place (0 for the first).
String UnnamedParamName(int32_t Place);

// Message with the password literals masked where it repeats a sent statement (a server
// quotes the statement of a failed EXECUTE STATEMENT ... ON EXTERNAL): found by the
// statement's text before the literal, never by searching for a secret's value, whose
// words may be the message's own. A quote cut short is masked as far as it goes.
String HideSentSecrets(String Message, const std::vector<TSentSecrets>& Sent);

} // namespace zemfa
