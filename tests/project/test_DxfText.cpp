// The text of a DXF drawing's strings (project/DxfText.h): the bytes read in
// the page that the header names, as ezdxf reads such a header; the
// character codes "\U+XXXX" and "\M+nXXYY" read as the characters they stand
// for, a MIF code's bytes as Python's codecs read them; the keys of names.

#include "project/DxfText.h"
#include "tests/project/project_test_support.h"

#include <QStringDecoder>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// For each argument "RELEASE PAGE TEXT", the text's bytes in hexadecimal in
// the encoding ezdxf reads a drawing of that release and header page in.
const char* const DxfHeaderPageBytes = R"PY(
import sys
from ezdxf.tools.codepage import toencoding
for case in sys.argv[1:]:
    release, page, text = case.split(" ", 2)
    print(text.encode("utf8" if release >= "AC1021" else toencoding(page)).hex())
)PY";

// For each argument "N XXYY", the character that the bytes XXYY are in the
// double-byte page N of MIF codes, as UTF-8 in hexadecimal; "-" where they
// are not one character of the page.
const char* const MifCharacters = R"PY(
import sys
PAGES = {"1": "cp932", "2": "cp950", "3": "cp949", "4": "johab", "5": "gbk"}
for case in sys.argv[1:]:
    page, code = case.split(" ")
    try:
        c = bytes.fromhex(code).decode(PAGES[page])
    except UnicodeDecodeError:
        c = ""
    print(c.encode("utf-8").hex() if len(c) == 1 else "-")
)PY";

// The lines that the script prints for the arguments, one for each.
QStringList PythonLines(const char* AScript, const QStringList& AArgs)
{
    QString Error;
    const QString Out = RunPython(AScript, AArgs, Error);
    EXPECT_TRUE(Error.isEmpty()) << Error.toStdString();
    QStringList Lines = Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(Lines.size(), AArgs.size());
    while (Lines.size() < AArgs.size())
        Lines << QString();
    return Lines;
}

} // namespace

// A header's page is the number at the end of its name, whatever prefix and
// letter case come before it ("DOS932", "dos932" and "932" are page 932), as
// ezdxf reads it; a name without a page CAD programs write leaves Windows-1252
// (and UTF-8, which these bytes are not); release 2007 and later are UTF-8
// whatever page the header names.
TEST(DxfText, TheHeaderNamesThePageAsEzdxfReadsIt)
{
    struct TCase {
        const char* Release;
        const char* Page;
        QString Text;
    };
    const TCase Cases[] = {
        {"AC1015", "ANSI_936", QStringLiteral("墙体")},
        {"AC1015", "ansi_936", QStringLiteral("墙体")},
        {"AC1009", "DOS936", QStringLiteral("墙体")},
        {"AC1015", "DOS932", QStringLiteral("間仕切り壁 ソ表")},
        {"AC1018", "dos932", QStringLiteral("間仕切り壁 ソ表")},
        {"AC1015", "932", QStringLiteral("間仕切り壁")},
        {"AC1015", "Dos950", QStringLiteral("機房 功能表")},
        {"AC1015", "dos1251", QStringLiteral("Перегородка")},
        {"AC1015", "ANSI_1252", QStringLiteral("Fläkt å €")},
        {"AC1015", "DOS850", QStringLiteral("Fläkt å €")},
        {"AC1015", "ANSI_9999", QStringLiteral("Fläkt å €")},
        {"AC1015", "ANSI_", QStringLiteral("Fläkt å €")},
        {"AC1015", "UNDEFINED", QStringLiteral("Fläkt å €")},
        {"AC1021", "ANSI_936", QStringLiteral("墙体 Fläkt")},
        {"AC1032", "DOS932", QStringLiteral("間仕切り壁 Fläkt")},
    };
    QStringList Args;
    for (const TCase& C : Cases)
        Args << QStringLiteral("%1 %2 %3").arg(QLatin1String(C.Release), QLatin1String(C.Page), C.Text);
    const QStringList Bytes = PythonLines(DxfHeaderPageBytes, Args);
    for (qsizetype i = 0; i < Args.size(); ++i) {
        SCOPED_TRACE(Args[i].toStdString());
        const TCase& C = Cases[i];
        TDxfTextCodec Codec;
        Codec.SetVersion(C.Release);
        Codec.SetCodePage(C.Page);
        EXPECT_EQ(Codec.Text(QByteArray::fromHex(Bytes[i].toLatin1()).toStdString()).toStdString(),
                  C.Text.toStdString());
    }
}

