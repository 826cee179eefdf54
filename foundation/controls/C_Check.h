#pragma once
// The program's check box: a read-only mode (the platform's disabled look)
// and a multi-edit state in which the grey, partly checked state stands for
// objects whose values differ.

#include <QCheckBox>

#include <functional>

class TpelkCustomCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TpelkCustomCheckBox(QWidget* AOwner = nullptr);
    TpelkCustomCheckBox(const QString& ACaption, QWidget* AOwner = nullptr);

    void BackUpColors();
    // Called by the form once its properties are set: a box disabled then
    // becomes read-only.
    virtual void Loaded();
    // Marks the box as standing for several objects; a differing value makes
    // it grey.
    void AddMultiEditValue(bool AValue);

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    // Checked (a grey box reads as not checked).
    bool Value() const { return checkState() == Qt::Checked; }
    void SetValue(bool AValue);
    // The user may click the box to grey (off by default).
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool DifferentValues() const { return FDifferentValues; }

    std::function<void(QObject* Sender)> OnClick;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void nextCheckState() override;

private:
    void ShowDifferentState();

    QColor FNormalColor;
    QColor FNormalFontColor;
    bool FReadOnly = false;
    bool FAllowGrayed = false;
    bool FUseDifferentValues = false;
    bool FDifferentValues = false;
    bool FModified = false;
};

class TpelkCheckBox : public TpelkCustomCheckBox {
    Q_OBJECT
public:
    using TpelkCustomCheckBox::TpelkCustomCheckBox;
};
