// The wrapper behind every tree node that stands for a design-time object: it remembers
// the object by form, unit and component name, finds the live component again, and
// offers its identity, its component editor's verbs, its control menu and selection.
// Forms and connections have their own small wrappers.
#pragma once

#include "idesim/IdeIntf.h"
#include "rtl/Component.h"
#include "vantor/VtrBindableControls.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrInterfaces.h"
#include "vantor/VtrUtils.h"

#include <memory>

namespace zemfa {

class TCommonFieldAttr;
class TDataSetList;
class TFieldAttr;
class TSvcManager;

enum TCtrlCreationMode : uint8_t { ccmDataGridView, ccmDetails, ccmNone };

// Tags of the control menu's pseudo entries.
inline constexpr int32_t CtrlIndexDetails = 2024;
inline constexpr int32_t CtrlIndexNone = 2025;

inline constexpr const char* SCtrlClassSQL = "TCustomKySQL";
inline constexpr const char* SCtrlClassScript = "TKyScript";
// Verbs the product's own component editors add, never offered again by the tool window.
inline constexpr const char* SVerbShowInVantor = "Show in Vantor";
inline constexpr const char* SVerbCreateDefaultControl = "Create default control";

// The tool window's menus that the wrappers fill.
class IVtrMenu {
public:
    virtual void Clear() = 0;
    virtual void AddItem(const String& Name, const String& ClassName, int32_t Index) = 0;
    virtual void AddSubItem(const String& Name, const String& ClassName, int32_t Index,
                            int32_t ParentIndex) = 0;

protected:
    ~IVtrMenu() = default;
};

class IVtrCustomComponentAttr : public virtual IInterface {
public:
    virtual bool IntfInheritsFrom(const String& ClassName) = 0;
    virtual String IntfComponentClassName() = 0;
    virtual String IntfComponentName(bool AddFormName) = 0;
    virtual String IntfFormName() = 0;
    virtual String IntfUnitName() = 0;
    virtual IVtrCustomComponentAttr* IntfGetOwner() = 0;
    virtual void IntfSelect(bool AddToSelection) = 0;
    virtual void IntfGetCtrlMenu(IVtrMenu& List) = 0;
    virtual int32_t IntfGetCtrlIndex() = 0;
    virtual String IntfGetCurrentCtrlClassName() = 0;
    virtual void IntfSetCtrlIndex(int32_t Index) = 0;
    virtual void IntfSetCtrlCreationMode(TCtrlCreationMode Value) = 0;
    virtual TCtrlCreationMode IntfGetCtrlCreationMode() = 0;
    // The bottom edge of the last control created, or 0.
    virtual int32_t IntfCreateControl(const String& TargetName, const String& FormName, int32_t X,
                                      int32_t Y, bool CreateLabel) = 0;
    virtual bool IntfDotNetAcceptedDragAndDrop(intptr_t Handle) = 0;
    virtual int32_t IntfDotNetCreateControl(intptr_t Handle, int32_t X, int32_t Y,
                                            bool CreateLabel) = 0;
    virtual TControlType IntfGetControlType() = 0;
    virtual void IntfGetMenu(IVtrMenu& List) = 0;
    virtual void IntfExecuteVerb(int32_t VerbId, int32_t SubMenuIndex) = 0;
    virtual void IntfEdit() = 0;
    virtual TPersistent* IntfGetPersistent() = 0;
    virtual int32_t GetGuid() = 0;
    virtual bool GetSelected() = 0;
    virtual bool IsDeleted() = 0;
    virtual bool IsInserted() = 0;
    virtual void SetIsInserted(bool Value) = 0;
};

// Marks form wrappers.
class IVtrFormAttr : public virtual IInterface {};

class IVtrConnectionAttr : public virtual IInterface {
public:
    virtual String GetSessionName() = 0;
};

// Wrappers are shared objects: the lists and the tree's nodes hold counted references
// (TSharedRef); interface references (TIntf) count on the same number.
class TCustomComponentAttr : public TSharedObject, public virtual IVtrCustomComponentAttr {
public:
    void _AddRef() noexcept override { AddRef(); }
    void _Release() noexcept override { Release(); }

