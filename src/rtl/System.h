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

// Days since 1899-12-30; the fraction is the time of day. For negative values the
// fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00.
using TDateTime = double;

// Root of the stand-in's class tree: a virtual destructor and the class name, so that
// event senders and owned objects have one common type.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;

    // The unqualified C++ class name of the dynamic type ("TStringList").
    virtual String ClassName() const;
};

} // namespace zemfa
