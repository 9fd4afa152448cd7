// The conversion engine of the migration wizard: options of a run, the class pairs of
// one source library, the token walks that rewrite units and form files, a replace run
// with backups and an undo file, and the restore from that undo file.
#pragma once

#include "migwizard/FileUtils.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace zemfa {

// What a finished run tells the user (the log's last line, the message box, the program).
inline constexpr const char* SReplaceSucceeded = "Replace procedure was performed successfully.";
inline constexpr const char* SRestoreSucceeded = "Files were successfully restored.";

class TFormParser;

// A run that must not start (a backup folder that already holds an undo file, no
// temporary folder): nothing has been changed when it is raised.
ZEMFA_EXCEPTION_CLASS(EReplaceRefused, Exception);
// The backup folder holds the undo file of an earlier run (or a damaged one).
ZEMFA_EXCEPTION_CLASS(EBackupInUse, EReplaceRefused);

enum TSearchDestination : int32_t { sdProject = 0, sdDirectory = 1 };

// The settings store the options are loaded from and saved to (the wizard backs it
// with the registry); values live in named sections.
class TOptionsIniFile {
public:
    virtual ~TOptionsIniFile() = default;
    virtual int32_t ReadInteger(const String& Section, const String& Ident, int32_t Default) = 0;
    virtual String ReadString(const String& Section, const String& Ident,
                              const String& Default) = 0;
    virtual bool ReadBool(const String& Section, const String& Ident, bool Default) = 0;
    virtual void WriteInteger(const String& Section, const String& Ident, int32_t Value) = 0;
    virtual void WriteString(const String& Section, const String& Ident, const String& Value) = 0;
    virtual void WriteBool(const String& Section, const String& Ident, bool Value) = 0;
};

// The options of one run, shared by the replacers of all source libraries.
class TReplaceOptions {
public:
    explicit TReplaceOptions(const String& ASourceName) : FSourceName(ASourceName) {}

    const String& SourceName() const { return FSourceName; }
    // SourceName + " Migration Wizard".
    String Caption() const;
    // "Dest", "Directory", "IncludeSubDirs", "MakeBackup", "WriteLog", "ViewLog";
    // reading keeps the current values as defaults.
    void LoadFromIniFile(TOptionsIniFile& IniFile, const String& Section);
    void SaveToIniFile(TOptionsIniFile& IniFile, const String& Section) const;

    TSearchDestination Dest = sdProject;
    String Directory;
    bool IncludeSubDirs = false;
    bool MakeBackup = true;
    String BackupDir;
    bool WriteLog = true;
    // Project mode: the file names (without folder) of the units to convert, one a line.
    String ModuleList;
    bool ViewLog = false;
    String ConnectionDefFileName;
    String DriverConfFileName;
    // A backup folder that already holds an undo file is refused unless this is set
    // (its backups would be overwritten by copies of converted files).
    bool OverwriteBackup = false;

private:
    String FSourceName;
};

// The open project: its file and the full paths of its modules, in project order.
struct TProjectInfo {
    String FileName;
    std::vector<String> Modules;
};

// The project of a ".dpr" file: every "Name in 'Path'" entry of its uses clause, the
// path resolved against the project's folder ("\" read as "/"). Comments such as
// {Form1} after an entry are allowed.
TProjectInfo ParseProjectFile(const String& DprFileName);
TProjectInfo ParseProjectText(const String& Text, const String& DprFileName);

// How a text file was stored; a rewritten file is written the same way.
enum class TTextEncoding { Ansi, Utf8Bom, Utf16Bom };

// The resource header of a binary form file.
struct TRCData {
    String Name;
    uint32_t Size = 0;
    uint16_t Flags = 0x1030;
    // False for a bare "TPF0" stream without the resource header.
    bool Resource = true;
};

// Name=value pairs in insertion order.
using TNameValueList = std::vector<std::pair<String, String>>;

// Where an old class name stands in a unit, for the text that replaces it.
struct TClassTextContext {
    // The names a field or variable declaration "A, B: OldName;" outside parentheses
    // declares; empty elsewhere.
    std::vector<String> FieldNames;
    // How many such names of the same old class the enclosing class (or the unit's
    // variables) declares.
    int32_t ScopeFieldCount = 0;
    // The unit's own line break, for any line the text adds.
    String LineBreak = "\r\n";
};

// Creates the form parser a replacer uses (the library rules give their subclass).
using TFormParserFactory = std::function<std::unique_ptr<TFormParser>()>;

class TComponentReplacer {
public:
    TComponentReplacer(TFormParserFactory FormParserClass, const String& OldUsesUnit,
                       const String& NewUsesList, TReplaceOptions* AReplaceOptions);
    virtual ~TComponentReplacer();
    TComponentReplacer(const TComponentReplacer&) = delete;
    TComponentReplacer& operator=(const TComponentReplacer&) = delete;

    void AddReplacePair(const String& OldComp, const String& NewComp);
    void ClearPairs();
    // The new class of OldName (case-insensitive); False when it is no old class.
    bool FindNewClass(std::string_view OldName, String& NewName) const;

