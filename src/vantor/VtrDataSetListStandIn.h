// Stand-in for what the wrappers call of the dataset list and its service manager, until
// the list's own unit is merged: the names and meanings are the list's, the bodies the
// smallest that keep the wrappers working.
#pragma once

#include "idesim/IdeIntf.h"
#include "rtl/Component.h"
#include "rtl/DB.h"
#include "vantor/VtrInterfaces.h"

#include <cstdint>
#include <vector>

namespace zemfa {

class TDataSetAttr;
class TFormAttr;
class TConnectionAttr;

// The list's gate of its own selection-change reaction.
inline constexpr uint8_t deSelectionChanged = 17;

class TSvcManager {
public:
    int32_t GetUniqueValue() { return ++FUniqueValue; }

private:
    int32_t FUniqueValue = 0;
};

class TDataSetList {
public:
    TDataSetList();
    virtual ~TDataSetList();
    TDataSetList(const TDataSetList&) = delete;
    TDataSetList& operator=(const TDataSetList&) = delete;

    TSvcManager* SvcManager() { return &FSvcManager; }
    IVtrEvents* Events() const { return FEvents.get(); }
    void RegisterEvents(IVtrEvents* Events) { FEvents = Events; }

    void DisableEvents(uint8_t Event) {
        if (Event < 32) FDisabledEvents |= 1u << Event;
    }
    void EnableEvents(uint8_t Event) {
        if (Event < 32) FDisabledEvents &= ~(1u << Event);
    }
    bool IsEventEnabled(uint8_t Event) const {
        return Event >= 32 || (FDisabledEvents & (1u << Event)) == 0;
    }

    // The wrapper of the same-named dataset on the form Component's form inherits from.
    virtual TDataSetAttr* FindDataSetAncestor(TComponent* Component, const String& Name);
    TConnectionAttr* GetConnectionAttr(const String& FormName, const String& ConnectionName);
    TConnectionAttr* CreateConnectionAttr(TComponent* Component);
    TFormAttr* GetFormAttr(const String& FormName);
    TFormAttr* CreateFormAttr(TComponent* Component);
    // Brings a dataset wrapper's definitions up to date and tells the tree.
    virtual void InternalUpdateFieldDefs(TDataSetAttr* DataSetAttr, bool NoClear, bool Force);
    // A data source of DataSet in its own root or the designer's, else a new one.
    TDataSource* GetDataSource(ide::IDesigner* Designer, TDataSet* DataSet, TComponent* Dest,
                               int32_t X, int32_t Y);

    int32_t GetConnectionCount() const { return int32_t(FConnectionItem.size()); }
    int32_t GetFormCount() const { return int32_t(FFormItem.size()); }

private:
    TSvcManager FSvcManager;
    TIntf<IVtrEvents> FEvents;
    uint32_t FDisabledEvents = 0;
    std::vector<TSharedRef<TFormAttr>> FFormItem;
    std::vector<TSharedRef<TConnectionAttr>> FConnectionItem;
};

} // namespace zemfa
