#pragma once
// The project's background section and the image scale file (".isf") that
// ties a background picture's pixels to world coordinates.

#include "foundation/L_GeoTypes.h"
#include "model/SectionBase.h"
#include "project/BackgroundFiles.h"

#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class QWidget;
class TBackgroundIMAGE;
class TCADWrapper;
class TDrawingElements;
class TGeometry;
class TViewScaler;

// The image scale file beside a background file: four text lines,
// "ImageScaleFile001", the origin's x, the origin's y and the scale (world
// units per pixel), the numbers always with "." as decimal separator.
class TImageScaleFile {
public:
    // Files larger than this are not image scale files.
    static constexpr qint64 MaxFileSize = 64 * 1024;

    // False when the file does not exist or cannot be read. Otherwise true;
    // the fields are taken only when there are more than three lines and the
    // first is "ImageScaleFile001" (case ignored): a coordinate that is not a
    // number reads as 0, a scale that is not a number as 1. LF and CRLF line
    // ends are read.
    bool LoadFromFile(const QString& AFilename);
    // Replaces the file with the four lines, atomically. False and nothing
    // written when a file of that name exists but cannot be read. Raises
    // EStreamError when the file cannot be written.
    bool SaveToFile(const QString& AFilename) const;

    const TRPoint& Origin() const { return FOrigin; }
    void SetOrigin(const TRPoint& Value) { FOrigin = Value; }
    double Scale() const { return FScale; }
    void SetScale(double Value) { FScale = Value; }

    // AFilename with its extension replaced by ".isf".
    static QString FileNameFor(const QString& AFilename);

private:
    TRPoint FOrigin;
    double FScale = 1.0;
};

// What the side form reports to the section.
enum TBGActionType {
    batSelectFile,
    batChangeLayers,
    batScaleChanged,
    batDisplayChanged,
    batInputLabel,
    batInputLine,
    batCalibrate
};
using TOnBGActionProc = std::function<void(TBGActionType)>;
// Loads a chosen background file; true when it loaded.
using TOnBGLoadFileProc = std::function<bool(const QString& AFile)>;

// What the section needs of its side form.
class TBackgroundSideForm {
public:
    virtual ~TBackgroundSideForm() = default;
    virtual void Initialize(TOnBGActionProc OnBackgroundProc, TOnBGLoadFileProc OnLoadFile,
                            TViewScaler* AScaler) = 0;
    // The section's parts (not owned) and the two "Visa" boxes.
    virtual void SetData(TCADWrapper* ACADFile, TBackgroundIMAGE* AIMGFile, TDrawingElements* DrawingElm,
                         bool bDisplayBG, bool bDisplayDE) = 0;
    virtual void UpdateForm() = 0;
    virtual void UpdateControlStates() = 0;
    // A line drawn for the calibration of the scale.
    virtual void CalibrateTo(const TGeometry& AGeo) = 0;
    // "Visa" under "Bakgrundsfil" and under "Linjer och texter".
    virtual bool DisplayBG() const = 0;
    virtual void SetDisplayBG(bool Value) = 0;
    virtual bool DisplayDE() const = 0;
    virtual void SetDisplayDE(bool Value) = 0;
    virtual QWidget* Widget() = 0;
};

// Makes the side form docked into the dock site (filling it, visible).
using TBackgroundFormFactory = std::function<std::unique_ptr<TBackgroundSideForm>(QWidget* DockSite)>;
// Installs the factory; the section has no side form while none is installed.
void SetBackgroundFormFactory(TBackgroundFormFactory AFactory);

// The map under the model: one CAD drawing or one picture (or PDF page), and
// the user's own lines and texts. The picture is drawn before the contours,
// the CAD drawing (only while no picture is loaded) and the lines and texts
// after them.
//
// Item "BACKGROUND": the record "CAD_SET", the record "BGIMAGE", then (in
// project files from version 140) one byte each for the background's and the
// lines' display switch and the block of lines and texts.
class TBackgrounds : public TProjectSection {
public:
    // Project files from this version hold the display bytes and the lines
    // and texts.
    static constexpr int DisplayBytesVersion = 140;

    TBackgrounds();
    ~TBackgrounds() override;

    // Where the open project's folder is learnt: the picture and the drawing
    // are looked for there.
    void SetProjectFolder(TProjectFolderResolver AResolver);

    void SetActive(bool Value) override;
    // The CAD drawing (while no picture is loaded) and the lines and texts.
    void Draw(TViewDrawer* ADrawer) override;
    using TProjectSection::Draw;
    // Creates the side form docked into DockSite (when a factory is installed).
    void Initialize(QWidget* DockSite) override;

    // The picture, with the printer drawer when bPrinting.
    void DrawBeforeContours(bool bPrinting);
    void InterruptDrawing();
    // False (Bounds untouched) when nothing is loaded; else the picture's
    // rectangle, or the CAD drawing's extents.
    bool GetBounds(TRRect& Bounds) const;
    // The CAD drawing's snap point near APoint, through the view's scaler.
    bool GetSnapPoint(const TRPoint& APoint, TRPoint& SnapPoint);

    void SaveToStream(QIODevice* AStream);
    // False with ReadError naming the record that failed; the records read
    // before it are kept. Never raises.
    bool ReadFromStream(QIODevice* AStream);
    const QString& ReadError() const { return FReadError; }

    // Loads a background file: as a picture or PDF page, else as a CAD
    // drawing. The old background (and its scale and layers) stays until the
    // new file has loaded; a file that is neither gives a message naming it
    // and the cause, and false. The form gets the new parts.
    bool LoadBackgroundFile(const QString& AFile);

    // The side form's callback.
    void DoBackgroundAction(TBGActionType AAction);
    // The view's handler of a finished shape.
    void InsertElement(TGeometry* AGeo);

    bool BGLoaded() const;
    QString BGFilename() const;
    // The image scale file beside the background file where it was found
    // (absolute, whatever name the project keeps); empty when nothing is
    // loaded.
    QString ScaleFileName() const;
    bool DisplayBG() const { return FDisplayBG; }
    void SetDisplayBG(bool Value);
    bool DisplayDE() const { return FDisplayDE; }
    // Without a side form the section keeps the lines' switch itself.
    void SetDisplayDE(bool Value);
    bool AllowDisplay() const { return FAllowDisplay; }
    void SetAllowDisplay(bool Value);

    TCADWrapper* CADFile() const { return FCADFile.get(); }
    TBackgroundIMAGE* IMGFile() const { return FIMGFile.get(); }
    TDrawingElements* DrawingElements() const { return FDrawingElements.get(); }
    TBackgroundSideForm* Form() const { return FForm.get(); }

private:
    void InvalidateView();

    std::unique_ptr<TBackgroundSideForm> FForm;
    bool FAllowDisplay = true;
    bool FDisplayBG = true;
    bool FDisplayDE = true;
    TProjectFolderResolver FProjectFolder;
    std::unique_ptr<TCADWrapper> FCADFile;
    std::unique_ptr<TBackgroundIMAGE> FIMGFile;
    std::unique_ptr<TDrawingElements> FDrawingElements;
    TBGActionType FinputAction = batSelectFile;
    QString FReadError;
};
