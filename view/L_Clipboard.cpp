/*
 * Keeps one clipboard transaction for the whole process. ClipboardOpen and ClipboardClose nest
 * through a counter, ClipboardSetData collects formats in one pending QMimeData, and the outermost
 * close hands that object to QClipboard, so all formats set within one opening replace the system
 * clipboard together. Reading goes straight to QClipboard's current data, converting between the
 * two text formats and the program's zero-terminated byte layouts. The stream classes are buffers
 * whose destructors call ClipboardSetData; the multi-format one does so for all its streams inside
 * a single opening. TClipboardGrid builds tab and CR LF text from a vector of rows, writes it
 * through such a stream and parses pasted text with SplitDelimitedText.
 */
#include "view/L_Clipboard.h"

#include "foundation/L_Strings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtEndian>

#include <exception>

// ---------------------------------------------------------------------------
// The clipboard layer

namespace {

// QMimeData::setText and text() use the first of these types, so Unicode text goes where other
// programs look for plain text.
const QLatin1String TextMime("text/plain");
const QLatin1String AnsiTextMime("text/plain;charset=ISO-8859-1");

// Shared by every clipboard call; OpenCount is the depth of ClipboardOpen calls not yet closed.
struct TClipboardState {
    int OpenCount = 0;
    // What was handed over since the outermost opening; null until the first
    // hand-over, which thereby empties the clipboard.
    std::unique_ptr<QMimeData> Pending;
};

// A function-local static, built on first use, so every function here sees the same state.
TClipboardState& State()
{
    static TClipboardState S;
    return S;
}

// QGuiApplication::clipboard needs a GUI application object; with a bare QCoreApplication, or with
// none, EInvalidOperation is raised instead.
QClipboard* SystemClipboard()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        throw EInvalidOperation(QStringLiteral("Clipboard - there is no clipboard without the application"));
    return QGuiApplication::clipboard();
}

// The text of a format's bytes up to the terminator.
QString UnicodeText(const QByteArray& ABytes)
{
    // Little-endian UTF-16 units; an odd last byte is ignored. Example: bytes 41 00 42 00 00 00
    // give "AB".
    const qsizetype Units = ABytes.size() / 2;
    QString Text;
    Text.reserve(Units);
    for (qsizetype i = 0; i < Units; ++i) {
        const char16_t C = qFromLittleEndian<quint16>(ABytes.constData() + 2 * i);
        if (C == 0)
            break;
        Text.append(QChar(C));
    }
    return Text;
}

QByteArray AnsiText(const QByteArray& ABytes)
{
    // With no zero byte, all the bytes are the text.
    const qsizetype End = ABytes.indexOf('\0');
    return End < 0 ? ABytes : ABytes.left(End);
}

QByteArray UnicodeBytes(const QString& AText)
{
    // Two bytes per unit plus the two-byte terminator, which the zero-filled array already holds;
    // "AB" gives 6 bytes.
    QByteArray Bytes(2 * (AText.size() + 1), '\0');
    for (qsizetype i = 0; i < AText.size(); ++i)
        qToLittleEndian<quint16>(AText[i].unicode(), Bytes.data() + 2 * i);
    return Bytes;
}

} // namespace

QString ClipboardMimeType(quint16 AFormat)
{
    switch (AFormat) {
    case CF_TEXT:
        return AnsiTextMime;
    case CF_UNICODETEXT:
        return TextMime;
    default:
        // Any other number gets a type of its own with the number appended, so two formats never
        // share a type.
        return QStringLiteral("application/x-quirnhollow-format-%1").arg(AFormat);
    }
}

void ClipboardOpen()
{
    ++State().OpenCount;
}

void ClipboardClose()
{
    TClipboardState& S = State();
    // A close without a matching open is ignored, so the count never goes negative.
    if (S.OpenCount == 0)
        return;
    // Only the outermost close publishes, and only when something was handed over; an opening with
    // no hand-over leaves the system clipboard as it was.
    if (--S.OpenCount > 0 || !S.Pending)
        return;
    // Pending is moved out before the system clipboard is reached, so an exception from
    // SystemClipboard still leaves the state empty for the next opening.
    std::unique_ptr<QMimeData> Data = std::move(S.Pending);
    // 8-bit text alone is offered as Unicode text too, as every reader of
    // the system clipboard asks for that.
    if (Data->hasFormat(AnsiTextMime) && !Data->hasFormat(TextMime))
        Data->setText(QString::fromLatin1(Data->data(AnsiTextMime)));
    // QClipboard::setMimeData takes ownership, hence release.
    SystemClipboard()->setMimeData(Data.release());
}

