#include "clientapi/GDSAlerter.h"

#include "client/GDSStrings.h"
#include "client/JexConsts.h"
#include "client/JexError.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/JexDatabaseName.h"
#include "clientapi/JexGlobals.h"
#include "framework/KyConsts.h"
#include "rtl/Encoding.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <span>
#include <thread>

namespace zemfa {

namespace {

inline constexpr const char* SNoEventNames = "The alerter has no event names";
inline constexpr const char* SEventBlockFailed = "The client library did not build the event block";
inline constexpr const char* SListenerFailed = "The event listener ended with an unknown error";

// How long Stop gives the first wait of a listener to call back.
constexpr auto InitialCallbackTimeout = std::chrono::seconds(5);
// How long a listener that lost its attachment gives the client's event thread to end.
constexpr auto ClientThreadEndTimeout = std::chrono::seconds(5);

// The alerter whose listener runs on this thread; none on the application's threads.
thread_local const TGDSAlerter* ListenerOf = nullptr;

bool OnListenerThread() {
    return ListenerOf != nullptr;
}

// One of the unit's locks. They exist from the unit's first start to its last end; a
// thread that runs after that has nobody left to guard against.
class TUnitLock {
public:
    explicit TUnitLock(TCriticalSection* Section) : FSection(Section) {
        if (FSection != nullptr) FSection->Enter();
    }
    ~TUnitLock() {
        if (FSection != nullptr) FSection->Leave();
    }
    TUnitLock(const TUnitLock&) = delete;
    TUnitLock& operator=(const TUnitLock&) = delete;

private:
    TCriticalSection* FSection;
};

// Characters as the text's UTF-16 length counts them.
int32_t CharacterCount(const String& S) {
    return TEncoding::UTF8().GetCharCount(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(S.data()), S.size()));
}

} // namespace

// ---- Listener thread ----

// Tells when the thread that made it has ended.
class TClientThreadEnd {
public:
    void Mark() {
        {
            const std::lock_guard<std::mutex> Guard(FLock);
            FEnded = true;
        }
        FEnd.notify_all();
    }
    void WaitFor(std::chrono::milliseconds Timeout) {
        std::unique_lock<std::mutex> Guard(FLock);
        FEnd.wait_for(Guard, Timeout, [this] { return FEnded; });
    }

private:
    std::mutex FLock;
    std::condition_variable FEnd;
    bool FEnded = false;
};

struct TClientThreadEndMark {
    std::shared_ptr<TClientThreadEnd> End = std::make_shared<TClientThreadEnd>();
    TClientThreadEndMark() = default;
    TClientThreadEndMark(const TClientThreadEndMark&) = delete;
    TClientThreadEndMark& operator=(const TClientThreadEndMark&) = delete;
    ~TClientThreadEndMark() { End->Mark(); }
};

static std::shared_ptr<TClientThreadEnd> CurrentThreadEnd() {
    thread_local TClientThreadEndMark Mark;
    return Mark.End;
}

// What a listener needs of the connection, copied at Start: the connection may go
// away while the thread listens.
struct TAlerterTarget {
    TGDS* GDS = nullptr;
    isc_db_handle DatabaseHandle = 0;
    bool UseUnicode = false;
    bool ThroughNetwork = false;
    uint32_t ProbeInterval = 0;
};

class TGDSAlerterThread : public TObject, public std::enable_shared_from_this<TGDSAlerterThread> {
public:
    TGDSAlerterThread(TGDSAlerter& Alerter, int32_t EventGroup, std::vector<String> Names,
                      const TAlerterTarget& Target);
    ~TGDSAlerterThread() override;
    TGDSAlerterThread(const TGDSAlerterThread&) = delete;
    TGDSAlerterThread& operator=(const TGDSAlerterThread&) = delete;

    // The running thread holds a reference of its own, so a thread detached by an
    // alerter destroyed from its handler lives until it has returned.
    void Start() {
        FThread = std::thread([Self = shared_from_this()] { Self->Execute(); });
    }
    // Cancels the queued wait and wakes the thread; it ends without reporting more and
    // without further client calls.
    void Terminate();
    bool IsCurrent() const { return FThread.get_id() == std::this_thread::get_id(); }
    void Join() {
        if (FThread.joinable()) FThread.join();
    }
    void Detach() {
        if (FThread.joinable()) FThread.detach();
    }

