/*
 * Serves as the background side panel, showing and changing a CAD drawing, picture or PDF page
 * background, its scale, and the list of drawn lines and texts. Initialize hands over the owner's
 * callbacks and the view scaler, and SetData then hands over the background objects, which the
 * form points to but never deletes. UpdateForm copies their state into the controls, and user
 * actions go out through Action to the owner's callback. Loading a file is left to the FOnLoadFile
 * callback, which is expected to call SetData with the new objects before it returns. FDontReact
 * is set while the form writes its own controls, and Action and the click handlers ignore events
 * while it is set.
 */
#include "project/forms/F_Background.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/L_Strings.h"
#include "foundation/L_ValueScope.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "foundation/controls/L_PelkForm.h"
#include "geometry/L_GeoInfo.h"
#include "model/Observer.h"
#include "model/Preferences.h"
#include "model/QIRData.h"
#include "project/BG_Image.h"
#include "project/CADWrapper.h"
#include "project/DrawingElements.h"
#include "project/forms/F_CADLayers.h"
#include "project/forms/F_Calibrate.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The number of a text in the user's format; NaN when it is not one.
double UserNumber(const QString& AText)
{
    // Qt's default locale supplies the decimal point; an empty one falls back to '.' so that at(0)
    // always has a character to read.
    const QString Point = QLocale().decimalPoint();
    return StrToFloatSep(AText, Point.isEmpty() ? QLatin1Char('.') : Point.at(0), std::nan(""));
}

QString UserText(double AValue)
{
    // Many digits keep the text close to the stored scale, so re-reading an untouched edit in
    // ApplyScale gives back the same value and changes nothing.
    return FloatToStrDigits(AValue, 18);
}

// The picture on the clipboard. One that another program put there comes
// as the bytes of a picture file ("image/png", ...): its size is read before
// it is decoded, and one of more than AMaxPixels is not decoded but its
// size given in ATooLarge. A null picture when there is none to be had.
QImage ClipboardPicture(const QMimeData* AData, double AMaxPixels, QSize& ATooLarge)
{
    // Records whether any "image/" format was offered; if one was but none decoded, imageData is
    // not tried and the result is null.
    bool bEncoded = false;
    for (const QString& Format : AData->formats()) {
        if (!Format.startsWith(QLatin1String("image/")))
            continue;
        bEncoded = true;
        QByteArray Bytes = AData->data(Format);
        // The bytes are read through an in-memory device, so QImageReader can read the file
        // header's size without decoding the pixels.
        QBuffer Buffer(&Bytes);
        Buffer.open(QIODevice::ReadOnly);
        QImageReader Reader(&Buffer);
        const QSize Size = Reader.size();
        // A format whose header gives no size is skipped and the next format is tried.
        if (!Size.isValid())
            continue;
        // The product is taken in double: 50000 x 50000 is 2.5e9 pixels, which would overflow an
        // int.
        if (double(Size.width()) * Size.height() > AMaxPixels) {
            ATooLarge = Size;
            return QImage();
        }
        // A format whose full decode fails falls through to the next offered format.
        const QImage Picture = Reader.read();
        if (!Picture.isNull())
            return Picture;
    }
    // A picture of this program's own is on the clipboard as it is.
    return bEncoded ? QImage() : qvariant_cast<QImage>(AData->imageData());
}

}  // namespace

