/*
 * Reads a mapping app's JSON point file into a list of numbered points in world coordinates.
 * LoadFile asks the user for a file and shows any message; LoadFromFile reads silently. It checks
 * the file's size, parses the JSON, finds the first "map" object and the first "points" array
 * anywhere in the tree through FindInValue and FindMember, and turns each point's pixel position
 * into world coordinates through the picture sizes and the reference set by SetScaleReference. The
 * points and notes are gathered in locals and moved into the members only when the file is
 * accepted, so a failed read keeps the previous points.
 */
#include "project/TallyfernImporter.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_UserMessages.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementAttributes.h"
#include "model/UnitDefinitions.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

const char* const NotValidText = "File is not a valid Map Tallyfern file or is empty";

// The first value named AName of the wanted kind: among the members of
// AObject first, then depth-first through the nested values, no deeper than
// ADepthLeft levels.
bool FindMember(const QJsonObject& AObject, const QString& AName, QJsonValue::Type AType, int ADepthLeft,
                QJsonValue& AFound);

// Depth is spent only when going into a member or an array element. An object passes its own depth
// on to FindMember. Scalars never match here, since only FindMember compares names. With a depth
// of 1 only the root object's own members are looked at.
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

// A direct member of the right type wins over deeper ones. A member of the wrong type is passed
// over, but its nested values are still searched.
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

// Why the member AName of a point, whose value is AValue, is not taken as a
// number: it is missing, or what it is instead.
QString NotANumber(const char* AName, const QJsonValue& AValue)
{
    QString Kind;
    switch (AValue.type()) {
    // QJsonObject::value gives Undefined for a missing key, so this case says the member is
    // missing rather than naming a kind.
    case QJsonValue::Undefined:
        return QString::fromUtf8("\"%1\" saknas").arg(QLatin1String(AName));
    case QJsonValue::Null:
        Kind = QStringLiteral("null");
        break;
    case QJsonValue::Bool:
        Kind = AValue.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case QJsonValue::String:
        // The text is cut to 40 characters so that a long string keeps the note short.
        Kind = QStringLiteral("texten \"%1\"").arg(AValue.toString().left(40));
        break;
    case QJsonValue::Array:
        Kind = QStringLiteral("en lista");
        break;
    case QJsonValue::Object:
        Kind = QStringLiteral("ett objekt");
        break;
    case QJsonValue::Double:
        Kind = QString::number(AValue.toDouble());
        break;
    }
    return QString::fromUtf8("\"%1\" är %2, inget tal").arg(QLatin1String(AName), Kind);
}

}  // namespace

// The reference is only stored here. It applies from the next LoadFromFile on, and points read
// earlier keep their coordinates.
void TTallyfernImporter::SetScaleReference(const TRPoint& AOrigin, double AScale)
{
    FOrigin = AOrigin;
    FScale = AScale;
}

