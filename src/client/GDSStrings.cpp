#include "client/GDSStrings.h"

#include "foundation/Marshal.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace zemfa {

namespace {

// Callers' buffers need not be aligned: units are moved with memcpy, which compiles to
// plain loads and stores.
char16_t LoadUnit(const void* Base, size_t Index) {
    char16_t Unit;
    std::memcpy(&Unit, static_cast<const char*>(Base) + 2 * Index, 2);
    return Unit;
}

void StoreUnit(void* Base, size_t Index, char16_t Unit) {
    std::memcpy(static_cast<char*>(Base) + 2 * Index, &Unit, 2);
}

// Eight ASCII bytes as eight units: each half of the word spread to four units in one
// store where the units' byte order allows it.
void WidenAscii8(const uint8_t* P, void* Out) {
    if constexpr (std::endian::native == std::endian::little) {
        for (size_t Half = 0; Half < 2; ++Half) {
            uint32_t Bytes;
            std::memcpy(&Bytes, P + 4 * Half, 4);
            uint64_t Units = Bytes;
            Units = (Units | (Units << 16)) & 0x0000FFFF0000FFFFULL;
            Units = (Units | (Units << 8)) & 0x00FF00FF00FF00FFULL;
            std::memcpy(static_cast<char*>(Out) + 8 * Half, &Units, 8);
        }
    } else {
        for (size_t Index = 0; Index < 8; ++Index)
            StoreUnit(Out, Index, P[Index]);
    }
}

// The ASCII bytes at the start of an eight-byte word read from memory.
size_t LeadingAscii(uint64_t Word) {
    const uint64_t High = Word & 0x8080808080808080ULL;
    if (High == 0) return 8;
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(std::countr_zero(High)) / 8;
    else
        return static_cast<size_t>(std::countl_zero(High)) / 8;
}

// UTF-8 into at most Room UTF-16 units at Dest, whole characters only; the units written.
size_t DecodeUtf8ToUnits(const uint8_t* P, const uint8_t* End, void* Dest, size_t Room) {
    size_t Units = 0;
    while (P < End) {
        if (End - P >= 8 && Room - Units >= 8) {
            // ASCII eight bytes at a time; the ASCII start of a mixed word unit by unit.
            uint64_t Word;
            std::memcpy(&Word, P, 8);
            const size_t Ascii = LeadingAscii(Word);
            if (Ascii == 8) {
                WidenAscii8(P, static_cast<char*>(Dest) + 2 * Units);
                P += 8;
                Units += 8;
                continue;
            }
            for (size_t Index = 0; Index < Ascii; ++Index)
                StoreUnit(Dest, Units + Index, P[Index]);
            P += Ascii;
            Units += Ascii;
        } else if (*P < 0x80) {
            if (Units == Room) break;
            StoreUnit(Dest, Units++, *P++);
            continue;
        }
        // A lead byte: well-formed two-byte sequences without the general decoder.
        if (*P >= 0xC2 && *P <= 0xDF && End - P >= 2 && (P[1] & 0xC0) == 0x80) {
            if (Units == Room) break;
            StoreUnit(Dest, Units++, static_cast<char16_t>(((P[0] & 0x1F) << 6) | (P[1] & 0x3F)));
            P += 2;
            continue;
        }
        const uint8_t* Start = P;
        const char32_t Code = DecodeUtf8(P, End);
        const size_t Need = Code >= 0x10000 ? 2 : 1;
        if (Units + Need > Room) {
            P = Start;
            break;
        }
        if (Need == 1) {
            StoreUnit(Dest, Units++, static_cast<char16_t>(Code));
        } else {
            StoreUnit(Dest, Units++, static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10)));
            StoreUnit(Dest, Units++, static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF)));
        }
    }
    return Units;
}

// Count UTF-16 units into at most Limit bytes of UTF-8, whole characters only; the bytes
// written.
size_t EncodeUnitsToUtf8(const void* Source, size_t Count, uint8_t* Dest, size_t Limit) {
    size_t Out = 0;
    size_t Index = 0;
    while (Index < Count) {
        // Runs of ASCII, four units at a time.
        while (Count - Index >= 4 && Limit - Out >= 4) {
            uint64_t Word;
            std::memcpy(&Word, static_cast<const char*>(Source) + 2 * Index, 8);
            if ((Word & 0xFF80FF80FF80FF80ULL) != 0) break;
            for (size_t Unit = 0; Unit < 4; ++Unit)
                Dest[Out + Unit] = static_cast<uint8_t>(Word >> (16 * Unit));
            Index += 4;
            Out += 4;
        }
        if (Index == Count) break;
        const char16_t Unit = LoadUnit(Source, Index);
        // The common cases without the general encoder.
        if (Unit < 0x80) {
            if (Out == Limit) break;
            Dest[Out++] = static_cast<uint8_t>(Unit);
            ++Index;
            continue;
        }
        if (Unit < 0x800) {
            if (Limit - Out < 2) break;
            Dest[Out++] = static_cast<uint8_t>(0xC0 | (Unit >> 6));
            Dest[Out++] = static_cast<uint8_t>(0x80 | (Unit & 0x3F));
            ++Index;
            continue;
        }
        char32_t Code = Unit;
        size_t Step = 1;
        if (IsHighSurrogate(Unit)) {
            const char16_t Next = Index + 1 < Count ? LoadUnit(Source, Index + 1) : char16_t(0);
            if (IsLowSurrogate(Next)) {
                Code = 0x10000 + ((char32_t(Unit) - 0xD800) << 10) + (char32_t(Next) - 0xDC00);
                Step = 2;
            } else {
                Code = Utf8Replacement;
            }
        } else if (IsLowSurrogate(Unit)) {
            Code = Utf8Replacement;
        }
        const size_t Length = Utf8Length(Code);
        if (Out + Length > Limit) break;
        EncodeUtf8(Code, Dest + Out);
        Out += Length;
        Index += Step;
    }
    return Out;
}

