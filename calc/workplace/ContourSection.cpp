/*
 * Keeps one contour result per contour type, runs the calculation through a TContourRunner and
 * paints the areas and iso lines of the current type class by class. A start hands the model and
 * settings to the runner; the runner's reports come back through the two lambdas set in the
 * constructor, which file the generator's lists under the type that is current at that moment and
 * replace the interpolator used for point queries. A thread timer polls the runner for the view's
 * progress display. The destructor clears the report callbacks before cancelling, so no report
 * reaches a section that is being destroyed.
 */
#include "calc/workplace/ContourSection.h"

#include "calc/ContourClassDefinitions.h"
#include "foundation/L_Color.h"
#include "foundation/Timer.h"
#include "geometry/L_GeoInfo.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "model/UnitDefinitions.h"
#include "view/forms/F_Viewer.h"

#include <QPainter>

#include <algorithm>

void TContourBrushAndPen::SetNewBrushAndPen(QPainter* ACanvas, TColor Colour, TBrushStyle BrushStyle)
{
    // The base SetBrushAndPen is called before the pen and brush change; Draw pairs each call with
    // RestoreBrushAndPen after the class is painted.
    SetBrushAndPen(ACanvas);
    const QColor C = ColorToQColor(Colour);
    ACanvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Width 0 is Qt's cosmetic pen: the outline is one pixel wide whatever the painter's
    // transform.
    ACanvas->setPen(QPen(C, 0, Qt::SolidLine));
    const Qt::BrushStyle Style = BrushStyleToQt(BrushStyle);
    ACanvas->setBrush(QBrush(C, Style));
    if (Style != Qt::SolidPattern) {
        // The gaps of a hatch show what lies beneath.
        ACanvas->setBackground(QBrush(Qt::white));
        ACanvas->setBackgroundMode(Qt::TransparentMode);
    }
}

void TIsoLineBrushAndPen::SetNewBrushAndPen(QPainter* ACanvas, TColor Colour, int PenWidth)
{
    SetBrushAndPen(ACanvas);
    const QColor C = ColorToQColor(Colour);
    ACanvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    ACanvas->setPen(QPen(C, PenWidth, Qt::SolidLine));
    ACanvas->setBrush(QBrush(C, Qt::SolidPattern));
}

namespace {

// The empty lists of a type outside the four.
TContourAreaList& NoAreas()
{
    // A function-local static, made on first use and shared by every section.
    static TContourAreaList L;
    return L;
}

TIsoLineList& NoLines()
{
    static TIsoLineList L;
    return L;
}

} // namespace

TContourSection::TContourSection()
    : FContourSettings(std::make_unique<TContourSettings>()),
      FRunner(std::make_unique<TContourRunner>()),
      FInterpolator(std::make_unique<TResultInterpolator>()),
      FLineBnP(std::make_unique<TIsoLineBrushAndPen>()),
      FContourBnP(std::make_unique<TContourBrushAndPen>())
{
    // Every valid type starts with an empty list, so the Current… accessors have a list to return
    // before any calculation completes.
    for (int i = 0; i < ContourTypeCount; ++i) {
        FContourAreas[i] = std::make_unique<TContourAreaList>();
        FContourLines[i] = std::make_unique<TIsoLineList>();
    }
    // The generation is ignored: the runner reports only its current calculation, never a
    // cancelled one.
    FRunner->OnComplete = [this](quint64, TContourGenerator& G) { CalculationComplete(G); };
    FRunner->OnFailed = [this](quint64, const QString& Msg) { CalculationFailed(Msg); };
    FTimerProgress = TThreadTimer::Create([this] { OnProgressTimer(); }, ProgressInterval, false);
}

TContourSection::~TContourSection()
{
    // The timer is terminated before the runner goes, since its callback reads FRunner.
    if (FTimerProgress)
        FTimerProgress->Terminate();
    // No report reaches this section any more; the runner waits for its
    // workers before the results they would have written to are freed.
    FRunner->OnComplete = nullptr;
    FRunner->OnFailed = nullptr;
    FRunner->Cancel();
    // Reset here explicitly, so the runner waits for its workers before any other member of the
    // section is destroyed.
    FRunner.reset();
}

int TContourSection::TypeIndex(const TContourSettings& S)
{
    // Any type outside 0 .. ContourTypeCount-1 maps to -1, which the accessors turn into the
    // shared empty lists.
    const int T = int(S.ContourType());
    return T >= 0 && T < ContourTypeCount ? T : -1;
}

TContourAreaList& TContourSection::CurrentContourAreas() const
{
    const int T = TypeIndex(*FContourSettings);
    return T < 0 ? NoAreas() : *FContourAreas[T];
}

TIsoLineList& TContourSection::CurrentContourLines() const
{
    const int T = TypeIndex(*FContourSettings);
    return T < 0 ? NoLines() : *FContourLines[T];
}

void TContourSection::InvalidateView()
{
    if (ViewForm)
        ViewForm->Invalidate();
}

void TContourSection::UpdateSelectedUnit()
{
    // With an active unit, its settings are copied over the section's own before everything is
    // recalculated.
    if (TProjectUnitDefinition* Unit = GetActiveUnitDefinition())
        FContourSettings->Assign(Unit->ContourSettings());
    GetObserver().ExecuteCalculateAll();
}

