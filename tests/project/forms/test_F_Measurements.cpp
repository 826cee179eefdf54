/*
 * Tests the measurement side form through a fixture that docks it in a window beside a drawing
 * view, over an emptied model and reset unit definitions. AddMeasurement builds a point element,
 * writes its first value, hands it to the section and resets the command counters. The tests then
 * drive the grid, buttons and view with real keys and clicks, and read results back from the
 * elements, the grid cells, the queued message boxes and the counted zoom-extents and
 * calculate-all commands. The global ViewForm is swapped for the test view in SetUp and put back
 * in TearDown. A change to the active indicators reaches the form only through Renew or
 * UpdateUnits.
 */
#include "project/forms/F_Measurements.h"

#include "containers/L_GENList.h"
#include "foundation/L_GDIField.h"
#include "foundation/L_INI.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/ModelQuestions.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "model/UnitDefinitions.h"
#include "model/forms/F_ModelQuestions.h"
#include "tests/foundation/settings_test_support.h"
#include "tests/foundation/watch_test_support.h"
#include "tests/project/forms/form_test_support.h"
#include "tests/project/project_test_support.h"
#include "view/L_Clipboard.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A measurement section with its side form docked in a window beside a
// drawing view, over an empty model with isolated settings; the observer's
// zoom-extents and calculate-all commands are counted and every message box
// is answered from a queue.
struct MeasurementForm : FreshSettingsStore {
    TScopedQueuedDialogs Dialogs;
    std::unique_ptr<QWidget> Window;
    QWidget* Dock = nullptr;
    TViewForm* View = nullptr;
    // Keeps the global ViewForm from before SetUp, so TearDown can restore it before the window
    // holding the test view is freed.
    TViewForm* OldView = nullptr;
    std::unique_ptr<TMeasurementSection> Section;
    // Owned by Section. It is fetched again in Renew and after a section record is read, because
    // both give the section a new form.
    TfrmMeasurements* Form = nullptr;
    // AddMeasurement resets these counters, so each test counts only what happens after its last
    // added measurement.
    std::unique_ptr<TCommandCounts> Commands;

    void SetUp() override
    {
        // The settings are isolated first, before anything below can read or write them.
        FreshSettingsStore::SetUp();
        EnsureApp();
        ResetProjectUnitDefs();
        ActiveUnitDefIndex = 0;
        // An empty element list and fresh ids give each test the same starting model.
        GetModelElements().Clear();
        ResetElementIDs();
        InstallMeasurementForm();
        InstallModelQuestions();
        Window = std::make_unique<QWidget>();
        // The view's status bar height is added on top of 460.
        Window->resize(760, 460 + TViewForm::StatusBarHeight);
        auto* Row = new QHBoxLayout(Window.get());
        Dock = new QWidget(Window.get());
        // The dock keeps 340 pixels; the view, added with stretch 1, takes the rest of the
        // 760-pixel row.
        Dock->setFixedWidth(340);
        View = new TViewForm(Window.get(), TRRect{0, 0, 100, 75});
        Row->addWidget(Dock);
        Row->addWidget(View, 1);
        OldView = ViewForm;
        // Code that draws or places items through the global ViewForm now uses this view until
        // TearDown.
        ViewForm = View;
        // The form is built into the dock before the window is first shown.
        Renew();
        ASSERT_TRUE(ShowActive(Window.get()));
        // Set again once the window is shown and laid out; the click at world point 60,30 in a
        // later test is mapped through this scaler.
        View->Scaler()->ChangeWorldRect(TRRect{0, 0, 100, 75});
        Commands = std::make_unique<TCommandCounts>();
    }
    void TearDown() override
    {
        // The counters go first, then the selection is cleared while the section still exists. The
        // section is freed before the window that holds its dock.
        Commands.reset();
        GetObserver().ExecuteDeselectAll();
        Section.reset();
        ViewForm = OldView;
        Window.reset();
        GetModelElements().Clear();
        SetDeleteQuestion(nullptr);
        ResetProjectUnitDefs();
        FreshSettingsStore::TearDown();
    }
    // A new section and form over the current indicators.
    void Renew()
    {
        // The old section is freed before the new one is initialized into the same dock.
        Section.reset();
        Section = std::make_unique<TMeasurementSection>();
        Section->Initialize(Dock);
        Form = dynamic_cast<TfrmMeasurements*>(Section->Form());
        ASSERT_NE(Form, nullptr);
    }