size_t UnitCount(const void* Source) {
    size_t Count = 0;
    while (LoadUnit(Source, Count) != 0)
        ++Count;
    return Count;
}

// The longest prefix of the UTF-8 text that ends on a character boundary within Limit.
size_t CutAtCharacter(const char* Text, size_t Length, size_t Limit) {
    if (Length <= Limit) return Length;
    size_t Cut = Limit;
    // Step back over trail bytes to the start of the character that does not fit.
    while (Cut > 0 && Limit - Cut < 3 && (static_cast<uint8_t>(Text[Cut]) & 0xC0) == 0x80)
        --Cut;
    return Cut;
}

[[noreturn, gnu::cold, gnu::noinline]] void RaiseNilPointer(bool SourceNil) {
    throw EAssertionFailed(SourceNil ? "Utf8ToWs: Source is nil" : "Utf8ToWs: Destination is nil");
}

// Inline for every value decoded; the raise out of line.
void CheckPointers(const void* Source, const void* Dest) {
    if (Source == nullptr || Dest == nullptr) [[unlikely]]
        RaiseNilPointer(Source == nullptr);
}

// The terminator rule: a full buffer gives up its last character (a whole surrogate pair)
// for the terminator. Units are the units written, Room the units that fit.
size_t AddTerminator(void* Dest, size_t Units, size_t Room) {
    if (Room == 0) return Units;
    if (Units >= Room) {
        Units = Room - 1;
        if (Units > 0 && IsHighSurrogate(LoadUnit(Dest, Units - 1))) --Units;
    }
    StoreUnit(Dest, Units, 0);
    return Units + 1;
}

size_t RoomOf(int32_t DestBytes) {
    return DestBytes > 0 ? static_cast<size_t>(DestBytes) / 2 : 0;
}

String UnitsToString(const void* Units, size_t Count) {
    String Result(Count * 3, '\0');
    Result.resize(
        EncodeUnitsToUtf8(Units, Count, reinterpret_cast<uint8_t*>(Result.data()), Result.size()));
    return Result;
}

} // namespace

String PtrToStringGDS(const void* Ptr, bool UseUnicode) {
    if (Ptr == nullptr) return String();
    // UTF-8 is the form of every string here.
    if (UseUnicode) return String(static_cast<const char*>(Ptr));
    return Marshal::PtrToStringAnsi(Ptr).ToString();
}

String PtrToStringGDS(const void* Ptr, int32_t Len, bool UseUnicode) {
    if (Ptr == nullptr || Len < 1) return String();
    const AnsiString Bytes = Marshal::PtrToStringAnsi(Ptr, Len);
    if (UseUnicode) return String(Bytes.Ptr(), static_cast<size_t>(Bytes.Length()));
    return Bytes.ToString();
}

TGDSString StringToPtrGDS(const String& S, bool UseUnicode) {
    // A string is UTF-8 already; without Unicode the client reads the system code page.
    const AnsiString Encoded = UseUnicode ? AnsiString() : AnsiString(S);
    const char* Bytes = UseUnicode ? S.c_str() : Encoded.c_str();
    const size_t Size = (UseUnicode ? S.size() : size_t(Encoded.Length())) + 1;
    TGDSString Block(static_cast<char*>(Marshal::AllocHGlobal(static_cast<intptr_t>(Size))));
    std::memcpy(Block.get(), Bytes, Size);
    return Block;
}

void FreeStringGDS(void* Ptr, bool /*UseUnicode*/) {
    Marshal::FreeHGlobal(Ptr);
}

int32_t Utf8ToWs(const void* Source, int32_t SourceBytes, void* Dest, int32_t DestBytes,
                 bool AddNull) {
    return Utf8ToWsNew(Source, SourceBytes, Dest, DestBytes, AddNull);
}

