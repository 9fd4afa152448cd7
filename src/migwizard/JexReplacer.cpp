/*
 * Holds three constant conversion tables and turns them into ready replacers. Constructing a
 * replacer first registers the target classes, then copies the table's class pairs and extra units
 * into the base replacer, which calls back GetNewClassText for the text that takes an old class
 * name's place. TJexReplacers builds one replacer per table and hands them all the address of its
 * single options object, so a changed option reaches all three. The position of a table in
 * SourceLibraries is also the index of its replacer.
 */
#include "migwizard/JexReplacer.h"

#include "admin/JexBackupService.h"
#include "admin/JexConfigService.h"
#include "admin/JexLogService.h"
#include "admin/JexSecurityService.h"
#include "admin/JexServerProperties.h"
#include "admin/JexStatisticalService.h"
#include "admin/JexValidationService.h"
#include "components/JexClassInfo.h"
#include "components/JexConnection.h"
#include "components/JexDataSet.h"
#include "components/JexSQL.h"
#include "components/JexSQLMonitor.h"
#include "components/JexStoredProc.h"
#include "components/JexTable.h"
#include "components/JexTransaction.h"
#include "components/JexUpdateSQL.h"
#include "migwizard/JexFormParser.h"
#include "rtl/Streaming.h"

#include <mutex>