    // All under EventsCS, from the callback.
    void UpdateResultBuffer(ISC_USHORT Length, const ISC_UCHAR* Updated);
    void NoteCallbackThread();
    void Signal() { FSignal.SetEvent(); }

private:
    struct TOccurrence {
        String Name;
        int32_t Count;
    };

    void Execute();
    void Listen();
    void RegisterEvents();
    void QueueEvents();
    std::vector<TOccurrence> CheckEvents();
    // Raises the client's error when the attachment is gone.
    void ProbeAttachment();
    void Report(const std::vector<TOccurrence>& Occurred);
    void CancelEvents();
    void SetWaitPending(bool Value);
    // True for a wait that has not called back.
    bool NeedsCancel();
    void Check(ISC_STATUS Status);
    EJexError ClientError();
    void LetCallbackThreadEnd();

    TGDSAlerter* FAlerter;
    TGDS* FGDS;
    isc_db_handle FDatabaseHandle;
    bool FUseUnicode;
    bool FThroughNetwork;
    uint32_t FProbeInterval;
    // The group's names, names FEventGroup*15 to FEventGroup*15+14 of the alerter.
    std::vector<String> FNames;
    [[maybe_unused]] int32_t FEventGroup;
    // Used by the listener only; cancelling has a vector of its own.
    TStatusVector FStatusVector{};
    // Made by isc_event_block; null when not registered. Guarded by GlobalCS, and by
    // EventsCS too where the callback reads them.
    ISC_UCHAR* FEventBuffer = nullptr;
    ISC_UCHAR* FResultBuffer = nullptr;
    int32_t FEventBufferLen = 0;
    ISC_LONG FEventID = 0;
    // A queued wait whose callback has not come yet; under EventsCS.
    bool FWaitPending = false;
    // The pending wait is the first after registering; under EventsCS.
    bool FInitialWait = false;
    // The end of the remote client's thread that calls back; under EventsCS.
    std::shared_ptr<TClientThreadEnd> FCallbackThreadEnd;
    std::condition_variable_any FCalledBack;
    bool FFirstActivation = true;
    TGCHandle FGCHandle;
    TEvent FSignal{false, false};
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};

TGDSAlerterThread::TGDSAlerterThread(TGDSAlerter& Alerter, int32_t EventGroup,
                                     std::vector<String> Names, const TAlerterTarget& Target)
    : FAlerter(&Alerter), FGDS(Target.GDS), FDatabaseHandle(Target.DatabaseHandle),
      FUseUnicode(Target.UseUnicode), FThroughNetwork(Target.ThroughNetwork),
      FProbeInterval(Target.ProbeInterval == 0 ? INFINITE : Target.ProbeInterval),
      FNames(std::move(Names)), FEventGroup(EventGroup), FGCHandle(AllocGCHandle(this)) {}

TGDSAlerterThread::~TGDSAlerterThread() {
    {
        // A callback that holds the lock is done with this object before it goes.
        TUnitLock Guard(EventsCS);
        FreeGCHandle(FGCHandle);
    }
    CancelEvents();
    // Joined or detached before; a joinable one would end the program.
    if (FThread.joinable()) FThread.detach();
}

void TGDSAlerterThread::Terminate() {
    FTerminated = true;
    CancelEvents();
    FSignal.SetEvent();
}

void TGDSAlerterThread::Execute() {
    ListenerOf = FAlerter;
    try {
        Listen();
    } catch (const Exception& E) {
        if (!FTerminated) FAlerter->ListenerFailed(*this, E);
    } catch (const std::exception& E) {
        if (!FTerminated) FAlerter->ListenerFailed(*this, Exception(E.what()));
    } catch (...) {
        if (!FTerminated) FAlerter->ListenerFailed(*this, Exception(SListenerFailed));
    }
    // The alerter may be gone by now: only the thread's own state is touched.
    CancelEvents();
}

void TGDSAlerterThread::Listen() {
    RegisterEvents();
    QueueEvents();
    while (!FTerminated) {
        const TWaitResult Woken = FSignal.WaitFor(FProbeInterval);
        if (FTerminated) break;
        if (Woken == wrTimeout) {
            ProbeAttachment();
            continue;
        }
        Report(CheckEvents());
        if (FTerminated) break;
        QueueEvents();
    }
}

