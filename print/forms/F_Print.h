#pragma once
// The print dialog: printer, page header texts with their font and the logo,
// and in a tree the parts of the report, the named views and the fonts of the
// legend and the report. Edits the project's print settings in place and the
// program-wide report texts (header lines, logo).

#include "foundation/controls/L_PelkForm.h"

class QComboBox;
class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TPelkButton;
class TPelkMemo;
class TPrintSettings;
class TFontSettings;

// The output chosen: the printer, a PDF file, the preview.
enum TPrintOption { poPrinter, poFile, poPreview };

class TfrmPrint : public TAutoPosForm {
    Q_OBJECT

public:
    // Modal results of the buttons.
    static constexpr int mrPrint = 1;
    static constexpr int mrClose = 2;
    static constexpr int mrPreview = 4;
    static constexpr int mrPdf = 8;
    // State pictures of the tree's entries.
    enum TEntryState { esNone = 0, esOff = 1, esOn = 2, esFont = 3 };
    // Roles of the entries' state and number.
    static constexpr int StateRole = Qt::UserRole + 1;
    static constexpr int NumberRole = Qt::UserRole + 2;

    explicit TfrmPrint(QWidget* AOwner = nullptr);

    // Fills the dialog from the settings, runs it modally and stores it back
    // however it was closed; true for print, preview and PDF.
    bool Execute(TPrintSettings& PrintSettings, TPrintOption& AResult);

    QTabWidget* PageControl() const { return FPages; }
    QTreeWidget* treeSelection;
    QComboBox* cbPrinters;
    TPelkMemo* memoLeft;
    TPelkMemo* memoRight;
    QLabel* imgLogo;
    TPelkButton* btnPrint;
    TPelkButton* btnPreview;
    TPelkButton* btnPdf;
    TPelkButton* btnClose;
    TPelkButton* btnFont;
    TPelkButton* btnLogo;
    TPelkButton* btnPrinterSetup;
    // What the print system said when the printers were asked for (hidden
    // when all is well).
    QLabel* lblPrinterState;

    // A click on an entry: switches it on or off, or edits its font.
    void EntryClicked(QTreeWidgetItem* AItem);
    // Shows the logo picture and makes it the program's logo.
    void SetLogo(const QString& AFile);

private:
    void FillDialog();
    // The print system's queues into the printer list (waits for it, the
    // window kept drawn), the current printer chosen.
    void FillPrinters();
    // The printer's own set-up dialog; what the user chose there becomes the
    // current print options.
    void EditPrinterSettings();
    void BuildTree();
    void StoreDialog();
    void ShowLogo(const QString& AFile);
    QTreeWidgetItem* AddEntry(QTreeWidgetItem* AParent, const QString& AText, int ANumber, TEntryState AState);
    void SetState(QTreeWidgetItem* AItem, TEntryState AState);
    static QString FontText(TFontSettings& AFont);

    TPrintSettings* FPrintSettings = nullptr;
    QTreeWidgetItem* FViewNode = nullptr;
    // The header lines as shown when the dialog was filled: lines left as
    // they were are not stored into the project's settings.
    QStringList FShownLeft;
    QStringList FShownRight;
    QTabWidget* FPages;
    // The print system answered the last query for its printers.
    bool FPrintersKnown = false;
};
