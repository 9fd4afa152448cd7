// What the tool window form offers the model's event sink, and the enumerations the
// two share.
#pragma once

#include "rtl/System.h"

#include <cstdint>

namespace zemfa {

enum TVtrRefreshMode : uint8_t { rmAdd, rmRemove, rmFullRefresh };

// Sink events that the model may switch off (values of DisableEvents).
enum TDisableEvent : uint8_t { deComponentInserted, deComponentDeleted, deOnRefreshChildObject };

// Window messages the tool window handles.
inline constexpr uint32_t WM_VTR_REFRESH = 2025;
inline constexpr uint32_t WM_VTR_SHOWMAINFORM = 2027;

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
