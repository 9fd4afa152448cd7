// The process-wide table of character-set names and ids (48 standard sets, extended
// with what connected servers declare) and the charset map rules that name them.
#pragma once

#include "components/JexConnection.h"
#include "components/JexFieldTypeMap.h"
#include "foundation/ZrTypes.h"

namespace zemfa {

// Ensures the table holds the connected server's character sets and, when List is
// given, fills it with every name of the table in table order.
void GetCharsetList(TJexConnection* Connection, TStrings* List);
// The id of a character-set name (any letter case), looked up under the table's lock;
// false when unknown.
bool FindKnownCharset(const String& Name, int32_t& Id);
// Number of names in the table.
int32_t KnownCharsetCount();

class TJexCharsetMapRule : public TKyMapRule {
public:
    int32_t CharsetID() const { return FCharsetID; }
    const String& CharsetName() const { return FCharsetName; }

protected:
    void AssignToRule(TKyMapRule& Dest) const override;

private:
    friend class TJexConnectionMapRules;
    friend class TJexDataSetMapRules;
    // Rules with their character sets resolved (through the connection's sets when one
    // is given), handed to Dest.
    static void WriteRules(TKyMapRules& Rules, TJexConnection* Connection, TKyMapRulesTarget& Dest);
    static void AddCharsetRule(TKyMapRules& Rules, int32_t DBType, int32_t CharsetID,
                               const String& CharsetName, TFieldType FieldType, bool IgnoreErrors);
    int32_t FCharsetID = -1;
    String FCharsetName;
};

class TJexConnectionMapRules : public TKyConnectionMapRules {
public:
    explicit TJexConnectionMapRules(TJexConnection* Connection);

    TJexCharsetMapRule* Items(int32_t Index) const {
        return static_cast<TJexCharsetMapRule*>(TKyConnectionMapRules::Items(Index));
    }
    void AddCharsetRule(int32_t DBType, int32_t CharsetID, TFieldType FieldType, bool IgnoreErrors);
    void AddCharsetRule(int32_t DBType, const String& CharsetName, TFieldType FieldType,
                        bool IgnoreErrors);
    // Names resolve to ids through the table (under its lock); an unknown name raises
    // SInvalidCharset after the rules before it were handed over.
    void WriteTo(TKyMapRulesTarget& Dest) override;
    const TKyFieldTypeMap& GetFieldTypeMapClass() const override {
        return *TJexFieldTypeMap::Class();
    }
};

class TCustomJexDataSet;

// A dataset's rules; names of character sets resolve through its connection's.
class TJexDataSetMapRules : public TKyDataSetMapRules {
public:
    explicit TJexDataSetMapRules(TCustomJexDataSet* DataSet);

    TJexCharsetMapRule* Items(int32_t Index) const {
        return static_cast<TJexCharsetMapRule*>(TKyDataSetMapRules::Items(Index));
    }
    void AddCharsetRule(int32_t DBType, int32_t CharsetID, TFieldType FieldType, bool IgnoreErrors);
    void AddCharsetRule(int32_t DBType, const String& CharsetName, TFieldType FieldType,
                        bool IgnoreErrors);
    void WriteTo(TKyMapRulesTarget& Dest) override;
    const TKyFieldTypeMap& GetFieldTypeMapClass() const override {
        return *TJexFieldTypeMap::Class();
    }
};

// A client-API rule set as the receiving side of the components' rules.
class TJexMapRulesTarget final : public TKyMapRulesTarget {
public:
    explicit TJexMapRulesTarget(TJexMapRules& Rules) : FRules(Rules) {}
    void Clear() override { FRules.Clear(); }
    void SetIgnoreInvalidRules(bool Value) override { FRules.SetIgnoreInvalidRules(Value); }
    void AddRule(const String& FieldName, int32_t DBType, int32_t DBLengthMin, int32_t DBLengthMax,
                 int32_t DBScaleMin, int32_t DBScaleMax, int32_t CharsetID, uint16_t DataType,
                 int32_t FieldLength, int32_t FieldScale, bool IgnoreErrors,
                 const String& Format) override {
        FRules.AddRule(FieldName, DBType, DBLengthMin, DBLengthMax, DBScaleMin, DBScaleMax,
                       CharsetID, DataType, FieldLength, FieldScale, IgnoreErrors, Format);
    }

private:
    TJexMapRules& FRules;
};

} // namespace zemfa
