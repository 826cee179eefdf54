/*
 * The print dialog. Its first tab chooses the printer, shows a notice about the print system's
 * state, and edits the header texts, their font and a logo. Its second tab holds a tree of report
 * parts with tick states. Its buttons end the dialog with a result code. Execute sets
 * FPrintSettings, FillDialog fills both tabs from those settings and the config file, exec runs,
 * then StoreDialog writes everything back and the config is saved. FillDialog, BuildTree and
 * StoreDialog all dereference FPrintSettings, so they need Execute to have set it first.
 */
#include "print/forms/F_Print.h"

#include "foundation/controls/C_Memo.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/C_Panel.h"
#include "model/ConfigData.h"
#include "print/FontDialog.h"
#include "print/PrintJob.h"
#include "print/PrintSystem.h"
#include "print/PrintTypes.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QResizeEvent>
#include <QStaticText>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTextOption>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The state pictures: a box not ticked, a ticked box, a font sign.
QIcon StateIcon(QWidget* AWidget, TfrmPrint::TEntryState AState)
{
    // Draws into a transparent 16 by 16 pixmap: the font state gets a bold letter and returns
    // early, and every other state gets a check box indicator.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (AState == TfrmPrint::esFont) {
        QFont f = p.font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::darkBlue);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
        return QIcon(pm);
    }
    // initFrom takes the widget's palette and direction, and the widget's own style draws the
    // indicator, so it looks like that style's check boxes, inset one pixel on each side.
    QStyleOptionButton o;
    o.initFrom(AWidget);
    o.rect = QRect(1, 1, 14, 14);
    o.state = QStyle::State_Enabled | (AState == TfrmPrint::esOn ? QStyle::State_On : QStyle::State_Off);
    AWidget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &p, AWidget);
    return QIcon(pm);
}

// A picture file read with a limit on its size; a null image when it cannot
// be read.
QImage ReadPicture(const QString& AFile)
{
    QImageReader reader(AFile);
    // size() reads only the image header, so the pixel count is checked before any decoding; the
    // product is taken in qint64 so large sides cannot overflow int. For example, 8000 by 7000 is
    // 56,000,000 pixels and is refused. An invalid size, as for an unreadable file, also gives a
    // null image.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > 50'000'000)
        return QImage();
    return reader.read();
}

// A notice in lines as wide as its place: broken between words, and inside
// a word only where the word alone is wider than a line (a long server name
// or path in a cause), so that no text widens it, or the dialog, past its
// place.
//
// Its least height is the height of its lines at the width it has, and it
// tells no height for width. Qt gives a window the least size of its
// layout, in which a text wrapped by height for width counts as one line;
// and a tab widget holding such a text answers the preferred height of its
// pages as the height it needs, which the layout around it takes as its
// least. Told as the notice's least height, its lines are added to the
// dialog instead of taken from the groups below it.
class TNoticeLabel : public QLabel {
public:
    explicit TNoticeLabel(QWidget* AParent) : QLabel(AParent) { setTextFormat(Qt::PlainText); }

    QSize minimumSizeHint() const override
    {
        // Until a layout has given it its width, one line; some twenty
        // characters wide at least.
        const QMargins m = contentsMargins();
        // WA_Resized is set once something, usually the layout, has resized the label; from then
        // on the height is that of its wrapped lines at its present width.
        const int height = testAttribute(Qt::WA_Resized) ? heightForWidth(width())
                                                         : fontMetrics().height() + m.top() + m.bottom();
        // The width asked for never depends on the text, so a long cause cannot widen the dialog.
        return {fontMetrics().averageCharWidth() * 20 + m.left() + m.right(), height};
    }
    // The preferred size equals the least, so the layout gives the label no extra room of its own.
    QSize sizeHint() const override { return minimumSizeHint(); }
    int heightForWidth(int AWidth) const override
    {
        const QMargins m = contentsMargins();
        // The lines are measured at the width inside the margins, and rounded up so a fractional
        // text height never cuts off the last line.
        return int(std::ceil(Lines(AWidth - m.left() - m.right()).size().height())) + m.top() + m.bottom();
    }

protected:
    void resizeEvent(QResizeEvent* AEvent) override
    {
        QLabel::resizeEvent(AEvent);
        // Only a change of width can change the number of lines, so the layout is asked again only
        // then; a height-only resize needs no new minimum.
        if (AEvent->size().width() != AEvent->oldSize().width())
            updateGeometry();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        // Paints the same lines that heightForWidth measured, so the drawn text fits the height
        // the layout gave.
        painter.drawStaticText(contentsRect().topLeft(), Lines(contentsRect().width()));
    }

private:
    QStaticText Lines(int AWidth) const
    {
        QStaticText lines(text());
        lines.setTextFormat(Qt::PlainText);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        lines.setTextOption(option);
        // Keeps the width positive: a negative text width would turn wrapping off in QStaticText.
        lines.setTextWidth(std::max(AWidth, 1));
        // Preparing with the label's font lays the lines out now, so size() holds their real
        // height.
        lines.prepare(QTransform(), font());
        return lines;
    }
};

} // namespace

