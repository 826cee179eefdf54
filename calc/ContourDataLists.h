#pragma once
// The containers of a contour result: contour areas (one polygon of one
// contour class with the class's value band) and contour lines (one polyline
// of one class with its value), each in an owning list. The ID of an area or
// a line is the index of its contour class in the settings' class list.

#include "geometry/L_GeoInfo.h"

#include <QString>

#include <memory>
#include <vector>

class TContourArea : public TObject {
public:
    // An empty gsPolygon (hdRelative) for the band AFromVal .. AToVal.
    TContourArea(int AID, double AFromVal, double AToVal);
    ~TContourArea() override;
    TContourArea(const TContourArea&) = delete;
    TContourArea& operator=(const TContourArea&) = delete;

    int ID() const noexcept { return FID; }
    double FromVal() const noexcept { return FMinVal; }
    double ToVal() const noexcept { return FMaxVal; }
    // The polygon; may carry holes in the way a geometry does.
    TGeometry& Contour() const noexcept { return *FContour; }

private:
    int FID;
    double FMinVal;
    double FMaxVal;
    std::unique_ptr<TGeometry> FContour;
};

class TContourAreaList : public TObject {
public:
    TContourAreaList();
    ~TContourAreaList() override;
    TContourAreaList(const TContourAreaList&) = delete;
    TContourAreaList& operator=(const TContourAreaList&) = delete;

    int Count() const noexcept { return static_cast<int>(FList.size()); }
    // EArgumentOutOfRangeException outside 0 .. Count - 1.
    TContourArea* Areas(int AIndex) const { return GetArea(AIndex); }

    void Clear();
    // A new area appended to the list.
    TContourArea* AddContour(int AID, double FromVal, double ToVal);
    // Moves every area of AOther, in its order, to the end of this list;
    // AOther is left empty.
    void Append(TContourAreaList& AOther);
    // Frees every area whose contour has no vertices; the others keep their
    // order.
    void RemoveEmptyAreas();
    // One diagnostic polygon per area, its text "from - to" (only while
    // diagnostic output is switched on).
    void WriteToDebug(const QString& aFilename) const;

private:
    TContourArea* GetArea(int AIndex) const;

    std::vector<std::unique_ptr<TContourArea>> FList;
};

class TIsoLine : public TObject {
public:
    // An empty gsPolyline (hdRelative) of the value AValue.
    TIsoLine(int AID, double AValue);
    ~TIsoLine() override;
    TIsoLine(const TIsoLine&) = delete;
    TIsoLine& operator=(const TIsoLine&) = delete;

    int ID() const noexcept { return FID; }
    double Value() const noexcept { return FVal; }
    TGeometry& Line() const noexcept { return *FLine; }

private:
    int FID;
    double FVal;
    std::unique_ptr<TGeometry> FLine;
};

class TIsoLineList : public TObject {
public:
    TIsoLineList();
    ~TIsoLineList() override;
    TIsoLineList(const TIsoLineList&) = delete;
    TIsoLineList& operator=(const TIsoLineList&) = delete;

    int Count() const noexcept { return static_cast<int>(FList.size()); }
    // EListError "List index out of bounds (n)" outside 0 .. Count - 1.
    TIsoLine* Lines(int AIndex) const { return GetLine(AIndex); }

    // A new line appended to the list.
    TIsoLine* AddLine(int AID, double AVal);
    // Frees line AIndex and removes it (EListError outside the list).
    void Delete(int AIndex);
    // Frees every line without vertices; the others keep their order.
    void RemoveEmptyLines();
    void Clear();
    // One diagnostic polyline per line, its text the value (only while
    // diagnostic output is switched on); SaveToDebugShape names the file
    // "IsoLines".
    void WriteToDebug(const QString& aFilename) const;
    void SaveToDebugShape() const { WriteToDebug(QStringLiteral("IsoLines")); }

private:
    TIsoLine* GetLine(int AIndex) const;
    void CheckIndex(int AIndex) const;

    std::vector<std::unique_ptr<TIsoLine>> FList;
};
