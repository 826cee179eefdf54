#pragma once
// Helpers shared by the tests of the drawing view form and its hit tester:
// elements made from world vertices, and a stand-in for the project sections
// that answers the can-select request.

#include "geometry/L_GeoInfo.h"
#include "model/L_ElementData.h"
#include "model/Observer.h"

#include <initializer_list>
#include <memory>
#include <set>

struct WorldXY {
    double x, y;
};

// A plain element of the type code with the shape and vertices given (height
// 0, ground level 0) and a new ID.
inline std::unique_ptr<TElementData> MakeElement(TGeoShape Shape, std::initializer_list<WorldXY> Vertices,
                                                 int Type = etWorkArea)
{
    auto e = std::make_unique<TElementData>(Type, 0);
    e->Geometry()->SetShape(Shape);
    for (const WorldXY& v : Vertices)
        e->Geometry()->Add(v.x, v.y, 0, 0);
    return e;
}

// Agrees to the selection of every element but the hidden ones, while it
// lives.
class TCanSelectStandIn {
public:
    TCanSelectStandIn()
        : FMethod(GetObserver().RegisterMethod(omtRequestCanSelectElement,
                                               TOnRequestCanSelectMethod([this](int ID) { return !Hidden.count(ID); })))
    {
    }
    std::set<int> Hidden;

private:
    std::unique_ptr<TObserverMethod> FMethod;
};
