/*
 * Cuts a text or an encoded stream into tokens and uses that scanner to find and rewrite clauses
 * of SQL SELECT statements. InternalGetNext passes blanks and comments, picks a scan method by the
 * class of the next character and records where the lexeme lies; GetNextToken copies the lexeme
 * and turns identifiers into keyword codes through a TLexemList. A stream is read block by block,
 * and older blocks are kept until the scan has passed them. The clause functions create a parser
 * over the statement and cut or insert at the byte positions it reports.
 */
#include "foundation/ZrParser.h"

#include "rtl/Encoding.h"
#include "rtl/Utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace zemfa {

namespace {

// Positions and lengths are int32_t, so a longer text is refused and a longer estimate for a
// stream is cut to this value.
constexpr int32_t MaxTextLength = std::numeric_limits<int32_t>::max();

bool IsBlankByte(uint8_t B) {
    return B == ' ' || B == '\t' || B == '\r' || B == '\n';
}

// UTF-8 form of one code point (the parser's switches hold code points).
String Utf8Of(char32_t Ch) {
    String Result;
    AppendUtf8(Result, Ch);
    return Result;
}

std::unique_ptr<TLexemList>
MakeTable(std::initializer_list<std::pair<const char*, int32_t>> Items) {
    auto List = std::make_unique<TLexemList>();
    for (const auto& [Key, Value] : Items)
        List->Add(Key, Value);
    // FindUpper halves its way through the keys of one length, so the list must be in order before
    // its index is built. The keys have to be in upper case, because the text looked up is folded
    // to it.
    List->Sort();
    return List;
}

// ---- Stream decoding ----
//
// Positions count bytes of the UTF-8 text, so a UTF-8 stream is taken byte for byte
// (exactly as the same text given as a string) and other encodings are decoded to
// UTF-8. Block ends never cut a character.

bool IsUtf16(const TEncoding* Encoding) {
    return Encoding->CodePage() == CP_UTF16LE || Encoding->CodePage() == CP_UTF16BE;
}

// Upper bound of the UTF-8 bytes that Bytes bytes of the stream decode to; corrected
// block by block while reading.
int64_t MaxDecodedSize(const TEncoding* Encoding, int64_t Bytes) {
    if (Encoding->CodePage() == CP_UTF8) return Bytes;
    // A UTF-16 unit of two bytes gives at most three UTF-8 bytes, and a surrogate pair gives four
    // for its four. Five bytes count as 2 * 3 + 1 = 7, the odd byte being included.
    if (IsUtf16(Encoding)) return (Bytes / 2) * 3 + Bytes % 2;
    return Bytes * 3; // no 8-bit or double-byte code page needs more per byte
}

// Restores the search state of ToLexem(Text) also when the scan raises.
class TDesiredLexemGuard {
public:
    TDesiredLexemGuard(String& Lexem, bool& Found) : FLexem(Lexem), FFound(Found) {}
    // With the searched text empty again, the scan methods skip the comparison with it, so
    // ordinary calls of GetNextToken neither do that work nor change the flag.
    ~TDesiredLexemGuard() {
        FLexem.clear();
        FFound = false;
    }
    TDesiredLexemGuard(const TDesiredLexemGuard&) = delete;
    TDesiredLexemGuard& operator=(const TDesiredLexemGuard&) = delete;

private:
    String& FLexem;
    bool& FFound;
};

} // namespace

// ---- TLexemList ----

TLexemList::TLexemList() = default;

TLexemList::~TLexemList() {
    FreeIndexes();
}

// Builds the index at the first lookup. The test before the lock lets later calls pass without
// locking, and the test under the lock keeps two threads from building it twice. The pointer is
// stored last, with release order, so a thread that sees it also sees the filled table and
// FMaxLength.
void TLexemList::CreateIndexes() const {
    if (FIndexes.load(std::memory_order_acquire) != nullptr) return;
    std::lock_guard<TCriticalSection> Lock(FLock);
    if (FIndexes.load(std::memory_order_relaxed) != nullptr) return;
    auto Table = std::make_unique<TIndexTable>(1);
    for (int32_t I = 0; I < Count(); ++I) {
        const String& Key = Keys(I);
        // An empty key has no place in the index; FindUpper refuses a length of 0 as well.
        if (Key.empty()) continue;
        if (Table->size() < Key.size() + 1) Table->resize(Key.size() + 1);
        TSlot& Slot = (*Table)[Key.size()];
        Slot.Entries.push_back(I);
        Slot.Keys += Key;
    }
    FMaxLength = static_cast<int32_t>(Table->size()) - 1;
    FIndexesOwner = std::move(Table);
    FIndexes.store(FIndexesOwner.get(), std::memory_order_release);
}

// Destroys the table that GetIndex and FindUpper read without the lock, so a list must not change
// while another thread looks something up. A pointer obtained from GetIndex is dead afterwards.
void TLexemList::FreeIndexes() const {
    if (FIndexes.load(std::memory_order_acquire) == nullptr) return;
    std::lock_guard<TCriticalSection> Lock(FLock);
    FIndexes.store(nullptr, std::memory_order_release);
    FIndexesOwner.reset();
}

const TLexemList::TIndexTable& TLexemList::Table() const {
    const TIndexTable* Result = FIndexes.load(std::memory_order_acquire);
    if (Result == nullptr) {
        CreateIndexes();
        Result = FIndexes.load(std::memory_order_acquire);
    }
    return *Result;
}

// Null stands both for a length beyond the longest key and for a shorter length that no key has.
// The result points into the index and is good until the list changes.
const std::vector<int32_t>* TLexemList::GetIndex(int32_t Length) const {
    const TIndexTable& Slots = Table();
    if (Length < 0 || static_cast<size_t>(Length) >= Slots.size()) return nullptr;
    const TSlot& Slot = Slots[Length];
    return Slot.Entries.empty() ? nullptr : &Slot.Entries;
}

int32_t TLexemList::MaxLength() const {
    // FMaxLength is set while the index is built, so the index must exist before it is read.
    CreateIndexes();
    return FMaxLength;
}

// Text must be in upper case already and needs no terminator. For "NOT" in the slot "ANDNOT" the
// first middle is 0, where A minus N is negative, so L becomes 1 and the second key matches. The
// result is an index into the list, not the code stored there; -1 means that no key matches.
int32_t TLexemList::FindUpper(const char* Text, int32_t Length) const {
    const TIndexTable& Slots = Table();
    if (Length <= 0 || static_cast<size_t>(Length) >= Slots.size()) return -1;
    const TSlot& Slot = Slots[Length];
    int32_t L = 0;
    int32_t H = static_cast<int32_t>(Slot.Entries.size()) - 1;
    while (L <= H) {
        const int32_t I = (L + H) / 2;
        const char* Key = Slot.Keys.data() + static_cast<size_t>(I) * Length;
        // Ordinal: the key's byte minus the text's byte at the first difference.
        int C = 0;
        for (int32_t J = 0; J < Length && C == 0; ++J)
            C = static_cast<uint8_t>(Key[J]) - static_cast<uint8_t>(Text[J]);
        if (C < 0)
            L = I + 1;
        else if (C > 0)
            H = I - 1;
        else
            return Slot.Entries[I];
    }
    return -1;
}

void TLexemList::ListChanged() {
    TIntValueStringList::ListChanged();
    // An index over the old keys would give wrong entries. Here it is just dropped, and the next
    // lookup builds a new one, so adding many keys does not rebuild it each time.
    FreeIndexes();
}

// ---- Shared tables ----

const TLexemList& CommonSymbolLexems() {
    // Initialised at the first call, once even when several threads call together, and then shared
    // by the parsers that use it.
    static const std::unique_ptr<TLexemList> List =
        MakeTable({{"!", 1},  {"\"", 2}, {"#", 3},   {"$", 4},  {"%", 5},  {"&", 6},  {"'", 7},
                   {"(", 8},  {")", 9},  {"*", 10},  {"+", 11}, {",", 12}, {"-", 13}, {".", 14},
                   {"/", 15}, {":", 16}, {";", 17},  {"<", 18}, {"=", 19}, {">", 20}, {"?", 21},
                   {"@", 22}, {"[", 23}, {"\\", 24}, {"]", 25}, {"^", 26}, {"_", 27}, {"`", 28}});
    return *List;
}

const TLexemList& CommonKeywordLexems() {
    // Codes must be above 0: GetNextToken takes 0 and less for token kinds without a table entry.
    static const std::unique_ptr<TLexemList> List =
        MakeTable({{"AND", 29}, {"NOT", 30}, {"OR", 31}});
    return *List;
}

const TLexemList& SQLSymbolLexems() {
    // A symbol listed here has the same code as in the common table, so one constant fits both. A
    // symbol that is missing, such as "<" or "+", comes out as TokenSymbol with its own text.
    static const std::unique_ptr<TLexemList> List = MakeTable({{"(", 8},
                                                               {")", 9},
                                                               {"*", 10},
                                                               {",", 12},
                                                               {".", 14},
                                                               {"/", 15},
                                                               {":", 16},
                                                               {";", 17},
                                                               {"=", 19},
                                                               {"?", 21},
                                                               {"@", 22}});
    return *List;
}

const TLexemList& SQLKeywordLexems() {
    // Each code here is 100 or more, above the symbol codes. _SetOrderBy relies on that to tell a
    // keyword from a symbol or an identifier, so a new keyword must keep to the range.
    static const std::unique_ptr<TLexemList> List =
        MakeTable({{"ALL", 100},         {"AND", 101},     {"AS", 102},       {"BEGIN", 103},
                   {"BY", 104},          {"CASE", 105},    {"COMMIT", 106},   {"CONFLICT", 161},
                   {"DELETE", 108},      {"DESC", 109},    {"DISTINCT", 110}, {"ELSE", 111},
                   {"END", 112},         {"EXECUTE", 113}, {"FETCH", 114},    {"FOR", 115},
                   {"FROM", 116},        {"FULL", 117},    {"GROUP", 118},    {"HAVING", 119},
                   {"INNER", 120},       {"INSERT", 121},  {"INTO", 123},     {"IS", 124},
                   {"JOIN", 125},        {"LEFT", 126},    {"LIMIT", 127},    {"LOCK", 128},
                   {"MINUS", 129},       {"NOT", 130},     {"OFFSET", 131},   {"ON", 132},
                   {"OR", 134},          {"ORDER", 135},   {"OUTER", 137},    {"RELEASE", 142},
                   {"RETURNING", 143},   {"RIGHT", 144},   {"ROLLBACK", 145}, {"SAVEPOINT", 146},
                   {"SELECT", 147},      {"SET", 148},     {"THEN", 149},     {"TO", 150},
                   {"TRANSACTION", 151}, {"UNION", 152},   {"UPDATE", 153},   {"VALUES", 157},
                   {"WHEN", 154},        {"WHERE", 155},   {"WITH", 156}});
    return *List;
}

