/*
 * A check box that also serves editing several objects at once: a form feeds it their values
 * through AddMultiEditValue, and when they differ it shows the grey, partly checked state.
 * FUseDifferentValues marks this multi-edit use, FDifferentValues that the values disagree, and
 * FModified that the user changed the box. A mouse press, Space or Enter clears the disagreement,
 * and losing focus puts the grey back while it lasts.
 */
#include "foundation/controls/C_Check.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

TpelkCustomCheckBox::TpelkCustomCheckBox(QWidget* AOwner) : QCheckBox(AOwner)
{
    BackUpColors();
    connect(this, &QCheckBox::clicked, this, [this] { if (OnClick) OnClick(this); });
}

TpelkCustomCheckBox::TpelkCustomCheckBox(const QString& ACaption, QWidget* AOwner) : QCheckBox(ACaption, AOwner)
{
    BackUpColors();
    connect(this, &QCheckBox::clicked, this, [this] { if (OnClick) OnClick(this); });
}

// Records the current active window and text colors; Loaded records them again.
void TpelkCustomCheckBox::BackUpColors()
{
    FNormalColor = palette().color(QPalette::Active, QPalette::Window);
    FNormalFontColor = palette().color(QPalette::Active, QPalette::WindowText);
}

void TpelkCustomCheckBox::Loaded()
{
    BackUpColors();
    // A box that is disabled when loaded counts as read-only and takes no focus.
    FReadOnly = !isEnabled();
    if (FReadOnly)
        setFocusPolicy(Qt::NoFocus);
}

void TpelkCustomCheckBox::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    setFocusPolicy(Value ? Qt::NoFocus : Qt::StrongFocus);
    setEnabled(!Value);
    ShowDifferentState();
}

void TpelkCustomCheckBox::SetAllowGrayed(bool Value)
{
    FAllowGrayed = Value;
    // A box that shows grey now stays tristate even when grey is no longer allowed.
    setTristate(Value || checkState() == Qt::PartiallyChecked);
}

void TpelkCustomCheckBox::SetValue(bool AValue)
{
    setCheckState(AValue ? Qt::Checked : Qt::Unchecked);
    // After a plain value, the tristate flag follows FAllowGrayed again; ShowDifferentState then
    // puts grey back while the multi-edit values disagree.
    setTristate(FAllowGrayed);
    ShowDifferentState();
}

void TpelkCustomCheckBox::ShowDifferentState()
{
    if (FUseDifferentValues && FDifferentValues)
        setCheckState(Qt::PartiallyChecked);
}

void TpelkCustomCheckBox::AddMultiEditValue(bool AValue)
{
    FUseDifferentValues = true;
    // Only the first value that differs from Value() counts; later values change nothing until a
    // user action clears FDifferentValues.
    if (!FDifferentValues && AValue != Value()) {
        FDifferentValues = true;
        ShowDifferentState();
    }
}

void TpelkCustomCheckBox::nextCheckState()
{
    // A grey box goes to checked; otherwise grey is reached only when the
    // box allows it, as the platform's check box does.
    if (checkState() == Qt::PartiallyChecked) {
        setCheckState(Qt::Checked);
        setTristate(FAllowGrayed);
    } else if (FAllowGrayed) {
        setCheckState(checkState() == Qt::Unchecked ? Qt::PartiallyChecked : Qt::Unchecked);
    } else {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void TpelkCustomCheckBox::keyPressEvent(QKeyEvent* e)
{
    QCheckBox::keyPressEvent(e);
    // Return or Enter marks the box modified only in multi-edit use, but clears the disagreement
    // either way; Space does both unless the box is read-only.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (FUseDifferentValues)
            FModified = true;
        FDifferentValues = false;
    } else if (e->key() == Qt::Key_Space && !FReadOnly) {
        FDifferentValues = false;
        FModified = true;
    }
}

void TpelkCustomCheckBox::mousePressEvent(QMouseEvent* e)
{
    QCheckBox::mousePressEvent(e);
    FDifferentValues = false;
    FModified = true;
}

void TpelkCustomCheckBox::focusOutEvent(QFocusEvent* e)
{
    QCheckBox::focusOutEvent(e);
    // When focus goes to another window or to a popup, the state is left as it is.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        ShowDifferentState();
}
