/*
 * Tests the measurement section. It covers reading hand-built version 1 records under different
 * project file versions, the version 2 round trip, reading every truncation of a record, importing
 * points from a JSON file, drawing points with their labels, legend texts and the printed table,
 * and placing a measurement by a mouse click in the view. The fixture resets global project state
 * (unit definitions, file version, model elements, element IDs, read notes) in SetUp and restores
 * it in TearDown. It also counts omtExecuteCalculateAll commands through an observer handler. Read
 * and Write pass the section's stream through byte buffers.
 */
#include "project/Measurements.h"

#include "containers/L_GENList.h"
#include "foundation/L_BinStreamer.h"
#include "geometry/L_GeoInfo.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/L_ElementStreamer.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "model/UnitDefinitions.h"
#include "print/PrintJob.h"
#include "print/PrintTypes.h"
#include "project/TallyfernImporter.h"
#include "tests/print/print_test_support.h"
#include "tests/project/project_test_support.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A section without side form over an empty model; counts the calculations
// that the section starts.
struct MeasurementSection : ::testing::Test {
    // Held by pointer so Renew can destroy and rebuild it between table rows.
    std::unique_ptr<TMeasurementSection> Section;
    int CalculateAll = 0;
    // The registered handler captures this, so it is kept here and cleared first in TearDown.
    std::vector<std::unique_ptr<TObserverMethod>> Handlers;
    // Initialised at construction, before SetUp changes the global, so TearDown can restore the
    // caller's value.
    int OldFileVersion = ProjectFileVersion;

    void SetUp() override
    {
        EnsureApp();
        ResetProjectUnitDefs();
        ActiveUnitDefIndex = 0;
        ProjectFileVersion = CurrentProjectFileVersion;
        GetModelElements().Clear();
        ResetElementIDs();
        ProjectReadNotes.clear();
        Section = std::make_unique<TMeasurementSection>();
        Handlers.push_back(
            GetObserver().RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] { ++CalculateAll; })));
    }
    void TearDown() override
    {
        Handlers.clear();
        // Order: the selection is dropped before the section and the model elements are destroyed.
        GetObserver().ExecuteDeselectAll();
        Section.reset();
        GetModelElements().Clear();
        ProjectReadNotes.clear();
        ProjectFileVersion = OldFileVersion;
        ActiveUnitDefIndex = 0;
    }
    // Like TearDown but keeps ProjectFileVersion, so a loop can set the version and then read into
    // an empty section.
    void Renew()
    {
        GetObserver().ExecuteDeselectAll();
        Section.reset();
        GetModelElements().Clear();
        ResetElementIDs();
        Section = std::make_unique<TMeasurementSection>();
    }
    bool Read(const QByteArray& ABytes)
    {
        // Returns the section's own result; the cause of a failure is available from ReadError.
        return ReadFromBytes(ABytes, [this](QIODevice* D) { return Section->ReadFromStream(D); });
    }
    QByteArray Write()
    {
        return WrittenBytes([this](QIODevice* D) { Section->SaveToStream(D); });
    }
    // Two measurements: "P1" at (10, 20) with 83.4 as the first indicator's
    // value, "P2" without values.
    void AddTwo()
    {
        for (int i = 1; i <= 2; ++i) {
            auto M = std::make_unique<TMeasurementED>(0);
            M->Geometry()->SetShape(gsPoint);
            // i = 1 gives (10, 20) and i = 2 gives (20, 40).
            M->Geometry()->Add(10 * i, 20 * i, 0, 0);
            M->SetShortName("P" + QString::number(i));
            if (i == 1) {
                TMeasurementRec V = M->GetMeasuredValue();
                V.FValues[0] = 83.4;
                M->SetMeasuredValue(V);
            }
            // Ownership passes to the section through release.
            Section->AddItem(M.release());
        }
        Section->FieldStatus()->SetFieldsFromGDI(TGDI_Measurement());
    }
    // A version 1 record of the section's present contents, as a project file
    // of AFileVersion holds it.
    QByteArray VersionOne(int AFileVersion)
    {
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        TBinaryStreamer S(&B);
        // Field order must match the reader: header, count, element records, field status, first
        // label field name and a flag. Files of version 140 or later add a second field name and
        // two integers.
        S.WriteHeader("MEASUREMENTS", 1);
        S.SetStreamInteger(Section->Measurements()->Count());
        TElementDataStreamer Records;
        for (int i = 0; i < Section->Measurements()->Count(); ++i)
            Records.WriteElementData(Section->Measurements()->GetElementData(i), &B);
        Section->FieldStatus()->SaveToStream(&B);
        S.SetStreamString("VALUE1");
        S.SetStreamBoolean(true);
        // Only the 140 form carries the "IDENT" label with 0 and 2, which the table rows below
        // expect back.
        if (AFileVersion >= 140) {
            S.SetStreamString("IDENT");
            S.SetStreamInteger(0);
            S.SetStreamInteger(2);
        }
        S.WriteEndMarker();
        return B.data();
    }
};

