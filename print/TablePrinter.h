#pragma once
// Prints a TPrintTableData through a print job: lays the table out in printer
// pixels, draws as many body rows as fit on the current page into a picture,
// places it at the job's cursor and goes on with the next page until every
// row is printed, repeating the header rows at the top of every part.

#include "print/L_PrintTableData.h"

#include <QPainter>
#include <QPicture>

#include <limits>
#include <memory>
#include <vector>

class TPrintCanvas;

// The line under a row taller than a page, which is cut at the page's end.
inline constexpr const char* CutRowNote = "[Raden är högre än en sida och har kapats här.]";

class TTablePrinter {
public:
    // Neither the table nor the canvas is owned.
    TTablePrinter(TPrintTableData* PrintTableData, TPrintCanvas* PrintCanvas);
    ~TTablePrinter();
    TTablePrinter(const TTablePrinter&) = delete;
    TTablePrinter& operator=(const TTablePrinter&) = delete;

    // Prints the table; one without body rows prints nothing.
    void Execute();
    // Lays the table out (opening the first page and starting a new line as
    // Execute does) and tells whether it fits whole in the space left.
    bool TableFits();
    // The same lay-out; how many more standard body rows would fit below the
    // whole table (0 or less when it does not fit).
    int RowsLeft();

private:
    void Prepare();
    void NewTableMetafile();
    void SelectFont(bool AHeader);
    int CmToPxX(double ACm) const;
    int CmToPxY(double ACm) const;
    double PxToCmX(int APx) const;
    double PxToCmY(int APx) const;
    void CalcColumns();
    int StandardRowHeight(bool AHeader);
    void CalcRowsOf(bool AHeader, std::vector<int>& APos);
    void CalcRows();
    bool FitRows();
    void DrawHeader();
    void DrawBody();
    void DrawCell(const QRect& ACell, int ACol, const QString& AText, bool AHeader);
    void DrawWholeLines(const QRect& ARect, int AFlags, const QString& AText);
    int CutNoteHeight() const;
    void DrawCutNote();
    int TableHeight() const;

    TPrintTableData* FPrintTableData;
    TPrintCanvas* FPrintCanvas;
    TPrintFont FDefaultFont = TPrintFont::Default();
    std::unique_ptr<QPicture> FMetaFile;
    std::unique_ptr<QPainter> FCanvas;
    QColor FTextColour = Qt::black;
    int FStartRow = 0;
    int FEndRow = 0;
    int FHeaderHeight = 0;
    int FTotalHeight = 0;
    int FTotalWidth = 0;
    // The lowest y body text may reach in the current part: the cut of a row
    // taller than a page, else no limit.
    int FBodyLimit = std::numeric_limits<int>::max();
    std::vector<int> FHeaderRowLinePos;
    std::vector<int> FBodyRowLinePos;
    std::vector<int> FColLinePos;
};
