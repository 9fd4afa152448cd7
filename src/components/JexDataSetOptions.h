// The library's dataset options: the framework's set plus the options that reach the
// library's record set and its command as numbered properties.
#pragma once

#include "dbaccess/KyDataSetOptions.h"

#include <span>

namespace zemfa {

class TGDSRecordSet;

// Each option reaches its record set or command when the dataset has one: all of them
// when the dataset is given a record set (PushTo, in a fixed order), and each one as it
// is set. Options that shape how columns are described (CacheBlobs, CacheArrays,
// ComplexArrayFields, BooleanDomainFields, SetDomainNames) change only while the dataset
// is closed; a changed ComplexArrayFields unprepares it.
class TJexDataSetOptions : public TKyDataSetOptions {
public:
    explicit TJexDataSetOptions(TCustomKyDataSet* Owner) : TKyDataSetOptions(Owner) {}

    bool AutoClose() const { return FAutoClose; }
    void SetAutoClose(bool Value) { Set(&TJexDataSetOptions::FAutoClose, Value); }
    bool FieldsAsString() const { return FFieldsAsString; }
    void SetFieldsAsString(bool Value) { Set(&TJexDataSetOptions::FFieldsAsString, Value); }
    bool DeferredBlobRead() const { return FDeferredBlobRead; }
    void SetDeferredBlobRead(bool Value) { Set(&TJexDataSetOptions::FDeferredBlobRead, Value); }
    bool CacheBlobs() const { return FCacheBlobs; }
    // Checks that the dataset is closed even for the value it has.
    void SetCacheBlobs(bool Value);
    bool StreamedBlobs() const { return FStreamedBlobs; }
    void SetStreamedBlobs(bool Value) { Set(&TJexDataSetOptions::FStreamedBlobs, Value); }
    bool ComplexArrayFields() const { return FComplexArrayFields; }
    void SetComplexArrayFields(bool Value);
    bool DeferredArrayRead() const { return FDeferredArrayRead; }
    void SetDeferredArrayRead(bool Value) { Set(&TJexDataSetOptions::FDeferredArrayRead, Value); }
    bool CacheArrays() const { return FCacheArrays; }
    void SetCacheArrays(bool Value) { SetClosedOnly(&TJexDataSetOptions::FCacheArrays, Value); }
    bool BooleanDomainFields() const { return FBooleanDomainFields; }
    void SetBooleanDomainFields(bool Value) {
        SetClosedOnly(&TJexDataSetOptions::FBooleanDomainFields, Value);
    }
    bool DescribeParams() const { return FDescribeParams; }
    void SetDescribeParams(bool Value) { SetChanged(&TJexDataSetOptions::FDescribeParams, Value); }
    bool SetDomainNames() const { return FSetDomainNames; }
    void SetSetDomainNames(bool Value) {
        SetClosedOnly(&TJexDataSetOptions::FSetDomainNames, Value);
    }
    bool QueryRowsAffected() const { return FQueryRowsAffected; }
    void SetQueryRowsAffected(bool Value) {
        SetChanged(&TJexDataSetOptions::FQueryRowsAffected, Value);
    }

    void PushTo(TGDSRecordSet& RecordSet) const;

protected:
    void AssignTo(TPersistent& Dest) const override;

private:
    using TOption = bool TJexDataSetOptions::*;
    struct TOptionProp {
        TOption Option;
        int32_t Prop;
        // Where PushTo sends it, and where its setter does.
        bool OnCommand;
        bool SetOnCommand;
    };
    // The options in the order in which a new record set takes them.
    static std::span<const TOptionProp> OptionProps();
    static void Push(TGDSRecordSet& RecordSet, int32_t Prop, bool OnCommand, bool Value);
    // Stores the value and pushes it.
    void Set(TOption Option, bool Value);
    // Only a change is stored and pushed.
    void SetChanged(TOption Option, bool Value);
    // A change needs the dataset closed.
    void SetClosedOnly(TOption Option, bool Value);
    void CheckInactive() const;

    bool FAutoClose = false;
    bool FFieldsAsString = false;
    bool FDeferredBlobRead = false;
    bool FCacheBlobs = true;
    bool FStreamedBlobs = false;
    // Off by default: array columns keep their value field unless asked.
    bool FComplexArrayFields = true;
    bool FDeferredArrayRead = true;
    bool FCacheArrays = true;
    bool FBooleanDomainFields = false;
    bool FDescribeParams = false;
    bool FSetDomainNames = false;
    bool FQueryRowsAffected = true;
};

} // namespace zemfa
