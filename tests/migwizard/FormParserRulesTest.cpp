/*
 * Checks how properties of BDE, IBX and FIBPlus components are carried over to the TJex classes.
 * Most tests are tables: a row goes through ApplyJexRules, which turns one old property into any
 * number of new ones, and Render flattens these into a string to compare. Some results are
 * markers, names that begin with RuleMarker, because one property alone cannot settle them. The
 * first table stops at those markers; ObjectDecisions feeds such markers to FinishRuleObject,
 * which turns them into real properties or log notes. The tests at the end cover the helpers for
 * automatic commit, set values and form strings.
 */
#include "migwizard/FormParserRules.h"

#include "components/JexClassInfo.h"

#include <gtest/gtest.h>

using namespace zemfa;

namespace {

// "Name=Value" of each property, joined by " | "; "-" when the property is dropped.
String Render(const TRuleProperties& Props) {
    // An empty list is the silent drop: neither a property nor a log note came out, as for the
    // IndexDefs of a TQuery. A property that was left out with a message is not empty and shows as
    // "!note=...", so a row can tell the two outcomes apart.
    if (Props.empty()) return "-";
    String Out;
    for (const TRuleProperty& P : Props) {
        // Testing Out is enough to place the separator, because each entry adds at least its
        // equals sign. An entry with an empty name and value would still be counted.
        if (!Out.empty()) Out += " | ";
        // a marker that the object settles shows as "!kind"
        Out += (IsRuleMarker(P.Name) ? "!" + P.Name.substr(1) : P.Name) + "=" + P.Value;
    }
    return Out;
}

// One property of an old component and what must become of it. The members are plain pointers, so
// the texts behind them have to live until Apply has returned; for literals that holds by itself,
// while a value built at run time needs a variable that outlives the call.
struct TRuleRow {
    // A label for the failure trace. Apply does not pass it on, so it has no say in which rule is
    // chosen.
    const char* Rule;
    const char* OldClass;
    // The target class matters as much as the old one. The member qoTrimCharFields becomes
    // Options.TrimFixedChar=True for TJexStoredProc, but for TJexSQL it ends in a note, since that
    // class has no dataset options.
    const char* NewClass;
    // Written as in the form, with the path of a nested property and the ".Strings" ending of a
    // list. The ending is part of the name: "Script.Strings" becomes "SQL.Strings".
    const char* Name;
    // The raw form text of the value. Strings keep their apostrophes, sets their brackets and
    // lists their parentheses, and an empty text stands for a property without a value.
    const char* Value;
    // The output of Render, compared as a whole. Markers start with "!" here, whatever character
    // RuleMarker is.
    const char* Expected;
};

// The alias look-up of a BDE run: SALES is the database on the form MainForm.
String LookupAlias(const String& PropName, const String& OldValue) {
    // The rules may ask for an alias under this one property name; a question about any other
    // property fails the test that caused it.
    EXPECT_EQ(PropName, "DatabaseName");
    // The value arrives without its apostrophes: the rows write 'SALES' in quotes, and the
    // comparison here is with the bare word. The name found becomes the Connection of a TQuery. An
    // empty answer means that no database has this alias, and then the value of a TTable is kept
    // as "!unbound='OTHER'" for the object to settle.
    return OldValue == "SALES" ? String("MainForm.Database1") : String();
}

// Runs one row through the rules. The class information is registered here for each row, so any
// test can run alone and in any order. The context is new each time as well, and nothing that one
// row leaves in it can reach the next.
TRuleProperties Apply(const TRuleRow& Row) {
    RegisterJexClassInfo();
    TRuleContext Context{LookupAlias};
    return ApplyJexRules({Row.OldClass, Row.NewClass, Row.Name, Row.Value}, Context);
}

} // namespace

