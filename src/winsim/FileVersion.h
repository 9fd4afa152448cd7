// File versions: a program file here has no version resource, so its version lives in a
// side file "<file>.version" holding "1.2.3.4" (one line). Windows paths are mapped.
#pragma once

#include "rtl/SysUtils.h"

namespace zemfa {

struct TFileVersion {
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;
};

// False when the side file is missing; raises EConvertError when its text is not four
// numbers 0..65535 joined by dots.
bool GetFileVersion(const String& FileName, TFileVersion& Version);
// "%d.%d.%d.%d", empty when the file has no version.
String FileVersionText(const String& FileName);

} // namespace zemfa