    // Makes a one-point element named AName at x,y with AValue in value slot 0, and returns it for
    // later checks. For example, AddMeasurement("M1", 10, 10, 70) shows 70 in cell 3,1 when VALUE1
    // is the only value column.
    TMeasurementED* AddMeasurement(const QString& AName, double x, double y, double AValue)
    {
        auto m = std::make_unique<TMeasurementED>(0);
        m->SetShortName(AName);
        m->Geometry()->SetShape(gsPoint);
        m->Geometry()->Add(x, y, 0, 0);
        // The record is read, changed and written back, so the other value slots keep what the
        // element already had.
        TMeasurementRec V = m->GetMeasuredValue();
        V.FValues[0] = AValue;
        m->SetMeasuredValue(V);
        // The fixture gives up ownership when it passes the element to the section; the returned
        // pointer is only read afterwards.
        TMeasurementED* p = m.release();
        Section->AddItem(p);
        // Closes any in-place editor left open by the add, so the next keys go to the grid itself.
        Grid()->HideInplaceEdit();
        Commands->Reset();
        return p;
    }
    double Value(TMeasurementED* M, int ASlot = 0) const
    {
        // ASlot indexes FValues directly and must lie within it.
        return M->GetMeasuredValue().FValues[size_t(ASlot)];
    }
    TpelkGrid* Grid() const { return Form->Grid(); }
    // Row 0 of each column holds a TGDIField; its field name gives lists such as NUMBER, X, Y,
    // VALUE1.
    QStringList ColumnNames() const
    {
        QStringList Names;
        for (int c = 0; c < Grid()->ColCount(); ++c)
            Names << static_cast<TGDIField*>(Grid()->Objects(c, 0))->FieldName();
        return Names;
    }
    static QStringList Items(const QComboBox* AList)
    {
        QStringList Texts;
        for (int i = 0; i < AList->count(); ++i)
            Texts << AList->itemText(i);
        return Texts;
    }
    QLineEdit* OpenEditor() const
    {
        // Counts only a line edit that has focus and lies inside the grid. Any other focus widget
        // gives null.
        auto* Editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return Editor && Grid()->isAncestorOf(Editor) ? Editor : nullptr;
    }
    void TypeInCell(int ACol, int ARow, const QString& AText) { TypeInGridCell(Grid(), ACol, ARow, AText); }
    void Click(QWidget* AWidget)
    {
        // Clicks 8 pixels from the left edge at half height rather than at the widget's centre.
        QTest::mouseClick(AWidget, Qt::LeftButton, Qt::NoModifier, QPoint(8, AWidget->height() / 2));
    }
};

