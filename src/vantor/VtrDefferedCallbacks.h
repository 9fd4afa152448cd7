// Deferred callbacks of the dataset list: they collect a burst of designer changes and
// report it once, a short while after the burst, on the environment's clock. Each owns
// its timer (freed with it, so a dead list's timers never fire) and holds counted or
// weak references only: whatever it collected may be deleted before it fires.
#pragma once

#include "framework/SharedRef.h"
#include "rtl/Component.h"

#include <vector>

namespace zemfa {

class TClock;
class TTimer;
class TDataSetList;
class TCustomComponentAttr;
class TDataSetAttr;
class TField;

class TDefferedCallback : public TObject {
public:
    TDefferedCallback(TDataSetList* DataSetList, uint32_t Interval);
    ~TDefferedCallback() override;
    TDefferedCallback(const TDefferedCallback&) = delete;
    TDefferedCallback& operator=(const TDefferedCallback&) = delete;

    virtual void AddItem(TCustomComponentAttr* /*Item*/, bool /*Immediate*/) {}
    // Stops the timer and, unless the project is gone, starts it again.
    void ResetTimer();
    bool Armed() const;
    TTimer& Timer() const { return *FTimer; }

protected:
    virtual void OnTimer() = 0;
    TDataSetList* FDataSetList;

private:
    void TimerFired(TObject* Sender);
    TComponentPtr<TTimer> FTimer;
};

class TDefferdDeleteDataSet : public TDefferedCallback {
public:
    explicit TDefferdDeleteDataSet(TDataSetList* DataSetList)
        : TDefferedCallback(DataSetList, 100) {}
    void AddItem(TCustomComponentAttr* Item, bool Immediate) override;
    int32_t Count() const { return FCount; }

protected:
    void OnTimer() override;

private:
    int32_t FCount = 0;
};

class TDefferedFieldCallback : public TDefferedCallback {
public:
    TDefferedFieldCallback(TDataSetList* DataSetList, int32_t Action)
        : TDefferedCallback(DataSetList, 50), FAction(Action) {}
    void AddItem(TCustomComponentAttr* Item, bool Immediate) override;

protected:
    void OnTimer() override;

private:
    std::vector<TSharedRef<TDataSetAttr>> FDataSetAttrList;
    int32_t FAction;
};

class TDefferedOnSessionChange : public TDefferedCallback {
public:
    explicit TDefferedOnSessionChange(TDataSetList* DataSetList)
        : TDefferedCallback(DataSetList, 50) {}
    void AddItem(TCustomComponentAttr* Item, bool Immediate) override;

protected:
    void OnTimer() override;
};

class TDefferedDescendantFieldCallBack : public TDefferedCallback {
public:
    explicit TDefferedDescendantFieldCallBack(TDataSetList* DataSetList)
        : TDefferedCallback(DataSetList, 50) {}
    using TDefferedCallback::AddItem;
    void AddItem(TField* Field, int32_t Action);

protected:
    void OnTimer() override;

private:
    struct TEntry {
        TWeakComponent Field;
        int32_t Action;
    };
    std::vector<TEntry> FFieldList;
};

// The form's datasets compared with the model once the designer's burst of changes is
// over: an insert, a rename and a delete in a row cost one look at the form, not three.
class TDefferedResyncForm : public TDefferedCallback {
public:
    explicit TDefferedResyncForm(TDataSetList* DataSetList) : TDefferedCallback(DataSetList, 1) {}
    void AddForm(TComponent* Form);

protected:
    void OnTimer() override;

private:
    std::vector<TWeakComponent> FForms;
};

} // namespace zemfa
