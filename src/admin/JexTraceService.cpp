/*
 * Builds the start blocks for trace sessions. SetServiceStartOptions only fills the block for a
 * new session, while the stop, suspend, resume and list requests go through TraceAction, which
 * fills its block and starts it as well.
 */
#include "admin/JexTraceService.h"

#include "rtl/SysUtils.h"

namespace zemfa {

namespace {
constexpr uint8_t isc_action_svc_trace_start = 22;
constexpr uint8_t isc_action_svc_trace_stop = 23;
constexpr uint8_t isc_action_svc_trace_suspend = 24;
constexpr uint8_t isc_action_svc_trace_resume = 25;
constexpr uint8_t isc_action_svc_trace_list = 26;
constexpr uint8_t isc_spb_trc_id = 1;
constexpr uint8_t isc_spb_trc_name = 2;
constexpr uint8_t isc_spb_trc_cfg = 3;
} // namespace

void TJexTraceService::SetServiceStartOptions() {
    SetAction(isc_action_svc_trace_start);
    InitServiceStartParams(isc_action_svc_trace_start);
    const String Name = Trim(FSessionName);
    // A name that is blank after trimming sends no name item at all.
    if (!Name.empty()) AddServiceStartParam(isc_spb_trc_name, Name);
    AddServiceStartParam(isc_spb_trc_cfg, FConfig.Text());
}

void TJexTraceService::TraceAction(uint8_t Action, const int32_t* SessionID) {
    CheckActive();
    SetAction(Action);
    InitServiceStartParams(Action);
    // The number comes by pointer so that null can mean "no session", as listing needs, without
    // reserving a session number for it.
    if (SessionID != nullptr) AddServiceStartParam32(isc_spb_trc_id, *SessionID);
    InternalServiceStart();
}

void TJexTraceService::StopTrace(int32_t SessionID) {
    TraceAction(isc_action_svc_trace_stop, &SessionID);
}

void TJexTraceService::SuspendTrace(int32_t SessionID) {
    TraceAction(isc_action_svc_trace_suspend, &SessionID);
}

void TJexTraceService::ResumeTrace(int32_t SessionID) {
    TraceAction(isc_action_svc_trace_resume, &SessionID);
}

void TJexTraceService::ListTraceSessions() {
    TraceAction(isc_action_svc_trace_list, nullptr);
}

} // namespace zemfa
