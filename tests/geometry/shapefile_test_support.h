#pragma once
// Helpers shared by the shapefile tests: message capture and the GDAL tools
// that check the files independently.

#include "geometry/L_GDI_ShapeFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace shapetest {

// The messages of a progress node.
struct TMessageLog {
    std::vector<std::pair<QString, TProgressMessageType>> Messages;
    void Attach(TProgressInterface* Node)
    {
        Node->OnMessage = [this](const QString& Msg, TProgressMessageType Type) { Messages.emplace_back(Msg, Type); };
    }
    int Errors() const
    {
        int n = 0;
        for (const auto& m : Messages)
            n += m.second == pmtError ? 1 : 0;
        return n;
    }
    bool Has(const QString& Text, TProgressMessageType Type = pmtError) const
    {
        for (const auto& m : Messages)
            if (m.second == Type && m.first == Text)
                return true;
        return false;
    }
    QString All() const
    {
        QString s;
        for (const auto& m : Messages)
            s += m.first + QLatin1Char('\n');
        return s;
    }
};

// Runs a GDAL tool; the test fails when the tool is missing or fails.
inline QString RunGdal(const char* Tool, const QStringList& Args)
{
    const QString Path = QStandardPaths::findExecutable(QString::fromLatin1(Tool));
    EXPECT_FALSE(Path.isEmpty()) << Tool << " is not installed (gdal-bin)";
    if (Path.isEmpty())
        return QString();
    QProcess P;
    P.start(Path, Args);
    const bool Finished = P.waitForFinished(60000);
    EXPECT_TRUE(Finished) << Tool << " did not finish";
    EXPECT_EQ(P.exitCode(), 0) << Tool << " failed: " << P.readAllStandardError().toStdString();
    return QString::fromUtf8(P.readAllStandardOutput() + P.readAllStandardError());
}

inline QByteArray ReadFile(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// A new file each time: rewriting one in place makes some file systems
// flush it to disk on every close.
inline void WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QFile::remove(Path);
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(F.write(Bytes), Bytes.size());
}

// What GDAL's SQLite dialect says of the polygons of a shapefile: the number
// of features and how many of them st_isvalid accepts (-1, -1 when the
// answer cannot be read).
inline std::pair<int, int> OgrValidCount(const QString& Shp)
{
    const QString Layer = QFileInfo(Shp).completeBaseName();
    const QString Out = RunGdal("ogrinfo", {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-dialect"),
                                            QStringLiteral("sqlite"), QStringLiteral("-sql"),
                                            QStringLiteral("select count(*) as n, sum(st_isvalid(geometry)) as v "
                                                           "from \"%1\"").arg(Layer),
                                            Shp});
    const QRegularExpressionMatch N = QRegularExpression(QStringLiteral("n \\(Integer\\) = (\\d+)")).match(Out);
    const QRegularExpressionMatch V = QRegularExpression(QStringLiteral("v \\(Integer\\) = (\\d+)")).match(Out);
    EXPECT_TRUE(N.hasMatch()) << Out.toStdString();
    if (!N.hasMatch())
        return {-1, -1};
    // A layer without features sums to null.
    return {N.captured(1).toInt(), V.hasMatch() ? V.captured(1).toInt() : 0};
}

// Each feature of a shapefile as shapely reads it (through GDAL's Python
// bindings, at full precision).
struct TShapelyFeature {
    bool Valid = false;
    double Area = 0;
    int Polygons = 0;
    int Holes = 0;
    QString Reason;
};

inline std::vector<TShapelyFeature> ShapelyFeatures(const QString& Shp)
{
    static const char* Script = R"(
import sys
from osgeo import ogr
import shapely.wkb, shapely.validation
ds = ogr.Open(sys.argv[1])
for f in ds.GetLayer(0):
    g = shapely.wkb.loads(bytes(f.GetGeometryRef().ExportToIsoWkb()))
    parts = list(g.geoms) if hasattr(g, "geoms") else [g]
    reason = "" if g.is_valid else shapely.validation.explain_validity(g).replace(" ", "_")
    print(int(g.is_valid), repr(g.area), len(parts), sum(len(p.interiors) for p in parts), reason)
)";
    QProcess P;
    P.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(Script), Shp});
    EXPECT_TRUE(P.waitForFinished(60000));
    EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    std::vector<TShapelyFeature> Result;
    for (const QString& Line : QString::fromUtf8(P.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList F = Line.split(QLatin1Char(' '));
        if (F.size() < 4)
            continue;
        Result.push_back({F[0] == QLatin1String("1"), F[1].toDouble(), F[2].toInt(), F[3].toInt(), F.value(4)});
    }
    return Result;
}

} // namespace shapetest
