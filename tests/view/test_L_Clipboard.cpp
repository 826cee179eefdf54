/*
 * Tests a grid of cell texts that turns into tab- and CR LF-separated text in 8-bit and UTF-16
 * forms, each with a zero terminator, and is read back from such text with quoting rules and size
 * limits. Further tests round-trip the grid through the system clipboard via QClipboard and MIME
 * data, and check clipboard streams that hand one or several formats over together when they are
 * destroyed. The fixture needs the application to exist before the clipboard is touched, and it
 * empties the clipboard so that no test sees another's data.
 */
#include "view/L_Clipboard.h"

#include "tests/foundation/controls/qt_app.h"

#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Builds little-endian UTF-16 bytes with no terminator, low byte first, one pair per QChar: "a"
// gives 0x61 0x00.
QByteArray Utf16(const QString& S)
{
    QByteArray b;
    for (QChar c : S) {
        b += char(c.unicode() & 0xFF);
        b += char(c.unicode() >> 8);
    }
    return b;
}

// The explicit size keeps embedded zero bytes; Bytes("a\0", 2) is two bytes, where a plain const
// char* would stop at the zero.
QByteArray Bytes(const char* S, int Size)
{
    return QByteArray(S, Size);
}

// Rows of cells as the grid holds them, cell by cell up to each row's end as
// GetCellText gives it.
QList<QStringList> Cells(const TClipboardGrid& Grid)
{
    QList<QStringList> Rows;
    for (int r = 0; r < Grid.RowCount(); ++r) {
        QStringList Row;
        // Every row is read out to ColCount, so a shorter row shows "" for the cells it lacks,
        // because GetCellText gives empty text outside the grid.
        for (int c = 0; c < Grid.ColCount(); ++c)
            Row << Grid.GetCellText(c, r);
        Rows << Row;
    }
    return Rows;
}

// SetCellText takes the column first and then the row, so "b" is column 1 of row 0, and the text
// is "a\tb\r\nc\td".
TClipboardGrid Grid2x2()
{
    TClipboardGrid Grid;
    Grid.SetCellText(0, 0, QStringLiteral("a"));
    Grid.SetCellText(1, 0, QStringLiteral("b"));
    Grid.SetCellText(0, 1, QStringLiteral("c"));
    Grid.SetCellText(1, 1, QStringLiteral("d"));
    return Grid;
}

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        QGuiApplication::clipboard()->clear();
    }
    static const QMimeData* Mime() { return QGuiApplication::clipboard()->mimeData(); }
};

TEST(TClipboardGrid, TextBytesWithTheirTerminators)
{
    const TClipboardGrid Grid = Grid2x2();
    // Nine bytes: a, tab, b, CR, LF, c, tab, d and one zero; the UTF-16 form below ends in two
    // zero bytes.
    EXPECT_EQ(Grid.AnsiTextBytes(), Bytes("a\tb\r\nc\td\0", 9));
    EXPECT_EQ(Grid.UnicodeTextBytes(), Utf16(QStringLiteral("a\tb\r\nc\td")) + Bytes("\0\0", 2));

    // Characters above 255 are "?" in the 8-bit text only; Latin-1 ones keep
    // their byte.
    TClipboardGrid Greek;
    Greek.SetCellText(0, 0, QStringLiteral("\u03b1=\u00e5"));
    // U+03B1 becomes "?", "=" stays, and U+00E5 keeps byte 0xE5, then the zero: four bytes.
    EXPECT_EQ(Greek.AnsiTextBytes(), Bytes("?=\xe5\0", 4));
    EXPECT_EQ(Greek.UnicodeTextBytes(), Utf16(QStringLiteral("\u03b1=\u00e5")) + Bytes("\0\0", 2));

    // Rows of other widths: cells up to ColCount (row 0's), a tab after every
    // cell but the row's last, no CR LF after the last row.
    TClipboardGrid Ragged;
    Ragged.SetCellText(1, 0, QStringLiteral("h"));
    Ragged.SetCellText(3, 1, QStringLiteral("x"));
    Ragged.SetCellText(0, 2, QStringLiteral("z"));
    // Row 0 grew to 4 cells with row 1; row 2 has one.
    EXPECT_EQ(Ragged.ColCount(), 4);
    // Traced: "\th\t\t" (4) + CR LF (2) + "\t\t\tx" (4) + CR LF (2) + "z" (1) + zero (1) = 14
    // bytes.
    EXPECT_EQ(Ragged.AnsiTextBytes(), Bytes("\th\t\t\r\n\t\t\tx\r\nz\0", 14));

    TClipboardGrid Wide;
    Wide.SetCellText(0, 0, QStringLiteral("a"));
    Wide.SetCellText(2, 1, QStringLiteral("c"));
    // Row 0 is widened to 3 as well: nothing lies beyond ColCount here.
    EXPECT_EQ(Wide.AnsiTextBytes(), Bytes("a\t\t\r\n\t\tc\0", 9));

    // An empty grid still gets its terminator: one zero byte, or two for UTF-16.
    EXPECT_EQ(TClipboardGrid().AnsiTextBytes(), Bytes("\0", 1));
    EXPECT_EQ(TClipboardGrid().UnicodeTextBytes(), Bytes("\0\0", 2));
}

