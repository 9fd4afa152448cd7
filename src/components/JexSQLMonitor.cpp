/*
 * Describes database activity as text for the monitor: statement parents, parameter types and
 * values, connection targets and the calls of administration components. One monitor at a time
 * receives the service events, held in the atomic FJexMonitor: SetMonitor claims the place,
 * BeforeDestruction gives it up and JexMonitor reads it. The service calls end in ServiceEvent,
 * which fills a report for that monitor, or does nothing when monitoring is off or the place is
 * empty.
 */
#include "components/JexSQLMonitor.h"

#include "components/JexConnection.h"
#include "components/JexFieldTypeMap.h"
#include "components/JexSQL.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {

class TJexSQLMonitorClass final : public TKySQLMonitorClass {
public:
    // Looks the monitor up at each call, so this one lasting object stays valid while monitors
    // come and go.
    TCustomKySQLMonitor* GetMonitor() const override { return TJexSQLMonitor::JexMonitor(); }
};

// Type texts of field types 0 to 37; empty where the table names none.
constexpr const char* FieldTypeNames[38] = {
    "Unknown", "VARCHAR", "",     "INTEGER",   "",          "BOOLEAN", "FLOAT", "NUMERIC",
    "NUMERIC", "DATE",    "TIME", "TIMESTAMP", "",          "",        "",      "",
    "",        "",        "",     "",          "",          "",        "",      "CHAR",
    "VARCHAR", "INTEGER", "",     "",          "",          "",        "",      "",
    "",        "",        "",     "",          "TIMESTAMP", "NUMERIC"};

bool IsStringType(int32_t T) {
    return T == ftString || T == ftFixedChar || T == ftWideString || T == ftFixedWideChar;
}

// Rows of an array-bound parameter: the elements of its variant array, else one. An
// ARRAY parameter's variant array is its one value.
int32_t ValueCount(const TKyParam& P) {
    if (TJexParam::IsArrayDataType(P.DataType())) return 1;
    const Variant V = P.Value();
    if (!VarIsArray(V)) return 1;
    // Both bounds are inclusive: 0 to 4 gives 5.
    return VarArrayHighBound(V, 1) - VarArrayLowBound(V, 1) + 1;
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. An e with
// acute accent is C3 A9: C3 masked gives C0 and counts, A9 gives 80 and does not, so the result is
// 1.
int32_t CharCount(const String& S) {
    int32_t N = 0;
    for (const char C : S)
        if ((static_cast<uint8_t>(C) & 0xC0) != 0x80) ++N;
    return N;
}

String ArrayText(TCustomJexArray& A) {
    const TFieldType ElementType = TJexFieldTypeMap::Class()->GetFieldType(A.GetInternalItemType());
    // The number of dimensions and their bounds must come from the same source, so the choice is
    // made once for both. Two dimensions of integers may read INTEGER[1..3, 0..4].
    const bool Cached = A.GetCached();
    const int32_t Dims = Cached ? A.GetCachedDimensions() : A.GetArrayDimensions();
    String Bounds;
    for (int32_t D = 0; D < Dims; ++D) {
        if (D > 0) Bounds += ", ";
        const int32_t Low = Cached ? A.GetCachedLowBound(D) : A.GetArrayLowBound(D);
        const int32_t High = Cached ? A.GetCachedHighBound(D) : A.GetArrayHighBound(D);
        Bounds += Format("%d..%d", {Low, High});
    }
    return "<ARRAY: " + TJexSQLMonitor::GetDataType(ElementType) + "[" + Bounds + "]>";
}

} // namespace

TJexSQLMonitor::TJexSQLMonitor(TComponent* Owner) : TCustomKySQLMonitor(Owner) {}

