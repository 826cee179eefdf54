#include "project/ProjectReport.h"

#include "project/ContourSection.h"
#include "project/Employees.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementAttributes.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/Observer.h"
#include "model/ProjectInfo.h"
#include "model/QIRData.h"
#include "print/PrintJob.h"
#include "print/PrintTypes.h"
#include "foundation/controls/C_PELKButton.h"
#include "print/forms/F_PrintToBMP.h"
#include "project/Backgrounds.h"
#include "project/ProjectData.h"
#include "project/Measurements.h"
#include "project/Sources.h"
#include "project/WorkArea.h"
#include "tests/foundation/file_limit_test_support.h"
#include "tests/model/forms/modal_support.h"
#include "tests/print/print_test_support.h"
#include "tests/project/project_test_support.h"
#include "view/ViewScaler.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Pixels of the picture that satisfy APred, within ARect (the whole picture
// when empty).
int CountPixels(const QImage& AImage, const std::function<bool(QRgb)>& APred, QRect ARect = QRect())
{
    if (ARect.isNull())
        ARect = AImage.rect();
    ARect &= AImage.rect();
    int n = 0;
    for (int y = ARect.top(); y <= ARect.bottom(); ++y)
        for (int x = ARect.left(); x <= ARect.right(); ++x)
            n += APred(AImage.pixel(x, y));
    return n;
}

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90; }
bool IsDark(QRgb c) { return qGray(c) < 160; }
bool IsNotWhite(QRgb c) { return qGray(c) < 250; }

// ---------------------------------------------------------------------------
// The scale bar on blocks of several world widths.

TEST(ScaleBarSize, LengthAndLabelByBlockWidth)
{
    struct TCase {
        double Width;
        bool Visible;
        double Length;
        const char* Label;
    };
    const TCase Cases[] = {
        {37, true, 20, "20 [m]"},        // L 29.6: 2 x 10
        {10, true, 8, "8 [m]"},          // L 8: 8 x 1
        {1, false, 0, ""},               // L 0.8 < 1: no bar
        {1.25, true, 1, "1 [m]"},        // L exactly 1
        {12.5, true, 10, "10 [m]"},      // L exactly 10: 1 x 10
        {1249, true, 900, "900 [m]"},    // L 999.2: 9 x 100
        {1.25e6, true, 1e6, "1000000 [m]"},
        {0, false, 0, ""},
        {-50, false, 0, ""},
        {std::nan(""), false, 0, ""},
        {INFINITY, false, 0, ""},
    };
    for (const TCase& c : Cases) {
        const TScaleBarSize s = TScaleBarSize::ForBlockWidth(c.Width);
        EXPECT_EQ(s.Visible, c.Visible) << c.Width;
        if (!c.Visible)
            continue;
        EXPECT_DOUBLE_EQ(s.Length, c.Length) << c.Width;
        EXPECT_DOUBLE_EQ(s.Count * s.Unit, s.Length) << c.Width;
        EXPECT_GE(s.Count, 1);
        EXPECT_LE(s.Count, 9);
        EXPECT_EQ(s.Label(), QString::fromLatin1(c.Label)) << c.Width;
    }
}

