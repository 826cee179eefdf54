/*
 * ExecuteProjectFileDialog is driven through queued chooser answers and box answers. The test
 * follows it through a cancel, an open that meets a missing file, saves that add the extension and
 * ask before replacing, and a save onto a read-only file. Each step checks the name it hands back
 * and the boxes and choosers it raised.
 */
#include "app/QIRUtils.h"

#include "app_test_support.h"
#include "foundation/controls/F_StandardDialogs.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

void WriteFile(const QString& AName, const QByteArray& AData)
{
    QFile file(AName);
    // An ASSERT in a void helper returns only from the helper, so the calling test carries on
    // after a failed open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AData);
}

TEST(ProjectFileDialog, ChoosesAProjectFile)
{
    SetUpProgramIdentity();
    QTemporaryDir dir;
    const QString existing = dir.filePath("old.qir");
    WriteFile(existing, "x");
    TScopedQueuedDialogs dialogs;
    QString name = QStringLiteral("stale");

    // Cancelled: false and no name.
    EXPECT_FALSE(ExecuteProjectFileDialog(false, dir.path(), QString(), ".qir", name));
    // With no queued file answer the chooser counts as cancelled, and the output name is cleared
    // rather than left at its old value.
    EXPECT_TRUE(name.isEmpty());
    ASSERT_EQ(dialogs->Choosers.size(), 1u);
    EXPECT_EQ(dialogs->Choosers[0].Kind, TFileChooserKind::Open);
    // The chooser starts in the folder it was given.
    EXPECT_EQ(dialogs->Choosers[0].FileName, dir.path());
    // The filter names the extension in both letter cases, so ".qir" becomes "*.qir *.QIR".
    EXPECT_EQ(dialogs->Choosers[0].Filter, QStringLiteral("Quirnhollow projekt (*.qir *.QIR)"));

    // Open: a missing file is refused and the chooser comes back.
    dialogs->FileAnswers = {dir.filePath("none.qir"), existing};
    // The first answer names a missing file, which raises one box and brings the chooser back; the
    // second answer is taken.
    EXPECT_TRUE(ExecuteProjectFileDialog(false, dir.path(), "Öppna", ".qir", name));
    EXPECT_EQ(name, existing);
    EXPECT_EQ(dialogs->Boxes.size(), 1u);
    EXPECT_EQ(dialogs->Choosers.back().Caption, QStringLiteral("Öppna"));

    // Save: the extension is added, and replacing a file it then names is
    // asked about.
    dialogs->Boxes.clear();
    // The first call takes "new", adds ".qir", and finds it free, so no box is raised. The next
    // call takes both "old" answers, and each becomes the existing old.qir: No to the first
    // replace question sends the chooser back, and Yes to the second accepts it.
    dialogs->FileAnswers = {dir.filePath("new"), dir.filePath("old"), dir.filePath("old")};
    EXPECT_TRUE(ExecuteProjectFileDialog(true, dir.path(), QString(), ".qir", name));
    EXPECT_EQ(name, dir.filePath("new.qir"));
    EXPECT_TRUE(dialogs->Boxes.empty());
    dialogs->BoxAnswers = {QMessageBox::No, QMessageBox::Yes};
    EXPECT_TRUE(ExecuteProjectFileDialog(true, dir.path(), QString(), ".qir", name));
    EXPECT_EQ(name, existing);
    EXPECT_EQ(dialogs->Boxes.size(), 2u);

    // A read-only file is refused (no write bit stops root too).
    dialogs->Boxes.clear();
    QFile::setPermissions(existing, QFile::ReadOwner | QFile::ReadGroup);
    dialogs->FileAnswers = {existing, dir.filePath("other.qir")};
    // The read-only name is refused with a box, and the chooser's next answer is the one returned.
    EXPECT_TRUE(ExecuteProjectFileDialog(true, dir.path(), QString(), ".qir", name));
    EXPECT_EQ(name, dir.filePath("other.qir"));
    ASSERT_EQ(dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(dialogs->Boxes[0].Text.contains(QStringLiteral("skrivskyddad")));
}

} // namespace
