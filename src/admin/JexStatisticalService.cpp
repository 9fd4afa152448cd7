#include "admin/JexStatisticalService.h"

#include "admin/JexAdminConsts.h"
#include "client/JexError.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {
constexpr uint8_t isc_action_svc_db_stats = 11;
}

void TJexStatisticalService::SetServiceStartOptions() {
    int32_t Mask = 0;
    for (TJexStatOption Option : FOptions)
        Mask |= 1 << Option;
    // Firebird 3 has no database log; the server would only answer with a bare
    // "unrecognized switch".
    if (FOptions.count(soDbLog) != 0)
        RaiseError(Format(SNotSupportedByServer, {"The database log statistics option"}));
    SetAction(isc_action_svc_db_stats);
    InitServiceStartParams(isc_action_svc_db_stats);
    AddServiceStartParam(isc_spb_dbname, Database());
    AddServiceStartParam32(isc_spb_options, Mask);
    if (FOptions.count(soStatTables) != 0) AddServiceStartParam(isc_spb_command_line, FTableNames);
}

} // namespace zemfa
