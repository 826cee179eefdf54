/*
 * Prepares crash reports while the program runs and writes them later from signal handlers and
 * from the terminate handler, using only calls that are safe there. InstallCrashReport copies the
 * program name, build, process line and report path into the fixed buffers of CrashTexts. On its
 * first call it also records the start time and main thread, sets a signal stack and installs the
 * handlers, keeping the previous ones. NoteUserCommand publishes the last command through a double
 * buffer. On a crash, the first thread to claim CrashReporter writes the report to the file and to
 * standard error; the previous action is then restored and the signal raised again.
 */
#include "foundation/L_CrashReport.h"

#include "foundation/L_ProgramInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the handlers write, prepared at installation: C strings in fixed
// buffers, never freed, so that a handler only reads them.
constexpr int CrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int CrashSignalCount = int(sizeof(CrashSignals) / sizeof(CrashSignals[0]));

// Fixed sizes keep the handlers free of allocation. CrashCopyText cuts each text to fit with its
// terminating zero.
struct TCrashTexts {
    char Program[128] = "";
    char Folder[4096] = "";
    char File[4096] = "";
    char Build[1024] = "";
    char Process[256] = "";
    timespec Start{};
    pid_t MainThread = 0;
};
TCrashTexts CrashTexts;
// Indexed like CrashSignals; each entry is restored before that signal is raised again.
struct sigaction CrashPrevious[CrashSignalCount];
std::terminate_handler CrashPreviousTerminate = nullptr;
bool CrashInstalled = false;
// The main thread's signal stack.
alignas(16) char CrashStack[64 * 1024];

// The last command: written by the main thread into the buffer not shown,
// then shown; a handler reads the one shown.
char CrashCommands[2][256] = {"", ""};
// The release store in NoteUserCommand and the acquire load in WriteCrashReport make the text
// written before the store visible to the handler.
std::atomic<int> CrashCommandShown{0};

// The thread that writes the report (0: none yet); once written, a
// SIGABRT that follows (std::terminate's abort) writes nothing more.
std::atomic<pid_t> CrashReporter{0};
std::atomic<bool> CrashReported{false};

// Copies at most ASize - 1 bytes and always ends with a zero. For example, with ASize 3 and "aåb"
// (bytes 61 C3 A5 62), n starts at 2. Byte 2 is a continuation byte, so n falls to 1 and only "a"
// is kept rather than half of å.
void CrashCopyText(char* ATarget, size_t ASize, const QByteArray& AText)
{
    // Cut at a character's start, so that a long text stays valid UTF-8.
    size_t n = std::min(size_t(AText.size()), ASize - 1);
    if (n < size_t(AText.size()))
        while (n > 0 && (uchar(AText[qsizetype(n)]) & 0xC0) == 0x80)
            --n;
    std::memcpy(ATarget, AText.constData(), n);
    ATarget[n] = '\0';
}

// A report being put together in a buffer of its own, by calls that are
// safe in a signal handler.
class TCrashText {
public:
    // Text beyond the buffer's capacity is dropped, and the buffer stays zero-terminated after
    // every append.
    TCrashText& operator<<(const char* AText)
    {
        while (AText != nullptr && *AText != '\0' && FLength < sizeof(FText) - 1)
            FText[FLength++] = *AText++;
        FText[FLength] = '\0';
        return *this;
    }
    // Digits are produced lowest first and then reversed, with no library call. Negating through
    // unsigned keeps the most negative value from overflowing.
    TCrashText& operator<<(long long AValue)
    {
        char digits[24];
        int n = 0;
        unsigned long long v = AValue < 0 ? 0ULL - (unsigned long long)AValue : (unsigned long long)AValue;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (AValue < 0)
            digits[n++] = '-';
        char text[24];
        for (int i = 0; i < n; ++i)
            text[i] = digits[n - 1 - i];
        text[n] = '\0';
        return *this << text;
    }
    // Lowercase hexadecimal with a 0x prefix; zero gives 0x0.
    TCrashText& Hex(unsigned long long AValue)
    {
        char text[2 + 16 + 1] = "0x";
        int n = 0;
        char digits[16];
        do {
            digits[n++] = "0123456789abcdef"[AValue & 15];
            AValue >>= 4;
        } while (AValue != 0);
        for (int i = 0; i < n; ++i)
            text[2 + i] = digits[n - 1 - i];
        text[2 + n] = '\0';
        return *this << text;
    }
    const char* Text() const { return FText; }
    size_t Length() const { return FLength; }

private:
    char FText[8192];
    size_t FLength = 0;
};

