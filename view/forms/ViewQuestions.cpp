/*
 * Keeps one installed question for each kind in a function-local static array, swapped in by
 * SetViewQuestion and called through AskViewQuestion; InstallViewQuestions fills all three kinds
 * with modal Yes/No message boxes.
 */
#include "view/forms/ViewQuestions.h"

#include <QMessageBox>

#include <array>
#include <utility>

namespace {

std::array<TModelQuestion, 3>& Questions()
{
    static std::array<TModelQuestion, 3> Installed;
    return Installed;
}

TModelQuestion MessageBoxQuestion(QMessageBox::Icon AIcon)
{
    return [AIcon](const QString& Question) {
        QMessageBox Box(AIcon, QStringLiteral("Confirm"), Question, QMessageBox::Yes | QMessageBox::No);
        // Yes is the default button, so Enter answers Yes.
        Box.setDefaultButton(QMessageBox::Yes);
        return Box.exec() == QMessageBox::Yes;
    };
}

}  // namespace

TModelQuestion SetViewQuestion(TViewQuestionKind AKind, TModelQuestion AQuestion)
{
    // at throws std::out_of_range for a value beyond the three kinds; exchange hands back the old
    // question.
    return std::exchange(Questions().at(AKind), std::move(AQuestion));
}

bool AskViewQuestion(TViewQuestionKind AKind, const QString& Question)
{
    // A copy: the question may install another while it is asked.
    const TModelQuestion Ask = Questions().at(AKind);
    return Ask && Ask(Question);
}

void InstallViewQuestions()
{
    SetViewQuestion(vqMoveItem, MessageBoxQuestion(QMessageBox::Question));
    SetViewQuestion(vqMoveMultiple, MessageBoxQuestion(QMessageBox::Information));
    SetViewQuestion(vqRotate, MessageBoxQuestion(QMessageBox::Question));
}
