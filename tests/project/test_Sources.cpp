/*
 * Tests the source section by reading hand-built "SOURCES" records into a fresh section and model,
 * writing them back, rejecting damaged input, and drawing, placing and printing sources.
 * MakeRecord writes the parts in the order the reader takes them: header, count, elements, field
 * status list, display flag, label field, decimals, label font, from version 3 the calculation
 * height, and an end marker. The fixture's Renew empties the model, element IDs and read notes
 * before each case. The fixture also counts the calculate-all and zoom-extents commands sent
 * through the observer, so a test can check that a read or a click sent none.
 */
#include "project/Sources.h"

#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/SourceCalculator.h"

#include "containers/L_GENList.h"
#include "geometry/L_GeoInfo.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "print/PrintJob.h"
#include "print/PrintTypes.h"
#include "tests/print/print_test_support.h"
#include "tests/project/element_records.h"
#include "tests/project/project_test_support.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace {

// Builds a point source at (x, y) with height z. A negative ANumber makes the number equal the ID,
// so HandSource(4, ...) gets number 4.
THandElement HandSource(int AID, const QString& AName, double x, double y, double z = 1.0, int ANumber = -1)
{
    THandElement E;
    E.Type = etSource;
    E.ID = AID;
    E.Number = ANumber < 0 ? AID : ANumber;
    E.Name = AName;
    E.Shape = gsPoint;
    E.Points = {{x, y}};
    E.Z = z;
    return E;
}

// How a hand-written "SOURCES" record is made.
struct TRecordSpec {
    QString Tag = QStringLiteral("SOURCES");
    int Version = 3;
    std::vector<THandElement> Elements;
    // Lets a case write a count that disagrees with the elements that follow, such as 1000000 or
    // -1 with two elements.
    std::optional<int> Count;  // the count written, when not that of Elements
    bool Display = false;
    QString LabelField = QStringLiteral("LW");
    int Decimals = 1;
    // Written only when Version is 3 or more. A record of version 1 or 2 leaves the section at
    // 1.5.
    double CalcHeight = 2.75;
};

QByteArray MakeRecord(const TRecordSpec& R)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    TBinaryStreamer S(&b);
    S.WriteHeader(R.Tag, R.Version);
    // With Count unset this is the element count, so the count matches what follows.
    S.SetStreamInteger(R.Count.value_or(int(R.Elements.size())));
    for (const THandElement& E : R.Elements)
        WriteHandElement(S, E);
    TFieldStatusList Status;
    TGDI_Source Record;
    Status.SetFieldsFromGDI(Record);
    // Field 2 is hidden so that a read can be seen to take the status list from the record and not
    // from defaults.
    Status.GetStatus(2)->SetVisible(false);
    Status.SaveToStream(&b);
    S.SetStreamBoolean(R.Display);
    S.SetStreamString(R.LabelField);
    S.SetStreamInteger(R.Decimals);
    TFontSettings Font;
    Font.SetFontName(QStringLiteral("Arial"));
    Font.SetSize(11);
    Font.WriteToStream(&b);
    // Version 3 is the first to carry the height, so older records end right after the font.
    if (R.Version >= 3)
        S.SetStreamDouble(R.CalcHeight);
    S.WriteEndMarker();
    return b.data();
}

// Two sources with IDs and numbers 4 and 9. The first has a non-ASCII name so the string encoding
// is checked on read.
TRecordSpec TwoSources()
{
    TRecordSpec R;
    R.Elements = {HandSource(4, QStringLiteral("Fläkt"), 10, 20), HandSource(9, QStringLiteral("Press"), 30, 40)};
    return R;
}

// A section without side form over an empty model; counts the commands of
// the observer that the section sends.
struct SourceSection : ::testing::Test {
    std::unique_ptr<TSourceSection> Section;
    // Incremented by the observer handlers below.
    int CalculateAll = 0, ZoomExtents = 0;
    // Holds the registrations. The lambdas capture this, so TearDown drops them first.
    std::vector<std::unique_ptr<TObserverMethod>> Handlers;