    // ComponentClassName: the class of the component the wrapper is made for.
    TCustomComponentAttr(TCustomComponentAttr* Owner, const String& ComponentClassName,
                         TSvcManager* SvcManager, TDataSetList* DataSetList);

    virtual void SetComponentName(const String& Value) { FComponentName = Value; }
    const String& ComponentName() const { return FComponentName; }
    const String& FormName() const { return FFormName; }
    const String& UnitName() const { return FUnitName; }
    TComponent* Component() const { return FComponent.Get(); }
    bool Deleted() const { return FDeleted; }
    bool Selected() const { return FSelected; }
    bool Inserted() const { return FIsInserted; }
    void SetInserted(bool Value) { FIsInserted = Value; }
    // Stores the live component; the wrapper forgets it when it is freed.
    virtual void SetComponent(TComponent* Value);
    // Resolves the live component by form and component name through the environment;
    // the last resolved one while it lives, else nullptr.
    virtual TComponent* GetComponent();
    // The component as last resolved, without a look-up.
    TComponent* CachedComponent() const { return FComponent.Get(); }
    // While one lives, the wrapper looks its component up once: the later GetComponent
    // calls take it as resolved (a component freed meanwhile reads as none). For the
    // several readings of one wrapper that make one tree node.
    class TSingleLookUp {
    public:
        explicit TSingleLookUp(TCustomComponentAttr& Attr);
        ~TSingleLookUp();
        TSingleLookUp(const TSingleLookUp&) = delete;
        TSingleLookUp& operator=(const TSingleLookUp&) = delete;

    private:
        TCustomComponentAttr& FAttr;
        bool FWasSingle;
        bool FWasLookedUp;
    };
    // The wrapper as a field's, nullptr for others: a call where a cast would search the
    // classes, once per field of every dataset the tree shows.
    virtual TCommonFieldAttr* AsCommonField() { return nullptr; }
    virtual TFieldAttr* AsField() { return nullptr; }
    virtual TBindableControlInfoRef GetDefaultMenuItem();
    void SetCtrlCreationMode(TCtrlCreationMode Value) { FCtrlCreationMode = Value; }
    String GetComponentClassName() const { return FClassName; }
    virtual void EnumDBControlList(bool Reset);
    virtual String GetFormName() const { return FFormName; }
    // Renaming a wrapper of the dataset list tells the list.
    virtual void SetFormName(const String& Value);
    // Renaming a unit of a wrapper of the dataset list tells the list.
    void SetUnitName(const String& Value);
    virtual void GetCtrlMenu(IVtrMenu& List);
    TBindableControlInfoRef GetCurrentMenuItem();
    const String& CtrlClassName() const { return FCtrlClassName; }
    TCustomComponentAttr* Owner() const { return FOwner; }
    TDataSetList* DataSetList() const { return FDataSetList; }
    int32_t Index() const { return FIndex; }
    void SetIndex(int32_t Value) { FIndex = Value; }
    // Selecting or marking a wrapper of the dataset list tells the list.
    void SetSelected(bool Value);
    void SetDeleted(bool Value);
    // The component named TargetName on the open form FormName, or that form's root when
    // TargetName names it; else the root of the active designer (names case-sensitive).
    static TComponent* GetTargetComponent(const String& TargetName, const String& FormName);

