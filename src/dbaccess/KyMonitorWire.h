// The events an SQL monitor sends to a separate monitoring application, their message
// format (docs/components.md: "SQL monitor messages") and the sender over UDP to 127.0.0.1.
#pragma once

#include "rtl/System.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zemfa {

struct TKyMonitorParamText {
    String Name;
    String DataType;
    String Value;
    bool operator==(const TKyMonitorParamText&) const = default;
};

struct TKyMonitorEvent {
    uint8_t Kind = 0;
    bool Before = true;
    bool Failed = false;
    // Set by the encoder when a text or the parameter list had to be cut.
    bool Truncated = false;
    uint8_t ObjectType = 0;
    // Pairs a before-event with its after-event.
    uint32_t MessageID = 0;
    // Duration of the call, in microseconds; -1 on before-events.
    int64_t Elapsed = -1;
    String Caption;
    String Object;
    String Parent;
    String Text;
    String SQL;
    std::vector<TKyMonitorParamText> Params;
    String ErrorText;
    bool operator==(const TKyMonitorEvent&) const = default;
};

// Kinds of events: connect and disconnect of databases and services, service calls
// and other administration (16); the others are the statement and transaction events.
enum TKyMonitorEventKind : uint8_t {
    mekExecute = 1,
    mekConnect = 2,
    mekDisconnect = 3,
    mekPrepare = 4,
    mekStart = 5,
    mekCommit = 6,
    mekRollback = 7,
    mekCommitRetaining = 8,
    mekRollbackRetaining = 9,
    mekMisc = 16
};

// The largest message: it fits one UDP datagram.
inline constexpr size_t MaxMonitorMessage = 60000;

// One message of at most MaxMonitorMessage bytes; longer texts are cut at a character
// boundary and the message says so.
TBytes EncodeMonitorEvent(const TKyMonitorEvent& Event);
// False for anything that is not one whole message of a known version.
bool DecodeMonitorEvent(const uint8_t* Data, size_t Size, TKyMonitorEvent& Event);

// Where a monitor's events for the monitoring application go.
class TKyMonitorTransport {
public:
    virtual ~TKyMonitorTransport() = default;
    // Never blocks for long and never raises: a message that cannot go is dropped.
    virtual void Send(const TKyMonitorEvent& Event) noexcept = 0;
};

// Datagrams to 127.0.0.1:Port from a non-blocking socket: with no listener, or a full
// socket buffer, the message is dropped and counted.
class TKyUdpMonitorTransport : public TKyMonitorTransport {
public:
    explicit TKyUdpMonitorTransport(uint16_t Port);
    ~TKyUdpMonitorTransport() override;
    TKyUdpMonitorTransport(const TKyUdpMonitorTransport&) = delete;
    TKyUdpMonitorTransport& operator=(const TKyUdpMonitorTransport&) = delete;

    void Send(const TKyMonitorEvent& Event) noexcept override;
    uint16_t Port() const { return FPort; }
    uint64_t SentCount() const { return FSent.load(std::memory_order_relaxed); }
    uint64_t DroppedCount() const { return FDropped.load(std::memory_order_relaxed); }

private:
    uint16_t FPort;
    int FSocket = -1;
    std::atomic<uint64_t> FSent{0};
    std::atomic<uint64_t> FDropped{0};
};

} // namespace zemfa