    void SetUp() override
    {
        EnsureApp();
        GetModelElements().Clear();
        ResetElementIDs();
        ProjectReadNotes.clear();
        Section = std::make_unique<TSourceSection>();
        Handlers.push_back(
            GetObserver().RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] { ++CalculateAll; })));
        Handlers.push_back(
            GetObserver().RegisterMethod(omtExecuteZoomExtents, TOnCommandMethod([this] { ++ZoomExtents; })));
    }
    void TearDown() override
    {
        Handlers.clear();
        // Selection is cleared while the section's elements still exist.
        GetObserver().ExecuteDeselectAll();
        Section.reset();
        GetModelElements().Clear();
        ProjectReadNotes.clear();
    }
    // Gives each case a new section over an empty model with IDs reset, so the IDs and counts of
    // one case do not leak into the next.
    void Renew()
    {
        GetObserver().ExecuteDeselectAll();
        Section.reset();
        GetModelElements().Clear();
        ResetElementIDs();
        ProjectReadNotes.clear();
        Section = std::make_unique<TSourceSection>();
    }
    // True only when the whole record was read. ReadError holds the cause otherwise.
    bool Read(const QByteArray& ABytes) { return ReadSectionRecord(*Section, ABytes); }
    QByteArray Write() { return WriteSectionRecord(*Section); }
};

// Hand-written records: versions, the calculation height, damage and a
// repeated element ID.
TEST_F(SourceSection, HandWrittenRecords)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* Name;
        TRecordSpec Spec;
        bool Ok;
        int Sources;
        double Height;
        const char* Cause;  // part of the read error
    };
    // Starts from TwoSources and applies one change, so each case differs from the good record in
    // one point only.
    auto With = [](auto AChange) {
        TRecordSpec R = TwoSources();
        AChange(R);
        return R;
    };
    // Sources is how many end up in both the section and the model. Header failures keep none. A
    // work area in second place keeps the first source, and the message names "källa 2 av 3".
    // Every failure leaves the height at 1.5.
    const Case Cases[] = {
        {"v3", TwoSources(), true, 2, 2.75, ""},
        {"v2 keeps 1.5", With([](TRecordSpec& R) { R.Version = 2; }), true, 2, 1.5, ""},
        {"v1 keeps 1.5", With([](TRecordSpec& R) { R.Version = 1; }), true, 2, 1.5, ""},
        {"height NaN", With([&](TRecordSpec& R) { R.CalcHeight = NaN; }), false, 2, 1.5, "beräkningshöjden"},
        {"height infinite", With([](TRecordSpec& R) { R.CalcHeight = INFINITY; }), false, 2, 1.5,
         "beräkningshöjden"},
        {"height below 0", With([](TRecordSpec& R) { R.CalcHeight = -0.5; }), false, 2, 1.5, "beräkningshöjden"},
        {"height above 100", With([](TRecordSpec& R) { R.CalcHeight = 100.5; }), false, 2, 1.5,
         "beräkningshöjden"},
        {"height 100", With([](TRecordSpec& R) { R.CalcHeight = 100; }), true, 2, 100, ""},
        {"wrong tag", With([](TRecordSpec& R) { R.Tag = QStringLiteral("AREAS"); }), false, 0, 1.5, "tag"},
        {"version 0", With([](TRecordSpec& R) { R.Version = 0; }), false, 0, 1.5, "version 0"},
        {"count beyond the bytes", With([](TRecordSpec& R) { R.Count = 1000000; }), false, 0, 1.5, "1000000"},
        {"negative count", With([](TRecordSpec& R) { R.Count = -1; }), false, 0, 1.5, "-1"},
        {"a work area among them",
         With([](TRecordSpec& R) { R.Elements.insert(R.Elements.begin() + 1, HandArea(5, QStringLiteral("Hall"))); }),
         false, 1, 1.5, "källa 2 av 3"},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        Renew();
        EXPECT_EQ(Read(MakeRecord(c.Spec)), c.Ok) << Section->ReadError().toStdString();
        EXPECT_EQ(Section->Sources()->Count(), c.Sources);
        EXPECT_EQ(GetModelElements().Count(), c.Sources);
        // A height that fails its check, below 0, above 100 or not finite, is not taken. 100
        // itself is accepted.
        EXPECT_DOUBLE_EQ(Section->CalcHeight(), c.Height);
        if (c.Ok) {
            EXPECT_TRUE(Section->ReadError().isEmpty());
            EXPECT_FALSE(Section->AllowDraw());
            EXPECT_EQ(Section->LabelField(), QStringLiteral("LW"));
            EXPECT_EQ(Section->LabelDecimals(), 1);
            EXPECT_EQ(Section->LabelFont()->Size(), 11);
            EXPECT_FALSE(Section->FieldStatus()->GetStatus(2)->Visible());
            TSourceED* s = Section->Sources()->GetSource(0);
            EXPECT_EQ(s->ShortName(), QString::fromUtf8("Fläkt"));
            // Without an attribute block a source has the kind's defaults.
            EXPECT_EQ(s->GetEmission().Q, 2);
            EXPECT_DOUBLE_EQ(s->Geometry()->HeightRelative(0), 1.0);
        } else {
            // Every read error is prefixed with the quoted record tag and a colon.
            EXPECT_TRUE(Section->ReadError().startsWith(QStringLiteral("\"SOURCES\": ")))
                << Section->ReadError().toStdString();
            EXPECT_TRUE(Section->ReadError().contains(QString::fromUtf8(c.Cause)))
                << Section->ReadError().toStdString();
        }
    }
    // Reading never asks for a calculation.
    EXPECT_EQ(CalculateAll, 0);
}