TEST(TClipboardGrid, CellsAndRowsGrowAsTheyAreSet)
{
    TClipboardGrid Grid;
    EXPECT_EQ(Grid.RowCount(), 0);
    EXPECT_EQ(Grid.ColCount(), 0);
    // Writing column 3 creates row 0 and pads it with three empty cells before "t".
    Grid.SetCellText(3, 0, QStringLiteral("t"));
    EXPECT_EQ(Grid.RowCount(), 1);
    EXPECT_EQ(Grid.ColCount(), 4);
    EXPECT_EQ(Cells(Grid), QList<QStringList>({{"", "", "", "t"}}));

    TClipboardGrid Two;
    Two.SetCellText(5, 0, QStringLiteral("f"));
    Two.SetCellText(0, 1, QStringLiteral("g"));
    EXPECT_EQ(Two.ColCount(), 6);
    EXPECT_EQ(Two.GetCellText(0, 1), "g");
    EXPECT_EQ(Two.GetCellText(4, 1), "");
    EXPECT_EQ(Two.GetCellText(5, 0), "f");
    // Row 1 holds one cell: it is written so.
    EXPECT_EQ(Two.AnsiTextBytes(), Bytes("\t\t\t\t\tf\r\ng\0", 10));

    // Outside the grid reading gives empty text; writing to a negative row
    // or column raises.
    for (auto [c, r] : {std::pair{-1, 0}, {0, -1}, {6, 0}, {0, 2}, {1 << 30, 0}})
        EXPECT_EQ(Two.GetCellText(c, r), "") << c << "," << r;
    // try/catch instead of EXPECT_THROW, because the message is checked as well; a negative column
    // raises a different type, EListError.
    try {
        Two.SetCellText(0, -1, QStringLiteral("x"));
        ADD_FAILURE() << "a negative row was taken";
    } catch (const EInvalidOperation& E) {
        EXPECT_EQ(E.Message(), "TClipboardGrid.RowCells - reading out range");
    }
    EXPECT_THROW(Two.SetCellText(-1, 0, QStringLiteral("x")), EListError);
    // Neither refused write changed the row count.
    EXPECT_EQ(Two.RowCount(), 2);

    Two.Clear();
    EXPECT_EQ(Two.RowCount(), 0);
    EXPECT_EQ(Two.ColCount(), 0);
}

