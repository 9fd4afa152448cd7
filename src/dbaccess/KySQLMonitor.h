// The framework's SQL monitor: while a monitor is active, the statements, connects and
// transactions of the components (and whatever else reports to it) reach its OnSQL
// event, its statement list and the separate monitoring application.
#pragma once

#include "dbaccess/KyMonitorWire.h"
#include "foundation/SQLSecrets.h"
#include "rtl/Component.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace zemfa {

class TCustomKySQLMonitor;
class TCustomKyConnection;
class TKyParam;
class TKyParams;
class TStrings;

enum TKyTraceFlag : uint8_t {
    tfQPrepare,
    tfQExecute,
    tfQFetch,
    tfError,
    tfStmt,
    tfConnect,
    tfTransact,
    tfBlob,
    tfService,
    tfMisc,
    tfParams,
    tfObjDestroy,
    tfPool
};
using TKyTraceFlags = uint32_t;
constexpr TKyTraceFlags TraceFlag(TKyTraceFlag Flag) {
    return TKyTraceFlags{1} << Flag;
}
inline constexpr TKyTraceFlags DefaultTraceFlags =
    TraceFlag(tfQExecute) | TraceFlag(tfError) | TraceFlag(tfStmt) | TraceFlag(tfConnect) |
    TraceFlag(tfTransact) | TraceFlag(tfParams) | TraceFlag(tfMisc);

enum TKyMonitorOption : uint8_t { moDialog, moSQLMonitor, moGlimmer, moCustom, moHandled };
using TKyMonitorOptions = uint8_t;
constexpr TKyMonitorOptions MonitorOption(TKyMonitorOption Option) {
    return static_cast<TKyMonitorOptions>(1u << Option);
}

using TKyMonitorSQLEvent =
    std::function<void(TObject* Sender, const String& Text, TKyTraceFlag Flag)>;

// The class of a monitor, asked by connections and transactions for the monitor that
// reports them (one instance per class).
class TKySQLMonitorClass {
public:
    virtual TCustomKySQLMonitor* GetMonitor() const = 0;

protected:
    ~TKySQLMonitorClass() = default;
};

// The number of active monitors in the process: while it is 0 every report costs one
// load and one branch.
inline std::atomic<int32_t> ActiveSQLMonitorCount{0};
inline bool SQLMonitoringOn() noexcept {
    return ActiveSQLMonitorCount.load(std::memory_order_relaxed) != 0;
}

// One call to report, built only while some monitor is active. Texts are already free
// of secrets; where an error text quotes a statement of Sent, its literals are masked.
struct TKyMonitorReport {
    const TKySQLMonitorClass* Class = nullptr;
    TObject* Obj = nullptr;
    TKyTraceFlag Flag = tfMisc;
    uint8_t Kind = mekMisc;
    String Text;
    String SQL;
    const TKyParams* Params = nullptr;
    std::vector<TSentSecrets> Sent;
    // The component's Debug is on: the statement is shown in the debug window too.
    bool Debug = false;
};

// The framework's debug window, headless here: it shows the statements of components
// whose Debug is on (with their parameters), by default on the standard error stream.
using TKyDebugOutput = std::function<void(TObject* Sender, const String& Text)>;
// An empty output restores the default.
void SetSQLDebugOutput(TKyDebugOutput Value);

// An entry of the statement list: the before-event's text, completed by the after-event.
struct TKyMonitorStatement {
    String Text;
    TKyTraceFlag Flag = tfMisc;
    uint32_t MessageID = 0;
    // Microseconds; -1 until the call has ended.
    int64_t Elapsed = -1;
    bool Failed = false;
};

class TKyGlimmerOptions : public TPersistent {
public:
    explicit TKyGlimmerOptions(TCustomKySQLMonitor* Owner) : FOwner(Owner) {}
    // The local port the monitoring application listens on; 0 (the default) sends nothing.
    uint16_t Port() const { return FPort; }
    void SetPort(uint16_t Value);

private:
    TCustomKySQLMonitor* FOwner;
    uint16_t FPort = 0;
};

class TCustomKySQLMonitor : public TComponent {
public:
    explicit TCustomKySQLMonitor(TComponent* Owner);
    ~TCustomKySQLMonitor() override;
    void BeforeDestruction() override;

    bool Active() const { return FActive; }
    // Activation registers the monitor with its class (SetMonitor).
    void SetActive(bool Value);
    TKyMonitorOptions Options() const { return FOptions; }
    // moDialog: statements of components whose Debug is on go to the debug window too;
    // moCustom: OnSQL is called. moHandled is refused: every text names its component.
    void SetOptions(TKyMonitorOptions Value);
    bool HasOption(TKyMonitorOption Option) const {
        return (FOptions & MonitorOption(Option)) != 0;
    }
    TKyTraceFlags TraceFlags() const { return FTraceFlags; }
    void SetTraceFlags(TKyTraceFlags Value) { FTraceFlags = Value; }
    bool HasTraceFlag(TKyTraceFlag Flag) const { return (FTraceFlags & TraceFlag(Flag)) != 0; }
    TKyGlimmerOptions& GlimmerOptions() { return FGlimmerOptions; }
    TKyMonitorSQLEvent OnSQL;

