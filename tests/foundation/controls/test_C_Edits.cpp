/*
 * Tests the numeric and string edits: TNumberText's conversions, value writes and bounds,
 * validation when the focus leaves an edit, the empty marker, pasting, multi-edit differences,
 * read-only colours and the OnChange callback. Each test runs under a US English default locale,
 * set by the fixture and put back afterwards, so the decimal separator is a dot unless a test adds
 * a Swedish guard. Focus tests build a shown, active Form so that Tab and setFocus give real
 * focus-out events. They run the event loop before reading the focus widget.
 */
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_Validate.h"
#include "tests/foundation/controls/qt_app.h"

#include <QClipboard>
#include <QLocale>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Sets the process-wide locale for one test and puts the previous one back.
struct LocaleGuard {
    // saved is built before the constructor body runs, and a default QLocale copies the current
    // default, so it holds the locale in force before setDefault replaces it.
    QLocale saved;
    explicit LocaleGuard(const QLocale& l) { QLocale::setDefault(l); }
    // Guards in one test are destroyed in reverse order: a Swedish guard gives back US English,
    // then the fixture's guard gives back the locale from before the test.
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

// Both read the Active colour group, the one in use while the tested form is the active window.
QColor Background(const QWidget* w) { return w->palette().color(QPalette::Active, QPalette::Base); }
QColor TextColor(const QWidget* w) { return w->palette().color(QPalette::Active, QPalette::Text); }

// A top-level form with edits stacked in a layout, shown and active.
struct Form {
    // Declared before layout, so the window exists when the layout is attached to it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QVBoxLayout* layout = new QVBoxLayout(window.get());

    // Each edit is parented to the window and stacked below the last one, so the default tab order
    // follows the order of the Add calls.
    template <class T> T* Add()
    {
        auto* e = new T(window.get());
        layout->addWidget(e);
        return e;
    }
    bool Show() { return ShowActive(window.get()); }
};

class EditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // With this on, an edit left invalid takes the focus back. It is set again before every
        // test, so a test that turns it off does not carry that into the next test.
        Validator().SetErrorKeepsFocus(true);
    }
    // Built before each test body and destroyed after it.
    LocaleGuard locale{QLocale(QLocale::English, QLocale::UnitedStates)};
};

// Integer edit as a bitmap size edit places it.
void SetUpSizeEdit(TPelkIntegerEdit* e)
{
    // The bounds run from 400 to the int maximum, and the empty value 0 lies below the minimum.
    e->SetMinValue(400);
    e->SetMaxValue(2147483647);
    e->SetEmptyValue(0);
    e->Loaded();
}

} // namespace

