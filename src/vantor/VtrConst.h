// Constants shared by the tool window's units: personalities, products, resource numbers.
#pragma once

#include "rtl/System.h"

#include <array>
#include <cstdint>

namespace zemfa {

// The environment's personalities; the names are also the configuration file's sections.
enum TPersonality : uint8_t { prVCL, prCLR, prCLX };
inline constexpr int32_t PersonalityCount = 3;
// "prVCL", "prCLR", "prCLX"; raises EArgumentOutOfRangeException for another value.
String PersonalityName(TPersonality Value);

// Component libraries whose help file may be installed, in search order.
inline constexpr std::array<const char*, 4> Products = {"Pamir", "Zemfa", "Quillon", "Ostrel"};

// Raw-data resources of the package (VtrResources.h).
inline constexpr int32_t ResDefaultConfig = 101;
inline constexpr int32_t ResOptionsTree = 102;

inline constexpr const char* SVtrConfigFileName = "Vantor.cfg";
inline constexpr const char* SVtrLogFileName = "Vantor_ErrorEvents.log";
inline constexpr const char* SVtrHelpTopic = "Work_Vantor.htm";
// The tool window's root text while no project is open.
inline constexpr const char* SNoActiveProjects = "<No active projects>";

} // namespace zemfa
