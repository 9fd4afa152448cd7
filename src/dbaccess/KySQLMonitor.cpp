/*
 * Reports database calls to a monitor: RunMonitored wraps a call with a before-event and an
 * after-event, and Report turns each into text for the statement list, the transport and the OnSQL
 * handler. A message id drawn at the before-event ties the pair together, so that the after-event
 * can find the start time and the list entry. Parameter and login values pass through ParamTexts,
 * which masks secrets before any text is joined. FLock guards the transport, the statement list
 * and the start times, while the debug output has a lock of its own.
 */
#include "dbaccess/KySQLMonitor.h"

#include "dbaccess/KyConnection.h"
#include "dbaccess/KyParams.h"
#include "foundation/SQLSecrets.h"
#include "rtl/Assertions.h"
#include "rtl/Classes.h"

#include <algorithm>
#include <iostream>

namespace zemfa {

namespace {

// Message ids of the process, never 0: the before-event takes one, the after-event reads it.
std::atomic<uint32_t> NextMessageID{0};

// Zero means "no id yet" to Report and SendGlimmerEvent, so it must not be given out. When the
// counter stands at 4294967295, adding 1 wraps to 0 and a second draw gives 1.
uint32_t NewMessageID() {
    uint32_t Id = NextMessageID.fetch_add(1, std::memory_order_relaxed) + 1;
    if (Id == 0) Id = NextMessageID.fetch_add(1, std::memory_order_relaxed) + 1;
    return Id;
}

// Changes ASCII letters only, so the bytes of multi-byte characters stay as they are and the
// result does not depend on the locale.
String Lowered(String S) {
    for (char& C : S)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + ('a' - 'A'));
    return S;
}

// Names of settings and parameters whose values are never shown.
bool IsSecretName(const String& Name) {
    // A match anywhere in the name is enough: "New_Password" becomes "new_password" and counts as
    // secret.
    const String L = Lowered(Name);
    return L.find("password") != String::npos || L.find("passphrase") != String::npos ||
           L.find("pass phrase") != String::npos || L.find("pass_phrase") != String::npos;
}

// An empty value stays empty, so the output still tells a password that was not given from one
// that was.
String Masked(const String& Value) {
    return Value.empty() ? String() : String(MaskedSecret);
}

bool IsTextType(TFieldType T) {
    return T == ftString || T == ftFixedChar || T == ftWideString || T == ftFixedWideChar ||
           T == ftMemo || T == ftFmtMemo || T == ftWideMemo;
}

// Long values are cut: the monitor shows what was sent, not all of it.
constexpr size_t MaxValueShown = 256;

String Shortened(const String& S) {
    if (S.size() <= MaxValueShown) return S;
    size_t N = MaxValueShown;
    // S[N] is the first byte cut off. While it is a UTF-8 continuation byte, the cut would split a
    // character, so it moves back. With a three-byte character at 255 to 257, N goes from 256 to
    // 255 and the whole character is dropped.
    while (N > 0 && (static_cast<uint8_t>(S[N]) & 0xC0) == 0x80)
        --N;
    return S.substr(0, N) + "...";
}

int64_t Microseconds(std::chrono::steady_clock::duration D) {
    return std::chrono::duration_cast<std::chrono::microseconds>(D).count();
}

String BaseParamDataType(TKyParam& Param) {
    switch (Param.DataType()) {
    case ftString:
    case ftWideString:
        return "String";
    case ftFixedChar:
    case ftFixedWideChar:
        return "FixedChar";
    case ftSmallint:
        return "Smallint";
    case ftInteger:
        return "Integer";
    case ftLargeint:
        return "Largeint";
    case ftBoolean:
        return "Boolean";
    case ftFloat:
        return "Float";
    case ftBCD:
    case ftFMTBcd:
        return "BCD";
    case ftDate:
        return "Date";
    case ftTime:
        return "Time";
    case ftDateTime:
    case ftTimeStamp:
        return "DateTime";
    case ftMemo:
    case ftWideMemo:
        return "Memo";
    case ftBlob:
        return "Blob";
    // Types not listed get an empty name; ftGraphic is one, though BaseParamValue still shows its
    // value as <BLOB>.
    default:
        return String();
    }
}

// Null and binary values are answered before GetAsString is reached, so a blob's content is not
// turned into text just to be shown. The quotes go on after shortening, so a cut string ends in
// ...' with the dots inside.
String BaseParamValue(TKyParam& Param) {
    if (Param.IsNull()) return "<NULL>";
    if (Param.DataType() == ftBlob || Param.DataType() == ftGraphic) return "<BLOB>";
    const String Text = Shortened(Param.GetAsString());
    return IsTextType(Param.DataType()) ? "'" + Text + "'" : Text;
}

std::mutex DebugOutputLock;
TKyDebugOutput DebugOutput;

// The handler is copied under the lock and called after its release, so a handler may itself call
// SetSQLDebugOutput without deadlocking on the non-recursive mutex.
void ShowDebug(TObject* Sender, const String& Text) {
    TKyDebugOutput Output;
    {
        const std::lock_guard<std::mutex> Lock(DebugOutputLock);
        Output = DebugOutput;
    }
    if (Output)
        Output(Sender, Text);
    else
        std::clog << "Debug: " << Text << std::endl;
}

} // namespace

