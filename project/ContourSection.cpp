/*
 * Keeps one list of contour areas and one of iso lines for each contour type, and draws those of
 * the current type with line labels and measurement points. CalculateContours starts the runner.
 * Its completion handler stores the areas and lines in the current type's slot, along with the
 * outline sides and the result interpolator, which Draw, label placement and GetResultAtPoint then
 * use. Setting FLineLabelScale to -1 forces the labels to be placed again at the next draw. A
 * timer polls the runner for progress. Failures are reported through the status bar and a single
 * queued message box.
 */
#include "project/ContourSection.h"

#include "calc/ContourClassDefinitions.h"
#include "calc/workplace/ContourExport.h"
#include "foundation/L_Color.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_Strings.h"
#include "foundation/L_UserMessages.h"
#include "foundation/Timer.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_OutlineSides.h"
#include "foundation/L_BinStreamer.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "model/UnitDefinitions.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMetaObject>
#include <QObject>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <unordered_map>
#include <vector>

// Draw and DrawMeasurementPoints pair each call with RestoreBrushAndPen on the same canvas once
// the class's areas or the point are drawn.
void TContourBrushAndPen::SetNewBrushAndPen(QPainter* ACanvas, TColor Colour, TBrushStyle BrushStyle)
{
    SetBrushAndPen(ACanvas);
    const QColor C = ColorToQColor(Colour);
    ACanvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Width 0 is Qt's cosmetic pen, one device pixel wide at any scale, so the outline takes the
    // fill colour without growing when zoomed.
    ACanvas->setPen(QPen(C, 0, Qt::SolidLine));
    const Qt::BrushStyle Style = BrushStyleToQt(BrushStyle);
    ACanvas->setBrush(QBrush(C, Style));
    if (Style != Qt::SolidPattern) {
        // The gaps of a hatch show what lies beneath.
        ACanvas->setBackground(QBrush(Qt::white));
        ACanvas->setBackgroundMode(Qt::TransparentMode);
    }
}

// Unlike the areas, an iso line's pen width comes from the caller (the settings' LineWidth), and
// the brush is always solid.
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
    // Function-local statics, shared by every section, are returned whenever the current type
    // index is out of range, so callers always get a list to count, even if it is empty.
    static TContourAreaList L;
    return L;
}

TIsoLineList& NoLines()
{
    static TIsoLineList L;
    return L;
}

// Both the header tag of the section's record and the quoted prefix of every read error.
const QString RecordTag = QStringLiteral("Contours");

TContourFormFactory& ContourFormFactory()
{
    // Stays empty until SetContourFormFactory is called; while it is empty, Initialize creates no
    // form.
    static TContourFormFactory Factory;
    return Factory;
}

} // namespace

// Spatial hash of placed label positions, used to find the labels near a candidate without testing
// every label placed so far.
class TContourSection::TLabelIndex {
public:
    // Cells of ACell world units (at least one part in a million of the
    // coordinates, so that cell numbers stay small).
    explicit TLabelIndex(double ACell) : FCell(std::isfinite(ACell) && ACell > 0 ? ACell : 1.0) {}

    // The value stored is the label's index in FLineLabels, which the AllAway predicate uses to
    // read the label's point back.
    void Add(const TRPoint& P, int ALabel) { FCells[Key(Cell(P.x), Cell(P.y))].push_back(ALabel); }
    // Calls ANear with every label in the cells within ARadius of P until it
    // returns false; false then.
    template <class TNear>
    bool AllAway(const TRPoint& P, double ARadius, TNear&& ANear) const
    {
        // The search covers r cells on each side, capped at 64, so at most 129 by 129 lookups.
        // Example: radius 25 and cell 10 give ceil(2.5) = 3, so a 7 by 7 block is searched.
        const qint64 r = std::min<qint64>(qint64(std::ceil(ARadius / FCell)), 64);
        const qint64 cx = Cell(P.x), cy = Cell(P.y);
        for (qint64 x = cx - r; x <= cx + r; ++x)
            for (qint64 y = cy - r; y <= cy + r; ++y) {
                const auto It = FCells.find(Key(x, y));
                if (It != FCells.end())
                    for (int Label : It->second)
                        if (!ANear(Label))
                            return false;
            }
        return true;
    }

private:
    qint64 Cell(double v) const { return qint64(std::floor(v / FCell)); }
    // x goes in the high 32 bits and the low 32 bits of y in the low bits. Cells far enough apart
    // could share a key, but that only adds candidates, which ANear still measures by real
    // distance.
    static quint64 Key(qint64 x, qint64 y) { return (quint64(x) << 32) ^ quint64(quint32(y)); }

