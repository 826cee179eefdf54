#pragma once
// What the sections of the program tell the user: a message with its icon,
// caption and text, handed to the one installed teller; and the questions
// they ask, answered Yes or No by the one installed asker. No section shows a
// dialog itself, so the libraries below the program's forms link no widgets
// and a test sees every message a section gives.
//
// The program installs the teller that shows the standard message box
// (TellInMessageBox in foundation/controls/F_StandardDialogs.h) and the
// asker that shows the standard question box (AskInMessageBox) when it
// starts; the tests' answerer of the standard dialogs (TScopedQueuedDialogs)
// installs the same for its lifetime, so that a test records each message as
// the box it would be, in order with the other dialogs. A test may also
// install a teller of its own. Without a teller a message goes to the log.
//
// Main thread only: a worker hands its message to the main thread first.

#include <QString>

#include <functional>

// The icon of a message box.
enum class TBoxIcon { Information, Warning, Critical, Question };

// One message as a section gives it.
struct TUserMessage {
    TBoxIcon Icon = TBoxIcon::Information;
    QString Caption;
    QString Text;
};

using TUserMessageTeller = std::function<void(const TUserMessage& AMessage)>;

// Installs ATeller (empty: the log alone) and returns the one installed
// before.
TUserMessageTeller SetUserMessageTeller(TUserMessageTeller ATeller);

// Tells the user AText under ACaption through the installed teller, and
// returns when the teller has told it (a message box: when it was closed).
// Raises what the teller raises.
void TellUser(TBoxIcon AIcon, const QString& ACaption, const QString& AText);

// Answers a question (the message's text under its caption): true for Yes.
using TUserQuestionAsker = std::function<bool(const TUserMessage& AQuestion)>;

// Installs AAsker (empty: every question answered No) and returns the one
// installed before.
TUserQuestionAsker SetUserQuestionAsker(TUserQuestionAsker AAsker);

// Asks AText under ACaption with the answers Yes and No through the installed
// asker: true for Yes; No without an asker. Raises what the asker raises.
bool AskUser(const QString& ACaption, const QString& AText);
