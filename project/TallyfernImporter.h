#pragma once
// Reads the point files of the Tallyfern mapping app: a JSON text with a
// description of the photographed map ("map") and numbered points with
// measured values ("points") placed in pixels of that picture. The points are
// turned into world coordinates through the image scale of the background
// picture.

#include "foundation/L_GeoTypes.h"

#include <QString>

#include <vector>

struct TTallyfernPoint {
    int Number = 0;
    double Value = 0.0;
    double X = 0.0;
    double Y = 0.0;
};

class TTallyfernImporter {
public:
    // Larger files are refused.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    // "map" and "points" are sought no deeper than this.
    static constexpr int MaxSearchDepth = 64;

    // The origin and scale (world units per pixel of the original picture)
    // of the background picture's image scale file.
    void SetScaleReference(const TRPoint& AOrigin, double AScale);

    // Asks for a point file and reads it. Cancel: false, Cancelled() and no
    // message. A file that cannot be used: false and a warning naming the
    // file and the cause.
    bool LoadFile();
    // Reads the named file, without any message: false with ErrorMessage()
    // when it is not JSON, too large, or holds neither "map" nor a point.
    bool LoadFromFile(const QString& AFilename);

    bool Cancelled() const { return FCancelled; }
    const QString& ErrorMessage() const { return FErrorMessage; }
    const QString& Memo() const { return FMemo; }
    int PointCount() const { return static_cast<int>(FPoints.size()); }
    // Raises EListError for an index outside the list.
    TTallyfernPoint GetPoint(int AIndex) const;

private:
    bool Fail(const QString& AFilename, const QString& ACause);

    std::vector<TTallyfernPoint> FPoints;
    QString FMemo;
    TRPoint FOrigin;
    double FScale = 1.0;
    bool FCancelled = false;
    QString FErrorMessage;
};
