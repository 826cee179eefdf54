#pragma once
// A small dialog that asks for one line of text.

#include "foundation/controls/L_PelkForm.h"

#include <QString>

class QLineEdit;
class QWidget;
class TPelkButton;
class TpelkGroupBox;

class TfrmStringInput : public TPelkForm {
    Q_OBJECT

public:
    explicit TfrmStringInput(QWidget* AOwner = nullptr);

    // Shows the dialog with AString; on OK AString becomes the text typed and
    // the result is true. A non-empty ACaption becomes the window title.
    bool Execute(QString& AString, const QString& ACaption);
    // Shows the dialog with OrgString: the text typed on OK, else OrgString.
    QString GetInputString(const QString& OrgString, const QString& ACaption);
    // OK is enabled exactly when the text is not empty.
    void edInputChange();

    int HelpContext() const { return 99; }

    QWidget* Panel1 = nullptr;
    TPelkButton* btnOk = nullptr;
    TPelkButton* Button1 = nullptr;
    TpelkGroupBox* pelkGroupBox1 = nullptr;
    QLineEdit* edInput = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Asks for a line of text in a dialog owned by AOwner: true and the text in
// AString on OK; AString is left alone otherwise.
bool InputString(QString& AString, const QString& ACaption, QWidget* AOwner = nullptr);
