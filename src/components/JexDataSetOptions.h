// The library's dataset options: the framework's set plus the options that reach the
// library's record set and its command as numbered properties.
#pragma once

#include "dbaccess/KyDataSetOptions.h"

#include <span>

namespace zemfa {

class TGDSRecordSet;

// Each option reaches its record set or command at once when the dataset has one, and
// all of them when the dataset is given a record set (PushTo, in a fixed order).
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
    void SetCacheBlobs(bool Value) { Set(&TJexDataSetOptions::FCacheBlobs, Value); }
    bool StreamedBlobs() const { return FStreamedBlobs; }
    void SetStreamedBlobs(bool Value) { Set(&TJexDataSetOptions::FStreamedBlobs, Value); }
    bool ComplexArrayFields() const { return FComplexArrayFields; }
    void SetComplexArrayFields(bool Value) { Set(&TJexDataSetOptions::FComplexArrayFields, Value); }
    bool DeferredArrayRead() const { return FDeferredArrayRead; }
    void SetDeferredArrayRead(bool Value) { Set(&TJexDataSetOptions::FDeferredArrayRead, Value); }
    bool CacheArrays() const { return FCacheArrays; }
    void SetCacheArrays(bool Value) { Set(&TJexDataSetOptions::FCacheArrays, Value); }
    bool BooleanDomainFields() const { return FBooleanDomainFields; }
    void SetBooleanDomainFields(bool Value) {
        Set(&TJexDataSetOptions::FBooleanDomainFields, Value);
    }
    bool DescribeParams() const { return FDescribeParams; }
    void SetDescribeParams(bool Value) { Set(&TJexDataSetOptions::FDescribeParams, Value); }
    bool SetDomainNames() const { return FSetDomainNames; }
    void SetSetDomainNames(bool Value) { Set(&TJexDataSetOptions::FSetDomainNames, Value); }
    bool QueryRowsAffected() const { return FQueryRowsAffected; }
    void SetQueryRowsAffected(bool Value) { Set(&TJexDataSetOptions::FQueryRowsAffected, Value); }

    void PushTo(TGDSRecordSet& RecordSet) const;

protected:
    void AssignTo(TPersistent& Dest) const override;

private:
    using TOption = bool TJexDataSetOptions::*;
    struct TOptionProp {
        TOption Option;
        int32_t Prop;
        bool OnCommand;
    };
    // The options in the order in which a new record set takes them.
    static std::span<const TOptionProp> OptionProps();
    static void Push(TGDSRecordSet& RecordSet, const TOptionProp& P, bool Value);
    void Set(TOption Option, bool Value);

    bool FAutoClose = false;
    bool FFieldsAsString = false;
    bool FDeferredBlobRead = false;
    bool FCacheBlobs = true;
    bool FStreamedBlobs = false;
    // Off by default: array columns keep their value field unless asked.
    bool FComplexArrayFields = false;
    bool FDeferredArrayRead = true;
    bool FCacheArrays = true;
    bool FBooleanDomainFields = false;
    bool FDescribeParams = false;
    bool FSetDomainNames = false;
    bool FQueryRowsAffected = true;
};

} // namespace zemfa
