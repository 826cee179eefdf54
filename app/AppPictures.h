#pragma once
// The program's own pictures, drawn rather than loaded: the product picture
// (splash screen, about box, list icons) and the maker's picture.

#include <QColor>
#include <QPixmap>
#include <QSize>

// The program's blue of texts and bars on the splash screen and about box.
inline const QColor ProgramBlue{0x00, 0x68, 0xAE};

// The product picture: a square ASize pixels wide.
QPixmap ProductPicture(int ASize);
// The maker's picture in a box of ASize.
QPixmap MakerPicture(const QSize& ASize);
