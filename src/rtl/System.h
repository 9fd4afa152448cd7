// Basic types of the class-library stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zemfa {

// Text is UTF-8 everywhere a string is meant; UTF-16 data uses WideString.
using String = std::string;
using WideString = std::u16string;
using TBytes = std::vector<uint8_t>;

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

} // namespace zemfa
