/*
 * Copies map rules between objects and replays a rule list into a TKyMapRulesTarget. The rules
 * hold plain field types; WriteTo turns them into internal data types through the virtual
 * GetFieldTypeMapClass, so a subclass can bring its own map.
 */
#include "dbaccess/KyMapRules.h"

namespace zemfa {

void TKyMapRule::AssignTo(TPersistent& Dest) const {
    if (auto* Rule = dynamic_cast<TKyMapRule*>(&Dest)) {
        // This call is virtual, so a rule subclass can copy extra fields by overriding
        // AssignToRule alone.
        AssignToRule(*Rule);
        return;
    }
    TCollectionItem::AssignTo(Dest);
}

void TKyMapRule::AssignToRule(TKyMapRule& Dest) const {
    Dest.FieldName = FieldName;
    Dest.DBType = DBType;
    Dest.DBLengthMin = DBLengthMin;
    Dest.DBLengthMax = DBLengthMax;
    Dest.DBScaleMin = DBScaleMin;
    Dest.DBScaleMax = DBScaleMax;
    Dest.FieldType = FieldType;
    Dest.FieldLength = FieldLength;
    Dest.FieldScale = FieldScale;
    Dest.IgnoreErrors = IgnoreErrors;
    Dest.Format = Format;
}

TKyMapRule* TKyMapRules::AddDBTypeRule(int32_t DBType, TFieldType FieldType, bool IgnoreErrors,
                                       const String& Format) {
    // The field name stays empty, and lengths and scales keep their rlAny defaults.
    auto* Rule = static_cast<TKyMapRule*>(Add());
    Rule->DBType = DBType;
    Rule->FieldType = FieldType;
    Rule->IgnoreErrors = IgnoreErrors;
    Rule->Format = Format;
    return Rule;
}

void TKyMapRules::WriteTo(TKyMapRulesTarget& Dest) {
    // Emptied first, so that writing twice does not double the rules.
    Dest.Clear();
    Dest.SetIgnoreInvalidRules(FIgnoreInvalidRules);
    for (int32_t I = 0; I < Count(); ++I) {
        const TKyMapRule& R = *Items(I);
        Dest.AddRule(R.FieldName, R.DBType, R.DBLengthMin, R.DBLengthMax, R.DBScaleMin,
                     R.DBScaleMax, -1, GetDataType(R.FieldType), R.FieldLength, R.FieldScale,
                     R.IgnoreErrors, R.Format);
    }
}

} // namespace zemfa
