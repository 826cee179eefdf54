#pragma once
// Reads the point files of the Tallyfern mapping app: a JSON text with a
// description of the photographed map ("map") and numbered points with
// measured values ("points") placed in pixels of that picture. The points are
// turned into world coordinates through the image scale of the background
// picture.

#include "foundation/L_GeoTypes.h"

#include <QString>
#include <QStringList>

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
    // file and the cause. A file read with points left out or without a
    // value: true and a warning naming them (LeftOut).
    bool LoadFile();
    // Reads the named file, without any message: false with ErrorMessage()
    // when it is not JSON, too large, or holds neither "map" nor a point.
    // A point whose "x" or "y" is not a number, or whose position is none
    // after scaling, is left out; one whose "value" is not a number the
    // measurement value field takes (missing, a text, null, true, 1e300) is
    // read with no value (-200, shown "--"); LeftOut names both.
    bool LoadFromFile(const QString& AFilename);
    // The points of the last file read that were left out or read without a
    // value, one text each naming the point (its place in the list from 1
    // and its number) and the cause.
    const QStringList& LeftOut() const { return FLeftOut; }

    bool Cancelled() const { return FCancelled; }
    const QString& ErrorMessage() const { return FErrorMessage; }
    const QString& Memo() const { return FMemo; }
    int PointCount() const { return static_cast<int>(FPoints.size()); }
    // Raises EListError for an index outside the list.
    TTallyfernPoint GetPoint(int AIndex) const;

private:
    bool Fail(const QString& AFilename, const QString& ACause);

    std::vector<TTallyfernPoint> FPoints;
    QStringList FLeftOut;
    QString FMemo;
    TRPoint FOrigin;
    double FScale = 1.0;
    bool FCancelled = false;
    QString FErrorMessage;
};
