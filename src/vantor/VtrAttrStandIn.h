// The component wrappers as far as the dataset list uses them: identity, names, marks,
// the session of a dataset and its field and field-definition wrappers. The wrappers'
// own unit replaces this header.
#pragma once

#include "framework/SharedRef.h"
#include "rtl/DB.h"
#include "vantor/VtrWeakComponent.h"

#include <vector>

namespace zemfa {

class TCustomComponentAttr : public TSharedObject {
public:
    const String& FormName() const { return FFormName; }
    void SetFormName(const String& Value) { FFormName = Value; }
    const String& UnitName() const { return FUnitName; }
    void SetUnitName(const String& Value) { FUnitName = Value; }
    const String& ComponentName() const { return FComponentName; }
    void SetComponentName(const String& Value) { FComponentName = Value; }
    TComponent* Component() const { return FComponent.Get(); }
    void SetComponent(TComponent* Value) { FComponent.Reset(Value); }
    int32_t Index() const { return FIndex; }
    void SetIndex(int32_t Value) { FIndex = Value; }
    bool Deleted() const { return FDeleted; }
    void SetDeleted(bool Value) { FDeleted = Value; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool Value) { FSelected = Value; }
    bool Inserted() const { return FInserted; }
    void SetInserted(bool Value) { FInserted = Value; }

protected:
    ~TCustomComponentAttr() override = default;

private:
    String FFormName;
    String FUnitName;
    String FComponentName;
    TWeakComponent FComponent;
    int32_t FIndex = -1;
    bool FDeleted = false;
    bool FSelected = false;
    bool FInserted = false;
};

class TFormAttr : public TCustomComponentAttr {};

class TConnectionAttr : public TCustomComponentAttr {
public:
    bool Connected() const { return FConnected; }
    void SetConnected(bool Value) { FConnected = Value; }

private:
    bool FConnected = false;
};

class TFieldAttr : public TCustomComponentAttr {
public:
    // "%d - %s", then "[%s]" of the type with ShowFieldType, then "{%s}" of the
    // component name with ShowObjectName.
    String DisplayName(bool ShowFieldType, bool ShowObjectName) const;
    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& Value) { FFieldName = Value; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value) { FDataType = Value; }

private:
    String FFieldName;
    TFieldType FDataType = ftUnknown;
};

class TFieldDefAttr : public TCustomComponentAttr {
public:
    const String& Name() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value) { FDataType = Value; }
    TFieldDef* FieldDef() const { return FFieldDef; }
    bool Visited = false;
    void SetFieldDef(TFieldDef* Value) { FFieldDef = Value; }

private:
    String FName;
    TFieldType FDataType = ftUnknown;
    TFieldDef* FFieldDef = nullptr;
};

class TDataSetAttr : public TCustomComponentAttr {
public:
    const String& SessionName() const { return FSessionName; }
    void SetSessionName(const String& Value) { FSessionName = Value; }
    // "%s {%s}" of the session and the connection's owner, "{Unassigned}" without a
    // connection, "Others" for a component that is no framework dataset.
    String GetSessionName() const;
    bool SessionChanged() const { return FSessionChanged; }
    void SetSessionChanged(bool Value) { FSessionChanged = Value; }

    int32_t FieldCount() const { return static_cast<int32_t>(FFields.size()); }
    TFieldAttr* Field(int32_t Index) const { return FFields.at(Index).Get(); }
    int32_t FieldDefCount() const { return static_cast<int32_t>(FFieldDefs.size()); }
    TFieldDefAttr* FieldDefAttr(int32_t Index) const { return FFieldDefs.at(Index).Get(); }

    // Wrappers of the dataset's persistent fields, in field order.
    void IntfUpdateFields();
    // Re-reads the definitions, walked into arrays and object fields; true when they
    // differ from what was read before.
    bool UpdateFieldDefs(bool NoClear);
    TFieldAttr* FieldAttrByObject(const TComponent* Field) const;
    TFieldAttr* AddField(TField* Field, const String& Name);
    void DeleteField(int32_t Index) { FFields.erase(FFields.begin() + Index); }

private:
    bool AddFieldDefsAttr(const String& ParentName, TFieldDefs& Defs);
    bool VisitFieldDef(TFieldDef* Def, const String& Name);

    String FSessionName;
    bool FSessionChanged = false;
    std::vector<TSharedRef<TFieldAttr>> FFields;
    std::vector<TSharedRef<TFieldDefAttr>> FFieldDefs;
};

} // namespace zemfa
