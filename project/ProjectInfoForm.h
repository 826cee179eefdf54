#pragma once
// What the project data needs of the side form of the group "Projekt Info",
// which lives in the forms library above this one: the project data makes it
// through the factory that the forms library installs
// (InstallProjectInfoForm), shows its project information in it and takes the
// user's edits back with GetProjectInfo whenever it needs the information.

#include <functional>
#include <memory>

class QWidget;
class TProjectInfo;

enum TProjectActionType { patProjectName };

using TOnProjectActionProc = std::function<void(TProjectActionType ActionType, int AIndex)>;

class TProjectInfoSideForm {
public:
    virtual ~TProjectInfoSideForm() = default;

    virtual void Initialize(TOnProjectActionProc OnProjectProc) = 0;
    // Shows the information, which stays the caller's (nullptr: nothing).
    virtual void SetProjectInfo(TProjectInfo* Value) = 0;
    // Takes the edits into the shown information and returns it.
    virtual TProjectInfo* GetProjectInfo() = 0;
    virtual QWidget* Widget() = 0;
};

using TProjectInfoFormFactory = std::function<std::unique_ptr<TProjectInfoSideForm>(QWidget* DockSite)>;
void SetProjectInfoFormFactory(TProjectInfoFormFactory AFactory);
// A new form docked to fill DockSite and shown; nullptr while no factory is
// installed. A dock site freed first frees the form's widget with it (watch
// its destroyed signal).
std::unique_ptr<TProjectInfoSideForm> NewProjectInfoForm(QWidget* DockSite);
