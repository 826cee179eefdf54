#pragma once
// Picture files made in the tests, written a row at a time so that pictures
// of tens of millions of pixels cost a row of memory and well under a second
// (zlib for PNG, libjpeg for JPEG; neither is what the program reads them
// with), and pictures read by a second decoder (ImageMagick).

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

// Fills one row (y) of a picture: the bytes of its pixels as the file
// stores them.
using TRowFiller = std::function<void(int y, std::vector<unsigned char>& ARow)>;

namespace picture_files_detail {

inline void PngChunk(QFile& AFile, const char* AType, const QByteArray& AData)
{
    QByteArray Chunk;
    QDataStream S(&Chunk, QIODevice::WriteOnly);
    S << quint32(AData.size());
    Chunk.append(AType, 4).append(AData);
    const uLong Crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(Chunk.constData() + 4),
                            uInt(Chunk.size() - 4));
    QDataStream T(&Chunk, QIODevice::Append);
    T << quint32(Crc);
    AFile.write(Chunk);
}

} // namespace picture_files_detail

// A PNG of AWidth x AHeight pixels, colour type AColourType (0 grey, 2 RGB,
// 6 RGBA) of ADepth bits per sample, each row given by AFill (without its
// filter byte), with the tRNS chunk ATransparent when it is not empty.
// ALaterRowsFilter is the filter type of every row after the first (the
// first has none): with 4 (Paeth) and rows of zeros after the first, every
// row repeats the first, a picture that takes a decoder long to unfilter but
// is quick to write.
inline bool WritePng(const QString& APath, int AWidth, int AHeight, int AColourType, int ADepth, const TRowFiller& AFill,
                     const QByteArray& ATransparent = QByteArray(), unsigned char ALaterRowsFilter = 0)
{
    using namespace picture_files_detail;
    const int Samples = AColourType == 2 ? 3 : AColourType == 6 ? 4 : 1;
    const std::size_t RowBytes = std::size_t(AWidth) * Samples * ADepth / 8;
    QFile F(APath);
    if (!F.open(QIODevice::WriteOnly))
        return false;
    F.write("\x89PNG\r\n\x1a\n", 8);
    QByteArray Header;
    {
        QDataStream S(&Header, QIODevice::WriteOnly);
        S << quint32(AWidth) << quint32(AHeight) << quint8(ADepth) << quint8(AColourType) << quint8(0) << quint8(0)
          << quint8(0);
    }
    PngChunk(F, "IHDR", Header);
    if (!ATransparent.isEmpty())
        PngChunk(F, "tRNS", ATransparent);
    z_stream Z{};
    if (deflateInit(&Z, 1) != Z_OK)
        return false;
    std::vector<unsigned char> Row(RowBytes), In(RowBytes + 1), Out(1 << 20);
    QByteArray Idat;
    auto Drain = [&](int AFlush) {
        do {
            Z.next_out = Out.data();
            Z.avail_out = uInt(Out.size());
            deflate(&Z, AFlush);
            Idat.append(reinterpret_cast<const char*>(Out.data()), qsizetype(Out.size() - Z.avail_out));
            if (Idat.size() > (8 << 20)) {
                PngChunk(F, "IDAT", Idat);
                Idat.clear();
            }
        } while (Z.avail_out == 0);
    };
    for (int y = 0; y < AHeight; ++y) {
        AFill(y, Row);
        In[0] = y == 0 ? 0 : ALaterRowsFilter;
        std::copy(Row.begin(), Row.end(), In.begin() + 1);
        Z.next_in = In.data();
        Z.avail_in = uInt(In.size());
        Drain(Z_NO_FLUSH);
    }
    Drain(Z_FINISH);
    deflateEnd(&Z);
    PngChunk(F, "IDAT", Idat);
    PngChunk(F, "IEND", QByteArray());
    return F.error() == QFileDevice::NoError;
}