TEST_F(MeasurementSection, RecordVersionsAndFileVersions)
{
    AddTwo();
    EXPECT_EQ(Section->Measurements()->GetElementData(0)->Number(), 1);
    EXPECT_EQ(Section->Measurements()->GetElementData(1)->Number(), 2);
    // Both records hold the same two measurements and differ only in the block written for version
    // 140.
    const QByteArray V1New = VersionOne(140), V1Old = VersionOne(130);
    // For version 130 and for -1 (no version) the second label is empty and both decimals are 1;
    // only the 140 file supplies 0 and 2.
    struct TRow {
        const char* What;
        QByteArray Bytes;
        int FileVersion;
        QString Label2;
        int Decimals1, Decimals2;
    } const Rows[] = {
        {"v1 in a 140 file", V1New, 140, "IDENT", 0, 2},
        {"v1 in a 130 file", V1Old, 130, "", 1, 1},
        {"v1 in a file without version", V1Old, -1, "", 1, 1},
    };
    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.What);
        Renew();
        ProjectFileVersion = R.FileVersion;
        ASSERT_TRUE(Read(R.Bytes)) << Section->ReadError().toStdString();
        EXPECT_EQ(Section->Measurements()->Count(), 2);
        EXPECT_EQ(Section->LabelField1(), "VALUE1");
        EXPECT_EQ(Section->LabelField2(), R.Label2);
        EXPECT_EQ(Section->Decimals1(), R.Decimals1);
        EXPECT_EQ(Section->Decimals2(), R.Decimals2);
        // Version 1 records carry no fonts, so the label font keeps its default size.
        EXPECT_EQ(Section->LabelFont1()->Size(), TFontSettings().Size());
    }
    // A v1 record of a 130 file read as if from a 140 file runs into its end.
    Renew();
    ProjectFileVersion = 140;
    // The reader expects the 140 block after the flag, finds the end marker or the end of the data
    // instead, and must fail with a cause.
    EXPECT_FALSE(Read(V1Old));
    EXPECT_FALSE(Section->ReadError().isEmpty());

    // Version 2 with fonts: read and written again gives the same bytes.
    Renew();
    ProjectFileVersion = CurrentProjectFileVersion;
    AddTwo();
    Section->SetLabels("IDENT", 0, "VALUE1", 2);
    Section->LabelFont1()->SetSize(14);
    Section->LabelFont2()->SetFontName("Courier");
    const QByteArray First = Write();
    Renew();
    ASSERT_TRUE(Read(First)) << Section->ReadError().toStdString();
    EXPECT_EQ(Section->LabelFont1()->Size(), 14);
    EXPECT_EQ(Section->LabelFont2()->FontName(), "Courier");
    EXPECT_EQ(Section->Decimals2(), 2);
    // Equal bytes show version 2 keeps every field, fonts included, in the same order.
    EXPECT_EQ(Write(), First);
    // Neither reading nor writing may start a calculation.
    EXPECT_EQ(CalculateAll, 0);
}

