#include "project/CADDrawing.h"

#include "foundation/L_Strings.h"
#include "view/ViewScaler.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <istream>
#include <streambuf>
#include <limits>
#include <string>
#include <unordered_map>

namespace {

constexpr double Pi = 3.14159265358979323846;

QString DxfText(const std::string& S)
{
    const QByteArray Bytes(S.data(), qsizetype(S.size()));
    const QString U = QString::fromUtf8(Bytes);
    if (!U.contains(QChar(QChar::ReplacementCharacter)))
        return U;
    return AnsiToUnicode(Bytes);
}

// The special codes of plain texts: %%c, %%d, %%p and the toggles %%u, %%o, %%k.
QString PlainText(QString S)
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

// The lines of a multi-line text without its formatting codes.
QStringList MTextLines(const QString& S)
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
        const QChar Code = S[++i];
        switch (Code.unicode()) {
        case 'P':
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
        case 'L': case 'l': case 'O': case 'o': case 'K': case 'k':
            break;
        case 'S': {  // stacked fraction "\Sa^b;"
            const qsizetype End = S.indexOf(QLatin1Char(';'), i);
            const QString F = End < 0 ? S.mid(i + 1) : S.mid(i + 1, End - i - 1);
            Cur += QString(F).replace(QLatin1Char('^'), QLatin1Char('/')).replace(QLatin1Char('#'), QLatin1Char('/'));
            i = End < 0 ? S.size() : End;
            break;
        }
        default: {  // codes with an argument up to ';'
            const qsizetype End = S.indexOf(QLatin1Char(';'), i);
            i = End < 0 ? S.size() : End;
            break;
        }
        }
    }
    Lines << Cur;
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

// ---------------------------------------------------------------------------
// Reading: dxflib reports the entities to this adapter, which keeps them per
// block; the model space is then expanded into the drawing's display list.

class TDxfReader : public DL_CreationAdapter {
public:
    // ATick is called every so many entities while the file is parsed.
    TDxfReader(TCADDrawing& ADrawing, std::function<void()> ATick) : FD(ADrawing), FTick(std::move(ATick))
    {
        FBlocks.emplace_back();  // the entities section
        FCurrent = 0;
    }

    enum class TKind : std::uint8_t { Line, Poly, Arc, Circle, Ellipse, Text, MText, Insert };
    struct TEnt {
        TKind Kind;
        bool Closed = false;
        std::int32_t Layer = 0;
        std::int32_t Colour = 256;   // ACI, 0 by block, 256 by layer
        std::int64_t Rgb = -1;       // true colour, -1 none
        double P[12] = {};
        std::uint32_t First = 0, Count = 0;  // Poly: raw vertices; Text/MText/Insert: string index
    };
    struct TBlock {
        std::string Name;
        double Bx = 0, By = 0;
        std::vector<TEnt> Ents;
        bool Expanding = false;
    };

