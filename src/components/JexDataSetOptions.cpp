/*
 * Keeps the dataset's options as plain members and passes them as properties to the record set or
 * its command. One table ties each member to its property, and both routes read it: PushTo sends
 * all the values to a record set, while Set stores one value and forwards it at once if the owner
 * has a record set. Until there is one, a changed option is merely stored. Options that must not
 * change on an open dataset check that before anything is stored, so a refusal leaves the old
 * value in place.
 */
#include "components/JexDataSetOptions.h"

#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexProps.h"
#include "dbaccess/KyDataSet.h"

namespace zemfa {

// The two flags of a row choose between command and record set, one for PushTo and one for Set;
// they differ only for FQueryRowsAffected. An option without a row would be stored but never
// forwarded.
std::span<const TJexDataSetOptions::TOptionProp> TJexDataSetOptions::OptionProps() {
    static const TOptionProp Props[] = {
        {&TJexDataSetOptions::FAutoClose, pidAutoClose, false, false},
        {&TJexDataSetOptions::FFieldsAsString, pidFieldsAsString, false, false},
        {&TJexDataSetOptions::FDeferredBlobRead, pidDeferredBlobRead, false, false},
        {&TJexDataSetOptions::FCacheBlobs, pidCacheBlobs, true, true},
        {&TJexDataSetOptions::FStreamedBlobs, pidStreamedBlobs, true, true},
        {&TJexDataSetOptions::FComplexArrayFields, pidComplexArrayFields, false, false},
        {&TJexDataSetOptions::FDeferredArrayRead, pidDeferredArrayRead, false, false},
        {&TJexDataSetOptions::FCacheArrays, pidCacheArrays, true, true},
        {&TJexDataSetOptions::FBooleanDomainFields, pidBooleanDomainFields, false, false},
        {&TJexDataSetOptions::FDescribeParams, pidDescribeParams, true, true},
        {&TJexDataSetOptions::FSetDomainNames, pidSetDomainNames, false, false},
        // The record set hands it on to its command.
        {&TJexDataSetOptions::FQueryRowsAffected, pidQueryRowsAffected, true, false},
    };
    return Props;
}

void TJexDataSetOptions::Push(TGDSRecordSet& RecordSet, int32_t Prop, bool OnCommand, bool Value) {
    if (OnCommand)
        RecordSet.GetCommand()->SetProp(Prop, Variant(Value));
    else
        RecordSet.SetProp(Prop, Variant(Value));
}

void TJexDataSetOptions::PushTo(TGDSRecordSet& RecordSet) const {
    for (const TOptionProp& P : OptionProps())
        Push(RecordSet, P.Prop, P.OnCommand, this->*P.Option);
}

void TJexDataSetOptions::Set(TOption Option, bool Value) {
    this->*Option = Value;
    // An options object may have no owner, as when it only holds values to be assigned.
    auto* RecordSet =
        static_cast<TGDSRecordSet*>(Owner() != nullptr ? Owner()->GetIRecordSet() : nullptr);
    if (RecordSet == nullptr) return;
    for (const TOptionProp& P : OptionProps())
        if (P.Option == Option) Push(*RecordSet, P.Prop, P.SetOnCommand, Value);
}

void TJexDataSetOptions::SetChanged(TOption Option, bool Value) {
    if (this->*Option != Value) Set(Option, Value);
}

void TJexDataSetOptions::SetClosedOnly(TOption Option, bool Value) {
    // Setting the value it already has is allowed on an open dataset; the value is then simply
    // pushed again.
    if (this->*Option != Value) CheckInactive();
    Set(Option, Value);
}

void TJexDataSetOptions::CheckInactive() const {
    if (Owner() != nullptr) Owner()->CheckInactive();
}

void TJexDataSetOptions::SetCacheBlobs(bool Value) {
    // Stricter than SetClosedOnly: an open dataset is refused even when the value stays the same.
    CheckInactive();
    Set(&TJexDataSetOptions::FCacheBlobs, Value);
}

// The columns are described anew with the other kind of array field.
void TJexDataSetOptions::SetComplexArrayFields(bool Value) {
    if (Value != FComplexArrayFields) {
        CheckInactive();
        if (Owner() != nullptr) Owner()->UnPrepare();
    }
    Set(&TJexDataSetOptions::FComplexArrayFields, Value);
}

void TJexDataSetOptions::AssignTo(TPersistent& Dest) const {
    auto* Other = dynamic_cast<TJexDataSetOptions*>(&Dest);
    // CacheBlobs below refuses an open dataset: refused before anything is copied, the
    // options stay whole.
    if (Other != nullptr) Other->CheckInactive();
    // The base class copies its own options first; a Dest of another class gets nothing beyond
    // that call.
    TKyDataSetOptions::AssignTo(Dest);
    if (Other == nullptr) return;
    // Setters are used instead of copying members, so the values also reach the record set of the
    // other dataset, and a changed ComplexArrayFields unprepares it.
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