// The legend blocks on a picture: where they reach and where the next one
// starts.
TEST(ModelLegendBlocks, TextBlockAndScaleBarLayout)
{
    EnsureApp();
    QImage Img(400, 300, QImage::Format_RGB32);
    Img.fill(Qt::gray);
    QPainter P(&Img);
    QFont F(QStringLiteral("Arial"));
    F.setPixelSize(12);
    P.setFont(F);
    const int h = QFontMetrics(F, &Img).height();
    const int r = int(std::nearbyint(h * 1.2));
    const QRect Area = Img.rect();

    // No lines: nothing drawn, the start point stays.
    QPoint At(200, 10);
    ModelLegend::DrawTextBlock(P, Area, At, {}, true);
    EXPECT_EQ(At, QPoint(200, 10));
    EXPECT_EQ(Img.pixel(250, 15), QColor(Qt::gray).rgb());

    ModelLegend::DrawTextBlock(P, Area, At, {QStringLiteral("Kund=Acme"), QStringLiteral("Ort=Lund")}, true);
    EXPECT_EQ(At, QPoint(200, 10 + int(std::nearbyint(r * 2.5))));
    // White inside, framed black, reaching the area's last pixel column.
    EXPECT_EQ(Img.pixel(399, 10 + r * 2), qRgb(0, 0, 0));
    EXPECT_EQ(Img.pixel(398, 10 + r * 2), qRgb(255, 255, 255));
    EXPECT_EQ(Img.pixel(199, 20), QColor(Qt::gray).rgb());
    EXPECT_GT(CountPixels(Img, IsDark, QRect(201, 11, 190, At.y() - 12)), 20);

    // A scale bar block 198 pixels wide at 0.25 world units per pixel (49.5
    // world units: L 39.6, a bar of 30 units = 120 pixels, centred).
    TViewScaler Scaler(QRect(QPoint(0, 0), QPoint(400, 300)), TRRect{0, 0, 100, 75});
    ASSERT_DOUBLE_EQ(Scaler.Scale(), 0.25);
    const int Top = At.y();
    ModelLegend::DrawScaleBar(P, Area, Scaler, At, true);
    P.end();
    EXPECT_EQ(At.y(), Top + int(std::nearbyint(h * 2.8)));
    const int y = Top + h / 2 + int(std::nearbyint(h * 0.8)) / 2;  // the middle of the bar
    const int x0 = 200 + (198 - 120) / 2;
    // Segments 1, 3 and 5 black, 2 and 4 white inside.
    EXPECT_EQ(qGray(Img.pixel(x0 + 12, y)), 0);
    EXPECT_EQ(qGray(Img.pixel(x0 + 36, y)), 255);
    EXPECT_EQ(qGray(Img.pixel(x0 + 60, y)), 0);
    EXPECT_EQ(qGray(Img.pixel(x0 + 84, y)), 255);
    EXPECT_EQ(qGray(Img.pixel(x0 + 108, y)), 0);
    // Outside the bar the block is white.
    EXPECT_EQ(qGray(Img.pixel(x0 - 10, y)), 255);
    EXPECT_EQ(qGray(Img.pixel(x0 + 130, y)), 255);
}

// ---------------------------------------------------------------------------
// A small project read from its file: a work area and a source, the report
// texts, and a screen view of 1000 x 750 pixels over the world (0, 0)-(100,
// 75).

class ProjectReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepSettingsInTemp();
        EnsureApp();
        GetModelElements().Clear();
        ASSERT_TRUE(Dir.isValid());
        Screen = std::make_unique<TViewScaler>(QRect(QPoint(0, 0), QPoint(1000, 750)), TRRect{0, 0, 100, 75});

        Project = std::make_unique<TProjectData>();
        auto* Area = new TWorkAreaED(0);
        Area->SetShortName(QStringLiteral("Verkstad"));
        Area->Geometry()->SetShape(gsPolygon);
        for (auto [x, y] : {std::pair{20.0, 10.0}, {80.0, 10.0}, {80.0, 60.0}, {20.0, 60.0}})
            Area->Geometry()->Add(x, y, 0, 0);
        Area->SetAttrRec(TWorkAreaAttr{false, 0.3, 4.5});
        GetObserver().NotifyAddElementData(Area);
        auto* Source = new TSourceED(0);
        Source->SetShortName(QStringLiteral("Fläkt"));
        Source->Geometry()->SetShape(gsPoint);
        Source->Geometry()->Add(50, 37.5, 0, 0);
        GetObserver().NotifyAddElementData(Source);
        Project->Sources()->SetAllowDraw(true);
        Project->Info()->MetaInfo() = QStringList{QStringLiteral("Kund=Acme"), QStringLiteral("Ort=Lund")};
        Project->Info()->Memo() = QStringList{QStringLiteral("Mätt i maj.")};
        const QByteArray File = WrittenBytes([this](QIODevice* D) { Project->SaveToStream(D); });

        Project.reset();
        GetModelElements().Clear();
        Project = std::make_unique<TProjectData>();
        Project->SetName(QStringLiteral("/projekt/Verkstad.qir"));
        ASSERT_TRUE(ReadFromBytes(File, [this](QIODevice* D) { return Project->ReadFromStream(D).Complete(); }));
        ASSERT_EQ(Project->WorkingArea()->AreaList()->Count(), 1);
        ASSERT_EQ(Project->Sources()->Sources()->Count(), 1);
        Project->SetOnDrawPass([this](bool bPrinting) { Passes += bPrinting; });
    }
    void TearDown() override
    {
        Project.reset();
        GetModelElements().Clear();
    }

    TPrintSettings* Settings() const { return Project->PrintSettings(); }

    // The project's parts with the test's screen view.
    TReportParts Parts()
    {
        TReportParts P = Project->ReportParts();
        P.ViewScaler = Screen.get();
        return P;
    }

    QString TempPath(const QString& AName) const { return Dir.filePath(AName); }

    // A picture of 200 x 150 pixels loaded as the background.
    void LoadBackground(const QString& AName)
    {
        QImage Bg(200, 150, QImage::Format_RGB32);
        Bg.fill(Qt::yellow);
        ASSERT_TRUE(Bg.save(TempPath(AName)));
        ASSERT_TRUE(Project->Backgrounds()->LoadBackgroundFile(TempPath(AName)));
        ASSERT_TRUE(Project->Backgrounds()->BGLoaded());
    }

    QTemporaryDir Dir;
    int Passes = 0;
    std::unique_ptr<TViewScaler> Screen;
    std::unique_ptr<TProjectData> Project;
};

