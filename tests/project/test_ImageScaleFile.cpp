/*
 * Checks the small text file that stores an image's origin and scale. It is written with a point
 * as the decimal separator and read back under a Swedish locale. The tests also cover how varied
 * file contents load, how missing, unreadable or oversized paths fail, and how the file's name is
 * derived from the background's name. SwedishLocale switches both Qt's default locale and the C
 * numeric locale for its lifetime and restores both on destruction. ReadAll and WriteAll move raw
 * bytes to and from disk.
 */
#include "foundation/L_Exceptions.h"
#include "project/Backgrounds.h"
#include "tests/project/project_test_support.h"

#include <QLocale>

#include <clocale>

namespace {

// The user's locale is Swedish (comma as decimal separator) for the test.
class SwedishLocale {
public:
    // The current default QLocale is captured here before the constructor body replaces it, so the
    // destructor can put it back.
    SwedishLocale() : FOld(QLocale())
    {
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        // Passing nullptr only queries the locale; the result is copied into a std::string because
        // the next setlocale call may overwrite the returned buffer.
        FOldC = std::setlocale(LC_NUMERIC, nullptr);
        // If this locale is not installed, setlocale fails and leaves the C numeric locale
        // unchanged; only Qt's default then uses the comma.
        std::setlocale(LC_NUMERIC, "sv_SE.UTF-8");
    }
    ~SwedishLocale()
    {
        QLocale::setDefault(FOld);
        std::setlocale(LC_NUMERIC, FOldC.c_str());
    }

private:
    QLocale FOld;
    std::string FOldC;
};

QByteArray ReadAll(const QString& AName)
{
    QFile F(AName);
    // An unopenable file yields an empty array, so a byte comparison fails instead of aborting.
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteAll(const QString& AName, const QByteArray& ABytes)
{
    QFile F(AName);
    // ASSERT_TRUE returns only from this helper, not from the calling test.
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(ABytes);
}

}  // namespace

TEST(ImageScaleFile, WrittenWithPointAndReadBackUnderSwedishLocale)
{
    // Constructed first so that both saving and loading run with comma as the user's separator.
    SwedishLocale Locale;
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("map.isf"));
    TImageScaleFile S;
    S.SetOrigin({100, 200});
    S.SetScale(0.05);
    ASSERT_TRUE(S.SaveToFile(Name));
    // One header line, then x, y and scale each on its own LF-ended line, all written with a point
    // despite the locale.
    EXPECT_EQ(ReadAll(Name), QByteArray("ImageScaleFile001\n100\n200\n0.05\n"));
    // The user's separator is in force afterwards.
    EXPECT_EQ(QLocale().toString(0.5), QStringLiteral("0,5"));

    // A separate object shows the values come from the file, not from state left in S.
    TImageScaleFile R;
    ASSERT_TRUE(R.LoadFromFile(Name));
    EXPECT_DOUBLE_EQ(R.Origin().x, 100);
    EXPECT_DOUBLE_EQ(R.Origin().y, 200);
    EXPECT_DOUBLE_EQ(R.Scale(), 0.05);

    // Overwriting a readable file replaces it.
    S.SetScale(1e-7);
    // Saving over an existing file must succeed, and the tiny scale must survive the text round
    // trip exactly enough for EXPECT_DOUBLE_EQ.
    ASSERT_TRUE(S.SaveToFile(Name));
    ASSERT_TRUE(R.LoadFromFile(Name));
    EXPECT_DOUBLE_EQ(R.Scale(), 1e-7);
}

