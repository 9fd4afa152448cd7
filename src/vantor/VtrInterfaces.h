// Counted interfaces of the tool window: the event sink the model reports to, the
// per-project services and the dataset list as the tool window sees them.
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

class TInterfacedObject : public TObject, public virtual IInterface {
public:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;

    void _AddRef() noexcept override { ++FRefCount; }
    void _Release() noexcept override {
        if (--FRefCount == 0) delete this;
    }
    int32_t RefCount() const { return FRefCount; }

protected:
    ~TInterfacedObject() override = default;

private:
    int32_t FRefCount = 0;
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

template <class T, class... Args> TIntf<T> MakeIntf(Args&&... A) {
    return TIntf<T>(new T(std::forward<Args>(A)...));
}

enum TVtrRefreshMode : uint8_t { rmAdd, rmRemove, rmFullRefresh };

// Events of the sink that the model may switch off (values of DisableEvents).
enum TDisableEvent : uint8_t { deComponentInserted, deComponentDeleted, deOnRefreshChildObject };

class IVtrCustomComponentAttr;
class IVtrDataSetAttr;
class IVtrFieldAttr;

// Where the model reports what changed; forwards to the registered tool window.
class IVtrEvents : public virtual IInterface {
public:
    virtual void OnProjectOpened() = 0;
    virtual void OnProjectClosed() = 0;
    virtual void OnComponentDelete() = 0;
    virtual void OnComponentInsert(IVtrCustomComponentAttr* ComponentAttr) = 0;
    virtual void OnComponentRename(const WideString& OldName, const WideString& NewName,
                                   IVtrDataSetAttr* DataSetAttr) = 0;
    virtual void OnRefreshDatasetList(const WideString& FileName, TVtrRefreshMode Mode) = 0;
    virtual void OnRefershChildObject(IVtrDataSetAttr* DataSetAttr, const WideString& ChildName,
                                      int32_t Action) = 0;
    virtual void OnRefreshFieldDefs(IVtrDataSetAttr* DataSetAttr) = 0;
    virtual void OnFieldIndexModified(IVtrDataSetAttr* DataSetAttr, IVtrFieldAttr* FieldAttr,
                                      int32_t OldIndex, int32_t NewIndex) = 0;
    virtual void OnProjectRenamed(const WideString& NewName) = 0;
    virtual void OnSessionChanged() = 0;
    virtual void OnFormRenamed(const WideString& OldName, const WideString& NewName) = 0;
    virtual void OnSessionRenamed(const WideString& OldName, const WideString& NewName) = 0;
    virtual void OnSelectionChanged() = 0;
    virtual void OnFormSelected(const WideString& Name) = 0;
    virtual void SendRefreshMessage(const WideString& FileName, TVtrRefreshMode Mode) = 0;
    virtual void ShowMainForm() = 0;
    virtual void DisableEvents(uint8_t Event) = 0;
    virtual void EnableEvents(uint8_t Event) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate(bool Sort) = 0;
    virtual void BeginDelete() = 0;
    virtual void EndDelete() = 0;
};

} // namespace zemfa