// The report as a PDF: the project information with its tables, the footer,
// and one model page per listed view, a view missing from the named views
// showing the screen's view.
TEST_F(ProjectReport, PrintToFileWritesTheReportAsPdf)
{
    Settings()->Measurements().SetPrint(false);
    Settings()->NoiseDose().SetPrint(false);
    Settings()->Model().Views() = QStringList{QStringLiteral("Saknas"), QStringLiteral("Hörn")};
    Settings()->Views().New(QStringLiteral("hörn"))->SetRect(TRRect{0, 0, 8, 6});
    Settings()->Headers().Left() = QStringList{QStringLiteral("Pelk AB"), QStringLiteral("Bullerrapport")};
    Settings()->Headers().Right() = QStringList{QStringLiteral("Lund")};
    const double ScaleBefore = Screen->Scale();
    const TRPoint OriginBefore = Screen->Origin();

    const QString File = TempPath(QStringLiteral("report.pdf"));
    auto Printer = PdfPrinter(File);
    // The report is Swedish whatever the user's locale.
    const QLocale UserLocale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDate Today = QDate::currentDate();
    {
        TMetaFileJob Job(Printer.get());
        TProjectReport(Parts()).PrintToFile(&Job);
        Job.SaveToPdf(File);
    }
    QLocale::setDefault(UserLocale);
    // Information, sources, two model pages; the screen view as it was.
    ASSERT_EQ(PdfPages(File), 4);
    EXPECT_EQ(Passes, 2);
    EXPECT_EQ(Screen->Scale(), ScaleBefore);
    EXPECT_EQ(Screen->Origin().x, OriginBefore.x);
    EXPECT_EQ(Screen->Origin().y, OriginBefore.y);

    const QString Text = PdfPageText(File, 1);
    for (const QString& Want :
         {QStringLiteral("Projekt:"), QStringLiteral("/projekt/Verkstad.qir"), QStringLiteral("Kund"),
          QStringLiteral("Acme"), QStringLiteral("Arbetsstationer:"), QStringLiteral("Verkstad"),
          QStringLiteral("Höjd [m]"), QStringLiteral("Upptagande [-]"), QStringLiteral("4.5"),
          QStringLiteral("Kommentarer:"), QStringLiteral("Mätt i maj."), ProgramName})
        EXPECT_TRUE(Text.contains(Want)) << Want.toStdString() << "\n" << Text.toStdString();
    EXPECT_TRUE(PdfPageText(File, 4).contains(ProgramName));
    // The footer's date: day, Swedish month abbreviation, year.
    const char* const Months[] = {"jan.", "feb.", "mars", "apr.", "maj", "juni",
                                  "juli", "aug.", "sep.", "okt.", "nov.", "dec."};
    const QString Date = QStringLiteral("%1 %2 %3").arg(Today.day()).arg(QString::fromUtf8(Months[Today.month() - 1])).arg(Today.year());
    EXPECT_TRUE(Text.contains(Date)) << Date.toStdString() << "\n" << Text.toStdString();
    // The first page as paper shows it, to look at.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), File,
                                         TempPath(QStringLiteral("first"))});
    EXPECT_TRUE(QImage(TempPath(QStringLiteral("first.png"))).save(BuildPath(QStringLiteral("project_report_first_page.png"))));
    // The header lines: left and right text of each line on one line.
    const QStringList Lines = Text.split(QLatin1Char('\n'));
    const auto LineWith = [&Lines](const QString& AText) {
        for (const QString& L : Lines)
            if (L.contains(AText))
                return L;
        return QString();
    };
    EXPECT_TRUE(LineWith(QStringLiteral("Pelk AB")).contains(QStringLiteral("Lund")));
    EXPECT_FALSE(LineWith(QStringLiteral("Bullerrapport")).isEmpty());
    EXPECT_FALSE(LineWith(QStringLiteral("Bullerrapport")).contains(QStringLiteral("Lund")));

    // The model pages at 50 dpi: the picture fills the body below the header
    // (left of the legend, which sits at the top right).
    const QString Png = TempPath(QStringLiteral("page"));
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                         QStringLiteral("-f"), QStringLiteral("3"), QStringLiteral("-l"),
                                         QStringLiteral("4"), File, Png});
    QStringList Pages = QDir(Dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(Pages.size(), 2) << RunTool(QStringLiteral("ls"), {Dir.path()}).toStdString();
    const QImage Current(Dir.filePath(Pages[0]));
    const QImage Corner(Dir.filePath(Pages[1]));
    ASSERT_FALSE(Current.isNull());
    Current.save(BuildPath(QStringLiteral("project_report_model_page.png")));
    const QRect Body(Current.width() / 10, Current.height() / 8, Current.width() * 4 / 10, Current.height() / 3);
    // The screen's view shows the work area's outline and the source; the
    // corner view (0, 0)-(8, 6) shows neither.
    EXPECT_GT(CountPixels(Current, IsNotWhite, Body), 20);
    EXPECT_EQ(CountPixels(Corner, IsNotWhite, Body), 0);
}