// An empty function brings back the default, which writes to std::clog.
void SetSQLDebugOutput(TKyDebugOutput Value) {
    const std::lock_guard<std::mutex> Lock(DebugOutputLock);
    DebugOutput = std::move(Value);
}

// ---- TKyGlimmerOptions ----

void TKyGlimmerOptions::SetPort(uint16_t Value) {
    if (Value == FPort) return;
    FPort = Value;
    if (FOwner != nullptr) FOwner->GlimmerPortChanged();
}

// ---- TCustomKySQLMonitor ----

TCustomKySQLMonitor::TCustomKySQLMonitor(TComponent* Owner) : TComponent(Owner) {}

// BeforeDestruction normally has cleared FActive by now; the count is lowered here only for a
// monitor that is still active, so it is never lowered twice.
TCustomKySQLMonitor::~TCustomKySQLMonitor() {
    if (FActive) ActiveSQLMonitorCount.fetch_sub(1, std::memory_order_relaxed);
}

void TCustomKySQLMonitor::BeforeDestruction() {
    SetActive(false);
    TComponent::BeforeDestruction();
}

// Only a real change reaches the counter, which keeps its ups and downs in balance. Switching off
// does not call SetMonitor; RunMonitored treats an inactive monitor as none.
void TCustomKySQLMonitor::SetActive(bool Value) {
    if (Value == FActive) return;
    FActive = Value;
    ActiveSQLMonitorCount.fetch_add(Value ? 1 : -1, std::memory_order_relaxed);
    if (Value) SetMonitor();
}

void TCustomKySQLMonitor::SetOptions(TKyMonitorOptions Value) {
    // Tested before the assignment, so the former options stay when this raises.
    if ((Value & MonitorOption(moHandled)) != 0) FeatureNotSupported("moHandled");
    FOptions = Value;
}

// Puts an active monitor back in place when GetMonitor has none; Report calls this first.
void TCustomKySQLMonitor::CheckActive() {
    if (FActive && GetMonitor() == nullptr) SetMonitor();
}

// Clearing FOwnTransport marks the transport as the application's, which port changes then leave
// alone. Setting nullptr lets the next port change create a default one again.
void TCustomKySQLMonitor::SetTransport(std::shared_ptr<TKyMonitorTransport> Value) {
    const std::lock_guard<std::mutex> Lock(FLock);
    FTransport = std::move(Value);
    FOwnTransport = false;
}

