// Counted interfaces of the model, what the tool window form offers the model's event
// sink, and the enumerations the two share.
#pragma once

#include "rtl/System.h"

#include <cstdint>
#include <utility>

namespace zemfa {

// The counting half of every interface; objects die with their last reference.
class IInterface {
public:
    virtual void _AddRef() noexcept = 0;
    virtual void _Release() noexcept = 0;

protected:
    virtual ~IInterface() = default;
};

// A counted reference: the only way the model holds an interfaced object.
template <class T> class TIntf {
public:
    TIntf() = default;
    TIntf(std::nullptr_t) {}
    TIntf(T* Object) : FObject(Object) {
        if (FObject != nullptr) FObject->_AddRef();
    }
    TIntf(const TIntf& Other) : TIntf(Other.FObject) {}
    TIntf(TIntf&& Other) noexcept : FObject(std::exchange(Other.FObject, nullptr)) {}
    template <class U> TIntf(const TIntf<U>& Other) : TIntf(Other.get()) {}
    ~TIntf() { reset(); }
    TIntf& operator=(TIntf Other) noexcept {
        std::swap(FObject, Other.FObject);
        return *this;
    }
    void reset() noexcept {
        if (T* Old = std::exchange(FObject, nullptr)) Old->_Release();
    }
    T* get() const { return FObject; }
    T* operator->() const { return FObject; }
    T& operator*() const { return *FObject; }
    explicit operator bool() const { return FObject != nullptr; }
    friend bool operator==(const TIntf& A, const TIntf& B) { return A.FObject == B.FObject; }

private:
    T* FObject = nullptr;
};

enum TVtrRefreshMode : uint8_t { rmAdd, rmRemove, rmFullRefresh };

// Sink events that the model may switch off (values of DisableEvents).
enum TDisableEvent : uint8_t { deComponentInserted, deComponentDeleted, deOnRefreshChildObject };

// Window messages the tool window handles.
inline constexpr uint32_t WM_VTR_REFRESH = 2025;
inline constexpr uint32_t WM_VTR_SHOWMAINFORM = 2027;

// ---- The floating-point control state while the package is loaded ----

// The x87 control word the package sets: every exception masked, extended precision,
// rounding to nearest.
inline constexpr uint16_t MCW_EM = 0x133F;

// What decides how this thread computes: on x86 the x87 control word and the SSE control
// bits (MXCSR without its sticky flags); elsewhere the rounding mode and the enabled
// exceptions.
struct TFpuControlState {
    uint32_t ControlWord = 0;
    uint32_t SseControl = 0;
    bool operator==(const TFpuControlState&) const = default;
};
TFpuControlState GetFpuControlState();

// The unit's load and unload parts: the first saves the thread's floating-point
// environment and masks every exception (MCW_EM); the second restores what was saved.
// Both log their steps and never raise.
void VtrInterfacesInitialization();
void VtrInterfacesFinalization();

class TCustomComponentAttr;
class TDataSetAttr;
class TFieldAttr;

// The tool window's side of the sink: a registered form that implements this class
// receives every event.
class IVtrToolWindow {
public:
    virtual void OnProjectOpened(TObject* Sender) = 0;
    virtual void OnProjectClosed() = 0;
    virtual void ComponentDeleted(TObject* Sender) = 0;
    virtual void ComponentInserted(TObject* Sender, TCustomComponentAttr* ComponentAttr) = 0;
    virtual void ComponentRenamed(TObject* Sender, const String& OldName, const String& NewName,
                                  TDataSetAttr* DataSetAttr) = 0;
    virtual void RefreshDataSetList(TObject* Sender, const String& FileName,
                                    TVtrRefreshMode RefreshMode, bool Force) = 0;
    virtual void RefreshFields(TObject* Sender, TDataSetAttr* DataSetAttr, const String& ChildName,
                               int32_t Action) = 0;
    virtual void RefreshFieldDefs(TObject* Sender, TDataSetAttr* DataSetAttr) = 0;
    virtual void OnFieldIndexModified(TObject* Sender, TDataSetAttr* DataSetAttr,
                                      TFieldAttr* FieldAttr, int32_t OldIndex,
                                      int32_t NewIndex) = 0;
    virtual void OnProjectRenamed(TObject* Sender, const String& NewName) = 0;
    virtual void OnSessionChanged() = 0;
    virtual void OnFormRenamed(const String& OldName, const String& NewName) = 0;
    virtual void OnSessionRenamed(const String& OldName, const String& NewName) = 0;
    virtual void OnSelectionChanged() = 0;
    virtual void OnFormSelected(const String& Name) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate(bool Sort) = 0;
    virtual void BeginDelete() = 0;
    virtual void EndDelete() = 0;

protected:
    ~IVtrToolWindow() = default;
};

} // namespace zemfa
