/*
 * Supplies the tool window with shared state and helpers: a replaceable environment and clock, the
 * table of IDE versions, a debug log, help lookup, and operations on tree nodes, database
 * components and menus. The environment, the version table and the log ring are function-local
 * statics, built on first use and shared by their callers. A log message goes into the in-memory
 * ring first, and reaches the log file only when a configuration service exists and debug mode is
 * on. Program folder, registry file and clock are read through VtrEnvironment() at each use, so a
 * field must be set before the call that depends on it.
 */
#include "vantor/VtrUtils.h"

#include "dbaccess/KyConnection.h"
#include "dbaccess/KyDataSet.h"
#include "dbaccess/KySQL.h"
#include "idesim/IdeIntf.h"
#include "rtl/Assertions.h"
#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrComponentAttr.h"
#include "vantor/VtrConst.h"
#include "vantor/VtrIDECntrlList.h"
#include "widgets/Menus.h"
#include "widgets/TreeView.h"
#include "winsim/MessageBox.h"
#include "winsim/Registry.h"
#include "winsim/WinPaths.h"

#include <deque>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zemfa {

// Returns a mutable reference: callers change the fields in place, and the next call that reads
// them sees the new value.
TVtrEnvironment& VtrEnvironment() {
    static TVtrEnvironment environment;
    return environment;
}

TDateTime VtrNow() {
    const auto& clock = VtrEnvironment().Clock;
    // An empty std::function tests false here; calling it would throw std::bad_function_call.
    return clock ? clock() : Now();
}

String IncludeTrailingDelimiter(const String& Folder) {
    // An empty folder stays empty so that a name appended to it remains relative; adding "/" would
    // move it to the root directory.
    if (Folder.empty() || Folder.back() == '/') return Folder;
    return Folder + "/";
}

String VtrProgramFolder() {
    return IncludeTrailingDelimiter(VtrEnvironment().ProgramFolder);
}

// ---- Environment versions ----

