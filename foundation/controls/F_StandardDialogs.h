#pragma once
// The platform's standard message boxes, file choosers and colour chooser,
// reached through one replaceable answerer. By default the answerer shows
// Qt's standard dialogs; tests install a TQueuedDialogs that answers from a
// queue and records every call, so that no dialog ever blocks a test.

#include "foundation/L_UserMessages.h"

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

class QWidget;

// One message box as asked.
struct TMessageBoxCall {
    TBoxIcon Icon = TBoxIcon::Information;
    QString Caption;
    QString Text;
    QMessageBox::StandardButtons Buttons = QMessageBox::Ok;
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

enum class TFileChooserKind { Open, Save };

// One file chooser as asked. Filter is in Qt's form ("Pictures (*.png *.PNG);;All (*)").
struct TFileChooserCall {
    TFileChooserKind Kind = TFileChooserKind::Open;
    QString Caption;
    QString FileName;  // folder or preset file
    QString Filter;
};

// The answerer behind the functions below.
class TStandardDialogs {
public:
    virtual ~TStandardDialogs() = default;
    // The button pressed (the text shown as plain text); Escape and the close box give the box's escape
    // button (or NoButton).
    virtual QMessageBox::StandardButton MessageBox(const TMessageBoxCall& ACall, QWidget* AParent);
    // The chosen file's full name, empty when cancelled.
    virtual QString ChooseFile(const TFileChooserCall& ACall, QWidget* AParent);
    // True and AColour set when a colour was chosen.
    virtual bool ChooseColour(QColor& AColour, const QString& ACaption, QWidget* AParent);
};

// Installs an answerer (null: the standard dialogs again) and returns the one
// installed before.
std::shared_ptr<TStandardDialogs> SetStandardDialogs(std::shared_ptr<TStandardDialogs> ADialogs);

QMessageBox::StandardButton ShowMessageBox(TBoxIcon AIcon, const QString& ACaption, const QString& AText,
                                           QMessageBox::StandardButtons AButtons = QMessageBox::Ok,
                                           QMessageBox::StandardButton ADefault = QMessageBox::NoButton,
                                           QWidget* AParent = nullptr);
QString ChooseOpenFile(const QString& ACaption, const QString& AFileName, const QString& AFilter,
                       QWidget* AParent = nullptr);
QString ChooseSaveFile(const QString& ACaption, const QString& AFileName, const QString& AFilter,
                       QWidget* AParent = nullptr);
bool ChooseColour(QColor& AColour, const QString& ACaption = QString(), QWidget* AParent = nullptr);

// The teller of the sections' messages (foundation/L_UserMessages.h) that
// the program installs: the standard message box with the message's icon,
// caption and text, the button OK and no parent.
void TellInMessageBox(const TUserMessage& AMessage);
// The asker of the sections' questions that the program installs: the
// standard question box with the caption and text, the buttons Yes and No
// (No the default) and no parent; true for Yes.
bool AskInMessageBox(const TUserMessage& AQuestion);

// Qt's own texts (standard buttons, file, colour, font and print dialogs) in
// Swedish, whatever the user's locale: Qt's Swedish catalogue from the
// translations folder, with the texts it lacks filled in. Installed once;
// false when the catalogue is not there (Qt's texts then stay English).
bool InstallSwedishQtTexts();

// "Name (*.a *.A *.b *.B)": every pattern in both letter cases, since file
// names on Linux are case-sensitive.
QString FileFilterBothCases(const QString& AName, const QStringList& AExtensions);

// An answerer for tests: answers come from queues (an empty queue answers the
// box's default button, a cancelled chooser, no colour), and every call is
// recorded in order.
class TQueuedDialogs : public TStandardDialogs {
public:
    QMessageBox::StandardButton MessageBox(const TMessageBoxCall& ACall, QWidget* AParent) override;
    QString ChooseFile(const TFileChooserCall& ACall, QWidget* AParent) override;
    bool ChooseColour(QColor& AColour, const QString& ACaption, QWidget* AParent) override;

    std::deque<QMessageBox::StandardButton> BoxAnswers;
    std::deque<QString> FileAnswers;
    std::deque<QColor> ColourAnswers;

    std::vector<TMessageBoxCall> Boxes;
    std::vector<TFileChooserCall> Choosers;
    int ColourCalls = 0;
};

// Installs a TQueuedDialogs for the lifetime of the object, and
// TellInMessageBox and AskInMessageBox as the teller and asker of the
// sections' messages and questions, so that they are recorded as boxes too;
// puts the earlier answerer, teller and asker back afterwards.
class TScopedQueuedDialogs {
public:
    TScopedQueuedDialogs();
    ~TScopedQueuedDialogs();
    TScopedQueuedDialogs(const TScopedQueuedDialogs&) = delete;
    TScopedQueuedDialogs& operator=(const TScopedQueuedDialogs&) = delete;
    TQueuedDialogs* operator->() const { return FDialogs.get(); }
    TQueuedDialogs& operator*() const { return *FDialogs; }

private:
    std::shared_ptr<TQueuedDialogs> FDialogs;
    std::shared_ptr<TStandardDialogs> FPrevious;
    TUserMessageTeller FPreviousTeller;
    TUserQuestionAsker FPreviousAsker;
};
