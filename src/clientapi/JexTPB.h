// The transaction parameter block: isolation items from the isolation level and
// read-only flag, then the free-form parameter lines.
#pragma once

#include "rtl/System.h"

#include <cstdint>
#include <vector>

namespace zemfa {

// Isolation levels of the framework's enumeration that the block knows.
constexpr uint8_t TPBReadCommitted = 0;
constexpr uint8_t TPBRepeatableRead = 2;
constexpr uint8_t TPBTableStability = 3;
constexpr uint8_t TPBSnapshot = 4;
constexpr uint8_t TPBCustom = 5;

// The whole block, version byte 3 first. Each item code enters at most once;
// table reservations may repeat for different tables, each followed by at most
// one shared/protected/exclusive modifier. Unknown, unsupported and malformed
// lines raise, and so does a second modifier for one reservation or one that
// does not follow its reservation directly.
TBytes CreateTPB(uint8_t IsolationLevel, bool ReadOnly, const std::vector<String>& Params);

} // namespace zemfa