const std::vector<int32_t>& SQLClauses() {
    // The order counts: CompareClauseLexems takes a later place for a later clause. ORDER stands
    // last, so with this list no clause keyword compares as coming after ORDER BY.
    static const std::vector<int32_t> List{lxWHERE, lxGROUP, lxHAVING, lxUNION,
                                           122,     lxMINUS, lxORDER};
    return List;
}

// ---- TParser: construction and set-up ----

TParser::TParser(TCreateKey, String Text) {
    if (Text.size() > static_cast<size_t>(MaxTextLength))
        throw Exception("Parser: the text is too long");
    // The whole text is one block at offset 0, so the code that loads blocks has nothing to do for
    // it. Tables, comment marks and options are left to InitParser.
    FCurrentBlock = std::move(Text);
    TextLength = static_cast<int32_t>(FCurrentBlock.size());
    FBlockSize = TextLength;
}

TParser::TParser(TCreateKey, TStream* Stream, int64_t Size, TEncoding* Encoding) {
    if (Stream == nullptr) throw Exception("Parser: no stream given");
    FStream = Stream;
    FEncoding = Encoding != nullptr ? Encoding : &TEncoding::ANSI();
    FStartStreamPosition = Stream->Position();
    const int64_t Available = std::max<int64_t>(Stream->Size() - FStartStreamPosition, 0);
    // A negative Size means up to the end of the stream, and a Size beyond the end is cut to what
    // is left. Reading starts at the stream's present position, which ToBegin returns to.
    FStreamSize = Size < 0 ? Available : std::min(Size, Available);
    // An upper bound for now; reading the blocks replaces it step by step with the decoded length.
    StreamLength = GetCharSize(FStreamSize);
    UpdateTextLength();
    FTmpBuffer.resize(StreamBlockSize);
}

TParser::~TParser() = default;

void TParser::InitParser() {
    FSymbolLexems = &CommonSymbolLexems();
    FKeywordLexems = &CommonKeywordLexems();
    FCommentBegin = "/*";
    FCommentEnd = "*/";
    // Comes from the format settings, so with a comma there "1,5" is one number. TSQLParser sets
    // the full stop instead.
    FDecSeparator = static_cast<uint8_t>(FormatSettings().DecimalSeparator);
    FOmitBlank = true;
    FUppered = true;
    FQuotedString = false;
    ToBegin();
}

void TParser::ToBegin() {
    Pos = 0;
    OldPos = 0;
    OldOldPos = 0;
    FCurrBegLine = 0;
    FPrevBegLine = 0;
    FCurrLine = 0;
    FPrevLine = 0;
    Offset = 0;
    FBlockOffset = 0;
    if (FStream != nullptr) {
        // Read again from the first byte.
        FStream->SetPosition(FStartStreamPosition);
        FStoredBlocks.Clear();
        FCurrentBlock.clear();
        FBlockSize = 0;
        // Reading has changed the estimate into a decoded length. It becomes an estimate again
        // here, because the blocks will be decoded anew and each corrects it once more.
        StreamLength = GetCharSize(FStreamSize);
        UpdateTextLength();
    }
    FToken = TokenBlank;
    FLexem.clear();
    // The next token rebuilds the table, so a change in what the character tests answer takes
    // effect after this.
    FCharClassesReady = false;
}

void TParser::SetText(const String& Value) {
    if (Value.size() > static_cast<size_t>(MaxTextLength))
        throw Exception("Parser: the text is too long");
    // The stream has to be let go before ToBegin runs, which would otherwise move the stream and
    // clear the block that holds the new text.
    FStream = nullptr;
    FStoredBlocks.Clear();
    FCurrentBlock = Value;
    TextLength = static_cast<int32_t>(FCurrentBlock.size());
    FBlockSize = TextLength;
    StreamLength = 0;
    ToBegin();
}

// ---- Character classes ----

bool TParser::IsSymbol(char32_t Ch) const {
    // The underscore is left out because it counts as a letter. Control characters except DEL and
    // the four blanks fall into no class here, so InternalGetNext raises an error on them.
    return (Ch >= '!' && Ch <= '/') || (Ch >= ':' && Ch <= '@') || (Ch >= '[' && Ch <= '^') ||
           Ch == '`' || (Ch >= '{' && Ch <= '~') || Ch == 127;
}

bool TParser::IsAlpha(char32_t Ch) const {
    // Everything beyond ASCII counts as a letter, including the replacement character that
    // DecodeAt gives for a malformed byte. Such a byte therefore becomes part of an identifier
    // instead of stopping the scan.
    return (Ch >= 'A' && Ch <= 'Z') || Ch == '_' || (Ch >= 'a' && Ch <= 'z') || Ch >= 128;
}

bool TParser::IsNumber(char32_t Ch) const {
    return Ch >= '0' && Ch <= '9';
}

bool TParser::IsStringQuote(char32_t Ch) const {
    return Ch == '"' || Ch == '\'';
}

bool TParser::IsIdentQuote(char32_t /*Ch*/) const {
    return false;
}

bool TParser::IsInlineComment(char32_t Ch, int32_t P) {
    return Ch == '/' && !AtEnd(P + 1) && GetChar(P + 1) == '/';
}

void TParser::BuildCharClasses() {
    // Asks the character tests once per ASCII code, so that the scan loops need one table lookup
    // per byte. A code can carry several flags: the apostrophe is both a symbol and a string
    // quote.
    for (char32_t Ch = 0; Ch < 128; ++Ch) {
        uint8_t Classes = 0;
        if (IsAlpha(Ch)) Classes |= ccAlpha;
        if (IsNumber(Ch)) Classes |= ccNumber;
        if (IsSymbol(Ch)) Classes |= ccSymbol;
        if (IsStringQuote(Ch)) Classes |= ccStringQuote;
        if (IsIdentQuote(Ch)) Classes |= ccIdentQuote;
        FCharClasses[Ch] = Classes;
    }
    FCharClassesReady = true;
}

bool TParser::HasClassSlow(char32_t Ch, uint8_t Class) const {
    // Class must be a single flag; a combination of flags would land in the default branch and be
    // taken for the identifier quote.
    switch (Class) {
    case ccAlpha:
        return IsAlpha(Ch);
    case ccNumber:
        return IsNumber(Ch);
    case ccSymbol:
        return IsSymbol(Ch);
    case ccStringQuote:
        return IsStringQuote(Ch);
    default:
        return IsIdentQuote(Ch);
    }
}

// ---- Reading characters ----

uint8_t TParser::GetCharSlow(int32_t P) {
    // Gives 0 outside the text. A 0 can also be a real byte of the text, so a caller that must
    // tell the two apart asks AtEnd as well.
    if (P >= TextLength || P < 0) return 0;
    if (FStream == nullptr) return 0;
    if (P < FBlockOffset) return GetStoredChar(P);
    // Sequential scanning never asks for more than the next block.
    while (P - FBlockOffset >= FBlockSize && P < TextLength)
        ReadNextBlock();
    if (P >= TextLength) return 0;
    return static_cast<uint8_t>(FCurrentBlock[P - FBlockOffset]);
}

bool TParser::AtEndSlow(int32_t P) {
    if (P >= TextLength) return true;
    // A position before the current block was decoded earlier, so it certainly lies inside the
    // text.
    if (FStream == nullptr || P < FBlockOffset) return false;
    // Called for its effect: it loads the block that should hold P and thereby corrects
    // TextLength, which may have been estimated too high.
    GetCharSlow(P);
    return P >= TextLength;
}

char32_t TParser::DecodeAt(int32_t P, uint8_t Lead, int32_t& Size) {
    // Stays 1 on every failure, so the scan moves on by one byte. For the bytes C3 A9 the lead
    // gives 3 and the result is 3 * 64 + 41 = 233 with a Size of 2.
    Size = 1;
    if (AtEnd(P)) return 0;
    // A malformed sequence is one U+FFFD for its lead byte only: the lexer goes on
    // at the next byte.
    TUtf8Lead Info;
    if (!ClassifyUtf8Lead(Lead, Info)) return Utf8Replacement;
    char32_t Ch = Info.Code;
    for (int32_t I = 1; I <= Info.Trail; ++I) {
        if (AtEnd(P + I)) return Utf8Replacement;
        const uint8_t B = GetChar(P + I);
        // The byte after the lead has a range of its own, because UTF-8 allows fewer values after
        // some leads, for example A0 to BF after E0. The bytes after that need just the top bits
        // 10.
        if (I == 1 ? (B < Info.Low || B > Info.High) : (B & 0xC0) != 0x80) return Utf8Replacement;
        Ch = (Ch << 6) | (B & 0x3F);
    }
    Size = Info.Trail + 1;
    return Ch;
}

bool TParser::MatchesAt(int32_t P, const String& Text) {
    for (size_t I = 0; I < Text.size(); ++I) {
        const int32_t At = P + static_cast<int32_t>(I);
        if (AtEnd(At) || GetChar(At) != static_cast<uint8_t>(Text[I])) return false;
    }
    // An empty text matches nowhere, so a comment mark that is not set can neither open nor close
    // a comment.
    return !Text.empty();
}

uint8_t TParser::GetStoredChar(int32_t P) const {
    // FBlockOffset less all stored lengths is the start of the oldest block still kept. With
    // FBlockOffset 50 and lengths 20 and 30 that is 0, and position 25 is byte 5 of the second
    // block.
    int64_t Start = FBlockOffset;
    for (int32_t I = 0; I < FStoredBlocks.Count(); ++I)
        Start -= FStoredBlocks.Values(I);
    for (int32_t I = 0; I < FStoredBlocks.Count(); ++I) {
        const int32_t Length = FStoredBlocks.Values(I);
        if (P >= Start && P < Start + Length)
            return static_cast<uint8_t>(FStoredBlocks.Keys(I)[P - Start]);
        Start += Length;
    }
    throw EAssertionFailed("Assertion failure: no stored block holds the position (ZrParser)");
}