    double FCell;
    std::unordered_map<quint64, std::vector<int>> FCells;
};

void SetContourFormFactory(TContourFormFactory AFactory)
{
    // Affects only sections initialized afterwards, because Initialize returns early once a form
    // exists.
    ContourFormFactory() = std::move(AFactory);
}

TContourSection::TContourSection()
    : FContourSettings(std::make_unique<TContourSettings>()),
      FRunner(std::make_unique<TContourRunner>()),
      FInterpolator(std::make_unique<TResultInterpolator>()),
      FLineBnP(std::make_unique<TIsoLineBrushAndPen>()),
      FContourBnP(std::make_unique<TContourBrushAndPen>()),
      FLineLabels(std::make_unique<TGeometry>(gsPolyline, hdRelative))
{
    // Every slot starts with an empty list, so CurrentContourAreas and CurrentContourLines can
    // dereference a slot before any calculation completes.
    for (int i = 0; i < ContourTypeCount; ++i) {
        FContourAreas[i] = std::make_unique<TContourAreaList>();
        FContourLines[i] = std::make_unique<TIsoLineList>();
    }
    // The runner's reports come back into the section through these two lambdas; the destructor
    // clears both before cancelling.
    FRunner->OnComplete = [this](quint64, TContourGenerator& G) { CalculationComplete(G); };
    FRunner->OnFailed = [this](quint64, const QString& Msg) { CalculationFailed(Msg); };
    // The runner reports only completion and failure, so progress is polled by this timer through
    // OnProgressTimer.
    FTimerProgress = TThreadTimer::Create([this] { OnProgressTimer(); }, ProgressInterval, false);
}

TContourSection::~TContourSection()
{
    // The form was given a callback capturing this and a raw pointer to FContourSettings, so it is
    // detached before either goes away.
    if (FForm) {
        FForm->DeInitialize();
        FForm.reset();
    }
    // Stops OnProgressTimer from polling a runner and view form that are being torn down.
    if (FTimerProgress)
        FTimerProgress->Terminate();
    // No report reaches this section any more; the runner waits for its
    // workers before the results they would have written to are freed.
    FRunner->OnComplete = nullptr;
    FRunner->OnFailed = nullptr;
    FRunner->Cancel();
    // The contours go with the section, and so does what was said of them.
    if (ViewForm && !FLastError.isEmpty())
        ViewForm->SetNotice(QString());
    // The results go before the runner, which gives their memory back to
    // the system as it goes.
    FInterpolator.reset();
    FBorders.reset();
    for (int i = 0; i < ContourTypeCount; ++i) {
        FContourAreas[i].reset();
        FContourLines[i].reset();
    }
    FRunner.reset();
}