TfrmPrint::TfrmPrint(QWidget* AOwner) : TAutoPosForm(AOwner)
{
    setWindowTitle(QStringLiteral("Skriva ut"));
    // A fixed-size dialog with only a system menu and a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    layout->addWidget(FPages, 1);

    // Tab "Skrivare".
    auto* printerTab = new QWidget;
    auto* printerLayout = new QVBoxLayout(printerTab);
    auto* printerGroup = new TpelkGroupBox(QStringLiteral("Skrivare"), printerTab);
    auto* printerBox = new QVBoxLayout(printerGroup);
    auto* printerRow = new QHBoxLayout;
    printerBox->addLayout(printerRow);
    cbPrinters = new QComboBox(printerGroup);
    cbPrinters->setObjectName(QStringLiteral("cbPrinters"));
    btnPrinterSetup = new TPelkButton(QStringLiteral("Egenskaper"), printerGroup);
    printerRow->addWidget(cbPrinters, 1);
    printerRow->addWidget(btnPrinterSetup);
    lblPrinterState = new TNoticeLabel(printerGroup);
    lblPrinterState->setObjectName(QStringLiteral("lblPrinterState"));
    lblPrinterState->setStyleSheet(QStringLiteral("color: #a00000;"));
    // Stays hidden until FillPrinters has a state to report.
    lblPrinterState->hide();
    printerRow->setContentsMargins(0, 0, 0, 0);
    printerBox->addWidget(lblPrinterState);
    printerLayout->addWidget(printerGroup);
    connect(btnPrinterSetup, &QPushButton::clicked, this, [this] { EditPrinterSettings(); });

    auto* headerGroup = new TpelkGroupBox(QStringLiteral("Rubrik"), printerTab);
    auto* headerGrid = new QGridLayout(headerGroup);
    memoLeft = new TPelkMemo(headerGroup);
    memoRight = new TPelkMemo(headerGroup);
    memoLeft->setObjectName(QStringLiteral("memoLeft"));
    memoRight->setObjectName(QStringLiteral("memoRight"));
    for (TPelkMemo* m : {memoLeft, memoRight}) {
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setMinimumSize(180, 90);
    }
    headerGrid->addWidget(memoLeft, 0, 0);
    headerGrid->addWidget(memoRight, 0, 1);
    btnFont = new TPelkButton(QStringLiteral("Typsnitt"), headerGroup);
    headerGrid->addWidget(btnFont, 1, 0, Qt::AlignLeft);
    connect(btnFont, &QPushButton::clicked, this, [this] {
        // Before Execute has set the settings, the button does nothing. After the font is edited,
        // the header font is copied into both memos so they show it; the colour SetFont fills in
        // is not used.
        if (FPrintSettings == nullptr)
            return;
        EditFontSettings(FPrintSettings->Headers().Font(), this);
        QFont font = memoLeft->font();
        QColor colour;
        FPrintSettings->Headers().Font().SetFont(font, colour);
        memoLeft->setFont(font);
        memoRight->setFont(font);
    });
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(new QLabel(QStringLiteral("Logotyp"), headerGroup));
    imgLogo = new QLabel(headerGroup);
    imgLogo->setFrameShape(QFrame::Box);
    imgLogo->setFixedSize(120, 50);
    imgLogo->setAlignment(Qt::AlignCenter);
    logoRow->addWidget(imgLogo);
    btnLogo = new TPelkButton(QStringLiteral("Välj"), headerGroup);
    logoRow->addWidget(btnLogo);
    logoRow->addStretch(1);
    headerGrid->addLayout(logoRow, 2, 0, 1, 2);
    connect(btnLogo, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          QStringLiteral("Bitmap filer (*.bmp *.BMP)"));
        // A cancelled file dialog gives an empty name, and the logo stays as it was.
        if (!file.isEmpty() && QFileInfo(file).isFile())
            SetLogo(file);
    });
    printerLayout->addWidget(headerGroup, 1);
    FPages->addTab(printerTab, QStringLiteral("Skrivare"));

    // Tab "Markering".
    treeSelection = new QTreeWidget;
    treeSelection->setHeaderHidden(true);
    treeSelection->setRootIsDecorated(false);
    treeSelection->setItemsExpandable(false);
    treeSelection->setExpandsOnDoubleClick(false);
    treeSelection->setSelectionMode(QAbstractItemView::NoSelection);
    treeSelection->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No expand buttons: the tree is always fully expanded.
    treeSelection->setStyleSheet(QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));
    // Selection and editing are off, so a click is the only thing that changes an entry, through
    // EntryClicked.
    connect(treeSelection, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* I) { EntryClicked(I); });
    FPages->addTab(treeSelection, QStringLiteral("Markering"));

    auto* buttons = new QHBoxLayout;
    btnPrint = new TPelkButton(QStringLiteral("Skriva ut"), this);
    btnPreview = new TPelkButton(QStringLiteral("Förhandsgr"), this);
    btnPdf = new TPelkButton(PdfOutputCaption(), this);
    btnClose = new TPelkButton(QStringLiteral("Stäng"), this);
    btnPrint->setDefault(true);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnPreview);
    buttons->addWidget(btnPdf);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // Each button ends exec with its own code, which Execute turns into its result.
    connect(btnPrint, &QPushButton::clicked, this, [this] { done(mrPrint); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { done(mrPreview); });
    connect(btnPdf, &QPushButton::clicked, this, [this] { done(mrPdf); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrClose); });
    resize(460, 380);
}

