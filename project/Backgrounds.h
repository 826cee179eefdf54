#pragma once
// The project's background section and the image scale file (".isf") that
// ties a background picture's pixels to world coordinates.

#include "foundation/L_GeoTypes.h"

#include <QString>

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