// Any type outside 0 to ContourTypeCount - 1 gives -1. Every caller then falls back to the shared
// empty lists or ignores what is stored.
int TContourSection::TypeIndex(const TContourSettings& S)
{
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

// A null list or an out-of-range type leaves the slot as it was; otherwise the section owns the
// new list.
void TContourSection::SetCurrentContourAreas(std::unique_ptr<TContourAreaList> AList)
{
    const int T = TypeIndex(*FContourSettings);
    if (T >= 0 && AList)
        FContourAreas[T] = std::move(AList);
}

void TContourSection::SetCurrentContourLines(std::unique_ptr<TIsoLineList> AList)
{
    const int T = TypeIndex(*FContourSettings);
    if (T >= 0 && AList)
        FContourLines[T] = std::move(AList);
    // Forces labels to be placed again even at an unchanged scale. A new list could reuse the
    // freed list's address, so comparing the FLabelledLines pointer alone would not notice the
    // change.
    FLineLabelScale = -1;
}

void TContourSection::InvalidateView()
{
    if (ViewForm)
        ViewForm->Invalidate();
}

void TContourSection::Initialize(QWidget* DockSite)
{
    TProjectSection::Initialize(DockSite);
    if (FForm || !ContourFormFactory())
        return;
    FForm = ContourFormFactory()(DockSite);
    if (!FForm)
        return;
    // A dock site freed before the section takes the form with it.
    QObject::connect(FForm->Widget(), &QObject::destroyed, [this] { (void)FForm.release(); });
    InitializeForm();
}

void TContourSection::InitializeForm()
{
    if (FForm)
        FForm->Initialize([this](TContourActionType A, int I) { OnContourAction(A, I); }, FContourSettings.get());
}

void TContourSection::GetPrintLegendTexts(QStringList& TextList)
{
    if (FForm)
        FForm->GetPrintLegendTexts(TextList);
}

// Settings edited in the form are copied to the active unit first, so they survive switching
// units. A changed definition recalculates everything; other changes only redraw.
void TContourSection::OnContourAction(TContourActionType ActionType, int /*AIndex*/)
{
    if (!FForm)
        return;
    if (TProjectUnitDefinition* Unit = GetActiveUnitDefinition())
        Unit->ContourSettings().Assign(*FContourSettings);
    if (ActionType == catDefChanged) {
        GetObserver().ExecuteCalculateAll();
    } else {
        // The label font may have changed with the display.
        FLineLabelScale = -1;
        const TContourSettings& S = *FContourSettings;
        // Unlike SetAllowDraw, points alone are enough to allow drawing here.
        FAllowDraw = S.ShowContours() || S.ShowIsoLines() || S.ShowPoints();
        InvalidateView();
        GetObserver().ExecuteUpdateStatus();
    }
}

// The form is detached while the section's settings are overwritten with the newly selected
// unit's, reattached to them, and the contours are calculated again for those settings.
void TContourSection::UpdateSelectedUnit()
{
    if (FForm)
        FForm->DeInitialize();
    if (TProjectUnitDefinition* Unit = GetActiveUnitDefinition())
        FContourSettings->Assign(Unit->ContourSettings());
    InitializeForm();
    GetObserver().ExecuteCalculateAll();
}

void TContourSection::SaveToStream(QIODevice* AStream)
{
    TBinaryStreamer BS(AStream);
    // At the current version the record has no body, only its tag, RecordVersion and end marker.
    // Settings are read from it only for an older version or a headerless record.
    BS.WriteHeader(RecordTag, RecordVersion);
    BS.WriteEndMarker();
}

bool TContourSection::ReadFail(const QString& ACause)
{
    // Always returns false, so each failure path can assign it straight to Result.
    FReadError = QStringLiteral("\"%1\": %2").arg(RecordTag, ACause);
    return false;
}

bool TContourSection::ReadFromStream(QIODevice* AStream)
{
    FReadError.clear();
    if (FForm)
        FForm->DeInitialize();
    bool Result = true;
    try {
        if (!AStream)
            Result = ReadFail(QStringLiteral("ingen ström."));
        else {
            TBinaryStreamer BS(AStream);
            TAnsiStringsScope Ansi(BS);
            qint32 Version = -1;
            const bool bHeader = BS.ReadHeader(RecordTag, Version);
            BS.ErrorMessage();
            // An old project keeps the contour settings in this record: they
            // become every indicator's. They are read into a copy and taken
            // over only when the whole record could be read, so that a
            // damaged record changes no indicator.
            std::unique_ptr<TContourSettings> Read;
            if (!bHeader || Version < RecordVersion) {
                Read = std::make_unique<TContourSettings>();
                // The copy starts from the current settings, so fields an old record lacks keep
                // their present values.
                Read->Assign(*FContourSettings);
                if (!Read->ReadFromStream(AStream, ReadAnsiStrings))
                    Result = ReadFail(bHeader ? QStringLiteral("konturinställningarna av version %1 kan inte läsas.")
                                                    .arg(Version)
                                              : QStringLiteral("posten börjar varken med sin tagg eller med "
                                                               "läsbara konturinställningar."));
            }
            // Only a record with a header is expected to have an end marker; a headerless one ends
            // with the settings.
            if (bHeader && Result && !BS.ReadEndMarker())
                Result = ReadFail(QStringLiteral("slutmarkören saknas."));
            if (Result && Read) {
                FContourSettings->Assign(*Read);
                TProjectUnitDefinitionList& Units = ProjectUnitDefs();
                for (int i = 0; i < Units.Count(); ++i) {
                    TContourSettings& U = Units.Data(i)->ContourSettings();
                    const QString Field = U.MeasurementField();
                    // Each unit keeps its own measurement field; everything else is taken from the
                    // old shared settings.
                    U.Assign(*Read);
                    U.SetMeasurementField(Field);
                }
            }
        }
    } catch (const std::exception& E) {
        // Any exception yields false with its message. Settings are taken over only after a
        // successful read, so an exception raised before that point changes nothing.
        Result = ReadFail(ExceptionMessage(E));
    }
    try {
        if (TProjectUnitDefinition* Unit = GetActiveUnitDefinition())
            FContourSettings->Assign(Unit->ContourSettings());
    } catch (const std::exception&) {
        // No indicator is selected: the section keeps its own settings.
    }
    // Runs on every path, including failure, so the form is never left detached.
    InitializeForm();
    return Result;
}

void TContourSection::CalculateContours(double CalcHeight)
{
    InvalidateView();
    TProjectUnitDefinition* Unit = GetActiveUnitDefinition();
    // Uses the active unit's settings when a unit is selected, otherwise the section's own copy.
    TContourSettings& S = Unit ? Unit->ContourSettings() : *FContourSettings;
    // Starting cancels the running calculation: its result never arrives.
    FRunner->Start(GetModelElements(), CalcHeight, S);
}

void TContourSection::CalculationComplete(TContourGenerator& AGenerator)
{
    // A success clears the failure notice, so the status bar stops reporting an error that the new
    // contours no longer have.
    FLastError.clear();
    if (ViewForm)
        ViewForm->SetNotice(QString());
    // The result goes into the slot of the type that is current now.
    const int T = TypeIndex(*FContourSettings);
    auto Areas = AGenerator.GetContourAreas();
    auto Lines = AGenerator.GetContourLines();
    // With an out-of-range type, the new areas and lines are freed when this function returns and
    // the slots keep their old contents.
    if (T >= 0) {
        FContourAreas[T] = std::move(Areas);
        FContourLines[T] = std::move(Lines);
    }
    // The labels belong to the lines they were placed on, and keep off the
    // outlines of the calculation that made them.
    FBorders = AGenerator.GetOutlineSides();
    FLineLabelScale = -1;
    FInterpolator = AGenerator.GetResultInterpolator();
    GetObserver().ExecuteCalculateNoiseDose();
    InvalidateView();
    FMessages = AGenerator.Messages();
    // An empty message list still resets FToldReport to empty, so a failure identical to one
    // before this success is reported again.
    TellOnce(FMessages.join(QLatin1Char('\n')));
}

void TContourSection::CalculationFailed(const QString& AMessage)
{
    // The previous result stays; the progress pane is hidden at the next tick.
    FLastError = AMessage;
    InvalidateView();
    const QString Report = QString::fromUtf8("Konturerna kunde inte beräknas: %1").arg(AMessage);
    // The box is told once for the same failure again and again (and may
    // have been closed unread by the typing it came into); the status bar
    // says it until a calculation completes, so that contours that are not
    // those of the model are never shown as if they were.
    if (ViewForm)
        ViewForm->SetNotice(Report);
    TellOnce(Report);
}

// Only a report different from the last one opens a box. Example: the same failure three times in
// a row gives one box, while failure, success and the same failure again give two.
void TContourSection::TellOnce(const QString& AReport)
{
    if (AReport == FToldReport)
        return;
    FToldReport = AReport;
    // After the calculation's end has been handled, not inside it; the
    // application takes the call, so that the report is told even when the
    // section has gone meanwhile.
    if (!AReport.isEmpty())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [AReport] { TellUser(TBoxIcon::Warning, QString::fromUtf8("Beräkning"), AReport); },
            Qt::QueuedConnection);
}