// A source whose directivity Q is not one the source form offers (1, 2, 4 or
// 8), as only a file can hold it, is left out of the record read and named
// with the form's message; the other sources and the section's settings are
// read, and the record counts as not read whole. The levels of what was read
// hold no -250 and no 165 dB: each source kept counts as the formula gives
// it, Lw - 20 lg r - 11 + 10 lg Q (no room term for an absorption of 1).
TEST_F(SourceSection, ADirectivityNoFormOffersLeavesItsSourceOutNamed)
{
    // Only 1, 2, 4 and 8 are kept. The others cover zero, negatives, the int extremes and near
    // misses.
    const struct {
        int Q;
        bool Kept;
    } Cases[] = {{0, false}, {-1, false},   {INT_MIN, false}, {INT_MAX, false}, {3, false},
                 {16, false}, {1, true}, {2, true},        {4, true},        {8, true}};
    const int N = int(std::size(Cases));
    for (int i = 0; i < N; ++i) {
        // Source i gets number i + 1 and stands at (2 + 2i, 2), height 1. The kept ones, cases 6
        // to 9, are at x = 14, 16, 18, 20.
        auto* S = new TSourceED(0);
        S->SetShortName(QStringLiteral("Q%1").arg(Cases[i].Q));
        S->SetNumber(i + 1);
        S->Geometry()->SetShape(gsPoint);
        S->Geometry()->Add(2.0 + 2 * i, 2, 1.0, 0);
        TSourceAttr E{};
        E.Spectrum.fill(80);
        E.Total = 90;
        E.Q = Cases[i].Q;
        S->SetEmission(E);
        Section->AddItem(S);
    }
    // The height is written after all the sources, so reading 1.25 back shows that the reader went
    // on past the bad ones.
    Section->SetCalcHeight(1.25);
    const QByteArray Record = Write();
    Renew();

    EXPECT_FALSE(Read(Record));
    const QString Error = Section->ReadError();
    EXPECT_TRUE(Error.startsWith(QStringLiteral("\"SOURCES\": "))) << Error.toStdString();
    std::vector<int> Kept;
    for (int i = 0; i < N; ++i) {
        // The number in the message equals the place, since SetNumber(i + 1) was used. For
        // example, case 0 reads "källa 1 av 10 (nr 1 "Q0"): ...".
        const QString Named = QString::fromUtf8("källa %1 av %2 (nr %1 \"Q%3\"): \"Q\" %3 är inte ett av värdena 1, 2, 4, 8")
                                  .arg(i + 1)
                                  .arg(N)
                                  .arg(Cases[i].Q);
        EXPECT_EQ(Error.contains(Named), !Cases[i].Kept) << Named.toStdString() << "\n" << Error.toStdString();
        if (Cases[i].Kept)
            Kept.push_back(Cases[i].Q);
    }
    ASSERT_EQ(Section->Sources()->Count(), int(Kept.size()));
    EXPECT_EQ(GetModelElements().Count(), int(Kept.size()));
    // The kept sources stay in their written order: Q 1, 2, 4, 8.
    for (int k = 0; k < int(Kept.size()); ++k)
        EXPECT_EQ(Section->Sources()->GetSource(k)->GetEmission().Q, Kept[k]);
    // What follows the sources in the record is read.
    EXPECT_DOUBLE_EQ(Section->CalcHeight(), 1.25);

    // A closed 30 x 10 m hall holds the receiver at (15, 9).
    TWorkAreaED Hall(0);
    Hall.Geometry()->Assign(TGeometry(gsPolygon, hdRelative));
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.0, 10.0}, {30.0, 10.0}, {30.0, 0.0}})
        Hall.Geometry()->Add(x, y, 0, 0);
    Hall.SetAttrRec({false, 1.0, 5});
    TAreaUnifier Outline(Hall);
    TSourceCalculator Calc(*Section->Sources(), 1.0, QStringLiteral("LW"));
    double Energy = 0;
    for (int k = 0; k < Section->Sources()->Count(); ++k) {
        TSourceED* S = Section->Sources()->GetSource(k);
        // For Q 1 at (14, 2): r = hypot(-1, -7) ≈ 7.071, so the level is 90 - 16.99 - 11 + 0 ≈
        // 62.0 dB.
        const double r = std::hypot(S->Geometry()->X(0) - 15, S->Geometry()->Y(0) - 9);
        // Each source's level is turned into energy, 10^(L/10), so the sum over sources is in
        // energy and not in dB.
        Energy += std::pow(10.0, (90 - 20 * std::log10(r) - 11 + 10 * std::log10(double(S->GetEmission().Q))) / 10);
    }
    const double Level = Calc.LevelAt(Outline, {15, 9});
    // The calculator's level must be the energy sum back in dB, 10 lg of the total.
    EXPECT_NEAR(Level, 10 * std::log10(Energy), 1e-9);
    // None of the kept sources is skipped by the calculator.
    EXPECT_TRUE(Calc.LeftOut().empty());
}

