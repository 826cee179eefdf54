#include "project/BackgroundPicture.h"

#include <QFile>
#include <QImageReader>
#include <QIODevice>
#include <QRgba64>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

// The transparent colour of a PNG of 16-bit colour, and where its tRNS
// chunk lies in the file.
struct TPngColourKey {
    qint64 ChunkPos = 0;
    qint64 ChunkSize = 0;
    quint16 Red = 0, Green = 0, Blue = 0;
};

quint32 BigEndian32(const char* P)
{
    return quint32(uchar(P[0])) << 24 | quint32(uchar(P[1])) << 16 | quint32(uchar(P[2])) << 8 | quint32(uchar(P[3]));
}

quint16 BigEndian16(const char* P)
{
    return quint16(uchar(P[0]) << 8 | uchar(P[1]));
}

// The key of a PNG of 16-bit colour (colour type 2) with a tRNS chunk; none
// for any other file. Reads the chunks before the image data only, and
// only as far as the file reaches.
std::optional<TPngColourKey> SixteenBitColourKey(const QString& AFile)
{
    QFile F(AFile);
    if (!F.open(QIODevice::ReadOnly) || F.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return std::nullopt;
    const qint64 Size = F.size();
    bool bSixteenBitColour = false;
    for (qint64 Pos = 8; Pos + 12 <= Size;) {
        if (!F.seek(Pos))
            return std::nullopt;
        const QByteArray Head = F.read(8);
        if (Head.size() != 8)
            return std::nullopt;
        const qint64 Length = BigEndian32(Head.constData());
        const QByteArray Type = Head.mid(4);
        if (Length > Size - Pos - 12)
            return std::nullopt;
        if (Type == "IHDR") {
            const QByteArray Header = F.read(13);
            if (Length != 13 || Header.size() != 13)
                return std::nullopt;
            bSixteenBitColour = uchar(Header[8]) == 16 && uchar(Header[9]) == 2;
            if (!bSixteenBitColour)
                return std::nullopt;
        } else if (Type == "tRNS") {
            const QByteArray Key = F.read(6);
            if (!bSixteenBitColour || Length != 6 || Key.size() != 6)
                return std::nullopt;
            return TPngColourKey{Pos, Length + 12, BigEndian16(Key.constData()), BigEndian16(Key.constData() + 2),
                                 BigEndian16(Key.constData() + 4)};
        } else if (Type == "IDAT" || Type == "IEND") {
            return std::nullopt;
        }
        Pos += Length + 12;
    }
    return std::nullopt;
}

// A picture file as its decoder reads it: without the bytes [AFrom, AFrom +
// ASize) (none when ASize is 0), telling the share read so far to the
// control, and failing every read once the control is cancelled.
class TPictureFile : public QIODevice {
public:
    TPictureFile(const QString& AFile, TPictureWorkControl* AControl, qint64 AFrom = 0, qint64 ASize = 0)
        : FFile(AFile), FControl(AControl), FFrom(AFrom), FSize(ASize)
    {
    }

    // False when the file cannot be opened (FileError says why).
    bool Open()
    {
        return FFile.open(QIODevice::ReadOnly) && QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    QString FileError() const { return FFile.errorString(); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return FFile.size() - FSize; }
    bool seek(qint64 APos) override
    {
        if (APos < 0 || APos > size() || !QIODevice::seek(APos))
            return false;
        FPos = APos;
        return true;
    }

protected:
    qint64 readData(char* AData, qint64 AMax) override
    {
        if (FControl != nullptr && FControl->Cancelled())
            return -1;
        // In one piece of the file: before the range or after it.
        const bool bBefore = FSize > 0 && FPos < FFrom;
        const qint64 Want = std::min(AMax, (bBefore ? FFrom : size()) - FPos);
        if (Want <= 0)
            return 0;
        if (!FFile.seek(bBefore || FSize == 0 ? FPos : FPos + FSize))
            return -1;
        const qint64 Got = FFile.read(AData, Want);
        if (Got > 0) {
            FPos += Got;
            if (FControl != nullptr && size() > 0)
                FControl->Report(int(std::min<qint64>(99, FPos * 100 / size())));
        }
        return Got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile FFile;
    TPictureWorkControl* FControl;
    qint64 FFrom, FSize;
    qint64 FPos = 0;
};

// The pixels of AKey's colour made transparent, in place; the picture's
// samples as its file gave them (16 bits, no alpha).
void ApplyColourKey(QImage& AImage, const TPngColourKey& AKey)
{
    if (AImage.format() != QImage::Format_RGBX64 || !AImage.reinterpretAsFormat(QImage::Format_RGBA64))
        return;
    for (int y = 0; y < AImage.height(); ++y) {
        auto* Row = reinterpret_cast<QRgba64*>(AImage.scanLine(y));
        for (int x = 0; x < AImage.width(); ++x)
            if (Row[x].red() == AKey.Red && Row[x].green() == AKey.Green && Row[x].blue() == AKey.Blue)
                Row[x] = QRgba64::fromRgba64(0);
    }
}

// Samples of more than 8 bits brought down to 8, in place where Qt can.
void ToEightBitSamples(QImage& AImage)
{
    switch (AImage.format()) {
    case QImage::Format_Grayscale16:
        AImage.convertTo(QImage::Format_Grayscale8);
        break;
    case QImage::Format_RGBX64:
        AImage.convertTo(QImage::Format_RGB32);
        break;
    default:
        if (AImage.depth() > 32)
            AImage.convertTo(AImage.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        break;
    }
}

} // namespace

void PreparePictureReading()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        // Qt counts at least 4 bytes a pixel, 8 for 16-bit samples.
        const qint64 Mb = (qint64(MaxPicturePixels) * 8 + (qint64(1) << 20) - 1) >> 20;
        const int Old = QImageReader::allocationLimit();
        // 0: Qt sets no limit at all.
        if (Old != 0 && Mb > Old)
            QImageReader::setAllocationLimit(int(Mb));
    });
}

