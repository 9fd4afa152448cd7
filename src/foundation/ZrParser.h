// Table-driven lexer: lexeme tables, the scanner over a text or a stream, the SQL
// lexer and the clause functions that read or rewrite parts of a SELECT.
//
// Text is UTF-8. Positions are 0-based byte offsets; a character of several bytes is
// classified by its code point and never split. Columns count bytes from the line start.
#pragma once

#include "foundation/ZrTypes.h"
#include "rtl/Classes.h"
#include "rtl/SyncObjs.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace zemfa {

class TEncoding;

// ---- Token codes ----

inline constexpr int32_t TokenEnd = 0;
inline constexpr int32_t TokenSymbol = -102;
inline constexpr int32_t TokenIdent = -103;
inline constexpr int32_t TokenNumber = -105;
inline constexpr int32_t TokenString = -106;
inline constexpr int32_t TokenBlank = -107;
inline constexpr int32_t TokenComment = -108;

// Symbol codes of the common table that code refers to by name.
inline constexpr int32_t lxLeftParen = 8;
inline constexpr int32_t lxRightParen = 9;
inline constexpr int32_t lxComma = 12;
inline constexpr int32_t lxSemicolon = 17;

// SQL keyword codes (the SQL keyword table holds them all).
inline constexpr int32_t lxALL = 100;
inline constexpr int32_t lxAND = 101;
inline constexpr int32_t lxAS = 102;
inline constexpr int32_t lxBEGIN = 103;
inline constexpr int32_t lxBY = 104;
inline constexpr int32_t lxCASE = 105;
inline constexpr int32_t lxCOMMIT = 106;
inline constexpr int32_t lxDELETE = 108;
inline constexpr int32_t lxDESC = 109;
inline constexpr int32_t lxDISTINCT = 110;
inline constexpr int32_t lxELSE = 111;
inline constexpr int32_t lxEND = 112;
inline constexpr int32_t lxEXECUTE = 113;
inline constexpr int32_t lxFETCH = 114;
inline constexpr int32_t lxFOR = 115;
inline constexpr int32_t lxFROM = 116;
inline constexpr int32_t lxFULL = 117;
inline constexpr int32_t lxGROUP = 118;
inline constexpr int32_t lxHAVING = 119;
inline constexpr int32_t lxINNER = 120;
inline constexpr int32_t lxINSERT = 121;
inline constexpr int32_t lxINTO = 123;
inline constexpr int32_t lxIS = 124;
inline constexpr int32_t lxJOIN = 125;
inline constexpr int32_t lxLEFT = 126;
inline constexpr int32_t lxLIMIT = 127;
inline constexpr int32_t lxLOCK = 128;
inline constexpr int32_t lxMINUS = 129;
inline constexpr int32_t lxNOT = 130;
inline constexpr int32_t lxOFFSET = 131;
inline constexpr int32_t lxON = 132;
inline constexpr int32_t lxOR = 134;
inline constexpr int32_t lxORDER = 135;
inline constexpr int32_t lxOUTER = 137;
inline constexpr int32_t lxRELEASE = 142;
inline constexpr int32_t lxRETURNING = 143;
inline constexpr int32_t lxRIGHT = 144;
inline constexpr int32_t lxROLLBACK = 145;
inline constexpr int32_t lxSAVEPOINT = 146;
inline constexpr int32_t lxSELECT = 147;
inline constexpr int32_t lxSET = 148;
inline constexpr int32_t lxTHEN = 149;
inline constexpr int32_t lxTO = 150;
inline constexpr int32_t lxTRANSACTION = 151;
inline constexpr int32_t lxUNION = 152;
inline constexpr int32_t lxUPDATE = 153;
inline constexpr int32_t lxWHEN = 154;
inline constexpr int32_t lxWHERE = 155;
inline constexpr int32_t lxWITH = 156;
inline constexpr int32_t lxVALUES = 157;
inline constexpr int32_t lxCONFLICT = 161;

// ---- Lexeme table ----