// ---- Streams ----

int64_t TParser::GetCharSize(int64_t Size) const {
    return MaxDecodedSize(FEncoding, Size);
}

void TParser::UpdateTextLength() {
    // StreamLength covers the whole decoded text and Offset the front part already dropped;
    // positions in use count from Offset, and so does TextLength.
    TextLength = static_cast<int32_t>(std::min<int64_t>(StreamLength - Offset, MaxTextLength));
}

void TParser::ReadNextBlock() {
    // The block being left is stored, because the current lexeme may begin in it and Back may
    // return to it. DecreaseBlockParameters drops it once neither is possible.
    if (FBlockSize > 0) {
        FStoredBlocks.Add(FCurrentBlock, FBlockSize);
        FBlockOffset += FBlockSize;
    }
    FCurrentBlock.clear();
    FBlockSize = 0;
    // A read may return fewer bytes than asked, even a part of one character: read
    // on until the bytes hold a whole character or the data ends.
    int32_t Count = 0;
    for (;;) {
        // Worked out from the stream's own position, so nothing else may move the stream while it
        // is being parsed.
        const int64_t Remaining = FStartStreamPosition + FStreamSize - FStream->Position();
        const int32_t Wanted = static_cast<int32_t>(std::min<int64_t>(
            std::max<int64_t>(Remaining, 0), static_cast<int64_t>(FTmpBuffer.size()) - Count));
        const int32_t Read =
            Wanted > 0 ? static_cast<int32_t>(FStream->Read(FTmpBuffer.data() + Count, Wanted)) : 0;
        if (Read <= 0) break;
        Count += Read;
        const bool MoreFollows = Read < Remaining;
        // On false the bytes stay in the buffer and the stream is not moved back, so the next read
        // adds to them behind Count.
        if (DecodeBlock(Count, MoreFollows)) return;
        if (Count == static_cast<int32_t>(FTmpBuffer.size()))
            throw Exception("Parser: a block of the stream holds no whole character");
    }
    // The data stopped inside a character. The bytes left are decoded as they are, since nothing
    // will follow to complete them.
    if (Count > 0) {
        DecodeBlock(Count, false);
        return;
    }
    // The data ends here: the length is known exactly now.
    StreamLength = Offset + FBlockOffset;
    UpdateTextLength();
}

// Decodes Count bytes of the read buffer into the current block. When more bytes
// follow, a character that the buffer's end cuts is left for the next block and the
// stream is moved back to its first byte; false when that leaves nothing to decode.
bool TParser::DecodeBlock(int32_t Count, bool MoreFollows) {
    const std::span<const uint8_t> Data(FTmpBuffer.data(), static_cast<size_t>(Count));
    size_t Used = Data.size();
    if (FEncoding->CodePage() == CP_UTF8) {
        if (MoreFollows) Used -= static_cast<size_t>(Utf8BrokenTail(Data.data(), Count));
        if (Used == 0) return false;
        FCurrentBlock.assign(reinterpret_cast<const char*>(Data.data()), Used);
    } else if (MoreFollows) {
        FCurrentBlock = FEncoding->GetCompleteString(Data, Used);
        if (Used == 0) return false;
    } else {
        FCurrentBlock = FEncoding->GetString(Data);
    }
    const auto Cut = static_cast<int32_t>(Data.size() - Used);
    // The bytes of a cut character are read again as the first bytes of the next block, together
    // with the rest of that character.
    if (Cut > 0) FStream->Seek(-Cut, soCurrent);
    // The block's end, FBlockOffset plus its length, must fit in int32_t, or later positions would
    // overflow.
    if (FCurrentBlock.size() > static_cast<size_t>(MaxTextLength - FBlockOffset))
        throw Exception("Parser: the stream is too long for the text positions");
    // Example for the next step: a UTF-16 stream of ten bytes with five ASCII letters was
    // estimated at 15. Its block of 5 corrects that to 15 + 5 - 15 = 5.
    FBlockSize = static_cast<int32_t>(FCurrentBlock.size());
    // Replace this block's estimate by its decoded length.
    StreamLength += FBlockSize - MaxDecodedSize(FEncoding, Count - Cut);
    // With the last block the length is exact. This also removes what was estimated for bytes that
    // the stream did not deliver.
    if (!MoreFollows) StreamLength = Offset + FBlockOffset + FBlockSize;
    UpdateTextLength();
    return true;
}

// Drops stored blocks that end at or before OldPos and moves the relative positions back by the
// same amount, while Offset grows, so position plus Offset stays the same. With one stored block
// of 100 and OldPos 130, OldPos becomes 30, FBlockOffset 0 and Offset 100 more. OldOldPos already
// includes Offset and is left alone. FLexemPos is not moved either, so this must run before a new
// lexeme is recorded.
void TParser::DecreaseBlockParameters() {
    int64_t Start = FBlockOffset;
    for (int32_t I = 0; I < FStoredBlocks.Count(); ++I)
        Start -= FStoredBlocks.Values(I);
    int32_t Dropped = 0;
    while (FStoredBlocks.Count() > 0 && Start + FStoredBlocks.Values(0) <= OldPos) {
        const int32_t Length = FStoredBlocks.Values(0);
        Start += Length;
        Dropped += Length;
        FStoredBlocks.Delete(0);
    }
    if (Dropped == 0) return;
    FPrevBegLine -= Dropped;
    FCurrBegLine -= Dropped;
    OldPos -= Dropped;
    Pos -= Dropped;
    FBlockOffset -= Dropped;
    Offset += Dropped;
    UpdateTextLength();
}

void TParser::CopyTextTo(int32_t Start, int32_t Count, String& Out) {
    // FLexemPos is -1 when the token has no lexeme, as at the end of the text; the result is then
    // empty.
    if (Count <= 0 || Start < 0) {
        Out.clear();
        return;
    }
    // The usual case, and for a text without a stream the only one: the lexeme lies wholly in the
    // current block and is copied in one go.
    if (Start >= FBlockOffset && Start - FBlockOffset + Count <= FBlockSize) {
        Out.assign(FCurrentBlock, static_cast<size_t>(Start - FBlockOffset),
                   static_cast<size_t>(Count));
        return;
    }
    // The text begins in stored blocks of a stream: join them with the current block.
    Out.clear();
    Out.reserve(static_cast<size_t>(Count));
    int64_t BlockStart = FBlockOffset;
    for (int32_t I = 0; I < FStoredBlocks.Count(); ++I)
        BlockStart -= FStoredBlocks.Values(I);
    int32_t At = Start;
    int32_t Left = Count;
    for (int32_t I = 0; I < FStoredBlocks.Count() && Left > 0; ++I) {
        const int32_t Length = FStoredBlocks.Values(I);
        // Blocks that end before the lexeme are passed over. The first one that reaches it gives
        // its tail, and each one after it is taken from its first byte.
        if (At < BlockStart + Length) {
            const int32_t From = static_cast<int32_t>(At - BlockStart);
            const int32_t Take = std::min(Left, Length - From);
            Out.append(FStoredBlocks.Keys(I), static_cast<size_t>(From), static_cast<size_t>(Take));
            At += Take;
            Left -= Take;
        }
        BlockStart += Length;
    }
    if (Left > 0) {
        const int32_t From = At - FBlockOffset;
        if (From < 0 || From + Left > FBlockSize)
            throw EAssertionFailed("Assertion failure: no block holds the lexeme (ZrParser)");
        Out.append(FCurrentBlock, static_cast<size_t>(From), static_cast<size_t>(Left));
    }
}

String TParser::CopyText(int32_t Start, int32_t Count) {
    String Result;
    CopyTextTo(Start, Count, Result);
    return Result;
}

// ---- Lexemes ----

void TParser::AddToLexemArray(int32_t Start, int32_t Length) {
    FSavedPos = -1;
    // The first piece alone sets the start; a later one just adds its length, so the pieces of one
    // lexeme have to adjoin.
    if (FLexemPos == -1) FLexemPos = Start;
    FLexemLength += Length;
}

int32_t TParser::FindLexemIndex(int32_t Start, int32_t Length, const TLexemList* List) {
    if (List == nullptr || Length <= 0) return -1;
    // Keys are short: fold a to z into a small working copy, no string built.
    char Small[64];
    String Large;
    char* Work = Small;
    if (Length > static_cast<int32_t>(sizeof(Small))) {
        // A lexeme longer than the longest key cannot match, so a long identifier costs no
        // allocation here.
        if (Length > List->MaxLength()) return -1;
        Large.resize(static_cast<size_t>(Length));
        Work = Large.data();
    }
    // Inside the current block the bytes are read directly. A lexeme that crosses into stored
    // blocks goes through GetChar byte by byte.
    const bool InBlock = Start >= FBlockOffset && Start - FBlockOffset + Length <= FBlockSize;
    const char* Text = InBlock ? FCurrentBlock.data() + (Start - FBlockOffset) : nullptr;
    for (int32_t I = 0; I < Length; ++I) {
        const uint8_t B = InBlock ? static_cast<uint8_t>(Text[I]) : GetChar(Start + I);
        // Bytes from 128 on stay as they are, so letters outside ASCII must match a key exactly.
        Work[I] = static_cast<char>(B >= 'a' && B <= 'z' ? B - ('a' - 'A') : B);
    }
    return List->FindUpper(Work, Length);
}

// ---- The scanner ----

void TParser::SkipLineBreak() {
    // Expects Pos on a carriage return or a line feed. The pair of both counts as one line, and
    // either of them alone counts as one too.
    if (GetChar(Pos) == '\r') {
        ++Pos;
        if (GetChar(Pos) == '\n') ++Pos;
    } else {
        ++Pos;
    }
    ++FCurrLine;
    FCurrBegLine = Pos;
}

void TParser::SkipBlanks() {
    for (;;) {
        // At the end of the text GetChar gives 0, which ends the loop without a separate test.
        const uint8_t B = GetChar(Pos);
        if (B == ' ' || B == '\t')
            ++Pos;
        else if (B == '\r' || B == '\n')
            SkipLineBreak();
        else
            return;
    }
}

