// Property ids from 1001: the library's own numbering (1002, 1014, 1025 and
// 1039 are not used). The framework's ids below 1000 are in ZrProps.h.
#pragma once

#include "framework/ZrProps.h"

#include <cstdint>

namespace zemfa {

// Gives each property a fixed id from one numeric range that lies above the framework's ids, so
// the two sets can share one id space without clashing. The ids are plain compile-time constants
// with no table or logic behind them. Nothing here checks that a value is unique, so a new
// constant needs a number that no other line uses.
constexpr int32_t pidCharset = 1001;
constexpr int32_t pidRole = 1003;
constexpr int32_t pidDBSQLDialect = 1004;
constexpr int32_t pidSQLDialect = 1005;
constexpr int32_t pidCharLength = 1006;
constexpr int32_t pidOptimizedNumerics = 1007;
constexpr int32_t pidEnableMemos = 1008;
constexpr int32_t pidAutoClose = 1009;
constexpr int32_t pidCursorName = 1010;
constexpr int32_t pidPlan = 1011;
constexpr int32_t pidQueryRowsAffected = 1012;
constexpr int32_t pidCommandKind = 1013;
// The count steps over 1014 here, so an id cannot be worked out from its place in the list.
constexpr int32_t pidDeferredBlobRead = 1015;
constexpr int32_t pidStreamedBlobs = 1016;
constexpr int32_t pidCacheBlobs = 1017;
constexpr int32_t pidComplexArrayFields = 1018;
constexpr int32_t pidCacheArrays = 1019;
constexpr int32_t pidDeferredArrayRead = 1020;
constexpr int32_t pidBooleanDomainFields = 1021;
constexpr int32_t pidClientLibrary = 1022;
constexpr int32_t pidSimpleNumericMap = 1023;
constexpr int32_t pidProtocol = 1024;
constexpr int32_t pidRowsInserted = 1026;
constexpr int32_t pidRowsUpdated = 1027;
constexpr int32_t pidRowsDeleted = 1028;
constexpr int32_t pidEnableLargeint = 1029;
constexpr int32_t pidInsertMode = 1030;
constexpr int32_t pidRowsPerBatch = 1031;
constexpr int32_t pidSetDomainNames = 1032;
constexpr int32_t pidTransactionParams = 1033;
constexpr int32_t pidTrustedAuthentication = 1034;
constexpr int32_t pidNoDBTriggers = 1035;
constexpr int32_t pidForceUsingDefaultPort = 1036;
constexpr int32_t pidForceUnloadClientLibrary = 1037;
constexpr int32_t pidWireCompression = 1038;
constexpr int32_t pidDatabaseParams = 1040;
constexpr int32_t pidServerPublicFile = 1041;
constexpr int32_t pidServerPublicPath = 1042;
constexpr int32_t pidClientCertFile = 1043;
constexpr int32_t pidClientPassPhraseFile = 1044;
constexpr int32_t pidClientPassPhrase = 1045;
constexpr int32_t pidExplainPlan = 1046;
// The highest id in the list; the next free number above it is 1048.
constexpr int32_t pidEnableJexTimeStampTZ = 1047;

} // namespace zemfa
