// Windows paths, shell folders and the screen, as settings of the environment.
//
//   ZEMFA_WINROOT   folder holding the drives: "C:\a\b" is $ZEMFA_WINROOT/c/a/b
//                   (default $XDG_DATA_HOME/zemfa/winroot, XDG_DATA_HOME ~/.local/share)
//   ZEMFA_APPDATA   the user's application-data folder (default C:\Users\user\AppData\Roaming)
//   ZEMFA_SYSTEMDIR the system folder (default C:\Windows\System32)
//   TMPDIR          the temporary folder (default /tmp)
//   ZEMFA_SCREEN    the screen size as WIDTHxHEIGHT (default 1920x1080)
// The shell folders are given in Windows form, as the programs build further names on
// them; MapPath turns any of them into a file name here.
#pragma once

#include "rtl/SysUtils.h"

namespace zemfa {

// True for "X:", "X:\..." and "X:/...".
bool IsWindowsPath(std::string_view Path);
// A Windows path as a file name under $ZEMFA_WINROOT: the drive letter in lower case,
// "\" or "/" between parts, "." dropped, ".." never above the drive. Each part that exists
// is found without regard to ASCII case, the others keep their case; a trailing
// separator is kept. Any other path is returned unchanged.
String MapPath(const String& Path);
String WinRoot();

enum class TShellFolder { AppData, System, Temp };
// The folder without a trailing separator.
String ShellFolder(TShellFolder Folder);

struct TScreenSize {
    int32_t Width = 1920;
    int32_t Height = 1080;
};
// Raises EConvertError when ZEMFA_SCREEN is not WIDTHxHEIGHT with positive numbers.
TScreenSize ScreenSize();

} // namespace zemfa
