#include "migwizard/FormParserRules.h"

#include "rtl/FormFiles.h"
#include "rtl/TypInfo.h"
#include "rtl/Utf8.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace zemfa {

namespace {

// ---- Form strings ----

bool IsFormBlank(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

bool IsDigitChar(char C) {
    return C >= '0' && C <= '9';
}

void SkipFormBlanks(std::string_view Text, size_t& Pos) {
    while (Pos < Text.size() && IsFormBlank(Text[Pos]))
        ++Pos;
}

// A quoted part from its opening apostrophe; Pos ends after the closing one.
bool ReadQuotedPart(std::string_view Text, size_t& Pos, TFormString& Out) {
    for (size_t i = Pos + 1; i < Text.size(); ++i) {
        if (Text[i] != '\'') {
            Out.push_back({static_cast<uint8_t>(Text[i]), false});
            continue;
        }
        if (i + 1 < Text.size() && Text[i + 1] == '\'') {
            Out.push_back({'\'', false});
            ++i;
            continue;
        }
        Pos = i + 1;
        return true;
    }
    return false;
}

// A "#n" code; codes beyond the last character of Unicode are not characters.
bool ReadCodePart(std::string_view Text, size_t& Pos, TFormString& Out) {
    size_t i = Pos + 1;
    uint32_t Code = 0;
    while (i < Text.size() && IsDigitChar(Text[i])) {
        Code = Code * 10 + static_cast<uint32_t>(Text[i] - '0');
        if (Code > 0x10FFFF) return false;
        ++i;
    }
    if (i == Pos + 1 || i - Pos - 1 > 255) return false;
    Out.push_back({Code, true, static_cast<uint8_t>(i - Pos - 1)});
    Pos = i;
    return true;
}

// Adjacent quoted parts and codes, as one string.
bool ReadStringParts(std::string_view Text, size_t& Pos, TFormString& Out) {
    bool Any = false;
    while (Pos < Text.size() && (Text[Pos] == '\'' || Text[Pos] == '#')) {
        bool Ok = Text[Pos] == '\'' ? ReadQuotedPart(Text, Pos, Out) : ReadCodePart(Text, Pos, Out);
        if (!Ok) return false;
        Any = true;
    }
    return Any;
}

// Strings joined by "+", blanks and line breaks around the "+" allowed.
bool ReadJoinedString(std::string_view Text, size_t& Pos, TFormString& Out) {
    if (!ReadStringParts(Text, Pos, Out)) return false;
    for (;;) {
        size_t p = Pos;
        SkipFormBlanks(Text, p);
        if (p >= Text.size() || Text[p] != '+') return true;
        ++p;
        SkipFormBlanks(Text, p);
        if (!ReadStringParts(Text, p, Out)) return false;
        Pos = p;
    }
}

bool IsQuotable(const TFormChar& C) {
    // a code with leading zeros marks a UTF-16 string: it stays a code
    if (C.FromCode) return C.Code >= 32 && C.Code < 127 && C.Digits == IntToStr(C.Code).size();
    return C.Code >= 32 && C.Code != 127;
}

// ---- Rule helpers ----

String Unquoted(std::string_view Value) {
    if (auto S = DecodeFormString(Value)) return FormStringText(*S);
    return Value.size() >= 2 ? String(Value.substr(1, Value.size() - 2)) : String();
}

// Names that say a value is a password: such a value is never written to the log.
bool IsSecretName(std::string_view Name) {
    const String Upper = UpperCase(String(Name));
    return Upper.find("PASSW") != String::npos || Upper.find("PWD") != String::npos;
}

// The entry's name: the text before its "=".
String ParamEntryName(const TFormString& Line) {
    auto Eq =
        std::find_if(Line.begin(), Line.end(), [](const TFormChar& C) { return C.Code == '='; });
    return Eq == Line.end() ? String() : FormStringText(TFormString(Line.begin(), Eq));
}

bool HoldsSecret(std::string_view Name, std::string_view Value) {
    if (IsSecretName(Name)) return true;
    const auto Lines = DecodeFormStringList(Value);
    return Lines && std::any_of(Lines->begin(), Lines->end(), [](const TFormString& Line) {
               return IsSecretName(ParamEntryName(Line));
           });
}

// A property as the log names what was left out: "Name = value", the value's form text
// on one line; a value that holds a password is not shown.
String LoggedProperty(std::string_view Name, std::string_view Value) {
    if (HoldsSecret(Name, Value)) return String(Name) + " (its value holds a password)";
    if (Trim(Value).empty()) return String(Name);
    String Line;
    size_t From = 0;
    while (From <= Value.size()) {
        const size_t To = std::min(Value.find('\n', From), Value.size());
        const String Part = Trim(Value.substr(From, To - From));
        const bool Opens = Line == "(" || Line == "<";
        if (!Part.empty()) Line += (Line.empty() || Opens ? "" : " ") + Part;
        From = To + 1;
    }
    return String(Name) + " = " + Line;
}

String MarkerName(std::string_view Kind) {
    return String(1, RuleMarker) + String(Kind);
}

void AddMarker(TRuleProperties& Out, std::string_view Kind, const String& Value) {
    Out.push_back({MarkerName(Kind), Value});
}

// A parameter list's name=value entries mapped to properties, in the order of Map; each
// value written back as one form string. An entry without value adds nothing.
struct TParamMapping {
    std::string_view Param;
    std::string_view Property;
};

// Entries that no mapping takes are named in a note, so that nothing goes unsaid.
void AddMappedParams(const TRuleInput& In, const TParamMapping* Map, size_t Count,
                     TRuleProperties& Out) {
    auto Lines = DecodeFormStringList(In.Value);
    if (!Lines) return;
    std::vector<bool> Taken(Lines->size());
    for (size_t m = 0; m < Count; ++m) {
        for (size_t i = 0; i < Lines->size(); ++i) {
            const TFormString& Line = (*Lines)[i];
            if (!SameText(ParamEntryName(Line), Map[m].Param)) continue;
            Taken[i] = true;
            TFormString Value(Line.begin() + static_cast<std::ptrdiff_t>(Map[m].Param.size()) + 1,
                              Line.end());
            if (!Value.empty()) Out.push_back({String(Map[m].Property), EncodeFormString(Value)});
            break; // the first entry of a name counts, as a list's Values does
        }
    }
    String Left;
    int32_t Dropped = 0;
    for (size_t i = 0; i < Lines->size(); ++i) {
        if (Taken[i]) continue;
        // Each with its value, but a password's.
        const String Name = ParamEntryName((*Lines)[i]);
        const String Entry = Name.empty()         ? Format("number %d", {int(i + 1)})
                             : IsSecretName(Name) ? Name
                                                  : FormStringText((*Lines)[i]);
        Left += (Left.empty() ? "" : ", ") + Entry;
        ++Dropped;
    }
    if (Dropped > 0)
        AddMarker(Out, "note",
                  Format(Dropped == 1 ? "%s: the entry %s was left out; %s has no counterpart"
                                      : "%s: the entries %s were left out; %s has no counterpart",
                         {In.Name, Left, In.NewClass}));
}

bool OneOf(std::string_view S, std::initializer_list<std::string_view> Names) {
    return std::find(Names.begin(), Names.end(), S) != Names.end();
}

// A rename table: P -> new name, value unchanged.
struct TRename {
    std::string_view From;
    std::string_view To;
};

template <size_t N>
bool ApplyRenames(const TRuleInput& In, const std::array<TRename, N>& Table, TRuleProperties& Out) {
    for (const TRename& R : Table) {
        if (In.Name == R.From) {
            Out.push_back({String(R.To), In.Value});
            return true;
        }
    }
    return false;
}

// A value table: V -> new value under the name To; any other value drops the property.
struct TValueMap {
    std::string_view From;
    std::string_view To;
};

template <size_t N>
void MapValue(const TRuleInput& In, std::string_view To, const std::array<TValueMap, N>& Table,
              TRuleProperties& Out) {
    for (const TValueMap& M : Table) {
        if (In.Value == M.From) {
            Out.push_back({String(To), String(M.To)});
            return;
        }
    }
}

// FullPath asks for the whole dotted name ("Options.TrimFixedChar"), else only for the
// part before the first dot, as the keep rule does.
// An unregistered new class keeps everything: what it publishes is not known.
bool NewClassPublishes(const TRuleInput& In, bool FullPath = false) {
    if (!FindClassInfo(In.NewClass)) return true;
    const String Name = FullPath ? In.Name : In.Name.substr(0, In.Name.find('.'));
    // What a registered class publishes does not change, and looking it up builds the
    // whole list each time: every answer is kept (property names ignore case).
    thread_local std::unordered_map<String, bool> Known;
    String Key = UpperCase(In.NewClass) + '\0' + UpperCase(Name);
    if (const auto It = Known.find(Key); It != Known.end()) return It->second;
    TPublishedProp Prop;
    const bool Found = FindPublishedProp(In.NewClass, Name, Prop);
    Known.emplace(std::move(Key), Found);
    return Found;
}

// The members of a set value "[a, b]".
std::vector<String> SplitSetMembers(std::string_view Value) {
    std::vector<String> Members;
    String Member;
    for (char C : Value.substr(1)) {
        if (C == ',' || C == ']') {
            if (!Trim(Member).empty()) Members.push_back(Trim(Member));
            Member.clear();
        } else {
            Member += C;
        }
    }
    return Members;
}

// ---- Library rules, one function per rule ----

bool FibDatabaseRule(const TRuleInput& In, TRuleProperties& Out) {
    static constexpr std::array<TRename, 3> Table{{{"DBName", "Database"},
                                                   {"UseLoginPrompt", "LoginPrompt"},
                                                   {"LibraryName", "ClientLibrary"}}};
    return In.OldClass == "TpFIBDatabase" && ApplyRenames(In, Table, Out);
}

bool FibTransactionRule(const TRuleInput& In, TRuleProperties& Out) {
    if (In.OldClass != "TpFIBTransaction") return false;
    if (In.Name == "TimeoutAction") {
        Out.push_back({"DefaultCloseAction", In.Value});
        return true;
    }
    // With the default mode the parameter list decides the isolation: both are
    // settled together once the object is complete.
    if (In.Name == "TRParams.Strings") {
        AddMarker(Out, "trparams", In.Value);
        return true;
    }
    if (In.Name != "TPBMode" || In.Value.empty()) return false;
    if (In.Value == "tpbDefault") {
        AddMarker(Out, "tpbmode", In.Value);
        return true;
    }
    static constexpr std::array<TValueMap, 2> Modes{
        {{"tpbRepeatableRead", "iblSnapshot"}, {"tpbReadCommitted", "iblReadCommitted"}}};
    MapValue(In, "IsolationLevel", Modes, Out);
    return true;
}

bool FibDataSetRule(const TRuleInput& In, TRuleProperties& Out) {
    static constexpr std::array<TRename, 10> Table{{
        {"UpdateSQL.Strings", "SQLUpdate.Strings"},
        {"DeleteSQL.Strings", "SQLDelete.Strings"},
        {"InsertSQL.Strings", "SQLInsert.Strings"},
        {"RefreshSQL.Strings", "SQLRefresh.Strings"},
        {"SelectSQL.Strings", "SQL.Strings"},
        {"AutoUpdateOptions.UpdateTableName", "UpdatingTable"},
        {"AutoUpdateOptions.KeyFields", "KeyFields"},
        {"AutoUpdateOptions.GeneratorStep", "GeneratorStep"},
        {"DataSource", "MasterSource"},
    }};
    return In.OldClass == "TpFIBDataSet" && ApplyRenames(In, Table, Out);
}

// The generator and when it gives keys are settled together: the new dataset takes a
// key only where the old one did (FIBPlus by default never, IBX on a new record).
bool KeyGeneratorRule(const TRuleInput& In, TRuleProperties& Out) {
    const bool Fib = In.OldClass == "TpFIBDataSet";
    const bool Ibx = OneOf(In.OldClass, {"TIBDataSet", "TIBQuery", "TIBTable"});
    if (!Fib && !Ibx) return false;
    if (In.Name == (Fib ? "AutoUpdateOptions.GeneratorName" : "GeneratorField.Generator")) {
        AddMarker(Out, "keygen", In.Value);
        return true;
    }
    if (In.Name == (Fib ? "AutoUpdateOptions.WhenGetGenID" : "GeneratorField.ApplyEvent")) {
        AddMarker(Out, "keygenmode", In.Value);
        return true;
    }
    if (!Ibx) return false;
    static constexpr std::array<TRename, 2> Table{
        {{"GeneratorField.Field", "KeyFields"}, {"GeneratorField.IncrementBy", "GeneratorStep"}}};
    return ApplyRenames(In, Table, Out);
}

// A FIBPlus database hands its update transaction to its datasets; the new connection
// has none, so the user is told where it goes.
bool FibUpdateTransactionRule(const TRuleInput& In, TRuleProperties& Out) {
    if (In.OldClass != "TpFIBDatabase" || In.Name != "DefaultUpdateTransaction") return false;
    AddMarker(Out, "note",
              Format("%s was left out; %s has no counterpart: set UpdateTransaction = %s on "
                     "the datasets that have none",
                     {LoggedProperty(In.Name, In.Value), In.NewClass, In.Value}));
    return true;
}

// FIBPlus options and the properties of the new classes that stand for them.
constexpr std::array<TRename, 11> FibOptionTargets{
    {{"poImportDefaultValues", "Options.DefaultValues"},
     {"poSetRequiredFields", "Options.RequiredFields"},
     {"poSetReadOnlyFields", "Options.SetFieldsReadOnly"},
     {"poAskRecordCount", "Options.QueryRecCount"},
     {"poEmptyStrToNull", "Options.SetEmptyStrToNull"},
     {"poTrimCharFields", "Options.TrimFixedChar"},
     {"oTrimCharFields", "Options.TrimFixedChar"},
     {"poFetchAll", "FetchAll"},
     {"oFetchAll", "FetchAll"},
     {"qoAutoCommit", "AutoCommit"},
     {"qoTrimCharFields", "Options.TrimFixedChar"}}};

bool IsFibOptionClass(std::string_view OldClass) {
    return OneOf(OldClass, {"TpFIBDataSet", "TpFIBStoredProc", "TpFIBQuery"});
}

// An option name as FIBPlus spells them: "po", "ps", "qo" or "o", then a capital.
bool LooksLikeFibOption(std::string_view Name) {
    for (std::string_view Prefix : {"po", "psp", "ps", "qo", "o"}) {
        if (Name.size() > Prefix.size() && Name.substr(0, Prefix.size()) == Prefix &&
            Name[Prefix.size()] >= 'A' && Name[Prefix.size()] <= 'Z')
            return true;
    }
    return false;
}

// One option with its value: its target property, or a note when it has none. A set
// member (Member) stands for True; an option of its own is named with its value.
void AddFibOption(const TRuleInput& In, std::string_view Option, const String& Value, bool Member,
                  TRuleProperties& Out) {
    for (const TRename& M : FibOptionTargets) {
        if (Option != M.From) continue;
        TRuleInput Target{In.OldClass, In.NewClass, String(M.To), Value};
        if (!NewClassPublishes(Target, true)) break;
        bool Seen = std::any_of(Out.begin(), Out.end(),
                                [&](const TRuleProperty& P) { return P.Name == M.To; });
        if (!Seen) Out.push_back({Target.Name, Value});
        return;
    }
    if (Member)
        AddMarker(Out, "note",
                  Format("option %s has no counterpart in %s; it was left out",
                         {String(Option), In.NewClass}));
    else
        AddMarker(Out, "note",
                  Format("%s was left out; the option has no counterpart in %s",
                         {LoggedProperty(In.Name, Value), In.NewClass}));
}

// FIBPlus keeps dataset and procedure options as set members or, in many real forms,
// as Boolean properties of their own; the new classes have Boolean properties for them.
// A set member becomes its property set to True; the set itself goes (the new Options
// is an object).
bool FibOptionsRule(const TRuleInput& In, TRuleProperties& Out) {
    if (!IsFibOptionClass(In.OldClass)) return false;
    const size_t Dot = In.Name.rfind('.');
    const String Last = Dot == String::npos ? In.Name : In.Name.substr(Dot + 1);
    if (OneOf(In.Name, {"Options", "PrepareOptions"}) && !In.Value.empty() && In.Value[0] == '[') {
        for (const String& Member : SplitSetMembers(In.Value))
            AddFibOption(In, Member, "True", true, Out);
        return true;
    }
    if (!LooksLikeFibOption(Last) || !OneOf(In.Value, {"True", "False"})) return false;
    AddFibOption(In, Last, In.Value, false, Out);
    return true;
}

bool FibScripterRule(const TRuleInput& In, TRuleProperties& Out) {
    static constexpr std::array<TRename, 1> Table{{{"Script.Strings", "SQL.Strings"}}};
    return In.OldClass == "TpFIBScripter" && ApplyRenames(In, Table, Out);
}

// The set-valued "Options" of the services: members removed, then prefixed.
bool ServiceOptionsRule(const TRuleInput& In, TRuleProperties& Out) {
    if (In.Name != "Options") return false;
    String V = In.Value;
    if (In.OldClass == "TpFIBStatisticalService") {
        V = PrefixSetMembers(V,
                             {"DataPages", "DbLog", "HeaderPages", "IndexPages", "SystemRelations",
                              "RecordVersions", "StatTables"},
                             "so");
    } else if (In.OldClass == "TpFIBBackupService") {
        V = PrefixSetMembers(V,
                             {"IgnoreChecksums", "IgnoreLimbo", "MetadataOnly",
                              "NoGarbageCollection", "OldMetadataDesc", "NonTransportable",
                              "ConvertExtTables"},
                             "bo");
    } else if (In.OldClass == "TpFIBRestoreService") {
        for (std::string_view M : {"OnlyMetadata", "FixFssMetadata", "FixFssData"})
            V = RemoveSetMember(V, M);
        V = PrefixSetMembers(V,
                             {"DeactivateIndexes", "NoShadow", "NoValidityCheck",
                              "OneRelationAtATime", "Replace", "UseAllSpace", "ValidationCheck"},
                             "ro");
    } else if (In.OldClass == "TpFIBValidationService") {
        for (std::string_view M : {"LimboTransactions", "SweepDB"})
            V = RemoveSetMember(V, M);
        V = PrefixSetMembers(
            V, {"CheckDB", "IgnoreChecksum", "KillShadows", "MendDB", "ValidateDB", "ValidateFull"},
            "vo");
    } else {
        return false;
    }
    Out.push_back({"Options", V});
    return true;
}

bool ServiceClassRule(const TRuleInput& In, TRuleProperties& Out) {
    if (ServiceOptionsRule(In, Out)) return true;
    if (In.OldClass == "TpFIBValidationService" && In.Name == "GlobalAction") {
        static constexpr std::array<TValueMap, 3> Actions{{{"CommitGlobal", "tgCommitGlobal"},
                                                           {"NoGlobalAction", "tgNoGlobalAction"},
                                                           {"RollbackGlobal", "tgRollbackGlobal"}}};
        MapValue(In, "GlobalAction", Actions, Out);
        return true;
    }
    if (In.OldClass == "TpFIBSecurityService") {
        if (In.Name == "SecurityAction") {
            static constexpr std::array<TValueMap, 4> Actions{
                {{"ActionAddUser", "saAddUser"},
                 {"ActionDeleteUser", "saDeleteUser"},
                 {"ActionDisplayUser", "saDisplayUser"},
                 {"ActionModifyUser", "saModifyUser"}}};
            MapValue(In, "SecurityAction", Actions, Out);
            return true;
        }
        static constexpr std::array<TRename, 6> UserInfo{{{"SQlRole", "UserInfo.SQLRole"},
                                                          {"FirstName", "UserInfo.FirstName"},
                                                          {"MiddleName", "UserInfo.MiddleName"},
                                                          {"LastName", "UserInfo.LastName"},
                                                          {"UserID", "UserInfo.UserID"},
                                                          {"GroupID", "UserInfo.GroupID"}}};
        return ApplyRenames(In, UserInfo, Out);
    }
    if (In.OldClass == "TpFIBNBackupService") {
        static constexpr std::array<TRename, 1> Table{{{"Level", "NBackupLevel"}}};
        return ApplyRenames(In, Table, Out);
    }
    if (In.OldClass == "TpFIBNRestoreService") {
        static constexpr std::array<TRename, 1> Table{
            {{"BackupFiles.Strings", "BackupFile.Strings"}}};
        return ApplyRenames(In, Table, Out);
    }
    return false;
}

bool ServiceRule(const TRuleInput& In, TRuleProperties& Out) {
    if (In.OldClass.find("Service") == String::npos) return false;
    static constexpr std::array<TRename, 3> Table{
        {{"DatabaseName", "Database"}, {"LibraryName", "ClientLibrary"}, {"ServerName", "Server"}}};
    if (ApplyRenames(In, Table, Out)) return true;
    if (In.Name == "Protocol") {
        static constexpr std::array<TValueMap, 3> Protocols{
            {{"TCP", "TCP"}, {"SPX", "SPX"}, {"NamedPipe", "NetBEUI"}}};
        MapValue(In, "Protocol", Protocols, Out);
        return true;
    }
    return ServiceClassRule(In, Out);
}

bool AnyClassRule(const TRuleInput& In, TRuleProperties& Out) {
    static constexpr std::array<TRename, 3> Table{{{"Conditions", "Macros"},
                                                   {"Database", "Connection"},
                                                   {"DefaultDatabase", "DefaultConnection"}}};
    return ApplyRenames(In, Table, Out);
}

bool IbDatabaseRule(const TRuleInput& In, TRuleProperties& Out) {
    static constexpr std::array<TRename, 1> Table{{{"DatabaseName", "Database"}}};
    return In.OldClass == "TIBDatabase" && ApplyRenames(In, Table, Out);
}

bool ConnectionParamsRule(const TRuleInput& In, TRuleProperties& Out) {
    bool IsParams = (In.OldClass == "TIBDatabase" && In.Name == "Params.Strings") ||
                    (In.OldClass == "TpFIBDatabase" && In.Name == "DBParams.Strings");
    if (!IsParams) return false;
    static constexpr TParamMapping Map[] = {{"USER_NAME", "Username"},
                                            {"PASSWORD", "Password"},
                                            {"LC_CTYPE", "Options.Charset"},
                                            {"SQL_ROLE_NAME", "Options.Role"}};
    AddMappedParams(In, Map, std::size(Map), Out);
    return true;
}

bool IbTransactionRule(const TRuleInput& In, TRuleProperties& Out) {
    static constexpr std::array<TRename, 1> Table{{{"DefaultAction", "DefaultCloseAction"}}};
    return In.OldClass == "TIBTransaction" && ApplyRenames(In, Table, Out);
}

bool IbDataSetRule(const TRuleInput& In, TRuleProperties& Out) {
    static constexpr std::array<TRename, 5> Table{{{"SelectSQL.Strings", "SQL.Strings"},
                                                   {"RefreshSQL.Strings", "SQLRefresh.Strings"},
                                                   {"InsertSQL.Strings", "SQLInsert.Strings"},
                                                   {"ModifySQL.Strings", "SQLUpdate.Strings"},
                                                   {"DeleteSQL.Strings", "SQLDelete.Strings"}}};
    return In.OldClass == "TIBDataSet" && ApplyRenames(In, Table, Out);
}

bool IbScriptRule(const TRuleInput& In, TRuleProperties& Out) {
    static constexpr std::array<TRename, 2> Table{
        {{"Script.Strings", "SQL.Strings"}, {"Terminator", "Delimiter"}}};
    return In.OldClass == "TIBScript" && ApplyRenames(In, Table, Out);
}

bool IbMasterSourceRule(const TRuleInput& In, TRuleProperties& Out) {
    static constexpr std::array<TRename, 1> Table{{{"DataSource", "MasterSource"}}};
    return OneOf(In.OldClass, {"TIBQuery", "TIBDataSet"}) && ApplyRenames(In, Table, Out);
}

// A table's named index and its definitions decide its order together.
bool TableIndexRule(const TRuleInput& In, TRuleProperties& Out) {
    if (!OneOf(In.OldClass, {"TTable", "TIBTable"})) return false;
    if (In.Name == "IndexName") {
        AddMarker(Out, "indexname", In.Value);
        return true;
    }
    if (In.Name != "IndexDefs") return false;
    AddMarker(Out, "indexdefs", In.Value);
    return true;
}

// On a table IndexFieldNames is its sort order, which the new table keeps under the
// same name (a detail link is settled with the whole object).
bool DetailFieldsRule(const TRuleInput& In, TRuleProperties& Out) {
    if (In.Name != "IndexFieldNames") return false;
    if (OneOf(In.OldClass, {"TTable", "TIBTable"})) {
        Out.push_back({In.Name, In.Value});
        return true;
    }
    static constexpr std::array<TRename, 1> Table{{{"IndexFieldNames", "DetailFields"}}};
    return OneOf(In.OldClass, {"TIBDataSet", "TIBQuery"}) && ApplyRenames(In, Table, Out);
}

// ---- Base rules ----

bool DatabaseNameRule(const TRuleInput& In, const TRuleContext& Context, TRuleProperties& Out) {
    if (In.OldClass == "TDatabase" && In.Name == "AliasName") {
        AddMarker(Out, "alias", In.Value);
        return true;
    }
    if (In.Name != "DatabaseName") return false;
    if (In.OldClass == "TDatabase") {
        AddMarker(Out, "dbname", In.Value);
        return true;
    }
    String Answer;
    if (Context.GetPropertyValue)
        Answer = Context.GetPropertyValue("DatabaseName", Unquoted(In.Value));
    if (!Answer.empty())
        Out.push_back({"Connection", Answer});
    else
        AddMarker(Out, "unbound", In.Value);
    return true;
}

bool BdeParamsRule(const TRuleInput& In, TRuleProperties& Out) {
    if (In.OldClass != "TDatabase" || In.Name != "Params.Strings") return false;
    static constexpr TParamMapping Map[] = {
        {"USER NAME", "Username"}, {"PASSWORD", "Password"}, {"SERVER NAME", "\x01server"}};
    AddMappedParams(In, Map, std::size(Map), Out);
    return true;
}

bool BdeQueryRule(const TRuleInput& In, TRuleProperties& Out) {
    if (In.Value.empty()) return false;
    if (In.OldClass == "TQuery" && In.Name == "DataSource") {
        Out.push_back({"MasterSource", In.Value});
        return true;
    }
    if (OneOf(In.OldClass, {"TQuery", "TStoredProc", "TwwQuery", "TwwStoredProc"}) &&
        In.Name == "ParamData") {
        Out.push_back({"ParamData", In.Value});
        return true;
    }
    return false;
}

void KeepRule(const TRuleInput& In, TRuleProperties& Out) {
    if (In.Name == "IndexDefs") return;
    if (NewClassPublishes(In) || In.Name == "Left" || In.Name == "Top")
        Out.push_back({In.Name, In.Value});
}

// A property that gives nothing to the new object is named in the log with its value; an
// empty collection loses nothing (an empty set does: a form holds a set only where it
// differs from the class's own default).
void NoteIfDropped(const TRuleInput& In, TRuleProperties& Out) {
    if (!Out.empty() || Trim(In.Value) == "<>") return;
    AddMarker(Out, "note",
              Format("%s was left out; %s has no counterpart",
                     {LoggedProperty(In.Name, In.Value), In.NewClass}));
}

} // namespace

// ---- Form strings ----

std::optional<TFormString> DecodeFormString(std::string_view Text) {
    size_t Pos = 0;
    SkipFormBlanks(Text, Pos);
    TFormString Out;
    if (!ReadJoinedString(Text, Pos, Out)) return std::nullopt;
    SkipFormBlanks(Text, Pos);
    if (Pos != Text.size()) return std::nullopt;
    return Out;
}

std::optional<std::vector<TFormString>> DecodeFormStringList(std::string_view Text) {
    size_t Pos = 0;
    SkipFormBlanks(Text, Pos);
    if (Pos >= Text.size() || Text[Pos] != '(') return std::nullopt;
    ++Pos;
    std::vector<TFormString> Items;
    for (;;) {
        SkipFormBlanks(Text, Pos);
        if (Pos >= Text.size()) return std::nullopt;
        if (Text[Pos] == ')') break;
        TFormString Item;
        if (!ReadJoinedString(Text, Pos, Item)) return std::nullopt;
        Items.push_back(std::move(Item));
    }
    ++Pos;
    SkipFormBlanks(Text, Pos);
    if (Pos != Text.size()) return std::nullopt;
    return Items;
}

String EncodeFormString(const TFormString& S) {
    String Out;
    bool InQuotes = false;
    for (const TFormChar& C : S) {
        if (IsQuotable(C)) {
            if (!InQuotes) Out += '\'';
            InQuotes = true;
            if (C.Code == '\'') Out += '\'';
            Out += static_cast<char>(C.Code);
            continue;
        }
        if (InQuotes) Out += '\'';
        InQuotes = false;
        String Digits = IntToStr(C.Code);
        if (Digits.size() < C.Digits) Digits.insert(0, C.Digits - Digits.size(), '0');
        Out += '#' + Digits;
    }
    if (InQuotes) Out += '\'';
    return Out.empty() ? String("''") : Out;
}

String FormStringText(const TFormString& S) {
    String Out;
    for (const TFormChar& C : S) {
        if (C.FromCode)
            AppendUtf8(Out, static_cast<char32_t>(C.Code));
        else
            Out += static_cast<char>(C.Code);
    }
    return Out;
}

TFormString FormStringOf(std::string_view Bytes) {
    TFormString Out;
    for (char C : Bytes)
        Out.push_back({static_cast<uint8_t>(C), false});
    return Out;
}

String RemoveSetMember(std::string_view Value, std::string_view Member) {
    String V(Value);
    size_t At = V.find(Member);
    if (At == String::npos) return V;
    size_t From = At;
    size_t To = At + Member.size();
    if (At > 0 && V[At - 1] == ' ')
        From = At >= 2 ? At - 2 : 0;
    else if (To < V.size() && V[To] == ',')
        To = std::min(V.size(), To + 2);
    V.erase(From, To - From);
    return V;
}

String PrefixSetMembers(std::string_view Value, const std::vector<std::string_view>& Members,
                        std::string_view Prefix) {
    String V(Value);
    for (std::string_view M : Members) {
        size_t At = V.find(M);
        if (At != String::npos) V.insert(At, Prefix);
    }
    return V;
}

// ---- Rules ----

TRuleProperties ApplyBaseRules(const TRuleInput& In, const TRuleContext& Context) {
    TRuleProperties Out;
    if (!DatabaseNameRule(In, Context, Out) && !BdeParamsRule(In, Out) && !BdeQueryRule(In, Out) &&
        !TableIndexRule(In, Out))
        KeepRule(In, Out);
    NoteIfDropped(In, Out);
    // A table's field definitions also name its fields for its master link.
    if (In.Name == "FieldDefs" && OneOf(In.OldClass, {"TTable", "TIBTable"}))
        AddMarker(Out, "fielddefs", In.Value);
    return Out;
}

TRuleProperties ApplyJexRules(const TRuleInput& In, const TRuleContext& Context) {
    TRuleProperties Out;
    bool Decided = FibDatabaseRule(In, Out) || FibTransactionRule(In, Out) ||
                   FibDataSetRule(In, Out) || FibOptionsRule(In, Out) || FibScripterRule(In, Out) ||
                   ServiceRule(In, Out) || AnyClassRule(In, Out) || IbDatabaseRule(In, Out) ||
                   ConnectionParamsRule(In, Out) || IbTransactionRule(In, Out) ||
                   IbDataSetRule(In, Out) || IbScriptRule(In, Out) || IbMasterSourceRule(In, Out) ||
                   DetailFieldsRule(In, Out) || KeyGeneratorRule(In, Out) ||
                   FibUpdateTransactionRule(In, Out);
    if (!Decided) return ApplyBaseRules(In, Context);
    NoteIfDropped(In, Out);
    return Out;
}

bool NeedsAutoCommit(std::string_view OldClass) {
    static constexpr std::array<std::string_view, 12> Classes{
        "tquery",   "ttable",   "tstoredproc",   "twwquery",   "twwtable",  "twwstoredproc",
        "tibquery", "tibtable", "tibstoredproc", "tibdataset", "tibscript", "tibsql"};
    String Lower = LowerCase(OldClass);
    return std::find(Classes.begin(), Classes.end(), Lower) != Classes.end();
}

// ---- Decisions over the whole object ----

bool IsRuleMarker(std::string_view Name) {
    return !Name.empty() && Name[0] == RuleMarker;
}

namespace {

// The markers of one object by kind (the last of a kind counts) and where each stood.
struct TObjectMarkers {
    std::vector<std::pair<String, String>> Items;