void TJexSQLMonitor::BeforeDestruction() {
    // A failed exchange overwrites its first argument, hence the copy of this. Only the monitor
    // holding the place empties it; destroying another leaves the holder receiving events.
    TJexSQLMonitor* Self = this;
    FJexMonitor.compare_exchange_strong(Self, nullptr, std::memory_order_acq_rel);
    TCustomKySQLMonitor::BeforeDestruction();
}

const TKySQLMonitorClass& TJexSQLMonitor::Class() {
    static const TJexSQLMonitorClass Instance;
    return Instance;
}

void TJexSQLMonitor::SetMonitor() {
    // The first monitor keeps the place; a later one changes nothing and has to call again once it
    // is free.
    TJexSQLMonitor* Expected = nullptr;
    FJexMonitor.compare_exchange_strong(Expected, this, std::memory_order_acq_rel);
}

TObject* TJexSQLMonitor::GetParent(TObject* Obj) const {
    if (auto* SQL = dynamic_cast<TJexSQL*>(Obj)) return SQL->UsedTransaction();
    return TCustomKySQLMonitor::GetParent(Obj);
}

int32_t TJexSQLMonitor::GetObjectType(TObject* Obj) const {
    // The interface does not derive from TObject, so this cast goes sideways and succeeds for an
    // object whose class has both as bases.
    if (dynamic_cast<IJexMonitoredService*>(Obj) != nullptr) return 1;
    return TCustomKySQLMonitor::GetObjectType(Obj);
}

String TJexSQLMonitor::GetDataType(int32_t FieldType) {
    switch (FieldType) {
    case ftFixedChar:
    case ftFixedWideChar:
        return "CHAR";
    case ftString:
    case ftWideString:
        return "VARCHAR";
    case ftADT:
    case ftArray:
    case ftJexArray:
        return "ARRAY";
    case ftJexTimeTZ:
        return "JEXTIMETZ";
    case ftJexTimeStampTZ:
        return "JEXTIMESTAMPTZ";
    default:
        // The table has 38 entries, so the range test must come before the index.
        return FieldType >= 0 && FieldType <= 37 ? FieldTypeNames[FieldType] : String();
    }
}

String TJexSQLMonitor::GetParamDataType(TKyParam& Param) const {
    const int32_t Type = Param.DataType();
    String Result = Type == ftJexTimeTZ        ? String("JexTimeTZ")
                    : Type == ftJexTimeStampTZ ? String("JexTimeStampTZ")
                                               : GetDataType(Type);
    // The text abc gives VARCHAR[3]. An array of two or more values has no single length, so it
    // gets no suffix.
    if (IsStringType(Type) && ValueCount(Param) < 2)
        Result += "[" + IntToStr(CharCount(Param.GetAsString())) + "]";
    return Result;
}

String TJexSQLMonitor::GetParamValue(TKyParam& Param) const {
    if (Param.IsNull()) return "<NULL>";
    // A bound array shows just its size, ARRAY[5] for five rows; one with a single element goes on
    // to the switch like a plain value.
    const int32_t Count = ValueCount(Param);
    if (Count >= 2) return "<ARRAY[" + IntToStr(Count) + "]>";
    auto* P = dynamic_cast<TJexParam*>(&Param);
    switch (Param.DataType()) {
    case ftADT:
    case ftArray:
    case ftJexArray: {
        TCustomJexArray* A = P != nullptr ? P->AsArray() : nullptr;
        return A != nullptr ? ArrayText(*A) : String();
    }
    case ftJexTimeTZ:
    case ftJexTimeStampTZ: {
        TJexTimeStampTZ* V = P == nullptr                      ? nullptr
                             : Param.DataType() == ftJexTimeTZ ? P->AsTimeTZ()
                                                               : P->AsTimeStampTZ();
        // A value that is null in itself, though the parameter is not, shows as empty text.
        return V != nullptr && !V->GetIsNull() ? V->GetAsString() : String();
    }
    case ftDate:
        // Dates and times are read as TDateTime numbers: whole days before the point, the part of
        // a day after it, so 0.5 is noon.
        return DateToStr(Param.Value().AsDouble());
    case ftTime:
        return TimeToStr(Param.Value().AsDouble());
    case ftDateTime:
        return DateTimeToStr(Param.Value().AsDouble());
    default:
        return TCustomKySQLMonitor::GetParamValue(Param);
    }
}

