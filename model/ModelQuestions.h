#pragma once
// Questions the model asks the user. The model never shows a dialog itself:
// the model's dialogs install the message boxes (InstallModelQuestions in
// model/forms), and tests install their own answers.

#include <QString>

#include <functional>

// Asks Question with the answers Yes and No: true for Yes.
using TModelQuestion = std::function<bool(const QString& Question)>;

// The question asked before elements are deleted. Returns the question that
// was installed before.
TModelQuestion SetDeleteQuestion(TModelQuestion AQuestion);
// Asks it; without a question installed the answer is No.
bool AskDeleteQuestion(const QString& Question);
