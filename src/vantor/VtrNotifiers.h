// Adapters from the environment's notifier interfaces to handlers of the dataset list
// and the proxy. A list owns the notifiers by counted reference and finds them by
// identity, so one leaving never shifts another; a notifier that left calls nothing.
#pragma once

#include "idesim/IdeIntf.h"

#include <functional>
#include <vector>

namespace zemfa {

// Notifiers point to their list and the list holds notifiers, so one of the two has to be declared
// ahead.
class TNotifierList;

// Common base with the name, the owner link and the life-cycle log. A derived notifier registers
// itself and joins the list in its own constructor, and undoes both in Destroyed.
class TVtrCustomNotifier : public TObject, public ide::TNotifierObject {
public:
    const String& Name() const { return FName; }
    // Clears every handler; the notifier calls nothing afterwards.
    virtual void EraseCallback();
    // Unregisters from the environment and leaves the owner list; safe to call twice.
    void Destroyed() override = 0;

protected:
    // Stores Owner, which may be null, without joining it; the derived constructor does that after
    // registering.
    TVtrCustomNotifier(const char* ClassName, String Name, TNotifierList* Owner);
    // Protected because lifetime follows the reference count: outside code releases a notifier and
    // cannot delete it or place it on the stack.
    ~TVtrCustomNotifier() override;
    void LeaveOwner();

    String FName;
    // Not counted: the list already holds the notifier, and a counted link back would form a
    // cycle. Null without a list and after LeaveOwner.
    TNotifierList* FOwner;

private:
    // Kept as a member because the base destructor logs it when the derived part is already gone.
    String FClassName;
};

using TOnComponentRenamed = std::function<void(TObject* Sender, TComponent* ComponentHandle,
                                               const String& OldName, const String& NewName)>;
using TOnFileNotification =
    std::function<void(TObject* Sender, int32_t NotifyCode, const String& FileName, bool& Cancel)>;
using TOnModuleRenamed =
    std::function<void(TObject* Sender, const String& OldName, const String& NewName)>;

// Follows one form editor. Its name is the editor's file name read at construction, which this
// class does not update later.
class TFormNotifier : public TVtrCustomNotifier, public ide::IFormNotifier {
public:
    TFormNotifier(ide::IFormEditor* FormEditor, TNotifierList* Owner);
    void EraseCallback() override;
    void Destroyed() override;
    void FormActivated() override;
    void FormSaving() override;
    void Modified() override;
    void ComponentRenamed(TComponent* ComponentHandle, const String& OldName,
                          const String& NewName) override;
    // Null once Destroyed has run.
    ide::IFormEditor* FormEditor() const { return FFormEditor.Get(); }
    bool Registered() const { return FIndex != ide::NoNotifier; }

    // The handlers start empty and are assigned from outside after construction; events that
    // arrive before that are dropped.
    TOnComponentRenamed FOnComponentRenamed;
    TNotifyEvent FOnDestroyed;
    TNotifyEvent FOnFormActivated;
    TNotifyEvent FOnFormSaving;
    TNotifyEvent FOnModified;

protected:
    ~TFormNotifier() override;

private:
    // Holds a real index only between AddNotifier and Destroyed, which is what Registered() tests.
    int32_t FIndex = ide::NoNotifier;
    // Counted, so the editor is still there for RemoveNotifier when the destructor has to
    // unregister.
    ide::TIntf<ide::IFormEditor> FFormEditor;
};

// Listens to the environment as a whole, so its name is a fixed text instead of a file name.
class TIdeNotifier : public TVtrCustomNotifier, public ide::IIdeNotifier {
public:
    TIdeNotifier(ide::IServices* Services, TNotifierList* Owner);
    void EraseCallback() override;
    void Destroyed() override;
    void FileNotification(ide::TFileNotification NotifyCode, const String& FileName,
                          bool& Cancel) override;
    void BeforeCompile(bool& Cancel) override;
    void AfterCompile(bool Succeeded) override;
    bool Registered() const { return FIndex != ide::NoNotifier; }

