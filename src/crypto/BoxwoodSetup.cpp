/*
 * Turns 8-bit and UTF-16 strings into byte arrays and back for several encodings, and keeps the
 * shared encoding objects. Decoding a whole array forwards to the ranged overloads, where Slice
 * checks the bounds and copies the bytes out; ranged encoding cuts the characters with Chars and
 * stores the result through Put. Where an encoder works on UTF-16, an 8-bit string first crosses
 * over through the default TEncoding, and decoded text returns the same way. TEncodingUnit owns
 * the shared objects, picks one as the default for the system code page and adds code-page objects
 * on request.
 */
#include "crypto/BoxwoodSetup.h"

#include "crypto/ZrFunctionsSetup.h"

#include <algorithm>

namespace zemfa::setup {

namespace {

WideString AnsiToWide(const String& S) {
    const auto* P = reinterpret_cast<const uint8_t*>(S.data());
    return TEncoding::Default().GetWideString({P, S.size()});
}

String WideToAnsi(const WideString& S) {
    const TBytes Bytes = TEncoding::Default().GetBytes(std::u16string_view(S));
    return String(Bytes.begin(), Bytes.end());
}

[[noreturn]] void OutOfRange() {
    throw EArgumentOutOfRangeException("Index out of range");
}

// Characters CharIndex (1-based) .. CharIndex + CharCount - 1 of S.
template <class TText> TText Chars(const TText& S, int32_t CharIndex, int32_t CharCount) {
    // A count of zero or less gives empty text before the index is looked at, so any CharIndex is
    // accepted with it.
    if (CharCount <= 0) return TText();
    // The sum is taken in size_t so that a large index and count cannot overflow int32_t; the test
    // for CharIndex < 1 comes first to keep a negative value out of the cast. With five
    // characters, index 4 and count 2 pass (3 + 2 = 5), while count 3 raises.
    if (CharIndex < 1 || size_t(CharIndex - 1) + size_t(CharCount) > S.size()) OutOfRange();
    return S.substr(size_t(CharIndex - 1), size_t(CharCount));
}

// Works by exclusion: a page that is not in the list counts as single-byte, even an unknown
// number. The answer only feeds the IsSingleByte flag of the default ANSI object.
bool IsSingleByteCodePage(uint32_t CodePage) {
    static const uint32_t MultiByte[] = {932,   936,   949,   950,   1200,  1201,
                                         1361,  20932, 50220, 50221, 50222, 50225,
                                         50227, 51932, 51949, 54936, 65000, 65001};
    return std::find(std::begin(MultiByte), std::end(MultiByte), CodePage) == std::end(MultiByte);
}

} // namespace

// ---- Encoding ----

int32_t Encoding::Put(const TBytes& Data, TBytes& Bytes, int32_t ByteIndex) {
    // ByteIndex is compared with the size before the subtraction, which would otherwise wrap
    // around. In a 10-byte array, index 8 leaves room for 2 bytes, so 3 raise; empty Data at index
    // 10 is accepted and gives 0.
    if (ByteIndex < 0 || size_t(ByteIndex) > Bytes.size() ||
        Data.size() > Bytes.size() - size_t(ByteIndex))
        throw Exception(SInvalidBufferLength);
    std::copy(Data.begin(), Data.end(), Bytes.begin() + ByteIndex);
    return int32_t(Data.size());
}

TBytes Encoding::Slice(const TBytes& Bytes, int32_t ByteIndex, int32_t ByteCount) {
    // As in Chars, an empty range returns before ByteIndex is checked.
    if (ByteCount <= 0) return TBytes();
    if (ByteIndex < 0 || size_t(ByteIndex) + size_t(ByteCount) > Bytes.size()) OutOfRange();
    return TBytes(Bytes.begin() + ByteIndex, Bytes.begin() + ByteIndex + ByteCount);
}

// ---- ANSIEncoding ----

TBytes ANSIEncoding::GetBytes(const String& S) const {
    // The string already holds bytes of the system code page, so they are copied without
    // conversion.
    return TBytes(S.begin(), S.end());
}

int32_t ANSIEncoding::GetBytes(const String& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                               int32_t ByteIndex) const {
    const String Part = Chars(S, CharIndex, CharCount);
    return Put(TBytes(Part.begin(), Part.end()), Bytes, ByteIndex);
}

TBytes ANSIEncoding::GetBytes(const WideString& S) const {
    return GetBytes(WideToAnsi(S));
}

int32_t ANSIEncoding::GetBytes(const WideString& S, int32_t CharIndex, int32_t CharCount,
                               TBytes& Bytes, int32_t ByteIndex) const {
    // The whole string is converted before the range is cut, so CharIndex and CharCount count the
    // chars of the 8-bit result, not UTF-16 units.
    return GetBytes(WideToAnsi(S), CharIndex, CharCount, Bytes, ByteIndex);
}

String ANSIEncoding::GetString(const TBytes& Bytes) const {
    return GetString(Bytes, 0, int32_t(Bytes.size()));
}

String ANSIEncoding::GetString(const TBytes& Bytes, int32_t ByteIndex, int32_t ByteCount) const {
    const TBytes Part = Slice(Bytes, ByteIndex, ByteCount);
    return String(Part.begin(), Part.end());
}

WideString ANSIEncoding::GetWideString(const TBytes& Bytes) const {
    return AnsiToWide(GetString(Bytes));
}

WideString ANSIEncoding::GetWideString(const TBytes& Bytes, int32_t ByteIndex,
                                       int32_t ByteCount) const {
    return AnsiToWide(GetString(Bytes, ByteIndex, ByteCount));
}

// ---- UnicodeEncoding ----

TBytes UnicodeEncoding::GetBytes(const String& S) const {
    return GetBytes(AnsiToWide(S));
}

int32_t UnicodeEncoding::GetBytes(const String& S, int32_t CharIndex, int32_t CharCount,
                                  TBytes& Bytes, int32_t ByteIndex) const {
    return GetBytes(AnsiToWide(S), CharIndex, CharCount, Bytes, ByteIndex);
}

TBytes UnicodeEncoding::GetBytes(const WideString& S) const {
    TBytes Out(2 * S.size());
    // This is a virtual call, so BigEndianUnicodeEncoding gets its byte order here by overriding
    // the ranged overload alone. Out must already have its full size, as Put never grows the
    // array.
    GetBytes(S, 1, int32_t(S.size()), Out, 0);
    return Out;
}

int32_t UnicodeEncoding::GetBytes(const WideString& S, int32_t CharIndex, int32_t CharCount,
                                  TBytes& Bytes, int32_t ByteIndex) const {
    const WideString Part = Chars(S, CharIndex, CharCount);
    TBytes Data;
    // Shifting fixes the order as low byte first whatever the processor: U+20AC becomes AC 20. A
    // surrogate pair is simply two units, four bytes.
    for (char16_t Unit : Part) {
        Data.push_back(uint8_t(Unit));
        Data.push_back(uint8_t(Unit >> 8));
    }
    return Put(Data, Bytes, ByteIndex);
}

String UnicodeEncoding::GetString(const TBytes& Bytes) const {
    // GetWideString dispatches virtually too, so the big-endian class needs no GetString of its
    // own.
    return WideToAnsi(GetWideString(Bytes));
}

String UnicodeEncoding::GetString(const TBytes& Bytes, int32_t ByteIndex, int32_t ByteCount) const {
    return WideToAnsi(GetWideString(Bytes, ByteIndex, ByteCount));
}

WideString UnicodeEncoding::GetWideString(const TBytes& Bytes) const {
    return GetWideString(Bytes, 0, int32_t(Bytes.size()));
}

WideString UnicodeEncoding::GetWideString(const TBytes& Bytes, int32_t ByteIndex,
                                          int32_t ByteCount) const {
    // An odd last byte is left out.
    const TBytes Part = Slice(Bytes, ByteIndex, ByteCount / 2 * 2);
    WideString Out;
    // Each pair is joined low byte first, so AC 20 gives 0x20AC.
    for (size_t I = 0; I + 1 < Part.size(); I += 2)
        Out.push_back(char16_t(Part[I] | (Part[I + 1] << 8)));
    return Out;
}

// ---- BigEndianUnicodeEncoding ----

int32_t BigEndianUnicodeEncoding::GetBytes(const WideString& S, int32_t CharIndex,
                                           int32_t CharCount, TBytes& Bytes,
                                           int32_t ByteIndex) const {
    // The qualified name bypasses virtual dispatch and writes little-endian bytes. It also has to
    // run first because its bounds check raises before ByteIndex is used in the pointer arithmetic
    // below; only the bytes just written are then swapped.
    const int32_t Written = UnicodeEncoding::GetBytes(S, CharIndex, CharCount, Bytes, ByteIndex);
    SwapByteOrder16(Bytes.data() + ByteIndex, size_t(Written));
    return Written;
}

WideString BigEndianUnicodeEncoding::GetWideString(const TBytes& Bytes, int32_t ByteIndex,
                                                   int32_t ByteCount) const {
    // The bytes are read as little-endian and each unit is then turned round: 20 AC is read as
    // 0xAC20 and becomes 0x20AC.
    WideString Out = UnicodeEncoding::GetWideString(Bytes, ByteIndex, ByteCount);
    for (char16_t& Unit : Out)
        Unit = char16_t((Unit << 8) | (Unit >> 8));
    return Out;
}

// ---- UTF8Encoding ----

TBytes UTF8Encoding::GetBytes(const String& S) const {
    const String Utf8 = AnsiToUtf8String(S);
    return TBytes(Utf8.begin(), Utf8.end());
}

int32_t UTF8Encoding::GetBytes(const String& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                               int32_t ByteIndex) const {
    // A count of zero or less is handed back unchanged, so -1 returns -1, and neither S nor
    // ByteIndex is examined.
    if (CharCount <= 0) return CharCount;
    return GetBytes(AnsiToWide(S), CharIndex, CharCount, Bytes, ByteIndex);
}

TBytes UTF8Encoding::GetBytes(const WideString& S) const {
    const String Utf8 = Utf8Encode(S);
    return TBytes(Utf8.begin(), Utf8.end());
}

int32_t UTF8Encoding::GetBytes(const WideString& S, int32_t CharIndex, int32_t CharCount,
                               TBytes& Bytes, int32_t ByteIndex) const {
    // The range is cut before encoding, so it counts UTF-16 units while the return value counts
    // UTF-8 bytes: one unit U+20AC returns 3.
    const String Utf8 = Utf8Encode(Chars(S, CharIndex, CharCount));
    return Put(TBytes(Utf8.begin(), Utf8.end()), Bytes, ByteIndex);
}

String UTF8Encoding::GetString(const TBytes& Bytes) const {
    return GetString(Bytes, 0, int32_t(Bytes.size()));
}

String UTF8Encoding::GetString(const TBytes& Bytes, int32_t ByteIndex, int32_t ByteCount) const {
    const TBytes Part = Slice(Bytes, ByteIndex, ByteCount);
    return Part.empty() ? String() : Utf8ToAnsiString(String(Part.begin(), Part.end()));
}

WideString UTF8Encoding::GetWideString(const TBytes& Bytes) const {
    return GetWideString(Bytes, 0, int32_t(Bytes.size()));
}

WideString UTF8Encoding::GetWideString(const TBytes& Bytes, int32_t ByteIndex,
                                       int32_t ByteCount) const {
    const TBytes Part = Slice(Bytes, ByteIndex, ByteCount);
    return Part.empty() ? WideString() : Utf8Decode(String(Part.begin(), Part.end()));
}

// ---- CodePageEncoding ----

CodePageEncoding::CodePageEncoding(uint32_t CodePage)
    : FCodePage(CodePage), FConverter(TEncoding::GetEncoding(CodePage)) {}

TBytes CodePageEncoding::GetBytes(const String& S) const {
    return GetBytes(AnsiToWide(S));
}

int32_t CodePageEncoding::GetBytes(const String& S, int32_t CharIndex, int32_t CharCount,
                                   TBytes& Bytes, int32_t ByteIndex) const {
    return GetBytes(AnsiToWide(S), CharIndex, CharCount, Bytes, ByteIndex);
}

TBytes CodePageEncoding::GetBytes(const WideString& S) const {
    if (S.empty()) return TBytes();
    // The conversion runs once here just to learn the length and again in the ranged overload,
    // which fills the array.
    TBytes Out(FConverter->GetBytes(std::u16string_view(S)).size());
    GetBytes(S, 1, int32_t(S.size()), Out, 0);
    return Out;
}

int32_t CodePageEncoding::GetBytes(const WideString& S, int32_t CharIndex, int32_t CharCount,
                                   TBytes& Bytes, int32_t ByteIndex) const {
    if (CharCount <= 0) return 0;
    // The temporary string from Chars lives until the end of this statement; holding the view in a
    // variable of its own would leave it dangling.
    const TBytes Data = FConverter->GetBytes(std::u16string_view(Chars(S, CharIndex, CharCount)));
    // The conversion may use only the room left in the array.
    if (ByteIndex < 0 || size_t(ByteIndex) > Bytes.size() ||
        Data.size() > Bytes.size() - size_t(ByteIndex))
        throw EEncodingError("The data area passed to a system call is too small");
    // Put repeats the bounds test just passed, so its own "Invalid buffer length" cannot arise
    // here; callers see EEncodingError instead.
    return Put(Data, Bytes, ByteIndex);
}

String CodePageEncoding::GetString(const TBytes& Bytes) const {
    return WideToAnsi(GetWideString(Bytes));
}

String CodePageEncoding::GetString(const TBytes& Bytes, int32_t ByteIndex,
                                   int32_t ByteCount) const {
    return WideToAnsi(GetWideString(Bytes, ByteIndex, ByteCount));
}

WideString CodePageEncoding::GetWideString(const TBytes& Bytes) const {
    return GetWideString(Bytes, 0, int32_t(Bytes.size()));
}

WideString CodePageEncoding::GetWideString(const TBytes& Bytes, int32_t ByteIndex,
                                           int32_t ByteCount) const {
    // Returns before Slice and the converter, so ByteIndex goes unchecked for an empty range.
    if (ByteCount <= 0) return WideString();
    return FConverter->GetWideString(Slice(Bytes, ByteIndex, ByteCount));
}

// ---- the unit's instances ----

TEncodingUnit::TEncodingUnit(uint32_t SystemCodePage)
    : FASCII(std::make_unique<ASCIIEncoding>()), FUnicode(std::make_unique<UnicodeEncoding>()),
      FBigEndianUnicode(std::make_unique<BigEndianUnicodeEncoding>()),
      FUTF8(std::make_unique<UTF8Encoding>()) {
    // FDefault is a plain pointer into an object owned by one of the unique_ptr members, so it is
    // valid as long as the unit. FOwnDefault stays null except in the default branch.
    switch (SystemCodePage) {
    case CP_UTF16LE:
        FDefault = FUnicode.get();
        break;
    case CP_UTF16BE:
        FDefault = FBigEndianUnicode.get();
        break;
    case CP_ASCII:
        FDefault = FASCII.get();
        break;
    case CP_UTF8:
        FDefault = FUTF8.get();
        break;
    default:
        // The page number only sets the flag, for example true for 1252 and false for 932; the
        // object's conversions go through TEncoding::Default().
        FOwnDefault = std::make_unique<ANSIEncoding>(IsSingleByteCodePage(SystemCodePage));
        FDefault = FOwnDefault.get();
        break;
    }
}

TEncodingUnit& TEncodingUnit::Instance() {
    // Built on the first call, with the default code page read once at that moment.
    static TEncodingUnit Unit(TEncoding::DefaultCodePage());
    return Unit;
}

// A linear search finds an existing object before one is made. References handed out stay valid
// when the vector grows, because it moves the unique_ptrs and not the objects. If the constructor
// raises, nothing has been added to the list.
CodePageEncoding& TEncodingUnit::GetCodePageEncoding(uint32_t CodePage) {
    for (const auto& E : FCodePages)
        if (E->CodePage() == CodePage) return *E;
    FCodePages.push_back(std::make_unique<CodePageEncoding>(CodePage));
    return *FCodePages.back();
}

} // namespace zemfa::setup