    const String* Find(std::string_view Kind) const {
        const String* Found = nullptr;
        for (const auto& [K, V] : Items)
            if (K == Kind) Found = &V;
        return Found;
    }
};

String EncodedText(const String& Text) {
    return EncodeFormString(FormStringOf(Text));
}

const TRuleProperty* FindProp(const TRuleProperties& Props, std::string_view Name) {
    for (const TRuleProperty& P : Props)
        if (P.Name == Name) return &P;
    return nullptr;
}

// "srv:/data/x.gdb", "srv/3051:C:\data\x.gdb", "\\srv\c:\x.gdb", "C:\x.gdb", "x.gdb".
void SplitServerName(const String& Value, TRuleProperties& Out) {
    String Server;
    String Path = Value;
    const bool Drive =
        Value.size() >= 2 && Value[1] == ':' &&
        ((Value[0] >= 'A' && Value[0] <= 'Z') || (Value[0] >= 'a' && Value[0] <= 'z'));
    if (Value.rfind("\\\\", 0) == 0) {
        const size_t Slash = Value.find('\\', 2);
        if (Slash != String::npos) {
            Server = Value.substr(2, Slash - 2);
            Path = Value.substr(Slash + 1);
        }
    } else if (!Drive) {
        const size_t Colon = Value.find(':');
        if (Colon != String::npos && Colon > 0) {
            Server = Value.substr(0, Colon);
            Path = Value.substr(Colon + 1);
        }
    }
    String Port;
    const size_t Slash = Server.find('/');
    if (Slash != String::npos) {
        Port = Server.substr(Slash + 1);
        Server.erase(Slash);
    }
    if (!Server.empty()) Out.push_back({"Server", EncodedText(Server)});
    if (!Port.empty()) Out.push_back({"Port", EncodedText(Port)});
    if (!Path.empty()) Out.push_back({"Database", EncodedText(Path)});
}

// Where a BDE database connects: its server name parameter, else its alias. The name
// that does not decide is named in the log.
void FinishDatabase(const TRuleObject& Object, const TObjectMarkers& Markers, std::string_view Kind,
                    TRuleProperties& Out, std::vector<String>& Notes) {
    const String* Server = Markers.Find("server");
    const String* Alias = Markers.Find("alias");
    const String* DbName = Markers.Find("dbname");
    const auto Given = [](const String* Value) { return Value && !Unquoted(*Value).empty(); };
    const std::string_view Used = Server          ? "server"
                                  : Given(Alias)  ? "alias"
                                  : Given(DbName) ? "dbname"
                                                  : "";
    if (Kind != Used) {
        const String* Left = Kind == "alias" ? Alias : Kind == "dbname" ? DbName : nullptr;
        if (Given(Left))
            Notes.push_back(Format(
                "%s: %s was left out%s; %s gives the database",
                {Object.Name, LoggedProperty(Kind == "alias" ? "AliasName" : "DatabaseName", *Left),
                 String(Kind == "alias" ? "" : " (the name its datasets used)"),
                 String(Used == "server" ? "SERVER NAME" : "AliasName")}));
        return;
    }
    if (Server) {
        auto Text = DecodeFormString(*Server);
        SplitServerName(Text ? FormStringText(*Text) : *Server, Out);
        return;
    }
    const String Name = Unquoted(Used == "alias" ? *Alias : *DbName);
    Out.push_back({"Database", EncodedText(Name)});
    Notes.push_back(Format("%s: the BDE alias '%s' became its Database; check that it names "
                           "the database (a file path or an alias of the server)",
                           {Object.Name, Name}));
}

// The isolation of a FIBPlus transaction whose mode is the default: its parameter list
// ran it, so the new transaction runs on the same list.
void FinishTransaction(const TRuleObject& Object, const TObjectMarkers& Markers,
                       std::string_view Kind, TRuleProperties& Out, std::vector<String>& Notes) {
    const String* Params = Markers.Find("trparams");
    const String* Mode = Markers.Find("tpbmode");
    if (Kind != (Mode ? "tpbmode" : "trparams")) return;
    if (Params && !FindProp(Out, "IsolationLevel")) {
        Out.push_back({"IsolationLevel", "iblCustom"});
        Out.push_back({"Params.Strings", *Params});
    } else if (Mode) {
        Out.push_back({"IsolationLevel", "iblSnapshot"});
    }
    if (Params && FindProp(Out, "IsolationLevel")->Value != "iblCustom")
        Notes.push_back(Object.Name + ": " + LoggedProperty("TRParams.Strings", *Params) +
                        " was left out; TPBMode gives the isolation");
}

// "A; B;C" as its names.
std::vector<String> SplitFieldList(std::string_view List) {
    std::vector<String> Names;
    size_t From = 0;
    while (From <= List.size()) {
        const size_t To = std::min(List.find(';', From), List.size());
        if (String Name = Trim(List.substr(From, To - From)); !Name.empty()) Names.push_back(Name);
        From = To + 1;
    }
    return Names;
}

// When the old dataset took a key from its generator, in the new one's terms; empty
// where it never did (the server's trigger gives the key).
String GeneratorModeOf(const String& When) {
    static constexpr std::array<TValueMap, 4> Modes{{{"wgOnNewRecord", "gmInsert"},
                                                     {"wgBeforePost", "gmPost"},
                                                     {"gamOnNewRecord", "gmInsert"},
                                                     {"gamOnPost", "gmPost"}}};
    for (const TValueMap& M : Modes)
        if (When == M.From) return String(M.To);
    return {};
}

void FinishKeyGenerator(const TRuleObject& Object, const TObjectMarkers& Markers,
                        std::string_view Kind, TRuleProperties& Out, std::vector<String>& Notes) {
    const bool Fib = Object.OldClass == "TpFIBDataSet";
    const String* Generator = Markers.Find("keygen");
    const String* When = Markers.Find("keygenmode");
    const String WhenName = Fib ? "AutoUpdateOptions.WhenGetGenID" : "GeneratorField.ApplyEvent";
    if (!Generator) {
        if (Kind == "keygenmode")
            Notes.push_back(Format("%s: %s was left out; no generator is named",
                                   {Object.Name, LoggedProperty(WhenName, *When)}));
        return;
    }
    if (Kind != "keygen") return;
    // What the old dataset did when the form does not say.
    const String Default = Fib ? "wgNever" : "gamOnNewRecord";
    const String& Event = When ? *When : Default;
    const String Mode = GeneratorModeOf(Event);
    if (!Mode.empty()) {
        Out.push_back({"KeyGenerator", *Generator});
        Out.push_back({"GeneratorMode", Mode});
        return;
    }
    Notes.push_back(
        Format("%s: %s was left out; with %s = %s no key was taken from it",
               {Object.Name,
                LoggedProperty(Fib ? "AutoUpdateOptions.GeneratorName" : "GeneratorField.Generator",
                               *Generator),
                WhenName, Event}));
    if (When)
        Notes.push_back(Object.Name + ": " + LoggedProperty(WhenName, *When) +
                        " was left out with its generator");
}

// The fields of the index named Name in a form's IndexDefs text, as an IndexFieldNames
// order; empty when the definitions do not give them.
String IndexOrderOf(const String& IndexDefs, const String& Name) {
    TFormObject Holder;
    try {
        Holder = ReadFormText("object H: T\r\nIndexDefs = " + IndexDefs + "\r\nend");
    } catch (const Exception&) {
        return {};
    }
    for (const TFormItem& Item : Holder.Props.at(0).Value.Items) {
        String ItemName, Fields, DescFields, CisFields;
        std::vector<String> Options;
        for (const TFormProperty& P : Item.Props) {
            if (P.Name == "Name") ItemName = P.Value.Str;
            if (P.Name == "Fields") Fields = P.Value.Str;
            if (P.Name == "DescFields") DescFields = P.Value.Str;
            if (P.Name == "CaseInsFields") CisFields = P.Value.Str;
            if (P.Name == "Options") Options = P.Value.Set;
        }
        if (!SameText(ItemName, Name) || Fields.empty()) continue;
        const auto Has = [&](std::string_view Option) {
            return std::find(Options.begin(), Options.end(), Option) != Options.end();
        };
        const auto Listed = [](const String& List, const String& Field) {
            for (const String& F : SplitFieldList(List))
                if (SameText(F, Field)) return true;
            return false;
        };
        String Order;
        for (const String& Field : SplitFieldList(Fields)) {
            Order += (Order.empty() ? "" : ";") + Field;
            if (Has("ixDescending") || Listed(DescFields, Field)) Order += " DESC";
            if (Has("ixCaseInsensitive") || Listed(CisFields, Field)) Order += " CIS";
        }
        return Order;
    }
    return {};
}

// A table's named index becomes the order of its fields where the form defines them.
void FinishTableIndex(const TRuleObject& Object, const TObjectMarkers& Markers,
                      TRuleProperties& Out, std::vector<String>& Notes) {
    if (const String* Defs = Markers.Find("indexdefs"); Defs && Trim(*Defs) != "<>")
        Notes.push_back(Object.Name + ": " + LoggedProperty("IndexDefs", *Defs) +
                        " was left out; the server's indexes serve");
    const String* Index = Markers.Find("indexname");
    if (!Index) return;
    const String Name = Unquoted(*Index);
    if (FindProp(Out, "IndexFieldNames")) {
        Notes.push_back(Format("%s: %s was left out; IndexFieldNames gives the order",
                               {Object.Name, LoggedProperty("IndexName", *Index)}));
        return;
    }
    const String* Defs = Markers.Find("indexdefs");
    const String Order = Defs ? IndexOrderOf(*Defs, Name) : String();
    if (!Order.empty()) {
        Out.push_back({"IndexFieldNames", EncodedText(Order)});
        return;
    }
    Notes.push_back(Format("%s: %s was left out; the form does not define its fields: set "
                           "IndexFieldNames to them to keep the order",
                           {Object.Name, LoggedProperty("IndexName", *Index)}));
}

// The names of the fields a form gives a dataset: its persistent fields' FieldName and
// its field definitions' Name.
std::vector<String> KnownFieldNames(const TRuleObject& Object, const TObjectMarkers& Markers) {
    std::vector<String> Names;
    const auto Collect = [&Names](const TFormProperty& P, const char* NameProp) {
        if (P.Name == NameProp && !P.Value.Str.empty()) Names.push_back(P.Value.Str);
    };
    for (const String& Nested : Object.NestedObjects) {
        try {
            for (const TFormProperty& P : ReadFormText(Nested).Props)
                Collect(P, "FieldName");
        } catch (const Exception&) {
        }
    }
    if (const String* Defs = Markers.Find("fielddefs")) {
        try {
            const TFormObject Holder =
                ReadFormText("object H: T\r\nFieldDefs = " + *Defs + "\r\nend");
            for (const TFormItem& Item : Holder.Props.at(0).Value.Items)
                for (const TFormProperty& P : Item.Props)
                    Collect(P, "Name");
        } catch (const Exception&) {
        }
    }
    return Names;
}

// Without index fields the old table linked through its primary index (no index named),
// or through an index named like the master's fields (a single-field index carries its
// field's name): the detail's fields of the master's names, where the form gives the
// detail such fields (or, for such an index, none at all). Empty, with Why, otherwise.
std::vector<String> SameNamedLink(const TRuleObject& Object, const TObjectMarkers& Markers,
                                  const String& MasterFields, String& Why) {
    const std::vector<String> MasterNames = SplitFieldList(Unquoted(MasterFields));
    const auto SameNames = [&MasterNames](const std::vector<String>& Names) {
        return Names.size() == MasterNames.size() &&
               std::equal(Names.begin(), Names.end(), MasterNames.begin(),
                          [](const String& A, const String& B) { return SameText(A, B); });
    };
    const String* IndexName = Markers.Find("indexname");
    if (IndexName && !SameNames(SplitFieldList(Unquoted(*IndexName)))) {
        Why = "the form does not define the fields of " + LoggedProperty("IndexName", *IndexName);
        return {};
    }
    const std::vector<String> Known = KnownFieldNames(Object, Markers);
    if (Known.empty() && IndexName) return SplitFieldList(Unquoted(*IndexName));
    std::vector<String> Linked;
    for (const String& Name : MasterNames) {
        const auto Found = std::find_if(Known.begin(), Known.end(),
                                        [&Name](const String& F) { return SameText(F, Name); });
        if (Found == Known.end()) {
            Why = "the form gives neither its index fields nor fields named like those of " +
                  LoggedProperty("MasterFields", MasterFields);
            return {};
        }
        Linked.push_back(*Found);
    }
    return Linked;
}

// A detail table links the first of its index fields to each of the master's fields, in
// order; the fields after them only sort the details (names only: an order's DESC and
// CIS say nothing about the link). A link that cannot be told is named in the log, never
// written half.
void FinishDetailLink(const TRuleObject& Object, const TObjectMarkers& Markers,
                      TRuleProperties& Out, std::vector<String>& Notes) {
    const TRuleProperty* Master = FindProp(Out, "MasterFields");
    if (!Master || FindProp(Out, "DetailFields")) return;
    const size_t Count = SplitFieldList(Unquoted(Master->Value)).size();
    if (Count == 0) return;
    std::vector<String> Linked;
    String Why;
    if (const TRuleProperty* Index = FindProp(Out, "IndexFieldNames")) {
        const std::vector<String> Order = SplitFieldList(Unquoted(Index->Value));
        for (size_t I = 0; I < Order.size() && I < Count; ++I)
            Linked.push_back(Order[I].substr(0, Order[I].find(' ')));
        Why = Format("its index gives %d field(s) (%s) for the %d of %s",
                     {int32_t(Order.size()), LoggedProperty("IndexFieldNames", Index->Value),
                      int32_t(Count), LoggedProperty("MasterFields", Master->Value)});
    } else {
        Linked = SameNamedLink(Object, Markers, Master->Value, Why);
    }
    if (Linked.size() < Count) {
        Notes.push_back(Format("%s: its master link needs DetailFields: %s; until it is set the "
                               "table shows every row",
                               {Object.Name, Why}));
        return;
    }
    String Fields;
    for (const String& Name : Linked)
        Fields += (Fields.empty() ? "" : ";") + Name;
    Out.push_back({"DetailFields", EncodedText(Fields)});
}

} // namespace

TRuleProperties FinishRuleObject(const TRuleObject& Object, const TRuleProperties& Props,
                                 std::vector<String>& Notes) {
    TObjectMarkers Markers;
    for (const TRuleProperty& P : Props)
        if (IsRuleMarker(P.Name)) Markers.Items.emplace_back(P.Name.substr(1), P.Value);
    const String* Unbound = Markers.Find("unbound");
    TRuleProperties Out;
    for (const TRuleProperty& P : Props) {
        if (!IsRuleMarker(P.Name)) {
            // Opening a dataset without a connection fails as the form loads.
            if (Unbound && P.Name == "Active") continue;
            Out.push_back(P);
            continue;
        }
        const String Kind = P.Name.substr(1);
        if (Kind == "note")
            Notes.push_back(Object.Name + ": " + P.Value);
        else if (Kind == "server" || Kind == "alias" || Kind == "dbname")
            FinishDatabase(Object, Markers, Kind, Out, Notes);
        else if (Kind == "tpbmode" || Kind == "trparams")
            FinishTransaction(Object, Markers, Kind, Out, Notes);
        else if (Kind == "keygen" || Kind == "keygenmode")
            FinishKeyGenerator(Object, Markers, Kind, Out, Notes);
    }
    // A generator that gave no keys leaves its step without meaning.
    const auto Step = std::find_if(
        Out.begin(), Out.end(), [](const TRuleProperty& P) { return P.Name == "GeneratorStep"; });
    if (Markers.Find("keygen") && !FindProp(Out, "KeyGenerator") && Step != Out.end()) {
        Notes.push_back(Object.Name + ": " +
                        LoggedProperty(Object.OldClass == "TpFIBDataSet"
                                           ? "AutoUpdateOptions.GeneratorStep"
                                           : "GeneratorField.IncrementBy",
                                       Step->Value) +
                        " was left out with its generator");
        Out.erase(Step);
    }
    FinishTableIndex(Object, Markers, Out, Notes);
    if (Unbound) {
        const TRuleProperty* Active = FindProp(Props, "Active");
        Notes.push_back(Format(
            "%s: %s was left out: it names no database component that was converted; set its "
            "Connection%s",
            {Object.Name, LoggedProperty("DatabaseName", *Unbound),
             Active ? " (" + LoggedProperty("Active", Active->Value) + " was left out)"
                    : String()}));
    }
    if (OneOf(Object.OldClass, {"TTable", "TIBTable"}))
        FinishDetailLink(Object, Markers, Out, Notes);
    return Out;
}

} // namespace zemfa