// Retries a write that a signal interrupted. Any other error, or a write of nothing, ends the loop
// quietly, since a handler has nowhere to report it.
void CrashWriteAll(int AHandle, const char* AText, size_t ALength)
{
    while (ALength > 0) {
        const ssize_t n = ::write(AHandle, AText, ALength);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        AText += n;
        ALength -= size_t(n);
    }
}

// Creates AFolder and the folders above it that are missing.
void CrashMakeFolders(const char* AFolder)
{
    // Calls mkdir on each prefix that ends before a slash, then on the whole path. Errors, such as
    // a folder that already exists, are ignored.
    char path[sizeof(TCrashTexts::Folder)];
    size_t n = 0;
    for (; AFolder[n] != '\0' && n < sizeof(path) - 1; ++n) {
        // n > 0 skips the leading slash of an absolute path.
        if (AFolder[n] == '/' && n > 0) {
            path[n] = '\0';
            ::mkdir(path, 0755);
        }
        path[n] = AFolder[n];
    }
    path[n] = '\0';
    ::mkdir(path, 0755);
}

// The report after its first line (the cause), to standard error and into
// the report file.
void WriteCrashReport(TCrashText& AReport)
{
    // Reads the buffer NoteUserCommand published last, not the one it may be filling.
    const int shown = CrashCommandShown.load(std::memory_order_acquire);
    const char* command = CrashCommands[shown & 1];
    AReport << "Senaste kommando: " << (*command != '\0' ? command : "(inget)") << "\n";
    const pid_t thread = gettid();
    if (thread == CrashTexts.MainThread)
        AReport << "Tråd: huvudtråden\n";
    else
        AReport << "Tråd: en annan tråd än huvudtråden (" << (long long)thread << ")\n";
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) == 0)
        AReport << "Körtid: " << (long long)(now.tv_sec - CrashTexts.Start.tv_sec) << " s\n";
    AReport << CrashTexts.Build << CrashTexts.Process;
    // The file is written only when InstallCrashReport was given a folder. It receives the report
    // without the line that tells where the report is; that line goes to standard error only.
    int file = -1;
    if (CrashTexts.File[0] != '\0') {
        CrashMakeFolders(CrashTexts.Folder);
        file = ::open(CrashTexts.File, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file >= 0)
            CrashWriteAll(file, AReport.Text(), AReport.Length());
    }
    if (file >= 0) {
        ::close(file);
        AReport << "Rapporten finns i " << CrashTexts.File << "\n";
    } else if (CrashTexts.File[0] != '\0') {
        // errno here is the one left by the failed open.
        AReport << "Rapporten kunde inte skrivas till " << CrashTexts.File << " (fel " << (long long)errno << ")\n";
    }
    CrashWriteAll(STDERR_FILENO, AReport.Text(), AReport.Length());
    // Set after writing, so a later SIGABRT, such as the one from the terminate handler's abort,
    // writes nothing more.
    CrashReported.store(true);
}

const char* CrashSignalName(int ASignal)
{
    switch (ASignal) {
    case SIGSEGV:
        return "SIGSEGV (otillåten minnesåtkomst)";
    case SIGABRT:
        return "SIGABRT (programmet avbröt sig självt)";
    case SIGBUS:
        return "SIGBUS (felaktig minnesåtkomst)";
    case SIGFPE:
        return "SIGFPE (aritmetiskt fel)";
    case SIGILL:
        return "SIGILL (otillåten instruktion)";
    default:
        return "okänd";
    }
}

