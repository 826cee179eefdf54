/*
 * Converts stored pen and brush ordinals to Qt styles, tracks changes to contour classes and their
 * definition, derives the decimals and width the legend needs, and writes and reads the class
 * block. WriteToStream writes the format number, the class count, two Doubles and five Integers
 * per class, then the style, layout number 2, three Booleans and an end marker. ReadFromStream
 * reads the same order back: it checks the count against the bytes left and records each class
 * with an unacceptable bound in FLeftOut. Both leave every modified flag cleared.
 */
#include "calc/ContourClassDefinitions.h"

#include "foundation/L_Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include "foundation/L_Round.h"

namespace {

// The first Integer of the block; when it differs, ReadFromStream reads no classes and answers
// false.
constexpr qint32 ClassBlockFormat = 1;
// Bytes of one class in the class block: two Doubles and five Integers.
constexpr qint64 ClassBytes = 2 * 8 + 5 * 4;

// Written as a negated <= so that a NaN on either side counts as a change.
bool DoubleChanged(double A, double B) { return !(std::fabs(A - B) <= 1e-10); }

// Bytes between the stream's position and its end; -1 when it cannot tell.
qint64 BytesLeft(QIODevice* AStream)
{
    // A sequential device cannot report its size, so -1 makes ReadFromStream skip the count check.
    return AStream->isSequential() ? -1 : AStream->size() - AStream->pos();
}

// Indexed by the stored ordinal.
constexpr Qt::PenStyle PenStyles[] = {
    Qt::SolidLine,      // psSolid
    Qt::DashLine,       // psDash
    Qt::DotLine,        // psDot
    Qt::DashDotLine,    // psDashDot
    Qt::DashDotDotLine, // psDashDotDot
    Qt::NoPen,          // psClear
    Qt::SolidLine,      // psInsideFrame
    Qt::SolidLine,      // psUserStyle
    Qt::DotLine,        // psAlternate
};
constexpr Qt::BrushStyle BrushStyles[] = {
    Qt::SolidPattern,     // bsSolid
    Qt::NoBrush,          // bsClear
    Qt::HorPattern,       // bsHorizontal
    Qt::VerPattern,       // bsVertical
    Qt::FDiagPattern,     // bsFDiagonal
    Qt::BDiagPattern,     // bsBDiagonal
    Qt::CrossPattern,     // bsCross
    Qt::DiagCrossPattern, // bsDiagCross
};
// Ties each table's length to its enum's last ordinal, so an enum value added without a table
// entry fails to compile.
static_assert(std::size(PenStyles) == psAlternate + 1);
static_assert(std::size(BrushStyles) == bsDiagCross + 1);

} // namespace

Qt::PenStyle PenStyleToQt(TPenStyle AStyle) noexcept
{
    // Going through uint32 turns a negative ordinal into a huge index, so it also falls to the
    // default: -1 becomes 4294967295, which is not below 9, giving SolidLine.
    const auto i = std::size_t(std::uint32_t(AStyle));
    return i < std::size(PenStyles) ? PenStyles[i] : Qt::SolidLine;
}

Qt::BrushStyle BrushStyleToQt(TBrushStyle AStyle) noexcept
{
    const auto i = std::size_t(std::uint32_t(AStyle));
    return i < std::size(BrushStyles) ? BrushStyles[i] : Qt::SolidPattern;
}

void TContourClass::SetLowValue(double Value)
{
    // The value is stored even when the difference is within 1e-10, so small drifts change the
    // field without marking the class modified.
    if (DoubleChanged(FLowValue, Value))
        FModified = true;
    FLowValue = Value;
}

void TContourClass::SetHighValue(double Value)
{
    if (DoubleChanged(FHighValue, Value))
        FModified = true;
    FHighValue = Value;
}

void TContourClass::SetLineColor(TColor Value)
{
    Track(FLineColor, Value);
}

void TContourClass::SetLineStyle(TPenStyle Value)
{
    Track(FLineStyle, Value);
}

void TContourClass::SetLineWidth(std::int16_t Value)
{
    Track(FLineWidth, Value);
}

void TContourClass::SetFillColor(TColor Value)
{
    Track(FFillColor, Value);
}

void TContourClass::SetFillStyle(TBrushStyle Value)
{
    Track(FFillStyle, Value);
}

TContourDefinition::TContourDefinition()
{
    SetDefaults();
    // SetDefaults marks the definition modified, so a newly built definition clears the flag
    // again.
    FModified = false;
}

