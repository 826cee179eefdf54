/*
 * Checks the delete confirmation. With no question installed, AskDeleteQuestion answers false;
 * after InstallModelQuestions it shows a Yes/No question box, and the clicked button decides the
 * answer. The previous question is saved and restored so that later tests find it unchanged.
 */
#include "model/forms/F_ModelQuestions.h"

#include "model/ModelQuestions.h"
#include "modal_support.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(ModelQuestions, TheDeleteQuestionIsAConfirmationWithYesAndNo)
{
    EnsureApp();
    const TModelQuestion before = SetDeleteQuestion(nullptr);
    EXPECT_FALSE(AskDeleteQuestion(QStringLiteral("Radera valda poster?")));  // none installed: No

    InstallModelQuestions();
    for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        // Queued before the ask, which blocks until the box is closed.
        OnModal<QMessageBox>([answer](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
            EXPECT_EQ(box->text(), QStringLiteral("Radera valda poster?"));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Yes));
            box->button(answer)->click();
        });
        EXPECT_EQ(AskDeleteQuestion(QStringLiteral("Radera valda poster?")), answer == QMessageBox::Yes);
    }
    SetDeleteQuestion(before);
}

}  // namespace