void CrashSleep()
{
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

// The thread that wins the compare-exchange writes the report unless one is already written. When
// a later signal re-enters that same thread, it finds itself the reporter and goes straight on.
// Any other thread waits 500 pauses of 10 ms, about 5 s, before raising its own signal.
void OnCrashSignal(int ASignal, siginfo_t* AInfo, void*)
{
    // Restored at the end in case the previous action returns.
    const int savedErrno = errno;
    const pid_t self = gettid();
    pid_t reporter = 0;
    if (CrashReporter.compare_exchange_strong(reporter, self)) {
        if (!CrashReported.load()) {
            TCrashText report;
            report << CrashTexts.Program << " avslutades oväntat: signal " << CrashSignalName(ASignal);
            // A fault the processor raised names its address.
            if (AInfo != nullptr && AInfo->si_code > 0 && ASignal != SIGABRT)
                (report << " vid adress ").Hex((unsigned long long)(uintptr_t)AInfo->si_addr);
            report << ".\n";
            WriteCrashReport(report);
        }
    } else if (reporter != self) {
        // Another thread reports: the process ends with its signal; should
        // it not, this one ends it after a while.
        for (int i = 0; i < 500; ++i)
            CrashSleep();
    }
    // The action the signal had before, once more: the default action (core
    // dump, the signal's exit status) or a sanitizer's own report.
    for (int i = 0; i < CrashSignalCount; ++i)
        if (CrashSignals[i] == ASignal)
            sigaction(ASignal, &CrashPrevious[i], nullptr);
    // The signal stays blocked while its handler runs; unblocking it lets raise deliver it at once
    // to the restored action.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, ASignal);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(ASignal);
    errno = savedErrno;
}

// Names the uncaught exception by rethrowing it and catching it, then calls the previous terminate
// handler and finally aborts. CrashReporter now holds this thread, so the abort's SIGABRT in
// OnCrashSignal skips both the report and the wait.
void OnCrashTerminate()
{
    pid_t reporter = 0;
    if (CrashReporter.compare_exchange_strong(reporter, gettid()) && !CrashReported.load()) {
        TCrashText report;
        report << CrashTexts.Program << " avslutades oväntat: ";
        if (const std::exception_ptr error = std::current_exception()) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& E) {
                report << "ett undantag som inget fångade: " << E.what();
            } catch (...) {
                report << "ett undantag av okänd typ som inget fångade";
            }
        } else {
            report << "std::terminate utan undantag";
        }
        report << ".\n";
        WriteCrashReport(report);
        // A SIGABRT that follows is already told.
    }
    if (CrashPreviousTerminate != nullptr)
        CrashPreviousTerminate();
    std::abort();
}

} // namespace

// The generic data location with a fixed sub-folder and the program's name, or a fixed name while
// ProgramName is empty.
QString UserDataFolder()
{
    // The folder the demo copy of `make run` lives in as well.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Pelk/")
           + (ProgramName.isEmpty() ? QStringLiteral("Quirnhollow") : ProgramName);
}

// Gathers the program and version, the compiler, the optimisation and sanitizer settings known
// when built, and the Qt version built against. It adds the loaded Qt version if that differs, and
// the program file's modification time.
QString BuildDescription()
{
    QString text = ProgramName + QLatin1Char(' ') + GetVersionString(true, true, true);
#if defined(__clang__)
    text += QStringLiteral(", clang ") + QLatin1String(__clang_version__).trimmed();
#elif defined(__GNUC__)
    text += QStringLiteral(", GCC ") + QLatin1String(__VERSION__);
#endif
#if defined(__OPTIMIZE__)
    text += QStringLiteral(", optimerad");
#else
    text += QStringLiteral(", utan optimering");
#endif
#if defined(__SANITIZE_ADDRESS__)
    text += QStringLiteral(", ASan/UBSan");
#endif
#if defined(__SANITIZE_THREAD__)
    text += QStringLiteral(", TSan");
#endif
    text += QStringLiteral(", Qt ") + QLatin1String(QT_VERSION_STR);
    if (std::strcmp(qVersion(), QT_VERSION_STR) != 0)
        text += QStringLiteral(" (körs med Qt ") + QLatin1String(qVersion()) + QLatin1Char(')');
    // Before a QCoreApplication exists, the program file is looked up through /proc/self/exe.
    const QString program = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationFilePath()
                                                                      : QStringLiteral("/proc/self/exe");
    const QDateTime written = QFileInfo(program).lastModified();
    if (written.isValid())
        text += QStringLiteral(", programfilen från ") + written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return text;
}

