// Data-type map rules of connections (and later datasets): which field type a column of
// a database type, length and scale becomes. WriteTo hands them to the rule set of the
// client-API layer through TKyMapRulesTarget.
#pragma once

#include "dbaccess/KyParams.h"
#include "framework/ZrDataTypeMap.h"

namespace zemfa {

class TCustomKyConnection;
class TCustomKyDataSet;

// The receiving side of WriteTo: the client-API layer's rule set implements it (or an
// adapter onto it), values in exactly this order.
class TKyMapRulesTarget {
public:
    virtual ~TKyMapRulesTarget() = default;
    virtual void Clear() = 0;
    virtual void SetIgnoreInvalidRules(bool Value) = 0;
    virtual void AddRule(const String& FieldName, int32_t DBType, int32_t DBLengthMin,
                         int32_t DBLengthMax, int32_t DBScaleMin, int32_t DBScaleMax,
                         int32_t CharsetID, uint16_t DataType, int32_t FieldLength,
                         int32_t FieldScale, bool IgnoreErrors, const String& Format) = 0;
};

class TKyMapRule : public TCollectionItem {
public:
    String FieldName;
    int32_t DBType = 0;
    int32_t DBLengthMin = rlAny;
    int32_t DBLengthMax = rlAny;
    int32_t DBScaleMin = rlAny;
    int32_t DBScaleMax = rlAny;
    TFieldType FieldType = ftUnknown;
    int32_t FieldLength = rlAny;
    int32_t FieldScale = rlAny;
    bool IgnoreErrors = false;
    String Format;

protected:
    void AssignTo(TPersistent& Dest) const override;
    // The rule's own values into Dest.
    virtual void AssignToRule(TKyMapRule& Dest) const;
};

class TKyMapRules : public TCollection {
public:
    explicit TKyMapRules(TItemFactory RuleClass) : TCollection(std::move(RuleClass)) {}

    TKyMapRule* Items(int32_t Index) const {
        return static_cast<TKyMapRule*>(TCollection::Items(Index));
    }
    // Appends a rule for a database type and returns it.
    TKyMapRule* AddDBTypeRule(int32_t DBType, TFieldType FieldType, bool IgnoreErrors,
                              const String& Format);
    // The published switch of a rule set.
    bool IgnoreInvalidRules() const { return FIgnoreInvalidRules; }
    void SetIgnoreInvalidRules(bool Value) { FIgnoreInvalidRules = Value; }
    // The internal data type of a rule's field type, through the map of the components
    // that own the rules.
    uint16_t GetDataType(TFieldType FieldType) const {
        return GetFieldTypeMapClass().GetDataType(FieldType);
    }
    virtual const TKyFieldTypeMap& GetFieldTypeMapClass() const {
        return *TKyFieldTypeMap::Class();
    }
    virtual void WriteTo(TKyMapRulesTarget& Dest);

private:
    bool FIgnoreInvalidRules = false;
};

class TKyConnectionMapRules : public TKyMapRules {
public:
    TKyConnectionMapRules(TCustomKyConnection* Connection, TItemFactory RuleClass)
        : TKyMapRules(std::move(RuleClass)), FConnection(Connection) {}
    TCustomKyConnection* Connection() const { return FConnection; }

private:
    TCustomKyConnection* FConnection;
};

// A dataset's own rules: asked before its connection's for the dataset's columns.
class TKyDataSetMapRules : public TKyMapRules {
public:
    TKyDataSetMapRules(TCustomKyDataSet* DataSet, TItemFactory RuleClass)
        : TKyMapRules(std::move(RuleClass)), FDataSet(DataSet) {}
    TCustomKyDataSet* DataSet() const { return FDataSet; }

private:
    TCustomKyDataSet* FDataSet;
};

} // namespace zemfa
