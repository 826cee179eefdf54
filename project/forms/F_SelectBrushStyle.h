#pragma once
// The small pop-up that picks the fill pattern of a contour class: the eight
// patterns one below the other in the class's colour; a click picks one,
// Escape leaves the solid pattern.

#include "calc/ContourClassDefinitions.h"

#include <QDialog>

class TfrmSelectBrushStyle : public QDialog {
    Q_OBJECT

public:
    static constexpr int RowHeight = 20;
    static constexpr int NrStyles = bsDiagCross + 1;

    explicit TfrmSelectBrushStyle(QWidget* AParent = nullptr);

    // Shows the pop-up modally at the mouse pointer with the patterns in
    // BrushColor; the pattern clicked, or solid after Escape.
    TBrushStyle Execute(TColor BrushColor);

    TBrushStyle Style() const { return FStyle; }
    TColor BrushColor() const { return FBrushColor; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    TBrushStyle FStyle = bsSolid;
    TColor FBrushColor = 0;
};
