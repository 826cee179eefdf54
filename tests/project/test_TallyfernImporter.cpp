/*
 * Tests an importer that reads a JSON point file from a measuring app. It looks for a "map" object
 * and a "points" list, which can be nested in other objects up to a depth limit. It scales each
 * point from the app's shown picture to the original picture's pixels, and with a scale reference
 * on to world coordinates, y upwards. Points that cannot be placed are left out, and bad values
 * become "no value"; both are listed in LeftOut. LoadFromFile reads a named file. LoadFile asks
 * for one through the file chooser and reports through message boxes. A failed load keeps what was
 * read before.
 */
#include "foundation/L_Exceptions.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "model/UnitDefinitions.h"
#include "project/BG_Image.h"
#include "project/Backgrounds.h"
#include "project/TallyfernImporter.h"
#include "tests/project/project_test_support.h"

#include <QTemporaryDir>

#include <cmath>

namespace {

// The app shows a 1000 x 500 picture of a 4000 x 2000 original, so shown pixels scale by 4 each
// way.
const char* const ExampleMap =
    R"("map": {"picWidth": 1000, "picHeight": 500, "orgPicWidth": 4000, "orgPicHeight": 2000, "Memo": "Hall 3"})";
// One point at shown pixel (10, 20) with number 7 and value 85.5.
const char* const OnePoint = R"("points": [{"x": 10, "y": 20, "num": 7, "value": 85.5}])";

// Overwrites any earlier file of the same name in the directory and returns its path.
QString WriteFile(const QTemporaryDir& ADir, const QByteArray& ABytes, const char* AName = "points.txt")
{
    const QString Name = ADir.filePath(QString::fromLatin1(AName));
    QFile F(Name);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(ABytes);
    return Name;
}

// Joins the members with commas inside braces. No members gives "{}".
QByteArray Object(std::initializer_list<const char*> AMembers)
{
    QByteArray B = "{";
    for (const char* M : AMembers) {
        if (B.size() > 1)
            B += ",";
        B += M;
    }
    return B + "}";
}

}  // namespace

