#pragma once
// The enumerations of the drawing view: point symbols, label alignment and
// placement, what is written at the vertices of a geometry, and the input
// states of the drawing view form.

#include <cstdint>

// The symbol drawn at a point.
enum TPointStyle : std::uint8_t { ptNone, ptPoint, ptReceiver, ptStar, ptCircle, ptSquare, ptTriangle };

// Which point of a text box lies on its anchor: first word horizontal, second
// vertical (laCenter: both centred).
enum TLabelAlignment : std::uint8_t {
    laLeftBottom,
    laLeftTop,
    laCenter,
    laRightBottom,
    laRightTop,
    laLeftCenter,
    laRightCenter,
    laCenterBottom,
    laCenterTop
};

// Where a label goes along a line.
enum TGeometryLabelPosition : std::uint8_t { glpHalfway, glpFirstNode, glpLastNode, glpFirstAndLastNode, glpEveryNode };

// What is written at the vertices of a geometry.
enum TGeometryLabelType : std::uint8_t { gltGround, gltHeight, gltGroundAndHeight, gltNodeNr };

// The input states of the drawing view form.
enum TViewFormState : std::uint8_t {
    stNotActive,
    stInputItem,
    stResizeItem,
    stMoveItem,
    stMoveMultiple,
    stAddAreaPoint,
    stRemoveAreaPoint,
    stAddPolyPoint,
    stRemovePolyPoint,
    stSplitPoly,
    stJoinPoly,
    stConnectPolyAv,
    stConnectPolyInt,
    stMeasureDistance,
    stCreateParallel,
    stZoom,
    stPan,
    stRotateSelection,
    stWaitMove,
    stWaitSelWin,
    stSelWin,
    stSelPolygon,
    stEatDbl,
    stWaitSelect
};
