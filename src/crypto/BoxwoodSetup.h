// The setup program's encoding classes: 8-bit strings in the system code page and
// UTF-16 strings to byte arrays and back. Character indexes are 1-based, byte
// indexes 0-based.
#pragma once

#include "rtl/Encoding.h"

#include <memory>
#include <vector>

namespace zemfa::setup {

inline constexpr const char* SInvalidBufferLength = "Invalid buffer length";

class Encoding : public TObject {
public:
    explicit Encoding(bool SingleByte = false) : FIsSingleByte(SingleByte) {}

    virtual TBytes GetBytes(const String& S) const = 0;
    virtual int32_t GetBytes(const String& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                             int32_t ByteIndex) const = 0;
    virtual TBytes GetBytes(const WideString& S) const = 0;
    virtual int32_t GetBytes(const WideString& S, int32_t CharIndex, int32_t CharCount,
                             TBytes& Bytes, int32_t ByteIndex) const = 0;
    virtual String GetString(const TBytes& Bytes) const = 0;
    virtual String GetString(const TBytes& Bytes, int32_t ByteIndex, int32_t ByteCount) const = 0;
    virtual WideString GetWideString(const TBytes& Bytes) const = 0;
    virtual WideString GetWideString(const TBytes& Bytes, int32_t ByteIndex,
                                     int32_t ByteCount) const = 0;
    virtual int32_t GetMaxByteCount(int32_t CharCount) const { return CharCount; }
    virtual int32_t GetMaxCharCount(int32_t ByteCount) const { return ByteCount; }

