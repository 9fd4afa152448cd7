// What every unit of the tool window uses: the environment it runs in, the table of
// supported environment versions, the debug log, the help call, tree-node data and the
// class-level helpers.
#pragma once

#include "framework/SharedRef.h"
#include "rtl/System.h"

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zemfa {

class TComponent;
class TCustomKyConnection;
class TTreeNode;
class TMenuItem;
class IVtrCustomComponentAttr;
class TCustomComponentAttr;

inline constexpr const char* SNotKyDataSetComponent =
    "Component %s is not descendant TCustomKyDataSet or TCustomKySQL or TKyScript";

// ---- The environment ----

// What the tool window reads of the environment around it, beyond the simulated
// environment's services (ide::IdeServices()). Programs and tests set it.
struct TVtrEnvironment {
    // The environment executable's folder, with or without a trailing "/"; empty is the
    // services' root directory, else the current directory.
    String ProgramFolder;
    // The registry file; empty is TRegistry's default (ZEMFA_REGISTRY).
    String RegistryFileName;
    // Every clock read of the tool window; empty is the machine's local time.
    std::function<TDateTime()> Clock;
};
TVtrEnvironment& VtrEnvironment();
// The time through TVtrEnvironment::Clock.
TDateTime VtrNow();
// The program folder with exactly one trailing "/" (empty stays empty).
String VtrProgramFolder();
// Folder + "/" unless it already ends with one; empty stays empty.
String IncludeTrailingDelimiter(const String& Folder);

// ---- Environment versions ----

enum TIDEVer : uint8_t {
    ivLazarus,
    ivCB5,
    ivCB6,
    ivD5,
    ivD6,
    ivD7,
    ivD2005,
    ivD2006,
    ivD2007,
    ivD2009,
    ivD2010,
    ivDXE,
    ivDXE2,
    ivDXE3,
    ivDXE4,
    ivDXE5,
    ivDXE6,
    ivDXE7,
    ivDXE8,
    ivDXE10,
    ivDXE10_1,
    ivDXE10_2,
    ivDXE10_3,
    ivDXE10_4,
    ivDXE11,
    ivDXE12,
};
inline constexpr int32_t IDEVerCount = 26;

struct TIDEInfo {
    String Name;
    int32_t Version = 0;
    int32_t BdsVersion = 0;
    String PackageSuffix;
    String RegistryKey;
    // "Software\Tamrok\Vantor\" + the last two parts of RegistryKey; empty for the first row.
    String VtrManRegistryKey;
};
// Indexed by TIDEVer.
const std::vector<TIDEInfo>& IDEInfos();
// The row this package is built for.
inline constexpr TIDEVer IDEVer = ivDXE10_3;
const TIDEInfo& CurrentIDEInfo();

// ---- Classification and tree nodes ----

enum TControlType : uint8_t { ctDataSet, ctField, ctComponent, ctOther };

enum TNodeDataType : uint8_t {
    ndtDataSet,
    ndtField,
    ndtFieldDef,
    ndtBlank,
    ndtRoot,
    ndtForm,
    ndtConnection,
};

// What a tree node stands for: its kind and a counted reference to the wrapper, if any.
class TNodeData : public TObject {
public:
    TNodeData(TNodeDataType NodeType, TSharedRef<TSharedObject> DataRef);
    // For data the caller knows to be a wrapper (or none): no cast.
    TNodeData(TNodeDataType NodeType, TCustomComponentAttr* Wrapper);
    TNodeDataType GetNodeType() const { return FNodeType; }
    TSharedObject* GetDataRef() const { return FDataRef.Get(); }
    // The data as a wrapper, nullptr when it is none.
    TCustomComponentAttr* Wrapper() const { return FWrapper; }
    // The wrapper as T, nullptr when it is none or another class.
    template <class T> T* DataAs() const {
        if constexpr (std::is_same_v<T, TCustomComponentAttr>)
            return FWrapper;
        else
            return dynamic_cast<T*>(FDataRef.Get());
    }

private:
    TNodeDataType FNodeType;
    TSharedRef<TSharedObject> FDataRef;
    // Cast once: the tree asks every node for its wrapper, and the cast searches the classes.
    TCustomComponentAttr* FWrapper;
};

// ---- TVtrUtils ----

class TVtrUtils {
public:
    // Appends one line to the debug log when the preference DebugMode is "True" (any
    // case); never raises.
    static void AddLogMessage(const String& Message);
    // The message made of Parts, without a string of its own for each message: the
    // model logs every wrapper it makes and frees.
    static void AddLogMessage(std::initializer_list<std::string_view> Parts);
    // A failed save of the configuration: "<Where> - failed!" and the message logged, and
    // an error box. The settings stay in memory for a later save.
    static void ReportSaveFailure(const String& Where, const std::exception& E);
    // The debug log's file name for the current preferences (DebugPath, else the
    // program folder); empty when there is no configuration service.
    static String LogFileName();
    // Finds the installed product help (registry, Doc\<product>.hxs) and calls the
    // environment's help with the topic page; nothing without an environment.
    static void ShowHelp(int32_t Context);
    // The product whose help file is installed, and its folder; empty when none.
    static String FindHelpProduct(String* Folder = nullptr);
    // DefValue for an empty or non-numeric text.
    static int32_t StrToInt(const String& Str, int32_t DefValue);
    // True for ".dpr", ".bdsproj", ".dproj" and ".dpk", any case.
    static bool IsProject(const String& FileName);
    static bool ClassIsPresent(const String& ClassName) {
        (void)ClassName;
        return true;
    }
    // Makes the environment load the package of the first component palette item of
    // that class (depth-first, ignoring case); nothing when there is none.
    static void EnsurePackageLoaded(const String& ClassName);
    // Nodes hold a TNodeData (Data), which these free.
    static void FreeNodeData(TTreeNode* Node);
    // Children last first (recursively), a parent left childless collapsed, the node,
    // then its data.
    static void DeleteNode(TTreeNode* Node);
    // The owner's name, or empty.
    static String GetOwnerName(const TComponent* Component);
    // The connection of a dataset or SQL component; nullptr for other components.
    static TCustomKyConnection* ExtractConnection(const TComponent* DataSet);
    static String ExtractConnectionName(const TComponent* DataSet);
    // Any other component class is an assertion failure (SNotKyDataSetComponent).
    static void AssignConnections(TComponent* DataSet, TCustomKyConnection* Connection);
    // The first published class-typed property of the class whose type is registered
    // and inherits from ClassType; empty when none.
    static String GetPropNameByClassType(const String& InstanceClassName, const String& ClassType);
    static std::unique_ptr<TNodeData> CreateNodeData(TNodeDataType NodeType,
                                                     TSharedRef<TSharedObject> DataRef);
    // True for a wrapper that is not deleted and whose component is neither an SQL nor a
    // script component; False for nullptr.
    static bool IsDataSetDescendant(IVtrCustomComponentAttr* Attr);
    // Copies Source's sub-items into Dest (action, shortcut, caption, image and name),
    // recursively; Dest's items are made by Dest's owner.
    static void AssignMenuItems(TMenuItem& Dest, const TMenuItem& Source);
};

// Every message given to AddLogMessage since the last call, whatever the debug mode
// (for tests); the last 1000 are kept.
std::vector<String> TakeVtrLogLines();

} // namespace zemfa
