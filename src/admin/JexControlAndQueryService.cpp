#include "admin/JexControlAndQueryService.h"

#include "admin/JexAdminConsts.h"
#include "client/JexError.h"

namespace zemfa {

void TJexControlAndQueryService::SetAction(int32_t Value) {
    FAction = Value;
    FEof = false;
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

String TJexControlAndQueryService::ReadOutput(uint8_t Item, uint8_t& Status) {
    if (FAction == 0) RaiseError(SQueryParamsError);
    InternalServiceQuery(Item);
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
    if (FEof) return {};
    uint8_t Status = 0;
    String Line = ReadOutput(isc_info_svc_line, Status);
    switch (Status) {
    case isc_info_end:
        FEof = Line.empty();
        return Line;
    case isc_info_svc_timeout:
        TimedOut();
        return {};
    case isc_info_data_not_ready:
        // The action is still running and has written nothing new yet: ask again.
        return {};
    default:
        RaiseError(SOutputParsingError);
    }
}

String TJexControlAndQueryService::GetNextChunk() {
    if (FEof) return {};
    uint8_t Status = 0;
    String Chunk = ReadOutput(isc_info_svc_to_eof, Status);
    switch (Status) {
    case isc_info_end:
        // Firebird 3 says "end" once the action has finished, even while its output
        // still fills more than this buffer: only an empty answer ends the output.
        FEof = Chunk.empty();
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
