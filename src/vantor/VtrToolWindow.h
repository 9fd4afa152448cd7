// The tool window: a toolbar, the tree of the active project's datasets with their fields
// and field definitions in one of three groupings, and a one-panel status bar. Everything
// it shows comes from the dataset list and its wrappers; the event sink calls the
// IVtrToolWindow methods when the model changes.
#pragma once

#include "framework/SharedRef.h"
#include "vantor/VtrConst.h"
#include "vantor/VtrInterfaces.h"
#include "vantor/VtrTreeView.h"
#include "vantor/VtrUtils.h"
#include "widgets/ActnList.h"
#include "widgets/Forms.h"
#include "widgets/ImgList.h"
#include "widgets/Menus.h"
#include "widgets/StatusBar.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace zemfa {

class TVtrApiProxy;
class TDataSetList;
class TVtrPreferences;
class TCustomComponentAttr;
class TDataSetAttr;
class TFieldAttr;
class TConnectionAttr;
struct TFieldTextOptions;
class IVtrCustomComponentAttr;
class TIDEControlList;

enum TGroupMode : uint8_t { gmNone, gmForm, gmSession };
enum TDsTreeDrawMode : uint8_t { dmLoad, dmRefresh };
enum TMainFormEvent : uint8_t { deRefreshFields, deOnFieldIndexModified, deSelect };
using TMainFormEvents = uint8_t;
enum TDormantMode : uint8_t { drmShow, drmHide };

inline constexpr const char* SFieldsNode = "Fields";
inline constexpr const char* SMasterDataSetNode = "Master DataSet";
inline constexpr const char* SUnassignedNode = "{Unassigned}";
inline constexpr const char* SOthersNode = "Others";
inline constexpr const char* SDragDropControl = "Drag'n'Drop control: %s";
inline constexpr const char* SDetailsChoice = "<Details>";
inline constexpr const char* SNoneChoice = "<None>";
inline constexpr const char* SToolWindowUnit = "VtrToolWindow";

// Images of the form's image list that the tree uses by number.
inline constexpr int32_t VtrImageRoot = 1;
inline constexpr int32_t VtrImageFieldDefWithFields = 5;
inline constexpr int32_t VtrFormImageCount = 15;

// A toolbar button: an action's image and hint, or its own, with an optional drop-down.
class TVtrToolButton : public TSimControl {
public:
    explicit TVtrToolButton(TComponent* AOwner) : TSimControl(AOwner) {}
    TAction* Action = nullptr;
    String Hint;
    int32_t ImageIndex = -1;
    bool Separator = false;
    TPopupMenu* DropdownMenu = nullptr;
    TNotifyEvent OnClick;
    // Runs OnClick, else the action.
    void Click();
    String ShownHint() const;
    int32_t ShownImageIndex() const;
};

class TVtrToolWindow : public TForm, public IVtrToolWindow {
public:
    // Proxy may be null: the window then shows only its root node.
    TVtrToolWindow(TComponent* AOwner, TVtrApiProxy* Proxy);
    ~TVtrToolWindow() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // ---- The one window of the package ----
    static TVtrToolWindow* FormInstance();
    static void CreateForm(TVtrApiProxy* Proxy);
    static void ShowForm();
    static void RemoveForm();
    // Shown once on the first show-form message.
    static bool& ShowOnStart();