// Lexeme texts (keywords in upper case) mapped to codes, searchable by a span of the
// scanned text through an index of the entries by key length. The index is built on
// first use under the table's lock and dropped by every structural change.
class TLexemList : public TIntValueStringList {
public:
    TLexemList();
    ~TLexemList() override;
    TLexemList(const TLexemList&) = delete;
    TLexemList& operator=(const TLexemList&) = delete;

    // Entry indexes (in list order) of the keys of that length; null when none.
    const std::vector<int32_t>* GetIndex(int32_t Length) const;
    const std::vector<int32_t>* Indexes(int32_t Length) const { return GetIndex(Length); }
    // Greatest key length (builds the index when needed).
    int32_t MaxLength() const;

    void CreateIndexes() const;
    void FreeIndexes() const;

    // Entry of the key of Length bytes equal to Text (upper case already), -1 when
    // none: a binary search among the keys of that length, ordinal. The list must be
    // sorted.
    int32_t FindUpper(const char* Text, int32_t Length) const;

protected:
    void ListChanged() override;

private:
    // The entries of one key length, with their keys back to back for the search.
    struct TSlot {
        std::vector<int32_t> Entries;
        String Keys;
    };
    using TIndexTable = std::vector<TSlot>;

    const TIndexTable& Table() const;

    mutable std::unique_ptr<TIndexTable> FIndexesOwner;
    // Published last, so a reader sees either no index or a complete one.
    mutable std::atomic<const TIndexTable*> FIndexes{nullptr};
    mutable int32_t FMaxLength = 0;
    mutable TCriticalSection FLock;
};

// Shared tables, built once on first use and read-only afterwards.
const TLexemList& CommonSymbolLexems();
const TLexemList& CommonKeywordLexems();
const TLexemList& SQLSymbolLexems();
const TLexemList& SQLKeywordLexems();
// Clause order of a SELECT for the SQL lexer.
const std::vector<int32_t>& SQLClauses();

// ---- Class references ----

class TParser;
class TSQLParser;

// Class reference of a lexer class: creates instances of that class, set up by its
// InitParser, over a text or a stream.
template <class Base> class TParserClassOf {
public:
    using TTextFactory = std::unique_ptr<Base> (*)(const String& Text);
    using TStreamFactory = std::unique_ptr<Base> (*)(TStream* Stream, int64_t Size,
                                                     TEncoding* Encoding);

    constexpr TParserClassOf(TTextFactory Text, TStreamFactory Stream)
        : FText(Text), FStream(Stream) {}
    template <class T> static TParserClassOf Of();

    std::unique_ptr<Base> Create(const String& Text) const { return FText(Text); }
    std::unique_ptr<Base> Create(TStream* Stream, int64_t Size, TEncoding* Encoding) const {
        return FStream(Stream, Size, Encoding);
    }
    bool operator==(const TParserClassOf& Other) const {
        return FText == Other.FText && FStream == Other.FStream;
    }

private:
    TTextFactory FText;
    TStreamFactory FStream;
};

using TParserClass = TParserClassOf<TParser>;
using TSQLParserClass = TParserClassOf<TSQLParser>;

// ---- The lexer ----

// Scans a text or a stream into tokens, one code per call. A dialect derives from it,
// overrides the character tests and sets its tables and switches in InitParser.
// Instances come from Create (or a class reference), which runs InitParser once the
// object is complete. One thread at a time.
//
// The character tests must depend on the character alone: their answers for ASCII
// characters are cached for the scan (refreshed by ToBegin).
class TParser {
protected:
    // Only the factories construct parsers, so InitParser always runs.
    struct TCreateKey {
        explicit TCreateKey() = default;
    };

public:
    TParser(TCreateKey, String Text);
    TParser(TCreateKey, TStream* Stream, int64_t Size, TEncoding* Encoding);
    virtual ~TParser();
    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;

