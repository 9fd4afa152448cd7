// The binding to the InterBase/Firebird client library: the library objects and their
// list, the entry points, the character-set map, the string conversions and the
// object-interface wrapper.
#pragma once

#include "client/CharSetMap.h"
#include "client/ClientVersion.h"
#include "client/GDS.h"
#include "client/GDSList.h"
#include "client/GDSStrings.h"
#include "client/IbaseApi.h"
#include "client/JexFBIntf.h"
#include "client/OOApi.h"
#include "client/TimeZoneUtils.h"
