#include "model/ModelQuestions.h"

#include <utility>

namespace {

TModelQuestion& DeleteQuestion()
{
    static TModelQuestion Question;
    return Question;
}

}  // namespace

TModelQuestion SetDeleteQuestion(TModelQuestion AQuestion)
{
    return std::exchange(DeleteQuestion(), std::move(AQuestion));
}

bool AskDeleteQuestion(const QString& Question)
{
    // A copy: the question may install another while it is asked.
    const TModelQuestion Ask = DeleteQuestion();
    return Ask && Ask(Question);
}
