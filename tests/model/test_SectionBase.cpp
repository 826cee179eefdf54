#include "model/SectionBase.h"

#include "containers/L_GENList.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A section of the given element types that shows its elements when told to
// and records the drawers it draws with.
class TestSection : public TElementSection {
public:
    TestSection(std::vector<int> Types, bool Visible) : FVisible(Visible)
    {
        for (int t : Types)
            FTypes->Add(t);
    }
    void AddItem(TElementData*) override {}
    void ModelScaled(double) override {}
    bool ItemsVisible() override { return FVisible; }
    void Draw(TViewDrawer* ADrawer) override { Drawn.push_back(ADrawer); }
    using TElementSection::Draw;

    std::vector<int> SelectedIDs() const
    {
        std::vector<int> ids;
        for (int i = 0; i < FSelection->Count(); ++i)
            ids.push_back(FSelection->GetElementData(i)->ElementId());
        return ids;
    }

    bool FVisible;
    std::vector<TViewDrawer*> Drawn;
};

// The model with a work area (ID 1, a triangle), a barrier (2) and a source
// (3), drawn on a white 100 x 100 image at scale 1 that the screen drawer
// marks on.
class Sections : public ::testing::Test {
protected:
    QImage Image{100, 100, QImage::Format_RGB32};
    QPainter Painter;
    TViewScaler Scaler{QRect(QPoint(0, 0), QPoint(100, 100)), TRRect{0, 0, 100, 100}};
    TViewDrawer Screen{&Painter, &Scaler};
    TestSection Areas{{etWorkArea, etBarrier}, true};
    TestSection Sources{{etSource}, true};
    int CalculateAll = 0;
    std::unique_ptr<TObserverMethod> Calc;

    void SetUp() override
    {
        ResetElementIDs();
        Image.fill(Qt::white);
        Painter.begin(&Image);
        ScreenDrawer = &Screen;
        Calc = GetObserver().RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] { ++CalculateAll; }));
        auto* area = new TWorkAreaED(1);
        for (auto [x, y] : {std::pair{10.0, 10.0}, {50.0, 10.0}, {30.0, 40.0}})
            area->Geometry()->Add(x, y, 0, 0);
        auto* barrier = new TElementData(etBarrier, 2);
        barrier->Geometry()->Add(60, 60, 0, 0);
        barrier->Geometry()->Add(80, 60, 0, 0);
        auto* source = new TSourceED(3);
        source->Geometry()->Add(90, 90, 0, 0);
        for (TElementData* e : {static_cast<TElementData*>(area), barrier, static_cast<TElementData*>(source)})
            GetModelElements().Add(e);
    }

    void TearDown() override
    {
        GetObserver().ExecuteDeselectAll();
        Calc.reset();
        GetModelElements().Clear();
        ScreenDrawer = nullptr;
        PrinterDrawer = nullptr;
    }

    int MarkedPixels()
    {
        Painter.end();
        int n = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                n += Image.pixel(x, y) == qRgb(0, 0, 0);
        Painter.begin(&Image);
        return n;
    }

    static void Select(std::vector<int> ids)
    {
        TIDObjectList l(false);
        for (int id : ids)
            l.Add(id);
        GetObserver().ExecuteSetSelection(&l);
    }
};

TEST_F(Sections, EachSectionSelectsAndMarksItsOwnKinds)
{
    Select({1, 3, 99});
    EXPECT_EQ(Areas.SelectedIDs(), (std::vector<int>{1}));
    EXPECT_EQ(Sources.SelectedIDs(), (std::vector<int>{3}));
    EXPECT_EQ(Areas.NrSelected(), 1);
    EXPECT_EQ(MarkedPixels(), 4 * 36);  // three corners and the source

    // The same selection again: the old marks are removed before the new ones
    // are drawn, so each shows once.
    Select({1, 3, 99});
    EXPECT_EQ(MarkedPixels(), 4 * 36);

    Select({2});
    EXPECT_EQ(Areas.SelectedIDs(), (std::vector<int>{2}));
    EXPECT_EQ(Sources.NrSelected(), 0);
    EXPECT_EQ(MarkedPixels(), 2 * 36);

    // Elements about to be deleted: the sections let go and remove their marks.
    TElementDataList doomed(false);
    doomed.Add(GetModelElements().GetElementByID(2));
    GetObserver().NotifyElementListDeleted(&doomed);
    EXPECT_EQ(Areas.NrSelected(), 0);
    EXPECT_EQ(MarkedPixels(), 0);
}

TEST_F(Sections, CanSelectNeedsAVisibleSectionOfTheElementsKind)
{
    TObserver& o = GetObserver();
    EXPECT_TRUE(o.RequestCanSelectItem(1));
    EXPECT_TRUE(o.RequestCanSelectItem(3));
    EXPECT_FALSE(o.RequestCanSelectItem(99));  // not in the model

    Sources.FVisible = false;
    EXPECT_FALSE(Sources.CanSelectItem(3));
    EXPECT_FALSE(o.RequestCanSelectItem(3));
    EXPECT_TRUE(o.RequestCanSelectItem(2));
    EXPECT_FALSE(Areas.CanSelectItem(3));  // visible, but not its kind
}

TEST_F(Sections, AModifiedElementRecalculatesThroughItsOwnSectionOnly)
{
    GetObserver().NotifyElementDataModified(GetModelElements().GetElementByID(3));
    EXPECT_EQ(CalculateAll, 1);
    TElementData stranger(700, 50);
    GetObserver().NotifyElementDataModified(&stranger);
    EXPECT_EQ(CalculateAll, 1);
}

TEST_F(Sections, DrawPicksThePrinterDrawerOnlyWhenPrintingWithOne)
{
    TViewDrawer printer(nullptr, &Scaler);
    Areas.Draw(true);  // no printer drawer: the screen
    EXPECT_TRUE(Areas.Printing());
    PrinterDrawer = &printer;
    Areas.Draw(true);
    Areas.Draw(false);
    EXPECT_FALSE(Areas.Printing());
    EXPECT_EQ(Areas.Drawn, (std::vector<TViewDrawer*>{&Screen, &printer, &Screen}));

    ScreenDrawer = nullptr;  // no view: nothing to draw on
    Areas.Draw(false);
    EXPECT_EQ(Areas.Drawn.size(), 3u);
}

TEST_F(Sections, AFreedSectionIsReachedNoMore)
{
    const int before = GetObserver().MethodCount();
    {
        TestSection gone{{etSource}, true};
        EXPECT_EQ(GetObserver().MethodCount(), before + 5);
    }
    EXPECT_EQ(GetObserver().MethodCount(), before);
    Select({3});  // would reach freed memory if it were still registered
    GetObserver().NotifyElementDataModified(GetModelElements().GetElementByID(3));
    EXPECT_EQ(CalculateAll, 1);
    EXPECT_EQ(Sources.SelectedIDs(), (std::vector<int>{3}));
}

}  // namespace
