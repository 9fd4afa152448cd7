// File-name pieces the tool window compares: environment names use both "/" and "\".
#pragma once

#include "rtl/System.h"

#include <string_view>

namespace zemfa::vtrfiles {

inline size_t LastDelimiter(std::string_view FileName) {
    return FileName.find_last_of("/\\");
}
// The name without its folder.
inline String ExtractFileName(std::string_view FileName) {
    size_t Slash = LastDelimiter(FileName);
    return String(Slash == std::string_view::npos ? FileName : FileName.substr(Slash + 1));
}
// ".pas" for "a/b.pas"; empty without an extension.
inline String ExtractFileExt(std::string_view FileName) {
    size_t Dot = FileName.find_last_of('.');
    size_t Slash = LastDelimiter(FileName);
    if (Dot == std::string_view::npos || (Slash != std::string_view::npos && Dot < Slash))
        return String();
    return String(FileName.substr(Dot));
}
inline String ChangeFileExt(std::string_view FileName, std::string_view Ext) {
    String Old = ExtractFileExt(FileName);
    return String(FileName.substr(0, FileName.size() - Old.size())) + String(Ext);
}

} // namespace zemfa::vtrfiles
