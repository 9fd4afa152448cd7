// The data preview window: a dataset of the designed form shown in a grid, opened for
// the preview and left as it was found when the window closes.
#pragma once

#include "widgets/ActnList.h"
#include "widgets/DBCtrls.h"
#include "widgets/Forms.h"
#include "widgets/StatusBar.h"

#include <memory>

namespace zemfa {

class TDataSet;
class TDataSource;

inline constexpr const char* SVtrDataPreviewCaption = "Data preview";
inline constexpr const char* SVtrPreviewGridClass = "TZrDBGrid1";
inline constexpr const char* SVtrRecordCount = "Record count: %d";
inline constexpr const char* SVtrRecordNo = "RecordNo: %d";
// The caption the dataset wrapper gives: owner's and dataset's names.
inline constexpr const char* SVtrDataPreviewFmt = "Data Preview {%s.%s}";

class TfmDataPreview : public TForm {
public:
    explicit TfmDataPreview(TComponent* AOwner);
    ~TfmDataPreview() override;
    void BeforeDestruction() override;

    // Remembers whether the dataset is open now; Close restores that.
    void SetDataSet(TDataSet* DataSet);
    TDataSet* DataSet() const;

    // OnShow opens the dataset; OnClose restores Active, tells the form's designer,
    // detaches the dataset and hides the window (kept for the next preview).
    // Failures to open or close are shown in an error box, never raised.

    TActionList& Actions() const { return *FActions; }
    TAction& OpenAction() const { return *FOpenDataSet; }
    TAction& CloseAction() const { return *FCloseDataSet; }
    TAction& ExitAction() const { return *FExit; }
    TStatusBar& StatusBar() const { return *FStatusBar; }
    // The grid: an instance of the registered "TZrDBGrid1", else a TDBGrid.
    TSimDataControl& Grid() const { return *FDBGrid; }
    TDataSource& DataSource() const { return *FDataSource; }
    bool DataSetIsOpened() const { return FDataSetIsOpened; }

    // The actions' work: failures are shown, never raised.
    void OpenDataSet();
    void CloseDataSet();
    void RefreshActions();
    void DrawStatusBar();

private:
    class TPreviewLink;
    void FormShow();
    void FormClose();
    // Runs Action; what it raises is shown as a message and reported as false.
    bool Guarded(const std::function<void()>& Action);
    void SetActive(bool Value);

    TComponentPtr<TSimDataControl> FDBGrid;
    bool FDataSetIsOpened = false;
    TActionList* FActions = nullptr;
    TAction* FOpenDataSet = nullptr;
    TAction* FCloseDataSet = nullptr;
    TAction* FExit = nullptr;
    TStatusBar* FStatusBar = nullptr;
    TDBNavigator* FNavigator = nullptr;
    TDataSource* FDataSource = nullptr;
    std::unique_ptr<TPreviewLink> FLink;
};

} // namespace zemfa
