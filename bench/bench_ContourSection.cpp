// Drawing the contour result of the hall (bench_hall.h) onto a 1920 x 1080
// picture, once through the contour section (areas at 50 % transparency,
// then the class lines, two pixels wide, in the class colours) and once by
// plain QPainter calls that fill and stroke the same polygons in the same
// order with the same colours, alternately in the same run. "section_ms" and
// "qpainter_ms" are the best frame times over the rounds, "ratio" is ours
// over plain QPainter's; "areas", "lines" and "vertices" give the size of
// the result drawn. "with_labels_ms" is one frame that also places and draws
// the line labels ("labels" of them) at a new scale.

#include "calc/workplace/ContourGenerator.h"
#include "project/ContourSection.h"
#include "foundation/L_Color.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include "bench_hall.h"
#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

using namespace benchhall;

constexpr int Width = 1920, Height = 1080;
constexpr int Transparency = 50;
constexpr int LineWidth = 2;

void EnsureApp()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_ContourSection";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* App = new QGuiApplication(argc, argv);
    (void)App;
}

// The hall's result in a section whose settings show areas and coloured
// lines; made once.
struct TDrawScene {
    TContourSection Section;
    TRRect World{};
    int Vertices = 0;

    TDrawScene()
    {
        TScene& S = Hall();
        TContourGenerator G(S.Model);
        G.Initialize(1.2, S.Settings);
        G.Execute();
        TContourSettings& C = Section.Settings();
        C.Assign(S.Settings);
        C.SetTransparency(Transparency);
        C.SetShowContours(true);
        C.SetShowIsoLines(true);
        C.SetLinesInColour(true);
        C.SetLineWidth(LineWidth);
        TContourDefinition& D = C.ClassDefs();
        for (int k = 0; k < D.Count(); ++k)
            D.ContourClass(k)->SetFillColor(ComposeColor(std::uint8_t(255 - 15 * k), std::uint8_t(17 * k), 64));
        Section.SetCurrentContourAreas(G.GetContourAreas());
        Section.SetCurrentContourLines(G.GetContourLines());
        World = TRRect{X0, Y0, X0 + 300, Y0 + 200};
        for (int i = 0; i < Section.CurrentContourAreas().Count(); ++i)
            Vertices += Section.CurrentContourAreas().Areas(i)->Contour().Count();
        for (int i = 0; i < Section.CurrentContourLines().Count(); ++i)
            Vertices += Section.CurrentContourLines().Lines(i)->Line().Count();
    }
};

TDrawScene& DrawScene()
{
    static TDrawScene S;
    return S;
}

// What the section draws, by plain QPainter calls: per class its areas
// filled at the transparency without outline, then per class its lines.
void DrawPlain(QPainter& P, TDrawScene& S, const TViewScaler& Scaler, QPolygon& Pixels)
{
    TContourDefinition& D = S.Section.Settings().ClassDefs();
    const TContourAreaList& Areas = S.Section.CurrentContourAreas();
    const TIsoLineList& Lines = S.Section.CurrentContourLines();
    auto ToPixels = [&](const TGeometry& G) {
        Pixels.resize(G.Count());
        for (int i = 0; i < G.Count(); ++i)
            Pixels[i] = Scaler.ScalePointToView(G.GetPoint(i).Pos());
    };
    P.setPen(Qt::NoPen);
    for (int c = 0; c < D.Count(); ++c) {
        QColor Colour = ColorToQColor(D.ContourClass(c)->FillColor());
        Colour.setAlpha(128);
        P.setBrush(Colour);
        for (int i = 0; i < Areas.Count(); ++i)
            if (Areas.Areas(i)->ID() == c) {
                ToPixels(Areas.Areas(i)->Contour());
                P.drawPolygon(Pixels.constData(), int(Pixels.size()), Qt::WindingFill);
            }
    }
    P.setBrush(Qt::NoBrush);
    for (int c = 0; c < D.Count(); ++c) {
        P.setPen(QPen(ColorToQColor(D.ContourClass(c)->FillColor()), LineWidth));
        for (int i = 0; i < Lines.Count(); ++i)
            if (Lines.Lines(i)->ID() == c) {
                ToPixels(Lines.Lines(i)->Line());
                P.drawPolyline(Pixels.constData(), int(Pixels.size()));
            }
    }
}

void BM_DrawContours(benchmark::State& State)
{
    EnsureApp();
    TDrawScene& S = DrawScene();
    QImage Img(Width, Height, QImage::Format_ARGB32_Premultiplied);
    TViewScaler Scaler(QRect(0, 0, Width, Height), S.World);
    QPolygon Pixels;
    double Ours = 1e9, Plain = 1e9;
    for (auto _ : State) {
        Ours = std::min(Ours, SecondsOf([&] {
                            Img.fill(Qt::white);
                            QPainter P(&Img);
                            TViewDrawer Drawer(&P, &Scaler);
                            S.Section.Draw(&Drawer);
                            return Img.constBits()[0];
                        }));
        Plain = std::min(Plain, SecondsOf([&] {
                             Img.fill(Qt::white);
                             QPainter P(&Img);
                             DrawPlain(P, S, Scaler, Pixels);
                             return Img.constBits()[0];
                         }));
    }
    // One frame with line labels placed afresh (a new scale places them).
    S.Section.Settings().SetShowLineLabels(true);
    TViewScaler Other(QRect(0, 0, Width, Height), TRRect{S.World.x1, S.World.y1, S.World.x2 + 1, S.World.y2 + 1});
    const double Labelled = SecondsOf([&] {
        Img.fill(Qt::white);
        QPainter P(&Img);
        TViewDrawer Drawer(&P, &Other);
        S.Section.Draw(&Drawer);
        return Img.constBits()[0];
    });
    State.counters["labels"] = S.Section.LineLabels().Count();
    State.counters["with_labels_ms"] = Labelled * 1e3;
    S.Section.Settings().SetShowLineLabels(false);
    State.counters["section_ms"] = Ours * 1e3;
    State.counters["qpainter_ms"] = Plain * 1e3;
    State.counters["ratio"] = Ours / Plain;
    State.counters["areas"] = S.Section.CurrentContourAreas().Count();
    State.counters["lines"] = S.Section.CurrentContourLines().Count();
    State.counters["vertices"] = S.Vertices;
}
BENCHMARK(BM_DrawContours)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
