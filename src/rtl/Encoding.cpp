/*
 * Converts text between UTF-8 strings, UTF-16 and the bytes of a code page. The public methods of
 * the encoding class forward to virtual ones, whose defaults go through UTF-16, so a concrete
 * encoding has to supply little more than Encode and Decode. UTF-8, UTF-16 and ASCII are handled
 * directly, and other code pages go through a pair of locked iconv converters. A process-wide
 * default is set up from the locale on first use and can be replaced later, while references
 * already handed out stay usable.
 */
#include "rtl/Encoding.h"

#include "rtl/Utf8.h"

#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <vector>

namespace zemfa {

// ---- UTF-8 / UTF-16 ----

namespace {

constexpr char16_t Replacement = 0xFFFD;

} // namespace

WideString Utf8ToWide(std::string_view S) {
    WideString r;
    // UTF-16 needs no more units than UTF-8 has bytes, so this reserve is enough.
    r.reserve(S.size());
    const auto* p = reinterpret_cast<const uint8_t*>(S.data());
    const auto* end = p + S.size();
    while (p < end)
        AppendUtf16(r, DecodeUtf8(p, end));
    return r;
}

String WideToUtf8(std::u16string_view S) {
    String r;
    r.reserve(S.size());
    for (size_t i = 0; i < S.size(); ++i) {
        char32_t c = S[i];
        if (IsHighSurrogate(c) && i + 1 < S.size() && IsLowSurrogate(S[i + 1])) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. A surrogate without its partner has no UTF-8 form and becomes U+FFFD.
            c = 0x10000 + ((c - 0xD800) << 10) + (S[i + 1] - 0xDC00);
            ++i;
        } else if (IsSurrogate(c)) {
            c = Replacement;
        }
        AppendUtf8(r, c);
    }
    return r;
}

// ---- TEncoding ----

TBytes TEncoding::GetBytes(std::u16string_view S) const {
    return Encode(S);
}
// The narrow overloads take and return UTF-8, whatever code page the object stands for.
TBytes TEncoding::GetBytes(std::string_view S) const {
    return EncodeUtf8(S);
}
String TEncoding::GetString(std::span<const uint8_t> Bytes) const {
    return DecodeToUtf8(Bytes);
}
String TEncoding::GetCompleteString(std::span<const uint8_t> Bytes, size_t& Used) const {
    return DecodeCompleteToUtf8(Bytes, Used);
}
WideString TEncoding::GetWideString(std::span<const uint8_t> Bytes) const {
    return Decode(Bytes);
}

// Performs the full conversion and keeps only the size, so it costs as much as GetBytes; a caller
// that needs the bytes anyway should take their size instead.
int32_t TEncoding::GetByteCount(std::u16string_view S) const {
    return static_cast<int32_t>(Encode(S).size());
}

int32_t TEncoding::GetByteCount(std::string_view S) const {
    return static_cast<int32_t>(EncodeUtf8(S).size());
}

// Counts UTF-16 units, so a character outside the basic plane counts as two.
int32_t TEncoding::GetCharCount(std::span<const uint8_t> Bytes) const {
    return static_cast<int32_t>(Decode(Bytes).size());
}

TBytes TEncoding::GetPreamble() const {
    return {};
}

String TEncoding::EncodingName() const {
    return Format("Code page %u", {CodePage()});
}

TBytes TEncoding::EncodeUtf8(std::string_view S) const {
    return Encode(Utf8ToWide(S));
}

String TEncoding::DecodeToUtf8(std::span<const uint8_t> Bytes) const {
    return WideToUtf8(Decode(Bytes));
}

// The default accepts the whole input as complete. An encoding whose characters can be cut between
// two blocks has to override it.
String TEncoding::DecodeCompleteToUtf8(std::span<const uint8_t> Bytes, size_t& Used) const {
    Used = Bytes.size();
    return DecodeToUtf8(Bytes);
}

TBytes TEncoding::Convert(const TEncoding& Source, const TEncoding& Destination,
                          std::span<const uint8_t> Bytes) {
    // UTF-16 is the common ground between the two encodings. GetPreamble is not consulted, so a
    // caller that wants a byte order mark must write it.
    return Destination.GetBytes(Source.GetWideString(Bytes));
}

