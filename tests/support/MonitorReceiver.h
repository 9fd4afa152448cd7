// What the SQL monitor tests share: a listener that decodes the monitor's datagrams
// the way a monitoring application would, and a monitor whose reports are recorded.
#pragma once

#include "components/JexSQLMonitor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace zemfa::test {

// UDP on 127.0.0.1 at a port the system chooses.
class MonitorReceiver {
public:
    MonitorReceiver() {
        FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Len = sizeof(A);
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&A), sizeof(A)) != 0 ||
            ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&A), &Len) != 0)
            throw std::runtime_error("no UDP socket for the monitor receiver");
        // Room for every datagram of a test while nobody reads.
        int Size = 4 << 20;
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &Size, sizeof(Size));
        FPort = ntohs(A.sin_port);
    }
    ~MonitorReceiver() { ::close(FSocket); }
    MonitorReceiver(const MonitorReceiver&) = delete;
    MonitorReceiver& operator=(const MonitorReceiver&) = delete;

    uint16_t Port() const { return FPort; }

    // Reads Count datagrams (fewer when none comes for a second); each must decode.
    std::vector<TKyMonitorEvent> Receive(size_t Count) {
        std::vector<TKyMonitorEvent> Result;
        std::vector<uint8_t> Buffer(65536);
        while (Result.size() < Count) {
            pollfd P{FSocket, POLLIN, 0};
            if (::poll(&P, 1, 1000) <= 0) break;
            const ssize_t N = ::recv(FSocket, Buffer.data(), Buffer.size(), 0);
            if (N <= 0) break;
            Raw.emplace_back(Buffer.begin(), Buffer.begin() + N);
            TKyMonitorEvent E;
            EXPECT_TRUE(DecodeMonitorEvent(Buffer.data(), static_cast<size_t>(N), E))
                << "undecodable message of " << N << " bytes";
            Result.push_back(std::move(E));
        }
        return Result;
    }

    // Every datagram as received.
    std::vector<std::vector<uint8_t>> Raw;

private:
    int FSocket = -1;
    uint16_t FPort = 0;
};

// Keeps what a monitor's transport is handed.
class RecordingTransport : public TKyMonitorTransport {
public:
    void Send(const TKyMonitorEvent& Event) noexcept override {
        const std::lock_guard<std::mutex> Lock(FLock);
        Events.push_back(Event);
    }
    std::vector<TKyMonitorEvent> Events;

private:
    std::mutex FLock;
};

struct SQLLine {
    TKyTraceFlag Flag;
    String Text;
};

// An active monitor that records OnSQL; Transport (when given) receives its events.
inline TComponentPtr<TJexSQLMonitor> MakeRecordingMonitor(std::vector<SQLLine>& Lines) {
    auto M = MakeComponent<TJexSQLMonitor>();
    M->OnSQL = [&Lines](TObject*, const String& Text, TKyTraceFlag Flag) {
        Lines.push_back({Flag, Text});
    };
    M->SetActive(true);
    return M;
}

// Every text a monitor produced, for searching secrets in.
inline std::string AllTexts(const std::vector<SQLLine>& Lines,
                            const std::vector<TKyMonitorEvent>& Events) {
    std::string All;
    for (const SQLLine& L : Lines)
        All += L.Text + "\n";
    for (const TKyMonitorEvent& E : Events) {
        All += E.Caption + E.Object + E.Parent + E.Text + E.SQL + E.ErrorText + "\n";
        for (const TKyMonitorParamText& P : E.Params)
            All += P.Name + P.DataType + P.Value + "\n";
    }
    return All;
}

} // namespace zemfa::test
