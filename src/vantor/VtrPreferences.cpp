/*
 * Shows the options dialog, in which the user assigns controls to datasets and field types and
 * chooses how fields are displayed. Selecting a tree node fills two lists, the controls assigned
 * to it and the installed ones, and actions, double clicks and drops move entries between them.
 * Edits go at once into the configuration service's objects in memory, not into a copy. FormClose
 * then decides whether they are saved or taken back, so Execute has to run it after the modal
 * loop. FFocused remembers one row per list, slot 0 for the assigned and slot 1 for the installed
 * controls.
 */
#include "vantor/VtrPreferences.h"

#include "rtl/FieldTypeNames.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrIDECntrlList.h"
#include "widgets/DBCtrls.h"
#include "winsim/MessageBox.h"

#include <algorithm>

namespace zemfa {
namespace {

constexpr const char* SPrefCaptionFmt = "Vantor - %s";
constexpr const char* SPrefConfirmCaption = "Confirm";
constexpr const char* SPageDisplayOptions = "DisplayOptionsGeneral";
constexpr const char* SPrefShowFieldType = "ShowFieldType";
constexpr const char* SPrefShowObjectName = "ShowObjectName";
constexpr const char* SPrefShowDataFieldType = "ShowDataFieldType";
// The action and tree images use indexes 0 to 7; Set Default has the highest.
constexpr int32_t PrefImageCount = 8;

bool PrefStrToBoolDef(const String& Text, bool Default) {
    bool Value = Default;
    // The result is checked rather than Value alone, so unreadable or empty text gives Default
    // whatever the conversion left in Value.
    return TryStrToBool(Text, Value) ? Value : Default;
}

// Turns ftString into String for display. Text shorter than two characters or with another start
// is returned unchanged, and GetGroupIndex puts the prefix back.
String WithoutFtPrefix(const String& GroupName) {
    return GroupName.size() >= 2 && SameText(GroupName.substr(0, 2), "ft") ? GroupName.substr(2)
                                                                           : GroupName;
}

TImageList* NewBlankImageList(TComponent* Owner, int32_t Count) {
    auto* List = NewComponent<TImageList>(Owner);
    List->SetSize(16, 16);
    // Empty pictures: transparent, not black squares.
    TBitmap Blank;
    Blank.SetSize(16, 16);
    for (int32_t I = 0; I < Count; ++I)
        List->AddMasked(Blank, clBlack);
    return List;
}

// A list item's shown texts and state, kept while the list is sorted.
struct TPrefItemCopy {
    String Caption;
    std::vector<String> SubItems;
    int32_t ImageIndex = -1;
    void* Data = nullptr;
    bool Selected = false;
    bool Focused = false;
};

// Column 0 is the caption and column n is sub item n - 1. A missing sub item reads as empty text,
// so rows without a default mark can still be compared in column 1.
String PrefColumnText(const TPrefItemCopy& Item, int32_t Column) {
    if (Column == 0) return Item.Caption;
    const size_t Sub = size_t(Column - 1);
    return Sub < Item.SubItems.size() ? Item.SubItems[Sub] : String();
}

} // namespace

const std::vector<TfmPreferences::TButtonInfo>& TfmPreferences::Buttons() {
    static const std::vector<TButtonInfo> Items = {
        {"Ok", "Save changes and close the dialog"},
        {"Cancel", "Discard changes and close the dialog"},
        {"Reset", "Load default settings"},
        {"Help", "Show Help"},
    };
    return Items;
}

// The order of the steps matters: the actions and menus refer to the lists that CreateControls
// makes, and the component tree takes its nodes from FPersonality.
TfmPreferences::TfmPreferences(TComponent* AOwner, int32_t ComponentDataType,
                               const TVtrPreferencesServices& Services)
    : TForm(AOwner), FServices(Services) {
    TVtrConfigurationService* Config = Configuration();
    // Raised before a control exists, since what follows reads or writes the configuration.
    if (Config == nullptr) throw EInvalidOperation("Vantor - Options: no configuration service");
    FDisplayFieldsClick = false;
    FDisableRadioGroupOnClick = false;
    if (FServices.ControlList == nullptr) FOwnControlList = MakeSharedObject<TIDEControlList>();
    // Cleared first, so that the list is read anew for this dialog even when a shared control list
    // was passed in.
    ControlList()->Clear();
    ControlList()->Load();
    FAssignedSortOrder = TSortOrder::soAsc;
    FAviableSortOrder = TSortOrder::soAsc;
    // A bare pointer kept for the dialog's lifetime, so the service must keep this object in
    // place, also across a reset.
    FPersonality = &Config->GetCurrentPersonality();
    // Taken before the user can edit anything; ReloadConfiguration falls back on this text when
    // the file cannot be read.
    FOpenedWith = Config->SaveToText();
    FComponentDataType = ComponentDataType;
    // No node type is active yet, so the first dataset or field node selected counts as a change
    // and loads the installed controls.
    FCntType = ctOther;
    CreateControls();
    CreateActions();
    LoadComponentTypes();
    FormCreate();
    OnShow = [this](TObject*) { FormShow(); };
}

TfmPreferences::~TfmPreferences() = default;

void TfmPreferences::BeforeDestruction() {
    // The lists' handlers point into this form: no event may reach it while it goes.
    FComponentTypes->OnChange = nullptr;
    FOptions->OnChange = nullptr;
    FOptions->OnChanging = nullptr;
    FCurrCtrlList->OnDeletion = nullptr;
    FAviableCtrlList->OnDeletion = nullptr;
    FCurrCtrlList->OnSelectItem = nullptr;
    FAviableCtrlList->OnSelectItem = nullptr;
    TForm::BeforeDestruction();
    // The option nodes hold bare pointers to these objects. They are freed after
    // FOptions->OnChange, which follows those pointers, has been detached.
    FNodeInfos.clear();
}

TVtrConfigurationService* TfmPreferences::Configuration() const {
    // Looked up on each call: a service passed in by the caller wins over the global one.
    return FServices.Configuration != nullptr ? FServices.Configuration : VtrConfigurationService();
}

TIDEControlList* TfmPreferences::ControlList() const {
    // The form's own list exists only when the caller passed none, so one of the two is there
    // after construction.
    return FServices.ControlList != nullptr ? FServices.ControlList : FOwnControlList.Get();
}

void TfmPreferences::CreateControls() {
    SetCaption("Vantor - Options");
    SetBounds(0, 0, 660, 478);
    FGroupImageList = NewBlankImageList(this, PrefImageCount);
    FCtrlImageList = NewComponent<TImageList>(this);
    FCtrlImageList->SetSize(16, 16);
    FCtrlImageList->SetBkColor(13160660);
    // Named as the dialog's resource names them, so that renderers find them.
    FPages = NewComponent<TPageControl>(this);
    FPages->SetName("pcOptions");
    FPages->SetParent(this);
    FPages->AddPage("tsCustomizeControls", "Customize controls");
    FPages->AddPage("tsOptions", "Options");
    FPages->OnChange = [this](TObject*) { pcOptionsChange(); };

    FComponentTypes = NewComponent<TTreeView>(this);
    FComponentTypes->SetName("FComponentTypes");
    FComponentTypes->SetParent(FPages);
    FComponentTypes->SetImages(FGroupImageList);
    FComponentTypes->OnChange = [this](TObject*, TTreeNode* Node) {
        // The node's data value carries its control type, and having no node counts as ctOther,
        // which empties both lists.
        SetActiveCtrlListType(Node != nullptr ? TControlType(Node->DataValue()) : ctOther);
    };
    FComponentTypes->OnChanging = [](TObject*, TTreeNode*, bool& Allow) { Allow = true; };
    // Collapsing is refused, so the tree stays fully expanded.
    FComponentTypes->OnCollapsing = [](TObject*, TTreeNode*, bool& Allow) { Allow = false; };

    auto MakeList = [this](const String& Name, intptr_t Tag) {
        auto* List = NewComponent<TListView>(this);
        List->SetName(Name);
        List->SetParent(FPages);
        List->SetTag(Tag);
        List->SetViewStyle(TViewStyle::vsReport);
        List->SetMultiSelect(true);
        List->SetSmallImages(FCtrlImageList);
        List->OnSelectItem = [this](TObject*, TListItem*) { UpdateActionStates(); };
        // A deleted row must not stay behind as a dangling pointer in FFocused. The handler serves
        // both lists, so it checks both slots.
        List->OnDeletion = [this](TObject*, TListItem* Item) {
            if (FFocused[0] == Item) FFocused[0] = nullptr;
            if (FFocused[1] == Item) FFocused[1] = nullptr;
        };
        return List;
    };
    auto MakeLabel = [this](TSimControl* Parent, const String& Name, const String& Caption,
                            TRect Bounds) {
        auto* Label = NewComponent<TLabel>(this);
        Label->SetName(Name);
        Label->SetParent(Parent);
        Label->SetProp("Caption", Variant(Caption));
        Label->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
        FFixedTexts.push_back(Label);
        return Label;
    };
    MakeLabel(FPages, "pnAssignedHeader", "List of assigned DB Controls", {200, 28, 610, 48});
    MakeLabel(FPages, "pnAviableHeader", "List of DB Controls installed in IDE",
              {200, 228, 610, 248});
    FCurrCtrlList = MakeList("FCurrCtrlList", 1);
    FCurrCtrlList->AddColumn("Controls", 310);
    FCurrCtrlList->AddColumn("", 87);
    FAviableCtrlList = MakeList("FAviableCtrlList", 2);
    FAviableCtrlList->AddColumn("Controls", 209);
    FAviableCtrlList->AddColumn("Packages", 188);

    FOptions = NewComponent<TTreeView>(this);
    FOptions->SetName("tvOptions");
    FOptions->SetParent(FPages);
    FOptions->SetImages(NewBlankImageList(this, PrefImageCount));
    // Runs before the selection moves, so OptionsChanging can still find the old node through
    // Selected.
    FOptions->OnChanging = [this](TObject*, TTreeNode* Node, bool& Allow) {
        OptionsChanging(Node);
        Allow = true;
    };
    FOptions->OnChange = [this](TObject*, TTreeNode* Node) {
        if (Node != nullptr && Node->Data() != nullptr)
            FNotebook->SetActivePage(static_cast<TNodeInfo*>(Node->Data())->PageName());
    };
    FOptions->OnCollapsing = [](TObject*, TTreeNode*, bool& Allow) { Allow = false; };
    FNotebook = NewComponent<TNotebook>(this);
    FNotebook->SetName("ntOptions");
    FNotebook->SetParent(FPages);
    FNotebook->AddPage(SPageDisplayOptions);
    FNotebook->AddPage("Default");

    auto MakeCheck = [this](const String& Name, const String& Caption) {
        auto* Box = NewComponent<TCheckBox>(this);
        Box->SetName(Name);
        Box->SetParent(FNotebook);
        Box->SetCaption(Caption);
        // The three boxes share one handler, which writes all three settings together.
        Box->OnClick = [this](TObject*) { cbDisplayFieldsClick(); };
        return Box;
    };
    MakeLabel(FNotebook, "lbFields", "Fields ", {8, 8, 208, 21});
    FFieldsType = MakeCheck("cbFieldsType", "Field type");
    FFieldsType->SetBounds(16, 26, 97, 17);
    FFieldsObjectName = MakeCheck("cbFieldsObjectName", "Object name");
    FFieldsObjectName->SetBounds(16, 46, 97, 17);
    MakeLabel(FNotebook, "lbFieldsSample", "Sample:", {16, 68, 81, 81});
    MakeLabel(FNotebook, "lbDataFields", "Data Fields", {8, 124, 208, 137});
    FDataFieldsType = MakeCheck("cbDataFieldsType", "Field type");
    FDataFieldsType->SetBounds(16, 142, 97, 17);
    MakeLabel(FNotebook, "lbDataFieldsSample", "Sample:", {16, 164, 81, 177});
}

// Builds the three actions and attaches them to the popup menus, so menu and code run the same
// handlers and are enabled together.
void TfmPreferences::CreateActions() {
    FActions = NewComponent<TActionList>(this);
    FActions->SetImages(FGroupImageList);
    FAdd = FActions->NewAction("acAdd", "Add");
    FAdd->SetImageIndex(6);
    FAdd->OnExecute = [this](TObject*) {
        // AddControls executes the action after a selection that may have matched nothing, so the
        // count is tested here as well.
        if (FAviableCtrlList->SelCount() > 0) AddItems(*FAviableCtrlList);
    };
    FRemove = FActions->NewAction("acRemove", "Remove");
    FRemove->SetImageIndex(5);
    FRemove->OnExecute = [this](TObject*) {
        if (FCurrCtrlList->SelCount() > 0) RemoveItems(*FCurrCtrlList);
    };
    FSetDefault = FActions->NewAction("acSetDefault", "Set Default");
    FSetDefault->SetImageIndex(7);
    FSetDefault->OnExecute = [this](TObject*) {
        if (FCurrCtrlList->SelCount() > 0) SetDefaultItem(FCurrCtrlList->Selected());
    };

    FAssignedPopupMenu = NewComponent<TPopupMenu>(this);
    FAssignedPopupMenu->SetImages(FGroupImageList);
    FAssignedPopupMenu->Items().NewItem("Remove Item")->SetAction(FRemove);
    FAssignedPopupMenu->Items().NewItem({})->SetAction(FSetDefault);
    FAssignedPopupMenu->SetPopupComponent(FCurrCtrlList);
    FAviablePopupMenu = NewComponent<TPopupMenu>(this);
    FAviablePopupMenu->SetImages(FGroupImageList);
    FAviablePopupMenu->Items().NewItem("Add Item")->SetAction(FAdd);
    FAviablePopupMenu->SetPopupComponent(FAviableCtrlList);
    FCurrCtrlList->SetComponentProp("PopupMenu", FAssignedPopupMenu);
    FAviableCtrlList->SetComponentProp("PopupMenu", FAviablePopupMenu);
    // Both lists are still empty at this point, so the three actions start disabled.
    UpdateActionStates();
}

// Builds the root, the DataSets node and one node per field group. The data value tells
// SetActiveCtrlListType what to load, and the node's text is the link back to its group.
void TfmPreferences::LoadComponentTypes() {
    TTreeNodes& Nodes = FComponentTypes->Items();
    Nodes.BeginUpdate();
    auto Add = [&Nodes](TTreeNode* Parent, const String& Text, int32_t Image, int32_t Selected,
                        TControlType Type) {
        TTreeNode* Node = Nodes.AddChild(Parent, Text);
        Node->SetImageIndex(Image);
        Node->SetSelectedIndex(Selected);
        Node->SetDataValue(Type);
        return Node;
    };
    TTreeNode* Root = Add(nullptr, FPersonality->SectionName(), 3, 3, ctOther);
    Add(Root, "DataSets", 1, 2, ctDataSet);
    TTreeNode* Fields = Add(Root, "Field Types", 3, 3, ctOther);
    // Groups are stored with the highest number first; walking them backwards shows the field
    // types in ascending order, from 0 up to 108.
    for (int32_t I = FPersonality->FieldGroupCount() - 1; I >= 0; --I)
        Add(Fields, WithoutFtPrefix(FPersonality->GetFieldGroup(I)), 1, 2, ctField);
    Nodes.EndUpdate();
    FComponentTypes->FullExpand();
}

void TfmPreferences::LoadOptionsTreeView() {
    auto Add = [this](TTreeNode* Parent, const String& Text, int32_t Image, int32_t Selected) {
        TTreeNode* Node = FOptions->Items().AddChild(Parent, Text);
        Node->SetImageIndex(Image);
        Node->SetSelectedIndex(Selected);
        Node->SetStateIndex(-1);
        // The objects live on the heap, so the pointer given to the node stays valid when the
        // vector grows.
        FNodeInfos.push_back(std::make_unique<TNodeInfo>(SPageDisplayOptions));
        Node->SetData(FNodeInfos.back().get());
        return Node;
    };
    TTreeNode* Display = Add(nullptr, "Display Options", 2, 2);
    // The node starts without an image; OptionsChanging gives it one when its parent is about to
    // be selected.
    Add(Display, "General", -1, 0);
}

void TfmPreferences::FormCreate() {
    FPages->SetActivePageIndex(0);
    LoadOptionsTreeView();
    FOptions->FullExpand();
    pcOptionsChange();
    FFieldSample = NewComponent<TVtrSamplePanel>(this);
    FFieldSample->SetName("pnFieldsSample");
    FFieldSample->SetBounds(16, 84, 280, 30);
    FFieldSample->SetParent(FNotebook);
    FDataFieldSample = NewComponent<TVtrSamplePanel>(this);
    FDataFieldSample->SetName("pnDataFieldsSample");
    FDataFieldSample->SetBounds(16, 180, 280, 30);
    FDataFieldSample->SetParent(FNotebook);
    // Comes last because it writes captions to both sample panels, which must exist by then.
    LoadOptionsPage();
}

void TfmPreferences::pcOptionsChange() {
    // The caption follows the active page: Vantor - Options on the options page and Vantor -
    // Customize controls otherwise.
    const String Page = FPages->ActivePageName() == "tsOptions" ? FPages->ActivePageCaption()
                                                                : String("Customize controls");
    SetCaption(Format(SPrefCaptionFmt, {Page}));
}

void TfmPreferences::FormShow() {
    // Selects the starting node when the form is shown, by which time the constructor has built
    // the tree and the lists.
    SetComponentDataType(FComponentDataType);
}

// Picks the node to open with: -1 means datasets, and a number inside the field type table means
// that type. Other numbers, such as 100 and up, leave the selection alone.
void TfmPreferences::SetComponentDataType(int32_t Value) {
    FComponentDataType = Value;
    if (Value == -1) {
        SelectNode("DataSets");
    } else if (Value >= 0 && Value < FieldTypeEnumCount) {
        // Drops the two-letter prefix to match the node's text, so ftInteger looks for Integer.
        SelectNode(String(FieldTypeEnumNames[Value]).substr(2));
    }
}

// Selects the first node whose text matches, ignoring case. The tree's OnChange handler then fills
// the lists; without a match the selection stays and the result is false.
bool TfmPreferences::SelectNode(const String& Text) {
    const TTreeNodes& Nodes = FComponentTypes->Items();
    for (int32_t I = 0; I < Nodes.Count(); ++I)
        if (SameText(Nodes[I]->Text(), Text)) {
            FComponentTypes->SetSelected(Nodes[I]);
            return true;
        }
    return false;
}

String TfmPreferences::SelectedGroupText() const {
    TTreeNode* Node = FComponentTypes->Selected();
    return Node != nullptr ? Node->Text() : String();
}

int32_t TfmPreferences::GetGroupIndex(const String& Text) const {
    // Adds back the prefix that the tree leaves out, so String becomes ftString. Text that names
    // no group ends in the assertion failure of GetFieldGroupIndex.
    return FPersonality->GetFieldGroupIndex("ft" + Text);
}

void TfmPreferences::SetActiveCtrlListType(TControlType Type) {
    // The installed controls depend on the type alone, so moving from one field type to another
    // keeps that list. It is loaded before the assigned list, which takes its image indexes from
    // it.
    if (Type != FCntType) LoadControlList(Type);
    // Set before LoadCurrentCtrlList, which reads it to choose between the dataset list and a
    // group's list.
    FCntType = Type;
    if (Type == ctOther) {
        FCurrCtrlList->Clear();
        // Because FCntType is now ctOther, the next dataset or field node differs from it and
        // fills this list again.
        FAviableCtrlList->Clear();
    } else {
        LoadCurrentCtrlList();
    }
    UpdateActionStates();
}

int32_t TfmPreferences::AddImage(const TBitmap& Bitmap) {
    try {
        return FCtrlImageList->AddMasked(Bitmap, Bitmap.TransparentColor());
    } catch (const std::exception&) {
        // A picture the image list refuses costs the row its icon, not the whole load; -1 means no
        // image.
        return -1;
    }
}

void TfmPreferences::SelectFirst(TListView& List) {
    if (List.Count() == 0) return;
    List.Item(0)->SetSelected(true);
    // Remembered as the focused row, to which RestoreSelections returns later.
    FFocused[&List == FCurrCtrlList ? 0 : 1] = List.Item(0);
}

void TfmPreferences::LoadControlList(TControlType Type) {
    TIDEControlList* Controls = ControlList();
    if (Controls == nullptr) return;
    // Rows of both lists index into this image list, so the assigned list has to be rebuilt
    // afterwards; SetActiveCtrlListType does that.
    FCtrlImageList->Clear();
    if (!Controls->IsLoaded()) Controls->Load();
    FAviableCtrlList->Clear();
    const bool Fields = Type == ctField;
    const int32_t Count = Fields ? Controls->GetFieldCtrlCount() : Controls->GetDataSetCtrlCount();
    for (int32_t I = 0; I < Count; ++I) {
        TIDEControlItemRef Control =
            Fields ? Controls->GetFieldCtrl(I) : Controls->GetDataSetCtrl(I);
        TListItem* Item = FAviableCtrlList->Add();
        // The caption doubles as the class name when AddItems assigns the control or an image is
        // looked up.
        Item->SetCaption(Control->GetControlName());
        Item->SubItems().push_back(Control->GetPackageName());
        Item->SetImageIndex(AddImage(Control->GetImage()));
    }
    SelectFirst(*FAviableCtrlList);
}

// Rebuilds the assigned list for the active type. With ctOther no source list is chosen and the
// view stays empty.
void TfmPreferences::LoadCurrentCtrlList() {
    FCurrCtrlList->Clear();
    TBindableControlInfoListRef List;
    if (FCntType == ctDataSet)
        List = FPersonality->GetDataSetBindCtrlInfoList();
    else if (FCntType == ctField)
        List = FPersonality->GetFieldBindCtrlInfoList(GetGroupIndex(SelectedGroupText()));
    if (List) {
        TBindableControlInfoRef Default = List->GetDefaultItem();
        for (int32_t I = 0; I < List->GetCount(); ++I) {
            const String ClassName = List->GetItem(I)->GetClassName();
            TListItem* Item = AddCurrentCtrlItem(ClassName);
            // Compares class names rather than items, since a default read from the file is an
            // object of its own, apart from the list's entry for the same class.
            if (Default && SameText(ClassName, Default->GetClassName()))
                Item->SubItems() = {SVtrDefaultMark};
        }
    }
    SelectFirst(*FCurrCtrlList);
    UpdateActionStates();
}

// Puts a class directly above the SCtrlNone row, or above SCtrlDetails when that row is missing,
// or at the end when both are. Loading goes through here as well, so an SCtrlDetails that arrives
// after SCtrlNone lands above it.
TListItem* TfmPreferences::AddCurrentCtrlItem(const String& ClassName) {
    TListItem* Before = FCurrCtrlList->FindCaption(SCtrlNone);
    if (Before == nullptr) Before = FCurrCtrlList->FindCaption(SCtrlDetails);
    TListItem* Item =
        Before != nullptr ? FCurrCtrlList->Insert(Before->Index()) : FCurrCtrlList->Add();
    Item->SetCaption(ClassName);
    Item->SetImageIndex(FindImageIndexByClassName(ClassName));
    return Item;
}

int32_t TfmPreferences::FindImageIndexByClassName(const String& ClassName) {
    // An installed control already has its picture in the shared image list, so its index is
    // reused instead of adding the picture again.
    if (TListItem* Installed = FAviableCtrlList->FindCaption(ClassName))
        return Installed->ImageIndex();
    auto Image = [this](const String& Name) {
        TIDEControlList* Controls = ControlList();
        if (Controls == nullptr) return -1;
        try {
            std::unique_ptr<TBitmap> Bitmap = Controls->GetImageByClassName(Name, ctDataSet);
            return Bitmap ? AddImage(*Bitmap) : -1;
        } catch (const std::exception&) {
            return -1;
        }
    };
    const int32_t Index = Image(ClassName);
    // A pseudo control may stay without a picture; another class with none of its own falls back
    // to the one named Default.
    if (Index >= 0 || IsPseudoControl(ClassName)) return Index;
    return Image("Default");
}

// Assigns the selected rows of List. The personality is changed first, then a row is added to the
// view without a reload, which keeps the existing rows and the focus.
void TfmPreferences::AddItems(TListView& List) {
    if (FCntType == ctOther) return;
    for (int32_t I = 0; I < List.Count(); ++I) {
        TListItem* Item = List.Item(I);
        // A class that is already assigned is skipped, so adding it twice leaves one entry.
        if (!Item->Selected() || FCurrCtrlList->FindCaption(Item->Caption()) != nullptr) continue;
        const String ClassName = Item->Caption();
        // TDBEdit gets the caption DBEdit, the same rule the loader applies to a default class.
        // The caption becomes the attribute name when the configuration is saved.
        const String Caption = ClassName.substr(1);
        if (FCntType == ctDataSet)
            FPersonality->AddDataSetInfo(Caption, ClassName);
        else
            FPersonality->AddFieldInfo(GetGroupIndex(SelectedGroupText()), Caption, ClassName);
        AddCurrentCtrlItem(ClassName);
    }
    UpdateActionStates();
}

void TfmPreferences::RemoveItems(TListView& List) {
    if (FCntType == ctOther) return;
    // Runs from the end because a deletion moves the later rows up; going forwards would skip the
    // row after a deleted one.
    for (int32_t I = List.Count() - 1; I >= 0; --I) {
        TListItem* Item = List.Item(I);
        if (!Item->Selected()) continue;
        if (FCntType == ctDataSet)
            FPersonality->DeleteDataSetInfo(Item->Caption());
        else
            FPersonality->DeleteFieldInfo(GetGroupIndex(SelectedGroupText()), Item->Caption());
        // Done after the personality has been changed, since the caption is read from the row that
        // goes away here.
        List.Delete(I);
    }
    List.Invalidate();
    UpdateActionStates();
}

void TfmPreferences::SetDefaultItem(TListItem* Item) {
    if (Item == nullptr) return;
    // The sub items of this list hold nothing but the default mark, so clearing those of the other
    // rows leaves a single marked row.
    for (int32_t I = 0; I < FCurrCtrlList->Count(); ++I)
        if (FCurrCtrlList->Item(I) != Item) FCurrCtrlList->Item(I)->SubItems().clear();
    if (FCntType == ctDataSet)
        FPersonality->SetDefaultDataSetInfo(Item->Caption());
    else if (FCntType == ctField)
        FPersonality->SetDefaultFieldInfo(GetGroupIndex(SelectedGroupText()), Item->Caption());
    Item->SubItems() = {SVtrDefaultMark};
    FCurrCtrlList->Invalidate();
}

void TfmPreferences::UpdateActionStates() {
    // List events can arrive while the controls are being built. FAdd is created first and stands
    // in for all three actions.
    if (FAdd == nullptr) return;
    FAdd->SetEnabled(FAviableCtrlList->SelCount() > 0);
    FRemove->SetEnabled(FCurrCtrlList->SelCount() > 0);
    FSetDefault->SetEnabled(FCurrCtrlList->SelCount() > 0);
}

// Reduces the selection to the remembered row. If that row has been deleted, the slot is null and
// nothing stays selected.
void TfmPreferences::RestoreSelections(TListView& List) {
    TListItem* Focused = FFocused[&List == FCurrCtrlList ? 0 : 1];
    for (int32_t I = 0; I < List.Count(); ++I)
        List.Item(I)->SetSelected(List.Item(I) == Focused);
    UpdateActionStates();
}

// Selects exactly the rows whose captions are listed, ignoring case, and focuses the first of them
// in list order. With no match everything is deselected, the focus slot is kept, and the actions
// for this list become disabled.
void TfmPreferences::SelectOnly(TListView& List, const std::vector<String>& Captions) {
    TListItem* First = nullptr;
    for (int32_t I = 0; I < List.Count(); ++I) {
        TListItem* Item = List.Item(I);
        const bool Wanted = std::any_of(Captions.begin(), Captions.end(), [&](const String& C) {
            return SameText(C, Item->Caption());
        });
        Item->SetSelected(Wanted);
        if (Wanted && First == nullptr) First = Item;
    }
    if (First != nullptr) FFocused[&List == FCurrCtrlList ? 0 : 1] = First;
    UpdateActionStates();
}

void TfmPreferences::AddControls(const std::vector<String>& Captions) {
    SelectOnly(*FAviableCtrlList, Captions);
    // Goes through the action, so a call from code takes the same path as the popup menu.
    FAdd->Execute();
}

void TfmPreferences::RemoveControls(const std::vector<String>& Captions) {
    SelectOnly(*FCurrCtrlList, Captions);
    FRemove->Execute();
}

void TfmPreferences::SetDefaultControl(const String& Caption) {
    SelectOnly(*FCurrCtrlList, {Caption});
    FSetDefault->Execute();
}

void TfmPreferences::DblClick(TListView& List, TListItem* Item) {
    // Narrows the selection to the clicked row first, so other selected rows are not added along
    // with it. Without a row the current selection is used.
    if (Item != nullptr) SelectOnly(List, {Item->Caption()});
    if (&List == FAviableCtrlList) {
        // Double clicking an installed control assigns it, while double clicking an assigned one
        // makes it the default.
        AddItems(List);
        RestoreSelections(List);
    } else if (&List == FCurrCtrlList) {
        SetDefaultItem(List.Selected());
        RestoreSelections(List);
    }
}

void TfmPreferences::ClickEmpty(TListView& List) {
    // Clicking beside the rows brings the selection back to the remembered row.
    RestoreSelections(List);
}

// A drop is accepted between the two lists in either direction, but not from a list onto itself.
bool TfmPreferences::DragOver(TListView& Target, TListView& Source) const {
    return (&Target == FCurrCtrlList && &Source == FAviableCtrlList) ||
           (&Target == FAviableCtrlList && &Source == FCurrCtrlList);
}

void TfmPreferences::DragDrop(TListView& Target, TListView& Source) {
    if (!DragOver(Target, Source)) return;
    // Dropping on the assigned list adds the dragged rows; dropping on the installed list removes
    // them from the assigned ones.
    if (&Target == FCurrCtrlList)
        AddItems(Source);
    else
        RemoveItems(Source);
}

void TfmPreferences::ColumnClick(TListView& List, int32_t Column) {
    // One direction serves both lists.
    FAssignedSortOrder =
        FAssignedSortOrder == TSortOrder::soAsc ? TSortOrder::soDesc : TSortOrder::soAsc;
    const int32_t Sign = FAssignedSortOrder == TSortOrder::soAsc ? 1 : -1;
    // Read before the list is cleared, because deleting the rows also resets the FFocused slot.
    TListItem* Focused = FFocused[&List == FCurrCtrlList ? 0 : 1];
    std::vector<TPrefItemCopy> Items;
    for (int32_t I = 0; I < List.Count(); ++I) {
        TListItem* Item = List.Item(I);
        Items.push_back({Item->Caption(), Item->SubItems(), Item->ImageIndex(), Item->Data(),
                         Item->Selected(), Item == Focused});
    }
    // Rows with equal text keep their order. The sign reverses the comparison for descending: for
    // A and B, CompareText is below zero, and times -1 it is above, so B goes first.
    std::stable_sort(Items.begin(), Items.end(), [&](const auto& A, const auto& B) {
        return Sign * CompareText(PrefColumnText(A, Column), PrefColumnText(B, Column)) < 0;
    });
    List.BeginUpdate();
    List.Clear();
    for (const TPrefItemCopy& Copy : Items) {
        TListItem* Item = List.Add();
        Item->SetCaption(Copy.Caption);
        Item->SubItems() = Copy.SubItems;
        Item->SetImageIndex(Copy.ImageIndex);
        Item->SetData(Copy.Data);
        Item->SetSelected(Copy.Selected);
        // The old row object is gone, so the slot must point to the row that replaces it.
        if (Copy.Focused) FFocused[&List == FCurrCtrlList ? 0 : 1] = Item;
    }
    List.EndUpdate();
}

// Enter (13) and Escape (27) set nothing but the modal result; saving or discarding happens later
// in FormClose.
void TfmPreferences::KeyPress(char Key) {
    if (Key == 13) SetModalResult(mrOk);
    if (Key == 27) SetModalResult(mrCancel);
}

void TfmPreferences::ResetClick() {
    // The defaults replace the settings in memory, so both views are refilled from them. The
    // component tree can stay, since each load builds the same set of groups.
    Configuration()->LoadDefault();
    LoadCurrentCtrlList();
    LoadOptionsPage();
}

void TfmPreferences::HelpClick() {
    TVtrUtils::ShowHelp(VtrPreferencesHelpContext);
}

void TfmPreferences::OptionsChanging(TTreeNode* Node) {
    // Still the node being left. If it is a top-level node its children lose their image, and a
    // newly chosen top-level node then marks its first child.
    TTreeNode* Current = FOptions->Selected();
    if (Current != nullptr && Current->Parent() == nullptr)
        for (int32_t I = 0; I < Current->Count(); ++I)
            Current->Item(I)->SetImageIndex(-1);
    if (Node != nullptr && Node->Parent() == nullptr && Node->Count() > 0) {
        Node->GetFirstChild()->SetImageIndex(0);
        FOptions->Invalidate();
    }
}

void TfmPreferences::LoadOptionsPage() {
    TVtrPreferences& Prefs = Configuration()->GetPreferences();
    // Blocks the click handler while the boxes are filled. Otherwise checking the first box would
    // write all three settings, including two boxes not yet loaded, over the stored ones.
    FDisplayFieldsClick = true;
    struct TRestore {
        bool& Flag;
        // Lowers the flag on an exception too; left raised, it would make later clicks on the
        // boxes do nothing.
        ~TRestore() { Flag = false; }
    } Restore{FDisplayFieldsClick};
    // With missing or unreadable settings the object name is shown and both field types are
    // hidden.
    FFieldsType->SetChecked(PrefStrToBoolDef(Prefs.GetValueByName(SPrefShowFieldType), false));
    FFieldsObjectName->SetChecked(
        PrefStrToBoolDef(Prefs.GetValueByName(SPrefShowObjectName), true));
    FDataFieldsType->SetChecked(
        PrefStrToBoolDef(Prefs.GetValueByName(SPrefShowDataFieldType), false));
    // The click handler was blocked, so the samples have to be refreshed explicitly.
    RefreshSamplePanels();
}

// Shows the effect of the boxes on an example field: with both field boxes checked the first
// sample reads DEPTNO[Integer]{Query1DEPTNO}, with neither it reads DEPTNO.
void TfmPreferences::RefreshSamplePanels() {
    String Field = "DEPTNO";
    if (FFieldsType->Checked()) Field += "[Integer]";
    if (FFieldsObjectName->Checked()) Field += "{Query1DEPTNO}";
    FFieldSample->SetCaption(Field);
    FDataFieldSample->SetCaption(FDataFieldsType->Checked() ? "DEPTNO[Integer]" : "DEPTNO");
}

void TfmPreferences::cbDisplayFieldsClick() {
    if (FDisplayFieldsClick) return;
    RefreshSamplePanels();
    TVtrPreferences& Prefs = Configuration()->GetPreferences();
    // Stored as the words True and False, which PrefStrToBoolDef reads back.
    Prefs.SetValueByName(SPrefShowFieldType, BoolToStr(FFieldsType->Checked(), true));
    Prefs.SetValueByName(SPrefShowObjectName, BoolToStr(FFieldsObjectName->Checked(), true));
    Prefs.SetValueByName(SPrefShowDataFieldType, BoolToStr(FDataFieldsType->Checked(), true));
}

TModalResult TfmPreferences::Execute() {
    const TModalResult Result = ShowModal();
    // Runs after the modal loop, when the modal result it examines is final.
    FormClose();
    return Result;
}

void TfmPreferences::ReloadConfiguration() {
    try {
        // The edits were made in the live configuration, so discarding them means reading the
        // stored one again.
        Configuration()->Load();
    } catch (const std::exception& E) {
        // The file cannot be read again: the changes go all the same, back to what the
        // dialog opened with.
        TVtrUtils::AddLogMessage(String("TfmPreferences.FormClose - reload failed: ") + E.what());
        Configuration()->LoadFromText(FOpenedWith);
    }
}

void TfmPreferences::SaveChanges() {
    try {
        Configuration()->SaveByUser();
    } catch (const std::exception& E) {
        // A failed save is reported and goes no further. FIsModified stays true, and the edits
        // remain in use in memory.
        TVtrUtils::ReportSaveFailure("TfmPreferences.FormClose", E);
    }
}

// Three outcomes: with changes and OK it saves without asking; with changes and another result it
// asks whether to save or discard; without changes it does nothing.
void TfmPreferences::FormClose() {
    TVtrConfigurationService& Config = *Configuration();
    // Read before saving, because a save clears the personality's modified flag while the result
    // must still report the change.
    FIsModified = Config.Modified();
    if (ModalResult() == mrOk && FIsModified) {
        SaveChanges();
    } else if (FIsModified) {
        const int32_t Answer =
            MessageBox(SVtrConfigurationChanged, SPrefConfirmCaption, MB_YESNO | MB_ICONQUESTION);
        if (Answer == IDYES) {
            SaveChanges();
        } else {
            // Discarded edits count as no change, so the dataset list is not notified and
            // ShowVtrPreferences returns false.
            FIsModified = false;
            ReloadConfiguration();
        }
    }
    // Comes after saving or restoring, so the dataset list is told once the configuration is
    // settled.
    if (FIsModified && FServices.DataSetList != nullptr)
        FServices.DataSetList->IntfPreferencesWasChanged();
}

// Shows the dialog once and returns whether changes were kept. The flag is read while Form still
// owns the dialog, which is destroyed on return.
bool ShowVtrPreferences(int32_t ComponentDataType, const TVtrPreferencesServices& Services) {
    TComponentPtr<TfmPreferences> Form = MakeComponent<TfmPreferences>(ComponentDataType, Services);
    Form->Execute();
    return Form->IsModified();
}

} // namespace zemfa
