#pragma once
// Helpers of the side form tests: typing into a grid cell as a user does and
// counting the commands a form's section sends over the observer.

#include "foundation/controls/C_PELKTable.h"
#include "model/Observer.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
    QApplication::processEvents();
}

// Counts the observer's calculate-all and zoom-extents commands for as long
// as it lives.
struct TCommandCounts {
    int CalculateAll = 0;
    int ZoomExtents = 0;

    TCommandCounts()
    {
        FHandlers.push_back(
            GetObserver().RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] { ++CalculateAll; })));
        FHandlers.push_back(
            GetObserver().RegisterMethod(omtExecuteZoomExtents, TOnCommandMethod([this] { ++ZoomExtents; })));
    }
    TCommandCounts(const TCommandCounts&) = delete;
    TCommandCounts& operator=(const TCommandCounts&) = delete;
    void Reset() { CalculateAll = ZoomExtents = 0; }

private:
    std::vector<std::unique_ptr<TObserverMethod>> FHandlers;
};
