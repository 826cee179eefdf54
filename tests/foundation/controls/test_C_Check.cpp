/*
 * Tests the check box, button, memo and panel styler controls, each test starting the shared
 * QApplication through the fixture's SetUp. The check box tests drive a shown, active form so that
 * real focus moves and mouse or key input reach the box. They check the grey multi-edit state, the
 * Modified flag and the OnClick callback together. The read-only tests check that Loaded() turns a
 * disabled box or a read-only memo into the control's own read-only state, and that SetReadOnly
 * switches enabled state, tab focus and colours both ways.
 */
#include "foundation/controls/C_Check.h"
#include "foundation/controls/C_Memo.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/C_TMS.h"
#include "foundation/controls/C_Validate.h"
#include "tests/foundation/controls/qt_app.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Building any QWidget needs a QApplication, so SetUp makes it before a test body creates a
// control.
class SmallControlsTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApp(); }
};

// The second box is there so that focus can leave the first box and come back to it. Both boxes
// are children of the window, so freeing the window through the unique_ptr frees all three.
struct CheckForm {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // window is declared first, so it is already constructed when the boxes are made with it as
    // parent; reordering the members would use it before construction.
    TpelkCheckBox* box = new TpelkCheckBox(QStringLiteral("Box"), window.get());
    TpelkCheckBox* other = new TpelkCheckBox(QStringLiteral("Other"), window.get());
    CheckForm()
    {
        // Without the layout both boxes would sit at the window's origin, one on top of the other.
        auto* l = new QVBoxLayout(window.get());
        l->addWidget(box);
        l->addWidget(other);
    }
};

} // namespace

TEST_F(SmallControlsTest, CheckBoxGreyForDifferingValuesUntilTheUserChangesIt)
{
    CheckForm f;
    ASSERT_TRUE(ShowActive(f.window.get()));
    // SetValue gives the first value and each AddMultiEditValue adds another; a value that differs
    // from the rest (true, true, false here) turns the box grey.
    f.box->SetValue(true);
    f.box->AddMultiEditValue(true);
    EXPECT_EQ(f.box->checkState(), Qt::Checked);
    f.box->AddMultiEditValue(false);
    EXPECT_TRUE(f.box->DifferentValues());
    EXPECT_EQ(f.box->checkState(), Qt::PartiallyChecked);
    // While grey, Value() reads false and Modified() stays false, although the first value set was
    // true.
    EXPECT_FALSE(f.box->Value());
    EXPECT_FALSE(f.box->Modified());

    // Entering and leaving without a change keeps it grey.
    f.box->setFocus(Qt::TabFocusReason);
    f.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(f.box->checkState(), Qt::PartiallyChecked);

    // A click takes it out of grey, and it stays out after leaving.
    int clicks = 0;
    // Counts every click that reaches the callback: the click that leaves grey and each toggle
    // after it must call it once.
    f.box->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, f.box);
        ++clicks;
    };
    QTest::mouseClick(f.box, Qt::LeftButton, {}, QPoint(8, f.box->height() / 2));
    EXPECT_FALSE(f.box->DifferentValues());
    EXPECT_TRUE(f.box->Modified());
    EXPECT_EQ(f.box->checkState(), Qt::Checked);
    f.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(f.box->checkState(), Qt::Checked);
    // Clicks then toggle between checked and unchecked only.
    QTest::mouseClick(f.box, Qt::LeftButton, {}, QPoint(8, f.box->height() / 2));
    QTest::mouseClick(f.box, Qt::LeftButton, {}, QPoint(8, f.box->height() / 2));
    // From Checked, two clicks pass through Unchecked and back without ever reaching
    // PartiallyChecked.
    EXPECT_EQ(f.box->checkState(), Qt::Checked);
    // One click left the grey state and two toggled, three in all.
    EXPECT_EQ(clicks, 3);

    // Space does the same.
    f.other->SetValue(false);
    // false then true differ, so the other box is grey before the key press.
    f.other->AddMultiEditValue(true);
    f.other->setFocus();
    QTest::keyClick(f.other, Qt::Key_Space);
    EXPECT_FALSE(f.other->DifferentValues());
    EXPECT_TRUE(f.other->Modified());
    // Only leaving the grey state is checked here, not which value Space chose.
    EXPECT_NE(f.other->checkState(), Qt::PartiallyChecked);
}

