// The setup program's command line and its registration of the product with each
// installed version of the development environment.
#pragma once

#include "setup/SetupIde.h"
#include "setup/ZrSetupUtils.h"

namespace zemfa::setup {

inline constexpr const char* SSetupCaption = "KySetup.exe";
inline constexpr const char* SWarningCaption = "Warning";
inline constexpr const char* SInvalidIdeList = "Invalid IDE parameters list";
inline constexpr const char* SWizardNeedsName =
    "The -MW option needs -MWN, the file name of the wizard";
inline constexpr const char* SNotInstalled = "%s is not installed.";
inline constexpr const char* SCannotFindHelp = "Cannot find %s help files.";
inline constexpr const char* SNotRegistered = "%s is not registered with %s: nothing was removed.";

// A command line the program refuses: its message is shown and the exit code is 2.
ZEMFA_EXCEPTION_CLASS(ECommandLineError, Exception);

struct TSetupOptions {
    std::vector<TIDE> Ides;
    String ProductName;
    String Description;
    String Prefix;
    String ExpertName;
    String InstallFolder; // with a trailing backslash
    String Edition;
    bool Remove = false;
    bool SubFolders = false;
    bool Wox = false;
    bool Fmx = false;
    bool Help = false;
    bool Wizard = false;
    bool ToolWindow = false;
    bool PWin32 = false;
    bool PWin64 = false;
    bool POSX = false;
    bool PLinux64 = false;
    bool PIOS = false;
    bool PAndroid = false;
    bool PNet = false;
    bool GWin32 = false;
    bool GWin64 = false;
    bool GNet = false;
    String SystemFolder; // with a trailing backslash
    // False when a required value was missing: the run then does nothing.
    bool Complete = false;
};

// The value of a value option (the first argument that is NAME or starts with NAME=, any
// case; "N/A" is none), or nothing.
std::optional<String> OptionValue(const std::vector<String>& Args, const String& Name);
// True when a switch is given exactly as named.
bool SwitchGiven(const std::vector<String>& Args, const String& Name);
// The items between "|", empty ones kept.
std::vector<String> SplitList(const String& Text);

// Reads the run's settings; environments that are not installed get a warning and are
// marked so. Raises ECommandLineError for unequal lists and for names that would reach
// the registry's key paths badly, EConvertError for a version that is no number.
TSetupOptions ReadCommandLine(const std::vector<String>& Args);
// Completes Ide from the registry: not installed when its key is missing or unknown.
void FillIdeEntry(TIDE& Ide);

// Registers (or removes) for every installed environment in order; an error shows its
// message and ends the loop.
void RegisterAll(const TSetupOptions& Options, TGacInstaller& Gac);

} // namespace zemfa::setup
