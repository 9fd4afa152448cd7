// Base of the client-API event alerters: the connection and transaction, the event
// names, the active flag and the handlers through which events and errors reach the
// application.
#pragma once

#include "framework/ZrLinks.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace zemfa {

class TZrConnection;
class TZrTransaction;

// An event with a message text (empty for the server's events, which carry none).
using TAlerterEventCallback = std::function<void(const String& EventName, const String& Message)>;
// The error that ended listening; the alerter is inactive when it is called.
using TAlerterErrorCallback = std::function<void(const Exception& E)>;

class TZrAlerter : public TObject, public TZrLinkHolder {
public:
    TZrAlerter();
    ~TZrAlerter() override;
    TZrAlerter(const TZrAlerter&) = delete;
    TZrAlerter& operator=(const TZrAlerter&) = delete;

    // Not owned. When the connection goes, the alerter stops and forgets it; when the
    // transaction goes, the alerter forgets it.
    virtual void SetConnection(TZrConnection* Value);
    virtual void SetTransaction(TZrTransaction* Value);
    TZrConnection* GetConnection() const { return FConnection; }
    TZrTransaction* GetTransaction() const { return FTransaction; }

    // The base knows no property ids.
    virtual bool SetProp(int32_t Prop, const Variant& Value);
    virtual bool GetProp(int32_t Prop, Variant& Value);

    virtual void SendEvent(const String& EventName, const String& Message) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // May be read on any thread.
    virtual bool IsActive() const { return FActive; }

    // The names Start registers; a change takes effect at the next Start.
    TStrings& EventNames() const { return *FEventNames; }

    // Handlers run on the alerter's own threads; they may be set at any time.
    TAlerterEventCallback GetEventCallback() const;
    void SetEventCallback(TAlerterEventCallback Value);
    TAlerterErrorCallback GetOnError() const;
    void SetOnError(TAlerterErrorCallback Value);

    void LinkGone(TZrLink& Link) noexcept override;

protected:
    // Reports an error that ended listening; an error of the handler itself is dropped
    // (it runs on a thread that has nobody else to tell).
    void DoError(const Exception& E) const;

    TZrConnection* FConnection = nullptr;
    TZrTransaction* FTransaction = nullptr;
    TZrLink FConnectionLink{*this};
    TZrLink FTransactionLink{*this};
    std::unique_ptr<TStringList> FEventNames;
    std::atomic<bool> FActive{false};

private:
    // Handlers are copied under the lock and called outside it.
    mutable std::mutex FHandlerLock;
    TAlerterEventCallback FEventCallback;
    TAlerterErrorCallback FOnError;
};

} // namespace zemfa
