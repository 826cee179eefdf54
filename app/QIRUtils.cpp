/*
 * Runs the file chooser in a loop until the user cancels or picks a name that passes every check.
 * On save, a missing extension is added and replacing an existing file is confirmed. The folder
 * must exist, an opened file must exist, and the file must not be read-only. Each refused choice
 * shows a message and opens the chooser again at the refused name.
 */
#include "app/QIRUtils.h"

#include "foundation/L_FileUtils.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/controls/F_StandardDialogs.h"

#include <QDir>
#include <QFileInfo>

bool ExecuteProjectFileDialog(bool bSave, const QString& AInitialDir, const QString& ATitle,
                              const QString& AExtension, QString& AFileName, QWidget* AParent)
{
    // Emptied first, so every false return leaves it empty.
    AFileName.clear();
    // The filter takes the bare extension, so ".qir" becomes "qir" here, while the check below
    // compares with AExtension as given.
    QString ext = AExtension;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    const QString filter = FileFilterBothCases(ProgramName + QStringLiteral(" projekt"), {ext});
    const QString caption = ATitle.isEmpty() ? ProgramName : ATitle;
    QString start = AInitialDir;
    for (;;) {
        QString name = bSave ? ChooseSaveFile(ATitle, start, filter, AParent)
                             : ChooseOpenFile(ATitle, start, filter, AParent);
        if (name.isEmpty())
            return false;
        name = QFileInfo(name).absoluteFilePath();
        // The next round of the loop opens the chooser at the name just refused.
        start = name;
        // The comparison ignores case, so "Plan.QIR" is kept as it is, while "plan" with
        // AExtension ".qir" becomes "plan.qir".
        if (bSave && !AExtension.isEmpty() && !name.endsWith(AExtension, Qt::CaseInsensitive)) {
            // The chooser asked about the name without the extension.
            name += AExtension;
            // Answering No, or closing the box, goes back to the chooser instead of replacing the
            // file.
            if (QFileInfo::exists(name)
                && ShowMessageBox(TBoxIcon::Question, caption,
                                  QStringLiteral("%1 finns redan.\nVill du ersätta den?")
                                      .arg(QDir::toNativeSeparators(name)),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                       != QMessageBox::Yes)
                continue;
        }
        const QFileInfo info(name);
        if (!info.dir().exists()) {
            ShowMessageBox(TBoxIcon::Warning, caption,
                           QStringLiteral("%1\nMappen finns inte.").arg(QDir::toNativeSeparators(name)));
            continue;
        }
        if (!bSave && !info.isFile()) {
            ShowMessageBox(TBoxIcon::Warning, caption,
                           QStringLiteral("%1\nFilen hittades inte.").arg(QDir::toNativeSeparators(name)));
            continue;
        }
        // Any non-empty reason refuses the name, whether the chooser is opening or saving.
        const QString readOnly = ReadOnlyReason(name);
        if (!readOnly.isEmpty()) {
            ShowMessageBox(TBoxIcon::Warning, caption,
                           QStringLiteral("%1\nFilen är skrivskyddad (%2); välj en annan fil.")
                               .arg(QDir::toNativeSeparators(name), readOnly));
            continue;
        }
        AFileName = name;
        return true;
    }
}
