#pragma once
// The program's own message dialog (message, warning, error and question
// kinds with answer buttons given by their captions) and the small helpers
// that go with modal work: the nested wait cursor, processing pending events,
// help topics, and two questions about the system.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QLabel;
class QPushButton;
class QWidget;

enum TMessageType { MtMessage, MtWarning, MtError, MtQuestion };

using THelpContext = int;

class TfrmMessageDialog : public QDialog {
    Q_OBJECT

public:
    explicit TfrmMessageDialog(QWidget* AOwner = nullptr);
    ~TfrmMessageDialog() override;

    void SetCaption(const QString& Value);
    // Every "$" in Body starts a new line. A body taller than the room for it
    // makes the dialog taller and moves the buttons down by as much.
    void SetBody(const QString& Body);
    void SetMessageType(TMessageType MessageType);
    // Must come before SetButtons, which adds the help button.
    void SetHelp(THelpContext MsgHelpContext);
    // One button per caption ("OK" for none), plus "Hjälp" when a help
    // context is set.
    void SetButtons(const QStringList& Buttons);
    // Out-of-range numbers change nothing.
    void SetDefaultButton(int ButtonNr);
    void SetCancelButton(int ButtonNr);
    // Shows the dialog modally: the index of the pressed button, or -1 for
    // the cancel button, Escape and the close box.
    int Execute();

    // Metric x scaled for the pixel density of the dialog's screen.
    int ScaleForMonitor(int x) const;

    QWidget* MessagePanel = nullptr;
    QLabel* MessageIcon = nullptr;
    QLabel* lblBody = nullptr;
    std::vector<QPushButton*> ButtonArray;  // the answer buttons, the help button last
    int ResValue = -1;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ButtonClick(QPushButton* button);
    void HelpButtonClick();
    void SetClientSize(int w, int h);

    THelpContext FHelpContext = 0;
    int FCancelButton = -1;
};

int ShowMessageDialog(TMessageType MessageType, const QString& Caption, const QString& Body,
                      const QStringList& Buttons, THelpContext HelpContext, int DefaultButton, int CancelButton);
int ShowWarningDialog(const QString& Caption, const QString& Body, const QStringList& Buttons,
                      THelpContext HelpContext, int DefaultButton, int CancelButton);

// Opens the help page of a help context in the desktop's browser: the page
// "help/<context>.html" beside the program, else "help/index.html". False
// when neither exists or the desktop cannot open it.
bool ShowHelpContext(THelpContext HelpContext);

// Nested wait cursor: the hour-glass shows from the first Begin to the last
// End; an End without a Begin is ignored.
void BeginWaitCursor();
void EndWaitCursor();
int WaitCursorDepth();

// Processes pending events; false, doing nothing, once the application is
// quitting.
bool ProcessPendingMessages();

// Whether a development environment (Qt Creator) is running.
bool IsIDERunning();

// Whether the shared library exports the function; a library that is not yet
// loaded is loaded for the question and unloaded again.
bool IsFunctionExported(const QString& LibraryName, const QString& FunctionName);