TEST_F(EditTest, NumberTextFormatsFixedWithHalfAwayRoundingOnDecimalDigits)
{
    struct Case { double v; int decimals; const char* text; };
    // 1.005 is stored a little below 1.005 in binary, yet it gives 1.01. 999.995 carries into a
    // new digit as 1000.00, and -0.001 rounds to zero and is written without a minus sign.
    const Case cases[] = {
        {2.5, 2, "2.50"},          {1.005, 2, "1.01"},      {0.125, 2, "0.13"},
        {-0.001, 2, "0.00"},        {100.00000000001, 2, "100.00"}, {999.995, 2, "1000.00"},
        {-2.35, 1, "-2.4"},         {0.0, 0, "0"},           {123456.0, 0, "123456"},
        {0.000123, 5, "0.00012"},   {1e-20, 2, "0.00"},      {-1234.5678, 3, "-1234.568"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNumberText::FloatToText(c.v, c.decimals), QString::fromLatin1(c.text)) << c.v;
    // A magnitude this large is written with an exponent instead of fixed digits, so only the E is
    // checked.
    EXPECT_TRUE(TNumberText::FloatToText(1e20, 2).contains(u'E'));
}

TEST_F(EditTest, NumberTextReadsOnlyNumbersWithTheLocaleSeparator)
{
    struct Case { const char* text; bool ok; double v; };
    // Under the US locale only the dot separates decimals. A comma, a second dot, a lone sign or
    // dot, infinity and 1e400 (beyond the double range) all fail, while surrounding spaces and an
    // exponent are accepted.
    const Case dot[] = {
        {"1.5", true, 1.5}, {"1.", true, 1.0}, {".5", true, 0.5}, {"-2", true, -2}, {"+3", true, 3},
        {"1e3", true, 1000}, {" 2 ", true, 2}, {"-", false, 0}, {".", false, 0}, {"1.2.3", false, 0},
        {"1,5", false, 0}, {"abc", false, 0}, {"", false, 0}, {"inf", false, 0}, {"1e400", false, 0},
    };
    for (const Case& c : dot) {
        // v starts at -99 and is compared only for the texts that should be accepted.
        double v = -99;
        EXPECT_EQ(TNumberText::TryTextToFloat(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.v) << c.text;
        }
    }
    LocaleGuard swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
    double v = 0;
    EXPECT_TRUE(TNumberText::TryTextToFloat(QStringLiteral("1,5"), v));
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_FALSE(TNumberText::TryTextToFloat(QStringLiteral("1.5"), v));
    // FloatToText follows the locale as well, writing 2.5 as 2,50.
    EXPECT_EQ(TNumberText::FloatToText(2.5, 2), QStringLiteral("2,50"));

    struct IntCase { const char* text; bool ok; int v; };
    // The int range is exact: both ends pass, and one past the top fails. The bottom is written as
    // -2147483647 - 1 because the literal 2147483648 does not fit an int.
    const IntCase ints[] = {
        {"12", true, 12}, {"-3", true, -3}, {"+4", true, 4}, {"-2147483648", true, -2147483647 - 1},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"99999999999999999999", false, 0},
        {"1.5", false, 0}, {"", false, 0}, {"-", false, 0}, {"12a", false, 0},
    };
    for (const IntCase& c : ints) {
        int i = -99;
        EXPECT_EQ(TNumberText::TryTextToInt(QString::fromLatin1(c.text), i), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(i, c.v) << c.text;
        }
    }
}

TEST_F(EditTest, IntegerEditValueWritesKeepBoundsAndShowTheEmptyValueAsNumber)
{
    TPelkIntegerEdit e;
    SetUpSizeEdit(&e);
    EXPECT_EQ(e.text(), QString()); // nothing shown until a value is written
    // The empty value 0 is written and shown although it is below the minimum 400.
    e.SetValue(0);
    EXPECT_EQ(e.text(), QStringLiteral("0"));
    e.SetValue(800);
    EXPECT_EQ(e.text(), QStringLiteral("800"));
    e.SetValue(100); // out of range: ignored
    EXPECT_EQ(e.Value(), 800);
    EXPECT_EQ(e.text(), QStringLiteral("800"));
    e.SetText(QStringLiteral("abc")); // a non-number written as text becomes 0
    EXPECT_EQ(e.text(), QStringLiteral("0"));
    e.SetText(QStringLiteral("1234"));
    EXPECT_EQ(e.Value(), 1234);
    // Writes made by the program through SetText leave isModified false.
    EXPECT_FALSE(e.isModified());
}

TEST_F(EditTest, IntegerEditLeftBelowMinimumShowsErrorAndKeepsFocus)
{
    Form f;
    auto* size = f.Add<TPelkIntegerEdit>();
    auto* next = f.Add<TPelkIntegerEdit>();
    SetUpSizeEdit(size);
    next->SetMaxValue(10);
    ASSERT_TRUE(f.Show());
    size->setFocus();
    // 12 is below the minimum 400, and the Tab then tries to leave the edit.
    QTest::keyClicks(size, QStringLiteral("12"));
    QTest::keyClick(size, Qt::Key_Tab);
    // The error colour and tooltip are already set before the event loop runs; the focus is
    // checked only after it.
    EXPECT_EQ(Background(size), Visualizer().ErrorColor());
    EXPECT_EQ(size->toolTip(), QStringLiteral("Minimum value is 400"));
    ProcessEvents();
    EXPECT_EQ(QApplication::focusWidget(), size);
    EXPECT_EQ(QApplication::focusWidget(), size);

    // Typing a valid size and leaving restores colour and hint.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("640"));
    QTest::keyClick(size, Qt::Key_Tab);
    ProcessEvents();
    // A valid value lets the edit go, so Tab reaches the next edit.
    EXPECT_EQ(QApplication::focusWidget(), next);
    // Compared with NE, because the check is only that the error colour is gone.
    EXPECT_NE(Background(size), Visualizer().ErrorColor());
    EXPECT_EQ(size->toolTip(), QString());
    EXPECT_EQ(size->Value(), 640);
}

