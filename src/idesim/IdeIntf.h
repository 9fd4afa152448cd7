// The development environment's plug-in interfaces as the tool window sees them: only
// the operations it calls. Interfaces are abstract classes with an intrusive reference
// count; TIntf holds one reference. The simulated environment (SimIde.h) implements
// them; plug-ins implement the notifier interfaces.
#pragma once

#include "framework/SharedRef.h"
#include "rtl/Component.h"
#include "rtl/DB.h"
#include "rtl/FormFiles.h"
#include "widgets/DragDrop.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zemfa::ide {

// ---- Reference counting ----

class IInterface {
public:
    virtual int32_t AddRef() = 0;
    // Deletes the object when the count reaches 0.
    virtual int32_t Release() = 0;

protected:
    virtual ~IInterface() = default;
};

template <class T> using TIntf = TSharedRef<T>;

// Implements the count; a new object starts with one reference, which MakeIntf hands
// to its TIntf.
class TInterfacedObject : public virtual IInterface {
public:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;

    int32_t AddRef() override { return ++FRefCount; }
    int32_t Release() override;
    int32_t RefCount() const { return FRefCount; }

private:
    int32_t FRefCount = 1;
};

template <class T, class... A> TIntf<T> MakeIntf(A&&... Args) {
    return TIntf<T>(new T(std::forward<A>(Args)...));
}

// A new reference to an interface that others hold (nullptr gives an empty one).
template <class T> TIntf<T> IntfOf(T* Object) {
    return TIntf<T>::AddRefOf(Object);
}

// ---- Component names ----

// The component's name ("" for none); SetComponentName raises EComponentError for a
// bad or taken name. Renames that designers and plug-ins must see go through
// IComponent::Rename or the script.
String ComponentName(const TComponent* Component);
void SetComponentName(TComponent* Component, const String& Name);
// The component that Owner owns under Name (case-insensitive), or nullptr.
TComponent* FindComponentByName(const TComponent* Owner, const String& Name);
// The form or data module whose designer holds the component: the end of its owners
// (a frame placed on a form owns the frame's components); the component itself for a
// root.
TComponent* DesignRootOf(const TComponent* Component);
// The component's name as its form names it: "Name", or "Frame.Name" for a component of
// a frame placed on the form ("" for a root).
String ComponentPath(const TComponent* Component);
// The component that Path names below Owner, through frames ("Frame.Name"), or nullptr.
TComponent* FindComponentByPath(const TComponent* Owner, const String& Path);
// The frame placed on a form that owns the component, or nullptr.
TComponent* FrameOf(const TComponent* Component);
// Whether the component is a frame placed on a form that owns components of its own.
bool HasFrameComponents(const TComponent& Component);
// Each component Owner owns and, after a frame, each of the frame's, in order.
void ForEachDesigned(TComponent& Owner, const std::function<void(TComponent&)>& Visit);
// The environment's refusal of fields for a frame's dataset on a form: the frame's own
// file holds them ("%s": the dataset, then the frame).
inline constexpr const char* SFieldsInFrame =
    "Cannot add fields to %s: it is a component of frame %s";
// Whether the component came from the form's ancestor (an inherited form's copy).
bool IsFromAncestor(const TComponent* Component);
void SetFromAncestor(TComponent* Component, bool Value);
// The design-time property bag: properties that neither the component's class nor its
// control property bag model, kept as form-file text in the order first set.
std::vector<std::pair<String, String>> DesignProperties(const TComponent* Component);
String DesignProperty(const TComponent* Component, const String& Name);
void SetDesignProperty(TComponent* Component, const String& Name, const String& Value);
// The properties the form set (from its file or the designer), with the values as the
// form gave them, in the order first set: what writing the form stores, read back from
// the component where it holds them.
std::vector<std::pair<String, TFormValue>> StoredProperties(const TComponent* Component);
void NoteStoredProperty(TComponent* Component, const String& Name, const TFormValue& Value);
// Links the form keeps by name ("InvData.DataConn") while the component they name is not
// there: its data module is closed, or lacks it. The form file keeps them; opening the
// module links them again. Empty Target drops the link.
std::vector<std::pair<String, String>> KeptLinks(const TComponent* Component);
String KeptLink(const TComponent* Component, const String& Name);
void SetKeptLink(TComponent* Component, const String& Name, const String& Target);
// The components that keep links, in no particular order.
std::vector<TComponent*> ComponentsWithKeptLinks();
// The class name the environment shows: the form's own class for a form root, else
// the component's ClassName.
String ComponentClassName(const TComponent* Component);

