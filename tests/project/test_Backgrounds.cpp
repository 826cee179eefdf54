/*
 * Tests how TBackgrounds reads and writes its section, and how it draws and bounds its picture,
 * CAD drawing and lines. EmptyRecords gives the two settings records of a section with nothing
 * loaded, Saved writes a whole section and Read reads one back. TFileVersionScope sets the global
 * ProjectFileVersion for one case and puts the old value back when it goes out of scope, so no
 * case leaks its version into the next.
 */
#include "foundation/controls/F_StandardDialogs.h"
#include "geometry/L_GeoInfo.h"
#include "model/QIRData.h"
#include "project/BG_Image.h"
#include "project/Backgrounds.h"
#include "project/CADWrapper.h"
#include "project/DrawingElements.h"
#include "tests/project/project_test_support.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include <QImage>
#include <QPainter>

namespace {

class TFileVersionScope {
public:
    explicit TFileVersionScope(int AVersion) : FOld(ProjectFileVersion) { ProjectFileVersion = AVersion; }
    ~TFileVersionScope() { ProjectFileVersion = FOld; }

private:
    int FOld;
};

TGeometry Line(double x1, double y1, double x2, double y2)
{
    // A relative two-point polyline, used by AddLine for the drawing elements.
    TGeometry G(gsPolyline, hdRelative);
    G.Add(TRPoint{x1, y1}, 0, 0);
    G.Add(TRPoint{x2, y2}, 0, 0);
    return G;
}

void AddLine(TBackgrounds& B, const TGeometry& G)
{
    auto L = std::make_unique<TLineElement>(G);
    // DrawAll counts this colour as qRgb(0, 0, 255), apart from the picture's red.
    L->SetColor(static_cast<TColor>(0xFF0000));  // blue (BGR)
    L->SetWidth(3);
    B.DrawingElements()->Add(std::move(L));
}

// The two records of a section with nothing loaded.
QByteArray EmptyRecords()
{
    TCADWrapper C;
    TBackgroundIMAGE I;
    // The CAD record comes before the picture record, the order a section starts with; the size of
    // these bytes is used to cut that prefix off a saved section.
    return WrittenBytes([&](QIODevice* S) {
        C.SaveSettingsToStream(S);
        I.WriteSettingsToStream(S);
    });
}

QByteArray Saved(TBackgrounds& B)
{
    return WrittenBytes([&B](QIODevice* S) { B.SaveToStream(S); });
}

bool Read(TBackgrounds& B, const QByteArray& AItem)
{
    return ReadFromBytes(AItem, [&B](QIODevice* S) { return B.ReadFromStream(S); });
}

QString WritePicture(const QTemporaryDir& ADir)
{
    QImage Img(200, 100, QImage::Format_RGB32);
    Img.fill(Qt::red);
    const QString Name = ADir.filePath(QStringLiteral("map.png"));
    EXPECT_TRUE(Img.save(Name));
    return Name;
}

}  // namespace

