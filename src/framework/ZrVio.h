// IP version type of the framework's network layer.
#pragma once

#include <cstdint>

namespace zemfa {

enum TIPVersion : uint8_t { ivIPv4 = 0, ivIPv6 = 1, ivIPBoth = 2 };

} // namespace zemfa
