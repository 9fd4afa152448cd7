/*
 * Adapts the general SQL lexer to the dialect by giving it a keyword table, a clause order,
 * comment marks and a quoting rule. The two tables are built on first use and then shared by all
 * parsers, which keep only pointers to them. InitParser is where they are attached, after the base
 * class has done its own setup.
 */
#include "foundation/JexParser.h"

namespace zemfa {

const TLexemList& JexKeywordLexems() {
    // A function-local static is initialized once even when several threads call first, and it
    // lives until the program ends, so the pointers held by parsers stay valid.
    static const std::unique_ptr<TLexemList> List = [] {
        auto Result = std::make_unique<TLexemList>();
        // Starts from the common SQL keywords; the dialect's words are then added to Result, not
        // to the common list.
        Result->Assign(SQLKeywordLexems());
        // A new keyword needs both its code in the header and a row here, spelled in upper case
        // like the others.
        const std::pair<const char*, int32_t> Own[] = {{"ALTER", lxALTER},
                                                       {"AUTODDL", lxAUTODDL},
                                                       {"BATCH", lxBATCH},
                                                       {"BLOCK", lxBLOCK},
                                                       {"CONNECT", lxCONNECT},
                                                       {"CREATE", lxCREATE},
                                                       {"DATABASE", lxDATABASE},
                                                       {"DECLARE", lxDECLARE},
                                                       {"DIALECT", lxDIALECT},
                                                       {"DROP", lxDROP},
                                                       {"FIRST", lxFIRST},
                                                       {"FUNCTION", lxFUNCTION},
                                                       {"GENERATOR", lxGENERATOR},
                                                       {"GRANT", lxGRANT},
                                                       {"NAMES", lxNAMES},
                                                       {"PLAN", lxPLAN},
                                                       {"PROCEDURE", lxPROCEDURE},
                                                       {"RECONNECT", lxRECONNECT},
                                                       {"RETAIN", lxRETAIN},
                                                       {"REVOKE", lxREVOKE},
                                                       {"ROWS", lxROWS},
                                                       {"SCHEMA", lxSCHEMA},
                                                       {"SQL", lxSQL},
                                                       {"START", lxSTART},
                                                       {"TERM", lxTERM},
                                                       {"TRIGGER", lxTRIGGER},
                                                       {"TYPE", lxTYPE}};
        for (const auto& [Key, Value] : Own)
            Result->Add(Key, Value);
        // Sorted once, after the last Add, so further words must be added before this step.
        Result->Sort();
        return Result;
    }();
    return *List;
}

// The order of the elements is the information: PLAN stands between UNION and ORDER, and ROWS
// between ORDER and FOR. A new clause must be inserted at its place, not appended.
const std::vector<int32_t>& JexClauses() {
    static const std::vector<int32_t> List{lxWHERE, lxGROUP, lxHAVING, lxUNION,
                                           lxPLAN,  lxORDER, lxROWS,   lxFOR};
    return List;
}

void TJexParser::InitParser() {
    // Called first, so that the dialect's settings below replace whatever the base class assigned
    // to the same fields.
    TSQLParser::InitParser();
    FKeywordLexems = &JexKeywordLexems();
    FClauses = &JexClauses();
    FCommentBegin = "/*";
    FCommentEnd = "*/";
    // The server reads Q'{...}' as one string literal.
    FAlternativeQuoting = true;
}

} // namespace zemfa
