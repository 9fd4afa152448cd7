// SQL-information object of the data-access framework: how a dialect quotes, unquotes and
// normalises identifiers.
#pragma once

#include "rtl/System.h"

namespace zemfa {

// The case a dialect gives unquoted identifiers.
enum TIdentCase : uint8_t { icUpper, icLower, icMixed };

class TSQLInfo : public TObject {
public:
    virtual TIdentCase IdentCase() const { return icMixed; }
    virtual bool DetectReturningSQLType() const { return false; }
    virtual char LeftQuote() const { return '"'; }
    virtual char RightQuote() const { return '"'; }

    // True for a name in the dialect's quotes ("a""b" included; a lone quote is not).
    bool IsQuoted(const String& Value) const;
    // The name without its quotes, doubled inner quotes made single; others unchanged.
    String UnQuote(const String& Value) const;
    // The name in quotes, inner quotes doubled.
    String Quote(const String& Value) const;
    // True for a name that needs no quotes: a letter, then letters, digits, "_" or "$",
    // all in the dialect's identifier case.
    bool IsPlainIdent(const String& Value) const;
    // Quotes a name unless it is a plain identifier already.
    String QuoteIfNeed(const String& Value) const;
    // Each part of a dotted name as it stands in SQL: a quoted part stays quoted, a plain
    // identifier takes the identifier case (quoted when QuoteNames), anything else is
    // quoted, so that the result can never be more than a name. UnQuoteNames gives
    // the parts without quotes instead (for lookups in system tables).
    String NormalizeName(const String& Value, bool QuoteNames = false,
                         bool UnQuoteNames = false) const;
    // The parts of a dotted name, split outside quotes and trimmed.
    std::vector<String> SplitName(const String& Value) const;
    // The text in the dialect's identifier case.
    String ToIdentCase(const String& Value) const;
    // A name the application wrote, as the server spells it: without its quotes when
    // quoted, in the identifier case when it has a plain name's shape, else exactly as
    // written (the name a generated statement quotes).
    String ExactName(const String& Value) const;
};

// The shape the lexer reads as one name: a letter, then letters, digits, "_" or "$"
// (in any letter case).
bool IsIdentShape(const String& Value);

} // namespace zemfa
