// Property ids below 1000: the framework's numbering, shared by the client-API
// objects, the components and the connection-string keywords.
#pragma once

#include <cstdint>

namespace zemfa {

// Numbers the settings that travel through generic property calls as an id with a variant value.
// The record set's SetProp and GetProp switch on these ids: they answer 12, 14, 15 and 37
// themselves and hand all others to the command. Ids handled in one switch must differ, and a
// changed number changes the meaning for callers that pass it as a plain integer.
constexpr int32_t pidUsername = 1;
constexpr int32_t pidPassword = 2;
constexpr int32_t pidServer = 3;
constexpr int32_t pidAutoCommit = 5;
constexpr int32_t pidSQLType = 8;
constexpr int32_t pidRowsAffected = 9;
constexpr int32_t pidRsFlag12 = 12;
constexpr int32_t pidRsFlag14 = 14;
constexpr int32_t pidRsFlag15 = 15;
constexpr int32_t pidIsolationLevel = 22;
constexpr int32_t pidTransactionReadOnly = 23;
constexpr int32_t pidDatabase = 24;
constexpr int32_t pidPort = 25;
constexpr int32_t pidMaxSQLLength = 26;
constexpr int32_t pidCanReadParams = 29;
constexpr int32_t pidDatabaseReadOnly = 30;
constexpr int32_t pidDefaultSortType = 34;
constexpr int32_t pidFieldsAsString = 36;
constexpr int32_t pidRsFlag37 = 37;
constexpr int32_t pidDescribeParams = 40;
constexpr int32_t pidSSLEnabled = 61;
constexpr int32_t pidIPVersion = 80;
constexpr int32_t pidCmdCounter88 = 88;
constexpr int32_t pidUseUnicode = 90;
constexpr int32_t pidGeneratorMode = 101;
constexpr int32_t pidGeneratorStep = 102;

} // namespace zemfa
