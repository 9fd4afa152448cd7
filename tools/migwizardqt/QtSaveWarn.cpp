/*
 * Shows the save warning as a modal dialog built anew from the form's texts at each call of the
 * returned handler, and answers mrYes or mrNo.
 */
#include "migwizardqt/QtSaveWarn.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace zemfa::qt {

TSaveWarnHandler QtSaveWarnHandler(QWidget* Parent) {
    return [Parent](TSaveWarnForm& Form) -> int32_t {
        QDialog Dialog(Parent);
        Dialog.setWindowTitle(QString::fromStdString(Form.Caption));
        // The layout belongs to Dialog and gives it the widgets added below, so they go when the
        // handler returns.
        auto* Grid = new QGridLayout(&Dialog);
        auto* Icon = new QLabel;
        Icon->setPixmap(Dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32));
        Grid->addWidget(Icon, 0, 0, 2, 1, Qt::AlignTop);
        Grid->addWidget(new QLabel(QString::fromStdString(Form.lblWarn)), 0, 1, 1, 2);
        Grid->addWidget(new QLabel("Note:"), 1, 1);
        Grid->addWidget(new QLabel(QString::fromStdString(Form.lblNote)), 1, 2);
        auto* DontAsk = new QCheckBox(QString::fromStdString(Form.chkDontAskCaption));
        DontAsk->setChecked(Form.chkDontAsk);
        Grid->addWidget(DontAsk, 2, 1, 1, 2);
        auto* Buttons = new QHBoxLayout;
        Buttons->addStretch();
        auto* Yes = new QPushButton(QString::fromStdString(Form.OKBtnCaption));
        auto* No = new QPushButton(QString::fromStdString(Form.CancelBtnCaption));
        Yes->setDefault(true);
        QObject::connect(Yes, &QPushButton::clicked, &Dialog, &QDialog::accept);
        QObject::connect(No, &QPushButton::clicked, &Dialog, &QDialog::reject);
        Buttons->addWidget(Yes);
        Buttons->addWidget(No);
        Grid->addLayout(Buttons, 3, 0, 1, 3);
        // Escape and closing the window end here too and count as No. The form's chkDontAsk then
        // keeps its old value, whatever the box shows; it is written back after Yes alone.
        if (Dialog.exec() != QDialog::Accepted) return mrNo;
        Form.chkDontAsk = DontAsk->isChecked();
        return mrYes;
    };
}

} // namespace zemfa::qt
