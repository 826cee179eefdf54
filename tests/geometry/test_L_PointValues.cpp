#include "geometry/L_PointValues.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_ReadWriteFactory.h"
#include "section_test_support.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

std::unique_ptr<TPointValueList> ListOf(std::initializer_list<std::array<double, 3>> Points)
{
    auto L = std::make_unique<TPointValueList>();
    for (const auto& P : Points)
        L->AddPoint(P[0], P[1], P[2], 0, 0);
    return L;
}

QByteArray WriteSection(const std::function<void(IWriter&)>& Body) { return WriteToBytes(Body); }

void ReadBytes(TPointValueList& L, const QByteArray& Bytes) { L.Read(*ReaderOn(Bytes)); }

// Records the values and missing values it is given.
class TRecordingCumulator : public TCumulatorAbstract {
public:
    int NoValues = 0;
    void AddNoValue() override { ++NoValues; }
    bool Calculate(double& Value) override
    {
        Value = FValues.size();
        return true;
    }
};

} // namespace

TEST(PointValues, SharedPointsLiveAsLongAsAListHoldsThem)
{
    auto A = std::make_unique<TPointValueList>();
    TPointValue* P = A->AddPoint(1, 2, 3, 4, 5);
    {
        TPointValueList B;
        B.AddPoint(P, true);
        EXPECT_EQ(P->References(), 2u);
        EXPECT_EQ(B.GetPointIndex(P), 0);
    }
    EXPECT_EQ(P->References(), 1u); // B's destruction released its hold only
    auto C = A->Clone(true);
    EXPECT_EQ(C->Items(0), P);
    A.reset();
    EXPECT_EQ(P->References(), 1u);
    EXPECT_DOUBLE_EQ(C->Items(0)->Value(), 3);

    // A copy has new objects with every member equal.
    auto D = C->Clone(false);
    TPointValue* Q = D->Items(0);
    EXPECT_NE(Q, P);
    EXPECT_EQ(Q->References(), 1u);
    EXPECT_EQ(std::memcmp(&Q->Point(), &P->Point(), sizeof(TGeoPoint)), 0);
    EXPECT_EQ(Q->Point().HeightDef, hdUserDefined);
    EXPECT_DOUBLE_EQ(Q->Value(), 3);
}

