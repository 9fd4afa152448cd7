// Wrappers of a dataset's persistent fields and of its field definitions, and the
// creation of data-aware controls for them (and for a whole dataset).
#pragma once

#include "rtl/DB.h"
#include "vantor/VtrComponentAttr.h"

#include <vector>

namespace zemfa {

class TDataSetAttr;
class IVtrDataSetAttr;

inline constexpr const char* SMustBeOverriden = "Must be overriden";

class IVtrCommonFieldAttr : public virtual IInterface {
public:
    virtual int32_t GetFieldType() = 0;
    virtual bool HasChild() = 0;
    // The parent wrapper, or nullptr.
    virtual IVtrCommonFieldAttr* HasParent() = 0;
    virtual int32_t GetChildCount() = 0;
    virtual IVtrCommonFieldAttr* GetChild(int32_t Index) = 0;
    virtual IVtrDataSetAttr* GetDataSet() = 0;
    virtual int32_t FieldNo() = 0;
};

class IVtrFieldAttr : public virtual IInterface {
public:
    virtual String IntfGetDisplayName() = 0;
    virtual int32_t IntfGetFieldIndex() = 0;
    virtual String IntfGetFieldName() = 0;
    virtual void IntfSetFieldIndex(int32_t Index) = 0;
};

class IVtrFieldDefAttr : public virtual IInterface {
public:
    virtual String GetDisplayName(bool FieldNameOnly) = 0;
    virtual void SetDisplayName(const String& Value) = 0;
    virtual int32_t GetFieldType() = 0;
    virtual int32_t GetPrecision() = 0;
    virtual int32_t GetSize() = 0;
    virtual int32_t GetFieldNo() = 0;
    virtual ide::IDesigner* IntfGetFormDesigner() = 0;
    virtual bool EnableCreateControl() = 0;
};

// A read-only mirror of a field definition for the Object Inspector: writes do nothing.
class TFieldPrototype : public TPersistent {
public:
    TFieldType DataType() const { return FDataType; }
    int32_t Precision() const { return FPrecision; }
    int32_t Size() const { return FSize; }
    const String& Name() const { return FName; }
    int32_t Tag() const { return 0; }
    void SetDataType(TFieldType) {}
    void SetPrecision(int32_t) {}
    void SetSize(int32_t) {}
    void SetName(const String&) {}
    // Type, precision, size and the field name (without the type suffix) of Source.
    void AssignData(IVtrFieldDefAttr& Source);

private:
    int32_t FPrecision = 0;
    int32_t FSize = 0;
    TFieldType FDataType = ftUnknown;
    String FName;
};

// What a field's text shows besides its index and name, as the preferences say: read once
// for the fields of a dataset rather than twice for each.
struct TFieldTextOptions {
    bool ShowFieldType = false;
    bool ShowObjectName = true;
    static TFieldTextOptions Current();
};

class TCommonFieldAttr : public TCustomComponentAttr, public virtual IVtrCommonFieldAttr {
public:
    // DataSetAttr must be given (assertion).
    TCommonFieldAttr(TCustomComponentAttr* Owner, TDataSetAttr* DataSetAttr,
                     const String& ComponentClassName, TSvcManager* SvcManager,
                     TDataSetList* DataSetList);
    ~TCommonFieldAttr() override;

    virtual TCommonFieldAttr* AddChild(TPersistent* Field) = 0;
    virtual bool IsHasChild() { return GetChildCount() > 0; }
    virtual TCommonFieldAttr* IsHasParent() { return nullptr; }
    virtual int32_t IsGetFieldNo() { return -1; }
    // The base has no type: assertion "Must be overriden".
    int32_t GetFieldType() override;

    TCommonFieldAttr* AsCommonField() override { return this; }
    TDataSetAttr* GetDataSetAttr() const { return FDataSetAttr; }
    TCommonFieldAttr* GetChildAttr(int32_t Index) const;
    void DeleteChild(int32_t Index);
    void AppendChild(TCommonFieldAttr* Child);
    // The class library's enumerator name less "ft" ("Integer", "String").
    static String DataTypeToStr(TFieldType DataType);
    void EnumDBControlList(bool Reset) override;