// The caller gets a shared pointer of its own, so the transport lives through a send even if
// another thread replaces it meanwhile.
std::shared_ptr<TKyMonitorTransport> TCustomKySQLMonitor::Transport() const {
    const std::lock_guard<std::mutex> Lock(FLock);
    return FTransport;
}

void TCustomKySQLMonitor::GlimmerPortChanged() {
    const std::lock_guard<std::mutex> Lock(FLock);
    // A transport the application set stays; the default follows the port.
    if (FTransport && !FOwnTransport) return;
    const uint16_t Port = FGlimmerOptions.Port();
    // Port 0 means no default transport: going from 0 to another port creates one, going back to 0
    // drops it.
    FTransport = Port == 0 ? nullptr : std::make_shared<TKyUdpMonitorTransport>(Port);
    FOwnTransport = FTransport != nullptr;
}

// Returns a copy made under the lock, so the caller can walk it while other threads add
// statements.
std::vector<TKyMonitorStatement> TCustomKySQLMonitor::Statements() const {
    const std::lock_guard<std::mutex> Lock(FLock);
    return {FStatements.begin(), FStatements.end()};
}

void TCustomKySQLMonitor::ClearStatements() {
    const std::lock_guard<std::mutex> Lock(FLock);
    FStatements.clear();
}

// With no parent, GetObjectHandle gives an empty text for the event's Parent.
TObject* TCustomKySQLMonitor::GetParent(TObject* /*Obj*/) const {
    return nullptr;
}

int32_t TCustomKySQLMonitor::GetObjectType(TObject* /*Obj*/) const {
    return 0;
}

String TCustomKySQLMonitor::GetParamDataType(TKyParam& Param) const {
    return BaseParamDataType(Param);
}

String TCustomKySQLMonitor::GetParamValue(TKyParam& Param) const {
    return BaseParamValue(Param);
}

String TCustomKySQLMonitor::GetConnectionTarget(TCustomKyConnection& Connection) const {
    return Connection.Server();
}

void TCustomKySQLMonitor::GetConnectParams(TCustomKyConnection& Connection, TStrings& List) const {
    Connection.GetLoginParams(List);
}

// The leading space lets Report append the result straight to an error text; a null object adds
// nothing.
String TCustomKySQLMonitor::GetObjectHandle(TObject* Obj) {
    if (Obj == nullptr) return String();
    return " [" + Obj->ClassName() + " $" +
           IntToHex(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(Obj)), 8) + "]";
}

// Lists a statement's input parameters and, for connect and disconnect events, the login settings.
// M may be null: the tfParams test then falls away and the base texts are used.
std::vector<TKyMonitorParamText> TCustomKySQLMonitor::ParamTexts(const TCustomKySQLMonitor* M,
                                                                 const TKyMonitorReport& R) {
    std::vector<TKyMonitorParamText> Result;
    if (M != nullptr && !M->HasTraceFlag(tfParams)) return Result;
    if (R.Params != nullptr) {
        // Those whose values a PASSWORD clause of the statement uses are secrets too.
        const std::set<String> Used = SQLSecretParams(R.SQL);
        int32_t Unnamed = 0;
        for (int32_t I = 0; I < R.Params->Count(); ++I) {
            TKyParam& P = *R.Params->Items(I);
            if (P.ParamType() == ptOutput || P.ParamType() == ptResult) continue;
            String Value = M != nullptr ? M->GetParamValue(P) : BaseParamValue(P);
            // The key serves only the lookup in Used; the result keeps the name as written.
            // Unnamed parameters are numbered among themselves: for unnamed, A, unnamed, the keys
            // are UnnamedParamName(0), "A" and UnnamedParamName(1).
            const String Key = P.Name().empty() ? UnnamedParamName(Unnamed++) : UpperCase(P.Name());
            const bool Secret = IsSecretName(P.Name()) || Used.count(Key) != 0;
            // Masking comes after GetParamValue, so it also covers what a monitor's own text would
            // show. A null secret keeps its null text.
            if (Secret && !P.IsNull()) Value = MaskedSecret;
            Result.push_back(
                {P.Name(), M != nullptr ? M->GetParamDataType(P) : BaseParamDataType(P), Value});
        }
    }
    auto* Connection = dynamic_cast<TCustomKyConnection*>(R.Obj);
    if (Connection != nullptr && (R.Kind == mekConnect || R.Kind == mekDisconnect)) {
        TStringList Lines;
        if (M != nullptr)
            M->GetConnectParams(*Connection, Lines);
        else
            Connection->GetLoginParams(Lines);
        for (int32_t I = 0; I < Lines.Count(); ++I) {
            const String Name = Lines.Names(I);
            if (Name.empty()) {
                // A line that is not name=value shows as a whole, or not at all.
                Result.push_back(
                    {IsSecretName(Lines[I]) ? String(MaskedSecret) : Lines[I], String(), String()});
                continue;
            }
            const String Value = Lines.ValueFromIndex(I);
            Result.push_back({Name, String(), IsSecretName(Name) ? Masked(Value) : Value});
        }
    }
    return Result;
}

