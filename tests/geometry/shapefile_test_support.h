#pragma once
// Helpers shared by the shapefile tests: message capture and the GDAL tools
// that check the files independently.

#include "geometry/L_GDI_ShapeFile.h"

#include <gtest/gtest.h>

#include <QFile>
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

} // namespace shapetest
