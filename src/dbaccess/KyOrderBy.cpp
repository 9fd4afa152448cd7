/*
 * Turns the text of an ORDER BY clause into an index definition. The clause is split at commas
 * into items, and each item at blanks into an expression and its modifiers; the expression is then
 * looked up in the dataset. Reading ends at the first item with no field or with an unfamiliar
 * modifier, so the result describes a leading part of the order.
 */
#include "dbaccess/KyOrderBy.h"

#include "framework/ZrSQLInfo.h"
#include "rtl/SysUtils.h"

#include <vector>

namespace zemfa {

namespace {

// Splits at Separator outside quotes, literals and parentheses (or, for blanks, at any
// run of white space), leaving out empty parts.
std::vector<String> SplitItems(const String& Text, bool AtBlanks) {
    std::vector<String> Items;
    String Item;
    char Quote = 0;
    int32_t Depth = 0;
    const auto Flush = [&] {
        if (!Trim(Item).empty()) Items.push_back(Trim(Item));
        Item.clear();
    };
    // A doubled quote closes the literal and opens it again at once, so the comma in 'it''s, so'
    // does not split the item.
    for (const char C : Text) {
        if (Quote != 0) {
            if (C == Quote) Quote = 0;
        } else if (C == '"' || C == '\'') {
            Quote = C;
        } else if (C == '(') {
            ++Depth;
        } else if (C == ')') {
            --Depth;
        } else if (Depth == 0 &&
                   (AtBlanks ? C == ' ' || C == '\t' || C == '\r' || C == '\n' : C == ',')) {
            Flush();
            continue;
        }
        Item += C;
    }
    Flush();
    return Items;
}

// The field an ORDER BY expression names; nullptr for an expression of another kind.
TField* OrderField(const String& Expression, const TDataSet& DataSet) {
    // A bare number is a position counted from 1: with three fields, "2" gives Fields[1], while
    // "0" and "4" give nullptr. A number StrToIntDef cannot convert becomes 0 and so gives nullptr
    // too.
    if (!Expression.empty() && Expression.find_first_not_of("0123456789") == String::npos) {
        const int32_t Position = StrToIntDef(Expression, 0);
        const TFields& Fields = DataSet.Fields();
        return Position >= 1 && Position <= Fields.Count() ? Fields[Position - 1] : nullptr;
    }
    const TSQLInfo Info;
    const String Name = Info.SplitName(Expression).back();
    if (Info.IsQuoted(Name)) return DataSet.FindField(Info.UnQuote(Name));
    return IsIdentShape(Name) ? DataSet.FindField(Name) : nullptr;
}

} // namespace

std::unique_ptr<TIndexDef> GetIndexForOrderBy(const String& SQL, const TDataSet& DataSet,
                                              TSQLParserClass ParserClass) {
    String Fields;
    String DescFields;
    for (const String& Item : SplitItems(_GetOrderBy(SQL, ParserClass), false)) {
        const std::vector<String> Words = SplitItems(Item, true);
        // What may follow the expression: COLLATE name, ASC/DESC, NULLS FIRST/LAST.
        bool Descending = false;
        bool Known = true;
        for (size_t I = 1; I < Words.size() && Known; ++I) {
            const String Word = UpperCase(Words[I]);
            if (Word == "COLLATE" && I + 1 < Words.size())
                ++I;
            else if (Word == "DESC" || Word == "DESCENDING")
                Descending = true;
            else if (Word == "NULLS" && I + 1 < Words.size())
                ++I;
            else
                Known = Word == "ASC" || Word == "ASCENDING";
        }
        // SplitItems leaves out empty parts, so an item has at least one word here.
        const TField* Field = Known ? OrderField(Words.front(), DataSet) : nullptr;
        if (Field == nullptr) break;
        // With CITY as the second field, "NAME DESC, 2" gives Fields "NAME;CITY" and DescFields
        // "NAME".
        Fields += (Fields.empty() ? "" : ";") + Field->FieldName();
        if (Descending) DescFields += (DescFields.empty() ? "" : ";") + Field->FieldName();
    }
    if (Fields.empty()) return nullptr;
    auto Index = std::make_unique<TIndexDef>("", Fields);
    Index->SetDescFields(DescFields);
    return Index;
}

} // namespace zemfa
