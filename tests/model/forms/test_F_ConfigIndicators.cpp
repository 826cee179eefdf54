/*
 * Checks the indicator configuration dialog against the project-wide definitions returned by
 * ProjectUnitDefs(). Each test queues its actions with OnModal before it calls Execute. Execute
 * shows the dialog modally and returns only after the queued action has clicked OK or Cancel, and
 * the definitions are inspected after that. StoredIndicators serialises every definition, so a
 * test can show that a cancelled or empty session left them unchanged byte for byte.
 */
#include "model/UnitDefinitions.h"
#include "model/forms/F_ConfigIndicators.h"
#include "modal_support.h"

#include "foundation/L_FileUtils.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKButton.h"

#include <QBuffer>
#include <QFile>
#include <QMenu>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Writes the project's unit definitions into a memory buffer and returns the bytes; two snapshots
// are equal only when every stored definition is.
QByteArray StoredIndicators()
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    ProjectUnitDefs().SaveToSteam(&B);
    return B.data();
}

// Indicators 0 and 2 active; presets "Topp" (with a contour file in the
// program folder) and "Band".
class ConfigIndicators : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the settings store at temporary folders before the application object is made, so
        // the dialog never reads or writes the real settings.
        KeepSettingsInTemp();
        EnsureApp();
        // Each test starts from the reset definitions and relies on indicator 0 being active there
        // with the short description SPL, so only indicator 2 is added.
        ResetProjectUnitDefs();
        ProjectUnitDefs().SetActive(2, true);
        ProjectUnitDefs().Data(2)->FShortDesc = "L2";
        TContourSettings S;
        S.SetTransparency(60);
        // The preset's contour file is saved with transparency 60, and two tests read that value
        // back through a definition's ContourSettings().
        S.SaveToFile(GetProgramFolder() + "ind_dialog_topp.csf");
        auto Topp = std::make_unique<TUnitDefinition>();
        Topp->FShortDesc = "Lpeak";
        Topp->FDescription = "Topp";
        Topp->FUnit = "dB(C)";
        Topp->FDecimals = 0;
        // Differs from the project's -200, so a test can show that a preset's no-value value is
        // not copied.
        Topp->FEmptyValue = -1;
        Topp->FContourFile = "ind_dialog_topp.csf";
        Presets.push_back(std::move(Topp));
        auto Band = std::make_unique<TUnitDefinition>();
        Band->FShortDesc = "63 Hz";
        Presets.push_back(std::move(Band));
    }
    // The contour file stays: the tests of this fixture run in parallel
    // processes that share the program folder, and each saves the same bytes
    // there atomically, so removing it here would pull it from under another.
    void TearDown() override { ResetProjectUnitDefs(); }
    // Passed to Execute; each preset becomes one action of the popup menu popIndicators, in list
    // order.
    TUnitDefinitionList Presets;
};

} // namespace

TEST_F(ConfigIndicators, OKNeedsACheckedIndicator)
{
    TfrmConfigIndicators F;
    OnModal<TfrmConfigIndicators>([](TfrmConfigIndicators* D) {
        QTreeWidget* L = D->lvIndicators;
        ASSERT_EQ(L->topLevelItemCount(), NrOfIndicators);
        EXPECT_EQ(L->topLevelItem(2)->text(0), "L2");
        EXPECT_EQ(D->edValueName->text(), "SPL"); // row 0 shown
        EXPECT_TRUE(D->btnOK->isEnabled());
        // Unchecking row 0 leaves row 2 checked, so OK stays enabled. Unchecking row 2 leaves none
        // and disables OK, and checking row 7 enables it again.
        L->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        EXPECT_TRUE(D->btnOK->isEnabled());
        L->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        EXPECT_FALSE(D->btnOK->isEnabled());
        EXPECT_EQ(L->currentItem(), L->topLevelItem(2)); // the row checked last is selected
        EXPECT_EQ(D->edValueName->text(), "L2");
        L->topLevelItem(7)->setCheckState(0, Qt::Checked);
        EXPECT_TRUE(D->btnOK->isEnabled());
        D->btnOK->click();
    });
    // Execute returns true after OK, and only indicator 7 may then be active.
    EXPECT_TRUE(F.Execute(&Presets));
    for (int I = 0; I < NrOfIndicators; ++I)
        EXPECT_EQ(ProjectUnitDefs().IsActive(I), I == 7) << I;
}