// A source whose ID another source of the record has gets a fresh ID before
// it goes anywhere; the note names it.
TEST_F(SourceSection, ARepeatedIDIsRenumberedWithANote)
{
    TRecordSpec R = TwoSources();
    // The second source takes the first's ID 4.
    R.Elements[1].ID = R.Elements[0].ID;
    ASSERT_TRUE(Read(MakeRecord(R))) << Section->ReadError().toStdString();
    ASSERT_EQ(Section->Sources()->Count(), 2);
    const int First = Section->Sources()->GetElementData(0)->ElementId();
    const int Second = Section->Sources()->GetElementData(1)->ElementId();
    // The first holder of an ID keeps it, and only the later one is renumbered.
    EXPECT_EQ(First, 4);
    EXPECT_NE(Second, 4);
    // The model is registered under the new ID, not the repeated one.
    EXPECT_EQ(GetModelElements().GetElementByID(Second), Section->Sources()->GetElementData(1));
    ASSERT_EQ(ProjectReadNotes.size(), 1);
    // The note names the section, the element's place in the record and its name.
    EXPECT_TRUE(ProjectReadNotes[0].contains(QStringLiteral("\"SOURCES\", element 2")));
    EXPECT_TRUE(ProjectReadNotes[0].contains(QStringLiteral("Press")));
}

TEST_F(SourceSection, WrittenReadAndWrittenAgainIsByteForByteTheSame)
{
    ASSERT_TRUE(Read(MakeRecord(TwoSources())));
    // The first write of a read record is taken as the reference. The second write is compared
    // with it, not with the hand-built bytes.
    const QByteArray First = Write();
    Renew();
    ASSERT_TRUE(Read(First)) << Section->ReadError().toStdString();
    EXPECT_DOUBLE_EQ(Section->CalcHeight(), 2.75);
    EXPECT_EQ(Section->Sources()->Count(), 2);
    EXPECT_EQ(Write(), First);
}

// Every cut of a record gives false with a cause and keeps the sources read
// before it; nothing crashes, hangs or raises (run under ASan and UBSan too).
TEST_F(SourceSection, EveryTruncationFailsCleanly)
{
    const QByteArray Bytes = MakeRecord(TwoSources());
    QBuffer Marker;
    Marker.open(QIODevice::WriteOnly);
    TBinaryStreamer(&Marker).WriteEndMarker();
    // HeightEnd is the offset just past the height, the record's size less that of the end marker.
    // Only a cut at or beyond it holds the height whole.
    const qsizetype HeightEnd = Bytes.size() - Marker.size();
    // Lengths run from 0 to one byte short of the whole record, so each cut misses at least the
    // last byte of the end marker.
    for (int Length = 0; Length < Bytes.size(); ++Length) {
        Renew();
        EXPECT_FALSE(Read(Bytes.left(Length))) << Length;
        EXPECT_FALSE(Section->ReadError().isEmpty()) << Length;
        EXPECT_LE(Section->Sources()->Count(), 2);
        // Whatever the cut, the section and the model hold the same number of sources.
        EXPECT_EQ(GetModelElements().Count(), Section->Sources()->Count());
        // The height is taken only when it was read whole.
        const double h = Section->CalcHeight();
        EXPECT_TRUE(h == 1.5 || (h == 2.75 && Length >= HeightEnd)) << Length;
    }
}

