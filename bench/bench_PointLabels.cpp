// One frame of 4,000 measurement points, each with two labels in two fonts
// (8,000 labels), drawn by their section over a 1920 x 1080 picture, against
// the same drawn point by point as a section would if it set the kind's pen
// and each label's font before and put them back after every point and
// label: "each_ms" with the font put back from plain values, "record_ms"
// with it written to a font record and read back (as a font kept in a
// record does), in the same run. "ratio" is the section's frame over
// "record_ms".

#include "geometry/L_GeoInfo.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"
#include "print/PrintTypes.h"
#include "project/Measurements.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include "bench_support.h"
#include "bench_widgets_app.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>
#include <random>

namespace {

constexpr int Width = 1920, Height = 1080, Points = 4000;
constexpr double X0 = 5e5, Y0 = 6.5e6, WorldW = 384, WorldH = 216;

struct TScene {
    std::unique_ptr<TMeasurementSection> Section;
    TViewScaler Scaler{QRect(QPoint(0, 0), QPoint(Width, Height)), TRRect{X0, Y0, X0 + WorldW, Y0 + WorldH}};
    QImage Image{Width, Height, QImage::Format_ARGB32_Premultiplied};

    TScene()
    {
        EnsureWidgetsApp();
        GetModelElements().Clear();
        Section = std::make_unique<TMeasurementSection>();
        std::mt19937_64 rng(27);
        std::uniform_real_distribution<double> x(X0, X0 + WorldW), y(Y0, Y0 + WorldH), v(60, 95);
        for (int i = 0; i < Points; ++i) {
            auto M = std::make_unique<TMeasurementED>(0);
            M->Geometry()->SetShape(gsPoint);
            M->Geometry()->Add(x(rng), y(rng), 0, 0);
            M->SetShortName("MP" + QString::number(i));
            TMeasurementRec R = M->GetMeasuredValue();
            R.FValues[0] = v(rng);
            M->SetMeasuredValue(R);
            Section->AddItem(M.release());
        }
        Section->FieldStatus()->SetFieldsFromGDI(TGDI_Measurement());
        Section->SetAllowDraw(true);
        Section->SetLabels("IDENT", 0, "VALUE1", 1);
        Section->LabelFont2()->SetStyle(FontStyleBit(fsBold));
    }
};

TScene& Scene()
{
    static TScene* S = new TScene();
    return *S;
}

// How the font is put back after a label.
enum class TPutBack { Section, Plain, Record };

// A canvas font kept in a font record and put back from it.
struct TRecordFont {
    QByteArray Bytes;
    void Save(QPainter* P)
    {
        TFontSettings Saved;
        Saved.ReadFromFont(P->font(), P->pen().color());
        QBuffer B(&Bytes);
        B.open(QIODevice::WriteOnly);
        Saved.WriteToStream(&B);
    }
    void Restore(QPainter* P)
    {
        TFontSettings Saved;
        QBuffer B(&Bytes);
        B.open(QIODevice::ReadOnly);
        if (Saved.ReadFromStream(&B, false))
            Saved.SetFont(P);
    }
};

int Frame(TScene& S, TViewDrawer& D, TPutBack AHow)
{
    S.Image.fill(Qt::white);
    QPainter P(&S.Image);
    D.SetCanvas(&P);
    if (AHow == TPutBack::Section) {
        S.Section->Draw(&D);
    } else {
        TRecordFont Kept;
        for (int i = 0; i < S.Section->Measurements()->Count(); ++i) {
            TMeasurementED* M = S.Section->Measurements()->GetMeasurement(i);
            const QPen Pen = P.pen();
            const QBrush Brush = P.brush();
            P.setPen(QPen(Qt::blue));
            P.setCompositionMode(QPainter::CompositionMode_SourceOver);
            D.DrawPoints(M->Geometry(), ptReceiver);
            for (int L = 1; L <= 2; ++L) {
                const QString Label = S.Section->LabelText(M, L);
                if (Label.isEmpty())
                    continue;
                TFontSettings* Font = L == 1 ? S.Section->LabelFont1() : S.Section->LabelFont2();
                if (AHow == TPutBack::Record)
                    Kept.Save(&P);
                Font->SetScaled(&P, &S.Scaler);
                D.DrawLabel(M->Geometry()->GetPoint(0).Pos(), Label, L == 1 ? laLeftBottom : laLeftTop, 0);
                if (AHow == TPutBack::Record)
                    Kept.Restore(&P);
                else
                    Font->Restore(&P);
            }
            P.setPen(Pen);
            P.setBrush(Brush);
        }
    }
    P.end();
    D.SetCanvas(nullptr);
    return S.Image.pixel(Width / 2, Height / 2);
}

void BM_PointLabelsFrame(benchmark::State& state)
{
    TScene& S = Scene();
    TViewDrawer D(nullptr, &S.Scaler);
    Frame(S, D, TPutBack::Section);  // the labels laid out once
    for (auto _ : state)
        benchmark::DoNotOptimize(Frame(S, D, TPutBack::Section));
    const double Section = SecondsOf([&] { return Frame(S, D, TPutBack::Section); }, 5);
    const double Each = SecondsOf([&] { return Frame(S, D, TPutBack::Plain); }, 5);
    const double Record = SecondsOf([&] { return Frame(S, D, TPutBack::Record); }, 5);
    state.counters["ms_per_frame"] = Section * 1000;
    state.counters["each_ms"] = Each * 1000;
    state.counters["record_ms"] = Record * 1000;
    state.counters["ratio"] = Section / Record;
}
BENCHMARK(BM_PointLabelsFrame)->Unit(benchmark::kMillisecond);

}  // namespace
