// Messages of the administration components and the item codes of the Services
// interface that they send and read, named once.
#pragma once

#include "client/IbaseApi.h"

#include <cstdint>

namespace zemfa {

inline constexpr const char* SServiceActive = "The service must be active for this operation";
inline constexpr const char* SServiceInActive =
    "The setting cannot change while the service is active";
inline constexpr const char* SServerNameMissing = "Server name is missing";
inline constexpr const char* SOutputParsingError = "Unexpected output from the service manager";
inline constexpr const char* SStartParamsError = "Service start parameters are missing or too long";
inline constexpr const char* SQueryParamsError = "Service query items are missing";
// Argument: the parameter name.
inline constexpr const char* SSPBConstantNotSupported =
    "Service parameter %s is not supported in Params";
inline constexpr const char* SSPBConstantUnknown = "Unknown service parameter %s";
// Argument: the parameter name (never its value: it may be a password).
inline constexpr const char* SSPBValueTooLong =
    "The value of service parameter %s is longer than 255 bytes";
inline constexpr const char* SNoVersionInfo = "The server did not tell its version";
inline constexpr const char* SBackupFileNotSpecified = "No backup file is given";
// Argument: what the answer holds.
inline constexpr const char* SAnswerTruncated =
    "The server's %s does not fit in the largest answer of 65535 bytes";
// Argument: the transaction numbers.
inline constexpr const char* SLimboNotResolved = "The server left these transactions in limbo: %s";
// Argument: what the server does not do, the subject of the sentence; a plural subject
// ("Parallel workers") takes the second.
inline constexpr const char* SNotSupportedByServer = "%s is not supported by this server";
inline constexpr const char* SAreNotSupportedByServer = "%s are not supported by this server";

// Parameter-block items of the attach block.
inline constexpr uint8_t isc_spb_version = 2;
inline constexpr uint8_t isc_spb_current_version = 2;
inline constexpr uint8_t isc_spb_user_name = 28;
inline constexpr uint8_t isc_spb_password = 29;
inline constexpr uint8_t isc_spb_sql_role_name = 60;
inline constexpr uint8_t isc_spb_trusted_auth = 111;
inline constexpr uint8_t isc_spb_utf8_filename = 118;
inline constexpr uint8_t isc_spb_config = 123;

// Items shared by the start blocks of several actions.
inline constexpr uint8_t isc_spb_command_line = 105;
inline constexpr uint8_t isc_spb_dbname = 106;
inline constexpr uint8_t isc_spb_verbose = 107;
inline constexpr uint8_t isc_spb_options = 108;

// Query items and the tags of their answers.
// isc_info_end (1) and isc_info_truncated (2) come from the client's declarations.
inline constexpr uint8_t isc_info_flag_end = 127;
inline constexpr uint8_t isc_info_svc_timeout = 64;
inline constexpr uint8_t isc_info_svc_svr_db_info = 50;
inline constexpr uint8_t isc_info_svc_get_config = 53;
inline constexpr uint8_t isc_info_svc_version = 54;
inline constexpr uint8_t isc_info_svc_server_version = 55;
inline constexpr uint8_t isc_info_svc_implementation = 56;
inline constexpr uint8_t isc_info_svc_user_dbpath = 58;
inline constexpr uint8_t isc_info_svc_get_env = 59;
inline constexpr uint8_t isc_info_svc_get_env_lock = 60;
inline constexpr uint8_t isc_info_svc_get_env_msg = 61;
inline constexpr uint8_t isc_info_svc_line = 62;
inline constexpr uint8_t isc_info_svc_to_eof = 63;
inline constexpr uint8_t isc_info_svc_limbo_trans = 66;
inline constexpr uint8_t isc_info_svc_running = 67;
inline constexpr uint8_t isc_spb_num_att = 5;
inline constexpr uint8_t isc_spb_num_db = 6;

} // namespace zemfa
