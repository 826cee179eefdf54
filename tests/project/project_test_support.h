#pragma once
// Helpers of the project tests: the application object, fixture paths, a
// temporary project folder and records written by hand.

#include "foundation/L_BinStreamer.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "model/UnitDefinitions.h"
#include "project/BackgroundFiles.h"
#include "tests/foundation/controls/qt_app.h"
#include "tests/foundation/settings_test_support.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"

#include <QBuffer>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline QString FixturePath(const QString& AName)
{
    return QStringLiteral(QIR_TEST_SOURCE_DIR "/tests/project/data/") + AName;
}

inline QString BuildPath(const QString& AName)
{
    return QStringLiteral(QIR_TEST_BINARY_DIR "/") + AName;
}

// Runs a script of Debian's Python (which has ezdxf: python3-ezdxf is
// installed with the build's dependencies) with the arguments: its standard
// output; on failure an empty text and the error in AError.
inline QString RunPython(const char* AScript, const QStringList& AArgs, QString& AError)
{
    QProcess Python;
    Python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(AScript)} + AArgs);
    // Guards a hang: the slowest test that runs a script here took 14 s in
    // all, its other waits included, under the address checks at a load of
    // twice the cores.
    if (!Python.waitForFinished(300000) || Python.exitStatus() != QProcess::NormalExit || Python.exitCode() != 0) {
        AError = Python.errorString() + QLatin1Char('\n') + QString::fromUtf8(Python.readAllStandardError());
        return QString();
    }
    AError.clear();
    return QString::fromUtf8(Python.readAllStandardOutput());
}

// What a project whose file is AFile hands its backgrounds: the file's
// folder (none for an empty name).
inline TProjectFolderResolver ProjectFolderOf(const QString& AFile)
{
    const QString Folder = AFile.isEmpty() ? QString() : QFileInfo(AFile).absolutePath();
    return [Folder] { return Folder; };
}

// A JPEG of Width x Height pixels, its left half red and its right half
// blue, stored with the EXIF orientation AOrientation (an APP1 segment
// written here, right after the start of the image).
inline QString MakeOrientedJpeg(const QString& APath, int Width, int Height, quint16 AOrientation)
{
    QImage Img(Width, Height, QImage::Format_RGB32);
    Img.fill(Qt::blue);
    QPainter(&Img).fillRect(0, 0, Width / 2, Height, Qt::red);
    QByteArray Jpeg;
    {
        QBuffer B(&Jpeg);
        B.open(QIODevice::WriteOnly);
        EXPECT_TRUE(Img.save(&B, "JPG", 95));
    }
    // "Exif\0\0", a big-endian TIFF header, one IFD of one entry: the
    // orientation (tag 0x0112, SHORT, count 1).
    const char Tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                         char(AOrientation >> 8), char(AOrientation & 0xFF), 0, 0, 0, 0, 0, 0};
    QByteArray App1("Exif\0\0", 6);
    App1.append(Tiff, sizeof(Tiff));
    QByteArray Segment("\xFF\xE1", 2);
    const int Length = int(App1.size()) + 2;
    Segment.append(char(Length >> 8)).append(char(Length & 0xFF)).append(App1);
    Jpeg.insert(2, Segment);
    QFile F(APath);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    EXPECT_EQ(F.write(Jpeg), Jpeg.size());
    return APath;
}

// Makes AFolder the process's current folder while it lives.
class TCurrentFolderScope {
public:
    explicit TCurrentFolderScope(const QString& AFolder) : FOld(QDir::currentPath())
    {
        EXPECT_TRUE(QDir::setCurrent(AFolder)) << AFolder.toStdString();
    }
    ~TCurrentFolderScope() { QDir::setCurrent(FOld); }
    TCurrentFolderScope(const TCurrentFolderScope&) = delete;
    TCurrentFolderScope& operator=(const TCurrentFolderScope&) = delete;

private:
    QString FOld;
};

// Reads ABytes through AReader (a function of a QIODevice*).
template <class F>
bool ReadFromBytes(const QByteArray& ABytes, F AReader)
{
    QBuffer B;
    B.setData(ABytes);
    B.open(QIODevice::ReadOnly);
    return AReader(&B);
}

// What AWriter (a function of a QIODevice*) writes.
template <class F>
QByteArray WrittenBytes(F AWriter)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    AWriter(&B);
    return B.data();
}

inline bool CopyFixture(const QString& AName, const QString& ATarget)
{
    QFile::remove(ATarget);
    return QFile::copy(FixturePath(AName), ATarget);
}

// A section's record read from bytes and written to bytes.
template <class TSection>
bool ReadSectionRecord(TSection& ASection, const QByteArray& ABytes)
{
    QBuffer b;
    b.setData(ABytes);
    b.open(QIODevice::ReadOnly);
    return ASection.ReadFromStream(&b);
}

template <class TSection>
QByteArray WriteSectionRecord(TSection& ASection)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    ASection.SaveToStream(&b);
    return b.data();
}

// A section drawn on a white 240×160 canvas that starts in a 13-pixel
// Liberation Serif, a 2-pixel dark pen and a patterned yellow brush, with
// the canvas's font and pen as the drawing leaves them.
struct TCanvasPicture {
    QImage Image{240, 160, QImage::Format_ARGB32_Premultiplied};
    QFont Font;
    QPen Pen;
};

inline TCanvasPicture PaintOnCanvas(TViewScaler& AScaler,
                                    const std::function<void(QPainter&, TViewDrawer&)>& ADraw)
{
    TCanvasPicture Pic;
    Pic.Image.fill(Qt::white);
    QPainter P(&Pic.Image);
    QFont Start(QStringLiteral("Liberation Serif"));
    Start.setPixelSize(13);
    P.setFont(Start);
    P.setPen(QPen(QColor(20, 30, 40), 2));
    P.setBrush(QBrush(Qt::yellow, Qt::Dense4Pattern));
    TViewDrawer Drawer(&P, &AScaler);
    ADraw(P, Drawer);
    Pic.Font = P.font();
    Pic.Pen = P.pen();
    return Pic;
}

// A project read, shown and closed, with the user's own settings files and
// the drawing view whose area and scale the project file keeps.
struct ProjectSettings : FreshSettingsStore {
    std::unique_ptr<QWidget> Owner;
    TViewForm* OldView = nullptr;

    void SetUp() override
    {
        FreshSettingsStore::SetUp();
        EnsureApp();
        GetModelElements().Clear();
        ResetProjectUnitDefs();
        Owner = std::make_unique<QWidget>();
        Owner->resize(400, 300 + TViewForm::StatusBarHeight);
        OldView = ViewForm;
        ViewForm = new TViewForm(Owner.get(), TRRect{0, 0, 100, 75});
    }
    void TearDown() override
    {
        GetModelElements().Clear();
        ViewForm = OldView;
        Owner.reset();
        ResetProjectUnitDefs();
        FreshSettingsStore::TearDown();
    }
};