// On a printer the model is drawn straight onto the page, framed left and
// right, with the legend in the model part's font.
TEST_F(ProjectReport, PrintOnAPrinterDrawsTheModelOnThePage)
{
    Settings()->ProjectInfo().SetPrint(false);
    Settings()->Measurements().SetPrint(false);
    Settings()->Sources().SetPrint(false);
    Settings()->NoiseDose().SetPrint(false);
    Settings()->Model().Views() = QStringList{TPrintModel::CurrentViewEntry()};
    const QString File = TempPath(QStringLiteral("printer.pdf"));
    auto Printer = PdfPrinter(File);
    {
        TMetaFileJob Job(Printer.get());
        TProjectReport(Parts()).Print(&Job, false);
        Job.SaveToPdf(File);
    }
    ASSERT_EQ(PdfPages(File), 1);
    EXPECT_EQ(Passes, 1);
    EXPECT_TRUE(PdfPageText(File, 1).contains(QStringLiteral("Acme")));
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                                         QStringLiteral("-singlefile"), File, TempPath(QStringLiteral("printer"))});
    const QImage Page(TempPath(QStringLiteral("printer.png")));
    ASSERT_FALSE(Page.isNull());
    Page.save(BuildPath(QStringLiteral("project_report_printer_page.png")));
    const QRect Body(Page.width() / 10, Page.height() / 8, Page.width() * 4 / 10, Page.height() / 3);
    EXPECT_GT(CountPixels(Page, IsDark, Body), 20);
    EXPECT_GT(CountPixels(Page, IsRed), 0);
}

