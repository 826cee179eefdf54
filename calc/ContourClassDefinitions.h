#pragma once
// Contour value classes: ordered classes [low, high) with the colours and
// styles of their areas and lines, and the class block that stores them.

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Color.h"

#include <QIODevice>
#include <QStringList>
#include <Qt>
#include <cstdint>
#include <memory>
#include <vector>

// Pen and fill patterns, stored by ordinal.
enum TPenStyle : std::int32_t {
    psSolid = 0,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame,
    psUserStyle,
    psAlternate
};
enum TBrushStyle : std::int32_t {
    bsSolid = 0,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

// The Qt style of a stored pen or brush ordinal: the one table between the
// stored order and Qt's (Qt's values are never stored). An ordinal outside
// the stored order (from a damaged file) gives the solid style.
// psInsideFrame and psUserStyle (no user pattern is kept) draw solid,
// psAlternate as dots.
Qt::PenStyle PenStyleToQt(TPenStyle AStyle) noexcept;
Qt::BrushStyle BrushStyleToQt(TBrushStyle AStyle) noexcept;

// How contours are shown; stored as an Integer 0..2.
enum TContourStyle : std::int32_t { cdsNone = 0, cdsGradient = 1, cdsFill = 2 };

// One value class [low, high). Every setter that changes the value marks the
// class modified (Doubles: a change of more than 1e-10).
class TContourClass {
public:
    // The bounds the contour form takes.
    static constexpr double MinBound = -1e9;
    static constexpr double MaxBound = 1e9;
    // A number from MinBound to MaxBound (so none that is not a number).
    static bool IsBound(double AValue) noexcept { return AValue >= MinBound && AValue <= MaxBound; }

    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    double LowValue() const { return FLowValue; }
    void SetLowValue(double Value);
    double HighValue() const { return FHighValue; }
    void SetHighValue(double Value);
    TColor LineColor() const { return FLineColor; }
    void SetLineColor(TColor Value);
    TPenStyle LineStyle() const { return FLineStyle; }
    void SetLineStyle(TPenStyle Value);
    std::int16_t LineWidth() const { return FLineWidth; }
    void SetLineWidth(std::int16_t Value);
    TColor FillColor() const { return FFillColor; }
    void SetFillColor(TColor Value);
    TBrushStyle FillStyle() const { return FFillStyle; }
    void SetFillStyle(TBrushStyle Value);

private:
    // Stores the value, marking the class modified when it changes.
    template <class T>
    void Track(T& AField, T AValue)
    {
        FModified = FModified || AField != AValue;
        AField = AValue;
    }

    bool FModified = false;
    double FLowValue = 0;
    double FHighValue = 0;
    TColor FLineColor = clBlack;
    TPenStyle FLineStyle = psClear;
    std::int16_t FLineWidth = 1;
    TColor FFillColor = clBlack;
    TBrushStyle FFillStyle = bsSolid;
};

class TContourDefinition {
public:
    TContourDefinition();
    TContourDefinition(const TContourDefinition&) = delete;
    TContourDefinition& operator=(const TContourDefinition&) = delete;

    void SetDefaults();
    void Clear();
    // Appended after the last class: [last high, last high + 1); a first
    // class keeps [0, 0).
    TContourClass* AddContour();
    // Inserted at AIndex with an empty range at the high value of the class
    // before it (for 0: the low value of class 0).
    TContourClass* InsertContour(int AIndex);
    void DeleteContour(int AIndex);
    // The first class with low <= aValue < high.
    bool FindClass(double aValue, TContourClass*& aClass) const;
    // Fewest decimals that show every class bound exactly.
    int GetNrDecimals() const;
    // Widest rounded bound in characters, plus decimals + 1 when there are decimals.
    int GetNrDigits() const;

    // The class block (no header).
    void WriteToStream(QIODevice* AStream);
    // Reads a class block; bAnsi reads its end marker in the 8-bit form. A
    // class with a bound the contour form does not take (IsBound: not a
    // number, infinite, 1e300) is left out, and named in LeftOutClasses;
    // the rest is read.
    bool ReadFromStream(QIODevice* AStream, bool bAnsi);
    // The classes the last ReadFromStream left out, one text each naming the
    // class by its place in the block (from 1), the bound by its column in
    // the form ("Från", "Till") and its value; empty when none.
    const QStringList& LeftOutClasses() const { return FLeftOut; }

    // Raises EArgumentOutOfRangeException outside the list.
    TContourClass* ContourClass(int Index) const;
    int Count() const { return int(FClasses.size()); }
    TContourStyle Style() const { return FStyle; }
    void SetStyle(TContourStyle Value) { FStyle = Value; }
    bool ShowValues() const { return FShowValues; }
    void SetShowValues(bool Value) { FShowValues = Value; }
    bool ShowLines() const { return FShowLines; }
    void SetShowLines(bool Value) { FShowLines = Value; }
    bool ShowLineLabels() const { return FShowLabels; }
    void SetShowLineLabels(bool Value) { FShowLabels = Value; }
    // The definition's own flag or any class's.
    bool Modified() const;
    void SetModified(bool Value) { FModified = Value; }

private:
    std::vector<std::unique_ptr<TContourClass>> FClasses;
    TContourStyle FStyle = cdsFill;
    bool FShowValues = false;
    bool FShowLines = true;
    bool FShowLabels = false;
    bool FModified = false;
    QStringList FLeftOut;
};
