#include "dbaccess/KyDataSetOptions.h"

#include "framework/ZrRecordSet.h"

namespace zemfa {

void TKyDataSetOptions::WriteTo(TZrRecordSet& RecordSet) const {
    RecordSet.SetTrimFixedChar(FValues.TrimFixedChar);
    RecordSet.SetLongStrings(FValues.LongStrings);
    RecordSet.SetFlatBuffers(FValues.FlatBuffers);
    RecordSet.SetExtendedFieldsInfo(FValues.ExtendedFieldsInfo);
}

void TKyDataSetOptions::AssignTo(TPersistent& Dest) const {
    auto* Other = dynamic_cast<TKyDataSetOptions*>(&Dest);
    if (Other == nullptr) {
        TPersistent::AssignTo(Dest);
        return;
    }
    Other->FValues = FValues;
}

} // namespace zemfa
