/*
 * Turns monitor events into single binary messages and back, and sends them as local datagrams.
 * Encoder and decoder must take the fields in the same order: a fixed header, six texts with
 * 4-byte lengths, a 2-byte count and three texts per parameter. TWireWriter cuts what is too long
 * and remembers it; TWireReader remembers a failed read and fails from then on, so the decoder
 * need not check after each field.
 */
#include "dbaccess/KyMonitorWire.h"

#include "rtl/Utf8.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace zemfa {

namespace {

constexpr uint8_t Magic[4] = {'Z', 'M', 'O', 'N'};
constexpr uint8_t Version = 1;
// Magic 4, version, kind, flags and object type 1 each, message ID 4, elapsed time 8.
constexpr size_t HeaderSize = 20;
constexpr uint8_t FlagBefore = 1, FlagFailed = 2, FlagTruncated = 4;
// Caps per field: the three long texts always fit together, names stay short.
constexpr size_t MaxLongText = 16000;
constexpr size_t MaxShortText = 512;
constexpr size_t MaxParams = 0xFFFF;

class TWireWriter {
public:
    TBytes Data;
    bool Truncated = false;

    void U8(uint8_t V) { Data.push_back(V); }
    void U16(uint16_t V) { Put(V, 2); }
    void U32(uint32_t V) { Put(V, 4); }
    void I64(int64_t V) { Put(static_cast<uint64_t>(V), 8); }
    void Text(const String& S, size_t Max) {
        size_t N = S.size();
        if (N > Max) {
            N = Max;
            const auto* P = reinterpret_cast<const uint8_t*>(S.data());
            // If the 512th byte only begins a two-byte character, the tail is 1 and 511 bytes are
            // kept.
            N -= static_cast<size_t>(Utf8BrokenTail(P, static_cast<int32_t>(N)));
            Truncated = true;
        }
        U32(static_cast<uint32_t>(N));
        Data.insert(Data.end(), S.data(), S.data() + N);
    }

private:
    // Lowest byte first, whatever the machine's own order: 0x0102 in two bytes goes out as 02 01.
    void Put(uint64_t V, int Bytes) {
        for (int I = 0; I < Bytes; ++I)
            Data.push_back(static_cast<uint8_t>(V >> (8 * I)));
    }
};

class TWireReader {
public:
    TWireReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
    bool Ok() const { return FOk; }
    bool AtEnd() const { return FPos == FSize; }
    uint64_t Get(int Bytes) {
        if (!Need(static_cast<size_t>(Bytes))) return 0;
        uint64_t V = 0;
        for (int I = 0; I < Bytes; ++I)
            V |= static_cast<uint64_t>(FData[FPos++]) << (8 * I);
        return V;
    }
    String Text() {
        const auto N = static_cast<size_t>(Get(4));
        if (!Need(N)) return String();
        String S(reinterpret_cast<const char*>(FData + FPos), N);
        FPos += N;
        return S;
    }

private:
    // Lengths are unsigned and checked against what is left before anything is read.
    bool Need(size_t N) {
        // FPos never passes FSize, so the subtraction cannot wrap, while FPos + N could with a
        // huge length where size_t has 32 bits.
        if (!FOk || N > FSize - FPos) FOk = false;
        return FOk;
    }
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
    bool FOk = true;
};

size_t ParamSize(const TKyMonitorParamText& P) {
    // The 12 is three 4-byte lengths. A cut at a character boundary can only make the real size
    // smaller, so the estimate is never too low.
    return 12 + std::min(P.Name.size(), MaxShortText) + std::min(P.DataType.size(), MaxShortText) +
           std::min(P.Value.size(), MaxShortText);
}

} // namespace