double TContourSection::GetResultAtPoint(const TRPoint& APoint)
{
    // NoValue until a calculation has completed and handed over an interpolator.
    if (!FInterpolator)
        return TResultInterpolator::NoValue;
    return FInterpolator->GetPointValue(APoint);
}

int TContourSection::ShownProgress() const
{
    // Shows 100 when the runner is idle; otherwise the runner's value is clamped, so 130 shows as
    // 100 and -5 as 0.
    return FRunner->Running() ? std::clamp(FRunner->Progress(), 0, 100) : 100;
}

void TContourSection::OnProgressTimer()
{
    try {
        if (!ViewForm)
            return;
        // While the runner works, each tick shows its progress. After it stops, one tick sends 100
        // with an empty message to hide the pane, and then nothing is sent until the next run.
        if (FRunner->Running()) {
            ViewForm->SetProgress(ShownProgress(), FRunner->ProgressMsg());
            FProgressShown = true;
        } else if (FProgressShown) {
            ViewForm->SetProgress(100, QString());
            FProgressShown = false;
        }
    } catch (...) {
        // A progress display never stops the program.
    }
}

void TContourSection::SetAllowDraw(bool Value)
{
    FAllowDraw = Value;
    // Enabling drawing with neither contours nor iso lines switched on turns contours on, so
    // enabling always shows something; points alone do not count here.
    if (Value && !FContourSettings->ShowContours() && !FContourSettings->ShowIsoLines())
        FContourSettings->SetShowContours(true);
    InvalidateView();
}

