#pragma once
// The PDF read options: which page of a PDF document becomes the background
// picture, and at which resolution it is rendered; and the wait while a
// page is rendered or a picture decoded.

#include "project/BG_Image.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TPelkIntegerEdit;

class TfrmBackgroundPDF : public QDialog {
    Q_OBJECT

public:
    explicit TfrmBackgroundPDF(QWidget* AParent = nullptr);

    // With no pages false and nothing shown. Otherwise the page edit allows 1
    // to NumberOfPages and shows 1; after the dialog PageNr is the page
    // chosen minus 1 and Resolution 200, 400 or 800; true when OK closed it.
    bool Execute(int NumberOfPages);

    int PageNr() const { return FPageNr; }
    int Resolution() const { return FResolution; }

    TPelkIntegerEdit* edPage = nullptr;
    QLabel* lblPageCount = nullptr;
    QComboBox* cbDPI = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    int FPageNr = 0;
    int FResolution = 200;
};

// The wait for a PDF page being rendered or a picture being decoded: what
// is made, the share done (a moving bar while it is not known) and
// "Avbryt". Modal, so that nothing reaches the project meanwhile while the
// windows keep painting. It closes itself, accepted, once the work has
// ended; "Avbryt", Escape and the window's close button reject it (the user
// cancelled).
class TfrmRenderProgress : public QDialog {
    Q_OBJECT

public:
    TfrmRenderProgress(const QString& AText, TRenderPoll APoll, QWidget* AParent = nullptr);

    QLabel* lblText = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Poll();

    TRenderPoll FPoll;
    QTimer* FTimer = nullptr;
};

// The render waiter the background's dialogs install: work that ends
// within ShowAfterMs shows nothing (the windows are kept painted, user input
// waits); a longer one shows TfrmRenderProgress until it ends or the user
// cancels.
bool WaitForRenderInDialog(const QString& AText, const TRenderPoll& APoll);
inline constexpr int RenderProgressShowAfterMs = 400;
