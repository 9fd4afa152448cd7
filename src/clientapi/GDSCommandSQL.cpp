// SQL text of a TGDSCommand: finding parameter references and the statement kind,
// procedure call texts and the server's plan.
#include "clientapi/GDSCommand.h"

#include "client/GDSStrings.h"
#include "client/InfoReader.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexGlobals.h"
#include "foundation/JexParser.h"
#include "foundation/JexReservedWords.h"
#include "rtl/ScopeGuard.h"

#include <algorithm>
#include <vector>

namespace zemfa {

namespace {

constexpr int32_t lxColon = 16;
constexpr int32_t lxQuestion = 21;
// The size is cast to short for the client call in GetPlan, so it must not exceed 32767.
constexpr int32_t PlanBufferSize = 16384;

bool IsNameLike(int32_t Code) {
    return Code == TokenIdent || Code == TokenNumber || Code >= 100;
}

// Once one of these words is read, ParseSQL looks for no more parameters: a colon in a procedural
// body marks a variable. A question mark in an EXECUTE BLOCK header, before DECLARE or BEGIN,
// still counts.
bool OpensBody(int32_t Code) {
    return Code == lxBEGIN || Code == lxCREATE || Code == lxDROP || Code == lxALTER ||
           Code == lxDECLARE || Code == lxGRANT || Code == lxREVOKE;
}

// Tokens after which RETURNING is a name (a column, table or value), not the clause: the
// operators and the keywords that want a name or an operand next.
bool WantsOperand(int32_t Code) {
    // A closing parenthesis and a question mark end an operand, so VALUES (1) RETURNING ID opens
    // the clause, while after = or a comma the word is a name.
    if (Code > TokenEnd && Code < 100) return Code != lxRightParen && Code != lxQuestion;
    switch (Code) {
    case lxAND:
    case lxAS:
    case lxBY:
    case lxCASE:
    case lxELSE:
    case lxFROM:
    case lxINTO:
    case lxIS:
    case lxNOT:
    case lxON:
    case lxOR:
    case lxSET:
    case lxTHEN:
    case lxUPDATE:
    case lxWHEN:
    case lxWHERE:
        return true;
    default:
        return false;
    }
}

String StripDoubleQuotes(const String& Lexem) {
    if (Lexem.size() >= 2 && Lexem.front() == '"' && Lexem.back() == '"')
        return Lexem.substr(1, Lexem.size() - 2);
    return Lexem;
}

} // namespace

// One pass copies the text lexeme by lexeme and puts a question mark where :NAME stood, so WHERE
// ID = :ID becomes WHERE ID = ?. It also sets FStatementKind and records parameter positions.
// Without FScanParams the text is still rewritten, but Params keeps what it had.
String TGDSCommand::ParseSQL(const String& SQL, TParamDescs* Params, const String& /*Unused*/) {
    if (Params == nullptr) throw EAssertionFailed("ParseSQL needs a parameter list");
    FStatementKind = skOther;
    FParamsInfo.clear();
    if (FScanParams) Params->Clear();

    auto Parser = TParser::Create<TJexParser>(SQL);
    // The result is glued together from the lexemes, so blanks, comments and letter case have to
    // come through the lexer unchanged.
    Parser->SetOmitBlank(false);
    Parser->SetOmitComment(false);
    Parser->SetQuotedString(true);
    Parser->SetUppered(false);
    Parser->SetDecSeparator(U'.');

    String Out;
    Out.reserve(SQL.size());
    bool First = true;
    bool InReturning = false;
    bool InBody = false;
    bool AfterAs = false;
    // Parenthesis depth: RETURNING and the commas of its list count only at the top level.
    int32_t Depth = 0;
    // RETURNING just read as a name (a parameter's, or one the context asks for).
    bool ReturningIsName = false;
    int32_t Prev = 0;
    int32_t Code = 0;
    String RetName;
    String Lexem;
    const bool ReturningAllowed = !DisableReturningKeyword && GetIsFBConnection();
    // A byte that the lexer cannot read (a control byte) ends the scan: the rest goes to
    // the server as it stands, so that the caller gets the server's own error.
    const auto Next = [&] {
        try {
            return Parser->GetNext(Lexem);
        } catch (const Exception&) {
            // substr throws when its start lies past the end, hence the min. Lexem is cleared
            // because the caller appends it after this and would add text twice.
            Out += SQL.substr(std::min(static_cast<size_t>(Parser->CurrPos()), SQL.size()));
            Lexem.clear();
            return TokenEnd;
        }
    };

    // A name for a new parameter of the list this parse fills.
    const auto NewParam = [this, Params](const String& Name, TParamDirection Direction) {
        TParamDesc* Param = Params->Add(GetParamDescClass()());
        Param->SetCommand(this);
        Param->SetName(Name);
        if (Direction != pdUnknown) Param->SetParamType(Direction);
        return Param;
    };

    // The clause is opened one round late: Code still holds the last token here, so the word
    // RETURNING has been copied already and is not collected as the first column name.
    for (;;) {
        // SELECT and WITH statements have no RETURNING clause: there it names a column.
        if (!InReturning && Code == lxRETURNING && ReturningAllowed && !InBody && Depth == 0 &&
            !ReturningIsName && FStatementKind != skSelect) {
            InReturning = true;
            FStatementKind = skReturning;
        }
        // Blanks and comments do not count as the previous token, so EXECUTE PROCEDURE is
        // recognised even with a comment between the words.
        if (Code != TokenBlank && Code != TokenComment) Prev = Code;
        Code = Next();
        if (Code == lxLeftParen) ++Depth;
        // A stray closing parenthesis must not take the depth below zero, or the tests for depth 0
        // would fail from there on.
        if (Code == lxRightParen && Depth > 0) --Depth;
        if (Code == lxRETURNING) ReturningIsName = WantsOperand(Prev);

        if (First) {
            if (Code == lxSELECT || Code == lxWITH)
                FStatementKind = skSelect;
            else if (Code == lxINSERT)
                FStatementKind = skInsert;
            else if (Code == lxUPDATE)
                FStatementKind = skUpdate;
            else if (Code == lxDELETE)
                FStatementKind = skDelete;
            else if (Code == TokenIdent && SameText(Lexem, "MERGE"))
                FStatementKind = skMerge;
            if (Code != TokenEnd && Code != TokenBlank && Code != TokenComment) First = false;
        }
        // These kinds show only at the second word, when First is already off. UPDATE OR INSERT
        // begins as skUpdate and changes when INSERT follows OR.
        if (Code == lxBLOCK && Prev == lxEXECUTE) FStatementKind = skExecuteBlock;
        if (Code == lxPROCEDURE && Prev == lxEXECUTE) FStatementKind = skExecuteProcedure;
        if (Code == lxINSERT && Prev == lxOR && FStatementKind == skUpdate)
            FStatementKind = skUpdateOrInsert;
        if (!InBody && OpensBody(Code)) InBody = true;

        const bool IsParam = Code == lxColon && !InBody;
        if (!IsParam) {
            Out += Lexem;
            // A question mark is an unnamed parameter: the server counts it as one.
            if (Code == lxQuestion && !InBody && !InReturning && FScanParams) {
                const auto At = static_cast<int32_t>(Parser->CurrPos()) - 1;
                AddParamPosition(String(), At, At, NewParam(String(), pdUnknown));
            }
            if (!InReturning || !FScanParams) {
                if (Code == TokenEnd) break;
                continue;
            }
        } else {
            Code = Next();
        }

        if (!IsNameLike(Code)) {
            if (InReturning) {
                // A column ends at a top-level comma or at the end of the text. RETURNING ID,
                // COALESCE(A, B) gives RET_ID and RET_COALESCE_A_B, because the second comma is at
                // depth 1. A list item without a name, such as *, adds no parameter.
                if (((Code == lxComma && Depth == 0) || Code == TokenEnd) && !RetName.empty()) {
                    NewParam(RetName, pdOutput);
                    RetName.clear();
                }
            }
            if (Code == TokenEnd) break;
            continue;
        }

        const String Name = StripDoubleQuotes(Lexem);
        if (InReturning) {
            if (RetName.empty()) {
                RetName = "RET_" + Name;
            } else if (Code == lxAS) {
                AfterAs = true;
            } else if (AfterAs) {
                // An alias replaces what was gathered so far: A + B AS TOTAL goes from RET_A to
                // RET_A_B and ends as RET_TOTAL.
                RetName = "RET_" + Name;
                AfterAs = false;
            } else {
                RetName += "_" + Name;
            }
        } else {
            if (FScanParams) {
                TParamDesc* Param = NewParam(Name, pdUnknown);
                // 0-based byte offsets of the colon and of the name's last byte.
                const auto After = static_cast<int32_t>(Parser->CurrPos());
                // The length is that of the lexeme with its quotes, since the offsets refer to the
                // source text. In ID = :ID, CurrPos is 8 and the length 2, so the colon is at 5
                // and the last byte at 7.
                const auto Length = static_cast<int32_t>(Lexem.size());
                AddParamPosition(Name, After - Length - 1, After - 1, Param);
            }
            Out += '?';
            // For a parameter called :RETURNING, Code is still lxRETURNING at the top of the next
            // round; this keeps it from opening the clause.
            ReturningIsName = true;
        }
    }
    return Out;
}

bool TGDSCommand::IsAllowedArrayType(uint16_t DataType) const {
    return DataType >= 102 && DataType <= 105;
}

// Clients below ooVer4 are asked through an information request on the statement handle, newer
// ones through the statement interface. An unbound library or an unprepared statement yields an
// empty string, not an error.
String TGDSCommand::GetPlan(bool Detailed) {
    TGDS* GDS = GetGDS();
    if (GDS == nullptr) return String();
    if (GDS->GetOOApiVersion() < ooVer4) {
        if (!GetPrepared()) return String();
        if (FSQLType != stSelect && FSQLType != stUpdate && FSQLType != stDelete &&
            FSQLType != stExecProcedure && FSQLType != stSelectForUpdate)
            return String();
        std::vector<char> Reply(PlanBufferSize);
        const char Item = Detailed ? isc_info_sql_explain_plan : isc_info_sql_get_plan;
        FInfoTypeBuf[0] = Item;
        const ISC_STATUS Result = CallClient(*GDS, [&] {
            return GDS->isc_dsql_sql_info(StatusVector(), StmtHandleCell(), 1, FInfoTypeBuf.data(),
                                          static_cast<short>(Reply.size()), Reply.data());
        });
        Check(Result);
        // A reply that starts with something else, such as the truncation marker, holds no usable
        // plan.
        if (Reply[0] != Item) return String();
        TInfoReader R(Reply.data(), Reply.size());
        R.Next();
        const String Text =
            Trim(PtrToStringGDS(R.Chars(R.ValueOffset()), static_cast<int32_t>(R.Length()),
                                FGDSConnection->GetUseUnicode()));
        String Plan;
        Plan.reserve(Text.size() + 16);
        for (const char C : Text) {
            if (C == '\n') Plan += '\r';
            Plan += C;
        }
        return Plan;
    }
    if (!GetPrepared() || FStatementIntf == nullptr) return String();
    const char* Text = CallClient(
        *GDS, [&] { return FStatementIntf->getPlan(GetStatusIntf(), Detailed ? 1 : 0); });
    // The status is checked before Text is used. The text is then copied into a String, since the
    // client's statement owns it.
    CheckStatusIntf();
    return Text == nullptr ? String() : String(Text);
}

// Builds two texts side by side: Result with named parameters, kept in FUserSQL and returned, and
// Processed with question marks, kept in FSQL. Inputs A and B give P(:A, :B) and P(?, ?). With
// NeedDescribe the inputs are read from the system tables; otherwise the bound inputs already in
// FParams are used.
String TGDSCommand::CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) {
    // The name in SQL: dialect 3 quotes what is not a plain identifier, and a reserved
    // word; older dialects have no quoted names, so such a procedure name is refused (a
    // parameter's name only stands after a colon there, where any word reads as a name).
    const auto NormalizeStrValue = [this](const String& Value, bool IsParam = true) {
        const TSQLInfo& Info = GetSQLInfo();
        const bool Quotes = FGDSConnection != nullptr && FGDSConnection->GetSQLDialect() == 3;
        String Result;
        for (const String& Part : Info.SplitName(Value)) {
            String Name = Quotes ? Info.NormalizeName(Part, false, false) : UpperCase(Part);
            const bool Plain = !Info.IsQuoted(Name) && Info.IsPlainIdent(Name);
            if (!Quotes && (!Plain || (!IsParam && IsJexReservedWord(Name))))
                RaiseError("Invalid name for dialect 1: " + Value);
            // A reserved word looks plain and so reaches this line unquoted; bare, it would be
            // read as a keyword.
            if (Quotes && Plain && IsJexReservedWord(Name)) Name = Info.Quote(Name);
            Result += (Result.empty() ? "" : ".") + Name;
        }
        return Result;
    };

    String Result =
        (IsQuery ? "SELECT * FROM " : "EXECUTE PROCEDURE ") + NormalizeStrValue(Name, false);
    String Processed;
    if (NeedDescribe) {
        ClearParams();
        CheckDatabase();
        CheckTransaction();
        std::vector<String> Names;
        {
            // The name goes to the server as a parameter value, never as SQL text.
            TGDSCommand Query;
            Query.SetConnection(FConnection);
            Query.SetTransaction(FTransaction);
            // Older servers have no RDB$PACKAGE_NAME column and would reject a statement that
            // mentions it.
            const bool Packages =
                FGDSConnection->IsFBServer() && FGDSConnection->GetMajorServerVersion() >= 3;
            // Type 0 selects the input parameters, and the order by number is the order in which
            // the call must pass them.
            Query.SetSQL(String("SELECT TRIM(P.RDB$PARAMETER_NAME) AS NAME \r\n"
                                "FROM RDB$PROCEDURE_PARAMETERS P\r\n") +
                         (Packages ? "WHERE CASE WHEN P.RDB$PACKAGE_NAME IS NOT NULL THEN "
                                     "TRIM(P.RDB$PACKAGE_NAME)||'.'||TRIM(P.RDB$PROCEDURE_NAME) "
                                     "ELSE TRIM(P.RDB$PROCEDURE_NAME) END = :PROC_NAME"
                                   : "WHERE P.RDB$PROCEDURE_NAME = :PROC_NAME") +
                         "\r\n  AND P.RDB$PARAMETER_TYPE = 0 \r\nORDER BY P.RDB$PARAMETER_NUMBER");
            TParamDesc* In = Query.Params()[0];
            In->SetParamType(pdInput);
            In->SetDataType(dtString);
            In->SetValue(Variant(GetSQLInfo().NormalizeName(Trim(Name), false, true)));
            TParamDesc* Out = Query.AddParam();
            Out->SetName("NAME");
            Out->SetParamType(pdOutput);
            Out->SetDataType(dtString);
            Out->SetSize(252);
            Query.Prepare();
            Query.Execute();
            while (Query.ExecuteNext())
                Names.push_back(Trim(Out->GetValue().AsString()));
            Query.Close();
        }
        Processed = Result;
        if (!Names.empty()) {
            Result += "(";
            Processed += "(";
            for (size_t I = 0; I < Names.size(); ++I) {
                TParamDesc* Param = AddParam();
                Param->SetParamType(pdInput);
                Param->SetName(Names[I]);
                Processed += "?";
                Result += ":" + NormalizeStrValue(Param->GetName());
                const char* Sep = I + 1 == Names.size() ? ")" : ", ";
                Processed += Sep;
                Result += Sep;
            }
        }
        FSQL = Processed;
        FUserSQL = Result;
        const bool OldDescribe = FUseDescribeParams;
        // Prepare runs here to have the parameters described, and the statement is released at
        // once. The guard puts the flag back even when Prepare throws.
        FUseDescribeParams = true;
        const TScopeGuard Restore([&] { FUseDescribeParams = OldDescribe; });
        Prepare();
        Unprepare();
    } else {
        Processed = Result;
        bool Any = false;
        for (int32_t I = 0; I < FParams.Count(); ++I) {
            TParamDesc* Param = FParams[I];
            // A skipped parameter is left out of both texts, so question marks and names stay in
            // step.
            if (Param->GetParamType() != pdInput || !Param->GetIsBound()) continue;
            Processed += Any ? ", ?" : "(?";
            Result += (Any ? ", :" : "(:") + NormalizeStrValue(Param->GetName());
            Any = true;
        }
        if (Any) {
            Processed += ")";
            Result += ")";
        }
        FSQL = Processed;
        FUserSQL = Result;
    }
    // Both paths set the texts directly, so a kind left by an earlier ParseSQL is cleared here.
    FStatementKind = skOther;
    return Result;
}

} // namespace zemfa
