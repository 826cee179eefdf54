/*
 * Builds the colour selector's pop-up and keeps the button's swatch in step with the chosen
 * colour. The constructor puts one panel into the menu as a single widget action. The panel holds
 * an automatic entry, a grid of swatch buttons with CubeColumns to a row, and an entry that opens
 * the colour chooser. Each entry calls a Pick method, which sets FColor or FAutomatic and then
 * calls Chosen. Chosen closes the menu, redraws the swatch and raises OnSelect. SetSelectedColor
 * and SetAutomaticColor only redraw, and SelectedColor reads FAutomaticColor while FAutomatic is
 * set, otherwise FColor.
 */
#include "foundation/controls/C_ColorSelector.h"

#include "foundation/controls/F_StandardDialogs.h"

#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// The cube as #RRGGBB with the colours' names for the tooltips.
struct TCubeEntry {
    // Written as 0xRRGGBB, with red in the highest byte; FromRgb converts it to the stored order.
    unsigned Rgb;
    const char* Name;
};

// Entries run row by row: the constructor puts entry i at row i / CubeColumns and column i %
// CubeColumns, so with eight columns entry 9 lands at row 1, column 1.
constexpr std::array<TCubeEntry, TColorSelector::CubeSize> CubeEntries{{
    {0x000000, "Svart"},        {0x993300, "Brun"},          {0x333300, "Olivgrön"},     {0x003300, "Mörkgrön"},
    {0x003366, "Mörk blågrön"}, {0x000080, "Mörkblå"},       {0x333399, "Indigo"},       {0x333333, "Grå 80%"},
    {0x800000, "Mörkröd"},      {0xFF6600, "Orange"},        {0x808000, "Mörkgul"},      {0x008000, "Grön"},
    {0x008080, "Blågrön"},      {0x0000FF, "Blå"},           {0x666699, "Blågrå"},       {0x808080, "Grå 50%"},
    {0xFF0000, "Röd"},          {0xFF9900, "Ljus orange"},   {0x99CC00, "Limegrön"},     {0x339966, "Havsgrön"},
    {0x33CCCC, "Vattenblå"},    {0x3366FF, "Ljusblå"},       {0x800080, "Violett"},      {0x969696, "Grå 40%"},
    {0xFF00FF, "Rosa"},         {0xFFCC00, "Guld"},          {0xFFFF00, "Gul"},          {0x00FF00, "Klargrön"},
    {0x00FFFF, "Turkos"},       {0x00CCFF, "Himmelsblå"},    {0x993366, "Plommon"},      {0xC0C0C0, "Grå 25%"},
    {0xFF99CC, "Ros"},          {0xFFCC99, "Mullvad"},       {0xFFFF99, "Ljusgul"},      {0xCCFFCC, "Ljusgrön"},
    {0xCCFFFF, "Ljusturkos"},   {0x99CCFF, "Blekblå"},       {0xCC99FF, "Lavendel"},     {0xFFFFFF, "Vit"},
}};

// Swaps the red and blue bytes and keeps green in the middle, turning 0xRRGGBB into the stored
// $00BBGGRR order; for example, 0x123456 becomes 0x563412.
constexpr TColor FromRgb(unsigned Rgb)
{
    return TColor(((Rgb >> 16) & 0xFF) | (Rgb & 0xFF00) | ((Rgb & 0xFF) << 16));
}

// Fills the pixmap with the colour and frames it in dark grey; the -1 keeps the right and bottom
// edges of the frame inside the pixmap.
QPixmap Swatch(TColor AColor, const QSize& ASize)
{
    QPixmap p(ASize);
    p.fill(ColorToQColor(AColor));
    QPainter painter(&p);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, ASize.width() - 1, ASize.height() - 1);
    return p;
}

} // namespace

const std::array<TColor, TColorSelector::CubeSize>& TColorSelector::CubeColors()
{
    // Converted once, on the first call, into a function-local static, so every caller gets a
    // reference to the same array.
    static const std::array<TColor, CubeSize> Colors = [] {
        std::array<TColor, CubeSize> a{};
        for (int i = 0; i < CubeSize; ++i)
            a[i] = FromRgb(CubeEntries[i].Rgb);
        return a;
    }();
    return Colors;
}

