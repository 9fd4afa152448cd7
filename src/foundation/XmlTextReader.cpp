/*
 * Pulls XML nodes one after another out of a stream or a byte array, without building a tree. Each
 * Read finds the next "<" or the text behind a start tag, sets the node type, and fills the
 * prefix, name, value and attributes that the getters convert to text. Positions are absolute
 * offsets: FActualPosition is where scanning resumes, while FCurPosition looks ahead. Available
 * loads blocks up to a position and Release drops those already passed, so scanning only moves
 * forward. ReadTo leaves the position on the token it found, and the next Read relies on that.
 */
#include "foundation/XmlTextReader.h"

#include "rtl/Encoding.h"

#include <algorithm>
#include <cstring>

namespace zemfa {

namespace {

constexpr int32_t StreamBlockSize = 8192;

struct TXmlSequence {
    const char* Sequence;
    uint8_t Symbol;
};

// Searched in this order; the first ten always, the named entities on request. 0x92
// and 0x96 name characters that one byte cannot carry: both fold to the apostrophe.
constexpr TXmlSequence XmlSequences[] = {
    {"&#x27;", '\''}, {"&#x39;", '9'}, {"&#x92;", '\''}, {"&#x96;", '\''}, {"&#x22;", '"'},
    {"&#x3c;", '<'},  {"&#x3e;", '>'}, {"&#x26;", '&'},  {"&#13;", 13},    {"&#10;", 10},
    {"&amp;", '&'},   {"&quot;", '"'}, {"&gt;", '>'},    {"&lt;", '<'},
};
// Must equal the number of numeric rows ahead of "&amp;". A numeric row added there without
// raising this would push "&#10;" into the group decoded on request.
constexpr size_t AlwaysDecoded = 10;

String BytesAsString(const TBytes& Bytes) {
    // Copies the bytes unconverted, because ReadText builds a closing tag from them that ReadTo
    // compares byte by byte.
    return String(Bytes.begin(), Bytes.end());
}

String BytesToText(const TBytes& Bytes) {
    return TEncoding::UTF8().GetString(Bytes);
}

bool IsBlank(uint8_t B) {
    // Takes in tab, line breaks and the other control bytes. Bytes of multi-byte UTF-8 characters
    // are 128 or more, so they are not blank.
    return B <= 32;
}

String TrimBlanks(String Text, bool Leading) {
    size_t End = Text.size();
    while (End > 0 && IsBlank(uint8_t(Text[End - 1])))
        --End;
    size_t Begin = 0;
    while (Leading && Begin < End && IsBlank(uint8_t(Text[Begin])))
        ++Begin;
    return Text.substr(Begin, End - Begin);
}

String AsciiUpper(String Text) {
    for (char& C : Text)
        if (C >= 'a' && C <= 'z') C = char(C - ('a' - 'A'));
    return Text;
}

// Splits a name at its first colon into prefix and local name.
void SplitName(const TBytes& Full, TBytes& Prefix, TBytes& Name) {
    const auto Colon = std::find(Full.begin(), Full.end(), uint8_t(':'));
    if (Colon == Full.end()) {
        // Prefix is left untouched without a colon, so the caller must pass it empty; Read clears
        // FPrefix for this.
        Name = Full;
        return;
    }
    Prefix.assign(Full.begin(), Colon);
    Name.assign(Colon + 1, Full.end());
}

bool IsQuote(uint8_t B) {
    return B == '"' || B == '\'';
}

bool StopsToken(uint8_t B) {
    return B == '/' || B == ':' || B == '<' || B == '=' || B == '>';
}

// One token of a start tag's attribute part from P on, and the byte that stopped it
// (0 at the end). Quotation marks and apostrophes toggle one in-quote flag.
TBytes NextAttributeToken(const TBytes& Bytes, size_t& P, uint8_t& Stop) {
    Stop = 0;
    bool InQuote = false;
    size_t Begin = SIZE_MAX;
    size_t I = P;
    for (; I < Bytes.size(); ++I) {
        const uint8_t B = Bytes[I];
        if (IsQuote(B)) {
            InQuote = !InQuote;
        } else if (!InQuote && StopsToken(B)) {
            Stop = B;
            break;
        } else if (!InQuote && IsBlank(B)) {
            // A blank ends a token that has begun; blanks before it are skipped. Inside quotes
            // neither blanks nor stop bytes count, so "a:b c" stays one token.
            if (Begin != SIZE_MAX) {
                Stop = B;
                break;
            }
            continue;
        }
        if (Begin == SIZE_MAX) Begin = I;
    }
    // Steps over the stop byte. At the end of the data P becomes size + 1, which ends the caller's
    // loop.
    P = I + 1;
    if (Begin == SIZE_MAX) return {};
    TBytes Token(Bytes.begin() + ptrdiff_t(Begin), Bytes.begin() + ptrdiff_t(I));
    // One matching pair of quotes is removed. The size test keeps a lone quote from serving as
    // both ends.
    if (Token.size() >= 2 && IsQuote(Token.front()) && Token.front() == Token.back())
        Token = TBytes(Token.begin() + 1, Token.end() - 1);
    return Token;
}

} // namespace

// Works in one pass and does not scan its output again: with entities on, "&amp;lt;" becomes
// "&lt;" and not "<". An "&" that starts no known sequence is copied as it is.
TBytes XMLDecode(const TBytes& Bytes, bool DecodeHTMLEntities) {
    const size_t Rows = DecodeHTMLEntities ? std::size(XmlSequences) : AlwaysDecoded;
    TBytes Result;
    Result.reserve(Bytes.size());
    for (size_t I = 0; I < Bytes.size();) {
        bool Matched = false;
        if (Bytes[I] == '&') {
            for (size_t Row = 0; Row < Rows && !Matched; ++Row) {
                const size_t Len = std::strlen(XmlSequences[Row].Sequence);
                if (Len <= Bytes.size() - I &&
                    std::memcmp(&Bytes[I], XmlSequences[Row].Sequence, Len) == 0) {
                    Result.push_back(XmlSequences[Row].Symbol);
                    I += Len;
                    Matched = true;
                }
            }
        }
        if (!Matched) Result.push_back(Bytes[I++]);
    }
    return Result;
}

// Keeps only ASCII letters, "." and ":". Digits, "-" and "_" go too, so "x-1:ab" becomes "x:ab".
void DeleteInvisibleSymbol(String& Text) {
    std::erase_if(Text, [](char C) {
        return !((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '.' || C == ':');
    });
}

// ---- XmlTextReader ----

XmlTextReader::XmlTextReader(TStream& Stream, bool DecodeHTMLEntities)
    : FStream(&Stream), FBlockSize(StreamBlockSize), FDecodeHTMLEntities(DecodeHTMLEntities) {
    // Later blocks are read on demand from wherever the stream stands, so the stream must outlive
    // the reader and must not be moved by others meanwhile.
    Stream.SetPosition(0);
    FFullSize = Stream.Size();
    Available(0);
    InitInstance();
}

XmlTextReader::XmlTextReader(const String& Text, bool DecodeHTMLEntities)
    : XmlTextReader(TBytes(Text.begin(), Text.end()), DecodeHTMLEntities) {}

XmlTextReader::XmlTextReader(TBytes Bytes, bool DecodeHTMLEntities)
    : FData(std::move(Bytes)), FDecodeHTMLEntities(DecodeHTMLEntities) {
    FFullSize = int64_t(FData.size());
    FBlockSize = int32_t(FData.size());
    InitInstance();
}

void XmlTextReader::InitInstance() {
    FState = XmlReadState::Initial;
    FNodeType = ntNone;
    FAttributes.clear();
    FAttributeCount = 0;
    FCurrElementName.clear();
}

// Makes the byte at Pos readable, appending blocks until it is covered. False means that Pos was
// already released, lies past the end, or the stream gave no more data.
bool XmlTextReader::Available(int64_t Pos) {
    if (Pos < FDataOffset || Pos >= FFullSize) return false;
    TBytes Block;
    while (Pos >= FDataOffset + int64_t(FData.size())) {
        if (FStream == nullptr) return false;
        Block.resize(size_t(FBlockSize));
        const int64_t Got = FStream->Read(Block.data(), FBlockSize);
        if (Got <= 0) return false;
        FData.insert(FData.end(), Block.begin(), Block.begin() + ptrdiff_t(Got));
    }
    return true;
}

void XmlTextReader::Release(int64_t Pos) {
    if (FStream == nullptr) return;
    // Only whole blocks are dropped. With blocks of 8192 and offset 0, position 20000 drops 16384
    // bytes and keeps the block it stands in.
    const int64_t Drop = (Pos - FDataOffset) / FBlockSize * FBlockSize;
    if (Drop <= 0) return;
    FData.erase(FData.begin(), FData.begin() + ptrdiff_t(std::min<int64_t>(Drop, FData.size())));
    FDataOffset += Drop;
}

bool XmlTextReader::GetEof() {
    return FActualPosition >= FFullSize || FSymbolPastEnd;
}

// Consumes Token only on a full match. After a mismatch the position is unchanged, so Read can try
// one marker after another.
bool XmlTextReader::IsToken(const String& Token) {
    for (size_t I = 0; I < Token.size(); ++I) {
        const int64_t Pos = FActualPosition + int64_t(I);
        if (!Available(Pos) || At(Pos) != uint8_t(Token[I])) return false;
    }
    FActualPosition += int64_t(Token.size());
    FCurPosition = FActualPosition;
    Release(FActualPosition);
    return true;
}

bool XmlTextReader::MoveTo(const String& Token) {
    while (!GetEof() && Available(FActualPosition)) {
        if (IsToken(Token)) return true;
        ++FActualPosition;
        Release(FActualPosition);
    }
    return false;
}

uint8_t XmlTextReader::GetNextSymbol() {
    if (!Available(FCurPosition)) {
        FSymbolPastEnd = true;
        return 0;
    }
    return At(FCurPosition++);
}

// Collects the bytes from the current position up to Token, plus Extra bytes from Token on. The
// position ends on Token, not behind it. When Token is missing, Bytes is empty and the position
// stays.
bool XmlTextReader::ReadTo(const String& Token, TBytes& Bytes, int32_t Extra) {
    Bytes.clear();
    const int64_t Len = int64_t(Token.size());
    int64_t Found = FActualPosition;
    for (;; ++Found) {
        if (!Available(Found + Len - 1)) return false;
        bool Match = true;
        for (int64_t I = 0; I < Len && Match; ++I)
            Match = At(Found + I) == uint8_t(Token[size_t(I)]);
        if (Match) break;
    }
    const int64_t End = Found + Extra;
    if (End > Found && !Available(End - 1)) return false;
    Bytes.assign(FData.begin() + ptrdiff_t(FActualPosition - FDataOffset),
                 FData.begin() + ptrdiff_t(End - FDataOffset));
    FActualPosition = FCurPosition = Found;
    Release(Found);
    return true;
}

// A token ended by ":" becomes the prefix and one ended by "=" the name; the next other stop
// completes the attribute. For ns:x="1"/> the tokens are ns, x and 1, and the "/" stores the last
// and ends the loop.
void XmlTextReader::ParseXMLNodeAttributes(const TBytes& Bytes) {
    TBytes Prefix, Name;
    size_t P = 0;
    while (P < Bytes.size()) {
        uint8_t Stop;
        TBytes Token = NextAttributeToken(Bytes, P, Stop);
        if (Stop == ':') {
            Prefix = std::move(Token);
        } else if (Stop == '=') {
            Name = std::move(Token);
        } else {
            if (!Name.empty()) {
                FAttributes.push_back({Prefix, Name, XMLDecode(Token, FDecodeHTMLEntities)});
                ++FAttributeCount;
            }
            if (Stop == '/' || Stop == '<' || Stop == '>') break;
            Prefix.clear();
            Name.clear();
        }
    }
}

// Right after a start tag: whether text follows. The ">" ending the tag, blanks and
// line breaks are passed over; "<" or the end of the data means no text; any other
// byte starts text, so texts of non-ASCII letters or punctuation are kept.
bool XmlTextReader::LooksAtText() {
    // Only the look-ahead cursor moves, so after a negative answer MoveTo still searches from the
    // end of the tag.
    FCurPosition = FActualPosition;
    for (bool First = true;; First = false) {
        const uint8_t B = GetNextSymbol();
        if (FSymbolPastEnd || B == '<') return false;
        if (First && B == '>') continue;
        if (!IsBlank(B)) return true;
    }
}

bool XmlTextReader::Read() {
    FAttributes.clear();
    FAttributeCount = 0;
    if (FState == XmlReadState::Initial || FState == XmlReadState::Interactive) {
        const bool AfterStartTag = FNodeType == ntStartElement || FNodeType == ntClosedElement;
        if (AfterStartTag && LooksAtText()) {
            FNodeType = ntText;
        } else {
            if (!MoveTo("<")) return false;
            if (IsToken("?"))
                FNodeType = ntDeclaration;
            else if (IsToken("!--"))
                FNodeType = ntComment;
            else if (IsToken("!DOCTYPE"))
                FNodeType = ntDocumentType;
            else if (IsToken("/"))
                FNodeType = ntEndElement;
            else
                FNodeType = ntStartElement;
        }
        FState = XmlReadState::Interactive;
    }
    FName.clear();
    FValue.clear();
    FPrefix.clear();
    TBytes Bytes;
    switch (FNodeType) {
    case ntStartElement:
    case ntClosedElement:
        // The extra byte keeps the ">" in Bytes, which ReadStartElement counts on when it cuts the
        // name.
        if (!ReadTo(">", Bytes, 1)) return false;
        ReadStartElement(Bytes);
        break;
    case ntEndElement:
        if (!ReadTo(">", Bytes, 0)) return false;
        SplitName(Bytes, FPrefix, FName);
        break;
    case ntComment:
        if (!ReadTo("-->", FValue, 0)) Fail("Invalid comment tag");
        break;
    case ntDeclaration:
        // The name ends before the blank and the value starts on it: <?xml version="1.0"?> gives
        // "xml" and " version="1.0"". Neither is decoded.
        ReadTo(" ", FName, 0);
        if (!ReadTo("?>", FValue, 0)) Fail("Invalid declaration tag");
        break;
    case ntDocumentType:
        if (!ReadTo("[<", FName, 0)) Fail("Invalid Document type tag");
        ReadTo(">]", FValue, 0);
        break;
    case ntText:
        ReadText();
        break;
    default:
        break;
    }
    return true;
}

// Bytes: the tag from behind "<" to its ">" included.
void XmlTextReader::ReadStartElement(const TBytes& Bytes) {
    const size_t N = Bytes.size();
    const bool Closed = N >= 2 && Bytes[N - 2] == '/';
    const auto Space = std::find(Bytes.begin(), Bytes.end(), uint8_t(' '));
    TBytes Name;
    if (Space == Bytes.end()) {
        // Cuts ">" or "/>" off the name, so "br/>" gives "br".
        Name.assign(Bytes.begin(), Bytes.end() - (Closed ? 2 : 1));
    } else {
        Name.assign(Bytes.begin(), Space);
        ParseXMLNodeAttributes(TBytes(Space, Bytes.end()));
    }
    FNodeType = Closed ? ntClosedElement : ntStartElement;
    SplitName(Name, FPrefix, FName);
    // Keeps the full name, prefix included, because ReadText needs it for the closing tag. It must
    // come after SplitName, since the move empties Name.
    FCurrElementName = std::move(Name);
}

// The text runs to the closing tag of the element, markup included; the scan position
// is left on that tag's "<", so the next Read gives the end element.
void XmlTextReader::ReadText() {
    if (!FCurrElementName.empty() && FCurrElementName.back() == '/') return;
    const String Closing = "</" + BytesAsString(FCurrElementName) + ">";
    // Steps over the ">" on which the start tag's ReadTo stopped, so that it does not become part
    // of the text.
    ++FActualPosition;
    FCurPosition = FActualPosition;
    TBytes Bytes;
    if (ReadTo(Closing, Bytes, 0)) FValue = XMLDecode(Bytes, FDecodeHTMLEntities);
}

void XmlTextReader::Fail(const char* Message) {
    FState = XmlReadState::Error;
    throw XmlException(Message);
}

const TXmlAttribute& XmlTextReader::Attribute(int32_t Index) const {
    if (Index < 0 || Index >= FAttributeCount)
        throw XmlException("Attribute not found (" + std::to_string(Index) + ")");
    return FAttributes[size_t(Index)];
}

// Overwrites the node's prefix, name and value, so the getters describe the attribute until the
// next Read. FCurrElementName stays, so the element's text can still be found.
void XmlTextReader::MoveToAttribute(int32_t Index) {
    const TXmlAttribute& A = Attribute(Index);
    FPrefix = A.Prefix;
    FName = A.Name;
    FValue = A.Value;
}

bool XmlTextReader::MoveToAttribute(const String& Name) {
    const int32_t Index = GetAttributeIndex(Name);
    if (Index < 0) return false;
    MoveToAttribute(Index);
    return true;
}

String XmlTextReader::Items(int32_t Index) {
    return GetAttributeValue(Index);
}

String XmlTextReader::Items(const String& Name) {
    // An unknown name gives index -1, which ends in an XmlException; MoveToAttribute by name
    // returns false instead.
    return Items(GetAttributeIndex(Name));
}

// Ignores ASCII case and returns the first match in document order. "id" also finds ns:id, while
// "ns:id" requires the prefix.
int32_t XmlTextReader::GetAttributeIndex(const String& Name) const {
    const String Wanted = AsciiUpper(Name);
    for (int32_t I = 0; I < FAttributeCount; ++I) {
        const String Local = AsciiUpper(GetAttributeName(I));
        if (Local == Wanted || AsciiUpper(GetAttributePrefix(I)) + ":" + Local == Wanted) return I;
    }
    return -1;
}

String XmlTextReader::GetAttributeName(int32_t Index) const {
    return BytesToText(Attribute(Index).Name);
}

String XmlTextReader::GetAttributePrefix(int32_t Index) const {
    return BytesToText(Attribute(Index).Prefix);
}

String XmlTextReader::GetAttributeValue(int32_t Index) const {
    return BytesToText(Attribute(Index).Value);
}

String XmlTextReader::GetName() const {
    return TrimBlanks(BytesToText(FName), true);
}

String XmlTextReader::GetPrefix() const {
    return TrimBlanks(BytesToText(FPrefix), true);
}

String XmlTextReader::GetValue() const {
    // Only trailing blanks are cut; leading ones stay part of the value.
    return TrimBlanks(BytesToText(FValue), false);
}

String XmlTextReader::GetFullName() const {
    const String Prefix = GetPrefix();
    return Prefix.empty() ? GetName() : Prefix + ":" + GetName();
}

} // namespace zemfa
