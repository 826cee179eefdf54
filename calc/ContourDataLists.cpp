/*
 * Holds a contour result as two owning lists: contour areas, each a polygon with its value band,
 * and isolines, each a polyline with its value. Each entry owns its geometry, and each list owns
 * its entries through unique_ptr. Callers get raw pointers that stay valid until the entry is
 * removed or the list is cleared. Diagnostic shape output goes through TDebugShapeFile.
 */
#include "calc/ContourDataLists.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_Strings.h"
#include "geometry/DebugShapeFile.h"

#include <iterator>

// Default float formatting: general notation, up to 15 significant digits.
static QString DefaultFloatText(double Value) { return FloatToStrDigits(Value, -1); }

TContourArea::TContourArea(int AID, double AFromVal, double AToVal)
    : FID(AID), FMinVal(AFromVal), FMaxVal(AToVal), FContour(std::make_unique<TGeometry>(gsPolygon, hdRelative))
{
}

TContourArea::~TContourArea() = default;

TContourAreaList::TContourAreaList() = default;
TContourAreaList::~TContourAreaList() = default;

TContourArea* TContourAreaList::GetArea(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EArgumentOutOfRangeException();
    // The check above rules out negative indexes, so the size_t conversion is always in range.
    return FList[std::size_t(AIndex)].get();
}

void TContourAreaList::Clear() { FList.clear(); }

TContourArea* TContourAreaList::AddContour(int AID, double FromVal, double ToVal)
{
    FList.push_back(std::make_unique<TContourArea>(AID, FromVal, ToVal));
    // The returned pointer addresses the heap object, not the vector slot. It survives later
    // push_backs that reallocate the vector.
    return FList.back().get();
}

void TContourAreaList::Append(TContourAreaList& AOther)
{
    // Without this guard, the insert would read the range it is growing, and the clear would then
    // wipe this list.
    if (&AOther == this)
        return;
    // Move iterators hand over ownership. For example, 2 areas plus 3 from AOther give 5 here, and
    // AOther is cleared to 0.
    FList.insert(FList.end(), std::make_move_iterator(AOther.FList.begin()),
                 std::make_move_iterator(AOther.FList.end()));
    AOther.FList.clear();
}

void TContourAreaList::RemoveEmptyAreas()
{
    // One pass: erasing one by one is quadratic in the many pieces a large
    // calculation leaves empty.
    std::erase_if(FList, [](const std::unique_ptr<TContourArea>& A) { return A->Contour().Count() == 0; });
}

void TContourAreaList::WriteToDebug(const QString& aFilename) const
{
    std::unique_ptr<TDebugShapeFile> dsf;
    // If the debug file cannot be created, nothing is written and no exception is raised.
    if (!TDebugShapeFile::New(aFilename, dstPolygon, dsf))
        return;
    for (const auto& A : FList)
        dsf->AddItem(&A->Contour(), DefaultFloatText(A->FromVal()) + QStringLiteral(" - ") +
                                        DefaultFloatText(A->ToVal()));
}

TIsoLine::TIsoLine(int AID, double AValue)
    : FID(AID), FVal(AValue), FLine(std::make_unique<TGeometry>(gsPolyline, hdRelative))
{
}

TIsoLine::~TIsoLine() = default;

TIsoLineList::TIsoLineList() = default;
TIsoLineList::~TIsoLineList() { Clear(); }

void TIsoLineList::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

TIsoLine* TIsoLineList::GetLine(int AIndex) const
{
    CheckIndex(AIndex);
    return FList[std::size_t(AIndex)].get();
}

TIsoLine* TIsoLineList::AddLine(int AID, double AVal)
{
    FList.push_back(std::make_unique<TIsoLine>(AID, AVal));
    return FList.back().get();
}

void TIsoLineList::Delete(int AIndex)
{
    CheckIndex(AIndex);
    // Later lines shift down one index, but pointers to them stay valid.
    FList.erase(FList.begin() + AIndex);
}

void TIsoLineList::RemoveEmptyLines()
{
    std::erase_if(FList, [](const std::unique_ptr<TIsoLine>& L) { return L->Line().Count() == 0; });
}

void TIsoLineList::Clear()
{
    FList.clear();
}

void TIsoLineList::WriteToDebug(const QString& aFilename) const
{
    std::unique_ptr<TDebugShapeFile> dsf;
    if (!TDebugShapeFile::New(aFilename, dstPolyline, dsf))
        return;
    for (const auto& L : FList)
        dsf->AddItem(&L->Line(), DefaultFloatText(L->Value()));
}
