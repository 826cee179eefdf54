#pragma once
// The CAD drawing that can serve as the project's background: a DXF file
// read into our own display list, drawn through the view's drawer, with its
// layers' visibility, a scale (drawing units per metre), black-and-white and
// text switches, snapping to its characteristic points, and the settings
// record "CAD_SET" of the background item.
//
// DWG files cannot be read here. A drawing that is not open (a DWG, a file
// that is missing or unreadable) keeps the record as it was read (file,
// switches, layers, scale), so that saving the project loses nothing.

#include "foundation/L_GeoTypes.h"
#include "project/BackgroundFiles.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TCADDrawing;
class TCADWrapper;
class TViewDrawer;
class TViewScaler;
class QPainter;

using TOnLayerModifiedProc = std::function<void()>;
using TOnCADProgress = std::function<void(int PercentageDone)>;

// One layer of the open drawing and whether it is shown: at first as the
// file has it (a layer the file switches off or freezes is hidden).
class TLayerInfo {
public:
    TLayerInfo(TCADDrawing* ADrawing, int ALayer, TOnLayerModifiedProc AOnModified);

    bool Visible() const { return FVisible; }
    // A change runs the modified handler first; the drawing's layer follows.
    void SetVisible(bool Value);
    // The layer's name in the drawing.
    QString Name() const;
    int Layer() const { return FLayer; }

private:
    TCADDrawing* FDrawing;
    int FLayer;
    bool FVisible;
    TOnLayerModifiedProc FOnModified;
};

class TCADWrapper {
public:
    // Pixels within which a point snaps to the drawing.
    static constexpr int SnapDistance = 15;
    // Larger extents (in drawing units) open with a scale of 1000.
    static constexpr double LargeDrawingExtent = 100000.0;

    TCADWrapper();
    ~TCADWrapper();
    TCADWrapper(const TCADWrapper&) = delete;
    TCADWrapper& operator=(const TCADWrapper&) = delete;

    // Opens a ".dxf" (letter case ignored), looked for at AFile, then beside
    // the open project, then in the preferences' background folder. True when
    // it is open. A ".dwg" is refused with a message naming the file; a DXF
    // that cannot be read gives a message naming the file and the cause; a
    // missing file or another extension gives false without a message.
    // On the interface thread the drawing is read on a worker thread while
    // the windows keep painting (user input waits) and OnProgress is told
    // the share done, from 0 to 100, on the interface thread; when the
    // system gives no thread, it is read on the interface thread itself.
    bool OpenFile(const QString& AFile);
    void CloseFile();
    // Closes the drawing and forgets the file and layers the settings read
    // named (another file is the background now): the settings written then
    // name no drawing. The scale and the switches stay.
    void ForgetFile();
    // Where the open project's folder is learnt (none: no project folder).
    void SetProjectFolder(TProjectFolderResolver AResolver) { FProjectFolder = std::move(AResolver); }

    bool IsOpen() const { return FOpen; }
    const QString& Filename() const { return FFilename; }
    // The file the last settings read named, kept while it is not open.
    const QString& StoredFile() const { return FStoredFile; }
    // Why the file last opened is not open, as a message goes on after its
    // quoted name ("hittades inte", "kan inte visas: ..."); empty once it is.
    const QString& LoadFailure() const { return FLoadFailure; }
    int LayerCount() const { return int(FLayers.size()); }
    TLayerInfo* GetLayer(int AIndex) const { return FLayers.at(std::size_t(AIndex)).get(); }
    bool LayersChanged() const { return FLayersChanged; }
    void SetLayersChanged(bool Value) { FLayersChanged = Value; }

    double Scale() const { return FScale; }
    void SetScale(double Value) { FScale = Value; }
    bool Monochrome() const { return FMonochrome; }
    // Only while a drawing is open.
    void SetMonochrome(bool Value);
    bool ShowText() const { return FShowText; }
    // Only while a drawing is open.
    void SetShowText(bool Value);

    TOnCADProgress OnProgress;

    // The extents of what the drawing shows (its shown layers) in world
    // units; a zero rectangle while closed.
    TRRect GetExtents() const;
    // The extents in drawing units (left, bottom, right, top).
    TRRect DrawingExtents() const;

    // Draws the window the drawer's scaler shows. Never processes events: a
    // printing pass draws the whole window at once.
    void Draw(TViewDrawer* ADrawer, bool bPrinting);
    void Draw(QPainter* ACanvas, const TViewScaler& AScaler, bool bPrinting, int APenWidth = 1);
    // Does nothing: drawing is never interrupted.
    void InterruptDrawing() {}

    // The drawing's end, middle or centre point within SnapDistance pixels of
    // APoint (world units): true and that point in world units; false (and
    // APoint) while closed or when there is none.
    bool GetSnapPoint(const TRPoint& APoint, const TViewScaler& AScaler, TRPoint& ASnapPoint);

    // The record "CAD_SET", version 1.
    void SaveSettingsToStream(QIODevice* AStream);
    // Reads "CAD_SET" (or the headerless form) and opens the drawing it names;
    // the layers the record names are shown or hidden as it says.
    // False when the record is broken (a count that does not fit, a short
    // read, no end marker). A drawing that cannot be opened keeps the record.
    bool ReadSettingsFromStream(QIODevice* AStream);
    // Why the last ReadSettingsFromStream failed; empty after success.
    const QString& ErrorMessage() const { return FErrorMessage; }

    // The drawing read, for the benchmarks and tests; null while closed.
    TCADDrawing* Drawing() const { return FDrawing.get(); }

private:
    TProjectFolderResolver FProjectFolder;
    struct TStoredLayer {
        QString Name;
        bool Visible;
    };
    void LayerModified() { FLayersChanged = true; }
    void ShowMessage(const QString& AText) const;

    bool FOpen = false;
    std::unique_ptr<TCADDrawing> FDrawing;
    QString FFilename;
    double FScale = 1.0;
    bool FMonochrome = false;
    bool FShowText = true;
    std::vector<std::unique_ptr<TLayerInfo>> FLayers;
    bool FLayersChanged = false;
    QString FErrorMessage;
    bool FNotFound = false;  // the last OpenFile found no file
    QString FLoadFailure;
    // The record as read while no drawing is open, written back unchanged.
    QString FStoredFile;
    std::vector<TStoredLayer> FStoredLayers;
};
