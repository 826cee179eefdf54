#pragma once
// The program's multi-line text edit, taking the read-only colours of the
// visualizer when it is read-only.

#include <QPlainTextEdit>

class TpelkCustomMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TpelkCustomMemo(QWidget* AOwner = nullptr);

    void BackUpColors();
    // Called by the form once its properties are set.
    virtual void Loaded();

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);

private:
    void SetColors(const QColor& Background, const QColor& Text);

    bool FReadOnly = false;
    QColor FNormalColor;
    QColor FNormalFontColor;
};

class TPelkMemo : public TpelkCustomMemo {
    Q_OBJECT
public:
    using TpelkCustomMemo::TpelkCustomMemo;
};
