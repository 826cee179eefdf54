#pragma once
// Questions the drawing view asks before it changes elements: moving one or
// several, and rotating the selection. The view never shows a dialog itself:
// InstallViewQuestions installs the message boxes, tests install their own
// answers. The questions have the shape of the model's (model/ModelQuestions.h).

#include "model/ModelQuestions.h"

enum TViewQuestionKind : std::uint8_t {
    vqMoveItem,      // one element moved or resized
    vqMoveMultiple,  // several elements moved
    vqRotate,        // the selection rotated
};

// Installs the question of that kind; returns the one installed before.
TModelQuestion SetViewQuestion(TViewQuestionKind AKind, TModelQuestion AQuestion);
// Asks it; without a question installed the answer is No.
bool AskViewQuestion(TViewQuestionKind AKind, const QString& Question);
// The standard message boxes: a confirmation for one element moved and for a
// rotation, an information box for several elements moved; Yes and No.
void InstallViewQuestions();
