// The wrapper of one dataset-like component: its persistent fields and field
// definitions as wrappers kept in step with the dataset, persistent-field creation and
// deletion through the environment's dataset designer, and its session (connection).
#pragma once

#include "vantor/VtrFieldAttr.h"

#include <memory>
#include <vector>

namespace zemfa {

class TfmDataPreview;

ZEMFA_EXCEPTION_CLASS(EVtrManagerException, Exception);

inline constexpr const char* SVtrOthers = "Others";
inline constexpr const char* SVtrUnassigned = "{Unassigned}";
inline constexpr const char* SObjectWasDeleted = "Object was deleted!";
inline constexpr const char* SUnknownSearchMode = "Unknown search mode";
inline constexpr const char* SDataSetComponentNotFound = "DataSet component not found";
inline constexpr const char* SDataSetComponentIsNil = "DataSetComponent is nil";
// The class library's data event of a changed field list, and what the designer is told.
inline constexpr int32_t deFieldListChange = 9;
inline constexpr const char* SVtrControlNotInstalled = "Visual control %s is not installed in IDE";
// Asked before a form refers to a form it cannot reach yet: the designer's root and the
// other form.
inline constexpr const char* SVtrLinkForms =
    "Form '%s' refers to form '%s', which it does not use yet. Add the reference?";

enum TSearchMode : uint8_t { smName, smDisplayName, smFieldName };

class IVtrDataSetAttr : public virtual IInterface {
public:
    virtual String IntfGetSessionName() = 0;
    virtual IVtrFieldAttr* IntfFieldByName(const String& ChildName, TSearchMode SearchMode) = 0;
    virtual IVtrFieldDefAttr* IntfFieldDefsByName(const String& FieldDefsName) = 0;
    virtual IVtrFieldAttr* IntfGetFieldByIndex(int32_t Index) = 0;
    virtual IVtrFieldAttr* IntfCreateFieldComponent(const String& FieldDefName) = 0;
    virtual bool AllowCreateField() = 0;
    virtual int32_t IntfDeleteFieldComponent(const String& ComponentName) = 0;
    virtual void IntfUpdateFieldDefs() = 0;
    virtual IVtrFieldAttr* IntfGetField(int32_t Index) = 0;
    virtual int32_t IntfGetFieldCount() = 0;
    virtual IVtrFieldDefAttr* IntfGetFieldDef(int32_t Index) = 0;
    virtual int32_t IntfGetFieldDefCount() = 0;
    virtual void IntfPreviewData() = 0;
    virtual void IntfUpdateFields() = 0;
    virtual void IntfShowForm() = 0;
    virtual void IntfSelectParent(bool Show) = 0;
    virtual void IntfSelectConnection() = 0;
    virtual void IntfExecuteConnectionVerb(int32_t Index) = 0;
    virtual void IntfGetConnectionMenu(IVtrMenu& Menu) = 0;
    virtual void IntfAddAllFields() = 0;
    // True when the dialog answered OK.
    virtual bool IntfCreateNewField() = 0;
    virtual IVtrConnectionAttr* IntfGetConnectionAttr() = 0;
    virtual IVtrFormAttr* IntfGetFormAttr() = 0;
    virtual IVtrFieldDefAttr* GetFieldDefByFieldName(const String& FieldName) = 0;
    virtual void ForceUpdateFieldDefs() = 0;
    virtual void SetConnection(const String& FormName, const String& ConnectionName) = 0;
    virtual bool IsSessionChanged() = 0;
    virtual void SetSessionChanged(bool Value) = 0;
};

// A definition's control choice kept across a rebuild of the definition wrappers.
struct TFieldDefsCache {
    String FName;
    int32_t FImageIndex = -1;
};

class TDataSetAttr : public TCustomComponentAttr, public virtual IVtrDataSetAttr {
public:
    TDataSetAttr(TCustomComponentAttr* Owner, const String& ComponentClassName,
                 TSvcManager* SvcManager, TDataSetList* DataSetList);