    // A parser of class T over Text (moved in when the caller hands it over).
    template <class T = TParser> static std::unique_ptr<T> Create(String Text) {
        auto Result = std::make_unique<T>(TCreateKey(), std::move(Text));
        Result->InitParser();
        return Result;
    }
    // A parser of class T over Size bytes of Stream from its current position (-1: to
    // its end), decoded with Encoding (null: the system's 8-bit code page). The stream
    // and the encoding are not owned.
    template <class T = TParser>
    static std::unique_ptr<T> Create(TStream* Stream, int64_t Size, TEncoding* Encoding) {
        auto Result = std::make_unique<T>(TCreateKey(), Stream, Size, Encoding);
        Result->InitParser();
        return Result;
    }
    template <class T = TParser>
    static std::unique_ptr<T> Create(TStream* Stream, TEncoding* Encoding) {
        return Create<T>(Stream, -1, Encoding);
    }
    static TParserClass Class() { return TParserClass::Of<TParser>(); }

    virtual void InitParser();
    virtual bool IsSymbol(char32_t Ch) const;
    virtual bool IsAlpha(char32_t Ch) const;
    virtual bool IsNumber(char32_t Ch) const;
    virtual bool IsStringQuote(char32_t Ch) const;
    // Moves Pos to the next Quote (or past the end), counting line breaks.
    virtual void ToRightQuoteP(char32_t Quote);
    // As ToRightQuoteP; in text mode without AdvancedStringParsing no lines are counted.
    virtual void ToRightQuote(char32_t Quote);
    virtual bool IsIdentQuote(char32_t Ch) const;
    virtual bool IsInlineComment(char32_t Ch, int32_t P);
    virtual void ToBegin();
    virtual int32_t GetNext(String& Lexem);

    int32_t GetNextToken();
    // Steps back over the last token; one step only.
    void Back();

    // Reads up to a token with Code (0 at the end). With SkipSubQueries only at
    // parenthesis depth 0: an opening parenthesis counts before the comparison, a
    // closing one after it.
    int32_t ToLexem(int32_t Code, bool SkipSubQueries = false);
    // Reads up to one of Codes at depth 0 (parentheses never match); with IsNestedQuery
    // a closing parenthesis below depth 0 stops with its code. 0 at the end.
    int32_t ToLexem(std::span<const int32_t> Codes, bool IsNestedQuery);
    int32_t ToLexem(std::initializer_list<int32_t> Codes, bool IsNestedQuery) {
        return ToLexem(std::span<const int32_t>(Codes.begin(), Codes.size()), IsNestedQuery);
    }
    // Reads up to an identifier, number or symbol whose text is Text (ASCII letters
    // without case); true when found, positioned after it.
    bool ToLexem(const String& Text);

    static bool IsSymbolCode(int32_t Code) { return Code >= 1 && Code <= 28; }
    String GetSymbolByCode(int32_t Code) const;

    // 0-based absolute positions: now, where the last scan started, the scan before.
    int64_t CurrPos() const { return Offset + Pos; }
    int64_t PrevPos() const { return Offset + OldPos; }
    int64_t PrevPrevPos() const { return OldOldPos; }
    int64_t CurrLine() const { return FCurrLine; }
    int64_t PrevLine() const { return FPrevLine; }
    int32_t CurrCol() const { return Pos - FCurrBegLine; }
    int32_t PrevCol() const { return OldPos - FPrevBegLine; }

    // Replaces the text and starts over (text mode).
    void SetText(const String& Value);
    const String& Text() const { return FCurrentBlock; }
    TStream* GetStream() const { return FStream; }
    int64_t StartStreamPosition() const { return FStartStreamPosition; }

    int32_t Token() const { return FToken; }
    const String& Lexem() const { return FLexem; }

