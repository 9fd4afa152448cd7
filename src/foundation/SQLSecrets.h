// Password literals of SQL text (user management: CREATE/ALTER USER ... PASSWORD '...')
// found with the SQL lexer, so that whatever reports a statement never shows them.
#pragma once

#include "foundation/ZrTypes.h"

#include <vector>

namespace zemfa {

// Text shown in place of a secret.
inline constexpr const char* MaskedSecret = "***";

// SQL with every string literal that follows the word PASSWORD (optionally after a
// character-set introducer such as _UTF8) replaced by '***'. Comments, other literals
// and quoted identifiers stay as they are. Secrets, when given, receives the literal
// values that were masked, so that texts quoting them (server errors) can be cleaned too.
String MaskSQLSecrets(const String& SQL, std::vector<String>* Secrets = nullptr);

// Text with every occurrence of each non-empty secret replaced by ***.
String HideSecrets(String Text, const std::vector<String>& Secrets);

} // namespace zemfa
