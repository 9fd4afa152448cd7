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

    // The next line of output, ending with the blank that the server puts for its line
    // feed (the last line has none when the output has none); empty text once Eof is
    // set. BufferSize does not bound a line. The server's line reads cut a line longer
    // than its output queue (about 1 KB); the pieces are joined, but one cut right
    // after a blank reads as a line end. A service that reads lines from the raw output
    // has whole lines of any length.
    String GetNextLine();
    // As much output as fits in the buffer; a chunk cut by the time-out still delivers
    // what arrived.
    String GetNextChunk();

protected:
    int32_t Action() const { return FAction; }
    void SetAction(int32_t Value);
    void DoInternalServiceQuery(const TBytes& Items) override;
    // Lines cut from the raw output rather than read as lines: whole at any length, but
    // each read waits until its buffer is full or the action has ended, so it suits an
    // action that writes its output at once.
    void SetLinesFromRawOutput(bool Value) { FLinesFromRawOutput = Value; }

private:
    // Queries Item and answers its text and the status byte after it.
    String ReadOutput(uint8_t Item, uint8_t& Status, int32_t ReplySize = 0);
    void TimedOut();
    // Adds the next piece of output to FPending; false when none came this time.
    bool ReadMore();
    // The pending line that ends with the line feed at End.
    String TakeLine(size_t End);
    String TakePending();

    bool FEof = false;
    bool FLinesFromRawOutput = false;
    // Output read, in its raw form; given out up to FTaken.
    String FPending;
    size_t FTaken = 0;
    // The server's line reads answer nothing more: the rest comes raw.
    bool FLinesEnded = false;
    bool FOutputEnded = false;
    int32_t FAction = 0;
    int32_t FTimeout = 0;
    TServiceQueryTimeoutEvent FOnTimeout;
};

} // namespace zemfa