TTallyfernPoint TTallyfernImporter::GetPoint(int AIndex) const
{
    // A negative index or one at or past PointCount raises instead of reading outside FPoints.
    if (AIndex < 0 || AIndex >= PointCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return FPoints[static_cast<size_t>(AIndex)];
}

bool TTallyfernImporter::Fail(const QString& AFilename, const QString& ACause)
{
    // The message is the fixed invalid-file text, then the file name, then the cause in brackets,
    // each on its own line. It always returns false so callers can return it directly.
    FErrorMessage = QStringLiteral("%1:\n%2\n(%3)").arg(QString::fromLatin1(NotValidText), AFilename, ACause);
    return false;
}

bool TTallyfernImporter::LoadFile()
{
    // This is reset first, so a cancel can be told apart from an earlier call's failure.
    FCancelled = false;
    const QString Name = ChooseOpenFile(QString(), QString(),
                                        FileFilterBothCases(QStringLiteral("Map Tallyfern Files"), {QStringLiteral("txt")}));
    // An empty name means the dialog was cancelled. No message is shown, and the old error text is
    // cleared.
    if (Name.isEmpty()) {
        FCancelled = true;
        FErrorMessage.clear();
        return false;
    }
    if (LoadFromFile(Name)) {
        // A file that lost points or values still counts as loaded; the warning lists each LeftOut
        // line.
        if (!FLeftOut.isEmpty())
            TellUser(TBoxIcon::Warning, QString(),
                     QString::fromUtf8("Punkter i %1 lämnades utanför eller fick inget värde:\n%2")
                         .arg(Name, FLeftOut.join(QLatin1Char('\n'))));
        return true;
    }
    TellUser(TBoxIcon::Warning, QString(), FErrorMessage);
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
    // At most one byte past the limit is read. A file that grew after the size check is caught by
    // the length without being read in full.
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
    QStringList LeftOut;
    QString Memo;
    bool Result = false;
    // The root may be an object or an array. Wrapping it in a QJsonValue lets one search walk
    // both.
    const QJsonValue Root = Document.isObject() ? QJsonValue(Document.object()) : QJsonValue(Document.array());

    // The sizes stay 0 when "map" is missing or a size is not a whole number, and that turns
    // scaling off for that axis below.
    qint64 PicWidth = 0, PicHeight = 0, OrgPicWidth = 0, OrgPicHeight = 0;
    QJsonValue Map;
    if (FindInValue(Root, QStringLiteral("map"), QJsonValue::Object, MaxSearchDepth + 1, Map)) {
        const QJsonObject M = Map.toObject();
        PicWidth = M.value(QStringLiteral("picWidth")).toInteger();
        PicHeight = M.value(QStringLiteral("picHeight")).toInteger();
        OrgPicWidth = M.value(QStringLiteral("orgPicWidth")).toInteger();
        OrgPicHeight = M.value(QStringLiteral("orgPicHeight")).toInteger();
        Memo = M.value(QStringLiteral("Memo")).toString();
        // A "map" object alone makes the file acceptable, even when it holds no usable point.
        Result = true;
        // The points lie on the picture as the app shows it: upright, as the
        // program shows it too. An app that gives the original's size as
        // stored in a photo turned by its EXIF orientation gives it across:
        // the sizes then are put in the frame of the picture shown.
        const bool bSizes = PicWidth > 0 && PicHeight > 0 && OrgPicWidth > 0 && OrgPicHeight > 0;
        // For example, a picture shown at 800x600 with an original of 3000x4000 becomes 4000x3000,
        // so both axes scale by 5. Sizes that are square in either picture are left as they are.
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
        // A value is taken as the measurement form takes a typed one: a level
        // of the active indicator's value field.
        TGDI_Measurement Record;
        // An out-of-range indicator index picks the first or last field. A missing field falls
        // back to the first one, and with no field at all, values are taken unchecked.
        TGDIFloatField* ValueField =
            Record.FValues[size_t(std::clamp(ActiveUnitDefIndex, 0, NrOfIndicators - 1))];
        if (ValueField == nullptr)
            ValueField = Record.FValues[0];
        std::unique_ptr<TRecordFieldReader> Level;
        if (ValueField != nullptr)
            Level = std::make_unique<TRecordFieldReader>(Record, *ValueField);
        const QJsonArray Array = PointArray.toArray();
        for (qsizetype i = 0; i < Array.size(); ++i) {
            // An element that is not an object gives an empty object. It then has no numeric x or
            // y and is left out below.
            const QJsonObject P = Array[i].toObject();
            TTallyfernPoint Point;
            const double Number = P.value(QStringLiteral("num")).toDouble();
            // The number is truncated only when it is finite and within int range. For example,
            // 3.7 gives 3, while a missing num or 1e12 gives 0.
            Point.Number = std::isfinite(Number) && std::fabs(Number) < 2147483647.0 ? int(Number) : 0;
            const QString Which = QStringLiteral("punkt %1 (nr %2)").arg(i + 1).arg(Point.Number);
            const QJsonValue X = P.value(QStringLiteral("x"));
            const QJsonValue Y = P.value(QStringLiteral("y"));
            // A point without a position in numbers cannot be placed.
            if (!X.isDouble() || !Y.isDouble()) {
                LeftOut << QString::fromUtf8("%1 lämnades utanför: %2")
                               .arg(Which, X.isDouble() ? NotANumber("y", Y) : NotANumber("x", X));
                continue;
            }
            Point.X = X.toDouble();
            Point.Y = Y.toDouble();
            // For example, with origin (10, 20), FScale 0.01, picture 800x600, original 4000x3000
            // and pixel (400, 150): X = 10 + 400·5·0.01 = 30 and Y = 20 + (600−150)·5·0.01 = 42.5.
            // Y is flipped, so it grows upward from the picture's bottom.
            if (ScaleX)
                Point.X = FOrigin.x + Point.X * double(OrgPicWidth) / double(PicWidth) * FScale;
            if (ScaleY)
                Point.Y = FOrigin.y + (double(PicHeight) - Point.Y) * double(OrgPicHeight) / double(PicHeight) * FScale;
            // A huge pixel value times the ratio and the scale can reach infinity. Such a point is
            // left out, and its raw pixel values are named.
            if (!std::isfinite(Point.X) || !std::isfinite(Point.Y)) {
                LeftOut << QString::fromUtf8("%1 lämnades utanför: dess läge (%2, %3) ger ingen position")
                               .arg(Which)
                               .arg(X.toDouble())
                               .arg(Y.toDouble());
                continue;
            }
            // A value that is no level (not a number, or one the value field
            // refuses) is no value: the point is placed without one ("--"),
            // never with 0 dB.
            const QJsonValue Value = P.value(QStringLiteral("value"));
            // The point starts with no value, so both refusals below leave it that way.
            Point.Value = NoMeasuredValue;
            if (!Value.isDouble())
                LeftOut << QString::fromUtf8("%1 fick inget värde: %2").arg(Which, NotANumber("value", Value));
            else if (Level && !Level->Takes(Value.toDouble()))
                LeftOut << QString::fromUtf8("%1 fick inget värde: %2")
                               .arg(Which, Level->Refusal(QString::number(Value.toDouble())));
            else
                Point.Value = Value.toDouble();
            // Points without a value are still kept.
            Points.push_back(Point);
        }
        // An empty "points" array alone does not make a file without "map" valid.
        Result = Result || !Points.empty();
    }

    if (!Result)
        return Fail(AFilename, QStringLiteral("varken \"map\" eller någon punkt hittades"));
    // Only now are the old results replaced. LeftOut is replaced as well, so it names only this
    // file's points.
    FPoints = std::move(Points);
    FLeftOut = std::move(LeftOut);
    FMemo = Memo;
    return true;
}
