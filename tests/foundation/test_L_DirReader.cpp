/*
 * Checks TDirectoryReader on a temporary folder. After SetDirectory it lists the visible regular
 * files with their sizes, lists the subfolders, and filters files by name prefix and by extension,
 * both without regard to case. Entries come back as full paths, so a helper strips the folder to
 * compare bare names.
 */
#include "foundation/L_DirReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A failing ASSERT inside a void helper leaves only the helper, so the write is skipped but the
// test goes on.
void WriteFile(const QString& AName, int ASize)
{
    QFile file(AName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(ASize, 'x'));
}

QStringList Names(const QStringList& APaths, const QString& AFolder)
{
    QStringList names;
    for (const QString& path : APaths)
        names.append(path.mid(AFolder.size()));
    return names;
}

} // namespace

TEST(DirectoryReader, ListsAndFilters)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    WriteFile(folder + "Demo1.qir", 11);
    WriteFile(folder + "demonstration.txt", 22);
    WriteFile(folder + "dem.txt", 3);
    WriteFile(folder + ".hidden", 1);
    QDir().mkdir(folder + "sub");

    TDirectoryReader reader;
    reader.SetDirectory(dir.path());
    // The directory is kept with a trailing slash even though it was set without one.
    EXPECT_EQ(reader.Directory(), folder);
    const QList<TDirectoryFile> files = reader.Files();
    // The dot file and the subfolder are not among the files, leaving three.
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].Name, folder + "Demo1.qir");
    EXPECT_EQ(files[0].Size, 11);
    EXPECT_EQ(reader.SubDirectories(), QStringList{folder + "sub/"});

    struct Case {
        QString prefix, ext;
        QStringList expected;
    };
    // Prefixes match the start of the name whatever the case. "dem.txt." matches nothing because
    // it is longer than dem.txt. An empty prefix with an extension filters by extension alone.
    const Case cases[] = {
        {"demo", "", {"Demo1.qir", "demonstration.txt"}},
        {"DEMO", ".TXT", {"demonstration.txt"}},
        {"dem", "", {"Demo1.qir", "dem.txt", "demonstration.txt"}},
        {"dem.txt.", "", {}},
        {"", ".qir", {"Demo1.qir"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(reader.FilesStartingWith(c.prefix, c.ext), folder), c.expected) << c.prefix.toStdString();
    EXPECT_EQ(Names(reader.FilesByExtension(".Txt"), folder), (QStringList{"dem.txt", "demonstration.txt"}));

    // A folder that does not exist gives empty lists rather than an error.
    reader.SetDirectory(folder + "absent");
    EXPECT_TRUE(reader.Files().isEmpty());
    EXPECT_TRUE(reader.SubDirectories().isEmpty());
}
