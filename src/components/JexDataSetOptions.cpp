#include "components/JexDataSetOptions.h"

#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexProps.h"
#include "dbaccess/KyDataSet.h"

namespace zemfa {

std::span<const TJexDataSetOptions::TOptionProp> TJexDataSetOptions::OptionProps() {
    static const TOptionProp Props[] = {
        {&TJexDataSetOptions::FAutoClose, pidAutoClose, false},
        {&TJexDataSetOptions::FFieldsAsString, pidFieldsAsString, false},
        {&TJexDataSetOptions::FDeferredBlobRead, pidDeferredBlobRead, false},
        {&TJexDataSetOptions::FCacheBlobs, pidCacheBlobs, true},
        {&TJexDataSetOptions::FStreamedBlobs, pidStreamedBlobs, true},
        {&TJexDataSetOptions::FComplexArrayFields, pidComplexArrayFields, false},
        {&TJexDataSetOptions::FDeferredArrayRead, pidDeferredArrayRead, false},
        {&TJexDataSetOptions::FCacheArrays, pidCacheArrays, true},
        {&TJexDataSetOptions::FBooleanDomainFields, pidBooleanDomainFields, false},
        {&TJexDataSetOptions::FDescribeParams, pidDescribeParams, true},
        {&TJexDataSetOptions::FSetDomainNames, pidSetDomainNames, false},
        {&TJexDataSetOptions::FQueryRowsAffected, pidQueryRowsAffected, true},
    };
    return Props;
}

void TJexDataSetOptions::Push(TGDSRecordSet& RecordSet, const TOptionProp& P, bool Value) {
    if (P.OnCommand)
        RecordSet.GetCommand()->SetProp(P.Prop, Variant(Value));
    else
        RecordSet.SetProp(P.Prop, Variant(Value));
}

void TJexDataSetOptions::PushTo(TGDSRecordSet& RecordSet) const {
    for (const TOptionProp& P : OptionProps())
        Push(RecordSet, P, this->*P.Option);
}

void TJexDataSetOptions::Set(TOption Option, bool Value) {
    this->*Option = Value;
    auto* RecordSet =
        static_cast<TGDSRecordSet*>(Owner() != nullptr ? Owner()->GetIRecordSet() : nullptr);
    if (RecordSet == nullptr) return;
    for (const TOptionProp& P : OptionProps())
        if (P.Option == Option) Push(*RecordSet, P, Value);
}

void TJexDataSetOptions::AssignTo(TPersistent& Dest) const {
    TKyDataSetOptions::AssignTo(Dest);
    auto* Other = dynamic_cast<TJexDataSetOptions*>(&Dest);
    if (Other == nullptr) return;
    Other->SetAutoClose(FAutoClose);
    Other->SetFieldsAsString(FFieldsAsString);
    Other->SetCacheBlobs(FCacheBlobs);
    Other->SetStreamedBlobs(FStreamedBlobs);
    Other->SetDeferredBlobRead(FDeferredBlobRead);
    Other->SetCacheArrays(FCacheArrays);
    Other->SetDeferredArrayRead(FDeferredArrayRead);
    Other->SetComplexArrayFields(FComplexArrayFields);
    Other->SetBooleanDomainFields(FBooleanDomainFields);
    Other->SetDescribeParams(FDescribeParams);
    Other->SetSetDomainNames(FSetDomainNames);
    Other->SetQueryRowsAffected(FQueryRowsAffected);
}

} // namespace zemfa