    bool IntfInheritsFrom(const String& ClassName) override;
    String IntfComponentClassName() override;
    String IntfComponentName(bool AddFormName) override;
    String IntfFormName() override { return GetFormName(); }
    String IntfUnitName() override { return FUnitName; }
    IVtrCustomComponentAttr* IntfGetOwner() override { return FOwner; }
    void IntfSelect(bool AddToSelection) override;
    void IntfGetCtrlMenu(IVtrMenu& List) override { GetCtrlMenu(List); }
    int32_t IntfGetCtrlIndex() override;
    String IntfGetCurrentCtrlClassName() override;
    void IntfSetCtrlIndex(int32_t Index) override;
    void IntfSetCtrlCreationMode(TCtrlCreationMode Value) override { FCtrlCreationMode = Value; }
    TCtrlCreationMode IntfGetCtrlCreationMode() override { return FCtrlCreationMode; }
    int32_t IntfCreateControl(const String& TargetName, const String& FormName, int32_t X,
                              int32_t Y, bool CreateLabel) override;
    bool IntfDotNetAcceptedDragAndDrop(intptr_t) override { return false; }
    int32_t IntfDotNetCreateControl(intptr_t, int32_t, int32_t, bool) override { return 0; }
    TControlType IntfGetControlType() override;
    void IntfGetMenu(IVtrMenu& List) override;
    void IntfExecuteVerb(int32_t VerbId, int32_t SubMenuIndex) override;
    void IntfEdit() override;
    TPersistent* IntfGetPersistent() override { return GetComponent(); }
    int32_t GetGuid() override { return FGuid; }
    bool GetSelected() override { return FSelected; }
    bool IsDeleted() override { return FDeleted; }
    bool IsInserted() override { return FIsInserted; }
    void SetIsInserted(bool Value) override { FIsInserted = Value; }

protected:
    ~TCustomComponentAttr() override;
    void NeedCtrlMenuItems() { EnumDBControlList(false); }
    // The control-menu tag of a class name: 2024, 2025 or its list position (-1).
    int32_t CtrlIndexOf(const String& ClassName) const;
    TVtrPersonality* Personality() const;
    // The live component's component editor under its root designer, or empty.
    ide::TIntf<ide::IComponentEditor> GetComponentEditor();

    String FComponentName;
    String FFormName;
    String FUnitName;
    String FClassName;
    TCustomComponentAttr* FOwner;
    TSvcManager* FSvcManager;
    TDataSetList* FDataSetList;
    TCtrlCreationMode FCtrlCreationMode = ccmDataGridView;
    TBindableControlInfoListRef FCtrlMenuItems;
    String FCtrlClassName;
    int32_t FCtrlIndex = 0;
    int32_t FGuid = 0;
    int32_t FIndex = -1;
    bool FSelected = false;
    bool FDeleted = false;
    bool FIsInserted = false;

private:
    // Resolving stores without the descendants' reactions to a new component.
    void StoreComponent(TComponent* Value);
    TComponent* LookUpComponent();

    // Cleared when the component is freed, so that a freed component is never handed out.
    TWeakComponent FComponent;
    // Inside a TSingleLookUp, and whether it has looked the component up.
    bool FSingleLookUp = false;
    bool FLookedUp = false;
};

class TFormAttr : public TCustomComponentAttr, public virtual IVtrFormAttr {
public:
    using TCustomComponentAttr::TCustomComponentAttr;
    // Shows the form's module instead of running a component editor.
    void IntfEdit() override;
};

class TConnectionAttr : public TCustomComponentAttr, public virtual IVtrConnectionAttr {
public:
    using TCustomComponentAttr::TCustomComponentAttr;
    void SetComponent(TComponent* Value) override;
    bool Connected() const { return FConnected; }
    void SetConnected(bool Value) { FConnected = Value; }
    String GetSessionName() override;

private:
    bool FConnected = false;
};

// Wrappers handed between the tool window and the dataset list.
class IVtrSelectionList : public virtual IInterface {
public:
    virtual IVtrCustomComponentAttr* GetItem(int32_t Index) = 0;
    virtual void Add(IVtrCustomComponentAttr* Item) = 0;
    virtual int32_t Count() = 0;
    virtual void Clear() = 0;
};

class TVtrSelectionList : public TSharedObject, public virtual IVtrSelectionList {
public:
    void _AddRef() noexcept override { AddRef(); }
    void _Release() noexcept override { Release(); }

    // Raises EListError for an index outside the list.
    IVtrCustomComponentAttr* GetItem(int32_t Index) override;
    void Add(IVtrCustomComponentAttr* Item) override;
    int32_t Count() override { return int32_t(FList.size()); }
    void Clear() override { FList.clear(); }

private:
    std::vector<TIntf<IVtrCustomComponentAttr>> FList;
};

// "%s {%s}" of a connection and its owner; empty when either is empty.
String MakeSessionName(const String& Name, const String& OwnerName);

} // namespace zemfa
