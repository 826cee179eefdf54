// Test program: the program's road as main.cpp runs it, from a project named
// on the command line to Fil → Avsluta. Every message box is printed as
// "box: <text>" (on one line) and answered with its default button. Once
// the project is open, the menu item "Avsluta" is chosen; the program then
// returns what the event loop returned, as the program does, so that the
// exit status is 0 only when the program ended normally.

#include "app/F_Main.h"
#include "app/QIRApplication.h"
#include "foundation/controls/F_StandardDialogs.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

class TPrintingDialogs : public TStandardDialogs {
public:
    QMessageBox::StandardButton MessageBox(const TMessageBoxCall& ACall, QWidget*) override
    {
        // One line a box.
        std::printf("box: %s\n", QString(ACall.Text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8().constData());
        std::fflush(stdout);
        return ACall.DefaultButton != QMessageBox::NoButton ? ACall.DefaultButton : QMessageBox::Ok;
    }
};

} // namespace

int main(int argc, char** argv)
{
    TQIRApplication app(argc, argv);
    SetStandardDialogs(std::make_shared<TPrintingDialogs>());
    QPointer<TfrmMain> form = StartProgram();
    QTimer exit;
    QObject::connect(&exit, &QTimer::timeout, [&] {
        if (form == nullptr || form->NewProjectOpen())
            return;
        exit.stop();
        std::printf("open: %s\n", qUtf8Printable(form->windowTitle()));
        std::fflush(stdout);
        form->actExit->trigger();
    });
    exit.start(10);
    const int status = app.exec();
    // A window the event loop did not delete before it ended is deleted here,
    // so that what its destructor does counts.
    delete form.data();
    return status;
}