// One row per rule of the library's form parser and of the base parser, in rule order;
// where a rule has several branches each gets its own row.
TEST(FormParserRules, EachRuleRenamesMapsOrDrops) {
    // The rules see one property at a time, but a row may come out as several. Values with parts
    // are split: in the long FIBPlus Options row each known member becomes a Boolean property of
    // its own, and poUnknown goes into a note. Params.Strings is read entry by entry in the same
    // way: 'user_name=SYSDBA' gives Username, 'other=1' gives a note, and 'LC_CTYPE=' with nothing
    // behind the sign gives no property. The letter case of the key does not matter, since
    // 'USER_NAME' is taken too.
    const TRuleRow Rows[] = {
        // 1. FIBPlus database
        {"fib-db", "TpFIBDatabase", "TJexConnection", "DBName", "'srv:/db.fdb'",
         "Database='srv:/db.fdb'"},
        {"fib-db", "TpFIBDatabase", "TJexConnection", "UseLoginPrompt", "False",
         "LoginPrompt=False"},
        {"fib-db", "TpFIBDatabase", "TJexConnection", "LibraryName", "'fbclient.dll'",
         "ClientLibrary='fbclient.dll'"},
        // 2. FIBPlus transaction
        {"fib-tr", "TpFIBTransaction", "TJexTransaction", "TimeoutAction", "TARollback",
         "DefaultCloseAction=TARollback"},
        // the default mode and the parameter list are settled with the whole object
        {"fib-tr", "TpFIBTransaction", "TJexTransaction", "TPBMode", "tpbDefault",
         "!tpbmode=tpbDefault"},
        {"fib-tr", "TpFIBTransaction", "TJexTransaction", "TRParams.Strings", "('read_committed')",
         "!trparams=('read_committed')"},
        {"fib-tr", "TpFIBTransaction", "TJexTransaction", "TPBMode", "tpbRepeatableRead",
         "IsolationLevel=iblSnapshot"},
        {"fib-tr", "TpFIBTransaction", "TJexTransaction", "TPBMode", "tpbReadCommitted",
         "IsolationLevel=iblReadCommitted"},
        {"fib-tr", "TpFIBTransaction", "TJexTransaction", "TPBMode", "tpbConsistency",
         "!note=TPBMode = tpbConsistency was left out; TJexTransaction has no counterpart"},
        // 3. FIBPlus dataset
        {"fib-ds", "TpFIBDataSet", "TJexQuery", "UpdateSQL.Strings", "('u')",
         "SQLUpdate.Strings=('u')"},
        {"fib-ds", "TpFIBDataSet", "TJexQuery", "DeleteSQL.Strings", "('d')",
         "SQLDelete.Strings=('d')"},
        {"fib-ds", "TpFIBDataSet", "TJexQuery", "InsertSQL.Strings", "('i')",
         "SQLInsert.Strings=('i')"},
        {"fib-ds", "TpFIBDataSet", "TJexQuery", "RefreshSQL.Strings", "('r')",
         "SQLRefresh.Strings=('r')"},
        {"fib-ds", "TpFIBDataSet", "TJexQuery", "SelectSQL.Strings", "('s')", "SQL.Strings=('s')"},
        {"fib-ds", "TpFIBDataSet", "TJexQuery", "AutoUpdateOptions.UpdateTableName", "'T'",
         "UpdatingTable='T'"},
        {"fib-ds", "TpFIBDataSet", "TJexQuery", "AutoUpdateOptions.KeyFields", "'ID'",
         "KeyFields='ID'"},
        {"fib-ds", "TpFIBDataSet", "TJexQuery", "AutoUpdateOptions.GeneratorName", "'G'",
         "!keygen='G'"},
        {"fib-ds", "TpFIBDataSet", "TJexQuery", "AutoUpdateOptions.WhenGetGenID", "wgBeforePost",
         "!keygenmode=wgBeforePost"},
        {"fib-ds", "TpFIBDataSet", "TJexQuery", "AutoUpdateOptions.GeneratorStep", "1",
         "GeneratorStep=1"},
        {"fib-ds", "TpFIBDataSet", "TJexQuery", "DataSource", "Src", "MasterSource=Src"},
        // 3b. FIBPlus option members become the new class's Boolean properties
        {"fib-opts", "TpFIBDataSet", "TJexQuery", "Options",
         "[poImportDefaultValues, poSetRequiredFields, poSetReadOnlyFields, poAskRecordCount, "
         "poEmptyStrToNull, oTrimCharFields, oFetchAll, poUnknown]",
         "Options.DefaultValues=True | Options.RequiredFields=True | "
         "Options.SetFieldsReadOnly=True | Options.QueryRecCount=True | "
         "Options.SetEmptyStrToNull=True | Options.TrimFixedChar=True | FetchAll=True | "
         "!note=option poUnknown has no counterpart in TJexQuery; it was left out"},
        {"fib-opts", "TpFIBDataSet", "TJexQuery", "PrepareOptions", "[poSetRequiredFields]",
         "Options.RequiredFields=True"},
        // a set in a form differs from its class's default: an empty one is said too
        {"fib-opts", "TpFIBDataSet", "TJexQuery", "Options", "[]",
         "!note=Options = [] was left out; TJexQuery has no counterpart"},
        {"fib-opts", "TpFIBStoredProc", "TJexStoredProc", "Options",
         "[qoAutoCommit, qoTrimCharFields]", "AutoCommit=True | Options.TrimFixedChar=True"},
        // the SQL component has AutoCommit but no dataset options
        {"fib-opts", "TpFIBQuery", "TJexSQL", "Options", "[qoAutoCommit, qoTrimCharFields]",
         "AutoCommit=True | !note=option qoTrimCharFields has no counterpart in TJexSQL; it was "
         "left out"},
        // 3c. the same options written as Boolean properties
        {"fib-flag", "TpFIBDataSet", "TJexQuery", "poAskRecordCount", "True",
         "Options.QueryRecCount=True"},
        {"fib-flag", "TpFIBDataSet", "TJexQuery", "Options.poTrimCharFields", "False",
         "Options.TrimFixedChar=False"},
        {"fib-flag", "TpFIBQuery", "TJexSQL", "qoAutoCommit", "True", "AutoCommit=True"},
        {"fib-flag", "TpFIBDataSet", "TJexQuery", "poKeepSorting", "True",
         "!note=poKeepSorting = True was left out; the option has no counterpart in TJexQuery"},
        // 4. FIBPlus scripter
        {"fib-script", "TpFIBScripter", "TJexScript", "Script.Strings", "('x')",
         "SQL.Strings=('x')"},
        // 5. services: common names and the protocol
        {"svc", "TpFIBBackupService", "TJexBackupService", "DatabaseName", "'/db.fdb'",
         "Database='/db.fdb'"},
        {"svc", "TpFIBLogService", "TJexLogService", "LibraryName", "'fbclient.dll'",
         "ClientLibrary='fbclient.dll'"},
        {"svc", "TpFIBConfigService", "TJexConfigService", "ServerName", "'srv'", "Server='srv'"},
        {"svc", "TpFIBLogService", "TJexLogService", "Protocol", "TCP", "Protocol=TCP"},
        {"svc", "TpFIBLogService", "TJexLogService", "Protocol", "SPX", "Protocol=SPX"},
        {"svc", "TpFIBLogService", "TJexLogService", "Protocol", "NamedPipe", "Protocol=NetBEUI"},
        {"svc", "TpFIBLogService", "TJexLogService", "Protocol", "Local",
         "!note=Protocol = Local was left out; TJexLogService has no counterpart"},
        // 5. services by class
        {"svc-stat", "TpFIBStatisticalService", "TJexStatisticalService", "Options",
         "[DataPages, DbLog, HeaderPages, IndexPages, SystemRelations, RecordVersions, "
         "StatTables]",
         "Options=[soDataPages, soDbLog, soHeaderPages, soIndexPages, soSystemRelations, "
         "soRecordVersions, soStatTables]"},
        {"svc-backup", "TpFIBBackupService", "TJexBackupService", "Options",
         "[IgnoreChecksums, IgnoreLimbo, MetadataOnly, NoGarbageCollection, OldMetadataDesc, "
         "NonTransportable, ConvertExtTables]",
         "Options=[boIgnoreChecksums, boIgnoreLimbo, boMetadataOnly, boNoGarbageCollection, "
         "boOldMetadataDesc, boNonTransportable, boConvertExtTables]"},
        {"svc-restore", "TpFIBRestoreService", "TJexRestoreService", "Options",
         "[OnlyMetadata, DeactivateIndexes, FixFssMetadata, NoShadow, NoValidityCheck, "
         "OneRelationAtATime, Replace, UseAllSpace, ValidationCheck, FixFssData]",
         "Options=[roDeactivateIndexes, roNoShadow, roNoValidityCheck, roOneRelationAtATime, "
         "roReplace, roUseAllSpace, roValidationCheck]"},
        {"svc-valid", "TpFIBValidationService", "TJexValidationService", "GlobalAction",
         "CommitGlobal", "GlobalAction=tgCommitGlobal"},
        {"svc-valid", "TpFIBValidationService", "TJexValidationService", "GlobalAction",
         "NoGlobalAction", "GlobalAction=tgNoGlobalAction"},
        {"svc-valid", "TpFIBValidationService", "TJexValidationService", "GlobalAction",
         "RollbackGlobal", "GlobalAction=tgRollbackGlobal"},
        {"svc-valid", "TpFIBValidationService", "TJexValidationService", "GlobalAction", "Other",
         "!note=GlobalAction = Other was left out; TJexValidationService has no counterpart"},
        {"svc-valid", "TpFIBValidationService", "TJexValidationService", "Options",
         "[LimboTransactions, CheckDB, IgnoreChecksum, KillShadows, MendDB, SweepDB, ValidateDB, "
         "ValidateFull]",
         "Options=[voCheckDB, voIgnoreChecksum, voKillShadows, voMendDB, voValidateDB, "
         "voValidateFull]"},
        {"svc-sec", "TpFIBSecurityService", "TJexSecurityService", "SecurityAction",
         "ActionAddUser", "SecurityAction=saAddUser"},
        {"svc-sec", "TpFIBSecurityService", "TJexSecurityService", "SecurityAction",
         "ActionDeleteUser", "SecurityAction=saDeleteUser"},
        {"svc-sec", "TpFIBSecurityService", "TJexSecurityService", "SecurityAction",
         "ActionDisplayUser", "SecurityAction=saDisplayUser"},
        {"svc-sec", "TpFIBSecurityService", "TJexSecurityService", "SecurityAction",
         "ActionModifyUser", "SecurityAction=saModifyUser"},
        {"svc-sec", "TpFIBSecurityService", "TJexSecurityService", "SecurityAction", "Other",
         "!note=SecurityAction = Other was left out; TJexSecurityService has no counterpart"},
        {"svc-sec", "TpFIBSecurityService", "TJexSecurityService", "SQlRole", "'R'",
         "UserInfo.SQLRole='R'"},
        {"svc-sec", "TpFIBSecurityService", "TJexSecurityService", "FirstName", "'A'",
         "UserInfo.FirstName='A'"},
        {"svc-sec", "TpFIBSecurityService", "TJexSecurityService", "MiddleName", "'B'",
         "UserInfo.MiddleName='B'"},
        {"svc-sec", "TpFIBSecurityService", "TJexSecurityService", "LastName", "'C'",
         "UserInfo.LastName='C'"},
        {"svc-sec", "TpFIBSecurityService", "TJexSecurityService", "UserID", "7",
         "UserInfo.UserID=7"},
        {"svc-sec", "TpFIBSecurityService", "TJexSecurityService", "GroupID", "8",
         "UserInfo.GroupID=8"},
        {"svc-nbak", "TpFIBNBackupService", "TJexBackupService", "Level", "2", "NBackupLevel=2"},
        {"svc-nres", "TpFIBNRestoreService", "TJexRestoreService", "BackupFiles.Strings",
         "('/a.nbk')", "BackupFile.Strings=('/a.nbk')"},
        // 6. any class
        {"any", "TpFIBDataSet", "TJexQuery", "Conditions", "<>", "Macros=<>"},
        {"any", "TIBQuery", "TJexQuery", "Database", "DM.IBDatabase1", "Connection=DM.IBDatabase1"},
        {"any", "TIBTransaction", "TJexTransaction", "DefaultDatabase", "IBDatabase1",
         "DefaultConnection=IBDatabase1"},
        // 7. IBX database name (before the base rule's alias look-up)
        {"ib-db", "TIBDatabase", "TJexConnection", "DatabaseName", "'SALES'", "Database='SALES'"},
        // 8. connection parameters
        {"params", "TIBDatabase", "TJexConnection", "Params.Strings",
         "(\r\n      'user_name=SYSDBA'\r\n      'password=key'\r\n      'lc_ctype=UTF8'\r\n"
         "      'sql_role_name=R'\r\n      'other=1')",
         "Username='SYSDBA' | Password='key' | Options.Charset='UTF8' | Options.Role='R' | "
         "!note=Params.Strings: the entry other=1 was left out; TJexConnection has no "
         "counterpart"},
        {"params", "TpFIBDatabase", "TJexConnection", "DBParams.Strings",
         "(\r\n      'USER_NAME=SYSDBA'\r\n      'LC_CTYPE='\r\n      'PASSWORD=key')",
         "Username='SYSDBA' | Password='key'"},
        // only the IBX name is IBX's list; the connection publishes Params of its own
        {"params", "TpFIBDatabase", "TJexConnection", "Params.Strings", "('user_name=X')",
         "Params.Strings=('user_name=X')"},
        // 9. IBX transaction
        {"ib-tr", "TIBTransaction", "TJexTransaction", "DefaultAction", "TACommitRetaining",
         "DefaultCloseAction=TACommitRetaining"},
        // 10. IBX dataset statements
        {"ib-ds", "TIBDataSet", "TJexQuery", "SelectSQL.Strings", "('s')", "SQL.Strings=('s')"},
        {"ib-ds", "TIBDataSet", "TJexQuery", "RefreshSQL.Strings", "('r')",
         "SQLRefresh.Strings=('r')"},
        {"ib-ds", "TIBDataSet", "TJexQuery", "InsertSQL.Strings", "('i')",
         "SQLInsert.Strings=('i')"},
        {"ib-ds", "TIBDataSet", "TJexQuery", "ModifySQL.Strings", "('m')",
         "SQLUpdate.Strings=('m')"},
        {"ib-ds", "TIBDataSet", "TJexQuery", "DeleteSQL.Strings", "('d')",
         "SQLDelete.Strings=('d')"},
        // 11. IBX script
        {"ib-script", "TIBScript", "TJexScript", "Script.Strings", "('x')", "SQL.Strings=('x')"},
        {"ib-script", "TIBScript", "TJexScript", "Terminator", "'^'", "Delimiter='^'"},
        // 12. IBX master source
        {"ib-master", "TIBQuery", "TJexQuery", "DataSource", "Src", "MasterSource=Src"},
        {"ib-master", "TIBDataSet", "TJexQuery", "DataSource", "Src", "MasterSource=Src"},
        // 13. detail fields
        {"detail", "TIBDataSet", "TJexQuery", "IndexFieldNames", "'ID'", "DetailFields='ID'"},
        // a table's IndexFieldNames is its sort order
        {"detail", "TTable", "TJexTable", "IndexFieldNames", "'ID'", "IndexFieldNames='ID'"},
        {"detail", "TIBTable", "TJexTable", "IndexFieldNames", "'ID'", "IndexFieldNames='ID'"},
        {"detail", "TIBQuery", "TJexQuery", "IndexFieldNames", "'ID'", "DetailFields='ID'"},
        // base 1. BDE alias -> connection of that alias
        {"base-alias", "TQuery", "TJexQuery", "DatabaseName", "'SALES'",
         "Connection=MainForm.Database1"},
        {"base-alias", "TTable", "TJexTable", "DatabaseName", "'OTHER'", "!unbound='OTHER'"},
        {"base-alias", "TDatabase", "TJexConnection", "DatabaseName", "'SALES'", "!dbname='SALES'"},
        {"base-alias", "TDatabase", "TJexConnection", "AliasName", "'IBLOCAL'", "!alias='IBLOCAL'"},
        // base 2. BDE parameters
        {"base-params", "TDatabase", "TJexConnection", "Params.Strings",
         "(\r\n      'SERVER NAME=srv:/db.fdb'\r\n      'USER NAME=SYSDBA'\r\n"
         "      'PASSWORD=key'\r\n      'SQLPASSTHRU MODE=SHARED AUTOCOMMIT')",
         "Username='SYSDBA' | Password='key' | !server='srv:/db.fdb' | !note=Params.Strings: the "
         "entry SQLPASSTHRU MODE=SHARED AUTOCOMMIT was left out; TJexConnection has no "
         "counterpart"},
        // a password is named, never shown
        {"base-params", "TDatabase", "TJexConnection", "Params.Strings",
         "(\r\n      'ENCRYPTED PASSWORD=x1'\r\n      'LANGDRIVER=ascii')",
         "!note=Params.Strings: the entries ENCRYPTED PASSWORD, LANGDRIVER=ascii were left out; "
         "TJexConnection has no counterpart"},
        // base 3. BDE master source, only with a value
        {"base-master", "TQuery", "TJexQuery", "DataSource", "Src", "MasterSource=Src"},
        // base 4. parameter data kept for BDE queries and procedures
        {"base-paramdata", "TQuery", "TJexQuery", "ParamData", "<>", "ParamData=<>"},
        {"base-paramdata", "TwwStoredProc", "TJexStoredProc", "ParamData", "<>", "ParamData=<>"},
        // base 5. general keep rule
        // a table's index definitions and named index are settled with the whole object
        {"table-index", "TTable", "TJexTable", "IndexDefs", "<>", "!indexdefs=<>"},
        {"table-index", "TIBTable", "TJexTable", "IndexName", "'BYNAME'", "!indexname='BYNAME'"},
        // a table's field definitions are named in the log, and name its fields for its link
        {"table-fields", "TTable", "TJexTable", "FieldDefs", "<item Name = 'ID' end>",
         "!note=FieldDefs = <item Name = 'ID' end> was left out; TJexTable has no counterpart | "
         "!fielddefs=<item Name = 'ID' end>"},
        {"keep", "TQuery", "TJexQuery", "IndexDefs", "<>", "-"},
        {"keep", "TQuery", "TJexQuery", "SQL.Strings", "('select 1')", "SQL.Strings=('select 1')"},
        // what the new class does not publish is named in the log
        {"keep", "TQuery", "TJexQuery", "RequestLive", "True",
         "!note=RequestLive = True was left out; TJexQuery has no counterpart"},
        {"keep", "TIBDataSet", "TJexQuery", "BufferChunks", "1000",
         "!note=BufferChunks = 1000 was left out; TJexQuery has no counterpart"},
        // with its value, texts and lists too (a list on one line), but a password's
        {"keep", "TQuery", "TJexQuery", "SessionName", "'Default'",
         "!note=SessionName = 'Default' was left out; TJexQuery has no counterpart"},
        {"keep", "TpFIBDatabase", "TJexConnection", "DesignDBOptions", "[]",
         "!note=DesignDBOptions = [] was left out; TJexConnection has no counterpart"},
        {"keep", "TIBDataSet", "TJexQuery", "Notes.Strings", "(\r\n      'a'\r\n      'b''s')",
         "!note=Notes.Strings = ('a' 'b''s') was left out; TJexQuery has no counterpart"},
        {"keep", "TIBDataSet", "TJexQuery", "Settings.Strings",
         "(\r\n      'user=me'\r\n      'pwd=key')",
         "!note=Settings.Strings (its value holds a password) was left out; TJexQuery has no "
         "counterpart"},
        {"keep", "TIBDataSet", "TJexQuery", "DBPassword", "'key'",
         "!note=DBPassword (its value holds a password) was left out; TJexQuery has no "
         "counterpart"},
        // IBX generated keys: the generator and its event are settled with the object
        {"ibx-gen", "TIBDataSet", "TJexQuery", "GeneratorField.Field", "'ID'", "KeyFields='ID'"},
        {"ibx-gen", "TIBQuery", "TJexQuery", "GeneratorField.Generator", "'G'", "!keygen='G'"},
        {"ibx-gen", "TIBDataSet", "TJexQuery", "GeneratorField.IncrementBy", "2",
         "GeneratorStep=2"},
        {"ibx-gen", "TIBDataSet", "TJexQuery", "GeneratorField.ApplyEvent", "gamOnPost",
         "!keygenmode=gamOnPost"},
        {"fib-db", "TpFIBDatabase", "TJexConnection", "DefaultUpdateTransaction", "WriteTr",
         "!note=DefaultUpdateTransaction = WriteTr was left out; TJexConnection has no "
         "counterpart: set UpdateTransaction = WriteTr on the datasets that have none"},
        {"keep", "TDatabase", "TJexConnection", "Left", "24", "Left=24"},
        {"keep", "TDatabase", "TJexConnection", "Top", "16", "Top=16"},
        {"keep", "TIBScript", "TJexScript", "AutoDDL", "True", "AutoDDL=True"},
    };
    // Not each loss is told in a note. The restore service's set comes in with ten members and
    // leaves with seven: OnlyMetadata, FixFssMetadata and FixFssData go without a word, and so do
    // LimboTransactions and SweepDB of the validation service. An unknown member of the FIBPlus
    // dataset options does leave a note. A change to the handling of sets has to keep these two
    // behaviours apart.
    for (const TRuleRow& Row : Rows) {
        // Several rows share a rule label, so the trace adds class, property and value; the label
        // alone would not tell which row failed.
        SCOPED_TRACE(String(Row.Rule) + ": " + Row.OldClass + "." + Row.Name + " = " + Row.Value);
        // Text and order are compared exactly, so a row with several results also fixes their
        // sequence. In the first base-params row SERVER NAME stands first in the list, yet its
        // marker comes after Username and Password, and the note comes last. Leftover entries
        // share one note whose wording follows their number: "the entry ... was left out" for one,
        // "the entries ... were left out" for two.
        EXPECT_EQ(Render(Apply(Row)), Row.Expected);
    }
}