void TCustomKySQLMonitor::AddStatement(const String& Text, TKyTraceFlag Flag, uint32_t MessageID) {
    const std::lock_guard<std::mutex> Lock(FLock);
    // Elapsed stays -1 until CompleteStatement fills it in, which marks a call without an
    // after-event so far.
    FStatements.push_back({Text, Flag, MessageID, -1, false});
    while (FStatements.size() > MaxStatements)
        FStatements.pop_front();
}

// Searches from the newest entry, as the awaited one tends to be near the end. An entry already
// pushed out or cleared is simply not found, and nothing changes.
void TCustomKySQLMonitor::CompleteStatement(uint32_t MessageID, int64_t Elapsed, bool Failed) {
    const std::lock_guard<std::mutex> Lock(FLock);
    for (auto It = FStatements.rbegin(); It != FStatements.rend(); ++It)
        if (It->MessageID == MessageID) {
            It->Elapsed = Elapsed;
            It->Failed = Failed;
            return;
        }
}

// The clock is read before waiting for the lock, so that wait is not counted. The entry is
// removed, so an id yields its time once; an unknown id gives -1.
int64_t TCustomKySQLMonitor::TakeElapsed(uint32_t MessageID) {
    const auto Now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> Lock(FLock);
    auto It = FStarted.find(MessageID);
    if (It == FStarted.end()) return -1;
    const int64_t Elapsed = Microseconds(Now - It->second);
    FStarted.erase(It);
    return Elapsed;
}

void TCustomKySQLMonitor::MarkStart(uint32_t MessageID) {
    const auto Now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> Lock(FLock);
    // After-events that never came (a call that raised before it) leave nothing for long.
    if (FStarted.size() >= 4096) FStarted.clear();
    FStarted[MessageID] = Now;
}

void TCustomKySQLMonitor::SendGlimmerEvent(bool Before, uint8_t Kind, const String& Text,
                                           TObject* Obj, const String& SQL,
                                           std::vector<TKyMonitorParamText> Params, bool Failed,
                                           const String& ErrorText, uint32_t& MessageID,
                                           int64_t Elapsed) {
    // The id is drawn even when there is no transport, because the caller needs it back for the
    // after-event.
    if (Before && MessageID == 0) MessageID = NewMessageID();
    const std::shared_ptr<TKyMonitorTransport> T = Transport();
    if (!T) return;
    TKyMonitorEvent E;
    E.Kind = Kind;
    E.Before = Before;
    E.Failed = Failed;
    E.ObjectType = static_cast<uint8_t>(GetObjectType(Obj));
    E.MessageID = MessageID;
    E.Elapsed = Elapsed;
    E.Caption = GetCaption();
    E.Object = GetObjectHandle(Obj);
    E.Parent = GetObjectHandle(GetParent(Obj));
    E.Text = Text;
    E.SQL = SQL;
    E.Params = std::move(Params);
    E.ErrorText = ErrorText;
    T->Send(E);
}

