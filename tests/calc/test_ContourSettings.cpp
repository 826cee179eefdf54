/*
 * Tests for contour settings and their class definitions: setter defaults and clamps, the stream
 * record written by SaveToStream and read by ReadFromStream, reading older record versions and a
 * headerless form, rejection of damaged records, class lookup and legend number widths, settings
 * files, and classes whose bounds are left out on loading. Records pass through in-memory buffers
 * via Saved and ReadBytes, so byte equality of two saves is the main check that every field
 * survives. FillClasses builds the two-class set that most tests start from.
 */
#include "calc/ContourSettings.h"
#include "tests/calc/contour_records.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Writes the settings into a fresh read-write buffer and returns every byte written, giving the
// form that tests compare byte for byte.
QByteArray Saved(TContourSettings& S)
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    S.SaveToStream(&B);
    return B.data();
}

// Reads from a copy because QBuffer needs a non-const array. The buffer position after the read
// goes to EndPos, so tests can check that exactly one record was consumed and trailing bytes were
// left alone.
bool ReadBytes(TContourSettings& S, const QByteArray& Bytes, qint64* EndPos = nullptr)
{
    QByteArray Copy = Bytes;
    QBuffer B(&Copy);
    B.open(QIODevice::ReadOnly);
    const bool Ok = S.ReadFromStream(&B);
    if (EndPos)
        *EndPos = B.pos();
    return Ok;
}

// Classes [35, 40), [40, 42.5) with distinct colours and styles.
void FillClasses(TContourDefinition& D)
{
    TContourClass* A = D.AddContour();
    A->SetLowValue(35);
    A->SetHighValue(40);
    A->SetFillColor(0x0000FF);
    A->SetLineStyle(psDash);
    // AddContour starts a new class at the previous class's high value, so B gets low 40 without a
    // SetLowValue call, as the AddContour check in ClassesAndLegendNumbers shows.
    TContourClass* B = D.AddContour();
    B->SetHighValue(42.5);
    B->SetFillColor(0x00FF00);
    B->SetFillStyle(bsCross);
    B->SetLineWidth(3);
}

} // namespace

TEST(ContourSettings, DefaultsAndClamps)
{
    TContourSettings S;
    EXPECT_EQ(S.ContourType(), ctMeasurments);
    EXPECT_TRUE(S.MeasurementField().isEmpty());
    EXPECT_TRUE(S.SourceField().isEmpty());
    EXPECT_TRUE(S.ShowContours());
    EXPECT_FALSE(S.ShowIsoLines());
    EXPECT_TRUE(S.SmoothContours());
    EXPECT_TRUE(S.SmoothIsoLines());
    EXPECT_EQ(S.LineWidth(), 2);
    EXPECT_EQ(S.SplineSegments(), 5);
    EXPECT_DOUBLE_EQ(S.ExtrapolationDetail(), 1.0);
    EXPECT_DOUBLE_EQ(S.SampleFactor(), 1.5);
    EXPECT_EQ(S.Transparency(), 0);
    EXPECT_EQ(S.PointSizeMin(), 10);
    EXPECT_EQ(S.PointSizeMax(), 10);
    EXPECT_EQ(S.ClassDefs().Count(), 0);

    S.SetLineWidth(0);
    EXPECT_EQ(S.LineWidth(), 1);
    S.SetLineWidth(9);
    EXPECT_EQ(S.LineWidth(), 5);
    S.SetSplineSegments(25);
    EXPECT_EQ(S.SplineSegments(), 20);
    S.SetTransparency(-3);
    EXPECT_EQ(S.Transparency(), 0);
    S.SetExtrapolationDetail(std::nan(""));
    EXPECT_DOUBLE_EQ(S.ExtrapolationDetail(), 3);
    S.SetExtrapolationDetail(0.2);
    EXPECT_DOUBLE_EQ(S.ExtrapolationDetail(), 1);
    S.SetSampleFactor(7);
    EXPECT_DOUBLE_EQ(S.SampleFactor(), 5);
}

