#include "client/JexError.h"

#include <algorithm>
#include <array>

namespace zemfa {

namespace {

// Error numbers of the client API (iberror.h), sorted.
constexpr std::array<int32_t, 10> FatalErrors = {
    335544324, // isc_bad_db_handle
    335544332, // isc_bad_trans_handle
    335544528, // isc_shutdown
    335544648, // isc_conn_lost
    335544721, // isc_network_error
    335544726, // isc_net_read_err
    335544727, // isc_net_write_err
    335544741, // isc_lost_db_connection
    335544856, // isc_att_shutdown
    335544971, // isc_net_server_shutdown
};

static_assert(std::is_sorted(FatalErrors.begin(), FatalErrors.end()));

} // namespace

void RaiseError(const String& Message) {
    throw EJexError(0, 0, Message, String());
}

bool IsFatalError(int32_t ErrorNumber) {
    return std::binary_search(FatalErrors.begin(), FatalErrors.end(), ErrorNumber);
}

bool IsLockConflict(int32_t ErrorNumber) {
    switch (ErrorNumber) {
    case 335544336: // isc_deadlock
    case 335544345: // isc_lock_conflict
    case 335544451: // isc_update_conflict
    case 335544510: // isc_lock_timeout
        return true;
    default:
        return false;
    }
}

bool IsAttachmentLost(int32_t ErrorNumber) {
    constexpr int32_t isc_bad_trans_handle = 335544332;
    return IsFatalError(ErrorNumber) && ErrorNumber != isc_bad_trans_handle;
}

} // namespace zemfa