// ---- Notifiers ----

// The environment's file notification codes; only 1, 2, 7, 8 and 9 are sent.
enum TFileNotification : uint8_t {
    ofnFileOpening = 0,
    ofnFileOpened = 1,
    ofnFileClosing = 2,
    ofnDefaultDesktopLoad = 3,
    ofnDefaultDesktopSave = 4,
    ofnProjectDesktopLoad = 5,
    ofnProjectDesktopSave = 6,
    ofnPackageInstalled = 7,
    ofnPackageUninstalled = 8,
    ofnActiveProjectChanged = 9,
};
// The code's name ("ofnFileOpened"); the number as text for an unknown code.
String FileNotificationName(int32_t Code);

// Registrations answer a handle that stays valid until removed and is never reused,
// so removing one never disturbs another.
inline constexpr int32_t NoNotifier = -1;

class INotifier : public virtual IInterface {
public:
    virtual void AfterSave() = 0;
    virtual void BeforeSave() = 0;
    // The environment drops the notifier (its module or editor is going away).
    virtual void Destroyed() = 0;
    virtual void Modified() = 0;
};

class IIdeNotifier : public virtual INotifier {
public:
    virtual void FileNotification(TFileNotification NotifyCode, const String& FileName,
                                  bool& Cancel) = 0;
    virtual void BeforeCompile(bool& Cancel) = 0;
    virtual void AfterCompile(bool Succeeded) = 0;
};

class IModuleNotifier : public virtual INotifier {
public:
    virtual bool CheckOverwrite() = 0;
    virtual void ModuleRenamed(const String& NewName) = 0;
};

class IFormNotifier : public virtual INotifier {
public:
    virtual void FormActivated() = 0;
    virtual void FormSaving() = 0;
    virtual void ComponentRenamed(TComponent* ComponentHandle, const String& OldName,
                                  const String& NewName) = 0;
};

// Empty bodies for the notifier operations a plug-in does not need.
class TNotifierObject : public TInterfacedObject, public virtual INotifier {
public:
    void AfterSave() override {}
    void BeforeSave() override {}
    void Destroyed() override {}
    void Modified() override {}
};

class IPaletteNotifier : public virtual INotifier {
public:
    virtual void ItemAdded() = 0;
    virtual void ItemRemoved() = 0;
};

// ---- Designer ----

class IDesigner;

// A list of selected objects, not owned: components, or persistent objects that are no
// components (a field definition), as the environment's selection may hold.
class IDesignerSelections : public virtual IInterface {
public:
    virtual int32_t Count() const = 0;
    // The component at Index; nullptr for a persistent object that is no component.
    virtual TComponent* Get(int32_t Index) const = 0;
    virtual TPersistent* GetPersistent(int32_t Index) const = 0;
    virtual int32_t Add(TComponent* Item) = 0;
    virtual int32_t AddPersistent(TPersistent* Item) = 0;
    virtual bool Equals(const IDesignerSelections& Other) const = 0;
};
TIntf<IDesignerSelections> CreateSelectionList();

class IDesignNotification : public virtual IInterface {
public:
    virtual void ItemDeleted(IDesigner* Designer, TComponent* Item) = 0;
    virtual void ItemInserted(IDesigner* Designer, TComponent* Item) = 0;
    virtual void ItemsModified(IDesigner* Designer) = 0;
    virtual void SelectionChanged(IDesigner* Designer, IDesignerSelections* Selection) = 0;
    virtual void DesignerOpened(IDesigner* Designer, bool Resurrecting) = 0;
    virtual void DesignerClosed(IDesigner* Designer, bool GoingDormant) = 0;
};