int32_t Utf8ToWsNew(const void* Source, int32_t SourceBytes, void* Dest, int32_t DestBytes,
                    bool AddNull) {
    CheckPointers(Source, Dest);
    const auto* Begin = static_cast<const uint8_t*>(Source);
    const auto* End = Begin + std::max(SourceBytes, 0);
    const size_t Room = RoomOf(DestBytes);
    size_t Units = DecodeUtf8ToUnits(Begin, End, Dest, Room);
    if (AddNull) Units = AddTerminator(Dest, Units, Room);
    return static_cast<int32_t>(Units * 2);
}

int32_t Utf8ToWsOld(const void* Source, int32_t SourceBytes, void* Dest, int32_t DestBytes,
                    bool AddNull) {
    CheckPointers(Source, Dest);
    const auto* Text = static_cast<const uint8_t*>(Source);
    const size_t Room = RoomOf(DestBytes);
    const int32_t Count = std::max(SourceBytes, 0);
    size_t Units = 0;
    int32_t Index = 0;
    auto Trail = [&](int32_t At, const char* Message) {
        if (At >= Count) throw EAssertionFailed("Utf8ToWs: Incomplete multibyte char");
        if ((Text[At] & 0xC0) != 0x80) throw EAssertionFailed(Message);
        return static_cast<char16_t>(Text[At] & 0x3F);
    };
    while (Index < Count && Text[Index] != 0) {
        const uint8_t Lead = Text[Index];
        char16_t Unit;
        if (Lead < 0x80) {
            Unit = Lead;
            Index += 1;
        } else if ((Lead & 0x20) == 0) {
            Unit = static_cast<char16_t>(((Lead & 0x1F) << 6) |
                                         Trail(Index + 1, "Utf8ToWs: Malformed trail byte"));
            Index += 2;
        } else {
            const char16_t Second =
                Trail(Index + 1, "Utf8ToWs: Malformed trail byte or out of range char");
            const char16_t Third = Trail(Index + 2, "Utf8ToWs: Malformed trail byte");
            Unit = static_cast<char16_t>(((Lead & 0x0F) << 12) | (Second << 6) | Third);
            Index += 3;
        }
        if (Units >= Room) break;
        StoreUnit(Dest, Units++, Unit);
    }
    if (AddNull) Units = AddTerminator(Dest, Units, Room);
    return static_cast<int32_t>(Units * 2);
}

int32_t Utf8ToAnsi(const void* Source, int32_t SourceBytes, void* Dest, int32_t DestBytes) {
    if (DestBytes < 1) return 0;
    std::vector<char16_t> Wide(static_cast<size_t>(DestBytes));
    const int32_t WideBytes =
        Utf8ToWs(Source, SourceBytes, Wide.data(), 2 * (DestBytes - 1), false);
    const AnsiString Ansi = AnsiString(UnitsToString(Wide.data(), WideBytes / 2));
    const size_t Length = CutAtCharacter(Ansi.c_str(), static_cast<size_t>(Ansi.Length()),
                                         static_cast<size_t>(DestBytes - 1));
    std::memcpy(Dest, Ansi.c_str(), Length);
    static_cast<char*>(Dest)[Length] = '\0';
    return static_cast<int32_t>(Length + 1);
}

AnsiString Utf8ToAnsi(const void* Source, int32_t SourceBytes) {
    const size_t Count = static_cast<size_t>(std::max(SourceBytes, 0));
    std::vector<char16_t> Wide(Count + 1);
    const int32_t WideBytes =
        Utf8ToWs(Source, SourceBytes, Wide.data(), static_cast<int32_t>(2 * Count), false);
    return AnsiString(UnitsToString(Wide.data(), static_cast<size_t>(WideBytes / 2)));
}

int32_t WsToUtf8(const void* Source, void* Dest, int32_t DestBytes) {
    if (Source == nullptr) return 0;
    return static_cast<int32_t>(EncodeUnitsToUtf8(Source, UnitCount(Source),
                                                  static_cast<uint8_t*>(Dest),
                                                  static_cast<size_t>(std::max(DestBytes, 0))));
}

int32_t AnsiToUtf8(const void* Source, void* Dest, int32_t DestBytes) {
    if (Source == nullptr) return 0;
    // The text is in the system code page; whole, well-formed characters are copied.
    const String Text = Marshal::PtrToStringAnsi(Source).ToString();
    const auto* P = reinterpret_cast<const uint8_t*>(Text.data());
    const auto* End = P + Text.size();
    auto* Out = static_cast<uint8_t*>(Dest);
    const size_t Limit = static_cast<size_t>(std::max(DestBytes, 0));
    size_t Written = 0;
    while (P < End) {
        const char32_t Code = DecodeUtf8(P, End);
        const size_t Length = Utf8Length(Code);
        if (Written + Length > Limit) break;
        EncodeUtf8(Code, Out + Written);
        Written += Length;
    }
    return static_cast<int32_t>(Written);
}

} // namespace zemfa
