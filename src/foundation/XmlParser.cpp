/*
 * Sets up the base lexer with four symbols and an empty keyword list, and adds a scan step that
 * also hands back an identifier's text.
 */
#include "foundation/XmlParser.h"

namespace zemfa {

const TLexemList& XmlSymbolLexems() {
    // Built once on first use and shared by the parsers; it is sorted before anyone can see it.
    static const std::unique_ptr<TLexemList> List = [] {
        auto Result = std::make_unique<TLexemList>();
        Result->Add(":", 16);
        Result->Add("<", 18);
        Result->Add("=", 19);
        Result->Add(">", 20);
        Result->Sort();
        return Result;
    }();
    return *List;
}

const TLexemList& XmlKeywordLexems() {
    static const TLexemList List;
    return List;
}

void TXmlParser::InitParser() {
    TParser::InitParser();
    FSymbolLexems = &XmlSymbolLexems();
    FKeywordLexems = &XmlKeywordLexems();
    // With this flag set, GetNextIdent skips the keyword lookup and returns identifiers with their
    // text unchanged.
    FOmitKeywords = true;
}

int32_t TXmlParser::GetNextIdent(String& Ident) {
    Ident.clear();
    int32_t Code = InternalGetNext();
    if (Code != TokenIdent) return Code;
    if (FLexemLength > 0) Ident = CopyText(FLexemPos, FLexemLength);
    if (!FOmitKeywords) {
        const int32_t Index = FindLexemIndex(FLexemPos, FLexemLength, FKeywordLexems);
        if (Index >= 0) {
            Code = FKeywordLexems->Values(Index);
            if (FUppered)
                for (char& C : Ident)
                    if (C >= 'a' && C <= 'z') C = char(C - ('a' - 'A'));
        }
    }
    return Code;
}

} // namespace zemfa
