#pragma once
// The start dialog: open a recent project, browse for another, start a new
// one or open the demo project. Shown by the main form on its first
// activation, once the splash screen has closed.

#include "foundation/controls/L_PelkForm.h"

#include <QString>

class QGroupBox;
class QListWidget;
class TPelkButton;
class TRecentFiles;

enum TOpenProjectResult { oprOpenExisting, oprNewProject, oprDefaultProject };

class TfrmOpenProject : public TAutoPosForm {
    Q_OBJECT

public:
    // The modal results of the buttons.
    static constexpr int mrOpen = 1;
    static constexpr int mrDemo = 2;
    static constexpr int mrBrowse = 4;
    static constexpr int mrNew = 11;

    explicit TfrmOpenProject(QWidget* AOwner = nullptr);

    // Waits for the splash screen, lists the recent projects that still
    // exist (the first selected) and shows the dialog. oprOpenExisting with
    // SelectedFile set for "Öppna", a double click or a file chosen through
    // "Browse" (a cancelled chooser shows the dialog again); oprNewProject
    // for "Ny"; oprDefaultProject for "Demo", Escape and the close box.
    TOpenProjectResult Execute(const TRecentFiles& RecentList, QString& SelectedFile);

    QGroupBox* grpRecent = nullptr;
    QListWidget* lvRecent = nullptr;
    TPelkButton* btnNew = nullptr;
    TPelkButton* btnBrowse = nullptr;
    TPelkButton* btnDemo = nullptr;
    TPelkButton* btnOpen = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void lvRecentSelectItem();
    void lvRecentDblClick();
};
