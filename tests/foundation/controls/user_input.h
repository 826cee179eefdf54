#pragma once
// Input as a user gives it, for the tests of forms: typing into a grid cell
// or an edit and clicking a button, each followed by the events it causes.

#include "foundation/controls/C_PELKTable.h"
#include "tests/foundation/controls/qt_app.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <gtest/gtest.h>

// F2 on the cell, the keys, Enter; the editor's value is taken once the
// events are processed.
inline void TypeInGridCell(TpelkGrid* AGrid, int ACol, int ARow, const QString& AText)
{
    AGrid->setFocus();
    AGrid->FocusCell(ACol, ARow);
    QTest::keyClick(AGrid, Qt::Key_F2);
    auto* Editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(Editor, nullptr);
    Editor->selectAll();
    QTest::keyClicks(Editor, AText);
    QTest::keyClick(Editor, Qt::Key_Return);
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
