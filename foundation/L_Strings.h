#pragma once
// Text helpers: left padding, doubles to text and back with a chosen number
// of decimals or a chosen decimal separator, and 8-bit text conversion.
//
// No function here changes or depends on the C library locale: the
// separator-taking functions use their separator for the one call only, so
// they are safe on any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>

// S with Ch put in front until it is at least Len characters long; a longer
// text comes back unchanged.
QString PadLeft(const QString& S, int Len, QChar Ch);

// Digits = 0: Value rounded to the nearest integer (ties to even) as a plain
// integer. Digits 1..17: fixed notation with exactly Digits decimals, from
// the value's 18 leading digits rounded with an exact half away from zero
// (0.125 with 2 decimals is 0.13, -1.25 with 1 is -1.3).
// Otherwise: general notation with at most 15 significant digits (fixed for
// magnitudes from 0.0001 to below 1E15, else mantissa, "E" and exponent).
// The decimal separator is that of the user's locale (QLocale()).
QString FloatToStrDigits(double Value, int Digits);

// FloatToStrDigits written with Separator as decimal separator.
QString FloatToStrSep(double Value, QChar Separator, int Digits);

// Fixed notation with exactly Digits (0..17) decimals and '.' as separator,
// an exact half rounded away from zero for every Digits, 0 included (the
// "%.Nf" of the program's messages and grids); general notation from 1E18.
QString FloatToStrFixed(double Value, int Digits);

// S read as a decimal number (optional sign, digits, Separator as decimal
// separator, optional exponent, no thousands separators; blanks around the
// number are allowed). Default when S is not such a number or overflows.
double StrToFloatSep(const QString& S, QChar Separator, double Default);

// B = C when C < 256, else '?'; true when C < 256.
bool CharToAnsi(QChar C, char& B);

// One byte per UTF-16 code unit, each by CharToAnsi (a Latin-1 mapping);
// true when no unit was replaced by '?'.
bool UnicodeToAnsi(const QString& S, QByteArray& A);

// 8-bit text decoded as Windows-1252; the five bytes that code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the same code point.
QString AnsiToUnicode(const QByteArray& A);

// Text as a file of ours or of an older Windows program holds it: UTF-8 (a
// leading U+FEFF is a character of the text, which QString::fromUtf8 would
// drop as a byte-order mark); bytes that are no valid UTF-8 are
// Windows-1252 (AnsiToUnicode). Taken a piece at a time (a settings file's
// name or value, a table's field), a file that such a program wrote and one
// of ours added to reads whole.
QString DecodeText(QByteArrayView ABytes);