void ClipboardSetData(quint16 AFormat, const QByteArray& ABytes)
{
    // A lone call becomes its own transaction; inside an outer opening the count only rises and
    // falls, and the data waits.
    ClipboardOpen();
    // The local destructor closes even when setText or setData throws, keeping OpenCount balanced.
    struct TClose {
        ~TClose() { ClipboardClose(); }
    } Close;
    TClipboardState& S = State();
    if (!S.Pending)
        S.Pending = std::make_unique<QMimeData>();
    // Text formats are stored without their terminator; setting one format twice in an opening
    // keeps only the later bytes.
    switch (AFormat) {
    case CF_UNICODETEXT:
        S.Pending->setText(UnicodeText(ABytes));
        break;
    case CF_TEXT:
        S.Pending->setData(AnsiTextMime, AnsiText(ABytes));
        break;
    default:
        S.Pending->setData(ClipboardMimeType(AFormat), ABytes);
        break;
    }
}

bool ClipboardHasFormat(quint16 AFormat)
{
    // Looks at what the system clipboard holds now, not at data pending in an open transaction.
    const QMimeData* Data = SystemClipboard()->mimeData();
    if (Data == nullptr)
        return false;
    // Either text MIME type satisfies both text formats, because ClipboardGetData converts between
    // them.
    if (AFormat == CF_TEXT || AFormat == CF_UNICODETEXT)
        return Data->hasText() || Data->hasFormat(AnsiTextMime);
    return Data->hasFormat(ClipboardMimeType(AFormat));
}

QByteArray ClipboardGetData(quint16 AFormat)
{
    const QMimeData* Data = SystemClipboard()->mimeData();
    if (Data == nullptr)
        return {};
    const bool HasAnsi = Data->hasFormat(AnsiTextMime);
    switch (AFormat) {
    case CF_UNICODETEXT:
        // Unicode text is preferred, and 8-bit text is widened as Latin-1 only when there is none;
        // both paths end with UnicodeBytes' two-byte terminator.
        if (Data->hasText())
            return UnicodeBytes(Data->text());
        return HasAnsi ? UnicodeBytes(QString::fromLatin1(AnsiText(Data->data(AnsiTextMime)))) : QByteArray();
    case CF_TEXT: {
        // 8-bit text is preferred here; Unicode text is narrowed by UnicodeToAnsi only when there
        // is none.
        QByteArray Bytes;
        if (HasAnsi)
            Bytes = AnsiText(Data->data(AnsiTextMime));
        else if (Data->hasText())
            UnicodeToAnsi(Data->text(), Bytes);
        else
            return {};
        // The zero byte restores the terminator that readers of the 8-bit format expect.
        return Bytes.append('\0');
    }
    default:
        // Program formats come back exactly as set; an absent one gives an empty array.
        return Data->data(ClipboardMimeType(AFormat));
    }
}

// ---------------------------------------------------------------------------
// TClipboardStream

TClipboardStream::TClipboardStream(quint16 AFormat) : FFormat(AFormat), FUncaught(std::uncaught_exceptions())
{
    open(QIODevice::ReadWrite);
}

TClipboardStream::TClipboardStream(quint16 AFormat, bool /*bRead*/)
    : FRead(true), FFormat(AFormat), FUncaught(std::uncaught_exceptions())
{
    // Loaded before opening, so reading starts at position 0 on the clipboard's bytes, terminator
    // included.
    setData(ClipboardGetData(AFormat));
    open(QIODevice::ReadWrite);
}

TClipboardStream::~TClipboardStream()
{
    // FUncaught, taken at construction, lets a stream made during an unwinding still write when it
    // is destroyed in that same unwinding; only an exception raised after construction stops the
    // hand-over.
    if (!FRead && std::uncaught_exceptions() <= FUncaught) {
        // A destructor must not throw, so errors derived from std::exception are only logged.
        try {
            ClipboardSetData(FFormat, data());
        } catch (const std::exception& E) {
            qWarning("%s", E.what());
        }
    }
}

// ---------------------------------------------------------------------------
// TMultiFormatClipboardStream

TMultiFormatClipboardStream::TMultiFormatClipboardStream()
    : FFormats(std::make_unique<TGenItemList<quint16, TClipboardStream*>>(true)),
      FUncaught(std::uncaught_exceptions())
{
    open(QIODevice::ReadWrite);
}

TMultiFormatClipboardStream::~TMultiFormatClipboardStream()
{
    if (std::uncaught_exceptions() > FUncaught) {
        // Incomplete: nothing goes to the clipboard.
        for (TClipboardStream* Stream : FFormats->DataValues())
            Stream->Discard();
        return;
    }
    try {
        // Add(0) moves the bytes of the last format into a stream of their own and leaves no
        // format current.
        Add(0);
        if (FFormats->Count() > 0) {
            // Within this one opening each stream's ClipboardSetData only fills the pending data;
            // the TClose destructor then publishes all formats at once, even when a hand-over
            // throws.
            ClipboardOpen();
            struct TClose {
                ~TClose() { ClipboardClose(); }
            } Close;
            // From the last to the first: each stream hands its bytes over.
            FFormats->Clear();
        }
    } catch (const std::exception& E) {
        qWarning("%s", E.what());
    }
}