void TGDSAlerterThread::RegisterEvents() {
    std::vector<TGDSString> Texts;
    std::array<const char*, MaxEventsPerBlock> Args{};
    for (size_t I = 0; I < FNames.size(); ++I) {
        Texts.push_back(StringToPtrGDS(FNames[I], FUseUnicode));
        Args[I] = Texts.back().get();
    }
    TUnitLock Guard(GlobalCS);
    if (FTerminated) return;
    ISC_UCHAR* Event = nullptr;
    ISC_UCHAR* Result = nullptr;
    // The client copies the names into the block.
    const ISC_LONG Length = CallClient(*FGDS, [&] {
        return FGDS->isc_event_block(&Event, &Result, static_cast<unsigned short>(FNames.size()),
                                     Args[0], Args[1], Args[2], Args[3], Args[4], Args[5], Args[6],
                                     Args[7], Args[8], Args[9], Args[10], Args[11], Args[12],
                                     Args[13], Args[14]);
    });
    if (Length <= 0 || Event == nullptr || Result == nullptr) {
        if (Event != nullptr) FGDS->isc_free(reinterpret_cast<char*>(Event));
        if (Result != nullptr) FGDS->isc_free(reinterpret_cast<char*>(Result));
        throw Exception(SEventBlockFailed);
    }
    TUnitLock Events(EventsCS);
    FEventBuffer = Event;
    FResultBuffer = Result;
    FEventBufferLen = Length;
    FFirstActivation = true;
}

void TGDSAlerterThread::QueueEvents() {
    ISC_STATUS Status = 0;
    {
        TUnitLock Guard(GlobalCS);
        if (FEventBuffer == nullptr) return;
        // Before the call: the first callback may come while it runs.
        SetWaitPending(true);
        Status = CallClient(*FGDS, [&] {
            return FGDS->isc_que_events(FStatusVector.data(), &FDatabaseHandle, &FEventID,
                                        static_cast<short>(FEventBufferLen), FEventBuffer,
                                        &EventCallback, FGCHandle);
        });
        if (Status >= 1) SetWaitPending(false);
    }
    Check(Status);
}

std::vector<TGDSAlerterThread::TOccurrence> TGDSAlerterThread::CheckEvents() {
    std::array<ISC_ULONG, MaxEventsPerBlock> Counts{};
    {
        TUnitLock Guard(GlobalCS);
        TUnitLock Events(EventsCS);
        if (FEventBuffer == nullptr) return {};
        // Also makes the event block the base of the next wait.
        CallClient(*FGDS, [&] {
            FGDS->isc_event_counts(Counts.data(), static_cast<short>(FEventBufferLen), FEventBuffer,
                                   FResultBuffer);
            return 0;
        });
    }
    // The first wake-up after queueing gives the starting counts.
    if (FFirstActivation) {
        FFirstActivation = false;
        return {};
    }
    std::vector<TOccurrence> Occurred;
    for (size_t I = 0; I < FNames.size(); ++I)
        if (Counts[I] >= 1) Occurred.push_back({FNames[I], static_cast<int32_t>(Counts[I])});
    return Occurred;
}

void TGDSAlerterThread::ProbeAttachment() {
    const std::array<char, 2> Items{isc_info_attachment_id, isc_info_end};
    std::array<char, 32> Reply{};
    const ISC_STATUS Status = CallClient(*FGDS, [&] {
        return FGDS->isc_database_info(FStatusVector.data(), &FDatabaseHandle,
                                       static_cast<short>(Items.size()), Items.data(),
                                       static_cast<short>(Reply.size()), Reply.data());
    });
    Check(Status);
}

void TGDSAlerterThread::Report(const std::vector<TOccurrence>& Occurred) {
    for (const TOccurrence& Item : Occurred) {
        // A handler may have stopped or destroyed the alerter.
        if (FTerminated) return;
        FAlerter->DoOnEvent(Item.Name, Item.Count);
    }
}

