// The base of every administration component: the settings of one attachment to the
// server's service manager, attach and detach, the start and query calls and the
// status check.
#pragma once

#include "admin/JexServiceBlocks.h"
#include "client/GDS.h"
#include "components/JexConnection.h"
#include "components/JexSQLMonitor.h"
#include "rtl/Component.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace zemfa {

// Called for every failed service call; setting Fail to False turns the error into a
// silent abort.
// The query call takes the size of its output buffer as 16 bits.
inline constexpr int32_t MaxServiceBufferSize = 0xFFFF;

using TZrErrorProc = std::function<void(const EJexError& E, bool& Fail)>;

class TCustomJexService : public TComponent, public IJexMonitoredService {
public:
    explicit TCustomJexService(TComponent* Owner);
    ~TCustomJexService() override;
    void BeforeDestruction() override;

    bool Active() const { return FHandle != 0; }
    void SetActive(bool Value);
    void Attach();
    void Detach();
    virtual void ServiceStart();

    const String& Server() const override { return FServer; }
    void SetServer(const String& Value);
    const String& Port() const { return FPort; }
    void SetPort(const String& Value);
    TJexProtocol Protocol() const { return FProtocol; }
    void SetProtocol(TJexProtocol Value);
    TIPVersion IPVersion() const { return FIPVersion; }
    void SetIPVersion(TIPVersion Value);
    TStringList& Params() { return FParams; }
    void SetParams(const TStrings& Value) { FParams.Assign(Value); }
    // With LoginPrompt, an attach first runs the login: the dialog (ConnectDialog, else
    // one of the class DefConnectDialogClassProc gives; neither: none shown) edits the
    // eight login settings on a temporary connection, which come back through the
    // setters; Cancel ends the attach with the silent EAbort.
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }
    TCustomConnectDialog* ConnectDialog() const { return FConnectDialog; }
    void SetConnectDialog(TCustomConnectDialog* Value);
    const String& Username() const override { return FUsername; }
    void SetUsername(const String& Value);
    // Never part of any text the component shows or reports.
    const String& Password() const { return FPassword; }
    void SetPassword(const String& Value);
    const String& Role() const { return FRole; }
    void SetRole(const String& Value);
    bool TrustedAuthentication() const { return FTrustedAuthentication; }
    void SetTrustedAuthentication(bool Value);
    // While active, the file of the library actually loaded.
    String ClientLibrary() const;
    void SetClientLibrary(const String& Value) { FClientLibrary = Value; }
    const String& Database() const { return FDatabase; }
    void SetDatabase(const String& Value);
    const TNotifyEvent& OnAttach() const { return FOnAttach; }
    void SetOnAttach(TNotifyEvent Value) { FOnAttach = std::move(Value); }
    const TZrErrorProc& OnError() const { return FOnError; }
    void SetOnError(TZrErrorProc Value) { FOnError = std::move(Value); }

    isc_svc_handle Handle() const { return FHandle; }
    bool IsServiceRunning();
    // Index 1 to 14 of the service parameter names; other indexes read as empty text.
    String ServiceParamBySPB(int32_t Index) const;
    void SetServiceParamBySPB(int32_t Index, const String& Value);
    // SQL code of the last failed call.
    int32_t LastError() const { return FLastError; }
    // The name that Attach hands the client library, for the loaded library GDS.
    String ServiceManagerName(const TGDS& GDS) const;

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // False: the dialog was cancelled.
    bool Login();
    TGDS* GDS() const { return FGDS; }
    int32_t BufferSize() const { return FBufferSize; }
    void SetBufferSize(int32_t Value);

    virtual void DoServerChange() {}
    virtual void DoInternalServiceQuery(const TBytes& Items);
    virtual void SetServiceStartOptions() {}

    void CheckActive();
    void CheckInactive() const;

    // The start block that SetServiceStartOptions fills.
    TServiceStartBlock& StartBlock() { return FStartSPB; }
    void InitServiceStartParams(uint8_t Action) { FStartSPB.Init(Action); }
    void AddServiceStartParam(uint8_t Code, const String& Value) {
        FStartSPB.AddString(Code, Value);
    }
    void AddServiceStartParam(uint8_t Code, uint8_t Value) { FStartSPB.AddByte(Code, Value); }
    void AddServiceStartParam32(uint8_t Code, int32_t Value) { FStartSPB.Add32(Code, Value); }
    void InternalServiceStart();
    // Reads the started action's output to its end: the server keeps the service busy
    // (refusing the next start) and its result unsettled until then.
    void WaitForActionEnd();
    // Returns once the started action no longer runs, reading (and dropping) what output
    // is left. On the embedded engine the action runs on a thread of this process, which
    // must not outlive the work the caller asked for: the process may end right after,
    // and unloading the engine under a running thread crashes it.
    void WaitUntilStopped();
    void InternalServiceQuery(uint8_t Item, int32_t ReplySize = 0) {
        InternalServiceQuery(TBytes{Item}, ReplySize);
    }
    // ReplySize bytes for the server's answer; 0 takes BufferSize.
    void InternalServiceQuery(const TBytes& Items, int32_t ReplySize = 0);
    // The query call itself, for DoInternalServiceQuery: send items, request items.
    void QueryService(const TBytes& Send, const TBytes& Items);
    // The output of the last query, read from Offset.
    TServiceOutputReader Output(size_t Offset = 0) const;
    void Check(ISC_STATUS Status);
    // Raises Refusal (SNotSupportedByServer, or SAreNotSupportedByServer for a plural What)
    // unless the server's version is Minimum or later; asks the attached server for it.
    void CheckServerVersion(const String& Minimum, const char* Refusal, const String& What);

private:
    int32_t IndexOfSPBConst(const String& Name) const;
    void OnParamsChanging(TObject*);
    void OnParamsChanged(TObject*) { FParamsChanged = true; }
    void GenerateSPB();
    // Raised by Check: the server's words with the password taken out.
    EJexError StatusError();
    void ReleaseHandle() noexcept;
    void BindGDS();
    void UnbindGDS() noexcept;
    // The library object goes (at exit too): the service detaches while it still can.
    void GDSNotification();

    TGDS* FGDS = nullptr;
    TStringList FParams;
    bool FParamsChanged = true;
    TBytes FSPB;
    TServiceStartBlock FStartSPB;
    int32_t FBufferSize = 32000;
    isc_svc_handle FHandle = 0;
    std::array<ISC_STATUS, 20> FStatusVector{};
    int32_t FLastError = 0;
    bool FLoginPrompt = true;
    TCustomConnectDialog* FConnectDialog = nullptr;
    bool FStreamedActive = false;
    TJexProtocol FProtocol = TJexProtocol::TCP;
    TIPVersion FIPVersion = ivIPBoth;
    String FPort = "3050";
    String FServer;
    String FDatabase;
    String FUsername;
    String FRole;
    String FPassword;
    String FClientLibrary;
    TNotifyEvent FOnAttach;
    TZrErrorProc FOnError;
    bool FTrustedAuthentication = false;
    std::unique_ptr<uint8_t[]> FOutputBuffer;
    int32_t FOutputCapacity = 0;
    // The reply size of the last query.
    int32_t FReplySize = 0;
    // The threads the start of the running action added to this process: the embedded
    // engine's, which end a moment after the action.
    std::vector<int32_t> FServiceThreads;
};

} // namespace zemfa