TEST_F(SourceSection, LabelsOfTextIntegerAndFloatFields)
{
    ASSERT_TRUE(Read(MakeRecord(TwoSources())));
    TSourceED* s = Section->Sources()->GetSource(0);
    // Total 85.25 with Q 4 gives the cases below, such as "85.3" at one decimal and "85" at none.
    TSourceAttr E = s->GetEmission();
    E.Total = 85.25;
    E.Q = 4;
    s->SetEmission(E);
    struct Case {
        QString Field;
        int Decimals;
        QString Label;
    };
    // Field names match without regard to case ("lw"). An unknown or empty field gives an empty
    // label. "Q" shows its value with the form's description, and HEIGHT shows the source's height
    // of 1.
    const Case Cases[] = {
        {QStringLiteral("LW"), 1, QStringLiteral("85.3")},
        {QStringLiteral("lw"), 0, QStringLiteral("85")},
        {QStringLiteral("HEIGHT"), 2, QStringLiteral("1.00")},
        {QStringLiteral("IDENT"), 2, QString::fromUtf8("Fläkt")},
        {QStringLiteral("Q"), 0, QString::fromUtf8("4 - mot vägg")},
        {QStringLiteral("NOFIELD"), 2, QString()},
        {QString(), 2, QString()},
    };
    for (const Case& c : Cases) {
        TRecordSpec R = TwoSources();
        R.LabelField = c.Field;
        R.Decimals = c.Decimals;
        // The label settings come from a record read into a fresh section.
        auto Fresh = std::make_unique<TSourceSection>();
        QBuffer b;
        b.setData(MakeRecord(R));
        b.open(QIODevice::ReadOnly);
        // Each record's IDs, 4 and 9, meet an empty model.
        GetModelElements().Clear();
        ASSERT_TRUE(Fresh->ReadFromStream(&b));
        TSourceED* t = Fresh->Sources()->GetSource(0);
        // The first section's changed emission is put on the fresh source, so every case labels
        // the same values.
        t->SetEmission(E);
        EXPECT_EQ(Fresh->LabelText(t), c.Label) << c.Field.toStdString();
    }
}

