// Test program: locks the project file given as the first argument, as a
// second running copy of the program would. Prints "locked" when it holds
// the lock, "refused" otherwise, and every message box as "box: <text>".
// It keeps the lock until its standard input closes (or it is killed).
// A second argument replaces the user name written into the lock.

#include "project/OpenProject.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/QIRConst.h"
#include "foundation/controls/F_StandardDialogs.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

class TPrintingDialogs : public TStandardDialogs {
public:
    QMessageBox::StandardButton MessageBox(const TMessageBoxCall& ACall, QWidget*) override
    {
        std::printf("box: %s\n", ACall.Text.toUtf8().constData());
        std::fflush(stdout);
        return QMessageBox::No;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lock_holder PROJECT [USER]\n");
        return 2;
    }
    SetProgramInfoDefaults();
    InitProductConstants();
    if (argc > 2)
        UserName = QString::fromLocal8Bit(argv[2]);
    SetStandardDialogs(std::make_shared<TPrintingDialogs>());
    // As the program does: what the lock tells and asks goes to those boxes.
    SetUserMessageTeller(&TellInMessageBox);
    SetUserQuestionAsker(&AskInMessageBox);

    TLockFile lock;
    lock.SetFile(QString::fromLocal8Bit(argv[1]));
    if (!lock.Lock()) {
        std::printf("refused\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