TEST_F(SmallControlsTest, CheckBoxReadOnlyIsDisabledWithoutTabStop)
{
    TpelkCheckBox box;
    box.setEnabled(false); // as a form file would leave it
    // Loaded() takes the disabled state as read-only and removes the tab stop; after it,
    // SetReadOnly drives enabled state and tab focus in both directions.
    box.Loaded();
    EXPECT_TRUE(box.ReadOnly());
    EXPECT_FALSE(box.focusPolicy() & Qt::TabFocus);
    box.SetReadOnly(false);
    EXPECT_TRUE(box.isEnabled());
    EXPECT_TRUE(box.focusPolicy() & Qt::TabFocus);
    box.SetReadOnly(true);
    EXPECT_FALSE(box.isEnabled());
}

TEST_F(SmallControlsTest, ButtonHasTheDefaultSize)
{
    TPelkButton b;
    // The 69 by 22 size holds with and without a caption, and the size hint keeps the same height.
    EXPECT_EQ(b.size(), QSize(69, 22));
    TPelkButton captioned(QStringLiteral("OK"));
    EXPECT_EQ(captioned.size(), QSize(69, 22));
    EXPECT_EQ(captioned.sizeHint().height(), 22);
}

TEST_F(SmallControlsTest, MemoTakesReadOnlyColoursAndGivesThemBack)
{
    TPelkMemo m;
    // The colours in use before read-only are saved, so the test can check that leaving read-only
    // gives exactly these back.
    const QColor base = m.palette().color(QPalette::Base);
    const QColor text = m.palette().color(QPalette::Text);
    m.SetReadOnly(true);
    EXPECT_TRUE(m.isReadOnly());
    EXPECT_FALSE(m.focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(m.palette().color(QPalette::Base), Visualizer().ReadOnlyColor());
    EXPECT_EQ(m.palette().color(QPalette::Text), Visualizer().ReadOnlyFontColor());
    m.SetReadOnly(false);
    EXPECT_EQ(m.palette().color(QPalette::Base), base);
    EXPECT_EQ(m.palette().color(QPalette::Text), text);

    // A memo made read-only through the plain Qt setter takes on the read-only state and colours
    // once Loaded() runs.
    TPelkMemo loaded;
    loaded.setReadOnly(true);
    loaded.Loaded();
    EXPECT_TRUE(loaded.ReadOnly());
    EXPECT_EQ(loaded.palette().color(QPalette::Base), Visualizer().ReadOnlyColor());
}

TEST_F(SmallControlsTest, PanelStylerTakesTheFormFontAndButtonFaceGradientEnd)
{
    QWidget form;
    QFont f = form.font();
    f.setFamily(QStringLiteral("DejaVu Serif"));
    form.setFont(f);
    // The styler is given a child widget, yet its font and caption font follow the font set on the
    // parent form.
    auto* inner = new QWidget(&form);
    TpelkPanelStyler styler(inner);
    EXPECT_EQ(styler.Style(), psXP);
    EXPECT_EQ(styler.Settings().ColorTo, ReadOnlyBackgroundColor());
    EXPECT_EQ(styler.Settings().Font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(styler.Settings().CaptionFont.family(), QStringLiteral("DejaVu Serif"));

    // With no widget the styler keeps its default font family, and SetStyle changes the style but
    // keeps the gradient end colour.
    TpelkPanelStyler lone;
    EXPECT_EQ(lone.Settings().Font.family(), QStringLiteral("Microsoft Sans Serif"));
    lone.SetStyle(psFlat);
    EXPECT_EQ(lone.Style(), psFlat);
    EXPECT_EQ(lone.Settings().ColorTo, ReadOnlyBackgroundColor());
}