    // Also links the wrapper of the same-named dataset on the ancestor form.
    void SetComponentName(const String& Value) override;
    // Also makes sure the form and connection wrappers exist.
    void SetComponent(TComponent* Value) override;
    void SetFormName(const String& Value) override;
    void EnumDBControlList(bool Reset) override;
    TBindableControlInfoRef GetDefaultMenuItem() override;
    String IntfComponentName(bool AddFormName) override;
    int32_t IntfCreateControl(const String& TargetName, const String& FormName, int32_t X,
                              int32_t Y, bool CreateLabel) override;

    TDataSet* GetDataSetComponent() { return dynamic_cast<TDataSet*>(GetComponent()); }
    const String& SessionName() const { return FSessionName; }
    void SetSessionName(const String& Value) { FSessionName = Value; }
    // "Others" for a component that is no framework dataset, SQL or script component;
    // else "%s {%s}" of its connection and the connection's form (the connection's name
    // in its form: "Frame.Conn" in a frame), read from the link as it is now (or as its
    // form keeps it by name), or "{Unassigned}".
    String GetSessionName();
    // The same for a component at hand, without looking it up.
    static String SessionNameOf(const TComponent* Component);
    // What the tool window was last told of the dataset's links: its session, the
    // wrapper number of its master dataset (0: none), and the other forms and data
    // modules they lead into (upper case), by which the list finds the datasets a
    // change in a module concerns.
    const String& ShownSession() const { return FShownSession; }
    int32_t ShownMaster() const { return FShownMaster; }
    const std::vector<String>& LinkedModules() const { return FLinkedModules; }
    // Weak: cleared when the linked wrapper goes.
    TDataSetAttr* GetAncestor() const { return FAncestor; }
    TDataSetAttr* GetDescendant() const { return FDescendant; }

    TFieldAttr* GetField(int32_t Index) const;
    int32_t GetFieldCount() const { return int32_t(FFieldsList.size()); }
    TFieldDefsAttr* GetFieldDefs(int32_t Index) const;
    int32_t GetFieldDefsCount() const { return int32_t(FFieldDefsList.size()); }
    TFieldAttr* FieldAttrByObject(const TComponent* Field) const;
    TFieldAttr* FieldByName(const String& ChildName, TSearchMode SearchMode);
    // For 0 <= Index <= count: the wrapper at that field index, or nullptr; otherwise
    // EVtrManagerException.
    TFieldAttr* GetFieldByIndex(int32_t Index);
    TFieldDefsAttr* GetFieldDefAttrByFieldName(const String& Name) const;

    TFieldAttr* AddField(TField* Component, const String& FieldName);
    // A wrapper for a field (with its children) under Owner (this or a field wrapper).
    TFieldAttr* InternalAddField(TCustomComponentAttr* Owner, TField* Component,
                                 const String& FieldName);
    void DeleteField(int32_t Index);
    void DeleteField(TField* Value);
    void ClearFields();
    void ClearFieldDefs();
    // Walks the definitions into arrays and object fields; true when a wrapper was made.
    bool UpdateFieldDefs(bool NoClear);
    void ValidateFieldDefs();
    void SaveFieldDefsInfo();
    void RestoreFieldDefsInfo();
    // Creates a persistent field through the dataset designer; its wrapper or nullptr.
    // Without ForceCreate a failure is shown in an error box, with it ErrorMessage says it.
    TFieldAttr* CreateFieldComponent(const String& Name, bool ForceCreate, String& ErrorMessage);
    // 1 for a field the form inherited (nothing deleted), else 0.
    int32_t DeleteFieldComponent(TField* Field);
    // Raises the environment's refusal for a dataset of a frame placed on a form.
    static void CheckFieldAdd(const TDataSet& DataSet);