    // --- dxflib callbacks
    void addLayer(const DL_LayerData& data) override
    {
        const int L = LayerIndex(data.name);
        const int Col = attributes.getColor();
        const int C24 = attributes.getColor24();
        FD.FLayers[std::size_t(L)].Rgb = C24 >= 0 ? std::uint32_t(C24) & 0xFFFFFF : AciColour(std::abs(Col));
    }
    void addBlock(const DL_BlockData& data) override
    {
        FinishSpline();
        TBlock B;
        B.Name = Upper(data.name);
        B.Bx = data.bpx;
        B.By = data.bpy;
        FBlocks.push_back(std::move(B));
        FCurrent = FBlocks.size() - 1;
        FBlockIndex[FBlocks.back().Name] = FCurrent;
    }
    void endBlock() override
    {
        FinishSpline();
        FCurrent = 0;
    }
    void addLine(const DL_LineData& d) override
    {
        TEnt& E = NewEnt(TKind::Line);
        Set(E, {d.x1, d.y1, d.x2, d.y2});
    }
    void addArc(const DL_ArcData& d) override
    {
        TEnt& E = NewEnt(TKind::Arc);
        Set(E, {d.cx, d.cy, d.radius, d.angle1, d.angle2});
    }
    void addCircle(const DL_CircleData& d) override
    {
        TEnt& E = NewEnt(TKind::Circle);
        Set(E, {d.cx, d.cy, d.radius});
    }
    void addPoint(const DL_PointData& d) override
    {
        TEnt& E = NewEnt(TKind::Poly);
        E.First = std::uint32_t(FRawVertices.size());
        AddRawVertex(E, d.x, d.y);
    }
    // Centre, the major axis's end relative to it, the minor axis's ratio,
    // start and end parameters (radians).
    void addEllipse(const DL_EllipseData& d) override
    {
        TEnt& E = NewEnt(TKind::Ellipse);
        Set(E, {d.cx, d.cy, d.mx, d.my, d.ratio, d.angle1, d.angle2});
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
        E.Closed = (d.flags & 1) != 0;
        FSpline = TSpline{};
        FSpline.Active = true;
        FSpline.Block = FCurrent;
        FSpline.Ent = FBlocks[FCurrent].Ents.size() - 1;
        FSpline.Degree = std::clamp(int(d.degree), 1, 10);
        FSpline.Closed = E.Closed;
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
        FinishSpline();
        ++FEntityCount;
        FHatchLayer = LayerIndex(attributes.getLayer());
        FHatchColour = attributes.getColor();
        FHatchRgb = attributes.getColor24();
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
            E.Kind = TKind::Ellipse;
            const double a1 = d.ccw ? d.angle1 : -d.angle2, a2 = d.ccw ? d.angle2 : -d.angle1;
            Set(E, {d.cx, d.cy, d.mx, d.my, d.ratio, a1, a2});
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
            FBlocks[FCurrent].Ents.push_back(E);
            SampleSpline(S, FBlocks[FCurrent].Ents.back());
            return;
        }
        default:
            return;
        }
        FBlocks[FCurrent].Ents.push_back(E);
    }
    void endEntity() override { FinishSpline(); }

    void addPolyline(const DL_PolylineData& d) override
    {
        FPoly = -1;
        // Polygon meshes and polyface meshes are not drawn.
        if (d.flags & (16 | 64))
            return;
        TEnt& E = NewEnt(TKind::Poly);
        E.Closed = (d.flags & 1) != 0;
        E.First = std::uint32_t(FRawVertices.size());
        FPoly = std::int64_t(FBlocks[FCurrent].Ents.size()) - 1;
        FPolyBlock = FCurrent;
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
        FRawVertices.push_back({d.x, d.y, std::isfinite(d.bulge) ? d.bulge : 0.0});
        ++E.Count;
    }
    void endSequence() override { FPoly = -1; }
    void addText(const DL_TextData& d) override
    {
        TEnt& E = NewEnt(TKind::Text);
        Set(E, {d.ipx, d.ipy, d.apx, d.apy, d.height, d.angle, d.xScaleFactor, double(d.hJustification),
                double(d.vJustification)});
        E.First = AddString(d.text);
    }
    void addMTextChunk(const std::string& text) override { FChunk += text; }
    void addMText(const DL_MTextData& d) override
    {
        TEnt& E = NewEnt(TKind::MText);
        Set(E, {d.ipx, d.ipy, d.height, d.angle, double(d.attachmentPoint), d.lineSpacingFactor});
        E.First = AddString(FChunk + d.text);
        FChunk.clear();
    }
    void addInsert(const DL_InsertData& d) override
    {
        TEnt& E = NewEnt(TKind::Insert);
        Set(E, {d.ipx, d.ipy, d.sx, d.sy, d.angle, double(d.cols), double(d.rows), d.colSp, d.rowSp});
        E.First = AddString(Upper(d.name));
    }

    // Expands the entities section into the drawing. False with the cause
    // when the drawing is too large.
    bool Expand(QString& ACause)
    {
        FinishSpline();
        if (FTooLarge) {
            ACause = QStringLiteral("ritningen innehåller mer än %1 hörn").arg(TCADDrawing::MaxVertices);
            return false;
        }
        FD.FEntityCount = FEntityCount;
        FExpandLayer = -1;
        if (!ExpandBlock(0, TXform(), -1, 0, 0)) {
            ACause = QStringLiteral("ritningen växer till mer än %1 hörn").arg(TCADDrawing::MaxVertices);
            return false;
        }
        return true;
    }

    int EntityCount() const { return FEntityCount; }

