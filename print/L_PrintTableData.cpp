/*
 * Keeps a printed table's cells and per-column settings in one shape: every header and body row
 * has NrCols cells, and the width, alignment and wrap lists have NrCols entries. SetNrCols is the
 * only place the column count changes; it only grows, and it widens every row and per-column list
 * together. Adding rows and setting whole column lists call it first, so nothing can index past
 * the end. Single-cell and single-column accessors check bounds and read defaults or write nothing
 * outside the table. ShowLine decides from the chosen index lists which grid lines are drawn.
 */
#include "print/L_PrintTableData.h"

// Only the family, the point size and the colour are set; the rest of the QFont keeps its
// defaults.
TPrintFont TPrintFont::Default()
{
    TPrintFont f;
    f.Font = QFont(QStringLiteral("Courier New"));
    f.Font.setPointSize(11);
    f.Colour = Qt::black;
    return f;
}

namespace {

// Both the row and the column are checked, so a short or missing row reads as an empty string
// rather than an out-of-range access.
QString CellOf(const std::vector<QStringList>& ARows, int ARow, int ACol)
{
    if (ARow < 0 || ARow >= int(ARows.size()) || ACol < 0 || ACol >= ARows[size_t(ARow)].size())
        return QString();
    return ARows[size_t(ARow)][ACol];
}

void SetCellOf(std::vector<QStringList>& ARows, int ARow, int ACol, const QString& AVal)
{
    if (ARow < 0 || ARow >= int(ARows.size()) || ACol < 0 || ACol >= ARows[size_t(ARow)].size())
        return;
    ARows[size_t(ARow)][ACol] = AVal;
}

QStringList EmptyRow(int ACount)
{
    QStringList r;
    r.reserve(ACount);
    for (int i = 0; i < ACount; ++i)
        r.append(QString());
    return r;
}

// A null AFont leaves the field as it was, which may still be null. Otherwise the field is created
// on first use and then takes a copy of *AFont, so the Default() value it is created with is
// overwritten at once.
void SetFont(std::unique_ptr<TPrintFont>& AField, const TPrintFont* AFont)
{
    if (AFont == nullptr)
        return;
    if (!AField)
        AField = std::make_unique<TPrintFont>(TPrintFont::Default());
    *AField = *AFont;
}

} // namespace

int TPrintTableData::AddTo(std::vector<QStringList>& ARows, const QStringList& ATexts)
{
    // More texts than columns widens the whole table first; for example, 5 texts added to a
    // 3-column table make every header and body row 5 cells wide.
    if (ATexts.size() > FNrCols)
        SetNrCols(int(ATexts.size()));
    // With fewer texts than columns, the trailing cells stay empty.
    QStringList r = EmptyRow(FNrCols);
    for (int i = 0; i < ATexts.size(); ++i)
        r[i] = ATexts[i];
    ARows.push_back(std::move(r));
    // The new row is last, so its index is the size less one.
    return int(ARows.size()) - 1;
}

int TPrintTableData::AddHeaderRow(const QStringList& AHead) { return AddTo(FHeaderRows, AHead); }
int TPrintTableData::AddRow(const QStringList& ARow) { return AddTo(FRows, ARow); }

QString TPrintTableData::GetHead(int ARow, int ACol) const { return CellOf(FHeaderRows, ARow, ACol); }
void TPrintTableData::SetHead(int ARow, int ACol, const QString& AVal) { SetCellOf(FHeaderRows, ARow, ACol, AVal); }
QString TPrintTableData::GetCell(int ARow, int ACol) const { return CellOf(FRows, ARow, ACol); }
void TPrintTableData::SetCell(int ARow, int ACol, const QString& AVal) { SetCellOf(FRows, ARow, ACol, AVal); }

void TPrintTableData::SetColumnWidth(const std::vector<double>& AColWidth)
{
    // Because SetNrCols only grows, a list shorter than NrCols sets only the first columns and
    // leaves the others unchanged.
    SetNrCols(int(AColWidth.size()));
    for (size_t i = 0; i < AColWidth.size(); ++i)
        FColumnWidth[i] = AColWidth[i];
}