// A new project shows the number, the position and one value column per
// active indicator; a changed indicator configuration resets both label
// lists and rebuilds the columns from the new record.
TEST_F(MeasurementForm, ColumnsFollowTheActiveIndicators)
{
    // With this call, value slots 0 and 2 are active, which gives the columns VALUE1 and VALUE3
    // below.
    ProjectUnitDefs().SetActive(2, true);
    // The columns are read when the form is made, so a new section is needed to see the change.
    Renew();
    EXPECT_EQ(Form->windowTitle(), QString::fromUtf8("Mätningar"));
    EXPECT_EQ(ColumnNames(), QStringList({"NUMBER", "X", "Y", "VALUE1", "VALUE3"}));
    EXPECT_EQ(Grid()->Cells(0, 0), QStringLiteral("Nr."));
    EXPECT_EQ(Grid()->Cells(3, 0), ProjectUnitDefs().Data(0)->GetShortUnitText());
    // One row is only the header, since no measurement exists yet; "Radera" is off with nothing to
    // delete.
    EXPECT_EQ(Grid()->RowCount(), 1);
    EXPECT_FALSE(Form->DeleteButton()->isEnabled());
    for (int L = 1; L <= 2; ++L) {
        SCOPED_TRACE(L);
        const QStringList Fields = Items(Form->LabelFieldList(L));
        ASSERT_EQ(Fields.size(), 7);
        EXPECT_EQ(Fields[0], QStringLiteral("<inget>"));
        EXPECT_EQ(Fields[2], QStringLiteral("Namn"));
        EXPECT_EQ(Items(Form->DecimalsList(L)), QStringList({"0", "1", "2"}));
    }

    // The user picks labels; then the configuration changes.
    Form->SetFieldLabel1(QStringLiteral("value3"));
    EXPECT_EQ(Form->FieldLabel1(), QStringLiteral("VALUE3"));
    Form->SetFieldLabel2(QStringLiteral("IDENT"));
    AddMeasurement(QStringLiteral("M1"), 10, 10, 71.5);
    ProjectUnitDefs().SetActive(2, false);
    ProjectUnitDefs().SetActive(1, true);
    // Swapping VALUE3 for VALUE2 clears both chosen labels, because VALUE3 no longer exists.
    Section->UpdateUnits();
    EXPECT_EQ(Form->FieldLabel1(), QString());
    EXPECT_EQ(Form->FieldLabel2(), QString());
    EXPECT_EQ(Form->LabelFieldList(1)->currentText(), QStringLiteral("<inget>"));
    EXPECT_EQ(Form->LabelFieldList(1)->findData(QStringLiteral("VALUE3")), -1);
    // A positive index means VALUE2 comes after the "<inget>" entry at index 0.
    EXPECT_GT(Form->LabelFieldList(2)->findData(QStringLiteral("VALUE2")), 0);
    EXPECT_EQ(ColumnNames(), QStringList({"NUMBER", "X", "Y", "VALUE1", "VALUE2"}));
    EXPECT_EQ(Grid()->RowCount(), 2);
    EXPECT_EQ(Grid()->Cells(3, 1), QStringLiteral("71.5"));
    // M1 only had slot 0 written, so the new VALUE2 column shows "--".
    EXPECT_EQ(Grid()->Cells(4, 1), QStringLiteral("--"));
}

// A text a value cell refuses is not taken and nothing is said; a number is
// stored and starts one calculation.
TEST_F(MeasurementForm, TypedValuesAreTakenOrSilentlyRefused)
{
    TMeasurementED* m = AddMeasurement(QStringLiteral("M1"), 10, 10, 70);
    TypeInCell(3, 1, QStringLiteral("abc"));
    EXPECT_TRUE(Dialogs->Boxes.empty());
    EXPECT_DOUBLE_EQ(Value(m), 70);
    EXPECT_EQ(Commands->CalculateAll, 0);
    // The refused text leaves the editor open; it is closed before the next value is typed.
    Grid()->HideInplaceEdit();

    TypeInCell(3, 1, QStringLiteral("83.4"));
    EXPECT_TRUE(Dialogs->Boxes.empty());
    EXPECT_DOUBLE_EQ(Value(m), 83.4);
    EXPECT_EQ(Grid()->Cells(3, 1), QStringLiteral("83.4"));
    EXPECT_EQ(Commands->CalculateAll, 1);

    // The same value again changes nothing and calculates nothing.
    TypeInCell(3, 1, QStringLiteral("83.4"));
    EXPECT_EQ(Commands->CalculateAll, 1);
}

