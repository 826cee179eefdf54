/*
 * Lets the table printer use the print job: it caches the width and height left on the current
 * page and reads them again after each call that moves the job's cursor, so the table is always
 * measured against the page it will land on. Table parts are drawn into pictures and placed as
 * left-aligned graphics areas.
 */
#include "print/PrintCanvas.h"

#include "print/PrintJob.h"

TPrintCanvas::TPrintCanvas(TPrintJob* PrintJob) : FPrintJob(PrintJob) { ReadAreaLeft(); }

QPaintDevice* TPrintCanvas::Handle() const { return FPrintJob->ReferenceDevice(); }
int TPrintCanvas::DpiY() const { return FPrintJob->DpiY(); }

void TPrintCanvas::ReadAreaLeft()
{
    FPrintJob->GetAreaLeft(FPrintWidth, FPrintHeight);
    // Tables end above the footer's rule (2 pixels wide), which reaches into
    // the last pixels of the area.
    FPrintHeight = qMax(0, FPrintHeight - (TPrintJob::FooterRuleOffset - 3 + 2));
}

void TPrintCanvas::StartPrint()
{
    FPrintJob->EnsureLineStart();
    ReadAreaLeft();
}

void TPrintCanvas::NextPage()
{
    FPrintJob->NewPage();
    ReadAreaLeft();
}

void TPrintCanvas::PrintTablePart(const QPicture& Image, double Width, double Height)
{
    int w = 0, h = 0;
    // The pixel size that StartGraphics reports back is not needed here; the picture is played
    // unscaled at the area's origin.
    QPainter* canvas = FPrintJob->StartGraphics(Width, Height, paLeft, w, h);
    PlayPicture(*canvas, Image);
    FPrintJob->EndGraphics();
}