TEST(TallyfernImporter, ReadingTable)
{
    struct Case {
        const char* Name;
        QByteArray Json;
        // The reference makes world = origin + original pixel × 0.05, with y counted up from the
        // bottom. For example, (10, 20) → original (40, 80) → (100 + 2, 200 + (2000 − 80) × 0.05)
        // = (102, 296).
        bool Reference;  // origin (100, 200), scale 0.05 set
        int Count;
        double X, Y;  // of the first point
        const char* Memo;
    };
    // "map" sits inside an object inside an array inside "export", while "points" stays at the
    // top.
    const QByteArray Nested = QByteArray(R"({"export": {"version": 2, "data": [1, {)") + ExampleMap + "}]}, " +
                              OnePoint + "}";
    // Without a map, or with a size of zero, points keep their raw pixels even with a reference
    // set. Without a reference, y is flipped within the original: 2000 − 80 = 1920. Sizes of 3e9
    // give ratio 1 and y = 3e9 − 20. With a map of 1 x 1 to 1000 x 1, x grows 1000 times, so 1e308
    // becomes infinite and that point is dropped, while (3, 4) becomes (3000, 1 − 4).
    const Case Cases[] = {
        {"example", Object({ExampleMap, OnePoint}), true, 1, 102, 296, "Hall 3"},
        {"no map: raw pixels despite a reference", Object({OnePoint}), true, 1, 10, 20, ""},
        {"no scale file: original pixels, y upwards", Object({ExampleMap, OnePoint}), false, 1, 40, 1920, "Hall 3"},
        {"map nested in another object", Nested, true, 1, 102, 296, "Hall 3"},
        {"points nested", QByteArray("{") + ExampleMap + R"(, "survey": {"a": [)" + Object({OnePoint}) + "]}}", true,
         1, 102, 296, "Hall 3"},
        {"map without points", Object({ExampleMap}), true, 0, 0, 0, "Hall 3"},
        {"zero sizes keep raw pixels",
         Object({R"("map": {"picWidth": 0, "picHeight": 500, "orgPicWidth": 4000, "orgPicHeight": 0})", OnePoint}), true,
         1, 10, 20, ""},
        {"huge sizes do not overflow",
         Object({R"("map": {"picWidth": 3000000000, "picHeight": 3000000000, "orgPicWidth": 3000000000,)"
                 R"( "orgPicHeight": 3000000000})",
                 OnePoint}),
         false, 1, 10, 3e9 - 20, ""},
        {"non-finite results are skipped",
         Object({R"("points": [{"x": 1e308, "y": 1, "num": 1}, {"x": 3, "y": 4, "num": 2}])",
                 R"("map": {"picWidth": 1, "picHeight": 1, "orgPicWidth": 1000, "orgPicHeight": 1})"}),
         false, 1, 3000, -3, ""},
    };
    QTemporaryDir Dir;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTallyfernImporter I;
        // The reference is set only for the cases marked for it.
        if (C.Reference)
            I.SetScaleReference({100, 200}, 0.05);
        ASSERT_TRUE(I.LoadFromFile(WriteFile(Dir, C.Json))) << I.ErrorMessage().toStdString();
        ASSERT_EQ(I.PointCount(), C.Count);
        EXPECT_EQ(I.Memo(), QString::fromUtf8(C.Memo));
        if (C.Count > 0) {
            EXPECT_NEAR(I.GetPoint(0).X, C.X, 1e-9);
            EXPECT_NEAR(I.GetPoint(0).Y, C.Y, 1e-9);
        }
    }
    TTallyfernImporter I;
    ASSERT_TRUE(I.LoadFromFile(WriteFile(Dir, Object({OnePoint}))));
    EXPECT_EQ(I.GetPoint(0).Number, 7);
    EXPECT_DOUBLE_EQ(I.GetPoint(0).Value, 85.5);
    // An index outside 0 .. PointCount() − 1 throws on either side.
    EXPECT_THROW(I.GetPoint(1), EListError);
    EXPECT_THROW(I.GetPoint(-1), EListError);
}