void TGDSAlerterThread::CancelEvents() {
    TUnitLock Guard(GlobalCS);
    if (FEventBuffer == nullptr) return;
    // Only a wait that has not called back: the client library may still be busy with a
    // fired one on its own thread, and cancelling it then frees what that thread uses.
    // A fired wait needs no cancelling.
    if (NeedsCancel()) {
        // Ignored: the wait may have gone with the attachment.
        TStatusVector Status{};
        CallClient(*FGDS, [&] {
            return FGDS->isc_cancel_events(Status.data(), &FDatabaseHandle, &FEventID);
        });
    }
    TUnitLock Events(EventsCS);
    FWaitPending = false;
    FGDS->isc_free(reinterpret_cast<char*>(FEventBuffer));
    FGDS->isc_free(reinterpret_cast<char*>(FResultBuffer));
    FEventBuffer = nullptr;
    FResultBuffer = nullptr;
    FEventBufferLen = 0;
}

void TGDSAlerterThread::SetWaitPending(bool Value) {
    TUnitLock Events(EventsCS);
    FWaitPending = Value;
    FInitialWait = Value && FFirstActivation;
}

bool TGDSAlerterThread::NeedsCancel() {
    if (EventsCS == nullptr) return FWaitPending;
    std::unique_lock<TCriticalSection> Events(*EventsCS);
    // The first wait calls back at once with the starting counts: cancelling it while
    // that call is under way is the case to avoid, so it is given time to come.
    if (FWaitPending && FInitialWait)
        FCalledBack.wait_for(Events, InitialCallbackTimeout, [this] { return !FWaitPending; });
    return FWaitPending;
}

void TGDSAlerterThread::UpdateResultBuffer(ISC_USHORT Length, const ISC_UCHAR* Updated) {
    FWaitPending = false;
    FCalledBack.notify_all();
    if (FResultBuffer == nullptr || Updated == nullptr) return;
    const size_t Bytes = std::min<size_t>(Length, static_cast<size_t>(FEventBufferLen));
    std::memcpy(FResultBuffer, Updated, Bytes);
}

void TGDSAlerterThread::NoteCallbackThread() {
    // A cancel on a lost attachment calls back on the listener itself.
    if (!FThroughNetwork || FCallbackThreadEnd != nullptr || OnListenerThread()) return;
    FCallbackThreadEnd = CurrentThreadEnd();
}

void TGDSAlerterThread::Check(ISC_STATUS Status) {
    if (Status < 1) return;
    EJexError Error = ClientError();
    if (IsAttachmentLost(Error.ErrorNumber())) LetCallbackThreadEnd();
    throw Error;
}

// The remote client's event thread tells its waits that the attachment is gone and ends;
// until it has ended, cancelling those waits or detaching races it inside the client.
// The error is reported, and the listener cancels, only after that.
void TGDSAlerterThread::LetCallbackThreadEnd() {
    std::shared_ptr<TClientThreadEnd> End;
    {
        TUnitLock Events(EventsCS);
        End = FCallbackThreadEnd;
    }
    if (End != nullptr) End->WaitFor(ClientThreadEndTimeout);
}

EJexError TGDSAlerterThread::ClientError() {
    // The library object is in its fatal-error state while the error is made.
    struct TFatalErrorScope {
        explicit TFatalErrorScope(TGDS& G) : GDS(G) { GDS.EnterAlerterFatalError(); }
        ~TFatalErrorScope() { GDS.LeaveAlerterFatalError(); }
        TGDS& GDS;
    } Scope(*FGDS);
    int32_t ErrorNumber = 0;
    String ErrorMsg;
    String SQLErrorMsg;
    ISC_LONG SQLCode = 0;
    CallClient(*FGDS, [&] {
        SQLCode = FGDS->isc_sqlcode(FStatusVector.data());
        FGDS->GetIBError(SQLCode, FUseUnicode, ErrorNumber, FStatusVector.data(), ErrorMsg,
                         SQLErrorMsg);
        return 0;
    });
    // Made here, not by the connection: the connection belongs to another thread.
    return EJexError(SQLCode, ErrorNumber, HideSSLPassPhrase(ErrorMsg),
                     HideSSLPassPhrase(SQLErrorMsg));
}

void EventCallback(void* UserData, ISC_USHORT Length, const ISC_UCHAR* Updated) {
    if (UserData == nullptr) return;
    try {
        TUnitLock Guard(EventsCS);
        auto* Thread = dynamic_cast<TGDSAlerterThread*>(GetGCHandleTarget(UserData));
        if (Thread == nullptr) return;
        Thread->NoteCallbackThread();
        Thread->UpdateResultBuffer(Length, Updated);
        Thread->Signal();
    } catch (...) { // nothing may pass into the client library's thread
    }
}

