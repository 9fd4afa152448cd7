/*
 * Ties the grid, the navigator and the status bar's link to one TDataSource, so that attaching or
 * detaching a dataset there switches all three. SetDataSet has to run before the window is shown,
 * because it records the state that FormClose puts back, and FormShow then opens the dataset.
 * Opening and closing go through Guarded, after which RefreshActions reads the dataset's real
 * state, so a failed attempt leaves the actions correct.
 */
#include "vantor/VtrDataPreview.h"

#include "idesim/IdeIntf.h"
#include "rtl/DB.h"
#include "rtl/Streaming.h"
#include "vantor/VtrUtils.h"
#include "winsim/MessageBox.h"

namespace zemfa {
namespace {

// Prefers the registered grid class and falls back to TDBGrid when the class is not registered or
// is not a data control. Ownership leaves Made only after the cast succeeded; an object of the
// wrong type is destroyed with Made.
TComponentPtr<TSimDataControl> CreatePreviewGrid() {
    if (TComponentFactory Factory = GetClass(SVtrPreviewGridClass)) {
        TComponentPtr<TComponent> Made(Factory(nullptr));
        if (auto* Grid = dynamic_cast<TSimDataControl*>(Made.get())) {
            Made.release();
            return TComponentPtr<TSimDataControl>(Grid);
        }
    }
    return MakeComponent<TDBGrid>();
}

} // namespace

// Redraws the status bar on every move or change of the previewed dataset.
class TfmDataPreview::TPreviewLink : public TDataLink {
public:
    explicit TPreviewLink(TfmDataPreview& Form) : FForm(Form) {}

protected:
    void DataEvent(TDataEvent) override { FForm.DrawStatusBar(); }

private:
    TfmDataPreview& FForm;
};

TfmDataPreview::TfmDataPreview(TComponent* AOwner) : TForm(AOwner) {
    SetCaption(SVtrDataPreviewCaption);
    SetBounds(0, 0, 656, 411);
    FDataSource = NewComponent<TDataSource>(this);
    FActions = NewComponent<TActionList>(this);
    FOpenDataSet = FActions->NewAction("acOpenDataSet", "Open");
    FOpenDataSet->SetHint("Open DataSet");
    FOpenDataSet->OnExecute = [this](TObject*) { OpenDataSet(); };
    FCloseDataSet = FActions->NewAction("acCloseDataSet", "Close");
    FCloseDataSet->SetHint("Close DataSet");
    FCloseDataSet->OnExecute = [this](TObject*) { CloseDataSet(); };
    FExit = FActions->NewAction("acExit", "      Exit      ");
    FExit->SetHint("Exit");
    FExit->OnExecute = [this](TObject*) { Close(); };
    FNavigator = NewComponent<TDBNavigator>(this);
    FNavigator->SetBounds(0, 0, 250, 21);
    FNavigator->SetDataSource(FDataSource);
    FStatusBar = NewComponent<TStatusBar>(this);
    FStatusBar->SetParent(this);
    FStatusBar->AddPanel({}, 120);
    FStatusBar->AddPanel({}, 120);
    FStatusBar->AddPanel({}, 50);
    FDBGrid = CreatePreviewGrid();
    FDBGrid->SetParent(this);
    FDBGrid->SetBounds(0, 0, Width(), Height());
    FDBGrid->SetDataSource(FDataSource);
    FDBGrid->SetVisible(true);
    // The link is attached last, because its events lead to DrawStatusBar, which writes to panels
    // 0 and 1 and reads the data source.
    FLink = std::make_unique<TPreviewLink>(*this);
    FLink->SetDataSource(FDataSource);
    OnShow = [this](TObject*) { FormShow(); };
    OnClose = [this](TObject*) { FormClose(); };
}

TfmDataPreview::~TfmDataPreview() = default;

void TfmDataPreview::BeforeDestruction() {
    // The link goes first so that no dataset event reaches DrawStatusBar during the teardown. The
    // grid is held by a smart pointer and is released before the form's own destruction starts.
    FLink.reset();
    FDBGrid.reset();
    TForm::BeforeDestruction();
}

void TfmDataPreview::SetDataSet(TDataSet* DataSet) {
    FDataSource->SetDataSet(DataSet);
    FDataSetIsOpened = DataSet != nullptr && DataSet->Active();
}

TDataSet* TfmDataPreview::DataSet() const {
    return FDataSource->DataSet();
}

void TfmDataPreview::SetActive(bool Value) {
    if (TDataSet* Data = DataSet()) Data->SetActive(Value);
}

bool TfmDataPreview::Guarded(const std::function<void()>& Action) {
    try {
        Action();
        return true;
    } catch (const Exception& E) {
        TVtrUtils::AddLogMessage("TfmDataPreview - " + E.Message());
        MessageBox(E.Message(), "Error", MB_OK | MB_ICONERROR);
    } catch (const std::exception& E) {
        TVtrUtils::AddLogMessage(String("TfmDataPreview - ") + E.what());
        MessageBox(E.what(), "Error", MB_OK | MB_ICONERROR);
    }
    return false;
}

void TfmDataPreview::RefreshActions() {
    // The state is read from the dataset and not taken from the action just run, since opening or
    // closing may have failed.
    const bool Open = DataSet() != nullptr && DataSet()->Active();
    FOpenDataSet->SetEnabled(!Open);
    FCloseDataSet->SetEnabled(Open);
}

void TfmDataPreview::DrawStatusBar() {
    int32_t Count = 0;
    int32_t Number = 0;
    if (TDataSet* Data = DataSet(); Data != nullptr && Data->Active()) {
        Count = Data->RecordCount();
        Number = Data->RecNo();
    }
    FStatusBar->Panel(0).Text = Format(SVtrRecordCount, {Count});
    // A negative record number leaves the panel blank. A closed or missing dataset keeps both
    // values at 0, so the panels read "Record count: 0" and "RecordNo: 0".
    FStatusBar->Panel(1).Text = Number < 0 ? String() : Format(SVtrRecordNo, {Number});
}

void TfmDataPreview::OpenDataSet() {
    Guarded([this] { SetActive(true); });
    RefreshActions();
}

void TfmDataPreview::CloseDataSet() {
    Guarded([this] { SetActive(false); });
    RefreshActions();
}

void TfmDataPreview::FormShow() {
    OpenDataSet();
    DrawStatusBar();
}

void TfmDataPreview::FormClose() {
    TDataSet* Data = DataSet();
    if (Data != nullptr) {
        // Restoring and notifying are guarded separately, so a dataset that fails to return to its
        // old state does not keep the designer from being told.
        Guarded([this] { SetActive(FDataSetIsOpened); });
        Guarded([Data] {
            if (ide::IServices* Services = ide::IdeServices())
                if (ide::IDesigner* Designer = Services->FindRootDesigner(Data))
                    Designer->Modified();
        });
    }
    // Detaching must follow the restore, because SetActive reaches the dataset through the data
    // source and does nothing once that is empty.
    FDataSource->SetDataSet(nullptr);
    RefreshActions();
    DrawStatusBar();
}

} // namespace zemfa
