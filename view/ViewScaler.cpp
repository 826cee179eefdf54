/*
 * Converts between world coordinates and the pixels of a view rectangle through a scale (world
 * units per pixel), per-axis signs and an origin, which is the world point at the view's left and
 * top edges. Fitting, dragging and zooming store the previous scale and origin in a bounded
 * history that RestorePreviousView takes back from the newest end. The scaler's state is written
 * and read as a tagged binary block, and a list of named world rectangles is kept and streamed
 * beside it.
 */
#include "view/ViewScaler.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Round.h"

#include <cmath>

namespace {

// The tags open the two blocks. A view list whose version differs from ViewListVersion is refused
// on reading, while the scale block's version is read but not compared.
const QString ViewScaleTag = QStringLiteral("VIEWSCALE");
const QString ViewListTag = QStringLiteral("VIEWLIST");
constexpr qint32 ViewScaleVersion = 1;
constexpr qint32 ViewListVersion = 1;
// A view in a "VIEWLIST" takes at least its name's length and four Doubles.
constexpr qint64 MinViewBytes = 4 + 4 * 8;

int Sign(double Value)
{
    return Value > 0 ? 1 : (Value < 0 ? -1 : 0);
}

// World units per pixel along one axis; a pixel extent of 0 measures nothing.
double AxisScale(double WorldExtent, int PixelExtent)
{
    return PixelExtent != 0 ? WorldExtent / double(PixelExtent) : 0.0;
}

bool IsFinite(std::initializer_list<double> Values)
{
    for (double v : Values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// ASCII letters folded to upper case; every other character kept.
QChar AsciiUpper(QChar C)
{
    const char16_t u = C.unicode();
    // 'a' (97) becomes 'A' (65); letters outside a..z, such as 'é', stay as they are, so
    // SameTextAscii compares them exactly.
    return u >= u'a' && u <= u'z' ? QChar(char16_t(u - 32)) : C;
}

bool SameTextAscii(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (AsciiUpper(A[i]) != AsciiUpper(B[i]))
            return false;
    return true;
}

}  // namespace

// --- TViewScaler --------------------------------------------------------------

TViewScaler::TViewScaler(const QRect& ViewArea, const TRRect& WorldArea) : FCreating(true)
{
    // FCreating keeps ZoomToWorld from storing the not-yet-set scale and origin; the fitted view
    // is then stored as the first history entry.
    FView = ViewArea;
    FWorld = WorldArea;
    ZoomToWorld();
    FCreating = false;
    StoreView();
}

void TViewScaler::StoreView()
{
    if (FCreating)
        return;
    FHistory.emplace_back(FScale, FOrigin);
    // Beyond MaxHistory entries the oldest is dropped, so RestorePreviousView can go back at most
    // MaxHistory steps.
    if (int(FHistory.size()) > MaxHistory)
        FHistory.pop_front();
}

void TViewScaler::CalcScale()
{
    const double sx = AxisScale(FWorld.MaxX() - FWorld.MinX(), FView.right() - FView.left());
    // On a normal QRect the top is above the bottom, so sy comes out negative and FSignY is -1:
    // pixel y grows downward while world y grows upward.
    const double sy = AxisScale(FWorld.MaxY() - FWorld.MinY(), FView.top() - FView.bottom());
    FSignX = Sign(sx);
    FSignY = Sign(sy);
    // A view without width (height) has no direction of its own on that
    // axis: it takes that of a normal window, world y up.
    if (FView.right() == FView.left())
        FSignX = 1;
    if (FView.top() == FView.bottom())
        FSignY = -1;
    // The larger of the two scales lets the whole world fit. A world of 1000 x 400 in a view with
    // left 0, right 100, top 0 and bottom 50 gives sx 10 and |sy| 8, so the scale is 10: the width
    // is filled and room is left below.
    FScale = std::fabs(sx) > std::fabs(sy) ? std::fabs(sx) : std::fabs(sy);
}

void TViewScaler::SetOriginToWorld()
{
    FOrigin = {FWorld.MinX(), FWorld.MaxY()};
}

double TViewScaler::WorldBottom() const
{
    // origin.y is the world y at the view's top edge; the view's pixel height times the scale
    // reaches the bottom edge.
    return FOrigin.y - std::abs(double(FView.top()) - double(FView.bottom())) * FScale;
}

TViewScaler::TPixelMap TViewScaler::PixelMap() const
{
    TPixelMap m;
    // A zero or NaN scale marks the map invalid.
    m.FValid = FScale > 0;
    m.FLeft = FView.left();
    m.FBottom = FView.bottom();
    m.FSignX = FSignX;
    m.FSignY = FSignY;
    m.FOriginX = FOrigin.x;
    m.FWorldBottom = WorldBottom();
    m.FScale = FScale;
    return m;
}

QPoint TViewScaler::ScalePointToView(const TRPoint& AWorldPoint) const
{
    return PixelMap()(AWorldPoint);
}

TRPoint TViewScaler::ScalePointToWorld(const QPoint& AViewPoint) const
{
    // Example: with left 0, bottom 50, scale 10, signY -1, origin x 0 and world bottom 0, pixel
    // (20, 0) gives world (200, 500).
    return {(double(AViewPoint.x()) - FView.left()) * FScale * FSignX + FOrigin.x,
            (double(AViewPoint.y()) - FView.bottom()) * FScale * FSignY + WorldBottom()};
}

QRect TViewScaler::ScaleRectToView(const TRRect& AWorldRect) const
{
    const QPoint p1 = ScalePointToView(AWorldRect.P1());
    const QPoint p2 = ScalePointToView(AWorldRect.P2());
    // QRect keeps its four edges as given: left p1.x, top p2.y, right p2.x,
    // bottom p1.y.
    return QRect(QPoint(p1.x(), p2.y()), QPoint(p2.x(), p1.y()));
}

TRRect TViewScaler::ScaleRectToWorld(const QRect& AViewRect) const
{
    return RRect(ScalePointToWorld(QPoint(AViewRect.left(), AViewRect.bottom())),
                 ScalePointToWorld(QPoint(AViewRect.right(), AViewRect.top())));
}

bool TViewScaler::WorldPointInView(const TRPoint& APoint) const
{
    // The view's own world rectangle; a point on its edge counts as inside.
    const TRRect r = ScaleRectToWorld(FView);
    return APoint.x >= r.MinX() && APoint.x <= r.MaxX() && APoint.y >= r.MinY() && APoint.y <= r.MaxY();
}

void TViewScaler::DragView(int XDist, int YDist)
{
    StoreView();
    // The origin moves by the pixel distance times the scale on both axes; the scale is unchanged.
    FOrigin.x += XDist * FScale;
    FOrigin.y += YDist * FScale;
}

void TViewScaler::ZoomRect(const QRect& NewViewRect)
{
    StoreView();
    // An empty rectangle, or one covering less than MinZoomExtent world units, leaves the scale
    // and origin unchanged.
    if (NewViewRect.left() == NewViewRect.right() || NewViewRect.top() == NewViewRect.bottom())
        return;
    const TRRect w = ScaleRectToWorld(NewViewRect);
    if (w.Width() < MinZoomExtent || w.Height() < MinZoomExtent)
        return;
    // The picked rectangle's upper left becomes the origin, and the larger axis scale lets all of
    // it fit in the view.
    FOrigin = w.UpperLeft();
    const double sx = std::fabs(AxisScale(w.MaxX() - w.MinX(), FView.right() - FView.left()));
    const double sy = std::fabs(AxisScale(w.MaxY() - w.MinY(), FView.top() - FView.bottom()));
    FScale = sx > sy ? sx : sy;
}

void TViewScaler::Zoom(double AZoomFactor)
{
    const TRPoint a = ScalePointToWorld(QPoint(FView.left(), FView.bottom()));
    const TRPoint b = ScalePointToWorld(QPoint(FView.right(), FView.top()));
    const double hw = (b.x - a.x) / 2;
    const double hh = (b.y - a.y) / 2;
    // Written as "not at least" so that a NaN refuses too.
    if (!(hw * AZoomFactor >= MinZoomExtent) || !(hh * AZoomFactor >= MinZoomExtent))
        return;
    StoreView();
    // Keeps the centre fixed: a view showing x 0..100 (hw 50) zoomed by a factor of 2 moves
    // origin.x to -50 and doubles the scale, so x -50..150 is shown around the same centre, 50.
    FOrigin.x += hw - hw * AZoomFactor;
    FOrigin.y -= hh - hh * AZoomFactor;
    FScale *= AZoomFactor;
}

void TViewScaler::ZoomPoint(const QPoint& APoint, double AZoomFactor)
{
    const TRPoint w1 = ScalePointToWorld(APoint);
    // The world point under APoint is measured before and after the zoom, and the origin is
    // shifted back by the difference, so that point stays under APoint. A refused zoom gives no
    // difference.
    Zoom(AZoomFactor);
    const TRPoint w2 = ScalePointToWorld(APoint);
    FOrigin.x -= w2.x - w1.x;
    FOrigin.y -= w2.y - w1.y;
}

void TViewScaler::ZoomToWorld()
{
    StoreView();
    SetOriginToWorld();
    CalcScale();
}

void TViewScaler::RestorePreviousView()
{
    if (FHistory.empty())
        return;
    // Popping does not store the current view, so repeated calls walk back through the history
    // until it is empty.
    FScale = FHistory.back().Scale();
    FOrigin = FHistory.back().Origin();
    FHistory.pop_back();
}

void TViewScaler::SetViewRect(const QRect& AViewRect)
{
    // Only a scaler that has no positive scale yet (such as one made with an empty view) is fitted
    // to the world. Otherwise the scale and origin stay, so resizing shows more or less world at
    // the same scale with the top-left corner fixed. No history entry is made.
    const bool bFit = !(FScale > 0) && AViewRect.left() != AViewRect.right() && AViewRect.top() != AViewRect.bottom();
    FView = AViewRect;
    if (bFit) {
        SetOriginToWorld();
        CalcScale();
    }
}

void TViewScaler::ChangeWorldRect(const TRRect& AWorldRect)
{
    FWorld = AWorldRect;
    ZoomToWorld();
}

void TViewScaler::SetWorldRect(const TRRect& AWorldRect)
{
    ChangeWorldRect(AWorldRect);
    // The fit in ChangeWorldRect stores the old view first; ClearHistory comes after it.
    ClearHistory();
}

void TViewScaler::SaveSettingsToStream(QIODevice* AStream) const
{
    TBinaryStreamer bs(AStream);
    bs.WriteHeader(ViewScaleTag, ViewScaleVersion);
    // The order is world x min, x max, y min, y max, then origin x and y, scale and signs;
    // ReadSettingsFromStream reads the same order.
    bs.SetStreamDouble(FWorld.MinX());
    bs.SetStreamDouble(FWorld.MaxX());
    bs.SetStreamDouble(FWorld.MinY());
    bs.SetStreamDouble(FWorld.MaxY());
    bs.SetStreamDouble(FOrigin.x);
    bs.SetStreamDouble(FOrigin.y);
    bs.SetStreamDouble(FScale);
    bs.SetStreamInteger(FSignX);
    bs.SetStreamInteger(FSignY);
    bs.WriteEndMarker();
}

bool TViewScaler::ReadSettingsFromStream(QIODevice* AStream)
{
    TBinaryStreamer bs(AStream);
    qint32 version = -1;
    if (!bs.ReadHeader(ViewScaleTag, version)) {
        // Project files of the 8-bit era store the block without a header.
        bs.SetANSI(true);
        bs.RestorePos();
    }
    TRRect world;
    world.x1 = bs.GetStreamDouble();
    world.x2 = bs.GetStreamDouble();
    world.y1 = bs.GetStreamDouble();
    world.y2 = bs.GetStreamDouble();
    world.Normalize();
    const TRPoint origin{bs.GetStreamDouble(), bs.GetStreamDouble()};
    const double scale = bs.GetStreamDouble();
    const qint32 signX = bs.GetStreamInteger();
    const qint32 signY = bs.GetStreamInteger();
    // All values are read and checked before any member is set, so a block that fails leaves the
    // scaler as it was. The view rectangle and the history are not read.
    if (!bs.ReadEndMarker())
        return false;
    if (!IsFinite({world.x1, world.y1, world.x2, world.y2, origin.x, origin.y, scale}) || !(scale > 0) ||
        (signX != 1 && signX != -1) || (signY != 1 && signY != -1))
        return false;
    FWorld = world;
    FOrigin = origin;
    FScale = scale;
    FSignX = signX;
    FSignY = signY;
    return true;
}

// --- TViewInfo, TViewList -----------------------------------------------------

void TViewInfo::ApplyScaleFactor(double aValue)
{
    // Both corners are scaled about the world point (0, 0).
    FRect.x1 *= aValue;
    FRect.y1 *= aValue;
    FRect.x2 *= aValue;
    FRect.y2 *= aValue;
}

TViewInfo* TViewList::New(const QString& AName)
{
    FItems.push_back(std::make_unique<TViewInfo>());
    FItems.back()->SetName(AName);
    // The list owns the view; the returned pointer stays valid until the view is removed from the
    // list.
    return FItems.back().get();
}

void TViewList::Delete(int Index)
{
    // An index out of range is ignored.
    if (Index >= 0 && Index < Count())
        FItems.erase(FItems.begin() + Index);
}

bool TViewList::FindByName(const QString& AName, int& aIndex) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameTextAscii(FItems[size_t(i)]->Name(), AName)) {
            aIndex = i;
            return true;
        }
    aIndex = -1;
    return false;
}