TColorSelector::TColorSelector(QWidget* AOwner) : QToolButton(AOwner)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // UpdateSwatch draws the button's swatch at this size because it reads iconSize().
    setIconSize(QSize(28, 14));

    // The menu is a child of the button, and the panel and entry buttons are children of the menu
    // or panel, so they are deleted along with the selector.
    FMenu = new QMenu(this);
    auto* Panel = new QWidget(FMenu);
    auto* Column = new QVBoxLayout(Panel);
    Column->setContentsMargins(4, 4, 4, 4);
    Column->setSpacing(4);

    auto* Auto = new QPushButton(QStringLiteral("Automatiskt"), Panel);
    Auto->setFlat(true);
    FAutomaticButton = Auto;
    Column->addWidget(Auto);
    // Each connection uses the selector as its context, so the lambdas that capture this are
    // disconnected when the selector goes.
    connect(Auto, &QPushButton::clicked, this, [this] { PickAutomatic(); });

    auto* Cube = new QGridLayout;
    Cube->setSpacing(2);
    for (int i = 0; i < CubeSize; ++i) {
        auto* B = new QToolButton(Panel);
        B->setAutoRaise(true);
        B->setIconSize(QSize(14, 14));
        B->setIcon(QIcon(Swatch(CubeColors()[i], QSize(14, 14))));
        B->setToolTip(QString::fromUtf8(CubeEntries[i].Name));
        FCubeButtons[i] = B;
        Cube->addWidget(B, i / CubeColumns, i % CubeColumns);
        // i is captured by value, so each button picks its own cube index.
        connect(B, &QToolButton::clicked, this, [this, i] { PickCubeColor(i); });
    }
    Column->addLayout(Cube);

    auto* More = new QPushButton(QString::fromUtf8("Mera Färger..."), Panel);
    More->setFlat(true);
    FMoreButton = More;
    Column->addWidget(More);
    connect(More, &QPushButton::clicked, this, [this] { PickMoreColors(); });

    // A QWidgetAction lets the whole panel sit in the menu as one item instead of a list of
    // actions.
    auto* Action = new QWidgetAction(FMenu);
    Action->setDefaultWidget(Panel);
    FMenu->addAction(Action);
    setMenu(FMenu);
    // Draws the initial swatch; FAutomatic starts false, so the tooltip shows FColor's hex name.
    UpdateSwatch();
}

TColorSelector::~TColorSelector() = default;

QAbstractButton* TColorSelector::CubeButton(int AIndex) const
{
    // An out-of-range index gives nullptr instead of reading outside the array.
    return AIndex >= 0 && AIndex < CubeSize ? FCubeButtons[AIndex] : nullptr;
}

TColor TColorSelector::SelectedColor() const
{
    return FAutomatic ? FAutomaticColor : FColor;
}

void TColorSelector::SetSelectedColor(TColor Value)
{
    // Choosing an explicit colour leaves automatic mode.
    FAutomatic = false;
    FColor = Value;
    UpdateSwatch();
}

void TColorSelector::SetAutomaticColor(TColor Value)
{
    // The swatch is redrawn even when not in automatic mode, in which case the shown colour stays
    // the same.
    FAutomaticColor = Value;
    UpdateSwatch();
}

void TColorSelector::PickAutomatic()
{
    FAutomatic = true;
    Chosen();
}

void TColorSelector::PickCubeColor(int AIndex)
{
    // Rejects indexes outside the cube before the array is read; nothing changes and OnSelect is
    // not raised.
    if (AIndex < 0 || AIndex >= CubeSize)
        return;
    FAutomatic = false;
    FColor = CubeColors()[AIndex];
    Chosen();
}

void TColorSelector::PickMoreColors()
{
    // Closes the pop-up before the modal chooser opens, so the menu does not stay open over it.
    FMenu->close();
    QColor c = ColorToQColor(SelectedColor());
    // c starts as the current colour, which may be the automatic one; when the chooser returns
    // false, FAutomatic and FColor stay as they were and OnSelect is not raised.
    if (!ChooseColour(c, QString(), this))
        return;
    FAutomatic = false;
    FColor = QColorToColor(c);
    Chosen();
}

void TColorSelector::Chosen()
{
    // Needed for the automatic and cube entries, whose buttons sit inside the still-open menu;
    // PickMoreColors has already closed it.
    FMenu->close();
    UpdateSwatch();
    if (OnSelect)
        OnSelect();
}

void TColorSelector::UpdateSwatch()
{
    setIcon(QIcon(Swatch(SelectedColor(), iconSize())));
    // The tooltip reads "Automatiskt" in automatic mode; otherwise it is the colour's #rrggbb
    // name.
    setToolTip(FAutomatic ? QStringLiteral("Automatiskt") : ColorToQColor(SelectedColor()).name());
}
