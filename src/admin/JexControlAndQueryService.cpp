#include "admin/JexControlAndQueryService.h"

#include "admin/JexAdminConsts.h"
#include "client/JexError.h"

namespace zemfa {

namespace {
// The server's line reads are bounded by its output queue, not by the reply: a reply
// as large as the call takes is never what cuts a line.
constexpr int32_t LineReplySize = 0xFFFF;
} // namespace

void TJexControlAndQueryService::SetAction(int32_t Value) {
    FAction = Value;
    FEof = false;
    FPending.clear();
    FTaken = 0;
    FLinesEnded = false;
    FOutputEnded = false;
}

void TJexControlAndQueryService::SetTimeout(int32_t Value) {
    if (Value < 0 || Value == FTimeout) return;
    CheckInactive();
    FTimeout = Value;
}

void TJexControlAndQueryService::DoInternalServiceQuery(const TBytes& Items) {
    if (FTimeout == 0) {
        TCustomJexService::DoInternalServiceQuery(Items);
        return;
    }
    const auto T = static_cast<uint32_t>(FTimeout);
    const TBytes Send{isc_info_svc_timeout,
                      4,
                      0,
                      static_cast<uint8_t>(T),
                      static_cast<uint8_t>(T >> 8),
                      static_cast<uint8_t>(T >> 16),
                      static_cast<uint8_t>(T >> 24)};
    QueryService(Send, Items);
}

String TJexControlAndQueryService::ReadOutput(uint8_t Item, uint8_t& Status, int32_t ReplySize) {
    if (FAction == 0) RaiseError(SQueryParamsError);
    InternalServiceQuery(Item, ReplySize);
    TServiceOutputReader Reader = Output();
    Reader.Expect(Item);
    String Text = Reader.Text();
    Status = Reader.Byte();
    return Text;
}

void TJexControlAndQueryService::TimedOut() {
    if (FOnTimeout) FOnTimeout(this, FEof);
}

String TJexControlAndQueryService::GetNextLine() {
    size_t From = FTaken;
    for (;;) {
        if (FEof) return {};
        const size_t End = FPending.find('\n', From);
        if (End != String::npos) return TakeLine(End);
        if (FOutputEnded) {
            String Rest = TakePending();
            FEof = Rest.empty();
            if (FEof) WaitUntilStopped();
            return Rest;
        }
        From = FPending.size();
        if (!ReadMore()) return {};
    }
}

bool TJexControlAndQueryService::ReadMore() {
    const bool Raw = FLinesFromRawOutput || FLinesEnded;
    const uint8_t Item = Raw ? isc_info_svc_to_eof : isc_info_svc_line;
    uint8_t Status = 0;
    String Piece = ReadOutput(Item, Status, Raw ? 0 : LineReplySize);
    switch (Status) {
    case isc_info_truncated:
        if (!Raw) RaiseError(SOutputParsingError);
        [[fallthrough]];
    case isc_info_end:
        if (Piece.empty()) {
            // A finished action's line reads hold back a last line without a line feed;
            // a raw read still gives it. Only an empty raw answer ends the output.
            FOutputEnded = Raw;
            FLinesEnded = true;
        } else if (!Raw && Piece.back() == ' ') {
            // The server's blank for the line feed.
            Piece.back() = '\n';
        }
        FPending += Piece;
        return true;
    case isc_info_svc_timeout:
        FPending += Piece;
        TimedOut();
        return false;
    case isc_info_data_not_ready:
        // The action is still running and has written nothing new yet: ask again.
        return false;
    default:
        RaiseError(SOutputParsingError);
    }
}

String TJexControlAndQueryService::TakeLine(size_t End) {
    String Line = FPending.substr(FTaken, End - FTaken) + ' ';
    FTaken = End + 1;
    // Dropped once half is given out, so that many short lines cost no more than one copy.
    if (2 * FTaken > FPending.size()) {
        FPending.erase(0, FTaken);
        FTaken = 0;
    }
    return Line;
}

String TJexControlAndQueryService::TakePending() {
    String Text = FPending.substr(FTaken);
    FPending.clear();
    FTaken = 0;
    return Text;
}

String TJexControlAndQueryService::GetNextChunk() {
    if (FEof) return {};
    // What line reads took from the server and have not given out comes first.
    if (FTaken < FPending.size()) return TakePending();
    if (FOutputEnded) {
        FEof = true;
        WaitUntilStopped();
        return {};
    }
    uint8_t Status = 0;
    String Chunk = ReadOutput(isc_info_svc_to_eof, Status);
    switch (Status) {
    case isc_info_end:
        // Firebird 3 says "end" once the action has finished, even while its output
        // still fills more than this buffer: only an empty answer ends the output.
        FEof = Chunk.empty();
        if (FEof) WaitUntilStopped();
        break;
    case isc_info_truncated:
        FEof = false;
        break;
    case isc_info_svc_timeout:
        TimedOut();
        break;
    case isc_info_data_not_ready:
        break;
    default:
        RaiseError(SOutputParsingError);
    }
    return Chunk;
}

} // namespace zemfa
