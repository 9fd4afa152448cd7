// The parameter blocks of the Services interface (attach and start) and the reader of
// the service manager's output. Texts are UTF-8, the platform's 8-bit form, and every
// length written is a byte count.
#pragma once

#include "rtl/Classes.h"
#include "rtl/System.h"

#include <cstddef>
#include <cstdint>

namespace zemfa {

// The service parameter names of Params and ServiceParamBySPB, index 1 to 14.
inline constexpr int32_t ServiceParamCount = 14;
const char* ServiceParamName(int32_t Index);
uint8_t ServiceParamCode(int32_t Index);
// 1 to 14, or 0 when Name is not in the table.
int32_t ServiceParamIndex(const String& Name);

struct TServiceLogin {
    String Username;
    String Password;
    String Role;
    bool TrustedAuthentication = false;
};

// The attach block: the version, the login items, then one item per accepted Params
// line, and from a Firebird 3 client on the item that marks every text UTF-8.
// ClientVersion (times 10000) decides whether wirecompression is sent. Raises the
// library error for an unknown or unaccepted name, and for a value that does not fit
// the single length byte, naming the item but never its value.
TBytes BuildServiceAttachBlock(const TServiceLogin& Login, const TStrings& Params,
                               int64_t ClientVersion);

// The start block: an action byte, then items in the order they are added.
class TServiceStartBlock {
public:
    void Init(uint8_t Action);
    // Code, 16-bit byte count, the bytes. Raises SStartParamsError for 65536 bytes or more.
    void AddString(uint8_t Code, const String& Value);
    // Code alone when Value is 0, else code and value.
    void AddByte(uint8_t Code, uint8_t Value);
    void Add32(uint8_t Code, int32_t Value);
    void Add64(uint8_t Code, int64_t Value);
    void Clear() { FData.clear(); }
    size_t Length() const { return FData.size(); }
    const TBytes& Data() const { return FData; }

private:
    TBytes FData;
};

// Reads the service manager's output from an offset, never past Size: a value that
// would run past it raises SOutputParsingError. Lengths are unsigned.
class TServiceOutputReader {
public:
    TServiceOutputReader(const uint8_t* Data, size_t Size, size_t Offset = 0)
        : FData(Data), FSize(Size), FOffset(Offset) {}

    size_t Offset() const { return FOffset; }
    uint8_t Peek() const;
    uint8_t Byte();
    // Raises SOutputParsingError unless the next byte is Tag; steps over it.
    void Expect(uint8_t Tag);
    int32_t Integer();
    int64_t Integer64();
    uint16_t Word();
    String Text();

private:
    void Need(size_t Count) const;

    const uint8_t* FData;
    size_t FSize;
    size_t FOffset;
};

} // namespace zemfa
