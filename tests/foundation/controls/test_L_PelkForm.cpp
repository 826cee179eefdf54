/*
 * Tests the form base classes. TAutoPosForm centres on its owner, or on the application's main
 * form when it has none, and keeps itself within the work area. TStorePosForm saves its placement
 * and maximized state in a settings section named after the most-derived class and restores it
 * when shown. Further tests cover suffixed sections, stored placements that are off the screen or
 * incomplete, and how a main window and a dialog each respond to Escape and to closing. The
 * helpers write and read the Left, Top, Right and Bottom keys, with Right and Bottom holding x +
 * width and y + height. SetUp shows an owner at 100,100 with size 400x300 and clears every section
 * the tests use.
 */
#include "foundation/controls/L_PelkForm.h"

#include "foundation/L_INI.h"
#include "qt_app.h"

#include "foundation/L_Exceptions.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The settings live in temporary folders, set before anything reads them.
const bool SettingsInTemp = [] {
    static QTemporaryDir home;
    static QTemporaryDir system;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_DIRS", system.path().toUtf8());
    return true;
}();

class TfrmPlaced : public TStorePosForm {
public:
    using TStorePosForm::TStorePosForm;
    // Exposes the protected flag, which is set when a stored placement was applied.
    bool Positioned() const { return FPositioned; }
    int Created = 0;

protected:
    // Counts the calls, so a test can check the hook runs once per form.
    void DoCreate() override { ++Created; }
};

class TfrmExample : public TPelkForm {
public:
    using TPelkForm::TPelkForm;
};

class TfrmCentred : public TAutoPosForm {
public:
    using TAutoPosForm::TAutoPosForm;
};

QRect WorkArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

void Store(const QString& section, const QRect& r, bool maximized)
{
    TRegistrySection s(section);
    s.WriteInteger("Left", r.x());
    s.WriteInteger("Top", r.y());
    // Stores the exclusive edge x + width, not QRect::right(), which is x + width - 1; Stored
    // below subtracts it back.
    s.WriteInteger("Right", r.x() + r.width());
    s.WriteInteger("Bottom", r.y() + r.height());
    s.WriteBool("Maximized", maximized);
}

QRect Stored(const QString& section)
{
    TRegistrySection s(section);
    const int l = s.ReadInteger("Left", -1), t = s.ReadInteger("Top", -1);
    // A missing key reads as -1, so an incomplete section gives a skewed rectangle instead of
    // failing.
    return QRect(l, t, s.ReadInteger("Right", -1) - l, s.ReadInteger("Bottom", -1) - t);
}

void Clear(const QString& section)
{
    TRegistrySection s(section);
    for (const char* k : {"Left", "Top", "Right", "Bottom", "Maximized"})
        s.DeleteKey(k);
}

class PelkFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SettingsInTemp);
        EnsureApp();
        owner = std::make_unique<QWidget>();
        owner->setGeometry(100, 100, 400, 300);
        owner->show();
        // "TfrmExample#2" is the section that the suffix "2" selects in
        // SuffixedPlacementUsesASectionOfItsOwn.
        for (const char* s : {"TfrmPlaced", "TfrmExample", "TfrmExample#2", "TfrmCentred"})
            Clear(s);
    }
    std::unique_ptr<QWidget> owner;
};

