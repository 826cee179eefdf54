#pragma once
// The program's application object. An error that a command raises and does
// not handle itself ends up here: the user sees it in an error box and the
// program goes on, as with any failed command, instead of ending. It
// installs Qt's Swedish texts.

#include <QApplication>

#include <exception>

class TQIRApplication : public QApplication {
public:
    TQIRApplication(int& argc, char** argv);
    bool notify(QObject* AReceiver, QEvent* AEvent) override;
};

// Shows an error that no command handled in an error box.
void ShowUnhandledError(const std::exception_ptr& AError);

// Runs one event's handling; an error it raises is shown and the event
// counts as not handled.
template <class TDeliver>
bool DeliverGuarded(TDeliver&& ADeliver)
{
    try {
        return ADeliver();
    } catch (...) {
        ShowUnhandledError(std::current_exception());
        return false;
    }
}
