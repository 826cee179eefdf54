#pragma once
// The picture that can serve as the project's background: a BMP, JPEG or PNG
// file, or one page of a PDF document rendered at 200, 400 or 800 dots per
// inch. It covers the world rectangle (0, 0) to (width / scale, height /
// scale), the scale being pixels per metre. Its settings are the record
// "BGIMAGE" of the background item.
//
// A picture that cannot be found or read leaves the record as it was read,
// so that saving the project loses nothing, and keeps why (LoadFailure).
// Windows metafiles are refused with a message. Pictures are read by their
// content (project/BackgroundPicture.h). A picture is decoded, and a PDF
// page rendered (project/PdfPageRender.h), on a worker
// (project/PictureWork.h) while the window waits through the installed
// render waiter, which the user may cancel.

#include "foundation/L_GeoTypes.h"
#include "project/BackgroundFiles.h"
#include "project/BackgroundPicture.h"

#include <QImage>
#include <QIODevice>
#include <QString>

#include <functional>

class TViewDrawer;

// Asks for the page (counted from 0) and resolution of a PDF document of
// NumberOfPages pages; false when cancelled. The PDF options dialog installs
// itself here; without one installed the answer is false.
using TPdfOptionsQuestion = std::function<bool(int NumberOfPages, int& PageNr, int& Resolution)>;
// Returns the question installed before.
TPdfOptionsQuestion SetPdfOptionsQuestion(TPdfOptionsQuestion AQuestion);

// What a picture being decoded or a PDF page being rendered tells: whether
// it has ended, and its share done (0 to 100; -1 while not known).
struct TRenderPollState {
    bool Ended = false;
    int Progress = -1;
};
using TRenderPoll = std::function<TRenderPollState()>;
// How the window waits for a picture being decoded or a PDF page being
// rendered on a worker: AText says what is made, APoll (on the window's
// thread) tells how far it is. The
// waiter keeps the windows painted but lets nothing reach the project
// meanwhile; true once APoll tells the end, false as soon as the user
// cancelled. The background's dialogs install a modal progress dialog;
// without one installed the wait is WaitForRenderEnd's, which cannot be
// cancelled.
using TRenderWaiter = std::function<bool(const QString& AText, const TRenderPoll& APoll)>;
// Returns the waiter installed before.
TRenderWaiter SetRenderWaiter(TRenderWaiter AWaiter);
// Keeps the windows painted, user input waiting, until APoll tells the end
// or AMaxMs milliseconds have passed (negative: no limit); true when the
// render has ended. Off the application's thread it only waits.
bool WaitForRenderEnd(const TRenderPoll& APoll, int AMaxMs);

class TBackgroundIMAGE {
public:
    // A PDF page is rendered at the chosen resolution only while the picture
    // stays under this many pixels; otherwise at the highest that does. A
    // picture file of more pixels is refused.
    static constexpr double MaxPdfPixels = MaxPicturePixels;
    // A picture made within this many milliseconds is waited for without
    // the event loop (and without the render waiter).
    static constexpr int QuickPictureMs = 30;
    static constexpr const char* NoFile = "//nofile";

    TBackgroundIMAGE() = default;
    TBackgroundIMAGE(const TBackgroundIMAGE&) = delete;
    TBackgroundIMAGE& operator=(const TBackgroundIMAGE&) = delete;

    // Loads the picture: the file at AFilename, else the file of that name
    // in the open project's folder. False without a message when neither
    // exists or the user cancelled the decoding of the picture or the render
    // of a PDF page; false with a
    // message naming the file and the cause when it cannot be read. In each
    // case LoadFailure says why. Filename follows a successful load: the
    // path where the picture was found, except that a name without a folder
    // found in the project's folder stays as it was given. A DXF or DWG
    // drawing that is found is not loaded, without a message and without a
    // failure, but named as a picture would be: the record of a background
    // that became a drawing names the drawing, not the picture before it. A PDF page that
    // the cap makes render at a lower resolution than the one chosen is told
    // when the user chose it, not when the record is read back.
    bool Load(const QString& AFilename);
    // Where the open project's folder is learnt (none: no project folder).
    void SetProjectFolder(TProjectFolderResolver AResolver) { FProjectFolder = std::move(AResolver); }
    // Forgets the picture (the file name stays).
    void Unload();

    // Draws the picture over ScaledRect.
    void Draw(TViewDrawer* ADrawer, bool bPrinting) const;

    // The file chooser's filter, each pattern in both letter cases.
    static QString GetFileFilter();

    // "BGIMAGE", version 3.
    void WriteSettingsToStream(QIODevice* AStream) const;
    // Reads "BGIMAGE" (versions 1 to 3, or the headerless form) and loads
    // the picture it names with the stored page and resolution, never asking.
    // False when the record breaks off.
    bool ReadSettingsFromStream(QIODevice* AStream);
    // Why the last ReadSettingsFromStream failed; empty after success.
    const QString& ErrorMessage() const { return FErrorMessage; }

    bool Loaded() const { return FLoaded; }
    // Why the file last loaded is not shown, as a message goes on after its
    // quoted name ("hittades inte", "kan inte läsas: ..."); empty once it is.
    const QString& LoadFailure() const { return FLoadFailure; }
    // Told the share done of a picture being decoded or a PDF page being
    // rendered (0 to 100), on the window's thread; may be empty.
    std::function<void(int APercentage)> OnProgress;
    // Pictures being decoded and PDF pages being rendered on workers that
    // have not ended (a cancelled one ends on its own, soon).
    static int WorkersRunning();
    const QString& Filename() const { return FFilename; }
    // Where the picture loaded last was found (absolute); empty before.
    const QString& FilePath() const { return FFilePath; }
    const QImage& Image() const { return FImage; }
    const TRRect& Rect() const { return FRect; }
    // Each coordinate of Rect divided by Scale (a scale that is not positive
    // counts as 1).
    TRRect ScaledRect() const;
    double Scale() const { return FScale; }
    void SetScale(double Value) { FScale = Value; }
    int PageNr() const { return FPageNr; }
    int Resolution() const { return FResolution; }
    // The resolution the last PDF page was rendered at.
    int RenderedResolution() const { return FRenderedResolution; }

    // The highest resolution up to ADpi at which a page of AWidthPt x
    // AHeightPt points stays within MaxPdfPixels.
    static int CappedResolution(double AWidthPt, double AHeightPt, int ADpi);

private:
    bool LoadPdf(const QString& AFile);
    // FFilename after AFilename was found at AFound (Load's rule).
    void TakeName(const QString& AFilename, const QString& AFound, const QString& AProject);
    // Runs AJob on a worker while the window waits as the render waiter
    // does, telling OnProgress; false when the user cancelled, else true
    // with what the job made in AMade.
    bool MakeOnWorker(TPictureJob AJob, const QString& AText, TPictureRead& AMade);
    void Message(const QString& AText) const;
    // Keeps ACause as the load's failure and tells it after ALead and the
    // file's quoted name; false.
    bool Refuse(const QString& ALead, const QString& AFile, const QString& ACause);

    TProjectFolderResolver FProjectFolder;
    QString FFilename;
    QString FFilePath;
    bool FLoaded = false;
    QImage FImage;
    TRRect FRect{0, 0, 100, 100};
    double FScale = 1.0;
    int FPageNr = 0;
    int FResolution = 0;  // 0 in records older than version 3: 200 is used
    int FRenderedResolution = 0;
    bool FLoadInternal = false;
    QString FErrorMessage;
    QString FLoadFailure;
};
