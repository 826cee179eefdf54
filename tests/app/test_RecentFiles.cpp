/*
 * TRecentFiles keeps project paths newest first in a settings section, under keys File1, File2 and
 * so on. The tests check that adding moves a name to the front, that names compare exactly, that
 * the list is capped, and that an empty value ends it on load. Lists are built inside an inner
 * scope and then read back, either through a new TRecentFiles or through the raw settings file, so
 * each test checks what was stored and not only what was in memory. The store is fresh for each
 * test, and damaged or unwritable stores are covered too.
 */
#include "app/RecentFiles.h"

#include "app_test_support.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_INI.h"
#include "tests/foundation/settings_test_support.h"

#include <gtest/gtest.h>

namespace {

class RecentFiles : public FreshSettingsStore {
protected:
    void SetUp() override
    {
        FreshSettingsStore::SetUp();
        // The program identity is set after the fresh store is in place, and the settings file
        // names used below depend on it.
        SetUpProgramIdentity();
    }
    static TSettingsFile UserRegistry() { return TSettingsFile(RegistryUserFileName(), TSettingsFile::skRegistry); }
    static QString Value(const TSettingsFile& AFile, int AIndex)
    {
        return AFile.ReadString(TRecentFiles::Section, QStringLiteral("File%1").arg(AIndex), QStringLiteral("<none>"));
    }
};

TEST_F(RecentFiles, AddingKeepsTheNewestInFrontAndComparesNamesExactly)
{
    struct Case {
        const char* what;
        QStringList adds;
        QStringList expected;
    };
    // Letter case counts: /p/A.qir is a third entry, not a move of /p/a.qir to the front. An empty
    // name leaves the list unchanged.
    const Case cases[] = {
        {"new in front", {"/p/a.qir", "/p/b.qir"}, {"/p/b.qir", "/p/a.qir"}},
        {"again moves to front", {"/p/a.qir", "/p/b.qir", "/p/a.qir"}, {"/p/a.qir", "/p/b.qir"}},
        {"other letter case is another file", {"/p/a.qir", "/p/b.qir", "/p/A.qir"}, {"/p/A.qir", "/p/b.qir", "/p/a.qir"}},
        {"empty name ignored", {"/p/a.qir", ""}, {"/p/a.qir"}},
    };
    for (const Case& c : cases) {
        // All cases share one store within the test, so the section is emptied before each case.
        UserRegistry().EraseSection(TRecentFiles::Section);
        {
            TRecentFiles recent(slUserRegistry, 10);
            for (const QString& name : c.adds)
                recent.AddFile(name);
            // The first list ends with its scope before the reload, so whatever it writes while
            // adding or when it is destroyed is in the store before the second list reads it.
            EXPECT_EQ(recent.Files(), c.expected) << c.what;
        }
        TRecentFiles reloaded(slUserRegistry, 10);
        EXPECT_EQ(reloaded.Files(), c.expected) << c.what;
    }
}

TEST_F(RecentFiles, ElevenAddsKeepTenAndEndWithTheEmptyMark)
{
    {
        TRecentFiles recent(slUserRegistry, 10);
        for (int i = 1; i <= 11; ++i)
            recent.AddFile(QStringLiteral("/p/%1.qir").arg(i));
        // Eleven adds with a cap of 10 drop /p/1.qir, the oldest. Index 0 is the newest
        // (/p/11.qir) and index 9 is /p/2.qir. Indexes outside 0..9, such as 10 or -1, give an
        // empty string.
        EXPECT_EQ(recent.Count(), 10);
        EXPECT_EQ(recent.GetFile(0), QStringLiteral("/p/11.qir"));
        EXPECT_EQ(recent.GetFile(9), QStringLiteral("/p/2.qir"));
        EXPECT_EQ(recent.GetFile(10), QString());
        EXPECT_EQ(recent.GetFile(-1), QString());
    }
    const TSettingsFile stored = UserRegistry();
    // FileN holds list index N-1, newest first, so File1 is /p/11.qir and File10 is /p/2.qir,
    // which is why the expected number is 12 - i.
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(Value(stored, i), QStringLiteral("/p/%1.qir").arg(12 - i));
    EXPECT_TRUE(stored.ValueExists(TRecentFiles::Section, "File11"));
    EXPECT_EQ(Value(stored, 11), QString());
    EXPECT_EQ(Value(stored, 12), QStringLiteral("<none>"));

    // A shorter list later: the end mark moves up, what lies after it stays
    // and is not read.
    {
        TRecentFiles recent(slUserRegistry, 10);
        // Index 5 is /p/6.qir, which leaves nine entries. Index 99 lies outside the list and must
        // not throw.
        recent.Remove(5);
        recent.Remove(99);
        // The nine entries are saved here, so File4 holds /p/8.qir. Cutting the list to two
        // afterwards writes the empty mark into File3 and leaves File4 as it was.
        recent.Save();
        // Removing index 2 again and again takes off the third entry until only two remain.
        while (recent.Count() > 2)
            recent.Remove(2);
        EXPECT_EQ(recent.Count(), 2);
    }
    const TSettingsFile after = UserRegistry();
    EXPECT_EQ(Value(after, 3), QString());
    EXPECT_EQ(Value(after, 4), QStringLiteral("/p/8.qir"));
    // A new list reads File1 and File2, stops at the empty File3, and never reaches /p/8.qir.
    EXPECT_EQ(TRecentFiles(slUserRegistry, 10).Count(), 2);
}

TEST_F(RecentFiles, LoadingStopsAtTheFirstEmptyValue)
{
    struct Case {
        TStorageLocation where;
        const char* what;
    };
    // The same data is tried in the user registry, the global registry and an INI file. The global
    // case writes to part wifP and the other two to wifU.
    for (const Case& c : {Case{slUserRegistry, "user registry"}, Case{slGlobalRegistry, "program registry"},
                          Case{slInifile, "INI"}}) {
        std::unique_ptr<TRegIniFiles> store;
        if (c.where == slInifile)
            store = std::make_unique<TIniFiles>();
        else
            store = std::make_unique<TRegistryFiles>();
        const TWelkeIniFile part = c.where == slGlobalRegistry ? wifP : wifU;
        store->WriteString(TRecentFiles::Section, "File1", part, "/p/one.qir");
        // An empty File2 ends the list, so /p/three.qir in File3 is never loaded.
        store->WriteString(TRecentFiles::Section, "File2", part, "");
        store->WriteString(TRecentFiles::Section, "File3", part, "/p/three.qir");
        TRecentFiles recent(c.where, 10);
        EXPECT_EQ(recent.Files(), QStringList{"/p/one.qir"}) << c.what;

        // Saved back to the same part.
        recent.AddFile("/p/two.qir");
        // The list is still alive, so AddFile itself has written back to the part it loaded from:
        // /p/two.qir goes in front, /p/one.qir moves to File2, and File3 becomes the empty end
        // mark over /p/three.qir.
        EXPECT_EQ(store->ReadString(TRecentFiles::Section, "File2", "", part), QStringLiteral("/p/one.qir")) << c.what;
        EXPECT_EQ(store->ReadString(TRecentFiles::Section, "File3", "<none>", part), QString()) << c.what;
        // The three keys are deleted so the next pass starts with no values left over from this
        // one.
        store->DeleteKey(TRecentFiles::Section, "File1", part);
        store->DeleteKey(TRecentFiles::Section, "File2", part);
        store->DeleteKey(TRecentFiles::Section, "File3", part);
    }
}

TEST_F(RecentFiles, DamagedOrUnwritableStore)
{
    // Entries before the damage load.
    {
        QFile file(RegistryUserFileName());
        // The settings file's folder is made first, and the file is written raw, without going
        // through TSettingsFile.
        QDir().mkpath(QFileInfo(file).path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two valid lines come first, then control bytes, a broken key and NUL bytes; the explicit
        // string keeps its embedded NULs up to the literal's end.
        file.write("[Recent]\nFile1=/p/one.qir\nFile2=/p/two.qir\n\x01\xff\xfe[[[=\n\x00\x00garbage");
    }
    EXPECT_EQ(TRecentFiles(slUserRegistry, 10).Files(), (QStringList{"/p/one.qir", "/p/two.qir"}));

    // A folder in place of the settings file: nothing read, and adding
    // neither raises nor loses the list in memory; the user is told once,
    // with the file and the cause, however often the list is saved.
    ASSERT_TRUE(QFile::remove(RegistryUserFileName()));
    // A directory at the settings file's path makes both the load and every save fail.
    ASSERT_TRUE(QDir().mkpath(RegistryUserFileName()));
    // The notices are recorded from before the list is made, so the count covers the failed load
    // and both failed saves.
    TRecordedSettingsNotices notices;
    {
        TRecentFiles recent(slUserRegistry, 10);
        EXPECT_EQ(recent.Count(), 0);
        recent.AddFile("/p/a.qir");
        recent.AddFile("/p/b.qir");
        EXPECT_EQ(recent.Files(), (QStringList{"/p/b.qir", "/p/a.qir"}));
    }
    // Two adds mean two failed saves, yet only one notice is expected.
    ASSERT_EQ(notices.Texts.size(), 1);
    EXPECT_TRUE(notices.Texts[0].contains(RegistryUserFileName() + QString::fromUtf8(" är ingen vanlig fil")))
        << notices.Texts[0].toStdString();
}

} // namespace
