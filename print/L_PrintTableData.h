#pragma once
// The contents and layout of a printed table: header rows and body rows of
// texts, column widths (centimetres), alignments and word wrap per column,
// fonts, cell padding, fixed row heights and the choice of grid lines. The
// sections fill one and hand it to the print job, whose table printer lays it
// out on the pages.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <vector>

// Horizontal alignment of a table column or of a graphics area on the page.
enum TPrintAlignment { paRight, paCenter, paLeft };

// slHead or slBody: the part of the table a grid line belongs to; slRow or
// slCol: a horizontal line (between rows) or a vertical one (between columns).
enum TShowLine { slHead, slBody, slRow, slCol };

// A printed font: a font in points with its colour.
struct TPrintFont {
    QFont Font;
    QColor Colour = Qt::black;

    // "Courier New", 11 points, black: the default font of the print pages.
    static TPrintFont Default();
};

class TPrintTableData {
public:
    TPrintTableData() = default;
    TPrintTableData(const TPrintTableData&) = delete;
    TPrintTableData& operator=(const TPrintTableData&) = delete;

    // Append a row of NrCols cells holding the texts from the first column on
    // (NrCols first grows to the number of texts); the new row's index.
    int AddHeaderRow(const QStringList& AHead = {});
    int AddRow(const QStringList& ARow = {});

    // Outside the table: read empty, write nothing.
    QString GetHead(int ARow, int ACol) const;
    void SetHead(int ARow, int ACol, const QString& AVal);
    QString GetCell(int ARow, int ACol) const;
    void SetCell(int ARow, int ACol, const QString& AVal);

    // NrCols grows to the list's length; the first columns take its values.
    void SetColumnWidth(const std::vector<double>& AColWidth);
    void SetAlignment(const std::vector<TPrintAlignment>& AAlign);
    void SetMultiline(const std::vector<bool>& AML);

    // Outside the columns: 0.0, paLeft and false; setters do nothing.
    double GetColWidth(int ACol) const;
    void SetColWidth(int ACol, double AVal);
    TPrintAlignment GetAlignment(int ACol) const;
    void SetAlignmentVal(int ACol, TPrintAlignment AVal);
    bool GetMultiline(int ACol) const;
    void SetMultiLineVal(int ACol, bool AVal);

    // The grid lines drawn of one part and direction, when chosen explicitly;
    // a negative index counts from the end (-1 is the last line).
    void SetHeadColLines(const std::vector<int>& ALines) { FHeadColLines = ALines; }
    void SetHeadRowLines(const std::vector<int>& ALines) { FHeadRowLines = ALines; }
    void SetBodyColLines(const std::vector<int>& ALines) { FBodyColLines = ALines; }
    void SetBodyRowLines(const std::vector<int>& ALines) { FBodyRowLines = ALines; }

    // Null until first set.
    const TPrintFont* HeaderFont() const { return FHeaderFont.get(); }
    const TPrintFont* BodyFont() const { return FBodyFont.get(); }
    void SetHeaderFont(const TPrintFont* AFont);
    void SetBodyFont(const TPrintFont* AFont);
    void SetHeaderFont(const TPrintFont& AFont) { SetHeaderFont(&AFont); }
    void SetBodyFont(const TPrintFont& AFont) { SetBodyFont(&AFont); }

    bool ShowGrid() const { return FShowGrid; }
    void SetShowGrid(bool Value) { FShowGrid = Value; }
    // Inner padding of every cell, centimetres.
    double CellPadHorz() const { return FCellPadHorz; }
    void SetCellPadHorz(double Value) { FCellPadHorz = Value; }
    double CellPadVert() const { return FCellPadVert; }
    void SetCellPadVert(double Value) { FCellPadVert = Value; }
    // Fixed row heights in centimetres; 0: from the font.
    double HeaderRowHeight() const { return FHeaderRowHeight; }
    void SetHeaderRowHeight(double Value) { FHeaderRowHeight = Value; }
    double BodyRowHeight() const { return FBodyRowHeight; }
    void SetBodyRowHeight(double Value) { FBodyRowHeight = Value; }

    int NrCols() const { return FNrCols; }
    // Only grows: rows and column lists widen with empty cells, widths 0.0,
    // alignments paRight and no word wrap.
    void SetNrCols(int Value);
    int NrHeaderRows() const { return int(FHeaderRows.size()); }
    // That many header rows; cells that remain keep their texts.
    void SetNrHeaderRows(int Value);
    int NrRows() const { return int(FRows.size()); }

    // Removes every row and the chosen grid lines; the columns, fonts,
    // paddings and row heights stay.
    void Clear();

    // Whether grid line AIndex of a part and direction is drawn: every line
    // with ShowGrid and no lines chosen; otherwise exactly the chosen ones.
    bool ShowLine(TShowLine AHeadBody, TShowLine ARowCol, int AIndex) const;

private:
    int AddTo(std::vector<QStringList>& ARows, const QStringList& ATexts);

    std::vector<QStringList> FRows;
    std::vector<QStringList> FHeaderRows;
    std::vector<double> FColumnWidth;
    std::vector<TPrintAlignment> FAlignment;
    std::vector<bool> FMultiline;
    std::unique_ptr<TPrintFont> FHeaderFont;
    std::unique_ptr<TPrintFont> FBodyFont;
    bool FShowGrid = true;
    double FCellPadHorz = 0;
    double FCellPadVert = 0;
    std::vector<int> FHeadColLines;
    std::vector<int> FHeadRowLines;
    std::vector<int> FBodyColLines;
    std::vector<int> FBodyRowLines;
    double FHeaderRowHeight = 0;
    double FBodyRowHeight = 0;
    int FNrCols = 0;
};