// ---- Alerter ----

TGDSAlerter::TGDSAlerter() = default;

TGDSAlerter::~TGDSAlerter() {
    // First: from here on a connection that goes has nothing to stop.
    SetConnection(nullptr);
    SetTransaction(nullptr);
    try {
        Stop();
    } catch (...) {
    }
    TThreadList Retired;
    {
        const std::lock_guard<std::mutex> Guard(FThreadLock);
        Retired.swap(FRetired);
    }
    for (const auto& Thread : Retired) {
        if (Thread->IsCurrent())
            Thread->Detach();
        else
            Thread->Join();
    }
    UnwatchGDS();
    if (FGCHandle != nullptr) FreeGCHandle(FGCHandle);
}

bool TGDSAlerter::SetProp(int32_t Prop, const Variant& Value) {
    return TZrAlerter::SetProp(Prop, Value);
}

bool TGDSAlerter::GetProp(int32_t Prop, Variant& Value) {
    return TZrAlerter::GetProp(Prop, Value);
}

TGDSConnection* TGDSAlerter::CheckConnection() const {
    if (FConnection == nullptr) RaiseError(SConnectionNotDefined);
    auto* Connection = dynamic_cast<TGDSConnection*>(FConnection);
    if (Connection == nullptr) RaiseError(SConnectionNotDefined);
    if (!Connection->GetConnected() || Connection->GDS() == nullptr)
        RaiseError(SConnectionNotConnected);
    return Connection;
}

void TGDSAlerter::SendEvent(const String& EventName, const String& /*Message*/) {
    TGDSConnection* Connection = CheckConnection();
    if (!Connection->IsFBServer() || Connection->GetMajorServerVersion() <= 1)
        RaiseError(SSendEventNotSupported);
    std::unique_ptr<TZrCommand> Command = Connection->CreateCommand();
    if (FTransaction != nullptr) Command->SetTransaction(FTransaction);
    Command->SetSQL("EXECUTE BLOCK (Name VARCHAR(1000) = :Name) AS\r\nBEGIN POST_EVENT Name; END");
    TParamDesc* Param =
        Command->Params().Count() > 0 ? Command->Params().Items(0) : Command->AddParam();
    Param->SetParamType(pdInput);
    if (Connection->GetUseUnicode()) {
        const WideString Name = Utf8ToWide(EventName);
        Param->SetDataType(dtWideString);
        Param->SetSize(static_cast<int32_t>(Name.size()));
        Param->SetValue(Name);
    } else {
        const AnsiString Name(EventName);
        Param->SetDataType(dtString);
        Param->SetSize(Name.Length());
        Param->SetValue(EventName);
    }
    Command->Execute();
    Connection->ReleaseCommand(Command);
}

std::vector<String> TGDSAlerter::CleanNames() const {
    const int32_t Count = FEventNames->Count();
    if (Count == 0) throw EAssertionFailed(SNoEventNames);
    std::vector<String> Names;
    for (int32_t I = 0; I < Count; ++I) {
        // Registered as checked: the trimmed text is the name.
        String Name = Trim(FEventNames->Strings(I));
        const auto Length = static_cast<int32_t>(CharacterCount(Name));
        if (Length >= MaxEventNameLength)
            RaiseError(Format(SEventNameTooLong, {Name, Length, MaxEventNameLength - 1}));
        if (Name.empty()) continue;
        const bool Seen = std::any_of(Names.begin(), Names.end(),
                                      [&Name](const String& N) { return SameText(N, Name); });
        if (!Seen) Names.push_back(std::move(Name));
    }
    if (Names.empty()) throw EAssertionFailed(SNoEventNames);
    return Names;
}

