#include "foundation/L_Timers.h"

#include "foundation/L_Exceptions.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The stopwatches' clock for as long as it lives: it moves only when the
// test moves it.
class TTestClock {
public:
    TTestClock() : FPrevious(SetTickClock([this] { return FTicks; })) {}
    ~TTestClock() { SetTickClock(std::move(FPrevious)); }
    void AdvanceMs(int ms) { FTicks += std::int64_t(ms) * 10000; }

private:
    std::int64_t FTicks = 123456789;
    TTickClock FPrevious;
};

int IndexOf(const TTimerSet& set, const QString& name)
{
    for (int i = 0; i < set.Count(); ++i)
        if (set.Description(i) == name)
            return i;
    return -1;
}

TEST(TTimerSet, NestedStartsOfOneNameMakeOneInterval)
{
    TTestClock clock;
    TTimerSet set;
    set.Start("A");
    clock.AdvanceMs(5);
    set.Start("A");
    const double inner = set.Stop("A");
    const int a = IndexOf(set, "A");
    ASSERT_GE(a, 0);
    EXPECT_DOUBLE_EQ(inner, 0.005); // the open interval so far
    EXPECT_TRUE(set.Busy(a));       // an inner Stop ends nothing
    EXPECT_EQ(set.Intervals(a), 0);
    clock.AdvanceMs(5);
    const double outer = set.Stop("A");
    EXPECT_FALSE(set.Busy(a));
    EXPECT_EQ(set.Intervals(a), 1);
    EXPECT_DOUBLE_EQ(outer, 0.010);
    EXPECT_DOUBLE_EQ(set.TimeSpent(a), 0.010);
    EXPECT_DOUBLE_EQ(set.MaxInterval(a), 0.010); // two stopwatches, one interval

    // A second, shorter interval adds to the total but keeps the maximum.
    set.Start("A");
    clock.AdvanceMs(2);
    set.Stop("A");
    EXPECT_EQ(set.Intervals(a), 2);
    EXPECT_DOUBLE_EQ(set.MaxInterval(a), 0.010);
    EXPECT_DOUBLE_EQ(set.TimeSpent(a), 0.012);
}

TEST(TTimerSet, UnmatchedStopAndResetOfABusyTimer)
{
    TTestClock clock;
    TTimerSet set;
    std::shared_ptr<ITimer> t = set.New("B");
    EXPECT_EQ(set.New("B"), t); // one timer per name, not started by New
    const int b = IndexOf(set, "B");
    EXPECT_FALSE(set.Busy(b));

    // An idle timer: depth stays 0, one more interval, the last length (0).
    EXPECT_EQ(t->Stop(), 0.0);
    EXPECT_FALSE(set.Busy(b));
    EXPECT_EQ(set.Intervals(b), 1);

    t->Start();
    clock.AdvanceMs(3);
    const double len = t->Stop();
    EXPECT_DOUBLE_EQ(len, 0.003);
    EXPECT_EQ(set.Intervals(b), 2);
    // Again unmatched, later: the whole last interval, not the time since.
    clock.AdvanceMs(4);
    EXPECT_DOUBLE_EQ(t->Stop(), len);
    EXPECT_EQ(set.Intervals(b), 3);

    // Reset keeps a busy timer busy; its closing Stop counts an interval of 0.
    t->Start();
    clock.AdvanceMs(3);
    t->Reset();
    EXPECT_TRUE(set.Busy(b));
    EXPECT_EQ(set.Intervals(b), 0);
    EXPECT_EQ(t->Stop(), 0.0);
    EXPECT_FALSE(set.Busy(b));
    EXPECT_EQ(set.Intervals(b), 1);
    EXPECT_EQ(set.MaxInterval(b), 0.0);
    EXPECT_EQ(set.TimeSpent(b), 0.0);
}

TEST(TTimerSet, LookupsByNameAreExactAndTimedAsOverhead)
{
    TTimerSet set;
    ASSERT_EQ(set.Count(), 1);
    EXPECT_EQ(set.Description(0), "TTimerSet - overhead");

    set.Start("x.Run");
    set.Stop("x.Run");
    set.Start("X.run"); // another spelling is another timer
    set.Stop("X.run");
    set.Start("x.Run");
    set.Stop("x.Run");
    set.Reset("y");     // a lookup that makes a timer too
    ASSERT_EQ(set.Count(), 4);
    EXPECT_EQ(set.Description(1), "x.Run");
    EXPECT_EQ(set.Description(2), "X.run");
    EXPECT_EQ(set.Description(3), "y");
    EXPECT_EQ(set.Intervals(1), 2);
    EXPECT_EQ(set.Intervals(2), 1);
    EXPECT_EQ(set.Intervals(0), 7); // one per call by name

    // Timers made through New are the ones reached by name.
    std::shared_ptr<ITimer> direct = set.New("x.Run");
    direct->Start();
    direct->Stop();
    EXPECT_EQ(set.Intervals(1), 3);
    EXPECT_EQ(set.Start("x.Run"), direct);
    set.Stop("x.Run");
}

