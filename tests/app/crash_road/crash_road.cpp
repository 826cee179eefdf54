// Test program: the program's start as main.cpp runs it (no project named on
// the command line: the arguments name no file), then two commands of the
// main window ("Zooma in", then "Zooma ut") and then the program's end by
// the way its first argument names:
//   SIGBUS, SIGFPE, SIGILL, SIGABRT           that signal raised on the main thread
//   null                                      a write through a null pointer
//   overflow                                  endless recursion on the main thread
//   thread                                    SIGSEGV raised on another thread
//   exception                                 an exception that leaves main()
// With a second argument "bare" no window is made: the crash report is
// installed as the program's start does and the last command noted directly
// ("Zooma ut"), a quicker road for the ends that need no window.
// Every message box is answered with its default button.

#include "app/F_Main.h"
#include "app/QIRApplication.h"
#include "foundation/L_CrashReport.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/QIRConst.h"
#include "foundation/controls/F_StandardDialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

class TDefaultAnswers : public TStandardDialogs {
public:
    QMessageBox::StandardButton MessageBox(const TMessageBoxCall& ACall, QWidget*) override
    {
        return ACall.DefaultButton != QMessageBox::NoButton ? ACall.DefaultButton : QMessageBox::Ok;
    }
};

volatile int* NullTarget(const char* AZero) { return reinterpret_cast<volatile int*>(std::strtoul(AZero, nullptr, 10)); }

// Deep enough for any stack; each frame keeps its own array alive.
int Recurse(int ADepth)
{
    volatile char frame[512];
    frame[0] = char(ADepth);
    return ADepth > 0 ? Recurse(ADepth + 1) + frame[0] : 0;
}

void End(const std::string& AWay)
{
    const std::pair<const char*, int> fatal[] = {
        {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE}, {"SIGILL", SIGILL}, {"SIGABRT", SIGABRT}};
    for (const auto& [name, number] : fatal)
        if (AWay == name)
            std::raise(number);
    if (AWay == "null")
        *NullTarget("0") = 1;
    if (AWay == "overflow")
        std::printf("%d\n", Recurse(1));
    if (AWay == "thread")
        std::thread([] { std::raise(SIGSEGV); }).join();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[2], "bare") == 0) {
        QCoreApplication app(argc, argv);
        SetProgramInfoDefaults();
        InitProductConstants();
        InstallCrashReport(UserDataFolder());
        NoteUserCommand(QStringLiteral("Zooma ut"));
        End(argv[1]);
        return 3;
    }
    TQIRApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const std::string way = argv[1];
    SetStandardDialogs(std::make_shared<TDefaultAnswers>());
    QPointer<TfrmMain> form = StartProgram();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (form == nullptr || form->Project() == nullptr)
            return;
        poll.stop();
        form->actZoomIn->trigger();
        form->actZoomOut->trigger();
        if (way == "exception")
            app.exit(0);
        else
            End(way);
    });
    poll.start(10);
    app.exec();
    if (way == "exception")
        throw std::runtime_error("ett provfel");
    return 3;
}
