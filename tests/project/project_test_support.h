#pragma once
// Helpers of the project tests: the application object, fixture paths, a
// temporary project folder and records written by hand.

#include "foundation/L_BinStreamer.h"
#include "model/QIRGlobalVar.h"
#include "tests/foundation/controls/qt_app.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline QString FixturePath(const QString& AName)
{
    return QStringLiteral(QIR_TEST_SOURCE_DIR "/tests/project/data/") + AName;
}

inline QString BuildPath(const QString& AName)
{
    return QStringLiteral(QIR_TEST_BINARY_DIR "/") + AName;
}

// Sets ProjectFileName for the lifetime of the object.
class TProjectFileScope {
public:
    explicit TProjectFileScope(const QString& AName) : FOld(ProjectFileName) { ProjectFileName = AName; }
    ~TProjectFileScope() { ProjectFileName = FOld; }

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