    bool IsSingleByte() const { return FIsSingleByte; }

protected:
    // Writes Data into Bytes at ByteIndex, or raises "Invalid buffer length" and writes
    // nothing when it does not fit. Returns the bytes written.
    static int32_t Put(const TBytes& Data, TBytes& Bytes, int32_t ByteIndex);
    // The ByteCount bytes from ByteIndex, checked against the array.
    static TBytes Slice(const TBytes& Bytes, int32_t ByteIndex, int32_t ByteCount);

private:
    bool FIsSingleByte;
};

// The system code page (TEncoding::Default).
class ANSIEncoding : public Encoding {
public:
    using Encoding::Encoding;
    using Encoding::GetBytes;
    using Encoding::GetString;
    using Encoding::GetWideString;
    TBytes GetBytes(const String& S) const override;
    int32_t GetBytes(const String& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                     int32_t ByteIndex) const override;
    TBytes GetBytes(const WideString& S) const override;
    int32_t GetBytes(const WideString& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                     int32_t ByteIndex) const override;
    String GetString(const TBytes& Bytes) const override;
    String GetString(const TBytes& Bytes, int32_t ByteIndex, int32_t ByteCount) const override;
    WideString GetWideString(const TBytes& Bytes) const override;
    WideString GetWideString(const TBytes& Bytes, int32_t ByteIndex,
                             int32_t ByteCount) const override;
};

// Shares everything with ANSIEncoding; the bytes are not limited to 7 bits.
class ASCIIEncoding : public ANSIEncoding {
public:
    ASCIIEncoding() : ANSIEncoding(true) {}
};

// UTF-16 little-endian.
class UnicodeEncoding : public Encoding {
public:
    using Encoding::GetBytes;
    using Encoding::GetString;
    using Encoding::GetWideString;
    TBytes GetBytes(const String& S) const override;
    int32_t GetBytes(const String& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                     int32_t ByteIndex) const override;
    TBytes GetBytes(const WideString& S) const override;
    int32_t GetBytes(const WideString& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                     int32_t ByteIndex) const override;
    String GetString(const TBytes& Bytes) const override;
    String GetString(const TBytes& Bytes, int32_t ByteIndex, int32_t ByteCount) const override;
    WideString GetWideString(const TBytes& Bytes) const override;
    WideString GetWideString(const TBytes& Bytes, int32_t ByteIndex,
                             int32_t ByteCount) const override;
    int32_t GetMaxByteCount(int32_t CharCount) const override { return 2 * CharCount; }
    int32_t GetMaxCharCount(int32_t ByteCount) const override { return ByteCount / 2; }
};

class BigEndianUnicodeEncoding : public UnicodeEncoding {
public:
    using UnicodeEncoding::GetBytes;
    using UnicodeEncoding::GetWideString;
    int32_t GetBytes(const WideString& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                     int32_t ByteIndex) const override;
    WideString GetWideString(const TBytes& Bytes, int32_t ByteIndex,
                             int32_t ByteCount) const override;
};

class UTF8Encoding : public Encoding {
public:
    using Encoding::GetBytes;
    using Encoding::GetString;
    using Encoding::GetWideString;
    TBytes GetBytes(const String& S) const override;
    int32_t GetBytes(const String& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                     int32_t ByteIndex) const override;
    TBytes GetBytes(const WideString& S) const override;
    int32_t GetBytes(const WideString& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                     int32_t ByteIndex) const override;
    String GetString(const TBytes& Bytes) const override;
    String GetString(const TBytes& Bytes, int32_t ByteIndex, int32_t ByteCount) const override;
    WideString GetWideString(const TBytes& Bytes) const override;
    WideString GetWideString(const TBytes& Bytes, int32_t ByteIndex,
                             int32_t ByteCount) const override;
    int32_t GetMaxByteCount(int32_t CharCount) const override { return 3 * CharCount; }
};

// Any code page the system converts (through iconv here).
class CodePageEncoding : public Encoding {
public:
    // Raises EEncodingError for a code page the system does not know.
    explicit CodePageEncoding(uint32_t CodePage);
    using Encoding::GetBytes;
    using Encoding::GetString;
    using Encoding::GetWideString;
    TBytes GetBytes(const String& S) const override;
    int32_t GetBytes(const String& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                     int32_t ByteIndex) const override;
    TBytes GetBytes(const WideString& S) const override;
    int32_t GetBytes(const WideString& S, int32_t CharIndex, int32_t CharCount, TBytes& Bytes,
                     int32_t ByteIndex) const override;
    String GetString(const TBytes& Bytes) const override;
    String GetString(const TBytes& Bytes, int32_t ByteIndex, int32_t ByteCount) const override;
    WideString GetWideString(const TBytes& Bytes) const override;
    WideString GetWideString(const TBytes& Bytes, int32_t ByteIndex,
                             int32_t ByteCount) const override;
    uint32_t CodePage() const { return FCodePage; }

private:
    uint32_t FCodePage;
    std::shared_ptr<TEncoding> FConverter;
};

// The unit's shared instances, made at start-up for a system code page and freed at
// shutdown (destruction); Default is one of the four shared ones or its own ANSI object.
class TEncodingUnit {
public:
    explicit TEncodingUnit(uint32_t SystemCodePage);
    // The process-wide instance for TEncoding's default code page.
    static TEncodingUnit& Instance();

    Encoding& Default() const { return *FDefault; }
    ASCIIEncoding& ASCII() const { return *FASCII; }
    UnicodeEncoding& Unicode() const { return *FUnicode; }
    BigEndianUnicodeEncoding& BigEndianUnicode() const { return *FBigEndianUnicode; }
    UTF8Encoding& UTF8() const { return *FUTF8; }
    // A code-page instance kept in the unit's list (one per code page).
    CodePageEncoding& GetCodePageEncoding(uint32_t CodePage);

private:
    std::unique_ptr<ASCIIEncoding> FASCII;
    std::unique_ptr<UnicodeEncoding> FUnicode;
    std::unique_ptr<BigEndianUnicodeEncoding> FBigEndianUnicode;
    std::unique_ptr<UTF8Encoding> FUTF8;
    std::unique_ptr<ANSIEncoding> FOwnDefault;
    Encoding* FDefault;
    std::vector<std::unique_ptr<CodePageEncoding>> FCodePages;
};

} // namespace zemfa::setup
