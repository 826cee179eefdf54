#pragma once
// The project file chooser. (The lock file beside an open project is the
// open project's own: project/OpenProject.h.)

#include <QString>

class QWidget;

// Runs the project file chooser: a save chooser (bSave; it asks before an
// existing file is replaced) or an open chooser (the file must exist). The
// filter is "<ProgramName> projekt (*<ext>)"; a saved name gets AExtension
// when it lacks it; read-only files are refused with a message and the
// chooser comes back. True and AFileName set when the user chose a file;
// false and AFileName empty otherwise.
bool ExecuteProjectFileDialog(bool bSave, const QString& AInitialDir, const QString& ATitle,
                              const QString& AExtension, QString& AFileName, QWidget* AParent = nullptr);