// Every cut gives false with a cause and keeps what was read before it.
TEST_F(MeasurementSection, EveryTruncationFailsCleanly)
{
    AddTwo();
    const QByteArray Bytes = Write();
    // Every prefix from empty up to one byte short of the whole record.
    for (int Length = 0; Length < Bytes.size(); ++Length) {
        Renew();
        EXPECT_FALSE(Read(Bytes.left(Length))) << Length;
        EXPECT_FALSE(Section->ReadError().isEmpty()) << Length;
        EXPECT_LE(Section->Measurements()->Count(), 2);
        // Measurements read before the cut must be in both the section and the model, never in
        // only one.
        EXPECT_EQ(GetModelElements().Count(), Section->Measurements()->Count());
    }
    // A count larger than the bytes left is refused before anything is made.
    QByteArray Huge = Bytes;
    QBuffer B(&Huge);
    B.open(QIODevice::ReadWrite);
    TBinaryStreamer S(&B);
    qint32 Version = 0;
    // ReadHeader leaves the buffer just past the header, so the next write overwrites the count in
    // place inside Huge.
    ASSERT_TRUE(S.ReadHeader("MEASUREMENTS", Version));
    // A hundred million records cannot fit in the bytes left, so the read must fail without
    // creating any.
    S.SetStreamInteger(100000000);
    B.close();
    Renew();
    EXPECT_FALSE(Read(Huge));
    EXPECT_EQ(Section->Measurements()->Count(), 0);
}

TEST_F(MeasurementSection, AddTallyfernDataMakesOneMeasurementPerPoint)
{
    ActiveUnitDefIndex = 2;
    QTemporaryDir Dir;
    const QString File = Dir.path() + "/points.json";
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // One point in a 1000 by 500 picture, numbered 7 with value 85.5.
        F.write(R"({"map": {"picWidth": 1000, "picHeight": 500, "orgPicWidth": 1000, "orgPicHeight": 500},)"
                R"( "points": [{"x": 10, "y": 20, "num": 7, "value": 85.5}]})");
    }
    TTallyfernImporter Importer;
    ASSERT_TRUE(Importer.LoadFromFile(File)) << Importer.ErrorMessage().toStdString();
    ASSERT_EQ(Importer.PointCount(), 1);
    Section->AddTallyfernData(Importer);
    ASSERT_EQ(Section->Measurements()->Count(), 1);
    TMeasurementED* M = Section->Measurements()->GetMeasurement(0);
    // The short name comes from the point's num, while the element number stays 0.
    EXPECT_EQ(M->ShortName(), "7");
    EXPECT_EQ(M->Number(), 0);
    const TMeasurementRec V = M->GetMeasuredValue();
    // Only the slot with index 2 holds the imported 85.5; every other slot holds -200.
    for (int i = 0; i < NrOfMeasurementValues; ++i)
        EXPECT_DOUBLE_EQ(V.FValues[size_t(i)], i == 2 ? 85.5 : -200) << i;
    ASSERT_EQ(M->Geometry()->Count(), 1);
    // Compared with the importer's point rather than the raw 10 and 20 in the JSON.
    EXPECT_DOUBLE_EQ(M->Geometry()->X(0), Importer.GetPoint(0).X);
    EXPECT_DOUBLE_EQ(M->Geometry()->Y(0), Importer.GetPoint(0).Y);
    EXPECT_EQ(GetModelElements().Count(), 1);
    // The import starts exactly one calculation.
    EXPECT_EQ(CalculateAll, 1);
}

