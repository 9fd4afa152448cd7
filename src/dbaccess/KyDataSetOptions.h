// The framework's dataset options: how fields are described and read, and how edits
// reach the server. The record set takes the reading ones each time it is bound.
#pragma once

#include "rtl/Classes.h"

namespace zemfa {

class TCustomKyDataSet;
class TZrRecordSet;

// Picks what TKyDataSetService::SetFieldOrigin puts before the column name. For column ID of table
// EMP with alias E, foField gives ID, foTableAndField EMP.ID and foTableAliasAndField E.ID, while
// foNone leaves the field's origin as it was.
enum TFieldOrigins : uint8_t { foNone, foField, foTableAndField, foTableAliasAndField };
enum TCompressBlobMode : uint8_t { cbNone, cbClient, cbServer, cbClientServer };

// Holds the defaults a new options object starts from. AssignTo copies the struct in a single
// assignment, so a field added here is carried along; one whose change the dataset must hear of
// also needs the treatment the two link options get there.
struct TKyDataSetOptionValues {
    bool SetFieldsReadOnly = true;
    bool RequiredFields = true;
    TFieldOrigins FieldOrigins = foNone;
    bool DefaultValues = false;
    bool StrictUpdate = true;
    bool NumberRange = false;
    bool QueryRecCount = false;
    bool AutoPrepare = false;
    // One of the four values WriteTo passes on: a change reaches a record set at the next WriteTo,
    // not when the setter runs.
    bool TrimFixedChar = true;
    bool SetEmptyStrToNull = false;
    bool LongStrings = true;
    bool RemoveOnRefresh = true;
    bool FlatBuffers = false;
    int32_t DetailDelay = 0;
    // Change it through the setter, which notifies the owner; the same holds for
    // MasterFieldsNullable.
    bool LocalMasterDetail = false;
    bool CacheCalcFields = false;
    bool FullRefresh = false;
    // Pushed into the SQL generator, with UpdateAllFields and InsertAllSetFields, at every
    // TKyDataSetService::SQLGenerator call, so a change counts from the next call on.
    bool QuoteNames = false;
    bool ReturnParams = false;
    TCompressBlobMode CompressBlobMode = cbNone;
    bool UpdateAllFields = false;
    bool PrepareUpdateSQL = false;
    bool MasterFieldsNullable = false;
    bool InsertAllSetFields = false;
    bool ExtendedFieldsInfo = true;
};

// The inline setters just store their value; the two defined outside the class also compare it and
// notify the owner. WriteTo is virtual, so a derived class can pass more to its record set.
class TKyDataSetOptions : public TPersistent {
public:
    // Null is accepted as the owner: the link setters then store the value and notify nobody.
    explicit TKyDataSetOptions(TCustomKyDataSet* Owner) : FOwner(Owner) {}
    TCustomKyDataSet* Owner() const { return FOwner; }

