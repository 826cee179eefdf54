#include "project/CADDrawing.h"

#include "project/DxfText.h"
#include "view/ViewScaler.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <climits>
#include <istream>
#include <streambuf>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

constexpr double Pi = 3.14159265358979323846;

// The special codes of texts: %%c, %%d, %%p, %%% (a percent sign), in
// either case, and the toggles %%u, %%o, %%k, which are dropped.
QString SpecialCodesDecoded(const QString& S)
{
    if (!S.contains(QLatin1String("%%")))
        return S;
    QString R;
    R.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        if (S[i] == QLatin1Char('%') && i + 2 < S.size() && S[i + 1] == QLatin1Char('%')) {
            const QChar C = S[i + 2].toLower();
            if (C == QLatin1Char('c'))
                R += QChar(0x2300);
            else if (C == QLatin1Char('d'))
                R += QChar(0x00B0);
            else if (C == QLatin1Char('p'))
                R += QChar(0x00B1);
            else if (C == QLatin1Char('%'))
                R += QLatin1Char('%');
            else if (C != QLatin1Char('u') && C != QLatin1Char('o') && C != QLatin1Char('k'))
                R += S.mid(i, 3);
            i += 2;
        } else {
            R += S[i];
        }
    }
    return R;
}

// A single-line text as it reads: its special codes and its character
// codes ("\U+XXXX", "\M+nXXYY") decoded.
QString PlainText(const QString& S, TDxfTextCodec& ACodec)
{
    return ACodec.CodesDecoded(SpecialCodesDecoded(S));
}

// The lines of a multi-line text without its formatting codes: a paragraph
// (\P) or column break (\N) starts a line; a character code ("\U+XXXX",
// "\M+nXXYY") is its character, read in the same pass, so that "\\M+5B1EA"
// is a backslash and the letters after it; a MIF code that cannot be read
// stays as written; a code that takes an argument drops it up to its ';'; any
// other code is dropped alone and the text after it kept. The special codes
// (%%d and the like) are decoded in each line as in a single-line text.
QStringList MTextLines(const QString& S, TDxfTextCodec& ACodec)
{
    QStringList Lines;
    QString Cur;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar C = S[i];
        if (C == QLatin1Char('{') || C == QLatin1Char('}'))
            continue;
        if (C != QLatin1Char('\\') || i + 1 >= S.size()) {
            Cur += C;
            continue;
        }
        if (const qsizetype Length = ACodec.CodeAt(S, i, Cur)) {
            i += Length - 1;
            continue;
        }
        const QChar Code = S[++i];
        switch (Code.unicode()) {
        case 'P':
        case 'N':
            Lines << Cur;
            Cur.clear();
            break;
        case '~':
            Cur += QLatin1Char(' ');
            break;
        case '\\':
        case '{':
        case '}':
            Cur += Code;
            break;
        case 'M':  // a MIF code not read above
            Cur += C;
            Cur += Code;
            break;
        case 'S': {  // stacked fraction "\Sa^b;"
            const qsizetype End = S.indexOf(QLatin1Char(';'), i);
            const QString F = End < 0 ? S.mid(i + 1) : S.mid(i + 1, End - i - 1);
            Cur += QString(F).replace(QLatin1Char('^'), QLatin1Char('/')).replace(QLatin1Char('#'), QLatin1Char('/'));
            i = End < 0 ? S.size() : End;
            break;
        }
        // Alignment, colour, font, height, oblique angle, tracking, width
        // and paragraph settings, each up to its ';'.
        case 'A': case 'C': case 'c': case 'F': case 'f': case 'H': case 'Q': case 'T': case 'W': case 'p': {
            const qsizetype End = S.indexOf(QLatin1Char(';'), i);
            i = End < 0 ? S.size() : End;
            break;
        }
        default:  // the toggles \L \l \O \o \K \k, and codes not known here
            break;
        }
    }
    Lines << Cur;
    for (QString& Line : Lines)
        Line = SpecialCodesDecoded(Line);
    return Lines;
}

// A 2-D affine transform: (a x + b y + tx, c x + d y + ty).
struct TXform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void Apply(double x, double y, double& X, double& Y) const
    {
        X = a * x + b * y + tx;
        Y = c * x + d * y + ty;
    }
    double Det() const { return a * d - b * c; }
    // this after Inner: this(Inner(p)).
    TXform After(const TXform& I) const
    {
        TXform R;
        R.a = a * I.a + b * I.c;
        R.b = a * I.b + b * I.d;
        R.c = c * I.a + d * I.c;
        R.d = c * I.b + d * I.d;
        R.tx = a * I.tx + b * I.ty + tx;
        R.ty = c * I.tx + d * I.ty + ty;
        return R;
    }
    double LinearScale() const { return std::sqrt(std::fabs(Det())); }
};

} // namespace

