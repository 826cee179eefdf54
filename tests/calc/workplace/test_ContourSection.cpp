// The contour section: starting, cancelling and taking over calculations on
// the global model, the level at a point around a calculation, the progress
// shown and the drawing of the result.

#include "calc/workplace/ContourSection.h"

#include "contour_test_support.h"
#include "model/Observer.h"
#include "model/UnitDefinitions.h"
#include "view/ViewScaler.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

using namespace wptest;

namespace {

constexpr double CalcHeight = 1.5;

// Two sources in one work area of the global model; cleared afterwards.
class ContourSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApp();
        GetModelElements().Clear();
        auto A = std::make_unique<TWorkAreaED>(0);
        A->Geometry()->Assign(Rect(MapOrigin, 0, 0, 20, 10));
        A->SetAttrRec({false, 0.25, 5});
        GetModelElements().Add(A.release());
        AddSource(At(MapOrigin, 5, 5), 90);
        AddSource(At(MapOrigin, 15, 4), 85);
        ResetProjectUnitDefs();
        SourceSettings(GetActiveUnitDefinition()->ContourSettings(), {70, 74, 77, 80, 90});
        Section = std::make_unique<TContourSection>();
        Section->UpdateSelectedUnit();
        EXPECT_EQ(Section->Settings().ContourType(), ctSources);
        CalcDose = GetObserver().RegisterMethod(omtExecuteCalculateNoiseDose, TOnCommandMethod([this] {
                                                    ++DoseCommands;
                                                    LevelAtDose = Section->GetResultAtPoint(At(MapOrigin, 5, 5));
                                                }));
    }
    void TearDown() override
    {
        CalcDose.reset();
        Section.reset();
        GetModelElements().Clear();
        ResetProjectUnitDefs();
    }
    static void AddSource(const TRPoint& P, double Lw)
    {
        auto S = std::make_unique<TSourceED>(0);
        S->Geometry()->Assign(TGeometry(gsPoint, hdRelative));
        S->Geometry()->Add(P.x, P.y, 1.5, 0);
        TSourceAttr E{};
        E.Spectrum.fill(-200);
        E.Total = Lw;
        E.Q = 2;
        S->SetEmission(E);
        GetModelElements().Add(S.release());
    }
    bool WaitIdle() { return ProcessUntil([&] { return !Section->Calculating(); }); }

    std::unique_ptr<TContourSection> Section;
    std::unique_ptr<TObserverMethod> CalcDose;
    int DoseCommands = 0;
    double LevelAtDose = 0;
};

} // namespace

// Before any result, and while the first calculation runs, the level is
// no-value (never 0 dB); after completion it is the source's level, and a
// second calculation keeps answering from the first result until its own
// completes. Outside the work area it is no-value.
TEST_F(ContourSectionTest, LevelAtPointAroundCalculations)
{
    const TRPoint P = At(MapOrigin, 5, 5);
    EXPECT_EQ(Section->GetResultAtPoint(P), TResultInterpolator::NoValue);
    Section->CalculateContours(CalcHeight);
    EXPECT_TRUE(Section->Calculating());
    EXPECT_EQ(Section->GetResultAtPoint(P), TResultInterpolator::NoValue);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(DoseCommands, 1);
    const double Level = Section->GetResultAtPoint(P);
    EXPECT_GT(Level, 70);
    EXPECT_EQ(LevelAtDose, Level) << "the dose command sees the new result";
    EXPECT_EQ(Section->GetResultAtPoint(At(MapOrigin, 40, 40)), TResultInterpolator::NoValue);
    EXPECT_GT(Section->CurrentContourAreas().Count(), 0);

    Section->CalculateContours(CalcHeight);
    EXPECT_EQ(Section->GetResultAtPoint(P), Level);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(DoseCommands, 2);
}

// Two starts in quick succession: only the second result arrives, followed
// by exactly one dose command.
TEST_F(ContourSectionTest, TwoQuickStartsGiveOneCompletion)
{
    Section->CalculateContours(CalcHeight);
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(DoseCommands, 1);
    EXPECT_TRUE(Section->LastError().isEmpty());
}