String TJexSQLMonitor::GetConnectionTarget(TCustomKyConnection& Connection) const {
    auto* C = dynamic_cast<TJexConnection*>(&Connection);
    if (C == nullptr) return TCustomKySQLMonitor::GetConnectionTarget(Connection);
    String Server, Port, Path;
    TJexProtocol Protocol;
    C->GetConnectProps(Server, Port, Protocol, Path);
    // Server db1, port 3050 and path /data/a.fdb give db1/3050:/data/a.fdb; without a server the
    // path stands alone.
    return Server.empty() ? Path : Server + "/" + Port + ":" + Path;
}

void TJexSQLMonitor::GetConnectParams(TCustomKyConnection& Connection, TStrings& List) const {
    TCustomKySQLMonitor::GetConnectParams(Connection, List);
    auto* C = dynamic_cast<TJexConnection*>(&Connection);
    if (C == nullptr) return;
    const TJexSSLConnectionOptions& SSL = C->SSLOptions();
    if (SSL.Enabled()) {
        List.Add("SSL Client Cert File=" + SSL.ClientCertFile());
        List.Add("SSL Client Pass Phrase File=" + SSL.ClientPassPhraseFile());
        List.Add("SSL Client Pass Phrase=" + SSL.ClientPassPhrase());
    }
    List.AddStrings(C->Params());
}

String TJexSQLMonitor::ServiceLogin(TObject* Obj) {
    auto* S = dynamic_cast<IJexMonitoredService*>(Obj);
    if (S == nullptr) return "@";
    return S->Username() + "@" + S->Server();
}

void TJexSQLMonitor::ServiceEvent(TObject* Obj, uint32_t& MessageID, bool BeforeEvent, uint8_t Kind,
                                  TKyTraceFlag Flag, const String& Text) {
    if (!SQLMonitoringOn()) return;
    TJexSQLMonitor* M = JexMonitor();
    if (M == nullptr) return;
    TKyMonitorReport R;
    R.Class = &Class();
    R.Obj = Obj;
    R.Flag = Flag;
    R.Kind = Kind;
    R.Text = Text + GetObjectHandle(Obj);
    M->Report(R, MessageID, BeforeEvent);
}

void TJexSQLMonitor::ServiceAttach(TObject* Obj, uint32_t& MessageID, bool BeforeEvent) {
    // ServiceEvent tests this too; testing here saves building the login text while monitoring is
    // off.
    if (!SQLMonitoringOn()) return;
    ServiceEvent(Obj, MessageID, BeforeEvent, mekConnect, tfConnect,
                 "Service attach: " + ServiceLogin(Obj));
}

void TJexSQLMonitor::ServiceDetach(TObject* Obj, uint32_t& MessageID, bool BeforeEvent) {
    if (!SQLMonitoringOn()) return;
    ServiceEvent(Obj, MessageID, BeforeEvent, mekDisconnect, tfConnect,
                 "Service detach: " + ServiceLogin(Obj));
}

void TJexSQLMonitor::ServiceQuery(TObject* Obj, uint32_t& MessageID, bool BeforeEvent) {
    // The text is fixed, so the monitoring test is left to ServiceEvent.
    ServiceEvent(Obj, MessageID, BeforeEvent, mekMisc, tfMisc, "Service query");
}

void TJexSQLMonitor::ServiceStart(TObject* Obj, uint32_t& MessageID, bool BeforeEvent) {
    ServiceEvent(Obj, MessageID, BeforeEvent, mekMisc, tfMisc, "Service start");
}

} // namespace zemfa