    bool OmitBlank() const { return FOmitBlank; }
    void SetOmitBlank(bool Value) { FOmitBlank = Value; }
    bool OmitComment() const { return FOmitComment; }
    void SetOmitComment(bool Value) { FOmitComment = Value; }
    bool OmitInlineComment() const { return FOmitInlineComment; }
    void SetOmitInlineComment(bool Value) { FOmitInlineComment = Value; }
    bool OmitKeywords() const { return FOmitKeywords; }
    void SetOmitKeywords(bool Value) { FOmitKeywords = Value; }
    bool Uppered() const { return FUppered; }
    void SetUppered(bool Value) { FUppered = Value; }
    bool QuotedString() const { return FQuotedString; }
    void SetQuotedString(bool Value) { FQuotedString = Value; }
    bool AdvancedStringParsing() const { return FAdvancedStringParsing; }
    void SetAdvancedStringParsing(bool Value) { FAdvancedStringParsing = Value; }
    bool AlternativeQuoting() const { return FAlternativeQuoting; }
    void SetAlternativeQuoting(bool Value) { FAlternativeQuoting = Value; }
    bool DollarQuoting() const { return FDollarQuoting; }
    void SetDollarQuoting(bool Value) { FDollarQuoting = Value; }
    char32_t DecSeparator() const { return FDecSeparator; }
    void SetDecSeparator(char32_t Value) { FDecSeparator = Value; }
    const String& CommentBegin() const { return FCommentBegin; }
    void SetCommentBegin(const String& Value) { FCommentBegin = Value; }
    const String& CommentEnd() const { return FCommentEnd; }
    void SetCommentEnd(const String& Value) { FCommentEnd = Value; }
    // A second pair of block-comment markers (Pascal's "(*" and "*)"); none when empty.
    const String& CommentBegin2() const { return FCommentBegin2; }
    void SetCommentBegin2(const String& Value) { FCommentBegin2 = Value; }
    const String& CommentEnd2() const { return FCommentEnd2; }
    void SetCommentEnd2(const String& Value) { FCommentEnd2 = Value; }
    const TLexemList* SymbolLexems() const { return FSymbolLexems; }
    void SetSymbolLexems(const TLexemList* Value) { FSymbolLexems = Value; }
    const TLexemList* KeywordLexems() const { return FKeywordLexems; }
    void SetKeywordLexems(const TLexemList* Value) { FKeywordLexems = Value; }

    // Size of the read buffer of a stream.
    static constexpr int32_t StreamBlockSize = 65536;

protected:
    // Byte at position P; 0 beyond the text. Reads the next block of a stream on demand.
    uint8_t GetChar(int32_t P) {
        const uint32_t Index = static_cast<uint32_t>(P - FBlockOffset);
        if (Index < static_cast<uint32_t>(FBlockSize))
            return static_cast<uint8_t>(FCurrentBlock[Index]);
        return GetCharSlow(P);
    }
    // Code point of the character at P and its byte count. An invalid UTF-8 byte is one
    // character U+FFFD; beyond the text the character 0 of size 1.
    char32_t CharAt(int32_t P, int32_t& Size) {
        const uint8_t B = GetChar(P);
        Size = 1;
        return B < 0x80 ? B : DecodeAt(P, B, Size);
    }
    // True when P is at or beyond the end of the text.
    bool AtEnd(int32_t P) {
        return static_cast<uint32_t>(P - FBlockOffset) >= static_cast<uint32_t>(FBlockSize) &&
               AtEndSlow(P);
    }
    uint8_t GetStoredChar(int32_t P) const;
    void ReadNextBlock();
    void DecreaseBlockParameters();
    int64_t GetCharSize(int64_t Size) const;
    String CopyText(int32_t Start, int32_t Count);
    void AddToLexemArray(int32_t Start, int32_t Length);
    int32_t FindLexemIndex(int32_t Start, int32_t Length, const TLexemList* List);
    int32_t InternalGetNext();