TEST(TClipboardGrid, ReadsTextAsSpreadsheetsAndOtherProgramsWriteIt)
{
    struct Case {
        const char* Name;
        QString Text;
        QList<QStringList> Rows;
    };
    // Rows are compared through Cells, so a short row is padded with "" up to the grid's width, as
    // "b" becomes {"b", ""} in the trailing-tab case.
    const QList<Case> Cases = {
        {"rows ended by CR LF", "1\t2\r\n3\t4\r\n", {{"1", "2"}, {"3", "4"}}},
        {"no line end after the last row", "1\t2\r\n3\t4", {{"1", "2"}, {"3", "4"}}},
        {"an empty line keeps its row", "a\r\rb", {{"a"}, {""}, {"b"}}},
        {"empty lines of CR LF too", "a\r\n\r\n\r\nb\r\n", {{"a"}, {""}, {""}, {"b"}}},
        {"a quoted cell holds a tab", "a\t\"x\ty\"", {{"a", "x\ty"}}},
        {"a row that begins with a quote loses it before the cells are split", "\"x\ty\"", {{"x", "y"}}},
        {"text after the closing quote is a row of its own", "\"x\ty\"\tb\r\nc", {{"x", "y"}, {"", "b"}, {"c", ""}}},
        {"two quotes stand for one", "a\t\"say \"\"hi\"\"\"", {{"a", "say \"hi\""}}},
        {"an unclosed quote runs to the end", "a\t\"open\tend", {{"a", "open\tend"}}},
        {"a tab at the end gives an empty cell", "a\t\r\nb", {{"a", ""}, {"b", ""}}},
        {"the text ends at a zero character", QStringLiteral("a\tb") + QChar(0) + QStringLiteral("\r\nc"), {{"a", "b"}}},
        {"nothing", "", {}},
        {"only line ends", "\r\n\r\n", {}},
    };
    for (const Case& C : Cases) {
        TClipboardGrid Grid;
        // Each case starts from a grid that already holds a cell at (2,2), so the expected rows
        // show that reading replaces earlier content; "nothing" and "only line ends" leave no rows
        // at all.
        Grid.SetCellText(2, 2, QStringLiteral("old"));
        Grid.ReadFromText(C.Text);
        EXPECT_EQ(Cells(Grid), C.Rows) << C.Name;
    }

    // Rows of different widths keep them: the grid is as wide as row 0.
    TClipboardGrid Grid;
    Grid.ReadFromText(QStringLiteral("a\r\nb\tc\td\r\ne\tf"));
    // Row 0 holds one cell in the text, yet the width is 3: the width of row 1, the widest.
    EXPECT_EQ(Grid.ColCount(), 3);
    EXPECT_EQ(Grid.GetCellText(2, 1), "d");
    EXPECT_EQ(Grid.GetCellText(2, 2), "");
}

TEST(TClipboardGrid, TextBeyondTheLimitsIsRefusedBeforeItFillsTheGrid)
{
    const auto Repeat = [](const QString& S, int n) {
        QString R;
        for (int i = 0; i < n; ++i)
            R += S;
        return R;
    };
    // At the limits: taken.
    TClipboardGrid Grid;
    // Exactly MaxRows rows of 10 cells; the last CR LF adds no row, so row MaxRows - 1 is the
    // last, with "10" in column 9.
    Grid.ReadFromText(Repeat(QStringLiteral("1\t2\t3\t4\t5\t6\t7\t8\t9\t10\r\n"), TClipboardGrid::MaxRows));
    EXPECT_EQ(Grid.RowCount(), TClipboardGrid::MaxRows);
    EXPECT_EQ(Grid.ColCount(), 10);
    EXPECT_EQ(Grid.GetCellText(9, TClipboardGrid::MaxRows - 1), "10");
    // MaxCols - 1 pairs of "x" and tab plus "y" make exactly MaxCols cells in one row.
    Grid.ReadFromText(Repeat(QStringLiteral("x\t"), TClipboardGrid::MaxCols - 1) + QStringLiteral("y"));
    EXPECT_EQ(Grid.ColCount(), TClipboardGrid::MaxCols);

    struct Case {
        const char* Name;
        QString Text;
        const char* Says;
    };
    // Each text is one step past a limit: MaxRows + 1 rows, MaxRows + 1 empty lines before a last
    // row, a second row whose trailing tab adds an empty cell for MaxCols + 1 cells, and MaxChars
    // + 1 characters. Says is a fragment the message must hold.
    const QList<Case> Cases = {
        {"rows", Repeat(QStringLiteral("1\r\n"), TClipboardGrid::MaxRows) + QStringLiteral("1"), "rader"},
        {"empty rows count", Repeat(QStringLiteral("\r\n"), TClipboardGrid::MaxRows + 1) + QStringLiteral("1"),
         "rader"},
        {"cells of a later row", QStringLiteral("a\r\n") + Repeat(QStringLiteral("x\t"), TClipboardGrid::MaxCols),
         "Rad 2 "},
        {"characters", QString(TClipboardGrid::MaxChars + 1, QLatin1Char('x')), "tecken"},
    };
    for (const Case& C : Cases) {
        TClipboardGrid Refusing;
        Refusing.SetCellText(1, 1, QStringLiteral("old"));
        try {
            Refusing.ReadFromText(C.Text);
            ADD_FAILURE() << C.Name << ": taken";
        } catch (const EClipboardTooLarge& E) {
            EXPECT_TRUE(E.Message().contains(QLatin1String(C.Says))) << C.Name << ": " << E.what();
        }
        // A refused text leaves the grid empty; neither the old cell nor part of the new rows
        // stays.
        EXPECT_EQ(Refusing.RowCount(), 0) << C.Name;
    }
}