void TContourDefinition::SetDefaults()
{
    Clear();
    FStyle = cdsFill;
    FShowValues = false;
    FShowLines = true;
    FShowLabels = false;
    FModified = true;
}

void TContourDefinition::Clear()
{
    FClasses.clear();
}

TContourClass* TContourDefinition::AddContour()
{
    auto C = std::make_unique<TContourClass>();
    if (!FClasses.empty()) {
        // If the last class is [2, 5), the new class becomes [5, 6).
        const double Low = FClasses.back()->HighValue();
        C->SetLowValue(Low);
        C->SetHighValue(Low + 1);
    }
    FClasses.push_back(std::move(C));
    return FClasses.back().get();
}

TContourClass* TContourDefinition::InsertContour(int AIndex)
{
    if (AIndex < 0 || AIndex > Count())
        throw EArgumentOutOfRangeException();
    auto C = std::make_unique<TContourClass>();
    if (!FClasses.empty()) {
        // AIndex equal to Count appends. Low equals High, so FindClass cannot match the new class
        // until its bounds are set.
        const double Low = AIndex > 0 ? FClasses[size_t(AIndex - 1)]->HighValue() : FClasses[0]->LowValue();
        C->SetLowValue(Low);
        C->SetHighValue(Low);
    }
    FClasses.insert(FClasses.begin() + AIndex, std::move(C));
    return FClasses[size_t(AIndex)].get();
}

void TContourDefinition::DeleteContour(int AIndex)
{
    // Called only for its range check, which throws before erase can receive a bad iterator.
    ContourClass(AIndex);
    FClasses.erase(FClasses.begin() + AIndex);
}

TContourClass* TContourDefinition::ContourClass(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EArgumentOutOfRangeException();
    return FClasses[size_t(Index)].get();
}

bool TContourDefinition::FindClass(double aValue, TContourClass*& aClass) const
{
    for (const auto& C : FClasses)
        if (C->LowValue() <= aValue && aValue < C->HighValue()) {
            aClass = C.get();
            return true;
        }
    return false;
}

namespace {

// The bounds the legend shows: every low value, then the last high value.
std::vector<double> LegendBounds(const std::vector<std::unique_ptr<TContourClass>>& Classes)
{
    std::vector<double> B;
    B.reserve(Classes.size() + 1);
    for (const auto& C : Classes)
        B.push_back(C->LowValue());
    if (!Classes.empty())
        B.push_back(Classes.back()->HighValue());
    return B;
}

} // namespace

int TContourDefinition::GetNrDecimals() const
{
    int R = 0;
    for (double V : LegendBounds(FClasses)) {
        if (!std::isfinite(V))
            continue;
        // R is not reset between bounds, so the result is the maximum over all bounds. For 2.25:
        // R=0 gives 2, R=1 gives RoundHalfEven(22.5)=22, i.e. 2.2, and R=2 gives 2.25, which
        // matches and stops at 2.
        const double Tol = std::max(1e-12, std::fabs(V) * 1e-12);
        // 17 decimals show any double that has a fraction at all.
        while (R < 17) {
            const double Scale = std::pow(10.0, R);
            if (std::fabs(RoundHalfEven(V * Scale) / Scale - V) <= Tol)
                break;
            ++R;
        }
    }
    return R;
}

int TContourDefinition::GetNrDigits() const
{
    int Widest = 0;
    for (double V : LegendBounds(FClasses)) {
        const double R = RoundHalfEven(V);
        // Printing as a qint64 avoids exponent notation; beyond about 9.2e18 the cast would
        // overflow, so 'f' with no decimals is used there. For bounds -12.5 and 100 with one
        // decimal: -12.5 rounds to -12, "-12" and "100" are 3 wide, and the result is 3 + 1 + 1 =
        // 5.
        const QString Text = std::fabs(R) < 9.2e18 ? QString::number(qint64(R)) : QString::number(R, 'f', 0);
        Widest = std::max(Widest, int(Text.size()));
    }
    const int Decimals = GetNrDecimals();
    if (Decimals > 0)
        Widest += Decimals + 1;
    return Widest;
}

bool TContourDefinition::Modified() const
{
    return FModified || std::any_of(FClasses.begin(), FClasses.end(), [](const auto& C) { return C->Modified(); });
}

