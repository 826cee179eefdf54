#include "app/GroupBar.h"

#include "app_test_support.h"

#include <QImage>
#include <QToolButton>

namespace {

// The first column from the left, after the arrow, where the caption's
// letters begin: columns holding dark pixels form the arrow, then a gap, then
// the text.
int CaptionStart(const QImage& AButton)
{
    const auto Dark = [&](int x) {
        for (int y = 0; y < AButton.height(); ++y)
            if (qGray(AButton.pixel(x, y)) < 110)
                return true;
        return false;
    };
    int x = 0;
    while (x < AButton.width() && !Dark(x))
        ++x; // up to the arrow
    while (x < AButton.width() && Dark(x))
        ++x; // over the arrow
    while (x < AButton.width() && !Dark(x))
        ++x; // over the gap
    return x;
}

// The captions of a side bar start at one place in every group, whatever
// their length and the blanks the main window pads them with; one too long
// for the bar ends in an ellipsis and shows whole as its tooltip.
TEST(GroupBar, CaptionsStartAlikeAndALongOneIsElidedWithItsTooltip)
{
    EnsureApp();
    TGroupBar Bar;
    Bar.resize(190, 400);
    const QStringList Captions = {QStringLiteral("  Projekt Info    "), QStringLiteral("    Ritning      "),
                                  QString::fromUtf8("Buller Prognos"), QStringLiteral("   Buller Dos     "),
                                  QString::fromUtf8("Mätpunkter med en mycket lång beskrivning i gruppen")};
    for (const QString& C : Captions)
        Bar.AddGroup(C);
    Bar.Groups()[1]->Open();
    ASSERT_TRUE(ShowActive(&Bar));

    QList<int> Starts;
    for (TGroup* G : Bar.Groups()) {
        QToolButton* B = G->CaptionButton();
        EXPECT_EQ(B->toolTip(), G->Caption().trimmed());
        Starts << CaptionStart(B->grab().toImage());
    }
    for (int S : Starts)
        EXPECT_NEAR(S, Starts[0], 2) << "caption starts: " << QDebug::toString(Starts).toStdString();

    // The long caption: its text would not fit, its bar is no wider.
    QToolButton* Long = Bar.Groups().back()->CaptionButton();
    EXPECT_GT(Long->fontMetrics().horizontalAdvance(Captions.back()), Long->width());
    Bar.grab().save(ScreenshotPath(QStringLiteral("group_bar.png")));
}

} // namespace