    // ---- Form and tree building ----
    void DrawDataSetView(TDsTreeDrawMode DrawMode);
    // Added, when given, receives the nodes made (a group node and the dataset's node).
    void AddItem(TDataSetAttr* DataSetAttr, TDsTreeDrawMode DrawMode, TTreeNode*& Parent,
                 String& GroupName, std::vector<TTreeNode*>* Added = nullptr);
    TTreeNode* AddDataSetNode(TTreeNode* Parent, TDataSetAttr* DataSetAttr,
                              TDsTreeDrawMode DrawMode);
    TTreeNode* PutDataSetNode(TTreeNode* Parent, TDataSetAttr* DataSetAttr,
                              TDsTreeDrawMode DrawMode);
    void AddFieldsAndFieldDefs(TTreeNode* Node, TDataSetAttr* DataSetAttr,
                               TDsTreeDrawMode DrawMode);
    void AddDataSetFields(TTreeNode* Node, TDataSetAttr* DataSetAttr, TDsTreeDrawMode DrawMode);
    void AddDataSetFieldDefs(TTreeNode* Node, TDataSetAttr* DataSetAttr);
    TTreeNode* AddFieldDefsNode(TTreeNode* Root, TCustomComponentAttr* FieldDef,
                                const String& SelectedNodeText, TDataSetAttr* DataSetAttr);
    void DeleteFieldDefs(TTreeNode* Node);
    void DeleteFieldDefsNodes(TTreeNode* Node);
    // The group node of that name (a form or a connection), or nullptr.
    TTreeNode* GroupNode(const String& Name) const;
    // The connection grouping's group of a session, made when missing (into Added); a
    // group made for a name alone takes the connection's wrapper once there is one.
    TTreeNode* SessionGroup(const String& Name, TConnectionAttr* Connection,
                            std::vector<TTreeNode*>& Added);
    // A group left as a fresh drawing would make it: without children it goes unless a
    // live connection has it; a connection's group that outlived it keeps its children
    // as a plain group. A "Master DataSet" node goes without children.
    void TidyGroup(TTreeNode* Group);
    TTreeNode* CreateParentNode(const String& Name, const String& BeforeName,
                                TCustomComponentAttr* Ref, TNodeDataType NodeType);
    void AddRootNode();
    void CleanDataSetView();
    int32_t GetImageIndex(TCustomComponentAttr* Attr);
    void SetNodeImage(TCustomComponentAttr* Attr);
    void AddStatusText(const String& Text);
    bool IsShowFormName() const { return FGroupMode != gmForm; }
    TGroupMode GetGroupMode() const { return FGroupMode; }
    void SetGroupMode(TGroupMode Mode);
    void InitGroupAction(TAction* Action, TGroupMode Mode, bool Save);
    void ChangeDataSetListState(TDormantMode Mode);
    void DisableEvents(TMainFormEvent Event) { FDisabledEvents |= uint8_t(1u << Event); }
    void EnableEvents(TMainFormEvent Event) { FDisabledEvents &= uint8_t(~(1u << Event)); }
    bool IsEventEnabled(TMainFormEvent Event) const {
        return (FDisabledEvents & (1u << Event)) == 0;
    }
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
    void DoDock(TSimControl* NewDockSite);
    void FormEndDock(TObject* Sender);

    // ---- IVtrToolWindow (the reactions) ----
    void OnProjectOpened(TObject* Sender) override;
    void OnProjectClosed() override;
    void ComponentDeleted(TObject* Sender) override;
    void ComponentInserted(TObject* Sender, TCustomComponentAttr* ComponentAttr) override;
    void ComponentRenamed(TObject* Sender, const String& OldName, const String& NewName,
                          TDataSetAttr* DataSetAttr) override;
    void RefreshDataSetList(TObject* Sender, const String& FileName, TVtrRefreshMode RefreshMode,
                            bool Rebuild) override;
    void RefreshFields(TObject* Sender, TDataSetAttr* DataSetAttr, const String& ChildName,
                       int32_t Action) override;
    void RefreshFieldDefs(TObject* Sender, TDataSetAttr* DataSetAttr) override;
    void OnFieldIndexModified(TObject* Sender, TDataSetAttr* DataSetAttr, TFieldAttr* FieldAttr,
                              int32_t OldIndex, int32_t NewIndex) override;
    void OnProjectRenamed(TObject* Sender, const String& NewName) override;
    void OnSessionChanged() override;
    void OnFormRenamed(const String& OldName, const String& NewName) override;
    void OnSessionRenamed(const String& OldName, const String& NewName) override;
    void OnSelectionChanged() override;
    void OnFormSelected(const String& Name) override;
    void BeginUpdate() override;
    void EndUpdate(bool Sort) override;
    void BeginDelete() override { FNeedExpand = true; }
    void EndDelete() override { FNeedExpand = false; }

    // ---- Reactions of the tree and the window's messages ----
    void RefreshFieldDefs(TObject* Sender, int32_t Index);
    void DoRefreshFieldDefs(TTreeNode* RootNode, TDataSetAttr* DataSetAttr, int32_t Action,
                            TFieldAttr* FieldAttr);
    void InternalFieldIndexModified(TObject* Sender, TTreeNode* Node, TDataSetAttr* DataSetAttr,
                                    TFieldAttr* FieldAttr, int32_t OldIndex, int32_t NewIndex);
    void OnSelectComponent(TObject* Sender);
    void SelectComponent();
    void OnTreeViewBeforeChange(TObject* Sender, TTreeNode* OldNode, TTreeNode* NewNode);
    void OnTreeViewAfterChange(TObject* Sender, TTreeNode* OldNode, TTreeNode* NewNode);
    void OnItemMoved(TObject* Sender, TTreeNode* Node, TTreeNode* Target);
    bool OnDataSetViewAcceptDragging(TObject* Sender, TTreeNode* Node, TTreeNode* Target);
    void VtrRefreshMsg(TMessage& Message);
    void VtrShowForm(TMessage& Message);
    void DoRefreshObjects(TTreeNode* Node);

