/*
 * Keeps a plain-text edit's normal base and text colours so it can switch between them and the
 * visualizer's read-only colours. Loaded takes the colours the form has set by then and applies
 * the present read-only flag again, so a memo made read-only before loading shows the right
 * colours.
 */
#include "foundation/controls/C_Memo.h"

#include "foundation/controls/C_Validate.h"

TpelkCustomMemo::TpelkCustomMemo(QWidget* AOwner) : QPlainTextEdit(AOwner)
{
    BackUpColors();
}

void TpelkCustomMemo::BackUpColors()
{
    FNormalColor = palette().color(QPalette::Active, QPalette::Base);
    FNormalFontColor = palette().color(QPalette::Active, QPalette::Text);
}

void TpelkCustomMemo::Loaded()
{
    BackUpColors();
    SetReadOnly(isReadOnly());
}

void TpelkCustomMemo::SetColors(const QColor& Background, const QColor& Text)
{
    QPalette p = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Base, Background);
        p.setColor(g, QPalette::Text, Text);
    }
    setPalette(p);
}

void TpelkCustomMemo::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    setReadOnly(Value);
    // A read-only memo can still be focused by a click, so its text can be selected, but Tab
    // passes it by.
    setFocusPolicy(Value ? Qt::ClickFocus : Qt::StrongFocus);
    if (Value)
        SetColors(Visualizer().ReadOnlyColor(), Visualizer().ReadOnlyFontColor());
    else
        SetColors(FNormalColor, FNormalFontColor);
}
