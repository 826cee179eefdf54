/*
 * Holds the process-wide colour and validation singletons and walks widget trees to validate them.
 * ValidateControls clears the remembered first invalid edit and lets ValidateChildren mark each
 * shown, enabled, writable invalid edit and ask grids for their own verdict. It then focuses that
 * first edit. KeepFocus returns the focus through a queued call, and its pending and returning
 * flags stop invalid controls from trading the focus.
 */
#include "foundation/controls/C_Validate.h"

#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKTable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QPalette>

QColor ReadOnlyBackgroundColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

TComponentVisualizer::TComponentVisualizer()
    : FReadonlyColor(ReadOnlyBackgroundColor()),
      FReadOnlyFontColor(QApplication::palette().color(QPalette::Active, QPalette::Text)),
      FDifferenceFontColor(QApplication::palette().color(QPalette::Active, QPalette::Text)),
      FDifferenceColor(QColor(0, 255, 255)),
      FErrorColor(QColor(255, 0, 0))
{
}

TComponentVisualizer& Visualizer()
{
    static TComponentVisualizer instance;
    return instance;
}

TComponentValidator& Validator()
{
    static TComponentValidator instance;
    return instance;
}

bool IsInsideItemView(const QWidget* Widget)
{
    // The walk starts at the parent, so a view is not inside itself. It stops at the window, so a
    // dialog opened over a view does not count.
    for (const QWidget* w = Widget ? Widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool TComponentValidator::ValidateForm(QWidget* Form, int ModalResult)
{
    if (ModalResult == QDialog::Rejected)
        return true;
    return ValidateControls(Form);
}

bool TComponentValidator::ValidateControls(QWidget* Control)
{
    FFirstControl = nullptr;
    const bool result = ValidateChildren(Control);
    if (FFirstControl)
        FFirstControl->setFocus(Qt::OtherFocusReason);
    return result;
}

bool TComponentValidator::ValidateChildren(QWidget* Control)
{
    bool result = true;
    if (!Control)
        return result;
    const QObjectList children = Control->children();
    for (QObject* obj : children) {
        auto* child = qobject_cast<QWidget*>(obj);
        // Child windows, such as owned dialogs, are not validated with this one.
        if (!child || child->isWindow())
            continue;
        // Item views validate themselves. Once anything is invalid, no deeper level is searched,
        // though the remaining edits and grids at this level are still checked and marked.
        if (!qobject_cast<QAbstractItemView*>(child) && result)
            result = ValidateChildren(child);
        if (auto* edit = qobject_cast<TValidateEdit*>(child)) {
            if (!edit->isHidden() && edit->isEnabled() && !edit->ReadOnly() && !edit->IsValid()) {
                if (!FFirstControl)
                    FFirstControl = edit;
                edit->ShowError();
                result = false;
            }
        } else if (auto* grid = qobject_cast<TpelkGrid*>(child)) {
            if (!grid->IsValid())
                result = false;
        }
    }
    return result;
}

void TComponentValidator::KeepFocus(QWidget* Control)
{
    if (!Control || !FErrorKeepsFocus || FReturningFocus || FPendingFocus)
        return;
    // Set before queuing, so any further request made before the queued call runs is dropped.
    FPendingFocus = Control;
    QPointer<QWidget> target(Control);
    // The call is queued on Control, so if Control is deleted first the call is dropped with its
    // posted events, and FPendingFocus, a QPointer, clears itself.
    QMetaObject::invokeMethod(
        Control,
        [this, target] {
            FPendingFocus = nullptr;
            if (!target || !target->isVisible() || !target->isEnabled())
                return;
            QWidget* window = target->window();
            // If the window lost activation, for example because the user switched applications,
            // the focus is not pulled back.
            if (!window || !window->isActiveWindow())
                return;
            FReturningFocus = true;
            target->setFocus(Qt::OtherFocusReason);
            FReturningFocus = false;
        },
        Qt::QueuedConnection);
}
