#include "foundation/controls/F_StandardDialogs.h"
#include "tests/foundation/controls/qt_app.h"

#include <gtest/gtest.h>

TEST(StandardDialogs, QueuedAnswererRecordsCallsAndAnswersInOrder)
{
    EnsureApp();
    TScopedQueuedDialogs Dialogs;
    Dialogs->BoxAnswers = {QMessageBox::No};
    Dialogs->FileAnswers = {QStringLiteral("/tmp/a.dxf")};
    EXPECT_EQ(ShowMessageBox(TBoxIcon::Question, "Q", "Sure?", QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes),
              QMessageBox::No);
    // An empty queue answers the default button.
    EXPECT_EQ(ShowMessageBox(TBoxIcon::Question, "Q", "Again?", QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes),
              QMessageBox::Yes);
    EXPECT_EQ(ChooseOpenFile("Open", "/tmp", "DXF (*.dxf *.DXF)"), QStringLiteral("/tmp/a.dxf"));
    EXPECT_EQ(ChooseSaveFile("Save", "/tmp", "DXF (*.dxf *.DXF)"), QString());
    QColor C(Qt::red);
    EXPECT_FALSE(ChooseColour(C));
    EXPECT_EQ(C, QColor(Qt::red));

    ASSERT_EQ(Dialogs->Boxes.size(), 2u);
    EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("Sure?"));
    EXPECT_EQ(Dialogs->Boxes[0].Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Question);
    ASSERT_EQ(Dialogs->Choosers.size(), 2u);
    EXPECT_EQ(Dialogs->Choosers[1].Kind, TFileChooserKind::Save);
    EXPECT_EQ(Dialogs->ColourCalls, 1);
}

TEST(StandardDialogs, ScopedAnswererPutsThePreviousOneBack)
{
    EnsureApp();
    TScopedQueuedDialogs Outer;
    {
        TScopedQueuedDialogs Inner;
        ShowMessageBox(TBoxIcon::Warning, "W", "inner");
        EXPECT_EQ(Inner->Boxes.size(), 1u);
    }
    ShowMessageBox(TBoxIcon::Warning, "W", "outer");
    ASSERT_EQ(Outer->Boxes.size(), 1u);
    EXPECT_EQ(Outer->Boxes[0].Text, QStringLiteral("outer"));
}

TEST(StandardDialogs, FilterListsBothLetterCases)
{
    EXPECT_EQ(FileFilterBothCases("Pictures", {"png", "JPG"}),
              QStringLiteral("Pictures (*.png *.PNG *.jpg *.JPG)"));
}
