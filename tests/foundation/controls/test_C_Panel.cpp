/*
 * Builds one form holding edits, a grid, check boxes, buttons, a memo and a styled panel, each set
 * into a state such as valid, invalid, read-only or several-values. The form is shown, run through
 * the validator and saved as a picture in the test binary folder. Only one pixel is checked: the
 * centre of the out-of-range edit must carry the visualizer's error colour, which the failed
 * validation paints.
 */
#include "foundation/controls/C_Check.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_Memo.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/C_Panel.h"
#include "foundation/controls/C_TMS.h"
#include "foundation/controls/C_Validate.h"
#include "tests/foundation/controls/qt_app.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Builds a small form with every control in its states and writes a picture
// of it to the build folder, so that the controls can be looked at.
TEST(ControlsPicture, FormWithEveryControlIsDrawn)
{
    // Qt needs an application object before any QWidget is built, so this runs first.
    EnsureApp();
    // Lives on the stack; every control below is parented to it and is destroyed with it by Qt's
    // parent ownership.
    QWidget form;
    form.setWindowTitle(QStringLiteral("Controls"));
    auto* top = new QVBoxLayout(&form);

    auto* edits = new TpelkGroupBox(QStringLiteral("Edits"), &form);
    auto* grid = new QFormLayout(edits);
    auto* size = new TPelkIntegerEdit(edits);
    size->SetMinValue(400);
    // The largest 32-bit int, so only the lower bound of 400 can fail.
    size->SetMaxValue(2147483647);
    size->Loaded();
    size->SetValue(1024);
    grid->addRow(QStringLiteral("Width (valid):"), size);
    auto* invalid = new TPelkIntegerEdit(edits);
    invalid->SetMinValue(400);
    invalid->SetMaxValue(2147483647);
    // Text is set as typed and marked modified instead of going through SetValue, so 12 stays
    // below the minimum of 400 and the validator later flags it.
    invalid->setText(QStringLiteral("12"));
    invalid->setModified(true);
    grid->addRow(QStringLiteral("Height (invalid):"), invalid);
    auto* distance = new TPelkDoubleEdit(edits);
    distance->SetMaxValue(1e6);
    distance->Loaded();
    distance->SetValue(2.5);
    grid->addRow(QStringLiteral("Distance:"), distance);
    auto* readOnly = new TPelkDoubleEdit(edits);
    readOnly->SetMaxValue(100);
    readOnly->SetValue(42);
    readOnly->SetReadOnly(true);
    grid->addRow(QStringLiteral("Read-only:"), readOnly);
    auto* multi = new TPelkIntegerEdit(edits);
    multi->SetMaxValue(100);
    multi->SetValue(5);
    multi->AddMultiEditValue(5);
    multi->SetText(QStringLiteral("6")); // recoloured as several objects with one value
    grid->addRow(QStringLiteral("Same for all:"), multi);
    auto* name = new TpelkStringEdit(edits);
    name->SetValue(QStringLiteral("Workshop"));
    grid->addRow(QStringLiteral("Name:"), name);
    top->addWidget(edits);

    auto* table = new TpelkGrid(&form);
    auto* link = new TpelkGridDoubleEdit(&form);
    link->SetMaxValue(100);
    link->SetNumberOfDecimals(1);
    table->SetColCount(4);
    table->SetRowCount(4);
    table->SetEditing(true);
    // Only column 1 gets the custom double editor with at most 100 and one decimal; for every
    // other column e is left as the grid gave it.
    table->OnGetEditorType = [table, link](int c, int, TEditorType& e) {
        if (c == 1) {
            table->SetEditLink(link);
            e = edCustom;
        }
    };
    // Column 3 holds "read-only" text and is the one column that can never be edited.
    table->OnCanEditCell = [](int c, int, bool& can) { can = c != 3; };
    const char* heads[] = {"", "Level", "Name", "Fixed"};
    // Starts at 1 because column 0 holds the row numbers, so heads[0] is never read.
    for (int c = 1; c < 4; ++c)
        table->SetCells(c, 0, QString::fromLatin1(heads[c]));
    for (int r = 1; r < 4; ++r) {
        table->SetCells(0, r, QString::number(r));
        // Level column is filled through SetCellPELK with 20, 40 and 60 for rows 1 to 3.
        table->SetCellPELK(1, r, QString::number(20.0 * r));
        table->SetCells(2, r, QStringLiteral("Source %1").arg(r));
        table->SetCells(3, r, QStringLiteral("read-only"));
    }
    // Row 2's level becomes 150, above the link editor's maximum of 100.
    table->SetCells(1, 2, QStringLiteral("150"));
    table->AddMultiEditValue(2, 3, QStringLiteral("other"));
    table->setMinimumHeight(150);
    top->addWidget(table);

    auto* row = new QHBoxLayout;
    auto* box = new TpelkCheckBox(QStringLiteral("Differs"), &form);
    box->SetValue(true);
    box->AddMultiEditValue(false);
    row->addWidget(box);
    auto* plain = new TpelkCheckBox(QStringLiteral("Checked"), &form);
    plain->SetValue(true);
    row->addWidget(plain);
    auto* ro = new TpelkCheckBox(QStringLiteral("Read-only"), &form);
    ro->SetReadOnly(true);
    row->addWidget(ro);
    row->addStretch();
    row->addWidget(new TPelkButton(QStringLiteral("OK"), &form));
    row->addWidget(new TPelkButton(QStringLiteral("Cancel"), &form));
    top->addLayout(row);

    auto* memo = new TPelkMemo(&form);
    memo->setPlainText(QStringLiteral("A read-only memo\nwith two lines."));
    memo->SetReadOnly(true);
    memo->setMaximumHeight(60);
    top->addWidget(memo);

    auto* panel = new QLabel(QStringLiteral("  Styled panel"), &form);
    panel->setMinimumHeight(30);
    TpelkPanelStyler styler(&form);
    styler.Apply(panel);
    top->addWidget(panel);

    form.resize(420, 560);
    // The form must be on screen and active before grab() can draw it.
    ASSERT_TRUE(ShowActive(&form));
    // Fails because of the height edit; this call is what paints it in the error colour checked at
    // the end.
    EXPECT_FALSE(Validator().ValidateControls(&form));
    name->setFocus();
    // Lets the focus change be handled before the picture is taken.
    ProcessEvents();

    const QImage image = form.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString file = QDir(QStringLiteral(QIR_TEST_BINARY_DIR)).filePath(QStringLiteral("controls.png"));
    ASSERT_TRUE(image.save(file));
    // The invalid edit is painted in the error colour.
    const QPoint inEdit = invalid->mapTo(&form, QPoint(invalid->width() / 2, invalid->height() / 2));
    // mapTo gives the edit's centre in form coordinates, while the image holds device pixels, so
    // the point is scaled by devicePixelRatio; at ratio 2 a centre at (100, 40) is read at (200,
    // 80).
    EXPECT_EQ(image.pixelColor(inEdit * image.devicePixelRatio()), Visualizer().ErrorColor());
}