namespace zemfa {

namespace {

// The appended text starts with a comma because it continues an existing uses clause.
// GetNewClassText tests for the names of the first pair literally, so changing their spelling here
// would silently stop the transaction field from being added.
const TSourceLibrary BdeLibrary{"BDE",
                                "DBTables",
                                ", DBAccess, Jex, MemDS, JexError",
                                {{"TDatabase", "TJexConnection"},
                                 {"TQuery", "TJexQuery"},
                                 {"TwwQuery", "TJexQuery"},
                                 {"TTable", "TJexTable"},
                                 {"TwwTable", "TJexTable"},
                                 {"TStoredProc", "TJexStoredProc"},
                                 {"TwwStoredProc", "TJexStoredProc"},
                                 {"TUpdateSQL", "TJexUpdateSQL"},
                                 {"EDBEngineError", "EJexError"},
                                 {"TBatchMove", "TZrBatchMove"}},
                                {}};

const TSourceLibrary IbxLibrary{
    "IBX",
    "IBDatabase",
    ", DBAccess, Jex, JexScript, MemDS, JexError",
    {{"TIBDatabase", "TJexConnection"},
     {"TIBTransaction", "TJexTransaction"},
     {"TIBQuery", "TJexQuery"},
     {"TIBSQL", "TJexSQL"},
     {"TIBScript", "TJexScript"},
     {"TIBDataset", "TJexQuery"},
     {"TIBTable", "TJexTable"},
     {"TIBStoredProc", "TJexStoredProc"},
     {"TIBUpdateSQL", "TJexUpdateSQL"}},
    {"IBCustomDataSet", "IBQuery", "IBTable", "IBSQL", "IBStoredProc", "IBUpdateSQL", "IBScript"}};

// Several old classes may share one new class: both backup services become TJexBackupService.
// TpFIBQuery maps to TJexSQL, unlike TIBQuery in the IBX table, while TpFIBDataset becomes
// TJexQuery.
const TSourceLibrary FibLibrary{
    "FIBPlus",
    "FIBDatabase",
    ", DBAccess, MemDS, KySQLMonitor, KyAlerter, KyScript, Jex, JexScript, JexAlerter, "
    "JexSQLMonitor, JexError, JexAdmin",
    {{"TpFIBDatabase", "TJexConnection"},
     {"TpFIBTransaction", "TJexTransaction"},
     {"TpFIBQuery", "TJexSQL"},
     {"TpFIBScripter", "TJexScript"},
     {"TpFIBDataset", "TJexQuery"},
     {"TpFIBStoredProc", "TJexStoredProc"},
     {"TSIBfibEventAlerter", "TJexAlerter"},
     {"TFIBSQLMonitor", "TJexSQLMonitor"},
     {"EFIBError", "EJexError"},
     {"TpFIBServerProperties", "TJexServerProperties"},
     {"TpFIBConfigService", "TJexConfigService"},
     {"TpFIBLogService", "TJexLogService"},
     {"TpFIBStatisticalService", "TJexStatisticalService"},
     {"TpFIBBackupService", "TJexBackupService"},
     {"TpFIBRestoreService", "TJexRestoreService"},
     {"TpFIBValidationService", "TJexValidationService"},
     {"TpFIBSecurityService", "TJexSecurityService"},
     {"TpFIBNBackupService", "TJexBackupService"},
     {"TpFIBNRestoreService", "TJexRestoreService"}},
    {"pFIBDatabase", "FIBDataSet", "pFIBDataSet", "FIBQuery", "pFIBQuery", "pFIBStoredProc",
     "pFIBScripter", "pFIBProps", "SIBEABase", "SIBFIBEA", "FIBSQLMonitor", "pFIBErrorHandler",
     "IB_Services"}};

// A name that is already registered keeps its present class, so registration made elsewhere
// beforehand wins and a repeated call changes nothing.
template <class T> void RegisterOnce(const String& Name) {
    if (!GetClass(Name)) RegisterClass(Name, ComponentFactoryOf<T>());
}

} // namespace

const std::array<TSourceLibrary, 3>& SourceLibraries() {
    // The tables are copied on the first call, so this file's constants must already be
    // constructed by then; a static initialiser in another file should not call it. The array then
    // stays in place until the program ends.
    static const std::array<TSourceLibrary, 3> Libraries{BdeLibrary, IbxLibrary, FibLibrary};
    return Libraries;
}

// The result points into the array of SourceLibraries, so it needs no release and can be passed to
// TJexReplacers::Replacer.
const TSourceLibrary* FindSourceLibrary(std::string_view Name) {
    for (const TSourceLibrary& Library : SourceLibraries()) {
        if (SameText(Library.Name, Name)) return &Library;
    }
    return nullptr;
}

// Eighteen names, two more than RegisterJexClasses registers: TJexScript and TJexAlerter are
// listed only.
const std::vector<std::string_view>& JexRegisteredClasses() {
    static const std::vector<std::string_view> Classes{
        "TJexConnection",     "TJexTransaction",        "TJexQuery",
        "TJexTable",          "TJexStoredProc",         "TJexSQL",
        "TJexScript",         "TJexUpdateSQL",          "TJexAlerter",
        "TJexSQLMonitor",     "TJexServerProperties",   "TJexConfigService",
        "TJexLogService",     "TJexStatisticalService", "TJexBackupService",
        "TJexRestoreService", "TJexValidationService",  "TJexSecurityService"};
    return Classes;
}

// TJexScript and TJexAlerter are not part of this system: they stay unregistered, so a
// converted object of theirs keeps all its properties. The published-property table
// is what the general keep rule reads.
void RegisterJexClasses() {
    static std::once_flag Once;
    // Concurrent callers wait until the first has finished. If registration throws, the flag stays
    // unset and the next call starts again, with RegisterOnce passing over the names already done.
    std::call_once(Once, [] {
        RegisterJexClassInfo();
        RegisterOnce<TJexConnection>("TJexConnection");
        RegisterOnce<TJexTransaction>("TJexTransaction");
        RegisterOnce<TJexQuery>("TJexQuery");
        RegisterOnce<TJexTable>("TJexTable");
        RegisterOnce<TJexStoredProc>("TJexStoredProc");
        RegisterOnce<TJexSQL>("TJexSQL");
        RegisterOnce<TJexUpdateSQL>("TJexUpdateSQL");
        RegisterOnce<TJexSQLMonitor>("TJexSQLMonitor");
        RegisterOnce<TJexServerProperties>("TJexServerProperties");
        RegisterOnce<TJexConfigService>("TJexConfigService");
        RegisterOnce<TJexLogService>("TJexLogService");
        RegisterOnce<TJexStatisticalService>("TJexStatisticalService");
        RegisterOnce<TJexBackupService>("TJexBackupService");
        RegisterOnce<TJexRestoreService>("TJexRestoreService");
        RegisterOnce<TJexValidationService>("TJexValidationService");
        RegisterOnce<TJexSecurityService>("TJexSecurityService");
    });
}

// The base gets a factory instead of a parser, so each request for one yields a fresh
// TJexFormParser. The options are passed as a plain pointer and stay the caller's.
TJexComponentReplacer::TJexComponentReplacer(const TSourceLibrary& Library,
                                             TReplaceOptions* AReplaceOptions)
    : TComponentReplacer([] { return std::make_unique<TJexFormParser>(); },
                         String(Library.OldUsesUnit), String(Library.NewUsesList),
                         AReplaceOptions) {
    RegisterJexClasses();
    for (const TClassPair& Pair : Library.Pairs)
        AddReplacePair(String(Pair.OldName), String(Pair.NewName));
    for (std::string_view Unit : Library.MoreUsesUnits)
        AddOldUsesUnit(String(Unit));
}

// Only a field declaration gets the transaction field: elsewhere (parameters, locals,
// TDatabase.Create) a second declaration would not compile. Where a class declares
// several databases each gets a transaction named after it, or the fields would clash.
String TJexComponentReplacer::GetNewClassText(const String& OldName, const String& NewName,
                                              const TClassTextContext& Context) {
    // The names are compared exactly, in the spelling of the BDE table. An IBX or FIBPlus database
    // also becomes TJexConnection but gets no extra field, since its old name differs.
    if (Context.FieldNames.empty() || OldName != "TDatabase" || NewName != "TJexConnection")
        return NewName;
    // For "Db1, Db2: TDatabase;" the result is "TJexConnection;", a line break and
    // "Db1Transaction, Db2Transaction: TJexTransaction". It has no closing semicolon because the
    // one after the old class name remains in the source. A lone database gives plain
    // "Transaction". The test uses the count for the whole scope, so a declaration of one name is
    // prefixed too when the class has another database.
    String Names = "Transaction";
    if (Context.ScopeFieldCount > 1) {
        Names.clear();
        for (const String& Field : Context.FieldNames)
            Names += (Names.empty() ? "" : ", ") + Field + "Transaction";
    }
    return NewName + ";" + Context.LineBreak + "    " + Names + ": TJexTransaction";
}

std::unique_ptr<TJexComponentReplacer> CreateJexReplacer(const TSourceLibrary& Library,
                                                         TReplaceOptions* AReplaceOptions) {
    return std::make_unique<TJexComponentReplacer>(Library, AReplaceOptions);
}

// FOptions is declared before FReplacers, so it exists when its address is taken here and is
// destroyed after the replacers that hold it.
TJexReplacers::TJexReplacers() {
    for (size_t i = 0; i < FReplacers.size(); ++i)
        FReplacers[i] = CreateJexReplacer(SourceLibraries()[i], &FOptions);
}

TJexComponentReplacer& TJexReplacers::Replacer(int32_t Index) {
    if (Index < 0 || Index >= static_cast<int32_t>(FReplacers.size()))
        throw EListError(Format(SListIndexError, {Index}));
    return *FReplacers[static_cast<size_t>(Index)];
}

// The index is the distance from the start of the array, for example 1 for IBX. The argument must
// therefore be an element of SourceLibraries itself; a copy of one has no meaningful distance.
TJexComponentReplacer& TJexReplacers::Replacer(const TSourceLibrary& Library) {
    return Replacer(static_cast<int32_t>(&Library - SourceLibraries().data()));
}

} // namespace zemfa