// The model on a picture: scale and world rectangle, symbols on a picture
// narrower than the screen view, the legend only when asked for.
TEST_F(ProjectReport, ModelPictureScaleSymbolsAndLegend)
{
    TProjectReport Report(Parts());
    double Scale = 0;
    TRRect Rect;
    const QImage Full = Report.ModelPicture(800, 600, true, Scale, Rect);
    ASSERT_EQ(Full.size(), QSize(800, 600));
    EXPECT_DOUBLE_EQ(Scale, 0.125);
    EXPECT_NEAR(Rect.MinX(), 0, 1e-9);
    EXPECT_NEAR(Rect.MinY(), 0, 1e-9);
    EXPECT_NEAR(Rect.MaxX(), 100, 1e-9);
    EXPECT_NEAR(Rect.MaxY(), 75, 1e-9);
    EXPECT_GT(CountPixels(Full, IsRed), 0);
    // The legend: framed blocks at the top right.
    EXPECT_GT(CountPixels(Full, IsDark, QRect(600, 0, 200, 150)), 50);
    Full.save(BuildPath(QStringLiteral("project_report_picture.png")));

    // 300 pixels of a 1000-pixel view: still one unit per symbol.
    const QImage Narrow = Report.ModelPicture(300, 225, false, Scale, Rect);
    EXPECT_GT(CountPixels(Narrow, IsRed), 0);
    EXPECT_EQ(CountPixels(Narrow, IsDark, QRect(240, 0, 60, 30)), 0);

    // Too large to be made: a null picture, nothing drawn.
    const int Before = Passes;
    EXPECT_TRUE(Report.ModelPicture(20000, 20000, false, Scale, Rect).isNull());
    EXPECT_EQ(Passes, Before);
}

// A CAD background's white layer (colour 7 and true colour white, as a free
// CAD program writes it) is drawn dark in the model picture (that of the
// picture export and of the report as a PDF file) and on a printer's page.
TEST_F(ProjectReport, WhiteLayersOfTheBackgroundAreDrawnDarkInPicturesAndOnPaper)
{
    const QString Dxf = TempPath(QStringLiteral("vitt.dxf"));
    QString Error;
    RunPython(R"PY(
import sys, ezdxf
doc = ezdxf.new("R2010")
doc.layers.add("VAGGAR", color=7).dxf.true_color = 0xFFFFFF
doc.modelspace().add_line((5, 68), (60, 68), dxfattribs={"layer": "VAGGAR"})
doc.saveas(sys.argv[1])
)PY",
              {Dxf}, Error);
    ASSERT_TRUE(Error.isEmpty()) << "ezdxf cannot write the drawing: " << Error.toStdString();
    ASSERT_TRUE(Project->Backgrounds()->LoadBackgroundFile(Dxf));
    // At 0.125 m a pixel the line runs along pixel row 56 from column 40 to 480.
    const QRect Line(60, 52, 380, 9);
    TProjectReport Report(Parts());
    double Scale = 0;
    TRRect Rect;
    const QImage Picture = Report.ModelPicture(800, 600, false, Scale, Rect);
    ASSERT_DOUBLE_EQ(Scale, 0.125);
    Picture.save(BuildPath(QStringLiteral("project_report_white_layer.png")));
    EXPECT_GT(CountPixels(Picture, IsDark, Line), 300);
    QImage Page(800, 600, QImage::Format_RGB32);
    Page.fill(Qt::white);
    {
        QPainter Painter(&Page);
        Report.PrintModel(&Painter, false, Scale, Rect, 96);
    }
    EXPECT_GT(CountPixels(Page, IsDark, Line), 300);
}

// The export into a JPEG file: the picture decodes at the chosen size and
// the image scale file beside the background ties it to world coordinates.
TEST_F(ProjectReport, ExportToJpegWritesThePictureAndTheScaleFile)
{
    LoadBackground(QStringLiteral("plan.png"));
    const QString Jpeg = TempPath(QStringLiteral("bild"));
    TScopedQueuedDialogs Dialogs;
    Dialogs->FileAnswers.push_back(Jpeg);
    ASSERT_TRUE(TProjectReport(Parts()).ExportModelPicture(800, 600, true, TPictureTarget::JpegFile));
    ASSERT_EQ(Dialogs->Choosers.size(), 1u);
    EXPECT_EQ(Dialogs->Choosers[0].Kind, TFileChooserKind::Save);
    EXPECT_TRUE(Dialogs->Choosers[0].Filter.contains(QStringLiteral("*.JPG")));
    EXPECT_TRUE(Dialogs->Boxes.empty());

    // The default extension was added.
    QImageReader Reader(Jpeg + QStringLiteral(".jpg"));
    EXPECT_EQ(Reader.format(), QByteArray("jpeg"));
    const QImage Read = Reader.read();
    EXPECT_EQ(Read.size(), QSize(800, 600));

    TImageScaleFile Isf;
    ASSERT_TRUE(Isf.LoadFromFile(TempPath(QStringLiteral("plan.isf"))));
    EXPECT_NEAR(Isf.Origin().x, 0, 1e-9);
    EXPECT_NEAR(Isf.Origin().y, 0, 1e-9);
    EXPECT_DOUBLE_EQ(Isf.Scale(), 0.125);
}

