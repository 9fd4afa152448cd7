// zemfa-migwizard: converts the BDE, IBX or FIBPlus components of a folder of units or of
// a project to this library's components, with backups and an undo file, and restores
// the originals from that undo file.
#include "migwizard/FileUtils.h"
#include "migwizard/JexReplacer.h"
#include "migwizard/JexWizard.h"
#include "migwizard/ReplaceExpert.h"
#include "migwizard/WizardRun.h"
#include "migwizard/WizardScript.h"
#include "rtl/DateUtils.h"
#include "winsim/FileFaults.h"
#include "winsim/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace zemfa;

namespace {

// The first argument picks one of three commands, and main turns the command's result into the
// process exit code. A replace checks its arguments, fills the options held by the replacer set,
// sets the log clock and only then starts the conversion, so a bad command line stops it
// beforehand. A restore needs just the undo file, while the wizard loads its answers, plays the
// dialog and lets the session carry out what was chosen. Wrong input is thrown as TUsageError from
// any depth and ends in main with the usage text and exit code 2, while other errors give 1.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const char* const UsageText =
    "usage:\n"
    "  zemfa-migwizard replace --from BDE|IBX|FIBPlus --dir FOLDER [--subdirs]\n"
    "                  [--backup-dir DIR | --no-backup] [--overwrite-backup] [--no-log]\n"
    "                  [--view-log]\n"
    "  zemfa-migwizard replace --from BDE|IBX|FIBPlus --project P.dpr [--units U1.pas,U2.pas]\n"
    "                  [--backup-dir DIR | --no-backup] [--overwrite-backup] [--no-log]\n"
    "                  [--view-log]\n"
    "  zemfa-migwizard restore UNDOFILE\n"
    "  zemfa-migwizard wizard --answers FILE [--project P.dpr]\n"
    "The backup folder defaults to RBackup in the folder (or the project's folder); a\n"
    "relative one is taken from there too. ZEMFA_SIM_NOW=\"YYYY-MM-DD HH:MM:SS\" fixes the\n"
    "log's time; --view-log opens the log with xdg-open after the run. The wizard keeps its\n"
    "settings in the registry file of ZEMFA_REGISTRY (see docs/tools.md for the answers).\n";

// Has no base class, so the handlers for Exception in the commands let it pass and it reaches
// main, which adds the usage text.
struct TUsageError {
    String Message;
};

// After ParseReplaceArgs, Library is not null and exactly one of Dir and Project is filled.
struct TReplaceArgs {
    const TSourceLibrary* Library = nullptr;
    String Dir;
    String Project;
    std::vector<String> Units;
    bool SubDirs = false;
    // Optional, so that a folder that was not given (RBackup is used) differs from one given as
    // empty text.
    std::optional<String> BackupDir;
    bool NoBackup = false;
    bool OverwriteBackup = false;
    bool NoLog = false;
    bool ViewLog = false;
};

// Items are trimmed and empty ones dropped: "U1.pas, ,U2.pas," gives U1.pas and U2.pas. Text
// without a comma gives one item, empty text gives none.
std::vector<String> SplitList(const String& Text) {
    std::vector<String> Items;
    size_t Start = 0;
    for (;;) {
        size_t Comma = Text.find(',', Start);
        // Without a further comma, Comma is npos and the count is huge; substr cuts it to the rest
        // of the text. After a trailing comma Start equals the length, which substr still accepts.
        String Item = Trim(Text.substr(Start, Comma - Start));
        if (!Item.empty()) Items.push_back(Item);
        if (Comma == String::npos) return Items;
        Start = Comma + 1;
    }
}

// Options may come in any order, and a repeated one keeps its last value. The rules between
// options are checked after the loop, when all of them are known.
TReplaceArgs ParseReplaceArgs(const std::vector<String>& Args) {
    TReplaceArgs R;
    // Takes i by reference and moves it onto the value, so the loop's own step then goes to the
    // next option. The value is taken as it stands, even if it starts with "--".
    auto Value = [&](size_t& i) -> const String& {
        if (i + 1 >= Args.size()) throw TUsageError{Args[i] + " needs a value"};
        return Args[++i];
    };
    for (size_t i = 0; i < Args.size(); ++i) {
        const String& A = Args[i];
        if (A == "--from") {
            const String& Name = Value(i);
            R.Library = FindSourceLibrary(Name);
            if (!R.Library) throw TUsageError{"unknown source library: " + Name};
        } else if (A == "--dir") {
            R.Dir = Value(i);
        } else if (A == "--project") {
            R.Project = Value(i);
        } else if (A == "--units") {
            R.Units = SplitList(Value(i));
        } else if (A == "--subdirs") {
            R.SubDirs = true;
        } else if (A == "--backup-dir") {
            R.BackupDir = Value(i);
        } else if (A == "--no-backup") {
            R.NoBackup = true;
        } else if (A == "--overwrite-backup") {
            R.OverwriteBackup = true;
        } else if (A == "--no-log") {
            R.NoLog = true;
        } else if (A == "--view-log") {
            R.ViewLog = true;
        } else {
            throw TUsageError{"unknown argument: " + A};
        }
    }
    if (!R.Library) throw TUsageError{"--from is required"};
    // Equal emptiness means both or neither were given. An empty value counts as not given.
    if (R.Dir.empty() == R.Project.empty()) throw TUsageError{"give one of --dir and --project"};
    if (R.NoBackup && R.BackupDir)
        throw TUsageError{"--backup-dir and --no-backup exclude each other"};
    if (!R.Units.empty() && R.Project.empty()) throw TUsageError{"--units needs --project"};
    if (R.SubDirs && R.Dir.empty()) throw TUsageError{"--subdirs needs --dir"};
    return R;
}

// The folder part without its slash: "/a/P.dpr" gives "/a", "/P.dpr" gives "/" and "P.dpr" gives
// ".".
String FolderOf(const String& FileName) {
    size_t Slash = FileName.rfind('/');
    if (Slash == String::npos) return ".";
    return Slash == 0 ? String("/") : FileName.substr(0, Slash);
}

// Splits at either kind of slash, since module paths in a project can be written the Windows way:
// "src\U1.pas" gives "U1.pas".
String FileNameOf(const String& Path) {
    size_t Slash = Path.find_last_of("/\\");
    return Slash == String::npos ? Path : Path.substr(Slash + 1);
}

bool EndsWithPas(const String& Name) {
    // The length is tested first because size() - 4 is unsigned and would wrap for shorter names.
    return Name.size() >= 4 && SameText(Name.substr(Name.size() - 4), ".pas");
}

// "YYYY-MM-DD HH:MM:SS" from ZEMFA_SIM_NOW, so that logs of test runs compare.
std::optional<TDateTime> SimulatedNow() {
    const char* Text = std::getenv("ZEMFA_SIM_NOW");
    // Unset and empty both mean no fixed time; UseClock then leaves the log's clock alone.
    if (!Text || !*Text) return std::nullopt;
    unsigned Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0;
    TDateTime Value = 0;
    // All six numbers must be read before the encoding is tried, and that in turn rejects
    // impossible dates and times. Milliseconds are fixed at 0.
    if (std::sscanf(Text, "%u-%u-%u %u:%u:%u", &Y, &Mo, &D, &H, &Mi, &S) != 6 ||
        !TryEncodeDateTime(static_cast<uint16_t>(Y), static_cast<uint16_t>(Mo),
                           static_cast<uint16_t>(D), static_cast<uint16_t>(H),
                           static_cast<uint16_t>(Mi), static_cast<uint16_t>(S), 0, Value))
        throw TUsageError{"ZEMFA_SIM_NOW must read YYYY-MM-DD HH:MM:SS"};
    return Value;
}

void UseClock(TComponentReplacer& Replacer) {
    // The time is captured by value because Now ends with this statement while the log keeps the
    // function. Each call returns the same moment, so time stands still in the log.
    if (auto Now = SimulatedNow()) Replacer.Log().SetClock([Value = *Now] { return Value; });
}

// The project's ".pas" units, or the ones --units names (each must be one of them).
String ModuleListOf(const TProjectInfo& Project, const std::vector<String>& Units) {
    std::vector<String> Names;
    for (const String& Module : Project.Modules) {
        // Only the bare file name is kept, so --units must name units without their folders.
        if (EndsWithPas(Module)) Names.push_back(FileNameOf(Module));
    }
    if (!Units.empty()) {
        for (const String& Unit : Units) {
            bool Known = false;
            for (const String& Name : Names)
                Known = Known || SameText(Name, Unit);
            // Letter case is ignored in the match, but one unknown name rejects the whole list.
            if (!Known) throw TUsageError{"the project has no unit " + Unit};
        }
        // From here the order and spelling are those of the command line, not the project's.
        Names = Units;
    }
    String List;
    for (const String& Name : Names)
        List += Name + "\r\n";
    return List;
}

// The folders are made absolute first: the undo file must name the same files from
// wherever the restore is started.
void FillOptions(const TReplaceArgs& R, TReplaceOptions& Options, TComponentReplacer& Replacer) {
    String Base;
    if (!R.Project.empty()) {
        TProjectInfo Project;
        try {
            Project = ParseProjectFile(AbsolutePath(R.Project));
        } catch (const Exception& E) {
            throw TUsageError{E.Message()}; // no project, no run: nothing was touched
        }
        Options.Dest = sdProject;
        Options.ModuleList = ModuleListOf(Project, R.Units);
        // Base and the module list are taken from Project before it is moved into the replacer
        // below; after the move its contents can't be relied on.
        Base = FolderOf(Project.FileName);
        Replacer.SetProject(std::move(Project));
    } else {
        Options.Dest = sdDirectory;
        Options.Directory = AbsolutePath(R.Dir);
        Options.IncludeSubDirs = R.SubDirs;
        Base = Options.Directory;
    }
    Options.MakeBackup = !R.NoBackup;
    String Backup = R.BackupDir.value_or("RBackup");
    // A path starting with "/" is used as it is, any other is joined to Base: with --dir /src and
    // no --backup-dir, "RBackup" is placed under /src. The emptiness test guards Backup[0]. The
    // folder is set even with --no-backup, where MakeBackup is false.
    Options.BackupDir = !Backup.empty() && Backup[0] == '/' ? Backup : JoinPath(Base, Backup);
    Options.OverwriteBackup = R.OverwriteBackup;
    Options.WriteLog = !R.NoLog;
    Options.ViewLog = R.ViewLog;
}

// Replacers owns both the options and the replacer, so it must live through the whole run. The
// options are written into the set's shared object, not passed to PerformReplace.
int RunReplace(const std::vector<String>& Args) {
    TReplaceArgs R = ParseReplaceArgs(Args);
    TJexReplacers Replacers;
    TJexComponentReplacer* Replacer = &Replacers.Replacer(*R.Library);
    FillOptions(R, Replacers.Options(), *Replacer);
    // Stays ahead of PerformReplace, so an unreadable ZEMFA_SIM_NOW ends the command before the
    // replace starts.
    UseClock(*Replacer);
    try {
        if (!Replacer->PerformReplace()) {
            std::cerr << "Replace failed.\n";
            return ExitFailed;
        }
    } catch (const EBackupInUse& E) {
        // The specific errors are caught ahead of Exception, as handlers are tried in order. They
        // exit with 2 like a usage error, but with their own message in place of the usage text.
        std::cerr << E.Message() << "\nGive --overwrite-backup to write over it and its backups.\n";
        return ExitUsage;
    } catch (const EReplaceRefused& E) {
        std::cerr << E.Message() << "\n";
        return ExitUsage;
    } catch (const Exception& E) {
        std::cerr << "Replace failed.\n" << E.Message() << "\n";
        return ExitFailed;
    }
    // The replace itself went through, yet objects that were not rebuilt make the exit code 1, so
    // a calling script doesn't take the run for a full success.
    if (const int32_t Unrebuilt = Replacer->UnrebuiltObjects(); Unrebuilt > 0) {
        std::cerr << "Warning: " << Format(SObjectsNotRebuilt, {Unrebuilt}) << "\n";
        return ExitFailed;
    }
    std::cout << SReplaceSucceeded << "\n";
    return ExitOk;
}

int RunRestore(const std::vector<String>& Args) {
    if (Args.size() != 1) throw TUsageError{"restore needs one undo file"};
    TJexReplacers Replacers;
    TJexComponentReplacer* Replacer = &Replacers.Replacer(0); // the wizard restores with BDE's
    bool Ok = false;
    try {
        Ok = Replacer->PerformRestore(Args[0]);
    } catch (const Exception& E) {
        std::cerr << E.Message() << "\n";
    }
    // Errors of single files are printed whatever the outcome, also after an exception, which
    // leaves Ok false.
    for (const String& Error : Replacer->RestoreErrors())
        std::cerr << Error << "\n";
    if (!Ok) {
        std::cerr << "Failed to restore files.\n";
        return ExitFailed;
    }
    std::cout << SRestoreSucceeded << "\n";
    return ExitOk;
}

// The wizard command: the dialog played from an answers file, then the replace or
// restore it chose, as the IDE's menu item runs them. Every line goes to stdout.
class TWizardConsoleSink : public IMessageSink {
public:
    // Never waits for a user: the box is printed as one line and answered with the default that
    // its flags define.
    int32_t Show(const TMessageBoxRequest& Request) override {
        std::cout << "message: " << Request.Caption << ": " << Request.Text << "\n";
        return DefaultMessageBoxAnswer(Request.Flags);
    }
};

struct TWizardArgs {
    String Answers;
    String Project;
};

TWizardArgs ParseWizardArgs(const std::vector<String>& Args) {
    TWizardArgs W;
    for (size_t i = 0; i < Args.size(); ++i) {
        // Both options take a value, so this test comes before the name is looked at; a lone last
        // argument is reported as lacking its value, even if it is unknown.
        if (i + 1 >= Args.size()) throw TUsageError{Args[i] + " needs a value"};
        if (Args[i] == "--answers")
            W.Answers = Args[++i];
        else if (Args[i] == "--project")
            W.Project = Args[++i];
        else
            throw TUsageError{"unknown argument: " + Args[i]};
    }
    if (W.Answers.empty()) throw TUsageError{"wizard needs --answers FILE"};
    return W;
}

int RunWizard(const std::vector<String>& Args) {
    const TWizardArgs W = ParseWizardArgs(Args);
    TWizardScript Script;
    TProjectInfo Project;
    try {
        Script = TWizardScript::LoadFromFile(W.Answers);
        // Without --project the session gets a default-constructed Project.
        if (!W.Project.empty()) Project = ParseProjectFile(W.Project);
    } catch (const Exception& E) {
        throw TUsageError{E.Message()};
    }
    const String ProductName = "Zemfa";
    // Sink and Confirm are declared before Session, so they are destroyed after it and remain in
    // place for as long as the session exists.
    TMessageSinkScope Sink(std::make_shared<TWizardConsoleSink>());
    auto Print = [](const String& Line) { std::cout << Line << "\n"; };
    TSaveWarnHandlerScope Confirm(Script.ConfirmHandler(Print));
    TWizardSession Session(ProductName, Project);
    TJexWizardForm& Form = Session.Form();
    try {
        if (Form.ShowModal(Script.Driver(Print)) != mrOk) {
            Print("cancelled");
            // Cancelling is a normal end: nothing is passed to Finish and the exit code is 0.
            return ExitOk;
        }
        Print("Summary:");
        std::cout << Form.Summary();
        // UseClock is handed over as a function, because the replacer it needs is not known here.
        const TWizardRun Run = Session.Finish(UseClock);
        // A run with warnings counts as failed, as in RunReplace.
        return Run == TWizardRun::Failed || Run == TWizardRun::Warned ? ExitFailed : ExitOk;
    } catch (const EWizardScriptError& E) {
        throw TUsageError{E.Message()};
    }
}

// ZEMFA_TEST_FILE_FAULT ("fail:K", "full:K", "stop:K", "kill:K") strikes the K-th file
// operation: the tests' way to stop or kill a run at every point in turn.
void UseFileFault() {
    if (!UseEnvironmentFileFault())
        throw TUsageError{"ZEMFA_TEST_FILE_FAULT must read fail|full|stop|kill:K"};
}
} // namespace

int main(int argc, char** argv) {
    std::vector<String> Args(argv + 1, argv + argc);
    try {
        // Set up before any command runs, and inside the try so that a malformed setting is
        // reported as a usage error.
        UseFileFault();
        if (Args.empty()) throw TUsageError{"no command"};
        // Copied, not referenced, because the erase below shifts the elements. The commands then
        // find their own arguments from index 0.
        String Command = Args.front();
        Args.erase(Args.begin());
        if (Command == "replace") return RunReplace(Args);
        if (Command == "restore") return RunRestore(Args);
        if (Command == "wizard") return RunWizard(Args);
        // Help is recognised only as the first argument and goes to stdout; after an error the
        // same text goes to stderr.
        if (Command == "--help" || Command == "-h") {
            std::cout << UsageText;
            return ExitOk;
        }
        throw TUsageError{"unknown command: " + Command};
    } catch (const TUsageError& E) {
        std::cerr << "zemfa-migwizard: " << E.Message << "\n" << UsageText;
        return ExitUsage;
    } catch (const Exception& E) {
        std::cerr << "zemfa-migwizard: " << E.Message() << "\n";
        return ExitFailed;
    }
}