namespace {

class TUTF8Encoding : public TEncoding {
public:
    TUTF8Encoding() : TEncoding(CP_UTF8) {}
    TBytes GetPreamble() const override { return {0xEF, 0xBB, 0xBF}; }
    String EncodingName() const override { return "Unicode (UTF-8)"; }

protected:
    TBytes Encode(std::u16string_view S) const override {
        const String s = WideToUtf8(S);
        return TBytes(s.begin(), s.end());
    }
    WideString Decode(std::span<const uint8_t> Bytes) const override {
        return Utf8ToWide(
            std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
    }
    // Valid UTF-8 passes through; malformed sequences are mended to U+FFFD.
    TBytes EncodeUtf8(std::string_view S) const override { return Encode(Utf8ToWide(S)); }
    String DecodeToUtf8(std::span<const uint8_t> Bytes) const override {
        // Decoding and encoding again is deliberate: the result is well-formed even when the input
        // was not.
        return WideToUtf8(Decode(Bytes));
    }
    String DecodeCompleteToUtf8(std::span<const uint8_t> Bytes, size_t& Used) const override {
        const auto Count = static_cast<int32_t>(Bytes.size());
        // The tail that Utf8BrokenTail counts is left out of Used and not decoded. The caller has
        // to keep those bytes and pass them again in front of the next block.
        Used = static_cast<size_t>(Count - Utf8BrokenTail(Bytes.data(), Count));
        return DecodeToUtf8(Bytes.first(Used));
    }
};

// One class for both byte orders, fixed at construction. The bytes are built and read by shifts,
// so the result does not depend on the byte order of the machine.
class TUnicodeEncoding : public TEncoding {
public:
    explicit TUnicodeEncoding(bool BigEndian)
        : TEncoding(BigEndian ? CP_UTF16BE : CP_UTF16LE), FBigEndian(BigEndian) {}
    TBytes GetPreamble() const override {
        return FBigEndian ? TBytes{0xFE, 0xFF} : TBytes{0xFF, 0xFE};
    }
    String EncodingName() const override {
        return FBigEndian ? "Unicode (UTF-16BE)" : "Unicode (UTF-16LE)";
    }

protected:
    TBytes Encode(std::u16string_view S) const override {
        TBytes r;
        r.reserve(S.size() * 2);
        // Units are copied one by one without checking surrogates. U+20AC becomes AC 20 in
        // little-endian order and 20 AC in big-endian order.
        for (char16_t c : S) {
            const auto lo = static_cast<uint8_t>(c & 0xFF), hi = static_cast<uint8_t>(c >> 8);
            r.push_back(FBigEndian ? hi : lo);
            r.push_back(FBigEndian ? lo : hi);
        }
        return r;
    }
    WideString Decode(std::span<const uint8_t> Bytes) const override {
        WideString r;
        r.reserve(Bytes.size() / 2 + 1);
        for (size_t i = 0; i + 1 < Bytes.size(); i += 2) {
            const uint8_t a = Bytes[i], b = Bytes[i + 1];
            r += static_cast<char16_t>(FBigEndian ? (a << 8) | b : (b << 8) | a);
        }
        // A lone last byte is not a character.
        if (Bytes.size() % 2 != 0) r += Replacement;
        return r;
    }
    // An odd last byte and a high surrogate at the end wait for what follows.
    String DecodeCompleteToUtf8(std::span<const uint8_t> Bytes, size_t& Used) const override {
        // Clearing the lowest bit drops an odd byte. For the little-endian bytes 41 00 3D D8 3D,
        // Used goes from 5 to 4, and then to 2, because D83D still needs its second half.
        Used = Bytes.size() & ~size_t(1);
        if (Used >= 2) {
            const uint8_t a = Bytes[Used - 2], b = Bytes[Used - 1];
            if (IsHighSurrogate(static_cast<char16_t>(FBigEndian ? (a << 8) | b : (b << 8) | a)))
                Used -= 2;
        }
        return DecodeToUtf8(Bytes.first(Used));
    }

private:
    bool FBigEndian;
};

class TASCIIEncoding : public TEncoding {
public:
    TASCIIEncoding() : TEncoding(CP_ASCII) {}
    bool IsSingleByte() const override { return true; }
    String EncodingName() const override { return "US-ASCII"; }

protected:
    TBytes Encode(std::u16string_view S) const override {
        TBytes r;
        r.reserve(S.size());
        for (size_t i = 0; i < S.size(); ++i) {
            const char16_t c = S[i];
            // A surrogate pair is one character and one '?'.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 &&
                S[i + 1] <= 0xDFFF)
                ++i;
            // Anything outside ASCII becomes '?', including a surrogate that stands alone.
            r.push_back(c < 0x80 ? static_cast<uint8_t>(c) : '?');
        }
        return r;
    }
    WideString Decode(std::span<const uint8_t> Bytes) const override {
        WideString r;
        r.reserve(Bytes.size());
        // One unit per byte. Bytes from 0x80 up become '?', not U+FFFD as in the other decoders.
        for (uint8_t b : Bytes)
            r += b < 0x80 ? static_cast<char16_t>(b) : u'?';
        return r;
    }
};

// Gives the name iconv knows a code page by: 28605 is ISO-8859-15, and 1252 falls to the default
// as CP1252. A number without a converter still gets a name; the failure appears when iconv_open
// is called with it.
String IconvName(uint32_t CodePage) {
    if (CodePage >= 28591 && CodePage <= 28606) return Format("ISO-8859-%u", {CodePage - 28590});
    switch (CodePage) {
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 12000:
        return "UTF-32LE";
    case 12001:
        return "UTF-32BE";
    case 20932:
    case 51932:
        return "EUC-JP";
    case 51949:
        return "EUC-KR";
    case 54936:
        return "GB18030";
    case 50220:
        return "ISO-2022-JP";
    case 10000:
        return "MACINTOSH";
    default:
        return Format("CP%u", {CodePage});
    }
}

// One iconv conversion direction, serialised: an iconv_t keeps state.
class TIconv {
public:
    // iconv_open takes the target first and the source second. Failure does not throw here; the
    // owner must ask Valid before calling Run.
    TIconv(const String& To, const String& From) : FHandle(iconv_open(To.c_str(), From.c_str())) {}
    ~TIconv() {
        if (Valid()) iconv_close(FHandle);
    }
    // The object owns its handle, and a copy would close it twice.
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }

    // Converts In; at an input it cannot convert, appends Substitute and skips
    // SkipUnit bytes (a whole surrogate pair for UTF-16 input). With Complete, a
    // character that the end of In cuts stops the conversion, and Complete receives
    // the number of bytes converted.
    TBytes Run(std::span<const uint8_t> In, std::span<const uint8_t> Substitute, bool Utf16In,
               size_t* Complete = nullptr) {
        // Held for the whole conversion, because the handle carries shift state from one iconv
        // call to the next.
        std::lock_guard<std::mutex> lock(FLock);
        // Puts the converter back into its initial state, in case the previous run stopped in the
        // middle of something.
        iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        // A first guess that grows on demand; the 16 extra bytes keep the buffer non-empty for
        // empty input.
        TBytes out(In.size() * 2 + 16);
        char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(In.data()));
        size_t inLeft = In.size();
        size_t used = 0;
        while (inLeft > 0) {
            // Computed afresh in each pass, since a resize can move the buffer.
            char* outPtr = reinterpret_cast<char*>(out.data() + used);
            size_t outLeft = out.size() - used;
            const size_t rc = iconv(FHandle, &inPtr, &inLeft, &outPtr, &outLeft);
            // Must come before the error checks: iconv may have written output before it stopped,
            // and those bytes count.
            used = out.size() - outLeft;
            if (rc != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                // Input already converted has been stepped over, so the next pass continues from
                // there with more room.
                out.resize(out.size() * 2);
                continue;
            }
            // The cut-off character stays in inLeft, and so falls outside the count reported
            // through Complete.
            if (errno == EINVAL && Complete != nullptr) break;
            // EILSEQ or EINVAL (cut off at the end): substitute and move on.
            out.resize(std::max(out.size(), used + Substitute.size() + 16));
            std::copy(Substitute.begin(), Substitute.end(), out.begin() + used);
            used += Substitute.size();
            // One UTF-16 unit or one byte. When a high surrogate has more input behind it, four
            // bytes are skipped, so that a pair yields one substitute and not two. The unit is put
            // together low byte first, because the input is UTF-16LE.
            size_t skip = Utf16In ? 2 : 1;
            if (Utf16In && inLeft >= 4) {
                const auto unit = static_cast<uint16_t>(static_cast<uint8_t>(inPtr[0]) |
                                                        static_cast<uint8_t>(inPtr[1]) << 8);
                if (unit >= 0xD800 && unit <= 0xDBFF) skip = 4;
            }
            // A last odd byte of UTF-16 input is shorter than one unit.
            skip = std::min(skip, inLeft);
            inPtr += skip;
            inLeft -= skip;
        }
        if (Complete != nullptr) *Complete = In.size() - inLeft;
        // Flush a shift state (stateful encodings such as ISO-2022-JP).
        for (;;) {
            out.resize(std::max(out.size(), used + 16));
            char* outPtr = reinterpret_cast<char*>(out.data() + used);
            size_t outLeft = out.size() - used;
            // With no input given, iconv writes the bytes that lead back to the initial state. For
            // encodings without such a state it writes nothing.
            const size_t rc = iconv(FHandle, nullptr, nullptr, &outPtr, &outLeft);
            used = out.size() - outLeft;
            if (rc != static_cast<size_t>(-1) || errno != E2BIG) break;
            out.resize(out.size() * 2);
        }
        // Cuts the spare room off, leaving the bytes actually written.
        out.resize(used);
        return out;
    }