TfrmBackground::TfrmBackground(QWidget* AOwner) : QWidget(AOwner)
{
    setWindowTitle(QStringLiteral("Område"));
    // The file chooser starts in the folder kept in the preferences.
    FBGFolder = TPreferences::GetInstance().BackgroundFolder();

    auto* Main = new QVBoxLayout(this);

    auto* FileGroup = new QGroupBox(QStringLiteral("Bakgrundsfil"), this);
    auto* FileGrid = new QGridLayout(FileGroup);
    chkDisplay = new QCheckBox(QStringLiteral("Visa"), FileGroup);
    chkDisplay->setObjectName(QStringLiteral("chkDisplay"));
    FileGrid->addWidget(chkDisplay, 0, 0, 1, 4);
    FileGrid->addWidget(new QLabel(QStringLiteral("Fil"), FileGroup), 1, 0);
    edBackgroundFile = new QLineEdit(FileGroup);
    edBackgroundFile->setObjectName(QStringLiteral("edBackgroundFile"));
    edBackgroundFile->setReadOnly(true);
    // The read-only edit opens the file chooser on a click, Enter or Space, as handled in
    // eventFilter.
    edBackgroundFile->installEventFilter(this);
    FileGrid->addWidget(edBackgroundFile, 1, 1, 1, 2);
    pbar = new QProgressBar(FileGroup);
    pbar->setRange(0, 100);
    // The share done in digits 0-9, as the program's other numbers.
    pbar->setLocale(QLocale::c());
    pbar->hide();
    // The bar shares the edit's grid cell; LoadBackgroundFile shows one in place of the other
    // while a file loads.
    FileGrid->addWidget(pbar, 1, 1, 1, 2);
    btnOpen = new QPushButton(QStringLiteral("..."), FileGroup);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setToolTip(QStringLiteral("Öppna"));
    btnOpen->setMaximumWidth(40);
    FileGrid->addWidget(btnOpen, 1, 3);
    // Why the file named is not shown, in full, under its name; shown only
    // while there is a cause.
    lblCause = new QLabel(FileGroup);
    lblCause->setObjectName(QStringLiteral("lblCause"));
    lblCause->setTextFormat(Qt::PlainText);
    lblCause->setWordWrap(true);
    QPalette CauseColours = lblCause->palette();
    CauseColours.setColor(QPalette::WindowText, Qt::red);
    lblCause->setPalette(CauseColours);
    lblCause->hide();
    // Row 2 puts the cause directly under the file name, spanning the edit and the open button.
    FileGrid->addWidget(lblCause, 2, 1, 1, 3);
    FileGrid->addWidget(new QLabel(QStringLiteral("Skala"), FileGroup), 3, 0);
    FileGrid->addWidget(new QLabel(QStringLiteral("1 [m] ="), FileGroup), 3, 1);
    edScaleTo = new QLineEdit(QStringLiteral("1"), FileGroup);
    edScaleTo->setObjectName(QStringLiteral("edScaleTo"));
    FileGrid->addWidget(edScaleTo, 3, 2);
    FileGrid->addWidget(new QLabel(QStringLiteral("[enhet]"), FileGroup), 3, 3);
    btnCalibrate = new QPushButton(QStringLiteral("Kalibrera"), FileGroup);
    btnCalibrate->setObjectName(QStringLiteral("btnCalibrate"));
    FileGrid->addWidget(btnCalibrate, 4, 2, 1, 2);
    // In Qt widget text "&&" shows a single ampersand rather than marking a shortcut letter.
    chkBlackWhite = new QCheckBox(QStringLiteral("Svart && Vit"), FileGroup);
    chkShowText = new QCheckBox(QStringLiteral("Visa Text"), FileGroup);
    btnLayers = new QPushButton(QStringLiteral("Lager"), FileGroup);
    btnLayers->setObjectName(QStringLiteral("btnLayers"));
    FileGrid->addWidget(chkBlackWhite, 5, 0, 1, 2);
    FileGrid->addWidget(chkShowText, 5, 2);
    FileGrid->addWidget(btnLayers, 5, 3);
    Main->addWidget(FileGroup);

    auto* LinesGroup = new QGroupBox(QStringLiteral("Linjer och texter"), this);
    auto* LinesBox = new QVBoxLayout(LinesGroup);
    chkDisplayLabels = new QCheckBox(QStringLiteral("Visa"), LinesGroup);
    chkDisplayLabels->setObjectName(QStringLiteral("chkDisplayLabels"));
    LinesBox->addWidget(chkDisplayLabels);
    lvLines = new QTreeWidget(LinesGroup);
    lvLines->setObjectName(QStringLiteral("lvLines"));
    lvLines->setColumnCount(2);
    lvLines->setHeaderLabels({QStringLiteral("Typ"), QStringLiteral("Info")});
    lvLines->setColumnWidth(0, 75);
    lvLines->setColumnWidth(1, 225);
    lvLines->setRootIsDecorated(false);
    lvLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvLines->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LinesBox->addWidget(lvLines);
    // This layout has no parent until addLayout below gives it one.
    auto* Buttons = new QGridLayout;
    btnEditItem = new QPushButton(QStringLiteral("Redigera"), LinesGroup);
    btnDelete = new QPushButton(QStringLiteral("Radera"), LinesGroup);
    btnAddLine = new QPushButton(QStringLiteral("Ny linje"), LinesGroup);
    btnAddLabel = new QPushButton(QStringLiteral("Ny text"), LinesGroup);
    Buttons->addWidget(btnEditItem, 0, 0);
    Buttons->addWidget(btnDelete, 0, 1);
    Buttons->addWidget(btnAddLine, 1, 0);
    Buttons->addWidget(btnAddLabel, 1, 1);
    LinesBox->addLayout(Buttons);
    // Stretch 1 gives the list group the spare height of the panel.
    Main->addWidget(LinesGroup, 1);

    // The CAD-only controls stay hidden until UpdateForm finds an open CAD file.
    SetCADControlsVisible(false);

    connect(btnOpen, &QPushButton::clicked, this, [this] { SelectFile(); });
    connect(edScaleTo, &QLineEdit::editingFinished, this, [this] { ApplyScale(); });
    connect(btnCalibrate, &QPushButton::clicked, this, [this] { Calibrate(); });
    connect(chkBlackWhite, &QCheckBox::clicked, this, [this] { BlackWhiteClicked(); });
    connect(chkShowText, &QCheckBox::clicked, this, [this] { ShowTextClicked(); });
    connect(btnLayers, &QPushButton::clicked, this, [this] { ShowLayers(); });
    connect(chkDisplay, &QCheckBox::clicked, this, [this] { Action(batDisplayChanged); });
    // Besides telling the owner, the labels switch refreshes the list and enables or disables the
    // list buttons.
    connect(chkDisplayLabels, &QCheckBox::clicked, this, [this] {
        Action(batDisplayChanged);
        UpdateForm();
        UpdateControlStates();
    });
    connect(btnAddLine, &QPushButton::clicked, this, [this] { Action(batInputLine); });
    connect(btnAddLabel, &QPushButton::clicked, this, [this] { Action(batInputLabel); });
    connect(btnEditItem, &QPushButton::clicked, this, [this] { EditItem(); });
    // A double-click goes through EditItem, which checks the edit button, so it follows the same
    // labels switch as the button.
    connect(lvLines, &QTreeWidget::itemDoubleClicked, this, [this] { EditItem(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteItem(); });

    // The registration handle is held for the form's life and released first in the destructor.
    FOMClipboardPaste =
        GetObserver().RegisterMethod(omtNotifyPasteFromClipboard, TOnCommandMethod([this] { PasteFromClipboard(); }));
    UpdateControlStates();
}

TfrmBackground::~TfrmBackground()
{
    FOMClipboardPaste.reset();
    // The progress callbacks capture this; the objects are not owned by the form, so the callbacks
    // are cleared before the form goes away.
    if (FCADFile)
        FCADFile->OnProgress = nullptr;
    if (FIMGFile)
        FIMGFile->OnProgress = nullptr;
}

void TfrmBackground::Initialize(TOnBGActionProc OnBackgroundProc, TOnBGLoadFileProc OnLoadFile, TViewScaler* AScaler)
{
    FOnAction = std::move(OnBackgroundProc);
    FOnLoadFile = std::move(OnLoadFile);
    // FScaler may be null; ApplyScale and EditItem check it before use.
    FScaler = AScaler;
}

void TfrmBackground::SetData(TCADWrapper* ACADFile, TBackgroundIMAGE* AIMGFile, TDrawingElements* DrawingElm,
                             bool bDisplayBG, bool bDisplayDE)
{
    // Quiet while the previous data's display is reset and the new pointers are taken.
    FDontReact = true;
    // The old name, hint and cause are cleared first, so that new or null data never shows the
    // previous file; UpdateForm fills them again.
    edBackgroundFile->clear();
    edBackgroundFile->setToolTip(QString());
    lblCause->clear();
    lblCause->hide();
    SetCADControlsVisible(false);
    FCADFile = ACADFile;
    FIMGFile = AIMGFile;
    FDrawingElm = DrawingElm;
    // ShowProgress also processes pending events, so the bar repaints during a load that blocks
    // the event loop.
    if (FCADFile)
        FCADFile->OnProgress = [this](int P) { ShowProgress(P); };
    // A PDF page renders while the window's event loop runs: the bar only
    // takes the share.
    if (FIMGFile)
        FIMGFile->OnProgress = [this](int P) { pbar->setValue(P); };
    chkDisplay->setChecked(bDisplayBG);
    chkDisplayLabels->setChecked(bDisplayDE);
    // The flag is cleared before UpdateForm, which saves and restores it by itself.
    FDontReact = false;
    UpdateForm();
    UpdateControlStates();
}

void TfrmBackground::SetCADControlsVisible(bool Value)
{
    chkBlackWhite->setVisible(Value);
    chkShowText->setVisible(Value);
    btnLayers->setVisible(Value);
}

void TfrmBackground::ShowFile(const QString& AFile)
{
    edBackgroundFile->setText(AFile);
    // Only remembered for the next chooser; LoadBackgroundFile is what stores the folder in the
    // preferences.
    FBGFolder = QFileInfo(AFile).absolutePath();
}

TfrmBackground::TUnshownFile TfrmBackground::UnshownBackgroundFile() const
{
    // Nothing counts as unshown while either object is showing a file.
    if ((FCADFile && FCADFile->IsOpen()) || (FIMGFile && FIMGFile->Loaded()))
        return {};
    const auto Unshown = [](const QString& AName, const QString& ACause) {
        return TUnshownFile{AName, ACause.isEmpty() ? QStringLiteral("visas inte") : ACause};
    };
    // The CAD wrapper's stored name is checked first, then the picture's name unless it is the
    // TBackgroundIMAGE::NoFile marker. An empty failure text becomes "visas inte".
    if (FCADFile && !FCADFile->StoredFile().isEmpty())
        return Unshown(FCADFile->StoredFile(), FCADFile->LoadFailure());
    if (FIMGFile && FIMGFile->Filename() != QLatin1String(TBackgroundIMAGE::NoFile))
        return Unshown(FIMGFile->Filename(), FIMGFile->LoadFailure());
    return {};
}

void TfrmBackground::UpdateForm()
{
    // The previous value is kept and restored, so a call from a quiet caller stays quiet
    // afterwards.
    const bool Old = FDontReact;
    FDontReact = true;
    if (FCADFile) {
        // The scale comes from the CAD wrapper whenever one is set, even without an open drawing,
        // because ApplyScale keeps the scale there.
        edScaleTo->setText(UserText(FCADFile->Scale()));
        chkBlackWhite->setChecked(FCADFile->Monochrome());
        chkShowText->setChecked(FCADFile->ShowText());
        if (FCADFile->IsOpen())
            ShowFile(FCADFile->Filename());
        SetCADControlsVisible(FCADFile->IsOpen());
    }
    // The picture is checked after the CAD file, so a loaded picture's name replaces the
    // drawing's.
    if (FIMGFile && FIMGFile->Loaded())
        ShowFile(FIMGFile->Filename());
    // A background the project names but that is not shown (not found,
    // damaged, too large, its decoding or render cancelled): its name,
    // marked, and why under it, so that the user sees which file it is and
    // what to do about it. The hint has both.
    const TUnshownFile Unshown = UnshownBackgroundFile();
    QPalette Colours = edBackgroundFile->palette();
    // Red marks an unshown file; otherwise the form's own text colour is used.
    Colours.setColor(QPalette::Text, Unshown.Name.isEmpty() ? palette().color(QPalette::Text) : QColor(Qt::red));
    edBackgroundFile->setPalette(Colours);
    if (Unshown.Name.isEmpty()) {
        edBackgroundFile->setToolTip(edBackgroundFile->text());
        lblCause->clear();
        lblCause->hide();
    } else {
        // Replaces any name ShowFile set, so the edit names the file the project expects.
        edBackgroundFile->setText(Unshown.Name);
        edBackgroundFile->setToolTip(QStringLiteral("%1 (%2)").arg(Unshown.Name, Unshown.Cause));
        // The cause as a sentence of its own.
        lblCause->setText(Unshown.Cause.left(1).toUpper() + Unshown.Cause.mid(1) + QLatin1Char('.'));
        lblCause->show();
    }

    // Rows are trimmed from the end or appended until they match the element count. Every row's
    // text is then rewritten, so row i always shows element i.
    const int Count = FDrawingElm ? FDrawingElm->Count() : 0;
    while (lvLines->topLevelItemCount() > Count)
        delete lvLines->takeTopLevelItem(lvLines->topLevelItemCount() - 1);
    while (lvLines->topLevelItemCount() < Count)
        lvLines->addTopLevelItem(new QTreeWidgetItem);
    for (int i = 0; i < Count; ++i) {
        TDrawingElement* E = FDrawingElm->GetElement(i);
        QTreeWidgetItem* Item = lvLines->topLevelItem(i);
        Item->setText(0, E->Description());
        Item->setText(1, E->Details());
    }
    FDontReact = Old;
}

void TfrmBackground::UpdateControlStates()
{
    // Everything below follows chkDisplay's enabled state: the open button, whether the scale edit
    // can be typed in, and calibration.
    const bool bEnabled = chkDisplay->isEnabled();
    btnOpen->setEnabled(bEnabled);
    edScaleTo->setReadOnly(!bEnabled);
    // Restated on every call, because only the file chooser may change the name.
    edBackgroundFile->setReadOnly(true);  // only the file chooser changes it
    btnCalibrate->setEnabled(!edScaleTo->isReadOnly());
    // The Button colour as the edit background makes the edits look unavailable while the panel is
    // disabled.
    const QPalette::ColorRole Role = bEnabled ? QPalette::Base : QPalette::Button;
    for (QLineEdit* E : {edScaleTo, edBackgroundFile}) {
        QPalette P = E->palette();
        P.setColor(QPalette::Base, palette().color(Role));
        E->setPalette(P);
    }
    // The four list buttons follow the labels display switch, whether or not the list has rows.
    const bool bLabels = chkDisplayLabels->isChecked();
    btnEditItem->setEnabled(bLabels);
    btnAddLabel->setEnabled(bLabels);
    btnAddLine->setEnabled(bLabels);
    btnDelete->setEnabled(bLabels);
}

bool TfrmBackground::DisplayBG() const
{
    return chkDisplay->isChecked();
}

void TfrmBackground::SetDisplayBG(bool Value)
{
    // The scope sets FDontReact for the call and restores it when it ends.
    TValueScope<bool> Quiet(FDontReact, true);
    chkDisplay->setChecked(Value);
}

bool TfrmBackground::DisplayDE() const
{
    return chkDisplayLabels->isChecked();
}

void TfrmBackground::SetDisplayDE(bool Value)
{
    {
        // Braces end the quiet scope before UpdateControlStates runs.
        TValueScope<bool> Quiet(FDontReact, true);
        chkDisplayLabels->setChecked(Value);
    }
    UpdateControlStates();
}

void TfrmBackground::Action(TBGActionType AAction)
{
    // Does nothing without an owner callback or while the form itself is writing its controls.
    if (!FDontReact && FOnAction)
        FOnAction(AAction);
}

void TfrmBackground::ShowProgress(int APercentage)
{
    pbar->setValue(APercentage);
    // User input is left out, so the user cannot act on the form in the middle of a load; only
    // repaints and other events run.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TfrmBackground::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == edBackgroundFile) {
        if (AEvent->type() == QEvent::MouseButtonRelease) {
            SelectFile();
            // Returning true consumes the event, so the line edit never handles it itself.
            return true;
        }
        if (AEvent->type() == QEvent::KeyPress) {
            const int Key = static_cast<QKeyEvent*>(AEvent)->key();
            if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Space) {
                SelectFile();
                return true;
            }
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TfrmBackground::SelectFile()
{
    // The same gate as the open button, because the edit's click and keys bypass that button.
    if (!chkDisplay->isEnabled())
        return;
    // Qt filters are separated by ";;"; the first entry, listing every supported extension, is the
    // default.
    const QString Filter =
        FileFilterBothCases(QStringLiteral("Alla stödda filformat"),
                            {QStringLiteral("dxf"), QStringLiteral("dwg"), QStringLiteral("bmp"), QStringLiteral("jpg"),
                             QStringLiteral("wmf"), QStringLiteral("png"), QStringLiteral("pdf")}) +
        QStringLiteral(";;") +
        FileFilterBothCases(QStringLiteral("AutoCAD Filer (*.dxf, *.dwg)"), {QStringLiteral("dxf"), QStringLiteral("dwg")}) +
        QStringLiteral(";;") +
        FileFilterBothCases(QStringLiteral("Bild filer (JPG, BMP, WMF, PNG)"),
                            {QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("wmf"), QStringLiteral("png")}) +
        QStringLiteral(";;") + FileFilterBothCases(QStringLiteral("Filer PDF (PDF)"), {QStringLiteral("pdf")});
    // An empty name means the user cancelled.
    const QString Name = ChooseOpenFile(QString(), FBGFolder, Filter, this);
    if (!Name.isEmpty())
        LoadBackgroundFile(Name);
}

void TfrmBackground::LoadBackgroundFile(const QString& AFile)
{
    // The bar, reset to 0, takes the edit's place while the owner loads.
    pbar->setValue(0);
    pbar->show();
    edBackgroundFile->hide();
    // A missing callback counts as a failed load.
    const bool bLoaded = FOnLoadFile && FOnLoadFile(AFile);
    if (bLoaded) {
        // The section handed over its new parts (SetData): show the file.
        FBGFolder = QFileInfo(AFile).absolutePath();
        TPreferences::GetInstance().SetBackgroundFolder(FBGFolder);
        UpdateForm();
    }
    pbar->hide();
    edBackgroundFile->show();
    // Reported only on success, and only after the edit is visible again.
    if (bLoaded)
        Action(batSelectFile);
}

void TfrmBackground::ApplyScale()
{
    // The scale lives on the CAD wrapper, so without one the edit has no effect.
    if (!FCADFile)
        return;
    // Text that is not a number gives 1, and anything below 0.1 gives 0.1; the edit is rewritten
    // with the value actually used.
    double S = UserNumber(edScaleTo->text());
    if (!std::isfinite(S))
        S = 1;
    if (S < 0.1)
        S = 0.1;
    edScaleTo->setText(UserText(S));
    const double S0 = FCADFile->Scale();
    // An unchanged scale changes nothing and asks nothing.
    if (S == S0)
        return;

    // The world area on screen is taken before the scale changes, to restore the same view
    // afterwards.
    TRRect Shown{0, 0, 0, 0};
    if (FScaler)
        Shown = FScaler->ScaleRectToWorld(FScaler->View());
    // For example, going from 1 to 2 gives F = 0.5, so model coordinates and the view area are
    // halved.
    const double F = S0 / S;
    // The question is asked only when the model has elements. Answering No leaves the model as it
    // is, but the background and the view are still rescaled.
    if (GetModelElements().Count() > 0 &&
        ShowMessageBox(TBoxIcon::Question, ProgramTitle,
                       QStringLiteral("Skalan har förändrats. Applicera ny skala på objekten?"),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, this) == QMessageBox::Yes) {
        GetObserver().ExecuteScaleModel(F);
        if (FDrawingElm)
            FDrawingElm->ApplyScaleFactor(F);
        // Recalculation runs after both the model and the drawing elements are scaled.
        GetObserver().ExecuteCalculateAll();
    }
    // The background shrinks or grows by F in the world; the view follows
    // it, so that the background stays where it was on the screen.
    Shown = TRRect{Shown.x1 * F, Shown.y1 * F, Shown.x2 * F, Shown.y2 * F};
    if (FIMGFile)
        FIMGFile->SetScale(S);
    FCADFile->SetScale(S);
    Action(batScaleChanged);
    if (FScaler) {
        // Normalised so that ZoomRect gets a positive width and height after conversion to view
        // coordinates.
        FScaler->ZoomRect(FScaler->ScaleRectToView(Shown).normalized());
        if (ViewForm)
            ViewForm->Invalidate();
    }
}

void TfrmBackground::Calibrate()
{
    // Only asks for the line; Action(batCalibrate) tells the owner to take it, and the measured
    // line comes back through CalibrateTo.
    if (ShowMessageBox(TBoxIcon::Information, ProgramTitle,
                       QStringLiteral("Ingång en linje med känd längd.\n"
                                      "Denna linje kommer att användas som referens för att justera skalan."),
                       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, this) == QMessageBox::Ok)
        Action(batCalibrate);
}

void TfrmBackground::CalibrateTo(const TGeometry& AGeo)
{
    const double Length = AGeo.Length();
    // The negated test also rejects a NaN length.
    if (!(Length >= 0.001)) {
        ShowMessageBox(TBoxIcon::Warning, ProgramTitle, QStringLiteral("The input line is too short to be used"),
                       QMessageBox::Close, QMessageBox::Close, this);
        return;
    }
    TfrmCalibrateScale Dialog(this);
    // The dialog starts from the measured length, and the user replaces it with the true one.
    double Lt = Length;
    if (!Dialog.Execute(Lt))
        return;
    double Current = UserNumber(edScaleTo->text());
    if (!std::isfinite(Current))
        Current = 1;
    // New scale = current x measured / true, rounded to two decimals: current 1, measured 50, true
    // 25 gives 2.00.
    const double NewScale = std::round(Current * (Length / Lt) * 100.0) / 100.0;
    // A length of 0 gives no usable scale: nothing changes.
    if (!std::isfinite(NewScale) || !(NewScale > 0))
        return;
    edScaleTo->setText(UserText(NewScale));
    // Going through ApplyScale applies its 0.1 lower limit, its question about the model, and the
    // view correction.
    ApplyScale();
}

void TfrmBackground::BlackWhiteClicked()
{
    // Only an open drawing is changed; the change reaches the owner as a layer change.
    if (FDontReact || !FCADFile || !FCADFile->IsOpen())
        return;
    FCADFile->SetMonochrome(chkBlackWhite->isChecked());
    Action(batChangeLayers);
}

void TfrmBackground::ShowTextClicked()
{
    if (FDontReact || !FCADFile || !FCADFile->IsOpen())
        return;
    FCADFile->SetShowText(chkShowText->isChecked());
    Action(batChangeLayers);
}

void TfrmBackground::ShowLayers()
{
    TfrmLayers Layers(this);
    // Each change the layer form reports goes to the owner as batChangeLayers.
    Layers.Initialize([this] { Action(batChangeLayers); });
    Layers.UpdateLayers(FCADFile);
}

void TfrmBackground::EditItem()
{
    QTreeWidgetItem* Item = lvLines->currentItem();
    // The button's enabled state stands for the labels switch, which also covers the double-click
    // path.
    if (!btnEditItem->isEnabled() || !Item || !FDrawingElm)
        return;
    const int Row = lvLines->indexOfTopLevelItem(Item);
    // Guards against the list and the elements being out of step.
    if (Row < 0 || Row >= FDrawingElm->Count())
        return;
    FDrawingElm->GetElement(Row)->Edit(FScaler);
    Action(batChangeLayers);
    // Refreshes the row texts after the element was edited.
    UpdateForm();
}

void TfrmBackground::DeleteItem()
{
    QTreeWidgetItem* Item = lvLines->currentItem();
    if (!Item || !FDrawingElm)
        return;
    const int Row = lvLines->indexOfTopLevelItem(Item);
    if (Row < 0 || Row >= FDrawingElm->Count())
        return;
    FDrawingElm->Delete(Row);
    // UpdateForm removes the now surplus last row and rewrites the rest.
    UpdateForm();
    Action(batDisplayChanged);
}

void TfrmBackground::PasteFromClipboard()
{
    // When the model has an item of its own on the clipboard, the paste belongs to the model.
    if (GetModelElements().ItemOnClipboard())
        return;
    const QMimeData* Data = QApplication::clipboard()->mimeData();
    if (!Data || !Data->hasImage())
        return;
    QSize TooLarge;
    // The same pixel limit as a PDF page render applies to a pasted picture.
    const QImage Bitmap = ClipboardPicture(Data, TBackgroundIMAGE::MaxPdfPixels, TooLarge);
    if (TooLarge.isValid()) {
        ShowMessageBox(TBoxIcon::Warning, ProgramTitle,
                       QStringLiteral("Bilden i Urklipp (%1 x %2 bildpunkter) kan inte klistras in: "
                                      "den har mer än %3 bildpunkter.")
                           .arg(TooLarge.width())
                           .arg(TooLarge.height())
                           .arg(qint64(TBackgroundIMAGE::MaxPdfPixels)),
                       QMessageBox::Ok);
        return;
    }
    if (Bitmap.isNull())
        return;
    QString Name = ChooseSaveFile(QString(), FBGFolder,
                                  FileFilterBothCases(QStringLiteral("Bitmap file"), {QStringLiteral("bmp")}), this);
    if (Name.isEmpty())
        return;
    // A name without a suffix gets ".bmp"; any other suffix is kept, but the content is still BMP.
    if (QFileInfo(Name).suffix().isEmpty())
        Name += QStringLiteral(".bmp");
    // A picture that cannot be stored is not loaded.
    try {
        // The file is committed only after a save that reports no error; any failure or exception
        // returns without loading.
        TAtomicFileStream File(Name, false);
        if (!Bitmap.save(&File, "BMP") || File.error() != QFileDevice::NoError)
            return;
        File.Commit();
    } catch (const Exception&) {
        return;
    }
    // Loads through the same path as a file chosen with the open button.
    LoadBackgroundFile(Name);
}

void InstallBackgroundForm()
{
    // Each request for the side form creates a new form docked in the given site.
    SetBackgroundFormFactory([](QWidget* DockSite) -> std::unique_ptr<TBackgroundSideForm> {
        return NewDockedForm<TfrmBackground>(DockSite);
    });
}