// A point whose "value" is no number the measurement value field takes (a
// text, null, true, an object, missing, a level beyond -200 .. 200 dB) is
// read without a value (-200, shown "--"), never as 0 dB; one whose "x" or
// "y" is no number, or whose position after scaling is none, is left out.
// LeftOut names each, by its place in the list and its number; the points
// given properly are read as they are. LoadFile warns, naming them.
TEST(TallyfernImporter, AValueOfTheWrongKindIsNoValueAndNamed)
{
    EnsureApp();
    ResetProjectUnitDefs();
    const struct {
        const char* Point;
        double Value;      // read; NaN: left out
        const char* Named;  // in LeftOut; empty: nothing said
    } Cases[] = {
        {R"({"x": 1, "y": 1, "num": 1, "value": "85"})", -200, "punkt 1 (nr 1) fick inget värde: \"value\" är texten \"85\""},
        {R"({"x": 1, "y": 1, "num": 2, "value": null})", -200, "punkt 2 (nr 2) fick inget värde: \"value\" är null"},
        {R"({"x": 1, "y": 1, "num": 3, "value": true})", -200, "punkt 3 (nr 3) fick inget värde: \"value\" är true"},
        {R"({"x": 1, "y": 1, "num": 4, "value": {"dB": 85}})", -200, "punkt 4 (nr 4) fick inget värde: \"value\" är ett objekt"},
        {R"({"x": 1, "y": 1, "num": 5})", -200, "punkt 5 (nr 5) fick inget värde: \"value\" saknas"},
        {R"({"x": 1, "y": 1, "num": 6, "value": 1e300})", -200, "punkt 6 (nr 6) fick inget värde: "},
        {R"({"x": 1, "y": 1, "num": 7, "value": -1e300})", -200, "punkt 7 (nr 7) fick inget värde: "},
        {R"({"x": 1, "y": 1, "num": 8, "value": 200.5})", -200, "punkt 8 (nr 8) fick inget värde: "},
        {R"({"x": "1", "y": 1, "num": 9, "value": 80})", NAN, "punkt 9 (nr 9) lämnades utanför: \"x\" är texten \"1\""},
        {R"({"x": 1, "y": [1], "num": 10, "value": 80})", NAN, "punkt 10 (nr 10) lämnades utanför: \"y\" är en lista"},
        {R"({"y": 1, "num": 11, "value": 80})", NAN, "punkt 11 (nr 11) lämnades utanför: \"x\" saknas"},
        {R"({"x": 1e308, "y": 1, "num": 12, "value": 80})", NAN, "punkt 12 (nr 12) lämnades utanför: dess läge"},
        {R"({"x": 1, "y": 1, "num": 13, "value": 85.5})", 85.5, ""},
        {R"({"x": 1, "y": 1, "num": 14, "value": -200})", -200, ""},
        {R"({"x": 1, "y": 1, "num": 15, "value": 0})", 0, ""},
    };
    // This map scales x by 1000 and y by 1, so every point kept has X = 1000.
    QByteArray Json = R"({"map": {"picWidth": 1, "picHeight": 1, "orgPicWidth": 1000, "orgPicHeight": 1}, "points": [)";
    for (const auto& C : Cases) {
        if (!Json.endsWith('['))
            Json += ",";
        Json += C.Point;
    }
    Json += "]}";
    QTemporaryDir Dir;
    const QString File = WriteFile(Dir, Json);
    TTallyfernImporter I;
    ASSERT_TRUE(I.LoadFromFile(File)) << I.ErrorMessage().toStdString();
    int Read = 0;
    QStringList Named;
    for (const auto& C : Cases) {
        // The expected messages are collected in point order, the order LeftOut is checked in.
        if (*C.Named)
            Named << QString::fromUtf8(C.Named);
        // A NaN value marks a point that must not be among those read.
        if (std::isnan(C.Value))
            continue;
        ASSERT_LT(Read, I.PointCount());
        const TTallyfernPoint P = I.GetPoint(Read++);
        EXPECT_EQ(P.Value, C.Value) << C.Point;
        EXPECT_EQ(P.X, 1000);
    }
    EXPECT_EQ(I.PointCount(), Read);
    ASSERT_EQ(I.LeftOut().size(), Named.size());
    for (int k = 0; k < Named.size(); ++k)
        EXPECT_TRUE(I.LeftOut()[k].startsWith(Named[k])) << I.LeftOut()[k].toStdString();
    // The sixth message, for 1e300, names the value field and its range.
    EXPECT_TRUE(I.LeftOut()[5].contains(QString::fromUtf8("\"SPL [dB(A)]\" 1e+300 är inte ett värde från -200 till 200")))
        << I.LeftOut()[5].toStdString();

    // Queued answers stand in for the dialogs. FileAnswers are given to choosers in turn, and each
    // message box shown is recorded in Boxes.
    TScopedQueuedDialogs Dialogs;
    Dialogs->FileAnswers.push_back(File);
    // LoadFile warns in a single box that names the file and every point in LeftOut.
    EXPECT_TRUE(I.LoadFile());
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Warning);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(File));
    for (const QString& N : Named)
        EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(N)) << N.toStdString();
    // A file without such points says nothing.
    Dialogs->FileAnswers.push_back(WriteFile(Dir, Object({ExampleMap, OnePoint}), "good.txt"));
    EXPECT_TRUE(I.LoadFile());
    EXPECT_TRUE(I.LeftOut().isEmpty());
    // Still one box: a load that leaves nothing out shows no warning.
    EXPECT_EQ(Dialogs->Boxes.size(), 1u);
}

