/*
 * Tests the dialog that exports a view as a bitmap or to the clipboard: its width and height
 * edits, the ratio and legend boxes, the pixel limit that switches off the export buttons, and its
 * size estimate. The three dialogs in the first test run in order and share stored settings: the
 * first starts from values written into its Config, Cancel stores nothing, and OK stores the sizes
 * the next dialog shows.
 */
#include "print/forms/F_PrintToBMP.h"

#include "foundation/L_INI.h"
#include "foundation/controls/C_Check.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKButton.h"
#include "tests/model/forms/modal_support.h"

#include <gtest/gtest.h>

namespace {

class ExportToBMP : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepSettingsInTemp();
        EnsureApp();
    }
};

// Types a number into an edit as a user would and leaves it.
void TypeInto(TPelkIntegerEdit* AEdit, int AValue)
{
    // Focus and typed keys reach the edit only while its window is shown and active; the final Tab
    // leaves the edit, and the ratio updates below happen on leaving.
    ASSERT_TRUE(ShowActive(AEdit->window()));
    AEdit->setFocus();
    AEdit->selectAll();
    QTest::keyClicks(AEdit, QString::number(AValue));
    QTest::keyClick(AEdit, Qt::Key_Tab);
    ProcessEvents();
}

TEST_F(ExportToBMP, SizeEstimateLimitsAndStoredSettings)
{
    {
        TfrmExportToBMP form;
        TRegistrySection& c = form.Config();
        // Values written under the controls' names before Execute are what the dialog starts with.
        c.WriteInteger("edPixelsW", 3000);
        c.WriteBool("chkRatio", true);
        c.WriteBool("chkLegend", false);
        OnModal<TfrmExportToBMP>([](TfrmExportToBMP* F) {
            EXPECT_EQ(F->windowTitle(), QStringLiteral("Skriv till Urklipp"));
            // The stored width, the height from the view's ratio.
            EXPECT_EQ(F->PixelsX(), 3000);
            // With the ratio on, the height follows the view passed to Execute: 3000 × 500 / 1000
            // = 1500.
            EXPECT_EQ(F->PixelsY(), 1500);
            EXPECT_FALSE(F->WithLegend());
            // 3000 × 1500 × 4 bytes = 18000000, and 18000000 / 1048576 ≈ 17.2, shown as 17 Mb.
            EXPECT_EQ(F->SizeText(), QStringLiteral("17 Mb (18000000 bytes)"));
            F->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/print_export_dialog.png"));

            // With the ratio off, one size leaves the other as it is.
            QTest::mouseClick(F->chkRatio, Qt::LeftButton);
            EXPECT_FALSE(F->chkRatio->isChecked());
            TypeInto(F->edPixelsW, 12247);
            TypeInto(F->edPixelsH, 12247);
            EXPECT_EQ(F->PixelsX(), 12247);
            EXPECT_TRUE(F->btnOK->isEnabled());
            EXPECT_TRUE(F->btnJPEG->isEnabled());
            TypeInto(F->edPixelsW, 12248);
            TypeInto(F->edPixelsH, 12248);
            EXPECT_FALSE(F->btnOK->isEnabled());
            EXPECT_FALSE(F->btnJPEG->isEnabled());
            // Only the product of the sizes counts: 12248 wide is allowed again once the height is
            // 800.
            TypeInto(F->edPixelsH, 800);
            EXPECT_EQ(F->PixelsX(), 12248);
            EXPECT_TRUE(F->btnOK->isEnabled());
            QTest::mouseClick(F->btnJPEG, Qt::LeftButton);
        });
        EXPECT_EQ(form.Execute(1000, 500), eoToBMP);
    }
    // Cancelling stores nothing: the next dialog shows the last export's
    // sizes and check boxes.
    {
        TfrmExportToBMP form;
        OnModal<TfrmExportToBMP>([](TfrmExportToBMP* F) {
            // The sizes come from the last export, not from the 640 × 480 view, since the ratio
            // was stored off.
            EXPECT_EQ(F->PixelsX(), 12248);
            EXPECT_EQ(F->PixelsY(), 800);
            EXPECT_FALSE(F->chkRatio->isChecked());
            TypeInto(F->edPixelsW, 500);
            QTest::mouseClick(F->chkLegend, Qt::LeftButton);
            QTest::mouseClick(F->btnCancel, Qt::LeftButton);
        });
        EXPECT_EQ(form.Execute(640, 480), eoNone);
    }
    {
        TfrmExportToBMP form;
        OnModal<TfrmExportToBMP>([](TfrmExportToBMP* F) {
            EXPECT_EQ(F->PixelsX(), 12248);
            // The legend click before Cancel was not stored.
            EXPECT_FALSE(F->WithLegend());
            // With the ratio on, leaving the height sets the width.
            QTest::mouseClick(F->chkRatio, Qt::LeftButton);
            EXPECT_TRUE(F->chkRatio->isChecked());
            TypeInto(F->edPixelsH, 1000);
            EXPECT_EQ(F->PixelsY(), 1000);
            // At the 800 × 400 view, 1000 high gives 1000 × 800 / 400 = 2000 wide.
            EXPECT_EQ(F->PixelsX(), 2000);
            QTest::mouseClick(F->btnOK, Qt::LeftButton);
        });
        EXPECT_EQ(form.Execute(800, 400), eoToClipboard);
        EXPECT_EQ(form.Config().ReadInteger("edPixelsW", 0), 2000);
    }
}

TEST_F(ExportToBMP, SizeEstimateText)
{
    // For 2147483647 × 2, the bytes are 2147483647 × 2 × 4 = 17179869176, beyond 32 bits;
    // 17179869176 / 1048576 is just under 16384 and is shown as 16384.
    EXPECT_EQ(TfrmExportToBMP::SizeEstimate(3000, 1500), QStringLiteral("17 Mb (18000000 bytes)"));
    // No thousands separators, even for the largest sizes.
    EXPECT_EQ(TfrmExportToBMP::SizeEstimate(2147483647, 2), QStringLiteral("16384 Mb (17179869176 bytes)"));
}

} // namespace