class IDesigner : public virtual IInterface {
public:
    // The form (or data module) being designed.
    virtual TComponent* GetRoot() = 0;
    virtual String GetRootName() = 0;
    virtual void GetSelections(IDesignerSelections& List) = 0;
    virtual void SetSelections(const IDesignerSelections& List) = 0;
    virtual void SelectComponent(TComponent* Instance) = 0;
    virtual void NoSelection() = 0;
    // Creates a component of a registered class owned by the root, named with a fresh
    // name ("DBGrid1"); Parent null means the root. W or H of -1 take the class's
    // default size. Raises EClassNotFound for an unknown class.
    virtual TComponent* CreateComponent(const String& ClassName, TComponent* Parent, int32_t X,
                                        int32_t Y, int32_t W, int32_t H) = 0;
    // Tells the environment the form changed.
    virtual void Modified() = 0;
    virtual TComponent* GetComponent(const String& Name) = 0;
    virtual String GetComponentName(TComponent* Component) = 0;
    virtual String UniqueName(const String& BaseName) = 0;
    // Whether the designer's form may refer to the component (one of its own, or of a
    // form made linkable); MakeComponentLinkable makes the component's form linkable.
    virtual bool IsComponentLinkable(TComponent* Component) = 0;
    virtual void MakeComponentLinkable(TComponent* Component) = 0;
    virtual String ModuleFileName() = 0;
};

// ---- Editors and modules ----

class IModule;

class IEditor : public virtual IInterface {
public:
    virtual String GetFileName() = 0;
    virtual IModule* GetModule() = 0;
    virtual void Show() = 0;
    virtual void MarkModified() = 0;
};

class ISourceEditor : public virtual IEditor {};

// A component of a form as the form editor hands it out.
class IComponent : public virtual IInterface {
public:
    virtual String GetComponentType() = 0;
    virtual TComponent* GetComponentHandle() = 0;
    virtual String GetName() = 0;
    // Renames through the designer: form notifiers hear ComponentRenamed, design
    // notifications ItemsModified.
    virtual void Rename(const String& NewName) = 0;
    virtual bool Select(bool AddToSelection) = 0;
    virtual bool Delete() = 0;
};

class IFormEditor : public virtual IEditor {
public:
    virtual TIntf<IComponent> GetRootComponent() = 0;
    virtual TIntf<IComponent> FindComponent(const String& Name) = 0;
    virtual TIntf<IComponent> GetComponentFromHandle(TComponent* ComponentHandle) = 0;
    virtual int32_t GetSelCount() = 0;
    virtual TIntf<IComponent> GetSelComponent(int32_t Index) = 0;
    virtual TIntf<IComponent> CreateComponent(TComponent* Container, const String& TypeName,
                                              int32_t X, int32_t Y, int32_t W, int32_t H) = 0;
    virtual IDesigner* GetDesigner() = 0;
    virtual int32_t AddNotifier(IFormNotifier* Notifier) = 0;
    virtual void RemoveNotifier(int32_t Index) = 0;
};

// The environment's module types of a project entry.
enum TModuleType : int32_t {
    omtForm = 0,
    omtDataModule = 1,
    omtProjUnit = 2,
    omtUnit = 3,
    omtRc = 4,
    omtAsm = 5,
    omtDef = 6,
    omtObj = 7,
    omtRes = 8,
    omtLib = 9,
    omtTypeLib = 10,
    omtPackageImport = 11,
    omtFormResource = 12,
    omtNoType = 13,
};

class IModule : public virtual IInterface {
public:
    virtual String GetFileName() = 0;
    // Renames the module's file: module notifiers hear ModuleRenamed.
    virtual void SetFileName(const String& NewName) = 0;
    virtual int32_t GetModuleFileCount() = 0;
    virtual TIntf<IEditor> GetModuleFileEditor(int32_t Index) = 0;
    virtual TIntf<IEditor> GetCurrentEditor() = 0;
    virtual int32_t AddNotifier(IModuleNotifier* Notifier) = 0;
    virtual void RemoveNotifier(int32_t Index) = 0;
    virtual void Show() = 0;
    // Closes the module (file notifications 2 for the unit and its form).
    virtual bool Close() = 0;
};

class IModuleInfo : public virtual IInterface {
public:
    virtual TModuleType GetModuleType() = 0;
    virtual String GetName() = 0;
    virtual String GetFileName() = 0;
    virtual String GetFormName() = 0;
    // Opens the module (or returns the open one).
    virtual TIntf<IModule> OpenModule() = 0;
};