    bool FOmitBlank = false;
    bool FOmitComment = false;
    bool FOmitInlineComment = false;
    bool FUppered = false;
    bool FQuotedString = false;
    bool FAdvancedStringParsing = false;
    char32_t FDecSeparator = U'.';
    String FCommentBegin;
    String FCommentEnd;
    String FCommentBegin2;
    String FCommentEnd2;
    int32_t OldPos = 0;
    int64_t OldOldPos = 0;
    int64_t FCurrLine = 0;
    int64_t FPrevLine = 0;
    int32_t FCurrBegLine = 0;
    int32_t FPrevBegLine = 0;
    int32_t FSavedPos = -1;
    int32_t FLexemPos = -1;
    int32_t FLexemLength = 0;
    int32_t FToken = TokenBlank;
    String FLexem;
    TEncoding* FEncoding = nullptr;
    TStream* FStream = nullptr;
    int64_t FStartStreamPosition = 0;
    int64_t FStreamSize = 0;
    // Earlier blocks of a stream still needed: key = block text, value = its length.
    TIntValueStringList FStoredBlocks;
    String FCurrentBlock;
    int32_t FBlockOffset = 0;
    int32_t FBlockSize = 0;
    TBytes FTmpBuffer;
    bool FAlternativeQuoting = false;
    bool FDollarQuoting = false;
    int32_t TextLength = 0;
    int32_t Pos = 0;
    int64_t StreamLength = 0;
    int64_t Offset = 0;
    const TLexemList* FSymbolLexems = nullptr;
    const TLexemList* FKeywordLexems = nullptr;
    bool FOmitKeywords = false;
    String FDesiredLexem;
    bool FDesiredLexemFound = false;

private:
    enum : uint8_t {
        ccAlpha = 1,
        ccNumber = 2,
        ccSymbol = 4,
        ccStringQuote = 8,
        ccIdentQuote = 16
    };

    uint8_t GetCharSlow(int32_t P);
    bool AtEndSlow(int32_t P);
    char32_t DecodeAt(int32_t P, uint8_t Lead, int32_t& Size);
    void BuildCharClasses();
    bool HasClass(char32_t Ch, uint8_t Class) const {
        return Ch < 128 ? (FCharClasses[Ch] & Class) != 0 : HasClassSlow(Ch, Class);
    }
    bool HasClassSlow(char32_t Ch, uint8_t Class) const;
    bool MatchesAt(int32_t P, const String& Text);
    // Consumes the line break at Pos (CR LF counts once).
    void SkipLineBreak();
    void SkipBlanks();
    bool ScanBlockComment();
    bool ScanBlockCommentOf(const String& Begin, const String& End);
    void ScanInlineComment();
    int32_t ScanIdent();
    void ScanAlternativeQuoting(int32_t Start);
    int32_t ScanNumber();
    int32_t ScanString(char32_t Quote, int32_t QuoteSize, int32_t Code, bool KeepQuotes);
    int32_t ScanDollarString();
    int32_t ScanSymbol();
    [[noreturn]] void RaiseUnknownSymbol(char32_t Ch, int32_t Size);
    void CopyTextTo(int32_t Start, int32_t Count, String& Out);
    void UpdateTextLength();
    bool DecodeBlock(int32_t Count, bool MoreFollows);

    uint8_t FCharClasses[128] = {};
    bool FCharClassesReady = false;
    // Symbol-table entry of the last symbol token, -1 when none matched.
    int32_t FMatchedSymbol = -1;
};

template <class Base> template <class T> TParserClassOf<Base> TParserClassOf<Base>::Of() {
    return TParserClassOf(
        [](const String& Text) -> std::unique_ptr<Base> { return TParser::Create<T>(Text); },
        [](TStream* Stream, int64_t Size, TEncoding* Encoding) -> std::unique_ptr<Base> {
            return TParser::Create<T>(Stream, Size, Encoding);
        });
}

// ---- The SQL lexer ----

// SQL character classes, the SQL tables and the clause order of a SELECT.
class TSQLParser : public TParser {
public:
    using TParser::TParser;
    static TSQLParserClass Class() { return TSQLParserClass::Of<TSQLParser>(); }

    void InitParser() override;
    bool IsAlpha(char32_t Ch) const override;
    bool IsStringQuote(char32_t Ch) const override;
    bool IsIdentQuote(char32_t Ch) const override;
    bool IsInlineComment(char32_t Ch, int32_t P) override;