std::uint32_t AciColour(int AIndex)
{
    static const std::uint32_t Base[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                           0x0000FF, 0xFF00FF, 0x000000, 0x808080, 0xC0C0C0};
    if (AIndex < 1 || AIndex > 255)
        return 0;
    if (AIndex < 10)
        return Base[AIndex];
    if (AIndex >= 250) {
        static const int Grey[6] = {51, 91, 132, 173, 214, 255};
        const std::uint32_t g = std::uint32_t(Grey[AIndex - 250]);
        return (g << 16) | (g << 8) | g;
    }
    const double Hue = double(AIndex / 10 - 1) * 15.0;
    const int k = AIndex % 10;
    static const double Value[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
    const double V = Value[k / 2];
    const double S = (k % 2) ? 0.5 : 1.0;
    // HSV to RGB.
    const double C = V * S;
    const double Hp = Hue / 60.0;
    const double X = C * (1 - std::fabs(std::fmod(Hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (Hp < 1) { r = C; g = X; }
    else if (Hp < 2) { r = X; g = C; }
    else if (Hp < 3) { g = C; b = X; }
    else if (Hp < 4) { g = X; b = C; }
    else if (Hp < 5) { r = X; b = C; }
    else { r = C; b = X; }
    const double m = V - C;
    auto ch = [m](double v) { return std::uint32_t(std::lround((v + m) * 255.0)); };
    return (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

std::uint32_t OnWhitePaper(std::uint32_t ARgb)
{
    constexpr std::uint32_t Least = 240;
    const bool bPaper = ((ARgb >> 16) & 0xFF) >= Least && ((ARgb >> 8) & 0xFF) >= Least && (ARgb & 0xFF) >= Least;
    return bPaper ? AciColour(7) : ARgb & 0xFFFFFF;
}

// ---------------------------------------------------------------------------
// Texts: the drawing's texts are drawn in one Qt font in place of the
// drawing's own; their bounds and the wrapping of multi-line texts are
// measured in the same font.

namespace {

// A capital is about 0.716 of the font's em in Arial-like faces.
constexpr double CapPerEm = 0.716;

QFont CadTextFont()
{
    QFont F(QStringLiteral("Liberation Sans"));
    F.setStyleHint(QFont::SansSerif);
    return F;
}

// The first baseline relative to the anchor (y down) of a text of ALines
// lines, all in one unit: capital ACap, baseline spacing ASpacing, descent
// ADescent.
double FirstBaseline(int AVAlign, int ALines, double ACap, double ASpacing, double ADescent)
{
    const double Total = ASpacing * double(ALines - 1);
    switch (AVAlign) {
    case 1: return -Total - ADescent;        // bottom
    case 2: return ACap / 2 - Total / 2;     // middle
    case 3: return ACap;                     // top
    default: return -Total;                  // the baseline of the last line
    }
}

// The left end of a line of width AWidth relative to the anchor.
double LineStart(int AHAlign, double AWidth)
{
    return AHAlign == 1 ? -AWidth / 2 : (AHAlign == 2 ? -AWidth : 0.0);
}

// Widths of texts in capital heights, in the font the drawing draws with.
class TTextMeasure {
public:
    TTextMeasure() : FFont(CadTextFont())
    {
        FFont.setPixelSize(int(Em));
        FMetrics = std::make_unique<QFontMetricsF>(FFont);
    }
    double Width(const QString& S) const { return FMetrics->horizontalAdvance(S) / (Em * CapPerEm); }
    double Descent() const { return FMetrics->descent() / (Em * CapPerEm); }

    // The paragraphs of a multi-line text broken at spaces so that no line is
    // wider than AWidth capital heights (a word wider than that stands alone);
    // AWidth 0 or less: no wrapping.
    QStringList Wrap(const QStringList& AParagraphs, double AWidth) const
    {
        if (!(AWidth > 0))
            return AParagraphs;
        QStringList Lines;
        const double Space = Width(QStringLiteral(" "));
        for (const QString& P : AParagraphs) {
            if (Width(P) <= AWidth) {
                Lines << P;
                continue;
            }
            QString Cur;
            double CurW = 0;
            for (const QString& Word : P.split(QLatin1Char(' '))) {
                const double W = Width(Word);
                if (!Cur.isEmpty() && CurW + Space + W > AWidth) {
                    Lines << Cur;
                    Cur.clear();
                    CurW = 0;
                }
                if (!Cur.isEmpty() || CurW > 0) {
                    Cur += QLatin1Char(' ');
                    CurW += Space;
                }
                Cur += Word;
                CurW += W;
            }
            Lines << Cur;
        }
        return Lines;
    }

private:
    static constexpr double Em = 100.0;
    QFont FFont;
    std::unique_ptr<QFontMetricsF> FMetrics;
};

// The value without surrounding blanks.
std::string_view Trimmed(std::string_view V)
{
    while (!V.empty() && (V.front() == ' ' || V.front() == '\t'))
        V.remove_prefix(1);
    while (!V.empty() && (V.back() == ' ' || V.back() == '\t'))
        V.remove_suffix(1);
    return V;
}

// A group code's value as a number; ADefault when it is none.
double GroupNumber(const std::string& S, double ADefault = 0.0)
{
    const char* p = S.data();
    const char* e = p + S.size();
    while (p < e && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < e && *p == '+')
        ++p;
    double V = ADefault;
    const auto R = std::from_chars(p, e, V);
    return R.ec == std::errc() && std::isfinite(V) ? V : ADefault;
}

// A group code's integer value; ADefault when it is none or lies outside
// int: such a value leaves the attribute at its default.
int GroupInt(const std::string& S, int ADefault)
{
    const double V = GroupNumber(S, std::numeric_limits<double>::quiet_NaN());
    return V >= double(INT_MIN) && V <= double(INT_MAX) ? int(V) : ADefault;
}

// The cubic curve through the points, parametrised by the chord lengths:
// the interpolating cubic spline of each coordinate with the given end
// directions (unit vectors, or none: no bending at that end). Calls AOut
// for each point of ASteps per span, the first point included.
template <class TOut>
void CurveThrough(const std::vector<TRPoint>& APoints, const TRPoint* AStartDir, const TRPoint* AEndDir, int ASteps,
                  TOut AOut)
{
    // Points repeated one after the other make no span.
    std::vector<TRPoint> P;
    P.reserve(APoints.size());
    for (const TRPoint& Q : APoints)
        if (P.empty() || std::hypot(Q.x - P.back().x, Q.y - P.back().y) > 0)
            P.push_back(Q);
    const std::size_t n = P.size();
    if (n == 0)
        return;
    if (n == 1) {
        AOut(P[0].x, P[0].y);
        return;
    }
    std::vector<double> h(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        h[i] = std::hypot(P[i + 1].x - P[i].x, P[i + 1].y - P[i].y);
    // The second derivatives M: a tridiagonal system, solved by elimination.
    std::vector<double> Diag(n), Upper(n), Mx(n), My(n);
    auto Row = [&](std::size_t i, double Lo, double D, double Up, double Rx, double Ry) {
        if (i > 0) {
            const double f = Lo / Diag[i - 1];
            D -= f * Upper[i - 1];
            Rx -= f * Mx[i - 1];
            Ry -= f * My[i - 1];
        }
        Diag[i] = D;
        Upper[i] = Up;
        Mx[i] = Rx;
        My[i] = Ry;
    };
    const double dx0 = (P[1].x - P[0].x) / h[0], dy0 = (P[1].y - P[0].y) / h[0];
    if (AStartDir)
        Row(0, 0, 2 * h[0], h[0], 6 * (dx0 - AStartDir->x), 6 * (dy0 - AStartDir->y));
    else
        Row(0, 0, 1, 0, 0, 0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double sx = (P[i + 1].x - P[i].x) / h[i] - (P[i].x - P[i - 1].x) / h[i - 1];
        const double sy = (P[i + 1].y - P[i].y) / h[i] - (P[i].y - P[i - 1].y) / h[i - 1];
        Row(i, h[i - 1], 2 * (h[i - 1] + h[i]), h[i], 6 * sx, 6 * sy);
    }
    const std::size_t L = n - 1;
    const double dxL = (P[L].x - P[L - 1].x) / h[L - 1], dyL = (P[L].y - P[L - 1].y) / h[L - 1];
    if (AEndDir)
        Row(L, h[L - 1], 2 * h[L - 1], 0, 6 * (AEndDir->x - dxL), 6 * (AEndDir->y - dyL));
    else
        Row(L, 0, 1, 0, 0, 0);
    for (std::size_t i = n; i-- > 0;) {
        if (i + 1 < n) {
            Mx[i] -= Upper[i] * Mx[i + 1];
            My[i] -= Upper[i] * My[i + 1];
        }
        Mx[i] /= Diag[i];
        My[i] /= Diag[i];
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (int s = i == 0 ? 0 : 1; s <= ASteps; ++s) {
            const double t = h[i] * s / ASteps, u = h[i] - t;
            auto At = [&](double p0, double p1, double m0, double m1) {
                return (m0 * u * u * u + m1 * t * t * t) / (6 * h[i]) + (p0 / h[i] - m0 * h[i] / 6) * u +
                       (p1 / h[i] - m1 * h[i] / 6) * t;
            };
            AOut(At(P[i].x, P[i + 1].x, Mx[i], Mx[i + 1]), At(P[i].y, P[i + 1].y, My[i], My[i + 1]));
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Reading: dxflib reports the entities to this adapter, which keeps them per
// block; the model space is then expanded into the drawing's display list.
// Each group code / value pair reaches this adapter before dxflib reads it;
// an entity's pairs, kept until the next entity starts, give what dxflib
// does not hand over when it reports the entity: the space it belongs to,
// its extrusion direction, a dimension's block, a leader's dimension style,
// whether an attribute is invisible. Multileaders and dimension styles are
// read from the pairs alone.

class TDxfReader : public DL_CreationAdapter {
public:
    // ATick is called every so many entities while the file is parsed.
    TDxfReader(TCADDrawing& ADrawing, std::function<void()> ATick) : FD(ADrawing), FTick(std::move(ATick))
    {
        FBlocks.emplace_back();  // the entities section
        FBlocks.emplace_back();  // the paper space's entities, never drawn
        FCurrent = 0;
        FNormals.push_back({0.0, 0.0, 1.0});
    }

    enum class TKind : std::uint8_t { Line, Poly, Arc, Circle, Ellipse, Text, MText, Insert, Dimension };
    static constexpr std::uint32_t NoWidths = 0xFFFFFFFFu;
    struct TEnt {
        TKind Kind;
        bool Closed = false;
        std::int32_t Layer = 0;
        std::int32_t Colour = 256;   // ACI, 0 by block, 256 by layer
        std::int64_t Rgb = -1;       // true colour, -1 none
        std::uint32_t Ocs = 0;       // index of the extrusion direction; 0 is (0, 0, 1)
        double Z = 0;                // the elevation in the object coordinate system
        double P[12] = {};
        // Poly: raw vertices; Text/MText/Insert: string index; Dimension:
        // First the block's name, Count the index + 1 of its own drawn form.
        std::uint32_t First = 0, Count = 0;
        // Poly: the first vertex's start and end width, NoWidths when the
        // polyline has none.
        std::uint32_t Widths = NoWidths;
        // An attribute: the layer of its block reference, which hides it too.
        std::int32_t Owner = -1;
    };

    struct TBlock {
        std::string Name;  // the key of its name (NameKey)
        double Bx = 0, By = 0;
        std::vector<TEnt> Ents;
        bool Expanding = false;
    };

    // --- the group codes of the entity or table entry being read

    void processCodeValuePair(unsigned int ACode, const std::string& AValue) override
    {
        FForParser = true;
        if (ACode == 0) {
            EndGroups();
            FGroups = TGroups{};
            FGroups.Type = AValue;
            FGroups.bMLeader = AValue == "MULTILEADER";
            return;
        }
        // The embedded object that ends an entity (a multi-line text of the
        // current format) repeats the entity's group codes with other
        // meanings: it is not the entity's.
        if (FGroups.bEmbedded || (ACode == 101 && Trimmed(AValue) == "Embedded Object")) {
            FGroups.bEmbedded = true;
            FForParser = false;
            return;
        }
        // A hatch's seed points (after group 98) are no boundary.
        if (ACode == 98 && FGroups.Type == "HATCH")
            FGroups.bSeeds = true;
        if (FGroups.bSeeds) {
            FForParser = false;
            return;
        }
        if (FGroups.bMLeader) {
            if (FMLeader.size() < MaxMLeaderGroups)
                FMLeader.emplace_back(int(ACode), AValue);
            else
                FGroups.bMLeaderTooLarge = true;
        }
        switch (ACode) {
        case 1:
            if (InHeader() && FVariable == "$ACADVER")
                FCodec.SetVersion(AValue);
            break;
        case 2: FGroups.Name = AValue; break;
        case 3:
            FGroups.Style = AValue;
            if (InHeader() && FVariable == "$DWGCODEPAGE")
                FCodec.SetCodePage(AValue);
            break;
        case 8: FGroups.Layer = AValue; break;
        case 9: FVariable = Trimmed(AValue); break;
        case 10:
            FGroups.X10 = GroupNumber(AValue);
            ++FGroups.Vertices;
            break;
        case 20: FGroups.Y10 = GroupNumber(AValue); break;
        case 30: FGroups.Z10 = GroupNumber(AValue); break;
        case 11: FGroups.X11 = GroupNumber(AValue); break;
        case 21: FGroups.Y11 = GroupNumber(AValue); break;
        case 12: FGroups.X12 = GroupNumber(AValue); break;
        case 22: FGroups.Y12 = GroupNumber(AValue); break;
        case 32: FGroups.Z12 = GroupNumber(AValue); break;
        case 40:
            FGroups.G40 = GroupNumber(AValue);
            FGroups.bG40 = true;
            if (InHeader())
                HeaderVariable(GroupNumber(AValue, -1));
            VertexWidth(0, FGroups.G40);
            break;
        case 41:
            FGroups.G41 = GroupNumber(AValue);
            FGroups.bG41 = true;
            VertexWidth(1, FGroups.G41);
            break;
        case 43: FGroups.G43 = GroupNumber(AValue); break;
        case 50: FGroups.G50 = GroupNumber(AValue); break;
        case 62: FGroups.Colour = GroupInt(AValue, 256); break;
        case 67: FGroups.bPaper = GroupNumber(AValue) == 1; break;
        case 70: FGroups.Flags = GroupInt(AValue, 0); break;
        case 72: FGroups.G72 = GroupInt(AValue, 0); break;
        case 74: FGroups.G74 = GroupInt(AValue, 0); break;
        case 140: FGroups.G140 = GroupNumber(AValue); break;
        case 210: FGroups.N[0] = GroupNumber(AValue); FGroups.bNormal = true; break;
        case 220: FGroups.N[1] = GroupNumber(AValue); FGroups.bNormal = true; break;
        case 230: FGroups.N[2] = GroupNumber(AValue, 1); FGroups.bNormal = true; break;
        case 420: {
            const double V = GroupNumber(AValue, -1);
            FGroups.Rgb = V >= 0 && V <= double(0xFFFFFFFFu) ? std::int64_t(V) : -1;
            break;
        }
        default: break;
        }
    }
    // Whether dxflib is to read the pair just seen.
    bool ForParser() const { return FForParser; }
    // Images (not drawn) of the model.
    int ImageCount() const { return FImages; }

    // --- dxflib callbacks
    void addLayer(const DL_LayerData& data) override
    {
        const int L = LayerIndex(data.name);
        const int Col = FLast.Colour;
        TCADDrawing::TLayer& Layer = FD.FLayers[std::size_t(L)];
        // The table's spelling is the layer's name, also where an entity
        // named the layer before the table came.
        Layer.Name = LayerName(data.name);
        Layer.Rgb = FLast.Rgb >= 0 ? std::uint32_t(FLast.Rgb) & 0xFFFFFF : AciColour(Col == INT_MIN ? 0 : std::abs(Col));
        // A negative colour switches the layer off; flag 1 freezes it.
        Layer.Visible = !(Col < 0 || (FLast.Flags & 1) != 0);
    }
    void addBlock(const DL_BlockData& data) override
    {
        FinishPending();
        TBlock B;
        B.Name = NameKey(data.name);
        B.Bx = data.bpx;
        B.By = data.bpy;
        FBlocks.push_back(std::move(B));
        FCurrent = FBlocks.size() - 1;
        FBlockIndex[FBlocks.back().Name] = FCurrent;
    }
    void endBlock() override
    {
        FinishPending();
        FCurrent = 0;
    }
    void addLine(const DL_LineData& d) override
    {
        TEnt& E = NewEnt(TKind::Line);
        Set(E, {d.x1, d.y1, d.x2, d.y2});
    }
    void addArc(const DL_ArcData& d) override
    {
        TEnt& E = NewEnt(TKind::Arc, true, d.cz);
        Set(E, {d.cx, d.cy, d.radius, d.angle1, d.angle2});
    }
    void addCircle(const DL_CircleData& d) override
    {
        TEnt& E = NewEnt(TKind::Circle, true, d.cz);
        Set(E, {d.cx, d.cy, d.radius});
    }
    void addPoint(const DL_PointData& d) override
    {
        TEnt& E = NewEnt(TKind::Poly);
        E.First = std::uint32_t(FRawVertices.size());
        AddRawVertex(E, d.x, d.y);
    }
    // Centre, the major axis's end relative to it, the minor axis's ratio,
    // start and end parameters (radians); the extrusion direction turns the
    // minor axis.
    void addEllipse(const DL_EllipseData& d) override
    {
        TEnt& E = NewEnt(TKind::Ellipse, true);
        Set(E, {d.cx, d.cy, d.mx, d.my, d.ratio, d.angle1, d.angle2, d.mz, 0.0});
    }
    // The outline of a solid or trace: its corners in the order 1, 2, 4, 3
    // (a triangle when the last two are the same).
    void addSolid(const DL_SolidData& d) override { AddQuad(d); }
    void addTrace(const DL_TraceData& d) override { AddQuad(d); }
    // A spline's points follow its header; it becomes a polyline when the
    // next entity starts or the drawing ends.
    void addSpline(const DL_SplineData& d) override
    {
        TEnt& E = NewEnt(TKind::Poly); // ends the spline before
        E.Closed = (FLast.Flags & 1) != 0;
        FSpline = TSpline{};
        FSpline.Active = true;
        FSpline.Block = TargetBlock();
        FSpline.Ent = FBlocks[FSpline.Block].Ents.size() - 1;
        FSpline.Degree = std::clamp(int(d.degree), 1, 10);
        FSpline.Closed = E.Closed;
        FSpline.StartDir = UnitOrZero(d.tangentStartX, d.tangentStartY);
        FSpline.EndDir = UnitOrZero(d.tangentEndX, d.tangentEndY);
    }
    void addControlPoint(const DL_ControlPointData& d) override
    {
        if (FSpline.Active && FSpline.Control.size() < TCADDrawing::MaxVertices)
            FSpline.Control.push_back({d.x, d.y, std::isfinite(d.w) && d.w > 0 ? d.w : 1.0});
    }
    void addFitPoint(const DL_FitPointData& d) override
    {
        if (FSpline.Active && FSpline.Fit.size() < TCADDrawing::MaxVertices)
            FSpline.Fit.push_back({d.x, d.y, 1.0});
    }
    void addKnot(const DL_KnotData& d) override
    {
        if (FSpline.Active && FSpline.Knots.size() < TCADDrawing::MaxVertices)
            FSpline.Knots.push_back(d.k);
    }
    // A hatch is drawn as its boundary: every edge of every loop.
    void addHatch(const DL_HatchData&) override
    {
        FinishPending();
        ++FEntityCount;
        FHatchLayer = LayerIndex(attributes.getLayer());
        FHatchColour = FLast.Colour;
        FHatchRgb = FLast.Rgb;
        FHatchBlock = TargetBlock();
        FHatchOcs = OcsIndex();
    }
    void addHatchLoop(const DL_HatchLoopData&) override {}
    void addHatchEdge(const DL_HatchEdgeData& d) override
    {
        if (!d.defined)
            return;
        TEnt E;
        E.Layer = FHatchLayer;
        E.Colour = FHatchColour;
        E.Rgb = FHatchRgb;
        E.Ocs = FHatchOcs;
        switch (d.type) {
        case 1:
            E.Kind = TKind::Line;
            Set(E, {d.x1, d.y1, d.x2, d.y2});
            break;
        case 0: {
            // A polyline loop: x, y and a bulge per vertex, always closed.
            E.Kind = TKind::Poly;
            E.Closed = true;
            E.First = std::uint32_t(FRawVertices.size());
            for (const std::vector<double>& V : d.vertices) {
                if (V.size() < 2)
                    continue;
                AddRawVertex(E, V[0], V[1]);
                if (V.size() >= 3 && std::isfinite(V[2]) && E.Count > 0 && !FTooLarge)
                    FRawVertices.back().bulge = V[2];
            }
            break;
        }
        case 2: {
            // Angles in radians, measured the other way round for a
            // clockwise edge.
            E.Kind = TKind::Arc;
            const double a1 = d.ccw ? d.angle1 : -d.angle2, a2 = d.ccw ? d.angle2 : -d.angle1;
            Set(E, {d.cx, d.cy, d.radius, a1 * 180.0 / Pi, a2 * 180.0 / Pi});
            break;
        }
        case 3: {
            // Unlike the entity, a boundary's ellipse lies in the hatch's
            // object coordinate system (mark 1 last).
            E.Kind = TKind::Ellipse;
            const double a1 = d.ccw ? d.angle1 : -d.angle2, a2 = d.ccw ? d.angle2 : -d.angle1;
            Set(E, {d.cx, d.cy, d.mx, d.my, d.ratio, a1, a2, 0.0, 1.0});
            break;
        }
        case 4: {
            TSpline S;
            S.Degree = std::clamp(int(d.degree), 1, 10);
            S.Closed = d.periodic;
            for (std::size_t i = 0; i < d.controlPoints.size() && i < TCADDrawing::MaxVertices; ++i)
                if (d.controlPoints[i].size() >= 2)
                    S.Control.push_back({d.controlPoints[i][0], d.controlPoints[i][1],
                                         i < d.weights.size() && d.weights[i] > 0 ? d.weights[i] : 1.0});
            for (std::size_t i = 0; i < d.fitPoints.size() && i < TCADDrawing::MaxVertices; ++i)
                if (d.fitPoints[i].size() >= 2)
                    S.Fit.push_back({d.fitPoints[i][0], d.fitPoints[i][1], 1.0});
            S.Knots.assign(d.knots.begin(), d.knots.begin() + std::ptrdiff_t(std::min<std::size_t>(d.knots.size(), TCADDrawing::MaxVertices)));
            E.Kind = TKind::Poly;
            E.First = std::uint32_t(FRawVertices.size());
            FBlocks[FHatchBlock].Ents.push_back(E);
            SampleSpline(S, FBlocks[FHatchBlock].Ents.back());
            return;
        }
        default:
            return;
        }
        FBlocks[FHatchBlock].Ents.push_back(E);
    }
    void endEntity() override { FinishPending(); }

    void addPolyline(const DL_PolylineData& d) override
    {
        FPoly = -1;
        // Polygon meshes and polyface meshes are not drawn.
        const int Flags = FLast.Flags;
        if (Flags & (16 | 64))
            return;
        // A 3-D polyline (flag 8) has its vertices in world coordinates.
        TEnt& E = NewEnt(TKind::Poly, (Flags & 8) == 0, d.elevation);
        E.Closed = (Flags & 1) != 0;
        E.First = std::uint32_t(FRawVertices.size());
        FPolyBlock = TargetBlock();
        FPoly = std::int64_t(FBlocks[FPolyBlock].Ents.size()) - 1;
        // The widths: a light-weight polyline's per vertex or constant (which
        // then holds for every vertex); an old-style polyline's defaults, which
        // its vertices may override. A 3-D polyline has none.
        FPolyLight = FLast.Type == "LWPOLYLINE";
        FPolyWidths = std::move(FLast.Widths);
        FPolyConstWidth = FPolyLight ? std::fabs(FLast.G43) : 0.0;
        FPolyDefaultWidth = {FPolyLight ? 0.0 : std::fabs(FLast.G40), FPolyLight ? 0.0 : std::fabs(FLast.G41)};
        if (Flags & 8) {
            FPolyWidths.clear();
            FPolyConstWidth = 0;
            FPolyDefaultWidth = {0.0, 0.0};
        }
    }
    void addVertex(const DL_VertexData& d) override
    {
        if (FPoly < 0 || FRawVertices.size() >= TCADDrawing::MaxVertices) {
            if (FRawVertices.size() >= TCADDrawing::MaxVertices)
                FTooLarge = true;
            return;
        }
        TEnt& E = FBlocks[FPolyBlock].Ents[std::size_t(FPoly)];
        if (E.First + E.Count != FRawVertices.size())
            return;
        std::array<double, 2> W = FPolyDefaultWidth;
        if (FPolyConstWidth != 0)
            W = {FPolyConstWidth, FPolyConstWidth};
        else if (FPolyLight)
            W = E.Count < FPolyWidths.size() ? FPolyWidths[E.Count] : std::array<double, 2>{0.0, 0.0};
        else
            W = {FLast.bG40 ? std::fabs(FLast.G40) : W[0], FLast.bG41 ? std::fabs(FLast.G41) : W[1]};
        // The widths are kept from the first vertex that has one.
        if (E.Widths == NoWidths && (W[0] != 0 || W[1] != 0)) {
            E.Widths = std::uint32_t(FRawWidths.size());
            FRawWidths.resize(FRawWidths.size() + E.Count, {0.0, 0.0});
        }
        if (E.Widths != NoWidths)
            FRawWidths.push_back({std::isfinite(W[0]) ? W[0] : 0.0, std::isfinite(W[1]) ? W[1] : 0.0});
        FRawVertices.push_back({std::isfinite(d.x) ? d.x : 0.0, std::isfinite(d.y) ? d.y : 0.0,
                                std::isfinite(d.bulge) ? d.bulge : 0.0});
        ++E.Count;
    }
    void endSequence() override
    {
        FPoly = -1;
        FAttributeOwner = -1;
    }
    void addText(const DL_TextData& d) override
    {
        TEnt& E = NewEnt(TKind::Text, true, d.ipz);
        Set(E, {d.ipx, d.ipy, d.apx, d.apy, d.height, d.angle, d.xScaleFactor, double(d.hJustification),
                double(d.vJustification)});
        E.First = AddString(d.text);
    }
    // The value of a block reference's attribute: a text of its own, hidden
    // with the reference too; an invisible attribute (flag 1) is not drawn.
    void addAttribute(const DL_AttributeData& d) override
    {
        if ((FLast.Flags & 1) != 0) {
            FinishPending();
            return;
        }
        // The attributes of a reference in paper space are in paper space.
        FLast.bPaper = FLast.bPaper || FInsertInPaper;
        const int Owner = FAttributeOwner;
        addText(d);
        FBlocks[TargetBlock()].Ents.back().Owner = Owner;
    }
    void addImage(const DL_ImageData&) override
    {
        FinishPending();
        if (TargetBlock() != PaperBlock)
            ++FImages;
    }
    void addMTextChunk(const std::string& text) override { FChunk += text; }
    void addMText(const DL_MTextData& d) override
    {
        // The insertion point and a direction given as a vector are in world
        // coordinates; an angle turns in the object coordinate system. The
        // angle (group 50) is in degrees, as CAD programs write it, though
        // dxflib takes it for radians in files it did not write itself.
        TEnt& E = NewEnt(TKind::MText, true);
        const bool bDir = std::isfinite(d.dirx) && std::isfinite(d.diry) && (d.dirx != 0 || d.diry != 0);
        Set(E, {d.ipx, d.ipy, d.height, bDir ? std::atan2(d.diry, d.dirx) : FLast.G50 * Pi / 180.0,
                double(d.attachmentPoint), d.lineSpacingFactor, d.width, bDir ? 1.0 : 0.0});
        E.First = AddString(FChunk + d.text);
        FChunk.clear();
    }
    void addInsert(const DL_InsertData& d) override
    {
        TEnt& E = NewEnt(TKind::Insert, true, d.ipz);
        FInsertInPaper = TargetBlock() == PaperBlock;
        FAttributeOwner = E.Layer;
        Set(E, {d.ipx, d.ipy, d.sx, d.sy, d.angle, double(d.cols), double(d.rows), d.colSp, d.rowSp});
        E.First = AddString(NameKey(d.name));
    }

    // Dimensions: their block, else a form of their own (below).
    void addDimLinear(const DL_DimensionData& d, const DL_DimLinearData& l) override
    {
        AddDimension(d, {l.dpx1, l.dpy1}, {l.dpx2, l.dpy2}, 0, l.angle);
    }
    void addDimAlign(const DL_DimensionData& d, const DL_DimAlignedData& a) override
    {
        AddDimension(d, {a.epx1, a.epy1}, {a.epx2, a.epy2}, 1, 0);
    }
    void addDimRadial(const DL_DimensionData& d, const DL_DimRadialData& r) override
    {
        AddDimension(d, {d.dpx, d.dpy}, {r.dpx, r.dpy}, 2, 0);
    }
    void addDimDiametric(const DL_DimensionData& d, const DL_DimDiametricData& r) override
    {
        AddDimension(d, {d.dpx, d.dpy}, {r.dpx, r.dpy}, 2, 0);
    }
    void addDimAngular(const DL_DimensionData& d, const DL_DimAngular2LData&) override
    {
        AddDimension(d, {}, {}, 3, 0);
    }
    void addDimAngular3P(const DL_DimensionData& d, const DL_DimAngular3PData&) override
    {
        AddDimension(d, {}, {}, 3, 0);
    }
    void addDimOrdinate(const DL_DimensionData& d, const DL_DimOrdinateData&) override
    {
        AddDimension(d, {}, {}, 3, 0);
    }

    // A leader's vertices follow its header; its lines and arrowhead are made
    // when the next entity starts or the drawing ends.
    void addLeader(const DL_LeaderData& d) override
    {
        FinishPending();
        ++FEntityCount;
        FLeader = TLeader{};
        FLeader.Active = true;
        FLeader.Block = TargetBlock();
        FLeader.Layer = LayerIndex(attributes.getLayer());
        FLeader.Colour = FLast.Colour;
        FLeader.Rgb = FLast.Rgb;
        FLeader.bSpline = d.leaderPathType == 1;
        FLeader.Arrow = d.arrowHeadFlag == 1 ? ArrowSize(FLast.Style) : 0.0;
    }
    void addLeaderVertex(const DL_LeaderVertexData& d) override
    {
        if (FLeader.Active && FLeader.Points.size() < TCADDrawing::MaxVertices)
            FLeader.Points.push_back({std::isfinite(d.x) ? d.x : 0.0, std::isfinite(d.y) ? d.y : 0.0});
    }

    // Expands the entities section into the drawing. False with the cause
    // when the drawing is too large.
    bool Expand(QString& ACause)
    {
        EndGroups();
        FinishPending();
        if (FTooLarge) {
            ACause = QStringLiteral("ritningen innehåller mer än %1 hörn").arg(TCADDrawing::MaxVertices);
            return false;
        }
        FD.FEntityCount = FEntityCount;
        if (!ExpandBlock(0, TXform(), -1, -1, 0, 0)) {
            ACause = FExpanded > TCADDrawing::MaxObjects
                         ? QStringLiteral("ritningen växer till mer än %1 ritobjekt").arg(TCADDrawing::MaxObjects)
                         : QStringLiteral("ritningen växer till mer än %1 hörn").arg(TCADDrawing::MaxVertices);
            return false;
        }
        return true;
    }

    int EntityCount() const { return FEntityCount; }

private:
    // A multileader keeps at most this many group codes; a larger one is not drawn.
    static constexpr std::size_t MaxMLeaderGroups = 100000;

    struct TGroups {
        std::string Type, Name, Style, Layer;
        double X10 = 0, Y10 = 0, Z10 = 0, X11 = 0, Y11 = 0, X12 = 0, Y12 = 0, Z12 = 0;
        double G40 = 0, G41 = 0, G43 = 0, G50 = 0, G140 = 0;
        double N[3] = {0.0, 0.0, 1.0};
        int Colour = 256;
        std::int64_t Rgb = -1;
        int Flags = 0, G72 = 0, G74 = 0;
        // The groups 10 read; a light-weight polyline's start and end width
        // at each of its vertices, kept once one is not 0.
        std::size_t Vertices = 0;
        std::vector<std::array<double, 2>> Widths;
        bool bPaper = false, bNormal = false, bMLeader = false, bMLeaderTooLarge = false;
        bool bG40 = false, bG41 = false, bEmbedded = false, bSeeds = false;
    };
    struct TDimStyle {
        double Asz = 0.18, Scale = 1.0, Txt = 0.18;
    };

    // A name of the file (a layer's, block's or dimension style's) as the
    // reader's tables are keyed: the key of its text in UTF-8.
    std::string NameKey(const std::string& AName) { return FCodec.NameKey(FCodec.Text(AName)).toStdString(); }

    // Whether the pair read is one of the header's (after "0 SECTION"; a
    // file may also start with its variables).
    bool InHeader() const { return FGroups.Type == "SECTION" || FGroups.Type.empty(); }

    // A light-weight polyline's start (AEnd 0) or end (1) width at the
    // vertex read last.
    void VertexWidth(int AEnd, double AValue)
    {
        TGroups& G = FGroups;
        if (G.Type != "LWPOLYLINE" || G.Vertices == 0 || G.Vertices > TCADDrawing::MaxVertices ||
            (G.Widths.empty() && AValue == 0))
            return;
        G.Widths.resize(G.Vertices, {0.0, 0.0});
        G.Widths.back()[std::size_t(AEnd)] = std::fabs(AValue);
    }

    static TRPoint UnitOrZero(double x, double y)
    {
        const double L = std::hypot(x, y);
        return L > 0 && std::isfinite(L) ? TRPoint{x / L, y / L} : TRPoint{0, 0};
    }

    // The entity or table entry whose group codes were read is complete:
    // what dxflib reports of it next sees its codes as FLast; dimension
    // styles and multileaders are taken from them now.
    void EndGroups()
    {
        FLast = std::move(FGroups);
        FGroups = TGroups{};
        if (FLast.Type == "DIMSTYLE" && !FLast.Name.empty()) {
            TDimStyle S;
            S.Scale = FLast.G40 > 0 ? FLast.G40 : 1.0;
            S.Asz = FLast.G41 > 0 ? FLast.G41 : FHeaderStyle.Asz;
            S.Txt = FLast.G140 > 0 ? FLast.G140 : FHeaderStyle.Txt;
            FDimStyles[NameKey(FLast.Name)] = S;
        } else if (FLast.bMLeader) {
            if (!FLast.bMLeaderTooLarge)
                AddMLeader();
            FMLeader.clear();
        } else if (FLast.Type == "ATTDEF") {
            AddAttributeDefinition();
        }
    }

    // An attribute definition standing in the model (not in a block) is
    // drawn as its tag, placed as a text.
    void AddAttributeDefinition()
    {
        if (FCurrent != 0 || TargetBlock() != 0)
            return;
        FinishPending();
        ++FEntityCount;
        TEnt& E = PushEnt(0, TKind::Text, LayerIndex(FLast.Layer), FLast.Colour, FLast.Rgb, OcsIndex());
        E.Z = std::isfinite(FLast.Z10) ? FLast.Z10 : 0.0;
        Set(E, {FLast.X10, FLast.Y10, FLast.X11, FLast.Y11, FLast.G40, FLast.G50 * Pi / 180.0,
                FLast.bG41 ? FLast.G41 : 1.0, double(FLast.G72), double(FLast.G74)});
        E.First = AddString(FLast.Name);
    }

    // $DIMASZ, $DIMSCALE and $DIMTXT of the header: what a dimension style
    // that is not in the file uses.
    void HeaderVariable(double AValue)
    {
        if (!(AValue > 0))
            return;
        if (FVariable == "$DIMASZ")
            FHeaderStyle.Asz = AValue;
        else if (FVariable == "$DIMSCALE")
            FHeaderStyle.Scale = AValue;
        else if (FVariable == "$DIMTXT")
            FHeaderStyle.Txt = AValue;
    }

    const TDimStyle& DimStyle(const std::string& AName)
    {
        auto It = FDimStyles.find(NameKey(AName.empty() ? std::string("STANDARD") : AName));
        return It != FDimStyles.end() ? It->second : FHeaderStyle;
    }
    double ArrowSize(const std::string& AStyle)
    {
        const TDimStyle& S = DimStyle(AStyle);
        return S.Asz * S.Scale;
    }

    // A layer's name as the file gives it, its bytes and codes read; no name
    // is layer "0".
    QString LayerName(const std::string& AName)
    {
        return FCodec.CodesDecoded(FCodec.Text(AName.empty() ? std::string("0") : AName));
    }

    // The layer an entity or the layer table names, in whatever spelling; a
    // name met first makes a layer so named, of colour 0 and shown, until
    // the table's entry gives its name, colour and state. The spellings met
    // are remembered, so that the key is worked out once for each.
    int LayerIndex(const std::string& AName)
    {
        if (const auto Known = FLayerSpellings.find(AName); Known != FLayerSpellings.end())
            return Known->second;
        const QString Name = LayerName(AName);
        const QString Key = Name.toCaseFolded();  // the name's key, as NameKey makes it
        auto It = FLayerIndex.find(Key.toStdString());
        if (It == FLayerIndex.end()) {
            TCADDrawing::TLayer L;
            L.Name = Name;
            L.Key = Key;
            L.Rgb = 0;
            FD.FLayers.push_back(L);
            It = FLayerIndex.emplace(Key.toStdString(), int(FD.FLayers.size()) - 1).first;
        }
        FLayerSpellings.emplace(AName, It->second);
        return It->second;
    }

    // The index of the last entity's extrusion direction (0 for (0, 0, 1)).
    std::uint32_t OcsIndex()
    {
        if (!FLast.bNormal)
            return 0;
        double x = FLast.N[0], y = FLast.N[1], z = FLast.N[2];
        const double L = std::sqrt(x * x + y * y + z * z);
        if (!(L > 0) || !std::isfinite(L))
            return 0;
        x /= L;
        y /= L;
        z /= L;
        if (std::fabs(x) < 1e-12 && std::fabs(y) < 1e-12 && z > 0)
            return 0;
        const auto& B = FNormals.back();
        if (B[0] == x && B[1] == y && B[2] == z)
            return std::uint32_t(FNormals.size() - 1);
        FNormals.push_back({x, y, z});
        return std::uint32_t(FNormals.size() - 1);
    }

    // The arbitrary-axis rule: from the object coordinate system of the
    // extrusion direction N, at elevation Z, to world x and y.
    TXform OcsXform(std::uint32_t AOcs, double AZ) const
    {
        const auto& N = FNormals[AOcs];
        double ax, ay, az;
        if (std::fabs(N[0]) < 1.0 / 64 && std::fabs(N[1]) < 1.0 / 64) {
            ax = N[2];  // world y x N
            ay = 0;
            az = -N[0];
        } else {
            ax = -N[1];  // world z x N
            ay = N[0];
            az = 0;
        }
        const double L = std::sqrt(ax * ax + ay * ay + az * az);
        ax /= L;
        ay /= L;
        az /= L;
        // The y axis: N x the x axis.
        const double bx = N[1] * az - N[2] * ay, by = N[2] * ax - N[0] * az;
        TXform X;
        X.a = ax;
        X.b = bx;
        X.c = ay;
        X.d = by;
        X.tx = AZ * N[0];
        X.ty = AZ * N[1];
        return X;
    }
    TXform EntityXform(const TXform& T, const TEnt& E) const
    {
        return E.Ocs == 0 ? T : T.After(OcsXform(E.Ocs, E.Z));
    }

    struct TSplinePoint {
        double x, y, w;
    };
    struct TSpline {
        bool Active = false;
        bool Closed = false;
        int Degree = 3;
        std::size_t Block = 0, Ent = 0;
        std::vector<TSplinePoint> Control, Fit;
        std::vector<double> Knots;
        TRPoint StartDir{0, 0}, EndDir{0, 0};
    };
    struct TLeader {
        bool Active = false;
        bool bSpline = false;
        std::size_t Block = 0;
        int Layer = 0;
        int Colour = 256;
        std::int64_t Rgb = -1;
        double Arrow = 0;  // the arrowhead's length; 0 none
        std::vector<TRPoint> Points;
    };

    void AddRawVertex(TEnt& E, double x, double y)
    {
        if (FRawVertices.size() >= TCADDrawing::MaxVertices) {
            FTooLarge = true;
            return;
        }
        FRawVertices.push_back({std::isfinite(x) ? x : 0.0, std::isfinite(y) ? y : 0.0, 0.0});
        ++E.Count;
    }

    void AddQuad(const DL_TraceData& d)
    {
        TEnt& E = NewEnt(TKind::Poly, true, d.z[0]);
        E.Closed = true;
        E.First = std::uint32_t(FRawVertices.size());
        const int Order[4] = {0, 1, 3, 2};
        for (int i = 0; i < 4; ++i) {
            const int k = Order[i];
            if (i == 3 && d.x[3] == d.x[2] && d.y[3] == d.y[2])
                break;
            AddRawVertex(E, d.x[k], d.y[k]);
        }
    }

    // A closed outline of three corners in world coordinates: an arrowhead.
    void AddArrow(std::size_t ABlock, int ALayer, int AColour, std::int64_t ARgb, const TRPoint& ATip,
                  const TRPoint& AFrom, double ASize)
    {
        const TRPoint u = UnitOrZero(AFrom.x - ATip.x, AFrom.y - ATip.y);
        if (!(ASize > 0) || (u.x == 0 && u.y == 0))
            return;
        TEnt& E = PushEnt(ABlock, TKind::Poly, ALayer, AColour, ARgb, 0);
        E.Closed = true;
        E.First = std::uint32_t(FRawVertices.size());
        const double bx = ATip.x + u.x * ASize, by = ATip.y + u.y * ASize, w = ASize / 6;
        AddRawVertex(E, ATip.x, ATip.y);
        AddRawVertex(E, bx - u.y * w, by + u.x * w);
        AddRawVertex(E, bx + u.y * w, by - u.x * w);
    }

    // The lines through APoints: a line per segment, or the curve through
    // them.
    void AddLeaderLines(std::size_t ABlock, int ALayer, int AColour, std::int64_t ARgb,
                        const std::vector<TRPoint>& APoints, bool bCurve)
    {
        if (bCurve && APoints.size() > 2) {
            TEnt& E = PushEnt(ABlock, TKind::Poly, ALayer, AColour, ARgb, 0);
            E.First = std::uint32_t(FRawVertices.size());
            CurveThrough(APoints, nullptr, nullptr, 16, [&](double x, double y) { AddRawVertex(E, x, y); });
            return;
        }
        for (std::size_t i = 1; i < APoints.size(); ++i) {
            TEnt& E = PushEnt(ABlock, TKind::Line, ALayer, AColour, ARgb, 0);
            Set(E, {APoints[i - 1].x, APoints[i - 1].y, APoints[i].x, APoints[i].y});
        }
    }

    void FinishPending()
    {
        FinishSpline();
        FinishLeader();
    }

    void FinishLeader()
    {
        if (!FLeader.Active)
            return;
        const TLeader L = std::move(FLeader);
        FLeader = TLeader{};
        AddLeaderLines(L.Block, L.Layer, L.Colour, L.Rgb, L.Points, L.bSpline);
        if (L.Points.size() >= 2)
            AddArrow(L.Block, L.Layer, L.Colour, L.Rgb, L.Points[0], L.Points[1], L.Arrow);
    }

    void FinishSpline()
    {
        if (!FSpline.Active)
            return;
        FSpline.Active = false;
        TEnt& E = FBlocks[FSpline.Block].Ents[FSpline.Ent];
        E.First = std::uint32_t(FRawVertices.size());
        SampleSpline(FSpline, E);
        FSpline = TSpline{};
    }

    // The spline as a polyline of raw vertices: the curve of its control
    // points (rational when weighted), or, without them, the curve through
    // its fit points. Knots that do not fit the control points give evenly
    // spaced clamped ones.
    void SampleSpline(const TSpline& S, TEnt& E)
    {
        const auto& C = S.Control;
        if (C.size() < 2) {
            std::vector<TRPoint> Fit;
            Fit.reserve(S.Fit.size() + 1);
            for (const TSplinePoint& P : S.Fit)
                Fit.push_back({std::isfinite(P.x) ? P.x : 0.0, std::isfinite(P.y) ? P.y : 0.0});
            if (S.Closed && !Fit.empty())
                Fit.push_back(Fit.front());
            const bool bStart = S.StartDir.x != 0 || S.StartDir.y != 0, bEnd = S.EndDir.x != 0 || S.EndDir.y != 0;
            CurveThrough(Fit, bStart ? &S.StartDir : nullptr, bEnd ? &S.EndDir : nullptr, 16,
                         [&](double x, double y) { AddRawVertex(E, x, y); });
            return;
        }
        const int p = std::min<int>(S.Degree, int(C.size()) - 1);
        const std::size_t n = C.size();
        std::vector<double> U = S.Knots;
        bool bValid = U.size() == n + std::size_t(p) + 1;
        for (std::size_t i = 1; bValid && i < U.size(); ++i)
            bValid = std::isfinite(U[i]) && U[i] >= U[i - 1];
        if (bValid)
            bValid = U[std::size_t(p)] < U[n];
        if (!bValid) {
            U.assign(n + std::size_t(p) + 1, 0.0);
            for (std::size_t i = 0; i < U.size(); ++i)
                U[i] = double(std::clamp<std::ptrdiff_t>(std::ptrdiff_t(i) - p, 0, std::ptrdiff_t(n) - p));
        }
        // de Boor on homogeneous points, a fixed number of steps per span.
        constexpr int Steps = 16;
        std::vector<double> X(std::size_t(p) + 1), Y(std::size_t(p) + 1), W(std::size_t(p) + 1);
        for (std::size_t k = std::size_t(p); k < n; ++k) {
            if (!(U[k] < U[k + 1]))
                continue;
            for (int s = 0; s <= Steps; ++s) {
                if (s == 0 && E.Count > 0)
                    continue;
                const double t = U[k] + (U[k + 1] - U[k]) * s / Steps;
                for (int j = 0; j <= p; ++j) {
                    const TSplinePoint& P = C[k - std::size_t(p) + std::size_t(j)];
                    X[std::size_t(j)] = P.x * P.w;
                    Y[std::size_t(j)] = P.y * P.w;
                    W[std::size_t(j)] = P.w;
                }
                for (int r = 1; r <= p; ++r)
                    for (int j = p; j >= r; --j) {
                        const std::size_t i = k - std::size_t(p) + std::size_t(j);
                        const double Den = U[i + std::size_t(p) + 1 - std::size_t(r)] - U[i];
                        const double a = Den > 0 ? (t - U[i]) / Den : 0.0;
                        const std::size_t J = std::size_t(j);
                        X[J] = (1 - a) * X[J - 1] + a * X[J];
                        Y[J] = (1 - a) * Y[J - 1] + a * Y[J];
                        W[J] = (1 - a) * W[J - 1] + a * W[J];
                    }
                const double w = W[std::size_t(p)] != 0 ? W[std::size_t(p)] : 1.0;
                AddRawVertex(E, X[std::size_t(p)] / w, Y[std::size_t(p)] / w);
                if (FTooLarge)
                    return;
            }
        }
    }

    // Where the entity being reported goes: the paper space's entities of
    // the entities section are kept apart and never drawn.
    std::size_t TargetBlock() const { return FCurrent == 0 && FLast.bPaper ? PaperBlock : FCurrent; }

    TEnt& PushEnt(std::size_t ABlock, TKind AKind, int ALayer, int AColour, std::int64_t ARgb, std::uint32_t AOcs)
    {
        TEnt E;
        E.Kind = AKind;
        E.Layer = ALayer;
        E.Colour = AColour;
        E.Rgb = ARgb;
        E.Ocs = AOcs;
        auto& Ents = FBlocks[ABlock].Ents;
        Ents.push_back(E);
        return Ents.back();
    }

    // The entity dxflib reports; with bOcs placed in its object coordinate
    // system at elevation AZ.
    TEnt& NewEnt(TKind AKind, bool bOcs = false, double AZ = 0)
    {
        FinishPending();
        if ((++FEntityCount & 4095) == 0 && FTick)
            FTick();
        if (AKind != TKind::Text)
            FAttributeOwner = -1;
        TEnt& E = PushEnt(TargetBlock(), AKind, LayerIndex(attributes.getLayer()), FLast.Colour, FLast.Rgb,
                          bOcs ? OcsIndex() : 0);
        E.Z = std::isfinite(AZ) ? AZ : 0.0;
        return E;
    }

    static void Set(TEnt& E, std::initializer_list<double> V)
    {
        int i = 0;
        for (double x : V)
            E.P[i++] = std::isfinite(x) ? x : 0.0;
    }

    std::uint32_t AddString(const std::string& S)
    {
        FStrings.push_back(S);
        return std::uint32_t(FStrings.size() - 1);
    }

    // A dimension is drawn from its block ("*D..."); a dimension without one
    // gets a form of its own: its extension and dimension lines (linear and
    // aligned), its radius or diameter line, and its text.
    void AddDimension(const DL_DimensionData& d, TRPoint A, TRPoint B, int AKind, double AAngle)
    {
        FinishPending();
        const std::string Block = NameKey(FLast.Name);
        std::uint32_t Own = 0;
        if (Block.empty() || FBlockIndex.find(Block) == FBlockIndex.end())
            Own = DimensionForm(d, A, B, AKind, AAngle);
        const std::uint32_t Ocs = OcsIndex();
        TEnt& E = NewEnt(TKind::Dimension);
        // The block is in world coordinates, moved by the insertion point (in
        // the object coordinate system).
        double x = 0, y = 0;
        OcsXform(Ocs, FLast.Z12).Apply(FLast.X12, FLast.Y12, x, y);
        Set(E, {x, y});
        E.First = AddString(Block);
        E.Count = Own;
    }

    // The block index + 1 of a dimension's own form; 0 when there is nothing
    // to draw.
    std::uint32_t DimensionForm(const DL_DimensionData& d, TRPoint A, TRPoint B, int AKind, double AAngle)
    {
        TBlock F;
        auto Line = [&F](TRPoint P, TRPoint Q) {
            TEnt E;
            E.Kind = TKind::Line;
            E.Colour = 0;
            Set(E, {P.x, P.y, Q.x, Q.y});
            F.Ents.push_back(E);
        };
        double Measured = 0, TextAngle = 0;
        const TRPoint D{d.dpx, d.dpy};
        if (AKind <= 1) {
            // The dimension line passes through the definition point; its
            // direction is the angle (linear) or that of the measured points.
            const double Rad = AAngle * Pi / 180.0;
            const TRPoint u = AKind == 0 ? TRPoint{std::cos(Rad), std::sin(Rad)} : UnitOrZero(B.x - A.x, B.y - A.y);
            auto OnLine = [&](TRPoint P) {
                const double t = (P.x - D.x) * u.x + (P.y - D.y) * u.y;
                return TRPoint{D.x + u.x * t, D.y + u.y * t};
            };
            const TRPoint A2 = OnLine(A), B2 = OnLine(B);
            Line(A, A2);
            Line(B, B2);
            Line(A2, B2);
            Measured = std::fabs((B.x - A.x) * u.x + (B.y - A.y) * u.y);
            TextAngle = std::atan2(u.y, u.x);
            if (TextAngle > Pi / 2 + 1e-9 || TextAngle <= -Pi / 2 + 1e-9)
                TextAngle += TextAngle > 0 ? -Pi : Pi;
        } else if (AKind == 2) {
            Line(A, B);
            Measured = std::hypot(B.x - A.x, B.y - A.y);
        }
        std::string Text = d.text;
        const std::string Value =
            QString::number(Measured * (d.linearFactor > 0 ? d.linearFactor : 1.0), 'f', 2).toStdString();
        if (Text.empty())
            Text = AKind <= 2 ? Value : std::string();
        else if (const auto At = Text.find("<>"); At != std::string::npos)
            Text.replace(At, 2, AKind <= 2 ? Value : std::string());
        if (!Text.empty() && Text != " ") {
            const TDimStyle& S = DimStyle(FLast.Style);
            TEnt E;
            E.Kind = TKind::MText;
            E.Colour = 0;
            Set(E, {d.mpx, d.mpy, S.Txt * S.Scale, TextAngle, 5.0, 1.0, 0.0, 1.0});
            E.First = AddString(Text);
            F.Ents.push_back(E);
        }
        if (F.Ents.empty())
            return 0;
        const int Zero = LayerIndex("0");
        for (TEnt& E : F.Ents)
            E.Layer = Zero;
        FBlocks.push_back(std::move(F));
        return std::uint32_t(FBlocks.size());
    }

    // A multileader from its group codes: the leader lines of each leader
    // (the vertices of each line, then the leader's last point), an
    // arrowhead at each line's start, the landing (dogleg) and the text.
    // Content given as a block is not drawn.
    void AddMLeader()
    {
        FinishPending();
        ++FEntityCount;
        struct TLine {
            std::vector<TRPoint> Points;
        };
        struct TBranch {
            std::vector<TLine> Lines;
            TRPoint Last{0, 0}, Dogleg{0, 0};
            bool bLast = false;
            double DoglegLength = 0;
        };
        std::vector<TBranch> Branches;
        std::string Text;
        bool bHasText = false;
        double TextX = 0, TextY = 0, TextHeight = 0, DirX = 1, DirY = 0, TextWidth = 0, Spacing = 1, Arrow = 0;
        int Align = 1, LineType = 1;
        bool bDogleg = true;
        int Level = 0;  // 0 entity, 1 context, 2 leader, 3 leader line
        for (const auto& [Code, Value] : FMLeader) {
            const double V = GroupNumber(Value);
            if (Code == 300 && Value == "CONTEXT_DATA{") {
                Level = 1;
                continue;
            }
            if (Code == 301 && Level >= 1) {
                Level = 0;
                continue;
            }
            if (Code == 302 && Level == 1) {
                Level = 2;
                Branches.emplace_back();
                continue;
            }
            if (Code == 303 && Level == 2) {
                Level = 1;
                continue;
            }
            if (Code == 304 && Level == 2 && Value == "LEADER_LINE{") {
                Level = 3;
                Branches.back().Lines.emplace_back();
                continue;
            }
            if (Code == 305 && Level == 3) {
                Level = 2;
                continue;
            }
            switch (Level) {
            case 0:
                if (Code == 170)
                    LineType = GroupInt(Value, 1);
                else if (Code == 291)
                    bDogleg = V != 0;
                break;
            case 1:
                switch (Code) {
                case 41: TextHeight = V; break;
                case 140: Arrow = V; break;
                case 290: bHasText = V != 0; break;
                case 304: Text = Value; break;
                case 12: TextX = V; break;
                case 22: TextY = V; break;
                case 13: DirX = V; break;
                case 23: DirY = V; break;
                case 43: TextWidth = V; break;
                case 45: Spacing = V; break;
                case 171: Align = GroupInt(Value, 1); break;
                default: break;
                }
                break;
            case 2: {
                TBranch& Br = Branches.back();
                switch (Code) {
                case 10: Br.Last.x = V; Br.bLast = true; break;
                case 20: Br.Last.y = V; break;
                case 11: Br.Dogleg.x = V; break;
                case 21: Br.Dogleg.y = V; break;
                case 40: Br.DoglegLength = V; break;
                default: break;
                }
                break;
            }
            case 3: {
                auto& Pts = Branches.back().Lines.back().Points;
                if (Code == 10 && Pts.size() < TCADDrawing::MaxVertices)
                    Pts.push_back({V, 0});
                else if (Code == 20 && !Pts.empty())
                    Pts.back().y = V;
                break;
            }
            default:
                break;
            }
        }
        const std::size_t Block = TargetBlock();
        const int Layer = LayerIndex(FLast.Layer);
        const int Colour = FLast.Colour;
        const std::int64_t Rgb = FLast.Rgb;
        for (const TBranch& Br : Branches) {
            for (const TLine& L : Br.Lines) {
                std::vector<TRPoint> Pts = L.Points;
                if (Br.bLast)
                    Pts.push_back(Br.Last);
                if (LineType == 0 || Pts.size() < 2)
                    continue;
                AddLeaderLines(Block, Layer, Colour, Rgb, Pts, LineType == 2);
                AddArrow(Block, Layer, Colour, Rgb, Pts[0], Pts[1], Arrow);
            }
            const TRPoint u = UnitOrZero(Br.Dogleg.x, Br.Dogleg.y);
            if (bDogleg && Br.bLast && Br.DoglegLength > 0 && (u.x != 0 || u.y != 0))
                AddLeaderLines(Block, Layer, Colour, Rgb,
                               {Br.Last, {Br.Last.x + u.x * Br.DoglegLength, Br.Last.y + u.y * Br.DoglegLength}},
                               false);
        }
        if (bHasText && !Text.empty() && TextHeight > 0) {
            TEnt& E = PushEnt(Block, TKind::MText, Layer, Colour, Rgb, 0);
            Set(E, {TextX, TextY, TextHeight, std::atan2(DirY, DirX), double(std::clamp(Align, 1, 3)),
                    Spacing > 0 ? Spacing : 1.0, TextWidth, 1.0});
            E.First = AddString(Text);
        }
    }

    std::uint32_t Colour(const TEnt& E, int ALayer, std::uint32_t AByBlock) const
    {
        if (E.Rgb >= 0)
            return std::uint32_t(E.Rgb) & 0xFFFFFF;
        if (E.Colour == 0)
            return AByBlock;
        if (E.Colour == 256 || E.Colour < 0 || E.Colour > 256)
            return FD.FLayers[std::size_t(ALayer)].Rgb;
        return AciColour(E.Colour);
    }

    void AddBounds(TRRect& B, double x, double y)
    {
        B.x1 = std::min(B.x1, x);
        B.y1 = std::min(B.y1, y);
        B.x2 = std::max(B.x2, x);
        B.y2 = std::max(B.y2, y);
    }

    static TRRect Empty()
    {
        const double Inf = std::numeric_limits<double>::infinity();
        return TRRect{Inf, Inf, -Inf, -Inf};
    }

    TCADDrawing::TPrim NewPrim(TCADDrawing::TPrimKind AKind, bool bClosed, int ALayer, std::uint32_t ARgb,
                               std::uint32_t AFirst, std::uint32_t ACount) const
    {
        return TCADDrawing::TPrim{AKind, bClosed, ALayer, FOwner >= 0 ? FOwner : ALayer, OnWhitePaper(ARgb),
                                  AFirst, ACount, Empty()};
    }

    void AddPrim(TCADDrawing::TPrim& P)
    {
        if (!(P.Bounds.x1 <= P.Bounds.x2) || !(P.Bounds.y1 <= P.Bounds.y2))
            return;
        if (FD.FPrims.empty() && !FHaveExtents) {
            FD.FExtents = P.Bounds;
            FHaveExtents = true;
        } else {
            AddBounds(FD.FExtents, P.Bounds.x1, P.Bounds.y1);
            AddBounds(FD.FExtents, P.Bounds.x2, P.Bounds.y2);
        }
        FD.FPrims.push_back(P);
    }

    void Snap(double x, double y, int Layer) { FD.FSnapPoints.push_back({x, y, Layer, FOwner >= 0 ? FOwner : Layer}); }

    // One straight or bulged segment's middle.
    static void SegmentMiddle(const TCADDrawing::TVertex& A, const TCADDrawing::TVertex& B, double& mx, double& my)
    {
        mx = (A.x + B.x) * 0.5;
        my = (A.y + B.y) * 0.5;
        if (A.bulge != 0) {
            // The sagitta: bulge x half the chord, to the right of A->B for a
            // positive (counter-clockwise) bulge... to its left seen from the centre.
            const double dx = B.x - A.x, dy = B.y - A.y;
            const double s = A.bulge * 0.5;
            mx += dy * s;
            my -= dx * s;
        }
    }

    // The arc of a bulged segment widens the bounds by the extremes it
    // passes (a right angle from its centre).
    void AddBulgeBounds(TRRect& B, const TCADDrawing::TVertex& P, const TCADDrawing::TVertex& Q)
    {
        const double Theta = 4 * std::atan(P.bulge);  // counter-clockwise when positive
        const double dx = Q.x - P.x, dy = Q.y - P.y;
        const double Chord = std::hypot(dx, dy);
        if (!(Chord > 0) || !std::isfinite(Theta))
            return;
        const double Rad = Chord / (2 * std::sin(std::fabs(Theta) / 2));
        const double h = Rad * std::cos(Theta / 2);  // the centre's distance from the chord
        const double Sign = Theta > 0 ? 1.0 : -1.0;
        const double Ox = (P.x + Q.x) / 2 - dy / Chord * h * Sign, Oy = (P.y + Q.y) / 2 + dx / Chord * h * Sign;
        const double T0 = std::atan2(P.y - Oy, P.x - Ox);
        const double Lo = std::min(T0, T0 + Theta), Hi = std::max(T0, T0 + Theta);
        for (int k = int(std::ceil(Lo / (Pi / 2))); k <= int(std::floor(Hi / (Pi / 2))); ++k)
            AddBounds(B, Ox + Rad * std::cos(k * Pi / 2), Oy + Rad * std::sin(k * Pi / 2));
    }

    void AddArcPrim(const TXform& T, double cx, double cy, double r, double t0, double sweep, int Layer,
                    std::uint32_t Rgb)
    {
        AddArcPrim(T, cx, cy, r, 0, 0, r, t0, sweep, Layer, Rgb);
    }
    // Centre + U cos t + V sin t, U and V in block coordinates.
    void AddArcPrim(const TXform& T, double cx, double cy, double ux, double uy, double vx, double vy, double t0,
                    double sweep, int Layer, std::uint32_t Rgb)
    {
        TCADDrawing::TArc A;
        T.Apply(cx, cy, A.Cx, A.Cy);
        A.Ux = T.a * ux + T.b * uy;
        A.Uy = T.c * ux + T.d * uy;
        A.Vx = T.a * vx + T.b * vy;
        A.Vy = T.c * vx + T.d * vy;
        A.T0 = t0;
        A.Sweep = sweep;
        TCADDrawing::TPrim P = NewPrim(TCADDrawing::TPrimKind::Arc, false, Layer, Rgb, std::uint32_t(FD.FArcs.size()), 0);
        auto At = [&A](double t, double& x, double& y) {
            x = A.Cx + A.Ux * std::cos(t) + A.Vx * std::sin(t);
            y = A.Cy + A.Uy * std::cos(t) + A.Vy * std::sin(t);
        };
        double x, y;
        At(t0, x, y);
        AddBounds(P.Bounds, x, y);
        const double x0 = x, y0 = y;
        At(t0 + sweep, x, y);
        AddBounds(P.Bounds, x, y);
        const double x1 = x, y1 = y;
        // The extremes of x(t) and y(t) that lie on the arc.
        const double Lo = std::min(t0, t0 + sweep), Hi = std::max(t0, t0 + sweep);
        for (double Base : {std::atan2(A.Vx, A.Ux), std::atan2(A.Vy, A.Uy)}) {
            for (double t : {Base, Base + Pi}) {
                double k = std::ceil((Lo - t) / (2 * Pi));
                for (double tt = t + k * 2 * Pi; tt <= Hi; tt += 2 * Pi) {
                    At(tt, x, y);
                    AddBounds(P.Bounds, x, y);
                }
            }
        }
        FD.FArcs.push_back(A);
        AddPrim(P);
        const bool bFull = std::fabs(sweep) >= 2 * Pi - 1e-12;
        Snap(A.Cx, A.Cy, Layer);
        if (!bFull) {
            Snap(x0, y0, Layer);
            Snap(x1, y1, Layer);
            At(t0 + sweep * 0.5, x, y);
            Snap(x, y, Layer);
        }
    }

    // The counter-clockwise turn from A0 to A1 (radians), in (0, 2 pi]:
    // equal angles make a full turn.
    static double CcwSweep(double A0, double A1)
    {
        double d = std::fmod(A1 - A0, 2 * Pi);
        if (!(d > 1e-12))
            d += 2 * Pi;
        return std::min(d, 2 * Pi);
    }

    // A text's lines (a multi-line text's paragraphs wrapped at its width)
    // and their widths in capital heights, worked out once per text.
    struct TTextLines {
        bool bDone = false;
        QStringList Lines;
        std::vector<double> Widths;
    };
    const TTextLines& LinesOf(const TEnt& E)
    {
        if (FTextLines.size() < FStrings.size())
            FTextLines.resize(FStrings.size());
        TTextLines& L = FTextLines[E.First];
        if (L.bDone)
            return L;
        L.bDone = true;
        const QString S = FCodec.Text(FStrings[E.First]);
        if (E.Kind == TKind::Text) {
            L.Lines = QStringList{PlainText(S, FCodec)};
        } else {
            const double H = std::fabs(E.P[2]);
            L.Lines = FMeasure.Wrap(MTextLines(S, FCodec), H > 0 ? E.P[6] / H : 0.0);
        }
        for (const QString& Line : L.Lines)
            L.Widths.push_back(FMeasure.Width(Line));
        return L;
    }

    // The text's box: the lines' extents around the anchor, turned with the
    // text.
    void AddTextBox(TRRect& B, const TCADDrawing::TText& X, const std::vector<double>& AWidths)
    {
        const double H = X.Height, Wf = X.WidthFactor;
        const int N = int(X.Lines.size());
        const double Descent = FMeasure.Descent() * H;
        const double Y0 = FirstBaseline(X.VAlign, N, H, X.LineSpacing, Descent);
        double x1 = 0, x2 = 0;
        for (int i = 0; i < N; ++i) {
            const double W = AWidths[std::size_t(i)] * H;
            const double L = LineStart(X.HAlign, W);
            x1 = std::min({x1, Wf * L, Wf * (L + W)});
            x2 = std::max({x2, Wf * L, Wf * (L + W)});
        }
        // y up: the first line's capitals to the last line's descent.
        const double yTop = -Y0 + H, yBottom = -(Y0 + X.LineSpacing * (N - 1)) - Descent;
        const double c = std::cos(X.Angle), s = std::sin(X.Angle);
        for (double x : {x1, x2})
            for (double y : {yBottom, yTop})
                AddBounds(B, X.X + x * c - y * s, X.Y + x * s + y * c);
    }

    // A polyline of the vertices given (block coordinates) as a path.
    void AddPathPrim(const TXform& TE, const TCADDrawing::TVertex* AV, std::uint32_t ACount, bool bClosed, int Layer,
                     std::uint32_t Rgb)
    {
        const bool bMirror = TE.Det() < 0;
        TCADDrawing::TPrim P = NewPrim(TCADDrawing::TPrimKind::Path, bClosed, Layer, Rgb,
                                       std::uint32_t(FD.FVertices.size()), ACount);
        for (std::uint32_t i = 0; i < ACount; ++i) {
            double x, y;
            TE.Apply(AV[i].x, AV[i].y, x, y);
            FD.FVertices.push_back({x, y, bMirror ? -AV[i].bulge : AV[i].bulge});
            AddBounds(P.Bounds, x, y);
            Snap(x, y, Layer);
        }
        // Middles of the segments; a bulge's arc widens the bounds.
        const std::uint32_t Segs = bClosed ? ACount : ACount - 1;
        for (std::uint32_t i = 0; i < Segs && ACount > 1; ++i) {
            const auto& A = FD.FVertices[P.First + i];
            const auto& B = FD.FVertices[P.First + (i + 1) % ACount];
            double mx, my;
            SegmentMiddle(A, B, mx, my);
            Snap(mx, my, Layer);
            if (A.bulge != 0)
                AddBulgeBounds(P.Bounds, A, B);
        }
        AddPrim(P);
    }

    // The outline of a wide polyline's band, in its own coordinates, into
    // FOutline and FOutlineRings: each segment offset to either side by half
    // its start and end width (an arc by its radius, keeping its bulge), two
    // neighbours' offsets joined where their lines meet unless they run
    // nearly parallel; an open band is one ring (its ends cut square), a
    // closed one two. False when it has fewer than two distinct vertices.
    bool BandOutline(const TEnt& E)
    {
        auto& S = FStations;
        S.clear();
        for (std::uint32_t i = 0; i < E.Count; ++i) {
            const TCADDrawing::TVertex& V = FRawVertices[E.First + i];
            const auto& W = FRawWidths[E.Widths + i];
            // Of repeated vertices the last one stands.
            if (!S.empty() && S.back().P.x == V.x && S.back().P.y == V.y)
                S.pop_back();
            S.push_back({{V.x, V.y}, W[0], W[1], V.bulge});
        }
        if (E.Closed && S.size() > 1 && S.back().P.x == S.front().P.x && S.back().P.y == S.front().P.y)
            S.pop_back();
        const std::size_t n = S.size();
        if (n < 2)
            return false;
        const std::size_t Segs = E.Closed ? n : n - 1;
        auto& O = FOffsets;
        O.resize(Segs);
        for (std::size_t k = 0; k < Segs; ++k) {
            const TStation& A = S[k];
            const TStation& B = S[(k + 1) % n];
            const TRPoint u = UnitOrZero(B.P.x - A.P.x, B.P.y - A.P.y);
            // The tangents at the ends turn from the chord by half the arc's angle.
            const double Half = 2 * std::atan(A.Bulge);
            const double c = std::cos(Half), s = std::sin(Half);
            const TRPoint t0{u.x * c + u.y * s, u.y * c - u.x * s}, t1{u.x * c - u.y * s, u.y * c + u.x * s};
            for (int Side = 0; Side < 2; ++Side) {
                const double Sign = Side == 0 ? 0.5 : -0.5;  // left, right
                TOffset::TSide& F = O[k].Side[Side];
                F.Start = {A.P.x - t0.y * Sign * A.Start, A.P.y + t0.x * Sign * A.Start};
                F.End = {B.P.x - t1.y * Sign * A.End, B.P.y + t1.x * Sign * A.End};
                F.bJoined = false;
                if (A.Bulge != 0) {
                    F.DirStart = t0;
                    F.DirEnd = t1;
                } else {
                    const TRPoint d = UnitOrZero(F.End.x - F.Start.x, F.End.y - F.Start.y);
                    F.DirStart = F.DirEnd = d.x != 0 || d.y != 0 ? d : u;
                }
            }
        }
        // The joins at the vertices between two segments.
        for (std::size_t k = E.Closed ? 0 : 1; k < Segs; ++k) {
            TOffset& Before = O[(k + Segs - 1) % Segs];
            for (int Side = 0; Side < 2; ++Side) {
                TOffset::TSide& P = Before.Side[Side];
                TOffset::TSide& Q = O[k].Side[Side];
                const TRPoint a = P.DirEnd, b = Q.DirStart;
                const double Cross = a.x * b.y - a.y * b.x;
                if (std::fabs(Cross) < 0.0314)  // within about 1.8 degrees
                    continue;
                const double t = ((Q.Start.x - P.End.x) * b.y - (Q.Start.y - P.End.y) * b.x) / Cross;
                const TRPoint M{P.End.x + a.x * t, P.End.y + a.y * t};
                if (!std::isfinite(M.x) || !std::isfinite(M.y))
                    continue;
                P.End = Q.Start = M;
                P.bJoined = true;
            }
        }
        FOutline.clear();
        FOutlineRings.clear();
        // One side's chain along the polyline: each segment's start with its
        // bulge, and its end where it does not join the next.
        auto Chain = [&](int Side) {
            for (std::size_t k = 0; k < Segs; ++k) {
                const TOffset::TSide& F = O[k].Side[Side];
                FOutline.push_back({F.Start.x, F.Start.y, S[k].Bulge});
                if (!F.bJoined)
                    FOutline.push_back({F.End.x, F.End.y, 0.0});
            }
        };
        Chain(0);
        const std::uint32_t Left = std::uint32_t(FOutline.size());
        Chain(1);
        const std::uint32_t Right = std::uint32_t(FOutline.size()) - Left;
        if (E.Closed) {
            FOutlineRings.push_back({0, Left});
            FOutlineRings.push_back({Left, Right});
            return true;
        }
        // An open band: the right side backwards, its arcs turned.
        std::reverse(FOutline.begin() + Left, FOutline.end());
        for (std::size_t i = Left; i + 1 < FOutline.size(); ++i)
            FOutline[i].bulge = -FOutline[i + 1].bulge;
        FOutline.back().bulge = 0;
        FOutlineRings.push_back({0, Left + Right});
        return true;
    }

    bool ExpandBlock(std::size_t ABlock, const TXform& T, int AInsertLayer, int AOwner, std::uint32_t AByBlock,
                     int ADepth)
    {
        TBlock& Blk = FBlocks[ABlock];
        Blk.Expanding = true;
        bool bOk = ++FExpanded <= TCADDrawing::MaxObjects;
        for (const TEnt& E : Blk.Ents) {
            if (!bOk || FD.FVertices.size() > TCADDrawing::MaxVertices || ++FExpanded > TCADDrawing::MaxObjects) {
                bOk = false;
                break;
            }
            // Entities of layer "0" inside a block take the reference's layer.
            int Layer = E.Layer;
            if (AInsertLayer >= 0 && FD.FLayers[std::size_t(Layer)].Key == QLatin1String("0"))
                Layer = AInsertLayer;
            // The layer of the model's entity hides all that it consists of;
            // an attribute's block reference hides it too.
            FOwner = AOwner >= 0 ? AOwner : (E.Owner >= 0 ? E.Owner : Layer);
            const std::uint32_t Rgb = Colour(E, Layer, AByBlock);
            const TXform TE = EntityXform(T, E);
            switch (E.Kind) {
            case TKind::Line: {
                TCADDrawing::TPrim P = NewPrim(TCADDrawing::TPrimKind::Path, false, Layer, Rgb,
                                               std::uint32_t(FD.FVertices.size()), 2);
                double x, y;
                for (int i = 0; i < 2; ++i) {
                    TE.Apply(E.P[2 * i], E.P[2 * i + 1], x, y);
                    FD.FVertices.push_back({x, y, 0.0});
                    AddBounds(P.Bounds, x, y);
                    Snap(x, y, Layer);
                }
                const auto& V = FD.FVertices;
                Snap((V[P.First].x + V[P.First + 1].x) * 0.5, (V[P.First].y + V[P.First + 1].y) * 0.5, Layer);
                AddPrim(P);
                break;
            }
            case TKind::Poly: {
                if (E.Count == 0)
                    break;
                if (E.Widths != NoWidths && BandOutline(E)) {
                    for (const auto& [First, Count] : FOutlineRings)
                        AddPathPrim(TE, FOutline.data() + First, Count, true, Layer, Rgb);
                    break;
                }
                AddPathPrim(TE, FRawVertices.data() + E.First, E.Count, E.Closed, Layer, Rgb);
                break;
            }
            case TKind::Arc: {
                const double a0 = std::fmod(E.P[3], 360.0) * Pi / 180.0;
                const double a1 = std::fmod(E.P[4], 360.0) * Pi / 180.0;
                AddArcPrim(TE, E.P[0], E.P[1], std::fabs(E.P[2]), a0, CcwSweep(a0, a1), Layer, Rgb);
                break;
            }
            case TKind::Circle:
                AddArcPrim(TE, E.P[0], E.P[1], std::fabs(E.P[2]), 0.0, 2 * Pi, Layer, Rgb);
                break;
            case TKind::Ellipse: {
                // In world coordinates; the minor axis is the extrusion
                // direction x the major one, times the ratio. A hatch's
                // boundary ellipse is in the hatch's own system.
                const bool bOcs = E.P[8] != 0;
                const auto& N = FNormals[bOcs ? 0 : E.Ocs];
                const double ux = E.P[2], uy = E.P[3], uz = E.P[7];
                const double Ratio = std::clamp(std::fabs(E.P[4]), 0.0, 1e6);
                const double vx = (N[1] * uz - N[2] * uy) * Ratio, vy = (N[2] * ux - N[0] * uz) * Ratio;
                const double a0 = std::fmod(E.P[5], 2 * Pi);
                const double Span = std::fabs(E.P[6] - E.P[5]) >= 2 * Pi - 1e-9 ? 2 * Pi : CcwSweep(E.P[5], E.P[6]);
                AddArcPrim(bOcs ? TE : T, E.P[0], E.P[1], ux, uy, vx, vy, a0, Span, Layer, Rgb);
                break;
            }
            case TKind::Text:
            case TKind::MText: {
                TCADDrawing::TText X;
                const TTextLines& Lines = LinesOf(E);
                X.Lines = Lines.Lines;
                double px = E.P[0], py = E.P[1], Height, Angle;
                // A multi-line text is placed in world coordinates.
                TXform TP = TE, TD = TE;
                if (E.Kind == TKind::Text) {
                    const int HAlign = int(E.P[7]);
                    X.HAlign = HAlign;
                    X.VAlign = int(E.P[8]);
                    Height = E.P[4];
                    Angle = E.P[5];
                    X.WidthFactor = E.P[6] > 0 ? E.P[6] : 1.0;
                    const double Lx = E.P[2] - E.P[0], Ly = E.P[3] - E.P[1], L = std::hypot(Lx, Ly);
                    const double Natural = Lines.Widths.empty() ? 0.0 : Lines.Widths[0] * std::fabs(Height) * X.WidthFactor;
                    if ((HAlign == 3 || HAlign == 5) && L > 0 && Natural > 0 && std::isfinite(L)) {
                        // Aligned (3) and fitted (5): on the baseline from the
                        // first point to the second; an aligned text is scaled
                        // whole, a fitted one in its width only.
                        X.HAlign = 0;
                        X.VAlign = 0;
                        Angle = std::atan2(Ly, Lx);
                        if (HAlign == 3)
                            Height *= L / Natural;
                        else
                            X.WidthFactor *= L / Natural;
                    } else if (HAlign == 4) {  // middle: centred both ways
                        X.HAlign = 1;
                        X.VAlign = 2;
                    } else if (HAlign > 2 || HAlign < 0) {
                        X.HAlign = 0;
                    }
                    X.VAlign = std::clamp(X.VAlign, 0, 3);
                    if (X.HAlign != 0 || X.VAlign != 0) {
                        px = E.P[2];
                        py = E.P[3];
                    }
                    X.LineSpacing = Height * 5.0 / 3.0;
                } else {
                    TP = T;
                    if (E.P[7] != 0)
                        TD = T;
                    Height = E.P[2];
                    Angle = E.P[3];
                    const int Att = std::clamp(int(E.P[4]), 1, 9);
                    X.HAlign = (Att - 1) % 3;
                    X.VAlign = 3 - (Att - 1) / 3;  // 3 top, 2 middle, 1 bottom
                    X.WidthFactor = 1.0;
                    X.LineSpacing = Height * 5.0 / 3.0 * (E.P[5] > 0 ? E.P[5] : 1.0);
                }
                TP.Apply(px, py, X.X, X.Y);
                const double S0 = TD.LinearScale();
                X.Height = std::fabs(Height) * S0;
                X.LineSpacing = std::fabs(X.LineSpacing) * S0;
                const double dx = TD.a * std::cos(Angle) + TD.b * std::sin(Angle);
                const double dy = TD.c * std::cos(Angle) + TD.d * std::sin(Angle);
                X.Angle = std::atan2(dy, dx);
                // Seen mirrored, a text reads backwards.
                if (TD.Det() < 0)
                    X.WidthFactor = -X.WidthFactor;
                TCADDrawing::TPrim P = NewPrim(TCADDrawing::TPrimKind::Text, false, Layer, Rgb,
                                               std::uint32_t(FD.FTexts.size()), 0);
                AddBounds(P.Bounds, X.X, X.Y);
                if (!X.Lines.isEmpty() && std::isfinite(X.Height) && X.Height < 1e15)
                    AddTextBox(P.Bounds, X, Lines.Widths);
                Snap(X.X, X.Y, Layer);
                FD.FTexts.push_back(std::move(X));
                AddPrim(P);
                break;
            }
            case TKind::Insert: {
                auto It = FBlockIndex.find(FStrings[E.First]);
                if (It == FBlockIndex.end() || ADepth >= TCADDrawing::MaxInsertDepth)
                    break;
                const std::size_t Bi = It->second;
                // The layouts' own blocks are not drawn as references (the
                // names are keys: in lower case).
                const std::string& Name = FBlocks[Bi].Name;
                if (Name.rfind("*paper_space", 0) == 0 || Name.rfind("*model_space", 0) == 0)
                    break;
                if (FBlocks[Bi].Expanding)
                    break;  // a block that holds itself
                const double sx = E.P[2] == 0 ? 1.0 : E.P[2], sy = E.P[3] == 0 ? 1.0 : E.P[3];
                const double Rot = E.P[4] * Pi / 180.0;
                const int Cols = std::clamp(int(E.P[5]), 1, 10000), Rows = std::clamp(int(E.P[6]), 1, 10000);
                const std::uint32_t InsRgb = Colour(E, Layer, AByBlock);
                const int Owner = FOwner;
                for (int r = 0; r < Rows && bOk; ++r) {
                    for (int c = 0; c < Cols && bOk; ++c) {
                        // Insertion point + rotation . (scale . (p - base) + array offset)
                        TXform Local;
                        const double cs = std::cos(Rot), sn = std::sin(Rot);
                        const double ox = c * E.P[7], oy = r * E.P[8];
                        Local.a = cs * sx;
                        Local.b = -sn * sy;
                        Local.c = sn * sx;
                        Local.d = cs * sy;
                        const double bx = -FBlocks[Bi].Bx * sx + ox, by = -FBlocks[Bi].By * sy + oy;
                        Local.tx = E.P[0] + cs * bx - sn * by;
                        Local.ty = E.P[1] + sn * bx + cs * by;
                        bOk = ExpandBlock(Bi, TE.After(Local), Layer, Owner, InsRgb, ADepth + 1);
                    }
                }
                break;
            }
            case TKind::Dimension: {
                if (ADepth >= TCADDrawing::MaxInsertDepth)
                    break;
                const std::string& Name = FStrings[E.First];
                auto It = Name.empty() ? FBlockIndex.end() : FBlockIndex.find(Name);
                const std::size_t Bi = It != FBlockIndex.end() ? It->second
                                       : E.Count > 0            ? std::size_t(E.Count - 1)
                                                                : std::size_t(0);
                if (Bi == 0 || FBlocks[Bi].Expanding)
                    break;
                TXform Move;
                Move.tx = E.P[0];
                Move.ty = E.P[1];
                bOk = ExpandBlock(Bi, T.After(Move), Layer, FOwner, Colour(E, Layer, AByBlock), ADepth + 1);
                break;
            }
            }
            if (!bOk)
                break;
        }
        Blk.Expanding = false;
        return bOk && FD.FVertices.size() <= TCADDrawing::MaxVertices && FExpanded <= TCADDrawing::MaxObjects;
    }

    static constexpr std::size_t PaperBlock = 1;

    TCADDrawing& FD;
    std::function<void()> FTick;
    std::vector<TBlock> FBlocks;
    // Blocks, layers and dimension styles by the keys of their names
    // (NameKey); layers also by each spelling of their names met.
    std::unordered_map<std::string, std::size_t> FBlockIndex;
    std::unordered_map<std::string, int> FLayerIndex;
    std::unordered_map<std::string, int> FLayerSpellings;
    std::unordered_map<std::string, TDimStyle> FDimStyles;
    TDimStyle FHeaderStyle;
    std::string FVariable;
    TDxfTextCodec FCodec;
    std::vector<std::array<double, 3>> FNormals;
    std::vector<TCADDrawing::TVertex> FRawVertices;
    std::vector<std::string> FStrings;
    std::vector<TTextLines> FTextLines;
    TTextMeasure FMeasure;
    std::string FChunk;
    TGroups FGroups, FLast;
    std::vector<std::pair<int, std::string>> FMLeader;
    std::size_t FCurrent = 0;
    std::int64_t FPoly = -1;
    std::size_t FPolyBlock = 0;
    int FEntityCount = 0;
    int FOwner = -1;
    bool FTooLarge = false;
    bool FHaveExtents = false;
    TSpline FSpline;
    TLeader FLeader;
    // The polyline being read: whether it is a light-weight one, its widths
    // as the groups gave them; the widths kept of every wide polyline.
    bool FPolyLight = false;
    std::vector<std::array<double, 2>> FPolyWidths;
    double FPolyConstWidth = 0;
    std::array<double, 2> FPolyDefaultWidth{0.0, 0.0};
    std::vector<std::array<double, 2>> FRawWidths;
    // Scratch of the outlines of wide polylines.
    struct TStation {
        TRPoint P;
        double Start, End, Bulge;
    };
    struct TOffset {
        struct TSide {
            TRPoint Start, End, DirStart, DirEnd;
            bool bJoined;  // its end is the next segment's start
        } Side[2];  // left, right
    };
    std::vector<TStation> FStations;
    std::vector<TOffset> FOffsets;
    std::vector<TCADDrawing::TVertex> FOutline;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> FOutlineRings;  // first, count
    std::size_t FExpanded = 0;
    // The layer of the block reference whose attributes follow; -1 none.
    int FAttributeOwner = -1;
    bool FForParser = true;
    int FImages = 0;
    int FHatchLayer = 0;
    std::int32_t FHatchColour = 256;
    std::int64_t FHatchRgb = -1;
    std::size_t FHatchBlock = 0;
    std::uint32_t FHatchOcs = 0;
    bool FInsertInPaper = false;
};

namespace {

// The group code / value pairs of the file's bytes: the code line and the
// value line without their line ends, each cut after 1,000 bytes (dxflib's
// own line reader stops for good at a line longer than 1,023 bytes), and
// the code as a number (0 when the line is none).
class TGroupReader {
public:
    explicit TGroupReader(const QByteArray& AData) : FP(AData.constData()), FBegin(FP), FEnd(FP + AData.size()) {}
    std::size_t Position() const { return std::size_t(FP - FBegin); }

    bool Next()
    {
        if (!Line(FCodeStart, FCodeEnd) || !Line(FValueStart, FValueEnd))
            return false;
        const char* cs = FCodeStart;
        const char* ce = FCodeEnd;
        while (cs < ce && (*cs == ' ' || *cs == '\t'))
            ++cs;
        while (ce > cs && (ce[-1] == ' ' || ce[-1] == '\t'))
            --ce;
        long Code = 0;
        const auto R = std::from_chars(cs + (cs < ce && *cs == '+'), ce, Code);
        FCodeIsNumber = cs < ce && R.ec == std::errc() && R.ptr == ce && Code >= INT_MIN && Code <= INT_MAX;
        FCode = FCodeIsNumber ? int(Code) : 0;
        FValue.assign(FValueStart, std::size_t(FValueEnd - FValueStart));
        return true;
    }
    int Code() const { return FCode; }
    bool CodeIsNumber() const { return FCodeIsNumber; }
    const std::string& Value() const { return FValue; }
    // The value without surrounding blanks.
    std::string_view TrimmedValue() const { return Trimmed(FValue); }
    // The two lines as dxflib is to read them: the code as read here, so
    // that a code line with trailing bytes ("90x") means to dxflib what it
    // means to the checks (code 0).
    void Lines(std::string& AText) const
    {
        AText = std::to_string(FCode);
        AText += '\n';
        AText += FValue;
        AText += '\n';
    }

private:
    static constexpr std::ptrdiff_t MaxLine = 1000;

    bool Line(const char*& s, const char*& e)
    {
        if (FP >= FEnd)
            return false;
        s = FP;
        const char* nl = static_cast<const char*>(std::memchr(FP, '\n', std::size_t(FEnd - FP)));
        e = nl ? nl : FEnd;
        FP = nl ? nl + 1 : FEnd;
        if (e > s && e[-1] == '\r')
            --e;
        if (e - s > MaxLine)
            e = s + MaxLine;
        return true;
    }

    const char* FP;
    const char* FBegin;
    const char* FEnd;
    const char* FCodeStart = nullptr;
    const char* FCodeEnd = nullptr;
    const char* FValueStart = nullptr;
    const char* FValueEnd = nullptr;
    int FCode = 0;
    bool FCodeIsNumber = false;
    std::string FValue;
};

// One pair at a time for dxflib's reader, which keeps the pair's code in a
// member of its own that only its line reader sets.
class TPairBuffer : public std::streambuf {
public:
    void Set(const TGroupReader& AGroups)
    {
        AGroups.Lines(FText);
        setg(FText.data(), FText.data(), FText.data() + FText.size());
    }

private:
    std::string FText;
};

// Checks the counts that make dxflib allocate (vertices of light-weight
// polylines, knots and points of splines, leader vertices, hatch loops and
// edges) against the size of the file, before dxflib sees it.
bool CountsFit(const QByteArray& Data, QString& ACause, bool& AEof)
{
    enum { Other, LwPoly, Spline, Leader, Hatch } Kind = Other;
    TGroupReader Groups(Data);
    bool bSection = false, bOpen = false;
    AEof = false;
    while (!AEof && Groups.Next()) {
        const int Code = Groups.Code();
        const std::string_view Value = Groups.TrimmedValue();
        if (Code == 0) {
            AEof = Value == "EOF";
            if (Value == "SECTION")
                bSection = bOpen = true;
            else if (Value == "ENDSEC")
                bOpen = false;
            Kind = Value == "LWPOLYLINE" ? LwPoly
                 : Value == "SPLINE"     ? Spline
                 : Value == "LEADER"     ? Leader
                 : Value == "HATCH"      ? Hatch
                                         : Other;
            continue;
        }
        const bool bCount = (Kind == LwPoly && Code == 90) || (Kind == Spline && Code >= 72 && Code <= 74) ||
                            (Kind == Leader && Code == 76) || (Kind == Hatch && Code >= 91 && Code <= 98);
        if (!bCount)
            continue;
        const double N = GroupNumber(std::string(Value), -1);
        // Every counted item takes at least two lines of a few bytes each.
        if (!(N >= 0) || N * 4 > double(std::size_t(Data.size()) - Groups.Position()) + 16) {
            ACause = QStringLiteral("ett antal i filen (%1) överstiger vad resten av filen kan rymma")
                         .arg(QString::fromLatin1(Value.data(), qsizetype(Value.size())));
            return false;
        }
    }
    if (!bSection) {
        ACause = QStringLiteral("filen är ingen DXF-ritning");
        return false;
    }
    // Without its end-of-file mark a file is read when every section it
    // opens is closed; else it was cut off.
    if (!AEof && bOpen) {
        ACause = QStringLiteral("filen är avkortad (den saknar filslutsmarkering)");
        return false;
    }
    return true;
}

// AutoCAD's binary form of a drawing: its sentinel, then group code /
// value pairs, each value typed by its code's range.
constexpr char BinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";  // and a zero byte

bool IsBinaryDxf(const QByteArray& AData)
{
    return AData.size() >= 22 && std::memcmp(AData.constData(), BinarySentinel, 22) == 0;
}

// The text form of a binary drawing: the same group codes and values, a
// pair of lines each. Every length is checked against the bytes left.
// Codes are two bytes, or, in a drawing of release 12, one byte (255
// escaping a code of two).
bool BinaryDxfAsText(const QByteArray& AData, QByteArray& AText, QString& ACause)
{
    enum class TValue { String, Double, Int16, Int32, Int64, Byte, Chunk };
    const auto TypeOf = [](int C) {
        const auto In = [C](int Lo, int Hi) { return C >= Lo && C <= Hi; };
        if (In(10, 59) || In(110, 149) || In(210, 239) || In(460, 469) || In(1010, 1059))
            return TValue::Double;
        if (In(60, 79) || In(170, 179) || In(270, 289) || In(370, 389) || In(400, 409) || In(1060, 1070))
            return TValue::Int16;
        if (In(90, 99) || In(420, 429) || In(440, 459) || C == 1071)
            return TValue::Int32;
        if (In(160, 169))
            return TValue::Int64;
        if (In(290, 299))
            return TValue::Byte;
        if (In(310, 319) || C == 1004)
            return TValue::Chunk;
        return TValue::String;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(AData.constData()) + 22;
    const auto* End = reinterpret_cast<const unsigned char*>(AData.constData()) + AData.size();
    // The first pair is "0 SECTION" or a comment (999): its code's two bytes
    // tell the form.
    const bool bShortCodes = !(End - p >= 2 && ((p[0] == 0 && p[1] == 0) || (p[0] == 0xE7 && p[1] == 0x03)));
    const auto Little = [](const unsigned char* q, int n) {
        std::uint64_t V = 0;
        for (int i = n - 1; i >= 0; --i)
            V = (V << 8) | q[i];
        return V;
    };
    char Number[40];
    AText.clear();
    AText.reserve(AData.size() * 2);
    bool bCut = false;
    while (p < End && !bCut) {
        int Code = 0;
        if (!bShortCodes || *p == 255) {
            const int Skip = bShortCodes ? 1 : 0;
            if (End - p < 2 + Skip) {
                bCut = true;
                break;
            }
            Code = int(Little(p + Skip, 2));
            p += 2 + Skip;
        } else {
            Code = *p++;
        }
        AText += QByteArray::number(Code);
        AText += '\n';
        const TValue Type = TypeOf(Code);
        const int Size = Type == TValue::Double || Type == TValue::Int64 ? 8
                       : Type == TValue::Int32                          ? 4
                       : Type == TValue::Int16                          ? 2
                       : Type == TValue::Byte || Type == TValue::Chunk  ? 1
                                                                        : 0;
        if (End - p < Size) {
            bCut = true;
            break;
        }
        switch (Type) {
        case TValue::String: {
            const auto* Zero = static_cast<const unsigned char*>(std::memchr(p, 0, std::size_t(End - p)));
            if (!Zero) {
                bCut = true;
                break;
            }
            // A line end cannot stand in a value of the text form.
            for (const unsigned char* q = p; q < Zero; ++q)
                AText += *q == '\n' || *q == '\r' ? ' ' : char(*q);
            // What follows the end-of-file mark is not read.
            if (Code == 0 && Zero - p == 3 && std::memcmp(p, "EOF", 3) == 0)
                End = Zero + 1;
            p = Zero + 1;
            break;
        }
        case TValue::Double: {
            const std::uint64_t Bits = Little(p, 8);
            double V;
            std::memcpy(&V, &Bits, sizeof V);
            const auto R = std::to_chars(Number, Number + sizeof Number, V);
            AText.append(Number, R.ptr - Number);
            p += 8;
            break;
        }
        case TValue::Int16:
            AText += QByteArray::number(std::int16_t(std::uint16_t(Little(p, 2))));
            p += 2;
            break;
        case TValue::Int32:
            AText += QByteArray::number(std::int32_t(std::uint32_t(Little(p, 4))));
            p += 4;
            break;
        case TValue::Int64:
            AText += QByteArray::number(qlonglong(Little(p, 8)));
            p += 8;
            break;
        case TValue::Byte:
            AText += QByteArray::number(int(*p++));
            break;
        case TValue::Chunk: {
            const int Length = *p++;
            if (End - p < Length) {
                bCut = true;
                break;
            }
            AText += QByteArray(reinterpret_cast<const char*>(p), Length).toHex().toUpper();
            p += Length;
            break;
        }
        }
        AText += '\n';
    }
    if (bCut) {
        ACause = QStringLiteral("den binära DXF-filen är avkortad");
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

TCADDrawing::TCADDrawing() = default;
TCADDrawing::~TCADDrawing() = default;

void TCADDrawing::Clear()
{
    FLayers.clear();
    FVertices.clear();
    FArcs.clear();
    FTexts.clear();
    FPrims.clear();
    FSnapPoints.clear();
    FExtents = TRRect{0, 0, 0, 0};
    FShownExtentsValid = false;
    FEntityCount = 0;
    FSnapQuad.reset();
}

bool TCADDrawing::LoadFromFile(const QString& AFileName, QString& ACause, const TOnLoadProgress& AProgress)
{
    Clear();
    if (AProgress)
        AProgress(0);
    QFile F(AFileName);
    if (!F.open(QIODevice::ReadOnly)) {
        ACause = F.errorString();
        return false;
    }
    const QByteArray Data = F.readAll();
    F.close();
    return LoadFromData(Data, ACause, AProgress);
}

bool TCADDrawing::LoadFromData(const QByteArray& AData, QString& ACause, const TOnLoadProgress& AProgress)
{
    Clear();
    const auto Report = [&AProgress](int APercent) {
        if (AProgress)
            AProgress(APercent);
    };
    Report(5);
    QByteArray Converted;
    if (IsBinaryDxf(AData) && !BinaryDxfAsText(AData, Converted, ACause))
        return false;
    const QByteArray& Data = Converted.isEmpty() ? AData : Converted;
    bool bEof = false;
    if (!CountsFit(Data, ACause, bEof))
        return false;
    Report(10);
    // The parser reads the bytes just checked, not the file again. Each
    // pair goes to the reader first: the reader keeps the group codes dxflib
    // does not hand over, and tells which pairs dxflib is not to read.
    TGroupReader Groups(Data);
    const double Size = std::max<double>(double(Data.size()), 1.0);
    TDxfReader Reader(*this, [&] { Report(10 + int(75.0 * double(Groups.Position()) / Size)); });
    try {
        DL_Dxf Dxf;
        TPairBuffer Pair;
        std::istream Stream(&Pair);
        const auto Read = [&](const TGroupReader& AGroups) {
            Reader.processCodeValuePair(unsigned(AGroups.Code()), AGroups.Value());
            if (!Reader.ForParser())
                return;
            Pair.Set(AGroups);
            Stream.clear();
            Dxf.readDxfGroups(Stream, &Reader);
        };
        bool bRead = false;
        while (!bRead && Groups.Next()) {
            Read(Groups);
            bRead = Groups.CodeIsNumber() && Groups.Code() == 0 && Groups.TrimmedValue() == "EOF";
        }
        // A file whose sections are all closed ends as if its end-of-file
        // mark followed.
        if (!bRead && !bEof) {
            const QByteArray EndMark("0\nEOF\n");
            TGroupReader Mark(EndMark);
            bRead = Mark.Next();
            Read(Mark);
        }
        if (!bRead) {
            ACause = QStringLiteral("filen kan inte läsas som en DXF-ritning");
            Clear();
            return false;
        }
    } catch (const std::exception& E) {
        ACause = QStringLiteral("DXF-läsaren misslyckades: %1").arg(QString::fromLocal8Bit(E.what()));
        Clear();
        return false;
    }
    Report(85);
    if (!Reader.Expand(ACause)) {
        Clear();
        return false;
    }
    if (FPrims.empty()) {
        ACause = Reader.ImageCount() > 0
                     ? QStringLiteral("filen innehåller bara bilder (IMAGE), som inte visas")
                     : QStringLiteral("filen innehåller inga ritobjekt");
        Clear();
        return false;
    }
    return true;
}

const TRRect& TCADDrawing::Extents() const
{
    if (FShownExtentsValid)
        return FShownExtents;
    FShownExtentsValid = true;
    bool bAny = false;
    for (const TPrim& P : FPrims) {
        if (!PrimVisible(P))
            continue;
        if (!bAny) {
            FShownExtents = P.Bounds;
            bAny = true;
            continue;
        }
        FShownExtents.x1 = std::min(FShownExtents.x1, P.Bounds.x1);
        FShownExtents.y1 = std::min(FShownExtents.y1, P.Bounds.y1);
        FShownExtents.x2 = std::max(FShownExtents.x2, P.Bounds.x2);
        FShownExtents.y2 = std::max(FShownExtents.y2, P.Bounds.y2);
    }
    if (!bAny)
        FShownExtents = FExtents;
    return FShownExtents;
}

void TCADDrawing::BuildSnapIndex()
{
    FSnapOrigin = FExtents.Center();
    auto& S = FSnapPoints;
    std::sort(S.begin(), S.end(), [](const TSnapPoint& A, const TSnapPoint& B) {
        if (A.x != B.x)
            return A.x < B.x;
        if (A.y != B.y)
            return A.y < B.y;
        if (A.Layer != B.Layer)
            return A.Layer < B.Layer;
        return A.Owner < B.Owner;
    });
    S.erase(std::unique(S.begin(), S.end(),
                        [](const TSnapPoint& A, const TSnapPoint& B) {
                            return A.x == B.x && A.y == B.y && A.Layer == B.Layer && A.Owner == B.Owner;
                        }),
            S.end());
    FSnapQuad = TGenericQuad<std::intptr_t>::New(false, 32);
    // Points farther from the centre than the index reaches (a drawing with
    // a stray object at 10^16) are not snapped to: where the coordinates are
    // that coarse the index cannot place a point.
    constexpr double Reach = 1e12;
    for (std::size_t i = 0; i < S.size(); ++i) {
        const double x = S[i].x - FSnapOrigin.x, y = S[i].y - FSnapOrigin.y;
        if (std::fabs(x) <= Reach && std::fabs(y) <= Reach)
            FSnapQuad->Add(std::intptr_t(i), TRRect{x, y, x, y}, std::intptr_t(i));
    }
}

void TCADDrawing::PrepareSnapping()
{
    if (!FSnapQuad)
        BuildSnapIndex();
}

bool TCADDrawing::SnapPoint(const TRPoint& APoint, double ARadius, TRPoint& ASnap)
{
    if (FPrims.empty() || !(ARadius >= 0) || !std::isfinite(APoint.x) || !std::isfinite(APoint.y))
        return false;
    PrepareSnapping();
    const TRPoint Local{APoint.x - FSnapOrigin.x, APoint.y - FSnapOrigin.y};
    auto Found = FSnapQuad->ItemsInCircle(Local, ARadius);
    double Best = ARadius;
    std::intptr_t BestIndex = -1;
    for (int i = 0; i < Found->Count(); ++i) {
        const std::intptr_t Index = Found->Get(i);
        const TSnapPoint& P = FSnapPoints[std::size_t(Index)];
        if (!FLayers[std::size_t(P.Layer)].Visible || !FLayers[std::size_t(P.Owner)].Visible)
            continue;
        const double D = std::hypot(P.x - APoint.x, P.y - APoint.y);
        if (D <= Best) {
            Best = D;
            BestIndex = Index;
        }
    }
    if (BestIndex < 0)
        return false;
    ASnap = {FSnapPoints[std::size_t(BestIndex)].x, FSnapPoints[std::size_t(BestIndex)].y};
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// Plain pixel lines on a 32-bit image: the screen's drawing of a large
// background, where the painter's per-line work would dominate.
struct TRaster {
    quint32* Bits;
    int W, H;
    qsizetype Stride;  // pixels per row

    void Plot(int x, int y, quint32 c) const
    {
        if (unsigned(x) < unsigned(W) && unsigned(y) < unsigned(H))
            Bits[qsizetype(y) * Stride + x] = c;
    }

    // Liang-Barsky: the part of the segment inside the image (with a margin).
    bool Clip(double& x0, double& y0, double& x1, double& y1) const
    {
        double t0 = 0, t1 = 1;
        const double dx = x1 - x0, dy = y1 - y0;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x0 + 1, W - x0, y0 + 1, H - y0};
        for (int k = 0; k < 4; ++k) {
            if (p[k] == 0) {
                if (q[k] < 0)
                    return false;
                continue;
            }
            const double r = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
            if (t0 > t1)
                return false;
        }
        x1 = x0 + t1 * dx;
        y1 = y0 + t1 * dy;
        x0 = x0 + t0 * dx;
        y0 = y0 + t0 * dy;
        return true;
    }

    void Line(int x0, int y0, int x1, int y1, quint32 c) const
    {
        if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= W && x1 >= W) || (y0 >= H && y1 >= H))
            return;
        const bool bFar = x0 < -1 || y0 < -1 || x1 < -1 || y1 < -1 || x0 > W || x1 > W || y0 > H || y1 > H;
        if (bFar) {
            double a = x0, b = y0, e = x1, f = y1;
            if (!Clip(a, b, e, f))
                return;
            x0 = int(std::lround(a));
            y0 = int(std::lround(b));
            x1 = int(std::lround(e));
            y1 = int(std::lround(f));
        }
        // Bresenham, both ends included.
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            Plot(x0, y0, c);
            if (x0 == x1 && y0 == y1)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
};

} // namespace

void TCADDrawing::Draw(QPainter* ACanvas, const TViewScaler& AScaler, double AScale, const TDrawOptions& AOptions)
{
    if (!ACanvas || FPrims.empty() || !(AScale > 0) || !(AScaler.Scale() > 0))
        return;
    // The window shown, in drawing units.
    TRRect W = AScaler.ScaleRectToWorld(AScaler.View());
    W.Normalize();
    W = TRRect{W.x1 * AScale, W.y1 * AScale, W.x2 * AScale, W.y2 * AScale};
    const double PixPerUnit = 1.0 / (AScaler.Scale() * AScale);  // pixels per drawing unit

    // The scaler's transform taken once: its pixel (left, bottom) and its
    // steps per drawing unit; a pixel is rounded half to even as the scaler
    // rounds it.
    const QRect& View = AScaler.View();
    const TRPoint Corner = AScaler.ScalePointToWorld(QPoint(View.left(), View.bottom()));
    const double Kx = AScaler.SignX() * PixPerUnit, Ky = AScaler.SignY() * PixPerUnit;
    const double Cx = View.left() - Kx * Corner.x * AScale, Cy = View.bottom() - Ky * Corner.y * AScale;
    auto Round = [](double v) {
        constexpr double Magic = 6755399441055744.0;  // 1.5 x 2^52: adding it rounds half to even
        v = std::clamp(v, -1e9, 1e9);
        return int((v + Magic) - Magic);
    };
    auto Pix = [&](double x, double y) { return QPoint(Round(Kx * x + Cx), Round(Ky * y + Cy)); };

    // On the screen the lines go straight into a transparent layer of the
    // view's size that is then drawn at once; a printed page (wider pens, a
    // vector device) gets them through the painter, gathered per colour.
    const bool bRaster = !AOptions.Printing && AOptions.PenWidth <= 1 && View.right() > View.left() &&
                         View.bottom() > View.top() && double(View.right() - View.left() + 1) * (View.bottom() - View.top() + 1) <= 1e8;
    TRaster R{nullptr, 0, 0, 0};
    if (bRaster) {
        const QSize Size(View.right() - View.left() + 1, View.bottom() - View.top() + 1);
        if (FLayer.size() != Size)
            FLayer = QImage(Size, QImage::Format_ARGB32_Premultiplied);
        FLayer.fill(Qt::transparent);
        R = TRaster{reinterpret_cast<quint32*>(FLayer.bits()), Size.width(), Size.height(),
                    FLayer.bytesPerLine() / 4};
    }
    const int OffX = View.left(), OffY = View.top();

    for (TBatch& B : FBatches) {
        B.Lines.clear();
        B.Points.clear();
    }
    std::size_t Last = 0;
    auto BatchOf = [&](std::uint32_t Rgb) -> TBatch& {
        if (Last < FBatches.size() && FBatches[Last].Rgb == Rgb)
            return FBatches[Last];
        for (Last = 0; Last < FBatches.size(); ++Last)
            if (FBatches[Last].Rgb == Rgb)
                return FBatches[Last];
        FBatches.push_back(TBatch{Rgb, {}, {}});
        return FBatches.back();
    };
    auto Push = [this](const QPoint& P) {
        if (FPixels.empty() || FPixels.back() != P)
            FPixels.push_back(P);
    };
    // Points of an elliptic arc, finer for larger arcs on the screen.
    auto ArcPoints = [&](double Ax, double Ay, double Ux, double Uy, double Vx, double Vy, double T0, double Sweep,
                         bool bSkipFirst) {
        const double Rad = std::max(std::hypot(Ux, Uy), std::hypot(Vx, Vy)) * PixPerUnit;
        // A chord strays at most half a pixel from the arc: step = 2 acos(1 -
        // 0.5 / R); at least 8 steps a turn.
        const double Step = Rad > 1 ? std::min(Pi / 4, 2 * std::acos(1 - 0.5 / Rad)) : Pi / 4;
        const double Steps = std::ceil(std::fabs(Sweep) / Step);
        const int N = Steps >= 1 ? int(std::min(Steps, 4096.0)) : 1;
        // The angle advances by rotating (cos, sin): no sine per point.
        const double dc = std::cos(Sweep / N), ds = std::sin(Sweep / N);
        double c = std::cos(T0), s = std::sin(T0);
        for (int i = 0; i <= N; ++i) {
            if (i > 0 || !bSkipFirst)
                Push(Pix(Ax + Ux * c + Vx * s, Ay + Uy * c + Vy * s));
            const double c2 = c * dc - s * ds;
            s = s * dc + c * ds;
            c = c2;
        }
    };

    FTextPrims.clear();
    for (const TPrim& P : FPrims) {
        if (!PrimVisible(P))
            continue;
        if (P.Bounds.x2 < W.x1 || P.Bounds.x1 > W.x2 || P.Bounds.y2 < W.y1 || P.Bounds.y1 > W.y2)
            continue;
        if (P.Kind == TPrimKind::Text) {
            if (AOptions.ShowText)
                FTextPrims.push_back(&P - FPrims.data());
            continue;
        }
        const std::uint32_t Rgb = AOptions.Monochrome ? 0 : P.Rgb;
        const quint32 Argb = 0xFF000000u | Rgb;
        // Something smaller than a pixel is one pixel.
        if ((P.Bounds.x2 - P.Bounds.x1) * PixPerUnit < 1.0 && (P.Bounds.y2 - P.Bounds.y1) * PixPerUnit < 1.0) {
            const QPoint Q = Pix(P.Bounds.x1, P.Bounds.y1);
            if (bRaster)
                R.Plot(Q.x() - OffX, Q.y() - OffY, Argb);
            else
                BatchOf(Rgb).Points.push_back(Q);
            continue;
        }
        FPixels.clear();
        if (P.Kind == TPrimKind::Path) {
            const TVertex* V = FVertices.data() + P.First;
            const std::uint32_t N = P.Count;
            const std::uint32_t Segs = P.Closed ? N : N - 1;
            Push(Pix(V[0].x, V[0].y));
            for (std::uint32_t i = 0; i < Segs; ++i) {
                const TVertex& A = V[i];
                const TVertex& E = V[(i + 1) % N];
                if (A.bulge == 0 || (A.x == E.x && A.y == E.y)) {
                    Push(Pix(E.x, E.y));
                    continue;
                }
                // The arc of a bulge: included angle 4 atan(bulge), counter-clockwise when positive.
                const double Theta = 4 * std::atan(A.bulge);
                const double dx = E.x - A.x, dy = E.y - A.y;
                const double Chord = std::hypot(dx, dy);
                const double Rad = Chord / (2 * std::sin(std::fabs(Theta) / 2));
                const double Mx = (A.x + E.x) / 2, My = (A.y + E.y) / 2;
                const double h = Rad * std::cos(Theta / 2);  // the centre's distance from the chord
                const double nx = -dy / Chord, ny = dx / Chord;
                const double Sign = Theta > 0 ? 1.0 : -1.0;
                const double Ox = Mx + nx * h * Sign, Oy = My + ny * h * Sign;
                const double T0 = std::atan2(A.y - Oy, A.x - Ox);
                ArcPoints(Ox, Oy, Rad, 0, 0, Rad, T0, Theta, true);
            }
        } else {
            const TArc& A = FArcs[P.First];
            ArcPoints(A.Cx, A.Cy, A.Ux, A.Uy, A.Vx, A.Vy, A.T0, A.Sweep, false);
        }
        if (bRaster) {
            if (FPixels.size() == 1)
                R.Plot(FPixels[0].x() - OffX, FPixels[0].y() - OffY, Argb);
            for (std::size_t i = 1; i < FPixels.size(); ++i)
                R.Line(FPixels[i - 1].x() - OffX, FPixels[i - 1].y() - OffY, FPixels[i].x() - OffX,
                       FPixels[i].y() - OffY, Argb);
            continue;
        }
        TBatch& B = BatchOf(Rgb);
        if (FPixels.size() == 1) {
            B.Points.push_back(FPixels[0]);
            continue;
        }
        for (std::size_t i = 1; i < FPixels.size(); ++i)
            B.Lines.emplace_back(FPixels[i - 1], FPixels[i]);
    }

    ACanvas->save();
    ACanvas->setRenderHint(QPainter::Antialiasing, false);
    ACanvas->setBrush(Qt::NoBrush);
    if (bRaster) {
        ACanvas->drawImage(QPoint(OffX, OffY), FLayer);
    } else {
        const int PenWidth = std::max(1, AOptions.PenWidth);
        QPen Pen(QColor(Qt::black), PenWidth, Qt::SolidLine, PenWidth > 1 ? Qt::RoundCap : Qt::FlatCap,
                 Qt::RoundJoin);
        // A one-pixel pen is cosmetic: the painter then draws plain pixel lines.
        Pen.setCosmetic(PenWidth == 1);
        for (const TBatch& B : FBatches) {
            if (B.Lines.empty() && B.Points.empty())
                continue;
            Pen.setColor(QColor(QRgb(0xFF000000u | B.Rgb)));
            ACanvas->setPen(Pen);
            if (!B.Lines.empty())
                ACanvas->drawLines(B.Lines.data(), int(B.Lines.size()));
            if (!B.Points.empty())
                ACanvas->drawPoints(B.Points.data(), int(B.Points.size()));
        }
    }

    // Texts over the lines, in a Qt font in place of the drawing's own.
    QFont TextFont = CadTextFont();
    int FontPixels = -1;
    std::unique_ptr<QFontMetricsF> Metrics;
    std::uint32_t TextRgb = 0xFFFFFFFF;
    for (std::ptrdiff_t Index : FTextPrims) {
        const TPrim& P = FPrims[std::size_t(Index)];
        const TText& T = FTexts[P.First];
        const double Px = T.Height * PixPerUnit;
        // Letters smaller than two pixels are not drawn, nor ones taller than
        // any screen.
        if (!(Px >= 2.0 && Px <= 1e5) || T.Lines.isEmpty())
            continue;
        const std::uint32_t Rgb = AOptions.Monochrome ? 0 : P.Rgb;
        if (Rgb != TextRgb) {
            TextRgb = Rgb;
            ACanvas->setPen(QColor(QRgb(0xFF000000u | Rgb)));
        }
        const int Size = std::max(1, int(std::lround(Px / CapPerEm)));
        if (Size != FontPixels) {
            FontPixels = Size;
            TextFont.setPixelSize(Size);
            ACanvas->setFont(TextFont);
            Metrics = std::make_unique<QFontMetricsF>(TextFont);
        }
        const QPoint Anchor = Pix(T.X, T.Y);
        const double Sp = T.LineSpacing * PixPerUnit;
        const double Y0 = FirstBaseline(T.VAlign, int(T.Lines.size()), Px, Sp, Metrics->descent());
        const QTransform Saved = ACanvas->transform();
        ACanvas->translate(Anchor);
        ACanvas->rotate(-T.Angle * 180.0 / Pi);
        if (T.WidthFactor != 1.0)
            ACanvas->scale(T.WidthFactor, 1.0);
        for (int i = 0; i < T.Lines.size(); ++i) {
            ACanvas->drawText(QPointF(LineStart(T.HAlign, Metrics->horizontalAdvance(T.Lines[i])), Y0 + i * Sp),
                              T.Lines[i]);
        }
        ACanvas->setTransform(Saved);
    }
    ACanvas->restore();
}
