/*
 * Carries a time-zone parameter through three points of a command: choosing its XSQLVAR type,
 * supplying its data pointer and taking the result back after execution. A non-null value object
 * lends its own buffer, while other input values are converted into the caller's item memory. The
 * descriptor's item object links the steps, since a read-out can create the object that a later
 * binding then uses.
 */
#include "clientapi/JexTimeZoneParams.h"

#include "client/JexError.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexParamDesc.h"
#include "clientapi/JexTimeStampTZ.h"
#include "rtl/SqlTimSt.h"

#include <cstring>

namespace zemfa {

namespace {

const char* const SNoTimeZoneParams =
    "Parameter %s: time zone values need a Firebird 4 or later client library and server";

// A null at any step from connection to utilities ends in the same error, so callers can use the
// reference unchecked.
TTimeZoneUtils& UtilsOf(TGDSCommand& Command, const TJexParamDesc& Param) {
    TGDSConnection* Connection = Command.GetGDSConnection();
    TGDS* GDS = Connection != nullptr ? Connection->GDS() : nullptr;
    TOOApi* Api = GDS != nullptr ? GDS->OOApi() : nullptr;
    TTimeZoneUtils* Utils = Api != nullptr ? Api->TimeZoneUtils() : nullptr;
    if (Utils == nullptr) RaiseError(Format(SNoTimeZoneParams, {Param.GetName()}));
    return *Utils;
}

// Extended and plain times count alike, because the split that matters here is between the 8-byte
// and the 12-byte buffers.
bool IsTimeKind(uint16_t Kind) {
    return Kind == dtJexTimeTZ || Kind == dtJexTimeTZEx;
}

void ConvertInto(TTimeZoneUtils& Utils, bool Time, const Variant& Value, void* Item) {
    const uint16_t LocalKind = Time ? dtJexTimeTZ : dtJexTimeStampTZ;
    if (VarIsStr(Value)) {
        // The zone written in the text counts; without one, the local offset.
        const String Text = VarToStr(Value);
        return Time ? Utils.SetAsStringTimeTZ(Item, Text)
                    : Utils.SetAsStringTimeStampTZ(Item, Text);
    }
    if (VarIsSQLTimeStampOffset(Value)) {
        const TSQLTimeStampOffset Offset = Value.AsSQLTimeStampOffset();
        return Time ? Utils.SetAsSQLTimeStampOffsetTimeTZ(Item, Offset)
                    : Utils.SetAsSQLTimeStampOffsetTimeStampTZ(Item, Offset);
    }
    if (VarIsSQLTimeStamp(Value)) {
        const TSQLTimeStamp Stamp = Value.AsSQLTimeStamp();
        // The offset is taken at the stamp's own moment, not at today's: under Central European
        // rules a July value gets +02:00 and a January one +01:00.
        const String Zone = TTimeZoneUtils::GetLocalOffsetAsString(Stamp, LocalKind);
        return Time ? Utils.SetAsSQLTimeStampTimeTZ(Item, Stamp, Zone)
                    : Utils.SetAsSQLTimeStampTimeStampTZ(Item, Stamp, Zone);
    }
    const TDateTime Moment = Value.AsDateTime();
    const String Zone = TTimeZoneUtils::GetLocalOffsetAsString(Moment, LocalKind);
    Time ? Utils.SetAsDateTimeTimeTZ(Item, Moment, Zone)
         : Utils.SetAsDateTimeTimeStampTZ(Item, Moment, Zone);
}

} // namespace

void* BindTimeZoneParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                        const Variant& Value, void* Item) {
    const uint16_t Kind =
        TJexParamDesc::GetTimeStampTZType(Param.GetDataType(), Param.GetSubDataType());
    if (auto* Object = dynamic_cast<TJexTimeStampTZ*>(Param.GetItemObject(ItemIndex))) {
        // A null object has no buffer to lend. A pure output therefore gets Item to be written to,
        // and the read-out copies it into the object later.
        if (Object->GetIsNull()) return Param.IsInputLike() ? nullptr : Item;
        if (IsTimeKind(Object->GetDataType()) != IsTimeKind(Kind))
            RaiseError("Parameter " + Param.GetName() +
                       ": a time value object cannot stand for a time stamp or the reverse");
        // The memory stays inside the object, which must outlive the execution that uses this
        // pointer.
        return Object->GetTZValue();
    }
    TTimeZoneUtils& Utils = UtilsOf(Command, Param);
    if (Param.IsInputLike()) ConvertInto(Utils, IsTimeKind(Kind), Value, Item);
    return Item;
}

int16_t TimeZoneParamSQLType(TGDSCommand& Command, const TJexParamDesc& Param, uint16_t Kind) {
    TTimeZoneUtils& Utils = UtilsOf(Command, Param);
    const bool Time = IsTimeKind(Kind);
    // UtilsOf has already raised for a missing connection, so it is not tested again. Example:
    // dtJexTimeTZ on a Firebird 4 server becomes SQL_TIME_TZ_EX + 1 if the client lacks a local
    // zone, else SQL_TIME_TZ + 1.
    const bool Extended = Kind == dtJexTimeTZEx || Kind == dtJexTimeStampTZEx ||
                          (Command.GetGDSConnection()->IsFB4Server() && !Utils.HasLocalTimeZone());
    if (Extended) return int16_t((Time ? SQL_TIME_TZ_EX : SQL_TIMESTAMP_TZ_EX) + 1);
    return int16_t((Time ? SQL_TIME_TZ : SQL_TIMESTAMP_TZ) + 1);
}

void ReadOutTimeZoneParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                          const void* Data) {
    auto* Object = dynamic_cast<TJexTimeStampTZ*>(Param.GetItemObject(ItemIndex));
    if (Object == nullptr) {
        const uint16_t Kind =
            TJexParamDesc::GetTimeStampTZType(Param.GetDataType(), Param.GetSubDataType());
        Object = new TJexTimeStampTZ(Command.GetGDSConnection(), Kind);
        Param.SetItemObject(ItemIndex, Object);
        // Drops the creator's reference, and must follow SetItemObject or the object would be
        // destroyed before the descriptor held it.
        Object->Release(); // the descriptor holds it now
    }
    // The entry pointed at the object's own buffer when the object was bound.
    if (Data == nullptr || Data == Object->GetBuffer()) return;
    // GetBuffer gives nullptr while the object is null, so the buffer must exist before the copy.
    if (Object->GetIsNull()) Object->AllocBuffer();
    std::memcpy(Object->GetBuffer(), Data, size_t(Object->GetBufferSize()));
}

} // namespace zemfa