    String IntfGetSessionName() override { return GetSessionName(); }
    IVtrFieldAttr* IntfFieldByName(const String& ChildName, TSearchMode SearchMode) override {
        return FieldByName(ChildName, SearchMode);
    }
    IVtrFieldDefAttr* IntfFieldDefsByName(const String& FieldDefsName) override;
    IVtrFieldAttr* IntfGetFieldByIndex(int32_t Index) override { return GetFieldByIndex(Index); }
    IVtrFieldAttr* IntfCreateFieldComponent(const String& FieldDefName) override;
    bool AllowCreateField() override { return true; }
    int32_t IntfDeleteFieldComponent(const String& ComponentName) override;
    void IntfUpdateFieldDefs() override { UpdateFieldDefs(false); }
    IVtrFieldAttr* IntfGetField(int32_t Index) override { return GetField(Index); }
    int32_t IntfGetFieldCount() override { return GetFieldCount(); }
    IVtrFieldDefAttr* IntfGetFieldDef(int32_t Index) override { return GetFieldDefs(Index); }
    int32_t IntfGetFieldDefCount() override;
    // Shows the dataset in the wrapper's preview window (made on first use); other
    // components show nothing.
    void IntfPreviewData() override;
    TfmDataPreview* DataPreview() const { return FDataPreview.get(); }
    void IntfUpdateFields() override;
    void IntfShowForm() override;
    void IntfSelectParent(bool Show) override;
    void IntfSelectConnection() override;
    void IntfExecuteConnectionVerb(int32_t Index) override;
    void IntfGetConnectionMenu(IVtrMenu& Menu) override;
    void IntfAddAllFields() override;
    bool IntfCreateNewField() override;
    IVtrConnectionAttr* IntfGetConnectionAttr() override { return GetConnectionAttr(); }
    IVtrFormAttr* IntfGetFormAttr() override { return GetFormAttr(); }
    IVtrFieldDefAttr* GetFieldDefByFieldName(const String& FieldName) override;
    void ForceUpdateFieldDefs() override;
    void SetConnection(const String& FormName, const String& ConnectionName) override;
    bool IsSessionChanged() override { return FSessionChanged; }
    void SetSessionChanged(bool Value) override { FSessionChanged = Value; }

    TConnectionAttr* GetConnectionAttr();
    TFormAttr* GetFormAttr();

protected:
    ~TDataSetAttr() override;

private:
    struct TWalk;
    void AddFieldDefsAttr(const String& ParentName, TFieldDefs& FieldDefs, TWalk& Walk);
    void VisitFieldDef(TFieldDef* Def, const String& Name, TWalk& Walk);
    void AddFields(TCustomComponentAttr* Owner, TFields& Fields, TDataSet* DataSet);
    // The names the dataset's definitions walk to (A, A[0], A[0].X).
    std::vector<String> FieldDefNames();
    void LinkAncestor(TDataSetAttr* Ancestor);
    // Shows CheckFieldAdd's refusal in an error box; true when refused.
    static bool RefusedForFields(const TDataSet& DataSet);
    // A control per persistent field, else per field definition, each 5 below the last.
    int32_t CreateDetails(TComponent* Target, ide::IDesigner* Designer, int32_t X, int32_t Y,
                          bool CreateLabel);
    void RefreshChildren();

    std::vector<TSharedRef<TFieldAttr>> FFields;
    std::vector<TSharedRef<TFieldDefsAttr>> FFieldDefs;
    std::vector<TSharedRef<TFieldAttr>> FFieldsList;
    std::vector<TSharedRef<TFieldDefsAttr>> FFieldDefsList;
    String FSessionName;
    String FShownSession;
    int32_t FShownMaster = 0;
    std::vector<String> FLinkedModules;
    // The list keeps these as it follows the links.
    friend class TDataSetList;
    TDataSetAttr* FDescendant = nullptr;
    TDataSetAttr* FAncestor = nullptr;
    std::vector<TFieldDefsCache> FList;
    bool FTryExtractAcnestorProp = true;
    bool FSessionChanged = false;
    std::unique_ptr<TfmDataPreview, TComponentDeleter> FDataPreview;
};

} // namespace zemfa