// "Ny", then a click in the view: the point's new row is current with the
// editor open in its last column, where the value is typed at once.
TEST_F(MeasurementForm, APointPlacedInTheViewOpensTheEditorInTheLastColumn)
{
    AddMeasurement(QStringLiteral("M1"), 10, 10, 70);
    // "Ny" puts the view into item input; the next click in the view places a point.
    Click(Form->InputButton());
    EXPECT_EQ(View->InputState(), stInputItem);
    // World point 60,30 is turned into view pixels by the same scaler the view draws with.
    QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, View->Scaler()->ScalePointToView({60, 30}));
    ASSERT_EQ(Form->MeasurementCount(), 2);
    TMeasurementED* m = Form->RowMeasurement(2);
    EXPECT_EQ(m->Number(), 2);
    EXPECT_EQ(Grid()->Row(), 2);
    // With only VALUE1 active, the columns are NUMBER, X, Y, VALUE1, so the editor opens in column
    // 3.
    EXPECT_EQ(Grid()->Col(), Grid()->ColCount() - 1);
    QLineEdit* Editor = OpenEditor();
    ASSERT_NE(Editor, nullptr);
    // Placing the point alone starts no calculation; committing the typed value does.
    EXPECT_EQ(Commands->CalculateAll, 0);
    Editor->selectAll();
    QTest::keyClicks(Editor, QStringLiteral("64.2"));
    QTest::keyClick(Editor, Qt::Key_Return);
    // Lets the editor's commit run before the value is checked.
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(Value(m), 64.2);
    EXPECT_EQ(Commands->CalculateAll, 1);
    EXPECT_TRUE(GetModelElements().GetElementByID(m->ElementId()) == m);
}

// Ctrl+A goes to the first data cell; Ctrl+C puts the selected cells on the
// clipboard as the grid shows them; Ctrl+V past the last row makes new
// measurements with one zoom and one calculation; Delete asks once.
TEST_F(MeasurementForm, KeysOfTheGrid)
{
    AddMeasurement(QStringLiteral("M1"), 10, 10, 70);
    AddMeasurement(QStringLiteral("M2"), 20.25, 15, -200);
    AddMeasurement(QStringLiteral("M3"), 30, 20, 81.25);
    Grid()->setFocus();
    // Cells are addressed column first: this is column 2, row 3.
    Grid()->FocusCell(2, 3);
    QTest::keyClick(Grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Grid()->Col(), 0);
    EXPECT_EQ(Grid()->Row(), 1);

    // Columns 1 to 3 and rows 2 to 3 select X, Y and the value of M2 and M3. Copied cell 0,0 is
    // M2's X, 20.25, and cell 2,0 is M2's -200, which the grid shows as "--".
    Grid()->SetSelection(QRect(QPoint(1, 2), QPoint(3, 3)));
    QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
    TClipboardGrid Copied;
    ASSERT_TRUE(Copied.ReadFromClipboard());
    ASSERT_EQ(Copied.RowCount(), 2);
    ASSERT_EQ(Copied.ColCount(), 3);
    EXPECT_EQ(Copied.GetCellText(0, 0), QStringLiteral("20.25"));
    EXPECT_EQ(Copied.GetCellText(2, 0), QStringLiteral("--"));
    EXPECT_EQ(Copied.GetCellText(2, 1), Grid()->GetCellEx(3, 3));

    TClipboardGrid Block;
    // Three lines in one column pasted at column 3, row 3 fill rows 3 to 5. Row 3 (M3) gets 75.5
    // in place of 81.25; rows 4 and 5 lie past the three existing rows and become new
    // measurements.
    Block.ReadFromText(QStringLiteral("75.5\r\n76\r\n77"));
    Block.WriteToClipboard();
    Grid()->FocusCell(3, 3);
    QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Form->MeasurementCount(), 5);
    EXPECT_DOUBLE_EQ(Value(Form->RowMeasurement(3)), 75.5);
    EXPECT_DOUBLE_EQ(Value(Form->RowMeasurement(5)), 77);
    EXPECT_EQ(Form->RowMeasurement(5)->Number(), 0);
    EXPECT_EQ(Grid()->Selection(), QRect(QPoint(3, 3), QPoint(3, 5)));
    EXPECT_EQ(Commands->CalculateAll, 1);
    EXPECT_EQ(Commands->ZoomExtents, 1);
    EXPECT_EQ(OpenEditor(), nullptr);

    Grid()->setFocus();
    // Rows 4 and 5 are the two pasted measurements. One Yes answer deletes both, leaving 3
    // measurements and 4 grid rows including the header.
    Grid()->SetSelection(QRect(QPoint(0, 4), QPoint(1, 5)));
    Dialogs->BoxAnswers = {QMessageBox::Yes};
    QTest::keyClick(Grid(), Qt::Key_Delete);
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("Radera valda poster?"));
    EXPECT_EQ(Section->Measurements()->Count(), 3);
    EXPECT_EQ(Grid()->RowCount(), 4);
}

