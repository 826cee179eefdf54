#include "model/forms/F_ModelQuestions.h"

#include "foundation/controls/F_StandardDialogs.h"
#include "model/ModelQuestions.h"

void InstallModelQuestions()
{
    // Through the replaceable message boxes, so that tests answer it.
    SetDeleteQuestion([](const QString& Question) {
        return ShowMessageBox(TBoxIcon::Question, QStringLiteral("Confirm"), Question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    });
}