// Placement works on the outer rectangles of the windows, frames included;
// a form not yet shown is given the frame of its owner.
TEST_F(PelkFormTest, CentresOnItsOwnerWithinTheWorkArea)
{
    const QRect work = WorkArea();
    const QRect of = owner->frameGeometry(), og = owner->geometry();
    // The owner's frame margins on each side, taken from its outer and inner rectangles; the
    // form's frame is expected to match.
    const QMargins m(og.left() - of.left(), og.top() - of.top(), of.right() - og.right(), of.bottom() - og.bottom());
    const int fw = m.left() + m.right(), fh = m.top() + m.bottom();
    struct Case {
        const char* what;
        QRect ownerRect;
        QSize size;
        QRect expectedOuter;
    };
    // Outer rectangles. For the centred case: the owner's outer box starts at 100 - m.left() and
    // is 400 + fw wide, the form's is 200 + fw, so x = 100 - m.left() + 100. With 401 the offset
    // is 201 / 2 = 100. A form taller than the work area is cut to its height and starts at its
    // top.
    const Case cases[] = {
        {"centred", {100, 100, 400, 300}, {200, 100},
         {100 - m.left() + (400 - 200) / 2, 100 - m.top() + (300 - 100) / 2, 200 + fw, 100 + fh}},
        {"odd difference truncates", {100, 100, 401, 301}, {200, 100},
         {100 - m.left() + (401 - 200) / 2, 100 - m.top() + (301 - 100) / 2, 200 + fw, 100 + fh}},
        {"pushed back from the right and bottom",
         {work.right() - 100, work.bottom() - 50, 200, 100},
         {300, 200},
         {work.x() + work.width() - 300 - fw, work.y() + work.height() - 200 - fh, 300 + fw, 200 + fh}},
        {"pushed in from the left and top", {work.x() - 150, work.y() - 150, 100, 100}, {300, 200},
         {work.x(), work.y(), 300 + fw, 200 + fh}},
        {"taller than the work area", {100, 100, 400, 300}, {200, work.height() + 400},
         {100 - m.left() + (400 - 200) / 2, work.y(), 200 + fw, work.height()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner->setGeometry(c.ownerRect);
        TfrmCentred form(owner.get());
        form.resize(c.size);
        form.show();
        EXPECT_EQ(form.frameGeometry(), c.expectedOuter);
        // Moved away so that the call below must compute the centred place again, not just keep
        // it.
        form.move(0, 0);
        form.SetDefaultPostion();
        EXPECT_EQ(form.frameGeometry(), c.expectedOuter) << "centred again on request";
    }
}

TEST_F(PelkFormTest, FormWithoutOwnerCentresOnTheMainForm)
{
    // With no owner, the form uses this main form; it is cleared at the end so the other tests are
    // unaffected.
    SetApplicationMainForm(owner.get());
    TfrmCentred form;
    form.resize(100, 100);
    form.show();
    EXPECT_EQ(form.geometry().center(), owner->geometry().center());
    SetApplicationMainForm(nullptr);
}

TEST_F(PelkFormTest, StorePosFormKeepsItsPlacementInItsClassSection)
{
    QRect placed;
    {
        TfrmPlaced form(owner.get());
        form.resize(240, 160);
        form.show();
        // 180 = 100 + (400 - 240) / 2 and 170 = 100 + (300 - 160) / 2: centred on the owner's
        // inner rectangle.
        EXPECT_EQ(form.geometry(), QRect(180, 170, 240, 160)) << "nothing stored: centred on the owner";
        EXPECT_EQ(form.Created, 1);
        form.setGeometry(30, 40, 250, 170);
        placed = form.geometry();
    }
    TRegistrySection section("TfrmPlaced");
    for (const char* k : {"Left", "Top", "Right", "Bottom", "Maximized"})
        EXPECT_TRUE(section.ValueExists(k)) << k;
    EXPECT_EQ(Stored("TfrmPlaced"), placed);
    EXPECT_FALSE(section.ReadBool("Maximized", true));

    // A second form of the same class reads the same section.
    TfrmPlaced again(owner.get());
    again.show();
    EXPECT_TRUE(again.Positioned());
    EXPECT_EQ(again.geometry(), placed) << "restored, not centred on the owner";
}

TEST_F(PelkFormTest, MaximizedStateIsStoredWithTheNormalRectangle)
{
    {
        TfrmPlaced form(owner.get());
        form.show();
        form.setGeometry(50, 60, 200, 150);
        // Maximized after the normal geometry is set, so the stored rectangle is 50,60 200x150,
        // not the maximized one.
        form.showMaximized();
        ASSERT_TRUE(form.isMaximized());
    }
    EXPECT_EQ(Stored("TfrmPlaced"), QRect(50, 60, 200, 150));
    EXPECT_TRUE(TRegistrySection("TfrmPlaced").ReadBool("Maximized", false));
    TfrmPlaced again(owner.get());
    again.show();
    EXPECT_TRUE(again.isMaximized());
}

TEST_F(PelkFormTest, PlacementOffTheDesktopOrIncompleteIsCentredOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char* what;
        QRect stored;
        bool complete;
        bool restored;
    };
    // Stored placements off the screen still count as restored but are moved to the screen's
    // centre; with a key missing the restore fails, and the form keeps a screen-centred geometry
    // until shown, when it is centred on its owner.
    const Case cases[] = {
        {"left of the desktop", {-2000, 100, 300, 200}, true, true},
        {"below the desktop", {100, screen.bottom() + 10, 300, 200}, true, true},
        {"above the desktop", {100, -5, 300, 200}, true, true},
        {"one value missing", {100, 100, 300, 200}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store("TfrmExample", c.stored, false);
        if (!c.complete)
            TRegistrySection("TfrmExample").DeleteKey("Bottom");
        TfrmExample form(owner.get());
        form.resize(300, 200);
        // Called before show: the geometry below comes from the restore alone.
        EXPECT_EQ(form.RestorePosition(), c.restored);
        EXPECT_EQ(form.geometry().topLeft(),
                  QPoint(screen.x() + screen.width() / 2 - 150, screen.y() + screen.height() / 2 - 100));
        EXPECT_EQ(form.size(), QSize(300, 200));
        form.show();
        if (c.restored)
            EXPECT_EQ(form.geometry().topLeft(),
                      QPoint(screen.x() + screen.width() / 2 - 150, screen.y() + screen.height() / 2 - 100))
                << "a form placed by restoring is not centred on its owner again";
        else
            EXPECT_EQ(form.geometry().center(), owner->geometry().center()) << "a failed restore leaves the centring";
    }
}

TEST_F(PelkFormTest, SuffixedPlacementUsesASectionOfItsOwn)
{
    Store("TfrmExample", {10, 20, 300, 200}, false);
    TfrmExample form(owner.get());
    form.setGeometry(70, 80, 220, 120);
    // A suffix writes to "TfrmExample#2" and leaves the unsuffixed section as it was.
    EXPECT_TRUE(form.SavePosition("2"));
    EXPECT_EQ(Stored("TfrmExample#2"), QRect(70, 80, 220, 120));
    EXPECT_EQ(Stored("TfrmExample"), QRect(10, 20, 300, 200)) << "Config untouched";

    form.setGeometry(0, 0, 100, 100);
    EXPECT_TRUE(form.LoadPosition("2"));
    EXPECT_EQ(form.geometry(), QRect(70, 80, 220, 120));
    // Without a suffix the current geometry goes to the class's own section.
    EXPECT_TRUE(form.StorePosition());
    EXPECT_EQ(Stored("TfrmExample"), QRect(70, 80, 220, 120));
}

TEST_F(PelkFormTest, ConfigIsTheSectionOfTheMostDerivedClass)
{
    TfrmExample form(owner.get());
    // Reports the subclass name, not the base class's, and Config opens the section of that name.
    EXPECT_EQ(form.FormClassName(), "TfrmExample");
    form.Config().WriteInteger("Own", 7);
    EXPECT_EQ(TRegistrySection("TfrmExample").ReadInteger("Own", 0), 7);
    // Removes the key so the section is left as it was found.
    form.Config().DeleteKey("Own");
}

}  // namespace

namespace {

class TfrmMainLike : public TStorePosForm {
public:
    // fkMainWindow gives the form a main window's menu bar, tool bars, docks and status bar.
    explicit TfrmMainLike() : TStorePosForm(nullptr, fkMainWindow) {}
};

void PressEscape(QWidget* AWidget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Delivered synchronously, so the form's reaction is settled when this returns.
    QApplication::sendEvent(AWidget, &press);
}

} // namespace

// A main window hosts a menu bar, tool bars, docks and a status bar; Escape
// leaves it open and only its close handler decides whether it closes.
TEST(BaseForms, MainWindowClosesOnlyThroughItsCloseHandler)
{
    EnsureApp();
    TfrmMainLike form;
    form.menuBar()->addMenu("&Arkiv")->addAction("Avsluta");
    QToolBar* tools = form.addToolBar("General");
    tools->addAction("Ny");
    auto* dock = new QDockWidget("Grupper");
    dock->setWidget(new QLabel("left"));
    form.addDockWidget(Qt::LeftDockWidgetArea, dock);
    form.statusBar()->showMessage("Klar");
    auto* central = new QLabel("view");
    form.setCentralWidget(central);
    form.resize(640, 480);
    form.show();
    // Waits until the window is exposed, so the parts have been laid out before their positions
    // are compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, WindowWaitMs));

    EXPECT_TRUE(form.isWindow());
    // A plain top-level window, without the dialog or tool type.
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Window);
    for (QWidget* part : std::initializer_list<QWidget*>{form.menuBar(), tools, dock, form.statusBar(), central}) {
        EXPECT_TRUE(part->isVisible());
        EXPECT_EQ(part->window(), &form);
    }
    // The parts sit around the central widget.
    const QRect c = central->geometry();
    EXPECT_LT(form.menuBar()->mapTo(&form, QPoint(0, 0)).y(), central->mapTo(&form, QPoint(0, 0)).y());
    EXPECT_GT(form.statusBar()->mapTo(&form, QPoint(0, 0)).y(), central->mapTo(&form, QPoint(0, c.height() - 1)).y());
    EXPECT_LT(dock->mapTo(&form, QPoint(0, 0)).x(), central->mapTo(&form, QPoint(0, 0)).x());

    int asked = 0;
    bool allow = false;
    // Counts each time the close handler is asked and answers with the current value of allow.
    form.OnCloseQuery = [&](bool& CanClose) {
        ++asked;
        CanClose = allow;
    };
    central->setFocus();
    // Escape neither closes the main window nor asks the close handler.
    PressEscape(central);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(asked, 0);

    // Both close() and reject() ask the handler, which refuses, so the count is 2 and the form
    // stays shown.
    EXPECT_FALSE(form.close());
    form.reject();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(asked, 2);

    allow = true;
    // Once the handler allows it, the third query closes the form.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(asked, 3);
}

TEST(BaseForms, DialogStillClosesOnEscapeWithItsCancelResult)
{
    EnsureApp();
    TfrmCentred form;
    // A dialog form has no menu bar, and asking for one throws.
    EXPECT_THROW(form.menuBar(), EInvalidOpException);
    auto* edit = new QLineEdit(&form);
    form.resize(200, 100);
    // Queued so that Escape reaches the line edit inside the loop that exec runs.
    QTimer::singleShot(0, &form, [&] {
        edit->setFocus();
        PressEscape(edit);
    });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
}