TBytes EncodeMonitorEvent(const TKyMonitorEvent& E) {
    TWireWriter W;
    W.Data.reserve(256);
    W.Data.insert(W.Data.end(), std::begin(Magic), std::end(Magic));
    W.U8(Version);
    W.U8(E.Kind);
    W.U8(0); // flags, below
    W.U8(E.ObjectType);
    W.U32(E.MessageID);
    W.I64(E.Elapsed);
    W.Text(E.Caption, MaxShortText);
    W.Text(E.Object, MaxShortText);
    W.Text(E.Parent, MaxShortText);
    W.Text(E.Text, MaxLongText);
    W.Text(E.SQL, MaxLongText);
    W.Text(E.ErrorText, MaxLongText);
    // As many parameters as the message holds.
    size_t Count = 0, Size = W.Data.size() + 2;
    // At full length the header and texts take 20 + 3 * 516 + 3 * 16004 = 49580 bytes. After the
    // 2-byte count 10418 are left, room for six parameters of the largest size, 1548.
    while (Count < E.Params.size() && Count < MaxParams &&
           Size + ParamSize(E.Params[Count]) <= MaxMonitorMessage)
        Size += ParamSize(E.Params[Count++]);
    if (Count < E.Params.size()) W.Truncated = true;
    W.U16(static_cast<uint16_t>(Count));
    for (size_t I = 0; I < Count; ++I) {
        W.Text(E.Params[I].Name, MaxShortText);
        W.Text(E.Params[I].DataType, MaxShortText);
        W.Text(E.Params[I].Value, MaxShortText);
    }
    // Byte 6 is the flags place written as 0 above. It is filled last, as any text or the
    // parameter list may have set Truncated.
    W.Data[6] = static_cast<uint8_t>((E.Before ? FlagBefore : 0) | (E.Failed ? FlagFailed : 0) |
                                     (W.Truncated || E.Truncated ? FlagTruncated : 0));
    // A member of a local is not moved by itself on return; without the move the bytes would be
    // copied.
    return std::move(W.Data);
}

bool DecodeMonitorEvent(const uint8_t* Data, size_t Size, TKyMonitorEvent& E) {
    if (Size < HeaderSize || std::memcmp(Data, Magic, 4) != 0 || Data[4] != Version) return false;
    TWireReader R(Data + 5, Size - 5);
    TKyMonitorEvent Out;
    Out.Kind = static_cast<uint8_t>(R.Get(1));
    const auto Flags = static_cast<uint8_t>(R.Get(1));
    Out.Before = (Flags & FlagBefore) != 0;
    Out.Failed = (Flags & FlagFailed) != 0;
    Out.Truncated = (Flags & FlagTruncated) != 0;
    Out.ObjectType = static_cast<uint8_t>(R.Get(1));
    Out.MessageID = static_cast<uint32_t>(R.Get(4));
    Out.Elapsed = static_cast<int64_t>(R.Get(8));
    Out.Caption = R.Text();
    Out.Object = R.Text();
    Out.Parent = R.Text();
    Out.Text = R.Text();
    Out.SQL = R.Text();
    Out.ErrorText = R.Text();
    const auto Count = static_cast<size_t>(R.Get(2));
    // Stopping at a failed read keeps a short message with a count of 65535 from adding that many
    // empty parameters.
    for (size_t I = 0; I < Count && R.Ok(); ++I) {
        TKyMonitorParamText P;
        P.Name = R.Text();
        P.DataType = R.Text();
        P.Value = R.Text();
        Out.Params.push_back(std::move(P));
    }
    // Bytes left over also refuse the message. E is written only after this test, so a refused
    // message leaves it as it was.
    if (!R.Ok() || !R.AtEnd()) return false;
    E = std::move(Out);
    return true;
}

// ---- TKyUdpMonitorTransport ----

TKyUdpMonitorTransport::TKyUdpMonitorTransport(uint16_t Port) : FPort(Port) {
    // On failure this is -1, and Send then counts its events as dropped.
    FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

TKyUdpMonitorTransport::~TKyUdpMonitorTransport() {
    if (FSocket >= 0) ::close(FSocket);
}

void TKyUdpMonitorTransport::Send(const TKyMonitorEvent& Event) noexcept {
    try {
        if (FSocket < 0 || FPort == 0) {
            FDropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        const TBytes Message = EncodeMonitorEvent(Event);
        sockaddr_in To{};
        To.sin_family = AF_INET;
        To.sin_port = htons(FPort);
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const ssize_t N = ::sendto(FSocket, Message.data(), Message.size(), MSG_DONTWAIT,
                                   reinterpret_cast<const sockaddr*>(&To), sizeof(To));
        // An error gives -1, which never equals the message size, so it is counted as dropped.
        if (N == static_cast<ssize_t>(Message.size()))
            FSent.fetch_add(1, std::memory_order_relaxed);
        else
            FDropped.fetch_add(1, std::memory_order_relaxed);
    } catch (...) {
        // Out of memory while encoding: the message is dropped like any other.
        FDropped.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace zemfa
