#include "foundation/controls/C_ColorSelector.h"

#include "foundation/controls/F_StandardDialogs.h"
#include "tests/foundation/controls/qt_app.h"

#include <QAbstractButton>
#include <QMenu>

#include <gtest/gtest.h>

#include <set>

// The pop-up offers "Automatiskt", 40 distinct colours and "Mera Färger...";
// each pick raises OnSelect once, a cancelled colour chooser changes nothing,
// and colours set by the program raise nothing.
TEST(ColorSelector, PicksFromThePopupAndTheChooser)
{
    EnsureApp();
    TScopedQueuedDialogs Dialogs;
    TColorSelector Sel;
    int Selected = 0;
    Sel.OnSelect = [&] { ++Selected; };
    EXPECT_EQ(Sel.SelectedColor(), clBlack);
    EXPECT_EQ(Sel.AutomaticButton()->text(), QStringLiteral("Automatiskt"));
    EXPECT_EQ(Sel.MoreColorsButton()->text(), QString::fromUtf8("Mera Färger..."));
    const std::set<TColor> Distinct(Sel.CubeColors().begin(), Sel.CubeColors().end());
    EXPECT_EQ(Distinct.size(), 40u);
    EXPECT_EQ(Sel.CubeButton(40), nullptr);

    Sel.SetSelectedColor(0x123456);
    EXPECT_EQ(Sel.SelectedColor(), 0x123456);
    EXPECT_EQ(Selected, 0);

    Sel.CubeButton(16)->click(); // red
    EXPECT_EQ(Sel.SelectedColor(), 0x0000FF);
    Sel.SetAutomaticColor(0x00FF00);
    Sel.AutomaticButton()->click();
    EXPECT_TRUE(Sel.Automatic());
    EXPECT_EQ(Sel.SelectedColor(), 0x00FF00);
    EXPECT_EQ(Selected, 2);

    Sel.MoreColorsButton()->click(); // cancelled: the queue is empty
    EXPECT_EQ(Dialogs->ColourCalls, 1);
    EXPECT_EQ(Sel.SelectedColor(), 0x00FF00);
    EXPECT_EQ(Selected, 2);
    Dialogs->ColourAnswers.push_back(QColor(0x10, 0x20, 0x30));
    Sel.MoreColorsButton()->click();
    EXPECT_FALSE(Sel.Automatic());
    EXPECT_EQ(Sel.SelectedColor(), 0x302010);
    EXPECT_EQ(Selected, 3);
}
