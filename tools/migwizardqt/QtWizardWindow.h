// The migration wizard's dialog in a real window: Qt widgets drawn from the headless
// dialog model (the side picture, the seven pages of a page control with hidden tabs,
// the buttons and their action list). Every click, choice and text goes to the model,
// and the widgets are drawn again from it after each.
#pragma once

#include "migwizard/JexWizard.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QStackedWidget;

namespace zemfa::qt {

// What a Browse button asks for: a file (an undo file) or a folder.
struct TChooseRequest {
    bool Folder = false;
    String Title;
    // The model's filter, "Undo files (*.reu)|*.reu|All files (*.*)|*.*".
    String Filter;
    String StartFolder;
};

// The chosen file or folder; nothing when the user cancelled.
using TChooser = std::function<std::optional<String>(const TChooseRequest& Request)>;

// The system's dialogs: QFileDialog for files and for folders.
TChooser QtChooser(QWidget* Parent);

class TQtWizardWindow : public QDialog {
public:
    // The folder dialog's title.
    static constexpr const char* SelectDirectoryTitle = "Select directory";
    static constexpr const char* UndoFileFilter = "Undo files (*.reu)|*.reu|All files (*.*)|*.*";

    // Form must have been shown (FormShow) and outlives the window. Without a chooser
    // the Browse buttons open the system's dialogs.
    TQtWizardWindow(TJexWizardForm& Form, TChooser Chooser, QWidget* Parent = nullptr);

    TJexWizardForm& Form() { return FForm; }
    // Draws the widgets again from the model.
    void Refresh();
    // The page control; its pages are named after the model's pages.
    QStackedWidget& Pages() { return *FPages; }
    // actBack, actNext, actFinish, actMakeBackup, actWriteLog.
    QAction* Action(const char* Name) const;
    // A control by the model's name (rbModeReplace, cbDirectory, btNext ...).
    QWidget* Control(const String& Name) const;
    // The texts the shown page draws (labels, captions, items, box texts), one each.
    std::vector<String> ShownTexts() const;
    // "NAME X Y WIDTH HEIGHT" lines of the window, the picture and the shown page.
    String LayoutText() const;

protected:
    void reject() override;
    // The dialog keeps its position in the model, which remembers it in the registry.
    void moveEvent(QMoveEvent* Event) override;

private:
    void BuildPages();
    void BuildButtons();
    void SyncFirstPages();
    void SyncLaterPages();
    void SyncActions();
    // Runs a model operation, draws again, and closes when the model closed.
    void Act(const std::function<void()>& Operation);
    void Choose(TChooseRequest Request, const std::function<void(const String&)>& Apply);

    TJexWizardForm& FForm;
    TChooser FChooser;
    QLabel* FPicture = nullptr;
    QStackedWidget* FPages = nullptr;
    bool FRefreshing = false;
};

} // namespace zemfa::qt