    // ---- Commands and menus ----
    void acRefreshExecute(TObject* Sender);
    void acScanAllExecute(TObject* Sender);
    void acShowFormExecute(TObject* Sender);
    void acGroupByNoneExecute(TObject* Sender);
    void acGroupByFormExecute(TObject* Sender);
    void acGroupByConnectionExecute(TObject* Sender);
    void tbGroupingClick(TObject* Sender);
    void acCreateFieldExecute(TObject* Sender);
    void acDeleteFieldExecute(TObject* Sender);
    void acAddOrCreateFieldExecute(TObject* Sender);
    void acDataPreviewExecute(TObject* Sender);
    void acPropertiesExecute(TObject* Sender);
    void acHideExecute(TObject* Sender);
    void acDockableExecute(TObject* Sender);
    void acStayOnTopExecute(TObject* Sender);
    void acHelpExecute(TObject* Sender);
    void acDescribeFieldsExecute(TObject* Sender);
    void OnTreeViewDblClick(TObject* Sender);
    void OnTreeViewContextPopup(TObject* Sender, TPoint MousePos, bool& Handled);
    TComponentPtr<TPopupMenu> BuildLocalMenu(TNodeData* NodeData);
    void MergeWithPrototype(TPopupMenu& Menu);
    void OnExecuteLocalMenu(TObject* Sender);
    void OnDataSetViewItemButtonClick(TObject* Sender, TTreeNode* Node);
    TComponentPtr<TPopupMenu> BuildCtrlPopupMenu(TCustomComponentAttr* Attr);
    void OnItemMenuClick(TObject* Sender);
    void BuildPopupMenu(TPopupMenu& Dest, const TPopupMenu& Source);
    void OnConnectionLocalMenu(TObject* Sender);
    void ShowPreferences();
    void CreateFieldComponent();
    void AddOrCreateField(int32_t Mode);

    // ---- What tests and front ends read ----
    TVtrTreeView& DataSetView() const { return *FDataSetView; }
    TTreeNode* RootNode() const { return FRootNode; }
    TStatusBar& StatusBar() const { return *twStatusBar; }
    TActionList& Actions() const { return *ActionList; }
    TImageList& Images() const { return *FImageList; }
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    TPopupMenu* GroupingPopupMenu() const { return FGroupingPopupMenu; }
    TPopupMenu* ItemMenu() const { return FItemMenu.get(); }
    TPopupMenu* LocalMenu() const { return FMenu.get(); }
    const std::vector<TVtrToolButton*>& ToolButtons() const { return FToolButtons; }
    TVtrToolButton* GroupingButton() const { return tbGrouping; }
    TTreeNode* SelectedNode() const { return FSelectedNode; }
    bool NeedSelectNode() const { return FNeedSelectNode; }
    bool NeedExpand() const { return FNeedExpand; }
    bool StayOnTop() const { return FStayOnTop; }
    bool Dockable() const { return FDockable; }
    TVtrApiProxy* Proxy() const { return FProxy; }
    // The dataset list of the running services, or nullptr.
    TDataSetList* GetDataSetList() const;
    // Null without a configuration service.
    static TVtrPreferences* GetPreferences();
    // Class names of the per-class images, in image order after the form's images.
    const std::vector<String>& ImageClassNames() const { return FImageClassNames; }

    // Optional trace of the events received, filled by whoever watches the sink.
    std::vector<String> EventTrace;

    // The window's actions.
    TAction* acGroupByForm = nullptr;
    TAction* acGroupByConnection = nullptr;
    TAction* acGroupByNone = nullptr;
    TAction* acProperties = nullptr;
    TAction* acRefresh = nullptr;
    TAction* acCreateField = nullptr;
    TAction* acDeleteField = nullptr;
    TAction* acDataPreview = nullptr;
    TAction* acShowForm = nullptr;
    TAction* acScanAll = nullptr;
    TAction* acSeparator = nullptr;
    TAction* acNewField = nullptr;
    TAction* acAddAllField = nullptr;
    TAction* acSeparator1 = nullptr;
    TAction* acStayOnTop = nullptr;
    TAction* acHide = nullptr;
    TAction* acHelp = nullptr;
    TAction* acDockable = nullptr;
    TAction* acDescribeFields = nullptr;

protected:
    void WndProc(TMessage& Message) override;

private:
    void CreateActions();
    void CreateToolBar();
    void CreateMenus();
    void CreateImages();
    void CreateTree();
    TVtrToolButton* AddToolButton(const String& Name, TAction* Action);
    TTreeNode* FindOrAddFieldsNode(TTreeNode* Node, bool AddFirst);
    void AddFieldNode(TTreeNode* Parent, TCustomComponentAttr* Field, TDsTreeDrawMode DrawMode,
                      const TFieldTextOptions& Options);
    int32_t FieldDefImage(TDataSetAttr* DataSetAttr, TCustomComponentAttr* FieldDef);
    void AddMasterNode(TTreeNode* Node, TDataSetAttr* DataSetAttr, TDsTreeDrawMode DrawMode);
    void ResetImages();
    void InternalDrawDataSetView(TDataSetList* List, TDsTreeDrawMode DrawMode);

