/*
 * Starts the service action that returns the server's log, setting its action code first.
 */
#include "admin/JexLogService.h"

namespace zemfa {

namespace {
constexpr uint8_t isc_action_svc_get_fb_log = 12;
}

void TJexLogService::SetServiceStartOptions() {
    SetAction(isc_action_svc_get_fb_log);
    InitServiceStartParams(isc_action_svc_get_fb_log);
}

} // namespace zemfa