TEST(ContourSettings, Version5RoundTripIsByteIdentical)
{
    TContourSettings S;
    FillClasses(S.ClassDefs());
    S.SetMeasurementField("VALUE3");
    S.SetSourceField("LW");
    S.SetContourType(ctDifference);
    S.SetShowIsoLines(true);
    S.SetLinesInColour(true);
    S.SetLineWidth(4);
    S.SetTransparency(40);
    S.SetSampleFactor(2.25);
    S.SetShowPoints(true);
    S.SetPointSizeMin(3);
    S.SetPointSizeMax(17);
    S.LabelFont().SetFontName("Arial");
    S.LabelFont().SetStyle(FontStyleBit(fsBold) | FontStyleBit(fsUnderline));
    S.LabelFont().SetSize(11);

    // Another record behind it: reading stops right after this one.
    const QByteArray First = Saved(S);
    // Sets fields across the whole record (classes, font style bits, point sizes) so a field that
    // is dropped on reading changes the bytes of the second save.
    TContourSettings R;
    qint64 End = 0;
    ASSERT_TRUE(ReadBytes(R, First + QByteArray("tail"), &End));
    EXPECT_EQ(End, First.size());
    // Saving what was read must give the same bytes, and reading must leave the classes
    // unmodified.
    EXPECT_EQ(Saved(R), First);
    EXPECT_EQ(R.ContourType(), ctDifference);
    EXPECT_EQ(R.SourceField(), "LW");
    ASSERT_EQ(R.ClassDefs().Count(), 2);
    EXPECT_DOUBLE_EQ(R.ClassDefs().ContourClass(1)->HighValue(), 42.5);
    EXPECT_EQ(R.ClassDefs().ContourClass(1)->FillStyle(), bsCross);
    EXPECT_FALSE(R.ClassDefs().Modified());
    EXPECT_EQ(R.LabelFont().Style(), FontStyleBit(fsBold) | FontStyleBit(fsUnderline));
    EXPECT_EQ(R.PointSizeMax(), 17);

    // Assign is checked the same way: its copy must serialize to the identical record.
    TContourSettings A;
    A.Assign(S);
    EXPECT_EQ(Saved(A), First);
}

TEST(ContourSettings, ReadingPutsBackTheFixedSmoothing)
{
    // A record that stores other smoothing parameters, written by hand.
    const QByteArray Bytes = OldRecord(3, ctSources);
    // Points and font are set before reading because a version 3 record does not hold them; the
    // later checks show the reader leaves such fields as they were.
    TContourSettings S;
    S.SetShowPoints(true);
    S.SetPointSizeMin(4);
    S.LabelFont().SetFontName("Courier New");
    ASSERT_TRUE(ReadBytes(S, Bytes));
    // The smoothing values stored in the record are not taken: segments and detail return to 5 and
    // 1.0 and extra points stay off.
    EXPECT_EQ(S.SplineSegments(), 5);
    EXPECT_DOUBLE_EQ(S.ExtrapolationDetail(), 1.0);
    EXPECT_FALSE(S.AddExtraPoints());
    EXPECT_FALSE(S.SmoothContours());
    EXPECT_FALSE(S.SmoothIsoLines()); // follows smooth contours
    EXPECT_EQ(S.LineWidth(), 5);      // 9 clamped
    EXPECT_EQ(S.Transparency(), 75);  // 80 clamped
    EXPECT_DOUBLE_EQ(S.SampleFactor(), 1); // 0.5 clamped
    // Version 3: a source field but no font and no points.
    EXPECT_EQ(S.SourceField(), "LW");
    EXPECT_EQ(S.ContourType(), ctSources);
    EXPECT_TRUE(S.ShowPoints());
    EXPECT_EQ(S.PointSizeMin(), 4);
    EXPECT_EQ(S.LabelFont().FontName(), "Courier New");
    EXPECT_EQ(S.MeasurementField(), QString::fromUtf8("VÄRDE"));
}

TEST(ContourSettings, OlderVersionsAndTheHeaderlessForm)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        TContourType expected;
        bool hasSource;
    };
    // Each case names the version written by OldRecord. In version 1, ctSources reads back as
    // ctMeasurments, and only version 3 carries a source field. Passing false gives the headerless
    // form.
    const Case Cases[] = {
        {"version 1 sources reads as measurements", OldRecord(1, ctSources), ctMeasurments, false},
        {"version 2 keeps sources", OldRecord(2, ctSources), ctSources, false},
        {"version 3 keeps cumulated", OldRecord(3, ctCumulated), ctCumulated, true},
        {"headerless 8-bit form", OldRecord(0, ctSources, false), ctMeasurments, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.name);
        TContourSettings S;
        S.SetSourceField("kept");
        qint64 End = 0;
        // Eight trailing bytes check that each older form stops exactly at its own end.
        ASSERT_TRUE(ReadBytes(S, C.bytes + QByteArray(8, 'x'), &End));
        EXPECT_EQ(End, C.bytes.size());
        EXPECT_EQ(S.ContourType(), C.expected);
        // Where the record has no source field, the value set beforehand ("kept") must survive.
        EXPECT_EQ(S.SourceField(), C.hasSource ? "LW" : "kept");
        EXPECT_EQ(S.MeasurementField(), QString::fromUtf8("VÄRDE"));
        ASSERT_EQ(S.ClassDefs().Count(), 1);
        EXPECT_DOUBLE_EQ(S.ClassDefs().ContourClass(0)->LowValue(), 50);
        EXPECT_TRUE(S.ClassDefs().ShowValues());
        EXPECT_FALSE(S.ClassDefs().ShowLines());
    }
}