private:
    iconv_t FHandle;
    std::mutex FLock;
};

// Any code page iconv can handle, using one converter from UTF-16LE and one to it. Construction
// fails with EEncodingError unless both directions open.
class TMBCSEncoding : public TEncoding {
public:
    explicit TMBCSEncoding(uint32_t CodePage)
        : TEncoding(CodePage), FName(IconvName(CodePage)), FEncoder(FName, "UTF-16LE"),
          FDecoder("UTF-16LE", FName) {
        if (!FEncoder.Valid() || !FDecoder.Valid())
            throw EEncodingError(Format("Code page %u is not supported", {CodePage}));
        // A no-break space, a Cyrillic, a Japanese and a Chinese character. A single-byte page
        // gives one byte or one '?' for each, four in all, while a page that needs two bytes for
        // one of them gives more. This has to follow the validity check, since Encode uses the
        // converter.
        const TBytes probe = Encode(u"\u00A0\u0410\u3042\u4E00");
        FSingleByte = probe.size() == 4;
    }
    bool IsSingleByte() const override { return FSingleByte; }
    String EncodingName() const override { return FName; }

protected:
    TBytes Encode(std::u16string_view S) const override {
        static constexpr uint8_t question[] = {'?'};
        // The units are passed as they lie in memory and the converter reads them low byte first,
        // so this relies on a little-endian machine.
        return FEncoder.Run(std::span(reinterpret_cast<const uint8_t*>(S.data()), S.size() * 2),
                            question, true);
    }
    WideString Decode(std::span<const uint8_t> Bytes) const override {
        // U+FFFD in the converter's output form, UTF-16LE.
        static constexpr uint8_t replacement[] = {0xFD, 0xFF};
        return ToWide(FDecoder.Run(Bytes, replacement, false));
    }
    String DecodeCompleteToUtf8(std::span<const uint8_t> Bytes, size_t& Used) const override {
        static constexpr uint8_t replacement[] = {0xFD, 0xFF};
        return WideToUtf8(ToWide(FDecoder.Run(Bytes, replacement, false, &Used)));
    }

private:
    static WideString ToWide(const TBytes& Utf16) {
        WideString r(Utf16.size() / 2, u'\0');
        // Two bytes per unit, low byte first, to match the decoder's target.
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = static_cast<char16_t>(Utf16[2 * i] | Utf16[2 * i + 1] << 8);
        return r;
    }

    // Must be declared before the converters: members are initialised in this order, and both
    // converters are opened with this name.
    String FName;
    // Mutable because converting changes the handle even in a const method. The lock inside Run
    // lets threads share one encoding.
    mutable TIconv FEncoder;
    mutable TIconv FDecoder;
    bool FSingleByte = false;
};

std::unique_ptr<TEncoding> MakeEncoding(uint32_t CodePage) {
    switch (CodePage) {
    case CP_UTF8:
        return std::make_unique<TUTF8Encoding>();
    case CP_UTF16LE:
        return std::make_unique<TUnicodeEncoding>(false);
    case CP_UTF16BE:
        return std::make_unique<TUnicodeEncoding>(true);
    case CP_ASCII:
        return std::make_unique<TASCIIEncoding>();
    // This branch throws EEncodingError when iconv does not know the page; callers such as
    // Defaults depend on that.
    default:
        return std::make_unique<TMBCSEncoding>(CodePage);
    }
}

uint32_t SystemCodePage() {
    const String codeset = UpperCase(nl_langinfo(CODESET));
    String name;
    // Dropping hyphens and underscores makes spellings such as "UTF-8" and "utf8" equal. The later
    // comparisons therefore use names without them.
    for (char c : codeset)
        if (c != '-' && c != '_') name += c;
    // Without setlocale the C locale reports ASCII; text on Linux is UTF-8.
    if (name == "UTF8" || name == "ANSIX3.41968" || name == "ASCII" || name.empty()) return CP_UTF8;
    if (name.starts_with("ISO8859")) {
        int32_t part = 0;
        // "ISO-8859-15" has become "ISO885915", the text from position 7 is 15, and the result is
        // 28605. A part outside 1 .. 16 falls through to the later tests.
        if (TryStrToInt(name.substr(7), part) && part >= 1 && part <= 16)
            return 28590 + static_cast<uint32_t>(part);
    }
    if (name.starts_with("CP") || name.starts_with("WINDOWS")) {
        int32_t cp = 0;
        // Skips the prefix, 2 or 7 letters long: both "CP1251" and "WINDOWS1251" give 1251.
        if (TryStrToInt(name.substr(name.starts_with("CP") ? 2 : 7), cp) && cp > 0)
            return static_cast<uint32_t>(cp);
    }
    if (name == "KOI8R") return 20866;
    if (name == "KOI8U") return 21866;
    if (name == "EUCJP") return 51932;
    if (name == "EUCKR") return 51949;
    if (name == "SHIFTJIS" || name == "SJIS") return 932;
    if (name == "GBK" || name == "GB2312") return 936;
    if (name == "GB18030") return 54936;
    if (name == "BIG5") return 950;
    return CP_UTF8;
}

