#pragma once
// The table printer's view of the print job: the space left on the current
// page, page breaks, and the placing of a drawn table part as a graphics
// area at the job's cursor.

#include <QPicture>

class QPaintDevice;
class TPrintJob;

class TPrintCanvas {
public:
    // Keeps the job (not owned) and reads the area left from it.
    explicit TPrintCanvas(TPrintJob* PrintJob);

    // Width and height left on the page from the job's cursor, 3 pixels
    // short of the right limit, and above the footer's rule.
    int PrintWidth() const { return FPrintWidth; }
    int PrintHeight() const { return FPrintHeight; }
    // The device the job's pages are laid out for (resolution and size).
    QPaintDevice* Handle() const;
    int DpiY() const;

    // Opens the first page if needed and starts a new line unless the cursor
    // is at the left margin; reads the area left again.
    void StartPrint();
    // A page break; reads the area left again.
    void NextPage();
    // Places the picture at the cursor as a graphics area of Width x Height
    // centimetres, aligned left.
    void PrintTablePart(const QPicture& Image, double Width, double Height);

private:
    void ReadAreaLeft();

    int FPrintWidth = 0;
    int FPrintHeight = 0;
    TPrintJob* FPrintJob;
};
