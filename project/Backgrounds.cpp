#include "project/Backgrounds.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_Strings.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString ScaleFileHeader = QStringLiteral("ImageScaleFile001");

}  // namespace

QString TImageScaleFile::FileNameFor(const QString& AFilename)
{
    QFileInfo Info(AFilename);
    const QString Suffix = Info.suffix();
    QString Base = AFilename;
    if (!Suffix.isEmpty() && !Info.fileName().startsWith(QLatin1Char('.') + Suffix))
        Base.chop(Suffix.size() + 1);
    return Base + QStringLiteral(".isf");
}

bool TImageScaleFile::LoadFromFile(const QString& AFilename)
{
    QFileInfo Info(AFilename);
    if (!Info.isFile() || Info.size() > MaxFileSize)
        return false;
    QFile File(AFilename);
    if (!File.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Bytes = File.read(MaxFileSize + 1);
    if (File.error() != QFileDevice::NoError || Bytes.size() > MaxFileSize)
        return false;

    QStringList Lines = QString::fromUtf8(Bytes).split(QLatin1Char('\n'));
    if (!Lines.isEmpty() && Lines.last().isEmpty())
        Lines.removeLast();  // the end of the last line
    for (QString& Line : Lines)
        if (Line.endsWith(QLatin1Char('\r')))
            Line.chop(1);
    if (Lines.size() > 3 && Lines[0].trimmed().compare(ScaleFileHeader, Qt::CaseInsensitive) == 0) {
        FOrigin.x = StrToFloatSep(Lines[1], QLatin1Char('.'), 0.0);
        FOrigin.y = StrToFloatSep(Lines[2], QLatin1Char('.'), 0.0);
        FScale = StrToFloatSep(Lines[3], QLatin1Char('.'), 1.0);
    }
    return true;
}

bool TImageScaleFile::SaveToFile(const QString& AFilename) const
{
    if (QFileInfo::exists(AFilename)) {
        TImageScaleFile Existing;
        if (!Existing.LoadFromFile(AFilename))
            return false;
    }
    const QString Text = ScaleFileHeader + QLatin1Char('\n') + FloatToStrSep(FOrigin.x, QLatin1Char('.'), 18) +
                         QLatin1Char('\n') + FloatToStrSep(FOrigin.y, QLatin1Char('.'), 18) + QLatin1Char('\n') +
                         FloatToStrSep(FScale, QLatin1Char('.'), 18) + QLatin1Char('\n');
    TAtomicFileStream File(AFilename, false);
    File.write(Text.toUtf8());
    if (File.error() != QFileDevice::NoError)
        throw EWriteError(QStringLiteral("Could not write %1: %2").arg(AFilename, File.errorString()));
    File.Commit();
    return true;
}