// What rules leave to the whole object: the isolation of a default-mode transaction,
// where a BDE database connects, a dataset without connection, a detail table's link.
TEST(FormParserRules, ObjectDecisions) {
    // A string of one marker character, so that M + "keygen" is the name that the rules would
    // give. The names without it are properties that the rules have already converted.
    const String M(1, RuleMarker);
    // For a TDatabase the sources of the database are ranked: the server entry first, then
    // AliasName, then DatabaseName, and a DatabaseName that loses is named in a note. A server
    // text is split at its colon and slash: 'srv/3051:C:\db\x.gdb' gives Server srv, Port 3051 and
    // the rest as Database. In 'C:\db\x.gdb' the colon belongs to the drive letter, so the whole
    // text is the Database and no Server is written.
    const struct {
        // The old class sets both the wording and the defaults. A generator without a stated
        // moment is kept for a TIBDataSet, with GeneratorMode=gmInsert, but left out for a
        // TpFIBDataSet, where the missing setting counts as wgNever. The notes use the old
        // component's own names: AutoUpdateOptions.GeneratorName for the one and
        // GeneratorField.Generator for the other.
        const char* OldClass;
        // Markers and finished properties come mixed, as they would from an object read line by
        // line. Their order must not decide the result: keygen comes before keygenmode in one row
        // and after it in another, and both give a KeyGenerator with its mode. A GeneratorStep
        // that was already converted is taken out again when its generator is dropped.
        TRuleProperties Props;
        // What remains of the object, with no markers left. For a table with a master link this
        // includes a computed DetailFields: the first index field for each master field, without
        // its sort words. With MasterFields 'A;B' and IndexFieldNames 'X;Y DESC;Z' that is 'X;Y',
        // while Z just sorts. Where the index has fewer fields than the master, as 'MID' has for
        // 'A;B', no DetailFields is written, and a note says what is needed.
        const char* Expected;
        // The log notes of the object joined by line feeds; empty when nothing may be logged.
        const char* Note;
    } Rows[] = {
        {"TpFIBTransaction",
         {{"DefaultConnection", "Db"},
          {M + "trparams", "(\r\n'write'\r\n'read_committed')"},
          {M + "tpbmode", "tpbDefault"}},
         "DefaultConnection=Db | IsolationLevel=iblCustom | "
         "Params.Strings=(\r\n'write'\r\n'read_committed')",
         ""},
        {"TpFIBTransaction", {{M + "tpbmode", "tpbDefault"}}, "IsolationLevel=iblSnapshot", ""},
        {"TpFIBTransaction",
         {{M + "trparams", "('concurrency')"}},
         "IsolationLevel=iblCustom | Params.Strings=('concurrency')",
         ""},
        // another mode decides; FIBPlus rebuilds the list from it
        {"TpFIBTransaction",
         {{"IsolationLevel", "iblReadCommitted"}, {M + "trparams", "('read_committed')"}},
         "IsolationLevel=iblReadCommitted",
         "Db1: TRParams.Strings = ('read_committed') was left out; TPBMode gives the isolation"},
        {"TDatabase",
         {{M + "dbname", "'SALES'"}, {"Username", "'U'"}, {M + "server", "'srv:/data/x.gdb'"}},
         "Username='U' | Server='srv' | Database='/data/x.gdb'",
         "Db1: DatabaseName = 'SALES' was left out (the name its datasets used); SERVER NAME "
         "gives the database"},
        {"TDatabase",
         {{M + "server", "'srv/3051:C:\\db\\x.gdb'"}},
         "Server='srv' | Port='3051' | Database='C:\\db\\x.gdb'",
         ""},
        {"TDatabase", {{M + "server", "'C:\\db\\x.gdb'"}}, "Database='C:\\db\\x.gdb'", ""},
        {"TDatabase",
         {{M + "alias", "'IBLOCAL'"}, {M + "dbname", "'SALES'"}},
         "Database='IBLOCAL'",
         "Db1: the BDE alias 'IBLOCAL' became its Database; check that it names the database (a "
         "file path or an alias of the server)\nDb1: DatabaseName = 'SALES' was left out (the "
         "name its datasets used); AliasName gives the database"},
        {"TDatabase",
         {{M + "dbname", "'SALES'"}},
         "Database='SALES'",
         "Db1: the BDE alias 'SALES' became its Database; check that it names the database (a "
         "file path or an alias of the server)"},
        {"TTable",
         {{"Active", "True"}, {M + "unbound", "'C:\\data'"}, {"TableName", "'T'"}},
         "TableName='T'",
         "Db1: DatabaseName = 'C:\\data' was left out: it names no database component that was "
         "converted; set its Connection (Active = True was left out)"},
        {"TTable",
         {{"IndexFieldNames", "'M_ID'"}, {"MasterFields", "'ID'"}, {"MasterSource", "Src"}},
         "IndexFieldNames='M_ID' | MasterFields='ID' | MasterSource=Src | DetailFields='M_ID'",
         ""},
        // the first index field for each master field links, in order; the others sort
        {"TTable",
         {{"IndexFieldNames", "'MID;NAME'"}, {"MasterFields", "'ID'"}},
         "IndexFieldNames='MID;NAME' | MasterFields='ID' | DetailFields='MID'",
         ""},
        {"TIBTable",
         {{"MasterFields", "'A;B'"}, {"IndexFieldNames", "'X;Y DESC;Z'"}},
         "MasterFields='A;B' | IndexFieldNames='X;Y DESC;Z' | DetailFields='X;Y'",
         ""},
        {"TIBTable",
         {{M + "indexdefs", "<\r\nitem\r\nName = 'BYM'\r\nFields = 'MID;NAME'\r\nend>"},
          {M + "indexname", "'BYM'"},
          {"MasterFields", "'ID'"}},
         "MasterFields='ID' | IndexFieldNames='MID;NAME' | DetailFields='MID'",
         "Db1: IndexDefs = <item Name = 'BYM' Fields = 'MID;NAME' end> was left out; the "
         "server's indexes serve"},
        {"TpFIBDataSet",
         {{M + "note", "option poX has no counterpart"}},
         "-",
         "Db1: option poX has no counterpart"},
        // generated keys: taken where the old dataset took them, else left out
        {"TpFIBDataSet",
         {{M + "keygen", "'G'"}, {"GeneratorStep", "1"}},
         "-",
         "Db1: AutoUpdateOptions.GeneratorName = 'G' was left out; with "
         "AutoUpdateOptions.WhenGetGenID = wgNever no key was taken from it\nDb1: "
         "AutoUpdateOptions.GeneratorStep = 1 was left out with its generator"},
        {"TpFIBDataSet",
         {{M + "keygen", "'G'"}, {M + "keygenmode", "wgOnNewRecord"}},
         "KeyGenerator='G' | GeneratorMode=gmInsert",
         ""},
        {"TIBDataSet",
         {{"KeyFields", "'ID'"}, {M + "keygen", "'G'"}},
         "KeyFields='ID' | KeyGenerator='G' | GeneratorMode=gmInsert",
         ""},
        {"TIBQuery",
         {{M + "keygenmode", "gamOnPost"}, {M + "keygen", "'G'"}},
         "KeyGenerator='G' | GeneratorMode=gmPost",
         ""},
        {"TIBDataSet",
         {{M + "keygen", "'G'"}, {"GeneratorStep", "2"}, {M + "keygenmode", "gamOnServer"}},
         "-",
         "Db1: GeneratorField.Generator = 'G' was left out; with GeneratorField.ApplyEvent = "
         "gamOnServer no key was taken from it\nDb1: GeneratorField.ApplyEvent = gamOnServer was "
         "left out with its generator\nDb1: GeneratorField.IncrementBy = 2 was left out with its "
         "generator"},
        {"TIBDataSet",
         {{M + "keygenmode", "gamOnPost"}},
         "-",
         "Db1: GeneratorField.ApplyEvent = gamOnPost was left out; no generator is named"},
        // a named index: its fields where the form defines them, else the log names it
        {"TTable",
         {{M + "indexdefs",
           "<\r\nitem\r\nName = 'BYNAME'\r\nFields = 'NAME'\r\nend\r\nitem\r\nName = "
           "'BYPRICE'\r\nFields = 'PRICE;NAME'\r\nDescFields = 'PRICE'\r\nOptions = "
           "[ixCaseInsensitive]\r\nend>"},
          {M + "indexname", "'byprice'"},
          {"MasterFields", "'P;N'"}},
         "MasterFields='P;N' | IndexFieldNames='PRICE DESC CIS;NAME CIS' | "
         "DetailFields='PRICE;NAME'",
         "Db1: IndexDefs = <item Name = 'BYNAME' Fields = 'NAME' end item Name = 'BYPRICE' Fields "
         "= 'PRICE;NAME' DescFields = 'PRICE' Options = [ixCaseInsensitive] end> was left out; "
         "the server's indexes serve"},
        {"TIBTable",
         {{M + "indexname", "'BYORDER'"}},
         "-",
         "Db1: IndexName = 'BYORDER' was left out; the form does not define its fields: set "
         "IndexFieldNames to them to keep the order"},
        {"TTable",
         {{"IndexFieldNames", "'A'"}, {M + "indexname", "'X'"}},
         "IndexFieldNames='A'",
         "Db1: IndexName = 'X' was left out; IndexFieldNames gives the order"},
        // an undefined index named like the master's fields is on those fields
        {"TTable",
         {{M + "indexname", "'CustNo'"}, {"MasterFields", "'CustNo'"}, {"MasterSource", "Src"}},
         "MasterFields='CustNo' | MasterSource=Src | DetailFields='CustNo'",
         "Db1: IndexName = 'CustNo' was left out; the form does not define its fields: set "
         "IndexFieldNames to them to keep the order"},
        // a detail link whose fields cannot be told is named, never written half
        {"TTable",
         {{M + "fielddefs", "<\r\nitem\r\nName = 'ID'\r\nend>"},
          {M + "indexname", "'BYORDER'"},
          {"MasterFields", "'ID'"}},
         "MasterFields='ID'",
         "Db1: IndexName = 'BYORDER' was left out; the form does not define its fields: set "
         "IndexFieldNames to them to keep the order\nDb1: its master link needs DetailFields: "
         "the form does not define the fields of IndexName = 'BYORDER'; until it is set the "
         "table shows every row"},
        {"TTable",
         {{"MasterFields", "'CustNo'"}},
         "MasterFields='CustNo'",
         "Db1: its master link needs DetailFields: the form gives neither its index fields nor "
         "fields named like those of MasterFields = 'CustNo'; until it is set the table shows "
         "every row"},
        {"TTable",
         {{"MasterFields", "'A;B'"}, {"IndexFieldNames", "'MID'"}},
         "MasterFields='A;B' | IndexFieldNames='MID'",
         "Db1: its master link needs DetailFields: its index gives 1 field(s) (IndexFieldNames = "
         "'MID') for the 2 of MasterFields = 'A;B'; until it is set the table shows every row"},
        // no index named: the primary index's link, through fields named like the master's
        {"TIBTable",
         {{M + "fielddefs",
           "<\r\nitem\r\nName = 'ORDERNO'\r\nend\r\nitem\r\nName = 'CUSTNO'\r\nend>"},
          {"MasterFields", "'CustNo'"}},
         "MasterFields='CustNo' | DetailFields='CUSTNO'",
         ""},
        {"TTable",
         {{M + "fielddefs", "<\r\nitem\r\nName = 'CUSTNO'\r\nend>"},
          {"MasterFields", "'CustNo;OrderNo'"}},
         "MasterFields='CustNo;OrderNo'",
         "Db1: its master link needs DetailFields: the form gives neither its index fields nor "
         "fields "
         "named like those of MasterFields = 'CustNo;OrderNo'; until it is set the table shows "
         "every row"},
    };
    // The transaction rows show how the isolation is settled. A parameter list with tpbDefault, or
    // with no mode given, yields iblCustom and keeps the list as Params.Strings. The default mode
    // without a list yields iblSnapshot. If an IsolationLevel is already there, it wins, and the
    // list is left out with a note.
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Expected);
        // New for each row, because the notes are collected through this argument and those of an
        // earlier row would spoil the comparison.
        std::vector<String> Notes;
        // "TNew" is just a placeholder for the new class, while "Db1" is the object's name and
        // starts each note. A named index is looked up in the form's definitions without regard to
        // letter case: 'byprice' finds BYPRICE with the fields PRICE;NAME. PRICE is listed in
        // DescFields and the index ignores case, so the order becomes 'PRICE DESC CIS;NAME CIS',
        // and the link uses the bare names PRICE;NAME.
        EXPECT_EQ(Render(FinishRuleObject({Row.OldClass, "TNew", "Db1"}, Row.Props, Notes)),
                  Row.Expected);
        String Joined;
        // Joining the notes lets one comparison check their number, order and text together; an
        // extra note fails the row just as a missing one does.
        for (const String& Note : Notes)
            Joined += (Joined.empty() ? "" : "\n") + Note;
        // Also checked for rows that expect no note, so an unwanted message fails too. The unbound
        // table shows why notes matter: 'C:\data' names no converted database, so the table gets
        // no Connection, its Active = True is taken out, and the note is the one place that still
        // mentions both.
        EXPECT_EQ(Joined, Row.Note);
    }
}