void TParser::ScanInlineComment() {
    const int32_t Start = Pos;
    for (;;) {
        const uint8_t B = GetChar(Pos);
        // The line break is not part of the comment. It is left for SkipBlanks, which counts the
        // line.
        if (B == '\r' || B == '\n' || AtEnd(Pos)) break;
        ++Pos;
    }
    AddToLexemArray(Start, Pos - Start);
}

// The end marker is looked for only after the whole begin marker, as the server does:
// "/*/" does not close itself. Bytes are compared one by one: a UTF-8 sequence never
// contains the lead byte of another, so no character is matched half.
bool TParser::ScanBlockComment() {
    // The second pair is tried where the first does not open. A pair whose begin mark is empty is
    // passed over.
    return ScanBlockCommentOf(FCommentBegin, FCommentEnd) ||
           ScanBlockCommentOf(FCommentBegin2, FCommentEnd2);
}

bool TParser::ScanBlockCommentOf(const String& Begin, const String& End) {
    if (Begin.empty() || GetChar(Pos) != static_cast<uint8_t>(Begin[0]) || !MatchesAt(Pos, Begin))
        return false;
    const int32_t Start = Pos;
    Pos += static_cast<int32_t>(Begin.size());
    const uint8_t EndLead = End.empty() ? 0 : static_cast<uint8_t>(End[0]);
    // A comment without its end mark runs to the end of the text and still counts as a comment.
    // Line breaks inside go through SkipLineBreak, so the line count stays right after it.
    while (!AtEnd(Pos)) {
        const uint8_t B = GetChar(Pos);
        if (B == '\r' || B == '\n') {
            SkipLineBreak();
        } else if (B == EndLead && MatchesAt(Pos, End)) {
            Pos += static_cast<int32_t>(End.size());
            break;
        } else {
            ++Pos;
        }
    }
    AddToLexemArray(Start, Pos - Start);
    return true;
}

int32_t TParser::ScanIdent() {
    const int32_t Start = Pos;
    for (;;) {
        const uint8_t B = GetChar(Pos);
        if (B < 0x80) {
            // The caller has checked the first character. From the second on "$" is accepted even
            // where it is no letter, so "a$b" is one identifier.
            if ((FCharClasses[B] & (ccAlpha | ccNumber)) == 0 && B != '$') break;
            ++Pos;
        } else {
            int32_t Size;
            const char32_t Ch = DecodeAt(Pos, B, Size);
            if (AtEnd(Pos) || !(IsAlpha(Ch) || IsNumber(Ch))) break;
            Pos += Size;
        }
    }
    // An identifier that is just q or Q, directly before a string quote, opens a string with a
    // delimiter of its own choice. Setting the bit 0x20 maps both cases to q; a longer name that
    // ends with q stays an identifier.
    if (FAlternativeQuoting && Pos - Start == 1 && (GetChar(Start) | 0x20) == 'q' && !AtEnd(Pos)) {
        int32_t Size;
        const char32_t Quote = CharAt(Pos, Size);
        if (HasClass(Quote, ccStringQuote)) {
            ScanAlternativeQuoting(Start);
            return TokenString;
        }
    }
    AddToLexemArray(Start, Pos - Start);
    // Serves ToLexem with a text, which has folded that text to upper case already. The lengths
    // are compared first, so most identifiers cost no byte comparison.
    if (!FDesiredLexem.empty() && FDesiredLexem.size() == static_cast<size_t>(Pos - Start)) {
        bool Equal = true;
        for (int32_t I = 0; I < Pos - Start && Equal; ++I) {
            uint8_t B = GetChar(Start + I);
            if (B >= 'a' && B <= 'z') B -= 'a' - 'A';
            Equal = B == static_cast<uint8_t>(FDesiredLexem[I]);
        }
        FDesiredLexemFound = Equal;
    }
    return TokenIdent;
}

// Entered with Pos on the quote after the q at Start. In q'[it's]' the closing pair is ]' and the
// apostrophe inside does not end the string: the body starts at 0 + 1 + 1 + 1 = 3, Pos ends at 9,
// the body ends at 9 - 2 = 7 and the lexeme is it's.
void TParser::ScanAlternativeQuoting(int32_t Start) {
    int32_t QuoteSize;
    const char32_t Quote = CharAt(Pos, QuoteSize);
    Pos += QuoteSize;
    int32_t OpenSize = 0;
    String Closing;
    bool Closed = false;
    if (!AtEnd(Pos)) {
        const char32_t Open = CharAt(Pos, OpenSize);
        Pos += OpenSize;
        // A delimiter other than the four brackets closes with the same character, as in
        // q'!text!'.
        char32_t Close = Open;
        switch (Open) {
        case '(':
            Close = ')';
            break;
        case '<':
            Close = '>';
            break;
        case '[':
            Close = ']';
            break;
        case '{':
            Close = '}';
            break;
        default:
            break;
        }
        Closing = Utf8Of(Close) + Utf8Of(Quote);
        while (!AtEnd(Pos)) {
            const uint8_t B = GetChar(Pos);
            if (B == static_cast<uint8_t>(Closing[0]) && MatchesAt(Pos, Closing)) {
                Pos += static_cast<int32_t>(Closing.size());
                Closed = true;
                break;
            }
            // Line breaks inside the body are passed with SkipLineBreak to keep the line count.
            if (B == '\r' || B == '\n')
                SkipLineBreak();
            else
                ++Pos;
        }
    }
    if (FQuotedString) {
        AddToLexemArray(Start, Pos - Start);
        return;
    }
    // The body without q, quote and opening delimiter, and without the closing pair.
    const int32_t BodyStart = Start + 1 + QuoteSize + OpenSize;
    const int32_t BodyEnd = Closed ? Pos - static_cast<int32_t>(Closing.size()) : Pos;
    // When the text ends right after the quote nothing is recorded: FLexemPos stays -1 and the
    // lexeme is empty.
    if (Closed || OpenSize > 0) AddToLexemArray(BodyStart, std::max(BodyEnd - BodyStart, 0));
}

// Reads digits and an optional fraction. A sign or an exponent is not part of the number: "1e5"
// gives the number 1 and then the identifier e5.
int32_t TParser::ScanNumber() {
    const int32_t Start = Pos;
    auto SkipDigits = [this] {
        for (;;) {
            const uint8_t B = GetChar(Pos);
            if (B < 0x80) {
                if ((FCharClasses[B] & ccNumber) == 0) return;
                ++Pos;
            } else {
                int32_t Size;
                const char32_t Ch = DecodeAt(Pos, B, Size);
                if (AtEnd(Pos) || !IsNumber(Ch)) return;
                Pos += Size;
            }
        }
    };
    SkipDigits();
    const int32_t IntegerEnd = Pos;
    if (!AtEnd(Pos)) {
        int32_t SeparatorSize;
        const char32_t Separator = CharAt(Pos, SeparatorSize);
        // The separator is taken just when a digit follows it. "12.5" is one number, while in "1."
        // or "1..2" the number ends before the first full stop, which then comes as a symbol.
        if (Separator == FDecSeparator && !AtEnd(Pos + SeparatorSize)) {
            int32_t Size;
            if (HasClass(CharAt(Pos + SeparatorSize, Size), ccNumber)) {
                Pos += SeparatorSize;
                SkipDigits();
            }
        }
    }
    AddToLexemArray(Start, Pos - Start);
    // Compares the digits before the separator alone, so a search for "12" also stops at "12.5",
    // where IntegerEnd - Start is 2.
    if (!FDesiredLexem.empty() && FDesiredLexem.size() == static_cast<size_t>(IntegerEnd - Start)) {
        bool Equal = true;
        for (int32_t I = 0; I < IntegerEnd - Start && Equal; ++I)
            Equal = GetChar(Start + I) == static_cast<uint8_t>(FDesiredLexem[I]);
        FDesiredLexemFound = Equal;
    }
    return TokenNumber;
}

// Stops on the closing quote without passing it, or at the end of the text when there is none;
// ScanString deals with both.
void TParser::ToRightQuoteP(char32_t Quote) {
    const String QuoteText = Utf8Of(Quote);
    const uint8_t Lead = static_cast<uint8_t>(QuoteText[0]);
    while (!AtEnd(Pos)) {
        const uint8_t B = GetChar(Pos);
        if (B == Lead && MatchesAt(Pos, QuoteText)) return;
        if (B == '\r' || B == '\n')
            SkipLineBreak();
        else
            ++Pos;
    }
}

void TParser::ToRightQuote(char32_t Quote) {
    if (FAdvancedStringParsing || FStream != nullptr) {
        ToRightQuoteP(Quote);
        return;
    }
    // The whole text is one block here.
    const String QuoteText = Utf8Of(Quote);
    // One search instead of a loop over the bytes. It does not look at line breaks, so FCurrLine
    // stays as it was; the loop in ToRightQuoteP counts them.
    const size_t Found = FCurrentBlock.find(QuoteText, static_cast<size_t>(Pos));
    Pos = Found == String::npos ? TextLength : static_cast<int32_t>(Found);
}

// For 'ab' at 0 the closing quote is at 3. Without the quotes the lexeme is recorded as start 1
// and length 3 - 0 - 1 = 2 before Pos moves to 4; with them Pos moves first and the lexeme is 0
// with length 4. A string without its closing quote runs to the end of the text, and then there is
// no quote to pass.
int32_t TParser::ScanString(char32_t Quote, int32_t QuoteSize, int32_t Code, bool KeepQuotes) {
    const int32_t Start = Pos;
    Pos += QuoteSize;
    ToRightQuote(Quote);
    if (KeepQuotes) {
        if (!AtEnd(Pos)) Pos += QuoteSize;
        AddToLexemArray(Start, Pos - Start);
    } else {
        AddToLexemArray(Start + QuoteSize, Pos - Start - QuoteSize);
        if (!AtEnd(Pos)) Pos += QuoteSize;
    }
    return Code;
}

