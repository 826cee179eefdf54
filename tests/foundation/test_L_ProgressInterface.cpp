#include "foundation/L_ProgressInterface.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Records every event of a node as one line of text.
struct TRecorder {
    QStringList Log;
    void Attach(TProgressInterface& N, const QString& Tag)
    {
        N.OnStart = [this, Tag](const QString& M) { Log << Tag + " start " + M; };
        N.OnSet = [this, Tag](double P) { Log << Tag + " set " + QString::number(P); };
        N.OnStop = [this, Tag] { Log << Tag + " stop"; };
        N.OnMessage = [this, Tag](const QString& M, TProgressMessageType T) {
            Log << Tag + " msg " + M + " " + QString::number(int(T));
        };
        N.OnContextMessage = [this, Tag](const QString& M, const QString& C, TProgressMessageType T) {
            Log << Tag + " ctx " + M + " [" + C + "] " + QString::number(int(T));
        };
    }
};

} // namespace

TEST(ProgressInterface, CallsWithoutListenersDoNothing)
{
    TProgressInterface N("Worker");
    N.Start("caption");
    N.SetPos(0.5);
    N.SetPos(3, 4);
    N.ShowMessage("m", pmtError);
    N.ContextMessage("m", "x", pmtWarning);
    N.Stop();
    N.SetSubscriber(nullptr);
    EXPECT_TRUE(N.Subscribers().isEmpty());
    TProgressInterface Linked(nullptr, "Ctx");
    EXPECT_TRUE(Linked.Subscribers().isEmpty());
}

TEST(ProgressInterface, ContextKeptOnlyWhenNotBlank)
{
    EXPECT_EQ(TProgressInterface(" \t\r\n").Context(), QString());
    EXPECT_EQ(TProgressInterface("").Context(), QString());
    EXPECT_EQ(TProgressInterface(" Outer ").Context(), QString(" Outer "));
}

TEST(ProgressInterface, StartLogsCaptionBeforeStartEventAndSubscribersSeeItOnce)
{
    TProgressInterface Outer("Outer");
    TProgressInterface Inner(&Outer, "Inner");
    TRecorder R;
    R.Attach(Inner, "I");
    R.Attach(Outer, "O");

    Inner.Start("Reading");
    EXPECT_EQ(R.Log, QStringList({"I msg Reading 0", "I ctx Reading [Inner] 0", "O msg Reading 0",
                                  "O ctx Reading [Outer.Inner] 0", "I start Reading",
                                  "O start Reading"}));

    R.Log.clear();
    Inner.Start("  ");
    EXPECT_EQ(R.Log, QStringList({"I start   ", "O start   "}));
}

TEST(ProgressInterface, PositionBoundsAreInclusiveAndOthersDropped)
{
    TProgressInterface Top;
    TProgressInterface N(&Top, "");
    QList<double> Seen;
    Top.OnSet = [&](double P) { Seen << P; };

    for (double P : {1.0001, -0.0001, 0.0, 1.0, 0.5})
        N.SetPos(P);
    for (double P : {1.0002, -0.0002, std::nan(""), std::numeric_limits<double>::infinity()})
        N.SetPos(P);
    EXPECT_EQ(Seen, QList<double>({1.0001, -0.0001, 0.0, 1.0, 0.5}));

    Seen.clear();
    N.SetPos(5, 0);
    N.SetPos(5, -1);
    N.SetPos(1, 4);
    N.SetPos(Q_INT64_C(3000000000), Q_INT64_C(6000000000));
    EXPECT_EQ(Seen, QList<double>({0.25, 0.5}));
}

TEST(ProgressInterface, MessagePathJoinsContextsOuterFirst)
{
    struct TCase {
        const char* Inner;
        const char* Outer;
        const char* Expected;
    };
    const TCase Cases[] = {
        {"Inner", "Outer", "Outer.Inner"},
        {"PolygonJoiner", "Triangulator", "Triangulator.PolygonJoiner"},
        {"Inner", "", ".Inner"},
        {"", "Outer", "Outer"},
        {"", "", ""},
        {"   ", "Outer", "Outer"},
    };
    for (const TCase& C : Cases) {
        TProgressInterface Outer(C.Outer);
        TProgressInterface Inner(&Outer, C.Inner);
        QString Path;
        TProgressMessageType Type = pmtLog;
        Outer.OnContextMessage = [&](const QString&, const QString& Ctx, TProgressMessageType T) {
            Path = Ctx;
            Type = T;
        };
        Inner.ShowMessage("hello", pmtWarning);
        EXPECT_EQ(Path, QString(C.Expected)) << C.Inner << " / " << C.Outer;
        EXPECT_EQ(Type, pmtWarning);
    }
}