// The section's picture is the one drawn point by point with the kind's pen
// set before and put back after each point, and each label's font set
// before and put back after it; the canvas's font and pen are as that
// leaves them. The points crowd together, so that labels and later symbols
// overlap; some have no first label.
TEST_F(MeasurementSection, DrawnAsEachPointSettingAndRestoringItsPenAndFonts)
{
    for (int i = 0; i < 24; ++i) {
        auto M = std::make_unique<TMeasurementED>(0);
        M->Geometry()->SetShape(gsPoint);
        // Six columns 6.5 apart and four rows 3.5 apart, shifted by i % 3. For example, i = 7
        // gives x = 11.5 and y = 12.5, close enough for labels to overlap.
        M->Geometry()->Add(5 + (i % 6) * 6.5, 8 + (i / 6) * 3.5 + (i % 3), 0, 0);
        // Every fourth point starting at 1 (1, 5, 9, ...) has no short name and so no first label.
        M->SetShortName(i % 4 == 1 ? QString() : "MP " + QString::number(i));
        TMeasurementRec V = M->GetMeasuredValue();
        V.FValues[0] = 70 + i * 0.37;
        M->SetMeasuredValue(V);
        Section->AddItem(M.release());
    }
    Section->FieldStatus()->SetFieldsFromGDI(TGDI_Measurement());
    Section->SetAllowDraw(true);
    Section->SetLabels("IDENT", 0, "VALUE1", 1);
    Section->LabelFont1()->SetStyle(FontStyleBit(fsBold));
    Section->LabelFont1()->SetColour(0x008000);
    Section->LabelFont2()->SetFontName("Liberation Mono");
    Section->LabelFont2()->SetSize(10);
    Section->LabelFont2()->SetColour(0x800080);
    // A 45 by 30 world rectangle mapped onto 240 by 160 pixels.
    TViewScaler Scaler(QRect(0, 0, 240, 160), TRRect{0, 0, 45, 30});
    auto Paint = [&](const std::function<void(QPainter&, TViewDrawer&)>& ADraw) { return PaintOnCanvas(Scaler, ADraw); };
    const TCanvasPicture Drawn = Paint([&](QPainter&, TViewDrawer& D) { Section->Draw(&D); });
    // A reference drawing that does by hand what the section's Draw is expected to do for each
    // point.
    const TCanvasPicture Each = Paint([&](QPainter& P, TViewDrawer& D) {
        for (int i = 0; i < Section->Measurements()->Count(); ++i) {
            TMeasurementED* M = Section->Measurements()->GetMeasurement(i);
            // Pen, brush and composition mode are saved before each point and restored after it,
            // as the section must do.
            const QPen Pen = P.pen();
            const QBrush Brush = P.brush();
            const QPainter::CompositionMode Mode = P.compositionMode();
            P.setPen(QPen(Qt::blue));
            P.setCompositionMode(QPainter::CompositionMode_SourceOver);
            D.DrawPoints(M->Geometry(), ptReceiver);
            for (int L = 1; L <= 2; ++L) {
                const QString Label = Section->LabelText(M, L);
                if (Label.isEmpty())
                    continue;
                TFontSettings* Font = L == 1 ? Section->LabelFont1() : Section->LabelFont2();
                Font->SetScaled(&P, &Scaler);
                // Label 1 is anchored left-bottom and label 2 left-top, so they sit on either side
                // of the point.
                D.DrawLabel(M->Geometry()->GetPoint(0).Pos(), Label, L == 1 ? laLeftBottom : laLeftTop, 0);
                Font->Restore(&P);
            }
            P.setPen(Pen);
            P.setBrush(Brush);
            P.setCompositionMode(Mode);
        }
    });
    // Identical pixels, final font and final pen show the section leaves the canvas as the
    // reference does.
    EXPECT_TRUE(Drawn.Image == Each.Image);
    EXPECT_EQ(Drawn.Font, Each.Font);
    EXPECT_EQ(Drawn.Pen, Each.Pen);
    // Both labels in their colours and the blue symbols were drawn.
    int Green = 0, Purple = 0, Blue = 0;
    for (int y = 0; y < Drawn.Image.height(); ++y)
        for (int x = 0; x < Drawn.Image.width(); ++x) {
            const QRgb c = Drawn.Image.pixel(x, y);
            // Exact colours: 0x008000 shows as (0, 128, 0) and 0x800080 as (128, 0, 128); blue is
            // the symbol pen.
            Green += c == qRgb(0, 128, 0);
            Purple += c == qRgb(128, 0, 128);
            Blue += c == qRgb(0, 0, 255);
        }
    EXPECT_GT(Green, 200);
    EXPECT_GT(Purple, 30);
    EXPECT_GT(Blue, 200);
    // Saved to the build folder for inspection by eye.
    Drawn.Image.save(BuildPath(QStringLiteral("measurement_labels.png")));
}