TEST(PointValues, ResolveDuplicatesKeepsTheFirstWithTheCumulatedValue)
{
    auto L = ListOf({{0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {5e-7, -5e-7, 5}, {4, 0, 0}, {5, 0, 0}, {0, 1e-6, 3}});
    TPointValue* First = L->Items(0);
    TCumulatorMaximum Max;
    L->ResolveDuplicates(Max);
    ASSERT_EQ(L->Count(), 6);
    EXPECT_EQ(L->Items(0), First);
    EXPECT_DOUBLE_EQ(First->Value(), 5);
    // The kept points keep their order.
    for (int i = 1; i < 6; ++i)
        EXPECT_DOUBLE_EQ(L->Items(i)->X(), i);

    // Without coinciding points nothing changes.
    std::vector<TPointValue*> Before(L->begin(), L->end());
    L->ResolveDuplicates(Max);
    EXPECT_EQ(std::vector<TPointValue*>(L->begin(), L->end()), Before);

    // A cumulator without a result leaves the kept value.
    auto M = ListOf({{0, 0, 7}, {0, 0, 8}, {0, 0, 9}});
    TCumulatorDifference Diff;
    M->ResolveDuplicates(Diff);
    ASSERT_EQ(M->Count(), 1);
    EXPECT_DOUBLE_EQ(M->Items(0)->Value(), 7);
}

// Asked to sort as well, the kept points (the first of each group, with
// the group's largest value) come back in (x, y) order, near (5e5, 6.5e6)
// too, with and without coinciding points.
TEST(PointValues, ResolveDuplicatesCanLeaveThePointsSorted)
{
    // Twenty points 4e-8 apart in x and 1 apart in y, in (x, y) order.
    auto Column = [] {
        std::vector<std::array<double, 3>> P;
        for (int i = 0; i < 20; ++i)
            P.push_back({i * 4e-8, double(i), double(i)});
        return P;
    };
    struct TCase {
        const char* Name;
        std::vector<std::array<double, 3>> Points; // x, y, value
        std::vector<std::array<double, 3>> Expected;
    };
    const TCase Cases[] = {
        {"no duplicates", {{3, 0, 1}, {1, 5, 2}, {1, 2, 3}, {0, 9, 4}}, {{0, 9, 4}, {1, 2, 3}, {1, 5, 2}, {3, 0, 1}}},
        {"duplicates", {{3, 0, 1}, {1, 5, 2}, {3, 5e-7, 7}, {1, 2, 3}, {1 + 5e-7, 5, 0}, {1, 2, 9}},
         {{1, 2, 9}, {1, 5, 2}, {3, 0, 7}}},
        {"one point", {{2, 2, 1}}, {{2, 2, 1}}},
        // The near duplicate of the first point comes after a point of
        // nearly the same x far away in y.
        {"duplicate behind a point of nearly the same x", {{0, 0, 1}, {3e-7, 100, 2}, {5e-7, 5e-7, 3}},
         {{0, 0, 3}, {3e-7, 100, 2}}},
        // More points within the tolerance in x than a quick look covers,
        // none of them near another.
        {"many points of nearly the same x", Column(), Column()},
    };
    for (const double Ox : {0.0, 5e5})
        for (const TCase& C : Cases) {
            SCOPED_TRACE(C.Name);
            const double Oy = Ox == 0 ? 0 : 6.5e6;
            TPointValueList L;
            for (const auto& P : C.Points)
                L.AddPoint(Ox + P[0], Oy + P[1], P[2], 0, 0);
            std::vector<TPointValue*> Firsts;
            for (const auto& E : C.Expected)
                for (TPointValue* P : L)
                    if (P->X() == Ox + E[0] && P->Y() == Oy + E[1]) {
                        Firsts.push_back(P);
                        break;
                    }
            TCumulatorMaximum Max;
            L.ResolveDuplicates(Max, true);
            ASSERT_EQ(L.Count(), int(C.Expected.size()));
            for (int i = 0; i < L.Count(); ++i) {
                EXPECT_EQ(L.Items(i), Firsts[std::size_t(i)]) << i;
                EXPECT_EQ(L.Items(i)->X(), Ox + C.Expected[std::size_t(i)][0]) << i;
                EXPECT_EQ(L.Items(i)->Y(), Oy + C.Expected[std::size_t(i)][1]) << i;
                EXPECT_EQ(L.Items(i)->Value(), C.Expected[std::size_t(i)][2]) << i;
            }
        }
}

// A group is the points within the tolerance of the point kept for it, so
// a chain of points closer than the tolerance to their neighbours does not
// collapse into one.
TEST(PointValues, DuplicatesDoNotChain)
{
    struct TCase {
        const char* Name;
        double dx, dy;
        int n, PerGroup;
    };
    const TCase Cases[] = {
        {"along x", 0.9e-6, 0, 10, 2},
        {"along y", 0, 0.9e-6, 10, 2},
        {"diagonal", 0.9e-6, 0.9e-6, 10, 2},
        {"along x, 0.6e-6 apart", 0.6e-6, 0, 7, 2},
        {"along x, 1.1e-6 apart", 1.1e-6, 0, 6, 1},
    };
    for (const TRPoint Origin : {TRPoint{0, 0}, TRPoint{5e5, 6.5e6}}) {
        for (const bool Backwards : {false, true}) {
            for (const TCase& C : Cases) {
                SCOPED_TRACE(C.Name);
                TPointValueList L;
                for (int k = 0; k < C.n; ++k) {
                    const int i = Backwards ? C.n - 1 - k : k;
                    L.AddPoint(Origin.x + i * C.dx, Origin.y + i * C.dy, i, 0, 0);
                }
                TCumulatorMaximum Max;
                L.ResolveDuplicates(Max);
                // Each group keeps its first point in the list, with the
                // group's largest value.
                std::vector<double> Expected, Got;
                for (int i = 0; i < C.n; i += C.PerGroup)
                    Expected.push_back(std::min(i + C.PerGroup, C.n) - 1);
                for (int i = 0; i < L.Count(); ++i)
                    Got.push_back(L.Items(i)->Value());
                std::sort(Got.begin(), Got.end());
                EXPECT_EQ(Got, Expected) << Origin.x << (Backwards ? " backwards" : "");
            }
        }
    }
}

// Points that share x with many others (a vertical grid line) and
// near-duplicates in a neighbouring run of x: the result agrees with a
// comparison of all pairs.
TEST(PointValues, ResolveDuplicatesMatchesAllPairsOnClusteredGrids)
{
    std::mt19937 Rng(7);
    std::uniform_int_distribution<int> Cell(0, 9);
    std::uniform_int_distribution<int> Jitter(-4, 4);
    TPointValueList L;
    for (int i = 0; i < 600; ++i)
        L.AddPoint(Cell(Rng) + Jitter(Rng) * 1e-7, Cell(Rng) * 0.5 + Jitter(Rng) * 1e-7, i, 0, 0);
    // Expected: each cell's first point in list order keeps the cell's largest value.
    std::map<std::pair<long, long>, std::pair<TPointValue*, double>> Expected;
    for (TPointValue* P : L) {
        auto Key = std::make_pair(std::lround(P->X()), std::lround(P->Y() * 2));
        auto It = Expected.find(Key);
        if (It == Expected.end())
            Expected[Key] = {P, P->Value()};
        else
            It->second.second = std::max(It->second.second, P->Value());
    }
    TCumulatorMaximum Max;
    L.ResolveDuplicates(Max);
    ASSERT_EQ(L.Count(), int(Expected.size()));
    for (const auto& [Key, E] : Expected) {
        EXPECT_GE(L.GetPointIndex(E.first), 0);
        EXPECT_DOUBLE_EQ(E.first->Value(), E.second);
    }
}

TEST(PointValues, LookupsAreExact)
{
    auto L = ListOf({{3, 0, 1}, {1, 5, 2}, {1, 2, 3}});
    int Index = 99;
    TPointValue* P = nullptr;
    EXPECT_TRUE(L->FindPoint(RPoint(1, 5), P));
    EXPECT_EQ(P, L->Items(1));
    // The rank in (x, y) order.
    EXPECT_TRUE(L->FindPoint(RPoint(1, 5), Index));
    EXPECT_EQ(Index, 1);
    EXPECT_TRUE(L->FindPoint(RPoint(3, 0), Index));
    EXPECT_EQ(Index, 2);
    EXPECT_FALSE(L->FindPoint(RPoint(1, 5 + 1e-9), Index));
    EXPECT_EQ(Index, -1);
    P = nullptr;
    EXPECT_FALSE(L->FindPoint(RPoint(7, 7), P));
    EXPECT_EQ(P, nullptr);
    // Indexes follow changes.
    L->Delete(0);
    EXPECT_FALSE(L->FindPoint(RPoint(3, 0), Index));
    EXPECT_EQ(L->GetPointIndex(L->Items(1)), 1);
    TPointValue Stranger(TGeoPoint{}, 0);
    EXPECT_EQ(L->GetPointIndex(&Stranger), -1);
}

TEST(PointValues, ValuesRangeAndRemoval)
{
    TPointValueList Empty;
    EXPECT_EQ(Empty.GetMinValue(), 0);
    EXPECT_EQ(Empty.GetMaxValue(), 0);
    EXPECT_EQ(Empty.Bounds().Area(), 0);

    auto L = ListOf({{0, 0, -200}, {1, 0, 4}, {2, 0, -200 + 1e-11}, {3, -2, -7}, {4, 1, -200.1}});
    EXPECT_EQ(L->GetMinValue(), -200.1);
    EXPECT_EQ(L->GetMaxValue(), 4);
    const TRRect B = L->Bounds();
    EXPECT_EQ(B.x1, 0);
    EXPECT_EQ(B.y1, -2);
    EXPECT_EQ(B.x2, 4);
    EXPECT_EQ(B.y2, 1);
    L->RemoveValues(-200);
    ASSERT_EQ(L->Count(), 3);
    EXPECT_EQ(L->Items(0)->X(), 1);
    EXPECT_EQ(L->Items(1)->X(), 3);
    EXPECT_EQ(L->Items(2)->X(), 4);
}

TEST(PointValues, StorageGrowsInFixedStepsWhenLarge)
{
    TPointValueList L;
    L.SetCapacity(70000);
    const int c = L.Capacity();
    while (L.Count() < c)
        L.AddPoint(L.Count(), 0, 0, 0, 0);
    L.AddPoint(0, 1, 0, 0, 0);
    EXPECT_EQ(L.Capacity(), c + 65536);
    EXPECT_EQ(L.Size(), qint64(c + 65536) * 8);
}

TEST(PointValues, SectionRoundTrip)
{
    auto L = ListOf({{1.5, -2, 60}, {3, 4, 70.25}});
    L->SetDescription(QStringLiteral("Grid"));
    TGeoPoint G;
    G.Create(7, 8, 9, 10, hdAbsolute);
    L->AddPoint(G, -1);
    const QByteArray Empty = WriteSection([](IWriter& W) { TPointValueList().Write(W); });
    const QByteArray Bytes = WriteSection([&](IWriter& W) { L->Write(W); });
    EXPECT_EQ(Bytes.size(), Empty.size() + 3 * 44 + 2 * 4); // the description "Grid" in UTF-16

    TPointValueList R;
    ReadBytes(R, Bytes);
    EXPECT_EQ(R.Description(), QStringLiteral("Grid"));
    ASSERT_EQ(R.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(&R[i]->Point(), &L->Items(i)->Point(), sizeof(TGeoPoint)), 0);
        EXPECT_EQ(R[i]->Value(), L->Items(i)->Value());
    }
    // Reading appends to what the list holds.
    ReadBytes(R, Bytes);
    EXPECT_EQ(R.Count(), 6);

    // Every truncation fails cleanly.
    for (int n = 0; n < Bytes.size(); ++n) {
        TPointValueList T;
        EXPECT_THROW(ReadBytes(T, Bytes.left(n)), Exception) << n;
    }
}

