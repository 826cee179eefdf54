#pragma once
// The desktop languages that the tests of number texts run under: C,
// Swedish (sv_SE.UTF-8, which scripts/install-deps generates) and Pashto
// (ps_AF.UTF-8), the one locale of the C library whose decimal separator
// "٫" (U+066B) takes two bytes in UTF-8, so that a text read at fixed byte
// places goes wrong under it.
//
// Pashto is made here without root: localedef writes it into a folder of
// the build folder, once (the first test process that needs it makes it,
// the others find it), and a process names that folder in LOCPATH. With
// LOCPATH set the C library looks there alone, not in its locale archive,
// so LOCPATH is set for Pashto only.
//
// In a test: REQUIRE_TEST_LOCALES() first (it skips the test where
// localedef is missing and fails it where Pashto cannot be made), then
// TScopedLocale to switch the process for a scope, or LocaleEnvironment for
// a program started under a locale as the desktop would start it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

struct TTestLocale {
    const char* Name;  // as LANG and LC_ALL name it
    QString Separator; // the locale's decimal separator, the user's separator under it
    bool bMade;        // made by localedef, found through LOCPATH
};

inline const std::vector<TTestLocale>& TestLocales()
{
    static const std::vector<TTestLocale> Locales = {
        {"C", QStringLiteral("."), false},
        {"sv_SE.UTF-8", QStringLiteral(","), false},
        {"ps_AF.UTF-8", QString(QChar(0x066B)), true},
    };
    return Locales;
}

// The folder that holds the made locales, made when it is not there yet;
// an empty text and the cause in AError when they cannot be made
// (ALocaledefMissing set when the cause is that localedef is missing).
inline QString TestLocaleFolder(QString& AError, bool& ALocaledefMissing)
{
    static QString Made;
    ALocaledefMissing = false;
    AError.clear();
    if (!Made.isEmpty())
        return Made;
    const QString Folder = QStringLiteral(QIR_TEST_BINARY_DIR "/test-locales");
    const QString Target = Folder + QStringLiteral("/ps_AF.UTF-8");
    if (QFileInfo::exists(Target + QStringLiteral("/LC_NUMERIC")))
        return Made = Folder;
    const QString Localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (Localedef.isEmpty()) {
        ALocaledefMissing = true;
        AError = QStringLiteral("localedef is missing: the Pashto locale (ps_AF.UTF-8) cannot be made");
        return QString();
    }
    // Made beside the target and moved there whole, so that a process that
    // makes it at the same time, or finds it, never sees half of it.
    QDir().mkpath(Folder);
    QTemporaryDir Work(Folder + QStringLiteral("/making-XXXXXX"));
    if (!Work.isValid()) {
        AError = QStringLiteral("no folder to make the locale in under ") + Folder;
        return QString();
    }
    QProcess Process;
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start(Localedef, {QStringLiteral("-i"), QStringLiteral("ps_AF"), QStringLiteral("-f"),
                              QStringLiteral("UTF-8"), Work.filePath(QStringLiteral("ps_AF.UTF-8"))});
    // The bound only ends a hang: localedef took 3 s at a load of twice
    // the cores.
    const bool bEnded = Process.waitForFinished(120000);
    const QString Output = QString::fromLocal8Bit(Process.readAll());
    // localedef ends with 1 after mere warnings; the locale is made when its
    // numeric part is there.
    if (!bEnded || !QFileInfo::exists(Work.filePath(QStringLiteral("ps_AF.UTF-8/LC_NUMERIC")))) {
        AError = QStringLiteral("localedef -i ps_AF -f UTF-8 did not make the locale (exit %1): %2 "
                                "(the locale definitions come with the package locales: run scripts/install-deps)")
                     .arg(Process.exitCode())
                     .arg(Output);
        return QString();
    }
    if (std::rename(QFile::encodeName(Work.filePath(QStringLiteral("ps_AF.UTF-8"))).constData(),
                    QFile::encodeName(Target).constData())
            != 0
        && !QFileInfo::exists(Target + QStringLiteral("/LC_NUMERIC"))) {
        AError = QStringLiteral("the made locale could not be moved to ") + Target;
        return QString();
    }
    return Made = Folder;
}

// Skips the test where localedef is missing; fails it where the locales
// cannot be made for another cause.
#define REQUIRE_TEST_LOCALES()                                                                                     \
    do {                                                                                                           \
        QString Why;                                                                                               \
        bool bLocaledefMissing = false;                                                                            \
        if (TestLocaleFolder(Why, bLocaledefMissing).isEmpty()) {                                                  \
            if (bLocaledefMissing)                                                                                 \
                GTEST_SKIP() << Why.toStdString();                                                                 \
            FAIL() << Why.toStdString();                                                                           \
        }                                                                                                          \
    } while (false)

// The environment of a program started under ALocale as a desktop session
// under that language starts it: LANG and LC_ALL name it, no other LC_
// variable or LANGUAGE is left, LOCPATH is set for a made locale only.
inline QProcessEnvironment LocaleEnvironment(const TTestLocale& ALocale)
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const QString& Key : Env.keys())
        if (Key.startsWith(QLatin1String("LC_")) || Key == QLatin1String("LANGUAGE"))
            Env.remove(Key);
    Env.insert(QStringLiteral("LANG"), QLatin1String(ALocale.Name));
    Env.insert(QStringLiteral("LC_ALL"), QLatin1String(ALocale.Name));
    QString Why;
    bool bMissing = false;
    if (ALocale.bMade)
        Env.insert(QStringLiteral("LOCPATH"), TestLocaleFolder(Why, bMissing));
    else
        Env.remove(QStringLiteral("LOCPATH"));
    return Env;
}

// The process under ALocale for the time of a scope: the C library's
// locale (every category, as a Qt program sets it from the environment) and
// Qt's default locale. Ok() tells whether the C library took it.
class TScopedLocale {
public:
    explicit TScopedLocale(const TTestLocale& ALocale) : FOldC(std::setlocale(LC_ALL, nullptr)), FOldQt(QLocale())
    {
        const QByteArray OldPath = qgetenv("LOCPATH");
        const bool bHadPath = qEnvironmentVariableIsSet("LOCPATH");
        if (ALocale.bMade) {
            QString Why;
            bool bMissing = false;
            qputenv("LOCPATH", QFile::encodeName(TestLocaleFolder(Why, bMissing)));
        } else {
            qunsetenv("LOCPATH");
        }
        FOk = std::setlocale(LC_ALL, ALocale.Name) != nullptr;
        if (bHadPath)
            qputenv("LOCPATH", OldPath);
        else
            qunsetenv("LOCPATH");
        const QString Name = QString::fromLatin1(ALocale.Name).section(QLatin1Char('.'), 0, 0);
        QLocale::setDefault(Name == QLatin1String("C") ? QLocale::c() : QLocale(Name));
    }
    ~TScopedLocale()
    {
        std::setlocale(LC_ALL, FOldC.c_str());
        QLocale::setDefault(FOldQt);
    }
    TScopedLocale(const TScopedLocale&) = delete;
    TScopedLocale& operator=(const TScopedLocale&) = delete;
    bool Ok() const { return FOk; }

private:
    std::string FOldC;
    QLocale FOldQt;
    bool FOk = false;
};
