#include "model/forms/F_ModelQuestions.h"

#include "model/ModelQuestions.h"

#include <QMessageBox>

void InstallModelQuestions()
{
    SetDeleteQuestion([](const QString& Question) {
        QMessageBox Box(QMessageBox::Question, QStringLiteral("Confirm"), Question,
                        QMessageBox::Yes | QMessageBox::No);
        Box.setDefaultButton(QMessageBox::Yes);
        return Box.exec() == QMessageBox::Yes;
    });
}
