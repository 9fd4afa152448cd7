// Passwords of SQL text (user management: CREATE/ALTER USER ... PASSWORD '...', EXECUTE
// STATEMENT ... PASSWORD ..., also inside the statement text of an EXECUTE STATEMENT),
// so that whatever reports a statement never shows them. The scan takes any bytes and
// never fails: the caller's own error is the one that counts.
#pragma once

#include "foundation/ZrTypes.h"

#include <set>
#include <utility>
#include <vector>

namespace zemfa {

// Text shown in place of a secret.
inline constexpr const char* MaskedSecret = "***";

// A statement text that goes to the server with secrets in it, and where they stand (byte
// ranges, quotes included).
struct TSentSecrets {
    String Text;
    std::vector<std::pair<size_t, size_t>> Spans;
    // What each span reads as masked: '***', or a literal holding a statement with its own
    // secrets masked.
    std::vector<String> Masks;
};

// SQL with the value of every PASSWORD clause masked, whatever its form: each literal of
// its expression (after a character-set introducer such as _UTF8, or as a hexadecimal
// X'...' literal) as '***', a value in double or typographic quotes as *** in its own
// quotes, and a bare word that names nothing of the statement as ***. What flows into
// the clause inside the statement is masked too: the values assigned to a variable it
// takes (DECLARE V ... = '...', V = '...'), and the pieces of a concatenation that
// builds a statement run later (EXECUTE STATEMENT 'alter user u password ''' || V ||
// ''''), at any depth. The value is masked too where the statement says it again, in a
// comment, another literal or a quoted identifier; the rest of those stays as it is. A
// typographic quote or backtick opens a value only right after PASSWORD: elsewhere it is
// text. A masked text masks to itself. Sent, when given, receives each statement text
// (the whole SQL, and every nested one) that holds secrets, for HideSentSecrets.
String MaskSQLSecrets(const String& SQL, std::vector<TSentSecrets>* Sent = nullptr);

// The names (upper case, as the unquoted name reads) whose values a PASSWORD clause of
// SQL uses: a parameter (PASSWORD :P), a variable (PASSWORD V), a name concatenated into
// the clause of a statement run later, and the names that such a variable is assigned
// from (V = :P, an input of a block V VARCHAR(20) = :P).
std::set<String> SQLSecretParams(const String& SQL);

// How SQLSecretParams names the unnamed parameter (?) at Place (0 for the first).
String UnnamedParamName(int32_t Place);

// Message with the secrets masked where it repeats a sent statement (a server quotes the
// statement of a failed EXECUTE STATEMENT ... ON EXTERNAL, or the token it refuses):
// found by the statement's text before the secret, never by searching for a secret's
// value, whose words may be the message's own. A quote cut short is masked as far as it
// goes; a value only the running statement knows (a name concatenated in) is masked up
// to its closing quote.
String HideSentSecrets(String Message, const std::vector<TSentSecrets>& Sent);

} // namespace zemfa
