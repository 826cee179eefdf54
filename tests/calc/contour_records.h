#pragma once
// Contour settings records as older program versions wrote them, for the
// tests of their readers.

#include "calc/ContourSettings.h"
#include "foundation/L_BinStreamer.h"

#include <QBuffer>
#include <QByteArray>

// A record of an older version written field by field: class block, the
// measurement field, the source field from version 3, the settings up to the
// line labels, and the end marker (no font, no points).
inline QByteArray OldRecord(qint32 Version, qint32 Type, bool bHeader = true)
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    TBinaryStreamer BS(&B);
    BS.SetANSI(!bHeader);
    if (bHeader)
        BS.WriteHeader("CONTOUR_DEF", Version);
    BS.SetStreamInteger(1);
    BS.SetStreamInteger(1);
    BS.SetStreamDouble(50);
    BS.SetStreamDouble(60);
    for (int I = 0; I < 5; ++I)
        BS.SetStreamInteger(I == 4 ? bsSolid : 7);
    BS.SetStreamInteger(cdsFill);
    BS.SetStreamInteger(2);
    BS.SetStreamBoolean(true);
    BS.SetStreamBoolean(false);
    BS.SetStreamBoolean(true);
    BS.WriteEndMarker();
    BS.SetStreamString(QString::fromUtf8("VÄRDE"));
    if (Version >= 3)
        BS.SetStreamString("LW");
    BS.SetStreamBoolean(true);  // iso-lines
    BS.SetStreamBoolean(false); // contours
    BS.SetStreamBoolean(false); // smooth contours
    BS.SetStreamBoolean(true);  // smooth iso-lines
    BS.SetStreamInteger(9);     // line width
    BS.SetStreamBoolean(true);
    BS.SetStreamInteger(Type);
    BS.SetStreamInteger(12);
    BS.SetStreamDouble(2.5);
    BS.SetStreamBoolean(true);
    BS.SetStreamDouble(0.5); // sample factor
    BS.SetStreamInteger(80); // transparency
    BS.SetStreamBoolean(true);
    BS.WriteEndMarker();
    return B.data();
}
