// Drives the server's user trace sessions: starts one from a configuration text and
// reads its output, lists the sessions, and stops, suspends or resumes one by number.
#pragma once

#include "admin/JexControlAndQueryService.h"

namespace zemfa {

class TJexTraceService : public TJexControlAndQueryService {
public:
    using TJexControlAndQueryService::TJexControlAndQueryService;

    TStringList& Config() { return FConfig; }
    void SetConfig(const TStrings& Value) { FConfig.Assign(Value); }
    const String& SessionName() const { return FSessionName; }
    void SetSessionName(const String& Value) { FSessionName = Value; }

    // The session's output follows through GetNextLine or GetNextChunk.
    void StartTrace() { ServiceStart(); }
    void StopTrace(int32_t SessionID);
    void SuspendTrace(int32_t SessionID);
    void ResumeTrace(int32_t SessionID);
    void ListTraceSessions();

protected:
    void SetServiceStartOptions() override;

private:
    void TraceAction(uint8_t Action, const int32_t* SessionID);

    TStringList FConfig;
    String FSessionName;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexTraceService() override = default;
};

} // namespace zemfa
