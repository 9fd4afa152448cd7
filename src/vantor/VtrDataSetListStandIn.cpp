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
    Attr->SetFormName(ide::ComponentName(Component));
    Attr->SetComponentName(ide::ComponentName(Component));
    Attr->SetComponent(Component);
    FFormItem.push_back(Attr);
    return Attr.Get();
}

void TDataSetList::InternalUpdateFieldDefs(TDataSetAttr* DataSetAttr, bool, bool) {
    DataSetAttr->UpdateFieldDefs(false);
    if (FEvents) FEvents->OnRefreshFieldDefs(DataSetAttr);
}

TDataSource* TDataSetList::GetDataSource(ide::IDesigner*, TDataSet*, TComponent*, int32_t,
                                         int32_t) {
    return nullptr;
}

} // namespace zemfa
