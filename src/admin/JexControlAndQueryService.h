// The base of the services that start a long action on the server and then read its
// text output, line by line or in chunks, with an optional time-out per read.
#pragma once

#include "admin/JexService.h"

namespace zemfa {

// Raised when a read ends by time-out; setting Stop ends the reading (Eof).
using TServiceQueryTimeoutEvent = std::function<void(TObject* Sender, bool& Stop)>;

class TJexControlAndQueryService : public TCustomJexService {
public:
    explicit TJexControlAndQueryService(TComponent* Owner) : TCustomJexService(Owner) {}

    using TCustomJexService::BufferSize;
    using TCustomJexService::SetBufferSize;
    // Seconds the server may wait for output; 0 sends no time-out.
    int32_t Timeout() const { return FTimeout; }
    void SetTimeout(int32_t Value);
    const TServiceQueryTimeoutEvent& OnTimeout() const { return FOnTimeout; }
    void SetOnTimeout(TServiceQueryTimeoutEvent Value) { FOnTimeout = std::move(Value); }
    bool Eof() const { return FEof; }

    // The next line of output; empty text once Eof is set.
    String GetNextLine();
    // As much output as fits in the buffer; a chunk cut by the time-out still delivers
    // what arrived.
    String GetNextChunk();

protected:
    int32_t Action() const { return FAction; }
    void SetAction(int32_t Value);
    void DoInternalServiceQuery(const TBytes& Items) override;

private:
    // Queries Item and answers its text and the status byte after it.
    String ReadOutput(uint8_t Item, uint8_t& Status);
    void TimedOut();

    bool FEof = false;
    int32_t FAction = 0;
    int32_t FTimeout = 0;
    TServiceQueryTimeoutEvent FOnTimeout;
};

} // namespace zemfa