void TViewList::WriteToStream(QIODevice* aStream) const
{
    TBinaryStreamer bs(aStream);
    bs.WriteHeader(ViewListTag, ViewListVersion);
    bs.SetStreamInteger(qint32(FItems.size()));
    for (const auto& v : FItems) {
        bs.SetStreamString(v->Name());
        bs.SetStreamDouble(v->Rect().MinX());
        bs.SetStreamDouble(v->Rect().MaxX());
        bs.SetStreamDouble(v->Rect().MinY());
        bs.SetStreamDouble(v->Rect().MaxY());
    }
    bs.WriteEndMarker();
}

bool TViewList::ReadFromStream(QIODevice* aStream)
{
    // The list is emptied before reading, so a stream that fails midway leaves the views read
    // before the failure.
    Clear();
    TBinaryStreamer bs(aStream);
    qint32 version = -1;
    if (!bs.ReadHeader(ViewListTag, version) || version != ViewListVersion)
        return false;
    const qint32 n = bs.GetStreamInteger();
    // The count is checked against MinViewBytes per view before any view is made.
    if (bs.ErrorEncountered() || !bs.CountFits(n, MinViewBytes))
        return false;
    for (qint32 i = 0; i < n; ++i) {
        const QString name = bs.GetStreamString();
        TRRect r;
        r.x1 = bs.GetStreamDouble();
        r.x2 = bs.GetStreamDouble();
        r.y1 = bs.GetStreamDouble();
        r.y2 = bs.GetStreamDouble();
        if (bs.ErrorEncountered())
            return false;
        r.Normalize();
        New(name)->SetRect(r);
    }
    // The end marker decides the result after all the views have been added.
    return bs.ReadEndMarker();
}