// A project opened from its folder names its background without a folder:
// the scale file goes beside the background file there, and nothing into
// the process's current folder.
TEST_F(ProjectReport, ScaleFileGoesBesideTheBackgroundWhateverTheCurrentFolder)
{
    const QString Folder = TempPath(QStringLiteral("projekt"));
    ASSERT_TRUE(QDir().mkpath(Folder));
    QImage Bg(200, 150, QImage::Format_RGB32);
    Bg.fill(Qt::yellow);
    ASSERT_TRUE(Bg.save(Folder + QStringLiteral("/plan.png")));
    TProjectFileScope ProjectFile(Folder + QStringLiteral("/Verkstad.qir"));
    QTemporaryDir Elsewhere;
    TCurrentFolderScope Current(Elsewhere.path());
    ASSERT_TRUE(Project->Backgrounds()->LoadBackgroundFile(QStringLiteral("plan.png")));
    EXPECT_EQ(Project->Backgrounds()->BGFilename(), QStringLiteral("plan.png"));
    EXPECT_EQ(Project->Backgrounds()->ScaleFileName(), Folder + QStringLiteral("/plan.isf"));

    TScopedQueuedDialogs Dialogs;
    Dialogs->FileAnswers.push_back(TempPath(QStringLiteral("bild.jpg")));
    ASSERT_TRUE(TProjectReport(Parts()).ExportModelPicture(800, 600, true, TPictureTarget::JpegFile));
    EXPECT_TRUE(Dialogs->Boxes.empty());
    TImageScaleFile Isf;
    ASSERT_TRUE(Isf.LoadFromFile(Folder + QStringLiteral("/plan.isf")));
    EXPECT_DOUBLE_EQ(Isf.Scale(), 0.125);
    EXPECT_TRUE(QDir(Elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

// Without a background no image scale file; a cancelled file choice puts
// the picture on the clipboard.
TEST_F(ProjectReport, NoBackgroundNoScaleFileAndCancelledSaveGoesToTheClipboard)
{
    TProjectReport Report(Parts());
    {
        TScopedQueuedDialogs Dialogs;
        Dialogs->FileAnswers.push_back(TempPath(QStringLiteral("bild.jpg")));
        ASSERT_TRUE(Report.ExportModelPicture(800, 600, false, TPictureTarget::JpegFile));
        EXPECT_TRUE(QFileInfo::exists(TempPath(QStringLiteral("bild.jpg"))));
        EXPECT_TRUE(QDir(Dir.path()).entryList({QStringLiteral("*.isf")}).isEmpty());
    }
    QGuiApplication::clipboard()->clear();
    {
        TScopedQueuedDialogs Dialogs;  // the chooser is cancelled
        ASSERT_TRUE(Report.ExportModelPicture(800, 600, false, TPictureTarget::JpegFile));
        EXPECT_EQ(Dialogs->Choosers.size(), 1u);
    }
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(800, 600));
}

// Failed writes name the file and the cause and leave what was there.
TEST_F(ProjectReport, FailedWritesAreToldAndLeaveFilesAsTheyWere)
{
    LoadBackground(QStringLiteral("plan.png"));
    TProjectReport Report(Parts());

    // A folder at the picture's name.
    const QString Taken = TempPath(QStringLiteral("taken.jpg"));
    ASSERT_TRUE(QDir().mkpath(Taken));
    {
        TScopedQueuedDialogs Dialogs;
        Dialogs->FileAnswers.push_back(Taken);
        EXPECT_FALSE(Report.ExportModelPicture(800, 600, false, TPictureTarget::JpegFile));
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(Taken)) << Dialogs->Boxes[0].Text.toStdString();
        EXPECT_TRUE(QFileInfo(Taken).isDir());
        EXPECT_FALSE(QFileInfo::exists(TempPath(QStringLiteral("plan.isf"))));
    }
    // A path below a regular file.
    {
        TScopedQueuedDialogs Dialogs;
        const QString Below = TempPath(QStringLiteral("plan.png/bild.jpg"));
        Dialogs->FileAnswers.push_back(Below);
        EXPECT_FALSE(Report.ExportModelPicture(800, 600, false, TPictureTarget::JpegFile));
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(Below));
    }
    // The scale file's name taken by a folder: the picture is written, the
    // failure of the scale file is told.
    ASSERT_TRUE(QDir().mkpath(TempPath(QStringLiteral("plan.isf"))));
    {
        TScopedQueuedDialogs Dialogs;
        Dialogs->FileAnswers.push_back(TempPath(QStringLiteral("ok.jpg")));
        EXPECT_FALSE(Report.ExportModelPicture(800, 600, false, TPictureTarget::JpegFile));
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(TempPath(QStringLiteral("plan.isf"))));
        EXPECT_TRUE(QFileInfo(TempPath(QStringLiteral("ok.jpg"))).isFile());
    }
    // A write that fails midway (a full disk): the earlier file stays.
    {
        const QString Old = TempPath(QStringLiteral("old.jpg"));
        QFile F(Old);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("OLD");
        F.close();
        TScopedQueuedDialogs Dialogs;
        Dialogs->FileAnswers.push_back(Old);
        {
            TFileSizeLimit Limit(2000);
            EXPECT_FALSE(Report.ExportModelPicture(800, 600, false, TPictureTarget::JpegFile));
        }
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(Old)) << Dialogs->Boxes[0].Text.toStdString();
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        EXPECT_EQ(F.readAll(), QByteArray("OLD"));
    }
    // A picture too large to be made.
    {
        TScopedQueuedDialogs Dialogs;
        EXPECT_FALSE(Report.ExportModelPicture(20000, 20000, false, TPictureTarget::Clipboard));
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QStringLiteral("20000 x 20000")));
    }
    // No drawing view to take the picture's world from.
    {
        TReportParts NoView = Parts();
        NoView.ViewScaler = nullptr;
        const int Before = Passes;
        TScopedQueuedDialogs Dialogs;
        EXPECT_FALSE(TProjectReport(NoView).ExportModelPicture(400, 300, false, TPictureTarget::Clipboard));
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QStringLiteral("ingen ritvy")));
        EXPECT_EQ(Passes, Before);
    }
}

