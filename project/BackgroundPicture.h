#pragma once
// Reading a picture file (BMP, JPEG, PNG or another format Qt reads) for the
// background: the decoded picture, or why it cannot be shown.
//
// A picture is read by what it holds, not by its name: a JPEG saved as
// ".png" is read as the JPEG it is, as other programs do. Its size comes
// from its header first; a picture of more than AMaxPixels pixels is refused
// before anything is decoded. Below that every picture is decoded, however
// much memory Qt's reader would allow on its own: Qt refuses a picture whose
// decoded form, counted at 4 bytes a pixel at least, exceeds its allocation
// limit (128 MB: 33 million pixels, less than a phone photo or an A1 plan
// scanned at 300 dpi). The limit is a setting of the whole process (Qt keeps
// none per reader): it is raised to what the one picture read needs while it
// is read, and put back afterwards. Call it on one thread (the window's),
// which is where the program reads pictures.
//
// Samples of 16 bits are brought down to 8 in place (the drawer paints 8,
// and the picture keeps half the memory). A PNG of 16-bit colour with a
// transparent colour (a tRNS chunk) is read without the chunk and the pixels
// of that colour made transparent afterwards: Qt 6.4's reader garbles it
// (it reads the rows as if they had an alpha sample).
//
// Memory: the decoded picture at most, up to 8 bytes a pixel for 16-bit
// pictures (800 MB at the cap) until they are brought down to 4.

#include <QImage>
#include <QString>

struct TPictureRead {
    // The picture; null when it cannot be shown.
    QImage Image;
    // Why it cannot be shown, as the message goes on after the picture's
    // quoted name ("kan inte läsas: ..."); empty when it can.
    QString Cause;
};

TPictureRead ReadBackgroundPicture(const QString& AFile, double AMaxPixels);
