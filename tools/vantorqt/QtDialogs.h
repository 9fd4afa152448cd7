// The modal forms and message boxes of the headless models, shown by Qt: the options
// dialog becomes its own window (TQtPreferencesDialog); another modal form becomes a
// dialog that draws its controls (trees as trees, the rest as labelled rectangles) and
// answers with the button the user pressed; a message box becomes a QMessageBox with the
// same buttons.
#pragma once

#include "widgets/Forms.h"
#include "winsim/MessageBox.h"

#include <QWidget>

namespace zemfa::qt {

class TQtMessageSink : public IMessageSink {
public:
    explicit TQtMessageSink(QWidget* Parent) : FParent(Parent) {}
    int32_t Show(const TMessageBoxRequest& Request) override;

private:
    QWidget* FParent;
};

// Answers TForm::ShowModal by showing the form in a dialog over Parent.
TModalHandler QtModalHandler(QWidget* Parent);

// Draws a headless form's controls at their bounds; tree views are live.
class TQtFormView : public QWidget {
public:
    TQtFormView(TForm& Form, std::function<void()> Changed, QWidget* Parent = nullptr);
    void Sync();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void AddTrees(TSimControl& Control, QPoint Origin);

    TForm& FForm;
    std::function<void()> FChanged;
    std::vector<QWidget*> FTrees;
};

} // namespace zemfa::qt
