// The InterBase/Firebird dialect of the SQL lexer.
#pragma once

#include "foundation/ZrParser.h"

namespace zemfa {

// Codes of the dialect's own keywords.
inline constexpr int32_t lxDECLARE = 107;
inline constexpr int32_t lxALTER = 1000;
inline constexpr int32_t lxAUTODDL = 1001;
inline constexpr int32_t lxBATCH = 1002;
inline constexpr int32_t lxBLOCK = 1003;
inline constexpr int32_t lxCONNECT = 1004;
inline constexpr int32_t lxCREATE = 1005;
inline constexpr int32_t lxDATABASE = 1006;
inline constexpr int32_t lxDIALECT = 1007;
inline constexpr int32_t lxDROP = 1008;
inline constexpr int32_t lxFUNCTION = 1009;
inline constexpr int32_t lxGENERATOR = 1010;
inline constexpr int32_t lxGRANT = 1011;
inline constexpr int32_t lxNAMES = 1012;
inline constexpr int32_t lxPLAN = 1013;
inline constexpr int32_t lxPROCEDURE = 1014;
inline constexpr int32_t lxRECONNECT = 1015;
inline constexpr int32_t lxRETAIN = 1016;
inline constexpr int32_t lxREVOKE = 1017;
inline constexpr int32_t lxROWS = 1018;
inline constexpr int32_t lxSCHEMA = 1019;
inline constexpr int32_t lxSQL = 1020;
inline constexpr int32_t lxSTART = 1021;
inline constexpr int32_t lxTERM = 1022;
inline constexpr int32_t lxTRIGGER = 1023;
inline constexpr int32_t lxTYPE = 1024;
inline constexpr int32_t lxFIRST = 1025;

// The dialect's keyword table: the SQL keywords and the dialect's own.
const TLexemList& JexKeywordLexems();
// Clause order of a SELECT in the dialect.
const std::vector<int32_t>& JexClauses();

// SQL lexer for InterBase and Firebird: the dialect's keywords and clause order, and
// the server's alternative quoting (Q'{...}'), so that nothing inside such a literal
// is taken for a parameter.
class TJexParser : public TSQLParser {
public:
    using TSQLParser::TSQLParser;
    static TSQLParserClass Class() { return TSQLParserClass::Of<TJexParser>(); }

    void InitParser() override;
};

} // namespace zemfa