// The first rule that applies decides, even where a later one would match too.
TEST(FormParserRules, FirstApplicableRuleDecides) {
    // Each value is picked so that a wrong choice would be visible. LookupAlias knows SALES, so if
    // the alias rule took the restore service's DatabaseName, the result would be
    // Connection=MainForm.Database1 instead of Database='SALES'. The two rows with an empty value
    // show the other side: a rule that needs a value passes the property on, and it ends in the
    // note of the general rule.
    const TRuleRow Rows[] = {
        // the service rule renames DatabaseName before the base alias look-up sees it
        {"", "TpFIBRestoreService", "TJexRestoreService", "DatabaseName", "'SALES'",
         "Database='SALES'"},
        // a dataset's Database is a connection reference, not a BDE property
        {"", "TpFIBDataSet", "TJexQuery", "Database", "Db", "Connection=Db"},
        // an empty TPBMode leaves the transaction rule; the new class does not publish it
        {"", "TpFIBTransaction", "TJexTransaction", "TPBMode", "",
         "!note=TPBMode was left out; TJexTransaction has no counterpart"},
        // an empty BDE DataSource falls through to the keep rule, which drops it
        {"", "TQuery", "TJexQuery", "DataSource", "",
         "!note=DataSource was left out; TJexQuery has no counterpart"},
    };
    for (const TRuleRow& Row : Rows) {
        SCOPED_TRACE(String(Row.OldClass) + "." + Row.Name);
        // For an empty value the note has no " = " part: it reads "TPBMode was left out", while a
        // value would be quoted after the name.
        EXPECT_EQ(Render(Apply(Row)), Row.Expected);
    }
}