void TContourDefinition::WriteToStream(QIODevice* AStream)
{
    TBinaryStreamer BS(AStream);
    BS.SetStreamInteger(ClassBlockFormat);
    BS.SetStreamInteger(Count());
    for (const auto& C : FClasses) {
        BS.SetStreamDouble(C->LowValue());
        BS.SetStreamDouble(C->HighValue());
        BS.SetStreamInteger(C->LineColor());
        BS.SetStreamInteger(C->LineStyle());
        BS.SetStreamInteger(C->LineWidth());
        BS.SetStreamInteger(C->FillColor());
        BS.SetStreamInteger(C->FillStyle());
        // Writing counts as saving, so each class's flag is cleared here and the definition's flag
        // at the end.
        C->SetModified(false);
    }
    BS.SetStreamInteger(FStyle);
    // The layout number; ReadFromStream reads it and ignores it.
    BS.SetStreamInteger(2);
    BS.SetStreamBoolean(FShowValues);
    BS.SetStreamBoolean(FShowLines);
    BS.SetStreamBoolean(FShowLabels);
    BS.WriteEndMarker();
    FModified = false;
}

bool TContourDefinition::ReadFromStream(QIODevice* AStream, bool bAnsi)
{
    Clear();
    // Holds only the classes left out by this read.
    FLeftOut.clear();
    TBinaryStreamer BS(AStream);
    BS.SetANSI(bAnsi);
    bool Result = false;
    if (BS.GetStreamInteger() == ClassBlockFormat && !BS.ErrorEncountered()) {
        const qint32 N = BS.GetStreamInteger();
        const qint64 Left = BytesLeft(AStream);
        // The product is taken in qint64 so a huge count cannot overflow. Ten classes need 360
        // bytes. A negative N passes the check, but the loop then runs zero times.
        if (!BS.ErrorEncountered() && (Left < 0 || qint64(N) * ClassBytes <= Left)) {
            for (qint32 I = 0; I < N && !BS.ErrorEncountered(); ++I) {
                const double Low = BS.GetStreamDouble();
                const double High = BS.GetStreamDouble();
                const qint32 LineColor = BS.GetStreamInteger();
                const qint32 LineStyle = BS.GetStreamInteger();
                const qint32 LineWidth = BS.GetStreamInteger();
                const qint32 FillColor = BS.GetStreamInteger();
                const qint32 FillStyle = BS.GetStreamInteger();
                // Stops before adding a class that was only partly read.
                if (BS.ErrorEncountered())
                    break;
                // A class the form would not take has no place among the
                // classes: with a bound that is not a number it would hold
                // no value, and the classes above it none either.
                if (!TContourClass::IsBound(Low) || !TContourClass::IsBound(High)) {
                    const bool bLow = !TContourClass::IsBound(Low);
                    // The text gives the class's place counting from 1, the form column of the bad
                    // bound, its value, and the accepted range at 15 significant digits.
                    FLeftOut << QStringLiteral("klass %1: \"%2\" %3 är inget värde från %4 till %5")
                                    .arg(I + 1)
                                    .arg(bLow ? QStringLiteral("Från") : QStringLiteral("Till"))
                                    .arg(bLow ? Low : High)
                                    .arg(TContourClass::MinBound, 0, 'g', 15)
                                    .arg(TContourClass::MaxBound, 0, 'g', 15);
                    continue;
                }
                // AddContour gives chained default bounds that are overwritten at once. The
                // setters mark the class modified, hence the SetModified(false) that follows.
                TContourClass* C = AddContour();
                C->SetLowValue(Low);
                C->SetHighValue(High);
                C->SetLineColor(LineColor);
                // Stored ordinals are cast without a check; PenStyleToQt and BrushStyleToQt map
                // out-of-range values to solid.
                C->SetLineStyle(TPenStyle(LineStyle));
                C->SetLineWidth(std::int16_t(LineWidth));
                C->SetFillColor(FillColor);
                C->SetFillStyle(TBrushStyle(FillStyle));
                C->SetModified(false);
            }
            FStyle = TContourStyle(BS.GetStreamInteger());
            BS.GetStreamInteger(); // block layout number, not interpreted
            FShowValues = BS.GetStreamBoolean();
            FShowLines = BS.GetStreamBoolean();
            FShowLabels = BS.GetStreamBoolean();
            Result = BS.ReadEndMarker();
        }
    }
    BS.SetANSI(false);
    // Cleared even when the read failed; the classes read before the failure are kept.
    FModified = false;
    return Result;
}