// Reads $tag$body$tag$, where the tag may be empty. In $a$x$b$a$ the opening ends at 2 and the
// body starts at 3. The "$b$" at 4 is no closing tag, so the scan goes on at the "$" at 6, which
// opens "$a$"; the body is x$b and Pos ends at 9.
int32_t TParser::ScanDollarString() {
    const int32_t Start = Pos;
    // Reads "$tag$" at Pos; returns the tag's end (the closing '$') or -1 at the end.
    auto TagEnd = [this](int32_t At) {
        ++At;
        while (!AtEnd(At) && GetChar(At) != '$')
            ++At;
        return AtEnd(At) ? -1 : At;
    };
    auto Advance = [this] {
        const uint8_t B = GetChar(Pos);
        if (B == '\r' || B == '\n')
            SkipLineBreak();
        else
            ++Pos;
    };
    const int32_t OpenEnd = TagEnd(Pos);
    if (OpenEnd < 0) {
        // No complete opening: all of it is opening, the body is empty.
        while (!AtEnd(Pos))
            Advance();
        // A piece of length 0 still sets the lexeme's position, here to the end of the text, while
        // its text is empty.
        AddToLexemArray(FQuotedString ? Start : Pos, FQuotedString ? Pos - Start : 0);
        return TokenString;
    }
    const int32_t TagLength = OpenEnd - Start - 1;
    const String Tag = CopyText(Start + 1, TagLength);
    while (Pos <= OpenEnd)
        Advance();
    const int32_t BodyStart = Pos;
    int32_t BodyEnd = -1;
    while (!AtEnd(Pos)) {
        if (GetChar(Pos) != '$') {
            Advance();
            continue;
        }
        const int32_t CloseEnd = TagEnd(Pos);
        // No further "$" follows, so no closing tag can come and the rest of the text is the body.
        if (CloseEnd < 0) {
            while (!AtEnd(Pos))
                Advance();
            break;
        }
        // Lengths are compared before the tag is copied, which spares the copy for most of the "$"
        // in a body.
        if (CloseEnd - Pos - 1 == TagLength && CopyText(Pos + 1, TagLength) == Tag) {
            BodyEnd = Pos;
            while (Pos <= CloseEnd)
                Advance();
            break;
        }
        // Not the closing tag: its '$' and text are body; go on from the '$' ending it.
        while (Pos < CloseEnd)
            Advance();
    }
    if (FQuotedString)
        AddToLexemArray(Start, Pos - Start);
    else
        AddToLexemArray(BodyStart, (BodyEnd < 0 ? Pos : BodyEnd) - BodyStart);
    return TokenString;
}

// Takes the longest symbol of the table that starts here. If a table held "<" and "<>=", then in
// "<>1" the match "<" sets End to 1, "<>" matches nothing, and the digit stops the loop.
int32_t TParser::ScanSymbol() {
    const int32_t Start = Pos;
    int32_t Size;
    CharAt(Pos, Size);
    int32_t End = Start + Size;
    int32_t Code = TokenSymbol;
    FMatchedSymbol = -1;
    const int32_t MaxLength = FSymbolLexems != nullptr ? FSymbolLexems->MaxLength() : 0;
    for (;;) {
        Pos += Size;
        const int32_t Index = FindLexemIndex(Start, Pos - Start, FSymbolLexems);
        if (Index >= 0) {
            Code = FSymbolLexems->Values(Index);
            FMatchedSymbol = Index;
            End = Pos;
        }
        if (Pos - Start >= MaxLength || AtEnd(Pos)) break;
        const char32_t Ch = CharAt(Pos, Size);
        if (!HasClass(Ch, ccSymbol)) break;
    }
    // Goes back to the end of the longest match; the characters tried beyond it belong to the next
    // token. Without a match End lies after the first character, which becomes TokenSymbol.
    Pos = End;
    AddToLexemArray(Start, End - Start);
    if (!FDesiredLexem.empty()) {
        FDesiredLexemFound = FMatchedSymbol >= 0
                                 ? FSymbolLexems->Keys(FMatchedSymbol) == FDesiredLexem
                                 : CopyText(Start, End - Start) == FDesiredLexem;
    }
    return Code;
}

void TParser::RaiseUnknownSymbol(char32_t Ch, int32_t Size) {
    static const char Hex[] = "0123456789ABCDEF";
    String Code;
    // Four hexadecimal digits, or six for a code above FFFF: the control character 1 is shown as
    // 0001.
    for (int Shift = Ch > 0xFFFF ? 20 : 12; Shift >= 0; Shift -= 4)
        Code += Hex[(Ch >> Shift) & 15];
    throw Exception("Parser: The unknown symbol $" + Code + "  '" + CopyText(Pos, Size) + "'");
}

// Finds the next token without copying its text: it leaves the start and length in FLexemPos and
// FLexemLength and returns the code. OldPos is set before blanks and skipped comments, so it marks
// the end of the token before, not the first character of this one. Back returns to that place.
int32_t TParser::InternalGetNext() {
    if (!FCharClassesReady) BuildCharClasses();
    OldOldPos = OldPos + Offset;
    OldPos = Pos;
    FPrevLine = FCurrLine;
    FPrevBegLine = FCurrBegLine;
    // Comes after OldPos is set, since the blocks before it may now be dropped and the positions
    // are shifted together.
    if (FStream != nullptr) DecreaseBlockParameters();
    FSavedPos = -1;
    FLexemPos = -1;
    FLexemLength = 0;
    FMatchedSymbol = -1;
    for (;;) {
        FLexemPos = -1;
        FLexemLength = 0;
        if (AtEnd(Pos)) return TokenEnd;
        FSavedPos = Pos;
        const int32_t BlankStart = Pos;
        SkipBlanks();
        if (Pos > BlankStart) {
            AddToLexemArray(BlankStart, Pos - BlankStart);
            if (!FOmitBlank) return TokenBlank;
        }
        // The blanks were recorded as a lexeme; as they are skipped here, the record is cleared
        // for the token that follows.
        FLexemPos = -1;
        FLexemLength = 0;
        if (AtEnd(Pos)) return TokenEnd;
        int32_t Size;
        const char32_t Ch = CharAt(Pos, Size);
        bool Comment = false;
        // Comments are looked for before the classes, because their marks consist of symbols.
        // FOmitInlineComment does not skip line comments: it stops them from being recognised, and
        // their marks are then scanned as ordinary characters. Skipping is what FOmitComment does.
        if (!FOmitInlineComment && IsInlineComment(Ch, Pos)) {
            ScanInlineComment();
            Comment = true;
        } else {
            Comment = ScanBlockComment();
        }
        if (Comment) {
            if (!FOmitComment) return TokenComment;
            continue;
        }
        // Letters are tested first. A class that counts "$" and "#" as letters, as TSQLParser
        // does, reads an identifier here and does not reach the test for a dollar string below.
        if (HasClass(Ch, ccAlpha)) return ScanIdent();
        if (HasClass(Ch, ccNumber)) return ScanNumber();
        // Stands before the quote tests, so a quote character must also be a symbol for IsSymbol,
        // or it would be refused here.
        if (!HasClass(Ch, ccSymbol)) RaiseUnknownSymbol(Ch, Size);
        if (HasClass(Ch, ccStringQuote)) return ScanString(Ch, Size, TokenString, FQuotedString);
        // The quotes stay in the lexeme of a quoted identifier. This also keeps "ORDER" in double
        // quotes from matching the keyword.
        if (HasClass(Ch, ccIdentQuote)) return ScanString(Ch, Size, TokenIdent, true);
        if (FDollarQuoting && Ch == '$' && !AtEnd(Pos + 1)) {
            int32_t NextSize;
            // A "$" before a digit stays a symbol, so $1 is read as "$" and the number 1.
            if (!HasClass(CharAt(Pos + 1, NextSize), ccNumber)) return ScanDollarString();
        }
        return ScanSymbol();
    }
}

int32_t TParser::GetNextToken() {
    FToken = InternalGetNext();
    if (FToken <= 0) {
        CopyTextTo(FLexemPos, FLexemLength, FLexem);
    } else {
        // A code above 0 can come from the symbol table alone at this point, so the key serves as
        // the lexeme and no text is copied.
        if (FMatchedSymbol < 0 || FSymbolLexems->Keys(FMatchedSymbol).empty())
            throw EAssertionFailed("Assertion failure: a table code without lexeme (ZrParser)");
        FLexem = FSymbolLexems->Keys(FMatchedSymbol);
    }
    if (FToken == TokenIdent && !FOmitKeywords) {
        // An identifier is looked up by its place in the text. On a match the token takes the
        // keyword's code, which from then on hides that it was an identifier.
        const int32_t Index = FindLexemIndex(FLexemPos, FLexemLength, FKeywordLexems);
        if (Index >= 0) {
            FToken = FKeywordLexems->Values(Index);
            if (FToken <= 0)
                throw EAssertionFailed("Assertion failure: a keyword code not above 0 (ZrParser)");
            // The key matched with a to z folded only, so ASCII folding is the full one.
            if (FUppered)
                for (char& C : FLexem)
                    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - ('a' - 'A'));
        }
    }
    return FToken;
}

int32_t TParser::GetNext(String& Lexem) {
    const int32_t Code = GetNextToken();
    Lexem = FLexem;
    return Code;
}

// Goes back by one token: a second call returns to the same place. Token and Lexem keep the values
// of the token that was given back.
void TParser::Back() {
    Pos = OldPos;
    FCurrLine = FPrevLine;
    FCurrBegLine = FPrevBegLine;
}

int32_t TParser::ToLexem(int32_t Code, bool SkipSubQueries) {
    int32_t Depth = 0;
    for (;;) {
        const int32_t Token = GetNextToken();
        if (Token == TokenEnd) return TokenEnd;
        // The depth rises before the comparison and falls after it, so a ")" at the starting level
        // is found, while one that closes a skipped parenthesis is not. After a ")" without its
        // "(" the depth is -1, and other codes are no longer found at that level.
        if (SkipSubQueries && Token == lxLeftParen) ++Depth;
        if (Token == Code && (!SkipSubQueries || Depth == 0)) return Token;
        if (SkipSubQueries && Token == lxRightParen) --Depth;
    }
}

// Stops at the first of the codes outside parentheses. With IsNestedQuery it also stops at the ")"
// that closes the parenthesis the scan began in. Parentheses themselves are handled first, so
// listing them in Codes has no effect.
int32_t TParser::ToLexem(std::span<const int32_t> Codes, bool IsNestedQuery) {
    int32_t Depth = 0;
    for (;;) {
        const int32_t Token = GetNextToken();
        if (Token == TokenEnd) return TokenEnd;
        if (Token == lxLeftParen) {
            ++Depth;
        } else if (Token == lxRightParen) {
            --Depth;
            if (IsNestedQuery && Depth < 0) return lxRightParen;
        } else if (Depth == 0 && std::find(Codes.begin(), Codes.end(), Token) != Codes.end()) {
            return Token;
        }
    }
}