    // ---- Helpers of the reactions and commands ----
    void RefreshAddFile(TDataSetList& List, const String& FileName);
    // The nodes of the wrappers marked deleted go, and the groups they leave are tidied.
    void RemoveDeletedNodes(TDataSetList& List);
    TTreeNode* InsertFieldNode(TTreeNode* Fields, TFieldAttr* Field);
    std::vector<TTreeNode*> NodesOfWrappers(const std::vector<TCustomComponentAttr*>& Attrs,
                                            std::initializer_list<TNodeDataType> Kinds) const;
    // Nodes for the new fields below Fields; the last one added, or nullptr.
    TTreeNode* RefreshInsertedFields(const std::vector<TFieldAttr*>& Inserted, TTreeNode* Fields);
    // The dataset's node moved below its new connection; the node when it was selected.
    // Moved receives the nodes that need their places (the node, a new group).
    TTreeNode* MoveToNewSession(TDataSetAttr* DataSet, std::vector<TTreeNode*>& Moved);
    void MoveFieldNode(TObject* Sender, TTreeNode* Node, TTreeNode* Target);
    // Each field node's text again (they show the fields' indexes).
    void RetextFields(TTreeNode* Fields);
    void PopupLocalMenu(TTreeNode* Node, TPoint MousePos);
    // What deleting the selected fields remembers from one field to the next.
    struct TDeleteFieldsState {
        TTreeNode* Fields = nullptr;
        TTreeNode* DataSetNode = nullptr;
        TDataSetAttr* DataSet = nullptr;
        TTreeNode* Candidate = nullptr;
    };
    void DeleteFieldAt(int32_t Index, TDeleteFieldsState& State);
    void TidyAfterFieldDelete(TDeleteFieldsState& State);
    // The menu that opened last (context, node or control menu), or nullptr.
    TPopupMenu* FOpenedMenu = nullptr;

public:
    // A right click's menu as the platform opens it: the node's own menu, or the window's
    // when the tree leaves it unhandled; the menu that opened, or nullptr.
    TPopupMenu* ContextPopup(TPoint MousePos);
    TPopupMenu* OpenedMenu() const { return FOpenedMenu; }
    // Clicks the item of the menu that opened last, else of the grouping button's menu,
    // else of the window's own ("Group by|No grouping" reaches a sub-item); the menu
    // closes. False when no visible item has that caption.
    bool ClickMenuItem(const String& CaptionPath);
    // The selected node's control menu, opened as its item button opens it; nullptr when
    // the node has none.
    TPopupMenu* OpenControlMenu();

private:
    TVtrApiProxy* FProxy;
    // Form components (owned by the form).
    TSimControl* pnlWorkspace = nullptr;
    TSimControl* ToolBar = nullptr;
    TVtrToolButton* tbRefresh = nullptr;
    TVtrToolButton* tbPreview = nullptr;
    TVtrToolButton* tbGrouping = nullptr;
    TVtrToolButton* tbPreferences = nullptr;
    std::vector<TVtrToolButton*> FToolButtons;
    TStatusBar* twStatusBar = nullptr;
    TImageList* ImageList = nullptr;
    TPopupMenu* PopupMenuPrototype = nullptr;
    TPopupMenu* pmGrouping = nullptr;
    TActionList* ActionList = nullptr;

    // The window's state.
    TVtrTreeView* FDataSetView = nullptr;
    TGroupMode FGroupMode = gmNone;
    TTreeNode* FRootNode = nullptr;
    TMainFormEvents FDisabledEvents = 0;
    TComponentPtr<TPopupMenu> FItemMenu;
    TComponentPtr<TPopupMenu> FMenu;
    TPopupMenu* FPopupMenu = nullptr;
    // The tree's images: the form's images, then one per control class (owned copies).
    TImageList* FImageList = nullptr;
    std::vector<String> FImageClassNames;
    TSharedRef<TIDEControlList> FControlList;
    TTreeNode* FSelectedNode = nullptr;
    TPopupMenu* FGroupingPopupMenu = nullptr;
    bool FNeedSelectNode = false;
    bool FNeedExpand = false;
    bool FStayOnTop = false;
    bool FDockable = true;
    bool FDrawing = false;
};

} // namespace zemfa