void TContourSection::DrawLegend(TViewDrawer& ADrawer, QPoint& BottomLeft, bool bPDF)
{
    TProjectUnitDefinition* Unit = GetActiveUnitDefinition();
    // The legend gets the active unit's unit text, or an empty one when no unit is selected.
    FContourSettings->DrawLegend(ADrawer, BottomLeft, bPDF, Unit ? Unit->FUnit : QString());
}

void TContourSection::Draw(TViewDrawer* ADrawer)
{
    if (!FAllowDraw || ADrawer == nullptr || ADrawer->Canvas() == nullptr)
        return;
    TContourSettings& S = *FContourSettings;
    TContourDefinition& Defs = S.ClassDefs();
    QPainter* Canvas = ADrawer->Canvas();
    // Areas are drawn first, then lines, labels and points, each over the one before.
    if (S.ShowContours()) {
        TContourAreaList& Areas = CurrentContourAreas();
        // Classes form the outer loop, so the brush is set once per class. An area whose ID
        // matches no class index is never drawn.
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
    TIsoLineList& Lines = CurrentContourLines();
    if (S.ShowIsoLines() && Lines.Count() > 0) {
        // Labels are placed again for another view scale or other lines,
        // measured in the label font as it is on this canvas.
        std::optional<QFontMetrics> LabelMetrics;
        std::optional<TLabelIndex> Placed;
        if (S.ShowLineLabels()) {
            const double Scale = ADrawer->Scaler() ? ADrawer->Scaler()->Scale() : 0.0;
            // Labels are placed again only when the scale or the line list changes; otherwise the
            // existing FLineLabels are drawn. With no scaler the scale is 0, nothing is re-placed
            // and the old labels stay.
            if (Scale > 0 && (Scale != FLineLabelScale || FLabelledLines != &Lines)) {
                FLineLabelScale = Scale;
                FLabelledLines = &Lines;
                FLineLabels->Clear();
                S.LabelFont().SetScaled(Canvas, ADrawer->Scaler());
                // Measured in the font scaled to this canvas, then the font is restored right away
                // so the lines are drawn with the canvas's own font.
                LabelMetrics.emplace(Canvas->font(), Canvas->device());
                S.LabelFont().Restore(Canvas);
                // Cells as wide as the widest label keeps labels apart.
                int MaxWidth = 1;
                for (int c = 0; c < Defs.Count(); ++c)
                    MaxWidth = std::max(MaxWidth, LabelMetrics->horizontalAdvance(
                                                      FloatToStrDigits(Defs.ContourClass(c)->HighValue(), -1)));
                // Every label's exclusion radius (2w pixels) is at most 2*MaxWidth pixels, which
                // is one cell, so AllAway usually searches only the 3 by 3 cells around a
                // candidate.
                Placed.emplace(ADrawer->Scaler()->ScaleViewDistToWorld(2 * MaxWidth));
            }
        }
        for (int c = 0; c < Defs.Count(); ++c) {
            TContourClass* C = Defs.ContourClass(c);
            // With colour turned off, every class's lines are drawn black.
            FLineBnP->SetNewBrushAndPen(Canvas, S.LinesInColour() ? C->FillColor() : clBlack, S.LineWidth());
            for (int i = 0; i < Lines.Count(); ++i) {
                TIsoLine* L = Lines.Lines(i);
                if (L->ID() != c)
                    continue;
                ADrawer->DrawMultiLine(&L->Line());
                // LabelMetrics and Placed are created together and only when labels are placed
                // again, so dereferencing Placed here is valid.
                if (LabelMetrics)
                    PlaceLineLabels(*L, C->HighValue(), *ADrawer, *LabelMetrics, *Placed);
            }
            FLineBnP->RestoreBrushAndPen(Canvas);
        }
        // Once, over all lines.
        if (S.ShowLineLabels())
            DrawLineLabels(*ADrawer);
    }
    if (S.ShowPoints())
        DrawMeasurementPoints(*ADrawer);
}

// Candidate positions are the line's points at multiples of a quarter of its point count. Example:
// 10 points give step 2 and candidates 2, 4, 6 and 8; a line with fewer than 4 points gets no
// label.
void TContourSection::PlaceLineLabels(const TIsoLine& ALine, double AValue, TViewDrawer& ADrawer,
                                      const QFontMetrics& AMetrics, TLabelIndex& AIndex)
{
    const TGeometry& G = ALine.Line();
    const int Step = G.Count() / 4;
    if (Step == 0 || ADrawer.Scaler() == nullptr)
        return;
    const TViewScaler& Scaler = *ADrawer.Scaler();
    // w stays in pixels, while h becomes the label height in world units, used as the distance to
    // keep from the outlines.
    const double w = AMetrics.horizontalAdvance(FloatToStrDigits(AValue, -1));
    const double h = Scaler.ScaleViewDistToWorld(AMetrics.height());
    for (int k = Step; k <= G.Count() - 2; k += Step) {
        const TGeoPoint V = G.GetPoint(k);
        const TRPoint P{V.x, V.y};
        if (!std::isfinite(P.x) || !std::isfinite(P.y))
            continue;
        // A candidate within one label height of a calculation outline is skipped.
        bool bFree = !(FBorders && FBorders->Near(P, h));
        // Two label widths on the screen from every label placed.
        bFree = bFree && AIndex.AllAway(P, Scaler.ScaleViewDistToWorld(2 * w), [&](int l) {
                    const TGeoPoint Q = FLineLabels->GetPoint(l);
                    // The distance is compared on the screen in pixels, and the first label that
                    // is too near ends the search.
                    return Scaler.ScaleWorldDistToView(std::hypot(Q.x - P.x, Q.y - P.y)) >= 2 * w;
                });
        if (bFree) {
            // The index is taken before the point is added, so it equals the new label's position
            // in FLineLabels. The class value rides in the point's g field and is read back when
            // drawing.
            AIndex.Add(P, FLineLabels->Count());
            FLineLabels->Add(P.x, P.y, 0, AValue);
        }
    }
}

void TContourSection::DrawLineLabels(TViewDrawer& ADrawer)
{
    QPainter* Canvas = ADrawer.Canvas();
    if (Canvas == nullptr || FLineLabels->Count() == 0)
        return;
    TFontSettings& Font = FContourSettings->LabelFont();
    // The font is scaled once for all labels and restored even when drawing throws, so the canvas
    // is never left with the scaled font.
    Font.SetScaled(Canvas, ADrawer.Scaler());
    try {
        for (int i = 0; i < FLineLabels->Count(); ++i) {
            const TGeoPoint V = FLineLabels->GetPoint(i);
            ADrawer.DrawLabel(TRPoint{V.x, V.y}, FloatToStrDigits(V.g, -1), laCenter, 0);
        }
    } catch (...) {
        Font.Restore(Canvas);
        throw;
    }
    Font.Restore(Canvas);
}

// Each measurement's value is read from the field named in the settings and classified. It is
// drawn as a circle in its class's fill at its first geometry point, with a diameter linear in the
// value across the classes' full range.
void TContourSection::DrawMeasurementPoints(TViewDrawer& ADrawer)
{
    QPainter* Canvas = ADrawer.Canvas();
    if (Canvas == nullptr || ADrawer.Scaler() == nullptr)
        return;
    const TContourSettings& S = *FContourSettings;
    TContourDefinition& Defs = FContourSettings->ClassDefs();
    if (Defs.Count() == 0)
        return;
    TGDI_Measurement Record;
    TGDIField* Field = nullptr;
    // A field name the measurement record does not have means no points are drawn.
    if (!Record.FindField(S.MeasurementField(), Field) || Field == nullptr)
        return;
    const TViewScaler& Scaler = *ADrawer.Scaler();
    const double dMin = Scaler.ScaleViewDistToWorld(S.PointSizeMin()) * ADrawer.OneUnit();
    const double dMax = Scaler.ScaleViewDistToWorld(S.PointSizeMax()) * ADrawer.OneUnit();
    const double Low = Defs.ContourClass(0)->LowValue();
    const double Range = Defs.ContourClass(Defs.Count() - 1)->HighValue() - Low;
    const std::unique_ptr<TMeasurementList> Measurements = GetModelElements().GetMeasurements(false);
    TRecordFieldReader Reader(Record, *Field);
    for (int i = 0; i < Measurements->Count(); ++i) {
        TMeasurementED* M = Measurements->GetMeasurement(i);
        if (M == nullptr || M->Geometry() == nullptr || M->Geometry()->Count() == 0 || !Reader.Read(M))
            continue;
        const double v = Field->AsFloat();
        TContourClass* C = nullptr;
        // A value that falls in no class is not drawn.
        if (!Defs.FindClass(v, C) || C == nullptr)
            continue;
        // Classes of no width all get the smallest size.
        const double d = Range > 0 ? dMin + (v - Low) / Range * (dMax - dMin) : dMin;
        const TGeoPoint P = M->Geometry()->GetPoint(0);
        FContourBnP->SetNewBrushAndPen(Canvas, C->FillColor(), C->FillStyle());
        // DrawCircle is given a radius, so the diameter is halved.
        ADrawer.DrawCircle(TRPoint{P.x, P.y}, d / 2);
        FContourBnP->RestoreBrushAndPen(Canvas);
    }
}

namespace {

const QString ExportCaption = QStringLiteral("Export av konturer");

void ExportFailed(const QString& AFilename, const QString& ACause)
{
    TellUser(TBoxIcon::Critical, ExportCaption,
             QStringLiteral("Konturerna kunde inte sparas i \"%1\":\n%2").arg(AFilename, ACause));
}

} // namespace

bool TContourSection::SaveContoursToShapeFile(const QString& AFilename)
{
    // Writes the file even with no areas and then tells the user it has none. A failed write
    // reports the cause and returns false.
    const TContourExportResult Result = WriteContourShapeFile(CurrentContourAreas(), AFilename);
    if (!Result.Written) {
        ExportFailed(AFilename, Result.Cause);
        return false;
    }
    if (CurrentContourAreas().Count() == 0)
        TellUser(TBoxIcon::Information, ExportCaption,
                 QStringLiteral("Det finns inga konturytor: \"%1\" har sparats utan ytor.").arg(AFilename));
    return true;
}

bool TContourSection::SaveContoursToDXFFile(const QString& AFilename)
{
    // With no iso lines, no file is written and no message is shown; the caller only gets false.
    if (CurrentContourLines().Count() == 0)
        return false;
    const TContourExportResult Result =
        WriteContourDxfFile(CurrentContourLines(), FContourSettings->ClassDefs(), AFilename);
    if (!Result.Written)
        ExportFailed(AFilename, Result.Cause);
    return Result.Written;
}
