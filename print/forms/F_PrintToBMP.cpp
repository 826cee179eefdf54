/*
 * Runs the picture export dialog. Execute fills the two pixel edits from the view's size, then
 * from the values kept in Config(), and ends through done(1), done(4) or any other result, which
 * it turns into clipboard, JPEG file or cancel. While chkRatio is ticked, leaving either edit
 * makes the other follow the view's width-to-height ratio. Every change refreshes the size
 * estimate, which also enables OK and JPEG only below MaxPixels. The settings are written back to
 * Config() only when the dialog was not cancelled.
 */
#include "print/forms/F_PrintToBMP.h"

#include "foundation/L_INI.h"
#include "foundation/L_Round.h"
#include "foundation/controls/C_Check.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/C_Panel.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <climits>

TfrmExportToBMP::TfrmExportToBMP(QWidget* AOwner) : TAutoPosForm(AOwner)
{
    setWindowTitle(QStringLiteral("Skriv till Urklipp"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    auto* group = new TpelkGroupBox(QStringLiteral("Bitmapp"), this);
    auto* grid = new QGridLayout(group);
    chkLegend = new TpelkCheckBox(QStringLiteral("Inklusive legend"), group);
    chkLegend->setChecked(true);
    chkRatio = new TpelkCheckBox(QStringLiteral("Behåll aspekt för hållande"), group);
    chkRatio->setChecked(true);
    grid->addWidget(chkLegend, 0, 0, 1, 2);
    grid->addWidget(chkRatio, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Bredd (punkter)"), group), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Höjd (punkter)"), group), 2, 1);
    // Without a primary screen the edits start at 1024 x 768; Execute sets them again from the
    // view's size in any case.
    const QSize screen = QGuiApplication::primaryScreen() != nullptr
                             ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    edPixelsW = new TPelkIntegerEdit(group);
    edPixelsH = new TPelkIntegerEdit(group);
    edPixelsW->setObjectName(QStringLiteral("edPixelsW"));
    edPixelsH->setObjectName(QStringLiteral("edPixelsH"));
    for (TPelkIntegerEdit* e : {edPixelsW, edPixelsH}) {
        e->SetAlignment(Qt::AlignRight);
        e->SetMinValue(400);
        e->SetMaxValue(INT_MAX);
        e->SetEmptyValue(0);
        e->Loaded();
    }
    edPixelsW->SetValue(screen.width());
    edPixelsH->SetValue(screen.height());
    edPixelsW->OnExit = [this](QObject*) { WidthExit(); };
    edPixelsH->OnExit = [this](QObject*) { HeightExit(); };
    grid->addWidget(edPixelsW, 3, 0);
    grid->addWidget(edPixelsH, 3, 1);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Storlek:"), group));
    FSize = new QLabel(group);
    FSize->setObjectName(QStringLiteral("lblSize"));
    sizeRow->addWidget(FSize, 1);
    grid->addLayout(sizeRow, 4, 0, 1, 2);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    btnJPEG = new TPelkButton(QStringLiteral("Spara som JPEG"), this);
    btnJPEG->setMinimumWidth(btnJPEG->fontMetrics().horizontalAdvance(btnJPEG->text()) + 16);
    btnOK = new TPelkButton(QStringLiteral("OK"), this);
    btnCancel = new TPelkButton(QStringLiteral("Ångra"), this);
    btnOK->setDefault(true);
    buttons->addWidget(btnJPEG);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // Execute reads these codes back: 1 is the clipboard, 4 the JPEG file, and 2, like closing the
    // window, cancels.
    connect(btnJPEG, &QPushButton::clicked, this, [this] { done(4); });
    connect(btnOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    layout->setSizeConstraint(QLayout::SetFixedSize);
    UpdateSize();
}

void TfrmExportToBMP::AfterConstruction()
{
    // Constructed() is asked before the base class's AfterConstruction runs; the window is centred
    // on the primary screen's available area only when it answered false.
    const bool placed = Constructed();
    TAutoPosForm::AfterConstruction();
    // Centred on the screen.
    if (!placed && QGuiApplication::primaryScreen() != nullptr) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

int TfrmExportToBMP::PixelsX() { return edPixelsW->Value(); }
int TfrmExportToBMP::PixelsY() { return edPixelsH->Value(); }
bool TfrmExportToBMP::WithLegend() const { return chkLegend->isChecked(); }
QString TfrmExportToBMP::SizeText() const { return FSize->text(); }

QString TfrmExportToBMP::SizeEstimate(int AWidth, int AHeight)
{
    // Four bytes per pixel, counted in double; 1920 x 1080 gives 8294400 bytes, about 7.9 binary
    // megabytes, shown as "8 Mb (8294400 bytes)".
    const double b = double(AWidth) * double(AHeight) * 4;
    return QStringLiteral("%1 Mb (%2 bytes)")
        .arg(QString::number(RoundHalfEven(b / 1048576), 'f', 0), QString::number(RoundHalfEven(b), 'f', 0));
}

void TfrmExportToBMP::UpdateSize()
{
    const int w = edPixelsW->Value();
    const int h = edPixelsH->Value();
    FSize->setText(SizeEstimate(w, h));
    // The product is taken in double, so edits up to INT_MAX cannot overflow int; 12000 x 12500 is
    // exactly 1.5E8 and disables both OK and JPEG.
    const bool possible = double(w) * double(h) < MaxPixels;
    btnOK->setEnabled(possible);
    btnJPEG->setEnabled(possible);
}

namespace {

// Rounds the derived size and holds it within 0 to INT_MAX, so a large width divided by a small
// ratio cannot leave the int range.
int HeldToInt(double AValue) { return qBound(0, RoundToInt(AValue), INT_MAX); }

} // namespace

void TfrmExportToBMP::WidthExit()
{
    // FRatio is width over height: for a view of 800 x 600 it is 1.333, and a width of 1600 makes
    // the height 1200. A ratio of 0, from a view without size, leaves the other edit alone.
    if (chkRatio->isChecked() && FRatio > 0)
        edPixelsH->SetValue(HeldToInt(edPixelsW->Value() / FRatio));
    UpdateSize();
}

void TfrmExportToBMP::HeightExit()
{
    if (chkRatio->isChecked() && FRatio > 0)
        edPixelsW->SetValue(HeldToInt(edPixelsH->Value() * FRatio));
    UpdateSize();
}

TExportOption TfrmExportToBMP::Execute(int pixWidth, int pixHeight)
{
    FOrgWidth = pixWidth;
    FOrgHeight = pixHeight;
    edPixelsW->SetValue(pixWidth);
    edPixelsH->SetValue(pixHeight);
    // A view without height keeps no ratio rather than dividing by zero.
    FRatio = pixHeight > 0 && pixWidth > 0 ? double(pixWidth) / pixHeight : 0;
    UpdateSize();
    TRegistrySection& config = Config();
    chkLegend->setChecked(config.ReadBool(QStringLiteral("chkLegend"), chkLegend->isChecked()));
    chkRatio->setChecked(config.ReadBool(QStringLiteral("chkRatio"), chkRatio->isChecked()));
    // The stored sizes override the view's; with the ratio kept, WidthExit then recomputes the
    // height from the stored width, so the picture takes the current view's proportions rather
    // than the stored height.
    edPixelsW->SetValue(config.ReadInteger(QStringLiteral("edPixelsW"), edPixelsW->Value()));
    edPixelsH->SetValue(config.ReadInteger(QStringLiteral("edPixelsH"), edPixelsH->Value()));
    if (chkRatio->isChecked())
        WidthExit();
    else
        UpdateSize();
    const int result = exec();
    // Any other result, including the window being closed, counts as eoNone.
    const TExportOption answer = result == 1 ? eoToClipboard : result == 4 ? eoToBMP : eoNone;
    // Only an export remembers the settings; a cancel leaves the stored ones as they were.
    if (answer != eoNone) {
        config.WriteBool(QStringLiteral("chkLegend"), chkLegend->isChecked());
        config.WriteBool(QStringLiteral("chkRatio"), chkRatio->isChecked());
        config.WriteInteger(QStringLiteral("edPixelsW"), edPixelsW->Value());
        config.WriteInteger(QStringLiteral("edPixelsH"), edPixelsH->Value());
    }
    return answer;
}