TEST(ContourSettings, DamagedRecordsReadAsFalse)
{
    TContourSettings Src;
    FillClasses(Src.ClassDefs());
    const QByteArray Good = Saved(Src);
    // Class block starts right after the header: tag string (4 + 4 + 22) and version.
    const int ClassBlock = 4 + 4 + 2 * 11 + 4;

    QByteArray HugeCount = Good;
    const qint32 Huge = 0x7FFFFFFF;
    // The class count is the 4-byte field after the block's format field; 0x7FFFFFFF claims far
    // more classes than the remaining bytes could hold.
    HugeCount.replace(ClassBlock + 4, 4, reinterpret_cast<const char*>(&Huge), 4);
    QByteArray BadFormat = Good;
    const qint32 Two = 2;
    // The block's format field is set to 2, a value the reader must refuse.
    BadFormat.replace(ClassBlock, 4, reinterpret_cast<const char*>(&Two), 4);

    const std::pair<const char*, QByteArray> Cases[] = {
        {"empty", QByteArray()},
        {"cut in the classes", Good.left(ClassBlock + 20)},
        {"cut before the end marker", Good.left(Good.size() - 3)},
        {"class count beyond the bytes left", HugeCount},
        {"class block format 2", BadFormat},
        {"foreign bytes", QByteArray(200, '\x7f')},
    };
    // Each damaged input must make ReadFromStream return false; a throw would fail the test.
    for (const auto& [Name, Bytes] : Cases) {
        SCOPED_TRACE(Name);
        TContourSettings S;
        EXPECT_FALSE(ReadBytes(S, Bytes));
    }
}

TEST(ContourClassDefinitions, ClassesAndLegendNumbers)
{
    TContourDefinition D;
    EXPECT_FALSE(D.Modified());
    EXPECT_EQ(D.GetNrDecimals(), 0);
    FillClasses(D);
    EXPECT_TRUE(D.Modified());
    // Decimals come from the bounds 35, 40 and 42.5, so one decimal.
    EXPECT_EQ(D.GetNrDecimals(), 1); // 35, 40, 42.5
    EXPECT_EQ(D.GetNrDigits(), 4);   // "42" (42.5 to even) + ".5"

    TContourClass* Found = nullptr;
    ASSERT_TRUE(D.FindClass(40, Found));
    EXPECT_EQ(Found, D.ContourClass(1));
    // High bounds are exclusive, so 42.5 is in no class, and 34.9 lies below the first low of 35.
    EXPECT_FALSE(D.FindClass(42.5, Found));
    EXPECT_FALSE(D.FindClass(34.9, Found));

    D.ContourClass(1)->SetHighValue(85);
    TContourClass* Added = D.AddContour();
    EXPECT_DOUBLE_EQ(Added->LowValue(), 85);
    EXPECT_DOUBLE_EQ(Added->HighValue(), 86);
    // Inserting at 0 gives an empty class at the first class's low, 35 to 35, and the count
    // becomes 4, so index 4 is out of range.
    TContourClass* Inserted = D.InsertContour(0);
    EXPECT_DOUBLE_EQ(Inserted->LowValue(), 35);
    EXPECT_DOUBLE_EQ(Inserted->HighValue(), 35);
    EXPECT_THROW(D.ContourClass(4), EArgumentOutOfRangeException);
    D.DeleteContour(0);
    EXPECT_EQ(D.Count(), 3);

    TContourDefinition Neg;
    Neg.AddContour()->SetLowValue(-120.25);
    Neg.ContourClass(0)->SetHighValue(-3);
    // -120.25 needs two decimals, and its integer part with the sign is four characters, giving 4
    // + 3 digits.
    EXPECT_EQ(Neg.GetNrDecimals(), 2);
    EXPECT_EQ(Neg.GetNrDigits(), 4 + 3); // "-120" and ".25"
}