TEST(PointValues, SectionErrors)
{
    auto Section = [](const QString& Head, qint32 Version, qint32 Count, bool Descr) {
        return WriteSection([&](IWriter& W) {
            W.StartSection(Head, QStringLiteral("PointValues"));
            W.WriteInteger(Version, QStringLiteral("Version"));
            if (Descr)
                W.WriteString(QStringLiteral("D"), QStringLiteral("Descr"));
            W.WriteInteger(Count, QStringLiteral("NrPoints"));
            for (int i = 0; i < std::min(Count, 1); ++i)
                TPointValue(TGeoPoint{}, 5).Write(W);
            W.EndSection();
        });
    };
    auto Message = [](const QByteArray& Bytes) {
        TPointValueList L;
        try {
            ReadBytes(L, Bytes);
        } catch (const EInOutError& E) {
            return E.Message();
        }
        return QString();
    };
    EXPECT_EQ(Message(Section(QStringLiteral("XYZ"), 2, 0, true)), QStringLiteral("Header mismatch PointValues XYZ"));
    EXPECT_EQ(Message(Section(QStringLiteral("PVL"), 3, 0, true)), QStringLiteral("Version mismatch PointValues"));
    EXPECT_FALSE(Message(Section(QStringLiteral("PVL"), 2, -1, true)).isEmpty());

    // Version 1 has no description; the list keeps its own.
    TPointValueList L(QStringLiteral("Mine"));
    ReadBytes(L, Section(QStringLiteral("PVL"), 1, 1, false));
    EXPECT_EQ(L.Description(), QStringLiteral("Mine"));
    ASSERT_EQ(L.Count(), 1);
    EXPECT_EQ(L[0]->Value(), 5);

    // A false count is refused by the reader before anything large is allocated.
    TPointValueList Big;
    EXPECT_THROW(ReadBytes(Big, Section(QStringLiteral("PVL"), 2, 2147483647, true)), Exception);
    EXPECT_LE(Big.Capacity(), 65536 * 2);
}