TEST(TallyfernImporter, BadFilesFailWithTheMessageAndChangeNothing)
{
    QTemporaryDir Dir;
    QByteArray Deep;
    // 1000 nested objects around a good map and points, which still fails.
    for (int i = 0; i < 1000; ++i)
        Deep += R"({"a":)";
    Deep += Object({ExampleMap, OnePoint});
    for (int i = 0; i < 1000; ++i)
        Deep += "}";
    QByteArray Large = "{\"points\": [";
    // Points repeated until the file reaches 20 MB.
    while (Large.size() < 20 * 1024 * 1024)
        Large += R"({"x": 1, "y": 2, "num": 3, "value": 4},)";
    // A last short point closes the list and the object, so only the size sets this case apart.
    Large += R"({"x": 1}]})";
    // "map" and "points" beyond the search depth are not found.
    QByteArray TooDeep;
    for (int i = 0; i < 70; ++i)
        TooDeep += R"({"a":)";
    TooDeep += Object({ExampleMap, OnePoint});
    for (int i = 0; i < 70; ++i)
        TooDeep += "}";

    const struct {
        const char* Name;
        QByteArray Bytes;
    } Cases[] = {
        {"not JSON", "map: points"},
        {"truncated", QByteArray("{") + ExampleMap},
        {"empty", ""},
        {"neither map nor points", R"({"x": [1, 2]})"},
        {"empty point list", R"({"points": []})"},
        {"20 MB", Large},
        {"1000 levels", Deep},
        {"70 levels", TooDeep},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTallyfernImporter I;
        // A good file is read first so that a later failure can be seen to keep its point and
        // memo.
        const QString Good = WriteFile(Dir, Object({ExampleMap, OnePoint}), "good.txt");
        ASSERT_TRUE(I.LoadFromFile(Good));
        const QString Name = WriteFile(Dir, C.Bytes, "bad.txt");
        EXPECT_FALSE(I.LoadFromFile(Name));
        // Each failure has the same opening text and names the file.
        EXPECT_TRUE(I.ErrorMessage().startsWith(QStringLiteral("File is not a valid Map Tallyfern file or is empty")));
        EXPECT_TRUE(I.ErrorMessage().contains(Name));
        // The points read before stay.
        EXPECT_EQ(I.PointCount(), 1);
        EXPECT_EQ(I.Memo(), QStringLiteral("Hall 3"));
    }
    TTallyfernImporter I;
    // A file that does not exist also fails with its name in the message.
    EXPECT_FALSE(I.LoadFromFile(Dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_TRUE(I.ErrorMessage().contains(QStringLiteral("missing.txt")));
}

TEST(TallyfernImporter, LoadFileAsksThroughTheChooser)
{
    QTemporaryDir Dir;
    const QString Good = WriteFile(Dir, Object({ExampleMap, OnePoint}), "good.txt");
    const QString Bad = WriteFile(Dir, "not json", "bad.txt");
    TScopedQueuedDialogs Dialogs;

    TTallyfernImporter I;
    // Cancel: false, and no message.
    EXPECT_FALSE(I.LoadFile());
    EXPECT_TRUE(I.Cancelled());
    ASSERT_EQ(Dialogs->Choosers.size(), 1u);
    EXPECT_EQ(Dialogs->Choosers[0].Kind, TFileChooserKind::Open);
    // The filter lists both cases of the extension.
    EXPECT_TRUE(Dialogs->Choosers[0].Filter.contains(QStringLiteral("*.txt")));
    EXPECT_TRUE(Dialogs->Choosers[0].Filter.contains(QStringLiteral("*.TXT")));
    EXPECT_TRUE(Dialogs->Boxes.empty());

    Dialogs->FileAnswers.push_back(Good);
    EXPECT_TRUE(I.LoadFile());
    EXPECT_FALSE(I.Cancelled());
    EXPECT_EQ(I.PointCount(), 1);
    EXPECT_TRUE(Dialogs->Boxes.empty());

    Dialogs->FileAnswers.push_back(Bad);
    // A bad file is not a cancel. It shows one warning naming the file and keeps the earlier
    // point.
    EXPECT_FALSE(I.LoadFile());
    EXPECT_FALSE(I.Cancelled());
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Warning);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(Bad));
    EXPECT_EQ(I.PointCount(), 1);
}

