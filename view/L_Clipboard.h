#pragma once
// Tables exchanged with other programs (spreadsheets above all) through the
// system clipboard as plain text: cells separated by tabs, rows by CR LF,
// offered both as 8-bit and as Unicode text.
//
// The clipboard is reached through a small layer on QClipboard that knows
// formats by number, as the program's table code does: CF_TEXT (8-bit text),
// CF_UNICODETEXT (UTF-16 text) and numbered formats of the program's own. The
// bytes of a text format end with a zero terminator (one zero byte, or one
// zero UTF-16 unit); the system clipboard gets the text without it, as
// "text/plain" (UTF-8) and "text/plain;charset=ISO-8859-1". Every format
// handed over while the clipboard is open goes to the system clipboard
// together when it is closed; the first hand-over within one opening empties
// it, so that afterwards it holds exactly the formats written.
//
// Main thread only; the application object must exist.

#include "containers/L_GENList.h"
#include "foundation/L_Exceptions.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

inline constexpr quint16 CF_TEXT = 1;
inline constexpr quint16 CF_UNICODETEXT = 13;

// The MIME type by which a format is offered on the system clipboard.
QString ClipboardMimeType(quint16 AFormat);

// Opens the clipboard; openings nest, and the outermost ClipboardClose puts
// what was handed over meanwhile on the system clipboard.
void ClipboardOpen();
void ClipboardClose();
// Hands the bytes of one format to the clipboard (opening and closing it
// around the hand-over when it is not open).
void ClipboardSetData(quint16 AFormat, const QByteArray& ABytes);
// Whether the clipboard holds the format; a text format counts as held when
// the other text format is (it is converted on reading).
bool ClipboardHasFormat(quint16 AFormat);
// The bytes of a format, a text format with its terminator; empty when the
// clipboard does not hold it.
QByteArray ClipboardGetData(quint16 AFormat);

// A paste refused because the clipboard text is larger than a table the
// program takes.
class EClipboardTooLarge : public Exception {
    using Exception::Exception;
};

// An in-memory byte stream bound to one clipboard format. A stream made for
// writing hands its bytes to the clipboard when it is destroyed, unless it is
// destroyed while an exception is unwinding the stack (the bytes are then
// incomplete) or Discard was called.
class TClipboardStream : public QBuffer {
public:
    // For writing: empty, open for reading and writing.
    explicit TClipboardStream(quint16 AFormat);
    // Filled from the clipboard's bytes of that format (whatever bRead says),
    // at position 0; nothing is written back.
    TClipboardStream(quint16 AFormat, bool bRead);
    ~TClipboardStream() override;

    quint16 Format() const { return FFormat; }
    // Nothing is handed to the clipboard at destruction.
    void Discard() { FRead = true; }

private:
    bool FRead = false;
    quint16 FFormat = 0;
    int FUncaught = 0;
};

template <> struct TGenListTypeName<TClipboardStream*> {
    static QString Name() { return QStringLiteral("L_Clipboard.TClipboardStream"); }
};

// One stream into which the bytes of several formats are written one after
// the other, each after Add with its format. Destroyed, it puts all formats
// on the clipboard in one transaction, the one finished last first; while an
// exception unwinds the stack it puts none.
class TMultiFormatClipboardStream : public QBuffer {
public:
    TMultiFormatClipboardStream();
    ~TMultiFormatClipboardStream() override;

    // Finishes the current format (its bytes so far go to a stream of their
    // own, and an earlier stream of AFormat is released first), then AFormat
    // is current; 0 makes no format current.
    void Add(quint16 AFormat);

private:
    quint16 FCurrent = 0;
    std::unique_ptr<TGenItemList<quint16, TClipboardStream*>> FFormats;
    int FUncaught = 0;
};

// A grid of text cells that writes itself to the clipboard as 8-bit and as
// Unicode text, and reads itself from clipboard text. Rows may have different
// numbers of cells; ColCount is the cell count of row 0.
class TClipboardGrid {
public:
    // The largest clipboard text ReadFromClipboard takes: rows (every line
    // counts, empty ones too), cells in one row, and characters in all.
    static constexpr int MaxRows = 10000;
    static constexpr int MaxCols = 256;
    static constexpr int MaxChars = 4 * 1024 * 1024;

    TClipboardGrid() = default;

    int RowCount() const { return int(FTableContents.size()); }
    int ColCount() const { return FTableContents.empty() ? 0 : int(FTableContents.front().size()); }
    void Clear() { FTableContents.clear(); }

    // Empty for a cell outside the grid (negative, beyond ColCount or beyond
    // the row's last cell); never raises.
    QString GetCellText(int ColNr, int RowNr) const;
    // Adds rows and cells up to (ColNr, RowNr) as needed, then sets the cell.
    // A negative row raises EInvalidOperation, a negative column EListError.
    void SetCellText(int ColNr, int RowNr, const QString& Value);

    // The table as the clipboard's 8-bit and Unicode (UTF-16 little-endian)
    // text: tab between cells, CR LF between rows (none after the last), the
    // cells of each row up to ColCount, a zero terminator at the end. In the
    // 8-bit text every character above 255 becomes "?".
    QByteArray AnsiTextBytes() const;
    QByteArray UnicodeTextBytes() const;

    // Puts the table on the clipboard as both texts in one transaction.
    void WriteToClipboard() const;
    // Clear, then the table from the clipboard's text; false, the grid left
    // empty, when the clipboard holds no text. A text beyond the limits
    // (MaxRows, MaxCols, MaxChars) raises EClipboardTooLarge with a message
    // for the user, the grid left empty.
    bool ReadFromClipboard();
    // The same on a given text (what ReadFromClipboard does with the
    // clipboard's text).
    void ReadFromText(const QString& AText);

private:
    QStringList& RowCells(int Index);
    void EnsureCells(int Rows, int Cols);
    // The table text with one character type: Sep between cells, CR LF
    // between rows.
    QString TableText() const;

    std::vector<QStringList> FTableContents;
};

// The pieces of AText split at ADelimiter, a piece that begins with a double
// quote running to its closing quote (two quotes inside stand for one; text
// after the closing quote up to the next delimiter is a further piece); a
// delimiter at the very end gives a final empty piece, an empty text none.
// The text ends at its first zero character. Stops with false as soon as
// there would be more than AMaxPieces pieces.
bool SplitDelimitedText(const QString& AText, QChar ADelimiter, int AMaxPieces, QStringList& APieces);