    bool HasChild() override { return IsHasChild(); }
    IVtrCommonFieldAttr* HasParent() override { return IsHasParent(); }
    int32_t GetChildCount() override { return int32_t(FChildList.size()); }
    IVtrCommonFieldAttr* GetChild(int32_t Index) override { return GetChildAttr(Index); }
    IVtrDataSetAttr* GetDataSet() override;
    int32_t FieldNo() override { return IsGetFieldNo(); }

protected:
    std::vector<TSharedRef<TCommonFieldAttr>> FChildList;
    TDataSetAttr* FDataSetAttr;
};

class TFieldAttr : public TCommonFieldAttr, public virtual IVtrFieldAttr {
public:
    TFieldAttr(TCustomComponentAttr* Owner, TDataSetAttr* DataSetAttr, TSvcManager* SvcManager,
               TDataSetList* DataSetList);

    TField* GetFieldComponent() { return dynamic_cast<TField*>(GetComponent()); }
    const String& GetFieldName() const { return FFieldName; }
    void SetFieldName(const String& Value) { FFieldName = Value; }
    TFieldAttr* AsField() override { return this; }
    // "%d - %s" of index and field name, "[type]" with ShowFieldType, "{component}" with
    // ShowObjectName.
    String GetDisplayName();
    // The same, with the index it shows in FieldIndex (GetFieldIndex without a second
    // look-up of the component).
    String GetDisplayName(int32_t& FieldIndex, const TFieldTextOptions& Options);
    // The field's position among its siblings; -1 when it cannot be read.
    int32_t GetFieldIndex();
    // GetFieldIndex for Field, the component the wrapper was just given: no look-up of
    // it through the environment.
    int32_t ReadFieldIndex(TField* Field);
    void SetFieldIndex(int32_t Value);
    // The field's label and data control through the environment; nullptr for none.
    TComponent* CreateControl(TComponent* Target, ide::IDesigner* Designer, int32_t X, int32_t Y,
                              bool CreateLabel);

    TCommonFieldAttr* AddChild(TPersistent* Field) override;
    TCommonFieldAttr* IsHasParent() override;
    int32_t IsGetFieldNo() override;
    int32_t GetFieldType() override;

    String IntfGetDisplayName() override { return GetDisplayName(); }
    int32_t IntfGetFieldIndex() override { return GetFieldIndex(); }
    String IntfGetFieldName() override;
    void IntfSetFieldIndex(int32_t Index) override { SetFieldIndex(Index); }
    int32_t IntfCreateControl(const String& TargetName, const String& FormName, int32_t X,
                              int32_t Y, bool CreateLabel) override;

private:
    int32_t FFieldIndex = -1;
    String FFieldName;
};

class TFieldDefsAttr : public TCommonFieldAttr, public virtual IVtrFieldDefAttr {
public:
    TFieldDefsAttr(TCustomComponentAttr* Owner, TDataSetAttr* DataSetAttr, TSvcManager* SvcManager,
                   TDataSetList* DataSetList);

    // The wrapped definition; nullptr once it is none.
    TFieldDef* GetFieldDefComponent() const { return FPersistent; }
    void SetPersistent(TFieldDef* Value) { FPersistent = Value; }
    int32_t CreateControl(const String& TargetName, const String& FormName,
                          ide::IDesigner* Designer, int32_t X, int32_t Y, bool CreateLabel);

    TCommonFieldAttr* AddChild(TPersistent* Field) override;
    bool IsHasChild() override;
    TCommonFieldAttr* IsHasParent() override;
    int32_t IsGetFieldNo() override;

    String GetDisplayName(bool FieldNameOnly) override;
    void SetDisplayName(const String& Value) override { FDisplayName = Value; }
    int32_t GetFieldType() override;
    int32_t GetPrecision() override;
    int32_t GetSize() override;
    int32_t GetFieldNo() override;
    ide::IDesigner* IntfGetFormDesigner() override { return nullptr; }
    bool EnableCreateControl() override;

    // The mirror, brought up to date.
    TFieldPrototype* GetFieldDefsProxy();
    TControlType IntfGetControlType() override { return ctField; }
    TPersistent* IntfGetPersistent() override { return GetFieldDefsProxy(); }
    int32_t IntfCreateControl(const String& TargetName, const String& FormName, int32_t X,
                              int32_t Y, bool CreateLabel) override;

private:
    String FDisplayName;
    TFieldPrototype FFieldDefProxy;
    TFieldDef* FPersistent = nullptr;
};

// Binds an editor that keeps its binding in a nested "DataBinding" object; others are
// left as they are, and a failure leaves the editor unbound.
void SupportDevExpressEditors(TComponent* Component, TDataSource* DataSource,
                              const String& FieldName);

} // namespace zemfa
