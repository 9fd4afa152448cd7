#include "migwizard/Replacer.h"

#include "migwizard/FormParser.h"
#include "migwizard/PasParser.h"
#include "migwizard/UndoFile.h"
#include "rtl/Assertions.h"
#include "rtl/Classes.h"
#include "rtl/Encoding.h"
#include "rtl/FormFiles.h"
#include "rtl/ScopeGuard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zemfa {

namespace {

constexpr const char* UndoFileName = "RExpert.reu";
constexpr const char* LogName = "Wiz_Log.txt";

// A token of a text the caller keeps alive: its code and its bytes as they stand.
struct TRpToken {
    int32_t Code;
    std::string_view Text;
};

std::vector<TRpToken> Tokenize(const String& Text, bool QuotedString) {
    const auto Parser = TPasParser::Create(Text);
    Parser->SetQuotedString(QuotedString);
    std::vector<TRpToken> Tokens;
    Tokens.reserve(Text.size() / 4 + 1);
    const std::string_view View(Text);
    for (;;) {
        const int32_t Code = Parser->GetNextToken();
        if (Code == TokenEnd) break;
        const auto Start = static_cast<size_t>(Parser->PrevPos());
        Tokens.push_back(
            {Code, View.substr(Start, static_cast<size_t>(Parser->CurrPos()) - Start)});
    }
    return Tokens;
}

bool IsSpaceToken(const TRpToken& T) {
    return T.Code == TokenBlank || T.Code == TokenComment;
}

bool IsIdentChar(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_';
}

// Letters beyond ASCII (and stray bytes of other code pages) belong to identifiers, as
// the lexer reads them.
bool IsWordByte(char C) {
    return IsIdentChar(C) || static_cast<unsigned char>(C) >= 0x80;
}

bool IsDigitByte(char C) {
    return C >= '0' && C <= '9';
}

bool IsAsciiLetter(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

String FileNameOf(const String& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == String::npos ? Path : Path.substr(Slash + 1);
}

String FolderOf(const String& Path) {
    const size_t Slash = Path.rfind('/');
    if (Slash == String::npos) return String();
    return Slash == 0 ? String("/") : Path.substr(0, Slash);
}

String UpperExt(const String& Path) {
    const String Name = FileNameOf(Path);
    const size_t Dot = Name.rfind('.');
    return Dot == String::npos ? String() : UpperCase(Name.substr(Dot));
}

// Path of Name in Folder, matched without case when no entry has that exact name (the
// sources were written on a file system that ignores case).
String ResolveInFolder(const String& Folder, const String& Name) {
    const String Exact = JoinPath(Folder, Name);
    if (IsRegularFile(Exact)) return Exact;
    DIR* Dir = opendir(Folder.empty() ? "." : Folder.c_str());
    if (!Dir) return String();
    String Found;
    while (const dirent* Entry = readdir(Dir)) {
        if (SameText(Entry->d_name, Name) && IsRegularFile(JoinPath(Folder, Entry->d_name))) {
            Found = JoinPath(Folder, Entry->d_name);
            break;
        }
    }
    closedir(Dir);
    return Found;
}

String ReadFileBytes(const String& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    if (!In) throw EFOpenError(Format(SFOpenErrorEx, {FileName, String(std::strerror(errno))}));
    return String(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The unit names of a uses-clause text such as ", DBAccess, Jex".
std::vector<String> UnitNames(const String& List) {
    std::vector<String> Names;
    size_t Start = 0;
    while (Start <= List.size()) {
        size_t End = List.find(',', Start);
        if (End == String::npos) End = List.size();
        const String Name = Trim(List.substr(Start, End - Start));
        if (!Name.empty()) Names.push_back(Name);
        Start = End + 1;
    }
    return Names;
}

// Upper-cased identifiers of the uses clause that begins after token From.
std::vector<String> ClauseUnits(const std::vector<TRpToken>& Tokens, size_t From) {
    std::vector<String> Units;
    for (size_t I = From; I < Tokens.size() && Tokens[I].Code != lxPasSemicolon; ++I)
        if (Tokens[I].Code == TokenIdent) Units.push_back(UpperCase(Tokens[I].Text));
    return Units;
}

size_t NextSolid(const std::vector<TRpToken>& Tokens, size_t I) {
    for (++I; I < Tokens.size(); ++I)
        if (!IsSpaceToken(Tokens[I])) return I;
    return Tokens.size();
}

size_t PrevSolid(const std::vector<TRpToken>& Tokens, size_t I) {
    while (I-- > 0)
        if (!IsSpaceToken(Tokens[I])) return I;
    return Tokens.size();
}

// "A, B: Class;" - the token at I is the class of a field or variable declaration: the
// names it declares, in order; none elsewhere.
std::vector<String> FieldDeclarationNames(const std::vector<TRpToken>& Tokens, size_t I) {
    const size_t Next = NextSolid(Tokens, I);
    if (Next == Tokens.size() || Tokens[Next].Code != lxPasSemicolon) return {};
    const size_t Colon = PrevSolid(Tokens, I);
    if (Colon == Tokens.size() || Tokens[Colon].Code != lxPasColon) return {};
    std::vector<String> Names;
    size_t Name = PrevSolid(Tokens, Colon);
    for (;;) {
        if (Name == Tokens.size() || Tokens[Name].Code != TokenIdent) return {};
        Names.insert(Names.begin(), String(Tokens[Name].Text));
        const size_t Before = PrevSolid(Tokens, Name);
        if (Before != Tokens.size() && Tokens[Before].Code == lxPasComma) {
            Name = PrevSolid(Tokens, Before);
            continue;
        }
        // "function F: TDatabase;" declares a result type, not a field.
        if (Before != Tokens.size() && (SameText(Tokens[Before].Text, "function") ||
                                        SameText(Tokens[Before].Text, "property")))
            return {};
        return Names;
    }
}

// "= class", "= record", "= interface", "= object" (or a bare "record") opens a scope of
// fields that "end" closes; "= class;" and "= class of" do not.
bool OpensFieldScope(const std::vector<TRpToken>& Tokens, size_t I) {
    const TRpToken& T = Tokens[I];
    if (T.Code == TokenIdent && SameText(T.Text, "record")) return true;
    const bool Kind =
        T.Code == lxPasOBJECT ||
        (T.Code == TokenIdent && (SameText(T.Text, "class") || SameText(T.Text, "interface")));
    const size_t Before = PrevSolid(Tokens, I);
    if (!Kind || Before == Tokens.size() || Tokens[Before].Code != lxPasEquals) return false;
    size_t Next = NextSolid(Tokens, I);
    if (Next != Tokens.size() && Tokens[Next].Code == lxPasLeftParen) {
        while (Next < Tokens.size() && Tokens[Next].Code != lxPasRightParen)
            ++Next;
        Next = NextSolid(Tokens, Next);
    }
    return Next != Tokens.size() && Tokens[Next].Code != lxPasSemicolon &&
           !(Tokens[Next].Code == TokenIdent && SameText(Tokens[Next].Text, "of"));
}

// The field scope of each token: 0 outside any, else a number of its own per scope.
std::vector<int32_t> FieldScopes(const std::vector<TRpToken>& Tokens) {
    std::vector<int32_t> Scopes(Tokens.size(), 0);
    std::vector<int32_t> Open;
    int32_t Last = 0;
    for (size_t I = 0; I < Tokens.size(); ++I) {
        if (OpensFieldScope(Tokens, I))
            Open.push_back(++Last);
        else if (Tokens[I].Code == lxPasEND && !Open.empty())
            Open.pop_back();
        Scopes[I] = Open.empty() ? 0 : Open.back();
    }
    return Scopes;
}

// The text's own line break: that of its first line.
String LineBreakOf(std::string_view Text) {
    const size_t Break = Text.find_first_of("\r\n");
    if (Break == std::string_view::npos) return "\r\n";
    if (Text[Break] == '\n') return "\n";
    return Break + 1 < Text.size() && Text[Break + 1] == '\n' ? "\r\n" : "\r";
}

String EncodeText(const String& Text, TTextEncoding Encoding) {
    switch (Encoding) {
    case TTextEncoding::Utf16Bom: {
        const TBytes Bytes = TEncoding::Unicode().GetBytes(std::string_view(Text));
        return String("\xFF\xFE") + String(Bytes.begin(), Bytes.end());
    }
    case TTextEncoding::Utf8Bom:
        return String("\xEF\xBB\xBF") + Text;
    case TTextEncoding::Ansi:
        break;
    }
    return Text;
}

String DecodeText(const String& Bytes, TTextEncoding& Encoding) {
    if (Bytes.size() >= 2 && Bytes.compare(0, 2, "\xFF\xFE") == 0) {
        Encoding = TTextEncoding::Utf16Bom;
        const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
        return TEncoding::Unicode().GetString(std::span<const uint8_t>(Data + 2, Bytes.size() - 2));
    }
    if (Bytes.size() >= 3 && Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        Encoding = TTextEncoding::Utf8Bom;
        return Bytes.substr(3);
    }
    // Kept as the bytes stand: only ASCII identifiers change, every other byte of the
    // file comes back unchanged whatever code page it was written in.
    Encoding = TTextEncoding::Ansi;
    return Bytes;
}

} // namespace

// ---- TReplaceOptions ----

String TReplaceOptions::Caption() const {
    return FSourceName + " Migration Wizard";
}

void TReplaceOptions::LoadFromIniFile(TOptionsIniFile& IniFile, const String& Section) {
    const int32_t D = IniFile.ReadInteger(Section, "Dest", static_cast<int32_t>(Dest));
    Dest = D == sdDirectory ? sdDirectory : sdProject;
    Directory = IniFile.ReadString(Section, "Directory", Directory);
    IncludeSubDirs = IniFile.ReadBool(Section, "IncludeSubDirs", IncludeSubDirs);
    MakeBackup = IniFile.ReadBool(Section, "MakeBackup", MakeBackup);
    WriteLog = IniFile.ReadBool(Section, "WriteLog", WriteLog);
    ViewLog = IniFile.ReadBool(Section, "ViewLog", ViewLog);
}

void TReplaceOptions::SaveToIniFile(TOptionsIniFile& IniFile, const String& Section) const {
    IniFile.WriteInteger(Section, "Dest", static_cast<int32_t>(Dest));
    IniFile.WriteString(Section, "Directory", Directory);
    IniFile.WriteBool(Section, "IncludeSubDirs", IncludeSubDirs);
    IniFile.WriteBool(Section, "MakeBackup", MakeBackup);
    IniFile.WriteBool(Section, "WriteLog", WriteLog);
    IniFile.WriteBool(Section, "ViewLog", ViewLog);
}

// ---- Project files ----

TProjectInfo ParseProjectFile(const String& DprFileName) {
    TTextEncoding Encoding;
    return ParseProjectText(TComponentReplacer::ReadTextFile(DprFileName, Encoding), DprFileName);
}

TProjectInfo ParseProjectText(const String& Text, const String& DprFileName) {
    TProjectInfo Project;
    Project.FileName = DprFileName;
    const String Folder = FolderOf(DprFileName);
    const std::vector<TRpToken> Tokens = Tokenize(Text, true);
    bool InUses = false;
    for (size_t I = 0; I < Tokens.size(); ++I) {
        const TRpToken& T = Tokens[I];
        if (T.Code == lxPasUSES) {
            InUses = true;
        } else if (T.Code == lxPasSemicolon) {
            InUses = false;
        } else if (InUses && T.Code == TokenIdent && SameText(T.Text, "in")) {
            const size_t Next = NextSolid(Tokens, I);
            if (Next == Tokens.size() || Tokens[Next].Code != TokenString ||
                Tokens[Next].Text.size() < 2)
                continue;
            String Path(Tokens[Next].Text.substr(1, Tokens[Next].Text.size() - 2));
            std::replace(Path.begin(), Path.end(), '\\', '/');
            Project.Modules.push_back(Path.front() == '/' ? Path : JoinPath(Folder, Path));
            I = Next;
        }
    }
    return Project;
}

// ---- TComponentReplacer ----

struct TComponentReplacer::TRunState {
    String TempFolder;
    // The files whose converted copy waits in the temporary folder, in processing order.
    std::vector<String> Changed;
};

TComponentReplacer::TComponentReplacer(TFormParserFactory FormParserClass,
                                       const String& OldUsesUnit, const String& NewUsesList,
                                       TReplaceOptions* AReplaceOptions)
    : FFormParserClass(std::move(FormParserClass)), FOldUsesUnits{UpperCase(OldUsesUnit)},
      FNewUsesList(NewUsesList), FReplaceOptions(AReplaceOptions) {
    FLog.SetHeader(FReplaceOptions->Caption() + " log");
    FLog.SetCreationTimeString("Created at:");
    FLog.SetEmptyLineAfterString(true);
}

TComponentReplacer::~TComponentReplacer() = default;

TFormParser& TComponentReplacer::FormParser() {
    // Made on first use: the factory may call virtual members of the subclass.
    if (!FFormParser) {
        FFormParser = FFormParserClass();
        FFormParser->SetOnGetPropertyValue([this](const String& PropName, const String& Value) {
            return DoGetPropertyValue(PropName, Value);
        });
    }
    return *FFormParser;
}

void TComponentReplacer::AddReplacePair(const String& OldComp, const String& NewComp) {
    FNewComps.push_back(NewComp);
    const auto Less = [](const TPair& A, const String& B) { return CompareText(A.OldName, B) < 0; };
    const auto At = std::lower_bound(FOldComps.begin(), FOldComps.end(), OldComp, Less);
    // A duplicate old name keeps its first pair.
    if (At != FOldComps.end() && SameText(At->OldName, OldComp)) return;
    FOldComps.insert(At, {OldComp, static_cast<int32_t>(FNewComps.size() - 1)});
}

void TComponentReplacer::ClearPairs() {
    FOldComps.clear();
    FNewComps.clear();
}

bool TComponentReplacer::FindNewClass(std::string_view OldName, String& NewName) const {
    const auto Less = [](const TPair& A, std::string_view B) {
        return CompareText(A.OldName, B) < 0;
    };
    const auto At = std::lower_bound(FOldComps.begin(), FOldComps.end(), OldName, Less);
    if (At == FOldComps.end() || !SameText(At->OldName, OldName)) return false;
    NewName = FNewComps[static_cast<size_t>(At->NewIndex)];
    return true;
}

String TComponentReplacer::GetNewClassText(const String& /*OldName*/, const String& NewName,
                                           const TClassTextContext& /*Context*/) {
    return NewName;
}

String TComponentReplacer::ReplaceIdent(const String& Ident, const TClassTextContext& Context) {
    String NewName;
    if (!FindNewClass(Ident, NewName)) return Ident;
    return GetNewClassText(Ident, NewName, Context);
}

void TComponentReplacer::AddOldUsesUnit(const String& UnitName) {
    FOldUsesUnits.push_back(UpperCase(UnitName));
}

void TComponentReplacer::CommitFile(const String& Source, const String& Dest) {
    struct stat St;
    if (lstat(Dest.c_str(), &St) == 0) CheckReplaceable(Dest);
    // Each file is flushed before it is renamed into place; the folders' entries are
    // flushed once at the end (SyncPendingFolders).
    const String Folder = WriteFileDurably(Dest, ReadFileBytes(Source), false);
    if (std::find(FPendingFolders.begin(), FPendingFolders.end(), Folder) == FPendingFolders.end())
        FPendingFolders.push_back(Folder);
}

void TComponentReplacer::SyncPendingFolders() {
    std::vector<String> Folders;
    Folders.swap(FPendingFolders);
    for (const String& Folder : Folders)
        SyncFolder(Folder);
}

void TComponentReplacer::ViewLogFile(const String& FileName) {
    // The desktop's opener, started without a shell so that no file name is parsed.
    char* const Argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(FileName.c_str()),
                          nullptr};
    pid_t Pid;
    if (posix_spawnp(&Pid, "xdg-open", nullptr, nullptr, Argv, environ) == 0)
        waitpid(Pid, nullptr, 0);
}

String TComponentReplacer::DoGetPropertyValue(const String& PropName, const String& OldPropValue) {
    ZEMFA_ASSERT(PropName == "DatabaseName");
    // A database on the form being converted wins over one of another form.
    String Found;
    for (const auto& [Alias, Component] : FDBList) {
        if (!SameText(Alias, OldPropValue)) continue;
        if (SameText(Component.substr(0, Component.find('.')), FCurrentForm)) return Component;
        Found = Component;
    }
    return Found;
}

String TComponentReplacer::LogFileName() const {
    if (!FReplaceOptions->WriteLog) return String();
    return JoinPath(BaseFolder(), LogName);
}

String TComponentReplacer::BaseFolder() const {
    if (FReplaceOptions->Dest == sdDirectory) return FReplaceOptions->Directory;
    return FolderOf(FProject.FileName);
}

// ---- Unit text ----

int32_t TComponentReplacer::RewritePasText(const String& Text, const String& FileName, String& Out,
                                           std::vector<String>* FormFiles) {
    const std::vector<TRpToken> Tokens = Tokenize(Text, true);
    const std::vector<String> NewUnits = UnitNames(FNewUsesList);
    const String LineBreak = LineBreakOf(Text);
    Out.clear();
    Out.reserve(Text.size() + 64);
    int32_t Changes = 0;
    int32_t Depth = 0;
    bool InUses = false;
    std::vector<String> Clause;
    // Field declarations of old classes, and how many names each scope declares of each.
    std::vector<TClassTextContext> Fields;
    std::vector<size_t> FieldAt(Tokens.size(), SIZE_MAX);
    std::map<std::pair<int32_t, String>, int32_t> ScopeCounts;
    std::vector<int32_t> Scopes;
    for (size_t I = 0; I < Tokens.size(); ++I) {
        const TRpToken& T = Tokens[I];
        if (T.Code == lxPasUSES) InUses = true;
        if (T.Code == lxPasSemicolon) InUses = false;
        if (T.Code == lxPasLeftParen) ++Depth;
        if (T.Code == lxPasRightParen) Depth = std::max(0, Depth - 1);
        if (T.Code != TokenIdent || InUses || Depth > 0) continue;
        const size_t Next = NextSolid(Tokens, I);
        String NewName;
        if (Next == Tokens.size() || Tokens[Next].Code != lxPasSemicolon ||
            !FindNewClass(T.Text, NewName))
            continue;
        std::vector<String> Names = FieldDeclarationNames(Tokens, I);
        if (Names.empty()) continue;
        if (Scopes.empty()) Scopes = FieldScopes(Tokens);
        ScopeCounts[{Scopes[I], UpperCase(T.Text)}] += static_cast<int32_t>(Names.size());
        FieldAt[I] = Fields.size();
        Fields.push_back({std::move(Names), 0, LineBreak});
    }
    for (size_t I = 0; I < Tokens.size(); ++I) {
        if (FieldAt[I] != SIZE_MAX)
            Fields[FieldAt[I]].ScopeFieldCount =
                ScopeCounts[{Scopes[I], UpperCase(Tokens[I].Text)}];
    }
    InUses = false;
    bool Extended = false;
    const TClassTextContext Plain{{}, 0, LineBreak};
    for (size_t I = 0; I < Tokens.size(); ++I) {
        const TRpToken& T = Tokens[I];
        if (T.Code == TokenComment) {
            String Comment(T.Text);
            HandleComment(Comment, FileName, Changes, FormFiles);
            Out += Comment;
            continue;
        }
        if (T.Code == lxPasUSES) {
            InUses = true;
            Extended = false;
            Clause = ClauseUnits(Tokens, I + 1);
        } else if (T.Code == lxPasSemicolon) {
            InUses = false;
        } else if (T.Code == TokenIdent && InUses && !Extended &&
                   std::find(FOldUsesUnits.begin(), FOldUsesUnits.end(), UpperCase(T.Text)) !=
                       FOldUsesUnits.end()) {
            Out += T.Text;
            // After the first unit of the old library only, and only the units the
            // clause lacks, so a second run adds nothing.
            Extended = true;
            bool Added = false;
            for (const String& Unit : NewUnits) {
                if (std::find(Clause.begin(), Clause.end(), UpperCase(Unit)) != Clause.end())
                    continue;
                Out += ", " + Unit;
                Added = true;
            }
            if (Added) ++Changes;
            continue;
        } else if (T.Code == TokenIdent) {
            String NewName;
            if (FindNewClass(T.Text, NewName)) {
                const TClassTextContext& Context =
                    FieldAt[I] == SIZE_MAX ? Plain : Fields[FieldAt[I]];
                Out += GetNewClassText(String(T.Text), NewName, Context);
                ++Changes;
                continue;
            }
        }
        Out += T.Text;
    }
    return Changes;
}

void TComponentReplacer::HandleComment(String& Comment, const String& FileName, int32_t& Changes,
                                       std::vector<String>* FormFiles) {
    const String Upper = UpperCase(Comment);
    if (Upper.rfind("{$R ", 0) == 0 || Upper.rfind("{$RESOURCE ", 0) == 0) {
        const size_t D = Comment.rfind('.');
        if (D == String::npos || D + 3 >= Comment.size() || !FormFiles) return;
        const String Ext = Upper.substr(D, 4);
        if (Ext != ".DFM" && Ext != ".NFM") return;
        if (D + 4 < Comment.size() && IsAsciiLetter(Comment[D + 4])) return;
        String Name;
        if (D >= 2 && Comment[D - 1] == '*' && Comment[D - 2] == ' ') {
            const String Base = FileNameOf(FileName);
            const size_t Dot = Base.rfind('.');
            Name = (Dot == String::npos ? Base : Base.substr(0, Dot)) + Ext;
        } else if (D >= 1 && Comment[D - 1] != '*') {
            size_t Start = D;
            while (Start > 0 && IsIdentChar(Comment[Start - 1]))
                --Start;
            if (Start == D) return;
            Name = Comment.substr(Start, D - Start) + Comment.substr(D, 4);
        }
        if (Name.empty()) return;
        const String Form = ResolveInFolder(FolderOf(FileName), Name);
        if (!Form.empty() &&
            std::find(FormFiles->begin(), FormFiles->end(), Form) == FormFiles->end())
            FormFiles->push_back(Form);
        return;
    }
    // Comment text has no strings: an apostrophe ("it's") must not hide the names after
    // it, so identifiers are the runs of identifier characters.
    String Result;
    size_t I = 0;
    while (I < Comment.size()) {
        size_t End = I;
        while (End < Comment.size() && IsWordByte(Comment[End]))
            ++End;
        if (End == I) {
            Result += Comment[I++];
            continue;
        }
        const std::string_view Word(Comment.data() + I, End - I);
        String NewName;
        if (!IsDigitByte(Word.front()) && FindNewClass(Word, NewName)) {
            Result += NewName;
            ++Changes;
        } else {
            Result += Word;
        }
        I = End;
    }
    Comment = Result;
}

// ---- Form text ----

int32_t TComponentReplacer::RewriteFormText(const String& Text, String& Out) {
    Out.clear();
    Out.reserve(Text.size() + 64);
    TFormParser& Parser = FormParser();
    int32_t Changes = 0;
    int32_t Depth = -1;
    bool ExpectName = false;
    bool ExpectClass = false;
    int32_t KeywordPos = 0;
    size_t OutPos = 0;
    String ObjectName;
    FCurrentForm.clear();
    const auto Lexer = TPasParser::Create(Text);
    for (;;) {
        // Keywords count only where a line opens with them: a component may be named
        // Item, Object or End.
        const int32_t Code = Lexer->GetNextFormToken();
        if (Code == TokenEnd) break;
        String Piece = Lexer->Lexem();
        if (Code == lxPasOBJECT || Code == lxPasINHERITED || Code == lxPasINLINE) {
            // An inherited block of a converted object is converted like its ancestor's.
            ++Depth;
            ExpectName = true;
            KeywordPos = static_cast<int32_t>(Lexer->PrevPos());
            OutPos = Out.size();
        } else if (Code == lxPasITEM) {
            ++Depth;
        } else if (Code == lxPasEND) {
            --Depth;
        } else if (Code == TokenIdent && ExpectName) {
            ExpectName = false;
            ExpectClass = true;
            ObjectName = Piece;
            // An inherited form's root names the form as well.
            if (Depth == 0 && FCurrentForm.empty()) FCurrentForm = Piece;
        } else if (Code == TokenIdent && ExpectClass) {
            ExpectClass = false;
            String NewName;
            if (FindNewClass(Piece, NewName)) {
                ++Changes;
                Parser.SetNewClassName(NewName);
                int32_t Pos = KeywordPos;
                if (Parser.ParseString(Text, "<object>", Pos)) {
                    const int32_t End = Parser.ObjectEnd();
                    String Made = Parser.MakeObject(Depth);
                    for (const String& Note : Parser.Notes())
                        FLog.WriteLine(Note);
                    // A form written with LF line breaks keeps them.
                    const std::string_view Original(Text.data() + KeywordPos,
                                                    static_cast<size_t>(End - KeywordPos));
                    if (Original.find('\n') != std::string_view::npos &&
                        Original.find("\r\n") == std::string_view::npos)
                        Made.erase(std::remove(Made.begin(), Made.end(), '\r'), Made.end());
                    Out.resize(OutPos);
                    Out += Made;
                    // The rest is read on after the object's "end".
                    Lexer->SetPos(End);
                    --Depth;
                    continue;
                }
                // Only the class name changes: properties the new class lacks stay.
                ++FUnrebuiltObjects;
                FLog.WriteLine(Format("Warning: %s could not be rebuilt; only its class was "
                                      "changed to %s: check its properties",
                                      {ObjectName, NewName}));
                Piece = NewName;
            }
        }
        Out += Piece;
    }
    return Changes;
}

void TComponentReplacer::CollectAliasesFromText(const String& Text) {
    String Root;
    String Name;
    String Class;
    String LastIdent;
    bool ExpectName = false;
    bool ExpectClass = false;
    const auto Lexer = TPasParser::Create(Text);
    Lexer->SetQuotedString(false);
    for (;;) {
        const int32_t Code = Lexer->GetNextFormToken();
        if (Code == TokenEnd) break;
        const TRpToken T{Code, std::string_view(Lexer->Lexem())};
        if (Code == lxPasOBJECT || Code == lxPasINHERITED || Code == lxPasINLINE) {
            ExpectName = true;
        } else if (Code == lxPasEND) {
            Name.clear();
            Class.clear();
        } else if (Code == TokenIdent) {
            if (ExpectName) {
                Name = String(T.Text);
                if (Root.empty()) Root = Name;
                ExpectName = false;
                ExpectClass = true;
            } else if (ExpectClass) {
                Class = String(T.Text);
                ExpectClass = false;
            }
            LastIdent = String(T.Text);
        } else if (Code == TokenString && SameText(Class, "TDatabase") &&
                   SameText(LastIdent, "DatabaseName")) {
            const String Value = Root + "." + Name;
            // Kept per form: the alias look-up prefers the form's own database.
            auto At = std::find_if(FDBList.begin(), FDBList.end(), [&](const auto& Item) {
                return SameText(Item.first, T.Text) &&
                       SameText(Item.second.substr(0, Item.second.find('.')), Root);
            });
            if (At != FDBList.end())
                At->second = Value;
            else
                FDBList.emplace_back(String(T.Text), Value);
        }
    }
}

// ---- File storage ----

String TComponentReplacer::ReadTextFile(const String& FileName, TTextEncoding& Encoding) {
    return DecodeText(ReadFileBytes(FileName), Encoding);
}

void TComponentReplacer::WriteTextFile(const String& FileName, const String& Text,
                                       TTextEncoding Encoding) {
    WriteWholeFile(FileName, EncodeText(Text, Encoding));
}

String TComponentReplacer::ReadFormFile(const String& FileName, TTextEncoding& Encoding,
                                        bool& IsBinary, TRCData& RCData) {
    const String Bytes = ReadFileBytes(FileName);
    Encoding = TTextEncoding::Ansi;
    IsBinary = true;
    RCData = TRCData();
    if (IsFormResource(Bytes)) {
        const TFormResource Resource = ReadFormResource(Bytes);
        RCData.Name = Resource.Name;
        RCData.Flags = Resource.Flags;
        RCData.Size = static_cast<uint32_t>(Resource.Data.size());
        return ObjectBinaryToText(Resource.Data);
    }
    if (Bytes.compare(0, 4, "TPF0") == 0) {
        RCData.Resource = false;
        RCData.Size = static_cast<uint32_t>(Bytes.size());
        return ObjectBinaryToText(Bytes);
    }
    IsBinary = false;
    return DecodeText(Bytes, Encoding);
}

void TComponentReplacer::WriteFormFile(const String& FileName, const String& Text,
                                       TTextEncoding Encoding, bool IsBinary,
                                       const TRCData& RCData) {
    if (!IsBinary) {
        WriteTextFile(FileName, Text, Encoding);
        return;
    }
    String Data = ObjectTextToBinary(Text);
    if (RCData.Resource) Data = WriteFormResource({RCData.Name, RCData.Flags, std::move(Data)});
    WriteWholeFile(FileName, Data);
}

// ---- A run ----

bool TComponentReplacer::PerformReplace() {
    TScopeGuard CloseLog([&] { FLog.CloseLogFile(); });
    try {
        return ReplaceFiles();
    } catch (const Exception& E) {
        // The log tells why the run stopped, when it can still be written.
        try {
            FLog.WriteLine(E.Message());
        } catch (const Exception&) { // the first error is the one to report
        }
        throw;
    }
}

bool TComponentReplacer::ReplaceFiles() {
    TReplaceOptions& Options = *FReplaceOptions;
    FUndoList.clear();
    FUnitList.clear();
    FChangedFilesCount = 0;
    if (Options.Dest == sdDirectory && !IsFolder(Options.Directory))
        throw EReplaceRefused(Format("Folder \"%s\" does not exist.", {Options.Directory}));
    if (Options.Dest == sdProject && FProject.FileName.empty())
        throw EReplaceRefused("No project is open.");
    if (Options.MakeBackup) {
        if (Options.BackupDir.empty()) throw EReplaceRefused("No backup folder is given.");
        CheckBackupFolder();
    }

    TRunState Run;
    TScopeGuard Cleanup([&] {
        if (!Run.TempFolder.empty()) DeleteFolderTree(Run.TempFolder);
        FUnitList.clear();
    });
    if (Options.WriteLog) FLog.OpenLogFile(LogFileName());
    InitUnitList(Run);
    CreateBackupFolder();
    FLog.WriteLine("Allocating temporary folder");
    RemoveStaleTempFolders("$DS");
    Run.TempFolder = CreateTempFolder("$DS", 1);
    if (Run.TempFolder.empty())
        throw EReplaceRefused(Format("Cannot create a temporary folder in \"%s\". %s.",
                                     {TempFolderBase(), String(std::strerror(errno))}));

    FDBList.clear();
    const size_t UnitCount = FUnitList.size();
    // Copies: converting a unit appends its forms to the list.
    for (size_t I = 0; I < UnitCount; ++I)
        ProcessFile(Run, String(FUnitList[I]));
    // Every form's aliases are known before any form is converted, in both modes.
    for (size_t I = UnitCount; I < FUnitList.size(); ++I)
        CollectDatabaseAliases(FUnitList[I]);
    for (size_t I = UnitCount; I < FUnitList.size(); ++I)
        ProcessFile(Run, String(FUnitList[I]));

    SecureOriginals(Run);
    CommitChanges(Run);
    if (Options.MakeBackup) FLog.WriteLine(Format("Backup file: %s", {UndoFilePath()}));
    FLog.WriteLine("Removing temporary folder");
    DeleteFolderTree(Run.TempFolder);
    Run.TempFolder.clear();
    FUnitList.clear();
    FLog.WriteLine(SReplaceSucceeded);
    FLog.CloseLogFile();
    if (Options.WriteLog && Options.ViewLog) ViewLogFile(LogFileName());
    return true;
}

String TComponentReplacer::UndoFilePath() const {
    return JoinPath(FReplaceOptions->BackupDir, UndoFileName);
}

void TComponentReplacer::CheckBackupFolder() const {
    const String OldUndo = UndoFilePath();
    struct stat St;
    if (FReplaceOptions->OverwriteBackup || lstat(OldUndo.c_str(), &St) != 0) return;
    // Only an undo file of a run that changed nothing may be written over: the backups
    // any other one names may be the only copies of the originals. One that cannot be
    // read may name them too.
    std::vector<TUndoEntry> Entries;
    String Error;
    try {
        if (S_ISREG(St.st_mode) && ParseUndoFile(ReadFileBytes(OldUndo), Entries, Error) &&
            Entries.empty())
            return;
    } catch (const Exception&) { // unreadable: it may name backups all the same
    }
    throw EBackupInUse(Format("Backup folder \"%s\" already holds the undo file \"%s\" of an "
                              "earlier run; restore from it or choose another backup folder.",
                              {FReplaceOptions->BackupDir, OldUndo}));
}

void TComponentReplacer::InitUnitList(TRunState& /*Run*/) {
    TReplaceOptions& Options = *FReplaceOptions;
    FUnrebuiltObjects = 0;
    FLog.WriteLine("Initializing unit list");
    if (Options.Dest == sdDirectory) {
        ScanFolder(Options.Directory, Options.IncludeSubDirs);
    } else {
        std::vector<String> Lines;
        for (const String& Line : SplitLines(Options.ModuleList))
            if (!Trim(Line).empty()) Lines.push_back(Trim(Line));
        std::vector<bool> Matched(Lines.size(), false);
        for (const String& Module : FProject.Modules) {
            if (UpperExt(Module) != ".PAS") continue;
            for (size_t I = 0; I < Lines.size(); ++I) {
                if (!Matched[I] && SameText(Lines[I], FileNameOf(Module))) {
                    Lines[I] = Module;
                    Matched[I] = true;
                    break;
                }
            }
        }
        for (size_t I = 0; I < Lines.size(); ++I) {
            // A name that is no unit of the project would be looked for in the current
            // folder, which may hold anything.
            if (Matched[I])
                FUnitList.push_back(Lines[I]);
            else
                FLog.WriteLine(Format("Skipping unit that is not in the project: %s", {Lines[I]}));
        }
    }
    TFormParser& Parser = FormParser();
    Parser.SetConnectionDefFileName(Options.ConnectionDefFileName);
    Parser.SetDriverConfFileName(Options.DriverConfFileName);
}

void TComponentReplacer::ScanFolder(const String& Folder, bool IncludeSubDirs) {
    DIR* Dir = opendir(Folder.c_str());
    if (!Dir) return;
    std::vector<String> Names;
    while (const dirent* Entry = readdir(Dir)) {
        const String Name = Entry->d_name;
        if (Name != "." && Name != "..") Names.push_back(Name);
    }
    closedir(Dir);
    // One order on every file system, so logs and undo files compare.
    std::sort(Names.begin(), Names.end());
    for (const String& Name : Names) {
        const String Path = JoinPath(Folder, Name);
        struct stat St;
        if (lstat(Path.c_str(), &St) != 0) continue;
        // A linked unit is converted as project mode does (written through the link);
        // a linked folder is not entered, so no link loop can catch the scan.
        if (S_ISDIR(St.st_mode)) {
            if (IncludeSubDirs) ScanFolder(Path, true);
            continue;
        }
        if (S_ISLNK(St.st_mode) && !IsRegularFile(Path)) continue;
        const String Ext = UpperExt(Name);
        if (Ext == ".PAS" || Ext == ".DPR") FUnitList.push_back(Path);
    }
}

void TComponentReplacer::CreateBackupFolder() {
    if (!FReplaceOptions->MakeBackup) return;
    FLog.WriteLine("Creating backup folder");
    // Folder and cause follow the wizard's text: a full disk is told from a bad name.
    if (!ForceFolders(FReplaceOptions->BackupDir))
        throw EFCreateError(Format("Failed to create directory. \"%s\": %s.",
                                   {FReplaceOptions->BackupDir, String(std::strerror(errno))}));
}

String TComponentReplacer::RelativeName(const String& FileName) const {
    String Base = BaseFolder();
    if (!Base.empty() && Base.back() != '/') Base += '/';
    if (!Base.empty() && FileName.compare(0, Base.size(), Base) == 0)
        return FileName.substr(Base.size());
    // A project unit outside the project's folder keeps its whole path below a folder
    // of its own, so it meets no file of the project.
    return "_outside" + (FileName.front() == '/' ? FileName : "/" + FileName);
}

void TComponentReplacer::ProcessFile(TRunState& Run, const String& FileName) {
    FLog.WriteLine(Format("Processing file: %s", {FileName}));
    const String Target = JoinPath(Run.TempFolder, RelativeName(FileName));
    if (!ForceFolders(FolderOf(Target)))
        throw EFCreateError(
            Format(SFCreateErrorEx, {FolderOf(Target), String(std::strerror(errno))}));
    const int32_t Before = FChangedFilesCount;
    const String Ext = UpperExt(FileName);
    TTextEncoding Encoding;
    String Out;
    int32_t Changes;
    if (Ext != ".PAS" && Ext != ".DPR") {
        bool IsBinary;
        TRCData RCData;
        const String Text = ReadFormFile(FileName, Encoding, IsBinary, RCData);
        Changes = RewriteFormText(Text, Out);
        if (Changes > 0) {
            WriteFormFile(Target, Out, Encoding, IsBinary, RCData);
            ++FChangedFilesCount;
        }
    } else {
        const String Text = ReadTextFile(FileName, Encoding);
        std::vector<String> Forms;
        Changes = RewritePasText(Text, FileName, Out, &Forms);
        if (Out != Text) {
            WriteTextFile(Target, Out, Encoding);
            ++FChangedFilesCount;
        }
        for (const String& Form : Forms)
            if (std::find(FUnitList.begin(), FUnitList.end(), Form) == FUnitList.end())
                FUnitList.push_back(Form);
    }
    FLog.WriteLine(Changes > 0 ? IntToStr(Changes) + " change(s)" : String("No changes"));
    if (FChangedFilesCount > Before) Run.Changed.push_back(FileName);
}

// Everything a stop at any later point needs is on disk before the first original is
// touched: each file to change may be replaced, its backup is flushed, and so is the
// undo file that names them all.
void TComponentReplacer::SecureOriginals(TRunState& Run) {
    for (const String& FileName : Run.Changed)
        CheckReplaceable(FileName);
    if (!FReplaceOptions->MakeBackup) return;
    // Its backups are about to be overwritten: it could no longer give the originals.
    if (FReplaceOptions->OverwriteBackup) RemoveFileDurably(UndoFilePath());
    String Root = AbsolutePath(FReplaceOptions->BackupDir);
    while (Root.size() > 1 && Root.back() == '/')
        Root.pop_back();
    // The backup folder's own entry, and those of the folders made below it, must reach
    // the disk as well as the backups.
    std::vector<String> Folders{FolderOf(Root)};
    for (const String& FileName : Run.Changed) {
        const String Backup = JoinPath(Root, BackupFileName(RelativeName(FileName)));
        const String Folder = FolderOf(Backup);
        if (!ForceFolders(Folder))
            throw EFCreateError(Format(SFCreateErrorEx, {Folder, String(std::strerror(errno))}));
        WriteFileDurably(Backup, ReadFileBytes(FileName), false);
        FUndoList.emplace_back(AbsolutePath(FileName), Backup);
        for (String F = Folder; F.size() >= Root.size() && F != Folders.front(); F = FolderOf(F))
            if (std::find(Folders.begin(), Folders.end(), F) == Folders.end()) Folders.push_back(F);
    }
    for (const String& Folder : Folders)
        if (!Folder.empty()) SyncFolder(Folder);
    SaveUndoFile();
}

void TComponentReplacer::CommitChanges(TRunState& Run) {
    if (FChangedFilesCount > 0) FLog.WriteLine("Replacing original files with changed versions");
    FPendingFolders.clear();
    try {
        for (const String& FileName : Run.Changed)
            CommitFile(JoinPath(Run.TempFolder, RelativeName(FileName)), FileName);
        SyncPendingFolders();
    } catch (const Exception& E) {
        if (!FReplaceOptions->MakeBackup) throw;
        const String Hint = " The files changed so far can be restored from the undo file";
        throw EWriteError(E.Message() + Format("%s \"%s\".", {Hint, UndoFilePath()}));
    }
}

void TComponentReplacer::SaveUndoFile() {
    std::vector<TUndoEntry> Entries;
    for (const auto& [File, Backup] : FUndoList)
        Entries.push_back({File, Backup});
    WriteFileDurably(UndoFilePath(), FormatUndoFile(Entries));
}

void TComponentReplacer::CollectDatabaseAliases(const String& FileName) {
    TTextEncoding Encoding;
    bool IsBinary;
    TRCData RCData;
    CollectAliasesFromText(ReadFormFile(FileName, Encoding, IsBinary, RCData));
}

bool TComponentReplacer::PerformRestore(const String& UndoFile) {
    FUnitList.clear();
    FRestoreErrors.clear();
    TScopeGuard Cleanup([&] { FUnitList.clear(); });
    RemoveStaleTempFolders("$DS");
    if (!IsRegularFile(UndoFile)) {
        FRestoreErrors.push_back(Format("Undo file \"%s\" does not exist.", {UndoFile}));
        return false;
    }
    std::vector<TUndoEntry> Entries;
    String Error;
    if (!ParseUndoFile(ReadFileBytes(UndoFile), Entries, Error)) {
        FRestoreErrors.push_back(Format("Undo file \"%s\" is damaged: %s.", {UndoFile, Error}));
        return false;
    }
    if (Entries.empty()) {
        FRestoreErrors.push_back(Format("Undo file \"%s\" names no files.", {UndoFile}));
        return false;
    }
    for (const TUndoEntry& Entry : Entries) {
        FUnitList.push_back(Entry.File + "=" + Entry.Backup);
        if (!IsRegularFile(Entry.Backup))
            FRestoreErrors.push_back(
                Format("Backup \"%s\" of \"%s\" does not exist.", {Entry.Backup, Entry.File}));
    }
    // Without every backup the undo file is not the one of that tree: nothing is copied.
    if (!FRestoreErrors.empty()) return false;
    // A file that cannot be written does not keep the others from coming back.
    FPendingFolders.clear();
    for (const TUndoEntry& Entry : Entries) {
        try {
            RestoreEntry(Entry.File, Entry.Backup);
        } catch (const Exception& E) {
            FRestoreErrors.push_back(
                Format("\"%s\" was not restored: %s", {Entry.File, E.Message()}));
        }
    }
    try {
        SyncPendingFolders();
    } catch (const Exception& E) {
        FRestoreErrors.push_back(E.Message());
    }
    return FRestoreErrors.empty();
}

void TComponentReplacer::RestoreEntry(const String& File, const String& Backup) {
    // A run stopped while replacing this file may have left its temporary file.
    RemoveFileDurably(TempFileBeside(File));
    // A file the run never reached is its original already (and may be read-only).
    if (IsRegularFile(File) && ReadFileBytes(File) == ReadFileBytes(Backup)) return;
    CommitFile(Backup, File);
}

} // namespace zemfa
