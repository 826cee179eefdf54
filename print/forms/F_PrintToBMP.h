#pragma once
// The picture export dialog: the size of the picture in pixels, whether it
// keeps the view's proportions and includes the contour legend, and whether
// it goes to the clipboard or into a JPEG file. Remembers its settings
// between uses (not when cancelled).

#include "foundation/controls/L_PelkForm.h"

class QLabel;
class TPelkButton;
class TPelkIntegerEdit;
class TpelkCheckBox;

// Cancelled; to the clipboard; saved to a (JPEG) file.
enum TExportOption { eoNone, eoToClipboard, eoToBMP };

class TfrmExportToBMP : public TAutoPosForm {
    Q_OBJECT

public:
    // Pictures of this many pixels or more cannot be made.
    static constexpr double MaxPixels = 1.5E8;

    explicit TfrmExportToBMP(QWidget* AOwner = nullptr);

    // Runs the dialog for a picture of the view's size in pixels.
    TExportOption Execute(int pixWidth, int pixHeight);

    int PixelsX();
    int PixelsY();
    bool WithLegend() const;

    // The size estimate shown, as "17 Mb (18000000 bytes)".
    QString SizeText() const;
    // The estimate of a picture of that size.
    static QString SizeEstimate(int AWidth, int AHeight);

    TpelkCheckBox* chkLegend;
    TpelkCheckBox* chkRatio;
    TPelkIntegerEdit* edPixelsW;
    TPelkIntegerEdit* edPixelsH;
    TPelkButton* btnJPEG;
    TPelkButton* btnOK;
    TPelkButton* btnCancel;

    // Leaving the edits: the other size follows while the ratio is kept.
    void WidthExit();
    void HeightExit();

protected:
    void AfterConstruction() override;

private:
    void UpdateSize();

    int FOrgWidth = 0;
    int FOrgHeight = 0;
    double FRatio = 1;
    QLabel* FSize;
};
