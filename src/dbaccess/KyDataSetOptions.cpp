/*
 * Hands dataset options on: the reading ones to a record set, and the full set to another options
 * object, while a changed master link option also notifies the owning dataset.
 */
#include "dbaccess/KyDataSetOptions.h"

#include "dbaccess/KyDataSet.h"
#include "framework/ZrRecordSet.h"

namespace zemfa {

void TKyDataSetOptions::WriteTo(TZrRecordSet& RecordSet) const {
    RecordSet.SetTrimFixedChar(FValues.TrimFixedChar);
    RecordSet.SetLongStrings(FValues.LongStrings);
    RecordSet.SetFlatBuffers(FValues.FlatBuffers);
    RecordSet.SetExtendedFieldsInfo(FValues.ExtendedFieldsInfo);
}

void TKyDataSetOptions::SetMasterFieldsNullable(bool Value) {
    // An unchanged value ends here, so the owner is told only of real changes.
    if (Value == FValues.MasterFieldsNullable) return;
    FValues.MasterFieldsNullable = Value;
    if (FOwner != nullptr) FOwner->MasterLinkOptionChanged();
}

void TKyDataSetOptions::SetLocalMasterDetail(bool Value) {
    if (Value == FValues.LocalMasterDetail) return;
    FValues.LocalMasterDetail = Value;
    if (FOwner != nullptr) FOwner->MasterLinkOptionChanged();
}

void TKyDataSetOptions::AssignTo(TPersistent& Dest) const {
    auto* Other = dynamic_cast<TKyDataSetOptions*>(&Dest);
    if (Other == nullptr) {
        TPersistent::AssignTo(Dest);
        return;
    }
    // The link options go through their setters, which tell the dataset.
    const bool Nullable = Other->FValues.MasterFieldsNullable;
    const bool Local = Other->FValues.LocalMasterDetail;
    // Copying the struct alone would make the setters below see equal values and skip the notice,
    // so the target's old link values are put back first.
    Other->FValues = FValues;
    Other->FValues.MasterFieldsNullable = Nullable;
    Other->FValues.LocalMasterDetail = Local;
    Other->SetMasterFieldsNullable(FValues.MasterFieldsNullable);
    Other->SetLocalMasterDetail(FValues.LocalMasterDetail);
}

} // namespace zemfa
