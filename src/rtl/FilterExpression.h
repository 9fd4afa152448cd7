// The filter expression of a dataset: a condition over field names that decides which
// records a filtered dataset shows.
//
//   NAME = 'Smith' AND (AGE >= 18 OR AGE IS NULL)
//   NOT (CITY LIKE 'Ber%') AND CODE <> 'X*'
//
// Comparisons =, <> (or !=), <, <=, >, >=; AND, OR, NOT and parentheses; IS [NOT] NULL;
// [NOT] LIKE with % (any run of characters) and _ (one character); string literals in
// single quotes (a doubled quote stands for one), numbers, TRUE, FALSE and NULL. A field
// name is a plain identifier, or any text in [brackets] or "double quotes". A string
// literal ending in * compared with = or <> matches the values that start with the text
// before it (partial compare, as the server's STARTING WITH) unless the options say
// foNoPartialCompare; = NULL and <> NULL mean IS NULL and IS NOT NULL. A field or
// TRUE/FALSE alone is a Boolean condition. A comparison with a null value is unknown, and
// a record is shown only when the whole condition is true (as in SQL). Values compare as
// the server compares them: text without its trailing blanks, numbers exactly where
// their values are exact, dates and times to 1/10 000 s, and text against a number, date,
// time or Boolean read as one the way the server reads it; text the server would refuse
// there raises SFilterConversion.
#pragma once

#include "rtl/ExpressionParser.h"

#include <cstdint>
#include <vector>

namespace zemfa {

// Arguments: the text, what it should have been ("a date").
inline constexpr const char* SFilterConversion =
    "Filter expression: conversion error from string '%s': not %s";

// A set of bits.
using TFilterOptions = uint8_t;
inline constexpr TFilterOptions foCaseInsensitive = 0x01;
inline constexpr TFilterOptions foNoPartialCompare = 0x02;

// Reads the value of field Index (of the expression's FieldNames) of the record being
// decided on.
class TFilterFieldReader {
public:
    virtual ~TFilterFieldReader() = default;
    virtual void ReadField(int32_t Index, TFilterValue& Value) = 0;
    // The kind of value field Index gives (fvNull: not known).
    virtual TFilterValue::TKind FieldKind(int32_t /*Index*/) const { return TFilterValue::fvNull; }
};

class TFilterExpression {
public:
    // Parses Text; raises EDatabaseError naming the 1-based character position and the
    // token at fault. An empty or blank text accepts every record.
    explicit TFilterExpression(const String& Text);
    ~TFilterExpression();
    TFilterExpression(const TFilterExpression&) = delete;
    TFilterExpression& operator=(const TFilterExpression&) = delete;

    bool Empty() const { return FParsed.Root < 0; }
    // The field names the text uses, each once, in the order of first use.
    const std::vector<String>& FieldNames() const { return FParsed.FieldNames; }
    // Whether the record the reader reads meets the condition.
    bool Evaluate(TFilterFieldReader& Reader, TFilterOptions Options) const;
    // Raises EDatabaseError SFilterConversion, before any record is read, for a text
    // literal compared with a field whose kind (the reader's FieldKind) cannot take it.
    void CheckLiterals(const TFilterFieldReader& Reader) const;

private:
    using TNode = TExpressionNode;
    enum TTruth : uint8_t { tvFalse, tvTrue, tvUnknown };

    TTruth Truth(int32_t Node, TFilterFieldReader& Reader, TFilterOptions Options) const;
    const TFilterValue& Operand(int32_t Node, TFilterFieldReader& Reader, int32_t Slot) const;
    TTruth Compare(const TNode& Node, TFilterFieldReader& Reader, TFilterOptions Options) const;
    static bool SimpleLike(const TNode& Node, std::string_view Text, bool CaseInsensitive);
    bool IntegerCompare(int32_t Node, TFilterFieldReader& Reader, TTruth& Result) const;

    TParsedExpression FParsed;
    // The commonest condition, a field against a whole number ("ID > 10"), decided without
    // the general comparison while the field gives a whole number too; by node.
    struct TIntegerCompare {
        int32_t Field = -1;
        int64_t Value = 0;
        TExpressionNode::TOp Op = TExpressionNode::opEq;
        bool FieldLeft = true;
    };
    std::vector<TIntegerCompare> FIntegerCompares;
    // The values read during one evaluation: two per comparison (left and right).
    mutable std::vector<TFilterValue> FScratch;
};

// How two values compare: below 0, 0, above 0, or Unknown when either is null or the
// kinds do not compare. Text compares case-insensitively with CaseInsensitive, as the
// server's UNICODE_CI collation does. Text against another kind that the server would
// refuse raises EDatabaseError SFilterConversion.
inline constexpr int32_t FilterCompareUnknown = INT32_MIN;
int32_t CompareFilterValues(const TFilterValue& A, const TFilterValue& B, bool CaseInsensitive);
// SQL's LIKE: % any run of characters, _ one (UTF-8) character.
bool FilterLike(std::string_view Text, std::string_view Pattern, bool CaseInsensitive);

} // namespace zemfa
