// The client-library object: one per library file, with one function-pointer field per
// entry point, the client version, the object-interface wrapper and the notifications
// that tell connections when the object goes away.
#pragma once

#include "client/ClientVersion.h"
#include "client/GDSEntryPoints.h"
#include "client/OOApi.h"
#include "framework/ZrFunctions.h"
#include "rtl/System.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace zemfa {

// Raises the library's error "GDS function is not linked". Never returns.
[[noreturn]] void NotLink();

// The stub of an entry point that the loaded library lacks: callable through the field's
// own type, it ignores its arguments and raises through NotLink.
template <class F> struct TNotLinkStub;
template <class R, class... A> struct TNotLinkStub<R (*)(A...)> {
    static R Call(A...) { NotLink(); }
};
template <class R, class... A> struct TNotLinkStub<R (*)(A..., ...)> {
    static R Call(A..., ...) { NotLink(); }
};

template <class F> bool IsNotLinked(F Field) {
    return Field == &TNotLinkStub<F>::Call;
}

// A callback for the destruction of a library object: TMethod::Of<&T::Method>(Object).
// Two registrations are the same when they are bound to the same object (Data); the
// function is not compared.
using TGDSNotificationEvent = TMethod;
using TNotificationRec = TMethod;

// The default client-library files, each group tried in order: the Firebird group first
// when FirebirdDatabaseDetected is set, else the InterBase one.
struct TClientLibs {
    std::vector<String> Firebird;
    std::vector<String> InterBase;
};

// Set by a connection before it asks for a library with an empty file name.
extern std::atomic<bool> FirebirdDatabaseDetected;
// Written by the connection's property 1037; nothing in the binding reads it.
extern std::atomic<bool> ForceUnloadClientLibrary;

class TGDS {
public:
    // Opens and binds the library LibFile, or the default library for an empty name.
    // Raises Exception "Cannot load client library[: file]" when none can be opened,
    // followed by the files tried, the loader's reasons and what to do.
    explicit TGDS(const String& LibFile);
    ~TGDS();
    TGDS(const TGDS&) = delete;
    TGDS& operator=(const TGDS&) = delete;

    // Bracket every client call; they do nothing, so calls on one library may overlap.
    void Busy() {}
    void Release() {}

    void RegisterNotification(const TGDSNotificationEvent& Event);
    void UnRegisterNotification(const TGDSNotificationEvent& Event);
    void UnRegisterNotification(const void* Data);
    // Calls every registered callback, the last registered first, unregistering each
    // after its call. An exception from a callback propagates; the rest stay registered.
    void CallNotifications();
    int32_t NotificationCount() const;

    TOOApiVersion GetOOApiVersion() const;

    // The first error number of a failed status vector, its messages joined by CR (13)
    // and the text of the SQL code. UseUnicode reads the client's texts as UTF-8.
    void GetIBError(int32_t ErrorCode, bool UseUnicode, int32_t& ErrorNumber,
                    const ISC_STATUS* StatusVector, String& ErrorMsg, String& SQLErrorMsg);

    bool AlerterFatalError() const { return FAlerterFatalError || FAlerterFatalErrors > 0; }
    void SetAlerterFatalError(bool Value) { FAlerterFatalError = Value; }
    // The event alerter's listener threads mark the object while each turns its client
    // error into an exception; they may overlap, so the marks are counted.
    void EnterAlerterFatalError() { ++FAlerterFatalErrors; }
    void LeaveAlerterFatalError() { --FAlerterFatalErrors; }
    const TClientVersion& ClientVersion() const { return FClientVersion; }
    TOOApiVersion OOApiVersion() const { return GetOOApiVersion(); }
    TOOApi* OOApi() const { return FOOApi.get(); }

    // The default library files; settable so that tests need not touch the system.
    static TClientLibs ClientLibs();
    static void SetClientLibs(const TClientLibs& Value);

    void* hJexLib = nullptr;
    void* hXMLLib = nullptr;
    // The library file: the name given (trimmed) or the default file that opened.
    String GDSDLL;
    // The XML library beside an InterBase embedded client.
    String IBXMLDLL;
    bool IsClientLibraryThreadSafe = false;
    // Option for the cancel field: 3 with fb_cancel_operation, 4 when the free-statement
    // call stands in for it. Each library object has its own.
    uint16_t CANCEL_OPTION = 3;

#define ZEMFA_GDS_ENTRY_FIELD(Name, Result, Params, Rule)                                          \
    T##Name Name = &TNotLinkStub<T##Name>::Call;
    ZEMFA_GDS_ENTRY_POINTS(ZEMFA_GDS_ENTRY_FIELD)
#undef ZEMFA_GDS_ENTRY_FIELD

private:
    enum class TBindPhase { Load, Version, Rules };

    void LoadGDS();
    void InitFunctions();
    void* GetProc(const String& Name) const;
    void* GetXMLProc(const String& Name) const;
    TClientVersion GetClientVersion(const String& Text);
    void FreeGDS();
    void CreateOOApi();
    void BindEntryPoints(TBindPhase Phase);
    template <class F>
    void BindEntryPoint(F& Field, const char* Name, TBindRule Rule, TBindPhase Phase);
    bool IsInterBaseFrom(int64_t Version) const;

    std::atomic<bool> FAlerterFatalError{false};
    std::atomic<int32_t> FAlerterFatalErrors{0};
    std::vector<TNotificationRec> FNotifications;
    TClientVersion FClientVersion;
    std::unique_ptr<TOOApi> FOOApi;
};

// Brackets the client calls of one step: Busy on entry, Release on every way out.
class TGDSCall {
public:
    explicit TGDSCall(TGDS& GDS) : FGDS(GDS) { FGDS.Busy(); }
    ~TGDSCall() { FGDS.Release(); }
    TGDSCall(const TGDSCall&) = delete;
    TGDSCall& operator=(const TGDSCall&) = delete;

private:
    TGDS& FGDS;
};

// Runs one client call between Busy and Release and returns its status.
template <class F> auto CallClient(TGDS& GDS, F&& Call) {
    TGDSCall Guard(GDS);
    return Call();
}

} // namespace zemfa