// Parameter values are form strings: apostrophes, codes and joined parts are decoded,
// and the value is written back as a valid string (apostrophes doubled, control codes
// as codes), so the rebuilt form loads.
TEST(FormParserRules, ParameterValuesKeepTheirCharacters) {
    // Each entry is decoded, split at its first equals sign and encoded again. The order matters:
    // 'pass' + 'word=joined' has the key password only after its parts are joined, and
    // 'password=a=b' keeps the second sign in its value. In 'password=a'#39'b' the code 39 is an
    // apostrophe, so the value a'b is written back as 'a''b'. Line break codes stay codes, and so
    // does #233, which lies outside ASCII.
    struct Case {
        // One list entry in form syntax, without the parentheses around it; it may run over two
        // lines when a plus sign joins its parts.
        const char* Param;
        const char* Expected;
    } Cases[] = {
        {"'password=it''s'", "Password='it''s'"},
        {"'password=a'#39'b'", "Password='a''b'"},
        {"'password=line1'#13#10'line2'", "Password='line1'#13#10'line2'"},
        {"'pass' +\r\n        'word=joined'", "Password='joined'"},
        {"'password=caf'#233", "Password='caf'#233"},
        {"'password=a=b'", "Password='a=b'"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Param);
        // The value stays null until the text is built below, and it must be set before Apply
        // reads the row.
        TRuleRow Row{"", "TIBDatabase", "TJexConnection", "Params.Strings", nullptr, C.Expected};
        // Wraps the entry as a list with a single element, the shape in which a form stores
        // Params.Strings. The text needs a variable of its own: the row keeps just a pointer, and
        // the buffer of a temporary would be gone before Apply runs.
        String Value = String("(\r\n      ") + C.Param + ")";
        Row.Value = Value.c_str();
        EXPECT_EQ(Render(Apply(Row)), C.Expected);
    }
}

