/*
 * Checks how the validator marks integer edits limited to 1..10: an accepted dialog fails on a bad
 * edit and colours only that one, a rejected dialog is not checked, containers are searched in
 * order and the search stops in the first one with a failure, a new error colour shows only when
 * an error is shown again, and fresh objects have known defaults. Validator() and Visualizer() are
 * reached in every test, so focus behaviour is set in SetUp and a changed error colour is put back
 * at the test's end.
 */
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_Validate.h"
#include "tests/foundation/controls/qt_app.h"

#include <QDialog>
#include <QFrame>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The active Base colour is the edit's background, which the error and read-only colours replace.
QColor Background(const QWidget* w) { return w->palette().color(QPalette::Active, QPalette::Base); }

class ValidateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // Set before each test so the focus checks hold whatever an earlier test changed.
        Validator().SetErrorKeepsFocus(true);
    }
};

// An integer edit that accepts 1..10 and holds the given text as typed.
TPelkIntegerEdit* AddEdit(QWidget* parent, const QString& typed)
{
    auto* e = new TPelkIntegerEdit(parent);
    // The parent must already have a layout; every caller creates one first.
    parent->layout()->addWidget(e);
    e->SetMinValue(1);
    e->SetMaxValue(10);
    // Held as typed with the modified flag, so a value such as "50" is not clamped to 10 and stays
    // invalid.
    e->setText(typed);
    e->setModified(true);
    return e;
}

} // namespace

TEST_F(ValidateTest, FormWithOneInvalidEditFailsAndMarksOnlyThatEdit)
{
    QDialog form;
    new QVBoxLayout(&form);
    auto* good = AddEdit(&form, QStringLiteral("5"));
    auto* bad = AddEdit(&form, QStringLiteral("50"));
    auto* hidden = AddEdit(&form, QStringLiteral("60"));
    auto* disabled = AddEdit(&form, QStringLiteral("70"));
    auto* readOnly = AddEdit(&form, QStringLiteral("80"));
    // Hidden, disabled and read-only edits are all out of range too, yet none of them may get the
    // error colour.
    hidden->hide();
    disabled->setEnabled(false);
    readOnly->SetReadOnly(true);
    const QColor normal = Background(good);
    ASSERT_TRUE(ShowActive(&form));
    // Focus starts on the good edit so that moving it to bad is shown to come from validation.
    good->setFocus();

    EXPECT_FALSE(Validator().ValidateForm(&form, QDialog::Accepted));
    EXPECT_EQ(Background(bad), Visualizer().ErrorColor());
    // 50 is above the maximum of 10, so the tooltip names the upper bound.
    EXPECT_EQ(bad->toolTip(), QStringLiteral("Maximum value is 10"));
    EXPECT_EQ(Background(good), normal);
    for (QWidget* w : {static_cast<QWidget*>(hidden), static_cast<QWidget*>(disabled)})
        EXPECT_NE(Background(w), Visualizer().ErrorColor());
    EXPECT_EQ(Background(readOnly), Visualizer().ReadOnlyColor());
    EXPECT_EQ(Validator().FirstControl(), bad);
    EXPECT_EQ(QApplication::focusWidget(), bad);
}

TEST_F(ValidateTest, CancelledFormIsValidAndNothingIsMarked)
{
    QDialog form;
    new QVBoxLayout(&form);
    auto* bad = AddEdit(&form, QStringLiteral("50"));
    const QColor normal = Background(bad);
    // A rejected dialog is passed without checking, so 50 is neither coloured nor given a tooltip.
    EXPECT_TRUE(Validator().ValidateForm(&form, QDialog::Rejected));
    EXPECT_EQ(Background(bad), normal);
    EXPECT_TRUE(bad->toolTip().isEmpty());
}

TEST_F(ValidateTest, ContainersAreSearchedUntilTheFirstFailure)
{
    QWidget form;
    new QVBoxLayout(&form);
    auto* first = new QFrame(&form);
    new QVBoxLayout(first);
    auto* second = new QFrame(&form);
    new QVBoxLayout(second);
    form.layout()->addWidget(first);
    form.layout()->addWidget(second);
    // -5 is below 1, while 11 and 12 are above 10.
    auto* a = AddEdit(first, QStringLiteral("-5"));
    auto* b = AddEdit(first, QStringLiteral("11"));
    auto* c = AddEdit(second, QStringLiteral("12"));
    ASSERT_TRUE(ShowActive(&form));

    EXPECT_FALSE(Validator().ValidateControls(&form));
    // Both invalid edits of the first panel are marked; the focus goes to the first.
    EXPECT_EQ(Background(a), Visualizer().ErrorColor());
    EXPECT_EQ(Background(b), Visualizer().ErrorColor());
    EXPECT_EQ(QApplication::focusWidget(), a);
    // The later panel is not searched.
    EXPECT_NE(Background(c), Visualizer().ErrorColor());

    // With the first panel mended the second one is searched.
    for (TPelkIntegerEdit* e : {a, b}) {
        // 3 lies inside 1..10, so both edits of the first panel pass on the next run.
        e->setText(QStringLiteral("3"));
        e->setModified(true);
    }
    // Still false, because now the second panel's 12 fails.
    EXPECT_FALSE(Validator().ValidateControls(&form));
    EXPECT_EQ(Background(c), Visualizer().ErrorColor());
    EXPECT_EQ(Validator().FirstControl(), c);
}

TEST_F(ValidateTest, ErrorColourChangeShowsAtTheNextErrorDisplay)
{
    QWidget form;
    new QVBoxLayout(&form);
    auto* a = AddEdit(&form, QStringLiteral("50"));
    EXPECT_FALSE(Validator().ValidateControls(&form));
    const QColor saved = Visualizer().ErrorColor();
    Visualizer().SetErrorColor(QColor(Qt::magenta));
    // Changing the colour does not repaint an edit already marked.
    EXPECT_EQ(Background(a), saved);
    // Showing the error again picks up the new colour.
    a->ShowError();
    EXPECT_EQ(Background(a), QColor(Qt::magenta));
    // Restored so later tests see the usual error colour.
    Visualizer().SetErrorColor(saved);
}

TEST_F(ValidateTest, VisualizerDefaults)
{
    // Fresh objects, so the defaults are read without any test's changes.
    TComponentVisualizer v;
    EXPECT_EQ(v.ReadOnlyColor(), ReadOnlyBackgroundColor());
    EXPECT_EQ(v.DifferenceColor(), QColor(0, 255, 255));
    EXPECT_EQ(v.ErrorColor(), QColor(255, 0, 0));
    EXPECT_EQ(v.ReadOnlyFontColor(), QApplication::palette().color(QPalette::Text));
    TComponentValidator val;
    EXPECT_TRUE(val.ErrorKeepsFocus());
}
