// Process-wide settings, name tables and start-up of the client-API unit.
#pragma once

#include "rtl/SyncObjs.h"
#include "rtl/System.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace zemfa {

// Settings read by the client-API classes; an application sets them before it
// opens connections (no lock guards them).
extern int32_t IntegerPrecision;
extern int32_t BcdPrecision;
extern int32_t BcdInt128Precision;
extern int32_t FloatPrecision;
extern bool DisableReturningKeyword;
extern bool ForceUsingDefaultPort;
extern bool CutOffParams;

// Names of the SSL parameters, in the order of an SSL value list.
extern const std::array<std::string_view, 5> SSLParamNames;
// Database-parameter-block item names without "isc_dpb_"; index k - 1 names code k,
// an empty entry has no name.
extern const std::array<std::string_view, 95> DPBConstantNames;
// Transaction-parameter-block item names without "isc_tpb_"; index k - 1 names code k.
extern const std::array<std::string_view, 22> TPBConstantNames;

// The event alerter's locks (GlobalCS before EventsCS, never the reverse); they
// exist between the unit's first start and its last end.
extern TCriticalSection* GlobalCS;
extern TCriticalSection* EventsCS;

// Unit start and end: paired calls, the first start and the last end act.
void JexClassesInitialization();
void JexClassesFinalization();
// True between the first start and the last end.
bool JexClassesInitialized();

} // namespace zemfa