// Label lists and "Visa", worked as a user does.
TEST_F(MeasurementForm, LabelsAndVisa)
{
    QComboBox* Fields = Form->LabelFieldList(2);
    Fields->setFocus();
    // Key Down steps through the list as a user would until its item data is VALUE1; the section
    // takes each choice as it is made.
    while (Fields->currentData().toString() != QStringLiteral("VALUE1"))
        QTest::keyClick(Fields, Qt::Key_Down);
    EXPECT_EQ(Section->LabelField2(), QStringLiteral("VALUE1"));
    EXPECT_EQ(Section->LabelField1(), QString());
    QTest::keyClick(Form->DecimalsList(2), Qt::Key_Up);
    EXPECT_EQ(Section->Decimals2(), Form->DecimalsList(2)->currentIndex());

    // Unchecking "Visa" turns drawing off and disables placing and both label rows; the second
    // click turns them back on.
    Click(Form->DisplayCheck());
    EXPECT_FALSE(Section->AllowDraw());
    EXPECT_FALSE(Form->InputAction()->isEnabled());
    for (int L = 1; L <= 2; ++L) {
        EXPECT_FALSE(Form->LabelFieldList(L)->isEnabled());
        EXPECT_FALSE(Form->DecimalsList(L)->isEnabled());
    }
    Click(Form->DisplayCheck());
    EXPECT_TRUE(Section->AllowDraw());
    EXPECT_TRUE(Form->LabelFieldList(1)->isEnabled());
}

// The live monitor through the form: values taken at once and on a rename
// onto the file; a second toggle, a new reading of the section and freeing
// the section each end it.
TEST_F(MeasurementForm, TheLiveMonitorBelongsToTheForm)
{
    QTemporaryDir Folder;
    const QString FileName = Folder.path() + "/levels.txt";
    const QString Temp = Folder.path() + "/levels.tmp";
    {
        // The block ends the TIniFiles object before the monitor reads the settings.
        TIniFiles Ini;
        Ini.WriteString("Monitor", "MonitorFile", wifU, FileName);
        Ini.WriteString("Monitor", "NameColumn", wifU, "Namn");
        Ini.WriteString("Monitor", "IndicatorColumn", wifU, "LAeq");
    }
    auto Write = [](const QString& AName, const QByteArray& AText) {
        QFile F(AName);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(AText);
    };
    // The new text is written beside the file and renamed onto it, so the monitored name is
    // replaced in one step.
    auto RenameOnto = [&](const QByteArray& AText) {
        Write(Temp, AText);
        ASSERT_EQ(std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(FileName).constData()), 0);
    };
    TMeasurementED* a = AddMeasurement(QStringLiteral("A1"), 10, 10, 50);
    AddMeasurement(QStringLiteral("A2"), 20, 10, 60);
    // Only A1 has a row, so A2 keeps its 60 throughout.
    Write(FileName, "Namn;LAeq\nA1;81.5\n");

    Section->ToggleMonitor();
    EXPECT_TRUE(Section->MonitorRunning());
    // Read on a worker: taken once that reading ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Commands->CalculateAll == 1; }, HangGuardMs));
    EXPECT_DOUBLE_EQ(Value(a), 81.5);
    EXPECT_EQ(Grid()->Cells(3, 1), QStringLiteral("81.5"));
    EXPECT_EQ(Commands->CalculateAll, 1);

    RenameOnto("Namn;LAeq\nA1;82.5\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Commands->CalculateAll == 2; }, HangGuardMs));
    EXPECT_DOUBLE_EQ(Value(a), 82.5);
    EXPECT_EQ(Grid()->Cells(3, 1), QStringLiteral("82.5"));

    // After the monitor is toggled off, a replaced file changes neither the value nor the
    // calculation count.
    Section->ToggleMonitor();
    EXPECT_FALSE(Section->MonitorRunning());
    ASSERT_TRUE(ChangeDelivered(Folder.path(), [&] { RenameOnto("Namn;LAeq\nA1;70\n"); }));
    EXPECT_DOUBLE_EQ(Value(a), 82.5);
    EXPECT_EQ(Commands->CalculateAll, 2);

    // Another project is read: the running monitor ends with the old form.
    Section->ToggleMonitor();
    ASSERT_TRUE(Section->MonitorRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Value(a) == 70; }, HangGuardMs));
    // A fresh section's record is read into Section. Once it is read, Section has a new form, and
    // the running monitor is stopped.
    TMeasurementSection Other;
    const QByteArray Record = WriteSectionRecord(Other);
    Commands->CalculateAll = 0;
    ASSERT_TRUE(ReadSectionRecord(*Section, Record)) << Section->ReadError().toStdString();
    Form = dynamic_cast<TfrmMeasurements*>(Section->Form());
    ASSERT_NE(Form, nullptr);
    EXPECT_FALSE(Section->MonitorRunning());
    ASSERT_TRUE(ChangeDelivered(Folder.path(), [&] { RenameOnto("Namn;LAeq\nA1;71\n"); }));
    EXPECT_EQ(Commands->CalculateAll, 0);

    // A monitor running when its section is freed ends with it.
    TMeasurementED* b = AddMeasurement(QStringLiteral("A1"), 10, 10, 50);
    Section->ToggleMonitor();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Value(b) == 71; }, HangGuardMs));
    // StopMonitor ends it directly. It is then started again so that freeing the section is what
    // ends it, and the later 72 is never taken.
    Section->StopMonitor();
    EXPECT_FALSE(Section->MonitorRunning());
    Section->ToggleMonitor();
    Section.reset();
    ASSERT_TRUE(ChangeDelivered(Folder.path(), [&] { RenameOnto("Namn;LAeq\nA1;72\n"); }));
    EXPECT_DOUBLE_EQ(Value(b), 71);
}