void TMultiFormatClipboardStream::Add(quint16 AFormat)
{
    // With no current format, on the first call or after Add(0), there is nothing to finish.
    if (FCurrent != 0) {
        FFormats->Remove(AFormat);
        // Made for writing, so its own destructor later hands over the copied bytes.
        auto Stream = std::make_unique<TClipboardStream>(FCurrent);
        Stream->write(data());
        FFormats->AddData(FCurrent, Stream.release());
        // Clearing and rewinding lets the next format start at position 0 without the previous
        // format's bytes.
        buffer().clear();
        seek(0);
    }
    FCurrent = AFormat;
}

// ---------------------------------------------------------------------------
// TClipboardGrid

QString TClipboardGrid::GetCellText(int ColNr, int RowNr) const
{
    // Columns are bounded by ColCount, the width of row 0; a narrower row gives empty text for its
    // missing cells.
    if (RowNr < 0 || ColNr < 0 || RowNr >= RowCount() || ColNr >= ColCount())
        return {};
    const QStringList& Row = FTableContents[std::size_t(RowNr)];
    return ColNr < Row.size() ? Row[ColNr] : QString();
}

void TClipboardGrid::SetCellText(int ColNr, int RowNr, const QString& Value)
{
    // A negative row or column passes through unchanged: RowNr + 1 <= 0 adds no row, and ColNr + 1
    // <= 0 widens nothing, so the checks below raise.
    EnsureCells(RowNr + 1, ColNr + 1);
    QStringList& Row = RowCells(RowNr);
    if (ColNr < 0 || ColNr >= Row.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(ColNr));
    Row[ColNr] = Value;
}

QStringList& TClipboardGrid::RowCells(int Index)
{
    if (Index < 0 || Index >= RowCount())
        throw EInvalidOperation(QStringLiteral("TClipboardGrid.RowCells - reading out range"));
    return FTableContents[std::size_t(Index)];
}

void TClipboardGrid::EnsureCells(int Rows, int Cols)
{
    // New rows start with no cells; the loop below widens them.
    if (Rows > RowCount())
        FTableContents.resize(std::size_t(Rows));
    if (Cols <= 0)
        return;
    // A row is never narrower than a later one (rows are added as wide as
    // the call that adds them, and every call widens all rows alike), so the
    // narrow rows are those at the end.
    for (std::size_t r = FTableContents.size(); r-- > 0;) {
        QStringList& Row = FTableContents[r];
        if (Row.size() >= Cols)
            break;
        while (Row.size() < Cols)
            Row.append(QString());
    }
}

QString TClipboardGrid::TableText() const
{
    QString Text;
    const int Cols = ColCount();
    for (int r = 0; r < RowCount(); ++r) {
        if (r > 0)
            Text += QLatin1String("\r\n");
        const QStringList& Row = FTableContents[std::size_t(r)];
        // A row narrower than ColCount gets no trailing tabs: a row of "a" and "b" in a
        // three-column grid gives a, tab, b.
        for (int c = 0; c < Cols && c < Row.size(); ++c) {
            Text += Row[c];
            if (c != Row.size() - 1)
                Text += QLatin1Char('\t');
        }
    }
    return Text;
}

QByteArray TClipboardGrid::AnsiTextBytes() const
{
    QByteArray Bytes;
    UnicodeToAnsi(TableText(), Bytes);
    // The added zero byte is the 8-bit terminator; UnicodeBytes supplies its own.
    return Bytes.append('\0');
}

QByteArray TClipboardGrid::UnicodeTextBytes() const
{
    return UnicodeBytes(TableText());
}

void TClipboardGrid::WriteToClipboard() const
{
    // The stream's destructor at the end of this scope finishes CF_UNICODETEXT and publishes both
    // formats together; an exception from either write leaves the clipboard untouched.
    TMultiFormatClipboardStream Stream;
    Stream.Add(CF_TEXT);
    Stream.write(AnsiTextBytes());
    Stream.Add(CF_UNICODETEXT);
    Stream.write(UnicodeTextBytes());
}

bool TClipboardGrid::ReadFromClipboard()
{
    // Cleared before the check, so a false result leaves the grid empty.
    Clear();
    if (!ClipboardHasFormat(CF_UNICODETEXT) && !ClipboardHasFormat(CF_TEXT))
        return false;
    // The text as the clipboard holds it, checked against the limits before
    // any copy of it is made.
    const QMimeData* Data = SystemClipboard()->mimeData();
    // Unicode text is preferred; otherwise the 8-bit text is widened as Latin-1 up to its first
    // zero byte.
    ReadFromText(Data->hasText() ? Data->text() : QString::fromLatin1(AnsiText(Data->data(AnsiTextMime))));
    return true;
}

