/*
 * Checks the field selection dialog, whose check list mirrors the visibility of each status in a
 * TFieldStatusList. The fixture makes four string fields from one record and hides C, so three
 * items start ticked. Mouse clicks are sent through QTest, and the statuses are read after OK or
 * Cancel.
 */
#include "model/FieldStatusList.h"
#include "model/forms/F_SelectFields.h"
#include "modal_support.h"

#include "foundation/L_GDIFieldKinds.h"
#include "foundation/L_GDIRecord.h"
#include "foundation/controls/C_PELKButton.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Four statuses "A" .. "D", "C" hidden.
class SelectFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepSettingsInTemp();
        EnsureApp();
        TGDIItem Record("rec");
        for (const char* N : {"A", "B", "C", "D"})
            Record.AddField(new TGDIStringField(N, QString(N) + " hdr", N));
        Fields.SetFieldsFromGDI(Record);
        Fields.GetStatus(2)->SetVisible(false);
    }
    TFieldStatusList Fields;
};

} // namespace

namespace {

// A left click at the item's check box or at its text.
void ClickItem(QListWidget* L, int Row, bool bOnBox, Qt::MouseButton Button = Qt::LeftButton)
{
    const QRect R = L->visualItemRect(L->item(Row));
    // The box point lies 8 pixels inside the left edge and the text point 10 pixels inside the
    // right edge, both on the item's vertical centre.
    const QPoint P = bOnBox ? QPoint(R.left() + 8, R.center().y()) : QPoint(R.right() - 10, R.center().y());
    QTest::mouseClick(L->viewport(), Button, Qt::NoModifier, P);
}

int CheckedCount(QListWidget* L)
{
    int N = 0;
    for (int I = 0; I < L->count(); ++I)
        N += L->item(I)->checkState() == Qt::Checked ? 1 : 0;
    return N;
}

} // namespace

TEST_F(SelectFields, EmptyListIsNotShown)
{
    TFieldStatusList Empty;
    TfrmSelectFields F;
    // An empty list makes Execute return false without showing the dialog.
    EXPECT_FALSE(F.Execute(Empty));
    EXPECT_FALSE(F.isVisible());
}

TEST_F(SelectFields, ClicksToggleOnceAndNothingTickedKeepsTheFirstField)
{
    TfrmSelectFields F;
    // A left click toggles once, whether on the box or the text. A right click ticks all items
    // when only some are ticked, and unticks all when all are.
    OnModal<TfrmSelectFields>([](TfrmSelectFields* D) {
        QListWidget* L = D->clFields;
        EXPECT_EQ(L->item(0)->text(), "A hdr");
        EXPECT_EQ(CheckedCount(L), 3);
        ClickItem(L, 2, true); // C ticked, on its box
        EXPECT_EQ(L->item(2)->checkState(), Qt::Checked);
        ClickItem(L, 2, false); // and unticked on its text
        EXPECT_EQ(L->item(2)->checkState(), Qt::Unchecked);
        ClickItem(L, 0, false, Qt::RightButton); // some ticked: all ticked
        EXPECT_EQ(CheckedCount(L), 4);
        ClickItem(L, 3, true, Qt::RightButton); // all ticked: none
        EXPECT_EQ(CheckedCount(L), 0);
        D->btnOK->click();
    });
    EXPECT_TRUE(F.Execute(Fields));
    // OK with nothing ticked leaves only the first field visible.
    EXPECT_EQ(Fields.NrFieldsVisible(), 1);
    EXPECT_TRUE(Fields.GetStatus(0)->Visible());
}

TEST_F(SelectFields, CancelKeepsTheStatuses)
{
    TfrmSelectFields F;
    OnModal<TfrmSelectFields>([](TfrmSelectFields* D) {
        ClickItem(D->clFields, 0, false);
        ClickItem(D->clFields, 2, false);
        D->btnCancel->click();
    });
    // Cancel returns false and leaves A visible and C hidden, despite the clicks.
    EXPECT_FALSE(F.Execute(Fields));
    EXPECT_TRUE(Fields.GetStatus(0)->Visible());
    EXPECT_FALSE(Fields.GetStatus(2)->Visible());
}
