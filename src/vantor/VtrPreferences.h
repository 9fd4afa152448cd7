// The options dialog of the tool window: which data-aware controls each dataset and
// field-type group may create (and the default one), and how field nodes are shown. It
// edits the process-wide configuration in place and saves or reloads it on closing.
#pragma once

#include "vantor/VtrUtils.h"
#include "widgets/ActnList.h"
#include "widgets/Forms.h"
#include "widgets/ImgList.h"
#include "widgets/ListView.h"
#include "widgets/Menus.h"
#include "widgets/StdCtrls.h"
#include "widgets/TreeView.h"

namespace zemfa {

class TDataSetList;
class TIDEControlList;
class TVtrConfigurationService;
class TVtrPersonality;

inline constexpr const char* SVtrConfigurationChanged =
    "Configuration has been changed. Save changes?";
inline constexpr const char* SVtrDefaultMark = "<Default>";
inline constexpr int32_t VtrPreferencesHelpContext = 10002;

// What the dialog works on. Configuration null: the process-wide service. ControlList
// null: the environment's palette, read into a list of the dialog's own. DataSetList null:
// nobody is told of saved changes.
struct TVtrPreferencesServices {
    TVtrConfigurationService* Configuration = nullptr;
    TIDEControlList* ControlList = nullptr;
    TDataSetList* DataSetList = nullptr;
};

// A white panel with a one-pixel black frame that shows a sample text.
class TVtrSamplePanel : public TSimControl {
public:
    explicit TVtrSamplePanel(TComponent* AOwner) : TSimControl(AOwner) {}
    const String& Caption() const { return FCaption; }
    void SetCaption(const String& Value) { FCaption = Value; }

private:
    String FCaption;
};

// The notebook page an options node opens.
class TNodeInfo : public TObject {
public:
    explicit TNodeInfo(const String& PageName) : FPageName(PageName) {}
    const String& PageName() const { return FPageName; }

private:
    String FPageName;
};

enum class TSortOrder : uint8_t { soAsc, soDesc };

class TfmPreferences : public TForm {
public:
    // ComponentDataType: the field type (TFieldType ordinal) to preselect, -1 for datasets.
    TfmPreferences(TComponent* AOwner, int32_t ComponentDataType,
                   const TVtrPreferencesServices& Services = {});
    ~TfmPreferences() override;
    void BeforeDestruction() override;

    // ShowModal, then FormClose; the modal result.
    TModalResult Execute();
    // The configuration was modified and is kept (saved), as FormClose found it.
    bool IsModified() const { return FIsModified; }

    // ---- The dialog's parts, for scripts and renderers ----
    TPageControl& Pages() const { return *FPages; }
    TTreeView& ComponentTypes() const { return *FComponentTypes; }
    TListView& CurrCtrlList() const { return *FCurrCtrlList; }
    TListView& AviableCtrlList() const { return *FAviableCtrlList; }
    TTreeView& OptionsTree() const { return *FOptions; }
    TNotebook& OptionsNotebook() const { return *FNotebook; }
    TCheckBox& FieldsType() const { return *FFieldsType; }
    TCheckBox& FieldsObjectName() const { return *FFieldsObjectName; }
    TCheckBox& DataFieldsType() const { return *FDataFieldsType; }
    // The dialog's fixed texts (list headers and the options page's labels, each a
    // label's "Caption"), in order.
    const std::vector<TSimControl*>& FixedTexts() const { return FFixedTexts; }
    const String& FieldSample() const { return FFieldSample->Caption(); }
    const String& DataFieldSample() const { return FDataFieldSample->Caption(); }
    TActionList& Actions() const { return *FActions; }
    TAction& AddAction() const { return *FAdd; }
    TAction& RemoveAction() const { return *FRemove; }
    TAction& SetDefaultAction() const { return *FSetDefault; }
    TPopupMenu& AssignedPopupMenu() const { return *FAssignedPopupMenu; }
    TPopupMenu& AviablePopupMenu() const { return *FAviablePopupMenu; }
    TImageList& CtrlImageList() const { return *FCtrlImageList; }
    TControlType CntType() const { return FCntType; }
    // Texts of the four buttons and their hints, in order Ok, Cancel, Reset, Help.
    struct TButtonInfo {
        String Caption;
        String Hint;
    };
    static const std::vector<TButtonInfo>& Buttons();