void TContourSection::CalculateContours(double CalcHeight)
{
    InvalidateView();
    TProjectUnitDefinition* Unit = GetActiveUnitDefinition();
    // The runner works on a copy of these settings, so the unit's object may change while the
    // calculation runs.
    TContourSettings& S = Unit ? Unit->ContourSettings() : *FContourSettings;
    // Starting cancels the running calculation: its result never arrives.
    FRunner->Start(GetModelElements(), CalcHeight, S);
}

void TContourSection::CalculationComplete(TContourGenerator& AGenerator)
{
    FLastError.clear();
    // The result goes into the slot of the type that is current now.
    const int T = TypeIndex(*FContourSettings);
    auto Areas = AGenerator.GetContourAreas();
    auto Lines = AGenerator.GetContourLines();
    // If the type was switched while the calculation ran, the result lands in the new type's slot.
    // With no valid type the lists are taken and dropped.
    if (T >= 0) {
        FContourAreas[T] = std::move(Areas);
        FContourLines[T] = std::move(Lines);
    }
    // The interpolator is replaced whatever the type, so point queries always use the latest
    // completed calculation.
    FInterpolator = AGenerator.GetResultInterpolator();
    GetObserver().ExecuteCalculateNoiseDose();
    InvalidateView();
}

void TContourSection::CalculationFailed(const QString& AMessage)
{
    // The previous result stays; the progress pane is hidden at the next tick.
    FLastError = AMessage;
    InvalidateView();
}

double TContourSection::GetResultAtPoint(const TRPoint& APoint)
{
    // Before any completed calculation there is no interpolator, and the answer is NoValue.
    if (!FInterpolator)
        return TResultInterpolator::NoValue;
    return FInterpolator->GetPointValue(APoint);
}

int TContourSection::ShownProgress() const
{
    // A generator reporting 130 shows 100, one reporting -5 shows 0; with nothing running the bar
    // stands full.
    return FRunner->Running() ? std::clamp(FRunner->Progress(), 0, 100) : 100;
}

void TContourSection::OnProgressTimer()
{
    try {
        if (!ViewForm)
            return;
        // When idle, 100 with an empty message is sent on every tick; this is what hides the pane
        // after a failure.
        if (FRunner->Running())
            ViewForm->SetProgress(ShownProgress(), FRunner->ProgressMsg());
        else
            ViewForm->SetProgress(100, QString());
    } catch (...) {
        // A progress display never stops the program.
    }
}

void TContourSection::SetAllowDraw(bool Value)
{
    FAllowDraw = Value;
    // Enabling drawing with both display flags off turns the areas on, so something is visible.
    if (Value && !FContourSettings->ShowContours() && !FContourSettings->ShowIsoLines())
        FContourSettings->SetShowContours(true);
    InvalidateView();
}

void TContourSection::DrawLegend(TViewDrawer& ADrawer, QPoint& BottomLeft, bool bPDF)
{
    TProjectUnitDefinition* Unit = GetActiveUnitDefinition();
    FContourSettings->DrawLegend(ADrawer, BottomLeft, bPDF, Unit ? Unit->FUnit : QString());
}

void TContourSection::Draw(TViewDrawer* ADrawer)
{
    if (!FAllowDraw || ADrawer == nullptr || ADrawer->Canvas() == nullptr)
        return;
    TContourSettings& S = *FContourSettings;
    TContourDefinition& Defs = S.ClassDefs();
    QPainter* Canvas = ADrawer->Canvas();
    if (S.ShowContours()) {
        TContourAreaList& Areas = CurrentContourAreas();
        // The brush is set once per class, then every area whose ID equals that class index is
        // painted. An area whose ID matches no class is never drawn, and later classes paint over
        // earlier ones.
        for (int c = 0; c < Defs.Count(); ++c) {
            TContourClass* C = Defs.ContourClass(c);
            FContourBnP->SetNewBrushAndPen(Canvas, C->FillColor(), C->FillStyle());
            for (int i = 0; i < Areas.Count(); ++i) {
                TContourArea* A = Areas.Areas(i);
                if (A->ID() != c)
                    continue;
                if (S.Transparency() != 0)
                    ADrawer->DrawAreaTransparent(&A->Contour(), S.Transparency());
                else
                    ADrawer->DrawArea(&A->Contour());
            }
            FContourBnP->RestoreBrushAndPen(Canvas);
        }
    }
    // Lines are drawn whether or not the areas are shown, in the class colour or all in black.
    TIsoLineList& Lines = CurrentContourLines();
    if (S.ShowIsoLines() && Lines.Count() > 0) {
        for (int c = 0; c < Defs.Count(); ++c) {
            TContourClass* C = Defs.ContourClass(c);
            FLineBnP->SetNewBrushAndPen(Canvas, S.LinesInColour() ? C->FillColor() : clBlack, S.LineWidth());
            for (int i = 0; i < Lines.Count(); ++i) {
                TIsoLine* L = Lines.Lines(i);
                if (L->ID() == c)
                    ADrawer->DrawMultiLine(&L->Line());
            }
            FLineBnP->RestoreBrushAndPen(Canvas);
        }
    }
}