// A colour JPEG (quality 90) of AWidth x AHeight pixels, each row of RGB
// bytes given by AFill; its colour at full resolution when bFullColour
// (else halved each way, as cameras write it).
inline bool WriteJpeg(const QString& APath, int AWidth, int AHeight, const TRowFiller& AFill, bool bFullColour = false)
{
    FILE* Out = std::fopen(APath.toLocal8Bit().constData(), "wb");
    if (Out == nullptr)
        return false;
    jpeg_compress_struct C{};
    jpeg_error_mgr Err{};
    C.err = jpeg_std_error(&Err);
    jpeg_create_compress(&C);
    jpeg_stdio_dest(&C, Out);
    C.image_width = JDIMENSION(AWidth);
    C.image_height = JDIMENSION(AHeight);
    C.input_components = 3;
    C.in_color_space = JCS_RGB;
    jpeg_set_defaults(&C);
    jpeg_set_quality(&C, 90, TRUE);
    if (bFullColour) {
        C.comp_info[0].h_samp_factor = 1;
        C.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&C, TRUE);
    std::vector<unsigned char> Row(std::size_t(AWidth) * 3);
    for (int y = 0; y < AHeight; ++y) {
        AFill(y, Row);
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&C, Rows, 1);
    }
    jpeg_finish_compress(&C);
    jpeg_destroy_compress(&C);
    return std::fclose(Out) == 0;
}

// Pictures a decoder takes its time over, quick to write: a 16-bit grey
// PNG whose rows repeat the first, Paeth-filtered (1.2 s for 9000 x 9000
// pixels on the build machine, 2 bytes a pixel decoded, 1 kept), and a
// colour JPEG (0.3 to 0.9 s for 8000 x 6000, 4 bytes a pixel). Both are
// stripes 100 pixels wide: grey 30 and 220, or RGB (40, 40, 40) and (200,
// 200, 200).
inline bool WriteSlowPng(const QString& APath, int AWidth, int AHeight)
{
    return WritePng(
        APath, AWidth, AHeight, 0, 16,
        [](int y, std::vector<unsigned char>& ARow) {
            for (std::size_t i = 0; i < ARow.size(); ++i)
                ARow[i] = y > 0 ? 0 : (i / 2 / 100) % 2 ? 220 : 30;
        },
        QByteArray(), 4);
}

inline bool WriteStripedJpeg(const QString& APath, int AWidth, int AHeight)
{
    return WriteJpeg(APath, AWidth, AHeight, [](int, std::vector<unsigned char>& ARow) {
        for (std::size_t i = 0; i < ARow.size(); ++i)
            ARow[i] = (i / 3 / 100) % 2 ? 200 : 40;
    });
}

// A photo whose decoding takes its time whatever the machine: the stripes
// (40 and 180) with grain of up to 63 added to every sample, and the colour
// at full resolution. 8000 x 6000 pixels are a 47 MB file, decoded in 1 s
// on a machine that decodes the plain stripes in 0.3 s.
inline bool WriteGrainyJpeg(const QString& APath, int AWidth, int AHeight)
{
    // One row of grain longer than a row, each row taking it from another
    // place.
    std::vector<unsigned char> Grain(std::size_t(AWidth) * 3 + 65536);
    std::uint32_t State = 2463534242u;
    for (unsigned char& G : Grain) {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        G = static_cast<unsigned char>(State % 64);
    }
    return WriteJpeg(
        APath, AWidth, AHeight,
        [&Grain](int y, std::vector<unsigned char>& ARow) {
            const unsigned char* G = Grain.data() + (std::size_t(y) * 7919) % 65536;
            for (std::size_t i = 0; i < ARow.size(); ++i)
                ARow[i] = static_cast<unsigned char>(((i / 3 / 100) % 2 ? 180 : 40) + G[i]);
        },
        true);
}

// The picture as ImageMagick decodes it, as 8-bit RGBA premultiplied by its
// alpha (so that every fully transparent pixel is 0 whatever colour the file
// gives it); a null image when it cannot.
inline QImage ReadWithImageMagick(const QString& APath, int AWidth, int AHeight)
{
    QProcess Convert;
    Convert.start(QStringLiteral("convert"), {APath, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("RGBA:-")});
    // Guards a hang: the slowest test that decodes a picture here took 14 s
    // in all, its other waits included, under the address checks at a load
    // of twice the cores.
    if (!Convert.waitForFinished(300000) || Convert.exitStatus() != QProcess::NormalExit || Convert.exitCode() != 0)
        return QImage();
    const QByteArray Raw = Convert.readAllStandardOutput();
    if (Raw.size() != qsizetype(AWidth) * AHeight * 4)
        return QImage();
    QImage Image(AWidth, AHeight, QImage::Format_RGBA8888);
    for (int y = 0; y < AHeight; ++y)
        std::copy_n(Raw.constData() + qsizetype(y) * AWidth * 4, AWidth * 4, reinterpret_cast<char*>(Image.scanLine(y)));
    return Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