TEST(PointValues, MultiValueListCumulatesPerPoint)
{
    TPointValueList Owner;
    TPointValue* A = Owner.AddPoint(0, 0, 0, 0, 0);
    TPointValue* B = Owner.AddPoint(1, 0, 0, 0, 0);
    TPointMultiValueList M;
    M.AddPointValue(A, 60);
    M.AddPointValue(B, 1);
    M.AddPointNoValue(A);
    M.AddPointValue(A, 63);
    ASSERT_EQ(M.Count(), 2);
    int Index;
    ASSERT_TRUE(M.Find(A, Index));
    TRecordingCumulator R;
    double V = -1;
    EXPECT_TRUE(M.Cumulate(Index, R, V));
    EXPECT_EQ(V, 2);
    EXPECT_EQ(R.NoValues, 1);
    EXPECT_EQ(R.GetValues(), (std::vector<double>{60, 63}));

    TCumulatorDecibel Db;
    EXPECT_TRUE(M.Cumulate(Index, Db, V));
    EXPECT_NEAR(V, 10 * std::log10(std::pow(10, 6.0) + std::pow(10, 6.3)), 1e-9);
    TCumulatorDifference Diff;
    ASSERT_TRUE(M.Find(B, Index));
    V = -1;
    EXPECT_FALSE(M.Cumulate(Index, Diff, V));
    EXPECT_EQ(V, -1);
}
