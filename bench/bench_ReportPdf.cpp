// The project report written as PDF by the print command's "till PDF", as a
// user writes it from the main window: a hall of 40 x 25 m with two sources
// and its contours, eight named views chosen for the report, each drawn as a
// picture 4096 pixels wide; beside the floor of that output, Qt's PDF writer
// putting eight pictures of the same size (the model as the report draws it)
// on eight A4 pages at 600 dots per inch. Counters: "pages" of the report,
// "floor_ms" and "ratio" (the report's time over the floor's, timed back to
// back).

#include "app/F_Main.h"
#include "app/F_Splash.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/QIRConst.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "print/PrintTypes.h"
#include "project/ContourSection.h"
#include "project/ProjectData.h"
#include "project/ProjectReport.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "tests/print/print_test_support.h"
#include "view/forms/F_Viewer.h"

#include "bench_support.h"
#include "bench_widgets_app.h"
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

constexpr int Views = 8;

struct TScene {
    QTemporaryDir Dir;
    std::unique_ptr<TScopedQueuedDialogs> Dialogs;
    std::unique_ptr<TfrmMain> Form;
    // The pictures of the views as the report draws them.
    std::vector<QImage> Pictures;

    TScene()
    {
        EnsureWidgetsApp();
        SetProgramInfoDefaults();
        InitProductConstants();
        InstallProgramForms();
        Dialogs = std::make_unique<TScopedQueuedDialogs>();
        TfrmSplash::SetSplashCondition([] { return false; });
        SetPrintDialogRunner([](TPrintSettings&, TPrintOption& AOption) {
            AOption = poFile;
            return true;
        });
        Form = std::make_unique<TfrmMain>(QStringList{QStringLiteral("/no/such/start.qir")});
        Form->resize(1280, 860);
        Form->show();
        while (!Form->Project())
            QApplication::processEvents();
        TProjectData& Project = *Form->Project();
        TGeometry Area(gsPolygon, hdRelative);
        for (const TGeoPoint& P : {TGeoPoint{0, 0}, TGeoPoint{0, 25}, TGeoPoint{40, 25}, TGeoPoint{40, 0}})
            Area.Add(P);
        Project.WorkingArea()->InsertArea(&Area);
        for (const TRPoint& P : {TRPoint{10, 10}, TRPoint{30, 15}}) {
            TGeometry Point(gsPoint, hdRelative);
            Point.Add(TGeoPoint{P.x, P.y});
            Project.Sources()->InsertSource(&Point);
        }
        Form->View()->Cancel();
        Project.ZoomExtents();
        TPrintSettings& Settings = *Project.PrintSettings();
        QStringList Chosen;
        for (int v = 0; v < Views; ++v) {
            const QString Name = QStringLiteral("Vy %1").arg(v + 1);
            Settings.Views().New(Name)->SetRect(TRRect{double(v), double(v), 20.0 + 2 * v, 15.0 + v});
            Chosen << Name;
        }
        Settings.Model().SetPrint(true);
        Settings.Model().Views() = Chosen;
        // The contours are part of the pictures.
        while (Project.Contours()->Calculating())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
        double Scale = 0;
        TRRect Rect;
        const QImage Model = TProjectReport(Project.ReportParts())
                                 .ModelPicture(TProjectReport::FileModelWidth, TProjectReport::FileModelWidth * 5 / 8,
                                               false, Scale, Rect);
        // Pictures of their own: the PDF writer keeps a picture it was
        // given before only once.
        for (int v = 0; v < Views; ++v) {
            Pictures.push_back(Model.copy());
            Pictures.back().setPixel(v, 0, qRgb(v, v, v));
        }
    }
    QString File(const char* AName) const { return Dir.filePath(QLatin1String(AName)); }
};

TScene& Scene()
{
    static TScene* S = new TScene();
    return *S;
}

// The print command's PDF output into a new file, its chooser answered.
int WriteReport()
{
    TScene& S = Scene();
    const QString Pdf = S.File("rapport.pdf");
    QFile::remove(Pdf);
    (*S.Dialogs)->FileAnswers.push_back(Pdf);
    S.Form->actPrint->trigger();
    return int(QFileInfo(Pdf).size());
}

// The floor: the pictures alone, one a page, through Qt's PDF writer.
int WritePictures()
{
    TScene& S = Scene();
    QPdfWriter Writer(S.File("bilder.pdf"));
    Writer.setResolution(600);
    Writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter P(&Writer);
    for (size_t i = 0; i < S.Pictures.size(); ++i) {
        if (i > 0)
            Writer.newPage();
        const QImage& Picture = S.Pictures[i];
        const int Width = P.viewport().width();
        P.drawImage(QRect(0, 0, Width, Width * Picture.height() / Picture.width()), Picture);
    }
    P.end();
    return int(S.Pictures.size());
}

void BM_ReportAsPdf(benchmark::State& state)
{
    for (auto _ : state) {
        if (WriteReport() <= 0 || !(*Scene().Dialogs)->Boxes.empty()) {
            state.SkipWithError("the report was not written");
            break;
        }
    }
    if (state.error_occurred())
        return;
    const double Ours = SecondsOf(WriteReport);
    const double Floor = SecondsOf(WritePictures);
    state.counters["pages"] = PdfPages(Scene().File("rapport.pdf"));
    state.counters["floor_ms"] = Floor * 1000;
    state.counters["ratio"] = Ours / Floor;
}
BENCHMARK(BM_ReportAsPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