TEST_F(ConfigIndicators, CancelPutsEverythingBack)
{
    const QByteArray Before = StoredIndicators();
    TfrmConfigIndicators F;
    // Replaces the file dialog with a path outside the program folder that carries the name of the
    // file saved there.
    F.ChooseContourFile = [] { return QString("/somewhere/else/ind_dialog_topp.csf"); };
    OnModal<TfrmConfigIndicators>([](TfrmConfigIndicators* D) {
        D->edValueName->setText("Renamed");
        D->lvIndicators->topLevelItem(4)->setCheckState(0, Qt::Checked);
        D->cbUnitChange(0);
        D->lvIndicators->setCurrentItem(D->lvIndicators->topLevelItem(2));
        D->btnSellectFileClick();
        // Only the bare name is kept, and definition 2 already reads the program-folder copy, so
        // the dialog changes the live definitions while it is open.
        EXPECT_EQ(D->edContourFile->text(), "ind_dialog_topp.csf");
        EXPECT_EQ(ProjectUnitDefs().Data(2)->ContourSettings().Transparency(), 60);
        D->btnCancel->click();
    });
    EXPECT_FALSE(F.Execute(&Presets));
    // Cancel has to undo all of those live changes, including the contour file name of definition
    // 2.
    EXPECT_EQ(StoredIndicators(), Before);
    EXPECT_EQ(ProjectUnitDefs().Data(0)->FShortDesc, "SPL");
    EXPECT_FALSE(ProjectUnitDefs().IsActive(4));
}

TEST_F(ConfigIndicators, EditsPresetsAndDecimalsAreKeptOnOK)
{
    TfrmConfigIndicators F;
    OnModal<TfrmConfigIndicators>([](TfrmConfigIndicators* D) {
        // A menu caption joins the short description, description and unit; triggering an action
        // copies the preset into the current row, which is row 0 here.
        ASSERT_EQ(D->popIndicators->actions().size(), 2);
        EXPECT_EQ(D->popIndicators->actions()[0]->text(), "Lpeak - Topp [dB(C)]");
        D->popIndicators->actions()[0]->trigger(); // preset into row 0
        EXPECT_EQ(D->lvIndicators->topLevelItem(0)->text(1), "Topp");
        D->lvIndicators->setCurrentItem(D->lvIndicators->topLevelItem(2));
        D->edUnit->setText("Pa");
        EXPECT_EQ(D->lvIndicators->topLevelItem(2)->text(2), "Pa"); // stored at once
        D->sedDecimals->setValue(4); // stored with OK only
        D->btnOK->click();
    });
    EXPECT_TRUE(F.Execute(&Presets));
    const TProjectUnitDefinition* P = ProjectUnitDefs().Data(0);
    EXPECT_EQ(P->FShortDesc, "Lpeak");
    EXPECT_EQ(P->FDecimals, 0);
    EXPECT_DOUBLE_EQ(P->FEmptyValue, -200); // the preset's no-value value is not taken
    EXPECT_EQ(P->FContourFile, "ind_dialog_topp.csf");
    // Row 0 takes the preset's contour file with its transparency 60, and its contour settings
    // name VALUE1 as their measurement field.
    EXPECT_EQ(ProjectUnitDefs().Data(0)->ContourSettings().Transparency(), 60);
    EXPECT_EQ(ProjectUnitDefs().Data(0)->ContourSettings().MeasurementField(), "VALUE1");
    EXPECT_EQ(ProjectUnitDefs().Data(2)->FUnit, "Pa");
    EXPECT_EQ(ProjectUnitDefs().Data(2)->FDecimals, 4);
}

TEST_F(ConfigIndicators, WithoutPresetsTheMenuIsEmpty)
{
    // With an empty preset list the menu has no actions, and OK after cbUnitChange still leaves
    // the stored definitions as they were.
    TUnitDefinitionList None;
    const QByteArray Before = StoredIndicators();
    TfrmConfigIndicators F;
    OnModal<TfrmConfigIndicators>([](TfrmConfigIndicators* D) {
        EXPECT_TRUE(D->popIndicators->actions().isEmpty());
        D->cbUnitChange(0);
        D->btnOK->click();
    });
    EXPECT_TRUE(F.Execute(&None));
    EXPECT_EQ(StoredIndicators(), Before);
}
