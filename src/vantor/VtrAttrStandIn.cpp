/*
 * Wraps a dataset component for display: it builds captions, names the session the dataset belongs
 * to, and mirrors its persistent fields and its field definitions in two lists of wrappers.
 * IntfUpdateFields empties the field list and refills it through AddField. UpdateFieldDefs keeps
 * its wrappers between calls: it clears their Visited marks, walks the definition tree with
 * AddFieldDefsAttr and VisitFieldDef, then drops what stayed unmarked. Both test Component()
 * first, since it can be null or no dataset.
 */
#include "vantor/VtrAttrStandIn.h"

#include "dbaccess/KyDataSet.h"
#include "dbaccess/KySQL.h"
#include "idesim/IdeIntf.h"
#include "rtl/SysUtils.h"
#include "vantor/VtrDataSetList.h"

namespace zemfa {

namespace {

// A type without a case here shows as its number, so a caption still tells the types apart.
String AttrDataTypeName(TFieldType Type) {
    switch (Type) {
    case ftString:
        return "String";
    case ftSmallint:
        return "Smallint";
    case ftInteger:
        return "Integer";
    case ftFloat:
        return "Float";
    case ftDateTime:
        return "DateTime";
    case ftWideString:
        return "WideString";
    case ftLargeint:
        return "Largeint";
    case ftADT:
        return "ADT";
    case ftArray:
        return "Array";
    default:
        return IntToStr(Type);
    }
}

} // namespace

// Index 2, field NAME of type ftString and component QryName give "2 - NAME[String]{QryName}" with
// both flags set.
String TFieldAttr::DisplayName(bool ShowFieldType, bool ShowObjectName) const {
    String Text = Format("%d - %s", {Index(), FieldName()});
    if (ShowFieldType) Text += "[" + AttrDataTypeName(DataType()) + "]";
    if (ShowObjectName) Text += "{" + ComponentName() + "}";
    return Text;
}

String TDataSetAttr::GetSessionName() const {
    TComponent* Comp = Component();
    // The null test must come first, and a component under destruction is sorted out before its
    // connection is asked for.
    if (Comp == nullptr || Comp->InState(csDestroying) ||
        (dynamic_cast<TCustomKyDataSet*>(Comp) == nullptr &&
         dynamic_cast<TCustomKySQL*>(Comp) == nullptr))
        return "Others";
    TCustomKyConnection* Connection = DataSetConnection(Comp);
    if (Connection != nullptr && Connection->Owner() != nullptr) {
        String Text =
            TDataSetList::MakeSessionName(SessionName(), ide::ComponentName(Connection->Owner()));
        // An empty text falls through to "{Unassigned}", as does a connection without an owner.
        if (!Text.empty()) return Text;
    }
    return "{Unassigned}";
}

void TDataSetAttr::IntfUpdateFields() {
    FFields.clear();
    auto* DataSet = dynamic_cast<TDataSet*>(Component());
    if (DataSet == nullptr) return;
    for (int32_t I = 0; I < DataSet->Fields().Count(); ++I) {
        TField* Field = DataSet->Fields()[I];
        // Sharing the dataset's owner is what makes a field persistent here; the others get no
        // wrapper.
        if (Field->Owner() != DataSet->Owner()) continue;
        AddField(Field, ide::ComponentName(Field));
    }
}

TFieldAttr* TDataSetAttr::AddField(TField* Field, const String& Name) {
    auto Attr = MakeSharedObject<TFieldAttr>();
    Attr->SetComponent(Field);
    Attr->SetComponentName(Name);
    Attr->SetFormName(ide::ComponentName(Field->Owner()));
    Attr->SetUnitName(UnitName());
    Attr->SetFieldName(Field->FieldName());
    Attr->SetDataType(Field->DataType());
    // The index is the place among all fields of the dataset, not in FFields: if only fields 0 and
    // 2 are persistent, their wrappers sit at 0 and 1 but carry 0 and 2.
    Attr->SetIndex(Field->DataSet() ? Field->DataSet()->Fields().IndexOf(Field) : FieldCount());
    Attr->SetInserted(true);
    FFields.push_back(Attr);
    return Attr.Get();
}

TFieldAttr* TDataSetAttr::FieldAttrByObject(const TComponent* Field) const {
    for (const auto& Attr : FFields)
        if (Attr->Component() == Field) return Attr.Get();
    return nullptr;
}

bool TDataSetAttr::UpdateFieldDefs(bool /*NoClear*/) {
    auto* DataSet = dynamic_cast<TDataSet*>(Component());
    if (DataSet == nullptr) {
        bool Had = !FFieldDefs.empty();
        FFieldDefs.clear();
        return Had;
    }
    for (auto& Attr : FFieldDefs)
        Attr->Visited = false;
    bool Created = AddFieldDefsAttr(String(), DataSet->FieldDefs());
    // This has to follow the complete walk, because a definition not yet visited looks the same as
    // one that is gone.
    std::erase_if(FFieldDefs, [](const TSharedRef<TFieldDefAttr>& A) { return !A->Visited; });
    return Created;
}

// Returns true only for a name not yet in the list. A known name, compared without case, keeps its
// wrapper and gets the current definition pointer and type.
bool TDataSetAttr::VisitFieldDef(TFieldDef* Def, const String& Name) {
    for (auto& Attr : FFieldDefs)
        if (SameText(Attr->Name(), Name)) {
            Attr->SetFieldDef(Def);
            Attr->SetDataType(Def->DataType());
            Attr->Visited = true;
            return false;
        }
    auto Attr = MakeSharedObject<TFieldDefAttr>();
    Attr->SetName(Name);
    Attr->SetFieldDef(Def);
    Attr->SetDataType(Def->DataType());
    Attr->Visited = true;
    FFieldDefs.push_back(Attr);
    return true;
}

// An object field ADDR with a child CITY yields "ADDR" and "ADDR.CITY"; an array TAGS yields
// "TAGS", "TAGS[0]" and so on.
bool TDataSetAttr::AddFieldDefsAttr(const String& ParentName, TFieldDefs& Defs) {
    bool Created = false;
    for (int32_t I = 0; I < Defs.Count(); ++I) {
        TFieldDef* Def = Defs[I];
        String Name = ParentName + Def->Name();
        // The call stands left of the || so that it runs even when Created is already true;
        // swapped, later definitions would stay unvisited and be erased.
        Created = VisitFieldDef(Def, Name) || Created;
        if (!Def->HasChildDefs()) continue;
        if (Def->DataType() == ftArray) {
            for (int32_t K = 0; K < Def->Size() && K < Def->ChildDefs().Count(); ++K) {
                TFieldDef* Child = Def->ChildDefs()[K];
                String ChildName = Format("%s[%d]", {Name, K});
                Created = VisitFieldDef(Child, ChildName) || Created;
                if (Child->DataType() == ftADT && Child->HasChildDefs())
                    Created = AddFieldDefsAttr(ChildName + ".", Child->ChildDefs()) || Created;
            }
        } else if ((Def->Attributes() & faUnNamed) != 0) {
            Created = AddFieldDefsAttr(String(), Def->ChildDefs()) || Created;
        } else {
            Created = AddFieldDefsAttr(Name + ".", Def->ChildDefs()) || Created;
        }
    }
    return Created;
}

} // namespace zemfa
