#pragma once
// The job that renders one page of a PDF document for the background on a
// worker (project/PictureWork.h), so that the window keeps painting while a
// large page is drawn (a poster page of vector drawing takes tens of seconds
// at 400 dpi).
//
// Share done. Poppler tells none while it renders, but it asks its abort
// callback at steps of the page's content (every few drawing operators),
// and the page has as many steps at any resolution. A second worker renders
// the page at 1 dpi meanwhile and counts them; the render's steps over that
// count are its share done, unknown until the count is in. The count costs
// about what interpreting the page once does: 0.1 s for a poster page of
// 5000 curved paths whose render at 400 dpi takes 14 s, the decoding of the
// picture for a scanned page. It runs beside the render, not before it, so
// that it adds no time where a core is free.
//
// Cancel. The abort callback answers the cancel at poppler's next step, a
// few milliseconds apart in vector drawing. Between two steps lie the
// preparation of the page's bitmap (up to a second for 100 million pixels)
// and the drawing of one picture (seconds for a large scan): a cancel never
// waits for those.

#include "project/PictureWork.h"

#include <QString>

#include <memory>

namespace Poppler {
class Document;
}

// Renders page APage (counted from 0; the document has it) of ADocument,
// read from AFile, at ADpi dots per inch. The document is the job's: nothing
// else may use it. A page poppler cannot render gives a null picture and no
// cause. Called on one thread (the window's): the first call sets poppler
// up for renders on several threads at once.
TPictureJob PdfPageJob(std::unique_ptr<Poppler::Document> ADocument, const QString& AFile, int APage, int ADpi);