    // ---- What a user does ----
    // The node of FComponentTypes with that text (ignoring case), selected; false when none.
    bool SelectNode(const String& Text);
    // The installed controls of those captions selected (only them), then acAdd.
    void AddControls(const std::vector<String>& Captions);
    void RemoveControls(const std::vector<String>& Captions);
    void SetDefaultControl(const String& Caption);
    // A double click on the list (installed: add; assigned: set default) on the item.
    void DblClick(TListView& List, TListItem* Item);
    // A click that hits no item keeps the focused item selected.
    void ClickEmpty(TListView& List);
    // Items of Source dropped on Target; refused unless they are the two lists.
    bool DragOver(TListView& Target, TListView& Source) const;
    void DragDrop(TListView& Target, TListView& Source);
    void ColumnClick(TListView& List, int32_t Column);
    void KeyPress(char Key);
    void ResetClick();
    void HelpClick();

    // ---- The Part's operations ----
    void SetComponentDataType(int32_t Value);
    void AddItems(TListView& List);
    void RemoveItems(TListView& List);
    void SetDefaultItem(TListItem* Item);
    void LoadCurrentCtrlList();
    void LoadOptionsPage();
    void RefreshSamplePanels();
    TSortOrder SortOrder() const { return FAssignedSortOrder; }

private:
    void CreateControls();
    void CreateActions();
    void LoadComponentTypes();
    void LoadOptionsTreeView();
    void FormCreate();
    void FormShow();
    void FormClose();
    void ReloadConfiguration();
    // Saves; a failure is logged and shown, and the changes stay in memory.
    void SaveChanges();
    void pcOptionsChange();
    void SetActiveCtrlListType(TControlType Type);
    void LoadControlList(TControlType Type);
    TListItem* AddCurrentCtrlItem(const String& ClassName);
    void SelectFirst(TListView& List);
    void SelectOnly(TListView& List, const std::vector<String>& Captions);
    int32_t FindImageIndexByClassName(const String& ClassName);
    int32_t AddImage(const TBitmap& Bitmap);
    int32_t GetGroupIndex(const String& Text) const;
    String SelectedGroupText() const;
    void RestoreSelections(TListView& List);
    void UpdateActionStates();
    void cbDisplayFieldsClick();
    void OptionsChanging(TTreeNode* Node);
    TVtrConfigurationService* Configuration() const;
    TIDEControlList* ControlList() const;

    int32_t FComponentDataType = -1;
    TControlType FCntType = ctOther;
    TVtrPersonality* FPersonality = nullptr;
    TSortOrder FAssignedSortOrder = TSortOrder::soAsc;
    TSortOrder FAviableSortOrder = TSortOrder::soAsc;
    TPopupMenu* FAssignedPopupMenu = nullptr;
    TPopupMenu* FAviablePopupMenu = nullptr;
    bool FDisableRadioGroupOnClick = false;
    bool FIsModified = false;
    // The configuration as the dialog opened (what "No" returns to when the file is bad).
    String FOpenedWith;
    std::vector<TSimControl*> FFixedTexts;
    TVtrSamplePanel* FFieldSample = nullptr;
    TVtrSamplePanel* FDataFieldSample = nullptr;
    bool FDisplayFieldsClick = false;

    TVtrPreferencesServices FServices;
    // The focused item of the assigned [0] and the installed [1] list.
    TListItem* FFocused[2] = {nullptr, nullptr};
    TSharedRef<TIDEControlList> FOwnControlList;
    std::vector<std::unique_ptr<TNodeInfo>> FNodeInfos;
    TPageControl* FPages = nullptr;
    TTreeView* FComponentTypes = nullptr;
    TListView* FCurrCtrlList = nullptr;
    TListView* FAviableCtrlList = nullptr;
    TTreeView* FOptions = nullptr;
    TNotebook* FNotebook = nullptr;
    TCheckBox* FFieldsType = nullptr;
    TCheckBox* FFieldsObjectName = nullptr;
    TCheckBox* FDataFieldsType = nullptr;
    TActionList* FActions = nullptr;
    TAction* FAdd = nullptr;
    TAction* FRemove = nullptr;
    TAction* FSetDefault = nullptr;
    TImageList* FCtrlImageList = nullptr;
    TImageList* FGroupImageList = nullptr;
};

// Shows the dialog modally for the active personality (ComponentDataType as for
// TfmPreferences) and closes it; true when changed settings were kept (saved). The
// modal answer comes from the global modal handler (TForm::SetGlobalModalHandler).
bool ShowVtrPreferences(int32_t ComponentDataType, const TVtrPreferencesServices& Services = {});

} // namespace zemfa