// A monitor file whose header lacks the value column set up: the form says
// so in one box, naming the file and the columns the header has.
TEST_F(MeasurementForm, TheMonitorSaysWhyItTakesNothing)
{
    QTemporaryDir Folder;
    const QString FileName = Folder.path() + "/levels.txt";
    {
        TIniFiles Ini;
        Ini.WriteString("Monitor", "MonitorFile", wifU, FileName);
        Ini.WriteString("Monitor", "NameColumn", wifU, "Namn");
        Ini.WriteString("Monitor", "IndicatorColumn", wifU, "LAeq");
        QFile F(FileName);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // The header has Namn and LCpeak but no LAeq column, so nothing can be taken.
        F.write("Namn;LCpeak\nA1;101.5\n");
    }
    TMeasurementED* a = AddMeasurement(QStringLiteral("A1"), 10, 10, 50);
    Section->ToggleMonitor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Dialogs->Boxes.empty(); }, HangGuardMs));
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Caption, QString::fromUtf8("Mätningar"));
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(FileName)) << Dialogs->Boxes[0].Text.toStdString();
    // The header's columns are quoted and joined by a comma and a space.
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QStringLiteral("\"Namn\", \"LCpeak\"")))
        << Dialogs->Boxes[0].Text.toStdString();
    EXPECT_DOUBLE_EQ(Value(a), 50);
    // The second toggle ends the monitor before TearDown.
    Section->ToggleMonitor();
}

// Saves a picture of the dock with three rows, labels set to VALUE1 and IDENT, and -200 shown for
// "Kontor".
TEST_F(MeasurementForm, ScreenshotWithThreeMeasurements)
{
    AddMeasurement(QString::fromUtf8("Svarv"), 12.5, 40, 82.3);
    AddMeasurement(QStringLiteral("Press 2"), 25, 33.75, 88.05);
    AddMeasurement(QStringLiteral("Kontor"), 60, 15, -200);
    Form->SetFieldLabel1(QStringLiteral("VALUE1"));
    Form->SetFieldLabel2(QStringLiteral("IDENT"));
    QApplication::processEvents();
    EXPECT_TRUE(Dock->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/F_Measurements.png")));
}

} // namespace
