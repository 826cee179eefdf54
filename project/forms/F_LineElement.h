#pragma once
// The edit form of a user line: its colour and width.

#include "foundation/controls/C_ColourSelector.h"

#include <QDialog>

class QPushButton;
class TLineElement;
class TPelkIntegerEdit;

class TfrmLineElement : public QDialog {
    Q_OBJECT

public:
    explicit TfrmLineElement(QWidget* AParent = nullptr);

    // Shows the line's colour and width, runs the form, then gives the line
    // the colour and width of the controls however the form was closed.
    // Always true.
    bool Edit(TLineElement& ALine);

    TColourSelector* selColor = nullptr;
    TPelkIntegerEdit* edWidth = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;  // hidden
};
