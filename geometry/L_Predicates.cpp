#include "geometry/L_Predicates.h"

#include <algorithm>

// Exact evaluation in floating-point expansions: a value is held as a sum of
// doubles of increasing magnitude that do not overlap, so its sign is the
// sign of its last (largest) component. Every operation below is exact as
// long as nothing overflows or underflows. The code relies on strict IEEE
// double arithmetic (no fused multiply-add contraction, no extended
// precision), which is what this project's compiler settings give.

namespace {

constexpr double Splitter = 134217729.0; // 2^27 + 1

inline void TwoSum(double a, double b, double& x, double& y) noexcept
{
    x = a + b;
    const double bvirt = x - a;
    const double avirt = x - bvirt;
    y = (a - avirt) + (b - bvirt);
}

inline void FastTwoSum(double a, double b, double& x, double& y) noexcept
{
    x = a + b;
    y = b - (x - a);
}

inline void TwoDiff(double a, double b, double& x, double& y) noexcept
{
    x = a - b;
    const double bvirt = a - x;
    const double avirt = x + bvirt;
    y = (a - avirt) + (bvirt - b);
}

inline void Split(double a, double& hi, double& lo) noexcept
{
    const double c = Splitter * a;
    const double abig = c - a;
    hi = c - abig;
    lo = a - hi;
}

inline void TwoProduct(double a, double b, double& x, double& y) noexcept
{
    x = a * b;
    double ahi, alo, bhi, blo;
    Split(a, ahi, alo);
    Split(b, bhi, blo);
    const double err1 = x - ahi * bhi;
    const double err2 = err1 - alo * bhi;
    const double err3 = err2 - ahi * blo;
    y = alo * blo - err3;
}

// h = e + f; e and f non-empty. Returns the length of h (at least 1).
int Sum(int elen, const double* e, int flen, const double* f, double* h) noexcept
{
    int ei = 0, fi = 0, hi = 0;
    double enow = e[0], fnow = f[0];
    double Q, Qnew, hh;
    auto NextE = [&] {
        if (++ei < elen)
            enow = e[ei];
    };
    auto NextF = [&] {
        if (++fi < flen)
            fnow = f[fi];
    };
    if ((fnow > enow) == (fnow > -enow)) {
        Q = enow;
        NextE();
    } else {
        Q = fnow;
        NextF();
    }
    if (ei < elen && fi < flen) {
        if ((fnow > enow) == (fnow > -enow)) {
            FastTwoSum(enow, Q, Qnew, hh);
            NextE();
        } else {
            FastTwoSum(fnow, Q, Qnew, hh);
            NextF();
        }
        Q = Qnew;
        if (hh != 0.0)
            h[hi++] = hh;
        while (ei < elen && fi < flen) {
            if ((fnow > enow) == (fnow > -enow)) {
                TwoSum(Q, enow, Qnew, hh);
                NextE();
            } else {
                TwoSum(Q, fnow, Qnew, hh);
                NextF();
            }
            Q = Qnew;
            if (hh != 0.0)
                h[hi++] = hh;
        }
    }
    while (ei < elen) {
        TwoSum(Q, enow, Qnew, hh);
        NextE();
        Q = Qnew;
        if (hh != 0.0)
            h[hi++] = hh;
    }
    while (fi < flen) {
        TwoSum(Q, fnow, Qnew, hh);
        NextF();
        Q = Qnew;
        if (hh != 0.0)
            h[hi++] = hh;
    }
    if (Q != 0.0 || hi == 0)
        h[hi++] = Q;
    return hi;
}

// h = e * b; e non-empty. Returns the length of h (at most 2 elen).
int Scale(int elen, const double* e, double b, double* h) noexcept
{
    double Q, hh, p1, p0, s;
    int hi = 0;
    TwoProduct(e[0], b, Q, hh);
    if (hh != 0.0)
        h[hi++] = hh;
    for (int i = 1; i < elen; ++i) {
        TwoProduct(e[i], b, p1, p0);
        TwoSum(Q, p0, s, hh);
        if (hh != 0.0)
            h[hi++] = hh;
        FastTwoSum(p1, s, Q, hh);
        if (hh != 0.0)
            h[hi++] = hh;
    }
    if (Q != 0.0 || hi == 0)
        h[hi++] = Q;
    return hi;
}

// An expansion of at most N components.
template <int N>
struct TExp {
    double v[N];
    int n = 0;
};

// h = e * f, with room for 2 * e.n * f.n components.
template <int NE, int NF, int NH>
void Multiply(const TExp<NE>& e, const TExp<NF>& f, TExp<NH>& h) noexcept
{
    static_assert(NH >= 2 * NE * NF);
    double Part[2 * NE];
    double Acc[NH];
    h.n = Scale(e.n, e.v, f.v[0], h.v);
    for (int i = 1; i < f.n; ++i) {
        const int pn = Scale(e.n, e.v, f.v[i], Part);
        std::copy(h.v, h.v + h.n, Acc);
        h.n = Sum(h.n, Acc, pn, Part, h.v);
    }
}

template <int NE, int NF, int NH>
void Add(const TExp<NE>& e, const TExp<NF>& f, TExp<NH>& h) noexcept
{
    static_assert(NH >= NE + NF);
    h.n = Sum(e.n, e.v, f.n, f.v, h.v);
}

template <int N>
TExp<N> Negate(const TExp<N>& e) noexcept
{
    TExp<N> r = e;
    for (int i = 0; i < r.n; ++i)
        r.v[i] = -r.v[i];
    return r;
}

TExp<2> Diff(double a, double b) noexcept
{
    TExp<2> r;
    double x, y;
    TwoDiff(a, b, x, y);
    if (y != 0.0)
        r.v[r.n++] = y;
    r.v[r.n++] = x;
    return r;
}

template <int N>
double Sign(const TExp<N>& e) noexcept
{
    return e.v[e.n - 1];
}

// p * q - r * s of two-component differences.
TExp<16> Cross(const TExp<2>& p, const TExp<2>& q, const TExp<2>& r, const TExp<2>& s) noexcept
{
    TExp<8> a, b;
    Multiply(p, q, a);
    Multiply(r, s, b);
    TExp<16> h;
    Add(a, Negate(b), h);
    return h;
}

TExp<16> Lift(const TExp<2>& dx, const TExp<2>& dy) noexcept
{
    TExp<8> a, b;
    Multiply(dx, dx, a);
    Multiply(dy, dy, b);
    TExp<16> h;
    Add(a, b, h);
    return h;
}

} // namespace

namespace Predicates {

double Orient2DExact(const TRPoint& a, const TRPoint& b, const TRPoint& c) noexcept
{
    const TExp<16> D = Cross(Diff(a.x, c.x), Diff(b.y, c.y), Diff(a.y, c.y), Diff(b.x, c.x));
    return Sign(D);
}

double InCircleExact(const TRPoint& a, const TRPoint& b, const TRPoint& c, const TRPoint& d) noexcept
{
    const TExp<2> adx = Diff(a.x, d.x), ady = Diff(a.y, d.y);
    const TExp<2> bdx = Diff(b.x, d.x), bdy = Diff(b.y, d.y);
    const TExp<2> cdx = Diff(c.x, d.x), cdy = Diff(c.y, d.y);
    TExp<512> A, B, C;
    Multiply(Lift(adx, ady), Cross(bdx, cdy, cdx, bdy), A);
    Multiply(Lift(bdx, bdy), Cross(cdx, ady, adx, cdy), B);
    Multiply(Lift(cdx, cdy), Cross(adx, bdy, bdx, ady), C);
    TExp<1024> AB;
    Add(A, B, AB);
    TExp<1536> ABC;
    Add(AB, C, ABC);
    return Sign(ABC);
}

} // namespace Predicates