TEST(ContourSettings, SettingsFile)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Name = Dir.filePath("a.csf");
    TContourSettings S;
    FillClasses(S.ClassDefs());
    S.SetTransparency(30);
    // The file must hold exactly the stream record, with nothing before or after it.
    S.SaveToFile(Name);
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Saved(S)); // exactly one record
    TContourSettings R;
    EXPECT_TRUE(R.LoadFromFile(Name));
    EXPECT_EQ(R.Transparency(), 30);
    // A missing file is reported by a false return, not by an exception.
    EXPECT_FALSE(R.LoadFromFile(Dir.filePath("missing.csf")));

    // A failed write is reported and leaves the old file.
    const QString Blocked = Dir.filePath("sub");
    ASSERT_TRUE(QDir(Dir.path()).mkdir("sub"));
    // Read and execute only; whether this blocks writing depends on the user running the test, so
    // the throw is checked only when IsFolderWritable confirms the folder cannot be written.
    ASSERT_TRUE(QFile::setPermissions(Blocked, QFile::ReadOwner | QFile::ExeOwner));
    if (!IsFolderWritable(Blocked)) {
        EXPECT_ANY_THROW(S.SaveToFile(Blocked + "/b.csf"));
    }
    // Write permission is restored so that QTemporaryDir can remove the folder.
    QFile::setPermissions(Blocked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A class whose bound in a settings file is one the contour form does not
// take (not a number, infinite, beyond -1e9 .. 1e9) is left out and named,
// by its place, its column in the form and the value; the other classes
// keep their colours and everything after the classes is read. No class
// read holds a bound that is not a number, so a last class of NaN never
// blanks the classes: each value in a class kept finds it.
TEST(ContourClassDefinitions, ABoundTheFormWouldNotTakeLeavesItsClassOutNamed)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    // Four classes are built: [35, 40), [40, 45), the case's third class, and [50, 55) in red, so
    // a dropped third class still leaves the last class recognisable by its colour.
    const struct {
        double Low, High;  // of the third class of [35, 40), [40, 45), [45, 50)
        const char* Named;  // empty: kept
    } Cases[] = {
        {45, NaN, "klass 3: \"Till\" nan "},
        {NaN, 50, "klass 3: \"Från\" nan "},
        {45, Inf, "klass 3: \"Till\" inf "},
        {-Inf, 50, "klass 3: \"Från\" -inf "},
        {45, 1e300, "klass 3: \"Till\" 1e+300 "},
        {-1e300, 50, "klass 3: \"Från\" -1e+300 "},
        {45, 1.5e9, "klass 3: \"Till\" 1.5e+09 "},
        {45, 1e9, ""},
        {-1e9, 50, ""},
    };
    QTemporaryDir Dir;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Named);
        TContourSettings S;
        FillClasses(S.ClassDefs());
        // The second class is widened to 45 so that the third class, when kept, continues without
        // a gap.
        S.ClassDefs().ContourClass(1)->SetHighValue(45);
        TContourClass* Third = S.ClassDefs().AddContour();
        Third->SetLowValue(C.Low);
        Third->SetHighValue(C.High);
        TContourClass* Fourth = S.ClassDefs().AddContour();
        Fourth->SetLowValue(50);
        Fourth->SetHighValue(55);
        Fourth->SetFillColor(0xFF0000);
        S.SetTransparency(30);
        const QString Name = Dir.filePath("classes.csf");
        S.SaveToFile(Name);

        TContourSettings R;
        ASSERT_TRUE(R.LoadFromFile(Name));
        const TContourDefinition& D = R.ClassDefs();
        // An empty Named string marks bounds inside -1e9..1e9, which must be kept.
        const bool bKept = *C.Named == '\0';
        ASSERT_EQ(D.Count(), bKept ? 4 : 3);
        if (bKept) {
            EXPECT_TRUE(D.LeftOutClasses().isEmpty());
        } else {
            ASSERT_EQ(D.LeftOutClasses().size(), 1);
            EXPECT_TRUE(D.LeftOutClasses()[0].startsWith(QString::fromUtf8(C.Named)))
                << D.LeftOutClasses()[0].toStdString();
            // The message must also give the accepted range.
            EXPECT_TRUE(D.LeftOutClasses()[0].contains(QStringLiteral("-1000000000 till 1000000000")));
        }
        for (int k = 0; k < D.Count(); ++k) {
            EXPECT_TRUE(std::isfinite(D.ContourClass(k)->LowValue())) << k;
            EXPECT_TRUE(std::isfinite(D.ContourClass(k)->HighValue())) << k;
        }
        // Classes after the dropped one, and the transparency stored after the classes, must still
        // be read.
        EXPECT_EQ(D.ContourClass(D.Count() - 1)->FillColor(), 0xFF0000);
        EXPECT_EQ(R.Transparency(), 30);
        TContourClass* Found = nullptr;
        // 35, 42 and 52 fall in the first, second and last classes; each must be found in a class
        // whose half-open range holds it.
        for (double V : {35.0, 42.0, 52.0}) {
            ASSERT_TRUE(D.FindClass(V, Found)) << V;
            EXPECT_TRUE(Found->LowValue() <= V && V < Found->HighValue()) << V;
        }
    }
}