TEST_F(Clipboard, AGridCopiedAndPastedBack)
{
    // An image put there first shows that writing the grid drops every earlier format.
    QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    TClipboardGrid Grid = Grid2x2();
    Grid.SetCellText(1, 1, QStringLiteral("\u03b1"));
    Grid.WriteToClipboard();

    // Both texts without their terminators, and nothing of before.
    ASSERT_NE(Mime(), nullptr);
    // QClipboard::text gives the UTF-16 form without its two zero bytes.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\tb\r\nc\t\u03b1"));
    EXPECT_EQ(Mime()->data(ClipboardMimeType(CF_TEXT)), QByteArray("a\tb\r\nc\t?"));
    EXPECT_FALSE(Mime()->hasImage());
    // Only the two text formats are offered.
    EXPECT_EQ(Mime()->formats().size(), 2) << Mime()->formats().join(' ').toStdString();

    TClipboardGrid Pasted;
    // Old content at (4,4) must be gone after the paste.
    Pasted.SetCellText(4, 4, QStringLiteral("old"));
    ASSERT_TRUE(Pasted.ReadFromClipboard());
    EXPECT_EQ(Cells(Pasted), QList<QStringList>({{"a", "b"}, {"c", "\u03b1"}}));

    // Text another program put there: a spreadsheet's rows with CR LF.
    QGuiApplication::clipboard()->setText(QStringLiteral("1\t2\r\n3\t4\r\n"));
    ASSERT_TRUE(Pasted.ReadFromClipboard());
    EXPECT_EQ(Cells(Pasted), QList<QStringList>({{"1", "2"}, {"3", "4"}}));

    // 8-bit text only: read as Latin-1.
    auto* Ansi = new QMimeData;
    // Only the 8-bit format is set; byte 0xE5 is read as Latin-1 U+00E5.
    Ansi->setData(ClipboardMimeType(CF_TEXT), QByteArray("\xe5\tb"));
    QGuiApplication::clipboard()->setMimeData(Ansi);
    ASSERT_TRUE(Pasted.ReadFromClipboard());
    EXPECT_EQ(Cells(Pasted), QList<QStringList>({{"\u00e5", "b"}}));

    // A picture only: nothing to paste.
    QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    // With no text format, ReadFromClipboard gives false and the grid is still emptied.
    EXPECT_FALSE(Pasted.ReadFromClipboard());
    EXPECT_EQ(Pasted.RowCount(), 0);
}