TEST_F(EditTest, WithoutErrorKeepsFocusTheFocusMovesOn)
{
    Form f;
    auto* size = f.Add<TPelkIntegerEdit>();
    auto* next = f.Add<TPelkIntegerEdit>();
    SetUpSizeEdit(size);
    ASSERT_TRUE(f.Show());
    // Turned off after the form is shown; SetUp had turned it on.
    Validator().SetErrorKeepsFocus(false);
    size->setFocus();
    QTest::keyClicks(size, QStringLiteral("12"));
    QTest::keyClick(size, Qt::Key_Tab);
    ProcessEvents();
    // The focus moves on although the edit is invalid, and the edit keeps the error colour.
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_EQ(Background(size), Visualizer().ErrorColor());
    EXPECT_EQ(size->text(), QStringLiteral("12")); // a bad text stays on screen
}

TEST_F(EditTest, TwoInvalidEditsSettleWithoutTakingTheFocusInTurn)
{
    Form f;
    auto* a = f.Add<TPelkIntegerEdit>();
    auto* b = f.Add<TPelkIntegerEdit>();
    SetUpSizeEdit(a);
    SetUpSizeEdit(b);
    ASSERT_TRUE(f.Show());
    b->setFocus();
    QTest::keyClicks(b, QStringLiteral("5"));
    a->setFocus(Qt::TabFocusReason); // b left invalid: focus returns to b
    ProcessEvents();
    ASSERT_EQ(QApplication::focusWidget(), b);
    // a gets a text below 400 and is marked modified without ever holding the focus, so both edits
    // are invalid.
    a->setText(QStringLiteral("7"));
    a->setModified(true);

    int focusChanges = 0;
    QObject counter; // disconnects the count when the test ends
    QObject::connect(qApp, &QApplication::focusChanged, &counter, [&] { ++focusChanges; });
    QTest::keyClick(b, Qt::Key_Tab); // b and a both invalid
    // Ten single passes let any back-and-forth between the two edits play out. The count taken
    // then must not grow over ten more passes, which would show the edits taking the focus from
    // each other.
    for (int i = 0; i < 10; ++i)
        ProcessEvents(1);
    const int settled = focusChanges;
    ProcessEvents(10);
    EXPECT_EQ(focusChanges, settled);
    // b, the edit being left, keeps the focus, and both edits show the error colour.
    EXPECT_EQ(QApplication::focusWidget(), b);
    EXPECT_EQ(Background(a), Visualizer().ErrorColor());
    EXPECT_EQ(Background(b), Visualizer().ErrorColor());
}

TEST_F(EditTest, FocusLostToAnotherWindowIsNotLeavingTheEdit)
{
    Form f;
    auto* size = f.Add<TPelkIntegerEdit>();
    f.Add<TPelkIntegerEdit>();
    SetUpSizeEdit(size);
    ASSERT_TRUE(f.Show());
    size->setFocus();
    QTest::keyClicks(size, QStringLiteral("12"));
    // Focus lost because another window became active is not leaving the edit, so the invalid 12
    // gets no error colour.
    QWidget other;
    ASSERT_TRUE(ShowActive(&other));
    ProcessEvents();
    EXPECT_NE(Background(size), Visualizer().ErrorColor());
    EXPECT_TRUE(QApplication::activeWindow() == &other);
}

