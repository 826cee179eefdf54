#pragma once
// What the view tests compare pictures by.

#include <QImage>

// The pixels that differ between two pictures of one size (all of them
// where the sizes differ).
inline int DifferentPixels(const QImage& A, const QImage& B)
{
    if (A.size() != B.size())
        return A.width() * A.height();
    int n = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x)
            n += A.pixel(x, y) != B.pixel(x, y);
    return n;
}