class IProject : public virtual IModule {
public:
    virtual String GetPersonality() = 0;
    virtual String GetFrameworkType() = 0;
    virtual int32_t GetModuleCount() = 0;
    virtual TIntf<IModuleInfo> GetModule(int32_t Index) = 0;
};

class IProjectGroup : public virtual IModule {
public:
    virtual int32_t GetProjectCount() = 0;
    virtual TIntf<IProject> GetProject(int32_t Index) = 0;
    virtual TIntf<IProject> GetActiveProject() = 0;
    virtual void SetActiveProject(IProject* Project) = 0;
};

class IModuleServices : public virtual IInterface {
public:
    virtual int32_t GetModuleCount() = 0;
    virtual TIntf<IModule> GetModule(int32_t Index) = 0;
    // The open module of a file (case-insensitive), or an empty reference.
    virtual TIntf<IModule> FindModule(const String& FileName) = 0;
    // The open module whose form is named FormName (case-insensitive), or an empty reference.
    virtual TIntf<IModule> FindFormModule(const String& FormName) = 0;
    virtual TIntf<IModule> CurrentModule() = 0;
    virtual TIntf<IProjectGroup> MainProjectGroup() = 0;
    virtual TIntf<IProject> GetActiveProject() = 0;
    // Opens a file of the active project; raises for a file it does not know.
    virtual TIntf<IModule> OpenModule(const String& FileName) = 0;
};

// ---- Component editors ----

class IComponentEditor : public virtual IInterface {
public:
    virtual int32_t GetVerbCount() = 0;
    virtual String GetVerb(int32_t Index) = 0;
    // The sub-menu items of a verb; empty when it has none.
    virtual std::vector<String> GetSubVerbs(int32_t Index) = 0;
    // SubIndex -1 runs the verb itself.
    virtual void ExecuteVerb(int32_t Index, int32_t SubIndex = -1) = 0;
    virtual void Edit() = 0;
};

// One verb of a class's component editor. Execute gets the component and the sub-item
// (-1 for the verb itself).
struct TVerb {
    String Caption;
    std::vector<String> SubItems;
    std::function<void(TComponent* Component, int32_t SubIndex)> Execute;
};

// ---- Dataset designer ----

class IDataSetDesigner : public virtual IInterface {
public:
    virtual TDataSet* GetDataSet() = 0;
    virtual void BeginDesign() = 0;
    virtual void EndDesign() = 0;
    // Creates a persistent field of the dataset's root from the field definition named
    // FieldName ("A", "A[0]", "A.X"); FieldName "" raises. The field's component name is
    // given or made from dataset and field names.
    virtual TField* DoCreateField(const String& FieldName, const String& ComponentName) = 0;
    // Data events (the class library's TDataEvent ordinal) the designer is told of.
    virtual void DataEvent(int32_t Event, intptr_t Info) = 0;
    virtual bool SupportsInternalCalc() = 0;
    virtual bool SupportsAggregates() = 0;
};

// ---- Palette ----

class IPaletteItem : public virtual IInterface {
public:
    virtual bool IsGroup() = 0;
    virtual String GetName() = 0;
    // Component items: class and package file ("dclzr260.bpl"); "" for groups.
    virtual String GetClassName() = 0;
    virtual String GetPackageName() = 0;
    // Group items.
    virtual int32_t GetCount() = 0;
    virtual TIntf<IPaletteItem> GetItem(int32_t Index) = 0;
    // The icon as 0x00RRGGBB pixels, top row first, with its size (16x16 or larger);
    // false when the item has none.
    virtual bool PaintIcon(std::vector<uint32_t>& Pixels, int32_t& Width, int32_t& Height) = 0;
};