QString TfrmPrint::FontText(TFontSettings& AFont)
{
    // Used as the text of the font entries, and set again after each font edit.
    return QStringLiteral("Typsnitt: %1 storlek = %2").arg(AFont.FontName()).arg(AFont.Size());
}

void TfrmPrint::SetState(QTreeWidgetItem* AItem, TEntryState AState)
{
    // The state is kept as an int under StateRole, where EntryClicked and StoreDialog read it
    // back; esNone shows no icon.
    AItem->setData(0, StateRole, int(AState));
    AItem->setIcon(0, AState == esNone ? QIcon() : StateIcon(treeSelection, AState));
}

QTreeWidgetItem* TfrmPrint::AddEntry(QTreeWidgetItem* AParent, const QString& AText, int ANumber, TEntryState AState)
{
    // Without a parent, the entry is a top-level item. NumberRole tells StoreDialog and
    // EntryClicked which setting the entry stands for; view entries and the view node carry zero.
    auto* item = AParent != nullptr ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(treeSelection);
    item->setText(0, AText);
    item->setData(0, NumberRole, ANumber);
    SetState(item, AState);
    return item;
}

void TfrmPrint::BuildTree()
{
    TPrintSettings& s = *FPrintSettings;
    const auto on = [](bool AValue) { return AValue ? esOn : esOff; };
    // Cleared first, so each Execute builds the tree afresh instead of adding to it.
    treeSelection->clear();
    AddEntry(nullptr, QStringLiteral("Projekt Information"), 1, on(s.ProjectInfo().Print()));
    AddEntry(nullptr, QStringLiteral("Mätningar"), 3, on(s.Measurements().Print()));
    AddEntry(nullptr, QStringLiteral("Källor"), 11, on(s.Sources().Print()));
    QTreeWidgetItem* model = AddEntry(nullptr, QStringLiteral("Typ"), 4, on(s.Model().Print()));
    QTreeWidgetItem* legend = AddEntry(model, QStringLiteral("Historik"), 5, on(s.Model().ContourLegend()));
    AddEntry(legend, FontText(s.Model().LegendFont()), 7, esFont);
    // Kept so that StoreDialog can tell the view entries, its children, from the others.
    FViewNode = AddEntry(model, QStringLiteral("Typsnitt"), 0, esNone);
    const QStringList& chosen = s.Model().Views();
    const QString current = TPrintModel::CurrentViewEntry();
    // An empty list of chosen views stands for the current view, so its entry is ticked then, or
    // when it is listed by name.
    AddEntry(FViewNode, current, 0, on(chosen.isEmpty() || chosen.contains(current)));
    for (int i = 0; i < s.Views().Count(); ++i) {
        const QString name = s.Views()[i]->Name();
        AddEntry(FViewNode, name, 0, on(chosen.contains(name)));
    }
    AddEntry(model, QStringLiteral("Buller Dos"), 8, on(s.NoiseDose().Print()));
    AddEntry(model, FontText(s.NoiseDose().Font()), 10, esFont);
    // Expanded at once, since the branch buttons are hidden and the items cannot be collapsed.
    treeSelection->expandAll();
}