TEST(FormParserRules, AutoCommitForTheListedOldClasses) {
    // Class names are compared without regard to letter case, as "ttable" shows. The list mixes
    // BDE and IBX classes, and with TIBScript and TIBSQL it goes beyond datasets.
    for (const char* Name :
         {"TQuery", "ttable", "TStoredProc", "TwwQuery", "TwwTable", "TwwStoredProc", "TIBQuery",
          "TIBTable", "TIBStoredProc", "TIBDataSet", "TIBScript", "TIBSQL"})
        EXPECT_TRUE(NeedsAutoCommit(Name)) << Name;
    // Connections and TUpdateSQL are not on the list, and neither are the FIBPlus classes here.
    // For those, automatic commit comes from the option qoAutoCommit, which the property rules
    // turn into AutoCommit.
    for (const char* Name :
         {"TDatabase", "TpFIBDataSet", "TpFIBQuery", "TIBDatabase", "TUpdateSQL"})
        EXPECT_FALSE(NeedsAutoCommit(Name)) << Name;
}

TEST(FormParserRules, SetMembersAreRemovedWithOneSeparator) {
    // The member must take exactly one separator with it. Removing A from "[A, B, C]" takes the
    // comma after it, and removing C takes the one before it. A sole member leaves "[]", and a
    // member that is not in the set leaves the text as it was.
    struct Case {
        const char* Value;
        const char* Member;
        const char* Expected;
    } Cases[] = {
        {"[A, B, C]", "A", "[B, C]"}, {"[A, B, C]", "B", "[A, C]"}, {"[A, B, C]", "C", "[A, B]"},
        {"[A]", "A", "[]"},           {"[A, B]", "X", "[A, B]"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(RemoveSetMember(C.Value, C.Member), C.Expected) << C.Value << " - " << C.Member;
    // The result follows the order of the value, not that of the list of names: B stays before A.
    // Z is on the list but not in the value, so nothing is added for it.
    EXPECT_EQ(PrefixSetMembers("[B, A]", {"A", "B", "Z"}, "x"), "[xB, xA]");
}

TEST(FormParserRules, FormStringsDecodeAndEncode) {
    auto Text = [](std::string_view S) {
        auto D = DecodeFormString(S);
        return D ? FormStringText(*D) : String("<none>");
    };
    EXPECT_EQ(Text("'abc'"), "abc");
    EXPECT_EQ(Text("'it''s'"), "it's");
    // Character codes join the quoted text next to them without a plus sign: 65 is A and 67 is C,
    // which gives "AbC".
    EXPECT_EQ(Text("#65'b'#67"), "AbC");
    // Two quoted parts need a plus sign between them, and the line break after it is skipped.
    EXPECT_EQ(Text("'a' +\r\n  'b'"), "ab");
    // Code 8364 is the euro sign, U+20AC, which takes three bytes in UTF-8.
    EXPECT_EQ(Text("#8364"), "\xE2\x82\xAC");
    // A string that never closes is refused as a whole; the part read so far is not returned.
    EXPECT_EQ(Text("'open"), "<none>");
    // Without a plus sign two quoted parts are two strings, which is right within a list but not
    // for a single value.
    EXPECT_EQ(Text("'a' 'b'"), "<none>");
    // A plus sign promises another part, so a text that ends with it is refused.
    EXPECT_EQ(Text("'a' +"), "<none>");
    // raw bytes of the file's own code page pass through untouched
    EXPECT_EQ(EncodeFormString(*DecodeFormString("'Verk\xE4ufe'")), "'Verk\xE4ufe'");
    // An empty text still needs its pair of apostrophes, since nothing at all would not be a form
    // string.
    EXPECT_EQ(EncodeFormString(FormStringOf("")), "''");
    // The tab cannot stand inside the quotes, so they close, #9 follows, and they open again. At
    // the end the first two apostrophes are the doubled one of the text and the third closes the
    // string.
    EXPECT_EQ(EncodeFormString(FormStringOf("a\tb'")), "'a'#9'b'''");
    // Within a list white space separates the elements, while a plus sign joins parts of one
    // element. The four parts here therefore make three elements: a, bc and the character with
    // code 49, the digit 1.
    auto List = DecodeFormStringList("(\r\n  'a'\r\n  'b' + 'c'\r\n  #49)");
    ASSERT_TRUE(List);
    // Fatal on purpose: the index below needs the second element to exist.
    ASSERT_EQ(List->size(), 3u);
    EXPECT_EQ(FormStringText((*List)[1]), "bc");
    // A list needs both parentheses: one without its end is refused, and so is a bare string, even
    // though that string would be valid as a single value.
    EXPECT_FALSE(DecodeFormStringList("('a'"));
    EXPECT_FALSE(DecodeFormStringList("'a'"));
}
