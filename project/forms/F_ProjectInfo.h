#pragma once
// The side form of the group "Projekt Info": who created and last changed
// the project and when, the history lines (name and value pairs, the project
// information's meta lines) in a grid where every cell is edited in place,
// "Lägg till" and "Radera" of history lines, and the free comment lines
// ("PM"). Adding or deleting a line also makes the lines the default lines of
// new projects; editing a cell does not.
//
// The form shows a project information that stays its owner's: the edits
// stay in the controls until the owner takes them with GetProjectInfo
// (saving, the modified check, printing). The owner frees the form before the
// information it shows, or hands it nullptr first.

#include "project/ProjectInfoForm.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TPelkMemo;
class TpelkGrid;

class TfrmProjectInfo : public QWidget, public TProjectInfoSideForm {
    Q_OBJECT
public:
    static constexpr int ColumnWidth = 130;
    // How the creation and change dates show, in the user's locale.
    static QString FormatDate(double ADate);

    explicit TfrmProjectInfo(QWidget* AOwner = nullptr);
    ~TfrmProjectInfo() override;

    // TProjectInfoSideForm
    void Initialize(TOnProjectActionProc OnProjectProc) override;
    // Shows the information (nullptr: nothing, the controls disabled).
    void SetProjectInfo(TProjectInfo* Value) override;
    // Takes the edits into the shown information and returns it; nullptr
    // when none is shown.
    TProjectInfo* GetProjectInfo() override;
    QWidget* Widget() override { return this; }

    // "Lägg till": appends the line "Legend <n>=xxxx".
    void btnAddClick();
    // "Radera": deletes the current row's line.
    void btnDeleteClick();
    // Makes the shown lines the default lines of new projects; a failure to
    // store them is told to the user.
    void btnDefaultClick();

    // The controls, for tests.
    TpelkGrid* MetaGrid() const { return grdMeta; }
    QPushButton* AddButton() const { return btnAdd; }
    QPushButton* DeleteButton() const { return btnDelete; }
    TPelkMemo* Memo() const { return memoProject; }
    QLineEdit* CreatedOnEdit() const { return edCreatedOn; }
    QLineEdit* CreatedByEdit() const { return edCreatedBy; }
    QLineEdit* ModifiedOnEdit() const { return edModifiedOn; }
    QLineEdit* ModifiedByEdit() const { return edModifiedBy; }

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void NameValidate(int ACol, QString& Value, bool& Valid);
    void UpdateDeleteButton();

    bool FDOntReact = false;
    TOnProjectActionProc FOnAction;
    TProjectInfo* FProjectInfo = nullptr;

    QLineEdit* edCreatedOn = nullptr;
    QLineEdit* edCreatedBy = nullptr;
    QLineEdit* edModifiedOn = nullptr;
    QLineEdit* edModifiedBy = nullptr;
    QLabel* lblProjectName = nullptr;
    QLineEdit* edProjectName = nullptr;
    TpelkGrid* grdMeta = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDefault = nullptr;
    TPelkMemo* memoProject = nullptr;
};

// Installs the factory through which the project data makes this form.
void InstallProjectInfoForm();