// Destroying the section while a calculation runs waits for the worker and
// leaves nothing behind (checked under the address sanitizer); no report
// arrives afterwards.
TEST_F(ContourSectionTest, DestroyDuringCalculation)
{
    Section->CalculateContours(CalcHeight);
    Section->CalculateContours(CalcHeight);
    Section.reset();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(DoseCommands, 0);
}

// The progress is 100 (pane hidden) when idle and within 0..100 while running.
TEST_F(ContourSectionTest, ProgressIsClamped)
{
    EXPECT_EQ(Section->ShownProgress(), 100);
    Section->CalculateContours(CalcHeight);
    while (Section->Calculating()) {
        const int P = Section->ShownProgress();
        EXPECT_GE(P, 0);
        EXPECT_LE(P, 100);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    EXPECT_EQ(Section->ShownProgress(), 100);
}

// The results of the contour types are kept apart, and switching drawing on
// with contours and lines hidden shows the contours.
TEST_F(ContourSectionTest, ResultPerTypeAndAllowDraw)
{
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    ASSERT_GT(Section->CurrentContourAreas().Count(), 0);
    Section->Settings().SetContourType(ctMeasurments);
    EXPECT_EQ(Section->CurrentContourAreas().Count(), 0);
    Section->Settings().SetContourType(static_cast<TContourType>(7));
    EXPECT_EQ(Section->CurrentContourAreas().Count(), 0);
    EXPECT_EQ(Section->CurrentContourLines().Count(), 0);
    Section->Settings().SetContourType(ctSources);
    EXPECT_GT(Section->CurrentContourAreas().Count(), 0);

    Section->Settings().SetShowContours(false);
    Section->Settings().SetShowIsoLines(false);
    Section->SetAllowDraw(true);
    EXPECT_TRUE(Section->Settings().ShowContours());
}

// Areas are painted in their class colours (with transparency over white),
// lines over them; nothing is drawn when drawing is switched off.
TEST_F(ContourSectionTest, DrawsAreasAndLines)
{
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    TContourDefinition& D = Section->Settings().ClassDefs();
    for (int c = 0; c < D.Count(); ++c)
        D.ContourClass(c)->SetFillColor(0x0000FF); // red in the stored order

    auto Paint = [&](int Transparency, bool bLines) {
        Section->Settings().SetTransparency(Transparency);
        Section->Settings().SetShowIsoLines(bLines);
        QImage Img(200, 100, QImage::Format_ARGB32);
        Img.fill(Qt::white);
        QPainter P(&Img);
        TViewScaler Scaler(QRect(0, 0, 200, 100),
                           TRRect{MapOrigin.x, MapOrigin.y, MapOrigin.x + 20, MapOrigin.y + 10});
        TViewDrawer Drawer(&P, &Scaler);
        Section->Draw(&Drawer);
        P.end();
        return Img;
    };
    auto Count = [](const QImage& Img, const std::function<bool(const QColor&)>& Pred) {
        int N = 0;
        for (int y = 0; y < Img.height(); ++y)
            for (int x = 0; x < Img.width(); ++x)
                N += Pred(Img.pixelColor(x, y)) ? 1 : 0;
        return N;
    };
    auto Red = [](const QColor& C) { return C.red() == 255 && C.green() < 10 && C.blue() < 10; };
    auto Pink = [](const QColor& C) { return C.red() == 255 && C.green() > 100 && C.green() < 160; };
    auto Black = [](const QColor& C) { return C.red() < 10 && C.green() < 10 && C.blue() < 10; };
    const QImage Solid = Paint(0, false);
    EXPECT_GT(Count(Solid, Red), 200 * 100 / 2) << "the work area is covered";
    EXPECT_EQ(Count(Solid, Black), 0);
    const QImage Half = Paint(50, false);
    EXPECT_GT(Count(Half, Pink), 200 * 100 / 2);
    EXPECT_EQ(Count(Half, Red), 0);
    const QImage Lines = Paint(0, true);
    EXPECT_GT(Count(Lines, Black), 50) << "class lines in black over the areas";
    Half.save(QStringLiteral(QIR_TEST_BINARY_DIR "/contour_section_draw.png"));

    Section->SetAllowDraw(false);
    const QImage None = Paint(0, true);
    EXPECT_EQ(Count(None, [](const QColor& C) { return C != QColor(Qt::white); }), 0);
}
