#include "app/QIRApplication.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/controls/F_StandardDialogs.h"

#include <new>

TQIRApplication::TQIRApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The program speaks Swedish whatever the user's locale, Qt's own
    // dialogs and buttons included.
    InstallSwedishQtTexts();
}

bool TQIRApplication::notify(QObject* AReceiver, QEvent* AEvent)
{
    return DeliverGuarded([&] { return QApplication::notify(AReceiver, AEvent); });
}

void ShowUnhandledError(const std::exception_ptr& AError)
{
    QString Text;
    try {
        std::rethrow_exception(AError);
    } catch (const std::bad_alloc&) {
        Text = QStringLiteral("Det finns inte tillräckligt med minne för kommandot.");
    } catch (const std::exception& E) {
        Text = ExceptionMessage(E);
    } catch (...) {
        Text = QStringLiteral("Ett okänt fel inträffade.");
    }
    // The box runs its own event loop: an error raised inside it comes back
    // here in turn, never through the loop.
    ShowMessageBox(TBoxIcon::Critical, ProgramName, Text, QMessageBox::Ok);
}