namespace {

// "Software\Tamrok\Vantor\" + the last two parts of the environment's key.
String VtrManKeyOf(const String& RegistryKey) {
    // The row without a key gets an empty result here, not the bare prefix.
    if (RegistryKey.empty()) return {};
    const size_t last = RegistryKey.rfind('\\');
    // The second search starts left of the last backslash. With last at 0, last - 1 would wrap
    // round to npos and search the whole string again, hence the guard. For
    // "Software\Borland\Delphi\7.0" the last two backslashes are at 23 and 16, so the tail is
    // "Delphi\7.0".
    const size_t before =
        last == String::npos || last == 0 ? String::npos : RegistryKey.rfind('\\', last - 1);
    const String tail = before == String::npos ? RegistryKey : RegistryKey.substr(before + 1);
    return "Software\\Tamrok\\Vantor\\" + tail;
}

std::vector<TIDEInfo> BuildIDEInfos() {
    struct TRow {
        const char* Name;
        int32_t Version;
        int32_t BdsVersion;
        const char* Suffix;
        const char* Key;
    };
    // Rows must stand in the order of TIDEVer, whose values index the finished table. Too many
    // rows fail to compile, but a missing one leaves a last row of null pointers. Version and
    // BdsVersion are separate series: RAD Studio 10.3 has 26 and 20.
    static constexpr TRow rows[IDEVerCount] = {
        {"Lazarus", 1, 0, "10", ""},
        {"C++Builder 5", 5, 0, "50", "Software\\Borland\\C++Builder\\5.0"},
        {"C++Builder 6", 6, 0, "60", "Software\\Borland\\C++Builder\\6.0"},
        {"Delphi 5", 5, 0, "50", "Software\\Borland\\Delphi\\5.0"},
        {"Delphi 6", 6, 0, "60", "Software\\Borland\\Delphi\\6.0"},
        {"Delphi 7", 7, 0, "70", "Software\\Borland\\Delphi\\7.0"},
        {"Delphi 2005", 9, 3, "90", "Software\\Borland\\BDS\\3.0"},
        {"Delphi 2006", 10, 4, "100", "Software\\Borland\\BDS\\4.0"},
        {"RAD Studio 2007", 11, 5, "105", "Software\\Borland\\BDS\\5.0"},
        {"RAD Studio 2009", 12, 6, "120", "Software\\CodeGear\\BDS\\6.0"},
        {"RAD Studio 2010", 14, 7, "140", "Software\\CodeGear\\BDS\\7.0"},
        {"RAD Studio XE", 15, 8, "150", "Software\\Embarcadero\\BDS\\8.0"},
        {"RAD Studio XE2", 16, 9, "160", "Software\\Embarcadero\\BDS\\9.0"},
        {"RAD Studio XE3", 17, 10, "170", "Software\\Embarcadero\\BDS\\10.0"},
        {"RAD Studio XE4", 18, 11, "180", "Software\\Embarcadero\\BDS\\11.0"},
        {"RAD Studio XE5", 19, 12, "190", "Software\\Embarcadero\\BDS\\12.0"},
        {"RAD Studio XE6", 20, 14, "200", "Software\\Embarcadero\\BDS\\14.0"},
        {"RAD Studio XE7", 21, 15, "210", "Software\\Embarcadero\\BDS\\15.0"},
        {"RAD Studio XE8", 22, 16, "220", "Software\\Embarcadero\\BDS\\16.0"},
        {"RAD Studio 10", 23, 17, "230", "Software\\Embarcadero\\BDS\\17.0"},
        {"RAD Studio 10.1", 24, 18, "240", "Software\\Embarcadero\\BDS\\18.0"},
        {"RAD Studio 10.2", 25, 19, "250", "Software\\Embarcadero\\BDS\\19.0"},
        {"RAD Studio 10.3", 26, 20, "260", "Software\\Embarcadero\\BDS\\20.0"},
        {"RAD Studio 10.4", 27, 21, "270", "Software\\Embarcadero\\BDS\\21.0"},
        {"RAD Studio 11", 28, 22, "280", "Software\\Embarcadero\\BDS\\22.0"},
        {"RAD Studio 12", 29, 23, "290", "Software\\Embarcadero\\BDS\\23.0"},
    };
    std::vector<TIDEInfo> infos;
    for (const TRow& row : rows)
        infos.push_back(
            {row.Name, row.Version, row.BdsVersion, row.Suffix, row.Key, VtrManKeyOf(row.Key)});
    return infos;
}

bool FileIsThere(const String& FileName) {
    struct stat st {};
    // Directories do not count, a link to a regular file does, and a failed stat for whatever
    // reason reads as "not there".
    return ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Appends all bytes; the log is opened for appending, so an existing log is never cut.
bool AppendBytes(const String& FileName, const WideString& Text) {
    const int fd = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    String bytes;
    bytes.reserve(Text.size() * 2);
    // Each UTF-16 unit is written low byte first, so U+20AC becomes AC 20. A surrogate pair goes
    // out as its two units in order.
    for (char16_t unit : Text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    size_t done = 0;
    // write may accept fewer bytes than asked, so the loop goes on from done. On an error or a
    // zero count it stops, which can leave part of the text in the file, and the result is false.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    return done == bytes.size();
}

} // namespace

const std::vector<TIDEInfo>& IDEInfos() {
    static const std::vector<TIDEInfo> infos = BuildIDEInfos();
    return infos;
}

const TIDEInfo& CurrentIDEInfo() {
    // The index is not range-checked, so the table needs a row for IDEVer; ivDXE10_3 is 22, the
    // "RAD Studio 10.3" row.
    return IDEInfos()[IDEVer];
}

// ---- TVtrUtils ----

String TVtrUtils::LogFileName() {
    if (VtrConfigurationService() == nullptr) return {};
    const String path = VtrPreference("DebugPath");
    // Only the DebugPath preference passes through MapPath; the program folder is used as it
    // stands.
    const String folder =
        path.empty() ? VtrProgramFolder() : IncludeTrailingDelimiter(MapPath(path));
    return folder + SVtrLogFileName;
}

namespace {

constexpr size_t KeptLogLines = 1000;

// A ring of the latest lines: a new line overwrites the oldest in place, reusing its
// storage, for the model logs every wrapper it makes and frees.
struct TRecentLogLines {
    std::vector<String> Lines = std::vector<String>(KeptLogLines);
    // First is the oldest line's slot and Count the number of slots in use. First leaves 0 only
    // once the ring is full, and Take() sets it back.
    size_t First = 0;
    size_t Count = 0;

    // The slot of a new line, emptied: the oldest once the ring is full.
    String& Next() {
        String* Slot;
        if (Count < Lines.size()) {
            Slot = &Lines[Wrap(First + Count++)];
        } else {
            // With 1000 lines held and First at 0, the next line takes slot 0 and First becomes 1.
            // From 999, Wrap(1000) gives 0 again.
            Slot = &Lines[First];
            First = Wrap(First + 1);
        }
        Slot->clear();
        return *Slot;
    }
    // Position Index, below twice the ring's size, in the ring: no division, for a line
    // is added for every wrapper made and freed.
    size_t Wrap(size_t Index) const { return Index < Lines.size() ? Index : Index - Lines.size(); }
    std::vector<String> Take() {
        std::vector<String> Result;
        Result.reserve(Count);
        // Oldest first. The lines are copied, not moved, so that the slots keep their storage for
        // later messages.
        for (size_t I = 0; I < Count; ++I)
            Result.push_back(Lines[(First + I) % Lines.size()]);
        // Only the counters are reset; old text stays in the slots until Next() clears each one.
        First = Count = 0;
        return Result;
    }
};

TRecentLogLines& RecentLogLines() {
    static TRecentLogLines lines;
    return lines;
}

} // namespace

std::vector<String> TakeVtrLogLines() {
    return RecentLogLines().Take();
}

void TVtrUtils::AddLogMessage(const String& Message) {
    // The braces select the initializer_list overload; passing Message itself would call this
    // method again without end.
    AddLogMessage({std::string_view(Message)});
}

void TVtrUtils::ReportSaveFailure(const String& Where, const std::exception& E) {
    // Both lines are logged before the box is shown, so the record exists by the time the user
    // sees the error.
    AddLogMessage(Where + " - failed!");
    AddLogMessage(String("Exception.Message is '") + E.what() + "'");
    MessageBox(E.what(), "Vantor", MB_OK | MB_ICONERROR);
}

void TVtrUtils::AddLogMessage(std::initializer_list<std::string_view> Parts) {
    try {
        // The ring is filled before the preferences are looked at, so TakeVtrLogLines() returns
        // messages even when debug mode is off.
        String& Line = RecentLogLines().Next();
        for (std::string_view Part : Parts)
            Line += Part;
        TVtrConfigurationService* Config = VtrConfigurationService();
        if (Config == nullptr || !Config->GetPreferences().DebugMode()) return;
        const String Written =
            Format("%s\t\t%s\r\n", {FormatDateTime("dd.mm.yyyy hh:mm:ss -", VtrNow()), Line});
        // The file name is worked out anew for each message, and a failed write is ignored.
        AppendBytes(LogFileName(), Utf8ToWide(Written));
    } catch (...) {
        // The log must never disturb the environment.
    }
}

String TVtrUtils::FindHelpProduct(String* Folder) {
    // For the current row, with Version 26, the value is "InstallDirD26".
    const String valueName = "InstallDirD" + IntToStr(CurrentIDEInfo().Version);
    const String& registryFile = VtrEnvironment().RegistryFileName;
    for (const char* product : Products) {
        // The try block sits inside the loop, so an exception for one product moves the search on
        // to the next. The first product in Products with a key, a value and a help file wins.
        try {
            TRegistry registry = registryFile.empty() ? TRegistry() : TRegistry(registryFile);
            registry.SetRootKey(HKEY_CURRENT_USER);
            if (!registry.OpenKeyReadOnly(String("Software\\Tamrok\\") + product)) continue;
            if (!registry.ValueExists(valueName)) continue;
            const String folder = registry.ReadString(valueName);
            const String dir =
                folder.empty()
                    ? folder
                    : folder + (folder.back() == '\\' || folder.back() == '/' ? "" : "\\");
            // The registry value alone is not enough: the help file must exist too. MapPath is
            // applied only for this check, and the caller receives the folder in its registry
            // form.
            if (!FileIsThere(MapPath(dir + "Doc\\" + product + ".hxs"))) continue;
            if (Folder != nullptr) *Folder = dir;
            return product;
        } catch (const std::exception&) {
            // An unreadable entry is a product that is not installed.
        }
    }
    // Clears what the caller's string held before, so that it cannot be taken for a found folder.
    if (Folder != nullptr) Folder->clear();
    return {};
}

void TVtrUtils::ShowHelp(int32_t Context) {
    (void)Context;
    const String product = FindHelpProduct();
    if (ide::IServices* services = ide::IdeServices())
        services->ShowHelp("ms-help://Tamrok/" + product, product + "/" + SVtrHelpTopic);
}

int32_t TVtrUtils::StrToInt(const String& Str, int32_t DefValue) {
    return StrToIntDef(Str, DefValue);
}

bool TVtrUtils::IsProject(const String& FileName) {
    const size_t dot = FileName.rfind('.');
    const size_t slash = FileName.find_last_of("/\\");
    // A dot before the last separator belongs to a folder name, as in "old.dpr/readme", and is no
    // extension.
    if (dot == String::npos || (slash != String::npos && dot < slash)) return false;
    const String ext = FileName.substr(dot);
    return SameText(ext, ".dpr") || SameText(ext, ".bdsproj") || SameText(ext, ".dproj") ||
           SameText(ext, ".dpk");
}

void TVtrUtils::EnsurePackageLoaded(const String& ClassName) {
    ide::IServices* services = ide::IdeServices();
    if (services == nullptr) return;
    ide::TIntf<ide::IPaletteServices> palette = services->PaletteServices();
    ide::TIntf<ide::IPaletteItem> base =
        palette ? palette->GetBaseGroup() : ide::TIntf<ide::IPaletteItem>();
    if (!base) return;
    // The item is held by this variable during the call, so the raw pointer from Get() stays valid
    // throughout it.
    if (ide::TIntf<ide::IPaletteItem> item = FindPaletteItem(*base, ClassName))
        palette->EnsurePackageLoaded(item.Get());
}

void TVtrUtils::FreeNodeData(TTreeNode* Node) {
    if (Node == nullptr) return;
    // Data() is untyped, so the cast is right only if the node was given a TNodeData. The
    // unique_ptr deletes it on return, after the node's pointer has been reset.
    std::unique_ptr<TNodeData> data(static_cast<TNodeData*>(Node->Data()));
    Node->SetData(nullptr);
}

void TVtrUtils::DeleteNode(TTreeNode* Node) {
    if (Node == nullptr) return;
    // Each recursive call deletes the last child, so Count() falls until the loop ends.
    while (Node->Count() > 0)
        DeleteNode(Node->Item(Node->Count() - 1));
    TTreeNode* parent = Node->Parent();
    // This must come before the deletion, while the node still counts as its parent's only child.
    if (parent != nullptr && parent->Expanded() && parent->Count() == 1) parent->Collapse(false);
    // The data is detached first and freed on return, after Node->Delete(), so code run by the
    // deletion finds a null pointer instead of a freed object.
    std::unique_ptr<TNodeData> data(static_cast<TNodeData*>(Node->Data()));
    Node->SetData(nullptr);
    Node->Delete();
}

String TVtrUtils::GetOwnerName(const TComponent* Component) {
    return Component != nullptr && Component->Owner() != nullptr ? Component->Owner()->Name()
                                                                 : String();
}

TCustomKyConnection* TVtrUtils::ExtractConnection(const TComponent* DataSet) {
    // dynamic_cast of a null pointer gives null, so a null component falls through both tests to
    // nullptr.
    if (const auto* dataSet = dynamic_cast<const TCustomKyDataSet*>(DataSet))
        return dataSet->GetConnection();
    if (const auto* sql = dynamic_cast<const TCustomKySQL*>(DataSet)) return sql->GetConnection();
    return nullptr;
}

String TVtrUtils::ExtractConnectionName(const TComponent* DataSet) {
    const TCustomKyConnection* connection = ExtractConnection(DataSet);
    // An unnamed connection and no connection both give an empty string; use ExtractConnection to
    // tell them apart.
    return connection != nullptr ? connection->Name() : String();
}

void TVtrUtils::AssignConnections(TComponent* DataSet, TCustomKyConnection* Connection) {
    if (auto* dataSet = dynamic_cast<TCustomKyDataSet*>(DataSet))
        return dataSet->SetConnection(Connection);
    if (auto* sql = dynamic_cast<TCustomKySQL*>(DataSet)) return sql->SetConnection(Connection);
    // Reached for a null component too, which is reported with an empty name.
    AssertErrorHandler(
        Format(SNotKyDataSetComponent, {DataSet != nullptr ? DataSet->Name() : String()}), __FILE__,
        __LINE__);
}

String TVtrUtils::GetPropNameByClassType(const String& InstanceClassName, const String& ClassType) {
    // Registration is tested before InheritsFrom, so a property whose class is unknown is skipped
    // without asking for its ancestry.
    for (const TPublishedProp& prop : GetPublishedProps(InstanceClassName))
        if (prop.Kind == TPropKind::pkClass && FindClassInfo(prop.ClassName) != nullptr &&
            InheritsFrom(prop.ClassName, ClassType))
            return prop.Name;
    return {};
}

// FWrapper is cast from FDataRef, not from the parameter, which has been moved from by then. This
// relies on FDataRef being declared before FWrapper, because members are initialized in
// declaration order.
TNodeData::TNodeData(TNodeDataType NodeType, TSharedRef<TSharedObject> DataRef)
    : FNodeType(NodeType), FDataRef(std::move(DataRef)),
      FWrapper(dynamic_cast<TCustomComponentAttr*>(FDataRef.Get())) {}

// FWrapper is a plain pointer to the object that FDataRef keeps alive, so the two must go on
// naming the same object.
TNodeData::TNodeData(TNodeDataType NodeType, TCustomComponentAttr* Wrapper)
    : FNodeType(NodeType), FDataRef(TSharedRef<TSharedObject>::AddRefOf(Wrapper)),
      FWrapper(Wrapper) {}

std::unique_ptr<TNodeData> TVtrUtils::CreateNodeData(TNodeDataType NodeType,
                                                     TSharedRef<TSharedObject> DataRef) {
    return std::make_unique<TNodeData>(NodeType, std::move(DataRef));
}

bool TVtrUtils::IsDataSetDescendant(IVtrCustomComponentAttr* Attr) {
    if (Attr == nullptr || Attr->IsDeleted()) return false;
    // Decided by exclusion: a live wrapper of any class other than these two passes.
    return !Attr->IntfInheritsFrom(SCtrlClassSQL) && !Attr->IntfInheritsFrom(SCtrlClassScript);
}

void TVtrUtils::AssignMenuItems(TMenuItem& Dest, const TMenuItem& Source) {
    // Dest is not cleared, so a second call adds the items again. Dest must not be Source itself:
    // Count() is read on each pass and would grow with every item added.
    for (int32_t I = 0; I < Source.Count(); ++I) {
        const TMenuItem& From = *Source.Items(I);
        TMenuItem* Item = Dest.NewItem(From.Caption());
        Item->SetAction(From.Action());
        // An item with an action leaves its image to that action; the index is copied only when
        // there is none.
        if (From.Action() == nullptr) Item->SetImageIndex(From.ImageIndex());
        // Caption, tag and handler are set after the action, so the source item's own values
        // replace whatever assigning the action put there.
        Item->SetCaption(From.Caption());
        Item->SetTag(From.Tag());
        Item->OnClick = From.OnClick;
        AssignMenuItems(*Item, From);
    }
}

} // namespace zemfa
