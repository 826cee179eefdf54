#pragma once
// The report the program leaves when it ends abruptly: killed by a fatal
// signal of its own making (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) or by an
// exception that nothing caught. A few lines (the cause, the user's last
// command, the thread, the time since the start, the build, the process) go
// to standard error and into a file of their own in the user's data folder,
// so that a program that vanished can be traced afterwards.
//
// The signal handler makes only async-signal-safe calls: everything it
// writes but the cause and the last command is prepared at installation,
// the file is opened and written with open(2) and write(2). It then puts
// back the action the signal had before (the default action in the
// program: a core dump where they are enabled, and the exit status of the
// signal) and raises the signal again. A second thread that faults while
// the first one reports waits for the process to end.
//
// The main thread's handler runs on a stack of its own, so that a stack
// overflow there is reported too; another thread's stack overflow ends the
// program unreported.

#include <QString>

// The folder the program keeps the user's own files in: the copy of the demo
// project and the crash reports (~/.local/share/Pelk/Quirnhollow).
QString UserDataFolder();

// The build that runs: program, version, compiler, optimisation, sanitizers,
// Qt, and the time the program file was written.
QString BuildDescription();

// Installs the handlers of the fatal signals and of std::terminate once;
// later calls change only the folder. Reports go into AFolder (created with
// the report) as "crash-<start time>-<process id>.txt"; an empty AFolder: to
// standard error only. Call from the main
// thread once the program's identity is set.
void InstallCrashReport(const QString& AFolder);

// The file a report would be written to; empty before InstallCrashReport.
QString CrashReportFile();

// Notes the user's command that is being carried out (a menu item's or
// button's caption). Cheap; from the main thread.
void NoteUserCommand(const QString& AName);
