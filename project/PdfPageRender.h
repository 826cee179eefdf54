#pragma once
// One page of a PDF document rendered on a worker thread, with its share
// done and a cancel, so that the window keeps painting while a large page is
// drawn (a poster page of vector drawing takes tens of seconds at 400 dpi).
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
// waits for those. A render cancelled before its end is left to end on its
// own: its thread goes to the program's abandoned work (joined when the
// program ends), and what it made is dropped with it.
//
// Made, started, asked and destroyed on one thread (the window's).

#include <QImage>
#include <QString>

#include <memory>
#include <thread>

namespace Poppler {
class Document;
}

// What the worker works on and tells (the .cpp's).
struct TPdfRenderState;

class TPdfPageRender {
public:
    // Will render page APage (counted from 0; the document has it) of
    // ADocument, read from AFile, at ADpi dots per inch. The document is the
    // worker's from Start on: nothing else may use it.
    TPdfPageRender(std::unique_ptr<Poppler::Document> ADocument, const QString& AFile, int APage, int ADpi);
    // A render that has not ended is cancelled and left to end on its own.
    ~TPdfPageRender();
    TPdfPageRender(const TPdfPageRender&) = delete;
    TPdfPageRender& operator=(const TPdfPageRender&) = delete;

    // Starts the worker (once). When the system gives no thread, the page is
    // rendered here, and has ended on return.
    void Start();
    bool Ended() const noexcept;
    // The share done: 0 to 99 while it runs, 100 once it has ended; -1 while
    // it is not known.
    int Progress() const noexcept;
    // The page once the render has ended: null when poppler could not render
    // it. Null before.
    QImage TakeImage();

    // Renders on workers that have not ended, those left by a cancel among
    // them.
    static int Running() noexcept;

private:
    std::shared_ptr<TPdfRenderState> FState;
    std::thread FThread;
};
