// Quirnhollow: the main window over the open project. The first command-line
// parameter that names an existing project file is opened at the start;
// without parameters the start dialog follows the splash screen.

#include "app/F_Main.h"
#include "app/QIRApplication.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/QIRConst.h"

int main(int argc, char** argv)
{
    TQIRApplication app(argc, argv);
    SetProgramInfoDefaults();
    InitProductConstants();
    QApplication::setApplicationName(ProgramName);
    InstallProgramForms();

    auto* form = new TfrmMain(QApplication::arguments().mid(1));
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return app.exec();
}