    // One conversion run. Raises when the run cannot start (EReplaceRefused,
    // EFCreateError "Failed to create directory.") and stops with an exception naming
    // the file and the cause at the first file that cannot be read or written. The
    // backups and the undo file are on disk before the first original is replaced, and
    // each original is replaced whole: whenever the run stops, every file is its
    // original or comes back from the undo file.
    bool PerformReplace();
    // Puts the backups of an undo file back. False when the undo file is missing or
    // damaged, names no file, or names a missing backup (nothing is copied then), and
    // when a file cannot be written (the others are restored all the same);
    // RestoreErrors says why.
    bool PerformRestore(const String& UndoFile);
    // What the last restore could not do, one message a file (or one for the undo file).
    const std::vector<String>& RestoreErrors() const { return FRestoreErrors; }

    TReplaceOptions* ReplaceOptions() const { return FReplaceOptions; }
    // Project mode: the open project.
    void SetProject(TProjectInfo Value) { FProject = std::move(Value); }
    const TProjectInfo& Project() const { return FProject; }
    // BDE alias = form name + "." + database component name, collected in a run.
    const TNameValueList& DBList() const { return FDBList; }
    TLogWriter& Log() { return FLog; }
    // Objects of the last run that kept their properties because they could not be
    // rebuilt (only their class name changed); each is named in the log.
    int32_t UnrebuiltObjects() const { return FUnrebuiltObjects; }
    // The path of the log file of the run (empty when none is written).
    String LogFileName() const;
    TFormParser& FormParser();

    // The walks over one text, without files. RewritePasText returns the changes made
    // and appends the form files that resource directives name (and that exist) to
    // FormFiles; RewriteFormText returns the changes (Out is the text to write when
    // above 0); CollectAliasesFromText adds the database aliases of one form text.
    int32_t RewritePasText(const String& Text, const String& FileName, String& Out,
                           std::vector<String>* FormFiles = nullptr);
    int32_t RewriteFormText(const String& Text, String& Out);
    void CollectAliasesFromText(const String& Text);
    void ClearDBList() { FDBList.clear(); }

    // File storage: text with its byte-order mark (text without one stays raw 8-bit
    // bytes), and form files in text or binary (resource) form.
    static String ReadTextFile(const String& FileName, TTextEncoding& Encoding);
    static void WriteTextFile(const String& FileName, const String& Text, TTextEncoding Encoding);
    // Binary forms come back as form text, IsBinary set and RCData filled.
    static String ReadFormFile(const String& FileName, TTextEncoding& Encoding, bool& IsBinary,
                               TRCData& RCData);
    static void WriteFormFile(const String& FileName, const String& Text, TTextEncoding Encoding,
                              bool IsBinary, const TRCData& RCData);

protected:
    // The text that replaces an old class name in a unit. The base gives NewName.
    virtual String GetNewClassText(const String& OldName, const String& NewName,
                                   const TClassTextContext& Context);
    // GetNewClassText for an old class name, Ident unchanged otherwise.
    virtual String ReplaceIdent(const String& Ident, const TClassTextContext& Context);
    // A further unit whose place in a uses clause gets the new units (the first of them
    // there does), for libraries whose classes live in several units.
    void AddOldUsesUnit(const String& UnitName);
    // Puts Source's bytes in Dest, replacing it whole (the commit step and the
    // restore); raises naming Dest and the cause.
    virtual void CommitFile(const String& Source, const String& Dest);
    // Shows the log after a run that asked for it (ViewLog); the base hands it to the
    // desktop's opener and ignores a missing one.
    virtual void ViewLogFile(const String& FileName);
    // The form parser's property-value callback: the database component bound to the
    // BDE alias OldPropValue, the one on the form being converted first.
    String DoGetPropertyValue(const String& PropName, const String& OldPropValue);

private:
    struct TRunState;

    bool ReplaceFiles();
    void InitUnitList(TRunState& Run);
    void ScanFolder(const String& Folder, bool IncludeSubDirs);
    void CreateBackupFolder();
    void CheckBackupFolder() const;
    void ProcessFile(TRunState& Run, const String& FileName);
    void SecureOriginals(TRunState& Run);
    void CommitChanges(TRunState& Run);
    void SaveUndoFile();
    String UndoFilePath() const;
    void RestoreEntry(const String& File, const String& Backup);
    void SyncPendingFolders();
    void CollectDatabaseAliases(const String& FileName);
    String RelativeName(const String& FileName) const;
    String BaseFolder() const;
    void HandleComment(String& Comment, const String& FileName, int32_t& Changes,
                       std::vector<String>* FormFiles);

    struct TPair {
        String OldName;
        int32_t NewIndex;
    };

    std::vector<TPair> FOldComps;
    std::vector<String> FNewComps;
    std::vector<String> FUnitList;
    TLogWriter FLog;
    int32_t FChangedFilesCount = 0;
    TNameValueList FUndoList;
    std::vector<String> FRestoreErrors;
    // Folders whose new entries CommitFile left to be flushed once for all.
    std::vector<String> FPendingFolders;
    TNameValueList FDBList;
    TFormParserFactory FFormParserClass;
    std::vector<String> FOldUsesUnits;
    String FNewUsesList;
    int32_t FUnrebuiltObjects = 0;
    TReplaceOptions* FReplaceOptions;
    TProjectInfo FProject;
    std::unique_ptr<TFormParser> FFormParser;
    // Root name of the form being converted, for the alias look-up.
    String FCurrentForm;
};

} // namespace zemfa