    virtual bool IsJoinLexem(int32_t Code) const;
    virtual bool IsMacroAllowed(int32_t Code) const;
    virtual bool IsSelectModifier(int32_t Code) const;
    virtual bool IsNumericMacroNameAllowed() const;
    virtual bool IsFunctionOrConst(const String& Text) const;
    virtual bool IsQuasiColumn(const String& Text) const;

    bool IsClauseLexem(int32_t Code) const;
    // -2 when either code is no clause keyword; else 1, -1 or 0 as Code1 comes after,
    // before or at the place of Code2 in the clause order.
    int32_t CompareClauseLexems(int32_t Code1, int32_t Code2) const;
    const std::vector<int32_t>* Clauses() const { return FClauses; }

protected:
    const std::vector<int32_t>* FClauses = nullptr;
};

// ---- Clause functions ----
//
// They read or rewrite the FROM, WHERE and ORDER BY parts of the outermost SELECT of
// SQL (the first statement of the text; of a union, the first SELECT), scanning it with
// a parser of ParserClass. MacroChar is the framework's macro prefix: a keyword right
// after a token with exactly that text is a macro name. A clause ends at the next
// clause keyword of the dialect, at OFFSET, FETCH or WITH (LOCK), or at a semicolon.
//
// The writers paste Condition and Fields into SQL as they are, by design: these texts
// are SQL written by the program and must never carry end-user input (values from
// users belong in parameters).

String _GetFrom(const String& SQL, TSQLParserClass ParserClass, bool OmitComment,
                const String& MacroChar);
String _GetWhere(const String& SQL, TSQLParserClass ParserClass, bool OmitComment,
                 const String& MacroChar);
String _GetOrderBy(const String& SQL, TSQLParserClass ParserClass);
// SQL as a derived table takes it: without its terminator, FOR UPDATE (OF ...) and WITH
// LOCK, which only a statement of its own may have. Locks: whether it had WITH LOCK.
String _DerivedTableText(const String& SQL, TSQLParserClass ParserClass, bool& Locks);
// Whether the statement's own SELECTs are joined by UNION (a UNION inside a derived
// table or a sub-select is not): no WHERE condition can be added to it.
bool _JoinedByUnion(const String& SQL, TSQLParserClass ParserClass, bool OmitComment);
// Whether the statement limits its rows at any level (FIRST, SKIP, ROWS, OFFSET or FETCH;
// NULLS FIRST of an order is no limit): where its order has ties, each run may pick
// other rows.
bool _LimitsRows(const String& SQL, TSQLParserClass ParserClass);
// Where the WHERE condition of SQL lies (0-based StartPos to EndPos) and, in
// Condition, the text that adding it needs: insert Condition at EndPos + 1 and, when
// StartPos <= EndPos, "(" at StartPos. -1 and -1 when SQL holds no SELECT.
// Condition is pasted into SQL: never end-user input.
void _FindWherePosition(const String& SQL, String& Condition, TSQLParserClass ParserClass,
                        bool OmitComment, const String& MacroChar, int32_t& StartPos,
                        int32_t& EndPos);
// SQL whose result is narrowed by Condition (never widened): the old condition and
// Condition each in parentheses, joined by AND, or a new WHERE clause.
// Condition is pasted into SQL: never end-user input.
String _AddWhere(const String& SQL, const String& Condition, TSQLParserClass ParserClass,
                 bool OmitComment, const String& MacroChar);
// SQL with its WHERE condition replaced by Condition, or with a new WHERE clause.
// Condition is pasted into SQL: never end-user input.
String _ReplaceWhere(const String& SQL, const String& Condition, TSQLParserClass ParserClass,
                     bool OmitComment, const String& MacroChar);
// As _ReplaceWhere; an empty Condition removes the WHERE clause.
// Condition is pasted into SQL: never end-user input.
String _SetWhere(const String& SQL, const String& Condition, TSQLParserClass ParserClass,
                 bool OmitComment);
// Replaces the ORDER BY list by Fields (';' separates like ','); empty Fields removes it.
// Fields is pasted into SQL: never end-user input.
String _SetOrderBy(const String& SQL, const String& Fields, TSQLParserClass ParserClass);

} // namespace zemfa