TPictureRead ReadBackgroundPicture(const QString& AFile, double AMaxPixels, TPictureWorkControl* AControl)
{
    PreparePictureReading();
    AMaxPixels = std::min(AMaxPixels, MaxPicturePixels);
    const QString CapCause =
        QStringLiteral("kan inte visas: den har mer än %1 bildpunkter").arg(qint64(AMaxPixels));
    TPictureRead Result;
    const std::optional<TPngColourKey> Key = SixteenBitColourKey(AFile);
    TPictureFile Device(AFile, AControl, Key ? Key->ChunkPos : 0, Key ? Key->ChunkSize : 0);
    if (!Device.Open()) {
        Result.Cause = QStringLiteral("kan inte läsas: %1").arg(Device.FileError());
        return Result;
    }
    QImageReader Reader(&Device);
    Reader.setDecideFormatFromContent(true);
    // A photo stands as its camera says (the orientation in its EXIF
    // data): its pixels, width and height are those of the upright
    // picture everywhere, also for points placed on it elsewhere.
    Reader.setAutoTransform(true);
    // A picture's size is checked before it is decoded.
    const QSize Size = Reader.size();
    if (Size.isValid() && double(Size.width()) * Size.height() > AMaxPixels) {
        Result.Cause = CapCause;
        return Result;
    }
    if (!Reader.read(&Result.Image)) {
        Result.Image = QImage();
        Result.Cause = QStringLiteral("kan inte läsas: %1").arg(Reader.errorString());
        return Result;
    }
    // A reader that could not tell the size before decoding.
    if (double(Result.Image.width()) * Result.Image.height() > AMaxPixels) {
        Result.Image = QImage();
        Result.Cause = CapCause;
        return Result;
    }
    if (Key)
        ApplyColourKey(Result.Image, *Key);
    ToEightBitSamples(Result.Image);
    return Result;
}