TEST(ProgressInterface, PassingOnIsDepthFirstInSubscriptionOrder)
{
    TProgressInterface A("A"), B("B"), C("C"), D("D");
    A.SetSubscriber(&B);
    A.SetSubscriber(&D);
    B.SetSubscriber(&C);
    QStringList Order;
    for (auto* N : {&A, &B, &C, &D})
        N->OnStop = [&Order, N] { Order << N->Context(); };
    A.Stop();
    EXPECT_EQ(Order, QStringList({"A", "B", "C", "D"}));
}

TEST(ProgressInterface, LinkingBothWaysLeavesOneLinkAndTwiceLinksOnce)
{
    TProgressInterface A("A"), B("B");
    A.SetSubscriber(&B);
    A.SetSubscriber(&B);
    EXPECT_EQ(A.Subscribers(), QList<TProgressInterface*>({&B}));
    EXPECT_EQ(B.Publishers(), QList<TProgressInterface*>({&A}));

    B.SetSubscriber(&A);
    EXPECT_TRUE(A.Subscribers().isEmpty());
    EXPECT_TRUE(B.Publishers().isEmpty());
    EXPECT_EQ(B.Subscribers(), QList<TProgressInterface*>({&A}));
    EXPECT_EQ(A.Publishers(), QList<TProgressInterface*>({&B}));

    int AStops = 0, BStops = 0;
    A.OnStop = [&] { ++AStops; };
    B.OnStop = [&] { ++BStops; };
    B.Stop();
    A.Stop();
    EXPECT_EQ(AStops, 2);
    EXPECT_EQ(BStops, 1);
}

TEST(ProgressInterface, LongerLoopIsNotClosed)
{
    TProgressInterface A("A"), B("B"), C("C");
    A.SetSubscriber(&B);
    B.SetSubscriber(&C);
    C.SetSubscriber(&A);
    C.SetSubscriber(&C);
    EXPECT_TRUE(C.Subscribers().isEmpty());
    int Stops = 0;
    A.OnStop = [&] { ++Stops; };
    C.Stop();
    A.Stop();
    EXPECT_EQ(Stops, 1);
}

TEST(ProgressInterface, FreeingEitherEndUnlinks)
{
    TProgressInterface Top("Top");
    {
        TProgressInterface Inner(&Top, "Inner");
        EXPECT_EQ(Top.Publishers().size(), 1);
    }
    EXPECT_TRUE(Top.Publishers().isEmpty());
    Top.Stop();

    TProgressInterface Inner("Inner");
    auto Outer = std::make_unique<TProgressInterface>("Outer");
    Inner.SetSubscriber(Outer.get());
    Outer.reset();
    EXPECT_TRUE(Inner.Subscribers().isEmpty());
    Inner.Start("still works");
    Inner.ShowMessage("x", pmtError);
}

TEST(ProgressInterface, HandlerThatFreesASubscriberDoesNotBreakTheWalk)
{
    TProgressInterface Top("Top");
    auto Mid = std::make_unique<TProgressInterface>(&Top, "Mid");
    TProgressInterface Other(&Top, "Other");
    Top.OnStop = [] {};
    int OtherStops = 0;
    Other.OnStop = [&] { ++OtherStops; };
    TProgressInterface Source("Source");
    Source.SetSubscriber(Mid.get());
    Source.SetSubscriber(&Other);
    Source.OnStop = [&] { Mid.reset(); };
    Source.Stop();
    EXPECT_EQ(Source.Subscribers(), QList<TProgressInterface*>({&Other}));
    EXPECT_EQ(OtherStops, 1);
}

TEST(ProgressInterface, ExceptionFromHandlerStopsTheWalk)
{
    TProgressInterface Top("Top");
    TProgressInterface N(&Top, "N");
    bool TopCalled = false;
    N.OnStop = [] { throw std::runtime_error("boom"); };
    Top.OnStop = [&] { TopCalled = true; };
    EXPECT_THROW(N.Stop(), std::runtime_error);
    EXPECT_FALSE(TopCalled);
}
