// TEncoding of the class library: text to bytes and back in a code page. Text comes in
// as UTF-8 (String) or UTF-16 (WideString); code pages other than UTF-8, UTF-16 and
// ASCII go through iconv.
#pragma once

#include "rtl/SysUtils.h"

#include <memory>
#include <mutex>
#include <span>
#include <string_view>

namespace zemfa {

inline constexpr uint32_t CP_UTF8 = 65001;
inline constexpr uint32_t CP_UTF16LE = 1200;
inline constexpr uint32_t CP_UTF16BE = 1201;
inline constexpr uint32_t CP_ASCII = 20127;

// UTF-8 <-> UTF-16. Malformed input (bad UTF-8, unpaired surrogates) becomes U+FFFD.
WideString Utf8ToWide(std::string_view S);
String WideToUtf8(std::u16string_view S);

class TEncoding : public TObject {
public:
    TEncoding(const TEncoding&) = delete;
    TEncoding& operator=(const TEncoding&) = delete;

    // Characters that the code page lacks become '?'; undecodable bytes become U+FFFD.
    TBytes GetBytes(std::u16string_view S) const;
    TBytes GetBytes(std::string_view S) const;
    String GetString(std::span<const uint8_t> Bytes) const;
    // Decodes the longest start of Bytes that bytes after it cannot change: a character
    // that the end cuts is left out. Used is the number of bytes decoded.
    String GetCompleteString(std::span<const uint8_t> Bytes, size_t& Used) const;
    WideString GetWideString(std::span<const uint8_t> Bytes) const;
    int32_t GetByteCount(std::u16string_view S) const;
    int32_t GetByteCount(std::string_view S) const;
    // UTF-16 code units of the decoded bytes.
    int32_t GetCharCount(std::span<const uint8_t> Bytes) const;
    // The byte order mark (UTF-8, UTF-16); empty for the others.
    virtual TBytes GetPreamble() const;
    uint32_t CodePage() const { return FCodePage; }
    virtual String EncodingName() const;
    virtual bool IsSingleByte() const { return false; }

    // Shared objects, the same each time (callers may compare them by identity).
    // Default and ANSI use the system's 8-bit code page: UTF-8 on Linux, read once
    // from nl_langinfo(CODESET) (the C locale's ASCII counts as UTF-8).
    static TEncoding& Default();
    static TEncoding& ANSI();
    static TEncoding& ASCII();
    static TEncoding& UTF8();
    static TEncoding& Unicode();
    static TEncoding& BigEndianUnicode();
    // A new encoding of the code page (1251, 932, 28591 ...); EEncodingError when
    // iconv does not know it.
    static std::unique_ptr<TEncoding> GetEncoding(uint32_t CodePage);
    // The system code page Default and ANSI use; a test may set another one (0 goes
    // back to the system's). Objects handed out before stay valid.
    static uint32_t DefaultCodePage();
    static void SetDefaultCodePage(uint32_t CodePage);
    static TBytes Convert(const TEncoding& Source, const TEncoding& Destination,
                          std::span<const uint8_t> Bytes);

protected:
    explicit TEncoding(uint32_t CodePage) : FCodePage(CodePage) {}
    virtual TBytes Encode(std::u16string_view S) const = 0;
    virtual WideString Decode(std::span<const uint8_t> Bytes) const = 0;
    // UTF-8 text to bytes; the base goes through UTF-16.
    virtual TBytes EncodeUtf8(std::string_view S) const;
    virtual String DecodeToUtf8(std::span<const uint8_t> Bytes) const;
    // Every byte stands alone unless a code page says otherwise.
    virtual String DecodeCompleteToUtf8(std::span<const uint8_t> Bytes, size_t& Used) const;

private:
    uint32_t FCodePage;
};

} // namespace zemfa
