/*
 * Provides two dialogs used when a background PDF is read: one to choose a page and render
 * resolution, and one to show a render's progress. WaitForRenderInDialog first waits for
 * RenderProgressShowAfterMs without any window. Only if the render is still running does it open a
 * modal progress dialog, which polls the render state every 50 ms and closes itself when the
 * render ends. Its cancel button rejects the dialog, and that becomes the false result.
 */
#include "project/forms/F_BackgroundPDF.h"

#include "foundation/L_ProgramInfo.h"
#include "foundation/controls/C_Edits.h"
#include "project/forms/BackgroundDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TfrmBackgroundPDF::TfrmBackgroundPDF(QWidget* AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("PDF read options"));
    auto* Grid = new QGridLayout;
    Grid->addWidget(new QLabel(QStringLiteral("Page:"), this), 0, 0);
    edPage = new TPelkIntegerEdit(this);
    edPage->setObjectName(QStringLiteral("edPage"));
    Grid->addWidget(edPage, 0, 1);
    lblPageCount = new QLabel(this);
    lblPageCount->setObjectName(QStringLiteral("lblPageCount"));
    Grid->addWidget(lblPageCount, 0, 2);
    Grid->addWidget(new QLabel(QStringLiteral("Resolution"), this), 1, 0);
    cbDPI = new QComboBox(this);
    cbDPI->setObjectName(QStringLiteral("cbDPI"));
    // The item order matches the index switch in Execute: 0 is 200, 1 is 400, 2 is 800 dpi.
    cbDPI->addItems({QStringLiteral("200 dpi"), QStringLiteral("400 dpi"), QStringLiteral("800 dpi")});
    cbDPI->setCurrentIndex(0);
    Grid->addWidget(cbDPI, 1, 1, 1, 2);

    auto* Buttons = DialogButtonRow(this, btnOK, btnCancel, true);

    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Grid);
    Main->addLayout(Buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool TfrmBackgroundPDF::Execute(int NumberOfPages)
{
    // With no pages the dialog is never shown.
    if (NumberOfPages <= 0)
        return false;
    edPage->SetMinValue(1);
    edPage->SetMaxValue(NumberOfPages);
    edPage->SetValue(1);
    lblPageCount->setText(QStringLiteral("(1 - %1)").arg(NumberOfPages));
    const bool bOK = exec() == QDialog::Accepted;
    // The page is read even after Cancel, clamped and made zero-based: with 5 pages, an entry of 7
    // gives page index 4.
    FPageNr = std::clamp(edPage->Value(), 1, NumberOfPages) - 1;
    switch (cbDPI->currentIndex()) {
    case 1:
        FResolution = 400;
        break;
    case 2:
        FResolution = 800;
        break;
    default:
        FResolution = 200;
        break;
    }
    return bOK;
}

TfrmRenderProgress::TfrmRenderProgress(const QString& AText, TRenderPoll APoll, QWidget* AParent)
    : QDialog(AParent), FPoll(std::move(APoll))
{
    setWindowTitle(ProgramTitle);
    // Application-wide modality blocks every window while a render runs.
    setWindowModality(Qt::ApplicationModal);
    lblText = new QLabel(AText, this);
    lblText->setObjectName(QStringLiteral("lblText"));
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setMinimumWidth(320);
    // The share done in digits 0-9, as the program's other numbers.
    pbProgress->setLocale(QLocale::c());
    btnCancel = new QPushButton(QStringLiteral("Avbryt"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnCancel);
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(lblText);
    Main->addWidget(pbProgress);
    Main->addLayout(Buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    FTimer = new QTimer(this);
    FTimer->setInterval(50);
    connect(FTimer, &QTimer::timeout, this, [this] { Poll(); });
    FTimer->start();
    // The first poll runs at once, so the bar shows a state before the first timer tick.
    Poll();
}

void TfrmRenderProgress::Poll()
{
    try {
        const TRenderPollState State = FPoll();
        // Before exec (a render that ended as the form was made) too: the
        // next tick then closes it.
        if (State.Ended) {
            accept();
            return;
        }
        // A negative share turns the bar into a busy indicator, because a 0..0 range has no value
        // to show.
        if (State.Progress < 0) {
            pbProgress->setRange(0, 0);
        } else {
            pbProgress->setRange(0, 100);
            pbProgress->setValue(State.Progress);
        }
    } catch (...) {
        // A progress display never stops the render; the end is asked again.
    }
}

bool WaitForRenderInDialog(const QString& AText, const TRenderPoll& APoll)
{
    // A render that ends within the delay never opens a window.
    if (WaitForRenderEnd(APoll, RenderProgressShowAfterMs))
        return true;
    TfrmRenderProgress Form(AText, APoll, QApplication::activeWindow());
    // Accepted only when a poll saw the end; Cancel gives false.
    return Form.exec() == QDialog::Accepted;
}