// "\U+XXXX" is the character of that number; "\M+nXXYY" the character that
// the bytes XXYY are in page n, as Python's codecs read them, whatever page
// the drawing names (here Windows-1252), the second byte a backslash too.
// What cannot be read stays as written: a Johab code where Qt has no decoder
// for Johab (Debian 12's ICU has none), bytes that are not one character of
// the page, a page outside 1 to 5, fewer than four digits, no "+". One codec
// reads them all in a row, each decoder used again after bytes it refused.
TEST(DxfText, CharacterCodesReadAsTheCharactersTheyStandFor)
{
    struct TMif {
        const char* Page;
        const char* Bytes;
    };
    const TMif Codes[] = {{"5", "B1EA"}, {"5", "d7bc"}, {"1", "835C"}, {"1", "955C"}, {"2", "A55C"},
                          {"2", "C0F0"}, {"3", "B0A1"}, {"3", "BAAE"}, {"4", "8861"}, {"5", "FFFF"},
                          {"5", "B1FF"}, {"1", "FFFF"}, {"2", "FFFF"}, {"3", "FFFF"}, {"5", "C7BD"}};
    QStringList Args;
    for (const TMif& M : Codes)
        Args << QStringLiteral("%1 %2").arg(QLatin1String(M.Page), QLatin1String(M.Bytes));
    const QStringList Chars = PythonLines(MifCharacters, Args);
    const bool bJohab = QStringDecoder("johab").isValid();

    std::vector<std::pair<QString, QString>> Cases;  // text, as read
    for (qsizetype i = 0; i < Args.size(); ++i) {
        const QString Code = QStringLiteral("\\M+%1%2").arg(QLatin1String(Codes[i].Page), QLatin1String(Codes[i].Bytes));
        const bool bRead = Chars[i] != QLatin1String("-") && (Codes[i].Page[0] != '4' || bJohab);
        Cases.emplace_back(QStringLiteral("a") + Code + QStringLiteral("b"),
                           QStringLiteral("a") + (bRead ? QString::fromUtf8(QByteArray::fromHex(Chars[i].toLatin1())) : Code) +
                               QStringLiteral("b"));
    }
    EXPECT_NE(Chars[8], QLatin1String("-"));  // Python reads the Johab code
    EXPECT_EQ(Chars[9], QLatin1String("-"));  // and not FF FF in GBK
    for (const char* Malformed : {"\\M+9B1EA", "\\M+0B1EA", "\\M+6B1EA", "\\M+5B1E", "\\M+5B1EG", "\\M+", "\\M5B1EA",
                                  "\\M+5 B1EA", "\\U+00G4", "\\U+00C", "\\U00C4"})
        Cases.emplace_back(QLatin1String(Malformed), QLatin1String(Malformed));
    Cases.emplace_back(QStringLiteral("x\\U+00C4\\U+00e4y"), QStringLiteral("x") + QChar(0xC4) + QChar(0xE4) + QStringLiteral("y"));
    // A code after a backslash: the backslash stays (a single-line text has
    // no escapes).
    Cases.emplace_back(QStringLiteral("\\\\U+00C4"), QStringLiteral("\\") + QChar(0xC4));

    TDxfTextCodec Codec;
    Codec.SetCodePage("ANSI_1252");
    QString All, AllRead;
    for (const auto& [Text, Read] : Cases) {
        EXPECT_EQ(Codec.CodesDecoded(Text).toStdString(), Read.toStdString()) << Text.toStdString();
        All += Text + QLatin1Char(' ');
        AllRead += Read + QLatin1Char(' ');
    }
    EXPECT_EQ(Codec.CodesDecoded(All).toStdString(), AllRead.toStdString());
    // Where a code starts, and what it reads as.
    QString Out;
    EXPECT_EQ(Codec.CodeAt(QStringLiteral("x\\M+5C7BD"), 1, Out), 8);
    EXPECT_EQ(Codec.CodeAt(QStringLiteral("x\\U+5899y"), 1, Out), 7);
    EXPECT_EQ(Codec.CodeAt(QStringLiteral("x\\M+5C7BD"), 0, Out), 0);
    EXPECT_EQ(Out, QString(2, QChar(0x5899)));
}

// A name written in MIF codes, in "\U+XXXX" codes or in the page's bytes,
// in whatever letter case, has one key; another name another one.
TEST(DxfText, ANameHasOneKeyInEverySpelling)
{
    TDxfTextCodec Codec;
    Codec.SetVersion("AC1015");
    Codec.SetCodePage("ANSI_936");
    const QString Wall = Codec.NameKey(Codec.Text("\xC7\xBD-a"));  // 墙 in GBK
    EXPECT_EQ(Wall, QString(QChar(0x5899)) + QStringLiteral("-a"));
    for (const char* Spelling : {"\\M+5C7BD-a", "\\M+5c7bd-A", "\\U+5899-A"}) {
        EXPECT_EQ(Codec.NameKey(QLatin1String(Spelling)).toStdString(), Wall.toStdString()) << Spelling;
        EXPECT_EQ(DxfNameKey(QLatin1String(Spelling)).toStdString(), Wall.toStdString()) << Spelling;
    }
    EXPECT_EQ(DxfNameKey(QStringLiteral("INSIDA-VÄGG")), DxfNameKey(QStringLiteral("insida-v\\U+00E4gg")));
    EXPECT_NE(DxfNameKey(QStringLiteral("\\M+5C7BD")), DxfNameKey(QStringLiteral("\\M+5C7BE")));
}
