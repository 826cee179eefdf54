#pragma once
// Helpers of the application tests: acting on modal dialogs as a user,
// answering message boxes, and a stand-in for the desktop's mail command.

#include "foundation/DataList.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/QIRConst.h"
#include "tests/foundation/controls/qt_app.h"
#include "tests/project/lock_holder_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline QByteArray FileBytes(const QString& AFile)
{
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString& AFile, const QByteArray& ABytes)
{
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ABytes);
}

// A saved project whose "VERSION" item is replaced: a newer program's
// version, or an item too short to read.
inline QByteArray WithVersionItem(const QByteArray& ABytes, const QByteArray& AVersion)
{
    QByteArray in = ABytes;
    QBuffer input(&in);
    input.open(QIODevice::ReadOnly);
    TDataList list;
    EXPECT_TRUE(list.ReadFromStream(&input));
    {
        IDataItem item = list.Add(QStringLiteral("VERSION"), true);
        item.Contents()->write(AVersion);
    }
    QByteArray out;
    QBuffer output(&out);
    output.open(QIODevice::WriteOnly);
    list.WriteToStream(&output);
    return out;
}

inline void SetUpProgramIdentity()
{
    EnsureApp();
    SetProgramInfoDefaults();
    InitProductConstants();
}

// The bounds of the tests' waits. Each only guards a hang: it is at least
// ten times the slowest wait of its kind seen in the sanitizer build under a
// CPU load of twice the cores (stress-ng), the figure given.
//
// A state the program reaches on its own: a dialog up, a panel shown, a
// list filled, a calculation ended (the slowest: 3.5 s, a start dialog that
// follows the splash screen's 3 s).
constexpr int StateGuardMs = 60000;
// Another program run to its end: the program itself, xvfb-run, a reader
// of its files (the slowest: 2.0 s, xvfb-run with the program's window).
constexpr int ProgramGuardMs = 120000;

namespace app_test_detail {

template <typename T>
struct ModalPoll {
    std::function<void(T*)> act;
    std::shared_ptr<QElapsedTimer> since;
    void operator()() const
    {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (w && w->isVisible()) {
            // A failed check inside act must not leave the test waiting.
            QTimer::singleShot(StateGuardMs, w, [w] { w->close(); });
            act(w);
        } else if (since->elapsed() > StateGuardMs) {
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " appeared";
        } else {
            QTimer::singleShot(5, *this);
        }
    }
};

} // namespace app_test_detail

// Runs act on the next modal dialog of type T once it is up. The action must
// end the dialog (or leave it to the caller's own ending).
template <typename T>
void WhenModal(std::function<void(T*)> act)
{
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QTimer::singleShot(0, app_test_detail::ModalPoll<T>{std::move(act), since});
}

// Answers every message box that comes up while it lives with its default
// button (OK), and keeps their texts in order.
class MessageBoxAnswerer {
public:
    struct Box {
        QMessageBox::Icon icon;
        QString text;
    };
    MessageBoxAnswerer()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    const QList<Box>& Boxes() const { return FBoxes; }
    // Called with each box before it is answered (to take its picture).
    std::function<void(QMessageBox*)> OnBox;

private:
    void Poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || FAnswered.contains(box))
                continue;
            FAnswered.append(box);
            FBoxes.append({box->icon(), box->text()});
            if (OnBox)
                OnBox(box);
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            if (ok)
                ok->click();
            else
                box->close();
        }
    }

    QTimer FTimer;
    QList<Box> FBoxes;
    QList<QMessageBox*> FAnswered;
};

// A stand-in for a desktop command ("xdg-email", "xdg-open") first on PATH:
// it records its arguments (each ended by a NUL byte, so that arguments with
// line breaks stay whole) and exits with the code given.
class StubMailCommand {
public:
    explicit StubMailCommand(int AExitCode, const QString& ACommand = QStringLiteral("xdg-email"))
        : FOldPath(qgetenv("PATH"))
    {
        const QString script = FDir.filePath(ACommand);
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > '%1'\nexit %2\n")
                       .arg(ArgsFile())
                       .arg(AExitCode)
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(FDir.path()) + ':' + FOldPath);
    }
    ~StubMailCommand() { qputenv("PATH", FOldPath); }

    QString ArgsFile() const { return FDir.filePath(QStringLiteral("args")); }
    bool WasRun() const { return QFile::exists(ArgsFile()); }
    // The arguments of the last run.
    QStringList Arguments() const
    {
        QFile file(ArgsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> parts = file.readAll().split('\0');
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        QStringList result;
        for (const QByteArray& p : parts)
            result << QString::fromUtf8(p);
        return result;
    }
    // The value following an option, empty when the option is missing.
    QString Option(const QString& AOption) const
    {
        const QStringList args = Arguments();
        const qsizetype i = args.indexOf(AOption);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    }

private:
    QTemporaryDir FDir;
    QByteArray FOldPath;
};


inline QString ScreenshotPath(const QString& AName)
{
    return QDir(QStringLiteral(QIR_TEST_BINARY_DIR)).filePath(AName);
}
