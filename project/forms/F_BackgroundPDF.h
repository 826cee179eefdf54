#pragma once
// The PDF read options: which page of a PDF document becomes the background
// picture, and at which resolution it is rendered.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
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