void TClipboardGrid::ReadFromText(const QString& AText)
{
    // Cleared first, and cells are set only after every row has passed the limits, so a thrown
    // limit leaves the grid empty.
    Clear();
    if (AText.size() > MaxChars)
        throw EClipboardTooLarge(
            QStringLiteral("Texten i Urklipp är för stor för att klistras in: %1 tecken, högst %2 går.")
                .arg(AText.size())
                .arg(MaxChars));
    const auto TooManyRows = [] {
        return EClipboardTooLarge(
            QStringLiteral("Texten i Urklipp har för många rader för att klistras in: högst %1 går.").arg(MaxRows));
    };
    // One piece more than the rows: the line end after the last row.
    QStringList Rows;
    // The LF of each CR LF stays at the start of the next piece and is stripped below.
    if (!SplitDelimitedText(AText, QLatin1Char('\r'), MaxRows + 1, Rows))
        throw TooManyRows();
    // Every row is split and checked before the grid takes any of them.
    std::vector<std::pair<int, QStringList>> Table;
    for (int i = 0; i < Rows.size(); ++i) {
        QString& Row = Rows[i];
        qsizetype Start = 0;
        // Leading LFs are removed, so the piece holding only the LF after the final CR counts as
        // empty and is skipped.
        while (Start < Row.size() && Row[Start] == QLatin1Char('\n'))
            ++Start;
        Row.remove(0, Start);
        if (Row.isEmpty())
            continue;
        // Only a non-empty piece beyond MaxRows is refused; the extra piece allowed above may only
        // be the empty end.
        if (i >= MaxRows)
            throw TooManyRows();
        QStringList Cells;
        if (!SplitDelimitedText(Row, QLatin1Char('\t'), MaxCols, Cells))
            throw EClipboardTooLarge(
                QStringLiteral("Rad %1 i Urklipp har för många celler för att klistras in: högst %2 går.")
                    .arg(i + 1)
                    .arg(MaxCols));
        // The piece's index is kept as the row number, so an empty line still leaves a row.
        // Example: a, tab, b, CR LF, CR LF, c gives rows 0 and 2, and row 1 gets one empty cell.
        Table.emplace_back(i, std::move(Cells));
        Row.clear();
    }
    // SetCellText grows the grid as each row is set.
    for (const auto& [i, Cells] : Table) {
        for (int j = 0; j < Cells.size(); ++j)
            SetCellText(j, i, Cells[j]);
    }
}

// ---------------------------------------------------------------------------

bool SplitDelimitedText(const QString& AText, QChar ADelimiter, int AMaxPieces, QStringList& APieces)
{
    APieces.clear();
    const QChar Quote = QLatin1Char('"');
    // n is the position of the first zero character, or the length.
    qsizetype n = AText.indexOf(QChar(0));
    if (n < 0)
        n = AText.size();
    const QChar* S = AText.constData();
    // Refuses once AMaxPieces pieces are held, so the split stops before storing one piece too
    // many.
    const auto Add = [&](QString Piece) {
        if (APieces.size() >= AMaxPieces)
            return false;
        APieces.append(std::move(Piece));
        return true;
    };
    qsizetype p = 0;
    while (p < n) {
        QString Piece;
        if (S[p] == Quote) {
            // To the closing quote; two quotes inside stand for one, and an
            // unclosed quote runs to the end.
            ++p;
            for (;;) {
                qsizetype q = p;
                while (q < n && S[q] != Quote)
                    ++q;
                // q reaching n means the quote was never closed.
                Piece.append(S + p, q - p);
                if (q >= n) {
                    p = n;
                    break;
                }
                // Two quotes append one and scanning goes on; a single quote closes the piece,
                // leaving p on whatever follows it.
                if (q + 1 < n && S[q + 1] == Quote) {
                    Piece.append(Quote);
                    p = q + 2;
                } else {
                    p = q + 1;
                    break;
                }
            }
        } else {
            const qsizetype Start = p;
            while (p < n && S[p] != ADelimiter)
                ++p;
            Piece = QString(S + Start, p - Start);
        }
        if (!Add(std::move(Piece)))
            return false;
        // A delimiter as the last character adds the final empty piece here, since the loop ends
        // before another piece could start. Example: splitting a<TAB>"b""c"<TAB> at tabs gives a,
        // b"c and an empty piece.
        if (p < n && S[p] == ADelimiter) {
            if (p + 1 == n && !Add(QString()))
                return false;
            ++p;
        }
    }
    return true;
}