// The shared objects of Default and ANSI; replaced ones are kept until exit so that
// references handed out stay valid.
struct TDefaultEncodings {
    std::mutex Lock;
    // 0 means not set up yet; Defaults tests it under the lock.
    uint32_t CodePage = 0;
    TEncoding* Default = nullptr;
    TEncoding* ANSI = nullptr;
    std::vector<std::unique_ptr<TEncoding>> Owned;

    // The code page again, for readers that take no lock (text bound once per row).
    std::atomic<uint32_t> KnownCodePage{0};

    // The caller must hold Lock. CodePage changes before MakeEncoding can throw, so a caller has
    // to try the page beforehand or, as Defaults does, set another one on failure. Default and
    // ANSI are separate objects, and they stay in place when Owned grows, because it stores
    // pointers to them.
    void Set(uint32_t Value) {
        CodePage = Value;
        Owned.push_back(MakeEncoding(Value));
        Default = Owned.back().get();
        Owned.push_back(MakeEncoding(Value));
        ANSI = Owned.back().get();
        KnownCodePage.store(Value, std::memory_order_release);
    }
};

// Sets up the default on first use and releases the lock before returning; callers take it again
// to read the fields. The mutex is not recursive, so this must not be called with Lock held.
TDefaultEncodings& Defaults() {
    static TDefaultEncodings defaults;
    std::lock_guard<std::mutex> lock(defaults.Lock);
    if (defaults.CodePage == 0) {
        try {
            defaults.Set(SystemCodePage());
        } catch (const EEncodingError&) {
            // UTF-8 needs no iconv converter, so this fallback does not depend on what iconv
            // supports.
            defaults.Set(CP_UTF8);
        }
    }
    return defaults;
}

} // namespace

// The reference stays valid after SetDefaultCodePage but keeps its old code page; call again to
// get the current one.
TEncoding& TEncoding::Default() {
    auto& d = Defaults();
    std::lock_guard<std::mutex> lock(d.Lock);
    return *d.Default;
}

TEncoding& TEncoding::ANSI() {
    auto& d = Defaults();
    std::lock_guard<std::mutex> lock(d.Lock);
    return *d.ANSI;
}

// Created on first call and shared from then on. It is independent of the default code page, as
// are the three after it.
TEncoding& TEncoding::ASCII() {
    static TASCIIEncoding encoding;
    return encoding;
}

TEncoding& TEncoding::UTF8() {
    static TUTF8Encoding encoding;
    return encoding;
}

TEncoding& TEncoding::Unicode() {
    static TUnicodeEncoding encoding(false);
    return encoding;
}

TEncoding& TEncoding::BigEndianUnicode() {
    static TUnicodeEncoding encoding(true);
    return encoding;
}

// Builds a new object that the caller owns, and raises EEncodingError for an unsupported page.
std::unique_ptr<TEncoding> TEncoding::GetEncoding(uint32_t CodePage) {
    return MakeEncoding(CodePage);
}

uint32_t TEncoding::DefaultCodePage() {
    // The first call runs Defaults, which sets the page; later calls find the reference bound and
    // read the atomic copy without taking the lock.
    static TDefaultEncodings& Known = Defaults();
    if (const uint32_t CodePage = Known.KnownCodePage.load(std::memory_order_acquire))
        return CodePage;
    auto& d = Defaults();
    std::lock_guard<std::mutex> lock(d.Lock);
    return d.CodePage;
}

void TEncoding::SetDefaultCodePage(uint32_t CodePage) {
    // 0 goes back to the code page of the locale.
    const uint32_t value = CodePage == 0 ? SystemCodePage() : CodePage;
    auto made = MakeEncoding(value); // raises before anything changes
    auto& d = Defaults();
    std::lock_guard<std::mutex> lock(d.Lock);
    d.Set(value);
}

} // namespace zemfa
