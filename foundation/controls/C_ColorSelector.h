#pragma once
// A drop-down colour selector: a button showing the chosen colour that opens
// a pop-up with a full-width entry "Automatiskt", a cube of 40 colours (eight
// columns, five rows) and a full-width entry "Mera Färger..." that opens the
// colour chooser of F_StandardDialogs. Choices made through the pop-up raise
// OnSelect; setting the colour from the program does not.

#include "foundation/L_Color.h"

#include <QToolButton>

#include <array>
#include <functional>

class QMenu;

class TColorSelector : public QToolButton {
    Q_OBJECT
public:
    static constexpr int CubeColumns = 8;
    static constexpr int CubeSize = 40;

    explicit TColorSelector(QWidget* AOwner = nullptr);
    ~TColorSelector() override;

    // The cube's colours, row by row, as stored colours ($00BBGGRR).
    static const std::array<TColor, CubeSize>& CubeColors();

    // The chosen colour; the automatic colour while "Automatiskt" is chosen.
    TColor SelectedColor() const;
    // Chooses the colour (any colour, in the cube or not); no OnSelect.
    void SetSelectedColor(TColor Value);
    bool Automatic() const { return FAutomatic; }
    // The colour "Automatiskt" stands for (black unless set).
    TColor AutomaticColor() const { return FAutomaticColor; }
    void SetAutomaticColor(TColor Value);

    // The entries of the pop-up, as a user picks them: each closes the pop-up
    // and raises OnSelect when a colour was chosen.
    void PickAutomatic();
    void PickCubeColor(int AIndex);
    // Opens the colour chooser on the current colour; Cancel changes nothing.
    void PickMoreColors();

    // The pop-up menu and its entries (for the look of the form and tests).
    QMenu* PopupMenu() const { return FMenu; }
    QAbstractButton* AutomaticButton() const { return FAutomaticButton; }
    QAbstractButton* CubeButton(int AIndex) const;
    QAbstractButton* MoreColorsButton() const { return FMoreButton; }

    // A colour was chosen in the pop-up.
    std::function<void()> OnSelect;

private:
    void UpdateSwatch();
    void Chosen();

    QMenu* FMenu = nullptr;
    QAbstractButton* FAutomaticButton = nullptr;
    QAbstractButton* FMoreButton = nullptr;
    std::array<QAbstractButton*, CubeSize> FCubeButtons{};
    TColor FColor = clBlack;
    TColor FAutomaticColor = clBlack;
    bool FAutomatic = false;
};