private:
    static std::string Upper(std::string S)
    {
        for (char& c : S)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        return S;
    }

    int LayerIndex(const std::string& AName)
    {
        const std::string Key = Upper(AName.empty() ? std::string("0") : AName);
        auto It = FLayerIndex.find(Key);
        if (It != FLayerIndex.end())
            return It->second;
        TCADDrawing::TLayer L;
        L.Name = DxfText(AName.empty() ? std::string("0") : AName);
        L.Key = L.Name.toUpper();
        L.Rgb = 0;
        FD.FLayers.push_back(L);
        const int Index = int(FD.FLayers.size()) - 1;
        FLayerIndex.emplace(Key, Index);
        return Index;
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
        TEnt& E = NewEnt(TKind::Poly);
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
    // points (rational when weighted), or, without them, the polyline through
    // its fit points. Knots that do not fit the control points give evenly
    // spaced clamped ones.
    void SampleSpline(const TSpline& S, TEnt& E)
    {
        const auto& C = S.Control;
        if (C.size() < 2) {
            for (const TSplinePoint& P : S.Fit)
                AddRawVertex(E, P.x, P.y);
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

    TEnt& NewEnt(TKind AKind)
    {
        FinishSpline();
        if ((++FEntityCount & 4095) == 0 && FTick)
            FTick();
        TEnt E;
        E.Kind = AKind;
        E.Layer = LayerIndex(attributes.getLayer());
        E.Colour = attributes.getColor();
        E.Rgb = attributes.getColor24();
        auto& Ents = FBlocks[FCurrent].Ents;
        Ents.push_back(E);
        return Ents.back();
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

    void Snap(double x, double y, int Layer) { FD.FSnapPoints.push_back({x, y, Layer}); }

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
        TCADDrawing::TPrim P{TCADDrawing::TPrimKind::Arc, false, Layer, Rgb, std::uint32_t(FD.FArcs.size()), 0,
                             Empty()};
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

    bool ExpandBlock(std::size_t ABlock, const TXform& T, int AInsertLayer, std::uint32_t AByBlock, int ADepth)
    {
        TBlock& Blk = FBlocks[ABlock];
        Blk.Expanding = true;
        const bool bMirror = T.Det() < 0;
        bool bOk = true;
        for (const TEnt& E : Blk.Ents) {
            if (FD.FVertices.size() > TCADDrawing::MaxVertices) {
                bOk = false;
                break;
            }
            // Entities of layer "0" inside a block take the reference's layer.
            int Layer = E.Layer;
            if (AInsertLayer >= 0 && FD.FLayers[std::size_t(Layer)].Key == QLatin1String("0"))
                Layer = AInsertLayer;
            const std::uint32_t Rgb = Colour(E, Layer, AByBlock);
            switch (E.Kind) {
            case TKind::Line: {
                TCADDrawing::TPrim P{TCADDrawing::TPrimKind::Path, false, Layer, Rgb,
                                     std::uint32_t(FD.FVertices.size()), 2, Empty()};
                double x, y;
                for (int i = 0; i < 2; ++i) {
                    T.Apply(E.P[2 * i], E.P[2 * i + 1], x, y);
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
                TCADDrawing::TPrim P{TCADDrawing::TPrimKind::Path, E.Closed, Layer, Rgb,
                                     std::uint32_t(FD.FVertices.size()), E.Count, Empty()};
                for (std::uint32_t i = 0; i < E.Count; ++i) {
                    const TCADDrawing::TVertex& R = FRawVertices[E.First + i];
                    double x, y;
                    T.Apply(R.x, R.y, x, y);
                    FD.FVertices.push_back({x, y, bMirror ? -R.bulge : R.bulge});
                    AddBounds(P.Bounds, x, y);
                    Snap(x, y, Layer);
                }
                // Middles of the segments; a bulge's arc widens the bounds.
                const std::uint32_t Segs = E.Closed ? E.Count : E.Count - 1;
                for (std::uint32_t i = 0; i < Segs && E.Count > 1; ++i) {
                    const auto& A = FD.FVertices[P.First + i];
                    const auto& B = FD.FVertices[P.First + (i + 1) % E.Count];
                    double mx, my;
                    SegmentMiddle(A, B, mx, my);
                    Snap(mx, my, Layer);
                    if (A.bulge != 0) {
                        const double Half = std::hypot(B.x - A.x, B.y - A.y) * 0.5;
                        const double Sag = std::fabs(A.bulge) * Half;
                        const double R = (Half * Half + Sag * Sag) / std::max(2 * Sag, 1e-300);
                        const double Ext = std::min(R, 1e15);
                        AddBounds(P.Bounds, mx - Ext, my - Ext);
                        AddBounds(P.Bounds, mx + Ext, my + Ext);
                    }
                }
                AddPrim(P);
                break;
            }
            case TKind::Arc: {
                const double a0 = std::fmod(E.P[3], 360.0) * Pi / 180.0;
                const double a1 = std::fmod(E.P[4], 360.0) * Pi / 180.0;
                AddArcPrim(T, E.P[0], E.P[1], std::fabs(E.P[2]), a0, CcwSweep(a0, a1), Layer, Rgb);
                break;
            }
            case TKind::Circle:
                AddArcPrim(T, E.P[0], E.P[1], std::fabs(E.P[2]), 0.0, 2 * Pi, Layer, Rgb);
                break;
            case TKind::Ellipse: {
                // The minor axis: the major one turned a quarter counter-clockwise, times the ratio.
                const double ux = E.P[2], uy = E.P[3];
                const double Ratio = std::clamp(std::fabs(E.P[4]), 0.0, 1e6);
                const double a0 = std::fmod(E.P[5], 2 * Pi);
                const double Span = std::fabs(E.P[6] - E.P[5]) >= 2 * Pi - 1e-9 ? 2 * Pi : CcwSweep(E.P[5], E.P[6]);
                AddArcPrim(T, E.P[0], E.P[1], ux, uy, -uy * Ratio, ux * Ratio, a0, Span, Layer, Rgb);
                break;
            }
            case TKind::Text:
            case TKind::MText: {
                TCADDrawing::TText X;
                const QString S = DxfText(FStrings[E.First]);
                double px = E.P[0], py = E.P[1], Height, Angle;
                if (E.Kind == TKind::Text) {
                    X.Lines = QStringList{PlainText(S)};
                    X.HAlign = int(E.P[7]);
                    X.VAlign = int(E.P[8]);
                    // Aligned (3) and fit (5) are placed from the start; middle (4) is centred.
                    if (X.HAlign == 4) {
                        X.HAlign = 1;
                        X.VAlign = 2;
                    } else if (X.HAlign > 2) {
                        X.HAlign = 0;
                    }
                    if (X.HAlign != 0 || X.VAlign != 0) {
                        px = E.P[2];
                        py = E.P[3];
                    }
                    Height = E.P[4];
                    Angle = E.P[5];
                    X.WidthFactor = E.P[6] > 0 ? E.P[6] : 1.0;
                    X.LineSpacing = Height * 5.0 / 3.0;
                } else {
                    X.Lines = MTextLines(S);
                    Height = E.P[2];
                    Angle = E.P[3];
                    const int Att = std::clamp(int(E.P[4]), 1, 9);
                    X.HAlign = (Att - 1) % 3;
                    X.VAlign = 3 - (Att - 1) / 3;  // 3 top, 2 middle, 1 bottom
                    X.WidthFactor = 1.0;
                    X.LineSpacing = Height * 5.0 / 3.0 * (E.P[5] > 0 ? E.P[5] : 1.0);
                }
                T.Apply(px, py, X.X, X.Y);
                const double S0 = T.LinearScale();
                X.Height = std::fabs(Height) * S0;
                X.LineSpacing *= S0;
                const double dx = T.a * std::cos(Angle) + T.b * std::sin(Angle);
                const double dy = T.c * std::cos(Angle) + T.d * std::sin(Angle);
                X.Angle = std::atan2(dy, dx);
                TCADDrawing::TPrim P{TCADDrawing::TPrimKind::Text, false, Layer, Rgb,
                                     std::uint32_t(FD.FTexts.size()), 0, Empty()};
                AddBounds(P.Bounds, X.X, X.Y);
                FD.FTexts.push_back(std::move(X));
                AddPrim(P);
                break;
            }
            case TKind::Insert: {
                auto It = FBlockIndex.find(FStrings[E.First]);
                if (It == FBlockIndex.end() || ADepth >= TCADDrawing::MaxInsertDepth)
                    break;
                const std::size_t Bi = It->second;
                if (FBlocks[Bi].Expanding)
                    break;  // a block that holds itself
                const double sx = E.P[2] == 0 ? 1.0 : E.P[2], sy = E.P[3] == 0 ? 1.0 : E.P[3];
                const double Rot = E.P[4] * Pi / 180.0;
                const int Cols = std::clamp(int(E.P[5]), 1, 10000), Rows = std::clamp(int(E.P[6]), 1, 10000);
                const std::uint32_t InsRgb = Colour(E, Layer, AByBlock);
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
                        bOk = ExpandBlock(Bi, T.After(Local), Layer, InsRgb, ADepth + 1);
                    }
                }
                break;
            }
            }
            if (!bOk)
                break;
        }
        Blk.Expanding = false;
        return bOk && FD.FVertices.size() <= TCADDrawing::MaxVertices;
    }

    TCADDrawing& FD;
    std::function<void()> FTick;
    std::vector<TBlock> FBlocks;
    std::unordered_map<std::string, std::size_t> FBlockIndex;
    std::unordered_map<std::string, int> FLayerIndex;
    std::vector<TCADDrawing::TVertex> FRawVertices;
    std::vector<std::string> FStrings;
    std::string FChunk;
    std::size_t FCurrent = 0;
    std::int64_t FPoly = -1;
    std::size_t FPolyBlock = 0;
    int FEntityCount = 0;
    int FExpandLayer = -1;
    bool FTooLarge = false;
    bool FHaveExtents = false;
    TSpline FSpline;
    int FHatchLayer = 0;
    std::int32_t FHatchColour = 256;
    std::int64_t FHatchRgb = -1;
};

namespace {

// Checks the counts that make dxflib allocate (vertices of light-weight
// polylines, knots and points of splines, leader vertices, hatch loops and
// edges) against the size of the file, before dxflib sees it.
bool CountsFit(const QByteArray& Data, QString& ACause)
{
    const qint64 Size = Data.size();
    const char* p = Data.constData();
    const char* End = p + Size;
    auto NextLine = [&](const char*& s, const char*& e) {
        if (p >= End)
            return false;
        s = p;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(End - p)));
        e = nl ? nl : End;
        p = nl ? nl + 1 : End;
        return true;
    };
    auto Trim = [](const char*& s, const char*& e) {
        while (s < e && (*s == ' ' || *s == '\t' || *s == '\r'))
            ++s;
        while (e > s && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r'))
            --e;
    };
    enum { Other, LwPoly, Spline, Leader, Hatch } Kind = Other;
    const char *cs, *ce, *vs, *ve;
    bool bEof = false, bSection = false;
    while (!bEof && NextLine(cs, ce) && NextLine(vs, ve)) {
        Trim(cs, ce);
        Trim(vs, ve);
        int Code = 0;
        bool bDigits = cs < ce && ce - cs <= 6;
        for (const char* q = cs; q < ce && bDigits; ++q) {
            if (*q == '-' && q == cs)
                continue;
            if (*q < '0' || *q > '9')
                bDigits = false;
            else
                Code = Code * 10 + (*q - '0');
        }
        if (!bDigits)
            continue;
        if (Code == 0) {
            const std::string Name(vs, std::size_t(ve - vs));
            bEof = Name == "EOF";
            bSection = bSection || Name == "SECTION";
            Kind = Name == "LWPOLYLINE" ? LwPoly
                 : Name == "SPLINE"     ? Spline
                 : Name == "LEADER"     ? Leader
                 : Name == "HATCH"      ? Hatch
                                        : Other;
            continue;
        }
        const bool bCount = (Kind == LwPoly && Code == 90) || (Kind == Spline && Code >= 72 && Code <= 74) ||
                            (Kind == Leader && Code == 76) || (Kind == Hatch && Code >= 91 && Code <= 98);
        if (!bCount)
            continue;
        const double N = std::atof(std::string(vs, std::size_t(ve - vs)).c_str());
        // Every counted item takes at least two lines of a few bytes each.
        if (!(N >= 0) || N * 4 > double(End - p) + 16) {
            ACause = QStringLiteral("ett antal i filen (%1) överstiger vad resten av filen kan rymma")
                         .arg(QString::fromLatin1(vs, int(ve - vs)));
            return false;
        }
    }
    if (!bSection) {
        ACause = QStringLiteral("filen är ingen DXF-ritning");
        return false;
    }
    if (!bEof) {
        ACause = QStringLiteral("filen är avkortad (den saknar filslutsmarkering)");
        return false;
    }
    return true;
}

// The file's bytes as a stream for the parser, which tells how far it got.
class TMemoryBuffer : public std::streambuf {
public:
    explicit TMemoryBuffer(const QByteArray& AData)
    {
        char* Begin = const_cast<char*>(AData.constData());
        setg(Begin, Begin, Begin + AData.size());
    }
    std::size_t Position() const { return std::size_t(gptr() - eback()); }

protected:
    pos_type seekoff(off_type AOff, std::ios_base::seekdir ADir, std::ios_base::openmode) override
    {
        const off_type Base = ADir == std::ios_base::beg ? 0 : ADir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
        return seekpos(pos_type(Base + AOff), std::ios_base::in);
    }
    pos_type seekpos(pos_type APos, std::ios_base::openmode) override
    {
        if (APos < 0 || off_type(APos) > egptr() - eback())
            return pos_type(off_type(-1));
        setg(eback(), eback() + off_type(APos), egptr());
        return APos;
    }
};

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
    FEntityCount = 0;
    FSnapQuad.reset();
}

bool TCADDrawing::LoadFromFile(const QString& AFileName, QString& ACause, const TOnLoadProgress& AProgress)
{
    Clear();
    const auto Report = [&AProgress](int APercent) {
        if (AProgress)
            AProgress(APercent);
    };
    Report(0);
    QFile F(AFileName);
    if (!F.open(QIODevice::ReadOnly)) {
        ACause = F.errorString();
        return false;
    }
    const QByteArray Data = F.readAll();
    F.close();
    Report(5);
    if (!CountsFit(Data, ACause))
        return false;
    Report(10);
    // The parser reads the bytes just checked, not the file again.
    TMemoryBuffer Buffer(Data);
    const double Size = std::max<double>(double(Data.size()), 1.0);
    TDxfReader Reader(*this, [&] { Report(10 + int(75.0 * double(Buffer.Position()) / Size)); });
    bool bRead = false;
    try {
        DL_Dxf Dxf;
        std::istream Stream(&Buffer);
        bRead = Dxf.in(Stream, &Reader);
    } catch (const std::exception& E) {
        ACause = QStringLiteral("DXF-läsaren misslyckades: %1").arg(QString::fromLocal8Bit(E.what()));
        Clear();
        return false;
    }
    if (!bRead) {
        ACause = QStringLiteral("filen kan inte läsas som en DXF-ritning");
        Clear();
        return false;
    }
    Report(85);
    if (!Reader.Expand(ACause)) {
        Clear();
        return false;
    }
    if (FPrims.empty()) {
        ACause = QStringLiteral("filen innehåller inga ritobjekt");
        Clear();
        return false;
    }
    return true;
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
        return A.Layer < B.Layer;
    });
    S.erase(std::unique(S.begin(), S.end(),
                        [](const TSnapPoint& A, const TSnapPoint& B) {
                            return A.x == B.x && A.y == B.y && A.Layer == B.Layer;
                        }),
            S.end());
    FSnapQuad = TGenericQuad<std::intptr_t>::New(false, 32);
    for (std::size_t i = 0; i < S.size(); ++i) {
        const double x = S[i].x - FSnapOrigin.x, y = S[i].y - FSnapOrigin.y;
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
        if (!FLayers[std::size_t(P.Layer)].Visible)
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
        const int N = std::clamp(int(std::ceil(std::fabs(Sweep) / Step)), 1, 4096);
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
        if (!FLayers[std::size_t(P.Layer)].Visible)
            continue;
        if (P.Kind == TPrimKind::Text) {
            if (AOptions.ShowText)
                FTextPrims.push_back(&P - FPrims.data());
            continue;
        }
        if (P.Bounds.x2 < W.x1 || P.Bounds.x1 > W.x2 || P.Bounds.y2 < W.y1 || P.Bounds.y1 > W.y2)
            continue;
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
    QFont TextFont(QStringLiteral("Liberation Sans"));
    TextFont.setStyleHint(QFont::SansSerif);
    int FontPixels = -1;
    std::unique_ptr<QFontMetricsF> Metrics;
    std::uint32_t TextRgb = 0xFFFFFFFF;
    for (std::ptrdiff_t Index : FTextPrims) {
        const TPrim& P = FPrims[std::size_t(Index)];
        const TText& T = FTexts[P.First];
        const double Px = T.Height * PixPerUnit;
        if (Px < 2.0 || T.Lines.isEmpty())
            continue;
        // Texts whose anchor lies farther outside than their own extent are not seen.
        const double Reach = T.Height * (T.Lines.size() * 2 + 4) +
                             T.Height * T.WidthFactor * std::max<double>(1, T.Lines.first().size());
        if (P.Bounds.x1 + Reach < W.x1 || P.Bounds.x1 - Reach > W.x2 || P.Bounds.y1 + Reach < W.y1 ||
            P.Bounds.y1 - Reach > W.y2)
            continue;
        const std::uint32_t Rgb = AOptions.Monochrome ? 0 : P.Rgb;
        if (Rgb != TextRgb) {
            TextRgb = Rgb;
            ACanvas->setPen(QColor(QRgb(0xFF000000u | Rgb)));
        }
        // A capital is about 0.716 of the font's em in Arial-like faces.
        const int Size = std::max(1, int(std::lround(Px / 0.716)));
        if (Size != FontPixels) {
            FontPixels = Size;
            TextFont.setPixelSize(Size);
            ACanvas->setFont(TextFont);
            Metrics = std::make_unique<QFontMetricsF>(TextFont);
        }
        const QPoint Anchor = Pix(T.X, T.Y);
        const double Sp = T.LineSpacing * PixPerUnit;
        const double Total = Sp * double(T.Lines.size() - 1);
        // The baseline of the first line relative to the anchor (y down).
        double Y0 = 0;
        switch (T.VAlign) {
        case 1: Y0 = -Total - Metrics->descent(); break;  // bottom
        case 2: Y0 = Px / 2 - Total / 2; break;           // middle
        case 3: Y0 = Px; break;                           // top
        default: Y0 = -Total; break;                      // the baseline of the last line
        }
        const QTransform Saved = ACanvas->transform();
        ACanvas->translate(Anchor);
        ACanvas->rotate(-T.Angle * 180.0 / Pi);
        if (T.WidthFactor != 1.0)
            ACanvas->scale(T.WidthFactor, 1.0);
        for (int i = 0; i < T.Lines.size(); ++i) {
            const double Wd = Metrics->horizontalAdvance(T.Lines[i]);
            const double X = T.HAlign == 1 ? -Wd / 2 : (T.HAlign == 2 ? -Wd : 0.0);
            ACanvas->drawText(QPointF(X, Y0 + i * Sp), T.Lines[i]);
        }
        ACanvas->setTransform(Saved);
    }
    ACanvas->restore();
}
