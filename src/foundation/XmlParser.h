// The lexer's dialect for XML-like text: the symbols ":", "<", "=" and ">", no keywords.
#pragma once

#include "foundation/ZrParser.h"

namespace zemfa {

const TLexemList& XmlSymbolLexems();
const TLexemList& XmlKeywordLexems();

class TXmlParser : public TParser {
public:
    using TParser::TParser;
    static std::unique_ptr<TXmlParser> Create(const String& Text) {
        return TParser::Create<TXmlParser>(Text);
    }
    static TParserClass Class() { return TParserClass::Of<TXmlParser>(); }

    void InitParser() override;
    // Scans one token; Ident receives an identifier's text and stays empty otherwise.
    int32_t GetNextIdent(String& Ident);
};

} // namespace zemfa