    // Where events for the monitoring application go; by default datagrams to the port
    // of GlimmerOptions, or nowhere while it is 0.
    void SetTransport(std::shared_ptr<TKyMonitorTransport> Value);
    std::shared_ptr<TKyMonitorTransport> Transport() const;

    // The newest entries (at most MaxStatements), oldest first.
    std::vector<TKyMonitorStatement> Statements() const;
    void ClearStatements();
    static constexpr size_t MaxStatements = 1000;

    // ---- Overridable answers ----
    virtual TObject* GetParent(TObject* Obj) const;
    virtual int32_t GetObjectType(TObject* Obj) const;
    // The monitor of this monitor's class; null when none.
    virtual TCustomKySQLMonitor* GetMonitor() const { return nullptr; }
    virtual void SetMonitor() {}
    virtual String GetParamDataType(TKyParam& Param) const;
    virtual String GetParamValue(TKyParam& Param) const;
    virtual String GetCaption() const { return String(); }
    // The database a connect or disconnect names, after the user name.
    virtual String GetConnectionTarget(TCustomKyConnection& Connection) const;
    // Name=value lines of a connect, before secrets are masked.
    virtual void GetConnectParams(TCustomKyConnection& Connection, TStrings& List) const;

    // The framework's text for an object: " [ClassName $address]".
    static String GetObjectHandle(TObject* Obj);
    // The text of R with one line per parameter, as M (null: the base) shows them.
    static String ReportText(const TCustomKySQLMonitor* M, const TKyMonitorReport& R);

    // Registers or activates the monitor when its place is free.
    void CheckActive();

    // Reports R before (MessageID filled) or after the call (MessageID read).
    void Report(const TKyMonitorReport& R, uint32_t& MessageID, bool Before, bool Failed = false,
                const String& ErrorText = String());

    // Before-event, Body, after-event with the time taken and the outcome (an exception
    // is reported as a failure and passed on). A Debug report is shown in the debug
    // window as well when no monitor is active or the monitor has moDialog.
    static void RunMonitored(TKyMonitorReport R, const std::function<void()>& Body);

protected:
    void AddStatement(const String& Text, TKyTraceFlag Flag, uint32_t MessageID);
    void SendGlimmerEvent(bool Before, uint8_t Kind, const String& Text, TObject* Obj,
                          const String& SQL, std::vector<TKyMonitorParamText> Params, bool Failed,
                          const String& ErrorText, uint32_t& MessageID, int64_t Elapsed = -1);

private:
    friend class TKyGlimmerOptions;
    void GlimmerPortChanged();
    static std::vector<TKyMonitorParamText> ParamTexts(const TCustomKySQLMonitor* M,
                                                       const TKyMonitorReport& R);
    static String JoinedText(const TKyMonitorReport& R,
                             const std::vector<TKyMonitorParamText>& Params);
    void CompleteStatement(uint32_t MessageID, int64_t Elapsed, bool Failed);
    void MarkStart(uint32_t MessageID);
    int64_t TakeElapsed(uint32_t MessageID);

    bool FActive = false;
    TKyMonitorOptions FOptions = MonitorOption(moDialog) | MonitorOption(moSQLMonitor) |
                                 MonitorOption(moGlimmer) | MonitorOption(moCustom);
    TKyTraceFlags FTraceFlags = DefaultTraceFlags;
    TKyGlimmerOptions FGlimmerOptions{this};
    // Reports may come from several threads.
    mutable std::mutex FLock;
    std::shared_ptr<TKyMonitorTransport> FTransport;
    // FTransport is the default one made for the port.
    bool FOwnTransport = false;
    std::deque<TKyMonitorStatement> FStatements;
    std::unordered_map<uint32_t, std::chrono::steady_clock::time_point> FStarted;
};

// Runs Body; while some monitor is active or Debug is on, MakeReport() is reported
// before and after it.
template <class FReport, class FBody>
void MonitoredCall(bool Debug, FReport&& MakeReport, FBody&& Body) {
    if (!Debug && !SQLMonitoringOn()) [[likely]] {
        Body();
        return;
    }
    TKyMonitorReport R = MakeReport();
    R.Debug = Debug;
    TCustomKySQLMonitor::RunMonitored(std::move(R), Body);
}

template <class FReport, class FBody> void MonitoredCall(FReport&& MakeReport, FBody&& Body) {
    MonitoredCall(false, std::forward<FReport>(MakeReport), std::forward<FBody>(Body));
}

} // namespace zemfa
