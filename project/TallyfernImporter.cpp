#include "project/TallyfernImporter.h"

#include "foundation/L_Exceptions.h"
#include "foundation/controls/F_StandardDialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <utility>

namespace {

const char* const NotValidText = "File is not a valid Map Tallyfern file or is empty";

// The first value named AName of the wanted kind: among the members of
// AObject first, then depth-first through the nested values, no deeper than
// ADepthLeft levels.
bool FindMember(const QJsonObject& AObject, const QString& AName, QJsonValue::Type AType, int ADepthLeft,
                QJsonValue& AFound);

bool FindInValue(const QJsonValue& AValue, const QString& AName, QJsonValue::Type AType, int ADepthLeft,
                 QJsonValue& AFound)
{
    if (ADepthLeft <= 0)
        return false;
    if (AValue.isObject())
        return FindMember(AValue.toObject(), AName, AType, ADepthLeft, AFound);
    if (AValue.isArray()) {
        const QJsonArray Array = AValue.toArray();
        for (const QJsonValue& Element : Array)
            if (FindInValue(Element, AName, AType, ADepthLeft - 1, AFound))
                return true;
    }
    return false;
}

bool FindMember(const QJsonObject& AObject, const QString& AName, QJsonValue::Type AType, int ADepthLeft,
                QJsonValue& AFound)
{
    const auto It = AObject.constFind(AName);
    if (It != AObject.constEnd() && It.value().type() == AType) {
        AFound = It.value();
        return true;
    }
    for (auto Member = AObject.constBegin(); Member != AObject.constEnd(); ++Member)
        if (FindInValue(Member.value(), AName, AType, ADepthLeft - 1, AFound))
            return true;
    return false;
}

}  // namespace

void TTallyfernImporter::SetScaleReference(const TRPoint& AOrigin, double AScale)
{
    FOrigin = AOrigin;
    FScale = AScale;
}

TTallyfernPoint TTallyfernImporter::GetPoint(int AIndex) const
{
    if (AIndex < 0 || AIndex >= PointCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return FPoints[static_cast<size_t>(AIndex)];
}

bool TTallyfernImporter::Fail(const QString& AFilename, const QString& ACause)
{
    FErrorMessage = QStringLiteral("%1:\n%2\n(%3)").arg(QString::fromLatin1(NotValidText), AFilename, ACause);
    return false;
}

bool TTallyfernImporter::LoadFile()
{
    FCancelled = false;
    const QString Name = ChooseOpenFile(QString(), QString(),
                                        FileFilterBothCases(QStringLiteral("Map Tallyfern Files"), {QStringLiteral("txt")}));
    if (Name.isEmpty()) {
        FCancelled = true;
        FErrorMessage.clear();
        return false;
    }
    if (LoadFromFile(Name))
        return true;
    ShowMessageBox(TBoxIcon::Warning, QString(), FErrorMessage);
    return false;
}

bool TTallyfernImporter::LoadFromFile(const QString& AFilename)
{
    FCancelled = false;
    FErrorMessage.clear();

    QFileInfo Info(AFilename);
    if (!Info.isFile())
        return Fail(AFilename, QStringLiteral("the file does not exist"));
    if (Info.size() > MaxFileSize)
        return Fail(AFilename, QStringLiteral("filen är större än %1 MB").arg(MaxFileSize / (1024 * 1024)));
    QFile File(AFilename);
    if (!File.open(QIODevice::ReadOnly))
        return Fail(AFilename, File.errorString());
    const QByteArray Bytes = File.read(MaxFileSize + 1);
    if (File.error() != QFileDevice::NoError)
        return Fail(AFilename, File.errorString());
    if (Bytes.size() > MaxFileSize)
        return Fail(AFilename, QStringLiteral("filen är större än %1 MB").arg(MaxFileSize / (1024 * 1024)));

    QJsonParseError Error;
    const QJsonDocument Document = QJsonDocument::fromJson(Bytes, &Error);
    if (Document.isNull())
        return Fail(AFilename, QStringLiteral("not JSON: %1 at offset %2").arg(Error.errorString()).arg(Error.offset));

    // Nothing changes until the file has been read.
    std::vector<TTallyfernPoint> Points;
    QString Memo;
    bool Result = false;
    const QJsonValue Root = Document.isObject() ? QJsonValue(Document.object()) : QJsonValue(Document.array());

    qint64 PicWidth = 0, PicHeight = 0, OrgPicWidth = 0, OrgPicHeight = 0;
    QJsonValue Map;
    if (FindInValue(Root, QStringLiteral("map"), QJsonValue::Object, MaxSearchDepth + 1, Map)) {
        const QJsonObject M = Map.toObject();
        PicWidth = M.value(QStringLiteral("picWidth")).toInteger();
        PicHeight = M.value(QStringLiteral("picHeight")).toInteger();
        OrgPicWidth = M.value(QStringLiteral("orgPicWidth")).toInteger();
        OrgPicHeight = M.value(QStringLiteral("orgPicHeight")).toInteger();
        Memo = M.value(QStringLiteral("Memo")).toString();
        Result = true;
        // The points lie on the picture as the app shows it: upright, as the
        // program shows it too. An app that gives the original's size as
        // stored in a photo turned by its EXIF orientation gives it across:
        // the sizes then are put in the frame of the picture shown.
        const bool bSizes = PicWidth > 0 && PicHeight > 0 && OrgPicWidth > 0 && OrgPicHeight > 0;
        if (bSizes && ((PicWidth > PicHeight && OrgPicWidth < OrgPicHeight) ||
                       (PicWidth < PicHeight && OrgPicWidth > OrgPicHeight)))
            std::swap(OrgPicWidth, OrgPicHeight);
    }

    QJsonValue PointArray;
    if (FindInValue(Root, QStringLiteral("points"), QJsonValue::Array, MaxSearchDepth + 1, PointArray)) {
        // The products in floating point: sizes read as 64-bit integers
        // cannot overflow there.
        const bool ScaleX = double(PicWidth) * double(OrgPicWidth) > 0;
        const bool ScaleY = double(PicHeight) * double(OrgPicHeight) > 0;
        const QJsonArray Array = PointArray.toArray();
        for (const QJsonValue& Element : Array) {
            const QJsonObject P = Element.toObject();
            TTallyfernPoint Point;
            Point.X = P.value(QStringLiteral("x")).toDouble();
            Point.Y = P.value(QStringLiteral("y")).toDouble();
            if (ScaleX)
                Point.X = FOrigin.x + Point.X * double(OrgPicWidth) / double(PicWidth) * FScale;
            if (ScaleY)
                Point.Y = FOrigin.y + (double(PicHeight) - Point.Y) * double(OrgPicHeight) / double(PicHeight) * FScale;
            const double Number = P.value(QStringLiteral("num")).toDouble();
            Point.Number = std::isfinite(Number) && std::fabs(Number) < 2147483647.0 ? int(Number) : 0;
            Point.Value = P.value(QStringLiteral("value")).toDouble();
            if (!std::isfinite(Point.X) || !std::isfinite(Point.Y) || !std::isfinite(Point.Value))
                continue;
            Points.push_back(Point);
        }
        Result = Result || !Points.empty();
    }

    if (!Result)
        return Fail(AFilename, QStringLiteral("varken \"map\" eller någon punkt hittades"));
    FPoints = std::move(Points);
    FMemo = Memo;
    return true;
}