void TGDSAlerter::Start() {
    if (IsActive()) return;
    if (!OnListenerThread()) JoinRetired();
    TGDSConnection* Connection = CheckConnection();
    const std::vector<String> Names = CleanNames();
    FEventNames->BeginUpdate();
    FEventNames->Clear();
    for (const String& Name : Names)
        FEventNames->Add(Name);
    FEventNames->EndUpdate();

    const TAlerterTarget Target{Connection->GDS(), Connection->GetDatabaseHandle(),
                                Connection->GetUseUnicode(), Connection->AttachedThroughNetwork(),
                                FProbeInterval};
    TThreadList Threads;
    for (size_t First = 0; First < Names.size(); First += MaxEventsPerBlock) {
        const size_t Last = std::min(Names.size(), First + MaxEventsPerBlock);
        Threads.push_back(std::make_shared<TGDSAlerterThread>(
            *this, static_cast<int32_t>(First / MaxEventsPerBlock),
            std::vector<String>(Names.begin() + First, Names.begin() + Last), Target));
    }
    WatchGDS(Target.GDS);
    {
        const std::lock_guard<std::mutex> Guard(FThreadLock);
        FThreads = Threads;
        FActive = true;
    }
    try {
        for (const auto& Thread : Threads)
            Thread->Start();
    } catch (...) {
        Stop();
        throw;
    }
}

void TGDSAlerter::Stop() {
    const bool Wait = !OnListenerThread();
    TThreadList Threads;
    {
        const std::lock_guard<std::mutex> Guard(FThreadLock);
        FActive = false;
        Threads.swap(FThreads);
        // A listener never joins a listener: two handlers stopping at once would wait
        // for each other. An application thread joins these later.
        if (!Wait) FRetired.insert(FRetired.end(), Threads.begin(), Threads.end());
    }
    for (const auto& Thread : Threads)
        Thread->Terminate();
    if (!Wait) return;
    for (const auto& Thread : Threads)
        Thread->Join();
    JoinRetired();
}

void TGDSAlerter::ListenerFailed(const TGDSAlerterThread& Thread, const Exception& E) {
    TThreadList Threads;
    {
        const std::lock_guard<std::mutex> Guard(FThreadLock);
        const bool Listening =
            std::any_of(FThreads.begin(), FThreads.end(),
                        [&Thread](const auto& Item) { return Item.get() == &Thread; });
        // Otherwise Stop has taken the threads, and the error is its doing.
        if (!Listening) return;
        FActive = false;
        Threads.swap(FThreads);
        FRetired.insert(FRetired.end(), Threads.begin(), Threads.end());
    }
    for (const auto& Other : Threads)
        Other->Terminate();
    // Last: the handler may destroy the alerter.
    DoError(E);
}

void TGDSAlerter::JoinRetired() {
    TThreadList Retired;
    {
        const std::lock_guard<std::mutex> Guard(FThreadLock);
        Retired.swap(FRetired);
    }
    for (const auto& Thread : Retired)
        Thread->Join();
}

void TGDSAlerter::DoOnEvent(const String& EventName, int32_t EventCount) {
    // Copied first: after the first handler this object may be gone.
    const TAlerterEventCallback EventHandler = GetEventCallback();
    const TGDSAlerterEventCallback CountHandler = GetOnEvent();
    if (EventHandler) EventHandler(EventName, String());
    if (CountHandler) CountHandler(EventName, EventCount);
}

TGDSAlerterEventCallback TGDSAlerter::GetOnEvent() const {
    const std::lock_guard<std::mutex> Guard(FOnEventLock);
    return FOnEvent;
}

void TGDSAlerter::SetOnEvent(TGDSAlerterEventCallback Value) {
    const std::lock_guard<std::mutex> Guard(FOnEventLock);
    FOnEvent = std::move(Value);
}

TGCHandle TGDSAlerter::GetGCHandle() {
    if (FGCHandle == nullptr) FGCHandle = AllocGCHandle(this);
    return FGCHandle;
}

int32_t TGDSAlerter::ThreadCount() const {
    const std::lock_guard<std::mutex> Guard(FThreadLock);
    return static_cast<int32_t>(FThreads.size());
}

void TGDSAlerter::WatchGDS(TGDS* GDS) {
    if (GDS == FWatchedGDS) return;
    UnwatchGDS();
    GDS->RegisterNotification(TMethod::Of<&TGDSAlerter::GDSNotification>(this));
    FWatchedGDS = GDS;
}

void TGDSAlerter::UnwatchGDS() {
    if (FWatchedGDS != nullptr) FWatchedGDS->UnRegisterNotification(this);
    FWatchedGDS = nullptr;
}

void TGDSAlerter::GDSNotification() {
    // The library unregisters this callback itself.
    FWatchedGDS = nullptr;
    Stop();
}

} // namespace zemfa