TEST(ImageScaleFile, ReadingTable)
{
    struct Case {
        const char* Name;
        QByteArray Text;
        bool Result;
        double X, Y, Scale;  // expected fields; the fields start at (7, 8, 9)
    };
    // Every case returns true, even with a wrong header or an empty file; those leave the preset
    // 7, 8, 9 untouched. Unparsable x or y become 0 and an unparsable scale becomes 1, so "1,5" as
    // x gives 0.
    const Case Cases[] = {
        {"LF", "ImageScaleFile001\n1.5\n-2\n0.25\n", true, 1.5, -2, 0.25},
        {"CRLF and lower-case header", "imagescalefile001\r\n1.5\r\n2\r\n0.25\r\n", true, 1.5, 2, 0.25},
        {"no final line end", "ImageScaleFile001\n1\n2\n3", true, 1, 2, 3},
        {"exponent", "ImageScaleFile001\n5E5\n6.5E6\n1E-5\n", true, 5e5, 6.5e6, 1e-5},
        {"wrong first line: fields unchanged", "ImageScaleFile002\n1\n2\n3\n", true, 7, 8, 9},
        {"three lines only: fields unchanged", "ImageScaleFile001\n1\n2\n", true, 7, 8, 9},
        {"empty file", "", true, 7, 8, 9},
        {"not numbers", "ImageScaleFile001\nx\n\n1,5\n", true, 0, 0, 1},
        {"comma is not a separator", "ImageScaleFile001\n1,5\n2\n0,05\n", true, 0, 2, 1},
    };
    QTemporaryDir Dir;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Name = Dir.filePath(QStringLiteral("t.isf"));
        WriteAll(Name, C.Text);
        // A fresh object per case, preset so that untouched fields are recognisable.
        TImageScaleFile S;
        S.SetOrigin({7, 8});
        S.SetScale(9);
        EXPECT_EQ(S.LoadFromFile(Name), C.Result);
        EXPECT_DOUBLE_EQ(S.Origin().x, C.X);
        EXPECT_DOUBLE_EQ(S.Origin().y, C.Y);
        EXPECT_DOUBLE_EQ(S.Scale(), C.Scale);
    }
}

TEST(ImageScaleFile, MissingOrUnreadableFiles)
{
    QTemporaryDir Dir;
    TImageScaleFile S;
    S.SetOrigin({1, 2});
    S.SetScale(3);
    EXPECT_FALSE(S.LoadFromFile(Dir.filePath(QStringLiteral("missing.isf"))));

    // A folder at the file's name cannot be read: it is left as it was.
    const QString Folder = Dir.filePath(QStringLiteral("folder.isf"));
    ASSERT_TRUE(QDir().mkdir(Folder));
    WriteAll(Folder + QStringLiteral("/inside"), "x");
    EXPECT_FALSE(S.LoadFromFile(Folder));
    EXPECT_FALSE(S.SaveToFile(Folder));
    EXPECT_TRUE(QFileInfo(Folder).isDir());
    EXPECT_DOUBLE_EQ(S.Origin().x, 1);

    // A file far too large for a scale file is not one, and is not replaced.
    const QString Large = Dir.filePath(QStringLiteral("large.isf"));
    // Ten bytes over the limit, so only the size check can reject it.
    const QByteArray Big(TImageScaleFile::MaxFileSize + 10, 'x');
    WriteAll(Large, Big);
    EXPECT_FALSE(S.LoadFromFile(Large));
    EXPECT_FALSE(S.SaveToFile(Large));
    // The unchanged size shows the refused save did not truncate or replace the file.
    EXPECT_EQ(ReadAll(Large).size(), Big.size());

    // A path below a regular file cannot be written.
    const QString Plain = Dir.filePath(QStringLiteral("plain"));
    WriteAll(Plain, "x");
    // Unlike the other failures, which return false, a path under a regular file throws
    // EStreamError.
    EXPECT_THROW(S.SaveToFile(Plain + QStringLiteral("/below.isf")), EStreamError);
}

TEST(ImageScaleFile, FileNameBesideTheBackground)
{
    // Only the last extension is replaced, a dot in a folder name is not taken as one, and a name
    // with no extension gets .isf appended.
    EXPECT_EQ(TImageScaleFile::FileNameFor(QStringLiteral("/a/b/map.png")), QStringLiteral("/a/b/map.isf"));
    EXPECT_EQ(TImageScaleFile::FileNameFor(QStringLiteral("/a/b.d/map")), QStringLiteral("/a/b.d/map.isf"));
    EXPECT_EQ(TImageScaleFile::FileNameFor(QStringLiteral("/a/plan.v2.dxf")), QStringLiteral("/a/plan.v2.isf"));
}