// Finds Text as an identifier, number or symbol; strings and comments are not compared with it. It
// calls InternalGetNext directly, so Token and Lexem keep their earlier values. An empty Text is
// not found and moves the parser to the end.
bool TParser::ToLexem(const String& Text) {
    TDesiredLexemGuard Guard(FDesiredLexem, FDesiredLexemFound);
    FDesiredLexem = Text;
    for (char& C : FDesiredLexem)
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - ('a' - 'A'));
    FDesiredLexemFound = false;
    while (InternalGetNext() != TokenEnd && !FDesiredLexemFound) {
    }
    // The result is copied before the guard's destructor clears the flag.
    return FDesiredLexemFound;
}

String TParser::GetSymbolByCode(int32_t Code) const {
    if (FSymbolLexems == nullptr) return String();
    // Goes through the whole table, as the index is by text; the first entry with the code wins.
    for (int32_t I = 0; I < FSymbolLexems->Count(); ++I)
        if (FSymbolLexems->Values(I) == Code) return FSymbolLexems->Keys(I);
    return String();
}

// ---- TSQLParser ----

void TSQLParser::InitParser() {
    // Must run first, since it sets the same fields to the general defaults.
    TParser::InitParser();
    FKeywordLexems = &SQLKeywordLexems();
    FSymbolLexems = &SQLSymbolLexems();
    FClauses = &SQLClauses();
    FDecSeparator = '.';
}