// A picture asked for from within a drawing pass is refused with a message,
// never drawn into a pass that is not its own; afterwards it is made.
TEST_F(ProjectReport, APictureIsNeverDrawnInsideAnotherPass)
{
    TProjectReport Report(Parts());
    QGuiApplication::clipboard()->clear();
    TScopedQueuedDialogs Dialogs;
    bool Result = true;
    Project->SetOnDrawPass([&](bool bPrinting) {
        if (!bPrinting)
            Result = Report.ExportModelPicture(400, 300, false, TPictureTarget::Clipboard);
    });
    Project->Draw(false);
    EXPECT_FALSE(Result);
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QStringLiteral("medan den ritas")));
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    EXPECT_EQ(PrinterDrawer, nullptr);

    EXPECT_TRUE(Report.ExportModelPicture(400, 300, false, TPictureTarget::Clipboard));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(400, 300));
}

// The export command through its dialog, answered with OK: the picture of
// the chosen size on the clipboard.
TEST_F(ProjectReport, ExportCommandThroughTheDialog)
{
    QGuiApplication::clipboard()->clear();
    OnModal<TfrmExportToBMP>([](TfrmExportToBMP* F) {
        EXPECT_EQ(F->PixelsX(), 1000);
        EXPECT_EQ(F->PixelsY(), 750);
        F->grab().save(BuildPath(QStringLiteral("project_report_export_dialog.png")));
        QTest::mouseClick(F->btnOK, Qt::LeftButton);
    });
    TProjectReport(Parts()).PrintModelToBMP();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(1000, 750));
}

}  // namespace