// MessageID is the caller's variable: the before-event fills it and the after-event must get the
// same one. If the before-event was filtered out, it is still 0, which matches no start time and
// no listed statement, so Elapsed is -1.
void TCustomKySQLMonitor::Report(const TKyMonitorReport& R, uint32_t& MessageID, bool Before,
                                 bool Failed, const String& ErrorText) {
    CheckActive();
    if (!FActive || !HasTraceFlag(R.Flag)) return;
    if (Before && MessageID == 0) MessageID = NewMessageID();
    std::vector<TKyMonitorParamText> Params = ParamTexts(this, R);
    // Must be joined before Params is moved into SendGlimmerEvent below.
    const String Text = JoinedText(R, Params);
    const String Error = HideSentSecrets(ErrorText, R.Sent);
    int64_t Elapsed = -1;
    if (Before)
        MarkStart(MessageID);
    else
        Elapsed = TakeElapsed(MessageID);
    if (HasOption(moSQLMonitor)) {
        if (Before)
            AddStatement(Text, R.Flag, MessageID);
        else
            CompleteStatement(MessageID, Elapsed, Failed);
    }
    if (HasOption(moGlimmer))
        SendGlimmerEvent(Before, R.Kind, Text, R.Obj, R.SQL, std::move(Params), Failed, Error,
                         MessageID, Elapsed);
    // OnSQL hears of each traced call before it runs, but afterwards only of a failure, and then
    // only with tfError set.
    if (!OnSQL || !HasOption(moCustom)) return;
    if (Before)
        OnSQL(R.Obj, Text, R.Flag);
    else if (Failed && HasTraceFlag(tfError))
        OnSQL(R.Obj, "Error: " + Error + GetObjectHandle(R.Obj), tfError);
}

String TCustomKySQLMonitor::JoinedText(const TKyMonitorReport& R,
                                       const std::vector<TKyMonitorParamText>& Params) {
    String Text = R.Text;
    // R.Params picks the form of the lines: a statement parameter gives ":ID(Integer)=5", a login
    // setting gives "Name=Value".
    for (const TKyMonitorParamText& P : Params)
        Text += R.Params != nullptr ? "\n:" + P.Name + "(" + P.DataType + ")=" + P.Value
                                    : "\n" + P.Name + "=" + P.Value;
    return Text;
}

String TCustomKySQLMonitor::ReportText(const TCustomKySQLMonitor* M, const TKyMonitorReport& R) {
    return JoinedText(R, ParamTexts(M, R));
}

// Runs Body once, monitored or not, and passes its exceptions on unchanged. An exception out of
// the before-event keeps Body from running.
void TCustomKySQLMonitor::RunMonitored(TKyMonitorReport R, const std::function<void()>& Body) {
    TCustomKySQLMonitor* M = R.Class != nullptr ? R.Class->GetMonitor() : nullptr;
    if (M != nullptr && !M->Active()) M = nullptr;
    // Debug text appears when no active monitor is there, or when the active one has moDialog.
    if (R.Debug && (M == nullptr || M->HasOption(moDialog))) ShowDebug(R.Obj, ReportText(M, R));
    if (M == nullptr) {
        Body();
        return;
    }
    uint32_t MessageID = 0;
    M->Report(R, MessageID, true);
    // The monitor may go while the call runs: the after-event goes to the one in place.
    auto After = [&](bool Failed, const String& Error) {
        // The pointer is compared before it is used, so a monitor that was replaced during Body is
        // not touched.
        if (R.Class->GetMonitor() == M) M->Report(R, MessageID, false, Failed, Error);
    };
    try {
        Body();
    } catch (const std::exception& E) {
        After(true, E.what());
        throw;
    } catch (...) {
        After(true, String());
        throw;
    }
    // Stands outside the try block, so an exception raised while reporting success does not send a
    // second after-event marked as failed.
    After(false, String());
}

} // namespace zemfa