bool TSQLParser::IsAlpha(char32_t Ch) const {
    // "#" and "$" count as letters at the start of a name as well, so names such as #temp are one
    // identifier.
    return (Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z') || Ch == '_' || Ch == '#' ||
           Ch == '$' || Ch >= 128;
}

bool TSQLParser::IsStringQuote(char32_t Ch) const {
    return Ch == '\'';
}

bool TSQLParser::IsIdentQuote(char32_t Ch) const {
    // The double quote encloses names here, so unlike in TParser it does not open a string.
    return Ch == '"';
}

bool TSQLParser::IsInlineComment(char32_t Ch, int32_t P) {
    return Ch == '-' && !AtEnd(P + 1) && GetChar(P + 1) == '-';
}

bool TSQLParser::IsJoinLexem(int32_t Code) const {
    return Code == lxFULL || Code == lxINNER || Code == lxJOIN || Code == lxLEFT ||
           Code == lxOUTER || Code == lxRIGHT;
}

bool TSQLParser::IsMacroAllowed(int32_t Code) const {
    return Code != TokenString;
}

bool TSQLParser::IsSelectModifier(int32_t Code) const {
    return Code == lxALL || Code == lxDISTINCT;
}

bool TSQLParser::IsNumericMacroNameAllowed() const {
    return false;
}

bool TSQLParser::IsFunctionOrConst(const String& Text) const {
    return Text == "NULL";
}

bool TSQLParser::IsQuasiColumn(const String& /*Text*/) const {
    return false;
}

bool TSQLParser::IsClauseLexem(int32_t Code) const {
    return FClauses != nullptr &&
           std::find(FClauses->begin(), FClauses->end(), Code) != FClauses->end();
}

// Returns 1 when Code1 stands later in the list, -1 when earlier and 0 for the same clause. The
// value -2 means that one of the codes is no clause, so callers have to compare with the exact
// value and not with the sign.
int32_t TSQLParser::CompareClauseLexems(int32_t Code1, int32_t Code2) const {
    if (FClauses == nullptr) return -2;
    const auto Place1 = std::find(FClauses->begin(), FClauses->end(), Code1);
    const auto Place2 = std::find(FClauses->begin(), FClauses->end(), Code2);
    if (Place1 == FClauses->end() || Place2 == FClauses->end()) return -2;
    return Place1 > Place2 ? 1 : (Place1 < Place2 ? -1 : 0);
}

// ---- Clause functions ----

namespace {

int32_t SkipBlankRun(const String& SQL, int64_t From) {
    // Passes blanks but not comments, so a position found with it can lie on a comment.
    while (From < static_cast<int64_t>(SQL.size()) && IsBlankByte(static_cast<uint8_t>(SQL[From])))
        ++From;
    return static_cast<int32_t>(From);
}

// OFFSET, FETCH and WITH (LOCK) end a clause as ROWS and FOR do; they follow ORDER BY.
bool IsClauseTail(int32_t Code) {
    return Code == lxOFFSET || Code == lxFETCH || Code == lxWITH;
}

// A clause ends at the next clause keyword or at the end of the statement.
bool EndsClause(const TSQLParser& Parser, int32_t Code) {
    return Parser.IsClauseLexem(Code) || IsClauseTail(Code) || Code == lxSemicolon;
}

bool ComesAfterOrder(const TSQLParser& Parser, int32_t Code) {
    // Clause keywords count just when they stand behind ORDER in the list of the parser, so WHERE
    // or GROUP do not end the search for a place for ORDER BY.
    return IsClauseTail(Code) || Code == lxSemicolon ||
           Parser.CompareClauseLexems(Code, lxORDER) == 1;
}

// A keyword followed by "(" that opens no clause names a function (LEFT, RIGHT, ...),
// so it is part of an expression.
bool CallsFunction(const TSQLParser& Parser, const String& SQL, int32_t Code) {
    // In "ORDER BY LEFT(a, 1)" LEFT has a keyword code, yet the "(" after it shows a call. The
    // parser was made over SQL itself, so its position is an index into SQL.
    const auto Next = static_cast<size_t>(SkipBlankRun(SQL, Parser.CurrPos()));
    return Next < SQL.size() && SQL[Next] == '(' && !EndsClause(Parser, Code) &&
           !ComesAfterOrder(Parser, Code);
}

// Positions the parser after the SELECT of the outermost statement.
bool FindOutermostSelect(TSQLParser& Parser) {
    // In "WITH t AS (SELECT 1) SELECT * FROM t" the first stop is WITH; the SELECT in parentheses
    // is then skipped and the last one is found. A statement whose SELECTs all stand in
    // parentheses gives false.
    int32_t Code = Parser.ToLexem({lxWITH, lxSELECT}, false);
    if (Code == lxWITH) Code = Parser.ToLexem(lxSELECT, true);
    return Code == lxSELECT;
}

// The token before the current one, for the macro rule.
class TPrevToken {
public:
    explicit TPrevToken(const TParser& Parser) : FCode(Parser.Token()), FLexem(Parser.Lexem()) {}
    void Take(const TParser& Parser) {
        FCode = Parser.Token();
        FLexem = Parser.Lexem();
    }
    // A keyword right after the macro prefix is a macro name.
    bool IsMacroPrefix(const String& MacroChar) const {
        // With "&" as the macro character, the WHERE in "&where" does not open a clause. A string
        // that holds just that character does not count as the prefix.
        return !MacroChar.empty() && FCode != TokenString && FLexem == MacroChar;
    }

private:
    int32_t FCode;
    String FLexem;
};

std::unique_ptr<TSQLParser> CreateClauseParser(const String& SQL, TSQLParserClass ParserClass,
                                               bool OmitComment, bool OmitBlank) {
    auto Parser = ParserClass.Create(SQL);
    Parser->SetOmitComment(OmitComment);
    Parser->SetOmitBlank(OmitBlank);
    return Parser;
}

// The text of the clause that Wanted opens, up to the next clause of the outermost SELECT.
String ReadClause(const String& SQL, TSQLParserClass ParserClass, bool OmitComment,
                  const String& MacroChar, int32_t Wanted) {
    auto Parser = CreateClauseParser(SQL, ParserClass, OmitComment, true);
    if (!FindOutermostSelect(*Parser)) return String();
    TPrevToken Prev(*Parser);
    int32_t Depth = 0;
    int64_t Start = -1;
    // Follows the end of the last token taken, so blanks and skipped comments before the stopping
    // keyword do not get into the result.
    int64_t LastEnd = Parser->CurrPos();
    bool Stopped = false;
    for (;;) {
        const int32_t Code = Parser->GetNextToken();
        if (Code == TokenEnd) break;
        if (Code == lxLeftParen) ++Depth;
        if (Code == lxRightParen) --Depth;
        if (Depth == 0 && !Prev.IsMacroPrefix(MacroChar)) {
            // Tested before EndsClause, because WHERE is a clause keyword itself and would
            // otherwise end the search for it. In "SELECT a FROM t WHERE a=1 ORDER BY a" Start is
            // 22 and LastEnd 25, which gives "a=1".
            if (Code == Wanted) {
                Start = SkipBlankRun(SQL, Parser->CurrPos());
            } else if (EndsClause(*Parser, Code)) {
                Parser->Back();
                Stopped = true;
                break;
            }
        }
        LastEnd = Parser->CurrPos();
        Prev.Take(*Parser);
    }
    if (Start < 0) return String();
    // The clause runs to the end of the text, and what follows its last token there stays in the
    // result.
    if (!Stopped) return SQL.substr(static_cast<size_t>(Start));
    return LastEnd > Start
               ? SQL.substr(static_cast<size_t>(Start), static_cast<size_t>(LastEnd - Start))
               : String();
}

// Tracks runs of blank tokens: where the run before the current token began.
class TBlankRun {
public:
    // Call with every token; true for a blank token (which the caller skips).
    bool Take(const TParser& Parser) {
        if (Parser.Token() == TokenBlank) {
            // A skipped comment between blanks gives two blank tokens in a row. They count as one
            // run, which keeps the start of the first.
            if (FStart < 0) FStart = Parser.PrevPos();
            return true;
        }
        FBefore = FStart;
        FStart = -1;
        return false;
    }
    // Start of the blank run right before the last non-blank token, -1 when none.
    int64_t Before() const { return FBefore; }
    // Start of the blank run at the end of what was read, -1 when none.
    int64_t Trailing() const { return FStart; }

private:
    int64_t FStart = -1;
    int64_t FBefore = -1;
};

// Inserts Text at At, with a blank on either side where it would touch a neighbour.
void InsertApart(String& Result, int64_t At, String Text) {
    auto Touches = [&Result](size_t Index) {
        const uint8_t B = static_cast<uint8_t>(Result[Index]);
        return !IsBlankByte(B) && B != ';' && B != ',' && B != '(' && B != ')';
    };
    // Putting "b" at 1 into "ac" adds a blank on both sides and gives "a b c". At either end of
    // Result there is no neighbour to keep apart.
    const size_t Index = static_cast<size_t>(At);
    if (!Text.empty() && !IsBlankByte(static_cast<uint8_t>(Text.front())) && Index > 0 &&
        Touches(Index - 1))
        Text.insert(Text.begin(), ' ');
    if (!Text.empty() && !IsBlankByte(static_cast<uint8_t>(Text.back())) && Index < Result.size() &&
        Touches(Index))
        Text += ' ';
    Result.insert(Index, Text);
}

bool HasCarriageReturn(const String& SQL, int64_t Count) {
    // Without a carriage return find gives npos, the largest value, so the comparison is false.
    return SQL.find('\r') < static_cast<size_t>(std::max<int64_t>(Count, 0));
}

// Replaces the clause body S..E of SQL (empty when S > E) with Body, or, when the statement
// has no such clause, adds Keyword and Body after E. An empty Body only removes the old one.
// After a line comment the new text starts on a new line, or the comment would swallow it.
String SetClauseBody(const String& SQL, int64_t S, int64_t E, bool HasClause, const char* Keyword,
                     const String& Body, bool AfterLineComment) {
    String Result = SQL;
    // E is the index of the last character, not the one after it, hence the + 1.
    if (S >= 0 && S <= E) Result.erase(static_cast<size_t>(S), static_cast<size_t>(E - S + 1));
    if (Body.empty()) return Result;
    String Text = Body;
    if (!HasClause) {
        // For "SELECT a FROM t;" E is 14, so " WHERE a=1" goes in at 15, before the semicolon.
        S = E + 1;
        Text = " " + String(Keyword) + " " + Body;
        // A statement that already has line breaks with a carriage return gets the new clause on a
        // line of its own.
        if (HasCarriageReturn(SQL, S)) Text = "\n " + Text;
    } else if (S > E) {
        // The keyword without a body: the new one goes right after it.
        S = E + 1;
        Text = " " + Body;
    }
    // S equals E + 1 when the new text follows the old end directly. After an erased body S lies
    // before that, right behind the keyword, and no comment comes between.
    if (AfterLineComment && S == E + 1) Text = "\n" + Text;
    InsertApart(Result, S, Text);
    return Result;
}

// The last significant tokens of a scan: the end of a clause lies before a stopping
// keyword, before trailing blanks, or before a final semicolon.
struct TClauseEnd {
    int64_t LastEnd = -1;
    int32_t LastCode = TokenEnd;
    int64_t BeforeLastEnd = -1;
    int32_t BeforeLastCode = TokenEnd;

    void Take(const TParser& Parser) {
        BeforeLastEnd = LastEnd;
        BeforeLastCode = LastCode;
        LastEnd = Parser.CurrPos();
        LastCode = Parser.Token();
    }
    // At the end of the text: the index of the last character that belongs to the
    // statement, and the code of the token that ends there.
    int64_t AtTextEnd(int32_t& Code) const {
        // One final semicolon is not part of the statement, so the token before it counts. This is
        // why the last two tokens are kept.
        if (LastCode == lxSemicolon) {
            Code = BeforeLastCode;
            return BeforeLastEnd - 1;
        }
        Code = LastCode;
        return LastEnd - 1;
    }
};

} // namespace

String _GetFrom(const String& SQL, TSQLParserClass ParserClass, bool OmitComment,
                const String& MacroChar) {
    // Empty both when the statement has no such clause and when it has no SELECT outside
    // parentheses.
    return ReadClause(SQL, ParserClass, OmitComment, MacroChar, lxFROM);
}

String _GetWhere(const String& SQL, TSQLParserClass ParserClass, bool OmitComment,
                 const String& MacroChar) {
    return ReadClause(SQL, ParserClass, OmitComment, MacroChar, lxWHERE);
}

// Cuts the statement before its first WITH LOCK, FOR UPDATE or semicolon outside parentheses, so
// that it can stand as a derived table. In "SELECT a FROM t FOR UPDATE" the FOR is recorded with
// start 15, right after t, and the result is the first 15 characters.
String _DerivedTableText(const String& SQL, TSQLParserClass ParserClass, bool& Locks) {
    Locks = false;
    auto Parser = CreateClauseParser(SQL, ParserClass, true, true);
    int64_t End = -1;
    int32_t Depth = 0;
    int32_t PrevCode = TokenEnd;
    int64_t PrevStart = 0;
    for (int32_t Code = Parser->GetNextToken(); Code != TokenEnd; Code = Parser->GetNextToken()) {
        if (Code == lxLeftParen) ++Depth;
        if (Code == lxRightParen) --Depth;
        if (Depth == 0 && Code == lxSemicolon) {
            if (End < 0) End = Parser->PrevPos();
            break;
        }
        const bool Lock = PrevCode == lxWITH && Code == lxLOCK;
        // The phrase is known at its second word, so the cut goes to PrevStart, where the first
        // word began. The scan goes on after the first cut, because a WITH LOCK that comes later
        // must still set Locks.
        if (Depth == 0 && (Lock || (PrevCode == lxFOR && Code == lxUPDATE))) {
            Locks = Locks || Lock;
            if (End < 0) End = PrevStart;
        }
        PrevCode = Code;
        PrevStart = Parser->PrevPos();
    }
    return TrimRight(End < 0 ? SQL : SQL.substr(0, size_t(End)));
}

String _GetOrderBy(const String& SQL, TSQLParserClass ParserClass) {
    auto Parser = CreateClauseParser(SQL, ParserClass, true, true);
    if (!FindOutermostSelect(*Parser)) return String();
    // Parentheses are skipped, so the ORDER BY of a subquery or of a window is not taken for that
    // of the statement.
    if (Parser->ToLexem(lxORDER, true) != lxORDER) return String();
    if (Parser->GetNextToken() != lxBY) return String();
    const int64_t Start = SkipBlankRun(SQL, Parser->CurrPos());
    int64_t End = static_cast<int64_t>(SQL.size());
    int32_t Depth = 0;
    for (;;) {
        const int32_t Code = Parser->GetNextToken();
        if (Code == TokenEnd) break;
        if (Code == lxLeftParen) ++Depth;
        if (Code == lxRightParen) --Depth;
        if (Depth == 0 && EndsClause(*Parser, Code)) {
            // PrevPos lies before the blanks in front of the stopping keyword.
            End = Parser->PrevPos();
            break;
        }
    }
    if (End <= Start) return String();
    return Trim(SQL.substr(static_cast<size_t>(Start), static_cast<size_t>(End - Start)));
}

// A UNION is a subquery's own only inside a parenthesis opened after a SELECT or WITH;
// parenthesised SELECTs joined by UNION are the statement's own.
bool _JoinedByUnion(const String& SQL, TSQLParserClass ParserClass, bool OmitComment) {
    auto Parser = CreateClauseParser(SQL, ParserClass, OmitComment, true);
    struct TLevel {
        bool InQuery; // a SELECT or WITH opened at an outer level
        bool Begun;   // a SELECT or WITH at this level
    };
    std::vector<TLevel> Levels{{false, false}};
    for (int32_t Code = Parser->GetNextToken(); Code != TokenEnd; Code = Parser->GetNextToken()) {
        TLevel& Level = Levels.back();
        // In "(SELECT 1) UNION (SELECT 2)" the UNION stands at a level without an outer query and
        // counts. In "SELECT * FROM (SELECT 1 UNION SELECT 2) x" the level was opened after a
        // SELECT, so it does not. Level must not be used after the push, which may move the
        // elements.
        if (Code == lxLeftParen)
            Levels.push_back({Level.InQuery || Level.Begun, false});
        else if (Code == lxRightParen && Levels.size() > 1)
            Levels.pop_back();
        else if (Code == lxSELECT || Code == lxWITH)
            Level.Begun = true;
        else if (Code == lxUNION && !Level.InQuery)
            return true;
    }
    return false;
}

// Looks through the whole statement, parentheses included, for words that limit the rows. FIRST,
// SKIP and ROWS are compared as text, without case, because they have no keyword code here. FIRST
// right after NULLS belongs to a sort order and is passed over.
bool _LimitsRows(const String& SQL, TSQLParserClass ParserClass) {
    auto Parser = CreateClauseParser(SQL, ParserClass, true, true);
    bool AfterNulls = false;
    for (int32_t Code = Parser->GetNextToken(); Code != TokenEnd; Code = Parser->GetNextToken()) {
        const String& Word = Parser->Lexem();
        if (Code == lxOFFSET || Code == lxFETCH || (SameText(Word, "FIRST") && !AfterNulls) ||
            SameText(Word, "SKIP") || SameText(Word, "ROWS"))
            return true;
        AfterNulls = SameText(Word, "NULLS");
    }
    return false;
}

namespace {

// A condition placed in one part of a UNION would filter that part only, so the result
// would hold rows the condition excludes: refused instead.
void RefuseUnion(const String& SQL, TSQLParserClass ParserClass, bool OmitComment) {
    if (_JoinedByUnion(SQL, ParserClass, OmitComment))
        throw EDatabaseError("A WHERE condition cannot be given to a query whose SELECTs are "
                             "joined by UNION: it would filter only one of them");
}

} // namespace

// Finds the old condition as StartPos to EndPos, both inclusive, and rewrites Condition into the
// text to insert at EndPos + 1. StartPos = EndPos + 1 means that there is no old condition, and -1
// in both that there is no SELECT to work on, in which case Condition stays unchanged.
void _FindWherePosition(const String& SQL, String& Condition, TSQLParserClass ParserClass,
                        bool OmitComment, const String& MacroChar, int32_t& StartPos,
                        int32_t& EndPos) {
    StartPos = -1;
    EndPos = -1;
    auto Parser = CreateClauseParser(SQL, ParserClass, OmitComment, true);
    if (!FindOutermostSelect(*Parser)) return;
    TPrevToken Prev(*Parser);
    TClauseEnd End;
    End.Take(*Parser);
    int32_t Depth = 0;
    int64_t WhereStart = -1;
    bool FromSeen = false;
    bool Stopped = false;
    for (;;) {
        const int32_t Code = Parser->GetNextToken();
        if (Code == TokenEnd) break;
        if (Code == lxLeftParen) ++Depth;
        if (Code == lxRightParen) --Depth;
        if (Depth == 0 && !Prev.IsMacroPrefix(MacroChar)) {
            if (Code == lxWHERE) {
                WhereStart = SkipBlankRun(SQL, Parser->CurrPos());
            } else if (Code == lxFROM) {
                FromSeen = true;
            } else if ((FromSeen && EndsClause(*Parser, Code)) || Code == lxSemicolon) {
                Parser->Back();
                Stopped = true;
                break;
            }
        }
        End.Take(*Parser);
        Prev.Take(*Parser);
    }
    int32_t EndCode = End.LastCode;
    // LastEnd lies after the last token taken, so less 1 it is the index of that token's last
    // character. Blanks before the stopping keyword stay outside.
    EndPos = static_cast<int32_t>(Stopped ? End.LastEnd - 1 : End.AtTextEnd(EndCode));
    // A line break keeps the added text out of a line comment that ends the old text.
    const String Break = EndCode == TokenComment ? "\n" : "";
    if (WhereStart < 0) {
        // Starts with a line break of its own, so it needs no Break even after a line comment.
        Condition = "\nWHERE " + Condition + " ";
        StartPos = EndPos + 1;
    } else if (WhereStart <= EndPos) {
        // In "SELECT a FROM t WHERE x=1 OR y=2" this is 22 and EndPos is 31. The opening
        // parenthesis at StartPos is left to the caller, as the text prepared here goes behind the
        // old condition.
        StartPos = static_cast<int32_t>(WhereStart);
        // Both conditions in parentheses: an OR in either cannot widen the result.
        Condition = Break + ") AND (" + Condition + ") ";
    } else {
        // WHERE without a condition: the new one follows the keyword, without parentheses.
        Condition = Break + " " + Condition;
        StartPos = EndPos + 1;
    }
}

String _AddWhere(const String& SQL, const String& Condition, TSQLParserClass ParserClass,
                 bool OmitComment, const String& MacroChar) {
    // A blank condition changes nothing; just _SetWhere takes it as an order to remove the clause.
    if (Trim(Condition).empty()) return SQL;
    RefuseUnion(SQL, ParserClass, OmitComment);
    String Text = Condition;
    int32_t StartPos, EndPos;
    _FindWherePosition(SQL, Text, ParserClass, OmitComment, MacroChar, StartPos, EndPos);
    if (StartPos == -1 && EndPos == -1) return SQL;
    String Result = SQL;
    // The later place goes first, so that StartPos still fits for the parenthesis. Adding z=3 to
    // "WHERE x=1 OR y=2" gives "WHERE (x=1 OR y=2) AND (z=3) ".
    Result.insert(static_cast<size_t>(EndPos + 1), Text);
    if (StartPos <= EndPos) Result.insert(static_cast<size_t>(StartPos), "(");
    return Result;
}

String _ReplaceWhere(const String& SQL, const String& Condition, TSQLParserClass ParserClass,
                     bool OmitComment, const String& MacroChar) {
    if (Trim(Condition).empty()) return SQL;
    RefuseUnion(SQL, ParserClass, OmitComment);
    // A copy, because _FindWherePosition rewrites its argument and the plain condition is needed
    // when an old one is replaced.
    String Prepared = Condition;
    int32_t StartPos, EndPos;
    _FindWherePosition(SQL, Prepared, ParserClass, OmitComment, MacroChar, StartPos, EndPos);
    if (StartPos == -1 && EndPos == -1) return SQL;
    String Result = SQL;
    String Text = " " + Condition;
    // Without an old condition the prepared text is used, as it brings the missing WHERE;
    // otherwise it would hold the ") AND (" meant for adding, so the plain condition takes the
    // place of the erased one.
    if (StartPos > EndPos)
        Text = Prepared;
    else
        Result.erase(static_cast<size_t>(StartPos), static_cast<size_t>(EndPos - StartPos + 1));
    InsertApart(Result, StartPos, Text);
    return Result;
}

String _SetWhere(const String& SQL, const String& Condition, TSQLParserClass ParserClass,
                 bool OmitComment) {
    const bool HasCondition = !Trim(Condition).empty();
    if (HasCondition) RefuseUnion(SQL, ParserClass, OmitComment);
    // Blanks are reported as tokens here, so that a removed clause takes the blanks before it
    // along.
    auto Parser = CreateClauseParser(SQL, ParserClass, OmitComment, false);
    if (!FindOutermostSelect(*Parser)) return SQL;
    TBlankRun Blanks;
    TClauseEnd End;
    End.Take(*Parser);
    int32_t Depth = 0;
    int64_t S = -1;
    int64_t E = -1;
    int32_t EndCode = TokenEnd;
    bool HasWhere = false;
    bool Stopped = false;
    for (;;) {
        const int32_t Code = Parser->GetNextToken();
        if (Code == TokenEnd) break;
        if (Blanks.Take(*Parser)) continue;
        if (Code == lxLeftParen) ++Depth;
        if (Code == lxRightParen) --Depth;
        if (Depth == 0) {
            if (Code == lxWHERE) {
                HasWhere = true;
                // With a new condition the old body alone is replaced. Without one the range
                // starts at the blanks before WHERE: in "SELECT a FROM t WHERE x=1 ORDER BY a" it
                // is 15 to 24, which leaves "SELECT a FROM t ORDER BY a".
                if (HasCondition)
                    S = SkipBlankRun(SQL, Parser->CurrPos());
                else
                    S = Blanks.Before() >= 0 ? Blanks.Before() : Parser->PrevPos();
            } else if (EndsClause(*Parser, Code)) {
                // Ends before the blanks in front of the stopping keyword, so these still separate
                // it from the clause.
                E = (Blanks.Before() >= 0 ? Blanks.Before() : Parser->PrevPos()) - 1;
                EndCode = End.LastCode;
                Stopped = true;
                break;
            }
        }
        End.Take(*Parser);
    }
    // At the text end the clause ends with its last token: a skipped comment may touch it.
    if (!Stopped) E = End.AtTextEnd(EndCode);
    return SetClauseBody(SQL, S, E, HasWhere, "WHERE", HasCondition ? Condition : String(),
                         EndCode == TokenComment);
}

String _SetOrderBy(const String& SQL, const String& Fields, TSQLParserClass ParserClass) {
    String List = Fields;
    // A list of fields may be separated by semicolons; SQL needs commas.
    std::replace(List.begin(), List.end(), ';', ',');
    auto Parser = CreateClauseParser(SQL, ParserClass, true, false);
    if (!FindOutermostSelect(*Parser)) return SQL;
    const bool HasFields = !Trim(List).empty();
    TBlankRun Blanks;
    TClauseEnd End;
    End.Take(*Parser);
    int32_t Depth = 0;
    int64_t S = -1;
    int64_t E = -1;
    bool HasOrder = false;
    bool Stopped = false;
    auto StopAt = [&] {
        E = (Blanks.Before() >= 0 ? Blanks.Before() : Parser->PrevPos()) - 1;
        Stopped = true;
    };
    // Up to ORDER BY, or to where it would go.
    for (;;) {
        const int32_t Code = Parser->GetNextToken();
        if (Code == TokenEnd) break;
        if (Blanks.Take(*Parser)) continue;
        if (Code == lxLeftParen) ++Depth;
        // The depth does not go below 0, so a stray ")" does not hide an ORDER BY that follows it.
        if (Code == lxRightParen && Depth > 0) --Depth;
        if (Depth == 0 && Code == lxORDER) {
            // Taken before BY is read, since the clause is removed from here, keyword and leading
            // blanks included.
            const int64_t OrderStart = Blanks.Before() >= 0 ? Blanks.Before() : Parser->PrevPos();
            End.Take(*Parser);
            int32_t Next = Parser->GetNextToken();
            while (Next == TokenBlank)
                Next = Parser->GetNextToken();
            if (Next == lxBY) {
                HasOrder = true;
                S = HasFields ? SkipBlankRun(SQL, Parser->CurrPos()) : OrderStart;
                End.Take(*Parser);
                break;
            }
            // ORDER without BY opens no list; the token read ahead is given back and the search
            // goes on with it.
            Parser->Back();
            continue;
        }
        // No ORDER BY has come so far, and it would have to stand before this token, so a new one
        // is put here.
        if (Depth == 0 && ComesAfterOrder(*Parser, Code)) {
            StopAt();
            break;
        }
        End.Take(*Parser);
    }
    // The list: up to the first keyword at depth 0 outside a CASE expression.
    if (HasOrder) {
        int32_t CaseDepth = 0;
        String PrevText;
        int32_t PrevCode = lxBY;
        for (;;) {
            const int32_t Code = Parser->GetNextToken();
            if (Code == TokenEnd) break;
            if (Blanks.Take(*Parser)) continue;
            if (Code == lxLeftParen) ++Depth;
            if (Code == lxRightParen && Depth > 0) --Depth;
            // NULLS FIRST and NULLS LAST belong to the list, whatever the dialect's codes.
            const bool NullsOrder =
                PrevCode == TokenIdent && SameText(PrevText, "NULLS") &&
                (SameText(Parser->Lexem(), "FIRST") || SameText(Parser->Lexem(), "LAST"));
            // Keywords between CASE and its END do not end the list. In "CASE WHEN a=1 THEN 0 ELSE
            // 1 END DESC FOR UPDATE" the count returns to 0 at END, DESC is let through and FOR
            // stops the scan.
            if (Code == lxCASE) {
                ++CaseDepth;
            } else if (Code == lxEND && CaseDepth > 0) {
                --CaseDepth;
            } else if (Depth == 0 && CaseDepth == 0 &&
                       ((Code >= 100 && Code != lxDESC && !NullsOrder &&
                         !CallsFunction(*Parser, SQL, Code)) ||
                        Code == lxSemicolon)) {
                StopAt();
                break;
            }
            End.Take(*Parser);
            // Kept for the test of NULLS at the next token, which looks back by one.
            PrevCode = Code;
            PrevText = Parser->Lexem();
        }
    }
    if (!Stopped) {
        int32_t EndCode;
        // The scan ran to the end of the text, so E is the end of the last token there; EndCode is
        // not needed.
        E = End.AtTextEnd(EndCode);
    }
    // For "SELECT a FROM t ORDER BY a" and the fields "b;c" both S and E are 25, and the result
    // ends with "ORDER BY b,c". Without fields S is the blank before ORDER, and the whole clause
    // goes.
    return SetClauseBody(SQL, S, E, HasOrder, "ORDER BY", HasFields ? List : String(), false);
}

} // namespace zemfa
