#pragma once
// The message boxes of the model's questions.

// Installs the standard confirmation message box (Yes and No) as the model's
// delete question.
void InstallModelQuestions();