// A photo stored 200 x 100 with EXIF orientation 6 stands 100 x 200 in the
// program, as it does in the app. A point the app places on it lands on the
// same spot of the picture as the program shows it, whether the app gives
// the original's size upright or as stored.
TEST(TallyfernImporter, PointOnAnUprightPhotoLandsWhereTheAppPlacedIt)
{
    EnsureApp();
    QTemporaryDir Dir;
    TBackgroundIMAGE Photo;
    // Stored 200 x 100 with orientation 6, the photo loads upright as 100 x 200.
    ASSERT_TRUE(Photo.Load(MakeOrientedJpeg(Dir.filePath(QStringLiteral("foto.jpg")), 200, 100, 6)));
    ASSERT_EQ(Photo.Image().size(), QSize(100, 200));
    Photo.SetScale(10); // 10 pixels a metre: 10 x 20 m
    // The scale file of the photo's own frame: its lower left at the origin,
    // 0.1 m a pixel.
    TImageScaleFile Written;
    Written.SetOrigin({0, 0});
    Written.SetScale(0.1);
    ASSERT_TRUE(Written.SaveToFile(Dir.filePath(QStringLiteral("foto.isf"))));
    TImageScaleFile Isf;
    ASSERT_TRUE(Isf.LoadFromFile(Dir.filePath(QStringLiteral("foto.isf"))));

    // The app shows the photo at half size, 50 x 100, with the point at
    // (10, 20): pixel (20, 40) of the upright photo, in its red top half.
    for (const char* Original : {R"("orgPicWidth": 100, "orgPicHeight": 200)", R"("orgPicWidth": 200, "orgPicHeight": 100)"}) {
        SCOPED_TRACE(Original);
        // The app's shown size, 50 x 100, is half the upright photo. Both original sizes given
        // must lead to the same world point.
        const QByteArray Map = QByteArray(R"("map": {"picWidth": 50, "picHeight": 100, )") + Original + "}";
        const QString File = WriteFile(Dir, Object({Map.constData(), R"("points": [{"x": 10, "y": 20, "num": 1, "value": 80}])"}));
        TTallyfernImporter Importer;
        Importer.SetScaleReference(Isf.Origin(), Isf.Scale());
        ASSERT_TRUE(Importer.LoadFromFile(File));
        ASSERT_EQ(Importer.PointCount(), 1);
        const TTallyfernPoint P = Importer.GetPoint(0);
        // Shown (10, 20) → upright pixel (20, 40) → X = 20 × 0.1 = 2.0 and Y = (200 − 40) × 0.1 =
        // 16.0, counted up from the lower left.
        EXPECT_NEAR(P.X, 2.0, 1e-9);
        EXPECT_NEAR(P.Y, 16.0, 1e-9);
        // The pixel of the photo the program draws at that world point.
        const TRRect R = Photo.ScaledRect();
        // Turns the world point back into a photo pixel through the drawn rectangle and 10 pixels
        // a metre, with y measured down from the top edge.
        const QPoint Pixel(int(std::floor((P.X - R.x1) * Photo.Scale())), int(std::floor((R.y2 - P.Y) * Photo.Scale())));
        EXPECT_EQ(Pixel, QPoint(20, 40));
        const QColor C = Photo.Image().pixelColor(Pixel);
        // Pixel (20, 40) lies in the photo's top half, which is red.
        EXPECT_TRUE(C.red() > 200 && C.blue() < 60) << C.name().toStdString();
    }
}