void TfrmPrint::ShowLogo(const QString& AFile)
{
    // A file that cannot be read, or is too large, leaves the box empty; the tooltip shows the
    // path either way.
    const QImage img = ReadPicture(AFile);
    if (img.isNull()) {
        imgLogo->clear();
    } else {
        // Scaled four pixels smaller than the box so the frame stays visible, keeping the aspect
        // ratio.
        imgLogo->setPixmap(QPixmap::fromImage(
            img.scaled(imgLogo->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    imgLogo->setToolTip(AFile);
}

void TfrmPrint::SetLogo(const QString& AFile)
{
    ShowLogo(AFile);
    // The path goes to the config file, which Execute saves when the dialog closes.
    ConfigFile().SetLogoFile(AFile);
}

namespace {

QStringList MemoLines(const TPelkMemo* AMemo)
{
    const QString text = AMemo->toPlainText();
    // Empty text gives an empty list rather than one empty line, so an empty memo equals an empty
    // header list.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

} // namespace

void TfrmPrint::FillPrinters()
{
    cbPrinters->clear();
    // Cleared first, so a thrown error leaves the list unknown.
    FPrintersKnown = false;
    QString state;
    std::vector<TPrintQueue> queues;
    try {
        // PrintQueues can throw EPrintSystemError; its kind and cause choose the notice, and the
        // list stays empty.
        queues = PrintQueues();
        FPrintersKnown = true;
    } catch (const EPrintSystemError& e) {
        if (e.Kind() == TPrintFailure::NotAnswering)
            state = QStringLiteral("Utskriftssystemet svarar inte (%1).").arg(e.Cause());
        else if (e.Cause().isEmpty())
            state = QStringLiteral("Ingen skrivare är installerad.");
        else
            state = QStringLiteral("Ingen skrivare är installerad (utskriftssystemet kunde inte nås: %1).").arg(e.Cause());
    }
    // The printer chosen before wins; only when there is none does the default queue become the
    // choice.
    QString chosen = CurrentPrinterName();
    for (const TPrintQueue& q : queues) {
        cbPrinters->addItem(q.Name);
        if (chosen.isEmpty() && q.Default)
            chosen = q.Name;
    }
    // The system answered but has no queues.
    if (FPrintersKnown && queues.empty())
        state = QStringLiteral("Ingen skrivare är installerad.");
    if (!chosen.isEmpty() && cbPrinters->findText(chosen) < 0) {
        // The printer chosen before stays chosen: printing on it tells
        // the user that it has gone, instead of printing elsewhere.
        cbPrinters->addItem(chosen);
        // Only a known list can show that the printer has gone; otherwise the notice already says
        // why no list exists.
        if (FPrintersKnown)
            state = QStringLiteral("Skrivaren \"%1\" finns inte längre.").arg(chosen);
    }
    // Every "no printer" notice also points to the file output button.
    if (state.startsWith(QStringLiteral("Ingen")))
        state += QStringLiteral(" Med \"%1\" skrivs rapporten till en fil.").arg(PdfOutputCaption());
    // With nothing chosen, the first printer is taken; with no items at all, the combo keeps no
    // current item.
    cbPrinters->setCurrentIndex(chosen.isEmpty() ? 0 : cbPrinters->findText(chosen));
    lblPrinterState->setText(state);
    lblPrinterState->setVisible(!state.isEmpty());
    // The printer's own set-up dialog asks the print system itself, on this
    // thread: only once it has just answered.
    btnPrinterSetup->setEnabled(FPrintersKnown && !queues.empty());
}

void TfrmPrint::EditPrinterSettings()
{
    // Nothing to set up without a printer in the list.
    if (cbPrinters->currentIndex() < 0)
        return;
    // The selected name is made current first, so CurrentPrinterName and CurrentPrintOptions
    // belong to that printer.
    SetCurrentPrinter(cbPrinters->currentText());
    TPrintOptions options = CurrentPrintOptions();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(CurrentPrinterName());
    // A page layout is applied only when a valid one was stored; otherwise the printer keeps its
    // own.
    if (options.Page.isValid())
        printer.setPageLayout(options.Page);
    printer.setCopyCount(options.Copies);
    printer.setCollateCopies(options.Collate);
    QPrintDialog dialog(&printer, this);
    // Cancelling leaves the stored options as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    options.Copies = printer.copyCount();
    options.Collate = printer.collateCopies();
    options.Page = printer.pageLayout();
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        options.Sides = TPrintOptions::sdOneSided;
        break;
    case QPrinter::DuplexLongSide:
        options.Sides = TPrintOptions::sdLongEdge;
        break;
    case QPrinter::DuplexShortSide:
        options.Sides = TPrintOptions::sdShortEdge;
        break;
    case QPrinter::DuplexAuto:
        // Automatic duplex follows the orientation: long edge for portrait, short edge otherwise.
        options.Sides = options.Page.orientation() == QPageLayout::Portrait ? TPrintOptions::sdLongEdge
                                                                             : TPrintOptions::sdShortEdge;
        break;
    }
    // The printer's own options the dialog set (name, value, name, ...).
    options.Extra.clear();
    if (QPrintEngine* engine = printer.printEngine()) {
        const QStringList pairs = engine->property(QPrintEngine::PrintEnginePropertyKey(0xfe00)).toStringList();
        // The loop stops while a pair is still complete, so a trailing name without a value is
        // dropped.
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            options.Extra.append({pairs[i].toUtf8(), pairs[i + 1].toUtf8()});
    }
    SetCurrentPrintOptions(options);
    // The dialog can switch printers; the new name is added if missing, so the combo can show it.
    if (cbPrinters->findText(printer.printerName()) < 0)
        cbPrinters->addItem(printer.printerName());
    cbPrinters->setCurrentIndex(cbPrinters->findText(printer.printerName()));
}

void TfrmPrint::FillDialog()
{
    FillPrinters();
    const QString logo = ConfigFile().LogoFile();
    // A stored logo that no longer exists leaves the box as it was.
    if (!logo.isEmpty() && QFileInfo(logo).isFile())
        ShowLogo(logo);
    BuildTree();
    TPrintHeaders& headers = FPrintSettings->Headers();
    QFont font = memoLeft->font();
    QColor colour;
    // The memos take the header font, so they show the lines as the header will print them.
    headers.Font().SetFont(font, colour);
    memoLeft->setFont(font);
    memoRight->setFont(font);
    // The project's own header lines are shown; when it has none, the lines from the config file
    // are shown instead.
    memoLeft->setPlainText((headers.Left().isEmpty() ? ConfigFile().HeaderLeft() : headers.Left()).join('\n'));
    memoRight->setPlainText((headers.Right().isEmpty() ? ConfigFile().HeaderRight() : headers.Right()).join('\n'));
    // Remembered so that StoreDialog can tell whether the user edited the lines.
    FShownLeft = MemoLines(memoLeft);
    FShownRight = MemoLines(memoRight);
}

void TfrmPrint::EntryClicked(QTreeWidgetItem* AItem)
{
    if (AItem == nullptr || FPrintSettings == nullptr)
        return;
    const int state = AItem->data(0, StateRole).toInt();
    // Only on and off entries toggle; font entries and the view node keep their state.
    if (state == esOff)
        SetState(AItem, esOn);
    else if (state == esOn)
        SetState(AItem, esOff);
    const int number = AItem->data(0, NumberRole).toInt();
    // The font entries open the font editor at once and show the new font in their text.
    if (number == 7) {
        EditFontSettings(FPrintSettings->Model().LegendFont(), this);
        AItem->setText(0, FontText(FPrintSettings->Model().LegendFont()));
    } else if (number == 10) {
        EditFontSettings(FPrintSettings->Font(), this);
        AItem->setText(0, FontText(FPrintSettings->Font()));
    }
}

void TfrmPrint::StoreDialog()
{
    TPrintSettings& s = *FPrintSettings;
    // Header lines the user left as shown stay as the project has them (the
    // program's lines stand for none).
    const QStringList left = MemoLines(memoLeft);
    const QStringList right = MemoLines(memoRight);
    if (left != FShownLeft) {
        // Edited lines go both to the project and to the config file, so the next project without
        // lines gets them too.
        s.Headers().Left() = left;
        ConfigFile().HeaderLeft() = left;
    }
    if (right != FShownRight) {
        s.Headers().Right() = right;
        ConfigFile().HeaderRight() = right;
    }
    QStringList views;
    // Visits every item in the tree, children after their parents.
    for (QTreeWidgetItemIterator it(treeSelection); *it; ++it) {
        QTreeWidgetItem* item = *it;
        const bool on = item->data(0, StateRole).toInt() == esOn;
        // View entries are collected by name and skip the switch, since their number is zero.
        if (item->parent() == FViewNode && FViewNode != nullptr) {
            if (on)
                views << item->text(0);
            continue;
        }
        // The font entries, 7 and 10, fall to default: their fonts were stored as they were
        // edited.
        switch (item->data(0, NumberRole).toInt()) {
        case 1:
            s.ProjectInfo().SetPrint(on);
            break;
        case 3:
            s.Measurements().SetPrint(on);
            break;
        case 4:
            s.Model().SetPrint(on);
            break;
        case 5:
            s.Model().SetContourLegend(on);
            break;
        case 8:
            s.NoiseDose().SetPrint(on);
            break;
        case 11:
            s.Sources().SetPrint(on);
            break;
        default:
            break;
        }
    }
    // No view chosen stands for the current view, as the tree shows it.
    if (!(s.Model().Views().isEmpty() && views == QStringList{TPrintModel::CurrentViewEntry()}))
        s.Model().Views() = views;
    // The project information and noise dose fonts both take the settings' font, the one entry 10
    // edits.
    s.ProjectInfo().Font().Assign(s.Font());
    s.NoiseDose().Font().Assign(s.Font());
    if (cbPrinters->currentIndex() >= 0)
        SetCurrentPrinter(cbPrinters->currentText());
}

bool TfrmPrint::Execute(TPrintSettings& PrintSettings, TPrintOption& AResult)
{
    FPrintSettings = &PrintSettings;
    FillDialog();
    FPages->setCurrentIndex(0);
    const int result = exec();
    // Any code other than preview or file maps to the printer, even for Close; the caller uses it
    // only when Execute returns true.
    AResult = result == mrPreview ? poPreview : result == mrPdf ? poFile : poPrinter;
    // Stored however the dialog was closed.
    StoreDialog();
    // Saves the logo, header lines and printer choice that were written to the config.
    ConfigFile().Save();
    // True only for the print, preview and file buttons; the close button, or any other way of
    // closing, gives false.
    return result == mrPrint || result == mrPreview || result == mrPdf;
}