    bool SetFieldsReadOnly() const { return FValues.SetFieldsReadOnly; }
    // Set appears twice because the option's own name begins with it; SetSetEmptyStrToNull is
    // built the same way.
    void SetSetFieldsReadOnly(bool Value) { FValues.SetFieldsReadOnly = Value; }
    bool RequiredFields() const { return FValues.RequiredFields; }
    void SetRequiredFields(bool Value) { FValues.RequiredFields = Value; }
    TFieldOrigins FieldOrigins() const { return FValues.FieldOrigins; }
    void SetFieldOrigins(TFieldOrigins Value) { FValues.FieldOrigins = Value; }
    bool DefaultValues() const { return FValues.DefaultValues; }
    void SetDefaultValues(bool Value) { FValues.DefaultValues = Value; }
    bool StrictUpdate() const { return FValues.StrictUpdate; }
    void SetStrictUpdate(bool Value) { FValues.StrictUpdate = Value; }
    bool NumberRange() const { return FValues.NumberRange; }
    void SetNumberRange(bool Value) { FValues.NumberRange = Value; }
    bool QueryRecCount() const { return FValues.QueryRecCount; }
    void SetQueryRecCount(bool Value) { FValues.QueryRecCount = Value; }
    bool AutoPrepare() const { return FValues.AutoPrepare; }
    void SetAutoPrepare(bool Value) { FValues.AutoPrepare = Value; }
    bool TrimFixedChar() const { return FValues.TrimFixedChar; }
    void SetTrimFixedChar(bool Value) { FValues.TrimFixedChar = Value; }
    bool SetEmptyStrToNull() const { return FValues.SetEmptyStrToNull; }
    void SetSetEmptyStrToNull(bool Value) { FValues.SetEmptyStrToNull = Value; }
    bool LongStrings() const { return FValues.LongStrings; }
    void SetLongStrings(bool Value) { FValues.LongStrings = Value; }
    bool RemoveOnRefresh() const { return FValues.RemoveOnRefresh; }
    void SetRemoveOnRefresh(bool Value) { FValues.RemoveOnRefresh = Value; }
    bool FlatBuffers() const { return FValues.FlatBuffers; }
    void SetFlatBuffers(bool Value) { FValues.FlatBuffers = Value; }
    int32_t DetailDelay() const { return FValues.DetailDelay; }
    void SetDetailDelay(int32_t Value) { FValues.DetailDelay = Value; }
    bool LocalMasterDetail() const { return FValues.LocalMasterDetail; }
    // A detail's link follows it at once.
    void SetLocalMasterDetail(bool Value);
    bool CacheCalcFields() const { return FValues.CacheCalcFields; }
    void SetCacheCalcFields(bool Value) { FValues.CacheCalcFields = Value; }
    bool FullRefresh() const { return FValues.FullRefresh; }
    void SetFullRefresh(bool Value) { FValues.FullRefresh = Value; }
    bool QuoteNames() const { return FValues.QuoteNames; }
    void SetQuoteNames(bool Value) { FValues.QuoteNames = Value; }
    bool ReturnParams() const { return FValues.ReturnParams; }
    void SetReturnParams(bool Value) { FValues.ReturnParams = Value; }
    TCompressBlobMode CompressBlobMode() const { return FValues.CompressBlobMode; }
    void SetCompressBlobMode(TCompressBlobMode Value) { FValues.CompressBlobMode = Value; }
    bool UpdateAllFields() const { return FValues.UpdateAllFields; }
    void SetUpdateAllFields(bool Value) { FValues.UpdateAllFields = Value; }
    bool PrepareUpdateSQL() const { return FValues.PrepareUpdateSQL; }
    void SetPrepareUpdateSQL(bool Value) { FValues.PrepareUpdateSQL = Value; }
    bool MasterFieldsNullable() const { return FValues.MasterFieldsNullable; }
    // A detail's link follows it at once.
    void SetMasterFieldsNullable(bool Value);
    bool InsertAllSetFields() const { return FValues.InsertAllSetFields; }
    void SetInsertAllSetFields(bool Value) { FValues.InsertAllSetFields = Value; }
    bool ExtendedFieldsInfo() const { return FValues.ExtendedFieldsInfo; }
    void SetExtendedFieldsInfo(bool Value) { FValues.ExtendedFieldsInfo = Value; }

    // TrimFixedChar, LongStrings, FlatBuffers and ExtendedFieldsInfo into the record set.
    virtual void WriteTo(TZrRecordSet& RecordSet) const;

protected:
    // Runs on the source and writes into Dest; a Dest of another type is left to the base class.
    // The owner isn't copied, so the target keeps notifying its own dataset.
    void AssignTo(TPersistent& Dest) const override;

private:
    // A back reference that is not deleted here and has no setter; if it is not null, the dataset
    // must still exist when a link option changes.
    TCustomKyDataSet* FOwner;
    TKyDataSetOptionValues FValues;
};

} // namespace zemfa
