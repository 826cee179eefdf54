// Quirnhollow: the main window over the open project. The first command-line
// parameter that names an existing project file is opened at the start;
// without parameters the start dialog follows the splash screen.

#include "app/F_Main.h"
#include "app/QIRApplication.h"

int main(int argc, char** argv)
{
    TQIRApplication app(argc, argv);
    StartProgram();
    return app.exec();
}
