// The SQL monitor of the InterBase/Firebird components: which transaction a statement
// belongs to, how parameter types and values are shown, the caption, and the events of
// the administration components.
#pragma once

#include "components/JexParams.h"
#include "dbaccess/KySQLMonitor.h"

#include <atomic>

namespace zemfa {

class TJexSQLMonitor;

// What the monitor reads of an administration component (they live in a layer above
// this one); the service base implements it.
class IJexMonitoredService {
public:
    virtual const String& Username() const = 0;
    virtual const String& Server() const = 0;

protected:
    ~IJexMonitoredService() = default;
};

// A parameter class of the monitor's own; it behaves as TJexParam.
class TJexSQLParam : public TJexParam {};

class TJexSQLMonitor : public TCustomKySQLMonitor {
public:
    explicit TJexSQLMonitor(TComponent* Owner);
    void BeforeDestruction() override;

    // The class object the connections and transactions of this library answer.
    static const TKySQLMonitorClass& Class();
    // The monitor that receives this library's events; null when none.
    static TJexSQLMonitor* JexMonitor() { return FJexMonitor.load(std::memory_order_acquire); }

    TObject* GetParent(TObject* Obj) const override;
    int32_t GetObjectType(TObject* Obj) const override;
    TCustomKySQLMonitor* GetMonitor() const override { return JexMonitor(); }
    // Takes the place when it is free.
    void SetMonitor() override;
    String GetParamDataType(TKyParam& Param) const override;
    String GetParamValue(TKyParam& Param) const override;
    String GetCaption() const override { return "Zemfa"; }
    String GetConnectionTarget(TCustomKyConnection& Connection) const override;
    void GetConnectParams(TCustomKyConnection& Connection, TStrings& List) const override;

    // The type text of field type FieldType; empty above 37 unless named.
    static String GetDataType(int32_t FieldType);

    // Reported by the administration components before and after each call, with the
    // same message id.
    static void ServiceAttach(TObject* Obj, uint32_t& MessageID, bool BeforeEvent);
    static void ServiceDetach(TObject* Obj, uint32_t& MessageID, bool BeforeEvent);
    static void ServiceQuery(TObject* Obj, uint32_t& MessageID, bool BeforeEvent);
    static void ServiceStart(TObject* Obj, uint32_t& MessageID, bool BeforeEvent);

private:
    static void ServiceEvent(TObject* Obj, uint32_t& MessageID, bool BeforeEvent, uint8_t Kind,
                             TKyTraceFlag Flag, const String& Text);
    static String ServiceLogin(TObject* Obj);

    static inline std::atomic<TJexSQLMonitor*> FJexMonitor{nullptr};

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexSQLMonitor() override = default;
};

} // namespace zemfa
