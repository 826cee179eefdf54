#pragma once
// Input as a user gives it, for the tests of forms: typing into a grid cell
// or an edit and clicking a button, each followed by the events it causes.

#include "foundation/controls/C_PELKTable.h"
#include "tests/foundation/controls/qt_app.h"

#include <QAbstractButton>
#include <QLineEdit>

// Types into a grid cell: the first key opens the cell editor, Tab stores
// the value.
inline void TypeIntoCell(TpelkGrid* AGrid, int ACol, int ARow, const QString& AText)
{
    AGrid->setFocus();
    AGrid->FocusCell(ACol, ARow);
    QTest::keyClicks(AGrid, AText.left(1));
    QTest::keyClicks(QApplication::focusWidget(), AText.mid(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ProcessEvents();
}

// Replaces an edit's text and leaves it with Tab.
inline void TypeIntoEdit(QLineEdit* AEdit, const QString& AText)
{
    QTest::mouseClick(AEdit, Qt::LeftButton);
    AEdit->selectAll();
    QTest::keyClick(AEdit, Qt::Key_Delete);
    QTest::keyClicks(AEdit, AText);
    QTest::keyClick(AEdit, Qt::Key_Tab);
    ProcessEvents();
}

// A click near the left end of a button (on a check box or radio button:
// its indicator).
inline void Click(QAbstractButton* AButton)
{
    QTest::mouseClick(AButton, Qt::LeftButton, {}, QPoint(6, AButton->height() / 2));
    ProcessEvents();
}