// An empty legend is expected with no label fields, with drawing off, or with an unknown field.
// With only the second field set, three lines are expected and the first label shows "--".
TEST_F(MeasurementSection, LegendLabelsAndPrintedTable)
{
    AddTwo();
    struct TRow {
        const char* What;
        bool Visa;
        QString Field1, Field2;
        QStringList Legend;
    } const Rows[] = {
        {"no label", true, "", "", {}},
        {"Visa off", false, "IDENT", "VALUE1", {}},
        {"unknown field", true, "NOSUCH", "", {}},
        {"second only",
         true,
         "",
         "IDENT",
         {QString::fromUtf8("Mätning etiketter= "), "  Etikett(er) 1=--", "  Etikett(er) 2=Namn"}},
    };
    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.What);
        Section->SetAllowDraw(R.Visa);
        Section->SetLabels(R.Field1, 1, R.Field2, 1);
        EXPECT_EQ(Section->GetLegendTexts(), R.Legend);
    }
    Section->SetAllowDraw(true);
    // First label shows VALUE1 with 2 decimals; second shows IDENT.
    Section->SetLabels("VALUE1", 2, "IDENT", 0);
    TMeasurementED* P1 = Section->Measurements()->GetMeasurement(0);
    TMeasurementED* P2 = Section->Measurements()->GetMeasurement(1);
    // 83.4 with 2 decimals gives "83.40"; P2 has no value and gets "--", while its name fills
    // IDENT.
    EXPECT_EQ(Section->LabelText(P1, 1), "83.40");
    EXPECT_EQ(Section->LabelText(P2, 1), "--");
    EXPECT_EQ(Section->LabelText(P2, 2), "P2");

    const QString File = BuildPath(QStringLiteral("measurement_table.pdf"));
    auto Printer = PdfPrinter(File);
    TMetaFileJob Job(Printer.get());
    Section->Print(&Job);
    Job.SaveToPdf(File);
    const QString Text = PdfPageText(File, 1);
    EXPECT_TRUE(Text.contains(QString::fromUtf8("Mätningar"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains("83.4")) << Text.toStdString();
    // In the printed table, P2's unset value appears as -200 with one decimal rather than as "--".
    EXPECT_TRUE(Text.contains("-200.0")) << Text.toStdString();
    EXPECT_TRUE(Text.contains("P2")) << Text.toStdString();
}

// A click in the view places a measurement numbered one above the highest,
// selects it and the input of the next one goes on; nothing is calculated.
TEST_F(MeasurementSection, AClickInTheViewPlacesAMeasurement)
{
    AddTwo();
    // With the highest number at 7, the new measurement must get 8, not the count plus one.
    Section->Measurements()->GetElementData(1)->SetNumber(7);
    QWidget Owner;
    // The extra status bar height leaves a 400 by 300 view, the same 4:1 scale on both axes for
    // the 100 by 75 world.
    Owner.resize(400, 300 + TViewForm::StatusBarHeight);
    // Owned and deleted by Owner as its Qt parent.
    auto* View = new TViewForm(&Owner, TRRect{0, 0, 100, 75});
    ASSERT_TRUE(ShowActive(&Owner));
    View->Scaler()->ChangeWorldRect(TRRect{0, 0, 100, 75});
    TViewForm* OldView = ViewForm;
    // The section acts on the global view, so it is swapped here and restored at the end.
    ViewForm = View;

    // Starts point input; the -1 argument is passed as the test shows.
    Section->DoPointAction(patInput, -1);
    // The world point (60, 30) is converted to view pixels for the click.
    QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, View->Scaler()->ScalePointToView({60, 30}));
    ASSERT_EQ(Section->Measurements()->Count(), 3);
    TMeasurementED* M = Section->Measurements()->GetMeasurement(2);
    EXPECT_EQ(M->Number(), 8);
    // The tolerance allows for rounding the click to whole pixels.
    EXPECT_NEAR(M->Geometry()->X(0), 60, 0.5);
    EXPECT_NEAR(M->Geometry()->Y(0), 30, 0.5);
    EXPECT_EQ(View->Clicker()->GetElement(M->ElementId()), M);
    const auto Selected = GetObserver().RequestElementsSelected();
    ASSERT_EQ(Selected->Count(), 1);
    EXPECT_EQ(Selected->GetElementData(0), M);
    // The view stays in item input so the next measurement can be placed.
    EXPECT_EQ(View->InputState(), stInputItem);
    EXPECT_EQ(CalculateAll, 0);

    ViewForm = OldView;
    GetObserver().ExecuteDeselectAll();
}

} // namespace