// The section's picture is the one drawn source by source with the kind's
// pen and the label font set before and put back after each source and each
// label; the canvas's font and pen are as that leaves them. The sources
// crowd together, so that labels and later symbols overlap, and the canvas
// starts in a font given in pixels (which the label font's put-back turns
// into points).
TEST_F(SourceSection, DrawnAsEachSourceSettingAndRestoringItsPenAndFont)
{
    TRecordSpec R;
    R.LabelField = QStringLiteral("IDENT");
    // 24 sources in six columns 6.5 m apart and rows 3.5 m apart, shifted up 0 to 2 m by i % 3.
    // For example, i = 7 stands at (11.5, 12.5). Every source with i % 5 == 3 has no name and so
    // no IDENT label.
    for (int i = 0; i < 24; ++i)
        R.Elements.push_back(HandSource(i + 1, i % 5 == 3 ? QString() : QStringLiteral("Kvarn %1").arg(i),
                                        5 + (i % 6) * 6.5, 8 + (i / 6) * 3.5 + (i % 3)));
    ASSERT_TRUE(Read(MakeRecord(R)));
    Section->SetAllowDraw(true);
    TFontSettings* Font = Section->LabelFont();
    Font->SetStyle(FontStyleBit(fsBold) | FontStyleBit(fsItalic));
    // Counted below as pixels of qRgb(0, 128, 0).
    Font->SetColour(0x008000);
    // Maps the 45 x 30 m world onto 240 x 160 pixels.
    TViewScaler Scaler(QRect(0, 0, 240, 160), TRRect{0, 0, 45, 30});
    auto Paint = [&](const std::function<void(QPainter&, TViewDrawer&)>& ADraw) { return PaintOnCanvas(Scaler, ADraw); };
    const TCanvasPicture Drawn = Paint([&](QPainter&, TViewDrawer& D) { Section->Draw(&D); });
    // The reference drawing. For each source it saves pen, brush and composition mode, draws a red
    // star, draws the label between SetScaled and Restore of the label font only when the label is
    // not empty, and then puts the three back.
    const TCanvasPicture Each = Paint([&](QPainter& P, TViewDrawer& D) {
        QFont Arial(QStringLiteral("Arial"));
        Arial.setPointSize(8);
        P.setFont(Arial);
        for (int i = 0; i < Section->Sources()->Count(); ++i) {
            TSourceED* S = Section->Sources()->GetSource(i);
            const QPen Pen = P.pen();
            const QBrush Brush = P.brush();
            const QPainter::CompositionMode Mode = P.compositionMode();
            P.setPen(QPen(Qt::red));
            P.setCompositionMode(QPainter::CompositionMode_SourceOver);
            D.DrawPoints(S->Geometry(), ptStar);
            const QString Label = Section->LabelText(S);
            if (!Label.isEmpty()) {
                Font->SetScaled(&P, &Scaler);
                D.DrawLabel(S->Geometry()->GetPoint(0).Pos(), Label, laLeftBottom, 0);
                Font->Restore(&P);
            }
            P.setPen(Pen);
            P.setBrush(Brush);
            P.setCompositionMode(Mode);
        }
    });
    // The pictures must match pixel for pixel, and the painter must be left with the same font and
    // pen.
    EXPECT_TRUE(Drawn.Image == Each.Image);
    EXPECT_EQ(Drawn.Font, Each.Font);
    EXPECT_EQ(Drawn.Pen, Each.Pen);
    // Labels in their colour and red stars were drawn.
    int Green = 0, Red = 0;
    for (int y = 0; y < Drawn.Image.height(); ++y)
        for (int x = 0; x < Drawn.Image.width(); ++x) {
            // Only exact colours count, so antialiased edge pixels are left out of both tallies.
            Green += Drawn.Image.pixel(x, y) == qRgb(0, 128, 0);
            Red += Drawn.Image.pixel(x, y) == qRgb(255, 0, 0);
        }
    EXPECT_GT(Green, 200);
    EXPECT_GT(Red, 200);
    // Kept in the build tree for looking at by eye.
    Drawn.Image.save(BuildPath(QStringLiteral("source_labels.png")));
}

// "Visa" off: no symbol, no label, nothing selectable.
TEST_F(SourceSection, VisaOffDrawsNothingAndSelectsNothing)
{
    ASSERT_TRUE(Read(MakeRecord(TwoSources())));
    TViewScaler Scaler(QRect(0, 0, 200, 200), TRRect{0, 0, 50, 50});
    auto Paint = [&] {
        // White canvas. Red pixels stand for drawn stars.
        QImage Img(200, 200, QImage::Format_RGB32);
        Img.fill(Qt::white);
        QPainter P(&Img);
        TViewDrawer Drawer(&P, &Scaler);
        Section->Draw(&Drawer);
        P.end();
        int Red = 0;
        for (int y = 0; y < Img.height(); ++y)
            for (int x = 0; x < Img.width(); ++x)
                Red += Img.pixel(x, y) == qRgb(255, 0, 0);
        return Red;
    };
    Section->SetAllowDraw(true);
    EXPECT_GT(Paint(), 0);
    const int ID = Section->Sources()->GetElementData(0)->ElementId();
    // A source can be selected only while the section is drawn.
    EXPECT_TRUE(Section->CanSelectItem(ID));
    Section->SetAllowDraw(false);
    EXPECT_EQ(Paint(), 0);
    EXPECT_FALSE(Section->CanSelectItem(ID));
}

