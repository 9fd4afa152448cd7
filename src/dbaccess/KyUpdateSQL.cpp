/*
 * Keeps a text, an application command and a lazily made command for each statement kind and picks
 * which of them a dataset runs. StatementFor is the entry point: the application's command comes
 * first, otherwise GetSQLComponent supplies one holding the kind's text. Slot maps a kind to the
 * index shared by the three arrays. The dataset link is set through the dataset, which has access
 * to LinkDataSet, and Notification clears pointers to components that go away.
 */
#include "dbaccess/KyUpdateSQL.h"

#include "dbaccess/KyDataSet.h"
#include "rtl/SysUtils.h"

namespace zemfa {

TCustomKyUpdateSQL::TCustomKyUpdateSQL(TComponent* Owner) : TComponent(Owner) {}

TCustomKyUpdateSQL::~TCustomKyUpdateSQL() = default;

void TCustomKyUpdateSQL::BeforeDestruction() {
    for (TComponentPtr<TCustomKySQL>& Component : FSQLComponents)
        Component.reset();
    TComponent::BeforeDestruction();
}

// The range test relies on the kinds with a slot being contiguous in the enumeration, from
// stInsert to stRefresh. Adding one between them also means raising KindCount, which sizes the
// arrays.
bool TCustomKyUpdateSQL::HasSlot(TStatementType Kind) {
    return Kind >= TStatementType::stInsert && Kind <= TStatementType::stRefresh;
}

size_t TCustomKyUpdateSQL::Slot(TStatementType Kind) {
    if (!HasSlot(Kind)) DatabaseError(Format(SUpdateObjectNoKind, {int32_t(Kind)}));
    return size_t(Kind) - size_t(TStatementType::stInsert);
}

TKyDataSetClass TCustomKyUpdateSQL::DataSetClass() const {
    return [](const TCustomKyDataSet&) { return true; };
}

TKySQLClass TCustomKyUpdateSQL::SQLClass() const {
    return [] { return MakeComponent<TCustomKySQL>(); };
}

// FDataSet is not written here; the request goes to the dataset so that it can manage both ends.
// In the else branch FDataSet cannot be null, because equal values have already returned.
void TCustomKyUpdateSQL::SetDataSet(TCustomKyDataSet* Value) {
    if (Value == FDataSet) return;
    if (Value != nullptr)
        Value->SetUpdateObject(this);
    else
        FDataSet->SetUpdateObject(nullptr);
}

void TCustomKyUpdateSQL::LinkDataSet(TCustomKyDataSet* Value) {
    FDataSet = Value;
    if (Value != nullptr) FreeNotification(Value);
}

// The result is a reference, so the empty text for a kind without a slot must be a static object.
const String& TCustomKyUpdateSQL::SQL(TStatementType Kind) const {
    static const String None;
    return HasSlot(Kind) ? FSQL[Slot(Kind)] : None;
}

void TCustomKyUpdateSQL::SetSQL(TStatementType Kind, const String& Value) {
    FSQL[Slot(Kind)] = Value;
}

TCustomKySQL* TCustomKyUpdateSQL::GetObject(TStatementType Kind) const {
    return HasSlot(Kind) ? FObjects[Slot(Kind)] : nullptr;
}

// The command is not owned. The free notification lets the slot be emptied when it is destroyed.
void TCustomKyUpdateSQL::SetObject(TStatementType Kind, TCustomKySQL* Value) {
    FObjects[Slot(Kind)] = Value;
    if (Value != nullptr) FreeNotification(Value);
}

// A text of blanks counts as none. An existing command is reused and gets the text again only if
// it differs, so a later SetSQL takes effect at the next call.
TCustomKySQL* TCustomKyUpdateSQL::GetSQLComponent(TStatementType Kind) {
    if (Trim(SQL(Kind)).empty()) return nullptr;
    TComponentPtr<TCustomKySQL>& Component = FSQLComponents[Slot(Kind)];
    if (Component == nullptr) Component = SQLClass()();
    if (Component->Text() != FSQL[Slot(Kind)]) Component->SetText(FSQL[Slot(Kind)]);
    return Component.get();
}

TCustomKySQL* TCustomKyUpdateSQL::StatementFor(TStatementType Kind,
                                               const TCustomKyDataSet& DataSet) {
    if (TCustomKySQL* Object = GetObject(Kind)) {
        // The application's command keeps the connection it was given.
        if (Object->GetConnection() == nullptr) {
            Object->SetConnection(DataSet.UsedConnection());
            Object->SetTransaction(DataSet.UsedUpdateTransaction());
        }
        return Object;
    }
    TCustomKySQL* Component = GetSQLComponent(Kind);
    if (Component == nullptr) return nullptr;
    // Unlike an application command, this one is bound again on every call, so it follows a
    // dataset whose connection or transaction has changed.
    Component->SetConnection(DataSet.UsedConnection());
    Component->SetTransaction(DataSet.UsedUpdateTransaction());
    // The dataset's post decides about committing.
    Component->SetAutoCommit(false);
    return Component;
}

void TCustomKyUpdateSQL::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FDataSet) FDataSet = nullptr;
    // The loop does not stop at a match, since one command may be set for several kinds.
    for (TCustomKySQL*& Object : FObjects)
        if (Object == AComponent) Object = nullptr;
}

} // namespace zemfa
