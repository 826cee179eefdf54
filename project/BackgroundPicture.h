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
// none per reader, and changing it while another thread reads a picture is a
// data race): it is raised once, before the first picture is read, to what a
// picture at the program's cap needs (PreparePictureReading). Every other
// reader of pictures from outside in the program checks the size against a
// cap of its own before it decodes.
//
// It may run on any thread. With a control, the share done is the share of
// the file read so far, and a cancel makes the next read of the file fail,
// which stops the PNG and BMP decoders at once; Qt's JPEG decoder takes a
// failed read as the end of the data and finishes the rest of the picture
// (blank) at about the pace of decoding it, which the control's owner does
// not wait for.
//
// Samples of 16 bits are brought down to 8 in place (the drawer paints 8,
// and the picture keeps half the memory). A PNG of 16-bit colour with a
// transparent colour (a tRNS chunk) is read without the chunk and the pixels
// of that colour made transparent afterwards: Qt 6.4's reader garbles it
// (it reads the rows as if they had an alpha sample).
//
// Memory: the decoded picture at most, up to 8 bytes a pixel for 16-bit
// pictures (800 MB at the cap) until they are brought down to 4.

#include "project/PictureWork.h"

#include <QString>

// The most pixels a background picture may have.
inline constexpr double MaxPicturePixels = 100000000.0;

// Raises Qt's allocation limit of image readers to what a picture of
// MaxPicturePixels needs (never lowers it), once in the program's life.
// The program's start-up calls it before any thread runs; the first
// ReadBackgroundPicture calls it too.
void PreparePictureReading();

// The picture in AFile, or why it cannot be shown (the cause always set
// then). AMaxPixels is at most MaxPicturePixels. AControl may be null.
TPictureRead ReadBackgroundPicture(const QString& AFile, double AMaxPixels, TPictureWorkControl* AControl = nullptr);
