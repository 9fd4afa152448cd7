// The event alerter of the client-API layer: waits for the server's named events
// (POST_EVENT in triggers, procedures and blocks) on listener threads, one per group of
// 15 names, and posts such events itself.
#pragma once

#include "client/GDS.h"
#include "framework/MemUtils.h"
#include "framework/ZrAlerter.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zemfa {

class TGDSAlerterThread;
class TGDSConnection;

// An event name and the number of times it occurred since it was last reported.
using TGDSAlerterEventCallback = std::function<void(const String& EventName, int32_t EventCount)>;

// The most names that one event block of the client API carries.
inline constexpr int32_t MaxEventsPerBlock = 15;
// Names of this many characters or more are refused.
inline constexpr int32_t MaxEventNameLength = 64;

// The client library's event callback, on the client library's thread. UserData is a
// listener thread's handle: a handle whose thread is gone finds nothing, so a callback
// that arrives after Stop is harmless. Without an updated block (the client's word for
// a lost attachment) the thread is woken all the same, to learn of it when it queues.
void EventCallback(void* UserData, ISC_USHORT Length, const ISC_UCHAR* Updated);

class TGDSAlerter : public TZrAlerter {
public:
    TGDSAlerter();
    // Stops, and waits for every listener thread but the calling one.
    ~TGDSAlerter() override;

    bool SetProp(int32_t Prop, const Variant& Value) override;
    bool GetProp(int32_t Prop, Variant& Value) override;

    // Posts EventName in the alerter's transaction (the connection's own one when none
    // is set), which must be active; listeners hear of it when it commits. Server events
    // carry no text, so Message is not used. Needs Firebird 2 or later.
    void SendEvent(const String& EventName, const String& Message) override;
    // Trims the names, drops empty ones and later duplicates (letter case ignored) and
    // starts one listener thread per 15 names. Nothing happens while active. A bad list
    // raises and stays as it was. The connection must be connected. The listeners keep
    // their own copy of its attachment handle and library: destroying the connection
    // stops the alerter, and an attachment that is lost or detached while they listen
    // ends listening with an error.
    void Start() override;
    // Ends listening; nothing more is reported once it returns. Called from a handler,
    // it does not wait for the threads (one of them is the caller), so a handler already
    // running on another group's thread may still finish.
    void Stop() override;

    // Calls the base's handler with the name and an empty message, then OnEvent with
    // the name and the count. Runs on a listener thread without any lock held, so a
    // handler may call Stop, Start, SendEvent or destroy the alerter.
    void DoOnEvent(const String& EventName, int32_t EventCount);

    // Milliseconds between the checks that a listener's attachment still lives: the
    // client library does not wake a queued wait when the server ends the attachment
    // (for example through MON$ATTACHMENTS), so without them such a loss would go
    // unnoticed. 0 never checks. Taken at Start.
    uint32_t GetProbeInterval() const { return FProbeInterval; }
    void SetProbeInterval(uint32_t Value) { FProbeInterval = Value; }

    TGDSAlerterEventCallback GetOnEvent() const;
    void SetOnEvent(TGDSAlerterEventCallback Value);
    TGCHandle GetGCHandle();
    // Listener threads of the current Start.
    int32_t ThreadCount() const;

private:
    friend class TGDSAlerterThread;
    using TThreadList = std::vector<std::shared_ptr<TGDSAlerterThread>>;

    TGDSConnection* CheckConnection() const;
    // The trimmed names without empty entries and later duplicates; raises for a name
    // that is too long.
    std::vector<String> CleanNames() const;
    // A listener ended with an error: the alerter goes inactive, the other threads stop
    // and the error goes to the base's error handler.
    void ListenerFailed(const TGDSAlerterThread& Thread, const Exception& E);
    // Joins the threads that ended on their own or were stopped from a handler.
    void JoinRetired();
    void WatchGDS(TGDS* GDS);
    void UnwatchGDS();
    // The client library is going away.
    void GDSNotification();

    // Guards FThreads, FRetired and the move between them and the active flag.
    mutable std::mutex FThreadLock;
    TThreadList FThreads;
    // Terminated threads that nobody has joined yet.
    TThreadList FRetired;
    TGCHandle FGCHandle = nullptr;
    mutable std::mutex FOnEventLock;
    TGDSAlerterEventCallback FOnEvent;
    TGDS* FWatchedGDS = nullptr;
    uint32_t FProbeInterval = 5000;
};

} // namespace zemfa