void TPrintTableData::SetAlignment(const std::vector<TPrintAlignment>& AAlign)
{
    SetNrCols(int(AAlign.size()));
    for (size_t i = 0; i < AAlign.size(); ++i)
        FAlignment[i] = AAlign[i];
}

void TPrintTableData::SetMultiline(const std::vector<bool>& AML)
{
    SetNrCols(int(AML.size()));
    for (size_t i = 0; i < AML.size(); ++i)
        FMultiline[i] = AML[i];
}

double TPrintTableData::GetColWidth(int ACol) const
{
    return ACol >= 0 && ACol < FNrCols ? FColumnWidth[size_t(ACol)] : 0.0;
}

void TPrintTableData::SetColWidth(int ACol, double AVal)
{
    if (ACol >= 0 && ACol < FNrCols)
        FColumnWidth[size_t(ACol)] = AVal;
}

TPrintAlignment TPrintTableData::GetAlignment(int ACol) const
{
    return ACol >= 0 && ACol < FNrCols ? FAlignment[size_t(ACol)] : paLeft;
}

void TPrintTableData::SetAlignmentVal(int ACol, TPrintAlignment AVal)
{
    if (ACol >= 0 && ACol < FNrCols)
        FAlignment[size_t(ACol)] = AVal;
}

bool TPrintTableData::GetMultiline(int ACol) const
{
    return ACol >= 0 && ACol < FNrCols && FMultiline[size_t(ACol)];
}

void TPrintTableData::SetMultiLineVal(int ACol, bool AVal)
{
    if (ACol >= 0 && ACol < FNrCols)
        FMultiline[size_t(ACol)] = AVal;
}

void TPrintTableData::SetHeaderFont(const TPrintFont* AFont) { SetFont(FHeaderFont, AFont); }
void TPrintTableData::SetBodyFont(const TPrintFont* AFont) { SetFont(FBodyFont, AFont); }

void TPrintTableData::SetNrCols(int Value)
{
    // A smaller or equal count is ignored, so no cell text or column setting is ever lost here.
    if (Value <= FNrCols)
        return;
    for (auto* rows : {&FHeaderRows, &FRows})
        for (QStringList& r : *rows)
            while (r.size() < Value)
                r.append(QString());
    FColumnWidth.resize(size_t(Value), 0.0);
    // New columns start right-aligned, while GetAlignment reports paLeft for indices outside the
    // table.
    FAlignment.resize(size_t(Value), paRight);
    FMultiline.resize(size_t(Value), false);
    FNrCols = Value;
}

void TPrintTableData::SetNrHeaderRows(int Value)
{
    // A negative count counts as zero. Shrinking drops the last header rows, and growing appends
    // empty rows NrCols cells wide.
    Value = qMax(0, Value);
    if (Value < NrHeaderRows())
        FHeaderRows.resize(size_t(Value));
    while (NrHeaderRows() < Value)
        FHeaderRows.push_back(EmptyRow(FNrCols));
}

void TPrintTableData::Clear()
{
    FHeaderRows.clear();
    FRows.clear();
    FHeadColLines.clear();
    FHeadRowLines.clear();
    FBodyColLines.clear();
    FBodyRowLines.clear();
}

bool TPrintTableData::ShowLine(TShowLine AHeadBody, TShowLine ARowCol, int AIndex) const
{
    const std::vector<int>* lines;
    int n;
    if (ARowCol == slCol) {
        lines = AHeadBody == slHead ? &FHeadColLines : &FBodyColLines;
        // Vertical lines are indexed over the columns, horizontal ones over the rows of the chosen
        // part.
        n = FNrCols;
    } else {
        lines = AHeadBody == slHead ? &FHeadRowLines : &FBodyRowLines;
        n = AHeadBody == slHead ? NrHeaderRows() : NrRows();
    }
    // With no lines chosen the answer is FShowGrid; once any line is chosen, only matching indices
    // are drawn, whatever FShowGrid says.
    bool result = FShowGrid && lines->empty();
    for (int e : *lines)
        if (AIndex == e || AIndex == n + e + 1)
            result = true;
    return result;
}
