/*
 * Files connection and form wrappers in two lists and finds them again by name, ignoring case. The
 * lists hold shared references while callers get plain pointers, so a caller doesn't own what it
 * receives. The create methods don't look for an existing entry, so a caller that wants one
 * wrapper per component must try the matching getter first.
 */
#include "vantor/VtrDataSetListStandIn.h"

#include "vantor/VtrDataSetAttr.h"

namespace zemfa {

TDataSetList::TDataSetList() = default;
TDataSetList::~TDataSetList() = default;

TDataSetAttr* TDataSetList::FindDataSetAncestor(TComponent*, const String&) {
    return nullptr;
}

TConnectionAttr* TDataSetList::GetConnectionAttr(const String& FormName,
                                                 const String& ConnectionName) {
    for (auto& Attr : FConnectionItem)
        if (SameText(Attr->ComponentName(), ConnectionName) && SameText(Attr->FormName(), FormName))
            return Attr.Get();
    return nullptr;
}

TConnectionAttr* TDataSetList::CreateConnectionAttr(TComponent* Component) {
    TSharedRef<TConnectionAttr> Attr(
        new TConnectionAttr(nullptr, Component->ClassName(), &FSvcManager, this));
    // A component without an owner is filed under an empty form name.
    Attr->SetFormName(Component->Owner() != nullptr ? ide::ComponentName(Component->Owner())
                                                    : String());
    Attr->SetComponentName(ide::ComponentName(Component));
    Attr->SetComponent(Component);
    FConnectionItem.push_back(Attr);
    return Attr.Get();
}

TFormAttr* TDataSetList::GetFormAttr(const String& FormName) {
    for (auto& Attr : FFormItem)
        if (SameText(Attr->FormName(), FormName)) return Attr.Get();
    return nullptr;
}

TFormAttr* TDataSetList::CreateFormAttr(TComponent* Component) {
    TSharedRef<TFormAttr> Attr(new TFormAttr(nullptr, Component->ClassName(), &FSvcManager, this));
    // A form is its own form, so both names are the same.
    Attr->SetFormName(ide::ComponentName(Component));
    Attr->SetComponentName(ide::ComponentName(Component));
    Attr->SetComponent(Component);
    FFormItem.push_back(Attr);
    return Attr.Get();
}

void TDataSetList::InternalUpdateFieldDefs(TDataSetAttr* DataSetAttr, bool, bool) {
    // Definitions are updated before the event, so listeners read the new ones.
    DataSetAttr->UpdateFieldDefs(false);
    if (FEvents) FEvents->OnRefreshFieldDefs(DataSetAttr);
}

namespace {

TDataSource* FindDataSourceOf(const TComponent* Root, const TDataSet* DataSet) {
    // Looks at direct children only; a null root yields null.
    for (int32_t I = 0; Root != nullptr && I < Root->ComponentCount(); ++I) {
        auto* Source = dynamic_cast<TDataSource*>(Root->Components(I));
        if (Source != nullptr && Source->DataSet() == DataSet) return Source;
    }
    return nullptr;
}

} // namespace

TDataSource* TDataSetList::GetDataSource(ide::IDesigner* Designer, TDataSet* DataSet,
                                         TComponent* Dest, int32_t X, int32_t Y) {
    if (TDataSource* Source = FindDataSourceOf(DataSet->Owner(), DataSet)) return Source;
    if (Designer == nullptr) return nullptr;
    // Existing sources are reused before one is created.
    if (TDataSource* Source = FindDataSourceOf(Designer->GetRoot(), DataSet)) return Source;
    // With X 100 and Y 50, the call passes 118 and 73.
    auto* Source = dynamic_cast<TDataSource*>(
        Designer->CreateComponent("TDataSource", Dest, X + 18, Y + 23, 30, 30));
    // The cast also gives null when creation returned nothing.
    if (Source == nullptr) return nullptr;
    Source->SetDataSet(DataSet);
    Designer->Modified();
    return Source;
}

} // namespace zemfa