    // The code reaches the handler as a plain int32_t, converted from ide::TFileNotification.
    TOnFileNotification FOnFileNotification;
    TNotifyEvent FOnDestroyed;
    std::function<void(TObject* Sender, bool& Cancel)> FOnBeforeCompile;
    std::function<void(TObject* Sender, bool Succeeded)> FOnAfterCompile;

protected:
    ~TIdeNotifier() override;

private:
    int32_t FIndex = ide::NoNotifier;
    ide::TIntf<ide::IServices> FServices;
};

// Follows one module and also its name: ModuleRenamed updates Name(), so a search of the list
// works with the present name.
class TModuleNotifier : public TVtrCustomNotifier, public ide::IModuleNotifier {
public:
    TModuleNotifier(ide::IModule* Module, TNotifierList* Owner);
    void EraseCallback() override;
    void Destroyed() override;
    // Answers without asking a handler.
    bool CheckOverwrite() override { return true; }
    void ModuleRenamed(const String& NewName) override;
    void Modified() override {}
    bool Registered() const { return FIndex != ide::NoNotifier; }

    TNotifyEvent FOnDestroyed;
    TOnModuleRenamed FOnModuleRenamed;

protected:
    ~TModuleNotifier() override;

private:
    int32_t FIndex = ide::NoNotifier;
    ide::TIntf<ide::IModule> FModule;
};

// Owns its notifiers; Clear erases and unregisters each.
class TNotifierList {
public:
    TNotifierList() = default;
    // Clear has to run while FItems still exists, because leaving notifiers call Remove. It also
    // empties FOwner in notifiers that others keep alive, which would otherwise point to a dead
    // list.
    ~TNotifierList() { Clear(); }
    // A notifier knows a single owner, so it would never leave a copied list.
    TNotifierList(const TNotifierList&) = delete;
    TNotifierList& operator=(const TNotifierList&) = delete;

    // Neither sets the notifier's FOwner nor checks for duplicates; the notifier constructors call
    // it once, on their own owner.
    void Add(TVtrCustomNotifier* Notifier);
    void Remove(TVtrCustomNotifier* Notifier);
    void Clear();
    // Position of the notifier named Name (exact case), or -1.
    int32_t IndexOfName(const String& Name) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // An Index out of range raises std::out_of_range, and so does -1 from IndexOfName, which
    // becomes a huge unsigned value. The pointer is borrowed and valid only while a reference
    // remains.
    TVtrCustomNotifier* Items(int32_t Index) const { return FItems.at(Index).Get(); }

private:
    std::vector<ide::TIntf<TVtrCustomNotifier>> FItems;
};

using TOnItemEvent =
    std::function<void(TObject* Sender, ide::IDesigner* Designer, TComponent* Item)>;
using TOnDesignerEvent = std::function<void(TObject* Sender, ide::IDesigner* Designer)>;
using TOnSelectionEvent =
    std::function<void(TObject* Sender, ide::IDesignerSelections* Selections)>;

// Passes designer events on and remembers the designer that was last opened or had the last
// selection change, until that one closes.
class TDesignNotification : public TObject,
                            public ide::TInterfacedObject,
                            public ide::IDesignNotification {
public:
    void ItemDeleted(ide::IDesigner* Designer, TComponent* Item) override;
    void ItemInserted(ide::IDesigner* Designer, TComponent* Item) override;
    void ItemsModified(ide::IDesigner* Designer) override;
    void SelectionChanged(ide::IDesigner* Designer, ide::IDesignerSelections* Selection) override;
    void DesignerOpened(ide::IDesigner* Designer, bool Resurrecting) override;
    void DesignerClosed(ide::IDesigner* Designer, bool GoingDormant) override;
    ide::IDesigner* Designer() const { return FDesigner.Get(); }
    void EraseCallback();

    TOnItemEvent FOnItemDeleted;
    TOnItemEvent FOnItemInserted;
    TOnDesignerEvent FOnItemsModified;
    TOnSelectionEvent FOnSelectionChanged;
    TOnDesignerEvent FOnDesignerInitialized;
    TOnDesignerEvent FOnDesignerClosed;
    bool FEnableFieldSelections = true;

private:
    // Counted, so the remembered designer stays alive until it closes, another replaces it or this
    // object goes.
    ide::TIntf<ide::IDesigner> FDesigner;
};

} // namespace zemfa