TEST_F(Clipboard, AnOverCapPasteIsRefusedWithAMessage)
{
    QString Text;
    // The loop runs i = 0 through MaxRows: MaxRows + 1 rows, one too many.
    for (int i = 0; i <= TClipboardGrid::MaxRows; ++i)
        Text += QStringLiteral("%1\t1\r\n").arg(i);
    QGuiApplication::clipboard()->setText(Text);
    TClipboardGrid Grid;
    try {
        // A paste over the limit raises instead of returning false.
        Grid.ReadFromClipboard();
        ADD_FAILURE() << "the paste was taken";
    } catch (const EClipboardTooLarge& E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral("Texten i Urklipp har för många rader för att klistras in: högst %1 går.")
                      .arg(TClipboardGrid::MaxRows));
    }
    // The refused paste leaves nothing in the grid.
    EXPECT_EQ(Grid.RowCount(), 0);
}

TEST_F(Clipboard, StreamsHandTheirFormatsOverTogether)
{
    const quint16 Own = 0xC123;
    // One stream: its bytes go as they are.
    {
        // The bytes reach the clipboard only when the stream is destroyed at the block's end, and
        // only then is the clipboard checked.
        TClipboardStream Stream(Own);
        EXPECT_EQ(Stream.Format(), Own);
        Stream.write("\x01\x00\x02", 3);
    }
    EXPECT_TRUE(ClipboardHasFormat(Own));
    // Handing over one format replaces the others, so no text remains.
    EXPECT_FALSE(ClipboardHasFormat(CF_TEXT));
    EXPECT_EQ(ClipboardGetData(Own), Bytes("\x01\x00\x02", 3));
    {
        // The second argument opens the stream for reading from the clipboard, starting at
        // position 0.
        TClipboardStream Read(Own, true);
        EXPECT_EQ(Read.pos(), 0);
        EXPECT_EQ(Read.readAll(), Bytes("\x01\x00\x02", 3));
    }
    // A stream read from the clipboard writes nothing back.
    EXPECT_EQ(ClipboardGetData(Own), Bytes("\x01\x00\x02", 3));

    // Several formats replace everything in one go; a format written twice
    // keeps the bytes written last.
    {
        // Add starts a format and the writes that follow go to it; all formats are handed over
        // together when the stream is destroyed, replacing Own.
        TMultiFormatClipboardStream Stream;
        Stream.Add(CF_TEXT);
        Stream.write("first\0", 6);
        Stream.Add(CF_UNICODETEXT);
        Stream.write(Utf16(QStringLiteral("wide")) + Bytes("\0\0", 2));
        Stream.Add(CF_TEXT);
        Stream.write("second\0", 7);
    }
    EXPECT_FALSE(ClipboardHasFormat(Own));
    EXPECT_EQ(ClipboardGetData(CF_TEXT), Bytes("second\0", 7));
    EXPECT_EQ(ClipboardGetData(CF_UNICODETEXT), Utf16(QStringLiteral("wide")) + Bytes("\0\0", 2));
    // The text is read from the UTF-16 format without its terminator.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "wide");

    // 8-bit text alone is offered as Unicode text too.
    ClipboardSetData(CF_TEXT, Bytes("\xe5\0", 2));
    // The 8-bit bytes are also offered as text read as Latin-1, without the zero.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\u00e5"));

    // Opened around several hand-overs, the clipboard takes them together.
    ClipboardOpen();
    ClipboardSetData(Own, "x");
    ClipboardSetData(CF_UNICODETEXT, Utf16(QStringLiteral("t")) + Bytes("\0\0", 2));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\u00e5"));
    ClipboardClose();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "t");
    // Both formats set while open are there after the close.
    EXPECT_EQ(ClipboardGetData(Own), "x");

    // A copy broken off by an error leaves the clipboard as it was.
    try {
        TMultiFormatClipboardStream Stream;
        Stream.Add(CF_UNICODETEXT);
        Stream.write(Utf16(QStringLiteral("half")));
        Stream.Add(Own);
        // The exception destroys the stream during unwinding; the half-written formats are not
        // handed over, so "t" and "x" remain.
        throw std::runtime_error("broken off");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "t");
    EXPECT_EQ(ClipboardGetData(Own), "x");
}

} // namespace