class IPaletteServices : public virtual IInterface {
public:
    virtual TIntf<IPaletteItem> GetBaseGroup() = 0;
    virtual int32_t AddPaletteNotifier(IPaletteNotifier* Notifier) = 0;
    virtual void RemovePaletteNotifier(int32_t Index) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Loads the package of a component palette item (the environment-internal routine
    // reached as an operation here).
    virtual void EnsurePackageLoaded(IPaletteItem* Item) = 0;
};

// ---- Drag and drop onto designers ----

// What a form designer consults for a drag whose drag object is of the class it was
// registered for. Target is the component under the mouse (or the designer's icon of a
// non-visual component); X, Y are in Target's client coordinates.
class IDragTarget : public virtual IInterface {
public:
    virtual bool DragOver(TObject* Target, TObject* Source, int32_t X, int32_t Y,
                          TDragState State) = 0;
    virtual void DragDrop(TObject* Target, TObject* Source, int32_t X, int32_t Y) = 0;
};
// Makes the drop target for one drag over a form; the designer is that form's.
using TDragTargetFactory = std::function<TIntf<IDragTarget>(IDesigner& Designer)>;

// ---- Menus, wizards, dockable forms, help, packages ----

struct TMenuEntry {
    String Name;
    String Caption;
    String Bitmap;
    std::vector<TMenuEntry> Items;
    std::function<void()> OnClick;
    // Into the main menu's image list; -1 for none.
    int32_t ImageIndex = -1;
};

// A product entry of the about box.
struct TAboutBoxEntry {
    String Company;
    String Notice;
    String Title;
    String Description;
    String Bitmap;
};

class IWizard : public virtual INotifier {
public:
    virtual String GetIDString() = 0;
    virtual String GetName() = 0;
    // 0 enabled.
    virtual int32_t GetState() = 0;
    virtual void Execute() = 0;
};

class IServices : public virtual IInterface {
public:
    virtual int32_t AddNotifier(IIdeNotifier* Notifier) = 0;
    virtual void RemoveNotifier(int32_t Index) = 0;
    // The environment's program folder and registry key.
    virtual String GetRootDirectory() = 0;
    virtual String GetBaseRegistryKey() = 0;

    // Designers.
    virtual void RegisterDesignNotification(IDesignNotification* Notification) = 0;
    virtual void UnregisterDesignNotification(IDesignNotification* Notification) = 0;
    // The designer of the active form, or nullptr.
    virtual IDesigner* ActiveRoot() = 0;
    virtual IDesigner* FindRootDesigner(TComponent* Component) = 0;
    virtual TIntf<IComponentEditor> GetComponentEditor(TComponent* Component,
                                                       IDesigner* Designer) = 0;
    virtual void RegisterComponentEditor(const String& ClassName, std::vector<TVerb> Verbs) = 0;
    // The open designer (Fields Editor) of a dataset, or a temporary one.
    virtual TIntf<IDataSetDesigner> GetDataSetDesigner(TDataSet* DataSet, bool& Temporary) = 0;
    // The "New Field" dialog: answers what the script queued (true = OK) and on OK
    // creates the field it names.
    virtual bool ShowNewFieldDialog(IDataSetDesigner* Designer, int32_t Columns) = 0;
    // Drop targets by the class name of the drag object (case-insensitive); registering
    // a name again replaces its factory.
    virtual void RegisterDragTarget(const String& DragClassName, TDragTargetFactory Factory) = 0;
    virtual void UnregisterDragTarget(const String& DragClassName) = 0;

    virtual TIntf<IModuleServices> ModuleServices() = 0;
    virtual TIntf<IPaletteServices> PaletteServices() = 0;

    // Main menu: the item named Name (case-insensitive), searched depth-first.
    virtual TMenuEntry* FindMenuItem(const String& Name) = 0;
    virtual void InsertMenuItem(TMenuEntry Item, TMenuEntry& Parent, int32_t Index) = 0;
    virtual int32_t AddMenuImage(const String& Bitmap) = 0;
    // The top-level items of the main menu; nullptr when the environment has none.
    virtual std::vector<TMenuEntry>* GetMainMenu() = 0;
    // Removes Parent's direct item named Name (case-insensitive), if there is one.
    virtual void RemoveMenuItem(TMenuEntry& Parent, const String& Name) = 0;

    virtual int32_t RegisterWizard(IWizard* Wizard) = 0;
    virtual void RemoveWizard(int32_t Index) = 0;
    virtual void RegisterDockableForm(const String& Name) = 0;
    virtual void UnregisterDockableForm(const String& Name) = 0;
    virtual void AddAboutBoxEntry(const TAboutBoxEntry& Entry) = 0;
    // Recorded, never shown.
    virtual void ShowHelp(const String& Namespace, const String& Topic) = 0;
};

// The environment's global services; nullptr while no environment runs.
IServices* IdeServices();

} // namespace zemfa::ide
