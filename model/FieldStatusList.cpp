/*
 * Keeps the grid's column statuses in a vector of owned statuses, found by position or by name
 * regardless of letter case. SetFieldsFromGDI brings the list into line with a record in two
 * passes. The first drops statuses whose field the record lacks. The second walks the record's
 * flattened fields in order, inserting a status for each new field and swapping known ones into
 * place. SaveToStream and LoadFromStream write and read the "FLDSTATUS" block as a count, then
 * name, header, visibility and width per status, closed by an end marker.
 */
#include "model/FieldStatusList.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_GDIRecord.h"
#include "model/QIRGlobalVar.h"

#include <algorithm>
#include <utility>

namespace {
const QString StatusTag = QStringLiteral("FLDSTATUS");
// The smallest status: two empty strings, a Boolean and an Integer.
constexpr qint64 MinStatusBytes = 4 + 4 + 1 + 4;
} // namespace

TFieldStatus* TFieldStatusList::GetStatus(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return FFields[size_t(AIndex)].get();
}

int TFieldStatusList::IndexOf(const QString& AFieldName) const
{
    for (int I = 0; I < Count(); ++I)
        if (FFields[size_t(I)]->FieldName().compare(AFieldName, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

TFieldStatus* TFieldStatusList::GetByName(const QString& AFieldName) const
{
    const int I = IndexOf(AFieldName);
    return I < 0 ? nullptr : FFields[size_t(I)].get();
}

int TFieldStatusList::NrFieldsVisible() const
{
    return int(std::count_if(FFields.begin(), FFields.end(), [](const auto& S) { return S->Visible(); }));
}

void TFieldStatusList::SetFieldsFromGDI(const TGDIRecord& ARecord)
{
    // Walks backwards so that erasing an entry does not shift the entries still to be checked.
    for (int I = Count() - 1; I >= 0; --I) {
        TGDIField* F = nullptr;
        if (!ARecord.FindField(FFields[size_t(I)]->FieldName(), F))
            FFields.erase(FFields.begin() + I);
    }
    const int N = ARecord.FieldCount(true);
    for (int I = 0; I < N; ++I) {
        const TGDIField* F = ARecord.GetField(I);
        const int Pos = IndexOf(F->FieldName());
        if (Pos < 0) {
            auto S = std::make_unique<TFieldStatus>(F->FieldName(), F->ShortDesc());
            // As wide as its values or its header, whichever is longer: a
            // narrow number (a level, "-200.0") keeps its header readable.
            int Width = 8 * std::max<int>(F->TextLength(), int(F->ShortDesc().size()));
            // For example, a text length of 6 and a header of 14 characters give 8 * 14 = 112
            // pixels, which a number field cuts to 85.
            if (F->DataType() != gdtString)
                Width = std::min(Width, 85);
            S->SetWidth(Width);
            // The insert position is clamped to the end of the vector.
            FFields.insert(FFields.begin() + std::min(I, Count()), std::move(S));
        } else {
            FFields[size_t(Pos)]->SetFieldHeader(F->ShortDesc());
            if (Pos != I && I < Count())
                std::swap(FFields[size_t(Pos)], FFields[size_t(I)]);
        }
    }
}

void TFieldStatusList::SaveToStream(QIODevice* AStream) const
{
    TBinaryStreamer BS(AStream);
    BS.WriteHeader(StatusTag, BlockVersion);
    BS.SetStreamInteger(Count());
    for (const auto& S : FFields) {
        BS.SetStreamString(S->FieldName());
        BS.SetStreamString(S->FieldHeader());
        BS.SetStreamBoolean(S->Visible());
        BS.SetStreamInteger(S->Width());
    }
    BS.WriteEndMarker();
}

bool TFieldStatusList::LoadFromStream(QIODevice* AStream)
{
    // Cleared first, so on a false return the list holds only the statuses read whole before the
    // failure.
    Clear();
    TBinaryStreamer BS(AStream);
    TAnsiStringsScope Ansi(BS);
    qint32 Version = -1;
    if (!BS.ReadHeader(StatusTag, Version)) {
        // A matching tag whose version cannot be read is damage, not another block.
        return false;
    }
    if (Version != BlockVersion)
        return true;
    const qint32 N = BS.GetStreamInteger();
    // A stream of known size must hold at least 13 bytes per status, so a count of 1000 with 500
    // bytes left is refused before any status is made. A sequential stream has no known size, and
    // the -1 turns this check off.
    const qint64 Left = AStream->isSequential() ? -1 : AStream->size() - AStream->pos();
    if (BS.ErrorEncountered() || N < 0 || (Left >= 0 && qint64(N) * MinStatusBytes > Left))
        return false;
    for (qint32 I = 0; I < N; ++I) {
        const QString Name = BS.GetStreamString();
        const QString Header = BS.GetStreamString();
        auto S = std::make_unique<TFieldStatus>(Name, Header);
        S->SetVisible(BS.GetStreamBoolean());
        S->SetWidth(BS.GetStreamInteger());
        // Only a status read whole is kept.
        if (BS.ErrorEncountered())
            return false;
        FFields.push_back(std::move(S));
    }
    // True only when the end marker follows the last status.
    return BS.ReadEndMarker();
}