// Every call refreshes the texts, so a later call picks up a changed ProgramName or folder. The
// handlers, signal stack, start time and the calling thread as main thread are set only on the
// first call. An empty folder means no report file, and the report then goes to standard error
// only.
void InstallCrashReport(const QString& AFolder)
{
    const QDateTime started = QDateTime::currentDateTime();
    const QString file = AFolder.isEmpty()
                             ? QString()
                             : QDir(AFolder).filePath(QStringLiteral("crash-%1-%2.txt")
                                                          .arg(started.toString(QStringLiteral("yyyyMMdd-HHmmss")))
                                                          .arg(QCoreApplication::applicationPid()));
    CrashCopyText(CrashTexts.Folder, sizeof(CrashTexts.Folder), QFile::encodeName(QDir::cleanPath(AFolder)));
    CrashCopyText(CrashTexts.File, sizeof(CrashTexts.File), QFile::encodeName(file));
    CrashCopyText(CrashTexts.Program, sizeof(CrashTexts.Program),
                  (ProgramName.isEmpty() ? QStringLiteral("Programmet") : ProgramName).toUtf8());
    CrashCopyText(CrashTexts.Build, sizeof(CrashTexts.Build),
                  (QStringLiteral("Bygge: ") + BuildDescription() + QLatin1Char('\n')).toUtf8());
    CrashCopyText(CrashTexts.Process, sizeof(CrashTexts.Process),
                  QStringLiteral("Process: %1, startad %2\n")
                      .arg(QCoreApplication::applicationPid())
                      .arg(started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                      .toUtf8());
    if (CrashInstalled)
        return;
    CrashInstalled = true;
    clock_gettime(CLOCK_MONOTONIC, &CrashTexts.Start);
    CrashTexts.MainThread = gettid();

    // The main thread's handler runs on a stack of its own, unless one is
    // set up already (a sanitizer's).
    stack_t current{};
    // SS_DISABLE means this thread has no alternate stack, so the own one is set only then. With
    // SA_ONSTACK the handler can still run after the main thread's stack has overflowed.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t own{};
        own.ss_sp = CrashStack;
        own.ss_size = sizeof(CrashStack);
        sigaltstack(&own, nullptr);
    }
    struct sigaction action{};
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // An empty mask adds no other blocked signals while the handler runs.
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < CrashSignalCount; ++i)
        sigaction(CrashSignals[i], &action, &CrashPrevious[i]);
    // Kept so OnCrashTerminate can call the handler that was in place before.
    CrashPreviousTerminate = std::set_terminate(OnCrashTerminate);
}

QString CrashReportFile()
{
    return QFile::decodeName(CrashTexts.File);
}

void NoteUserCommand(const QString& AName)
{
    // Writes into the buffer not shown and then publishes it, so a handler never reads a
    // half-written text. Newlines become spaces, which keeps the command on one line of the
    // report.
    const int next = 1 - (CrashCommandShown.load(std::memory_order_relaxed) & 1);
    QByteArray text = AName.toUtf8();
    text.replace('\n', ' ');
    CrashCopyText(CrashCommands[next], sizeof(CrashCommands[next]), text);
    CrashCommandShown.store(next, std::memory_order_release);
}
