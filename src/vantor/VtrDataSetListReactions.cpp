// How the dataset list follows the designer: renames (which also report insertions and
// deletions), modified and deleted items, selections and file notifications.
#include "vantor/VtrDataSetList.h"

#include "dbaccess/KyConnection.h"
#include "dbaccess/KyDataSet.h"
#include "idesim/FormLoader.h"
#include "rtl/SysUtils.h"
#include "vantor/VtrFileNames.h"
#include "vantor/VtrKindCast.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrUtils.h"

namespace zemfa {

namespace {

// Handlers catch at their outer edge and report through here, so a std::exception raised by a
// reaction ends in the log instead of travelling back into the environment that sent the
// notification.
void LogReactionFailure(const char* Where, const std::exception& E) {
    TVtrUtils::AddLogMessage(Where);
    TVtrUtils::AddLogMessage(String("Exception.Message is '") + E.what() + "'");
}

// OnItemDeleted tests this before anything else, so deleting some other kind of component neither
// opens nor closes the multi-delete bracket.
bool IsTrackedItem(const TComponent* Item) {
    return IsDataSetLike(Item) || dynamic_cast<const TField*>(Item) != nullptr ||
           dynamic_cast<const TCustomKyConnection*>(Item) != nullptr;
}

// The connection's name in its form, or the name of the link the form keeps by name.
String ReactSessionNameOf(const TComponent* DataSet) {
    // A live connection wins; the link kept by name is read only when there is none.
    if (const TCustomKyConnection* Connection = DataSetConnection(DataSet))
        return ide::ComponentPath(Connection);
    const String Kept = ide::KeptLink(DataSet, "Connection");
    // The kept link reads "Module.Name" and only the first dot splits it: "InvData.DataConn" gives
    // "DataConn", and "InvData.Frame1.Conn" gives "Frame1.Conn", the same form as a component
    // path. Without a dot there is no session.
    const size_t Dot = Kept.find('.');
    return Dot == String::npos ? String() : Kept.substr(Dot + 1);
}

// The modules other than its own that a dataset's links lead into, upper case: its
// connection's and its master source's (or those of the links its form keeps by name).
std::vector<String> LinkedModulesOf(const TComponent* DataSet) {
    const TComponent* Own = ide::DesignRootOf(DataSet);
    std::vector<String> Modules;
    auto Add = [&](const TComponent* Target, const String& Prop) {
        String Module;
        if (Target != nullptr) {
            // Links within the dataset's own form are left out: ResyncForm already finds that
            // form's datasets by form name, and the module index is there for the others.
            if (ide::DesignRootOf(Target) == Own) return;
            Module = ide::ComponentName(ide::DesignRootOf(Target));
        } else {
            // "InvData.DataConn" gives "InvData". For an empty link find returns npos, substr
            // yields an empty string, and the test below drops it.
            const String Kept = ide::KeptLink(DataSet, Prop);
            Module = Kept.substr(0, Kept.find('.'));
        }
        // ResyncForm and RenamedContainer search FByLinkedModule with upper-case names, so the
        // keys must be folded the same way.
        Module = UpperCase(Module);
        // A connection and a master source in the same module give one entry, not two. IndexLinks
        // relies on this: it erases one index entry per module name.
        if (!Module.empty() && std::find(Modules.begin(), Modules.end(), Module) == Modules.end())
            Modules.push_back(Module);
    };
    // Keep the order fixed, connection before master source: FollowLinks compares the whole vector
    // with the stored one, so another order would count as a change.
    Add(DataSetConnection(DataSet), "Connection");
    if (auto* Ky = KindCast<const TCustomKyDataSet>(DataSet))
        Add(Ky->MasterSource(), "MasterSource");
    return Modules;
}

} // namespace

// One notification stands for three events, told apart by which name is empty: both names given is
// a rename, only OldName a deletion, only NewName an insertion. A dormant list ignores them all.
void TDataSetList::OnComponentRenamed(TObject* Sender, TComponent* ComponentHandle,
                                      const String& OldName, const String& NewName) {
    if (!IsEventEnabled(deComponentRenamed) || FDormant || (OldName.empty() && NewName.empty()))
        return;
    auto* Notifier = dynamic_cast<TFormNotifier*>(Sender);
    ide::IFormEditor* Editor = Notifier != nullptr ? Notifier->FormEditor() : nullptr;
    TComponent* Component = nullptr;
    try {
        // The editor is needed for the module's file name, which becomes the unit name of an
        // inserted wrapper. A sender that is no form notifier, or has no editor, is ignored
        // without a log entry.
        if (Editor == nullptr) return;
        Component = ComponentHandle;
        if (!OldName.empty() && !NewName.empty())
            DoComponentRename(Sender, Component, OldName, NewName);
        else if (!OldName.empty())
            DoComponentDelete(Sender, Component);
        else
            DoComponentInserted(Sender, Component, Editor->GetModule()->GetFileName(), NewName);
    } catch (const std::exception& E) {
        LogReactionFailure("TDataSetList.OnComponentRenamed - failed!", E);
        String ClassText = Editor == nullptr      ? "<unable extract - Form editor is not valid>"
                           : Component == nullptr ? "unable extract component instance"
                                                  : Component->ClassName();
        TVtrUtils::AddLogMessage(
            Format("Params: OldName is %s, NewName is %s;\r\n\t\t\t\tClassType is %s",
                   {OldName, NewName, ClassText}));
    }
}

// Wraps a new dataset or connection and announces it; a field gets no wrapper of its own in the
// list but is added to its dataset's. The result is borrowed, as the list holds the reference, and
// null is also the normal result for a field.
TCustomComponentAttr* TDataSetList::DoComponentInserted(TObject* Sender, TComponent* Component,
                                                        const String& UnitName,
                                                        const String& Name) {
    if (!IsEventEnabled(deComponentInsert) || !FEvents || Component == nullptr) return nullptr;
    bool HasProject = static_cast<bool>(FSvcManager->GetActivePrj());
    if (IsDataSetLike(Component)) {
        if (!HasProject) return nullptr;
        auto Attr = MakeSharedObject<TDataSetAttr>(nullptr, Component->ClassName(),
                                                   FSvcManager.get(), this);
        // Form name, unit name and component must be set before FItem.Add, which files the wrapper
        // under all three. The component's address becomes the entry's key and is not renewed
        // later.
        Attr->SetFormName(ide::ComponentName(ide::DesignRootOf(Component)));
        Attr->SetUnitName(UnitName);
        Attr->SetComponent(Component);
        TCustomKyConnection* Connection = DataSetConnection(Component);
        Attr->SetSessionName(Connection != nullptr ? ide::ComponentPath(Connection) : String());
        Attr->SetComponentName(
            ide::ComponentPath(Component) == Name ? Name : ide::ComponentPath(Component));
        Attr->SetSelected(true);
        // The mark lasts until the first modification that follows. InternalOnItemModified and
        // ModifiedConnection read it to tell a component just announced from one that really
        // changed.
        Attr->SetInserted(true);
        FItem.Add(Attr.Get());
        // Must follow FItem.Add and precede the event: the links go on record silently, so a later
        // FollowLinks compares against them and does not report the starting state as a change.
        InitLinks(Attr.Get());
        FEvents->OnComponentInsert(Attr.Get());
        return Attr.Get();
    }
    if (auto* Connection = dynamic_cast<TCustomKyConnection*>(Component)) {
        if (!HasProject) return nullptr;
        auto Attr = MakeSharedObject<TConnectionAttr>(nullptr, Component->ClassName(),
                                                      FSvcManager.get(), this);
        Attr->SetFormName(ide::ComponentName(ide::DesignRootOf(Component)));
        Attr->SetUnitName(UnitName);
        Attr->SetComponent(Component);
        Attr->SetComponentName(Name);
        // ModifiedConnection compares the live state with this value to notice that the connection
        // was opened or closed.
        Attr->SetConnected(Connection->Connected());
        Attr->SetSelected(true);
        Attr->SetInserted(true);
        FConnectionItem.Add(Attr.Get());
        FEvents->OnComponentInsert(Attr.Get());
        return Attr.Get();
    }
    if (auto* Field = dynamic_cast<TField*>(Component)) {
        // An inherited field waits in the deferred queue with code 5, which DoRefreshChildObject
        // handles like 0, an addition. A field of the form itself is added at once, provided its
        // dataset has a wrapper.
        if (ide::IsFromAncestor(Field)) {
            FDefferedDescendantFieldCallBack->AddItem(Field, 5);
        } else if (TDataSetAttr* DataSetAttr = GetDataSetAttrByObj(Field->DataSet())) {
            DoRefreshChildObject(Sender, DataSetAttr, Field, Name, 0);
        }
    }
    return nullptr;
}

void TDataSetList::DoComponentRename(TObject* Sender, TComponent* Component, const String& OldName,
                                     const String& NewName) {
    if (!IsEventEnabled(deComponentRename) || !FEvents || Component == nullptr) return;
    if (IsDataSetLike(Component)) {
        if (TDataSetAttr* Attr = GetDataSetAttrByObj(Component)) {
            // The event goes out before the wrapper takes the new name, so a handler can still
            // read the old one from Attr. Form "InvData" and new name "Orders" are sent as
            // "InvData.Orders".
            FEvents->OnComponentRename(OldName, Format("%s.%s", {Attr->FormName(), NewName}), Attr);
            Attr->SetComponentName(NewName);
        }
    } else if (auto* Field = dynamic_cast<TField*>(Component)) {
        if (TDataSetAttr* Attr = GetDataSetAttrByObj(Field->DataSet()))
            DoRefreshChildObject(Sender, Attr, Field, NewName, 1);
    } else {
        // What remains may be a connection, a frame or a form; RenamedContainer sorts these out
        // and ignores other components.
        RenamedContainer(Component, OldName, NewName);
    }
}

// Removes nothing itself: dataset and connection wrappers are queued for the deferred delete and
// stay in the list until then. Fields are not handled here; OnItemDeleted takes them.
void TDataSetList::DoComponentDelete(TObject* /*Sender*/, TComponent* Component) {
    if (!IsEventEnabled(deComponentDelete) || Component == nullptr) return;
    // The last selection may still name the component that is going.
    ClearSelectionCache();
    // Positions need no re-numbering here: every change of the list keeps them current.
    if (IsDataSetLike(Component)) {
        if (TDataSetAttr* Attr = GetDataSetAttrByObj(Component))
            FDefferdDeleteDataSet->AddItem(Attr, false);
    } else if (dynamic_cast<TCustomKyConnection*>(Component) != nullptr) {
        TConnectionAttr* Connection = GetConnectionAttrByObj(Component);
        if (Connection == nullptr) return;
        // Datasets are matched by session name and form name, both ignoring case, not by their
        // live connection. Each match loses its session name and is queued for the session change,
        // so that it does not stay under a connection that is about to go.
        for (int32_t I = 0; I < FItem.Count(); ++I) {
            TDataSetAttr* Attr = FItem[I];
            if (SameText(Attr->SessionName(), Connection->ComponentName()) &&
                SameText(Attr->FormName(), Connection->FormName())) {
                FDefferedOnSessionChange->AddItem(Attr, false);
                Attr->SetSessionName(String());
            }
        }
        FDefferdDeleteDataSet->AddItem(Connection, false);
    }
}

// Action tells what happened to a field: 0 or 5 added, 1 renamed, 2 deleted. For a dataset
// component, every action but 2 refreshes its field definitions. Additions and deletions reach the
// tool window through deferred callbacks, a rename at once.
void TDataSetList::DoRefreshChildObject(TObject* /*Sender*/, TDataSetAttr* DataSetAttr,
                                        TComponent* Component, const String& Name, int32_t Action) {
    if (!IsEventEnabled(deRefershChildObject) || !FEvents || Component == nullptr) return;
    if (auto* Field = dynamic_cast<TField*>(Component)) {
        // Only a deletion may come without a dataset wrapper, which is then searched for by the
        // field. With the other actions a null wrapper ends the call below.
        if (DataSetAttr == nullptr && Action == 2) {
            int32_t Index;
            DataSetAttr = FindDataSetByFieldObj(Field, Index);
        }
        if (DataSetAttr == nullptr) return;
        if (Action == 0 || Action == 5) {
            // A null result from AddField means there is nothing to show, so nothing is queued.
            if (TFieldAttr* FieldAttr = DataSetAttr->AddField(Field, Name)) {
                FieldAttr->SetComponentName(Name);
                FDefferedAddField->AddItem(DataSetAttr, false);
            }
        } else if (Action == 1) {
            if (TFieldAttr* FieldAttr = DataSetAttr->FieldAttrByObject(Field)) {
                FieldAttr->SetComponentName(Name);
                FEvents->OnRefershChildObject(DataSetAttr, Name, 1);
            }
        } else if (Action == 2) {
            // The field's wrapper is only marked here. The callback is queued for the dataset's
            // wrapper even when the field has none any more.
            if (TFieldAttr* FieldAttr = DataSetAttr->FieldAttrByObject(Field))
                FieldAttr->SetDeleted(true);
            // A wrapper that the tool window's own delete took out still has its nodes.
            FDefferedDeleteField->AddItem(DataSetAttr, false);
        }
    } else if (dynamic_cast<TDataSet*>(Component) != nullptr && Action != 2) {
        if (TDataSetAttr* Attr = GetDataSetAttrByObj(Component)) FEvents->OnRefreshFieldDefs(Attr);
    }
}

// The notification names the designer but not what changed, so each selected component is treated
// as possibly modified and compared with its wrapper.
void TDataSetList::OnItemModified(TObject* /*Sender*/, ide::IDesigner* Designer) {
    if (!IsEventEnabled(deOnItemModified) || Designer == nullptr || FDormant || !FSvcManager ||
        !FSvcManager->GetActivePrj())
        return;
    auto Selections = ide::CreateSelectionList();
    try {
        Designer->GetSelections(*Selections);
        InternalOnItemModified(Designer, *Selections);
    } catch (const std::exception& E) {
        LogReactionFailure("TDataSetList.OnItemModified - failed!", E);
        // Describing the selection can fail as well, for instance on an entry that is already
        // gone. Such a second failure is dropped, as the first one is in the log by now.
        try {
            TVtrUtils::AddLogMessage("Contents designer selection is: ");
            for (int32_t I = 0; I < Selections->Count(); ++I)
                TVtrUtils::AddLogMessage(Format("SelectionList[%d].ClassName: ", {I}) +
                                         Selections->GetPersistent(I)->ClassName());
        } catch (...) {
        }
    }
}

// A missing wrapper is made through the insertion handler, so the tool window hears of it like any
// other insertion. The result is still null when insertion events are disabled or no project is
// active.
TDataSetAttr* TDataSetList::GetOrCreateDataSetAttr(TComponent* Component,
                                                   ide::IDesigner* Designer) {
    if (TDataSetAttr* Attr = GetDataSetAttrByObj(Component)) return Attr;
    DoComponentInserted(this, Component, Designer->ModuleFileName(), ide::ComponentName(Component));
    return GetDataSetAttrByObj(Component);
}

void TDataSetList::InternalOnItemModified(ide::IDesigner* Designer,
                                          ide::IDesignerSelections& Selections) {
    if (!FEvents) return;
    bool UpdateOpened = false;
    // ModifiedConnection may open an update on the tool window and sets UpdateOpened through the
    // reference. The destructor closes it however the loop ends, by break or exception too, and
    // one update serves all selected connections.
    struct TCloseBracket {
        TDataSetList& List;
        bool& Opened;
        ~TCloseBracket() {
            if (Opened && List.FEvents) List.FEvents->EndUpdate(true);
        }
    } Close{*this, UpdateOpened};
    for (int32_t I = 0; I < Selections.Count(); ++I) {
        TComponent* Item = Selections.Get(I);
        // A field definition the designer holds is no component: nothing to refresh.
        if (Item == nullptr) continue;
        if (IsDataSetLike(Item)) {
            TDataSetAttr* Attr = GetOrCreateDataSetAttr(Item, Designer);
            // Wrappers fail to appear because of the list's state (insertion events off, no
            // project), not because of this item, so the rest of the selection is given up. The
            // form is still queued for its resync after the loop.
            if (Attr == nullptr) break;
            const String Session = ReactSessionNameOf(Item);
            if (dynamic_cast<TDataSet*>(Item) != nullptr) {
                InternalUpdateFieldDefs(Attr, false, false);
                Attr->ValidateFieldDefs();
                // Must run before SetSessionName below: FollowDescendants compares each
                // descendant's session with the one Attr still carries, and that tells which
                // descendants were following it.
                FollowDescendants(Attr, Session);
            }
            // A wrapper just inserted with the right session was announced that way already and
            // needs no move. Inserted with "DataConn" and still on "DataConn", it is skipped once;
            // the mark is then cleared, and later modifications do queue it.
            if (!Attr->Inserted() || Attr->SessionName() != Session) {
                Attr->SetSessionName(Session);
                FDefferedOnSessionChange->AddItem(Attr, false);
            }
            Attr->SetInserted(false);
        } else if (auto* Field = dynamic_cast<TField*>(Item)) {
            if (Field->DataSet() == nullptr) continue;
            TDataSetAttr* DataSetAttr = GetOrCreateDataSetAttr(Field->DataSet(), Designer);
            if (DataSetAttr == nullptr) continue;
            TFieldAttr* FieldAttr = DataSetAttr->FieldAttrByObject(Field);
            // A field the model has not seen is added, and the comparisons below have nothing to
            // compare yet.
            if (FieldAttr == nullptr) {
                DoRefreshChildObject(this, DataSetAttr, Field, ide::ComponentName(Field), 0);
                continue;
            }
            // rmNone brings the known fields' places up to date without adding wrappers for
            // unknown ones.
            if (Field->DataSet()->Fields().IndexOf(Field) != FieldAttr->Index())
                RefreshFieldAttr(Field->DataSet(), DataSetAttr, rmNone);
            // FieldName can change while the component's name stays the same. Sending the rename
            // action with the unchanged component name lets the tool window hear of the field
            // again.
            if (FieldAttr->GetFieldName() != Field->FieldName()) {
                FieldAttr->SetFieldName(Field->FieldName());
                DoRefreshChildObject(this, DataSetAttr, Field, ide::ComponentName(Field), 1);
            }
        } else if (auto* Connection = dynamic_cast<TCustomKyConnection*>(Item)) {
            ModifiedConnection(Connection, UpdateOpened);
        } else if (Item != nullptr && Item == Designer->GetRoot()) {
            ModifiedForm(Item);
        }
    }
    // Queued whatever was selected, even nothing, because the change may have touched components
    // outside the selection.
    FDefferedResyncForm->AddForm(Designer->GetRoot());
}

// A field's place or a link may change without the component being selected (a property
// set on it directly, a link made by a drop): the form's datasets compare their fields'
// places and their links with the model's, and so do the datasets of other modules that
// link into the form.
void TDataSetList::ResyncForm(TComponent* Form) {
    if (Form == nullptr) return;
    // The model's datasets of the form, its frames' included: the cost follows the form's
    // datasets, not its fields nor the project. Held, as a reaction may drop a wrapper.
    std::vector<TSharedRef<TDataSetAttr>> Own;
    for (TDataSetAttr* Attr : FItem.InForm(ide::ComponentName(Form)))
        Own.push_back(TSharedRef<TDataSetAttr>::AddRefOf(Attr));
    // InForm returns the wrappers in hash order; sorting by index makes the reactions run in list
    // order.
    std::sort(Own.begin(), Own.end(),
              [](const auto& A, const auto& B) { return A->Index() < B->Index(); });
    for (const auto& Held : Own) {
        TDataSetAttr* Attr = Held.Get();
        TComponent* Item = Attr->Component();
        // Reactions to earlier datasets may have changed the list, so each wrapper is checked
        // again. Also skipped are datasets on another form whose name matches when case is
        // ignored, and a second wrapper of a component whose earliest wrapper is in the list.
        if (!FItem.Holds(Attr) || Item == nullptr || Item->InState(csDestroying) ||
            ide::DesignRootOf(Item) != Form || GetDataSetAttrByObj(Item) != Attr)
            continue;
        auto* DataSet = KindCast<TDataSet>(Item);
        // The cheap look at the places comes first, because RefreshFieldAttr searches the wrappers
        // by name for each field of the dataset.
        if (DataSet != nullptr && Attr->GetFieldCount() > 0 && !FieldPlacesKnown(*DataSet, *Attr))
            RefreshFieldAttr(DataSet, Attr, rmNone);
        FollowLinks(Attr, true);
    }
    std::vector<TDataSetAttr*> Linked;
    // The matches are copied before any is followed: FollowLinks may re-index a dataset, which
    // erases from this very map and would invalidate the iterator.
    auto [First, Last] = FByLinkedModule.equal_range(UpperCase(ide::ComponentName(Form)));
    for (auto It = First; It != Last; ++It)
        Linked.push_back(It->second);
    for (TDataSetAttr* Attr : Linked)
        FollowLinks(Attr, true);
}

// Compares the live component with what the wrapper has on record: FShownSession, FShownMaster and
// FLinkedModules. Each record is updated before the change is passed on, so a repeated or nested
// call finds no difference and reports nothing twice.
void TDataSetList::FollowLinks(TDataSetAttr* Attr, bool Notify) {
    TComponent* Component = Attr->Component();
    if (Component == nullptr || Attr->Deleted() || Component->InState(csDestroying)) return;
    // The component at hand: a change of the form costs no look-up per dataset.
    const String Session = TDataSetAttr::SessionNameOf(Component);
    if (Session != Attr->FShownSession) {
        // While FShownSession is still empty the session is only recorded; a move is noted only
        // away from a session that was on record.
        const bool Shown = Notify && !Attr->FShownSession.empty();
        Attr->FShownSession = Session;
        // Two spellings are kept. FShownSession includes the form's name and is compared with
        // MakeSessionName's results, as in "DataConn {InvData}"; SessionName is only the
        // connection's path, "DataConn".
        Attr->SetSessionName(ReactSessionNameOf(Component));
        if (Shown) NoteSessionChanged(Attr);
    }
    TDataSetAttr* Master = IntfGetMasterDataSet(Attr);
    // The master is remembered by its GUID, with 0 for none, so the record cannot turn into a
    // pointer to a wrapper that has gone.
    const int32_t MasterGuid = Master != nullptr ? Master->GetGuid() : 0;
    if (MasterGuid != Attr->FShownMaster) {
        Attr->FShownMaster = MasterGuid;
        // The definitions' refresh puts the dataset's master node again.
        if (Notify && FEvents) FEvents->OnRefreshFieldDefs(Attr);
    }
    std::vector<String> Modules = LinkedModulesOf(Component);
    if (Modules != Attr->FLinkedModules) IndexLinks(Attr, std::move(Modules));
}

void TDataSetList::IndexLinks(TDataSetAttr* Attr, std::vector<String> Modules) {
    // FLinkedModules is the record of the keys Attr is filed under, so the old entries must go
    // before it is overwritten; otherwise they would stay behind as raw pointers. Other datasets
    // share these keys, hence the search for Attr, and the loop stops because erase invalidates
    // the iterator.
    for (const String& Module : Attr->FLinkedModules) {
        auto [First, Last] = FByLinkedModule.equal_range(Module);
        for (auto It = First; It != Last; ++It)
            if (It->second == Attr) {
                FByLinkedModule.erase(It);
                break;
            }
    }
    Attr->FLinkedModules = std::move(Modules);
    for (const String& Module : Attr->FLinkedModules)
        FByLinkedModule.emplace(Module, Attr);
}

void TDataSetList::SyncLinks(TDataSetAttr* Attr) {
    // A wrapper outside the list must not be followed, as that would file a raw pointer to it in
    // FByLinkedModule.
    if (Attr != nullptr && FItem.Holds(Attr)) FollowLinks(Attr, true);
}

void TDataSetList::NoteSessionChanged(TDataSetAttr* Attr) {
    // The mark doubles as "already in FSessionChanges" and keeps a wrapper from being listed
    // twice. Whoever calls TakeSessionChanges must therefore clear it: while it stays set, a
    // further change is queued with the callback but not listed.
    if (!Attr->IsSessionChanged())
        FSessionChanges.push_back(TSharedRef<TDataSetAttr>::AddRefOf(Attr));
    Attr->SetSessionChanged(true);
    FDefferedOnSessionChange->AddItem(Attr, false);
}

std::vector<TDataSetAttr*> TDataSetList::TakeSessionChanges() {
    std::vector<TDataSetAttr*> Changed;
    // A wrapper may have lost its mark or left the list since it was noted. Clearing the vector
    // drops its references, so the returned pointers are borrowed from the list.
    for (const auto& Attr : FSessionChanges)
        if (Attr->IsSessionChanged() && FItem.Holds(Attr.Get())) Changed.push_back(Attr.Get());
    FSessionChanges.clear();
    return Changed;
}

void TDataSetList::RenamedContainer(TComponent* Component, const String& OldName,
                                    const String& NewName) {
    auto* Connection = dynamic_cast<TCustomKyConnection*>(Component);
    TConnectionAttr* ConnectionAttr =
        Connection != nullptr ? GetConnectionAttrByObj(Connection) : nullptr;
    if (ConnectionAttr != nullptr) {
        // Its group is renamed at once; the datasets that show it follow on the form's
        // next change, wherever they are.
        const String Old =
            MakeSessionName(ConnectionAttr->ComponentName(), ConnectionAttr->FormName());
        // Old had to be built from the wrapper's previous name, so the name changes only now.
        // Renaming "DataConn" to "MainConn" on InvData turns "DataConn {InvData}" into "MainConn
        // {InvData}".
        ConnectionAttr->SetComponentName(ide::ComponentPath(Connection));
        const String New = ConnectionSessionName(Connection);
        if (Old == New || New.empty()) return;
        FEvents->OnSessionRenamed(Old, New);
        // The datasets that showed it are below the renamed group already: those of its
        // form and those of other modules that link into it.
        std::vector<TDataSetAttr*> Shown = FItem.InForm(ConnectionAttr->FormName());
        auto [First, Last] = FByLinkedModule.equal_range(
            UpperCase(ide::ComponentName(ide::DesignRootOf(Connection))));
        for (auto It = First; It != Last; ++It)
            Shown.push_back(It->second);
        for (TDataSetAttr* Attr : Shown)
            if (Attr->FShownSession == Old) {
                // With the new name on record the next FollowLinks sees no change; otherwise it
                // would ask for a move of a dataset that is already below the renamed group.
                Attr->FShownSession = New;
                Attr->SetSessionName(ide::ComponentPath(Connection));
            }
        return;
    }
    if (Component->Owner() == nullptr) {
        // A form or data module: the links into it from other modules name it anew.
        ModifiedForm(Component);
        std::vector<TDataSetAttr*> Linked;
        // The index still files these datasets under the form's old name. FollowLinks reads their
        // links anew and re-files them, which is also why the matches are copied first.
        auto [First, Last] = FByLinkedModule.equal_range(UpperCase(OldName));
        for (auto It = First; It != Last; ++It)
            Linked.push_back(It->second);
        for (TDataSetAttr* Attr : Linked)
            FollowLinks(Attr, true);
        return;
    }
    if (dynamic_cast<ide::TInlineFrame*>(Component) == nullptr) return;
    // A frame: its components' names in the form begin with its name.
    (void)NewName;
    // Renaming a frame changes the path of everything on it: with Frame1 renamed to Frame2,
    // "Frame1.Orders" becomes "Frame2.Orders". The components' own names stay, so each wrapper
    // takes its name from the path again.
    ide::ForEachDesigned(*Component, [this](TComponent& Item) {
        const String Path = ide::ComponentPath(&Item);
        if (TDataSetAttr* Attr = IsDataSetLike(&Item) ? GetDataSetAttrByObj(&Item) : nullptr) {
            // Sent before SetComponentName below, because the old name is read from the wrapper.
            FEvents->OnComponentRename(Attr->ComponentName(),
                                       Format("%s.%s", {Attr->FormName(), Path}), Attr);
            Attr->SetComponentName(Path);
            // Its fields show their names through the frame too.
            for (int32_t I = 0; I < Attr->GetFieldCount(); ++I)
                if (TFieldAttr* Field = Attr->GetField(I); Field->Component() != nullptr)
                    Field->SetComponentName(ide::ComponentPath(Field->Component()));
            if (Attr->GetFieldCount() > 0) FEvents->OnRefershChildObject(Attr, String(), 2);
        } else if (dynamic_cast<TCustomKyConnection*>(&Item) != nullptr) {
            // The connection's own name has not changed, only its path. Passing the same name
            // twice is enough, since the connection branch reads neither argument and works from
            // the wrapper and the component.
            RenamedContainer(&Item, ide::ComponentName(&Item), ide::ComponentName(&Item));
        }
    });
}

// Each field the model knows is where the model last saw it (a look at each, no search).
bool TDataSetList::FieldPlacesKnown(TDataSet& DataSet, TDataSetAttr& Attr) {
    const TFields& Fields = DataSet.Fields();
    const int32_t Count = Fields.Count();
    for (const auto& Field : Attr.FFieldsList) {
        const TComponent* Known = Field->Component();
        const int32_t At = Field->Index();
        // The range test must come before Fields(At). If the model has A at 0 and B at 1 and the
        // dataset now holds B, A, then place 0 holds B and the answer is false. Fields the model
        // does not know do not affect the result.
        if (Known != nullptr && (At < 0 || At >= Count || Fields.Fields(At) != Known)) return false;
    }
    return true;
}

// The same dataset on inheriting forms follows its ancestor's connection, unless a
// descendant chose a connection of its own.
void TDataSetList::FollowDescendants(TDataSetAttr* Attr, const String& Session) {
    // Attr must still carry its old session name here, while Session is the new one.
    TCustomKyConnection* Connection = DataSetConnection(Attr->Component());
    for (TDataSetAttr* D = Attr->GetDescendant(); D != nullptr; D = D->GetDescendant()) {
        TComponent* DataSet = D->Component();
        if (DataSet == nullptr || !IsDataSetLike(DataSet)) continue;
        const bool SameSession = D->SessionName() == Attr->SessionName();
        // A descendant follows if it has no connection or still shows the ancestor's old session.
        // It gets the connection of the same name on its own form, not the ancestor's object; if
        // its form has no such wrapper, its connection is left alone.
        if (Connection != nullptr && (DataSetConnection(DataSet) == nullptr || SameSession)) {
            TConnectionAttr* Own = GetConnectionAttr(D->FormName(), ide::ComponentName(Connection));
            auto* Target =
                Own != nullptr ? dynamic_cast<TCustomKyConnection*>(Own->Component()) : nullptr;
            // The ancestor lost its connection: only descendants that shared its session lose
            // theirs as well.
            if (Target != nullptr) TVtrUtils::AssignConnections(DataSet, Target);
        } else if (Connection == nullptr && SameSession && DataSetConnection(DataSet) != nullptr) {
            TVtrUtils::AssignConnections(DataSet, nullptr);
        }
        if (D->SessionName() != Session) {
            D->SetSessionName(Session);
            FDefferedOnSessionChange->AddItem(D, false);
        }
    }
}

void TDataSetList::ModifiedForm(TComponent* Form) {
    const String FormName = ide::ComponentName(Form);
    TFormAttr* Attr = GetFormAttr(Form);
    bool Created = Attr == nullptr;
    if (Created) Attr = CreateFormAttr(Form);
    // A known form with the same name, ignoring case, needs no pass over the lists. A form wrapped
    // just now goes on, as its datasets may still carry another name.
    if (!Created && SameText(Attr->ComponentName(), FormName)) return;
    Attr->SetComponentName(FormName);
    Attr->SetFormName(FormName);
    String OldName;
    for (int32_t I = 0; I < FItem.Count(); ++I) {
        TDataSetAttr* DataSetAttr = FItem[I];
        TComponent* Component = DataSetAttr->Component();
        // Membership is decided by the live design root, since the form name in the wrapper is
        // what may be out of date.
        if (Component == nullptr || ide::DesignRootOf(Component) != Form ||
            DataSetAttr->FormName() == FormName)
            continue;
        OldName = DataSetAttr->FormName();
        DataSetAttr->SetFormName(FormName);
    }
    for (int32_t I = 0; I < FConnectionItem.Count(); ++I) {
        TConnectionAttr* ConnectionAttr = FConnectionItem[I];
        TComponent* Component = ConnectionAttr->Component();
        if (Component == nullptr || ide::DesignRootOf(Component) != Form ||
            ConnectionAttr->FormName() == FormName)
            continue;
        // The connection's group shows the form's name.
        const String Old =
            MakeSessionName(ConnectionAttr->ComponentName(), ConnectionAttr->FormName());
        // Old has to be taken before this and New after it: with the form renamed to StockData,
        // "DataConn {InvData}" becomes "DataConn {StockData}".
        ConnectionAttr->SetFormName(FormName);
        const String New = MakeSessionName(ConnectionAttr->ComponentName(), FormName);
        if (Old != New) FEvents->OnSessionRenamed(Old, New);
    }
    // OldName comes from the datasets just renamed, so a form none of whose datasets carried
    // another name sends no form rename.
    if (!OldName.empty()) FEvents->OnFormRenamed(OldName, FormName);
}

void TDataSetList::ModifiedConnection(TCustomKyConnection* Connection, bool& UpdateOpened) {
    TConnectionAttr* Attr = GetConnectionAttrByObj(Connection);
    if (Attr == nullptr) return;
    if (Connection->Connected() != Attr->Connected()) {
        Attr->SetConnected(Connection->Connected());
        // The caller closes the update. The flag keeps a second selected connection from opening
        // another, which the single EndUpdate would not balance.
        if (!UpdateOpened) {
            FEvents->BeginUpdate();
            UpdateOpened = true;
        }
        for (int32_t I = 0; I < FItem.Count(); ++I)
            if (DataSetConnection(FItem[I]->Component()) == Connection)
                InternalUpdateFieldDefs(FItem[I], true, false);
    }
    // The first modification after an insertion only uses up the mark; the name is not compared
    // until the next one.
    if (Attr->Inserted()) {
        Attr->SetInserted(false);
        return;
    }
    String NewName = ide::ComponentPath(Connection);
    if (SameText(Attr->ComponentName(), NewName)) return;
    // A copy is needed: the wrapper's own name is replaced while OldName is still in use.
    String OldName = Attr->ComponentName();
    // The wrappers take the new name when this guard is destroyed, after OnSessionRenamed has run
    // and even if it throws. During the event they still show the old name, and afterwards the
    // model matches the designer either way.
    struct TRenameSessions {
        TDataSetList& List;
        TConnectionAttr* Attr;
        const String& OldName;
        const String& NewName;
        ~TRenameSessions() {
            for (int32_t I = 0; I < List.FItem.Count(); ++I)
                if (List.FItem[I]->SessionName() == OldName &&
                    SameText(List.FItem[I]->FormName(), Attr->FormName()))
                    List.FItem[I]->SetSessionName(NewName);
            Attr->SetComponentName(NewName);
        }
    } Rename{*this, Attr, OldName, NewName};
    FEvents->OnSessionRenamed(
        MakeSessionName(OldName, ide::ComponentName(ide::DesignRootOf(Connection))),
        MakeSessionName(Connection));
}

// A null wrapper is a caller's error and raises; a wrapper without a live TDataSet, such as that
// of an SQL component, is passed over quietly. Field wrappers are refreshed before the
// definitions, and Force makes the event go out even when no definition changed.
void TDataSetList::InternalUpdateFieldDefs(TDataSetAttr* DataSetAttr, bool Force, bool NoClear) {
    if (DataSetAttr == nullptr) throw EAssertionFailed("DataSetAttr is nil");
    auto* DataSet = dynamic_cast<TDataSet*>(DataSetAttr->Component());
    if (DataSet == nullptr || DataSet->InState(csDestroying)) return;
    RefreshFieldAttr(DataSet, DataSetAttr, rmInclude);
    bool Changed = DataSetAttr->UpdateFieldDefs(NoClear);
    if ((Force || Changed) && FEvents) FEvents->OnRefershChildObject(DataSetAttr, String(), 0);
}

void TDataSetList::RefreshFieldAttr(TDataSet* DataSet, TDataSetAttr* DataSetAttr,
                                    TRefreshMode Mode) {
    if (!IsEventEnabled(deRefreshFieldAttr) || !FEvents || DataSet == nullptr ||
        DataSetAttr == nullptr)
        return;
    for (int32_t I = 0; I < DataSet->Fields().Count(); ++I) {
        TField* Field = DataSet->Fields()[I];
        String Name = ide::ComponentName(Field);
        TFieldAttr* FieldAttr = nullptr;
        // Fields are matched by component name, ignoring case, not by address or position.
        for (int32_t J = 0; J < DataSetAttr->GetFieldCount() && FieldAttr == nullptr; ++J)
            if (SameText(DataSetAttr->GetField(J)->ComponentName(), Name))
                FieldAttr = DataSetAttr->GetField(J);
        if (FieldAttr != nullptr) {
            if (FieldAttr->Index() != I) {
                // The event comes before SetIndex and carries both places: a field moved from 3 to
                // 1 is reported as 3, 1 while its wrapper still says 3.
                FEvents->OnFieldIndexModified(DataSetAttr, FieldAttr, FieldAttr->Index(), I);
                FieldAttr->SetIndex(I);
            }
            FieldAttr->SetComponentName(Name);
        } else if (Mode != rmNone && !Name.empty()) {
            DoRefreshChildObject(this, DataSetAttr, Field, Name, 0);
        }
    }
}

void TDataSetList::OnItemDeleted(TObject* Sender, ide::IDesigner* Designer, TComponent* Item) {
    if (!IsTrackedItem(Item) || !FEvents) return;
    try {
        if (Designer != nullptr) {
            auto Selections = ide::CreateSelectionList();
            Designer->GetSelections(*Selections);
            // Two or more selected components mean a multi-delete: selection events go off and one
            // update stays open, with FNeedEndUpdate recording it. If successive deletions read
            // counts of 3, 2 and 1, the first opens the update, the second leaves it open, and the
            // third closes it and turns selection events on again.
            if (Selections->Count() < 2) {
                EnableEvents(deSelectionChanged);
                if (FNeedEndUpdate) {
                    FNeedEndUpdate = false;
                    FEvents->EndUpdate(false);
                }
            } else {
                DisableEvents(deSelectionChanged);
                if (!FNeedEndUpdate) FEvents->BeginUpdate();
                FNeedEndUpdate = true;
            }
        }
        // Tested only after the bracket has been handled, so an update opened earlier is still
        // closed when deletions are disabled or the list is dormant.
        if (!IsEventEnabled(deOnItemDeleted) || FDormant) return;
        if (auto* Field = dynamic_cast<TField*>(Item)) {
            TDataSetAttr* Attr = GetDataSetAttrByObj(Field->DataSet());
            if (Attr == nullptr) return;
            // When an inherited field goes, the dataset's remaining fields are renumbered and
            // announced again before the deletion itself is passed on.
            if (ide::IsFromAncestor(Field)) {
                ResyncIndex();
                if (Attr->GetFieldCount() > 0) UpdateFieldsInfo(Attr);
            }
            DoRefreshChildObject(Sender, Attr, Field, ide::ComponentName(Field), 2);
        }
    } catch (const std::exception& E) {
        LogReactionFailure("TDataSetList.OnItemDeleted failed!", E);
        TVtrUtils::AddLogMessage("AItem class name is " + Item->ClassName());
    }
}

// The remaining fields of a dataset whose ancestor lost one: indexes and names again.
void TDataSetList::UpdateFieldsInfo(TDataSetAttr* DataSetAttr) {
    RefreshFieldAttr(DataSetAttr->GetDataSetComponent(), DataSetAttr, rmInclude);
    // The count is read after the refresh, which may have added wrappers. Each field that still
    // has a component is announced through the rename action.
    for (int32_t I = 0; I < DataSetAttr->GetFieldCount(); ++I) {
        TComponent* Field = DataSetAttr->GetField(I)->Component();
        if (Field != nullptr)
            DoRefreshChildObject(this, DataSetAttr, Field, ide::ComponentName(Field), 1);
    }
}

void TDataSetList::OnSelectionChanged(TObject* /*Sender*/, ide::IDesignerSelections* Selections) {
    if (!IsEventEnabled(deSelectionChanged) || Selections == nullptr || !FEvents) return;
    ClearSelectionCache();
    for (int32_t I = 0; I < Selections->Count(); ++I) {
        TComponent* Item = Selections->Get(I);
        if (Item == nullptr) continue;
        TCustomComponentAttr* Attr = nullptr;
        if (dynamic_cast<TField*>(Item) != nullptr)
            Attr = GetFieldAttrByObj(Item);
        else if (dynamic_cast<TCustomKyConnection*>(Item) != nullptr)
            Attr = GetConnectionAttrByObj(Item);
        else if (IsDataSetLike(Item))
            Attr = GetDataSetAttrByObj(Item);
        // Components the model does not wrap leave no trace in the cache.
        if (Attr == nullptr) continue;
        Attr->SetSelected(true);
        // The cache holds a counted reference, so a wrapper it names outlives its removal from the
        // list until the cache is cleared.
        FSelectionChache.push_back(TSharedRef<TCustomComponentAttr>::AddRefOf(Attr));
    }
    FEvents->OnSelectionChanged();
}

void TDataSetList::OnFileNotification(TObject* /*Sender*/, int32_t NotifyCode,
                                      const String& FileName, bool& /*Cancel*/) {
    // Only the opening of a file matters here, and Cancel is left untouched, so the list does not
    // stop the environment from opening one.
    if (!IsEventEnabled(deFileNotification) || NotifyCode != ide::ofnFileOpened) return;
    if (!IsUnitFileName(FileName) || !FSvcManager->IsModuleFromProject(FileName)) return;
    auto Module = FSvcManager->GetModuleSvc()->FindModule(FileName);
    if (!Module || FBuildInProgress) return;
    // The module's wrappers are read in before the event, so the tool window finds them when it
    // adds the unit.
    GetDsListFromModule(Module.Get());
    if (FEvents) FEvents->OnRefreshDatasetList(FileName, rmAdd);
}

void TDataSetList::OnProjectClose(TObject* /*Sender*/) {
    if (!IsEventEnabled(deProjectClose)) return;
    // Cleared before the event, so handlers of the project's closing do not meet its wrappers in
    // the list.
    Clear();
    if (FEvents) FEvents->OnProjectClosed();
}

void TDataSetList::OnModuleRenamed(TObject* /*Sender*/, const String& OldName,
                                   const String& NewName) {
    for (int32_t I = 0; I < FItem.Count(); ++I)
        if (FItem[I]->UnitName() == OldName) FItem[I]->SetUnitName(NewName);
}

} // namespace zemfa