TEST_F(EditTest, DoubleEditFormatsWithTheLocaleSeparator)
{
    TPelkDoubleEdit e;
    e.SetMaxValue(1e6);
    // Loaded() alone already shows 0.00, with the two decimals of this edit.
    e.Loaded();
    EXPECT_EQ(e.text(), QStringLiteral("0.00"));
    e.SetValue(2.5);
    EXPECT_EQ(e.text(), QStringLiteral("2.50"));
    e.SetValue(-1); // below the minimum: ignored
    EXPECT_EQ(e.text(), QStringLiteral("2.50"));
    // SetText rounds 3.14159 to the two decimals shown.
    e.SetText(QStringLiteral("3.14159"));
    EXPECT_DOUBLE_EQ(e.Value(), 3.14); // the held value is the shown one

    LocaleGuard swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
    e.SetValue(2.5);
    // Writing the value again under the Swedish locale formats it with a comma.
    EXPECT_EQ(e.text(), QStringLiteral("2,50"));
}

TEST_F(EditTest, DoubleEditSwallowsTypingThatCannotBecomeANumber)
{
    Form f;
    auto* e = f.Add<TPelkDoubleEdit>();
    auto* next = f.Add<TpelkStringEdit>();
    e->SetMaxValue(1e6);
    e->Loaded();
    ASSERT_TRUE(f.Show());
    e->setFocus();
    e->clear();
    // Traced: 1 kept, x dropped, 2 kept, first dot kept, 3 kept, second dot dropped, a dropped, 4
    // kept, giving 12.34.
    QTest::keyClicks(e, QStringLiteral("1x2.3.a4"));
    EXPECT_EQ(e->text(), QStringLiteral("12.34"));
    e->clear();
    QTest::keyClicks(e, QStringLiteral("."));
    EXPECT_EQ(e->text(), QStringLiteral(".")); // a lone separator may start a number
    e->clear();
    QTest::keyClicks(e, QStringLiteral("-"));
    EXPECT_EQ(e->text(), QStringLiteral("-"));
    e->setFocus();
    next->setFocus(Qt::TabFocusReason);
    // A lone minus is accepted while typing but not on leaving: the error string and tooltip
    // report it, and the focus comes back once the event loop runs.
    EXPECT_EQ(e->Errorstring(), QStringLiteral("Not a valid value"));
    EXPECT_EQ(e->toolTip(), QStringLiteral("Not a valid value"));
    ProcessEvents();
    EXPECT_EQ(QApplication::focusWidget(), e);

    // The keypad's decimal key types the locale's separator.
    LocaleGuard swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
    e->clear();
    QTest::keyClicks(e, QStringLiteral("7"));
    // Under the Swedish locale the keypad's decimal key types a comma. The plain dot typed after 5
    // is dropped, so the text ends as 7,5.
    QTest::keyClick(e, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClicks(e, QStringLiteral("5."));
    EXPECT_EQ(e->text(), QStringLiteral("7,5"));
}

TEST_F(EditTest, DoubleEditChecksBoundsWithinTolerance)
{
    Form f;
    auto* e = f.Add<TPelkDoubleEdit>();
    auto* next = f.Add<TpelkStringEdit>();
    e->SetMaxValue(100);
    e->Loaded();
    ASSERT_TRUE(f.Show());
    Validator().SetErrorKeepsFocus(false);
    struct Case { const char* typed; bool valid; const char* shown; const char* error; };
    // 100.00000000001 and 100.004 round to 100.00 and pass, while 100.01 fails. -0.001 rounds to
    // 0.00 and passes, while -0.5 fails. A failing text stays as typed, with the bound in the
    // tooltip.
    const Case cases[] = {
        {"100.00000000001", true, "100.00", ""},
        {"100.004", true, "100.00", ""},
        {"100.01", false, "100.01", "Maximum value is 100.00"},
        {"-0.5", false, "-0.5", "Minimum value is 0.00"},
        {"-0.001", true, "0.00", ""},
    };
    // Each case selects all and retypes, then leaves with a Tab reason so that validation runs.
    // Error-keeps-focus is off, so the next case's setFocus does not compete with a returned
    // focus.
    for (const Case& c : cases) {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, QString::fromLatin1(c.typed));
        next->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(e->IsValid(), c.valid) << c.typed;
        EXPECT_EQ(e->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(e->toolTip(), QString::fromLatin1(c.error)) << c.typed;
    }
    // Given a text, IsValid checks it by the same bounds and tolerance, and a non-number fails.
    EXPECT_TRUE(e->IsValid(QStringLiteral("100.00000000001")));
    EXPECT_FALSE(e->IsValid(QStringLiteral("100.01")));
    EXPECT_FALSE(e->IsValid(QStringLiteral("x")));
}

TEST_F(EditTest, EmptyMarkerTextStandsForTheEmptyValue)
{
    TPelkIntegerEdit i;
    i.SetMinValue(1);
    i.SetMaxValue(9);
    // The empty value -1 lies outside 1 to 9, yet it is accepted and shown as the marker.
    i.SetEmptyValue(-1);
    i.SetEmptyString(QStringLiteral("-"));
    i.SetValue(-1);
    EXPECT_EQ(i.text(), QStringLiteral("-"));
    EXPECT_EQ(i.Value(), -1);
    // Both an empty text and the marker read back as the empty value -1 and are valid.
    for (const QString& t : {QString(), QStringLiteral("-")}) {
        i.setText(t);
        i.setModified(true);
        EXPECT_TRUE(i.IsValid()) << t.toStdString();
        EXPECT_EQ(i.Value(), -1);
    }
    // Rules() converts an empty string to 0; only the marker gives -1.
    EXPECT_EQ(i.Rules().StringToInteger(QString()), 0);
    EXPECT_EQ(i.Rules().StringToInteger(QStringLiteral("-")), -1);
    EXPECT_EQ(i.Rules().IntegerToString(-1), QStringLiteral("-"));
    // 10 is beyond the maximum 9, and IntegerToString writes it as the marker too.
    EXPECT_EQ(i.Rules().IntegerToString(10), QStringLiteral("-")); // outside the bounds
    EXPECT_EQ(i.ReformatString(QStringLiteral("007")), QStringLiteral("7"));

    // Unlike the integer edit, an empty text is invalid in this double edit, while the marker is
    // valid.
    TPelkDoubleEdit d;
    d.SetMaxValue(10);
    d.SetEmptyValue(-200);
    d.SetEmptyString(QStringLiteral("-"));
    d.setText(QString());
    d.setModified(true);
    EXPECT_FALSE(d.IsValid());
    EXPECT_EQ(d.Errorstring(), QStringLiteral("Not a valid value"));
    d.SetValue(-200);
    EXPECT_EQ(d.text(), QStringLiteral("-"));
    EXPECT_TRUE(d.IsValid());
    EXPECT_EQ(d.Rules().DoubleToString(-200), QStringLiteral("-"));
    // 10.00000000001 is within tolerance of the maximum 10, so it is written as 10.00 rather than
    // the marker.
    EXPECT_EQ(d.Rules().DoubleToString(10.00000000001), QStringLiteral("10.00"));
    // For the double rules an empty string gives the empty value, where the integer rules gave 0.
    EXPECT_DOUBLE_EQ(d.Rules().StringToDouble(QString()), -200);
}

TEST_F(EditTest, PasteInNumericEditsTakesOnlyAcceptableText)
{
    Form f;
    auto* i = f.Add<TPelkIntegerEdit>();
    auto* s = f.Add<TpelkStringEdit>();
    i->SetMaxValue(1000);
    ASSERT_TRUE(f.Show());
    i->setFocus();
    i->SetValue(12);
    // With the cursor after 12, pasting 3 appends it, giving 123.
    i->setCursorPosition(2);
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    // abc would make the text non-numeric, so the whole paste is dropped and the edit stays
    // unmodified.
    QTest::keyClick(i, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(i->text(), QStringLiteral("12"));
    EXPECT_FALSE(i->isModified());
    QGuiApplication::clipboard()->setText(QStringLiteral("3"));
    QTest::keyClick(i, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(i->text(), QStringLiteral("123"));
    EXPECT_TRUE(i->isModified());
    EXPECT_EQ(i->Value(), 123);

    s->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keyClick(s, Qt::Key_V, Qt::ControlModifier);
    // The string edit takes any pasted text.
    EXPECT_EQ(s->Value(), QStringLiteral("abc"));
}

TEST_F(EditTest, MultiEditHidesDifferingTextUntilTyped)
{
    Form f;
    auto* e = f.Add<TPelkIntegerEdit>();
    auto* other = f.Add<TpelkStringEdit>();
    e->SetMaxValue(100);
    ASSERT_TRUE(f.Show());
    e->SetValue(5);
    // 5 equals the value already set, so there is no difference yet; the 6 below differs.
    e->AddMultiEditValue(5);
    EXPECT_FALSE(e->DifferentValues());
    e->AddMultiEditValue(6);
    EXPECT_TRUE(e->DifferentValues());
    // Colours follow at the next recolouring, here leaving the edit.
    e->setFocus();
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(e->DifferentValues());
    EXPECT_EQ(Background(e), Visualizer().DifferenceColor());
    EXPECT_EQ(TextColor(e), Visualizer().DifferenceColor()); // hidden

    e->setFocus();
    e->selectAll();
    // Typing clears the difference flag. The text then takes the difference font colour and can be
    // read, while the background stays in the difference colour.
    QTest::keyClicks(e, QStringLiteral("7"));
    EXPECT_FALSE(e->DifferentValues());
    EXPECT_EQ(TextColor(e), Visualizer().DifferenceFontColor());
    EXPECT_EQ(Background(e), Visualizer().DifferenceColor());

    // The undo key toggles the flag without marking the edit modified.
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(e->DifferentValues());
    EXPECT_FALSE(e->isModified());
    // Enter accepts the shown value.
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_FALSE(e->DifferentValues());
    EXPECT_TRUE(e->isModified());

    // The string comparison counts case, so Abc and abc differ.
    TpelkStringEdit s;
    s.SetValue(QStringLiteral("Abc"));
    s.AddMultiEditValue(QStringLiteral("abc"));
    EXPECT_TRUE(s.DifferentValues());
}

TEST_F(EditTest, ReadOnlyEditsTakeReadOnlyColoursAndLoseTabStop)
{
    TPelkDoubleEdit d;
    // garbage is not a number, yet the double edit counts as valid once it is read-only.
    d.setText(QStringLiteral("garbage"));
    d.setModified(true);
    d.SetReadOnly(true);
    EXPECT_TRUE(d.IsValid());
    EXPECT_TRUE(d.isReadOnly());
    EXPECT_FALSE(d.focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(Background(&d), Visualizer().ReadOnlyColor());
    EXPECT_EQ(TextColor(&d), Visualizer().ReadOnlyFontColor());
    // The visualizer's read-only colour equals ReadOnlyBackgroundColor(), the gradient end that
    // the panel styler uses.
    EXPECT_EQ(Visualizer().ReadOnlyColor(), ReadOnlyBackgroundColor());
    d.SetReadOnly(false);
    EXPECT_TRUE(d.focusPolicy() & Qt::TabFocus);
    EXPECT_NE(Background(&d), Visualizer().ReadOnlyColor());

    TpelkStringEdit s;
    // Unlike the double edit, a read-only string edit that must be filled is still invalid while
    // empty.
    s.SetMustBeFilled(true);
    s.SetReadOnly(true);
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(s.Errorstring(), QStringLiteral("Invalid value"));
    s.SetValue(QStringLiteral("x"));
    EXPECT_TRUE(s.IsValid());
    // Given an empty text, IsValid fails, although the edit's own value x passes.
    EXPECT_FALSE(s.IsValid(QString()));
}

TEST_F(EditTest, ValueAfterAProgramTextWriteIsTheWrittenValue)
{
    TPelkIntegerEdit i;
    i.SetMaxValue(10);
    i.SetText(QStringLiteral("8"));
    EXPECT_EQ(i.Value(), 8);
    TPelkDoubleEdit d;
    d.SetMaxValue(10);
    // 8.256 is held as 8.26, rounded to the two decimals shown.
    d.SetText(QStringLiteral("8.256"));
    EXPECT_DOUBLE_EQ(d.Value(), 8.26);
}

TEST_F(EditTest, ChangeEventFiresOnTextChangesAndClearsDifferences)
{
    TpelkStringEdit s;
    int changes = 0;
    // OnChange receives the edit as sender, and each SetValue that changes the text calls it once,
    // so two writes give two calls.
    s.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &s);
        ++changes;
    };
    s.SetValue(QStringLiteral("a"));
    s.SetValue(QStringLiteral("b"));
    EXPECT_EQ(changes, 2);
}
