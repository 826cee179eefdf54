#include "model/forms/F_ModelQuestions.h"

#include "model/ModelQuestions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

void EnsureApp()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_model_forms";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Acts on the message box once it is up; the action must end it.
struct WhenBoxPoll {
    std::function<void(QMessageBox*)> act;
    void operator()() const
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            QTimer::singleShot(5000, box, [box] { box->reject(); });  // a failed check must not hang
            act(box);
        } else {
            QTimer::singleShot(5, *this);
        }
    }
};

TEST(ModelQuestions, TheDeleteQuestionIsAConfirmationWithYesAndNo)
{
    EnsureApp();
    const TModelQuestion before = SetDeleteQuestion(nullptr);
    EXPECT_FALSE(AskDeleteQuestion(QStringLiteral("Radera valda poster?")));  // none installed: No

    InstallModelQuestions();
    for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        QTimer::singleShot(0, WhenBoxPoll{[answer](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
            EXPECT_EQ(box->text(), QStringLiteral("Radera valda poster?"));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Yes));
            box->button(answer)->click();
        }});
        EXPECT_EQ(AskDeleteQuestion(QStringLiteral("Radera valda poster?")), answer == QMessageBox::Yes);
    }
    SetDeleteQuestion(before);
}

}  // namespace