// A source placed by a click in the drawing view.
TEST_F(SourceSection, AClickInTheViewPlacesASourceAndInputGoesOn)
{
    TRecordSpec R = TwoSources();
    // With numbers 4 and 7 in the record, the placed sources get 8 and then 9.
    R.Elements[1].Number = 7;
    ASSERT_TRUE(Read(MakeRecord(R)));
    Section->SetAllowDraw(true);
    // The section's calculation height becomes the relative height of each placed source.
    Section->SetCalcHeight(2.5);

    QWidget Owner;
    // The extra height is for the status bar, leaving a 400 x 300 view for the 100 x 75 m world at
    // 4 pixels a metre.
    Owner.resize(400, 300 + TViewForm::StatusBarHeight);
    auto* View = new TViewForm(&Owner, TRRect{0, 0, 100, 75});
    ASSERT_TRUE(ShowActive(&Owner));
    View->Scaler()->ChangeWorldRect(TRRect{0, 0, 100, 75});
    // The global view is swapped in for the test and put back at the end.
    TViewForm* OldView = ViewForm;
    ViewForm = View;

    // Starts point input for a new source (-1 names no existing one).
    Section->DoPointAction(patInput, -1);
    EXPECT_EQ(View->InputState(), stInputItem);
    const QPoint Pixel = View->Scaler()->ScalePointToView({60, 30});
    QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, Pixel);

    ASSERT_EQ(Section->Sources()->Count(), 3);
    TSourceED* s = Section->Sources()->GetSource(2);
    EXPECT_EQ(s->Number(), 8);
    // The half-metre tolerance covers the rounding of the click to whole pixels, which are 0.25 m
    // at this scale.
    EXPECT_NEAR(s->Geometry()->X(0), 60, 0.5);
    EXPECT_NEAR(s->Geometry()->Y(0), 30, 0.5);
    EXPECT_DOUBLE_EQ(s->Geometry()->HeightRelative(0), 2.5);
    EXPECT_EQ(GetModelElements().GetElementByID(s->ElementId()), s);
    EXPECT_EQ(View->Clicker()->GetElement(s->ElementId()), s);
    const auto Selected = GetObserver().RequestElementsSelected();
    ASSERT_EQ(Selected->Count(), 1);
    EXPECT_EQ(Selected->GetElementData(0), s);
    // The next source can be placed at once; nothing was calculated.
    EXPECT_EQ(View->InputState(), stInputItem);
    EXPECT_EQ(CalculateAll, 0);
    QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, View->Scaler()->ScalePointToView({20, 20}));
    ASSERT_EQ(Section->Sources()->Count(), 4);
    EXPECT_EQ(Section->Sources()->GetSource(3)->Number(), 9);

    ViewForm = OldView;
    GetObserver().ExecuteDeselectAll();
}

// The printed table: "Källor", the visible fields' headers, one row per
// source, read back from the PDF.
TEST_F(SourceSection, ThePrintedTableHasTheVisibleFields)
{
    ASSERT_TRUE(Read(MakeRecord(TwoSources())));
    // Exactly five fields are left visible.
    for (int i = 0; i < Section->FieldStatus()->Count(); ++i) {
        TFieldStatus* S = Section->FieldStatus()->GetStatus(i);
        S->SetVisible(QStringList({"IDENT", "Q", "LW", "HEIGHT", "DB_1KHZ"}).contains(S->FieldName()));
    }
    const QString File = BuildPath(QStringLiteral("source_table.pdf"));
    auto Printer = PdfPrinter(File);
    TMetaFileJob Job(Printer.get());
    Section->Print(&Job);
    Job.SaveToPdf(File);
    EXPECT_EQ(PdfPages(File), 1);
    const QString Text = PdfPageText(File, 1);
    EXPECT_TRUE(Text.contains(QString::fromUtf8("Källor"))) << Text.toStdString();
    const TGDI_Source Record;
    for (int i = 0; i < Section->FieldStatus()->Count(); ++i) {
        const TFieldStatus* S = Section->FieldStatus()->GetStatus(i);
        // Headers are the short descriptions of TGDI_Source's fields. Each must appear exactly
        // when its field is visible.
        const QString Head = Record.GetFieldByName(S->FieldName())->ShortDesc();
        EXPECT_EQ(Text.contains(Head), S->Visible()) << Head.toStdString();
    }
    EXPECT_TRUE(Text.contains(QString::fromUtf8("Fläkt")));
    EXPECT_TRUE(Text.contains(QStringLiteral("Press")));
    // No cell is cut short.
    EXPECT_FALSE(Text.contains(QString::fromUtf8("…"))) << Text.toStdString();
    // The default Q of 2 is printed with the form's description.
    EXPECT_TRUE(Text.contains(QString::fromUtf8("2 - på marken"))) << Text.toStdString();
}

} // namespace