TEST(TTimerSet, CollectionsShareTheSetsTimersAndResetOnlyTheirOwn)
{
    TTimerSet set;
    std::shared_ptr<ITimerCollection> c = set.NewCollection();
    c->Start("shared");
    c->Stop("shared");
    set.Start("other");
    set.Stop("other");
    const int shared = IndexOf(set, "shared"), other = IndexOf(set, "other");
    ASSERT_GE(shared, 0);
    EXPECT_EQ(set.Start("shared"), set.New("shared"));
    set.Stop("shared");
    EXPECT_EQ(set.Intervals(shared), 2);

    c->ResetAll();
    EXPECT_EQ(set.Intervals(shared), 0);
    EXPECT_EQ(set.Intervals(other), 1);

    set.ResetAll();
    for (int i = 0; i < set.Count(); ++i)
        EXPECT_EQ(set.Intervals(i), 0) << set.Description(i).toStdString();
}

TEST(TTimerSet, ReportLinesHaveTheFixedLayout)
{
    TTimerSet set;
    QStringList fresh;
    set.ToStrings(fresh);
    ASSERT_EQ(fresh.size(), 3);
    EXPECT_EQ(fresh[0], "       Total;      Count;      Average;        Max; Description");
    const QRegularExpression total(R"(^   +\d+\.\d{4};         --;           --;         --; "TOTAL"$)");
    EXPECT_TRUE(total.match(fresh[1]).hasMatch()) << fresh[1].toStdString();
    EXPECT_EQ(fresh[2], R"(      0.0000;         --;           --;         --; "TTimerSet - overhead")");

    set.Start("Run");
    set.Stop("Run");
    set.Start("Run");
    set.Start("Idle");
    set.Stop("Idle");
    set.Reset("Idle");
    QStringList lines;
    set.ToStrings(lines);
    ASSERT_EQ(lines.size(), 5);
    const QRegularExpression counted(R"(^  +\d+\.\d{4};          6; +\d+\.\d{7}; +\d+\.\d{4}; "TTimerSet - overhead"$)");
    EXPECT_TRUE(counted.match(lines[2]).hasMatch()) << lines[2].toStdString();
    const QRegularExpression busy(R"(^!! +\d+\.\d{4};          1; +\d+\.\d{7}; +\d+\.\d{4}; "Run"$)");
    EXPECT_TRUE(busy.match(lines[3]).hasMatch()) << lines[3].toStdString();
    EXPECT_EQ(lines[4], R"(      0.0000;         --;           --;         --; "Idle")");
    // Columns line up: every "; " at the same place as in the header.
    for (const QString& l : lines)
        EXPECT_EQ(l.indexOf("; "), 12) << l.toStdString();
}

TEST(TTimerSet, ReportUsesTheProcessDecimalSeparatorAndFileHasCRLF)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    TTimerSet set;
    QStringList lines;
    set.ToStrings(lines);
    QLocale::setDefault(saved);
    EXPECT_TRUE(lines[2].startsWith("      0,0000; ")) << lines[2].toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("timers.txt");
    set.Start(QString::fromUtf8("Mät\u00e5"));
    set.ToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("       Total;      Count;"));
    EXPECT_EQ(bytes.count("\r\n"), 4);
    EXPECT_TRUE(bytes.endsWith("\"M\xe4t\xe5\"\r\n")) << bytes.toStdString();

    EXPECT_THROW(set.ToFile(dir.filePath("no/such/folder/t.txt")), EFCreateError);
}

TEST(TTimerSet, ProcessWideSetHasTheOverheadTimerFirst)
{
    EXPECT_EQ(&TimerSet, &TimerSetInstance());
    ASSERT_GE(TimerSet.Count(), 1);
    EXPECT_EQ(TimerSet.Description(0), TTimerSet::OverheadName);
}

} // namespace