TEST(Backgrounds, ItemTable)
{
    EnsureApp();
    TScopedQueuedDialogs Dialogs;
    // A section with both switches off and one line, written whole.
    TBackgrounds Source;
    AddLine(Source, Line(0, 0, 10, 5));
    Source.SetDisplayBG(false);
    Source.SetDisplayDE(true);
    const QByteArray Full = Saved(Source);
    const QByteArray Records = EmptyRecords();

    // A CAD_SET record that promises three layers but holds one name, so reading fails inside that
    // record.
    QByteArray BrokenLayers = WrittenBytes([](QIODevice* S) {
        TBinaryStreamer BS(S);
        BS.WriteHeader(QStringLiteral("CAD_SET"), 1);
        BS.SetStreamString(QStringLiteral("/no/plan.dxf"));
        BS.SetStreamBoolean(false);
        BS.SetStreamBoolean(true);
        BS.SetStreamInteger(3);  // three layers, one follows
        BS.SetStreamString(QStringLiteral("WALLS"));
    });
    // Source loads no file or picture, so its first two records are as long as Records; this
    // appends its switches and lines after the broken record.
    BrokenLayers += Full.mid(Records.size());

    struct Case {
        const char* Name;
        int Version;
        QByteArray Item;
        bool Result;
        int Elements;
        bool DisplayBG, DisplayDE;
        const char* Cause;
    };
    // Version 120 stops after the two records and version 139 before the switches, so both keep
    // the default switches and no lines. A read that fails after the switches keeps the switches
    // it has read.
    const Case Cases[] = {
        {"version 120: two records only", 120, Records, true, 0, true, true, ""},
        {"version 200: switches and lines", 200, Full, true, 1, false, true, ""},
        {"version 139: the rest is not read", 139, Full, true, 0, true, true, ""},
        {"layer list cut short", 200, BrokenLayers, false, 0, true, true, "CAD_SET"},
        {"switches missing", 200, Records, false, 0, true, true, "BACKGROUND"},
        {"lines block cut short", 200, Full.left(Full.size() - 3), false, 0, false, true, ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFileVersionScope Version(C.Version);
        TBackgrounds B;
        // Every case starts from a new TBackgrounds under its own file version.
        EXPECT_EQ(Read(B, C.Item), C.Result);
        EXPECT_EQ(B.DrawingElements()->Count(), C.Elements);
        EXPECT_EQ(B.DisplayBG(), C.DisplayBG);
        EXPECT_EQ(B.DisplayDE(), C.DisplayDE);
        // The error text is empty exactly when the read succeeds.
        EXPECT_EQ(B.ReadError().isEmpty(), C.Result);
        EXPECT_TRUE(B.ReadError().contains(QString::fromLatin1(C.Cause))) << B.ReadError().toStdString();
    }

    // What is read is written back unchanged.
    TFileVersionScope Version(200);
    TBackgrounds B;
    ASSERT_TRUE(Read(B, Full));
    // A round trip at version 200 must give back the same bytes.
    EXPECT_EQ(Saved(B), Full);
}

TEST(Backgrounds, DrawsThePictureBeforeContoursAndTheRestAfter)
{
    EnsureApp();
    TScopedQueuedDialogs Dialogs;
    QTemporaryDir Dir;
    TBackgrounds B;
    ASSERT_TRUE(B.CADFile()->OpenFile(FixturePath(QStringLiteral("plan.dxf"))));
    // Filled with other values so the test can check that GetBounds overwrites them.
    TRRect Bounds{1, 2, 3, 4};
    ASSERT_TRUE(B.GetBounds(Bounds));
    EXPECT_EQ(Bounds.x2, B.CADFile()->GetExtents().x2);
    ASSERT_TRUE(B.IMGFile()->Load(WritePicture(Dir)));
    // At scale 2 the 200 by 100 pixel picture has bounds 0..100 by 0..50, the values checked
    // below.
    B.IMGFile()->SetScale(2);
    EXPECT_TRUE(B.BGLoaded());
    EXPECT_EQ(B.BGFilename(), B.CADFile()->Filename());
    ASSERT_TRUE(B.GetBounds(Bounds));
    EXPECT_DOUBLE_EQ(Bounds.x1, 0);
    EXPECT_DOUBLE_EQ(Bounds.y1, 0);
    EXPECT_DOUBLE_EQ(Bounds.x2, 100);
    EXPECT_DOUBLE_EQ(Bounds.y2, 50);
    AddLine(B, Line(10, 10, 90, 10));

    // World -50..150 by -25..75 onto 400 by 200 pixels, so each unit is 2 pixels.
    TViewScaler Scaler(QRect(QPoint(0, 0), QPoint(400, 200)), TRRect{-50, -25, 150, 75});
    struct Counts {
        int Red = 0, Blue = 0, Other = 0;
    };
    auto DrawAll = [&]() {
        // One pixel more each way, since the view rectangle includes both corner points.
        QImage Img(401, 201, QImage::Format_RGB32);
        Img.fill(Qt::white);
        {
            QPainter P(&Img);
            TViewDrawer Drawer(&P, &Scaler);
            // The global ScreenDrawer is pointed at this image only while drawing and is then put
            // back.
            TViewDrawer* OldScreen = ScreenDrawer;
            ScreenDrawer = &Drawer;
            // The picture is drawn before the contours and the lines after them, so the line stays
            // visible over the red picture.
            B.DrawBeforeContours(false);
            B.Draw(&Drawer);
            ScreenDrawer = OldScreen;
        }
        Counts C;
        for (int y = 0; y < Img.height(); ++y)
            for (int x = 0; x < Img.width(); ++x) {
                const QRgb Px = Img.pixel(x, y);
                if (Px == qRgb(255, 0, 0))
                    ++C.Red;
                else if (Px == qRgb(0, 0, 255))
                    ++C.Blue;
                else if (Px != qRgb(255, 255, 255))
                    ++C.Other;
            }
        return C;
    };

    // Picture and lines; the CAD drawing is not drawn while a picture is loaded.
    Counts C = DrawAll();
    // The picture's 100 by 50 units cover about 200 by 100 pixels, or 20000 red pixels.
    EXPECT_GT(C.Red, 10000);
    EXPECT_GT(C.Blue, 100);
    EXPECT_EQ(C.Other, 0);

    // Background off, lines on: only the lines.
    B.SetDisplayBG(false);
    B.DoBackgroundAction(batDisplayChanged);
    EXPECT_TRUE(B.AllowDisplay());
    C = DrawAll();
    EXPECT_EQ(C.Red, 0);
    EXPECT_GT(C.Blue, 100);

    // Both off: nothing.
    B.SetDisplayDE(false);
    B.DoBackgroundAction(batDisplayChanged);
    EXPECT_FALSE(B.AllowDisplay());
    C = DrawAll();
    EXPECT_EQ(C.Red + C.Blue + C.Other, 0);

    // Without the picture the CAD drawing is drawn.
    B.SetDisplayBG(true);
    B.DoBackgroundAction(batDisplayChanged);
    B.IMGFile()->Unload();
    C = DrawAll();
    // This bound is well under the picture's count, so these red pixels cannot come from the
    // picture.
    EXPECT_LT(C.Red, 5000);  // the drawing's own red entities, not the picture
    EXPECT_GT(C.Other + C.Red, 0);
    ASSERT_TRUE(B.GetBounds(Bounds));
    EXPECT_EQ(Bounds.x2, B.CADFile()->GetExtents().x2);
}

TEST(Backgrounds, NothingLoadedHasNoBounds)
{
    TBackgrounds B;
    TRRect Bounds{1, 2, 3, 4};
    // Nothing is loaded, so GetBounds returns false and leaves Bounds as it was.
    EXPECT_FALSE(B.GetBounds(Bounds));
    EXPECT_DOUBLE_EQ(Bounds.x1, 1);
    EXPECT_DOUBLE_EQ(Bounds.y2, 4);
    EXPECT_FALSE(B.BGLoaded());
    EXPECT_TRUE(B.BGFilename().isEmpty());
    TRPoint Snap;
    EXPECT_FALSE(B.GetSnapPoint({1, 1}, Snap));
}
